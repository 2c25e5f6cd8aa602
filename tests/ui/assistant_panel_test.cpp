// The assistant panel through the headless driver: its settings, its controls
// in each generation state, and what each button does to the shared values.
#include <gtest/gtest.h>

#include <string>

#include "llm_integration/content_llm/assistant_panel_view.hpp"
#include "support/ui_driver.hpp"
#include "ui/icons.hpp"
#include "ui/panels.hpp"
#include "ui/runner.hpp"

namespace velmora {
namespace {

using testing_support::UiDriver;

// The label of the generate button, used both as an address and with shows().
constexpr const char* GENERATE = "Generate " ICON_GENERATE;

// Each test draws the panel inside a "body" area of an 800 x 600 Editor window. The assistant and
// settings are members read by the callback and by the assertions.
class AssistantPanel : public ::testing::Test {
protected:
    AssistantState assistant = new_assistant_state("Once upon a time.");
    ProjectSettings settings = [] {
        ProjectSettings s = default_project_settings();
        s.global_settings = default_editor_settings();
        // Refused at once: a generation started here ends quickly.
        s.global_settings.llm_api_uri = "http://127.0.0.1:1";
        return s;
    }();
    UiDriver ui{[this] {
        testing_support::in_window("Editor", [&] {
            ui::begin_area("body");
            show_assistant_panel(assistant, settings);
            ui::end_area();
        });
    }};

