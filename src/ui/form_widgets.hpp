#pragma once
// Collapsing sections and toolbar rows for the record editors.
// Each reports itself to the test probe like the widgets of widgets.hpp.
#include <cfloat>
#include <span>
#include <string_view>

#include <imgui.h>

namespace velmora::ui {

// A collapsing section keyed by `id` in the current id scope, `title` in strong
// text on its header. True while open; the body is the caller's, drawn only then.
bool collapsing_section(std::string_view id, std::string_view title, bool default_open);
// The same with a small button in the header before the title; `clicked` is set
// in the frame of its click (and left alone otherwise).
bool collapsing_section_with_button(std::string_view id, std::string_view title, bool default_open,
                                    std::string_view button_label, bool& clicked);

// How wide a label's text draws (as the widgets draw it, "##" and what follows hidden).
float text_width(std::string_view text);

// The items of a toolbar, side by side; one that would pass the right edge of
// the area (or of the table cell) starts the next line instead, so a narrow
// panel never hides one.
class ButtonRow {
public:
    // `continues_line`: the first item follows an item already on the line.
    // `width`: the row wraps within this width from where it starts, when the
    // area's edge is farther (an area wider than the part of it that shows).
    explicit ButtonRow(bool continues_line = false, float width = FLT_MAX)
        : first_(!continues_line), width_(width) {}
    bool button(std::string_view label);
    bool check_box(std::string_view label, bool& value);
    // For any other item: call it just before the item, with the item's width.
    void place(float width);

    // The width button() gives a label; how many lines a row of items of these
    // widths takes, from the left of a region `available` wide.
    static float button_width(std::string_view label);
    static int line_count(std::span<const float> widths, float available);

private:
    // A row that continues a line does not know where the line started.
    bool first_x_known() const { return start_x_ > -FLT_MAX; }
    bool first_ = true;
    float width_ = FLT_MAX;
    float start_x_ = -FLT_MAX;
};

}  // namespace velmora::ui
