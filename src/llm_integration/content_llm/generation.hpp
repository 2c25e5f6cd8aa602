#pragma once
// A generation's worker: what it is handed, and its body.
#include <string>

#include "editors/settings_editor/settings.hpp"
#include "llm_integration/content_llm/assistant_state.hpp"
#include "llm_integration/content_llm/chat_client.hpp"

namespace velmora {

// Everything a worker needs, owned by the worker alone.
struct GenerationSnapshot {
    std::string ai_context;
    std::string context;
    std::string text;
    std::string instruction;
    ProjectSettings settings;
    RequestSettings request;
    GenerationHandles handles;
};

// Called on the GUI thread while the caller holds the `state` lock; `slot` is
// the value behind that lock. Empties `output`, keeps `reasoning`, starts a
// worker that is never joined. `options` are the client's (tests and the bench
// give a short wait bound, other output streams, a call at the worker's end).
void start_generation(AssistantState& assistant, GenerationSlot& slot, const ProjectSettings& settings,
                      StreamOptions options = {});

void generation_thread(GenerationSnapshot snapshot, const StreamOptions& options = {});

}  // namespace velmora
