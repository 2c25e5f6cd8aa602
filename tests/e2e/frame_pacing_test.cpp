// The event loop's pacing, headless: after the frames the pacer asks for, a
// further frame would draw exactly the same, and an event costs few frames.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "support/headless_context.hpp"
#include "ui/frame_pacing.hpp"
#include "ui/runner.hpp"

namespace velmora::ui {
namespace {

// One frame's step at 60 frames a second. Each drawn frame moves the fake clock `now` on by this
// step, so the pacer's due times are compared against simulated time only.
constexpr double FRAME_SECONDS = 1.0 / 60.0;

// Hashes what the last Render produced: vertices, indices and each command's clip rectangle. Equal
// hashes stand for "drew the same". Commands are compared only by their clip rectangles, so a
// frame that differs only in other command fields hashes the same.
std::uint64_t drawn() {
    // Each byte is xored into h and h is then multiplied, wrapping as unsigned 64-bit arithmetic
    // does.
    std::uint64_t h = 1469598103934665603ull;
    const auto add = [&h](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    };
    // The draw data is only valid after ImGui::Render, which is why frame() calls this last.
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        add(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        add(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& cmd : list->CmdBuffer) add(&cmd.ClipRect, sizeof cmd.ClipRect);
    }
    return h;
}

// The fixture holds one headless context, a pacer and the fake clock. Tests set `draw` and feed
// events through settle, which draws only the frames the pacer says are due by `now`.
class Paced : public ::testing::Test {
protected:
    void SetUp() override {
        context = testing_support::create_headless_context();
        // This first settle runs with `draw` still empty, so the pacer has a drawn frame behind it
        // before any test sets its scene.
        settle(EVENT_INPUT);
    }
    void TearDown() override { ImGui::DestroyContext(context); }

    // Draws `draw` at a fixed delta and reports the frame to the pacer at the time before the
    // clock advances. The next due time is therefore measured from the start of this frame.
    // Returns the frame's hash.
    std::uint64_t frame() {
        ImGui::GetIO().DeltaTime = static_cast<float>(FRAME_SECONDS);
        ImGui::NewFrame();
        if (draw) draw();
        ImGui::Render();
        pacer.frame_drawn(now);
        now += FRAME_SECONDS;
        return drawn();
    }
    // Notes the event and draws the frames that are due at once; their count.
    int settle(unsigned event) {
        pacer.note(event);
        int frames = 0;
        // The cap of 20 ends a pacer that keeps asking for a frame at once. A frame-counting test
        // then sees 20 instead of hanging.
        while (frames < 20) {
            const auto due = pacer.next_frame();
            // No due time means the loop would wait for the next event. A time after `now` is a
            // timer, such as the caret's blink, which settle leaves pending rather than jumping
            // the clock to it.
            if (!due || *due > now) break;
            last = frame();
            ++frames;
        }
        return frames;
    }
    // After the paced frames: one more draws the same.
    void expect_settled(const char* what) {
        // The extra frame also advances the clock and is reported to the pacer, so later settles
        // start after it.
        const std::uint64_t before = last;
        EXPECT_EQ(frame(), before) << what << ": a further frame drew something else";
    }

    ImGuiContext* context = nullptr;
    FramePacer pacer;
    std::function<void()> draw;
    double now = 0.0;
    std::uint64_t last = 0;
};

// Each scene and event, and what a frame must not leave stale.
TEST_F(Paced, NoStateIsLeftStaleAfterTheFramesDrawn) {
    // Each flag is set by a widget during one frame and read by drawing in a later frame; that
    // later frame is the one the pacer must not skip.
    bool changed = false;
    std::string text;
    bool grown = false;
    draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("Main", nullptr, ImGuiWindowFlags_NoDecoration);
        // Drawn before the box that changes it, as an editor's "unsaved" mark is.
        ImGui::TextUnformatted(changed ? "* Unsaved" : "Saved");
        if (ImGui::InputText("##line", &text)) changed = true;
        ImGui::SetCursorPos(ImVec2(20, 100));
        ImGui::Button("Hover me", ImVec2(120, 30));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("A tooltip that sizes itself");
        ImGui::SetCursorPos(ImVec2(20, 200));
        if (ImGui::Button("Open", ImVec2(120, 30))) ImGui::OpenPopup("menu");
        if (ImGui::BeginPopup("menu")) {
            ImGui::TextUnformatted("A popup that measures itself first");
            if (ImGui::Button("Grow")) grown = true;
            if (grown) ImGui::TextUnformatted("and a longer line that widens the popup once it is there");
            ImGui::EndPopup();
        }
        ImGui::End();
    };
    settle(EVENT_INPUT);
    ImGuiIO& io = ImGui::GetIO();
    // A click is a move, a press and a release, each settled as the loop would after that event.
    // The return value is the number of frames the release cost.
    const auto click = [&](ImVec2 at) {
        io.MousePos = at;
        settle(EVENT_NOTICE);
        io.MouseDown[0] = true;
        settle(EVENT_INPUT);
        io.MouseDown[0] = false;
        return settle(EVENT_INPUT);
    };

