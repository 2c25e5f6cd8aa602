// The embedded fonts as the atlas holds them, and the text mapping for
// characters beyond 16-bit ImWchar.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <set>
#include <string>

#include "ui/fonts.hpp"
#include "ui/icons.hpp"
#include "ui/text_model.hpp"

extern "C" {
extern const unsigned char velmora_font_jetbrains_mono[];
extern const unsigned char velmora_font_nerd_symbols[];
extern const unsigned char velmora_font_symbola[];
}

namespace velmora::ui {
namespace {

char32_t first_code_point(std::string_view s) {
    unsigned int c = 0;
    ImTextCharFromUtf8(&c, s.data(), s.data() + s.size());
    return c;
}

// ImGui decodes UTF-8 itself, so this also checks that the mapped text is valid.
ImWchar first_imgui_char(const std::string& s) {
    unsigned int c = 0;
    ImTextCharFromUtf8(&c, s.c_str(), s.c_str() + s.size());
    return static_cast<ImWchar>(c);
}

class Fonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        atlas = new ImFontAtlas();
        loaded = load_fonts(*atlas);
        atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    static void TearDownTestSuite() { delete atlas; }

    static ImFont* font() { return atlas->Fonts[0]; }
    // The alpha of the glyph's texels, summed: zero means an empty glyph.
    static unsigned long ink(const ImFontGlyph& g) {
        unsigned long sum = 0;
        for (int y = static_cast<int>(g.V0 * height); y < static_cast<int>(g.V1 * height); ++y)
            for (int x = static_cast<int>(g.U0 * width); x < static_cast<int>(g.U1 * width); ++x)
                sum += pixels[(y * width + x) * 4 + 3];
        return sum;
    }

