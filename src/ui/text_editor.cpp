#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/text_editor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <imgui_internal.h>

#include "ui/fonts.hpp"
#include "ui/runner.hpp"
#include "ui/text_model.hpp"
#include "ui/typed_text.hpp"

namespace velmora::ui {

namespace {

// What a box keeps between frames, beside the text its caller owns.
struct BoxState {
    text::Editor editor;
    float scroll = 0.0f;   // its own vertical scroll, when its height is fixed
    double scroll_x = 0.0;  // a single line's sideways scroll (a long line is wider than a float keeps exact)
    float blink = 0.0f;    // seconds since the caret last moved; below 0 it shows steadily
    bool dragging = false;
    int follow_frames = 0;  // frames left that keep the caret in view of the windows around
    int last_frame = 0;
};

struct StateKey {
    ImGuiContext* context;
    ImGuiID id;
    bool operator==(const StateKey&) const = default;
};
struct StateKeyHash {
    std::size_t operator()(const StateKey& k) const {
        return std::hash<const void*>()(k.context) ^ (static_cast<std::size_t>(k.id) * 0x9E3779B97F4A7C15ull);
    }
};

std::unordered_map<StateKey, std::unique_ptr<BoxState>, StateKeyHash> states;
std::optional<ImRect> last_caret_;
std::vector<ImGuiContext*> hooked_contexts;

// Boxes not drawn for this many frames give their memory back.
constexpr int forget_after_frames = 240;

void forget_context(ImGuiContext* context, ImGuiContextHook*) {
    std::erase_if(states, [&](const auto& entry) { return entry.first.context == context; });
    std::erase(hooked_contexts, context);
}

BoxState& state_of(ImGuiID id) {
    ImGuiContext* context = GImGui;
    if (std::ranges::find(hooked_contexts, context) == hooked_contexts.end()) {
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = forget_context;
        ImGui::AddContextHook(context, &hook);
        hooked_contexts.push_back(context);
    }
    const int frame = context->FrameCount;
    if (frame % forget_after_frames == 0)
        std::erase_if(states, [&](const auto& entry) {
            return entry.first.context == context && entry.second->last_frame < frame - forget_after_frames;
        });
    std::unique_ptr<BoxState>& slot = states[{context, id}];
    if (!slot) slot = std::make_unique<BoxState>();
    slot->last_frame = frame;
    return *slot;
}

// A single line shows a line break it holds, as a symbol, where a multi-line box breaks the line.
char32_t line_glyph(char32_t c) {
    if (c == '\n') return 0x2424;
    if (c == '\r') return 0x240D;
    return box_glyph(c);
}

text::Advances advances_of(const ImFont* font, float size, const TextEditorOptions& options) {
    text::Advances a{font->IndexAdvanceX.Data, static_cast<std::size_t>(font->IndexAdvanceX.Size),
                     font->FallbackAdvanceX, size / font->FontSize};
    a.stand_in = options.single_line ? line_glyph : box_glyph;
    if (options.password) a.mask = '*';
    return a;
}

bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

// This frame's typed characters, whole, as UTF-8; none while Ctrl is held
// without Alt (Ctrl+S must not type "s").
std::string typed_text(const ImGuiIO& io) {
    std::string typed;
    if (io.KeyCtrl && !io.KeyAlt) return typed;
    for (const char32_t c : typed_characters()) {
        // Private-use characters are what some platforms send for special keys.
        if (c < 0x20 || c == 0x7F || (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            continue;
        text::append_utf8(typed, c);
    }
    return typed;
}

struct KeyResult {
    bool changed = false;
    bool moved = false;
};

KeyResult handle_keys(text::Editor& editor, std::string& text, const TextEditorOptions& options, int page_lines) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool ctrl = io.KeyCtrl;
    const bool shift = io.KeyShift;
    const bool shortcut = ctrl && !io.KeyAlt && !io.KeySuper;
    const bool editable = !options.read_only;
    using text::Motion;
    KeyResult r;
    const auto motion = [&](ImGuiKey key, Motion plain, Motion with_ctrl) {
        if (!key_pressed(key)) return;
        editor.move(ctrl ? with_ctrl : plain, shift, page_lines);
        r.moved = true;
    };
    motion(ImGuiKey_LeftArrow, Motion::left, Motion::word_left);
    motion(ImGuiKey_RightArrow, Motion::right, Motion::word_right);
    motion(ImGuiKey_UpArrow, Motion::up, Motion::up);
    motion(ImGuiKey_DownArrow, Motion::down, Motion::down);
    motion(ImGuiKey_Home, Motion::line_start, Motion::text_start);
    motion(ImGuiKey_End, Motion::line_end, Motion::text_end);
    motion(ImGuiKey_PageUp, Motion::page_up, Motion::page_up);
    motion(ImGuiKey_PageDown, Motion::page_down, Motion::page_down);

    if (shortcut && !shift && key_pressed(ImGuiKey_A)) {
        editor.select_all();
        r.moved = true;
    }
    // A password stays in its box.
    const bool copy = shortcut && !shift && !options.password && key_pressed(ImGuiKey_C);
    const bool cut = shortcut && !shift && !options.password && key_pressed(ImGuiKey_X);
    if ((copy || cut) && editor.has_selection()) ImGui::SetClipboardText(editor.selected_text().c_str());
    if (!editable) return r;

    const auto edited = [&](bool changed) {
        r.changed |= changed;
        r.moved |= changed;
    };
    if (cut) edited(editor.erase_selection(text));
    if (shortcut && !shift && key_pressed(ImGuiKey_V))
        if (const char* pasted = ImGui::GetClipboardText(); pasted != nullptr) {
            const std::string clean = options.single_line ? text::line_breaks_to_spaces(pasted) : std::string(pasted);
            // Room to spare, so that the keys after a long paste do not each move the text.
            if (const std::size_t size = text.size() + clean.size(); size > text.capacity()) text.reserve(size + size / 2);
            edited(editor.paste(text, clean));
        }
    if (ctrl && !io.KeyAlt && key_pressed(ImGuiKey_Z)) edited(shift ? editor.redo(text) : editor.undo(text));
    if (shortcut && !shift && key_pressed(ImGuiKey_Y)) edited(editor.redo(text));
    if (key_pressed(ImGuiKey_Backspace)) edited(editor.erase(text, false, ctrl));
    if (key_pressed(ImGuiKey_Delete)) edited(editor.erase(text, true, ctrl));
    if (!options.single_line && !ctrl && (key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter)))
        edited(editor.type(text, "\n"));
    if (options.tab_input && !ctrl && !shift && key_pressed(ImGuiKey_Tab)) edited(editor.type(text, "\t"));
    return r;
}

// A single line draws only the characters that show; `left` is where the line
// would start unscrolled.
void draw_single_line(ImDrawList* draw, const text::Editor& editor, const text::Advances& advances, float left,
                      double scroll_x, float top, const ImRect& clip, bool caret_shown) {
    ImGuiContext& g = *GImGui;
    const text::Layout& layout = editor.layout();
    const std::string& s = layout.text();
    const text::Line line = layout.line(0);
    const float line_h = g.FontSize;
    const auto screen_x = [&](double x) { return static_cast<float>(static_cast<double>(left) + (x - scroll_x)); };
    const auto [begin, begin_x] = layout.char_under(clip.Min.x - left + scroll_x);
    std::size_t end = layout.char_under(clip.Max.x - left + scroll_x).first;
    if (end < s.size()) end = text::next_char(s, end);
    const auto [from, to] = editor.selection();
    if (from < to && from < end && to > begin) {
        const float x0 = screen_x(layout.x_of(line, std::max(from, begin)));
        const float x1 = screen_x(layout.x_of(line, std::min(to, end)));
        draw->AddRectFilled(ImVec2(x0, top), ImVec2(x1, top + line_h), ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
    }
    const ImU32 text_color = ImGui::GetColorU32(ImGuiCol_Text);
    if (end > begin) {
        const std::string shown = text::drawn_text(std::string_view(s).substr(begin, end - begin), advances);
        draw->AddText(g.Font, g.FontSize, ImVec2(screen_x(begin_x), top), text_color, shown.data(),
                      shown.data() + shown.size());
    }
    if (caret_shown) {
        const float x = std::min(screen_x(layout.x_of(line, editor.caret())), clip.Max.x - 1.0f);
        draw->AddLine(ImVec2(x, top + 0.5f), ImVec2(x, top + line_h - 1.5f), text_color);
    }
}

void draw_lines(ImDrawList* draw, const text::Editor& editor, const text::Advances& advances, ImVec2 origin,
                const ImRect& clip, bool caret_shown) {
    ImGuiContext& g = *GImGui;
    const text::Layout& layout = editor.layout();
    const std::string& s = layout.text();
    const float line_h = g.FontSize;
    const int first = std::max(0, static_cast<int>(std::floor((clip.Min.y - origin.y) / line_h)));
    const int last = std::min(layout.line_count() - 1, static_cast<int>(std::floor((clip.Max.y - origin.y) / line_h)));
    const auto [from, to] = editor.selection();
    const ImU32 text_color = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 selection_color = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
    // A selected newline shows as a little room past the line's end, as in ImGui's box.
    const float newline_w = std::floor(g.Font->GetCharAdvance(' ') * g.FontSize / g.Font->FontSize * 0.5f);
    for (int i = first; i <= last; ++i) {
        const text::Line line = layout.line(i);
        const float y = origin.y + static_cast<float>(i) * line_h;
        if (from < to && from <= line.end && to > line.begin) {
            const float x0 = layout.x_of(line, std::max(from, line.begin));
            float x1 = layout.x_of(line, std::min(to, line.end));
            if (to > line.end && !line.wrapped) x1 += newline_w;
            if (x1 > x0)
                draw->AddRectFilled(ImVec2(origin.x + x0, y), ImVec2(origin.x + x1, y + line_h), selection_color);
        }
        if (line.end > line.begin) {
            // Drawn as measured: stand-ins for what the font cannot draw, the stored text untouched.
            const std::string shown =
                text::drawn_text(std::string_view(s).substr(line.begin, line.end - line.begin), advances);
            draw->AddText(g.Font, g.FontSize, ImVec2(origin.x, y), text_color, shown.data(), shown.data() + shown.size());
        }
    }
    if (caret_shown) {
        const int line_index = editor.caret_line();
        const auto caret_x = static_cast<float>(layout.x_of(layout.line(line_index), editor.caret()));
        const float x = std::min(origin.x + caret_x, clip.Max.x - 1.0f);
        const float y = origin.y + static_cast<float>(line_index) * line_h;
        draw->AddLine(ImVec2(x, y + 0.5f), ImVec2(x, y + line_h - 1.5f), text_color);
    }
}

// Keeps the caret inside the windows around the box (a scroll area, a panel).
void follow_in_windows(ImGuiWindow* window, const ImRect& caret) {
    const ImRect visible = window->InnerClipRect;
    if (visible.Contains(caret)) return;
    ImGui::ScrollToRect(window, caret, ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
    // ImGui moves to the scroll targets as each window begins in the next
    // frame. Moving there now as well (as ImGui will, targets set by
    // ScrollToRect have no edge snap) lets this frame count as scrolled, so the
    // next frame, which draws the text there, is the last one needed.
    for (ImGuiWindow* w = window; w != nullptr; w = w->ParentWindow) {
        const float width = w->SizeFull.x - w->ScrollbarSizes.x;
        const float height = w->SizeFull.y - w->TitleBarHeight() - w->MenuBarHeight() - w->ScrollbarSizes.y;
        if (w->ScrollTarget.x < FLT_MAX)
            w->Scroll.x = ImMin(IM_FLOOR(ImMax(w->ScrollTarget.x - w->ScrollTargetCenterRatio.x * width, 0.0f)), w->ScrollMax.x);
        if (w->ScrollTarget.y < FLT_MAX)
            w->Scroll.y = ImMin(IM_FLOOR(ImMax(w->ScrollTarget.y - w->ScrollTargetCenterRatio.y * height, 0.0f)), w->ScrollMax.y);
        if (!(w->Flags & ImGuiWindowFlags_ChildWindow)) break;
    }
    request_repaint();
}

}  // namespace

std::optional<ImRect> last_caret() { return last_caret_; }

bool text_editor(const char* label, std::string& text, const TextEditorOptions& options) {
    last_caret_.reset();
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        // Not drawn, the box cannot take it into its history; the text still gets it.
        text += options.append;
        return !options.append.empty();
    }
    const ImGuiStyle& style = g.Style;
    ImGuiIO& io = g.IO;
    const ImGuiID id = window->GetID(label);
    BoxState& box = state_of(id);
    text::Editor& editor = box.editor;

    const bool single = options.single_line;
    const bool fixed = !single && options.size.y > 0.0f;
    const ImVec2 pad = style.FramePadding;
    const float line_h = g.FontSize;
    // A box of fixed height keeps room for its scroll bar, so its lines never
    // change with whether the bar shows.
    const float bar_w = fixed ? style.ScrollbarSize : 0.0f;
    const float width = std::max(options.size.x, 1.0f);
    const text::Advances advances = advances_of(g.Font, g.FontSize, options);
    // A single line never wraps.
    const float wrap_width = single ? std::numeric_limits<float>::infinity() : std::max(width - pad.x * 2.0f - bar_w, 1.0f);
    editor.sync(text, advances, wrap_width, single);
    const bool appended = editor.append(text, options.append);
    const int lines_before = editor.layout().line_count();
    const float height = single  ? line_h + pad.y * 2.0f
                         : fixed ? options.size.y
                                 : static_cast<float>(std::max(lines_before, options.min_rows)) * line_h + pad.y * 2.0f;
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + ImVec2(width, height));
    ImGui::ItemSize(bb.GetSize(), pad.y);
    // A single line is a stop of Tab and Shift+Tab, as ImGui's own boxes are.
    const bool visible = ImGui::ItemAdd(bb, id, nullptr, single ? ImGuiItemFlags_Inputable : ImGuiItemFlags_None);
    const ImGuiLastItemData item = g.LastItemData;
    const ImGuiID bar_id = ImHashStr("#SCROLLY", 0, id);
    if (!visible && g.ActiveId != id && g.ActiveId != bar_id) return appended;

