/*
 * Builds document editors three ways: fresh, from a loaded section, or as a copy. Each one takes a
 * new opening number from its member initialiser.
 */
#include "editors/content_editor/content_editor.hpp"

#include <atomic>
#include <utility>

namespace velmora {

std::uint64_t next_editor_opening() {
    // Pre-increment from 0 means the first editor gets 1.
    static std::atomic<std::uint64_t> count = 0;
    return ++count;
}

ContentEditor new_content_editor() {
    ContentEditor editor;
    editor.section = new_content_section();
    return editor;
}

ContentEditor content_editor_from_section(ContentSection section) {
    ContentEditor editor;
    editor.section = std::move(section);
    editor.open = true;
    return editor;
}

ContentEditor copy_content_editor(const ContentEditor& editor) {
    ContentEditor copy;
    copy.section = clone_content_section(editor.section);
    copy.open = editor.open;
    copy.pop_out = editor.pop_out;
    // opening and markdown_cache keep their defaults, so the copy's boxes and preview start
    // afresh.
    copy.preview = editor.preview;
    if (editor.assistant) copy.assistant = clone_assistant_state(*editor.assistant);
    return copy;
}

}  // namespace velmora
