// Whether an editor holds edits, for every kind of record: drawn as opened,
// edited, saved by the editor's own shortcut, and saved by the guard, which
// gives a failure's line when a folder stands where the file should be.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "editors/content_editor/content_editor_view.hpp"
#include "main/item_editor_view.hpp"
#include "main/unsaved_guard.hpp"
#include "support/pictures.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"

namespace velmora::testing_support {
namespace {

namespace fs = std::filesystem;

constexpr const char* tag_g1 = R"({"id": "g1", "name": "Red", "description": "", "color": [200, 0, 0, 255]})";
constexpr const char* tag_g2 = R"({"id": "g2", "name": "Blue", "description": "", "color": [0, 0, 200, 255]})";

// Returns the record behind the editor's owning pointer; std::get throws std::bad_variant_access
// when the editor holds another kind, so tags, which the editor holds by value, are reached with
// std::get<Tag> instead.
template <class T>
T& held(ItemEditor& editor) {
    return *std::get<std::unique_ptr<T>>(editor);
}

// Clears the record's flag, as every edit in the editors does.
void mark_unsaved(ItemEditor& editor) {
    // A tag is held by value and so is reached with '.', every other record through its pointer;
    // an EmptyEditor has no record and is left as it is.
    std::visit(
        [](auto& h) {
            using H = std::remove_cvref_t<decltype(h)>;
            if constexpr (std::is_same_v<H, Tag>) h.saved = false;
            else if constexpr (!std::is_same_v<H, EmptyEditor>) h->saved = false;
        },
        editor);
}

// SetUp runs once per test, and the kind-by-kind test calls it again after each project reset, so
// each kind starts from the four record folders and the two stored tags.
class UnsavedGuardTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        for (const char* folder : {"templates", "objects", "notes", "documents"})
            fs::create_directories(project_path(folder));
        write_project_file("tags/g1.json", tag_g1);
        write_project_file("tags/g2.json", tag_g2);
    }
    // A folder where the record's file should be: every write of it fails.
    void block(const std::string& file) {
        // Any file already stored at that path goes first, so the folder takes its place.
        fs::remove_all(project_path(file));
        fs::create_directories(project_path(file));
    }
};

struct KindCase {
    const char* kind;
    // For the asset this is the renamed path: the edit puts "x" in front of "map.bin", so the save
    // renames to "xmap.bin", and blocking that path makes the rename fail.
    const char* file;  // where the record is stored
    // Runs after SetUp; the tag kind writes nothing because SetUp already stored g1.
    std::function<void()> write_fixture;
    std::function<ItemEditor()> open;  // as the explorer opens it
    std::function<void(ItemEditor&)> edit;  // one stored field changed
    const char* failure;  // how a failed save's line starts
    // What record_label must give once the record is edited.
    const char* label;
};

// Each record as stored holds what drawing its editor evens out: tags out of
// order, unset descriptions.
const KindCase kind_cases[] = {
    {"template", "templates/t1.json",
     [] {
         // The edit flips the one field's required flag with ^= true, so the second edit puts it
         // back to its opened value, which still differs from the last save.
         write_file(project_dir() / "templates/t1.json",
                    R"({"name": "Person", "id": "t1", "description": null, "fields": [)"
                    R"({"name": "Age", "field_type": "Number", "required": false, "description": null}]})");
     },
     [] { return item_editor_for_template(copy_template_for_editing(*load_template("t1"))); },
     [](ItemEditor& e) { held<Template>(e).fields[0].required ^= true; }, "Failed to save: ", "Template: Person"},
    {"object", "objects/o1.json",
     [] {
         // The object names this template by template_id, and its Number field type matches the
         // {"Number": 3.0} value; the edit reaches it through std::get<field_value::Number>, which
         // throws for any other kind of value, so Age goes 3.0, 4.0, 5.0 over the two edits.
         write_file(project_dir() / "templates/t1.json",
                    R"({"name": "Person", "id": "t1", "fields": )"
                    R"([{"name": "Age", "field_type": "Number", "required": false}]})");
         write_file(project_dir() / "objects/o1.json",
                    R"({"id": "o1", "template_id": "t1", "name": "Ada", )"
                    R"("fields": {"Age": {"Number": 3.0}}, "tags": ["g2", "g1"]})");
     },
     [] { return item_editor_for_object(copy_object_for_editing(*load_object("o1"))); },
     [](ItemEditor& e) { std::get<field_value::Number>(held<ObjectInstance>(e).fields["Age"]).number += 1.0; },
     "Failed to save: ", "Object: Ada"},
    {"note", "notes/n1.json",
     [] { write_file(project_dir() / "notes/n1.json", R"({"name": "Harbour", "tags": ["g2", "g1", "g2"]})"); },
     [] { return item_editor_for_note(clone_note(*load_note("n1"))); },
     [](ItemEditor& e) { held<Note>(e).content += "The lamp."; }, "Failed to save: ", "Note: Harbour"},
    {"tag, which opens unsaved", "tags/g1.json", [] {},
     [] { return ItemEditor(copy_tag_for_editing(*load_tag("g1"))); },
     [](ItemEditor& e) { std::get<Tag>(e).color[0] += 10; }, "Failed to save: ", "Tag: Red"},
    {"asset", "assets/xmap.bin", [] { write_file(project_dir() / "assets/map.bin", "not a picture"); },
     [] { return ItemEditor(std::make_unique<AssetEditor>(new_asset_editor("map.bin"))); },
     [](ItemEditor& e) { held<AssetEditor>(e).name.insert(0, "x"); }, "Failed to rename file: ", "Asset: xmap.bin"},
};

