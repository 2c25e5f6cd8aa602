/*
 * Maps the settings records to and from JSON through json::Record specialisations. Only the fields
 * listed here reach the files, so flags such as is_global, keep_file, saved and window_open live
 * in memory only.
 */
#pragma once
// The file mapping of the settings records.
#include "editors/settings_editor/settings.hpp"
#include "store/json.hpp"

namespace velmora {

template <>
struct json::Record<EditorSettings> {
    static constexpr std::string_view name = "EditorSettings";
    // All four keys may be missing, which leaves the member unset; the global and override files
    // share this one mapping.
    static constexpr auto fields = std::make_tuple(
        json::field("llm_api_uri", &EditorSettings::llm_api_uri, json::Missing::optional),
        json::field("llm_api_key", &EditorSettings::llm_api_key, json::Missing::optional),
        json::field("ai_enabled", &EditorSettings::ai_enabled, json::Missing::optional),
        json::field("dark_theme", &EditorSettings::dark_theme, json::Missing::optional));
};

template <>
struct json::Record<ProjectSettings> {
    static constexpr std::string_view name = "ProjectSettings";
    // The two EditorSettings members are left out: they have files of their own.
    static constexpr auto fields = std::make_tuple(json::field("date", &ProjectSettings::date),
                                                   json::field("project_name", &ProjectSettings::project_name),
                                                   json::field("project_author", &ProjectSettings::project_author),
                                                   json::field("project_description", &ProjectSettings::project_description),
                                                   json::field("ai_context", &ProjectSettings::ai_context));
};

}  // namespace velmora
