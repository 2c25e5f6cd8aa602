#pragma once
// The document editor's state; the view that draws it lives beside it.
#include <cstdint>
#include <memory>
#include <optional>

#include "editors/content_editor/content_section.hpp"
#include "llm_integration/content_llm/assistant_state.hpp"

namespace velmora {

// Whatever the Markdown preview keeps between frames. It stays empty (a null
// pointer) until the preview first draws, and a copied editor starts afresh
// rather than sharing the original's cache.
struct MarkdownCache {
    std::shared_ptr<void> state;

    MarkdownCache() = default;
    MarkdownCache(const MarkdownCache&) noexcept {}
    MarkdownCache& operator=(const MarkdownCache& other) noexcept {
        if (this != &other) state.reset();
        return *this;
    }
    MarkdownCache(MarkdownCache&&) noexcept = default;
    MarkdownCache& operator=(MarkdownCache&&) noexcept = default;
};

// A number no other editor made in this run has.
std::uint64_t next_editor_opening();

struct ContentEditor {
    ContentSection section;
    // Tells one opening of a document from the next, even of the same document:
    // the view keys the state its boxes keep (caret, scroll) by it.
    std::uint64_t opening = next_editor_opening();
    bool open = false;
    bool pop_out = false;
    bool preview = false;
    MarkdownCache markdown_cache;
    std::optional<AssistantState> assistant;
};

ContentEditor new_content_editor();
ContentEditor content_editor_from_section(ContentSection section);
ContentEditor copy_content_editor(const ContentEditor& editor);

}  // namespace velmora
