#pragma once
// The asset editor of the right panel: rename a file of the assets folder and see it.
#include "editors/asset_editor/asset.hpp"

namespace velmora {

// Draws the editor for one frame; it never hands over to another editor.
void show_asset_editor(AssetEditor& editor);

}  // namespace velmora
