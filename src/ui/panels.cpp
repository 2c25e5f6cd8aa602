#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/panels.hpp"

#include <imgui_internal.h>

#include "ui/probe.hpp"

#include <unordered_map>
#include <vector>

namespace velmora::ui {
namespace {

constexpr float HANDLE_THICKNESS = 6.0f;
constexpr float DEFAULT_SIDE_SIZE = 300.0f;

constexpr ImGuiWindowFlags ROOT_FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoScrollWithMouse;
constexpr ImGuiWindowFlags CHILD_FLAGS = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                         ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_AlwaysUseWindowPadding;

struct Area {
    ImRect free;
    ImRect whole;
    bool root = true;
    ImGuiStorage* storage = nullptr;  // nested areas keep panel sizes in their window
    ImGuiID seed = 0;
    struct Laid {
        ImGuiID panel;
        bool across_x;
        float free_after;
    };
    std::vector<Laid> laid;  // the side panels of this frame, in order
    bool settled = false;
};

Area make_area(ImRect rect, bool root, ImGuiStorage* storage, ImGuiID seed) {
    Area area;
    area.free = area.whole = rect;
    area.root = root;
    area.storage = storage;
    area.seed = seed;
    return area;
}

struct OpenPanel {
    PanelSpec spec;
    ImRect rect;
    bool root = true;
    bool central = false;
    ImGuiStorage* storage = nullptr;
    ImGuiID key = 0;
    float limit = 0;     // the largest size the area allows
    float largest = 0;   // what a drag may make of it
};

struct Layout {
    bool fresh = true;
    // For each panel, what the panels after it in its area took in the last
    // frame: a drag grows a panel into the central region only.
    std::unordered_map<ImGuiID, float> taken_after;
    std::vector<Area> areas;
    std::vector<OpenPanel> open;
};

// One layout per ImGui context, laid out afresh every frame (the sizes live in
// ImGui's storage). Context hooks reset it at each new frame and drop it with its
// context, so a later context at the same address starts clean.
std::unordered_map<ImGuiContext*, Layout>& layouts() {
    static std::unordered_map<ImGuiContext*, Layout> all;
    return all;
}

// Records what the panels after each one took, given the rest of the area (the
// central panel's, or what was left free when there was none).
void settle(Layout& l, Area& area, ImVec2 rest) {
    if (area.settled) return;
    area.settled = true;
    for (const Area::Laid& p : area.laid)
        l.taken_after[p.panel] = ImMax(p.free_after - (p.across_x ? rest.x : rest.y), 0.0f);
}

void on_new_frame(ImGuiContext* context, ImGuiContextHook*) {
    Layout& l = layouts()[context];
    if (!l.areas.empty()) settle(l, l.areas.front(), l.areas.front().free.GetSize());
    l.fresh = true;
}
void on_shutdown(ImGuiContext* context, ImGuiContextHook*) { layouts().erase(context); }

Layout& layout() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    auto [it, added] = layouts().try_emplace(context);
    if (added) {
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_NewFramePre;
        hook.Callback = on_new_frame;
        ImGui::AddContextHook(context, &hook);
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = on_shutdown;
        ImGui::AddContextHook(context, &hook);
    }
    Layout& l = it->second;
    if (l.fresh) {
        l.fresh = false;
        l.areas.clear();
        l.open.clear();
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImRect rect(viewport->WorkPos, viewport->WorkPos + viewport->WorkSize);
        l.areas.push_back(make_area(rect, true, nullptr, 0));
    }
    return l;
}

bool horizontal(PanelSide side) { return side == PanelSide::left || side == PanelSide::right; }

float default_size(const PanelSpec& spec) {
    if (spec.default_size > 0) return spec.default_size;
    if (horizontal(spec.side)) return DEFAULT_SIDE_SIZE;
    return ImGui::GetFrameHeight() + 2 * ImGui::GetStyle().WindowPadding.y;
}

struct SizeSlot {
    ImGuiStorage* storage;
    ImGuiID key;
};

SizeSlot size_slot(const Area& area, const PanelSpec& spec) {
    if (!area.root) return {area.storage, ImHashStr(spec.id, 0, area.seed)};
    // A window of the main viewport keeps its own size; before its first frame there is none.
    ImGuiWindow* window = ImGui::FindWindowByName(spec.id);
    return {window != nullptr ? &window->StateStorage : nullptr, ImHashStr("##panel_size")};
}

float stored_size(const SizeSlot& slot, const PanelSpec& spec) {
    float fallback = default_size(spec);
    return slot.storage != nullptr ? slot.storage->GetFloat(slot.key, fallback) : fallback;
}

bool begin_region(const OpenPanel& panel, ImGuiWindowFlags extra) {
    const ImVec2 size = panel.rect.GetSize();
    if (panel.root) {
        ImGui::SetNextWindowPos(panel.rect.Min);
        ImGui::SetNextWindowSize(size);
        const bool shown = ImGui::Begin(panel.spec.id, nullptr, ROOT_FLAGS | extra);
        return shown && size.x > 0 && size.y > 0;
    }
    ImGui::SetCursorScreenPos(panel.rect.Min);
    // A nested panel shares its window with the area: tests address "panel/Label".
    probe::push_scope(panel.spec.id);
    const bool shown = ImGui::BeginChild(panel.spec.id, ImVec2(ImMax(size.x, 1.0f), ImMax(size.y, 1.0f)), false,
                                         CHILD_FLAGS | extra);
    return shown && size.x > 0 && size.y > 0;
}

void end_region(const OpenPanel& panel) {
    if (!panel.root) probe::pop_scope();
    probe::record_rect(probe::Kind::panel, panel.spec.id, panel.rect.Min, panel.rect.Max);
    if (panel.root)
        ImGui::End();
    else
        ImGui::EndChild();
}

// The inner edge of a panel: the strip it shares with what is left of the area.
ImRect inner_edge(const OpenPanel& panel, float thickness) {
    ImRect r = panel.rect;
    switch (panel.spec.side) {
        case PanelSide::left: r.Min.x = r.Max.x - thickness; break;
        case PanelSide::right: r.Max.x = r.Min.x + thickness; break;
        case PanelSide::top: r.Min.y = r.Max.y - thickness; break;
        case PanelSide::bottom: r.Max.y = r.Min.y + thickness; break;
    }
    return r;
}

void resize_handle(const OpenPanel& panel) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGuiStorage* storage = panel.root ? &window->StateStorage : panel.storage;
    if (storage == nullptr) return;
    const ImGuiID id = window->GetID("##panel_resize");
    const ImRect bb = inner_edge(panel, HANDLE_THICKNESS);
    ImGui::PushClipRect(panel.rect.Min, panel.rect.Max, false);
    ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoNav);
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
    const bool across_x = horizontal(panel.spec.side);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const float along = across_x ? mouse.x : mouse.y;
    const float current = across_x ? panel.rect.GetWidth() : panel.rect.GetHeight();
    // Measured from where the drag started, so the size follows the pointer
    // exactly, also after it was held against a limit.
    const ImGuiID anchor_size = id + 1, anchor_mouse = id + 2;
    if (pressed) {
        storage->SetFloat(anchor_size, current);
        storage->SetFloat(anchor_mouse, along);
    }
    if (held) {
        const float sign = panel.spec.side == PanelSide::left || panel.spec.side == PanelSide::top ? 1.0f : -1.0f;
        float size = storage->GetFloat(anchor_size, current) + sign * (along - storage->GetFloat(anchor_mouse, along));
        size = ImClamp(size, ImMin(panel.spec.min_size, panel.largest), panel.largest);
        storage->SetFloat(panel.key, size);
    }
    if (hovered || held) {
        ImGui::SetMouseCursor(across_x ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
        const ImRect line = inner_edge(panel, 2.0f);
        window->DrawList->AddRectFilled(line.Min, line.Max,
                                        ImGui::GetColorU32(held ? ImGuiCol_SeparatorActive : ImGuiCol_SeparatorHovered));
    }
    ImGui::PopClipRect();
}

}  // namespace

