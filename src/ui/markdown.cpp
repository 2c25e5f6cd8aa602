#include "ui/markdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <imgui_internal.h>

#include "store/files.hpp"
#include "ui/fonts.hpp"
#include "ui/image.hpp"
#include "ui/probe.hpp"
#include "ui/runner.hpp"
#include "ui/widgets.hpp"

extern char** environ;

namespace velmora::ui {
namespace {

namespace fs = std::filesystem;
using probe::Kind;

std::atomic<std::uint64_t> parse_count{0};

// Blocks and inlines nested deeper than this are shown as their plain text, so
// a text of thousands of '>' cannot exhaust the stack.
constexpr int MAX_NESTING = 48;

// ---------------------------------------------------------------------------
// The flattened document

enum Style : std::uint8_t { strong = 1, emph = 2, strike = 4, code = 8 };

// A stretch of inline text in one style; the text is already drawable (see
// drawable_text). A "\n" inside it is a hard line break.
struct Run {
    std::string text;
    std::uint8_t style = 0;
    int link = -1;
};

struct Link {
    std::string address;
    std::string text;
};

struct Cell {
    std::vector<Run> runs;
    std::string plain;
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

    // Layout at the document's layout width.
    float top = 0.0f;
    float height = 0.0f;
    float width = 0.0f;
    float pad_top = 0.0f;
    std::vector<float> column_widths, row_heights;
};

// What a picture's file was when last looked at; the image cache reads it.
struct ImageFile {
    bool known = false;
    std::optional<FileIdentity> identity;
};

struct Document {
    std::vector<Block> blocks;
    std::vector<Link> links;
    std::unordered_map<std::string, ImageFile> images;
    // What the layout was computed for.
    float layout_width = -1.0f;
    float max_image_width = -1.0f;
    ImFont* font = nullptr;
    float font_size = 0.0f;
    bool layout_stale = true;
    bool pictures_unsized = false;  // laid out on the worker: pictures still to size
    std::uint64_t pictures_seen = 0;  // the image cache's generation the pictures were sized at
    float total_height = 0.0f;
    float total_width = 0.0f;
};

// ---------------------------------------------------------------------------
// Parsing

bool has_type(cmark_node* node, const char* name) { return std::strcmp(cmark_node_get_type_string(node), name) == 0; }

std::string literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text != nullptr ? text : "";
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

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
// from the working directory) or a file URL on this machine; empty otherwise.
std::string local_image_path(std::string_view address) {
    if (starts_with_nocase(address, "file://")) {
        std::string_view rest = address.substr(7);
        if (starts_with_nocase(rest, "localhost/")) rest.remove_prefix(9);
        if (rest.empty() || rest.front() != '/') return {};  // another host
        return percent_decoded(rest);
    }
    if (starts_with_nocase(address, "file:")) return percent_decoded(address.substr(5));
    // Any other scheme (http:, data:, ...) names no local file.
    const auto colon = address.find(':');
    if (colon != std::string_view::npos && colon > 0 &&
        std::isalpha(static_cast<unsigned char>(address.front())) &&
        address.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") == colon)
        return {};
    return std::string(address);
}

class Builder {
public:
    explicit Builder(Document& doc) : doc_(doc) {}

    void blocks(cmark_node* parent) {
        if (nesting_ >= MAX_NESTING) {
            std::string text;
            collect_text(parent, text);
            Block& b = push(BlockKind::text);
            b.plain = text;
            b.runs.push_back({drawable_text(text), 0, -1});
            return;
        }
        const Nested nested(nesting_);
        for (cmark_node* child = cmark_node_first_child(parent); child != nullptr; child = cmark_node_next(child))
            block(child);
    }

private:
    Block& push(BlockKind kind) {
        Block& b = doc_.blocks.emplace_back();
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
                std::string text = literal(node);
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
        const char* bullet = bullets[static_cast<std::size_t>(bullet_level_) % std::size(bullets)];
        const bool tight = std::exchange(tight_, cmark_node_get_list_tight(node) != 0);
        int number = cmark_node_get_list_start(node);
        ++depth_;
        ++bullet_level_;
        for (cmark_node* item = cmark_node_first_child(node); item != nullptr; item = cmark_node_next(item)) {
            marker_ = ordered ? std::to_string(number++) + delimiter : bullet;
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
        Block* b = &push(BlockKind::text);
        b->heading = heading;
        inlines(node, heading >= 3 ? strong : 0, -1, b);
    }

    void table(cmark_node* node) {
        Block& b = push(BlockKind::table);
        b.columns = cmark_gfm_extensions_get_table_columns(node);
        const std::uint8_t* align = cmark_gfm_extensions_get_table_alignments(node);
        for (int c = 0; c < b.columns; ++c) b.align.push_back(align != nullptr ? static_cast<char>(align[c]) : 0);
        Block* none = nullptr;
        for (cmark_node* row = cmark_node_first_child(node); row != nullptr; row = cmark_node_next(row)) {
            if (cmark_gfm_extensions_get_table_row_is_header(row)) ++b.header_rows;
            int column = 0;
            for (cmark_node* cell = cmark_node_first_child(row); cell != nullptr && column < b.columns;
                 cell = cmark_node_next(cell), ++column) {
                Cell& out = b.cells.emplace_back();
                cell_ = &out;
                inlines(cell, 0, -1, none);
                cell_ = nullptr;
            }
            for (; column < b.columns; ++column) b.cells.emplace_back();
        }
        if (b.columns > 0) b.plain = std::to_string(b.cells.size() / static_cast<std::size_t>(b.columns)) + " rows";
    }

    void append(Block* b, std::string_view text, std::uint8_t style, int link) {
        std::vector<Run>& runs = cell_ != nullptr ? cell_->runs : b->runs;
        std::string& plain = cell_ != nullptr ? cell_->plain : b->plain;
        plain += text;
        if (link >= 0) doc_.links[static_cast<std::size_t>(link)].text += text;
        std::string drawable = drawable_text(text);
        if (!runs.empty() && runs.back().style == style && runs.back().link == link) {
            runs.back().text += drawable;
        } else {
            runs.push_back({std::move(drawable), style, link});
        }
    }

    // A picture ends the text block it stands in: it is drawn on its own line,
    // and the text after it goes on in a block of its own.
    void picture(cmark_node* node, Block*& b) {
        const int heading = b != nullptr ? b->heading : 0;
        std::string alt;
        collect_text(node, alt);
        Block& image = push(BlockKind::image);
        image.path = local_image_path(cmark_node_get_url(node) != nullptr ? cmark_node_get_url(node) : "");
        image.plain = alt;
        image.runs.push_back({drawable_text(alt), emph, -1});
        b = &push(BlockKind::text);
        b->heading = heading;
    }

    // The text under `node`, breaks as blanks; iterative, whatever the depth.
    static void collect_text(cmark_node* node, std::string& out) {
        cmark_iter* iter = cmark_iter_new(node);
        for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            cmark_node* n = cmark_iter_get_node(iter);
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
                    append(b, literal(node), style | code, link);
                    break;
                case CMARK_NODE_SOFTBREAK:
                    append(b, " ", style, link);
                    break;
                case CMARK_NODE_LINEBREAK:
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
    int nesting_ = 0;
    int depth_ = 0;
    int bullet_level_ = 0;
    int quote_ = 0;
    bool tight_ = false;
    std::string marker_;
    int task_ = -1;
    Cell* cell_ = nullptr;
};

std::shared_ptr<Document> parse(std::string_view text) {
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    auto doc = std::make_shared<Document>();
    doc->blocks.reserve(text.size() / 64 + 1);  // about one block per short paragraph: few moves
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_VALIDATE_UTF8);
    for (const char* name : {"table", "strikethrough", "tasklist", "autolink"}) {
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, ext);
    }
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* root = cmark_parser_finish(parser);
    if (root != nullptr) {
        Builder(*doc).blocks(root);
        cmark_node_free(root);
    }
    cmark_parser_free(parser);
    // Drop text blocks left empty by a picture at the end of a paragraph.
    std::erase_if(doc->blocks, [](const Block& b) {
        return b.kind == BlockKind::text && b.runs.empty() && b.marker.empty() && b.heading == 0;
    });
    ++parse_count;
    return doc;
}

// ---------------------------------------------------------------------------
// Pictures

// True when the file is another than when last looked at.
bool refresh(ImageFile& file, const std::string& path) {
    auto identity = file_identity(path);
    if (file.known && file.identity == identity) return false;
    file.known = true;
    file.identity = identity;
    return true;
}

std::string image_key(const std::string& path) { return "markdown:" + path; }

// The size the picture is drawn at, or nothing when the alt text stands in.
std::optional<ImVec2> picture_size(Document& doc, const Block& b) {
    if (b.path.empty()) return std::nullopt;
    ImageFile& file = doc.images[b.path];
    if (!file.known) refresh(file, b.path);
    const auto natural = image_size(image_key(b.path), b.path);
    if (!natural) return std::nullopt;
    return fit_width(*natural, doc.max_image_width);
}

// ---------------------------------------------------------------------------
// Layout

struct Metrics {
    ImFont* body = nullptr;
    ImFont* head = nullptr;
    float body_size = 0.0f;
    float head_size = 0.0f;
    float width = 0.0f;
    float indent = 0.0f;
    float quote_step = 0.0f;
    float cell_pad = 0.0f;
    float code_pad = 0.0f;

    ImFont* font(const Block& b) const { return b.heading >= 1 && b.heading <= 2 && head != nullptr ? head : body; }
    float size(const Block& b) const { return b.heading >= 1 && b.heading <= 2 && head != nullptr ? head_size : body_size; }
    static float line_height(float size) { return size + 3.0f; }
    float left(const Block& b) const { return static_cast<float>(b.depth) * indent + static_cast<float>(b.quote) * quote_step; }
    float gap(const Block& b) const { return b.tight ? 2.0f : body_size * 0.6f; }
};

Metrics metrics(float width) {
    Metrics m;
    m.body = ImGui::GetFont();
    m.body_size = ImGui::GetFontSize();
    m.head = heading_font();
    m.head_size = m.head != nullptr ? m.head->FontSize : m.body_size;
    m.width = width;
    m.indent = m.body_size * 1.6f;
    m.quote_step = m.body_size * 0.9f;
    m.cell_pad = 6.0f;
    m.code_pad = 6.0f;
    return m;
}

// A piece of one run on one line, `x` from the line's start.
struct Piece {
    const Run* run;
    const char* begin;
    const char* end;
    float x;
    float width;
    int line;
};

float text_width(ImFont* font, float size, const char* begin, const char* end) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end).x;
}

const char* next_char(const char* s, const char* end) {
    ++s;
    while (s < end && (static_cast<unsigned char>(*s) & 0xC0) == 0x80) ++s;
    return s;
}

// The longest start of [begin, end) no wider than `room`, cut between characters.
const char* fit_chars(ImFont* font, float size, const char* begin, const char* end, float room) {
    float x = 0.0f;
    const char* s = begin;
    while (s < end) {
        const char* n = next_char(s, end);
        x += text_width(font, size, s, n);
        if (x > room) break;
        s = n;
    }
    return s;
}

// Lays the runs out in lines `width` wide, breaking between words (and inside a
// word too long for a line). Pieces go to `out`; returns the number of lines.
int wrap_runs(const std::vector<Run>& runs, ImFont* font, float size, float width, std::vector<Piece>& out) {
    float x = 0.0f;
    int line = 0;
    auto emit = [&](const Run& run, const char* b, const char* e) {
        const float w = text_width(font, size, b, e);
        if (!out.empty() && out.back().run == &run && out.back().line == line && out.back().end == b) {
            out.back().end = e;
            out.back().width += w;
        } else {
            out.push_back({&run, b, e, x, w, line});
        }
        x += w;
    };
    for (const Run& run : runs) {
        const char* p = run.text.data();
        const char* end = p + run.text.size();
        while (p < end) {
            if (*p == '\n') {
                ++line;
                x = 0.0f;
                ++p;
                continue;
            }
            const char* word_end = p;
            while (word_end < end && *word_end != ' ' && *word_end != '\n') ++word_end;
            const char* q = word_end;
            while (q < end && *q == ' ') ++q;
            if (p == word_end) {  // blanks: none at the start of a line
                if (x > 0.0f) emit(run, p, q);
                p = q;
                continue;
            }
            const float word = text_width(font, size, p, word_end);
            if (x > 0.0f && x + word > width) {
                ++line;
                x = 0.0f;
            }
            if (word > width) {
                const char* s = p;
                while (s < word_end) {
                    const char* cut = fit_chars(font, size, s, word_end, width - x);
                    if (cut == s) {
                        if (x > 0.0f) {
                            ++line;
                            x = 0.0f;
                            continue;
                        }
                        cut = next_char(s, word_end);
                    }
                    emit(run, s, cut);
                    s = cut;
                    if (s < word_end) {
                        ++line;
                        x = 0.0f;
                    }
                }
                if (q > word_end) emit(run, word_end, q);
            } else {
                emit(run, p, q);
            }
            p = q;
        }
    }
    return line + 1;
}

float runs_width(const std::vector<Run>& runs, ImFont* font, float size) {
    float w = 0.0f;
    for (const Run& run : runs) w += text_width(font, size, run.text.data(), run.text.data() + run.text.size());
    return w;
}

void layout_table(Block& b, const Metrics& m, float room, std::vector<Piece>& scratch) {
    const int columns = std::max(b.columns, 1);
    const std::size_t rows = b.cells.size() / static_cast<std::size_t>(columns);
    std::vector<float> natural(static_cast<std::size_t>(columns), 0.0f);
    for (std::size_t i = 0; i < b.cells.size(); ++i) {
        float& w = natural[i % static_cast<std::size_t>(columns)];
        w = std::max(w, runs_width(b.cells[i].runs, m.body, m.body_size) + 2.0f * m.cell_pad);
    }
    float total = 0.0f;
    for (float w : natural) total += w;
    b.column_widths = natural;
    if (total > room && total > 0.0f) {
        // Too wide: every column gives up the same share of its width, down to a floor.
        const float floor = m.body_size * 3.0f;
        for (float& w : b.column_widths) w = std::max(floor, w * room / total);
    }
    b.row_heights.assign(rows, 0.0f);
    for (std::size_t i = 0; i < b.cells.size(); ++i) {
        const std::size_t row = i / static_cast<std::size_t>(columns);
        const float inner = b.column_widths[i % static_cast<std::size_t>(columns)] - 2.0f * m.cell_pad;
        scratch.clear();
        const int lines = wrap_runs(b.cells[i].runs, m.body, m.body_size, inner, scratch);
        b.row_heights[row] =
            std::max(b.row_heights[row], static_cast<float>(lines) * Metrics::line_height(m.body_size) + 2.0f * 4.0f);
    }
    b.width = 0.0f;
    for (float w : b.column_widths) b.width += w;
    b.height = 0.0f;
    for (float h : b.row_heights) b.height += h;
}

// Pictures are sized only when `pictures` is set: the worker lays them out as
// their alt text and the frame sizes them (place_pictures).
void layout_block(Document& doc, Block& b, const Metrics& m, std::vector<Piece>& scratch, bool pictures = true) {
    const float room = std::max(m.width - m.left(b), m.body_size);
    b.pad_top = b.heading > 0 ? m.body_size * 0.5f : 0.0f;
    switch (b.kind) {
        case BlockKind::text: {
            scratch.clear();
            const int lines = wrap_runs(b.runs, m.font(b), m.size(b), room, scratch);
            b.width = room;
            b.height = b.pad_top + static_cast<float>(lines) * Metrics::line_height(m.size(b));
            if (b.heading == 1 || b.heading == 2) b.height += 4.0f;  // the rule under it
            break;
        }
        case BlockKind::code: {
            const std::string& text = b.runs.front().text;
            const ImVec2 size = m.body->CalcTextSizeA(m.body_size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
            const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
            b.width = std::max(room, size.x + 2.0f * m.code_pad);
            b.height = static_cast<float>(lines) * Metrics::line_height(m.body_size) + 2.0f * m.code_pad;
            break;
        }
        case BlockKind::rule:
            b.width = room;
            b.height = m.body_size * 0.8f;
            break;
        case BlockKind::table:
            layout_table(b, m, room, scratch);
            break;
        case BlockKind::image:
            if (const auto size = pictures ? picture_size(doc, b) : std::nullopt) {
                b.width = size->x;
                b.height = size->y;
            } else {
                scratch.clear();
                const int lines = wrap_runs(b.runs, m.body, m.body_size, room, scratch);
                b.width = room;
                b.height = static_cast<float>(lines) * Metrics::line_height(m.body_size);
            }
            break;
    }
}

// The blocks' tops and the document's size, from the blocks' own sizes.
void stack(Document& doc, const Metrics& m) {
    float y = 0.0f;
    float widest = m.width;
    for (Block& b : doc.blocks) {
        b.top = y;
        y += b.height + m.gap(b);
        widest = std::max(widest, m.left(b) + b.width);
    }
    doc.total_height = y;
    doc.total_width = widest;
}

void remember_layout(Document& doc, const Metrics& m, float max_image_width) {
    doc.layout_width = m.width;
    doc.max_image_width = max_image_width;
    doc.font = m.body;
    doc.font_size = m.body_size;
}

void layout(Document& doc, const Metrics& m, std::vector<Piece>& scratch) {
    for (Block& b : doc.blocks) layout_block(doc, b, m, scratch);
    stack(doc, m);
    doc.layout_stale = false;
}

// On the worker: everything but the pictures; false when `stop` said so first.
template <class Stop>
bool layout_text(Document& doc, const Metrics& m, Stop&& stop) {
    std::vector<Piece> scratch;
    for (Block& b : doc.blocks) {
        if (stop()) return false;
        layout_block(doc, b, m, scratch, false);
    }
    stack(doc, m);
    return true;
}

// In the frame: sizes the pictures the worker left as alt text. Only pictures
// and the stacking: cheap whatever the text.
void place_pictures(Document& doc, const Metrics& m, std::vector<Piece>& scratch) {
    bool any = false;
    for (Block& b : doc.blocks) {
        if (b.kind != BlockKind::image) continue;
        layout_block(doc, b, m, scratch);
        any = true;
    }
    if (any) stack(doc, m);
    doc.layout_stale = false;
}

// ---------------------------------------------------------------------------
// Parsing off the frame

// What one view and the worker share. The view owns it; the worker holds it
// only while it parses for it, so a view destroyed meanwhile frees nothing the
// worker still uses. Guarded by the worker's mutex.
struct ParseJob {
    std::optional<std::string> pending;  // the newest text not yet parsed
    Metrics metrics;                     // the layout the view last drew with
    float max_image_width = 0.0f;
    std::shared_ptr<Document> finished;  // the newest result not yet shown
    bool queued = false;
    // The worker reads the view's fonts while it lays out: the view, going,
    // marks the job and waits for the block being laid out, never more.
    std::atomic<bool> abandoned{false};
    std::mutex laying_out;
};

// One thread parses for every view, one text at a time. It lives as long as the
// process: a parse still running at exit is abandoned with it.
class ParseWorker {
public:
    static ParseWorker& get() {
        static ParseWorker* worker = new ParseWorker();
        return *worker;
    }

    // Replaces whatever text of the job waits, so the newest one wins.
    void submit(const std::shared_ptr<ParseJob>& job, std::string_view text, const Metrics& m,
                float max_image_width) {
        {
            const std::lock_guard lock(mutex_);
            job->pending.emplace(text);
            job->metrics = m;
            job->max_image_width = max_image_width;
            if (!job->queued) {
                job->queued = true;
                queue_.push_back(job);
            }
        }
        wake_.notify_all();
    }

    std::shared_ptr<Document> take_finished(ParseJob& job) {
        const std::lock_guard lock(mutex_);
        return std::move(job.finished);
    }

    // Freeing a large document takes as long as a few frames: the worker does it.
    void retire(std::shared_ptr<Document> doc) {
        {
            const std::lock_guard lock(mutex_);
            retired_.push_back(std::move(doc));
        }
        wake_.notify_all();
    }

    // Whether the job's newest text has been parsed and taken by its view.
    bool settled(const ParseJob& job) {
        const std::lock_guard lock(mutex_);
        return !job.pending && job.finished == nullptr && running_.get() != &job;
    }

    void wait_until_idle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return paused_ || (queue_.empty() && running_ == nullptr); });
    }

    void set_paused(bool paused) {
        {
            const std::lock_guard lock(mutex_);
            paused_ = paused;
        }
        wake_.notify_all();
        idle_.notify_all();
    }

