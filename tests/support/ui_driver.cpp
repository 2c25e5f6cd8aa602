/*
 * Runs ImGui frames in a headless context and resolves an address string to one probe item, then
 * to a mouse position at the centre of that item's visible part. Each mouse action aims first, so
 * an item that is missing, ambiguous or clipped out fails the running test and returns false
 * before any input is set. Actions then set mouse, wheel or key state and run frames in a fixed
 * order of move, press and release, ending with extra frames so items() holds the outcome. The
 * constructor points the clipboard callbacks at the driver's own string and turns the probe on.
 * The destructor turns the probe off and then destroys the context.
 */
#include "support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <sstream>

#include <imgui_internal.h>

#include "support/headless_context.hpp"
#include "ui/image.hpp"
#include "ui/markdown.hpp"
#include "ui/typed_text.hpp"

namespace velmora::testing_support {

namespace {

using ui::probe::Item;
using ui::probe::Kind;

// Kinds a user can act on. When an address matches more than one item, find keeps only these, so a
// control still resolves when a non-interactive item carries the same label.
bool interactive(Kind kind) {
    switch (kind) {
        case Kind::button:
        case Kind::frameless_button:
        case Kind::check_box:
        case Kind::text_edit:
        case Kind::multiline_edit:
        case Kind::password_edit:
        case Kind::date_button:
        case Kind::link:
        case Kind::menu:
        case Kind::menu_item:
        case Kind::drag_value:
        case Kind::chip:
        case Kind::combo:
        case Kind::color_button:
        case Kind::selectable:
        case Kind::toggle:
        case Kind::section:
            return true;
        default:
            return false;
    }
}

// Splits at every '/' and keeps empty parts: "a//b" gives {"a", "", "b"} and "" gives {""}. For
// the last part the length is npos, so substr runs to the end.
std::vector<std::string> split(std::string_view address) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto slash = address.find('/', start);
        parts.emplace_back(address.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// The address ends with the label (which may hold '/' itself); the parts
// before it name the window and scopes around the item, in order, any of them
// left out.
bool matches(const Item& item, std::string_view address) {
    // Tooltips are never addressed here; tooltip_shows checks them instead.
    if (item.kind == Kind::tooltip) return false;
    // A bare label matches in any window or scope, even when the label itself holds '/'.
    if (item.label == address) return true;
    // The item's path: its window, then its scopes in the order describe prints them.
    std::vector<std::string_view> path;
    path.emplace_back(item.window);
    for (const auto& s : item.scope) path.emplace_back(s);
    // Each '/' is tried as the split between prefix and label, so a label with '/' in it can still
    // be addressed. For the label "maps/new.bin", the address "editor_header/maps/new.bin" matches
    // at the first slash.
    for (auto slash = address.find('/'); slash != std::string_view::npos; slash = address.find('/', slash + 1)) {
        if (address.substr(slash + 1) != item.label) continue;
        // Each prefix part must appear later in the path than the part before it, with gaps
        // allowed. "W/inner" matches the path {W, outer, inner}, while "inner/W" does not.
        std::size_t at = 0;
        bool all_found = true;
        for (const auto& part : split(address.substr(0, slash))) {
            while (at < path.size() && path[at] != part) ++at;
            if (at == path.size()) {
                all_found = false;
                break;
            }
            // Moves past the match, so a part that is repeated in the address needs a second
            // occurrence in the path.
            ++at;
        }
        if (all_found) return true;
    }
    return false;
}

// Builds one line per item for dump and failure messages: the full path, the kind, the rectangle
// and a disabled mark.
std::string describe(const Item& item) {
    std::ostringstream out;
    out << item.window;
    for (const auto& s : item.scope) out << '/' << s;
    out << '/' << item.label << "  [" << ui::probe::kind_name(item.kind) << "] (" << item.min.x << ',' << item.min.y << ")-("
        << item.max.x << ',' << item.max.y << ')';
    if (item.disabled) out << " disabled";
    return out.str();
}

// Clipboard callbacks read and write the driver's clipboard_ string, which is passed as
// ClipboardUserData, so tests can fill and check the clipboard without a system one. The returned
// pointer stays valid until the string next changes.
void set_clipboard_text(void* user, const char* text) { *static_cast<std::string*>(user) = text; }
const char* get_clipboard_text(void* user) { return static_cast<std::string*>(user)->c_str(); }

}  // namespace

UiDriver::UiDriver(std::function<void()> draw) : draw_(std::move(draw)) {
    // A missing font atlas is recorded as a failure, but construction goes on.
    if (shared_font_atlas() == nullptr) ADD_FAILURE() << "load_fonts failed";
    context_ = create_headless_context();
    ImGuiIO& io = ImGui::GetIO();
    io.SetClipboardTextFn = set_clipboard_text;
    io.GetClipboardTextFn = get_clipboard_text;
    io.ClipboardUserData = &clipboard_;
    // Starts with the mouse off every window, so nothing is hovered by accident.
    move_mouse_away();
    ui::probe::set_enabled(true);
}

UiDriver::~UiDriver() {
    // The probe is turned off before the context it records from is destroyed.
    ui::probe::set_enabled(false);
    ImGui::DestroyContext(context_);
}

void UiDriver::frame(int count) {
    // Makes this driver's context current before touching IO, as each action also does.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < count; ++i) {
        // Each frame advances a fixed frame_seconds, so time-based behaviour depends only on frame
        // counts; for example, 30 frames make half a second.
        io.DeltaTime = frame_seconds;
        // Starts the probe's list for this frame, so items() then holds what this frame draws.
        ui::probe::begin_frame();
        ImGui::NewFrame();
        if (draw_) draw_();
        ImGui::Render();
        // The real loop is woken by a finished parse for another frame; here
        // the next frame simply comes after it.
        ui::markdown_wait_for_parses();
        if (wait_for_pictures_) ui::wait_for_pictures();
        // Wheel motion and typed characters belong to one frame.
        io.MouseWheel = 0.0f;
        io.MouseWheelH = 0.0f;
    }
}

std::vector<const Item*> UiDriver::find_all(std::string_view address) const {
    std::vector<const Item*> found;
    for (const Item& item : items())
        if (matches(item, address)) found.push_back(&item);
    return found;
}

// With several matches, the non-interactive ones are dropped. If that leaves none, or still more
// than one, the result is nullptr.
const Item* UiDriver::find(std::string_view address) const {
    auto found = find_all(address);
    if (found.size() > 1) std::erase_if(found, [](const Item* item) { return !interactive(item->kind); });
    return found.size() == 1 ? found.front() : nullptr;
}

// Reports the failure with the whole item list. The count of raw matches tells whether nothing
// matched or too much did.
const Item* UiDriver::target(std::string_view address) {
    const Item* item = find(address);
    if (item == nullptr) {
        const auto count = find_all(address).size();
        ADD_FAILURE() << (count == 0 ? "no item " : "more than one item ") << '"' << address << "\" in:\n" << dump();
    }
    return item;
}

// Aims at the centre of the item's rectangle intersected with its clip rectangle, so a
// half-scrolled item is hit where it can be seen. The item (0,0)-(100,20) clipped to y >= 10 gives
// (50,15).
std::optional<ImVec2> UiDriver::aim(std::string_view address) {
    const Item* item = target(address);
    if (item == nullptr) return std::nullopt;
    const ImVec2 min(std::max(item->min.x, item->clip_min.x), std::max(item->min.y, item->clip_min.y));
    const ImVec2 max(std::min(item->max.x, item->clip_max.x), std::min(item->max.y, item->clip_max.y));
    // An empty intersection means the item is clipped out entirely, and that fails the test too.
    if (min.x >= max.x || min.y >= max.y) {
        ADD_FAILURE() << '"' << address << "\" is not visible: " << describe(*item);
        return std::nullopt;
    }
    return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
}

// Moves the mouse for one frame first, so the press lands on an item that is already hovered. Then
// one frame runs with the button down and frames run after the release.
bool UiDriver::press_mouse(std::string_view address, int button) {
    ImGui::SetCurrentContext(context_);
    const auto at = aim(address);
    if (!at) return false;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = *at;
    frame();
    io.MouseDown[button] = true;
    frame();
    io.MouseDown[button] = false;
    frame(2);  // the click acts, then the next frame shows its outcome
    return true;
}

bool UiDriver::click(std::string_view address) { return press_mouse(address, 0); }

bool UiDriver::right_click(std::string_view address) { return press_mouse(address, 1); }

// Two frames: the first registers the hover, and the second draws what it leads to.
bool UiDriver::hover(std::string_view address) {
    ImGui::SetCurrentContext(context_);
    const auto at = aim(address);
    if (!at) return false;
    ImGui::GetIO().MousePos = *at;
    frame(2);
    return true;
}

// Presses, then moves in five equal steps, so drag widgets see motion over several frames. A delta
// of (100,0) passes x+20, x+40, and so on up to x+100.
bool UiDriver::drag(std::string_view address, ImVec2 delta) {
    ImGui::SetCurrentContext(context_);
    const auto at = aim(address);
    if (!at) return false;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = *at;
    frame();
    io.MouseDown[0] = true;
    frame();
    constexpr int steps = 5;
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / steps;
        io.MousePos = ImVec2(at->x + delta.x * t, at->y + delta.y * t);
        frame();
    }
    io.MouseDown[0] = false;
    frame(2);
    return true;
}

