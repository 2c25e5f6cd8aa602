// Typing with the preview open, paced as the event loop paces the real window:
// keys go through the runner's input queue, and only the frames the pacer asks
// for, or a worker's wake-up brings, are drawn. The clock moves only with the
// frames drawn, so the caret's blink, which would hide a missing frame, never
// comes.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cctype>
#include <cfloat>
#include <chrono>
#include <string>
#include <thread>

#include "editors/content_editor/content_editor_view.hpp"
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
using namespace std::chrono_literals;

constexpr double FRAME_SECONDS = 1.0 / 60.0;

class PacedPreview : public testing_support::ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        context = testing_support::create_headless_context();
        ui::probe::set_enabled(true);
        ContentSection section = new_content_section();
        section.title = "Log";
        section.content = "Harbour log\n\n";
        for (int day = 1; day <= 400; ++day)
            section.content += "Day " + std::to_string(day) + ": *fog* over the pier, two **trawlers** in.\n\n";
        editor = content_editor_from_section(std::move(section));
        editor.preview = true;
        settings = default_project_settings();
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
        testing_support::in_window("Editor", [&] { show_content_editor(editor, settings); });
        ImGui::Render();
        pacer.frame_drawn(now);
        now += FRAME_SECONDS;
        ++frames;
    }
    // The frames the loop draws before it waits again.
    void run_due() {
        for (int drawn = 0; drawn < 50; ++drawn) {
            pacer.note(ui::take_loop_events());
            std::optional<double> due = pacer.next_frame();
            if (input.wants_frame()) due = 0.0;
            if (!due || *due > now) return;
            frame();
        }
        ADD_FAILURE() << "the loop never rested";
    }
    // As the loop's wait for events, where only a worker can end it: false when
    // nothing woke it within a few seconds.
    bool wait_for_wake() {
        for (auto waited = 0ms; waited < 5s; waited += 1ms) {
            if (const unsigned events = ui::take_loop_events(); events != 0) {
                pacer.note(events);
                return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // The preview's first paragraph as the last frame drew it.
    bool preview_shows(const std::string& text) const {
        for (const ui::probe::Item& item : ui::probe::items())
            if (item.label == text) return true;
        return false;
    }
    // Frames until the preview shows `text`, each after a wake-up; false when the loop would wait on.
    bool until_preview_shows(const std::string& text) {
        run_due();
        while (!preview_shows(text)) {
            if (!wait_for_wake()) return false;
            run_due();
        }
        return true;
    }
    void tap(int key, unsigned int character) {
        input.key(key, true);
        if (character != 0) input.character(character);
        input.key(key, false);
        pacer.note(ui::EVENT_INPUT);
    }
    void click_at(ImVec2 at) {
        ImGui::GetIO().MousePos = at;
        pacer.note(ui::EVENT_NOTICE);
        run_due();
        for (bool down : {true, false}) {
            input.mouse_button(0, down);
            pacer.note(ui::EVENT_INPUT);
            run_due();
        }
    }

    ImGuiContext* context = nullptr;
    ContentEditor editor;
    ProjectSettings settings;
    ui::InputQueue input{{{keys::left_control, 345}, {keys::left_shift, 344}, {keys::left_alt, 346},
                          {keys::left_super, 347}}};
    ui::FramePacer pacer;
    double now = 0.0;
    int frames = 0;
};

TEST_F(PacedPreview, ATypedCharacterReachesThePreviewInTheFramesTheLoopDraws) {
    ASSERT_TRUE(until_preview_shows("Harbour log")) << "the first parse never showed";
    const ui::probe::Item* box = nullptr;
    for (const ui::probe::Item& item : ui::probe::items())
        if (item.kind == ui::probe::Kind::multiline_edit && item.label == "MainEditor_editor") box = &item;
    ASSERT_NE(box, nullptr);
    click_at(ImVec2(box->min.x + 20.0f, box->min.y + 5.0f));
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    pacer.note(ui::EVENT_NOTICE);
    run_due();
    input.key(keys::left_control, true);
    tap(keys::home, 0);
    input.key(keys::left_control, false);
    run_due();

    std::string typed;
    for (const char c : std::string("Tide")) {
        SCOPED_TRACE(std::string("typing ") + c);
        typed += c;
        const std::string expected = typed + "Harbour log";
        const int before = frames;
        // GLFW's key codes of letters are their capitals.
        tap(std::toupper(static_cast<unsigned char>(c)), static_cast<unsigned char>(c));
        ASSERT_TRUE(until_preview_shows(expected)) << "no frame the loop would draw shows the character";
        EXPECT_LT(frames - before, 30) << "the caret's blink would have come first";
    }
    EXPECT_EQ(editor.section.content.substr(0, 15), "TideHarbour log");
}

}  // namespace
}  // namespace velmora
