#include "store/picture.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The largest single allocation the decoder may make for the picture at hand.
// A PNG's compressed data may claim to inflate far past the picture's size
// (stb grows its buffer by doubling, up to 4 GB); a refused allocation ends the
// decode as out of memory instead.
thread_local std::size_t decoder_allowance = 0;

void* decoder_malloc(std::size_t size) { return size <= decoder_allowance ? std::malloc(size) : nullptr; }
void* decoder_realloc(void* block, std::size_t size) {
    return size <= decoder_allowance ? std::realloc(block, size) : nullptr;
}

}  // namespace

// The one place stb_image is compiled: only the four formats, and with static
// symbols, so it cannot meet the prebuilt libstb that ImGui links for its fonts.
#define STBI_MALLOC(size) decoder_malloc(size)
#define STBI_REALLOC(block, size) decoder_realloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace velmora {

namespace {

bool starts_with(std::span<const unsigned char> bytes, std::string_view signature) {
    return bytes.size() >= signature.size() && std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

bool known_format(std::span<const unsigned char> bytes) {
    using namespace std::string_view_literals;
    return starts_with(bytes, "\x89PNG\r\n\x1a\n"sv) || starts_with(bytes, "\xFF\xD8\xFF"sv) ||
           starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv) || starts_with(bytes, "BM"sv);
}

// Scans a JPEG may hold: real progressive files hold about ten, and stb decodes
// each scan over the whole picture, so thousands of empty ones take minutes.
constexpr int MAX_JPEG_SCANS = 64;

// Why a JPEG is refused before stb reads it, or nothing.
// This stb_image writes past its Huffman tables when a DHT segment counts more
// than 256 codes in one table. The segments before the first scan are walked as
// stb walks them, and after it, where stb looks for markers on its own terms,
// every DHT and SOS marker is looked at.
std::optional<std::string> jpeg_refusal(std::span<const unsigned char> b) {
    const std::size_t n = b.size();
    auto at = [&](std::size_t i) -> std::size_t { return i < n ? b[i] : 0; };  // stb reads zeros past the end
    // The tables of the DHT segment whose length field starts at `i`.
    auto tables_fit = [&](std::size_t i) {
        long left = static_cast<long>(at(i) << 8 | at(i + 1)) - 2;
        i += 2;
        while (left > 0) {
            const std::size_t q = at(i);
            if ((q >> 4) > 1 || (q & 15) > 3) return true;  // stb refuses the segment here
            std::size_t codes = 0;
            for (std::size_t k = 1; k <= 16; ++k) codes += at(i + k);
            if (codes > 256) return false;
            i += 17 + codes;
            left -= static_cast<long>(17 + codes);
        }
        return true;
    };
    const std::string too_many_tables = "a JPEG Huffman table holds more than 256 codes";
    int scans = 0;
    std::size_t i = 2;  // past the start of image
    while (i < n) {
        if (b[i] != 0xFF) {
            ++i;
            continue;
        }
        while (i < n && b[i] == 0xFF) ++i;
        if (i >= n) break;
        const unsigned marker = b[i++];
        if (marker == 0xC4 && !tables_fit(i)) return too_many_tables;
        if (marker == 0xDA) {  // the first scan
            scans = 1;
            break;
        }
        const bool alone = marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
        if (!alone) i += at(i) << 8 | at(i + 1);
    }
    for (; i + 1 < n; ++i) {
        if (b[i] != 0xFF) continue;
        if (b[i + 1] == 0xC4 && !tables_fit(i + 2)) return too_many_tables;
        if (b[i + 1] == 0xDA && ++scans > MAX_JPEG_SCANS)
            return "cannot decode the picture: a JPEG of more than " + std::to_string(MAX_JPEG_SCANS) + " scans";
    }
    return std::nullopt;
}

// stb reads a BMP's rows from the pixel offset on and takes zeros for whatever
// is missing, so a 54-byte header can claim 8192 x 8192 pixels. Rows are padded
// to 4 bytes; the last one's padding may be missing. RLE and other compressed
// forms are left to stb, which refuses them.
bool bmp_holds_its_pixels(std::span<const unsigned char> b, int width, int height) {
    auto le = [&](std::size_t i, int bytes) {
        std::uint64_t v = 0;
        for (int k = bytes - 1; k >= 0; --k) v = v << 8 | (i + k < b.size() ? b[i + k] : 0);
        return v;
    };
    const std::uint64_t offset = le(10, 4);
    const std::uint64_t header = le(14, 4);
    const std::uint64_t bpp = header == 12 ? le(24, 2) : le(28, 2);
    const std::uint64_t compression = header == 12 ? 0 : le(30, 4);
    if (compression != 0 && compression != 3) return true;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return true;
    const std::uint64_t row_bits = static_cast<std::uint64_t>(width) * bpp;
    const std::uint64_t padded_row = (row_bits + 31) / 32 * 4;
    const std::uint64_t last_row = (row_bits + 7) / 8;
    const std::uint64_t needed = offset + padded_row * static_cast<std::uint64_t>(height - 1) + last_row;
    return needed <= b.size();
}

// stb grows its buffer for a PNG's data to the length a chunk claims before it
// looks whether the bytes are there: a claim past the end is refused first, so
// that buffer stays within twice the file.
bool png_chunks_fit(std::span<const unsigned char> b) {
    std::size_t i = 8;  // past the signature
    while (i + 8 <= b.size()) {
        const std::size_t length = std::size_t{b[i]} << 24 | std::size_t{b[i + 1]} << 16 | std::size_t{b[i + 2]} << 8 | b[i + 3];
        if (length > b.size() - (i + 8)) return false;
        if (std::memcmp(b.data() + i + 4, "IEND", 4) == 0) break;
        i += 12 + length;
    }
    return true;
}

bool within_limits(int width, int height) {
    return width > 0 && height > 0 && width <= MAX_PICTURE_SIDE && height <= MAX_PICTURE_SIDE &&
           static_cast<long long>(width) * height <= MAX_PICTURE_PIXELS;
}

std::string decoder_failure(const char* what) {
    const char* reason = stbi_failure_reason();
    return std::string(what) + (reason != nullptr ? std::string(": ") + reason : std::string());
}

}  // namespace

