#pragma once
// The pieces of libcurl that the chat client and the reachability probe share.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <curl/curl.h>

namespace velmora {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

// The only schemes a handle may use, for the address and any redirect alike.
inline constexpr const char* WEB_PROTOCOLS = "http,https";

// libcurl's global set-up, once, whichever thread comes first. Its TLS library
// registers its clean-up at exit then.
void prepare_curl();

// A new easy handle limited to WEB_PROTOCOLS (null when that cannot be set);
// prepare_curl comes first.
CurlEasy new_curl_handle();

// Runs the transfer like curl_easy_perform, but never waits on the network
// longer than `poll` at a time: libcurl's progress callback, and `abandon`
// after each wait, thus get a turn at least that often even while nothing
// arrives. `abandon` returning true ends the transfer with
// CURLE_ABORTED_BY_CALLBACK.
CURLcode perform_polled(CURL* easy, std::chrono::milliseconds poll, const std::function<bool()>& abandon);

// The display text of a failed transfer: libcurl's detailed message when it gave one.
std::string curl_error_text(CURLcode code, const char* detail);

}  // namespace velmora
