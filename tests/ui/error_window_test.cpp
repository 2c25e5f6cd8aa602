/*
 * Tests show_error_window with an Owner whose popup is drawn after a Host window that holds a
 * counting button. The checks cover wrapping the message to a first width of 200 with no
 * scrolling, growing taller than 100 only for long text, drawing no window when the popup is
 * closed, keeping the message after a close, reopening on a fresh popup, and leaving Host
 * clickable.
 */
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "editors/common/editor_common_view.hpp"
#include "support/ui_driver.hpp"
#include "ui/widgets.hpp"

namespace velmora::testing_support {
namespace {

// The default popup starts open, as IsNotModal expects; the tests that need a different message
// replace it.
struct Owner {
    ErrorPopup popup = new_error_popup("Tag name cannot be empty");
    int clicks = 0;
};

// Host is drawn before the error window, so a click on its button shows whether the error window
// blocks input.
void draw(Owner& owner) {
    in_window("Host", [&] {
        if (ui::button("Count")) ++owner.clicks;
    });
    show_error_window(owner.popup);
}

// The whole message shows, wrapped to the window's first width of 200; a short
// one keeps the first height of 100, a long one makes the window as tall as it needs.
TEST(ErrorWindow, ShowsTheWholeMessageWrappedToItsWidth) {
    struct Case {
        const char* message;
        bool taller;
    };
    const Case cases[] = {
        {"Tag name cannot be empty", false},
        {"You must save the template before creating a new instance!", false},
        {"Failed to save tag: \"/home/writer/projects/the-lighthouse/project/tags/"
         "0b7e4c4e-5d4f-4a0e-9d55-2f1c0e3c9a11.json\": No space left on device (os error 28)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Owner owner;
        // The popup is replaced before the driver exists, so no frame ever draws the default
        // message.
        owner.popup = new_error_popup(c.message);
        UiDriver ui([&] { draw(owner); });
        ui.frame(3);
        const ui::probe::Item* shown = ui.find(std::string("Error/") + c.message);
        ASSERT_NE(shown, nullptr) << ui.dump();
        const ImGuiWindow* window = ImGui::FindWindowByName("Error");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Size.x, 200.0f);
        if (c.taller) {
            EXPECT_GT(window->Size.y, 100.0f);
        } else {
            EXPECT_EQ(window->Size.y, 100.0f);
        }
        EXPECT_EQ(window->ScrollMax.y, 0.0f) << "nothing to scroll to";
        // The text's right edge must stay inside the window minus its right padding, with half a
        // pixel of slack for rounding.
        EXPECT_LE(shown->max.x, window->Pos.x + window->Size.x - ImGui::GetStyle().WindowPadding.x + 0.5f);
        EXPECT_LE(shown->max.y, window->Pos.y + window->Size.y) << "the last line shows";
        // The long message must span more than four lines, while a short one only needs to take
        // more than half a line.
        EXPECT_GT(shown->max.y - shown->min.y, ImGui::GetTextLineHeight() * (c.taller ? 4.0f : 0.5f));
    }
}

TEST(ErrorWindow, ClosedPopupDrawsNothing) {
    Owner owner;
    // The popup is closed before the first frame, so no frame should ever create the window.
    owner.popup.open = false;
    UiDriver ui([&] { draw(owner); });
    ui.frame(2);
    EXPECT_FALSE(ui.shows("Tag name cannot be empty"));
    // A null result means the window was never created, not merely left empty.
    EXPECT_EQ(ImGui::FindWindowByName("Error"), nullptr);
}

TEST(ErrorWindow, CloseHidesItAndANewMessageReopensIt) {
    Owner owner;
    UiDriver ui([&] { draw(owner); });
    ui.frame(2);
    // Closing through the window must clear open in the popup itself, because the owner holds that
    // state.
    ASSERT_TRUE(ui.close_window("Error"));
    EXPECT_FALSE(owner.popup.open);
    EXPECT_EQ(owner.popup.message, "Tag name cannot be empty") << "closing keeps the message";
    ui.frame();
    EXPECT_FALSE(ui.shows("Tag name cannot be empty"));

    // A fresh popup is open again, so the next frame shows the new text and not the old one.
    owner.popup = new_error_popup("Failed to save tag: disk full");
    ui.frame();
    EXPECT_TRUE(ui.shows("Failed to save tag: disk full"));
    EXPECT_FALSE(ui.shows("Tag name cannot be empty"));
}

TEST(ErrorWindow, IsNotModal) {
    Owner owner;
    UiDriver ui([&] { draw(owner); });
    ui.frame(2);
    ASSERT_TRUE(ui.click("Host/Count"));
    EXPECT_EQ(owner.clicks, 1);
    // The popup is still open after a click on Host was counted, so the window did not take that
    // input.
    EXPECT_TRUE(owner.popup.open);
}

}  // namespace
}  // namespace velmora::testing_support
