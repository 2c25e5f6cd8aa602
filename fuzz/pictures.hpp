#pragma once
// The picture decoder as its fuzz target and the replay in the unit tests see
// it: any bytes in, and either a refusal or a picture within the limits.
#include <cstdint>
#include <span>
#include <string>

namespace velmora::fuzz {

// Decodes `bytes` as the program decodes a picture file; empty when the decoder
// behaved, else what went wrong.
std::string check_picture(std::span<const std::uint8_t> bytes);

}  // namespace velmora::fuzz
