/*
 * Tests the Explorer listings that load each project folder (templates, objects, notes, documents,
 * tags) into its list, plus the free helpers top_level_documents and record_stem. ListingTest adds
 * list_all, which runs the five listings in one fixed order and stops at the first failure, and
 * helpers giving the operating system's folder order and the exact stderr line for a file passed
 * over. The tests check which record each entry loads, that a passed-over file is named only when
 * new or changed, that each listing replaces its list, and that a folder that cannot be listed is
 * an error which leaves the lists as they were.
 */
#include "explorer/explorer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "support/project_fixture.hpp"

namespace velmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class ListingTest : public ProjectFixture {
protected:
    // Returns the Status of the first failing listing, so the folders after it are not listed.
    static Status list_all(Explorer& explorer) {
        for (auto listing : {load_templates, load_objects, load_notes, load_documents, load_tags}) {
            if (auto listed = listing(explorer); !listed) return listed;
        }
        return {};
    }
    // Entry names in the order the operating system lists them.
    static std::vector<std::string> folder_order(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(project_path(folder))) names.push_back(e.path().filename());
        return names;
    }
    // The exact line a listing prints for an entry it passes over, with its error appended.
    static std::string unparsed_line(const fs::path& rel, const std::string& error) {
        return "Could not parse file " + quoted_path(project_path(rel)) + ": " + error + "\n";
    }
};

std::string note_file(const std::string& name) { return R"({"name":")" + name + R"("})"; }

// Sorted so the comparison does not depend on folder order.
std::vector<std::string> note_ids(const Explorer& explorer) {
    std::vector<std::string> ids;
    for (const Note& n : explorer.notes) ids.push_back(n.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Each case: documents as id and parent ("" for none), and which of them the
// tree lists at its top level.
TEST(TopLevelDocuments, AreTheRootsAndWhatNoRoadFromThemReaches) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> documents;
        std::vector<std::size_t> top;
    };
    // top holds indices into documents in input order: a document is listed when it has no parent,
    // its parent is not among them, or no road of parent links from such a root reaches it, so
    // every member of an unrooted ring is listed while a ring below a root is not.
    const Case cases[] = {
        {"a tree", {{"a", ""}, {"b", "a"}, {"c", "b"}}, {0}},
        {"a lost parent", {{"b", "gone"}, {"c", "b"}}, {0}},
        {"its own parent", {{"s", "s"}, {"t", "s"}}, {0, 1}},
        {"a ring of three and its branch", {{"x", "z"}, {"y", "x"}, {"z", "y"}, {"w", "y"}, {"r", ""}}, {0, 1, 2, 3, 4}},
        {"a ring below a root is reached", {{"r", ""}, {"p", "r"}, {"q", "p"}, {"p", "q"}}, {0}},
        {"two files of one id", {{"d", ""}, {"d", "e"}, {"e", "d"}}, {0}},
    };
    for (const Case& c : cases) {
        std::vector<ContentSection> sections;
        for (const auto& [id, parent] : c.documents) {
            ContentSection section = new_content_section();
            section.id = id;
            // An empty parent string leaves the parent new_content_section gave the section.
            if (*parent != '\0') section.parent = parent;
            sections.push_back(section);
        }
        EXPECT_EQ(top_level_documents(sections), c.top) << c.name;
    }
}

// The stem is everything before the last dot, except that a name whose only dot is its first byte
// stays whole: .hidden and .json stay as they are, ..json gives . and a trailing dot is dropped.
TEST(RecordStems, NameBeforeTheLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.json", "a"},   {"a.b.json", "a.b"}, {"notes.txt", "notes"}, {".hidden", ".hidden"}, {".json", ".json"},
        {"a.", "a"},       {"README", "README"}, {"..json", "."},       {".a.json", ".a"},       {"", ""},
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(record_stem(name), stem) << name;
}

