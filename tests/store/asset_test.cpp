/*
 * Tests the asset rename path. asset_path and asset_file_path turn a name into a location under
 * the project's assets folder, and new_asset_editor starts an editor. rename_asset moves the file
 * named by old_name to the one named by name, prints both paths to standard output, and reports
 * any failure as a single line on standard error. Each fixture test calls reset_project, builds
 * files under assets/, then runs rename through a helper that captures both streams. A wrapped
 * renameat2 lets the same cases run as if the file system refused RENAME_NOREPLACE, so the link
 * fallback is exercised too. A successful rename sets saved and old_name to the new name; a failed
 * one leaves the editor equal to a copy taken before the call.
 */
#include "editors/asset_editor/asset.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "support/project_fixture.hpp"

namespace velmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The test binary is linked with --wrap=renameat2: while set, renameat2 answers
// as a file system that does not know RENAME_NOREPLACE.
bool refuse_rename_flag = false;

}  // namespace
}  // namespace velmora

// With the linker's --wrap, __real_renameat2 resolves to the C library's renameat2, while calls to
// renameat2 resolve to __wrap_renameat2 below.
extern "C" int __real_renameat2(int, const char*, int, const char*, unsigned);
extern "C" int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    // Only calls that pass flags are refused, so plain renames still work while the flag is set.
    // Returning -1 with errno set to EINVAL is how renameat2 reports a flag it does not support.
    if (velmora::refuse_rename_flag && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return __real_renameat2(from_dir, from, to_dir, to, flags);
}

