#pragma once
// Input for benchmarks that run the real window: each step is handed to the
// event loop as a task, so it enters through the runner's own callbacks.
#include <functional>

#include <imgui.h>

namespace velmora::bench {

// Runs `task` on the event loop's thread.
void post(std::move_only_function<void()> task);
void pause(int milliseconds);
// A key pressed and let go, with the character it types (0: none) between.
void tap(int key, unsigned int character);
// The pointer to `at`, a left click there, then the pointer outside the
// window, where a writer's rests while typing.
void click_then_rest_outside(ImVec2 at);

}  // namespace velmora::bench
