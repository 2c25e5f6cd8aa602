// Replays the text model fuzz target's seed corpus and every input that ever
// broke it (fuzz/corpus/editing, fuzz/crashes/editing) through the same checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "editing.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(EditingCorpus, EveryKeptScriptKeepsTheEditorSound) {
    bool any_seed = false;
    for (const char* set : {"corpus", "crashes"}) {
        const fs::path folder = fs::path(VELMORA_FUZZ_DIR) / set / "editing";
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(fuzz::check_editing({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}), "")
                << entry.path();
            if (std::string_view(set) == "corpus") any_seed = true;
        }
    }
    EXPECT_TRUE(any_seed) << "no seed corpus under " << VELMORA_FUZZ_DIR << "/corpus/editing";
}

}  // namespace
}  // namespace velmora
