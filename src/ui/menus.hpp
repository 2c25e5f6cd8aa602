#pragma once
// Context menus and their entries, reported to the test probe like every widget.
#include <string_view>

namespace velmora::ui {

// The context menu of the item drawn just before, opened by a secondary click
// on it. end_context_menu only after a true begin.
bool begin_context_menu(const char* id);
void end_context_menu();

// An entry that opens a sub-menu while hovered or clicked. end_sub_menu only
// after a true begin.
bool begin_sub_menu(std::string_view label);
void end_sub_menu();

// True in the frame it is picked. A disabled entry is shown greyed out and
// cannot be picked.
bool menu_item(std::string_view label, bool enabled = true);

}  // namespace velmora::ui
