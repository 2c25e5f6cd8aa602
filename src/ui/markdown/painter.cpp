/*
 * Draws a laid-out markdown document into the current ImGui window. paint binary-searches the
 * boxes for the first block whose bottom reaches the clip rectangle. It then hands each block to a
 * Painter until one starts below the clip. The Painter dispatches on the block kind and draws only
 * the lines, table rows and columns that fall on screen. Link pieces become ImGui items that
 * underline on hover and open on press. Pictures share a Pictures cache: place_pictures sizes
 * their boxes and restacks, and a picture whose file changed marks the cache stale for the next
 * placing.
 */
#include "ui/markdown/painter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include <imgui_internal.h>

#include "ui/image.hpp"
#include "ui/markdown/links.hpp"
#include "ui/probe.hpp"
#include "ui/widgets.hpp"

namespace velmora::ui::markdown {
namespace {

using probe::Kind;

// Counts drawn text pieces and code lines since start; read through pieces_drawn.
std::uint64_t drawn_pieces = 0;

const ImVec4 LINK_COLOR(0.45f, 0.68f, 1.0f, 1.0f);

// True when the file is another than when last looked at.
bool refresh(ImageFile& file, const std::string& path) {
    auto identity = file_identity(path);
    // A file seen before with the same identity is unchanged; the first look always counts as a
    // change.
    if (file.known && file.identity == identity) return false;
    file.known = true;
    file.identity = identity;
    return true;
}

// One key for the same path, whether the picture is being sized, drawn or requested.
std::string image_key(const std::string& path) { return "markdown:" + path; }

// The size the picture is drawn at, or nothing when the alt text stands in.
std::optional<ImVec2> picture_size(Pictures& pictures, const Block& b) {
    if (b.path.empty()) return std::nullopt;
    ImageFile& file = pictures.files[b.path];
    // Only a first look records the identity here; a later change is caught in Painter::picture,
    // which marks the cache stale.
    if (!file.known) refresh(file, b.path);
    const auto natural = image_size(image_key(b.path), b.path);
    // With no size from image_size, the alt text is laid out and drawn instead.
    if (!natural) return std::nullopt;
    return fit_width(*natural, pictures.max_width);
}

// The lines [first, last] that meet the band from `top` to `bottom`, of lines
// `line_h` high starting at `y`.
std::pair<int, int> lines_within(float y, float line_h, float top, float bottom) {
    // Clamped before the conversion: a block far off screen gives numbers no int holds.
    constexpr float most = 1.0e9f;
    // One line of margin above the band. For example, y=100, line_h=16, top=140, bottom=200 gives
    // first=floor(40/16)-1=1 and last=floor(100/16)=6. A band wholly above y gives last=-1, so no
    // line.
    const float first = std::clamp(std::floor((top - y) / line_h) - 1.0f, 0.0f, most);
    const float last = std::clamp(std::floor((bottom - y) / line_h), -1.0f, most);
    return {static_cast<int>(first), static_cast<int>(last)};
}

// One frame's drawing of one layout. clip holds the window clip rectangle as (min x, min y, max x,
// max y), so z and w are its right and bottom edges.
struct Painter {
    const Document& doc;
    const Metrics& m;
    Pictures& pictures;
    ImDrawList* draw;
    ImVec4 clip;
    // Consecutive pieces of the same link are recorded to the probe once, not once per piece.
    int last_link_recorded = -1;

    bool visible(float top, float bottom) const { return bottom >= clip.y && top <= clip.w; }

    void link_piece(const Run& run, const ImRect& bb, std::size_t piece_index) {
        const int link = run.link;
        // Each piece is its own item under the layout's pushed ID. For example, link 3's piece 5
        // uses the value 3*1024+5=3077.
        const ImGuiID id = ImGui::GetID(reinterpret_cast<const void*>(
            static_cast<std::intptr_t>(link) * 1024 + static_cast<std::intptr_t>(piece_index)));
        // False when the rectangle is clipped away, so no hover or press is handled for it.
        if (!ImGui::ItemAdd(bb, id)) return;
        bool hovered = false, held = false;
        const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
        const Link& target = doc.links[static_cast<std::size_t>(link)];
        if (link != last_link_recorded) {
            probe::record(Kind::link, target.text);
            last_link_recorded = link;
        }
        if (hovered) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            draw->AddLine(ImVec2(bb.Min.x, bb.Max.y - 1.0f), ImVec2(bb.Max.x, bb.Max.y - 1.0f),
                          ImGui::GetColorU32(LINK_COLOR));
        }
        hover_text(target.address);
        if (pressed) open_link(target.address);
    }

