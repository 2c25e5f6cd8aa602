#include "store/record_folder.hpp"

#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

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

namespace {

// What each file reported last was, by its path: the same file failing the same
// way again says nothing new.
struct Reported {
    std::optional<FileIdentity> identity;
    std::string error;
};

struct Reports {
    std::mutex mutex;
    std::unordered_map<std::string, Reported> files;
};

Reports& reports() {
    static Reports r;
    return r;
}

// Whether `path` failing with `error` is news: first seen, changed since, or
// loaded in between.
bool first_report(const fs::path& path, std::string error) {
    Reported now{file_identity(path), std::move(error)};
    Reports& r = reports();
    const std::lock_guard lock(r.mutex);
    auto [it, fresh] = r.files.try_emplace(path.native());
    if (!fresh && it->second.identity == now.identity && it->second.error == now.error) return false;
    it->second = std::move(now);
    return true;
}

}  // namespace

void report_unparsed_file(const fs::path& path, const Error& error) {
    if (!first_report(path, error.text)) return;
    std::string line = "Could not parse file " + quoted_path(path) + ": " + error.text + "\n";
    std::cerr << line << std::flush;
}

void report_skipped_name(const fs::path& path) {
    if (!first_report(path, "name is not valid UTF-8")) return;
    std::cerr << ("Skipping file whose name is not valid UTF-8: " + quoted_path(path) + "\n") << std::flush;
}

void note_loaded_file(const fs::path& path) {
    Reports& r = reports();
    const std::lock_guard lock(r.mutex);
    if (!r.files.empty()) r.files.erase(path.native());
}

void forget_unparsed_files() {
    Reports& r = reports();
    const std::lock_guard lock(r.mutex);
    r.files.clear();
}

}  // namespace velmora
