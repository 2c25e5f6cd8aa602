/*
 * Draws the program's widgets on top of ImGui and records each one with probe::record, under the
 * scopes that Scope and the grid and combo calls push. Shown text goes through drawable_text,
 * while the probe gets the text as the caller passed it. Several calls come in begin/end pairs
 * that keep state on file-level stacks (frame groups, scroll areas, chip frames), so each end pops
 * the latest open begin. next_widget_size stores a size that take_next_size hands to the next
 * widget that asks for it. The line box and combo discard that size instead. Text boxes run
 * text_editor, not ImGui's input text.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include <imgui_internal.h>

#include "ui/fonts.hpp"
#include "ui/probe.hpp"
#include "ui/text_editor.hpp"
#include "ui/text_model.hpp"

namespace velmora::ui {

namespace {

using probe::Kind;

void text_in_current_color(const std::string& drawable, std::string_view original) {
    ImGui::TextUnformatted(drawable.c_str(), drawable.c_str() + drawable.size());
    probe::record(Kind::label, original);
}

// Frameless: no fill and no border while idle; hover and focus keep theirs.
struct NoFrame {
    // The pushes are undone in reverse order by the destructor. A NoFrame therefore styles only
    // the widgets drawn while it lives.
    NoFrame() {
        ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    }
    ~NoFrame() {
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
    }
};

// An open frame group: its top-left in screen space and the width available when it began, kept
// until end_frame_group draws the border.
struct FrameGroup {
    ImVec2 start;
    float width;
};
// begin_frame_group pushes here and end_frame_group pops, so groups may nest.
std::vector<FrameGroup> frame_groups;

// The size set by next_widget_size, for the one widget that takes it.
std::optional<ImVec2> next_size;

// Each component of the pending size that is not positive falls back to the widget's own. For
// example, pending (0, 40) with own (120, 24) gives (120, 40). The pending size is then forgotten,
// so it reaches one widget at most.
ImVec2 take_next_size(ImVec2 own) {
    if (!next_size) return own;
    const ImVec2 size = *next_size;
    next_size.reset();
    return ImVec2(size.x > 0.0f ? size.x : own.x, size.y > 0.0f ? size.y : own.y);
}

// Which directions an open scroll area scrolls, taken from begin_scroll_area for end_scroll_area;
// the id names its probe record.
struct OpenScroll {
    std::string id;
    bool vertical;
    bool horizontal;
};
// Pushed by begin_scroll_area and popped by end_scroll_area.
std::vector<OpenScroll> open_scrolls;

struct OpenChipFrame {
    ImVec2 start;
    ChipStyle style;
    std::optional<Shadow> shadow;
    ImDrawListSplitter splitter;
};
// A deque: open frames stay in place, since a splitter must not be copied.
std::deque<OpenChipFrame> chip_frames;

// Soft shadow: rounded rectangles growing over the blur, each faint, so their
// sum fades from the full colour at the edge to nothing `blur` further out.
void draw_shadow(ImDrawList* draw, ImVec2 min, ImVec2 max, float rounding, const Shadow& shadow) {
    // Layer i of 8 grows by blur * 0.5 * i / 8 and carries an eighth of the colour's alpha, so a
    // blur of 16 gives layers 8, 7 … 1 points wider. They are drawn largest first, and points
    // nearer the rectangle are covered by more layers.
    constexpr int layers = 8;
    const ImVec4 base = ImGui::ColorConvertU32ToFloat4(shadow.color);
    const ImVec2 grow(shadow.spread, shadow.spread);
    // The offset moves the whole shadow, and the spread enlarges it on every side before the blur
    // layers grow it further.
    min = min + shadow.offset - grow;
    max = max + shadow.offset + grow;
    for (int i = layers; i >= 1; --i) {
        const float t = static_cast<float>(i) / layers;
        const float spread = shadow.blur * 0.5f * t;
        ImVec4 c = base;
        c.w = base.w / layers;
        draw->AddRectFilled(min - ImVec2(spread, spread), max + ImVec2(spread, spread),
                            ImGui::ColorConvertFloat4ToU32(c), rounding + spread);
    }
}

// A square margin, both sides taken from the horizontal item spacing.
ImVec2 group_margin() {
    const float m = ImGui::GetStyle().ItemSpacing.x;
    return {m, m};
}

}  // namespace

// The name is pushed both as an ImGui id and as a probe scope, so the ids and probe paths of
// nested widgets fall under it. The destructor pops them in reverse order.
Scope::Scope(std::string_view name) {
    ImGui::PushID(name.data(), name.data() + name.size());
    probe::push_scope(name);
}

Scope::~Scope() {
    probe::pop_scope();
    ImGui::PopID();
}

void label(std::string_view text) { text_in_current_color(drawable_text(text), text); }

void wrapped_label(std::string_view text) {
    // A wrap position of 0 wraps at the right edge of the window's content region.
    ImGui::PushTextWrapPos(0.0f);
    label(text);
    ImGui::PopTextWrapPos();
}

void strong_label(std::string_view text) {
    // Our text colour is already full white; strong keeps it even where a caller dimmed it.
    ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    // Only the alpha is raised; the colour itself stays as the style gives it.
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
    // The index of the first vertex this label adds, so only the label's own glyphs are slanted
    // below.
    const int first = draw->VtxBuffer.Size;
    const std::string drawable = drawable_text(text);
    ImGui::TextUnformatted(drawable.c_str(), drawable.c_str() + drawable.size());
    const float bottom = ImGui::GetItemRectMax().y;
    constexpr float slant = 0.2f;
    for (int i = first; i < draw->VtxBuffer.Size; ++i) {
        ImDrawVert& v = draw->VtxBuffer[i];
        // Each vertex moves right by 0.2 times its height above the label's bottom. A vertex 10
        // points above the bottom moves 2 points, and the bottom row stays in place.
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
    // With no heading font, the heading is drawn in the current font and still recorded as a
    // heading.
    ImFont* font = heading_font();
    if (font != nullptr) ImGui::PushFont(font);
    const std::string drawable = drawable_text(text);
    ImGui::TextUnformatted(drawable.c_str(), drawable.c_str() + drawable.size());
    if (font != nullptr) ImGui::PopFont();
    probe::record(Kind::heading, text);
}

void hover_text(std::string_view text) {
    // Nothing is recorded or shown unless the last item is hovered.
    if (!ImGui::IsItemHovered()) return;
    probe::record(Kind::tooltip, text);
    const std::string drawable = drawable_text(text);
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(drawable.c_str(), drawable.c_str() + drawable.size());
    ImGui::EndTooltip();
}

void next_widget_size(ImVec2 size) {
    // The width also goes to ImGui for widgets that size from CalcItemWidth. The whole size waits
    // for take_next_size.
    if (size.x > 0.0f) ImGui::SetNextItemWidth(size.x);
    next_size = size;
}

bool button(std::string_view label, const ImVec2& size) {
    const bool clicked = ImGui::Button(drawable_text(label).c_str(), take_next_size(size));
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

namespace {

// Clickable text drawn as given (already drawable), reported as `text`.
bool selectable_drawable(const std::string& drawable, std::string_view text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Where Selectable puts its own text; ours is drawn by hand so "##" stays text.
    const ImVec2 at(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    ImVec2 size = ImGui::CalcTextSize(drawable.c_str(), drawable.c_str() + drawable.size(), false);
    // An empty text still leaves something to click.
    size.x = std::max(size.x, ImGui::GetFontSize() * 0.5f);
    size.y = ImGui::GetTextLineHeight();
    // The ## label gives the Selectable a fixed id and no text of its own, so the text is drawn by
    // hand and "##" inside it shows as text.
    const bool clicked = ImGui::Selectable("##selectable", false, ImGuiSelectableFlags_None, size);
    // The text is drawn after the Selectable, so it lies over the highlight.
    window->DrawList->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), drawable.c_str(), drawable.c_str() + drawable.size());
    probe::record(Kind::selectable, text);
    return clicked;
}

// The text drawable, or when it is wider than `max_width` its longest start
// that fits with "…" after it; nullopt when it fits whole. However long the
// text, only a start of it that may show is converted and measured: no more
// characters than a point each of the width would take, and a few.
std::optional<std::string> cut_to_width(std::string_view text, float max_width) {
    // The limit is the width in whole points plus 16 characters. For example, a max_width of 100.7
    // converts at most 116 characters, and a negative width converts 16.
    const auto most = static_cast<std::size_t>(std::max(max_width, 0.0f)) + 16;
    std::size_t prefix = 0;
    for (std::size_t n = 0; n < most && prefix < text.size(); ++n) prefix = text::next_char(text, prefix);
    const std::string drawable = drawable_text(text.substr(0, prefix));
    const char* begin = drawable.c_str();
    const char* end = begin + drawable.size();
    ImFont* font = ImGui::GetFont();
    // Measured only as far as the width reaches; the bound is where ImGui's
    // rounded-up width would pass max_width.
    const char* stop = end;
    font->CalcTextSizeA(ImGui::GetFontSize(), std::floor(max_width) + 0.05f, 0.0f, begin, end, &stop);
    // Nothing is cut only when the measure reached the end of the converted text and that text was
    // the whole input. A text stopped by the character limit gets an ellipsis even when its start
    // fits.
    if (stop == end && prefix == text.size()) return std::nullopt;
    static constexpr const char* ellipsis = "\u2026";
    // The ellipsis's own width is taken off the room, which never drops below zero.
    const float room = std::max(max_width - ImGui::CalcTextSize(ellipsis).x, 0.0f);
    // Measured again against the smaller room, so stop marks the last character that still fits
    // before the ellipsis.
    font->CalcTextSizeA(ImGui::GetFontSize(), room, 0.0f, begin, end, &stop);
    std::string cut(begin, stop);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    return cut + ellipsis;
}

}  // namespace

bool selectable_label(std::string_view text) { return selectable_drawable(drawable_text(text), text); }

bool selectable_label(std::string_view text, float max_width) {
    // A selectable reaches half the item spacing past its text on the right.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // This is the rounded-up half of the spacing. A spacing of 8 gives 4, and a spacing of 7 gives
    // 7 - 3 = 4.
    const float overhang = spacing - std::floor(spacing * 0.5f);
    const std::optional<std::string> cut = cut_to_width(text, max_width - overhang);
    if (!cut) return selectable_label(text);
    const bool clicked = selectable_drawable(*cut, text);
    // The probe item keeps the full text as its name but takes the shown cut text as its value.
    // The full text appears on hover.
    if (probe::Item* item = probe::last()) item->value = *cut;
    hover_text(text);
    return clicked;
}

void label(std::string_view text, float max_width) {
    const std::optional<std::string> cut = cut_to_width(text, max_width);
    if (!cut) return label(text);
    text_in_current_color(*cut, text);
    if (probe::Item* item = probe::last()) item->value = *cut;
    hover_text(text);
}

bool collapsing_toggle(bool default_open) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The open state lives in the window's state storage under this id, so it lasts across frames.
    // default_open applies until the first click stores a value.
    const ImGuiID id = window->GetID("##toggle");
    ImGuiStorage* storage = window->DC.StateStorage;
    bool open = storage->GetBool(id, default_open);
    const float size = ImGui::GetFrameHeight();
    if (ImGui::InvisibleButton("##toggle", ImVec2(size, size))) {
        open = !open;
        storage->SetBool(id, open);
    }
    const ImVec2 min = ImGui::GetItemRectMin();
    if (ImGui::IsItemHovered())
        window->DrawList->AddRectFilled(min, ImGui::GetItemRectMax(), ImGui::GetColorU32(ImGuiCol_HeaderHovered),
                                        ImGui::GetStyle().FrameRounding);
    // Centres the arrow: half of the space the square has beyond the font size on each side.
    const float inset = (size - ImGui::GetFontSize()) * 0.5f;
    ImGui::RenderArrow(window->DrawList, ImVec2(min.x + inset, min.y + inset), ImGui::GetColorU32(ImGuiCol_Text),
                       open ? ImGuiDir_Down : ImGuiDir_Right, 1.0f);
    // The value recorded is the state after this frame's click.
    probe::record(Kind::toggle, "toggle", ImGuiCol_Text, open);
    return open;
}

BodyIndent::BodyIndent() { ImGui::Indent(); }
BodyIndent::~BodyIndent() { ImGui::Unindent(); }

void fill_line_width(float reserve) {
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - reserve, min_edit_width));
}

void grow_window_to_fit() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The next frame still measures the rows as they were; the one after, as they are.
    window->AutoFitFramesX = std::max<ImS8>(window->AutoFitFramesX, 2);
    // Auto-fitting then may widen the window but does not narrow it.
    window->AutoFitOnlyGrows = true;
}

namespace {

// The box just drawn, with its caret while it has the keyboard.
void record_box(Kind kind, const char* id) {
    // A caret rectangle is attached only when a record exists and last_caret reports a caret, that
    // is, while the box has the keyboard.
    probe::record(kind, id);
    probe::Item* item = probe::last();
    const std::optional<ImRect> caret = last_caret();
    if (item == nullptr || !caret) return;
    item->caret_min = caret->Min;
    item->caret_max = caret->Max;
}

// One line of our own editor, as wide as ImGui's next item: the text never
// passes through ImGui's 16-bit characters. The hint shows while the text is empty.
bool line_box(const char* id, std::string& text, std::string_view hint, bool password) {
    next_size.reset();  // the width is ImGui's already
    // Tab is not taken as text in a one-line box.
    TextEditorOptions options;
    options.size = ImVec2(ImGui::CalcItemWidth(), 0.0f);
    options.tab_input = false;
    options.single_line = true;
    options.password = password;
    // The id goes through drawable_text as well, since it reaches ImGui as the editor's label.
    const bool changed = text_editor(drawable_text(id).c_str(), text, options);
    // The hint is drawn over the box after it, in the disabled colour at the frame padding,
    // clipped to the box and without wrapping.
    if (text.empty() && !hint.empty()) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        const std::string drawable = drawable_text(hint);
        const ImVec4 clip(min.x, min.y, max.x, max.y);
        ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                                            ImVec2(min.x + style.FramePadding.x, min.y + style.FramePadding.y),
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled), drawable.c_str(),
                                            drawable.c_str() + drawable.size(), 0.0f, &clip);
    }
    return changed;
}

}  // namespace

bool text_edit(const char* id, std::string& text) {
    const bool changed = line_box(id, text, "", false);
    record_box(Kind::text_edit, id);
    return changed;
}

bool text_edit_frameless(const char* id, std::string& text, std::string_view hint) {
    bool changed = false;
    {
        // The NoFrame's pushes are popped at the end of this block, before the probe records the
        // box.
        NoFrame no_frame;
        changed = line_box(id, text, hint, false);
    }
    record_box(Kind::text_edit, id);
    // The hint is recorded as a disabled label only while the text is empty.
    if (text.empty()) probe::record(Kind::label, hint, ImGuiCol_TextDisabled);
    return changed;
}

bool password_edit(const char* id, std::string& text) {
    const bool changed = line_box(id, text, "", true);
    record_box(Kind::password_edit, id);
    return changed;
}

namespace {

// A box of the given size, or as next_widget_size says; a width of 0 is the
// rest of the line (at least min_edit_width, so there is room to type; a view
// wraps to whatever is visible), a height of 0 grows with its lines.
bool multiline_box(const char* id, std::string& text, std::string_view hint, TextEditorOptions options) {
    // A read-only view may shrink to a font size; an editable box keeps min_edit_width.
    const float least = options.read_only ? ImGui::GetFontSize() : min_edit_width;
    // With a width of 0 and 50 points left on the line, an editable box takes max(50,
    // min_edit_width).
    const float width = options.size.x > 0.0f ? options.size.x : std::max(ImGui::GetContentRegionAvail().x, least);
    // A pending next_widget_size overrides whichever component it sets.
    options.size = take_next_size(ImVec2(width, options.size.y));
    const ImGuiStyle& style = ImGui::GetStyle();
    bool changed = false;
    {
        NoFrame no_frame;
        changed = text_editor(drawable_text(id).c_str(), text, options);
    }
    record_box(Kind::multiline_edit, id);
    if (text.empty() && !hint.empty()) {
        // The edit stays the last item, so hover text and context menus attach to it.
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
    // The other options keep their defaults.
    return multiline_box(id, text, hint, {.min_rows = min_rows});
}

bool text_edit_multiline_sized(const char* id, std::string& text, std::string_view hint, ImVec2 size,
                               std::string_view append) {
    return multiline_box(id, text, hint, {.size = size, .append = append});
}

void text_view_multiline(const char* id, std::string& text, std::string_view hint, int min_rows) {
    multiline_box(id, text, hint, {.min_rows = min_rows, .read_only = true});
}

void separator() {
    ImGui::Separator();
    probe::record(Kind::separator, "");
}

bool begin_striped_grid(const char* id) {
    // When the table is not shown, no scope is pushed, so end_striped_grid belongs only after a
    // true result.
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_RowBg)) return false;
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    // Cell widgets are recorded under the grid's id until end_striped_grid pops it.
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
    // The zero padding is popped right after BeginChild, so only the child window takes it.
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
    // While the drag holds the id and the button is down, the id is kept alive and the area
    // scrolls against the mouse: moving 10 points right scrolls 10 points left. Releasing the
    // button clears the id.
    if (g.ActiveId == drag_id) {
        if (g.IO.MouseDown[0]) {
            ImGui::KeepAliveID(drag_id);
            ImGui::SetScrollX(window, window->Scroll.x - g.IO.MouseDelta.x);
        } else {
            ImGui::ClearActiveID();
        }
    } else if (g.ActiveId == 0 && g.HoveredId == 0 && g.HoveredWindow == window && g.IO.MouseClicked[0]) {
        // The window is also focused, so the press does not fall through to the window behind it.
        ImGui::SetActiveID(drag_id, window);
        ImGui::FocusWindow(window);
    }
    ImGui::EndChild();
    probe::record(Kind::scroll_area, "");
}

bool begin_scroll_area(const char* id, ScrollDirections directions, ImVec2 size) {
    // Any value but horizontal scrolls vertically, and any value but vertical scrolls
    // horizontally.
    const bool vertical = directions != ScrollDirections::horizontal;
    const bool horizontal = directions != ScrollDirections::vertical;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoBackground;
    if (horizontal) flags |= ImGuiWindowFlags_HorizontalScrollbar;
    // Sideways only: the wheel moves the area sideways, and it never scrolls down.
    if (!vertical) flags |= ImGuiWindowFlags_NoScrollWithMouse;
    // Pushed whatever BeginChild returns, since end_scroll_area pops it and ends the child in
    // every case.
    open_scrolls.push_back({id, vertical, horizontal});
    return ImGui::BeginChild(id, size, false, flags);
}

void end_scroll_area() {
    // Copied out before the pop, which destroys the stack entry.
    const OpenScroll open = open_scrolls.back();
    open_scrolls.pop_back();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!open.vertical) {
        ImGuiIO& io = ImGui::GetIO();
        if (ImGui::IsWindowHovered() && io.MouseWheel != 0.0f)
            ImGui::SetScrollX(window->Scroll.x - io.MouseWheel * ImGui::GetFontSize() * 5.0f);
        // The vertical scroll is pinned at 0 each frame.
        ImGui::SetScrollY(0.0f);
    }
    if (!open.horizontal) ImGui::SetScrollX(0.0f);
    // Read before EndChild, while the area is still the current window.
    const ImVec2 scroll = window->Scroll;
    // A direction the area does not scroll reports a maximum of 0.
    const ImVec2 scroll_max(open.horizontal ? window->ScrollMax.x : 0.0f, open.vertical ? window->ScrollMax.y : 0.0f);
    ImGui::EndChild();
    probe::record(Kind::scroll_area, open.id);
    if (probe::Item* item = probe::last()) {
        item->scroll = scroll;
        item->scroll_max = scroll_max;
    }
}

bool begin_combo(const char* id, std::string_view preview) {
    next_size.reset();
    if (probe::enabled()) {
        // Recorded before the combo opens its popup, which becomes the current window.
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const ImVec2 max(min.x + ImGui::CalcItemWidth(), min.y + ImGui::GetFrameHeight());
        probe::Item* item = probe::record_rect(Kind::combo, id, min, max);
        // The combo's id is stored with its rectangle, so the probe can name the combo by id as
        // well as by label.
        item->id = ImGui::GetID(id);
        item->value = std::string(preview);
    }
    const bool open = ImGui::BeginCombo(id, drawable_text(preview).c_str());
    // Entries are addressed under the combo, so repeated labels elsewhere don't clash.
    if (open) probe::push_scope(probe::display_name(id));
    return open;
}

void end_combo() {
    // The scope is popped before EndCombo, reversing the order in which begin_combo opened them;
    // both belong only after begin_combo returned true.
    probe::pop_scope();
    ImGui::EndCombo();
}

bool combo_entry(std::string_view label, bool selected) {
    const bool picked = ImGui::Selectable(drawable_text(label).c_str(), selected);
    probe::record(Kind::selectable, label, ImGuiCol_Text, selected);
    // The selected entry takes focus when the popup opens.
    if (selected) ImGui::SetItemDefaultFocus();
    return picked;
}

bool chip(std::string_view text, const ChipStyle& chip_style) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::string drawable = drawable_text(text);
    const char* begin = drawable.c_str();
    const char* end = begin + drawable.size();
    // The id is the chip's place, not its text: any name may be shown.
    const ImGuiID id = window->GetID("##chip");
    const ImVec2 text_size = ImGui::CalcTextSize(begin, end, false);
    // The chip fits its text plus frame padding on each side, unless a pending size replaces
    // either part.
    const ImVec2 size = take_next_size(text_size + style.FramePadding * 2.0f);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + size);
    ImGui::ItemSize(size, style.FramePadding.y);
    // When ItemAdd turns the chip away, as when it is clipped out of view, it is still recorded
    // but not drawn, and it reports no press.
    if (!ImGui::ItemAdd(bb, id)) {
        probe::record(Kind::chip, text);
        return false;
    }
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    // The pressed colour needs both held and hovered; dragging off a held chip shows the
    // hover-less button colour.
    const ImU32 fill = ImGui::GetColorU32(held && hovered ? ImGuiCol_ButtonActive
                                          : hovered      ? ImGuiCol_ButtonHovered
                                                         : ImGuiCol_Button);
    ImDrawList* draw = window->DrawList;
    draw->AddRectFilled(bb.Min, bb.Max, fill, chip_style.rounding);
    draw->AddRect(bb.Min, bb.Max, chip_style.outline, chip_style.rounding, 0, chip_style.outline_width);
    // The label is drawn at full alpha, as strong_label does.
    ImVec4 strong = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    strong.w = 1.0f;
    ImGui::PushStyleColor(ImGuiCol_Text, strong);
    // The text sits inside the padded rectangle at the style's button alignment and is clipped to
    // the chip.
    ImGui::RenderTextClipped(bb.Min + style.FramePadding, bb.Max - style.FramePadding, begin, end, &text_size,
                             style.ButtonTextAlign, &bb);
    ImGui::PopStyleColor();
    probe::record(Kind::chip, text);
    // The probe item records the outline colour, so chips can be told apart by style.
    if (probe::Item* item = probe::last()) item->color = chip_style.outline;
    return pressed;
}

void begin_chip_frame(const ChipStyle& style, const std::optional<Shadow>& shadow) {
    // The stack is a deque, so later emplace_back calls leave this frame and its splitter at the
    // same address.
    OpenChipFrame& frame = chip_frames.emplace_back();  // the splitter is built in place, never copied
    frame.start = ImGui::GetCursorScreenPos();
    frame.style = style;
    frame.shadow = shadow;
    // The shadow goes under the row, which is only measured at its end.
    frame.splitter.Split(ImGui::GetWindowDrawList(), 2);
    frame.splitter.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
    ImGui::BeginGroup();
}

void end_chip_frame() {
    ImGui::EndGroup();
    OpenChipFrame& frame = chip_frames.back();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The group's rectangle, now known, sizes the shadow, which goes into the lower channel so it
    // lies under the row.
    frame.splitter.SetCurrentChannel(draw, 0);
    if (frame.shadow) draw_shadow(draw, min, max, frame.style.rounding, *frame.shadow);
    frame.splitter.SetCurrentChannel(draw, 1);
    // The outline is drawn in the upper channel after the widgets, so it lies over them.
    draw->AddRect(min, max, frame.style.outline, frame.style.rounding, 0, frame.style.outline_width);
    frame.splitter.Merge(draw);
    // Copied before pop_back destroys the frame it belongs to.
    const ImU32 outline = frame.style.outline;
    chip_frames.pop_back();
    probe::record(Kind::chip_frame, "");
    if (probe::Item* item = probe::last()) item->color = outline;
}

UnmultipliedColor unmultiply(const PremultipliedBytes& color) {
    UnmultipliedColor out;
    const float a = color[3] / 255.0f;
    // An alpha byte of 0 with any nonzero channel means additive light. All four bytes at zero
    // fall through and give transparent black.
    if (color[3] == 0 && (color[0] != 0 || color[1] != 0 || color[2] != 0)) {
        // Light added at full strength: the bytes are the colour itself.
        out.additive = true;
        for (int i = 0; i < 3; ++i) out.rgba[i] = color[i] / 255.0f;
        out.rgba[3] = 1.0f;
        return out;
    }
    // Each channel is divided by the alpha. Bytes (64, 0, 0, 128) give a = 0.502 and red = 0.251 /
    // 0.502 = 0.5. A channel byte above the alpha byte yields more than 1, such as (200, 0, 0,
    // 100), whose red is 2.0.
    for (int i = 0; i < 3; ++i) out.rgba[i] = a > 0.0f ? color[i] / 255.0f / a : 0.0f;
    out.rgba[3] = a;
    return out;
}

PremultipliedBytes premultiply(const UnmultipliedColor& color) {
    const auto byte = [](float v) {
        // Clamped to [0, 1] before scaling and rounded to the nearest byte.
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    const float a = std::clamp(color.rgba[3], 0.0f, 1.0f);
    PremultipliedBytes out{};
    // The channel is multiplied by the alpha before clamping. rgba (0.5, 0, 0, 0.5) gives red
    // lround(63.75) = 64 and alpha lround(127.5) = 128, which returns the bytes above.
    for (int i = 0; i < 3; ++i) out[i] = byte(color.rgba[i] * a);
    // Additive colours keep an alpha byte of 0, as unmultiply reads them back.
    out[3] = color.additive ? 0 : byte(a);
    return out;
}

ImU32 to_draw_color(const PremultipliedBytes& color) {
    const UnmultipliedColor straight = unmultiply(color);
    const float alpha = straight.additive ? 1.0f : straight.rgba[3];
    // Channels above 1 from unmultiply are clamped for drawing. An additive colour is shown fully
    // opaque.
    return ImGui::ColorConvertFloat4ToU32(ImVec4(std::min(straight.rgba[0], 1.0f), std::min(straight.rgba[1], 1.0f),
                                                 std::min(straight.rgba[2], 1.0f), alpha));
}

bool premultiplied_color_button(const char* id, PremultipliedBytes& color) {
    Scope scope(id);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The ids fall under the Scope pushed above, so each button keeps its own stored floats.
    const ImGuiID channel[4] = {ImGui::GetID("r"), ImGui::GetID("g"), ImGui::GetID("b"), ImGui::GetID("a")};
    const ImGuiID additive_key = ImGui::GetID("additive");
    const UnmultipliedColor shown = unmultiply(color);
    const ImVec4 swatch(shown.rgba[0], shown.rgba[1], shown.rgba[2], shown.additive ? 1.0f : shown.rgba[3]);
    const ImVec2 size = take_next_size(ImVec2(ImGui::GetFrameHeight() * 2.0f, ImGui::GetFrameHeight()));
    if (ImGui::ColorButton("##swatch", swatch, ImGuiColorEditFlags_AlphaPreviewHalf, size)) {
        // The picker edits floats kept while it is open, so dragging alpha to 0
        // and back does not lose the colour to rounding.
        for (int i = 0; i < 4; ++i) storage->SetFloat(channel[i], shown.rgba[i]);
        storage->SetBool(additive_key, shown.additive);
        ImGui::OpenPopup("picker");
    }
    probe::record(Kind::color_button, id);
    if (probe::Item* item = probe::last()) item->color = ImGui::ColorConvertFloat4ToU32(swatch);
    bool changed = false;
    if (ImGui::BeginPopup("picker")) {
        UnmultipliedColor edited;
        for (int i = 0; i < 4; ++i) edited.rgba[i] = storage->GetFloat(channel[i], shown.rgba[i]);
        edited.additive = storage->GetBool(additive_key, shown.additive);
        if (ImGui::ColorPicker4("##picker", edited.rgba.data(),
                                ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf))
            changed = true;
        if (check_box("Additive", edited.additive)) changed = true;
        if (changed) {
            for (int i = 0; i < 4; ++i) storage->SetFloat(channel[i], edited.rgba[i]);
            storage->SetBool(additive_key, edited.additive);
            const PremultipliedBytes bytes = premultiply(edited);
            // The result reports a change only when the bytes differ. A drag whose rounding lands
            // on the same bytes keeps its floats but reports no change.
            changed = bytes != color;
            color = bytes;
        }
        ImGui::EndPopup();
    }
    return changed;
}

float begin_frame_group() {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 margin = group_margin();
    frame_groups.push_back({start, width});
    ImGui::SetCursorScreenPos(ImVec2(start.x + margin.x, start.y + margin.y));
    ImGui::BeginGroup();
    // The inner width never drops below 1: a 300-point line with an 8-point margin gives 300 - 16
    // = 284.
    return std::max(1.0f, width - 2.0f * margin.x);
}

void end_frame_group() {
    ImGui::EndGroup();
    const FrameGroup group = frame_groups.back();
    frame_groups.pop_back();
    const ImVec2 margin = group_margin();
    // The border reaches at least the width available at the start, or the content's right edge
    // plus the margin when that is wider. Its bottom is the content's bottom plus the margin.
    const ImVec2 max(std::max(group.start.x + group.width, ImGui::GetItemRectMax().x + margin.x),
                     ImGui::GetItemRectMax().y + margin.y);
    ImGui::GetWindowDrawList()->AddRect(group.start, max, ImGui::GetColorU32(ImGuiCol_Border),
                                        ImGui::GetStyle().FrameRounding);
    // The cursor returns to the start, and a Dummy covers the whole frame, so the layout goes on
    // below the border and the group is one item.
    ImGui::SetCursorScreenPos(group.start);
    ImGui::Dummy(ImVec2(max.x - group.start.x, max.y - group.start.y));
    probe::record(Kind::group, "");
}

}  // namespace velmora::ui
