#pragma once
// Image loaders for the image widgets: pictures the program reads itself are
// read and decoded on one worker thread for the process, never in the frame.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "store/picture.hpp"

namespace velmora::ui {

// Installs the loaders; every call after the first does nothing.
void install_image_loaders();
bool image_loaders_installed();

// One picture file to read and decode. Its cache entry owns it; the worker
// holds it only while it decodes, and a job abandoned meanwhile gets nothing.
struct PictureJob {
    std::string key;
    std::filesystem::path path;
    std::size_t max_rgba_bytes = 0;
    std::atomic<bool> abandoned{false};
    PictureFile result;  // written by the worker before it hands the job back
};

// Reads and decodes a picture file; the default is load_picture_file. Tests
// replace it (an empty one brings the default back) to hold a decode.
using PictureLoader = std::function<PictureFile(const std::filesystem::path& path, std::size_t max_rgba_bytes)>;
void set_picture_loader(PictureLoader loader);

// Called by the worker after each finished decode; wake_event_loop unless a
// test puts something else (an empty one brings it back).
void set_picture_wake(std::function<void()> wake);

// Queues the job; jobs are decoded one at a time, in order. A finished decode
// wakes the event loop.
void submit_picture_job(const std::shared_ptr<PictureJob>& job);
// Finished pictures wait for the frame up to these bounds (one more may be
// decoding), so that a frame takes many small pictures at once.
inline constexpr std::size_t MAX_WAITING_PICTURES = 256;
inline constexpr std::size_t MAX_WAITING_BYTES = 16 * 1024 * 1024;

// The oldest finished job, if any, handed to the frame. The worker keeps a few
// finished pictures (within the bounds above) and
// decodes more only once they were taken, so decoded copies never pile up
// behind a frame that has not come yet.
std::shared_ptr<PictureJob> take_finished_picture();

// Until the worker has nothing queued and nothing running, or holds finished
// pictures for the frame to take.
void wait_for_picture_worker();

}  // namespace velmora::ui
