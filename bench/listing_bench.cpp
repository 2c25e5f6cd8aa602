// How long one frame's five record listings take against two floors measured in
// the same run on the same files: the plain read of every file, and the read
// plus a parse of each with RapidJSON's own DOM (UTF-8 checked). The second
// floor moves with the machine as the listing does, so its ratio is the aim.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "explorer/explorer.hpp"
#include "store/files.hpp"
#include "store/json.hpp"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

constexpr int TEMPLATES = 200;
constexpr int FIELDS_PER_TEMPLATE = 8;
constexpr int OBJECTS = 2000;
constexpr int NOTES = 1000;
constexpr int DOCUMENTS = 1000;
constexpr int TAGS = 100;
constexpr int RUNS = 30;

// Global so that clean_up can be reached from the failure exits in put and must as well as from
// main.
fs::path work_dir;

void clean_up() {
    std::error_code ec;
    // Leaves the work directory before removing it, so the removal does not target the process's
    // own current directory; both calls take an error_code and so never throw on the exit paths.
    fs::current_path("/", ec);
    fs::remove_all(work_dir, ec);
}

// Plain writes: the store's atomic save syncs every file, which only slows the set-up.
template <class T>
void put(std::string_view folder, const std::string& id, const T& record, json::Form form) {
    auto text = json::encode(record, form);
    if (!text) {
        // An encode failure ends the run at once, after the temporary tree is removed.
        std::cerr << "cannot encode: " << text.error().text << "\n";
        clean_up();
        std::exit(1);
    }
    std::ofstream(project_dir() / folder / (id + ".json"), std::ios::binary) << *text;
}

std::string prose(std::size_t bytes, int seed) {
    static const std::string words[] = {"the ", "quiet ", "harbour ", "lantern ", "was ", "\xC3\xA9t\xC3\xA9 ",
                                        "under ", "a ", "grey ", "sky, ", "and ", "\"she\" ", "wrote\n"};
    std::string out;
    // The index (k * 7 + seed) % 13 picks the words. For seed 0 it gives 0, 7, then 14 % 13 = 1:
    // "the ", "a ", "quiet ". Because 7 and 13 share no factor, every word comes round, and
    // different seeds start at different points.
    for (int k = seed; out.size() < bytes; ++k) out += words[static_cast<std::size_t>(k * 7 + seed) % std::size(words)];
    // Cutting to an exact byte count can split the one multi-byte word, so trailing bytes are
    // dropped until is_valid_utf8 accepts the text.
    out.resize(bytes);
    while (!is_valid_utf8(out)) out.pop_back();
    return out;
}

