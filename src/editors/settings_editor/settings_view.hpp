#pragma once
// Body of the "Settings" window: project settings, the project's overrides and
// the global editor settings, edited in place and saved by "Save".
#include <optional>
#include <string>

#include "editors/settings_editor/settings.hpp"

namespace velmora {

// The caller opens the "Settings" window around it.
void show_settings_editor(ProjectSettings& settings);

void show_project_settings_form(Date& date, std::string& project_name, std::string& project_author,
                                std::string& project_description, std::string& ai_context);
void show_local_overrides_form(std::optional<std::string>& llm_api_uri, std::optional<std::string>& llm_api_key,
                               std::optional<bool>& ai_enabled);
void show_global_settings_form(std::optional<std::string>& llm_api_uri, std::optional<std::string>& llm_api_key,
                               std::optional<bool>& ai_enabled);

}  // namespace velmora
