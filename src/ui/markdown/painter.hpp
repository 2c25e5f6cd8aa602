#pragma once
// Draws a finished layout into the current ImGui window: only the lines that
// are on screen, as the worker laid them out; nothing is measured here.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "store/files.hpp"
#include "ui/markdown/layout.hpp"

namespace velmora::ui::markdown {

// What a picture's file was when last looked at; the image cache reads it.
struct ImageFile {
    bool known = false;
    std::optional<FileIdentity> identity;
};

// One view's pictures, kept on the GUI thread across its layouts.
struct Pictures {
    std::unordered_map<std::string, ImageFile> files;
    float max_width = 0.0f;
    bool stale = true;       // to size again in the next frame
    std::uint64_t seen = 0;  // the image cache's generation they were sized at
};

// Sizes the pictures that are ready and gives the rest their alt text's size,
// then stacks the blocks again: cheap whatever the text.
void place_pictures(Layout& layout, Pictures& pictures);

// Draws the part of `layout` inside the window's clip rectangle with its top
// left at the cursor, and claims the layout's size.
void paint(const Layout& layout, Pictures& pictures);

// How many pieces of text (a run's stretch on one line, a line of code) have
// been drawn since the program started.
std::uint64_t pieces_drawn();

}  // namespace velmora::ui::markdown
