// The picture decoder and the picture file reader: only PNG, JPEG, GIF and BMP,
// within the file and pixel limits, refused at once otherwise; and the fuzz
// target's seeds and crash inputs replayed (fuzz/corpus/pictures, fuzz/crashes/pictures).
#include "store/picture.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures.hpp"
#include "support/hostile_files.hpp"
#include "support/pictures.hpp"
#include "support/project_fixture.hpp"

namespace velmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Where the fuzz target's inputs live; the build supplies this path through VELMORA_FUZZ_DIR.
const fs::path FUZZ_DIR = VELMORA_FUZZ_DIR;

// Bitwise CRC-32, as carried by PNG chunks, computed without a lookup table. It starts from all
// ones and returns the complement.
std::uint32_t crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only for a set bit.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string big_endian(std::uint32_t v) {
    // Each cast keeps only the low 8 bits, so the four chars are the value's bytes, highest first.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG of a signature, a header claiming width x height (8-bit RGBA) and an end: a few dozen bytes.
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
    // A chunk is the data's length (the type not counted), then the type and data, then a CRC over
    // the type and data. With the 8-byte signature, the result is 45 bytes.
    auto chunk = [](std::string_view type, const std::string& data) {
        const std::string body = std::string(type) + data;
        return big_endian(static_cast<std::uint32_t>(data.size())) + body + big_endian(crc32(body));
    };
    // The 13-byte header holds width and height, then five bytes giving the 8-bit RGBA format the
    // comment above names.
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", big_endian(width) + big_endian(height) + std::string("\x08\x06\0\0\0", 5)) +
           chunk("IEND", "");
}

// GIF and BMP headers claiming a size, little-endian.
std::string gif_header_only(std::uint16_t width, std::uint16_t height) {
    std::string gif = "GIF89a";
    // Each 16-bit side is written low byte first, so the whole result is 14 bytes.
    for (std::uint16_t v : {width, height}) gif += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    return gif + std::string("\0\0\0;", 4);
}

std::string bmp_header_only(std::int32_t width, std::int32_t height) {
    auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    // The header is 54 bytes: the "BM" file header, then a 40-byte info header whose width sits at
    // offset 18, height at 22, bit count at 28 (24 here) and compression at 30 (zero).
    return "BM" + le32(54) + le32(0) + le32(54) + le32(40) + le32(static_cast<std::uint32_t>(width)) +
           le32(static_cast<std::uint32_t>(height)) + std::string("\x01\0\x18\0", 4) + le32(0) + le32(0) + le32(0) +
           le32(0) + le32(0) + le32(0);
}

TEST(PictureDecoding, TheFourFormatsDecodeToRgba) {
    struct Case {
        const char* file;
        int width, height;
    };
    const Case cases[] = {{"rgba.png", 5, 3}, {"grey.png", 5, 3}, {"rgb16.png", 2, 2}, {"palette.png", 3, 2},
                          {"rgb.jpg", 5, 3},  {"grey.jpg", 5, 3}, {"dot.gif", 1, 1},   {"rgb.bmp", 5, 3},
                          {"rgba.bmp", 5, 3}};
    for (const Case& c : cases) {
        const std::string bytes = read_file(FUZZ_DIR / "corpus/pictures" / c.file);
        auto picture = decode_picture(as_bytes(bytes));
        ASSERT_TRUE(picture) << c.file << ": " << picture.error().text;
        EXPECT_EQ(picture->width, c.width) << c.file;
        EXPECT_EQ(picture->height, c.height) << c.file;
        EXPECT_NE(picture->rgba, nullptr);
    }
    auto made = decode_picture(as_bytes(png_bytes(40, 20)));
    ASSERT_TRUE(made);
    // Only the first byte of the first pixel is checked against png_bytes' paint.
    EXPECT_EQ(made->rgba.get()[0], 200);  // the colour png_bytes paints
    // A picture of millions of pixels stays within what the decoder may allocate for it.
    auto large = decode_picture(as_bytes(png_bytes(2048, 1024)));
    ASSERT_TRUE(large) << large.error().text;
    // 2048 x 1024 is 2,097,152 pixels, so the first byte of the last pixel sits at 4 x 2,097,151 =
    // 8,388,604.
    EXPECT_EQ(large->rgba.get()[4 * (2048 * 1024 - 1)], 200);
}

