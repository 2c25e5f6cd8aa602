// Whole frames of the App, drawn headless, with a 4096 x 4096 JPEG in the asset
// preview: while the image loaders' worker decodes it (the file's time is moved
// on, so every round is a new file to decode), and with it decoded and kept.
#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "editors/asset_editor/asset.hpp"
#include "main/app.hpp"
#include "store/files.hpp"
#include "support/generated_project.hpp"
#include "support/headless_context.hpp"
#include "ui/image.hpp"
#include "ui/probe.hpp"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

constexpr int SIDE = 4096;
constexpr int ROUNDS = 5;
constexpr int WARM_UP_FRAMES = 5;

// A sound picture with something in it: bands of colour and a gradient.
std::string jpeg_picture() {
    // 4096 × 4096 × 3 = 50,331,648 bytes of packed RGB, sized in size_t.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(SIDE) * SIDE * 3);
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * SIDE + static_cast<std::size_t>(x)) * 3];
            // Red rises by one every 16 columns, reaching 255 at x = 4095. Green does the same
            // down the rows.
            p[0] = static_cast<unsigned char>(x >> 4);
            p[1] = static_cast<unsigned char>(y >> 4);
            // The cast wraps the product. For example, x ^ y = 56 gives 7 × 37 = 259, which
            // becomes 3, making the bands.
            p[2] = static_cast<unsigned char>(((x ^ y) >> 3) * 37);
        }
    }
    std::string out;
    // The writer may call back several times, and each chunk is appended. The arguments are 3
    // channels and quality 90.
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        },
        &out, SIDE, SIDE, 3, pixels.data(), 90);
    return out;
}

bool picture_drawn() {
    for (const auto& item : ui::probe::items())
        if (item.kind == ui::probe::Kind::image) return true;
    return false;
}

}  // namespace

int main() {
    if (testing_support::shared_font_atlas() == nullptr) bench::fail("picture bench: the fonts cannot be loaded");
    bench::enter_work_dir("picture-bench");
    bench::generate(bench::NOVEL_PROJECT);
    fs::create_directories(project_dir() / "assets");
    const fs::path path = project_dir() / "assets" / "big.jpg";
    std::ofstream(path, std::ios::binary) << jpeg_picture();

    ImGuiContext* context = testing_support::create_headless_context();
    ui::probe::set_enabled(true);
    int uploads = 0;
    // Each upload returns its running count as the texture id, so ids are distinct and nonzero. A
    // change in `uploads` is how the rounds detect that a decode has finished.
    ui::set_texture_uploader([&](const unsigned char*, int, int) {
        ++uploads;
        return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(uploads));
    });
    std::vector<double> while_decoding, without;
    double decode_ms = 0.0;
    {
        App app = new_app();
        app.item_editor = std::make_unique<AssetEditor>(new_asset_editor("big.jpg"));
        const auto frame = [&] {
            ui::probe::begin_frame();
            ImGui::NewFrame();
            app.update();
            ImGui::Render();
        };
        for (int i = 0; i < WARM_UP_FRAMES; ++i) frame();
        // Warm-up frames, a wait for pending pictures, then one more frame, so the first decode is
        // shown before any timing starts.
        ui::wait_for_pictures();
        frame();
        if (!picture_drawn()) bench::fail("picture bench: the picture is not drawn");

        for (int round = 0; round < ROUNDS; ++round) {
            // Another modification time: the cache asks for the file again.
            fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
            const int uploads_before = uploads;
            const auto start = std::chrono::steady_clock::now();
            frame();  // asks the worker
            // Frames are drawn back to back until the decoded picture is uploaded. The time
            // between them is the decode's.
            while (uploads == uploads_before) {
                const double ms = bench::time_ms(frame);
                if (uploads == uploads_before) while_decoding.push_back(ms);  // the frame that takes it is no decode's
            }
            // Spans the request frame to the upload frame, frames included. The sum is divided by
            // ROUNDS when printed.
            decode_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (!picture_drawn()) bench::fail("picture bench: the picture is not drawn after its decode");
            // The count uses the running total of decoding frames. For example, 12 after the first
            // round gives 12 / 5 + 20 = 22 quiet frames.
            for (std::size_t k = 0; k < while_decoding.size() / ROUNDS + 20; ++k) without.push_back(bench::time_ms(frame));
        }
    }
    ImGui::DestroyContext(context);
    // The uploader captured `uploads` by reference, so it is cleared before main returns.
    ui::set_texture_uploader(nullptr);
    // Fails when every decode completed within the frames that asked for it, since the median
    // needs at least one frame.
    if (while_decoding.empty()) bench::fail("picture bench: no frame was drawn while the picture decoded");
    const double during = bench::median(while_decoding);
    const double quiet = bench::median(without);
    std::printf("aim: a frame while a picture decodes at most 1.5 times one without\n");
    std::printf("== a %d x %d JPEG in the asset preview, %d rounds of about %.0f ms each; medians of %zu and %zu frames\n",
                SIDE, SIDE, ROUNDS, decode_ms / ROUNDS, while_decoding.size(), without.size());
    std::printf("frame while a picture decodes: %.2f ms; without: %.2f ms\n", during, quiet);
    // The 1.5 aim is only printed, not enforced.
    std::printf("ratio frame while a picture decodes / without: %.2f\n", during / quiet);
    bench::clean_up();
    return 0;
}
