// The assistant state and its worker threads against a local streaming server:
// starting, stopping, cancelling and the requests the assistant step answers.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "assistant/assistant_support.hpp"
#include "llm_integration/content_llm/generation.hpp"
#include "support/sse_server.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing_support::content_line;
using testing_support::eventually_in;
using testing_support::eventually_reads;
using testing_support::Piece;
using testing_support::reasoning_line;
using testing_support::Script;
using testing_support::settings_for;
using testing_support::SseServer;
using testing_support::WorkerWatch;

// Copies the state out under the slot's lock, which is released on return.
GenerationState state_of(const AssistantState& a) { return a.state.lock()->state; }

// Generate, as the panel does it: under the `state` lock.
void generate(AssistantState& a, const ProjectSettings& settings, const WorkerWatch& watch) {
    // The slot lock is held for the whole start_generation call and released when slot goes out of
    // scope. The worker gets the watch's streams and signals its end on the watch's latch.
    auto slot = a.state.lock();
    start_generation(a, *slot, settings, watch.options());
}

// new_assistant_state starts open and Idle, with 2048 tokens, temperature 0.7, Low effort and
// empty texts. A clone copies the plain fields but shares the output, the reasoning and the state:
// an edit to copy.instruction stays in the copy, while an append to copy.output shows in a.
TEST(AssistantState, NewAndCloned) {
    AssistantState a = new_assistant_state("The text");
    EXPECT_TRUE(a.open);
    EXPECT_EQ(a.text, "The text");
    EXPECT_EQ(a.max_tokens, 2048u);
    EXPECT_EQ(a.temperature, 0.7f);
    EXPECT_EQ(a.reasoning_effort, ReasoningEffort::Low);
    EXPECT_TRUE(a.instruction.empty() && a.context.empty() && a.model.empty());
    EXPECT_TRUE(a.output.lock()->empty() && a.reasoning.lock()->empty());
    EXPECT_TRUE(generation_state_eq(state_of(a), GenerationState::Idle));

    a.instruction = "darker";
    AssistantState copy = clone_assistant_state(a);
    EXPECT_EQ(copy.instruction, "darker");
    copy.instruction = "lighter";
    EXPECT_EQ(a.instruction, "darker");
    copy.output.lock()->append("shared");
    copy.state.lock()->state = GenerationState::Generating;
    EXPECT_EQ(*a.output.lock(), "shared");
    EXPECT_TRUE(generation_state_eq(state_of(a), GenerationState::Generating));
    // A fresh state shares nothing.
    EXPECT_FALSE(new_assistant_state("").output.shares_with(a.output));
}

TEST(ReasoningEffortText, DisplayAndJson) {
    // REASONING_EFFORTS lists the four efforts in this order. The display forms are capitalised
    // and the JSON forms are lower case.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Minimal", "minimal"}, {"Low", "low"}, {"Medium", "medium"}, {"High", "high"}};
    ASSERT_EQ(std::size(REASONING_EFFORTS), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(reasoning_effort_display(REASONING_EFFORTS[k]), expected[k].first);
        EXPECT_EQ(reasoning_effort_json(REASONING_EFFORTS[k]), expected[k].second);
    }
}

