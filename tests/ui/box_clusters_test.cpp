// Every kind of text box in real frames: the caret steps over what a reader
// sees as one character, and a paste goes in as valid UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "support/ui_driver.hpp"
#include "ui/graphemes.hpp"
#include "ui/widgets.hpp"

namespace velmora::testing_support {
namespace {

// The four text boxes under test. kind_name gives each one's name for the traces.
enum class BoxKind { plain, frameless, password, multi_line };
constexpr BoxKind every_kind[] = {BoxKind::plain, BoxKind::frameless, BoxKind::password, BoxKind::multi_line};

const char* kind_name(BoxKind kind) {
    switch (kind) {
        case BoxKind::plain: return "text_edit";
        case BoxKind::frameless: return "text_edit_frameless";
        case BoxKind::password: return "password_edit";
        case BoxKind::multi_line: return "text_edit_multiline";
    }
    // Reached only for a value outside the enum.
    return "";
}

// Draws one box of the chosen kind, bound to text and filling the line width, addressed as
// "Host/box". The constructor clicks it so it has keyboard focus when a test begins.
struct Host {
    BoxKind kind;
    std::string text;
    // Declared after kind and text, so it is built after them and destroyed before the text its
    // callback edits.
    UiDriver ui{[this] {
        in_window("Host", [this] {
            ui::fill_line_width();
            switch (kind) {
                case BoxKind::plain: ui::text_edit("##box", text); break;
                case BoxKind::frameless: ui::text_edit_frameless("##box", text, "Type a name"); break;
                case BoxKind::password: ui::password_edit("##box", text); break;
                case BoxKind::multi_line: ui::text_edit_multiline("##box", text, "Type here..."); break;
            }
        }, ImVec2(400.0f, 300.0f));
    }};

    Host(BoxKind k, std::string start) : kind(k), text(std::move(start)) {
        ui.frame(2);
        EXPECT_TRUE(ui.click("Host/box"));
    }
    void key(int k, Mods mods = {}) { ui.press_key(k, mods); }
};

struct Cluster {
    const char* name;
    std::string text;
};
// Each text is one character to a reader but holds several code points. The tests place it between
// "a" and "b".
const Cluster clusters[] = {
    {"a letter with a combining accent", "e\u0301"},
    {"an emoji with a skin-tone modifier", "\U0001F44D\U0001F3FD"},
    {"a family joined by ZWJ", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
    {"a flag", "\U0001F1EB\U0001F1F7"},
};

TEST(BoxClusters, KeysStepOverWholeClustersInEveryBox) {
    constexpr Mods shift{.shift = true};
    struct Case {
        const char* name;
        std::function<void(Host&)> keys;
        std::function<std::string(const std::string&)> expected;  // of the cluster
    };
    // Each case starts from "a<cluster>b" with the caret where the keys leave it. With End, Left,
    // Left, each Left jumps over "b" and then over the whole cluster, so typing gives
    // "aZ<cluster>b". Shift+Left twice selects the cluster and "b", so typing replaces both and
    // gives "aZ". Ctrl+Z after Backspace brings the cluster back with the caret after it.
    const Case cases[] = {
        {"End, Left, Left, typing",
         [](Host& h) {
             h.key(keys::end);
             h.key(keys::left);
             h.key(keys::left);
             h.ui.type("Z");
         },
         [](const std::string& x) { return "aZ" + x + "b"; }},
        {"Home, Right, Right, typing",
         [](Host& h) {
             h.key(keys::home);
             h.key(keys::right);
             h.key(keys::right);
             h.ui.type("Z");
         },
         [](const std::string& x) { return "a" + x + "Zb"; }},
        {"Backspace",
         [](Host& h) {
             h.key(keys::end);
             h.key(keys::left);
             h.key(keys::backspace);
         },
         [](const std::string&) { return std::string("ab"); }},
        {"Delete",
         [](Host& h) {
             h.key(keys::home);
             h.key(keys::right);
             h.key(keys::del);
         },
         [](const std::string&) { return std::string("ab"); }},
        {"Shift+Left, typing over the selection",
         [&](Host& h) {
             h.key(keys::end);
             h.key(keys::left, shift);
             h.key(keys::left, shift);
             h.ui.type("Z");
         },
         [](const std::string&) { return std::string("aZ"); }},
        {"Backspace, then undo",
         [](Host& h) {
             h.key(keys::end);
             h.key(keys::left);
             h.key(keys::backspace);
             h.key(keys::z, {.ctrl = true});
             h.ui.type("Z");
         },
         [](const std::string& x) { return "a" + x + "Zb"; }},
    };
    // Every box kind, cluster and case gets a fresh Host, so no case inherits the caret, selection
    // or undo history of another.
    for (const BoxKind kind : every_kind) {
        for (const Cluster& k : clusters) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(kind_name(kind)) + ", " + k.name + ": " + c.name);
                Host host(kind, "a" + k.text + "b");
                c.keys(host);
                EXPECT_EQ(host.text, c.expected(k.text));
            }
        }
    }
}

