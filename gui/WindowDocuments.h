// Document saving: Save writes a document under its name, Save As asks for a
// name with the file dialog, Save All saves every document of a frame. A
// command is true only once the document was written, so that whoever closes
// a document after asking to save it never drops unwritten changes.
#pragma once

#include "com/ovrin.h"
#include "gui/Window.h"
#include "gui/controls/Menu.h"

namespace ovrin::gui {

// `selection` is the menu item the command came from, or null.
bool MenuFileSave(Window* window, controls::MenuItem* selection, uint mods);
bool MenuFileSaveAs(Window* window, controls::MenuItem* selection, uint mods);
bool MenuFileSaveAll(Window* window, controls::MenuItem* selection, uint mods);

// Registers the three commands on the window class.
void RegisterDocumentMethods(com::Class* window);

}  // namespace ovrin::gui
