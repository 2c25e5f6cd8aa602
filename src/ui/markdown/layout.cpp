#include "ui/markdown/layout.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <optional>
#include <span>
#include <utility>

#include <imgui.h>

#include "ui/text_model.hpp"

namespace velmora::ui::markdown {
namespace {

std::atomic<std::uint64_t> measures{0};

void count_measure() { measures.fetch_add(1, std::memory_order_relaxed); }

// ImGui draws what is beyond U+FFFF (which it cannot draw) as U+FFFD.
constexpr char32_t REPLACEMENT = 0xFFFD;

const char* next_char(const char* s, const char* end) {
    const std::string_view rest(s, static_cast<std::size_t>(end - s));
    return s + text::next_char(rest, 0);
}

struct Measure {
    const Face& face;
    float size;
    float scale = size / face.font_size;

    float operator()(const char* begin, const char* end) const { return face.width(size, begin, end); }

    float advance(unsigned char ascii) const {
        const std::vector<float>& table = *face.advances;
        return (ascii < table.size() ? table[ascii] : face.fallback) * scale;
    }

    // The end of the word at `p` (at a blank or a line break) and its width, in one pass.
    std::pair<const char*, float> word(const char* p, const char* end) const {
        float w = 0.0f;
        while (p < end) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == ' ' || c == '\n') break;
            if (c >= 0x80) {
                const char* n = next_char(p, end);
                w += (*this)(p, n);
                p = n;
                continue;
            }
            if (c != '\r') w += advance(c);
            ++p;
        }
        return {p, w};
    }

    // The longest start of [begin, end) no wider than `room`, cut between characters.
    const char* fit(const char* begin, const char* end, float room) const {
        float x = 0.0f;
        const char* s = begin;
        while (s < end) {
            const char* n = next_char(s, end);
            x += (*this)(s, n);
            if (x > room) break;
            s = n;
        }
        return s;
    }
};

// Where a wrap begins: the block's start, or the first piece of a line with
// nothing of that line laid out yet. Greedy wrapping from there depends only on
// the text from there on.
struct Start {
    std::uint32_t run = 0;
    std::uint32_t at = 0;
    int line = 0;
};

// Pieces are in text order: by run, then by where they begin.
bool starts_before(const Piece& p, std::pair<std::uint32_t, std::uint32_t> at) {
    return std::pair(p.run, p.begin) < at;
}

// The old lines of a block whose run `run` changed by one edit that ends at
// `edit_end` in the new text and made it `delta` bytes longer. A line that
// starts past the edit where an old line started (moved by `delta`) goes on
// as the old lines did.
class Resync {
public:
    Resync(const Lines& old, std::uint32_t run, std::uint32_t edit_end, std::int64_t delta)
        : old_(old), run_(run), edit_end_(edit_end), delta_(delta), next_(old.pieces.begin()) {}

    // When a line starting at `at` of run `run` meets an old line: appends the
    // old lines from there to `out` and returns the block's line count.
    std::optional<int> take_over(std::uint32_t run, std::uint32_t at, int line, std::vector<Piece>& out) {
        if (run < run_ || (run == run_ && at < edit_end_)) return std::nullopt;
        const auto was = static_cast<std::uint32_t>(run == run_ ? at - delta_ : at);
        // Asked in text order: the old pieces before `next_` start before any later question.
        next_ = std::lower_bound(next_, old_.pieces.end(), std::pair(run, was), starts_before);
        if (next_ == old_.pieces.end() || next_->run != run || next_->begin != was) return std::nullopt;
        if (next_ != old_.pieces.begin() && std::prev(next_)->line == next_->line) return std::nullopt;
        const int shift = line - next_->line;
        out.reserve(out.size() + static_cast<std::size_t>(old_.pieces.end() - next_));
        for (auto p = next_; p != old_.pieces.end(); ++p) {
            Piece moved = *p;
            if (moved.run == run_) {
                moved.begin = static_cast<std::uint32_t>(moved.begin + delta_);
                moved.end = static_cast<std::uint32_t>(moved.end + delta_);
            }
            moved.line += shift;
            out.push_back(moved);
        }
        return old_.line_count + shift;
    }

private:
    const Lines& old_;
    std::uint32_t run_;
    std::uint32_t edit_end_;
    std::int64_t delta_;
    std::vector<Piece>::const_iterator next_;
};

