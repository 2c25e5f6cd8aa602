/*
 * Checks that save_shortcut_pressed reports Ctrl+S, with or without Shift or Alt, and nothing
 * else: S alone, Ctrl alone, Super+S and Ctrl+A never fire. Each case builds a fresh UiDriver
 * whose draw callback counts fires, so counts never carry from one case to the next. The other two
 * tests show that two calls in one frame both see the same press, and that the shortcut still
 * fires while a focused text field holds the keyboard, without the S reaching the field.
 */
#include <gtest/gtest.h>

#include <string>

#include "editors/common/editor_common_view.hpp"
#include "support/ui_driver.hpp"
#include "ui/widgets.hpp"

namespace velmora::testing_support {
namespace {

struct ShortcutCase {
    const char* name;
    int key;  // -1: no key besides the modifiers
    Mods mods;
    // Frames the key stays down. A count of fires within min_fires..max_fires is accepted, because
    // a held key may repeat several times, e.g. 60 frames of Ctrl+S give 10 to 20.
    int frames_held;
    int min_fires;
    int max_fires;
};

TEST(SaveShortcut, FiresOnCtrlSOnly) {
    const ShortcutCase cases[] = {
        {"Ctrl+S", keys::s, {.ctrl = true}, 1, 1, 1},
        {"Ctrl+Shift+S", keys::s, {.ctrl = true, .shift = true}, 1, 1, 1},
        {"Alt+Ctrl+S", keys::s, {.ctrl = true, .alt = true}, 1, 1, 1},
        {"S alone", keys::s, {}, 1, 0, 0},
        {"Ctrl alone", -1, {.ctrl = true}, 1, 0, 0},
        {"Cmd+S", keys::s, {.super = true}, 1, 0, 0},
        {"Ctrl+A", keys::a, {.ctrl = true}, 1, 0, 0},
        // Held for a second: ImGui's key repeat fires again and again.
        {"Ctrl+S held", keys::s, {.ctrl = true}, 60, 10, 20},
        {"S held", keys::s, {}, 60, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int fires = 0;
        UiDriver ui([&] {
            if (save_shortcut_pressed()) ++fires;
        });
        ui.frame();
        ui.key_repeat(c.key, c.mods, c.frames_held);
        EXPECT_GE(fires, c.min_fires);
        EXPECT_LE(fires, c.max_fires);
    }
}

TEST(SaveShortcut, EveryEditorOfTheFrameSeesThePress) {
    int first = 0;
    int second = 0;
    UiDriver ui([&] {
        if (save_shortcut_pressed()) ++first;
        // Both reads in the same frame must return true; if the first read consumed the press,
        // second would stay at 0.
        if (save_shortcut_pressed()) ++second;
    });
    ui.frame();
    ui.ctrl_s();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(SaveShortcut, FiresWhileATextFieldHasTheKeyboard) {
    std::string text = "draft";
    int fires = 0;
    UiDriver ui([&] {
        in_window("Editor", [&] {
            ui::text_edit("##body", text);
            if (save_shortcut_pressed()) ++fires;
        });
    });
    ui.frame();
    ASSERT_TRUE(ui.click("Editor/body"));
    // This has to hold first, otherwise the test would only repeat the plain Ctrl+S case.
    ASSERT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
    ui.ctrl_s();
    EXPECT_EQ(fires, 1);
    // The S of the shortcut must not be typed into the field.
    EXPECT_EQ(text, "draft");
}

}  // namespace
}  // namespace velmora::testing_support
