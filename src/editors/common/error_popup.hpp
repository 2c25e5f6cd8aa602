#pragma once
// A message for the "Error" window; held by records whose editors show errors.
#include <string>

namespace velmora {

struct ErrorPopup {
    std::string message;
    bool open = false;
    bool operator==(const ErrorPopup&) const = default;
};

inline ErrorPopup new_error_popup(std::string message) { return ErrorPopup{std::move(message), true}; }

}  // namespace velmora