TEST(PictureDecoding, OtherFormatsAndBrokenFilesAreRefusedAtOnce) {
    const std::string png = png_bytes(40, 20);
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;  // the start of the refusal
    };
    // Each refusal is matched as a prefix: rfind(error, 0) returns 0 only when the text starts
    // with it.
    const Case cases[] = {
        {"Radiance HDR", read_file(FUZZ_DIR / "crashes/pictures/radiance-never-returns.png"), "not a PNG, JPEG, GIF or BMP picture"},
        {"16-bit PPM", read_file(FUZZ_DIR / "crashes/pictures/ppm16-reads-past-buffer.png"), "not a PNG, JPEG, GIF or BMP picture"},
        {"JPEG with a Huffman table of 516 codes", read_file(FUZZ_DIR / "crashes/pictures/jpeg-huffman-table-over-256-codes.jpg"),
         "a JPEG Huffman table holds more than 256 codes"},
        {"PNG with a chunk that claims more bytes than follow",
         read_file(FUZZ_DIR / "crashes/pictures/png-chunk-longer-than-the-file.png"), "a PNG chunk runs past the end of the file"},
        {"PGM", "P5\n2 2\n255\n\x01\x02\x03\x04", "not a PNG, JPEG, GIF or BMP picture"},
        {"Photoshop", "8BPS\0\x01" + std::string(40, '\0'), "not a PNG, JPEG, GIF or BMP picture"},
        {"TGA", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\0\xff\xff\xff", 21), "not a PNG, JPEG, GIF or BMP picture"},
        {"Softimage PIC", "\x53\x80\xF6\x34" + std::string(100, 'P'), "not a PNG, JPEG, GIF or BMP picture"},
        {"nothing", "", "not a PNG, JPEG, GIF or BMP picture"},
        {"text", "not a picture at all", "not a PNG, JPEG, GIF or BMP picture"},
        {"half a PNG", png.substr(0, png.size() / 2), "a PNG chunk runs past the end of the file"},
        {"a PNG with broken pixel data", std::string(png).replace(41, 8, 8, '\xFF'), "cannot decode the picture"},
        {"a signature alone", "BM", "cannot read the picture's size"},
        {"a PNG of one pixel whose data inflates to 64 MiB",
         read_file(FUZZ_DIR / "crashes/pictures/png-inflates-far-past-its-size.png"), "cannot decode the picture: outofmem"},
    };
    HangGuard guard("decoding refused pictures");
    for (const Case& c : cases) {
        auto picture = decode_picture(as_bytes(c.bytes));
        ASSERT_FALSE(picture) << c.what;
        EXPECT_EQ(picture.error().text.rfind(c.error, 0), 0u) << c.what << ": " << picture.error().text;
    }
}

// The JPEG with `extra` empty scans of its first component before its end.
std::string jpeg_with_scans(int extra) {
    std::string jpeg = jpeg_bytes(16, 16);
    // Each empty scan is inserted whole, so the markers around the new bytes stay in place.
    const std::string empty_scan("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    std::string scans;
    for (int k = 0; k < extra; ++k) scans += empty_scan;
    // The last two bytes of the JPEG are its end-of-image marker, so the scans go just before
    // them.
    return jpeg.insert(jpeg.size() - 2, scans);  // before the end of image
}

TEST(PictureDecoding, AJpegOfMoreThan64ScansIsRefusedBeforeDecoding) {
    const std::string refusal = "cannot decode the picture: a JPEG of more than 64 scans";
    struct Case {
        int scans;
        bool refused;
    };
    // 64 scans is the highest count still handed to the decoder; 65 and more are refused with the
    // exact text above.
    const Case cases[] = {{1, false}, {64, false}, {65, true}, {5000, true}};
    HangGuard guard("refusing JPEGs of many scans");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scans);
        // Each case counts the scan jpeg_bytes already writes, so one fewer empty scan is added.
        auto picture = decode_picture(as_bytes(jpeg_with_scans(c.scans - 1)));
        if (c.refused) {
            ASSERT_FALSE(picture);
            EXPECT_EQ(picture.error().text, refusal);
        } else if (!picture) {
            EXPECT_NE(picture.error().text, refusal);  // stb may refuse empty scans itself
        }
    }
    auto sound = decode_picture(as_bytes(jpeg_bytes(16, 16)));
    ASSERT_TRUE(sound) << sound.error().text;
    EXPECT_EQ(sound->width, 16);
}

