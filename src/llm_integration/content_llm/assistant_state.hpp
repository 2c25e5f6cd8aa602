#pragma once
// The writing assistant's state inside a document editor, and the start of a
// generation on its own worker thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "editors/settings_editor/settings.hpp"

namespace velmora {

// A value shared between the GUI thread and the workers, behind its own lock.
// Copies share the one value.
template <class T>
class Shared {
public:
    class Guard {
    public:
        explicit Guard(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    Shared() : cell_(std::make_shared<Cell>()) {}
    Guard lock() const { return Guard(cell_->mutex, cell_->value); }
    bool shares_with(const Shared& other) const { return cell_ == other.cell_; }

private:
    struct Cell {
        std::mutex mutex;
        T value{};
    };
    std::shared_ptr<Cell> cell_;
};

enum class GenerationState : std::uint8_t {
    Idle = 0,
    Generating = 1,
    InsertRequested = 2,
    CancelRequested = 3,
};

inline bool generation_state_eq(GenerationState a, GenerationState b) { return a == b; }

// What sits behind the `state` lock: the state, and the number of the current
// generation. A worker whose number is no longer current leaves everything alone.
struct GenerationSlot {
    GenerationState state = GenerationState::Idle;
    std::uint64_t current = 0;
};

// A worker's end (under the `state` lock): back to `Idle`, except that an
// insert request the assistant step has not answered yet is left for it.
void end_generation(GenerationSlot& slot, std::uint64_t generation);

enum class ReasoningEffort : std::uint8_t { Minimal, Low, Medium, High };

inline constexpr ReasoningEffort REASONING_EFFORTS[] = {
    ReasoningEffort::Minimal, ReasoningEffort::Low, ReasoningEffort::Medium, ReasoningEffort::High};

std::string_view reasoning_effort_display(ReasoningEffort effort);
std::string_view reasoning_effort_json(ReasoningEffort effort);

struct AssistantState {
    bool open = true;
    std::string text;
    std::string instruction;
    std::uint64_t max_tokens = 2048;
    std::string context;
    float temperature = 0.7f;
    ReasoningEffort reasoning_effort = ReasoningEffort::Low;
    std::string model;
    Shared<std::string> reasoning;
    Shared<std::string> output;
    Shared<GenerationSlot> state;
};

AssistantState new_assistant_state(std::string text);
// Copies the GUI-thread fields; the copy shares reasoning, output and state.
AssistantState clone_assistant_state(const AssistantState& assistant);

// What the assistant step does with the requests the panel left in `state`.
// "Stop" and "Cancel" are set by the panel under the `state` lock it holds.
void request_stop(GenerationSlot& slot);
// Discards what was generated, then asks the running generation to stop.
void request_cancel(AssistantState& assistant, GenerationSlot& slot);
void request_insert(GenerationSlot& slot);
// Empties the generated text, then the reasoning (the caller may hold `state`).
void clear_generated(AssistantState& assistant);
// Answers an insert or cancel request: appends the generated text to `content`
// on an insert (returns true then), and leaves the state `Idle`. Takes one lock
// at a time; the caller holds none.
bool answer_assistant_requests(AssistantState& assistant, std::string& content);

}  // namespace velmora