// Lays the runs out in lines `width` wide, breaking between words (and inside a
// word too long for a line), from `from` on. Pieces go to `out`; returns the
// number of lines. With `resync`, stops where the lines meet the old ones.
int wrap_runs(const std::vector<Run>& runs, const Measure& measure, float width, std::vector<Piece>& out,
              const Start& from = {}, Resync* resync = nullptr) {
    count_measure();
    float x = 0.0f;
    int line = from.line;
    std::uint32_t index = from.run;
    const char* start = nullptr;
    std::optional<int> met;
    // False once the lines met the old ones (`met` then holds the line count).
    auto emit = [&](const char* b, const char* e, float w) {
        const auto begin = static_cast<std::uint32_t>(b - start);
        const auto end = static_cast<std::uint32_t>(e - start);
        if (!out.empty() && out.back().run == index && out.back().line == line && out.back().end == begin) {
            out.back().end = end;
            out.back().width += w;
        } else {
            const bool starts_line = out.empty() || out.back().line != line;
            if (resync != nullptr && starts_line && (met = resync->take_over(index, begin, line, out))) return false;
            out.push_back({index, begin, end, x, w, line});
        }
        x += w;
        return true;
    };
    for (; index < runs.size(); ++index) {
        const Run& run = runs[index];
        start = run.text.data();
        const char* p = run.text.data() + (index == from.run ? from.at : 0);
        const char* end = run.text.data() + run.text.size();
        while (p < end) {
            if (*p == '\n') {
                ++line;
                x = 0.0f;
                ++p;
                continue;
            }
            const auto [word_end, word] = measure.word(p, end);
            const char* q = word_end;
            while (q < end && *q == ' ') ++q;
            const float blanks = static_cast<float>(q - word_end) * measure.advance(' ');
            if (p == word_end) {  // blanks: none at the start of a line
                if (x > 0.0f && !emit(p, q, blanks)) return *met;
                p = q;
                continue;
            }
            if (x > 0.0f && x + word > width) {
                ++line;
                x = 0.0f;
            }
            if (word > width) {
                const char* s = p;
                while (s < word_end) {
                    const char* cut = measure.fit(s, word_end, width - x);
                    if (cut == s) {
                        if (x > 0.0f) {
                            ++line;
                            x = 0.0f;
                            continue;
                        }
                        cut = next_char(s, word_end);
                    }
                    if (!emit(s, cut, measure(s, cut))) return *met;
                    s = cut;
                    if (s < word_end) {
                        ++line;
                        x = 0.0f;
                    }
                }
                if (q > word_end && !emit(word_end, q, blanks)) return *met;
            } else if (!emit(p, q, word + blanks)) {
                return *met;
            }
            p = q;
        }
    }
    return line + 1;
}

float runs_width(const std::vector<Run>& runs, const Measure& measure) {
    float w = 0.0f;
    for (const Run& run : runs) w += measure(run.text.data(), run.text.data() + run.text.size());
    return w;
}

// Centred and right-aligned cells: each line moved by what it leaves spare.
void align_lines(std::span<Piece> pieces, char align, float room) {
    if ((align != 'c' && align != 'r') || pieces.empty()) return;
    for (std::size_t first = 0; first < pieces.size();) {
        std::size_t last = first;
        while (last + 1 < pieces.size() && pieces[last + 1].line == pieces[first].line) ++last;
        const float spare = std::max(0.0f, room - (pieces[last].x + pieces[last].width));
        const float shift = align == 'c' ? spare * 0.5f : spare;
        for (std::size_t i = first; i <= last; ++i) pieces[i].x += shift;
        first = last + 1;
    }
}

