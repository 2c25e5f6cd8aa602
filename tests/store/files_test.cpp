/*
 * Tests the store's file layer: which ids are plain file names and so map to documents/<id>.json,
 * reading text files with UTF-8 checking, and write_file_atomic. write_file_atomic syncs a
 * temporary file, gives it the target's name, then syncs the folder. A wrapped fsync logs each
 * sync with the path, whether it was a folder, and the watched file's content at that moment, so a
 * test can check the order of steps. Other tests cover removal of leftover temporary files,
 * owner-only file mode, fresh version 4 UUIDs and the quoted form of paths.
 */
#include "store/files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <unistd.h>

#include <csignal>
#include <regex>
#include <set>

#include "support/project_fixture.hpp"

// The test binary is linked with --wrap=fsync: every sync the store makes passes
// through here, so a test can see what was synced and in which state.
namespace {
// One record is made per fsync, holding the path the descriptor points to, as read through
// /proc/self/fd, and whether that path is a folder.
struct SyncSeen {
    std::string path;
    bool folder;
    std::string target_then;  // the watched file's content at that moment
};
// Logging is on only while sync_log points at a vector; a test sets it just around the write it
// watches and clears it afterwards.
std::vector<SyncSeen>* sync_log = nullptr;
std::filesystem::path sync_watched;
}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
    if (sync_log != nullptr) {
        char link[4096];
        const std::string fd_path = "/proc/self/fd/" + std::to_string(fd);
        // readlink adds no terminating zero, so the string is built from the returned length; a
        // failure, where n is -1, gives an empty path.
        const ssize_t n = ::readlink(fd_path.c_str(), link, sizeof link);
        struct stat st{};
        ::fstat(fd, &st);
        sync_log->push_back({std::string(link, n > 0 ? static_cast<std::size_t>(n) : 0), S_ISDIR(st.st_mode),
                             velmora::testing_support::read_file(sync_watched)});
    }
    return __real_fsync(fd);
}

namespace velmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class FilesTest : public ProjectFixture {};

// Lists the file names in one folder, which the tests use to check that no temporary file is left
// beside the target.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
}

TEST_F(FilesTest, OnlyPlainFileNamesNameARecord) {
    struct Case {
        const char* id;
        bool plain;
    };
    // A plain name is any non-empty name other than "." and ".." that contains no slash, backslash
    // or colon. Leading dots are allowed, so ".hidden" and "..x" pass.
    const Case cases[] = {
        {"abc", true},   {"a.b", true},  {".hidden", true}, {"..x", true},   {"8062", true},
        {"", false},     {".", false},   {"..", false},     {"a/b", false},  {"/etc/passwd", false},
        {"a\\b", false}, {"C:x", false}, {"z:", false},     {"../up", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_plain_file_name(c.id), c.plain) << '"' << c.id << '"';
        auto path = record_path("documents", c.id);
        EXPECT_EQ(path.has_value(), c.plain) << c.id;
        if (path) {
            EXPECT_EQ(*path, project_dir() / "documents" / (std::string(c.id) + ".json"));
        }
    }
    EXPECT_TRUE(project_dir().is_absolute());
    // project_dir is absolute and is the folder "project" under the test's working folder.
    EXPECT_EQ(project_dir(), fs::current_path() / "project");
}

TEST_F(FilesTest, RemovingByABadIdentifierTouchesNothing) {
    write_project_file("victim.json", "{}");
    write_project_file("documents/keep.json", "{}");
    // A bad id fails before any path is built, so "victim.json" outside documents survives.
    EXPECT_FALSE(remove_record_file("documents", "../victim"));
    EXPECT_FALSE(remove_record_file("documents", ".."));
    EXPECT_TRUE(project_file_exists("victim.json"));
    EXPECT_TRUE(remove_record_file("documents", "keep"));
    EXPECT_FALSE(project_file_exists("documents/keep.json"));
    EXPECT_TRUE(fs::is_directory(project_path("documents")));
    EXPECT_FALSE(remove_record_file("documents", "keep"));  // gone already
}

TEST_F(FilesTest, ReadingChecksUtf8) {
    write_project_file("good.json", "{\"name\":\"Zoë ✓\"}");
    write_project_file("bad.json", "{\"name\":\"\xC3\x28\"}");
    write_project_file("overlong.json", "\xC0\xAF");
    write_project_file("surrogate.json", "\xED\xA0\x80");
    EXPECT_TRUE(read_text_file(project_path("good.json")));
    // Each invalid file fails with the same fixed message, whatever the fault in its bytes.
    for (const char* name : {"bad.json", "overlong.json", "surrogate.json"}) {
        auto r = read_text_file(project_path(name));
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().text, "stream did not contain valid UTF-8");
    }
    auto missing = read_text_file(project_path("missing.json"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text.find("No such file or directory"), std::string::npos);
    // A folder with a file-like name cannot be read as text.
    fs::create_directories(project_path("folder.json"));
    EXPECT_FALSE(read_text_file(project_path("folder.json")));
}

