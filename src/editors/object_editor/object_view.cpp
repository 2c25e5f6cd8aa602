/*
 * Draws the object editor: header, a toolbar that saves, copies or deletes, then name, tags and
 * one collapsible section per template field inside a vertical scroll area. Each field value gets
 * a widget chosen by its type, and any edit clears the object's saved flag, which the header
 * shows. Link fields choose among the project's objects through a combo whose position lives in
 * ImGui's state storage. Linked objects are read from disk each frame to show their names. Copy
 * and delete hand over to another editor through the replacement out-parameter.
 */
#include "editors/object_editor/object_view.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "editors/asset_editor/asset.hpp"
#include "editors/common/editor_common_view.hpp"
#include "editors/common/record_actions.hpp"
#include "editors/tags/tag_view.hpp"
#include "store/files.hpp"
#include "ui/date_picker.hpp"
#include "ui/form_widgets.hpp"
#include "ui/image.hpp"
#include "ui/inputs.hpp"
#include "ui/widgets.hpp"

namespace velmora {

namespace {

// Width cap for image-field pictures.
constexpr float max_picture_width = 256.0f;

// The project's objects in a drop-down list; the chosen position is kept under
// "new_object" in this field's scope. Returns the object chosen, or null when
// the list is empty or the remembered position is past its end.
const ObjectInstance* object_picker(const std::vector<ObjectInstance>& objects) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("new_object");
    // Defaults to 0, so the first object is preselected before anything is chosen.
    int index = storage->GetInt(key, 0);
    if (objects.empty()) {
        ImGui::AlignTextToFramePadding();
        ui::label("No objects available");
        return nullptr;
    }
    // The remembered position can outlive a list that shrank; the combo then shows the first name
    // and marks none.
    const bool in_list = index >= 0 && static_cast<std::size_t>(index) < objects.size();
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 12.0f);
    if (ui::begin_combo("##new_object", objects[in_list ? static_cast<std::size_t>(index) : 0].name)) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (ui::combo_entry(objects[i].name, in_list && i == static_cast<std::size_t>(index)))
                index = static_cast<int>(i);
            ImGui::PopID();
        }
        ui::end_combo();
    }
    storage->SetInt(key, index);
    // Still past the end when the list shrank and nothing was chosen this frame, so "Add" and
    // "Set" do nothing until a new choice.
    if (index < 0 || static_cast<std::size_t>(index) >= objects.size()) return nullptr;
    return &objects[static_cast<std::size_t>(index)];
}

// Each linked object's name with its remove button, then the picker with "Add".
void links_widget(std::vector<std::string>& object_ids, const std::vector<ObjectInstance>& objects, bool& saved) {
    // The erase waits until after the loop so the rows drawn this frame keep their positions.
    std::optional<std::size_t> removed;
    for (std::size_t i = 0; i < object_ids.size(); ++i) {
        // Scoped by position so each row's "Remove" button has its own id.
        ui::Scope scope(std::to_string(i));
        if (ui::button("Remove")) removed = i;
        ImGui::SameLine();
        // Reads the linked file every frame; an identifier whose file is missing or unreadable is
        // shown dimmed as raw text.
        if (auto linked = load_object(object_ids[i])) {
            ui::strong_label(linked->name);
        } else {
            ui::weak_label(object_ids[i]);
        }
    }
    if (removed) {
        object_ids.erase(object_ids.begin() + static_cast<std::ptrdiff_t>(*removed));
        saved = false;
    }
    const ObjectInstance* chosen = object_picker(objects);
    ui::ButtonRow row(true);
    if (row.button("Add") && chosen != nullptr) {
        object_ids.push_back(chosen->id);
        saved = false;
    }
}

void show_toolbar(ObjectInstance& object, std::optional<ItemEditor>& replacement) {
    ui::ButtonRow row;
    if (row.button("Save")) report_save(save_object(object));
    if (row.button("Create Copy")) {
        ObjectInstance copy = copy_object_for_editing(object);
        // The copy is saved at once under a fresh identifier, e.g. "Tree" becomes "Tree (Copy)";
        // the editor switches to it only if that save succeeds.
        copy.id = new_id();
        copy.name = object.name + " (Copy)";
        if (report_save(save_object(copy))) replacement = item_editor_for_object(std::move(copy));
    }
    if (row.button("Delete")) {
        // If deletion fails, the editor stays on the object.
        if (delete_record(OBJECTS_FOLDER, object.id)) replacement = EmptyEditor{};
    }
}

void show_field_rows(ObjectInstance& object, const Template& tmpl, const std::vector<ObjectInstance>& objects) {
    for (std::size_t i = 0; i < tmpl.fields.size(); ++i) {
        const FieldDefinition& field = tmpl.fields[i];
        auto value = object.fields.find(field.name);
        // Fields the template defines but the object lacks are skipped, not added; values for
        // names the template lacks are never shown.
        if (value == object.fields.end()) continue;
        const std::string key = "field_" + field.name;
        ui::Scope scope(key);
        // The scope is pushed first, so each field name has its own open state.
        if (!ui::collapsing_section(key, field.name, true)) continue;
        if (field.description) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            ui::italic_label(*field.description);
            ImGui::PopStyleColor();
        }
        ui::separator();
        // Two definitions of one name show the same value twice; their widgets
        // must still be told apart.
        ImGui::PushID(static_cast<int>(i));
        // The widgets clear object.saved themselves when edited.
        field_value_widget(value->second, object.saved, objects);
        ImGui::PopID();
        ui::separator();
    }
}

}  // namespace

