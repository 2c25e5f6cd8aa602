#pragma once
// The pieces every editor shares: its header row, the "Error" window and the
// save shortcut.
#include <string_view>

#include "editors/common/error_popup.hpp"

namespace velmora {

// The record's name, "✓ Saved" or "* Unsaved", and "[id: …]", which copies the id when clicked.
void editor_header(bool saved, std::string_view id, std::string_view name);

// Shows the popup's floating "Error" window while it is open; its close control clears `open`.
// The message wraps to the window's width, and the window is as tall as it needs.
void show_error_window(ErrorPopup& popup);
inline constexpr float ERROR_WINDOW_WIDTH = 200.0f;  // when first shown
inline constexpr float ERROR_WINDOW_HEIGHT = 100.0f;  // when first shown, for a short message

// Ctrl+S in this frame, auto-repeat included; reads the input without consuming it.
bool save_shortcut_pressed();

}  // namespace velmora
