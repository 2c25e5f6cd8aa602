/*
 * Draws the body of the settings window as three striped grids that edit a ProjectSettings in
 * place: project details, the project's local overrides and the global editor settings. Nothing is
 * written until "Save" calls save_settings with SaveOccasion::user, which also replaces files kept
 * because they were unreadable. Each local override row shows an "Override" button while its value
 * is unset, and an edit with a "Remove Override" button once set. The global rows are always
 * editable.
 */
#include "editors/settings_editor/settings_view.hpp"

#include <array>

#include <imgui.h>

#include "editors/common/editor_common_view.hpp"
#include "ui/date_picker.hpp"
#include "ui/widgets.hpp"

namespace velmora {

namespace {

constexpr const char* ai_context_hint =
    "What is this project about? what should the LLM know when generating content for this project?";

// Leaves room on the line for a button with this label after the edit.
void width_before_button(const char* button_label) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The reserved width is the label's text plus padding on both sides plus one item spacing: a
    // 100-pixel label with padding 4 and spacing 8 reserves 116.
    ui::fill_line_width(ImGui::CalcTextSize(button_label).x + style.FramePadding.x * 2.0f + style.ItemSpacing.x);
}

// An unset value edits as an empty text; typing sets it.
void optional_text_edit(const char* id, std::optional<std::string>& value, bool masked) {
    // While the value is unset the edit writes into a local string, so an untouched unset value
    // stays unset and is not saved as an empty text.
    std::string unset;
    std::string& text = value ? *value : unset;
    const bool changed = masked ? ui::password_edit(id, text) : ui::text_edit(id, text);
    if (changed && !value) value = std::move(unset);
}

void override_text_row(const char* row, std::optional<std::string>& value, std::string_view on_override,
                       bool masked) {
    ui::grid_row(row);
    ui::Scope scope(row);
    if (!value) {
        // Pressing sets the starting text given by the caller, such as DEFAULT_LLM_API_URI for the
        // URI row; the edit appears from the next frame.
        if (ui::button("Override")) value = std::string(on_override);
        return;
    }
    width_before_button("Remove Override");
    // The "##" prefix gives the edit an ID built from the row name with no visible label, since
    // the grid's first column already shows it.
    const std::string id = std::string("##") + row;
    optional_text_edit(id.c_str(), value, masked);
    ImGui::SameLine();
    if (ui::button("Remove Override")) value.reset();
}

}  // namespace

void show_settings_editor(ProjectSettings& settings) {
    editor_header(settings.saved, "N/A", "Project Settings");
    if (ui::button("Save")) save_settings(settings, SaveOccasion::user);

    ui::separator();
    ui::heading("Project Settings");
    show_project_settings_form(settings.date, settings.project_name, settings.project_author,
                               settings.project_description, settings.ai_context);

    ui::separator();
    ui::heading("Local Overrides");
    const auto forms = [&local = settings.local_settings] {
        return std::array{local.llm_api_uri.has_value(), local.llm_api_key.has_value(), local.ai_enabled.has_value()};
    };
    // Comparing which overrides are set before and after the form catches any Override or Remove
    // Override press of this frame.
    const auto forms_before = forms();
    show_local_overrides_form(settings.local_settings.llm_api_uri, settings.local_settings.llm_api_key,
                              settings.local_settings.ai_enabled);
    // A set text override is an edit at least min_edit_width wide and a button:
    // wider than the "Override" it replaces, so the window must follow.
    if (forms() != forms_before) ui::grow_window_to_fit();

    ui::separator();
    ui::heading("Global Editor Settings");
    show_global_settings_form(settings.global_settings.llm_api_uri, settings.global_settings.llm_api_key,
                              settings.global_settings.ai_enabled);
}

void show_project_settings_form(Date& date, std::string& project_name, std::string& project_author,
                                std::string& project_description, std::string& ai_context) {
    // When the grid is not begun, nothing is drawn and end_striped_grid is not called.
    if (!ui::begin_striped_grid("project settings")) return;
    const auto text_row = [](const char* row, std::string& text) {
        ui::grid_row(row);
        ui::fill_line_width();
        const std::string id = std::string("##") + row;
        ui::text_edit(id.c_str(), text);
    };
    text_row("Project Name", project_name);
    text_row("Project Author", project_author);
    text_row("Project Description", project_description);
    ui::grid_row("Date");
    ui::date_picker_button("date", date);
    ui::grid_row("AI Context Prompt");
    ui::text_edit_multiline("##AI Context Prompt", ai_context, ai_context_hint);
    ui::end_striped_grid();
}

void show_local_overrides_form(std::optional<std::string>& llm_api_uri, std::optional<std::string>& llm_api_key,
                               std::optional<bool>& ai_enabled) {
    if (!ui::begin_striped_grid("local overrides")) return;
    ui::grid_row("Enable AI");
    {
        ui::Scope scope("Enable AI");
        if (!ai_enabled) {
            if (ui::button("Override")) ai_enabled = true;
        } else {
            ui::check_box("Enable AI", *ai_enabled);
            ImGui::SameLine();
            if (ui::button("Remove Override")) ai_enabled.reset();
        }
    }
    override_text_row("LLM API URI", llm_api_uri, DEFAULT_LLM_API_URI, false);
    override_text_row("LLM API Key", llm_api_key, LLM_API_KEY_OVERRIDE_PLACEHOLDER, true);
    ui::end_striped_grid();
}

void show_global_settings_form(std::optional<std::string>& llm_api_uri, std::optional<std::string>& llm_api_key,
                               std::optional<bool>& ai_enabled) {
    if (!ui::begin_striped_grid("global settings")) return;
    ui::grid_row("Enable AI");
    {
        ui::Scope scope("Enable AI");
        // An unset value shows unchecked and is only set once the box is clicked, so the global
        // file keeps it unset until then.
        bool enabled = ai_enabled.value_or(false);
        if (ui::check_box("Enable AI", enabled)) ai_enabled = enabled;
    }
    ui::grid_row("LLM API URI");
    ui::fill_line_width();
    optional_text_edit("##LLM API URI", llm_api_uri, false);
    ui::grid_row("LLM API Key");
    ui::fill_line_width();
    optional_text_edit("##LLM API Key", llm_api_key, true);
    ui::end_striped_grid();
}

}  // namespace velmora
