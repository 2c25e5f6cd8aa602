// The "Unsaved changes" guard in whole App frames at 800 x 600, on each road
// that drops an editor: opening another record in the explorer, closing the
// pop-out "Editor" window, closing the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <imgui.h>

#include "main/app.hpp"
#include "support/app_fixture.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing_support::UiDriver;

// The typed text appears in none of the seeded records, so finding it in memory or on disk shows
// that the edit got there.
constexpr const char* typed = "Storm";

// SetUp calls start(), and the table-driven tests call it again for each case, so every case
// begins on freshly written files and a new App.
class UnsavedChangesInTheApp : public testing_support::AppFixture {
public:
    void SetUp() override { start(); }

    // A fresh project of two documents, two notes and a tag, and a fresh App on it.
    void start() {
        // The running App is stopped before the files are wiped and rewritten, so start_app reads
        // only the records below.
        stop_app();
        reset_project();
        // d1 and n1 are the records the roads edit; d2 and n2 are where the "opening another"
        // roads go; tag g1 is used by the last test.
        write_project_file("documents/d1.json", R"({"title": "Harbour", "id": "d1", "content": "Dawn."})");
        write_project_file("documents/d2.json", R"({"title": "Second", "id": "d2"})");
        write_project_file("notes/n1.json", R"({"name": "Lighthouse", "subject": "Lamps"})");
        write_project_file("notes/n2.json", R"({"name": "Ship"})");
        write_project_file("tags/g1.json",
                           R"({"id": "g1", "name": "Red", "description": "", "color": [200, 0, 0, 255]})");
        start_app();
    }

    // The modal counts as shown while its "Discard" button is found; addresses read
    // "window/label".
    bool modal_shows() const { return ui_->find("Unsaved changes/Discard") != nullptr; }
    // Null while item_editor holds anything but a note, so the checks below also fail when another
    // kind of editor is open.
    const Note* note_in_editor() {
        auto* held = std::get_if<std::unique_ptr<Note>>(&app_->item_editor);
        return held != nullptr ? held->get() : nullptr;
    }
    void open_note() { ASSERT_TRUE(ui().click("file_browser/notes/Lighthouse")); }
    void edit_note() {
        // The subject box gets the focus first, so the typed text lands in the subject, which the
        // note road's edited_field reads.
        ASSERT_TRUE(ui().click("templates/note_subject/text"));
        ui().type(typed);
    }
    void open_document() { ASSERT_TRUE(ui().click("file_browser/projects/Harbour")); }
    void edit_document(const char* window = "central") {
        // window is "central" for the main area or "Editor" for the pop-out window; both name
        // their text box MainEditor_editor.
        ASSERT_TRUE(ui().click(std::string(window) + "/MainEditor_editor"));
        ui().type(typed);
    }
    // A folder where the record's file should be: its save fails.
    void block(const char* file) {
        // The empty folder also drops the record from the explorer; the failing-save case later
        // removes it with fs::remove so that the next Save can write the file.
        fs::remove(project_path(file));
        fs::create_directories(project_path(file));
    }
    // Each button of the modal shows whole inside the 800 x 600 window.
    void expect_buttons_in_window() {
        for (const char* button : {"Save", "Discard", "Cancel"}) {
            const auto* item = ui().find(std::string("Unsaved changes/") + button);
            ASSERT_NE(item, nullptr) << button << '\n' << ui().dump();
            // The rectangle must lie within 0..800 by 0..600 and have a positive width and height,
            // so a button that is clipped to nothing also fails.
            EXPECT_TRUE(item->min.x >= 0 && item->min.y >= 0 && item->max.x <= 800 && item->max.y <= 600 &&
                        item->min.x < item->max.x && item->min.y < item->max.y)
                << button;
        }
    }
};

using Fixture = UnsavedChangesInTheApp;

// One way an editor gets dropped: open shows the record, edit types into it, take is the action
// that would drop it, and went_on tells whether that action was carried out.
struct Road {
    const char* name;
    const char* file;   // where the edited record is stored
    const char* label;  // how the modal names it
    std::function<void(Fixture&)> open;
    std::function<void(Fixture&)> edit;
    std::function<void(Fixture&)> take;
    std::function<bool(Fixture&)> went_on;
    std::function<std::string(Fixture&)> edited_field;  // where the text was typed, in memory
};

