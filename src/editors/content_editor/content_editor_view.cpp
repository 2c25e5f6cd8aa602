#include "editors/content_editor/content_editor_view.hpp"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "editors/common/editor_common_view.hpp"
#include "editors/common/record_actions.hpp"
#include "editors/content_editor/content_assistant_view.hpp"
#include "editors/tags/tag_view.hpp"
#include "store/files.hpp"  // new_id
#include "ui/form_widgets.hpp"
#include "ui/markdown.hpp"
#include "ui/panels.hpp"
#include "ui/widgets.hpp"

namespace velmora {

namespace {

void save_reporting(ContentSection& section) { report_save(save_content_section(section)); }

// A document without a file just closes; any other failure keeps the editor as it is.
bool delete_document_file(const ContentSection& section) {
    if (auto removed = remove_content_section_file(section.id); !removed) {
        std::cerr << "Failed to delete document: " << removed.error().text << std::endl;
        return false;
    }
    return true;
}

// The centred column: a blank of `margin`, then a column at least 600 wide
// that starts with a blank of 15. The caller draws into it, then end_column.
void begin_column(float margin) {
    ImGui::Dummy(ImVec2(margin, 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(CONTENT_COLUMN_WIDTH, CONTENT_TOP_BLANK));
    ImGui::PushItemWidth(CONTENT_COLUMN_WIDTH);
}

void end_column() {
    ImGui::PopItemWidth();
    ImGui::EndGroup();
}

// The editor area's columns: the text keeps at least a third of the area and
// each side panel at least a quarter, whatever the drags. The assistant opens
// at half the area (a third beside the preview), the preview at half of what
// the assistant leaves.
constexpr float TEXT_MIN_SHARE = 1.0f / 3.0f;
constexpr float SIDE_MIN_SHARE = 1.0f / 4.0f;
constexpr float ASSISTANT_FIRST_WIDTH = 300.0f;

ui::PanelWidth assistant_width(float area, bool preview) {
    const float side_min = area * SIDE_MIN_SHARE;
    return {.initial = std::min(ASSISTANT_FIRST_WIDTH, area / (preview ? 3.0f : 2.0f)),
            .min = side_min,
            .max = area * (1.0f - TEXT_MIN_SHARE) - (preview ? side_min : 0.0f)};
}

void show_preview_panel(ContentEditor& editor, float area) {
    const float free = ui::area_free_size().x;
    ui::begin_panel({.id = "preview_panel",
                     .side = ui::PanelSide::right,
                     .default_size = free / 2.0f,
                     .resizable = true,
                     .min_size = area * SIDE_MIN_SHARE,
                     .max_size = free - area * TEXT_MIN_SHARE});
    if (ui::begin_scroll_area("preview_scroll", ui::ScrollDirections::both)) {
        const float width = ImGui::GetContentRegionAvail().x;
        const float column = std::min(CONTENT_COLUMN_WIDTH, width);
        begin_column((width - column) / 2.0f);
        ui::markdown_view(editor.markdown_cache.state, editor.section.content, CONTENT_COLUMN_WIDTH,
                          MAX_PREVIEW_IMAGE_WIDTH);
        end_column();
    }
    ui::end_scroll_area();
    ui::end_panel();
}

// The boxes of one opening of a document keep their caret and scroll under an
// id of their own: another document, or the same one opened again, starts at
// its top with the caret at its start.
struct OpeningScope {
    explicit OpeningScope(const ContentEditor& editor) {
        ImGui::PushID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(editor.opening)));
    }
    ~OpeningScope() { ImGui::PopID(); }
    OpeningScope(const OpeningScope&) = delete;
    OpeningScope& operator=(const OpeningScope&) = delete;
};

// The scroll area itself is shared by every opening: a new one starts it at its corner.
void scroll_to_corner_when_new(const ContentEditor& editor) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("##opening");
    const int opening = static_cast<int>(editor.opening);
    if (storage->GetInt(key, 0) == opening) return;
    storage->SetInt(key, opening);
    ImGui::SetScrollX(0.0f);
    ImGui::SetScrollY(0.0f);
}

// True when the text changed in this frame. `inserted` goes to the end of the
// text through the box, as a step its undo takes back.
bool show_main_column(ContentEditor& editor, ProjectSettings& settings, std::string_view inserted) {
    ImGui::SetCursorScreenPos(ui::area_free_min());
    // Side panels may have taken the whole area; a size of 0 would mean "the
    // rest of the window" to ImGui and lay the column over them.
    const ImVec2 free = ui::area_free_size();
    const ImVec2 size(std::max(free.x, 1.0f), std::max(free.y, 1.0f));
    bool changed = false;
    bool box_drawn = false;
    if (ui::begin_scroll_area("editor_scroll", ui::ScrollDirections::both, size)) {
        scroll_to_corner_when_new(editor);
        const float width = ImGui::GetContentRegionAvail().x;
        const float column = std::min(CONTENT_COLUMN_WIDTH, width);
        begin_column(std::max(width - column, CONTENT_MIN_MARGIN) / 2.0f);
        const float height = std::max(ImGui::GetContentRegionAvail().y, ImGui::GetFrameHeight());
        {
            const OpeningScope opening(editor);
            if (ui::text_edit_multiline_sized("##MainEditor_editor", editor.section.content, "Type here...",
                                              ImVec2(CONTENT_COLUMN_WIDTH - CONTENT_MIN_MARGIN, height), inserted)) {
                editor.section.saved = false;
                changed = true;
            }
            box_drawn = true;
        }
        // Outside the opening's id: the menu's window is one for every opening.
        ui::hover_text("Right click to open context menu");
        show_content_context_menu(editor, settings);
        end_column();
    }
    ui::end_scroll_area();
    if (!box_drawn && !inserted.empty()) {
        editor.section.content += inserted;
        changed = true;
    }
    return changed;
}