namespace velmora {
namespace {

// Adds the helpers that the rename tests share on top of ProjectFixture, whose reset_project and
// file helpers build the project tree.
class AssetTest : public ProjectFixture {
protected:
    struct Output {
        std::string out, err;
    };
    // Captures are started just before rename_asset and read just after it, so each Output holds
    // exactly the text that one rename printed.
    static Output rename(AssetEditor& editor) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        rename_asset(editor);
        Output o;
        o.err = testing::internal::GetCapturedStderr();
        o.out = testing::internal::GetCapturedStdout();
        return o;
    }
    // Builds an editor as a user would leave it after typing a new name. old_name keeps from, as
    // set by new_asset_editor, name becomes to, and saved is cleared so that rename has something
    // to save.
    static AssetEditor renaming(const std::string& from, const std::string& to) {
        AssetEditor editor = new_asset_editor(from);
        editor.name = to;
        editor.saved = false;
        return editor;
    }
    // Gives the expected standard output of a rename: the old display path, then the new one, one
    // line each. The failure tests expect this same text, so it is printed whether or not the move
    // happens.
    static std::string paths_line(const std::string& from, const std::string& to) {
        return "old_path: " + display_path(asset_path(from)) + "\nnew_path: " + display_path(asset_path(to)) + "\n";
    }
};

// asset_path joins by plain text and does not normalise. "../x" becomes assets + "/../x", and
// "/etc/passwd" becomes assets + "//etc/passwd" rather than replacing the base. Names that would
// leave the folder are caught by asset_file_path.
TEST(AssetPaths, AreFormedUnderTheAssetsFolderWithoutTouchingFiles) {
    EXPECT_EQ(asset_path("a.png"), project_dir() / "assets" / "a.png");
    EXPECT_EQ(asset_path("pics/new/a.png"), project_dir() / "assets" / "pics" / "new" / "a.png");
    EXPECT_EQ(asset_path("../x").native(), (project_dir() / "assets").native() + "/../x");
    EXPECT_EQ(asset_path("/etc/passwd").native(), (project_dir() / "assets").native() + "//etc/passwd");

    struct Case {
        const char* name;
        bool ok;
    };
    // asset_file_path refuses an empty name, an absolute name, and any name with a component
    // spelled exactly "..", even "pics/..", which would resolve inside the folder. "..hidden",
    // "a..b/c" and "./a.png" are accepted.
    const Case cases[] = {{"a.png", true},  {"pics/new/a.png", true}, {"..hidden", true}, {"a..b/c", true},
                          {"./a.png", true}, {"", false},             {"..", false},      {"../a.png", false},
                          {"pics/../../a.png", false}, {"pics/..", false}, {"/etc/passwd", false}};
    for (const Case& c : cases) {
        auto path = asset_file_path(c.name);
        EXPECT_EQ(path.has_value(), c.ok) << '"' << c.name << '"';
        if (path) {
            EXPECT_EQ(*path, asset_path(c.name));
        }
    }
    // A fresh editor starts saved, with name and old_name equal, so nothing is pending.
    const AssetEditor editor = new_asset_editor("pics/a.png");
    EXPECT_EQ(editor.name, "pics/a.png");
    EXPECT_EQ(editor.old_name, "pics/a.png");
    EXPECT_TRUE(editor.saved);
}

TEST_F(AssetTest, RenameMovesTheFileAndCreatesMissingFolders) {
    struct Case {
        const char* from;
        const char* to;
    };
    // The cases cover a plain rename, a move into folders that do not exist yet, a rename onto the
    // same name, which must still succeed, and a move up out of a subfolder.
    const Case cases[] = {{"a.png", "b.png"}, {"a.png", "pics/new/a.png"}, {"a.png", "a.png"}, {"deep/a.png", "a.png"}};
    for (const Case& c : cases) {
        reset_project();
        write_project_file(fs::path("assets") / c.from, "PNG bytes");
        AssetEditor editor = renaming(c.from, c.to);
        const Output o = rename(editor);
        EXPECT_EQ(o.out, paths_line(c.from, c.to)) << c.to;
        EXPECT_EQ(o.err, "") << c.to;
        EXPECT_TRUE(editor.saved) << c.to;
        EXPECT_EQ(editor.old_name, c.to);
        EXPECT_EQ(editor.name, c.to);
        EXPECT_EQ(read_project_file(fs::path("assets") / c.to), "PNG bytes");
        // When the source and target names match, the source is the target, so its absence is not
        // checked.
        if (std::string(c.from) != c.to) {
            EXPECT_FALSE(project_file_exists(fs::path("assets") / c.from));
        }
    }
}

// Every name that is taken stays as it was: a file, a folder, a link, another
// spelling of a taken name; with renameat2's flag and with the link fallback.
TEST_F(AssetTest, RenameOntoAnExistingNameReplacesNothing) {
    struct Case {
        const char* to;
        const char* quoted;  // the name as the message gives it
    };
    // These are four ways to name a taken target: the file itself, the same file spelled with
    // "./", a folder, and a symlink. The message quotes the name as it was typed, not a resolved
    // path.
    const Case cases[] = {
        {"maps/island.png", "\"maps/island.png\""},
        {"./maps/island.png", "\"./maps/island.png\""},
        {"maps", "\"maps\""},
        {"link.png", "\"link.png\""},
    };
    // When without_flag is true, renameat2 goes through the refusing wrapper, so rename_asset has
    // to take its link fallback and must still refuse to replace anything.
    for (const bool without_flag : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.to) + (without_flag ? " (link fallback)" : ""));
            reset_project();
            write_project_file("assets/art/castle.png", "castle");
            write_project_file("assets/maps/island.png", "island");
            fs::create_symlink("maps/island.png", project_path("assets/link.png"));
            refuse_rename_flag = without_flag;
            AssetEditor editor = renaming("art/castle.png", c.to);
            const AssetEditor before = editor;
            const Output o = rename(editor);
            // The flag is cleared right after the call, so only this rename sees the refusing
            // wrapper.
            refuse_rename_flag = false;
            EXPECT_EQ(o.out, paths_line("art/castle.png", c.to));
            EXPECT_EQ(o.err, std::string("Failed to rename file: ") + c.quoted + " already exists\n");
            EXPECT_EQ(editor, before);
            EXPECT_EQ(read_project_file("assets/art/castle.png"), "castle");
            EXPECT_EQ(read_project_file("assets/maps/island.png"), "island");
            EXPECT_TRUE(fs::is_symlink(project_path("assets/link.png")));
            // A link count of 1 shows that the fallback left no second name pointing at
            // castle.png.
            EXPECT_EQ(fs::hard_link_count(project_path("assets/art/castle.png")), 1u);
        }
    }
}

// Without RENAME_NOREPLACE, the move still completes, including into folders it has to create, and
// the file ends with exactly one name.
TEST_F(AssetTest, TheLinkFallbackMovesTheFile) {
    for (const char* to : {"b.png", "pics/new/b.png"}) {
        SCOPED_TRACE(to);
        reset_project();
        write_project_file("assets/a.png", "bytes");
        refuse_rename_flag = true;
        AssetEditor editor = renaming("a.png", to);
        const Output o = rename(editor);
        refuse_rename_flag = false;
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(editor.saved);
        EXPECT_EQ(editor.old_name, to);
        EXPECT_FALSE(project_file_exists("assets/a.png"));
        EXPECT_EQ(read_project_file(fs::path("assets") / to), "bytes");
        EXPECT_EQ(fs::hard_link_count(project_path(fs::path("assets") / to)), 1u);
    }
}

