#include "editors/note_editor/note_view.hpp"

#include <imgui.h>

#include "editors/common/editor_common_view.hpp"
#include "editors/common/record_actions.hpp"
#include "editors/tags/tag_view.hpp"
#include "ui/form_widgets.hpp"
#include "ui/widgets.hpp"

namespace velmora {

namespace {

// A section's body between two separators; its ids are scoped by the section.
template <class Body>
void note_section(const char* id, const char* title, Body body) {
    if (!ui::collapsing_section(id, title, true)) return;
    ui::Scope scope(id);
    ui::separator();
    body();
    ui::separator();
}

bool line_edit(std::string& text) {
    ui::fill_line_width();
    return ui::text_edit_frameless("##text", text, "");
}

}  // namespace

void show_note_editor(Note& note) {
    // Before the header, so the header of this frame shows the outcome.
    if (save_shortcut_pressed()) report_save(save_note(note));
    editor_header(note.saved, note.id, note.name);
    if (ui::button("Save")) report_save(save_note(note));

    note_section("note_name", "Name", [&] {
        if (line_edit(note.name)) note.saved = false;
    });
    note_section("note_tags", "Tags", [&] { tag_list_editor(note.tags, &note.saved); });
    note_section("note_subject", "Subject", [&] {
        if (line_edit(note.subject)) note.saved = false;
    });
    note_section("note_content", "Content", [&] {
        if (ui::text_edit_multiline("##text", note.content, "", 5)) note.saved = false;
    });
}

}  // namespace velmora
