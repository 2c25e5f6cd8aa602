// The single-line boxes (plain, frameless, password) on our own editor: the
// stored bytes stay as they were unless the user changed them, whatever they hold.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "support/ui_driver.hpp"
#include "ui/text_model.hpp"
#include "ui/typed_text.hpp"
#include "ui/widgets.hpp"

namespace velmora::testing_support {
namespace {

using namespace std::string_literals;

// The three single-line boxes under test; each case below runs once per kind.
enum class BoxKind { plain, frameless, password };

// Holds one box under test, its text and change count, plus a second box and a button. The
// driver's draw callback redraws all of them each frame, reading kind and text from this object.
struct Line {
    BoxKind kind;
    std::string text;
    int changes = 0;  // frames the box reported a change
    int clicks = 0;
    UiDriver ui{[this] {
        in_window("Host", [this] {
            ui::fill_line_width();
            bool changed = false;
            switch (kind) {
                case BoxKind::plain: changed = ui::text_edit("##line", text); break;
                case BoxKind::frameless: changed = ui::text_edit_frameless("##line", text, "Type a name"); break;
                case BoxKind::password: changed = ui::password_edit("##line", text); break;
            }
            // Counts frames, not edits: a frame in which the box reports a change adds one,
            // however much was typed in it.
            if (changed) ++changes;
            ui::fill_line_width();
            // A second box gives Tab and stray keystrokes somewhere to go, so a test can check
            // that nothing left the first box.
            ui::text_edit("##next", next);
            // A target outside both boxes, so a click here ends an edit.
            if (ui::button("Elsewhere")) ++clicks;
        }, ImVec2(400.0f, 300.0f));
    }};
    // The draw callback reads this member, which is declared after ui. The constructor draws its
    // frames only in its body, once every member is initialised.
    std::string next;

    // Two frames before any test acts, so both boxes and the button exist and can be clicked by
    // label.
    explicit Line(BoxKind k, std::string start) : kind(k), text(std::move(start)) { ui.frame(2); }
    // Ctrl plus a key, for the select-all, copy, cut, paste and undo shortcuts.
    void ctrl(int key) { ui.press_key(key, Mods{.ctrl = true}); }
};

// Names the kind for SCOPED_TRACE, so a failure says which box it came from. The last return
// covers a value outside the three enumerators.
const char* kind_name(BoxKind kind) {
    switch (kind) {
        case BoxKind::plain: return "text_edit";
        case BoxKind::frameless: return "text_edit_frameless";
        case BoxKind::password: return "password_edit";
    }
    return "";
}

// Each case runs on each kind of box, 3 × 8 = 24 runs, each on a fresh Line. Every run checks the
// final bytes, whether a change was reported, and that the second box stayed empty.
TEST(LineBox, EveryKindKeepsTheStoredBytesExactly) {
    const std::string tide = "Tide \U0001F30A low";
    // The s suffix keeps the embedded NUL and the 11 bytes after "Alpha". A plain literal would
    // stop at the NUL and give just "Alpha".
    const std::string with_nul = "Alpha\0Omega"s;
    struct Case {
        const char* name;
        std::string start;
        std::function<void(Line&)> act;
        std::string expected;
        bool edited_back = false;  // changed, then changed back
    };
    const Case cases[] = {
        {"a click, then leaving", tide,
         [](Line& l) {
             // Focus alone must not rewrite the bytes, even though the box held them for editing.
             ASSERT_TRUE(l.ui.click("Host/line"));
             ASSERT_TRUE(l.ui.click("Host/Elsewhere"));
         },
         tide},
        {"typing a character beyond U+FFFF", tide,
         [](Line& l) {
             ASSERT_TRUE(l.ui.click("Host/line"));
             l.ui.press_key(keys::end);
             // A character that UTF-8 encodes in four bytes; it must be appended whole.
             l.ui.type("\U0001F409");
         },
         tide + "\U0001F409"},
        {"pasting", tide,
         [](Line& l) {
             // The clipboard is set before the click, so Ctrl+V reads it.
             l.ui.set_clipboard("\U0001F600 \u65E5\u672C");
             ASSERT_TRUE(l.ui.click("Host/line"));
             l.ui.press_key(keys::end);
             l.ctrl(keys::v);
         },
         tide + "\U0001F600 \u65E5\u672C"},
        {"Escape ends the edit", tide,
         [](Line& l) {
             ASSERT_TRUE(l.ui.click("Host/line"));
             // After Escape the box no longer wants text input, so the x typed next must reach no
             // box.
             l.ui.press_key(keys::escape);
             EXPECT_FALSE(ImGui::GetIO().WantTextInput);
             l.ui.type("x");
         },
         tide},
        {"a stored NUL, then End and typing", with_nul,
         [](Line& l) {
             ASSERT_TRUE(l.ui.click("Host/line"));
             // End must land after "Omega", past the NUL, so the x goes after all 11 stored bytes.
             l.ui.press_key(keys::end);
             l.ui.type("x");
         },
         "Alpha\0Omegax"s},
        {"Enter ends the edit and types no newline", "ab",
         [](Line& l) {
             ASSERT_TRUE(l.ui.click("Host/line"));
             l.ui.press_key(keys::end);
             l.ui.press_key(keys::enter);
             EXPECT_FALSE(ImGui::GetIO().WantTextInput);
             l.ui.type("x");
         },
         "ab"},
        {"a pasted line break becomes a space", "",
         [](Line& l) {
             // CR LF, LF and CR alone each become one space. For example, "one\r\ntwo" gives "one
             // two", not two spaces.
             l.ui.set_clipboard("one\r\ntwo\nthree\rfour");
             ASSERT_TRUE(l.ui.click("Host/line"));
             l.ctrl(keys::v);
         },
         "one two three four"},
        {"undo takes back what was typed", "Ann",
         [](Line& l) {
             ASSERT_TRUE(l.ui.click("Host/line"));
             l.ui.press_key(keys::end);
             l.ui.type("Lee");
             // Checked midway, so the undo at the end has something to take back.
             EXPECT_EQ(l.text, "AnnLee");
             l.ctrl(keys::z);
         },
         "Ann", true},
    };
    for (const BoxKind kind : {BoxKind::plain, BoxKind::frameless, BoxKind::password}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind_name(kind)) + ": " + c.name);
            Line line(kind, c.start);
            c.act(line);
            EXPECT_EQ(line.text, c.expected);
            // A change is reported only in a frame whose text differs from the one before.
            if (c.expected == c.start && !c.edited_back) EXPECT_EQ(line.changes, 0);
            else EXPECT_GE(line.changes, 1);
            // Every case acts only on the first box.
            EXPECT_EQ(line.next, "") << "nothing reached the next box";
        }
    }
}

