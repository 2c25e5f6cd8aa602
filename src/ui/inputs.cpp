#include "ui/inputs.hpp"

#include <string>

#include <imgui.h>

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
    const bool changed = ImGui::DragScalar(id, ImGuiDataType_Double, &value, speed, nullptr, nullptr, "%.3f");
    probe::record(probe::Kind::drag_value, id);
    return changed;
}

}  // namespace velmora::ui
