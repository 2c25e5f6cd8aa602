#pragma once
// The small widgets every view is built from. Each one passes its text through
// drawable_text and reports itself to the test probe.
#include <array>
#include <cstdint>
#include <optional>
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
// Wrapped at the right edge of the window's content.
void wrapped_label(std::string_view text);
void strong_label(std::string_view text);
void weak_label(std::string_view text);
void italic_label(std::string_view text);
void colored_label(const ImVec4& color, std::string_view text);
void heading(std::string_view text);
// Hover text for the item drawn just before.
void hover_text(std::string_view text);

// Placement at a fixed size: the next widget of ours takes exactly `size` (a side
// of 0 keeps the widget's own). Its width goes to ImGui's next item width; widgets
// with a height of their own (buttons, multi-line edits, chips) take the height.
void next_widget_size(ImVec2 size);

// Buttons and boxes: true in the frame of the click.
bool button(std::string_view label, const ImVec2& size = ImVec2(0.0f, 0.0f));
bool frameless_button(std::string_view label);
bool check_box(std::string_view label, bool& value);
// Clickable text, as wide as the text, never shown selected. Its id is the
// scope's ("##selectable"), so the text may be anything, "##" included.
bool selectable_label(std::string_view text);
// Cut to `max_width` with "…" when wider; hovering a cut text shows it whole.
// The probe keeps the whole text as the label and the shown one as the value.
bool selectable_label(std::string_view text, float max_width);
void label(std::string_view text, float max_width);

// The open/close arrow of a collapsing row, keyed in the current scope; ImGui's
// state storage keeps whether it is open (default_open until first clicked).
// Returns whether the row is open. The rest of the header follows on the same
// line; the caller indents the body (body_indent) while open.
bool collapsing_toggle(bool default_open);
struct BodyIndent {
    BodyIndent();
    ~BodyIndent();
    BodyIndent(const BodyIndent&) = delete;
    BodyIndent& operator=(const BodyIndent&) = delete;
};

// How narrow a full-width edit may get, so windows that fit their content
// still leave room to type.
inline constexpr float min_edit_width = 240.0f;
// Sets the next item's width to the rest of the line less `reserve`, at least min_edit_width.
void fill_line_width(float reserve = 0.0f);
// For a window that fits its content when it appears: lets it widen to its
// content again over the next frames, after a change that made a row wider.
// It never narrows the window.
void grow_window_to_fit();

// Text edits: true when the text changed this frame. `id` is an ImGui label,
// usually hidden ("##name"). Width: the rest of the line unless set before.
bool text_edit(const char* id, std::string& text);
bool text_edit_frameless(const char* id, std::string& text, std::string_view hint);
bool password_edit(const char* id, std::string& text);
// Frameless, monospace, Tab types a tab; the hint shows while the text is empty.
// Grows with its lines, at least `min_rows` high; as wide as fill_line_width gives.
bool text_edit_multiline(const char* id, std::string& text, std::string_view hint, int min_rows = 4);
// The same box, read-only: the text can be selected and copied, not changed.
// Without a width set it wraps to the visible width, however narrow.
void text_view_multiline(const char* id, std::string& text, std::string_view hint, int min_rows = 0);

// Frameless, monospace, Tab types a tab, hint while empty, at exactly `size`.
// `append` joins the end of the text as one step of the box's undo history.
bool text_edit_multiline_sized(const char* id, std::string& text, std::string_view hint, ImVec2 size,
                               std::string_view append = {});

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

// A scroll area under a fixed identifier, `size` large (0: the rest of the
// region on that side, whatever its content). The probe reports it under `id`
// with its scroll position and range. Always pair with end_scroll_area.
enum class ScrollDirections { vertical, horizontal, both };
bool begin_scroll_area(const char* id, ScrollDirections directions, ImVec2 size = ImVec2(0.0f, 0.0f));
void end_scroll_area();

// A combo box: its closed face shows `preview`. When it returns true draw the
// entries, then end_combo.
bool begin_combo(const char* id, std::string_view preview);
void end_combo();
// One entry of an open combo's list: true in the frame it is picked. Labels may
// repeat: the caller scopes them.
bool combo_entry(std::string_view label, bool selected);

// Chips: text in strong type inside an outline kept in every state of the widget.
struct Shadow {
    ImVec2 offset;
    float blur = 0.0f;
    float spread = 0.0f;
    ImU32 color = 0;
};
struct ChipStyle {
    ImU32 outline = 0;
    float outline_width = 2.0f;
    float rounding = 4.0f;
};
// A framed button (the style's button fill and padding) outlined per `style`;
// true in the frame of the click. The caller keeps ids apart (PushID) when two
// chips may show the same text.
bool chip(std::string_view text, const ChipStyle& style);
// A frame around one row of widgets: no fill, no margins, the outline of `style`
// and an optional drop shadow under it. Always pair with end_chip_frame.
void begin_chip_frame(const ChipStyle& style, const std::optional<Shadow>& shadow = std::nullopt);
void end_chip_frame();

// Colours with premultiplied alpha, as bytes: red, green and blue already scaled
// by alpha; alpha 0 with some colour is additive (light added, nothing covered).
using PremultipliedBytes = std::array<std::uint8_t, 4>;
struct UnmultipliedColor {
    std::array<float, 4> rgba{};  // 0..1, red, green and blue not scaled by alpha
    bool additive = false;        // alpha is then the strength of the added light
};
UnmultipliedColor unmultiply(const PremultipliedBytes& color);
PremultipliedBytes premultiply(const UnmultipliedColor& color);
// ImGui draws with straight alpha; an additive colour is drawn opaque.
ImU32 to_draw_color(const PremultipliedBytes& color);
// A swatch that opens a picker of the un-multiplied colour, with blended or
// additive alpha; `color` is written only when the user changes the colour, so
// opening and closing the picker leaves every byte as it was. True when written.
bool premultiplied_color_button(const char* id, PremultipliedBytes& color);

// A framed group spanning the full available width. Returns the width inside.
float begin_frame_group();
void end_frame_group();

}  // namespace velmora::ui
