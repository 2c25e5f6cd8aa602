#include "llm_integration/content_llm/assistant_panel_view.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "llm_integration/content_llm/generation.hpp"
#include "ui/form_widgets.hpp"
#include "ui/icons.hpp"
#include "ui/inputs.hpp"
#include "ui/panels.hpp"
#include "ui/runner.hpp"
#include "ui/spinner.hpp"
#include "ui/widgets.hpp"

namespace velmora {
namespace {

constexpr std::uint64_t MIN_MAX_TOKENS = 128;
constexpr std::uint64_t MAX_MAX_TOKENS = std::numeric_limits<std::uint32_t>::max();
constexpr float MAX_TOKENS_SPEED = 128.0f;
constexpr float TEMPERATURE_SPEED = 0.1f;
constexpr float MIN_TEMPERATURE = 0.0f;
constexpr float MAX_TEMPERATURE = 2.0f;
constexpr int REASONING_MIN_ROWS = 5;
constexpr int OUTPUT_MIN_LINES = 5;
// The output area's first height, as a share of the panel below its settings.
constexpr float OUTPUT_AREA_SHARE = 0.6f;
// A narrower panel lays its content out this wide and scrolls sideways: the
// settings' labels, the row of controls and the boxes keep a usable width, and
// at the width it opens at in an 800-point window each button and setting
// still fits the part that shows.
constexpr float MIN_CONTENT_WIDTH = 210.0f;
// Side margins: a narrow one for the panel, none for the panels inside it, so
// that what a narrow panel shows goes to its controls.
constexpr float PANEL_MARGIN = 4.0f;
constexpr float INNER_MARGIN = 0.0f;

// A panel takes the padding in force when it begins; its content keeps the style's.
template <typename Begin>
void begin_with_side_margin(float margin, Begin begin) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, ImGui::GetStyle().WindowPadding.y));
    begin();
    ImGui::PopStyleVar();
}

// What a pane needs to show `rows` lines of text without scrolling.
float pane_height(int rows) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return ImGui::GetTextLineHeight() * static_cast<float>(rows) + style.FramePadding.y * 2.0f +
           style.WindowPadding.y * 2.0f + style.ScrollbarSize;
}

// The lines the row of controls wraps into in a panel `width` wide, in whichever
// state needs more, so that the layout does not move when a generation starts.
float controls_height(float width) {
    using ui::ButtonRow;
    const float generating[] = {ButtonRow::button_width("Cancel"), ButtonRow::button_width("Stop"),
                                ImGui::GetTextLineHeight(),        ui::text_width("Generating..."),
                                ButtonRow::button_width("Insert"), ButtonRow::button_width("Clear")};
    const float idle[] = {ButtonRow::button_width("Generate " ICON_GENERATE), ui::text_width("Idle"),
                          ButtonRow::button_width("Insert"), ButtonRow::button_width("Clear")};
    const int lines = std::max(ButtonRow::line_count(generating, width), ButtonRow::line_count(idle, width));
    return ImGui::GetFrameHeightWithSpacing() * static_cast<float>(lines) + ImGui::GetStyle().ItemSpacing.y;
}

// The output area (a panel `width` wide, without side margins) with its
// controls and both panes at their first heights.
float generation_panel_min_height(float width) {
    return controls_height(width) + pane_height(REASONING_MIN_ROWS) + pane_height(OUTPUT_MIN_LINES) +
           ImGui::GetStyle().WindowPadding.y * 2.0f;
}

// The instruction and context boxes, one line each, with their separators.
float inputs_min_height() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float box = ImGui::GetFrameHeight() + style.WindowPadding.y * 2.0f;
    return 2.0f * (box + style.ItemSpacing.y * 3.0f) + style.WindowPadding.y * 2.0f;
}

void show_output_panes(AssistantState& assistant) {
    ui::begin_area("generated");
    // The reasoning pane has its five rows first, then the output its five
    // lines; only then may a drag make the reasoning pane taller.
    const float room = ui::area_free_size().y;
    const float reasoning_rows = pane_height(REASONING_MIN_ROWS);
    const float reasoning_most = std::max(room - pane_height(OUTPUT_MIN_LINES), std::min(reasoning_rows, room));
    begin_with_side_margin(INNER_MARGIN, [&] {
        ui::begin_panel({.id = "reasoning_output",
                         .side = ui::PanelSide::top,
                         .default_size = reasoning_rows,
                         .resizable = true,
                         .max_size = reasoning_most});
    });
    ui::begin_scroll_area("reasoning_output", ui::ScrollDirections::both);
    {
        auto reasoning = assistant.reasoning.lock();
        ui::text_view_multiline("##reasoning", *reasoning, "Reasoning will appear here...", REASONING_MIN_ROWS);
    }
    ui::end_scroll_area();
    ui::end_panel();

    begin_with_side_margin(INNER_MARGIN, [] { ui::begin_central_panel("generated_text"); });
    ui::begin_scroll_area("llm_output", ui::ScrollDirections::both);
    {
        auto output = assistant.output.lock();
        ui::text_view_multiline("##output", *output, "Content will appear here...");
    }
    ui::end_scroll_area();
    ui::end_central_panel();
    ui::end_area();
}

// The next box as wide as its scroll area shows: a wider one would scroll
// sideways on its own inside the panel's sideways scroll.
void box_as_wide_as_shown() {
    ui::next_widget_size(ImVec2(ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x, 0.0f));
}

// A label or the spinner in the row of controls, on the buttons' baseline.
void row_text(ui::ButtonRow& row, std::string_view text) {
    row.place(ui::text_width(text));
    ImGui::AlignTextToFramePadding();
    ui::label(text);
}

}  // namespace

