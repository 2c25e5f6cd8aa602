/*
 * Tests the markdown preview through UiDriver. Each test draws text with ui::markdown_view in a
 * window, keeps a cache pointer for the view between frames, and reads the laid-out items back by
 * label to check positions, kinds and tooltips. Parsing and layout run on a worker, so tests step
 * frames, pause the worker with PausedParses or wait with markdown_wait_for_parses. Counters for
 * parses, measures, pieces drawn and image generation show that work is done only when the text,
 * the width or a file changes. A final test calls md::lay_out directly and checks that a layout
 * built from the previous one matches a fresh layout piece by piece.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <imgui_internal.h>

#include "support/pictures.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"
#include "store/picture.hpp"
#include "ui/fonts.hpp"
#include "ui/image.hpp"
#include "ui/image_loaders.hpp"
#include "ui/markdown.hpp"
#include "ui/markdown/layout.hpp"

namespace velmora::testing_support {
namespace {

using ui::probe::Item;
using ui::probe::Kind;

// Project files come from ProjectFixture. Link clicks are recorded in opened rather than handed to
// a program.
class MarkdownView : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        // Every opened link is appended here, so click tests can compare addresses.
        ui::set_link_opener([this](const std::string& address) { opened.push_back(address); });
    }
    // Passing nullptr selects the default opener again, so a test's recorder never outlives it.
    void TearDown() override { ui::set_link_opener(nullptr); }

    // Draws `text` in a window of its own, as the preview does.
    void show(std::string text, ImVec2 size = ImVec2(800.0f, 600.0f)) {
        // The text is kept in a member, so a test can change `text` later and the next frame draws
        // the new value without calling show again.
        this->text = std::move(text);
        ui.set_draw([this, size] { in_window("Preview", [this] { ui::markdown_view(cache, this->text); }, size); });
        ui.frame(3);  // the parse, then the pictures it names, decoded off the frame
    }

    // On a miss, records a non-fatal failure listing every item the driver saw, then returns null
    // so the caller's ASSERT stops the test.
    const Item* item(std::string_view label) {
        const Item* found = ui.find(label);
        EXPECT_NE(found, nullptr) << "no \"" << label << "\" in\n" << ui.dump();
        return found;
    }

    FakeUploads uploads;
    std::vector<std::string> opened;
    // Passed by reference to markdown_view, which keeps the view's state in it between frames. The
    // pointer stays the same while the text is unchanged, and resetting it drops the view.
    std::shared_ptr<void> cache;
    std::string text;
    // Default-constructed; show or set_draw gives it the frame to draw.
    UiDriver ui;
};

TEST_F(MarkdownView, TableCellsStandInRowsAndColumns) {
    show("| Name | Age |\n|:-----|----:|\n| Ann | 31 |\n| Bob **B.** | 4 |\n\nAfter the table.");
    const Item* name = item("Name");
    const Item* age = item("Age");
    const Item* ann = item("Ann");
    // The bold markers are gone from the label: one item per cell, with plain text.
    const Item* bob = item("Bob B.");
    const Item* four = item("4");
    ASSERT_TRUE(name && age && ann && bob && four);
    // A point of slack, so touching edges still count as side by side.
    EXPECT_LT(name->max.x, age->min.x + 1.0f);        // columns side by side
    // The first column is left-aligned (:----), so its cells share a left edge.
    EXPECT_FLOAT_EQ(ann->min.x, name->min.x);         // a column keeps its left edge
    // The second column is right-aligned (----:), so "4" ends where "Age" ends.
    EXPECT_FLOAT_EQ(four->max.x, age->max.x);
    EXPECT_LE(name->max.y, ann->min.y + 0.5f);        // the header above the rows
    EXPECT_LE(ann->max.y, bob->min.y + 0.5f);
    const Item* after = item("After the table.");
    ASSERT_NE(after, nullptr);
    EXPECT_GT(after->min.y, bob->max.y);
}

TEST_F(MarkdownView, TaskItemsShowTheirState) {
    show("- [x] Write the outline\n- [ ] Draft chapter one\n- plain item\n");
    const Item* done = item("Write the outline");
    const Item* open = item("Draft chapter one");
    ASSERT_TRUE(done && open);
    // A task item is drawn as a check box, ticked for [x] and unticked for [ ].
    EXPECT_EQ(done->kind, Kind::check_box);
    EXPECT_TRUE(done->checked);
    EXPECT_EQ(open->kind, Kind::check_box);
    EXPECT_FALSE(open->checked);
    const Item* plain = item("plain item");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->kind, Kind::label);  // no box for an ordinary item
}

TEST_F(MarkdownView, ALinkShowsItsAddressWhenHovered) {
    show("See [the site](https://example.com/a) for more.");
    const Item* link = item("the site");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->kind, Kind::link);
    // The address appears only while the link is hovered.
    EXPECT_FALSE(ui.tooltip_shows("https://example.com/a"));
    ASSERT_TRUE(ui.hover("the site"));
    EXPECT_TRUE(ui.tooltip_shows("https://example.com/a")) << ui.dump();
}

TEST_F(MarkdownView, AClickOpensOnlyWebAndMailAddresses) {
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/x?y=1", true},
        {"http://example.com", true},
        {"mailto:ann@example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"javascript:alert(1)", false},
        {"chapters/two.md", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Cleared before each case, since every click appends to it.
        opened.clear();
        // Each case redraws with the same cache, so the view parses the new text.
        show(std::string("Go [there](") + c.address + ") now.");
        ASSERT_TRUE(ui.click("there"));
        if (c.opens) {
            EXPECT_EQ(opened, std::vector<std::string>{c.address});
        } else {
            EXPECT_TRUE(opened.empty());
        }
    }
    // An address that starts with https but holds a line break is still refused.
    EXPECT_FALSE(ui::openable_link("https://example.com/\nrm -rf"));
}

// The real opener: xdg-open found on PATH, given the address as its one
// argument, with no shell in between to read $( ), ; or |.
TEST_F(MarkdownView, TheDefaultOpenerHandsTheAddressOverAsOneArgument) {
    const auto bin = std::filesystem::current_path() / "fake-bin";
    const auto out = std::filesystem::current_path() / "xdg-open-argv";
    std::filesystem::remove(out);
    // The script writes its argument count and first argument to a .tmp file, then renames it. The
    // polling below therefore sees either no file or the whole of it.
    write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + out.string() + ".tmp\"\nmv \"" +
                                     out.string() + ".tmp\" \"" + out.string() + "\"\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // getenv may give null; an empty PATH is kept then.
    const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // Prepended, so this xdg-open is found before any other.
    setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    // nullptr restores the default opener in place of the fixture's recorder.
    ui::set_link_opener(nullptr);

    // Shell characters throughout; the angle brackets make the whole address one link destination.
    const std::string address = "https://example.com/?q=$(touch%20pwned)&r=;ls|wc'\"";
    show("[open](<" + address + ">)");
    ASSERT_TRUE(ui.click("open"));
    // Up to 500 × 10 ms = 5 s, since the program may run after the click returns.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("PATH", old_path.c_str(), 1);
    // "1" and then the address, byte for byte: one argument, unchanged.
    EXPECT_EQ(read_file(out), "1\n" + address + "\n");
    // No file named pwned means the $( ) part was passed as text and never run.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(MarkdownView, RawHtmlIsShownAsText) {
    show("Some <b>bold</b> words.\n\n<script>alert(1)</script>\n");
    EXPECT_TRUE(ui.shows("Some <b>bold</b> words.")) << ui.dump();
    EXPECT_TRUE(ui.shows("<script>alert(1)</script>"));
}

TEST_F(MarkdownView, PicturesAreDrawnAtMost512WideWithTheirProportions) {
    // 1024 × 300 scales to 512 wide and 300 × 512 / 1024 = 150 high; 100 × 50 is under the limit
    // and stays as it is.
    write_project_file("assets/wide.png", png_bytes(1024, 300));
    write_project_file("assets/pics/small.png", png_bytes(100, 50));
    const std::string absolute = project_path("assets/wide.png").string();
    struct Case {
        std::string markdown;
        std::string key;
        ImVec2 size;
    };
    const Case cases[] = {
        {"![wide](project/assets/wide.png)", "markdown:project/assets/wide.png", {512.0f, 150.0f}},
        {"![small](project/assets/pics/small.png)", "markdown:project/assets/pics/small.png", {100.0f, 50.0f}},
        {"![wide](file://" + absolute + ")", "markdown:" + absolute, {512.0f, 150.0f}},
        {"![wide](<file://localhost" + absolute + ">)", "markdown:" + absolute, {512.0f, 150.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        show("Before\n\n" + c.markdown + "\n\nAfter");
        const Item* picture = item(c.key);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->kind, Kind::image);
        EXPECT_FLOAT_EQ(picture->max.x - picture->min.x, c.size.x);
        EXPECT_FLOAT_EQ(picture->max.y - picture->min.y, c.size.y);
        const Item* after = item("After");
        ASSERT_NE(after, nullptr);
        // The next block starts below the picture, so the layout reserved the picture's height.
        EXPECT_GE(after->min.y, picture->max.y);  // nothing drawn over it
    }
}

TEST_F(MarkdownView, APictureThatCannotBeShownShowsItsAltText) {
    write_project_file("broken.png", "this is no picture");
    std::filesystem::create_directories(project_path("folder.png"));
    // A missing file, bytes that are no picture, a directory, and a remote address: each shows
    // only its alt text.
    const char* cases[] = {
        "![a missing map](project/missing.png)",
        "![a broken map](project/broken.png)",
        "![a folder](project/folder.png)",
        "![a remote map](https://example.com/map.png)",
    };
    for (const char* markdown : cases) {
        SCOPED_TRACE(markdown);
        show(markdown);
        // The alt text lies between "![" and "]"; for "![a folder](...)", substr(2, 10 - 2) gives
        // "a folder".
        const std::string alt = std::string(markdown).substr(2, std::string(markdown).find(']') - 2);
        EXPECT_TRUE(ui.shows(alt)) << ui.dump();
        EXPECT_FALSE(ui.shows("cannot show this file"));
        EXPECT_TRUE(std::ranges::none_of(ui.items(), [](const Item& i) { return i.kind == Kind::image; }));
    }
}

TEST_F(MarkdownView, AReplacedPictureFileIsShownAnew) {
    write_project_file("map.png", png_bytes(100, 50));
    show("![map](project/map.png)\n\nAfter");
    const Item* before = item("markdown:project/map.png");
    ASSERT_NE(before, nullptr);
    EXPECT_FLOAT_EQ(before->max.y - before->min.y, 50.0f);
    write_project_file("map.png", png_bytes(200, 120));  // another size: the file's size tells the change
    // The same three frames as show, so the new file is read and decoded.
    ui.frame(3);
    const Item* now = item("markdown:project/map.png");
    ASSERT_NE(now, nullptr);
    // 200 is under 512, so the picture keeps its height of 120.
    EXPECT_FLOAT_EQ(now->max.y - now->min.y, 120.0f);
    const Item* after = item("After");
    ASSERT_NE(after, nullptr);
    EXPECT_GE(after->min.y, now->max.y);
}

// More pictures than the cache keeps entries for when they are not in use, and
// more pixels than its budget: the frames settle, each picture is decoded once,
// and those in view are drawn, at the top and after a scroll.
TEST_F(MarkdownView, APageOfManyPicturesSettlesAndShowsThoseInView) {
    constexpr int COUNT = 5000;
    constexpr int SIDE = 8;
    // Room for 1000 pictures of 8 × 8 × 4 bytes (256,000 bytes), far fewer than the 5000 on the
    // page.
    ui::set_picture_budget(1000 * SIDE * SIDE * 4);
    std::mutex mutex;
    std::map<std::string, int> decodes;
    // Counts each decode by path under the mutex, since decoding runs off the frame.
    ui::set_picture_loader([&](const std::filesystem::path& path, std::size_t max_bytes) {
        {
            const std::lock_guard lock(mutex);
            ++decodes[path.string()];
        }
        return load_picture_file(path, max_bytes);
    });
    const std::string png = png_bytes(SIDE, SIDE);
    std::string page;
    for (int k = 0; k < COUNT; ++k) {
        const std::string name = "assets/p" + std::to_string(k) + ".png";
        write_project_file(name, png);
        page += "![picture " + std::to_string(k) + "](project/" + name + ")\n\n";
    }
    float scroll = 0.0f;
    ui.set_draw([&] {
        in_window("Preview", [&] {
            // Set before the view draws, so every frame holds the scroll at `scroll`.
            ImGui::SetScrollY(scroll);
            ui::markdown_view(cache, page);
        });
    });
    // The frames until the cache stops changing, at most `limit`.
    auto settle = [&](int limit) {
        int frames = 0;
        // Stops at the first frame after the third whose generation equals the one before. It
        // returns the frames run, so reaching `limit` means the cache never stopped changing.
        for (std::uint64_t seen = ui::image_generation(); frames < limit; ++frames) {
            ui.frame();
            const std::uint64_t now = ui::image_generation();
            if (now == seen && frames > 2) break;
            seen = now;
        }
        return frames;
    };
    auto drawn = [&] {
        std::vector<int> shown;
        for (const Item& i : ui.items()) {
            if (i.kind != Kind::image) continue;
            EXPECT_FLOAT_EQ(i.max.x - i.min.x, static_cast<float>(SIDE)) << i.label;
            // A label such as "markdown:project/assets/p42.png" gives stoi("42.png") = 42, since
            // stoi stops at the dot.
            shown.push_back(std::stoi(i.label.substr(i.label.rfind("/p") + 2)));
        }
        return shown;
    };
    // Fails for any path decoded more than once, and returns how many paths were decoded.
    auto decoded_at_most_once = [&] {
        const std::lock_guard lock(mutex);
        for (const auto& [path, count] : decodes) EXPECT_EQ(count, 1) << path;
        return decodes.size();
    };
    // Top, far down, then back to the top.
    const float passes[] = {0.0f, 20000.0f, 0.0f};
    for (const float& to : passes) {
        SCOPED_TRACE("scrolled to " + std::to_string(to));
        scroll = to;
        EXPECT_LT(settle(30), 30) << "the pictures never settle";
        const std::vector<int> shown = drawn();
        ASSERT_FALSE(shown.empty()) << ui.dump();
        // The first picture drawn is picture 0 exactly when the view is at the top.
        EXPECT_EQ(to == 0.0f, shown.front() == 0) << shown.front();
        // Each picture once at first; after a scroll, those in view that had no room.
        const std::size_t decoded = decoded_at_most_once();
        // Compares addresses, so only the first pass expects all 5000 decoded.
        if (&to == &passes[0]) {
            EXPECT_EQ(decoded, static_cast<std::size_t>(COUNT));
        }
        {
            const std::lock_guard lock(mutex);
            // Cleared, so each later check counts only its own decodes.
            decodes.clear();
        }
        ui.frame(10);  // nothing changes: nothing is decoded, the same pictures are drawn
        EXPECT_EQ(decoded_at_most_once(), 0u);
        EXPECT_EQ(drawn(), shown);
    }
    // Another picture at the top, in view: laid out again, only the new one is decoded.
    write_project_file("assets/new.png", png);
    // Prepended, so the new picture is in view and every block after it moves.
    page = "![new](project/assets/new.png)\n\n" + page;
    EXPECT_LT(settle(30), 30) << "the pictures never settle";
    {
        const std::lock_guard lock(mutex);
        // Only the new file is decoded; the pictures that moved are not read again.
        EXPECT_EQ(decodes, (std::map<std::string, int>{{"project/assets/new.png", 1}}));
    }
    // Restores the default loader and budget for the tests that follow.
    ui::set_picture_loader(nullptr);
    ui::set_picture_budget(ui::PICTURE_BUDGET_BYTES);
}

TEST_F(MarkdownView, TheTextIsParsedAgainOnlyWhenItChanges) {
    show("# Title\n\nSome text.");
    // The parse count and the cache pointer after the first text, for comparison below.
    const auto parsed = ui::markdown_parse_count();
    const void* tree = cache.get();
    ui.frame(5);
    EXPECT_EQ(ui::markdown_parse_count(), parsed);
    EXPECT_EQ(cache.get(), tree);

    // One changed text gives exactly one more parse, and idle frames after it give none.
    text += " More.";
    ui.frame();
    EXPECT_EQ(ui::markdown_parse_count(), parsed + 1);
    ui.frame(3);
    EXPECT_EQ(ui::markdown_parse_count(), parsed + 1);
    EXPECT_TRUE(ui.shows("Some text. More."));
}

// Holds the parse worker before its next parse while it lives.
struct PausedParses {
    // Paused for as long as the object lives, and unpaused when it is destroyed. Copies are
    // deleted, so only one object unpauses.
    PausedParses() { ui::markdown_pause_parses(true); }
    ~PausedParses() { ui::markdown_pause_parses(false); }
    PausedParses(const PausedParses&) = delete;
    PausedParses& operator=(const PausedParses&) = delete;
};

TEST_F(MarkdownView, FramesDrawTheLastFinishedParseAndTheNewestTextWins) {
    show("First text.");
    ASSERT_TRUE(ui.shows("First text."));
    EXPECT_TRUE(ui::markdown_up_to_date(cache));
    const auto parsed = ui::markdown_parse_count();
    {
        const PausedParses paused;
        for (const char* typed : {"Second text.", "Third text.", "Fourth text."}) {
            text = typed;
            // Each frame still draws the first text while the newer texts wait.
            ui.frame();
            EXPECT_TRUE(ui.shows("First text.")) << "the frame waited for a parse, or drew nothing:\n" << ui.dump();
            EXPECT_FALSE(ui::markdown_up_to_date(cache));
        }
    }
    // Waits for the worker to finish, so the next frame has the newest parse to draw.
    ui::markdown_wait_for_parses();
    ui.frame();
    EXPECT_TRUE(ui.shows("Fourth text.")) << ui.dump();
    EXPECT_TRUE(ui::markdown_up_to_date(cache));
    // Three texts were typed while paused, but only the last one is parsed: one more parse in all.
    EXPECT_EQ(ui::markdown_parse_count(), parsed + 1) << "only the newest text is parsed";
}

TEST_F(MarkdownView, AFreshViewDrawsNothingUntilItsFirstParseIsDone) {
    {
        const PausedParses paused;
        show("Not yet.");
        // A view with no finished parse yet draws none of its text.
        EXPECT_FALSE(ui.shows("Not yet."));
        EXPECT_FALSE(ui::markdown_up_to_date(cache));
    }
    ui::markdown_wait_for_parses();
    ui.frame();
    EXPECT_TRUE(ui.shows("Not yet."));
}

TEST_F(MarkdownView, AViewGoneWhileItsParseWaitsOrRunsLeavesTheWorkerSound) {
    std::shared_ptr<void> other;
    std::string other_text = "Queued behind it.";
    {
        const PausedParses paused;
        // The first view's job is taken by the worker, which holds it at the
        // start of its parse; the second waits in the queue.
        show("Taken by the worker.");
        ui.set_draw([&] {
            in_window("Other", [&] { ui::markdown_view(other, other_text); });
        });
        // One frame draws the Other view, whose parse waits behind the held one.
        ui.frame();
        // Both views are dropped while their parses are still held or queued.
        cache.reset();
        other.reset();
    }
    ui::markdown_wait_for_parses();
    show("A new view.");
    // The worker goes on to parse and show a new view.
    EXPECT_TRUE(ui.shows("A new view."));
}

TEST_F(MarkdownView, SoftBreaksJoinLinesAndHardBreaksKeepThem) {
    struct Case {
        const char* markdown;
        const char* text;
        int lines;
    };
    const Case cases[] = {
        {"one\ntwo", "one two", 1},
        {"one  \ntwo", "one\ntwo", 2},
        {"one\\\ntwo\\\nthree", "one\ntwo\nthree", 3},
        {"**b** *e* ~~s~~ `c` &amp;", "b e s c &", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        show(c.markdown);
        const Item* p = item(c.text);
        ASSERT_NE(p, nullptr);
        // The expected line height is the font size plus 3; at size 13, a height of 32 is 32 / 16
        // = 2 lines.
        const float line = ImGui::GetFontSize() + 3.0f;
        EXPECT_NEAR((p->max.y - p->min.y) / line, static_cast<float>(c.lines), 0.25f);
    }
}

TEST_F(MarkdownView, LongParagraphsWrapToTheWidth) {
    std::string paragraph;
    for (int i = 0; i < 60; ++i) paragraph += "word" + std::to_string(i) + " ";
    // Longer than any line, so it has to break inside the word.
    paragraph += "unbrokenrunoflettersthatisfartoolongtofitonanysinglelineofsixhundredpointsunbrokenrunoflettersthatisfartoolong";
    show(paragraph);
    const Item* p = item(paragraph);
    ASSERT_NE(p, nullptr);
    EXPECT_LE(p->max.x - p->min.x, 600.0f);
    // Sixty words and the long run must fill more than four lines within 600 points.
    EXPECT_GT(p->max.y - p->min.y, 4.0f * ImGui::GetFontSize());
}

TEST_F(MarkdownView, NestedListsAndQuotesAreIndented) {
    show("- outer\n  - inner\n    1. deepest\n\n> quoted\n\n## Heading\n\nbody `code` ~~gone~~ *slanted*\n\n---\n\nlast");
    const Item* outer = item("outer");
    const Item* inner = item("inner");
    const Item* deepest = item("deepest");
    const Item* quoted = item("quoted");
    const Item* heading = item("Heading");
    ASSERT_TRUE(outer && inner && deepest && quoted && heading);
    EXPECT_GT(inner->min.x, outer->min.x);
    EXPECT_GT(deepest->min.x, inner->min.x);
    EXPECT_GT(quoted->min.x, heading->min.x);
    EXPECT_EQ(heading->kind, Kind::heading);
    EXPECT_TRUE(ui.shows("body code gone slanted"));
    // The --- line shows as a separator, drawn above "last".
    const auto rule = std::ranges::find_if(ui.items(), [](const Item& i) { return i.kind == Kind::separator; });
    ASSERT_NE(rule, ui.items().end());
    const Item* last = item("last");
    ASSERT_NE(last, nullptr);
    EXPECT_LT(rule->max.y, last->min.y + 0.5f);
}

TEST_F(MarkdownView, DeepNestingShowsItsTextWithoutExhaustingTheStack) {
    struct Case {
        std::string markdown;
        std::string shown;
    };
    const Case cases[] = {
        {std::string(50000, '*') + "stars" + std::string(50000, '*'), "stars"},
        {[] {
             std::string list;
             // Level i is indented 2i spaces; level 3 starts with 6 spaces.
             for (int i = 0; i < 400; ++i) list += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- level\n";
             return list;
         }(),
         "level"},
        {std::string(20000, '>') + " deep quote", "deep quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        show(c.markdown);
        EXPECT_TRUE(std::ranges::any_of(ui.items(), [&](const Item& i) { return i.label.ends_with(c.shown); }))
            << ui.dump();
    }
}

// Only what is on screen is drawn, yet the whole document can be scrolled to.
TEST_F(MarkdownView, ALongDocumentDrawsWhatIsOnScreen) {
    std::string doc;
    for (int i = 0; i < 400; ++i) doc += "Paragraph " + std::to_string(i) + "\n\n";
    bool to_bottom = false;
    text = doc;
    ui.set_draw([&] {
        in_window("Preview", [&] {
            ImGui::BeginChild("scroll", ImVec2(700.0f, 400.0f));
            ui::markdown_view(cache, text);
            // Set after drawing, so the maximum scroll reflects the whole document.
            if (to_bottom) ImGui::SetScrollY(ImGui::GetScrollMaxY());
            ImGui::EndChild();
        });
    });
    ui.frame(2);
    EXPECT_TRUE(ui.shows("Paragraph 0"));
    // In a 400-high child, paragraph 200 lies far below the first screen.
    EXPECT_FALSE(ui.shows("Paragraph 200"));
    to_bottom = true;
    ui.frame(3);
    EXPECT_TRUE(ui.shows("Paragraph 399")) << ui.dump();
    EXPECT_FALSE(ui.shows("Paragraph 0"));
}


// A frame draws the lines the worker laid out: drawing again or scrolling
// measures and wraps nothing, and draws only the lines on screen.
TEST_F(MarkdownView, FramesDrawTheWorkersLinesOnScreenAndMeasureNothing) {
    std::string paragraph;
    // 4000 words, with bold inserted after each word whose index i has i % 7 == 3, then a
    // 3000-line code block below.
    for (int i = 0; i < 4000; ++i) paragraph += "word" + std::to_string(i) + (i % 7 == 3 ? " **bold** " : " ");
    std::string code = "```\n";
    for (int i = 0; i < 3000; ++i) code += "line " + std::to_string(i) + "\n";
    code += "```";
    text = "# Log\n\n" + paragraph + "\n\n| a | b |\n|:-:|--:|\n| one | two |\n\n- item\n\n" + code + "\n\nThe end " +
           paragraph;
    float scroll = 0.0f;
    float scroll_max = 0.0f;
    ui.set_draw([&] {
        in_window("Preview", [&] {
            ImGui::BeginChild("scroll", ImVec2(700.0f, 400.0f));
            ui::markdown_view(cache, text);
            scroll_max = ImGui::GetScrollMaxY();
            ImGui::SetScrollY(scroll);
            ImGui::EndChild();
        });
    });
    ui.frame(3);  // the layout, then the scroll range it gives
    ASSERT_TRUE(ui::markdown_up_to_date(cache));
    // Over 20,000 points, so the five scroll positions land in different parts of the text.
    ASSERT_GT(scroll_max, 20000.0f);
    const auto measured = ui::markdown_measure_count();
    // A screen's lines and a few, of at most six pieces each (plain and bold runs).
    const auto on_screen = (static_cast<std::uint64_t>(400.0f / (ImGui::GetFontSize() + 3.0f)) + 4) * 6;
    for (const float at : {0.0f, 0.3f, 0.5f, 0.8f, 1.0f}) {
        SCOPED_TRACE(at);
        scroll = at * scroll_max;
        ui.frame(2);  // the scroll takes effect in the frame after it was set
        // Pieces drawn in exactly one frame: at least one, and no more than a screen's worth.
        const auto drawn = ui::markdown_pieces_drawn();
        ui.frame();
        EXPECT_GT(ui::markdown_pieces_drawn() - drawn, 0u);
        EXPECT_LE(ui::markdown_pieces_drawn() - drawn, on_screen);
    }
    // The end of the document is reached and drawn.
    EXPECT_TRUE(std::ranges::any_of(ui.items(), [](const Item& i) { return i.label.starts_with("The end word0"); }))
        << ui.dump();
    // No frame across all five scroll positions measured any text.
    EXPECT_EQ(ui::markdown_measure_count(), measured) << "a frame measured or wrapped text again";
    text += " more";
    ui.frame(2);
    EXPECT_GT(ui::markdown_measure_count(), measured) << "the new text was laid out";
}

// The worker lays the parsed text out again for a new width; the frames in
// between draw the last layout.
TEST_F(MarkdownView, ANewWidthIsLaidOutAgainWithoutParsing) {
    std::string paragraph;
    for (int i = 0; i < 80; ++i) paragraph += "word" + std::to_string(i) + " ";
    // Drops the trailing blank, so the item's label equals paragraph.
    paragraph.pop_back();
    text = paragraph;
    float width = 600.0f;
    // The width is passed explicitly, so changing `width` alone triggers a new layout.
    ui.set_draw([&] { in_window("Preview", [&] { ui::markdown_view(cache, text, width); }); });
    ui.frame(2);
    const Item* wide = item(paragraph);
    ASSERT_NE(wide, nullptr);
    const float wide_height = wide->max.y - wide->min.y;
    const auto parsed = ui::markdown_parse_count();
    width = 300.0f;
    ui.frame(2);
    const Item* narrow = item(paragraph);
    ASSERT_NE(narrow, nullptr);
    EXPECT_LE(narrow->max.x - narrow->min.x, 300.0f);
    // At half the width the text needs more than 1.5 times the height, with no new parse.
    EXPECT_GT(narrow->max.y - narrow->min.y, 1.5f * wide_height);
    EXPECT_EQ(ui::markdown_parse_count(), parsed);
    EXPECT_TRUE(ui::markdown_up_to_date(cache));
}

// The worker measures with a copy of the font's advances: as wide as ImGui
// measures the same text, so lines end where the drawn text does.
TEST_F(MarkdownView, TheWorkersMeasureIsImGuis) {
    const char* const texts[] = {
        "harbour lantern", "\xC3\xA9t\xC3\xA9 \xE2\x80\xA2 \xE2\x9C\x93", "\xE4\xB8\xAD\xE6\x96\x87",
        "\xF0\x9F\x93\x84 and \xF0\x9F\x98\x80",  // beyond U+FFFF
        "tab\there", "cr\rlf",
    };
    ui.set_draw([&] {
        ImFont* font = ImGui::GetFont();
        // A copy of the font's advances, as the worker measures with them.
        const ui::markdown::Face face = ui::markdown::face_of(font);
        for (const char* t : texts) {
            SCOPED_TRACE(t);
            // The current size and 21, so the scaling of advances is checked as well.
            for (const float size : {ImGui::GetFontSize(), 21.0f}) {
                // Compares on the drawable form of each text, since that is what ImGui is given.
                const std::string drawn = ui::drawable_text(t);
                EXPECT_NEAR(face.width(size, drawn), font->CalcTextSizeA(size, FLT_MAX, 0.0f, drawn.c_str()).x,
                            0.01f);
            }
        }
    });
    ui.frame();
}


// A key changes one block: the worker lays out that one again, and the blocks
// after it move by what it grew.
TEST_F(MarkdownView, AChangedBlockIsTheOnlyOneLaidOutAgain) {
    std::string doc;
    for (int i = 0; i < 300; ++i) doc += "Paragraph " + std::to_string(i) + " of the log.\n\n";
    show(doc);
    const Item* after = item("Paragraph 2 of the log.");
    ASSERT_NE(after, nullptr);
    const float before_y = after->min.y;
    const auto measured = ui::markdown_measure_count();
    std::string longer;
    for (int i = 0; i < 40; ++i) longer += " and more";
    // The inner find uses "Paragraph 1 " with its blank, so "Paragraph 10" cannot match. The
    // addition goes just before " of the log." in paragraph 1.
    text.insert(text.find(" of the log.", text.find("Paragraph 1 ")), longer);
    ui.frame(2);
    // At most two measurements, for the changed block alone, not the 299 blocks around it.
    EXPECT_LE(ui::markdown_measure_count() - measured, 2u);
    ASSERT_NE(item("Paragraph 1" + longer + " of the log."), nullptr);
    after = item("Paragraph 2 of the log.");
    ASSERT_NE(after, nullptr);
    // Paragraph 2 moves down by more than a line, as paragraph 1 now wraps.
    EXPECT_GT(after->min.y, before_y + ImGui::GetFontSize());
}


// A text changed by one edit is wrapped again only around it: its lines must
// be those a fresh layout makes, piece by piece, at every width. Random runs
// of words, blanks, hard breaks, multi-byte characters and words longer than
// a line, edited again and again from the last incremental layout.
TEST(MarkdownLayout, AnEditedTextHasTheLinesOfAFreshLayout) {
    namespace md = ui::markdown;
    // 0x600 = 1536 code points, each 4 + (c·7 mod 6)·0.73 wide. For 'a' (97), 679 mod 6 = 1 gives
    // 4.73.
    auto advances = std::make_shared<std::vector<float>>(0x600);
    for (std::size_t c = 0; c < advances->size(); ++c) (*advances)[c] = 4.0f + static_cast<float>(c * 7 % 6) * 0.73f;
    (*advances)[' '] = 3.25f;
    md::Face face;
    face.advances = advances;
    face.fallback = 11.5f;  // CJK and emoji
    face.font_size = 13.0f;
    const std::vector<std::string> tokens = {
        "a", "to", "harbour", "lantern", "Ab", " ", " ", " ", "   ", "\n", "\n\n", "\xC3\xA9t\xC3\xA9",
        "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80", "x\xE2\x80\xA2y"};
    std::mt19937 random(24);
    // A draw from 0 to n − 1.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // Builds at least `bytes` bytes of tokens. About one draw in twelve adds a run of 8 to 77
    // letters, all one of k to o.
    auto words = [&](std::size_t bytes) {
        std::string out;
        while (out.size() < bytes) {
            if (pick(12) == 0)
                out += std::string(8 + pick(70), static_cast<char>('k' + pick(5)));  // longer than a line
            else
                out += tokens[pick(tokens.size())];
        }
        return out;
    };
    // Ends inside no character.
    auto boundary = [](const std::string& text, std::size_t at) {
        while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        return at;
    };
    // Never cancels, so each layout runs to the end.
    const auto never = [] { return false; };
    // From narrower than most words to wide enough for long runs on one line.
    for (const float width : {20.0f, 47.5f, 98.0f, 241.0f, 800.0f}) {
        const md::Metrics m = md::make_metrics(face, 13.0f, md::Face{}, width);
        for (int round = 0; round < 150; ++round) {
            auto doc = std::make_shared<md::Document>();
            // Fixed one-run blocks on either side, so each check also covers the boxes before and
            // after the edited block.
            auto around = [](std::string text) {
                auto b = std::make_shared<md::Block>();
                b->runs = {{std::move(text)}};
                return b;
            };
            auto middle = std::make_shared<md::Block>();
            doc->blocks = {around("Before it."), middle, around("After it.")};
            md::Block& block = *middle;
            // Chooses at random between picture and text, heading or not, list depth, quote and
            // one to three runs.
            block.kind = pick(5) == 0 ? md::BlockKind::image : md::BlockKind::text;
            block.heading = pick(4) == 0 ? 3 : 0;
            block.depth = static_cast<int>(pick(3));
            block.quote = static_cast<int>(pick(2));
            if (block.depth > 0) block.marker = "-";
            block.runs.resize(1 + pick(3));
            for (md::Run& run : block.runs) {
                // One run in six is empty; the others hold up to 599 bytes.
                run.text = pick(6) == 0 ? std::string() : words(pick(600));
                run.style = static_cast<std::uint8_t>(pick(16));
            }
            // A fresh layout of the starting document is the base for the first edit.
            std::shared_ptr<const md::Layout> laid = md::lay_out(doc, m, never);
            for (int edit = 0; edit < 6; ++edit) {
                // The outer blocks stay the same objects as in doc; only blocks[1] is a new copy.
                auto next = std::make_shared<md::Document>(*doc);
                auto edited = std::make_shared<md::Block>(*doc->blocks[1]);
                next->blocks[1] = edited;
                md::Run& run = edited->runs[pick(edited->runs.size())];
                // Every cut starts and ends on a character boundary.
                const std::size_t at = boundary(run.text, pick(run.text.size() + 1));
                const std::size_t kind = pick(3);  // insert, delete, replace
                // Zero bytes for an insert; otherwise up to 1 + 19 bytes from at, with the end
                // snapped back to a boundary.
                const std::size_t gone =
                    kind == 0 ? 0 : boundary(run.text, std::min(run.text.size(), at + 1 + pick(20))) - at;
                std::string added = kind == 1 ? std::string() : words(1 + pick(20));
                // The added text is cut to 20 bytes at most, ending on a boundary.
                added.resize(boundary(added, std::min<std::size_t>(added.size(), 20)));
                run.text.replace(at, gone, added);
                // One edit in four also flips the strong bit, so a style change is covered as
                // well.
                if (pick(4) == 0) run.style ^= md::strong;
                std::ostringstream where;
                where << "width " << width << ", round " << round << ", edit " << edit << ": at " << at << " -"
                      << gone << " +\"" << added << "\" in\n\"" << run.text << "\"";
                SCOPED_TRACE(where.str());
                std::shared_ptr<const md::Layout> incremental = md::lay_out(next, m, never, laid.get());
                const std::unique_ptr<md::Layout> fresh = md::lay_out(next, m, never);
                ASSERT_EQ(incremental->boxes.size(), fresh->boxes.size());
                for (std::size_t b = 0; b < fresh->boxes.size(); ++b) {
                    const md::Lines& got = *incremental->boxes[b].lines;
                    const md::Lines& want = *fresh->boxes[b].lines;
                    ASSERT_EQ(got.pieces.size(), want.pieces.size());
                    for (std::size_t i = 0; i < want.pieces.size(); ++i) {
                        const md::Piece& g = got.pieces[i];
                        const md::Piece& w = want.pieces[i];
                        // Every field of each piece must match the fresh layout, not just the line
                        // it falls on.
                        ASSERT_TRUE(g.run == w.run && g.begin == w.begin && g.end == w.end && g.x == w.x &&
                                    g.width == w.width && g.line == w.line)
                            << "piece " << i << ": run " << g.run << " [" << g.begin << ", " << g.end << ") x " << g.x
                            << " width " << g.width << " line " << g.line << ", fresh: run " << w.run << " ["
                            << w.begin << ", " << w.end << ") x " << w.x << " width " << w.width << " line "
                            << w.line;
                    }
                    ASSERT_EQ(got.line_count, want.line_count);
                    ASSERT_EQ(got.height, want.height);
                    ASSERT_EQ(got.width, want.width);
                    ASSERT_EQ(got.pad_top, want.pad_top);
                    ASSERT_EQ(got.marker_width, want.marker_width);
                }
                ASSERT_EQ(incremental->total_height, fresh->total_height);
                // The next edit starts from this incremental layout, so any difference would carry
                // through the six edits.
                doc = std::move(next);
                laid = std::move(incremental);
            }
        }
    }
}

}  // namespace
}  // namespace velmora::testing_support