private:
    ParseWorker() { std::thread([this] { run(); }).detach(); }

    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return !queue_.empty() || !retired_.empty(); });
            if (!retired_.empty()) {
                std::vector<std::shared_ptr<Document>> retired = std::move(retired_);
                retired_.clear();
                lock.unlock();
                retired.clear();
                lock.lock();
                continue;
            }
            std::shared_ptr<ParseJob> job = queue_.front().lock();
            queue_.pop_front();
            if (job != nullptr) job->queued = false;
            if (job == nullptr || !job->pending) {  // its view is gone, or its text was taken already
                notify_if_idle();
                continue;
            }
            running_ = job;
            wake_.wait(lock, [this] { return !paused_; });
            std::string text = std::move(*job->pending);
            job->pending.reset();
            const Metrics m = job->metrics;
            const float max_image_width = job->max_image_width;
            lock.unlock();
            std::shared_ptr<Document> doc = parse(text);
            {
                const std::lock_guard laying_out(job->laying_out);
                if (layout_text(*doc, m, [&] { return job->abandoned.load(); })) {
                    remember_layout(*doc, m, max_image_width);
                    doc->pictures_unsized = true;
                }
            }
            lock.lock();
            job->finished = std::move(doc);
            running_.reset();
            job.reset();
            notify_if_idle();
            lock.unlock();
            // The frame that shows the result is drawn without further input.
            wake_event_loop();
            lock.lock();
        }
    }

    void notify_if_idle() {
        if (queue_.empty()) idle_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::weak_ptr<ParseJob>> queue_;
    std::shared_ptr<ParseJob> running_;
    std::vector<std::shared_ptr<Document>> retired_;
    bool paused_ = false;
};

