/*
 * Builds benchmark projects on disk and supplies the helpers the benchmarks share. enter_work_dir
 * creates a fresh folder under /tmp and makes it the working directory; clean_up leaves and
 * removes it, and fail does the same before exiting. generate writes templates, objects, notes,
 * documents and tags through put, which encodes each record and writes it to its folder under
 * project_dir(). prose and markdown_log produce filler text, read_raw and read_and_parse read file
 * lists, and median_ms times cases in interleaved rounds.
 */
#include "support/generated_project.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

#include <rapidjson/document.h>

#include "editors/content_editor/content_section.hpp"
#include "editors/note_editor/note.hpp"
#include "editors/object_editor/object_instance.hpp"
#include "editors/tags/tag.hpp"
#include "editors/template_editor/template.hpp"
#include "store/files.hpp"

namespace velmora::bench {

namespace fs = std::filesystem;

namespace {
// Empty until enter_work_dir succeeds, so clean_up removes nothing before then.
fs::path work_dir;
}  // namespace

void enter_work_dir(const char* name) {
    // mkdtemp replaces the trailing XXXXXX in place, hence the writable pattern.data():
    // "probe-bench" gives /tmp/velmora-probe-bench-XXXXXX filled with a unique suffix.
    std::string pattern = "/tmp/velmora-" + std::string(name) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    work_dir = pattern;
    fs::current_path(work_dir);
}

void clean_up() {
    std::error_code ec;
    // The working directory moves to "/" before the folder is removed. The error_code overloads
    // never throw, so clean-up failures are ignored, including when it is called from fail.
    fs::current_path("/", ec);
    if (!work_dir.empty()) fs::remove_all(work_dir, ec);
}

void fail(const std::string& why) {
    std::cerr << why << "\n";
    clean_up();
    std::exit(1);
}

// An encoding failure ends the program through fail. The file is named id + ".json" in the given
// folder and is written in binary mode, so the text is stored unchanged.
template <class T>
void put(std::string_view folder, const std::string& id, const T& record, json::Form form) {
    auto text = json::encode(record, form);
    if (!text) fail("cannot encode: " + text.error().text);
    std::ofstream(project_dir() / folder / (id + ".json"), std::ios::binary) << *text;
}

// The template's body lives in this file, so each record type that callers pass must be
// instantiated here.
template void put(std::string_view, const std::string&, const Template&, json::Form);
template void put(std::string_view, const std::string&, const ObjectInstance&, json::Form);
template void put(std::string_view, const std::string&, const Note&, json::Form);
template void put(std::string_view, const std::string&, const ContentSection&, json::Form);
template void put(std::string_view, const std::string&, const Tag&, json::Form);

namespace {

// One chapter numbered n, exercising headings, emphasis, inline code, a link, nested and task
// lists, an ordered list, an aligned table, a fenced block and a quote.
std::string log_section(int n) {
    const std::string k = std::to_string(n);
    return "## Chapter " + k + "\n\n" +
           "The quiet harbour lay *under* a grey sky, and the **lantern** keeper wrote in her log for day " + k +
           ". She counted the boats, the `tide` and the gulls, and noted each in the\n"
           "margin with care; see [the harbour notes](https://example.com/notes/" + k + ") for more.\n\n"
           "- Morning: fog over the ~~pier~~ breakwater\n"
           "- Noon: two trawlers in\n"
           "  - *Marie* with a full hold\n"
           "  - *Aurore*, nets torn\n"
           "- [x] Lamp trimmed\n"
           "- [ ] Logbook copied\n\n"
           "1. Check the lens\n2. Wind the clock\n3. Light the lamp at dusk\n\n"
           "| Boat | Crew | Catch (kg) |\n|:-----|:----:|-----------:|\n"
           "| Marie | 4 | 820 |\n| Aurore | 3 | 95 |\n| Sainte-Anne | 5 | 1 210 |\n\n"
           "```\nlog.append(day=" + k + ", boats=2, wind=\"NW 4\")\nlog.flush()\n```\n\n"
           "> The sea gives, the sea takes; the log remembers.\n\n"
           "The evening came down slowly over the water, and the keeper climbed the stairs again, one hundred and\n"
           "twelve steps, counting them as she always did, to sit with the light until morning came.\n\n";
}

}  // namespace

// Whole sections are appended until the text reaches bytes, so the result is at least bytes and
// may exceed it by up to one section. If first_lines is already that long, no section is added.
std::string markdown_log(std::size_t bytes, std::string_view first_lines) {
    std::string text(first_lines);
    for (int n = 1; text.size() < bytes; ++n) text += log_section(n);
    return text;
}

// The word index is (k*7 + seed) % 13, with k starting at seed: seed 3 picks words 11, then 5,
// then 12. The text is cut to bytes, and bytes are popped while the cut splits a multi-byte
// character, so the result may be a few bytes short.
std::string prose(std::size_t bytes, int seed) {
    static const std::string words[] = {"the ", "quiet ", "harbour ", "lantern ", "was ", "\xC3\xA9t\xC3\xA9 ",
                                        "under ", "a ", "grey ", "sky, ", "and ", "\"she\" ", "wrote\n"};
    std::string out;
    for (int k = seed; out.size() < bytes; ++k) out += words[static_cast<std::size_t>(k * 7 + seed) % std::size(words)];
    out.resize(bytes);
    while (!is_valid_utf8(out)) out.pop_back();
    return out;
}

void generate(const ProjectSize& size) {
    // The five record folders must exist before put writes into them.
    for (const char* folder : {"templates", "objects", "notes", "documents", "tags"}) {
        fs::create_directories(project_dir() / folder);
    }
    // Field f takes kinds[f % kinds.size()], but field 5 becomes a Link to "template-<t>", and
    // even-numbered fields are required.
    const std::vector<FieldType> kinds = field_type_choices();
    std::vector<Template> templates;
    for (int t = 0; t < size.templates; ++t) {
        Template tmpl = new_template();
        tmpl.name = "Template " + std::to_string(t);
        for (int f = 0; f < size.fields_per_template; ++f) {
            FieldDefinition d;
            d.name = "field " + std::to_string(f);
            d.field_type = kinds[static_cast<std::size_t>(f) % kinds.size()];
            if (f == 5) d.field_type = field_type::Link{"template-" + std::to_string(t)};
            d.required = f % 2 == 0;
            d.description = "What field " + std::to_string(f) + " holds";
            tmpl.fields.push_back(d);
        }
        put("templates", tmpl.id, tmpl, json::Form::pretty);
        templates.push_back(std::move(tmpl));
    }
    for (int o = 0; o < size.objects; ++o) {
        // Objects take templates in turn: with 200 templates, object 201 uses template 1.
        ObjectInstance object = new_object_from_template(templates[static_cast<std::size_t>(o % size.templates)]);
        object.name = "Object " + std::to_string(o);
        // Each field is filled by its variant kind, with the object number as seed so texts differ
        // between objects; other kinds keep the template's defaults.
        for (auto& [name, value] : object.fields) {
            if (auto* text = std::get_if<field_value::SingleLine>(&value)) text->text = prose(40, o);
            if (auto* text = std::get_if<field_value::MultiLine>(&value)) text->text = prose(300, o);
            if (auto* number = std::get_if<field_value::Number>(&value)) number->number = o * 1.25;
            if (auto* links = std::get_if<field_value::Links>(&value)) links->object_ids = {new_id(), new_id()};
        }
        object.tags = {"tag-1", "tag-2"};
        put("objects", object.id, object, json::Form::pretty);
    }
    for (int n = 0; n < size.notes; ++n) {
        Note note = new_note();
        note.name = "Note " + std::to_string(n);
        note.subject = prose(30, n);
        note.content = prose(500, n);
        note.tags = {"tag-3"};
        // Notes are written compact and the other records pretty, so both encodings appear on
        // disk.
        put("notes", note.id, note, json::Form::compact);
    }
    for (int d = 0; d < size.documents; ++d) {
        ContentSection section = new_content_section();
        section.title = "Chapter " + std::to_string(d);
        section.description = prose(60, d);
        section.content = prose(2048, d);
        section.tags = {"tag-1"};
        put("documents", section.id, section, json::Form::pretty);
    }
    for (int t = 0; t < size.tags; ++t) {
        Tag tag = create_tag();
        tag.name = "Tag " + std::to_string(t);
        // The first colour channel is t narrowed to 8 bits, so it wraps after 255.
        tag.color = {static_cast<std::uint8_t>(t), 40, 80, 255};
        put("tags", tag.id, tag, json::Form::pretty);
    }
}

namespace {

// Calls use(path, text) with the whole of every file.
template <class Use>
void read_each(const std::vector<fs::path>& paths, Use use) {
    std::string text;
    char buf[16384];
    for (const fs::path& path : paths) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        text.clear();
        for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(got));
        ::close(fd);
        use(path, text);
    }
}

}  // namespace

