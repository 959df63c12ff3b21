// The byte stream of the whole system and the file-system functions that
// open one from a path.
//
// Every reader and writer of the runtime works on a File and never on the
// platform's file calls, so the same code reads a disk file, an archive
// member, a memory buffer, a buffered file, a pipe or a remote file. File's
// own slot bodies work on two stdio streams; subclasses (BufferedFile,
// TempFile, archive members, pipes, network files) replace the slots and
// leave the two streams alone.
//
// One path syntax serves every file function:
//   "<archive>member"  a member of the archive named up to the last '>'
//   ":member"          a member of the archive appended to the executable
//   "http://..."       a network address
//   "/"                the list of drives
//   "\\\\"             the servers of the network; "\\\\server" its shares
//   anything else      a platform path (drive, UNC or relative)
#pragma once

#include <cstdio>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "sys/String.h"
#include "sys/Time.h"
#include "sys/forward.h"

namespace ovrin::sys {

// A byte count; registered as a unit over "uint" with its own text form.
using FileSize = uint;

enum FileSeekMode : int32_t { start = 0, current = 1, end = 2 };

// read and write each open one direction; readWrite needs an existing file,
// writeRead empties or creates it, append and appendRead write at the end.
// Where the run-time library's read and write are in sight too, name the
// values FileOpenMode::read and FileOpenMode::write.
enum FileOpenMode : int32_t {
  read = 1,
  write = 2,
  append = 3,
  readWrite = 4,
  writeRead = 5,
  appendRead = 6
};

struct File : com::IOChannel {
  FILE* input;   // where reading happens; null when not opened for reading
  FILE* output;  // where writing happens; may be the same stream as input

  // The virtual slots (12 to 23), called through the file's own table so
  // that every subclass is served.
  bool Seek(int pos, FileSeekMode mode);
  uint Tell();
  // Whole items transferred; 0 for an item size of 0.
  int Read(void* buffer, uint size, uint count);
  int Write(const void* buffer, uint size, uint count);
  // False at the end of input; *ch (when not null) receives the byte otherwise.
  bool Getc(char* ch);
  bool Putc(char ch);
  bool Puts(const char* string);
  bool Eof();
  bool Truncate(FileSize size);
  uint GetSize();
  void CloseInput();
  void CloseOutput();

  // Methods without slots; all but Flush work through the slots above.
  bool Flush();
  // A line without its CR and LF; a line longer than max - 1 comes in pieces.
  bool GetLine(char* string, int max);
  // One token; separators are CR, LF, space, comma and tab, and double
  // quotes group separators into a token. False when the input ended on it.
  bool GetString(char* string, int max);
  int GetValue();
  uint GetHexValue();
  double GetDouble();
  float GetFloat();
  // Formats into MAX_F_STRING bytes (longer output is cut) and Puts it:
  // the length written, or 0 when Puts failed.
  int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Properties "input" and "output": the setters fire the self-watchers.
  void* GetInput() const { return input; }
  void* GetOutput() const { return output; }
  void SetInput(void* stream);
  void SetOutput(void* stream);

  // Closes what is still open.
  static void Destruct(void* instance);
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(File) == 20 && offsetof(File, input) == 12 && offsetof(File, output) == 16,
              "File is the channel header plus two stream pointers");
#pragma GCC diagnostic pop

// File's slots, in slot order, as (name, declaration, signature). A subclass
// fills the ones it implements:
//   FileBodies bodies;
//   bodies.Read = TempFile_Read;
//   tempFile.Fill(bodies);
#define OVRIN_FILE_SLOTS(SLOT)                                                              \
  SLOT(Seek, "bool Seek(int pos, ovrin::sys::FileSeekMode mode)", bool(File*, int, FileSeekMode)) \
  SLOT(Tell, "unsigned int Tell(void)", uint(File*))                                        \
  SLOT(Read, "int Read(void * buffer, unsigned int size, unsigned int count)",              \
       int(File*, void*, uint, uint))                                                       \
  SLOT(Write, "int Write(void * buffer, unsigned int size, unsigned int count)",            \
       int(File*, const void*, uint, uint))                                                 \
  SLOT(Getc, "bool Getc(char * ch)", bool(File*, char*))                                    \
  SLOT(Putc, "bool Putc(char ch)", bool(File*, char))                                       \
  SLOT(Puts, "bool Puts(const char * string)", bool(File*, const char*))                    \
  SLOT(Eof, "bool Eof(void)", bool(File*))                                                  \
  SLOT(Truncate, "bool Truncate(ovrin::sys::FileSize size)", bool(File*, FileSize))         \
  SLOT(GetSize, "unsigned int GetSize(void)", uint(File*))                                  \
  SLOT(CloseInput, "void CloseInput(void)", void(File*))                                    \
  SLOT(CloseOutput, "void CloseOutput(void)", void(File*))
OVRIN_SLOT_BODIES(FileBodies, OVRIN_FILE_SLOTS)

// ---- File systems, attributes, listings ----

// One bit each, in registered order.
struct FileAttribs {
  uint isFile : 1;     // an existing file (FileExists and archive look-ups)
  uint isArchive : 1;  // the platform's archive attribute
  uint isHidden : 1;
  uint isReadOnly : 1;
  uint isSystem : 1;
  uint isTemporary : 1;
  uint isDirectory : 1;  // a directory, drive, server, share or archive folder
  uint isDrive : 1;      // an entry of the drive list
  uint isCDROM : 1;
  uint isRemote : 1;  // a network drive
  uint isRemovable : 1;
  uint isServer : 1;
  uint isShare : 1;
};

static_assert(sizeof(FileAttribs) == 4, "FileAttribs is one 32-bit word of bits");

struct FileStats {
  FileAttribs attribs;
  FileSize size;
  SecSince1970 accessed;
  SecSince1970 modified;
  SecSince1970 created;
};

static_assert(sizeof(FileStats) == 20 && offsetof(FileStats, size) == 4 &&
                  offsetof(FileStats, accessed) == 8 && offsetof(FileStats, modified) == 12 &&
                  offsetof(FileStats, created) == 16,
              "FileStats is five 32-bit fields in registered order");

struct Dir;

// The current entry of a listing. Archive file systems fill stats, name and
// path of the entries they yield.
struct FileDesc {
  FileStats stats;
  char name[MAX_FILENAME];
  char path[MAX_LOCATION];
  com::Class* fileSystem;  // the file system serving an archive listing; null otherwise
  Dir* dir;                // the platform listing's state; null for archive listings
};

static_assert(offsetof(FileDesc, name) == 20 && offsetof(FileDesc, path) == 294 &&
                  offsetof(FileDesc, fileSystem) == 1092 && offsetof(FileDesc, dir) == 1096 &&
                  sizeof(FileDesc) == 1100,
              "FileDesc fields in registered order");

// Lists a directory, an archive folder, the drives, the network's servers or
// a server's shares:
//   FileListing listing{directory, "png, jpg"};
//   while (listing.Find()) use(listing.GetName(), listing.GetPath(), listing.GetStats());
// The caller keeps directory and extensions alive while listing.
struct FileListing {
  const char* directory;
  const char* extensions;  // tokens of letters, digits and '_'; null lists everything
  FileDesc* desc;          // the current entry; null before the first Find and after the end

