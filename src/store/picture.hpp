#pragma once
// Picture files: read with bounds on the file and on the picture, and decoded
// to RGBA. Only PNG, JPEG, GIF and BMP are decoded, told apart by their first
// bytes; anything else is refused before a decoder sees it.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "store/files.hpp"
#include "store/result.hpp"

namespace velmora {

// A larger file is refused before it is read.
inline constexpr std::size_t MAX_PICTURE_FILE_BYTES = 64 * 1024 * 1024;
// A larger picture is refused before it is decoded: its pixels alone would take
// gigabytes, and no GL texture holds them.
inline constexpr int MAX_PICTURE_SIDE = 16384;
inline constexpr long long MAX_PICTURE_PIXELS = 64LL * 1024 * 1024;

struct PixelsDeleter {
    void operator()(unsigned char* pixels) const;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::unique_ptr<unsigned char, PixelsDeleter> rgba;  // width * height * 4 bytes
};

inline constexpr std::size_t NO_PIXEL_LIMIT = static_cast<std::size_t>(-1);

// The picture the bytes hold, or why it is refused. A picture whose RGBA pixels
// would take more than `max_rgba_bytes` is refused before it is decoded.
Result<Picture> decode_picture(std::span<const unsigned char> bytes, std::size_t max_rgba_bytes = NO_PIXEL_LIMIT);

struct PictureFile {
    // Of what was opened, even when it was then refused; nothing when nothing could be opened.
    std::optional<FileIdentity> identity;
    // False when the file could not be read at all (missing, no permission, not a regular file).
    bool readable = false;
    // The picture, or why it is refused or unreadable.
    Result<Picture> picture = fail("not read");
};

// Never reads more than the size the file had when opened.
PictureFile load_picture_file(const std::filesystem::path& path, std::size_t max_rgba_bytes = NO_PIXEL_LIMIT);

}  // namespace velmora
