#include "ui/text_model.hpp"

#include <algorithm>
#include <cstring>

#include "ui/graphemes.hpp"

namespace velmora::ui::text {

namespace {

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The bytes at `at` as Unicode's well-formed sequences read them: the length
// of the character there, else (as a negative) the length of the longest start
// of one, at least a byte, which a decoder replaces by one U+FFFD. Overlong
// forms, surrogates and code points beyond U+10FFFF are malformed.
std::ptrdiff_t sequence(std::string_view s, std::size_t at) {
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) return 1;
    if (b < 0xC2 || b > 0xF4) return -1;
    const std::size_t n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The second byte's range: E0 and F0 refuse overlong forms, ED surrogates, F4 what lies past U+10FFFF.
    const unsigned char low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0;
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return -static_cast<std::ptrdiff_t>(k);
    }
    return static_cast<std::ptrdiff_t>(n);
}

// The byte length of the well-formed character at `at`, or 0.
std::size_t sequence_length(std::string_view s, std::size_t at) {
    const std::ptrdiff_t n = sequence(s, at);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool blank(char32_t c) { return c == ' ' || c == '\t'; }

// Where words end for Ctrl with the arrows, Ctrl+Backspace and double-clicks.
bool separator(char32_t c) {
    return blank(c) || c == '\n' || c == '\r' || std::u32string_view(U",;:.!?()[]{}|\"").find(c) != std::u32string_view::npos;
}

// 0: a word character, 1: blanks, 2: newline, 3: punctuation.
int char_class(char32_t c) { return !separator(c) ? 0 : blank(c) ? 1 : c == '\n' ? 2 : 3; }

// A word starts at `at`, a cluster boundary (the place Ctrl with the arrows
// stops at). A cluster is of the kind of its first character.
bool word_start(std::string_view s, std::size_t at) {
    if (at == 0 || at >= s.size()) return true;
    return separator(char_at(s, prev_cluster(s, at))) && !separator(char_at(s, at));
}

std::size_t word_left(std::string_view s, std::size_t at) {
    if (at == 0) return 0;
    at = prev_cluster(s, at);
    while (at > 0 && !word_start(s, at)) at = prev_cluster(s, at);
    return at;
}

std::size_t word_right(std::string_view s, std::size_t at) {
    if (at >= s.size()) return s.size();
    at = next_cluster(s, at);
    while (at < s.size() && !word_start(s, at)) at = next_cluster(s, at);
    return at;
}

// Characters the box takes: no control characters but tab and newline.
std::string filtered(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (const char ch : in) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F) continue;
        out += ch;
    }
    return out;
}

constexpr std::size_t max_undo_steps = 500;

// A single line's widths are kept by pieces of about this many bytes.
constexpr std::size_t piece_bytes = 256;
// A malformed character may take up to this many bytes before an edit into it,
// and a walk of the edited text meets the old one again within as many after it.
constexpr std::size_t reach = 4;

thread_local std::size_t measured = 0;

}  // namespace

std::size_t next_char(std::string_view s, std::size_t at) {
    const std::size_t n = sequence_length(s, at);
    return at + (n == 0 ? 1 : n);
}

std::size_t prev_char(std::string_view s, std::size_t at) { return char_start(s, at - 1); }

char32_t char_at(std::string_view s, std::size_t at) {
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) return b;
    const std::size_t n = sequence_length(s, at);
    if (n == 0) return 0xFFFD;
    char32_t c = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    return c;
}

std::size_t char_start(std::string_view s, std::size_t at) {
    if (at >= s.size()) return s.size();
    // A character is at most four bytes: the nearest byte before that is no
    // continuation byte starts the one holding `at`, when that one reaches it.
    for (std::size_t k = 1; k <= 3 && k <= at && continuation(static_cast<unsigned char>(s[at - k + 1])); ++k)
        if (!continuation(static_cast<unsigned char>(s[at - k])))
            return sequence_length(s, at - k) > k ? at - k : at;
    return at;
}

