#pragma once
// Whether the writing assistant may be offered: AI switched on in the global
// settings, or the global server answering its model list. The request runs on
// a worker of the probe's own, so no frame ever waits for the network.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "editors/settings_editor/settings.hpp"

namespace velmora {

inline constexpr std::chrono::milliseconds AI_PROBE_TIMEOUT{std::chrono::seconds(30)};
// How often a waiting request looks whether it is still wanted.
inline constexpr std::chrono::milliseconds AI_PROBE_POLL{50};

// Sends GET `models_address` without a key and waits for the head of the answer,
// at most `timeout`, giving up early once `abandon` says so. True when an answer
// of any status came.
bool server_answers(const std::string& models_address, std::chrono::milliseconds timeout,
                    const std::function<bool()>& abandon = [] { return false; });

class AiProbe {
public:
    // `answered` runs on the worker after a request got an answer (the GUI wakes its loop there).
    explicit AiProbe(std::function<void()> answered = {}, std::chrono::milliseconds timeout = AI_PROBE_TIMEOUT);
    // A request still waiting is abandoned: this returns within about AI_PROBE_POLL.
    ~AiProbe();
    AiProbe(const AiProbe&) = delete;
    AiProbe& operator=(const AiProbe&) = delete;

    // Never waits. True when the global settings have AI on, or once an answer
    // from the global address came in, which also switches the global `ai_enabled`
    // on. Otherwise false, and a request to `<llm_api_uri>/v1/models` starts
    // unless one is under way.
    bool check(ProjectSettings& settings);
    // Applies an answer that came in since (switches AI on); sends nothing.
    void take_answer(ProjectSettings& settings);
    // Whether a request is under way.
    bool requesting() const;

private:
    void run();

    std::function<void()> answered_;
    const std::chrono::milliseconds timeout_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // The address the next request is for, and the one under way.
    std::optional<std::string> wanted_;
    std::optional<std::string> running_;
    // The address whose server answered, until taken.
    std::optional<std::string> answer_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace velmora
