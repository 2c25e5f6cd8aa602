#include "ui/image_loaders.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "ui/runner.hpp"

namespace velmora::ui {
namespace {

bool installed = false;

// One thread decodes for every picture widget. It lives as long as the process:
// a decode still running at exit is abandoned with it.
class PictureWorker {
public:
    static PictureWorker& get() {
        static PictureWorker* worker = new PictureWorker();
        return *worker;
    }

    void set_loader(PictureLoader loader) {
        const std::lock_guard lock(mutex_);
        loader_ = std::move(loader);
    }

    void submit(const std::shared_ptr<PictureJob>& job) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(job);
        }
        changed_.notify_all();
    }

    std::shared_ptr<PictureJob> take_finished() {
        std::shared_ptr<PictureJob> job;
        {
            const std::lock_guard lock(mutex_);
            if (finished_ == nullptr) return nullptr;
            job = std::move(finished_);
        }
        changed_.notify_all();
        return job;
    }

    void wait_until_idle() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return finished_ != nullptr || (queue_.empty() && !running_); });
    }

private:
    PictureWorker() { std::thread([this] { run(); }).detach(); }

    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return finished_ == nullptr && !queue_.empty(); });
            std::shared_ptr<PictureJob> job = queue_.front().lock();
            queue_.pop_front();
            if (job == nullptr || job->abandoned) {  // its entry is gone or asked again
                changed_.notify_all();
                continue;
            }
            running_ = true;
            const PictureLoader loader = loader_;
            lock.unlock();
            PictureFile result = loader ? loader(job->path, job->max_rgba_bytes)
                                        : load_picture_file(job->path, job->max_rgba_bytes);
            const bool wanted = !job->abandoned;
            if (wanted) job->result = std::move(result);
            result = PictureFile{};  // an unwanted picture is freed here, off the frame
            lock.lock();
            running_ = false;
            if (wanted) finished_ = std::move(job);
            job.reset();
            changed_.notify_all();
            if (wanted) {
                lock.unlock();
                // The frame that shows the picture is drawn without further input.
                wake_event_loop();
                lock.lock();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::weak_ptr<PictureJob>> queue_;
    std::shared_ptr<PictureJob> finished_;
    bool running_ = false;
    PictureLoader loader_;
};

}  // namespace

void install_image_loaders() {
    if (installed) return;
    installed = true;
    PictureWorker::get();
}

bool image_loaders_installed() { return installed; }

void set_picture_loader(PictureLoader loader) { PictureWorker::get().set_loader(std::move(loader)); }

void submit_picture_job(const std::shared_ptr<PictureJob>& job) { PictureWorker::get().submit(job); }

std::shared_ptr<PictureJob> take_finished_picture() { return PictureWorker::get().take_finished(); }

void wait_for_pictures() { PictureWorker::get().wait_until_idle(); }

}  // namespace velmora::ui
