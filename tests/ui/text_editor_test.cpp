// The wrapping multi-line box in real frames: focus, the keyboard shortcuts,
// the mouse, the clipboard and keeping the caret in view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <imgui_internal.h>

#include "support/ui_driver.hpp"
#include "ui/widgets.hpp"
#include "ui/typed_text.hpp"

namespace velmora::testing_support {
namespace {

// Fixture for one box in a 400x600 window. The box is a read-only view or an editable box with a
// placeholder, and the Elsewhere button below it is a target that can take focus, counted in
// clicks.
struct Box {
    std::string text;
    bool read_only = false;
    int clicks = 0;
    UiDriver ui{[this] {
        in_window("Host", [this] {
            // The "##box" label draws no visible text, and the box is found as "Host/box".
            if (read_only) ui::text_view_multiline("##box", text, "");
            else ui::text_edit_multiline("##box", text, "Type here...");
            if (ui::button("Elsewhere")) ++clicks;
        }, ImVec2(400.0f, 600.0f));
    }};

    const ui::probe::Item& item() const { return *ui.find("Host/box"); }
    // Height in screen points, taken from the box's recorded rectangle.
    float height() const { return item().max.y - item().min.y; }
    // The screen point of a character place on a visual line of the box.
    ImVec2 at(int line, float column) const {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float advance = ImGui::GetFont()->GetCharAdvance('a');
        return ImVec2(item().min.x + style.FramePadding.x + column * advance,
                      item().min.y + style.FramePadding.y + (static_cast<float>(line) + 0.5f) * ImGui::GetFontSize());
    }
    // Moves the mouse in one frame, presses in the next and releases in the third, so the press
    // happens over an already hovered point.
    void click_at(ImVec2 point) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = point;
        ui.frame();
        io.MouseDown[0] = true;
        ui.frame();
        io.MouseDown[0] = false;
        ui.frame();
    }
    // Holds Ctrl and, when asked, Shift.
    void shortcut(int key, bool shift = false) { ui.press_key(key, Mods{.ctrl = true, .shift = shift}); }
};

TEST(WrappedBox, GrowsWithItsVisualLinesAndKeepsTheTextAsTyped) {
    Box box;
    box.ui.frame(2);
    const float empty = box.height();
    ASSERT_TRUE(box.ui.click("Host/box"));
    std::string paragraph;
    // 80 copies of "word " make 400 characters.
    for (int i = 0; i < 80; ++i) paragraph += "word ";
    box.ui.type(paragraph);
    EXPECT_EQ(box.text, paragraph) << "wrapping puts nothing into the text";
    // The inner height divided by the font size gives the number of visual lines. It must come out
    // whole, so the box grows by full lines.
    const float lines = (box.height() - ImGui::GetStyle().FramePadding.y * 2.0f) / ImGui::GetFontSize();
    EXPECT_GT(box.height(), empty);
    EXPECT_GE(lines, 7.0f) << "400 characters in a 400-point box take several lines";
    EXPECT_EQ(lines, std::floor(lines));
}

TEST(WrappedBox, InANarrowPaneAViewWrapsToWhatIsVisibleAndAnEditKeepsRoomToType) {
    std::string text;
    // 200 characters in a 160-point pane.
    for (int i = 0; i < 40; ++i) text += "word ";
    UiDriver ui([&] {
        in_window("Narrow", [&] {
            ui::text_view_multiline("##view", text, "");
            ui::text_edit_multiline("##edit", text, "");
        }, ImVec2(160.0f, 600.0f));
    });
    ui.frame(2);
    const ui::probe::Item& view = *ui.find("Narrow/view");
    const ui::probe::Item& edit = *ui.find("Narrow/edit");
    EXPECT_LE(view.max.x, 160.0f) << "the view ends inside the pane";
    EXPECT_GE(view.max.y - view.min.y, 10.0f * ImGui::GetFontSize()) << "and its lines wrap there";
    // The edit box keeps at least min_edit_width even if that is wider than the pane.
    EXPECT_GE(edit.max.x - edit.min.x, ui::min_edit_width);
}

TEST(WrappedBox, FocusTypingAndShortcuts) {
    Box box;
    box.ui.frame(2);
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
    ASSERT_TRUE(box.ui.click("Host/box"));
    EXPECT_TRUE(ImGui::GetIO().WantTextInput);
    EXPECT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
    box.ui.type("café ");
    ui::add_typed_text("s");  // the character some platforms send with Ctrl+S
    box.shortcut(keys::s);
    EXPECT_EQ(box.text, "café ") << "Ctrl+S types nothing";
    box.ui.press_key(keys::tab);
    EXPECT_EQ(box.text, "café \t") << "Tab is typed and the box keeps the keyboard";
    box.ui.press_key(keys::enter);
    box.ui.type("x");
    EXPECT_EQ(box.text, "café \t\nx");
    // After Escape the box stops taking keys, so "y" is lost.
    box.ui.press_key(keys::escape);
    EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "Escape lets the keyboard go";
    box.ui.type("y");
    EXPECT_EQ(box.text, "café \t\nx");
    ASSERT_TRUE(box.ui.click("Host/box"));
    // The box has focus, yet a click on the button still counts, and afterwards typing no longer
    // reaches the box.
    ASSERT_TRUE(box.ui.click("Host/Elsewhere"));
    EXPECT_EQ(box.clicks, 1) << "a click elsewhere reaches what it clicks";
    box.ui.type("z");
    EXPECT_EQ(box.text, "café \t\nx") << "and the box no longer takes the keyboard";
}

TEST(WrappedBox, ClipboardUndoAndRedo) {
    Box box;
    box.ui.frame(2);
    ASSERT_TRUE(box.ui.click("Host/box"));
    box.ui.type("one two");
    // Ctrl+A then Ctrl+C copies all text, Ctrl+X cuts it, and two pastes double it.
    box.shortcut(keys::a);
    box.shortcut(keys::c);
    EXPECT_EQ(box.ui.clipboard(), "one two");
    box.shortcut(keys::x);
    EXPECT_EQ(box.text, "");
    box.shortcut(keys::v);
    box.shortcut(keys::v);
    EXPECT_EQ(box.text, "one twoone two");
    // One undo removes only the second paste.
    box.shortcut(keys::z);
    EXPECT_EQ(box.text, "one two");
    box.shortcut(keys::z, true);
    EXPECT_EQ(box.text, "one twoone two") << "Ctrl+Shift+Z redoes";
    // Undo again, then redo with Ctrl+Y instead.
    box.shortcut(keys::z);
    box.shortcut(keys::y);
    EXPECT_EQ(box.text, "one twoone two") << "Ctrl+Y redoes";
}

TEST(WrappedBox, ClickDragAndDoubleClickSelect) {
    Box box;
    box.text = "alpha beta gamma";
    box.ui.frame(2);
    // "alpha " is six characters, so column 6 is just before "beta".
    box.click_at(box.at(0, 6.0f));
    box.ui.type("X");
    EXPECT_EQ(box.text, "alpha Xbeta gamma") << "a click places the caret";

    ImGuiIO& io = ImGui::GetIO();
    // A drag from column 0 to column 5 covers exactly "alpha".
    io.MousePos = box.at(0, 0.0f);
    box.ui.frame();
    io.MouseDown[0] = true;
    box.ui.frame();
    io.MousePos = box.at(0, 5.0f);
    box.ui.frame();
    io.MouseDown[0] = false;
    box.ui.frame();
    box.shortcut(keys::c);
    EXPECT_EQ(box.ui.clipboard(), "alpha") << "a drag selects";

    // In "alpha Xbeta gamma", "gamma" starts at column 12, so 13.5 lies inside it. Two clicks in a
    // row at that point make the double-click.
    box.click_at(box.at(0, 13.5f));
    box.click_at(box.at(0, 13.5f));
    box.shortcut(keys::c);
    EXPECT_EQ(box.ui.clipboard(), "gamma") << "a double-click selects the word";
}

TEST(WrappedBox, ReadOnlySelectsAndCopiesOnly) {
    Box box;
    box.read_only = true;
    box.text = "the output";
    box.ui.frame(2);
    // A read-only box takes no text input. Typing, Backspace, Enter, cut and paste all leave the
    // text unchanged, and only copying works.
    ASSERT_TRUE(box.ui.click("Host/box"));
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
    box.ui.type("x");
    box.ui.press_key(keys::backspace);
    box.ui.press_key(keys::enter);
    box.shortcut(keys::a);
    box.shortcut(keys::x);
    box.shortcut(keys::v);
    EXPECT_EQ(box.text, "the output");
    box.shortcut(keys::c);
    EXPECT_EQ(box.ui.clipboard(), "the output");
}

std::string numbered_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i > 0 ? "\nline " : "line ") + std::to_string(i);
    return text;
}

