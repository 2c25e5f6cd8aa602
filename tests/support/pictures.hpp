#pragma once
// Small pictures made in memory for the image and Markdown tests, and an
// uploader that needs no GL.
#include <stb/stb_image_write.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/image.hpp"

namespace velmora::testing_support {

// A PNG of the given size, one colour.
inline std::string png_bytes(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 200);
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        },
        &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

// A baseline JPEG of the given size, one colour.
inline std::string jpeg_bytes(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 120);
    std::string out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        },
        &out, width, height, 3, pixels.data(), 90);
    return out;
}

inline std::span<const unsigned char> as_bytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Counts uploads and hands out made-up texture ids.
struct FakeUploads {
    int count = 0;
    std::vector<std::pair<int, int>> sizes;

    FakeUploads() {
        ui::set_texture_uploader([this](const unsigned char*, int width, int height) {
            ++count;
            sizes.emplace_back(width, height);
            return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(count));
        });
    }
    ~FakeUploads() { ui::set_texture_uploader(nullptr); }
    FakeUploads(const FakeUploads&) = delete;
    FakeUploads& operator=(const FakeUploads&) = delete;
};

}  // namespace velmora::testing_support
