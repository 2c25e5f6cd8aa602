#pragma once
// The wrapping editor's text model, free of ImGui: UTF-8 steps, the wrapped
// layout kept per paragraph, caret and selection motion, edits and undo. The
// widget (text_editor.hpp) feeds it input and draws it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::ui::text {

// UTF-8. Offsets are bytes; a malformed byte counts as one character. The
// caret itself moves by grapheme clusters (graphemes.hpp).
std::size_t next_char(std::string_view s, std::size_t at);  // at < size
std::size_t prev_char(std::string_view s, std::size_t at);  // at > 0
char32_t char_at(std::string_view s, std::size_t at);       // U+FFFD for a malformed byte
// The start of the character holding byte `at` (the size when at is past the end).
std::size_t char_start(std::string_view s, std::size_t at);
// U+FFFD for a surrogate or a number beyond U+10FFFF.
void append_utf8(std::string& out, char32_t c);
// `s` with each malformed part (the longest start of a character, else one
// byte) replaced by U+FFFD, as decoders do; valid text is kept byte for byte.
std::string valid_utf8(std::string_view s);
// A pasted text for a box of several lines: CR LF and a lone CR become LF.
std::string line_breaks_to_newlines(std::string_view s);
// How many bytes two texts share at their start, and at their end (at most
// `limit`): compared a stretch at a time, as the texts are long and an edit short.
std::size_t common_prefix(std::string_view a, std::string_view b);
std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit);

// How each character is drawn and how wide: a font's advances by code point, scaled.
struct Advances {
    const float* table = nullptr;
    std::size_t size = 0;
    float fallback = 0.0f;
    float scale = 1.0f;
    // The character drawn for one the font cannot draw as itself (a control
    // character, one beyond U+FFFF); null: U+FFFD beyond U+FFFF, the rest as they are.
    char32_t (*stand_in)(char32_t) = nullptr;
    char32_t mask = 0;  // when set, every character is drawn as this one
    // What is drawn for `c`; the width and the drawing both go by it.
    char32_t drawn(char32_t c) const {
        if (mask != 0) return mask;
        if (c >= 0x20 && c < 0x7F) return c;
        if (c > 0x7F && c <= 0xFFFF) return c;
        if (stand_in != nullptr) return stand_in(c);
        return c > 0xFFFF ? 0xFFFD : c;
    }
    float of(char32_t c) const;
    bool operator==(const Advances&) const = default;
};

// How many characters Advances::of measured on this thread so far: what a
// frame of a box costs, for the tests.
std::size_t characters_measured();

// The UTF-8 to draw `s` with, character for character as `advances` measures it.
std::string drawn_text(std::string_view s, const Advances& advances);
// A pasted text for a one-line box: each line break (CR LF, LF or CR) becomes a space.
std::string line_breaks_to_spaces(std::string_view s);

// Where a paragraph breaks into lines at `width`: the offsets that start a line
// after its first, each a cluster boundary. Words wrap at blanks (blanks hang
// at the end of the line); a word longer than a line breaks between any two
// clusters; a line holds at least one cluster.
std::vector<std::uint32_t> wrap(std::string_view paragraph, const Advances& advances, float width);

struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;   // before the newline that ends a paragraph
    bool wrapped = false;  // the paragraph goes on in the next line, which starts at `end`
};

// The text as visual lines. It keeps a copy of the text it laid out, so a
// change from anywhere is found by comparing, and only the paragraphs that
// changed are laid out again.
class Layout {
public:
    // Brings the layout up to `text`; all of it again when the width, the
    // advances or `one_line` changed. True when the text differed from the one
    // laid out. With `one_line`, the text is one line that never wraps (the
    // width is not used) and a newline is a character like any other; its
    // widths are kept by pieces, so that x_of and hit measure one piece, and an
    // edit measures again only the pieces it touched.
    bool sync(std::string_view text, const Advances& advances, float width, bool one_line = false);
    // Replaces [at, at + removed) of the laid-out text with `inserted`.
    void replace(std::size_t at, std::size_t removed, std::string_view inserted);
    // Whether the text now differs from the one the last sync brought it to,
    // found from the replacements made since (not by comparing whole texts).
    bool changed_since_sync() const;