// With the project removed, listing must create it and all five folders, print nothing and leave
// every list empty.
TEST_F(ListingTest, FirstListingCreatesTheProjectAndEveryFolder) {
    fs::remove_all(project_dir());
    Explorer explorer = new_explorer();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(list_all(explorer));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const char* folder : {"templates", "objects", "notes", "documents", "tags"}) {
        EXPECT_TRUE(fs::is_directory(project_path(folder))) << folder;
    }
    EXPECT_TRUE(explorer.templates.empty());
    EXPECT_TRUE(explorer.objects.empty());
    EXPECT_TRUE(explorer.notes.empty());
    EXPECT_TRUE(explorer.documents.empty());
    EXPECT_TRUE(explorer.tags.empty());
}

// Each entry loads the file stem plus .json, whatever its own extension: x.txt loads x.json, so
// both template entries give the same record; notes/.json has stem .json and loads .json.json, and
// plain. loads plain.json, hence those ids appear twice.
TEST_F(ListingTest, EveryEntryLoadsTheRecordOfItsStem) {
    write_project_file("templates/x.json", R"({"name": "X", "id": "x", "fields": []})");
    write_project_file("templates/x.txt", "whatever");
    write_project_file("notes/a.b.json", note_file("dotted"));
    write_project_file("notes/.json", "not read: its stem is .json");
    write_project_file("notes/.json.json", note_file("dot json"));
    write_project_file("notes/plain.", "not read");
    write_project_file("notes/plain.json", note_file("plain"));
    Explorer explorer;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(load_templates(explorer));
    ASSERT_TRUE(load_notes(explorer));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(explorer.templates.size(), 2u);
    EXPECT_EQ(explorer.templates[0], explorer.templates[1]);
    EXPECT_TRUE(explorer.templates[0].saved);
    EXPECT_EQ(note_ids(explorer), (std::vector<std::string>{".json", ".json", "a.b", "plain", "plain"}));
}

// The sub-folder's stem has no record beside it, so reading fails with the OS error and the line
// names the entry itself.
TEST_F(ListingTest, SubFolderWithoutRecordIsNamedAndPassedOver) {
    fs::create_directories(project_path("notes/old"));
    write_project_file("notes/keep.json", note_file("keep"));
    Explorer explorer;
    // Passed over on every frame, named on the first.
    for (int frame = 0; frame < 3; ++frame) {
        testing::internal::CaptureStderr();
        ASSERT_TRUE(load_notes(explorer));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  frame == 0 ? unparsed_line("notes/old", "No such file or directory (os error 2)") : "")
            << "frame " << frame;
        EXPECT_EQ(note_ids(explorer), std::vector<std::string>{"keep"});
    }
}

