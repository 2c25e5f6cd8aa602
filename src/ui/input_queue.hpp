#pragma once
// Input between the window's callbacks and ImGui. ImGui 1.86 reads the state of
// keys and mouse buttons once a frame, so a press and its release that both
// come before a frame would never be seen. The queue keeps events in order and
// hands a frame at most one change of each key and button; what follows waits
// for the next frame.
#include <cstddef>
#include <deque>

struct ImGuiIO;

namespace velmora::ui {

class InputQueue {
public:
    // The key codes (as io.KeysDown indexes them) that make io.KeyCtrl,
    // KeyShift, KeyAlt and KeySuper: left and right of each.
    struct Modifiers {
        int ctrl[2];
        int shift[2];
        int alt[2];
        int super[2];
    };

    explicit InputQueue(Modifiers modifiers) : modifiers_(modifiers) {}

    void key(int key, bool down);
    void mouse_button(int button, bool down);
    void character(unsigned int c);
    void wheel(float horizontal, float vertical);

    // Hands the next frame its share, in order: it stops before a second change
    // of a key or button, before a change of a modifier that follows a key or
    // button pressed in this frame (the press reads the modifiers), before a
    // character that follows a key pressed in this frame (a text box reads a
    // frame's characters before its keys), and before a change of a button, or
    // of Ctrl, Alt or Super, that follows a character handed on in this frame
    // (the character is read with them; Ctrl+S saves what was typed before it).
    // A printable key whose press comes right before its character, with
    // neither Ctrl nor Super held, types: its press and release are dropped, so
    // every character waiting reaches the next frame. The mouse buttons and modifier flags are
    // set from the state so far.
    void apply(ImGuiIO& io);

    bool empty() const { return events_.empty(); }
    // Whether what waits needs a frame of its own: anything but key releases,
    // which the next frame, whenever it comes, can take.
    bool wants_frame() const;

private:
    enum class Kind { key, button, character, wheel };
    struct Event {
        Kind kind;
        int code = 0;  // key, button or character
        bool down = false;
        float x = 0.0f, y = 0.0f;
    };

    static constexpr std::size_t KEYS = 512;
    // GLFW's codes of printable keys lie below its Escape; the keys a box acts
    // on (Enter, Tab, Backspace, arrows, ...) and the modifiers lie above.
    static constexpr std::size_t FIRST_COMMAND_KEY = 256;
    static constexpr std::size_t BUTTONS = 5;

    Modifiers modifiers_;
    std::deque<Event> events_;
    bool keys_down_[KEYS] = {};
    bool typing_[KEYS] = {};  // pressed to type a character: its release is dropped too
    bool buttons_down_[BUTTONS] = {};
};

}  // namespace velmora::ui
