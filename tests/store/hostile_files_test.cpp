// Files that are not regular files where records and settings are expected:
// each is refused at once with "not a regular file", and everything else loads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>

#include "editors/settings_editor/settings.hpp"
#include "explorer/explorer.hpp"
#include "support/hostile_files.hpp"
#include "support/project_fixture.hpp"

namespace velmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Adds nothing to ProjectFixture; every test works inside the fixture's project folder through
// project_path, write_project_file and reset_project.
class HostileFilesTest : public ProjectFixture {};

// Builds the smallest note record, a JSON object with only a name; the name is spliced in raw, so
// it must hold no quote or backslash.
std::string note_file(const std::string& name) { return R"({"name":")" + name + R"("})"; }

// Every kind in ALL_HOSTILE is placed at one path and both readers must refuse it with the same
// text; a directory is refused the same way, while a symlink to a regular file is followed.
TEST_F(HostileFilesTest, TheFileReaderRefusesAnythingButARegularFile) {
    for (Hostile kind : ALL_HOSTILE) {
        SCOPED_TRACE(hostile_name(kind));
        // The same path odd.json is reused for every kind, and the entry is given note text so
        // that a kind which still looks regular would hold a readable record.
        HostileEntry entry(kind, project_path("odd.json"), note_file("regular until opened"));
        // The guard spans both reads and is labelled with the kind, because a read that blocks is
        // what this loop must surface.
        HangGuard guard(std::string("reading ") + hostile_name(kind));
        // Both readers must share one refusal: each runs over the same entry and must give
        // identical error text.
        for (auto read : {read_file_bytes, read_text_file}) {
            auto bytes = read(project_path("odd.json"));
            ASSERT_FALSE(bytes);
            EXPECT_EQ(bytes.error().text, "not a regular file");
        }
    }
    // A directory named like a record is the plainest non-regular entry; only read_file_bytes is
    // checked against it.
    fs::create_directories(project_path("folder.json"));
    EXPECT_EQ(read_file_bytes(project_path("folder.json")).error().text, "not a regular file");
    // A symlink to a regular file is read through.
    write_project_file("elsewhere/real.json", "bytes");
    // The link target is relative, so it resolves against the link's own folder, the project root,
    // and reaches elsewhere/real.json.
    fs::create_symlink("elsewhere/real.json", project_path("link.json"));
    // value_or turns a refusal into the text failed, so the comparison fails visibly instead of
    // touching an absent value.
    EXPECT_EQ(read_file_bytes(project_path("link.json")).value_or("failed"), "bytes");
}

// For every kind, a notes folder holds a sound note, a symlinked note and one hostile entry:
// listing must still succeed, print exactly one line naming the odd file, and load both other
// notes and the single tag.
TEST_F(HostileFilesTest, ARecordFolderListsEveryOtherRecordAndNamesTheOddOne) {
    for (Hostile kind : ALL_HOSTILE) {
        SCOPED_TRACE(hostile_name(kind));
        // A fresh project for each kind, so no file from the previous kind remains.
        reset_project();
        write_project_file("notes/kept.json", note_file("kept"));
        write_project_file("elsewhere/linked.json", note_file("linked"));
        // Seen from notes/, the target climbs one level to elsewhere/linked.json; the listing must
        // follow it like a regular file.
        fs::create_symlink("../elsewhere/linked.json", project_path("notes/linked.json"));
        write_project_file("tags/t.json", R"({"id": "t", "name": "T", "description": "", "color": [1, 2, 3, 255]})");
        HostileEntry note(kind, project_path("notes/odd.json"), note_file("regular until opened"));
        Explorer explorer = new_explorer();
        // Stderr is captured across both listings so their whole output can be compared with one
        // expected line.
        testing::internal::CaptureStderr();
        {
            HangGuard guard(std::string("listing notes past ") + hostile_name(kind));
            ASSERT_TRUE(load_notes(explorer));
            ASSERT_TRUE(load_tags(explorer));
        }
        const std::string err = testing::internal::GetCapturedStderr();
        // Exact equality also proves the tag listing printed nothing and the odd note produced
        // only one line.
        EXPECT_EQ(err, "Could not parse file " + quoted_path(project_path("notes/odd.json")) + ": not a regular file\n");
        std::vector<std::string> names;
        for (const Note& n : explorer.notes) names.push_back(n.name);
        // Sorted because the notes arrive in whatever order the operating system lists the folder.
        std::ranges::sort(names);
        EXPECT_EQ(names, (std::vector<std::string>{"kept", "linked"}));
        EXPECT_EQ(explorer.tags.size(), 1u);
    }
}

