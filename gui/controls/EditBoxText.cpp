// The edit box's text: line buffers, insertion and deletion with their
// notifications, the selection, search, and saving and loading.
#include <algorithm>
#include <cstring>

#include "com/memory.h"
#include "gfx/Display.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/EditBoxPrivate.h"
#include "sys/String.h"
#include "sys/System.h"
#include "sys/unicode.h"

namespace ovrin::gui::controls {

namespace {

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// A file bigger than the most a box can hold is refused before it is read
// whole; the margin covers a two-byte line break after every line.
long long MostBytesHeld(const EditBox* box) {
  return static_cast<long long>(box->maxLines) * (box->maxLineSize + 2);
}

constexpr int loadChunk = 0x4000;

}  // namespace

// ---- EditLine ----

bool EditLine::AdjustBuffer(int n) {
  // `n` counts text bytes, and one more holds the terminating zero. A buffer is kept while its
  // size lies between what is needed and half as much again: for `n` 10 that is 11 to 16, so a
  // line growing byte by byte is not reallocated each time.
  int needed = n + 1;
  int target = needed + needed / 2;
  if (buffer && target >= size && size >= needed) return true;
  if (buffer && target < size && size >= needed) {
    auto* smaller = static_cast<char*>(com::oSystem_New(target));
    if (!smaller) return true;  // a buffer too big still holds the text
    // Shrinking copies `n` + 1 bytes and drops the rest, so a caller must first have moved
    // whatever it still wants from beyond them.
    memcpy(smaller, buffer, needed);
    com::oSystem_Delete(buffer);
    buffer = smaller;
    size = target;
    return true;
  }
  auto* bigger = static_cast<char*>(com::oSystem_New(target));
  if (!bigger) return false;
  if (buffer) {
    // `count` is still the old length here, as callers raise it after the buffer has grown.
    memcpy(bigger, buffer, count + 1);
    com::oSystem_Delete(buffer);
  } else {
    bigger[0] = 0;
  }
  buffer = bigger;
  size = target;
  return true;
}

void EditLine::SetText(const char* text) {
  if (!editBox) return;
  editBox->Clear();
  editBox->PutS(text);
}

// ---- BufferLocation ----

void BufferLocation::AdjustAdd(BufferLocation start, BufferLocation end) {
  // A position exactly at the start of the insertion moves with the text behind it; one before it
  // stays.
  if (y < start.y || (y == start.y && x < start.x)) return;
  int lines = end.y - start.y;
  if (y > start.y) {
    // A position on a later line keeps its line object and its byte offset; its line number alone
    // shifts.
    y += lines;
    return;
  }
  EditLine* moved = start.line;
  for (int i = 0; i < lines && moved; i++) moved = moved->next;
  line = moved;
  y += lines;
  // The offset is counted anew from the end of the insertion: a break inserted at byte 4 ends at
  // byte 0 of the next line, so byte 7 becomes 0 - 4 + 7 = 3.
  x = end.x - start.x + x;
}

void BufferLocation::AdjustDelete(BufferLocation start, BufferLocation end) {
  if (y < start.y || (y == start.y && x < start.x)) return;
  if (y < end.y || (y == end.y && x < end.x)) {
    *this = start;
  } else if (y > end.y) {
    y -= end.y - start.y;
  } else {
    line = start.line;
    y = start.y;
    x -= end.x - start.x;
  }
}

// ---- Measuring ----

int EditBox::Measure(const char* bytes, int n) const {
  if (!fontExtent || !font || n <= 0) return 0;
  int width = 0, height = 0;
  fontExtent->FontExtent(font, bytes, n, &width, &height);
  return width;
}

namespace {

int NextColumn(const EditBox* box, int column, char byte) {
  // A tab reaches to the next stop: with stops of 4, column 5 goes to 8. Any other byte takes one
  // column, and so does each byte of a longer UTF-8 character.
  return byte == '\t' ? column + TabStop(box) - column % TabStop(box) : column + 1;
}

}  // namespace

int EditBox::ColumnOf(const EditLine* of, int position) const {
  int column = 0;
  int i = 0;
  for (; i < of->count && i < position; i++) column = NextColumn(this, column, of->buffer[i]);
  return column + std::max(0, position - of->count);
}

void EditBox::ComputeColumn() {
  if (line) col = ColumnOf(line, x);
}

int EditBox::AdjustColumn(const EditLine* from, int position, const EditLine* to) const {
  // Finds the byte of `to` at the same column: with stops of 4, column 5 in "\tab" is byte 2. A
  // tab that spans the target is stepped over whole.
  int target = ColumnOf(from, position);
  int column = 0;
  int walked = 0;
  while (walked < to->count && column < target)
    column = NextColumn(this, column, to->buffer[walked++]);
  if (walked == to->count && column < target && style.Has(EditBoxBits::freeCaret))
    walked += target - column;
  return walked;
}

void EditBox::ComputeLength(EditLine* of) {
  bool proportional = space.w != large.w && fontExtent;
  int length = proportional ? Measure(of->buffer, of->count) : 0;
  int column = 0;
  for (int i = 0; i < of->count; i++) {
    if (of->buffer[i] == '\t') {
      int c = TabStop(this) - column % TabStop(this);
      length += (c - 1) * space.w;
      column += c;
    } else {
      column++;
      if (!proportional) length += space.w;
    }
  }
  of->length = length;
  // The maximum can only rise here; when the longest line gets shorter, FindMaxLine has to look
  // again.
  if (length > maxLength) {
    maxLine = of;
    maxLength = length;
  }
}

void EditBox::FindMaxLine() {
  maxLine = nullptr;
  maxLength = 0;
  // This compares stored lengths, so ComputeLength must already have run on a line that changed.
  for (EditLine* each = FirstLine(); each; each = each->next) {
    if (!maxLine || each->length > maxLength) {
      maxLine = each;
      maxLength = each->length;
    }
  }
}

EditLine* EditBox::LineAt(int number) const {
  if (number < 0) return nullptr;
  EditLine* at = FirstLine();
  for (int i = 0; i < number && at; i++) at = at->next;
  return at;
}

// ---- Insertion ----

int EditBox::GapBytes(int* tabs) const {
  *tabs = 0;
  // Zero unless a free caret stands beyond the end of its line. The gap is filled when text is
  // added there, not when the caret moves.
  if (!line || x <= line->count || !style.Has(EditBoxBits::freeCaret)) return 0;
  if (!style.Has(EditBoxBits::useTab)) return x - line->count;
  int endColumn = ColumnOf(line, line->count);
  int target = endColumn + x - line->count;
  int stop = endColumn + TabStop(this) - endColumn % TabStop(this);
  if (stop > target) return target - endColumn;
  *tabs = (target - stop) / TabStop(this) + 1;
  // With a line of 2 plain bytes, `x` 10 and stops of 4, the first stop is 4: two tabs lead to
  // column 8 and two spaces to 10, 4 bytes in all.
  return *tabs + (target - stop) % TabStop(this);
}

namespace {

// Cuts an insertion to the client width of a box that does not scroll
// horizontally: the bytes of the line as it will read, measured from its start.
int FitToWidth(const EditBox* box, const char* bytes, int n, bool lineBreakFollows) {
  const EditLine* line = box->line;
  int own = std::min(box->x, line->count);
  int p = box->style.Has(EditBoxBits::freeCaret) ? box->x : own;
  // When a break follows, the text behind the caret goes to the next line and takes no width here.
  int lastKept = lineBreakFollows ? p : line->count;
  // Reads the line as if the text were already in it: what stands before the caret, spaces for a
  // gap, the new bytes, then the rest.
  auto byteAt = [&](int c) -> const char* {
    if (c < own) return line->buffer + c;
    if (c < p) return " ";
    if (c < p + n) return bytes + (c - p);
    return line->buffer + own + (c - p - n);
  };
  int width = 0, column = 0;
  for (int c = 0; c < lastKept + n;) {
    const char* at = byteAt(c);
    int length = 1;
    if (*at == '\t') {
      int columns = TabStop(box) - column % TabStop(box);
      width += columns * box->space.w;
      column += columns;
    } else {
      length = std::max(1, std::min(SequenceLength(*at), lastKept + n - c));
      width += box->Measure(at, length);
      column++;
    }
    // The bytes that fit, less those already there, may be added: 4 bytes of 10 pixels each in a
    // width of 60 leave room for 1, as the sixth reaches the edge. With zero or less AddToLine
    // adds nothing and still reports success.
    if (width >= box->clientSize.w) return c - lastKept;
    c += length;
  }
  return n;
}

}  // namespace

bool EditBox::AddToLine(const char* bytes, int n, bool lineBreakFollows) {
  if (!line) return false;
  if (!style.Has(EditBoxBits::hScroll) && created) n = FitToWidth(this, bytes, n, lineBreakFollows);
  if (n <= 0) return true;
  int tabs = 0;
  int gap = GapBytes(&tabs);
  // GapBytes needs the caret where it stands beyond the end, so it is brought back after that
  // call.
  x = std::min(x, line->count);
  if (line->count + n + gap > maxLineSize) return false;
  DirtyLine(y);
  if (!line->AdjustBuffer(line->count + n + gap)) return false;
  BufferLocation before{line, y, x};
  // Fetched after AdjustBuffer, which may have replaced the buffer.
  char* text = line->buffer;
  // The tail moves first, since the gap and the new bytes are written over the place where it
  // stood.
  memmove(text + x + n + gap, text + x, line->count - x);
  memcpy(text + x + gap, bytes, n);
  memset(text + x, '\t', tabs);
  memset(text + x + tabs, ' ', gap - tabs);
  line->count += n + gap;
  x += n + gap;
  AnchorAtCaret();
  text[line->count] = 0;
  ComputeLength(line);
  ComputeColumn();
  // The two locations enclose the gap too, so a listener that passes them to AdjustAdd shifts its
  // positions by all the bytes inserted.
  BufferLocation after{line, y, x};
  com::Notify(editBox_NotifyCharsAdded, GetMaster(), this, &before, &after, pasteOperation);
  return true;
}

namespace {

// The second half of a line split at the caret goes to a new line after it.
bool SplitLine(EditBox* box) {
  auto* added = static_cast<EditLine*>(com::oSystem_New0(sizeof(EditLine)));
  if (!added) return false;
  added->editBox = box;
  EditLine* old = box->line;
  int cut = old ? std::min(box->x, old->count) : 0;
  int rest = old ? old->count - cut : 0;
  // The allocation comes before any change to the old line, so that a failure leaves the text as
  // it was.
  if (!added->AdjustBuffer(rest)) {
    com::oSystem_Delete(added);
    return false;
  }
  box->lines.Insert(old, added);
  if (old) {
    memcpy(added->buffer, old->buffer + cut, rest);
    old->count = cut;
    old->buffer[cut] = 0;
    // Shrinks after `rest` was copied and `count` lowered, because the bytes behind the cut go
    // with the old buffer.
    old->AdjustBuffer(cut);
    box->ComputeLength(old);
  }
  BufferLocation before{old, box->y, box->x};
  box->line = added;
  box->y++;
  box->x = 0;
  box->col = 0;
  added->count = rest;
  added->buffer[rest] = 0;
  box->ComputeLength(added);
  box->DirtyEnd(before.y < 0 ? 0 : before.y);
  box->lineCount++;
  BufferLocation after{added, box->y, 0};
  com::Notify(editBox_NotifyCharsAdded, box->GetMaster(), box, &before, &after,
              box->pasteOperation);
  return true;
}

bool NoRoomBelow(const EditBox* box, int lines) {
  // A box that scrolls vertically, or whose window is not created yet, is not held to its height.
  return !box->style.Has(EditBoxBits::vScroll) && box->created &&
         (box->lineCount + lines) * box->LineHeight() > box->clientSize.h;
}

}  // namespace

bool EditBox::AddCh(com::unichar ch) {
  // Dropped but reported as done, so "\r\n" sent one character at a time makes one line break.
  if (ch == 13) return true;
  if (style.Has(EditBoxBits::stuckCaret)) GoToEnd(true);
  DelSel();
  bool done;
  if (ch != 10) {
    byte encoded[5] = {};
    int n = UTF32toUTF8Len(&ch, 1, encoded, sizeof encoded);
    done = AddToLine(reinterpret_cast<const char*>(encoded), n, false);
  } else {
    done = true;
    // A single-line box refuses the break, but not while it has no line at all: SplitLine then
    // makes its first one.
    if (line && !IsMultiLine()) done = false;
    if (done && lineCount + 1 > maxLines) {
      if (style.Has(EditBoxBits::autoEmpty) && FirstLine())
        DelLine(FirstLine(), 0);
      else
        done = false;
    }
    if (done && line && NoRoomBelow(this, 1)) done = false;
    // The new line comes in above the view's first line, which stays the same object but gets a
    // number one higher.
    if (done && line && y < viewY) {
      viewY++;
      DirtyAll();
    }
    if (done) done = SplitLine(this);
  }
  AnchorAtCaret();
  return done;
}

bool EditBox::Fits(const char* bytes, int n, bool keepLoneCr, bool whole) const {
  // Follows the text piece by piece before anything is inserted: with the caret at byte 3 of a
  // 10-byte line, "ab\ncd" makes lines of 3 + 2 = 5 and 2 + 7 = 9 bytes, and each must be within
  // `maxLineSize`.
  int own = std::min(x, line->count);
  int tabs = 0;
  int prefix = own + GapBytes(&tabs);
  int suffix = line->count - own;
  int breaks = 0;
  int segment = prefix;
  for (int i = 0; i < n; i++) {
    char byte = bytes[i];
    if (byte == '\n') {
      if (segment > maxLineSize) return false;
      breaks++;
      segment = 0;
    } else if (byte != '\r' || (keepLoneCr && !(i + 1 < n && bytes[i + 1] == '\n'))) {
      segment++;
    }
  }
  if (segment + suffix > maxLineSize) return false;
  if (breaks == 0) return true;
  if (!IsMultiLine()) return false;
  // Without `whole`, a box with autoEmpty may drop lines from its top to make room; a file has to
  // stay complete.
  if (lineCount + breaks > maxLines && (whole || !style.Has(EditBoxBits::autoEmpty))) return false;
  return !NoRoomBelow(this, breaks);
}

// Nothing is inserted when the text cannot be held whole; with `keepLoneCr`
// a carriage return not followed by a line feed stays in the text, so that
// a loaded file is saved back as it came.
bool EditBox::InsertText(const char* bytes, int n, bool keepLoneCr, bool whole) {
  if (!line) return false;
  if (style.Has(EditBoxBits::stuckCaret)) GoToEnd(true);
  DelSel();
  if (!Fits(bytes, n, keepLoneCr, whole)) return false;
  int begin = 0;
  // Runs one step past the last byte, so that a last piece without a line break is inserted too.
  for (int i = 0; i <= n; i++) {
    bool atEnd = i == n;
    char byte = atEnd ? 0 : bytes[i];
    bool breaks = !atEnd && byte == '\n';
    // "ab\r\ncd" adds "ab", skips the carriage return, splits at the line feed and adds "cd".
    bool dropped = !atEnd && byte == '\r' && !(keepLoneCr && !(i + 1 < n && bytes[i + 1] == '\n'));
    if (!atEnd && !breaks && !dropped) continue;
    if (i > begin && !AddToLine(bytes + begin, i - begin, breaks || dropped)) return false;
    if (breaks && !AddCh(10)) return false;
    begin = i + 1;
  }
  return true;
}

namespace {

bool InsertString(EditBox* box, const char* bytes, int n, bool keepLoneCr) {
  box->pasteOperation = true;
  bool done = box->InsertText(bytes, n, keepLoneCr, false);
  box->pasteOperation = false;
  if (done) {
    // Splitting may have shortened the longest line, which ComputeLength alone does not notice.
    box->FindMaxLine();
    box->UpdateCaretPosition();
  }
  return done;
}

}  // namespace

// The length is given, so a zero byte does not end the text, and a lone carriage return is kept;
// AddS stops at the zero and drops the return.
bool EditBox::AddBytes(const char* bytes, int n) {
  return bytes && InsertString(this, bytes, n, true);
}

bool EditBox::AddS(const char* string) {
  if (!string) return false;
  return InsertString(this, string, static_cast<int>(strlen(string)), false);
}

void EditBox::PutCh(com::unichar ch) {
  // Control characters, the tab included, are ignored here; a line feed goes on to AddCh, which
  // splits the line.
  if (ch <= 31 && ch != 10) return;
  // Asks for one byte, which DelCh widens to the whole character.
  if (overwrite && line && x < line->count) DelCh(line, y, x, line, y, x + 1);
  if (style.Has(EditBoxBits::allCaps) && ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
  bool done = AddCh(ch);
  if (ch == 10) FindMaxLine();
  Modified();
  if (done) SetViewToCursor();
}

void EditBox::PutS(const char* string) {
  AddS(string);
  SetViewToCursor();
  Modified();
}

// ---- Deletion ----

namespace {

// A line leaves the text; every position kept in it moves to a neighbour.
void MoveOff(EditLine* gone, int number, EditLine** at, int* atY, int* atX) {
  // The next line takes over the number of the removed one, so the number stays; falling back to
  // the previous line lowers it by one.
  if (*at == gone) {
    if (gone->next) {
      *at = gone->next;
    } else {
      *at = gone->prev;
      (*atY)--;
    }
    if (atX) *atX = *at ? (*at)->count : 0;
  } else if (*atY > number) {
    (*atY)--;
  }
}

void RemoveLine(EditBox* box, EditLine* gone, int number) {
  box->lineCount--;
  com::oSystem_Delete(gone->buffer);
  gone->buffer = nullptr;
  // Done before `gone` leaves the list, because MoveOff reads its neighbours. The view keeps no
  // byte offset, hence the null.
  MoveOff(gone, number, &box->viewLine, &box->viewY, nullptr);
  MoveOff(gone, number, &box->line, &box->y, &box->x);
  MoveOff(gone, number, &box->selLine, &box->selY, &box->selX);
  MoveOff(gone, number, &box->dropLine, &box->dropY, &box->dropX);
  if (box->maxLine == gone) box->maxLine = nullptr;
  box->lines.Delete(gone);
  box->ComputeColumn();
}

}  // namespace

int EditBox::DelCh(EditLine* l1, int y1, int x1, EditLine* l2, int y2, int x2) {
  if (!l1 || !l2) return 0;
  // Both ends are widened to whole UTF-8 characters, and the result tells by how many bytes in
  // all, for a caller that has to place its caret.
  int moved = 0;
  while (x1 > 0 && x1 < l1->count && IsContinuation(l1->buffer[x1])) x1--, moved++;
  while (x2 < l2->count && IsContinuation(l2->buffer[x2])) x2++, moved++;
  // An empty or reversed range within one line ends here, before any notification.
  if (l1 == l2 && x1 >= std::min(x2, l2->count)) return moved;
  BufferLocation from{l1, y1, x1}, to{l2, y2, x2};
  // Sent while the text and the lines of the range are still there to be read.
  com::Notify(editBox_NotifyCharsDeleted, GetMaster(), this, &from, &to, pasteOperation);
  x2 = std::min(x2, l2->count);
  if (!style.Has(EditBoxBits::freeCaret)) x1 = std::min(x1, l1->count);
  int oldCount = l1->count;
  int tail = l2->count - x2;
  int newCount = x1 + tail;
  // Growth (a join beyond the end of a free-caret line) before the move;
  // shrinking after it, so that the buffer never loses the tail it moves.
  if (newCount > oldCount && !l1->AdjustBuffer(newCount)) return moved;
  memmove(l1->buffer + x1, l2->buffer + x2, tail);
  // A start beyond the old end is filled up with spaces, so that the joined tail lands at `x1`.
  if (x1 > oldCount) memset(l1->buffer + oldCount, ' ', x1 - oldCount);
  l1->count = newCount;
  l1->buffer[newCount] = 0;
  l1->AdjustBuffer(newCount);
  if (l1 == l2)
    DirtyLine(y1);
  else
    DirtyEnd(y1);
  if (l1 != l2) {
    for (EditLine* gone = l1->next; gone;) {
      EditLine* after = gone->next;
      bool last = gone == l2;
      // Each removal moves the next line up, so the number is `y1` + 1 every time.
      RemoveLine(this, gone, y1 + 1);
      if (last) break;
      gone = after;
    }
  }
  ComputeLength(l1);
  FindMaxLine();
  return moved;
}

namespace {

struct Ends {
  EditLine* startLine;
  int startY, startX;
  EditLine* endLine;
  int endY, endX;
};

Ends Ordered(const EditBox* box) {
  // The anchor stands behind the caret after a selection made upwards; callers of this get both
  // ends in text order.
  bool anchorFirst = box->selY < box->y || (box->selY == box->y && box->selX <= box->x);
  if (anchorFirst) return {box->selLine, box->selY, box->selX, box->line, box->y, box->x};
  return {box->line, box->y, box->x, box->selLine, box->selY, box->selX};
}

}  // namespace

bool EditBox::DelSel() {
  if (line == selLine && x == selX) return false;
  Ends ends = Ordered(this);
  DelCh(ends.startLine, ends.startY, ends.startX, ends.endLine, ends.endY, ends.endX);
  // DelCh keeps the first line of the range, but removing the others may have moved caret and
  // anchor elsewhere, so both are set again.
  line = selLine = ends.startLine;
  y = selY = ends.startY;
  x = selX = ends.startX;
  ComputeColumn();
  return true;
}

void EditBox::DelLine(EditLine* of, int number) {
  if (!of) return;
  // Deleting up to the start of the next line takes the break along and moves the next line's text
  // into `of`. A last line is just emptied and stays in the list.
  if (of->next)
    DelCh(of, number, 0, of->next, number + 1, 0);
  else
    DelCh(of, number, 0, of, number, of->count);
}

void EditBox::Clear() {
  Deselect();
  DelCh(FirstLine(), 0, 0, LastLine(), lineCount - 1, LastLine() ? LastLine()->count : 0);
  // The first line survives empty, and DelCh does not correct an offset in a line it keeps.
  x = selX = 0;
  SetViewToCursor();
  DirtyAll();
  UpdateDirty();
  Modified();
}

void EditBox::SetContents(const char* text) {
  Deselect();
  DelCh(FirstLine(), 0, 0, LastLine(), lineCount - 1, LastLine() ? LastLine()->count : 0);
  x = selX = 0;
  ComputeColumn();
  // Unlike PutS, this does not call Modified, so filling the box this way does not itself mark it
  // as changed.
  if (text) AddS(text);
  DirtyAll();
  Home();
}

void EditBox::ClearLine() {
  DelLine(line, y);
  x = 0;
  AnchorAtCaret();
  col = 0;
  SetViewToCursor();
  Modified();
}

void EditBox::Delete(EditLine* line1, int y1, int x1, EditLine* line2, int y2, int x2) {
  Deselect();
  // A range given end first would otherwise run from its start to the last line.
  if (y2 < y1 || (y2 == y1 && x2 < x1)) {
    std::swap(line1, line2);
    std::swap(y1, y2);
    std::swap(x1, x2);
  }
  DelCh(line1, y1, std::max(0, x1), line2, y2, std::max(0, x2));
  SetViewToCursor();
  DirtyAll();
  UpdateDirty();
  Modified();
}

void EditBox::DeleteSelection() {
  DelSel();
  SetViewToCursor();
  Modified();
}

void EditBox::BackSpace() {
  if (!line) return;
  if (DelSel()) {
    Modified();
  } else if (x > 0) {
    // `moved` tells how many bytes went beyond the one asked for: with a two-byte character before
    // byte 5, the range 4 to 5 becomes 3 to 5, `moved` is 1 and `x` becomes 3.
    int moved = DelCh(line, y, x - 1, line, y, x);
    x -= 1 + moved;
    Modified();
  } else if (line->prev) {
    EditLine* previous = line->prev;
    int join = previous->count;
    DelCh(previous, y - 1, join, line, y, 0);
    line = previous;
    x = join;
    Modified();
  }
  AnchorAtCaret();
  ComputeColumn();
  SetViewToCursor();
}

// ---- Selection and caret ----

void EditBox::Select(EditLine* line1, int y1, int x1, EditLine* line2, int y2, int x2) {
  // Called on the old range here and on the new one below, so that both are repainted.
  DirtySelection();
  // A null `line1` stands for the start of the text, and a null `line2` for its end.
  selLine = line1 ? line1 : FirstLine();
  selY = line1 ? y1 : 0;
  selX = std::max(0, x1);
  if (line2) {
    line = line2;
    y = y2;
    x = std::max(0, x2);
  } else {
    line = LastLine();
    y = lineCount - 1;
    x = line ? line->count : 0;
  }
  ComputeColumn();
  DirtySelection();
  SetViewToCursor();
  UpdateDirty();
}

void EditBox::SetSelPos(EditLine* l1, int y1, int x1, EditLine* l2, int y2, int x2) {
  if (y1 == selY && x1 == selX && y2 == y && x2 == x) return;
  if (!l1 || !l2) return;
  selLine = l1;
  selY = y1;
  selX = std::max(0, x1);
  line = l2;
  y = y2;
  x = std::max(0, x2);
  ComputeColumn();
  SetViewToCursor();
}

void EditBox::GetSelPos(EditLine** l1, int* y1, int* x1, EditLine** l2, int* y2, int* x2,
                        bool reorder) const {
  Ends ends = reorder ? Ordered(this) : Ends{selLine, selY, selX, line, y, x};
  if (l1) *l1 = ends.startLine;
  if (y1) *y1 = ends.startY;
  if (x1) *x1 = ends.startX;
  if (l2) *l2 = ends.endLine;
  if (y2) *y2 = ends.endY;
  if (x2) *x2 = ends.endX;
}

uint EditBox::SelSize() const {
  if (!HasSelection() || !line || !selLine) return 0;
  Ends ends = Ordered(this);
  uint size = 0;
  int from = ends.startX;
  for (EditLine* each = ends.startLine; each; each = each->next) {
    int begin = std::min(from, each->count);
    int end = each == ends.endLine ? std::min(ends.endX, each->count) : each->count;
    size += std::max(0, end - begin);
    if (each == ends.endLine) break;
    // A line break counts 2 here, as in a copy with `addCr`: "ab" and "cd" give 6, and the buffer
    // needs one byte more for the zero that CopySelection adds.
    size += 2;
    from = 0;
  }
  if (style.Has(EditBoxBits::freeCaret) && ends.endX > ends.endLine->count)
    size += ends.endX - ends.endLine->count;
  return size;
}

void EditBox::GetSel(char* text, bool addCr) const { CopySelection(text, addCr); }

int EditBox::CopySelection(char* text, bool addCr) const {
  if (!text) return 0;
  char* out = text;
  if (HasSelection() && line && selLine) {
    Ends ends = Ordered(this);
    int from = ends.startX;
    for (EditLine* each = ends.startLine; each; each = each->next) {
      int begin = std::min(from, each->count);
      int end = each == ends.endLine ? std::min(ends.endX, each->count) : each->count;
      if (end > begin) {
        memcpy(out, each->buffer + begin, end - begin);
        out += end - begin;
      }
      if (each == ends.endLine) break;
      if (addCr) *out++ = '\r';
      *out++ = '\n';
      from = 0;
    }
    // A free caret can select positions beyond the end of the last line; these come out as spaces.
    if (style.Has(EditBoxBits::freeCaret) && ends.endX > ends.endLine->count) {
      memset(out, ' ', ends.endX - ends.endLine->count);
      out += ends.endX - ends.endLine->count;
    }
  }
  *out = 0;
  return static_cast<int>(out - text);
}

void EditBox::Deselect() {
  // The old selection is marked for repainting before the anchor moves to the caret and the range
  // is lost.
  DirtySelection();
  AnchorAtCaret();
}

bool EditBox::GoToLineNum(int lineNum) {
  if (!line) return false;
  EditLine* target = LineAt(lineNum);
  if (!target) return false;
  DirtyLine(y);
  line = target;
  y = lineNum;
  Deselect();
  ComputeColumn();
  DirtyLine(y);
  SetViewToCursor();
  return true;
}

bool EditBox::GoToPosition(EditLine* at, int number, int position) {
  // The number finds the line when `at` is null. Otherwise the two must belong together, as this
  // is not checked.
  if (!at) at = LineAt(number);
  if (!at) return false;
  DirtySelection();
  line = at;
  y = number;
  x = std::max(0, position);
  ComputeColumn();
  AnchorAtCaret();
  SetViewToCursor();
  return true;
}

namespace {

// The caret to a line's position; the rows it touches are repainted.
void PutCaret(EditBox* box, EditLine* to, int number, int position, bool deselect) {
  if (!to) return;
  if (box->line != to)
    box->DirtyAll();
  else
    box->DirtyLine(box->y);
  box->line = to;
  box->y = number;
  box->x = position;
  box->ComputeColumn();
  // Without `deselect` the anchor stays, so the selection then runs from it to the new caret.
  if (deselect) box->AnchorAtCaret();
}

}  // namespace

void EditBox::GoToEnd(bool deselect) {
  PutCaret(this, LastLine(), lineCount - 1, LastLine() ? LastLine()->count : 0, deselect);
}

void EditBox::GoToHome(bool deselect) { PutCaret(this, FirstLine(), 0, 0, deselect); }

void EditBox::Home() {
  GoToHome(true);
  SetViewToCursor();
}

void EditBox::End() {
  GoToEnd(true);
  SetViewToCursor();
}

// ---- Search ----

EditBoxFindResult EditBox::Find(const char* text, bool matchWord, bool matchCase,
                                bool isSearchDown) {
  if (!line || !text || !text[0]) return notFound;
  int length = static_cast<int>(strlen(text));
  EditBoxFindResult result = found;
  EditLine* at = line;
  int number = y;
  for (bool firstPass = true;; firstPass = false) {
    int limit = std::min(x, at->count);
    const char* match;
    if (isSearchDown)
      match = sys::SearchString(at->buffer, firstPass ? limit : 0, text, matchCase, matchWord);
    else
      match = sys::RSearchString(at->buffer, text, firstPass ? limit - 1 : at->count, matchCase,
                                 matchWord);
    if (match) {
      int start = static_cast<int>(match - at->buffer);
      Select(at, number, start, at, number, start + length);
      return result;
    }
    if (at == line && !firstPass) return notFound;
    if (isSearchDown) {
      at = at->next;
      number++;
      if (!at) {
        at = FirstLine();
        number = 0;
        result = wrapped;
      }
    } else {
      at = at->prev;
      number--;
      if (!at) {
        at = LastLine();
        number = lineCount - 1;
        result = wrapped;
      }
    }
  }
}

EditBoxFindResult EditBox::FindInSelection(const char* text, bool matchWord, bool matchCase,
                                           EditLine*, int y2, int x2) {
  if (!line || !text || !text[0]) return notFound;
  int length = static_cast<int>(strlen(text));
  int number = y;
  for (EditLine* at = line; at && number <= y2; at = at->next, number++) {
    int from = at == line ? std::min(x, at->count) : 0;
    const char* match = sys::SearchString(at->buffer, from, text, matchCase, matchWord);
    if (!match) continue;
    int start = static_cast<int>(match - at->buffer);
    // On line `y2` a match must end by `x2`; one that runs past it ends the search, as the
    // following lines are out of range.
    if (number < y2 || start + length <= x2) {
      Select(at, number, start, at, number, start + length);
      return found;
    }
  }
  return notFound;
}

// ---- Saving and loading ----

bool EditBox::Save(sys::File* f, bool lf) {
  if (!f) return false;
  const char* lineBreak = lf ? "\r\n" : "\n";
  int breakLength = lf ? 2 : 1;
  for (EditLine* each = FirstLine(); each; each = each->next) {
    if (each->count && f->Write(each->buffer, 1, each->count) != each->count) return false;
    // No break follows the last line, so that loading the file does not add an empty one.
    if (each->next && f->Write(lineBreak, 1, breakLength) != breakLength) return false;
  }
  return true;
}

namespace {

// The whole content of a file, or null when it could not be read whole or
// is bigger than `most` bytes; the caller frees it.
char* ReadWhole(sys::File* f, long long most, int* total) {
  char* data = nullptr;
  int size = 0;
  *total = 0;
  for (;;) {
    // Keeps room for a full chunk behind what was read. Sizes double from `loadChunk`, and the
    // limit of 1 << 29 keeps the doubled size within an int.
    if (*total + loadChunk > size) {
      if (size > most || size > (1 << 29)) {
        com::oSystem_Delete(data);
        return nullptr;
      }
      auto* grown = static_cast<char*>(com::oSystem_Renew(data, size ? size * 2 : loadChunk));
      // The old block still belongs to this function when growing fails, so it is freed here.
      if (!grown) {
        com::oSystem_Delete(data);
        return nullptr;
      }
      data = grown;
      size = size ? size * 2 : loadChunk;
    }
    int read = f->Read(data + *total, 1, loadChunk);
    if (read <= 0) break;
    if (read > loadChunk) {
      // A file that says it read more than it was asked for cannot be trusted.
      com::oSystem_Delete(data);
      return nullptr;
    }
    *total += read;
  }
  // The test above runs when the buffer has to grow, so the bytes really read are compared once
  // more.
  if (*total > most) {
    com::oSystem_Delete(data);
    return nullptr;
  }
  // An empty file gives a buffer and a total of 0, which sets it apart from a failure.
  return data;
}

}  // namespace

// A file is inserted whole or not at all: a box that cannot hold all of it
// (a line longer than maxLineSize, more lines than maxLines, a line break in
// a single-line box) keeps its text as it was and says so in the log.
bool EditBox::Load(sys::File* f) {
  if (!f || !line) return false;
  int total = 0;
  char* data = ReadWhole(f, MostBytesHeld(this), &total);
  if (!data) {
    sys::Log("The file is too big for the edit box or could not be read; nothing was loaded.\n");
    return false;
  }
  if (style.Has(EditBoxBits::stuckCaret)) GoToEnd(true);
  // Done here although InsertText does it as well: `before` must be the place where the file
  // begins, so that a partial insertion can be taken out again.
  DelSel();
  BufferLocation before{line, y, x};
  pasteOperation = true;
  bool done = InsertText(data, total, true, true);
  pasteOperation = false;
  com::oSystem_Delete(data);
  if (!done) {
    // Memory ran out part way: what went in comes out again.
    if (line != before.line || x != before.x) DelCh(before.line, before.y, before.x, line, y, x);
    // `before.line` is the first line of the deleted range, so it outlives DelCh.
    line = selLine = before.line;
    y = selY = before.y;
    x = selX = before.x;
    sys::Log(
        "The file does not fit the edit box's limits on lines and line length, or memory "
        "ran out; nothing was loaded.\n");
  }
  FindMaxLine();
  Home();
  return done;
}

// ---- Modification ----

void EditBox::Modified() {
  modified = true;
  com::Notify(editBox_NotifyUpdate, GetMaster(), this);
  SetModifiedDocument(true);
}

void EditBox::SetModified(bool flag) {
  // The flag is down while the notification runs, and a handler that answers true keeps it down.
  modified = false;
  if (flag && !com::Notify(editBox_NotifyModified, GetMaster(), this)) modified = true;
}

}  // namespace ovrin::gui::controls
