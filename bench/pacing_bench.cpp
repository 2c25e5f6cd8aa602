// How many frames the event loop draws for one typed character: the App of a
// novel's project with a document open, drawn headless and paced as the runner
// paces the real window (a frame for the event, then settling frames only
// while ImGui's state moves).
#include <cstdio>
#include <filesystem>
#include <string>

#include <imgui.h>

#include "editors/content_editor/content_section.hpp"
#include "main/app.hpp"
#include "support/generated_project.hpp"
#include "support/headless_context.hpp"
#include "ui/frame_pacing.hpp"
#include "ui/image.hpp"
#include "ui/probe.hpp"
#include "ui/typed_text.hpp"

using namespace velmora;

namespace {

constexpr int KEYSTROKES = 40;
constexpr double FRAME_SECONDS = 1.0 / 60.0;

}  // namespace

int main() {
    if (testing_support::shared_font_atlas() == nullptr) bench::fail("pacing bench: the fonts cannot be loaded");
    bench::enter_work_dir("pacing-bench");
    bench::generate(bench::NOVEL_PROJECT);
    ContentSection chapter = new_content_section();
    chapter.title = "The Lighthouse";
    chapter.content = bench::prose(50 * 1024, 7);
    bench::put("documents", chapter.id, chapter, json::Form::pretty);

    ImGuiContext* context = testing_support::create_headless_context();
    ui::set_texture_uploader([](const unsigned char*, int, int) { return ImTextureID{}; });
    ui::probe::set_enabled(true);
    int frames = 0;
    double sum = 0;
    {
        App app = new_app();
        auto section = load_content_section(chapter.id);
        if (!section) bench::fail("pacing bench: the document did not load");
        app.content_editor = content_editor_from_section(std::move(*section));
        ui::FramePacer pacer;
        double now = 0;
        ImGuiIO& io = ImGui::GetIO();
        // Frames for one event, as many as the pacer asks for at once.
        const auto event = [&](unsigned kind) {
            pacer.note(kind);
            int drawn = 0;
            for (auto due = pacer.next_frame(); due && *due <= now && drawn < 100; due = pacer.next_frame()) {
                io.DeltaTime = static_cast<float>(FRAME_SECONDS);
                ui::probe::begin_frame();
                ImGui::NewFrame();
                app.update();
                ImGui::Render();
                pacer.frame_drawn(now);
                now += FRAME_SECONDS;
                ++drawn;
            }
            // Time passes between keystrokes; the caret's blink frames are not the keystroke's.
            now += 0.2;
            return drawn;
        };
        event(ui::EVENT_INPUT);
        const ui::probe::Item* box = nullptr;
        for (const ui::probe::Item& item : ui::probe::items())
            if (item.kind == ui::probe::Kind::multiline_edit && item.label == "MainEditor_editor") box = &item;
        if (box == nullptr) bench::fail("pacing bench: no document text box");
        // Near its top left: at 800 x 600 its right part lies under other windows.
        io.MousePos = ImVec2(box->min.x + 40, box->min.y + 40);
        event(ui::EVENT_NOTICE);
        io.MouseDown[0] = true;
        event(ui::EVENT_INPUT);
        io.MouseDown[0] = false;
        event(ui::EVENT_INPUT);
        if (!io.WantTextInput) bench::fail("pacing bench: the text box did not take the keyboard");
        const std::size_t before = app.content_editor.section.content.size();
        for (int i = 0; i < KEYSTROKES; ++i) {
            ui::add_typed_character(static_cast<char32_t>('a' + i % 26));
            frames += event(ui::EVENT_INPUT);
        }
        if (app.content_editor.section.content.size() != before + KEYSTROKES)
            bench::fail("pacing bench: the typed characters did not arrive");
        sum = frames;
    }
    ImGui::DestroyContext(context);
    bench::clean_up();
    std::printf("frames per keystroke: %.1f\n", sum / KEYSTROKES);
    std::printf("(%d characters typed into a document of a novel's project; aim: at most 2)\n", KEYSTROKES);
    return 0;
}
