#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>

#include "ui/fonts.hpp"
#include "ui/markdown/document.hpp"

namespace velmora::ui::markdown {
namespace {

std::atomic<std::uint64_t> parses{0};

// Blocks and inlines nested deeper than this are shown as their plain text, so
// a text of thousands of '>' cannot exhaust the stack.
constexpr int MAX_NESTING = 48;

bool has_type(cmark_node* node, const char* name) { return std::strcmp(cmark_node_get_type_string(node), name) == 0; }

std::string_view literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// Most texts have nothing to replace: they are copied once, as they are.
void append_drawable(std::string& out, std::string_view text) {
    if (std::ranges::any_of(text, [](char c) { return (static_cast<unsigned char>(c) & 0xF8) == 0xF0; })) {
        out += drawable_text(text);
    } else {
        out += text;
    }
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

namespace {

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
        if (runs.empty() || runs.back().style != style || runs.back().link != link) runs.push_back({{}, style, link});
        append_drawable(runs.back().text, text);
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

}  // namespace

std::shared_ptr<const Document> parse(std::string_view text, std::shared_ptr<void>* leftovers) {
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
    if (root != nullptr) Builder(*doc).blocks(root);
    std::shared_ptr<void> tree(root, [parser](void* node) {
        if (node != nullptr) cmark_node_free(static_cast<cmark_node*>(node));
        cmark_parser_free(parser);
    });
    if (leftovers != nullptr) *leftovers = std::move(tree);
    // Drop text blocks left empty by a picture at the end of a paragraph.
    std::erase_if(doc->blocks, [](const Block& b) {
        return b.kind == BlockKind::text && b.runs.empty() && b.marker.empty() && b.heading == 0;
    });
    ++parses;
    return doc;
}


std::uint64_t parse_count() { return parses.load(); }

}  // namespace velmora::ui::markdown