// Each kind goes the same way: drawn as opened, edited, a guard save that fails against a blocked
// path, the editor's own Ctrl+S, a second edit, and then a guard save that succeeds.
TEST_F(UnsavedGuardTest, EveryKindHoldsEditsOnlyWhileItsStoredFieldsDifferFromTheLastSave) {
    FakeUploads uploads;
    Explorer explorer = new_explorer();
    for (const KindCase& c : kind_cases) {
        SCOPED_TRACE(c.kind);
        // The project is cleared and SetUp is run again, so one kind's files never reach the next.
        reset_project();
        SetUp();
        c.write_fixture();
        ItemEditor editor = c.open();
        Baseline baseline;
        // The baseline is taken before any frame, so the check after drawing shows that sorting
        // tags and filling unset fields while drawing is not counted as an edit.
        reset_baseline(baseline, editor);
        UiDriver ui([&] { in_window("templates", [&] { show_item_editor(editor, explorer); }, ImVec2(300, 600)); });
        ui.frame(2);
        EXPECT_FALSE(holds_edits(baseline, editor)) << "drawn as opened\n" << ui.dump();

        const auto edit = [&] {
            c.edit(editor);
            // Both are needed, as every editor's edit changes a field and clears the flag
            // together.
            mark_unsaved(editor);
        };
        edit();
        EXPECT_TRUE(holds_edits(baseline, editor));
        EXPECT_EQ(record_label(editor), c.label);

        // From here every write of the record's path fails, so the guard's save must come back
        // with a message.
        block(c.file);
        testing::internal::CaptureStderr();
        // Stdout is captured only to keep it out of the test log; it is thrown away.
        testing::internal::CaptureStdout();
        const auto failed = save_editor_record(editor);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // ASSERT returns from the whole test, so the kinds after a failing one are not run.
        ASSERT_TRUE(failed.has_value());
        EXPECT_TRUE(failed->starts_with(c.failure)) << *failed;
        // The returned line must also appear in stderr, as the editor prints it.
        EXPECT_NE(err.find(*failed), std::string::npos) << "reported as the editor does: " << err;
        EXPECT_TRUE(holds_edits(baseline, editor)) << "a failed save leaves the edits standing";

        // The blocking folder is removed so Ctrl+S can write, and the record must come back as a
        // regular file.
        fs::remove_all(project_path(c.file));
        testing::internal::CaptureStdout();
        ui.ctrl_s();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(holds_edits(baseline, editor)) << "the editor's own save is the new baseline";
        EXPECT_TRUE(fs::is_regular_file(project_path(c.file)));

        // A second edit after Ctrl+S, for example the object's Age going from 4.0 to 5.0, must
        // count against the new baseline.
        edit();
        EXPECT_TRUE(holds_edits(baseline, editor));
        testing::internal::CaptureStdout();
        // nullopt means the guard's save succeeded.
        EXPECT_EQ(save_editor_record(editor), std::nullopt);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(holds_edits(baseline, editor)) << "the guard's own save is the new baseline";
    }
}

// A new field's name, the preview switch and an open error window are never stored, so changing
// them after the baseline is no edit.
TEST_F(UnsavedGuardTest, WhatIsNeverStoredIsNoEdit) {
    ItemEditor tmpl = item_editor_for_template(new_template());
    ItemEditor tag = create_tag();
    Baseline tmpl_baseline, tag_baseline;
    reset_baseline(tmpl_baseline, tmpl);
    reset_baseline(tag_baseline, tag);
    held<Template>(tmpl).new_field_name = "Born";
    held<Template>(tmpl).new_field_on_preview = true;
    held<Template>(tmpl).error = new_error_popup("You must save the template before creating a new instance!");
    std::get<Tag>(tag).error = new_error_popup(std::string(TAG_NAME_EMPTY_MESSAGE));
    EXPECT_FALSE(holds_edits(tmpl_baseline, tmpl)) << "the add-field form and the error window";
    EXPECT_FALSE(holds_edits(tag_baseline, tag));
}

