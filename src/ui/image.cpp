#include "ui/image.hpp"

#include <GL/gl.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/probe.hpp"
#include "ui/widgets.hpp"

namespace velmora::ui {
namespace {

// Larger pictures are refused before decoding: their pixels alone would take
// gigabytes, and no GL texture holds them.
constexpr int MAX_SIDE = 16384;
constexpr long long MAX_PIXELS = 64LL * 1024 * 1024;
// Pictures kept at most; the one drawn longest ago goes first.
constexpr std::size_t MAX_ENTRIES = 64;

using TextureReleaser = std::function<void(ImTextureID)>;

struct Entry {
    std::vector<unsigned char> bytes;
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

void decode_into(Entry& entry, std::span<const unsigned char> bytes, Cache& c) {
    entry.width = entry.height = 0;
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return;
    const auto* data = bytes.data();
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) return;
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE ||
        static_cast<long long>(width) * height > MAX_PIXELS)
        return;
    unsigned char* rgba = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (rgba == nullptr) return;
    ensure_uploader(c);
    entry.texture = c.upload(rgba, width, height);
    stbi_image_free(rgba);
    if (entry.texture == nullptr) return;
    entry.width = width;
    entry.height = height;
}

// The entry for `key`, decoded from `bytes` unless it already holds them.
Entry& lookup(std::string_view key, std::span<const unsigned char> bytes) {
    Cache& c = cache();
    auto found = c.entries.find(key);
    if (found == c.entries.end()) {
        if (c.entries.size() >= MAX_ENTRIES) c.evict_oldest();
        found = c.entries.emplace(std::string(key), Entry{}).first;
        decode_into(found->second, bytes, c);
        found->second.bytes.assign(bytes.begin(), bytes.end());
    } else if (found->second.bytes.size() != bytes.size() ||
               (!bytes.empty() && std::memcmp(found->second.bytes.data(), bytes.data(), bytes.size()) != 0)) {
        c.release_entry(found->second);
        decode_into(found->second, bytes, c);
        found->second.bytes.assign(bytes.begin(), bytes.end());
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

std::optional<ImVec2> image_size(std::string_view key, std::span<const unsigned char> bytes) {
    const Entry& entry = lookup(key, bytes);
    if (entry.texture == nullptr) return std::nullopt;
    return ImVec2(static_cast<float>(entry.width), static_cast<float>(entry.height));
}

ImVec2 image(std::string_view key, std::span<const unsigned char> bytes, float max_width) {
    const Entry& entry = lookup(key, bytes);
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
