#pragma once
// Runs real ImGui frames without a window or GPU and acts as a user would:
// clicks, typing, keys, hovering. Widgets are addressed through the probe as
// "Window/Scope/Label"; any leading parts may be left out ("Save"). Every action
// ends with one more frame, so items() shows what the user would see next.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "support/keys.hpp"
#include "ui/probe.hpp"

namespace velmora::testing_support {

struct Mods {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
};

class UiDriver {
public:
    static constexpr float frame_seconds = 1.0f / 60.0f;

    explicit UiDriver(std::function<void()> draw = {});
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    void set_draw(std::function<void()> draw) { draw_ = std::move(draw); }
    // Runs `count` frames with the input as it stands.
    void frame(int count = 1);
    // After each frame, waits for the pictures that frame asked for (as the real
    // loop, woken by a finished decode, draws another frame); on unless a test
    // holds a decode on purpose.
    void set_wait_for_pictures(bool wait) { wait_for_pictures_ = wait; }

    // Actions. Each fails the running test (and returns false) when the
    // address names no visible item, or more than one.
    bool click(std::string_view address);
    bool right_click(std::string_view address);
    bool hover(std::string_view address);
    bool drag(std::string_view address, ImVec2 delta);
    bool wheel(std::string_view address, float horizontal, float vertical);
    void move_mouse_away();
    void type(std::string_view text);
    void press_key(int key, Mods mods = {});
    void ctrl_s();
    // Holds the key (and mods) down for `frames` frames, then releases it.
    void key_repeat(int key, Mods mods, int frames);
    // Clicks the close control of a window's title bar.
    bool close_window(std::string_view window);
    // Clicks the arrow of a window's title bar, which folds the window or unfolds it.
    bool fold_window(std::string_view window);

    // What the last frame drew.
    const std::vector<ui::probe::Item>& items() const { return ui::probe::items(); }
    std::vector<const ui::probe::Item*> find_all(std::string_view address) const;
    // The one item the address names, interactive items first; nullptr otherwise.
    const ui::probe::Item* find(std::string_view address) const;
    bool shows(std::string_view text) const;
    std::optional<ImU32> color_of(std::string_view address) const;
    bool tooltip_shows(std::string_view text) const;
    // Every item of the last frame, one a line, for failure messages.
    std::string dump() const;

    const std::string& clipboard() const { return clipboard_; }
    void set_clipboard(std::string text) { clipboard_ = std::move(text); }
    ImGuiContext* context() const { return context_; }

private:
    const ui::probe::Item* target(std::string_view address);
    std::optional<ImVec2> aim(std::string_view address);
    void set_mods(Mods mods);
    bool press_mouse(std::string_view address, int button);
    bool press_title_bar_control(std::string_view window, bool right_end);

    ImGuiContext* context_ = nullptr;
    bool wait_for_pictures_ = true;
    std::function<void()> draw_;
    std::string clipboard_;
};

// Draws `body` in a window named `name` at the top left, `size` large
// (the whole 800 x 600 display by default), under the windows it opens.
void in_window(const char* name, const std::function<void()>& body, ImVec2 size = ImVec2(800.0f, 600.0f));

ImVec4 rgba(ImU32 color);

}  // namespace velmora::testing_support
