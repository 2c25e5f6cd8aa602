#pragma once
// Embedded fonts: JetBrains Mono first, Nerd Fonts symbols and Symbola merged
// behind it, ImGui's default font last. Nothing is read from disk at run time.
#include <string>
#include <string_view>

struct ImFont;
struct ImFontAtlas;

namespace velmora::ui {

// Adds every font to the atlas, with the FreeType builder, and builds it (the
// drawn stand-in glyphs need the built atlas); the caller then only converts the
// texture (GetTexDataAsRGBA32). Returns false when a font could not be added.
bool load_fonts(ImFontAtlas& atlas);

// The larger face for headings in the current context's atlas, or null.
ImFont* heading_font();

// Characters above U+FFFF (such as U+1F4C4) are drawn through private-use glyphs:
// returns the text with those characters replaced, ready for ImGui.
std::string drawable_text(std::string_view text);

// The character a text box draws for `c`: a control character other than tab,
// newline and carriage return as its symbol (U+2400 for NUL), one above U+FFFF
// as its private-use glyph, or U+FFFD where the fonts have none.
char32_t box_glyph(char32_t c);

}  // namespace velmora::ui
