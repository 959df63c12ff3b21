#include "sys/OXRArchive.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/BufferedFile.h"
#include "sys/TempFile.h"

namespace ovrin::sys {

com::Class* class_OXRArchive;
com::Class* class_OXRArchiveDir;
com::Class* class_OXRFile;
com::Class* class_OXRFileSystem;

namespace {

constexpr uint entrySize = sizeof(OXREntry);
constexpr uint folderHeaderSize = 8;
constexpr uint maxNameLen = 287;
constexpr uint addPiece = 8192;
constexpr uint movePiece = 0x400000;
constexpr uint openEnded = 0xFFFFFFFF;

struct FolderHeader {
  uint first;
  uint last;
};

// ---- Host file access ----

bool SeekTo(File* host, uint position) {
  return host->Seek(static_cast<int>(position), FileSeekMode::start);
}

bool ReadExactly(File* host, void* data, uint size) {
  return size == 0 || host->Read(data, 1, size) == static_cast<int>(size);
}

bool ReadAt(File* host, uint position, void* data, uint size) {
  return SeekTo(host, position) && ReadExactly(host, data, size);
}

// Every write of a writer goes through here, and none lands before the
// archive's header, whatever a damaged directory says: those bytes are the
// host's own (the program that carries the archive).
bool WriteAt(OXRArchive* archive, uint position, const void* data, uint size) {
  if (position < archive->archiveStart || uint64{position} + size > uint64{openEnded} + 1)
    return false;
  File* host = archive->f;
  return SeekTo(host, position) && (size == 0 || host->Write(data, 1, size) == static_cast<int>(size));
}

bool WriteUint(OXRArchive* archive, uint position, uint value) {
  return WriteAt(archive, position, &value, 4);
}

bool ReadFolderHeader(File* host, uint position, FolderHeader* header) {
  if (ReadAt(host, position, header, folderHeaderSize)) return true;
  *header = FolderHeader{};
  return false;
}

File* Hold(File* file) {
  if (file) com::oInstance_IncRef(file);
  return file;
}

// A link is followed at most this many times in one list: more steps than
// the host could hold entries means the links run in a circle.
uint WalkBudget(File* host) { return host->GetSize() / entrySize + 1; }

// The stored names "/" and "\" are one name.
void NormaliseName(char* name) {
  if (!strcmp(name, "/")) strcpy(name, "\\");
}

// ---- Entries ----

// An entry as a walk reads it. Names longer than maxNameLen are held cut and
// never match a search.
struct EntryRead {
  uint position;
  OXREntry entry;
  char name[maxNameLen + 1];
  bool nameFits;

  bool IsFolder() const { return entry.type == ENTRY_FOLDER; }
  uint NameEnd() const { return position + entrySize + entry.nameLen; }
  uint PayloadLength() const {
    if (IsFolder()) return folderHeaderSize;
    return entry.cSize ? entry.cSize : entry.size;
  }
  uint Extent() const { return entrySize + entry.nameLen + PayloadLength(); }
};

uint64 StoredExtent(const OXREntry& entry) {
  uint64 payload = entry.type == ENTRY_FOLDER ? folderHeaderSize
                   : entry.cSize              ? entry.cSize
                                              : entry.size;
  return uint64{entrySize} + entry.nameLen + payload;
}

// Reads the entry at `position` and leaves the host at its payload. An entry
// of unknown type or whose extent reaches past the host's end is not read.
bool ReadEntry(File* host, uint position, EntryRead* read) {
  if (position == 0 || !ReadAt(host, position, &read->entry, entrySize)) return false;
  const OXREntry& entry = read->entry;
  if (entry.type != ENTRY_FILE && entry.type != ENTRY_FOLDER) return false;
  if (position + StoredExtent(entry) > host->GetSize()) return false;
  read->position = position;
  read->nameFits = entry.nameLen <= maxNameLen;
  uint held = read->nameFits ? entry.nameLen : maxNameLen;
  if (!ReadExactly(host, read->name, held)) return false;
  read->name[held] = 0;
  NormaliseName(read->name);
  return SeekTo(host, read->NameEnd());
}

bool NameMatches(const EntryRead& read, const char* name) {
  return read.nameFits && !_stricmp(read.name, name);
}

// The first entry of the list starting at `first` named `name`.
bool FindInList(File* host, uint first, const char* name, EntryRead* found) {
  uint budget = WalkBudget(host);
  for (uint position = first; position && budget--; position = found->entry.next) {
    if (!ReadEntry(host, position, found)) return false;
    if (NameMatches(*found, name)) return true;
  }
  return false;
}

// Splits the first component off `path`, with "/" read as "\".
void SplitComponent(const char* path, char* part, char* rest) {
  SplitDirectory(path, part, rest);
  NormaliseName(part);
}

FileAttribs AttribsOf(const EntryRead& read) {
  FileAttribs attribs{};
  if (read.IsFolder())
    attribs.isDirectory = 1;
  else
    attribs.isFile = 1;
  return attribs;
}

// Walks a member path from a folder whose list starts at `first`. `stored`,
// when given, gets each component as stored appended.
FileAttribs LookUpFromList(File* host, uint first, const char* path, EntryRead* found,
                           char* stored) {
  FileAttribs none{};
  if (!path || !*path) {
    none.isDirectory = 1;
    return none;
  }
  if (strlen(path) >= MAX_LOCATION) return none;
  char remaining[MAX_LOCATION];
  strcpy(remaining, path);
  for (;;) {
    if (!first) return none;
    char part[MAX_FILENAME];
    char rest[MAX_LOCATION];
    SplitComponent(remaining, part, rest);
    if (!FindInList(host, first, part, found)) return none;
    if (stored) PathCat(stored, found->name);
    if (!*rest) return AttribsOf(*found);
    // Below a file there is no folder header to walk.
    if (!found->IsFolder()) return none;
    FolderHeader header;
    if (!ReadFolderHeader(host, found->NameEnd(), &header)) return none;
    first = header.first;
    strcpy(remaining, rest);
  }
}

// The same from the folder header at `folder`.
FileAttribs LookUp(File* host, uint folder, const char* path, EntryRead* found, char* stored) {
  FolderHeader header;
  ReadFolderHeader(host, folder, &header);
  return LookUpFromList(host, header.first, path, found, stored);
}

// ---- Member files ----

OXRFile* AsMember(File* file) { return static_cast<OXRFile*>(file); }

// The inflated bytes of a compressed payload, read and inflated in pieces:
// memory grows with the bytes the stream really produces, never with the
// size the entry states, and a stream that does not end at exactly that size
// is refused.
struct Inflation {
  static constexpr uint piece = 65536;
  z_stream stream{};
  byte* out = nullptr;
  uint produced = 0;
  uint allocated = 0;
  uint stated;
  int status = Z_OK;

  explicit Inflation(uint statedSize) : stated(statedSize) {}
  ~Inflation() { com::oSystem_Delete(out); }
  Inflation(const Inflation&) = delete;
  Inflation& operator=(const Inflation&) = delete;

  // Room for at least one more byte, up to the stated size (one byte for an
  // empty member, so that a stream producing anything shows).
  bool Grow() {
    uint64 wanted = allocated ? uint64{allocated} * 2 : piece;
    uint size = wanted < stated ? static_cast<uint>(wanted) : stated;
    if (size == 0) size = 1;
    if (size <= allocated) return false;
    byte* grown = static_cast<byte*>(com::oSystem_Renew(out, size));
    if (!grown) return false;
    out = grown;
    allocated = size;
    return true;
  }

  // Bytes after the end of the stream are ignored.
  bool Feed(byte* in, uint count) {
    stream.next_in = in;
    stream.avail_in = count;
    while (status != Z_STREAM_END && stream.avail_in) {
      if (produced == allocated && !Grow()) return false;
      stream.next_out = out + produced;
      stream.avail_out = allocated - produced;
      status = inflate(&stream, Z_NO_FLUSH);
      produced = allocated - stream.avail_out;
      if (status != Z_OK && status != Z_STREAM_END) return false;
    }
    return true;
  }

