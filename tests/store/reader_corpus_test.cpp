// Replays the fuzz targets' seed corpus and every input that ever broke a reader
// (fuzz/corpus/<kind>, fuzz/crashes/<kind>) through the same checks, built with
// the normal compiler, so a reader that breaks again fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "readers.hpp"
#include "support/project_fixture.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class ReaderCorpus : public ::testing::TestWithParam<std::string_view> {};

TEST_P(ReaderCorpus, EveryKeptInputIsRefusedCleanlyOrSavesBackAsItself) {
    const fs::path fuzz_dir = VELMORA_FUZZ_DIR;
    bool any_seed = false;
    for (const char* set : {"corpus", "crashes"}) {
        const fs::path folder = fuzz_dir / set / GetParam();
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string bytes = testing_support::read_file(entry.path());
            const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
            EXPECT_EQ(fuzz::check_reader(GetParam(), data), "") << entry.path();
            if (std::string_view(set) == "corpus") any_seed = true;
        }
    }
    EXPECT_TRUE(any_seed) << "no seed corpus for " << GetParam() << " under " << fuzz_dir;
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderCorpus, ::testing::ValuesIn(fuzz::READER_KINDS),
                         [](const auto& info) { return std::string(info.param); });

TEST(ReaderCorpus, AnUnknownKindIsNamed) { EXPECT_NE(fuzz::check_reader("assets", {}), ""); }

}  // namespace
}  // namespace velmora