    const ImRect text_bb(bb.Min, ImVec2(bb.Max.x - bar_w, bb.Max.y));
    const float view_h = height - pad.y * 2.0f;
    const float view_w = width - pad.x * 2.0f;
    const auto max_scroll = [&] {
        return fixed ? std::max(static_cast<float>(editor.layout().line_count()) * line_h - view_h, 0.0f) : 0.0f;
    };
    box.scroll = std::clamp(box.scroll, 0.0f, max_scroll());

    const bool hovered = ImGui::ItemHoverable(text_bb, id);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    const bool clicked = hovered && io.MouseClicked[0];
    const bool tabbed_in =
        single && ((item.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing) != 0 || g.NavActivateInputId == id);
    // After its own scroll bar was dragged, the box takes the keyboard back, as ImGui's does.
    const bool back_from_bar = g.ActiveId == 0 && g.ActiveIdPreviousFrame == bar_id;
    if (clicked || back_from_bar || tabbed_in) {
        ImGui::SetActiveID(id, window);
        ImGui::SetFocusID(id, window);
        ImGui::FocusWindow(window);
        g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right) | (1 << ImGuiDir_Up) | (1 << ImGuiDir_Down);
        g.ActiveIdUsingNavInputMask |= (1 << ImGuiNavInput_Cancel);
        g.ActiveIdUsingKeyInputMask |= (ImU64(1) << ImGuiKey_Home) | (ImU64(1) << ImGuiKey_End) |
                                       (ImU64(1) << ImGuiKey_PageUp) | (ImU64(1) << ImGuiKey_PageDown);
        if (options.tab_input) g.ActiveIdUsingKeyInputMask |= ImU64(1) << ImGuiKey_Tab;
        // Tabbed into, a line is selected whole, ready to be typed over.
        if (tabbed_in) editor.select_all();
        box.blink = -0.3f;
    } else if (g.ActiveId == id && io.MouseClicked[0]) {
        // A click elsewhere lets the keyboard go.
        ImGui::ClearActiveID();
    }

