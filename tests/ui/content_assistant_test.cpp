// The document's context menu and the hand-over between document and assistant,
// through the headless driver and the document editor's own body.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "editors/content_editor/content_editor_view.hpp"
#include "support/project_fixture.hpp"
#include "support/sse_server.hpp"
#include "support/ui_driver.hpp"
#include "ui/runner.hpp"

namespace velmora {
namespace {

using testing_support::UiDriver;

// No server listens on port 1: a request there is refused at once.
constexpr const char* REFUSING_SERVER = "http://127.0.0.1:1";

// Holds a saved document and the project settings in one host window. The LLM URI points at the
// refusing server, so any request fails at once.
struct EditorBody {
    ContentEditor editor;
    ProjectSettings settings;
    ImVec2 window_size{800.0f, 600.0f};

    EditorBody() {
        ContentSection section = new_content_section();
        section.title = "Intro";
        section.content = "Once upon a time.";
        // Starting saved lets the tests see when an action marks the document unsaved.
        section.saved = true;
        editor = content_editor_from_section(std::move(section));
        settings = default_project_settings();
        settings.global_settings = default_editor_settings();
        settings.global_settings.llm_api_uri = REFUSING_SERVER;
    }

    void draw() {
        testing_support::in_window("Editor", [&] { show_content_editor(editor, settings); }, window_size);
    }

    // All three helpers go through the assistant optional, so call them only after open_assistant
    // has set it.
    GenerationState state() { return editor.assistant->state.lock()->state; }
    void set_state(GenerationState s) { editor.assistant->state.lock()->state = s; }
    // Sets the text an insert will take, without running any generation.
    void set_output(std::string text) { *editor.assistant->output.lock() = std::move(text); }
};

class ContentAssistant : public testing_support::ProjectFixture {
protected:
    EditorBody body;
    // The driver draws the body each frame. It is declared after body so that body is built first.
    UiDriver ui{[this] { body.draw(); }};

