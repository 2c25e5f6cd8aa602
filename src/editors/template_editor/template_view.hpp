#pragma once
// The template editor of the right panel.
#include <optional>

#include "editors/template_editor/template.hpp"
#include "main/item_editor.hpp"

namespace velmora {

// Draws the editor for one frame. "Delete" leaves Empty in `replacement`,
// "Use Template" an object editor on a new object of the template.
void show_template_editor(Template& tmpl, std::optional<ItemEditor>& replacement);

}  // namespace velmora
