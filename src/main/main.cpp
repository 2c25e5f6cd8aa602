// brindlewick: the Velmora workbench.
#include <iostream>
#include <memory>

#include "main/app.hpp"
#include "ui/runner.hpp"

namespace velmora {
namespace {

// What the runner drives; owns the App from the first frame on.
class AppWindow : public ui::Application {
public:
    AppWindow(std::unique_ptr<App> app, int& exit_status) : app_(std::move(app)), exit_status_(exit_status) {}
    void update() override {
        app_->update();
        if (app_->stopping) exit_status_ = 1;
    }
    bool quit_requested() const override { return app_->stopping || app_->closing; }
    bool may_close() override { return app_->may_close(); }

private:
    std::unique_ptr<App> app_;
    int& exit_status_;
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