// One broken note through a series of changes, two listings after each: the
// first names it when the file is new to the listing, the second never does.
TEST_F(ListingTest, APassedOverFileIsNamedOnceUntilItChanges) {
    const fs::path path = project_path("notes/n.json");
    const std::string broken = R"({"name":"n")" "x";  // as long as the sound one
    const std::string sound = note_file("n");
    ASSERT_EQ(broken.size(), sound.size());
    // A broken tag beside the note checks the same once-only naming in another listing.
    write_project_file("tags/t.json", "{");
    // Set by the same-bytes step and used by the last step to restore that modification time.
    fs::file_time_type first_time;
    struct Step {
        const char* name;
        std::function<void()> change;
        bool named;
    };
    const Step steps[] = {
        {"first seen", [&] { write_project_file("notes/n.json", broken); }, true},
        {"unchanged", [] {}, false},
        {"another size", [&] { write_project_file("notes/n.json", broken + " "); }, true},
        {"touched", [&] { fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5)); }, true},
        {"another file, same size and time",
         [&] {
             const auto time = fs::last_write_time(path);
             write_project_file("notes/other", broken + " ");
             fs::last_write_time(project_path("notes/other"), time);
             fs::rename(project_path("notes/other"), path);
         },
         true},
        {"same bytes again",
         [&] {
             write_project_file("notes/n.json", broken);
             first_time = fs::last_write_time(path);
         },
         true},
        {"sound", [&] { write_project_file("notes/n.json", sound); }, false},
        // Size, time and inode as when it was named last, but it loaded since.
        {"broken as before",
         [&] {
             write_project_file("notes/n.json", broken);
             fs::last_write_time(path, first_time);
         },
         true},
    };
    Explorer explorer;
    bool tag_named = false;
    for (const Step& step : steps) {
        step.change();
        for (int frame = 0; frame < 2; ++frame) {
            testing::internal::CaptureStderr();
            ASSERT_TRUE(list_all(explorer));
            const std::string err = testing::internal::GetCapturedStderr();
            const bool named = err.find(quoted_path(path)) != std::string::npos;
            EXPECT_EQ(named, step.named && frame == 0) << step.name << ", listing " << frame << ": " << err;
            // Only the sound step loads the note; every broken state leaves the notes list empty.
            EXPECT_EQ(explorer.notes.size(), std::string_view(step.name) == "sound" ? 1u : 0u) << step.name;
            const bool tag = err.find(quoted_path(project_path("tags/t.json"))) != std::string::npos;
            // The broken tag never changes, so after its first naming it must stay silent through
            // every later step.
            EXPECT_FALSE(tag && tag_named) << "the broken tag is named again at " << step.name;
            tag_named = tag_named || tag;
        }
    }
    EXPECT_TRUE(tag_named);
}

// two.json repeats a key and fails; the others load in folder order with their ids taken from the
// stem, so one.json's stored id is replaced, and each editor opens docked, with no preview or
// assistant, marked saved.
TEST_F(ListingTest, BrokenDocumentBetweenGoodOnesKeepsFolderOrder) {
    write_project_file("documents/one.json", R"({"title": "One", "id": "elsewhere"})");
    write_project_file("documents/two.json", R"({"title": "Two", "title": "again"})");
    write_project_file("documents/three.json", R"({"title": "Three", "parent": "one"})");
    Explorer explorer;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(load_documents(explorer));
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind from 0 is a starts-with test, which leaves the column unchecked.
    EXPECT_EQ(err.rfind("Could not parse file " + quoted_path(project_path("documents/two.json")) +
                            ": duplicate field `title` at line 1 column ",
                        0),
              0u)
        << err;
    // Exactly one line, so the good documents print nothing.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

    std::vector<std::string> expected;
    for (const std::string& name : folder_order("documents")) {
        if (name != "two.json") expected.push_back(std::string(record_stem(name)));
    }
    std::vector<std::string> listed;
    for (const ContentEditor& editor : explorer.documents) {
        listed.push_back(editor.section.id);
        EXPECT_TRUE(editor.open);
        EXPECT_FALSE(editor.pop_out);
        EXPECT_FALSE(editor.preview);
        EXPECT_FALSE(editor.assistant);
        EXPECT_TRUE(editor.section.saved);
    }
    EXPECT_EQ(listed, expected);
}

// Files named like .n1.json.tmp4242-1 are neither loaded nor named, even when half-written or
// empty.
TEST_F(ListingTest, TemporaryFilesOfSavesAreNeverListed) {
    write_project_file("notes/n1.json", note_file("one"));
    write_project_file("notes/.n1.json.tmp4242-1", R"({"name":"half)");
    write_project_file("documents/.d.json.tmp4242-7", "");
    Explorer explorer = new_explorer();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(list_all(explorer));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(note_ids(explorer), std::vector<std::string>{"n1"});
    EXPECT_TRUE(explorer.documents.empty());
}

