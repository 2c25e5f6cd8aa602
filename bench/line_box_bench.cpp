// Keys in single-line boxes, in the real window (800 x 600, under the X server
// that DISPLAY names) and through the runner's own event loop: the program's
// App, keys handed to the runner's callbacks between its waits, frames drawn
// only when the loop's pacing draws them. Each key is timed from the moment it
// is handed to the loop to the end of the first frame whose box holds it.
// - A document's Description beside a 1 MB title, against the same beside a
//   short title (the floor), each in a run of the window of its own.
// - A 50 MB paste into a note's Name: the frame that shows it, then later keys.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editors/content_editor/content_section.hpp"
#include "editors/note_editor/note.hpp"
#include "main/app.hpp"
#include "support/generated_project.hpp"
#include "support/window_input.hpp"
#include "ui/probe.hpp"
#include "ui/runner.hpp"

using namespace velmora;
using Clock = std::chrono::steady_clock;
using bench::pause;
using bench::post;
using bench::tap;

namespace {

constexpr int KEYSTROKES = 15;
constexpr int ROUNDS = 3;
constexpr auto STEP_LIMIT = std::chrono::seconds(60);

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Which box a step aims at: a probe item of this label inside this scope.
struct Box {
    const char* label;
    const char* scope = nullptr;
};

// What the loop's frames tell the typist's thread.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<bool(const App&)> wanted;  // the state awaited
    std::optional<Clock::time_point> seen;   // end of the first frame that reached it
    Box box{"Description"};
    std::optional<ImVec2> box_at;            // that box's middle, in the window
    App* app = nullptr;                      // the window's App, for tasks run on the loop's thread
    int frames = 0;

    template <class Ready>
    bool wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        return changed.wait_for(lock, STEP_LIMIT, ready);
    }
};

bool in_scope(const ui::probe::Item& item, const char* scope) {
    return scope == nullptr || std::ranges::find(item.scope, scope) != item.scope.end();
}

class Window : public ui::Application {
public:
    Window(App app, Watch& watch) : app_(std::move(app)), watch_(watch) {
        ui::probe::set_enabled(true);
        watch_.app = &app_;
    }
    void update() override {
        ui::probe::begin_frame();
        app_.update();
        const Clock::time_point drawn = Clock::now();
        const std::lock_guard lock(watch_.mutex);
        ++watch_.frames;
        watch_.box_at.reset();
        for (const ui::probe::Item& item : ui::probe::items())
            if (item.kind == ui::probe::Kind::text_edit && item.label == watch_.box.label && in_scope(item, watch_.box.scope))
                watch_.box_at = ImVec2(std::min((item.min.x + item.max.x) * 0.5f, item.min.x + 30.0f),
                                       (item.min.y + item.max.y) * 0.5f);
        if (!watch_.seen && watch_.wanted && watch_.wanted(app_)) watch_.seen = drawn;
        watch_.changed.notify_all();
    }

private:
    App app_;
    Watch& watch_;
};

// The typist's side of a run: every step waits for the frame that shows it.
class Typist {
public:
    explicit Typist(Watch& watch) : watch_(watch) {}

    // Clicks into the box, then moves the pointer off the window and presses End.
    bool enter(Box box) {
        std::unique_lock lock(watch_.mutex);
        watch_.box = box;
        watch_.box_at.reset();
        if (!watch_.wait(lock, [&] { return watch_.box_at.has_value(); })) return fail("no box " + std::string(box.label));
        // Where the box is once the window's first frames have settled its layout.
        lock.unlock();
        pause(500);
        lock.lock();
        if (!watch_.box_at) return fail("the box " + std::string(box.label) + " went away");
        const ImVec2 at = *watch_.box_at;
        lock.unlock();
        bench::click_then_rest_outside(at);
        tap(GLFW_KEY_END, 0);
        pause(300);
        return true;
    }
    // Changes the App on the loop's thread between frames, then lets a frame
    // take the change in (a Shift tap), so that no key's time includes it.
    void change(std::function<void(App&)> edit) {
        post([this, edit = std::move(edit)] { edit(*watch_.app); });
        tap(GLFW_KEY_RIGHT_SHIFT, 0);
        pause(400);
    }
    // Hands `send` to the loop; the time until a frame's App satisfies `done`, or nothing.
    std::optional<double> timed(const std::function<void()>& send, std::function<bool(const App&)> done) {
        std::unique_lock lock(watch_.mutex);
        watch_.wanted = std::move(done);
        watch_.seen.reset();
        lock.unlock();
        const Clock::time_point sent = Clock::now();
        send();
        lock.lock();
        if (!watch_.wait(lock, [&] { return watch_.seen.has_value(); })) {
            fail("no frame showed the change");
            return std::nullopt;
        }
        const double took = ms(*watch_.seen - sent);
        watch_.wanted = nullptr;
        return took;
    }
    // `count` letters typed at the caret of the box `field` reads; their times.
    std::vector<double> type(const std::function<const std::string&(const App&)>& field, std::size_t size,
                             int count = KEYSTROKES) {
        std::vector<double> times;
        for (int i = 0; i < count && failure_.empty(); ++i) {
            const char c = static_cast<char>('a' + i % 26);
            const std::size_t wanted = size + static_cast<std::size_t>(i) + 1;
            // GLFW's key codes of letters are their capitals.
            if (auto t = timed([c] { tap(c - 'a' + GLFW_KEY_A, static_cast<unsigned char>(c)); },
                               [&, wanted](const App& app) { return field(app).size() == wanted; }))
                times.push_back(*t);
            // Apart by more than a frame, at varying points of the caret's blink.
            pause(200 + (i * 67) % 300);
        }
        return times;
    }
    const std::string& failure() const { return failure_; }
    bool fail(std::string why) {
        if (failure_.empty()) failure_ = std::move(why);
        return false;
    }

private:
    Watch& watch_;
    std::string failure_;
};

