#include "ui/input_queue.hpp"

#include <imgui.h>

#include <algorithm>
#include <bitset>

#include "ui/typed_text.hpp"

namespace velmora::ui {

void InputQueue::key(int key, bool down) {
    if (key < 0 || static_cast<std::size_t>(key) >= KEYS) return;
    events_.push_back({Kind::key, key, down});
}

void InputQueue::mouse_button(int button, bool down) {
    if (button < 0 || static_cast<std::size_t>(button) >= BUTTONS) return;
    events_.push_back({Kind::button, button, down});
}

void InputQueue::character(unsigned int c) { events_.push_back({Kind::character, static_cast<int>(c)}); }

void InputQueue::wheel(float horizontal, float vertical) {
    events_.push_back({Kind::wheel, 0, false, horizontal, vertical});
}

bool InputQueue::wants_frame() const {
    return std::ranges::any_of(events_, [](const Event& e) { return e.kind != Kind::key || e.down; });
}

void InputQueue::apply(ImGuiIO& io) {
    std::bitset<KEYS> keys_changed;
    std::bitset<BUTTONS> buttons_changed;
    bool key_pressed = false;
    // A key or button pressed in this frame reads the modifiers as they were at
    // its press: a later change of one waits (Ctrl+End with Ctrl let go first).
    bool pressed = false;
    // Characters handed on in this frame are read with the frame's Ctrl, Alt,
    // Super and buttons, and before the save shortcut: a change of those waits.
    bool typed = false;
    const auto in = [](const int* pair, int key) { return pair[0] == key || pair[1] == key; };
    const auto is_modifier = [&](int key) {
        return in(modifiers_.ctrl, key) || in(modifiers_.shift, key) || in(modifiers_.alt, key) ||
               in(modifiers_.super, key);
    };
    const auto held = [this](const int* pair) { return keys_down_[pair[0]] || keys_down_[pair[1]]; };
    while (!events_.empty()) {
        const Event& e = events_.front();
        if (e.kind == Kind::key) {
            const auto k = static_cast<std::size_t>(e.code);
            const bool modifier = is_modifier(e.code);
            // A printable key comes with its character right behind its press.
            // The character is all a box needs, so ImGui never sees that key:
            // typing is not held to one change of a key per frame, however
            // slow the frames.
            if (typing_[k] && !e.down) {
                typing_[k] = false;
                events_.pop_front();
                continue;
            }
            typing_[k] = false;  // pressed again without a release seen: judged afresh
            if (e.down && k < FIRST_COMMAND_KEY && !keys_down_[k] && !held(modifiers_.ctrl) &&
                !held(modifiers_.super) && events_.size() > 1 && events_[1].kind == Kind::character) {
                typing_[k] = true;
                events_.pop_front();
                continue;
            }
            if (keys_changed[k]) break;
            if (keys_down_[k] != e.down) {
                if (modifier && (pressed || (typed && !in(modifiers_.shift, e.code)))) break;
                keys_changed[k] = true;
                keys_down_[k] = e.down;
                if (e.down && !modifier) key_pressed = pressed = true;
            }
        } else if (e.kind == Kind::button) {
            const auto b = static_cast<std::size_t>(e.code);
            if (buttons_changed[b]) break;
            if (buttons_down_[b] != e.down) {
                if (typed) break;
                buttons_changed[b] = true;
                buttons_down_[b] = e.down;
                if (e.down) pressed = true;
            }
        } else if (e.kind == Kind::character) {
            if (key_pressed) break;
            add_typed_character(static_cast<char32_t>(e.code));
            typed = true;
        } else {
            io.MouseWheelH += e.x;
            io.MouseWheel += e.y;
        }
        events_.pop_front();
    }
    constexpr std::size_t io_keys = sizeof io.KeysDown / sizeof io.KeysDown[0];
    for (std::size_t k = 0; k < std::min(KEYS, io_keys); ++k) io.KeysDown[k] = keys_down_[k];
    for (std::size_t b = 0; b < BUTTONS; ++b) io.MouseDown[b] = buttons_down_[b];
    io.KeyCtrl = held(modifiers_.ctrl);
    io.KeyShift = held(modifiers_.shift);
    io.KeyAlt = held(modifiers_.alt);
    io.KeySuper = held(modifiers_.super);
}

}  // namespace velmora::ui
