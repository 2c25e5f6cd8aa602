// The workbench as the end-to-end run drives it: the same App in the same real
// window, with the test probe on. After every frame the widgets it drew are
// written, one a line, to the file named by VELMORA_PROBE_FILE:
//   kind <TAB> enabled|disabled <TAB> min x <TAB> min y <TAB> max x <TAB> max y <TAB> window/scopes/label
// Coordinates are the window's own (its inner top left is 0, 0), clipped to what
// shows. The driver clicks the middle of a widget found by its label, so a
// widget that moved is still found, and one that is gone fails by name.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>
#include <string>

#include <imgui.h>

#include "main/app.hpp"
#include "ui/probe.hpp"
#include "ui/runner.hpp"

namespace velmora {
namespace {

std::string describe_items() {
    std::ostringstream out;
    for (const ui::probe::Item& item : ui::probe::items()) {
        const ImVec2 min(std::max(item.min.x, item.clip_min.x), std::max(item.min.y, item.clip_min.y));
        const ImVec2 max(std::min(item.max.x, item.clip_max.x), std::min(item.max.y, item.clip_max.y));
        if (min.x >= max.x || min.y >= max.y) continue;
        out << ui::probe::kind_name(item.kind) << '\t' << (item.disabled ? "disabled" : "enabled") << '\t' << min.x
            << '\t' << min.y << '\t' << max.x << '\t' << max.y << '\t' << item.window;
        for (const std::string& scope : item.scope) out << '/' << scope;
        out << '/' << item.label << '\n';
    }
    return out.str();
}

class ProbedWindow : public ui::Application {
public:
    ProbedWindow(std::unique_ptr<App> app, std::filesystem::path dump) : app_(std::move(app)), dump_(std::move(dump)) {
        ui::probe::set_enabled(true);
    }
    void update() override {
        ui::probe::begin_frame();
        app_->update();
        std::string text = describe_items();
        if (text == last_) return;
        // Replaced whole, so the driver never reads half a frame.
        const std::filesystem::path temp = dump_.string() + ".tmp";
        std::ofstream(temp, std::ios::binary) << text;
        std::error_code ignored;  // the driver then waits and fails by name
        std::filesystem::rename(temp, dump_, ignored);
        last_ = std::move(text);
    }
    bool quit_requested() const override { return app_->stopping || app_->closing; }
    bool may_close() override { return app_->may_close(); }

private:
    std::unique_ptr<App> app_;
    std::filesystem::path dump_;
    std::string last_;
};

int run() {
    const char* dump = std::getenv("VELMORA_PROBE_FILE");
    if (dump == nullptr || *dump == '\0') {
        std::cerr << "VELMORA_PROBE_FILE is not set\n";
        return 2;
    }
    auto app = std::make_unique<App>(new_app());
    auto create = [app = std::move(app), path = std::filesystem::path(dump)]() mutable
        -> std::unique_ptr<ui::Application> { return std::make_unique<ProbedWindow>(std::move(app), path); };
    Status status = ui::run_native(APP_NAME, ui::WindowOptions{}, std::move(create));
    if (!status) std::cerr << "Failed to run app: " << status.error().text << "\n";
    std::cerr << "App closed" << std::endl;
    return 0;
}

}  // namespace
}  // namespace velmora

int main() { return velmora::run(); }
