// What a save writes, a read takes back: a record whose file would pass the
// readers' limit is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "editors/content_editor/content_section.hpp"
#include "editors/note_editor/note.hpp"
#include "editors/object_editor/object_instance.hpp"
#include "editors/settings_editor/settings.hpp"
#include "editors/tags/tag.hpp"
#include "editors/template_editor/template.hpp"
#include "store/files.hpp"
#include "support/project_fixture.hpp"

namespace velmora::testing_support {
namespace {

namespace fs = std::filesystem;

// Holds one byte more than the limit, so the encoded file of any record that includes it is over
// the limit, whatever JSON surrounds it.
const std::string too_large(MAX_RECORD_FILE_BYTES + 1, 'x');

class RecordSize : public ProjectFixture {
protected:
    // Everything in the folder but `file` itself: a refused save leaves no temporary file.
    static std::size_t others_in(const fs::path& file) {
        std::size_t n = 0;
        // Counts every entry in the folder other than `file` itself. Since the folder starts with
        // only the old file, any temporary or new file left by a refused save makes the result
        // non-zero.
        for (const auto& entry : fs::directory_iterator(file.parent_path())) n += entry.path() != file ? 1 : 0;
        return n;
    }
};

TEST_F(RecordSize, EveryKindRefusesAFileLargerThanTheReadersTakeAndKeepsTheOldOne) {
    struct Case {
        const char* kind;
        fs::path file;
        // Saves a record that holds `too_large`; the save's outcome and the record's saved flag.
        std::function<std::pair<Status, bool>()> save;
    };
    const Case cases[] = {
        {"note", "notes/n.json",
         [] {
             Note note = new_note();
             note.id = "n";
             note.content = too_large;
             Status s = save_note(note);
             return std::pair{s, note.saved};
         }},
        {"document", "documents/d.json",
         [] {
             ContentSection section = new_content_section();
             section.id = "d";
             section.title = too_large;
             Status s = save_content_section(section);
             return std::pair{s, section.saved};
         }},
        {"object", "objects/o.json",
         [] {
             ObjectInstance object = new_blank_object();
             object.id = "o";
             object.fields["Story"] = field_value::MultiLine{too_large};
             Status s = save_object(object);
             return std::pair{s, object.saved};
         }},
        {"template", "templates/t.json",
         [] {
             Template tmpl = new_template();
             tmpl.id = "t";
             tmpl.description = too_large;
             Status s = save_template(tmpl);
             return std::pair{s, tmpl.saved};
         }},
        {"tag", "tags/g.json",
         [] {
             Tag tag = create_tag();
             tag.id = "g";
             tag.name = "Red";
             tag.description = too_large;
             Status s = save_tag(tag);
             return std::pair{s, tag.saved};
         }},
        {"editor settings", "settings.json",
         [] {
             EditorSettings settings = empty_editor_settings();
             settings.llm_api_key = too_large;
             // Editor settings carry no saved flag here, so false is returned as a fixed value and
             // only the status and files are checked.
             return std::pair{save_editor_settings(settings), false};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh project per case keeps one case's files out of the next case's folder count.
        reset_project();
        // Editor settings live at the global path outside the project, while every other kind is
        // under the project folder.
        const fs::path file = c.file.string() == "settings.json" ? fs::path(global_settings_path()) : project_path(c.file);
        write_file(file, "the old file");
        const auto [status, saved] = c.save();
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().text, "larger than 16 MiB");
        EXPECT_FALSE(saved);
        EXPECT_EQ(read_file(file), "the old file");
        EXPECT_EQ(others_in(file), 0u);
    }
}

TEST_F(RecordSize, TheProjectSettingsAboveTheLimitAreNamedOnStandardErrorAndNotWritten) {
    write_project_file("project.json", "the old file");
    ProjectSettings settings = default_project_settings();
    settings.ai_context = too_large;
    testing::internal::CaptureStderr();
    // This call returns no status checked here, so the refusal is seen only through the standard
    // error text and the unchanged project.json.
    save_settings(settings);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to save settings: larger than 16 MiB\n"), std::string::npos) << err;
    EXPECT_EQ(read_project_file("project.json"), "the old file");
}

TEST_F(RecordSize, AFileOfExactlyTheLimitIsWrittenAndReadBack) {
    fs::create_directories(project_path("notes"));
    Note note = new_note();
    note.id = "n";
    // frame is the byte count of the note's compact encoding before content is filled. Adding MAX
    // minus frame 'x' characters, each one byte and needing no escape, aims at a file of exactly
    // the limit. The size check below confirms that the save writes this compact form.
    const std::size_t frame = json::encode(note, json::Form::compact)->size();
    note.content = std::string(MAX_RECORD_FILE_BYTES - frame, 'x');
    ASSERT_TRUE(save_note(note));
    EXPECT_EQ(fs::file_size(project_path("notes/n.json")), MAX_RECORD_FILE_BYTES);
    auto loaded = load_note("n");
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(loaded->content, note.content);

    // One byte more is refused, and the file of the limit stays.
    note.content += 'y';
    // Clearing the flag shows that the refused save does not set it, rather than leaving a true
    // value from the first save.
    note.saved = false;
    ASSERT_FALSE(save_note(note));
    // The file still has the limit's size, so the refused save left the earlier file in place.
    EXPECT_EQ(fs::file_size(project_path("notes/n.json")), MAX_RECORD_FILE_BYTES);
    EXPECT_FALSE(note.saved);
}

}  // namespace
}  // namespace velmora::testing_support
