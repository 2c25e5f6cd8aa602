#pragma once
// Characters typed for the coming frame, as whole code points. ImGui's own
// queue holds 16-bit characters in this build, so a character beyond U+FFFF
// reaches it as U+FFFD; our text boxes read this queue instead.
#include <string>
#include <string_view>

namespace velmora::ui {

// Queues a typed character for the current context's next frame, in our queue
// and in ImGui's (which its own widgets, such as a drag value's typed number,
// read). Both are emptied at the end of each frame.
void add_typed_character(char32_t c);
// Each character of a UTF-8 text, as add_typed_character; a malformed byte is
// U+FFFD.
void add_typed_text(std::string_view utf8);

// What was typed for the current frame, in order.
std::u32string_view typed_characters();
// For the box that took them: neither queue holds them any more this frame.
void take_typed_characters();

}  // namespace velmora::ui
