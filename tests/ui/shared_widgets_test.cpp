/*
 * Tests shared widgets from ui/: the round trip between premultiplied colour bytes and the
 * un-multiplied form the picker edits, the premultiplied colour button and its Additive toggle,
 * fixed-size scroll areas, chips and chip frames, a size spent on the next widget only, and a
 * resizable side panel inside an area. Most tests draw into a "Host" window through UiDriver, then
 * check the probe items it records: their rectangles, colours, scroll state and kind.
 */
#include <gtest/gtest.h>

#include <string>

#include <imgui.h>

#include "support/ui_driver.hpp"
#include "ui/panels.hpp"
#include "ui/probe.hpp"
#include "ui/widgets.hpp"

namespace velmora::testing_support {
namespace {

using ui::PremultipliedBytes;

TEST(PremultipliedColor, EveryBlendedByteComesBackUnchanged) {
    // Any premultiplied channel (at most its alpha) survives the trip through
    // the picker's un-multiplied form.
    for (int a = 1; a <= 255; ++a) {
        // A premultiplied channel cannot exceed alpha, so c runs to a inclusive, and the second
        // channel a - c stays in range too, e.g. a=128, c=64 gives {64, 64, 0, 128}. Alpha starts
        // at 1; zero alpha is the additive case tested below.
        for (int c = 0; c <= a; ++c) {
            const PremultipliedBytes bytes{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(a - c), 0,
                                           static_cast<std::uint8_t>(a)};
            ASSERT_EQ(ui::premultiply(ui::unmultiply(bytes)), bytes) << "c=" << c << " a=" << a;
        }
    }
}

// Zero alpha with light in the channels reads as additive, with the picker's alpha at 1. All-zero
// bytes read as plain and fully transparent. Both go back to the same bytes.
TEST(PremultipliedColor, ReadsAdditiveAndTransparentColours) {
    struct Case {
        PremultipliedBytes bytes;
        bool additive;
        float alpha;
    };
    const Case cases[] = {
        {{100, 50, 20, 0}, true, 1.0f},  // light added, nothing covered
        {{0, 0, 0, 0}, false, 0.0f},     // fully transparent
        {{20, 20, 20, 255}, false, 1.0f},
        {{64, 0, 0, 128}, false, 128 / 255.0f},
    };
    for (const Case& c : cases) {
        const ui::UnmultipliedColor u = ui::unmultiply(c.bytes);
        EXPECT_EQ(u.additive, c.additive);
        EXPECT_FLOAT_EQ(u.rgba[3], c.alpha);
        EXPECT_EQ(ui::premultiply(u), c.bytes);
    }
    // Un-multiplied: half-transparent 64 is full-strength red 128.
    EXPECT_NEAR(ui::unmultiply({64, 0, 0, 128}).rgba[0], 0.5f, 0.002f);
}

// Keeps the colour between frames and counts each frame the button reports a write. The Elsewhere
// button, put at 700,550, is a click target away from the swatch.
struct Swatch {
    PremultipliedBytes color{100, 50, 20, 128};
    int writes = 0;
    void draw() {
        in_window("Host", [&] {
            if (ui::premultiplied_color_button("Color", color)) ++writes;
            ImGui::SetCursorPos(ImVec2(700.0f, 550.0f));
            ui::button("Elsewhere");
        });
    }
};

// A click elsewhere closes the picker, whose Additive toggle is then gone. Opening and closing
// alone must leave every byte as it was and report no write.
TEST(PremultipliedColorButton, OpeningAndClosingThePickerWritesNothing) {
    Swatch swatch;
    UiDriver ui([&] { swatch.draw(); });
    ui.frame();
    ASSERT_TRUE(ui.click("Host/Color"));
    ASSERT_TRUE(ui.shows("Additive")) << ui.dump();
    ASSERT_TRUE(ui.click("Host/Elsewhere"));
    EXPECT_FALSE(ui.shows("Additive"));
    EXPECT_EQ(swatch.color, (PremultipliedBytes{100, 50, 20, 128}));
    EXPECT_EQ(swatch.writes, 0);
}

// Additive drops the alpha byte to 0 and keeps the colour bytes. Turning it off restores 128
// exactly. Each toggle counts as one write.
TEST(PremultipliedColorButton, AdditiveAlphaKeepsTheLightAndDropsTheCover) {
    Swatch swatch;
    UiDriver ui([&] { swatch.draw(); });
    ui.frame();
    ASSERT_TRUE(ui.click("Host/Color"));
    ASSERT_TRUE(ui.click("Additive"));
    EXPECT_EQ(swatch.color, (PremultipliedBytes{100, 50, 20, 0}));
    ASSERT_TRUE(ui.click("Additive"));
    EXPECT_EQ(swatch.color, (PremultipliedBytes{100, 50, 20, 128})) << "back to blended, byte for byte";
    EXPECT_EQ(swatch.writes, 2);
}

TEST(PremultipliedColorButton, SwatchShowsTheUnmultipliedColour) {
    Swatch swatch;
    swatch.color = {64, 0, 0, 128};
    UiDriver ui([&] { swatch.draw(); });
    ui.frame();
    const auto shown = ui.color_of("Host/Color");
    ASSERT_TRUE(shown.has_value());
    // The stored {64, 0, 0, 128} must show as the un-multiplied colour: red 0.5 at alpha 0.5, not
    // red 0.25.
    const ImVec4 c = rgba(*shown);
    EXPECT_NEAR(c.x, 0.5f, 0.01f);
    EXPECT_NEAR(c.w, 0.5f, 0.01f);
}

TEST(ScrollArea, ScrollsOnlyInTheDirectionsItIsGiven) {
    struct Case {
        ui::ScrollDirections directions;
        bool sideways;
        bool down;
    };
    const Case cases[] = {
        {ui::ScrollDirections::both, true, true},
        {ui::ScrollDirections::horizontal, true, false},
        {ui::ScrollDirections::vertical, false, true},
    };
    for (const Case& c : cases) {
        UiDriver ui([&] {
            in_window("Host", [&] {
                if (ui::begin_scroll_area("area", c.directions, ImVec2(300.0f, 200.0f)))
                    ImGui::Dummy(ImVec2(900.0f, 900.0f));
                ui::end_scroll_area();
            });
        });
        ui.frame(2);
        const auto* area = ui.find("Host/area");
        ASSERT_NE(area, nullptr) << ui.dump();
        // Content is 900 wide, yet the area stays 300 wide.
        EXPECT_EQ(area->max.x - area->min.x, 300.0f) << "fixed size, whatever the content";
        // A sideways scroll range exists only where horizontal scrolling is allowed.
        EXPECT_EQ(area->scroll_max.x > 0.0f, c.sideways);
        // A wheel of -3 on the vertical axis scrolls down only where vertical scrolling is
        // allowed. In a horizontal-only area, the same wheel moves the area sideways.
        ASSERT_TRUE(ui.wheel("Host/area", 0.0f, -3.0f));
        const auto* after = ui.find("Host/area");
        EXPECT_EQ(after->scroll.y > 0.0f, c.down);
        if (c.directions == ui::ScrollDirections::horizontal) {
            EXPECT_GT(after->scroll.x, 0.0f) << "the wheel moves a sideways area sideways";
        }
    }
}

TEST(Chip, OutlinedInItsColourAndClickableUnderTheSameText) {
    // Two chips with the same text under different ImGui IDs and ui::Scope names. The first
    // reports its outline as its colour, and a click on the second counts only for the second.
    int clicked[2] = {0, 0};
    const ImU32 red = IM_COL32(255, 0, 0, 255);
    UiDriver ui([&] {
        in_window("Host", [&] {
            for (int i = 0; i < 2; ++i) {
                ImGui::PushID(i);
                ui::Scope scope(i == 0 ? "first" : "second");
                if (ui::chip("Same", {.outline = red})) ++clicked[i];
                ImGui::PopID();
            }
        });
    });
    ui.frame();
    EXPECT_EQ(ui.color_of("first/Same"), red);
    ASSERT_TRUE(ui.click("second/Same"));
    EXPECT_EQ(clicked[0], 0);
    EXPECT_EQ(clicked[1], 1);
}

TEST(ChipFrame, EnclosesItsRow) {
    UiDriver ui([&] {
        in_window("Host", [&] {
            ui::begin_chip_frame({.outline = IM_COL32(0, 255, 0, 255)},
                                 ui::Shadow{ImVec2(2, 2), 16.0f, 0.0f, IM_COL32(0, 0, 0, 180)});
            ui::frameless_button("x");
            ImGui::SameLine();
            ui::strong_label("name");
            ui::end_chip_frame();
        });
    });
    ui.frame();
    const ui::probe::Item* box = nullptr;
    for (const auto& item : ui.items())
        if (item.kind == ui::probe::Kind::chip_frame) box = &item;
    ASSERT_NE(box, nullptr);
    const auto* x = ui.find("Host/x");
    const auto* name = ui.find("Host/name");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(name, nullptr);
    // The frame starts at the first widget's left edge and ends at the last widget's right edge;
    // the shadow does not widen it.
    EXPECT_EQ(box->min.x, x->min.x) << "no margin";
    EXPECT_EQ(box->max.x, name->max.x);
    EXPECT_EQ(box->color, IM_COL32(0, 255, 0, 255));
}

TEST(FixedSize, TheNextWidgetTakesExactlyTheSize) {
    std::string text;
    UiDriver ui([&] {
        in_window("Host", [&] {
            ui::next_widget_size(ImVec2(570.0f, 333.0f));
            ui::text_edit_multiline("##body", text, "Type here...");
            // The size from next_widget_size applies to the multiline edit alone, so Plain keeps
            // its usual height, under 100.
            ui::button("Plain");  // the size is spent on one widget only
        });
    });
    ui.frame();
    const auto* body = ui.find("Host/body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->max.x - body->min.x, 570.0f);
    EXPECT_EQ(body->max.y - body->min.y, 333.0f);
    // The hint given to the multiline edit shows while its text is empty.
    EXPECT_TRUE(ui.shows("Type here..."));
    const auto* plain = ui.find("Host/Plain");
    EXPECT_LT(plain->max.y - plain->min.y, 100.0f);
}

TEST(SidePanelInArea, DefaultWidthAndDragHandle) {
    UiDriver ui([&] {
        in_window("Host", [&] {
            ui::begin_area("body");
            // The side panel starts at half the area's free width and is resizable.
            const float half = ui::area_free_size().x / 2.0f;
            ui::begin_panel({.id = "side", .side = ui::PanelSide::right, .default_size = half, .resizable = true});
            ui::label("in side");
            ui::end_panel();
            ui::begin_central_panel("rest");
            ui::end_central_panel();
            ui::end_area();
        }, ImVec2(800.0f, 600.0f));
    });
    ui.frame(2);
    const auto* side = ui.find("Host/side");
    ASSERT_NE(side, nullptr) << ui.dump();
    const float width = side->max.x - side->min.x;
    // Side and rest together run from rest's left edge to side's right edge, so a side panel at
    // half width is about half that span.
    EXPECT_NEAR(width, (side->max.x - ui.find("Host/rest")->min.x) / 2.0f, 1.0f);
    // The handle sits on the panel's inner (left) edge.
    ImGuiIO& io = ImGui::GetIO();
    // Hover, press, move and release happen in separate frames, so ImGui sees the hover over the
    // handle on the inner edge, then a press on it, then a 50-pixel drag to the left, which widens
    // the panel by 50.
    io.MousePos = ImVec2(side->min.x + 2.0f, (side->min.y + side->max.y) / 2.0f);
    ui.frame();
    io.MouseDown[0] = true;
    ui.frame();
    io.MousePos.x -= 50.0f;
    ui.frame();
    io.MouseDown[0] = false;
    ui.frame(2);
    const auto* wider = ui.find("Host/side");
    EXPECT_NEAR(wider->max.x - wider->min.x, width + 50.0f, 1.0f);
}

}  // namespace
}  // namespace velmora::testing_support
