/*
 * Parses and lays out Markdown for any number of views on one background thread; each view is a
 * ParseJob that the GUI thread fills with new text or new metrics. queue_ holds jobs through weak
 * pointers, at most once each, so a view that is gone is skipped. For each job the worker parses
 * only the newest text, reusing the previous layout's document through parse_again, lays it out,
 * and leaves the result in job->finished for the GUI to take. The job fields shared with the GUI
 * are guarded by mutex_. Wake-ups asked for during a frame, and layouts the GUI retires, wait
 * until the frame is shown, and freeing happens on the worker thread outside the lock.
 */
#include "ui/markdown/worker.hpp"

#include <thread>
#include <utility>

#include "ui/runner.hpp"

namespace velmora::ui::markdown {

// It lives as long as the process: work still running at exit is abandoned with it.
ParseWorker& ParseWorker::get() {
    static ParseWorker* worker = new ParseWorker();
    return *worker;
}

ParseWorker::ParseWorker() {
    // The detached thread uses `this`, which stays valid because the worker is never deleted.
    std::thread([this] { run(); }).detach();
    // After each shown frame, wakes the thread if a submit or retire during that frame owed a
    // wake.
    at_frame_shown([] { get().start_waiting_work(); });
}

// Callers hold mutex_. The `queued` flag keeps a job in queue_ at most once however often it is
// submitted; run clears it on popping the job.
void ParseWorker::queue(const std::shared_ptr<ParseJob>& job) {
    if (!job->queued) {
        job->queued = true;
        queue_.push_back(job);
    }
}

void ParseWorker::submit(const std::shared_ptr<ParseJob>& job, std::shared_ptr<const std::string> text,
                         const Metrics& m, bool in_frame) {
    {
        const std::lock_guard lock(mutex_);
        // A newer text replaces one the worker has not picked up yet, so only the latest is
        // parsed.
        job->pending = std::move(text);
        job->metrics = m;
        queue(job);
        if (in_frame) {
            // Within a frame the wake is only owed; start_waiting_work delivers it once the frame
            // is shown.
            wake_owed_ = true;
            return;
        }
    }
    wake_.notify_all();
}

void ParseWorker::start_waiting_work() {
    {
        const std::lock_guard lock(mutex_);
        // exchange clears the debt, so each owed wake is delivered once.
        if (!std::exchange(wake_owed_, false)) return;
    }
    wake_.notify_all();
}

void ParseWorker::relayout(const std::shared_ptr<ParseJob>& job, const Metrics& m) {
    {
        const std::lock_guard lock(mutex_);
        job->metrics = m;
        // Without new text, run lays out the previous layout's document again.
        job->relayout = true;
        queue(job);
    }
    wake_.notify_all();
}

std::unique_ptr<Layout> ParseWorker::take_finished(ParseJob& job) {
    const std::lock_guard lock(mutex_);
    // Null when nothing has finished since the last take; the GUI owns what it gets.
    return std::move(job.finished);
}

void ParseWorker::retire(std::unique_ptr<Layout> layout) {
    if (layout == nullptr) return;
    // Freed once the frame that let it go is shown.
    const std::lock_guard lock(mutex_);
    // run frees retired layouts before it takes more queued work.
    retired_.push_back(std::move(layout));
    wake_owed_ = true;
}

bool ParseWorker::settled(const ParseJob& job) {
    const std::lock_guard lock(mutex_);
    return job.pending == nullptr && !job.relayout && job.finished == nullptr && running_.get() != &job;
}

void ParseWorker::wait_until_idle() {
    // Delivers an owed wake first; otherwise a job submitted during a frame could sit unstarted
    // while this waits.
    start_waiting_work();
    std::unique_lock lock(mutex_);
    // Returns at once while the worker is paused.
    idle_.wait(lock, [this] { return paused_ || (queue_.empty() && running_ == nullptr); });
}

void ParseWorker::set_paused(bool paused) {
    {
        const std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    // Wakes the worker to check the pause again and releases wait_until_idle callers.
    wake_.notify_all();
    idle_.notify_all();
}

void ParseWorker::run() {
    run_in_background();
    std::unique_lock lock(mutex_);
    while (true) {
        // Sleeps until there is work or something to free.
        wake_.wait(lock, [this] { return !queue_.empty() || !retired_.empty(); });
        if (!retired_.empty()) {
            std::vector<std::unique_ptr<Layout>> retired = std::move(retired_);
            retired_.clear();
            // Retired layouts are destroyed with the lock released, so GUI calls on mutex_ are not
            // held up meanwhile.
            lock.unlock();
            retired.clear();
            lock.lock();
            continue;
        }
        std::shared_ptr<ParseJob> job = queue_.front().lock();
        queue_.pop_front();
        // Cleared here so a submit made while this job runs queues it again.
        if (job != nullptr) job->queued = false;
        // Its view is gone, or its work was taken already.
        if (job == nullptr || (job->pending == nullptr && !(job->relayout && job->laid != nullptr))) {
            if (job != nullptr) job->relayout = false;
            notify_if_idle();
            continue;
        }
        running_ = job;
        // The pause is waited out with the job already in running_, so settled stays false and
        // wait_until_idle returns through paused_.
        wake_.wait(lock, [this] { return !paused_; });
        std::shared_ptr<const std::string> text = std::move(job->pending);
        job->pending.reset();
        job->relayout = false;
        // Only the worker touches `laid`.
        std::unique_ptr<Layout> before = std::move(job->laid);
        const Metrics m = job->metrics;
        lock.unlock();
        std::shared_ptr<void> leftovers;
        // A keystroke's text is parsed again only around what it changed.
        std::shared_ptr<const Document> doc = before != nullptr ? before->doc : nullptr;
        if (text != nullptr)
            doc = doc != nullptr ? parse_again(std::move(text), *doc, &leftovers) : parse(std::move(text), &leftovers);
        std::unique_ptr<Layout> layout = lay_out(doc, m, [&] { return job->abandoned.load(); }, before.get());
        // Two equal layouts: `laid` stays with the worker for the next run, and `finished` goes to
        // the GUI, so the two threads never share one.
        std::unique_ptr<Layout> copy = layout != nullptr ? std::make_unique<Layout>(*layout) : nullptr;
        lock.lock();
        std::unique_ptr<Layout> unseen;
        if (layout != nullptr) {
            job->laid = std::move(copy);
            // A finished layout the GUI never took is replaced and freed below, outside the lock.
            unseen = std::exchange(job->finished, std::move(layout));
        }
        // running_ and the job are cleared before notifying, so settled and wait_until_idle see
        // the job done.
        running_.reset();
        job.reset();
        notify_if_idle();
        lock.unlock();
        // The frame that shows the result is drawn without further input.
        wake_event_loop();
        // The old layouts and cmark's tree are freed after the event loop is woken, outside the
        // lock.
        unseen.reset();
        before.reset();
        leftovers.reset();
        lock.lock();
    }
}

void ParseWorker::notify_if_idle() {
    // Called with mutex_ held. It notifies only when the queue is empty; the waiters' predicate
    // also checks running_.
    if (queue_.empty()) idle_.notify_all();
}

}  // namespace velmora::ui::markdown
