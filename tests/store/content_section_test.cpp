/*
 * Tests content sections stored as JSON files under the project's documents folder, each named by
 * its id plus ".json". save_content_section writes six keys in a fixed order and sets saved only
 * on success. load_content_section takes the id from the file name and accepts either a key map or
 * a positional array. It reports duplicate keys, wrong types, invalid UTF-8 and truncated text as
 * errors. Ids that are not plain file names are refused before any file is touched, and the last
 * tests cover the in-memory constructors for sections and ContentEditor, including which copies
 * keep the markdown cache.
 */
#include "editors/content_editor/content_section.hpp"

#include <gtest/gtest.h>

#include "editors/content_editor/content_editor.hpp"
#include "support/project_fixture.hpp"

namespace velmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class DocumentTest : public ProjectFixture {
protected:
    // Each fixture test starts from a fresh project with an empty documents folder; save and load
    // need that folder and never create it.
    void SetUp() override {
        reset_project();
        fs::create_directories(project_path("documents"));
    }
};

TEST_F(DocumentTest, SavedFileHasSixKeysInOrderWithNullParent) {
    ContentSection section = new_content_section();
    section.title = "Intro";
    section.tags = {"t1", "t2"};
    // The content carries a newline and double quotes to check escaping, and non-ASCII bytes that
    // the expected file shows written through unescaped.
    section.content = "line one\nline \"two\" \xC3\xA9";
    ASSERT_TRUE(save_content_section(section));
    EXPECT_TRUE(section.saved);
    // Indentation is two spaces, description defaults to an empty string, and a missing parent is
    // written as null. The file ends at the closing brace with no trailing newline.
    EXPECT_EQ(read_project_file("documents/" + section.id + ".json"),
              "{\n"
              "  \"title\": \"Intro\",\n"
              "  \"id\": \"" + section.id + "\",\n"
              "  \"description\": \"\",\n"
              "  \"tags\": [\n"
              "    \"t1\",\n"
              "    \"t2\"\n"
              "  ],\n"
              "  \"content\": \"line one\\nline \\\"two\\\" \xC3\xA9\",\n"
              "  \"parent\": null\n"
              "}");
    // Loading the file back yields an equal section, saved flag included.
    auto back = load_content_section(section.id);
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, section);
}

TEST_F(DocumentTest, LoadTakesTheFileNameAsIdentifier) {
    struct Case {
        const char* text;
        std::string title, description;
        std::vector<std::string> tags;
        std::string content;
        std::optional<std::string> parent;
    };
    // An id key in the file is ignored in favour of the file name, missing keys take defaults, and
    // unknown keys are skipped even when nested. An array is read by position as title, id,
    // description, tags, content, parent, with the id slot ignored; a shorter array leaves the
    // remaining fields at their defaults.
    const Case cases[] = {
        {R"({"id": "xyz", "title": "T"})", "T", "", {}, "", {}},
        {"{}", "", "", {}, "", {}},
        {" \n{\"parent\": null}\n ", "", "", {}, "", {}},
        {R"({"parent": "p", "tags": ["a"], "other": {"deep": [1, 2]}})", "", "", {"a"}, "", "p"},
        {R"(["T", "ignored", "D", ["x"], "C", "p"])", "T", "D", {"x"}, "C", "p"},
        {R"(["T"])", "T", "", {}, "", {}},
        {"[]", "", "", {}, "", {}},
    };
    for (const Case& c : cases) {
        write_project_file("documents/abc.json", c.text);
        auto loaded = load_content_section("abc");
        ASSERT_TRUE(loaded) << c.text << ": " << loaded.error().text;
        ContentSection expected;
        expected.title = c.title;
        expected.id = "abc";
        expected.description = c.description;
        expected.tags = c.tags;
        expected.content = c.content;
        expected.parent = c.parent;
        // A loaded section counts as saved, since it matches its file.
        expected.saved = true;
        EXPECT_EQ(*loaded, expected) << c.text;
    }
}

