#include "ui/image_loaders.hpp"

namespace velmora::ui {
namespace {
bool installed = false;
}

void install_image_loaders() {
    if (installed) return;
    installed = true;
}

bool image_loaders_installed() { return installed; }

}  // namespace velmora::ui
