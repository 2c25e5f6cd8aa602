#pragma once
// A small turning arc for work in progress. While it is drawn the window keeps
// drawing frames, so whatever the work produces shows as it arrives; once it is
// no longer drawn the window goes back to drawing only on input.

namespace velmora::ui {

// `size` is the diameter; zero means the height of a text line.
void spinner(float size = 0.0f);

}  // namespace velmora::ui
