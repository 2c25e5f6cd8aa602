#include "editors/common/editor_common_view.hpp"

#include <algorithm>
#include <cfloat>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/fonts.hpp"
#include "ui/icons.hpp"
#include "ui/text_model.hpp"
#include "ui/widgets.hpp"

namespace velmora {

namespace {

const ImVec4 saved_color(0.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 unsaved_color(1.0f, 1.0f, 0.0f, 1.0f);

// ImGui 1.86 has no ImGuiKey_S: the GLFW backend fills io.KeysDown by GLFW key code.
constexpr int key_s = 83;  // GLFW_KEY_S

// A name longer than a row can show costs the header no more than this many
// characters: the rest is cut off with "…".
constexpr std::size_t header_name_characters = 1000;

std::string shown_name(std::string_view name) {
    std::size_t end = 0;
    for (std::size_t n = 0; n < header_name_characters && end < name.size(); ++n) end = ui::text::next_char(name, end);
    if (end == name.size()) return std::string(name);
    return std::string(name.substr(0, end)) + "\u2026";
}

}  // namespace

void editor_header(bool saved, std::string_view id, std::string_view name) {
    ui::Scope scope("editor_header");
    const float inner_width = ui::begin_frame_group();
    if (ui::begin_horizontal_scroll("header_row", ImVec2(inner_width, ImGui::GetFrameHeight()))) {
        ImGui::AlignTextToFramePadding();
        ui::strong_label(shown_name(name));
        ImGui::SameLine();
        if (saved) {
            ui::colored_label(saved_color, ICON_CHECK " Saved");
        } else {
            ui::colored_label(unsaved_color, "* Unsaved");
        }
        ImGui::SameLine();
        // A fixed ImGui id, so the button stays the same item whatever the id text.
        std::string id_label = "[id: ";
        id_label.append(id);
        id_label.append("]###copy_id");
        if (ui::frameless_button(id_label)) ImGui::SetClipboardText(std::string(id).c_str());
        ui::hover_text(ICON_COPY " Click id to copy!");
    }
    ui::end_horizontal_scroll();
    ui::end_frame_group();
}

void show_error_window(ErrorPopup& popup) {
    if (!popup.open) return;
    ImGui::SetNextWindowSize(ImVec2(ERROR_WINDOW_WIDTH, ERROR_WINDOW_HEIGHT), ImGuiCond_FirstUseEver);
    // At least as tall as the message wrapped to the window's width needs (no
    // taller than the main window); the writer may still make it taller or wider.
    const ImGuiWindow* shown = ImGui::FindWindowByName("Error");
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = shown != nullptr ? shown->SizeFull.x : ERROR_WINDOW_WIDTH;
    const std::string drawable = ui::drawable_text(popup.message);
    const float text_height = ImGui::CalcTextSize(drawable.c_str(), drawable.c_str() + drawable.size(), false,
                                                  std::max(width - style.WindowPadding.x * 2.0f, 1.0f)).y;
    const float needed = ImGui::GetFrameHeight() + text_height + style.WindowPadding.y * 2.0f;
    const float room = ImGui::GetMainViewport()->WorkSize.y;
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, std::min(std::max(needed, ERROR_WINDOW_HEIGHT), room)),
                                        ImVec2(FLT_MAX, FLT_MAX));
    if (ImGui::Begin("Error", &popup.open)) ui::wrapped_label(popup.message);
    ImGui::End();
}

bool save_shortcut_pressed() {
    return ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(key_s, true);
}

}  // namespace velmora