    // This point lies inside "Hover me", which spans (20,100) to (140,130), so its tooltip shows.
    io.MousePos = ImVec2(80, 115);
    settle(EVENT_NOTICE);
    expect_settled("hovering a button that shows a tooltip");

    io.MousePos = ImVec2(500, 500);
    settle(EVENT_NOTICE);
    expect_settled("leaving it");

    // (80,215) lies inside "Open", which spans (20,200) to (140,230).
    click(ImVec2(80, 215));
    expect_settled("a popup opening");
    ASSERT_TRUE(ImGui::IsPopupOpen("menu", ImGuiPopupFlags_AnyPopupId));

    // The popup's button: its first line, then the button under it.
    click(ImVec2(90, 250));
    expect_settled("a popup growing to fit what it shows");

    click(ImVec2(600, 550));  // closes the popup
    expect_settled("a popup closing");

    click(ImVec2(100, 30));  // into the text box
    io.AddInputCharacter('a');
    settle(EVENT_INPUT);
    expect_settled("typing changes what was drawn before the box");
    EXPECT_TRUE(changed);
}

TEST_F(Paced, AKeystrokeCostsTwoFramesAndAMoveOverNothingOne) {
    std::string text;
    draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("Main", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::InputText("##line", &text);
        ImGui::End();
    };
    settle(EVENT_INPUT);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(100, 15);
    settle(EVENT_NOTICE);
    io.MouseDown[0] = true;
    settle(EVENT_INPUT);
    io.MouseDown[0] = false;
    settle(EVENT_INPUT);
    for (char c : std::string("abc")) {
        io.AddInputCharacter(static_cast<unsigned char>(c));
        EXPECT_EQ(settle(EVENT_INPUT), 2) << "typing '" << c << "'";
    }
    EXPECT_EQ(text, "abc");
    io.MousePos = ImVec2(400, 400);
    EXPECT_EQ(settle(EVENT_NOTICE), 2) << "the pointer left the box: its hover ends";
    io.MousePos = ImVec2(420, 420);
    EXPECT_EQ(settle(EVENT_NOTICE), 1) << "the pointer moved over nothing";
    // The focused box blinks its caret: a frame is due later, not at once.
    const auto due = pacer.next_frame();
    ASSERT_TRUE(due.has_value());
    EXPECT_GT(*due, now);
}

// The Dummy grows by one each frame, so the window's content never stops changing. Pacing must
// still come to rest, and afterwards no frame is due.
TEST_F(Paced, AStateThatMovesEveryFrameStillLetsTheLoopRest) {
    int grown = 0;
    draw = [&] {
        ImGui::Begin("Growing");
        ImGui::Dummy(ImVec2(10.0f, static_cast<float>(++grown)));
        ImGui::End();
    };
    EXPECT_LE(settle(EVENT_NOTICE), 9);
    EXPECT_FALSE(pacer.next_frame().has_value());
}

TEST_F(Paced, AnAnimationAsksForItsOwnPace) {
    draw = [] { request_repaint(1.0 / 30.0); };
    settle(EVENT_INPUT);
    // settle moved `now` one step past the frame it drew. Subtracting that step gives the frame's
    // own time, which is the base for the requested 1/30 s.
    const double drawn_at = now - FRAME_SECONDS;
    const auto due = pacer.next_frame();
    ASSERT_TRUE(due.has_value());
    EXPECT_NEAR(*due - drawn_at, 1.0 / 30.0, 1e-9);
    // While it animates, news waits for its next frame and input does not.
    pacer.note(EVENT_NOTICE);
    EXPECT_NEAR(*pacer.next_frame() - drawn_at, 1.0 / 30.0, 1e-9);
    pacer.note(EVENT_INPUT);
    // Input is due at once, which the pacer reports as time 0.
    EXPECT_EQ(*pacer.next_frame(), 0.0);
    draw = [] { request_repaint(); };
    settle(EVENT_NOTICE);
    EXPECT_NEAR(*pacer.next_frame() - (now - FRAME_SECONDS), 1.0 / 60.0, 1e-9) << "at most 60 frames a second";
    // With nothing drawn, nothing requests a repaint.
    draw = nullptr;
    settle(EVENT_NOTICE);
    EXPECT_FALSE(pacer.next_frame().has_value()) << "nothing asks: the loop waits for events";
}

}  // namespace
}  // namespace velmora::ui
