// Every single-line box of the views, over a record that holds characters
// beyond U+FFFF or a NUL: what the user did not change reaches the file as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "editors/content_editor/content_editor.hpp"
#include "editors/content_editor/content_editor_view.hpp"
#include "editors/settings_editor/settings.hpp"
#include "editors/settings_editor/settings_view.hpp"
#include "explorer/explorer.hpp"
#include "main/item_editor_view.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"

namespace velmora::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The fixture creates the folders every editor reads and writes, and draws through the replaceable
// draw member, so each test can open any view on the same driver. The using declarations make
// project_path and reset_project reachable from the free Box builders below.
class StoredText : public ProjectFixture {
public:
    using ProjectFixture::project_path;
    using ProjectFixture::reset_project;

    void SetUp() override {
        ProjectFixture::SetUp();
        for (const char* folder : {"notes", "documents", "objects", "templates", "tags", "assets"})
            fs::create_directories(project_path(folder));
        // The driver calls through draw on each frame, so assigning draw later changes what is
        // shown without building a new driver.
        ui.set_draw([this] { draw(); });
    }
    // The item editors in a window narrower than the display, as the right panel is.
    void show_item(ItemEditor editor) {
        // slot owns the open editor; each frame draws it together with the explorer.
        slot = std::move(editor);
        draw = [this] {
            // load_objects runs on every frame, so the explorer sees records saved after show_item
            // was called.
            ASSERT_TRUE(load_objects(explorer));
            in_window("templates", [this] { show_item_editor(slot, explorer); }, ImVec2(400.0f, 600.0f));
        };
        // Two frames, so the editor is laid out before any lookup.
        ui.frame(2);
    }
    template <typename T>
    T& item() {
        // A Tag is held by value in the ItemEditor variant, every other record through a
        // unique_ptr. std::get throws bad_variant_access if slot holds another kind.
        if constexpr (std::is_same_v<T, Tag>) return std::get<Tag>(slot);
        else return *std::get<std::unique_ptr<T>>(slot);
    }
    // A click where nothing takes it: on a label away from the box.
    void click_elsewhere(std::string_view box_address) {
        // Takes the first non-empty label lying wholly above or below the box, with its left, top
        // and bottom inside its clip rectangle, and presses and releases on it over separate
        // frames, so focus leaves the box. Fails with a dump when no label qualifies.
        const ui::probe::Item* box = ui.find(box_address);
        ASSERT_NE(box, nullptr);
        for (const ui::probe::Item& it : ui.items()) {
            if (it.kind != ui::probe::Kind::label || it.label.empty()) continue;
            const bool apart = it.max.y < box->min.y || it.min.y > box->max.y;
            if (!apart || it.min.x < it.clip_min.x || it.max.y > it.clip_max.y || it.min.y < it.clip_min.y) continue;
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = ImVec2(it.min.x + 2.0f, (it.min.y + it.max.y) * 0.5f);
            ui.frame();
            io.MouseDown[0] = true;
            ui.frame();
            io.MouseDown[0] = false;
            ui.frame(2);
            return;
        }
        FAIL() << "no label to click beside " << box_address << ":\n" << ui.dump();
    }

    // A no-op until a view is opened, so early frames draw nothing.
    std::function<void()> draw = [] {};
    ItemEditor slot = EmptyEditor{};
    Explorer explorer;
    ContentEditor document;
    ProjectSettings settings;
    UiDriver ui;
};

// One box of one view: how to open it over a record whose field holds `text`,
// the field in the open record, how to save, and the field as read back from disk.
struct Box {
    const char* name;
    const char* address;
    std::function<void(StoredText&, const std::string&)> open;
    // held reads the field from the open editor's record, and stored reads it from the record
    // loaded back from disk after save.
    std::function<std::string(StoredText&)> held;
    std::function<void(StoredText&)> save;
    std::function<std::string(StoredText&)> stored;
    bool holds_nul = true;  // a file name cannot
};

// Declared ahead, because the builders below pass ctrl_s as their save step before its definition.
void ctrl_s(StoredText& f);

// A pointer to a std::string member, so one builder serves every text field of a record type.
template <typename Record>
using Field = std::string Record::*;

// Saves a note with id "harbour" whose chosen field holds the text, then opens the note loaded
// back from disk, so the editor starts from what the store read.
Box note_box(const char* name, const char* address, Field<Note> field) {
    return {name, address,
            [field](StoredText& f, const std::string& text) {
                Note note = new_note();
                note.id = "harbour";
                note.*field = text;
                ASSERT_TRUE(save_note(note));
                f.show_item(item_editor_for_note(*load_note("harbour")));
            },
            [field](StoredText& f) { return f.item<Note>().*field; }, ctrl_s,
            [field](StoredText&) { return (*load_note("harbour")).*field; }};
}

