/*
 * Checks one decode of fuzz bytes. A refusal must carry a reason. An accepted picture must have
 * pixels, and its sides and pixel count must stay within the limits.
 */
#include "pictures.hpp"

#include "store/picture.hpp"

namespace velmora::fuzz {

std::string check_picture(std::span<const std::uint8_t> bytes) {
    auto picture = decode_picture(bytes);
    // A refusal is expected for arbitrary bytes; only an empty reason counts as a fault.
    if (!picture) return picture.error().text.empty() ? "a refusal without a reason" : std::string();
    if (!picture->rgba) return "a picture without pixels";
    if (picture->width <= 0 || picture->height <= 0 || picture->width > MAX_PICTURE_SIDE ||
        picture->height > MAX_PICTURE_SIDE ||
        static_cast<long long>(picture->width) * picture->height > MAX_PICTURE_PIXELS)
        return "a picture of " + std::to_string(picture->width) + " x " + std::to_string(picture->height) +
               " pixels passed the limits";
    // Every pixel is there to be read (AddressSanitizer sees a short buffer).
    const unsigned char* rgba = picture->rgba.get();
    // The last byte of the last pixel is width × height × 4 − 1, so a 2 × 3 picture gives 23.
    const std::size_t last = static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height) * 4 - 1;
    // volatile keeps both reads from being dropped, so the buffer's ends are really touched.
    volatile unsigned char edge = static_cast<unsigned char>(rgba[0] ^ rgba[last]);
    (void)edge;
    return {};
}

}  // namespace velmora::fuzz
