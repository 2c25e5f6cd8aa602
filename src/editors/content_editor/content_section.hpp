#pragma once
// A document: one text section of the project, stored as documents/<id>.json.
#include <optional>
#include <string>
#include <vector>

#include "store/json.hpp"
#include "store/result.hpp"

namespace velmora {

struct ContentSection {
    std::string title;
    std::string id;
    std::string description;
    std::vector<std::string> tags;
    std::string content;
    std::optional<std::string> parent;
    bool saved = false;  // in memory only
    bool operator==(const ContentSection&) const = default;
};

ContentSection new_content_section();
// A new section under `parent`, titled after it; the parent itself is left alone.
ContentSection new_child_section(const ContentSection& parent);
ContentSection clone_content_section(const ContentSection& section);
Status save_content_section(ContentSection& section);
// The identifier is the one asked for, whatever the file holds under "id".
Result<ContentSection> load_content_section(std::string_view id);

// Removes the document's file. One that has none (never saved, or removed
// meanwhile) counts as removed; any other failure is the error.
Status remove_content_section_file(std::string_view id);

inline constexpr std::string_view DOCUMENTS_FOLDER = "documents";

}  // namespace velmora

namespace velmora::json {

template <>
struct Record<ContentSection> {
    static constexpr std::string_view name = "ContentSection";
    static constexpr auto fields = std::make_tuple(
        field("title", &ContentSection::title, Missing::standard),
        field("id", &ContentSection::id, Missing::standard),
        field("description", &ContentSection::description, Missing::standard),
        field("tags", &ContentSection::tags, Missing::standard),
        field("content", &ContentSection::content, Missing::standard),
        field("parent", &ContentSection::parent, Missing::standard));
};

}  // namespace velmora::json