TEST(WrappedBox, AFixedBoxScrollsItselfToTheCaret) {
    std::string text = numbered_lines(100);
    UiDriver ui([&] {
        // A fixed 300x200 box that scrolls its own content instead of growing.
        in_window("Host", [&] { ui::text_edit_multiline_sized("##box", text, "", ImVec2(300.0f, 200.0f)); });
    });
    ui.frame(2);
    ASSERT_TRUE(ui.click("Host/box"));
    // Ctrl+End moves the caret to the last line, and the box scrolls to keep it in view.
    ui.press_key(keys::end, {.ctrl = true});
    // A click in the middle of the box now lands among the last lines.
    ASSERT_TRUE(ui.click("Host/box"));
    ui.type("X");
    const auto x = text.find('X');
    ASSERT_NE(x, std::string::npos);
    // The number of newlines before the typed mark is the index of the line that was clicked.
    const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(x), '\n');
    EXPECT_GT(line, 85);
    // Ctrl+Home scrolls back, so a click in the middle lands within the first 15 lines.
    ui.press_key(keys::home, {.ctrl = true});
    ASSERT_TRUE(ui.click("Host/box"));
    ui.type("Y");
    EXPECT_LT(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find('Y')), '\n'), 15);
    // Page Down scrolls a page: the middle of the box then shows the second page.
    ui.press_key(keys::page_down);
    ASSERT_TRUE(ui.click("Host/box"));
    ui.type("Z");
    EXPECT_GT(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find('Z')), '\n'), 15);
}