  bool Run(File* host, uint position, uint packedSize) {
    // inflateInit2 rather than uncompress: the font library's static archive
    // exports an inflateInit_ of its own, which the link may take over zlib's.
    if (inflateInit2(&stream, MAX_WBITS) != Z_OK) return false;
    byte in[4096];
    bool sound = SeekTo(host, position);
    for (uint left = packedSize; sound && left;) {
      uint count = left < sizeof in ? left : sizeof in;
      sound = ReadExactly(host, in, count) && Feed(in, count);
      left -= count;
    }
    inflateEnd(&stream);
    return sound && status == Z_STREAM_END && produced == stated;
  }
};

// Inflates the payload of a compressed entry whole into a new block (null
// for an empty member); false when it cannot be had whole.
bool InflatePayload(File* host, const EntryRead& read, byte** out, uint* size) {
  Inflation inflation(read.entry.size);
  *out = nullptr;
  *size = 0;
  if (!inflation.Run(host, read.NameEnd(), read.entry.cSize)) return false;
  *out = inflation.out;
  *size = inflation.produced;
  inflation.out = nullptr;
  return true;
}

// A member file for the entry; a stored one reads in place from the host and
// holds its own reference to it. Null when a compressed payload is damaged.
File* OpenMember(File* host, const EntryRead& read) {
  if (!class_OXRFile) return nullptr;
  byte* buffer = nullptr;
  uint size = read.IsFolder() ? 0 : read.entry.size;
  bool compressed = !read.IsFolder() && read.entry.cSize;
  if (compressed && !InflatePayload(host, read, &buffer, &size)) return nullptr;
  OXRFile* member = static_cast<OXRFile*>(com::oInstance_New(class_OXRFile));
  if (!member) {
    com::oSystem_Delete(buffer);
    return nullptr;
  }
  member->size = size;
  member->buffer = buffer;
  if (!compressed) {
    member->start = read.NameEnd();
    member->f = Hold(host);
    SeekTo(host, member->start);
  }
  return member;
}

bool Member_Seek(File* file, int pos, FileSeekMode mode) {
  OXRFile* member = AsMember(file);
  int64 target;
  switch (mode) {
    case FileSeekMode::start:
      target = pos;
      break;
    case FileSeekMode::current:
      target = int64{member->position} + pos;
      break;
    case FileSeekMode::end:
      if (pos >= 0) return false;
      target = int64{member->size} + pos;
      break;
    default:
      return false;
  }
  if (target < 0 || target > member->size) return false;
  member->position = static_cast<uint>(target);
  return member->f ? SeekTo(member->f, member->start + member->position) : true;
}

uint Member_Tell(File* file) { return AsMember(file)->position; }

int Member_Read(File* file, void* data, uint itemSize, uint count) {
  OXRFile* member = AsMember(file);
  if (itemSize == 0) return 0;
  uint left = member->size - member->position;
  uint items = count < left / itemSize ? count : left / itemSize;
  if (items == 0) return 0;
  if (member->f) {
    if (!SeekTo(member->f, member->start + member->position)) return 0;
    int delivered = member->f->Read(data, itemSize, items);
    if (delivered > 0) member->position += static_cast<uint>(delivered) * itemSize;
    return delivered > 0 ? delivered : 0;
  }
  memcpy(data, member->buffer + member->position, items * itemSize);
  member->position += items * itemSize;
  return static_cast<int>(items);
}

int Member_Write(File*, const void*, uint, uint) { return 0; }

bool Member_Putc(File*, char) { return false; }

bool Member_Puts(File*, const char*) { return false; }

bool Member_Getc(File* file, char* ch) {
  OXRFile* member = AsMember(file);
  if (member->position >= member->size) return false;
  if (!member->f) {
    char byte = static_cast<char>(member->buffer[member->position++]);
    if (ch) *ch = byte;
    return true;
  }
  if (!SeekTo(member->f, member->start + member->position)) return false;
  member->position++;
  return member->f->Getc(ch);
}

bool Member_Eof(File* file) {
  OXRFile* member = AsMember(file);
  if (member->position >= member->size) return true;
  return member->f ? member->f->Eof() : false;
}

uint Member_GetSize(File* file) { return AsMember(file)->size; }

void Member_CloseInput(File* file) {
  if (File* host = AsMember(file)->f) host->CloseInput();
}

void Member_CloseOutput(File* file) {
  if (File* host = AsMember(file)->f) host->CloseOutput();
}

// ---- Finding an archive in its host ----

bool IsRecognised(const OXRHeader& header) {
  return !memcmp(header.recognition, oxrRecognition, sizeof oxrRecognition);
}

// Where an archive lies in `host`. `length` gets the archive's length as its
// trailer gives it, or the host's size for an archive found at offset 0.
struct ArchivePlace {
  uint start;
  uint length;
  OXRHeader header;
};

bool FindAtStart(File* host, ArchivePlace* place) {
  if (!ReadAt(host, 0, &place->header, sizeof(OXRHeader)) || !IsRecognised(place->header))
    return false;
  place->start = 0;
  place->length = host->GetSize();
  return true;
}

bool FindThroughTrailer(File* host, ArchivePlace* place) {
  uint hostSize = host->GetSize();
  uint length = 0;
  if (hostSize < sizeof(OXRHeader) + 4 || !ReadAt(host, hostSize - 4, &length, 4)) return false;
  if (length < sizeof(OXRHeader) + 4 || length > hostSize) return false;
  uint start = hostSize - length;
  if (!ReadAt(host, start, &place->header, sizeof(OXRHeader)) || !IsRecognised(place->header))
    return false;
  place->start = start;
  place->length = length;
  return true;
}

// Readers look at the host's start first; writers trust a trailer first.
bool FindArchive(File* host, bool trailerFirst, ArchivePlace* place) {
  if (trailerFirst) return FindThroughTrailer(host, place) || FindAtStart(host, place);
  return FindAtStart(host, place) || FindThroughTrailer(host, place);
}

// The host of an archive path, opened for reading, with `root` at its root
// folder header. ":name" names the file of the loaded module `name` (the
// running executable for an empty name).
File* OpenArchiveFile(const char* archive, uint* root, OXRHeader* header = nullptr) {
  char hostName[MAX_LOCATION];
  if (!archive || strlen(archive) >= sizeof hostName) return nullptr;
  if (archive[0] == ':') {
    if (!com::LocateModule(archive + 1, hostName)) return nullptr;
  } else {
    strcpy(hostName, archive);
  }
  File* host = Hold(ovrin::sys::FileOpen(hostName, FileOpenMode::read));
  if (!host) return nullptr;
  ArchivePlace place;
  if (!FindArchive(host, false, &place)) {
    com::oInstance_DecRef(host);
    return nullptr;
  }
  *root = place.start + sizeof(OXRHeader);
  if (header) *header = place.header;
  SeekTo(host, *root);
  return host;
}

// ---- Free space ----

FreeBlock* FirstBlock(OXRArchive* archive) { return static_cast<FreeBlock*>(archive->freeBlocks.first); }

void AddBlock(OXRArchive* archive, FreeBlock* after, uint start, uint end) {
  FreeBlock* block = static_cast<FreeBlock*>(com::oSystem_New0(sizeof(FreeBlock)));
  if (!block) return;
  block->start = start;
  block->end = end;
  archive->freeBlocks.Insert(after, block);
}

void SeedFreeSpace(OXRArchive* archive, uint start) {
  archive->freeBlocks.Free(nullptr);
  archive->freeBlocks.Clear();
  AddBlock(archive, nullptr, start, openEnded);
}

uint UsedEnd(OXRArchive* archive) {
  FreeBlock* last = static_cast<FreeBlock*>(archive->freeBlocks.last);
  return last ? last->start : 0;
}

// First fit; 0 when the size does not fit below 4 GB.
uint Allocate(OXRArchive* archive, uint64 size) {
  for (FreeBlock* block = FirstBlock(archive); block; block = block->next) {
    uint64 room = uint64{block->end} - block->start + 1;
    if (room < size || uint64{block->start} + size > openEnded) continue;
    uint start = block->start;
    if (room == size)
      archive->freeBlocks.Delete(block);
    else
      block->start += static_cast<uint>(size);
    return start;
  }
  return 0;
}

// Gives an extent back, merged with every free block it touches or
// overlaps, so that the list stays ascending and disjoint whatever it is given.
void FreeRange(OXRArchive* archive, uint start, uint size) {
  if (size == 0) return;
  uint64 wanted = uint64{start} + size - 1;
  uint last = wanted < openEnded ? static_cast<uint>(wanted) : openEnded;
  FreeBlock* previous = nullptr;
  FreeBlock* block = FirstBlock(archive);
  while (block && uint64{block->end} + 1 < start) {
    previous = block;
    block = block->next;
  }
  if (!block || uint64{block->start} > uint64{last} + 1) {
    AddBlock(archive, previous, start, last);
    return;
  }
  if (start < block->start) block->start = start;
  if (last > block->end) block->end = last;
  while (block->next && uint64{block->next->start} <= uint64{block->end} + 1) {
    FreeBlock* following = block->next;
    if (following->end > block->end) block->end = following->end;
    archive->freeBlocks.Delete(following);
  }
}

void MarkUsed(OXRArchive* archive, uint start, uint size) {
  uint a = start;
  uint b = start + size;
  for (FreeBlock* block = FirstBlock(archive); block; block = block->next) {
    if (block->end < a - 1 || block->start > b) continue;
    if (block->end > b && block->start < a - 1) {
      AddBlock(archive, block, b, block->end);
      block->end = a - 1;
    } else if (block->end > b) {
      block->start = b;
    } else if (block->start < a - 1) {
      block->end = a - 1;
    } else {
      archive->freeBlocks.Delete(block);
    }
    return;
  }
}

bool IsFree(OXRArchive* archive, uint start, uint size) {
  uint64 last = uint64{start} + size - 1;
  for (FreeBlock* block = FirstBlock(archive); block && block->start <= start; block = block->next)
    if (block->end >= last) return true;
  return false;
}

// A writer relies on the directory it finds: every entry inside the
// archive after the root folder header, clear of every other entry, every
// list linked back the way it is linked forward, folders no deeper than a
// path can reach. A directory that is not so is never written through: a
// damaged link would otherwise send a write anywhere in the host.
struct DirectorySurvey {
  OXRArchive* archive;
  uint low;   // the first byte after the root folder header
  uint high;  // the end of the bytes entries may take
  uint budget;
};

constexpr int maxFolderDepth = MAX_LOCATION / 2;

bool ClaimExtent(DirectorySurvey* survey, const EntryRead& read) {
  uint64 end = uint64{read.position} + read.Extent();
  if (read.position < survey->low || end > survey->high ||
      !IsFree(survey->archive, read.position, read.Extent()))
    return false;
  MarkUsed(survey->archive, read.position, read.Extent());
  return true;
}

// Takes every extent below the folder at `folder` out of the free space;
// false when the directory is damaged. An extent is taken before the
// folder it holds is entered, so that a folder listing itself ends.
bool ScanFreeBlocks(DirectorySurvey* survey, uint folder, int depth) {
  File* host = survey->archive->f;
  FolderHeader header;
  ReadFolderHeader(host, folder, &header);
  uint previous = 0;
  for (uint position = header.first; position;) {
    if (survey->budget-- == 0) return false;
    EntryRead read;
    if (!ReadEntry(host, position, &read) || read.entry.prev != previous ||
        !ClaimExtent(survey, read))
      return false;
    if (read.IsFolder() &&
        (depth == maxFolderDepth || !ScanFreeBlocks(survey, read.NameEnd(), depth + 1)))
      return false;
    previous = position;
    position = read.entry.next;
  }
  return header.last == previous;
}

// ---- Closing ----

uint WriteTrailer(OXRArchive* archive) {
  if (!archive->rootDir) return 0;
  uint end = UsedEnd(archive);
  uint length = end + 4 - archive->archiveStart;
  WriteUint(archive, archive->archiveStart + offsetof(OXRHeader, totalSize), archive->totalSize);
  WriteUint(archive, end, length);
  archive->f->Truncate(archive->archiveStart + length);
  return length;
}

bool AdjustPosition(OXRArchive* archive, uint* position) {
  uint64 gaps = 0;
  for (FreeBlock* block = FirstBlock(archive); block && block->start < *position; block = block->next)
    gaps += uint64{block->end} - block->start + 1;
  if (gaps == 0 || gaps > *position) return false;
  *position -= static_cast<uint>(gaps);
  return true;
}

void RewriteAdjusted(OXRArchive* archive, uint at, uint position) {
  if (AdjustPosition(archive, &position)) WriteUint(archive, at, position);
}

// Rewrites the links of the folder at `folder` and below to their places
// after the gaps are closed; nothing moves yet.
void AdjustLinks(OXRArchive* archive, uint folder, uint* budget) {
  FolderHeader header;
  if (!ReadFolderHeader(archive->f, folder, &header)) return;
  RewriteAdjusted(archive, folder, header.first);
  RewriteAdjusted(archive, folder + 4, header.last);
  for (uint position = header.first; position && (*budget)--;) {
    EntryRead read;
    if (!ReadEntry(archive->f, position, &read)) return;
    RewriteAdjusted(archive, position + offsetof(OXREntry, prev), read.entry.prev);
    RewriteAdjusted(archive, position + offsetof(OXREntry, next), read.entry.next);
    if (read.IsFolder()) AdjustLinks(archive, read.NameEnd(), budget);
    position = read.entry.next;
  }
}

bool CopyBytes(OXRArchive* archive, uint from, uint to, uint length, byte* buffer,
               uint bufferSize) {
  for (uint done = 0; done < length;) {
    uint piece = length - done < bufferSize ? length - done : bufferSize;
    if (!ReadAt(archive->f, from + done, buffer, piece) ||
        !WriteAt(archive, to + done, buffer, piece))
      return false;
    done += piece;
  }
  return true;
}

// Copies `length` bytes, lowest addresses first, through a bounded buffer.
bool MoveBytes(OXRArchive* archive, uint from, uint to, uint length) {
  if (length == 0 || from == to) return true;
  uint bufferSize = length < movePiece ? length : movePiece;
  byte* buffer = static_cast<byte*>(com::oSystem_New(bufferSize));
  bool moved = buffer && CopyBytes(archive, from, to, length, buffer, bufferSize);
  com::oSystem_Delete(buffer);
  return moved;
}

uint LargestUsedRun(OXRArchive* archive) {
  uint largest = 0;
  for (FreeBlock* block = FirstBlock(archive); block && block->next; block = block->next) {
    uint run = block->next->start - block->end - 1;
    if (run > largest) largest = run;
  }
  return largest < movePiece ? largest : movePiece;
}

void SlideDown(OXRArchive* archive, byte* buffer, uint bufferSize) {
  FreeBlock* block = FirstBlock(archive);
  while (block && block->next) {
    FreeBlock* following = block->next;
    uint from = block->end + 1;
    CopyBytes(archive, from, block->start, following->start - from, buffer, bufferSize);
    following->start -= block->end - block->start + 1;
    archive->freeBlocks.Delete(block);
    block = following;
  }
}

// The buffer is taken before any link changes, so that an archive that
// cannot be compacted is left whole, with its gaps.
void Compact(OXRArchive* archive) {
  uint bufferSize = LargestUsedRun(archive);
  if (bufferSize == 0) return;
  byte* buffer = static_cast<byte*>(com::oSystem_New(bufferSize));
  if (!buffer) return;
  uint budget = WalkBudget(archive->f);
  AdjustLinks(archive, archive->rootDir, &budget);
  SlideDown(archive, buffer, bufferSize);
  com::oSystem_Delete(buffer);
}

}  // namespace

void OXRArchive::Destruct(void* instance) {
  OXRArchive* archive = static_cast<OXRArchive*>(static_cast<com::Instance*>(instance));
  if (archive->f && archive->rootDir && archive->writeAccess) {
    Compact(archive);
    WriteTrailer(archive);
  }
  com::oInstance_DecRef(archive->f);
  archive->f = nullptr;
  archive->freeBlocks.Free(nullptr);
  archive->freeBlocks.Clear();
}

void OXRArchiveDir::Destruct(void* instance) {
  OXRArchiveDir* dir = static_cast<OXRArchiveDir*>(static_cast<com::Instance*>(instance));
  OXRArchive* archive = dir->archive;
  // Its links are already on disk: they are written as they change.
  if (dir->readOnly || !dir->position || !archive || !archive->writeAccess || !archive->f) return;
  WriteTrailer(archive);
}

void OXRFile::Destruct(void* instance) {
  OXRFile* member = static_cast<OXRFile*>(static_cast<com::Instance*>(instance));
  com::oSystem_Delete(member->buffer);
  member->buffer = nullptr;
  com::oInstance_DecRef(member->f);
  member->f = nullptr;
}

namespace {

// ---- Folders ----

OXRArchive* AsOXR(Archive* archive) { return static_cast<OXRArchive*>(archive); }
OXRArchiveDir* AsOXR(ArchiveDir* dir) { return static_cast<OXRArchiveDir*>(dir); }

bool Writable(const OXRArchiveDir* dir) {
  return dir->archive && dir->archive->writeAccess && dir->archive->f && dir->position;
}

OXRArchiveDir* NewFolderObject(OXRArchive* archive, ArchiveAddMode addMode) {
  if (!class_OXRArchiveDir) return nullptr;
  OXRArchiveDir* dir = static_cast<OXRArchiveDir*>(com::oInstance_New(class_OXRArchiveDir));
  if (!dir) return nullptr;
  dir->archive = archive;
  dir->readOnly = addMode == readOnlyDir;
  return dir;
}

void OpenAt(OXRArchiveDir* dir, uint position) {
  FolderHeader header;
  ReadFolderHeader(dir->archive->f, position, &header);
  dir->position = position;
  dir->first = header.first;
  dir->last = header.last;
}

// A folder's links live on disk and are read and written as they are used,
// so that several objects of one folder (a folder opened twice, or passed
// through on the way to a deeper one) never undo each other's changes. A
// read-only folder keeps its own copy and never writes it.
void LoadLinks(OXRArchiveDir* dir) {
  FolderHeader header;
  if (!dir->readOnly && dir->position && ReadFolderHeader(dir->archive->f, dir->position, &header)) {
    dir->first = header.first;
    dir->last = header.last;
  }
}

void StoreLinks(OXRArchiveDir* dir) {
  FolderHeader header{dir->first, dir->last};
  if (!dir->readOnly && dir->position && dir->archive->writeAccess)
    WriteAt(dir->archive, dir->position, &header, folderHeaderSize);
}

// The first entry of this folder named `name`, by the folder's own links.
uint FindEntry(OXRArchiveDir* dir, const char* name, EntryRead* found) {
  if (!dir->position || !dir->archive->f) return 0;
  LoadLinks(dir);
  return FindInList(dir->archive->f, dir->first, name, found) ? found->position : 0;
}

// Whether `position` is an entry of this folder: only such an entry may be
// unlinked from it and replaced, whatever position a caller hands in.
bool IsInFolder(OXRArchiveDir* dir, uint position, EntryRead* found) {
  if (!dir->position || !dir->archive->f) return false;
  LoadLinks(dir);
  File* host = dir->archive->f;
  uint budget = WalkBudget(host);
  for (uint at = dir->first; at && budget--; at = found->entry.next) {
    if (!ReadEntry(host, at, found)) return false;
    if (at == position) return true;
  }
  return false;
}

void LinkAtEnd(OXRArchiveDir* dir, uint position) {
  LoadLinks(dir);
  if (dir->last) WriteUint(dir->archive, dir->last + offsetof(OXREntry, next), position);
  dir->last = position;
  if (!dir->first) dir->first = position;
  StoreLinks(dir);
}

void Unlink(OXRArchiveDir* dir, const EntryRead& read) {
  LoadLinks(dir);
  OXRArchive* archive = dir->archive;
  if (read.entry.prev) WriteUint(archive, read.entry.prev + offsetof(OXREntry, next), read.entry.next);
  if (read.entry.next) WriteUint(archive, read.entry.next + offsetof(OXREntry, prev), read.entry.prev);
  if (dir->first == read.position) dir->first = read.entry.next;
  if (dir->last == read.position) dir->last = read.entry.prev;
  StoreLinks(dir);
}

// Gives the entry's extent back, and those of everything below a folder.
void FreeEntry(OXRArchive* archive, const EntryRead& read, uint* budget) {
  if (read.IsFolder()) {
    FolderHeader header;
    ReadFolderHeader(archive->f, read.NameEnd(), &header);
    for (uint position = header.first; position && (*budget)--;) {
      EntryRead child;
      if (!ReadEntry(archive->f, position, &child)) break;
      FreeEntry(archive, child, budget);
      position = child.entry.next;
    }
  }
  FreeRange(archive, read.position, read.Extent());
  archive->SetTotalSize(archive->totalSize - read.entry.size);
}

void DeleteEntry(OXRArchiveDir* dir, const EntryRead& read) {
  Unlink(dir, read);
  uint budget = WalkBudget(dir->archive->f);
  FreeEntry(dir->archive, read, &budget);
}

uint WriteNewEntry(OXRArchiveDir* dir, const OXREntry& entry, const char* name, uint payloadLength) {
  uint position = Allocate(dir->archive, uint64{entrySize} + entry.nameLen + payloadLength);
  if (!position) return 0;
  OXRArchive* archive = dir->archive;
  if (!WriteAt(archive, position, &entry, entrySize) ||
      !WriteAt(archive, position + entrySize, name, entry.nameLen)) {
    FreeRange(dir->archive, position, entrySize + entry.nameLen + payloadLength);
    return 0;
  }
  return position;
}

// Creates the folder `name` at the end of `dir`. Its empty header is written
// at once, so that a folder whose object never writes back reads as empty.
uint CreateFolderEntry(OXRArchiveDir* dir, const char* name, const FileStats* stats) {
  OXREntry entry{};
  entry.type = ENTRY_FOLDER;
  if (stats) {
    entry.created = stats->created;
    entry.modified = stats->modified;
  }
  entry.prev = dir->last;
  entry.nameLen = static_cast<uint>(strlen(name));
  uint position = WriteNewEntry(dir, entry, name, folderHeaderSize);
  if (!position) return 0;
  FolderHeader empty{};
  WriteAt(dir->archive, position + entrySize + entry.nameLen, &empty, folderHeaderSize);
  LinkAtEnd(dir, position);
  return position + entrySize + entry.nameLen;
}

ArchiveDir* Dir_OpenDirectory(ArchiveDir* self, const char* name, FileStats* stats,
                              ArchiveAddMode addMode) {
  OXRArchiveDir* dir = AsOXR(self);
  if (!name || !*name || strlen(name) >= MAX_LOCATION) return nullptr;
  char part[MAX_FILENAME];
  char rest[MAX_LOCATION];
  SplitComponent(name, part, rest);
  OXRArchiveDir* sub = NewFolderObject(dir->archive, addMode);
  if (!sub) return nullptr;
  EntryRead found;
  if (FindEntry(dir, part, &found)) {
    if (!found.IsFolder()) {
      com::oInstance_DecRef(sub);
      return nullptr;
    }
    OpenAt(sub, found.NameEnd());
    if (!*rest && stats && Writable(dir)) {
      WriteUint(dir->archive, found.position + offsetof(OXREntry, created), stats->created);
      WriteUint(dir->archive, found.position + offsetof(OXREntry, modified), stats->modified);
    }
  } else if (addMode != refresh && Writable(dir)) {
    uint header = CreateFolderEntry(dir, part, *rest ? nullptr : stats);
    if (header) sub->position = header;
  }
  if (!*rest) return sub;
  ArchiveDir* deeper = Dir_OpenDirectory(sub, rest, stats, addMode);
  com::oInstance_DecRef(sub);
  return deeper;
}

File* Dir_FileOpen(ArchiveDir* self, const char* fileName) {
  OXRArchiveDir* dir = AsOXR(self);
  if (!dir->position || !dir->archive->f) return nullptr;
  LoadLinks(dir);
  EntryRead found;
  if (!LookUpFromList(dir->archive->f, dir->first, fileName, &found, nullptr).isFile)
    return nullptr;
  return OpenMember(dir->archive->f, found);
}

FileAttribs Dir_FileExists(ArchiveDir* self, const char* fileName) {
  OXRArchiveDir* dir = AsOXR(self);
  if (!dir->position || !dir->archive->f) return FileAttribs{};
  LoadLinks(dir);
  EntryRead found;
  return LookUpFromList(dir->archive->f, dir->first, fileName, &found, nullptr);
}

// ---- Adding members ----

bool SameMember(const FileStats& stats, const OXREntry& entry) {
  return stats.size == entry.size && stats.modified == entry.modified &&
         stats.created == entry.created;
}

// What an add finds in the folder decides whether it goes ahead.
bool ShouldAdd(ArchiveAddMode addMode, const EntryRead* existing, const FileStats& stats,
               bool* replaceOld) {
  bool same = existing && SameMember(stats, existing->entry);
  *replaceOld = false;
  switch (addMode) {
    case replace:
      *replaceOld = existing != nullptr;
      return true;
    case refresh:
      *replaceOld = true;
      return existing && !same;
    case update:
      *replaceOld = existing != nullptr;
      return !same;
    default:
      return true;
  }
}

// The member's bytes compressed whole, or null when it is to be stored.
// `read` gets the input's bytes when they had to be read first.
byte* Compress(File* input, uint size, int level, uint* cSize, byte** read) {
  *cSize = 0;
  *read = nullptr;
  if (level == 0 || size == 0) return nullptr;
  byte* data = static_cast<byte*>(com::oSystem_New(size));
  if (!data) return nullptr;
  if (input->Read(data, 1, size) != static_cast<int>(size)) {
    com::oSystem_Delete(data);
    return nullptr;
  }
  *read = data;
  uLongf bound = compressBound(size);
  byte* packed = static_cast<byte*>(com::oSystem_New(bound));
  if (!packed) return nullptr;
  if (compress2(packed, &bound, data, size, level) != Z_OK) {
    com::oSystem_Delete(packed);
    return nullptr;
  }
  *cSize = static_cast<uint>(bound);
  return packed;
}

// Copies up to `size` bytes from the input after the entry's name; bytes the
// input does not deliver are written as zeros, so the extent holds nothing
// of what lay there before.
void CopyInput(OXRArchive* archive, File* input, uint at, uint size) {
  byte piece[addPiece];
  uint copied = 0;
  bool inputEnded = false;
  while (copied < size) {
    uint want = size - copied < addPiece ? size - copied : addPiece;
    uint got = 0;
    if (!inputEnded) {
      int delivered = input->Read(piece, 1, want);
      got = delivered > 0 ? static_cast<uint>(delivered) : 0;
      inputEnded = got == 0;
    }
    if (got == 0) {
      memset(piece, 0, want);
      got = want;
    }
    WriteAt(archive, at + copied, piece, got);
    copied += got;
  }
}

uint AddEntry(OXRArchiveDir* dir, const EntryRead* existing, const char* name, File* input,
              FileStats* stats, ArchiveAddMode addMode, int compression, int* ratio) {
  if (ratio) *ratio = 0;
  if (!name || !input || !Writable(dir)) return 0;
  FileStats local{};
  if (existing) {
    local.modified = existing->entry.modified;
    local.created = existing->entry.created;
  }
  if (!stats) {
    local.size = input->GetSize();
    stats = &local;
  }
  bool replaceOld;
  if (!ShouldAdd(addMode, existing, *stats, &replaceOld)) return 0;
  if (replaceOld && existing) DeleteEntry(dir, *existing);
  uint size = stats->size;
  uint cSize;
  byte* data;
  byte* packed = Compress(input, size, compression, &cSize, &data);
  OXREntry entry{ENTRY_FILE, stats->created, stats->modified, size, cSize, dir->last, 0,
                 static_cast<uint>(strlen(name))};
  uint position = WriteNewEntry(dir, entry, name, cSize ? cSize : size);
  if (position) {
    OXRArchive* archive = dir->archive;
    uint payload = position + entrySize + entry.nameLen;
    if (packed)
      WriteAt(archive, payload, packed, cSize);
    else if (data)
      WriteAt(archive, payload, data, size);
    else
      CopyInput(archive, input, payload, size);
    LinkAtEnd(dir, position);
    dir->archive->SetTotalSize(dir->archive->totalSize + size);
    if (ratio && cSize) *ratio = static_cast<int>(uint64{cSize} * 1000 / size);
  }
  com::oSystem_Delete(packed);
  com::oSystem_Delete(data);
  return position;
}

uint Dir_AddFromFile(ArchiveDir* self, const char* name, File* input, FileStats* stats,
                     ArchiveAddMode addMode, int compression, int* ratio) {
  OXRArchiveDir* dir = AsOXR(self);
  if (!name) return 0;
  EntryRead found;
  bool exists = addMode != readOnlyDir && FindEntry(dir, name, &found);
  return AddEntry(dir, exists ? &found : nullptr, name, input, stats, addMode, compression, ratio);
}

uint Dir_AddFromFileAtPosition(ArchiveDir* self, uint position, const char* name, File* input,
                               FileStats* stats, ArchiveAddMode addMode, int compression,
                               int* ratio) {
  OXRArchiveDir* dir = AsOXR(self);
  EntryRead found;
  bool exists = position && IsInFolder(dir, position, &found);
  return AddEntry(dir, exists ? &found : nullptr, name, input, stats, addMode, compression, ratio);
}

// ---- Deleting, moving, renaming ----

bool Dir_Delete(ArchiveDir* self, const char* fileName) {
  OXRArchiveDir* dir = AsOXR(self);
  EntryRead found;
  if (!fileName || !Writable(dir) || !FindEntry(dir, fileName, &found)) return false;
  DeleteEntry(dir, found);
  return true;
}

// Whether the folder header at `target` is the one of `folder` or lies below it.
bool HoldsFolder(File* host, const EntryRead& folder, uint target, uint* budget) {
  if (!folder.IsFolder()) return false;
  if (folder.NameEnd() == target) return true;
  FolderHeader header;
  ReadFolderHeader(host, folder.NameEnd(), &header);
  for (uint position = header.first; position && (*budget)--;) {
    EntryRead child;
    if (!ReadEntry(host, position, &child)) return false;
    if (HoldsFolder(host, child, target, budget)) return true;
    position = child.entry.next;
  }
  return false;
}

bool Dir_Move(ArchiveDir* self, const char* name, ArchiveDir* toDir) {
  OXRArchiveDir* dir = AsOXR(self);
  OXRArchiveDir* to = toDir ? AsOXR(toDir) : nullptr;
  if (!name || !to || to->archive != dir->archive || !Writable(dir) || !to->position ||
      to->position == dir->position)
    return false;
  EntryRead found;
  if (!FindEntry(dir, name, &found)) return false;
  File* host = dir->archive->f;
  // A folder moved into itself or below itself would leave its links in a circle.
  uint budget = WalkBudget(host);
  if (HoldsFolder(host, found, to->position, &budget)) return false;
  Unlink(dir, found);
  uint newPrev = to->last;
  LinkAtEnd(to, found.position);
  WriteUint(dir->archive, found.position + offsetof(OXREntry, prev), newPrev);
  WriteUint(dir->archive, found.position + offsetof(OXREntry, next), 0);
  return true;
}

// A longer name needs a new extent: the entry is copied there and relinked,
// and the old extent is given back.
bool RenameToNewExtent(OXRArchiveDir* dir, const EntryRead& found, const char* newName,
                       uint newLength) {
  OXRArchive* archive = dir->archive;
  uint payloadLength = found.PayloadLength();
  OXREntry entry = found.entry;
  entry.nameLen = newLength;
  uint position = WriteNewEntry(dir, entry, newName, payloadLength);
  if (!position) return false;
  if (!MoveBytes(archive, found.NameEnd(), position + entrySize + newLength, payloadLength)) {
    FreeRange(archive, position, entrySize + newLength + payloadLength);
    return false;
  }
  if (entry.prev) WriteUint(archive, entry.prev + offsetof(OXREntry, next), position);
  if (entry.next) WriteUint(archive, entry.next + offsetof(OXREntry, prev), position);
  LoadLinks(dir);
  if (dir->first == found.position) dir->first = position;
  if (dir->last == found.position) dir->last = position;
  StoreLinks(dir);
  FreeRange(archive, found.position, found.Extent());
  return true;
}

bool RenameInPlace(OXRArchiveDir* dir, const EntryRead& found, const char* newName,
                   uint newLength) {
  OXRArchive* archive = dir->archive;
  uint oldLength = found.entry.nameLen;
  uint payloadLength = found.PayloadLength();
  WriteUint(archive, found.position + offsetof(OXREntry, nameLen), newLength);
  WriteAt(archive, found.position + entrySize, newName, newLength);
  if (newLength == oldLength) return true;
  uint newPayload = found.position + entrySize + newLength;
  MoveBytes(archive, found.NameEnd(), newPayload, payloadLength);
  FreeRange(dir->archive, newPayload + payloadLength, oldLength - newLength);
  return true;
}

bool Dir_Rename(ArchiveDir* self, const char* name, const char* newName) {
  OXRArchiveDir* dir = AsOXR(self);
  EntryRead found;
  if (!name || !newName || !Writable(dir) || !FindEntry(dir, name, &found)) return false;
  uint newLength = static_cast<uint>(strlen(newName));
  if (newLength > found.entry.nameLen) return RenameToNewExtent(dir, found, newName, newLength);
  return RenameInPlace(dir, found, newName, newLength);
}

// ---- The archive object ----

ArchiveDir* Archive_OpenDirectory(Archive* self, const char* name, FileStats* stats,
                                  ArchiveAddMode addMode) {
  OXRArchive* archive = AsOXR(self);
  OXRArchiveDir* root = NewFolderObject(archive, addMode);
  if (!root || !archive->f) {
    com::oInstance_DecRef(root);
    return nullptr;
  }
  if (archive->rootDir) {
    OpenAt(root, archive->rootDir);
  } else if (addMode != refresh && archive->writeAccess) {
    uint position = Allocate(archive, folderHeaderSize);
    FolderHeader empty{};
    if (position && WriteAt(archive, position, &empty, folderHeaderSize)) {
      archive->rootDir = position;
      root->position = position;
    }
  }
  if (!name || !*name) return root;
  ArchiveDir* folder = Dir_OpenDirectory(root, name, stats, addMode);
  com::oInstance_DecRef(root);
  return folder;
}

// Forgets every member: the next folder opened starts a new, empty root
// right after the header, and everything after it is free space.
bool Archive_Clear(Archive* self) {
  OXRArchive* archive = AsOXR(self);
  if (!archive->writeAccess) return false;
  archive->rootDir = 0;
  SeedFreeSpace(archive, archive->archiveStart + sizeof(OXRHeader));
  archive->SetTotalSize(0);
  return true;
}

File* Archive_FileOpen(Archive* self, const char* fileName) {
  OXRArchive* archive = AsOXR(self);
  if (!archive->f || !archive->rootDir) return nullptr;
  EntryRead found;
  if (!LookUp(archive->f, archive->rootDir, fileName, &found, nullptr).isFile) return nullptr;
  return OpenMember(archive->f, found);
}

FileAttribs Archive_FileExists(Archive* self, const char* fileName) {
  OXRArchive* archive = AsOXR(self);
  if (!archive->f || !archive->rootDir) return FileAttribs{};
  EntryRead found;
  return LookUp(archive->f, archive->rootDir, fileName, &found, nullptr);
}

File* Archive_FileOpenAtPosition(Archive* self, uint position) {
  OXRArchive* archive = AsOXR(self);
  EntryRead found;
  if (!archive->f || !ReadEntry(archive->f, position, &found)) return nullptr;
  return OpenMember(archive->f, found);
}

BufferedFile* BufferedHost(OXRArchive* archive) {
  File* host = archive->f;
  return host && class_BufferedFile && host->_class == class_BufferedFile
             ? static_cast<BufferedFile*>(host)
             : nullptr;
}

void Archive_SetBufferSize(Archive* self, uint bufferSize) {
  if (BufferedFile* host = BufferedHost(AsOXR(self))) host->SetBufferSize(bufferSize);
}

void Archive_SetBufferRead(Archive* self, uint bufferRead) {
  if (BufferedFile* host = BufferedHost(AsOXR(self))) host->SetBufferRead(bufferRead);
}

// ---- Opening and creating archives ----

File* OpenHost(const char* fileName, bool buffered, FileOpenMode mode) {
  if (!fileName) {
    if (!class_TempFile) return nullptr;
    TempFile* temp = static_cast<TempFile*>(com::oInstance_New(class_TempFile));
    if (temp) temp->SetOpenMode(readWrite);
    return Hold(temp);
  }
  if (buffered) return Hold(FileOpenBuffered(fileName, mode));
  return Hold(ovrin::sys::FileOpen(fileName, mode));
}

// An existing archive: its root, its size and its free space.
bool AdoptArchive(OXRArchive* archive, const ArchivePlace& place, bool buffered) {
  File* host = archive->f;
  archive->archiveStart = place.start;
  archive->rootDir = place.start + sizeof(OXRHeader);
  archive->totalSize = place.header.totalSize;
  uint rootEnd = archive->rootDir + folderHeaderSize;
  // A header-only archive has no root header yet: a writer gives it an empty one.
  if (archive->writeAccess && host->GetSize() < rootEnd) {
    FolderHeader empty{};
    WriteAt(archive, archive->rootDir, &empty, folderHeaderSize);
  }
  uint oldTrailer = place.start + place.length - 4;
  uint usedEnd = oldTrailer > rootEnd ? oldTrailer : rootEnd;
  if (buffered || archive->writeAccess) {
    SeedFreeSpace(archive, rootEnd);
    DirectorySurvey survey{archive, rootEnd, usedEnd, WalkBudget(host)};
    if (!ScanFreeBlocks(&survey, archive->rootDir, 0) && archive->writeAccess) return false;
  }
  // Without the buffered flag, gaps left by earlier sessions wait for compaction.
  if (!buffered) SeedFreeSpace(archive, usedEnd);
  SeekTo(host, archive->rootDir);
  return true;
}

bool AppendNewArchive(OXRArchive* archive) {
  File* host = archive->f;
  uint start = host->GetSize();
  OXRHeader header{};
  memcpy(header.recognition, oxrRecognition, sizeof oxrRecognition);
  header.version = oxrVersion;
  archive->archiveStart = start;
  if (!WriteAt(archive, start, &header, sizeof header)) return false;
  archive->rootDir = 0;
  archive->totalSize = 0;
  SeedFreeSpace(archive, start + sizeof(OXRHeader));
  return true;
}

bool CreateMissingFile(const char* fileName) {
  File* created = ovrin::sys::FileOpen(fileName, writeRead);
  if (!created) return false;
  com::oInstance_DecRef(created);
  return true;
}

}  // namespace

Archive* OXRFileSystem_OpenArchive(const char* fileName, uint flags) {
  if (!class_OXRArchive) return nullptr;
  ArchiveOpenFlags open;
  memcpy(&open, &flags, sizeof open);
  OXRArchive* archive = static_cast<OXRArchive*>(com::oInstance_New(class_OXRArchive));
  if (!archive) return nullptr;
  archive->writeAccess = open.writeAccess;
  archive->freeBlocks.offset = 0;
  FileOpenMode mode = open.writeAccess ? readWrite : FileOpenMode::read;
  archive->f = OpenHost(fileName, open.buffered, mode);
  ArchivePlace place;
  bool opened = false;
  if (archive->f && FindArchive(archive->f, true, &place)) {
    opened = AdoptArchive(archive, place, open.buffered);
  } else if (open.writeAccess) {
    if (!archive->f && fileName && CreateMissingFile(fileName))
      archive->f = OpenHost(fileName, open.buffered, readWrite);
    opened = archive->f && AppendNewArchive(archive);
  }
  if (opened) return archive;
  // What failed to open writes nothing back.
  archive->writeAccess = false;
  com::oInstance_Delete(archive);
  return nullptr;
}

bool OXRFileSystem_QuerySize(const char* fileName, FileSize* size) {
  uint root;
  OXRHeader header;
  File* host = OpenArchiveFile(fileName, &root, &header);
  if (!host) return false;
  if (size) *size = header.totalSize;
  com::oInstance_DecRef(host);
  return true;
}

namespace {

// ---- The archive file system ----

// A host and the member path to look for in it. A ":module" archive that
// does not open is looked for as the folder named after the module inside the
// archive appended to the running executable.
struct ArchiveLookUp {
  File* host = nullptr;
  uint root = 0;
  char path[MAX_LOCATION] = "";

