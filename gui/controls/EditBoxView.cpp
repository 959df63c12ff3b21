// What the edit box shows: rows to repaint, the view following the caret,
// scrolling and paging, hit testing, the carets and the drawing of the text
// with its selection and keywords.
#include <algorithm>
#include <cstring>

#include "gfx/Display.h"
#include "gfx/Surface.h"
#include "gui/Cursor.h"
#include "gui/GuiApplication.h"
#include "gui/Skin.h"
#include "gui/WindowLayout.h"
#include "gui/WindowRedraw.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/EditBoxPrivate.h"

namespace ovrin::gui::controls {

namespace {

// Hit testing, line painting and the overwrite block all add this same margin. If one of them used
// another value, a click would land beside the character drawn under the pointer.
constexpr int leftMargin = 3;

// The box whose view SetViewToCursor is moving to its caret, if any.
EditBox* placingView;
// These colours hold only the three 8-bit channels. Code that hands one to a surface sets the top
// byte to 0xFF itself.
constexpr uint keywordColor = 0x0000FF;
constexpr uint disabledText = 0x555555;
constexpr uint disabledBack = 0xD4D0C8;
constexpr uint overwriteBack = 0xFFFF55;

// With this style the caret and the selection anchor may stand past the last byte of a line. Each
// position beyond the end then counts as one byte and one space width.
bool FreeCaret(const EditBox* box) { return box->style.Has(EditBoxBits::freeCaret); }

// The pixel width of the character at byte i of the line, drawn at `column`.
int CharWidth(const EditBox* box, const EditLine* line, int i, int column, int* length) {
  *length = 1;
  // This check comes before every read of the buffer, so callers may walk past line->count. Each
  // such step is one position long and one space wide.
  if (i >= line->count) return box->space.w;
  // A tab reaches to the next tab stop, so its width depends on the column where it starts. With a
  // stop of 4, a tab at column 5 is 4 - 5 % 4 = 3 spaces wide, and at column 4 it is 4 spaces
  // wide.
  if (line->buffer[i] == '\t') return (TabStop(box) - column % TabStop(box)) * box->space.w;
  *length = std::max(1, std::min(SequenceLength(line->buffer[i]), line->count - i));
  // The length measured here is at least 1, so loops that add it to their index move on, and at
  // most the bytes left in the line, so a sequence cut short at the end is not read past the
  // buffer.
  return box->Measure(line->buffer + i, *length);
}

// Columns count characters, not bytes or pixels, and serve only to place tabs. With a stop of 4, a
// tab at column 5 leads to 5 + 4 - 1 = 8. It must be called with the same i and column as
// CharWidth, before i moves on.
int NextColumn(const EditBox* box, const EditLine* line, int i, int column) {
  if (i < line->count && line->buffer[i] == '\t')
    return column + TabStop(box) - column % TabStop(box);
  return column + 1;
}

// Pixels from the start of the line to byte `position`, tabs by columns and
// positions beyond the end in space widths.
int PixelsTo(const EditBox* box, const EditLine* line, int position) {
  // The sum has to start at the beginning of the line because tab widths depend on the columns
  // before them. A position inside a multi-byte character takes in that character's whole width.
  int pixels = 0, column = 0;
  for (int i = 0; i < position;) {
    int length;
    pixels += CharWidth(box, line, i, column, &length);
    column = NextColumn(box, line, i, column);
    i += length;
  }
  return pixels;
}

}  // namespace

// ---- Rows to repaint ----

int EditBox::Origin() const {
  // A single-line box centres its text: with a client height of 20 and a line height of 13, the
  // text starts at (20 - 13 + 1) / 2 = 4.
  if (IsMultiLine()) return 1;
  return (clientSize.h - LineHeight() + 1) / 2;
}

// Only rows that fit completely count, so a height of 100 with 16-pixel lines gives 6. The result
// can be 0 in a very low box, and callers that compute a last row from it have to allow for that.
int EditBox::Rows() const { return LineHeight() > 0 ? clientSize.h / LineHeight() : 0; }

// startY and endY are the first and last pixel row to repaint, both inclusive and in client
// coordinates. The Dirty methods only record the band; UpdateDirty turns it into a repaint.
void EditBox::DirtyAll() {
  startY = 0;
  endY = clientSize.h - 1;
}

void EditBox::DirtyLine(int n) {
  if (n < viewY) return;
  int h = LineHeight();
  int top = (n - viewY) * h;
  if (top < startY) startY = top + Origin();
  int bottom = (n - viewY + 1) * h;
  if (bottom > endY) endY = IsMultiLine() ? bottom : bottom + Origin() - 1;
}

void EditBox::DirtyEnd(int n) {
  DirtyLine(n);
  endY = clientSize.h - 1;
}

// A selection within one line needs only that line repainted, while one that spans lines repaints
// the whole client area. With caret and anchor at the same place nothing is marked.
void EditBox::DirtySelection() {
  if (selY != y)
    DirtyAll();
  else if (selX != x)
    DirtyLine(y);
}

void EditBox::UpdateDirty() {
  // A start below the end means that nothing is marked.
  if (startY > endY) return;
  if (startY <= 0 && endY >= clientSize.h - 1) {
    Update(nullptr);
  } else {
    sys::Box rows{0, startY, clientSize.w - 1, endY};
    Update(&rows);
  }
  // The empty band is stored inverted, so that the comparisons in DirtyLine take over the first
  // line marked afterwards.
  startY = clientSize.h;
  endY = 0;
}

// ---- Carets and the pointer ----

void EditBox::UpdateCaretPosition() {
  if (!line) return;
  // While text is dragged, the caret shows where it would be dropped, and the real caret in line,
  // x and y stays untouched.
  EditLine* at = dragging ? dropLine : line;
  int position = dragging ? dropX : x;
  int number = dragging ? dropY : y;
  if (!at) return;
  // In overwrite mode the caret gets height 0, because OnRedraw paints a block over the character
  // instead. A drag still shows the normal caret at the drop position.
  if (!dragging && (overwrite || style.Has(EditBoxBits::noCaret))) {
    editBoxPrivate::SetCaret(this, 0, 0, 0);
  } else {
    int caretX = 1 + PixelsTo(this, at, position);
    // The caret is placed in content coordinates: viewY and viewX are not subtracted here, unlike
    // in the drawing code.
    int caretY = number * LineHeight() + Origin();
    editBoxPrivate::SetCaret(this, caretX, caretY, LineHeight());
  }
  // The line and position reported count from 1, and they are those of the real caret even during
  // a drag. The second is a byte position, not a visual column.
  com::Notify(editBox_NotifyCaretMove, GetMaster(), this, y + 1, x + 1);
  editBoxPrivate::UpdateItems(this);
}

void EditBox::UpdateCursor() {
  if (GetInactiveFlag(this) && style.Has(EditBoxBits::noSelect)) return;
  if (!guiApp) return;
  // While the mouse is extending a selection the hit test is skipped, since the pointer would then
  // often be over the selected text and turn into the arrow.
  bool onSelection = dragging || (!mouseSelect && IsMouseOnSelection());
  editBoxPrivate::SetPointer(this, guiApp->GetCursor(onSelection ? arrow : iBeam));
}

// ---- Font and scroll area ----

void EditBox::ComputeFont() {
  int w = 0, h = 0;
  space = {0, 0};
  large = {0, 0};
  if (fontExtent && font) {
    fontExtent->FontExtent(font, " ", 1, &w, &h);
    space = {w, h};
    fontExtent->FontExtent(font, "W", 1, &w, &h);
    large = {w, h};
  }
  // Without a font the sizes stay 0 and are raised to 1 here, so the widths and divisions based on
  // them never work with zero.
  space = {std::max(1, space.w), std::max(1, space.h)};
  large = {std::max(1, large.w), std::max(1, large.h)};
  // Line lengths measured with the former font no longer hold. They have to be renewed before
  // UpdateScrollArea reads maxLength, or the scroll range would fit the old text width.
  maxLength = 0;
  for (EditLine* each = FirstLine(); each; each = each->next) ComputeLength(each);
  FindMaxLine();
  if (viewLine) SetViewToCursor();
  UpdateScrollArea();
  Update(nullptr);
}

void EditBox::UpdateScrollArea() {
  if (!style.Has(EditBoxBits::hScroll) && !style.Has(EditBoxBits::vScroll)) return;
  int height = LineHeight() * lineCount;
  int width = maxLength;
  int furthest = std::max(x, selX);
  if (FreeCaret(this) && line && furthest > line->count)
    width = std::max(width, line->length + (furthest - line->count) * space.w);
  // One more space leaves room for the caret behind the last character of the longest line.
  width += space.w;
  SetScrollLineStep(this, 8, LineHeight());
  SetScrollArea(this, width, height, true);
}

// ---- Hit testing ----

BufferLocation EditBox::PositionFromPoint(int px, int py, bool* outside) const {
  // The search starts at the first visible line, so its cost depends on the rows shown and not on
  // the size of the text.
  BufferLocation at{viewLine, viewY, 0};
  if (!at.line) at = {FirstLine(), 0, 0};
  int h = LineHeight();
  // A point above the client area gives the line just before the view, or the first visible line
  // if there is none before it.
  if (py < 0) {
    if (viewY > 0 && at.line->prev) at = {at.line->prev, viewY - 1, 0};
  } else {
    // Capping py keeps the result near the view however far below the pointer is. With a height of
    // 100 and 16-pixel lines, py 500 gives row 100 / 16 = 6, the one after the six full rows,
    // which then counts as below.
    int row = h > 0 ? std::min(py, clientSize.h) / h : 0;
    row = std::min(row, lineCount);
    for (int i = 0; i < row && at.line->next; i++) at = {at.line->next, at.y + 1, 0};
  }
  bool sideways = viewX != 0 && (px < clientSize.w / 2 || px > clientSize.w);
  px = std::max(0, std::min(px, clientSize.w + space.w));
  int left = -viewX, column = 0, position = 0;
  for (;;) {
    // With a free caret the walk goes on past the text in space widths, and maxLineSize bounds it.
    if (position >= at.line->count && !FreeCaret(this)) break;
    if (position >= maxLineSize) break;
    int length;
    int width = CharWidth(this, at.line, position, column, &length);
    // The position goes to the nearer edge of a character. For one that is 8 pixels wide and
    // starts at 0, a point 4 pixels in stays before it and one 5 pixels in goes behind it.
    if (left + width / 2 >= px - leftMargin) break;
    left += width;
    column = NextColumn(this, at.line, position, column);
    position += length;
  }
  at.x = position;
  if (outside) {
    bool above = at.y < viewY;
    bool below = h > 0 && at.y >= viewY + Rows();
    *outside = sideways || above || below || py < 0;
  }
  return at;
}

bool EditBox::IsMouseOnSelection() const {
  if (!HasSelection()) return false;
  // PositionFromPoint rounds to the nearest gap between characters, but here the character under
  // the pointer counts. Moving half a space left undoes the rounding: at 6 pixels into an 8-pixel
  // character, 6 - 4 = 2 stays on that character.
  BufferLocation at = PositionFromPoint(mouseX - space.w / 2, mouseY, nullptr);
  EditLine *l1, *l2;
  int y1, x1, y2, x2;
  GetSelPos(&l1, &y1, &x1, &l2, &y2, &x2, true);
  if (at.y > y1 && at.y < y2) return true;
  // The end position is exclusive, so the character right behind the selection does not belong to
  // it.
  if (y1 == y2) return at.y == y1 && at.x >= x1 && at.x < x2;
  return (at.y == y1 && at.x >= x1) || (at.y == y2 && at.x < x2);
}

// ---- Following the caret ----

void EditBox::SetViewToCursor() {
  if (!created) return;
  // The scroll range is brought up to date first, so that a caret just moved beyond the old text
  // can be scrolled to.
  UpdateScrollArea();
  // These are references on purpose: where the box cannot scroll, the limits below move the real
  // caret or drop position back into the view.
  EditLine*& targetLine = dragging ? dropLine : line;
  int& targetX = dragging ? dropX : x;
  int& targetY = dragging ? dropY : y;
  if (!targetLine) return;
  // This has to be read before the caret can move. Afterwards a caret held back from its anchor
  // would look like a selection, and AnchorAtCaret would not be called to close it.
  bool hadSelection = HasSelection();
  int newViewX = viewX;
  int newFirst = viewY;
  int rows = Rows();
  // Without a caret the view follows only if it already stands near the end, so a reader who
  // scrolled back is not pulled away. With 100 lines and 20 rows that means viewY of 79 or more.
  bool follow = !style.Has(EditBoxBits::noCaret) || viewY >= lineCount - rows - 1;
  if (follow) {
    int sum = 0, column = 0;
    for (int i = 0; i < targetX;) {
      int length;
      int width = CharWidth(this, targetLine, i, column, &length);
      if (!style.Has(EditBoxBits::hScroll) && sum + width + space.w >= viewX + clientSize.w) {
        targetX = i;
        break;
      }
      sum += width;
      column = NextColumn(this, targetLine, i, column);
      i += length;
    }
    if (style.Has(EditBoxBits::hScroll)) {
      // Going right, the caret ends up one space from the right edge; going left, it returns to
      // about the middle. With a width of 200, spaces of 8 and viewX 0, a caret at 300 gives 108.
      // From there a caret at 180 is under 100 + 108 - 8 = 200 and gives 88.
      if (sum + space.w >= clientSize.w + viewX && clientSize.w >= space.w)
        newViewX = sum + space.w - clientSize.w;
      else if (sum < clientSize.w / 2 + viewX - space.w)
        newViewX = std::max(0, sum + space.w - clientSize.w / 2);
    }
    if (style.Has(EditBoxBits::vScroll)) {
      if (targetY < viewY)
        newFirst = targetY;
      else if (targetY >= viewY + rows)
        newFirst = rows > 0 ? targetY - rows + 1 : targetY;
    } else {
      while (targetY > 0 && targetY >= std::max(1, rows) && targetLine->prev) {
        targetLine = targetLine->prev;
        targetY--;
      }
    }
  }
  // The view moves to the caret here; the scroll handlers must not move the
  // caret back into the old view, or the next typed character lands elsewhere.
  EditBox* outer = placingView;
  // The former value is kept and restored, so that placing another box from inside this call does
  // not end the protection of the outer one.
  placingView = this;
  SetScrollPosition(this, newViewX, newFirst * LineHeight());
  placingView = outer;
  UpdateCaretPosition();
  if (!hadSelection) AnchorAtCaret();
  UpdateDirty();
  UpdateCursor();
}

namespace {

// The caret's byte position into the columns the view shows.
void FollowViewAcross(EditBox* box) {
  EditLine* line = box->line;
  // A free caret can stand beyond the text, so the walk covers the larger of both. It includes the
  // end itself, because the caret may stand behind the last character.
  int end = std::max(box->x, line->count);
  int left = 0, column = 0, first = -1, last = 0;
  for (int i = 0; i <= end;) {
    if (first < 0 && left >= box->viewX) first = i;
    if (left <= box->viewX + box->clientSize.w - box->space.w - 1) last = i;
    if (i >= end) break;
    int length;
    left += CharWidth(box, line, i, column, &length);
    column = NextColumn(box, line, i, column);
    i += length;
  }
  // If the whole line ends left of the view, first is still -1 and the caret is not pushed right.
  // With 10-pixel characters and spaces, viewX 25 and width 100, first is 3 (pixel 30) and last is
  // 11 (pixel 110, limit 114).
  if (first >= 0 && box->x < first) box->x = first;
  if (box->x > last) box->x = last;
}

// The caret onto the lines the view shows, at its visual column.
void FollowViewDown(EditBox* box) {
  EditLine* before = box->line;
  int beforeX = box->x;
  int rows = box->Rows();
  if (box->y < box->viewY && box->viewLine) {
    box->line = box->viewLine;
    box->y = box->viewY;
  } else if (rows > 0 && box->y >= box->viewY + rows) {
    box->y = std::min(box->viewY + rows - 1, box->lineCount - 1);
    box->line = box->LineAt(box->y);
  }
  // The byte position is converted only when the line changed, since the same byte can lie at
  // another visual column in the new line.
  if (box->line != before) box->x = box->AdjustColumn(before, beforeX, box->line);
}

// The caret follows a view moved by a scroll bar, a key or a program, not
// one that SetViewToCursor moves to the caret, nor while a drag places it.
bool CaretFollows(const EditBox* box, int action) {
  return action != scrollSetRange && !box->dragging && box->line && placingView != box;
}

// One of the two, keeping an empty selection empty.
void FollowView(EditBox* box, void (*follow)(EditBox*)) {
  bool hadSelection = box->HasSelection();
  follow(box);
  box->ComputeColumn();
  if (!hadSelection) box->AnchorAtCaret();
}

}  // namespace

void EditBox::SetCursorToView() {
  if (!line) return;
  bool hadSelection = HasSelection();
  FollowViewAcross(this);
  FollowViewDown(this);
  ComputeColumn();
  if (!hadSelection) AnchorAtCaret();
  UpdateCaretPosition();
  UpdateDirty();
  UpdateCursor();
}

void EditBox::LineDown() {
  // Only the new scroll position is requested here, in pixels; viewLine, viewY and the caret are
  // changed by OnVScroll.
  if (viewLine && viewLine->next) SetScrollPosition(this, viewX, (viewY + 1) * LineHeight());
}

void EditBox::LineUp() {
  if (viewLine && viewLine->prev) SetScrollPosition(this, viewX, (viewY - 1) * LineHeight());
}

void EditBox::PageDown() {
  int rows = Rows();
  if (style.Has(EditBoxBits::noCaret)) {
    if (viewY < lineCount - rows)
      SetScrollPosition(this, viewX, std::min(viewY + rows, lineCount - 1) * LineHeight());
    return;
  }
  if (!line || !line->next) return;
  int first = viewY;
  // This records the state before the loop. A page that begins with the view at the end moves the
  // caret through the remaining lines, while one that reaches the end on its way stops there. With
  // 30 lines, 10 rows and viewY 15, view and caret both advance 5 lines.
  bool viewAtEnd = first + rows >= lineCount;
  EditLine* from = line;
  int fromX = x;
  for (int i = 0; i < rows && line->next; i++) {
    if (first + rows < lineCount) {
      first++;
    } else if (!viewAtEnd && i > 0) {
      break;
    }
    line = line->next;
    y++;
  }
  x = AdjustColumn(from, fromX, line);
  ComputeColumn();
  // The caret is already on its new line when the view moves. In the other order the scroll
  // handler would pull the old caret into the new view first.
  SetScrollPosition(this, viewX, first * LineHeight());
  SetViewToCursor();
}

void EditBox::PageUp() {
  int rows = Rows();
  if (style.Has(EditBoxBits::noCaret)) {
    SetScrollPosition(this, viewX, std::max(0, viewY - rows) * LineHeight());
    return;
  }
  if (!line || !line->prev) return;
  int first = viewY;
  EditLine* from = line;
  int fromX = x;
  for (int i = 0; i < rows && line->prev; i++) {
    line = line->prev;
    y--;
    if (first > 0) first--;
  }
  x = AdjustColumn(from, fromX, line);
  ComputeColumn();
  SetScrollPosition(this, viewX, first * LineHeight());
  SetViewToCursor();
}

void EditBox::CenterOnCursor() {
  int rows = Rows();
  int first = std::max(0, std::min(lineCount - rows, y - rows / 2));
  viewLine = LineAt(first);
  viewY = first;
  SetScrollPosition(this, viewX, first * LineHeight());
  UpdateCaretPosition();
  UpdateDirty();
}

// ---- Scroll handlers ----

namespace editBoxPrivate {

void OnVScroll(Window* window, int action, int position, uint) {
  auto* box = static_cast<EditBox*>(window);
  int h = box->LineHeight();
  // The scroll position is in pixels, and the view starts on whole lines, so any remainder is
  // dropped.
  int target = h > 0 ? position / h : 0;
  int old = box->viewY;
  if (!box->viewLine) box->viewLine = box->FirstLine();
  // viewLine and viewY describe the same line and have to move together. At the end of the list
  // the walk stops, even if the target lies beyond it.
  while (box->viewY < target && box->viewLine->next)
    box->viewLine = box->viewLine->next, box->viewY++;
  while (box->viewY > target && box->viewLine->prev)
    box->viewLine = box->viewLine->prev, box->viewY--;
  if (CaretFollows(box, action)) FollowView(box, FollowViewDown);
  if (box->HasSelection()) box->DirtyLine(box->y);
  if (box->viewY != old) {
    window->Scroll(0, -(box->viewY - old) * h);
    if (box->viewY > old) {
      // The strip above the first line belongs to no line, and rows shifted upwards can end up in
      // it, so it is repainted separately.
      sys::Box top{0, 0, box->clientSize.w - 1, box->IsMultiLine() ? 0 : box->Origin() - 1};
      window->Update(&top);
    }
  }
  box->UpdateCaretPosition();
  box->UpdateDirty();
}

void OnHScroll(Window* window, int action, int position, uint) {
  auto* box = static_cast<EditBox*>(window);
  box->viewX = position;
  if (CaretFollows(box, action)) FollowView(box, FollowViewAcross);
  // Sideways scrolling shifts no existing pixels, so the whole client area is drawn again.
  box->DirtyAll();
  box->UpdateCaretPosition();
  box->UpdateDirty();
}

}  // namespace editBoxPrivate

// ---- Drawing ----

namespace {

const char* const keywords[] = {"return",
                                "break",
                                "continue",
                                "default",
                                "switch",
                                "case",
                                "if",
                                "else",
                                "for",
                                "while",
                                "do",
                                "property",
                                "import",
                                "long",
                                "short",
                                "void",
                                "char",
                                "int",
                                "float",
                                "double",
                                "unsigned",
                                "static",
                                "extern",
                                "struct",
                                "union",
                                "typedef",
                                "class",
                                "enum",
                                "virtual",
                                "const",
                                "private",
                                "public",
                                "protected",
                                "sizeof",
                                "delete",
                                "new",
                                "new0",
                                "renew",
                                "renew0",
                                "define",
                                "#include",
                                "#define",
                                "#pragma",
                                "#if",
                                "#else",
                                "#elif",
                                "#ifdef",
                                "#ifndef",
                                "#endif",
                                "#undef",
                                "#line",
                                "uint",
                                "uint32",
                                "uint16",
                                "uint64",
                                "bool",
                                "byte",
                                "int64",
                                "get",
                                "set",
                                "true",
                                "false",
                                "__attribute__",
                                "__stdcall",
                                "_stdcall",
                                "remote",
                                "this",
                                "typed_object",
                                "any_object",
                                "incref",
                                "register",
                                "watch",
                                "stopwatching",
                                "firewatchers",
                                "watchable",
                                "class_designer",
                                "class_fixed",
                                "class_no_expansion",
                                "isset",
                                "class_default_property",
                                "property_category",
                                "class_data",
                                "class_property",
                                "subclass",
                                "__on_register_module",
                                "namespace",
                                "using",
                                "__declspec",
                                "dllexport",
                                "dllimport",
                                "stdcall",
                                "goto",
                                "dbtable",
                                "dbindex",
                                "database_open",
                                "dbfield",
                                "unichar"};
// The number 97 also sizes keywordLengths and bounds the loops in ComputeKeywordLengths and
// IsKeyword. All of them have to change along with the table.
static_assert(sizeof keywords / sizeof keywords[0] == 97, "the keyword table has 97 words");

// These stay 0 until ComputeKeywordLengths has run, and until then IsKeyword matches no token, so
// it has to run before syntax colouring is drawn.
int keywordLengths[97];

// '#' counts as part of a token so that directives such as "#include" can match the table as one
// word.
bool IsTokenByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' ||
         c == '_';
}

}  // namespace

