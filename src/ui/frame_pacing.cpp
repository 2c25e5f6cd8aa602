#include "ui/frame_pacing.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "ui/runner.hpp"

namespace velmora::ui {
namespace {

// Shortest frame while something animates; Xvfb's swap does not throttle.
constexpr double ANIMATION_FRAME_SECONDS = 1.0 / 60.0;
// Settling frames in a row, at most, after the frame of an event.
constexpr int MAX_SETTLING_FRAMES = 8;
// An animation at least this quick carries settling frames and news with it.
constexpr double RIDING_SECONDS = 1.0 / 20.0;
// A focused text field redraws this often for its caret.
constexpr double CARET_BLINK_SECONDS = 0.5;

struct Hash {
    std::uint64_t value = 1469598103934665603ull;
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
    }
    void add(ImVec2 v) {
        add(&v.x, sizeof v.x);
        add(&v.y, sizeof v.y);
    }
};

}  // namespace

SettleState settle_state() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    SettleState s;
    s.hovered = g.HoveredId;
    s.active = g.ActiveId;
    s.nav = g.NavId;
    s.hovered_window = g.HoveredWindow;
    s.nav_window = g.NavWindow;
    s.open_popups = g.OpenPopupStack.Size;
    s.want_text_input = g.WantTextInputNextFrame == 1;
    s.mouse_cursor = g.MouseCursor;
    Hash h;
    for (const ImGuiWindow* w : g.Windows) {
        if (!w->Active) continue;
        h.add(&w->ID, sizeof w->ID);
        h.add(w->Pos);
        h.add(w->Size);
        h.add(w->ContentSize);
        h.add(w->Scroll);
        const bool bars[] = {w->ScrollbarX, w->ScrollbarY, w->Collapsed};
        h.add(bars, sizeof bars);
        // A scroll asked for shows as a change of Scroll in the next frame; the
        // request itself is no signal, as views ask for the same scroll every
        // frame. Nor are a child window's fitting to an axis and its hiding
        // while it has no room, which last: its size in the hash tells a change.
        if ((w->Flags & ImGuiWindowFlags_ChildWindow) == 0 &&
            (w->AutoFitFramesX > 0 || w->AutoFitFramesY > 0 || w->HiddenFramesCanSkipItems > 0 ||
             w->HiddenFramesCannotSkipItems > 0))
            s.measuring = true;
        if (w->Appearing) s.measuring = true;
    }
    s.windows = h.value;
    return s;
}

void FramePacer::frame_drawn(double now) {
    const SettleState state = settle_state();
    const bool input = (events_ & EVENT_INPUT) != 0;
    settled_frames_ = events_ != 0 ? 0 : settled_frames_ + 1;
    // A state that moved every frame would never settle: a bound keeps the loop idle.
    settling_ = input || ((state.measuring || !(state == last_)) && settled_frames_ < MAX_SETTLING_FRAMES);
    last_ = state;
    events_ = 0;
    animation_.reset();
    if (const auto delay = take_repaint_delay()) {
        animation_ = now + std::max(*delay, ANIMATION_FRAME_SECONDS);
        quick_animation_ = *delay <= RIDING_SECONDS;
    }
    blink_.reset();
    if (ImGui::GetIO().WantTextInput || state.want_text_input) blink_ = now + CARET_BLINK_SECONDS;
}

std::optional<double> FramePacer::next_frame() const {
    if ((events_ & EVENT_INPUT) != 0) return 0.0;
    // While an animation draws often anyway, what is no input (a worker's news,
    // the pointer's moving, settling) waits for its next frame.
    if (events_ != 0 || settling_)
        return animation_ && quick_animation_ ? *animation_ : 0.0;
    if (animation_ && blink_) return std::min(*animation_, *blink_);
    return animation_ ? animation_ : blink_;
}

void FramePacer::pause() {
    events_ = 0;
    settling_ = false;
    animation_.reset();
    blink_.reset();
}

}  // namespace velmora::ui
