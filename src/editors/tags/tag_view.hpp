#pragma once
// The tag editor, the tag chips and the tag picker that documents, notes and
// objects use to attach tags.
#include <string>
#include <vector>

#include "editors/tags/tag.hpp"

namespace velmora {

// Header, "Error" window, Ctrl+S save and the name, description and colour rows.
void show_tag_editor(Tag& tag);

// A button showing the tag's name, outlined in its colour; true in the frame of the click.
bool tag_chip(const Tag& tag);

// A frame outlined in the tag's colour around a remove button and the name;
// true when the remove button was clicked in this frame.
bool removable_tag_chip(const Tag& tag);

// The picker: keeps `tags` sorted without repeats, offers every tag of the
// project to add, drops identifiers whose tag cannot be read, and clears
// `saved` (when given) whenever it changed the list. The choice of what "Add"
// attaches is kept per place on screen.
void tag_list_editor(std::vector<std::string>& tags, bool* saved = nullptr);

}  // namespace velmora
