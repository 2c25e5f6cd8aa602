/*
 * Drives editor_header through UiDriver frames and checks what the probes record: the saved mark's
 * text and colour, the mark following the flag from frame to frame, a megabyte name shown only by
 * its start, the id button copying exactly its id only when clicked, and the tooltip that appears
 * only while the id is hovered. The narrow-window tests use draw_narrow to check that a long row
 * scrolls sideways by drag or wheel while the window itself gets no horizontal scroll range, and
 * the last test checks that the header's group fills the window's inner width.
 */
#include <gtest/gtest.h>

#include <string>

#include <imgui_internal.h>

#include "editors/common/editor_common_view.hpp"
#include "support/ui_driver.hpp"
#include "ui/icons.hpp"

namespace velmora::testing_support {
namespace {

// One saved state: the label that must show, the label that must not, and the colour the shown
// label must be drawn in.
struct MarkCase {
    bool saved;
    const char* shown;
    const char* hidden;
    ImU32 color;
};

TEST(EditorHeader, ShowsTheSavedMarkInItsColour) {
    const MarkCase cases[] = {
        {true, ICON_CHECK " Saved", "* Unsaved", IM_COL32(0, 255, 0, 255)},
        {false, "* Unsaved", ICON_CHECK " Saved", IM_COL32(255, 255, 0, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Each case builds its own driver, so nothing drawn for the previous case is probed.
        UiDriver ui([&] { in_window("Editor", [&] { editor_header(c.saved, "abc", "My Note"); }); });
        ui.frame();
        EXPECT_TRUE(ui.shows("My Note"));
        EXPECT_TRUE(ui.shows(c.shown));
        EXPECT_FALSE(ui.shows(c.hidden));
        // IM_COL32 packs red, green, blue and alpha, so saved is expected in green and unsaved in
        // yellow.
        EXPECT_EQ(ui.color_of(c.shown), c.color);
        EXPECT_TRUE(ui.shows("[id: abc]"));
    }
}

TEST(EditorHeader, FollowsTheFlagFromFrameToFrame) {
    bool saved = false;
    // The lambda captures saved by reference, so the next frame draws whatever value the test last
    // set, without rebuilding the driver.
    UiDriver ui([&] { in_window("Editor", [&] { editor_header(saved, "abc", "Note"); }); });
    ui.frame();
    EXPECT_TRUE(ui.shows("* Unsaved"));
    saved = true;
    ui.frame();
    EXPECT_TRUE(ui.shows(ICON_CHECK " Saved"));
    EXPECT_FALSE(ui.shows("* Unsaved"));
}

// A name of a megabyte shows its start, cut with "…", and the header's
// drawing keeps no room for the rest.
TEST(EditorHeader, AVeryLongNameShowsItsStartOnly) {
    std::string name;
    // Appends "Keeper 0 ", "Keeper 1 ", and so on until the name holds at least 1 << 20 bytes,
    // which is 1 MiB.
    for (int i = 0; name.size() < (1u << 20); ++i) name += "Keeper " + std::to_string(i) + " ";
    UiDriver ui([&] { in_window("Editor", [&] { editor_header(true, "abc", name); }); });
    ui.frame(2);
    // The expected label is exactly the first 1000 bytes plus U+2026; the name is all ASCII, so
    // that cut cannot split a character.
    EXPECT_TRUE(ui.shows(name.substr(0, 1000) + "\u2026"));
    int room = 0;
    // Sums the vertex buffer capacity, not the size, of every window, so a buffer that grew for
    // the whole name and kept its memory still counts.
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) room += window->DrawList->VtxBuffer.Capacity;
    EXPECT_LE(room, 100000) << "vertices kept";
}

TEST(EditorHeader, ClickingTheIdCopiesExactlyTheId) {
    // Includes an empty id, whose button label is "[id: ]", so copying must also work when the id
    // has no text.
    const char* ids[] = {"0b6c2f3e-5d2a-4a57-9d7e-1f0c4b8a9e21", "N/A", ""};
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        UiDriver ui([&] { in_window("Editor", [&] { editor_header(true, id, "Name"); }); });
        // The clipboard starts as "before", so even the empty id must visibly replace it.
        ui.set_clipboard("before");
        ui.frame();
        // The "Editor/" prefix addresses the button inside that window.
        ASSERT_TRUE(ui.click(std::string("Editor/[id: ") + id + "]"));
        EXPECT_EQ(ui.clipboard(), id);
    }
}

TEST(EditorHeader, CopiesOnlyWhenClicked) {
    UiDriver ui([&] { in_window("Editor", [&] { editor_header(true, "abc", "Name"); }); });
    ui.set_clipboard("before");
    ui.frame();
    // Clicking the name and then merely hovering the id must leave the clipboard as it was.
    ASSERT_TRUE(ui.click("Editor/Name"));
    ASSERT_TRUE(ui.hover("[id: abc]"));
    EXPECT_EQ(ui.clipboard(), "before");
}

TEST(EditorHeader, HoveringTheIdExplainsTheCopy) {
    UiDriver ui([&] { in_window("Editor", [&] { editor_header(false, "abc", "Name"); }); });
    ui.frame();
    // The tooltip is absent before any hover, appears over the id, and goes again once the pointer
    // moves to the name.
    EXPECT_FALSE(ui.tooltip_shows(ICON_COPY " Click id to copy!"));
    ASSERT_TRUE(ui.hover("[id: abc]"));
    EXPECT_TRUE(ui.tooltip_shows(ICON_COPY " Click id to copy!"));
    ASSERT_TRUE(ui.hover("Name"));
    EXPECT_FALSE(ui.tooltip_shows(ICON_COPY " Click id to copy!"));
}

// A narrow movable window, as the Settings window is.
void draw_narrow(const std::string& name) {
    // FirstUseEver applies the position and size only on the window's first frame, so any later
    // move would persist and the drag checks would see it.
    ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f), ImGuiCond_FirstUseEver);
    ImGui::Begin("Narrow");
    editor_header(true, "the-id", name);
    ImGui::End();
}