// A BMP of a 54-byte header (no palette, uncompressed) and `pixels` bytes.
std::string bmp_bytes(std::int32_t width, std::int32_t height, std::uint16_t bits, std::size_t pixels) {
    std::string bmp = bmp_header_only(width, height);
    // Offsets 28 and 29 hold the bit count, little-endian, and replace the 24 that bmp_header_only
    // writes.
    bmp[28] = static_cast<char>(bits & 0xFF);
    bmp[29] = static_cast<char>(bits >> 8);
    return bmp + std::string(pixels, '\x7F');
}

TEST(PictureDecoding, ABmpShorterThanItsPixelsIsRefusedBeforeDecoding) {
    const std::string refusal = "cannot decode the picture: the file is shorter than its pixels";
    struct Case {
        const char* what;
        std::string bytes;
        bool refused;
    };
    // Rows are padded to a multiple of 4 bytes, but the last row's padding may be left off. At 24
    // bits, 3 pixels make 9 bytes, padded to 12, so 2 rows need 12 + 9 = 21 bytes. At 16 bits, 6
    // bytes pad to 8, so 3 rows need 8 + 8 + 6 = 22.
    const Case cases[] = {
        {"a header alone claiming 8192 x 8192", bmp_header_only(8192, 8192), true},
        // 3 pixels of 24 bits: rows of 9 bytes, padded to 12.
        {"24 bits, every row padded", bmp_bytes(3, 2, 24, 24), false},
        {"24 bits, the last row's padding left off", bmp_bytes(3, 2, 24, 21), false},
        {"24 bits, a byte short", bmp_bytes(3, 2, 24, 20), true},
        {"32 bits, whole", bmp_bytes(4, 2, 32, 32), false},
        {"32 bits, a byte short", bmp_bytes(4, 2, 32, 31), true},
        {"16 bits, rows of 6 bytes padded to 8", bmp_bytes(3, 3, 16, 22), false},
        {"16 bits, a byte short", bmp_bytes(3, 3, 16, 21), true},
    };
    HangGuard guard("refusing short BMPs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = decode_picture(as_bytes(c.bytes));
        if (c.refused) {
            ASSERT_FALSE(picture);
            EXPECT_EQ(picture.error().text, refusal);
        } else {
            ASSERT_TRUE(picture) << picture.error().text;
        }
    }
    // Run-length encoded rows have no size to check: stb refuses them itself.
    std::string rle = bmp_header_only(8192, 8192);
    // Setting the compression field at offset 30 to 1 turns the header into a run-length encoded
    // one.
    rle[30] = 1;
    auto picture = decode_picture(as_bytes(rle));
    ASSERT_FALSE(picture);
    EXPECT_EQ(picture.error().text.rfind("cannot read the picture's size", 0), 0u) << picture.error().text;
}

TEST(PictureDecoding, APictureAboveTheGivenPixelBytesIsRefusedBeforeDecoding) {
    const std::string png = png_bytes(20, 10);
    // 20 x 10 RGBA pixels need exactly 800 bytes; a limit of 800 lets the picture decode, and 799
    // refuses it.
    EXPECT_TRUE(decode_picture(as_bytes(png), 20 * 10 * 4));
    auto refused = decode_picture(as_bytes(png), 20 * 10 * 4 - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text.rfind("a picture of 20 x 10 pixels is larger than", 0), 0u) << refused.error().text;
}

TEST(PictureDecoding, AHeaderClaimingTooManyPixelsIsRefusedBeforeDecoding) {
    struct Case {
        std::string bytes;
        bool over_limits;
    };
    // The limits are 16384 a side and 67,108,864 pixels, which is 16384 x 4096. 8193 x 8193 is
    // 67,125,249 pixels, over the total while each side is within. A negative BMP height is
    // checked by its size alone.
    const Case cases[] = {
        {png_header_only(16385, 1), true},    // one side too long
        {png_header_only(1, 16385), true},
        {png_header_only(8193, 8193), true},  // each side within, too many pixels in all
        {png_header_only(16384, 4097), true},
        {png_header_only(0x7FFFFFFF, 0x7FFFFFFF), true},
        {gif_header_only(0xFFFF, 0xFFFF), true},
        {bmp_header_only(100000, 100000), true},
        {bmp_header_only(20000, -20000), true},  // top-down
        {png_header_only(16384, 4096), false},  // at the limit: decoding is tried (and fails: no pixel data)
    };
    HangGuard guard("refusing huge pictures");
    for (const Case& c : cases) {
        auto picture = decode_picture(as_bytes(c.bytes));
        ASSERT_FALSE(picture) << c.bytes.size() << " bytes";
        const std::string& error = picture.error().text;
        // Refused from the header alone, or decoding was tried.
        EXPECT_EQ(error.rfind("cannot decode the picture", 0) != 0, c.over_limits) << error;
    }
    EXPECT_EQ(decode_picture(as_bytes(png_header_only(8193, 8193))).error().text,
              "a picture of 8193 x 8193 pixels is larger than 16384 a side or 67108864 pixels");
}

