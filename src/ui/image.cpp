#include "ui/image.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "store/picture.hpp"
#include "ui/probe.hpp"
#include "ui/widgets.hpp"

namespace velmora::ui {
namespace {

// Pictures kept at most; the one drawn longest ago goes first.
constexpr std::size_t MAX_ENTRIES = 64;

using TextureReleaser = std::function<void(ImTextureID)>;

struct Entry {
    std::filesystem::path path;
    std::optional<FileIdentity> identity;  // of the file read, nothing when none could be opened
    bool readable = false;
    ImTextureID texture = nullptr;
    int width = 0;
    int height = 0;
    std::uint64_t last_use = 0;
};

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

ImTextureID gl_upload(const unsigned char* rgba, int width, int height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return nullptr;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture));
}

void gl_release(ImTextureID id) {
    const auto texture = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(id));
    glDeleteTextures(1, &texture);
}

struct Cache {
    std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>> entries;
    TextureUploader upload;
    TextureReleaser release;
    std::uint64_t clock = 0;

    void release_entry(Entry& entry) {
        if (entry.texture != nullptr && release) release(entry.texture);
        entry.texture = nullptr;
    }
    void clear() {
        for (auto& [key, entry] : entries) release_entry(entry);
        entries.clear();
    }
    void evict_oldest() {
        auto oldest = std::ranges::min_element(entries, {}, [](const auto& kv) { return kv.second.last_use; });
        release_entry(oldest->second);
        entries.erase(oldest);
    }
};

Cache& cache() {
    static Cache c;
    return c;
}

void ensure_uploader(Cache& c) {
    if (!c.upload) {
        c.upload = gl_upload;
        c.release = gl_release;
    }
}

void load_into(Entry& entry, const std::filesystem::path& path, Cache& c) {
    c.release_entry(entry);
    entry.path = path;
    entry.width = entry.height = 0;
    PictureFile file = load_picture_file(path);
    entry.identity = file.identity;
    entry.readable = file.readable;
    if (!file.picture) return;
    ensure_uploader(c);
    entry.texture = c.upload(file.picture->rgba.get(), file.picture->width, file.picture->height);
    if (entry.texture == nullptr) return;
    entry.width = file.picture->width;
    entry.height = file.picture->height;
}

// The entry for `key`, read again when the file is not the one it was read from.
Entry& lookup(std::string_view key, const std::filesystem::path& path) {
    Cache& c = cache();
    auto found = c.entries.find(key);
    if (found == c.entries.end()) {
        if (c.entries.size() >= MAX_ENTRIES) c.evict_oldest();
        found = c.entries.emplace(std::string(key), Entry{}).first;
        load_into(found->second, path, c);
    } else if (found->second.path != path || found->second.identity != file_identity(path)) {
        load_into(found->second, path, c);
    }
    found->second.last_use = ++c.clock;
    return found->second;
}

}  // namespace

void set_texture_uploader(TextureUploader uploader) {
    Cache& c = cache();
    c.clear();
    c.upload = std::move(uploader);
    c.release = nullptr;
}

ImVec2 fit_width(ImVec2 natural, float max_width) {
    if (!(max_width > 0.0f) || natural.x <= max_width) return natural;
    return ImVec2(max_width, natural.y * (max_width / natural.x));
}

std::optional<ImVec2> image_size(std::string_view key, const std::filesystem::path& path) {
    const Entry& entry = lookup(key, path);
    if (entry.texture == nullptr) return std::nullopt;
    return ImVec2(static_cast<float>(entry.width), static_cast<float>(entry.height));
}

ImVec2 image(std::string_view key, const std::filesystem::path& path, float max_width) {
    const Entry& entry = lookup(key, path);
    if (!entry.readable) return ImVec2(0.0f, 0.0f);
    if (entry.texture == nullptr) {
        weak_label("cannot show this file");
        probe::record(probe::Kind::image, key);
        return ImGui::GetItemRectSize();
    }
    const ImVec2 size = fit_width(ImVec2(static_cast<float>(entry.width), static_cast<float>(entry.height)), max_width);
    ImGui::Image(entry.texture, size);
    probe::record(probe::Kind::image, key);
    return size;
}

}  // namespace velmora::ui