// What markdown_view keeps in its caller's cache.
struct Preview {
    std::shared_ptr<ParseJob> job = std::make_shared<ParseJob>();
    std::string requested;  // the text last handed to the worker
    bool requested_any = false;
    std::shared_ptr<Document> shown;
    // What the view last drew with, for a text handed over between its draws.
    std::optional<Metrics> drawn_with;
    float max_image_width = 0.0f;

    // Hands `text` to the worker, laid out as last drawn, unless it is the text last handed over.
    void request(std::string_view text) {
        if (!drawn_with || (requested_any && requested == text)) return;
        requested.assign(text);
        requested_any = true;
        ParseWorker::get().submit(job, text, *drawn_with, max_image_width);
    }

    Preview() = default;
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;
    ~Preview() {
        job->abandoned = true;
        const std::lock_guard wait_for_the_block(job->laying_out);
    }
};

// ---------------------------------------------------------------------------
// Drawing

LinkOpener& opener() {
    static LinkOpener o;
    return o;
}

void spawn_xdg_open(const std::string& address) {
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        std::cerr << "Failed to open link: " << std::strerror(rc) << "\n";
        return;
    }
    // Reaped in the background so no zombie is left; xdg-open returns quickly.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

const ImVec4 LINK_COLOR(0.45f, 0.68f, 1.0f, 1.0f);

