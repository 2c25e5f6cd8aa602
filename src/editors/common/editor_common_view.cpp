#include "editors/common/editor_common_view.hpp"

#include <string>

#include <imgui.h>

#include "ui/icons.hpp"
#include "ui/widgets.hpp"

namespace velmora {

namespace {

const ImVec4 saved_color(0.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 unsaved_color(1.0f, 1.0f, 0.0f, 1.0f);

// ImGui 1.86 has no ImGuiKey_S: the GLFW backend fills io.KeysDown by GLFW key code.
constexpr int key_s = 83;  // GLFW_KEY_S

}  // namespace

void editor_header(bool saved, std::string_view id, std::string_view name) {
    ui::Scope scope("editor_header");
    const float inner_width = ui::begin_frame_group();
    if (ui::begin_horizontal_scroll("header_row", ImVec2(inner_width, ImGui::GetFrameHeight()))) {
        ImGui::AlignTextToFramePadding();
        ui::strong_label(name);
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
    ImGui::SetNextWindowSize(ImVec2(200.0f, 100.0f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Error", &popup.open)) ui::label(popup.message);
    ImGui::End();
}

bool save_shortcut_pressed() {
    return ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(key_s, true);
}

}  // namespace velmora
