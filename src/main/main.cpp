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
    explicit AppWindow(std::unique_ptr<App> app) : app_(std::move(app)) {}
    void update() override { app_->update(); }

private:
    std::unique_ptr<App> app_;
};

int run_app() {
    auto app = std::make_unique<App>(new_app());
    ui::WindowOptions options;
    options.width = 800;
    options.height = 600;
    // Holds the App until the runner asks for it; a runner that fails first
    // destroys it with the creator, so the settings are saved either way.
    auto create_app = [app = std::move(app)]() mutable -> std::unique_ptr<ui::Application> {
        return std::make_unique<AppWindow>(std::move(app));
    };
    Status status = ui::run_native(APP_NAME, options, std::move(create_app));
    if (!status) std::cerr << "Failed to run app: " << status.error().text << "\n";
    std::cerr << "App closed" << std::endl;
    return 0;
}

}  // namespace
}  // namespace velmora

int main() { return velmora::run_app(); }