void generate() {
    for (const char* folder : {"templates", "objects", "notes", "documents", "tags"}) {
        fs::create_directories(project_dir() / folder);
    }
    const std::vector<FieldType> kinds = field_type_choices();
    std::vector<Template> templates;
    for (int t = 0; t < TEMPLATES; ++t) {
        Template tmpl = new_template();
        tmpl.name = "Template " + std::to_string(t);
        for (int f = 0; f < FIELDS_PER_TEMPLATE; ++f) {
            FieldDefinition d;
            d.name = "field " + std::to_string(f);
            // Field types cycle through the choices by field index. Field 5 is then replaced by a
            // link naming its own template.
            d.field_type = kinds[static_cast<std::size_t>(f) % kinds.size()];
            if (f == 5) d.field_type = field_type::Link{"template-" + std::to_string(t)};
            // Fields 0, 2, 4 and 6 are required, so four of the eight are.
            d.required = f % 2 == 0;
            d.description = "What field " + std::to_string(f) + " holds";
            tmpl.fields.push_back(d);
        }
        put("templates", tmpl.id, tmpl, json::Form::pretty);
        templates.push_back(std::move(tmpl));
    }
    for (int o = 0; o < OBJECTS; ++o) {
        // Objects take templates round-robin: objects 0, 200, 400 and so on share template 0,
        // giving ten objects per template.
        ObjectInstance object = new_object_from_template(templates[static_cast<std::size_t>(o % TEMPLATES)]);
        object.name = "Object " + std::to_string(o);
        // Only text, number and link values are filled. Every other variant keeps what
        // new_object_from_template gave it.
        for (auto& [name, value] : object.fields) {
            if (auto* text = std::get_if<field_value::SingleLine>(&value)) text->text = prose(40, o);
            if (auto* text = std::get_if<field_value::MultiLine>(&value)) text->text = prose(300, o);
            if (auto* number = std::get_if<field_value::Number>(&value)) number->number = o * 1.25;
            if (auto* links = std::get_if<field_value::Links>(&value)) links->object_ids = {new_id(), new_id()};
        }
        object.tags = {"tag-1", "tag-2"};
        put("objects", object.id, object, json::Form::pretty);
    }
    for (int n = 0; n < NOTES; ++n) {
        Note note = new_note();
        note.name = "Note " + std::to_string(n);
        note.subject = prose(30, n);
        note.content = prose(500, n);
        note.tags = {"tag-3"};
        // Notes are written compact while the other folders are pretty, so the listing parses both
        // layouts.
        put("notes", note.id, note, json::Form::compact);
    }
    for (int d = 0; d < DOCUMENTS; ++d) {
        ContentSection section = new_content_section();
        section.title = "Chapter " + std::to_string(d);
        section.description = prose(60, d);
        section.content = prose(2048, d);
        section.tags = {"tag-1"};
        put("documents", section.id, section, json::Form::pretty);
    }
    for (int t = 0; t < TAGS; ++t) {
        Tag tag = create_tag();
        tag.name = "Tag " + std::to_string(t);
        // The first colour channel is the tag index, 0 to 99.
        tag.color = {static_cast<std::uint8_t>(t), 40, 80, 255};
        put("tags", tag.id, tag, json::Form::pretty);
    }
}

// Calls use(text) with the whole of every file in the folder.
template <class Use>
void read_each(const fs::path& folder, Use use) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        // A file that cannot be opened is skipped. In read_and_parse that lowers the parsed count,
        // which the check in main catches.
        if (fd < 0) continue;
        std::string text;
        char buf[16384];
        // The loop stops on end of file (0) or on an error (-1). After an error, `use` still gets
        // whatever was read so far.
        for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(got));
        ::close(fd);
        use(text);
    }
}

std::size_t read_raw(const fs::path& folder) {
    std::size_t total = 0;
    read_each(folder, [&](const std::string& text) { total += text.size(); });
    return total;
}

// The files that parse; every one should.
std::size_t read_and_parse(const fs::path& folder) {
    std::size_t parsed = 0;
    read_each(folder, [&](const std::string& text) {
        rapidjson::Document doc;
        // A fresh Document per file. The flag makes RapidJSON reject invalid UTF-8, matching the
        // listing's checked reads.
        doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
        if (!doc.HasParseError()) ++parsed;
    });
    return parsed;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    // No averaging: with RUNS = 30 this is the element at index 15, the upper of the two middle
    // values.
    return times[times.size() / 2];
}

double time_ms(const std::function<void()>& run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Medians of the runs taken in turn, so a busy machine slows all alike.
std::vector<double> median_ms(const std::vector<std::function<void()>>& runs) {
    // One untimed pass of each callable first, so the first timed round does not pay for cold file
    // caches.
    for (const auto& run : runs) run();  // warm the caches
    std::vector<std::vector<double>> times(runs.size());
    for (int k = 0; k < RUNS; ++k) {
        // Each round times every callable once, in order. Slow spells therefore spread over all of
        // them instead of landing on one.
        for (std::size_t r = 0; r < runs.size(); ++r) times[r].push_back(time_ms(runs[r]));
    }
    std::vector<double> medians;
    for (auto& t : times) medians.push_back(median(std::move(t)));
    return medians;
}

void must(const Status& status, const char* what) {
    if (!status) {
        std::cerr << "Failed to load " << what << ": " << status.error().text << "\n";
        clean_up();
        std::exit(1);
    }
}

}  // namespace

