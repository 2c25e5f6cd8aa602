#pragma once
// The native window: GLFW with OpenGL 3.3, ImGui's GLFW and OpenGL 3 backends,
// and an event loop that draws only when something happened.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "store/result.hpp"

namespace velmora::ui {

struct WindowOptions {
    int width = 800;   // inner size, in screen coordinates
    int height = 600;
};

// What the runner drives: one update() per frame, between ImGui::NewFrame and
// ImGui::Render. An update draws with ImGui and never calls GLFW; GL only through
// the image widget's uploader, which tests replace.
class Application {
public:
    virtual ~Application() = default;
    virtual void update() = 0;
    // Told once a frame's picture has been handed to the window (after the
    // buffer swap): for benchmarks that time what the window shows.
    virtual void frame_shown() {}
    // Asked after every frame: true ends the loop as closing the window does.
    virtual bool quit_requested() const { return false; }
    // Asked when the window manager closes the window, between frames: false
    // keeps it open, and the application ends the loop later through quit_requested.
    virtual bool may_close() { return true; }
};

using ApplicationCreator = std::move_only_function<std::unique_ptr<Application>()>;

// Opens the window titled app_name, asks create for the application once the
// window and ImGui are ready, and runs frames until the window is closed. The
// application, and the creator with whatever it holds, are destroyed before this
// returns, also when the window could not be opened.
Status run_native(std::string_view app_name, WindowOptions options, ApplicationCreator create);

// Asks for another frame after this one, as an animation in progress does: at
// once (at most 60 frames a second), or `within_seconds` later. Only meaningful
// during update(); the request lasts one frame.
void request_repaint(double within_seconds = 0.0);
// The shortest delay asked for since the last call, clearing the request; none
// when no frame was asked for. The event loop calls it after each frame.
std::optional<double> take_repaint_delay();

// Wakes the event loop from any thread, so that the next frame shows what a
// worker has produced.
void wake_event_loop();

// Runs `hook` after every frame the runner shows (its buffer swapped), on the
// event loop's thread: for work the frame handed to a worker, started once the
// frame no longer needs the processor.
void at_frame_shown(void (*hook)());

// For a worker thread, called on it: the frame hands it work, and waking it
// must not take the frame's core from the frame (it never preempts on waking).
void run_in_background();

// The EventKind bits noted since the last call: the window's input and
// wake_event_loop. The event loop hands them to its FramePacer after each wait;
// headless frames paced as the loop paces them read them the same way.
unsigned take_loop_events();

// Runs `task` on the event loop's thread right after its current wait, where
// the window's own events are handled, and wakes the loop; nothing else about
// the pacing changes. For benchmarks that drive the real loop.
void post_to_event_loop(std::move_only_function<void()> task);
// What the window's callbacks do with a key (GLFW_PRESS, GLFW_RELEASE or
// GLFW_REPEAT), a typed character and a mouse button; on the loop's thread
// only, while run_native runs (from a posted task).
void deliver_key(int glfw_key, int action);
void deliver_character(unsigned int codepoint);
void deliver_mouse_button(int button, bool down);

}  // namespace velmora::ui