TEST_F(DocumentTest, ResavingALoadedFileWritesTheFileNameIdAndDropsUnknownKeys) {
    write_project_file("documents/abc.json", R"({"id": "xyz", "title": "T", "colour": "red"})");
    auto loaded = load_content_section("abc");
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(save_content_section(*loaded));
    // The rewritten file carries the file-name id "abc", drops the unknown colour key, and writes
    // empty tags as [].
    EXPECT_EQ(read_project_file("documents/abc.json"),
              "{\n  \"title\": \"T\",\n  \"id\": \"abc\",\n  \"description\": \"\",\n  \"tags\": [],\n"
              "  \"content\": \"\",\n  \"parent\": null\n}");
    EXPECT_FALSE(project_file_exists("documents/xyz.json"));
}

TEST_F(DocumentTest, FilesThatDoNotLoadNameTheFault) {
    struct Case {
        std::string text;
        const char* error;
    };
    // Each error is matched as a fragment of the message. An array of seven is one longer than the
    // six fields, and a file that stops mid-value reports EOF.
    const Case cases[] = {
        {R"({"title": "a", "title": "b"})", "duplicate field `title`"},
        {R"({"tags": [], "tags": []})", "duplicate field `tags`"},
        {R"("just text")", "invalid type: string \"just text\", expected struct ContentSection"},
        {R"(["a", "b", "c", [], "d", null, "extra"])", "invalid length 7"},
        {R"({"tags": "a"})", "invalid type"},
        {R"({"title": "a"} x)", "trailing characters"},
        {"{\"title\": \"\xFF\"}", "UTF-8"},
        {"{\"title\": ", "EOF"},
    };
    for (const Case& c : cases) {
        write_project_file("documents/bad.json", c.text);
        auto loaded = load_content_section("bad");
        ASSERT_FALSE(loaded) << c.text;
        EXPECT_NE(loaded.error().text.find(c.error), std::string::npos) << c.text << " -> " << loaded.error().text;
    }
    // A missing file gives the system's error text, not a parse error.
    auto missing = load_content_section("nothing");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text.find("No such file"), std::string::npos) << missing.error().text;
}

// Saving never creates the documents folder. Neither a missing folder nor a file in its place can
// take the write, and saved stays false both times.
TEST_F(DocumentTest, SavingIntoAMissingFolderFailsAndStaysUnsaved) {
    fs::remove_all(project_path("documents"));
    ContentSection section = new_content_section();
    EXPECT_FALSE(save_content_section(section));
    EXPECT_FALSE(section.saved);
    EXPECT_FALSE(fs::exists(project_path("documents")));

    // A file standing where the folder should be.
    write_project_file("documents", "not a folder");
    EXPECT_FALSE(save_content_section(section));
    EXPECT_FALSE(section.saved);
}

TEST_F(DocumentTest, IdentifiersThatAreNotPlainFileNamesTouchNoFile) {
    write_project_file("outside.json", R"({"title": "outside"})");
    write_project_file("documents/sub/x.json", R"({"title": "nested"})");
    // None of these ids is a plain file name, so both load and save refuse each one. The files set
    // up above stay unchanged, and the empty id produces no ".json" file.
    for (const char* id : {"..", "../outside", "sub/x", "", ".", "C:x", "a\\b"}) {
        EXPECT_FALSE(load_content_section(id)) << id;
        ContentSection section = new_content_section();
        section.id = id;
        section.title = "overwritten";
        EXPECT_FALSE(save_content_section(section)) << id;
        EXPECT_FALSE(section.saved);
    }
    EXPECT_EQ(read_project_file("outside.json"), R"({"title": "outside"})");
    EXPECT_EQ(read_project_file("documents/sub/x.json"), R"({"title": "nested"})");
    EXPECT_FALSE(project_file_exists("documents/.json"));
}