// Wheel values last one frame only, because frame() clears them after the first of the three
// frames. The other two frames draw the outcome.
bool UiDriver::wheel(std::string_view address, float horizontal, float vertical) {
    ImGui::SetCurrentContext(context_);
    const auto at = aim(address);
    if (!at) return false;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = *at;
    frame();
    io.MouseWheelH = horizontal;
    io.MouseWheel = vertical;
    frame(3);
    return true;
}

void UiDriver::move_mouse_away() {
    ImGui::SetCurrentContext(context_);
    // -FLT_MAX is ImGui's mark for a mouse position that is not available.
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

void UiDriver::type(std::string_view text) {
    ImGui::SetCurrentContext(context_);
    // As the runner's input queue hands them on: whole code points.
    ui::add_typed_text(text);
    // One frame takes the characters in, and the next one draws the result.
    frame(2);
}

// Sets both the modifier flags and the key-down state of the left modifier keys, so code reading
// either sees them. It does not set the current context, so callers must do that first.
void UiDriver::set_mods(Mods mods) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = mods.ctrl;
    io.KeyShift = mods.shift;
    io.KeyAlt = mods.alt;
    io.KeySuper = mods.super;
    io.KeysDown[keys::left_control] = mods.ctrl;
    io.KeysDown[keys::left_shift] = mods.shift;
    io.KeysDown[keys::left_alt] = mods.alt;
    io.KeysDown[keys::left_super] = mods.super;
}

