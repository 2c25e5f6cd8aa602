#include "ui/fonts.hpp"

#include <imgui.h>
#include <imgui_freetype.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "ui/text_model.hpp"

// Linked in from the generated assembler file (cmake/fonts.cmake).
extern "C" {
extern const unsigned char velmora_font_jetbrains_mono[];
extern const std::uint64_t velmora_font_jetbrains_mono_size;
extern const unsigned char velmora_font_nerd_symbols[];
extern const std::uint64_t velmora_font_nerd_symbols_size;
extern const unsigned char velmora_font_symbola[];
extern const std::uint64_t velmora_font_symbola_size;
}

namespace velmora::ui {
namespace {

constexpr float FONT_SIZE = 15.0f;
constexpr float HEADING_FONT_SIZE = 20.0f;
constexpr const char* FONT_NAME = "JetBrains Mono Nerd Font";

// Characters beyond ImWchar's 16 bits that Symbola draws (the emoji and
// pictographs of U+1F000 to U+1FAFF), each drawn into the atlas at a
// private-use code point that none of the fonts uses.
struct StandIn {
    char32_t character;
    ImWchar glyph;
};
constexpr char32_t STAND_IN_FIRST = 0x1F000;
constexpr char32_t STAND_IN_LAST = 0x1FAFF;

template <typename F>
void for_each_character(const unsigned char* data, std::uint64_t size, F&& f) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 0, &face) == 0) {
        FT_UInt index = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
            f(static_cast<char32_t>(c));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}

// Sorted by character; the same for every atlas.
const std::vector<StandIn>& stand_ins() {
    static const std::vector<StandIn> table = [] {
        std::vector<bool> taken(0xF8FF - 0xE000 + 1, false);
        const auto take = [&](char32_t c) {
            if (c >= 0xE000 && c <= 0xF8FF) taken[c - 0xE000] = true;
        };
        for_each_character(velmora_font_jetbrains_mono, velmora_font_jetbrains_mono_size, take);
        for_each_character(velmora_font_nerd_symbols, velmora_font_nerd_symbols_size, take);
        std::vector<char32_t> wanted;
        for_each_character(velmora_font_symbola, velmora_font_symbola_size, [&](char32_t c) {
            take(c);
            if (c >= STAND_IN_FIRST && c <= STAND_IN_LAST) wanted.push_back(c);
        });
        std::sort(wanted.begin(), wanted.end());
        std::vector<StandIn> out;
        std::size_t slot = 0;
        for (const char32_t c : wanted) {
            while (slot < taken.size() && taken[slot]) ++slot;
            if (slot == taken.size()) break;
            out.push_back({c, static_cast<ImWchar>(0xE000 + slot++)});
        }
        return out;
    }();
    return table;
}

const StandIn* stand_in_of(char32_t c) {
    const std::vector<StandIn>& table = stand_ins();
    const auto it = std::lower_bound(table.begin(), table.end(), c,
                                     [](const StandIn& s, char32_t v) { return s.character < v; });
    return it != table.end() && it->character == c ? &*it : nullptr;
}

char32_t decode_utf8(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (cont & 0x3F);
    }
    i += len;
    return c;
}

// Control pictures: a text box draws a NUL as U+2400. Symbola's are boxed and
// readable at our size; JetBrains Mono's are a few pixels of tiny letters.
constexpr char32_t CONTROL_PICTURES_FIRST = 0x2400;
constexpr char32_t CONTROL_PICTURES_LAST = 0x243F;

// Every code point from U+0020 to U+FFFF that the font's character map names,
// as ImGui's glyph ranges (pairs, then 0); without the control pictures if asked.
std::vector<ImWchar> charmap_ranges(const unsigned char* data, std::uint64_t size, bool control_pictures = true) {
    std::vector<ImWchar> ranges;
    for_each_character(data, size, [&](char32_t c) {
        if (c < 0x20 || c > 0xFFFF) return;
        if (!control_pictures && c >= CONTROL_PICTURES_FIRST && c <= CONTROL_PICTURES_LAST) return;
        if (!ranges.empty() && ranges.back() + 1u == c) {
            ranges.back() = static_cast<ImWchar>(c);
        } else {
            ranges.push_back(static_cast<ImWchar>(c));
            ranges.push_back(static_cast<ImWchar>(c));
        }
    });
    ranges.push_back(0);
    return ranges;
}

struct RenderedGlyph {
    ImWchar glyph = 0;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    float advance = 0;
    std::vector<unsigned char> alpha;
    int rect = -1;
};

// Sized as ImGui's FreeType builder sizes a font (ascender to descender = size),
// so the glyph matches the other Symbola glyphs beside it.
std::vector<RenderedGlyph> render_stand_ins() {
    std::vector<RenderedGlyph> out;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return out;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, velmora_font_symbola, static_cast<FT_Long>(velmora_font_symbola_size), 0,
                           &face) == 0) {
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        request.height = static_cast<FT_Long>(FONT_SIZE * 64);
        if (FT_Request_Size(face, &request) == 0) {
            for (const StandIn& s : stand_ins()) {
                if (FT_Load_Char(face, s.character, FT_LOAD_RENDER) != 0) continue;
                const FT_GlyphSlot slot = face->glyph;
                const FT_Bitmap& bm = slot->bitmap;
                if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
                RenderedGlyph g;
                g.glyph = s.glyph;
                g.width = static_cast<int>(bm.width);
                g.height = static_cast<int>(bm.rows);
                g.left = slot->bitmap_left;
                g.top = slot->bitmap_top;
                g.advance = static_cast<float>(slot->advance.x) / 64.0f;
                g.alpha.resize(static_cast<std::size_t>(g.width) * g.height);
                for (int y = 0; y < g.height; ++y)
                    std::memcpy(&g.alpha[static_cast<std::size_t>(y) * g.width], bm.buffer + y * bm.pitch,
                                static_cast<std::size_t>(g.width));
                out.push_back(std::move(g));
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
}

ImFont* add_embedded_font(ImFontAtlas& atlas, const unsigned char* data, std::uint64_t size, bool merge,
                          const ImWchar* ranges, float pixels = FONT_SIZE) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.MergeMode = merge;
    if (!merge) std::snprintf(config.Name, sizeof config.Name, "%s", FONT_NAME);
    // The atlas only reads the bytes: they stay in the program's read-only data.
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data), static_cast<int>(size), pixels, &config,
                                      ranges);
}

}  // namespace

