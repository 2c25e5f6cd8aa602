#include "main/item_editor_view.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <imgui.h>

#include "editors/asset_editor/asset_view.hpp"
#include "editors/note_editor/note_view.hpp"
#include "editors/object_editor/object_view.hpp"
#include "editors/tags/tag_view.hpp"
#include "editors/template_editor/template_view.hpp"
#include "ui/widgets.hpp"

namespace velmora {

namespace {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

constexpr const char* empty_message = "No template loaded to edit.";

// An editor taller than the panel scrolls, by wheel and by bar.
template <class Body>
void in_scroll_area(const char* id, Body body) {
    ui::begin_scroll_area(id, ui::ScrollDirections::vertical);
    body();
    ui::end_scroll_area();
}

}  // namespace

void show_item_editor(ItemEditor& slot, Explorer& explorer) {
    // Applied once the view has returned, so no view's record goes away under it.
    std::optional<ItemEditor> replacement;
    std::visit(Overloaded{
                   [&](std::unique_ptr<Template>& tmpl) { show_template_editor(*tmpl, replacement); },
                   [&](std::unique_ptr<ObjectInstance>& object) {
                       // Read anew on every frame, so the rows follow the template's file.
                       const auto tmpl = load_template(object->template_id);
                       const std::vector<ObjectInstance> objects = explorer_objects(explorer);
                       in_scroll_area("object_editor", [&] {
                           show_object_body(*object, tmpl ? &*tmpl : nullptr, objects, replacement);
                       });
                   },
                   [](std::unique_ptr<Note>& note) { in_scroll_area("note_editor", [&] { show_note_editor(*note); }); },
                   [](Tag& tag) { in_scroll_area("tag_editor", [&] { show_tag_editor(tag); }); },
                   [](std::unique_ptr<AssetEditor>& asset) {
                       in_scroll_area("asset_editor", [&] { show_asset_editor(*asset); });
                   },
                   [&slot](EmptyEditor&) { show_empty_editor(slot); },
               },
               slot);
    if (replacement) slot = std::move(*replacement);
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
