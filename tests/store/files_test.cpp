#include "store/files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <regex>
#include <set>

#include "support/project_fixture.hpp"

namespace velmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class FilesTest : public ProjectFixture {};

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
    EXPECT_EQ(project_dir(), fs::current_path() / "project");
}

TEST_F(FilesTest, RemovingByABadIdentifierTouchesNothing) {
    write_project_file("victim.json", "{}");
    write_project_file("documents/keep.json", "{}");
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
    for (const char* name : {"bad.json", "overlong.json", "surrogate.json"}) {
        auto r = read_text_file(project_path(name));
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().text, "stream did not contain valid UTF-8");
    }
    auto missing = read_text_file(project_path("missing.json"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text.find("No such file or directory"), std::string::npos);
    fs::create_directories(project_path("folder.json"));
    EXPECT_FALSE(read_text_file(project_path("folder.json")));
}

TEST_F(FilesTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    fs::create_directories(project_dir());
    const fs::path target = project_path("record.json");
    ASSERT_TRUE(write_file_atomic(target, "first version, rather long"));
    ASSERT_TRUE(write_file_atomic(target, "second"));
    EXPECT_EQ(read_file(target), "second");
    EXPECT_EQ(entries(project_dir()), std::vector<std::string>{"record.json"});

    // The folder is not created by a write.
    EXPECT_FALSE(write_file_atomic(project_path("missing/record.json"), "x"));
    EXPECT_FALSE(fs::exists(project_path("missing")));

    // A folder standing where the file should be: nothing replaced, nothing left behind.
    fs::create_directories(project_path("taken.json/inner"));
    EXPECT_FALSE(write_file_atomic(project_path("taken.json"), "x"));
    EXPECT_TRUE(fs::is_directory(project_path("taken.json/inner")));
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

TEST_F(FilesTest, PrivateFilesAreOwnerOnly) {
    fs::create_directories(project_dir());
    ASSERT_TRUE(write_file_atomic(project_path("secret.json"), "{}", FileMode::private_owner));
    struct stat st{};
    ASSERT_EQ(stat(project_path("secret.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Identifiers, AreFreshVersion4Uuids) {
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
