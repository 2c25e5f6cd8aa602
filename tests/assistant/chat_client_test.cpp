// The chat client's wire forms and its reading of a streamed answer from a
// local server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assistant/assistant_support.hpp"
#include "llm_integration/content_llm/chat_client.hpp"
#include "support/project_fixture.hpp"
#include "support/sse_server.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing_support::content_line;
using testing_support::delta_line;
using testing_support::Piece;
using testing_support::reasoning_line;
using testing_support::Script;
using testing_support::settings_for;
using testing_support::SseServer;
using testing_support::WorkerWatch;

// The system prompt as it appears inside the JSON body: each newline is the two characters
// backslash and n, which the raw string keeps as they are. BodyByteForByte splices it into every
// expected body.
const std::string PROMPT_JSON =
    R"(\n                Please generate content that is a continuation of the given text.\n                Your response should be a logical next step in the content and should not repeat any of the text from the instruction or the content.\n                Do not generate any text that is not a direct continuation of the content.\n                if extra instructions are provided, follow them exactly, otherwise continue the text in a logical way.\n                your output should NEVER be a repeat of any previous content\n            )";

TEST(ChatRequest, SystemPromptIsFixed) {
    // Pins the prompt's length in bytes and both of its ends, so a change to its wording or its
    // indentation fails here with a clear message, not only as a long body mismatch.
    EXPECT_EQ(CONTINUATION_SYSTEM_PROMPT.size(), 532u);
    EXPECT_TRUE(CONTINUATION_SYSTEM_PROMPT.starts_with("\n                Please"));
    EXPECT_TRUE(CONTINUATION_SYSTEM_PROMPT.ends_with("content\n            "));
}

// The body is compared as a whole string, so the order of the messages, the order of the fields
// after them and the number format all count.
TEST(ChatRequest, BodyByteForByte) {
    struct Case {
        const char* name;
        const char* model;  // none when null
        std::uint64_t max_tokens;
        float temperature;
        ReasoningEffort effort;
        std::string tail;
    };
    // Each tail is what follows the messages array: temperature, max_tokens, stream and
    // reasoning_effort in that order, and a model field last only when one is set. The largest
    // 32-bit count is written out in full, the model keeps its surrounding spaces, and a zero
    // temperature is written as 0.0 rather than 0.
    const std::vector<Case> cases = {
        {"defaults", nullptr, 2048, 0.7f, ReasoningEffort::Low,
         R"("temperature":0.7,"max_tokens":2048,"stream":true,"reasoning_effort":"low"})"},
        {"model and other values", " my/model ", 4294967295u, 1.3f, ReasoningEffort::High,
         R"("temperature":1.3,"max_tokens":4294967295,"stream":true,"reasoning_effort":"high","model":" my/model "})"},
        {"zero temperature", nullptr, 128, 0.0f, ReasoningEffort::Minimal,
         R"("temperature":0.0,"max_tokens":128,"stream":true,"reasoning_effort":"minimal"})"},
    };
    // A default RequestSettings must encode exactly as no model, 2048 tokens, 0.7 and Low, so
    // those are the defaults the client sends.
    EXPECT_EQ(encode_chat_request(continuation_request("", "", "", RequestSettings{})),
              encode_chat_request(continuation_request("", "", "", {std::nullopt, 2048, 0.7f, ReasoningEffort::Low})));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = encode_chat_request(
            continuation_request("ctx\n", "Once \"upon\" a time", "",
                                 {c.model ? std::optional<std::string>(c.model) : std::nullopt, c.max_tokens,
                                  c.temperature, c.effort}));
        // The context, the text and the instruction become three user messages, each after its own
        // prefix. The quotes in the text are escaped and the context's newline is written as \n.
        // An empty instruction still sends its message, with nothing after the prefix.
        EXPECT_EQ(body, R"({"messages":[{"role":"system","content":")" + PROMPT_JSON +
                            R"("},{"role":"user","content":"Context / General instructions: ctx\n"},)"
                            R"({"role":"user","content":"Content to continue: Once \"upon\" a time"},)"
                            R"({"role":"user","content":"Specific instructions: "}],)" +
                            c.tail);
    }
}

