// The wrapping editor's model without frames: every character one point wide
// (a tab four), lines ten points wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "ui/graphemes.hpp"
#include "ui/text_model.hpp"

namespace velmora::ui::text {
namespace {

const std::vector<float>& unit_table() {
    static const std::vector<float> table = [] {
        std::vector<float> t(128, 1.0f);
        t['\t'] = 4.0f;
        return t;
    }();
    return table;
}

Advances unit() { return {unit_table().data(), unit_table().size(), 1.0f, 1.0f}; }

constexpr float width = 10.0f;

// Rebuilds each visual line as the bytes from its begin up to its end in the layout's own text, so
// wrapping can be compared as plain strings; blanks that hang at a line's end stay in that line's
// string.
std::vector<std::string> lines_of(const Layout& layout) {
    std::vector<std::string> lines;
    for (int i = 0; i < layout.line_count(); ++i) {
        const Line line = layout.line(i);
        lines.push_back(layout.text().substr(line.begin, line.end - line.begin));
    }
    return lines;
}

// Lines are ten one-point characters wide. For example, "hello " takes six points and "world"
// would bring the line to eleven, so "world" moves down whole and "world foo" fits in nine. A word
// too long for any line, like the sixteen letters after "ab ", starts its own line and is cut
// every ten characters.
TEST(TextWrap, BreaksAtWordsAndLongWordsAnywhere) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"fits exactly", "aaaaaaaaaa", {"aaaaaaaaaa"}},
        {"word moves down whole", "hello world foo", {"hello ", "world foo"}},
        {"blanks hang at the end of a line", "aaaaaaaaaa    bb", {"aaaaaaaaaa    ", "bb"}},
        {"long word alone breaks anywhere", "abcdefghijklmnopqrstuvwxy", {"abcdefghij", "klmnopqrst", "uvwxy"}},
        {"long word after a word", "ab abcdefghijklmnop", {"ab ", "abcdefghij", "klmnop"}},
        {"paragraphs keep their own lines", "one\n\ntwo words here", {"one", "", "two words ", "here"}},
        {"tabs are four wide", "\tabcdef gh", {"\tabcdef ", "gh"}},
        {"UTF-8 counts characters, breaks on their starts", "éééééééééééé", {"éééééééééé", "éé"}},
        {"empty text is one empty line", "", {""}},
    };
    // Each case starts from a new Layout, so nothing laid out by an earlier case can leak into the
    // lines checked.
    for (const Case& c : cases) {
        Layout layout;
        // Three arguments wrap the text to the width. The later calls that add true keep the whole
        // text on a single line instead.
        layout.sync(c.text, unit(), width);
        EXPECT_EQ(lines_of(layout), c.lines) << c.name;
        EXPECT_EQ(layout.text(), c.text) << c.name << ": the text laid out is the text given";
    }
}

// At half a point no character fits, yet each line still takes one. "abc" becomes three lines, and
// wrap answers with the byte offsets where the second and third lines begin: 1 and 2.
TEST(TextWrap, ALineHoldsOneCharacterEvenWhenNoneFits) {
    EXPECT_EQ(wrap("abc", unit(), 0.5f), (std::vector<std::uint32_t>{1, 2}));
}

// A hundred paragraphs each ending in a newline, plus the empty one after the last newline, make
// the 101 paragraphs counted below. paragraphs_laid_out only ever grows, so each check adds to the
// count of the first layout.
TEST(TextLayout, LaysOutAgainOnlyTheParagraphsAnEditTouched) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "paragraph number " + std::to_string(i) + "\n";
    Layout layout;
    layout.sync(text, unit(), width);
    const std::size_t all = layout.paragraphs_laid_out();
    EXPECT_EQ(all, 101u);
    const std::vector<std::string> before = lines_of(layout);

    // sync answers whether it laid anything out. Syncing the identical text must return false and
    // leave the counter as it was.
    EXPECT_FALSE(layout.sync(text, unit(), width)) << "an unchanged text is not laid out";
    EXPECT_EQ(layout.paragraphs_laid_out(), all);

    // Inserting "long " touches paragraph 50 only, so exactly one more paragraph is laid out.
    text.insert(text.find("number 50"), "long ");
    EXPECT_TRUE(layout.sync(text, unit(), width));
    EXPECT_EQ(layout.paragraphs_laid_out(), all + 1);
    // The newline splits paragraph 70 in two, and both halves are laid out: two more, making all +
    // 3.
    text.insert(text.find("number 70"), "\n");
    layout.sync(text, unit(), width);
    EXPECT_EQ(layout.paragraphs_laid_out(), all + 3) << "the split paragraph is two";

    Layout fresh;
    fresh.sync(text, unit(), width);
    EXPECT_EQ(lines_of(layout), lines_of(fresh)) << "the patched layout is the one laid out from scratch";
    EXPECT_NE(lines_of(layout), before);

    // After the split there are 102 paragraphs. Changing the width invalidates every line, so all
    // 102 are laid out again.
    layout.sync(text, unit(), 20.0f);
    EXPECT_EQ(layout.paragraphs_laid_out(), all + 3 + 102) << "a new width lays out everything";
}