// The content editor is not an item editor: it is drawn through show_content_editor_host, and held
// reads f.document.section.
Box document_box(const char* name, const char* address, Field<ContentSection> field) {
    return {name, address,
            [field](StoredText& f, const std::string& text) {
                ContentSection section = new_content_section();
                section.id = "chapter";
                section.*field = text;
                ASSERT_TRUE(save_content_section(section));
                f.document = content_editor_from_section(*load_content_section("chapter"));
                f.draw = [&f] { show_content_editor_host(f.document, f.settings); };
                f.ui.frame(2);
            },
            [field](StoredText& f) { return f.document.section.*field; }, ctrl_s,
            [field](StoredText&) { return (*load_content_section("chapter")).*field; }};
}

// An object of a template with a single-line and a picture field; `part` picks
// the one the text goes into: 0 the name, 1 the single line, 2 the picture.
Box object_box(const char* name, const char* address, int part) {
    // Returns a reference into the object, so the same lambda writes the starting text and reads
    // it back. fields.at throws if the template lacks the field.
    const auto value = [part](ObjectInstance& o) -> std::string& {
        if (part == 1) return std::get<field_value::SingleLine>(o.fields.at("Motto")).text;
        if (part == 2) return std::get<field_value::Image>(o.fields.at("Face")).asset;
        return o.name;
    };
    return {name, address,
            [value](StoredText& f, const std::string& text) {
                Template tmpl = new_template();
                tmpl.id = "persons";
                // One single-line field and one picture field, so a new object gets a value of
                // each kind.
                tmpl.fields = {{.name = "Motto", .field_type = field_type::SingleLine{}, .description = {}},
                               {.name = "Face", .field_type = field_type::Image{}, .description = {}}};
                ASSERT_TRUE(save_template(tmpl));
                ObjectInstance object = new_object_from_template(tmpl);
                object.id = "ada";
                object.name = "Ada";
                value(object) = text;
                ASSERT_TRUE(save_object(object));
                f.show_item(item_editor_for_object(*load_object("ada")));
            },
            [value](StoredText& f) { return value(f.item<ObjectInstance>()); }, ctrl_s,
            [value](StoredText&) {
                ObjectInstance object = *load_object("ada");
                return value(object);
            }};
}

// A tag is saved by value and opened through show_item like the other records.
Box tag_box(const char* name, const char* address, Field<Tag> field) {
    return {name, address,
            [field](StoredText& f, const std::string& text) {
                Tag tag;
                tag.id = "harbour";
                tag.name = "Harbour";
                tag.*field = text;
                ASSERT_TRUE(save_tag(tag));
                f.show_item(*load_tag("harbour"));
            },
            [field](StoredText& f) { return f.item<Tag>().*field; }, ctrl_s,
            [field](StoredText&) { return (*load_tag("harbour")).*field; }};
}

// `part` of the settings: the project's name, the local server address override, the global key.
Box settings_box(const char* name, const char* address, int part) {
    // Parts 1 and 2 dereference optionals; open engages both before value writes through them.
    const auto value = [part](ProjectSettings& s) -> std::string& {
        if (part == 1) return *s.local_settings.llm_api_uri;
        if (part == 2) return *s.global_settings.llm_api_key;
        return s.project_name;
    };
    return {name, address,
            [value](StoredText& f, const std::string& text) {
                ProjectSettings s = load_settings();
                // Both optionals are set to "" first, so the dereference in value is valid for any
                // part, and the part not under test stays empty.
                s.local_settings.llm_api_uri = "";
                s.global_settings.llm_api_key = "";
                value(s) = text;
                save_settings(s);
                f.settings = load_settings();
                f.draw = [&f] { in_window("Settings", [&f] { show_settings_editor(f.settings); }); };
                f.ui.frame(2);
            },
            [value](StoredText& f) { return value(f.settings); },
            [](StoredText& f) { ASSERT_TRUE(f.ui.click("Settings/Save")); },
            [value](StoredText&) {
                ProjectSettings s = load_settings();
                return value(s);
            }};
}

