/*
 * Provides the file layer for records: paths under a project folder fixed at first use, reads of
 * regular files up to a size limit with UTF-8 checks, atomic writes, removal, random ids, and text
 * helpers that make bytes printable. A read opens a RegularFile, which owns the descriptor
 * together with the identity fstat gave it; read_all trusts that size and refuses any byte past
 * it. A write first removes temporaries that dead writers of the same target left behind, then
 * writes its own temporary, syncs it, renames it over the target and syncs the folder.
 */
#include "store/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <system_error>

namespace velmora {

namespace fs = std::filesystem;

const fs::path& project_dir() {
    // Computed on the first call, so a later change of working directory does not move the
    // project.
    static const fs::path dir = [] {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        if (ec) {
            // Without a working directory the project is still reachable by a relative path.
            std::cerr << "Could not determine the working directory: " << io_error_text(ec) << "\n";
            return fs::path("project");
        }
        return cwd / "project";
    }();
    return dir;
}

bool is_plain_file_name(std::string_view id) {
    // Refuses every name that could leave the folder or name another one: empty and dot names,
    // separators, NUL, and a drive prefix such as "C:x".
    if (id.empty() || id == "." || id == "..") return false;
    if (id.find_first_of("/\\") != std::string_view::npos) return false;
    if (id.find('\0') != std::string_view::npos) return false;
    bool drive = id.size() >= 2 && id[1] == ':' &&
                 ((id[0] >= 'a' && id[0] <= 'z') || (id[0] >= 'A' && id[0] <= 'Z'));
    return !drive;
}

Result<fs::path> record_path(std::string_view folder, std::string_view id) {
    // For example folder "notes" and id "a1" give <project>/notes/a1.json, while "../x" is
    // refused.
    if (!is_plain_file_name(id)) return fail("invalid record identifier \"" + std::string(id) + "\": not a plain file name");
    fs::path p = project_dir() / folder;
    p /= std::string(id) + ".json";
    return p;
}

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t k = 0;
    while (k < n) {
        // Fast path over ASCII, eight bytes at a time.
        while (k + 8 <= n) {
            std::uint64_t chunk;
            std::memcpy(&chunk, s + k, 8);
            // The mask tests the top bit of each of the eight bytes; any non-ASCII byte ends the
            // fast path and the byte-wise checks take over. memcpy avoids an unaligned read.
            if (chunk & 0x8080808080808080ULL) break;
            k += 8;
        }
        if (k >= n) break;
        unsigned char c = s[k];
        if (c < 0x80) {
            ++k;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        // 0xC0 and 0xC1 are refused because they can only begin overlong two-byte forms, and lead
        // bytes above 0xF4 would exceed the Unicode range.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (k + len > n) return false;
        for (std::size_t j = 1; j < len; ++j) {
            if ((s[k + j] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[k + j] & 0x3F);
        }
        // Refuses overlong three- and four-byte forms, values above 0x10FFFF and surrogates, e.g.
        // E0 80 80 decodes to 0, which is below 0x800.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        k += len;
    }
    return true;
}

// For example ENOENT gives "No such file or directory (os error 2)".
std::string io_error_text(const std::error_code& ec) { return ec.message() + " (os error " + std::to_string(ec.value()) + ")"; }

namespace {
std::string errno_text(int err) { return io_error_text(std::error_code(err, std::generic_category())); }
}  // namespace

namespace {
FileIdentity identity_of(const struct stat& info) {
    // The modification time becomes nanoseconds, so a rewrite within the same second still changes
    // the identity.
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_size),
                        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}
}  // namespace

std::optional<FileIdentity> file_identity(const fs::path& path) {
    struct stat info {};
    // Any stat failure, a missing file included, gives nullopt.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return identity_of(info);
}

Result<RegularFile> RegularFile::open(const fs::path& path, std::optional<FileIdentity>* opened) {
    // O_NONBLOCK keeps a FIFO from blocking the open while it waits for a writer; such files are
    // refused below as not regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(errno_text(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(errno_text(err));
    }
    // Filled before the regular-file check, so the caller learns what was there even when it is
    // refused.
    if (opened != nullptr) *opened = identity_of(info);
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    return RegularFile(fd, identity_of(info));
}

