// How long one frame's five record listings take against two floors measured in
// the same run on the same files: the plain read of every file, and the read
// plus a parse of each with RapidJSON's own DOM (UTF-8 checked). The second
// floor moves with the machine as the listing does, so its ratio is the aim.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "explorer/explorer.hpp"
#include "store/files.hpp"
#include "support/generated_project.hpp"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

constexpr bench::ProjectSize SIZE = bench::LISTING_PROJECT;
constexpr int RUNS = 30;

void must(const Status& status, const char* what) {
    if (!status) bench::fail(std::string("Failed to load ") + what + ": " + status.error().text);
}

std::vector<fs::path> files_of(const char* folder) { return bench::folder_files(project_dir() / folder); }

}  // namespace

int main() {
    bench::enter_work_dir("listing-bench");
    bench::generate(SIZE);

    std::vector<fs::path> all;
    for (const char* folder : {"templates", "objects", "notes", "documents", "tags"}) {
        auto files = files_of(folder);
        all.insert(all.end(), files.begin(), files.end());
    }
    Explorer explorer = new_explorer();
    std::size_t bytes = 0;
    std::size_t parsed = 0;
    const auto times = bench::median_ms(
        {[&] {
             must(load_templates(explorer), "templates");
             must(load_objects(explorer), "objects");
             must(load_notes(explorer), "notes");
             must(load_documents(explorer), "documents");
             must(load_tags(explorer), "tags");
         },
         [&] { bytes = bench::read_raw(all); }, [&] { parsed = bench::read_and_parse(all); }},
        RUNS);
    const double listing = times[0], raw = times[1], parse_floor = times[2];
    if (std::ssize(explorer.templates) != SIZE.templates || std::ssize(explorer.objects) != SIZE.objects ||
        std::ssize(explorer.notes) != SIZE.notes || std::ssize(explorer.documents) != SIZE.documents ||
        std::ssize(explorer.tags) != SIZE.tags || parsed != all.size()) {
        bench::fail("listing lost records");
    }

    struct Part {
        const char* name;
        Status (*listing)(Explorer&);
    };
    const Part parts[] = {{"templates", load_templates}, {"objects", load_objects}, {"notes", load_notes},
                          {"documents", load_documents}, {"tags", load_tags}};

    std::printf("listing benchmark: %d templates (%d fields each), %d objects, %d notes, %d documents, %d tags; "
                "%.1f MB in %zu files\n",
                SIZE.templates, SIZE.fields_per_template, SIZE.objects, SIZE.notes, SIZE.documents, SIZE.tags,
                static_cast<double>(bytes) / 1e6, all.size());
    std::printf("ratio listing / raw: %.2f\n", listing / raw);
    std::printf("ratio listing / parse floor: %.2f\n", listing / parse_floor);
    std::printf("  aims: listing / raw <= 2.00, listing / parse floor <= 1.30\n");
    std::printf("  full listing (five folders, median of %d): %8.2f ms\n", RUNS, listing);
    std::printf("  raw read of the same files (floor):        %8.2f ms\n", raw);
    std::printf("  read and RapidJSON DOM parse (floor):      %8.2f ms\n", parse_floor);
    std::printf("  one listing against the floors of its own folder:\n");
    for (const Part& part : parts) {
        const auto files = files_of(part.name);
        const auto own = bench::median_ms({[&] { must(part.listing(explorer), part.name); },
                                           [&] { bench::read_raw(files); }, [&] { bench::read_and_parse(files); }},
                                          RUNS);
        std::printf("    %-10s %8.2f ms  raw %8.2f ms  parse %8.2f ms  ratios %5.2f %5.2f\n", part.name, own[0],
                    own[1], own[2], own[0] / own[1], own[0] / own[2]);
    }

    bench::clean_up();
    return 0;
}
