#pragma once
// The project folder, record paths, whole-file reads and atomic writes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "store/result.hpp"

namespace velmora {

// PROJECT_DIR: the working directory joined with "project", computed on first use.
const std::filesystem::path& project_dir();

// An identifier names a record only when it is a plain file name.
bool is_plain_file_name(std::string_view id);
// PROJECT_DIR / folder / "<id>.json", or an error for an identifier that names no record.
Result<std::filesystem::path> record_path(std::string_view folder, std::string_view id);

bool is_valid_utf8(std::string_view text);

// Who a file is: another file, or the same file written since, differs.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of what `path` names now, symlinks followed; nothing when it cannot be queried.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// A regular file open for reading. Opening never waits (a FIFO without a writer,
// a device) and the kind of file is judged on the opened descriptor, so a name
// that changes between a look and the open cannot pass off anything else.
class RegularFile {
public:
    // Anything but a regular file (after symlinks) is refused: "not a regular file".
    // `opened`, when given, receives the identity of whatever was opened, refused or not.
    static Result<RegularFile> open(const std::filesystem::path& path,
                                    std::optional<FileIdentity>* opened = nullptr);
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    ~RegularFile();

    // As it was when opened.
    const FileIdentity& identity() const { return identity_; }
    // The whole file, never more than the size it had when opened: a size above
    // `max_bytes` is refused before anything is read ("larger than 16 MiB"), and
    // a file that yields more than its size (one under /proc, one growing while
    // read) is "not a regular file".
    Result<std::string> read_all(std::size_t max_bytes);

private:
    RegularFile(int fd, const FileIdentity& identity) : fd_(fd), identity_(identity) {}
    int fd_;
    FileIdentity identity_;
};

// Record, tag and settings files are small; a larger one is refused unread,
// and a text larger than this is never written.
inline constexpr std::size_t MAX_RECORD_FILE_BYTES = 16 * 1024 * 1024;

// The whole file as it is; a missing or unreadable file, one that is not a
// regular file or one above MAX_RECORD_FILE_BYTES is an error.
Result<std::string> read_file_bytes(const std::filesystem::path& path);
// The whole file as text; a missing or unreadable file or one that is not UTF-8 is an error.
Result<std::string> read_text_file(const std::filesystem::path& path);

enum class FileMode { normal, private_owner };  // private: 0600, for files that hold a secret
// Writes a temporary file beside the target and renames it over the target, so a
// failed write leaves the old file whole. The folder is not created. A text
// above MAX_RECORD_FILE_BYTES is refused before anything is touched ("larger
// than 16 MiB").
// The temporary file is ".<name>.tmp<pid>-<n>"; those that interrupted saves of
// the same file left behind are removed first, and the folder is synced after
// the rename so the new name survives a power cut.
Status write_file_atomic(const std::filesystem::path& path, std::string_view text, FileMode mode = FileMode::normal);
// A name of the atomic write's own temporary files: never a record.
bool is_temporary_file_name(std::string_view name);
Status remove_record_file(std::string_view folder, std::string_view id);
// The same, but a record that has no file (never saved, or removed meanwhile)
// counts as removed.
Status remove_record_file_if_present(std::string_view folder, std::string_view id);

// A fresh random version-4 UUID, lower case, 36 characters.
std::string new_id();

// The text enclosed in double quotes, with quotes, backslashes and control
// characters escaped.
std::string quoted_text(std::string_view text);
// The text with backslashes and control characters escaped, so it stays on one line.
std::string one_line_text(std::string_view text);
// The bytes with each one that is not part of a UTF-8 character replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// The path as text: enclosed in double quotes, backslashes and quotes escaped,
// control characters as escapes; bytes that are not UTF-8 replaced.
std::string quoted_path(const std::filesystem::path& path);
std::string display_path(const std::filesystem::path& path);

std::string io_error_text(const std::error_code& ec);

}  // namespace velmora
