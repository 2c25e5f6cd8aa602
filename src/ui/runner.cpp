#include "ui/runner.hpp"

#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "ui/fonts.hpp"

namespace velmora::ui {
namespace {

// Frames drawn after the last event, so that ImGui can settle hover states,
// popups opening and layouts that need a frame to measure themselves.
constexpr int SETTLE_FRAMES = 3;
// Shortest frame while something animates; Xvfb's swap does not throttle.
constexpr double ANIMATION_FRAME_SECONDS = 1.0 / 60.0;
// A focused text field redraws this often for its caret.
constexpr double CARET_BLINK_SECONDS = 0.5;

std::string glfw_error_text;
std::atomic<bool> events_arrived{false};
std::atomic<bool> glfw_alive{false};
bool repaint_requested = false;

void on_glfw_error(int, const char* description) { glfw_error_text = description != nullptr ? description : ""; }

std::string with_glfw_error(std::string what) {
    if (!glfw_error_text.empty()) what += ": " + glfw_error_text;
    return what;
}

void note_event() { events_arrived.store(true, std::memory_order_relaxed); }

// Installed before ImGui's backend, which chains to them: they only record that
// something happened, so the loop knows a frame is due.
void install_event_hooks(GLFWwindow* window) {
    glfwSetKeyCallback(window, [](GLFWwindow*, int, int, int, int) { note_event(); });
    glfwSetCharCallback(window, [](GLFWwindow*, unsigned int) { note_event(); });
    glfwSetMouseButtonCallback(window, [](GLFWwindow*, int, int, int) { note_event(); });
    glfwSetScrollCallback(window, [](GLFWwindow*, double, double) { note_event(); });
    glfwSetCursorEnterCallback(window, [](GLFWwindow*, int) { note_event(); });
    glfwSetWindowFocusCallback(window, [](GLFWwindow*, int) { note_event(); });
    glfwSetCursorPosCallback(window, [](GLFWwindow*, double, double) { note_event(); });
    glfwSetWindowSizeCallback(window, [](GLFWwindow*, int, int) { note_event(); });
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow*, int, int) { note_event(); });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow*) { note_event(); });
    glfwSetWindowIconifyCallback(window, [](GLFWwindow*, int) { note_event(); });
    glfwSetDropCallback(window, [](GLFWwindow*, int, const char**) { note_event(); });
}

// The application that a close of the window asks first; set while its loop runs.
Application* closing_app = nullptr;

void on_close_request(GLFWwindow* window) {
    if (closing_app == nullptr || closing_app->may_close()) return;
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    note_event();  // the frames that show what the application asks
}

void install_close_hook(GLFWwindow* window, Application* app) {
    closing_app = app;
    glfwSetWindowCloseCallback(window, app != nullptr ? on_close_request : nullptr);
}

void draw_frame(GLFWwindow* window, Application& app) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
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
}

void run_loop(GLFWwindow* window, Application& app) {
    int frames_due = 1 + SETTLE_FRAMES;
    bool animating = false;
    double last_frame = 0;
    while (!glfwWindowShouldClose(window)) {
        bool blink = false;
        if (frames_due > 0) {
            glfwPollEvents();
        } else if (animating) {
            double wait = last_frame + ANIMATION_FRAME_SECONDS - glfwGetTime();
            if (wait > 0)
                glfwWaitEventsTimeout(wait);
            else
                glfwPollEvents();
        } else if (ImGui::GetIO().WantTextInput) {
            glfwWaitEventsTimeout(CARET_BLINK_SECONDS);
            blink = true;
        } else {
            glfwWaitEvents();
        }
        if (glfwWindowShouldClose(window)) break;
        if (events_arrived.exchange(false, std::memory_order_relaxed)) frames_due = 1 + SETTLE_FRAMES;
        if (glfwGetWindowAttrib(window, GLFW_ICONIFIED) != 0) {
            frames_due = 0;
            animating = false;
            continue;
        }
        if (frames_due == 0 && !animating && !blink) continue;
        last_frame = glfwGetTime();
        draw_frame(window, app);
        if (app.quit_requested()) break;
        if (frames_due > 0) --frames_due;
        animating = take_repaint_request();
    }
}

}  // namespace

void request_repaint() { repaint_requested = true; }

bool take_repaint_request() { return std::exchange(repaint_requested, false); }

void wake_event_loop() {
    note_event();
    if (glfw_alive.load()) glfwPostEmptyEvent();
}

Status run_native(std::string_view app_name, WindowOptions options, ApplicationCreator create) {
    // The atlas needs no window: it is built while the GL context is being made,
    // which is most of the start-up time. ImGui's context comes only after both.
    auto atlas = std::make_unique<ImFontAtlas>();
    std::future<bool> fonts = std::async(std::launch::async, [a = atlas.get()] {
        if (!load_fonts(*a)) return false;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        a->GetTexDataAsRGBA32(&pixels, &width, &height);
        return pixels != nullptr;
    });

    glfw_error_text.clear();
    glfwSetErrorCallback(on_glfw_error);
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
        install_event_hooks(window);
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        ImGui_ImplOpenGL3_Init("#version 330 core");
        {
            std::unique_ptr<Application> app = create();
            create = nullptr;
            if (app) {
                install_close_hook(window, app.get());
                run_loop(window, *app);
                install_close_hook(window, nullptr);
            }
            // The application may own textures: it goes while the context is current.
        }
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
    }
    ImGui::DestroyContext();
    glfw_alive.store(false);
    glfwDestroyWindow(window);
    glfwTerminate();
    return status;
}

}  // namespace velmora::ui
