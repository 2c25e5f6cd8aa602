#pragma once
// Embedded fonts: JetBrains Mono first, Nerd Fonts symbols and Symbola merged
// behind it, ImGui's default font last. Nothing is read from disk at run time.
#include <string>
#include <string_view>

struct ImFontAtlas;

namespace velmora::ui {

// Adds every font to the atlas and sets the FreeType builder; the caller builds
// it (GetTexDataAsRGBA32) once. Returns false when a font could not be added.
bool load_fonts(ImFontAtlas& atlas);

// Characters above U+FFFF (such as U+1F4C4) are drawn through private-use glyphs:
// returns the text with those characters replaced, ready for ImGui.
std::string drawable_text(std::string_view text);

}  // namespace velmora::ui
