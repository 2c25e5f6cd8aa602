// The test binary runs in a fresh temporary working directory, so the project
// folder and the global settings file of every test live there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    char pattern[] = "/tmp/velmora-tests-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) {
        std::cerr << "cannot create a temporary directory\n";
        return 1;
    }
    std::filesystem::current_path(dir);
    std::string config = std::string(dir) + "/config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(dir, ec);
    return result;
}
