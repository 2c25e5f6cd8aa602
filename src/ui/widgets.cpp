#include "ui/widgets.hpp"

#include <algorithm>
#include <vector>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "ui/fonts.hpp"
#include "ui/probe.hpp"

namespace velmora::ui {

namespace {

using probe::Kind;

void text_in_current_color(const std::string& drawable, std::string_view original) {
    ImGui::TextUnformatted(drawable.c_str(), drawable.c_str() + drawable.size());
    probe::record(Kind::label, original);
}

// Frameless: no fill and no border while idle; hover and focus keep theirs.
struct NoFrame {
    NoFrame() {
        ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    }
    ~NoFrame() {
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
    }
};

struct FrameGroup {
    ImVec2 start;
    float width;
};
std::vector<FrameGroup> frame_groups;

ImVec2 group_margin() {
    const float m = ImGui::GetStyle().ItemSpacing.x;
    return {m, m};
}

}  // namespace

Scope::Scope(std::string_view name) {
    ImGui::PushID(name.data(), name.data() + name.size());
    probe::push_scope(name);
}

Scope::~Scope() {
    probe::pop_scope();
    ImGui::PopID();
}

void label(std::string_view text) { text_in_current_color(drawable_text(text), text); }

void strong_label(std::string_view text) {
    // Our text colour is already full white; strong keeps it even where a caller dimmed it.
    ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    c.w = 1.0f;
    colored_label(c, text);
}

void weak_label(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    text_in_current_color(drawable_text(text), text);
    ImGui::PopStyleColor();
}

void italic_label(std::string_view text) {
    // The font has no italic face: slant the glyphs of this label in place.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const int first = draw->VtxBuffer.Size;
    const std::string drawable = drawable_text(text);
    ImGui::TextUnformatted(drawable.c_str(), drawable.c_str() + drawable.size());
    const float bottom = ImGui::GetItemRectMax().y;
    constexpr float slant = 0.2f;
    for (int i = first; i < draw->VtxBuffer.Size; ++i) {
        ImDrawVert& v = draw->VtxBuffer[i];
        v.pos.x += (bottom - v.pos.y) * slant;
    }
    probe::record(Kind::label, text);
}

void colored_label(const ImVec4& color, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    text_in_current_color(drawable_text(text), text);
    ImGui::PopStyleColor();
}

void heading(std::string_view text) {
    ImFont* font = heading_font();
    if (font != nullptr) ImGui::PushFont(font);
    const std::string drawable = drawable_text(text);
    ImGui::TextUnformatted(drawable.c_str(), drawable.c_str() + drawable.size());
    if (font != nullptr) ImGui::PopFont();
    probe::record(Kind::heading, text);
}

void hover_text(std::string_view text) {
    if (!ImGui::IsItemHovered()) return;
    probe::record(Kind::tooltip, text);
    const std::string drawable = drawable_text(text);
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(drawable.c_str(), drawable.c_str() + drawable.size());
    ImGui::EndTooltip();
}

bool button(std::string_view label, const ImVec2& size) {
    const bool clicked = ImGui::Button(drawable_text(label).c_str(), size);
    probe::record(Kind::button, label);
    return clicked;
}

bool frameless_button(std::string_view label) {
    // Reads as a label: no fill at rest and only a faint one under the pointer.
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(255, 255, 255, 24));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(255, 255, 255, 48));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    const bool clicked = ImGui::Button(drawable_text(label).c_str());
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
    probe::record(Kind::frameless_button, label);
    return clicked;
}

bool check_box(std::string_view label, bool& value) {
    const bool changed = ImGui::Checkbox(drawable_text(label).c_str(), &value);
    probe::record(Kind::check_box, label, ImGuiCol_Text, value);
    return changed;
}

void fill_line_width(float reserve) {
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - reserve, min_edit_width));
}

bool text_edit(const char* id, std::string& text) {
    const bool changed = ImGui::InputText(drawable_text(id).c_str(), &text);
    probe::record(Kind::text_edit, id);
    return changed;
}

bool text_edit_frameless(const char* id, std::string& text, std::string_view hint) {
    NoFrame no_frame;
    const bool changed = ImGui::InputTextWithHint(drawable_text(id).c_str(), drawable_text(hint).c_str(), &text);
    probe::record(Kind::text_edit, id);
    if (text.empty()) probe::record(Kind::label, hint, ImGuiCol_TextDisabled);
    return changed;
}