TEST(TextLayout, EditsInsideALongParagraphGiveTheLinesOfAFreshLayout) {
    // Random edits, the same every run: words of every length (longer than a
    // line too), blanks, two-byte characters and now and then a newline.
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so each run makes the same edits. It
    // drops the lowest eight bits, whose cycles are short in such generators, before reducing
    // modulo the bound.
    const auto next = [&](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    // The text is first built with next(10), which never picks the last piece, "hhhhhhhhh ". That
    // piece only enters through edits. The fourteen d's are longer than a line, so they exercise
    // breaking a long word anywhere.
    const char* pieces[] = {"a", "bb ", "ccc", " ", "  ", "dddddddddddddd", "é", "ée ", "fff gg", "\n", "hhhhhhhhh "};
    std::string text;
    for (int i = 0; i < 300; ++i) text += pieces[next(10)];
    Layout layout;
    layout.sync(text, unit(), width);
    for (int round = 0; round < 400; ++round) {
        // The bound is size + 1 so an edit may land at the very end. char_start moves the position
        // to a character's start so no edit splits a UTF-8 sequence.
        std::size_t at = char_start(text, next(static_cast<std::uint32_t>(text.size()) + 1));
        std::size_t removed = 0;
        // About half the rounds also remove up to eleven bytes, with the end snapped to a
        // character start as well. Removal is skipped when the edit is at the end, where nothing
        // follows.
        if (next(2) == 0 && at < text.size()) {
            removed = char_start(text, at + next(12)) - at;
        }
        // About a third of the rounds insert nothing, which makes them pure deletions, or no-ops
        // when nothing was removed either.
        const std::string inserted = next(3) == 0 ? "" : pieces[next(11)];
        const std::string before = text;
        text.replace(at, removed, inserted);
        layout.sync(text, unit(), width);
        Layout fresh;
        fresh.sync(text, unit(), width);
        // ASSERT stops at the first round whose patched lines differ from a fresh layout. The
        // message then shows that exact edit and the text it was applied to.
        ASSERT_EQ(lines_of(layout), lines_of(fresh)) << "round " << round << ": at " << at << " removed " << removed
                                                     << " inserted \"" << inserted << "\" into \"" << before << '"';
    }
}

// A long single line keeps its widths by pieces: x_of, hit and char_under
// measure one piece, an edit the pieces it touched, whatever the line's
// length, and every answer is the one of measuring the line whole. The edits
// include bytes that join a malformed character before them into a whole one.
TEST(TextLayout, ALongLineMeasuresOnlyAroundWhatItIsAskedAbout) {
    // Same generator as the previous test, with a different fixed seed.
    std::uint32_t seed = 777;
    const auto next = [&](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    // Two points for what the table lacks: the non-ASCII characters.
    const Advances advances{unit_table().data(), unit_table().size(), 2.0f, 1.0f};
    // The pieces mix whole multi-byte characters, lone lead and continuation bytes and a byte
    // never valid in UTF-8. An edit can therefore join neighbours into one character or split one
    // apart.
    const char* pieces[] = {"word ", "\xC3\xA9", "\xE2\x82", "\xAC", "\x82\xAC", "\xF0\x9F\x8C\x8A", "\t", "\xFF", "xyz"};
    std::string text;
    while (text.size() < (1u << 20)) text += pieces[next(9)];
    Layout layout;
    // The final true keeps the whole megabyte on a single line, which the assertion below relies
    // on.
    layout.sync(text, advances, width, true);
    // Budgets: far below the megabyte a whole measure takes.
    constexpr std::size_t per_question = 600;
    constexpr std::size_t per_edit = 2000;
    for (int round = 0; round < 30; ++round) {
        const std::size_t at = char_start(text, next(static_cast<std::uint32_t>(text.size()) + 1));
        // Every tenth round removes a large span of up to 5000 bytes; the others remove zero to
        // three. The min keeps the removal inside the text.
        const std::size_t removed = round % 10 == 9 ? std::min<std::size_t>(text.size() - at, 5000)
                                                    : std::min<std::size_t>(text.size() - at, next(4));
        const std::string inserted = round % 3 == 0 ? "x" : pieces[next(9)];
        text.replace(at, removed, inserted);
        // characters_measured is a running count, so the difference across the edit is the work
        // that edit cost.
        const std::size_t before_edit = characters_measured();
        // An edit from elsewhere, found by comparing, and one of the layout's own.
        if (round % 2 == 0) layout.sync(text, advances, width, true);
        else layout.replace(at, removed, inserted);
        EXPECT_LE(characters_measured() - before_edit, per_edit) << "round " << round;
        ASSERT_EQ(layout.text(), text);
        ASSERT_EQ(layout.line_count(), 1);
        const Line line = layout.line(0);
        // The whole line measured from its start, at a few places, the end among them.
        std::vector<std::size_t> places = {0, text.size()};
        for (int k = 0; k < 6; ++k) places.push_back(char_start(text, next(static_cast<std::uint32_t>(text.size()))));
        double x = 0.0;
        std::size_t i = 0;
        std::ranges::sort(places);
        for (std::size_t place : places) {
            // Every advance here is 1, 2 or 4, so these sums are exact whole numbers. That makes
            // exact equality with x_of a fair check.
            for (; i < place; i = next_char(text, i)) x += advances.of(char_at(text, i));
            place = i;  // a character's start, as walked from the line's start
            const std::size_t before = characters_measured();
            EXPECT_EQ(layout.x_of(line, place), x) << "round " << round << " at " << place;
            if (place < text.size()) {
                const double w = advances.of(char_at(text, place));
                const std::size_t asked = characters_measured();
                // A point 40% into the character must hit that character's start. A point 90% into
                // it must report the same character together with the x where it begins.
                EXPECT_EQ(layout.hit(0, x + w * 0.4).first, place);
                EXPECT_EQ(layout.char_under(x + w * 0.9), std::make_pair(place, x));
                EXPECT_LE(characters_measured() - asked, 2 * per_question);
            } else {
                // Past the end of the line, both questions answer the text's size.
                EXPECT_EQ(layout.hit(0, x + 50.0).first, text.size());
                EXPECT_EQ(layout.char_under(x + 50.0).first, text.size());
            }
            // This budget covers all three questions at one place together, x_of included.
            EXPECT_LE(characters_measured() - before, 3 * per_question) << "round " << round << " at " << place;
        }
    }
}

// Whether the text differs from the one synced, told from the replacements
// since, however they overlap.
TEST(TextLayout, TellsWhetherItsReplacementsChangedTheText) {
    struct Replace {
        std::size_t at, removed;
        std::string inserted;
    };
    // Worked case "across": in "tides rise", replacing the 2 bytes at 1 with "IDE" gives "tIDEes
    // rise". Replacing the first 5 bytes with "tide" then restores the text, so the layout must
    // report no change. In "same length, other bytes", "xdes rise" becomes "xdeys rise": still ten
    // bytes, but different.
    struct Case {
        const char* name;
        std::vector<Replace> steps;
        bool changed;
    } cases[] = {
        {"none", {}, false},
        {"typed and erased", {{6, 0, "x"}, {6, 1, ""}}, false},
        {"a word typed over by itself", {{0, 5, "tides"}}, false},
        {"erased and typed back", {{2, 3, ""}, {2, 0, "des"}}, false},
        {"two edits that undo each other across", {{1, 2, "IDE"}, {0, 5, "tide"}}, false},
        {"a letter changed", {{0, 1, "T"}}, true},
        {"same length, other bytes", {{0, 2, "x"}, {3, 0, "y"}}, true},
        {"longer", {{10, 0, "!"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        layout.sync("tides rise", unit(), width, true);
        for (const Replace& r : c.steps) layout.replace(r.at, r.removed, r.inserted);
        EXPECT_EQ(layout.changed_since_sync(), c.changed) << layout.text();
        // Syncing the layout's own current text makes that text the new reference for
        // changed_since_sync.
        layout.sync(layout.text(), unit(), width, true);
        EXPECT_FALSE(layout.changed_since_sync()) << "a sync starts again";
    }
}

// One step of a key-sequence case.
struct Move { Motion motion; bool shift = false; };
struct Type { std::string text; };
struct Paste { std::string text; };
struct Erase { bool forward = false; bool word = false; };
struct Undo {};
struct Redo {};
struct SelectAll {};
// line is a visual line index, x a position in points along it; shift extends the selection
// instead of moving both ends.
struct Click { int line; float x; bool shift = false; };
struct DoubleClick { int line; float x; };
using Step = std::variant<Move, Type, Paste, Erase, Undo, Redo, SelectAll, Click, DoubleClick>;

// Applies one step to the editor. Editing steps take the caller's text by reference, since the
// editor changes that string itself. The 2 passed to move is what makes Page Up and Page Down go
// two lines: in the columns text, Page Down from 0 lands on 12, the start of the third line.
void run(Editor& editor, std::string& text, const Step& step) {
    std::visit([&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Move>) editor.move(s.motion, s.shift, 2);
        else if constexpr (std::is_same_v<S, Type>) editor.type(text, s.text);
        else if constexpr (std::is_same_v<S, Paste>) editor.paste(text, s.text);
        else if constexpr (std::is_same_v<S, Erase>) editor.erase(text, s.forward, s.word);
        else if constexpr (std::is_same_v<S, Undo>) editor.undo(text);
        else if constexpr (std::is_same_v<S, Redo>) editor.redo(text);
        else if constexpr (std::is_same_v<S, SelectAll>) editor.select_all();
        else if constexpr (std::is_same_v<S, Click>) editor.place(s.line, s.x, s.shift);
        else if constexpr (std::is_same_v<S, DoubleClick>) editor.select_word(s.line, s.x);
    }, step);
}

// Each case syncs a fresh editor, replays the steps, then checks the text, the caret and the
// anchor as byte offsets. Worked cases: in "Down then Down", the caret at x 6 drops to 11, the end
// of "ab", and then returns to x 6 on the third line, at 12 + 6 = 18. In "Click in the second
// line", x 2.4 rounds to the boundary at x 2 of the line starting at byte 6, giving 8. Undo takes
// back typing a word at a time, so "hello world" undoes to "hello ".
TEST(TextEditorModel, KeySequences) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Step> steps;
        std::string expected;
        std::size_t caret;
        std::size_t anchor;
    };
    using M = Motion;
    // "hello world foo" lies as "hello " / "world foo"; "abcdefgh\nab\nabcdefgh" as three lines.
    const std::string wrapped = "hello world foo";
    const std::string columns = "abcdefgh\nab\nabcdefgh";
    const Case cases[] = {
        {"Left steps over a whole UTF-8 character", "aé b", {Move{M::text_end}, Move{M::left}, Move{M::left}, Move{M::left}}, "aé b", 1, 1},
        {"Shift+Right selects", "aé b", {Move{M::right, true}, Move{M::right, true}}, "aé b", 3, 0},
        {"Left without Shift ends a selection at its start", "abcdef", {Move{M::right}, Move{M::right, true}, Move{M::right, true}, Move{M::left}}, "abcdef", 1, 1},
        {"Ctrl+Right goes to the next word's start", "one two,  three", {Move{M::word_right}, Move{M::word_right}}, "one two,  three", 10, 10},
        {"Ctrl+Left goes to the word's start", "one two three", {Move{M::text_end}, Move{M::word_left}, Move{M::word_left}}, "one two three", 4, 4},
        {"End of a wrapped line stops before its next line", wrapped, {Move{M::line_end}}, wrapped, 6, 6},
        {"Typing at the end of a wrapped line", wrapped, {Move{M::line_end}, Type{"X"}}, "hello Xworld foo", 7, 7},
        {"Home of the second visual line", wrapped, {Move{M::text_end}, Move{M::line_start}}, wrapped, 6, 6},
        {"Shift+End from the start selects the visual line", wrapped, {Move{M::line_end, true}}, wrapped, 6, 0},
        {"Down then Down keeps the x", columns, {Move{M::right}, Move{M::right}, Move{M::right}, Move{M::right}, Move{M::right}, Move{M::right}, Move{M::down}, Move{M::down}}, columns, 18, 18},
        {"Up on the first line goes to the start", columns, {Move{M::right}, Move{M::right}, Move{M::up}}, columns, 0, 0},
        {"Down on the last line goes to the end", columns, {Move{M::text_end}, Move{M::line_start}, Move{M::down}}, columns, 20, 20},
        {"Down across a wrapped paragraph", wrapped + "\nab", {Move{M::right}, Move{M::down}, Move{M::down}}, wrapped + "\nab", 17, 17},
        {"Page Down moves by the page's lines", columns, {Move{M::page_down}}, columns, 12, 12},
        {"Shift+Page Up back selects", columns, {Move{M::text_end}, Move{M::page_up, true}}, columns, 8, 20},
        {"Ctrl+Home and Ctrl+End", columns, {Move{M::text_end}, Move{M::text_start, true}}, columns, 0, 20},
        {"Typing replaces the selection", "abc def", {Move{M::word_right, true}, Type{"X"}}, "Xdef", 1, 1},
        {"Backspace and Delete", "abcd", {Move{M::right}, Move{M::right}, Erase{}, Erase{true}}, "ad", 1, 1},
        {"Backspace takes a whole UTF-8 character", "aé", {Move{M::text_end}, Erase{}}, "a", 1, 1},
        {"Ctrl+Backspace takes the word", "one two", {Move{M::text_end}, Erase{false, true}}, "one ", 4, 4},
        {"Ctrl+Delete takes up to the next word", "one two", {Erase{true, true}}, "two", 0, 0},
        {"Enter and Tab are typed", "ab", {Move{M::right}, Type{"\n"}, Type{"\t"}}, "a\n\tb", 3, 3},
        {"Paste keeps control characters; CR LF and a lone CR become one line break", "",
         {Paste{"a\r\nb\rc\x01\td"}}, "a\nb\nc\x01\td", 8, 8},
        {"Undo takes back one word of typing at a time", "", {Type{"hello "}, Type{"w"}, Type{"orld"}, Undo{}}, "hello ", 6, 6},
        {"Typing in one go is grouped the same", "", {Type{"hello world"}, Undo{}}, "hello ", 6, 6},
        {"Undo twice, redo once", "", {Type{"hello world"}, Undo{}, Undo{}, Redo{}}, "hello ", 6, 6},
        {"Ctrl+Z after a move starts a new step", "", {Type{"ab"}, Move{M::left}, Type{"c"}, Undo{}}, "ab", 1, 1},
        {"A run of Backspaces is one step", "abcdef", {Move{M::text_end}, Erase{}, Erase{}, Erase{}, Undo{}}, "abcdef", 6, 6},
        {"Undo of typing over a selection brings the selection back", "abc", {SelectAll{}, Type{"x"}, Undo{}}, "abc", 3, 0},
        {"Redo is forgotten after a new edit", "", {Type{"ab"}, Undo{}, Type{"c"}, Redo{}}, "c", 1, 1},
        {"Click past a wrapped line's end", wrapped, {Click{0, 50.0f}, Type{"X"}}, "hello Xworld foo", 7, 7},
        {"Click in the second line", wrapped, {Click{1, 2.4f}}, wrapped, 8, 8},
        {"Shift+click extends", wrapped, {Click{0, 1.0f}, Click{1, 3.0f, true}}, wrapped, 9, 1},
        {"Double-click selects a word", "one two three", {DoubleClick{0, 5.2f}}, "one two three", 7, 4},
        {"Double-click past the line's end takes the last word", "one two", {DoubleClick{0, 9.0f}}, "one two", 7, 4},
        {"Ctrl+A selects everything", columns, {SelectAll{}}, columns, 20, 0},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Editor editor;
        editor.sync(text, unit(), width);
        for (const Step& step : c.steps) run(editor, text, step);
        EXPECT_EQ(text, c.expected) << c.name;
        // The editor edits the caller's string, and its layout must hold the same bytes after
        // every step.
        EXPECT_EQ(editor.layout().text(), text) << c.name << ": the layout follows every edit";
        EXPECT_EQ(editor.caret(), c.caret) << c.name;
        EXPECT_EQ(editor.anchor(), c.anchor) << c.name;
    }
}

// What a reader sees as one character, each of several code points.
struct Cluster {
    const char* name;
    std::string text;
};
// Each entry is one reader-visible character built from several code points, so a byte or
// code-point step would land inside it.
const Cluster clusters[] = {
    {"a letter with a combining accent", "e\u0301"},
    {"a letter with two accents", "o\u0302\u0323"},
    {"an emoji with a skin-tone modifier", "\U0001F44D\U0001F3FD"},
    {"a family joined by ZWJ", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
    {"a flag of two regional indicators", "\U0001F1EB\U0001F1F7"},
    {"a Hangul syllable of three jamo", "\u1100\u1161\u11A8"},
};

TEST(TextEditorModel, TheCaretStepsOverWholeClusters) {
    using M = Motion;
    // Each cluster is tried both wrapped and on a single line, which may measure and step through
    // different paths.
    for (const bool one_line : {false, true}) {
        for (const Cluster& k : clusters) {
            SCOPED_TRACE(std::string(k.name) + (one_line ? ", one line" : ", wrapping"));
            const std::string x = k.text;
            const std::size_t n = x.size();
            // Every cluster here takes one point per code point.
            float w = 0.0f;
            for (std::size_t i = 0; i < n; i = next_char(x, i)) w += 1.0f;
            struct Case {
                const char* name;
                std::vector<Step> steps;
                std::string expected;
                std::size_t caret, anchor;
            };
            // The cluster sits between "a" and "b", starting at byte 1 and at x 1, and it is w
            // points wide. Clicks 0.3 on either side of its middle must land before or after it
            // whole. The drag ends 0.6 short of its right edge, which is still past the middle, so
            // it takes the whole cluster.
            const Case cases[] = {
                {"End, Left, Left, typing", {Move{M::text_end}, Move{M::left}, Move{M::left}, Type{"Z"}}, "aZ" + x + "b", 2, 2},
                {"End, Left, Left", {Move{M::text_end}, Move{M::left}, Move{M::left}}, "a" + x + "b", 1, 1},
                {"Right from before it", {Move{M::right}, Move{M::right}}, "a" + x + "b", 1 + n, 1 + n},
                {"Shift+Right selects it whole", {Move{M::right}, Move{M::right, true}}, "a" + x + "b", 1 + n, 1},
                {"Shift+Left, typing over it", {Move{M::text_end}, Move{M::left}, Move{M::left, true}, Type{"Z"}}, "aZb", 2, 2},
                {"Backspace takes it whole", {Move{M::text_end}, Move{M::left}, Erase{}}, "ab", 1, 1},
                {"Delete takes it whole", {Move{M::right}, Erase{true}}, "ab", 1, 1},
                {"Undo of Backspace", {Move{M::text_end}, Move{M::left}, Erase{}, Undo{}}, "a" + x + "b", 1 + n, 1 + n},
                {"a click on its first half", {Click{0, 1.0f + w * 0.5f - 0.3f}}, "a" + x + "b", 1, 1},
                {"a click on its second half", {Click{0, 1.0f + w * 0.5f + 0.3f}}, "a" + x + "b", 1 + n, 1 + n},
                {"a drag into it", {Click{0, 0.2f}, Click{0, 1.0f + w - 0.6f, true}}, "a" + x + "b", 1 + n, 0},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                std::string text = "a" + x + "b";
                Editor editor;
                editor.sync(text, unit(), width, one_line);
                for (const Step& step : c.steps) run(editor, text, step);
                EXPECT_EQ(text, c.expected);
                EXPECT_EQ(editor.caret(), c.caret);
                EXPECT_EQ(editor.anchor(), c.anchor);
            }
            if (one_line) continue;
            // Down from the end of a line that ends above the cluster's middle.
            const std::string above(static_cast<std::size_t>(1.0f + w * 0.5f), 'q');
            std::string text = above + "\na" + x;
            Editor editor;
            editor.sync(text, unit(), width);
            editor.move(M::line_end, false);
            editor.move(M::down, false);
            // Byte offset of the cluster's start: past the q's, the newline and the "a".
            const std::size_t before = above.size() + 2;
            EXPECT_TRUE(editor.caret() == before || editor.caret() == before + n) << "Down: " << editor.caret();
        }
    }
}

// Bytes: "a" at 0, the blank at 1, the two-byte mark at 2 and 3, "b" at 4. Because the blank and
// the mark form one cluster, the only word start after "a" is 4. Ctrl+Backspace from the end
// therefore removes just "b", and Ctrl+Delete from 0 removes everything before it.
TEST(TextEditorModel, WordsAndClustersThatStartWithABlank) {
    // A combining mark after a blank joins the blank: no word starts at the mark.
    const std::string text = "a \u0301b";
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string expected;
        std::size_t caret;
    };
    const Case cases[] = {
        {"Ctrl+Right", {Move{Motion::word_right}}, text, 4},
        {"Ctrl+Left", {Move{Motion::text_end}, Move{Motion::word_left}}, text, 4},
        {"Ctrl+Backspace", {Move{Motion::text_end}, Erase{false, true}}, "a \u0301", 4},
        {"Ctrl+Delete", {Erase{true, true}}, "b", 0},
        {"Double-click on the blank", {DoubleClick{0, 1.2f}}, text, 4},
    };
    for (const bool one_line : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (one_line ? ", one line" : ", wrapping"));
            std::string t = text;
            Editor editor;
            editor.sync(t, unit(), width, one_line);
            for (const Step& step : c.steps) run(editor, t, step);
            EXPECT_EQ(t, c.expected);
            EXPECT_EQ(editor.caret(), c.caret);
        }
    }
}

