#include "ui/image.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "store/picture.hpp"
#include "ui/image_loaders.hpp"
#include "ui/probe.hpp"
#include "ui/widgets.hpp"

namespace velmora::ui {
namespace {

// Entries kept at least, whatever they hold: only bookkeeping, the pictures'
// memory is bounded by the budget. Entries asked for in this frame or the last
// are never dropped for another, and the bookkeeping keeps twice the most
// entries ever in use at once: a page of more pictures than this, sized in
// each of its layouts, keeps them between layouts instead of asking for them
// over and over.
constexpr std::size_t MAX_ENTRIES = 1024;

using TextureReleaser = std::function<void(ImTextureID)>;

enum class State {
    decoding,  // asked of the worker
    ready,     // a texture
    refused,   // read but not shown, or not readable at all
    no_room,   // decoded (its size known), but no texture: asked again when it is drawn and there is room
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
    std::uint64_t last_frame = 0;  // asked for, to be drawn or only sized
    std::uint64_t last_drawn = 0;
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
    // Every entry was found in use in this frame: none can leave before the next.
    std::uint64_t all_in_use = 0;
    // Entries asked for in this frame and in the last, and the most ever in use.
    std::size_t asked_now = 0;
    std::size_t asked_before = 0;
    std::size_t most_in_use = 0;

    // True when a new frame began.
    bool note_frame() {
        if (ImGui::GetCurrentContext() == nullptr || ImGui::GetFrameCount() == imgui_frame) return false;
        imgui_frame = ImGui::GetFrameCount();
        ++frame;
        asked_before = std::exchange(asked_now, 0);
        return true;
    }
    void note_asked(Entry& entry) {
        if (entry.last_frame == frame) return;
        entry.last_frame = frame;
        most_in_use = std::max(most_in_use, ++asked_now + asked_before);
    }
    std::size_t max_entries() const { return std::max(MAX_ENTRIES, 2 * most_in_use); }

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
        most_in_use = 0;
    }
    bool in_use(const Entry& entry) const { return entry.last_frame + 1 >= frame; }
    // Drops the least recently used entry that is not in use, if there is one.
    void erase_oldest() {
        if (all_in_use == frame) return;
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (!in_use(it->second) && (oldest == entries.end() || it->second.last_use < oldest->second.last_use))
                oldest = it;
        if (oldest == entries.end()) {
            all_in_use = frame;
            return;
        }
        forget(oldest->second);
        entries.erase(oldest);
    }

    // A texture drawn in this frame or the one before is on screen: pushing it
    // out would only have it decoded again at once.
    bool on_screen(const Entry& entry) const { return entry.last_drawn + 1 >= frame; }
    // Of two textures, the one drawn longer ago leaves first; of two never drawn, the one asked for longer ago.
    static bool leaves_before(const Entry& a, const Entry& b) {
        return a.last_drawn != b.last_drawn ? a.last_drawn < b.last_drawn : a.last_use < b.last_use;
    }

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
                if (entry.texture != nullptr && !on_screen(entry) && (oldest == nullptr || leaves_before(entry, *oldest)))
                    oldest = &entry;
            if (oldest == nullptr) return false;
            drop_texture(*oldest);
            oldest->state = State::no_room;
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
        PictureFile& file = job->result;
        // The file changed while it was decoded (lookups do not look while it decodes): the newest one is read.
        if (const auto now = file_identity(entry.path); now != file.identity) {
            request(job->key, entry, entry.path, now);
            return;
        }
        entry.job.reset();
        ++generation;
        entry.identity = file.identity;
        entry.readable = file.readable;
        entry.state = State::refused;
        if (!file.picture) return;
        entry.width = file.picture->width;
        entry.height = file.picture->height;
        // Only a picture on screen pushes others out; one only sized waits, with
        // its size, until it is drawn.
        if (on_screen(entry) ? !make_room(entry.bytes()) : kept + entry.bytes() > budget) {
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

    // What waits now, not what the worker finishes meanwhile: a call ends.
    void take_finished() {
        for (std::size_t k = 0; k < MAX_WAITING_PICTURES; ++k) {
            auto job = take_finished_picture();
            if (job == nullptr) return;
            adopt(job);
        }
    }
};

Cache& cache() {
    static Cache c;
    return c;
}

enum class Use { size, draw };

// Decoded: its size is known, with a texture or without.
bool sized(const Entry& entry) { return entry.state == State::ready || entry.state == State::no_room; }

// The entry for `key`, asked of the worker again when the file is not the one
// it was read from, or when it is to be drawn and waits for room that there is now.
Entry& lookup(std::string_view key, const std::filesystem::path& path, Use use) {
    Cache& c = cache();
    // What finished is taken when a frame begins, never between a layout's
    // lookups: a picture asked for by the layout is drawn (or wanted) before it
    // is taken, and so counts as on screen when room is made for it.
    if (c.note_frame()) c.take_finished();
    auto found = c.entries.find(key);
    if (found == c.entries.end()) {
        if (c.entries.size() >= c.max_entries()) c.erase_oldest();
        found = c.entries.emplace(std::string(key), Entry{}).first;
        c.request(key, found->second, path, file_identity(path));
    } else if (Entry& entry = found->second; entry.path != path) {
        c.request(key, entry, path, file_identity(path));
    } else if (entry.state != State::decoding && (use == Use::draw || !sized(entry))) {
        // A sized picture is looked at on disk again only when it is drawn: a
        // layout that sizes every picture of a long page costs no file system
        // call, and a change off screen shows once the picture is drawn. While
        // it decodes, the file read is the newest (checked when it is taken).
        const auto identity = file_identity(path);
        if (entry.identity != identity || (entry.state == State::no_room && c.room_possible(entry.bytes())))
            c.request(key, entry, path, identity);
    }
    Entry& entry = found->second;
    entry.last_use = ++c.clock;
    c.note_asked(entry);
    if (use == Use::draw) entry.last_drawn = c.frame;
    return entry;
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
    const Entry& entry = lookup(key, path, Use::size);
    // A picture pushed out for room keeps its size: the layout stays as it is.
    if (!sized(entry)) return std::nullopt;
    return ImVec2(static_cast<float>(entry.width), static_cast<float>(entry.height));
}

void want_image(std::string_view key, const std::filesystem::path& path) { lookup(key, path, Use::draw); }

ImVec2 image(std::string_view key, const std::filesystem::path& path, float max_width) {
    const Entry& entry = lookup(key, path, Use::draw);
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