TEST_F(HostileFilesTest, ATagFileThatIsNotRegularIsNamedAndTheOtherTagsLoad) {
    // The tag listing looks at each entry's kind first; a FIFO swapped in after that look is refused on opening.
    write_project_file("tags/t.json", R"({"id": "t", "name": "T", "description": "", "color": [1, 2, 3, 255]})");
    HostileEntry tag(Hostile::fifo_at_open, project_path("tags/odd.json"), R"({"id": "odd", "name": "Odd", "description": "", "color": [1, 2, 3, 255]})");
    testing::internal::CaptureStderr();
    // Declared outside the guard's block so the result outlives the guard; this needs Result to be
    // default-constructible.
    Result<std::vector<Tag>> tags;
    {
        HangGuard guard("listing tags past a FIFO");
        // load_all_tags reads the tags folder on its own, without an Explorer, and returns the
        // tags it could load.
        tags = load_all_tags();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not parse file " + quoted_path(project_path("tags/odd.json")) + ": not a regular file\n");
    ASSERT_TRUE(tags);
    ASSERT_EQ(tags->size(), 1u);
    EXPECT_EQ(tags->front().id, "t");
}

// Each of the three settings files is made hostile in turn: loading must name it on stderr, fall
// back to defaults, and set only the keep flag that belongs to the refused file.
TEST_F(HostileFilesTest, ASettingsFileThatIsNotRegularStandsAsItsDefaultsAndIsKept) {
    struct Case {
        const char* which;
        fs::path path;
        std::string message;  // the line on standard error, before the error text
    };
    // Each message is the prefix of the stderr line; the project file uses its own wording, the
    // two settings files share one.
    const Case cases[] = {
        {"global", global_settings_path(), "Could not read settings file " + quoted_path(global_settings_path())},
        {"project overrides", project_path("settings.json"), "Could not read settings file " + quoted_path(project_path("settings.json"))},
        {"project", project_path("project.json"), "Could not read project settings " + quoted_path(project_path("project.json"))},
    };
    for (const Case& c : cases) {
        for (Hostile kind : ALL_HOSTILE) {
            SCOPED_TRACE(std::string(c.which) + ": " + hostile_name(kind));
            reset_project();
            // The entry holds an empty object, which would also give defaults, so what tells the
            // cases apart is which keep flag ends up set.
            HostileEntry entry(kind, c.path, "{}");
            testing::internal::CaptureStderr();
            ProjectSettings settings;
            {
                HangGuard guard(std::string("loading settings past ") + hostile_name(kind));
                settings = load_settings();
            }
            const std::string err = testing::internal::GetCapturedStderr();
            // Checked with find, so other lines on stderr do not fail the case; the full output is
            // printed when it does.
            EXPECT_NE(err.find(c.message + ": not a regular file\n"), std::string::npos) << err;
            // llm_api_uri stands for the editor defaults and project_name for the project
            // defaults.
            EXPECT_EQ(settings.global_settings.llm_api_uri, default_editor_settings().llm_api_uri);
            EXPECT_EQ(settings.project_name, default_project_settings().project_name);
            const std::string which = c.which;
            // Exactly one of the three keep flags may be true, the one matching c.which.
            EXPECT_EQ(settings.global_settings.keep_file, which == "global");
            EXPECT_EQ(settings.local_settings.keep_file, which == "project overrides");
            EXPECT_EQ(settings.keep_project_file, which == "project");
        }
    }
}

// Files that claim one size and hold another, or are too large to be records:
// refused from fstat's size before a byte is read, or as soon as they yield
// more than that size.
struct OversizedCase {
    const char* what;
    // Places the odd file at the given path, creating its parent folders where the case needs
    // them.
    std::function<void(const fs::path&)> make;
    // The exact text both readers must return for the case.
    const char* error;
};

// One mebibyte as off_t, the type truncate takes, so products such as 17 * MiB are computed in
// off_t.
constexpr off_t MiB = 1024 * 1024;

// Four cases: two proc files reached by symlink, refused as not regular, and two sparse files
// whose claimed size passes 16 MiB, refused by size.
std::vector<OversizedCase> oversized_cases() {
    return {
        // fstat says 0 bytes; reading it yields 8 bytes a page of the address space.
        {"a symlink to /proc/self/pagemap", [](const fs::path& p) {
             fs::create_directories(p.parent_path());
             // An absolute target, unlike the relative links elsewhere, so it resolves the same
             // from any folder.
             fs::create_symlink("/proc/self/pagemap", p);
         }, "not a regular file"},
        {"a symlink to /proc/self/status", [](const fs::path& p) {
             fs::create_directories(p.parent_path());
             fs::create_symlink("/proc/self/status", p);
         }, "not a regular file"},
        {"a sparse file of 17 MiB", [](const fs::path& p) {
             write_file(p, note_file("sparse"));
             // truncate extends the file with a hole, so fstat reports 17 MiB while only the
             // note's few bytes were ever written.
             ASSERT_EQ(::truncate(p.c_str(), 17 * MiB), 0);
         }, "larger than 16 MiB"},
        {"a sparse file of 16 MiB and one byte", [](const fs::path& p) {
             write_file(p, note_file("sparse"));
             // 16 * 1048576 + 1 = 16777217 bytes, one past the limit, which shows the limit itself
             // is allowed.
             ASSERT_EQ(::truncate(p.c_str(), 16 * MiB + 1), 0);
         }, "larger than 16 MiB"},
    };
}

TEST_F(HostileFilesTest, TheFileReaderNeverReadsPastTheSizeItWasGiven) {
    for (const OversizedCase& c : oversized_cases()) {
        SCOPED_TRACE(c.what);
        reset_project();
        c.make(project_path("odd.json"));
        HangGuard guard(std::string("reading ") + c.what);
        for (auto read : {read_file_bytes, read_text_file}) {
            auto bytes = read(project_path("odd.json"));
            ASSERT_FALSE(bytes);
            EXPECT_EQ(bytes.error().text, c.error);
        }
    }
    // At the limit the file is read whole.
    write_project_file("limit.json", "{}");
    // 16 MiB is 16777216 bytes: the two written bytes followed by zeros from the hole.
    ASSERT_EQ(::truncate(project_path("limit.json").c_str(), 16 * MiB), 0);
    auto limit = read_file_bytes(project_path("limit.json"));
    ASSERT_TRUE(limit) << limit.error().text;
    EXPECT_EQ(limit->size(), static_cast<std::size_t>(16 * MiB));
    // The head of the result is the written text, so the whole file was read and not only its size
    // checked.
    EXPECT_EQ(limit->substr(0, 2), "{}");
}

// Every oversized case is placed once in notes and once in tags of one project, then as
// project.json alone; each odd file is named with the case's error and everything else loads.
TEST_F(HostileFilesTest, OversizedRecordsAndSettingsAreNamedAndEverythingElseLoads) {
    for (const OversizedCase& c : oversized_cases()) {
        SCOPED_TRACE(c.what);
        reset_project();
        write_project_file("notes/kept.json", note_file("kept"));
        write_project_file("tags/t.json", R"({"id": "t", "name": "T", "description": "", "color": [1, 2, 3, 255]})");
        c.make(project_path("notes/odd.json"));
        c.make(project_path("tags/odd.json"));
        Explorer explorer = new_explorer();
        testing::internal::CaptureStderr();
        {
            HangGuard guard(std::string("listing past ") + c.what);
            ASSERT_TRUE(load_notes(explorer));
            ASSERT_TRUE(load_tags(explorer));
        }
        const std::string err = testing::internal::GetCapturedStderr();
        // Each line is looked for with find, since their order on stderr follows the order of the
        // listings.
        for (const char* odd : {"notes/odd.json", "tags/odd.json"}) {
            const std::string line = "Could not parse file " + quoted_path(project_path(odd)) + ": " + c.error + "\n";
            EXPECT_NE(err.find(line), std::string::npos) << err;
        }
        ASSERT_EQ(explorer.notes.size(), 1u);
        EXPECT_EQ(explorer.notes.front().name, "kept");
        ASSERT_EQ(explorer.tags.size(), 1u);
        EXPECT_EQ(explorer.tags.front().id, "t");

        // Second half: a fresh project whose only file is the odd project.json, read through
        // load_settings.
        reset_project();
        c.make(project_path("project.json"));
        testing::internal::CaptureStderr();
        const ProjectSettings settings = load_settings();
        EXPECT_NE(testing::internal::GetCapturedStderr().find(
                      "Could not read project settings " + quoted_path(project_path("project.json")) + ": " + c.error),
                  std::string::npos);
        EXPECT_EQ(settings.project_name, default_project_settings().project_name);
        // The project file could not be read, so it is marked to be kept.
        EXPECT_TRUE(settings.keep_project_file);
    }
}

}  // namespace
}  // namespace velmora