std::string valid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::ptrdiff_t n = sequence(s, i);
        if (n > 0) {
            out.append(s.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out += "\xEF\xBF\xBD";
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

std::string line_breaks_to_newlines(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i] == '\r' ? '\n' : s[i];
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    // A surrogate or a number beyond Unicode has no UTF-8 form.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::size_t characters_measured() { return measured; }

namespace {

// The width of the characters of `s` from i on, until i reaches `stop` (or
// passes it, at the end of a character); printable ASCII, most of any text,
// without the general path's steps.
double measure_run(std::string_view s, std::size_t& i, std::size_t stop, const Advances& a) {
    const bool plain = a.mask == 0 && a.size >= 0x7F;
    double x = 0.0;
    std::size_t ascii = 0;
    while (i < stop) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if (plain && byte >= 0x20 && byte < 0x7F) {
            x += a.table[byte] * a.scale;
            ++ascii;
            ++i;
            continue;
        }
        x += a.of(byte < 0x80 ? byte : char_at(s, i));
        i = byte < 0x80 ? i + 1 : next_char(s, i);
    }
    measured += ascii;
    return x;
}

}  // namespace

float Advances::of(char32_t c) const {
    ++measured;
    c = drawn(c);
    // ImGui draws nothing for these.
    if (c == '\r' || c == '\n') return 0.0f;
    return (c < size ? table[c] : fallback) * scale;
}

std::string drawn_text(std::string_view s, const Advances& advances) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte >= 0x20 && byte < 0x7F && advances.mask == 0) {
            out += s[i++];
            continue;
        }
        append_utf8(out, advances.drawn(char_at(s, i)));
        i = next_char(s, i);
    }
    return out;
}

std::string line_breaks_to_spaces(std::string_view s) {
    // Without a CR, each LF becomes a space in place: a long paste is copied once.
    if (s.find('\r') == std::string_view::npos) {
        std::string out(s);
        for (char* at = out.data(); (at = static_cast<char*>(std::memchr(at, '\n', out.data() + out.size() - at))); ++at)
            *at = ' ';
        return out;
    }
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i] == '\r' || s[i] == '\n' ? ' ' : s[i];
    }
    return out;
}

