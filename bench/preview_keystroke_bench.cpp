// How soon the preview shows a typed character, in the real window (800 x 600,
// under the X server that DISPLAY names) and through the runner's own event
// loop: the program's App with a document open and its preview ticked, keys
// handed to the runner's input callbacks between its waits, frames drawn only
// when the loop's pacing draws them. Each keystroke is timed from the moment
// it is handed to the loop to the end of the first frame whose preview shows
// it. The floor: cmark-gfm alone parsing the same text.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editors/content_editor/content_section.hpp"
#include "main/app.hpp"
#include "support/generated_project.hpp"
#include "ui/probe.hpp"
#include "ui/runner.hpp"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int KEYSTROKES = 15;
// The document's first paragraph; characters are typed before it.
constexpr const char* FIRST_LINE = "Keys";
constexpr auto STEP_LIMIT = std::chrono::seconds(10);

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What the loop's frames tell the typist's thread.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::string wanted;                     // the preview's first paragraph awaited
    std::optional<Clock::time_point> seen;  // end of the first frame that drew it
    std::optional<ImVec2> box;              // the text box's top left, in the window
    int frames = 0;                         // drawn so far
    std::vector<double> frame_ms;           // how long each update took

    // Waits until `ready` holds; false after STEP_LIMIT.
    template <class Ready>
    bool wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        return changed.wait_for(lock, STEP_LIMIT, ready);
    }
};

class Window : public ui::Application {
public:
    Window(App app, Watch& watch) : app_(std::move(app)), watch_(watch) { ui::probe::set_enabled(true); }
    void update() override {
        const Clock::time_point start = Clock::now();
        ui::probe::begin_frame();
        app_.update();
        const Clock::time_point drawn = Clock::now();
        const std::lock_guard lock(watch_.mutex);
        ++watch_.frames;
        watch_.frame_ms.push_back(ms(drawn - start));
        for (const ui::probe::Item& item : ui::probe::items()) {
            if (item.kind == ui::probe::Kind::multiline_edit && item.label == "MainEditor_editor")
                watch_.box = item.min;
            if (!watch_.seen && item.label == watch_.wanted) watch_.seen = drawn;
        }
        watch_.changed.notify_all();
    }

private:
    App app_;
    Watch& watch_;
};

void post(std::move_only_function<void()> task) { ui::post_to_event_loop(std::move(task)); }

void tap(int key, unsigned int character) {
    post([key, character] {
        ui::deliver_key(key, GLFW_PRESS);
        if (character != 0) ui::deliver_character(character);
        ui::deliver_key(key, GLFW_RELEASE);
    });
}

struct Typed {
    double wait_ms = 0;      // median from the key to the frame that shows it
    double frames = 0;       // median frames drawn meanwhile, that one included
    double frame_ms = 0;     // median time of those frames' updates
};

// The typist: clicks into the text, goes to its start and types, one key at a
// time, each once the last one shows.
Typed type_keys(Watch& watch, std::string& failure) {
    std::unique_lock lock(watch.mutex);
    watch.wanted = FIRST_LINE;
    if (!watch.wait(lock, [&] { return watch.seen && watch.box; })) {
        failure = "the preview never showed the document";
        return {};
    }
    const ImVec2 box = *watch.box;
    lock.unlock();
    const auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // The pointer into the text box, a click, then away from the window, as a
    // writer's rests while typing.
    post([box] { glfwSetCursorPos(glfwGetCurrentContext(), box.x + 40.0, box.y + 10.0); });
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
    post([] {
        ui::deliver_key(GLFW_KEY_LEFT_CONTROL, GLFW_PRESS);
        ui::deliver_key(GLFW_KEY_HOME, GLFW_PRESS);
        ui::deliver_key(GLFW_KEY_HOME, GLFW_RELEASE);
        ui::deliver_key(GLFW_KEY_LEFT_CONTROL, GLFW_RELEASE);
    });
    pause(300);

    std::vector<double> waits, frames, frame_ms;
    std::string typed;
    for (int i = 0; i < KEYSTROKES; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        typed += c;
        lock.lock();
        watch.wanted = typed + FIRST_LINE;
        watch.seen.reset();
        const int frames_before = watch.frames;
        const std::size_t timed_before = watch.frame_ms.size();
        lock.unlock();
        const Clock::time_point sent = Clock::now();
        // GLFW's key codes of letters are their capitals.
        tap(c - 'a' + GLFW_KEY_A, static_cast<unsigned char>(c));
        lock.lock();
        if (!watch.wait(lock, [&] { return watch.seen.has_value(); })) {
            failure = "the preview never showed \"" + watch.wanted + "\"";
            return {};
        }
        waits.push_back(ms(*watch.seen - sent));
        frames.push_back(watch.frames - frames_before);
        frame_ms.insert(frame_ms.end(), watch.frame_ms.begin() + static_cast<std::ptrdiff_t>(timed_before),
                        watch.frame_ms.end());
        lock.unlock();
        // Apart by more than a frame, at varying points of the caret's blink.
        pause(200 + (i * 67) % 300);
    }
    return {bench::median(waits), bench::median(frames), bench::median(frame_ms)};
}

