/*
 * Opens one GLFW window with an OpenGL 3.3 core context, runs the ImGui application in it and
 * tears everything down in reverse order. GLFW callbacks on the loop thread put keys, characters,
 * buttons and wheel motion into an InputQueue and set bits in events_arrived. Other threads reach
 * the loop through post_to_event_loop and wake_event_loop, which post an empty GLFW event. Each
 * turn of the loop waits for an event or the pacer's next frame time, runs the posted tasks and
 * hands the event bits to the pacer. It draws only when a frame is due or the input queue asks for
 * one.
 */
#include "ui/runner.hpp"

#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/fonts.hpp"
#include "ui/frame_pacing.hpp"
#include "ui/input_queue.hpp"

namespace velmora::ui {
namespace {

std::string glfw_error_text;
// The EventKind bits noted since the loop last looked.
std::atomic<unsigned> events_arrived{0};
std::atomic<bool> glfw_alive{false};
std::optional<double> repaint_delay;
std::vector<void (*)()> frame_shown_hooks;
// Keys, buttons, characters and wheel motion on their way to ImGui.
std::optional<InputQueue> input;

// Only the newest error description is kept; a null one is stored as empty.
void on_glfw_error(int, const char* description) { glfw_error_text = description != nullptr ? description : ""; }

std::string with_glfw_error(std::string what) {
    if (!glfw_error_text.empty()) what += ": " + glfw_error_text;
    return what;
}

// Bits from several events pile up here until take_loop_events reads them and clears them all at
// once.
void note_event(unsigned kind = EVENT_INPUT) { events_arrived.fetch_or(kind, std::memory_order_relaxed); }

// Tasks handed to the loop from other threads (post_to_event_loop).
std::mutex posted_mutex;
std::vector<std::move_only_function<void()>> posted;

// The list is swapped out under the lock and run outside it, so a task may post again without
// deadlock; what it posts runs in a later turn.
void run_posted_tasks() {
    std::vector<std::move_only_function<void()>> tasks;
    {
        const std::lock_guard lock(posted_mutex);
        tasks.swap(posted);
    }
    for (auto& task : tasks) task();
}

// Keys, characters, buttons and the wheel go through the input queue, not
// ImGui's backend; the rest only record that something happened (focus and
// the pointer's entering are passed on to the backend too).
void install_event_hooks(GLFWwindow* window) {
    // The ImGui backend was set up without callbacks of its own. So focus and pointer entry are
    // passed on to it here by hand, while keys, characters and buttons go to the queue instead.
    glfwSetKeyCallback(window, [](GLFWwindow*, int key, int, int action, int) { deliver_key(key, action); });
    glfwSetCharCallback(window, [](GLFWwindow*, unsigned int c) { deliver_character(c); });
    glfwSetMouseButtonCallback(window, [](GLFWwindow*, int button, int action, int) {
        deliver_mouse_button(button, action == GLFW_PRESS);
    });
    glfwSetScrollCallback(window, [](GLFWwindow*, double x, double y) {
        input->wheel(static_cast<float>(x), static_cast<float>(y));
        note_event();
    });
    glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int entered) {
        ImGui_ImplGlfw_CursorEnterCallback(w, entered);
        note_event(EVENT_NOTICE);
    });
    glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int focused) {
        ImGui_ImplGlfw_WindowFocusCallback(w, focused);
        note_event();
    });
    glfwSetCursorPosCallback(window, [](GLFWwindow*, double, double) { note_event(EVENT_NOTICE); });
    glfwSetWindowSizeCallback(window, [](GLFWwindow*, int, int) { note_event(); });
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow*, int, int) { note_event(); });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow*) { note_event(); });
    glfwSetWindowIconifyCallback(window, [](GLFWwindow*, int) { note_event(); });
    glfwSetDropCallback(window, [](GLFWwindow*, int, const char**) { note_event(); });
}

// The application that a close of the window asks first; set while its loop runs.
Application* closing_app = nullptr;

// GLFW sets the close flag before it calls this. When an application is running and refuses, the
// flag is cleared again, so the loop keeps going.
void on_close_request(GLFWwindow* window) {
    if (closing_app == nullptr || closing_app->may_close()) return;
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    note_event();  // the frames that show what the application asks
}

void install_close_hook(GLFWwindow* window, Application* app) {
    closing_app = app;
    glfwSetWindowCloseCallback(window, app != nullptr ? on_close_request : nullptr);
}

InputQueue::Modifiers glfw_modifiers() {
    return {{GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL},
            {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT},
            {GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT},
            {GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER}};
}

// The backends start their frames before the queued input is applied over them. The hooks and
// frame_shown run only after the swap, so any work they start begins once the frame is on its way
// to the screen.
void draw_frame(GLFWwindow* window, Application& app) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // After the backend, which sets the mouse buttons from their state now.
    input->apply(ImGui::GetIO());
    ImGui::NewFrame();
    app.update();
    ImGui::Render();
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.08f, 0.08f, 0.08f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
    for (void (*hook)() : frame_shown_hooks) hook();
    app.frame_shown();
}

// Waits until a frame is due or an event arrives.
void wait_for_events(const FramePacer& pacer) {
    // No due time means the pacer wants no frame, so the loop blocks until an event comes. A due
    // time already past, or input waiting for a frame, polls without blocking. Otherwise the loop
    // waits at most until the due time: due at 10.016 with now at 10.000 waits 0.016 s.
    std::optional<double> due = pacer.next_frame();
    if (input->wants_frame()) due = 0.0;
    const double now = glfwGetTime();
    if (!due) {
        glfwWaitEvents();
    } else if (*due <= now) {
        glfwPollEvents();
    } else {
        glfwWaitEventsTimeout(*due - now);
    }
}