// The asset's name is its file's: the rename on saving shows what the box held.
Box asset_box() {
    // Writes a file named after the text into assets and opens an asset editor on it. stored lists
    // every file name in assets joined by "|", so a rename to other text or a second file shows as
    // a mismatch.
    return {"asset file name", "Filename",
            [](StoredText& f, const std::string& text) {
                write_file(StoredText::project_path("assets") / text, "picture bytes");
                f.show_item(std::make_unique<AssetEditor>(new_asset_editor(text)));
            },
            [](StoredText& f) { return f.item<AssetEditor>().name; }, ctrl_s,
            [](StoredText&) {
                std::string names;
                for (const auto& entry : fs::directory_iterator(StoredText::project_path("assets")))
                    names += (names.empty() ? "" : "|") + entry.path().filename().string();
                return names;
            },
            false};
}

void ctrl_s(StoredText& f) { f.ui.ctrl_s(); }

class StoredTextBoxes : public StoredText {};

TEST_F(StoredTextBoxes, WhatTheUserDidNotChangeReachesTheFileAsItWas) {
    const Box boxes[] = {
        note_box("note name", "note_name/text", &Note::name),
        note_box("note subject", "note_subject/text", &Note::subject),
        document_box("document name", "top_grid/Name", &ContentSection::title),
        document_box("document description", "top_grid/Description", &ContentSection::description),
        object_box("object name", "Name/name", 0),
        object_box("object single-line field", "field_Motto/text", 1),
        object_box("object picture field", "field_Face/asset", 2),
        tag_box("tag name", "tag_grid/Name", &Tag::name),
        tag_box("tag description", "tag_grid/Description", &Tag::description),
        settings_box("project name", "project settings/Project Name", 0),
        settings_box("server address override", "local overrides/LLM API URI", 1),
        settings_box("global key (masked)", "global settings/LLM API Key", 2),
        asset_box(),
    };
    // The wave is beyond U+FFFF and takes four bytes in UTF-8.
    const std::string tide = "Tide \U0001F30A low";
    struct Action {
        const char* name;
        std::string start;
        std::function<void(StoredText&, const Box&)> act;
        std::string expected;
    };
    // Each action gives the starting text, the steps, and the text the field must hold afterwards
    // and on disk after saving.
    const Action actions[] = {
        {"a click, then leaving", tide,
         [](StoredText& f, const Box& b) {
             ASSERT_TRUE(f.ui.click(b.address));
             f.click_elsewhere(b.address);
         },
         tide},
        {"typing a character beyond U+FFFF", tide,
         [](StoredText& f, const Box& b) {
             ASSERT_TRUE(f.ui.click(b.address));
             f.ui.press_key(keys::end);
             f.ui.type("\U0001F409");
         },
         tide + "\U0001F409"},
        {"pasting", tide,
         [](StoredText& f, const Box& b) {
             // An emoji beyond U+FFFF, a space and two CJK characters, pasted after the end of the
             // text.
             f.ui.set_clipboard("\U0001F600 \u65E5\u672C");
             ASSERT_TRUE(f.ui.click(b.address));
             f.ui.press_key(keys::end);
             f.ui.press_key(keys::v, Mods{.ctrl = true});
         },
         tide + "\U0001F600 \u65E5\u672C"},
        {"Escape", tide,
         [](StoredText& f, const Box& b) {
             ASSERT_TRUE(f.ui.click(b.address));
             f.ui.press_key(keys::escape);
             // After Escape the box no longer takes keys, so the typed x must not reach it.
             f.ui.type("x");
         },
         tide},
        {"a stored NUL, then End and typing", "Alpha\0Omega"s,
         [](StoredText& f, const Box& b) {
             ASSERT_TRUE(f.ui.click(b.address));
             f.ui.press_key(keys::end);
             f.ui.type("x");
         },
         "Alpha\0Omegax"s},
    };
    for (const Box& box : boxes) {
        for (const Action& action : actions) {
            // Boxes that cannot store a NUL skip the NUL action.
            if (!box.holds_nul && action.start.find('\0') != std::string::npos) continue;
            SCOPED_TRACE(std::string(box.name) + ": " + action.name);
            // Each box and action pair starts from an empty project with the folders made again.
            reset_project();
            for (const char* folder : {"notes", "documents", "objects", "templates", "tags", "assets"})
                fs::create_directories(project_path(folder));
            box.open(*this, action.start);
            // The box must open with exactly the starting text, NUL included, or the rest of the
            // checks mean nothing.
            ASSERT_EQ(box.held(*this), action.start);
            ASSERT_NE(ui.find(box.address), nullptr) << ui.dump();
            // Records whether the view showed the record as saved before the action.
            const bool saved_before = !ui.shows("* Unsaved");
            action.act(*this, box);
            EXPECT_EQ(box.held(*this), action.expected);
            // When the action leaves the text as it was and the record was saved before, the view
            // must not mark it unsaved.
            if (action.expected == action.start && saved_before) {
                EXPECT_FALSE(ui.shows("* Unsaved")) << "nothing changed, nothing to save";
            }
            box.save(*this);
            // After saving, the record read from disk holds the expected text byte for byte.
            EXPECT_EQ(box.stored(*this), action.expected);
        }
    }
}

}  // namespace
}  // namespace velmora::testing_support