  bool Open(const char* archive, const char* name, bool moduleFallback) {
    if (!name || strlen(name) >= sizeof path) return false;
    strcpy(path, name);
    host = OpenArchiveFile(archive, &root);
    if (host || !moduleFallback || !archive || archive[0] != ':') return host != nullptr;
    if (strlen(archive + 1) >= sizeof path) return false;
    strcpy(path, archive + 1);
    if (!PathCat(path, name)) return false;
    host = OpenArchiveFile(":", &root);
    return host != nullptr;
  }
  ~ArchiveLookUp() { com::oInstance_DecRef(host); }
};

File* FileSystem_Open(const char* archive, const char* name, FileOpenMode mode) {
  if (mode != FileOpenMode::read) return nullptr;
  ArchiveLookUp lookUp;
  if (!lookUp.Open(archive, name, true)) return nullptr;
  EntryRead found;
  if (!LookUp(lookUp.host, lookUp.root, lookUp.path, &found, nullptr).isFile) return nullptr;
  return OpenMember(lookUp.host, found);
}

FileAttribs FileSystem_Exists(const char* archive, const char* fileName) {
  ArchiveLookUp lookUp;
  if (!lookUp.Open(archive, fileName, false)) return FileAttribs{};
  EntryRead found;
  return LookUp(lookUp.host, lookUp.root, lookUp.path, &found, nullptr);
}

FileAttribs StatMember(ArchiveLookUp* lookUp, EntryRead* found) {
  memset(found, 0, sizeof *found);
  return LookUp(lookUp->host, lookUp->root, lookUp->path, found, nullptr);
}

bool Found(FileAttribs attribs) { return attribs.isFile || attribs.isDirectory; }

bool FileSystem_GetSize(const char* archive, const char* fileName, FileSize* size) {
  ArchiveLookUp lookUp;
  if (!lookUp.Open(archive, fileName, false)) return false;
  EntryRead found;
  if (Found(StatMember(&lookUp, &found)) && size) *size = found.entry.size;
  return true;
}

bool FileSystem_Stats(const char* archive, const char* fileName, FileStats* stats) {
  ArchiveLookUp lookUp;
  if (!lookUp.Open(archive, fileName, false)) return false;
  EntryRead found;
  if (!Found(StatMember(&lookUp, &found))) return false;
  if (stats) {
    stats->size = found.entry.size;
    stats->accessed = 0;
    stats->modified = found.entry.modified;
    stats->created = found.entry.created;
  }
  return true;
}

void FileSystem_FixCase(const char* archive, char* fileName) {
  ArchiveLookUp lookUp;
  if (!fileName || !lookUp.Open(archive, fileName, false)) return;
  char stored[MAX_LOCATION] = "";
  EntryRead found;
  if (Found(LookUp(lookUp.host, lookUp.root, lookUp.path, &found, stored)) && *stored)
    strcpy(fileName, stored);
}

// A listing's state. The registered OXRDir has no room for a step count, so
// it travels behind it: a listing whose links run in a circle ends.
struct OXRListing {
  OXRDir dir;
  uint stepsLeft;
};

OXRListing* ListingOf(FileDesc* desc) { return reinterpret_cast<OXRListing*>(desc->dir); }

void CloseListing(OXRListing* listing) {
  com::oInstance_DecRef(listing->dir.f);
  com::oSystem_Delete(listing);
}

void CopyCut(char* into, const char* from, size_t capacity) {
  size_t length = strlen(from);
  if (length >= capacity) length = capacity - 1;
  memcpy(into, from, length);
  into[length] = 0;
}

bool FileSystem_FindNext(FileDesc* desc) {
  OXRListing* listing = ListingOf(desc);
  if (!listing || !listing->dir.next || listing->stepsLeft == 0) return false;
  listing->stepsLeft--;
  EntryRead read;
  if (!ReadEntry(listing->dir.f, listing->dir.next, &read)) return false;
  // A stored name may be longer than the listing's name field holds.
  CopyCut(desc->name, read.name, sizeof desc->name);
  desc->stats = FileStats{};
  desc->stats.attribs.isDirectory = read.IsFolder();
  desc->stats.size = read.entry.size;
  desc->stats.modified = desc->stats.accessed = read.entry.modified;
  desc->stats.created = read.entry.created;
  CopyCut(desc->path, listing->dir.path, sizeof desc->path);
  PathCat(desc->path, desc->name);
  listing->dir.next = read.entry.next;
  return true;
}

bool StartListing(OXRListing* listing, const char* archive, const char* name) {
  ArchiveLookUp lookUp;
  if (!lookUp.Open(archive, name, false)) return false;
  EntryRead found;
  if (!LookUp(lookUp.host, lookUp.root, lookUp.path, &found, nullptr).isDirectory) return false;
  uint folder = *lookUp.path ? found.NameEnd() : lookUp.root;
  int length = snprintf(listing->dir.path, sizeof listing->dir.path, "<%s>%s", archive, name);
  if (length < 0 || length >= static_cast<int>(sizeof listing->dir.path)) return false;
  FolderHeader header;
  if (!ReadFolderHeader(lookUp.host, folder, &header) || !header.first) return false;
  listing->dir.f = lookUp.host;
  lookUp.host = nullptr;
  listing->dir.next = header.first;
  listing->stepsLeft = WalkBudget(listing->dir.f);
  return true;
}

bool FileSystem_Find(FileDesc* desc, const char* archive, const char* name) {
  if (!desc || !archive || !name) return false;
  OXRListing* listing = static_cast<OXRListing*>(com::oSystem_New0(sizeof(OXRListing)));
  if (!listing) return false;
  if (StartListing(listing, archive, name)) {
    desc->dir = reinterpret_cast<Dir*>(listing);
    if (FileSystem_FindNext(desc)) return true;
  }
  desc->dir = nullptr;
  CloseListing(listing);
  return false;
}

void FileSystem_CloseDir(FileDesc* desc) {
  if (!desc || !desc->dir) return;
  CloseListing(ListingOf(desc));
  desc->dir = nullptr;
}

}  // namespace
}  // namespace ovrin::sys