TEST(Generation, SnapshotReachesTheServer) {
    struct Case {
        const char* name;
        std::string ai_context;
        std::string context;
        std::string model;
        std::string general;  // the second message's text after its prefix
        std::optional<std::string> sent_model;
    };
    // The general message joins the project's ai_context and the assistant's context with a "\n",
    // so two empty values give just "\n". An empty model sends no model field. A non-empty model
    // is sent as typed, spaces included.
    const std::vector<Case> cases = {
        {"both empty", "", "", "", "\n", std::nullopt},
        {"context prompt and context", "Gothic novel.", " in Paris ", "", "Gothic novel.\n in Paris ", std::nullopt},
        {"model override kept as typed", "", "x", " qwen3 ", "\nx", " qwen3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SseServer server;
        server.add({200, {{content_line("new") + reasoning_line("+2")}}});
        ProjectSettings settings = settings_for(server.base());
        settings.ai_context = c.ai_context;
        AssistantState a = new_assistant_state("Doc");
        a.context = c.context;
        a.instruction = "go on";
        a.model = c.model;
        a.max_tokens = 512;
        a.output.lock()->assign("old output");
        a.reasoning.lock()->assign("old reasoning ");
        WorkerWatch watch;
        // Generation takes a snapshot of the settings and the assistant fields when it starts.
        generate(a, settings, watch);
        // Edits after the click do not reach this generation.
        settings.ai_context = "changed";
        a.context = "changed";
        a.text = "changed";
        ASSERT_TRUE(watch.wait());
        // The old output is replaced by the new text, but the new reasoning is appended to the old
        // reasoning.
        EXPECT_EQ(*a.output.lock(), "new");
        EXPECT_EQ(*a.reasoning.lock(), "old reasoning +2");
        EXPECT_TRUE(generation_state_eq(state_of(a), GenerationState::Idle));
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        // Temperature and effort keep their defaults, and max_tokens is the 512 set above.
        RequestSettings sent{c.sent_model, 512, 0.7f, ReasoningEffort::Low};
        EXPECT_EQ(requests[0].body, encode_chat_request(continuation_request(c.general, "Doc", "go on", sent)));
        EXPECT_EQ(watch.err->str(), "");
    }
}

TEST(Generation, AFailureIsOneLineAndIdle) {
    struct Case {
        const char* name;
        bool with_server;
        std::optional<std::string> key;
        std::string line;  // the start of the error line
    };
    // Port 1 on the loopback is expected to refuse the connection, giving a transport error. With
    // no key, the call is refused before any request.
    const std::vector<Case> cases = {
        {"no key", true, std::nullopt, "Error in content generation: No API key found\n"},
        {"no server", false, "sk-secret-1", "Error in content generation: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SseServer> server;
        if (c.with_server) server.emplace();
        // The no-server case needs no SseServer and points at port 1 instead.
        ProjectSettings settings = settings_for(server ? server->base() : "http://127.0.0.1:1", c.key);
        AssistantState a = new_assistant_state("Doc");
        WorkerWatch watch;
        generate(a, settings, watch);
        ASSERT_TRUE(watch.wait());
        const std::string err = watch.err->str();
        EXPECT_TRUE(err.starts_with(c.line)) << err;
        // One line on the error stream, with no output, no quoted key and the state back to Idle.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
        if (c.key) {
            EXPECT_EQ(err.find(*c.key), std::string::npos);
        }
        EXPECT_EQ(*a.output.lock(), "");
        EXPECT_TRUE(generation_state_eq(state_of(a), GenerationState::Idle));
        if (server) {
            EXPECT_TRUE(server->requests().empty());
        }
    }
}

TEST(Generation, TheKeyIsNeverPrinted) {
    SseServer server;
    // The first answer carries the key's characters in its own content. The second is a 401 whose
    // body quotes the key.
    server.add({200, {{content_line("sk-test-5f3a9c? no") + "data: [DONE]\n"}}});
    server.add({401, {{"bad key sk-test-5f3a9c\n"}}, false, "text/plain"});
    AssistantState a = new_assistant_state("Doc");
    for (int run = 0; run < 2; ++run) {
        WorkerWatch watch;
        generate(a, settings_for(server.base()), watch);
        ASSERT_TRUE(watch.wait());
        if (run == 1) {
            // In the error, the key inside the quoted body is replaced by "[API key]".
            EXPECT_NE(watch.err->str().find("the server answered 401 Unauthorized: bad key [API key]"),
                      std::string::npos)
                << watch.err->str();
        }
        // Only what the server itself sent back may carry those characters.
        for (const std::string& text : {watch.out->str(), watch.err->str()}) {
            std::string rest = text;
            // The two echoes of run 0's content, as a "content:" line and in the chunk's debug
            // form, are cut out first.
            for (const char* echoed : {"content: sk-test-5f3a9c? no", "Some(\"sk-test-5f3a9c? no\")"}) {
                if (auto at = rest.find(echoed); at != std::string::npos) rest.erase(at, std::string(echoed).size());
            }
            EXPECT_EQ(rest.find(testing_support::TEST_KEY), std::string::npos) << text;
        }
    }
    // The key itself is still sent in the Authorization header.
    EXPECT_EQ(server.requests()[0].header("Authorization"),
              std::optional<std::string>(std::string("Bearer ") + testing_support::TEST_KEY));
}

// A generation that has sent "A" and waits at gate 1 before "B".
struct PausedGeneration {
    SseServer server;
    AssistantState a = new_assistant_state("Doc");
    WorkerWatch watch;

    PausedGeneration() {
        // "why " and "A" arrive at once. "B" waits at gate 1, which the fixture never opens, so
        // the worker stays in the middle of a stream.
        server.add({200, {{reasoning_line("why ") + content_line("A")}, {content_line("B"), 0ms, 1}}});
        generate(a, settings_for(server.base()), watch);
        // The constructor returns only after "A" has been appended while the state is still
        // Generating.
        EXPECT_TRUE(eventually_reads(a.output, "A"));
        EXPECT_TRUE(generation_state_eq(state_of(a), GenerationState::Generating));
    }
};

TEST(Generation, StopAndCancelWhileTheServerPauses) {
    struct Case {
        const char* name;
        void (*act)(AssistantState&, std::string& document);
        std::string output;
        std::string reasoning;
    };
    // Stop keeps the text that came. Cancel empties the output at once. Insert appends the output
    // so far to the document while the worker is still waiting.
    const std::vector<Case> cases = {
        {"stop keeps what came",
         [](AssistantState& a, std::string&) { request_stop(*a.state.lock()); }, "A", "why "},
        {"cancel discards at once, answered by the step",
         [](AssistantState& a, std::string& doc) {
             {
                 auto slot = a.state.lock();
                 // Cancelled under the state lock. The output is already empty on return, and the
                 // step then reports no change to the document.
                 request_cancel(a, *slot);
             }
             EXPECT_EQ(*a.output.lock(), "");
             EXPECT_FALSE(answer_assistant_requests(a, doc));
         },
         "", ""},
        {"cancel found by the worker",
         [](AssistantState& a, std::string&) {
             // The step is not called here, so the waiting worker must settle the cancel itself.
             auto slot = a.state.lock();
             request_cancel(a, *slot);
         },
         "", ""},
        {"insert while generating",
         [](AssistantState& a, std::string& doc) {
             request_insert(*a.state.lock());
             EXPECT_TRUE(answer_assistant_requests(a, doc));
             EXPECT_EQ(doc, "Doc A");
         },
         "A", "why "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PausedGeneration g;
        std::string document = "Doc ";
        c.act(g.a, document);
        // After the act the state is either still CancelRequested, left for the worker, or already
        // Idle.
        if (!generation_state_eq(state_of(g.a), GenerationState::CancelRequested)) {
            EXPECT_TRUE(generation_state_eq(state_of(g.a), GenerationState::Idle));
        }
        // The worker sees the request while the server still withholds "B".
        ASSERT_TRUE(g.watch.wait(1s));
        // Whatever the act, "B" never arrives, because gate 1 stays shut.
        EXPECT_EQ(*g.a.output.lock(), c.output);
        EXPECT_EQ(*g.a.reasoning.lock(), c.reasoning);
        EXPECT_TRUE(generation_state_eq(state_of(g.a), GenerationState::Idle));
        EXPECT_EQ(g.watch.err->str(), "");
    }
}

// How the server holds back the rest of the answer after its first line.
enum class Holding { head, next_line, one_byte_a_second };

// A first line carrying `text`, then the rest held back as `holding` says.
Script held_answer(Holding holding, const std::string& text) {
    // With Holding::head the test points the client at the silent server, so this script is never
    // served.
    Script script{200, {{content_line(text)}}};
    // The second line waits at gate 1, which this test never opens.
    if (holding == Holding::next_line) script.pieces.push_back({content_line("late"), 0ms, 1});
    if (holding == Holding::one_byte_a_second) {
        // Each byte of the late line comes 1 s after the last, so bytes keep arriving but no line
        // completes, and no single wait reaches the bound.
        for (char byte : content_line("late")) script.pieces.push_back({std::string(1, byte), 1s});
    }
    return script;
}

TEST(Generation, TheWorkerEndsAtOnceWhateverTheServerHoldsBack) {
    enum class Act { stop, cancel, newer_generation };
    struct Case {
        std::string name;
        Holding holding;
        Act act;
    };
    std::vector<Case> cases;
    // Every holding is paired with every act, nine cases in all.
    for (auto [holding, holding_name] : {std::pair{Holding::head, "head withheld"},
                                         std::pair{Holding::next_line, "next line withheld"},
                                         std::pair{Holding::one_byte_a_second, "one byte a second"}}) {
        for (auto [act, act_name] : {std::pair{Act::stop, "stop"}, std::pair{Act::cancel, "cancel"},
                                     std::pair{Act::newer_generation, "newer generation"}}) {
            cases.push_back({std::string(holding_name) + ", " + act_name, holding, act});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Listening, never answering: the request is taken and no head comes.
        httplib::Server silent;
        // Port 0 lets the system choose a free port, which is returned here.
        const int silent_port = silent.bind_to_any_port("127.0.0.1");
        SseServer server;
        server.add(held_answer(c.holding, "A"));
        server.add(held_answer(c.holding, "N"));
        const bool headless = c.holding == Holding::head;
        const ProjectSettings settings =
            settings_for(headless ? "http://127.0.0.1:" + std::to_string(silent_port) : server.base());
        // A headless answer never delivers a line, so the output stays empty.
        const std::string first = headless ? "" : "A";
        AssistantState a = new_assistant_state("Doc");
        WorkerWatch old_worker;
        generate(a, settings, old_worker);
        ASSERT_TRUE(eventually_in(a.state, GenerationState::Generating));
        ASSERT_TRUE(eventually_reads(a.output, first));

        WorkerWatch newer;
        switch (c.act) {
        case Act::stop: request_stop(*a.state.lock()); break;
        case Act::cancel: {
            auto slot = a.state.lock();
            request_cancel(a, *slot);
            break;
        }
        // Starting a newer generation while the old worker waits must also make the old worker
        // end.
        case Act::newer_generation: generate(a, settings, newer); break;
        }
        // Well within the 5-second bound on each wait, and the server sends no line meanwhile.
        ASSERT_TRUE(old_worker.wait(1s));
        EXPECT_EQ(old_worker.err->str(), "");
        if (c.act == Act::newer_generation) {
            EXPECT_TRUE(generation_state_eq(state_of(a), GenerationState::Generating));
            // The newer worker reads its own first line, unless headless, and is then stopped so
            // that it ends too.
            EXPECT_TRUE(eventually_reads(a.output, headless ? "" : "N"));
            request_stop(*a.state.lock());
            ASSERT_TRUE(newer.wait(1s));
        }
        // Stop keeps the first text, cancel empties the output, and a newer generation leaves only
        // its own text.
        EXPECT_EQ(*a.output.lock(), c.act == Act::stop ? first : c.act == Act::cancel ? "" : headless ? "" : "N");
        EXPECT_TRUE(generation_state_eq(state_of(a), GenerationState::Idle));
    }
}

// Stop, then Generate at once, while the old stream still pours in: the new
// output holds the new stream's text alone, however the two workers interleave.
TEST(Generation, StopThenGenerateNeverMixesTheStreams) {
    SseServer old_server;
    std::vector<Piece> pouring = {{content_line("A")}};
    std::string many;
    for (int k = 0; k < 40; ++k) many += content_line("B");
    // "A", then ten pieces of 40 "B" lines each, so the old stream is still pouring when it is
    // stopped.
    for (int k = 0; k < 10; ++k) pouring.push_back({many});
    old_server.add({200, pouring});
    SseServer new_server;
    new_server.add({200, {{content_line("N") + content_line("N")}}});
    const ProjectSettings old_settings = settings_for(old_server.base());
    const ProjectSettings new_settings = settings_for(new_server.base());

    AssistantState a = new_assistant_state("Doc");
    int mixed = 0;
    for (int run = 0; run < 300; ++run) {
        WorkerWatch old_worker;
        generate(a, old_settings, old_worker);
        // Waits up to about 1 s, 20000 times 50 microseconds, for the old stream's first text.
        for (int k = 0; k < 20000 && a.output.lock()->empty(); ++k) std::this_thread::sleep_for(50us);
        WorkerWatch new_worker;
        {
            // The stop and the new start happen under one lock, so no worker can act between them.
            auto slot = a.state.lock();
            request_stop(*slot);
            start_generation(a, *slot, new_settings, new_worker.options());
        }
        ASSERT_TRUE(old_worker.wait());
        ASSERT_TRUE(new_worker.wait());
        // Any output other than "NN" means the old stream's text got in. 300 runs vary how the two
        // workers interleave.
        if (*a.output.lock() != "NN") ++mixed;
    }
    EXPECT_EQ(mixed, 0);
}

TEST(Generation, AnInsertTheWorkerSeesFirstIsLeftForTheStep) {
    PausedGeneration g;
    request_insert(*g.a.state.lock());
    // With gate 1 open, the worker reads "B" and ends, but it leaves the insert request in place.
    g.server.open_gate(1);  // the worker takes the state before the step does
    ASSERT_TRUE(g.watch.wait());
    EXPECT_TRUE(generation_state_eq(state_of(g.a), GenerationState::InsertRequested));
    std::string document = "Doc ";
    // The step then appends the output the worker left, "A", since "B" was not taken, and returns
    // the state to Idle.
    EXPECT_TRUE(answer_assistant_requests(g.a, document));
    EXPECT_EQ(document, "Doc A");
    EXPECT_TRUE(generation_state_eq(state_of(g.a), GenerationState::Idle));
}

TEST(Generation, AStaleWorkerLeavesTheNewGenerationAlone) {
    SseServer server;
    server.add({200, {{content_line("old1")}, {content_line("old2") + reasoning_line("old"), 0ms, 1}}});
    // Each script holds back its second line at its own gate, so the two workers can be released
    // one at a time.
    server.add({200, {{content_line("X")}, {content_line("Y") + reasoning_line("new"), 0ms, 2}}});
    ProjectSettings settings = settings_for(server.base());
    AssistantState a = new_assistant_state("Doc");
    WorkerWatch first;
    generate(a, settings, first);
    ASSERT_TRUE(eventually_reads(a.output, "old1"));
    request_stop(*a.state.lock());
    WorkerWatch second;
    generate(a, settings, second);
    ASSERT_TRUE(eventually_reads(a.output, "X"));

    server.open_gate(1);  // the old worker's next line arrives
    ASSERT_TRUE(first.wait());
    // The stale worker's line and reasoning are dropped, and the new generation stays Generating.
    EXPECT_EQ(*a.output.lock(), "X");
    EXPECT_EQ(*a.reasoning.lock(), "");
    EXPECT_TRUE(generation_state_eq(state_of(a), GenerationState::Generating));

    server.open_gate(2);
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(*a.output.lock(), "XY");
    EXPECT_EQ(*a.reasoning.lock(), "new");
    // The new worker's held line arrives afterwards and ends in Idle.
    EXPECT_TRUE(generation_state_eq(state_of(a), GenerationState::Idle));
}

TEST(Generation, AStaleWorkerThatFailsLeavesTheStateAlone) {
    SseServer server;
    server.add({200, {{content_line("old")}, {"", 0ms, 1, true}}});
    server.add({200, {{content_line("X")}, {content_line("Y"), 0ms, 2}}});
    ProjectSettings settings = settings_for(server.base());
    AssistantState a = new_assistant_state("Doc");
    WorkerWatch first;
    generate(a, settings, first);
    ASSERT_TRUE(eventually_reads(a.output, "old"));
    request_stop(*a.state.lock());
    WorkerWatch second;
    generate(a, settings, second);
    ASSERT_TRUE(eventually_reads(a.output, "X"));
    // The old worker's connection breaks while the newer generation runs. Its failure must not set
    // the shared state to Idle.
    server.open_gate(1);  // the old worker's connection breaks
    ASSERT_TRUE(first.wait());
    EXPECT_TRUE(generation_state_eq(state_of(a), GenerationState::Generating));
    server.open_gate(2);
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(*a.output.lock(), "XY");
}

TEST(AssistantRequests, InsertAppendsTheWholeOutputEachTime) {
    struct Case {
        const char* name;
        std::string output;
        int inserts;
        std::string document;
    };
    // Each insert appends the whole output and leaves it in place, so two inserts append it twice.
    // An empty output leaves the document as it is.
    const std::vector<Case> cases = {
        {"one insert", " more", 1, "Text more"},
        {"two in a row", " more", 2, "Text more more"},
        {"empty output", "", 1, "Text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssistantState a = new_assistant_state("Text");
        a.output.lock()->assign(c.output);
        std::string document = "Text";
        for (int k = 0; k < c.inserts; ++k) {
            request_insert(*a.state.lock());
            EXPECT_TRUE(answer_assistant_requests(a, document));
            EXPECT_TRUE(generation_state_eq(state_of(a), GenerationState::Idle));
        }
        EXPECT_EQ(document, c.document);
        EXPECT_EQ(*a.output.lock(), c.output);
        // Nothing asked: nothing changes.
        EXPECT_FALSE(answer_assistant_requests(a, document));
        EXPECT_EQ(document, c.document);
    }
}

TEST(AssistantRequests, ClearEmptiesBothTexts) {
    AssistantState a = new_assistant_state("Text");
    a.output.lock()->assign("out");
    a.reasoning.lock()->assign("why");
    // Both shared texts are emptied.
    clear_generated(a);
    EXPECT_EQ(*a.output.lock(), "");
    EXPECT_EQ(*a.reasoning.lock(), "");
}

}  // namespace
}  // namespace velmora
