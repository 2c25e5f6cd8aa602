#pragma once
// Generated projects for the benchmarks, in a temporary working directory of
// their own, and the timing helpers they share.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/json.hpp"

namespace velmora::bench {

struct ProjectSize {
    int templates;
    int fields_per_template;
    int objects;
    int notes;
    int documents;
    int tags;
};

// The size the listing benchmark measures, and one of a novel.
inline constexpr ProjectSize LISTING_PROJECT{200, 8, 2000, 1000, 1000, 100};
inline constexpr ProjectSize NOVEL_PROJECT{30, 8, 150, 100, 120, 20};

// Makes a fresh temporary folder the working directory; removed by clean_up
// (and by fail, which also ends the program).
void enter_work_dir(const char* name);
void clean_up();
[[noreturn]] void fail(const std::string& why);

// Writes the records of `size` under PROJECT_DIR (plain writes: the store's
// atomic save syncs every file, which only slows the set-up).
void generate(const ProjectSize& size);

// Writes one record as the store would, pretty or compact.
template <class T>
void put(std::string_view folder, const std::string& id, const T& record, json::Form form);

// Text of about `bytes` bytes, valid UTF-8, with accents, quotes and line ends.
std::string prose(std::size_t bytes, int seed);
// A Markdown log of at least `bytes` bytes: headings, emphasis, links, nested
// and task lists, tables, code and quotes, after `first_lines`.
std::string markdown_log(std::size_t bytes, std::string_view first_lines = "# The Keeper's Log\n\n");

// Every byte of every file in `paths`, read with open/read as cheaply as can be.
std::size_t read_raw(const std::vector<std::filesystem::path>& paths);
// The same read, each JSON file then parsed with RapidJSON's own DOM (UTF-8
// checked); returns how many parsed. Other files are only read.
std::size_t read_and_parse(const std::vector<std::filesystem::path>& paths);
std::vector<std::filesystem::path> folder_files(const std::filesystem::path& folder);

double median(std::vector<double> times);
double time_ms(const std::function<void()>& run);
// Medians of `runs` timings of each, taken in turn so a busy machine slows all alike.
std::vector<double> median_ms(const std::vector<std::function<void()>>& cases, int runs);

}  // namespace velmora::bench