namespace {

// Where the line starting at `start` ends: the start of the next line, or npos
// when the rest of the paragraph fits.
// The loop of every layout: its steps are inlined into it.
[[gnu::flatten]] std::size_t next_break(std::string_view p, std::size_t start, const Advances& advances, float width) {
    // Widths are sums of floats: a line that fits exactly must not break.
    const float limit = width + 0.001f;
    float x = 0.0f;
    std::size_t word = std::string_view::npos;  // the last word start after a blank on this line
    bool after_blank = false;
    // Lines break only where a cluster starts: before the cluster that does not fit.
    std::size_t cluster = start;
    std::int32_t before = -2, state = 0;  // no code point before the line's first
    for (std::size_t i = start; i < p.size();) {
        const auto byte = static_cast<unsigned char>(p[i]);
        const char32_t c = byte < 0x80 ? byte : char_at(p, i);
        const std::size_t next = byte < 0x80 ? i + 1 : next_char(p, i);
        const std::int32_t cp = byte >= 0x80 && next == i + 1 ? malformed_byte : static_cast<std::int32_t>(c);
        const float w = advances.of(c);
        const bool starts = byte < 0x80 && static_cast<std::uint32_t>(before) < 0x80
                                ? !(before == '\r' && byte == '\n')
                                : before == -2 || cluster_break(before, cp, state);
        before = cp;
        if (starts) cluster = i;
        if (!blank(c)) {
            if (after_blank && starts) word = i;
            if (x + w > limit && cluster > start) return word != std::string_view::npos ? word : cluster;
        }
        x += w;
        after_blank = blank(c);
        i = next;
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<std::uint32_t> wrap(std::string_view p, const Advances& advances, float width) {
    std::vector<std::uint32_t> breaks;
    for (std::size_t at = next_break(p, 0, advances, width); at != std::string_view::npos;
         at = next_break(p, at, advances, width))
        breaks.push_back(static_cast<std::uint32_t>(at));
    return breaks;
}

bool Layout::sync(std::string_view text, const Advances& advances, float width, bool one_line) {
    const bool same_text = text.size() == text_.size() && std::memcmp(text.data(), text_.data(), text.size()) == 0;
    if (!(advances == advances_) || width != width_ || one_line != one_line_ || paragraphs_.empty()) {
        advances_ = advances;
        width_ = width;
        one_line_ = one_line;
        text_.assign(text);
        paragraphs_.clear();
        lay_out(0, 0, 0);
        synced_size_ = text_.size();
        since_sync_.clear();
        return !same_text;
    }
    if (!same_text) {
        const std::size_t prefix = common_prefix(text, text_);
        const std::size_t suffix = common_suffix(text, text_, std::min(text.size(), text_.size()) - prefix);
        replace(prefix, text_.size() - prefix - suffix, text.substr(prefix, text.size() - prefix - suffix));
    }
    synced_size_ = text_.size();
    since_sync_.clear();
    return !same_text;
}

bool Layout::changed_since_sync() const {
    if (text_.size() != synced_size_) return true;
    if (since_sync_.empty()) return false;
    // Before the first replacement and after the last, the text is as it was:
    // only the part between is put back as it was, and compared.
    std::size_t from = text_.size();
    std::size_t tail = text_.size();
    std::size_t size = synced_size_;
    for (const Replacement& r : since_sync_) {
        size = size - r.removed.size() + r.inserted;
        from = std::min(from, r.at);
        tail = std::min(tail, size - r.at - r.inserted);
    }
    const std::string_view now = std::string_view(text_).substr(from, text_.size() - tail - from);
    std::string before(now);
    for (auto r = since_sync_.rbegin(); r != since_sync_.rend(); ++r) before.replace(r->at - from, r->inserted, r->removed);
    return before != now;
}

void Layout::replace(std::size_t at, std::size_t removed, std::string_view inserted) {
    since_sync_.push_back({at, text_.substr(at, removed), inserted.size()});
    // A text that outgrows its room gets half as much again: the keys after a
    // long paste do not each copy it to a larger place.
    if (const std::size_t size = text_.size() - removed + inserted.size(); size > text_.capacity())
        text_.reserve(size + size / 2);
    const std::size_t first = paragraph_at(at);
    const std::size_t last = paragraph_at(at + removed);
    text_.replace(at, removed, inserted);
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(inserted.size()) - static_cast<std::ptrdiff_t>(removed);
    if (one_line_ && !paragraphs_.empty()) {
        paragraphs_[0].end = text_.size();
        remeasure(at, removed, inserted.size());
        ++laid_out_;
    } else if (first == last && !paragraphs_.empty() && (one_line_ || inserted.find('\n') == std::string_view::npos))
        rewrap(first, at - paragraphs_[first].begin, removed, inserted.size());
    else
        lay_out(first, last, delta);
}

// An edit inside one paragraph, no newline added: its lines from two before
// the edit's line (a line's end depends on the first word of the next) are laid
// out again, until a line starts after the edit where a line started before;
// from there on the old lines hold, moved.
void Layout::rewrap(std::size_t index, std::size_t at, std::size_t removed, std::size_t inserted) {
    Paragraph& p = paragraphs_[index];
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed);
    p.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p.end) + delta);
    const std::string_view para = std::string_view(text_).substr(p.begin, p.end - p.begin);
    const auto old = std::move(p.breaks);
    const auto line = static_cast<std::size_t>(std::upper_bound(old.begin(), old.end(), at) - old.begin());
    const std::size_t keep = line > 1 ? line - 2 : 0;
    std::vector<std::uint32_t> breaks(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(keep));
    const std::size_t edit_end = at + inserted;
    for (std::size_t b = next_break(para, keep > 0 ? old[keep - 1] : 0, advances_, width_); b != std::string_view::npos;
         b = next_break(para, b, advances_, width_)) {
        breaks.push_back(static_cast<std::uint32_t>(b));
        if (b < edit_end) continue;
        const auto same = std::lower_bound(old.begin(), old.end(), static_cast<std::ptrdiff_t>(b) - delta,
                                           [](std::uint32_t o, std::ptrdiff_t v) { return static_cast<std::ptrdiff_t>(o) < v; });
        if (same != old.end() && static_cast<std::ptrdiff_t>(*same) == static_cast<std::ptrdiff_t>(b) - delta) {
            for (auto it = same + 1; it != old.end(); ++it)
                breaks.push_back(static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(*it) + delta));
            break;
        }
    }
    const bool lines_changed = breaks.size() != old.size();
    p.breaks = std::move(breaks);
    ++laid_out_;
    for (std::size_t k = index + 1; k < paragraphs_.size(); ++k) {
        paragraphs_[k].begin = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(paragraphs_[k].begin) + delta);
        paragraphs_[k].end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(paragraphs_[k].end) + delta);
        if (lines_changed)
            paragraphs_[k].first_line = paragraphs_[k - 1].first_line + static_cast<int>(paragraphs_[k - 1].breaks.size()) + 1;
    }
}

