#include "ui/menus.hpp"

#include <string>

#include <imgui.h>

#include "ui/fonts.hpp"
#include "ui/probe.hpp"

namespace velmora::ui {

bool begin_context_menu(const char* id) { return ImGui::BeginPopupContextItem(id); }

void end_context_menu() { ImGui::EndPopup(); }

bool begin_sub_menu(std::string_view label) {
    const bool open = ImGui::BeginMenu(drawable_text(label).c_str());
    // Once open, the sub-menu's own window is current: its entry is the item the
    // menu around it drew last.
    if (open)
        probe::record_parent_item(probe::Kind::menu, label);
    else
        probe::record(probe::Kind::menu, label);
    return open;
}

void end_sub_menu() { ImGui::EndMenu(); }

bool menu_item(std::string_view label, bool enabled) {
    const bool picked = ImGui::MenuItem(drawable_text(label).c_str(), nullptr, false, enabled);
    probe::record(probe::Kind::menu_item, label);
    return picked;
}

}  // namespace velmora::ui
