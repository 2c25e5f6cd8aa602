#pragma once
// Lines and boxes of a parsed document at one width, made on the parse worker.
// Measuring goes by copies of the fonts' advances, so the worker never reads
// ImGui's state; the frame only draws what was laid out here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/markdown/document.hpp"

struct ImFont;

namespace velmora::ui::markdown {

// A font's advances by code point, as ImGui measures a line with it.
struct Face {
    ImFont* font = nullptr;  // only for drawing on the GUI thread; the layout never reads it
    std::shared_ptr<const std::vector<float>> advances;
    float fallback = 0.0f;
    float font_size = 1.0f;  // the size the advances are for

    float width(float size, const char* begin, const char* end) const;
    float width(float size, std::string_view text) const { return width(size, text.data(), text.data() + text.size()); }
    bool operator==(const Face& other) const {
        return font == other.font && advances == other.advances && font_size == other.font_size;
    }
};

// Copies the font's advances; `reuse` is handed back when it was copied from the same font.
Face face_of(ImFont* font, const Face* reuse = nullptr);

struct Metrics {
    Face body, head;  // head.font null: headings use the body face
    float body_size = 0.0f;
    float head_size = 0.0f;
    float width = 0.0f;
    float indent = 0.0f;
    float quote_step = 0.0f;
    float cell_pad = 6.0f;
    float code_pad = 6.0f;

    bool headed(const Block& b) const { return b.heading >= 1 && b.heading <= 2 && head.font != nullptr; }
    const Face& face(const Block& b) const { return headed(b) ? head : body; }
    float size(const Block& b) const { return headed(b) ? head_size : body_size; }
    static float line_height(float size) { return size + 3.0f; }
    float left(const Block& b) const {
        return static_cast<float>(b.depth) * indent + static_cast<float>(b.quote) * quote_step;
    }
    float gap(const Block& b) const { return b.tight ? 2.0f : body_size * 0.6f; }
    bool operator==(const Metrics& other) const = default;
};

Metrics make_metrics(const Face& body, float body_size, const Face& head, float width);

// A piece of one run on one line: bytes [begin, end) of the block's (or the
// cell's) run `run`, `x` from the line's start (alignment in a table cell included).
struct Piece {
    std::uint32_t run;
    std::uint32_t begin;
    std::uint32_t end;
    float x;
    float width;
    int line;
};

// One block laid out at one width. It names no document, so a block that a
// new text left as it was keeps these lines.
struct Lines {
    float width = 0.0f;
    float height = 0.0f;
    float pad_top = 0.0f;
    float marker_width = 0.0f;  // the list marker's
    // Text blocks and a picture's alt text: by line, and how many lines (the
    // last ones may hold no piece). Tables: cell by cell.
    std::vector<Piece> pieces;
    int line_count = 0;
    // Code: where each line starts in the text.
    std::vector<std::uint32_t> line_starts;
    // Tables: each column's width, each row's top from the table's (one more
    // at the end: the table's height), each cell's first piece (one more at the end).
    std::vector<float> column_widths, row_tops;
    std::vector<std::uint32_t> cell_pieces;
};

struct Box {
    float top = 0.0f;
    // The lines' size; a picture that is ready has its own.
    float width = 0.0f;
    float height = 0.0f;
    std::shared_ptr<const Lines> lines;
};

struct Layout {
    std::shared_ptr<const Document> doc;
    Metrics metrics;
    std::vector<Box> boxes;             // one per block
    std::vector<std::size_t> pictures;  // the picture blocks
    float total_height = 0.0f;
    float total_width = 0.0f;
};

// Lays the document out; null when `stop` said so between two blocks. Blocks
// at the start and the end that are as they were in `before` (laid out at the
// same metrics) keep its lines; a text changed by one edit in one run is
// wrapped again only from the line of the edit until its lines meet the old
// ones. Pictures are laid out as their alt text: the frame sizes them (then stack).
std::unique_ptr<Layout> lay_out(std::shared_ptr<const Document> doc, const Metrics& m,
                                const std::function<bool()>& stop, const Layout* before = nullptr);

// The blocks' tops and the document's size, from the boxes' own sizes.
void stack(Layout& layout);

// How often text was measured or wrapped since the program started.
std::uint64_t measure_count();

}  // namespace velmora::ui::markdown
