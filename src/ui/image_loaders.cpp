#include "ui/image_loaders.hpp"

#include "ui/image.hpp"

namespace velmora::ui {
namespace {
bool installed = false;
}

void install_image_loaders() {
    if (installed) return;
    installed = true;
    install_image_cache();
}

bool image_loaders_installed() { return installed; }

}  // namespace velmora::ui
