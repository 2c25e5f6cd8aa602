// The document's context menu and the hand-over between document and assistant,
// through the headless driver: a body laid out as the document editor lays it
// out (assistant step, then the main text box with its context menu).
#include <gtest/gtest.h>

#include <string>

#include "editors/content_editor/content_assistant_view.hpp"
#include "support/ui_driver.hpp"
#include "ui/panels.hpp"
#include "ui/widgets.hpp"

namespace velmora {
namespace {

using testing_support::UiDriver;

// No server listens on port 1: a request there is refused at once.
constexpr const char* REFUSING_SERVER = "http://127.0.0.1:1";

struct EditorBody {
    ContentEditor editor;
    ProjectSettings settings;

    EditorBody() {
        ContentSection section = new_content_section();
        section.title = "Intro";
        section.content = "Once upon a time.";
        section.saved = true;
        editor = content_editor_from_section(std::move(section));
        settings = default_project_settings();
        settings.global_settings = default_editor_settings();
        settings.global_settings.llm_api_uri = REFUSING_SERVER;
    }

    void draw() {
        testing_support::in_window("Editor", [&] {
            ui::begin_area("body");
            if (editor.assistant) content_assistant_step(editor, settings);
            ui::begin_central_panel("main");
            if (ui::text_edit_multiline("##MainEditor_editor", editor.section.content, "Type here..."))
                editor.section.saved = false;
            show_content_context_menu(editor, settings);
            ui::end_central_panel();
            ui::end_area();
        });
    }

    GenerationState state() { return editor.assistant->state.lock()->state; }
    void set_state(GenerationState s) { editor.assistant->state.lock()->state = s; }
    void set_output(std::string text) { *editor.assistant->output.lock() = std::move(text); }
};

class ContentAssistant : public ::testing::Test {
protected:
    EditorBody body;
    UiDriver ui{[this] { body.draw(); }};

    void open_assistant() {
        ui.frame();
        ASSERT_TRUE(ui.right_click("MainEditor_editor"));
        ASSERT_TRUE(ui.click("AI Actions"));
        ASSERT_TRUE(ui.click("AI Assistant"));
        ASSERT_TRUE(body.editor.assistant.has_value()) << ui.dump();
    }
};

TEST_F(ContentAssistant, OpeningTheMenuMarksTheDocumentUnsaved) {
    ui.frame(2);
    ASSERT_TRUE(body.editor.section.saved) << "drawing alone changes nothing";
    ASSERT_TRUE(ui.right_click("MainEditor_editor"));
    EXPECT_TRUE(ui.shows("AI Actions")) << ui.dump();
    EXPECT_FALSE(body.editor.section.saved);
    EXPECT_EQ(body.editor.section.content, "Once upon a time.");
    EXPECT_FALSE(body.editor.assistant.has_value());
}

TEST_F(ContentAssistant, AssistantEntryFollowsTheProbe) {
    struct Case {
        const char* name;
        bool ai_enabled;
        bool offered;
    };
    for (const Case& c : {Case{"AI on", true, true}, Case{"AI off, no server", false, false}}) {
        SCOPED_TRACE(c.name);
        body.settings.global_settings.ai_enabled = c.ai_enabled;
        body.editor.assistant.reset();
        ui.press_key(testing_support::keys::escape);
        ASSERT_TRUE(ui.right_click("MainEditor_editor"));
        ASSERT_TRUE(ui.click("AI Actions"));
        const ui::probe::Item* entry = ui.find("AI Assistant");
        ASSERT_NE(entry, nullptr) << "shown either way:\n" << ui.dump();
        EXPECT_EQ(entry->disabled, !c.offered);
        ASSERT_TRUE(ui.click("AI Assistant"));
        EXPECT_EQ(body.editor.assistant.has_value(), c.offered);
        EXPECT_EQ(body.settings.global_settings.ai_enabled, c.ai_enabled) << "no answer leaves the switch alone";
    }
}

TEST_F(ContentAssistant, PickingTheEntryAgainResetsTheAssistant) {
    ASSERT_NO_FATAL_FAILURE(open_assistant());
    AssistantState& first = *body.editor.assistant;
    EXPECT_EQ(first.text, "Once upon a time.");
    first.instruction = "Make it scary";
    first.context = "Foxes";
    first.max_tokens = 512;
    first.reasoning_effort = ReasoningEffort::High;
    first.model = "tiny";
    body.set_output("generated");
    *first.reasoning.lock() = "thought";
    const Shared<std::string> old_output = first.output;

    ASSERT_NO_FATAL_FAILURE(open_assistant());
    const AssistantState& again = *body.editor.assistant;
    EXPECT_EQ(again.instruction, "");
    EXPECT_EQ(again.context, "");
    EXPECT_EQ(again.max_tokens, 2048u);
    EXPECT_EQ(again.reasoning_effort, ReasoningEffort::Low);
    EXPECT_EQ(again.model, "");
    EXPECT_EQ(*again.output.lock(), "");
    EXPECT_EQ(*again.reasoning.lock(), "");
    EXPECT_FALSE(again.output.shares_with(old_output)) << "a running generation of the old one writes elsewhere";
    EXPECT_TRUE(ui.shows("Writing Instructions")) << ui.dump();
}

TEST_F(ContentAssistant, TheAssistantFollowsTheDocumentText) {
    ASSERT_NO_FATAL_FAILURE(open_assistant());
    ASSERT_TRUE(ui.click("MainEditor_editor"));
    ui.press_key(testing_support::keys::end, {.ctrl = true});
    ui.type(" The end.");
    EXPECT_EQ(body.editor.assistant->text, "Once upon a time. The end.");
}

TEST_F(ContentAssistant, InsertAppendsTheGeneratedTextEachTime) {
    struct Case {
        const char* name;
        std::string output;
        int inserts;
        std::string content;
    };
    const Case cases[] = {
        {"one insert", " And then?", 1, "Once upon a time. And then?"},
        {"two inserts in a row", " Again.", 2, "Once upon a time. Again. Again."},
        {"empty output", "", 1, "Once upon a time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        body.editor.section.content = "Once upon a time.";
        ASSERT_NO_FATAL_FAILURE(open_assistant());
        body.editor.section.saved = true;
        body.set_output(c.output);
        for (int i = 0; i < c.inserts; ++i) ASSERT_TRUE(ui.click("Insert"));
        EXPECT_EQ(body.editor.section.content, c.content);
        EXPECT_FALSE(body.editor.section.saved) << "an insert marks the document unsaved, even an empty one";
        EXPECT_EQ(body.state(), GenerationState::Idle);
        EXPECT_EQ(*body.editor.assistant->output.lock(), c.output) << "the output stays for another insert";
    }
}

TEST_F(ContentAssistant, RequestsAreAnsweredInTheFrameTheyAreMade) {
    ASSERT_NO_FATAL_FAILURE(open_assistant());
    body.set_output("partial");
    for (GenerationState request : {GenerationState::InsertRequested, GenerationState::CancelRequested}) {
        body.set_state(request);
        ui.frame();
        EXPECT_EQ(body.state(), GenerationState::Idle);
    }
    EXPECT_EQ(body.editor.section.content, "Once upon a time.partial");
}

}  // namespace
}  // namespace velmora
