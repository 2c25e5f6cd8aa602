/*
 * Creates, copies, saves, loads and removes documents, each kept as one pretty-printed JSON file
 * in the documents folder, named by its identifier. Saving and loading set the in-memory saved
 * flag, which the file never holds.
 */
#include "editors/content_editor/content_section.hpp"

#include "store/files.hpp"

namespace velmora {

ContentSection new_content_section() {
    ContentSection section;
    section.id = new_id();
    return section;
}

ContentSection new_child_section(const ContentSection& parent) {
    ContentSection child = new_content_section();
    // For example, a parent titled "Intro" gives "Intro (Child)" with a fresh identifier and the
    // parent's id as its parent.
    child.title = parent.title + " (Child)";
    child.parent = parent.id;
    return child;
}

ContentSection clone_content_section(const ContentSection& section) { return section; }

Status save_content_section(ContentSection& section) {
    auto path = record_path(DOCUMENTS_FOLDER, section.id);
    if (!path) return std::unexpected(path.error());
    auto text = json::encode(section, json::Form::pretty);
    if (!text) return std::unexpected(text.error());
    if (auto written = write_file_atomic(*path, *text); !written) return written;
    // Set only after the atomic write succeeds; any earlier failure leaves the flag as it was.
    section.saved = true;
    return {};
}

Result<ContentSection> load_content_section(std::string_view id) {
    auto path = record_path(DOCUMENTS_FOLDER, id);
    if (!path) return std::unexpected(path.error());
    auto text = read_text_file(*path);
    if (!text) return std::unexpected(text.error());
    auto section = json::decode<ContentSection>(*text);
    if (!section) return section;
    // Replaces whatever "id" the file held, so a renamed file still loads under its own name.
    section->id = std::string(id);
    section->saved = true;
    return section;
}

Status remove_content_section_file(std::string_view id) { return remove_record_file_if_present(DOCUMENTS_FOLDER, id); }

}  // namespace velmora