// Each regional indicator is four bytes, so each flag is eight. From the end at 24, Left stops at
// 16 and then at 8, never between two indicators. Backspace at 8 removes the first flag whole.
TEST(TextEditorModel, FlagsPairUpFromTheFirstRegionalIndicator) {
    const std::string fr = "\U0001F1EB\U0001F1F7", de = "\U0001F1E9\U0001F1EA";
    std::string text = fr + de + fr;
    Editor editor;
    editor.sync(text, unit(), width);
    editor.move(Motion::text_end, false);
    editor.move(Motion::left, false);
    EXPECT_EQ(editor.caret(), 16u);
    editor.move(Motion::left, false);
    EXPECT_EQ(editor.caret(), 8u);
    EXPECT_TRUE(editor.erase(text, false, false));
    EXPECT_EQ(text, de + fr);
    // A lone indicator typed before the others pairs with the next one.
    editor.move(Motion::text_start, false);
    editor.type(text, "\U0001F1EB");
    EXPECT_EQ(text, "\U0001F1EB" + de + fr);
    // With five indicators, pairs now start at bytes 0, 8 and 16. Byte 4, just past the typed one,
    // lies inside the first pair, and only a boundary is accepted for the caret.
    EXPECT_TRUE(cluster_boundary(text, editor.caret())) << editor.caret();
}