    bool changed = false;
    const bool active = g.ActiveId == id;
    // Where the text starts, unscrolled; a point of the box as an x on its text.
    const float text_left = text_bb.Min.x + pad.x;
    const auto text_x = [&](float screen_x) { return static_cast<double>(screen_x - text_left) + box.scroll_x; };
    if (active) {
        ImGui::KeepAliveID(id);
        // Other items still take the hover while the mouse is up.
        g.ActiveIdAllowOverlap = !io.MouseDown[0];
        if (!options.read_only) g.WantTextInputNextFrame = 1;

        const float origin_y = text_bb.Min.y + pad.y - box.scroll;
        const auto line_at = [&](float y) {
            return std::clamp(static_cast<int>(std::floor((y - origin_y) / line_h)), 0, editor.layout().line_count() - 1);
        };
        bool moved = false;
        if (clicked) {
            const int line = line_at(io.MousePos.y);
            if (io.MouseDoubleClicked[0]) {
                // A password's words are not shown, so none is picked out.
                if (options.password) editor.select_all();
                else editor.select_word(line, text_x(io.MousePos.x));
                box.dragging = false;
            } else {
                editor.place(line, text_x(io.MousePos.x), io.KeyShift);
                box.dragging = true;
            }
            moved = true;
        } else if (box.dragging && io.MouseDown[0]) {
            // Held beyond the text, the selection goes on growing and the view follows.
            const bool outside = io.MousePos.y < text_bb.Min.y || io.MousePos.y > text_bb.Max.y ||
                                 (single && (io.MousePos.x < text_bb.Min.x || io.MousePos.x > text_bb.Max.x));
            if (outside || io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) {
                editor.place(line_at(io.MousePos.y), text_x(io.MousePos.x), true);
                moved = true;
            }
            if (outside) request_repaint();
        }
        if (!io.MouseDown[0]) box.dragging = false;

        if (!options.read_only) {
            if (const std::string typed = typed_text(io); !typed.empty()) {
                changed |= editor.type(text, typed);
                moved = true;
            }
            take_typed_characters();
        }
        const int page_lines = std::max(1, static_cast<int>(std::min(view_h, window->InnerClipRect.GetHeight()) / line_h));
        const int line_before_keys = editor.caret_line();
        const KeyResult keys = handle_keys(editor, text, options, page_lines);
        // Page Up and Page Down scroll the view as far as they move the caret.
        if (fixed && (key_pressed(ImGuiKey_PageUp) || key_pressed(ImGuiKey_PageDown)))
            box.scroll += static_cast<float>(editor.caret_line() - line_before_keys) * line_h;
        changed |= keys.changed;
        if (keys.moved || (moved && !clicked)) box.follow_frames = 2;
        if (moved || keys.moved) box.blink = -0.3f;
        box.blink += io.DeltaTime;
        // Escape, and Enter in a single line, end the edit once this frame's input is in.
        const bool enter = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter);
        if (key_pressed(ImGuiKey_Escape) || (single && enter)) ImGui::ClearActiveID();
    } else {
        box.dragging = false;
        box.follow_frames = 0;
    }

    // The box's own scroll: the wheel while the text is taller than the box.
    if (fixed && max_scroll() > 0.0f) {
        if (g.HoveredId == id) g.HoveredIdUsingMouseWheel = true;
        if (hovered && io.MouseWheel != 0.0f) {
            const float step = std::floor(std::min(5.0f * line_h, view_h * 0.67f));
            box.scroll -= io.MouseWheel * step;
            io.MouseWheel = 0.0f;
        }
    }
    const int caret_line = editor.caret_line();
    if (box.follow_frames > 0) {
        const float caret_y = static_cast<float>(caret_line) * line_h;
        if (fixed) {
            if (caret_y < box.scroll) box.scroll = caret_y;
            else if (caret_y + line_h > box.scroll + view_h) box.scroll = caret_y + line_h - view_h;
        }
    }
    box.scroll = std::clamp(box.scroll, 0.0f, max_scroll());
    if (single) {
        if (g.ActiveId != id) {
            box.scroll_x = 0.0;
        } else {
            // The part of the text that shows: the box cut by what clips it (a
            // table's column, the edge of a panel); the whole box when none of
            // it shows, so that the windows around it scroll to it.
            double shown_min = std::max(text_left, window->ClipRect.Min.x) - text_left;
            double shown_max = std::min(text_left + view_w, window->ClipRect.Max.x) - text_left;
            if (shown_max - shown_min < line_h) {
                shown_min = 0.0;
                shown_max = view_w;
            }
            // As ImGui's own line: a caret that leaves the view brings a quarter of the width with it.
            const text::Layout& layout = editor.layout();
            const text::Line line = layout.line(0);
            const double caret_x = layout.x_of(line, editor.caret());
            const double step = (shown_max - shown_min) * 0.25;
            if (caret_x < box.scroll_x + shown_min) box.scroll_x = std::floor(caret_x - shown_min - step);
            else if (caret_x >= box.scroll_x + shown_max) box.scroll_x = std::floor(caret_x - shown_max + step);
            // No empty room before the start of the text or past its end.
            const double least = std::ceil(-shown_min);
            const double text_w = layout.x_of(line, line.end);
            box.scroll_x = std::clamp(box.scroll_x, least, std::max(least, std::ceil(text_w + 1.0 - shown_max)));
        }
    }
    const ImVec2 origin(text_left, text_bb.Min.y + pad.y - box.scroll);
    if (g.ActiveId == id) {
        const text::Line line = editor.layout().line(caret_line);
        const float x = text_left + static_cast<float>(editor.layout().x_of(line, editor.caret()) - box.scroll_x);
        const float y = origin.y + static_cast<float>(caret_line) * line_h;
        last_caret_ = ImRect(x, y, x + 1.0f, y + line_h);
        if (box.follow_frames > 0) {
            --box.follow_frames;
            follow_in_windows(window, ImRect(x - 1.0f, y - pad.y, x + 2.0f, y + line_h + pad.y));
        }
    }
    // A box that grows shows its new lines from the next frame.
    if (!fixed && !single && editor.layout().line_count() != lines_before) request_repaint();

    ImGui::RenderFrame(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);
    ImRect clip(text_bb.Min, text_bb.Max);
    clip.ClipWith(window->ClipRect);
    if (!clip.IsInverted()) {
        ImDrawList* draw = window->DrawList;
        draw->PushClipRect(clip.Min, clip.Max, false);
        const bool caret_shown = g.ActiveId == id &&
                                 (!io.ConfigInputTextCursorBlink || box.blink <= 0.0f || std::fmod(box.blink, 1.2f) <= 0.8f);
        if (single) draw_single_line(draw, editor, advances, text_left, box.scroll_x, origin.y, clip, caret_shown);
        else draw_lines(draw, editor, advances, origin, clip, caret_shown);
        draw->PopClipRect();
    }
    if (fixed && max_scroll() > 0.0f) {
        const ImRect bar(ImVec2(bb.Max.x - bar_w, bb.Min.y), bb.Max);
        auto scroll = static_cast<ImS64>(box.scroll);
        ImGui::KeepAliveID(bar_id);
        ImGui::ScrollbarEx(bar, bar_id, ImGuiAxis_Y, &scroll, static_cast<ImS64>(view_h),
                           static_cast<ImS64>(static_cast<float>(editor.layout().line_count()) * line_h), ImDrawFlags_None);
        box.scroll = static_cast<float>(scroll);
    }

    // A single line reports a change only when the text differs at the end of the frame.
    if (single && changed) changed = editor.layout().changed_since_sync();
    changed |= appended;
    g.LastItemData = item;
    if (changed) ImGui::MarkItemEdited(id);
    return changed;
}

}  // namespace velmora::ui