// From the cases: unknown fields such as id, index and extra are ignored, a null content reads as
// absent, and an empty delta or an empty choices array parses. A duplicated key at any depth, a
// missing choices array or delta, a content that is not a string, and cut or empty input are all
// refused.
TEST(ChatChunk, ParsingFollowsTheRecordRules) {
    struct Case {
        const char* payload;
        bool parses;
        std::string debug;
    };
    const std::vector<Case> cases = {
        {R"({"id":"x","choices":[{"index":0,"delta":{"content":"Hi","extra":[1]},"finish_reason":null}]})", true,
         R"(StreamingChatResponse { choices: [StreamingChoice { delta: Delta { role: None, content: Some("Hi"), reasoning_content: None }, finish_reason: None }] })"},
        {R"({"choices":[{"delta":{"role":"assistant","content":null,"reasoning_content":"a \"b\"\n"},"finish_reason":"stop"},{"delta":{}}]})",
         true,
         R"(StreamingChatResponse { choices: [StreamingChoice { delta: Delta { role: Some("assistant"), content: None, reasoning_content: Some("a \"b\"\n") }, finish_reason: Some("stop") }, StreamingChoice { delta: Delta { role: None, content: None, reasoning_content: None }, finish_reason: None }] })"},
        {R"({"choices":[]})", true, "StreamingChatResponse { choices: [] }"},
        {R"({"choices":[{"delta":{"content":"a","content":"b"}}]})", false, ""},
        {R"({"choices":[{"delta":{}}],"choices":[]})", false, ""},
        {R"({"object":"chunk"})", false, ""},
        {R"({"choices":[{"finish_reason":"stop"}]})", false, ""},
        {R"({"choices":[{"delta":{"content":5}}]})", false, ""},
        {R"({"choices":[)", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        auto chunk = parse_chunk(c.payload);
        ASSERT_EQ(chunk.has_value(), c.parses);
        if (chunk) {
            // debug_form writes a fixed nested shape with None and Some and escaped strings.
            // EchoesEachChunkOnStandardOutput expects the same shape on standard output.
            EXPECT_EQ(debug_form(*chunk), c.debug);
        }
    }
}

// Every cut point is tried as the break between two feed calls, so the lines must not depend on
// where a piece ends. Here "\r\n" ends a line and its carriage return is dropped. A lone "\r"
// before "\r\n" stays in the line, and the two bytes of é may fall on either side of a cut.
TEST(LineSplitter, SplitsTheSameWhereverThePiecesBreak) {
    const std::string stream = "data: a\r\n\ndata: \xC3\xA9\r\r\nlast";
    const std::vector<std::string> expected = {"data: a", "", "data: \xC3\xA9\r"};
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        LineSplitter splitter;
        std::vector<std::string> lines;
        auto take = [&](std::string_view l) {
            lines.emplace_back(l);
            return true;
        };
        splitter.feed(std::string_view(stream).substr(0, cut), take);
        splitter.feed(std::string_view(stream).substr(cut), take);
        EXPECT_EQ(lines, expected);
        // The unterminated tail is handed out once. A second call gives nothing, so the last line
        // cannot be taken twice.
        EXPECT_EQ(splitter.rest(), std::optional<std::string>("last"));
        EXPECT_EQ(splitter.rest(), std::nullopt);
    }
}

