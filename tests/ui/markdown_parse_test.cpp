// The preview's parser: what it makes of a text without cmark-gfm (plain
// paragraphs) and after an edit (only the parts it reaches parsed again) must be
// exactly what cmark-gfm makes of the whole text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ui/markdown/document.hpp"

namespace velmora::ui::markdown {
namespace {

using namespace std::string_literals;

std::shared_ptr<const std::string> shared(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// Says which block differs first, so a failure names the place.
void expect_same(const Document& got, const Document& want, const std::string& text) {
    ASSERT_EQ(got.blocks.size(), want.blocks.size()) << "text:\n" << text;
    for (std::size_t i = 0; i < want.blocks.size(); ++i)
        ASSERT_TRUE(*got.blocks[i] == *want.blocks[i]) << "block " << i << " of text:\n" << text;
    ASSERT_TRUE(got.links == want.links) << "text:\n" << text;
}

TEST(MarkdownParse, PlainParagraphsAreWhatCmarkMakesOfThem) {
    const std::vector<std::string> texts = {
        "Keys and a harbour",
        "one line\nanother line\n\nnext paragraph\n",
        "   three blanks before\n      any blanks on a later line\n",
        "ends with two blanks  \nso this is a hard break",
        "ends with one blank \nso a soft one",
        "last line ends with blanks   ",
        "\n\n  \n\nafter blank lines\n\n\n",
        "t\xC3\xA9t\xC3\xA9 \"quoted\", (brackets) and a sky, grey.\n",
        "a face \xF0\x9F\x98\x80 beyond U+FFFF",
        "",
        "   ",
        // Not plain: each falls to cmark-gfm, which must still give the same document.
        "    indented code",
        "1. a list",
        "2024. a year",
        "- a list",
        "# a heading",
        "text\n===",
        "a *word*",
        "see www.example.com",
        "see http://example.com",
        "mail a@b.co",
        "a | b\n--|--",
        "tab\tinside",
        "entity &amp; here",
        "> quote",
        "bad \xFF byte",
        "a surrogate \xED\xA0\x80 and an overlong \xE0\x80\xAF",
        "a NUL \0 inside"s,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        expect_same(*parse(shared(text)), *parse_by_cmark(text), text);
    }
}

// Lines that meet every kind of block, and what an edit puts in.
const std::vector<std::string> LINES = {
    "plain words here", "  two blanks in", "    indented code", "# Heading", "Heading", "===", "---", "- item",
    "  - nested item", "* star item", "1. one", "2) two", "> quote", ">", "```", "~~~ info", "| a | b |",
    "|---|:-:|", "| 1 | 2 |", "<div>", "</div>", "<!-- note", "-->", "*emph* and **strong**", "`code` span",
    "[link](http://x.y \"title\")", "![pic](a.png) after", "www.example.com", "a@b.co", "hard break  ",
    "- [ ] task", "- [x] done", "\tafter a tab", "* * *", "&amp; entity", "line \\", "", "", "", "",
};
const std::vector<std::string> INSERTS = {
    "a", " ", "\n", "\n\n", "`", "```\n", "-", "# ", ">", "*", "|", "[", "]", "(", ")", "\xC3\xA9", "  ", "1. ",
    "<", "~", "=", "\n- ", "\n    ", "www.", ":", "_", "!",
};

std::string random_text(std::mt19937& random, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += LINES[random() % LINES.size()] + "\n";
    return text;
}

std::string edited(std::mt19937& random, const std::string& text) {
    std::string out = text;
    const std::size_t at = out.empty() ? 0 : random() % (out.size() + 1);
    const std::size_t erase = std::min<std::size_t>(random() % 6, out.size() - at);
    out.erase(at, erase);
    if (random() % 4 != 0) out.insert(at, INSERTS[random() % INSERTS.size()]);
    return out;
}

TEST(MarkdownParse, AnEditedTextParsedAgainInPartIsWhatAWholeParseMakes) {
    std::mt19937 random(4242);
    for (int round = 0; round < 1500; ++round) {
        std::string text = random_text(random, 1 + static_cast<int>(random() % 24));
        std::shared_ptr<const Document> doc = parse(shared(text));
        // A run of edits, each parsed from the document of the one before.
        for (int step = 0; step < 8; ++step) {
            text = edited(random, text);
            doc = parse_again(shared(text), *doc);
            expect_same(*doc, *parse_by_cmark(text), text);
            if (HasFatalFailure()) return;
            const std::shared_ptr<const Document> whole = parse(shared(text));
            auto show = [](const Document& d) {
                std::string out;
                for (const Segment& s : d.segments)
                    out += "(" + std::to_string(s.offset) + " " + std::to_string(s.first_block) + " " +
                           std::to_string(s.first_link) + ")";
                return out;
            };
            ASSERT_TRUE(doc->segments == whole->segments) << show(*doc) << " vs " << show(*whole) << " text:\n" << text;
        }
    }
}

TEST(MarkdownParse, AKeystrokeInALongTextParsesOnlyThePartsAroundIt) {
    std::string text;
    while (text.size() < 200'000)
        text += "# Heading\n\nA paragraph with *emphasis* and a [link](http://x.y).\n\n- item\n- item\n\n"
                "| a | b |\n|---|---|\n| 1 | 2 |\n\n```\ncode\n```\n\n> quote\n\n";
    // Typing at the start, in the middle and at the end.
    for (const std::size_t at : {std::size_t{0}, text.size() / 2, text.size()}) {
        SCOPED_TRACE(at);
        const std::shared_ptr<const Document> doc = parse(shared(text));
        std::string typed = text;
        typed.insert(at, "x");
        const std::uint64_t before = parsed_bytes();
        const std::shared_ptr<const Document> again = parse_again(shared(typed), *doc);
        EXPECT_LT(parsed_bytes() - before, 4'000u);
        expect_same(*again, *parse_by_cmark(typed), "");
    }
}

TEST(MarkdownParse, WhatTiesDistantPartsTogetherIsParsedWhole) {
    // A reference definition at the end gives a link at the start its address.
    const std::string text = "see [the log][log]\n\nmiddle\n\n[log]: http://example.com\n";
    const std::shared_ptr<const Document> doc = parse(shared(text));
    ASSERT_EQ(doc->links.size(), 1u);
    for (const std::string typed : {"see [the log][log]\n\nmiddle\n\n[log]: http://example.org\n",
                                     "see [the log][log]\n\nmiddle\n\n[lag]: http://example.com\n",
                                     "see [the log][log]\n\nmiddle\r\n\r\n[log]: http://example.com\n"}) {
        SCOPED_TRACE(typed);
        expect_same(*parse_again(shared(typed), *doc), *parse_by_cmark(typed), typed);
    }
    // The definition removed: the link is gone too.
    const std::string removed = "see [the log][log]\n\nmiddle\n\n";
    expect_same(*parse_again(shared(removed), *doc), *parse_by_cmark(removed), removed);
}

}  // namespace
}  // namespace velmora::ui::markdown
