/*
 * Decides whether an editor holds edits by comparing a normalised JSON encoding of its record with
 * a Baseline taken when that record was opened, swapped in or saved, and saves records for the
 * unsaved-changes modal. Each record kind has a facts overload (kind, id, name, saved flag) and a
 * stored_fields overload. with_record unwraps the ItemEditor variant, whether the alternative is
 * held by pointer or by value, so one generic lambda serves every kind. track retakes the baseline
 * when the identity changes or the saved flag turns on, and differs tracks before it compares.
 */
#include "main/unsaved_guard.hpp"

#include <algorithm>
#include <utility>

#include "editors/common/record_actions.hpp"
#include "store/json.hpp"

namespace velmora {

namespace {

// What the guard reads of each record kind.
struct Facts {
    // The views point into the record or into string literals, so a Facts must not outlive the
    // record it was read from.
    std::string_view kind;
    std::string_view id;
    std::string_view name;
    bool saved = true;
};

Facts facts(const Template& tmpl) { return {"Template", tmpl.id, tmpl.name, tmpl.saved}; }
Facts facts(const ObjectInstance& object) { return {"Object", object.id, object.name, object.saved}; }
Facts facts(const Note& note) { return {"Note", note.id, note.name, note.saved}; }
Facts facts(const Tag& tag) { return {"Tag", tag.id, tag.name, tag.saved}; }
// The file on disk is the asset's identity until a rename moves it.
Facts facts(const AssetEditor& asset) { return {"Asset", asset.old_name, asset.name, asset.saved}; }
// Empty has the identity "Empty:", counts as saved and stores empty text, so an empty slot never
// holds edits.
Facts facts(const EmptyEditor&) { return {"Empty", "", "", true}; }
// A document is named by its title and identified by the section id.
Facts facts(const ContentSection& section) { return {"Document", section.id, section.title, section.saved}; }

template <class R>
std::string encoded(const R& record) {
    // The comparison is byte by byte, so equal records must encode to equal compact text.
    auto text = json::encode(record, json::Form::compact);
    // Never equal to JSON text, so a record that cannot be written counts as edited.
    return text ? std::move(*text) : "not encodable: " + text.error().text;
}

// The tag picker sorts a record's tags and drops repeats whenever it draws them.
std::vector<std::string> evened_tags(std::vector<std::string> tags) {
    // Sorting puts repeats next to each other so unique can drop them, e.g. {"b","a","b"} becomes
    // {"a","b","b"} and then {"a","b"}.
    std::ranges::sort(tags);
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    return tags;
}

std::string stored_fields(const Template& tmpl) {
    // The editor draws an unset description as empty text and sets it so.
    Template copy = copy_template_for_editing(tmpl);
    // With these emplaces, an unset description and an empty one encode alike, so drawing the
    // editor does not by itself make an edit.
    if (!copy.description) copy.description.emplace();
    for (FieldDefinition& field : copy.fields)
        if (!field.description) field.description.emplace();
    return encoded(copy);
}
std::string stored_fields(const ObjectInstance& object) {
    ObjectInstance copy = copy_object_for_editing(object);
    // The tag order the picker imposes is taken out of the comparison.
    copy.tags = evened_tags(std::move(copy.tags));
    return encoded(copy);
}
std::string stored_fields(const Note& note) {
    Note copy = clone_note(note);
    copy.tags = evened_tags(std::move(copy.tags));
    return encoded(copy);
}
std::string stored_fields(const Tag& tag) { return encoded(tag); }
// Only the name is compared, as raw text; the baseline holds the name from the last take, so a
// typed name counts as an edit until it is saved or typed back.
std::string stored_fields(const AssetEditor& asset) { return asset.name; }
std::string stored_fields(const EmptyEditor&) { return {}; }
std::string stored_fields(const ContentSection& section) {
    ContentSection copy = clone_content_section(section);
    copy.tags = evened_tags(std::move(copy.tags));
    return encoded(copy);
}

Status save_record(Template& tmpl) { return save_template(tmpl); }
Status save_record(ObjectInstance& object) { return save_object(object); }
Status save_record(Note& note) { return save_note(note); }
Status save_record(Tag& tag) {
    // A failure from save_tag is passed on unchanged; only a success is checked for the empty name
    // below.
    if (auto saved = save_tag(tag); !saved) return saved;
    // Refused without an error value; nothing was written.
    if (tag.name.empty()) return fail(std::string(TAG_NAME_EMPTY_MESSAGE));
    return {};
}
// Nothing to write, so it succeeds.
Status save_record(EmptyEditor&) { return {}; }

std::optional<std::string> saved_or_line(const Status& saved) {
    // report_save judges the Status; only a false answer builds the modal's line, e.g. "Failed to
    // save: <error text>".
    if (report_save(saved)) return std::nullopt;
    return "Failed to save: " + saved.error().text;
}

// The held record, whether the slot holds it by pointer or by value.
template <class T>
T& record_of(std::unique_ptr<T>& held) {
    return *held;
}
// with_record visits a const variant, so this is the overload it picks for the pointer
// alternatives; the generic one below takes Tag and EmptyEditor as they are held.
template <class T>
const T& record_of(const std::unique_ptr<T>& held) {
    return *held;
}
template <class T>
T& record_of(T& held) {
    return held;
}

// decltype(auto) passes f's result through unchanged: void for track and take, bool for differs, a
// string for identities and labels.
template <class F>
decltype(auto) with_record(const ItemEditor& editor, F&& f) {
    return std::visit([&](const auto& held) -> decltype(auto) { return f(record_of(held)); }, editor);
}

// For example kind "Tag" and id "t7" give "Tag:t7".
std::string identity_of(const Facts& facts) {
    std::string identity(facts.kind);
    identity += ':';
    identity += facts.id;
    return identity;
}

// For example, name "Quay" gives "Object: Quay", and an empty name with id "o2" gives "Object:
// [id: o2]".
std::string label_of(const Facts& facts) {
    std::string label(facts.kind);
    label += ": ";
    if (facts.name.empty()) {
        label += "[id: ";
        label += facts.id;
        label += ']';
    } else {
        label += facts.name;
    }
    return label;
}

// Overwrites all three parts, whatever the baseline held before.
template <class R>
void take(Baseline& baseline, const R& record) {
    const Facts f = facts(record);
    baseline.identity = identity_of(f);
    baseline.stored = stored_fields(record);
    baseline.saved = f.saved;
}

// For example, a tag opens unsaved, so the baseline records false. Once a save sets the flag, the
// baseline is retaken. An edit that clears the flag only copies false, which keeps the stored
// text, so the next save or reload retakes it.
template <class R>
void track(Baseline& baseline, const R& record) {
    const Facts f = facts(record);
    if (baseline.identity != identity_of(f) || (f.saved && !baseline.saved)) {
        take(baseline, record);
    } else {
        baseline.saved = f.saved;
    }
}

// Tracking first means a record just swapped in or just saved is compared with its own fresh
// baseline and so reports no edits.
template <class R>
bool differs(Baseline& baseline, const R& record) {
    track(baseline, record);
    return stored_fields(record) != baseline.stored;
}

}  // namespace

void track_baseline(Baseline& baseline, const ItemEditor& editor) {
    with_record(editor, [&](const auto& record) { track(baseline, record); });
}

void track_baseline(Baseline& baseline, const ContentEditor& editor) { track(baseline, editor.section); }

void reset_baseline(Baseline& baseline, const ItemEditor& editor) {
    with_record(editor, [&](const auto& record) { take(baseline, record); });
}

void reset_baseline(Baseline& baseline, const ContentEditor& editor) { take(baseline, editor.section); }

// Not a pure query: the tracking inside may replace the baseline.
bool holds_edits(Baseline& baseline, const ItemEditor& editor) {
    return with_record(editor, [&](const auto& record) { return differs(baseline, record); });
}

bool holds_edits(Baseline& baseline, const ContentEditor& editor) {
    // The short-circuit skips tracking while the document is closed.
    return editor.open && differs(baseline, editor.section);
}

std::string editor_identity(const ItemEditor& editor) {
    return with_record(editor, [](const auto& record) { return identity_of(facts(record)); });
}

std::string editor_identity(const ContentEditor& editor) { return identity_of(facts(editor.section)); }

std::string record_label(const ItemEditor& editor) {
    return with_record(editor, [](const auto& record) { return label_of(facts(record)); });
}

std::string record_label(const ContentEditor& editor) { return label_of(facts(editor.section)); }

// Visits the slot mutably, since a save can change the record, e.g. its saved flag.
std::optional<std::string> save_editor_record(ItemEditor& editor) {
    return std::visit(
        [](auto& held) -> std::optional<std::string> {
            auto& record = record_of(held);
            // AssetEditor has no save_record overload; it is saved by renaming its file, so this
            // branch is chosen at compile time.
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(record)>, AssetEditor>) {
                // The rename reports its own line on standard error.
                if (auto renamed = rename_asset(record); !renamed)
                    return "Failed to rename file: " + renamed.error().text;
                return std::nullopt;
            } else {
                return saved_or_line(save_record(record));
            }
        },
        editor);
}

std::optional<std::string> save_editor_record(ContentEditor& editor) {
    return saved_or_line(save_content_section(editor.section));
}

}  // namespace velmora
