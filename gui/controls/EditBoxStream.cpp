// An edit box read, written and cut at its caret as if it were a file. The
// stream borrows the caret as its position and gives the caret and the
// selection back when it goes.
#include <algorithm>
#include <cstring>

#include "com/registration.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/EditBoxInput.h"
#include "sys/unicode.h"

namespace ovrin::gui::controls {

namespace {

EditBoxStream* AsStream(sys::File* file) { return static_cast<EditBoxStream*>(file); }

BufferLocation Caret(const EditBox* box) { return {box->line, box->y, box->x}; }

// Caret and anchor go to the same place, so no selection is left behind; the column depends on
// `line` and `x` and is recomputed last.
void PlaceCaret(EditBox* box, BufferLocation at) {
  box->line = box->selLine = at.line;
  box->y = box->selY = at.y;
  box->x = box->selX = at.x;
  box->ComputeColumn();
}

// Walks a location over `distance` bytes of text, a line break counting one,
// and stops at either end; the bytes actually walked.
int Walk(BufferLocation* at, int distance) {
  // A free caret may stand beyond the end of its line. It is brought back to the end first, and
  // those positions are not counted as walked.
  at->x = std::min(at->x, at->line->count);
  int walked = 0;
  while (distance > 0) {
    if (at->x < at->line->count) {
      int step = std::min(distance, at->line->count - at->x);
      at->x += step;
      distance -= step;
      walked += step;
    } else if (at->line->next) {
      *at = {at->line->next, at->y + 1, 0};
      distance--;
      walked++;
    } else {
      break;
    }
  }
  while (distance < 0) {
    if (at->x > 0) {
      int step = std::min(-distance, at->x);
      at->x -= step;
      distance += step;
      walked -= step;
    } else if (at->line->prev) {
      *at = {at->line->prev, at->y - 1, at->line->prev->count};
      distance++;
      walked--;
    } else {
      break;
    }
  }
  return walked;
}

int TextBytes(const EditBox* box) {
  // Every line but the last adds one byte for its break, as in Walk and Stream_Read: "ab" and "cd"
  // make 2 + 2 + 1 = 5.
  int total = box->lineCount > 0 ? box->lineCount - 1 : 0;
  for (EditLine* each = box->FirstLine(); each; each = each->next) total += each->count;
  return total;
}

// The positions saved by SetEditBox follow an insertion made through the stream, so that Destruct
// can put caret and selection back at the same text.
void Adjusted(EditBoxStream* stream, BufferLocation before, BufferLocation after) {
  stream->start.AdjustAdd(before, after);
  stream->sel.AdjustAdd(before, after);
}

bool Stream_Seek(sys::File* file, int offset, sys::FileSeekMode mode) {
  EditBoxStream* stream = AsStream(file);
  stream->numBytes = 0;
  EditBox* box = stream->editBox;
  if (!box || !box->line) return false;
  BufferLocation at = Caret(box);
  int distance = offset;
  // An absolute offset becomes a walk from the current position: at `pos` 10, a seek to 4 walks -6
  // bytes.
  if (mode == sys::start) distance = offset - stream->pos;
  if (mode == sys::end) {
    // The stream counts from the start of the text, where attaching puts the caret.
    if (offset > 0) return false;
    int endAt = TextBytes(box);
    at = {box->LastLine(), box->lineCount - 1, box->LastLine()->count};
    distance = offset;
    // `pos` is set to the end first because the negative walk is added to it below: in the 5 bytes
    // of "ab\ncd" an offset of -2 gives `pos` 3, just before "c".
    stream->pos = endAt;
  }
  int walked = Walk(&at, distance);
  // A walk stopped by an end of the text still moves the caret there, and `pos` with it; the
  // result is then false.
  PlaceCaret(box, at);
  stream->pos += walked;
  return walked == distance;
}

int Stream_Read(sys::File* file, void* buffer, uint size, uint count) {
  EditBoxStream* stream = AsStream(file);
  EditBox* box = stream->editBox;
  if (!box || !box->line || !buffer || size == 0) return 0;
  // The product is taken in 64 bits because two 32-bit numbers could overflow, and is then capped
  // to what an int holds.
  unsigned long long wanted = static_cast<unsigned long long>(size) * count;
  int room = static_cast<int>(std::min<unsigned long long>(wanted, 0x7FFFFFFF));
  auto* out = static_cast<char*>(buffer);
  BufferLocation at = Caret(box);
  at.x = std::min(at.x, at.line->count);
  int done = 0;
  // From the start of "ab\ncd" with room for 4, the first pass copies "ab" and the line break, the
  // second copies "c" and stops.
  while (done < room) {
    int step = std::min(room - done, at.line->count - at.x);
    memcpy(out + done, at.line->buffer + at.x, step);
    done += step;
    at.x += step;
    // Tested before the break is written: a full buffer has no room for it, and the last line has
    // none.
    if (done == room || !at.line->next) break;
    out[done++] = '\n';
    at = {at.line->next, at.y + 1, 0};
  }
  PlaceCaret(box, at);
  stream->pos += done;
  // The result counts whole items, yet the caret and `pos` also pass over the bytes of an
  // unfinished one: 7 bytes at size 4 return 1 and move 7.
  return done / static_cast<int>(size);
}

bool Stream_Getc(sys::File* file, char* ch) {
  char byte = 0;
  bool read = Stream_Read(file, &byte, 1, 1) != 0;
  if (read && ch) *ch = byte;
  return read;
}

bool Stream_Puts(sys::File* file, const char* string) {
  EditBoxStream* stream = AsStream(file);
  stream->numBytes = 0;
  EditBox* box = stream->editBox;
  if (!box || !box->line) return false;
  BufferLocation before = Caret(box);
  bool added = box->AddS(string);
  Adjusted(stream, before, Caret(box));
  return added;
}

// Bytes 0xC0, 0xC1 and those above 0xF4 begin no valid UTF-8 sequence, and 0x80 to 0xBF can only
// continue one.
bool IsLeadByte(unsigned char byte) { return byte < 0x80 || (byte >= 0xC2 && byte <= 0xF4); }

// A byte that cannot begin or continue the pending sequence is refused at
// once and the sequence dropped, so that the stream never wedges on it.
bool Stream_Putc(sys::File* file, char ch) {
  EditBoxStream* stream = AsStream(file);
  EditBox* box = stream->editBox;
  if (!box || !box->line) return false;
  auto byte = static_cast<unsigned char>(ch);
  bool continuation = (byte & 0xC0) == 0x80;
  if (stream->numBytes == 0 ? !IsLeadByte(byte) : !continuation) {
    stream->numBytes = 0;
    return false;
  }
  stream->utf8Bytes[stream->numBytes++] = ch;
  stream->utf8Bytes[stream->numBytes] = 0;
  // True here means that the byte was taken, not that text was added: 0xC3 waits, and 0xA9 after
  // it completes the character and inserts it.
  if (stream->numBytes < SequenceLength(stream->utf8Bytes[0])) return true;
  int length = stream->numBytes;
  stream->numBytes = 0;
  if (!UTF8Validate(stream->utf8Bytes)) return false;
  BufferLocation before = Caret(box);
  bool added = box->AddCh(DecodeSequence(stream->utf8Bytes, length));
  Adjusted(stream, before, Caret(box));
  return added;
}

sys::FileBodies StreamBodies() {
  sys::FileBodies bodies;
  bodies.Seek = Stream_Seek;
  bodies.Read = Stream_Read;
  bodies.Getc = Stream_Getc;
  bodies.Putc = Stream_Putc;
  bodies.Puts = Stream_Puts;
  return bodies;
}

}  // namespace

void EditBoxStream::SetEditBox(EditBox* box) {
  // The new reference is taken before the old one is given up, so that setting the same box again
  // cannot release it in between.
  if (box) com::oInstance_IncRef(box);
  if (editBox) com::oInstance_DecRef(editBox);
  editBox = box;
  numBytes = 0;
  pos = 0;
  if (!box) return;
  start = Caret(box);
  sel = {box->selLine, box->selY, box->selX};
  box->GoToHome(true);
}

void EditBoxStream::DeleteBytes(uint count) {
  if (!editBox || !editBox->line || count == 0) return;
  BufferLocation from = Caret(editBox);
  from.x = std::min(from.x, from.line->count);
  BufferLocation to = from;
  Walk(&to, static_cast<int>(std::min<uint>(count, 0x7FFFFFFF)));
  editBox->DelCh(from.line, from.y, from.x, to.line, to.y, to.x);
  // DelCh keeps the line its range begins in, so `from.line` is still valid however many lines
  // were joined to it.
  PlaceCaret(editBox, from);
  start.AdjustDelete(from, to);
  sel.AdjustDelete(from, to);
}

void EditBoxStream::Destruct(void* instance) {
  auto* stream = static_cast<EditBoxStream*>(static_cast<com::Instance*>(instance));
  EditBox* box = stream->editBox;
  if (!box) return;
  stream->editBox = nullptr;
  if (box->line && stream->start.line && stream->sel.line) {
    box->selLine = stream->sel.line;
    box->selY = stream->sel.y;
    box->selX = stream->sel.x;
    box->line = stream->start.line;
    box->y = stream->start.y;
    box->x = stream->start.x;
    box->ComputeColumn();
    box->SetViewToCursor();
  }
  // The reference goes last, as it may be the one that keeps the box alive while its caret is
  // restored.
  com::oInstance_DecRef(box);
}

void RegisterEditBoxStream(com::Module* module) {
  com::ClassRegistration stream = com::DeclareClass<EditBoxStream, sys::File>(
      &class_EditBoxStream, "ovrin::gui::controls::EditBoxStream", "ovrin::sys::File", module);
  stream.Fill(StreamBodies());
  stream.Method("DeleteBytes", "void DeleteBytes(unsigned int count)",
                com::MethodThunk<&EditBoxStream::DeleteBytes>::Call);
  com::AddProperties(stream.cls, {
                                     {"editBox", "ovrin::gui::controls::EditBox",
                                      com::MethodThunk<&EditBoxStream::SetEditBox>::Call,
                                      com::MethodThunk<&EditBoxStream::GetEditBox>::Call, nullptr},
                                 });
}

}  // namespace ovrin::gui::controls
