#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/spinner.hpp"

#include <imgui_internal.h>

#include <cmath>

#include "ui/probe.hpp"
#include "ui/runner.hpp"

namespace velmora::ui {

void spinner(float size) {
    // Asked before anything can return early: a clipped spinner still means work
    // is going on, and its text elsewhere must keep updating. Its turning needs
    // fewer frames than a software-rendered frame costs at 30 a second: 24 keep
    // it smooth. What the work produces wakes the loop on its own.
    request_repaint(1.0 / 24.0);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float diameter = size > 0.0f ? size : ImGui::GetTextLineHeight();
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(diameter, diameter));
    ImGui::ItemSize(bb, ImGui::GetStyle().FramePadding.y);
    if (ImGui::ItemAdd(bb, 0)) {
        constexpr int segments = 24;
        constexpr float turns_per_second = 1.0f;
        const float start = static_cast<float>(ImGui::GetTime()) * turns_per_second * 2.0f * IM_PI;
        const float radius = diameter * 0.5f - 1.5f;
        const ImVec2 centre = bb.GetCenter();
        window->DrawList->PathClear();
        // Three quarters of a circle, turning.
        window->DrawList->PathArcTo(centre, radius, start, start + 1.5f * IM_PI, segments);
        window->DrawList->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
    }
    probe::record(probe::Kind::spinner, "spinner");
}

}  // namespace velmora::ui