namespace editBoxPrivate {

void ComputeKeywordLengths() {
  for (int i = 0; i < 97; i++) keywordLengths[i] = static_cast<int>(strlen(keywords[i]));
}

bool IsKeyword(const char* token, int length) {
  // The token points into the line and has no terminator, so the length decides first and memcmp
  // then reads exactly that many bytes. Case matters.
  for (int i = 0; i < 97; i++)
    if (keywordLengths[i] == length && !memcmp(keywords[i], token, length)) return true;
  return false;
}

int TokenLength(const char* bytes, int available) {
  if (available <= 0) return 0;
  // A byte that cannot belong to a word forms a run of its own, so "for(x" gives 3 and "(x" gives
  // 1.
  if (!IsTokenByte(bytes[0])) return 1;
  int length = 1;
  while (length < available && IsTokenByte(bytes[length])) length++;
  return length;
}

}  // namespace editBoxPrivate

namespace {

struct Palette {
  gfx::ColorAlpha text, selectedText, selection;
};

uint Channels(uint color) { return color & 0xFFFFFF; }

Palette ChoosePalette(const EditBox* box) {
  const SkinData* skin = com::ClassData<SkinData>(CurrentSkin());
  uint skinSelection = skin ? Channels(skin->selectionColor.value) : 0x0A246A;
  Palette palette{};
  palette.selectedText = gfx::ColorAlpha{0xFF000000 | 0xFFFFFF};
  palette.selection = gfx::ColorAlpha{0xFF000000 | skinSelection};
  uint textColor = GetIsEnabledFlag(box) ? Channels(box->foreground.value) : disabledText;
  palette.text = gfx::ColorAlpha{0xFF000000 | textColor};
  uint back = Channels(box->background.value);
  // Adds up the channel differences between selection and background, each wrapped into 0 to 255.
  // For 0x0A246A on white they are 11, 37 and 107, a sum of 155, so the skin's colour stays. At 91
  // or less the selection turns grey and its text takes the skin's colour.
  int sum = 0;
  for (int shift = 0; shift < 24; shift += 8)
    sum += ((int((skinSelection >> shift) & 0xFF) - int((back >> shift) & 0xFF)) % 256 + 256) % 256;
  if (sum <= 91) {
    palette.selection = gfx::ColorAlpha{0xFF000000 | disabledBack};
    palette.selectedText = gfx::ColorAlpha{0xFF000000 | skinSelection};
  }
  return palette;
}

// The flag selected carries over from one line to the next. Lines therefore have to be painted in
// order, each once, starting from the state that holds at the top of the view.
struct LinePainter {
  EditBox* box;
  gfx::Surface* surface;
  Palette palette;
  bool selected;
  bool syntax;