namespace velmora::testing_support {
namespace {

TEST_F(StoredText, TheDocumentsTextTakesTypedCharactersWholeAndKeepsANul) {
    ContentSection section = new_content_section();
    section.id = "chapter";
    section.content = "Alpha\0Omega"s;
    ASSERT_TRUE(save_content_section(section));
    document = content_editor_from_section(*load_content_section("chapter"));
    draw = [this] { show_content_editor_host(document, settings); };
    ui.frame(2);
    // Ctrl+End goes to the end of the whole text, past the NUL, and the emoji typed between A and
    // B is stored whole.
    ASSERT_TRUE(ui.click("MainEditor_editor"));
    ui.press_key(keys::end, Mods{.ctrl = true});
    ui.type("A\U0001F600B");
    EXPECT_EQ(document.section.content, "Alpha\0OmegaA\U0001F600B"s);
    ui.ctrl_s();
    EXPECT_EQ(load_content_section("chapter")->content, "Alpha\0OmegaA\U0001F600B"s);
}

TEST_F(StoredText, ANumberThatIsNotFiniteKeepsTheValueBeforeTheEdit) {
    Template tmpl = new_template();
    tmpl.id = "persons";
    tmpl.fields = {{.name = "Age", .field_type = field_type::Number{}, .description = {}}};
    ASSERT_TRUE(save_template(tmpl));
    ObjectInstance object = new_object_from_template(tmpl);
    object.id = "ada";
    object.fields["Age"] = field_value::Number{36.0};
    ASSERT_TRUE(save_object(object));
    const auto age = [this] { return std::get<field_value::Number>(item<ObjectInstance>().fields.at("Age")).number; };
    struct Case {
        const char* name;
        // Each case enters a non-finite value: 1e999 overflows double to infinity, "1e99" then "9"
        // reaches 1e999 over two frames, and -1e999 gives negative infinity.
        std::vector<std::string> typed;  // one frame each
    } cases[] = {
        {"typed at once", {"1e999"}},
        {"typed on, through 1e99", {"1e99", "9"}},
        {"below the lowest", {"-1e999"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_item(item_editor_for_object(*load_object("ada")));
        // Ctrl and a click make the drag value a box to type the number into.
        ImGui::GetIO().KeyCtrl = true;
        ASSERT_TRUE(ui.click("field_Age/number"));
        ImGui::GetIO().KeyCtrl = false;
        // Ctrl+A selects the shown 36, so the typed text replaces it.
        ui.press_key(keys::a, Mods{.ctrl = true});
        ::testing::internal::CaptureStderr();
        for (const std::string& t : c.typed) ui.type(t);
        ui.press_key(keys::enter);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The rejected value leaves 36, no "inf" is drawn, 36 is what gets saved, and the object
        // stays saved.
        EXPECT_EQ(age(), 36.0);
        EXPECT_NE(err.find("not a finite number"), std::string::npos) << err;
        EXPECT_FALSE(ui.shows("inf")) << ui.dump();
        ui.ctrl_s();
        EXPECT_EQ(std::get<field_value::Number>(load_object("ada")->fields.at("Age")).number, 36.0);
        EXPECT_TRUE(item<ObjectInstance>().saved) << "the object can still be saved";
    }
    // A finite number typed the same way is taken.
    show_item(item_editor_for_object(*load_object("ada")));
    ImGui::GetIO().KeyCtrl = true;
    ASSERT_TRUE(ui.click("field_Age/number"));
    ImGui::GetIO().KeyCtrl = false;
    ui.press_key(keys::a, Mods{.ctrl = true});
    // 1e300 fits in a double, so the same steps store it.
    ui.type("1e300");
    ui.press_key(keys::enter);
    EXPECT_EQ(age(), 1e300);
}

}  // namespace
}  // namespace velmora::testing_support