  bool Find();
  void Stop();
  const char* GetName() const;
  const char* GetPath() const;
  FileStats GetStats() const;
};

static_assert(sizeof(FileListing) == 12, "FileListing is three pointers");

// The archive file system's class-level operations (slots 10 to 19 of the
// class "ovrin::sys::FileSystem"): called through the implementing class's
// own table, without an instance. FileSystem's own bodies answer as an
// archive that is not there.
#define OVRIN_FILE_SYSTEM_SLOTS(SLOT)                                                             \
  SLOT(Open,                                                                                      \
       "ovrin::sys::File ::Open(char * archive, char * name, ovrin::sys::FileOpenMode mode)",     \
       File*(const char*, const char*, FileOpenMode))                                             \
  SLOT(Exists, "ovrin::sys::FileAttribs ::Exists(char * archive, char * fileName)",               \
       FileAttribs(const char*, const char*))                                                     \
  SLOT(GetSize, "bool ::GetSize(char * archive, char * fileName, ovrin::sys::FileSize * size)",   \
       bool(const char*, const char*, FileSize*))                                                 \
  SLOT(Stats, "bool ::Stats(char * archive, char * fileName, ovrin::sys::FileStats stats)",       \
       bool(const char*, const char*, FileStats*))                                                \
  SLOT(FixCase, "void ::FixCase(char * archive, char * fileName)", void(const char*, char*))      \
  SLOT(Find, "bool ::Find(ovrin::sys::FileDesc file, char * archive, char * name)",               \
       bool(FileDesc*, const char*, const char*))                                                 \
  SLOT(FindNext, "bool ::FindNext(ovrin::sys::FileDesc file)", bool(FileDesc*))                   \
  SLOT(CloseDir, "void ::CloseDir(ovrin::sys::FileDesc file)", void(FileDesc*))                   \
  SLOT(OpenArchive,                                                                               \
       "ovrin::sys::Archive ::OpenArchive(char * fileName, ovrin::sys::ArchiveOpenFlags create)", \
       Archive*(const char*, uint))                                                               \
  SLOT(QuerySize, "bool ::QuerySize(char * fileName, ovrin::sys::FileSize * size)",               \
       bool(const char*, FileSize*))
OVRIN_SLOT_BODIES(FileSystemBodies, OVRIN_FILE_SYSTEM_SLOTS)

// Registered by RegisterModule_File; null until then.
extern com::Class* class_File;
extern com::Class* class_FileSystem;

// ---- File-system functions ----

// A new File (release it with oInstance_DecRef), or null.
File* FileOpen(const char* fileName, FileOpenMode mode);
// The attributes of what the path names; all zero when nothing is there.
FileAttribs FileExists(const char* fileName);
bool FileGetSize(const char* fileName, FileSize* size);
bool FileGetStats(const char* fileName, FileStats* stats);
// Rewrites the path in place with the letter case the names really have.
void FileFixCase(char* file);
// Sets the length, creating a missing file.
bool FileTruncate(const char* fileName, FileSize size);
// Only the hidden and read-only bits are applied; always true.
bool FileSetAttribs(const char* fileName, FileAttribs attribs);
// A time of 0 stands for now.
bool FileSetTime(const char* fileName, TimeStamp created, TimeStamp accessed, TimeStamp modified);

}  // namespace ovrin::sys
