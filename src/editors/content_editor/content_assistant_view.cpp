#include "editors/content_editor/content_assistant_view.hpp"

#include "editors/settings_editor/ai_probe.hpp"
#include "llm_integration/content_llm/assistant_panel_view.hpp"
#include "ui/menus.hpp"
#include "ui/runner.hpp"

namespace velmora {

AiProbe& program_ai_probe() {
    // Destroyed at exit, after the window: a request still waiting is dropped
    // within a poll, and its answer wakes nothing.
    static AiProbe probe(ui::wake_event_loop);
    return probe;
}

bool check_ai_available(ProjectSettings& settings) { return program_ai_probe().check(settings); }

void show_content_context_menu(ContentEditor& editor, ProjectSettings& settings) {
    // An answer that came in after the sub-menu closed still switches AI on.
    program_ai_probe().take_answer(settings);
    bool menu_shown = false;
    if (ui::begin_context_menu("content_context_menu")) {
        menu_shown = true;
        if (ui::begin_sub_menu("AI Actions")) {
            const bool available = check_ai_available(settings);
            if (ui::menu_item("AI Assistant", available)) editor.assistant = new_assistant_state(editor.section.content);
            ui::end_sub_menu();
        }
        ui::end_context_menu();
    }
    if (menu_shown) editor.section.saved = false;
}

namespace {

// The generated text an insert asks for, empty when none was asked.
std::string answer_requests(ContentEditor& editor) {
    AssistantState& assistant = *editor.assistant;
    // The text box is drawn after this step: what is typed reaches the assistant next frame.
    assistant.text = editor.section.content;
    std::string inserted;
    if (answer_assistant_requests(assistant, inserted)) editor.section.saved = false;
    return inserted;
}

}  // namespace

std::string content_assistant_step(ContentEditor& editor, ProjectSettings& settings, const ui::PanelWidth& width) {
    show_assistant_panel(*editor.assistant, settings, width);
    return answer_requests(editor);
}

void content_assistant_exchange(ContentEditor& editor) { editor.section.content += answer_requests(editor); }

}  // namespace velmora