TEST_F(ListingTest, EachListingReplacesItsList) {
    write_project_file("objects/a.json", R"({"id": "a", "template_id": "t", "name": "A", "fields": {}})");
    write_project_file("objects/b.json", R"({"id": "stored-b", "template_id": "t", "name": "B", "fields": {}})");
    write_project_file("tags/t.json", R"({"id": "t", "name": "T", "description": "", "color": [1, 2, 3, 4]})");
    Explorer explorer;
    ASSERT_TRUE(list_all(explorer));
    ASSERT_EQ(explorer.objects.size(), 2u);
    ASSERT_EQ(explorer.tags.size(), 1u);
    // Tags are listed with saved false, unlike templates and documents.
    EXPECT_FALSE(explorer.tags[0].saved);

    // explorer_objects returns copies, so changing one must leave the explorer's list as it was.
    std::vector<ObjectInstance> copies = explorer_objects(explorer);
    EXPECT_EQ(copies, explorer.objects);
    copies[0].name = "changed";
    EXPECT_NE(explorer.objects[0].name, "changed");

    // The next listing drops the removed object and tag instead of keeping earlier entries; b
    // keeps the id stored in its file, not its stem.
    fs::remove(project_path("objects/a.json"));
    fs::remove(project_path("tags/t.json"));
    ASSERT_TRUE(list_all(explorer));
    ASSERT_EQ(explorer.objects.size(), 1u);
    EXPECT_EQ(explorer.objects[0].id, "stored-b");
    EXPECT_TRUE(explorer.tags.empty());
}

// Each folder replaced by a plain file makes its listing fail with a Not a directory error, and
// one entry in every list shows a failed listing changes none of them.
TEST_F(ListingTest, FolderThatCannotBeListedIsAnErrorAndKeepsTheList) {
    using Listing = Status (*)(Explorer&);
    const std::pair<const char*, Listing> cases[] = {{"templates", load_templates},
                                                     {"objects", load_objects},
                                                     {"notes", load_notes},
                                                     {"documents", load_documents},
                                                     {"tags", load_tags}};
    for (const auto& [folder, listing] : cases) {
        reset_project();
        Explorer explorer;
        explorer.notes.push_back(new_note());
        explorer.templates.push_back(new_template());
        explorer.objects.push_back(new_blank_object());
        explorer.documents.push_back(new_content_editor());
        explorer.tags.push_back(create_tag());
        write_project_file(folder, "a file where the folder should be");
        auto listed = listing(explorer);
        ASSERT_FALSE(listed) << folder;
        EXPECT_NE(listed.error().text.find("Not a directory"), std::string::npos) << listed.error().text;
        EXPECT_EQ(explorer.templates.size() + explorer.objects.size() + explorer.notes.size() +
                      explorer.documents.size() + explorer.tags.size(),
                  5u)
            << folder;
    }
    // `project` itself a file: the folder cannot be created.
    fs::remove_all(project_dir());
    // With the project path itself a file, the listings cannot create their folders and must fail.
    write_file(project_dir(), "not a folder");
    Explorer explorer;
    EXPECT_FALSE(load_notes(explorer));
    EXPECT_FALSE(load_tags(explorer));
    fs::remove(project_dir());
}

// A name with the byte 0xFF is printed with EF BF BD in its place, the entry is not loaded, and it
// follows the same named-once-until-changed rule.
TEST_F(ListingTest, EntryNameThatIsNotUtf8IsPassedOverWithOneLine) {
    write_project_file("notes/good.json", note_file("good"));
    write_project_file("notes/bad\xFF.json", note_file("bad"));
    Explorer explorer;
    // Named at the first listing only, and again once the file changed.
    const int lines[] = {1, 0, 1, 0};
    for (int listing = 0; listing < 4; ++listing) {
        // The third listing rewrites the file one byte longer, which counts as a change.
        if (listing == 2) write_project_file("notes/bad\xFF.json", note_file("bad") + " ");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(load_notes(explorer));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), lines[listing]) << "listing " << listing << ": " << err;
        if (lines[listing] == 1) {
            EXPECT_NE(err.find("bad\xEF\xBF\xBD.json"), std::string::npos) << err;
        }
        EXPECT_EQ(note_ids(explorer), std::vector<std::string>{"good"});
    }
}

}  // namespace
}  // namespace velmora
