#pragma once
// Extended grapheme clusters, what a reader sees as one character (a letter
// with its accents, an emoji with its modifiers or joined emoji, a flag), by
// Unicode's segmentation rules as utf8proc implements them. Offsets are bytes;
// a malformed byte is a cluster of its own. Free of ImGui.
//
// Boundaries are found near the offset asked about: from the nearest earlier
// place that is a boundary whatever precedes it (after most characters),
// looked for at most `cluster_window` bytes back. Inside a longer run without
// such a place (tens of thousands of accents on one letter, or of flags in a
// row) every character counts as a cluster.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::ui::text {

inline constexpr std::size_t cluster_window = 64 * 1024;

// The last boundary at or before `at` (the size when at is past the end).
std::size_t cluster_start(std::string_view s, std::size_t at);
// The first boundary after `at`; the size at or past the end.
std::size_t next_cluster(std::string_view s, std::size_t at);
// The last boundary before `at`; 0 at the start.
std::size_t prev_cluster(std::string_view s, std::size_t at);
// The first boundary at or after `at`.
std::size_t cluster_end(std::string_view s, std::size_t at);
bool cluster_boundary(std::string_view s, std::size_t at);

// A code point as the segmentation sees it: a malformed byte is `malformed_byte`.
inline constexpr std::int32_t malformed_byte = -1;

// Whether a cluster starts at `b` after `a`, two code points of a walk
// forward from a boundary; `state` carries what the walk has seen (0 at the
// boundary it started from). A walk may skip the pairs of two ASCII
// characters, which hold together only as CR LF, and leave `state` as it was.
bool cluster_break(std::int32_t a, std::int32_t b, std::int32_t& state);

// Every boundary of `s`, 0 and the size included, the whole text segmented from
// its start (for checks).
std::vector<std::size_t> all_cluster_boundaries(std::string_view s);

}  // namespace velmora::ui::text