void layout_table(const Block& b, Lines& box, const Metrics& m, float room) {
    const Measure measure{m.body, m.body_size};
    const auto columns = static_cast<std::size_t>(std::max(b.columns, 1));
    const std::size_t rows = b.cells.size() / columns;
    count_measure();
    std::vector<float> natural(columns, 0.0f);
    for (std::size_t i = 0; i < b.cells.size(); ++i) {
        float& w = natural[i % columns];
        w = std::max(w, runs_width(b.cells[i].runs, measure) + 2.0f * m.cell_pad);
    }
    float total = 0.0f;
    for (float w : natural) total += w;
    box.column_widths = natural;
    if (total > room && total > 0.0f) {
        // Too wide: every column gives up the same share of its width, down to a floor.
        const float floor = m.body_size * 3.0f;
        for (float& w : box.column_widths) w = std::max(floor, w * room / total);
    }
    std::vector<float> heights(rows, 0.0f);
    box.cell_pieces.reserve(b.cells.size() + 1);
    for (std::size_t i = 0; i < b.cells.size(); ++i) {
        const std::size_t first = box.pieces.size();
        box.cell_pieces.push_back(static_cast<std::uint32_t>(first));
        const std::size_t column = i % columns;
        const float inner = box.column_widths[column] - 2.0f * m.cell_pad;
        const int lines = wrap_runs(b.cells[i].runs, measure, inner, box.pieces);
        align_lines(std::span(box.pieces).subspan(first), column < b.align.size() ? b.align[column] : 0, inner);
        float& h = heights[i / columns];
        h = std::max(h, static_cast<float>(lines) * Metrics::line_height(m.body_size) + 2.0f * 4.0f);
    }
    box.cell_pieces.push_back(static_cast<std::uint32_t>(box.pieces.size()));
    box.row_tops.assign(1, 0.0f);
    for (float h : heights) box.row_tops.push_back(box.row_tops.back() + h);
    box.width = 0.0f;
    for (float w : box.column_widths) box.width += w;
    box.height = box.row_tops.back();
}

// A text block (or a picture's alt text) is wrapped from `from` on, after the
// pieces `box` holds already.
void layout_block(const Block& b, Lines& box, const Metrics& m, const Start& from = {}, Resync* resync = nullptr) {
    const float room = std::max(m.width - m.left(b), m.body_size);
    box.pad_top = b.heading > 0 ? m.body_size * 0.5f : 0.0f;
    if (!b.marker.empty()) {
        count_measure();
        box.marker_width = m.body.width(m.body_size, b.marker);
    }
    switch (b.kind) {
        case BlockKind::text: {
            const int lines = wrap_runs(b.runs, {m.face(b), m.size(b)}, room, box.pieces, from, resync);
            box.line_count = lines;
            box.width = room;
            box.height = box.pad_top + static_cast<float>(lines) * Metrics::line_height(m.size(b));
            if (b.heading == 1 || b.heading == 2) box.height += 4.0f;  // the rule under it
            break;
        }
        case BlockKind::code: {
            count_measure();
            const std::string& text = b.runs.front().text;
            float widest = 0.0f;
            std::size_t start = 0;
            while (true) {
                box.line_starts.push_back(static_cast<std::uint32_t>(start));
                const std::size_t eol = std::min(text.find('\n', start), text.size());
                widest = std::max(widest, m.body.width(m.body_size, std::string_view(text).substr(start, eol - start)));
                if (eol == text.size()) break;
                start = eol + 1;
            }
            box.width = std::max(room, widest + 2.0f * m.code_pad);
            box.height = static_cast<float>(box.line_starts.size()) * Metrics::line_height(m.body_size) +
                         2.0f * m.code_pad;
            break;
        }
        case BlockKind::rule:
            box.width = room;
            box.height = m.body_size * 0.8f;
            break;
        case BlockKind::table:
            layout_table(b, box, m, room);
            break;
        case BlockKind::image: {
            const int lines = wrap_runs(b.runs, {m.body, m.body_size}, room, box.pieces, from, resync);
            box.line_count = lines;
            box.width = room;
            box.height = static_cast<float>(lines) * Metrics::line_height(m.body_size);
            break;
        }
    }
}

