#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "editors/common/editor_common_view.hpp"
#include "support/ui_driver.hpp"
#include "ui/widgets.hpp"

namespace velmora::testing_support {
namespace {

struct Owner {
    ErrorPopup popup = new_error_popup("Tag name cannot be empty");
    int clicks = 0;
};

void draw(Owner& owner) {
    in_window("Host", [&] {
        if (ui::button("Count")) ++owner.clicks;
    });
    show_error_window(owner.popup);
}

TEST(ErrorWindow, ShowsTheMessageAt200By100) {
    Owner owner;
    UiDriver ui([&] { draw(owner); });
    ui.frame(2);
    EXPECT_NE(ui.find("Error/Tag name cannot be empty"), nullptr) << ui.dump();
    const ImGuiWindow* window = ImGui::FindWindowByName("Error");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Size.x, 200.0f);
    EXPECT_EQ(window->Size.y, 100.0f);
}

TEST(ErrorWindow, ClosedPopupDrawsNothing) {
    Owner owner;
    owner.popup.open = false;
    UiDriver ui([&] { draw(owner); });
    ui.frame(2);
    EXPECT_FALSE(ui.shows("Tag name cannot be empty"));
    EXPECT_EQ(ImGui::FindWindowByName("Error"), nullptr);
}

TEST(ErrorWindow, CloseHidesItAndANewMessageReopensIt) {
    Owner owner;
    UiDriver ui([&] { draw(owner); });
    ui.frame(2);
    ASSERT_TRUE(ui.close_window("Error"));
    EXPECT_FALSE(owner.popup.open);
    EXPECT_EQ(owner.popup.message, "Tag name cannot be empty") << "closing keeps the message";
    ui.frame();
    EXPECT_FALSE(ui.shows("Tag name cannot be empty"));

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
    EXPECT_TRUE(owner.popup.open);
}

}  // namespace
}  // namespace velmora::testing_support
