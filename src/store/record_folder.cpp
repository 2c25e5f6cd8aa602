#include "store/record_folder.hpp"

#include <iostream>
#include <string>

#include "store/files.hpp"

namespace velmora {

namespace fs = std::filesystem;

Error folder_error(const fs::path& folder, const std::error_code& ec) {
    return Error{quoted_path(folder) + ": " + io_error_text(ec)};
}

Result<fs::path> ensure_record_folder(std::string_view folder) {
    fs::path path = project_dir() / folder;
    std::error_code ec;
    // A folder that cannot even be queried is treated as missing.
    if (!fs::exists(path, ec) || ec) {
        fs::create_directories(path, ec);
        if (ec) return std::unexpected(folder_error(path, ec));
    }
    return path;
}

void report_unparsed_file(const fs::path& path, const Error& error) {
    std::string line = "Could not parse file " + quoted_path(path) + ": " + error.text + "\n";
    std::cerr << line << std::flush;
}

}  // namespace velmora
