/*
 * Defines the seven field kinds twice: as the data-free FieldType that a template's field
 * definitions hold, and as the FieldValue that an object stores. Both are std::variants whose
 * index equals FieldKind and indexes FIELD_KIND_NAMES. Template pairs the stored record with
 * editor-only state: the saved flag, an error popup and the inputs of the add-field form. The json
 * specialisations set the on-disk form: Record lists the members that are written, and the Codec
 * writers emit a kind name either as a string or as the single key of an object.
 */
#pragma once
// Templates: named lists of typed field definitions, stored as templates/<id>.json,
// and the field kinds and values that objects are built from.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editors/common/error_popup.hpp"
#include "store/date.hpp"
#include "store/json.hpp"
#include "store/result.hpp"

namespace velmora {

// The seven kinds, in the order every list of kinds shows them. The alternatives
// of `FieldType` and `FieldValue` follow this order, so a variant's index is its kind.
enum class FieldKind : std::uint8_t { Image, SingleLine, MultiLine, Date, Number, Link, Links };
// Must equal the number of FieldKind enumerators and the number of alternatives in each variant,
// because field_kind and FIELD_KIND_NAMES[index()] rely on it.
inline constexpr std::size_t FIELD_KIND_COUNT = 7;
// Serves both the JSON names and field_type_text, and position k names alternative k, so index 5
// is "Link".
inline constexpr std::array<std::string_view, FIELD_KIND_COUNT> FIELD_KIND_NAMES = {
    "Image", "SingleLine", "MultiLine", "Date", "Number", "Link", "Links"};

namespace field_type {
struct Image { bool operator==(const Image&) const = default; };
struct SingleLine { bool operator==(const SingleLine&) const = default; };
struct MultiLine { bool operator==(const MultiLine&) const = default; };
struct Date { bool operator==(const Date&) const = default; };
struct Number { bool operator==(const Number&) const = default; };
// The only FieldType alternative with data, which is why it is written as an object rather than a
// bare name.
struct Link {
    std::optional<std::string> template_id;  // a template, not an object
    bool operator==(const Link&) const = default;
};
struct Links { bool operator==(const Links&) const = default; };
}  // namespace field_type

using FieldType = std::variant<field_type::Image, field_type::SingleLine, field_type::MultiLine, field_type::Date,
                               field_type::Number, field_type::Link, field_type::Links>;

namespace field_value {
struct Image {
    std::string asset;  // relative to the assets folder
    bool operator==(const Image&) const = default;
};
struct SingleLine {
    std::string text;
    bool operator==(const SingleLine&) const = default;
};
struct MultiLine {
    std::string text;
    bool operator==(const MultiLine&) const = default;
};
struct Date {
    velmora::Date date;
    bool operator==(const Date&) const = default;
};
struct Number {
    double number = 0;
    bool operator==(const Number&) const = default;
};
struct Link {
    std::string object_id;
    bool operator==(const Link&) const = default;
};
struct Links {
    std::vector<std::string> object_ids;
    bool operator==(const Links&) const = default;
};
}  // namespace field_value

using FieldValue = std::variant<field_value::Image, field_value::SingleLine, field_value::MultiLine,
                                field_value::Date, field_value::Number, field_value::Link, field_value::Links>;

// Casts the variant index straight to FieldKind, which is correct only while the alternative order
// follows the enum.
inline FieldKind field_kind(const FieldType& type) { return static_cast<FieldKind>(type.index()); }
inline FieldKind field_kind(const FieldValue& value) { return static_cast<FieldKind>(value.index()); }

// One field as the template stores it. `description` stays empty when the add form had no
// description.
struct FieldDefinition {
    std::string name;
    FieldType field_type = field_type::SingleLine{};
    bool required = false;
    bool on_preview = false;
    std::optional<std::string> description;
    bool operator==(const FieldDefinition&) const = default;
};

// Holds the stored record plus editor state. The defaulted equality compares the editor members
// too, so two templates that differ only in the add form compare unequal.
struct Template {
    std::string name;
    std::string id;
    std::optional<std::string> description;
    std::vector<FieldDefinition> fields;
    // In memory only.
    bool saved = false;
    // Set when "Use Template" is pressed on an unsaved template, and shown by the editor on each
    // frame while present.
    std::optional<ErrorPopup> error;
    // The inputs of the editor's form for adding a field.
    std::string new_field_name;
    // Starts at SingleLine, the same kind that default_field_type gives.
    FieldType new_field_type_choice = field_type::SingleLine{};
    bool new_field_required = false;
    std::string new_field_description;
    bool new_field_on_preview = false;
    bool operator==(const Template&) const = default;
};

FieldType default_field_type();
// Every kind once, `Link` without a template.
std::vector<FieldType> field_type_choices();
// "Image", ..., "Link { template_id: None }", "Link { template_id: Some(\"t\") }".
std::string field_type_text(const FieldType& type);
bool field_type_eq(const FieldType& a, const FieldType& b);
FieldType clone_field_type(const FieldType& type);
// An empty or zero value of the kind of `type`, for a new object's field.
FieldValue default_field_value(const FieldType& type);

Template new_template();
Template copy_template_for_editing(const Template& tmpl);
Result<Template> load_template(std::string_view id);
Status save_template(Template& tmpl);

// The folder passed to record_path by both load_template and save_template.
inline constexpr std::string_view TEMPLATES_FOLDER = "templates";

}  // namespace velmora