std::size_t Layout::paragraph_at(std::size_t offset) const {
    const auto it = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), offset,
                                     [](std::size_t o, const Paragraph& p) { return o < p.begin; });
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - paragraphs_.begin() - 1, 0));
}

// Lays out again paragraphs [first, last] (as they were before the text
// changed by `delta` bytes inside them); with none yet, the whole text.
void Layout::lay_out(std::size_t first, std::size_t last, std::ptrdiff_t delta) {
    const bool all = paragraphs_.empty();
    const std::size_t begin = all ? 0 : paragraphs_[first].begin;
    const std::size_t end = all ? text_.size() : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(paragraphs_[last].end) + delta);
    std::vector<Paragraph> fresh;
    for (std::size_t b = begin;;) {
        const void* nl = one_line_ ? nullptr : std::memchr(text_.data() + b, '\n', end - b);
        const std::size_t e = nl == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(nl) - text_.data());
        fresh.push_back({b, e, 0, one_line_ ? std::vector<std::uint32_t>{}
                                            : wrap(std::string_view(text_).substr(b, e - b), advances_, width_)});
        if (nl == nullptr) break;
        b = e + 1;
    }
    laid_out_ += fresh.size();
    if (all) {
        paragraphs_ = std::move(fresh);
    } else {
        for (std::size_t k = last + 1; k < paragraphs_.size(); ++k) {
            paragraphs_[k].begin = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(paragraphs_[k].begin) + delta);
            paragraphs_[k].end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(paragraphs_[k].end) + delta);
        }
        const auto at = paragraphs_.begin() + static_cast<std::ptrdiff_t>(first);
        const auto replaced = static_cast<std::ptrdiff_t>(last - first + 1);
        const auto common = std::min<std::ptrdiff_t>(replaced, static_cast<std::ptrdiff_t>(fresh.size()));
        std::move(fresh.begin(), fresh.begin() + common, at);
        if (replaced > common)
            paragraphs_.erase(at + common, at + replaced);
        else
            paragraphs_.insert(at + common, std::make_move_iterator(fresh.begin() + common),
                               std::make_move_iterator(fresh.end()));
    }
    if (one_line_) {
        pieces_.assign(1, Piece{});
        std::size_t i = 0, piece = 0;
        double x = 0.0;
        walk(i, piece, x, text_.size(), pieces_);
        pieces_.push_back({text_.size(), x});
    } else {
        pieces_.clear();
    }
    int line = first == 0 || all ? 0 : paragraphs_[first - 1].first_line + static_cast<int>(paragraphs_[first - 1].breaks.size()) + 1;
    for (std::size_t k = all ? 0 : first; k < paragraphs_.size(); ++k) {
        paragraphs_[k].first_line = line;
        line += static_cast<int>(paragraphs_[k].breaks.size()) + 1;
    }
}