// The document roads read the unsaved text from the content editor's section, not from the file.
std::string document_text(Fixture& f) { return f.app().content_editor.section.content; }

// Four roads: the note road edits n1, and the other three edit d1. Each went_on checks the state
// the action leaves behind: n2 or d2 open, the content editor closed, or the App closing.
const Road roads[] = {
    {"opening another note", "notes/n1.json", "Note: Lighthouse", [](Fixture& f) { f.open_note(); },
     [](Fixture& f) { f.edit_note(); }, [](Fixture& f) { ASSERT_TRUE(f.ui().click("file_browser/notes/Ship")); },
     [](Fixture& f) { return f.note_in_editor() != nullptr && f.note_in_editor()->id == "n2"; },
     [](Fixture& f) { return f.note_in_editor() != nullptr ? f.note_in_editor()->subject : std::string(); }},
    {"opening another document", "documents/d1.json", "Document: Harbour", [](Fixture& f) { f.open_document(); },
     [](Fixture& f) { f.edit_document(); },
     [](Fixture& f) { ASSERT_TRUE(f.ui().click("file_browser/projects/Second")); },
     [](Fixture& f) { return f.app().content_editor.section.id == "d2"; }, document_text},
    {"closing the pop-out", "documents/d1.json", "Document: Harbour",
     [](Fixture& f) {
         f.open_document();
         // pop_out is set directly; the two frames let the "Editor" window exist before it is
         // moved and resized.
         f.app().content_editor.pop_out = true;
         f.ui().frame(2);
         // Inside the 800 x 600 window, its close control on screen, as the writer may place it.
         ImGui::SetWindowPos("Editor", ImVec2(20.0f, 20.0f));
         ImGui::SetWindowSize("Editor", ImVec2(700.0f, 540.0f));
         // Two more frames, so clicks and the close control use the new position and size.
         f.ui().frame(2);
     },
     [](Fixture& f) { f.edit_document("Editor"); }, [](Fixture& f) { ASSERT_TRUE(f.ui().close_window("Editor")); },
     [](Fixture& f) { return !f.app().content_editor.open; }, document_text},
    {"closing the window", "documents/d1.json", "Document: Harbour", [](Fixture& f) { f.open_document(); },
     [](Fixture& f) { f.edit_document(); },
     [](Fixture& f) {
         // What the runner asks when the window manager closes the window.
         const bool closes_now = f.app().may_close();
         // may_close returns true only when nothing has to be asked, and then closing is already
         // set; with edits both stay false until the modal is answered.
         EXPECT_EQ(closes_now, f.app().closing);
         f.ui().frame(2);
     },
     [](Fixture& f) { return f.app().closing; }, document_text},
};

// nothing_changed skips the edit; failing_save blocks the record's file before the road is taken.
enum class Answer { nothing_changed, save, discard, cancel, failing_save };

struct AnswerCase {
    const char* name;
    Answer answer;
};

const AnswerCase answers[] = {{"nothing changed", Answer::nothing_changed},
                              {"Save", Answer::save},
                              {"Discard", Answer::discard},
                              {"Cancel", Answer::cancel},
                              {"a failing Save", Answer::failing_save}};

