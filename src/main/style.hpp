#pragma once
// The program's look: ImGui's dark style with dark fills, outlined widgets and
// rounded corners; the embedded fonts are built once by the runner.

namespace velmora {

// Called every frame; copies a style computed once. Never touches the font atlas.
void apply_theme_and_fonts();

}  // namespace velmora
