// Whether the assistant is offered: the global AI setting, or an answer from
// the global server's model list.
#include <gtest/gtest.h>

#include <filesystem>

#include "assistant/assistant_support.hpp"
#include "editors/settings_editor/ai_probe.hpp"
#include "support/project_fixture.hpp"
#include "support/sse_server.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing_support::Script;
using testing_support::settings_for;
using testing_support::SseServer;

TEST(AiProbe, AiOnAnswersWithoutARequest) {
    SseServer server;
    ProjectSettings settings = settings_for(server.base());
    settings.global_settings.ai_enabled = true;
    EXPECT_TRUE(check_ai_available(settings));
    EXPECT_TRUE(server.requests().empty());
}

TEST(AiProbe, AnyAnswerSwitchesAiOn) {
    struct Case {
        const char* name;
        int status;
        std::string suffix;
        std::string path;
        std::string location;  // of a redirect, which is an answer and is not followed
    };
    const std::vector<Case> cases = {
        {"not found", 404, "", "/v1/models", ""},
        {"server error", 500, "", "/v1/models", ""},
        {"base ending in a slash", 200, "/", "//v1/models", ""},
        {"a redirect to a file", 302, "", "/v1/models", "file:///etc/passwd"},
        {"a redirect to another scheme", 301, "", "/v1/models", "ftp://127.0.0.1:1/v1/models"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SseServer server;
        Script script{c.status, {{"{\"data\":[]}"}}, false, "application/json"};
        if (!c.location.empty()) script.headers = {{"Location", c.location}};
        server.add(script);
        ProjectSettings settings = settings_for(server.base() + c.suffix);
        settings.global_settings.ai_enabled = false;
        // The project's overrides play no part.
        settings.local_settings.llm_api_uri = "http://127.0.0.1:1";
        settings.local_settings.ai_enabled = false;
        EXPECT_TRUE(check_ai_available(settings));
        EXPECT_EQ(settings.global_settings.ai_enabled, std::optional<bool>(true));
        EXPECT_EQ(settings.local_settings.ai_enabled, std::optional<bool>(false));
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
        // Later calls need no request.
        EXPECT_TRUE(check_ai_available(settings));
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(AiProbe, NoAnswerIsFalseAndChangesNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> uri;
        std::optional<bool> ai_enabled;
    };
    const std::filesystem::path models = std::filesystem::current_path() / "probe-file" / "v1" / "models";
    testing_support::write_file(models, "{\"data\":[]}");
    const std::vector<Case> cases = {
        {"no server", "http://127.0.0.1:1", false},
        {"a file address, the file there", "file://" + models.parent_path().parent_path().string(), false},
        {"another scheme", "ftp://127.0.0.1:1", false},
        {"malformed address", "not an address", false},
        {"AI unset", "http://127.0.0.1:1", std::nullopt},
        {"no address", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectSettings settings = settings_for("");
        settings.global_settings.llm_api_uri = c.uri;
        settings.global_settings.ai_enabled = c.ai_enabled;
        const ProjectSettings before = settings;
        EXPECT_FALSE(check_ai_available(settings));
        EXPECT_EQ(settings, before);
    }
}

TEST(AiProbe, EndsOnceTheHeadIsComplete) {
    // The head goes out at once, the body only after 6 seconds.
    SseServer server;
    server.add({200, {{"{\"data\":[]}", 6s}}, true, "application/json"});
    ProjectSettings settings = settings_for(server.base());
    settings.global_settings.ai_enabled = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(check_ai_available(settings));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(settings.global_settings.ai_enabled, std::optional<bool>(true));
}

TEST(AiProbe, AServerThatNeverAnswersTimesOut) {
    // Listening but never accepting: the connection is queued and no answer comes.
    httplib::Server silent;
    const int port = silent.bind_to_any_port("127.0.0.1");
    ProjectSettings settings = settings_for("");
    settings.global_settings.ai_enabled = false;
    settings.global_settings.llm_api_uri = "http://127.0.0.1:" + std::to_string(port);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(check_ai_available(settings, 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(settings.global_settings.ai_enabled, std::optional<bool>(false));
}

}  // namespace
}  // namespace velmora