bool load_fonts(ImFontAtlas& atlas) {
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    std::vector<std::pair<int, const unsigned char*>> embedded;
    auto add_font = [&](const unsigned char* data, std::uint64_t size, bool merge, const ImWchar* ranges,
                        float pixels = FONT_SIZE) {
        ImFont* f = add_embedded_font(atlas, data, size, merge, ranges, pixels);
        if (f != nullptr) embedded.emplace_back(atlas.ConfigData.Size - 1, data);
        return f;
    };

    // What each font can draw; the atlas keeps pointers to these, and every
    // atlas (the tests build several) is built from the same ones.
    static const std::vector<ImWchar> text_ranges =
        charmap_ranges(velmora_font_jetbrains_mono, velmora_font_jetbrains_mono_size, false);
    static const std::vector<ImWchar> nerd_ranges =
        charmap_ranges(velmora_font_nerd_symbols, velmora_font_nerd_symbols_size);
    static const std::vector<ImWchar> symbol_ranges = charmap_ranges(velmora_font_symbola, velmora_font_symbola_size);

    // Merged fonts add only the characters the fonts before them lack.
    ImFont* font = add_font(velmora_font_jetbrains_mono, velmora_font_jetbrains_mono_size, false, text_ranges.data());
    if (font == nullptr) return false;
    if (add_font(velmora_font_nerd_symbols, velmora_font_nerd_symbols_size, true, nerd_ranges.data()) ==
        nullptr)
        return false;
    if (add_font(velmora_font_symbola, velmora_font_symbola_size, true, symbol_ranges.data()) == nullptr)
        return false;

    ImFontConfig fallback;
    fallback.MergeMode = true;
    fallback.SizePixels = FONT_SIZE;
    if (atlas.AddFontDefault(&fallback) == nullptr) return false;

    // Headings get a face of their own at a larger size rather than a scaled, blurred one.
    if (add_font(velmora_font_jetbrains_mono, velmora_font_jetbrains_mono_size, false, text_ranges.data(),
                 HEADING_FONT_SIZE) == nullptr)
        return false;

    std::vector<RenderedGlyph> glyphs = render_stand_ins();
    for (RenderedGlyph& g : glyphs)
        g.rect = atlas.AddCustomRectFontGlyph(font, g.glyph, g.width, g.height, g.advance,
                                              ImVec2(static_cast<float>(g.left), 0));

    // Built here, not by the caller, so the stand-in pixels can be filled in;
    // GetTexDataAsRGBA32 afterwards converts the finished alpha texture.
    if (!atlas.Build()) return false;
    // AddFont copied the bytes; point the atlas back at the embedded ones, which
    // live as long as the program, and drop the copies.
    for (const auto& [index, data] : embedded) {
        ImFontConfig& config = atlas.ConfigData[index];
        if (!config.FontDataOwnedByAtlas) continue;
        ImGui::MemFree(config.FontData);
        config.FontData = const_cast<unsigned char*>(data);
        config.FontDataOwnedByAtlas = false;
    }
    unsigned char* pixels = nullptr;
    int tex_width = 0, tex_height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &tex_width, &tex_height);
    for (const RenderedGlyph& g : glyphs) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(g.rect);
        if (rect == nullptr || !rect->IsPacked() || pixels == nullptr) continue;
        for (int y = 0; y < g.height; ++y)
            std::memcpy(pixels + static_cast<std::size_t>(rect->Y + y) * tex_width + rect->X,
                        &g.alpha[static_cast<std::size_t>(y) * g.width], static_cast<std::size_t>(g.width));
        // Put the glyph on the baseline of the main font, as the builder does for real glyphs.
        if (auto* glyph = const_cast<ImFontGlyph*>(font->FindGlyphNoFallback(g.glyph))) {
            glyph->Y0 = static_cast<float>(static_cast<int>(font->Ascent + 0.5f) - g.top);
            glyph->Y1 = glyph->Y0 + static_cast<float>(g.height);
        }
    }
    return true;
}

ImFont* heading_font() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas != nullptr && atlas->Fonts.Size > 1 ? atlas->Fonts[1] : nullptr;
}

char32_t box_glyph(char32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? c : 0x2400 + c;
    if (c == 0x7F) return 0x2421;
    if (c <= 0xFFFF) return c;
    const StandIn* s = stand_in_of(c);
    return s != nullptr ? s->glyph : 0xFFFD;
}

std::string drawable_text(std::string_view text) {
    bool wide = false;
    for (char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xF8) == 0xF0) {
            wide = true;
            break;
        }
    if (!wide) return std::string(text);

    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        if ((static_cast<unsigned char>(text[i]) & 0xF8) != 0xF0) {
            ++i;
            out += text[start];
            continue;
        }
        const StandIn* match = stand_in_of(decode_utf8(text, i));
        if (match != nullptr)
            text::append_utf8(out, match->glyph);
        else
            out.append(text.substr(start, i - start));
    }
    return out;
}

}  // namespace velmora::ui
