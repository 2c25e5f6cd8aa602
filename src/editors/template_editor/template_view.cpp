/*
 * Draws the template editor once per frame with immediate-mode ImGui calls, editing a Template in
 * place. show_template_editor first shows the error window and handles Ctrl+S. It then draws the
 * header, the toolbar, the name and description grid, a fixed Name section, one collapsible
 * section per field and the add-field form. Each widget that changes a stored member clears
 * `tmpl.saved`, and toolbar actions that leave the editor put the next editor in `replacement` for
 * the caller.
 */
#include "editors/template_editor/template_view.hpp"

#include <iostream>
#include <string>

#include <imgui.h>

#include "editors/common/editor_common_view.hpp"
#include "editors/common/record_actions.hpp"
#include "editors/object_editor/object_instance.hpp"
#include "store/files.hpp"
#include "ui/form_widgets.hpp"
#include "ui/icons.hpp"
#include "ui/widgets.hpp"

namespace velmora {

namespace {

constexpr const char* unsaved_template_message = "You must save the template before creating a new instance!";

// The rest of the grid cell, however narrow the panel.
void fill_cell() { ui::next_widget_size(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f)); }

// The kind drop-down of a field or of the new-field form. True when another kind was picked.
bool field_type_combo(const char* id, FieldType& type) {
    bool changed = false;
    fill_cell();
    if (ui::begin_combo(id, field_type_text(type))) {
        // The choices hold a Link without a template, so a Link that has a template id equals no
        // entry and none is highlighted. Picking Link from the list drops that template id.
        const auto choices = field_type_choices();
        for (std::size_t k = 0; k < choices.size(); ++k) {
            // Scopes each entry by its position so that it gets its own ImGui id.
            ImGui::PushID(static_cast<int>(k));
            if (ui::combo_entry(field_type_text(choices[k]), field_type_eq(choices[k], type))) {
                type = clone_field_type(choices[k]);
                changed = true;
            }
            ImGui::PopID();
        }
        ui::end_combo();
    }
    return changed;
}

bool frameless_line(const char* id, std::string& text) {
    fill_cell();
    return ui::text_edit_frameless(id, text, "");
}

void show_toolbar(Template& tmpl, std::optional<ItemEditor>& replacement) {
    ui::ButtonRow row;
    if (row.button("Save")) report_save(save_template(tmpl));
    // Saves a copy under a new id and the name plus " (Copy)", while `tmpl` stays open in the
    // editor unchanged.
    if (row.button("Create Copy")) {
        Template copy = copy_template_for_editing(tmpl);
        copy.id = new_id();
        copy.name = tmpl.name + " (Copy)";
        report_save(save_template(copy));
    }
    if (row.button("Delete")) {
        // The editor is replaced only when delete_record reported success.
        if (delete_record(TEMPLATES_FOLDER, tmpl.id)) replacement = EmptyEditor{};
    }
    if (row.button("Cancel")) {
        // A successful reload replaces the whole Template with the disk state, including `error`
        // and the add-form inputs.
        if (auto loaded = load_template(tmpl.id)) {
            tmpl = std::move(*loaded);
        } else {
            // Nothing to go back to: keep the edits rather than lose them.
            std::cerr << "Failed to reload: " << loaded.error().text << std::endl;
        }
    }
    if (row.button("Use Template")) {
        // Only a saved template opens an object editor. Otherwise the unsaved message becomes the
        // error popup, which show_template_editor draws from the next frame on.
        if (tmpl.saved) {
            replacement = item_editor_for_object(new_object_from_template(tmpl));
        } else {
            tmpl.error = new_error_popup(unsaved_template_message);
        }
    }
}

void show_name_and_description(Template& tmpl) {
    if (!ui::begin_striped_grid("template_grid")) return;
    ui::grid_row("Template Name:");
    if (frameless_line("##Template Name", tmpl.name)) tmpl.saved = false;
    ui::grid_row("Description:");
    // A missing description becomes an empty one so the text box has a string to edit. This alone
    // does not clear `saved`.
    if (!tmpl.description) tmpl.description.emplace();
    fill_cell();
    if (ui::text_edit_multiline("##Description", *tmpl.description, "", 1)) tmpl.saved = false;
    ui::end_striped_grid();
}

// What every object has besides its template's fields.
void show_fixed_name_section() {
    // Read-only rows that never touch the template.
    if (!ui::collapsing_section("Name", "Name", false)) return;
    ui::Scope scope("Name");
    if (!ui::begin_striped_grid("field_grid")) return;
    const char* rows[][2] = {
        {"Name:", "Name"}, {"Type:", "SingleLine"}, {"Required", ICON_CHECK}, {"Description:", "Object name"}};
    for (const auto& row : rows) {
        ui::grid_row(row[0]);
        ui::label(row[1]);
    }
    ui::end_striped_grid();
}

// One field's section; true when its remove button was clicked.
bool show_field_section(FieldDefinition& field, std::size_t index, bool& saved) {
    // The index scopes the widget ids, so two fields with the same name keep separate widget
    // state.
    const std::string key = "field_" + std::to_string(index);
    ui::Scope scope(key);
    bool remove = false;
    // `remove` is still returned when the section is closed.
    if (!ui::collapsing_section_with_button(key, field.name, true, ICON_CROSS, remove)) return remove;
    ui::separator();
    if (!ui::begin_striped_grid("field_grid")) return remove;
    bool changed = false;
    ui::grid_row("Name:");
    // `|=` still calls every widget, so all rows are drawn even after an earlier one reported a
    // change.
    changed |= frameless_line("##Name", field.name);
    ui::grid_row("Type:");
    changed |= field_type_combo(("##field_type_" + std::to_string(index)).c_str(), field.field_type);
    ui::grid_row("Required:");
    changed |= ui::check_box("##Required", field.required);
    ui::grid_row("On Preview:");
    changed |= ui::check_box("##On Preview", field.on_preview);
    ui::grid_row("Description:");
    if (!field.description) field.description.emplace();
    changed |= frameless_line("##Description", *field.description);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui::separator();
    ui::end_striped_grid();
    // `saved` is the template's own flag, passed in by reference.
    if (changed) saved = false;
    return remove;
}

void show_new_field_form(Template& tmpl) {
    ui::Scope scope("new_field");
    if (!ui::begin_striped_grid("field_grid")) return;
    ui::grid_row("Name:");
    // The form inputs are not part of the record, so editing them leaves `saved` alone.
    frameless_line("##Name", tmpl.new_field_name);
    ui::grid_row("Type:");
    field_type_combo("##new_field_type", tmpl.new_field_type_choice);
    ui::grid_row("Required:");
    ui::check_box("##Required", tmpl.new_field_required);
    ui::grid_row("On Preview:");
    ui::check_box("##On Preview", tmpl.new_field_on_preview);
    ui::grid_row("Description:");
    frameless_line("##Description", tmpl.new_field_description);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    const bool add = ui::button("Add Field");
    ui::end_striped_grid();
    // With an empty name, "Add Field" does nothing.
    if (!add || tmpl.new_field_name.empty()) return;

    FieldDefinition field;
    field.name = tmpl.new_field_name;
    field.field_type = clone_field_type(tmpl.new_field_type_choice);
    field.required = tmpl.new_field_required;
    field.on_preview = tmpl.new_field_on_preview;
    // An empty description is stored as none, not as an empty string.
    if (!tmpl.new_field_description.empty()) field.description = tmpl.new_field_description;
    tmpl.fields.push_back(std::move(field));
    tmpl.saved = false;
    // The kind and "On Preview" stay for the next field.
    tmpl.new_field_name.clear();
    tmpl.new_field_description.clear();
    tmpl.new_field_required = false;
}

}  // namespace

void show_template_editor(Template& tmpl, std::optional<ItemEditor>& replacement) {
    if (tmpl.error) show_error_window(*tmpl.error);
    if (save_shortcut_pressed()) report_save(save_template(tmpl));

    ui::begin_scroll_area("template_editor", ui::ScrollDirections::vertical);
    editor_header(tmpl.saved, tmpl.id, tmpl.name);
    show_toolbar(tmpl, replacement);

    show_name_and_description(tmpl);
    ui::separator();
    show_fixed_name_section();

    // Removal waits until the loop ends so that erasing does not shift the fields still to be
    // drawn. If several remove buttons were clicked in one frame, only the last one is removed.
    std::optional<std::size_t> removed;
    for (std::size_t i = 0; i < tmpl.fields.size(); ++i) {
        if (show_field_section(tmpl.fields[i], i, tmpl.saved)) removed = i;
    }
    if (removed) {
        tmpl.fields.erase(tmpl.fields.begin() + static_cast<std::ptrdiff_t>(*removed));
        tmpl.saved = false;
    }

    ui::separator();
    ui::heading("Add New Field");
    show_new_field_form(tmpl);
    ui::end_scroll_area();
}

}  // namespace velmora