    static inline ImFontAtlas* atlas = nullptr;
    static inline bool loaded = false;
    static inline unsigned char* pixels = nullptr;
    static inline int width = 0, height = 0;
};

TEST_F(Fonts, OneFontUnderItsRegisteredNameWithTheOthersMergedIn) {
    ASSERT_TRUE(loaded);
    // The text font with everything merged into it, then the heading face.
    ASSERT_EQ(atlas->Fonts.Size, 2) << "merged fonts must not become fonts of their own";
    EXPECT_EQ(atlas->Fonts[0], font());
    EXPECT_GT(atlas->Fonts[1]->FontSize, font()->FontSize);
    EXPECT_STREQ(font()->ConfigData[0].Name, "JetBrains Mono Nerd Font");
    EXPECT_GE(font()->ConfigDataCount, 4);
    // The embedded bytes themselves, not copies the atlas would keep (and free).
    for (int i = 0; i < 3; ++i) {
        const ImFontConfig& config = atlas->ConfigData[i];
        EXPECT_FALSE(config.FontDataOwnedByAtlas) << "font " << i;
        EXPECT_TRUE(config.FontData == velmora_font_jetbrains_mono || config.FontData == velmora_font_nerd_symbols ||
                    config.FontData == velmora_font_symbola)
            << "font " << i << " is a copy";
    }
}

TEST_F(Fonts, EveryIconAndScriptHasAGlyphWithInk) {
    ASSERT_TRUE(loaded);
    std::vector<std::string> texts(std::begin(ALL_ICONS), std::end(ALL_ICONS));
    for (const char* s : {"A", "\xc3\xa9", "\xc5\x81", "\xc8\x99", "\xce\xa9", "\xd0\x96", "\xe2\x80\x94",
                          "\xe2\x86\x92", "\xe2\x94\x80", "\xe2\x98\x80", "\xe2\x9a\xa0"})
        texts.emplace_back(s);  // A é Ł ș Ω Ж — → ─ ☀ ⚠
    for (const std::string& text : texts) {
        const ImWchar c = first_imgui_char(drawable_text(text));
        const ImFontGlyph* g = font()->FindGlyphNoFallback(c);
        ASSERT_NE(g, nullptr) << "no glyph for U+" << std::hex << static_cast<unsigned>(first_code_point(text));
        EXPECT_GT(ink(*g), 0u) << "empty glyph for U+" << std::hex << static_cast<unsigned>(first_code_point(text));
    }
}

// Characters the fonts have beyond any hand-picked block: the atlas takes each
// font's own character map.
TEST_F(Fonts, EveryCharacterOfTheFontsCharacterMapsHasAGlyph) {
    ASSERT_TRUE(loaded);
    struct Case {
        ImWchar c;
        const char* what;
    } cases[] = {
        {0x1EBF, "Vietnamese e with circumflex and acute (JetBrains Mono)"},
        {0x0300, "combining grave accent, first of its block (JetBrains Mono)"},
        {0x0301, "combining acute accent (JetBrains Mono)"},
        {0x2800 + 0x3F, "a braille pattern"},
        {0xF015, "a house icon of the symbols font, not among the program's icons"},
        {0x2A00, "n-ary circled dot operator (Symbola)"},
    };
    for (const Case& c : cases) {
        const ImFontGlyph* g = font()->FindGlyphNoFallback(c.c);
        ASSERT_NE(g, nullptr) << "no glyph for U+" << std::hex << c.c << ", " << c.what;
        EXPECT_GT(ink(*g), 0u) << "empty glyph for U+" << std::hex << c.c << ", " << c.what;
    }
    // The heading face has the text font's characters too.
    EXPECT_NE(atlas->Fonts[1]->FindGlyphNoFallback(0x1EBF), nullptr);
}

TEST_F(Fonts, DrawnStandInSitsOnTheBaselineLikeTheRest) {
    ASSERT_TRUE(loaded);
    const ImFontGlyph* page = font()->FindGlyphNoFallback(first_imgui_char(drawable_text(ICON_DOCUMENT)));
    const ImFontGlyph* letter = font()->FindGlyphNoFallback('A');
    ASSERT_NE(page, nullptr);
    ASSERT_NE(letter, nullptr);
    EXPECT_GT(page->AdvanceX, 0);
    // Both stand on the baseline: their bottoms are within a couple of pixels.
    EXPECT_NEAR(page->Y1, letter->Y1, 3.0f);
    EXPECT_GT(page->Y1 - page->Y0, (letter->Y1 - letter->Y0) * 0.6f);
}

// The emoji and pictographs Symbola draws beyond U+FFFF each have a glyph of
// their own, and a text box draws a NUL and other control characters as their symbols.
TEST_F(Fonts, EmojiAndControlCharactersHaveGlyphsWithInk) {
    ASSERT_TRUE(loaded);
    std::set<char32_t> glyphs;
    for (const char32_t c : {U'\U0001F30A', U'\U0001F409', U'\U0001F600', U'\U0001F4C4', U'\U0001F0A1', U'\U0001F9E1'}) {
        const char32_t drawn = box_glyph(c);
        EXPECT_GE(drawn, 0xE000u);
        EXPECT_LE(drawn, 0xF8FFu);
        std::string one;
        text::append_utf8(one, c);
        EXPECT_EQ(first_code_point(drawable_text(one)), drawn) << "labels and boxes draw it alike";
        const ImFontGlyph* g = font()->FindGlyphNoFallback(static_cast<ImWchar>(drawn));
        ASSERT_NE(g, nullptr) << "no glyph for U+" << std::hex << static_cast<unsigned>(c);
        EXPECT_GT(ink(*g), 0u) << "empty glyph for U+" << std::hex << static_cast<unsigned>(c);
        glyphs.insert(drawn);
    }
    EXPECT_EQ(glyphs.size(), 6u) << "each character its own glyph";
    EXPECT_EQ(box_glyph(0), 0x2400u);
    EXPECT_EQ(box_glyph(0x1B), 0x241Bu);
    EXPECT_EQ(box_glyph('\t'), static_cast<char32_t>('\t'));
    EXPECT_EQ(box_glyph(U'\U00020000'), 0xFFFDu) << "no font draws it";
    // Symbola's boxed symbol, not the text font's few pixels of tiny letters.
    const ImFontGlyph* nul = font()->FindGlyphNoFallback(0x2400);
    ASSERT_NE(nul, nullptr);
    EXPECT_GT(ink(*nul), 0u);
    EXPECT_GT(nul->Y1 - nul->Y0, font()->FindGlyphNoFallback('x')->Y1 - font()->FindGlyphNoFallback('x')->Y0);
}

TEST(DrawableText, MapsOnlyTheCharactersItDrawsItself) {
    const std::string page = drawable_text(ICON_DOCUMENT);
    ASSERT_EQ(page.size(), 3u) << "the stand-in is a private-use character of three bytes";
    const char32_t stand_in = first_code_point(page);
    EXPECT_GE(stand_in, 0xE000u);
    EXPECT_LE(stand_in, 0xF8FFu);

    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain ASCII", "plain ASCII"},
        {"\xe2\x9c\x93 Saved", "\xe2\x9c\x93 Saved"},
        {ICON_DOCUMENT " Doc", page + " Doc"},
        {"a" ICON_DOCUMENT ICON_DOCUMENT "b", "a" + page + page + "b"},
        // Characters beyond U+FFFF that no font has are left for ImGui to show as missing.
        {"x\xf0\xa0\x80\x80y", "x\xf0\xa0\x80\x80y"},
        // A cut-off sequence at the end passes through untouched.
        {"end\xf0\x9f\x93", "end\xf0\x9f\x93"},
        {ICON_COPY ICON_CROSS, ICON_COPY ICON_CROSS},
    };
    for (const Case& c : cases) EXPECT_EQ(drawable_text(c.in), c.out) << "input: " << c.in;
}

}  // namespace
}  // namespace velmora::ui
