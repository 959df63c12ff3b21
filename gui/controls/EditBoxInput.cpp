// The edit box's keys, mouse, clipboard and activation.
#include "gui/controls/EditBoxInput.h"

#include <algorithm>
#include <cstring>

#include "com/memory.h"
#include "gfx/Display.h"
#include "gfx/FontResource.h"
#include "gui/ClipBoard.h"
#include "gui/Key.h"
#include "gui/Timer.h"
#include "gui/WindowRedraw.h"
#include "gui/controls/EditBoxPrivate.h"
#include "sys/unicode.h"

namespace ovrin::gui::controls {

namespace {

// Turns the window's key, mouse, activation and size events into caret moves, selection changes
// and edits of an EditBox. FillInputBodies installs the handlers; OnKeyHit picks a Key function by
// key code, and that function works on the caret (line, y, x) and the anchor (selLine, selY,
// selX), where x counts bytes, not characters. Text between anchor and caret is the selection, so
// a handler that wants none must bring the two together. A button press starts a drag or a
// selection through dragging and mouseSelect, OnMouseMove continues it, and OnLeftButtonUp ends
// it. ConstructInput's timer repeats the last mouse move while the pointer is outside, and
// DestructInput must run to release it.
bool ReadOnly(const EditBox* box) { return box->style.Has(EditBoxBits::readOnly); }
bool Stuck(const EditBox* box) { return box->style.Has(EditBoxBits::stuckCaret); }
bool Free(const EditBox* box) { return box->style.Has(EditBoxBits::freeCaret); }

// Code points from 128 up count as word characters, so accented letters do not split a word.
// `available` is the number of bytes left in the line and bounds the decoding.
bool IsWordCharacter(const char* bytes, int available) {
  com::unichar code = DecodeSequence(bytes, available);
  return code == '_' || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
         (code >= '0' && code <= '9') || code >= 128;
}

// Judges one byte and knows ASCII only: the bytes of a multibyte UTF-8 character count as
// separators here, while IsWordCharacter takes such a character as part of a word.
bool IsWordByte(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first byte of the character before byte `position`.
int PreviousCharacter(const EditLine* line, int position) {
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte. In "aé", bytes 61 C3 A9,
  // position 3 tries 2, a continuation byte, and stops at 1.
  int at = position - 1;
  while (at > 0 && (static_cast<unsigned char>(line->buffer[at]) & 0xC0) == 0x80) at--;
  // From position 0 the search starts at -1, which becomes 0 here.
  return std::max(0, at);
}

// `position` must be the start of a character. The minimum keeps a sequence cut short by the
// line's end from carrying the caret past `count`.
int NextCharacter(const EditLine* line, int position) {
  return std::min(line->count, position + SequenceLength(line->buffer[position]));
}

// With the free caret style x may lie beyond the line's text; otherwise it is pulled back to the
// end. Run before x is used as an index into the buffer.
void ClampCaret(EditBox* box) {
  if (!Free(box)) box->x = std::min(box->x, box->line->count);
}

void ClampAnchor(EditBox* box) {
  if (!Free(box) && box->selLine) box->selX = std::min(box->selX, box->selLine->count);
}

// A caret movement: repaints the rows it leaves and enters; without Shift
// the anchor follows.
void Moved(EditBox* box, int oldY, bool shift, bool intoView = true) {
  // The caller must save oldY before it moves the caret, since box->y is already the new row here.
  box->DirtyLine(oldY);
  box->DirtyLine(box->y);
  // Has to come before Deselect: afterwards HasSelection can no longer tell that the rows between
  // the old and new caret need repainting.
  if (oldY != box->y && box->HasSelection()) box->DirtyAll();
  box->ComputeColumn();
  if (!shift) box->Deselect();
  if (intoView) box->SetViewToCursor();
  box->UpdateDirty();
}

// Goes to the start of the word before the caret, skipping separators first: in "foo bar" byte 7
// leads to 4, and 4 leads to 0. From the start of a line it goes no further than the end of the
// previous one.
void WordLeft(EditBox* box) {
  if (box->x == 0) {
    if (box->line->prev) {
      box->line = box->line->prev;
      box->y--;
      box->x = box->line->count;
    }
    return;
  }
  EditLine* line = box->line;
  int at = std::min(box->x, line->count);
  bool inWord = false;
  while (at > 0) {
    int before = PreviousCharacter(line, at);
    bool word = IsWordCharacter(line->buffer + before, line->count - before);
    if (inWord && !word) break;
    if (word) inWord = true;
    at = before;
  }
  box->x = at;
}

// Goes to the start of the next word: in "foo bar" byte 0 leads to 4. A word character is accepted
// only once `passed` is set by a separator or a line change, so the word the caret stands in is
// skipped.
void WordRight(EditBox* box) {
  bool passed = false;
  int at = std::min(box->x, box->line->count);
  for (;;) {
    EditLine* line = box->line;
    if (at >= line->count) {
      // The next line is entered only when the caret already stood at the end; from the middle of
      // a line the first stop is that line's end. Empty lines are passed over, since x 0 is their
      // end as well.
      if (box->x >= line->count && line->next) {
        box->line = line->next;
        box->y++;
        box->x = 0;
        at = 0;
        passed = true;
        if (box->line->count && IsWordCharacter(box->line->buffer, box->line->count)) return;
        continue;
      }
      box->x = line->count;
      return;
    }
    bool word = IsWordCharacter(line->buffer + at, line->count - at);
    if (!word) passed = true;
    if (word && passed) {
      box->x = at;
      return;
    }
    at = NextCharacter(line, at);
    if (at >= line->count && box->x < line->count) {
      box->x = line->count;
      return;
    }
  }
}

// Stops after a word instead of before the next one: in "foo bar" byte 0 leads to 3, and 3 leads
// to 7. Like WordRight it leaves a line only when the caret was already at its end.
void EndOfNextWord(EditBox* box) {
  int at = std::min(box->x, box->line->count);
  bool inWord = false;
  for (;;) {
    EditLine* line = box->line;
    if (at >= line->count) {
      if (!inWord && box->x >= line->count && line->next) {
        box->line = line->next;
        box->y++;
        box->x = 0;
        at = 0;
        continue;
      }
      box->x = line->count;
      return;
    }
    bool word = IsWordCharacter(line->buffer + at, line->count - at);
    if (inWord && !word) {
      box->x = at;
      return;
    }
    if (word) inWord = true;
    at = NextCharacter(line, at);
  }
}

// Skips separators backwards, then the word before them. In "foo, bar" a caret at 8 deletes from
// 5, leaving "foo, "; a second call deletes from 0. The start found is 0 or an ASCII word byte, so
// no multibyte character is split there. The selection is not consulted, and the anchor is put at
// the caret afterwards.
void DeleteWordBefore(EditBox* box) {
  EditLine* line = box->line;
  int caret = std::min(box->x, line->count);
  int at = caret - 1;
  while (at >= 0 && !IsWordByte(line->buffer[at])) at--;
  while (at >= 0 && IsWordByte(line->buffer[at])) at--;
  EditLine* from = line;
  int fromY = box->y, fromX = at + 1;
  // At the start of a line the range runs from the end of the previous line, so the deletion joins
  // the two.
  if (at < 0 && caret == 0) {
    if (line->prev) {
      from = line->prev;
      fromY--;
      fromX = from->count;
    } else {
      fromX = 0;
    }
  }
  box->DelCh(from, fromY, fromX, line, box->y, caret);
  box->line = from;
  box->y = fromY;
  box->x = std::min(fromX, from->count);
  box->AnchorAtCaret();
  box->SetViewToCursor();
  box->ComputeColumn();
  box->Modified();
}

void NewLineWithIndent(EditBox* box) {
  EditLine* line = box->line;
  int indent = 0;
  // Measures the indentation in columns, and only the part before the caret. With a tab stop of 4,
  // a space followed by a tab gives 1, then 1 + (4 - 1) = 4.
  for (int i = 0; i < line->count && i < box->x; i++) {
    char c = line->buffer[i];
    if (c == '\t')
      indent += TabStop(box) - indent % TabStop(box);
    else if (c == ' ')
      indent++;
    else
      break;
  }
  // Read before the line break goes in, because that changes which text lies after the caret.
  bool textFollows = box->x < line->count;
  if (!box->AddCh(10)) return;
  if (textFollows) {
    // With useTab, tabs are used while a whole stop still fits and spaces fill the rest: an indent
    // of 10 with stops of 4 becomes two tabs and two spaces. A refused character ends the loop.
    for (int inserted = 0; inserted < indent;) {
      bool tab = box->style.Has(EditBoxBits::useTab) && indent - inserted >= TabStop(box);
      if (!box->AddCh(tab ? '\t' : ' ')) break;
      inserted += tab ? TabStop(box) : 1;
    }
  } else if (Free(box)) {
    // With nothing after the caret no blanks are stored; the free caret is just set at the indent
    // column of the empty line. Without that style the new line starts at 0.
    box->x = indent;
    box->AnchorAtCaret();
  }
}

void IndentLines(EditBox* box, bool unindent) {
  EditLine *first, *last;
  int firstY, firstX, lastY, lastX;
  box->GetSelPos(&first, &firstY, &firstX, &last, &lastY, &lastX, true);
  int number = firstY;
  for (EditLine* each = first; each; each = each->next, number++) {
    // A selection ending before the first character of its last line leaves that line alone.
    if (each == last && lastX == 0) break;
    if (unindent) {
      int remove = 0;
      // Removes at most tabSize blanks, and a tab ends the count. With tabSize 4, two spaces and a
      // tab lose all 3 bytes, while six spaces lose 4.
      while (remove < each->count && remove < box->tabSize) {
        char c = each->buffer[remove];
        if (c == ' ') {
          remove++;
        } else {
          if (c == '\t') remove++;
          break;
        }
      }
      BufferLocation from{each, number, 0}, to{each, number, remove};
      // Sent while the buffer still holds the characters, so a listener can read the range it is
      // told about.
      com::Notify(editBox_NotifyCharsDeleted, box->GetMaster(), box, &from, &to,
                  box->pasteOperation);
      // The extra byte moves the terminating zero along with the text.
      memmove(each->buffer, each->buffer + remove, each->count - remove + 1);
      each->count -= remove;
      each->AdjustBuffer(each->count);
    } else if (each->count) {
      bool tab = box->style.Has(EditBoxBits::useTab);
      int add = tab ? 1 : box->tabSize;
      // A line that would exceed maxLineSize, or whose buffer cannot grow, stays as it is while
      // the others are still indented. The buffer must grow before memmove shifts the text right.
      if (each->count + add <= box->maxLineSize && each->AdjustBuffer(each->count + add)) {
        BufferLocation from{each, number, 0}, to{each, number, add};
        com::Notify(editBox_NotifyCharsAdded, box->GetMaster(), box, &from, &to,
                    box->pasteOperation);
        memmove(each->buffer + add, each->buffer, each->count + 1);
        memset(each->buffer, tab ? '\t' : ' ', add);
        each->count += add;
      }
    }
    box->ComputeLength(each);
    box->DirtyLine(number);
    if (each == last) break;
  }
  // Each line's length may have changed, so the longest is looked up once after the loop.
  box->FindMaxLine();
}

void TabKey(EditBox* box, bool shift) {
  // Tab shifts whole lines only when the selection spans rows and tabSel is set; Shift then takes
  // indentation away. In the other cases Shift makes no difference.
  if (box->selY != box->y && box->style.Has(EditBoxBits::tabSel)) {
    IndentLines(box, shift);
  } else if (box->style.Has(EditBoxBits::useTab)) {
    box->AddCh('\t');
  } else {
    ClampCaret(box);
    // Inserts at least one space and goes on to the next multiple of the tab stop, counted from
    // the byte offset x. With stops of 4, x 5 takes three spaces and x 4 takes four.
    do {
      if (!box->AddCh(' ')) break;
    } while (box->x % TabStop(box) != 0);
  }
  box->Modified();
  box->SetViewToCursor();
}

// The anchor goes to the start and the caret to the end, so a following Shift movement changes the
// selection at its end.
void SelectAll(EditBox* box) {
  box->selLine = box->FirstLine();
  box->selY = 0;
  box->selX = 0;
  box->line = box->LastLine();
  box->y = box->lineCount - 1;
  box->x = box->line->count;
  box->ComputeColumn();
  box->DirtyAll();
  box->SetViewToCursor();
  box->UpdateDirty();
}

bool KeyLeft(EditBox* box, bool shift, bool ctrl) {
  int oldY = box->y;
  ClampCaret(box);
  ClampAnchor(box);
  if (ctrl) {
    WordLeft(box);
  } else if (box->x > box->line->count) {
    // Beyond the text there are no bytes to inspect, so the caret goes back by one. Only a free
    // caret gets here, since ClampCaret has pulled any other back.
    box->x--;
  } else if (box->x > 0) {
    box->x = PreviousCharacter(box->line, box->x);
  } else if (box->line->prev) {
    box->line = box->line->prev;
    box->y--;
    box->x = box->line->count;
  }
  Moved(box, oldY, shift);
  return false;
}

bool KeyRight(EditBox* box, bool shift, bool ctrl) {
  int oldY = box->y;
  ClampCaret(box);
  ClampAnchor(box);
  // Right without Shift first just drops the selection and leaves the caret where it is; the next
  // press moves it.
  if (!shift && box->HasSelection()) {
    box->Deselect();
    box->UpdateDirty();
    return false;
  }
  // A selection growing forwards ends after words instead of before the next one. With "foo" of
  // "foo bar" selected and the caret at 3, Ctrl+Shift+Right goes to 7, where WordRight would stop
  // at 4 and take in the blank.
  bool caretAfter = box->y > box->selY || (box->y == box->selY && box->x >= box->selX);
  bool atWord = box->x < box->line->count && !IsBlank(box->line->buffer[box->x]);
  if (ctrl && shift && caretAfter && (box->HasSelection() || atWord)) {
    EndOfNextWord(box);
  } else if (ctrl) {
    WordRight(box);
  } else if (box->x < box->line->count) {
    box->x = NextCharacter(box->line, box->x);
  } else if (Free(box) && box->line->count < box->maxLineSize) {
    box->x++;
  } else if (box->line->next) {
    box->line = box->line->next;
    box->y++;
    box->x = 0;
  }
  Moved(box, oldY, shift);
  return false;
}

bool KeyUpDown(EditBox* box, bool down, bool shift, bool ctrl) {
  if (ctrl) {
    // Ctrl+Up and Ctrl+Down scroll without moving the caret, and only when vScroll is set and sbv
    // is not.
    if (!box->style.Has(EditBoxBits::vScroll) || box->sbv) return true;
    down ? box->LineDown() : box->LineUp();
    return false;
  }
  if (Stuck(box)) return true;
  EditLine* to = down ? box->line->next : box->line->prev;
  if (to) {
    int oldY = box->y;
    // Needs the line being left as well as the target, so it runs before box->line changes.
    box->x = box->AdjustColumn(box->line, box->x, to);
    box->line = to;
    box->y += down ? 1 : -1;
    Moved(box, oldY, shift);
  }
  return !box->IsMultiLine();
}

bool KeyHome(EditBox* box, bool shift, bool ctrl) {
  int oldY = box->y;
  ClampAnchor(box);
  if (ctrl) {
    box->GoToHome(false);
  } else if (box->style.Has(EditBoxBits::smartHome)) {
    int first = 0;
    while (first < box->line->count && IsBlank(box->line->buffer[first])) first++;
    // Switches between the first non-blank byte and the line's start: in "  foo" Home goes from 5
    // to 2, from 2 to 0 and from 0 to 2 again.
    box->x = box->x == first ? 0 : first;
  } else {
    box->x = 0;
  }
  Moved(box, oldY, shift);
  return false;
}

bool KeyEnd(EditBox* box, bool shift, bool ctrl) {
  int oldY = box->y;
  ClampAnchor(box);
  if (ctrl)
    box->GoToEnd(false);
  else
    box->x = box->line->count;
  Moved(box, oldY, shift);
  return false;
}

bool KeyDelete(EditBox* box, bool shift, bool ctrl) {
  if (ReadOnly(box) || Stuck(box)) return true;
  if (shift) {
    box->Cut();
    return false;
  }
  if (ctrl) return false;
  if (box->HasSelection()) {
    box->DelSel();
  } else {
    ClampCaret(box);
    if (box->x < box->line->count)
      box->DelCh(box->line, box->y, box->x, box->line, box->y, box->x + 1);
    else if (box->line->next)
      box->DelCh(box->line, box->y, box->x, box->line->next, box->y + 1, 0);
    box->AnchorAtCaret();
  }
  box->SetViewToCursor();
  box->Modified();
  return false;
}

bool KeyBackSpace(EditBox* box, bool ctrl) {
  if (ReadOnly(box)) return true;
  // A stuck caret is brought to the end of the text before the deletion.
  if (Stuck(box)) box->GoToEnd(true);
  ClampCaret(box);
  if (ctrl)
    DeleteWordBefore(box);
  else
    box->BackSpace();
  return false;
}

bool KeyEnter(EditBox* box, bool alt, bool ctrl) {
  if (alt || ctrl) return true;
  if (Stuck(box)) box->GoToEnd(true);
  // In a single-line box Enter inserts nothing and the result is true.
  if (ReadOnly(box) || !box->IsMultiLine()) return true;
  NewLineWithIndent(box);
  box->FindMaxLine();
  box->SetViewToCursor();
  box->Modified();
  return false;
}

bool KeyPage(EditBox* box, bool down, bool shift, bool ctrl) {
  if (ctrl) {
    if (!box->style.Has(EditBoxBits::hScroll) || box->sbh) return true;
    // Ctrl with a page key scrolls sideways by tabSize space widths: 4 spaces of 7 pixels make 28.
    // Near the left edge the position stops at 0, so from viewX 20 a step back gives 0, not -8.
    int step = box->tabSize * box->space.w;
    if (!down && box->viewX > 0)
      SetScrollPosition(box, std::max(0, box->viewX - step), box->scroll.y);
    if (down && box->viewX < box->maxLength)
      SetScrollPosition(box, box->viewX + step, box->scroll.y);
    return false;
  }
  down ? box->PageDown() : box->PageUp();
  box->DirtyAll();
  if (!shift) box->Deselect();
  // The view has moved first and the caret is fetched after it, the reverse of the SetViewToCursor
  // used by the other movements.
  box->SetCursorToView();
  return false;
}

bool KeyInsert(EditBox* box, bool shift, bool ctrl) {
  if (ctrl) {
    box->Copy();
    return false;
  }
  if (shift) {
    if (!ReadOnly(box)) box->Paste();
    return false;
  }
  // Insert without Ctrl or Shift switches between inserting and overwriting, also in a read-only
  // box, and reports the new state to the master.
  box->overwrite = !box->overwrite;
  box->UpdateCaretPosition();
  box->DirtyLine(box->y);
  box->UpdateDirty();
  com::Notify(editBox_NotifyOvrToggle, box->GetMaster(), box, box->overwrite != 0);
  return true;
}

bool KeyCharacter(EditBox* box, uint key, com::unichar ch) {
  // Keys with Ctrl or Alt and control codes up to 31 insert nothing. The value 0 falls under this
  // too.
  if (ReadOnly(box) || (key & (keyCtrl | keyAlt)) || ch == 128 || ch <= 31) return true;
  box->PutCh(ch);
  return false;
}

bool OnKeyHit(Window* window, uint key, com::unichar ch) {
  auto* box = static_cast<EditBox*>(window);
  if (!box->line) return true;
  bool shift = key & keyShift, ctrl = key & keyCtrl, alt = key & keyAlt;
  uint modifiers = key & ~keyCodeMask;
  auto code = static_cast<KeyCode>(KeyCodeOf(key));
  bool moves = !Stuck(box);
  // These keys are matched whatever their modifiers, which go on to the Key functions. Arrow, Home
  // and End movements are held back for a stuck caret; KeyUpDown does that itself, since Ctrl may
  // still scroll.
  switch (code) {
    case KeyCode::backSpace:
      return KeyBackSpace(box, ctrl);
    case KeyCode::del:
    case KeyCode::keyPadDelete:
      return KeyDelete(box, shift, ctrl);
    case KeyCode::enter:
    case KeyCode::keyPadEnter:
      return KeyEnter(box, alt, ctrl);
    case KeyCode::left:
      return moves ? KeyLeft(box, shift, ctrl) : true;
    case KeyCode::right:
      return moves ? KeyRight(box, shift, ctrl) : true;
    case KeyCode::up:
      return KeyUpDown(box, false, shift, ctrl);
    case KeyCode::down:
      return KeyUpDown(box, true, shift, ctrl);
    case KeyCode::home:
      return moves ? KeyHome(box, shift, ctrl) : true;
    case KeyCode::end:
      return moves ? KeyEnd(box, shift, ctrl) : true;
    case KeyCode::pageUp:
      return KeyPage(box, false, shift, ctrl);
    case KeyCode::pageDown:
      return KeyPage(box, true, shift, ctrl);
    case KeyCode::insert:
      return KeyInsert(box, shift, ctrl);
    case KeyCode::tab:
      if (!box->style.Has(EditBoxBits::tabKey) || ReadOnly(box)) return true;
      TabKey(box, shift);
      return false;
    case KeyCode::hotKey:
      return true;
    default:
      break;
  }
  // Exactly Ctrl is required: Ctrl+Shift+X falls through to KeyCharacter, which rejects it because
  // of the Ctrl.
  if (modifiers == keyCtrl) {
    switch (code) {
      case KeyCode::x:
        if (ReadOnly(box)) return true;
        box->Cut();
        return false;
      case KeyCode::y:
        if (!ReadOnly(box)) box->ClearLine();
        return true;
      case KeyCode::a:
        if (!box->style.Has(EditBoxBits::noSelect)) SelectAll(box);
        return true;
      case KeyCode::c:
        box->Copy();
        return false;
      case KeyCode::v:
        if (ReadOnly(box)) return true;
        box->Paste();
        return false;
      default:
        break;
    }
  }
  return KeyCharacter(box, key, ch);
}

bool OnKeyDown(Window* window, uint key, com::unichar ch) {
  auto* box = static_cast<EditBox*>(window);
  // The master is asked first and may stop the key by returning false, Escape included.
  if (!com::Notify(editBox_NotifyKeyDown, box->GetMaster(), box, key, ch)) return false;
  if (KeyCodeOf(key) == static_cast<uint>(KeyCode::escape) && box->dragging) {
    // Cleared before the button-up handler runs, so that Escape ends the drag without reaching
    // MoveSelection.
    box->dragging = false;
    window_OnLeftButtonUp(box, 0, 0, 0);
    box->SetViewToCursor();
    return false;
  }
  return true;
}

// ---- Mouse ----

bool Activating(uint mods) { return mods & Modifiers::isActivate; }

// Moves the caret alone. The anchor stays, so the selection stretches unless the caller also calls
// AnchorAtCaret.
void PlaceAt(EditBox* box, BufferLocation at) {
  box->line = at.line;
  box->y = at.y;
  box->x = at.x;
  box->ComputeColumn();
}

bool OnLeftButtonDown(Window* window, int x, int y, uint mods) {
  auto* box = static_cast<EditBox*>(window);
  if (box->style.Has(EditBoxBits::noSelect) || !box->line) return true;
  if (!Activating(mods)) {
    box->Capture();
    box->mouseSelect = true;
  }
  // Kept for the timer, which repeats a move at the last point seen.
  box->mouseX = x;
  box->mouseY = y;
  BufferLocation at = box->PositionFromPoint(x, y, nullptr);
  if (!ReadOnly(box)) {
    if (box->wordSelect) {
      box->dragging = false;
    } else if (!Activating(mods) && box->IsMouseOnSelection()) {
      box->DirtyLine(box->y);
      box->dragging = true;
      box->dropLine = at.line;
      box->dropY = at.y;
      box->dropX = at.x;
    }
  }
  // The click that activates a single-line box does not place the caret, so what OnActivate
  // selected stays selected.
  bool singleActivation = Activating(mods) && !box->IsMultiLine();
  if (!box->dragging && !box->wordSelect && !singleActivation) {
    if ((mods & Modifiers::shift) && !Activating(mods)) {
      PlaceAt(box, at);
      box->DirtyAll();
    } else {
      box->DirtySelection();
      box->DirtyLine(box->y);
      PlaceAt(box, at);
      box->AnchorAtCaret();
    }
  }
  box->UpdateDirty();
  box->UpdateCaretPosition();
  return true;
}

bool OnMouseMove(Window* window, int x, int y, uint mods) {
  auto* box = static_cast<EditBox*>(window);
  bool fromTimer = mods == ~0u;  // the auto-scroll timer repeats the last move
  // The timer's ~0u has every bit set, isSideEffect among them; without the fromTimer test its
  // moves would be dropped here.
  if (!fromTimer && (mods & Modifiers::isSideEffect)) {
    box->UpdateCursor();
    return true;
  }
  if (box->style.Has(EditBoxBits::noSelect) || box->wordSelect || !box->line) return true;
  box->mouseX = x;
  box->mouseY = y;
  bool outside = false;
  BufferLocation at = box->PositionFromPoint(x, y, &outside);
  if (box->dragging || box->mouseSelect) {
    if (outside) {
      if (box->timer) box->timer->Start();
      // Outside a box that can scroll, real mouse moves stop here and the timer's repeats do the
      // work, so the scrolling speed does not depend on how much the mouse moves.
      if (!fromTimer &&
          (box->style.Has(EditBoxBits::hScroll) || box->style.Has(EditBoxBits::vScroll)))
        return true;
    } else if (box->timer) {
      box->timer->Stop();
    }
    if (box->dragging) {
      box->DirtyLine(box->dropY);
      box->dropLine = at.line;
      box->dropY = at.y;
      box->dropX = at.x;
      box->DirtyLine(box->dropY);
      box->SetViewToCursor();
    } else if (box->mouseSelect) {
      int oldY = box->y;
      PlaceAt(box, at);
      if (oldY != box->y) box->DirtyAll();
      box->DirtyLine(box->y);
      box->SetViewToCursor();
      box->UpdateDirty();
    }
  }
  box->UpdateCursor();
  return true;
}

// The selection moves to the drop target.
void MoveSelection(EditBox* box) {
  uint size = box->SelSize();
  if (!size) return;
  // The text is copied before DelSel removes it; if there is no memory for the copy, nothing is
  // deleted.
  auto* copy = static_cast<char*>(com::oSystem_New(size + 1));
  if (!copy) return;
  int length = box->CopySelection(copy, false);
  int lastY = std::max(box->y, box->selY);
  // For a selection within one line, a target further along that line shifts left when the text
  // goes. With bytes 0 to 3 selected and a drop at 7, the text is inserted at 7 - 3 = 4.
  if (box->dropY == lastY && box->y == box->selY) {
    if (box->x > box->selX && box->dropX > box->selX)
      box->dropX -= box->x - box->selX;
    else if (box->x <= box->selX && box->dropX > box->x)
      box->dropX -= box->selX - box->x;
  }
  box->DelSel();
  box->line = box->selLine = box->dropLine;
  box->y = box->selY = box->dropY;
  box->x = box->selX = box->dropX;
  box->AddBytes(copy, length);
  box->SetViewToCursor();
  com::oSystem_Delete(copy);
  box->Modified();
}

bool OnLeftButtonUp(Window* window, int x, int y, uint) {
  auto* box = static_cast<EditBox*>(window);
  // The timer and the mouse capture end for a read-only box too, which returns early below but can
  // have started a selection.
  if (box->timer) box->timer->Stop();
  box->mouseSelect = false;
  box->wordSelect = false;
  box->ReleaseCapture();
  if (ReadOnly(box)) {
    box->dragging = false;
    return true;
  }
  if (box->dragging) {
    BufferLocation at = box->PositionFromPoint(box->mouseX, box->mouseY, nullptr);
    box->dropLine = at.line;
    box->dropY = at.y;
    box->dropX = at.x;
    // Released on the selection itself, the drag counts as a plain click: the caret goes there and
    // the selection is dropped, which the press had put off.
    if (box->IsMouseOnSelection()) {
      box->DirtySelection();
      PlaceAt(box, at);
      box->AnchorAtCaret();
      box->UpdateDirty();
    } else {
      box->dragging = false;
      MoveSelection(box);
    }
  } else if (box->line) {
    box->mouseX = x;
    box->mouseY = y;
    BufferLocation at = box->PositionFromPoint(x, y, nullptr);
    com::Notify(editBox_NotifyDropped, box->GetMaster(), box, at.x, at.y);
  }
  box->dragging = false;
  return true;
}

// Selects the word under the pointer by walking character by character both ways: in "foo_bar baz"
// byte 5 gives 0 to 7. The master may refuse first, and a point on a separator or past the text
// selects nothing.
bool OnLeftDoubleClick(Window* window, int x, int y, uint mods) {
  auto* box = static_cast<EditBox*>(window);
  if (box->style.Has(EditBoxBits::noSelect) || !box->line) return true;
  BufferLocation at = box->PositionFromPoint(x, y, nullptr);
  if (!com::Notify(editBox_NotifyDoubleClick, box->GetMaster(), box, at.line, mods)) return false;
  EditLine* line = at.line;
  if (at.x >= line->count || !IsWordCharacter(line->buffer + at.x, line->count - at.x)) return true;
  int start = at.x;
  while (start > 0) {
    int before = PreviousCharacter(line, start);
    if (!IsWordCharacter(line->buffer + before, line->count - before)) break;
    start = before;
  }
  int end = at.x;
  while (end < line->count && IsWordCharacter(line->buffer + end, line->count - end))
    end = NextCharacter(line, end);
  box->DirtySelection();
  box->selLine = line;
  box->selY = at.y;
  box->selX = start;
  PlaceAt(box, {line, at.y, end});
  box->DirtyLine(at.y);
  box->UpdateDirty();
  // Keeps the mouse moves before the button is released from changing the selected word;
  // OnLeftButtonUp clears it.
  box->wordSelect = true;
  return true;
}

bool OnRightButtonDown(Window* window, int, int, uint) {
  static_cast<EditBox*>(window)->rightButtonDown = true;
  return true;
}

bool OnRightButtonUp(Window* window, int x, int y, uint) {
  auto* box = static_cast<EditBox*>(window);
  Window* parent = box->GetParent();
  bool parentInactive = parent && parent->style.Has(WindowBits::inactive);
  // The menu opens only when the press was seen by this box as well, and not while the parent is
  // inactive.
  if (!parentInactive && box->rightButtonDown) editBoxPrivate::OpenContextMenu(box, x, y);
  box->rightButtonDown = false;
  return true;
}

bool OnMiddleButtonDown(Window* window, int, int, uint) {
  auto* box = static_cast<EditBox*>(window);
  if (!ReadOnly(box)) box->Paste();
  return true;
}

// ---- Activation, size and graphics ----

bool OnActivate(Window* window, bool active, Window*, bool32* goOn, bool) {
  auto* box = static_cast<EditBox*>(window);
  if (box->line && !box->IsMultiLine()) {
    // An editable single-line box gets all its text selected on activation, with the anchor at 0
    // and the caret at the end. When it is left, or is read-only, both go to 0 and nothing is
    // selected.
    box->x = (ReadOnly(box) || !active) ? 0 : box->line->count;
    box->selX = 0;
    box->selLine = box->line;
    box->selY = box->y;
    box->ComputeColumn();
    box->DirtyLine(box->y);
    box->SetViewToCursor();
    box->UpdateDirty();
  }
  if (!active) {
    if (box->modified) {
      // Cleared before the master is told; if the master refuses the text, the flag returns and
      // goOn, when given, is set to false to hold back the change of activation.
      box->modified = false;
      if (!com::Notify(editBox_NotifyModified, box->GetMaster(), box)) {
        box->modified = true;
        if (goOn) *goOn = false;
      }
    }
    box->ReleaseCapture();
    if (box->timer) box->timer->Stop();
    box->mouseSelect = false;
    box->wordSelect = false;
  }
  return true;
}

// Fills in only dimensions given as 0. A line height of 14 gives 16 by 80; a height of 16 gives a
// width of 16 * 80 / 14 = 91, multiplied first so that the division loses little.
bool OnResizing(Window* window, int* width, int* height) {
  auto* box = static_cast<EditBox*>(window);
  if (height && !*height) *height = box->LineHeight() + 2;
  if (width && !*width) *width = box->LineHeight() * 80 / 14;
  return true;
}

void OnResize(Window* window, int, int) {
  auto* box = static_cast<EditBox*>(window);
  if (box->viewLine) box->SetViewToCursor();
}

bool OnLoadGraphics(Window* window) {
  auto* box = static_cast<EditBox*>(window);
  box->fontExtent = box->rootWindow ? box->rootWindow->display : nullptr;
  box->font = box->usedFont ? box->usedFont->GetFont() : nullptr;
  // Runs after font and fontExtent are set, either of which may be null here.
  box->ComputeFont();
  return true;
}

void OnUnloadGraphics(Window* window) {
  auto* box = static_cast<EditBox*>(window);
  box->font = nullptr;
  box->fontExtent = nullptr;
}

// Replays the last mouse point while the pointer rests outside the box, so a selection or drag
// keeps scrolling without new mouse events.
bool Timer_DelayExpired(void* data) {
  auto* box = static_cast<EditBox*>(static_cast<com::Instance*>(data));
  window_OnMouseMove(box, box->mouseX, box->mouseY, ~0u);
  return true;
}

}  // namespace

// ---- Clipboard ----

// Clipboard text ends at its first zero byte: a selection holding one (from
// a loaded file) is not copied, so that Cut never deletes what the
// clipboard could not take.
bool EditBox::Copy() {
  uint size = SelSize();
  if (!size) return false;
  ClipBoard clipBoard{};
  bool copied = clipBoard.Allocate(size + 1) && clipBoard.memory;
  if (copied) {
    int length = CopySelection(clipBoard.memory, true);
    copied = strlen(clipBoard.memory) == static_cast<size_t>(length) && clipBoard.Save();
  }
  // Reached after a failed allocation as well, so the clipboard object is destroyed on each path
  // past the size check.
  ClipBoard::Destruct(&clipBoard);
  return copied;
}

// Does not test for read-only itself; the key and menu handlers do that before calling, and a new
// caller must too.
void EditBox::Cut() {
  if (!Copy()) return;
  DelSel();
  SetViewToCursor();
  Modified();
}

// Like Cut, leaves the read-only test to its callers. An empty or unreadable clipboard changes
// nothing.
void EditBox::Paste() {
  ClipBoard clipBoard{};
  if (clipBoard.Load() && clipBoard.memory) PutS(clipBoard.memory);
  ClipBoard::Destruct(&clipBoard);
}

namespace editBoxPrivate {

bool ConstructInput(EditBox* box) {
  // Without the timer class the box is still constructed, but has neither timer nor Edit menu,
  // which is why the handlers test box->timer before using it.
  if (!class_Timer) return true;
  box->timer = static_cast<Timer*>(com::oInstance_New(class_Timer));
  if (!box->timer) return false;
  // The box's own reference, given back by DestructInput.
  com::oInstance_IncRef(box->timer);
  box->timer->SetUserData(box);
  box->timer->SetDelay(sys::Seconds{0.1});
  com::InstanceRegistration{box->timer}.Override("DelayExpired", Timer_DelayExpired);
  BuildEditMenu(box);
  return true;
}

void DestructInput(EditBox* box) {
  ReleaseMenus(box);
  if (box->timer) {
    // Stopped before the reference is dropped: should something else still hold the timer, it must
    // not fire into a box that is going away.
    box->timer->Stop();
    com::oInstance_DecRef(box->timer);
    box->timer = nullptr;
  }
}

// Sets just these entries and leaves the rest of `bodies` as the caller filled them.
void FillInputBodies(WindowBodies* bodies) {
  bodies->OnKeyDown = OnKeyDown;
  bodies->OnKeyHit = OnKeyHit;
  bodies->OnMouseMove = OnMouseMove;
  bodies->OnLeftButtonDown = OnLeftButtonDown;
  bodies->OnLeftButtonUp = OnLeftButtonUp;
  bodies->OnLeftDoubleClick = OnLeftDoubleClick;
  bodies->OnRightButtonDown = OnRightButtonDown;
  bodies->OnRightButtonUp = OnRightButtonUp;
  bodies->OnMiddleButtonDown = OnMiddleButtonDown;
  bodies->OnActivate = OnActivate;
  bodies->OnResizing = OnResizing;
  bodies->OnResize = OnResize;
  bodies->OnLoadGraphics = OnLoadGraphics;
  bodies->OnUnloadGraphics = OnUnloadGraphics;
}

}  // namespace editBoxPrivate

}  // namespace ovrin::gui::controls
