#include "sys/BufferedFile.h"

#include <algorithm>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::sys {

com::Class* class_BufferedFile;
com::PropertyGlobals property_BufferedFile_handle;
com::PropertyGlobals property_BufferedFile_bufferSize;
com::PropertyGlobals property_BufferedFile_bufferRead;

namespace {

BufferedFile* AsBuffered(File* file) { return static_cast<BufferedFile*>(file); }

void EmptyBuffer(BufferedFile* file) {
  file->bufferCount = 0;
  file->bufferPos = 0;
}

// The file offset of buffer[0].
uint WindowStart(const BufferedFile* file) { return file->pos - file->bufferPos; }

// Reads up to `amount` bytes of the handle from `offset` on into the buffer
// after its valid bytes, and returns how many arrived. A handle that cannot
// be positioned delivers nothing: reading wherever it happens to stand would
// load another place's bytes.
uint Load(BufferedFile* file, uint offset, uint amount) {
  if (!file->handle || !file->handle->Seek(static_cast<int>(offset), start)) return 0;
  int got = file->handle->Read(file->buffer + file->bufferCount, 1, amount);
  uint arrived = got > 0 ? static_cast<uint>(got) : 0;
  file->bufferCount += arrived;
  return arrived;
}

// True when the read goes on right where the loaded bytes end.
bool ReadingOn(const BufferedFile* file) {
  return file->bufferCount > 0 && file->bufferPos == file->bufferCount;
}

// How much the next refill asks for; empties the buffer when the piece is to
// start afresh at the read position. Whatever bufferRead says, the piece
// always fits behind the valid bytes.
//
// The first refill after a jump asks for what the read needs, at least
// bufferRead, so scattered small reads stay cheap. A read going on from the
// loaded bytes asks for as much again as is loaded, and once the buffer is
// full for the whole buffer: otherwise every sequential read would cost the
// handle a seek and a read of its own.
uint ChooseRefill(BufferedFile* file, uint remaining) {
  if (remaining >= file->bufferSize) {
    EmptyBuffer(file);
    return file->bufferSize;
  }
  uint least = std::max(file->bufferRead, remaining);
  uint amount = least;
  bool readingOn = ReadingOn(file);
  if (readingOn) {
    amount = std::max(least, file->bufferCount);
  } else if (file->bufferPos > file->bufferCount) {
    // Loading the unloaded bytes before the position pays when they are few.
    uint throughRequest = file->bufferPos + remaining - file->bufferCount;
    if (throughRequest > least && throughRequest < file->bufferCount)
      amount = throughRequest;
    else
      EmptyBuffer(file);
  }
  if (uint64{file->bufferCount} + amount > file->bufferSize) {
    EmptyBuffer(file);
    amount = readingOn ? file->bufferSize : least;
  }
  return std::min(amount, file->bufferSize - file->bufferCount);
}

int BufferedFile_Read(File* self, void* data, uint size, uint count) {
  BufferedFile* file = AsBuffered(self);
  uint64 total = uint64{size} * count;
  if (!file->handle || size == 0 || total > UINT32_MAX) return 0;
  byte* out = static_cast<byte*>(data);
  uint remaining = static_cast<uint>(total);
  uint read = 0;
  for (;;) {
    if (file->bufferCount > file->bufferPos) {
      uint copied = std::min(file->bufferCount - file->bufferPos, remaining);
      memcpy(out + read, file->buffer + file->bufferPos, copied);
      file->bufferPos += copied;
      read += copied;
      remaining -= copied;
    }
    if (remaining == 0) break;
    uint amount = ChooseRefill(file, remaining);
    uint offset = file->pos + read - file->bufferPos + file->bufferCount;
    if (Load(file, offset, amount) == 0) {
      file->eof = true;
      break;
    }
  }
  file->pos += read;
  return static_cast<int>(read / size);
}

// Mirrors bytes just written at the position into the buffer, keeping the
// buffer's bytes before them where they still fit.
void Mirror(BufferedFile* file, const byte* written, uint bytes) {
  // Unloaded bytes between the valid ones and the write would pass for the
  // file's contents: the buffer starts over at the write instead.
  if (file->bufferPos > file->bufferCount) EmptyBuffer(file);
  uint space = file->bufferPos < file->bufferSize ? file->bufferSize - file->bufferPos : 0;
  if (bytes > space && bytes < file->bufferSize && bytes - space < file->bufferPos) {
    uint dropped = bytes - space;
    memmove(file->buffer, file->buffer + dropped, file->bufferPos - dropped);
    file->bufferPos -= dropped;
    file->bufferCount -= dropped;
    space += dropped;
  }
  if (bytes > space) {
    uint kept = std::min(file->bufferSize, bytes);
    memcpy(file->buffer, written + bytes - kept, kept);
    file->bufferPos = kept;
    file->bufferCount = kept;
    return;
  }
  memcpy(file->buffer + file->bufferPos, written, bytes);
  file->bufferPos += bytes;
  file->bufferCount = std::max(file->bufferCount, file->bufferPos);
}

int BufferedFile_Write(File* self, const void* data, uint size, uint count) {
  BufferedFile* file = AsBuffered(self);
  if (!file->handle || size == 0 || uint64{size} * count > UINT32_MAX) return 0;
  // Writing wherever the handle happens to stand would put the bytes in the wrong place.
  if (!file->handle->Seek(static_cast<int>(file->pos), start)) return 0;
  int written = file->handle->Write(data, size, count);
  if (written <= 0) return 0;
  uint bytes = size * static_cast<uint>(written);
  file->pos += bytes;
  file->fileSize = std::max(file->fileSize, file->pos);
  Mirror(file, static_cast<const byte*>(data), bytes);
  return written;
}

bool BufferedFile_Getc(File* self, char* ch) {
  BufferedFile* file = AsBuffered(self);
  if (!file->handle) return false;
  while (file->bufferPos >= file->bufferCount) {
    EmptyBuffer(file);
    if (Load(file, file->pos, file->bufferSize) == 0) {
      file->eof = true;
      return false;
    }
  }
  byte value = file->buffer[file->bufferPos++];
  file->pos++;
  if (ch) *ch = static_cast<char>(value);
  return true;
}

bool BufferedFile_Putc(File* self, char ch) { return BufferedFile_Write(self, &ch, 1, 1) == 1; }

bool BufferedFile_Puts(File* self, const char* string) {
  uint length = static_cast<uint>(strlen(string));
  return static_cast<uint>(BufferedFile_Write(self, string, 1, length)) == length;
}

// Offsets wrap modulo 2^32 like every position here, so a negative offset
// from the current position or the end moves backwards.
uint SeekTarget(const BufferedFile* file, int offset, FileSeekMode mode) {
  switch (mode) {
    case start:
      return static_cast<uint>(offset);
    case current:
      return file->pos + static_cast<uint>(offset);
    case end:
      return file->fileSize + static_cast<uint>(offset);
    default:
      return file->pos;
  }
}

// Keeps what the buffer holds when the target lies inside its window, and
// reads ahead rather than starting over when the jump forward is small.
void MoveWindow(BufferedFile* file, uint target) {
  uint windowStart = WindowStart(file);
  if (target < windowStart || target - windowStart >= file->bufferSize) {
    EmptyBuffer(file);
    return;
  }
  uint newBufferPos = target - windowStart;
  if (newBufferPos > file->bufferCount) {
    uint gap = newBufferPos - file->bufferCount;
    if (gap >= uint64{2} * file->bufferCount) {
      EmptyBuffer(file);
      return;
    }
    Load(file, windowStart + file->bufferCount, gap);
  }
  file->bufferPos = newBufferPos;
}

bool BufferedFile_Seek(File* self, int offset, FileSeekMode mode) {
  BufferedFile* file = AsBuffered(self);
  uint target = SeekTarget(file, offset, mode);
  if (target == file->pos) return true;
  MoveWindow(file, target);
  file->pos = target;
  file->eof = target > file->fileSize;
  return true;
}

uint BufferedFile_Tell(File* self) { return AsBuffered(self)->pos; }

bool BufferedFile_Eof(File* self) { return AsBuffered(self)->eof; }

uint BufferedFile_GetSize(File* self) { return AsBuffered(self)->fileSize; }

// A handle that refuses the new length keeps its old one, and so does this file.
bool BufferedFile_Truncate(File* self, FileSize size) {
  BufferedFile* file = AsBuffered(self);
  if (!file->handle || !file->handle->Truncate(size)) return false;
  uint windowStart = WindowStart(file);
  if (size <= windowStart)
    EmptyBuffer(file);
  else
    file->bufferCount = std::min(file->bufferCount, size - windowStart);
  file->fileSize = size;
  return true;
}

void BufferedFile_CloseInput(File* self) {
  if (File* handle = AsBuffered(self)->handle) handle->CloseInput();
}

void BufferedFile_CloseOutput(File* self) {
  if (File* handle = AsBuffered(self)->handle) handle->CloseOutput();
}

// Gives the buffer exactly `capacity` bytes; the old buffer stays when memory runs out.
bool ResizeBuffer(BufferedFile* file, uint capacity) {
  if (capacity == 0) {
    com::oSystem_Delete(file->buffer);
    file->buffer = nullptr;
    return true;
  }
  byte* resized = static_cast<byte*>(com::oSystem_Renew(file->buffer, capacity));
  if (!resized) return false;
  file->buffer = resized;
  return true;
}

}  // namespace

