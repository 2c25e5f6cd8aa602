#include "editors/common/record_actions.hpp"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "store/files.hpp"

namespace velmora {

bool report_save(const Status& saved) {
    if (saved) return true;
    std::cerr << "Failed to save: " << saved.error().text << std::endl;
    return false;
}

bool delete_record(std::string_view folder, std::string_view id) {
    auto removed = remove_record_file(folder, id);
    if (removed) return true;
    // A record never saved, or removed meanwhile, is as deleted as it gets.
    if (auto path = record_path(folder, id)) {
        std::error_code ec;
        if (std::filesystem::symlink_status(*path, ec).type() == std::filesystem::file_type::not_found) return true;
    }
    std::cerr << "Failed to delete: " << removed.error().text << std::endl;
    return false;
}

}  // namespace velmora
