#pragma once
// A multi-line text box that wraps at its width (ImGui 1.86's cannot). The text
// model lives in text_model.hpp; this draws it and feeds it ImGui's input.
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

namespace velmora::ui {

struct TextEditorOptions {
    ImVec2 size = ImVec2(0.0f, 0.0f);  // width; height, or 0 to grow with the visual lines
    int min_rows = 0;      // while growing: at least this many lines high
    bool read_only = false;
    bool tab_input = true;  // Tab types a tab instead of leaving the box
    // One line of the frame's height that never wraps and scrolls sideways to
    // keep the caret in view; Enter and Escape end the edit, a pasted line
    // break becomes a space, Tab moves on to the next box.
    bool single_line = false;
    bool password = false;  // single line: one mask per character; nothing is copied out
    // Added at the end of the text this frame through the box's own edits, as
    // one step that undo takes back (a change made outside would clear the history).
    std::string_view append = {};
};

// Claims an item of `label`'s id sized as `options` says, which stays the last
// item (hover text and context menus attach to it). True when the text
// changed this frame (for a single line: when it differs from the text the
// frame began with).
bool text_editor(const char* label, std::string& text, const TextEditorOptions& options);

// Where the last text_editor call put its caret (screen space, whether it
// blinks on or lies outside what shows), while that box has the keyboard.
std::optional<ImRect> last_caret();

}  // namespace velmora::ui
