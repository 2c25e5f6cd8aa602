#pragma once
// Where the document editor meets the writing assistant: the main text box's
// context menu, and the step that hands text between document and assistant.
#include <string>

#include "editors/content_editor/content_editor.hpp"
#include "editors/settings_editor/ai_probe.hpp"
#include "editors/settings_editor/settings.hpp"
#include "ui/panels.hpp"

namespace velmora {

// The program's reachability probe; an answer wakes the event loop.
AiProbe& program_ai_probe();
// Whether "AI Assistant" is enabled in this frame (AiProbe::check on the
// program's probe): never waits, asks the server in the background.
bool check_ai_available(ProjectSettings& settings);

// Called right after the main text box: its context menu ("AI Actions" >
// "AI Assistant"). While the menu shows, the document counts as unsaved.
void show_content_context_menu(ContentEditor& editor, ProjectSettings& settings);

// Called every frame while the editor holds an assistant: draws its panel,
// hands it the document's text and answers its insert and cancel requests.
// Returns the text an insert asks for, which the caller's text box appends
// (so its undo takes it back); the document is already marked unsaved.
// `width`: the assistant panel's share of the editor area.
std::string content_assistant_step(ContentEditor& editor, ProjectSettings& settings, const ui::PanelWidth& width = {});
// The same without the panel, for a frame in which the editor is not drawn:
// an insert is appended to the document's text at once.
void content_assistant_exchange(ContentEditor& editor);

}  // namespace velmora