// Select-all and then a paste of the same text leaves each frame's text equal to the one before,
// so no change is reported.
TEST(LineBox, SelectingAllAndPastingTheSameTextIsNoChange) {
    Line line(BoxKind::plain, "same");
    line.ui.set_clipboard("same");
    ASSERT_TRUE(line.ui.click("Host/line"));
    line.ctrl(keys::a);
    line.ctrl(keys::v);
    EXPECT_EQ(line.text, "same");
    EXPECT_EQ(line.changes, 0);
}

// Copy and cut leave the clipboard as it was and the text whole, and the box still reports itself
// as a password edit.
TEST(LineBox, APasswordIsNeitherCopiedNorCut) {
    Line line(BoxKind::password, "secret");
    line.ui.set_clipboard("before");
    ASSERT_TRUE(line.ui.click("Host/line"));
    line.ctrl(keys::a);
    line.ctrl(keys::c);
    line.ctrl(keys::x);
    EXPECT_EQ(line.ui.clipboard(), "before");
    EXPECT_EQ(line.text, "secret");
    EXPECT_NE(line.ui.find("Host/line"), nullptr);
    EXPECT_EQ(line.ui.find("Host/line")->kind, ui::probe::Kind::password_edit);
}

TEST(LineBox, ALongLineScrollsSidewaysToKeepTheCaretInView) {
    Line line(BoxKind::plain, "");
    ASSERT_TRUE(line.ui.click("Host/line"));
    // 200 characters, far wider than a 400-wide window.
    line.ui.type(std::string(200, 'a'));
    // Still in the box: its right end shows the end of the text, so a click
    // there puts the caret near the end, not where the 200 characters began.
    const ui::probe::Item& box = *line.ui.find("Host/line");
    ImGuiIO& io = ImGui::GetIO();
    // Eight points inside the box's right edge, at its vertical middle.
    io.MousePos = ImVec2(box.max.x - 8.0f, (box.min.y + box.max.y) * 0.5f);
    // One frame each for the move, the press and the release, so each is seen as its own event.
    line.ui.frame();
    io.MouseDown[0] = true;
    line.ui.frame();
    io.MouseDown[0] = false;
    line.ui.frame();
    line.ui.type("X");
    const auto at = line.text.find('X');
    ASSERT_NE(at, std::string::npos);
    // An X at index 195 or later means the caret sat within the last five characters. Without
    // sideways scrolling, a click at the right edge would land near the start of the text.
    EXPECT_GE(at, 195u) << line.text;
}

