#include "explorer/explorer_view.hpp"

#include <algorithm>
#include <string_view>

#include <imgui.h>

#include "editors/tags/tag_view.hpp"
#include "store/files.hpp"
#include "ui/form_widgets.hpp"
#include "ui/icons.hpp"
#include "ui/widgets.hpp"

namespace velmora {

namespace {

constexpr float row_indent = 10.0f;

// A "+" button with the space before it.
float plus_width() {
    const ImGuiStyle& style = ImGui::GetStyle();
    return style.ItemSpacing.x + ImGui::CalcTextSize("+").x + style.FramePadding.x * 2.0f;
}

// The width left on the line for a label, keeping room for a "+" after it.
float label_room(bool plus_after) {
    return std::max(ImGui::GetContentRegionAvail().x - (plus_after ? plus_width() : 0.0f), 0.0f);
}

// What a row with a "+" needs beside its indent: its toggle, the first four
// characters of its name and the "…" after them, and its "+".
float row_least_width() {
    // The label's own space reaches past its text by up to an item spacing.
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.x * 2.0f + ui::text_width("0000\u2026") +
           plus_width();
}

// The body of a section or row. Each level indents until a row would keep
// less than row_least_width; deeper levels line up there, so a deep tree's
// rows keep their toggle, the start of their name and their "+" in the panel.
class TreeIndent {
public:
    TreeIndent()
        : by_(std::clamp(ImGui::GetContentRegionAvail().x - row_least_width(), 0.0f,
                         ImGui::GetStyle().IndentSpacing)) {
        if (by_ > 0.0f) ImGui::Indent(by_);  // zero would mean the default step
    }
    ~TreeIndent() {
        if (by_ > 0.0f) ImGui::Unindent(by_);
    }
    TreeIndent(const TreeIndent&) = delete;
    TreeIndent& operator=(const TreeIndent&) = delete;

private:
    float by_;
};

// Rows sit on the button's baseline, after a small space.
void begin_row() {
    ImGui::AlignTextToFramePadding();
    ImGui::Dummy(ImVec2(row_indent, 0.0f));
    ImGui::SameLine();
}

// A section: its toggle, label and "+", open when first shown. Returns whether
// the body is to be drawn; `plus` tells whether the "+" was clicked.
bool section_header(std::string_view label, bool has_plus, bool& plus) {
    ImGui::AlignTextToFramePadding();
    const bool open = ui::collapsing_toggle(true);
    ImGui::SameLine();
    ui::label(label);
    if (has_plus) {
        ImGui::SameLine();
        plus = ui::button("+");
    }
    return open;
}

// A record's row: its toggle, its name and a "+", on the button's baseline.
// The index keeps the ids of two rows of one name apart.
struct RecordRow {
    bool open = false;
    bool name_clicked = false;
    bool plus_clicked = false;
};

RecordRow record_row(std::string_view name, bool default_open, std::size_t index) {
    RecordRow row;
    ImGui::AlignTextToFramePadding();
    row.open = ui::collapsing_toggle(default_open);
    ImGui::PushID(static_cast<int>(index));
    ImGui::SameLine();
    // A long name is cut, so the "+" stays in the panel.
    row.name_clicked = ui::selectable_label(name, label_room(true));
    ImGui::SameLine();
    row.plus_clicked = ui::button("+");
    ImGui::PopID();
    return row;
}

void show_object_row(const Explorer& explorer, std::size_t index, std::optional<ItemEditor>& item_slot) {
    const ObjectInstance& object = explorer.objects[index];
    ImGui::PushID(static_cast<int>(index));
    begin_row();
    if (ui::selectable_label(object.name, label_room(false)))
        item_slot = item_editor_for_object(copy_object_for_editing(object));
    ImGui::PopID();
}

// Objects left by a deleted template: the object editor shows them with
// "Template not found". The row is there only while there are any.
void show_objects_without_template(const Explorer& explorer, std::optional<ItemEditor>& item_slot) {
    const std::vector<std::size_t> orphans = objects_without_template(explorer);
    if (orphans.empty()) return;
    ui::Scope row("objects_without_template");
    ImGui::AlignTextToFramePadding();
    const bool open = ui::collapsing_toggle(true);
    ImGui::SameLine();
    ui::label("Objects without a template", label_room(false));
    if (!open) return;
    TreeIndent indent;
    for (std::size_t k : orphans) show_object_row(explorer, k, item_slot);
}

void show_template_rows(const Explorer& explorer, std::optional<ItemEditor>& item_slot) {
    for (std::size_t i = 0; i < explorer.templates.size(); ++i) {
        const Template& tmpl = explorer.templates[i];
        // The open state follows the name; the index keeps two rows of one name apart.
        ui::Scope scope(tmpl.name);
        const RecordRow row = record_row(tmpl.name, true, i);
        if (row.name_clicked) item_slot = item_editor_for_template(copy_template_for_editing(tmpl));
        if (row.plus_clicked) item_slot = item_editor_for_object(new_object_from_template(tmpl));
        if (!row.open) continue;
        TreeIndent indent;
        ImGui::PushID("objects");  // apart from the header's ids
        for (std::size_t k = 0; k < explorer.objects.size(); ++k)
            if (explorer.objects[k].template_id == tmpl.id) show_object_row(explorer, k, item_slot);
        ImGui::PopID();
    }
    show_objects_without_template(explorer, item_slot);
}

void show_note_rows(const Explorer& explorer, std::optional<ItemEditor>& item_slot) {
    for (std::size_t i = 0; i < explorer.notes.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        begin_row();
        if (ui::selectable_label(explorer.notes[i].name, label_room(false)))
            item_slot = item_editor_for_note(clone_note(explorer.notes[i]));
        ImGui::PopID();
    }
}

void show_tag_rows(const Explorer& explorer, std::optional<ItemEditor>& item_slot) {
    for (std::size_t i = 0; i < explorer.tags.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        begin_row();
        if (tag_chip(explorer.tags[i])) item_slot = copy_tag_for_editing(explorer.tags[i]);
        ImGui::PopID();
    }
}

void show_assets_tree(std::optional<ItemEditor>& item_slot) {
    for (const AssetEntry& entry : list_assets_root()) show_asset_node(entry, item_slot);
}

}  // namespace

Status show_explorer(Explorer& explorer, std::optional<ItemEditor>& item_slot,
                     std::optional<ContentEditor>& document_slot) {
    if (auto listed = refresh_explorer(explorer); !listed) return listed;

    bool plus = false;
    {
        ui::Scope section("templates");
        if (section_header("Templates", true, plus)) {
            TreeIndent indent;
            show_template_rows(explorer, item_slot);
        }
        if (plus) item_slot = item_editor_for_template(new_template());
    }
    {
        plus = false;
        ui::Scope section("notes");
        if (section_header("Notes", true, plus)) {
            TreeIndent indent;
            show_note_rows(explorer, item_slot);
        }
        if (plus) item_slot = item_editor_for_note(new_note());
    }
    {
        plus = false;
        ui::Scope section("projects");
        if (section_header("Projects", true, plus)) {
            TreeIndent indent;
            std::vector<ContentSection> sections;
            sections.reserve(explorer.documents.size());
            for (const ContentEditor& document : explorer.documents) sections.push_back(document.section);
            show_document_tree_level(sections, std::nullopt, document_slot);
        }
        if (plus) document_slot = content_editor_from_section(new_content_section());
    }
    {
        plus = false;
        ui::Scope section("tags");
        if (section_header("Tags", true, plus)) {
            TreeIndent indent;
            show_tag_rows(explorer, item_slot);
        }
        if (plus) item_slot = create_tag();
    }
    {
        ui::Scope section("assets");
        if (section_header("Assets", false, plus)) {
            TreeIndent indent;
            show_assets_tree(item_slot);
        }
    }
    return {};
}

void show_document_tree_level(const std::vector<ContentSection>& sections, const std::optional<std::string>& parent,
                              std::optional<ContentEditor>& document_slot) {
    std::vector<std::string_view> path;
    if (parent) path.push_back(*parent);
    show_document_tree_level(sections, parent, path, document_slot);
}

void show_document_tree_level(const std::vector<ContentSection>& sections, const std::optional<std::string>& parent,
                              std::vector<std::string_view>& path, std::optional<ContentEditor>& document_slot) {
    if (!parent) {
        for (std::size_t i : top_level_documents(sections)) show_document_row(sections, i, path, document_slot);
        return;
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // A cycle of parents is walked once round: a document already on the
        // path is not listed under itself again.
        if (sections[i].parent != parent || std::ranges::find(path, sections[i].id) != path.end()) continue;
        show_document_row(sections, i, path, document_slot);
    }
}

void show_document_row(const std::vector<ContentSection>& sections, std::size_t index,
                       std::vector<std::string_view>& path, std::optional<ContentEditor>& document_slot) {
    const ContentSection& section = sections[index];
    ui::Scope scope(section.id);
    const RecordRow row = record_row(section.title, false, index);
    if (row.name_clicked) document_slot = content_editor_from_section(clone_content_section(section));
    if (row.plus_clicked) document_slot = content_editor_from_section(new_child_section(section));
    if (!row.open) return;
    TreeIndent indent;
    path.push_back(section.id);
    show_document_tree_level(sections, section.id, path, document_slot);
    path.pop_back();
}

void show_asset_node(const AssetEntry& entry, std::optional<ItemEditor>& item_slot) {
    if (!entry.folder) {
        ImGui::PushID(entry.name.data(), entry.name.data() + entry.name.size());
        ImGui::AlignTextToFramePadding();
        if (ui::selectable_label(ICON_DOCUMENT " " + entry.name, label_room(false)))
            item_slot = std::make_unique<AssetEditor>(new_asset_editor(display_path(entry.relative)));
        ImGui::PopID();
        return;
    }
    // Listed on every frame, drawn or not, as the open row's body needs it.
    const std::vector<AssetEntry> children = list_asset_folder(entry.relative);
    ui::Scope row(entry.name);
    ImGui::AlignTextToFramePadding();
    const bool open = ui::collapsing_toggle(false);
    ImGui::SameLine();
    ui::label(entry.name, label_room(true));
    ImGui::SameLine();
    ui::button("+");  // nothing to add yet
    ui::hover_text("Add new item");
    if (!open) return;
    TreeIndent indent;
    for (const AssetEntry& child : children) show_asset_node(child, item_slot);
}

}  // namespace velmora
