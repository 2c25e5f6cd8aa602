#include "ui/image.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "store/picture.hpp"
#include "ui/image_loaders.hpp"
#include "ui/probe.hpp"
#include "ui/widgets.hpp"

namespace velmora::ui {
namespace {

// Entries kept at most, whatever they hold: only bookkeeping, the pictures'
// memory is bounded by the budget.
constexpr std::size_t MAX_ENTRIES = 1024;

using TextureReleaser = std::function<void(ImTextureID)>;

enum class State {
    decoding,  // asked of the worker
    ready,     // a texture
    refused,   // read but not shown, or not readable at all
    no_room,   // decoded, but every texture it would push out is on screen
};

struct Entry {
    std::filesystem::path path;
    // Of the file read; while decoding, of the file as it was when asked for.
    std::optional<FileIdentity> identity;
    State state = State::decoding;
    bool readable = false;
    ImTextureID texture = nullptr;
    int width = 0;
    int height = 0;
    std::uint64_t last_use = 0;
    std::uint64_t last_frame = 0;
    std::shared_ptr<PictureJob> job;  // the decode asked for, while it runs

    std::size_t bytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4; }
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
    std::size_t budget = PICTURE_BUDGET_BYTES;
    std::size_t kept = 0;  // bytes of every texture held
    std::uint64_t clock = 0;
    std::uint64_t generation = 0;
    // Frames counted by the cache itself: ImGui's count starts again with each context.
    std::uint64_t frame = 1;
    int imgui_frame = -1;

    void note_frame() {
        if (ImGui::GetCurrentContext() == nullptr || ImGui::GetFrameCount() == imgui_frame) return;
        imgui_frame = ImGui::GetFrameCount();
        ++frame;
    }

    void drop_texture(Entry& entry) {
        if (entry.texture != nullptr) {
            if (release) release(entry.texture);
            kept -= entry.bytes();
            ++generation;
        }
        entry.texture = nullptr;
    }
    // The worker may still decode for it, but hands nothing back.
    void forget(Entry& entry) {
        if (entry.job != nullptr) entry.job->abandoned = true;
        entry.job.reset();
        drop_texture(entry);
    }
    void clear() {
        for (auto& [key, entry] : entries) forget(entry);
        entries.clear();
        ++generation;
    }
    void erase_oldest() {
        auto oldest = std::ranges::min_element(entries, {}, [](const auto& kv) { return kv.second.last_use; });
        forget(oldest->second);
        entries.erase(oldest);
    }

    // A texture drawn in this frame or the one before is on screen: pushing it
    // out would only have it decoded again at once.
    bool on_screen(const Entry& entry) const { return entry.last_frame + 1 >= frame; }

    std::size_t evictable() const {
        std::size_t bytes = 0;
        for (const auto& [key, entry] : entries)
            if (entry.texture != nullptr && !on_screen(entry)) bytes += entry.bytes();
        return bytes;
    }
    bool room_possible(std::size_t need) const { return kept - evictable() + need <= budget; }

    // Pushes out the least recently drawn textures until `need` more bytes fit.
    bool make_room(std::size_t need) {
        if (!room_possible(need)) return false;
        while (kept + need > budget) {
            Entry* oldest = nullptr;
            for (auto& [key, entry] : entries)
                if (entry.texture != nullptr && !on_screen(entry) && (oldest == nullptr || entry.last_use < oldest->last_use))
                    oldest = &entry;
            if (oldest == nullptr) return false;
            drop_texture(*oldest);
            oldest->state = State::no_room;  // asked again when it is drawn and there is room
        }
        return true;
    }

    void request(std::string_view key, Entry& entry, const std::filesystem::path& path,
                 const std::optional<FileIdentity>& identity) {
        forget(entry);
        entry.path = path;
        entry.identity = identity;
        entry.state = State::decoding;
        entry.width = entry.height = 0;
        entry.job = std::make_shared<PictureJob>();
        entry.job->key = std::string(key);
        entry.job->path = path;
        entry.job->max_rgba_bytes = budget;
        submit_picture_job(entry.job);
        ++generation;
    }

    void adopt(const std::shared_ptr<PictureJob>& job) {
        auto found = entries.find(job->key);
        if (found == entries.end() || found->second.job != job || job->abandoned) return;
        Entry& entry = found->second;
        entry.job.reset();
        ++generation;
        PictureFile& file = job->result;
        entry.identity = file.identity;
        entry.readable = file.readable;
        entry.state = State::refused;
        if (!file.picture) return;
        entry.width = file.picture->width;
        entry.height = file.picture->height;
        if (!make_room(entry.bytes())) {
            entry.state = State::no_room;
            return;
        }
        if (!upload) {
            upload = gl_upload;
            release = gl_release;
        }
        entry.texture = upload(file.picture->rgba.get(), entry.width, entry.height);
        if (entry.texture == nullptr) return;
        kept += entry.bytes();
        entry.state = State::ready;
    }

    void take_finished() {
        while (auto job = take_finished_picture()) adopt(job);
    }
};

Cache& cache() {
    static Cache c;
    return c;
}

// The entry for `key`, asked of the worker again when the file is not the one it was read from.
Entry& lookup(std::string_view key, const std::filesystem::path& path) {
    Cache& c = cache();
    c.note_frame();
    c.take_finished();
    const auto identity = file_identity(path);
    auto found = c.entries.find(key);
    if (found == c.entries.end()) {
        if (c.entries.size() >= MAX_ENTRIES) c.erase_oldest();
        found = c.entries.emplace(std::string(key), Entry{}).first;
        c.request(key, found->second, path, identity);
    } else if (Entry& entry = found->second; entry.path != path || entry.identity != identity ||
                                             (entry.state == State::no_room && c.room_possible(entry.bytes()))) {
        c.request(key, entry, path, identity);
    }
    found->second.last_use = ++c.clock;
    found->second.last_frame = c.frame;
    return found->second;
}

}  // namespace

void set_picture_budget(std::size_t bytes) { cache().budget = bytes; }

void take_decoded_pictures() {
    Cache& c = cache();
    c.note_frame();
    c.take_finished();
}

void wait_for_pictures() {
    Cache& c = cache();
    for (;;) {
        wait_for_picture_worker();
        auto job = take_finished_picture();
        if (job == nullptr) return;
        c.adopt(job);
    }
}

std::uint64_t image_generation() {
    take_decoded_pictures();
    return cache().generation;
}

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
    // Not decoded yet (or waiting for room): the place stays empty, as for a file that cannot be read.
    if (entry.state == State::decoding || entry.state == State::no_room || !entry.readable) return ImVec2(0.0f, 0.0f);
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