// The size comes with the handle too, so a file made by the constructor and
// given a handle seeks from the end and detects the end like one from
// FileOpenBuffered; an end seen on the old handle says nothing of the new.
void BufferedFile::SetHandle(File* value) {
  if (value) com::oInstance_IncRef(value);
  if (handle) com::oInstance_DecRef(handle);
  handle = value;
  EmptyBuffer(this);
  pos = 0;
  eof = false;
  fileSize = value ? value->GetSize() : 0;
  com::FirePropertyWatchers(this, property_BufferedFile_handle);
}

// A size the allocator cannot give leaves the buffer as it was.
void BufferedFile::SetBufferSize(uint value) {
  if (!ResizeBuffer(this, value)) return;
  bufferSize = value;
  if (bufferPos > value)
    EmptyBuffer(this);
  else
    bufferCount = std::min(bufferCount, value);
  com::FirePropertyWatchers(this, property_BufferedFile_bufferSize);
}

void BufferedFile::SetBufferRead(uint value) {
  bufferRead = value;
  com::FirePropertyWatchers(this, property_BufferedFile_bufferRead);
}

bool BufferedFile::Construct(void* instance) {
  BufferedFile* file = static_cast<BufferedFile*>(static_cast<com::Instance*>(instance));
  file->SetBufferSize(defaultBufferSize);
  file->bufferRead = defaultBufferRead;
  return file->bufferSize == defaultBufferSize;
}