// Four roads by five answers makes twenty cases, each traced by road and answer.
TEST_F(UnsavedChangesInTheApp, EachRoadAsksBeforeItDropsEditsAndDoesWhatTheAnswerSays) {
    for (const Road& road : roads) {
        for (const AnswerCase& a : answers) {
            SCOPED_TRACE(std::string(road.name) + ", " + a.name);
            start();
            road.open(*this);
            // With no edit, the road must go on at once without asking.
            if (a.answer != Answer::nothing_changed) road.edit(*this);
            ASSERT_FALSE(modal_shows());
            // The file as stored before the road is taken; Discard and Cancel must leave it
            // exactly as it was.
            const std::string stored = read_project_file(road.file);
            if (a.answer == Answer::failing_save) {
                // The file is blocked after it has been read, because from then on its path is a
                // folder.
                block(road.file);
                ui().frame();  // the explorer no longer lists the record: its rows move
            }
            road.take(*this);
            if (a.answer == Answer::nothing_changed) {
                EXPECT_FALSE(modal_shows()) << "nothing to lose, nothing asked";
                EXPECT_TRUE(road.went_on(*this));
                continue;
            }
            // A shown modal must name the record, keep every button on screen, hold the road back
            // and keep the typed text in memory.
            ASSERT_TRUE(modal_shows()) << ui().dump();
            EXPECT_TRUE(ui().shows(road.label)) << ui().dump();
            expect_buttons_in_window();
            EXPECT_FALSE(road.went_on(*this)) << "the road waits for the answer";
            ASSERT_NE(road.edited_field(*this).find(typed), std::string::npos);

            switch (a.answer) {
                case Answer::save:
                    ASSERT_TRUE(ui().click("Unsaved changes/Save"));
                    // Save writes the typed text to the file and then carries out the road.
                    EXPECT_NE(read_project_file(road.file).find(typed), std::string::npos);
                    EXPECT_TRUE(road.went_on(*this));
                    break;
                case Answer::discard:
                    ASSERT_TRUE(ui().click("Unsaved changes/Discard"));
                    EXPECT_EQ(read_project_file(road.file), stored);
                    EXPECT_TRUE(road.went_on(*this));
                    break;
                case Answer::cancel:
                    ASSERT_TRUE(ui().click("Unsaved changes/Cancel"));
                    EXPECT_FALSE(road.went_on(*this));
                    EXPECT_NE(road.edited_field(*this).find(typed), std::string::npos) << "the edits stay";
                    EXPECT_EQ(read_project_file(road.file), stored);
                    // And the road asks again when taken again.
                    road.take(*this);
                    EXPECT_TRUE(modal_shows());
                    ASSERT_TRUE(ui().click("Unsaved changes/Cancel"));
                    break;
                // Reached only by failing_save: nothing_changed has already continued, and the
                // other answers have cases of their own.
                default: {
                    // stderr is captured around the click so the failure line can be matched with
                    // the message the modal shows.
                    testing::internal::CaptureStderr();
                    ASSERT_TRUE(ui().click("Unsaved changes/Save"));
                    const std::string err = testing::internal::GetCapturedStderr();
                    EXPECT_TRUE(modal_shows()) << "a failed save keeps the modal";
                    EXPECT_TRUE(ui().shows(road.label));
                    // The message is an item of the modal window whose label starts with "Failed
                    // to save: "; its whole label must also appear in the captured stderr.
                    const auto failed = std::ranges::find_if(ui().items(), [](const ui::probe::Item& item) {
                        return item.window == "Unsaved changes" && item.label.starts_with("Failed to save: ");
                    });
                    ASSERT_NE(failed, ui().items().end()) << ui().dump();
                    EXPECT_NE(err.find(failed->label), std::string::npos) << err;
                    expect_buttons_in_window();
                    EXPECT_FALSE(road.went_on(*this)) << "nothing is dropped";
                    EXPECT_NE(road.edited_field(*this).find(typed), std::string::npos);
                    // Once the file can be written, "Save" goes on.
                    fs::remove(project_path(road.file));
                    ASSERT_TRUE(ui().click("Unsaved changes/Save"));
                    EXPECT_NE(read_project_file(road.file).find(typed), std::string::npos);
                    EXPECT_TRUE(road.went_on(*this));
                }
            }
            EXPECT_FALSE(modal_shows()) << "answered";
        }
    }
}