  void Apply(bool keyword) {
    gfx::ColorAlpha front = selected  ? palette.selectedText
                            : keyword ? gfx::ColorAlpha{0xFF000000 | keywordColor}
                                      : palette.text;
    surface->SetForeground(front);
    surface->SetBackground(palette.selection);
    surface->TextOpacity(selected);
  }

  // Both ends of the selection are boundaries, and Paint flips selected at each. Comparing the
  // number as well as the pointer ties the end to its line.
  bool IsBoundary(const EditLine* line, int number, int position) const {
    if (!box->HasSelection()) return false;
    return (line == box->selLine && number == box->selY && position == ClampedAnchor()) ||
           (line == box->line && number == box->y && position == ClampedCaret());
  }
  // Without a free caret, x may exceed the length of the line. It is limited to the end, or Paint
  // would never meet that boundary.
  int ClampedCaret() const { return FreeCaret(box) ? box->x : std::min(box->x, box->line->count); }
  int ClampedAnchor() const {
    return FreeCaret(box) ? box->selX : std::min(box->selX, box->selLine->count);
  }

  // One line: characters drawn in runs that share their selection state and
  // colour; blanks (tabs, positions past the end) advance by their width.
  void Paint(const EditLine* line, int number, int top) {
    // The line is extended to a caret or anchor past its end, so that the empty positions up to it
    // can be shown as selected.
    int extent = line->count;
    if (line == box->line) extent = std::max(extent, ClampedCaret());
    if (line == box->selLine) extent = std::max(extent, ClampedAnchor());
    int left = leftMargin - box->viewX;
    int column = 0;
    int h = box->LineHeight();
    for (int i = 0; i < extent;) {
      if (IsBoundary(line, number, i)) selected = !selected;
      int run = 1;
      bool keyword = false;
      bool blank = i >= line->count || line->buffer[i] == '\t';
      if (!blank) {
        run = editBoxPrivate::TokenLength(line->buffer + i, line->count - i);
        keyword = syntax && run > 1 && editBoxPrivate::IsKeyword(line->buffer + i, run);
        if (line->buffer[i] == ' ') run = 1;
        // A run stops at the next selection boundary.
        for (int j = i + 1; j < i + run; j++)
          if (IsBoundary(line, number, j)) {
            // The run ends where the selection starts or stops. If the selection begins at byte 3
            // of "return", the first run is 3 bytes long, and the next pass starts on the boundary
            // and flips the state.
            run = j - i;
            break;
          }
      }
      Apply(keyword);
      if (blank) {
        int length;
        int width = CharWidth(box, line, i, column, &length);
        if (selected) surface->Area(left, top, left + width - 1, top + h - 1);
        left += width;
        column = NextColumn(box, line, i, column);
        i += length;
      } else {
        int w = 0, hh = 0;
        surface->TextExtent(line->buffer + i, run, &w, &hh);
        // Not every driver fills behind opaque text; the selection is filled
        // first, in the background colour that Area paints with.
        if (selected) surface->Area(left, top, left + w - 1, top + h - 1);
        surface->WriteText(left, top, line->buffer + i, run);
        left += w;
        for (int j = 0; j < run; j++) column = NextColumn(box, line, i + j, column);
        i += run;
      }
    }
    // The loop ends before extent, so a boundary exactly at the end of the line is handled here.
    // Otherwise the lines below would be drawn in the wrong state.
    if (IsBoundary(line, number, extent)) selected = !selected;
    if (selected && FreeCaret(box)) surface->Area(left, top, box->clientSize.w - 1, top + h - 1);
  }
};

bool Above(const EditBox* box, int number) { return number < box->viewY; }

}  // namespace

