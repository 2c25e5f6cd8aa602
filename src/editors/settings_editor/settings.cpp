/*
 * Loads and saves three settings sources: project.json in the project folder, the global editor
 * file under XDG_CONFIG_HOME (or a ~/.config fallback), and the project's own settings.json of
 * overrides. load_settings builds a ProjectSettings from the first, then attaches the other two as
 * EditorSettings whose is_global flag picks the file each is later written to. A file that exists
 * but cannot be read is reported on stderr and replaced in memory by defaults. It is also marked
 * to keep, so only a save with SaveOccasion::user overwrites it.
 */
#include "editors/settings_editor/settings.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "store/files.hpp"
#include "editors/settings_editor/settings_json.hpp"

namespace velmora {

namespace {

namespace fs = std::filesystem;

fs::path project_file() { return project_dir() / "project.json"; }
fs::path local_file() { return project_dir() / "settings.json"; }

void report_save_failure(const Error& e) { std::cerr << "Failed to save settings: " << e.text << "\n"; }

// An encoding failure is returned before the file is touched, so a record that cannot be encoded
// never truncates the existing file.
Status write_pretty(const fs::path& path, const auto& value, FileMode mode) {
    auto text = json::encode(value, json::Form::pretty);
    if (!text) return std::unexpected(text.error());
    return write_file_atomic(path, *text, mode);
}

// Reads an editor-settings file that exists; a broken one is named on stderr
// and stands as `fallback`, kept on disk until an explicit save.
EditorSettings read_editor_settings(const fs::path& path, EditorSettings fallback) {
    auto text = read_text_file(path);
    // A read failure and a parse failure take the same path below and get the same report.
    Result<EditorSettings> parsed = text ? json::decode<EditorSettings>(*text) : std::unexpected(text.error());
    if (!parsed) {
        std::cerr << "Could not read settings file " << quoted_path(path) << ": " << parsed.error().text << "\n";
        fallback.keep_file = true;
        return fallback;
    }
    return *parsed;
}

bool is_valid_text(const char* s) { return is_valid_utf8(s); }

}  // namespace

// Any non-null value that is valid UTF-8 is used as the base. For example,
// XDG_CONFIG_HOME=/home/u/.cfg gives /home/u/.cfg/velmora/settings.json with notice false, while
// null or invalid bytes give the fallback with notice true.
SettingsPathChoice settings_path_for(const char* xdg_config_home) {
    if (xdg_config_home != nullptr && is_valid_text(xdg_config_home))
        return {std::string(xdg_config_home) + "/velmora/settings.json", false};
    return {"~/.config/velmora/settings.json", true};
}

const std::string& global_settings_path() {
    // The environment is read and the notice printed only on the first call; later calls return
    // the same string.
    static const std::string path = [] {
        SettingsPathChoice choice = settings_path_for(std::getenv("XDG_CONFIG_HOME"));
        if (choice.notice)
            std::cerr << "XDG_CONFIG_HOME not set, using default path of ~/.config/velmora/settings.json\n";
        return choice.path;
    }();
    return path;
}

ProjectSettings default_project_settings() {
    ProjectSettings s;
    s.date = today_local();
    s.project_name = "New Project";
    s.project_author = "Your Name";
    s.project_description = "Description of your project";
    // Both are replaced by load_settings, which reads them from their own files.
    s.global_settings = empty_editor_settings();
    s.local_settings = empty_editor_settings();
    return s;
}

EditorSettings default_editor_settings() {
    EditorSettings s;
    s.llm_api_uri = std::string(DEFAULT_LLM_API_URI);
    s.llm_api_key = std::string();
    s.ai_enabled = true;
    s.dark_theme = true;
    s.is_global = true;
    return s;
}

EditorSettings empty_editor_settings() { return EditorSettings{}; }

ProjectSettings load_settings() {
    ProjectSettings settings;
    std::error_code ec;
    // Existence is checked apart from the read, so a missing project.json quietly gives defaults
    // while a present but broken one is reported and kept; an error from the check counts as
    // absent.
    bool exists = fs::exists(project_file(), ec);
    auto text = read_text_file(project_file());
    Result<ProjectSettings> parsed = text ? json::decode<ProjectSettings>(*text) : std::unexpected(text.error());
    if (parsed) {
        settings = std::move(*parsed);
        settings.saved = true;
    } else {
        settings = default_project_settings();
        // A project.json that is there but unreadable is the user's data: keep it.
        settings.keep_project_file = exists;
        if (exists)
            std::cerr << "Could not read project settings " << quoted_path(project_file()) << ": "
                      << parsed.error().text << "\n";
    }
    settings.window_open = false;
    settings.global_settings = load_global_settings();
    settings.local_settings = load_local_settings();
    return settings;
}

EditorSettings load_global_settings() {
    const fs::path path = global_settings_path();
    std::error_code ec;
    EditorSettings settings;
    // symlink_status makes a link whose target is missing count as present, so it is read and
    // reported rather than replaced by a freshly written default file.
    if (fs::exists(fs::symlink_status(path, ec)) || fs::exists(path, ec)) {
        settings = read_editor_settings(path, default_editor_settings());
    } else {
        settings = default_editor_settings();
        // The directory is created on first run; a failure there is reported and skips the write,
        // yet the defaults are still returned.
        if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
        if (ec) {
            report_save_failure(Error{io_error_text(ec)});
        } else if (auto written = write_pretty(path, settings, FileMode::private_owner); !written) {
            report_save_failure(written.error());
        }
    }
    // is_global is not part of the file mapping, so it is set here; it decides which path
    // save_editor_settings writes.
    settings.is_global = true;
    return settings;
}

EditorSettings load_local_settings() {
    const fs::path path = local_file();
    std::error_code ec;
    EditorSettings settings = empty_editor_settings();
    // Without an overrides file every field stays unset, meaning no override.
    if (fs::exists(path, ec)) settings = read_editor_settings(path, empty_editor_settings());
    settings.is_global = false;
    return settings;
}

Status save_editor_settings(const EditorSettings& settings) {
    fs::path path = settings.is_global ? fs::path(global_settings_path()) : local_file();
    return write_pretty(path, settings, FileMode::private_owner);
}

void save_settings(ProjectSettings& settings, SaveOccasion occasion) {
    const bool user = occasion == SaveOccasion::user;
    bool all_written = true;
    // At exit, a kept, unreadable project.json is left alone; a successful write clears the mark,
    // so later exits write it again.
    if (user || !settings.keep_project_file) {
        if (auto r = write_pretty(project_file(), settings, FileMode::normal); !r) {
            report_save_failure(r.error());
            all_written = false;
        } else {
            settings.keep_project_file = false;
        }
    }
    for (EditorSettings* set : {&settings.global_settings, &settings.local_settings}) {
        if (!user && set->keep_file) continue;
        if (auto r = save_editor_settings(*set); !r) {
            report_save_failure(r.error());
            all_written = false;
        } else {
            set->keep_file = false;
        }
    }
    // A failed write must not show as saved.
    if (all_written) settings.saved = true;
}

ProjectSettings clone_project_settings(const ProjectSettings& settings) { return settings; }

}  // namespace velmora
