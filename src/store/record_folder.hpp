#pragma once
// Listing one record folder of the project: created when missing, entries in the
// order the operating system gives them.
#include <filesystem>
#include <string_view>
#include <system_error>

#include "store/files.hpp"
#include "store/result.hpp"

namespace velmora {

// PROJECT_DIR / folder, created together with every missing parent.
Result<std::filesystem::path> ensure_record_folder(std::string_view folder);

Error folder_error(const std::filesystem::path& folder, const std::error_code& ec);

// Calls visit(const std::filesystem::directory_entry&) for each entry but the
// temporary files of saves under way (or interrupted); an entry that cannot be
// read ends the listing with its error.
template <class Visit>
Status for_each_folder_entry(const std::filesystem::path& folder, Visit&& visit) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(folder_error(folder, ec));
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string_view path = it->path().native();
        if (is_temporary_file_name(path.substr(path.rfind('/') + 1))) continue;
        visit(*it);
    }
    if (ec) return std::unexpected(folder_error(folder, ec));
    return {};
}

// The one line for a record file that does not load: "Could not parse file {}: {}".
// Listings pass such a file over on every frame; the line is written the first
// time, and again only once the file changed (size, modification time, inode),
// its error changed, or it loaded in between.
void report_unparsed_file(const std::filesystem::path& path, const Error& error);
// The line for an entry whose name is not UTF-8, which names no record; written
// as rarely as report_unparsed_file writes its own.
void report_skipped_name(const std::filesystem::path& path);
// The file at `path` loaded: a later failure is reported afresh.
void note_loaded_file(const std::filesystem::path& path);
// Forgets every file reported (tests start each project afresh).
void forget_unparsed_files();

}  // namespace velmora
