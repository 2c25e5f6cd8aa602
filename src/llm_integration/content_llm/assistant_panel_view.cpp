#include "llm_integration/content_llm/assistant_panel_view.hpp"

#include <imgui.h>

#include <cfloat>
#include <cstdint>
#include <limits>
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
// The output area's first height, as a share of the panel below its settings.
constexpr float OUTPUT_AREA_SHARE = 0.6f;

// What the reasoning pane needs to show five rows of text without scrolling.
float reasoning_pane_height() {
    const ImGuiStyle& style = ImGui::GetStyle();
    return ImGui::GetTextLineHeight() * REASONING_MIN_ROWS + style.FramePadding.y * 2.0f +
           style.WindowPadding.y * 2.0f + style.ScrollbarSize;
}

void show_output_panes(AssistantState& assistant) {
    ui::begin_area("generated");
    ui::begin_panel({.id = "reasoning_output",
                     .side = ui::PanelSide::top,
                     .default_size = reasoning_pane_height(),
                     .resizable = true});
    ui::begin_scroll_area("reasoning_output", ui::ScrollDirections::both);
    {
        auto reasoning = assistant.reasoning.lock();
        ui::text_view_multiline("##reasoning", *reasoning, "Reasoning will appear here...", REASONING_MIN_ROWS);
    }
    ui::end_scroll_area();
    ui::end_panel();

    ui::begin_central_panel("generated_text");
    ui::begin_scroll_area("llm_output", ui::ScrollDirections::both);
    {
        auto output = assistant.output.lock();
        ui::text_view_multiline("##output", *output, "Content will appear here...");
    }
    ui::end_scroll_area();
    ui::end_central_panel();
    ui::end_area();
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

void show_generation_controls(AssistantState& assistant, GenerationSlot& slot, ProjectSettings& settings) {
    if (generation_state_eq(slot.state, GenerationState::Generating)) {
        if (ui::button("Cancel")) request_cancel(assistant, slot);
        ImGui::SameLine();
        if (ui::button("Stop")) request_stop(slot);
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ui::spinner();
        ImGui::SameLine();
        ui::label("Generating...");
        ImGui::SameLine();
    }
    // Read again: in the frame of a Stop the Generate button follows at once.
    if (generation_state_eq(slot.state, GenerationState::Idle)) {
        if (ui::button("Generate " ICON_GENERATE)) {
            // The spinner keeps frames coming while the worker runs; each chunk
            // and the worker's end wake the window too, for a generation that
            // ended before a frame saw it run.
            StreamOptions options;
            options.finished = ui::wake_event_loop;
            options.appended = ui::wake_event_loop;
            start_generation(assistant, slot, settings, std::move(options));
        }
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ui::label("Idle");
        ImGui::SameLine();
    }
    if (ui::button("Insert")) request_insert(slot);
    ImGui::SameLine();
    if (ui::button("Clear")) clear_generated(assistant);
}

void show_generation_panel(AssistantState& assistant, ProjectSettings& settings) {
    // Held to the end of the panes: a worker checking the state at its next line
    // waits until the output has been drawn.
    auto slot = assistant.state.lock();
    show_generation_controls(assistant, *slot, settings);
    ui::separator();
    show_output_panes(assistant);
}

void show_assistant_panel(AssistantState& assistant, ProjectSettings& settings) {
    if (!assistant.open) return;
    ui::begin_panel({.id = "ai_assistant", .side = ui::PanelSide::right, .resizable = true});
    ui::weak_label("(The model will see current file content)");
    if (ui::collapsing_section("Settings", "Settings", true)) show_generation_settings(assistant);

    ui::begin_area("assistant_body");
    // Added first so that it takes the bottom; the boxes fill the space above it.
    ui::begin_panel({.id = "llm_output_and_reasoning",
                     .side = ui::PanelSide::bottom,
                     .default_size = ImGui::GetContentRegionAvail().y * OUTPUT_AREA_SHARE,
                     .resizable = true});
    show_generation_panel(assistant, settings);
    ui::end_panel();

    ui::begin_central_panel("assistant_inputs");
    ui::separator();
    ui::begin_scroll_area("continue_instruction", ui::ScrollDirections::both,
                          ImVec2(0.0f, ImGui::GetContentRegionAvail().y * 0.5f));
    ui::text_edit_multiline("##instruction", assistant.instruction, "Writing Instructions");
    ui::end_scroll_area();
    ui::separator();
    ui::begin_scroll_area("continue_context", ui::ScrollDirections::both);
    ui::text_edit_multiline("##context", assistant.context, "Any additional context?");
    ui::end_scroll_area();
    ui::end_central_panel();
    ui::end_area();
    ui::end_panel();
}

}  // namespace velmora
