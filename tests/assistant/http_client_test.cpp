// The libcurl handle that the chat client and the probe share: only http and
// https, for a redirect too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "llm_integration/http_client.hpp"
#include "support/project_fixture.hpp"
#include "support/sse_server.hpp"

namespace velmora {
namespace {

using testing_support::Script;
using testing_support::SseServer;

size_t keep_body(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Even a handle told to follow redirects reaches no other scheme.
TEST(HttpClient, AHandleGoesOnlyToHttpAndHttps) {
    const std::filesystem::path file = std::filesystem::current_path() / "handle-test" / "secret";
    testing_support::write_file(file, "secret");
    struct Case {
        const char* name;
        std::string address;   // empty: the test server, which redirects to `location`
        std::string location;  // relative to the test server when it starts with "/"
        CURLcode code;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"a file address", "file://" + file.string(), "", CURLE_UNSUPPORTED_PROTOCOL, ""},
        {"a redirect to a file", "", "file://" + file.string(), CURLE_UNSUPPORTED_PROTOCOL, ""},
        // libcurl's own default would follow this one.
        {"a redirect to ftp", "", "ftp://127.0.0.1:1/x", CURLE_UNSUPPORTED_PROTOCOL, ""},
        {"a redirect to http", "", "/next", CURLE_OK, "arrived"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SseServer server;
        const std::string location = c.location.starts_with("/") ? server.base() + c.location : c.location;
        server.add({302, {{"moved"}}, false, "text/plain", {{"Location", location}}});
        server.add({200, {{"arrived"}}, false, "text/plain"});
        CurlEasy curl = new_curl_handle();
        ASSERT_TRUE(curl);
        std::string body;
        const std::string address = c.address.empty() ? server.base() + "/first" : c.address;
        curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &keep_body);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
        EXPECT_EQ(curl_easy_perform(curl.get()), c.code);
        EXPECT_EQ(body, c.body);
    }
}

}  // namespace
}  // namespace velmora
