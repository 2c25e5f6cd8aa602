/*
 * Tests the asset editor in a window 300 wide. The fixture writes a file that is not a picture,
 * opens an editor on it and draws two frames. The slot and explorer are members, so the draw
 * callback and the assertions share them, and editor() reads the editor back out of the slot. The
 * tests cover the header, picture scaling, Ctrl+S moving the file on disk, and a save that fails
 * because the file was removed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "main/item_editor_view.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"
#include "ui/icons.hpp"
#include "support/pictures.hpp"

namespace velmora::testing_support {
namespace {

namespace fs = std::filesystem;

class AssetEditorView : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        write_project_file("assets/maps/old.bin", "not a picture");
        ui.set_draw([this] { in_window("templates", [this] { show_item_editor(slot, explorer); }, ImVec2(300, 600)); });
        slot = std::make_unique<AssetEditor>(new_asset_editor("maps/old.bin"));
        ui.frame(2);
    }
    AssetEditor& editor() { return *std::get<std::unique_ptr<AssetEditor>>(slot); }
    // Ctrl+A selects the old name, so the typed text replaces it instead of adding to it.
    void rename_to(std::string_view name) {
        ASSERT_TRUE(ui.click("Filename"));
        ui.press_key(keys::a, Mods{.ctrl = true});
        ui.type(name);
    }

    FakeUploads uploads;
    ItemEditor slot = EmptyEditor{};
    Explorer explorer;
    // Declared last, so it is destroyed first, before the editor and explorer that its callback
    // draws.
    UiDriver ui;
};

TEST_F(AssetEditorView, TheHeaderFollowsTheFieldAndKeepsThePathOnDisk) {
    EXPECT_TRUE(ui.shows("Filename:"));
    EXPECT_TRUE(ui.shows("[id: maps/old.bin]"));
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    EXPECT_TRUE(ui.shows("cannot show this file"));
    rename_to("maps/new.bin");
    EXPECT_NE(ui.find("editor_header/maps/new.bin"), nullptr) << ui.dump();
    EXPECT_TRUE(ui.shows("[id: maps/old.bin]"));
    EXPECT_TRUE(ui.shows("* Unsaved"));
}

TEST_F(AssetEditorView, APictureIsShrunkToThePanelWidth) {
    write_project_file("assets/wide.png", png_bytes(1000, 100));
    slot = std::make_unique<AssetEditor>(new_asset_editor("wide.png"));
    ui.frame(2);
    const ui::probe::Item* picture = nullptr;
    for (const auto* item : ui.find_all("wide.png"))
        if (item->kind == ui::probe::Kind::image) picture = item;
    ASSERT_NE(picture, nullptr) << ui.dump();
    const float width = picture->max.x - picture->min.x;
    // The picture is shrunk below the 300-wide window but stays close to it once padding is taken
    // off.
    EXPECT_LT(width, 300.0f);
    EXPECT_GT(width, 200.0f);
    // The height keeps the 10:1 shape of the 1000 x 100 picture, within half a point.
    EXPECT_NEAR(picture->max.y - picture->min.y, width / 10.0f, 0.5f);
}

TEST_F(AssetEditorView, CtrlSMovesTheFileAndTheHeaderCatchesUpNextFrame) {
    rename_to("sea/new.bin");
    ::testing::internal::CaptureStdout();
    ui.ctrl_s();
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(project_file_exists("assets/maps/old.bin"));
    EXPECT_EQ(read_project_file("assets/sea/new.bin"), "not a picture");
    EXPECT_EQ(editor().old_name, "sea/new.bin");
    EXPECT_TRUE(ui.shows("[id: sea/new.bin]"));
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    EXPECT_NE(ui.find("Save"), nullptr);
}

TEST_F(AssetEditorView, AFileGoneMeanwhileShowsNothingAndCannotBeRenamed) {
    fs::remove(project_path("assets/maps/old.bin"));
    // One frame lets the editor see that its file is gone.
    ui.frame();
    EXPECT_FALSE(ui.shows("cannot show this file"));
    rename_to("maps/new.bin");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(ui.click("Save"));
    // Standard error is kept so the rename failure message can be checked.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(err.starts_with("Failed to rename file: ")) << err;
    EXPECT_FALSE(editor().saved);
    EXPECT_TRUE(ui.shows("* Unsaved"));
}

}  // namespace
}  // namespace velmora::testing_support
