#include "editors/settings_editor/ai_probe.hpp"

#include <string_view>
#include <utility>

#include "llm_integration/http_client.hpp"

namespace velmora {

namespace {

// Any answer will do, so the transfer ends with the blank line that completes
// the server's head; the body is never waited for. A proxy's head before it
// leaves the response code at 0 and is passed.
size_t end_at_head(char* data, size_t size, size_t count, void* handle) {
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line != "\r\n" && line != "\n") return n;
    long status = 0;
    curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_RESPONSE_CODE, &status);
    return status == 0 ? n : 0;
}

// Nothing of a body is wanted.
size_t refuse_body(char*, size_t, size_t, void*) { return 0; }

}  // namespace

bool server_answers(const std::string& models_address, std::chrono::milliseconds timeout,
                    const std::function<bool()>& abandon) {
    CurlEasy curl = new_curl_handle();
    if (!curl) return false;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, models_address.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &end_at_head);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, h);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &refuse_body);
    if (perform_polled(h, AI_PROBE_POLL, abandon) == CURLE_ABORTED_BY_CALLBACK) return false;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status != 0;
}

AiProbe::AiProbe(std::function<void()> answered, std::chrono::milliseconds timeout)
    : answered_(std::move(answered)), timeout_(timeout) {
    // A probe that lives until exit is then destroyed, and its request
    // stopped, before the TLS library's clean-up that this set-up registers.
    prepare_curl();
}

AiProbe::~AiProbe() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void AiProbe::take_answer(ProjectSettings& settings) {
    EditorSettings& global = settings.global_settings;
    const std::lock_guard lock(mutex_);
    if (!answer_) return;
    // An answer for an address no longer set says nothing about the one that is.
    if (answer_ == global.llm_api_uri) global.ai_enabled = true;
    answer_.reset();
}

bool AiProbe::check(ProjectSettings& settings) {
    take_answer(settings);
    EditorSettings& global = settings.global_settings;
    if (global.ai_enabled.value_or(false)) return true;
    if (!global.llm_api_uri) return false;
    {
        const std::lock_guard lock(mutex_);
        wanted_ = global.llm_api_uri;
        if (running_) return false;  // one request at a time; the next starts after it ends
        if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
    return false;
}

bool AiProbe::requesting() const {
    const std::lock_guard lock(mutex_);
    return running_.has_value() || wanted_.has_value();
}

void AiProbe::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || wanted_; });
        if (stopping_) return;
        running_ = std::move(wanted_);
        wanted_.reset();
        const std::string base = *running_;
        lock.unlock();
        // The address is taken as written: nothing is added or removed between the two.
        const bool answered = server_answers(base + "/v1/models", timeout_, [this, &base] {
            const std::lock_guard look(mutex_);
            // Stopping, or the global address changed: the answer would go unused.
            return stopping_ || (wanted_ && *wanted_ != base);
        });
        lock.lock();
        running_.reset();
        // A request that failed is not sent again by itself: the next frame with
        // the sub-menu open asks anew.
        wanted_.reset();
        if (!answered || stopping_) continue;
        answer_ = base;
        lock.unlock();
        if (answered_) answered_();
        lock.lock();
    }
}

}  // namespace velmora
