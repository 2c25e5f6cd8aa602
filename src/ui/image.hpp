#pragma once
// Pictures drawn from files: read and decoded once per key while the file stays
// the same (device, inode, size, modification time), kept as a texture, and
// drawn at most a given width with their proportions kept.
#include <filesystem>
#include <functional>
#include <optional>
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

// Draws the picture in the file at `path`, cached under `key` and read again
// only when the file changed; at most `max_width` wide (never enlarged). A file
// that cannot be read (missing, no permission, not a regular file) draws
// nothing; one that is read but refused or does not decode shows "cannot show
// this file". Returns the size drawn.
ImVec2 image(std::string_view key, const std::filesystem::path& path, float max_width);

// The picture's own size in pixels, reading and caching it as image() does;
// nothing when it cannot be shown.
std::optional<ImVec2> image_size(std::string_view key, const std::filesystem::path& path);

// The size a picture of `natural` size is drawn at, at most `max_width` wide.
ImVec2 fit_width(ImVec2 natural, float max_width);

}  // namespace velmora::ui