void show_generation_settings(AssistantState& assistant) {
    if (!ui::begin_striped_grid("continue_grid")) return;
    ui::grid_row("Max Tokens");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ui::drag_value("##max_tokens", assistant.max_tokens, MAX_TOKENS_SPEED, MIN_MAX_TOKENS, MAX_MAX_TOKENS);
    ui::grid_row("Temperature");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ui::drag_value("##temperature", assistant.temperature, TEMPERATURE_SPEED, MIN_TEMPERATURE, MAX_TEMPERATURE);
    ui::grid_row("Reasoning effort");
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ui::begin_combo("##reasoning_effort", reasoning_effort_display(assistant.reasoning_effort))) {
        for (ReasoningEffort effort : REASONING_EFFORTS)
            if (ui::combo_entry(reasoning_effort_display(effort), effort == assistant.reasoning_effort))
                assistant.reasoning_effort = effort;
        ui::end_combo();
    }
    ui::grid_row("Model override");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ui::text_edit("##model", assistant.model);
    ui::end_striped_grid();
}

void show_generation_controls(AssistantState& assistant, GenerationSlot& slot, ProjectSettings& settings,
                              float row_width) {
    // A narrow panel wraps the row rather than hiding its last buttons, within
    // what shows of it when it scrolls sideways.
    ui::ButtonRow row(false, row_width);
    if (generation_state_eq(slot.state, GenerationState::Generating)) {
        if (row.button("Cancel")) request_cancel(assistant, slot);
        if (row.button("Stop")) request_stop(slot);
        row.place(ImGui::GetTextLineHeight());
        ImGui::AlignTextToFramePadding();
        ui::spinner();
        row_text(row, "Generating...");
    }
    // Read again: in the frame of a Stop the Generate button follows at once.
    if (generation_state_eq(slot.state, GenerationState::Idle)) {
        if (row.button("Generate " ICON_GENERATE)) {
            // The spinner keeps frames coming while the worker runs; each chunk
            // and the worker's end wake the window too, for a generation that
            // ended before a frame saw it run.
            StreamOptions options;
            options.finished = ui::wake_event_loop;
            options.appended = ui::wake_event_loop;
            start_generation(assistant, slot, settings, std::move(options));
        }
        row_text(row, "Idle");
    }
    if (row.button("Insert")) request_insert(slot);
    if (row.button("Clear")) clear_generated(assistant);
}

void show_generation_panel(AssistantState& assistant, ProjectSettings& settings, float row_width) {
    // Held to the end of the panes: a worker checking the state at its next line
    // waits until the output has been drawn.
    auto slot = assistant.state.lock();
    show_generation_controls(assistant, *slot, settings, row_width);
    ui::separator();
    show_output_panes(assistant);
}

void show_assistant_panel(AssistantState& assistant, ProjectSettings& settings, const ui::PanelWidth& width) {
    if (!assistant.open) return;
    begin_with_side_margin(PANEL_MARGIN, [&] {
        ui::begin_panel({.id = "ai_assistant",
                         .side = ui::PanelSide::right,
                         .default_size = width.initial,
                         .resizable = true,
                         .min_size = width.min,
                         .max_size = width.max});
    });
    // A panel too low for the boxes and both panes at their first heights
    // scrolls down; one too narrow for its content, sideways. What shows is
    // taken with the vertical scroll bar there from the first frame, so that
    // nothing moves when it comes. The content is that wide, at least
    // MIN_CONTENT_WIDTH, and never wider: a sideways scroll area would
    // otherwise keep any width its content once had.
    const float shown = std::max(ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize, 1.0f);
    ImGui::SetNextWindowContentSize(ImVec2(std::max(shown, MIN_CONTENT_WIDTH), 0.0f));
    ui::begin_scroll_area("assistant_scroll", ui::ScrollDirections::both);
    // Read whole without scrolling sideways.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + shown);
    ui::weak_label("(The model will see current file content)");
    ImGui::PopTextWrapPos();
    if (ui::collapsing_section("Settings", "Settings", true)) show_generation_settings(assistant);

    const float generation_min = generation_panel_min_height(shown);
    ui::begin_area("assistant_body", inputs_min_height() + generation_min);
    // Added first so that it takes the bottom; the boxes fill the space above it.
    const float body = ui::area_free_size().y;
    begin_with_side_margin(INNER_MARGIN, [&] {
        ui::begin_panel({.id = "llm_output_and_reasoning",
                         .side = ui::PanelSide::bottom,
                         .default_size = std::min(std::max(body * OUTPUT_AREA_SHARE, generation_min),
                                                  body - inputs_min_height()),
                         .resizable = true});
    });
    show_generation_panel(assistant, settings, shown);
    ui::end_panel();

    begin_with_side_margin(INNER_MARGIN, [] { ui::begin_central_panel("assistant_inputs"); });
    ui::separator();
    ui::begin_scroll_area("continue_instruction", ui::ScrollDirections::both,
                          ImVec2(0.0f, ImGui::GetContentRegionAvail().y * 0.5f));
    box_as_wide_as_shown();
    ui::text_edit_multiline("##instruction", assistant.instruction, "Writing Instructions");
    ui::end_scroll_area();
    ui::separator();
    ui::begin_scroll_area("continue_context", ui::ScrollDirections::both);
    box_as_wide_as_shown();
    ui::text_edit_multiline("##context", assistant.context, "Any additional context?");
    ui::end_scroll_area();
    ui::end_central_panel();
    ui::end_area();
    ui::end_scroll_area();
    ui::end_panel();
}

}  // namespace velmora
