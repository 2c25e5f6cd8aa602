#pragma once
// The text boxes' model as its fuzz target and the replay in the unit tests
// see it: the bytes are a script of edits, motions, clicks, undo and redo and
// changes from outside, run on one editor, checked after every step.
#include <cstdint>
#include <span>
#include <string>

namespace velmora::fuzz {

// Runs `bytes` as a script; empty when every step kept the editor sound, else
// what went wrong and at which step.
std::string check_editing(std::span<const std::uint8_t> bytes);

}  // namespace velmora::fuzz