    void piece(const Run& run, const Piece& p, ImVec2 pos, ImFont* font, float size, std::uint8_t extra_style,
               std::size_t index) {
        ++drawn_pieces;
        // The caller's extra style is merged in; header cells pass strong.
        const std::uint8_t style = run.style | extra_style;
        const ImU32 color = run.link >= 0 ? ImGui::GetColorU32(LINK_COLOR) : ImGui::GetColorU32(ImGuiCol_Text);
        const char* begin = run.text.data() + p.begin;
        const char* end = run.text.data() + p.end;
        if (style & code) {
            draw->AddRectFilled(ImVec2(pos.x - 1.0f, pos.y), ImVec2(pos.x + p.width + 1.0f, pos.y + size + 1.0f),
                                ImGui::GetColorU32(ImGuiCol_FrameBg), 3.0f);
        }
        // Remembers where this piece's vertices begin, so the slant below moves only them.
        const int first_vertex = draw->VtxBuffer.Size;
        draw->AddText(font, size, pos, color, begin, end);
        // Bold without a bold face: the same text is drawn again one pixel to the right.
        if (style & strong) draw->AddText(font, size, ImVec2(pos.x + 1.0f, pos.y), color, begin, end);
        if (style & emph) {
            // No italic face: slant the glyphs in place.
            const float bottom = pos.y + size;
            for (int v = first_vertex; v < draw->VtxBuffer.Size; ++v) {
                ImDrawVert& vert = draw->VtxBuffer[v];
                // A vertex on the baseline stays put, and one at the top moves 0.2*size right. At
                // size 15, that is 3 pixels.
                vert.pos.x += (bottom - vert.pos.y) * 0.2f;
            }
        }
        if (style & strike) {
            // The strike line sits at 55% of the text's height.
            const float y = pos.y + size * 0.55f;
            draw->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + p.width, y), color);
        }
        if (run.link >= 0) link_piece(run, ImRect(pos, ImVec2(pos.x + p.width, pos.y + size)), index);
    }

    // Draws the pieces of `list` (runs of `runs`, in line order, `base` the
    // index of its first in its block) that lie on lines on screen, the text's
    // top left at `at`.
    void pieces(const std::vector<Run>& runs, std::span<const Piece> list, std::size_t base, ImVec2 at, ImFont* font,
                float size, std::uint8_t extra_style = 0) {
        const float line_h = Metrics::line_height(size);
        const auto [first, last] = lines_within(at.y, line_h, clip.y, clip.w);
        // Pieces are in line order, so the search lands on the first piece of the first visible
        // line.
        auto it = std::ranges::lower_bound(list, first, {}, &Piece::line);
        for (; it != list.end() && it->line <= last; ++it) {
            const ImVec2 pos(at.x + it->x, at.y + static_cast<float>(it->line) * line_h);
            // The index counts from the block's (or table's) first piece, so link IDs stay
            // distinct across cells.
            piece(runs[it->run], *it, pos, font, size, extra_style, base + static_cast<std::size_t>(it - list.begin()));
        }
    }

    void record_rect(Kind kind, const ImRect& bb, std::string_view label, bool checked = false) {
        if (!probe::enabled()) return;
        // Registers the rectangle as an item with id 0 only so the probe record has a place;
        // nothing else reacts to it.
        ImGui::ItemAdd(bb, 0);
        probe::record(kind, label, ImGuiCol_Text, checked);
    }

    void marker(const Block& b, const Lines& box, ImVec2 at) {
        const float size = m.size(b);
        // A task item (task 0 or 1) draws a check box in place of its marker text.
        if (b.task >= 0) {
            const float side = m.body_size;
            // A square body_size wide, ending 0.4*body_size left of the text and centred on the
            // first line.
            const ImVec2 min(at.x - side - m.body_size * 0.4f, at.y + (size - side) * 0.5f + 1.0f);
            const ImVec2 max(min.x + side, min.y + side);
            draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), 2.0f);
            draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border), 2.0f);
            if (b.task == 1)
                ImGui::RenderCheckMark(draw, ImVec2(min.x + 3.0f, min.y + 3.0f), ImGui::GetColorU32(ImGuiCol_CheckMark),
                                       side - 6.0f);
            record_rect(Kind::check_box, ImRect(min, max), b.plain, b.task == 1);
            return;
        }
        if (b.marker.empty()) return;
        // Right-aligned: the marker ends 0.4*body_size before the text starts.
        draw->AddText(m.body.font, m.body_size, ImVec2(at.x - box.marker_width - m.body_size * 0.4f, at.y),
                      ImGui::GetColorU32(ImGuiCol_Text), b.marker.data(), b.marker.data() + b.marker.size());
    }

    void text_block(const Block& b, const Box& box, ImVec2 at) {
        const Lines& lines = *box.lines;
        const ImVec2 text_at(at.x, at.y + lines.pad_top);
        pieces(b.runs, lines.pieces, 0, text_at, m.face(b).font, m.size(b));
        // The marker sits on the first line, so it is drawn only when that line is on screen.
        if (visible(text_at.y, text_at.y + Metrics::line_height(m.size(b)))) marker(b, lines, text_at);
        const ImRect bb(text_at, ImVec2(at.x + box.width, at.y + box.height));
        if (b.heading == 1 || b.heading == 2) {
            draw->AddLine(ImVec2(bb.Min.x, bb.Max.y - 2.0f), ImVec2(bb.Max.x, bb.Max.y - 2.0f),
                          ImGui::GetColorU32(ImGuiCol_Separator));
        }
        record_rect(b.heading > 0 ? Kind::heading : Kind::label, bb, b.plain);
    }

    void code_block(const Block& b, const Box& box, ImVec2 at) {
        const Lines& lines = *box.lines;
        const ImVec2 max(at.x + box.width, at.y + box.height);
        draw->AddRectFilled(at, max, ImGui::GetColorU32(ImGuiCol_FrameBg), 4.0f);
        const std::string& text = b.runs.front().text;
        const float line_h = Metrics::line_height(m.body_size);
        const float top = at.y + m.code_pad;
        const auto [first, last] = lines_within(top, line_h, clip.y, clip.w);
        const ImU32 color = ImGui::GetColorU32(ImGuiCol_Text);
        const auto count = static_cast<int>(lines.line_starts.size());
        for (int line = first; line <= last && line < count; ++line) {
            ++drawn_pieces;
            const auto i = static_cast<std::size_t>(line);
            const std::size_t begin = lines.line_starts[i];
            // A line ends one byte before the next line's start, dropping the newline; the last
            // line runs to the text's end. With starts {0,4} in "abc\ndef", this gives [0,3) and
            // [4,7).
            const std::size_t end = i + 1 < lines.line_starts.size() ? lines.line_starts[i + 1] - 1 : text.size();
            // An empty line has nothing to draw.
            if (end > begin)
                draw->AddText(m.body.font, m.body_size, ImVec2(at.x + m.code_pad, top + static_cast<float>(line) * line_h),
                              color, text.data() + begin, text.data() + end);
        }
        record_rect(Kind::label, ImRect(at, max), b.plain);
    }

    void table(const Block& b, const Box& placed, ImVec2 at) {
        const Lines& box = *placed.lines;
        // At least one column, so cell indexing and column widths are never read with zero
        // columns.
        const auto columns = static_cast<std::size_t>(std::max(b.columns, 1));
        const ImU32 border = ImGui::GetColorU32(ImGuiCol_TableBorderLight);
        const ImU32 header_bg = ImGui::GetColorU32(ImGuiCol_TableHeaderBg);
        const ImU32 stripe = ImGui::GetColorU32(ImGuiCol_TableRowBgAlt);
        // At least one row top plus the closing height are needed to form a row.
        if (box.row_tops.size() < 2) return;
        // The first row whose bottom is on screen, then every row until one starts below it.
        const auto bottoms = std::span(box.row_tops).subspan(1);
        // Compared relative to the table's top. With row_tops {0,20,40,60} and clip.y-at.y=25, the
        // bottoms are {20,40,60}, and the first one at least 25 is 40, which is row 1.
        for (auto it = std::ranges::lower_bound(bottoms, clip.y - at.y); it != bottoms.end(); ++it) {
            const auto row = static_cast<std::size_t>(it - bottoms.begin());
            const float y = at.y + box.row_tops[row];
            if (y > clip.w) break;
            const float h = *it - box.row_tops[row];
            const bool header = static_cast<int>(row) < b.header_rows;
            const ImVec2 row_max(at.x + box.width, y + h);
            // Header rows take the header colour; after them, even-numbered rows are striped.
            if (header) {
                draw->AddRectFilled(ImVec2(at.x, y), row_max, header_bg);
            } else if (row % 2 == 0) {
                draw->AddRectFilled(ImVec2(at.x, y), row_max, stripe);
            }
            float x = at.x;
            for (std::size_t c = 0; c < columns; ++c) {
                const float w = box.column_widths[c];
                if (x > clip.z || x + w < clip.x) {  // a wide table: only the columns on screen
                    x += w;
                    continue;
                }
                // Cells run row by row; cell_pieces[cell+1] bounds this cell's pieces.
                const std::size_t cell = row * columns + c;
                const std::size_t first = box.cell_pieces[cell];
                const auto list = std::span(box.pieces).subspan(first, box.cell_pieces[cell + 1] - first);
                // Cell text starts cell_pad in from the left and 4 pixels down; header cells are
                // bold.
                pieces(b.cells[cell].runs, list, first, ImVec2(x + m.cell_pad, y + 4.0f), m.body.font, m.body_size,
                       header ? strong : 0);
                draw->AddRect(ImVec2(x, y), ImVec2(x + w, y + h), border);
                record_rect(Kind::label, ImRect(ImVec2(x, y), ImVec2(x + w, y + h)), b.cells[cell].plain);
                x += w;
            }
        }
    }

    void picture(const Block& b, const Box& box, ImVec2 at) {
        // Checked every frame this picture is drawn; a changed file may have a new size, so the
        // boxes are placed again later.
        if (!b.path.empty() && refresh(pictures.files[b.path], b.path))
            pictures.stale = true;  // its size may have changed: next frame
        if (picture_size(pictures, b)) {
            ImGui::SetCursorScreenPos(at);
            image(image_key(b.path), b.path, pictures.max_width);
            return;
        }
        if (!b.path.empty()) want_image(image_key(b.path), b.path);  // its alt text stands in view meanwhile
        text_block(b, box, at);
    }

    void block(const Block& b, const Box& box, ImVec2 origin) {
        // The text column starts after the list depth's indent and one quote_step per quote level.
        const ImVec2 at(origin.x + m.left(b), origin.y + box.top);
        const float bottom = at.y + box.height;
        for (int q = 0; q < b.quote; ++q) {
            const float x =
                origin.x + static_cast<float>(b.depth) * m.indent + static_cast<float>(q) * m.quote_step + 2.0f;
            // The bar is clipped to just past the visible band, and reaches down through the
            // block's gap to meet the next block's bar.
            draw->AddRectFilled(ImVec2(x, std::max(at.y, clip.y - 1.0f)),
                                ImVec2(x + 3.0f, std::min(bottom + m.gap(b), clip.w + 1.0f)),
                                ImGui::GetColorU32(ImGuiCol_Border));
        }
        switch (b.kind) {
            case BlockKind::text:
                text_block(b, box, at);
                break;
            case BlockKind::code:
                code_block(b, box, at);
                break;
            case BlockKind::rule: {
                const float y = at.y + box.height * 0.5f;
                draw->AddLine(ImVec2(at.x, y), ImVec2(at.x + box.width, y), ImGui::GetColorU32(ImGuiCol_Separator));
                record_rect(Kind::separator, ImRect(at, ImVec2(at.x + box.width, bottom)), "");
                break;
            }
            case BlockKind::table:
                table(b, box, at);
                break;
            case BlockKind::image:
                picture(b, box, at);
                break;
        }
    }
};

}  // namespace