void PixelsDeleter::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }

Result<Picture> decode_picture(std::span<const unsigned char> bytes, std::size_t max_rgba_bytes) {
    if (!known_format(bytes)) return fail("not a PNG, JPEG, GIF or BMP picture");
    if (bytes[0] == 0xFF) {
        if (auto refusal = jpeg_refusal(bytes)) return fail(std::move(*refusal));
    }
    if (bytes[0] == 0x89 && !png_chunks_fit(bytes)) return fail("a PNG chunk runs past the end of the file");
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return fail("too many bytes for a picture");
    const auto* data = bytes.data();
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // Enough for reading headers; the picture's own bound follows once its size is known.
    constexpr std::size_t header_allowance = 1024 * 1024;
    decoder_allowance = header_allowance;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0)
        return fail(decoder_failure("cannot read the picture's size"));
    if (!within_limits(width, height))
        return fail("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is larger than " + std::to_string(MAX_PICTURE_SIDE) + " a side or " +
                    std::to_string(MAX_PICTURE_PIXELS) + " pixels");
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 > max_rgba_bytes)
        return fail("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is larger than the " + std::to_string(max_rgba_bytes / (1024 * 1024)) +
                    " MiB kept for pictures");
    if (bytes[0] == 'B' && !bmp_holds_its_pixels(bytes, width, height))
        return fail("cannot decode the picture: the file is shorter than its pixels");
    // Every buffer stb makes for a picture holds at most 8 bytes a pixel (16-bit
    // RGBA), rows and blocks padded; the data of a PNG that inflates past that is refused.
    constexpr std::size_t padding = 64;
    decoder_allowance = header_allowance + (static_cast<std::size_t>(width) + padding) *
                                               (static_cast<std::size_t>(height) + padding) * 8;
    Picture picture;
    int decoded_width = 0, decoded_height = 0;
    picture.rgba.reset(stbi_load_from_memory(data, length, &decoded_width, &decoded_height, &channels, 4));
    if (!picture.rgba) return fail(decoder_failure("cannot decode the picture"));
    // The size the header gave is the one that was checked.
    if (decoded_width != width || decoded_height != height) return fail("the picture's size changed while decoding");
    picture.width = width;
    picture.height = height;
    return picture;
}

PictureFile load_picture_file(const std::filesystem::path& path, std::size_t max_rgba_bytes) {
    PictureFile result;
    auto file = RegularFile::open(path, &result.identity);
    if (!file) {
        result.picture = std::unexpected(file.error());
        return result;
    }
    result.readable = true;
    auto bytes = file->read_all(MAX_PICTURE_FILE_BYTES);
    if (!bytes) {
        result.picture = std::unexpected(bytes.error());
        return result;
    }
    result.picture = decode_picture({reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()}, max_rgba_bytes);
    return result;
}

}  // namespace velmora
