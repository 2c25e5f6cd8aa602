#pragma once
// The streaming chat-completions exchange of a generation: the request it
// sends, the chunks it reads, and the worker's call that ties them together.
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/settings_editor/settings.hpp"
#include "llm_integration/content_llm/assistant_state.hpp"
#include "store/result.hpp"

namespace velmora {

struct Message {
    std::string role;
    std::string content;
};

struct ChatRequest {
    std::vector<Message> messages;
    float temperature = 0.7f;
    std::uint64_t max_tokens = 2048;
    bool stream = true;
    ReasoningEffort reasoning_effort = ReasoningEffort::Low;
    std::optional<std::string> model;  // left out of the body when unset
};

struct Delta {
    std::optional<std::string> role;
    std::optional<std::string> content;
    std::optional<std::string> reasoning_content;
};

struct StreamingChoice {
    Delta delta;
    std::optional<std::string> finish_reason;
};

struct StreamingChatResponse {
    std::vector<StreamingChoice> choices;
};

// What a generation asks of the model, copied from the assistant state.
struct RequestSettings {
    std::optional<std::string> model;
    std::uint64_t max_tokens = 2048;
    float temperature = 0.7f;
    ReasoningEffort reasoning_effort = ReasoningEffort::Low;
};

extern const std::string_view CONTINUATION_SYSTEM_PROMPT;
inline constexpr std::string_view CHAT_COMPLETIONS_PATH = "/api/v0/chat/completions";

ChatRequest continuation_request(std::string_view general_instructions, std::string_view text,
                                 std::string_view instruction, const RequestSettings& request);
// Compact JSON, keys in declared order, `model` only when set.
std::string encode_chat_request(const ChatRequest& request);

// A data line's payload as a chunk; nothing when it is not one.
std::optional<StreamingChatResponse> parse_chunk(std::string_view payload);
// The form of the "chunk: " line: `Delta { role: None, content: Some("x"), ... }`.
std::string debug_form(const StreamingChatResponse& chunk);

// The worker's references to the assistant's shared values, and the number of
// its generation.
struct GenerationHandles {
    Shared<std::string> output;
    Shared<std::string> reasoning;
    Shared<GenerationSlot> state;
    std::uint64_t generation = 0;
};

struct StreamOptions {
    // Bounds each wait: connecting, the answer's head, every further piece of the body.
    std::chrono::milliseconds wait_bound{std::chrono::seconds(30)};
    // Where the "success!", "chunk: ", "content: " and "reasoning_content: " lines go.
    std::ostream* out = &std::cout;
    // Where "Error in content generation: {}" goes.
    std::ostream* err = &std::cerr;
    // Called by the worker as its last act (tests wait on it).
    std::function<void()> finished;
    // Called by the worker after each chunk's text was appended (the window draws it).
    std::function<void()> appended;
};

Status stream_continuation(std::string_view general_instructions, std::string_view text, std::string_view instruction,
                           const RequestSettings& request, ProjectSettings settings, const GenerationHandles& handles,
                           const StreamOptions& options = {});

// An answer's head larger than this ends the generation.
inline constexpr std::size_t MAX_ANSWER_HEAD = 64 * 1024;
// Of an answer with a status other than 2xx, the characters of its body that
// the error shows at most.
inline constexpr std::size_t ERROR_BODY_CHARS = 200;

// The longest line of an answer that is read, its line feed and the carriage
// return before it not counted; a longer one ends the generation.
inline constexpr std::size_t MAX_ANSWER_LINE = 1048576;

// Splits a byte stream into lines at line feeds, dropping a carriage return
// just before one; bytes after the last line feed wait for more. A line longer
// than the bound is refused before it is stored, so an endless line costs at
// most the bound.
class LineSplitter {
public:
    enum class Fed { more, stopped, too_long };

    explicit LineSplitter(std::size_t max_line = MAX_ANSWER_LINE) : max_line_(max_line) {}

    // Calls `line` for each whole line; stops early when it returns false.
    template <class F>
    Fed feed(std::string_view piece, F&& line) {
        while (!piece.empty()) {
            const std::size_t lf = piece.find('\n');
            const std::string_view part = piece.substr(0, lf);
            if (!fits(part)) return Fed::too_long;
            if (lf == std::string_view::npos) {
                pending_.append(part);
                return Fed::more;
            }
            bool go_on;
            if (pending_.empty()) {
                go_on = line(trim_cr(part));
            } else {
                pending_.append(part);
                go_on = line(trim_cr(pending_));
                pending_.clear();
            }
            if (!go_on) return Fed::stopped;
            piece.remove_prefix(lf + 1);
        }
        return Fed::more;
    }
    // The last line, when the stream ended without a line feed after it. A
    // carriage return at its end stays and counts: it can be one byte over.
    std::optional<std::string> rest() {
        if (pending_.empty()) return std::nullopt;
        std::string last = std::move(pending_);
        pending_.clear();
        return last;
    }

private:
    static std::string_view trim_cr(std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }
    // Whether the line that `part` continues stays within the bound; a
    // carriage return at its end may be the one a line feed removes.
    bool fits(std::string_view part) const {
        const std::size_t size = pending_.size() + part.size();
        const bool cr = part.empty() ? !pending_.empty() && pending_.back() == '\r' : part.back() == '\r';
        return size - (cr ? 1 : 0) <= max_line_;
    }

    std::size_t max_line_;
    std::string pending_;
};

}  // namespace velmora
