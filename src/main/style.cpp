#include "main/style.hpp"

#include <imgui.h>

namespace velmora {
namespace {

ImVec4 rgb(int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

ImGuiStyle make_style() {
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    const ImVec4 fill = rgb(20, 20, 20);
    style.Colors[ImGuiCol_WindowBg] = fill;
    style.Colors[ImGuiCol_ChildBg] = fill;
    style.Colors[ImGuiCol_MenuBarBg] = fill;
    // Widgets at rest: dark fill, grey outline, white text. Hovered and active
    // states keep the dark style's colours.
    style.Colors[ImGuiCol_FrameBg] = fill;
    style.Colors[ImGuiCol_Button] = fill;
    style.Colors[ImGuiCol_Border] = rgb(60, 60, 60);
    style.Colors[ImGuiCol_Text] = rgb(255, 255, 255);
    style.FrameBorderSize = 1.0f;
    style.FrameRounding = 4.0f;
    style.GrabRounding = 4.0f;
    return style;
}

}  // namespace

void apply_theme_and_fonts() {
    static const ImGuiStyle style = make_style();
    ImGui::GetStyle() = style;
}

}  // namespace velmora