// With a bound of 4, the cases show that the bound counts a line's bytes without its "\n" or the
// "\r" just before it. A carriage return inside a line does count. A stream with no line feed is
// refused once more than 4 bytes are held, whatever the cut.
TEST(LineSplitter, RefusesALineLongerThanTheBound) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::string> lines;  // before the refusal, or all of them
        bool refused;
    };
    // A bound of 4 bytes, every cut of each stream tried.
    const std::vector<Case> cases = {
        {"exactly the bound", "abcd\nef\n", {"abcd", "ef"}, false},
        {"the bound and a carriage return", "abcd\r\nef", {"abcd"}, false},
        {"one byte over", "ab\nabcde\nef\n", {"ab"}, true},
        {"one byte over with a carriage return", "abcde\r\n", {}, true},
        {"a carriage return inside counts", "abc\rd\n", {}, true},
        {"no line feed at all", "abcdefghij", {}, true},
    };
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
            LineSplitter splitter(4);
            std::vector<std::string> lines;
            auto take = [&](std::string_view l) {
                lines.emplace_back(l);
                return true;
            };
            auto fed = splitter.feed(std::string_view(c.stream).substr(0, cut), take);
            // The second piece is fed only when the first asked for more. After a refusal nothing
            // more is fed, so lines holds just what came before it.
            if (fed == LineSplitter::Fed::more) fed = splitter.feed(std::string_view(c.stream).substr(cut), take);
            EXPECT_EQ(fed == LineSplitter::Fed::too_long, c.refused);
            EXPECT_EQ(lines, c.lines);
        }
    }
}

// One call of the client against the local server, on the test's thread.
struct ClientRun {
    // The shared output, reasoning and state that the client appends to. The accessors below read
    // them back under their locks.
    AssistantState assistant = new_assistant_state("");
    std::ostringstream out;
    // The result of the last stream call. On failure the tests read error().message().
    Status status;

    // The bound limits each wait for the server, not the whole call. See
    // ABoundOnEachWaitNotOnTheWholeExchange.
    void stream(const ProjectSettings& settings, std::chrono::milliseconds bound = 5s) {
        StreamOptions options;
        options.wait_bound = bound;
        options.out = &out;
        // The handles point into the assistant's shared texts and state, so output() and
        // reasoning() see what the client appended.
        GenerationHandles handles{assistant.output, assistant.reasoning, assistant.state, 0};
        // These fixed context, text and instruction arguments are what AddressKeyAndBody encodes
        // to check the body that was sent.
        status = stream_continuation("general\n", "Once", "darker", {}, settings, handles, options);
    }
    std::string output() const { return *assistant.output.lock(); }
    std::string reasoning() const { return *assistant.reasoning.lock(); }
    GenerationState state() const { return assistant.state.lock()->state; }
};

