// Whole frames of the App, headless: the menu bar, the regions, the Settings
// window, the style, and the save when the App goes.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>

#include "main/app.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"
#include "ui/image_loaders.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing_support::UiDriver;

// Drives whole App frames headless through a UiDriver and checks what they leave behind: the ImGui
// windows and their placement, the project folders, the Settings state, the saved files and the
// global style. The fixture supplies a project directory and a config directory, and its helpers
// name the three settings files the App writes, count how many exist and find a window only if it
// was drawn. Each test builds an App with new_app, runs frames that call app.update(), then reads
// state from the App, from disk or from ImGui's own window records.
class AppFrame : public testing_support::ProjectFixture {
protected:
    // The global settings file lives under the config directory, apart from the project's two
    // files.
    static fs::path global_file() { return testing_support::config_dir() / "velmora" / "settings.json"; }
    static std::vector<fs::path> settings_files() {
        return {project_dir() / "project.json", project_dir() / "settings.json", global_file()};
    }
    static void remove_settings_files() {
        for (const fs::path& f : settings_files()) fs::remove(f);
    }
    // Counts from 0 to 3, so a test can tell whether nothing, some or every settings file was
    // written.
    static int settings_files_present() {
        int n = 0;
        for (const fs::path& f : settings_files()) n += fs::exists(f) ? 1 : 0;
        return n;
    }
    // ImGui keeps a window known after it stops being drawn, so a window that was not active
    // counts as not shown.
    static ImGuiWindow* shown_window(const char* name) {
        ImGuiWindow* w = ImGui::FindWindowByName(name);
        return w != nullptr && w->WasActive ? w : nullptr;
    }
};

TEST_F(AppFrame, FirstFrameDrawsTheMenuBarAndTheRegions) {
    App app = new_app();
    EXPECT_TRUE(fs::exists(global_file())) << "the global settings file is created before any frame";
    UiDriver ui([&] { app.update(); });
    ui.frame(2);
    for (const char* text : {"Velmora", "0.1.0", "Settings", "Explorer"}) EXPECT_TRUE(ui.shows(text)) << text;
    EXPECT_NE(ui.find("top/Settings"), nullptr) << "the Settings button sits in the top panel";
    EXPECT_TRUE(ui::image_loaders_installed());

    ImGuiWindow* top = shown_window("top");
    ImGuiWindow* left = shown_window("file_browser");
    ImGuiWindow* right = shown_window("templates");
    ASSERT_TRUE(top && left && right);
    // The top panel spans the 800-wide display from y 0, the explorer starts at x 0 right under it
    // and is 250 wide, and the right panel ends at x 800.
    EXPECT_EQ(top->Pos.y, 0);
    EXPECT_EQ(top->Size.x, 800);
    EXPECT_EQ(left->Pos.x, 0);
    EXPECT_EQ(left->Pos.y, top->Size.y);
    EXPECT_EQ(left->Size.x, 250);
    EXPECT_EQ(right->Pos.x + right->Size.x, 800);
    EXPECT_EQ(shown_window("Settings"), nullptr);
    EXPECT_TRUE(ui.shows("No template loaded to edit."));
    EXPECT_NE(ui.find("templates/Back"), nullptr) << "the empty item editor sits in the right panel";
    for (const char* folder : {"templates", "objects", "notes", "documents", "tags"})
        EXPECT_TRUE(fs::is_directory(project_dir() / folder)) << folder << " is created by the first frame";
}

// The explorer is listed again on each frame, so a file added or removed between frames shows up
// in the next one; the note's id comes from its file name, n1, not from its name field.
TEST_F(AppFrame, FramesListTheRecordFoldersFromDisk) {
    App app = new_app();
    UiDriver ui([&] { app.update(); });
    ui.frame(1);
    EXPECT_TRUE(app.explorer.notes.empty());
    write_project_file("notes/n1.json", R"({"name":"Harbour"})");
    write_project_file("tags/t.json", R"({"id":"t","name":"Red","description":"","color":[20,20,20,255]})");
    ui.frame(1);
    ASSERT_EQ(app.explorer.notes.size(), 1u);
    EXPECT_EQ(app.explorer.notes[0].id, "n1");
    ASSERT_EQ(app.explorer.tags.size(), 1u);
    fs::remove(project_path("notes/n1.json"));
    ui.frame(1);
    EXPECT_TRUE(app.explorer.notes.empty());
}