TEST(TextEditorModel, WrappingBreaksOnlyBetweenClusters) {
    // Eleven letters with two accents, each three points wide: three to a
    // line, and no accent starts one.
    std::string word;
    for (int i = 0; i < 11; ++i) word += "o\u0302\u0323";
    Layout layout;
    layout.sync(word, unit(), width);
    ASSERT_EQ(layout.line_count(), 4);
    for (int i = 0; i < layout.line_count(); ++i) {
        EXPECT_TRUE(cluster_boundary(word, layout.line(i).begin)) << i;
        // Each line's measured width, end included, must fit the ten points; three clusters of
        // three points take nine.
        EXPECT_LE(layout.x_of(layout.line(i), layout.line(i).end), width) << i;
    }
    Editor editor;
    std::string text = word;
    editor.sync(text, unit(), width);
    editor.move(Motion::down, false);
    editor.move(Motion::line_end, false);
    EXPECT_TRUE(cluster_boundary(text, editor.caret()));
}

// cluster_window bounds how far boundaries are searched. The accents are added until the text is
// at least twice that long, so one cluster overruns any single search.
TEST(TextEditorModel, ARunOfAccentsLongerThanTheWindowStillMovesAndErases) {
    // One letter with more accents than the boundaries are looked for across:
    // the caret still moves both ways and erases, and the text stays UTF-8.
    std::string text = "e";
    while (text.size() < 2 * cluster_window) text += "\u0301";
    text += "x";
    Editor editor;
    // A huge width on a single line keeps wrapping out of the way, so only cluster stepping is
    // under test.
    editor.sync(text, unit(), 1e9f, true);
    editor.move(Motion::right, false);
    EXPECT_GT(editor.caret(), 0u);
    editor.move(Motion::text_end, false);
    editor.move(Motion::left, false);
    EXPECT_EQ(editor.caret(), text.size() - 1) << "x is a cluster of its own";
    editor.move(Motion::left, false);
    EXPECT_LT(editor.caret(), text.size() - 1);
    const std::size_t before = text.size();
    EXPECT_TRUE(editor.erase(text, false, false));
    EXPECT_LT(text.size(), before);
    // valid_utf8 returns its input unchanged only when it is already valid UTF-8, so this checks
    // that the erase left no partial character.
    EXPECT_EQ(valid_utf8(text), text);
}

