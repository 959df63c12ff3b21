/*
 * Keeps a file's contents in one heap block and serves the File operations from it. Registration
 * hands the functions here to the class as its File bodies, and each works on the same few fields:
 * the block, its capacity, the file's length, the position and the end flag. The length must not
 * exceed the capacity, so whatever lengthens the file resizes the block first and stores the new
 * length only once that has worked. Writes grow the block with room to spare, while truncation and
 * seeks past the end resize it exactly.
 */
#include "sys/TempFile.h"

#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::sys {

com::Class* class_TempFile;
com::PropertyGlobals property_TempFile_openMode;

void TempFile::SetOpenMode(FileOpenMode value) {
  openMode = value;
  // Fired after the store, so a watcher that reads the property sees the new value; setting the
  // same value again fires too.
  com::FirePropertyWatchers(this, property_TempFile_openMode);
}

bool TempFile::Construct(void* instance) {
  // Stored directly, so no watchers fire during construction.
  static_cast<TempFile*>(static_cast<com::Instance*>(instance))->openMode = writeRead;
  return true;
}

void TempFile::Destruct(void* instance) {
  TempFile* temp = static_cast<TempFile*>(static_cast<com::Instance*>(instance));
  com::oSystem_Delete(temp->buffer);
  temp->buffer = nullptr;
}

namespace {

// The cast is unchecked: it relies on these bodies being installed for TempFile's class.
TempFile* AsTemp(File* file) { return static_cast<TempFile*>(file); }

// Gives the block exactly `capacity` bytes. When memory runs out the old
// block and its contents stay, and nothing changes.
bool Reallocate(TempFile* temp, uint capacity) {
  // Null from the resize below means failure, so zero capacity takes its own path, where a null
  // buffer is the valid result.
  if (capacity == 0) {
    com::oSystem_Delete(temp->buffer);
    temp->buffer = nullptr;
  } else {
    byte* resized = static_cast<byte*>(com::oSystem_Renew(temp->buffer, capacity));
    if (!resized) return false;
    temp->buffer = resized;
  }
  temp->allocated = capacity;
  return true;
}

// Doubling, or twice the need when doubling falls short, keeps a run of
// appends at amortised constant time.
uint GrownCapacity(uint allocated, uint needed) {
  // In 64 bits the doubling cannot wrap. From 100 bytes, a need of 101 gives 200 and a need of 300
  // gives 600; from 3,000,000,000 the doubled size exceeds 32 bits, so exactly the need is
  // returned.
  uint64 doubled = uint64{allocated} * 2;
  uint64 capacity = doubled >= needed ? doubled : uint64{needed} * 2;
  return capacity > UINT32_MAX ? needed : static_cast<uint>(capacity);
}

bool GrowTo(TempFile* temp, uint newSize) {
  if (newSize > temp->allocated &&
      !Reallocate(temp, GrownCapacity(temp->allocated, newSize)))
    return false;
  temp->size = newSize;
  return true;
}

int TempFile_Read(File* file, void* data, uint itemSize, uint count) {
  TempFile* temp = AsTemp(file);
  if (itemSize == 0) return 0;
  if (temp->position >= temp->size) {
    temp->eof = true;
    return 0;
  }
  // The product is 64-bit, so a huge request is cut to what is left instead of wrapping to a small
  // one.
  uint64 wanted = uint64{itemSize} * count;
  uint available = temp->size - temp->position;
  uint moved = wanted < available ? static_cast<uint>(wanted) : available;
  memcpy(data, temp->buffer + temp->position, moved);
  temp->position += moved;
  // Counts whole items, though a trailing partial item is copied and consumed too: with 10 bytes
  // left, three items of 4 move 10 bytes and return 2. The end flag stays unset until the next
  // read.
  return static_cast<int>(moved / itemSize);
}

int TempFile_Write(File* file, const void* data, uint itemSize, uint count) {
  TempFile* temp = AsTemp(file);
  if (itemSize == 0) return 0;
  uint64 end = temp->position + uint64{itemSize} * count;
  // Sizes and positions are 32-bit: a write that would end beyond them writes nothing.
  if (end > UINT32_MAX) return 0;
  if (end > temp->size && !GrowTo(temp, static_cast<uint>(end))) return 0;
  uint length = static_cast<uint>(end) - temp->position;
  // An empty write may find no block allocated, and memcpy must not be given a null pointer even
  // for zero bytes.
  if (length) memcpy(temp->buffer + temp->position, data, length);
  temp->position = static_cast<uint>(end);
  return static_cast<int>(count);
}

// A delivered byte counts even when an earlier read at the end left `eof`
// set and a write has since appended: the byte is consumed either way.
bool TempFile_Getc(File* file, char* ch) {
  char byte;
  if (TempFile_Read(file, &byte, 1, 1) != 1) return false;
  if (ch) *ch = byte;
  return true;
}

bool TempFile_Putc(File* file, char ch) { return TempFile_Write(file, &ch, 1, 1) == 1; }

bool TempFile_Puts(File* file, const char* string) {
  uint length = static_cast<uint>(strlen(string));
  return static_cast<uint>(TempFile_Write(file, string, 1, length)) == length;
}

// Only readWrite lets a seek extend the file; the grown bytes are not cleared.
bool SeekPastEnd(TempFile* temp, int64 target) {
  if (temp->openMode != readWrite) {
    temp->position = temp->size;
    return false;
  }
  if (target > UINT32_MAX) return false;
  uint newSize = static_cast<uint>(target);
  // The resize is exact and may give back spare room: with length 10 and capacity 20, seeking to
  // 12 leaves a capacity of 12.
  if (newSize > temp->size && !Reallocate(temp, newSize)) return false;
  temp->size = newSize;
  temp->position = newSize;
  temp->eof = false;
  return true;
}

bool TempFile_Seek(File* file, int pos, FileSeekMode mode) {
  TempFile* temp = AsTemp(file);
  // Signed 64-bit, so neither a negative result nor one beyond 32 bits wraps before the checks
  // below.
  int64 target;
  switch (mode) {
    case start:
      target = pos;
      break;
    case current:
      target = int64{temp->position} + pos;
      break;
    case end:
      target = int64{temp->size} + pos;
      break;
    default:
      temp->eof = false;
      return true;
  }
  if (target < 0) {
    temp->position = mode == current ? temp->size : 0;
    return false;
  }
  if (target >= temp->size) return SeekPastEnd(temp, target);
  temp->position = static_cast<uint>(target);
  temp->eof = false;
  return true;
}

uint TempFile_Tell(File* file) { return AsTemp(file)->position; }

bool TempFile_Eof(File* file) { return AsTemp(file)->eof; }

uint TempFile_GetSize(File* file) { return AsTemp(file)->size; }

// Sets the length in either direction and leaves the position alone. If that now lies past the
// end, a read returns 0 and sets the end flag, while a write still starts there and lengthens the
// file again.
bool TempFile_Truncate(File* file, FileSize newSize) {
  TempFile* temp = AsTemp(file);
  if (!Reallocate(temp, newSize)) return false;
  temp->size = newSize;
  return true;
}

}  // namespace
}  // namespace ovrin::sys

