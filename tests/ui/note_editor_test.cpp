/*
 * Drives the note editor through a scripted UI inside a temporary project, checking both the drawn
 * widgets and the JSON files it writes. The fixture creates the notes folder, opens a fresh note
 * in the editor slot and draws two frames before each test. Tests then click, type or press
 * shortcuts, and read the note back through the slot. The tests cover saving by shortcut and by
 * button, failed saves, per-field editing, and a collapsed section that carries over to the next
 * note.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "main/item_editor_view.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"
#include "ui/icons.hpp"

namespace velmora::testing_support {
namespace {

namespace fs = std::filesystem;

class NoteEditor : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        fs::create_directories(project_path("notes"));
        // The draw callback runs on every frame, so a later reassignment of slot is picked up by
        // the next frame without touching the driver.
        ui.set_draw([this] { in_window("templates", [this] { show_item_editor(slot, explorer); }); });
        slot = item_editor_for_note(std::nullopt);
        ui.frame(2);
    }
    // Only valid while slot holds a note; std::get throws std::bad_variant_access for any other
    // editor kind.
    Note& note() { return *std::get<std::unique_ptr<Note>>(slot); }

    ItemEditor slot = EmptyEditor{};
    Explorer explorer;
    UiDriver ui;
};

TEST_F(NoteEditor, ShortcutAndButtonWriteTheNoteCompact) {
    EXPECT_TRUE(ui.shows("New Note"));
    EXPECT_TRUE(ui.shows("* Unsaved"));
    const std::string file = "notes/" + note().id + ".json";
    ui.ctrl_s();
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    EXPECT_EQ(read_project_file(file), R"({"name":"New Note","content":"","subject":"","tags":[]})");

    ASSERT_TRUE(ui.click("note_subject/text"));
    ui.type("x");
    EXPECT_EQ(note().subject, "x");
    EXPECT_TRUE(ui.shows("* Unsaved"));
    ASSERT_TRUE(ui.click("Save"));
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    EXPECT_NE(read_project_file(file).find(R"("subject":"x")"), std::string::npos);
}

TEST_F(NoteEditor, EachTextFieldEditsItsOwnPart) {
    struct Case {
        const char* address;
        std::string Note::*part;
    };
    const Case cases[] = {{"note_name/text", &Note::name},
                          {"note_subject/text", &Note::subject},
                          {"note_content/text", &Note::content}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Saving first means the Unsaved mark checked below can only come from this field's edit.
        ui.ctrl_s();
        const std::string before = note().*c.part;
        ASSERT_TRUE(ui.click(c.address));
        ui.type("Q");
        EXPECT_EQ(note().*c.part, before + "Q");
        EXPECT_TRUE(ui.shows("* Unsaved"));
    }
}

TEST_F(NoteEditor, AFolderThatCannotBeWrittenKeepsTheNoteUnsaved) {
    // A regular file where the folder should be stops root as well.
    fs::remove_all(project_path("notes"));
    write_project_file("notes", "not a folder");
    for (int attempt = 0; attempt < 2; ++attempt) {
        ::testing::internal::CaptureStderr();
        if (attempt == 0) {
            ui.ctrl_s();
        } else {
            ASSERT_TRUE(ui.click("Save"));
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(err.starts_with("Failed to save: Not a directory")) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(ui.shows("* Unsaved"));
        EXPECT_FALSE(note().saved);
    }
}

TEST_F(NoteEditor, AClosedSectionStaysClosedForTheNextNote) {
    ASSERT_NE(ui.find("note_content/text"), nullptr);
    // Clicking the section header collapses it, which hides its text field.
    ASSERT_TRUE(ui.click("note_content"));
    EXPECT_EQ(ui.find("note_content/text"), nullptr);
    // A new note replaces the old one in the slot, yet the content section stays collapsed while
    // the subject section stays open.
    slot = item_editor_for_note(std::nullopt);
    ui.frame(2);
    EXPECT_EQ(ui.find("note_content/text"), nullptr);
    EXPECT_NE(ui.find("note_subject/text"), nullptr);
}

}  // namespace
}  // namespace velmora::testing_support
