/*
 * Both actions turn a store result into a bool for the toolbar and write any failure's text to
 * stderr.
 */
#include "editors/common/record_actions.hpp"

#include <iostream>

#include "store/files.hpp"

namespace velmora {

bool report_save(const Status& saved) {
    if (saved) return true;
    // std::endl flushes, so the message appears even if the program stops right after.
    std::cerr << "Failed to save: " << saved.error().text << std::endl;
    return false;
}

bool delete_record(std::string_view folder, std::string_view id) {
    auto removed = remove_record_file_if_present(folder, id);
    if (removed) return true;
    std::cerr << "Failed to delete: " << removed.error().text << std::endl;
    return false;
}

}  // namespace velmora