// CR LF is one cluster, so End stops before the CR at 2 and Right crosses both bytes to 4.
// Backspace from 4 removes both together.
TEST(TextEditorModel, EndStopsBeforeACarriageReturnAndLineFeed) {
    std::string text = "ab\r\ncd";
    Editor editor;
    editor.sync(text, unit(), width);
    editor.move(Motion::line_end, false);
    EXPECT_EQ(editor.caret(), 2u) << "CR LF is one cluster";
    editor.move(Motion::right, false);
    EXPECT_EQ(editor.caret(), 4u);
    EXPECT_TRUE(editor.erase(text, false, false));
    EXPECT_EQ(text, "abcd");
}

// The caret is placed by Right steps in the old text. The new text from outside then puts that
// byte offset inside a character or cluster. In every case the typed Z lands before that
// character, so the caret is moved back to its start, not forward.
TEST(TextEditorModel, AChangeFromElsewhereNeverLeavesTheCaretInsideACharacter) {
    struct Case {
        const char* name;
        std::string before;
        std::size_t rights;
        std::string after;
        std::string typed;
    };
    const Case cases[] = {
        {"on the last byte of a 3-byte character", "xyz", 2, "\xE4\x9C\xA0" "ab", "Z\xE4\x9C\xA0" "ab"},
        {"on the 2nd byte of a 4-byte character", "xyz", 1, "\xF0\x9F\x98\x80" "ab", "Z\xF0\x9F\x98\x80" "ab"},
        {"on the 3rd byte of a 4-byte character", "xyz", 2, "\xF0\x9F\x98\x80" "ab", "Z\xF0\x9F\x98\x80" "ab"},
        {"on the 4th byte of a 4-byte character", "xyzw", 3, "\xF0\x9F\x98\x80" "ab", "Z\xF0\x9F\x98\x80" "ab"},
        {"inside a cluster", "xyz", 2, "ae\u0301", "aZe\u0301"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.before;
        Editor editor;
        editor.sync(text, unit(), width);
        for (std::size_t i = 0; i < c.rights; ++i) editor.move(Motion::right, false);
        // Assigning the string directly, not through the editor, is the change from elsewhere; the
        // next sync must correct the caret.
        text = c.after;
        editor.sync(text, unit(), width);
        EXPECT_TRUE(cluster_boundary(text, editor.anchor())) << editor.anchor();
        editor.type(text, "Z");
        EXPECT_EQ(text, c.typed);
    }
}

// A sequence cut short before its end becomes a single U+FFFD. Bytes that can neither begin nor
// continue a valid sequence become one each, as with the three bytes of the surrogate. Valid
// input, including NUL and U+FFFD itself, passes through unchanged.
TEST(TextUtf8, MalformedPartsBecomeOneReplacementCharacterEach) {
    using namespace std::string_literals;
    const std::string fffd = "\uFFFD";
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"stray bytes, a surrogate, an overlong slash", "A\xFF\xFE" "B\xED\xA0\x80" "C\xC0\xAF" "D",
         "A" + fffd + fffd + "B" + fffd + fffd + fffd + "C" + fffd + fffd + "D"},
        {"a character cut short is one", "x\xF0\x9F\x98" "y\xE2\x82", "x" + fffd + "y" + fffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"an overlong three-byte form", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"valid text, NUL and emoji included, is kept", "a\0\U0001F600\u00E9\uFFFD\U0010FFFF"s,
         "a\0\U0001F600\u00E9\uFFFD\U0010FFFF"s},
    };
    for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.in), c.out) << c.name;
    // append_utf8 refuses to encode a surrogate or a value past U+10FFFF and writes U+FFFD for
    // each instead.
    std::string surrogate;
    append_utf8(surrogate, 0xD800);
    append_utf8(surrogate, 0x110000);
    EXPECT_EQ(surrogate, fffd + fffd) << "no code point is written as bytes that are not UTF-8";
}

