#pragma once
// The document editor: header, toolbar, the name, description and tags, the
// Markdown preview and the main text in a centred column.
#include <functional>

#include "editors/content_editor/content_editor.hpp"
#include "editors/settings_editor/settings.hpp"

namespace velmora {

// Draws nothing while no document is open; the "Editor" window while popped
// out (closing it closes the document, unsaved; folded, its save shortcut and
// assistant still run); else the main window's central panel. `may_close`,
// when given, is asked first when the window's close control is clicked: false
// keeps the document open.
void show_content_editor_host(ContentEditor& editor, ProjectSettings& settings,
                              const std::function<bool()>& may_close = {});

// The body, into the current window. The settings only reach the assistant's hooks.
void show_content_editor(ContentEditor& editor, ProjectSettings& settings);

// "Save", "Create Copy", "Delete", "Revert changes", "Preview", "Pop out editor".
// "Delete" replaces the whole editor with a closed one.
void show_content_toolbar(ContentEditor& editor);

inline constexpr float CONTENT_COLUMN_WIDTH = 600.0f;
inline constexpr float CONTENT_MIN_MARGIN = 30.0f;
inline constexpr float CONTENT_TOP_BLANK = 15.0f;
inline constexpr float MAX_PREVIEW_IMAGE_WIDTH = 512.0f;
// The "Editor" window when first shown: this size, this far from the main
// window's corner (at most a tenth of its size), cut down to fit inside it.
inline constexpr float POP_OUT_WIDTH = 1000.0f;
inline constexpr float POP_OUT_HEIGHT = 800.0f;
inline constexpr float POP_OUT_INSET = 60.0f;

}  // namespace velmora
