/*
 * Key codes a test presses by index; create_headless_context maps ImGui's navigation and editing
 * keys to these same numbers, so a code set here reaches ImGui as that key.
 */
#pragma once

namespace velmora::testing_support {

// GLFW key codes, which the GLFW backend puts into io.KeysDown.
namespace keys {
inline constexpr int space = 32;
inline constexpr int a = 65;
inline constexpr int c = 67;
inline constexpr int s = 83;
inline constexpr int v = 86;
inline constexpr int x = 88;
inline constexpr int y = 89;
inline constexpr int z = 90;
inline constexpr int escape = 256;
inline constexpr int enter = 257;
inline constexpr int tab = 258;
inline constexpr int backspace = 259;
inline constexpr int del = 261;
inline constexpr int right = 262;
inline constexpr int left = 263;
inline constexpr int down = 264;
inline constexpr int up = 265;
inline constexpr int page_up = 266;
inline constexpr int page_down = 267;
inline constexpr int home = 268;
inline constexpr int end = 269;
inline constexpr int left_shift = 340;
inline constexpr int left_control = 341;
inline constexpr int left_alt = 342;
inline constexpr int left_super = 343;
}  // namespace keys

}  // namespace velmora::testing_support