// With no name set, the label falls back to the tag's id, the save is refused with the tag's
// message, no file is written, and the edit stays held.
TEST_F(UnsavedGuardTest, ATagWithoutANameIsRefusedWithTheTagsOwnMessage) {
    ItemEditor editor = create_tag();
    Baseline baseline;
    reset_baseline(baseline, editor);
    std::get<Tag>(editor).description = "warm";
    EXPECT_TRUE(holds_edits(baseline, editor));
    EXPECT_EQ(record_label(editor), "Tag: [id: " + std::get<Tag>(editor).id + "]");
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_editor_record(editor), std::optional<std::string>("Failed to save: Tag name cannot be empty"));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(project_file_exists("tags/" + std::get<Tag>(editor).id + ".json"));
    EXPECT_TRUE(holds_edits(baseline, editor));
}

// A document has its own ContentEditor and baseline: sorting its tags while drawing, clearing its
// saved flag, and typing a change and then erasing it all leave nothing held; only a live change
// does.
TEST_F(UnsavedGuardTest, ADocumentHoldsEditsOnlyWhileOpenAndChangedNotWhenItsFlagAloneIsCleared) {
    write_project_file("documents/d1.json",
                       R"({"title": "Intro", "id": "d1", "description": "", "tags": ["g2", "g1"], )"
                       R"("content": "Dawn.", "parent": null})");
    ContentEditor editor = content_editor_from_section(*load_content_section("d1"));
    ProjectSettings settings = default_project_settings();
    Baseline baseline;
    reset_baseline(baseline, editor);
    UiDriver ui([&] { show_content_editor_host(editor, settings); });
    ui.frame(2);
    EXPECT_EQ(editor.section.tags, (std::vector<std::string>{"g1", "g2"})) << "drawing sorted the tags";
    EXPECT_FALSE(holds_edits(baseline, editor));

    ASSERT_TRUE(ui.right_click("MainEditor_editor"));
    EXPECT_TRUE(ui.shows("AI Actions"));
    // Clicking elsewhere closes the context menu without picking anything.
    ASSERT_TRUE(ui.click("top_grid/Name"));  // closes the menu
    EXPECT_FALSE(ui.shows("AI Actions"));
    EXPECT_FALSE(editor.section.saved) << "the context menu cleared the flag";
    EXPECT_FALSE(holds_edits(baseline, editor));

    ASSERT_TRUE(ui.click("MainEditor_editor"));
    ui.type("x");
    EXPECT_TRUE(holds_edits(baseline, editor));
    ui.press_key(keys::backspace);
    EXPECT_EQ(editor.section.content, "Dawn.");
    // Backspace takes back the typed "x", so the content equals the stored "Dawn." again.
    EXPECT_FALSE(holds_edits(baseline, editor)) << "typed back to what was opened";
    ui.type("x");
    EXPECT_EQ(record_label(editor), "Document: Intro");
    // Once open is false the document counts as dropped, whatever its content.
    editor.open = false;
    EXPECT_FALSE(holds_edits(baseline, editor)) << "a closed document is already dropped";
}

// The callback counts each ask and answers with allow: a refused close leaves the window open and
// drawn on the next frame, and an allowed one sets open to false.
TEST_F(UnsavedGuardTest, ThePopOutsCloseControlAsksFirstAndCloseOnlyWhenAllowed) {
    ContentEditor editor = content_editor_from_section(new_content_section());
    editor.pop_out = true;
    ProjectSettings settings = default_project_settings();
    int asked = 0;
    bool allow = false;
    UiDriver ui([&] {
        show_content_editor_host(editor, settings, [&] {
            ++asked;
            return allow;
        });
    });
    ImGui::GetIO().DisplaySize = ImVec2(1200.0f, 1000.0f);  // the whole window on screen
    ui.frame(2);
    ASSERT_TRUE(ui.close_window("Editor"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(editor.open);
    ui.frame();
    EXPECT_NE(ui.find("Editor/Save"), nullptr) << "the window shows again";
    allow = true;
    ASSERT_TRUE(ui.close_window("Editor"));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(editor.open);
}

}  // namespace
}  // namespace velmora::testing_support
