/*
 * These tests cover the three settings files: the global editor settings under the config folder,
 * plus project.json and the per-project settings.json of overrides. load_settings reads all three
 * and creates the global file with defaults when it is missing, but it never creates the project
 * folder. save_settings writes them back in a fixed pretty-printed form. A save with
 * SaveOccasion::exit leaves a file that failed to parse untouched, while a user save replaces it.
 * Failures are reported on standard error and leave the saved flag false.
 */
#include "editors/settings_editor/settings.hpp"
#include "editors/settings_editor/settings_json.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/project_fixture.hpp"

namespace velmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Exact text of a freshly created global file: two-space indent, keys in writer order and no
// trailing newline, because the tests compare it byte for byte.
const char* const DEFAULT_GLOBAL_FILE =
    "{\n"
    "  \"llm_api_uri\": \"http://localhost:1234\",\n"
    "  \"llm_api_key\": \"\",\n"
    "  \"ai_enabled\": true,\n"
    "  \"dark_theme\": true\n"
    "}";

// Override file with nothing set: every key is still written, each as null, so an unset override
// is explicit in the file.
const char* const EMPTY_OVERRIDES_FILE =
    "{\n"
    "  \"llm_api_uri\": null,\n"
    "  \"llm_api_key\": null,\n"
    "  \"ai_enabled\": null,\n"
    "  \"dark_theme\": null\n"
    "}";

// Written in the writer's own key order and spacing, so ReadsAllThreeFiles can expect a save to
// give back these exact bytes.
const char* const PROJECT_FILE =
    "{\n"
    "  \"date\": \"2024-03-05\",\n"
    "  \"project_name\": \"Saga\",\n"
    "  \"project_author\": \"Ann\",\n"
    "  \"project_description\": \"A long one\",\n"
    "  \"ai_context\": \"Dragons\"\n"
    "}";

