// Typing while every frame takes longer than the gap between two keys, paced
// as the event loop paces the real window: keys enter the runner's input queue
// at their own times on a clock of the test's, only the frames the pacer or the
// queue asks for are drawn, and each frame costs more of that clock than a key.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <deque>
#include <functional>
#include <string>

#include "editors/note_editor/note_view.hpp"
#include "support/headless_context.hpp"
#include "support/keys.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"
#include "ui/frame_pacing.hpp"
#include "ui/input_queue.hpp"
#include "ui/probe.hpp"
#include "ui/runner.hpp"

namespace velmora {
namespace {

namespace keys = testing_support::keys;

// A frame of a large note: more than twice the gap between the keys.
constexpr double FRAME_SECONDS = 0.1;
constexpr double KEY_GAP_SECONDS = 0.04;

class SlowFrames : public testing_support::ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        context = testing_support::create_headless_context();
        ui::probe::set_enabled(true);
        note = new_note();
        note.id = "big";
        note.name = "Big";
        write_project_file("notes/big.json", "{}");
        ui::take_loop_events();
    }
    void TearDown() override {
        ui::probe::set_enabled(false);
        ImGui::DestroyContext(context);
    }

    void frame() {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = static_cast<float>(FRAME_SECONDS);
        ui::probe::begin_frame();
        input.apply(io);
        ImGui::NewFrame();
        testing_support::in_window("Note", [&] { show_note_editor(note); });
        ImGui::Render();
        pacer.frame_drawn(now);
        now += FRAME_SECONDS;
    }
    // The loop until `until`: what the window sends enters the queue when its
    // time has come; a frame is drawn when one is due, else the loop waits for
    // the next event or the due time.
    void run_until(double until) {
        while (now < until) {
            while (!events.empty() && events.front().at <= now) {
                events.front().send();
                events.pop_front();
                pacer.note(ui::EVENT_INPUT);
            }
            pacer.note(ui::take_loop_events());
            std::optional<double> due = pacer.next_frame();
            if (input.wants_frame()) due = now;
            if (due && *due <= now) {
                frame();
                continue;
            }
            double next = until;
            if (!events.empty()) next = std::min(next, events.front().at);
            if (due) next = std::min(next, *due);
            now = next;
        }
    }
    // In the order of time, and of scheduling for the same time.
    void at(double when, std::function<void()> send) {
        const auto later = std::upper_bound(events.begin(), events.end(), when,
                                            [](double w, const Event& e) { return w < e.at; });
        events.insert(later, {when, std::move(send)});
    }
    // A key as the window reports it: the press with its character, the release half a gap later.
    void tap_at(double when, int key, char32_t character) {
        at(when, [this, key, character] {
            input.key(key, true);
            if (character != 0) input.character(character);
        });
        at(when + KEY_GAP_SECONDS / 2, [this, key] { input.key(key, false); });
    }
    ImVec2 centre_of(std::string_view scope, std::string_view label) const {
        for (const ui::probe::Item& item : ui::probe::items())
            if (item.label == label && !item.scope.empty() && item.scope.back() == scope)
                return ImVec2((item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2);
        ADD_FAILURE() << "no " << label << " in " << scope;
        return ImVec2(-FLT_MAX, -FLT_MAX);
    }

    struct Event {
        double at;
        std::function<void()> send;
    };
    ImGuiContext* context = nullptr;
    Note note;
    ui::InputQueue input{{{keys::left_control, 345}, {keys::left_shift, 344}, {keys::left_alt, 346},
                          {keys::left_super, 347}}};
    ui::FramePacer pacer;
    std::deque<Event> events;
    double now = 0.0;
};

TEST_F(SlowFrames, EveryCharacterTypedReachesTheNameAndTheSaveThatFollows) {
    run_until(1.0);
    ImGui::GetIO().MousePos = centre_of("note_name", "text");
    at(now, [this] { input.mouse_button(0, true); });
    at(now + 0.05, [this] { input.mouse_button(0, false); });
    tap_at(now + 0.2, keys::end, 0);
    run_until(now + 0.5);

    // Letters, a capital and a blank, as a writer types them.
    std::string typed;
    double t = now;
    for (int i = 0; i < 200; ++i) {
        const char c = i % 20 == 19 ? ' ' : static_cast<char>('a' + i % 26);
        typed += c;
        tap_at(t, c == ' ' ? keys::space : std::toupper(static_cast<unsigned char>(c)), static_cast<unsigned char>(c));
        t += KEY_GAP_SECONDS;
    }
    at(t, [this] { input.key(keys::left_shift, true); });
    tap_at(t + KEY_GAP_SECONDS / 4, 'Q', U'Q');
    at(t + KEY_GAP_SECONDS, [this] { input.key(keys::left_shift, false); });
    typed += 'Q';
    const double last_key = t + KEY_GAP_SECONDS;
    run_until(last_key);
    // What waits when the keys stop is at most what came during the last frames.
    run_until(last_key + 3 * FRAME_SECONDS);
    EXPECT_TRUE(input.empty()) << "a backlog outlived the keys";
    EXPECT_EQ(note.name, "Big" + typed);

    // Ctrl+S right behind the last character saves it too.
    const std::string before_save = note.name;
    tap_at(now, 'Z', U'Z');
    at(now, [this] { input.key(keys::left_control, true); });
    tap_at(now, keys::s, 0);
    at(now + KEY_GAP_SECONDS, [this] { input.key(keys::left_control, false); });
    run_until(now + 3.0);
    EXPECT_EQ(note.name, before_save + "Z");
    EXPECT_TRUE(note.saved);
    EXPECT_NE(read_project_file("notes/big.json").find("\"name\":\"" + before_save + "Z\""), std::string::npos)
        << read_project_file("notes/big.json");
}

}  // namespace
}  // namespace velmora