TEST_F(DocumentTest, RemovingAFileIsDoneWhenThereIsNoFileAndFailsOtherwise) {
    write_project_file("documents/kept.json", R"({"title": "kept"})");
    write_project_file("documents/gone.json", R"({"title": "gone"})");
    fs::create_directories(project_path("documents/stuck.json/inside"));
    struct Case {
        const char* id;
        bool ok;
    };
    // Removal succeeds when no file is left afterwards, so a never-saved id counts as done. A
    // folder named "stuck.json" makes it fail, and "../kept" is refused as not a plain name.
    const Case cases[] = {{"gone", true}, {"never-saved", true}, {"stuck", false}, {"../kept", false}};
    for (const Case& c : cases) EXPECT_EQ(remove_content_section_file(c.id).has_value(), c.ok) << c.id;
    EXPECT_FALSE(project_file_exists("documents/gone.json"));
    EXPECT_TRUE(project_file_exists("documents/kept.json"));
    EXPECT_TRUE(fs::is_directory(project_path("documents/stuck.json")));
}

// New ids are 36 characters long. new_child_section appends " (Child)" to the title, points parent
// at the source's id, gives a new id and leaves the source untouched. A clone compares equal to
// its source, but adding a tag to the clone does not change the original.
TEST(DocumentRecords, NewChildAndCloneSections) {
    ContentSection intro = new_content_section();
    EXPECT_EQ(intro.id.size(), 36u);
    EXPECT_FALSE(intro.saved);
    EXPECT_FALSE(intro.parent);
    intro.title = "Intro";
    intro.saved = true;

    ContentSection child = new_child_section(intro);
    EXPECT_EQ(child.title, "Intro (Child)");
    EXPECT_EQ(child.parent, intro.id);
    EXPECT_NE(child.id, intro.id);
    EXPECT_FALSE(child.saved);
    EXPECT_EQ(intro.title, "Intro");

    ContentSection grandchild = new_child_section(child);
    EXPECT_EQ(grandchild.title, "Intro (Child) (Child)");
    EXPECT_EQ(grandchild.parent, child.id);

    ContentSection copy = clone_content_section(intro);
    EXPECT_EQ(copy, intro);
    copy.tags.push_back("x");
    EXPECT_TRUE(intro.tags.empty());
}

// A new editor is closed, with all flags off and no cache, while one built from a section is open.
// copy_content_editor keeps every flag but starts with an empty cache; plain copy construction
// also drops the cache, and only a move carries the cache state across.
TEST(DocumentEditorState, ConstructorsAndCopy) {
    ContentEditor start = new_content_editor();
    EXPECT_FALSE(start.open);
    EXPECT_FALSE(start.pop_out);
    EXPECT_FALSE(start.preview);
    EXPECT_FALSE(start.assistant);
    EXPECT_EQ(start.section.id.size(), 36u);
    EXPECT_EQ(start.markdown_cache.state, nullptr);

    ContentSection section = new_content_section();
    section.title = "Doc";
    section.saved = true;
    ContentEditor opened = content_editor_from_section(section);
    EXPECT_TRUE(opened.open);
    EXPECT_FALSE(opened.pop_out);
    EXPECT_FALSE(opened.preview);
    EXPECT_FALSE(opened.assistant);
    EXPECT_EQ(opened.section, section);

    opened.pop_out = true;
    opened.preview = true;
    opened.assistant.emplace();
    opened.markdown_cache.state = std::make_shared<int>(7);
    ContentEditor copy = copy_content_editor(opened);
    EXPECT_EQ(copy.section, opened.section);
    EXPECT_TRUE(copy.open);
    EXPECT_TRUE(copy.pop_out);
    EXPECT_TRUE(copy.preview);
    EXPECT_TRUE(copy.assistant);
    EXPECT_EQ(copy.markdown_cache.state, nullptr);  // a fresh cache, not a shared one

    ContentEditor plain_copy = opened;
    EXPECT_EQ(plain_copy.markdown_cache.state, nullptr);
    ContentEditor moved = std::move(opened);
    EXPECT_NE(moved.markdown_cache.state, nullptr);
}

}  // namespace
}  // namespace velmora
