#pragma once
// A fresh project with the program's App on it, drawn headless through the UI driver.
#include <optional>

#include "main/app.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"

namespace velmora::testing_support {

class AppFixture : public ProjectFixture {
public:
    void TearDown() override { stop_app(); }

    // A new App over the project as it is on disk, and `frames` frames of it.
    void start_app(int frames = 2) {
        stop_app();
        app_.emplace(new_app());
        ui_.emplace([this] { app_->update(); });
        if (frames > 0) ui_->frame(frames);
    }
    void stop_app() {
        ui_.reset();
        app_.reset();
    }
    App& app() { return *app_; }
    UiDriver& ui() { return *ui_; }

protected:
    std::optional<App> app_;
    std::optional<UiDriver> ui_;
};

}  // namespace velmora::testing_support
