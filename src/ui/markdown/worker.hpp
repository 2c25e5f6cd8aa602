#pragma once
// One thread parses and lays out for every Markdown view, the newest text of
// each first. The frame hands it texts and widths and takes finished layouts;
// it never waits for the worker.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/markdown/layout.hpp"

namespace velmora::ui::markdown {

// What one view and the worker share. The view owns it; the worker holds it
// only while it works for it. Guarded by the worker's mutex.
struct ParseJob {
    std::shared_ptr<const std::string> pending;  // the newest text not yet parsed
    bool relayout = false;                       // the newest text parsed is wanted at `metrics`
    Metrics metrics;                             // the layout the view last asked for
    std::unique_ptr<Layout> laid;                // the worker's copy of its newest layout
    std::unique_ptr<Layout> finished;            // the newest layout not yet shown
    bool queued = false;
    // Set by the view as it goes: the worker gives up between two blocks.
    std::atomic<bool> abandoned{false};
};

class ParseWorker {
public:
    static ParseWorker& get();

    // Replaces whatever text of the job waits, so the newest one wins. Handed
    // over while a frame is being drawn (`in_frame`), it starts once the frame
    // is shown: a worker busy beside the frame's drawing slows the frame down.
    void submit(const std::shared_ptr<ParseJob>& job, std::shared_ptr<const std::string> text, const Metrics& m,
                bool in_frame = false);
    // Starts what was handed over in a frame; the runner calls it once the frame is shown.
    void start_waiting_work();
    // Lays the job's newest text out again at `m`, without parsing it again.
    void relayout(const std::shared_ptr<ParseJob>& job, const Metrics& m);
    std::unique_ptr<Layout> take_finished(ParseJob& job);
    // Freeing a large layout takes as long as a few frames: the worker does it.
    void retire(std::unique_ptr<Layout> layout);
    // Whether the job's newest text and width have been laid out and taken by its view.
    bool settled(const ParseJob& job);
    void wait_until_idle();
    void set_paused(bool paused);

private:
    ParseWorker();
    void queue(const std::shared_ptr<ParseJob>& job);
    void run();
    void notify_if_idle();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::weak_ptr<ParseJob>> queue_;
    std::shared_ptr<ParseJob> running_;
    std::vector<std::unique_ptr<Layout>> retired_;
    bool paused_ = false;
    bool wake_owed_ = false;  // work handed over in a frame, not yet started
};

}  // namespace velmora::ui::markdown