namespace editBoxPrivate {

void OnRedraw(Window* window, gfx::Surface* surface) {
  auto* box = static_cast<EditBox*>(window);
  Palette palette = ChoosePalette(box);
  surface->TextFont(box->font);
  if (!GetIsEnabledFlag(box)) {
    surface->SetBackground(gfx::ColorAlpha{0xFF000000 | disabledBack});
    surface->Area(0, 0, box->clientSize.w, box->clientSize.h);
  }
  bool startsSelected = box->HasSelection() && (Above(box, box->y) != Above(box, box->selY));
  LinePainter painter{box, surface, palette, startsSelected,
                      box->style.Has(EditBoxBits::syntax) && GetIsEnabledFlag(box)};
  sys::Box clip{};
  surface->GetBox(&clip);
  int h = box->LineHeight();
  int number = box->viewY;
  for (EditLine* each = box->viewLine; each; each = each->next, number++) {
    int top = box->Origin() + (number - box->viewY) * h;
    // Only the bottom of the clip ends the loop. Lines above the clip are still painted, because
    // their boundaries set the selection state for the lines that follow.
    if (top > clip.bottom) break;
    painter.Paint(each, number, top);
  }
  if (box->overwrite && box->active && !box->dragging && box->line) {
    // With the stuckCaret style the block stands behind the last character of the text, wherever
    // the caret really is.
    EditLine* at = box->style.Has(EditBoxBits::stuckCaret) ? box->LastLine() : box->line;
    int position = box->style.Has(EditBoxBits::stuckCaret) ? at->count : box->x;
    int number2 = box->style.Has(EditBoxBits::stuckCaret) ? box->lineCount - 1 : box->y;
    // On a tab or past the end there is no glyph to show, so the block takes the width of a single
    // space.
    bool printable = position < at->count && at->buffer[position] != '\t';
    const char* shown = printable ? at->buffer + position : " ";
    int length =
        printable ? std::max(1, std::min(SequenceLength(*shown), at->count - position)) : 1;
    int left = leftMargin - box->viewX + PixelsTo(box, at, position);
    int top = box->Origin() + (number2 - box->viewY) * h;
    int w = 0, height = 0;
    surface->TextExtent(shown, length, &w, &height);
    // Filled first, as behind the selection, for the drivers that draw text clear.
    surface->SetBackground(gfx::ColorAlpha{0xFF000000 | overwriteBack});
    surface->Area(left, top, left + w - 1, top + h - 1);
    surface->SetForeground(gfx::ColorAlpha{0xFF000000});
    surface->TextOpacity(true);
    surface->WriteText(left, top, shown, length);
  }
}

}  // namespace editBoxPrivate

}  // namespace ovrin::gui::controls
