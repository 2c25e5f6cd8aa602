#pragma once
// The editor shown in the right panel: exactly one record being edited, or none.
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "editors/asset_editor/asset.hpp"
#include "editors/note_editor/note.hpp"
#include "editors/object_editor/object_instance.hpp"
#include "editors/tags/tag.hpp"
#include "editors/template_editor/template.hpp"

namespace velmora {

struct EmptyEditor {};

// Alternatives in the order Template, Object, Note, Tag, Asset, Empty. The larger
// records live in their own allocation so swapping editors stays cheap.
using ItemEditor = std::variant<std::unique_ptr<Template>, std::unique_ptr<ObjectInstance>, std::unique_ptr<Note>,
                                Tag, std::unique_ptr<AssetEditor>, EmptyEditor>;

inline ItemEditor item_editor_for_template(std::optional<Template> tmpl) {
    return std::make_unique<Template>(tmpl ? std::move(*tmpl) : new_template());
}

inline ItemEditor item_editor_for_object(std::optional<ObjectInstance> object) {
    return std::make_unique<ObjectInstance>(object ? std::move(*object) : new_blank_object());
}

inline ItemEditor item_editor_for_note(std::optional<Note> note) {
    return std::make_unique<Note>(note ? std::move(*note) : new_note());
}

}  // namespace velmora
