/*
 * Tests drive the tag list editor and the single-tag editor through real UI frames against a
 * temporary project folder. TagPicker writes tag files under tags/ and passes its id vector and
 * saved flag to tag_list_editor on every frame, so each test can check how a frame sorted,
 * filtered or edited the ids and whether it cleared the flag. TagEditor creates the tags folder
 * before each test and draws show_tag_editor on one Tag. Its tests save with Ctrl+S and then
 * inspect the error windows, the written file and tag.saved. Each UiDriver gets a draw callback
 * and runs it on every frame it is asked for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/tags/tag_view.hpp"
#include "store/json.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"
#include "ui/icons.hpp"

namespace velmora::testing_support {
namespace {

// Builds the text of a tag file with an empty description. The color is pasted in as raw array
// text, so tag_json("a", "Alpha") yields {"id": "a", "name": "Alpha", "description": "", "color":
// [255, 0, 0, 255]}.
std::string tag_json(std::string_view id, std::string_view name, std::string_view color = "[255, 0, 0, 255]") {
    return std::string("{\"id\": \"") + std::string(id) + "\", \"name\": \"" + std::string(name) +
           "\", \"description\": \"\", \"color\": " + std::string(color) + "}";
}

class TagPicker : public ProjectFixture {
protected:
    std::vector<std::string> tags;
    // Starts true so a test can tell whether a frame cleared it. Sorting and removing repeats
    // leave it set, while dropping unreadable ids, Add and remove clear it.
    bool saved = true;

    static void add_tag(std::string_view id, std::string_view name) {
        // The file name repeats the id, tags/<id>.json, which is where the editor looks the id up.
        write_project_file(std::string("tags/") + std::string(id) + ".json", tag_json(id, name));
    }
    void draw() {
        // Drawing inside the window "Host" is why items are addressed as "Host/new_tag" and
        // "Host/Add".
        in_window("Host", [&] { tag_list_editor(tags, &saved); });
    }
};

TEST_F(TagPicker, SortsAndDropsRepeatsWithoutMarkingTheRecord) {
    add_tag("a", "Alpha");
    add_tag("b", "Beta");
    // The first frame turns {"b", "a", "b"} into {"a", "b"} without clearing saved.
    tags = {"b", "a", "b"};
    UiDriver ui([&] { draw(); });
    ui.frame();
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(saved);
    // Chips are found by the tag's name joined with the remove icon, so a chip shows "Alpha"
    // rather than the id "a".
    EXPECT_NE(ui.find("Alpha/" ICON_CHIP_REMOVE), nullptr) << ui.dump();
    EXPECT_NE(ui.find("Beta/" ICON_CHIP_REMOVE), nullptr);
}

TEST_F(TagPicker, TagsThatCannotBeReadAreDroppedInTheFirstFrame) {
    add_tag("kept", "Kept");
    // Truncated JSON cannot be decoded, and "gone" has no file at all. The first frame drops both
    // ids and, unlike removing repeats, clears saved.
    write_project_file("tags/broken.json", "{\"id\": \"broken\"");
    tags = {"gone", "kept", "broken"};
    UiDriver ui([&] { draw(); });
    ui.frame();
    EXPECT_EQ(tags, (std::vector<std::string>{"kept"}));
    EXPECT_FALSE(saved);
}

TEST_F(TagPicker, AddAttachesTheChosenTagAndGoesBackToTheFirst) {
    add_tag("a", "Alpha");
    add_tag("b", "Beta");
    UiDriver ui([&] { draw(); });
    ui.frame();
    // The combo's value is the name of the chosen tag. The test does not fix the listing order, so
    // the other name is derived from whichever tag is listed first.
    const std::string first = ui.find("Host/new_tag")->value;
    const std::string second = first == "Alpha" ? "Beta" : "Alpha";  // in listing order
    ASSERT_TRUE(ui.click("Host/new_tag"));
    ASSERT_TRUE(ui.click(second));
    EXPECT_EQ(ui.find("Host/new_tag")->value, second);
    EXPECT_TRUE(saved) << "choosing is not a change";
    ASSERT_TRUE(ui.click("Host/Add"));
    EXPECT_EQ(tags, (std::vector<std::string>{second == "Alpha" ? "a" : "b"}));
    EXPECT_FALSE(saved);
    // After Add the choice returns to the first-listed tag.
    EXPECT_EQ(ui.find("Host/new_tag")->value, first);
}

TEST_F(TagPicker, AddingAnAttachedTagKeepsOneCopy) {
    add_tag("a", "Alpha");
    tags = {"a"};
    UiDriver ui([&] { draw(); });
    ui.frame();
    ASSERT_TRUE(ui.click("Host/Add"));
    EXPECT_EQ(tags, (std::vector<std::string>{"a"}));
    EXPECT_FALSE(saved);
    // find_all counts the chips: there is still exactly one for Alpha.
    EXPECT_EQ(ui.find_all("Alpha/" ICON_CHIP_REMOVE).size(), 1u);
}

TEST_F(TagPicker, RemoveButtonDetachesExactlyItsTag) {
    add_tag("a", "Alpha");
    add_tag("b", "Beta");
    add_tag("c", "Gamma");
    tags = {"a", "b", "c"};
    UiDriver ui([&] { draw(); });
    ui.frame();
    ASSERT_TRUE(ui.click("Beta/" ICON_CHIP_REMOVE));
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(saved);
    EXPECT_EQ(ui.find("Beta/" ICON_CHIP_REMOVE), nullptr);
}

TEST_F(TagPicker, WithoutTagsSaysSoAndAddDoesNothing) {
    UiDriver ui([&] { draw(); });
    ui.frame();
    // With no tag files the combo shows this text, and Add changes neither the list nor saved.
    EXPECT_TRUE(ui.shows("No tags available"));
    ASSERT_TRUE(ui.click("Host/Add"));
    EXPECT_TRUE(tags.empty());
    EXPECT_TRUE(saved);
}

TEST_F(TagPicker, AChoiceLeftPastTheEndShowsTheFirstAndAddsNothing) {
    add_tag("a", "Alpha");
    add_tag("b", "Beta");
    UiDriver ui([&] { draw(); });
    ui.frame();
    const std::string first = ui.find("Host/new_tag")->value;
    const std::string second = first == "Alpha" ? "Beta" : "Alpha";
    ASSERT_TRUE(ui.click("Host/new_tag"));
    ASSERT_TRUE(ui.click(second));
    // The first-listed tag's file goes away: one tag is left, the choice points past it.
    std::filesystem::remove(project_path(first == "Alpha" ? "tags/a.json" : "tags/b.json"));
    // One tag is left at index 0 while the stored choice is 1. The combo falls back to showing the
    // remaining tag, which is the one named second, but Add attaches nothing.
    ui.frame();
    EXPECT_EQ(ui.find("Host/new_tag")->value, second);
    ASSERT_TRUE(ui.click("Host/Add"));
    EXPECT_TRUE(tags.empty());
    EXPECT_TRUE(saved);
}

TEST_F(TagPicker, AnUnreadableTagsFolderLeavesTheListAlone) {
    // A regular file named tags cannot be listed as a folder. The ids are only sorted, none is
    // dropped as unreadable, and saved stays true.
    write_project_file("tags", "a regular file where the folder should be");
    tags = {"b", "a"};
    UiDriver ui([&] { draw(); });
    ui.frame();
    bool reported = false;
    for (const auto& item : ui.items()) reported |= item.label.starts_with("Tags cannot be read: ");
    EXPECT_TRUE(reported) << ui.dump();
    EXPECT_EQ(ui.find("Host/new_tag"), nullptr) << "the line stands in place of the combo";
    ASSERT_TRUE(ui.click("Host/Add"));
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(saved);
}

TEST_F(TagPicker, ComboListsEveryTagAsItsChip) {
    write_project_file("tags/r.json", tag_json("r", "Red", "[255, 0, 0, 255]"));
    write_project_file("tags/g.json", tag_json("g", "Green", "[0, 128, 0, 128]"));
    UiDriver ui([&] { draw(); });
    ui.frame();
    ASSERT_TRUE(ui.click("Host/new_tag"));
    EXPECT_EQ(ui.color_of("new_tag/Red"), IM_COL32(255, 0, 0, 255));
    // Colors are stored premultiplied. Green 128 at alpha 128 is shown as 128 * 255 / 128 = 255.
    EXPECT_EQ(ui.color_of("new_tag/Green"), IM_COL32(0, 255, 0, 128)) << "drawn un-multiplied";
}

class TagEditor : public ProjectFixture {
protected:
    // Starts from create_tag(). SetUp makes the tags folder so that a save can succeed.
    Tag tag = create_tag();
    void SetUp() override {
        ProjectFixture::SetUp();
        std::filesystem::create_directories(project_path("tags"));
    }
    void draw() {
        in_window("Host", [&] { show_tag_editor(tag); });
    }
    bool file_written() const { return project_file_exists("tags/" + tag.id + ".json"); }
};

TEST_F(TagEditor, EmptyNameIsRefusedThenANamedTagSaves) {
    UiDriver ui([&] { draw(); });
    ui.frame();
    // The empty default name is refused: the error window appears, the tag stays unsaved and no
    // file is written.
    ui.ctrl_s();
    EXPECT_NE(ui.find("Error/Tag name cannot be empty"), nullptr) << ui.dump();
    EXPECT_TRUE(ui.shows("* Unsaved"));
    EXPECT_FALSE(file_written());

    ASSERT_TRUE(ui.click("tag_grid/Name"));
    ui.type("Red");
    ui.ctrl_s();
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    EXPECT_FALSE(ui.shows("Tag name cannot be empty"));
    EXPECT_TRUE(file_written());
}

TEST_F(TagEditor, AFolderThatCannotBeWrittenShowsTheReason) {
    std::filesystem::remove_all(project_path("tags"));
    // With a file in the folder's place the save fails, and the message must carry a reason after
    // its prefix.
    write_project_file("tags", "a regular file where the folder should be");
    tag.name = "Red";
    UiDriver ui([&] { draw(); });
    ui.frame();
    ui.ctrl_s();
    const ui::probe::Item* message = nullptr;
    for (const auto& item : ui.items())
        if (item.window == "Error" && item.label.starts_with("Failed to save tag: ")) message = &item;
    ASSERT_NE(message, nullptr) << ui.dump();
    EXPECT_GT(message->label.size(), std::string("Failed to save tag: ").size());
    EXPECT_FALSE(tag.saved);
}

TEST_F(TagEditor, OpeningTheColourAndSavingKeepsEveryByte) {
    write_project_file("tags/t.json", tag_json("t", "Glass", "[100, 50, 20, 128]"));
    tag = *load_tag("t");
    UiDriver ui([&] { draw(); });
    ui.frame();
    ASSERT_TRUE(ui.click("tag_grid/Color"));
    ImGui::GetIO().MousePos = ImVec2(790.0f, 590.0f);  // a click outside closes the picker
    ui.frame();
    ImGui::GetIO().MouseDown[0] = true;
    ui.frame();
    ImGui::GetIO().MouseDown[0] = false;
    ui.frame(2);
    // The picker has closed, so its "Additive" option is no longer drawn.
    EXPECT_FALSE(ui.shows("Additive"));
    EXPECT_FALSE(tag.saved) << "a tag read from disk counts as unsaved";
    ui.ctrl_s();
    ASSERT_TRUE(tag.saved);
    const auto stored = json::decode<Tag>(read_project_file("tags/t.json"));
    ASSERT_TRUE(stored.has_value());
    // Opening and closing the picker must not re-round the premultiplied bytes on their way back
    // into the file.
    EXPECT_EQ(stored->color, (PremultipliedColor{100, 50, 20, 128}));
}

TEST_F(TagEditor, EditsClearSaved) {
    tag.name = "Red";
    tag.saved = true;
    UiDriver ui([&] { draw(); });
    ui.frame();
    ASSERT_TRUE(ui.click("tag_grid/Description"));
    // Any edit, here to the description, clears tag.saved.
    ui.type("x");
    EXPECT_EQ(tag.description, "x");
    EXPECT_FALSE(tag.saved);
    EXPECT_TRUE(ui.shows("* Unsaved"));
}

}  // namespace
}  // namespace velmora::testing_support
