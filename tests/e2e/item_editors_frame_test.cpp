// The item editors inside whole App frames: the road of a record from the
// explorer's "+" to an object listed under its template, and one Ctrl+S that
// saves the right panel and the open document together.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "editors/content_editor/content_section.hpp"
#include "main/app.hpp"
#include "support/app_fixture.hpp"
#include "ui/icons.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing_support::Mods;
using testing_support::UiDriver;
namespace keys = testing_support::keys;

// A running App driven through ui(). replace_text clicks a field, selects all of it with Ctrl+A
// and types over the selection.
class ItemEditorsInTheApp : public testing_support::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_app();
    }
    void replace_text(std::string_view address, std::string_view text) {
        ASSERT_TRUE(ui().click(address));
        ui().press_key(keys::a, Mods{.ctrl = true});
        ui().type(text);
    }
};

TEST_F(ItemEditorsInTheApp, ATemplateBecomesAnObjectListedUnderIt) {
    // The explorer's "+" on the templates row opens a new template in the right panel, whose items
    // are addressed under "templates".
    ASSERT_TRUE(ui().click("file_browser/templates/+"));
    ASSERT_TRUE(ui().shows("New Template"));
    replace_text("templates/template_grid/Template Name", "Persons");
    ASSERT_TRUE(ui().click("templates/new_field/Name"));
    ui().type("Age");
    ASSERT_TRUE(ui().click("templates/new_field/new_field_type"));
    ASSERT_TRUE(ui().click("new_field/Number"));
    ASSERT_TRUE(ui().click("templates/new_field/Add Field"));

    // Every toolbar button stays reachable in the 300 points of the right panel.
    ASSERT_TRUE(ui().click("templates/Use Template"));
    // One more frame lets the error window appear after the click.
    ui().frame();
    EXPECT_TRUE(ui().shows("You must save the template before creating a new instance!"));
    ASSERT_TRUE(ui().close_window("Error"));
    ASSERT_TRUE(ui().click("templates/Save"));
    ASSERT_NE(ui().find("file_browser/templates/Persons"), nullptr) << ui().dump();

    ASSERT_TRUE(ui().click("templates/Use Template"));
    // item_editor is a variant. Using the saved template replaces its content with an
    // ObjectInstance.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ObjectInstance>>(app().item_editor));
    EXPECT_NE(ui().find("templates/field_Age/number"), nullptr) << ui().dump();
    replace_text("templates/Name/name", "Ada");
    ASSERT_TRUE(ui().click("templates/Save"));
    EXPECT_TRUE(ui().shows(ICON_CHECK " Saved"));
    const auto& object = *std::get<std::unique_ptr<ObjectInstance>>(app().item_editor);
    // Age was never filled in, so the object file holds the Number field's default value, 0.0. The
    // file is found by the object's id.
    EXPECT_NE(read_project_file("objects/" + object.id + ".json").find("\"Number\": 0.0"), std::string::npos);
    EXPECT_NE(ui().find("file_browser/templates/Persons/Ada"), nullptr) << ui().dump();

    // Deleting the object also removes its row from under the template in the explorer.
    ASSERT_TRUE(ui().click("templates/Delete"));
    EXPECT_TRUE(ui().shows("No template loaded to edit."));
    EXPECT_EQ(ui().find("file_browser/templates/Persons/Ada"), nullptr);
}

TEST_F(ItemEditorsInTheApp, OneCtrlSRenamesTheAssetAndSavesTheOpenDocument) {
    // The asset's known bytes let the test confirm that the rename moved the file rather than
    // recreating it.
    write_project_file("assets/map.png", "bytes of a map");
    ContentSection section = new_content_section();
    ASSERT_TRUE(save_content_section(section));
    app().content_editor = content_editor_from_section(section);
    app().item_editor = std::make_unique<AssetEditor>(new_asset_editor("map.png"));
    ui().frame(2);
    replace_text("templates/Filename", "maps/harbour.png");
    // The document is edited in memory and marked unsaved, so only the Ctrl+S below can write it
    // to disk.
    app().content_editor.section.content = "The harbour at dawn.";
    app().content_editor.section.saved = false;

    ::testing::internal::CaptureStdout();
    ui().ctrl_s();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_project_file("assets/maps/harbour.png"), "bytes of a map");
    EXPECT_FALSE(project_file_exists("assets/map.png"));
    EXPECT_NE(read_project_file("documents/" + section.id + ".json").find("The harbour at dawn."), std::string::npos);
    EXPECT_TRUE(app().content_editor.section.saved);
    // The asset editor shows the new id once the rename is done.
    EXPECT_TRUE(ui().shows("[id: maps/harbour.png]"));
}

}  // namespace
}  // namespace velmora
