#include "editors/settings_editor/ai_probe.hpp"

#include <string>
#include <string_view>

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

bool check_ai_available(ProjectSettings& settings) { return check_ai_available(settings, AI_PROBE_TIMEOUT); }

bool check_ai_available(ProjectSettings& settings, std::chrono::milliseconds timeout) {
    EditorSettings& global = settings.global_settings;
    if (global.ai_enabled.value_or(false)) return true;
    if (!global.llm_api_uri) return false;
    const std::string address = *global.llm_api_uri + "/v1/models";

    CurlEasy curl = new_curl_handle();
    if (!curl) return false;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &end_at_head);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, h);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &refuse_body);
    curl_easy_perform(h);

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0) return false;
    global.ai_enabled = true;
    return true;
}

}  // namespace velmora
