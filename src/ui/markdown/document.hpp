#pragma once
// A parsed Markdown text as a flat list of blocks. Made once per text on the
// parse worker and read-only from then on, so layouts and frames share it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::ui::markdown {

enum Style : std::uint8_t { strong = 1, emph = 2, strike = 4, code = 8 };

// A stretch of inline text in one style; the text is already drawable (see
// drawable_text). A "\n" inside it is a hard line break.
struct Run {
    std::string text;
    std::uint8_t style = 0;
    int link = -1;
    bool operator==(const Run&) const = default;
};

struct Link {
    std::string address;
    std::string text;
    bool operator==(const Link&) const = default;
};

struct Cell {
    std::vector<Run> runs;
    std::string plain;
    bool operator==(const Cell&) const = default;
};

enum class BlockKind { text, code, rule, table, image };

struct Block {
    BlockKind kind = BlockKind::text;
    int heading = 0;     // 1 to 6 for headings
    int depth = 0;       // list nesting
    int quote = 0;       // block quote nesting
    bool tight = false;  // inside a tight list: little space after it
    std::string marker;  // list marker drawn left of the block
    int task = -1;       // task items: 0 open, 1 done
    std::vector<Run> runs;
    std::string plain;  // the text as written, for the probe (alt text for pictures)
    // Tables: cells row by row, header rows first.
    int columns = 0;
    int header_rows = 0;
    std::vector<char> align;  // per column: 'l', 'c', 'r' or 0
    std::vector<Cell> cells;
    // Pictures: the local file, empty when the address names none.
    std::string path;
    bool operator==(const Block&) const = default;
};

// One top-level part of the text (a paragraph, a list, a table...): where it
// starts in the text, and its first block and link in the document.
struct Segment {
    std::size_t offset = 0;
    std::size_t first_block = 0;
    std::size_t first_link = 0;
    bool operator==(const Segment&) const = default;
};

struct Document {
    // Shared with the documents of earlier and later texts that have them too.
    std::vector<std::shared_ptr<const Block>> blocks;
    std::vector<Link> links;
    // For parsing the text again after an edit: its parts in order, and the text itself.
    std::vector<Segment> segments;
    std::shared_ptr<const std::string> text;
    // Something in the text ties distant parts together (a link reference
    // definition) or counts lines otherwise (a CR): it is only parsed whole.
    bool whole_only = false;
};

// Parses `text` (CommonMark with tables, task lists, strikethrough and autolinks).
// With `leftovers`, the parser's own tree is handed over instead of freed, for
// the caller to drop once the document is on its way: freeing it takes a while.
std::shared_ptr<const Document> parse(std::shared_ptr<const std::string> text, std::shared_ptr<void>* leftovers = nullptr);

// The same document as parse(text), made from `before`, the document of an
// earlier text: only the top-level parts that the difference between the two
// texts can reach are parsed again.
std::shared_ptr<const Document> parse_again(std::shared_ptr<const std::string> text, const Document& before,
                                            std::shared_ptr<void>* leftovers = nullptr);
std::uint64_t parse_count();
// How many bytes of text the parses read since the program started.
std::uint64_t parsed_bytes();

// For tests: `text` parsed by cmark-gfm alone, even where plain paragraphs need no parser.
std::shared_ptr<const Document> parse_by_cmark(std::string_view text);

// The local file a picture's address names: a path (relative ones are taken
// from the working directory) or a file URL on this machine; empty otherwise.
std::string local_image_path(std::string_view address);

bool starts_with_nocase(std::string_view text, std::string_view prefix);

}  // namespace velmora::ui::markdown