    // ASSERT in a void helper returns only from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void open_assistant() {
        // One frame is drawn first so the text box exists for the right click.
        ui.frame();
        ASSERT_TRUE(ui.right_click("MainEditor_editor"));
        ASSERT_TRUE(ui.click("AI Actions"));
        ASSERT_TRUE(ui.click("AI Assistant"));
        ASSERT_TRUE(body.editor.assistant.has_value()) << ui.dump();
    }
};

TEST_F(ContentAssistant, OpeningTheMenuMarksTheDocumentUnsaved) {
    // Two frames of plain drawing must leave the saved flag alone. Only the menu's opening changes
    // it.
    ui.frame(2);
    ASSERT_TRUE(body.editor.section.saved) << "drawing alone changes nothing";
    ASSERT_TRUE(ui.right_click("MainEditor_editor"));
    EXPECT_TRUE(ui.shows("AI Actions")) << ui.dump();
    EXPECT_FALSE(body.editor.section.saved);
    EXPECT_EQ(body.editor.section.content, "Once upon a time.");
    EXPECT_FALSE(body.editor.assistant.has_value());
}

// The frames the event loop would draw while the probe's worker runs: one
// after each wake-up, none otherwise. True once the entry is enabled.
bool entry_enabled_after_wakes(UiDriver& ui, std::chrono::milliseconds within) {
    // Waits until the deadline for the entry to become enabled, drawing a frame only when the loop
    // reports a wake-up.
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const ui::probe::Item* entry = ui.find("AI Assistant"); entry != nullptr && !entry->disabled) return true;
        if (ui::take_loop_events() != 0) {
            ui.frame();
        } else {
            // Sleeps briefly between polls so the wait does not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return false;
}

// Each case sets AI on or off and either the answering server or the refusing one, then opens the
// menu. It checks whether the entry is enabled at once, whether it becomes enabled later, and
// whether picking it opens the assistant.
TEST_F(ContentAssistant, AssistantEntryFollowsTheProbe) {
    testing_support::SseServer server;
    // The answer waits for the gate, so the entry is seen disabled before it comes.
    server.add({.status = 404,
                .pieces = {{.bytes = "not here"}},
                .chunked = false,
                .content_type = "text/plain",
                .head_gate = 0});
    // offered means the entry ends up enabled and picking it opens the assistant.
    struct Case {
        const char* name;
        bool ai_enabled;
        bool server_answers;
        bool offered;
    };
    // With AI on, the entry is enabled at once. With AI off, a refused request leaves it disabled,
    // while any answer from the server enables it, even a 404.
    const Case cases[] = {
        {"AI on", true, false, true},
        {"AI off, no server", false, false, false},
        {"AI off, a server answering 404", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        body.settings.global_settings.ai_enabled = c.ai_enabled;
        body.settings.global_settings.llm_api_uri = c.server_answers ? server.base() : REFUSING_SERVER;
        // The assistant is cleared and any open menu closed, so each case starts from a closed
        // menu and no assistant.
        body.editor.assistant.reset();
        ui.press_key(testing_support::keys::escape);
        ASSERT_TRUE(ui.right_click("MainEditor_editor"));
        // Discards wake-ups left from earlier cases, so the wait below responds only to this case.
        ui::take_loop_events();
        ASSERT_TRUE(ui.click("AI Actions"));
        const ui::probe::Item* entry = ui.find("AI Assistant");
        ASSERT_NE(entry, nullptr) << "shown either way:\n" << ui.dump();
        // Without AI on, the entry waits for the server's answer, which wakes the loop.
        EXPECT_EQ(entry->disabled, !c.ai_enabled);
        // Lets the server send its answer, after the entry has been seen disabled.
        if (c.server_answers) server.open_gate(0);
        // Offered cases get 5 seconds to see the entry enabled. The other case waits 300 ms and
        // must never see it enabled.
        EXPECT_EQ(entry_enabled_after_wakes(ui, c.offered ? std::chrono::seconds(5) : std::chrono::milliseconds(300)),
                  c.offered);
        // The click is made in every case; when the entry stays disabled, it must not open the
        // assistant.
        ASSERT_TRUE(ui.click("AI Assistant"));
        EXPECT_EQ(body.editor.assistant.has_value(), c.offered);
        EXPECT_EQ(body.settings.global_settings.ai_enabled, c.offered) << "an answer switches AI on, none leaves it";
    }
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // The first request the probe makes goes to /v1/models.
    EXPECT_EQ(requests.front().path, "/v1/models");
}

TEST_F(ContentAssistant, AServerThatNeverAnswersLeavesTheFrameFree) {
    testing_support::SilentServer silent;
    // With AI off, opening the menu starts a probe of the server.
    body.settings.global_settings.ai_enabled = false;
    body.settings.global_settings.llm_api_uri = silent.base();
    ui.frame();
    ASSERT_TRUE(ui.right_click("MainEditor_editor"));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ui.click("AI Actions"));
    // Waits until the probe has connected, so the frames below run while the request is pending.
    ASSERT_TRUE(silent.wait_for_connections(1));
    // Thirty frames must finish within 3 seconds of the click. A frame that blocked on the pending
    // request would run past that.
    ui.frame(30);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "a frame waited for the server";
    const ui::probe::Item* entry = ui.find("AI Assistant");
    ASSERT_NE(entry, nullptr) << ui.dump();
    EXPECT_TRUE(entry->disabled);
    // Drawing more frames must not start a second probe while the first is still pending.
    EXPECT_EQ(silent.connections(), 1u) << "one request at a time";
    EXPECT_EQ(body.settings.global_settings.ai_enabled, std::optional<bool>(false));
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
    // A copy of the old output handle is kept, to check that the reset assistant writes to a
    // different buffer.
    const Shared<std::string> old_output = first.output;

    ASSERT_NO_FATAL_FAILURE(open_assistant());
    const AssistantState& again = *body.editor.assistant;
    EXPECT_EQ(again.instruction, "");
    EXPECT_EQ(again.context, "");
    // The defaults after the reset are 2048 tokens, low reasoning effort, and empty text fields.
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
    // Ctrl+End moves the caret to the end of the text, so the typed words are appended.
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
        // The content is reset for each case, because the fixture's body persists across cases.
        body.editor.section.content = "Once upon a time.";
        ASSERT_NO_FATAL_FAILURE(open_assistant());
        // Opening the menu marks the document unsaved, so it is set back to saved before the
        // insert is checked.
        body.editor.section.saved = true;
        body.set_output(c.output);
        for (int i = 0; i < c.inserts; ++i) ASSERT_TRUE(ui.click("Insert"));
        EXPECT_EQ(body.editor.section.content, c.content);
        EXPECT_FALSE(body.editor.section.saved) << "an insert marks the document unsaved, even an empty one";
        EXPECT_EQ(body.state(), GenerationState::Idle);
        // The output is not cleared by an insert, so a second click inserts the same text again.
        EXPECT_EQ(*body.editor.assistant->output.lock(), c.output) << "the output stays for another insert";
    }
}

