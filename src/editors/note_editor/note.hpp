#pragma once
// Notes, stored compact as notes/<id>.json; the identifier is the file's name.
#include <string>
#include <vector>

#include "store/json.hpp"
#include "store/result.hpp"

namespace velmora {

struct Note {
    std::string name;
    std::string content;
    std::string subject;
    std::vector<std::string> tags;
    // In memory only: never written, taken from the file name on load.
    std::string id;
    bool saved = false;
    bool operator==(const Note&) const = default;
};

Note new_note();
Note clone_note(const Note& note);
Result<Note> load_note(std::string_view id);
Status save_note(Note& note);

inline constexpr std::string_view NOTES_FOLDER = "notes";

}  // namespace velmora

namespace velmora::json {

template <>
struct Record<Note> {
    static constexpr std::string_view name = "Note";
    static constexpr auto fields = std::make_tuple(
        field("name", &Note::name, Missing::required),
        field("content", &Note::content, Missing::standard),
        field("subject", &Note::subject, Missing::standard),
        field("tags", &Note::tags, Missing::standard));
};

}  // namespace velmora::json
