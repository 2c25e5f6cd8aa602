#pragma once
// Assets: free files under PROJECT_DIR/assets, named by their path relative to it.
#include <filesystem>
#include <string>
#include <string_view>

#include "store/result.hpp"

namespace velmora {

struct AssetEditor {
    std::string name;      // the relative path as the user edits it: the rename target
    std::string old_name;  // the relative path of the file on disk
    bool saved = true;
    bool operator==(const AssetEditor&) const = default;
};

AssetEditor new_asset_editor(std::string path);

// PROJECT_DIR/assets/<name>, the name appended as written. Touches no file.
std::filesystem::path asset_path(std::string_view name);
// The asset path of a name that stays inside the assets folder: an empty or
// absolute name, or one with a ".." component, names no asset.
Result<std::filesystem::path> asset_file_path(std::string_view name);

// The file that an image field holding `name` shows: the asset of exactly that
// name, extension included, when it is a regular file ("castle" never finds
// castle.png); anything else is an error.
Result<std::filesystem::path> shown_asset_file(std::string_view name);

// Moves old_name to name, creating the target's folders when they are missing.
// Never replaces a file: a taken name fails with `"<name>" already exists`; a
// source that is gone fails before any folder is made. Renaming to its own name does nothing.
// Reports on stdout and stderr; on success the editor is saved with old_name = name.
// A failure also comes back, its reason as the error's text.
Status rename_asset(AssetEditor& editor);

}  // namespace velmora
