// libFuzzer entry point of one record reader; VELMORA_FUZZ_KIND names which.
#include <cstdio>
#include <cstdlib>

#include "readers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = velmora::fuzz::check_reader(VELMORA_FUZZ_KIND, {data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "%s reader: %s\n", VELMORA_FUZZ_KIND, fault.c_str());
        std::abort();
    }
    return 0;
}