void run_loop(GLFWwindow* window, Application& app) {
    FramePacer pacer;
    while (!glfwWindowShouldClose(window)) {
        wait_for_events(pacer);
        run_posted_tasks();
        // A posted task or a close event may have asked the window to close; this is checked
        // before one more frame is drawn.
        if (glfwWindowShouldClose(window)) break;
        pacer.note(take_loop_events());
        // A minimized window draws nothing: the pacer is told to pause, and the loop goes back to
        // waiting.
        if (glfwGetWindowAttrib(window, GLFW_ICONIFIED) != 0) {
            pacer.pause();
            continue;
        }
        const std::optional<double> due = pacer.next_frame();
        const double now = glfwGetTime();
        if (!input->wants_frame() && (!due || *due > now)) continue;
        draw_frame(window, app);
        if (app.quit_requested()) break;
        // The time read before drawing is reported, so the pacer measures from the start of the
        // frame.
        pacer.frame_drawn(now);
    }
}

}  // namespace

void request_repaint(double within_seconds) {
    // The earliest request is kept: 0.5 then 0.1 leaves 0.1, and 0.1 then 0.5 also leaves 0.1.
    repaint_delay = repaint_delay ? std::min(*repaint_delay, within_seconds) : within_seconds;
}

// Returns the pending delay and clears it, so each request is taken once.
std::optional<double> take_repaint_delay() { return std::exchange(repaint_delay, std::nullopt); }

void wake_event_loop() {
    note_event(EVENT_NOTICE);
    // The empty event is posted only while GLFW is initialized; the noted bit lets the next turn
    // see the wake in any case.
    if (glfw_alive.load()) glfwPostEmptyEvent();
}

void at_frame_shown(void (*hook)()) { frame_shown_hooks.push_back(hook); }

void run_in_background() {
#ifdef SCHED_BATCH
    // Only where the platform defines SCHED_BATCH: the calling thread moves to batch scheduling at
    // priority zero, the only priority that policy takes.
    const sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &normal);
#endif
}

unsigned take_loop_events() { return events_arrived.exchange(0, std::memory_order_relaxed); }

void post_to_event_loop(std::move_only_function<void()> task) {
    {
        const std::lock_guard lock(posted_mutex);
        posted.push_back(std::move(task));
    }
    if (glfw_alive.load()) glfwPostEmptyEvent();
}

void deliver_key(int glfw_key, int action) {
    // Repeats are not queued; they only ask for a frame.
    if (action == GLFW_REPEAT) {
        note_event();
        return;
    }
    input->key(glfw_key, action == GLFW_PRESS);
    // A release needs no frame of its own: the next one takes it.
    if (action == GLFW_PRESS) note_event();
}

void deliver_character(unsigned int codepoint) {
    input->character(codepoint);
    note_event();
}

void deliver_mouse_button(int button, bool down) {
    input->mouse_button(button, down);
    note_event();
}

Status run_native(std::string_view app_name, WindowOptions options, ApplicationCreator create) {
    // The atlas needs no window: it is built while the GL context is being made,
    // which is most of the start-up time. ImGui's context comes only after both.
    auto atlas = std::make_unique<ImFontAtlas>();
    // Loads the fonts and builds the atlas texture on another thread. It reports false when
    // loading fails or no pixels come out.
    std::future<bool> fonts = std::async(std::launch::async, [a = atlas.get()] {
        if (!load_fonts(*a)) return false;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        a->GetTexDataAsRGBA32(&pixels, &width, &height);
        return pixels != nullptr;
    });

    glfw_error_text.clear();
    glfwSetErrorCallback(on_glfw_error);
    // On each early return the future is destroyed before the atlas, and a future from std::async
    // waits for its task, so the font thread never outlives the atlas.
    if (glfwInit() != GLFW_TRUE) {
        create = nullptr;
        return fail(with_glfw_error("Failed to initialize GLFW"));
    }
    glfw_alive.store(true);

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    const std::string title(app_name);
    GLFWwindow* window = glfwCreateWindow(options.width, options.height, title.c_str(), nullptr, nullptr);
    if (window == nullptr) {
        create = nullptr;
        glfw_alive.store(false);
        glfwTerminate();
        return fail(with_glfw_error("Failed to create the window"));
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    // Waits for the font thread. The ImGui context is then made on the shared atlas, which stays
    // owned here and outlives DestroyContext.
    const bool fonts_loaded = fonts.get();
    IMGUI_CHECKVERSION();
    ImGui::CreateContext(atlas.get());
    ImGuiIO& io = ImGui::GetIO();
    // The program writes only its own files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;

    Status status;
    if (!fonts_loaded) {
        status = fail("Failed to load the embedded fonts");
        create = nullptr;
    } else {
        input.emplace(glfw_modifiers());
        ImGui_ImplGlfw_InitForOpenGL(window, false);
        install_event_hooks(window);
        ImGui_ImplOpenGL3_Init("#version 330 core");
        {
            std::unique_ptr<Application> app = create();
            create = nullptr;
            if (app) {
                install_close_hook(window, app.get());
                run_loop(window, *app);
                // Cleared before the application is destroyed, so closing_app never points at a
                // destroyed application.
                install_close_hook(window, nullptr);
            }
            // The application may own textures: it goes while the context is current.
        }
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        input.reset();
    }
    ImGui::DestroyContext();
    // Cleared before glfwTerminate, so wakes from other threads stop posting empty events.
    glfw_alive.store(false);
    glfwDestroyWindow(window);
    glfwTerminate();
    return status;
}

}  // namespace velmora::ui
