/*
 * Checks the object editor against objects whose stored values and template disagree, in a project
 * with a persons template and two objects, ada and bob. Each frame first reloads the objects into
 * the explorer and then draws the editor for whatever the slot holds, so file changes made
 * mid-test show up on the next frame. Tests cover which rows are drawn and whether values survive
 * saving. They also cover copy and delete, single and multiple link pickers, and an image field
 * that swaps its name box for the picture once the named asset file exists.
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

// One field each of Number, Date, Link, Links and Image; only Age carries a description, which is
// shown as text in its row.
constexpr const char* persons_template = R"({
  "name": "Persons", "id": "persons", "description": null,
  "fields": [
    {"name": "Age", "field_type": "Number", "required": false, "description": "Years lived"},
    {"name": "Born", "field_type": "Date", "required": false},
    {"name": "Friend", "field_type": {"Link": {"template_id": null}}, "required": false},
    {"name": "Kin", "field_type": "Links", "required": false},
    {"name": "Face", "field_type": "Image", "required": false}
  ]
})";

// Retired has no definition in the template, Friend and Face are empty, and Kin names bob plus
// gone, for which no object file exists.
constexpr const char* ada_object = R"({
  "id": "ada", "template_id": "persons", "name": "Ada",
  "fields": {
    "Age": {"Number": 36.0},
    "Born": {"Date": "1815-12-10"},
    "Friend": {"Link": ""},
    "Kin": {"Links": ["bob", "gone"]},
    "Face": {"Image": ""},
    "Retired": {"SingleLine": "kept as it is"}
  },
  "tags": []
})";

constexpr const char* bob_object = R"({
  "id": "bob", "template_id": "persons", "name": "Bob", "fields": {}, "tags": []
})";

class ObjectEditor : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        write_project_file("templates/persons.json", persons_template);
        write_project_file("objects/ada.json", ada_object);
        write_project_file("objects/bob.json", bob_object);
        // A failing assertion inside the lambda ends only the current draw, not the test.
        ui.set_draw([this] {
            // As in the app: the explorer lists the objects before the right panel is drawn.
            ASSERT_TRUE(load_objects(explorer));
            in_window("templates", [this] { show_item_editor(slot, explorer); });
        });
    }

    void open(std::string_view id) {
        // Dereferences the loaded result without a check, so the id must name a readable object
        // file; two frames are drawn before the test continues.
        slot = item_editor_for_object(*load_object(id));
        ui.frame(2);
    }
    ObjectInstance& object() { return *std::get<std::unique_ptr<ObjectInstance>>(slot); }
    // Returns the combo's current text, or the marker string when no combo with that address was
    // drawn this frame.
    std::string picker_shows() const {
        const auto* combo = ui.find("field_Friend/new_object");
        return combo != nullptr ? combo->value : "(no picker)";
    }
    // Throws if Face is missing or holds another kind; the returned reference lets a test rewrite
    // the asset name directly.
    std::string& face() { return std::get<field_value::Image>(object().fields.at("Face")).asset; }

    FakeUploads uploads;
    ItemEditor slot = EmptyEditor{};
    Explorer explorer;
    UiDriver ui;
};

TEST_F(ObjectEditor, RowsFollowTheTemplateAndEachValueKeepsTheWidgetOfItsKind) {
    open("ada");
    EXPECT_TRUE(ui.shows("Years lived"));
    EXPECT_NE(ui.find("field_Age/number"), nullptr);
    EXPECT_NE(ui.find("field_Born/1815-12-10"), nullptr);
    EXPECT_EQ(ui.find("field_Retired"), nullptr);

    // The template now calls Born a number, loses Age and gains Height: read on the next frame.
    write_project_file("templates/persons.json", R"({"name": "Persons", "id": "persons", "fields": [
        {"name": "Born", "field_type": "Number", "required": false},
        {"name": "Height", "field_type": "Number", "required": false}]})");
    ui.frame();
    // Born is now declared a Number but its stored value is a Date, and the row keeps the date
    // widget: the widget follows the value's kind, not the declared type.
    EXPECT_NE(ui.find("field_Born/1815-12-10"), nullptr) << ui.dump();
    EXPECT_EQ(ui.find("field_Age"), nullptr);
    // Height is declared but ada holds no value for it, and no row appears for it either.
    EXPECT_EQ(ui.find("field_Height"), nullptr);

    ASSERT_TRUE(ui.click("Save"));
    const std::string saved = read_project_file("objects/ada.json");
    // Saving writes back every stored value, including those whose definitions were dropped or
    // never existed.
    for (const char* kept : {"\"Age\"", "\"Date\": \"1815-12-10\"", "\"kept as it is\"", "\"bob\"", "\"gone\""})
        EXPECT_NE(saved.find(kept), std::string::npos) << kept;
}

TEST_F(ObjectEditor, DraggingTheNumberMovesItByATenthPerPoint) {
    open("ada");
    ASSERT_TRUE(ui.drag("field_Age/number", ImVec2(20.0f, 0.0f)));
    const double age = std::get<field_value::Number>(object().fields.at("Age")).number;
    EXPECT_GT(age, 36.0);
    // A drag of 20 points at a tenth per point moves the value by at most 2, so 36 may rise to 38
    // at most.
    EXPECT_LE(age, 38.0 + 1e-9);
    EXPECT_FALSE(object().saved);
}

TEST_F(ObjectEditor, TwoDefinitionsOfOneNameShowOneValueTwice) {
    write_project_file("templates/persons.json", R"({"name": "Persons", "id": "persons", "fields": [
        {"name": "Age", "field_type": "Number", "required": false},
        {"name": "Age", "field_type": "SingleLine", "required": false}]})");
    open("ada");
    // Both definitions resolve to the one stored Age value, a Number, so the number widget appears
    // in both rows despite the second row's SingleLine type.
    EXPECT_EQ(ui.find_all("field_Age/number").size(), 2u) << ui.dump();
}

TEST_F(ObjectEditor, AnObjectWithoutItsTemplateShowsWhyAndWritesNothing) {
    fs::remove(project_path("templates/persons.json"));
    const std::string before = read_project_file("objects/ada.json");
    open("ada");
    // Taken right after opening and compared after three more frames, to show that drawing alone
    // changes neither the object nor its file.
    const ObjectInstance held = object();
    EXPECT_TRUE(ui.shows("Template not found: persons"));
    EXPECT_TRUE(ui.shows("Ada"));
    EXPECT_NE(ui.find("Name/name"), nullptr);
    EXPECT_NE(ui.find("Tags"), nullptr);
    EXPECT_EQ(ui.find("field_Age"), nullptr);
    ui.frame(3);
    EXPECT_EQ(object(), held);
    EXPECT_EQ(read_project_file("objects/ada.json"), before);
}

TEST_F(ObjectEditor, CreateCopyTakesThePlaceOfTheObjectWithItsUnsavedEdits) {
    open("ada");
    const std::string before = read_project_file("objects/ada.json");
    ASSERT_TRUE(ui.click("Name/name"));
    // The name becomes "Ada L." but is not saved before copying.
    ui.type(" L.");
    ASSERT_TRUE(ui.click("Create Copy"));
    // The slot now holds the copy, which gets a fresh id and a name suffixed with (Copy), and is
    // written at once; ada.json keeps its pre-edit content.
    ASSERT_NE(object().id, "ada");
    EXPECT_EQ(object().name, "Ada L. (Copy)");
    EXPECT_TRUE(object().saved);
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    auto copy = load_object(object().id);
    ASSERT_TRUE(copy) << copy.error().text;
    EXPECT_EQ(copy->name, "Ada L. (Copy)");
    EXPECT_EQ(copy->fields, object().fields);
    EXPECT_EQ(read_project_file("objects/ada.json"), before);
}

TEST_F(ObjectEditor, DeleteEndsInTheEmptyViewWithOrWithoutAFile) {
    open("ada");
    ASSERT_TRUE(ui.click("Delete"));
    EXPECT_TRUE(std::holds_alternative<EmptyEditor>(slot));
    EXPECT_FALSE(project_file_exists("objects/ada.json"));
    EXPECT_TRUE(project_file_exists("objects/bob.json"));

    // Never saved.
    slot = item_editor_for_object(new_object_from_template(*load_template("persons")));
    ui.frame(2);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(ui.click("Delete"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::holds_alternative<EmptyEditor>(slot));
}

TEST_F(ObjectEditor, LinkPickerSetsAndRemovesTheLinkedObject) {
    open("ada");
    std::string& friend_id = std::get<field_value::Link>(object().fields.at("Friend")).object_id;
    // The list keeps the folder's order; either object may come first.
    ASSERT_EQ(explorer.objects.size(), 2u);
    const ObjectInstance first = explorer.objects[0];
    const ObjectInstance second = explorer.objects[1];
    // No position remembered: the first object of the list.
    EXPECT_EQ(picker_shows(), first.name);
    // Set links whichever object the picker shows, and the edit turns the object unsaved.
    ASSERT_TRUE(ui.click("field_Friend/Set"));
    EXPECT_EQ(friend_id, first.id);
    EXPECT_FALSE(object().saved);

    ASSERT_TRUE(ui.click("field_Friend/new_object"));
    ASSERT_TRUE(ui.click("field_Friend/" + second.name));
    EXPECT_EQ(friend_id, first.id);  // picking alone links nothing
    ASSERT_TRUE(ui.click("field_Friend/Set"));
    EXPECT_EQ(friend_id, second.id);
    EXPECT_EQ(picker_shows(), second.name);
    EXPECT_EQ(ui.find_all("field_Friend/" + second.name).size(), 1u);  // the linked name above the picker

    ASSERT_TRUE(ui.click("Save"));
    ASSERT_TRUE(ui.click("field_Friend/Remove"));
    EXPECT_EQ(friend_id, "");
    EXPECT_TRUE(ui.find_all("field_Friend/" + second.name).empty());
    EXPECT_FALSE(object().saved);
    ASSERT_TRUE(ui.click("Save"));
    ASSERT_TRUE(ui.click("field_Friend/Remove"));  // no change, still unsaved
    EXPECT_FALSE(object().saved);
}

TEST_F(ObjectEditor, LinkPickerWithNoObjectsOrAPositionPastTheEndSetsNothing) {
    open("ada");
    std::string& friend_id = std::get<field_value::Link>(object().fields.at("Friend")).object_id;
    const ObjectInstance first = explorer.objects[0];
    const ObjectInstance second = explorer.objects[1];
    ASSERT_TRUE(ui.click("field_Friend/new_object"));
    ASSERT_TRUE(ui.click("field_Friend/" + second.name));  // position 1
    fs::remove(project_path("objects/" + second.id + ".json"));
    // The next frame reloads the explorer with one object, leaving the remembered position 1 past
    // the end.
    ui.frame();
    // One object is left: the combo shows it, but "Set" waits for a new pick.
    EXPECT_EQ(picker_shows(), first.name);
    // Set ignores a position outside the list rather than using the displayed object, so the link
    // stays empty and the object stays saved.
    ASSERT_TRUE(ui.click("field_Friend/Set"));
    EXPECT_EQ(friend_id, "");
    EXPECT_TRUE(object().saved);

    fs::remove(project_path("objects/" + first.id + ".json"));
    ui.frame();
    // With an empty list the picker gives way to a message, and Set still changes nothing.
    EXPECT_TRUE(ui.shows("No objects available"));
    ASSERT_TRUE(ui.click("field_Friend/Set"));
    EXPECT_EQ(friend_id, "");
    EXPECT_TRUE(object().saved);
}

TEST_F(ObjectEditor, LinksListRemovesAndAddsObjects) {
    open("ada");
    auto& kin = std::get<field_value::Links>(object().fields.at("Kin")).object_ids;
    // Each row is addressed by its index and the linked object's name.
    EXPECT_NE(ui.find("field_Kin/0/Bob"), nullptr);
    EXPECT_TRUE(ui.shows("gone"));  // no such object: its identifier stands in
    ASSERT_TRUE(ui.click("field_Kin/0/Remove"));
    EXPECT_EQ(kin, std::vector<std::string>{"gone"});
    EXPECT_FALSE(object().saved);
    ASSERT_TRUE(ui.click("field_Kin/Add"));
    // Add appends the first object of the explorer list, which may be ada or bob depending on
    // folder order.
    EXPECT_EQ(kin, (std::vector<std::string>{"gone", explorer.objects[0].id}));
}

TEST_F(ObjectEditor, ImageFieldShowsTheNameUntilAPictureIsFound) {
    write_project_file("assets/faces/ada.png", png_bytes(400, 100));
    write_project_file("assets/faces/plain", png_bytes(10, 10));
    open("ada");
    struct Case {
        const char* name;
        bool edit_shown;
        const char* picture;  // the file shown, if any
    };
    // The name must match an asset file path exactly; every near miss keeps the text box and draws
    // no picture.
    const Case cases[] = {
        {"", true, nullptr},
        {"faces/nobody.png", true, nullptr},
        {"faces/ada", true, nullptr},  // no extension is added or searched for
        {"faces/ad", true, nullptr},
        {"faces/ada.jpg", true, nullptr},
        {"faces/plain", false, "faces/plain"},  // a file without an extension
        {"faces/ada.png", false, "faces/ada.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        face() = c.name;
        // Marking it saved before drawing checks that showing or hiding the picture does not mark
        // the object unsaved.
        object().saved = true;
        // With the pointer away, the box should appear only when no picture was found.
        ui.move_mouse_away();
        ui.frame(3);
        EXPECT_EQ(ui.find("field_Face/asset") != nullptr, c.edit_shown) << ui.dump();
        std::size_t pictures = 0;
        for (const auto& item : ui.items()) pictures += item.kind == ui::probe::Kind::image ? 1 : 0;
        EXPECT_EQ(pictures, c.picture != nullptr ? 1u : 0u);
        if (c.picture != nullptr) {
            EXPECT_NE(ui.find((project_path("assets") / c.picture).native()), nullptr);
        }
        EXPECT_EQ(face(), c.name) << "the field keeps what was typed";
        EXPECT_TRUE(object().saved);
        if (c.name[0] == '\0') {
            EXPECT_TRUE(ui.shows("Asset name (ignore file extension)"));
        }
    }
    // The pointer over the picture brings the name back, above it.
    ASSERT_TRUE(ui.hover((project_path("assets") / "faces/ada.png").native()));
    ui.frame();
    EXPECT_NE(ui.find("field_Face/asset"), nullptr);
    const auto* picture = ui.find((project_path("assets") / "faces/ada.png").native());
    ASSERT_NE(picture, nullptr);
    // The 400 by 100 file is drawn at 256 by 64, keeping its 4 to 1 ratio.
    EXPECT_FLOAT_EQ(picture->max.x - picture->min.x, 256.0f);
    EXPECT_FLOAT_EQ(picture->max.y - picture->min.y, 64.0f);
}

TEST_F(ObjectEditor, TheImageNameKeepsTheKeyboardWithThePointerAway) {
    write_project_file("assets/ada.png", png_bytes(40, 10));
    // A second file whose name extends the first, so the text typed later still names a picture.
    write_project_file("assets/ada.png.old", png_bytes(40, 10));
    open("ada");
    face() = "ada.png";
    ui.frame(2);
    EXPECT_EQ(ui.find("field_Face/asset"), nullptr) << "the picture alone while the pointer is away";
    ASSERT_TRUE(ui.hover((project_path("assets") / "ada.png").native()));
    // Hovering the picture brings the box back so it can be clicked, and the click gives it the
    // keyboard.
    ASSERT_TRUE(ui.click("field_Face/asset"));
    // End moves the cursor past the existing text, so typing appends.
    ui.press_key(keys::end);
    ui.move_mouse_away();
    ui.frame(3);
    EXPECT_NE(ui.find("field_Face/asset"), nullptr) << "the box with the keyboard stays";
    // Every name typed names a file, so only the keyboard keeps the box.
    ui.type(".old");
    EXPECT_EQ(face(), "ada.png.old");
    EXPECT_NE(ui.find("field_Face/asset"), nullptr);
    ui.ctrl_s();
    EXPECT_TRUE(object().saved);
    EXPECT_NE(read_project_file("objects/ada.json").find("\"Image\": \"ada.png.old\""), std::string::npos);

    // A click elsewhere lets the keyboard go, and the box with it.
    ASSERT_TRUE(ui.click("Save"));
    ui.move_mouse_away();
    ui.frame(3);
    EXPECT_EQ(ui.find("field_Face/asset"), nullptr) << ui.dump();
}

}  // namespace
}  // namespace velmora::testing_support