// A megabyte on one line: each frame measures and draws only the characters
// that show, wherever the caret goes and whatever is typed, and the box's
// drawing keeps no room for the characters out of view.
TEST(LineBox, ALongLineMeasuresAndDrawsOnlyWhatShows) {
    std::string long_text;
    while (long_text.size() < (1u << 20)) long_text += "tide \U0001F30A rise, ";
    for (const BoxKind kind : {BoxKind::plain, BoxKind::frameless, BoxKind::password}) {
        SCOPED_TRACE(kind_name(kind));
        Line line(kind, long_text);
        // An ASSERT inside one of these lambdas ends only that lambda, with a fatal failure
        // recorded.
        const std::pair<const char*, std::function<void()>> steps[] = {
            {"a click", [&] { ASSERT_TRUE(line.ui.click("Host/line")); }},
            {"End", [&] { line.ui.press_key(keys::end); }},
            {"typing at the end", [&] { line.ui.type("ab"); }},
            {"Left", [&] { line.ui.press_key(keys::left); }},
            {"Home", [&] { line.ui.press_key(keys::home); }},
            {"typing at the start", [&] { line.ui.type("cd"); }},
            {"Backspace", [&] { line.ui.press_key(keys::backspace); }},
            {"Shift+End selects it all", [&] { line.ui.press_key(keys::end, Mods{.shift = true}); }},
            {"a click in the middle of the view", [&] { ASSERT_TRUE(line.ui.click("Host/line")); }},
            {"frames at rest", [&] { line.ui.frame(3); }},
            {"a click elsewhere", [&] { ASSERT_TRUE(line.ui.click("Host/Elsewhere")); }},
        };
        for (const auto& [name, act] : steps) {
            SCOPED_TRACE(name);
            // Frames are counted around each step, so a step that runs three frames may measure up
            // to 12,000 characters.
            const int frames_before = ImGui::GetFrameCount();
            const std::size_t measured_before = ui::text::characters_measured();
            act();
            const auto frames = static_cast<std::size_t>(ImGui::GetFrameCount() - frames_before);
            EXPECT_LE(ui::text::characters_measured() - measured_before, frames * 4000);
            // Capacity rather than size: a single frame that ever grew the buffer to hold the
            // whole line would still show here.
            EXPECT_LE(ImGui::FindWindowByName("Host")->DrawList->VtxBuffer.Capacity, 20000);
        }
        // Trace: "ab" goes at the end, "cd" goes at the start, and Backspace removes the d. The
        // selection, the clicks and the idle frames change nothing, which leaves "c" + text +
        // "ab".
        EXPECT_EQ(line.text, "c" + long_text + "ab");
    }
}

TEST(LineBox, TabMovesOnToTheNextBox) {
    Line line(BoxKind::plain, "first");
    ASSERT_TRUE(line.ui.click("Host/line"));
    // Tab moves focus to the second box, so "second" lands there and the first box keeps "first".
    line.ui.press_key(keys::tab);
    line.ui.type("second");
    EXPECT_EQ(line.text, "first");
    EXPECT_EQ(line.next, "second");
}

TEST(LineBox, TypedCharactersArriveWholeAndOnlyOnce) {
    Line line(BoxKind::frameless, "");
    ASSERT_TRUE(line.ui.click("Host/line"));
    // The click makes the box ask for text input, so queued characters have a place to land.
    EXPECT_TRUE(ImGui::GetIO().WantTextInput);
    // As the runner's queue hands on GLFW's code points, one a frame here.
    for (const char32_t c : {U'A', U'\U0001F600', U'B'}) {
        // One code point is queued per frame, the four-byte one among them.
        ui::add_typed_character(c);
        line.ui.frame();
    }
    // A frame after the last character lets anything still queued reach the box. The text must
    // then hold each character exactly once.
    line.ui.frame();
    EXPECT_EQ(line.text, "A\U0001F600B");
}

}  // namespace
}  // namespace velmora::testing_support