TEST(EditorHeader, LongNameScrollsSidewaysInsteadOfWidening) {
    const std::string name(200, 'W');
    UiDriver ui([&] { draw_narrow(name); });
    ui.frame(2);
    ImGuiWindow* window = ImGui::FindWindowByName("Narrow");
    ASSERT_NE(window, nullptr);
    const ImVec2 window_pos = window->Pos;
    // A zero horizontal scroll range means the window's content never got wider than the window.
    EXPECT_EQ(window->ScrollMax.x, 0.0f) << "the header widened its window";

    const auto* id_button = ui.find("[id: the-id]");
    ASSERT_NE(id_button, nullptr);
    // The id button follows the 200-character name, so its left edge lies past the right edge of
    // its clip rectangle.
    EXPECT_GT(id_button->min.x, id_button->clip_max.x) << "the id should start out of sight";
    const auto* label = ui.find("Narrow/" + name);
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->clip_max.x, window->Pos.x + window->Size.x);
    const float start_x = label->min.x;

    // Dragging the name pulls the row left; the window under it stays put.
    ASSERT_TRUE(ui.drag("Narrow/" + name, ImVec2(-250.0f, 0.0f)));
    ui.frame();
    label = ui.find("Narrow/" + name);
    ASSERT_NE(label, nullptr);
    // A 250-pixel drag must move the label more than 200 pixels, leaving some slack.
    EXPECT_LT(label->min.x, start_x - 200.0f);
    EXPECT_EQ(window->Pos.x, window_pos.x);
    EXPECT_EQ(window->Pos.y, window_pos.y);

    // A drag far past the row's end must stop with the id in view, so the click below lands on it.
    ASSERT_TRUE(ui.drag("Narrow/" + name, ImVec2(-5000.0f, 0.0f)));
    ui.frame();
    // An empty clipboard means only the click can put "the-id" there.
    ui.set_clipboard("");
    ASSERT_TRUE(ui.click("[id: the-id]"));
    EXPECT_EQ(ui.clipboard(), "the-id");
    // After all the scrolling, the window still has no horizontal scroll range: the row scrolled,
    // not the window.
    EXPECT_EQ(window->ScrollMax.x, 0.0f);
}

TEST(EditorHeader, WheelScrollsTheRowSideways) {
    const std::string name(200, 'W');
    UiDriver ui([&] { draw_narrow(name); });
    ui.frame(2);
    const float start_x = ui.find("Narrow/" + name)->min.x;
    // A wheel over the name must move it left of where it started.
    ASSERT_TRUE(ui.wheel("Narrow/" + name, -5.0f, 0.0f));
    EXPECT_LT(ui.find("Narrow/" + name)->min.x, start_x);
}

TEST(EditorHeader, GroupSpansTheWholeWidth) {
    UiDriver ui([&] { in_window("Editor", [&] { editor_header(true, "x", "Short"); }, ImVec2(500.0f, 300.0f)); });
    ui.frame(2);
    const ImGuiWindow* window = ImGui::FindWindowByName("Editor");
    // The group's width is compared with the window's content region.
    const float inner_width = window->ContentRegionRect.GetWidth();
    bool found = false;
    for (const auto& item : ui.items()) {
        // Only group items are measured, and each must be within one pixel of the inner width.
        if (item.kind != ui::probe::Kind::group) continue;
        found = true;
        EXPECT_NEAR(item.max.x - item.min.x, inner_width, 1.0f);
    }
    // Fails the test if no group was drawn at all, instead of passing with nothing checked.
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace velmora::testing_support
