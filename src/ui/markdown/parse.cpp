/*
 * Turns Markdown text into a Document of shared blocks, links and top-level segments. It goes
 * through cmark-gfm with its table, strikethrough, tasklist and autolink extensions, or, for text
 * in which nothing could be markup, through a direct splitter that copies cmark's paragraphs.
 * Builder walks the cmark tree once and pushes a Block per paragraph, heading, code block, rule,
 * table or picture, carrying list depth, quote level, tightness and the pending item marker down
 * as it recurses. Each segment records where a top-level part starts in the text and its first
 * block and link. parse_again uses segments to re-parse only from the part before an edit to the
 * first part after it, reusing the old blocks. Counters record parse calls and the bytes given to
 * the parser.
 */
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "store/files.hpp"
#include "ui/fonts.hpp"
#include "ui/text_model.hpp"
#include "ui/markdown/document.hpp"

namespace velmora::ui::markdown {
namespace {

// Raised by parse, parse_again and parse_whole through count_parse and read by parse_count; atomic
// so a thread other than the parsing one may read it.
std::atomic<std::uint64_t> parses{0};
// Grows by every text handed to parse_part, the plain path and parse_by_cmark included, so an
// incremental parse adds only the stretch it parsed again.
std::atomic<std::uint64_t> bytes_parsed{0};

// A text block with no runs, no list marker and no heading level; an empty list item's placeholder
// keeps its marker and so survives.
bool empty_text_block(const std::shared_ptr<const Block>& b) {
    return b->kind == BlockKind::text && b->runs.empty() && b->marker.empty() && b->heading == 0;
}

// Drops the text blocks that a picture at the end of a paragraph left empty.
void drop_empty_blocks(Document& doc, std::size_t from) {
    // Erases only from `from` on, so the first_block of segments already pushed still points at
    // the right block.
    const auto first = doc.blocks.begin() + static_cast<std::ptrdiff_t>(from);
    doc.blocks.erase(std::remove_if(first, doc.blocks.end(), empty_text_block), doc.blocks.end());
}


// Blocks and inlines nested deeper than this are shown as their plain text, so
// a text of thousands of '>' cannot exhaust the stack.
constexpr int MAX_NESTING = 48;

// Extension nodes have no fixed value in cmark's core enum, so they are recognised by their type
// string.
bool has_type(cmark_node* node, const char* name) { return std::strcmp(cmark_node_get_type_string(node), name) == 0; }

std::string_view literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    // A node without a literal reads as an empty view.
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// Most texts have nothing to replace: they are copied once, as they are.
void append_drawable(std::string& out, std::string_view text) {
    // Only a text with a byte whose top five bits are 11110 (the lead byte of a four-byte UTF-8
    // sequence) goes through drawable_text.
    if (std::ranges::any_of(text, [](char c) { return (static_cast<unsigned char>(c) & 0xF8) == 0xF0; })) {
        out += drawable_text(text);
    } else {
        out += text;
    }
}

// Each "%" followed by two hex digits of either case becomes that byte, and anything else is kept:
// "a%20b" gives "a b", while a trailing "%4" stays as written.
std::string percent_decoded(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The local file a picture's address names: a path (relative ones are taken

}  // namespace

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

std::string local_image_path(std::string_view address) {
    if (starts_with_nocase(address, "file://")) {
        std::string_view rest = address.substr(7);
        // Nine bytes drop "localhost" but keep its slash, so the path stays absolute.
        if (starts_with_nocase(rest, "localhost/")) rest.remove_prefix(9);
        if (rest.empty() || rest.front() != '/') return {};  // another host
        return percent_decoded(rest);
    }
    if (starts_with_nocase(address, "file:")) return percent_decoded(address.substr(5));
    // Any other scheme (http:, data:, ...) names no local file.
    const auto colon = address.find(':');
    // A scheme is a letter followed by letters, digits, '+', '.' or '-' up to the first colon; in
    // "a/b:c" the slash comes before the colon, so the address is kept as a path.
    if (colon != std::string_view::npos && colon > 0 &&
        std::isalpha(static_cast<unsigned char>(address.front())) &&
        address.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") == colon)
        return {};
    return std::string(address);
}

namespace {

// Appends blocks and links to one Document while walking a cmark tree. Its fields hold the context
// each newly pushed block inherits: list depth, quote level, tightness, the pending marker and
// task state, and the table cell being filled.
class Builder {
public:
    explicit Builder(Document& doc) : doc_(doc) {}

    void blocks(cmark_node* parent) {
        // Past MAX_NESTING the whole subtree becomes a single text block, built by collect_text,
        // which iterates instead of recursing.
        if (nesting_ >= MAX_NESTING) {
            std::string text;
            collect_text(parent, text);
            Block& b = push(BlockKind::text);
            b.plain = text;
            b.runs.push_back({drawable_text(text), 0, -1});
            return;
        }
        // Raises nesting_ until this call returns; blocks and inlines share the counter.
        const Nested nested(nesting_);
        for (cmark_node* child = cmark_node_first_child(parent); child != nullptr; child = cmark_node_next(child))
            block(child);
    }

    // The top-level parts of `root` and their segments, each starting at the
    // line `line_start` gives for a line number. A node whose start is not known
    // (the table extension leaves the paragraph it splits without one) or not
    // after the last one joins the segment of the node after it.
    template <class LineStart>
    void top_level(cmark_node* root, LineStart line_start) {
        // The root counts as one level, as in blocks.
        const Nested nested(nesting_);
        std::optional<Segment> waiting;
        int last_line = 0;
        for (cmark_node* child = cmark_node_first_child(root); child != nullptr; child = cmark_node_next(child)) {
            const Segment here{0, doc_.blocks.size(), doc_.links.size()};
            if (!waiting) waiting = here;
            const int line = cmark_node_get_start_line(child);
            if (line > last_line) {
                waiting->offset = line_start(line);
                doc_.segments.push_back(*waiting);
                waiting.reset();
                last_line = line;
            }
            block(child);
            // Runs after every top-level node and only over that node's blocks.
            drop_empty_blocks(doc_, here.first_block);
        }
    }

private:
    // Blocks are held by shared_ptr, so the returned reference, and any Block* a caller keeps,
    // stays valid while later pushes grow the vector. The marker and task state go to this block
    // alone and are reset, so only an item's first block shows them.
    Block& push(BlockKind kind) {
        auto made = std::make_shared<Block>();
        Block& b = *made;
        doc_.blocks.push_back(std::move(made));
        b.kind = kind;
        b.depth = depth_;
        b.quote = quote_;
        b.tight = tight_;
        b.marker = std::move(marker_);
        b.task = task_;
        marker_.clear();
        task_ = -1;
        return b;
    }

    void block(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_PARAGRAPH:
                paragraph(node, 0);
                break;
            case CMARK_NODE_HEADING:
                paragraph(node, cmark_node_get_heading_level(node));
                break;
            case CMARK_NODE_BLOCK_QUOTE: {
                // Paragraphs inside a quote are never tight, whatever list encloses it; the list's
                // tightness is restored afterwards.
                const bool tight = std::exchange(tight_, false);
                ++quote_;
                blocks(node);
                --quote_;
                tight_ = tight;
                break;
            }
            case CMARK_NODE_LIST:
                list(node);
                break;
            case CMARK_NODE_CODE_BLOCK:
            case CMARK_NODE_HTML_BLOCK: {
                // Raw HTML is shown as it was written, like code.
                std::string text(literal(node));
                while (!text.empty() && text.back() == '\n') text.pop_back();
                Block& b = push(BlockKind::code);
                b.plain = text;
                b.runs.push_back({drawable_text(text), 0, -1});
                break;
            }
            case CMARK_NODE_THEMATIC_BREAK:
                push(BlockKind::rule);
                break;
            default:
                // Other nodes, such as list items or unknown containers, have their children built
                // as blocks.
                if (has_type(node, "table")) {
                    table(node);
                } else {
                    blocks(node);
                }
                break;
        }
    }

    void list(cmark_node* node) {
        const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        const char* delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? ")" : ".";
        static const char* const bullets[] = {"\xE2\x80\xA2", "\xE2\x97\xA6", "\xE2\x96\xAA"};  // • ◦ ▪
        // The shape depends on how many lists of either kind enclose this one and wraps around: a
        // fourth nested level uses the first bullet again.
        const char* bullet = bullets[static_cast<std::size_t>(bullet_level_) % std::size(bullets)];
        // Tightness applies to this list's items and is restored afterwards, so an enclosing list
        // keeps its own.
        const bool tight = std::exchange(tight_, cmark_node_get_list_tight(node) != 0);
        int number = cmark_node_get_list_start(node);
        ++depth_;
        ++bullet_level_;
        for (cmark_node* item = cmark_node_first_child(node); item != nullptr; item = cmark_node_next(item)) {
            // Example: an ordered list starting at 3 with ")" gives "3)", "4)" and so on.
            marker_ = ordered ? std::to_string(number++) + delimiter : bullet;
            // 1 is checked, 0 unchecked, -1 no checkbox.
            task_ = has_type(item, "tasklist") ? (cmark_gfm_extensions_get_tasklist_item_checked(item) ? 1 : 0) : -1;
            const std::size_t before = doc_.blocks.size();
            blocks(item);
            if (doc_.blocks.size() == before) push(BlockKind::text);  // an empty item still shows its marker
        }
        --bullet_level_;
        --depth_;
        tight_ = tight;
    }

    void paragraph(cmark_node* node, int heading) {
        // A pointer, because a picture inside the paragraph makes `b` move on to a new block.
        Block* b = &push(BlockKind::text);
        b->heading = heading;
        // Headings of level 3 and deeper start in strong style.
        inlines(node, heading >= 3 ? strong : 0, -1, b);
    }

    void table(cmark_node* node) {
        Block& b = push(BlockKind::table);
        b.columns = cmark_gfm_extensions_get_table_columns(node);
        const std::uint8_t* align = cmark_gfm_extensions_get_table_alignments(node);
        // One alignment byte per column, or 0 when the extension gives no array.
        for (int c = 0; c < b.columns; ++c) b.align.push_back(align != nullptr ? static_cast<char>(align[c]) : 0);
        Block* none = nullptr;
        for (cmark_node* row = cmark_node_first_child(node); row != nullptr; row = cmark_node_next(row)) {
            if (cmark_gfm_extensions_get_table_row_is_header(row)) ++b.header_rows;
            int column = 0;
            // Cells beyond the column count are skipped.
            for (cmark_node* cell = cmark_node_first_child(row); cell != nullptr && column < b.columns;
                 cell = cmark_node_next(cell), ++column) {
                Cell& out = b.cells.emplace_back();
                cell_ = &out;
                // `none` is never written to: append uses cell_ while it is set, and pictures in a
                // cell become alt text.
                inlines(cell, 0, -1, none);
                cell_ = nullptr;
            }
            // Short rows are padded, so cells holds rows × columns entries, row by row.
            for (; column < b.columns; ++column) b.cells.emplace_back();
        }
        // Example: 3 columns and 9 cells, header row included, give "3 rows".
        if (b.columns > 0) b.plain = std::to_string(b.cells.size() / static_cast<std::size_t>(b.columns)) + " rows";
    }

    // `plain` gets the raw text and the run gets its drawable form. A new run starts only when the
    // style or link changes, so "a *b* c" gives three runs: "a ", an emphasised "b", and " c".
    void append(Block* b, std::string_view text, std::uint8_t style, int link) {
        std::vector<Run>& runs = cell_ != nullptr ? cell_->runs : b->runs;
        std::string& plain = cell_ != nullptr ? cell_->plain : b->plain;
        plain += text;
        // The link's text is built from the visible text of the runs inside it.
        if (link >= 0) doc_.links[static_cast<std::size_t>(link)].text += text;
        if (runs.empty() || runs.back().style != style || runs.back().link != link) runs.push_back({{}, style, link});
        append_drawable(runs.back().text, text);
    }

    // A picture ends the text block it stands in: it is drawn on its own line,
    // and the text after it goes on in a block of its own.
    void picture(cmark_node* node, Block*& b) {
        // The continuation block gets the same heading level, so the rest of a heading stays a
        // heading.
        const int heading = b != nullptr ? b->heading : 0;
        std::string alt;
        collect_text(node, alt);
        Block& image = push(BlockKind::image);
        // A missing URL becomes "", which local_image_path returns unchanged as an empty path.
        image.path = local_image_path(cmark_node_get_url(node) != nullptr ? cmark_node_get_url(node) : "");
        image.plain = alt;
        image.runs.push_back({drawable_text(alt), emph, -1});
        // Following inline text goes into this fresh block. If nothing follows, it stays empty and
        // top_level drops it.
        b = &push(BlockKind::text);
        b->heading = heading;
    }

    // The text under `node`, breaks as blanks; iterative, whatever the depth.
    static void collect_text(cmark_node* node, std::string& out) {
        cmark_iter* iter = cmark_iter_new(node);
        for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            cmark_node* n = cmark_iter_get_node(iter);
            // Only enter events of descendants count, so every node adds its text once and the
            // starting node's own literal is never added.
            if (ev != CMARK_EVENT_ENTER || n == node) continue;
            switch (cmark_node_get_type(n)) {
                case CMARK_NODE_SOFTBREAK:
                case CMARK_NODE_LINEBREAK:
                    out += ' ';
                    break;
                default:
                    if (const char* text = cmark_node_get_literal(n)) out += text;
            }
        }
        cmark_iter_free(iter);
    }

    // `b` is a reference because picture swaps in a new block in the middle of a paragraph, and
    // the caller must go on with that block.
    void inlines(cmark_node* parent, std::uint8_t style, int link, Block*& b) {
        if (nesting_ >= MAX_NESTING) {
            std::string text;
            collect_text(parent, text);
            append(b, text, style, link);
            return;
        }
        const Nested nested(nesting_);
        for (cmark_node* node = cmark_node_first_child(parent); node != nullptr; node = cmark_node_next(node)) {
            switch (cmark_node_get_type(node)) {
                case CMARK_NODE_TEXT:
                case CMARK_NODE_HTML_INLINE:  // raw HTML: shown as text
                    append(b, literal(node), style, link);
                    break;
                case CMARK_NODE_CODE:
                    // Inline code keeps the enclosing style and adds the code flag.
                    append(b, literal(node), style | code, link);
                    break;
                case CMARK_NODE_SOFTBREAK:
                    append(b, " ", style, link);
                    break;
                case CMARK_NODE_LINEBREAK:
                    // A hard break stays inside the run as "\n"; a soft break is a blank.
                    append(b, "\n", style, link);
                    break;
                case CMARK_NODE_EMPH:
                    inlines(node, style | emph, link, b);
                    break;
                case CMARK_NODE_STRONG:
                    inlines(node, style | strong, link, b);
                    break;
                case CMARK_NODE_LINK: {
                    const char* url = cmark_node_get_url(node);
                    // The link's number is its index in doc_.links. Its text is filled by the
                    // appends made while its children are walked.
                    doc_.links.push_back({url != nullptr ? url : "", ""});
                    inlines(node, style, static_cast<int>(doc_.links.size() - 1), b);
                    break;
                }
                case CMARK_NODE_IMAGE:
                    if (cell_ != nullptr) {  // no pictures inside table cells: their alt text
                        std::string alt;
                        collect_text(node, alt);
                        append(b, alt, style | emph, link);
                    } else {
                        picture(node, b);
                    }
                    break;
                default:
                    if (has_type(node, "strikethrough")) {
                        inlines(node, style | strike, link, b);
                    } else {
                        // An unknown inline node gives its literal, then its children, so its text
                        // is not lost.
                        append(b, literal(node), style, link);
                        inlines(node, style, link, b);
                    }
                    break;
            }
        }
    }

    struct Nested {
        int& level;
        explicit Nested(int& l) : level(l) { ++level; }
        ~Nested() { --level; }
    };

    Document& doc_;
    // Recursion depth shared by blocks and inlines and checked against MAX_NESTING.
    int nesting_ = 0;
    // Number of enclosing lists, stamped on each block.
    int depth_ = 0;
    // Same count as depth_, used to pick the bullet shape.
    int bullet_level_ = 0;
    // Number of enclosing block quotes.
    int quote_ = 0;
    // Whether the innermost list is tight; false directly inside a quote.
    bool tight_ = false;
    // The marker waiting for the first block of the current list item; empty once that block is
    // pushed.
    std::string marker_;
    int task_ = -1;
    // While set, append writes into this table cell instead of a block.
    Cell* cell_ = nullptr;
};

}  // namespace

namespace {

// A re-parse that would start at a part beginning with this sequence parses the whole text
// instead.
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Where each line of `text` starts; lines end at LF only (a text with CR is parsed whole).
std::vector<std::size_t> line_starts(std::string_view text) {
    // Example: "a\nb\n" gives {0, 2, 4}. cmark's 1-based line n starts at starts[n - 1].
    std::vector<std::size_t> starts{0};
    for (std::size_t k = text.find('\n'); k != std::string_view::npos; k = text.find('\n', k + 1))
        starts.push_back(k + 1);
    return starts;
}

// What each byte is to plain_paragraphs: most are words.
enum PlainByte : std::uint8_t { word = 0, mark, line_break, dot, high };

struct PlainTable {
    PlainByte kind[256] = {};
    bool line_mark[256] = {};  // markup at a line's start
    PlainTable() {
        for (int c = 0; c < 0x20; ++c) kind[c] = mark;
        for (int c = 0x80; c < 0x100; ++c) kind[c] = high;
        for (unsigned char c : std::string_view("\\`*_[]<&~:@|")) kind[c] = mark;
        kind[static_cast<unsigned char>('\n')] = line_break;
        kind[static_cast<unsigned char>('.')] = dot;
        for (unsigned char c : std::string_view("-+*=#><`~|_[0123456789")) line_mark[c] = true;
    }
};

// Whether `text` is only paragraphs of plain words: no byte in it that CommonMark
// or its extensions could read as markup, no line indented as code, no address
// an autolink would take ("www."), and valid UTF-8.
bool plain_paragraphs(std::string_view text) {
    // Built once; the language makes the initialisation of a local static thread-safe.
    static const PlainTable table;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    bool any_high = false;
    std::size_t k = 0;
    // Skips a line's leading blanks. Four or more blanks would make an indented code block, and a
    // line_mark byte could open block markup. A line of blanks only passes, since the newline is
    // not a line mark.
    auto line_start = [&] {
        std::size_t blanks = 0;
        while (k < size && bytes[k] == ' ') ++k, ++blanks;
        return blanks < 4 && (k == size || !table.line_mark[bytes[k]]);
    };
    if (!line_start()) return false;
    while (k < size) {
        while (k < size && table.kind[bytes[k]] == word) ++k;
        if (k == size) break;
        switch (table.kind[bytes[k++]]) {
            case mark:
                return false;
            case line_break:
                if (!line_start()) return false;
                break;
            case dot:
                if (k >= 4 && starts_with_nocase(text.substr(k - 4), "www.")) return false;
                break;
            default:
                any_high = true;
        }
    }
    // The UTF-8 check runs once, and only when a byte of 0x80 or above was seen. An empty text is
    // plain and yields no blocks.
    return !any_high || is_valid_utf8(text);
}

// What cmark-gfm makes of plain paragraphs (see plain_paragraphs), without it:
// lines lose their blanks at both ends and join with a blank, or with a hard
// break after two blanks or more.
void build_plain(std::string_view text, std::size_t base, Document& doc) {
    std::string content;
    bool open = false;
    bool hard_break = false;
    auto finish = [&] {
        if (!open) return;
        auto made = std::make_shared<Block>();
        Block& b = *made;
        doc.blocks.push_back(std::move(made));
        b.runs.emplace_back();
        append_drawable(b.runs.back().text, content);
        b.plain = std::move(content);
        content.clear();
        open = false;
    };
    std::size_t start = 0;
    // `<=` gives a text ending in '\n' a final empty line, which closes the open paragraph like
    // any blank line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string_view::npos) {
            finish();
        } else {
            const std::size_t last = line.find_last_not_of(' ');
            if (!open) {
                // The segment starts at the paragraph's first line, leading blanks included, where
                // cmark would put its start line.
                doc.segments.push_back({base + start, doc.blocks.size(), doc.links.size()});
                open = true;
            } else {
                content += hard_break ? '\n' : ' ';
            }
            content += line.substr(first, last + 1 - first);
            // Example: "one  \ntwo\n\nthree" gives the block "one\ntwo", joined by a hard break
            // because "one" had two trailing blanks, then the block "three" with its own segment.
            hard_break = line.size() - 1 - last >= 2;
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    finish();
}

// Parses `text`, which starts at `base` in the whole text, after what `doc` holds.
void parse_part(std::string_view text, std::size_t base, Document& doc, std::shared_ptr<void>* leftovers,
                bool plain_allowed = true) {
    bytes_parsed += text.size();
    if (plain_allowed && plain_paragraphs(text)) {
        build_plain(text, base, doc);
        return;
    }
    static std::once_flag registered;
    // Registers the extensions once per process, even when several threads parse at once.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_VALIDATE_UTF8);
    for (const char* name : {"table", "strikethrough", "tasklist", "autolink"}) {
        // An extension that is not found is skipped, and parsing goes on without it.
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, ext);
    }
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* root = cmark_parser_finish(parser);
    if (root != nullptr) {
        const std::vector<std::size_t> lines = line_starts(text);
        Builder(doc).top_level(root, [&](int line) {
            // min clamps a line past the last start to that start; top_level asks only for lines
            // from 1 up.
            return base + lines[std::min(static_cast<std::size_t>(line - 1), lines.size() - 1)];
        });
    }
    // `tree` owns both the root and the parser. shared_ptr calls its deleter even for a null root,
    // hence the check. Without `leftovers` both are freed on return; with it, the caller decides
    // when cmark's memory is released.
    std::shared_ptr<void> tree(root, [parser](void* node) {
        if (node != nullptr) cmark_node_free(static_cast<cmark_node*>(node));
        cmark_parser_free(parser);
    });
    if (leftovers != nullptr) *leftovers = std::move(tree);
}

// A link reference definition reaches links anywhere in the text; a CR ends
// lines where the segments' offsets do not expect it.
bool ties_parts(std::string_view text) {
    // Either one sends parse_again to a whole parse.
    return text.find("]:") != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

void count_parse() { ++parses; }

// The blocks, links and segments of `from` starting at segment `first`, after
// those `doc` holds; their offsets in the text moved by `shift`.
void append_segments(Document& doc, const Document& from, std::size_t first, std::ptrdiff_t shift) {
    // Blocks are shared with `from`, not copied, except those whose runs name a link.
    const Segment& start = from.segments[first];
    const std::size_t block_base = doc.blocks.size();
    const std::size_t link_base = doc.links.size();
    // Example: `from` has its first link at 4 and `doc` already holds 5 links, so the shift is +1
    // and link 4 becomes 5.
    const auto link_shift = static_cast<long>(link_base) - static_cast<long>(start.first_link);
    doc.blocks.insert(doc.blocks.end(), from.blocks.begin() + static_cast<std::ptrdiff_t>(start.first_block),
                      from.blocks.end());
    doc.links.insert(doc.links.end(), from.links.begin() + static_cast<std::ptrdiff_t>(start.first_link),
                     from.links.end());
    // Only an edit that made or removed a link moves the links after it: the
    // blocks that name one are copied with the new numbers.
    if (link_shift != 0) {
        auto links_in = [](const std::vector<Run>& runs) {
            return std::ranges::any_of(runs, [](const Run& run) { return run.link >= 0; });
        };
        auto move_links = [&](std::vector<Run>& runs) {
            for (Run& run : runs)
                if (run.link >= 0) run.link += static_cast<int>(link_shift);
        };
        for (std::size_t i = block_base; i < doc.blocks.size(); ++i) {
            const Block& old = *doc.blocks[i];
            if (!links_in(old.runs) && std::ranges::none_of(old.cells, [&](const Cell& c) { return links_in(c.runs); }))
                continue;
            // The shared blocks are const and also belong to `from`, so a block with links is
            // copied before its numbers change.
            auto moved = std::make_shared<Block>(old);
            move_links(moved->runs);
            for (Cell& cell : moved->cells) move_links(cell.runs);
            doc.blocks[i] = std::move(moved);
        }
    }
    for (std::size_t k = first; k < from.segments.size(); ++k) {
        Segment s = from.segments[k];
        // Offsets move by the change in text length, and first_block and first_link are renumbered
        // from `from`'s indices to `doc`'s.
        s.offset = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(s.offset) + shift);
        s.first_block = s.first_block - start.first_block + block_base;
        s.first_link = s.first_link - start.first_link + link_base;
        doc.segments.push_back(s);
    }
}

std::shared_ptr<const Document> parse_whole(std::shared_ptr<const std::string> text, bool ties,
                                            std::shared_ptr<void>* leftovers) {
    auto doc = std::make_shared<Document>();
    doc->blocks.reserve(text->size() / 64 + 1);  // about one block per short paragraph: few moves
    // Marks the document so later parse_again calls on it parse whole as well; a whole parse with
    // ties false clears the mark.
    doc->whole_only = ties;
    parse_part(*text, 0, *doc, leftovers);
    doc->text = std::move(text);
    count_parse();
    return doc;
}

}  // namespace

