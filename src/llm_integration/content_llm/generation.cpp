/*
 * Starts a generation. start_generation copies everything a worker needs into a
 * GenerationSnapshot, takes the next generation number, empties the output and launches a detached
 * thread running generation_thread. The worker joins the project's AI context and the assistant's
 * context into the general instructions and streams the continuation. On an error it reports the
 * error and ends its generation, then calls `finished`.
 */
#include "llm_integration/content_llm/generation.hpp"

#include <cstdlib>
#include <iostream>
#include <system_error>
#include <thread>
#include <utility>

namespace velmora {

void start_generation(AssistantState& assistant, GenerationSlot& slot, const ProjectSettings& settings,
                      StreamOptions options) {
    GenerationSnapshot snapshot;
    snapshot.context = assistant.context;
    snapshot.text = assistant.text;
    snapshot.instruction = assistant.instruction;
    snapshot.settings = clone_project_settings(settings);
    snapshot.ai_context = snapshot.settings.ai_context;
    snapshot.request.model = assistant.model.empty() ? std::nullopt : std::optional<std::string>(assistant.model);
    snapshot.request.max_tokens = assistant.max_tokens;
    snapshot.request.temperature = assistant.temperature;
    snapshot.request.reasoning_effort = assistant.reasoning_effort;
    // A worker still running for an earlier generation sees this number change
    // and ends at its next line without touching the shared values.
    snapshot.handles = {assistant.output, assistant.reasoning, assistant.state, ++slot.current};
    assistant.output.lock()->clear();
    try {
        // std::thread stores its own copies of the snapshot and the options, so the reference
        // generation_thread receives stays valid for the worker's whole life.
        std::thread(generation_thread, std::move(snapshot), std::move(options)).detach();
    } catch (const std::system_error& e) {
        std::cerr << "failed to spawn thread: " << e.what() << std::endl;
        std::abort();
    }
}

void generation_thread(GenerationSnapshot snapshot, const StreamOptions& options) {
    // Example: an AI context "Fantasy" and a context "Chapter 2" give "Fantasy\nChapter 2".
    std::string general = std::move(snapshot.ai_context);
    general += '\n';
    general += snapshot.context;
    Status done = stream_continuation(general, snapshot.text, snapshot.instruction, snapshot.request,
                                      std::move(snapshot.settings), snapshot.handles, options);
    if (!done) {
        *options.err << "Error in content generation: " << done.error().message() << std::endl;
        end_generation(*snapshot.handles.state.lock(), snapshot.handles.generation);
    }
    if (options.finished) options.finished();
}

}  // namespace velmora
