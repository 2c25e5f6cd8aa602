#include <gtest/gtest.h>

#include <string>

#include "support/pictures.hpp"
#include "support/ui_driver.hpp"
#include "ui/image.hpp"

namespace velmora::testing_support {
namespace {

using ui::probe::Kind;

struct FitCase {
    int width, height;
    float max_width;
    ImVec2 drawn;
};

TEST(Image, DrawsAtMostTheMaximumWidthWithItsProportions) {
    const FitCase cases[] = {
        {1024, 256, 512.0f, {512.0f, 128.0f}},  // scaled down
        {300, 500, 512.0f, {300.0f, 500.0f}},   // never enlarged
        {512, 100, 512.0f, {512.0f, 100.0f}},   // exactly the limit
        {900, 300, 256.0f, {256.0f, 256.0f * 300.0f / 900.0f}},
    };
    FakeUploads uploads;
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at most " << c.max_width);
        const std::string png = png_bytes(c.width, c.height);
        ImVec2 drawn;
        UiDriver ui([&] { in_window("Host", [&] { drawn = ui::image("pic", as_bytes(png), c.max_width); }); });
        ui.frame();
        EXPECT_FLOAT_EQ(drawn.x, c.drawn.x);
        EXPECT_FLOAT_EQ(drawn.y, c.drawn.y);
        const auto* item = ui.find("Host/pic");
        ASSERT_NE(item, nullptr) << ui.dump();
        EXPECT_EQ(item->kind, Kind::image);
        EXPECT_FLOAT_EQ(item->max.x - item->min.x, c.drawn.x);
        EXPECT_FLOAT_EQ(item->max.y - item->min.y, c.drawn.y);
    }
}

TEST(Image, BytesThatDoNotDecodeShowAShortText) {
    FakeUploads uploads;
    const std::string png = png_bytes(40, 20);
    const std::string cases[] = {"", "not a picture at all", png.substr(0, png.size() / 2)};
    for (const std::string& bytes : cases) {
        UiDriver ui([&] { in_window("Host", [&] { ui::image("broken", as_bytes(bytes), 512.0f); }); });
        ui.frame();
        EXPECT_TRUE(ui.shows("cannot show this file")) << bytes.size() << " bytes\n" << ui.dump();
    }
    EXPECT_EQ(uploads.count, 0);
}

TEST(Image, DecodesAgainOnlyWhenTheBytesOfAKeyChange) {
    FakeUploads uploads;
    std::string small = png_bytes(10, 10);
    const std::string large = png_bytes(30, 20);
    std::string shown = small;
    UiDriver ui([&] {
        in_window("Host", [&] {
            ui::image("a", as_bytes(shown), 512.0f);
            ui::image("b", as_bytes(small), 512.0f);
        });
    });
    ui.frame(3);
    EXPECT_EQ(uploads.count, 2);  // one for each key, once

    shown = large;
    ui.frame(2);
    ASSERT_EQ(uploads.count, 3);
    EXPECT_EQ(uploads.sizes.back(), std::make_pair(30, 20));
    const auto* a = ui.find("Host/a");
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->max.x - a->min.x, 30.0f);
}

TEST(Image, AnUploaderThatFailsShowsTheText) {
    ui::set_texture_uploader([](const unsigned char*, int, int) { return ImTextureID{}; });
    const std::string png = png_bytes(10, 10);
    UiDriver ui([&] { in_window("Host", [&] { ui::image("gl-less", as_bytes(png), 512.0f); }); });
    ui.frame();
    EXPECT_TRUE(ui.shows("cannot show this file"));
    ui::set_texture_uploader(nullptr);
}

}  // namespace
}  // namespace velmora::testing_support