std::shared_ptr<const Document> parse(std::shared_ptr<const std::string> text, std::shared_ptr<void>* leftovers) {
    const bool ties = ties_parts(*text);
    return parse_whole(std::move(text), ties, leftovers);
}

std::shared_ptr<const Document> parse_again(std::shared_ptr<const std::string> text, const Document& before,
                                            std::shared_ptr<void>* leftovers) {
    // A Document without text has no offsets to compare, so it is parsed from scratch.
    if (before.text == nullptr) return parse(std::move(text), leftovers);
    if (const bool ties = ties_parts(*text); ties || before.whole_only)
        return parse_whole(std::move(text), ties, leftovers);
    const std::string_view old = *before.text, now = *text;
    const std::size_t prefix = text::common_prefix(old, now);
    // The suffix is capped so it never overlaps the prefix. Example: old "abc" and new "abXc" give
    // a prefix of 2, a suffix capped at 1, edit_end 2 and a shift of +1.
    const std::size_t suffix = text::common_suffix(old, now, std::min(old.size(), now.size()) - prefix);
    const std::size_t edit_end = old.size() - suffix;  // in the old text
    const auto shift = static_cast<std::ptrdiff_t>(now.size()) - static_cast<std::ptrdiff_t>(old.size());
    const std::vector<Segment>& segments = before.segments;

    // Restart at the last part whose first line, line break included, lies before
    // the edit: the parser meets it as it did before, and nothing earlier changes.
    auto after_prefix = std::ranges::lower_bound(segments, prefix, {}, &Segment::offset);
    // Example: segments at 0, 10 and 20 with a prefix of 15 give an index of 2. If segment 10's
    // first line ends at 14, the restart stays at 2 and parsing starts at 10; if it ends at 17,
    // segment 0 is tried next.
    std::size_t restart = static_cast<std::size_t>(after_prefix - segments.begin());
    while (restart > 0) {
        const std::size_t line_end = old.find('\n', segments[restart - 1].offset);
        if (line_end != std::string_view::npos && line_end < prefix) break;
        --restart;
    }
    const bool from_start = restart == 0;
    const std::size_t start = from_start ? 0 : segments[restart - 1].offset;
    // Here the text at the restart begins with BOM, so the whole text is parsed instead.
    if (!from_start && now.substr(start).starts_with(BOM)) return parse_whole(std::move(text), false, leftovers);

    auto doc = std::make_shared<Document>();
    // Everything before segment restart - 1 is kept; that segment itself is parsed again from
    // `start`.
    const std::size_t kept = from_start ? 0 : restart - 1;
    const std::size_t kept_blocks = from_start ? 0 : segments[kept].first_block;
    const std::size_t kept_links = from_start ? 0 : segments[kept].first_link;
    doc->blocks.reserve(before.blocks.size() + 8);
    doc->blocks.assign(before.blocks.begin(), before.blocks.begin() + static_cast<std::ptrdiff_t>(kept_blocks));
    doc->links.assign(before.links.begin(), before.links.begin() + static_cast<std::ptrdiff_t>(kept_links));
    doc->segments.assign(segments.begin(), segments.begin() + static_cast<std::ptrdiff_t>(kept));

    // Meet the old parts again at the first one that starts after the edit, its
    // line break before it included: the parse goes on as before once that line
    // starts a top-level part again, and the part is taken from the old document.
    const auto resync = std::ranges::upper_bound(segments, edit_end, {}, &Segment::offset);
    if (resync != segments.end()) {
        const auto again = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(resync->offset) + shift);
        const std::size_t line_end = now.find('\n', again);
        const std::size_t end = line_end == std::string_view::npos ? now.size() : line_end + 1;
        const std::size_t before_part = doc->segments.size();
        // Parses only through the end of the resync part's first line, which is enough to see
        // whether it still starts a top-level part.
        parse_part(now.substr(start, end - start), start, *doc, leftovers);
        // If it does, the blocks and links built from only that first line are dropped, and the
        // old parts from resync on are taken with their offsets and numbers moved.
        if (doc->segments.size() > before_part && doc->segments.back().offset == again) {
            const Segment last = doc->segments.back();
            doc->segments.pop_back();
            doc->blocks.resize(last.first_block);
            doc->links.resize(last.first_link);
            append_segments(*doc, before, static_cast<std::size_t>(resync - segments.begin()), shift);
            doc->text = std::move(text);
            count_parse();
            return doc;
        }
        // Otherwise the parser joined that line to something earlier, so the attempt is undone and
        // the rest of the text is parsed in one go.
        doc->blocks.resize(kept_blocks);
        doc->links.resize(kept_links);
        doc->segments.resize(kept);
    }
    parse_part(now.substr(start), start, *doc, leftovers);
    doc->text = std::move(text);
    count_parse();
    return doc;
}

std::uint64_t parse_count() { return parses.load(); }

std::uint64_t parsed_bytes() { return bytes_parsed.load(); }

// Always goes through cmark. With no `leftovers` the tree is freed before returning. The result
// has no text, and parse_count does not change.
std::shared_ptr<const Document> parse_by_cmark(std::string_view text) {
    auto doc = std::make_shared<Document>();
    parse_part(text, 0, *doc, nullptr, false);
    return doc;
}

}  // namespace velmora::ui::markdown
