// The explorer inside whole App frames: its sections, rows and the slots the
// left panel applies, over real record files.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "main/app.hpp"
#include "support/app_fixture.hpp"
#include "support/keys.hpp"
#include "ui/icons.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing_support::UiDriver;
using ui::probe::Item;
using ui::probe::Kind;

// A template with no fields, written as JSON; the tests give two of these files the same id.
std::string template_json(const std::string& id, const std::string& name) {
    return R"({"name": ")" + name + R"(", "id": ")" + id + R"(", "description": null, "fields": []})";
}

// An object tied to its template only by template_id, which may name a template that is missing or
// be empty.
std::string object_json(const std::string& id, const std::string& template_id, const std::string& name) {
    return R"({"id": ")" + id + R"(", "template_id": ")" + template_id + R"(", "name": ")" + name +
           R"(", "fields": {}, "tags": []})";
}

// An empty parent is written as JSON null, any other as a quoted id; content is "text of " plus
// the id, so id "c" gives "text of c".
std::string document_json(const std::string& id, const std::string& title, const std::string& parent) {
    const std::string parent_json = parent.empty() ? "null" : "\"" + parent + "\"";
    return R"({"title": ")" + title + R"(", "id": ")" + id + R"(", "content": "text of )" + id +
           R"(", "parent": )" + parent_json + "}";
}

// SetUp starts the App on the fixture's project; files written later in a test body show up only
// after the next frame.
class ExplorerView : public testing_support::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_app(0);
    }

    // Labels and selectables of the left panel, top to bottom.
    std::vector<std::string> explorer_texts() const {
        // Only labels and selectables of the left panel count; the stable sort by top edge keeps
        // the drawing order of items on the same row.
        std::vector<const Item*> found;
        for (const Item& item : ui_->items())
            if (item.window == "file_browser" && (item.kind == Kind::label || item.kind == Kind::selectable))
                found.push_back(&item);
        std::stable_sort(found.begin(), found.end(), [](const Item* a, const Item* b) { return a->min.y < b->min.y; });
        std::vector<std::string> texts;
        for (const Item* item : found) texts.push_back(item->label);
        return texts;
    }
    // How often a text is drawn in the left panel.
    long shown_count(std::string_view text) const {
        auto texts = explorer_texts();
        return std::count(texts.begin(), texts.end(), std::string(text));
    }
    // Each of these returns null while item_editor holds a different kind of editor.
    const Template* template_in_editor() {
        auto* held = std::get_if<std::unique_ptr<Template>>(&app_->item_editor);
        return held != nullptr ? held->get() : nullptr;
    }
    const ObjectInstance* object_in_editor() {
        auto* held = std::get_if<std::unique_ptr<ObjectInstance>>(&app_->item_editor);
        return held != nullptr ? held->get() : nullptr;
    }
    const Note* note_in_editor() {
        auto* held = std::get_if<std::unique_ptr<Note>>(&app_->item_editor);
        return held != nullptr ? held->get() : nullptr;
    }
    const AssetEditor* asset_in_editor() {
        auto* held = std::get_if<std::unique_ptr<AssetEditor>>(&app_->item_editor);
        return held != nullptr ? held->get() : nullptr;
    }
};

// Only Assets has no "+"; every section's toggle starts checked.
TEST_F(ExplorerView, EmptyProjectShowsFiveSectionsAndFourPlusButtons) {
    ui().frame(2);
    EXPECT_EQ(explorer_texts(), (std::vector<std::string>{"Templates", "Notes", "Projects", "Tags", "Assets"}));
    for (const char* section : {"templates", "notes", "projects", "tags"})
        EXPECT_NE(ui().find(std::string("file_browser/") + section + "/+"), nullptr) << section;
    EXPECT_TRUE(ui().find_all("file_browser/assets/+").empty()) << "the Assets header has no \"+\"";
    for (const char* section : {"templates", "notes", "projects", "tags", "assets"}) {
        const Item* toggle = ui().find(std::string("file_browser/") + section + "/toggle");
        ASSERT_NE(toggle, nullptr) << section;
        EXPECT_TRUE(toggle->checked) << section << " is open when first shown";
    }
}

