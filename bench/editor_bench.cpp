// Frame time of the wrapping text box against ImGui's own multi-line box, on
// 200 KB and 1 MB of prose, each box focused by a click as a writer's would be:
// a frame after a typed character, and an idle frame. Every case has its own
// headless context; the cases are drawn in turn, round after round.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "support/generated_project.hpp"
#include "support/headless_context.hpp"
#include "ui/typed_text.hpp"
#include "ui/widgets.hpp"

using namespace velmora;

namespace {

constexpr int ROUNDS = 150;
const ImVec2 AREA(800.0f, 600.0f);
// The document box as the editor places it in the default window.
const ImVec2 BOX(570.0f, 520.0f);

std::string prose(std::size_t bytes) {
    const char* sentences[] = {
        "The quiet harbour lay under a grey sky, and the lantern keeper wrote in her log. ",
        "She counted the boats, the tide and the gulls, and noted each in the margin with care. ",
        "Evening came down slowly over the water. ",
        "One hundred and twelve steps led to the lamp, and she counted them as she always did. ",
        "Nobody on the pier had seen the schooner since the storm of the spring before. ",
    };
    std::string text;
    for (int n = 0; text.size() < bytes; ++n) {
        text += sentences[n % 5];
        if (n % 9 == 8) text += "\n\n";
    }
    text.resize(bytes);
    return text;
}

struct Box {
    ImGuiContext* context = nullptr;
    std::string text;
    bool ours = true;

    void frame() {
        ImGui::SetCurrentContext(context);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(AREA);
        ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        if (ours)
            ui::text_edit_multiline_sized("##text", text, "", BOX);
        else
            ImGui::InputTextMultiline("##text", &text, BOX, ImGuiInputTextFlags_AllowTabInput);
        ImGui::End();
        ImGui::Render();
    }
    // Focused as after a click inside, near the top.
    void focus() {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(200.0f, 60.0f);
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        frame();
    }
    void type() {
        ImGui::SetCurrentContext(context);
        ui::add_typed_character('x');
        frame();
    }
};

}  // namespace

int main() {
    if (testing_support::shared_font_atlas() == nullptr) {
        std::fprintf(stderr, "editor bench: the fonts cannot be loaded\n");
        return 1;
    }
    const std::string small = prose(200 * 1024);
    const std::string large = prose(1024 * 1024);
    std::vector<Box> boxes = {{nullptr, small, true}, {nullptr, large, true}, {nullptr, small, false}, {nullptr, large, false}};
    for (Box& box : boxes) {
        box.context = testing_support::create_headless_context(AREA);
        box.focus();
    }
    std::vector<std::function<void()>> cases;
    for (Box& box : boxes) cases.push_back([&box] { box.type(); });
    cases.push_back([&] { boxes[1].frame(); });
    cases.push_back([&] { boxes[3].frame(); });
    const std::vector<double> ms = bench::median_ms(cases, ROUNDS);

    const std::size_t typed = static_cast<std::size_t>(ROUNDS) + 1;
    for (const Box& box : boxes)
        if (box.text.size() != (&box == &boxes[0] || &box == &boxes[2] ? small.size() : large.size()) + typed) {
            std::fprintf(stderr, "editor bench: a box did not take every typed character\n");
            return 1;
        }
    std::printf("typing frame: wrapped editor 200 KB %.2f ms, 1 MB %.2f ms; ImGui text box 200 KB %.2f ms, 1 MB %.2f ms\n",
                ms[0], ms[1], ms[2], ms[3]);
    std::printf("ratio wrapped editor / ImGui text box at 1 MB: %.2f\n", ms[1] / ms[3]);
    std::printf("idle frame, focused 1 MB document: wrapped editor %.2f ms, ImGui text box %.2f ms\n", ms[4], ms[5]);
    std::printf("(aim: ratio at most 1.00; a typing frame at 1 MB under 4 ms)\n");
    for (Box& box : boxes) ImGui::DestroyContext(box.context);
    return 0;
}
