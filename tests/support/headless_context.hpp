#pragma once
// An ImGui context with the program's fonts and no window or GPU, set up as
// the GLFW backend would. The UI driver and the benchmarks build on it.
#include <imgui.h>

namespace velmora::testing_support {

// The program's font atlas, built once per process and shared by every
// headless context; null when the fonts could not be loaded.
ImFontAtlas* shared_font_atlas();

// A new current context on the shared atlas: no ini or log file, the given
// display size, one frame of 1/60 s, keys mapped to GLFW key codes.
ImGuiContext* create_headless_context(ImVec2 display = ImVec2(800.0f, 600.0f));

}  // namespace velmora::testing_support
