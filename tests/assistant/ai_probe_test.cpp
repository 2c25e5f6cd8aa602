// Whether the assistant is offered: the global AI setting, or an answer from
// the global server's model list, asked on the probe's worker so that a check
// never waits.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "assistant/assistant_support.hpp"
#include "editors/settings_editor/ai_probe.hpp"
#include "support/project_fixture.hpp"
#include "support/sse_server.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing_support::Script;
using testing_support::settings_for;
using testing_support::SilentServer;
using testing_support::SseServer;

// A probe whose wake-ups are counted.
struct CountedProbe {
    // Atomic because the wake callback is called from the probe's worker while the test thread
    // reads the count; it is declared before probe so that it is built first and destroyed after
    // it.
    std::atomic<int> wakes{0};
    // The lambda holds this, so a CountedProbe must not be copied or moved while the probe can
    // still call it.
    AiProbe probe{[this] { ++wakes; }};

    // Waits (at most a few seconds) until no request is under way.
    bool idle() {
        // Polls at most 500 times, 10 ms apart, so about five seconds in all.
        for (int i = 0; i < 500 && probe.requesting(); ++i) std::this_thread::sleep_for(10ms);
        // Asks once more instead of trusting the loop, so a request still running after the last
        // sleep gives false and the caller's ASSERT ends the case.
        return !probe.requesting();
    }
};

// With the global setting on, check answers true at once: no request starts and the server records
// nothing.
TEST(AiProbe, AiOnAnswersWithoutARequest) {
    SseServer server;
    ProjectSettings settings = settings_for(server.base());
    settings.global_settings.ai_enabled = true;
    CountedProbe p;
    EXPECT_TRUE(p.probe.check(settings));
    EXPECT_FALSE(p.probe.requesting());
    EXPECT_TRUE(server.requests().empty());
}