// A window that no longer fits (the main window shrank, or it was dragged
// past the edge) is moved and cut down until it lies below the top panel with
// its close button and its resize corner inside the main window again.
void fit_into_main_window(const ImGuiWindow* window, const ImGuiViewport& main) {
    if (window == nullptr || window->Appearing) return;
    // The part of the main window that the panels drawn so far left free
    // starts below the top panel.
    const float top = std::clamp(ui::area_free_min().y, main.WorkPos.y, main.WorkPos.y + main.WorkSize.y);
    const ImVec2 room(main.WorkSize.x, main.WorkPos.y + main.WorkSize.y - top);
    const ImVec2 size(std::min(window->SizeFull.x, room.x), std::min(window->SizeFull.y, room.y));
    const ImVec2 pos(std::clamp(window->Pos.x, main.WorkPos.x, main.WorkPos.x + room.x - size.x),
                     std::clamp(window->Pos.y, top, top + room.y - size.y));
    if (size.x != window->SizeFull.x || size.y != window->SizeFull.y) ImGui::SetNextWindowSize(size);
    if (pos.x != window->Pos.x || pos.y != window->Pos.y) ImGui::SetNextWindowPos(pos);
}

// The window's first place and size: inset from the main window's corner (less
// in a small one), and no larger than the rest of the main window.
void place_editor_window() {
    const ImGuiViewport* main = ImGui::GetMainViewport();
    const ImVec2 inset(std::min(POP_OUT_INSET, main->WorkSize.x * 0.1f), std::min(POP_OUT_INSET, main->WorkSize.y * 0.1f));
    const ImVec2 size(std::min(POP_OUT_WIDTH, main->WorkSize.x - inset.x),
                      std::min(POP_OUT_HEIGHT, main->WorkSize.y - inset.y));
    ImGui::SetNextWindowPos(ImVec2(main->WorkPos.x + inset.x, main->WorkPos.y + inset.y), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
    fit_into_main_window(ImGui::FindWindowByName("Editor"), *main);
}

void save_on_shortcut(ContentSection& section) {
    if (save_shortcut_pressed()) save_reporting(section);
}

void content_editor_unseen_step(ContentEditor& editor) {
    save_on_shortcut(editor.section);
    if (editor.assistant) content_assistant_exchange(editor);
}

}  // namespace

void show_content_editor_host(ContentEditor& editor, ProjectSettings& settings,
                              const std::function<bool()>& may_close) {
    if (!editor.open) return;
    if (editor.pop_out) {
        bool open = editor.open;
        place_editor_window();
        if (ImGui::Begin("Editor", &open)) {
            show_content_editor(editor, settings);
        } else {
            // Folded by its title bar: the body is not drawn, but the shortcut
            // and the assistant still answer.
            content_editor_unseen_step(editor);
        }
        ImGui::End();
        // Only the close control is taken over: a "Delete" in the body has
        // already installed a closed editor, which must stay closed.
        if (!open && (!may_close || may_close())) editor.open = false;
    } else {
        ui::begin_central_panel("central");
        show_content_editor(editor, settings);
        ui::end_central_panel();
    }
}

void show_content_editor(ContentEditor& editor, ProjectSettings& settings) {
    ImGui::BeginGroup();
    save_on_shortcut(editor.section);
    editor_header(editor.section.saved, editor.section.id, editor.section.title);
    show_content_toolbar(editor);
    ImGui::EndGroup();
    ui::separator();

    ContentSection& section = editor.section;
    if (ui::begin_striped_grid("top_grid")) {
        {
            const OpeningScope opening(editor);
            ui::grid_row("Name");
            ui::fill_line_width();
            if (ui::text_edit_frameless("##Name", section.title, "")) section.saved = false;
            ui::grid_row("Description");
            ui::fill_line_width();
            if (ui::text_edit_frameless("##Description", section.description, "")) section.saved = false;
        }
        ui::grid_row("Tags");
        tag_list_editor(section.tags, &section.saved);
        ui::end_striped_grid();
    }
    ui::separator();

    ui::begin_area("editor_area");
    const float area = ui::area_free_size().x;
    const std::string inserted =
        editor.assistant ? content_assistant_step(editor, settings, assistant_width(area, editor.preview)) : std::string();
    if (editor.preview) show_preview_panel(editor, area);
    // The preview was drawn before the text box: its parse of what was typed
    // starts now, and the worker's wake-up brings the frame that shows it.
    if (show_main_column(editor, settings, inserted) && editor.preview)
        ui::markdown_submit(editor.markdown_cache.state, editor.section.content);
    ui::end_area();
}

void show_content_toolbar(ContentEditor& editor) {
    ui::ButtonRow row;
    if (row.button("Save")) save_reporting(editor.section);
    if (row.button("Create Copy")) {
        ContentEditor copy = copy_content_editor(editor);
        copy.section.id = new_id();
        copy.section.title = editor.section.title + " (Copy)";
        save_reporting(copy.section);
    }
    if (row.button("Delete") && delete_document_file(editor.section)) editor = new_content_editor();
    if (row.button("Revert changes")) {
        if (auto stored = load_content_section(editor.section.id); stored) {
            editor.section = std::move(*stored);
        } else {
            std::cerr << "Failed to revert changes: " << stored.error().text << std::endl;
        }
    }
    row.check_box("Preview", editor.preview);
    row.check_box("Pop out editor", editor.pop_out);
}

}  // namespace velmora