bool password_edit(const char* id, std::string& text) {
    const bool changed = ImGui::InputText(drawable_text(id).c_str(), &text, ImGuiInputTextFlags_Password);
    probe::record(Kind::password_edit, id);
    return changed;
}

namespace {

bool multiline_box(const char* id, std::string& text, std::string_view hint, int min_rows, ImGuiInputTextFlags flags) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    const float height = ImGui::GetTextLineHeight() * static_cast<float>(std::max(lines, min_rows)) +
                         style.FramePadding.y * 2.0f;
    bool changed = false;
    {
        NoFrame no_frame;
        const float width = std::max(ImGui::GetContentRegionAvail().x, min_edit_width);
        changed = ImGui::InputTextMultiline(drawable_text(id).c_str(), &text, ImVec2(width, height),
                                            ImGuiInputTextFlags_AllowTabInput | flags);
    }
    probe::record(Kind::multiline_edit, id);
    if (text.empty() && !hint.empty()) {
        // ImGui draws no hint on multi-line edits.
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        const std::string drawable = drawable_text(hint);
        const ImVec2 at(min.x + style.FramePadding.x, min.y + style.FramePadding.y);
        const ImVec4 clip(min.x, min.y, max.x, max.y);
        ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at,
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled), drawable.c_str(),
                                            drawable.c_str() + drawable.size(), max.x - at.x, &clip);
        probe::record(Kind::label, hint, ImGuiCol_TextDisabled);
    }
    return changed;
}

}  // namespace

bool text_edit_multiline(const char* id, std::string& text, std::string_view hint, int min_rows) {
    return multiline_box(id, text, hint, min_rows, ImGuiInputTextFlags_None);
}

void text_view_multiline(const char* id, std::string& text, std::string_view hint, int min_rows) {
    multiline_box(id, text, hint, min_rows, ImGuiInputTextFlags_ReadOnly);
}

void separator() {
    ImGui::Separator();
    probe::record(Kind::separator, "");
}

bool begin_striped_grid(const char* id) {
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_RowBg)) return false;
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    probe::push_scope(id);
    return true;
}

void end_striped_grid() {
    probe::pop_scope();
    ImGui::EndTable();
    probe::record(Kind::grid, "");
}

void grid_row(std::string_view text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    label(text);
    ImGui::TableNextColumn();
}

bool begin_horizontal_scroll(const char* id, const ImVec2& size) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    const bool visible = ImGui::BeginChild(id, size, false,
                                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    return visible;
}

void end_horizontal_scroll() {
    // Drag-to-scroll: a press on the area's empty space or a label (no item
    // hovered) holds an id of ours, so the window under it does not move.
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    const ImGuiID drag_id = window->GetID("##drag_scroll");
    if (g.ActiveId == drag_id) {
        if (g.IO.MouseDown[0]) {
            ImGui::KeepAliveID(drag_id);
            ImGui::SetScrollX(window, window->Scroll.x - g.IO.MouseDelta.x);
        } else {
            ImGui::ClearActiveID();
        }
    } else if (g.ActiveId == 0 && g.HoveredId == 0 && g.HoveredWindow == window && g.IO.MouseClicked[0]) {
        ImGui::SetActiveID(drag_id, window);
        ImGui::FocusWindow(window);
    }
    ImGui::EndChild();
    probe::record(Kind::scroll_area, "");
}

float begin_frame_group() {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 margin = group_margin();
    frame_groups.push_back({start, width});
    ImGui::SetCursorScreenPos(ImVec2(start.x + margin.x, start.y + margin.y));
    ImGui::BeginGroup();
    return std::max(1.0f, width - 2.0f * margin.x);
}

void end_frame_group() {
    ImGui::EndGroup();
    const FrameGroup group = frame_groups.back();
    frame_groups.pop_back();
    const ImVec2 margin = group_margin();
    const ImVec2 max(std::max(group.start.x + group.width, ImGui::GetItemRectMax().x + margin.x),
                     ImGui::GetItemRectMax().y + margin.y);
    ImGui::GetWindowDrawList()->AddRect(group.start, max, ImGui::GetColorU32(ImGuiCol_Border),
                                        ImGui::GetStyle().FrameRounding);
    ImGui::SetCursorScreenPos(group.start);
    ImGui::Dummy(ImVec2(max.x - group.start.x, max.y - group.start.y));
    probe::record(Kind::group, "");
}

}  // namespace velmora::ui
