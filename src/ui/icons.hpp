#pragma once
// Icon glyphs of the embedded fonts, as UTF-8 literals.
#define ICON_COPY "\xef\x83\x85"          // U+F0C5, two sheets of paper
#define ICON_CHIP_REMOVE "\xef\x91\xa7"   // U+F467, the remove mark of a tag chip
#define ICON_GENERATE "\xee\xb0\x90"      // U+EC10, the assistant's generate mark
#define ICON_CROSS "\xe2\x9d\x8c"         // U+274C, from Symbola
#define ICON_CHECK "\xe2\x9c\x93"         // U+2713, from JetBrains Mono
#define ICON_DOCUMENT "\xf0\x9f\x93\x84"  // U+1F4C4, drawn through a private-use glyph

// Every icon above, so the tests can check that the atlas draws each one.
inline constexpr const char* ALL_ICONS[] = {
    ICON_COPY, ICON_CHIP_REMOVE, ICON_GENERATE, ICON_CROSS, ICON_CHECK, ICON_DOCUMENT,
};
