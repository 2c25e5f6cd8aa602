#include "ui/inputs.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/fonts.hpp"
#include "ui/probe.hpp"

namespace velmora::ui {

bool drag_value(const char* id, std::uint64_t& value, float speed, std::uint64_t min, std::uint64_t max) {
    const bool changed = ImGui::DragScalar(id, ImGuiDataType_U64, &value, speed, &min, &max, "%llu",
                                           ImGuiSliderFlags_AlwaysClamp);
    probe::record(probe::Kind::drag_value, id);
    return changed;
}

bool drag_value(const char* id, float& value, float speed, float min, float max) {
    const bool changed = ImGui::DragFloat(id, &value, speed, min, max, "%.1f", ImGuiSliderFlags_AlwaysClamp);
    probe::record(probe::Kind::drag_value, id);
    return changed;
}

bool drag_value(const char* id, double& value, float speed) {
    // The value when this drag or typed edit began: ImGui applies a typed
    // number as it is typed, so "1e999" passes through 1e99 on its way.
    static ImGuiContext* edit_context = nullptr;
    static ImGuiID edit_id = 0;
    static double edit_start = 0.0;
    const double before = value;
    bool changed = ImGui::DragScalar(id, ImGuiDataType_Double, &value, speed, nullptr, nullptr, "%.3f");
    const ImGuiID item = GImGui->LastItemData.ID;
    if (ImGui::IsItemActivated()) {
        edit_context = ImGui::GetCurrentContext();
        edit_id = item;
        edit_start = before;
    }
    // "1e999", "inf" or "nan" would be a number no record can store.
    if (!std::isfinite(value)) {
        const double kept = edit_context == ImGui::GetCurrentContext() && edit_id == item ? edit_start : before;
        std::fprintf(stderr, "Number kept at %g: the value given is not a finite number (%g)\n", kept, value);
        value = kept;
        changed = kept != before;
    }
    probe::record(probe::Kind::drag_value, id);
    return changed;
}

}  // namespace velmora::ui
