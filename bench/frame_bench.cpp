// One whole frame of the App, drawn headless, against the floors of the file
// work the design asks of every frame: the raw read of every file the frame
// reads, and that read with a RapidJSON DOM parse of every record file. Every
// explorer section and template row is open, an object of twelve fields is in
// the right panel and a 50 KB document in the central area.
//
// What one frame reads: every entry of the five record folders (the listings);
// the object's template; the object of each link (two Link fields, three
// Links entries); for each of the two tag pickers (object and document) every
// tag file and each attached tag again; the image field's picture.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <imgui.h>

#include "editors/content_editor/content_section.hpp"
#include "main/app.hpp"
#include "store/files.hpp"
#include "support/generated_project.hpp"
#include "support/headless_context.hpp"
#include "support/pictures.hpp"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

constexpr std::size_t DOCUMENT_BYTES = 50 * 1024;
// Frames drawn untimed before the check at the end of warm-up and before any measurement, so work
// done only on the first frames stays out of the medians.
constexpr int WARM_UP_FRAMES = 5;

// What the scene hands on: the ids the App opens in its right panel and central area, and the file
// list both floors read.
struct Scene {
    std::string object_id;
    std::string document_id;
    std::vector<fs::path> files;  // every file one frame reads, as often as it reads it
};

// Builds a field definition from a name and a field type, moving both in.
FieldDefinition field(std::string name, FieldType type) {
    FieldDefinition d;
    d.name = std::move(name);
    d.field_type = std::move(type);
    return d;
}

// Expects the project generated by bench::generate in the current work dir; adds a picture, a
// template, an object and a document to it.
Scene set_up_scene() {
    Scene scene;
    std::vector<fs::path> records;
    // The five folders are listed before anything below is written, so this part of the file list
    // holds only the generated records.
    for (const char* folder : {"templates", "objects", "notes", "documents", "tags"}) {
        auto files = bench::folder_files(project_dir() / folder);
        records.insert(records.end(), files.begin(), files.end());
    }
    const auto objects = bench::folder_files(project_dir() / "objects");
    const auto tags = bench::folder_files(project_dir() / "tags");
    // The object links five objects (Friend, Rival and three Allies) and both records carry two
    // tags, so fewer objects or tags cannot be linked.
    if (objects.size() < 5 || tags.size() < 2) bench::fail("frame bench: too few objects or tags to link");
    // A record's id is its file's stem: "objects/abc.json" gives "abc".
    const auto id_of = [](const fs::path& p) { return p.stem().string(); };
    // The first two tag files are attached to both the object and the document.
    const std::vector<std::string> attached = {id_of(tags[0]), id_of(tags[1])};

    fs::create_directories(project_dir() / "assets");
    // The picture the Portrait field names as "portrait".
    std::ofstream(project_dir() / "assets" / "portrait.png", std::ios::binary) << testing_support::png_bytes(96, 128);

    Template character = new_template();
    character.name = "Character";
    // Twelve fields: an Image, two each of SingleLine, MultiLine, Date, Number and Link, and one
    // Links.
    character.fields = {field("Portrait", field_type::Image{}),       field("Name", field_type::SingleLine{}),
                        field("Nickname", field_type::SingleLine{}),  field("Biography", field_type::MultiLine{}),
                        field("Secrets", field_type::MultiLine{}),    field("Born", field_type::Date{}),
                        field("Died", field_type::Date{}),            field("Age", field_type::Number{}),
                        field("Height", field_type::Number{}),        field("Friend", field_type::Link{}),
                        field("Rival", field_type::Link{}),           field("Allies", field_type::Links{})};
    bench::put("templates", character.id, character, json::Form::pretty);

    ObjectInstance hero = new_object_from_template(character);
    hero.name = "Aria Vell";
    // Born and Died are left without values; the other ten fields are filled.
    hero.fields["Portrait"] = field_value::Image{"portrait"};
    hero.fields["Name"] = field_value::SingleLine{"Aria"};
    hero.fields["Nickname"] = field_value::SingleLine{"the Keeper"};
    hero.fields["Biography"] = field_value::MultiLine{bench::prose(1500, 3)};
    hero.fields["Secrets"] = field_value::MultiLine{bench::prose(400, 5)};
    hero.fields["Age"] = field_value::Number{41.0};
    hero.fields["Height"] = field_value::Number{1.72};
    hero.fields["Friend"] = field_value::Link{id_of(objects[0])};
    hero.fields["Rival"] = field_value::Link{id_of(objects[1])};
    hero.fields["Allies"] = field_value::Links{{id_of(objects[2]), id_of(objects[3]), id_of(objects[4])}};
    hero.tags = attached;
    bench::put("objects", hero.id, hero, json::Form::pretty);
    scene.object_id = hero.id;

    ContentSection chapter = new_content_section();
    chapter.title = "The Lighthouse";
    chapter.description = "Where it begins";
    chapter.content = bench::prose(DOCUMENT_BYTES, 11);
    chapter.tags = attached;
    bench::put("documents", chapter.id, chapter, json::Form::pretty);
    scene.document_id = chapter.id;

    // The floors' list, in the order the header gives: the listings, then the object, the document
    // and the template written above, each counted once.
    scene.files = records;
    scene.files.push_back(project_dir() / "objects" / (hero.id + ".json"));
    scene.files.push_back(project_dir() / "documents" / (chapter.id + ".json"));
    scene.files.push_back(project_dir() / "templates" / (character.id + ".json"));
    // objects[0] to objects[4], the ones Friend, Rival and Allies point to.
    for (int k = 0; k < 5; ++k) scene.files.push_back(objects[static_cast<std::size_t>(k)]);
    // Each of the two pickers reads every tag file and then the two attached ones again: with 6
    // tag files, 2 × (6 + 2) = 16 reads.
    for (int picker = 0; picker < 2; ++picker) {
        scene.files.insert(scene.files.end(), tags.begin(), tags.end());
        for (const std::string& id : attached) scene.files.push_back(project_dir() / "tags" / (id + ".json"));
    }
    scene.files.push_back(project_dir() / "assets" / "portrait.png");
    return scene;
}

