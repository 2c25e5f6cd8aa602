/*
 * Collects the items the widget helpers report in the current frame, each with its root window,
 * clip rectangle, the scope names around it, its shown label, rectangle, colour and state. The
 * record functions read ImGui's internal last-item data and window stack at the moment they are
 * called, so each must run straight after the widget it describes. begin_frame and set_enabled
 * empty both the list and the scope stack.
 */
#include "ui/probe.hpp"

#include <imgui_internal.h>

namespace velmora::ui::probe {

namespace {
std::vector<Item> g_items;
std::vector<std::string> g_scope;
}  // namespace

// Switching either way starts from an empty list, so items from before the probe was switched off
// never mix with new ones.
void set_enabled(bool on) {
    g_enabled = on;
    g_items.clear();
    g_scope.clear();
}

void begin_frame() {
    g_items.clear();
    g_scope.clear();
}

const std::vector<Item>& items() { return g_items; }

// Traced: "Save##b" gives "Save"; "##query" has its hashes at 0 and its first other character at
// 2, and gives "query"; "###x" gives "x"; "##" alone has no other character and gives an empty
// view.
std::string_view display_name(std::string_view label) {
    const auto hashes = label.find("##");
    if (hashes == std::string_view::npos) return label;
    if (hashes > 0) return label.substr(0, hashes);
    const auto rest = label.find_first_not_of('#');
    return rest == std::string_view::npos ? std::string_view{} : label.substr(rest);
}

namespace {

Item make_item(ImGuiWindow* window, const ImGuiLastItemData& last, Kind kind, std::string_view label,
               ImGuiCol color_slot, bool checked) {
    Item item;
    if (window != nullptr) {
        // Items inside child windows are reported under the window at the root of their tree, so
        // tests name the top-level window.
        item.window = window->RootWindow != nullptr ? window->RootWindow->Name : window->Name;
        item.clip_min = window->ClipRect.Min;
        item.clip_max = window->ClipRect.Max;
    }
    item.scope = g_scope;
    item.label = std::string(display_name(label));
    item.id = last.ID;
    item.min = last.Rect.Min;
    item.max = last.Rect.Max;
    item.kind = kind;
    item.color = ImGui::GetColorU32(color_slot);
    item.checked = checked;
    item.disabled = (last.InFlags & ImGuiItemFlags_Disabled) != 0;
    return item;
}

}  // namespace

void record_impl(Kind kind, std::string_view label, ImGuiCol color_slot, bool checked) {
    ImGuiContext& g = *GImGui;
    g_items.push_back(make_item(g.CurrentWindow, g.LastItemData, kind, label, color_slot, checked));
}

// When a window begins, ImGui saves the enclosing window's last-item data; the stack entry at
// depth-1 holds that backup, and depth-2 is the enclosing window. With fewer than two windows on
// the stack there is no parent, and nothing is recorded.
void record_parent_item_impl(Kind kind, std::string_view label) {
    ImGuiContext& g = *GImGui;
    const int depth = g.CurrentWindowStack.Size;
    if (depth < 2) return;
    g_items.push_back(make_item(g.CurrentWindowStack[depth - 2].Window,
                                g.CurrentWindowStack[depth - 1].ParentLastItemDataBackup, kind, label,
                                ImGuiCol_Text, false));
}

std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::label: return "label";
        case Kind::heading: return "heading";
        case Kind::button: return "button";
        case Kind::frameless_button: return "frameless_button";
        case Kind::check_box: return "check_box";
        case Kind::text_edit: return "text_edit";
        case Kind::multiline_edit: return "multiline_edit";
        case Kind::password_edit: return "password_edit";
        case Kind::date_button: return "date_button";
        case Kind::separator: return "separator";
        case Kind::scroll_area: return "scroll_area";
        case Kind::grid: return "grid";
        case Kind::group: return "group";
        case Kind::tooltip: return "tooltip";
        case Kind::link: return "link";
        case Kind::panel: return "panel";
        case Kind::chip: return "chip";
        case Kind::chip_frame: return "chip_frame";
        case Kind::color_button: return "color_button";
        case Kind::image: return "image";
        case Kind::selectable: return "selectable";
        case Kind::toggle: return "toggle";
        case Kind::section: return "section";
        case Kind::link: return "link";
        case Kind::spinner: return "spinner";
        case Kind::menu: return "menu";
        case Kind::menu_item: return "menu_item";
        case Kind::drag_value: return "drag_value";
        case Kind::combo: return "combo";
    }
    return "?";
}

// Takes the window, scope, label and disabled state from an ordinary record, then replaces the
// ImGui id, the rectangle and the colour. The returned pointer lives in a vector, so the next
// record may move it.
Item* record_rect_impl(Kind kind, std::string_view label, ImVec2 min, ImVec2 max, ImU32 color) {
    record_impl(kind, label, ImGuiCol_Text, false);
    Item& item = g_items.back();
    item.id = 0;
    item.min = min;
    item.max = max;
    item.color = color;
    return &item;
}

Item* last() { return g_enabled && !g_items.empty() ? &g_items.back() : nullptr; }

void push_scope_impl(std::string_view name) { g_scope.emplace_back(display_name(name)); }

// A pop without a matching push is ignored.
void pop_scope_impl() {
    if (!g_scope.empty()) g_scope.pop_back();
}

}  // namespace velmora::ui::probe