ImVec2 area_free_min() { return layout().areas.back().free.Min; }

ImVec2 area_free_size() {
    const ImVec2 size = layout().areas.back().free.GetSize();
    return ImVec2(ImMax(size.x, 0.0f), ImMax(size.y, 0.0f));
}

float panel_size(const PanelSpec& spec) {
    Layout& l = layout();
    return stored_size(size_slot(l.areas.back(), spec), spec);
}

bool begin_panel(const PanelSpec& spec) {
    Layout& l = layout();
    Area& area = l.areas.back();
    const SizeSlot slot = size_slot(area, spec);
    const bool across_x = horizontal(spec.side);
    const float limit = across_x ? area.free.GetWidth() : area.free.GetHeight();
    const float most = ImMin(ImMax(limit, 0.0f), spec.max_size);
    const float size = ImClamp(stored_size(slot, spec), ImMin(spec.min_size, most), most);

    ImRect rect = area.free;
    switch (spec.side) {
        case PanelSide::left: rect.Max.x = rect.Min.x + size; area.free.Min.x = rect.Max.x; break;
        case PanelSide::right: rect.Min.x = rect.Max.x - size; area.free.Max.x = rect.Min.x; break;
        case PanelSide::top: rect.Max.y = rect.Min.y + size; area.free.Min.y = rect.Max.y; break;
        case PanelSide::bottom: rect.Min.y = rect.Max.y - size; area.free.Max.y = rect.Min.y; break;
    }
    const ImGuiID identity = ImHashStr(spec.id, 0, area.seed);
    float taken = 0;
    if (auto it = l.taken_after.find(identity); it != l.taken_after.end()) taken = it->second;
    const float largest = ImMin(ImMax(limit - taken - spec.min_size, ImMin(spec.min_size, limit)), most);
    area.laid.push_back({identity, across_x, limit - size});
    OpenPanel panel{spec, rect, area.root, false, slot.storage, slot.key, limit, largest};
    l.open.push_back(panel);
    return begin_region(panel, 0);
}

