#pragma once
// The one guard on the roads that drop an editor: closing the main window,
// closing the pop-out "Editor" window, opening another record in the explorer.
#include "main/app.hpp"

namespace velmora {

// Goes on with the step at once when no editor it drops holds edits, and
// returns true. Otherwise the step waits (in place of any step already waiting)
// for the writer's answer in the "Unsaved changes" modal, and this returns false.
bool request_step(App& app, GuardedStep step);

// While a step waits: the modal naming each record whose edits it would drop,
// with "Save" (saves them, then goes on; a failed save keeps the modal with its
// line and drops nothing), "Discard" (goes on) and "Cancel" (drops the step);
// Enter answers "Save" and Escape "Cancel".
// Then takes the editors' new baselines, so it runs last in the frame.
void show_unsaved_changes_modal(App& app);

}  // namespace velmora
