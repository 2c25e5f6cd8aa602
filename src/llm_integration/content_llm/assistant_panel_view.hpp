#pragma once
// The writing assistant's panel: generation settings, instruction and context,
// the controls of a generation and its output, at the right of the editor area.
#include <cfloat>

#include "editors/settings_editor/settings.hpp"
#include "llm_integration/content_llm/assistant_state.hpp"
#include "ui/panels.hpp"

namespace velmora {

// Draws the panel while `assistant.open` is set, `width` wide (the editor
// area's caller shares it out). `settings` is only handed to the generation
// that Generate starts.
void show_assistant_panel(AssistantState& assistant, ProjectSettings& settings, const ui::PanelWidth& width = {});

// The pieces of the panel, in the order it draws them.
void show_generation_settings(AssistantState& assistant);
// `row_width`: the row of controls wraps within it (what shows of a panel
// that scrolls sideways).
void show_generation_panel(AssistantState& assistant, ProjectSettings& settings, float row_width = FLT_MAX);
// One row: Cancel, Stop and the spinner while generating; Generate while idle;
// Insert and Clear always. `slot` is the value behind the `state` lock, held.
void show_generation_controls(AssistantState& assistant, GenerationSlot& slot, ProjectSettings& settings,
                              float row_width = FLT_MAX);

}  // namespace velmora
