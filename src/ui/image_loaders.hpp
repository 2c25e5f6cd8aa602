#pragma once
// Image loaders for the image widgets: pictures the program reads itself are
// decoded from bytes under a text key.

namespace velmora::ui {

// Installs the loaders; every call after the first does nothing.
void install_image_loaders();
bool image_loaders_installed();

}  // namespace velmora::ui
