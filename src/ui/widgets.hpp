#pragma once
// The small widgets every view is built from. Each one passes its text through
// drawable_text and reports itself to the test probe.
#include <string>
#include <string_view>

#include <imgui.h>

namespace velmora::ui {

// An ImGui id scope that the test probe also sees, so "Row/Button" addresses work.
class Scope {
public:
    explicit Scope(std::string_view name);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// Labels.
void label(std::string_view text);
void strong_label(std::string_view text);
void weak_label(std::string_view text);
void italic_label(std::string_view text);
void colored_label(const ImVec4& color, std::string_view text);
void heading(std::string_view text);
// Hover text for the item drawn just before.
void hover_text(std::string_view text);

// Buttons and boxes: true in the frame of the click.
bool button(std::string_view label, const ImVec2& size = ImVec2(0.0f, 0.0f));
bool frameless_button(std::string_view label);
bool check_box(std::string_view label, bool& value);

// How narrow a full-width edit may get, so windows that fit their content
// still leave room to type.
inline constexpr float min_edit_width = 240.0f;
// Sets the next item's width to the rest of the line less `reserve`, at least min_edit_width.
void fill_line_width(float reserve = 0.0f);

// Text edits: true when the text changed this frame. `id` is an ImGui label,
// usually hidden ("##name"). Width: the rest of the line unless set before.
bool text_edit(const char* id, std::string& text);
bool text_edit_frameless(const char* id, std::string& text, std::string_view hint);
bool password_edit(const char* id, std::string& text);
// Frameless, monospace, Tab types a tab; the hint shows while the text is empty.
// Grows with its lines, at least `min_rows` high; as wide as fill_line_width gives.
bool text_edit_multiline(const char* id, std::string& text, std::string_view hint, int min_rows = 4);
// The same box, read-only: the text can be selected and copied, not changed.
void text_view_multiline(const char* id, std::string& text, std::string_view hint, int min_rows = 0);

void separator();

// A two-column table with striped rows; end_striped_grid only after a true begin.
bool begin_striped_grid(const char* id);
void end_striped_grid();
// Starts a row: its label in the first column, the cursor in the second.
void grid_row(std::string_view label);

// A one-row area that scrolls sideways (drag, wheel) with no bar shown, taking
// the whole width given. Always pair with end_horizontal_scroll.
bool begin_horizontal_scroll(const char* id, const ImVec2& size);
void end_horizontal_scroll();

// A framed group spanning the full available width. Returns the width inside.
float begin_frame_group();
void end_frame_group();

}  // namespace velmora::ui
