/*
 * Drives the whole app through one frame callback: the Settings menu item opens the window, Save
 * writes project.json, and the title-bar close control hides the window again.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <imgui_internal.h>

#include "main/app.hpp"
#include "store/files.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"
#include "ui/icons.hpp"

namespace velmora::testing_support {
namespace {

class AppFrames : public ProjectFixture {};

TEST_F(AppFrames, MenuOpensTheSettingsWindowAndItsCloseControlHidesIt) {
    App app = new_app();
    UiDriver ui([&] { app.update(); });
    // Two frames let the app's first layout settle before anything is checked.
    ui.frame(2);
    EXPECT_EQ(ImGui::FindWindowByName("Settings"), nullptr);
    ASSERT_TRUE(ui.click("Settings"));
    EXPECT_TRUE(app.settings.window_open);
    EXPECT_TRUE(ui.shows("* Unsaved")) << ui.dump();

    ASSERT_TRUE(ui.click("Settings/Save"));
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    EXPECT_TRUE(project_file_exists("project.json"));

    ASSERT_TRUE(ui.close_window("Settings"));
    EXPECT_FALSE(app.settings.window_open);
    EXPECT_FALSE(ui.shows("Project Settings"));
}

}  // namespace
}  // namespace velmora::testing_support