// A new template is not listed until it is saved. The tag is held in item_editor by value, unlike
// the records held by pointer, and gets a non-empty id.
TEST_F(ExplorerView, EachPlusOpensANewUnsavedRecordThatIsListedOnlyOnceSaved) {
    ui().frame();
    ASSERT_TRUE(ui().click("file_browser/templates/+"));
    const Template* tmpl = template_in_editor();
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(tmpl->name, "New Template");
    EXPECT_FALSE(tmpl->saved);
    EXPECT_EQ(shown_count("New Template"), 0) << "not listed before it is saved";

    ASSERT_TRUE(ui().click("file_browser/notes/+"));
    ASSERT_NE(note_in_editor(), nullptr);
    EXPECT_FALSE(note_in_editor()->saved);

    ASSERT_TRUE(ui().click("file_browser/tags/+"));
    ASSERT_TRUE(std::holds_alternative<Tag>(app().item_editor));
    const std::string tag_id = std::get<Tag>(app().item_editor).id;
    EXPECT_FALSE(tag_id.empty());

    // pop_out is set first, to show that a new document still opens in the central area.
    app().content_editor.pop_out = true;
    ASSERT_TRUE(ui().click("file_browser/projects/+"));
    EXPECT_TRUE(app().content_editor.open);
    EXPECT_FALSE(app().content_editor.pop_out) << "a new document opens in the central area";
    EXPECT_FALSE(app().content_editor.section.parent.has_value());
    EXPECT_TRUE(std::holds_alternative<Tag>(app().item_editor)) << "the document slot leaves the item editor alone";

    // Saved, the template shows from the next frame on.
    Template record = new_template();
    record.name = "Ship";
    ASSERT_TRUE(save_template(record));
    ui().frame();
    // Exactly one row, so the saved template is not listed twice.
    EXPECT_EQ(shown_count("Ship"), 1);
}

