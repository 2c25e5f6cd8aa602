#pragma once
// What the widget helpers drew in the last frame, for the UI tests. Off by
// default: every report is one branch on a global flag.
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace velmora::ui::probe {

enum class Kind {
    label,
    heading,
    button,
    frameless_button,
    check_box,
    text_edit,
    multiline_edit,
    password_edit,
    date_button,
    separator,
    scroll_area,
    grid,
    group,
    tooltip,
    link,   // a Markdown link; its address is the hover text
    image,  // a picture; the label is the caller's key
    panel,         // label: the panel's identifier
    chip,          // a clickable chip; colour: its outline
    chip_frame,    // a framed row (removable chip); colour: its outline
    combo,         // label: its id; value: the text shown while closed
    color_button,  // colour: the swatch, un-multiplied
    selectable,  // clickable text; `checked`: a drop-down entry that is the one chosen
    toggle,      // a collapsing row's arrow; `checked` while open
    section,     // a collapsing header; `checked` while open
    spinner,
    menu,          // an entry that opens a sub-menu
    menu_item,     // an entry of a menu or of a combo's list
    drag_value,
};

struct Item {
    std::string window;              // root window name
    std::vector<std::string> scope;  // enclosing scopes, outermost first
    std::string label;               // visible text, or the hidden id when it has none
    ImGuiID id = 0;
    ImVec2 min, max;                 // item rectangle, screen space
    ImVec2 clip_min, clip_max;       // the part of the screen the item may draw into
    Kind kind = Kind::label;
    ImU32 color = 0;                 // text colour when it was drawn
    bool checked = false;            // check boxes
    bool disabled = false;           // drawn greyed out, not clickable
    std::string value;               // combo boxes: the text shown while closed; a cut label: the text shown
    ImVec2 scroll, scroll_max;       // scroll areas and panels: their scroll position and range
    ImVec2 caret_min, caret_max;     // a text box with the keyboard: its caret, shown or not; else zero
};

inline bool g_enabled = false;

inline bool enabled() { return g_enabled; }
void set_enabled(bool on);

// The kind's name as written in dumps: "button", "menu_item", ...
std::string_view kind_name(Kind kind);

// Starts a new list; the previous frame's list is dropped.
void begin_frame();
const std::vector<Item>& items();

// Records the last submitted ImGui item. `label` may be an ImGui label with "##";
// its colour is the style's `color_slot` as it stands.
void record_impl(Kind kind, std::string_view label, ImGuiCol color_slot, bool checked);
inline void record(Kind kind, std::string_view label, ImGuiCol color_slot = ImGuiCol_Text, bool checked = false) {
    if (g_enabled) record_impl(kind, label, color_slot, checked);
}

// Records the item that the window around the current one drew last: a
// widget that opens a window of its own (a sub-menu) when it is drawn.
void record_parent_item_impl(Kind kind, std::string_view label);
inline void record_parent_item(Kind kind, std::string_view label) {
    if (g_enabled) record_parent_item_impl(kind, label);
}

// Records an item that is not ImGui's last one (panels, frames around several
// items), with its rectangle given; returns it so the caller can add details.
Item* record_rect_impl(Kind kind, std::string_view label, ImVec2 min, ImVec2 max, ImU32 color);
inline Item* record_rect(Kind kind, std::string_view label, ImVec2 min, ImVec2 max, ImU32 color = 0) {
    return g_enabled ? record_rect_impl(kind, label, min, max, color) : nullptr;
}
// The item recorded last, to add details to; null while the probe is off.
Item* last();

void push_scope_impl(std::string_view name);
void pop_scope_impl();
inline void push_scope(std::string_view name) {
    if (g_enabled) push_scope_impl(name);
}
inline void pop_scope() {
    if (g_enabled) pop_scope_impl();
}

// The text an ImGui label shows: everything before "##"; when that is empty,
// the hidden part, so unlabelled edits can still be addressed.
std::string_view display_name(std::string_view label);

}  // namespace velmora::ui::probe