class SettingsTest : public ProjectFixture {
protected:
    static fs::path global_file() { return global_settings_path(); }
    // Keeps only the permission bits. The result of stat is not checked, so for a missing file the
    // zero-initialised st gives 0.
    static unsigned mode_of(const fs::path& p) {
        struct stat st{};
        stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
};

// The path is the variable's value with "/velmora/settings.json" appended as plain text. An empty
// value gives a root path, a trailing slash is doubled, and a relative value stays relative. An
// unset variable, and the last value, fall back to a path that keeps a literal "~" and set notice.
TEST(SettingsPath, FollowsXdgConfigHomeAsPlainText) {
    struct Case {
        const char* env;
        const char* path;
        bool notice;
    };
    const Case cases[] = {
        {"/home/u/.config", "/home/u/.config/velmora/settings.json", false},
        {"", "/velmora/settings.json", false},
        {"/cfg/", "/cfg//velmora/settings.json", false},
        {"rel", "rel/velmora/settings.json", false},
        {nullptr, "~/.config/velmora/settings.json", true},
        {"/bad\xff", "~/.config/velmora/settings.json", true},
    };
    for (const auto& c : cases) {
        SettingsPathChoice choice = settings_path_for(c.env);
        EXPECT_EQ(choice.path, c.path);
        EXPECT_EQ(choice.notice, c.notice);
    }
    // The path actually used agrees with config_dir plus the same suffix.
    EXPECT_EQ(global_settings_path(), config_dir().string() + "/velmora/settings.json");
}

TEST_F(SettingsTest, FirstStartCreatesTheGlobalFileAndTakesDefaults) {
    ProjectSettings s = load_settings();
    EXPECT_EQ(read_file(global_file()), DEFAULT_GLOBAL_FILE);
    EXPECT_EQ(mode_of(global_file()), 0600u);
    EXPECT_FALSE(s.saved);
    EXPECT_FALSE(s.window_open);
    EXPECT_EQ(s.project_name, "New Project");
    EXPECT_EQ(s.project_author, "Your Name");
    EXPECT_EQ(s.project_description, "Description of your project");
    EXPECT_EQ(s.ai_context, "");
    EXPECT_EQ(s.date, today_local());
    EXPECT_EQ(s.global_settings, default_editor_settings());
    EXPECT_TRUE(s.global_settings.is_global);
    EXPECT_EQ(s.local_settings, empty_editor_settings());
    // The global file was written by the load above, while the project folder still does not
    // exist.
    EXPECT_FALSE(project_file_exists(""));  // reading never creates the project folder

    // The project files can only be written once their folder exists, so it is made here before
    // the save.
    fs::create_directories(project_dir());
    save_settings(s, SaveOccasion::exit);
    EXPECT_TRUE(s.saved);
    EXPECT_NE(read_project_file("project.json").find("\"project_name\": \"New Project\""), std::string::npos);
    EXPECT_EQ(read_project_file("settings.json"), EMPTY_OVERRIDES_FILE);
    EXPECT_EQ(mode_of(project_path("settings.json")), 0600u);
}

TEST_F(SettingsTest, ReadsAllThreeFiles) {
    write_project_file("project.json", PROJECT_FILE);
    // An unknown key in either file is ignored on read and does not fail the load.
    write_project_file("settings.json", R"({"llm_api_key":"k","extra":1})");
    // An explicit null and a missing key both read back as an unset optional, as the two has_value
    // checks below show.
    write_file(global_file(), R"({"llm_api_uri":"http://h:1","llm_api_key":"g","ai_enabled":null,"unknown":[]})");
    ProjectSettings s = load_settings();
    // Saved is true only when every file parsed; the defaults case above gives false.
    EXPECT_TRUE(s.saved);
    EXPECT_EQ(format_date(s.date), "2024-03-05");
    EXPECT_EQ(s.project_name, "Saga");
    EXPECT_EQ(s.ai_context, "Dragons");
    EXPECT_EQ(s.global_settings.llm_api_uri, "http://h:1");
    EXPECT_FALSE(s.global_settings.ai_enabled.has_value());
    EXPECT_FALSE(s.global_settings.dark_theme.has_value());
    EXPECT_EQ(s.local_settings.llm_api_key, "k");
    EXPECT_FALSE(s.local_settings.llm_api_uri.has_value());
    EXPECT_FALSE(s.local_settings.is_global);

    // Unknown keys are gone and unset values are null after the next save.
    save_settings(s);
    // The rewrite drops "unknown" and writes dark_theme as null even though the file never had it.
    EXPECT_EQ(read_file(global_file()),
              "{\n  \"llm_api_uri\": \"http://h:1\",\n  \"llm_api_key\": \"g\",\n  \"ai_enabled\": null,\n"
              "  \"dark_theme\": null\n}");
    EXPECT_EQ(read_project_file("project.json"), PROJECT_FILE);
}

TEST_F(SettingsTest, ProjectFileThatDoesNotParseGivesDefaults) {
    // Each text fails for a different reason: ai_context is missing, the date has another layout,
    // project_name is repeated, or the text is not JSON.
    const char* const broken[] = {
        R"({"date":"2024-03-05","project_name":"a","project_author":"b","project_description":"c"})",
        R"({"date":"05.03.2024","project_name":"a","project_author":"b","project_description":"c","ai_context":""})",
        R"({"date":"2024-03-05","project_name":"a","project_name":"a","project_author":"b","project_description":"c","ai_context":""})",
        "not json",
    };
    for (const char* text : broken) {
        reset_project();
        write_project_file("project.json", text);
        ::testing::internal::CaptureStderr();
        ProjectSettings s = load_settings();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(s.saved) << text;
        EXPECT_EQ(s.project_name, "New Project") << text;
        // The message names the file that failed, so the user can find it.
        EXPECT_NE(err.find("project.json"), std::string::npos) << err;
        // Kept at the end of the program; replaced only by an explicit save.
        save_settings(s, SaveOccasion::exit);
        // An exit save must not overwrite a file the user may still fix by hand.
        EXPECT_EQ(read_project_file("project.json"), text);
        save_settings(s, SaveOccasion::user);
        EXPECT_NE(read_project_file("project.json"), text);
    }
}

TEST_F(SettingsTest, BrokenEditorSettingsFileIsNamedAndKeptUntilSave) {
    // The global file is cut off mid-value, and the override gives ai_enabled a string where a
    // boolean or null is expected.
    write_file(global_file(), "{\"llm_api_uri\": ");
    write_project_file("settings.json", R"({"ai_enabled":"yes"})");
    ::testing::internal::CaptureStderr();
    ProjectSettings s = load_settings();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(global_file().string()), std::string::npos) << err;
    EXPECT_NE(err.find("settings.json"), std::string::npos) << err;
    // Each broken file falls back on its own: the global one to the defaults, the local one to no
    // overrides, and is_global keeps telling them apart.
    EXPECT_EQ(s.global_settings.llm_api_uri, std::string(DEFAULT_LLM_API_URI));
    EXPECT_TRUE(s.global_settings.is_global);
    EXPECT_FALSE(s.local_settings.llm_api_uri.has_value());
    EXPECT_FALSE(s.local_settings.is_global);

    save_settings(s, SaveOccasion::exit);
    EXPECT_EQ(read_file(global_file()), "{\"llm_api_uri\": ");
    EXPECT_EQ(read_project_file("settings.json"), R"({"ai_enabled":"yes"})");
    save_settings(s, SaveOccasion::user);
    // Only the user save replaces both broken files, with the default and the all-null texts.
    EXPECT_EQ(read_file(global_file()), DEFAULT_GLOBAL_FILE);
    EXPECT_EQ(read_project_file("settings.json"), EMPTY_OVERRIDES_FILE);
}

TEST_F(SettingsTest, ArrayFormsAndTheirLengthErrors) {
    // Array form is positional in file key order: uri, key, ai_enabled, dark_theme. So index 1
    // here, "key", becomes llm_api_key.
    write_project_file("settings.json", R"([null,"key",true,null])");
    EXPECT_EQ(load_local_settings().llm_api_key, "key");
    // ProjectSettings has five fields, so a four-element array is refused and the error names the
    // expected count.
    auto short_project = json::decode<ProjectSettings>(R"(["2024-01-01","a","b","c"])");
    ASSERT_FALSE(short_project);
    EXPECT_NE(short_project.error().text.find("expected struct ProjectSettings with 5 elements"), std::string::npos);
    auto short_editor = json::decode<EditorSettings>(R"([null,null,null])");
    ASSERT_FALSE(short_editor);
    EXPECT_NE(short_editor.error().text.find("expected struct EditorSettings with 4 elements"), std::string::npos);
    auto wrong = json::decode<EditorSettings>("true");
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().text.find("expected struct EditorSettings"), std::string::npos);
}

