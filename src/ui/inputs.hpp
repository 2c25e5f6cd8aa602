#pragma once
// Numeric drag values, reported to the test probe.
#include <cstdint>
#include <string_view>

namespace velmora::ui {

// Drag to change by `speed` per point; the value is kept within [min, max],
// also when typed after a Ctrl+click. True when it changed this frame.
bool drag_value(const char* id, std::uint64_t& value, float speed, std::uint64_t min, std::uint64_t max);
bool drag_value(const char* id, float& value, float speed, float min, float max);
// Without bounds.
bool drag_value(const char* id, double& value, float speed);

}  // namespace velmora::ui