namespace velmora::json {

// Link's body is read and written as the record {"template_id": ...}, and that key is marked
// Missing::optional.
template <>
struct Record<field_type::Link> {
    static constexpr std::string_view name = "variant FieldType::Link";
    static constexpr auto fields = std::make_tuple(field("template_id", &field_type::Link::template_id, Missing::optional));
};

template <>
struct Codec<FieldType> {
    static FieldType read(const Value& v);
    // Link becomes {"Link": {"template_id": ...}} and every other kind its bare name, such as
    // "Date"; these are the two shapes that Codec<FieldType>::read accepts.
    template <class W>
    static void write(W& w, const FieldType& type) {
        const std::string_view name = FIELD_KIND_NAMES[type.index()];
        if (const auto* link = std::get_if<field_type::Link>(&type)) {
            check(w.StartObject());
            check(w.Key(name.data(), static_cast<rapidjson::SizeType>(name.size())));
            write_record(w, *link);
            check(w.EndObject());
        } else {
            check(w.String(name.data(), static_cast<rapidjson::SizeType>(name.size())));
        }
    }
};

template <>
struct Codec<FieldValue> {
    static FieldValue read(const Value& v);
    // Always writes {"Kind": data}. Image writes its asset path; Date, Number, Link and Links
    // write their one member; SingleLine and MultiLine fall to the last branch and write `text`.
    // So Number{2.5} becomes {"Number": 2.5}.
    template <class W>
    static void write(W& w, const FieldValue& value) {
        const std::string_view name = FIELD_KIND_NAMES[value.index()];
        check(w.StartObject());
        check(w.Key(name.data(), static_cast<rapidjson::SizeType>(name.size())));
        std::visit(
            [&](const auto& held) {
                using V = std::remove_cvref_t<decltype(held)>;
                if constexpr (std::is_same_v<V, field_value::Image>) json::write(w, held.asset);
                else if constexpr (std::is_same_v<V, field_value::Date>) json::write(w, held.date);
                else if constexpr (std::is_same_v<V, field_value::Number>) json::write(w, held.number);
                else if constexpr (std::is_same_v<V, field_value::Link>) json::write(w, held.object_id);
                else if constexpr (std::is_same_v<V, field_value::Links>) json::write(w, held.object_ids);
                else json::write(w, held.text);
            },
            value);
        check(w.EndObject());
    }
};

template <>
struct Record<FieldDefinition> {
    static constexpr std::string_view name = "FieldDefinition";
    static constexpr auto fields = std::make_tuple(
        field("name", &FieldDefinition::name, Missing::required),
        field("field_type", &FieldDefinition::field_type, Missing::required),
        field("required", &FieldDefinition::required, Missing::required),
        field("on_preview", &FieldDefinition::on_preview, Missing::standard),
        field("description", &FieldDefinition::description, Missing::optional));
};

// Only these four members are listed, so `saved`, `error` and the add-form inputs never reach the
// file and come back at their defaults on load.
template <>
struct Record<Template> {
    static constexpr std::string_view name = "Template";
    static constexpr auto fields = std::make_tuple(
        field("name", &Template::name, Missing::required),
        field("id", &Template::id, Missing::required),
        field("description", &Template::description, Missing::optional),
        field("fields", &Template::fields, Missing::required));
};

}  // namespace velmora::json