// The total byte count; the reading itself is what gets timed.
std::size_t read_raw(const std::vector<fs::path>& paths) {
    std::size_t total = 0;
    read_each(paths, [&](const fs::path&, const std::string& text) { total += text.size(); });
    return total;
}

std::size_t read_and_parse(const std::vector<fs::path>& paths) {
    std::size_t parsed = 0;
    read_each(paths, [&](const fs::path& path, const std::string& text) {
        // Files without a .json extension are read but not parsed.
        if (path.extension() != ".json") return;
        rapidjson::Document doc;
        // The encoding flag makes invalid UTF-8 a parse error, and only clean parses are counted.
        doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
        if (!doc.HasParseError()) ++parsed;
    });
    return parsed;
}

// Lists only the folder's direct entries, subfolders included, in the order directory_iterator
// yields them.
std::vector<fs::path> folder_files(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

// Takes a copy and sorts it. For an even count it returns the upper middle: four values give index
// 2.
double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double time_ms(const std::function<void()>& run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One untimed run of each case warms caches. Each round then times every case once, so the runs of
// a case are spread across the whole measurement.
std::vector<double> median_ms(const std::vector<std::function<void()>>& cases, int runs) {
    for (const auto& run : cases) run();  // warm the caches
    std::vector<std::vector<double>> times(cases.size());
    for (int k = 0; k < runs; ++k)
        for (std::size_t i = 0; i < cases.size(); ++i) times[i].push_back(time_ms(cases[i]));
    std::vector<double> medians;
    for (auto& t : times) medians.push_back(median(std::move(t)));
    return medians;
}

}  // namespace velmora::bench
