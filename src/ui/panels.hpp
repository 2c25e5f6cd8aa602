#pragma once
// Panels: ImGui has windows only, so this carves an area into strips. Each side
// panel takes a strip off the part of the area still free in this frame; the
// central panel takes what is left. The first area of a frame is the main
// viewport (panels are undecorated full-height or full-width windows); begin_area
// starts a nested one in the current window (panels are child regions).
//
//   ui::begin_panel({.id = "top", .side = ui::PanelSide::top});  ...  ui::end_panel();
//   ui::begin_panel({.id = "file_browser", .side = ui::PanelSide::left,
//                    .default_size = 250, .resizable = true});  ...  ui::end_panel();
//   ui::begin_central_panel("central");  ...  ui::end_central_panel();
//
// Every begin_* is matched by its end_*, whatever it returned. Each panel
// reports itself to the test probe under its identifier.
#include <cfloat>

#include <imgui.h>


namespace velmora::ui {

enum class PanelSide { top, bottom, left, right };

struct PanelSpec {
    const char* id = "";
    PanelSide side = PanelSide::left;
    // Width of a left or right panel, height of a top or bottom one, when first
    // shown. Zero: one row of widgets for top and bottom, 300 for the sides.
    float default_size = 0;
    // A drag handle on the inner edge changes the size; it is kept per panel.
    bool resizable = false;
    float min_size = 32;
    // Neither the stored size nor a drag goes past it.
    float max_size = FLT_MAX;
};

// A side panel's width as its caller decides it: when first shown, and the
// range the stored width and a drag keep to.
struct PanelWidth {
    float initial = 0;  // zero: the panels' default
    float min = 32;
    float max = FLT_MAX;
};

// Returns false when nothing of the panel is visible (a strip of no size).
bool begin_panel(const PanelSpec& spec);
void end_panel();

bool begin_central_panel(const char* id);
void end_central_panel();

// A nested area over the rest of the current window's content region, at
// least `min_height` high (reaching below the region makes a scroll area
// scroll); panels begun until end_area() carve it.
void begin_area(const char* id, float min_height = 0.0f);
void end_area();

// The part of the current area that no panel has taken yet in this frame: its
// top-left corner on screen and its size.
ImVec2 area_free_min();
ImVec2 area_free_size();

// The current size of a panel of the current area (its default before first use).
float panel_size(const PanelSpec& spec);

}  // namespace velmora::ui
