#pragma once
// The note editor of the right panel.
#include "editors/note_editor/note.hpp"

namespace velmora {

// Draws the editor for one frame; it never hands over to another editor.
void show_note_editor(Note& note);

}  // namespace velmora
