/*
 * Drives the settings editor through UiDriver over a ProjectFixture directory, and checks both the
 * in-memory ProjectSettings and the files that Save writes. The SettingsWindow fixture loads the
 * settings once and draws show_settings_editor on that same object every frame, so a test can
 * assert on a field right after a click or a keystroke. The tests cover the saved flag, the
 * Override and Remove Override buttons of each local row, masking of the key fields, edits of the
 * global rows, the day picker, and whether Remove Override fits when the window sizes itself to
 * its content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <imgui.h>

#include "editors/settings_editor/settings.hpp"
#include "editors/settings_editor/settings_view.hpp"
#include "store/files.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"
#include "ui/icons.hpp"

namespace velmora::testing_support {
namespace {

namespace fs = std::filesystem;

class SettingsWindow : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        // The project directory must exist before load_settings and before Save writes
        // project.json and settings.json into it.
        fs::create_directories(project_dir());
        settings = load_settings();
        // The lambda captures this, so the view edits the fixture's settings member directly, and
        // tests read the result from it.
        ui.set_draw([this] { in_window("Settings", [this] { show_settings_editor(settings); }); });
        // Two frames before any test body, so the first lookups find a drawn window.
        ui.frame(2);
    }

    // The global settings file lives at global_settings_path, outside the project directory, so it
    // is read separately from read_project_file.
    static std::string global_file() { return read_file(global_settings_path()); }

    ProjectSettings settings;
    UiDriver ui;
};

TEST_F(SettingsWindow, FirstStartIsUnsavedUntilSaveWritesAllThreeFiles) {
    EXPECT_TRUE(ui.shows("Project Settings"));
    EXPECT_TRUE(ui.shows("[id: N/A]"));
    // Freshly loaded defaults count as unsaved. One Save writes all three files: the default
    // project name "New Project", a null server address and AI enabled in the global file.
    EXPECT_TRUE(ui.shows("* Unsaved"));
    ASSERT_TRUE(ui.click("Settings/Save"));
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    EXPECT_TRUE(settings.saved);
    EXPECT_NE(read_project_file("project.json").find("\"project_name\": \"New Project\""), std::string::npos);
    EXPECT_NE(read_project_file("settings.json").find("\"llm_api_uri\": null"), std::string::npos);
    EXPECT_NE(global_file().find("\"ai_enabled\": true"), std::string::npos);
}

TEST_F(SettingsWindow, EditsLeaveItSaved) {
    ASSERT_TRUE(ui.click("Settings/Save"));
    ASSERT_TRUE(ui.click("Settings/project settings/Project Name"));
    ui.type(" II");
    EXPECT_EQ(settings.project_name, "New Project II");
    // Typing does not clear the saved flag or its label; the file on disk keeps the old name until
    // the next Save.
    EXPECT_TRUE(settings.saved);
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    // Not on disk until the next save.
    EXPECT_NE(read_project_file("project.json").find("\"New Project\""), std::string::npos);
    ASSERT_TRUE(ui.click("Settings/Save"));
    EXPECT_NE(read_project_file("project.json").find("\"New Project II\""), std::string::npos);
}

// Save writes every file even when nothing changed since the last Save, so each deleted file comes
// back.
TEST_F(SettingsWindow, SaveWithNothingChangedRewritesTheFiles) {
    ASSERT_TRUE(ui.click("Settings/Save"));
    fs::remove(project_path("settings.json"));
    fs::remove(project_path("project.json"));
    fs::remove(global_settings_path());
    ASSERT_TRUE(ui.click("Settings/Save"));
    EXPECT_TRUE(project_file_exists("project.json"));
    EXPECT_TRUE(project_file_exists("settings.json"));
    EXPECT_TRUE(fs::exists(global_settings_path()));
}

TEST_F(SettingsWindow, OverrideAndRemoveOverrideOfEachRow) {
    // Each row pairs a check for whether the local override is set with a check that Override
    // filled it with its starting value: true, DEFAULT_LLM_API_URI or
    // LLM_API_KEY_OVERRIDE_PLACEHOLDER.
    struct Row {
        const char* label;
        std::function<bool()> is_set;
        std::function<bool()> holds_override_value;
    };
    auto& local = settings.local_settings;
    const Row rows[] = {
        {"Enable AI", [&] { return local.ai_enabled.has_value(); }, [&] { return local.ai_enabled == true; }},
        {"LLM API URI", [&] { return local.llm_api_uri.has_value(); },
         [&] { return local.llm_api_uri == std::string(DEFAULT_LLM_API_URI); }},
        {"LLM API Key", [&] { return local.llm_api_key.has_value(); },
         [&] { return local.llm_api_key == std::string(LLM_API_KEY_OVERRIDE_PLACEHOLDER); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Addresses run window/section/row/button, e.g. "Settings/local overrides/Enable
        // AI/Override".
        const std::string at = std::string("Settings/local overrides/") + row.label + "/";
        ASSERT_FALSE(row.is_set());
        // A row shows only one of its two buttons: Override while the value is unset, Remove
        // Override while it is set.
        EXPECT_EQ(ui.find(at + "Remove Override"), nullptr);
        ASSERT_TRUE(ui.click(at + "Override"));
        EXPECT_TRUE(row.holds_override_value());
        EXPECT_EQ(ui.find(at + "Override"), nullptr);
        ASSERT_TRUE(ui.click(at + "Remove Override"));
        EXPECT_FALSE(row.is_set());
        EXPECT_NE(ui.find(at + "Override"), nullptr);
    }
    // The global set is never touched by the override rows.
    EXPECT_EQ(settings.global_settings, default_editor_settings());
}

TEST_F(SettingsWindow, OverriddenCheckBoxEditsTheOverride) {
    ASSERT_TRUE(ui.click("local overrides/Enable AI/Override"));
    ASSERT_TRUE(ui.click("Settings/local overrides/Enable AI/Enable AI"));
    // Override set the local value to true, so one click on the override's checkbox turns it to
    // false, and the global value stays true.
    EXPECT_EQ(settings.local_settings.ai_enabled, false);
    EXPECT_EQ(settings.global_settings.ai_enabled, true);
}

TEST_F(SettingsWindow, KeyOverrideIsStoredAsThePlaceholder) {
    ASSERT_TRUE(ui.click("local overrides/LLM API Key/Override"));
    ASSERT_TRUE(ui.click("Settings/Save"));
    // The placeholder is written to settings.json as it stands, and load_local_settings reads the
    // same string back.
    EXPECT_NE(read_project_file("settings.json").find("\"llm_api_key\": \"8062\""), std::string::npos);
    EXPECT_EQ(load_local_settings().llm_api_key, "8062");
}

TEST_F(SettingsWindow, OverrideClearedToEmptyTextStillOverrides) {
    ASSERT_TRUE(ui.click("local overrides/LLM API URI/Override"));
    ASSERT_TRUE(ui.click("local overrides/LLM API URI"));
    ui.press_key(keys::a, Mods{.ctrl = true});
    ui.press_key(keys::backspace);
    // Clearing the text leaves an engaged optional holding an empty string, not an unset one, so
    // Remove Override stays and the file records "" instead of null.
    EXPECT_EQ(settings.local_settings.llm_api_uri, std::string());
    EXPECT_NE(ui.find("local overrides/LLM API URI/Remove Override"), nullptr);
    ASSERT_TRUE(ui.click("Settings/Save"));
    EXPECT_NE(read_project_file("settings.json").find("\"llm_api_uri\": \"\""), std::string::npos);
}

TEST_F(SettingsWindow, BothKeyFieldsAreMasked) {
    ASSERT_TRUE(ui.click("local overrides/LLM API Key/Override"));
    // The key is masked in both sections, the local override and the global row.
    for (const char* at : {"local overrides/LLM API Key", "global settings/LLM API Key"}) {
        SCOPED_TRACE(at);
        const auto* field = ui.find(at);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->kind, ui::probe::Kind::password_edit);
    }
    // The URI row is not overridden here, so its local address is the Override button. Neither
    // that button nor the global URI field may be a password edit.
    for (const char* at : {"local overrides/LLM API URI/Override", "global settings/LLM API URI"}) {
        const auto* field = ui.find(at);
        ASSERT_NE(field, nullptr);
        EXPECT_NE(field->kind, ui::probe::Kind::password_edit);
    }
}

// Global rows write only settings.global_settings; the local key stays unset after typing into the
// global key.
TEST_F(SettingsWindow, GlobalRowsEditTheGlobalSet) {
    ASSERT_TRUE(ui.click("global settings/Enable AI/Enable AI"));
    EXPECT_EQ(settings.global_settings.ai_enabled, false);
    ASSERT_TRUE(ui.click("global settings/LLM API Key"));
    ui.type("sk-1");
    EXPECT_EQ(settings.global_settings.llm_api_key, "sk-1");
    EXPECT_FALSE(settings.local_settings.llm_api_key.has_value());
}

// An unset global bool draws as an unchecked box, and one click sets it to true. An unset global
// URI takes typed text and becomes engaged.
TEST_F(SettingsWindow, UnsetGlobalValuesShowEmptyAndAreSetByEditing) {
    settings.global_settings.ai_enabled.reset();
    settings.global_settings.llm_api_uri.reset();
    // One frame, so the view redraws from the reset values before the lookup.
    ui.frame();
    const auto* box = ui.find("global settings/Enable AI/Enable AI");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->checked);
    ASSERT_TRUE(ui.click("global settings/Enable AI/Enable AI"));
    EXPECT_EQ(settings.global_settings.ai_enabled, true);
    ASSERT_TRUE(ui.click("global settings/LLM API URI"));
    ui.type("http://h:1");
    EXPECT_EQ(settings.global_settings.llm_api_uri, "http://h:1");
}

// The multiline prompt takes Tab as a character instead of moving focus. Its hint shows only while
// the text is empty.
TEST_F(SettingsWindow, ContextPromptTakesTabsAsText) {
    const char* hint =
        "What is this project about? what should the LLM know when generating content for this project?";
    EXPECT_TRUE(ui.shows(hint));
    ASSERT_TRUE(ui.click("project settings/AI Context Prompt"));
    ui.type("Dragons");
    ui.press_key(keys::tab);
    ui.type("x");
    EXPECT_EQ(settings.ai_context, "Dragons\tx");
    EXPECT_FALSE(ui.shows(hint));
    const auto* field = ui.find("project settings/AI Context Prompt");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->kind, ui::probe::Kind::multiline_edit);
}

// The item stands whole inside the area it may draw into.
::testing::AssertionResult drawn_whole(const UiDriver& ui, const std::string& at) {
    // Fails when the item is not drawn, with a dump of the probe items, or when its right edge
    // passes its clip rectangle's right edge by more than half a pixel. Only the horizontal extent
    // is checked.
    const auto* item = ui.find(at);
    if (item == nullptr) return ::testing::AssertionFailure() << at << " not drawn\n" << ui.dump();
    if (item->max.x > item->clip_max.x + 0.5f)
        return ::testing::AssertionFailure() << at << " ends at x " << item->max.x << ", cut off at x "
                                             << item->clip_max.x;
    return ::testing::AssertionSuccess();
}

class FittedSettingsWindow : public ProjectFixture {};

// As the application shows it: a window that takes its content's size when it
// first appears, not sized by the caller.
TEST_F(FittedSettingsWindow, RemoveOverrideStaysWholeHoweverTheRowGotItsValue) {
    struct Case {
        const char* row;
        bool set_before_opening;
    };
    // Four cases: each of the two text rows with its override made by a click in the window, and
    // each with the value already set before the first frame, when the window first takes its
    // size.
    for (const Case& c : {Case{"LLM API URI", false}, Case{"LLM API Key", false}, Case{"LLM API URI", true},
                          Case{"LLM API Key", true}}) {
        SCOPED_TRACE(std::string(c.row) + (c.set_before_opening ? ", set before opening" : ", set in the window"));
        // Each case starts from an empty project, so files saved by one case never feed the next
        // case's load_settings.
        reset_project();
        fs::create_directories(project_dir());
        ProjectSettings settings = load_settings();
        if (c.set_before_opening) {
            settings.local_settings.llm_api_uri = DEFAULT_LLM_API_URI;
            settings.local_settings.llm_api_key = LLM_API_KEY_OVERRIDE_PLACEHOLDER;
        }
        UiDriver ui([&] {
            // Only the position is fixed, and only on first use. No size is given, so the window
            // takes the size of its content.
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_FirstUseEver);
            if (ImGui::Begin("Settings")) show_settings_editor(settings);
            ImGui::End();
        });
        // Three frames to let the fitted window settle its size before any click.
        ui.frame(3);
        const std::string at = std::string("Settings/local overrides/") + c.row + "/";
        if (!c.set_before_opening) {
            ASSERT_TRUE(ui.click(at + "Override"));
        }
        // Two more frames after the click, so the layout holds the new Remove Override button
        // before it is measured.
        ui.frame(2);
        EXPECT_TRUE(drawn_whole(ui, at + "Remove Override"));
    }
}

TEST_F(SettingsWindow, DateRowPicksADay) {
    // One frame after setting the date, so its button shows "2024-03-15". Clicking it opens a day
    // picker, where "28" picks the 28th of the same month and year.
    settings.date = std::chrono::year{2024} / std::chrono::March / std::chrono::day{15};
    ui.frame();
    ASSERT_TRUE(ui.click("project settings/date/2024-03-15"));
    ASSERT_TRUE(ui.click("date/28"));
    EXPECT_EQ(settings.date, std::chrono::year{2024} / std::chrono::March / std::chrono::day{28});
    EXPECT_TRUE(ui.shows("2024-03-28"));
}

}  // namespace
}  // namespace velmora::testing_support