TEST(PictureCorpus, EveryKeptInputIsDecodedOrRefusedCleanly) {
    bool any_seed = false, any_crash = false;
    HangGuard guard("replaying the picture target's inputs");
    for (const char* set : {"corpus", "crashes"}) {
        const fs::path folder = FUZZ_DIR / set / "pictures";
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string bytes = read_file(entry.path());
            // An empty string from check_picture means the input decoded or was refused with an
            // error.
            EXPECT_EQ(fuzz::check_picture(as_bytes(bytes)), "") << entry.path();
            (std::string_view(set) == "corpus" ? any_seed : any_crash) = true;
        }
    }
    EXPECT_TRUE(any_seed);
    EXPECT_TRUE(any_crash);
}

class PictureFileTest : public ProjectFixture {};

TEST_F(PictureFileTest, AFileAbove64MiBIsRefusedBeforeItIsRead) {
    const fs::path path = project_path("assets/huge.png");
    struct Case {
        off_t size;
        bool shown;
    };
    // The limit is 64 MiB, that is 67,108,864 bytes; one byte more is refused without the file
    // being read.
    const Case cases[] = {
        {64 * 1024 * 1024 + 1, false},
        {off_t(1) << 30, false},        // the sparse gigabyte
        {64 * 1024 * 1024, true},       // at the limit: read, and the PNG before the zeros decodes
    };
    for (const Case& c : cases) {
        // A small PNG, then zeros up to the size, taking no disk space.
        write_file(path, png_bytes(4, 4));
        // truncate extends the file with zeros and leaves it sparse, so even the gigabyte case
        // uses no disk space.
        ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
        const PictureFile file = load_picture_file(path);
        // A refused file is still readable and reports its identity and full size; only the
        // picture holds the error.
        EXPECT_TRUE(file.readable);
        ASSERT_TRUE(file.identity);
        EXPECT_EQ(file.identity->size, c.size);
        ASSERT_EQ(file.picture.has_value(), c.shown) << c.size;
        if (c.shown) {
            EXPECT_EQ(file.picture->width, 4);
        } else {
            EXPECT_EQ(file.picture.error().text, "larger than 64 MiB");
        }
    }
}

TEST_F(PictureFileTest, AFileThatIsNotRegularIsUnreadableAndNeverWaitedFor) {
    const fs::path path = project_path("assets/odd.png");
    // Each hostile kind of entry is put at the same path, and every one must be reported as not a
    // regular file.
    for (Hostile kind : ALL_HOSTILE) {
        SCOPED_TRACE(hostile_name(kind));
        HostileEntry entry(kind, path, png_bytes(4, 4));
        HangGuard guard(std::string("loading a picture from ") + hostile_name(kind));
        const PictureFile file = load_picture_file(path);
        EXPECT_FALSE(file.readable);
        ASSERT_FALSE(file.picture);
        EXPECT_EQ(file.picture.error().text, "not a regular file");
        // The identity describes the entry that was opened, even though nothing was decoded from
        // it.
        EXPECT_TRUE(file.identity);  // of what was opened
    }
    write_file(project_path("assets/real.png"), png_bytes(6, 2));
    // A symlink to a regular file is followed, so the 6 x 2 picture it points to is loaded.
    fs::create_symlink("real.png", path);
    const PictureFile linked = load_picture_file(path);
    ASSERT_TRUE(linked.picture) << linked.picture.error().text;
    EXPECT_EQ(linked.picture->width, 6);
    // A path that does not exist opens nothing, so there is no identity to report.
    EXPECT_FALSE(load_picture_file(project_path("assets/missing.png")).identity);
}

}  // namespace
}  // namespace velmora
