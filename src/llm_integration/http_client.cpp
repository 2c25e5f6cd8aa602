/*
 * Wraps the libcurl calls the clients share. It provides a once-only global set-up, easy handles
 * limited to http and https, and a loop that runs one transfer through a multi handle with bounded
 * waits so the caller can abandon it. It also supplies the text shown for a failed transfer.
 */
#include "llm_integration/http_client.hpp"

#include <mutex>

namespace velmora {

void prepare_curl() {
    static std::once_flag ready;
    std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy new_curl_handle() {
    prepare_curl();
    CurlEasy handle(curl_easy_init());
    if (!handle) return handle;
    // If either limit cannot be set, the handle is dropped and the caller sees null, as if no
    // handle could be made.
    if (curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, WEB_PROTOCOLS) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, WEB_PROTOCOLS) != CURLE_OK) {
        handle.reset();
    }
    return handle;
}

CURLcode perform_polled(CURL* easy, std::chrono::milliseconds poll, const std::function<bool()>& abandon) {
    CurlMulti multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // Nothing is running any more: the result is taken from this handle's done message.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
            }
            break;
        }
        if (abandon()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(poll.count()), nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // The easy handle is detached before the multi handle is cleaned up, so its owner can still
    // clean it up afterwards.
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

std::string curl_error_text(CURLcode code, const char* detail) {
    if (detail != nullptr && detail[0] != '\0') return detail;
    return curl_easy_strerror(code);
}

}  // namespace velmora
