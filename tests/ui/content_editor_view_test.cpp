/*
 * Tests the document editor through the headless driver, with each document file written to disk
 * in the test project. The fixture draws the editor host every frame. open_saved writes a
 * document's JSON, loads it as the explorer does and swaps it into the editor. stored reads a file
 * back, so tests compare what is on disk with the editor's section after clicks, typing and
 * shortcuts. Some tests replace the draw callback: they host the editor in a window of a chosen
 * size, or draw the whole App. DocumentPreview adds FakeUploads for the preview tests.
 */
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editors/content_editor/content_editor_view.hpp"
#include "main/app.hpp"
#include "store/json.hpp"
#include "support/pictures.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"
#include "ui/icons.hpp"
#include "ui/markdown.hpp"

namespace velmora::testing_support {
namespace {

namespace fs = std::filesystem;
using ui::probe::Item;

// The probe path of the document's text box, shared by every test that clicks, types into or looks
// for it.
constexpr const char* text_box = "MainEditor_editor";

class DocumentEditor : public ProjectFixture {
protected:
    ContentEditor editor;
    ProjectSettings settings = default_project_settings();
    // The host decides where the editor appears: in the central area, or in its own window when
    // popped out.
    UiDriver ui{[this] { show_content_editor_host(editor, settings); }};

    // The folders must exist before any document or tag file is written or loaded.
    void SetUp() override {
        ProjectFixture::SetUp();
        fs::create_directories(project_path("documents"));
        fs::create_directories(project_path("tags"));
    }

