/*
 * Opens link addresses from rendered markdown. open_link first checks the address with
 * openable_link, then passes it to the opener installed by set_link_opener. When no opener is set,
 * it starts xdg-open directly with the address as its only argument. The opener lives in one
 * function-local static that setting and opening share.
 */
#include "ui/markdown/links.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <thread>

#include "ui/markdown.hpp"
#include "ui/markdown/document.hpp"

extern char** environ;

namespace velmora::ui {
namespace {

LinkOpener& opener() {
    static LinkOpener o;
    return o;
}

void spawn_xdg_open(const std::string& address) {
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for xdg-open and reports failure through its return value, not
    // errno.
    const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        std::cerr << "Failed to open link: " << std::strerror(rc) << "\n";
        return;
    }
    // Reaped in the background so no zombie is left; xdg-open returns quickly.
    std::thread([pid] {
        int status = 0;
        // The wait is retried when a signal interrupts it; any other failure ends the loop.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

void set_link_opener(LinkOpener o) { opener() = std::move(o); }

bool openable_link(std::string_view address) {
    using markdown::starts_with_nocase;
    if (!starts_with_nocase(address, "http://") && !starts_with_nocase(address, "https://") &&
        !starts_with_nocase(address, "mailto:"))
        return false;
    // Refuses any byte below 0x20 or 0x7F, so a newline or other control character never reaches
    // the opener or xdg-open.
    return std::ranges::none_of(address, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

void markdown::open_link(const std::string& address) {
    if (!openable_link(address)) return;
    if (opener()) {
        opener()(address);
    } else {
        spawn_xdg_open(address);
    }
}

}  // namespace velmora::ui