// ---- Registration ----

namespace {

using namespace ovrin::com;
using namespace ovrin::sys;

void RegisterStoredRecords(Module* module) {
  ClassRegistration header = DeclareRecord<OXRHeader>(
      structClass, "OXRArchive_ovc}ovrin::sys::OXRHeader", module, "", privateAccess);
  AddDataMembers(header.cls, {
      OVRIN_MEMBER(OXRHeader, recognition, "byte[sizeof oxrRecognition]"),
      OVRIN_MEMBER(OXRHeader, version, "uint"),
      OVRIN_MEMBER(OXRHeader, totalSize, "ovrin::sys::FileSize"),
  });
  ClassRegistration entryType = DeclareRecord<OXREntryType>(
      enumClass, "OXRArchive_ovc}ovrin::sys::OXREntryType", module, "", privateAccess);
  oEnum_AddFixedValue(entryType.cls, "ENTRY_FILE", ENTRY_FILE);
  oEnum_AddFixedValue(entryType.cls, "ENTRY_FOLDER", ENTRY_FOLDER);
  ClassRegistration entry = DeclareRecord<OXREntry>(
      structClass, "OXRArchive_ovc}ovrin::sys::OXREntry", module, "", privateAccess);
  AddDataMembers(entry.cls, {
      OVRIN_MEMBER(OXREntry, type, "OXRArchive_ovc}ovrin::sys::OXREntryType"),
      OVRIN_MEMBER(OXREntry, created, "ovrin::sys::TimeStamp"),
      OVRIN_MEMBER(OXREntry, modified, "ovrin::sys::TimeStamp"),
      OVRIN_MEMBER(OXREntry, size, "ovrin::sys::FileSize"),
      OVRIN_MEMBER(OXREntry, cSize, "ovrin::sys::FileSize"),
      OVRIN_MEMBER(OXREntry, prev, "uint"),
      OVRIN_MEMBER(OXREntry, next, "uint"),
      OVRIN_MEMBER(OXREntry, nameLen, "uint"),
  });
  ClassRegistration freeBlock = DeclareRecord<FreeBlock>(
      noHeadClass, "OXRArchive_ovc}ovrin::sys::FreeBlock", module, "", privateAccess);
  AddDataMembers(freeBlock.cls, {
      OVRIN_MEMBER(FreeBlock, prev, "OXRArchive_ovc}ovrin::sys::FreeBlock"),
      OVRIN_MEMBER(FreeBlock, next, "OXRArchive_ovc}ovrin::sys::FreeBlock"),
      OVRIN_MEMBER(FreeBlock, start, "uint"),
      OVRIN_MEMBER(FreeBlock, end, "uint"),
  });
}

void RegisterArchive(Module* module) {
  ClassRegistration archive = DeclareClass<OXRArchive, Archive>(
      &class_OXRArchive, "ovrin::sys::OXRArchive", "ovrin::sys::Archive", module);
  ArchiveBodies bodies;
  bodies.OpenDirectory = Archive_OpenDirectory;
  bodies.Clear = Archive_Clear;
  bodies.FileOpen = Archive_FileOpen;
  bodies.FileExists = Archive_FileExists;
  bodies.FileOpenAtPosition = Archive_FileOpenAtPosition;
  bodies.SetBufferSize = Archive_SetBufferSize;
  bodies.SetBufferRead = Archive_SetBufferRead;
  archive.Fill(bodies);
  AddDataMembers(archive.cls, {
      OVRIN_MEMBER(OXRArchive, f, "ovrin::sys::File", privateAccess),
      OVRIN_MEMBER(OXRArchive, archiveStart, "uint", privateAccess),
      OVRIN_MEMBER(OXRArchive, rootDir, "uint", privateAccess),
      OVRIN_MEMBER(OXRArchive, freeBlocks, "ovrin::sys::List", privateAccess),
      OVRIN_MEMBER(OXRArchive, writeAccess, "bool", privateAccess),
  });
}

void RegisterArchiveDir(Module* module) {
  ClassRegistration dir = DeclareClass<OXRArchiveDir, ArchiveDir>(
      &class_OXRArchiveDir, "ovrin::sys::OXRArchiveDir", "ovrin::sys::ArchiveDir", module);
  ArchiveDirBodies bodies;
  bodies.OpenDirectory = Dir_OpenDirectory;
  bodies.AddFromFile = Dir_AddFromFile;
  bodies.AddFromFileAtPosition = Dir_AddFromFileAtPosition;
  bodies.Delete = Dir_Delete;
  bodies.Move = Dir_Move;
  bodies.Rename = Dir_Rename;
  bodies.FileOpen = Dir_FileOpen;
  bodies.FileExists = Dir_FileExists;
  dir.Fill(bodies);
  AddDataMembers(dir.cls, {
      OVRIN_MEMBER(OXRArchiveDir, archive, "ovrin::sys::OXRArchive", privateAccess),
      OVRIN_MEMBER(OXRArchiveDir, position, "uint", privateAccess),
      OVRIN_MEMBER(OXRArchiveDir, first, "uint", privateAccess),
      OVRIN_MEMBER(OXRArchiveDir, last, "uint", privateAccess),
      OVRIN_MEMBER(OXRArchiveDir, readOnly, "bool", privateAccess),
  });
}

void RegisterMemberFile(Module* module) {
  ClassRegistration member = DeclareClass<OXRFile, File>(&class_OXRFile, "ovrin::sys::OXRFile",
                                                         "ovrin::sys::File", module);
  FileBodies bodies;
  bodies.Seek = Member_Seek;
  bodies.Tell = Member_Tell;
  bodies.Read = Member_Read;
  bodies.Write = Member_Write;
  bodies.Getc = Member_Getc;
  bodies.Putc = Member_Putc;
  bodies.Puts = Member_Puts;
  bodies.Eof = Member_Eof;
  bodies.GetSize = Member_GetSize;
  bodies.CloseInput = Member_CloseInput;
  bodies.CloseOutput = Member_CloseOutput;
  member.Fill(bodies);
  AddDataMembers(member.cls, {
      OVRIN_MEMBER(OXRFile, position, "uint", privateAccess),
      OVRIN_MEMBER(OXRFile, size, "uint", privateAccess),
      OVRIN_MEMBER(OXRFile, buffer, "byte *", privateAccess),
      OVRIN_MEMBER(OXRFile, f, "ovrin::sys::File", privateAccess),
      OVRIN_MEMBER(OXRFile, start, "uint", privateAccess),
  });
}

void RegisterFileSystem(Module* module) {
  ClassRegistration listing =
      DeclareRecord<OXRDir>(noHeadClass, "ovrin::sys::OXRDir", module, "", privateAccess);
  AddDataMembers(listing.cls, {
      OVRIN_MEMBER(OXRDir, path, "char[800]"),
      OVRIN_MEMBER(OXRDir, f, "ovrin::sys::File"),
      OVRIN_MEMBER(OXRDir, next, "uint"),
  });
  ClassRegistration fileSystem = DeclareInterface(&class_OXRFileSystem, "ovrin::sys::OXRFileSystem",
                                                  "ovrin::sys::FileSystem", module);
  FileSystemBodies bodies;
  bodies.Open = FileSystem_Open;
  bodies.Exists = FileSystem_Exists;
  bodies.GetSize = FileSystem_GetSize;
  bodies.Stats = FileSystem_Stats;
  bodies.FixCase = FileSystem_FixCase;
  bodies.Find = FileSystem_Find;
  bodies.FindNext = FileSystem_FindNext;
  bodies.CloseDir = FileSystem_CloseDir;
  bodies.OpenArchive = OXRFileSystem_OpenArchive;
  bodies.QuerySize = OXRFileSystem_QuerySize;
  fileSystem.Fill(bodies);
}

}  // namespace

void RegisterModule_OXRArchive(Module* module) {
  RegisterStoredRecords(module);
  RegisterArchive(module);
  RegisterArchiveDir(module);
  RegisterMemberFile(module);
  RegisterFileSystem(module);
}

void UnregisterModule_OXRArchive(Module* module) {
  if (!BelongsToProgram(module)) return;
  class_OXRArchive = nullptr;
  class_OXRArchiveDir = nullptr;
  class_OXRFile = nullptr;
  class_OXRFileSystem = nullptr;
}
