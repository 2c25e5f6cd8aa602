#pragma once
// Pictures drawn from file bytes: decoded once per key (stb_image), kept as a
// texture, and drawn at most a given width with their proportions kept.
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>

namespace velmora::ui {

// Turns decoded RGBA pixels into something ImGui::Image can draw. A null
// result means the picture cannot be shown.
using TextureUploader = std::function<ImTextureID(const unsigned char* rgba, int width, int height)>;

// The default uploads with GL; an empty uploader brings it back. Replacing it
// drops every cached picture (the old textures are not the new uploader's to
// free); tests set one that needs no GL.
void set_texture_uploader(TextureUploader uploader);

// Draws the picture decoded from `bytes`, cached under `key` and decoded again
// only when the bytes differ from the cached ones; at most `max_width` wide
// (never enlarged). Bytes that do not decode show "cannot show this file".
// Returns the size drawn.
ImVec2 image(std::string_view key, std::span<const unsigned char> bytes, float max_width);

// The picture's own size in pixels, decoding and caching it as image() does;
// nothing when the bytes do not decode.
std::optional<ImVec2> image_size(std::string_view key, std::span<const unsigned char> bytes);

// The size a picture of `natural` size is drawn at, at most `max_width` wide.
ImVec2 fit_width(ImVec2 natural, float max_width);

}  // namespace velmora::ui
