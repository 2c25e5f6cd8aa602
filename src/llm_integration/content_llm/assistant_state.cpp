/*
 * Turns a reasoning effort into its display or JSON name, builds and copies assistant state, and
 * moves the generation slot between its states. The panel sets requests under the `state` lock,
 * workers end through end_generation, and answer_assistant_requests clears insert and cancel back
 * to Idle.
 */
#include "llm_integration/content_llm/assistant_state.hpp"

#include <utility>

namespace velmora {

std::string_view reasoning_effort_display(ReasoningEffort effort) {
    switch (effort) {
    case ReasoningEffort::Minimal: return "Minimal";
    case ReasoningEffort::Low: return "Low";
    case ReasoningEffort::Medium: return "Medium";
    case ReasoningEffort::High: return "High";
    }
    // A value outside the four enumerators comes out as "Low".
    return "Low";
}

std::string_view reasoning_effort_json(ReasoningEffort effort) {
    switch (effort) {
    case ReasoningEffort::Minimal: return "minimal";
    case ReasoningEffort::Low: return "low";
    case ReasoningEffort::Medium: return "medium";
    case ReasoningEffort::High: return "high";
    }
    return "low";
}

AssistantState new_assistant_state(std::string text) {
    AssistantState assistant;
    assistant.text = std::move(text);
    return assistant;
}

AssistantState clone_assistant_state(const AssistantState& assistant) { return assistant; }

void end_generation(GenerationSlot& slot, std::uint64_t generation) {
    // For example, generation 3 ending after 4 has started leaves the slot untouched.
    if (slot.current != generation) return;
    if (slot.state != GenerationState::InsertRequested) slot.state = GenerationState::Idle;
}

void request_stop(GenerationSlot& slot) { slot.state = GenerationState::Idle; }

void request_cancel(AssistantState& assistant, GenerationSlot& slot) {
    clear_generated(assistant);
    // clear_generated locks only output and reasoning, so it runs while the caller holds `state`.
    slot.state = GenerationState::CancelRequested;
}

void request_insert(GenerationSlot& slot) { slot.state = GenerationState::InsertRequested; }

void clear_generated(AssistantState& assistant) {
    assistant.output.lock()->clear();
    assistant.reasoning.lock()->clear();
}

bool answer_assistant_requests(AssistantState& assistant, std::string& content) {
    bool insert;
    {
        // The scope releases `state` before output is locked, so no two locks are held at once.
        auto slot = assistant.state.lock();
        insert = slot->state == GenerationState::InsertRequested;
    }
    bool cancel = false;
    if (insert) {
        content += *assistant.output.lock();
    } else {
        cancel = assistant.state.lock()->state == GenerationState::CancelRequested;
    }
    // Each of the three locks is taken separately, so the state is re-locked here to write Idle.
    if (insert || cancel) assistant.state.lock()->state = GenerationState::Idle;
    return insert;
}

}  // namespace velmora