// One run of the real window with `app`; `script` is the typist.
void run_window(App app, const char* what, const std::function<void(Typist&)>& script) {
    Watch watch;
    Typist typist(watch);
    std::thread thread([&] {
        script(typist);
        post([] { glfwSetWindowShouldClose(glfwGetCurrentContext(), GLFW_TRUE); });
    });
    auto create = [app = std::make_unique<App>(std::move(app)), &watch]() mutable -> std::unique_ptr<ui::Application> {
        return std::make_unique<Window>(std::move(*app), watch);
    };
    const Status status = ui::run_native(APP_NAME, ui::WindowOptions{}, std::move(create));
    thread.join();
    if (!status) bench::fail(std::string("line box bench: ") + what + ": " + status.error().text);
    if (!typist.failure().empty()) bench::fail(std::string("line box bench: ") + what + ": " + typist.failure());
}

const std::string& description(const App& app) { return app.content_editor.section.description; }
const std::string& title(const App& app) { return app.content_editor.section.title; }
const Note& note_of(const App& app) { return *std::get<std::unique_ptr<Note>>(app.item_editor); }
const std::string& note_name(const App& app) { return note_of(app).name; }

// Keys in a document's Description and in its Name, its title short (the
// floor) and long in turn, in one run of the window: the title changes between
// rounds of keys. Saved, the document's file holds the title too, and the
// explorer reads and parses it on every frame; unsaved, the file keeps a short
// title.
struct DocumentKeys {
    std::vector<double> beside_short, beside_long;  // keys in the Description
    std::vector<double> in_short, in_long;          // keys in the title itself
};

DocumentKeys document_keys(const std::string& short_title, const std::string& long_title, bool saved) {
    ContentSection section = new_content_section();
    section.title = short_title;
    section.description = "Where the keeper writes";
    section.content = bench::prose(20 * 1024, 3);
    bench::put("documents", section.id, section, json::Form::pretty);
    App app = new_app();
    auto loaded = load_content_section(section.id);
    if (!loaded) bench::fail("line box bench: the document did not load");
    app.content_editor = content_editor_from_section(std::move(*loaded));
    // The title of the round, in the editor and, when saved, in the file.
    // Written between frames, so that the listing never reads half a file.
    const auto retitle = [&](Typist& typist, const std::string& title) {
        typist.change([&title, &section, saved](App& app) {
            if (saved) {
                ContentSection on_disk = section;
                on_disk.title = title;
                bench::put("documents", section.id, on_disk, json::Form::pretty);
            }
            app.content_editor.section.title = title;
            app.content_editor.section.saved = saved;
        });
    };
    constexpr int keys_a_round = 5;
    DocumentKeys keys;
    run_window(std::move(app), "document", [&](Typist& typist) {
        if (!typist.enter({"Description"})) return;
        std::size_t size = section.description.size();
        for (int round = 0; round < KEYSTROKES / keys_a_round * ROUNDS; ++round)
            for (const bool long_one : {false, true}) {
                retitle(typist, long_one ? long_title : short_title);
                const auto times = typist.type(description, size, keys_a_round);
                size += times.size();
                auto& into = long_one ? keys.beside_long : keys.beside_short;
                into.insert(into.end(), times.begin(), times.end());
            }
        if (!typist.enter({"Name"})) return;
        for (int round = 0; round < KEYSTROKES / keys_a_round * ROUNDS; ++round)
            for (const bool long_one : {false, true}) {
                const std::string& title_now = long_one ? long_title : short_title;
                retitle(typist, title_now);
                tap(GLFW_KEY_END, 0);
                pause(300);
                const auto times = typist.type(title, title_now.size(), keys_a_round);
                auto& into = long_one ? keys.in_long : keys.in_short;
                into.insert(into.end(), times.begin(), times.end());
            }
    });
    std::filesystem::remove(project_dir() / "documents" / (section.id + ".json"));
    return keys;
}

