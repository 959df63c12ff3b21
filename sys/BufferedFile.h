// A File over another File (its handle) with one large buffer: a read cache
// with write-through. Reads are served from the buffer, which refills in
// pieces of at least bufferRead bytes; writes go straight to the handle and
// are mirrored into the buffer, so what was just written reads back without
// a trip to the handle. The buffered file keeps its own position and size
// and seeks the handle before every access, so several of them can share
// one handle.
//
// FileOpen gives unbuffered streams; buffering is asked for explicitly:
//   BufferedFile* file = FileOpenBuffered("data.oxr", read);
#pragma once

#include "sys/File.h"

namespace ovrin::sys {

struct BufferedFile : File {
  FileOpenMode mode;  // as given to FileOpenBuffered
  File* handle;       // one reference held
  uint bufferSize;    // capacity of `buffer`
  uint bufferCount;   // valid bytes in `buffer`
  uint bufferPos;     // index in `buffer` of the byte at `pos`
  uint pos;
  // buffer[i] holds the file's byte at pos - bufferPos + i for every i below
  // bufferCount. After a read-ahead cut short by the end of the file
  // bufferPos may exceed bufferCount; the bytes in between are not loaded.
  byte* buffer;
  bool32 eof;       // a refill got nothing, or a seek went past fileSize
  uint bufferRead;  // the least a refill asks the handle for
  uint fileSize;    // taken from the handle, grown by writes

  // Properties. Setting the handle starts over at position 0 with the new
  // handle's size; setting bufferSize reallocates the buffer and cuts what
  // it holds to the new size.
  File* GetHandle() const { return handle; }
  void SetHandle(File* value);
  uint GetBufferSize() const { return bufferSize; }
  void SetBufferSize(uint value);
  uint GetBufferRead() const { return bufferRead; }
  void SetBufferRead(uint value);

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(sizeof(BufferedFile) == 60 && offsetof(BufferedFile, mode) == 20 &&
                        offsetof(BufferedFile, handle) == 24 &&
                        offsetof(BufferedFile, bufferSize) == 28 &&
                        offsetof(BufferedFile, bufferCount) == 32 &&
                        offsetof(BufferedFile, bufferPos) == 36 &&
                        offsetof(BufferedFile, pos) == 40 && offsetof(BufferedFile, buffer) == 44 &&
                        offsetof(BufferedFile, eof) == 48 &&
                        offsetof(BufferedFile, bufferRead) == 52 &&
                        offsetof(BufferedFile, fileSize) == 56,
                    "BufferedFile is File plus ten 32-bit members in registered order");

constexpr uint defaultBufferSize = 0x80000;
constexpr uint defaultBufferRead = 1024;

// Registered by RegisterModule_BufferedFile; null until then.
extern com::Class* class_BufferedFile;

// A new buffered file over FileOpen(fileName, mode) (release it with
// oInstance_DecRef), or null when the file does not open.
BufferedFile* FileOpenBuffered(const char* fileName, FileOpenMode mode);

}  // namespace ovrin::sys
