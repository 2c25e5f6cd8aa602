#pragma once
// A clean project folder (and global settings folder) for each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "store/files.hpp"
#include "store/record_folder.hpp"

namespace velmora::testing_support {

// The settings folder is whatever XDG_CONFIG_HOME names in the test environment.
inline std::filesystem::path config_dir() { return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")); }

// Writes `text` to PROJECT_DIR/rel, creating the folders on the way.
inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode writes the bytes unchanged, with no line-ending translation; an existing file is
    // truncated.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A missing file reads as an empty string, the same as an empty file.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// SetUp wipes the project folder, the settings folder and a folder named ~ in the working
// directory, then clears the unparsed-file list. The rel helpers resolve paths against
// project_dir().
class ProjectFixture : public ::testing::Test {
protected:
    void SetUp() override { reset_project(); }

    // Static, so a test can start over mid-test; removing folders that are already gone is not an
    // error.
    static void reset_project() {
        std::filesystem::remove_all(project_dir());
        std::filesystem::remove_all(config_dir());
        std::filesystem::remove_all(std::filesystem::current_path() / "~");
        forget_unparsed_files();
    }
    static std::filesystem::path project_path(const std::filesystem::path& rel) { return project_dir() / rel; }
    static void write_project_file(const std::filesystem::path& rel, const std::string& text) {
        write_file(project_path(rel), text);
    }
    static std::string read_project_file(const std::filesystem::path& rel) { return read_file(project_path(rel)); }
    static bool project_file_exists(const std::filesystem::path& rel) {
        return std::filesystem::exists(project_path(rel));
    }
};

}  // namespace velmora::testing_support
