// The abstract resource archive: an open archive (Archive) and an open
// folder of it (ArchiveDir), both reached through their virtual slots so that
// callers never depend on the one format that implements them.
//
//   Archive* archive = ArchiveOpen("data.oxr", ArchiveOpenFlags{1, 0});
//   ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
//   root->Add("logo.png", "art/logo.png", replace, 9, nullptr);
//   oInstance_DecRef(root);     // folders before their archive
//   oInstance_DecRef(archive);
#pragma once

#include "com/registration.h"
#include "sys/File.h"
#include "sys/forward.h"

namespace ovrin::sys {

enum ArchiveAddMode : int32_t {
  replace = 0,      // add, replacing a member of the same name
  refresh = 1,      // only replace members that exist and differ
  update = 2,       // add, or replace a member that differs
  readOnlyDir = 3,  // folders are not rewritten; members are added without looking for an old one
};

struct ArchiveOpenFlags {
  uint writeAccess : 1;  // open for modification, creating the archive when needed
  uint buffered : 1;     // the host through a BufferedFile; all free space recovered on opening
};

static_assert(sizeof(ArchiveOpenFlags) == 4, "ArchiveOpenFlags is one 32-bit word of bits");

struct Archive : com::Instance {
  FileSize totalSize;  // the uncompressed sizes of the file members, as the header records them

  // Properties: the setter of totalSize fires its watchers; bufferSize and
  // bufferRead are set through the virtual slots.
  FileSize GetTotalSize() const { return totalSize; }
  void SetTotalSize(FileSize value);
  void SetBufferSizeProperty(uint value) { SetBufferSize(value); }
  void SetBufferReadProperty(uint value) { SetBufferRead(value); }

  // The virtual slots (10 to 16). A folder object refers to its archive
  // without a reference: release folders before the archive.
  ArchiveDir* OpenDirectory(const char* name, FileStats* stats, ArchiveAddMode addMode);
  bool Clear();
  File* FileOpen(const char* fileName);
  FileAttribs FileExists(const char* fileName);
  File* FileOpenAtPosition(uint position);
  void SetBufferSize(uint bufferSize);
  void SetBufferRead(uint bufferRead);
};

OVRIN_ASSERT_LAYOUT(sizeof(Archive) == 16 && offsetof(Archive, totalSize) == 12,
                    "Archive is the instance header plus totalSize");

struct ArchiveDir : com::Instance {
  // The virtual slots (10 to 17). Paths given to OpenDirectory, FileOpen and
  // FileExists may cross folders; the others take a name within this folder.
  // The Add calls return the new member's position, 0 when nothing was added;
  // `compression` is a zlib level (0 stores) and `ratio`, when given, gets
  // the compressed size in thousandths of the uncompressed size.
  ArchiveDir* OpenDirectory(const char* name, FileStats* stats, ArchiveAddMode addMode);
  uint AddFromFile(const char* name, File* input, FileStats* stats, ArchiveAddMode addMode,
                   int compression, int* ratio);
  uint AddFromFileAtPosition(uint position, const char* name, File* input, FileStats* stats,
                             ArchiveAddMode addMode, int compression, int* ratio);
  bool Delete(const char* fileName);
  bool Move(const char* name, ArchiveDir* to);
  bool Rename(const char* name, const char* newName);
  File* FileOpen(const char* fileName);
  FileAttribs FileExists(const char* fileName);

