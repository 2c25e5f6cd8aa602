// Panels carving the main viewport and nested areas, and their drag handles.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <string>

#include "support/ui_driver.hpp"
#include "ui/panels.hpp"

namespace velmora::ui {
namespace {

using testing_support::UiDriver;

struct Rect {
    float x0, y0, x1, y1;
};

// The rectangle of each region, as its body saw it.
using Seen = std::map<std::string, Rect>;

void note(Seen& seen, const std::string& name) {
    const ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
    seen[name] = {p.x, p.y, p.x + s.x, p.y + s.y};
}

void expect_rect(const Seen& seen, const std::string& name, Rect want) {
    ASSERT_TRUE(seen.count(name)) << name << " was not drawn";
    const Rect& r = seen.at(name);
    EXPECT_FLOAT_EQ(r.x0, want.x0) << name;
    EXPECT_FLOAT_EQ(r.y0, want.y0) << name;
    EXPECT_FLOAT_EQ(r.x1, want.x1) << name;
    EXPECT_FLOAT_EQ(r.y1, want.y1) << name;
}

// The application's own arrangement: a top row, a resizable left panel, a right
// panel and the central rest.
void workspace(Seen& seen, bool with_central = true) {
    begin_panel({.id = "top", .side = PanelSide::top});
    note(seen, "top");
    end_panel();
    begin_panel({.id = "left", .side = PanelSide::left, .default_size = 250, .resizable = true});
    note(seen, "left");
    end_panel();
    begin_panel({.id = "right", .side = PanelSide::right, .default_size = 300});
    note(seen, "right");
    end_panel();
    if (!with_central) return;
    begin_central_panel("central");
    note(seen, "central");
    end_central_panel();
}

TEST(Panels, SidePanelsTakeStripsInOrderAndTheCentralPanelTheRest) {
    Seen seen;
    UiDriver ui([&] { workspace(seen); });
    ui.frame();
    ASSERT_TRUE(seen.count("top"));
    const float top = seen["top"].y1;
    EXPECT_GT(top, ImGui::GetFrameHeight()) << "one row of widgets fits";
    EXPECT_LT(top, 3 * ImGui::GetFrameHeight());
    expect_rect(seen, "top", {0, 0, 800, top});
    expect_rect(seen, "left", {0, top, 250, 600});
    expect_rect(seen, "right", {500, top, 800, 600});
    expect_rect(seen, "central", {250, top, 500, 600});
}

class PanelDrag : public ::testing::TestWithParam<bool> {};

TEST_P(PanelDrag, DraggingTheInnerEdgeResizesAndTheSizeStays) {
    Seen seen;
    UiDriver ui([&] { workspace(seen, GetParam()); });
    ui.frame();
    const float y = 300;
    ImGuiIO& io = ImGui::GetIO();
    auto drag = [&](float from_x, float to_x) {
        io.MousePos = ImVec2(from_x, y);
        ui.frame();
        io.MouseDown[0] = true;
        ui.frame();
        for (int i = 1; i <= 4; ++i) {
            io.MousePos = ImVec2(from_x + (to_x - from_x) * i / 4, y);
            ui.frame();
        }
        io.MouseDown[0] = false;
        ui.frame();
    };

    drag(248, 348);
    EXPECT_FLOAT_EQ(seen["left"].x1, 350);
    if (GetParam()) {
        EXPECT_FLOAT_EQ(seen["central"].x0, 350);
    }
    ui.frame(3);
    EXPECT_FLOAT_EQ(seen["left"].x1, 350) << "the new width is kept";

    // Dragged past what the area allows, the panel stops short of filling it and
    // follows the pointer again exactly on the way back.
    drag(348, 790);
    EXPECT_LT(seen["left"].x1, 500);
    EXPECT_FLOAT_EQ(seen["right"].x0, 500) << "the right panel keeps its width";
    drag(seen["left"].x1 - 2, 150);
    EXPECT_FLOAT_EQ(seen["left"].x1, 152);

    // A press away from the edge changes nothing.
    drag(100, 200);
    EXPECT_FLOAT_EQ(seen["left"].x1, 152);
}

// The App draws no central panel while no document is open.
INSTANTIATE_TEST_SUITE_P(Panels, PanelDrag, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithCentral" : "WithoutCentral"; });

TEST(Panels, NestedAreaCarvesTheCurrentWindow) {
    Seen seen;
    UiDriver ui([&] {
        ImGui::SetNextWindowPos(ImVec2(100, 50));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        seen["avail"] = {origin.x, origin.y, origin.x + avail.x, origin.y + avail.y};
        begin_area("editor");
        begin_panel({.id = "assistant", .side = PanelSide::bottom, .default_size = 100, .resizable = true});
        note(seen, "bottom");
        end_panel();
        begin_panel({.id = "outline", .side = PanelSide::left, .default_size = 80});
        note(seen, "left");
        end_panel();
        begin_central_panel("text");
        note(seen, "central");
        end_central_panel();
        end_area();
        seen["host"] = {ImGui::GetWindowPos().x, 0, 0, ImGui::GetScrollMaxY()};
        ImGui::End();
    });
    ui.frame(2);
    const Rect a = seen["avail"];
    expect_rect(seen, "bottom", {a.x0, a.y1 - 100, a.x1, a.y1});
    expect_rect(seen, "left", {a.x0, a.y0, a.x0 + 80, a.y1 - 100});
    expect_rect(seen, "central", {a.x0 + 80, a.y0, a.x1, a.y1 - 100});
    EXPECT_FLOAT_EQ(seen["host"].y1, 0) << "the area must not make its window scroll";

    // The bottom panel's handle is on its top edge; dragging up makes it taller.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((a.x0 + a.x1) / 2, a.y1 - 98);
    ui.frame();
    io.MouseDown[0] = true;
    ui.frame();
    io.MousePos.y -= 40;
    ui.frame();
    io.MouseDown[0] = false;
    ui.frame(2);
    EXPECT_FLOAT_EQ(seen["bottom"].y0, a.y1 - 140);
    EXPECT_FLOAT_EQ(seen["central"].y1, a.y1 - 140);
}

TEST(Panels, EachContextStartsFromTheDefaults) {
    // A driver created after another one was resized, possibly at the same address.
    for (int round = 0; round < 2; ++round) {
        Seen seen;
        UiDriver ui([&] { workspace(seen); });
        ui.frame();
        EXPECT_FLOAT_EQ(seen["left"].x1, 250) << "round " << round;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(248, 300);
        ui.frame();
        io.MouseDown[0] = true;
        ui.frame();
        io.MousePos.x += 60;
        ui.frame();
        io.MouseDown[0] = false;
        ui.frame();
        EXPECT_FLOAT_EQ(seen["left"].x1, 310) << "round " << round;
    }
}

}  // namespace
}  // namespace velmora::ui
