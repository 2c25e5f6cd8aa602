/*
 * Checks the probe that records drawn items for the UiDriver and the widget helpers it sees: while
 * off it records nothing, a ui::Scope adds to item paths only until its block ends, a frameless
 * edit shows its hint only while empty, and only a right click opens a context popup.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/ui_driver.hpp"
#include "ui/probe.hpp"
#include "ui/widgets.hpp"

namespace velmora::testing_support {
namespace {

void draw_some(std::string& text) {
    in_window("Host", [&] {
        {
            ui::Scope scope("row");
            ui::label("inside");
            // In ImGui, text after "##" is only an id and is not shown.
            ui::text_edit_frameless("##name", text, "Type a name");
        }
        ui::label("outside");
    });
}

TEST(Probe, RecordsNothingWhileOff) {
    std::string text;
    UiDriver ui([&] { draw_some(text); });
    ui.frame();
    ASSERT_FALSE(ui.items().empty());
    ui::probe::set_enabled(false);
    ui.frame();
    EXPECT_TRUE(ui.items().empty());
    // The probe is switched back on so the tests after this one still record items; the EXPECT
    // before it does not return on failure.
    ui::probe::set_enabled(true);
}

TEST(Probe, ScopesEndWithTheirBlock) {
    std::string text;
    UiDriver ui([&] { draw_some(text); });
    ui.frame();
    EXPECT_NE(ui.find("Host/row/inside"), nullptr);
    EXPECT_EQ(ui.find("Host/row/outside"), nullptr);
    EXPECT_NE(ui.find("Host/outside"), nullptr);
}

TEST(FramelessEdit, ShowsItsHintOnlyWhileEmpty) {
    std::string text;
    UiDriver ui([&] { draw_some(text); });
    ui.frame();
    EXPECT_TRUE(ui.shows("Type a name"));
    ASSERT_TRUE(ui.click("row/name"));
    ui.type("Ann");
    EXPECT_EQ(text, "Ann");
    EXPECT_FALSE(ui.shows("Type a name"));
}

TEST(Driver, RightClickOpensAContextMenu) {
    int picked = 0;
    UiDriver ui([&] {
        in_window("Host", [&] {
            ui::button("Item");
            if (ImGui::BeginPopupContextItem("menu")) {
                if (ui::button("Delete")) ++picked;
                ImGui::EndPopup();
            }
        });
    });
    ui.frame();
    EXPECT_FALSE(ui.shows("Delete"));
    ASSERT_TRUE(ui.click("Host/Item"));
    // A left click on the item must not open the menu.
    EXPECT_FALSE(ui.shows("Delete"));
    ASSERT_TRUE(ui.right_click("Host/Item"));
    ASSERT_TRUE(ui.click("Delete"));
    EXPECT_EQ(picked, 1);
}

}  // namespace
}  // namespace velmora::testing_support
