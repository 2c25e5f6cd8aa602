/*
 * Reads and writes tags as pretty JSON files named by id in the tags folder. record_path finds a
 * tag's file, and the shared file helpers do the reading, atomic writing and listing.
 */
#include "editors/tags/tag.hpp"

#include "store/files.hpp"
#include "store/record_folder.hpp"

namespace velmora {

namespace fs = std::filesystem;

namespace {

Result<Tag> read_tag_file(const fs::path& path) {
    auto text = read_text_file(path);
    if (!text) return std::unexpected(text.error());
    return json::decode<Tag>(*text);
}

}  // namespace

Tag create_tag() {
    Tag tag;
    tag.id = new_id();
    return tag;
}

Tag copy_tag_for_editing(const Tag& tag) {
    Tag copy = tag;
    // The copy starts with no error popup, whatever the source had.
    copy.error.reset();
    return copy;
}

Result<Tag> load_tag(std::string_view id) {
    auto path = record_path(TAGS_FOLDER, id);
    if (!path) return std::unexpected(path.error());
    return read_tag_file(*path);
}

Status save_tag(Tag& tag) {
    // Nothing is written and saved stays as it was; the caller sees success and shows the popup.
    if (tag.name.empty()) {
        tag.error = new_error_popup(std::string(TAG_NAME_EMPTY_MESSAGE));
        return {};
    }
    tag.error.reset();
    auto path = record_path(TAGS_FOLDER, tag.id);
    if (!path) return std::unexpected(path.error());
    auto text = json::encode(tag, json::Form::pretty);
    if (!text) return std::unexpected(text.error());
    if (auto written = write_file_atomic(*path, *text); !written) return written;
    tag.saved = true;
    return {};
}

Result<std::vector<Tag>> load_all_tags() {
    auto folder = ensure_record_folder(TAGS_FOLDER);
    if (!folder) return std::unexpected(folder.error());
    std::vector<Tag> tags;
    auto listed = for_each_folder_entry(*folder, [&](const fs::directory_entry& entry) {
        std::error_code ec;
        if (!entry.is_regular_file(ec)) return;
        const std::string name = entry.path().filename().native();
        const auto dot = name.rfind('.');
        // Only regular files whose extension after the last dot is exactly json are read: a.json
        // is read, while .json, a.json.bak and README are skipped.
        if (dot == std::string::npos || dot == 0 || std::string_view(name).substr(dot + 1) != "json") return;
        auto tag = read_tag_file(entry.path());
        if (tag) {
            tags.push_back(std::move(*tag));
            note_loaded_file(entry.path());
        } else {
            report_unparsed_file(entry.path(), tag.error());
        }
    });
    // A listing failure fails the whole load even if some tags were already read.
    if (!listed) return std::unexpected(listed.error());
    return tags;
}

}  // namespace velmora
