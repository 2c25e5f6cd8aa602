/*
 * Draws the application's frame. update shows the top panel with the menu and the settings window,
 * then the left explorer panel, and stops there when the explorer could not be listed. Otherwise
 * it goes on to the right item panel, the document editor and the unsaved-changes modal. Choices
 * in the explorer, and closing the document or the window, all go through request_step. Settings
 * are loaded when the app is made, and saved at destruction only when save_on_exit_ is armed.
 */
#include "main/app.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <iostream>

#include "editors/content_editor/content_editor_view.hpp"
#include "editors/settings_editor/settings_view.hpp"
#include "explorer/explorer_view.hpp"
#include "main/item_editor_view.hpp"
#include "main/style.hpp"
#include "main/unsaved_changes_view.hpp"
#include "ui/image.hpp"
#include "ui/image_loaders.hpp"
#include "ui/panels.hpp"
#include "ui/widgets.hpp"

namespace velmora {

App new_app() {
    App app;  // the editors and the explorer start as their members say
    app.settings = load_settings();
    return app;
}

App::~App() {
    if (save_on_exit_.armed) save_settings(settings, SaveOccasion::exit);
}

void App::update() {
    ui::install_image_loaders();
    ui::take_decoded_pictures();
    apply_theme_and_fonts();
    show_top_panel(*this);
    show_left_panel(*this);
    // A record folder that cannot be listed leaves nothing to draw or edit.
    if (stopping) return;
    show_right_panel(*this);
    show_content_editor_host(content_editor, settings,
                             [this] { return request_step(*this, {.close_document = true}); });
    show_unsaved_changes_modal(*this);
}

// Whether the window may close now, as request_step answers for a close_window request.
bool App::may_close() { return request_step(*this, {.close_window = true}); }

void show_menu_bar(ProjectSettings& settings) {
    // Labels share the button's baseline.
    ImGui::AlignTextToFramePadding();
    ui::heading(APP_NAME);
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    ui::label(APP_VERSION);
    ImGui::SameLine();
    if (ui::button("Settings")) settings.window_open = true;
}

void show_top_panel(App& app) {
    ui::begin_panel({.id = "top", .side = ui::PanelSide::top});
    show_menu_bar(app.settings);
    ui::end_panel();

    // ImGui::Begin writes its close button into a bool, so a copy is passed and written back:
    // closing the window clears window_open.
    if (app.settings.window_open) {
        bool open = app.settings.window_open;
        if (ImGui::Begin("Settings", &open)) show_settings_editor(app.settings);
        ImGui::End();
        app.settings.window_open = open;
    }
}

void show_explorer_panel(App& app) {
    ui::heading("Explorer");
    // show_explorer may fill these slots; each filled one becomes a request_step below.
    std::optional<ItemEditor> item_slot;
    std::optional<ContentEditor> document_slot;
    ui::begin_scroll_area("explorer_scroll", ui::ScrollDirections::vertical);
    Status shown = show_explorer(app.explorer, item_slot, document_slot);
    ui::end_scroll_area();
    // A listing failure is printed and sets stopping, which update checks right after the left
    // panel.
    if (!shown) {
        std::cerr << shown.error().text << std::endl;
        app.stopping = true;
        return;
    }
    // Before the right panel and the document editor draw, so a choice shows in its own frame.
    if (item_slot) request_step(app, {.item = std::move(*item_slot)});
    if (document_slot) request_step(app, {.document = std::move(*document_slot)});
}

void show_left_panel(App& app) {
    ui::begin_panel({.id = "file_browser", .side = ui::PanelSide::left, .default_size = LEFT_PANEL_WIDTH,
                     .resizable = true});
    show_explorer_panel(app);
    ui::end_panel();
}

void show_right_panel(App& app) {
    ui::begin_panel({.id = "templates", .side = ui::PanelSide::right, .default_size = RIGHT_PANEL_WIDTH,
                     .resizable = true});
    show_item_editor(app.item_editor, app.explorer);
    ui::end_panel();
}

}  // namespace velmora