int Layout::line_count() const {
    const Paragraph& p = paragraphs_.back();
    return p.first_line + static_cast<int>(p.breaks.size()) + 1;
}

Line Layout::line(int index) const {
    index = std::clamp(index, 0, line_count() - 1);
    const auto it = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), index,
                                     [](int i, const Paragraph& p) { return i < p.first_line; }) - 1;
    const auto k = static_cast<std::size_t>(index - it->first_line);
    Line line;
    line.begin = it->begin + (k == 0 ? 0 : it->breaks[k - 1]);
    line.wrapped = k < it->breaks.size();
    line.end = line.wrapped ? it->begin + it->breaks[k] : it->end;
    return line;
}

int Layout::line_of(std::size_t offset, bool upstream) const {
    const Paragraph& p = paragraphs_[paragraph_at(offset)];
    const auto rel = static_cast<std::uint32_t>(std::min(offset, p.end) - p.begin);
    auto k = static_cast<int>(std::upper_bound(p.breaks.begin(), p.breaks.end(), rel) - p.breaks.begin());
    if (upstream && k > 0 && p.breaks[static_cast<std::size_t>(k - 1)] == rel) --k;
    return p.first_line + k;
}

// The last piece starting at or before `offset` (the end's piece excluded).
std::size_t Layout::piece_at(std::size_t offset) const {
    const auto it = std::upper_bound(pieces_.begin(), pieces_.end() - 1, offset,
                                     [](std::size_t o, const Piece& p) { return o < p.begin; });
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - pieces_.begin() - 1, 0));
}

// The last piece starting at or left of x.
std::size_t Layout::piece_at_x(double x) const {
    const auto it = std::upper_bound(pieces_.begin(), pieces_.end() - 1, x,
                                     [](double v, const Piece& p) { return v < p.x; });
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - pieces_.begin() - 1, 0));
}

// Walks the text from i (a character start) until it reaches `target` or
// passes it within a character, adding the widths to x; a piece starts in
// `out` every piece_bytes after `piece`, the start of the last one.
void Layout::walk(std::size_t& i, std::size_t& piece, double& x, std::size_t target, std::vector<Piece>& out) const {
    while (i < target) {
        if (i - piece >= piece_bytes) {
            out.push_back({i, x});
            piece = i;
        }
        x += measure_run(text_, i, std::min(target, piece + piece_bytes), advances_);
    }
}

// After replace: the pieces around the edit measured again, those after it moved.
void Layout::remeasure(std::size_t at, std::size_t removed, std::size_t inserted) {
    const std::size_t first = piece_at(at >= reach ? at - reach : 0);
    // The old pieces are those of the text before the edit.
    std::size_t keep = first + 1;
    while (keep + 1 < pieces_.size() && pieces_[keep].begin < at + removed + reach) ++keep;
    const auto moved = [&](std::size_t k) { return pieces_[k].begin - removed + inserted; };
    std::vector<Piece> fresh;
    std::size_t i = pieces_[first].begin;
    double x = pieces_[first].x;
    fresh.push_back({i, x});
    std::size_t piece = i;
    // Walks the new text until it lands on an old piece's start (moved);
    // the last old piece is the end, which it always reaches.
    for (;;) {
        const std::size_t target = keep + 1 == pieces_.size() ? text_.size() : moved(keep);
        walk(i, piece, x, target, fresh);
        if (i == target) break;
        ++keep;
    }
    const double shift = x - pieces_[keep].x;
    for (std::size_t k = keep; k < pieces_.size(); ++k) {
        pieces_[k].begin = k + 1 == pieces_.size() ? text_.size() : moved(k);
        pieces_[k].x += shift;
    }
    const auto from = pieces_.begin() + static_cast<std::ptrdiff_t>(first);
    const auto to = pieces_.begin() + static_cast<std::ptrdiff_t>(keep);
    const auto common = std::min(to - from, static_cast<std::ptrdiff_t>(fresh.size()));
    std::copy(fresh.begin(), fresh.begin() + common, from);
    if (to - from > common)
        pieces_.erase(from + common, to);
    else
        pieces_.insert(to, fresh.begin() + common, fresh.end());
}

