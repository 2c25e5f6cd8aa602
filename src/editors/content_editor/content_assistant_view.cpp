#include "editors/content_editor/content_assistant_view.hpp"

namespace velmora {

void show_content_context_menu(ContentEditor& editor, ProjectSettings& settings) {
    (void)editor;
    (void)settings;
}

void content_assistant_step(ContentEditor& editor, ProjectSettings& settings) {
    (void)editor;
    (void)settings;
}

}  // namespace velmora
