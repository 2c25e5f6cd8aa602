// Frame time of the document editor on a 200 KB Markdown document, drawn
// headless, against the floor of a bare window holding only a multi-line text
// box of the same text; the three are drawn in turn in the same run. Typing
// with the preview open and without, and how soon the preview shows a key, are
// measured in the real window (preview_keystroke_bench.cpp).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "editors/content_editor/content_editor_view.hpp"
#include "editors/tags/tag.hpp"
#include "store/files.hpp"
#include "support/generated_project.hpp"
#include "support/headless_context.hpp"
#include "ui/image.hpp"
#include "ui/markdown.hpp"

using namespace velmora;

namespace {

constexpr std::size_t DOCUMENT_BYTES = 200 * 1024;
constexpr int WARM_UP_FRAMES = 10;
constexpr int FRAMES = 300;
const ImVec2 AREA(1280.0f, 800.0f);

// The tag picker reads the tags folder every frame: give it a few tags, two of
// them on the document.
std::vector<std::string> write_tags() {
    std::filesystem::create_directories(project_dir() / "tags");
    std::vector<std::string> ids;
    for (const char* name : {"harbour", "draft", "weather"}) {
        Tag tag = create_tag();
        tag.name = name;
        tag.color = {40, 90, 160, 255};
        if (!save_tag(tag)) return {};
        ids.push_back(tag.id);
    }
    ids.pop_back();
    return ids;
}

// One headless context per case, so each keeps its own windows and scroll state.
struct Case {
    ImGuiContext* context;
    std::function<void()> draw;
    std::vector<double> times;

    void frame(bool timed) {
        ImGui::SetCurrentContext(context);
        const auto start = std::chrono::steady_clock::now();
        ImGui::NewFrame();
        draw();
        ImGui::Render();
        const auto end = std::chrono::steady_clock::now();
        if (timed) times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
};

}  // namespace

int main() {
    if (testing_support::shared_font_atlas() == nullptr) {
        std::fprintf(stderr, "document bench: the fonts cannot be loaded\n");
        return 1;
    }
    // No GL here: pictures would need one, and the document has none.
    ui::set_texture_uploader([](const unsigned char*, int, int) { return ImTextureID{}; });
    std::string floor_text = bench::markdown_log(DOCUMENT_BYTES);

    ContentSection section = new_content_section();
    section.title = "The Keeper's Log";
    section.description = "Two hundred kilobytes of harbour";
    section.tags = write_tags();
    section.content = floor_text;
    ContentEditor editor = content_editor_from_section(section);
    ContentEditor previewed = content_editor_from_section(section);
    previewed.preview = true;
    ProjectSettings settings;

    std::vector<Case> cases;
    cases.push_back({testing_support::create_headless_context(AREA), [&] {
                         ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                         ImGui::SetNextWindowSize(AREA);
                         ImGui::Begin("floor", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
                         ImGui::InputTextMultiline("##text", &floor_text, ImGui::GetContentRegionAvail());
                         ImGui::End();
                     }, {}});
    cases.push_back({testing_support::create_headless_context(AREA),
                     [&] { show_content_editor_host(editor, settings); }, {}});
    cases.push_back({testing_support::create_headless_context(AREA),
                     [&] { show_content_editor_host(previewed, settings); }, {}});

    for (int i = 0; i < WARM_UP_FRAMES; ++i) {
        for (Case& c : cases) c.frame(false);
        ui::markdown_wait_for_parses();
    }
    const auto parses = ui::markdown_parse_count();
    for (int i = 0; i < FRAMES; ++i)
        for (Case& c : cases) c.frame(true);
    if (ui::markdown_parse_count() != parses || !previewed.open || !editor.open) {
        std::fprintf(stderr, "document bench: the preview parsed its unchanged text again, or a document closed\n");
        return 1;
    }

    const double median_of_preview = bench::median(cases[2].times);
    const double floor = bench::median(cases[0].times);
    const double plain = bench::median(cases[1].times);
    std::printf("%zu bytes of Markdown in a %.0f x %.0f area, median of %d frames each\n", floor_text.size(), AREA.x,
                AREA.y, FRAMES);
    std::printf("document frame: floor %.2f ms, editor %.2f ms, editor with preview %.2f ms\n", floor, plain,
                median_of_preview);
    std::printf("ratio editor / floor: %.2f\n", plain / floor);
    std::printf("ratio editor with preview / floor: %.2f\n", median_of_preview / floor);
    std::printf("(aim: editor at most 1.30, editor with preview at most 2.00)\n");

    for (Case& c : cases) ImGui::DestroyContext(c.context);
    return 0;
}
