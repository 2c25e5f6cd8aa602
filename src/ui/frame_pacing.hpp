#pragma once
// When the event loop draws: a frame for each event, then further frames only
// while the last one left ImGui in a state that another frame would draw
// differently (a hovered or active item changed, a popup opened, a window
// measured itself or scrolled), or while a widget asked for one. While an
// animation asks for frames often, only input is drawn at once; the rest waits
// for the animation's next frame.
#include <cstdint>
#include <optional>

namespace velmora::ui {

// What arrived since the last frame; the loop's callbacks note them.
enum EventKind : unsigned {
    // The pointer moved or entered, the loop was woken: a frame, and more only
    // if ImGui's state asks for them.
    EVENT_NOTICE = 1,
    // A key, character, button, wheel, focus or size change: the application
    // may change what an earlier part of the frame drew, so one more frame
    // follows whatever ImGui's state says.
    EVENT_INPUT = 2,
};

// The parts of the current ImGui context's state that a further frame reads
// from this one. Taken after a frame.
struct SettleState {
    std::uint32_t hovered = 0;
    std::uint32_t active = 0;
    std::uint32_t nav = 0;
    const void* hovered_window = nullptr;
    const void* nav_window = nullptr;
    int open_popups = 0;
    bool want_text_input = false;
    int mouse_cursor = 0;
    // Every shown window's place, size, content size and scroll.
    std::uint64_t windows = 0;
    // A window appearing, fitting itself to its contents or drawn hidden while
    // it measures.
    bool measuring = false;

    bool operator==(const SettleState&) const = default;
};

SettleState settle_state();

class FramePacer {
public:
    void note(unsigned events) { events_ |= events; }
    // After every frame drawn at `now` (seconds): reads the current context and
    // the repaint requests the frame made (take_repaint_delay).
    void frame_drawn(double now);
    // When the next frame is due (at or before `now`: at once); none: wait for events.
    std::optional<double> next_frame() const;
    // Forgets what was due (a minimised window draws nothing).
    void pause();

private:
    unsigned events_ = EVENT_INPUT;  // the first frame, and its settling
    bool settling_ = false;
    int settled_frames_ = 0;
    std::optional<double> animation_;
    bool quick_animation_ = false;
    std::optional<double> blink_;
    SettleState last_{};
};

}  // namespace velmora::ui