// Each call regenerates its own project in a fresh work dir, so the two sizes share no files.
void run(const char* title, const bench::ProjectSize& size, int runs) {
    bench::enter_work_dir("frame-bench");
    bench::generate(size);
    const Scene scene = set_up_scene();

    ImGuiContext* context = testing_support::create_headless_context();
    // Hands back an empty texture id for every picture, as there is no GL context here.
    ui::set_texture_uploader([](const unsigned char*, int, int) { return ImTextureID{}; });
    {
        App app = new_app();
        auto object = load_object(scene.object_id);
        auto section = load_content_section(scene.document_id);
        if (!object || !section) bench::fail("frame bench: the scene did not load");
        app.item_editor = item_editor_for_object(std::move(*object));
        app.content_editor = content_editor_from_section(std::move(*section));
        const auto frame = [&] {
            ImGui::NewFrame();
            app.update();
            ImGui::Render();
        };
        for (int i = 0; i < WARM_UP_FRAMES; ++i) frame();
        // After warm-up the item editor must still hold the object, saved, and the document must
        // be open; otherwise the timed frames would draw some other screen.
        const auto* shown = std::get_if<std::unique_ptr<ObjectInstance>>(&app.item_editor);
        if (app.stopping || shown == nullptr || !(*shown)->saved || !app.content_editor.open)
            bench::fail("frame bench: the frame did not keep its object and document");

        // Three cases timed over `runs` rounds: the whole frame, the raw read of every listed
        // file, and that read with a parse; times[1] and times[2] are the floors.
        const auto times = bench::median_ms(
            {frame, [&] { bench::read_raw(scene.files); }, [&] { bench::read_and_parse(scene.files); }}, runs);
        std::printf("== %s: %d templates, %d objects, %d notes, %d documents, %d tags; %zu file reads a frame, "
                    "median of %d\n",
                    title, size.templates, size.objects, size.notes, size.documents, size.tags, scene.files.size(),
                    runs);
        std::printf("whole frame: %.2f ms; raw floor %.2f ms; parse floor %.2f ms\n", times[0], times[1], times[2]);
        std::printf("ratio frame / raw floor: %.2f\n", times[0] / times[1]);
        std::printf("ratio frame / parse floor: %.2f\n", times[0] / times[2]);
    }
    ImGui::DestroyContext(context);
    bench::clean_up();
}

}  // namespace

int main() {
    // The shared atlas is needed before any headless context is made.
    if (testing_support::shared_font_atlas() == nullptr) bench::fail("frame bench: the fonts cannot be loaded");
    std::printf("aim: the frame at most 1.5 times the parse floor; a novel's frame well under 8 ms\n");
    // The listing benchmark's project with fewer rounds than the novel's project.
    run("listing benchmark's project", bench::LISTING_PROJECT, 15);
    run("a novel's project", bench::NOVEL_PROJECT, 50);
    return 0;
}