void BufferedFile::Destruct(void* instance) {
  BufferedFile* file = static_cast<BufferedFile*>(static_cast<com::Instance*>(instance));
  if (file->handle) com::oInstance_DecRef(file->handle);
  file->handle = nullptr;
  com::oSystem_Delete(file->buffer);
  file->buffer = nullptr;
}

BufferedFile* FileOpenBuffered(const char* fileName, FileOpenMode mode) {
  auto* file = static_cast<BufferedFile*>(com::oInstance_New(class_BufferedFile));
  if (!file) return nullptr;
  file->mode = mode;
  file->SetHandle(FileOpen(fileName, mode));
  if (!file->handle) {
    com::oInstance_DecRef(file);
    return nullptr;
  }
  return file;
}

}  // namespace ovrin::sys

using namespace ovrin::com;
using namespace ovrin::sys;

void RegisterModule_BufferedFile(Module* module) {
  ClassRegistration bufferedFile = DeclareClass<BufferedFile, File>(
      &class_BufferedFile, "ovrin::sys::BufferedFile", "ovrin::sys::File", module);
  FileBodies bodies;
  bodies.Seek = BufferedFile_Seek;
  bodies.Tell = BufferedFile_Tell;
  bodies.Read = BufferedFile_Read;
  bodies.Write = BufferedFile_Write;
  bodies.Getc = BufferedFile_Getc;
  bodies.Putc = BufferedFile_Putc;
  bodies.Puts = BufferedFile_Puts;
  bodies.Eof = BufferedFile_Eof;
  bodies.Truncate = BufferedFile_Truncate;
  bodies.GetSize = BufferedFile_GetSize;
  bodies.CloseInput = BufferedFile_CloseInput;
  bodies.CloseOutput = BufferedFile_CloseOutput;
  bufferedFile.Fill(bodies);
  AddDataMembers(bufferedFile.cls, {
      OVRIN_MEMBER(BufferedFile, mode, "ovrin::sys::FileOpenMode", privateAccess),
      OVRIN_MEMBER(BufferedFile, handle, "ovrin::sys::File", privateAccess),
      OVRIN_MEMBER(BufferedFile, bufferSize, "uint", privateAccess),
      OVRIN_MEMBER(BufferedFile, bufferCount, "uint", privateAccess),
      OVRIN_MEMBER(BufferedFile, bufferPos, "uint", privateAccess),
      OVRIN_MEMBER(BufferedFile, pos, "uint", privateAccess),
      OVRIN_MEMBER(BufferedFile, buffer, "byte *", privateAccess),
      OVRIN_MEMBER(BufferedFile, eof, "bool", privateAccess),
      OVRIN_MEMBER(BufferedFile, bufferRead, "uint", privateAccess),
      OVRIN_MEMBER(BufferedFile, fileSize, "uint", privateAccess),
  });
  AddProperties(bufferedFile.cls, {
      {"handle", "ovrin::sys::File", MethodThunk<&BufferedFile::SetHandle>::Call,
       MethodThunk<&BufferedFile::GetHandle>::Call, &property_BufferedFile_handle},
      {"bufferSize", "unsigned int", MethodThunk<&BufferedFile::SetBufferSize>::Call,
       MethodThunk<&BufferedFile::GetBufferSize>::Call, &property_BufferedFile_bufferSize},
      {"bufferRead", "unsigned int", MethodThunk<&BufferedFile::SetBufferRead>::Call,
       MethodThunk<&BufferedFile::GetBufferRead>::Call, &property_BufferedFile_bufferRead},
  });
  oSystem_RegisterFunction("ovrin::sys::FileOpenBuffered",
                           "ovrin::sys::BufferedFile ovrin::sys::FileOpenBuffered(char * fileName, "
                           "ovrin::sys::FileOpenMode mode)",
                           FunctionAddress(FileOpenBuffered), module, publicAccess);
}

void UnregisterModule_BufferedFile(Module* module) {
  ForgetProperties(module, {&property_BufferedFile_handle, &property_BufferedFile_bufferSize,
                            &property_BufferedFile_bufferRead});
  if (!BelongsToProgram(module)) return;
  class_BufferedFile = nullptr;
}