double Layout::x_of(const Line& line, std::size_t offset) const {
    const std::size_t end = std::min(offset, line.end);
    std::size_t i = line.begin;
    double x = 0.0;
    if (one_line_) {
        const Piece& p = pieces_[piece_at(end)];
        i = p.begin;
        x = p.x;
    }
    for (; i < end; i = next_char(text_, i)) x += advances_.of(char_at(text_, i));
    return x;
}

std::pair<std::size_t, double> Layout::char_under(double x) const {
    if (!one_line_) return {0, 0.0};
    const Piece& p = pieces_[piece_at_x(x)];
    std::size_t i = p.begin;
    double at = p.x;
    while (i < text_.size()) {
        const double w = advances_.of(char_at(text_, i));
        if (x < at + w) break;
        at += w;
        i = next_char(text_, i);
    }
    return {i, at};
}

std::pair<std::size_t, bool> Layout::hit(int index, double x) const {
    const Line l = line(index);
    std::size_t i = l.begin;
    double at = 0.0;
    if (one_line_) {
        const Piece& p = pieces_[piece_at_x(x)];
        i = p.begin;
        at = p.x;
    }
    for (; i < l.end; i = next_char(text_, i)) {
        const double w = advances_.of(char_at(text_, i));
        if (x < at + w * 0.5) return {i, false};
        at += w;
    }
    return {l.end, l.wrapped};
}

void Editor::sync(std::string_view text, const Advances& advances, float width, bool one_line) {
    const bool changed = layout_.sync(text, advances, width, one_line);
    if (changed && synced_once_) {
        undo_.clear();
        redo_.clear();
        step_open_ = false;
        goal_x_ = -1.0f;
    }
    synced_once_ = true;
    // A text changed elsewhere may hold the old offsets inside a cluster.
    if (changed) {
        caret_ = cluster_start(text, caret_);
        anchor_ = cluster_start(text, anchor_);
    }
}

std::pair<std::size_t, std::size_t> Editor::selection() const { return std::minmax(caret_, anchor_); }

std::string Editor::selected_text() const {
    const auto [from, to] = selection();
    return layout_.text().substr(from, to - from);
}

void Editor::set_caret(std::size_t offset, bool upstream, bool extend) {
    caret_ = offset;
    upstream_ = upstream;
    if (!extend) anchor_ = offset;
    step_open_ = false;
}

void Editor::move(Motion motion, bool extend, int page_lines) {
    const std::string& s = layout_.text();
    const bool vertical = motion == Motion::up || motion == Motion::down || motion == Motion::page_up ||
                          motion == Motion::page_down;
    if (!vertical) goal_x_ = -1.0f;
    const auto [from, to] = selection();
    switch (motion) {
        case Motion::left:
            if (has_selection() && !extend) return set_caret(from, false, false);
            return set_caret(prev_cluster(s, caret_), false, extend);
        case Motion::right:
            if (has_selection() && !extend) return set_caret(to, false, false);
            return set_caret(next_cluster(s, caret_), false, extend);
        case Motion::word_left: return set_caret(word_left(s, caret_), false, extend);
        case Motion::word_right: return set_caret(word_right(s, caret_), false, extend);
        case Motion::line_start: return set_caret(layout_.line(caret_line()).begin, false, extend);
        case Motion::line_end: {
            // Before a CR that ends the paragraph: CR LF is one cluster.
            const Line l = layout_.line(caret_line());
            return set_caret(cluster_start(s, l.end), l.wrapped, extend);
        }
        case Motion::text_start: return set_caret(0, false, extend);
        case Motion::text_end: return set_caret(s.size(), false, extend);
        case Motion::up:
        case Motion::down:
        case Motion::page_up:
        case Motion::page_down: {
            const int line = caret_line();
            if (goal_x_ < 0.0f) goal_x_ = static_cast<float>(layout_.x_of(layout_.line(line), caret_));
            const int step = motion == Motion::up || motion == Motion::down ? 1 : std::max(page_lines, 1);
            const int target = motion == Motion::up || motion == Motion::page_up ? line - step : line + step;
            const float goal = goal_x_;
            if (target < 0) set_caret(0, false, extend);
            else if (target >= layout_.line_count()) set_caret(s.size(), false, extend);
            else {
                const auto [offset, up] = nearest_boundary(target, goal);
                set_caret(offset, up, extend);
            }
            goal_x_ = goal;
            return;
        }
    }
}

