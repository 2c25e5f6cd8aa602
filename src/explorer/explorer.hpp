#pragma once
// The explorer's record lists, refilled from the record folders on every frame.
#include <cstddef>
#include <vector>

#include "editors/content_editor/content_editor.hpp"
#include "editors/note_editor/note.hpp"
#include "editors/object_editor/object_instance.hpp"
#include "editors/tags/tag.hpp"
#include "editors/template_editor/template.hpp"
#include "store/result.hpp"

namespace velmora {

struct Explorer {
    std::vector<Template> templates;
    std::vector<ObjectInstance> objects;
    std::vector<Note> notes;
    std::vector<ContentEditor> documents;
    std::vector<Tag> tags;
};

Explorer new_explorer();
// Copies for the object editor's link fields.
std::vector<ObjectInstance> explorer_objects(const Explorer& explorer);

// The positions of the documents that the tree lists at its top level, in list
// order: those without a parent, those whose parent names none of `sections`
// (a deleted parent), and every document that no road down from those reaches
// (one on a cycle of parents, or below one), so that no document on disk
// becomes unreachable.
std::vector<std::size_t> top_level_documents(const std::vector<ContentSection>& sections);
// The positions in `objects` of the objects whose template is not listed.
std::vector<std::size_t> objects_without_template(const Explorer& explorer);

// Each replaces its list with what its folder holds now, creating the folder when
// missing. A folder that cannot be created or listed is returned as the error and
// the list is left as it was; a file that does not load is named on stderr.
Status load_templates(Explorer& explorer);
Status load_objects(Explorer& explorer);
Status load_notes(Explorer& explorer);
Status load_documents(Explorer& explorer);
Status load_tags(Explorer& explorer);

// All five, in the order one frame needs them; stops at the first folder that
// fails, with "Failed to load <kind>: <error>".
Status refresh_explorer(Explorer& explorer);

// The name without its last extension; a name without a dot, or whose only dot
// leads it, is its own stem.
std::string_view record_stem(std::string_view file_name);

}  // namespace velmora
