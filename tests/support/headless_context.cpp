/*
 * Builds ImGui contexts that need no window: one font atlas is built on first use and shared by
 * all of them, and each new context is made current and given fixed IO settings and a key map
 * before it is returned.
 */
#include "support/headless_context.hpp"

#include "support/keys.hpp"
#include "ui/fonts.hpp"

namespace velmora::testing_support {

ImFontAtlas* shared_font_atlas() {
    // Building the atlas is the slow part of a context; it is never freed.
    static ImFontAtlas* atlas = [] {
        auto* a = new ImFontAtlas();
        // When loading fails the atlas is deleted and the static keeps null for the rest of the
        // process, so loading is never retried.
        if (!ui::load_fonts(*a)) {
            delete a;
            return static_cast<ImFontAtlas*>(nullptr);
        }
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the texture data builds the atlas once here, so contexts start with it built;
        // the pixels themselves are not kept.
        a->GetTexDataAsRGBA32(&pixels, &width, &height);
        return a;
    }();
    return atlas;
}

ImGuiContext* create_headless_context(ImVec2 display) {
    ImGuiContext* context = ImGui::CreateContext(shared_font_atlas());
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    // Without ini or log files a test neither reads saved layout nor writes to disk.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    // As the OpenGL 3 backend declares: draw lists may pass 65536 vertices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    // As the GLFW backend maps them.
    io.KeyMap[ImGuiKey_Tab] = keys::tab;
    io.KeyMap[ImGuiKey_LeftArrow] = keys::left;
    io.KeyMap[ImGuiKey_RightArrow] = keys::right;
    io.KeyMap[ImGuiKey_UpArrow] = keys::up;
    io.KeyMap[ImGuiKey_DownArrow] = keys::down;
    // 266 and 267 equal keys::page_up and keys::page_down.
    io.KeyMap[ImGuiKey_PageUp] = 266;
    io.KeyMap[ImGuiKey_PageDown] = 267;
    io.KeyMap[ImGuiKey_Home] = keys::home;
    io.KeyMap[ImGuiKey_End] = keys::end;
    io.KeyMap[ImGuiKey_Insert] = 260;
    io.KeyMap[ImGuiKey_Delete] = keys::del;
    io.KeyMap[ImGuiKey_Backspace] = keys::backspace;
    io.KeyMap[ImGuiKey_Space] = keys::space;
    io.KeyMap[ImGuiKey_Enter] = keys::enter;
    io.KeyMap[ImGuiKey_Escape] = keys::escape;
    io.KeyMap[ImGuiKey_KeyPadEnter] = 335;
    io.KeyMap[ImGuiKey_A] = keys::a;
    io.KeyMap[ImGuiKey_C] = 67;
    io.KeyMap[ImGuiKey_V] = 86;
    io.KeyMap[ImGuiKey_X] = 88;
    io.KeyMap[ImGuiKey_Y] = 89;
    io.KeyMap[ImGuiKey_Z] = 90;
    return context;
}

}  // namespace velmora::testing_support