  // Adds the disk or archive file at `path` under `name`, with its stats.
  bool Add(const char* name, const char* path, ArchiveAddMode addMode, int compression,
           int* ratio);
};

static_assert(sizeof(ArchiveDir) == 12, "ArchiveDir has no data of its own");

// The slots of Archive and of ArchiveDir, in slot order, as (name,
// declaration, signature); an archive format fills them all.
#define OVRIN_ARCHIVE_SLOTS(SLOT)                                                           \
  SLOT(OpenDirectory,                                                                       \
       "ovrin::sys::ArchiveDir OpenDirectory(char * name, ovrin::sys::FileStats stats, "    \
       "ovrin::sys::ArchiveAddMode addMode)",                                               \
       ArchiveDir*(Archive*, const char*, FileStats*, ArchiveAddMode))                      \
  SLOT(Clear, "bool Clear(void)", bool(Archive*))                                           \
  SLOT(FileOpen, "ovrin::sys::File FileOpen(char * fileName)", File*(Archive*, const char*)) \
  SLOT(FileExists, "ovrin::sys::FileAttribs FileExists(char * fileName)",                   \
       FileAttribs(Archive*, const char*))                                                  \
  SLOT(FileOpenAtPosition, "ovrin::sys::File FileOpenAtPosition(unsigned int position)",    \
       File*(Archive*, uint))                                                               \
  SLOT(SetBufferSize, "void SetBufferSize(unsigned int bufferSize)", void(Archive*, uint))  \
  SLOT(SetBufferRead, "void SetBufferRead(unsigned int bufferRead)", void(Archive*, uint))
OVRIN_SLOT_BODIES(ArchiveBodies, OVRIN_ARCHIVE_SLOTS)

#define OVRIN_ARCHIVE_DIR_SLOTS(SLOT)                                                       \
  SLOT(OpenDirectory,                                                                       \
       "ovrin::sys::ArchiveDir OpenDirectory(char * name, ovrin::sys::FileStats stats, "    \
       "ovrin::sys::ArchiveAddMode addMode)",                                               \
       ArchiveDir*(ArchiveDir*, const char*, FileStats*, ArchiveAddMode))                   \
  SLOT(AddFromFile,                                                                         \
       "unsigned int AddFromFile(char * name, ovrin::sys::File input, "                     \
       "ovrin::sys::FileStats stats, ovrin::sys::ArchiveAddMode addMode, "                  \
       "int compression, int * ratio)",                                                     \
       uint(ArchiveDir*, const char*, File*, FileStats*, ArchiveAddMode, int, int*))        \
  SLOT(AddFromFileAtPosition,                                                               \
       "unsigned int AddFromFileAtPosition(unsigned int position, char * name, "            \
       "ovrin::sys::File input, ovrin::sys::FileStats stats, "                              \
       "ovrin::sys::ArchiveAddMode addMode, int compression, int * ratio)",                 \
       uint(ArchiveDir*, uint, const char*, File*, FileStats*, ArchiveAddMode, int, int*))  \
  SLOT(Delete, "bool Delete(char * fileName)", bool(ArchiveDir*, const char*))              \
  SLOT(Move, "bool Move(char * name, ovrin::sys::ArchiveDir to)",                           \
       bool(ArchiveDir*, const char*, ArchiveDir*))                                         \
  SLOT(Rename, "bool Rename(char * name, char * newName)",                                  \
       bool(ArchiveDir*, const char*, const char*))                                         \
  SLOT(FileOpen, "ovrin::sys::File FileOpen(char * fileName)", File*(ArchiveDir*, const char*)) \
  SLOT(FileExists, "ovrin::sys::FileAttribs FileExists(char * fileName)",                   \
       FileAttribs(ArchiveDir*, const char*))
OVRIN_SLOT_BODIES(ArchiveDirBodies, OVRIN_ARCHIVE_DIR_SLOTS)

// Registered by RegisterModule_Archive; null until then.
extern com::Class* class_Archive;
extern com::Class* class_ArchiveDir;
extern com::PropertyGlobals property_Archive_totalSize;

// An open archive (release it with oInstance_DecRef), or null. A null file
// name opens a new archive in memory.
Archive* ArchiveOpen(const char* fileName, ArchiveOpenFlags flags);
// True, with the header's total size, when the file holds an archive.
bool ArchiveQuerySize(const char* fileName, FileSize* size);

}  // namespace ovrin::sys
