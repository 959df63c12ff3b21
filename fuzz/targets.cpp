// The one table of targets, and the helpers they share.
#include <windows.h>

#include <cstdio>

#include "fuzz/fuzz.h"
#include "fuzz/images.h"
#include "fuzz/three_ds.h"
#include "sys/File.h"

namespace ovrin::fuzz {

namespace {

// Ties the fuzz targets together: each row of the table pairs a function that makes seed inputs
// with one that runs a single input, and adds input limits, a memory bound and, for some formats,
// a reshaping function. The helpers below carry bytes between memory and disk for runs whose
// readers want a path. Such a run writes its input under a folder private to the process and has
// the reader open it there. The folder appears on first use and stays until RemoveWorkFolder
// empties and deletes it.
constexpr uint MiB = 1u << 20;

// Where the readers cut: archive names (287 bytes held), file names (274),
// locations (797), the text form's and the parser's buffers (1024), a
// settings line (2048), the first buffer of a string read (64).
const std::vector<uint> archiveLimits = {287, sys::MAX_FILENAME, sys::MAX_LOCATION};
const std::vector<uint> textLimits = {64, 1024, 2048};

}  // namespace

// Rows copy the limit lists during static initialisation, which goes in order of definition within
// a source file, so those lists must stay above the table.
const std::vector<Target> targets = {
    {"archive-read", "archive images through archive paths, listings and archive objects",
     ArchiveReadSeeds, ArchiveRead, archiveLimits, 2 * MiB},
    {"archive-write", "damaged archives appended to a program, through a whole write session",
     ArchiveWriteSeeds, ArchiveWrite, archiveLimits, 2 * MiB},
    {"file-value", "serialised File values (sizes and a zlib stream)", FileValueSeeds, FileValue,
     {}, 2 * MiB},
    {"records", "serialised scalars, strings and records, read generically", RecordSeeds, Records,
     textLimits, 1 * MiB},
    {"trees", "serialised integer and string trees", TreeSeeds, Trees, textLimits, 1 * MiB},
    {"settings", "settings files through look-ups and rewrites", SettingsSeeds, Settings,
     textLimits, 1 * MiB},
    {"text", "texts parsed into scalars, enumerations, bits and records", TextSeeds, Texts,
     textLimits, 1 * MiB},
    {"unicode", "UTF-8, UTF-16, UTF-32 and ISO-8859-1 conversions", UnicodeSeeds, Unicode,
     textLimits, 1 * MiB},
    {"bmp", "BMP files: head, info, palette, rows and RLE8 runs", BMPSeeds, BMPRun, {}, imageBound},
    {"pcx", "PCX files: head, runs across lines and planes, palette", PCXSeeds, PCXRun, {},
     imageBound},
    {"gif", "GIF files through giflib: screen, extensions, first image", GIFSeeds, GIFRun, {},
     imageBound, ReshapeGIF},
    {"jpeg", "JPEG files through libjpeg: grey, colour, progressive", JPEGSeeds, JPEGRun, {},
     imageBound, ReshapeJPEG},
    {"png", "PNG files through libpng: 8 and 16 bits, alpha, interlaced", PNGSeeds, PNGRun, {},
     imageBound, ReshapePNG},
    {"rgb-palette", "raw 768-byte palettes", RGBSeeds, RGBRun, {}, imageBound},
    {"font", "TrueType files through the font engine: load, measure, render", FontSeeds, FontRun,
     {}, fontBound, ReshapeFont},
    {"3ds", "3DS scene files into object hierarchies, materials and tracks", ThreeDSSeeds,
     ThreeDSRead, {1024}, 16 * MiB},
    {"packets", "a peer's stream through the packet framing and distributed-object handlers",
     PacketSeeds, Packets, {4, 8, 12, 20, 23}, 2 * MiB},
    {"http-response", "a server's reply through an http:// file's header, body and chunk readers",
     HTTPResponseSeeds, HTTPResponse, {sys::MAX_LOCATION, 4096}, 2 * MiB},
    {"remote-replies", "a file server's replies through a remote file's read-ahead handlers",
     RemoteReplySeeds, RemoteReplies, {4, 8}, 4 * MiB},
};

const std::string& WorkFolder() {
  // The initialiser runs once, on the first call; the process id in the name keeps fuzzers running
  // side by side out of each other's files.
  static const std::string folder = [] {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string made = std::string(temp) + "ovrin-fuzz-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(made.c_str(), nullptr);
    return made;
  }();
  return folder;
}

// The same name gives the same path throughout the process, so BMPRun can reopen for its palette
// what LoadAs has just written.
std::string WorkPath(const char* name) { return WorkFolder() + "\\" + name; }

// Belongs after the last run: WorkFolder keeps its string and does not create the folder again, so
// later writes there would fail.
void RemoveWorkFolder() {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((WorkFolder() + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // DeleteFileA refuses read-only files, and one file left behind would keep the folder from
      // being removed.
      SetFileAttributesA(WorkPath(found.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(WorkPath(found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    // An open search keeps a handle on the folder, so it is closed before the removal.
    FindClose(search);
  }
  RemoveDirectoryA(WorkFolder().c_str());
}

bool WriteWholeFile(const std::string& path, const Bytes& bytes) {
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return false;
  bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Closing comes first in the test so that it happens even after a short write; it also flushes,
  // so a full disk may show only here.
  return fclose(out) == 0 && written;
}

// A file that cannot be opened gives the same empty result as an empty one.
Bytes ReadWholeFile(const std::string& path) {
  Bytes bytes;
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return bytes;
  // A file of 70000 bytes arrives as 65536, then 4464, and the next read of 0 ends the loop.
  byte chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  fclose(in);
  return bytes;
}

// A literal passed here becomes a string first and so ends at its first zero byte; seeds that need
// zeros add them as separate Bytes.
Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace ovrin::fuzz