// Naming a file by another spelling of itself, through "./" or through the inner symlink to real,
// counts as no move. There is no already-exists error, saved is set, and the contents stay as they
// were.
TEST_F(AssetTest, RenamingToItsOwnNameChangesNothing) {
    for (const char* own : {"a.png", "./a.png", "inner/c.png"}) {
        SCOPED_TRACE(own);
        reset_project();
        write_project_file("assets/a.png", "a");
        write_project_file("assets/real/c.png", "c");
        fs::create_symlink("real", project_path("assets/inner"));
        // "inner/c.png" reaches "real/c.png" through the link, so that case starts from
        // "real/c.png"; the other cases start from "a.png".
        const std::string from = std::string(own) == "inner/c.png" ? "real/c.png" : "a.png";
        AssetEditor editor = renaming(from, own);
        const Output o = rename(editor);
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(editor.saved);
        EXPECT_EQ(editor.old_name, own);
        EXPECT_EQ(read_project_file("assets/a.png"), "a");
        EXPECT_EQ(read_project_file("assets/real/c.png"), "c");
    }
}

TEST_F(AssetTest, FailuresLeaveTheEditorAsItWas) {
    struct Case {
        const char* from;
        const char* to;
        const char* reason;  // after "Failed to rename file: "
    };
    // Each reason is a fragment searched for in the message: system error text for a missing
    // source, a quoted ".." when either path leaves assets, "absolute" and "empty" for those
    // names, "already exists" for a folder, and "Not a directory" when a file sits where a folder
    // is needed.
    const Case cases[] = {
        {"gone.png", "b.png", "No such file or directory"},
        {"gone.png", "sub/b.png", "No such file or directory"},
        {"gone.png", "sub/deeper/b.png", "No such file or directory"},
        {"a.png", "../outside.png", "\"..\""},
        {"a.png", "pics/../../outside.png", "\"..\""},
        {"../project.json", "a2.png", "\"..\""},
        {"a.png", "/tmp/outside.png", "absolute"},
        {"a.png", "", "empty"},
        {"a.png", "dir", "\"dir\" already exists"},
        {"a.png", "dir/inside/x.png", "Not a directory"},
    };
    for (const Case& c : cases) {
        reset_project();
        write_project_file("assets/a.png", "bytes");
        write_project_file("project.json", "{}");
        write_project_file("assets/dir/inside", "x");
        AssetEditor editor = renaming(c.from, c.to);
        const AssetEditor before = editor;
        const Output o = rename(editor);
        EXPECT_EQ(o.out, paths_line(c.from, c.to)) << c.to;
        EXPECT_EQ(o.err.rfind("Failed to rename file: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
        // Exactly one newline means the whole failure is a single line of standard error.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(editor, before) << c.to;
        EXPECT_EQ(read_project_file("assets/a.png"), "bytes");
        EXPECT_EQ(read_project_file("project.json"), "{}");
        EXPECT_FALSE(project_file_exists("outside.png"));
        EXPECT_FALSE(fs::exists("/tmp/outside.png"));
        EXPECT_FALSE(project_file_exists("assets/sub"));  // a missing source is found before folders are made
    }
}

// A target reached through a symlink that points outside assets, or points to nothing, is refused
// with one message, and no folders are made out there. A link to a folder inside assets is
// followed, and the file lands at the resolved place.
TEST_F(AssetTest, ARenameNeverLeavesTheAssetsFolderThroughASymlink) {
    // outside sits beside the project, so the links below point out of it. It is emptied for each
    // case and must stay empty.
    const fs::path outside = fs::current_path() / "outside";
    struct Case {
        const char* to;
        const char* lands;  // under assets/, or nullptr when refused
    };
    const Case cases[] = {
        {"link/c.png", nullptr},                // a symlinked folder out of the project
        {"link/deeper/still/c.png", nullptr},   // and no folders made out there
        {"pics/nested/c.png", nullptr},         // a link further down
        {"pics/nested/x/y/c.png", nullptr},
        {"dangling/sub/c.png", nullptr},        // a link to nothing
        {"inner/c.png", "real/c.png"},          // a link to a folder inside is followed
        {"inner/new/c.png", "real/new/c.png"},
        {"real/made/here/c.png", "real/made/here/c.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        reset_project();
        fs::remove_all(outside);
        fs::create_directories(outside);
        write_project_file("assets/c.png", "PNG bytes");
        fs::create_directories(project_path("assets/real"));
        fs::create_directories(project_path("assets/pics"));
        fs::create_symlink(outside, project_path("assets/link"));
        fs::create_symlink(outside, project_path("assets/pics/nested"));
        fs::create_symlink("/nonexistent-velmora-folder", project_path("assets/dangling"));
        fs::create_symlink("real", project_path("assets/inner"));
        AssetEditor editor = renaming("c.png", c.to);
        const AssetEditor before = editor;
        const Output o = rename(editor);
        EXPECT_EQ(o.out, paths_line("c.png", c.to));
        // This is checked for refused cases too, so a refused target with missing folders past the
        // link must not create them outside.
        EXPECT_TRUE(fs::is_empty(outside));
        if (c.lands == nullptr) {
            EXPECT_EQ(o.err, "Failed to rename file: the target " + quoted_path(asset_path(c.to)) +
                                 " lies outside the assets folder\n");
            EXPECT_EQ(editor, before);
            EXPECT_EQ(read_project_file("assets/c.png"), "PNG bytes");
        } else {
            EXPECT_EQ(o.err, "");
            EXPECT_TRUE(editor.saved);
            // symlink_status is used rather than status, so the landed file must be a regular file
            // and not a link.
            EXPECT_EQ(fs::symlink_status(project_path("assets") / c.lands).type(), fs::file_type::regular);
            EXPECT_EQ(read_project_file(fs::path("assets") / c.lands), "PNG bytes");
        }
    }
}

// shown_asset_file matches the exact names of regular files only. No extension is added or
// searched for, folders such as "tower.png" and "dir" are not assets, and empty, "..", or
// trailing-slash names find nothing.
TEST_F(AssetTest, AnImageNameFindsOnlyTheFileOfExactlyThatName) {
    for (const char* file : {"castle.png", "notes", "notes.txt", "sub/tower.gif", "dir.d/keep"})
        write_project_file(fs::path("assets") / file, "bytes");
    fs::create_directories(project_path("assets/tower.png"));  // a folder, not an asset
    struct Case {
        const char* name;
        const char* shown;  // nullptr: no file
    };
    const Case cases[] = {
        {"castle.png", "castle.png"}, {"sub/tower.gif", "sub/tower.gif"}, {"notes", "notes"},
        {"castle", nullptr},          // no extension is added or searched for
        {"cas", nullptr},             {"sub/tower", nullptr},           {"castle.jpg", nullptr},
        {"tower.png", nullptr},       {"dir", nullptr},                 {"missing/castle.png", nullptr},
        {"", nullptr},                {"../castle.png", nullptr},       {"sub/", nullptr},
    };
    for (const Case& c : cases) {
        const auto shown = shown_asset_file(c.name);
        EXPECT_EQ(shown.has_value(), c.shown != nullptr) << '"' << c.name << '"';
        if (shown && c.shown != nullptr) {
            EXPECT_EQ(*shown, project_path("assets") / c.shown) << '"' << c.name << '"';
        }
    }
}

TEST_F(AssetTest, NamesWithLineBreaksArePrintedOnOneLineEach) {
    struct Case {
        const char* to;
        const char* printed;  // after "new_path: <assets>/"
    };
    const Case cases[] = {
        {"a.png\nnew_path: /etc/passwd", "a.png\\nnew_path: /etc/passwd"},
        {"b.png\r\nnew_path: /tmp/x", "b.png\\r\\nnew_path: /tmp/x"},
        {"tab\there\x1b[2K.png", "tab\\there\\u{1b}[2K.png"},
        {"back\\slash.png", "back\\\\slash.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        reset_project();
        write_project_file("assets/c.png", "PNG bytes");
        AssetEditor editor = renaming("c.png", c.to);
        const Output o = rename(editor);
        // The expected line is built from the folder's display form, so only the escaping of the
        // name itself is under test.
        EXPECT_EQ(o.out, "old_path: " + display_path(asset_path("c.png")) + "\nnew_path: " +
                             display_path(asset_path("")) + "/" + c.printed + "\n");
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(read_project_file(fs::path("assets") / c.to), "PNG bytes");  // the name itself is the user's
    }
    // A refused name stays on one line of standard error too.
    AssetEditor editor = renaming("c.png", "../x\nFailed to rename file: forged");
    const Output o = rename(editor);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    // Two newlines stand for the old and new path lines; the break inside the refused name is
    // escaped rather than starting a third line.
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 2) << o.out;
}

}  // namespace
}  // namespace velmora
