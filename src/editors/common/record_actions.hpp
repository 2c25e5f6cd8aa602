#pragma once
// What the editors' toolbar actions share: reporting a failed save and deleting
// a record's file.
#include <string_view>

#include "store/result.hpp"

namespace velmora {

// Writes "Failed to save: {}" to stderr when the save failed; true when it worked.
bool report_save(const Status& saved);

// Removes <folder>/<id>.json. True when the record is gone afterwards, including
// when it never had a file; otherwise writes "Failed to delete: {}" to stderr.
bool delete_record(std::string_view folder, std::string_view id);

}  // namespace velmora
