#pragma once
// A Markdown view (CommonMark with tables, task lists, strikethrough and
// autolinks) drawn with ImGui. The text is parsed once into a flat list of
// blocks kept in the caller's cache; each frame draws only what is on screen.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::ui {

// `cache` belongs to the caller (one per view) and starts empty; the text is
// parsed again only when it differs from the one last given, and laid out again
// only then or when the width changed. Parsing and laying out happen on a worker
// thread, the newest text first: the view draws the lines of the last finished
// layout that are on screen, never waits, and wakes the event loop when a
// layout is done. Text wraps to `default_width`; pictures are drawn at most
// `max_image_width` wide.
void markdown_view(std::shared_ptr<void>& cache, std::string_view text, float default_width = 600.0f,
                   float max_image_width = 512.0f);

// Hands `text` to the worker for the view of `cache`, laid out as the view last
// drew, when it is not the text last given: for a text changed after its view
// was drawn in the frame. The parse starts as soon as the frame is shown (not
// beside its drawing, which it would slow down), not a frame later. Does
// nothing before the view's first draw.
void markdown_submit(const std::shared_ptr<void>& cache, std::string_view text);

// What a click on a link does with an address that openable_link accepts. The
// default starts xdg-open directly (no shell); an empty opener restores it.
using LinkOpener = std::function<void(const std::string& address)>;
void set_link_opener(LinkOpener opener);

// Only http, https and mailto addresses are opened; anything else (javascript:,
// file:, a relative path) does nothing when clicked.
bool openable_link(std::string_view address);

// How many texts markdown_view has parsed since the program started.
std::uint64_t markdown_parse_count();
// How often the views' layouts measured or wrapped text, and how many laid-out
// pieces of text (a run's stretch on one line, a line of code) the views drew,
// since the program started: a frame measures nothing, and draws what is on screen.
std::uint64_t markdown_measure_count();
std::uint64_t markdown_pieces_drawn();

// Whether the view of `cache` shows the text it was last given (no parse of it
// is waiting or running).
bool markdown_up_to_date(const std::shared_ptr<void>& cache);

// For headless frames: waits until no parse is waiting or running, so the next
// frame shows every view's newest text. Returns at once while paused.
void markdown_wait_for_parses();
// For tests: while paused, the worker starts no parse.
void markdown_pause_parses(bool paused);

}  // namespace velmora::ui