    // Each accessor holds the lock only for its own read, so no lock is held while frames run.
    GenerationState state() { return assistant.state.lock()->state; }
    // Runs one frame, so the controls match the new state before the test acts.
    void set_state(GenerationState s) {
        assistant.state.lock()->state = s;
        ui.frame();
    }
    std::string output() { return *assistant.output.lock(); }
    std::string reasoning() { return *assistant.reasoning.lock(); }
};

TEST_F(AssistantPanel, ANewAssistantShowsItsDefaultsAndBothHints) {
    ui.frame(2);
    for (const char* text : {"(The model will see current file content)", "Max Tokens", "Temperature",
                             "Reasoning effort", "Model override", GENERATE, "Idle", "Insert", "Clear",
                             "Writing Instructions", "Any additional context?", "Reasoning will appear here...",
                             "Content will appear here..."})
        EXPECT_TRUE(ui.shows(text)) << text << "\n" << ui.dump();
    const auto* effort = ui.find("reasoning_effort");
    ASSERT_NE(effort, nullptr);
    // The effort combo shows Low on a new assistant.
    EXPECT_EQ(effort->value, "Low");
    // The output area sits below the instruction and context boxes.
    const auto* instruction = ui.find("instruction");
    const auto* insert = ui.find("Insert");
    ASSERT_TRUE(instruction && insert);
    // Compares the bottom of the instruction box with the top of the Insert button.
    EXPECT_LT(instruction->max.y, insert->min.y);
}

TEST_F(AssistantPanel, NothingIsDrawnWhileClosed) {
    assistant.open = false;
    ui.frame(2);
    EXPECT_FALSE(ui.shows("Insert"));
}

TEST_F(AssistantPanel, ControlsFollowTheGenerationState) {
    struct Case {
        GenerationState state;
        bool generating;
    };
    for (const Case& c : {Case{GenerationState::Idle, false}, Case{GenerationState::Generating, true}}) {
        SCOPED_TRACE(c.generating ? "Generating" : "Idle");
        set_state(c.state);
        (void)ui::take_repaint_delay();
        ui.frame();
        for (const char* text : {"Cancel", "Stop", "spinner", "Generating..."}) EXPECT_EQ(ui.shows(text), c.generating) << text;
        for (const char* text : {GENERATE, "Idle"}) EXPECT_EQ(ui.shows(text), !c.generating) << text;
        EXPECT_TRUE(ui.shows("Insert") && ui.shows("Clear"));
        EXPECT_EQ(ui::take_repaint_delay().has_value(), c.generating) << "frames keep coming while generating, and only then";
    }
}

TEST_F(AssistantPanel, DragsStayWithinTheirLimits) {
    struct Case {
        const char* address;
        float dx;
    };
    ui.frame();
    // Drags far past each end. -300 points pins max_tokens at its floor of 128, and temperature
    // ends at 0 after going up and then down.
    for (const Case& c : {Case{"max_tokens", -300.0f}, Case{"temperature", 300.0f}, Case{"temperature", -300.0f}}) {
        SCOPED_TRACE(std::string(c.address) + (c.dx < 0 ? " down" : " up"));
        ASSERT_TRUE(ui.drag(c.address, ImVec2(c.dx, 0.0f)));
        ui.frame(30);  // so the next press is no double click, which would start typing
    }
    EXPECT_EQ(assistant.max_tokens, 128u);
    EXPECT_EQ(assistant.temperature, 0.0f);
    ASSERT_TRUE(ui.drag("max_tokens", ImVec2(20.0f, 0.0f)));
    EXPECT_GT(assistant.max_tokens, 128u) << "dragging moves it by 128 a point";
    // The value stays a multiple of 128 after dragging.
    EXPECT_EQ(assistant.max_tokens % 128, 0u);
}

TEST_F(AssistantPanel, PickingAReasoningEffortSetsIt) {
    ui.frame();
    ASSERT_TRUE(ui.click("reasoning_effort"));
    // Clicking the combo opens its list, and all four choices must be found before one is picked.
    for (const char* choice : {"Minimal", "Low", "Medium", "High"}) EXPECT_NE(ui.find(choice), nullptr) << choice;
    ASSERT_TRUE(ui.click("High"));
    EXPECT_EQ(assistant.reasoning_effort, ReasoningEffort::High);
    const auto* effort = ui.find("reasoning_effort");
    ASSERT_NE(effort, nullptr);
    EXPECT_EQ(effort->value, "High");
}

TEST_F(AssistantPanel, TheBoxesEditTheirFields) {
    struct Case {
        const char* address;
        std::string AssistantState::*field;
    };
    ui.frame();
    // Each box is clicked and typed into, and the text must land in the matching field, reached
    // through a member pointer.
    for (const Case& c : {Case{"instruction", &AssistantState::instruction}, Case{"context", &AssistantState::context},
                          Case{"model", &AssistantState::model}}) {
        SCOPED_TRACE(c.address);
        ASSERT_TRUE(ui.click(c.address));
        ui.type("foxes");
        EXPECT_EQ(assistant.*c.field, "foxes");
    }
    // Once the instruction holds text, "Writing Instructions" is no longer drawn.
    EXPECT_FALSE(ui.shows("Writing Instructions"));
}

TEST_F(AssistantPanel, StopKeepsWhatWasGeneratedAndCancelDiscardsIt) {
    struct Case {
        const char* button;
        std::string output, reasoning;
    };
    // Stop keeps both panes and Cancel empties both; either way the state leaves Generating.
    for (const Case& c : {Case{"Stop", "Some text", "Some thought"}, Case{"Cancel", "", ""}}) {
        SCOPED_TRACE(c.button);
        *assistant.output.lock() = "Some text";
        *assistant.reasoning.lock() = "Some thought";
        set_state(GenerationState::Generating);
        ASSERT_TRUE(ui.click(c.button));
        EXPECT_EQ(output(), c.output);
        EXPECT_EQ(reasoning(), c.reasoning);
        EXPECT_NE(state(), GenerationState::Generating);
    }
}

// Clicks by hand instead of with click(), so the check runs right after the frame in which the
// click acts, without click()'s extra frame.
TEST_F(AssistantPanel, StopOffersGenerateInTheSameFrame) {
    set_state(GenerationState::Generating);
    const auto* stop = ui.find("Stop");
    ASSERT_NE(stop, nullptr);
    ImGui::GetIO().MousePos = ImVec2((stop->min.x + stop->max.x) / 2, (stop->min.y + stop->max.y) / 2);
    ui.frame();
    ImGui::GetIO().MouseDown[0] = true;
    ui.frame();
    ImGui::GetIO().MouseDown[0] = false;
    ui.frame();  // the click acts while this frame is drawn
    EXPECT_EQ(state(), GenerationState::Idle);
    // The Generate button and "Idle" must already be drawn in that same frame.
    EXPECT_TRUE(ui.shows(GENERATE) && ui.shows("Idle")) << "after the group it ends:\n" << ui.dump();
}

TEST_F(AssistantPanel, InsertLeavesItsRequestAndClearEmptiesBothPanes) {
    *assistant.output.lock() = "Some text";
    *assistant.reasoning.lock() = "Some thought";
    set_state(GenerationState::Generating);
    ASSERT_TRUE(ui.click("Insert"));
    EXPECT_EQ(state(), GenerationState::InsertRequested) << "answered by the document's step, not by the panel";
    ASSERT_TRUE(ui.click("Clear"));
    EXPECT_EQ(output(), "");
    EXPECT_EQ(reasoning(), "");
    EXPECT_TRUE(ui.shows("Reasoning will appear here...") && ui.shows("Content will appear here..."));
}

TEST_F(AssistantPanel, GenerateEmptiesTheOutputAndKeepsTheReasoning) {
    *assistant.output.lock() = "Old text";
    *assistant.reasoning.lock() = "Old thought";
    ui.frame();
    ASSERT_TRUE(ui.click(GENERATE));
    EXPECT_EQ(output(), "");
    // The reasoning must still begin with the old text, though more may follow it.
    EXPECT_EQ(reasoning().rfind("Old thought", 0), 0u);
}

}  // namespace
}  // namespace velmora
