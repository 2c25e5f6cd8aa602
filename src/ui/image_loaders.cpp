#include "ui/image_loaders.hpp"

namespace velmora::ui {
namespace {
bool installed = false;
}

// Decoding and the texture cache come with the image widgets; until then
// installing only records that it happened, once.
void install_image_loaders() {
    if (installed) return;
    installed = true;
}

bool image_loaders_installed() { return installed; }

}  // namespace velmora::ui
