/*
 * Streams a text continuation from a chat-completions server. continuation_request and
 * encode_chat_request build the JSON body, stream_continuation posts it through libcurl, and the
 * Exchange callbacks read the answer's head and its server-sent lines. Each "data: " line is
 * decoded by parse_chunk and echoed in debug_form. When it carries text, that text is appended to
 * the shared output and reasoning strings. The shared GenerationSlot is checked before each line
 * and in every body and progress callback, so a cancel, a stop or a newer generation ends the
 * transfer promptly. After the transfer, the returned Status is decided first by the step that
 * stopped it, then by the head's status, then by libcurl's code.
 */
#include "llm_integration/content_llm/chat_client.hpp"

#include <algorithm>
#include <utility>

#include "llm_integration/http_client.hpp"
#include "store/files.hpp"
#include "store/json.hpp"

namespace velmora {

namespace json {

// All three fields may be absent, so a delta carrying only a role, only text or nothing at all
// still decodes.
template <>
struct Record<Delta> {
    static constexpr std::string_view name = "Delta";
    static constexpr auto fields = std::make_tuple(field("role", &Delta::role, Missing::optional),
                                                   field("content", &Delta::content, Missing::optional),
                                                   field("reasoning_content", &Delta::reasoning_content,
                                                         Missing::optional));
};

template <>
struct Record<StreamingChoice> {
    static constexpr std::string_view name = "StreamingChoice";
    // A choice without a delta fails to decode, which makes the whole chunk fail and parse_chunk
    // return nothing.
    static constexpr auto fields = std::make_tuple(field("delta", &StreamingChoice::delta, Missing::required),
                                                   field("finish_reason", &StreamingChoice::finish_reason,
                                                         Missing::optional));
};

template <>
struct Record<StreamingChatResponse> {
    static constexpr std::string_view name = "StreamingChatResponse";
    // The choices key must be present, but an empty array decodes; line then skips such a chunk
    // after echoing it.
    static constexpr auto fields =
        std::make_tuple(field("choices", &StreamingChatResponse::choices, Missing::required));
};

}  // namespace json

// Sent verbatim as the system message, its leading line feed and indentation included.
const std::string_view CONTINUATION_SYSTEM_PROMPT =
    "\n"
    "                Please generate content that is a continuation of the given text.\n"
    "                Your response should be a logical next step in the content and should not repeat any of the "
    "text from the instruction or the content.\n"
    "                Do not generate any text that is not a direct continuation of the content.\n"
    "                if extra instructions are provided, follow them exactly, otherwise continue the text in a "
    "logical way.\n"
    "                your output should NEVER be a repeat of any previous content\n"
    "            ";

// Builds one system message and three user messages in a fixed order. An empty argument still
// yields its message, holding only the prefix. Streaming is always on, whatever the settings hold.
ChatRequest continuation_request(std::string_view general_instructions, std::string_view text,
                                 std::string_view instruction, const RequestSettings& request) {
    auto prefixed = [](std::string_view prefix, std::string_view body) {
        std::string s;
        s.reserve(prefix.size() + body.size());
        s.append(prefix).append(body);
        return s;
    };
    ChatRequest out;
    out.messages = {
        {"system", std::string(CONTINUATION_SYSTEM_PROMPT)},
        {"user", prefixed("Context / General instructions: ", general_instructions)},
        {"user", prefixed("Content to continue: ", text)},
        {"user", prefixed("Specific instructions: ", instruction)},
    };
    out.temperature = request.temperature;
    out.max_tokens = request.max_tokens;
    out.stream = true;
    out.reasoning_effort = request.reasoning_effort;
    out.model = request.model;
    return out;
}

// Writes the keys in the fixed order messages, temperature, max_tokens, stream, reasoning_effort,
// model. Every key and string is passed with its explicit length rather than read up to a
// terminating zero.
std::string encode_chat_request(const ChatRequest& request) {
    rapidjson::StringBuffer buffer;
    json::CompactWriter w(buffer);
    auto key = [&](std::string_view k) { w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size())); };
    auto text = [&](std::string_view s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
    w.StartObject();
    key("messages");
    w.StartArray();
    for (const Message& m : request.messages) {
        w.StartObject();
        key("role");
        text(m.role);
        key("content");
        text(m.content);
        w.EndObject();
    }
    w.EndArray();
    key("temperature");
    // The temperature is written as the float codec's own text and inserted as a raw number token,
    // not through the writer's own number formatting.
    const std::string temperature = json::Codec<float>::text(request.temperature);
    w.RawValue(temperature.data(), temperature.size(), rapidjson::kNumberType);
    key("max_tokens");
    w.Uint64(request.max_tokens);
    key("stream");
    w.Bool(request.stream);
    key("reasoning_effort");
    text(reasoning_effort_json(request.reasoning_effort));
    // Without a model the key is left out entirely rather than written as null.
    if (request.model) {
        key("model");
        text(*request.model);
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<StreamingChatResponse> parse_chunk(std::string_view payload) {
    // Any decoding failure, malformed JSON or a missing required field alike, becomes nullopt; the
    // caller treats that as a line to skip.
    auto chunk = json::decode<StreamingChatResponse>(payload);
    if (!chunk) return std::nullopt;
    return std::move(*chunk);
}

namespace {

// Appends None, or Some(...) around the value in quoted_text's quoting.
void debug_optional(std::string& out, const std::optional<std::string>& value) {
    if (!value) {
        out += "None";
        return;
    }
    out += "Some(";
    out += quoted_text(*value);
    out += ')';
}

}  // namespace

// Example: one choice whose delta has only content "x" gives StreamingChatResponse { choices:
// [StreamingChoice { delta: Delta { role: None, content: Some("x"), reasoning_content: None },
// finish_reason: None }] }; several choices are joined with ", ".
std::string debug_form(const StreamingChatResponse& chunk) {
    std::string out = "StreamingChatResponse { choices: [";
    bool first = true;
    for (const StreamingChoice& choice : chunk.choices) {
        if (!first) out += ", ";
        first = false;
        out += "StreamingChoice { delta: Delta { role: ";
        debug_optional(out, choice.delta.role);
        out += ", content: ";
        debug_optional(out, choice.delta.content);
        out += ", reasoning_content: ";
        debug_optional(out, choice.delta.reasoning_content);
        out += " }, finish_reason: ";
        debug_optional(out, choice.finish_reason);
        out += " }";
    }
    out += "] }";
    return out;
}

namespace {

using Clock = std::chrono::steady_clock;

// How long the worker waits on the network at most before it looks at the
// state again, so that a stop is seen at once even while nothing arrives.
constexpr std::chrono::milliseconds STOP_POLL{20};

// go_on keeps reading, end closes the generation normally, stale means a newer generation owns the
// shared values and nothing may be touched, and fail carries its text in Exchange::error.
enum class Step { go_on, end, stale, fail };

// The check of the state, under its lock (`slot`). On a cancel the texts are
// locked one after the other inside it, only to discard them.
Step check_slot(GenerationSlot& slot, const GenerationHandles& handles) {
    // Compared first: a stale worker must neither clear the texts nor end a generation that is not
    // its own.
    if (slot.current != handles.generation) return Step::stale;
    if (slot.state == GenerationState::CancelRequested) {
        handles.output.lock()->clear();
        handles.reasoning.lock()->clear();
    }
    // Any state other than Generating, a cancel included, ends this generation under the same
    // lock, so the caller only has to stop reading.
    if (slot.state != GenerationState::Generating) {
        end_generation(slot, handles.generation);
        return Step::end;
    }
    return Step::go_on;
}

// Holds the state lock only for the duration of the check; check_slot locks the texts inside it.
Step check_state(const GenerationHandles& handles) { return check_slot(*handles.state.lock(), handles); }

std::string line_too_long_text() {
    return "a line of the answer is longer than " + std::to_string(MAX_ANSWER_LINE) + " bytes";
}

// With MAX_ANSWER_HEAD at 64 * 1024 this reads "larger than 64 KiB".
std::string head_too_large_text() { return "the answer's head is larger than " + std::to_string(MAX_ANSWER_HEAD / 1024) + " KiB"; }

// Enough bytes for ERROR_BODY_CHARS characters, whatever they are.
constexpr std::size_t ERROR_BODY_BYTES = ERROR_BODY_CHARS * 4;

// "the server answered 404 Not Found: <the body's start>", on one line. A
// server that echoes the key does not get it printed.
std::string error_status_text(std::string_view status, std::string_view body, std::string_view key) {
    std::string text = "the server answered " + one_line_text(lossy_utf8(status));
    std::string start = lossy_utf8(body);
    constexpr std::string_view hidden = "[API key]";
    // Each occurrence of the key is replaced; the search resumes just past the inserted "[API
    // key]", so the replacement itself is never searched again.
    if (!key.empty())
        for (auto at = start.find(key); at != std::string::npos; at = start.find(key, at + hidden.size()))
            start.replace(at, key.size(), hidden);
    // Counts characters, not bytes: each round steps over one byte and then over the continuation
    // bytes (10xxxxxx) after it, so the cut never splits a multi-byte character. Example: a
    // 250-byte ASCII body stops at cut 200 and gets an ellipsis; a body of 100 two-byte characters
    // reaches cut 200 at its end and gets none.
    std::size_t chars = 0;
    std::size_t cut = 0;
    for (; cut < start.size() && chars < ERROR_BODY_CHARS; ++chars) {
        do ++cut;
        while (cut < start.size() && (static_cast<unsigned char>(start[cut]) & 0xC0) == 0x80);
    }
    // An empty body adds nothing after the status.
    if (cut == 0) return text;
    text += ": " + one_line_text(std::string_view(start).substr(0, cut));
    if (cut < start.size()) text += "\u2026";
    return text;
}

// Per-transfer state shared by the header, body and progress callbacks and by the polling loop,
// all of which libcurl runs on the worker's thread inside perform_polled. It lives on
// stream_continuation's stack, and libcurl holds its address until the transfer ends.
struct Exchange {
    Exchange(const GenerationHandles& h, std::ostream& o, std::chrono::milliseconds b) : handles(h), out(o), bound(b) {}

    const GenerationHandles& handles;
    std::ostream& out;
    // The longest time without any header or body bytes before must_abandon gives up.
    std::chrono::milliseconds bound;
    LineSplitter lines;
    // Starts at construction, so the time spent connecting counts toward the bound too.
    Clock::time_point last_data = Clock::now();
    // Set at the blank line ending the first final (non-1xx) head; later blank lines change
    // nothing.
    bool head_seen = false;
    // True while the current head has a 1xx status, whose blank line does not end the answer's
    // head.
    bool interim = false;
    std::size_t head_bytes = 0;  // of every head so far, interim ones too
    std::string status;          // of the last status line: "404 Not Found"
    bool error_status = false;   // the answer's status is not 2xx: its body is kept, not read
    std::string error_body;      // its first bytes
    // Set only by must_abandon, so that the timeout message is chosen over libcurl's abort text.
    bool timed_out = false;
    Step stopped = Step::go_on;  // set when the state or a line ended the exchange
    std::string error;
    std::string printed;  // one output line, reused
    // Copied from StreamOptions; called after each chunk's text is appended, with no lock held.
    std::function<void()> appended;

    // One line on the output stream, written in one piece.
    void echo(std::string_view label, std::string_view text) {
        printed.assign(label);
        printed += text;
        printed += '\n';
        out << printed;
    }

    // Stores the text and returns Step::fail, so a caller can both return it and record it in
    // stopped.
    Step fail(std::string text) {
        error = std::move(text);
        return Step::fail;
    }

    // Handles one complete line of the event stream, its line ending already removed. Lines that
    // are not "data: " lines, and payloads that do not decode, are skipped without failing the
    // generation.
    Step line(std::string_view text) {
        // Checked before any decoding, so a stopped or superseded generation does no work on the
        // line.
        if (Step s = check_state(handles); s != Step::go_on) return s;
        if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
        // The end marker stops reading; stream_continuation then ends the generation normally.
        if (text == "data: [DONE]") return Step::end;
        constexpr std::string_view prefix = "data: ";
        if (!text.starts_with(prefix)) return Step::go_on;
        auto chunk = parse_chunk(text.substr(prefix.size()));
        if (!chunk) return Step::go_on;
        echo("chunk: ", debug_form(*chunk));
        // Every decoded chunk is echoed, even one without text; only the first choice's delta is
        // used.
        if (chunk->choices.empty()) return Step::go_on;
        const Delta& delta = chunk->choices.front().delta;
        if (!delta.content && !delta.reasoning_content) return Step::go_on;
        {
            // Checked and appended under one `state` lock: a newer generation
            // cannot start between the two and receive this text.
            auto slot = handles.state.lock();
            if (Step s = check_slot(*slot, handles); s != Step::go_on) return s;
            if (delta.content) handles.output.lock()->append(*delta.content);
            if (delta.reasoning_content) handles.reasoning.lock()->append(*delta.reasoning_content);
        }
        // Echoed and announced after the lock is released, so `appended` runs holding no lock.
        if (delta.content) echo("content: ", *delta.content);
        if (delta.reasoning_content) echo("reasoning_content: ", *delta.reasoning_content);
        if (appended) appended();
        return Step::go_on;
    }

    // A stop, a cancel or a newer generation found now, or the bound passed.
    bool must_abandon() {
        if (Step s = check_state(handles); s != Step::go_on) {
            stopped = s;
            return true;
        }
        if (Clock::now() - last_data < bound) return false;
        timed_out = true;
        return true;
    }

    // libcurl calls this once per header line, including the status line and the blank line ending
    // a head. Returning anything other than n aborts the transfer.
    static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
        auto& self = *static_cast<Exchange*>(self_ptr);
        bool& interim = self.interim;
        const size_t n = size * count;
        self.last_data = Clock::now();
        // Counted across every head, interim ones too, so a series of 1xx heads cannot grow
        // without limit.
        self.head_bytes += n;
        if (self.head_bytes > MAX_ANSWER_HEAD) {
            self.stopped = self.fail(head_too_large_text());
            return 0;
        }
        const std::string_view header(data, n);
        if (header.starts_with("HTTP/")) {
            const std::size_t space = header.find(' ');
            // Example: "HTTP/1.1 404 Not Found\r\n" leaves status as "404 Not Found"; a status
            // line without a space leaves it empty, which is not 2xx.
            std::string_view status = space == std::string_view::npos ? "" : header.substr(space + 1);
            while (!status.empty() && (status.back() == '\n' || status.back() == '\r' || status.back() == ' '))
                status.remove_suffix(1);
            self.status.assign(status);
            // An interim 1xx head is followed by the real one.
            interim = status.starts_with('1');
        } else if ((header == "\r\n" || header == "\n") && !interim && !self.head_seen) {
            self.head_seen = true;
            // Only the first final head decides. A 2xx status lets the body be read as lines; any
            // other status makes on_body keep the body's start for the error.
            if (self.status.starts_with('2')) {
                self.out << "success!\n";
            } else {
                self.error_status = true;
            }
        }
        return n;
    }

    // Returns n to go on, or 0, which libcurl turns into a write error that ends the transfer;
    // stopped or error_status then tells stream_continuation why.
    static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
        auto& self = *static_cast<Exchange*>(self_ptr);
        const size_t n = size * count;
        self.last_data = Clock::now();
        if (Step s = check_state(self.handles); s != Step::go_on) {
            self.stopped = s;
            return 0;
        }
        if (self.error_status) {  // only the start is shown: the rest is not waited for
            // Takes only what still fits below ERROR_BODY_BYTES, so the subtraction never goes
            // below zero; once full, 0 ends the transfer. Example: with 790 bytes kept, a 100-byte
            // piece adds 10 more and ends it.
            self.error_body.append(data, std::min(n, ERROR_BODY_BYTES - self.error_body.size()));
            return self.error_body.size() < ERROR_BODY_BYTES ? n : 0;
        }
        // Each complete line goes to line(); its step is kept in stopped, and anything but go_on
        // ends the feed.
        const auto fed = self.lines.feed(std::string_view(data, n), [&](std::string_view text) {
            self.stopped = self.line(text);
            return self.stopped == Step::go_on;
        });
        switch (fed) {
        case LineSplitter::Fed::more: return n;
        case LineSplitter::Fed::stopped: return 0;
        // The splitter refuses a line over MAX_ANSWER_LINE before storing it.
        case LineSplitter::Fed::too_long: self.stopped = self.fail(line_too_long_text()); return 0;
        }
        return 0;
    }

    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; this runs only because
    // CURLOPT_NOPROGRESS is cleared below.
    static int on_progress(void* self_ptr, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Exchange*>(self_ptr)->must_abandon() ? 1 : 0;
    }
};

// A header value cannot hold a line break without ending the header early.
bool fits_in_header(std::string_view value) { return value.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace

// Runs one generation on the worker's thread. It also returns success when the generation was
// cancelled, stopped or superseded; only real failures are errors.
Status stream_continuation(std::string_view general_instructions, std::string_view text, std::string_view instruction,
                           const RequestSettings& request, ProjectSettings settings, const GenerationHandles& handles,
                           const StreamOptions& options) {
    {
        // A generation already replaced before its worker got here returns at once, touching
        // neither the state nor the texts.
        auto slot = handles.state.lock();
        if (slot->current != handles.generation) return {};
        slot->state = GenerationState::Generating;
    }
    // Closes this generation under the state lock and reports success.
    auto finish = [&]() -> Status {
        end_generation(*handles.state.lock(), handles.generation);
        return {};
    };

    const std::string body = encode_chat_request(continuation_request(general_instructions, text, instruction, request));

    // A local address, when set, takes precedence over the global one; the key below follows the
    // same order.
    const std::optional<std::string>& base =
        settings.local_settings.llm_api_uri ? settings.local_settings.llm_api_uri : settings.global_settings.llm_api_uri;
    // Failures returned from here on leave the state Generating; generation_thread ends the
    // generation when it receives the error.
    if (!base) return fail("No server address");

    // A key that is set but empty is accepted; it only leaves out the Authorization header.
    std::string key;
    if (settings.local_settings.llm_api_key) {
        key = *settings.local_settings.llm_api_key;
    } else if (settings.global_settings.llm_api_key) {
        key = *settings.global_settings.llm_api_key;
    } else {
        return fail("No API key found");
    }
    if (!fits_in_header(key)) return fail("The API key holds a line break");

    const std::string address = *base + std::string(CHAT_COMPLETIONS_PATH);

    CurlEasy curl = new_curl_handle();
    if (!curl) return fail("Cannot start the HTTP client");
    curl_slist* raw = curl_slist_append(nullptr, "Content-Type: application/json");
    // An empty Expect: header keeps libcurl from adding "Expect: 100-continue" to the POST and
    // waiting for a 1xx answer.
    raw = curl_slist_append(raw, "Expect:");
    if (!key.empty()) raw = curl_slist_append(raw, ("Authorization: Bearer " + key).c_str());
    // Owns the list and frees it when the function returns, after the transfer is done with it.
    CurlList headers(raw);

    Exchange exchange(handles, *options.out, options.wait_bound);
    exchange.appended = options.appended;
    // libcurl writes a detailed message here on failure; left empty, curl_error_text falls back to
    // the code's generic text.
    char detail[CURL_ERROR_SIZE] = "";
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so body must stay alive until perform_polled returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    // The connect phase gets the same bound as every later wait.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.wait_bound.count()));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Exchange::on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Exchange::on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Exchange::on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
    // Without this, libcurl never calls on_progress.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    // Blocks until the transfer ends; must_abandon also runs after every wait of at most
    // STOP_POLL.
    const CURLcode code = perform_polled(h, STOP_POLL, [&] { return exchange.must_abandon(); });

    // A step recorded by the state or by a line takes precedence over libcurl's code, which is
    // then only the result of the abort.
    switch (exchange.stopped) {
    case Step::stale: return {};
    case Step::end: return finish();
    case Step::fail: return fail(exchange.error);
    case Step::go_on: break;
    }
    // A non-2xx answer fails with its status and body start, whether the body was read to its end
    // or cut off at ERROR_BODY_BYTES.
    if (exchange.error_status) return fail(error_status_text(exchange.status, exchange.error_body, key));
    // The client's own bound on one header line, below which the head stopped.
    if (!exchange.head_seen && code == CURLE_OUT_OF_MEMORY) return fail(head_too_large_text());
    // A clean end may leave a final line without a line feed in the splitter. It is checked
    // against the bound and then handled like any other line.
    if (code == CURLE_OK) {
        if (auto last = exchange.lines.rest()) {
            const Step step = last->size() > MAX_ANSWER_LINE ? exchange.fail(line_too_long_text()) : exchange.line(*last);
            switch (step) {
            case Step::stale: return {};
            case Step::fail: return fail(exchange.error);
            // Both end and go_on close the generation normally.
            case Step::end:
            case Step::go_on: break;
            }
        }
        return finish();
    }
    // A timeout's own message takes precedence over libcurl's abort code, and an unsupported
    // scheme gets a hint instead of libcurl's text.
    std::string failure;
    if (exchange.timed_out) {
        failure = "Operation timed out: nothing received for " + std::to_string(options.wait_bound.count()) +
                  " milliseconds";
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        failure = "the server address must begin with http:// or https://";
    } else {
        failure = curl_error_text(code, detail);
    }
    // With no head yet, the server never answered and the failure stands.
    if (!exchange.head_seen) return fail(failure);
    // The wait for the next line failed: a stop request found now still wins.
    switch (check_state(handles)) {
    case Step::stale: return {};
    case Step::end: return finish();
    default: return fail(failure);
    }
}

}  // namespace velmora
