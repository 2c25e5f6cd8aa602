/*
 * Draws collapsing section headers with the title, and an optional button, laid over a header
 * whose own label is empty, plus toolbar rows that wrap an item to a new line when it would pass
 * the right edge. ButtonRow::place must run just before each item. Its first call records where
 * the row starts; each later call uses SameLine only if the previous item's right end, plus
 * spacing and the new width, still fits. Labels are measured through drawable_text, so measured
 * and drawn widths agree.
 */
#include "ui/form_widgets.hpp"

#include <algorithm>
#include <string>

#include "ui/fonts.hpp"
#include "ui/probe.hpp"
#include "ui/widgets.hpp"

namespace velmora::ui {

namespace {

// The header's own text is left empty: the title and any button are drawn over it,
// where ImGui would have put its label, after the open/close arrow.
bool section_header(std::string_view id, bool default_open) {
    // "##" leaves the visible label empty while the id still keys the header's open state.
    const std::string label = "##" + std::string(id);
    // Overlap is allowed so the button and title drawn over the header can still take clicks.
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_AllowItemOverlap;
    if (default_open) flags |= ImGuiTreeNodeFlags_DefaultOpen;
    const float start_x = ImGui::GetCursorScreenPos().x;
    const bool open = ImGui::CollapsingHeader(label.c_str(), flags);
    probe::record(probe::Kind::section, label, ImGuiCol_Text, open);
    ImGui::SameLine();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Steps back to just past the arrow: the font size plus three frame paddings from the header's
    // left edge, on the row SameLine kept.
    ImGui::SetCursorScreenPos(
        ImVec2(start_x + ImGui::GetFontSize() + style.FramePadding.x * 3.0f, ImGui::GetCursorScreenPos().y));
    return open;
}

}  // namespace

bool collapsing_section(std::string_view id, std::string_view title, bool default_open) {
    const bool open = section_header(id, default_open);
    strong_label(title);
    return open;
}

bool collapsing_section_with_button(std::string_view id, std::string_view title, bool default_open,
                                    std::string_view button_label, bool& clicked) {
    const bool open = section_header(id, default_open);
    {
        Scope scope(id);
        // `clicked` is only ever set here, never cleared, so the caller has to reset it.
        if (frameless_button(button_label)) clicked = true;
    }
    ImGui::SameLine();
    strong_label(title);
    return open;
}

float text_width(std::string_view text) {
    const std::string drawable = drawable_text(text);
    // Passing true hides "##" and what follows, as the widgets do.
    return ImGui::CalcTextSize(drawable.c_str(), nullptr, true).x;
}

void ButtonRow::place(float width) {
    if (first_) {
        start_x_ = ImGui::GetCursorScreenPos().x;
    } else {
        const ImGuiStyle& style = ImGui::GetStyle();
        // The content region's edge is the cell's inside a table.
        const float right_edge = std::min(ImGui::GetWindowPos().x + ImGui::GetContentRegionMax().x,
                                          first_x_known() ? start_x_ + width_ : FLT_MAX);
        if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right_edge) ImGui::SameLine();
    }
    first_ = false;
}

float ButtonRow::button_width(std::string_view label) {
    return text_width(label) + ImGui::GetStyle().FramePadding.x * 2.0f;
}

int ButtonRow::line_count(std::span<const float> widths, float available) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Example: widths 50, 60 and 40 with spacing 8 in 120 give 50, then 118, then 118 + 8 + 40 >
    // 120 wraps, so 2 lines; no widths give 0.
    int lines = widths.empty() ? 0 : 1;
    float end = 0.0f;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (i > 0 && end + spacing + widths[i] > available) {
            ++lines;
            end = 0.0f;
        } else if (i > 0) {
            end += spacing;
        }
        end += widths[i];
    }
    return lines;
}

bool ButtonRow::button(std::string_view label) {
    place(button_width(label));
    return ui::button(label);
}

bool ButtonRow::check_box(std::string_view label, bool& value) {
    const float text = text_width(label);
    // The inner spacing and text are added only when the label draws some width.
    place(ImGui::GetFrameHeight() + (text > 0.0f ? ImGui::GetStyle().ItemInnerSpacing.x + text : 0.0f));
    return ui::check_box(label, value);
}

}  // namespace velmora::ui
