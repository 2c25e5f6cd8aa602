#pragma once
// The right panel's content: the current item editor, drawn by the view of its kind.
#include "explorer/explorer.hpp"
#include "main/item_editor.hpp"

namespace velmora {

// Draws the slot's editor for one frame and applies any replacement a view asks for.
void show_item_editor(ItemEditor& slot, Explorer& explorer);

// The view of the empty slot: a message and "Back", which stores Empty again.
void show_empty_editor(ItemEditor& slot);

}  // namespace velmora