TEST(ChatStream, ReadsTheAnswerLineByLine) {
    struct Case {
        const char* name;
        Script script;
        std::string output;
        std::string reasoning;
        std::string error;  // empty: success
    };
    // Content and reasoning in one delta. Content goes to the output and reasoning to the
    // reasoning text, each in the order it arrives, as the first case shows.
    const std::string both = delta_line(R"({"content":"T","reasoning_content":"R"})");
    // A data line of exactly MAX_ANSWER_LINE bytes, and the text it carries.
    const std::size_t frame = content_line("").size() - 1;
    const std::string bound_text(MAX_ANSWER_LINE - frame, 'b');
    const std::string bound_line = content_line(bound_text).substr(0, MAX_ANSWER_LINE);
    // The expected refusal, whose text shows that MAX_ANSWER_LINE is 1048576 bytes.
    const std::string too_long = "a line of the answer is longer than 1048576 bytes";
    // 4 MiB without a line feed, then nothing more: the client must not wait for the rest.
    std::vector<Piece> endless = {{content_line("kept")}};
    // 64 pieces of 64 KiB make 4 MiB without a line feed. The final "\n" waits at gate 1, which
    // this test never opens, so the call can end only by refusing the line.
    for (int k = 0; k < 64; ++k) endless.push_back({std::string(64 * 1024, 'x')});
    endless.push_back({"\n", 0ms, 1});
    // Only lines that begin with "data: " are read. Comments, other fields, blank lines and
    // "data:" without the space are passed over. "[DONE]" ends the stream, even with a carriage
    // return after it. A body may end without the marker or with an unterminated line. Data lines
    // that fail to parse are skipped. Invalid UTF-8, a broken connection and an over-long line end
    // the call with an error, but the text read before the error stays in the output.
    const std::vector<Case> cases = {
        {"text and reasoning in order",
         {200,
          {{reasoning_line("think ")}, {reasoning_line("more")}, {content_line("Dark ")}, {both},
           {content_line("night") + "data: [DONE]\n"}}},
         "Dark Tnight", "think moreR", ""},
        {"first choice only",
         {200, {{R"(data: {"choices":[{"delta":{"content":"one"}},{"delta":{"content":"two"}}]})" "\n"}}},
         "one", "", ""},
        {"empty choices and empty deltas",
         {200, {{"data: {\"choices\":[]}\n" + delta_line("{}") + delta_line(R"({"role":"assistant"})")}}}, "", "",
         ""},
        {"lines without the prefix",
         {200, {{": comment\nevent: delta\n\ndata:" + content_line("x").substr(6) + "data:  \n" +
                 content_line("kept")}}},
         "kept", "", ""},
        {"end marker without the space is passed over",
         {200, {{content_line("a") + "data:[DONE]\n" + content_line("b")}}}, "ab", "", ""},
        {"end marker with a carriage return ends",
         {200, {{content_line("a") + "data: [DONE]\r\n" + content_line("b")}}}, "a", "", ""},
        {"body ending without the end marker", {200, {{content_line("a")}, {content_line("b")}}}, "ab", "", ""},
        {"last line without a line feed",
         {200, {{content_line("a") + R"(data: {"choices":[{"delta":{"content":"z"}}]})"}}}, "az", "", ""},
        {"bad data lines passed over",
         {200, {{"data: {nope\n" + delta_line(R"({"content":"a","content":"b"})") + "data: [1,2]\n" +
                 content_line("ok")}}},
         "ok", "", ""},
        {"another 2xx status", {201, {{content_line("made")}}}, "made", "", ""},
        {"character split across two pieces",
         {200, {{"data: {\"choices\":[{\"delta\":{\"content\":\"caf\xC3"}, {"\xA9\"}}]}\n", 30ms}}},
         "caf\xC3\xA9", "", ""},
        {"a line that is not UTF-8",
         {200, {{content_line("before")}, {"data: \xC3(\n"}, {content_line("after")}}}, "before", "",
         "not contain valid UTF-8"},
        {"connection broken mid-stream",
         {200, {{content_line("before")}, {"", 0ms, -1, true}}}, "before", "", "transfer closed"},
        {"a line of exactly the bound, then a carriage return", {200, {{bound_line + "\r\n" + content_line("!")}}},
         bound_text + "!", "", ""},
        {"a line one byte over the bound",
         {200, {{content_line("kept")}, {"x" + bound_line + "\n" + content_line("never")}}}, "kept", "", too_long},
        {"an endless body without a line feed", {200, endless}, "kept", "", too_long},
        {"a last line one byte over the bound", {200, {{content_line("kept")}, {bound_line + " "}}}, "kept", "",
         too_long},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SseServer server;
        server.add(c.script);
        ClientRun run;
        // A fresh server and assistant for each case, so no output or request carries over.
        run.stream(settings_for(server.base()));
        EXPECT_EQ(run.output(), c.output);
        EXPECT_EQ(run.reasoning(), c.reasoning);
        // Every script here has a 2xx status, so "success!" is written first even in the cases
        // that end with an error.
        EXPECT_TRUE(run.out.str().starts_with("success!\n")) << run.out.str();
        if (c.error.empty()) {
            EXPECT_TRUE(run.status) << run.status.error().message();
            // Only a successful call is checked to leave the state Idle.
            EXPECT_TRUE(generation_state_eq(run.state(), GenerationState::Idle));
        } else {
            ASSERT_FALSE(run.status);
            // Each error is checked by a characteristic substring of its message.
            EXPECT_NE(run.status.error().message().find(c.error), std::string::npos) << run.status.error().message();
        }
    }
}

