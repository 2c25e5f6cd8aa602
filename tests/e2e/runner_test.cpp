// The runner without a display: an error value with GLFW's reason, and the
// creator (with what it holds) gone before run_native returns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "ui/runner.hpp"

namespace velmora::ui {
namespace {

class WithoutDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

struct Held {
    bool* destroyed;
    explicit Held(bool* flag) : destroyed(flag) {}
    Held(Held&& other) noexcept : destroyed(std::exchange(other.destroyed, nullptr)) {}
    ~Held() {
        if (destroyed != nullptr) *destroyed = true;
    }
};

TEST_F(WithoutDisplay, FailsWithGlfwsReasonAndDestroysWhatTheCreatorHolds) {
    bool destroyed = false;
    bool created = false;
    Held held(&destroyed);
    Status status = run_native("Velmora", WindowOptions{}, [held = std::move(held), &created]() -> std::unique_ptr<Application> {
        created = true;
        return nullptr;
    });
    EXPECT_TRUE(destroyed) << "the creator still held its state after run_native returned";
    EXPECT_FALSE(created);
    ASSERT_FALSE(status.has_value());
    const std::string& text = status.error().text;
    EXPECT_EQ(text.rfind("Failed to initialize GLFW: ", 0), 0u) << text;
    EXPECT_NE(text.find("DISPLAY"), std::string::npos) << "GLFW's own description is part of the text: " << text;

    // A second attempt reports the same, not a stale or empty reason.
    Status again = run_native("Velmora", WindowOptions{}, [] { return std::unique_ptr<Application>(); });
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().text, text);
}

}  // namespace
}  // namespace velmora::ui