void show_object_body(ObjectInstance& object, const Template* tmpl, const std::vector<ObjectInstance>& objects,
                      std::optional<ItemEditor>& replacement) {
    // Checked before the header, so this frame's header shows the outcome of the save.
    if (save_shortcut_pressed()) report_save(save_object(object));
    editor_header(object.saved, object.id, object.name);
    show_toolbar(object, replacement);
    ui::separator();

    ui::begin_scroll_area("object_rows", ui::ScrollDirections::vertical);
    if (ui::collapsing_section("Name", "Name", true)) {
        ui::Scope scope("Name");
        ui::separator();
        ui::fill_line_width();
        if (ui::text_edit_frameless("##name", object.name, "")) object.saved = false;
        ui::separator();
    }
    if (ui::collapsing_section("Tags", "Tags", true)) {
        ui::Scope scope("Tags");
        ui::separator();
        tag_list_editor(object.tags, &object.saved);
        ui::separator();
    }
    // Without a template, only the name and tags can be edited, and the missing identifier is
    // shown.
    if (tmpl != nullptr) {
        show_field_rows(object, *tmpl, objects);
    } else {
        ui::label("Template not found: " + object.template_id);
    }
    ui::end_scroll_area();
}

void field_value_widget(FieldValue& value, bool& saved, const std::vector<ObjectInstance>& objects) {
    bool changed = false;
    // Dispatches on the held alternative; the last branch takes every alternative not named above,
    // drawn as a list of links.
    std::visit(
        [&](auto& held) {
            using V = std::remove_cvref_t<decltype(held)>;
            if constexpr (std::is_same_v<V, field_value::Image>) {
                image_field_widget(held.asset, saved);
            } else if constexpr (std::is_same_v<V, field_value::SingleLine>) {
                ui::fill_line_width();
                changed = ui::text_edit_frameless("##text", held.text, "");
            } else if constexpr (std::is_same_v<V, field_value::MultiLine>) {
                changed = ui::text_edit_multiline("##text", held.text, "", 5);
            } else if constexpr (std::is_same_v<V, field_value::Date>) {
                changed = ui::date_picker_button("date", held.date);
            } else if constexpr (std::is_same_v<V, field_value::Number>) {
                changed = ui::drag_value("##number", held.number, 0.1f);
            } else if constexpr (std::is_same_v<V, field_value::Link>) {
                link_value_widget(held.object_id, objects, saved);
            } else {
                links_widget(held.object_ids, objects, saved);
            }
        },
        value);
    // Image and link widgets clear saved themselves; changed only gathers the text, date and
    // number edits.
    if (changed) saved = false;
}

void image_field_widget(std::string& asset, bool& saved) {
    // Hover is only known after drawing, so these flags carry last frame's hover into this frame's
    // choice.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID hovered_key = ImGui::GetID("is_hovered");
    const ImGuiID area_key = ImGui::GetID("area_hovered");
    // The name exactly as typed; names that leave the assets folder name no file.
    const auto path = shown_asset_file(asset);
    const bool exists = path.has_value();
    // A box not drawn loses the keyboard, and with it what is typed next.
    const bool focused = ImGui::GetActiveID() == ImGui::GetID("##asset");
    // The box shows while the name is empty, being typed, hovered or naming no file; otherwise
    // only the picture shows, and hovering it brings the box back.
    const bool edit =
        asset.empty() || focused || storage->GetBool(area_key) || storage->GetBool(hovered_key) || !exists;

    ImGui::BeginGroup();
    if (edit) {
        ui::fill_line_width();
        if (ui::text_edit_frameless("##asset", asset, "Asset name (ignore file extension)")) saved = false;
        storage->SetBool(hovered_key, ImGui::IsItemHovered());
    }
    if (exists) ui::image(path->native(), *path, max_picture_width);
    ImGui::EndGroup();
    // Tested on the whole group, even while an item is active, so moving from the picture to the
    // box keeps edit mode.
    storage->SetBool(area_key, ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem));
}

void link_value_widget(std::string& object_id, const std::vector<ObjectInstance>& objects, bool& saved) {
    // An empty identifier means no link, so no name is shown; a link whose file won't load shows
    // none either.
    if (!object_id.empty()) {
        if (auto linked = load_object(object_id)) ui::strong_label(linked->name);
    }
    link_field_widget(object_id, objects, saved);
}

void link_field_widget(std::string& object_id, const std::vector<ObjectInstance>& objects, bool& saved) {
    const ObjectInstance* chosen = object_picker(objects);
    ui::ButtonRow row(true);
    // Only sets when the picker has a valid choice.
    if (row.button("Set") && chosen != nullptr) {
        object_id = chosen->id;
        saved = false;
    }
    if (row.button("Remove")) {
        // Cleared to empty, which link_value_widget treats as no link.
        object_id.clear();
        saved = false;
    }
}

}  // namespace velmora