// A plain file stands where the objects folder goes, so creating that folder fails; the listing
// stops there, leaving templates created and notes not, and the error text starts with the kind
// that failed.
TEST(RefreshExplorer, AFolderThatCannotBeCreatedNamesItsKind) {
    // This test has no fixture, so it starts from no project directory and removes what it made at
    // the end.
    fs::remove_all(project_dir());
    testing_support::write_file(project_dir() / "objects", "a file where the folder should be");
    Explorer explorer = new_explorer();
    auto listed = refresh_explorer(explorer);
    ASSERT_FALSE(listed);
    // rfind at position 0 returns 0 only when the text starts with that prefix.
    EXPECT_EQ(listed.error().text.rfind("Failed to load objects: ", 0), 0u) << listed.error().text;
    EXPECT_TRUE(fs::is_directory(project_dir() / "templates")) << "the listings before it ran";
    EXPECT_FALSE(fs::exists(project_dir() / "notes")) << "the listings after it did not";
    fs::remove_all(project_dir());
}

TEST_F(AppFrame, SettingsButtonOpensTheWindowAndItsCloseControlHidesIt) {
    App app = new_app();
    app.settings.project_name = "Lighthouse";
    UiDriver ui([&] { app.update(); });
    ui.frame();
    ASSERT_TRUE(ui.click("top/Settings"));
    ui.frame();
    EXPECT_TRUE(app.settings.window_open);
    ASSERT_NE(shown_window("Settings"), nullptr);

    // Clicking again while it is open changes nothing.
    ASSERT_TRUE(ui.click("top/Settings"));
    EXPECT_TRUE(app.settings.window_open);
    EXPECT_NE(shown_window("Settings"), nullptr);

    // Closing the window clears window_open and leaves the other settings as they were.
    ASSERT_TRUE(ui.close_window("Settings"));
    EXPECT_FALSE(app.settings.window_open);
    ui.frame();
    EXPECT_EQ(shown_window("Settings"), nullptr);
    EXPECT_EQ(app.settings.project_name, "Lighthouse");

    // And it opens again.
    ASSERT_TRUE(ui.click("top/Settings"));
    ui.frame();
    EXPECT_NE(shown_window("Settings"), nullptr);
}

TEST_F(AppFrame, TheAppSavesItsSettingsWhenDestroyedAndAMovedFromOneDoesNot) {
    fs::create_directories(project_dir());  // no frame runs here to create it
    std::optional<App> original(new_app());
    original->settings.project_name = "Harbour Lights";
    // new_app has already written the global file, so the files are removed to make the count
    // start at zero.
    remove_settings_files();
    {
        App moved = std::move(*original);
        EXPECT_EQ(settings_files_present(), 0) << "nothing is saved before the App goes";
    }
    // All three, project.json, the project's settings.json and the global file, come from the
    // moved-to App going out of scope.
    EXPECT_EQ(settings_files_present(), 3);
    EXPECT_NE(read_project_file("project.json").find("Harbour Lights"), std::string::npos);

    remove_settings_files();
    // The moved-from App is destroyed here and must write none of them.
    original.reset();
    EXPECT_EQ(settings_files_present(), 0) << "the moved-from App saved its emptied settings";
}

TEST_F(AppFrame, StyleIsTheDarkOneWithOurChangesWhateverTheThemeSetting) {
    App app = new_app();
    // Both theme flags are off, yet the style checked below is still the dark one.
    app.settings.global_settings.dark_theme = false;
    app.settings.local_settings.dark_theme = false;
    UiDriver ui([&] { app.update(); });
    ui.frame();

    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    const ImGuiStyle& style = ImGui::GetStyle();
    // 20 of 255 on each colour channel, fully opaque.
    const ImVec4 fill(20 / 255.0f, 20 / 255.0f, 20 / 255.0f, 1.0f);
    struct Case {
        ImGuiCol col;
        ImVec4 want;
    } cases[] = {
        {ImGuiCol_WindowBg, fill},
        {ImGuiCol_ChildBg, fill},
        {ImGuiCol_FrameBg, fill},
        {ImGuiCol_Button, fill},
        {ImGuiCol_Border, ImVec4(60 / 255.0f, 60 / 255.0f, 60 / 255.0f, 1.0f)},
        {ImGuiCol_Text, ImVec4(1, 1, 1, 1)},
        // Hovered and pressed widgets keep the dark style.
        {ImGuiCol_ButtonHovered, dark.Colors[ImGuiCol_ButtonHovered]},
        {ImGuiCol_ButtonActive, dark.Colors[ImGuiCol_ButtonActive]},
        {ImGuiCol_FrameBgHovered, dark.Colors[ImGuiCol_FrameBgHovered]},
    };
    for (const Case& c : cases) {
        const ImVec4& got = style.Colors[c.col];
        // Each channel is compared exactly, and a failure prints the colour's name.
        EXPECT_TRUE(got.x == c.want.x && got.y == c.want.y && got.z == c.want.z && got.w == c.want.w)
            << ImGui::GetStyleColorName(c.col);
    }
    EXPECT_EQ(style.FrameBorderSize, 1.0f);
    EXPECT_EQ(style.FrameRounding, 4.0f);
    EXPECT_EQ(style.GrabRounding, 4.0f);
}

}  // namespace
}  // namespace velmora