// Gives each picture box the drawn picture's size when one is known, else its alt-text lines'
// size. Then it recomputes every top and the document size with stack and clears stale.
void place_pictures(Layout& layout, Pictures& pictures) {
    for (const std::size_t i : layout.pictures) {
        Box& box = layout.boxes[i];
        if (const auto size = picture_size(pictures, *layout.doc->blocks[i])) {
            box.width = size->x;
            box.height = size->y;
        } else {
            box.width = box.lines->width;
            box.height = box.lines->height;
        }
    }
    if (!layout.pictures.empty()) stack(layout);
    pictures.stale = false;
}

void paint(const Layout& layout, Pictures& pictures) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImRect& clip = window->ClipRect;
    const Metrics& m = layout.metrics;
    const Document& doc = *layout.doc;
    Painter painter{doc, m, pictures, window->DrawList, ImVec4(clip.Min.x, clip.Min.y, clip.Max.x, clip.Max.y)};
    // Scopes the link items' IDs to this layout, so two layouts in one window do not clash.
    ImGui::PushID(&layout);
    // The first block whose bottom is on screen, then every block until one starts below it.
    const auto first = std::ranges::lower_bound(layout.boxes, clip.Min.y - origin.y, {}, [&](const Box& box) {
        return box.top + box.height + m.gap(*doc.blocks[static_cast<std::size_t>(&box - layout.boxes.data())]);
    });
    for (auto it = first; it != layout.boxes.end() && origin.y + it->top <= clip.Max.y; ++it)
        painter.block(*doc.blocks[static_cast<std::size_t>(it - layout.boxes.begin())], *it, origin);
    ImGui::PopID();
    // Puts the cursor back and reserves the document's full size, so the window scrolls over all
    // of it, even the parts not drawn.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(layout.total_width, layout.total_height));
}

std::uint64_t pieces_drawn() { return drawn_pieces; }

}  // namespace velmora::ui::markdown
