// libFuzzer entry point of the text boxes' model.
#include <cstdio>
#include <cstdlib>

#include "editing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = velmora::fuzz::check_editing({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "editing: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
