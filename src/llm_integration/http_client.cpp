#include "llm_integration/http_client.hpp"

#include <mutex>

namespace velmora {

CurlEasy new_curl_handle() {
    static std::once_flag ready;
    std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlEasy(curl_easy_init());
}

std::string curl_error_text(CURLcode code, const char* detail) {
    if (detail != nullptr && detail[0] != '\0') return detail;
    return curl_easy_strerror(code);
}

}  // namespace velmora
