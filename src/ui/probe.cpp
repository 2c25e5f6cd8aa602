#include "ui/probe.hpp"

#include <imgui_internal.h>

namespace velmora::ui::probe {

namespace {
std::vector<Item> g_items;
std::vector<std::string> g_scope;
}  // namespace

void set_enabled(bool on) {
    g_enabled = on;
    g_items.clear();
    g_scope.clear();
}

void begin_frame() {
    g_items.clear();
    g_scope.clear();
}

const std::vector<Item>& items() { return g_items; }

std::string_view display_name(std::string_view label) {
    const auto hashes = label.find("##");
    if (hashes == std::string_view::npos) return label;
    if (hashes > 0) return label.substr(0, hashes);
    const auto rest = label.find_first_not_of('#');
    return rest == std::string_view::npos ? std::string_view{} : label.substr(rest);
}

void record_impl(Kind kind, std::string_view label, ImGuiCol color_slot, bool checked) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    Item item;
    if (window != nullptr) {
        item.window = window->RootWindow != nullptr ? window->RootWindow->Name : window->Name;
        item.clip_min = window->ClipRect.Min;
        item.clip_max = window->ClipRect.Max;
    }
    item.scope = g_scope;
    item.label = std::string(display_name(label));
    item.id = g.LastItemData.ID;
    item.min = g.LastItemData.Rect.Min;
    item.max = g.LastItemData.Rect.Max;
    item.kind = kind;
    item.color = ImGui::GetColorU32(color_slot);
    item.checked = checked;
    g_items.push_back(std::move(item));
}

Item* record_rect_impl(Kind kind, std::string_view label, ImVec2 min, ImVec2 max, ImU32 color) {
    record_impl(kind, label, ImGuiCol_Text, false);
    Item& item = g_items.back();
    item.id = 0;
    item.min = min;
    item.max = max;
    item.color = color;
    return &item;
}

Item* last() { return g_enabled && !g_items.empty() ? &g_items.back() : nullptr; }

void push_scope_impl(std::string_view name) { g_scope.emplace_back(display_name(name)); }

void pop_scope_impl() {
    if (!g_scope.empty()) g_scope.pop_back();
}

}  // namespace velmora::ui::probe