bool same_runs(const std::vector<Run>& a, const std::vector<Run>& b) {
    return std::ranges::equal(a, b, [](const Run& x, const Run& y) { return x.text == y.text; });
}

// Whether two blocks have the same lines: the same text in the same runs, in
// the same place in lists and quotes. Styles and links change no line.
bool same_lines(const Block& a, const Block& b) {
    if (a.kind != b.kind || a.heading != b.heading || a.depth != b.depth || a.quote != b.quote ||
        a.marker != b.marker || a.columns != b.columns || a.align != b.align || a.cells.size() != b.cells.size() ||
        !same_runs(a.runs, b.runs))
        return false;
    for (std::size_t i = 0; i < a.cells.size(); ++i)
        if (!same_runs(a.cells[i].runs, b.cells[i].runs)) return false;
    return true;
}

// Where wrapping `text` again may begin after an edit at `edit` of run `run`:
// the first piece of the last line whose start the text before the edit
// decided. Whether a line breaks before a word depends on the whole word, so
// that word must end before the edit: the line starts at or before the last
// blank or break ahead of it. `kept` is how many old pieces lie before it.
Start restart(const Lines& old, std::string_view text, std::uint32_t run, std::uint32_t edit, std::size_t& kept) {
    const std::size_t blank = edit == 0 ? std::string_view::npos : text.find_last_of(" \n", edit - 1);
    const std::uint32_t limit = blank == std::string_view::npos ? 0 : static_cast<std::uint32_t>(blank + 1);
    const auto after = std::lower_bound(old.pieces.begin(), old.pieces.end(), std::pair(run, limit), starts_before);
    kept = static_cast<std::size_t>(after - old.pieces.begin());
    if (kept == 0) return {};
    --kept;
    while (kept > 0 && old.pieces[kept - 1].line == old.pieces[kept].line) --kept;
    const Piece& first = old.pieces[kept];
    return {first.run, first.begin, first.line};
}

// The lines of `now` from those of `was`, when they differ only in one run's
// text: null when they differ otherwise.
std::shared_ptr<const Lines> rewrap(const Block& now, const Block& was, const std::shared_ptr<const Lines>& old,
                                    const Metrics& m) {
    if ((now.kind != BlockKind::text && now.kind != BlockKind::image) || now.kind != was.kind ||
        now.heading != was.heading || now.depth != was.depth || now.quote != was.quote || now.marker != was.marker ||
        now.runs.size() != was.runs.size())
        return nullptr;
    std::size_t changed = now.runs.size();
    for (std::size_t i = 0; i < now.runs.size(); ++i) {
        if (now.runs[i].text == was.runs[i].text) continue;
        if (changed != now.runs.size()) return nullptr;
        changed = i;
    }
    if (changed == now.runs.size()) return old;
    const std::string_view a = was.runs[changed].text, b = now.runs[changed].text;
    const std::size_t prefix = text::common_prefix(a, b);
    const std::size_t suffix = text::common_suffix(a, b, std::min(a.size(), b.size()) - prefix);
    const auto run = static_cast<std::uint32_t>(changed);
    auto lines = std::make_shared<Lines>();
    std::size_t kept = 0;
    const Start from = restart(*old, a, run, static_cast<std::uint32_t>(prefix), kept);
    lines->pieces.assign(old->pieces.begin(), old->pieces.begin() + static_cast<std::ptrdiff_t>(kept));
    Resync resync(*old, run, static_cast<std::uint32_t>(b.size() - suffix),
                  static_cast<std::int64_t>(b.size()) - static_cast<std::int64_t>(a.size()));
    layout_block(now, *lines, m, from, &resync);
    return lines;
}

}  // namespace

float Face::width(float size, const char* begin, const char* end) const {
    const float scale = size / font_size;
    const float* table = advances->data();
    const std::size_t count = advances->size();
    const std::string_view s(begin, static_cast<std::size_t>(end - begin));
    float w = 0.0f;
    for (std::size_t i = 0; i < s.size();) {
        const auto byte = static_cast<unsigned char>(s[i]);
        char32_t c = byte;
        if (byte < 0x80) {
            ++i;
        } else {
            c = text::char_at(s, i);
            if (c > 0xFFFF) c = REPLACEMENT;
            i = text::next_char(s, i);
        }
        // ImGui draws nothing for these.
        if (c == '\n' || c == '\r') continue;
        w += (c < count ? table[c] : fallback) * scale;
    }
    return w;
}

