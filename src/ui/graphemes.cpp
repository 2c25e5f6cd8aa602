#include "ui/graphemes.hpp"

#include <algorithm>

#include <utf8proc.h>

#include "ui/text_model.hpp"

namespace velmora::ui::text {

namespace {

// The code point at `at` (a character start), and where the next one starts.
std::int32_t code_point(std::string_view s, std::size_t at, std::size_t& next) {
    const auto byte = static_cast<unsigned char>(s[at]);
    if (byte < 0x80) {
        next = at + 1;
        return byte;
    }
    next = next_char(s, at);
    return next == at + 1 ? malformed_byte : static_cast<std::int32_t>(char_at(s, at));
}

int bound_class(std::int32_t c) { return utf8proc_get_property(c)->boundclass; }

// A break between `a` and `b` whatever precedes `a`. Only a joiner before an
// emoji and a regional indicator before another depend on more than the pair.
bool certain_break(std::int32_t a, std::int32_t b) {
    if (a == malformed_byte || b == malformed_byte) return true;
    if (a < 0x80 && b < 0x80) return !(a == '\r' && b == '\n');
    const int before = bound_class(a);
    if (before == UTF8PROC_BOUNDCLASS_ZWJ || before == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR) return false;
    return utf8proc_grapheme_break(a, b);
}

constexpr std::size_t none = std::string_view::npos;

// Walks a text forward from a boundary, one code point at a time.
class ClusterWalk {
public:
    // Whether a cluster starts at `c`, the next code point; the first one fed always does.
    bool starts(std::int32_t c) {
        const std::int32_t a = previous_;
        previous_ = c;
        return a == -2 || cluster_break(a, c, state_);
    }

private:
    std::int32_t previous_ = -2;
    std::int32_t state_ = 0;
};

// The nearest place at or before `at` (a character start below the size) that
// is a boundary whatever precedes it; none within the window.
std::size_t certain_start(std::string_view s, std::size_t at) {
    const std::size_t floor = at > cluster_window ? at - cluster_window : 0;
    std::size_t next = 0;
    std::int32_t after = code_point(s, at, next);
    for (std::size_t q = at; q > 0; ) {
        if (q < floor) return none;
        const std::size_t p = prev_char(s, q);
        const std::int32_t before = code_point(s, p, next);
        if (certain_break(before, after)) return q;
        after = before;
        q = p;
    }
    return 0;
}

}  // namespace

bool cluster_break(std::int32_t a, std::int32_t b, std::int32_t& state) {
    // Malformed bytes and ASCII pairs leave nothing for the next pair to know.
    if (a == malformed_byte || b == malformed_byte) {
        state = 0;
        return true;
    }
    // After an ASCII character nothing carries on (none is an emoji, a joiner or an indicator).
    if (a < 0x80) state = 0;
    if (a < 0x80 && b < 0x80) return !(a == '\r' && b == '\n');
    return utf8proc_grapheme_break_stateful(a, b, &state);
}

std::size_t cluster_start(std::string_view s, std::size_t at) {
    if (at >= s.size()) return s.size();
    at = char_start(s, at);
    const std::size_t from = certain_start(s, at);
    if (from == none) return at;
    std::size_t last = from;
    ClusterWalk walk;
    for (std::size_t q = from, next = 0; q <= at; q = next)
        if (walk.starts(code_point(s, q, next))) last = q;
    return last;
}

std::size_t next_cluster(std::string_view s, std::size_t at) {
    if (at >= s.size()) return s.size();
    at = char_start(s, at);
    const std::size_t from = certain_start(s, at);
    if (from == none) return next_char(s, at);
    const std::size_t limit = at + cluster_window;
    ClusterWalk walk;
    for (std::size_t q = from, next = 0; q < s.size(); q = next) {
        const bool starts = walk.starts(code_point(s, q, next));
        if (q > at && (starts || q >= limit)) return q;
    }
    return s.size();
}

std::size_t prev_cluster(std::string_view s, std::size_t at) { return at == 0 ? 0 : cluster_start(s, std::min(at, s.size()) - 1); }

std::size_t cluster_end(std::string_view s, std::size_t at) {
    const std::size_t start = cluster_start(s, at);
    return start == at ? at : next_cluster(s, start);
}

bool cluster_boundary(std::string_view s, std::size_t at) { return at <= s.size() && cluster_start(s, at) == at; }

std::vector<std::size_t> all_cluster_boundaries(std::string_view s) {
    std::vector<std::size_t> out;
    ClusterWalk walk;
    for (std::size_t q = 0, next = 0; q < s.size(); q = next)
        if (walk.starts(code_point(s, q, next))) out.push_back(q);
    out.push_back(s.size());
    return out;
}

}  // namespace velmora::ui::text