TEST(TextEditorModel, PastesAndTypingGoInAsValidUtf8) {
    using namespace std::string_literals;
    for (const bool one_line : {false, true}) {
        SCOPED_TRACE(one_line ? "one line" : "wrapping");
        std::string text = "x";
        Editor editor;
        editor.sync(text, unit(), width, one_line);
        editor.move(Motion::text_end, false);
        // The std::string literal keeps the embedded NUL, which must survive the paste while the
        // malformed bytes are replaced.
        EXPECT_TRUE(editor.paste(text, "A\xFF\xFE" "B\xED\xA0\x80" "C\xC0\xAF" "D\0E"s));
        EXPECT_EQ(text, "xA\uFFFD\uFFFDB\uFFFD\uFFFD\uFFFDC\uFFFD\uFFFDD\0E"s);
        // Two bytes of a three-byte character typed alone become one three-byte U+FFFD, and the
        // caret ends after it.
        EXPECT_TRUE(editor.type(text, "\xE4\x9C"));
        EXPECT_EQ(text.substr(text.size() - 3), "\uFFFD");
        EXPECT_EQ(editor.caret(), text.size());
    }
}

TEST(TextEditorModel, EndOfAWrappedLineShowsTheCaretOnThatLine) {
    std::string text = "hello world foo";
    Editor editor;
    editor.sync(text, unit(), width);
    editor.move(Motion::line_end, false);
    // Position 6 is both the end of "hello " and the start of "world"; caret_line chooses the line
    // that ends there.
    EXPECT_EQ(editor.caret(), 6u);
    EXPECT_EQ(editor.caret_line(), 0) << "the soft break belongs to the line that ends there";
    editor.move(Motion::right, false);
    EXPECT_EQ(editor.caret_line(), 1);
}

