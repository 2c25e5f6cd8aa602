#pragma once
// The pieces of libcurl that the chat client and the reachability probe share.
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
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A new easy handle; libcurl's global set-up runs once, whichever thread comes first.
CurlEasy new_curl_handle();

// The display text of a failed transfer: libcurl's detailed message when it gave one.
std::string curl_error_text(CURLcode code, const char* detail);

}  // namespace velmora
