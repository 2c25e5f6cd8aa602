// The input queue between the window's callbacks and ImGui: events that all
// arrive before one frame still reach a text box as if frames had come between.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "support/headless_context.hpp"
#include "support/keys.hpp"
#include "ui/input_queue.hpp"
#include "ui/typed_text.hpp"

namespace velmora::ui {
namespace {

namespace keys = testing_support::keys;

constexpr InputQueue::Modifiers MODIFIERS{{keys::left_control, 345},
                                          {keys::left_shift, 344},
                                          {keys::left_alt, 346},
                                          {keys::left_super, 347}};

// A focused text box fed only through the queue; frames run until it is empty.
class QueuedTyping : public ::testing::Test {
protected:
    void SetUp() override {
        context = testing_support::create_headless_context();
        frame();  // the box appears
        ImGui::GetIO().MousePos = box_middle;
        queue.mouse_button(0, true);
        queue.mouse_button(0, false);
        frames_until_empty();
        text.clear();  // the click focused it; start from a known text
    }
    void TearDown() override { ImGui::DestroyContext(context); }

    void frame() {
        ImGuiIO& io = ImGui::GetIO();
        queue.apply(io);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Box", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::InputTextMultiline("##text", &text, ImVec2(380, 280));
        box_middle = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                            (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        active = ImGui::IsItemActive();
        ImGui::End();
        ImGui::Render();
        io.MouseWheel = 0;
        ++frames;
    }
    int frames_until_empty() {
        const int before = frames;
        for (int i = 0; i < 1000 && !queue.empty(); ++i) frame();
        frame();  // one more, as the runner's settling frame
        return frames - before;
    }
    void tap(int key, bool ctrl = false) {
        if (ctrl) queue.key(keys::left_control, true);
        queue.key(key, true);
        queue.key(key, false);
        if (ctrl) queue.key(keys::left_control, false);
    }
    // A chord as xdotool sends it, the keys let go in the order they were
    // pressed, with a frame drawn for the modifier before the rest arrives.
    void chord(int modifier, int key) {
        queue.key(modifier, true);
        frame();
        queue.key(key, true);
        queue.key(modifier, false);
        queue.key(key, false);
    }
    void chars(std::string_view s) {
        for (char c : s) queue.character(static_cast<unsigned char>(c));
    }

    ImGuiContext* context = nullptr;
    InputQueue queue{MODIFIERS};
    std::string text;
    ImVec2 box_middle{200, 150};
    bool active = false;
    int frames = 0;
};

TEST_F(QueuedTyping, EveryTapBeforeASingleFrameIsSeen) {
    ASSERT_TRUE(active) << "the click through the queue did not focus the box";
    struct Case {
        const char* name;
        std::string start;
        std::function<void()> events;
        std::string expected;
    };
    const Case cases[] = {
        {"twenty quick Backspace taps remove twenty characters", std::string(30, 'x'),
         [this] {
             for (int i = 0; i < 20; ++i) tap(keys::backspace);
         },
         std::string(10, 'x')},
        {"characters and Backspace keep their order", "",
         [this] {
             chars("ab");
             tap(keys::backspace);
             chars("c");
             tap(keys::backspace);
             tap(keys::backspace);
             chars("de");
         },
         "de"},
        {"arrow taps move the caret between characters", "",
         [this] {
             chars("ac");
             tap(keys::left);
             chars("b");
             tap(keys::end);
             tap(keys::enter);
             chars("d");
         },
         "abc\nd"},
        {"a quick Ctrl+A then typing replaces everything", "old text",
         [this] {
             tap(keys::a, true);
             chars("new");
         },
         "new"},
        {"Ctrl+Home with Ctrl let go first goes to the start of the text", "ab\ncd",
         [this] {
             chord(keys::left_control, keys::home);
             chars("x");
         },
         "xab\ncd"},
        {"Ctrl+A with Ctrl let go first selects everything", "old text",
         [this] {
             chord(keys::left_control, keys::a);
             chars("new");
         },
         "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put the start text in, caret at its end.
        chars(c.start);
        frames_until_empty();
        tap(keys::end, true);
        frames_until_empty();
        ASSERT_EQ(text, c.start);
        // Everything arrives before the next frame.
        c.events();
        frames_until_empty();
        EXPECT_EQ(text, c.expected);
        // Empty the box for the next case.
        tap(keys::a, true);
        tap(keys::del);
        frames_until_empty();
    }
}

TEST_F(QueuedTyping, AFrameTakesOneChangeOfEachKeyAndTheRestWaitsInOrder) {
    ImGuiIO& io = ImGui::GetIO();
    queue.key(keys::backspace, true);
    queue.key(keys::left_shift, true);
    queue.key(keys::backspace, false);
    queue.mouse_button(1, true);
    queue.mouse_button(1, false);
    struct Seen {
        bool backspace, shift, right_button;
    };
    const Seen frames[] = {
        {true, false, false},   // the press; the modifier after it and the release wait
        {false, true, true},    // the modifier, the release, then the button's press
        {false, true, false},   // the button's release
    };
    for (const Seen& f : frames) {
        ASSERT_TRUE(queue.wants_frame());
        queue.apply(io);
        EXPECT_EQ(io.KeysDown[keys::backspace], f.backspace);
        EXPECT_EQ(io.KeyShift, f.shift);
        EXPECT_EQ(io.MouseDown[1], f.right_button);
    }
    EXPECT_TRUE(queue.empty());

    // A modifier changed right after a key's or a button's press waits for
    // the next frame: the press reads the modifiers as they were.
    queue.key(keys::end, true);
    queue.key(keys::left_shift, false);
    queue.apply(io);
    EXPECT_TRUE(io.KeysDown[keys::end]);
    EXPECT_TRUE(io.KeyShift);
    queue.apply(io);
    EXPECT_FALSE(io.KeyShift);
    queue.mouse_button(0, true);
    queue.key(keys::left_shift, true);
    queue.apply(io);
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_FALSE(io.KeyShift);
    queue.apply(io);
    EXPECT_TRUE(io.KeyShift);
    queue.key(keys::end, false);
    queue.mouse_button(0, false);
    queue.key(keys::left_shift, false);
    queue.apply(io);
    EXPECT_TRUE(queue.empty());

    // A lone release waits for whatever frame comes next.
    queue.key(keys::left_shift, false);
    EXPECT_FALSE(queue.wants_frame());
    queue.apply(io);
    EXPECT_FALSE(io.KeyShift);
}

// What one frame was handed.
struct Seen {
    std::u32string typed;
    bool ctrl = false, key = false, button = false;
    bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) {
    *os << '"';
    for (const char32_t c : s.typed) *os << static_cast<char>(c);
    *os << "\" ctrl " << s.ctrl << " key " << s.key << " button " << s.button;
}

// Keys that type pass as their characters, all in one frame; what reads a
// frame's characters with them (Ctrl, a click) waits for the next.
TEST_F(QueuedTyping, TypingKeysPassTogetherAndWhatFollowsTheCharactersWaits) {
    ImGuiIO& io = ImGui::GetIO();
    const auto type_key = [this](int key, char32_t c) {
        queue.key(key, true);
        queue.character(c);
        queue.key(key, false);
    };
    struct Case {
        const char* name;
        std::function<void()> events;
        int key;  // whose state each frame shows
        std::vector<Seen> frames;
    };
    const Case cases[] = {
        {"a key typed twice and another, before one frame", [&] {
             type_key('A', U'a');
             type_key('A', U'a');
             type_key(keys::space, U' ');
             type_key('B', U'B');
         }, 'A', {{U"aa B"}}},
        {"Ctrl+S right after a character", [&] {
             type_key('X', U'x');
             queue.key(keys::left_control, true);
             queue.key(keys::s, true);
             queue.key(keys::s, false);
             queue.key(keys::left_control, false);
         }, keys::s, {{U"x"}, {U"", true, true}, {}}},
        {"a click right after a character", [&] {
             type_key('X', U'x');
             queue.mouse_button(0, true);
             queue.mouse_button(0, false);
         }, 'X', {{U"x"}, {U"", false, false, true}, {}}},
        {"Shift between characters", [&] {
             type_key('X', U'x');
             queue.key(keys::left_shift, true);
             type_key('Y', U'Y');
             queue.key(keys::left_shift, false);
         }, 'Y', {{U"xY"}, {}}},  // Shift's release is its second change
        {"a letter with Ctrl held is a key", [&] {
             queue.key(keys::left_control, true);
             type_key('A', U'a');
             queue.key(keys::left_control, false);
         }, 'A', {{U"", true, true}, {U"a", true, false}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.events();
        std::vector<Seen> seen;
        while (!queue.empty()) {
            queue.apply(io);
            ImGui::NewFrame();
            seen.push_back({std::u32string(typed_characters()), io.KeyCtrl, io.KeysDown[c.key], io.MouseDown[0]});
            ImGui::Render();
        }
        EXPECT_EQ(seen, c.frames);
    }
}

// What our own boxes read: the window's code points, whole, under the same
// rule as ImGui's queue (a character after a key pressed in the frame waits).
TEST_F(QueuedTyping, CharactersReachOurQueueWholeInTheirFrame) {
    ImGuiIO& io = ImGui::GetIO();
    std::vector<std::u32string> seen;
    const auto apply_frame = [&] {
        queue.apply(io);
        ImGui::NewFrame();
        seen.emplace_back(typed_characters());
        ImGui::Render();
    };
    queue.character(U'\U0001F409');
    queue.key(keys::backspace, true);
    queue.character(U'a');
    queue.key(keys::backspace, false);
    apply_frame();
    apply_frame();
    apply_frame();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], U"\U0001F409") << "whole, not U+FFFD";
    EXPECT_EQ(seen[1], U"a") << "after the key pressed in the frame before";
    EXPECT_EQ(seen[2], U"") << "each frame's characters are its own";
}

}  // namespace
}  // namespace velmora::ui