int main() {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/velmora-listing-bench-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (dir == nullptr) return 1;
    work_dir = dir;
    fs::current_path(work_dir);
    generate();

    Explorer explorer = new_explorer();
    const char* const folders[] = {"templates", "objects", "notes", "documents", "tags"};
    std::size_t bytes = 0;
    std::size_t parsed = 0;
    // Order matters: index 0 is the listing, 1 the raw read, 2 the read and parse. bytes and
    // parsed are reset inside each run, so afterwards they hold one pass's totals, not 31 passes'.
    const auto times = median_ms({
        [&] {
            must(load_templates(explorer), "templates");
            must(load_objects(explorer), "objects");
            must(load_notes(explorer), "notes");
            must(load_documents(explorer), "documents");
            must(load_tags(explorer), "tags");
        },
        [&] {
            bytes = 0;
            for (const char* folder : folders) bytes += read_raw(project_dir() / folder);
        },
        [&] {
            parsed = 0;
            for (const char* folder : folders) parsed += read_and_parse(project_dir() / folder);
        },
    });
    const double listing = times[0], raw = times[1], parse_floor = times[2];
    // 200 + 2000 + 1000 + 1000 + 100 = 4300 files.
    constexpr int FILES = TEMPLATES + OBJECTS + NOTES + DOCUMENTS + TAGS;
    // Checked after the timing, on the explorer state left by the last of 31 load passes. A loader
    // that appended instead of replacing would leave 31 times the count and fail here.
    if (explorer.templates.size() != TEMPLATES || explorer.objects.size() != OBJECTS ||
        explorer.notes.size() != NOTES || explorer.documents.size() != DOCUMENTS || explorer.tags.size() != TAGS ||
        parsed != FILES) {
        std::cerr << "listing lost records\n";
        clean_up();
        return 1;
    }

    // Pairs each folder with its loader, so the per-folder loop can time one loader on its own.
    struct Part {
        const char* name;
        Status (*listing)(Explorer&);
    };
    const Part parts[] = {{"templates", load_templates}, {"objects", load_objects}, {"notes", load_notes},
                          {"documents", load_documents}, {"tags", load_tags}};

    // Megabytes here are decimal (bytes / 1e6).
    std::printf("listing benchmark: %d templates (%d fields each), %d objects, %d notes, %d documents, %d tags; "
                "%.1f MB in %d files\n",
                TEMPLATES, FIELDS_PER_TEMPLATE, OBJECTS, NOTES, DOCUMENTS, TAGS, static_cast<double>(bytes) / 1e6,
                FILES);
    std::printf("ratio listing / raw: %.2f\n", listing / raw);
    std::printf("ratio listing / parse floor: %.2f\n", listing / parse_floor);
    // The aims are only printed. The program returns 0 whether or not they are met.
    std::printf("  aims: listing / raw <= 2.00, listing / parse floor <= 1.30\n");
    std::printf("  full listing (five folders, median of %d): %8.2f ms\n", RUNS, listing);
    std::printf("  raw read of the same files (floor):        %8.2f ms\n", raw);
    std::printf("  read and RapidJSON DOM parse (floor):      %8.2f ms\n", parse_floor);
    std::printf("  one listing against the floors of its own folder:\n");
    for (const Part& part : parts) {
        const fs::path folder = project_dir() / part.name;
        // Each folder gets its own warm-up and 30 interleaved rounds. It reuses the explorer
        // filled above.
        const auto own = median_ms({[&] { must(part.listing(explorer), part.name); }, [&] { read_raw(folder); },
                                    [&] { read_and_parse(folder); }});
        std::printf("    %-10s %8.2f ms  raw %8.2f ms  parse %8.2f ms  ratios %5.2f %5.2f\n", part.name, own[0],
                    own[1], own[2], own[0] / own[1], own[0] / own[2]);
    }

    clean_up();
    return 0;
}