// The moved-from object holds -1, so its destructor closes nothing.
RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), identity_(other.identity_) { other.fd_ = -1; }

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {
std::string size_text(std::size_t bytes) {
    // For example 2097152 gives "2 MiB", and 1000 gives "1000 bytes".
    constexpr std::size_t MiB = 1024 * 1024;
    return bytes % MiB == 0 ? std::to_string(bytes / MiB) + " MiB" : std::to_string(bytes) + " bytes";
}
}  // namespace

Result<std::string> RegularFile::read_all(std::size_t max_bytes) {
    // The size is the one fstat gave at open; it is checked before any byte is read.
    if (identity_.size < 0 || static_cast<std::uint64_t>(identity_.size) > max_bytes)
        return fail("larger than " + size_text(max_bytes));
    std::string bytes;
    int error = 0;
    // Read straight into the string, which is never filled with zeros first.
    bytes.resize_and_overwrite(static_cast<std::size_t>(identity_.size), [&](char* data, std::size_t size) {
        std::size_t have = 0;
        while (have < size) {
            const ssize_t got = ::read(fd_, data + have, size - have);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error = errno;
            if (got <= 0) break;  // none: shrunk since it was opened, what is there
            have += static_cast<std::size_t>(got);
        }
        // The returned count trims the string, so a file that shrank yields what was there.
        return have;
    });
    if (error != 0) return fail(errno_text(error));
    // Anything past the size fstat gave is not a plain file's content: a /proc
    // file claims 0 bytes and yields without end. Some read only whole entries
    // (pagemap: 8 bytes), so the look asks for more than one byte.
    for (;;) {
        char extra[64];
        const ssize_t got = ::read(fd_, extra, sizeof extra);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(errno_text(errno));
        // Bytes past the recorded size, whether the file grew or never was plain, refuse the whole
        // read rather than cutting it short.
        if (got > 0) return fail("not a regular file");
        break;
    }
    return bytes;
}

Result<std::string> read_file_bytes(const fs::path& path) {
    auto file = RegularFile::open(path);
    if (!file) return std::unexpected(file.error());
    // Every record read shares the size limit that write_file_atomic also enforces.
    return file->read_all(MAX_RECORD_FILE_BYTES);
}

Result<std::string> read_text_file(const fs::path& path) {
    auto text = read_file_bytes(path);
    // The encoding is checked only after a successful read; read errors pass through unchanged.
    if (text && !is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
    return text;
}

namespace {

constexpr std::string_view TEMP_MARK = ".tmp";

// The writer's process in ".<target>.tmp<pid>-<n>", when the name has that form.
std::optional<long> temporary_file_owner(std::string_view name, std::string_view target) {
    // For example ".a.json.tmp123-4" with target "a.json" yields 123. An empty target accepts any
    // target name, and rfind takes the last ".tmp", so a target whose name contains ".tmp" still
    // parses.
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    const std::size_t mark = name.rfind(TEMP_MARK);
    if (mark == std::string_view::npos || mark < 2) return std::nullopt;
    if (!target.empty() && name.substr(1, mark - 1) != target) return std::nullopt;
    const std::string_view tail = name.substr(mark + TEMP_MARK.size());
    const std::size_t dash = tail.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == tail.size()) return std::nullopt;
    long pid = 0;
    if (std::from_chars(tail.data(), tail.data() + dash, pid).ptr != tail.data() + dash) return std::nullopt;
    unsigned long n = 0;
    if (std::from_chars(tail.data() + dash + 1, tail.data() + tail.size(), n).ptr != tail.data() + tail.size())
        return std::nullopt;
    return pid;
}

// Removes what interrupted saves of `target` left in its folder; a save still
// running in another live process keeps its file.
void remove_leftover_temporaries(const fs::path& folder, std::string_view target) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const long self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        auto owner = temporary_file_owner(entry->d_name, target);
        if (!owner) continue;
        // A temporary counts as abandoned when this process wrote it, when its pid is impossible,
        // or when kill(pid, 0) reports no such process. EPERM means the owner is alive, so its
        // file stays.
        const bool gone = *owner == self || *owner <= 0 || *owner > std::numeric_limits<pid_t>::max() ||
                          (::kill(static_cast<pid_t>(*owner), 0) != 0 && errno == ESRCH);
        // A failed unlink is ignored; the save goes on regardless.
        if (gone) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// A rename is only durable once the folder that holds the name is synced.
Status sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(errno_text(errno));
    // Some file systems cannot sync a folder at all; there is nothing more to do there.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    // errno is kept before close can overwrite it.
    const int err = errno;
    ::close(fd);
    if (!synced) return fail(errno_text(err));
    return {};
}

}  // namespace

