/*
 * Lists entries of the assets folder through std::filesystem using error codes, so a failure ends
 * or skips the listing instead of throwing. Only the root listing is sorted.
 */
#include "explorer/asset_tree.hpp"

#include <algorithm>
#include <system_error>

#include "editors/asset_editor/asset.hpp"
#include "store/files.hpp"

namespace velmora {

namespace fs = std::filesystem;

namespace {

std::vector<AssetEntry> list_under(const fs::path& relative) {
    std::vector<AssetEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(asset_path({}) / relative, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code kind_ec;
        // symlink_status does not follow links, so a link to a folder counts as a plain entry.
        const fs::file_status status = it->symlink_status(kind_ec);
        if (kind_ec) continue;
        const fs::path name = it->path().filename();
        entries.push_back({display_path(name), relative / name, fs::is_directory(status)});
    }
    return entries;
}

}  // namespace

std::vector<AssetEntry> list_assets_root() {
    std::vector<AssetEntry> entries = list_under({});
    // std::string compares bytes as unsigned, so "A" < "a" and "10" < "9".
    std::ranges::sort(entries, [](const AssetEntry& a, const AssetEntry& b) {
        // Puts folders first: when exactly one of the two is a folder, `a` goes first exactly when
        // it is that one.
        if (a.folder != b.folder) return a.folder;
        return a.relative.filename().native() < b.relative.filename().native();
    });
    return entries;
}

std::vector<AssetEntry> list_asset_folder(const fs::path& relative) { return list_under(relative); }

}  // namespace velmora
