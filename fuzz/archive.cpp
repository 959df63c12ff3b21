// Archive targets: images read through every reading entry, and damaged
// archives appended to a program's bytes put through a write session that
// must never change one of those bytes.
#include <windows.h>

#include <cstring>
#include <string>

#include "com/instance.h"
#include "fuzz/fuzz.h"
#include "sys/Archive.h"
#include "sys/File.h"
#include "sys/OXRArchive.h"
#include "sys/TempFile.h"

namespace ovrin::fuzz {

namespace {

using namespace ovrin::sys;

// Seeds are genuine archives built in a work file, with whatever stood before them cut off. Each
// target writes its input to a file, derives a variant number from the bytes and lets that number
// steer which calls are made, so the same input repeats the same path. ArchiveWrite also puts
// program bytes in front and compares them after the write session and again after reading;
// ArchiveRead returns a default result. Objects are reference counted, and an archive must be
// released before its file is read back.
constexpr ArchiveOpenFlags reading{0, 0};
constexpr ArchiveOpenFlags bufferedReading{0, 1};
constexpr ArchiveOpenFlags writing{1, 0};
constexpr ArchiveOpenFlags bufferedWriting{1, 1};

// Repeatable filler: the same size and seed give the same bytes. The sum wraps as unsigned
// arithmetic does, and the top byte is kept; seed 0 steps to 1013904223, whose top byte is 60.
Bytes Pattern(uint size, uint seed) {
  Bytes bytes(size);
  for (byte& value : bytes) {
    seed = seed * 1664525u + 1013904223u;
    value = static_cast<byte>(seed >> 24);
  }
  return bytes;
}

// The file comes back holding one reference, which the caller must release.
File* Input(const Bytes& data) {
  auto* temp = static_cast<TempFile*>(com::oInstance_New(class_TempFile));
  com::oInstance_IncRef(temp);
  if (!data.empty()) temp->Write(data.data(), 1, static_cast<uint>(data.size()));
  // Writing left the position at the end; without this the reader would start there and find
  // nothing.
  temp->Seek(0, FileSeekMode::start);
  return temp;
}

// A null directory is passed over, so callers may hand in the result of OpenDirectory unchecked.
void Add(ArchiveDir* dir, const char* name, const Bytes& data, int compression) {
  if (!dir) return;
  File* input = Input(data);
  dir->AddFromFile(name, input, nullptr, replace, compression, nullptr);
  com::oInstance_DecRef(input);
}

// The tree every seed holds: stored and compressed members, an empty one,
// a folder inside a folder, and a name as long as readers hold.
void FillSample(Archive* archive, uint variant) {
  ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
  if (!root) return;
  Add(root, "m1", Pattern(40 + variant, variant), 0);
  Add(root, "m2", Pattern(3000, variant + 1), variant % 2 ? 9 : 1);
  Add(root, "empty", Bytes(), 0);
  ArchiveDir* deep = root->OpenDirectory("d/e", nullptr, replace);
  Add(deep, "inner", Pattern(30, variant + 2), 6);
  com::oInstance_DecRef(deep);
  Add(root, std::string(287, 'n').c_str(), Pattern(8, variant), 0);
  com::oInstance_DecRef(root);
}

// If the archive cannot be opened, the file still holds just the prefix and the result is empty.
Bytes MakeArchive(const Bytes& prefix, uint variant) {
  std::string path = WorkPath("seed.oxr");
  WriteWholeFile(path, prefix);
  Archive* archive = ArchiveOpen(path.c_str(), writing);
  if (archive) {
    FillSample(archive, variant);
    com::oInstance_DecRef(archive);
  }
  Bytes whole = ReadWholeFile(path);
  DeleteFileA(path.c_str());
  return Bytes(whole.begin() + static_cast<long>(prefix.size()), whole.end());
}

// The program's own first bytes stand for the program an archive is appended to.
const Bytes& ProgramBytes() {
  static const Bytes program = [] {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    Bytes whole = ReadWholeFile(self);
    // Cuts the program to 4096 bytes, or fills up with zeros if it is shorter.
    whole.resize(4096);
    return whole;
  }();
  return program;
}

// Besides plain hits: other letter case, backslashes, a folder, a missing name, a path below a
// file and one deeper than the tree.
const char* const memberPaths[] = {"m1", "M2", "empty", "d/e/inner", "D\\E\\INNER", "d", "missing",
                                   "m1/below", "d/e/x/y"};

// Takes over the caller's reference and accepts null. The loop stops after 4096 pieces of 4096
// bytes, 16 MiB, so a damaged member that never ends cannot hold up the run.
void ReadThrough(File* member) {
  if (!member) return;
  byte piece[4096];
  for (int pieces = 0; pieces < 4096 && member->Read(piece, 1, sizeof piece) > 0; pieces++) {
  }
  member->Seek(-1, FileSeekMode::end);
  char ch;
  member->Getc(&ch);
  member->Eof();
  com::oInstance_DecRef(member);
}

void List(const std::string& directory) {
  FileListing listing{directory.c_str(), nullptr, nullptr};
  // The cap ends a listing that damage has made endless; Stop then closes it early.
  for (int entries = 0; entries < 1000 && listing.Find(); entries++) {
    listing.GetName();
    listing.GetStats();
  }
  listing.Stop();
}

// The reading entries on the archive in `path`; `variant` picks which
// members, listing and archive object one input goes through.
void ReadAll(const std::string& path, uint variant) {
  std::string prefix = "<" + path + ">";
  constexpr uint pathCount = sizeof memberPaths / sizeof memberPaths[0];
  for (uint k = 0; k < 3; k++) {
    // Steps by four through the nine paths: variant 0 tries m1, D\E\INNER and d/e/x/y.
    std::string full = prefix + memberPaths[(variant + 4 * k) % pathCount];
    ReadThrough(FileOpen(full.c_str(), FileOpenMode::read));
    FileExists(full.c_str());
    FileSize size;
    FileGetSize(full.c_str(), &size);
    FileStats stats{};
    FileGetStats(full.c_str(), &stats);
    char fixed[MAX_LOCATION];
    // The strict comparison leaves room for the closing zero. The copy is needed because
    // FileFixCase takes a writable buffer.
    if (full.size() < sizeof fixed) {
      strcpy(fixed, full.c_str());
      FileFixCase(fixed);
    }
  }
  const char* const listed[] = {"", "d", "d/e"};
  List(prefix + listed[variant % 3]);
  FileSize total;
  ArchiveQuerySize(path.c_str(), &total);
  Archive* archive = ArchiveOpen(path.c_str(), variant % 2 ? bufferedReading : reading);
  if (!archive) return;
  ReadThrough(archive->FileOpen("d/e/inner"));
  archive->FileExists("m2");
  // Positions 16 to 79, which need not be where a member starts.
  ReadThrough(archive->FileOpenAtPosition(16 + variant % 64));
  ArchiveDir* folder = archive->OpenDirectory("d", nullptr, readOnlyDir);
  if (folder) {
    ReadThrough(folder->FileOpen("e/inner"));
    folder->FileExists("E");
    com::oInstance_DecRef(folder);
  }
  com::oInstance_DecRef(archive);
}

// Everything a writer does: deletes, adds of both kinds, renames longer
// and shorter, moves, folders made and refreshed, and the closing compaction.
void WriteSession(const std::string& path, ArchiveOpenFlags flags, uint variant) {
  Archive* archive = ArchiveOpen(path.c_str(), flags);
  if (!archive) return;
  ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
  if (root) {
    ArchiveDir* folder = root->OpenDirectory("d", nullptr, variant % 3 ? replace : refresh);
    root->Delete("m1");
    Add(root, "added", Pattern(100, variant), variant % 2 ? 0 : 9);
    Add(root, "m2", Pattern(50, variant), 0);
    root->Rename("added", "a longer name than before");
    root->Rename("empty", "e");
    if (folder) {
      // Must use the new name, since the rename above has already retired "added".
      root->Move("a longer name than before", folder);
      // This is the folder d/e from the seed, not the root member just renamed to "e"; it is then
      // made afresh.
      folder->Delete("e");
      ArchiveDir* deeper = folder->OpenDirectory("e", nullptr, update);
      Add(deeper, "inner", Pattern(30, variant), 3);
      com::oInstance_DecRef(deeper);
      com::oInstance_DecRef(folder);
    }
    com::oInstance_DecRef(root);
  }
  if (variant % 5 == 0) archive->Clear();
  com::oInstance_DecRef(archive);
}

// Which of the ways through an input takes, from the input itself.
uint Variant(const Bytes& input) {
  uint sum = static_cast<uint>(input.size());
  for (size_t i = 0; i < input.size(); i += 61) sum = sum * 31 + input[i];
  return sum;
}

// The size test comes first so that the comparison cannot run past a shortened file, which counts
// as changed.
bool StartsWith(const Bytes& bytes, const Bytes& prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

std::vector<Bytes> ArchiveReadSeeds() { return {MakeArchive(Bytes(), 0), MakeArchive(Bytes(), 1)}; }

RunResult ArchiveRead(const Bytes& input) {
  std::string path = WorkPath("read.oxr");
  WriteWholeFile(path, input);
  ReadAll(path, Variant(input));
  return {};
}

std::vector<Bytes> ArchiveWriteSeeds() {
  return {MakeArchive(ProgramBytes(), 0), MakeArchive(ProgramBytes(), 1)};
}

RunResult ArchiveWrite(const Bytes& input) {
  const Bytes& program = ProgramBytes();
  Bytes host = program;
  host.insert(host.end(), input.begin(), input.end());
  std::string path = WorkPath("carrier.exe");
  WriteWholeFile(path, host);
  uint variant = Variant(input);
  WriteSession(path, variant % 2 ? bufferedWriting : writing, variant);
  RunResult result;
  result.outsideWrite = !StartsWith(ReadWholeFile(path), program);
  ReadAll(path, variant);
  // Reading must leave the program alone too; the |= keeps a failure already found.
  result.outsideWrite |= !StartsWith(ReadWholeFile(path), program);
  return result;
}

}  // namespace ovrin::fuzz
