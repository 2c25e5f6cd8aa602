/*
 * Builds, copies, loads and saves templates, and reads the two field variants from JSON. A kind is
 * matched by name against FIELD_KIND_NAMES, and its position there is also its variant index, so
 * kind_index and default_alternative turn a JSON name into a default-constructed alternative
 * without a switch per kind. load_template and save_template both find the file with record_path
 * under TEMPLATES_FOLDER, and each sets `saved` only when its last step succeeded. The Codec reads
 * accept the shapes that the header's writers produce.
 */
#include "editors/template_editor/template.hpp"

#include <cstdio>
#include <utility>

#include "store/files.hpp"

namespace velmora {

namespace {

constexpr std::string_view KIND_LIST =
    "one of `Image`, `SingleLine`, `MultiLine`, `Date`, `Number`, `Link`, `Links`";

// Linear search of FIELD_KIND_NAMES, and the position found is the variant index: "Date" gives 3,
// while "date" gives no index because the match is exact.
std::optional<std::size_t> kind_index(std::string_view name) {
    for (std::size_t k = 0; k < FIELD_KIND_COUNT; ++k) {
        if (FIELD_KIND_NAMES[k] == name) return k;
    }
    return std::nullopt;
}

// The fold tries I = 0, 1, ... and `||` stops at the first match, so index 4 emplaces the fifth
// alternative. An index that names no alternative leaves the first alternative, which `out` was
// built with.
template <class V, std::size_t... I>
V default_alternative(std::size_t index, std::index_sequence<I...>) {
    V out;
    (void)((index == I ? (out.template emplace<I>(), true) : false) || ...);
    return out;
}

// A name that is not in FIELD_KIND_NAMES is handed to json::unknown_variant with the position `at`
// and KIND_LIST.
std::size_t known_kind(const json::Value& at, std::string_view name) {
    auto index = kind_index(name);
    if (!index) json::unknown_variant(at, name, KIND_LIST);
    return *index;
}

// A field variant is one object with exactly one key, the kind, so any other `v.size` is reported
// at the object's end.
void require_single_key(const json::Value& v) {
    if (v.size != 1) json::fail_at(v.end, "invalid value: map, expected map with a single key");
}


}  // namespace

FieldType default_field_type() { return field_type::SingleLine{}; }

std::vector<FieldType> field_type_choices() {
    return {field_type::Image{}, field_type::SingleLine{}, field_type::MultiLine{}, field_type::Date{},
            field_type::Number{}, field_type::Link{},      field_type::Links{}};
}

// Only Link carries data. A Link to a template has its id passed through quoted_text inside
// "Some(...)", and every other kind is just its bare name.
std::string field_type_text(const FieldType& type) {
    if (const auto* link = std::get_if<field_type::Link>(&type)) {
        if (!link->template_id) return "Link { template_id: None }";
        return "Link { template_id: Some(" + quoted_text(*link->template_id) + ") }";
    }
    return std::string(FIELD_KIND_NAMES[type.index()]);
}

bool field_type_eq(const FieldType& a, const FieldType& b) { return a == b; }

FieldType clone_field_type(const FieldType& type) { return type; }

// Gives a new object's field its starting value: empty strings and lists, epoch_date() for dates
// and 0.0 for numbers. The switch names all seven kinds, so the trailing return is reached only by
// a FieldKind outside the enum.
FieldValue default_field_value(const FieldType& type) {
    switch (field_kind(type)) {
        case FieldKind::Image: return field_value::Image{};
        case FieldKind::SingleLine: return field_value::SingleLine{};
        case FieldKind::MultiLine: return field_value::MultiLine{};
        case FieldKind::Date: return field_value::Date{epoch_date()};
        case FieldKind::Number: return field_value::Number{0.0};
        case FieldKind::Link: return field_value::Link{std::get<field_type::Link>(type).template_id.value_or("")};
        case FieldKind::Links: return field_value::Links{};
    }
    return field_value::SingleLine{};
}

Template new_template() {
    Template tmpl;
    tmpl.name = "New Template";
    tmpl.id = new_id();
    tmpl.description = "Placeholder description";
    return tmpl;
}

// Copies the stored members and `saved`, while `error` and the add-field form inputs start at
// their defaults instead of carrying over.
Template copy_template_for_editing(const Template& tmpl) {
    Template copy;
    copy.name = tmpl.name;
    copy.id = tmpl.id;
    copy.description = tmpl.description;
    copy.fields = tmpl.fields;
    copy.saved = tmpl.saved;
    return copy;
}

// Each step's error is returned unchanged. `saved` turns true only when the JSON decoded, so a
// freshly loaded template shows no unsaved changes.
Result<Template> load_template(std::string_view id) {
    auto path = record_path(TEMPLATES_FOLDER, id);
    if (!path) return std::unexpected(path.error());
    auto text = read_text_file(*path);
    if (!text) return std::unexpected(text.error());
    auto tmpl = json::decode<Template>(*text);
    if (tmpl) tmpl->saved = true;
    return tmpl;
}

// `saved` is set only after write_file_atomic succeeded, so a failed save keeps the unsaved mark.
Status save_template(Template& tmpl) {
    auto path = record_path(TEMPLATES_FOLDER, tmpl.id);
    if (!path) return std::unexpected(path.error());
    auto text = json::encode(tmpl, json::Form::pretty);
    if (!text) return std::unexpected(text.error());
    if (auto written = write_file_atomic(*path, *text); !written) return written;
    tmpl.saved = true;
    return {};
}

}  // namespace velmora

