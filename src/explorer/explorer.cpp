/*
 * Refills the explorer's lists from the record folders and works out which documents and objects
 * the tree shows specially. list_records loads a folder's entries into a fresh vector and moves it
 * in only when the whole folder was listed. A broken folder therefore keeps the previous list,
 * while single bad files are reported and skipped. refresh_explorer runs the five loaders in a
 * fixed order, and the position helpers work on lists that are already loaded.
 */
#include "explorer/explorer.hpp"

#include <iostream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "store/files.hpp"
#include "store/record_folder.hpp"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Every entry names a record by its stem, whatever its own kind or extension:
// the loader reads <stem>.json and a failure names the entry itself.
template <class Record, class Load, class Wrap>
Status list_records(std::string_view folder_name, std::vector<Record>& list, Load load, Wrap wrap) {
    auto folder = ensure_record_folder(folder_name);
    if (!folder) return std::unexpected(folder.error());
    std::vector<Record> loaded;
    auto listed = for_each_folder_entry(*folder, [&](const fs::directory_entry& entry) {
        const std::string name = entry.path().filename().native();
        // Names that are not valid UTF-8 are reported and never loaded.
        if (!is_valid_utf8(name)) {
            report_skipped_name(entry.path());
            return;
        }
        auto record = load(record_stem(name));
        if (record) {
            loaded.push_back(wrap(std::move(*record)));
            note_loaded_file(entry.path());
        } else {
            report_unparsed_file(entry.path(), record.error());
        }
    });
    if (!listed) return listed;
    // Reached only when the whole folder was listed; on any earlier return, `list` is untouched.
    list = std::move(loaded);
    return {};
}

// The wrap for records that are stored in the list as loaded.
template <class T>
T as_is(T&& record) {
    return std::move(record);
}

}  // namespace

std::string_view record_stem(std::string_view file_name) {
    // rfind takes the last dot: "a.b.json" gives "a.b", ".json" keeps its leading dot and stays
    // whole, and "a." gives "a".
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return file_name;
    return file_name.substr(0, dot);
}

Explorer new_explorer() { return Explorer{}; }

std::vector<ObjectInstance> explorer_objects(const Explorer& explorer) {
    std::vector<ObjectInstance> copies;
    copies.reserve(explorer.objects.size());
    // Each object goes through copy_object_for_editing rather than being handed out by reference.
    for (const ObjectInstance& object : explorer.objects) copies.push_back(copy_object_for_editing(object));
    return copies;
}

std::vector<std::size_t> top_level_documents(const std::vector<ContentSection>& sections) {
    std::unordered_set<std::string_view> ids;
    for (const ContentSection& section : sections) ids.insert(section.id);
    std::unordered_multimap<std::string_view, std::size_t> children;
    std::vector<std::size_t> roads;  // the documents still to walk down from
    std::vector<bool> reached(sections.size(), false);
    // Roots are documents with no parent or with a parent id that is not in `ids`, and each of the
    // rest is filed under its parent's id.
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto& parent = sections[i].parent;
        if (!parent || !ids.contains(*parent)) {
            reached[i] = true;
            roads.push_back(i);
        } else {
            children.emplace(*parent, i);
        }
    }
    // Everything below those; what stays unreached hangs on a cycle of parents.
    while (!roads.empty()) {
        // A depth-first walk that uses `roads` as a stack, with `reached` keeping a document from
        // being pushed twice. With A having no parent, B under A, C under D and D under C, the
        // walk from A reaches B, while C and D stay unreached.
        const std::string_view id = sections[roads.back()].id;
        roads.pop_back();
        auto [from, to] = children.equal_range(id);
        for (auto it = from; it != to; ++it) {
            if (reached[it->second]) continue;
            reached[it->second] = true;
            roads.push_back(it->second);
        }
    }
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto& parent = sections[i].parent;
        // All roots are already reached, so this keeps the roots plus whatever the walk missed, in
        // list order.
        if (!parent || !ids.contains(*parent) || !reached[i]) found.push_back(i);
    }
    return found;
}

// Includes objects whose template file failed to load, since only loaded templates are in `ids`.
std::vector<std::size_t> objects_without_template(const Explorer& explorer) {
    std::unordered_set<std::string_view> ids;
    for (const Template& tmpl : explorer.templates) ids.insert(tmpl.id);
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < explorer.objects.size(); ++i)
        if (!ids.contains(explorer.objects[i].template_id)) found.push_back(i);
    return found;
}

Status load_templates(Explorer& explorer) {
    return list_records(TEMPLATES_FOLDER, explorer.templates, load_template, as_is<Template>);
}

Status load_objects(Explorer& explorer) {
    return list_records(OBJECTS_FOLDER, explorer.objects, load_object, as_is<ObjectInstance>);
}

Status load_notes(Explorer& explorer) { return list_records(NOTES_FOLDER, explorer.notes, load_note, as_is<Note>); }

Status load_documents(Explorer& explorer) {
    return list_records(DOCUMENTS_FOLDER, explorer.documents, load_content_section, content_editor_from_section);
}

Status load_tags(Explorer& explorer) {
    // Tags come from load_all_tags rather than list_records, and the list is replaced only on
    // success.
    auto tags = load_all_tags();
    if (!tags) return std::unexpected(tags.error());
    explorer.tags = std::move(*tags);
    return {};
}

Status refresh_explorer(Explorer& explorer) {
    struct Listing {
        Status (*load)(Explorer&);
        const char* failure;
    };
    static constexpr Listing listings[] = {
        {load_templates, "Failed to load templates"}, {load_objects, "Failed to load objects"},
        {load_notes, "Failed to load notes"},         {load_documents, "Failed to load documents"},
        {load_tags, "Failed to load tags"},
    };
    // A failure stops the loop, so the lists loaded before it are already refreshed and those
    // after it keep their previous contents.
    for (const Listing& listing : listings) {
        if (auto done = listing.load(explorer); !done) return fail(std::string(listing.failure) + ": " + done.error().text);
    }
    return {};
}

}  // namespace velmora