std::pair<std::size_t, bool> Editor::nearest_boundary(int line, double x) const {
    const auto hit = layout_.hit(line, x);
    const std::string& s = layout_.text();
    const std::size_t before = cluster_start(s, hit.first);
    if (before == hit.first) return hit;
    // Inside a cluster: whichever of its ends lies nearer to x on this line.
    const Line l = layout_.line(line);
    const std::size_t after = next_cluster(s, before);
    if (after > l.end) return {before, false};
    const double to_before = x - layout_.x_of(l, before);
    const double to_after = layout_.x_of(l, after) - x;
    if (to_after < to_before) return {after, after == l.end && l.wrapped};
    return {before, false};
}

void Editor::place(int line, double x, bool extend) {
    goal_x_ = -1.0f;
    const auto [offset, up] = nearest_boundary(line, x);
    set_caret(offset, up, extend);
}

void Editor::select_all() {
    goal_x_ = -1.0f;
    anchor_ = 0;
    caret_ = layout_.text().size();
    upstream_ = false;
    step_open_ = false;
}

void Editor::select_word(int line, double x) {
    const std::string& s = layout_.text();
    // The cluster under x.
    std::size_t at = cluster_start(s, layout_.hit(line, x).first);
    // Past the end of a line, the word before the caret.
    if (at > 0 && (at == s.size() || s[at] == '\n' || s[at] == '\r')) at = prev_cluster(s, at);
    if (at >= s.size()) return place(line, x, false);
    const int cls = char_class(char_at(s, at));
    std::size_t from = at;
    std::size_t to = next_cluster(s, at);
    if (cls != 2 && cls != 3) {
        while (from > 0 && char_class(char_at(s, prev_cluster(s, from))) == cls) from = prev_cluster(s, from);
        while (to < s.size() && char_class(char_at(s, to)) == cls) to = next_cluster(s, to);
    }
    goal_x_ = -1.0f;
    anchor_ = from;
    caret_ = to;
    upstream_ = false;
    step_open_ = false;
}

void Editor::swap_text(std::string& text, std::size_t at, std::size_t removed, std::string_view inserted) {
    text.replace(at, removed, inserted);
    layout_.replace(at, removed, inserted);
}

void Editor::edit(std::string& text, std::size_t at, std::size_t removed, std::string_view inserted, Kind kind) {
    std::string gone = text.substr(at, removed);
    bool merged = false;
    if (step_open_ && !undo_.empty() && undo_.back().kind == kind) {
        Step& last = undo_.back();
        if (kind == Kind::typing && removed == 0 && at == last.at + last.inserted.size()) {
            last.inserted += inserted;
            merged = true;
        } else if (kind == Kind::erasing_back && at + removed == last.at) {
            last.removed.insert(0, gone);
            last.at = at;
            merged = true;
        } else if (kind == Kind::erasing_forward && at == last.at) {
            last.removed += gone;
            merged = true;
        }
    }
    if (!merged) {
        undo_.push_back({at, std::move(gone), std::string(inserted), caret_, anchor_, kind});
        if (undo_.size() > max_undo_steps) undo_.pop_front();
    }
    redo_.clear();
    swap_text(text, at, removed, inserted);
    // What went in may join the cluster after it (a letter typed before a lone accent).
    caret_ = anchor_ = cluster_end(text, at + inserted.size());
    upstream_ = false;
    goal_x_ = -1.0f;
    step_open_ = kind != Kind::other;
}