using namespace ovrin::com;
using namespace ovrin::sys;

void RegisterModule_TempFile(Module* module) {
  ClassRegistration tempFile = DeclareClass<TempFile, File>(&class_TempFile, "ovrin::sys::TempFile",
                                                            "ovrin::sys::File", module);
  FileBodies bodies;
  bodies.Seek = TempFile_Seek;
  bodies.Tell = TempFile_Tell;
  bodies.Read = TempFile_Read;
  bodies.Write = TempFile_Write;
  bodies.Getc = TempFile_Getc;
  bodies.Putc = TempFile_Putc;
  bodies.Puts = TempFile_Puts;
  bodies.Eof = TempFile_Eof;
  bodies.Truncate = TempFile_Truncate;
  bodies.GetSize = TempFile_GetSize;
  tempFile.Fill(bodies);
  AddDataMembers(tempFile.cls, {
      OVRIN_MEMBER(TempFile, buffer, "byte *", privateAccess),
      OVRIN_MEMBER(TempFile, size, "uint", privateAccess),
      OVRIN_MEMBER(TempFile, position, "uint", privateAccess),
      OVRIN_MEMBER(TempFile, eof, "bool", privateAccess),
      OVRIN_MEMBER(TempFile, openMode, "ovrin::sys::FileOpenMode", privateAccess),
      OVRIN_MEMBER(TempFile, allocated, "uint", privateAccess),
  });
  AddProperties(tempFile.cls, {
      {"openMode", "ovrin::sys::FileOpenMode", MethodThunk<&TempFile::SetOpenMode>::Call,
       MethodThunk<&TempFile::GetOpenMode>::Call, &property_TempFile_openMode},
  });
}

void UnregisterModule_TempFile(Module* module) {
  ForgetProperties(module, {&property_TempFile_openMode});
  // The property is forgotten for every module, but the class pointer is cleared only for one that
  // belongs to the program.
  if (!BelongsToProgram(module)) return;
  class_TempFile = nullptr;
}
