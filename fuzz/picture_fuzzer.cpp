// libFuzzer entry point of the picture decoder.
#include <cstdio>
#include <cstdlib>

#include "pictures.hpp"

// Any fault is printed to stderr, and abort() then makes libFuzzer keep this input as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = velmora::fuzz::check_picture({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "pictures: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
