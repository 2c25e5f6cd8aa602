#pragma once
// The explorer's five sections in the left panel.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explorer/asset_tree.hpp"
#include "explorer/explorer.hpp"
#include "main/item_editor.hpp"
#include "store/result.hpp"

namespace velmora {

// Runs the five listings, then draws Templates, Notes, Projects, Tags and Assets.
// A click fills a slot, a later click of the same frame winning; the caller puts
// a filled slot in place of its editor. A listing that fails is returned before
// anything is drawn, with "Failed to load <kind>: <error>".
Status show_explorer(Explorer& explorer, std::optional<ItemEditor>& item_slot,
                     std::optional<ContentEditor>& document_slot);

// The sections whose parent is `parent` (equal as text), each a row drawing the
// level below it while open. Without a parent: the top level, which also holds
// the sections that no road from the top reaches (top_level_documents).
void show_document_tree_level(const std::vector<ContentSection>& sections, const std::optional<std::string>& parent,
                              std::optional<ContentEditor>& document_slot);
// The same below the rows of `path` (their ids, the top first): a section
// already on the path is not listed again.
void show_document_tree_level(const std::vector<ContentSection>& sections, const std::optional<std::string>& parent,
                              std::vector<std::string_view>& path, std::optional<ContentEditor>& document_slot);
// One section's row: toggle, title (opens it), "+" (a new child), its level.
void show_document_row(const std::vector<ContentSection>& sections, std::size_t index,
                       std::vector<std::string_view>& path, std::optional<ContentEditor>& document_slot);

// A folder lists its children on every frame, open or closed; a file opens the
// asset editor on its path under the assets folder.
void show_asset_node(const AssetEntry& entry, std::optional<ItemEditor>& item_slot);

}  // namespace velmora
