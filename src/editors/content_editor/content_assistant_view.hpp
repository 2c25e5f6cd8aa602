#pragma once
// Where the writing assistant meets the document editor: the main text box's
// context menu and the per-frame step that moves text between the two.
#include "editors/content_editor/content_editor.hpp"
#include "editors/settings_editor/settings.hpp"

namespace velmora {

// Called right after the main text box is submitted, so a context popup can
// attach to it.
void show_content_context_menu(ContentEditor& editor, ProjectSettings& settings);

// Called every frame while the editor holds an assistant state, before the
// preview and the main column are laid out.
void content_assistant_step(ContentEditor& editor, ProjectSettings& settings);

}  // namespace velmora