// An answer whose status is not 2xx: its status and the start of its body are
// the error, nothing is appended and "success!" is not written.
TEST(ChatStream, AnErrorStatusIsSaidWithTheStartOfItsBody) {
    struct Case {
        const char* name;
        Script script;
        std::string error;
    };
    const std::string long_body = std::string(150, 'a') + "\t\x01\n" + std::string(46, 'b') + "\xC3\xA9" + "cut here";
    // In the first case both pieces form the quoted body, and the data line inside it is not
    // appended to the output. A non-2xx answer with the event-stream content type is still an
    // error.
    const std::vector<Case> cases = {
        {"not found with a plain body", {404, {{"Not Found\n"}, {content_line("never")}}, false, "text/plain"},
         "the server answered 404 Not Found: Not Found\\ndata: {\"choices\":[{\"delta\":{\"content\":\"never\"}}]}\\n"},
        {"server error with an event stream", {500, {{content_line("never")}}},
         "the server answered 500 Internal Server Error: data: {\"choices\":[{\"delta\":{\"content\":\"never\"}}]}\\n"},
        {"an empty body", {503, {}, false, "text/plain"}, "the server answered 503 Service Unavailable"},
        {"a long body: 200 characters, control characters escaped",
         {400, {{long_body}}, false, "text/plain"},
         "the server answered 400 Bad Request: " + std::string(150, 'a') + "\\t\\u{1}\\n" + std::string(46, 'b') +
             "\xC3\xA9\u2026"},
        {"a body that goes on: only its start is waited for",
         {404, {{std::string(1000, 'x')}, {"never", 0ms, 1}}},
         "the server answered 404 Not Found: " + std::string(200, 'x') + "\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SseServer server;
        server.add(c.script);
        ClientRun run;
        run.stream(settings_for(server.base()), 10s);
        ASSERT_FALSE(run.status);
        EXPECT_EQ(run.status.error().message(), c.error);
        EXPECT_EQ(run.output(), "");
        EXPECT_EQ(run.out.str(), "");
        // Releases the piece held at gate 1 in the last case, so the server is not left holding it
        // when the server goes out of scope.
        server.open_gate(1);
    }
}

// Heads of the given total size, in header lines of about `line` bytes.
TEST(ChatStream, AHeadOver64KiBEndsTheGeneration) {
    struct Case {
        const char* name;
        std::size_t total;
        std::size_t line;
        bool refused;
    };
    // With 1000-byte values, 60 KiB needs 62 headers of about 1012 bytes each with their names,
    // about 62744 bytes, which is under 65536. 70 KiB needs 72 headers and goes over.
    const Case cases[] = {
        {"60 KiB in short lines", 60 * 1024, 1000, false},
        {"70 KiB in short lines", 70 * 1024, 1000, true},
        {"2 MiB in short lines", 2 * 1024 * 1024, 1000, true},
        {"one line of 200 KiB", 200 * 1024, 200 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script{200, {{content_line("read")}}};
        // Adds ceil(total / line) headers, so the 200 KiB case is a single header line.
        for (std::size_t k = 0; k * c.line < c.total; ++k)
            script.headers.emplace_back("X-Pad-" + std::to_string(k), std::string(c.line, 'p'));
        SseServer server;
        server.add(script);
        ClientRun run;
        run.stream(settings_for(server.base()));
        if (c.refused) {
            ASSERT_FALSE(run.status);
            // A refused head appends nothing, even though the body's one line would be readable.
            EXPECT_EQ(run.status.error().message(), "the answer's head is larger than 64 KiB");
            EXPECT_EQ(run.output(), "");
        } else {
            EXPECT_TRUE(run.status) << run.status.error().message();
            EXPECT_EQ(run.output(), "read");
        }
    }
}

TEST(ChatStream, EchoesEachChunkOnStandardOutput) {
    SseServer server;
    // A comment line, one delta with both fields, an empty choices chunk and a broken data line.
    server.add({200, {{": ping\n" + delta_line(R"({"content":"Hi","reasoning_content":"hm"})") + "data: {\"choices\":[]}\n" +
                       "data: broken\n"}}});
    ClientRun run;
    run.stream(settings_for(server.base()));
    // Each parsed chunk prints a "chunk:" line with its debug form, then a "content:" and a
    // "reasoning_content:" line for each field it carries. An empty chunk prints only its chunk
    // line. The comment and the broken line print nothing.
    EXPECT_EQ(run.out.str(),
              "success!\n"
              R"(chunk: StreamingChatResponse { choices: [StreamingChoice { delta: Delta { role: None, content: Some("Hi"), reasoning_content: Some("hm") }, finish_reason: None }] })"
              "\ncontent: Hi\nreasoning_content: hm\n"
              "chunk: StreamingChatResponse { choices: [] }\n");
}

TEST(ChatStream, APauseLongerThanTheBoundFails) {
    SseServer server;
    // The second piece comes 4 s after the first, far past the 300 ms bound.
    server.add({200, {{content_line("early")}, {content_line("late"), 4s}}});
    ClientRun run;
    const auto start = std::chrono::steady_clock::now();
    run.stream(settings_for(server.base()), 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(run.status);
    EXPECT_NE(run.status.error().message().find("timed out"), std::string::npos) << run.status.error().message();
    EXPECT_EQ(run.output(), "early");
    // Finishing well before the 4 s delay shows that the call gave up at the bound and did not
    // wait for the late piece.
    EXPECT_LT(took, 3s);
}

TEST(ChatStream, ABoundOnEachWaitNotOnTheWholeExchange) {
    SseServer server;
    std::vector<Piece> pieces;
    // Six pieces, each 150 ms after the last, take about 900 ms in all. That is over the 400 ms
    // bound, but each gap is under it.
    for (int k = 0; k < 6; ++k) pieces.push_back({content_line(std::to_string(k)), 150ms});
    server.add({200, pieces});
    ClientRun run;
    run.stream(settings_for(server.base()), 400ms);
    EXPECT_TRUE(run.status) << run.status.error().message();
    EXPECT_EQ(run.output(), "012345");
}

TEST(ChatRequestSent, AddressKeyAndBody) {
    struct Case {
        const char* name;
        std::string base_suffix;                      // appended to the server's base
        std::optional<std::string> project_key;       // the project's override, when set
        std::optional<std::string> global_key;
        std::string path;
        std::optional<std::string> authorization;
    };
    // The path is the base as given followed by "/api/v0/chat/completions", so a base ending in
    // "/" gives "//". A project key overrides the global one whenever it is set, even to "". An
    // empty key sends no Authorization header.
    const std::vector<Case> cases = {
        {"global key", "", std::nullopt, "sk-global", "/api/v0/chat/completions", "Bearer sk-global"},
        {"base ending in a slash", "/", std::nullopt, "sk-global", "//api/v0/chat/completions", "Bearer sk-global"},
        {"empty global key", "", std::nullopt, "", "/api/v0/chat/completions", std::nullopt},
        {"project key wins", "", "sk-project", "sk-global", "/api/v0/chat/completions", "Bearer sk-project"},
        {"empty project key wins", "", "", "sk-global", "/api/v0/chat/completions", std::nullopt},
        {"project key without a global one", "", "sk-project", std::nullopt, "/api/v0/chat/completions",
         "Bearer sk-project"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SseServer server;
        server.add({200, {{content_line("x")}}});
        ProjectSettings settings = settings_for(server.base() + c.base_suffix, c.global_key);
        settings.local_settings.llm_api_key = c.project_key;
        ClientRun run;
        run.stream(settings);
        ASSERT_TRUE(run.status) << run.status.error().message();
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(requests[0].header("Authorization"), c.authorization);
        EXPECT_EQ(requests[0].header("Content-Type"), std::optional<std::string>("application/json"));
        // The body is built from the arguments ClientRun passes, with default request settings.
        EXPECT_EQ(requests[0].body, encode_chat_request(continuation_request("general\n", "Once", "darker", {})));
        EXPECT_EQ(run.output(), "x");
    }
}

TEST(ChatRequestSent, RefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::optional<std::string> project_uri;
        bool global_uri;
        std::optional<std::string> global_key;
        std::optional<std::string> project_key;
        std::string error;
    };
    // An empty expected text is found in every message, so "empty project address wins" checks
    // only that the call fails, sends nothing and prints nothing. A key containing CR or LF is
    // refused before it is sent as a header.
    const std::vector<Case> cases = {
        {"no key anywhere", std::nullopt, true, std::nullopt, std::nullopt, "No API key found"},
        {"no address anywhere", std::nullopt, false, "sk", std::nullopt, "No server address"},
        {"empty project address wins", "", true, "sk", std::nullopt, ""},
        {"a key with a line break", std::nullopt, true, "sk\r\nX-Evil: 1", std::nullopt, "line break"},
        {"a project key with a line break", std::nullopt, true, "sk", "sk\nX", "line break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SseServer server;
        ProjectSettings settings = settings_for(server.base(), c.global_key);
        if (!c.global_uri) settings.global_settings.llm_api_uri.reset();
        settings.local_settings.llm_api_uri = c.project_uri;
        settings.local_settings.llm_api_key = c.project_key;
        ClientRun run;
        run.stream(settings);
        ASSERT_FALSE(run.status);
        EXPECT_NE(run.status.error().message().find(c.error), std::string::npos) << run.status.error().message();
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(run.out.str(), "");
        if (c.global_key) {
            // The error message must not quote the global key.
            EXPECT_EQ(run.status.error().message().find(*c.global_key), std::string::npos);
        }
    }
}

// A file shaped like an answer: a client that read it would append "LEAK".
std::string leaking_answer_file() {
    const std::filesystem::path dir = std::filesystem::current_path() / "answer-file";
    testing_support::write_file(dir / "api/v0/chat/completions", content_line("LEAK"));
    return "file://" + dir.string();
}

// Each of these schemes is refused with the same message before anything is read, so no output and
// no "success!" appear.
TEST(ChatRequestSent, OnlyHttpAndHttpsAddressesAreUsed) {
    for (const std::string& base : {leaking_answer_file(), std::string("ftp://127.0.0.1:1"),
                                    std::string("gopher://127.0.0.1:1"), std::string("dict://127.0.0.1:1")}) {
        SCOPED_TRACE(base);
        ClientRun run;
        run.stream(settings_for(base));
        ASSERT_FALSE(run.status);
        EXPECT_EQ(run.status.error().message(), "the server address must begin with http:// or https://");
        EXPECT_EQ(run.output(), "");
        EXPECT_EQ(run.out.str(), "");
    }
}

TEST(ChatRequestSent, ARedirectIsAnAnswerNotFollowed) {
    for (const std::string& target : {leaking_answer_file() + std::string(CHAT_COMPLETIONS_PATH),
                                      std::string("ftp://127.0.0.1:1/x"), std::string("http://127.0.0.1:1/x")}) {
        SCOPED_TRACE(target);
        SseServer server;
        server.add({302, {{"moved\n"}}, false, "text/plain", {{"Location", target}}});
        ClientRun run;
        run.stream(settings_for(server.base()));
        ASSERT_FALSE(run.status);
        // The 302 counts as an error answer, reported with its status and body. Exactly one
        // request reached the server, so the redirect was not followed.
        EXPECT_EQ(run.status.error().message(), "the server answered 302 Found: moved\\n");
        EXPECT_EQ(run.output(), "");
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

}  // namespace
}  // namespace velmora