std::size_t resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) / 1024;
    return 0;
}

struct Paste {
    double frame = 0;       // from Ctrl+V to the end of the frame that shows the pasted text
    double later_max = 0;   // the slowest later key
    double later_median = 0;
    std::size_t rss_before = 0, rss_after = 0;
};

Paste paste_into_note_name(std::size_t bytes) {
    Note note = new_note();
    note.name = "Harbour";
    bench::put("notes", note.id, note, json::Form::pretty);
    App app = new_app();
    auto loaded = load_note(note.id);
    if (!loaded) bench::fail("line box bench: the note did not load");
    app.item_editor = item_editor_for_note(std::move(*loaded));
    // Words and blanks, as a pasted page of text on one line.
    auto pasted = std::make_shared<std::string>(bench::prose(bytes, 5));
    std::ranges::replace(*pasted, '\n', ' ');
    const std::size_t size = note.name.size() + pasted->size();
    Paste result;
    run_window(std::move(app), "paste", [&](Typist& typist) {
        post([pasted] { glfwSetClipboardString(glfwGetCurrentContext(), pasted->c_str()); });
        if (!typist.enter({"text", "note_name"})) return;
        result.rss_before = resident_mb();
        const auto took = typist.timed(
            [] {
                post([] {
                    ui::deliver_key(GLFW_KEY_LEFT_CONTROL, GLFW_PRESS);
                    ui::deliver_key(GLFW_KEY_V, GLFW_PRESS);
                    ui::deliver_key(GLFW_KEY_V, GLFW_RELEASE);
                    ui::deliver_key(GLFW_KEY_LEFT_CONTROL, GLFW_RELEASE);
                });
            },
            [size](const App& app) { return note_name(app).size() == size; });
        if (!took) return;
        result.frame = *took;
        pause(500);
        const std::vector<double> later = typist.type(note_name, size);
        if (later.empty()) return;
        result.later_max = *std::ranges::max_element(later);
        result.later_median = bench::median(later);
        result.rss_after = resident_mb();
    });
    std::filesystem::remove(project_dir() / "notes" / (note.id + ".json"));
    return result;
}

const char* verdict(bool holds) { return holds ? "holds" : "misses"; }

}  // namespace

int main() {
    bench::enter_work_dir("line-box-bench");
    std::filesystem::create_directories(project_dir() / "documents");
    std::filesystem::create_directories(project_dir() / "notes");
    const std::string short_title = "The Keeper's Log";
    std::string long_title;
    while (long_title.size() < 1024 * 1024) long_title += "The Keeper's Log of the Northern Light ";
    const DocumentKeys unsaved = document_keys(short_title, long_title, false);
    const DocumentKeys saved = document_keys(short_title, long_title, true);
    const Paste paste = paste_into_note_name(50u * 1024 * 1024);
    bench::clean_up();

    using bench::median;
    const auto ratio = [](const std::vector<double>& measured, const std::vector<double>& floor) {
        return median(measured) / median(floor);
    };
    const double beside = ratio(unsaved.beside_long, unsaved.beside_short);
    const double in_title = ratio(unsaved.in_long, unsaved.in_short);
    std::printf("ratio key in a box beside a 1 MB title / beside a short one: %.2f (aim 1.3: %s)\n", beside,
                verdict(beside <= 1.3));
    std::printf("ratio key in the 1 MB title itself / in a short one: %.2f (aim 1.3: %s)\n", in_title,
                verdict(in_title <= 1.3));
    std::printf("(medians of %d keys each in the real window through the runner's loop, to the end of the frame "
                "that shows them, the title short and long in turn: in the Description %.1f ms beside a short "
                "title, %.1f ms beside a 1 MB title; in the title %.1f ms short, %.1f ms 1 MB; the title not yet "
                "saved)\n",
                KEYSTROKES * ROUNDS, median(unsaved.beside_short), median(unsaved.beside_long),
                median(unsaved.in_short), median(unsaved.in_long));
    std::printf("(the title saved too, its file read and parsed by the explorer's listing on every frame: "
                "beside it %.1f ms against %.1f ms, ratio %.2f; in it %.1f ms against %.1f ms, ratio %.2f)\n",
                median(saved.beside_long), median(saved.beside_short), ratio(saved.beside_long, saved.beside_short),
                median(saved.in_long), median(saved.in_short), ratio(saved.in_long, saved.in_short));
    std::printf("frame after a 50 MB paste into a Name box: %.0f ms (aim 1000 ms: %s)\n", paste.frame,
                verdict(paste.frame <= 1000.0));
    std::printf("later keys in that box: slowest %.0f ms, median %.0f ms (aim 100 ms: %s); resident memory %zu MB "
                "before the paste, %zu MB after\n",
                paste.later_max, paste.later_median, verdict(paste.later_max <= 100.0), paste.rss_before,
                paste.rss_after);
    return 0;
}