// The key is held down for a single frame.
void UiDriver::press_key(int key, Mods mods) { key_repeat(key, mods, 1); }

void UiDriver::ctrl_s() { press_key(keys::s, Mods{.ctrl = true}); }

// A negative key holds only the modifiers. The key and the mods are released together, and then
// two frames draw the outcome.
void UiDriver::key_repeat(int key, Mods mods, int frames) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    set_mods(mods);
    if (key >= 0) io.KeysDown[key] = true;
    frame(frames);
    if (key >= 0) io.KeysDown[key] = false;
    set_mods({});
    frame(2);
}

bool UiDriver::press_title_bar_control(std::string_view name, bool right_end) {
    ImGui::SetCurrentContext(context_);
    ImGuiWindow* window = ImGui::FindWindowByName(std::string(name).c_str());
    // Fails unless the window exists and was active in the last frame.
    if (window == nullptr || !window->WasActive) {
        ADD_FAILURE() << "no window \"" << name << '"';
        return false;
    }
    // Where ImGui 1.86 puts them: the close control at the right end of the
    // title bar, the fold arrow at its left end.
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImRect bar = window->TitleBarRect();
    const float size = ImGui::GetFontSize();
    // Takes the centre of a font-sized square, inset by the frame padding from the right or left
    // end of the bar. With a bar from 0 to 400, padding 4 and font size 16, x is 388 for the close
    // control and 12 for the arrow.
    const float x = right_end ? bar.Max.x - style.FramePadding.x - size * 0.5f : bar.Min.x + style.FramePadding.x + size * 0.5f;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, bar.Min.y + style.FramePadding.y + size * 0.5f);
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame(2);
    return true;
}

bool UiDriver::close_window(std::string_view name) { return press_title_bar_control(name, true); }

bool UiDriver::fold_window(std::string_view name) { return press_title_bar_control(name, false); }

// Checks for an exact label anywhere, whatever the window or scope; tooltips are excluded.
bool UiDriver::shows(std::string_view text) const {
    return std::ranges::any_of(items(), [&](const Item& item) { return item.kind != Kind::tooltip && item.label == text; });
}

// Unlike find, this does not prefer interactive items, so any second match gives nullopt.
std::optional<ImU32> UiDriver::color_of(std::string_view address) const {
    const auto found = find_all(address);
    if (found.size() != 1) return std::nullopt;
    return found.front()->color;
}

bool UiDriver::tooltip_shows(std::string_view text) const {
    return std::ranges::any_of(items(), [&](const Item& item) { return item.kind == Kind::tooltip && item.label == text; });
}

std::string UiDriver::dump() const {
    std::string out;
    for (const Item& item : items()) out += "  " + describe(item) + '\n';
    return out;
}

void in_window(const char* name, const std::function<void()>& body, ImVec2 size) {
    // Position and size are forced every frame. The flags keep the window from moving, resizing or
    // folding, and from rising above the windows it opens.
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin(name, nullptr, flags)) body();
    ImGui::End();
}

// Converts a packed colour into float components from 0 to 1, for easier comparisons.
ImVec4 rgba(ImU32 color) { return ImGui::ColorConvertU32ToFloat4(color); }

}  // namespace velmora::testing_support