// Typing "abcdéf" leaves the caret at 7, past the seven bytes. Shrinking the text to six bytes
// clamps it to 6. Cutting the text inside "é" must still keep it within the text. The undo history
// refers to a different text, so it is dropped.
TEST(TextEditorModel, AChangeFromElsewhereKeepsTheCaretInsideAndDropsTheHistory) {
    std::string text;
    Editor editor;
    editor.sync(text, unit(), width);
    editor.type(text, "abcdéf");
    text = "abcdé";  // replaced by a revert, say; the caret was at 7
    editor.sync(text, unit(), width);
    EXPECT_EQ(editor.caret(), 6u);
    text = "ab\xC3";  // cut inside a character
    editor.sync(text, unit(), width);
    EXPECT_LE(editor.caret(), text.size());
    EXPECT_FALSE(editor.undo(text)) << "the steps would apply to another text";
    EXPECT_EQ(text, "ab\xC3");
}

TEST(TextEditorModel, SelectedTextIsTheBytesBetweenCaretAndAnchor) {
    std::string text = "one two three";
    Editor editor;
    editor.sync(text, unit(), width);
    editor.select_word(1, 1.0f);
    EXPECT_EQ(editor.selected_text(), "three");
    EXPECT_TRUE(editor.erase_selection(text));
    EXPECT_EQ(text, "one two ");
}

}  // namespace
}  // namespace velmora::ui::text