struct Painter {
    Document& doc;
    const Metrics& m;
    ImDrawList* draw;
    ImVec4 clip;
    std::vector<Piece>& scratch;
    std::vector<float> line_widths;
    int last_link_recorded = -1;

    bool visible(float top, float bottom) const { return bottom >= clip.y && top <= clip.w; }

    void link_piece(const Piece& p, const ImRect& bb, int piece_index) {
        const int link = p.run->link;
        const ImGuiID id = ImGui::GetID(reinterpret_cast<const void*>(static_cast<std::intptr_t>(link) * 1024 +
                                                                      piece_index));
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
        if (pressed && openable_link(target.address)) {
            if (opener()) {
                opener()(target.address);
            } else {
                spawn_xdg_open(target.address);
            }
        }
    }

    // Draws laid-out pieces with the top left of the text at `at`; `align` per
    // line shifts centred and right-aligned cells.
    void pieces(const std::vector<Piece>& list, ImVec2 at, ImFont* font, float size, float room, char align,
                std::uint8_t extra_style = 0) {
        const float line_h = Metrics::line_height(size);
        if (align == 'c' || align == 'r') {
            line_widths.assign(list.empty() ? 0 : static_cast<std::size_t>(list.back().line) + 1, 0.0f);
            for (const Piece& p : list) line_widths[static_cast<std::size_t>(p.line)] = p.x + p.width;
        }
        const ImU32 text_color = ImGui::GetColorU32(ImGuiCol_Text);
        const ImU32 link_color = ImGui::GetColorU32(LINK_COLOR);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Piece& p = list[i];
            float x = at.x + p.x;
            if (align == 'c' || align == 'r') {
                const float spare = std::max(0.0f, room - line_widths[static_cast<std::size_t>(p.line)]);
                x += align == 'c' ? spare * 0.5f : spare;
            }
            const ImVec2 pos(x, at.y + static_cast<float>(p.line) * line_h);
            if (!visible(pos.y, pos.y + line_h)) continue;
            const std::uint8_t style = p.run->style | extra_style;
            const ImU32 color = p.run->link >= 0 ? link_color : text_color;
            if (style & code) {
                draw->AddRectFilled(ImVec2(pos.x - 1.0f, pos.y), ImVec2(pos.x + p.width + 1.0f, pos.y + size + 1.0f),
                                    ImGui::GetColorU32(ImGuiCol_FrameBg), 3.0f);
            }
            const int first_vertex = draw->VtxBuffer.Size;
            draw->AddText(font, size, pos, color, p.begin, p.end);
            if (style & strong) draw->AddText(font, size, ImVec2(pos.x + 1.0f, pos.y), color, p.begin, p.end);
            if (style & emph) {
                // No italic face: slant the glyphs in place.
                const float bottom = pos.y + size;
                for (int v = first_vertex; v < draw->VtxBuffer.Size; ++v) {
                    ImDrawVert& vert = draw->VtxBuffer[v];
                    vert.pos.x += (bottom - vert.pos.y) * 0.2f;
                }
            }
            if (style & strike) {
                const float y = pos.y + size * 0.55f;
                draw->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + p.width, y), color);
            }
            if (p.run->link >= 0) link_piece(p, ImRect(pos, ImVec2(pos.x + p.width, pos.y + size)), static_cast<int>(i));
        }
    }

    void record_rect(Kind kind, const ImRect& bb, std::string_view label, bool checked = false) {
        if (!probe::enabled()) return;
        ImGui::ItemAdd(bb, 0);
        probe::record(kind, label, ImGuiCol_Text, checked);
    }

    void marker(const Block& b, ImVec2 at) {
        const float size = m.size(b);
        if (b.task >= 0) {
            const float box = m.body_size;
            const ImVec2 min(at.x - box - m.body_size * 0.4f, at.y + (size - box) * 0.5f + 1.0f);
            const ImVec2 max(min.x + box, min.y + box);
            draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), 2.0f);
            draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border), 2.0f);
            if (b.task == 1) ImGui::RenderCheckMark(draw, ImVec2(min.x + 3.0f, min.y + 3.0f), ImGui::GetColorU32(ImGuiCol_CheckMark), box - 6.0f);
            record_rect(Kind::check_box, ImRect(min, max), b.plain, b.task == 1);
            return;
        }
        if (b.marker.empty()) return;
        const char* begin = b.marker.data();
        const char* end = begin + b.marker.size();
        const float w = text_width(m.body, m.body_size, begin, end);
        draw->AddText(m.body, m.body_size, ImVec2(at.x - w - m.body_size * 0.4f, at.y), ImGui::GetColorU32(ImGuiCol_Text),
                      begin, end);
    }

    void text_block(const Block& b, ImVec2 at) {
        scratch.clear();
        const float room = std::max(m.width - m.left(b), m.body_size);
        wrap_runs(b.runs, m.font(b), m.size(b), room, scratch);
        const ImVec2 text_at(at.x, at.y + b.pad_top);
        pieces(scratch, text_at, m.font(b), m.size(b), room, 0);
        marker(b, text_at);
        const ImRect bb(text_at, ImVec2(at.x + b.width, at.y + b.height));
        if (b.heading == 1 || b.heading == 2) {
            draw->AddLine(ImVec2(bb.Min.x, bb.Max.y - 2.0f), ImVec2(bb.Max.x, bb.Max.y - 2.0f),
                          ImGui::GetColorU32(ImGuiCol_Separator));
        }
        record_rect(b.heading > 0 ? Kind::heading : Kind::label, bb, b.plain);
    }

    void code_block(const Block& b, ImVec2 at) {
        const ImVec2 max(at.x + b.width, at.y + b.height);
        draw->AddRectFilled(at, max, ImGui::GetColorU32(ImGuiCol_FrameBg), 4.0f);
        const std::string& text = b.runs.front().text;
        const float line_h = Metrics::line_height(m.body_size);
        // Only the lines on screen.
        float y = at.y + m.code_pad;
        const ImU32 color = ImGui::GetColorU32(ImGuiCol_Text);
        const char* s = text.data();
        const char* end = s + text.size();
        while (y <= clip.w) {
            const char* eol = static_cast<const char*>(std::memchr(s, '\n', static_cast<std::size_t>(end - s)));
            if (eol == nullptr) eol = end;
            if (y + line_h >= clip.y && eol > s)
                draw->AddText(m.body, m.body_size, ImVec2(at.x + m.code_pad, y), color, s, eol);
            if (eol == end) break;
            y += line_h;
            s = eol + 1;
        }
        record_rect(Kind::label, ImRect(at, max), b.plain);
    }

    void table(const Block& b, ImVec2 at) {
        const int columns = std::max(b.columns, 1);
        const ImU32 border = ImGui::GetColorU32(ImGuiCol_TableBorderLight);
        const ImU32 header_bg = ImGui::GetColorU32(ImGuiCol_TableHeaderBg);
        const ImU32 stripe = ImGui::GetColorU32(ImGuiCol_TableRowBgAlt);
        float y = at.y;
        for (std::size_t row = 0; row < b.row_heights.size(); ++row) {
            const float h = b.row_heights[row];
            if (visible(y, y + h)) {
                const bool header = static_cast<int>(row) < b.header_rows;
                const ImVec2 row_max(at.x + b.width, y + h);
                if (header) {
                    draw->AddRectFilled(ImVec2(at.x, y), row_max, header_bg);
                } else if (row % 2 == 0) {
                    draw->AddRectFilled(ImVec2(at.x, y), row_max, stripe);
                }
                float x = at.x;
                for (int c = 0; c < columns; ++c) {
                    const Cell& cell = b.cells[row * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)];
                    const float w = b.column_widths[static_cast<std::size_t>(c)];
                    if (x > clip.z || x + w < clip.x) {  // a wide table: only the columns on screen
                        x += w;
                        continue;
                    }
                    const float inner = w - 2.0f * m.cell_pad;
                    scratch.clear();
                    wrap_runs(cell.runs, m.body, m.body_size, inner, scratch);
                    pieces(scratch, ImVec2(x + m.cell_pad, y + 4.0f), m.body, m.body_size, inner,
                           b.align[static_cast<std::size_t>(c)], header ? strong : 0);
                    draw->AddRect(ImVec2(x, y), ImVec2(x + w, y + h), border);
                    record_rect(Kind::label, ImRect(ImVec2(x, y), ImVec2(x + w, y + h)), cell.plain);
                    x += w;
                }
            }
            y += h;
        }
    }

    void picture(Block& b, ImVec2 at) {
        if (!b.path.empty()) {
            ImageFile& file = doc.images[b.path];
            if (refresh(file, b.path)) doc.layout_stale = true;  // its size may have changed: next frame
        }
        if (const auto size = picture_size(doc, b)) {
            ImGui::SetCursorScreenPos(at);
            image(image_key(b.path), b.path, doc.max_image_width);
            return;
        }
        if (!b.path.empty()) want_image(image_key(b.path), b.path);  // its alt text stands in view meanwhile
        text_block(b, at);
    }

    void block(Block& b, ImVec2 origin) {
        const ImVec2 at(origin.x + m.left(b), origin.y + b.top);
        const float bottom = at.y + b.height;
        for (int q = 0; q < b.quote; ++q) {
            const float x = origin.x + static_cast<float>(b.depth) * m.indent + static_cast<float>(q) * m.quote_step + 2.0f;
            draw->AddRectFilled(ImVec2(x, at.y), ImVec2(x + 3.0f, bottom + m.gap(b)), ImGui::GetColorU32(ImGuiCol_Border));
        }
        switch (b.kind) {
            case BlockKind::text:
                text_block(b, at);
                break;
            case BlockKind::code:
                code_block(b, at);
                break;
            case BlockKind::rule: {
                const float y = at.y + b.height * 0.5f;
                draw->AddLine(ImVec2(at.x, y), ImVec2(at.x + b.width, y), ImGui::GetColorU32(ImGuiCol_Separator));
                record_rect(Kind::separator, ImRect(at, ImVec2(at.x + b.width, bottom)), "");
                break;
            }
            case BlockKind::table:
                table(b, at);
                break;
            case BlockKind::image:
                picture(b, at);
                break;
        }
    }
};

}  // namespace