TEST_F(SettingsTest, SaveFailureIsReportedAndNotShownAsSaved) {
    // The load creates only the global file. The project folder is absent, so the following save
    // cannot write the project files.
    ProjectSettings s = load_settings();
    // No project folder: project.json and settings.json cannot be written.
    ::testing::internal::CaptureStderr();
    save_settings(s);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to save settings: "), std::string::npos);
    EXPECT_FALSE(s.saved);
    EXPECT_FALSE(project_file_exists(""));
    // The global file written by the load is still there after the failed save.
    EXPECT_TRUE(fs::exists(global_file()));
}

TEST_F(SettingsTest, GlobalFolderThatCannotBeCreatedIsReportedAndDefaultsStand) {
    // A plain file sits where the velmora folder must go. The global file then cannot be created,
    // and the load reports this as a failed save.
    write_file(config_dir() / "velmora", "a file where the folder should be");
    ::testing::internal::CaptureStderr();
    EditorSettings global = load_global_settings();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to save settings: "), std::string::npos) << err;
    // When the write fails, the defaults are still returned in memory, and the blocking file is
    // left as it was.
    EXPECT_EQ(global, default_editor_settings());
    EXPECT_EQ(read_file(config_dir() / "velmora"), "a file where the folder should be");
}

TEST_F(SettingsTest, EmptyOverrideStillOverridesAndCopiesAreIndependent) {
    // An empty string is a present override, different from null, and it does override the global
    // value.
    write_project_file("settings.json", R"({"llm_api_uri":""})");
    ProjectSettings s = load_settings();
    ASSERT_TRUE(s.local_settings.llm_api_uri.has_value());
    EXPECT_EQ(*s.local_settings.llm_api_uri, "");

    // The clone is deep. Changes to the copy, or a reset of the original's optional, do not show
    // in the other.
    ProjectSettings copy = clone_project_settings(s);
    copy.project_name = "changed";
    copy.global_settings.llm_api_key = "other";
    EXPECT_EQ(s.project_name, "New Project");
    EXPECT_EQ(s.global_settings.llm_api_key, "");
    s.local_settings.llm_api_uri.reset();
    EXPECT_EQ(copy.local_settings.llm_api_uri, "");
    EXPECT_TRUE(copy.global_settings.is_global);
}

}  // namespace
}  // namespace velmora
