/*
 * Tests drive the template editor view through real frames. SetUp creates the templates and
 * objects folders and installs a single draw callback that renders show_item_editor on the
 * fixture's ItemEditor slot, which holds an EmptyEditor, a Template or an ObjectInstance.
 * open_persons writes the Persons file, loads it into the slot and runs two frames. The tests then
 * click buttons, type into field grids and inspect which alternative the slot holds, the files on
 * disk and what was printed to stderr. Sections named field_0, field_1 and field_2 follow the
 * field indices.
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

// Three fields of different kinds. Age, Born and Home sit at indices 0, 1 and 2, so their sections
// are field_0, field_1 and field_2. Home links to the "places" template.
constexpr const char* persons_file = R"({
  "name": "Persons",
  "id": "persons",
  "description": "People of the story",
  "fields": [
    {"name": "Age", "field_type": "Number", "required": false},
    {"name": "Born", "field_type": "Date", "required": true},
    {"name": "Home", "field_type": {"Link": {"template_id": "places"}}, "required": false}
  ]
})";

class TemplateEditor : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        fs::create_directories(project_path("templates"));
        fs::create_directories(project_path("objects"));
        // The callback captures this, so each frame reads whatever the slot currently holds,
        // including a slot a test replaced after SetUp.
        ui.set_draw([this] { in_window("templates", [this] { show_item_editor(slot, explorer); }, ImVec2(400, 600)); });
    }

    void open_persons() {
        write_project_file("templates/persons.json", persons_file);
        slot = item_editor_for_template(*load_template("persons"));
        ui.frame(2);
    }
    // std::get throws std::bad_variant_access if the slot does not hold a Template. Use it only
    // while a template is open.
    Template& tmpl() { return *std::get<std::unique_ptr<Template>>(slot); }
    // Ctrl+A selects the focused field's whole text, so the next typing replaces it.
    void select_all() { ui.press_key(keys::a, Mods{.ctrl = true}); }

    ItemEditor slot = EmptyEditor{};
    Explorer explorer;
    UiDriver ui;
};

TEST_F(TemplateEditor, UseTemplateIsRefusedUntilTheTemplateIsSaved) {
    // Passing nullopt opens a new, never-saved template.
    slot = item_editor_for_template(std::nullopt);
    ui.frame(2);
    EXPECT_TRUE(ui.shows("New Template"));
    ASSERT_TRUE(ui.click("Use Template"));
    // The refused click leaves the slot on the template and creates no object file.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Template>>(slot));
    EXPECT_TRUE(ui.shows("You must save the template before creating a new instance!"));
    EXPECT_TRUE(fs::is_empty(project_path("objects")));

    ui.frame();  // the window is closed from its second frame on
    ASSERT_TRUE(ui.close_window("Error"));
    ASSERT_TRUE(ui.click("Save"));
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    const std::string id = tmpl().id;
    EXPECT_TRUE(project_file_exists("templates/" + id + ".json"));
    // Once the template has been saved, the same button switches the slot to an ObjectInstance
    // that carries the template's id.
    ASSERT_TRUE(ui.click("Use Template"));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ObjectInstance>>(slot));
    EXPECT_EQ(std::get<std::unique_ptr<ObjectInstance>>(slot)->template_id, id);
    EXPECT_FALSE(ui.shows("You must save the template before creating a new instance!"));
}

TEST_F(TemplateEditor, CreateCopyWritesTheCopyAndStaysOnTheOriginal) {
    open_persons();
    // The copy goes to a new file, but the editor keeps showing the original id and name.
    ASSERT_TRUE(ui.click("Create Copy"));
    EXPECT_EQ(tmpl().id, "persons");
    EXPECT_TRUE(ui.shows("Persons"));
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(project_path("templates"))) {
        if (entry.path().filename() == "persons.json") continue;
        ++copies;
        // Each file other than persons.json is the copy. It has the same fields, a new
        // 36-character id and a name suffixed with " (Copy)".
        auto copy = load_template(entry.path().stem().string());
        ASSERT_TRUE(copy) << copy.error().text;
        EXPECT_EQ(copy->name, "Persons (Copy)");
        EXPECT_EQ(copy->id.size(), 36u);
        EXPECT_EQ(copy->fields, tmpl().fields);
    }
    EXPECT_EQ(copies, 1);
}

TEST_F(TemplateEditor, DeleteEndsInTheEmptyViewUnlessTheFileCannotBeRemoved) {
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& file);
        bool closes;
    };
    // Each case prepares the file before Delete and says whether the editor should then fall back
    // to the empty view.
    const Case cases[] = {
        {"saved file", [](const fs::path&) {}, true},
        {"file removed meanwhile", [](const fs::path& file) { fs::remove(file); }, true},
        // A folder where the file should be cannot be unlinked, even by root.
        {"folder in its place",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directories(file / "inside");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project for each case. The templates folder is created again because the reset
        // leaves the project empty.
        reset_project();
        fs::create_directories(project_path("templates"));
        open_persons();
        const fs::path file = project_path("templates/persons.json");
        c.prepare(file);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(ui.click("Delete"));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::holds_alternative<EmptyEditor>(slot), c.closes);
        EXPECT_EQ(ui.shows("No template loaded to edit."), c.closes);
        if (c.closes) {
            EXPECT_FALSE(fs::exists(file));
            // A file that was already gone still closes the editor silently.
            EXPECT_EQ(err, "");
        } else {
            EXPECT_TRUE(err.starts_with("Failed to delete: ")) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
        }
    }
}

TEST_F(TemplateEditor, CancelBringsBackTheFileOrKeepsTheEditsWhenItIsGone) {
    open_persons();
    // Renames Born, which is field_1, then checks that Cancel reloads the name from the file and
    // marks the template saved again.
    ASSERT_TRUE(ui.click("field_1/field_grid/Name"));
    select_all();
    ui.type("Birthday");
    EXPECT_EQ(tmpl().fields[1].name, "Birthday");
    EXPECT_TRUE(ui.shows("* Unsaved"));
    ASSERT_TRUE(ui.click("Cancel"));
    EXPECT_EQ(tmpl().fields[1].name, "Born");
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));

    ASSERT_TRUE(ui.click("field_1/field_grid/Name"));
    ui.type("!");
    // Breaks the file so that Cancel's reload fails. The error is printed, and the edits and the
    // unsaved mark both stay.
    write_project_file("templates/persons.json", "{ not json");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(ui.click("Cancel"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("Failed to reload: ")) << err;
    EXPECT_EQ(tmpl().fields[1].name, "Born!");
    EXPECT_TRUE(ui.shows("* Unsaved"));
}

TEST_F(TemplateEditor, RemovingTheSecondOfThreeFieldsKeepsTheOpenStatesWithThePositions) {
    open_persons();
    ASSERT_TRUE(ui.click("field_2"));  // closes the third section
    ASSERT_EQ(ui.find("field_2/field_grid/Name"), nullptr);
    // Removes Born with its cross button. The open or closed state of each section stays tied to
    // its position, not to its field.
    ASSERT_TRUE(ui.click("field_1/" ICON_CROSS));
    ASSERT_EQ(tmpl().fields.size(), 2u);
    EXPECT_EQ(tmpl().fields[0].name, "Age");
    EXPECT_EQ(tmpl().fields[1].name, "Home");
    EXPECT_FALSE(tmpl().saved);
    // "Home" now sits where "Born" was, whose section was open.
    EXPECT_NE(ui.find("field_1/field_grid/Name"), nullptr);
    // With two fields left there is no third section.
    EXPECT_EQ(ui.find("field_2"), nullptr);
}

TEST_F(TemplateEditor, AddFieldAppendsTheFormAndResetsPartOfIt) {
    open_persons();
    for (const char* section : {"field_0", "field_1", "field_2"}) ASSERT_TRUE(ui.click(section));  // room for the form
    ASSERT_TRUE(ui.click("new_field/Add Field"));  // no name: nothing happens
    EXPECT_EQ(tmpl().fields.size(), 3u);
    EXPECT_TRUE(tmpl().saved);

    ASSERT_TRUE(ui.click("new_field/field_grid/Name"));
    ui.type("Born");
    ASSERT_TRUE(ui.click("new_field/new_field_type"));
    ASSERT_TRUE(ui.click("new_field/Date"));
    ASSERT_TRUE(ui.click("new_field/Required"));
    ASSERT_TRUE(ui.click("new_field/On Preview"));
    EXPECT_TRUE(tmpl().saved);  // the form is not the template
    ASSERT_TRUE(ui.click("new_field/Add Field"));

    ASSERT_EQ(tmpl().fields.size(), 4u);
    const FieldDefinition& born = tmpl().fields[3];
    EXPECT_EQ(born.name, "Born");
    EXPECT_TRUE(std::holds_alternative<field_type::Date>(born.field_type));
    EXPECT_TRUE(born.required);
    EXPECT_TRUE(born.on_preview);
    // Adding resets the form's name and Required, but keeps the chosen type and On Preview.
    EXPECT_FALSE(tmpl().saved);
    // Its open section has drawn the description row, which sets it to empty text.
    EXPECT_EQ(born.description, std::string());
    EXPECT_EQ(tmpl().new_field_name, "");
    EXPECT_FALSE(tmpl().new_field_required);
    EXPECT_TRUE(std::holds_alternative<field_type::Date>(tmpl().new_field_type_choice));
    EXPECT_TRUE(tmpl().new_field_on_preview);
    EXPECT_TRUE(ui.find("new_field/Required") != nullptr && !ui.find("new_field/Required")->checked);
}

TEST_F(TemplateEditor, ALinkKindWithATemplateMarksNoEntryAndPickingLinkDropsIt) {
    open_persons();
    EXPECT_TRUE(ui.shows("Home"));
    ASSERT_TRUE(ui.click("field_2/field_type_2"));
    // A Link field that names a template matches no entry, not even the Link entry with None, so
    // none is checked.
    for (const char* entry : {"Image", "SingleLine", "Date", "Link { template_id: None }", "Links"}) {
        const auto* item = ui.find(std::string("field_2/") + entry);
        ASSERT_NE(item, nullptr) << entry << '\n' << ui.dump();
        EXPECT_FALSE(item->checked) << entry;
    }
    ASSERT_TRUE(ui.click("field_2/Link { template_id: None }"));
    // Picking that entry drops the template id, and saving writes it as null.
    EXPECT_EQ(tmpl().fields[2].field_type, FieldType(field_type::Link{}));
    EXPECT_FALSE(tmpl().saved);
    ASSERT_TRUE(ui.click("Save"));
    EXPECT_NE(read_project_file("templates/persons.json").find("\"template_id\": null"), std::string::npos);
}

TEST_F(TemplateEditor, SaveAndTheShortcutWriteTheDescriptionOnceDrawn) {
    // The file has no description, yet once loaded it still shows as saved.
    write_project_file("templates/bare.json", R"({"name": "Bare", "id": "bare", "fields": []})");
    slot = item_editor_for_template(*load_template("bare"));
    ui.frame(2);
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    // Drawing has set the description to empty text, so Ctrl+S writes "description": "".
    ui.ctrl_s();
    EXPECT_NE(read_project_file("templates/bare.json").find("\"description\": \"\""), std::string::npos);

    ASSERT_TRUE(ui.click("template_grid/Template Name"));
    ui.type("!");
    EXPECT_TRUE(ui.shows("* Unsaved"));
    // Without a templates folder the save fails, prints its reason, and the template stays
    // unsaved.
    fs::remove_all(project_path("templates"));
    ::testing::internal::CaptureStderr();
    ui.ctrl_s();
    EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with("Failed to save: "));
    EXPECT_TRUE(ui.shows("* Unsaved"));
}

}  // namespace
}  // namespace velmora::testing_support