bool is_temporary_file_name(std::string_view name) { return temporary_file_owner(name, {}).has_value(); }

Status write_file_atomic(const fs::path& path, std::string_view text, FileMode mode) {
    // What the readers would refuse is never written: the old file stays readable.
    if (text.size() > MAX_RECORD_FILE_BYTES) return fail("larger than " + size_text(MAX_RECORD_FILE_BYTES));
    // Atomic, so two saves of the same target in this process get different temporary names;
    // O_EXCL below refuses a name that already exists.
    static std::atomic<unsigned> counter = 0;
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const std::string target = path.filename().native();
    remove_leftover_temporaries(folder, target);
    std::string temp_name = ".";
    temp_name += target;
    temp_name += TEMP_MARK;
    temp_name += std::to_string(::getpid());
    temp_name += '-';
    temp_name += std::to_string(++counter);
    fs::path temp = path;
    temp.replace_filename(temp_name);
    // The process umask still applies to these permissions.
    mode_t perms = mode == FileMode::private_owner ? 0600 : 0666;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, perms);
    if (fd < 0) return fail(errno_text(errno));
    // Each failure before the rename removes the temporary, so the old file stays as it was.
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(errno_text(err));
    };
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop advances by what it took.
        ssize_t put = ::write(fd, p, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    // Syncing before the rename ensures the name never points at data that is not yet on disk.
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail(errno_text(err));
    }
    // rename replaces the target in one step, so readers see the old file or the new one and never
    // a partial write.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail(errno_text(err));
    }
    // A folder sync failure is reported even though the file has already been replaced.
    return sync_folder(folder);
}

Status remove_record_file(std::string_view folder, std::string_view id) {
    auto path = record_path(folder, id);
    if (!path) return std::unexpected(path.error());
    // A missing file is an error here, unlike in the variant below.
    if (::unlink(path->c_str()) != 0) return fail(errno_text(errno));
    return {};
}

Status remove_record_file_if_present(std::string_view folder, std::string_view id) {
    auto path = record_path(folder, id);
    if (!path) return std::unexpected(path.error());
    // ENOTDIR: no folder, so no file in it either.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) return fail(errno_text(errno));
    return {};
}

std::string new_id() {
    uuid_t raw;
    // A random UUID in lowercase text takes 36 characters; the 37-byte buffer leaves room for the
    // terminating NUL.
    uuid_generate_random(raw);
    char text[37];
    uuid_unparse_lower(raw, text);
    return std::string(text, 36);
}

std::string lossy_utf8(std::string_view bytes) {
    // Valid input is copied whole, without the byte-by-byte pass.
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    std::size_t k = 0;
    while (k < bytes.size()) {
        std::size_t len = 1;
        unsigned char c = static_cast<unsigned char>(bytes[k]);
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) len = 3;
        else if (c >= 0xF0 && c <= 0xF4) len = 4;
        // ASCII is copied byte by byte. A lead byte is copied with its continuation bytes only
        // when that slice is valid on its own. Any other byte, including a stray continuation byte
        // (its length stays 1 and it fails the check), becomes one three-byte replacement and
        // scanning goes on at the next byte, e.g. "a\xFFb" keeps a and b around one replacement.
        if (c < 0x80 || (k + len <= bytes.size() && is_valid_utf8(bytes.substr(k, len)))) {
            out.append(bytes.substr(k, len));
            k += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++k;
        }
    }
    return out;
}

// The path's native bytes may not be UTF-8, so they go through the lossy conversion first.
std::string display_path(const fs::path& path) { return lossy_utf8(path.native()); }

namespace {
void append_escaped(std::string& out, std::string_view text, bool quotes) {
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"':
                // A double quote is escaped only inside quoted_text, where it would otherwise end
                // the quoted text.
                out += quotes ? "\\\"" : "\"";
                break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
}
}  // namespace

std::string quoted_text(std::string_view text) {
    // For example a"b followed by a tab gives "a\"b\t" with the surrounding quotes.
    std::string out = "\"";
    append_escaped(out, text, true);
    return out + "\"";
}

// Newlines become \n, so the result always fits on one line.
std::string one_line_text(std::string_view text) {
    std::string out;
    append_escaped(out, text, false);
    return out;
}

std::string quoted_path(const fs::path& path) { return quoted_text(display_path(path)); }

}  // namespace velmora