// Any HTTP status counts as an answer, errors and redirects included; a redirect's Location is
// never requested.
TEST(AiProbe, AnyAnswerSwitchesAiOnOnceItArrives) {
    struct Case {
        const char* name;
        int status;
        std::string suffix;
        std::string path;
        std::string location;  // of a redirect, which is an answer and is not followed
    };
    // The base ending in "/" is joined as it stands, so the request path becomes "//v1/models".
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
        // Only the redirect cases carry a Location header; an empty location adds none.
        if (!c.location.empty()) script.headers = {{"Location", c.location}};
        server.add(script);
        ProjectSettings settings = settings_for(server.base() + c.suffix);
        settings.global_settings.ai_enabled = false;
        // The project's overrides play no part.
        settings.local_settings.llm_api_uri = "http://127.0.0.1:1";
        settings.local_settings.ai_enabled = false;
        CountedProbe p;
        // The first check starts the request and returns false while the answer is still on its
        // way.
        EXPECT_FALSE(p.probe.check(settings)) << "disabled until the answer is in";
        ASSERT_TRUE(p.idle());
        EXPECT_EQ(p.wakes, 1) << "an answer wakes the loop";
        // The answer has arrived and woken the loop, yet the settings are unchanged until the next
        // check applies it.
        EXPECT_EQ(settings.global_settings.ai_enabled, std::optional<bool>(false)) << "only a check applies it";
        EXPECT_TRUE(p.probe.check(settings));
        EXPECT_EQ(settings.global_settings.ai_enabled, std::optional<bool>(true));
        // Only the global flag is switched on; the local one keeps its value.
        EXPECT_EQ(settings.local_settings.ai_enabled, std::optional<bool>(false));
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
        // Later checks need no request.
        EXPECT_TRUE(p.probe.check(settings));
        EXPECT_FALSE(p.probe.requesting());
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(AiProbe, NoAnswerIsFalseAndChangesNothing) {
    struct Case {
        const char* name;
        // std::nullopt means the setting is unset.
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
        // A copy of the whole settings, compared after both checks to show that nothing was
        // written.
        const ProjectSettings before = settings;
        CountedProbe p;
        EXPECT_FALSE(p.probe.check(settings));
        ASSERT_TRUE(p.idle());
        EXPECT_FALSE(p.probe.check(settings)) << "nor after the request ended";
        ASSERT_TRUE(p.idle());
        EXPECT_EQ(settings, before);
        // No answer arrived, so the loop is never woken.
        EXPECT_EQ(p.wakes, 0);
    }
}

// server_answers returns once the response head is complete; the 3 s bound shows it did not wait
// the 6 s for the body.
TEST(AiProbe, EndsOnceTheHeadIsComplete) {
    // The head goes out at once, the body only after 6 seconds.
    SseServer server;
    server.add({200, {{"{\"data\":[]}", 6s}}, true, "application/json"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(server_answers(server.base() + "/v1/models", AI_PROBE_TIMEOUT));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(AiProbe, AServerThatNeverAnswersTimesOut) {
    SilentServer silent;
    const auto start = std::chrono::steady_clock::now();
    // With a 300 ms timeout a server that accepts but never replies gives false, well inside the 3
    // s bound.
    EXPECT_FALSE(server_answers(silent.base() + "/v1/models", 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(AiProbe, ASilentServerHoldsNoCheckAndOneRequestAtATime) {
    SilentServer silent;
    ProjectSettings settings = settings_for(silent.base());
    settings.global_settings.ai_enabled = false;
    // Held by pointer so the test can destroy it while its request still waits.
    auto probe = std::make_unique<AiProbe>();
    // A hundred frames with the sub-menu open: none waits for the server.
    const auto start = std::chrono::steady_clock::now();
    // A hundred checks in under 2 s: each returns at once instead of waiting on the silent server.
    for (int frame = 0; frame < 100; ++frame) EXPECT_FALSE(probe->check(settings));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "a check waited for the network";
    ASSERT_TRUE(silent.wait_for_connections(1));
    // About 100 ms more of checks after the first connection; the count must stay at one while
    // that request waits.
    for (int frame = 0; frame < 20; ++frame) {
        EXPECT_FALSE(probe->check(settings));
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(silent.connections(), 1u) << "a new request started while the last one waited";
    EXPECT_TRUE(probe->requesting());
    EXPECT_EQ(settings.global_settings.ai_enabled, std::optional<bool>(false));
    // As at exit: the waiting request is dropped, not waited for.
    const auto closing = std::chrono::steady_clock::now();
    // Destroying the probe drops the waiting request; the 2 s bound shows it is not waited for.
    probe.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 2s);
}

TEST(AiProbe, AnAnswerCountsOnlyForTheAddressItCameFrom) {
    SilentServer silent;
    SseServer answering;
    answering.add({404, {{"not here"}}, false, "text/plain"});
    ProjectSettings settings = settings_for(silent.base());
    settings.global_settings.ai_enabled = false;
    CountedProbe p;
    EXPECT_FALSE(p.probe.check(settings));
    ASSERT_TRUE(silent.wait_for_connections(1));
    // The writer points the settings elsewhere while the request waits: it is
    // dropped and the new address asked.
    settings.global_settings.llm_api_uri = answering.base();
    bool offered = false;
    // Up to 500 frames of 10 ms for the new address to answer.
    for (int frame = 0; frame < 500 && !offered; ++frame) {
        offered = p.probe.check(settings);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(offered);
    EXPECT_EQ(answering.requests().size(), 1u);

    // An answer that comes in after the address changed is not applied.
    settings.global_settings.ai_enabled = false;
    const int wakes = p.wakes;
    EXPECT_FALSE(p.probe.check(settings));
    ASSERT_TRUE(p.idle());
    // The answer is ready but not yet applied.
    ASSERT_EQ(p.wakes, wakes + 1);
    settings.global_settings.llm_api_uri = "http://127.0.0.1:1";
    // The answer came from the answering server, not from the address now set, so take_answer
    // leaves the flag false.
    p.probe.take_answer(settings);
    EXPECT_EQ(settings.global_settings.ai_enabled, std::optional<bool>(false));
}

}  // namespace
}  // namespace velmora
