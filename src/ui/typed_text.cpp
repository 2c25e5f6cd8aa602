/*
 * Keeps a queue of whole typed code points for each ImGui context, next to ImGui's own input
 * queue. queue_of finds a context's queue or makes one, and when it makes one it adds two hooks to
 * the context: one empties the queue after each frame ends, the other removes it when the context
 * shuts down. A typed character goes into both queues. Reading and taking act on the current
 * context, GImGui.
 */
#include "ui/typed_text.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/text_model.hpp"

namespace velmora::ui {

namespace {

struct Queue {
    ImGuiContext* context;
    std::u32string typed;
};
// One per context: the tests run several.
std::vector<Queue> queues;

void clear_queue(ImGuiContext* context, ImGuiContextHook*) {
    for (Queue& q : queues)
        if (q.context == context) q.typed.clear();
}

void forget_queue(ImGuiContext* context, ImGuiContextHook*) {
    std::erase_if(queues, [&](const Queue& q) { return q.context == context; });
}

// There is no queue without a current context. The two hooks are added only when a queue is first
// made, so each context gets one pair.
Queue* queue_of(ImGuiContext* context, bool create) {
    if (context == nullptr) return nullptr;
    for (Queue& q : queues)
        if (q.context == context) return &q;
    if (!create) return nullptr;
    ImGuiContextHook end_frame;
    end_frame.Type = ImGuiContextHookType_EndFramePost;
    end_frame.Callback = clear_queue;
    ImGui::AddContextHook(context, &end_frame);
    ImGuiContextHook shutdown;
    shutdown.Type = ImGuiContextHookType_Shutdown;
    shutdown.Callback = forget_queue;
    ImGui::AddContextHook(context, &shutdown);
    return &queues.emplace_back(Queue{context, {}});
}

}  // namespace

void add_typed_character(char32_t c) {
    Queue* q = queue_of(GImGui, true);
    // With no current context nothing is queued. A zero code point goes into neither queue.
    if (q == nullptr || c == 0) return;
    q->typed += c;
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned int>(c));
}

void add_typed_text(std::string_view utf8) {
    // next_char steps past one character, counting a malformed byte as one, so i rises until it
    // reaches the text's size.
    for (std::size_t i = 0; i < utf8.size(); i = text::next_char(utf8, i)) add_typed_character(text::char_at(utf8, i));
}

std::u32string_view typed_characters() {
    const Queue* q = queue_of(GImGui, false);
    return q != nullptr ? std::u32string_view(q->typed) : std::u32string_view();
}

void take_typed_characters() {
    if (Queue* q = queue_of(GImGui, false)) q->typed.clear();
    // ImGui's queue is emptied as well, so ImGui's own widgets do not also take these characters
    // in this frame.
    if (GImGui != nullptr) ImGui::GetIO().InputQueueCharacters.resize(0);
}

}  // namespace velmora::ui
