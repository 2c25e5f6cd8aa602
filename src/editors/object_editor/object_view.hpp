#pragma once
// The object editor of the right panel.
#include <optional>
#include <string>
#include <vector>

#include "editors/object_editor/object_instance.hpp"
#include "main/item_editor.hpp"

namespace velmora {

// Draws the editor for one frame. `tmpl` is the object's template as read this
// frame, null when it could not be read; `objects` are the project's objects for
// the link pickers. "Create Copy" leaves the saved copy in `replacement`,
// "Delete" leaves Empty.
void show_object_body(ObjectInstance& object, const Template* tmpl, const std::vector<ObjectInstance>& objects,
                      std::optional<ItemEditor>& replacement);

// The widget of the value's own kind; an edit clears `saved`.
void field_value_widget(FieldValue& value, bool& saved, const std::vector<ObjectInstance>& objects);
void image_field_widget(std::string& asset, bool& saved);
void link_value_widget(std::string& object_id, const std::vector<ObjectInstance>& objects, bool& saved);
void link_field_widget(std::string& object_id, const std::vector<ObjectInstance>& objects, bool& saved);

}  // namespace velmora
