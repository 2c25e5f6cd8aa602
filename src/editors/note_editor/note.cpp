/*
 * Creates, copies, loads and saves notes as compact JSON files in the notes folder. Loading sets
 * the identifier from the requested name.
 */
#include "editors/note_editor/note.hpp"

#include "store/files.hpp"

namespace velmora {

Note new_note() {
    Note note;
    note.name = "New Note";
    note.id = new_id();
    return note;
}

Note clone_note(const Note& note) { return note; }

Result<Note> load_note(std::string_view id) {
    auto path = record_path(NOTES_FOLDER, id);
    if (!path) return std::unexpected(path.error());
    auto text = read_text_file(*path);
    if (!text) return std::unexpected(text.error());
    auto note = json::decode<Note>(*text);
    if (!note) return note;
    note->id = std::string(id);
    note->saved = true;
    return note;
}

Status save_note(Note& note) {
    auto path = record_path(NOTES_FOLDER, note.id);
    if (!path) return std::unexpected(path.error());
    auto text = json::encode(note, json::Form::compact);
    if (!text) return std::unexpected(text.error());
    if (auto written = write_file_atomic(*path, *text); !written) return written;
    // Only reached when the write succeeded, so a failed save leaves an edited note marked
    // unsaved.
    note.saved = true;
    return {};
}

}  // namespace velmora
