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
        if (is_temporary_file_name(it->path().filename().native())) continue;
        visit(*it);
    }
    if (ec) return std::unexpected(folder_error(folder, ec));
    return {};
}

// The one line for a record file that does not load: "Could not parse file {}: {}".
void report_unparsed_file(const std::filesystem::path& path, const Error& error);

}  // namespace velmora
