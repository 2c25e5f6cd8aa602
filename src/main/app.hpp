#pragma once
// The application state and the six steps of one frame.
#include <utility>

#include "editors/content_editor/content_editor.hpp"
#include "editors/settings_editor/settings.hpp"
#include "explorer/explorer.hpp"
#include "main/item_editor.hpp"
#include "main/unsaved_guard.hpp"

namespace velmora {

inline constexpr const char* APP_NAME = "Velmora";
inline constexpr const char* APP_VERSION = "0.1.0";
inline constexpr float LEFT_PANEL_WIDTH = 250.0f;
inline constexpr float RIGHT_PANEL_WIDTH = 300.0f;

struct App {
    ItemEditor item_editor = EmptyEditor{};
    ContentEditor content_editor = new_content_editor();
    Explorer explorer = new_explorer();
    ProjectSettings settings;
    // Set by a frame after which the program cannot go on (a record folder that
    // cannot be listed); the window then closes as if the user had closed it.
    bool stopping = false;
    // Set once nothing the window's close would drop is left unanswered; the
    // window then closes as a normal close does.
    bool closing = false;
    // The editors' baselines and the step that waits for the writer's answer.
    UnsavedGuard guard;

    App() = default;
    App(App&&) = default;
    App& operator=(App&&) = delete;
    // Saves the settings; a moved-from App saves nothing.
    ~App();

    // One frame: image loaders, style, top panel, left panel, right panel,
    // document editor. Draws with ImGui and never calls GLFW; pictures reach GL
    // only through the image widget's uploader, so tests can run frames without
    // a window.
    void update();

    // Asked when the window is to close: true when no editor holds edits.
    // Otherwise the "Unsaved changes" modal asks, and `closing` is set once the
    // writer has saved or discarded them.
    bool may_close();

private:
    struct SaveOnExit {
        bool armed = true;
        SaveOnExit() = default;
        SaveOnExit(SaveOnExit&& other) noexcept : armed(std::exchange(other.armed, false)) {}
        SaveOnExit& operator=(SaveOnExit&&) = delete;
    };
    SaveOnExit save_on_exit_;
};

// Reads the settings (and creates the global settings file when missing)
// before any window exists.
App new_app();

// The steps of a frame, in the order update() runs them.
void show_top_panel(App& app);
void show_menu_bar(ProjectSettings& settings);
void show_left_panel(App& app);
void show_explorer_panel(App& app);
void show_right_panel(App& app);

}  // namespace velmora