    const std::string& text() const { return text_; }
    bool one_line() const { return one_line_; }
    int line_count() const;
    Line line(int index) const;
    // The line holding `offset`; at a soft break, `upstream` takes the line that ends there.
    int line_of(std::size_t offset, bool upstream) const;
    double x_of(const Line& line, std::size_t offset) const;
    // The caret place nearest to x on a line; second: it is the soft break at the line's end.
    std::pair<std::size_t, bool> hit(int line, double x) const;
    // With one_line: the start of the character under x (the first when x is
    // before it, the end past it) and the x it starts at.
    std::pair<std::size_t, double> char_under(double x) const;
    // Paragraphs laid out since this layout was made.
    std::size_t paragraphs_laid_out() const { return laid_out_; }

private:
    struct Paragraph {
        std::size_t begin = 0;
        std::size_t end = 0;
        int first_line = 0;
        std::vector<std::uint32_t> breaks;
    };
    // A piece of a single line: where it starts (a character start) and the x there.
    struct Piece {
        std::size_t begin = 0;
        double x = 0.0;
    };
    struct Replacement {
        std::size_t at = 0;
        std::string removed;
        std::size_t inserted = 0;
    };
    std::size_t paragraph_at(std::size_t offset) const;
    void lay_out(std::size_t first, std::size_t last, std::ptrdiff_t delta);
    void rewrap(std::size_t index, std::size_t at, std::size_t removed, std::size_t inserted);
    std::size_t piece_at(std::size_t offset) const;
    std::size_t piece_at_x(double x) const;
    void walk(std::size_t& i, std::size_t& piece, double& x, std::size_t target, std::vector<Piece>& out) const;
    void remeasure(std::size_t at, std::size_t removed, std::size_t inserted);

    std::string text_;
    Advances advances_;
    float width_ = -1.0f;
    bool one_line_ = false;
    std::vector<Paragraph> paragraphs_;
    std::size_t laid_out_ = 0;
    // One line's pieces, then one more at the text's end with the line's width.
    std::vector<Piece> pieces_;
    std::size_t synced_size_ = 0;
    std::vector<Replacement> since_sync_;
};

enum class Motion {
    left, right, word_left, word_right, line_start, line_end, up, down, page_up, page_down, text_start, text_end
};

// Caret, selection and undo over a text the caller owns. Every edit changes
// the caller's string and the layout together. The caret and the selection's
// ends stay on cluster boundaries (graphemes.hpp).
class Editor {
public:
    // Once a frame, before input: lays out `text`. A change made elsewhere
    // keeps the caret where it still fits and forgets the undo history.
    void sync(std::string_view text, const Advances& advances, float width, bool one_line = false);
    const Layout& layout() const { return layout_; }

    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }
    bool upstream() const { return upstream_; }
    int caret_line() const { return layout_.line_of(caret_, upstream_); }
    bool has_selection() const { return caret_ != anchor_; }
    std::pair<std::size_t, std::size_t> selection() const;
    std::string selected_text() const;

    void move(Motion motion, bool extend, int page_lines = 1);
    void place(int line, double x, bool extend);
    void select_all();
    void select_word(int line, double x);

    // Edits of `text` (the text last synced); each returns whether it changed it.
    // What is typed or pasted goes in as valid UTF-8 (valid_utf8); a paste
    // into several lines turns CR LF and CR into LF.
    bool type(std::string& text, std::string_view typed);
    bool paste(std::string& text, std::string_view pasted);
    bool erase(std::string& text, bool forward, bool word);
    bool erase_selection(std::string& text);
    // Adds `appended` at the end, unchanged, as one undo step of its own.
    bool append(std::string& text, std::string_view appended);
    bool undo(std::string& text);
    bool redo(std::string& text);

private:
    enum class Kind { typing, erasing_back, erasing_forward, other };
    struct Step {
        std::size_t at = 0;
        std::string removed, inserted;
        std::size_t caret_before = 0, anchor_before = 0;
        Kind kind = Kind::other;
    };
    void edit(std::string& text, std::size_t at, std::size_t removed, std::string_view inserted, Kind kind);
    void set_caret(std::size_t offset, bool upstream, bool extend);
    // The boundary nearest to x on a line, and whether it is the soft break at its end.
    std::pair<std::size_t, bool> nearest_boundary(int line, double x) const;
    void swap_text(std::string& text, std::size_t at, std::size_t removed, std::string_view inserted);

    Layout layout_;
    bool synced_once_ = false;
    std::size_t caret_ = 0, anchor_ = 0;
    bool upstream_ = false;
    float goal_x_ = -1.0f;  // Up and Down keep this x, in points
    std::deque<Step> undo_, redo_;
    bool step_open_ = false;  // the last step may still take typing or erasing
};

}  // namespace velmora::ui::text
