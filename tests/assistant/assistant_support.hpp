#pragma once
// What the assistant's tests share: settings naming the test server, a worker
// whose end can be waited for, and polling for a shared text.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "editors/settings_editor/settings.hpp"
#include "llm_integration/content_llm/generation.hpp"

namespace velmora::testing_support {

inline constexpr const char* TEST_KEY = "sk-test-5f3a9c";

inline ProjectSettings settings_for(const std::string& base, std::optional<std::string> key = TEST_KEY) {
    ProjectSettings settings = default_project_settings();
    settings.global_settings = default_editor_settings();
    settings.global_settings.llm_api_uri = base;
    settings.global_settings.llm_api_key = std::move(key);
    return settings;
}

// Output streams and the end of one worker. The latch is shared with the
// worker, which may still be returning when the test has moved on.
struct WorkerWatch {
    struct Latch {
        std::mutex mutex;
        std::condition_variable done;
        bool ended = false;
    };
    std::shared_ptr<Latch> latch = std::make_shared<Latch>();
    std::shared_ptr<std::ostringstream> out = std::make_shared<std::ostringstream>();
    std::shared_ptr<std::ostringstream> err = std::make_shared<std::ostringstream>();

    StreamOptions options(std::chrono::milliseconds bound = std::chrono::seconds(5)) const {
        StreamOptions o;
        o.wait_bound = bound;
        o.out = out.get();
        o.err = err.get();
        o.finished = [latch = latch, out = out, err = err] {
            std::lock_guard lock(latch->mutex);
            latch->ended = true;
            latch->done.notify_all();
        };
        return o;
    }
    bool wait(std::chrono::milliseconds within = std::chrono::seconds(5)) const {
        std::unique_lock lock(latch->mutex);
        return latch->done.wait_for(lock, within, [&] { return latch->ended; });
    }
};

// Waits (at most a few seconds) until the shared text reads `expected`.
inline bool eventually_reads(const Shared<std::string>& text, const std::string& expected) {
    for (int k = 0; k < 500; ++k) {
        if (*text.lock() == expected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline bool eventually_in(const Shared<GenerationSlot>& state, GenerationState expected) {
    for (int k = 0; k < 500; ++k) {
        if (generation_state_eq(state.lock()->state, expected)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace velmora::testing_support
