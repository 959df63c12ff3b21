// A File whose contents live in one growable memory block: the value of a
// File made without a disk file (unserialised, loaded from a path, an archive
// built in memory). It reads and writes like a disk file opened both ways;
// openMode decides whether a seek past the end extends the file (readWrite)
// or stops at the end (every other mode).
//
//   TempFile* temp = static_cast<TempFile*>(oInstance_New(class_TempFile));
//   temp->Write(data, 1, length);
//   temp->Seek(0, start);
#pragma once

#include "sys/File.h"

namespace ovrin::sys {

struct TempFile : File {
  byte* buffer;  // from the runtime allocator; `allocated` bytes
  uint size;     // the file's length
  uint position;
  bool32 eof;  // set by a read that starts at or after the end; cleared by a successful seek
  FileOpenMode openMode;
  uint allocated;

  // Property "openMode": the setter fires the property's watchers.
  FileOpenMode GetOpenMode() const { return openMode; }
  void SetOpenMode(FileOpenMode value);

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(sizeof(TempFile) == 44 && offsetof(TempFile, buffer) == 20 &&
                        offsetof(TempFile, size) == 24 && offsetof(TempFile, position) == 28 &&
                        offsetof(TempFile, eof) == 32 && offsetof(TempFile, openMode) == 36 &&
                        offsetof(TempFile, allocated) == 40,
                    "TempFile is File plus six 32-bit members in registered order");

// Registered by RegisterModule_TempFile; null until then.
extern com::Class* class_TempFile;

}  // namespace ovrin::sys
