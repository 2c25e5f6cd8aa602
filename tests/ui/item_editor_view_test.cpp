/*
 * Draws the template editor slot in a 300×600 window through UiDriver and checks its empty state.
 * With an EmptyEditor in the slot, show_item_editor shows a placeholder and a Back button, and
 * Back leaves the slot empty with the placeholder still up. show_empty_editor centres the message,
 * with a full-width button across the middle. A slot holding a note editor never shows the
 * placeholder.
 */
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "main/item_editor_view.hpp"
#include "support/ui_driver.hpp"

namespace velmora::testing_support {
namespace {

TEST(EmptyView, ShowsTheMessageAndBackKeepsIt) {
    ItemEditor slot = EmptyEditor{};
    Explorer explorer;
    UiDriver ui([&] { in_window("templates", [&] { show_item_editor(slot, explorer); }, ImVec2(300.0f, 600.0f)); });
    // Two frames run before anything is looked up, so the items from the window's first frame have
    // settled positions.
    ui.frame(2);
    EXPECT_TRUE(ui.shows("No template loaded to edit."));
    ASSERT_TRUE(ui.click("templates/Back"));
    EXPECT_TRUE(std::holds_alternative<EmptyEditor>(slot));
    EXPECT_TRUE(ui.shows("No template loaded to edit."));
    EXPECT_NE(ui.find("templates/Back"), nullptr);
}

TEST(EmptyView, IsCentredAndTheButtonSpansTheWidth) {
    ItemEditor slot = EmptyEditor{};
    UiDriver ui([&] { in_window("templates", [&] { show_empty_editor(slot); }, ImVec2(300.0f, 600.0f)); });
    ui.frame(2);
    const ImGuiWindow* window = ImGui::FindWindowByName("templates");
    const ImRect area = window->ContentRegionRect;
    const auto* message = ui.find("No template loaded to edit.");
    const auto* back = ui.find("Back");
    ASSERT_NE(message, nullptr);
    ASSERT_NE(back, nullptr);
    // Centred means equal gaps on both sides within a pixel. For example, an area from 8 to 292
    // and a message from 60 to 240 give gaps of 52 and 52.
    EXPECT_NEAR(message->min.x - area.Min.x, area.Max.x - message->max.x, 1.0f);
    EXPECT_NEAR(back->max.x - back->min.x, area.GetWidth(), 1.0f);
    const float middle = (area.Min.y + area.Max.y) * 0.5f;
    EXPECT_LT(message->min.y, middle);
    EXPECT_GT(back->max.y, middle);
}

TEST(EmptyView, BackReplacesWhateverTheSlotHeld) {
    // A note editor built with no note, so the slot holds something other than EmptyEditor before
    // Back is clicked.
    ItemEditor slot = item_editor_for_note(std::nullopt);
    UiDriver ui([&] { in_window("templates", [&] { show_empty_editor(slot); }); });
    ui.frame();
    // Back sets EmptyEditor whatever the slot held before.
    ASSERT_TRUE(ui.click("Back"));
    EXPECT_TRUE(std::holds_alternative<EmptyEditor>(slot));
}

TEST(ItemEditorView, OtherKindsDoNotShowTheEmptyView) {
    ItemEditor slot = item_editor_for_note(std::nullopt);
    Explorer explorer;
    UiDriver ui([&] { in_window("templates", [&] { show_item_editor(slot, explorer); }); });
    ui.frame();
    EXPECT_FALSE(ui.shows("No template loaded to edit."));
}

}  // namespace
}  // namespace velmora::testing_support