bool Editor::type(std::string& text, std::string_view typed) {
    const std::string clean = valid_utf8(filtered(typed));
    if (clean.empty()) return false;
    // One undo step per word: a step ends where a word starts after a blank.
    std::size_t start = 0;
    for (std::size_t i = 1; i <= clean.size(); ++i) {
        const bool word_after_blank = i < clean.size() && !separator(static_cast<unsigned char>(clean[i])) &&
                                      separator(static_cast<unsigned char>(clean[i - 1]));
        if (i < clean.size() && !word_after_blank) continue;
        const std::string_view piece = std::string_view(clean).substr(start, i - start);
        // A new word after blanks starts a new step.
        if (step_open_ && !undo_.empty() && !has_selection() && !piece.empty() &&
            !separator(static_cast<unsigned char>(piece.front())) && !undo_.back().inserted.empty() &&
            separator(static_cast<unsigned char>(undo_.back().inserted.back())))
            step_open_ = false;
        const auto [from, to] = selection();
        edit(text, from, to - from, piece, Kind::typing);
        start = i;
    }
    return true;
}

bool Editor::paste(std::string& text, std::string_view pasted) {
    const std::string clean = layout_.one_line() ? valid_utf8(pasted) : line_breaks_to_newlines(valid_utf8(pasted));
    if (clean.empty()) return false;
    const auto [from, to] = selection();
    edit(text, from, to - from, clean, Kind::other);
    return true;
}

bool Editor::erase_selection(std::string& text) {
    if (!has_selection()) return false;
    const auto [from, to] = selection();
    edit(text, from, to - from, {}, Kind::other);
    return true;
}

bool Editor::append(std::string& text, std::string_view appended) {
    if (appended.empty()) return false;
    edit(text, text.size(), 0, appended, Kind::other);
    return true;
}

bool Editor::erase(std::string& text, bool forward, bool word) {
    if (has_selection()) return erase_selection(text);
    const std::string& s = layout_.text();
    if (forward) {
        if (caret_ >= s.size()) return false;
        const std::size_t to = word ? word_right(s, caret_) : next_cluster(s, caret_);
        edit(text, caret_, to - caret_, {}, word ? Kind::other : Kind::erasing_forward);
    } else {
        if (caret_ == 0) return false;
        const std::size_t from = word ? word_left(s, caret_) : prev_cluster(s, caret_);
        edit(text, from, caret_ - from, {}, word ? Kind::other : Kind::erasing_back);
    }
    return true;
}

bool Editor::undo(std::string& text) {
    if (undo_.empty()) return false;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    swap_text(text, step.at, step.inserted.size(), step.removed);
    caret_ = cluster_start(text, step.caret_before);
    anchor_ = cluster_start(text, step.anchor_before);
    upstream_ = false;
    goal_x_ = -1.0f;
    step_open_ = false;
    redo_.push_back(std::move(step));
    return true;
}

bool Editor::redo(std::string& text) {
    if (redo_.empty()) return false;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    swap_text(text, step.at, step.removed.size(), step.inserted);
    caret_ = anchor_ = cluster_end(text, step.at + step.inserted.size());
    upstream_ = false;
    goal_x_ = -1.0f;
    step_open_ = false;
    undo_.push_back(std::move(step));
    return true;
}

std::size_t common_prefix(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    constexpr std::size_t block = 512;
    std::size_t i = 0;
    while (i + block <= n && std::memcmp(a.data() + i, b.data() + i, block) == 0) i += block;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
    constexpr std::size_t block = 512;
    std::size_t i = 0;
    while (i + block <= limit &&
           std::memcmp(a.data() + a.size() - i - block, b.data() + b.size() - i - block, block) == 0)
        i += block;
    while (i < limit && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
    return i;
}

}  // namespace velmora::ui::text