// The click is made by hand: the mouse moves, presses and releases in separate frames.
TEST_F(ExplorerView, AChoiceShowsInTheRightPanelInTheFrameOfTheClick) {
    ui().frame(2);
    ASSERT_TRUE(ui().shows("No template loaded to edit."));
    const Item* plus = ui().find("file_browser/notes/+");
    ASSERT_NE(plus, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    // The centre of the "+" rectangle.
    io.MousePos = ImVec2((plus->min.x + plus->max.x) / 2, (plus->min.y + plus->max.y) / 2);
    ui().frame();
    io.MouseDown[0] = true;
    ui().frame();
    io.MouseDown[0] = false;
    ui().frame();  // the click acts in this frame
    EXPECT_NE(note_in_editor(), nullptr);
    // In the release frame the right panel already draws the note editor, so the explorer's choice
    // is applied before the right panel is drawn.
    EXPECT_FALSE(ui().shows("No template loaded to edit.")) << "the right panel drew the new editor, not the old one";
}

TEST_F(ExplorerView, TemplateRowsListTheirObjectsAndOpenThem) {
    write_project_file("templates/t1.json", template_json("t1", "Person"));
    // Two templates share id t1, so an object of t1 is listed under both rows.
    write_project_file("templates/t2.json", template_json("t1", "People again"));  // the same id twice
    write_project_file("templates/t3.json", template_json("t3", "Place"));
    write_project_file("objects/o1.json", object_json("o1", "t1", "Aria"));
    write_project_file("objects/o2.json", object_json("o2", "t3", "Harbour"));
    // "gone" is no template's id, so Orphan ends up in the row for objects without a template.
    write_project_file("objects/o3.json", object_json("o3", "gone", "Orphan"));
    ui().frame(2);
    EXPECT_EQ(shown_count("Aria"), 2) << "listed under both templates of id t1";
    EXPECT_EQ(shown_count("Harbour"), 1);
    EXPECT_EQ(shown_count("Orphan"), 1) << "an object of no listed template has a row of its own";
    const Item* toggle = ui().find("file_browser/templates/Place/toggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->checked) << "template rows are open when first shown";

    // Object rows are addressed through their template's name; an object read from disk opens as
    // saved.
    ASSERT_TRUE(ui().click("file_browser/templates/Place/Harbour"));
    ASSERT_NE(object_in_editor(), nullptr);
    EXPECT_EQ(object_in_editor()->id, "o2");
    EXPECT_TRUE(object_in_editor()->saved);

    // The row's "+" makes a new object of that template, with an id other than o2's, unsaved.
    ASSERT_TRUE(ui().click("file_browser/templates/Place/+"));
    ASSERT_NE(object_in_editor(), nullptr);
    EXPECT_EQ(object_in_editor()->template_id, "t3");
    EXPECT_NE(object_in_editor()->id, "o2");
    EXPECT_FALSE(object_in_editor()->saved);

    // The template's own label inside its row opens the template itself.
    ASSERT_TRUE(ui().click("file_browser/templates/Place/Place"));
    ASSERT_NE(template_in_editor(), nullptr);
    EXPECT_EQ(template_in_editor()->id, "t3");

    // Closing a row hides its objects; the others stay.
    ASSERT_TRUE(ui().click("file_browser/templates/Place/toggle"));
    EXPECT_EQ(shown_count("Harbour"), 0);
    EXPECT_EQ(shown_count("Aria"), 2);
}

TEST_F(ExplorerView, TemplateRowLabelsSitAsDocumentRowLabelsDo) {
    write_project_file("templates/t1.json", template_json("t1", "Person"));
    write_project_file("documents/a.json", document_json("a", "Book", ""));
    ui().frame(2);
    // How far below its "+" a row's label and its toggle sit.
    const auto offsets = [&](const std::string& scope, const std::string& title) {
        const Item* plus = ui().find(scope + "+");
        const Item* toggle = ui().find(scope + "toggle");
        const Item* label = nullptr;
        // Several items may carry the title; only a selectable is kept, the last one found.
        for (const Item* item : ui().find_all(scope + title))
            if (item->kind == Kind::selectable) label = item;
        EXPECT_TRUE(plus && toggle && label) << ui().dump();
        // Returns zeros once the expectation above has failed, so no null item is dereferenced.
        if (!plus || !toggle || !label) return std::pair(0.0f, 0.0f);
        return std::pair(label->min.y - plus->min.y, toggle->min.y - plus->min.y);
    };
    EXPECT_EQ(offsets("file_browser/templates/Person/", "Person"), offsets("file_browser/projects/a/", "Book"));
}

TEST_F(ExplorerView, ObjectsWhoseTemplateIsGoneAreListedInALastRow) {
    write_project_file("templates/t1.json", template_json("t1", "Person"));
    write_project_file("objects/o1.json", object_json("o1", "t1", "Aria"));
    ui().frame(2);
    // The row exists only while some object's template is missing.
    EXPECT_FALSE(ui().shows("Objects without a template")) << "no such row while every object has its template";

    write_project_file("objects/o2.json", object_json("o2", "deleted", "Lost one"));
    // One object names a deleted template and one has an empty template id; both go to the last
    // row.
    write_project_file("objects/o3.json", object_json("o3", "", "Lost two"));
    ui().frame(2);
    const auto texts = explorer_texts();
    const auto at = [&](const char* t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
    // The row comes after the last object of a listed template, before Notes, and above the
    // objects it lists.
    EXPECT_LT(at("Aria"), at("Objects without a template")) << "the last row of Templates";
    EXPECT_LT(at("Objects without a template"), at("Notes"));
    EXPECT_LT(at("Objects without a template"), at("Lost one"));
    EXPECT_EQ(shown_count("Aria"), 1) << "an object of a listed template stays under it only";

    ASSERT_TRUE(ui().click("file_browser/templates/objects_without_template/Lost one"));
    ASSERT_NE(object_in_editor(), nullptr);
    EXPECT_EQ(object_in_editor()->id, "o2");
    // The object editor shows which template id could not be found.
    EXPECT_TRUE(ui().shows("Template not found: deleted"));

    // Deleting the template leaves its objects in reach.
    fs::remove(project_path("templates/t1.json"));
    ui().frame();
    EXPECT_EQ(shown_count("Aria"), 1);
    ASSERT_TRUE(ui().click("file_browser/templates/objects_without_template/Aria"));
    EXPECT_EQ(object_in_editor()->id, "o1");
    EXPECT_TRUE(ui().shows("Template not found: t1"));
}

TEST_F(ExplorerView, ClickingARowDiscardsUnsavedEditsAndShowsTheRecordAsStored) {
    write_project_file("templates/t1.json", template_json("t1", "Person"));
    write_project_file("notes/n1.json", R"({"name": "Harbour", "content": "as stored", "subject": "", "tags": []})");
    write_project_file("tags/g1.json", R"({"id": "g1", "name": "Red", "description": "", "color": [200, 0, 0, 255]})");
    ui().frame();
    // variant is the item_editor index each row must leave: 2 for a note, 0 for a template, 3 for
    // a tag.
    struct Case {
        const char* row;
        std::size_t variant;
    } cases[] = {
        {"file_browser/notes/Harbour", 2},
        {"file_browser/templates/Person/Person", 0},
        {"file_browser/tags/Red", 3},
    };
    for (const Case& c : cases) {
        // An edited, unsaved record in the right panel.
        Template edited = new_template();
        edited.name = "half typed";
        // The unsaved template is put straight into item_editor before every click.
        app().item_editor = item_editor_for_template(std::move(edited));
        ASSERT_TRUE(ui().click(c.row)) << c.row;
        ASSERT_EQ(app().item_editor.index(), c.variant) << c.row;
        // Only the template row leaves a template, and it must be the stored Person, not the
        // edited name.
        if (const Template* t = template_in_editor()) {
            EXPECT_EQ(t->name, "Person");
        }
    }
    // The note as on disk; the tag counts as unsaved as every tag read from disk does.
    ASSERT_TRUE(ui().click("file_browser/notes/Harbour"));
    ASSERT_NE(note_in_editor(), nullptr);
    EXPECT_EQ(note_in_editor()->content, "as stored");
    EXPECT_TRUE(note_in_editor()->saved);
    ASSERT_TRUE(ui().click("file_browser/tags/Red"));
    EXPECT_EQ(std::get<Tag>(app().item_editor).id, "g1");
    EXPECT_FALSE(std::get<Tag>(app().item_editor).saved);
}

TEST_F(ExplorerView, DocumentTreeShowsChildrenUnderOpenRowsOnly) {
    write_project_file("documents/a.json", document_json("a", "Book", ""));
    write_project_file("documents/b.json", document_json("b", "Chapter", "a"));
    write_project_file("documents/c.json", document_json("c", "Scene", "b"));
    // "removed" is no document's id, so Lost is listed at the top level.
    write_project_file("documents/d.json", document_json("d", "Lost", "removed"));
    write_project_file("documents/g.json", document_json("g", "", ""));
    ui().frame(2);
    for (const char* title : {"Chapter", "Scene"}) EXPECT_EQ(shown_count(title), 0) << title;
    EXPECT_EQ(shown_count("Lost"), 1) << "a parent that is not listed puts the document at the top level";
    EXPECT_EQ(shown_count("Book"), 1);
    // Only g has an empty title, so exactly one empty label is drawn.
    EXPECT_EQ(shown_count(""), 1) << "the empty title is a row of its own";
    const Item* toggle = ui().find("file_browser/projects/a/toggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->checked) << "document rows are closed when first shown";

    ASSERT_TRUE(ui().click("file_browser/projects/a/toggle"));
    EXPECT_EQ(shown_count("Chapter"), 1);
    EXPECT_EQ(shown_count("Scene"), 0) << "a child under a closed row";
    ASSERT_TRUE(ui().click("file_browser/projects/b/toggle"));
    EXPECT_EQ(shown_count("Scene"), 1);
    const auto texts = explorer_texts();
    const auto at = [&](const char* t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
    EXPECT_LT(at("Book"), at("Chapter"));
    EXPECT_LT(at("Chapter"), at("Scene"));

    // The label opens a copy of the section, in the central area even when the
    // editor was popped out.
    app().content_editor.pop_out = true;
    // The address names b and c but leaves out a, and the click still reaches Scene under Book and
    // Chapter.
    ASSERT_TRUE(ui().click("file_browser/projects/b/c/Scene"));
    EXPECT_EQ(app().content_editor.section.id, "c");
    EXPECT_EQ(app().content_editor.section.content, "text of c");
    EXPECT_TRUE(app().content_editor.open);
    EXPECT_FALSE(app().content_editor.pop_out);

    // The empty-titled row's "+" makes a child of it.
    ASSERT_TRUE(ui().click("file_browser/projects/g/+"));
    // The child's title is the parent's title followed by " (Child)"; an empty parent title gives
    // " (Child)".
    EXPECT_EQ(app().content_editor.section.title, " (Child)");
    EXPECT_EQ(app().content_editor.section.parent, std::optional<std::string>("g"));
    EXPECT_FALSE(app().content_editor.section.saved);

    // A removed parent moves its branch to the top level, which keeps it in reach.
    fs::remove(project_path("documents/a.json"));
    ui().frame();
    EXPECT_EQ(shown_count("Book"), 0);
    EXPECT_EQ(shown_count("Chapter"), 1);
    // A row of the top level now, closed as a row first shown there is.
    ASSERT_TRUE(ui().click("file_browser/projects/b/toggle"));
    EXPECT_EQ(shown_count("Scene"), 1) << "under its parent as before";
}

// Documents on a cycle of parents, and below one, are listed at the top level;
// a row never lists a document of its own path again, so the tree ends.
TEST_F(ExplorerView, DocumentsOnACycleOfParentsAreListedAtTheTopLevel) {
    // a has a child k; s is its own parent; e and f are each other's parent; h hangs below e.
    write_project_file("documents/a.json", document_json("a", "Book", ""));
    write_project_file("documents/k.json", document_json("k", "Kid", "a"));
    write_project_file("documents/s.json", document_json("s", "Self", "s"));
    write_project_file("documents/e.json", document_json("e", "Loop one", "f"));
    write_project_file("documents/f.json", document_json("f", "Loop two", "e"));
    write_project_file("documents/h.json", document_json("h", "Hanger", "e"));
    ui().frame(2);
    for (const char* id : {"a", "s", "e", "f", "h"})
        EXPECT_NE(ui().find(std::string("file_browser/projects/") + id + "/toggle"), nullptr) << id << ui().dump();
    // Kid is reached from Book, and Hanger, below the e and f cycle, is listed at the top level.
    EXPECT_EQ(shown_count("Kid"), 0) << "reached from Book, so not at the top level";
    EXPECT_EQ(shown_count("Hanger"), 1);

    ASSERT_TRUE(ui().click("file_browser/projects/s/toggle"));
    EXPECT_EQ(shown_count("Self"), 1) << "not under itself";
    ASSERT_TRUE(ui().click("file_browser/projects/e/toggle"));
    // Under the opened e, f and h are listed once more, beside their top-level rows.
    EXPECT_EQ(shown_count("Loop two"), 2);
    EXPECT_EQ(shown_count("Hanger"), 2);
    ASSERT_TRUE(ui().click("file_browser/projects/e/f/toggle"));
    // Under e/f, e is on the row's path, so only the top-level Loop one is drawn.
    EXPECT_EQ(shown_count("Loop one"), 1) << "Loop one is on the path of its row under Loop two";
    EXPECT_EQ(ui().find("file_browser/projects/e/f/e/toggle"), nullptr);
    // Addresses match scopes left out, so the top level's row is aimed at by its scopes.
    const auto top_toggle = [&](const char* id) -> const Item* {
        for (const Item& item : ui().items())
            if (item.kind == Kind::toggle && item.scope == std::vector<std::string>{"projects", id}) return &item;
        return nullptr;
    };
    const Item* f = top_toggle("f");
    ASSERT_NE(f, nullptr);
    ImGui::GetIO().MousePos = ImVec2((f->min.x + f->max.x) / 2, (f->min.y + f->max.y) / 2);
    ui().frame();
    ImGui::GetIO().MouseDown[0] = true;
    ui().frame();
    ImGui::GetIO().MouseDown[0] = false;
    ui().frame(2);
    ASSERT_TRUE(top_toggle("f")->checked);
    // The top-level f now lists e too, so Loop one is drawn twice.
    EXPECT_EQ(shown_count("Loop one"), 2) << "under Loop two at the top level";

    ASSERT_TRUE(ui().click("file_browser/projects/e/f/Loop two"));
    EXPECT_EQ(app().content_editor.section.id, "f");
    // A self-parented document still gets its child with s as parent.
    ASSERT_TRUE(ui().click("file_browser/projects/s/+"));
    EXPECT_EQ(app().content_editor.section.parent, std::optional<std::string>("s"));
}

// The text box of a newly opened document starts at its top with the caret at
// its start, whatever the box of the document before showed: a Shift+click at
// the box's top-left corner then selects nothing, and "X" lands first.
TEST_F(ExplorerView, ANewlyOpenedDocumentStartsAtItsTopWithTheCaretAtItsStart) {
    std::string first, second;
    // Eighty lines per document. The "\\n" is a backslash and n in the JSON text, which the reader
    // turns into a single newline, so the text in memory is 79 characters shorter than the C++
    // string.
    for (int i = 0; i < 80; ++i) {
        first += (i == 0 ? "" : "\\n") + std::string("first ") + std::to_string(i);
        second += (i == 0 ? "" : "\\n") + std::string("second ") + std::to_string(i);
    }
    write_project_file("documents/d1.json", R"({"title": "First", "id": "d1", "content": ")" + first + R"("})");
    write_project_file("documents/d2.json", R"({"title": "Second", "id": "d2", "content": ")" + second + R"("})");
    ui().frame(2);
    // Six pixels inside the box's corner, with Shift held through press and release; a caret left
    // at the end would turn this click into a selection of the whole text.
    const auto shift_click_top_left = [&] {
        const Item* box = ui().find("central/MainEditor_editor");
        ASSERT_NE(box, nullptr);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(box->min.x + 6.0f, box->min.y + 6.0f);
        io.KeyShift = io.KeysDown[testing_support::keys::left_shift] = true;
        ui().frame();
        io.MouseDown[0] = true;
        ui().frame();
        io.MouseDown[0] = false;
        ui().frame();
        io.KeyShift = io.KeysDown[testing_support::keys::left_shift] = false;
        ui().frame();
    };
    // Ctrl+End moves the caret to the end and scrolls the box to its bottom, the state the next
    // document must not inherit.
    const auto to_the_end = [&] {
        ASSERT_TRUE(ui().click("central/MainEditor_editor"));
        ui().press_key(testing_support::keys::end, {.ctrl = true});
    };

    ASSERT_TRUE(ui().click("file_browser/projects/First"));
    to_the_end();
    ASSERT_TRUE(ui().click("file_browser/projects/Second"));
    shift_click_top_left();
    ui().type("X");
    EXPECT_EQ(app().content_editor.section.content.substr(0, 10), "Xsecond 0\n");
    // One character per newline plus the typed X: second.size() - 79 + 1. With text selected, X
    // would have replaced it and the size would be smaller.
    EXPECT_EQ(app().content_editor.section.content.size(), second.size() - 79 + 1) << "nothing was selected";

    // The same document opened again starts afresh too.
    ASSERT_TRUE(ui().click("file_browser/projects/First"));
    // Typing X edited Second, so leaving it asks; Discard drops that edit.
    ASSERT_TRUE(ui().click("Unsaved changes/Discard"));
    ASSERT_EQ(app().content_editor.section.id, "d1");
    to_the_end();
    ASSERT_TRUE(ui().click("file_browser/projects/Second"));
    // First was only clicked and scrolled, not edited, so opening Second and then First again asks
    // nothing.
    ASSERT_TRUE(ui().click("file_browser/projects/First"));
    shift_click_top_left();
    ui().type("X");
    EXPECT_EQ(app().content_editor.section.content.substr(0, 9), "Xfirst 0\n");
}

TEST_F(ExplorerView, AssetsAreSortedFoldersFirstAndSubFoldersKeepTheirOrder) {
    for (const char* folder : {"assets/zeta", "assets/Alpha/inner"}) fs::create_directories(project_path(folder));
    // The file contents do not matter; these files only need names.
    for (const char* file : {"assets/b.png", "assets/A.png", "assets/10.png", "assets/9.png", "assets/Alpha/pic.png"})
        write_project_file(file, "not a picture");
    fs::create_directory_symlink(project_path("assets/zeta"), project_path("assets/link"));
    ui().frame(2);
    const std::string doc = ICON_DOCUMENT " ";
    // Folders come before files, and names are compared character by character: "10" before "9",
    // and "A" before "b".
    EXPECT_EQ(explorer_texts(), (std::vector<std::string>{"Templates", "Notes", "Projects", "Tags",
                                                          "Assets", "Alpha", "zeta", doc + "10.png", doc + "9.png",
                                                          doc + "A.png", doc + "b.png", doc + "link"}))
        << "a link to a folder is listed as a file";

    // Inside a sub-folder the operating system's order stands.
    ASSERT_TRUE(ui().click("file_browser/assets/Alpha/toggle"));
    std::vector<std::string> system_order;
    // inner is a folder and is listed without the document icon; the files carry it.
    for (const auto& entry : fs::directory_iterator(project_path("assets/Alpha")))
        system_order.push_back(entry.path().filename() == "inner" ? "inner" : doc + entry.path().filename().string());
    auto texts = explorer_texts();
    const auto alpha = std::find(texts.begin(), texts.end(), "Alpha");
    ASSERT_NE(alpha, texts.end());
    // The two entries after Alpha must follow the directory iterator's order.
    EXPECT_EQ(std::vector<std::string>(alpha + 1, alpha + 3), system_order);

    ASSERT_TRUE(ui().click("file_browser/assets/Alpha/" ICON_DOCUMENT " pic.png"));
    ASSERT_NE(asset_in_editor(), nullptr);
    // old_name is the path inside the assets folder, joined with the platform's separator.
    EXPECT_EQ(asset_in_editor()->old_name, "Alpha" + std::string(1, fs::path::preferred_separator) + "pic.png");
    EXPECT_TRUE(asset_in_editor()->saved);

    // The folder's "+" explains itself and does nothing.
    ASSERT_TRUE(ui().hover("file_browser/assets/zeta/+"));
    EXPECT_TRUE(ui().tooltip_shows("Add new item"));
    // The click leaves the open asset as it was.
    ASSERT_TRUE(ui().click("file_browser/assets/zeta/+"));
    EXPECT_EQ(asset_in_editor()->old_name, "Alpha" + std::string(1, fs::path::preferred_separator) + "pic.png");
}

TEST_F(ExplorerView, AMissingAssetsFolderOrABadNameDoesNotStopTheFrame) {
    ui().frame(2);
    // With no assets folder, the Assets header is the last text and the frame goes on.
    EXPECT_EQ(explorer_texts().back(), "Assets") << "no assets folder: an empty section";

    // A name that is not UTF-8 is shown with the bad byte replaced.
    write_project_file("assets/\xff.png", "");
    ui().frame();
    // The bad byte is shown as the UTF-8 replacement character, and old_name holds the same
    // replaced name.
    EXPECT_EQ(shown_count(ICON_DOCUMENT " \xEF\xBF\xBD.png"), 1);
    ASSERT_TRUE(ui().click("file_browser/assets/" ICON_DOCUMENT " \xEF\xBF\xBD.png"));
    ASSERT_NE(asset_in_editor(), nullptr);
    EXPECT_EQ(asset_in_editor()->old_name, "\xEF\xBF\xBD.png");
}

TEST_F(ExplorerView, AFolderThatCannotBeListedStopsTheProgramAfterItsLine) {
    ui().frame();
    EXPECT_FALSE(app().stopping);
    fs::remove_all(project_path("notes"));
    // A file where the notes folder should be makes the next frame's listing fail.
    write_project_file("notes", "a file where the folder should be");
    ::testing::internal::CaptureStderr();
    ui().frame();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app().stopping);
    // Exactly one stderr line, which starts with "Failed to load notes: "; the frame then sets
    // stopping and skips the right panel.
    EXPECT_EQ(err.rfind("Failed to load notes: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(ui().shows("No template loaded to edit.")) << "the right panel is not drawn after the failure";
}

}  // namespace
}  // namespace velmora
