#include "main/unsaved_changes_view.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "ui/widgets.hpp"

namespace velmora {

namespace {

const ImVec4 error_color(1.0f, 0.4f, 0.4f, 1.0f);
// The modal keeps one width and its top edge, and shows a failed save's line
// under its buttons: nothing moves under the pointer when that line appears.
constexpr float modal_width = 480.0f;
constexpr float modal_margin = 20.0f;

bool drops_item(const GuardedStep& step) { return step.item.has_value() || step.close_window; }

bool drops_document(const GuardedStep& step) {
    return step.document.has_value() || step.close_document || step.close_window;
}

bool item_at_stake(App& app, const GuardedStep& step) {
    return drops_item(step) && holds_edits(app.guard.item, app.item_editor);
}

bool document_at_stake(App& app, const GuardedStep& step) {
    return drops_document(step) && holds_edits(app.guard.document, app.content_editor);
}

void go_on(App& app, GuardedStep step) {
    if (step.item) {
        app.item_editor = std::move(*step.item);
        reset_baseline(app.guard.item, app.item_editor);
    }
    if (step.document) {
        app.content_editor = std::move(*step.document);
        reset_baseline(app.guard.document, app.content_editor);
    }
    if (step.close_document) app.content_editor.open = false;
    if (step.close_window) app.closing = true;
}

// Ends the wait: the step goes on, or with `go` false is dropped.
void finish(App& app, bool go) {
    GuardedStep step = std::move(*app.guard.waiting);
    app.guard.waiting.reset();
    app.guard.errors.clear();
    if (go) go_on(app, std::move(step));
}

// Saves each record at stake. A record that saved is no longer at stake, and
// one the step would open anew in its place stays as it is, now equal to its file.
void save_at_stake(App& app, GuardedStep& step) {
    UnsavedGuard& guard = app.guard;
    guard.errors.clear();
    if (item_at_stake(app, step)) {
        if (auto line = save_editor_record(app.item_editor)) {
            guard.errors.push_back(std::move(*line));
        } else {
            reset_baseline(guard.item, app.item_editor);
            if (step.item && editor_identity(*step.item) == editor_identity(app.item_editor)) step.item.reset();
        }
    }
    if (document_at_stake(app, step)) {
        if (auto line = save_editor_record(app.content_editor)) {
            guard.errors.push_back(std::move(*line));
        } else {
            reset_baseline(guard.document, app.content_editor);
            if (step.document && editor_identity(*step.document) == editor_identity(app.content_editor))
                step.document.reset();
        }
    }
}

enum class Answer { none, save, discard, cancel };

// Enter saves and Escape cancels, as the buttons do; held keys answer once.
Answer answer_by_key() {
    const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); };
    if (pressed(ImGuiKey_Escape)) return Answer::cancel;
    if (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)) return Answer::save;
    return Answer::none;
}

// The modal's body; the answer clicked or keyed in this frame.
Answer show_modal_body(const std::vector<std::string>& labels, const std::vector<std::string>& errors) {
    ImGui::PushTextWrapPos(0.0f);  // at the window's edge
    ui::label("Edits that are not saved yet:");
    for (const std::string& label : labels) ui::strong_label(label);
    ui::separator();
    Answer answer = Answer::none;
    if (ui::button("Save")) answer = Answer::save;
    ImGui::SameLine();
    if (ui::button("Discard")) answer = Answer::discard;
    ImGui::SameLine();
    if (ui::button("Cancel")) answer = Answer::cancel;
    for (const std::string& line : errors) ui::colored_label(error_color, line);
    ImGui::PopTextWrapPos();
    if (answer == Answer::none) answer = answer_by_key();
    return answer;
}

void show_modal(App& app) {
    UnsavedGuard& guard = app.guard;
    GuardedStep& step = *guard.waiting;
    std::vector<std::string> labels;
    if (item_at_stake(app, step)) labels.push_back(record_label(app.item_editor));
    if (document_at_stake(app, step)) labels.push_back(record_label(app.content_editor));
    // Saved meanwhile (Ctrl+S reaches the editors under the modal): nothing left to ask.
    if (labels.empty()) {
        if (ImGui::IsPopupOpen(UNSAVED_CHANGES_TITLE)) {
            if (ImGui::BeginPopupModal(UNSAVED_CHANGES_TITLE)) {
                ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
        }
        finish(app, true);
        return;
    }

    if (!ImGui::IsPopupOpen(UNSAVED_CHANGES_TITLE)) ImGui::OpenPopup(UNSAVED_CHANGES_TITLE);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float width = std::clamp(display.x - 2.0f * modal_margin, 1.0f, modal_width);
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.25f), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Always);  // 0: as high as its content
    if (!ImGui::BeginPopupModal(UNSAVED_CHANGES_TITLE, nullptr,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings))
        return;
    const Answer answer = show_modal_body(labels, guard.errors);
    if (answer == Answer::save) save_at_stake(app, step);
    const bool resolved = (answer == Answer::save && guard.errors.empty()) || answer == Answer::discard ||
                          answer == Answer::cancel;
    if (resolved) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (resolved) finish(app, answer != Answer::cancel);
}

}  // namespace

bool request_step(App& app, GuardedStep step) {
    if (!item_at_stake(app, step) && !document_at_stake(app, step)) {
        go_on(app, std::move(step));
        return true;
    }
    app.guard.waiting = std::move(step);
    app.guard.errors.clear();
    return false;
}

void show_unsaved_changes_modal(App& app) {
    if (app.guard.waiting) show_modal(app);
    track_baseline(app.guard.item, app.item_editor);
    track_baseline(app.guard.document, app.content_editor);
}

}  // namespace velmora