    // A document saved on disk, opened as the explorer opens it.
    void open_saved(std::string_view id, std::string_view title, std::string_view content = "",
                    std::string_view tags = "[]") {
        // The JSON is joined from the raw arguments with no escaping, so callers pass text that is
        // already JSON-escaped. For example, "\\n" in C++ source puts \n in the file, and the
        // loaded content then holds a newline.
        write_project_file(std::string("documents/") + std::string(id) + ".json",
                           std::string("{\"title\": \"") + std::string(title) + "\", \"id\": \"" + std::string(id) +
                               "\", \"description\": \"desc\", \"tags\": " + std::string(tags) +
                               ", \"content\": \"" + std::string(content) + "\", \"parent\": null}");
        auto section = load_content_section(id);
        ASSERT_TRUE(section.has_value());
        editor = content_editor_from_section(std::move(*section));
        // Two frames are drawn before the test acts, so the editor's items exist for the driver to
        // find.
        ui.frame(2);
    }
    ContentSection stored(std::string_view id) {
        auto section = load_content_section(id);
        EXPECT_TRUE(section.has_value());
        // A missing or unreadable file records a failure but does not stop the test; the caller
        // gets a default section.
        return section.value_or(ContentSection{});
    }
    std::vector<fs::path> document_files() {
        std::vector<fs::path> files;
        // Directory order is not fixed, so callers must not rely on which file comes first.
        for (const auto& entry : fs::directory_iterator(project_path("documents"))) files.push_back(entry.path());
        return files;
    }
    void type_into_text(std::string_view text) {
        // Clicking gives the text box focus, so the typed text goes into the content.
        ASSERT_TRUE(ui.click(text_box));
        ui.type(text);
    }
};

TEST_F(DocumentEditor, NothingShowsWhileClosed) {
    ui.frame(2);
    EXPECT_FALSE(ui.shows("Save"));
    EXPECT_EQ(ui.find(text_box), nullptr);
}

// Ctrl and S are held directly on the IO state for one frame, so the check sees the header of the
// very frame that handles the press. They are released afterwards so later frames see no shortcut.
TEST_F(DocumentEditor, TypingMarksUnsavedAndTheShortcutSavesInTheFrameOfThePress) {
    open_saved("d1", "Intro");
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    type_into_text("x");
    EXPECT_TRUE(ui.shows("* Unsaved"));
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[keys::left_control] = true;
    io.KeysDown[keys::s] = true;
    ui.frame();
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved")) << "the header follows the save in the same frame";
    io.KeyCtrl = false;
    io.KeysDown[keys::left_control] = false;
    io.KeysDown[keys::s] = false;
    ui.frame();
    // The document started empty, so the single typed "x" is the whole saved content.
    EXPECT_EQ(stored("d1").content, "x");
}

TEST_F(DocumentEditor, TheTextBoxTakesTabsHintsAndExplainsItsMenu) {
    open_saved("d1", "Intro");
    EXPECT_TRUE(ui.shows("Type here..."));
    ASSERT_TRUE(ui.hover(text_box));
    EXPECT_TRUE(ui.tooltip_shows("Right click to open context menu"));
    ASSERT_TRUE(ui.click(text_box));
    ui.press_key(keys::tab);
    ui.type("a");
    // Tab goes into the text as a character instead of moving focus to the next widget.
    EXPECT_EQ(editor.section.content, "\ta");
    EXPECT_FALSE(ui.shows("Type here..."));
}

TEST_F(DocumentEditor, NameAndDescriptionEditsMarkUnsaved) {
    // Each field is tried on a freshly reopened, saved document, so an earlier edit cannot account
    // for the unsaved mark.
    for (const char* field : {"top_grid/Name", "top_grid/Description"}) {
        open_saved("d1", "Intro");
        ASSERT_TRUE(ui.click(field));
        ui.type("!");
        EXPECT_FALSE(editor.section.saved) << field;
    }
    // Only the last pass edited the description, so it ends as "desc" plus one "!".
    EXPECT_EQ(editor.section.description, "desc!");
}

TEST_F(DocumentEditor, CreateCopyWritesTheEditsUnderANewIdAndKeepsTheOpenDocument) {
    open_saved("d1", "Intro", "old");
    type_into_text(" new");
    // The copy takes the edited content under a new id. The open document keeps its id and title
    // and stays unsaved.
    ASSERT_TRUE(ui.click("Create Copy"));
    EXPECT_EQ(editor.section.id, "d1");
    EXPECT_EQ(editor.section.title, "Intro");
    EXPECT_FALSE(editor.section.saved);
    EXPECT_EQ(stored("d1").content, "old") << "the open document is not saved";
    const auto files = document_files();
    ASSERT_EQ(files.size(), 2u);
    // Exactly two files exist, so the one whose stem is not "d1" is the copy, whatever the
    // directory order.
    const fs::path copy_file = files[0].stem() == "d1" ? files[1] : files[0];
    const ContentSection copy = stored(copy_file.stem().string());
    EXPECT_EQ(copy.title, "Intro (Copy)");
    EXPECT_EQ(copy.content, "old new");
    EXPECT_EQ(copy.description, "desc");
    EXPECT_EQ(copy_file.stem().string().size(), 36u);
}

// A tag file is written first so the chip "Alpha" has a tag to show and remove.
TEST_F(DocumentEditor, RevertBringsBackTitleTagsAndTextAndKeepsThePreview) {
    write_project_file("tags/a.json", R"({"id": "a", "name": "Alpha", "description": "", "color": [1, 2, 3, 255]})");
    open_saved("d1", "Intro", "text", "[\"a\"]");
    ASSERT_TRUE(ui.click("Preview"));
    ASSERT_TRUE(ui.click("top_grid/Name"));
    ui.type("zzz");
    // The remove button of a tag chip sits under the tag's name in the probe path.
    ASSERT_TRUE(ui.click("Alpha/" ICON_CHIP_REMOVE));
    type_into_text("more");
    ASSERT_NE(editor.section.title, "Intro");
    ASSERT_TRUE(editor.section.tags.empty());
    ASSERT_TRUE(ui.click("Revert changes"));
    EXPECT_EQ(editor.section.title, "Intro");
    EXPECT_EQ(editor.section.tags, (std::vector<std::string>{"a"}));
    EXPECT_EQ(editor.section.content, "text");
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    // Revert reloads the section but leaves the preview switch and its panel as they were.
    EXPECT_TRUE(editor.preview);
    EXPECT_NE(ui.find("preview_panel"), nullptr);
}

TEST_F(DocumentEditor, RevertWithoutAReadableFileKeepsTheEdits) {
    open_saved("d1", "Intro");
    type_into_text("keep me");
    // The first pass deletes the file; the second writes a truncated JSON object. In both cases
    // revert must fail without losing the typed text.
    for (const char* damage : {"missing", "broken"}) {
        if (std::string(damage) == "missing")
            fs::remove(project_path("documents/d1.json"));
        else
            write_project_file("documents/d1.json", "{\"title\": ");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(ui.click("Revert changes"));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(editor.section.content, "keep me") << damage;
        EXPECT_FALSE(editor.section.saved);
        // Each failed revert writes exactly one line to stderr.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(DocumentEditor, DeleteRemovesOnlyItsFileAndEmptiesTheArea) {
    // Opening "child" first leaves its file on disk. Opening "d1" then replaces the editor, so
    // only "d1" is open when Delete is clicked.
    open_saved("child", "Child");
    open_saved("d1", "Intro");
    ASSERT_TRUE(ui.click("Delete"));
    EXPECT_FALSE(project_file_exists("documents/d1.json"));
    EXPECT_TRUE(project_file_exists("documents/child.json"));
    EXPECT_FALSE(editor.open);
    EXPECT_EQ(ui.find(text_box), nullptr);
    EXPECT_FALSE(ui.shows("Intro"));
}

TEST_F(DocumentEditor, DeleteWithoutAFileClosesAndAFailedRemovalKeepsEverything) {
    // Never saved: nothing to remove, the document just goes.
    editor = content_editor_from_section(new_content_section());
    ui.frame(2);
    ASSERT_TRUE(ui.click("Delete"));
    EXPECT_FALSE(editor.open);

    // A folder where the file should be cannot be unlinked.
    open_saved("d1", "Intro");
    type_into_text("typed");
    fs::remove(project_path("documents/d1.json"));
    // A non-empty folder takes the file's place, so removing the document's path fails. The editor
    // must stay open with its edits.
    fs::create_directories(project_path("documents/d1.json/inside"));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ui.click("Delete"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(editor.open);
    EXPECT_EQ(editor.section.content, "typed");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(DocumentEditor, AFailedSaveReportsAndKeepsTheDocumentUnsaved) {
    open_saved("d1", "Intro");
    type_into_text("x");
    fs::remove_all(project_path("documents"));
    // A regular file in place of the documents folder makes every write beneath it fail.
    write_project_file("documents", "a regular file where the folder should be");
    for (const bool by_shortcut : {false, true}) {
        testing::internal::CaptureStderr();
        if (by_shortcut)
            ui.ctrl_s();
        else
            ASSERT_TRUE(ui.click("Save"));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(err.starts_with("Failed to save: ")) << err;
        EXPECT_FALSE(editor.section.saved);
        EXPECT_TRUE(ui.shows("* Unsaved"));
    }
    // Create Copy goes through the same failing save. The open document keeps its title rather
    // than taking the copy's.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ui.click("Create Copy"));
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("Failed to save: "));
    EXPECT_EQ(editor.section.title, "Intro");
}

TEST_F(DocumentEditor, ATextTooLargeToReadBackIsNeitherSavedNorCopied) {
    open_saved("d1", "Intro", "kept");
    const std::string before = read_project_file("documents/d1.json");
    type_into_text("x");
    // The pasted text alone is MAX_RECORD_FILE_BYTES long. Together with the existing text and the
    // typed "x", the content exceeds the limit.
    ui.set_clipboard(std::string(MAX_RECORD_FILE_BYTES, 'p'));
    ui.press_key(keys::v, {.ctrl = true});
    const std::string held = editor.section.content;
    ASSERT_GT(held.size(), MAX_RECORD_FILE_BYTES);
    // All three ways of writing must refuse the oversized text. Each writes the same one-line
    // message and leaves the file on disk byte-for-byte as before, with no new file.
    for (const std::string_view how : {"Ctrl+S", "Save", "Create Copy"}) {
        SCOPED_TRACE(how);
        testing::internal::CaptureStderr();
        if (how == "Ctrl+S") ui.ctrl_s();
        else ASSERT_TRUE(ui.click(how));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to save: larger than 16 MiB\n");
        EXPECT_TRUE(ui.shows("* Unsaved"));
        EXPECT_FALSE(editor.section.saved);
        EXPECT_EQ(editor.section.content, held);
        EXPECT_EQ(read_project_file("documents/d1.json"), before);
        EXPECT_EQ(document_files().size(), 1u);
    }
    // The file was never touched, so it reverts and reads as before.
    ASSERT_TRUE(ui.click("Revert changes"));
    EXPECT_EQ(editor.section.content, "kept");
}

TEST_F(DocumentEditor, PoppedOutItHasItsOwnWindowWhoseCloseClosesTheDocument) {
    // The display is made large enough that the popped-out window fits on screen at its full size.
    ImGui::GetIO().DisplaySize = ImVec2(1200.0f, 1000.0f);  // the whole window on screen
    open_saved("d1", "Intro");
    ASSERT_TRUE(ui.click("Pop out editor"));
    ui.frame();
    const ImGuiWindow* window = ImGui::FindWindowByName("Editor");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Size.x, 1000.0f);
    EXPECT_EQ(window->Size.y, 800.0f);
    EXPECT_NE(ui.find("Editor/Save"), nullptr);
    type_into_text("unsaved");
    // Closing the popped-out window closes the document without saving, and pop_out stays set.
    ASSERT_TRUE(ui.close_window("Editor"));
    EXPECT_FALSE(editor.open);
    EXPECT_TRUE(editor.pop_out);
    EXPECT_EQ(stored("d1").content, "") << "closing does not save";

    // Even with pop_out still set on the old editor, a document opened anew is drawn in the
    // central area.
    editor = content_editor_from_section(stored("d1"));
    ui.frame(2);
    EXPECT_NE(ui.find("central/Save"), nullptr) << "a newly opened document is in the central area";
}

TEST_F(DocumentEditor, DeleteInThePoppedOutWindowLeavesNothingShown) {
    open_saved("d1", "Intro");
    editor.pop_out = true;
    ui.frame(2);
    // The Delete button is looked up inside the popped-out window's own path.
    ASSERT_TRUE(ui.click("Editor/Delete"));
    EXPECT_FALSE(editor.open);
    EXPECT_EQ(ui.find(text_box), nullptr);
}

TEST_F(DocumentEditor, TheMainColumnIs600WideAndCentred) {
    // Each case is the width of the editor area, the expected gap left of the text box, and
    // whether the area scrolls sideways. The text box is always 570 wide. With an area of 1000 the
    // gap is (1000 - 600) / 2 = 200, and with 630 it is (630 - 600) / 2 = 15. With 400, narrower
    // than the column, the gap stays at 15 and the area scrolls sideways.
    struct Case {
        float area;
        float blank;
        bool sideways;
    };
    const Case cases[] = {{400.0f, 15.0f, true}, {1000.0f, 200.0f, false}, {630.0f, 15.0f, false}};
    open_saved("d1", "Intro");
    ImGui::GetIO().DisplaySize = ImVec2(1400.0f, 700.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        // The host's window padding on either side of the scroll area.
        const float padding = ImGui::GetStyle().WindowPadding.x;
        ui.set_draw([&] { in_window("Host", [&] { show_content_editor(editor, settings); },
                                    ImVec2(c.area + 2.0f * padding, 700.0f)); });
        // Three frames are drawn so the new window size takes effect before anything is measured.
        ui.frame(3);
        const Item* scroll = ui.find("editor_scroll");
        const Item* box = ui.find(text_box);
        ASSERT_TRUE(scroll && box) << ui.dump();
        ASSERT_FLOAT_EQ(scroll->max.x - scroll->min.x, c.area);
        EXPECT_FLOAT_EQ(box->min.x - scroll->min.x, c.blank);
        EXPECT_FLOAT_EQ(box->max.x - box->min.x, 570.0f);
        EXPECT_EQ(scroll->scroll_max.x > 0.0f, c.sideways);
        // Together with the next check, the bottom of the text box must lie within 30 pixels of
        // the bottom of the scroll area.
        EXPECT_LE(box->max.y, scroll->max.y) << "the text box fills the height that remains";
        EXPECT_GT(box->max.y, scroll->max.y - 30.0f);
    }
}

class DocumentPreview : public DocumentEditor {
protected:
    FakeUploads uploads;
};

TEST_F(DocumentPreview, ShowsTheMarkdownInAPanelHalfTheArea) {
    // The content is JSON-escaped: each "\\n" becomes a newline in the loaded text, giving a
    // table, a task item and a link.
    open_saved("d1", "Intro",
               "| Name | Age |\\n|---|---|\\n| Ann | 31 |\\n\\n- [x] Outline\\n\\nSee [the site](https://example.com/a).");
    ASSERT_TRUE(ui.click("Preview"));
    const Item* panel = ui.find("preview_panel");
    const Item* scroll = ui.find("editor_scroll");
    ASSERT_TRUE(panel && scroll) << ui.dump();
    // The panel's width is about half the span from the left of the scroll area to the right of
    // the panel, within 1 pixel.
    EXPECT_NEAR(panel->max.x - panel->min.x, (panel->max.x - scroll->min.x) / 2.0f, 1.0f);
    EXPECT_GE(scroll->min.x, 0.0f);
    EXPECT_LE(scroll->max.x, panel->min.x + 0.5f) << "the main column is left of the preview";
    for (const char* shown : {"Ann", "Outline", "the site"}) {
        const Item* item = ui.find(std::string("preview_panel/") + shown);
        EXPECT_NE(item, nullptr) << shown << '\n' << ui.dump();
    }
    // Hovering the link's text shows its target in a tooltip.
    ASSERT_TRUE(ui.hover("the site"));
    EXPECT_TRUE(ui.tooltip_shows("https://example.com/a"));

    // Redrawing unchanged text must not parse it again. A single typed character must trigger at
    // least one new parse.
    const auto parsed = ui::markdown_parse_count();
    ui.frame(5);
    EXPECT_EQ(ui::markdown_parse_count(), parsed) << "the editor's cache keeps the parsed text";
    type_into_text("!");
    EXPECT_GT(ui::markdown_parse_count(), parsed);
}

TEST_F(DocumentPreview, APictureWiderThan512IsShownAt512) {
    // The picture is written next to the working directory so the relative path in the markdown
    // finds it.
    write_file(fs::current_path() / "wide.png", png_bytes(1024, 256));
    open_saved("d1", "Intro", "![wide](wide.png)");
    ImGui::GetIO().DisplaySize = ImVec2(2000.0f, 800.0f);
    // A 2000-wide host leaves room for the picture, so only the 512 limit constrains its width.
    ui.set_draw([&] { in_window("Host", [&] { show_content_editor(editor, settings); }, ImVec2(2000.0f, 800.0f)); });
    editor.preview = true;
    ui.frame(3);
    const Item* picture = nullptr;
    // The last image item in the probe is taken as the picture.
    for (const Item& item : ui.items())
        if (item.kind == ui::probe::Kind::image) picture = &item;
    ASSERT_NE(picture, nullptr) << ui.dump();
    EXPECT_FLOAT_EQ(picture->max.x - picture->min.x, 512.0f);
    // The height keeps the aspect ratio: 256 × 512 / 1024 = 128.
    EXPECT_FLOAT_EQ(picture->max.y - picture->min.y, 128.0f);
}

TEST_F(DocumentEditor, TheAppShowsAnOpenDocumentBetweenItsSidePanels) {
    App app = new_app();
    // No document is open yet, so the app shows no text box.
    ui.set_draw([&] { app.update(); });
    ui.frame(2);
    EXPECT_EQ(ui.find(text_box), nullptr);
    open_saved("d1", "Intro");
    // The app holds its own editor. open_saved only wrote the file and set the fixture's editor,
    // which the app's draw does not use.
    app.content_editor = content_editor_from_section(stored("d1"));
    ui.set_draw([&] { app.update(); });
    ui.frame(2);
    const Item* box = ui.find("central/" + std::string(text_box));
    ASSERT_NE(box, nullptr) << ui.dump();
    const Item* left = ui.find("file_browser");
    const Item* right = ui.find("templates");
    ASSERT_TRUE(left && right);
    const Item* central = ui.find("central");
    ASSERT_NE(central, nullptr);
    // The central area starts exactly where the file browser ends and ends exactly where the
    // templates panel begins.
    EXPECT_FLOAT_EQ(central->min.x, left->max.x);
    EXPECT_FLOAT_EQ(central->max.x, right->min.x);
}

}  // namespace
}  // namespace velmora::testing_support
