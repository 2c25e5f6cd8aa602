// The document editor's frame while its "AI Actions" sub-menu is open and the
// reachability probe waits on a local server that accepts and never answers,
// against the floor of the same frame with no menu open, drawn headless in the
// same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>

#include "editors/content_editor/content_editor_view.hpp"
#include "support/generated_project.hpp"
#include "support/headless_context.hpp"
#include "support/sse_server.hpp"
#include "ui/image.hpp"
#include "ui/probe.hpp"

using namespace velmora;

namespace {

// Each timed pass records this many frames; the floor gets two passes, so its median is taken over
// twice as many samples as the waiting one.
constexpr int FRAMES = 200;
// This is both the headless display size and the fixed size of the editor window, which is pinned
// at the origin, so item rectangles land in the same place every frame.
const ImVec2 AREA(800.0f, 600.0f);

// Linear search of the items the probe recorded in the latest frame for the first one with exactly
// this label. It returns nullptr when nothing with that label was drawn, which is how the bench
// tells whether a menu is open.
const ui::probe::Item* shown(std::string_view label) {
    for (const ui::probe::Item& item : ui::probe::items())
        if (item.label == label) return &item;
    return nullptr;
}

// Centre of the item's rectangle: min (10, 20) and max (30, 40) give (20, 30).
ImVec2 middle(const ui::probe::Item& item) {
    return ImVec2((item.min.x + item.max.x) / 2.0f, (item.min.y + item.max.y) / 2.0f);
}

}  // namespace

int main() {
    // Nothing can be drawn without the font atlas. The work folder does not exist yet, so this
    // fail has nothing to remove.
    if (testing_support::shared_font_atlas() == nullptr) bench::fail("probe bench: the fonts cannot be loaded");
    bench::enter_work_dir("probe-bench");
    // Every image upload yields an empty texture id, so drawing needs no graphics device.
    ui::set_texture_uploader([](const unsigned char*, int, int) { return ImTextureID{}; });
    testing_support::SilentServer silent;

    ProjectSettings settings = default_project_settings();
    settings.global_settings = default_editor_settings();
    settings.global_settings.ai_enabled = false;
    // The reachability probe's requests go to the silent server; its connection count is read
    // after the waiting pass.
    settings.global_settings.llm_api_uri = silent.base();
    ContentSection section = new_content_section();
    section.title = "The Lighthouse";
    // A 20 KiB document (seed 3), so the frame draws a body of text of a realistic size.
    section.content = bench::prose(20 * 1024, 3);
    ContentEditor editor = content_editor_from_section(std::move(section));

    ImGuiContext* context = testing_support::create_headless_context(AREA);
    // With the probe on, each frame records item labels, rectangles and disabled flags for shown()
    // to read.
    ui::probe::set_enabled(true);
    ImGuiIO& io = ImGui::GetIO();
    // One complete frame, from the probe's reset through Render, timed in milliseconds. The window
    // has no decoration and cannot move, so hovering stays where the pointer is put.
    const auto frame = [&] {
        const auto start = std::chrono::steady_clock::now();
        ui::probe::begin_frame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(AREA);
        ImGui::Begin("Editor", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        show_content_editor(editor, settings);
        ImGui::End();
        ImGui::Render();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> floor, waiting;
    // After every timed frame, the sub-menu's state must match menu_open. When open, "AI
    // Assistant" must be present and disabled; when closed, it must be absent. Otherwise the bench
    // stops with the frame index, so no sample mixes the two states.
    const auto timed = [&](std::vector<double>& into, bool menu_open) {
        for (int i = 0; i < FRAMES; ++i) {
            into.push_back(frame());
            const ui::probe::Item* entry = shown("AI Assistant");
            if ((entry != nullptr) != menu_open || (entry != nullptr && !entry->disabled))
                bench::fail(std::string("probe bench: the sub-menu changed while timed, ") + (menu_open ? "open" : "closed") + " " + std::to_string(i));
        }
    };

    // Ten untimed frames let the layout settle before the text box is looked up.
    for (int i = 0; i < 10; ++i) frame();
    const ui::probe::Item* box = shown("MainEditor_editor");
    if (box == nullptr) bench::fail("probe bench: no document text box");
    // The pointer sits 40 px inside the text box's corner, the same spot used for the second floor
    // pass.
    io.MousePos = ImVec2(box->min.x + 40.0f, box->min.y + 40.0f);
    timed(floor, false);

    // Its context menu, then the pointer over "AI Actions" until the sub-menu shows.
    frame();
    // The right button is down for one frame and up the next, so ImGui sees both a press and a
    // release over the text box.
    io.MouseDown[1] = true;
    frame();
    io.MouseDown[1] = false;
    frame();
    const ui::probe::Item* actions = shown("AI Actions");
    if (actions == nullptr) bench::fail("probe bench: no context menu");
    io.MousePos = middle(*actions);
    // Hovering "AI Actions" opens its sub-menu after a delay. At most 20 frames are spent waiting,
    // and the loop stops as soon as the entry appears.
    for (int i = 0; i < 20 && shown("AI Assistant") == nullptr; ++i) frame();
    const ui::probe::Item* entry = shown("AI Assistant");
    if (entry == nullptr || !entry->disabled) bench::fail("probe bench: the sub-menu did not open with its entry disabled");
    // The pointer rests on the disabled entry, and one frame passes before timing so the hover is
    // in place.
    io.MousePos = middle(*entry);
    frame();
    timed(waiting, true);
    // Requests the probe opened to the silent server, counted right after the waiting pass.
    const std::size_t connections = silent.connections();

    // A click beside the menus closes them; the floor again.
    io.MousePos = ImVec2(5.0f, 5.0f);
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    // Back over the text box, with five settling frames; the second floor pass appends to the same
    // vector.
    io.MousePos = ImVec2(box->min.x + 40.0f, box->min.y + 40.0f);
    for (int i = 0; i < 5; ++i) frame();
    timed(floor, false);

    ui::probe::set_enabled(false);
    ImGui::DestroyContext(context);
    const double w = bench::median(waiting);
    const double f = bench::median(floor);
    std::printf("frame while the probe waits: %.2f ms\n", w);
    std::printf("floor, the same frame without the sub-menu open: %.2f ms\n", f);
    // For example, a 6 ms waiting median over a 4 ms floor prints 1.50.
    std::printf("ratio frame while the probe waits / floor: %.2f\n", w / f);
    std::printf("(medians of %d and %d frames; slowest while it waits %.2f ms; %zu request(s) sent to a server on "
                "127.0.0.1 that accepts and never answers; aim: at most 20 ms)\n",
                FRAMES, 2 * FRAMES, *std::ranges::max_element(waiting), connections);
    bench::clean_up();
    return 0;
}
