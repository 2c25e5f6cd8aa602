#pragma once
// The record readers as the fuzz targets and their replay in the unit tests see
// them: any bytes in, and either a clean refusal or a record that saves and
// reads back as itself.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora::fuzz {

// One per kind of file the store reads: the folder name of a record kind, or
// "project_settings" and "editor_settings".
inline constexpr std::string_view READER_KINDS[] = {"documents", "templates",        "objects",        "notes",
                                                    "tags",      "project_settings", "editor_settings"};

// Reads `bytes` as a file of `kind` would be read; empty when the reader behaved,
// else what went wrong. An unknown kind is reported as such.
std::string check_reader(std::string_view kind, std::span<const std::uint8_t> bytes);

}  // namespace velmora::fuzz
