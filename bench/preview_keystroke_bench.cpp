// Typing with the preview open, in the real window (800 x 600, under the X
// server that DISPLAY names) and through the runner's own event loop: the
// program's App with a document open, keys handed to the runner's input
// callbacks between its waits, frames drawn only when the loop's pacing draws
// them. Each keystroke is timed from the moment it is handed to the loop to the
// end of the first frame (its buffer swapped) whose text box shows it, and to
// the end of the first frame whose preview shows it. Floors: the same typing
// with the preview closed, and cmark-gfm alone parsing the same text.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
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
#include "support/window_input.hpp"
#include "ui/markdown.hpp"
#include "ui/probe.hpp"
#include "ui/runner.hpp"

using namespace velmora;
using Clock = std::chrono::steady_clock;
using bench::pause;
using bench::post;
using bench::tap;

namespace {

constexpr int KEYSTROKES = 15;
// The document starts with this word; characters are typed before it.
constexpr const char* FIRST_WORD = "Keys";
constexpr auto STEP_LIMIT = std::chrono::seconds(20);
constexpr double TYPING_AIM = 1.3;
constexpr double PREVIEW_AIM = 1.5;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const char* verdict(double ratio, double aim) { return ratio <= aim ? "holds" : "misses"; }

// What the loop's frames tell the typist's thread.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::string wanted;                             // the text's start awaited
    std::optional<Clock::time_point> editor_seen;   // end of the first frame whose text box has it
    std::optional<Clock::time_point> preview_seen;  // end of the first frame whose preview drew it
    std::optional<ImVec2> box;                      // the text box's top left, in the window
    int frames = 0;                                 // drawn so far

    template <class Ready>
    bool wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        return changed.wait_for(lock, STEP_LIMIT, ready);
    }
};

class Window : public ui::Application {
public:
    Window(App app, Watch& watch) : app_(std::move(app)), watch_(watch) { ui::probe::set_enabled(true); }

    void update() override {
        ui::probe::begin_frame();
        app_.update();
        for (const ui::probe::Item& item : ui::probe::items()) {
            if (item.kind != ui::probe::Kind::multiline_edit || item.label != "MainEditor_editor") continue;
            const std::lock_guard lock(watch_.mutex);
            watch_.box = item.min;
        }
    }

    void frame_shown() override {
        const Clock::time_point shown = Clock::now();
        const ContentEditor& editor = app_.content_editor;
        const std::lock_guard lock(watch_.mutex);
        ++watch_.frames;
        // `wanted` is the text's start: the check costs what the typed word does.
        const bool has_it = editor.section.content.starts_with(watch_.wanted);
        if (!watch_.editor_seen && has_it) watch_.editor_seen = shown;
        if (!watch_.preview_seen && has_it && editor.preview && ui::markdown_up_to_date(editor.markdown_cache.state))
            watch_.preview_seen = shown;
        watch_.changed.notify_all();
    }

private:
    App app_;
    Watch& watch_;
};

// cmark-gfm alone, with the preview's extensions, parsing `text` once.
double bare_parse_ms(const std::string& text) {
    cmark_gfm_core_extensions_ensure_registered();
    return bench::time_ms([&] {
        cmark_parser* parser = cmark_parser_new(CMARK_OPT_VALIDATE_UTF8);
        for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
            if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(parser, ext);
        cmark_parser_feed(parser, text.data(), text.size());
        cmark_node* root = cmark_parser_finish(parser);
        cmark_node_free(root);
        cmark_parser_free(parser);
    });
}

struct Typed {
    double editor_ms = 0;   // median from the key to the frame whose text box shows it
    double preview_ms = 0;  // ... whose preview shows it (preview open)
    double frames = 0;      // median frames drawn until the last of those
    double floor_ms = 0;    // median of cmark-gfm alone parsing the text typed, between the keys
};

// The typist: clicks into the text, goes to its start and types, one key at a
// time, each once the last one shows. Between two keys, while the window is
// idle, cmark-gfm alone parses the text as it now is.
Typed type_keys(Watch& watch, const std::string& text, bool preview, std::string& failure) {
    std::unique_lock lock(watch.mutex);
    watch.wanted = FIRST_WORD;
    // A few frames first: the window's first frame still places its panels.
    if (!watch.wait(lock, [&] {
            return watch.frames >= 3 && watch.box && (preview ? watch.preview_seen : watch.editor_seen);
        })) {
        failure = preview ? "the preview never showed the document" : "the text box never showed the document";
        return {};
    }
    const ImVec2 box = *watch.box;
    lock.unlock();
    // The pointer into the text box, a click, then away from the window.
    bench::click_then_rest_outside(ImVec2(box.x + 40.0f, box.y + 10.0f));
    post([] {
        ui::deliver_key(GLFW_KEY_LEFT_CONTROL, GLFW_PRESS);
        ui::deliver_key(GLFW_KEY_HOME, GLFW_PRESS);
        ui::deliver_key(GLFW_KEY_HOME, GLFW_RELEASE);
        ui::deliver_key(GLFW_KEY_LEFT_CONTROL, GLFW_RELEASE);
    });
    // The probe only finds the text box: it copies every label it is shown.
    post([] { ui::probe::set_enabled(false); });
    pause(500);

    std::vector<double> editor_waits, preview_waits, frames, floors;
    std::string typed;
    for (int i = 0; i < KEYSTROKES; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        typed += c;
        lock.lock();
        watch.wanted = typed + FIRST_WORD;
        watch.editor_seen.reset();
        watch.preview_seen.reset();
        const int frames_before = watch.frames;
        lock.unlock();
        const Clock::time_point sent = Clock::now();
        // GLFW's key codes of letters are their capitals.
        tap(c - 'a' + GLFW_KEY_A, static_cast<unsigned char>(c));
        lock.lock();
        if (!watch.wait(lock, [&] { return watch.editor_seen && (!preview || watch.preview_seen); })) {
            failure = std::string(watch.editor_seen ? "the preview" : "the text box") + " never showed \"" +
                      watch.wanted + "\"";
            return {};
        }
        editor_waits.push_back(ms(*watch.editor_seen - sent));
        if (preview) preview_waits.push_back(ms(*watch.preview_seen - sent));
        frames.push_back(watch.frames - frames_before);
        lock.unlock();
        if (preview) floors.push_back(bare_parse_ms(typed + text));
        // Apart by more than a frame, at varying points of the caret's blink.
        pause(200 + (i * 67) % 300);
    }
    if (!preview) return {bench::median(editor_waits), 0.0, bench::median(frames), 0.0};
    return {bench::median(editor_waits), bench::median(preview_waits), bench::median(frames), bench::median(floors)};
}

