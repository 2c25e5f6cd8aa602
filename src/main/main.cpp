// brindlewick: the Velmora workbench.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "main/app.hpp"
#include "store/files.hpp"
#include "ui/probe.hpp"
#include "ui/runner.hpp"

namespace velmora {
namespace {

// What the runner drives; owns the App from the first frame on.
class AppWindow : public ui::Application {
public:
    AppWindow(std::unique_ptr<App> app, int& exit_status) : app_(std::move(app)), exit_status_(exit_status) {
        // For the end-to-end run: with VELMORA_PROBE_FILE set, each frame's
        // widgets and their rectangles are written there, so a script can aim
        // real input events at them.
        if (const char* path = std::getenv("VELMORA_PROBE_FILE"); path != nullptr && *path != '\0') {
            probe_file_ = path;
            ui::probe::set_enabled(true);
        }
    }
    void update() override {
        if (!probe_file_.empty()) ui::probe::begin_frame();
        app_->update();
        if (app_->stopping) exit_status_ = 1;
        if (!probe_file_.empty()) write_probe();
    }
    bool quit_requested() const override { return app_->stopping; }

private:
    void write_probe() {
        std::string text = ui::probe::items_text();
        if (text == probe_written_) return;
        // Replaced whole, so a reader never sees half a frame.
        if (write_file_atomic(probe_file_, text)) probe_written_ = std::move(text);
    }

    std::unique_ptr<App> app_;
    int& exit_status_;
    std::filesystem::path probe_file_;
    std::string probe_written_;
};

int run_app() {
    auto app = std::make_unique<App>(new_app());
    ui::WindowOptions options;
    options.width = 800;
    options.height = 600;
    // Holds the App until the runner asks for it; a runner that fails first
    // destroys it with the creator, so the settings are saved either way.
    // Non-zero only when a frame stopped the program.
    int exit_status = 0;
    auto create_app = [app = std::move(app), &exit_status]() mutable -> std::unique_ptr<ui::Application> {
        return std::make_unique<AppWindow>(std::move(app), exit_status);
    };
    Status status = ui::run_native(APP_NAME, options, std::move(create_app));
    if (!status) std::cerr << "Failed to run app: " << status.error().text << "\n";
    std::cerr << "App closed" << std::endl;
    return exit_status;
}

}  // namespace
}  // namespace velmora

int main() { return velmora::run_app(); }
