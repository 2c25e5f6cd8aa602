#pragma once
// Pictures drawn from files: read and decoded off the frame once per key while
// the file stays the same (device, inode, size, modification time), kept as a
// texture within a memory budget, and drawn at most a given width with their
// proportions kept.
#include <cstddef>
#include <cstdint>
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

// The decoded pictures kept as textures total at most this many bytes (4 a
// pixel); the least recently drawn leave first, and a larger picture is refused.
inline constexpr std::size_t PICTURE_BUDGET_BYTES = 256 * 1024 * 1024;
// Tests set a smaller budget; it applies to pictures decoded from then on.
void set_picture_budget(std::size_t bytes);

// Draws the picture in the file at `path`, cached under `key` and read again
// only when the file changed; at most `max_width` wide (never enlarged). The
// file is read and decoded on the image loaders' worker: until it is done, and
// for a file that cannot be read (missing, no permission, not a regular file),
// nothing is drawn; one that is read but refused or does not decode shows
// "cannot show this file". Returns the size drawn.
ImVec2 image(std::string_view key, const std::filesystem::path& path, float max_width);

// The picture's own size in pixels, asking for it as image() does; nothing
// while it is being decoded or when it cannot be shown. Cheap enough to ask for
// every picture of a page in each layout: the file is looked at again only
// when the picture is drawn, and a picture whose texture left for room keeps
// its size.
std::optional<ImVec2> image_size(std::string_view key, const std::filesystem::path& path);

// For a picture in view that is drawn by other means until it is decoded (its
// alt text): asks for it as image() does, drawing nothing, so that once decoded
// it counts as on screen and may push pictures off screen out of the budget.
void want_image(std::string_view key, const std::filesystem::path& path);

// Takes what the worker finished into the cache, as the first picture lookup
// of a frame does. Called once a frame, so no decoded copy waits beside the textures while no
// picture is drawn.
void take_decoded_pictures();

// For headless tests, on the GUI thread: waits until every picture asked for is
// decoded and takes it as the next frame would, so that frame draws it.
void wait_for_pictures();

// Changes whenever a picture became ready, was refused or left the cache, so
// a layout that sized pictures knows when to size them again. Takes the
// worker's finished decodes first.
std::uint64_t image_generation();

// The size a picture of `natural` size is drawn at, at most `max_width` wide.
ImVec2 fit_width(ImVec2 natural, float max_width);

}  // namespace velmora::ui
