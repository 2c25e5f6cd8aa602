/*
 * Decodes pictures on one detached background thread. submit queues a job by weak pointer. The
 * worker decodes it with the set loader, or load_picture_file, outside the lock, and moves each
 * result still wanted to a finished queue that take_finished drains. That queue is capped by count
 * and by decoded bytes, so the worker stalls instead of piling up pixels until results are taken.
 * Each finished job wakes the event loop, or calls the wake that was set, and wait_until_idle
 * blocks until a result waits or nothing is left to do.
 */
#include "ui/image_loaders.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "ui/runner.hpp"

namespace velmora::ui {
namespace {

bool installed = false;

// Decoded RGBA bytes at 4 a pixel, 0 for a job without a picture; a 100 by 50 picture gives 20000.
std::size_t rgba_bytes(const PictureJob& job) {
    const auto& picture = job.result.picture;
    return picture ? static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height) * 4 : 0;
}

// One thread decodes for every picture widget. It lives as long as the process:
// a decode still running at exit is abandoned with it.
class PictureWorker {
public:
    static PictureWorker& get() {
        // Never deleted, so the detached thread never uses a destroyed worker while the process
        // exits.
        static PictureWorker* worker = new PictureWorker();
        return *worker;
    }

    void set_loader(PictureLoader loader) {
        const std::lock_guard lock(mutex_);
        loader_ = std::move(loader);
    }

    void set_wake(std::function<void()> wake) {
        const std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }

    void submit(const std::shared_ptr<PictureJob>& job) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(job);
        }
        // One condition variable serves both the worker and callers of wait_until_idle, hence
        // notify_all.
        changed_.notify_all();
    }

    std::shared_ptr<PictureJob> take_finished() {
        std::shared_ptr<PictureJob> job;
        {
            const std::lock_guard lock(mutex_);
            if (finished_.empty()) return nullptr;
            job = std::move(finished_.front());
            finished_.pop_front();
            waiting_bytes_ -= rgba_bytes(*job);
        }
        // Taking a result may make room_to_finish true again and so unblock the worker.
        changed_.notify_all();
        return job;
    }

    void wait_until_idle() {
        std::unique_lock lock(mutex_);
        // A pending wake keeps the caller waiting until the worker has made its wake call.
        changed_.wait(lock, [this] { return !waking_ && (!finished_.empty() || (queue_.empty() && !running_)); });
    }

private:
    PictureWorker() { std::thread([this] { run(); }).detach(); }

    void run() {
        run_in_background();
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return room_to_finish() && !queue_.empty(); });
            // A job whose entry let go of it has expired here and is skipped.
            std::shared_ptr<PictureJob> job = queue_.front().lock();
            queue_.pop_front();
            if (job == nullptr || job->abandoned) {  // its entry is gone or asked again
                changed_.notify_all();
                continue;
            }
            running_ = true;
            // Copied under the lock, so set_loader can replace the loader while this decode runs.
            const PictureLoader loader = loader_;
            lock.unlock();
            PictureFile result = loader ? loader(job->path, job->max_rgba_bytes)
                                        : load_picture_file(job->path, job->max_rgba_bytes);
            // Read again after the decode, because the job may have been abandoned meanwhile; an
            // abandoned result is never queued.
            const bool wanted = !job->abandoned;
            std::shared_ptr<PictureJob> finished;
            if (wanted) {
                job->result = std::move(result);
                finished = job;
            }
            result = PictureFile{};  // an unwanted picture is freed here, off the frame
            lock.lock();
            running_ = false;
            job.reset();
            if (wanted) {
                waiting_bytes_ += rgba_bytes(*finished);
                finished_.push_back(std::move(finished));
                waking_ = true;
                const std::function<void()> wake = wake_;
                // The wake runs without the lock, with waking_ set so that wait_until_idle does
                // not return in the middle of it.
                lock.unlock();
                // The frame that shows the picture is drawn without further input.
                if (wake) wake();
                else wake_event_loop();
                lock.lock();
                waking_ = false;
            }
            changed_.notify_all();
        }
    }

    bool room_to_finish() const {
        // Checked before decoding, so the one result that finishes next may take waiting_bytes_
        // past MAX_WAITING_BYTES.
        return finished_.size() < MAX_WAITING_PICTURES && waiting_bytes_ < MAX_WAITING_BYTES;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::weak_ptr<PictureJob>> queue_;
    std::deque<std::shared_ptr<PictureJob>> finished_;  // in the order they were asked for
    std::size_t waiting_bytes_ = 0;                      // their decoded pixels
    bool running_ = false;
    bool waking_ = false;  // a finished picture's wake is under way
    PictureLoader loader_;
    std::function<void()> wake_;
};

}  // namespace

void install_image_loaders() {
    // The worker also starts on the first call of any function below; this flag records only calls
    // made here.
    if (installed) return;
    installed = true;
    PictureWorker::get();
}

bool image_loaders_installed() { return installed; }

void set_picture_loader(PictureLoader loader) { PictureWorker::get().set_loader(std::move(loader)); }

void set_picture_wake(std::function<void()> wake) { PictureWorker::get().set_wake(std::move(wake)); }

void submit_picture_job(const std::shared_ptr<PictureJob>& job) { PictureWorker::get().submit(job); }

std::shared_ptr<PictureJob> take_finished_picture() { return PictureWorker::get().take_finished(); }

void wait_for_picture_worker() { PictureWorker::get().wait_until_idle(); }

}  // namespace velmora::ui
