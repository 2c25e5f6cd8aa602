#pragma once
// Tags: named colours that documents, notes and objects point to, stored as tags/<id>.json.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editors/common/error_popup.hpp"
#include "store/json.hpp"
#include "store/result.hpp"

namespace velmora {

// Red, green, blue already multiplied by alpha, as the GUI holds colours; stored
// byte for byte, never converted.
using PremultipliedColor = std::array<std::uint8_t, 4>;

struct Tag {
    std::string id;
    std::string name;
    std::string description;
    PremultipliedColor color{20, 20, 20, 255};
    // In memory only.
    std::optional<ErrorPopup> error;
    bool saved = false;
    bool operator==(const Tag&) const = default;
};

inline constexpr std::string_view TAG_NAME_EMPTY_MESSAGE = "Tag name cannot be empty";

Tag create_tag();
Tag copy_tag_for_editing(const Tag& tag);
// A tag read from disk counts as unsaved.
Result<Tag> load_tag(std::string_view id);
// An empty name is refused through `error`, and still counts as success.
Status save_tag(Tag& tag);
// Every json file of the tags folder that loads; the others are named on stderr.
Result<std::vector<Tag>> load_all_tags();

inline constexpr std::string_view TAGS_FOLDER = "tags";

}  // namespace velmora

namespace velmora::json {

template <>
struct Record<Tag> {
    static constexpr std::string_view name = "Tag";
    static constexpr auto fields = std::make_tuple(
        field("id", &Tag::id, Missing::required),
        field("name", &Tag::name, Missing::required),
        field("description", &Tag::description, Missing::required),
        field("color", &Tag::color, Missing::required));
};

}  // namespace velmora::json
