/*
 * Checks one record reader against fuzz bytes. Bytes that are not UTF-8 are skipped, and
 * check_reader picks the record type from the kind name. check_kind decodes the text, encodes the
 * record in the kind's form and decodes that again, expecting an equal record. A refusal passes
 * only when its text ends in a position that names_a_position can parse.
 */
#include "readers.hpp"

#include <cctype>

#include "editors/content_editor/content_section.hpp"
#include "editors/note_editor/note.hpp"
#include "editors/object_editor/object_instance.hpp"
#include "editors/settings_editor/settings.hpp"
#include "editors/settings_editor/settings_json.hpp"
#include "editors/tags/tag.hpp"
#include "editors/template_editor/template.hpp"
#include "store/files.hpp"
#include "store/json.hpp"

namespace velmora::fuzz {

namespace {

// Returns false on empty input, so a missing line or column number fails the position check.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// "<what> at line L column C"
bool names_a_position(std::string_view error) {
    // rfind takes the last " at line ", so an earlier quote of that phrase in the message does no
    // harm. A match at 0 means there is no description before the position.
    const std::size_t at = error.rfind(" at line ");
    if (at == 0 || at == std::string_view::npos) return false;
    const std::string_view tail = error.substr(at + 9);
    const std::size_t column = tail.find(" column ");
    return column != std::string_view::npos && all_digits(tail.substr(0, column)) &&
           all_digits(tail.substr(column + 8));
}

// A refusal names where the reader stopped; a load saves in the kind's form, and
// what it saves loads again as the same record.
template <class T>
std::string check_kind(std::string_view text, json::Form form) {
    auto record = json::decode<T>(text);
    if (!record) {
        if (!names_a_position(record.error().text)) return "refusal without a position: " + record.error().text;
        return {};
    }
    auto saved = json::encode(*record, form);
    if (!saved) return "loads but cannot be saved: " + saved.error().text;
    if (!is_valid_utf8(*saved)) return "saves text that is not UTF-8";
    auto again = json::decode<T>(*saved);
    if (!again) return "saved file does not load: " + again.error().text + "\n" + *saved;
    // The records are compared, not the texts: the saved text may spell the record differently
    // from the input.
    if (!(*again == *record)) return "saved file loads as another record:\n" + *saved;
    return {};
}

}  // namespace

std::string check_reader(std::string_view kind, std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The file reader refuses these before any parse.
    if (!is_valid_utf8(text)) return {};
    if (kind == "documents") return check_kind<ContentSection>(text, json::Form::pretty);
    if (kind == "templates") return check_kind<Template>(text, json::Form::pretty);
    if (kind == "objects") return check_kind<ObjectInstance>(text, json::Form::pretty);
    // Of the shown kinds, only notes are saved in the compact form.
    if (kind == "notes") return check_kind<Note>(text, json::Form::compact);
    if (kind == "tags") return check_kind<Tag>(text, json::Form::pretty);
    if (kind == "project_settings") return check_kind<ProjectSettings>(text, json::Form::pretty);
    if (kind == "editor_settings") return check_kind<EditorSettings>(text, json::Form::pretty);
    return "no reader for " + std::string(kind);
}

}  // namespace velmora::fuzz