TEST(BoxClusters, WordMotionNeverStopsBetweenABlankAndItsAccent) {
    for (const BoxKind kind : every_kind) {
        SCOPED_TRACE(kind_name(kind));
        // The accent follows a blank, so the blank and the accent form one cluster. Ctrl+Left from
        // the end must stop before "b", and Ctrl+Delete from Home must remove "a", the blank and
        // the accent together.
        Host left(kind, "a \u0301b");
        left.key(keys::end);
        left.key(keys::left, {.ctrl = true});
        left.ui.type("Z");
        EXPECT_EQ(left.text, "a \u0301Zb");
        Host erase(kind, "a \u0301b");
        erase.key(keys::home);
        erase.key(keys::del, {.ctrl = true});
        EXPECT_EQ(erase.text, "b");
    }
}

TEST(BoxClusters, AClickAnywhereLandsOnAClusterBoundary) {
    // The text holds all four clusters between "a" and "b". The boundaries are the byte offsets
    // where the caret may sit.
    const std::string text = "a" + std::string(clusters[0].text) + clusters[1].text + clusters[2].text + clusters[3].text + "b";
    const std::vector<std::size_t> boundaries = ui::text::all_cluster_boundaries(text);
    for (const BoxKind kind : every_kind) {
        SCOPED_TRACE(kind_name(kind));
        Host host(kind, text);
        const ui::probe::Item box = *host.ui.find("Host/box");
        const float left = box.min.x + ImGui::GetStyle().FramePadding.x;
        // Clicks move a quarter of an 'a' advance at a time over 64 steps, so they land inside
        // glyphs as well as between them.
        const float step = ImGui::GetFont()->GetCharAdvance('a') * 0.25f;
        const float y = box.min.y + ImGui::GetStyle().FramePadding.y + ImGui::GetFontSize() * 0.5f;
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDoubleClickTime = 0.0f;  // each click a single one
        for (int i = 0; i < 64; ++i) {
            io.MousePos = ImVec2(left + static_cast<float>(i) * step, y);
            host.ui.frame();
            io.MouseDown[0] = true;
            host.ui.frame();
            io.MouseDown[0] = false;
            host.ui.frame();
            // The typed Z marks where the caret went, and its byte offset must be a cluster
            // boundary. Backspace then removes it, so the next click sees the original text.
            host.ui.type("Z");
            const std::size_t at = host.text.find('Z');
            ASSERT_NE(at, std::string::npos);
            EXPECT_TRUE(std::binary_search(boundaries.begin(), boundaries.end(), at)) << "click " << i << ": " << at;
            host.key(keys::backspace);
            ASSERT_EQ(host.text, text);
        }
    }
}

TEST(BoxClusters, PastesGoInAsValidUtf8WithEachLineBreakKept) {
    // U+FFFD, the replacement character that stands in for bytes that are not valid UTF-8.
    const std::string fffd = "\uFFFD";
    struct Case {
        const char* name;
        std::string clipboard;
        std::string one_line, multi_line;
    };
    // Each bad byte becomes its own U+FFFD, so the three bad bytes after "B" give three. One-line
    // boxes turn every line break into a space, while the multi-line box turns CR LF and a lone CR
    // into "\n". Tabs are kept in both.
    const Case cases[] = {
        {"bytes that are not UTF-8", "A\xFF\xFE" "B\xED\xA0\x80" "C\xC0\xAF" "D",
         "A" + fffd + fffd + "B" + fffd + fffd + fffd + "C" + fffd + fffd + "D",
         "A" + fffd + fffd + "B" + fffd + fffd + fffd + "C" + fffd + fffd + "D"},
        {"CR LF, a lone CR and a tab", "a\r\nb\rc\td", "a b c\td", "a\nb\nc\td"},
        {"valid text", "\U0001F600 \u65E5\u672C e\u0301", "\U0001F600 \u65E5\u672C e\u0301", "\U0001F600 \u65E5\u672C e\u0301"},
    };
    for (const BoxKind kind : every_kind) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind_name(kind)) + ": " + c.name);
            // Starts empty, so the box ends up holding exactly the pasted text. Ctrl+V reads the
            // driver's clipboard string through the callbacks.
            Host host(kind, "");
            host.ui.set_clipboard(c.clipboard);
            host.key(keys::v, {.ctrl = true});
            EXPECT_EQ(host.text, kind == BoxKind::multi_line ? c.multi_line : c.one_line);
        }
    }
}

}  // namespace
}  // namespace velmora::testing_support
