#pragma once
// Project settings (project.json), the global editor settings file and the
// project's overrides (project/settings.json).
#include <optional>
#include <string>
#include <string_view>

#include "store/date.hpp"
#include "store/result.hpp"

namespace velmora {

inline constexpr std::string_view DEFAULT_LLM_API_URI = "http://localhost:1234";
// What "Override" puts into the project's LLM API key until the user types one.
inline constexpr std::string_view LLM_API_KEY_OVERRIDE_PLACEHOLDER = "8062";

struct EditorSettings {
    std::optional<std::string> llm_api_uri;
    std::optional<std::string> llm_api_key;
    std::optional<bool> ai_enabled;
    std::optional<bool> dark_theme;
    bool is_global = false;
    // The file existed but could not be read or parsed: only an explicit save replaces it.
    bool keep_file = false;
    bool operator==(const EditorSettings&) const = default;
};

struct ProjectSettings {
    Date date{};
    std::string project_name;
    std::string project_author;
    std::string project_description;
    std::string ai_context;
    EditorSettings global_settings;
    EditorSettings local_settings;
    bool window_open = false;
    bool saved = false;
    // project.json existed but did not parse: kept until the user presses "Save".
    bool keep_project_file = false;
    bool operator==(const ProjectSettings&) const = default;
};

enum class SaveOccasion { user, exit };

// SETTINGS_PATH: computed once, on first use.
const std::string& global_settings_path();
struct SettingsPathChoice {
    std::string path;
    bool notice;  // the fallback was taken: the caller writes the notice line
};
SettingsPathChoice settings_path_for(const char* xdg_config_home);

ProjectSettings default_project_settings();
EditorSettings default_editor_settings();
EditorSettings empty_editor_settings();

ProjectSettings load_settings();
EditorSettings load_global_settings();
EditorSettings load_local_settings();
// Writes project.json, the global file, then the overrides; failures are one
// "Failed to save settings: {}" line each. At exit, files marked keep are left alone.
void save_settings(ProjectSettings& settings, SaveOccasion occasion = SaveOccasion::user);
Status save_editor_settings(const EditorSettings& settings);
ProjectSettings clone_project_settings(const ProjectSettings& settings);

}  // namespace velmora
