#include "ui/markdown.hpp"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "ui/fonts.hpp"
#include "ui/image.hpp"
#include "ui/markdown/painter.hpp"
#include "ui/markdown/worker.hpp"

namespace velmora::ui {
namespace {

using markdown::Face;
using markdown::Layout;
using markdown::Metrics;
using markdown::ParseWorker;

// What markdown_view keeps in its caller's cache, on the GUI thread.
struct Preview {
    std::shared_ptr<markdown::ParseJob> job = std::make_shared<markdown::ParseJob>();
    std::shared_ptr<const std::string> requested;  // the text last handed to the worker
    std::optional<Metrics> handed;                 // what the worker was last asked to lay out at
    std::optional<Metrics> drawn_with;             // what the view last drew with
    Face body, head;                               // the fonts' advances, copied once
    std::unique_ptr<Layout> shown;
    markdown::Pictures pictures;

    // Hands `text` to the worker, laid out as last drawn, unless the worker has
    // it already; a text it has at another width is laid out again unparsed.
    void request(std::string_view text, bool in_frame) {
        if (!drawn_with) return;
        if (requested == nullptr || *requested != text) {
            requested = std::make_shared<const std::string>(text);
            handed = drawn_with;
            ParseWorker::get().submit(job, requested, *drawn_with, in_frame);
        } else if (handed != drawn_with) {
            handed = drawn_with;
            ParseWorker::get().relayout(job, *drawn_with);
        }
    }

    Preview() = default;
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;
    ~Preview() {
        job->abandoned = true;
        ParseWorker::get().retire(std::move(shown));
    }
};

}  // namespace

std::uint64_t markdown_parse_count() { return markdown::parse_count(); }
std::uint64_t markdown_measure_count() { return markdown::measure_count(); }
std::uint64_t markdown_pieces_drawn() { return markdown::pieces_drawn(); }

void markdown_wait_for_parses() { ParseWorker::get().wait_until_idle(); }

void markdown_pause_parses(bool paused) { ParseWorker::get().set_paused(paused); }

bool markdown_up_to_date(const std::shared_ptr<void>& cache) {
    const auto* preview = static_cast<const Preview*>(cache.get());
    return preview != nullptr && preview->shown != nullptr && ParseWorker::get().settled(*preview->job);
}

void markdown_submit(const std::shared_ptr<void>& cache, std::string_view text) {
    if (auto* preview = static_cast<Preview*>(cache.get())) preview->request(text, true);
}

void markdown_view(std::shared_ptr<void>& cache, std::string_view text, float default_width, float max_image_width) {
    if (cache == nullptr) cache = std::make_shared<Preview>();
    auto& preview = *static_cast<Preview*>(cache.get());
    const float width = default_width > 0.0f ? default_width : std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    preview.body = markdown::face_of(ImGui::GetFont(), &preview.body);
    ImFont* head = heading_font();
    preview.head = head != nullptr ? markdown::face_of(head, &preview.head) : Face{};
    preview.drawn_with = markdown::make_metrics(preview.body, ImGui::GetFontSize(), preview.head, width);
    ParseWorker& worker = ParseWorker::get();
    // Frames drawn without the runner (headless ones) start what the last one handed over here.
    worker.start_waiting_work();
    preview.request(text, false);
    if (auto fresh = worker.take_finished(*preview.job)) {
        worker.retire(std::exchange(preview.shown, std::move(fresh)));
        preview.pictures.stale = true;
    }
    // Until the first layout is done there is nothing to draw yet.
    if (preview.shown == nullptr) return;
    // Pictures are decoded off the frame: one that became ready (or left) is sized anew.
    const std::uint64_t pictures = image_generation();
    if (preview.pictures.max_width != max_image_width) {
        preview.pictures.max_width = max_image_width;
        preview.pictures.stale = true;
    }
    if (preview.pictures.stale || preview.pictures.seen != pictures) {
        markdown::place_pictures(*preview.shown, preview.pictures);
        preview.pictures.seen = pictures;
    }
    markdown::paint(*preview.shown, preview.pictures);
}

}  // namespace velmora::ui
