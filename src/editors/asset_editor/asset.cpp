#include "editors/asset_editor/asset.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <system_error>

#include "store/files.hpp"

namespace velmora {

namespace fs = std::filesystem;

AssetEditor new_asset_editor(std::string path) {
    AssetEditor editor;
    editor.old_name = path;
    editor.name = std::move(path);
    editor.saved = true;
    return editor;
}

fs::path asset_path(std::string_view name) {
    // Appended as text: `/` would let an absolute name replace the whole path.
    fs::path path = project_dir() / "assets";
    if (!name.empty()) path += fs::path::preferred_separator + std::string(name);
    return path;
}

Result<fs::path> asset_file_path(std::string_view name) {
    const fs::path relative{std::string(name)};
    if (name.empty()) return fail("an empty name names no asset");
    if (relative.has_root_path()) return fail("asset name " + quoted_text(name) + " is an absolute path");
    for (const fs::path& part : relative) {
        if (part == "..") return fail("asset name " + quoted_text(name) + " leaves the assets folder through \"..\"");
    }
    return asset_path(name);
}

Result<fs::path> shown_asset_file(std::string_view name) {
    auto path = asset_file_path(name);
    if (!path) return path;
    std::error_code ec;
    if (!fs::is_regular_file(*path, ec)) return fail("no asset " + quoted_text(name));
    return path;
}

namespace {

Status report_rename_failure(const std::string& reason) {
    std::cerr << ("Failed to rename file: " + reason + "\n") << std::flush;
    return fail(reason);
}

Result<fs::path> real_path(const fs::path& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return fail(quoted_path(path) + ": " + io_error_text(std::error_code(errno, std::generic_category())));
    return fs::path(resolved.get());
}

bool lies_within(const fs::path& path, const fs::path& folder) {
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
}

// The deepest folder of `target` that exists, resolved, must lie inside the
// resolved assets folder: a symlink on the way must not carry the file (or the
// folders made for it) out of the project.
Status check_target_inside(const fs::path& target) {
    auto assets = real_path(asset_path(""));
    if (!assets) return std::unexpected(assets.error());
    fs::path existing = target.parent_path();
    std::error_code ec;
    while (!fs::exists(fs::symlink_status(existing, ec)) && existing.has_relative_path())
        existing = existing.parent_path();
    auto resolved = real_path(existing);
    if (!resolved || !lies_within(*resolved, *assets))
        return fail("the target " + quoted_path(target) + " lies outside the assets folder");
    return {};
}

// Moves source to target unless something already has the target's name;
// 0 or the errno of the failure.
int move_without_replacing(const fs::path& source, const fs::path& target) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
    // A file system without the flag: a hard link is refused just as atomically
    // when the name is taken, then the old name goes.
    if (::link(source.c_str(), target.c_str()) != 0) return errno;
    if (::unlink(source.c_str()) != 0) {
        const int err = errno;
        ::unlink(target.c_str());
        return err;
    }
    return 0;
}

// Both name the same entry: the same resolved folder and the same file name.
bool same_entry(const fs::path& source, const fs::path& target) {
    if (source.filename() != target.filename()) return false;
    auto from = real_path(source.parent_path());
    auto to = real_path(target.parent_path());
    return from && to && *from == *to;
}

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

Status rename_asset(AssetEditor& editor) {
    const fs::path source = asset_path(editor.old_name);
    const fs::path target = asset_path(editor.name);
    // One line each, whatever the names hold.
    std::cout << ("old_path: " + one_line_text(display_path(source)) + "\n")
              << ("new_path: " + one_line_text(display_path(target)) + "\n") << std::flush;

    auto checked_source = asset_file_path(editor.old_name);
    if (!checked_source) return report_rename_failure(checked_source.error().text);
    auto checked_target = asset_file_path(editor.name);
    if (!checked_target) return report_rename_failure(checked_target.error().text);
    if (auto inside = check_target_inside(target); !inside) return report_rename_failure(inside.error().text);

    const auto not_found = [] { return io_error_text(std::make_error_code(std::errc::no_such_file_or_directory)); };
    if (!entry_exists(source)) return report_rename_failure(not_found());
    if (!same_entry(source, target)) {
        int err = move_without_replacing(source, target);
        if (err == ENOENT && !entry_exists(target.parent_path())) {
            std::error_code ec;
            fs::create_directories(target.parent_path(), ec);
            if (ec) return report_rename_failure(io_error_text(ec));
            err = move_without_replacing(source, target);
        }
        if (err != 0) {
            if (err == EEXIST) return report_rename_failure(quoted_text(editor.name) + " already exists");
            return report_rename_failure(io_error_text(std::error_code(err, std::generic_category())));
        }
    }
    editor.saved = true;
    editor.old_name = editor.name;
    return {};
}

}  // namespace velmora