// Keystrokes in a document of `bytes`, in a run of the real window of its own.
Typed keystrokes(std::size_t bytes) {
    ContentSection section = new_content_section();
    section.title = "The Keeper's Log";
    section.content = bench::markdown_log(bytes, std::string(FIRST_LINE) + "\n\n");
    bench::put("documents", section.id, section, json::Form::pretty);

    App app = new_app();
    auto loaded = load_content_section(section.id);
    if (!loaded) bench::fail("preview keystroke bench: the document did not load");
    app.content_editor = content_editor_from_section(std::move(*loaded));
    app.content_editor.preview = true;

    Watch watch;
    std::string failure;
    Typed typed;
    std::thread typist([&] {
        typed = type_keys(watch, failure);
        post([] { glfwSetWindowShouldClose(glfwGetCurrentContext(), GLFW_TRUE); });
    });
    auto create = [app = std::make_unique<App>(std::move(app)), &watch]() mutable -> std::unique_ptr<ui::Application> {
        return std::make_unique<Window>(std::move(*app), watch);
    };
    const Status status = ui::run_native(APP_NAME, ui::WindowOptions{}, std::move(create));
    // Without a window the typist gives up after its first wait.
    typist.join();
    if (!status) bench::fail("preview keystroke bench: " + status.error().text);
    if (!failure.empty()) bench::fail("preview keystroke bench: " + failure);
    std::filesystem::remove(project_dir() / "documents" / (section.id + ".json"));
    return typed;
}

// cmark-gfm alone, with the preview's extensions, on the same text.
double bare_parse_ms(std::size_t bytes) {
    cmark_gfm_core_extensions_ensure_registered();
    const std::string text = bench::markdown_log(bytes, std::string(FIRST_LINE) + "\n\n");
    return bench::median_ms({[&] {
                                cmark_parser* parser = cmark_parser_new(CMARK_OPT_VALIDATE_UTF8);
                                for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
                                    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
                                        cmark_parser_attach_syntax_extension(parser, ext);
                                cmark_parser_feed(parser, text.data(), text.size());
                                cmark_node* root = cmark_parser_finish(parser);
                                cmark_node_free(root);
                                cmark_parser_free(parser);
                            }},
                            11)[0];
}

}  // namespace

int main() {
    bench::enter_work_dir("preview-keystroke-bench");
    std::filesystem::create_directories(project_dir() / "documents");
    const Typed small = keystrokes(200 * 1024);
    const Typed large = keystrokes(1024 * 1024);
    const double small_floor = bare_parse_ms(200 * 1024);
    const double large_floor = bare_parse_ms(1024 * 1024);
    bench::clean_up();
    std::printf("preview shows a keystroke: 200 KB %.0f ms, 1 MB %.0f ms\n", small.wait_ms, large.wait_ms);
    std::printf("floor, cmark-gfm alone parsing the same text: 200 KB %.1f ms, 1 MB %.1f ms\n", small_floor,
                large_floor);
    std::printf("ratio preview shows a keystroke / floor: 200 KB %.1f, 1 MB %.1f\n", small.wait_ms / small_floor,
                large.wait_ms / large_floor);
    std::printf("(medians of %d keystrokes in the real window at 800 x 600, keys handed to the runner's callbacks, "
                "frames as its loop paces them: %.0f and %.0f frames a keystroke, of %.1f and %.1f ms each; "
                "aims: 100 ms at 200 KB, 400 ms at 1 MB)\n",
                KEYSTROKES, small.frames, large.frames, small.frame_ms, large.frame_ms);
    return 0;
}
