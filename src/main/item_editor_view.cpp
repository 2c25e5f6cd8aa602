#include "main/item_editor_view.hpp"

#include <algorithm>

#include <imgui.h>

#include "editors/tags/tag_view.hpp"
#include "ui/widgets.hpp"

namespace velmora {

namespace {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

constexpr const char* empty_message = "No template loaded to edit.";

}  // namespace

void show_item_editor(ItemEditor& slot, Explorer& explorer) {
    (void)explorer;  // the object editor's link fields list the explorer's objects
    // The views of the record kinds join here as they land; until then their
    // slots draw nothing.
    std::visit(Overloaded{
                   [](std::unique_ptr<Template>&) {},
                   [](std::unique_ptr<ObjectInstance>&) {},
                   [](std::unique_ptr<Note>&) {},
                   [](Tag& tag) { show_tag_editor(tag); },
                   [](std::unique_ptr<AssetEditor>&) {},
                   [&slot](EmptyEditor&) { show_empty_editor(slot); },
               },
               slot);
}

void show_empty_editor(ItemEditor& slot) {
    // Centred on both axes, each widget as wide as the area.
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float block = ImGui::GetTextLineHeight() + style.ItemSpacing.y + ImGui::GetFrameHeight();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (avail.y - block) * 0.5f));
    const float text_width = ImGui::CalcTextSize(empty_message).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail.x - text_width) * 0.5f));
    ui::label(empty_message);
    if (ui::button("Back", ImVec2(avail.x, 0.0f))) slot = EmptyEditor{};
}

}  // namespace velmora
