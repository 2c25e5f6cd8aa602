// The test binary is linked with --wrap=open: every open() the program makes
// passes through here, so a test can change what a path names at that moment.
#include <fcntl.h>

#include <atomic>
#include <cstdarg>
#include <functional>

#include "support/hostile_files.hpp"

namespace {
// Set only by a test's own thread, between the program's opens.
std::function<void(const char*)> hook_function;
std::atomic<bool> hooked = false;
}  // namespace

extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __wrap_open(const char* path, int flags, ...) {
    unsigned mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, unsigned);
        va_end(args);
    }
    if (hooked) hook_function(path);
    return __real_open(path, flags, mode);
}

namespace velmora::testing_support {

void set_open_hook(std::function<void(const char* path)> hook) {
    hooked = false;
    hook_function = std::move(hook);
    hooked = static_cast<bool>(hook_function);
}

}  // namespace velmora::testing_support
