/*
 * Feeds synthetic keyboard and mouse input to the running window. Each step is posted as a task to
 * the UI event loop, while the calling thread sleeps between steps so the loop draws frames in
 * between.
 */
#include "support/window_input.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include <GLFW/glfw3.h>

#include "ui/runner.hpp"

namespace velmora::bench {

void post(std::move_only_function<void()> task) { ui::post_to_event_loop(std::move(task)); }

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Press, optional character, and release all run in one task, so they arrive together.
void tap(int key, unsigned int character) {
    post([key, character] {
        ui::deliver_key(key, GLFW_PRESS);
        if (character != 0) ui::deliver_character(character);
        ui::deliver_key(key, GLFW_RELEASE);
    });
}

// The pauses give the interface frames to see the hover, the press and the release separately. The
// pointer finishes 100 px past the window's bottom-right corner.
void click_then_rest_outside(ImVec2 at) {
    post([at] { glfwSetCursorPos(glfwGetCurrentContext(), at.x, at.y); });
    pause(150);
    post([] { ui::deliver_mouse_button(GLFW_MOUSE_BUTTON_LEFT, true); });
    pause(50);
    post([] { ui::deliver_mouse_button(GLFW_MOUSE_BUTTON_LEFT, false); });
    pause(150);
    post([] {
        GLFWwindow* window = glfwGetCurrentContext();
        int width = 0, height = 0;
        glfwGetWindowSize(window, &width, &height);
        glfwSetCursorPos(window, width + 100.0, height + 100.0);
    });
    pause(150);
}

}  // namespace velmora::bench