namespace velmora::ui::text {
namespace {

// What a box draws decides how wide a character is: a stand-in for what the
// font lacks, a mask for a password, a symbol for a newline on a single line.
TEST(DrawnText, IsMeasuredAsItIsDrawn) {
    std::vector<float> table(0x2500, 1.0f);
    table['W'] = 3.0f;  // the stand-in of every character beyond U+FFFF here
    table['*'] = 2.0f;
    table[0x2400] = 5.0f;
    table[0x2424] = 7.0f;
    // NUL and the newline are drawn as picture code points, anything beyond U+FFFF as "W", and
    // everything else as itself.
    const auto stand_in = [](char32_t c) -> char32_t {
        if (c == 0) return 0x2400;
        if (c == '\n') return 0x2424;
        return c > 0xFFFF ? U'W' : c;
    };
    // drawn and masked are copies of plain, each adding one more drawing rule, so the cases differ
    // in exactly one setting.
    Advances plain{table.data(), table.size(), 1.0f, 1.0f};
    Advances drawn = plain;
    drawn.stand_in = stand_in;
    Advances masked = drawn;
    masked.mask = '*';
    using namespace std::string_literals;
    // Five characters: "a", NUL, "b", one beyond U+FFFF and a newline. The s suffix keeps the NUL
    // inside the string.
    const std::string text = "a\0b\U0001F30A\n"s;
    struct Case {
        const char* name;
        const Advances& advances;
        std::string shown;
        float width;
    } cases[] = {
        {"without stand-ins: U+FFFD beyond U+FFFF, a newline takes no room", plain, "a\0b\uFFFD\n"s, 1 + 1 + 1 + 1 + 0},
        {"with stand-ins", drawn, "a\u2400bW\u2424", 1 + 5 + 1 + 3 + 7},
        {"masked: one mask per character", masked, "*****", 5 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawn_text(text, c.advances), c.shown);
        Layout layout;
        // On a single line the newline is measured like any other drawn character rather than
        // breaking the line.
        layout.sync(text, c.advances, 1000.0f, true);
        ASSERT_EQ(layout.line_count(), 1) << "one line, newline and all";
        EXPECT_FLOAT_EQ(layout.x_of(layout.line(0), text.size()), c.width);
        EXPECT_EQ(layout.text(), text) << "the text itself is never changed";
    }
}

TEST(DrawnText, OneLineEditsKeepOneLine) {
    Editor editor;
    std::string text = "ab";
    editor.sync(text, unit(), 1e9f, true);
    editor.move(Motion::text_end, false);
    // Pasting into a single line keeps the line feed in the text, yet the layout still has one
    // line.
    EXPECT_TRUE(editor.paste(text, "c\nd"));
    EXPECT_EQ(text, "abc\nd");
    EXPECT_EQ(editor.layout().line_count(), 1);
    editor.move(Motion::line_start, false);
    EXPECT_EQ(editor.caret(), 0u) << "the line's start is the text's start";
}

// CR LF, a lone CR and a lone LF each become one space, so "\n\n" gives two spaces. Tabs and all
// other bytes are left as they are.
TEST(DrawnText, LineBreaksPastedIntoOneLineBecomeSpaces) {
    EXPECT_EQ(line_breaks_to_spaces("a\r\nb\nc\rd\n\ne\t"), "a b c d  e\t");
    EXPECT_EQ(line_breaks_to_spaces("a\nb\n\nc\n"), "a b  c ") << "line feeds only";
    EXPECT_EQ(line_breaks_to_spaces(""), "");
}

}  // namespace
}  // namespace velmora::ui::text
