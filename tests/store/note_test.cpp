/*
 * Checks how a note record is created, written as one compact JSON object under notes/, read back
 * and copied. Each test starts from a reset project with an empty notes folder. Saving sets the
 * note's saved flag only when the write succeeds. Loading takes the identifier from the file name,
 * not from the file's contents, and accepts both an object and a positional array, while saving
 * writes the object form.
 */
#include "editors/note_editor/note.hpp"

#include <gtest/gtest.h>

#include "support/project_fixture.hpp"

namespace velmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class NoteTest : public ProjectFixture {
protected:
    // save_note needs the notes folder to exist; the last test removes it to make a save fail.
    void SetUp() override {
        reset_project();
        fs::create_directories(project_path("notes"));
    }
};

// The 55 bytes are the four keys in a fixed order with no spaces, and an empty array for the tags.
TEST_F(NoteTest, NewNoteSavedAtOnceIsFiftyFiveCompactBytes) {
    Note note = new_note();
    EXPECT_EQ(note.name, "New Note");
    // The new identifier is 36 characters long, and the note it names becomes the file name
    // notes/<id>.json.
    EXPECT_EQ(note.id.size(), 36u);
    EXPECT_FALSE(note.saved);
    ASSERT_TRUE(save_note(note));
    EXPECT_TRUE(note.saved);
    const std::string text = read_project_file("notes/" + note.id + ".json");
    EXPECT_EQ(text, R"({"name":"New Note","content":"","subject":"","tags":[]})");
    EXPECT_EQ(text.size(), 55u);
}

TEST_F(NoteTest, TextWithBreaksQuotesAndLettersStaysOnOneLineAndReadsBack) {
    Note note = new_note();
    note.id = "n1";
    note.name = "Caf\xC3\xA9 \"quoted\"";
    // Quotes, backslashes, CR, LF and tab become two-character escapes, and multi-byte UTF-8 text
    // is copied unescaped.
    note.content = "line 1\nline 2\r\n\ttab \\ back \xE6\x97\xA5\xE6\x9C\xAC";
    note.subject = "\x01";
    note.tags = {"a", "b"};
    ASSERT_TRUE(save_note(note));
    EXPECT_EQ(read_project_file("notes/n1.json"),
              "{\"name\":\"Caf\xC3\xA9 \\\"quoted\\\"\",\"content\":\"line 1\\nline 2\\r\\n\\ttab \\\\ back "
              "\xE6\x97\xA5\xE6\x9C\xAC\",\"subject\":\"\\u0001\",\"tags\":[\"a\",\"b\"]}");
    auto back = load_note("n1");
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, note);
}

TEST_F(NoteTest, IdentifierComesFromTheFileName) {
    struct Case {
        const char* text;
        const char* name;
        const char* content;
        std::vector<std::string> tags;
    };
    // The "id" key in the second case is ignored. The array cases fill name, content, subject and
    // tags by position, and trailing items that are missing stay empty.
    const Case cases[] = {
        {R"({"name": "only"})", "only", "", {}},
        {R"({"id": "xyz", "name": "N", "content": "c", "tags": ["t"]})", "N", "c", {"t"}},
        {R"(["single"])", "single", "", {}},
        {R"(["N", "c", "s", ["t"]])", "N", "c", {"t"}},
    };
    for (const Case& c : cases) {
        write_project_file("notes/abc.json", c.text);
        auto loaded = load_note("abc");
        ASSERT_TRUE(loaded) << c.text << ": " << loaded.error().text;
        EXPECT_EQ(loaded->id, "abc");
        EXPECT_EQ(loaded->name, c.name);
        EXPECT_EQ(loaded->content, c.content);
        EXPECT_EQ(loaded->tags, c.tags);
        EXPECT_TRUE(loaded->saved);
    }
    // A loaded note keeps the file's name as its id, so saving it rewrites abc.json and drops the
    // stored "id" key; no xyz.json appears.
    write_project_file("notes/abc.json", R"({"id": "xyz", "name": "N"})");
    auto loaded = load_note("abc");
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(save_note(*loaded));
    EXPECT_EQ(read_project_file("notes/abc.json"), R"({"name":"N","content":"","subject":"","tags":[]})");
    EXPECT_FALSE(project_file_exists("notes/xyz.json"));
}

TEST_F(NoteTest, FilesThatDoNotLoad) {
    struct Case {
        const char* text;
        const char* error;
    };
    // An empty array is refused even though a one-element array loads, and a repeated key is an
    // error rather than the later value winning.
    const Case cases[] = {
        {R"({"content": "c"})", "missing field `name`"},
        {R"({"name": "a", "name": "b"})", "duplicate field `name`"},
        {"[]", "invalid length 0, expected struct Note with 4 elements"},
        {R"({"name": 5})", "invalid type: integer `5`, expected a string"},
        {R"(true)", "expected struct Note"},
    };
    for (const Case& c : cases) {
        write_project_file("notes/bad.json", c.text);
        auto loaded = load_note("bad");
        ASSERT_FALSE(loaded) << c.text;
        EXPECT_NE(loaded.error().text.find(c.error), std::string::npos) << c.text << " -> " << loaded.error().text;
    }
}

TEST_F(NoteTest, SaveFailuresKeepTheFlag) {
    Note note = new_note();
    // An id of ".." must not produce a file named ..json at the project root.
    note.id = "..";
    EXPECT_FALSE(save_note(note));
    EXPECT_FALSE(project_file_exists("..json"));
    // With the folder gone the save fails, the flag stays false, and save_note does not create the
    // folder again.
    fs::remove_all(project_path("notes"));
    note = new_note();
    EXPECT_FALSE(save_note(note));
    EXPECT_FALSE(note.saved);
    EXPECT_FALSE(fs::exists(project_path("notes")));

    Note copy = clone_note(note);
    EXPECT_EQ(copy, note);
}

}  // namespace
}  // namespace velmora
