#pragma once
// Whether an editor holds edits: what its record held when it was opened or
// last saved, against what it holds now. And the step (closing the window or
// the pop-out, opening another record) that waits while the writer is asked.
#include <optional>
#include <string>
#include <vector>

#include "editors/content_editor/content_editor.hpp"
#include "main/item_editor.hpp"

namespace velmora {

// An editor's record as it was opened or last saved. The saved flag alone
// cannot tell: a tag opens unsaved, and the text's context menu clears a
// document's flag, with nothing changed.
struct Baseline {
    std::string identity;  // the kind and the id: another identity is another editor
    std::string stored;    // the stored fields as JSON text
    bool saved = false;    // the record's flag when last looked at
};

// Takes a new baseline when the editor holds another record than the baseline,
// or when the record's flag has turned on (a save or a reload) since the last look.
void track_baseline(Baseline& baseline, const ItemEditor& editor);
void track_baseline(Baseline& baseline, const ContentEditor& editor);
// Takes the baseline from the editor as it is now.
void reset_baseline(Baseline& baseline, const ItemEditor& editor);
void reset_baseline(Baseline& baseline, const ContentEditor& editor);

// Whether the record's stored fields differ from the baseline, tracked first.
// What drawing the editor evens out (the order of tags, an unset description
// drawn as empty text) is no edit. A closed document holds none; an asset
// holds one while its path differs from the path before renaming.
bool holds_edits(Baseline& baseline, const ItemEditor& editor);
bool holds_edits(Baseline& baseline, const ContentEditor& editor);

// The kind and the id of the record in the editor.
std::string editor_identity(const ItemEditor& editor);
std::string editor_identity(const ContentEditor& editor);

// How the writer is told which record: "Note: Harbour"; the id when the name is empty.
std::string record_label(const ItemEditor& editor);
std::string record_label(const ContentEditor& editor);

// Saves the record as its editor's "Save" does, reporting a failure on standard
// error as the editor does; the failure's line, or nothing when saved. A tag with
// an empty name is refused, as its save refuses it.
std::optional<std::string> save_editor_record(ItemEditor& editor);
std::optional<std::string> save_editor_record(ContentEditor& editor);

// What goes on once the writer has answered (or at once when nothing holds edits).
struct GuardedStep {
    std::optional<ItemEditor> item{};         // takes the item editor's place
    std::optional<ContentEditor> document{};  // takes the document editor's place
    bool close_document = false;            // the pop-out "Editor" window's close control
    bool close_window = false;              // the main window
};

struct UnsavedGuard {
    Baseline item;
    Baseline document;
    std::optional<GuardedStep> waiting;  // while the "Unsaved changes" modal asks
    std::vector<std::string> errors;     // the failed saves of its last "Save"
};

inline constexpr const char* UNSAVED_CHANGES_TITLE = "Unsaved changes";

}  // namespace velmora