void end_panel() {
    Layout& l = layout();
    IM_ASSERT(!l.open.empty() && !l.open.back().central);
    const OpenPanel panel = l.open.back();
    l.open.pop_back();
    if (panel.spec.resizable) resize_handle(panel);
    if (!panel.root) {
        // Child regions have no window border: a line separates them from the rest.
        const ImRect line = inner_edge(panel, 1.0f);
        // Within the panel, and within what its parent shows of it (a scrolled area).
        ImRect clip = panel.rect;
        if (const ImGuiWindow* parent = ImGui::GetCurrentWindow()->ParentWindow) clip.ClipWith(parent->ClipRect);
        ImGui::GetWindowDrawList()->PushClipRect(clip.Min, clip.Max, false);
        ImGui::GetWindowDrawList()->AddRectFilled(line.Min, line.Max, ImGui::GetColorU32(ImGuiCol_Border));
        ImGui::GetWindowDrawList()->PopClipRect();
    }
    end_region(panel);
}

bool begin_central_panel(const char* id) {
    Layout& l = layout();
    Area& area = l.areas.back();
    PanelSpec spec;
    spec.id = id;
    OpenPanel panel{spec, area.free, area.root, true, nullptr, 0, 0, 0};
    settle(l, area, area.free.GetSize());
    area.free.Min = area.free.Max;
    l.open.push_back(panel);
    return begin_region(panel, 0);
}

void end_central_panel() {
    Layout& l = layout();
    IM_ASSERT(!l.open.empty() && l.open.back().central);
    const OpenPanel panel = l.open.back();
    l.open.pop_back();
    end_region(panel);
}

void begin_area(const char* id, float min_height) {
    Layout& l = layout();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    ImRect rect(min, min + ImVec2(ImMax(avail.x, 0.0f), ImMax(avail.y, min_height)));
    l.areas.push_back(make_area(rect, false, ImGui::GetStateStorage(), ImGui::GetID(id)));
}

void end_area() {
    Layout& l = layout();
    IM_ASSERT(l.areas.size() > 1);
    settle(l, l.areas.back(), l.areas.back().free.GetSize());
    const Area area = l.areas.back();
    l.areas.pop_back();
    // The parent window learns the area's extent, as if it were one item.
    ImGui::SetCursorScreenPos(area.whole.Min);
    ImGui::Dummy(area.whole.GetSize());
}

}  // namespace velmora::ui