// On every road, Enter answers "Save" and Escape "Cancel"; the key reaches no
// box under the modal.
TEST_F(UnsavedChangesInTheApp, EnterSavesAndEscapeCancels) {
    namespace keys = testing_support::keys;
    // Four roads by two keys; each case starts fresh and edits before taking the road.
    for (const Road& road : roads) {
        for (const int key : {keys::enter, keys::escape}) {
            const bool enter = key == keys::enter;
            SCOPED_TRACE(std::string(road.name) + (enter ? ", Enter" : ", Escape"));
            start();
            road.open(*this);
            road.edit(*this);
            const std::string stored = read_project_file(road.file);
            road.take(*this);
            ASSERT_TRUE(modal_shows()) << ui().dump();
            // A copy of the in-memory text; after Escape it must be unchanged, which also shows
            // that the key reached no text box.
            const std::string edited = road.edited_field(*this);
            ui().press_key(key);
            EXPECT_FALSE(modal_shows());
            // Enter goes on like Save; Escape holds the road back like Cancel.
            EXPECT_EQ(road.went_on(*this), enter);
            if (enter) {
                EXPECT_NE(read_project_file(road.file).find(typed), std::string::npos);
            } else {
                EXPECT_EQ(read_project_file(road.file), stored);
                EXPECT_EQ(road.edited_field(*this), edited) << "the edits stay as they were";
            }
        }
    }
}

// A note in the item editor and a document in the content editor are both edited; one close must
// list both and save both.
TEST_F(UnsavedChangesInTheApp, ClosingTheWindowNamesEveryEditedRecordAndSaveWritesThemAll) {
    open_note();
    edit_note();
    open_document();
    edit_document();
    // false means the modal is needed; the two frames draw it.
    EXPECT_FALSE(app().may_close());
    ui().frame(2);
    EXPECT_TRUE(ui().shows("Note: Lighthouse"));
    EXPECT_TRUE(ui().shows("Document: Harbour"));
    ASSERT_TRUE(ui().click("Unsaved changes/Save"));
    EXPECT_NE(read_project_file("notes/n1.json").find(typed), std::string::npos);
    EXPECT_NE(read_project_file("documents/d1.json").find(typed), std::string::npos);
    EXPECT_TRUE(app().closing);
}

// Clicking the row of the note already open still counts as dropping its edits, so the modal asks
// first.
TEST_F(UnsavedChangesInTheApp, SavingTheRecordThatIsOpenedAgainKeepsItAsSaved) {
    open_note();
    edit_note();
    ASSERT_TRUE(ui().click("file_browser/notes/Lighthouse"));
    ASSERT_TRUE(ui().shows("Note: Lighthouse"));
    ASSERT_TRUE(ui().click("Unsaved changes/Save"));
    ASSERT_NE(note_in_editor(), nullptr);
    EXPECT_NE(note_in_editor()->subject.find(typed), std::string::npos);
    // After Save the editor holds the note with the typed subject and marked saved, not a fresh
    // copy read from disk.
    EXPECT_TRUE(note_in_editor()->saved);
    EXPECT_NE(read_project_file("notes/n1.json").find(typed), std::string::npos);
}

TEST_F(UnsavedChangesInTheApp, AnUnsavedFlagWithNothingChangedDoesNotAsk) {
    // A tag opens marked unsaved.
    ASSERT_TRUE(ui().click("file_browser/tags/Red"));
    // The tag's saved flag is false even though nothing was typed, yet opening another record asks
    // nothing.
    ASSERT_FALSE(std::get<Tag>(app().item_editor).saved);
    ASSERT_TRUE(ui().shows("* Unsaved"));
    ASSERT_TRUE(ui().click("file_browser/notes/Ship"));
    EXPECT_FALSE(modal_shows());
    ASSERT_NE(note_in_editor(), nullptr);

    // The text's context menu marks the document unsaved.
    open_document();
    // Opening the context menu and then clicking elsewhere leaves the section marked unsaved with
    // its text unchanged.
    ASSERT_TRUE(ui().right_click("central/MainEditor_editor"));
    ASSERT_TRUE(ui().shows("AI Actions"));
    ASSERT_TRUE(ui().click("central/top_grid/Name"));  // closes the menu
    ASSERT_FALSE(app().content_editor.section.saved);
    // An unsaved flag alone does not hold the close back: may_close returns true and closing is
    // set.
    EXPECT_TRUE(app().may_close());
    ui().frame(2);
    EXPECT_FALSE(modal_shows());
    EXPECT_TRUE(app().closing);
}

}  // namespace
}  // namespace velmora
