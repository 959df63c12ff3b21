// What the edit box's own files share and nobody else reaches.
#pragma once

#include "gui/Cursor.h"
#include "gui/controls/EditBox.h"

namespace ovrin::gui::controls {

constexpr int scrollSetRange = 8;  // the ScrollBarAction of a range change

// The window's own style word: the box's `style` holds its edit bits.
inline bool GetInactiveFlag(const EditBox* box) {
  return static_cast<const Window*>(box)->style.Has(WindowBits::inactive);
}
inline bool GetIsEnabledFlag(const EditBox* box) { return box->GetIsEnabled(); }

// Columns per tab stop, never 0.
inline int TabStop(const EditBox* box) { return box->tabSize > 0 ? box->tabSize : 1; }

namespace editBoxPrivate {

// Window services registered by the Window file, reached through its imports.
void SetCaret(EditBox* box, int x, int y, int size);
void SetPointer(EditBox* box, Cursor* cursor);
// The Edit menu's Cut, Copy and Delete follow the selection.
void UpdateItems(EditBox* box);

void OnRedraw(Window* window, gfx::Surface* surface);
void OnVScroll(Window* window, int action, int position, uint key);
void OnHScroll(Window* window, int action, int position, uint key);

void ComputeKeywordLengths();
bool IsKeyword(const char* token, int length);
// Bytes of the token at `bytes`: a run of letters, digits, "#" and "_", or one byte.
int TokenLength(const char* bytes, int available);

}  // namespace editBoxPrivate

}  // namespace ovrin::gui::controls
