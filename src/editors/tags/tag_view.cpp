#include "editors/tags/tag_view.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include <imgui.h>

#include "editors/common/editor_common_view.hpp"
#include "ui/form_widgets.hpp"
#include "ui/icons.hpp"
#include "ui/widgets.hpp"

namespace velmora {

namespace {

constexpr float chip_outline_width = 2.0f;
constexpr float chip_rounding = 4.0f;

ui::ChipStyle chip_style(const Tag& tag) {
    return {.outline = ui::to_draw_color(tag.color), .outline_width = chip_outline_width, .rounding = chip_rounding};
}

const ui::Shadow removable_chip_shadow{ImVec2(2.0f, 2.0f), 16.0f, 0.0f, IM_COL32(0, 0, 0, 180)};

void strong_grid_row(std::string_view label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ui::strong_label(label);
    ImGui::TableNextColumn();
}

// The combo's face: wide enough for the name and the arrow, however narrow the column.
void combo_width(std::string_view preview) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float text = ImGui::CalcTextSize(preview.data(), preview.data() + preview.size()).x;
    ImGui::SetNextItemWidth(std::max(text + ImGui::GetFrameHeight() + style.FramePadding.x * 2.0f, 120.0f));
}

// What removable_tag_chip takes: its remove button, a spacing, the name.
float removable_tag_chip_width(const Tag& tag) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return ui::text_width(ICON_CHIP_REMOVE) + style.FramePadding.x * 2.0f + style.ItemSpacing.x + ui::text_width(tag.name);
}

}  // namespace

void show_tag_editor(Tag& tag) {
    editor_header(tag.saved, tag.id, tag.name);
    if (tag.error) show_error_window(*tag.error);
    if (save_shortcut_pressed()) {
        if (auto saved = save_tag(tag); !saved) tag.error = new_error_popup("Failed to save tag: " + saved.error().text);
    }
    if (ui::begin_striped_grid("tag_grid")) {
        bool changed = false;
        strong_grid_row("Name");
        ui::fill_line_width();
        changed |= ui::text_edit_frameless("##Name", tag.name, "");
        strong_grid_row("Description");
        ui::fill_line_width();
        changed |= ui::text_edit_frameless("##Description", tag.description, "");
        strong_grid_row("Color");
        changed |= ui::premultiplied_color_button("##Color", tag.color);
        ui::end_striped_grid();
        if (changed) tag.saved = false;
    }
}

bool tag_chip(const Tag& tag) { return ui::chip(tag.name, chip_style(tag)); }

bool removable_tag_chip(const Tag& tag) {
    ui::Scope scope(tag.name);
    ui::begin_chip_frame(chip_style(tag), removable_chip_shadow);
    const bool removed = ui::frameless_button(ICON_CHIP_REMOVE);
    ImGui::SameLine();
    ui::strong_label(tag.name);
    ui::end_chip_frame();
    return removed;
}

void tag_list_editor(std::vector<std::string>& tags, bool* saved) {
    std::ranges::sort(tags);  // std::string compares as unsigned bytes: UTF-8 order
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());

    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("new_tag");
    std::size_t index = static_cast<std::size_t>(std::max(storage->GetInt(key, 0), 0));

    const auto listed = load_all_tags();
    const std::vector<Tag> none;
    const std::vector<Tag>& available = listed ? *listed : none;

    bool changed = false;
    std::vector<std::size_t> to_remove;
    if (!listed) {
        ImGui::AlignTextToFramePadding();
        ui::label("Tags cannot be read: " + listed.error().text);
    } else if (available.empty()) {
        ImGui::AlignTextToFramePadding();
        ui::label("No tags available");
    } else {
        // An index left past the end by tags removed since shows the first tag;
        // "Add" still waits for a new pick.
        const Tag& shown = available[index < available.size() ? index : 0];
        combo_width(shown.name);
        if (ui::begin_combo("##new_tag", shown.name)) {
            for (std::size_t i = 0; i < available.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                if (tag_chip(available[i])) {
                    index = i;
                    ImGui::CloseCurrentPopup();
                }
                ImGui::PopID();
            }
            ui::end_combo();
        }
    }
    // Chips that would pass the row's right edge start the next line.
    ui::ButtonRow row(true);
    if (row.button("Add") && index < available.size()) {
        tags.push_back(available[index].id);
        index = 0;
        changed = true;
    }
    storage->SetInt(key, static_cast<int>(index));

    for (std::size_t position = 0; position < tags.size(); ++position) {
        auto tag = load_tag(tags[position]);
        if (!tag) {
            // While the folder cannot be read, every tag would fail: dropping
            // them all would lose the record's tags.
            if (listed) to_remove.push_back(position);
            continue;
        }
        row.place(removable_tag_chip_width(*tag));
        ImGui::PushID(static_cast<int>(position));
        if (removable_tag_chip(*tag)) to_remove.push_back(position);
        ImGui::PopID();
    }
    if (!to_remove.empty()) {
        changed = true;
        // Highest first, so the positions still to go keep naming the same identifiers.
        for (auto it = to_remove.rbegin(); it != to_remove.rend(); ++it)
            tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    if (changed && saved != nullptr) *saved = false;
}

}  // namespace velmora