Face face_of(ImFont* font, const Face* reuse) {
    if (reuse != nullptr && reuse->font == font && reuse->advances != nullptr &&
        reuse->advances->size() == static_cast<std::size_t>(font->IndexAdvanceX.Size) &&
        reuse->fallback == font->FallbackAdvanceX && reuse->font_size == font->FontSize)
        return *reuse;
    Face face;
    face.font = font;
    face.advances = std::make_shared<const std::vector<float>>(font->IndexAdvanceX.begin(), font->IndexAdvanceX.end());
    face.fallback = font->FallbackAdvanceX;
    face.font_size = font->FontSize;
    return face;
}

Metrics make_metrics(const Face& body, float body_size, const Face& head, float width) {
    Metrics m;
    m.body = body;
    m.head = head;
    m.body_size = body_size;
    m.head_size = head.font != nullptr ? head.font_size : body_size;
    m.width = width;
    m.indent = body_size * 1.6f;
    m.quote_step = body_size * 0.9f;
    return m;
}

std::unique_ptr<Layout> lay_out(std::shared_ptr<const Document> doc, const Metrics& m,
                                const std::function<bool()>& stop, const Layout* before) {
    auto layout = std::make_unique<Layout>();
    layout->metrics = m;
    const std::vector<std::shared_ptr<const Block>>& blocks = doc->blocks;
    layout->boxes.resize(blocks.size());
    // Blocks the two documents share are the same at a glance.
    auto same = [](const std::shared_ptr<const Block>& a, const std::shared_ptr<const Block>& b) {
        return a == b || same_lines(*a, *b);
    };
    // A keystroke changes a block or a few: those before and after it keep their lines.
    std::size_t same_start = 0, same_end = 0;
    if (before != nullptr && before->metrics == m) {
        const std::vector<std::shared_ptr<const Block>>& old = before->doc->blocks;
        const std::size_t both = std::min(old.size(), blocks.size());
        while (same_start < both && same(old[same_start], blocks[same_start])) ++same_start;
        while (same_end < both - same_start && same(old[old.size() - 1 - same_end], blocks[blocks.size() - 1 - same_end]))
            ++same_end;
    }
    const bool reuse = before != nullptr && before->metrics == m && before->doc->blocks.size() == blocks.size();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Box& box = layout->boxes[i];
        if (i < same_start) {
            box.lines = before->boxes[i].lines;
        } else if (blocks.size() - i <= same_end) {
            box.lines = before->boxes[before->boxes.size() - (blocks.size() - i)].lines;
        } else {
            if (stop()) return nullptr;
            // A keystroke in a long paragraph: wrap again only around the edit.
            if (reuse) box.lines = rewrap(*blocks[i], *before->doc->blocks[i], before->boxes[i].lines, m);
            if (box.lines == nullptr) {
                auto lines = std::make_shared<Lines>();
                layout_block(*blocks[i], *lines, m);
                box.lines = std::move(lines);
            }
        }
        box.width = box.lines->width;
        box.height = box.lines->height;
        if (blocks[i]->kind == BlockKind::image) layout->pictures.push_back(i);
    }
    layout->doc = std::move(doc);
    stack(*layout);
    return layout;
}

void stack(Layout& layout) {
    const Metrics& m = layout.metrics;
    float y = 0.0f;
    float widest = m.width;
    for (std::size_t i = 0; i < layout.boxes.size(); ++i) {
        const Block& b = *layout.doc->blocks[i];
        Box& box = layout.boxes[i];
        box.top = y;
        y += box.height + m.gap(b);
        widest = std::max(widest, m.left(b) + box.width);
    }
    layout.total_height = y;
    layout.total_width = widest;
}

std::uint64_t measure_count() { return measures.load(); }

}  // namespace velmora::ui::markdown
