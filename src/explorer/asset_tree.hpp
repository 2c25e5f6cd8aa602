#pragma once
// The entries of the assets folder as the explorer lists them on every frame.
#include <filesystem>
#include <string>
#include <vector>

namespace velmora {

struct AssetEntry {
    std::string name;               // the file name as text, bytes that are not UTF-8 replaced
    std::filesystem::path relative; // the path under the assets folder
    bool folder = false;            // a folder itself; a link to one is a plain entry
};

// The assets folder, folders first, each group by the names' bytes. A folder
// that is missing or cannot be listed gives no entries.
std::vector<AssetEntry> list_assets_root();

// One asset folder, `relative` to the assets folder, in the order the operating
// system gives. Entries whose kind cannot be read are left out; a folder that
// cannot be listed gives what was read before the failure (often nothing).
std::vector<AssetEntry> list_asset_folder(const std::filesystem::path& relative);

}  // namespace velmora
