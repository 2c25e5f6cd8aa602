/*
 * These tests cover tag records: what create_tag gives, how save_tag checks the name, and the
 * exact file form with colour bytes written one per line. They also check which malformed files
 * load_tag refuses and with what message, that the id stored in a file wins over its file name,
 * and how load_all_tags picks files in the tags folder. Each test starts from a reset project that
 * already has a tags folder.
 */
#include "editors/tags/tag.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/project_fixture.hpp"

namespace velmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class TagTest : public ProjectFixture {
protected:
    // Recreating tags/ before each test lets saves write at once. The write-failure test removes
    // it again on purpose.
    void SetUp() override {
        reset_project();
        fs::create_directories(project_path("tags"));
    }
};

// Builds a one-line tag file. The colour is pasted in unquoted, so callers can pass arrays of any
// length or a string, while id and name are not escaped.
std::string tag_file(const std::string& id, const std::string& name, const std::string& color) {
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "description": "", "color": )" + color + "}";
}

// Sorting makes the comparison independent of the order in which the directory is listed.
std::vector<std::string> names_of(const std::vector<Tag>& tags) {
    std::vector<std::string> names;
    for (const Tag& t : tags) names.push_back(t.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(TagTest, EmptyNameIsRefusedThroughTheErrorPopup) {
    Tag tag = create_tag();
    EXPECT_EQ(tag.color, (PremultipliedColor{20, 20, 20, 255}));
    EXPECT_FALSE(tag.saved);
    EXPECT_FALSE(tag.error);
    // An empty name is not a failed save: save_tag still returns success. The refusal shows only
    // through the open error popup, and nothing is written.
    EXPECT_TRUE(save_tag(tag));
    ASSERT_TRUE(tag.error);
    EXPECT_EQ(tag.error->message, "Tag name cannot be empty");
    EXPECT_TRUE(tag.error->open);
    EXPECT_FALSE(tag.saved);
    EXPECT_TRUE(fs::is_empty(project_path("tags")));

    // A single space counts as a name, so no trimming takes place before the check.
    tag.name = " ";
    EXPECT_TRUE(save_tag(tag));
    EXPECT_FALSE(tag.error);
    EXPECT_TRUE(tag.saved);
    EXPECT_TRUE(project_file_exists("tags/" + tag.id + ".json"));
}

TEST_F(TagTest, SavedFileHoldsFourKeysAndOneColourNumberPerLine) {
    Tag tag = create_tag();
    tag.name = "Red";
    ASSERT_TRUE(save_tag(tag));
    // Each colour component sits on its own line at four-space indent, inside a two-space-indented
    // object.
    EXPECT_EQ(read_project_file("tags/" + tag.id + ".json"),
              "{\n  \"id\": \"" + tag.id +
                  "\",\n  \"name\": \"Red\",\n  \"description\": \"\",\n  \"color\": [\n    20,\n    20,\n    20,\n"
                  "    255\n  ]\n}");
}

TEST_F(TagTest, PremultipliedBytesAreHeldAndWrittenExactly) {
    // Components are kept as given, even where a colour component is larger than alpha or
    // everything is zero. So neither load nor save converts the bytes.
    for (PremultipliedColor color : {PremultipliedColor{64, 0, 32, 128}, PremultipliedColor{200, 100, 50, 0},
                                     PremultipliedColor{0, 0, 0, 0}, PremultipliedColor{255, 255, 255, 255}}) {
        Tag tag = create_tag();
        tag.id = "c";
        tag.name = "n";
        tag.color = color;
        ASSERT_TRUE(save_tag(tag));
        auto back = load_tag("c");
        ASSERT_TRUE(back) << back.error().text;
        EXPECT_EQ(back->color, color);
        EXPECT_FALSE(back->saved);  // read from disk counts as unsaved
        const std::string before = read_project_file("tags/c.json");
        ASSERT_TRUE(save_tag(*back));
        // Saving the loaded tag gives the identical bytes, so a read and write round trip changes
        // nothing.
        EXPECT_EQ(read_project_file("tags/c.json"), before);
    }
}

TEST_F(TagTest, FilesThatDoNotLoad) {
    struct Case {
        std::string text;
        const char* error;
    };
    // Refused inputs: three or five colour components, a value outside 0..255, a fraction, a
    // colour string, a missing description or color, a three-element array form, and a bare
    // string.
    const Case cases[] = {
        {tag_file("t", "n", "[1, 2, 3]"), "invalid length 3, expected an array of length 4"},
        {tag_file("t", "n", "[1, 2, 3, 4, 5]"), "invalid length 5"},
        {tag_file("t", "n", "[1, 2, 3, 256]"), "256"},
        {tag_file("t", "n", "[1, 2, 3, -1]"), "-1"},
        {tag_file("t", "n", "[1, 2, 3, 1.5]"), "1.5"},
        {tag_file("t", "n", R"("red")"), "invalid type"},
        {R"({"id": "t", "name": "n", "color": [1, 2, 3, 4]})", "missing field `description`"},
        {R"({"id": "t", "name": "n", "description": ""})", "missing field `color`"},
        {R"(["t", "n", ""])", "invalid length 3, expected struct Tag with 4 elements"},
        {R"("t")", "expected struct Tag"},
    };
    for (const Case& c : cases) {
        write_project_file("tags/bad.json", c.text);
        auto loaded = load_tag("bad");
        ASSERT_FALSE(loaded) << c.text;
        EXPECT_NE(loaded.error().text.find(c.error), std::string::npos) << c.text << " -> " << loaded.error().text;
    }
    // The positional form id, name, description, colour is accepted as well.
    write_project_file("tags/ok.json", R"(["t", "n", "d", [1, 2, 3, 4]])");
    EXPECT_TRUE(load_tag("ok"));
}

TEST_F(TagTest, StoredIdWinsAndSavingWritesItsOwnFile) {
    // abc.json holds id xyz. The loaded id is xyz, so the save creates xyz.json and leaves
    // abc.json as it was: the tag now exists in two files.
    write_project_file("tags/abc.json", tag_file("xyz", "n", "[1, 2, 3, 4]"));
    auto tag = load_tag("abc");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->id, "xyz");
    EXPECT_FALSE(tag->error);
    ASSERT_TRUE(save_tag(*tag));
    EXPECT_TRUE(project_file_exists("tags/xyz.json"));
    EXPECT_EQ(read_project_file("tags/abc.json"), tag_file("xyz", "n", "[1, 2, 3, 4]"));
}

TEST_F(TagTest, NonEmptyNameClearsAnOldErrorEvenWhenTheWriteFails) {
    Tag tag = create_tag();
    tag.name = "n";
    // A leftover popup from an earlier failure, which the next save should clear.
    tag.error = new_error_popup("Failed to save tag: earlier");
    fs::remove_all(project_path("tags"));
    // With a non-empty name the old error is cleared before writing. The missing folder then makes
    // the write itself fail, and unlike the empty-name case save_tag returns failure.
    EXPECT_FALSE(save_tag(tag));
    EXPECT_FALSE(tag.error);
    EXPECT_FALSE(tag.saved);

    // The editing copy keeps the saved flag but not the error popup.
    Tag copy = copy_tag_for_editing([] {
        Tag t = create_tag();
        t.saved = true;
        t.error = new_error_popup("x");
        return t;
    }());
    EXPECT_TRUE(copy.saved);
    EXPECT_FALSE(copy.error);
}

TEST_F(TagTest, LoadAllTakesOnlyJsonFilesAndNamesBrokenOnes) {
    write_project_file("tags/a.json", tag_file("a", "A", "[1, 2, 3, 4]"));
    write_project_file("tags/b.json", tag_file("b", "B", "[1, 2, 3]"));
    // Colour components of 9 lie within 0..255, so this tag loads; only b.json is malformed.
    write_project_file("tags/c.json", tag_file("c", "C", "[9, 9, 9, 9]"));
    write_project_file("tags/tags.txt", "not a tag");
    write_project_file("tags/README", "not a tag");
    write_project_file("tags/.json", "not a tag");
    write_project_file("tags/x.JSON", "not a tag");
    write_project_file("tags/x.json.bak", "not a tag");
    // A directory named with .json must be skipped like the other non-tag entries.
    fs::create_directories(project_path("tags/sub.json"));
    testing::internal::CaptureStderr();
    auto tags = load_all_tags();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(tags) << tags.error().text;
    // Only a.json and c.json count. The names ".json", "x.JSON", "x.json.bak", tags.txt, README
    // and the directory are passed over without any message.
    EXPECT_EQ(names_of(*tags), (std::vector<std::string>{"A", "C"}));
    for (const Tag& t : *tags) EXPECT_FALSE(t.saved);
    const std::string prefix = "Could not parse file " + quoted_path(project_path("tags/b.json")) + ": invalid length 3";
    // rfind with position 0 is true only when err starts with the prefix, so the message opens
    // with the quoted full path and the decode error.
    EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
    // Exactly one newline means only b.json produced a message.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(TagTest, LoadAllCreatesTheFolderOrReturnsItsError) {
    // With no project folder at all, load_all_tags creates tags/ and its parents and returns an
    // empty list.
    fs::remove_all(project_dir());
    auto tags = load_all_tags();
    ASSERT_TRUE(tags);
    EXPECT_TRUE(tags->empty());
    EXPECT_TRUE(fs::is_directory(project_path("tags")));

    fs::remove_all(project_path("tags"));
    // A plain file named tags makes the listing fail, and the error text carries the system's
    // reason.
    write_project_file("tags", "a file where the folder should be");
    auto failed = load_all_tags();
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().text.find("Not a directory"), std::string::npos) << failed.error().text;
}

}  // namespace
}  // namespace velmora