namespace velmora::json {

// A bare string names a kind without data, as in "Date". Link is refused in that form because it
// needs the object form {"Link": {...}} with its template_id. In the object form every other kind
// must have null as its value, as in {"Date": null}, and any other value type ends in
// invalid_type.
FieldType Codec<FieldType>::read(const Value& v) {
    if (v.kind == Value::Kind::String) {
        std::size_t index = known_kind(v, v.text());
        if (index == static_cast<std::size_t>(FieldKind::Link)) {
            fail_at(v.end, "invalid type: unit variant, expected struct variant");
        }
        return default_alternative<FieldType>(index, std::make_index_sequence<FIELD_KIND_COUNT>{});
    }
    if (v.kind == Value::Kind::Object) {
        require_single_key(v);
        // A wrong name is reported where the key ends.
        const auto [key, data] = *members(v).begin();
        std::size_t index = known_kind(key, key.text());
        if (index == static_cast<std::size_t>(FieldKind::Link)) return read_record<field_type::Link>(data);
        if (!data.is_null()) invalid_type(data, "unit variant");
        return default_alternative<FieldType>(index, std::make_index_sequence<FIELD_KIND_COUNT>{});
    }
    invalid_type(v, "variant identifier");
}

// Every value carries data, so only {"Kind": data} is read, and {"Number": 2.5} gives Number{2.5}.
// For a bare string, known_kind runs first, so an unknown name gets the unknown-variant message
// rather than the newtype one.
FieldValue Codec<FieldValue>::read(const Value& v) {
    if (v.kind == Value::Kind::String) {
        known_kind(v, v.text());
        fail_at(v.end, "invalid type: unit variant, expected newtype variant");
    }
    if (v.kind != Value::Kind::Object) invalid_type(v, "variant identifier");
    require_single_key(v);
    const auto [key, data] = *members(v).begin();
    switch (static_cast<FieldKind>(known_kind(key, key.text()))) {
        case FieldKind::Image: return field_value::Image{json::read<std::string>(data)};
        case FieldKind::SingleLine: return field_value::SingleLine{json::read<std::string>(data)};
        case FieldKind::MultiLine: return field_value::MultiLine{json::read<std::string>(data)};
        case FieldKind::Date: return field_value::Date{json::read<Date>(data)};
        case FieldKind::Number: return field_value::Number{json::read<double>(data)};
        case FieldKind::Link: return field_value::Link{json::read<std::string>(data)};
        case FieldKind::Links: return field_value::Links{json::read<std::vector<std::string>>(data)};
    }
    invalid_type(v, "variant identifier");
}

}  // namespace velmora::json
