// The OXR archive: the one implementation of Archive and ArchiveDir, the
// read-only member file, and the file system that serves "<archive>member"
// and ":module" paths.
//
// Byte layout (32-bit little-endian; every stored position is an absolute
// offset in the host file, 0 meaning none):
//   header        16 bytes at the archive's start A: recognition, version, totalSize
//   root folder    8 bytes at A + 16: first, last
//   entry         32-byte OXREntry, the name (no terminator), the payload: a
//                 zlib stream (cSize != 0), stored bytes, or a folder's 8-byte header
//   trailer        4 bytes at the very end: the archive's length, trailer included
// Extents may lie in any order with unused gaps between them until the
// archive is compacted, which happens when an archive opened for writing closes.
#pragma once

#include "sys/Archive.h"
#include "sys/List.h"

namespace ovrin::sys {

constexpr byte oxrRecognition[8] = {'o', 'X', 'R', 0xE4, 0x0B, 0x0C, 0x03, 0x00};
constexpr uint oxrVersion = 0x00010000;

struct OXRHeader {
  byte recognition[sizeof oxrRecognition];
  uint version;
  FileSize totalSize;
};

static_assert(sizeof(OXRHeader) == 16 && offsetof(OXRHeader, version) == 8 &&
                  offsetof(OXRHeader, totalSize) == 12,
              "OXRHeader is the stored 16-byte header");

enum OXREntryType : int32_t { ENTRY_FILE = 1, ENTRY_FOLDER = 2 };

struct OXREntry {
  OXREntryType type;
  TimeStamp created;
  TimeStamp modified;
  FileSize size;
  FileSize cSize;  // 0: the payload is stored uncompressed
  uint prev;
  uint next;
  uint nameLen;
};

static_assert(sizeof(OXREntry) == 32 && offsetof(OXREntry, size) == 12 &&
                  offsetof(OXREntry, cSize) == 16 && offsetof(OXREntry, prev) == 20 &&
                  offsetof(OXREntry, next) == 24 && offsetof(OXREntry, nameLen) == 28,
              "OXREntry is the stored 32-byte entry");

// A free range of the host file; `end` is its last free byte.
struct FreeBlock {
  FreeBlock* prev;
  FreeBlock* next;
  uint start;
  uint end;
};

static_assert(sizeof(FreeBlock) == 16 && offsetof(FreeBlock, start) == 8,
              "FreeBlock is two links and two offsets");

struct OXRArchive : Archive {
  File* f;  // the host file, one reference
  uint archiveStart;
  uint rootDir;  // the root folder header; 0 while a new archive has none
  // Ascending, never overlapping; the last block ends at 0xFFFFFFFF, so its
  // start is the end of the used bytes.
  List freeBlocks;
  bool32 writeAccess;

  static void Destruct(void* instance);
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(OXRArchive) == 52 && offsetof(OXRArchive, f) == 16 &&
                  offsetof(OXRArchive, archiveStart) == 20 && offsetof(OXRArchive, rootDir) == 24 &&
                  offsetof(OXRArchive, freeBlocks) == 28 && offsetof(OXRArchive, writeAccess) == 48,
              "OXRArchive is Archive plus its registered members");
#pragma GCC diagnostic pop

struct OXRArchiveDir : ArchiveDir {
  OXRArchive* archive;  // not counted as a reference
  uint position;        // this folder's 8-byte header; 0 for a folder that was never made
  uint first;
  uint last;
  bool32 readOnly;  // never writes its header back

  static void Destruct(void* instance);
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(OXRArchiveDir) == 32 && offsetof(OXRArchiveDir, archive) == 12 &&
                  offsetof(OXRArchiveDir, readOnly) == 28,
              "OXRArchiveDir is the header plus 20 bytes");
#pragma GCC diagnostic pop

// A member open for reading: decompressed into `buffer`, or read in place
// from the host file `f` at `start`.
struct OXRFile : File {
  uint position;
  uint size;
  byte* buffer;
  File* f;
  uint start;

  static void Destruct(void* instance);
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(OXRFile) == 40 && offsetof(OXRFile, position) == 20 &&
                  offsetof(OXRFile, buffer) == 28 && offsetof(OXRFile, start) == 36,
              "OXRFile is File plus 20 bytes");
#pragma GCC diagnostic pop

// The state of a folder listing.
struct OXRDir {
  char path[800];  // "<archive>folder"
  File* f;         // one reference
  uint next;       // the entry to report next
};

static_assert(sizeof(OXRDir) == 808, "OXRDir is the registered 808-byte record");

// Registered by RegisterModule_OXRArchive; null until then.
extern com::Class* class_OXRArchive;
extern com::Class* class_OXRArchiveDir;
extern com::Class* class_OXRFile;
extern com::Class* class_OXRFileSystem;

// The file system's OpenArchive and QuerySize, behind ArchiveOpen and ArchiveQuerySize.
Archive* OXRFileSystem_OpenArchive(const char* fileName, uint flags);
bool OXRFileSystem_QuerySize(const char* fileName, FileSize* size);

}  // namespace ovrin::sys