void set_link_opener(LinkOpener o) { opener() = std::move(o); }

bool openable_link(std::string_view address) {
    if (!starts_with_nocase(address, "http://") && !starts_with_nocase(address, "https://") &&
        !starts_with_nocase(address, "mailto:"))
        return false;
    return std::ranges::none_of(address, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

std::uint64_t markdown_parse_count() { return parse_count.load(); }

void markdown_wait_for_parses() { ParseWorker::get().wait_until_idle(); }

void markdown_pause_parses(bool paused) { ParseWorker::get().set_paused(paused); }

bool markdown_up_to_date(const std::shared_ptr<void>& cache) {
    const auto* preview = static_cast<const Preview*>(cache.get());
    return preview != nullptr && preview->shown != nullptr && ParseWorker::get().settled(*preview->job);
}

void markdown_submit(const std::shared_ptr<void>& cache, std::string_view text) {
    if (auto* preview = static_cast<Preview*>(cache.get())) preview->request(text);
}

void markdown_view(std::shared_ptr<void>& cache, std::string_view text, float default_width, float max_image_width) {
    if (cache == nullptr) cache = std::make_shared<Preview>();
    auto& preview = *static_cast<Preview*>(cache.get());
    ParseWorker& worker = ParseWorker::get();
    const float width = default_width > 0.0f ? default_width : std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const Metrics m = metrics(width);
    preview.drawn_with = m;
    preview.max_image_width = max_image_width;
    preview.request(text);
    if (auto fresh = worker.take_finished(*preview.job)) {
        // The pictures' bytes stay: typing must not read every picture again.
        if (preview.shown != nullptr) fresh->images = std::move(preview.shown->images);
        worker.retire(std::exchange(preview.shown, std::move(fresh)));
    }
    // Until the first parse is done there is nothing to draw yet.
    if (preview.shown == nullptr) return;
    Document* doc = preview.shown.get();
    static std::vector<Piece> scratch;
    // Pictures are decoded off the frame: one that became ready (or left) is sized anew.
    const std::uint64_t pictures = image_generation();
    if (doc->layout_width != width || doc->max_image_width != max_image_width || doc->font != m.body ||
        doc->font_size != m.body_size) {
        // Laid out for another width or font (or not at all): here, as a resize is no keystroke.
        remember_layout(*doc, m, max_image_width);
        layout(*doc, m, scratch);
        doc->pictures_seen = pictures;
    } else if (doc->pictures_unsized || doc->layout_stale || doc->pictures_seen != pictures) {
        doc->pictures_unsized = false;
        place_pictures(*doc, m, scratch);
        doc->pictures_seen = pictures;
    }

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImRect& clip_rect = window->ClipRect;
    Painter painter{*doc, m, window->DrawList, ImVec4(clip_rect.Min.x, clip_rect.Min.y, clip_rect.Max.x, clip_rect.Max.y),
                    scratch, {}, -1};
    ImGui::PushID(doc);
    // The first block whose bottom is on screen, then every block until one starts below it.
    auto first = std::ranges::lower_bound(doc->blocks, clip_rect.Min.y - origin.y, {},
                                          [&](const Block& b) { return b.top + b.height + m.gap(b); });
    for (auto it = first; it != doc->blocks.end() && origin.y + it->top <= clip_rect.Max.y; ++it)
        painter.block(*it, origin);
    ImGui::PopID();
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(doc->total_width, doc->total_height));
}

}  // namespace velmora::ui