// Keystrokes into `text`, with the preview open or closed, in a run of the real window of its own.
Typed keystrokes(const std::string& text, bool preview) {
    ContentSection section = new_content_section();
    section.title = "The Keeper's Log";
    section.content = text;
    bench::put("documents", section.id, section, json::Form::pretty);

    App app = new_app();
    auto loaded = load_content_section(section.id);
    if (!loaded) bench::fail("preview keystroke bench: the document did not load");
    app.content_editor = content_editor_from_section(std::move(*loaded));
    app.content_editor.preview = preview;

    Watch watch;
    std::string failure;
    Typed typed;
    std::thread typist([&] {
        typed = type_keys(watch, text, preview, failure);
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

// A Markdown log of many paragraphs, headings, lists, tables and code.
std::string many_paragraphs(std::size_t bytes) { return bench::markdown_log(bytes, std::string(FIRST_WORD) + "\n\n"); }

// One paragraph without a line break: one paragraph for the text box too.
std::string one_paragraph(std::size_t bytes) {
    std::string text = std::string(FIRST_WORD) + " " + bench::prose(bytes, 3);
    std::ranges::replace(text, '\n', ' ');
    return text;
}

struct Size {
    const char* name;
    std::string text;
    bool typing;  // typing with the preview is compared with typing without
};

}  // namespace

int main() {
    bench::enter_work_dir("preview-keystroke-bench");
    std::filesystem::create_directories(project_dir() / "documents");
    std::vector<Size> sizes;
    sizes.push_back({"200 KB", many_paragraphs(200 * 1024), false});
    sizes.push_back({"1 MB", many_paragraphs(1024 * 1024), true});
    sizes.push_back({"5 MB in one paragraph", one_paragraph(5 * 1024 * 1024), true});
    std::vector<Typed> open, closed;
    for (const Size& size : sizes) {
        open.push_back(keystrokes(size.text, true));
        closed.push_back(size.typing ? keystrokes(size.text, false) : Typed{});
    }
    bench::clean_up();

    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (!sizes[i].typing) continue;
        const double ratio = open[i].editor_ms / closed[i].editor_ms;
        std::printf("ratio typing with preview / without at %s: %.2f (aim %.1f: %s)\n", sizes[i].name, ratio,
                    TYPING_AIM, verdict(ratio, TYPING_AIM));
    }
    std::printf("(key to the text box's frame, preview open / closed:");
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i].typing)
            std::printf(" %s %.1f / %.1f ms;", sizes[i].name, open[i].editor_ms, closed[i].editor_ms);
    std::printf(" medians of %d keystrokes)\n", KEYSTROKES);

    std::printf("preview shows a keystroke: 200 KB %.0f ms, 1 MB %.0f ms, 5 MB in one paragraph %.0f ms\n",
                open[0].preview_ms, open[1].preview_ms, open[2].preview_ms);
    std::printf("floor, cmark-gfm alone parsing the same text between the keys: 200 KB %.1f ms, 1 MB %.1f ms, 5 MB in one paragraph "
                "%.1f ms\n",
                open[0].floor_ms, open[1].floor_ms, open[2].floor_ms);
    std::printf("ratio preview shows a keystroke / floor:");
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double ratio = open[i].preview_ms / open[i].floor_ms;
        std::printf("%s %s %.2f (aim %.1f: %s)", i == 0 ? "" : ",", sizes[i].name, ratio, PREVIEW_AIM,
                    verdict(ratio, PREVIEW_AIM));
    }
    std::printf("\n(medians of %d keystrokes in the real window at 800 x 600, keys handed to the runner's callbacks, "
                "frames as its loop paces them, each to the end of the frame that shows it: %.0f, %.0f and %.0f "
                "frames a keystroke)\n",
                KEYSTROKES, open[0].frames, open[1].frames, open[2].frames);
    return 0;
}
