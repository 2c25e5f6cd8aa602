#pragma once
// Files that are not what their names promise, for the tests of every reader:
// FIFOs, links to devices, and a name swapped for a FIFO at the moment the
// program opens it. A guard ends the run with a message when a read waits.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmora::testing_support {

// Defined in tests/store/open_hook.cpp: the unit tests are linked with
// --wrap=open, so `hook` sees the path of every open() before it is made, as
// the program wrote it, and may change what the path names. An empty hook
// removes it.
void set_open_hook(std::function<void(const char* path)> hook);

// Ends the program with `what` when the scope has not finished within `limit`:
// a read that would wait forever fails the run instead of stalling it.
class HangGuard {
public:
    explicit HangGuard(std::string what, std::chrono::seconds limit = std::chrono::seconds(30))
        : watcher_([this, what = std::move(what), limit] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "hung for %lld s: %s\n", static_cast<long long>(limit.count()), what.c_str());
                  std::_Exit(1);
              }
          }) {}
    ~HangGuard() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        watcher_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread watcher_;
};

// The kinds of hostile entry a test puts where a file is expected.
enum class Hostile { fifo, link_to_dev_zero, link_to_fifo, fifo_at_open };

inline const char* hostile_name(Hostile kind) {
    switch (kind) {
        case Hostile::fifo: return "a FIFO";
        case Hostile::link_to_dev_zero: return "a symlink to /dev/zero";
        case Hostile::link_to_fifo: return "a symlink to a FIFO";
        case Hostile::fifo_at_open: return "a regular file swapped for a FIFO as it is opened";
    }
    return "?";
}

inline constexpr Hostile ALL_HOSTILE[] = {Hostile::fifo, Hostile::link_to_dev_zero, Hostile::link_to_fifo,
                                          Hostile::fifo_at_open};

// Puts `kind` at `path` (its folder created). For fifo_at_open, `regular_text`
// stands there until the program opens the path, which then finds a FIFO: any
// look at the name before the open (stat, a listing) sees a regular file.
// Undone by the destructor.
class HostileEntry {
public:
    HostileEntry(Hostile kind, const std::filesystem::path& path, const std::string& regular_text = "{}") : path_(path) {
        namespace fs = std::filesystem;
        fs::create_directories(path.parent_path());
        fs::remove(path);
        // Outside every folder the program lists.
        static int made = 0;
        fifo_ = fs::temp_directory_path() / ("velmora-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + ".fifo");
        switch (kind) {
            case Hostile::fifo:
                ::mkfifo(path.c_str(), 0600);
                break;
            case Hostile::link_to_dev_zero:
                fs::create_symlink("/dev/zero", path);
                break;
            case Hostile::link_to_fifo:
                ::mkfifo(fifo_.c_str(), 0600);
                fs::create_symlink(fifo_, path);
                break;
            case Hostile::fifo_at_open: {
                {
                    std::FILE* out = std::fopen(path.c_str(), "wb");
                    std::fwrite(regular_text.data(), 1, regular_text.size(), out);
                    std::fclose(out);
                }
                hooked_ = true;
                set_open_hook([target = std::filesystem::absolute(path)](const char* opened) {
                    if (std::filesystem::absolute(opened) != target) return;
                    ::unlink(opened);
                    ::mkfifo(opened, 0600);
                });
                break;
            }
        }
    }
    ~HostileEntry() {
        if (hooked_) set_open_hook(nullptr);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        std::filesystem::remove(fifo_, ec);
    }
    HostileEntry(const HostileEntry&) = delete;
    HostileEntry& operator=(const HostileEntry&) = delete;

private:
    std::filesystem::path path_;
    std::filesystem::path fifo_;
    bool hooked_ = false;
};

}  // namespace velmora::testing_support