TEST_F(FilesTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    fs::create_directories(project_dir());
    const fs::path target = project_path("record.json");
    ASSERT_TRUE(write_file_atomic(target, "first version, rather long"));
    ASSERT_TRUE(write_file_atomic(target, "second"));
    EXPECT_EQ(read_file(target), "second");
    // After two writes only "record.json" remains, so each write's temporary file is gone by the
    // time the call returns.
    EXPECT_EQ(entries(project_dir()), std::vector<std::string>{"record.json"});

    // The folder is not created by a write.
    EXPECT_FALSE(write_file_atomic(project_path("missing/record.json"), "x"));
    EXPECT_FALSE(fs::exists(project_path("missing")));

    // A folder standing where the file should be: nothing replaced, nothing left behind.
    fs::create_directories(project_path("taken.json/inner"));
    EXPECT_FALSE(write_file_atomic(project_path("taken.json"), "x"));
    EXPECT_TRUE(fs::is_directory(project_path("taken.json/inner")));
    // The two entries are "record.json" and "taken.json", so the refused write left no temporary
    // file behind.
    EXPECT_EQ(entries(project_dir()).size(), 2u);
}

TEST_F(FilesTest, AFailedWriteKeepsTheOldContent) {
    fs::create_directories(project_dir());
    const fs::path target = project_path("record.json");
    ASSERT_TRUE(write_file_atomic(target, "old content"));
    // A file-size limit makes the write fail part way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    auto r = write_file_atomic(target, std::string(4096, 'n'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_FALSE(r);
    EXPECT_EQ(read_file(target), "old content");
    EXPECT_EQ(entries(project_dir()), std::vector<std::string>{"record.json"});
}

TEST_F(FilesTest, TheFolderIsSyncedAfterTheRename) {
    fs::create_directories(project_path("notes"));
    const fs::path target = project_path("notes/n1.json");
    ASSERT_TRUE(write_file_atomic(target, "old"));
    std::vector<SyncSeen> seen;
    sync_log = &seen;
    sync_watched = target;
    auto written = write_file_atomic(target, "new");
    sync_log = nullptr;
    ASSERT_TRUE(written);
    // There are exactly two syncs. The first, of a file, happens while the target still reads
    // "old", so the new data is on disk before it takes the name. The second, of the notes folder,
    // comes after the target already reads "new".
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].folder);  // the temporary file, before it takes the name
    EXPECT_EQ(seen[0].target_then, "old");
    EXPECT_TRUE(seen[1].folder);
    // The /proc link gives a resolved path, so it is compared against the canonical form of the
    // folder.
    EXPECT_EQ(fs::path(seen[1].path), fs::canonical(project_path("notes")));
    EXPECT_EQ(seen[1].target_then, "new");
}

TEST_F(FilesTest, LeftoversOfInterruptedSavesGoWithTheNextSaveOfTheirFile) {
    fs::create_directories(project_path("notes"));
    const std::string self = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {".n1.json.tmp999999999-1", true},       // its process is gone
        {".n1.json.tmp" + self + "-9000", true},  // an earlier save of this process
        {".n1.json.tmp1-1", false},               // a live process may still be writing it
        {".n2.json.tmp999999999-1", false},       // another file's
        {".n1.json.tmpx-1", false},               // not a name the writer makes
        {"n1.json.tmp999999999-1", false},
    };
    for (const auto& c : cases) write_project_file("notes/" + c.name, std::string(1000, 'x'));
    ASSERT_TRUE(write_file_atomic(project_path("notes/n1.json"), "{}"));
    for (const auto& c : cases) EXPECT_EQ(!project_file_exists("notes/" + c.name), c.removed) << c.name;
    EXPECT_EQ(read_project_file("notes/n1.json"), "{}");

    // is_temporary_file_name accepts the form whichever file or process it belongs to. It needs a
    // leading dot and numeric parts both after "tmp" and after the dash.
    for (const auto& c : cases) EXPECT_EQ(is_temporary_file_name(c.name), c.name.find("tmpx") == std::string::npos &&
                                                                                c.name[0] == '.')
                                    << c.name;
    EXPECT_FALSE(is_temporary_file_name(".tmp1-1"));
    EXPECT_FALSE(is_temporary_file_name(".a.json.tmp1-"));
    EXPECT_FALSE(is_temporary_file_name(".a.json.tmp-1"));
}

TEST_F(FilesTest, PrivateFilesAreOwnerOnly) {
    fs::create_directories(project_dir());
    // With FileMode::private_owner, the file's permission bits are exactly read and write for the
    // owner.
    ASSERT_TRUE(write_file_atomic(project_path("secret.json"), "{}", FileMode::private_owner));
    struct stat st{};
    ASSERT_EQ(stat(project_path("secret.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Identifiers, AreFreshVersion4Uuids) {
    // In the version 4 form, the third group starts with 4 and the fourth group with 8, 9, a or b;
    // all 200 draws must also differ.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int k = 0; k < 200; ++k) {
        std::string id = new_id();
        EXPECT_EQ(id.size(), 36u);
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Paths, QuotedFormEscapesWhatItMust) {
    struct Case {
        std::string path;
        std::string quoted;
    };
    const Case cases[] = {
        {"/p/notes/old", "\"/p/notes/old\""},
        {"/p/a \"b\"\\c", "\"/p/a \\\"b\\\"\\\\c\""},
        {"/p/t\tn\nr\r", "\"/p/t\\tn\\nr\\r\""},
        {"/p/\x01x", "\"/p/\\u{1}x\""},
        {"/p/ünï", "\"/p/ünï\""},
        {"/p/\xff", "\"/p/\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_path(c.path), c.quoted) << c.path;
}

}  // namespace
}  // namespace velmora