TEST(WrappedBox, AFixedBoxScrollsByItsBarAndTheWheel) {
    std::string text = numbered_lines(100);
    UiDriver ui([&] {
        in_window("Host", [&] { ui::text_edit_multiline_sized("##box", text, "", ImVec2(300.0f, 200.0f)); });
    });
    ui.frame(2);
    const auto* box = ui.find("Host/box");
    ASSERT_NE(box, nullptr);
    // The middle of the scrollbar, half a bar width in from the box's right edge.
    const float bar_x = box->max.x - ImGui::GetStyle().ScrollbarSize * 0.5f;
    // Clicks 20 points in at mid-height, types the mark, and returns the index of the line it
    // landed on.
    const auto line_clicked = [&](const char* mark) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(box->min.x + 20.0f, (box->min.y + box->max.y) * 0.5f);
        ui.frame();
        io.MouseDown[0] = true;
        ui.frame();
        io.MouseDown[0] = false;
        ui.frame();
        ui.type(mark);
        return std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find(mark)), '\n');
    };
    // The bar's grip, dragged to the bottom.
    ImGuiIO& io = ImGui::GetIO();
    // Grabs the grip near the top of the bar and drags it past the bottom of the box.
    io.MousePos = ImVec2(bar_x, box->min.y + 10.0f);
    ui.frame();
    io.MouseDown[0] = true;
    ui.frame();
    io.MousePos.y = box->max.y + 50.0f;
    ui.frame(2);
    io.MouseDown[0] = false;
    ui.frame(2);
    EXPECT_GT(line_clicked("B"), 85);
    // A positive vertical wheel amount scrolls toward the top.
    ASSERT_TRUE(ui.wheel("Host/box", 0.0f, 30.0f));
    EXPECT_LT(line_clicked("W"), 15) << "the wheel scrolls the box back up";
}

TEST(WrappedBox, TheScrollAreaAroundAGrowingBoxFollowsTheCaret) {
    std::string text = numbered_lines(5);
    UiDriver ui([&] {
        in_window("Host", [&] {
            // A 300x150 vertical scroll area around a box that grows with its lines.
            if (ui::begin_scroll_area("area", ui::ScrollDirections::vertical, ImVec2(300.0f, 150.0f)))
                ui::text_edit_multiline("##box", text, "");
            ui::end_scroll_area();
        });
    });
    ui.frame(2);
    ASSERT_TRUE(ui.click("Host/box"));
    ui.press_key(keys::end, {.ctrl = true});
    // Thirty new lines make the box taller than the area, and the area scrolls to follow the
    // caret.
    for (int i = 0; i < 30; ++i) ui.press_key(keys::enter);
    const auto* area = ui.find("Host/area");
    ASSERT_NE(area, nullptr);
    EXPECT_GT(area->scroll.y, 0.0f);
    // The caret is on the last line, so the area is scrolled as far as it can go.
    EXPECT_EQ(area->scroll.y, area->scroll_max.y) << "the caret is on the last line";
    ui.press_key(keys::home, {.ctrl = true});
    // Ctrl+Home takes the area back to the top.
    EXPECT_EQ(ui.find("Host/area")->scroll.y, 0.0f);
}

}  // namespace
}  // namespace velmora::testing_support
