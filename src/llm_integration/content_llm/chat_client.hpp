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

// Splits a byte stream into lines at line feeds, dropping a carriage return
// just before one; bytes after the last line feed wait for more.
class LineSplitter {
public:
    // Calls `line` for each whole line; stops early when it returns false.
    template <class F>
    bool feed(std::string_view piece, F&& line) {
        std::size_t start = 0;
        while (start < piece.size()) {
            const std::size_t lf = piece.find('\n', start);
            if (lf == std::string_view::npos) {
                pending_.append(piece.substr(start));
                return true;
            }
            bool go_on;
            if (pending_.empty()) {
                go_on = line(trim_cr(piece.substr(start, lf - start)));
            } else {
                pending_.append(piece.substr(start, lf - start));
                go_on = line(trim_cr(pending_));
                pending_.clear();
            }
            if (!go_on) return false;
            start = lf + 1;
        }
        return true;
    }
    // The last line, when the stream ended without a line feed after it.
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
    std::string pending_;
};

}  // namespace velmora