TEST_F(ContentAssistant, AnInsertIsOneStepOfTheTextBoxUndo) {
    namespace keys = testing_support::keys;
    ASSERT_NO_FATAL_FAILURE(open_assistant());
    ASSERT_TRUE(ui.click("MainEditor_editor"));
    ui.press_key(keys::end, {.ctrl = true});
    ui.type("X");
    // The flag is set again after typing, so only the insert can account for the unsaved mark.
    body.editor.section.saved = true;
    body.set_output(" And then?");
    ASSERT_TRUE(ui.click("Insert"));
    EXPECT_EQ(body.editor.section.content, "Once upon a time.X And then?");
    EXPECT_FALSE(body.editor.section.saved);

    // The text box needs focus again for Ctrl+Z and Ctrl+Y to act on it.
    ASSERT_TRUE(ui.click("MainEditor_editor"));
    const struct {
        int key;
        const char* content;
    } steps[] = {
        {keys::z, "Once upon a time.X"},  // the insert, exactly
        {keys::z, "Once upon a time."},   // the writer's typing before it
        {keys::y, "Once upon a time.X"},
        {keys::y, "Once upon a time.X And then?"},
    };
    for (const auto& step : steps) {
        ui.press_key(step.key, {.ctrl = true});
        EXPECT_EQ(body.editor.section.content, step.content);
    }
    // After the redos, the assistant's copy of the text matches the restored content.
    EXPECT_EQ(body.editor.assistant->text, "Once upon a time.X And then?");
}

TEST_F(ContentAssistant, ThePanelStaysUsableInANarrowEditorArea) {
    // As in the main window between the explorer and the item editor: the
    // editor area is narrower than the panel's content.
    body.window_size = ImVec2(250.0f, 600.0f);
    ASSERT_NO_FATAL_FAILURE(open_assistant());
    body.set_output(" More.");
    // The panel's content is taller than the window: it scrolls down to its controls.
    ASSERT_TRUE(ui.wheel("assistant_scroll", 0.0f, -1.0f));
    ASSERT_TRUE(ui.click("Insert"));
    EXPECT_EQ(body.editor.section.content, "Once upon a time. More.") << "the text box must not lie over the panel";
}

TEST_F(ContentAssistant, RequestsAreAnsweredInTheFrameTheyAreMade) {
    ASSERT_NO_FATAL_FAILURE(open_assistant());
    body.set_output("partial");
    // Each request is set as the worker would set it. The next frame must handle it and return the
    // state to Idle.
    for (GenerationState request : {GenerationState::InsertRequested, GenerationState::CancelRequested}) {
        body.set_state(request);
        ui.frame();
        EXPECT_EQ(body.state(), GenerationState::Idle);
    }
    // The output is appended once, by the insert request; the cancel request adds nothing.
    EXPECT_EQ(body.editor.section.content, "Once upon a time.partial");
}

}  // namespace
}  // namespace velmora
