// The font atlas the program builds at start-up (while the GL context is made):
// how many glyphs it holds, the texture's size and how long a build takes.
#include <cstdio>
#include <vector>

#include <imgui.h>

#include "support/generated_project.hpp"
#include "ui/fonts.hpp"

using namespace velmora;

namespace {

constexpr int RUNS = 7;

struct Built {
    int glyphs = 0;
    int width = 0;
    int height = 0;
};

Built build() {
    ImFontAtlas atlas;
    if (!ui::load_fonts(atlas)) bench::fail("atlas bench: the fonts cannot be loaded");
    Built b;
    unsigned char* pixels = nullptr;
    atlas.GetTexDataAsRGBA32(&pixels, &b.width, &b.height);
    for (ImFont* font : atlas.Fonts) b.glyphs += font->Glyphs.Size;
    return b;
}

}  // namespace

int main() {
    Built built;
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) times.push_back(bench::time_ms([&] { built = build(); }));
    std::printf("atlas: %d glyphs, %d x %d\n", built.glyphs, built.width, built.height);
    std::printf("atlas build with the RGBA texture: median %.1f ms over %d builds (%.1f MB of RGBA)\n",
                bench::median(times), RUNS, built.width * 4.0 * built.height / (1024.0 * 1024.0));
    return 0;
}
