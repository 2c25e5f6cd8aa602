#include "editors/asset_editor/asset_view.hpp"

#include <cfloat>

#include <imgui.h>

#include "editors/common/editor_common_view.hpp"
#include "ui/image.hpp"
#include "ui/widgets.hpp"

namespace velmora {

void show_asset_editor(AssetEditor& editor) {
    // The header follows the field; its id is the file as it is on disk.
    editor_header(editor.saved, editor.old_name, editor.name);
    if (save_shortcut_pressed()) {
        rename_asset(editor);
    } else if (ui::button("Save")) {
        rename_asset(editor);
    }
    ui::separator();

    ImGui::AlignTextToFramePadding();
    ui::strong_label("Filename:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ui::text_edit_frameless("##Filename", editor.name, "")) editor.saved = false;
    ui::separator();

    // Names that leave the assets folder show nothing.
    const auto path = asset_file_path(editor.old_name);
    if (!path) return;
    ui::image(editor.old_name, *path, ImGui::GetContentRegionAvail().x);
}

}  // namespace velmora
