#pragma once
// A button showing a date as "%Y-%m-%d" that opens a calendar popup.
#include "store/date.hpp"

namespace velmora::ui {

// Returns true in the frame in which a day was picked.
bool date_picker_button(const char* id, Date& date);

}  // namespace velmora::ui
