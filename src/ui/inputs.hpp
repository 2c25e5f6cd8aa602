#pragma once
// Numeric drag values and drop-down choices, reported to the test probe.
#include <cstdint>
#include <string_view>

namespace velmora::ui {

// Drag to change by `speed` per point; the value is kept within [min, max],
// also when typed after a Ctrl+click. True when it changed this frame.
bool drag_value(const char* id, std::uint64_t& value, float speed, std::uint64_t min, std::uint64_t max);
bool drag_value(const char* id, float& value, float speed, float min, float max);

// A drop-down showing `preview`; its list is drawn between a true begin and
// end_combo. A choice is true in the frame it is picked.
bool begin_combo(const char* id, std::string_view preview);
bool combo_choice(std::string_view label, bool selected);
void end_combo();

}  // namespace velmora::ui
