/*
 * Gives the program one way to read, write, measure and list files, be they stdio files, archive
 * members or URLs. FileOpen, FileExists and the size, stats, case and listing calls first try to
 * split the name as an archive path and pass a hit to the class registered for archives; other
 * names go on to the URL opener or to Windows. File's methods call through slots, so code written
 * for a File also serves its subclasses, with the stdio bodies here as the base. The slots have to
 * be registered and their imports resolved before use.
 */
#include "sys/File.h"
#include "sys/System.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <winnetwk.h>
#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/dialogs/FileDialog.h"
#include "sys/unicode.h"

namespace ovrin::sys {

using com::Class;
using com::IOChannel;
using com::Method;

Class* class_File;
Class* class_FileSystem;

namespace {

// Handed to the registration of the two properties below; SetInput and SetOutput then use them to
// fire the watchers.
com::PropertyGlobals property_File_input;
com::PropertyGlobals property_File_output;

// File's own slots, called through the file's table so that every subclass
// is served. File's base registers after File in the runtime's order and
// renumbers the slots when it does; the imports are resolved after both.
#define OVRIN_FILE_SLOT(name, declaration, ...) com::VirtualSlot<__VA_ARGS__> file_##name;
OVRIN_FILE_SLOTS(OVRIN_FILE_SLOT)
#undef OVRIN_FILE_SLOT

// The archive file system's class-level operations (no instance is passed).
com::VirtualSlot<File*(const char*, const char*, FileOpenMode)> fileSystem_Open;
com::VirtualSlot<FileAttribs(const char*, const char*)> fileSystem_Exists;
com::VirtualSlot<bool(const char*, const char*, FileSize*)> fileSystem_GetSize;
com::VirtualSlot<bool(const char*, const char*, FileStats*)> fileSystem_Stats;
com::VirtualSlot<void(const char*, char*)> fileSystem_FixCase;
com::VirtualSlot<bool(FileDesc*, const char*, const char*)> fileSystem_Find;
com::VirtualSlot<bool(FileDesc*)> fileSystem_FindNext;
com::VirtualSlot<void(FileDesc*)> fileSystem_CloseDir;

// What the layers above files register: the archive file system, and the
// opener of "http://" addresses.
Class* class_OXRFileSystem;
// Stays null without a network layer, which OpenURL tests for.
File* (*net_FileOpenURL)(const char* url);

}  // namespace

// ---- The stdio bodies of File's slots ----

namespace {

// A two-way file has the same stream in both fields, so either one serves to seek or tell; a file
// with neither gives null.
FILE* EitherStream(const File* file) { return file->input ? file->input : file->output; }

int SeekOrigin(FileSeekMode mode) {
  switch (mode) {
    case current:
      return SEEK_CUR;
    case end:
      return SEEK_END;
    default:
      return SEEK_SET;
  }
}

bool Stdio_Seek(File* file, int pos, FileSeekMode mode) {
  FILE* stream = EitherStream(file);
  return stream && fseek(stream, pos, SeekOrigin(mode)) != -1;
}

uint Stdio_Tell(File* file) {
  FILE* stream = EitherStream(file);
  return stream ? uint(ftell(stream)) : 0;
}

// Counts whole items, not bytes: 10 bytes left and a size of 4 give 2. A write-only file reads as
// empty.
int Stdio_Read(File* file, void* buffer, uint size, uint count) {
  if (!file->input || !size || !buffer) return 0;
  return int(fread(buffer, size, count, file->input));
}

int Stdio_Write(File* file, const void* buffer, uint size, uint count) {
  if (!file->output || !size || !buffer) return 0;
  return int(fwrite(buffer, size, count, file->output));
}

bool Stdio_Getc(File* file, char* ch) {
  if (!file->input) return false;
  // Kept as an int until it has been tested: as a char, the byte 255 could not be told from EOF.
  int byte = fgetc(file->input);
  if (byte == EOF) return false;
  if (ch) *ch = char(byte);
  return true;
}

bool Stdio_Putc(File* file, char ch) {
  return file->output && fputc(static_cast<unsigned char>(ch), file->output) != EOF;
}

bool Stdio_Puts(File* file, const char* string) {
  if (!file->output || !string) return false;
  int written = fputs(string, file->output);
  // Streams handed in through SetOutput may be buffered, so a whole string is pushed out at once;
  // Write and Putc leave that to Flush.
  fflush(file->output);
  return written != EOF;
}

// feof turns true only after a read has hit the end, so a loop on Eof has to check its reads too,
// as CopyRest does. A file without an input stream counts as ended.
bool Stdio_Eof(File* file) { return !file->input || feof(file->input); }

bool Stdio_Truncate(File* file, FileSize size) {
  return file->output && _chsize(_fileno(file->output), long(size)) == 0;
}

// Asks the system through the descriptor, which leaves the reading position alone. Only the input
// stream is measured, so a write-only file gives 0.
uint Stdio_GetSize(File* file) {
  if (!file->input) return 0;
  struct _stat64 status;
  if (_fstat64(_fileno(file->input), &status) != 0) return 0;
  return uint(status.st_size);
}

void Stdio_CloseInput(File* file) {
  if (!file->input) return;
  fclose(file->input);
  // In a two-way file this was the same stream, and output would be left pointing to a closed one.
  if (file->output == file->input) file->output = nullptr;
  file->input = nullptr;
}

void Stdio_CloseOutput(File* file) {
  if (!file->output) return;
  fclose(file->output);
  // The counterpart of the test in CloseInput: closing either side of a two-way file ends both.
  if (file->input == file->output) file->input = nullptr;
  file->output = nullptr;
}

}  // namespace

void File::Destruct(void* instance) {
  // The address is taken as an Instance first, so that the cast to File can apply whatever offset
  // lies between the two.
  File* file = static_cast<File*>(static_cast<com::Instance*>(instance));
  // A shared stream is closed once, through input; a second fclose on it would be undefined.
  if (file->output && file->output != file->input) fclose(file->output);
  if (file->input) fclose(file->input);
  file->input = nullptr;
  file->output = nullptr;
}

// ---- Slot calls ----

bool File::Seek(int pos, FileSeekMode mode) { return file_Seek(this, pos, mode); }
uint File::Tell() { return file_Tell(this); }
int File::Read(void* buffer, uint size, uint count) { return file_Read(this, buffer, size, count); }
int File::Write(const void* buffer, uint size, uint count) {
  return file_Write(this, buffer, size, count);
}
bool File::Getc(char* ch) { return file_Getc(this, ch); }
bool File::Putc(char ch) { return file_Putc(this, ch); }
bool File::Puts(const char* string) { return file_Puts(this, string); }
bool File::Eof() { return file_Eof(this); }
bool File::Truncate(FileSize size) { return file_Truncate(this, size); }
uint File::GetSize() { return file_GetSize(this); }
void File::CloseInput() { file_CloseInput(this); }
void File::CloseOutput() { file_CloseOutput(this); }

// ---- Methods without slots ----

bool File::Flush() {
  if (output) fflush(output);
  return true;
}

// Reads one line byte by byte through the slots, dropping the line feed and each carriage return,
// so that both kinds of line ending read alike. A line of more than max - 1 bytes is handed out in
// pieces: with max 4, the line abcde gives abc and then de.
bool File::GetLine(char* string, int max) {
  if (!string || max < 1) return false;
  string[0] = 0;
  if (Eof()) return false;
  int stored = 0;
  bool failed = false;
  while (stored < max - 1) {
    char ch;
    if (!Getc(&ch)) {
      failed = true;
      break;
    }
    if (ch == '\n') break;
    if (ch != '\r') string[stored++] = ch;
  }
  string[stored] = 0;
  return !failed || stored > 1;
}

namespace {

bool IsTokenSeparator(char ch) {
  return ch == '\r' || ch == '\n' || ch == ' ' || ch == ',' || ch == '\t';
}

}  // namespace

// Reads one token, skipping the separators before it and consuming the one after it. Double quotes
// are removed and protect separators between them, so "a b",c gives a b and then c. A false result
// can come with text in the buffer: the stream then ended right after that token.
bool File::GetString(char* string, int max) {
  if (!string || max < 1) return false;
  string[0] = 0;
  char ch = 0;
  // A failed read ends the skipping too: the byte it leaves behind may be a
  // separator, and a subclass need not report the end through Eof.
  do {
    if (!Getc(&ch)) return false;
  } while (IsTokenSeparator(ch) && !Eof());

  // Once the token fills the buffer nothing more is read, so the rest of a
  // longer token stays in the stream for the next call.
  bool result = true;
  bool quoted = false;
  int stored = 0;
  while (stored < max - 1) {
    if (!quoted && IsTokenSeparator(ch)) break;
    if (ch == '"')
      quoted = !quoted;
    else
      string[stored++] = ch;
    if (stored == max - 1) break;
    if (!Getc(&ch)) {
      result = false;
      break;
    }
  }
  string[stored] = 0;
  return result;
}

namespace {

// Numbers are read as tokens of at most 31 characters; the rest of a longer
// token stays in the stream.
struct NumberToken {
  char text[32];
  // The result of GetString is ignored, so a number at the very end of the stream still counts.
  // With nothing left the text is empty, which atoi and strtoul turn into 0.
  explicit NumberToken(File* file) { file->GetString(text, sizeof text); }
};

}  // namespace

int File::GetValue() { return atoi(NumberToken(this).text); }

// strtoul in base 16 takes the digits with or without a prefix: ff and 0xFF both give 255.
uint File::GetHexValue() { return uint(strtoul(NumberToken(this).text, nullptr, 16)); }

double File::GetDouble() { return FloatFromString(NumberToken(this).text); }

float File::GetFloat() { return float(GetDouble()); }

namespace {

// Shared by both Printf forms, which can pass on a started argument list but not their own dots.
int PrintTo(File* file, const char* format, va_list args) {
  if (!format) return 0;
  char text[MAX_F_STRING];
  int length = vsnprintf(text, sizeof text, format, args);
  if (length < 0) return 0;
  // vsnprintf reports the length the uncut text would have had, so it is brought down to the bytes
  // that are really sent.
  if (length >= int(sizeof text)) length = int(sizeof text) - 1;
  return file->Puts(text) ? length : 0;
}

// The form of Printf that is registered: the instance comes first, as an ordinary argument.
int File_Printf(File* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = PrintTo(file, format, args);
  va_end(args);
  return length;
}

}  // namespace

int File::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = PrintTo(this, format, args);
  va_end(args);
  return length;
}

// The stream it replaces is not closed here. The new one becomes the file's to close, since
// CloseInput and Destruct close whatever the field holds.
void File::SetInput(void* stream) {
  input = static_cast<FILE*>(stream);
  com::FirePropertyWatchers(this, property_File_input);
}

void File::SetOutput(void* stream) {
  output = static_cast<FILE*>(stream);
  com::FirePropertyWatchers(this, property_File_output);
}

// ---- File as a channel and as a value ----

namespace {

// Bytes are items of size 1, so the item count of the slot is the byte count the channel wants. A
// negative answer from a subclass becomes 0, as it would turn into a huge unsigned number.
uint File_WriteData(IOChannel* channel, const void* data, uint numBytes) {
  int written = static_cast<File*>(channel)->Write(data, 1, numBytes);
  return written > 0 ? uint(written) : 0;
}

uint File_ReadData(IOChannel* channel, void* data, uint numBytes) {
  int read = static_cast<File*>(channel)->Read(data, 1, numBytes);
  return read > 0 ? uint(read) : 0;
}

// A new, empty in-memory file, holding one reference; null while the
// temporary-file class is not registered.
File* NewTempFile(Class* relative) {
  // The search starts from the module of the asking class, or from the runtime's when there is no
  // such class or module.
  com::Module* module = relative && relative->module ? relative->module : com::runtimeModule;
  Class* tempFileClass = com::oSystem_FindClass(module, "ovrin::sys::TempFile");
  if (!tempFileClass) return nullptr;
  File* file = static_cast<File*>(com::oInstance_New(tempFileClass));
  if (file) com::oInstance_IncRef(file);
  return file;
}

// The counts of a serialized file go through the runtime's own int form, which ReadInt reads back.
void WriteInt(IOChannel* channel, int value) { com::Int_OnSerialize(nullptr, &value, channel); }

int ReadInt(IOChannel* channel) {
  int value = 0;
  com::Int_OnUnserialize(nullptr, &value, channel);
  return value;
}

// The whole contents from the start; null when they cannot be read whole.
// The caller frees the block; an empty file gives a block of one byte.
byte* ReadWholeFile(File* file, uint size) {
  // At least one byte is asked for, so that an empty file does not depend on what an allocation of
  // size 0 returns; null is kept for failure.
  byte* data = static_cast<byte*>(com::oSystem_New(size ? size : 1));
  if (!data) return nullptr;
  file->Seek(0, start);
  if (size && file->Read(data, 1, size) != int(size)) {
    com::oSystem_Delete(data);
    return nullptr;
  }
  return data;
}

// Writes size, compressed size and the zlib stream; false (nothing written)
// when compression fails or memory runs out.
bool WriteCompressed(const byte* data, uint size, IOChannel* channel) {
  // Room for the worst case, data that does not shrink: 1000 bytes get 1013. File_OnSerialize
  // keeps size within INT32_MAX, so the sum still fits 32 bits. compress2 then replaces this
  // capacity with the real length.
  uLongf compressedSize = size + size / 1000 + 12;
  byte* compressed = static_cast<byte*>(com::oSystem_New(uint(compressedSize)));
  if (!compressed) return false;
  bool packed = compress2(compressed, &compressedSize, data, size, 9) == Z_OK;
  if (packed) {
    WriteInt(channel, int(size));
    WriteInt(channel, int(compressedSize));
    channel->WriteData(compressed, uint(compressedSize));
  }
  com::oSystem_Delete(compressed);
  return packed;
}

// A file that cannot be read whole, or would not read back (its size must fit
// the int it travels as), travels as a null file.
void File_OnSerialize(Class*, File* file, IOChannel* channel) {
  if (!file) {
    // A lone -1 stands for no file; File_OnUnserialize looks for it before it reads a second
    // count.
    WriteInt(channel, -1);
    return;
  }
  uint size = file->GetSize();
  byte* data = size <= uint(INT32_MAX) ? ReadWholeFile(file, size) : nullptr;
  bool written = data && WriteCompressed(data, size, channel);
  com::oSystem_Delete(data);
  // WriteCompressed has written nothing when it fails, so this -1 takes the place of the two
  // counts and does not follow them.
  if (!written) WriteInt(channel, -1);
}

// Inflates exactly `compressedSize` bytes of the channel into `output`, which
// must receive exactly `size` bytes. Neither count is trusted: the memory used
// is two fixed chunks plus what the stream really produces, so a lying size
// can neither allocate nor pass for a complete file.
bool InflateInto(IOChannel* channel, uint compressedSize, uint size, File* output) {
  constexpr uint chunk = 0x4000;
  byte in[chunk];
  byte out[chunk];
  z_stream stream{};
  // inflateInit2 rather than inflateInit: the font library's static archive
  // exports an inflateInit_ of its own, which the link may take over zlib's.
  if (inflateInit2(&stream, MAX_WBITS) != Z_OK) return false;
  int status = Z_OK;
  uint produced = 0;
  bool sound = true;
  for (uint remaining = compressedSize; remaining && sound;) {
    // The compressed bytes come in pieces of at most 16384: a stream of 40000 arrives as 16384,
    // 16384 and 7232.
    uint count = remaining < chunk ? remaining : chunk;
    if (channel->ReadData(in, count) != count) {
      sound = false;
      break;
    }
    remaining -= count;
    // Bytes after the end of the stream are consumed and ignored.
    if (status == Z_STREAM_END) continue;
    stream.next_in = in;
    stream.avail_in = count;
    // A full output chunk may mean that more is waiting inside zlib, so inflate is called again on
    // the same input until it leaves room or reports the end.
    do {
      stream.next_out = out;
      stream.avail_out = chunk;
      status = inflate(&stream, Z_NO_FLUSH);
      // Z_BUF_ERROR only says that no progress was possible with the input at hand; the next chunk
      // may bring more, so it is no failure here.
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        sound = false;
        break;
      }
      uint got = chunk - stream.avail_out;
      // produced does not exceed size, so the subtraction cannot wrap. The test comes before the
      // write, so nothing beyond the announced size reaches the output.
      if (got > size - produced || (got && output->Write(out, 1, got) != int(got))) {
        sound = false;
        break;
      }
      produced += got;
    } while (stream.avail_out == 0 && status != Z_STREAM_END);
  }
  inflateEnd(&stream);
  // All three are needed: a stream can run without an error and still be cut short, or end
  // properly with another length than announced.
  return sound && status == Z_STREAM_END && produced == size;
}

void File_OnUnserialize(Class* type, File** address, IOChannel* channel) {
  if (!address) return;
  *address = nullptr;
  int size = ReadInt(channel);
  // Nothing follows a -1, so the second count must not be read: it would take bytes of the next
  // value.
  if (size == -1) return;
  int compressedSize = ReadInt(channel);
  // Checked before the casts to uint below, which would turn a negative count into a huge one.
  if (size < 0 || compressedSize < 0) return;
  File* file = NewTempFile(type);
  if (!file) return;
  if (!InflateInto(channel, uint(compressedSize), uint(size), file)) {
    com::oInstance_DecRef(file);
    return;
  }
  // Writing has left the position at the end; whoever receives the file reads it from the
  // beginning.
  file->Seek(0, start);
  *address = file;
}

// The text form of a file is its size. It does not read back through File_OnGetDataFromString,
// which takes a file name.
char* File_OnGetString(Class*, File* file, char* tempString, void*, bool32*) {
  if (!file) return nullptr;
  PrintSize(tempString, file->GetSize(), 2);
  return tempString;
}

// Copies until the source ends; a read that brings nothing ends it too, so a
// source that never reports its end cannot hold the copy forever.
void CopyRest(File* source, File* destination) {
  byte chunk[4096];
  while (!source->Eof()) {
    int count = source->Read(chunk, 1, sizeof chunk);
    if (count <= 0) break;
    destination->Write(chunk, 1, uint(count));
  }
}

// The text names a file, and the value becomes a temporary copy of that file's contents, so the
// original may change or go away afterwards. Empty or null text gives a null file and counts as
// success.
bool File_OnGetDataFromString(Class* type, File** address, const char* string) {
  if (!address) return false;
  if (!string || !*string) {
    *address = nullptr;
    return true;
  }
  File* source = FileOpen(string, read);
  if (!source) return false;
  File* contents = NewTempFile(type);
  if (contents) CopyRest(source, contents);
  // The source has served once its bytes are copied, and it is released whether or not the
  // temporary file could be made.
  com::oInstance_DecRef(source);
  if (!contents) return false;
  *address = contents;
  return true;
}

// ---- FileSize as a value ----

int FileSize_OnCompare(Class*, const FileSize* a, const FileSize* b) {
  if (!a || !b) return 0;
  // Compared instead of subtracted, since the difference of two unsigned sizes need not fit an
  // int.
  return *a > *b ? 1 : *a < *b ? -1 : 0;
}

char* FileSize_OnGetString(Class*, const FileSize* size, char* tempString, void*, bool32*) {
  PrintSize(tempString, size ? *size : 0, 2);
  return tempString;
}

// Looks for the unit anywhere in the text after the number. Both letters must be of one case: Kb
// is taken as plain bytes.
double UnitFactor(const char* text) {
  if (strstr(text, "GB") || strstr(text, "gb")) return double(0x40000000);
  if (strstr(text, "MB") || strstr(text, "mb")) return double(0x100000);
  if (strstr(text, "KB") || strstr(text, "kb")) return 1024.0;
  return 1.0;
}

// The low 32 bits of the value truncated toward zero, exact for every finite
// value however large.
FileSize LowWord(double value) {
  if (!std::isfinite(value)) return 0;
  // fmod keeps the sign, hence the correction below: 4294967301 becomes 5, and -1 becomes
  // 4294967295. Casting a double that is out of range straight to an integer would be undefined.
  double low = std::fmod(std::trunc(value), 4294967296.0);
  if (low < 0) low += 4294967296.0;
  return FileSize(low);
}

// For 1.5 KB, strtod reads 1.5 and leaves the unit in rest, so the value is 1536. Text without a
// number gives 0 and still counts as success.
bool FileSize_OnGetDataFromString(Class*, FileSize* size, const char* string) {
  if (!size) return false;
  if (!string) string = "";
  char* rest = nullptr;
  double number = strtod(string, &rest);
  *size = LowWord(number * UnitFactor(rest));
  return true;
}

}  // namespace

// ---- Paths ----

namespace {

// A UTF-8 path as the wide system calls take it, freed with its holder.
class WidePath {
 public:
  // A null path is converted as an empty one. The conversion can fail, so callers test the holder
  // before they use get().
  explicit WidePath(const char* path) : text(UTF8toUTF16(path ? path : "", nullptr)) {}
  ~WidePath() { com::oSystem_Delete(text); }
  // A copy would free the same block a second time.
  WidePath(const WidePath&) = delete;
  WidePath& operator=(const WidePath&) = delete;

  const wchar_t* get() const { return reinterpret_cast<const wchar_t*>(text); }
  explicit operator bool() const { return text != nullptr; }

 private:
  uint16* text;
};

bool IsURL(const char* path) { return !strncmp(path, "http://", 7); }

bool IsDrivesRoot(const char* path) { return !strcmp(path, "/"); }

bool IsNetworkRoot(const char* path) { return !strcmp(path, "\\\\"); }

bool IsSeparatorChar(char ch) { return ch == '/' || ch == '\\'; }

// Two backslashes and a name with no backslash after it: a server's shares.
bool IsServerPath(const char* path) {
  return path[0] == '\\' && path[1] == '\\' && path[2] && !strchr(path + 2, '\\');
}

// The archive a path routes to: its name and member; false for other paths.
struct ArchivePath {
  char archive[MAX_LOCATION];
  const char* member = nullptr;

  bool Split(const char* path) { return SplitArchivePath(path, archive, &member); }
};

// The class that serves archive paths; null while the archive layer is not registered.
Class* ArchiveFileSystem() { return class_OXRFileSystem; }

// The archive layer's answer for a member of an archive, or `otherwise` while
// that layer is not registered.
template <typename Slot, typename Fallback, typename... A>
auto AskArchive(const Slot& slot, const ArchivePath& path, Fallback otherwise, A... args)
    -> decltype(slot.OfClass(nullptr, path.archive, path.member, args...)) {
  // The class is looked at on each call and not remembered, since the archive layer may be
  // registered after this module.
  Class* fileSystem = ArchiveFileSystem();
  if (!fileSystem) return otherwise;
  return slot.OfClass(fileSystem, path.archive, path.member, args...);
}

// The network layer's opener of "http://" addresses, when networking is registered.
File* OpenURL(const char* url) { return net_FileOpenURL ? net_FileOpenURL(url) : nullptr; }

}  // namespace

// ---- Opening ----

namespace {

// All modes are binary, so bytes pass unchanged. write and writeRead empty an existing file, while
// readWrite demands that the file exists. An unknown mode gives null, which makes the opening
// fail.
const wchar_t* StdioMode(FileOpenMode mode) {
  switch (mode) {
    case read:
      return L"rb";
    case write:
      return L"wb";
    case append:
      return L"ab";
    case readWrite:
      return L"r+b";
    case writeRead:
      return L"w+b";
    case appendRead:
      return L"a+b";
    default:
      return nullptr;
  }
}

File* OpenPlatformFile(const char* fileName, FileOpenMode mode) {
  const wchar_t* stdioMode = StdioMode(mode);
  if (!stdioMode || !class_File) return nullptr;
  WidePath path(fileName);
  if (!path) return nullptr;
  FILE* stream = _wfopen(path.get(), stdioMode);
  if (!stream) return nullptr;
  File* file = static_cast<File*>(com::oInstance_New(class_File));
  if (!file) {
    // No File holds the stream yet, so it has to be closed here.
    fclose(stream);
    return nullptr;
  }
  // Every Read and Write reaches the system; BufferedFile is the buffered choice.
  setvbuf(stream, nullptr, _IONBF, 0);
  // A two-way mode puts one stream into both fields, which is why the closing code compares them.
  // The test in the next line relies on readWrite, writeRead and appendRead being the highest
  // values of the enumeration.
  file->output = mode == read ? nullptr : stream;
  file->input = mode == read || mode >= readWrite ? stream : nullptr;
  return file;
}

}  // namespace

// The order of the tests decides the route: archive paths, then URLs, and whatever remains is a
// platform path. The mode plays no part for a URL.
File* FileOpen(const char* fileName, FileOpenMode mode) {
  if (!fileName) return nullptr;
  ArchivePath archive;
  if (archive.Split(fileName)) return AskArchive(fileSystem_Open, archive, nullptr, mode);
  if (IsURL(fileName)) return OpenURL(fileName);
  return OpenPlatformFile(fileName, mode);
}

// ---- Network resources ----

namespace {

// A writable array, because NETRESOURCEW holds its provider through a pointer to non-constant
// text.
wchar_t windowsNetwork[] = L"Microsoft Windows Network";

// A block of network-resource records from one enumeration.
struct NetResources {
  // The names the records point to lie in the same block, so freeing records ends them too; a name
  // to be kept must be copied out first.
  NETRESOURCEW* records = nullptr;
  int count = 0;
};

// Calls `ask` with a buffer and its size, growing the buffer to the size the
// call asks for while it answers that more data is available. A call that
// asks for no more room than it had ends the growth, so it cannot spin.
template <typename Ask>
void* AskWithGrowingBuffer(DWORD size, Ask ask, DWORD* result) {
  // With a first size of 32 and an answer that 120 are needed, the block grows to 120 and the call
  // is made again. The caller frees the block that is returned; null comes with the reason in
  // result.
  void* buffer = com::oSystem_New(size);
  *result = ERROR_NOT_ENOUGH_MEMORY;
  while (buffer) {
    DWORD needed = size;
    *result = ask(buffer, &needed);
    if (*result != ERROR_MORE_DATA || needed <= size) break;
    size = needed;
    void* grown = com::oSystem_Renew(buffer, size);
    // The result still says that more data is available, so the block held in buffer is freed
    // below and null is returned.
    if (!grown) break;
    buffer = grown;
  }
  if (*result != NO_ERROR) {
    com::oSystem_Delete(buffer);
    return nullptr;
  }
  return buffer;
}

// The disk resources of the global network under `container` (the top level
// for null); nothing when the network answers with nothing.
// The network browser's entry points, loaded when a listing first needs them.
struct NetworkBrowser {
  decltype(WNetOpenEnumW)* openEnum = SystemEntry<decltype(WNetOpenEnumW)>("mpr.dll", "WNetOpenEnumW");
  decltype(WNetEnumResourceW)* enumResource =
      SystemEntry<decltype(WNetEnumResourceW)>("mpr.dll", "WNetEnumResourceW");
  decltype(WNetCloseEnum)* closeEnum = SystemEntry<decltype(WNetCloseEnum)>("mpr.dll", "WNetCloseEnum");
  decltype(WNetGetResourceInformationW)* resourceInformation =
      SystemEntry<decltype(WNetGetResourceInformationW)>("mpr.dll", "WNetGetResourceInformationW");

  // Opening, reading and closing an enumeration belong together, so a single missing entry point
  // switches off the network as a whole.
  bool Available() const { return openEnum && enumResource && closeEnum && resourceInformation; }
};

const NetworkBrowser& Network() {
  // The entry points are looked up once, at the first call, and the outcome is kept for the rest
  // of the run, missing ones included.
  static const NetworkBrowser browser;
  return browser;
}

// Goes one level down the network tree: work groups below the top, servers below a work group,
// shares below a server. Failure and an empty level look the same, null records with a count of 0.
// The caller frees the records.
NetResources EnumerateNetwork(NETRESOURCEW* container) {
  NetResources found;
  HANDLE enumeration = nullptr;
  const NetworkBrowser& network = Network();
  if (!network.Available() ||
      network.openEnum(RESOURCE_GLOBALNET, RESOURCETYPE_DISK, 0, container, &enumeration) != NO_ERROR)
    return found;
  DWORD count = 0;
  DWORD result;
  void* buffer = AskWithGrowingBuffer(
      0x4000,
      [&](void* into, DWORD* size) {
        // The call overwrites the count with the number it stored, so each attempt has to start
        // again from -1, which asks for as many entries as fit.
        count = DWORD(-1);
        return network.enumResource(enumeration, &count, into, size);
      },
      &result);
  network.closeEnum(enumeration);
  // Both a positive count and a block are required, so a non-null records pointer goes with at
  // least one record.
  if (buffer && count > 0 && count != DWORD(-1)) {
    found.records = static_cast<NETRESOURCEW*>(buffer);
    found.count = int(count);
  } else {
    com::oSystem_Delete(buffer);
  }
  return found;
}

// Only the pointer is stored, so the name has to outlive the record. OpenServers passes null to
// begin at the top of the network.
NETRESOURCEW DiskResource(wchar_t* remoteName) {
  NETRESOURCEW resource{};
  resource.dwScope = RESOURCE_GLOBALNET;
  resource.dwType = RESOURCETYPE_DISK;
  resource.lpRemoteName = remoteName;
  resource.lpProvider = windowsNetwork;
  return resource;
}

NetResources EnumerateShares(const char* serverPath) {
  WidePath server(serverPath);
  if (!server) return {};
  NETRESOURCEW container = DiskResource(const_cast<wchar_t*>(server.get()));
  return EnumerateNetwork(&container);
}

// Whether the network knows the path as a resource of exactly that name.
bool IsNetworkServer(const char* path) {
  WidePath remote(path);
  if (!remote) return false;
  const NetworkBrowser& network = Network();
  if (!network.Available()) return false;
  NETRESOURCEW asked = DiskResource(const_cast<wchar_t*>(remote.get()));
  DWORD result;
  void* buffer = AskWithGrowingBuffer(
      32,
      [&](void* into, DWORD* size) {
        // The call wants a place for the rest of the name after the resource; only the resource
        // itself matters here.
        wchar_t* system = nullptr;
        return network.resourceInformation(&asked, into, size, &system);
      },
      &result);
  if (!buffer) return false;
  // Points into the buffer, so the comparison has to come before the block is freed.
  const wchar_t* answered = static_cast<NETRESOURCEW*>(buffer)->lpRemoteName;
  bool same = answered && !wcscmp(answered, remote.get());
  com::oSystem_Delete(buffer);
  return same;
}

}  // namespace

// ---- Attributes, sizes, stats and times ----

namespace {

FileAttribs NoAttribs() { return FileAttribs{}; }

FileAttribs DirectoryAttribs() {
  FileAttribs attribs{};
  attribs.isDirectory = 1;
  return attribs;
}

bool StatPath(const char* fileName, struct _stat64* status) {
  WidePath path(fileName);
  return path && _wstat64(path.get(), status) == 0;
}

}  // namespace

// Handles each kind of name, cheapest question first; an answer with no bit set means that nothing
// was found. A URL is called a file without asking the network.
FileAttribs FileExists(const char* fileName) {
  if (!fileName) return NoAttribs();
  ArchivePath archive;
  if (archive.Split(fileName)) return AskArchive(fileSystem_Exists, archive, NoAttribs());
  FileAttribs attribs{};
  if (IsURL(fileName)) {
    attribs.isFile = 1;
    return attribs;
  }
  if (IsDrivesRoot(fileName) || IsNetworkRoot(fileName)) return DirectoryAttribs();
  WidePath path(fileName);
  if (!path) return attribs;
  DWORD platform = GetFileAttributesW(path.get());
  if (platform != INVALID_FILE_ATTRIBUTES) {
    if (platform & FILE_ATTRIBUTE_DIRECTORY)
      attribs.isDirectory = 1;
    else
      attribs.isFile = 1;
    return attribs;
  }
  // The platform has no attributes for a bare server name such as \\host, so the network is asked
  // about it. This comes last because a network look-up can take long.
  if (fileName[0] == '\\' && fileName[1] == '\\' && IsNetworkServer(fileName)) {
    attribs.isServer = 1;
    attribs.isDirectory = 1;
  }
  return attribs;
}

// The result is set to 0 before the first look-up, so a failed one does not leave an old size
// behind.
bool FileGetSize(const char* fileName, FileSize* size) {
  if (!size) return false;
  *size = 0;
  if (!fileName) return false;
  ArchivePath archive;
  if (archive.Split(fileName)) return AskArchive(fileSystem_GetSize, archive, false, size);
  struct _stat64 status;
  if (!StatPath(fileName, &status)) return false;
  *size = FileSize(status.st_size);
  return true;
}

namespace {

// Platform times are read as they are, without a time-zone conversion.
SecSince1970 FileTimeToTimeStamp(const FILETIME* fileTime) {
  SYSTEMTIME system;
  // A time the system cannot convert becomes 0.
  if (!FileTimeToSystemTime(fileTime, &system)) return 0;
  DateTime date{};
  date.year = system.wYear;
  // SYSTEMTIME counts months from 1 and Month from 0, so January's 1 becomes 0.
  date.month = Month(system.wMonth - 1);
  date.day = system.wDay;
  date.hour = system.wHour;
  date.minute = system.wMinute;
  date.second = system.wSecond;
  return date.ToSecSince1970();
}

// The inverse of FileTimeToTimeStamp, with the month moved back to 1 to 12. Stamps hold whole
// seconds, so the milliseconds stay 0.
bool TimeStampToFileTime(SecSince1970 stamp, FILETIME* fileTime) {
  DateTime date = DateTime::FromSecSince1970(stamp);
  SYSTEMTIME system{};
  system.wYear = WORD(date.year);
  system.wMonth = WORD(date.month + 1);
  system.wDay = WORD(date.day);
  system.wHour = WORD(date.hour);
  system.wMinute = WORD(date.minute);
  system.wSecond = WORD(date.second);
  return SystemTimeToFileTime(&system, fileTime);
}

void ReadPlatformTimes(const char* fileName, FileStats* stats) {
  WidePath path(fileName);
  if (!path) return;
  // No access right is asked for, which is enough to read the times. FILE_FLAG_BACKUP_SEMANTICS is
  // what lets CreateFile open a directory.
  HANDLE handle = CreateFileW(path.get(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  FILETIME created, accessed, modified;
  if (GetFileTime(handle, &created, &accessed, &modified)) {
    stats->created = FileTimeToTimeStamp(&created);
    stats->accessed = FileTimeToTimeStamp(&accessed);
    stats->modified = FileTimeToTimeStamp(&modified);
  }
  CloseHandle(handle);
}

}  // namespace

// Kind and size come from the stat call, the times from a separate handle in ReadPlatformTimes.
// When that handle cannot be opened, the time fields keep what the caller had in them and the
// result is still true.
bool FileGetStats(const char* fileName, FileStats* stats) {
  if (!fileName || !stats) return false;
  ArchivePath archive;
  if (archive.Split(fileName)) return AskArchive(fileSystem_Stats, archive, false, stats);
  struct _stat64 status;
  if (!StatPath(fileName, &status)) return false;
  stats->attribs = (status.st_mode & _S_IFDIR) ? DirectoryAttribs() : NoAttribs();
  stats->size = FileSize(status.st_size);
  ReadPlatformTimes(fileName, stats);
  return true;
}

bool FileSetAttribs(const char* fileName, FileAttribs attribs) {
  WidePath path(fileName);
  if (!fileName || !path) return true;
  // The hidden and read-only bits are set anew from attribs and not added to those the file has.
  // With neither wanted the value would be 0, so FILE_ATTRIBUTE_NORMAL is passed, which is valid
  // only on its own.
  DWORD platform = (attribs.isHidden ? FILE_ATTRIBUTE_HIDDEN : 0) |
                   (attribs.isReadOnly ? FILE_ATTRIBUTE_READONLY : 0);
  SetFileAttributesW(path.get(), platform ? platform : FILE_ATTRIBUTE_NORMAL);
  return true;
}

// A stamp of 0 stands for the current time: 0, 0 and t make the file created and accessed now and
// modified at t. Directories can be given times too, through the backup flag.
bool FileSetTime(const char* fileName, TimeStamp created, TimeStamp accessed, TimeStamp modified) {
  if (!fileName) return false;
  WidePath path(fileName);
  if (!path) return false;
  HANDLE handle =
      CreateFileW(path.get(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  TimeStamp now = TimeStamp(time(nullptr));
  FILETIME times[3];
  const TimeStamp stamps[3] = {created ? created : now, accessed ? accessed : now,
                               modified ? modified : now};
  bool converted = true;
  // The conversion stands on the left of the && so that it runs for each stamp, even after an
  // earlier one has failed.
  for (int i = 0; i < 3; i++) converted = TimeStampToFileTime(stamps[i], &times[i]) && converted;
  bool set = converted && SetFileTime(handle, &times[0], &times[1], &times[2]);
  CloseHandle(handle);
  return set;
}

bool FileTruncate(const char* fileName, FileSize size) {
  if (!fileName) return false;
  WidePath path(fileName);
  if (!path) return false;
  // A missing file is created here, so truncating can bring a new file into being. _chsize also
  // works upwards: a shorter file is extended with zero bytes.
  int descriptor = _wopen(path.get(), _O_RDWR | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return false;
  bool cut = _chsize(descriptor, long(size)) == 0;
  _close(descriptor);
  return cut;
}

// ---- Letter case ----

namespace {

// A path being rebuilt, never longer than MAX_LOCATION bytes; `fits` turns
// false once something did not fit, and the caller then keeps its path.
struct PathBuilder {
  char text[MAX_LOCATION] = "";
  int length = 0;
  bool fits = true;

  void Append(const char* part) {
    int added = int(strlen(part));
    // The terminator needs a byte too. With MAX_LOCATION at 797, a total of 796 bytes still fits
    // and 797 does not. A part that does not fit is left out whole.
    if (length + added >= MAX_LOCATION) {
      fits = false;
      return;
    }
    memcpy(text + length, part, size_t(added) + 1);
    length += added;
  }
  bool IsNetworkRoot() const { return !strcmp(text, "\\\\"); }
  bool IsServer() const { return IsServerPath(text); }
};

void LowerCase(char* text) {
  for (; *text; text++) *text = char(tolower(static_cast<unsigned char>(*text)));
}

// A fixed style without a look-up: FILESRV becomes Filesrv, the form in which FillNetworkEntry
// lists servers.
void CapitaliseServer(char* name) {
  LowerCase(name);
  name[0] = char(toupper(static_cast<unsigned char>(name[0])));
}

// Takes over the server's own spelling when a share matches regardless of case; the two are then
// equally long, so the name fits where the old one stood. Without a match, as when the server
// gives no shares, the name is made lower case.
void FixShareCase(const char* server, char* share) {
  NetResources shares = EnumerateShares(server);
  char name[MAX_LOCATION];
  char last[MAX_FILENAME];
  bool matched = false;
  for (int i = 0; i < shares.count && !matched; i++) {
    if (!shares.records[i].lpRemoteName) continue;
    UTF16toUTF8Buffer(reinterpret_cast<const uint16*>(shares.records[i].lpRemoteName),
                      reinterpret_cast<byte*>(name), MAX_LOCATION);
    GetLastDirectory(name, last);
    if (!strcasecmp(last, share)) {
      strcpy(share, last);
      matched = true;
    }
  }
  // The records are freed only now, since the loop reads names that lie in the same block.
  com::oSystem_Delete(shares.records);
  if (!matched) LowerCase(share);
}

// Wildcards would let the platform's look-up answer with another file's name.
bool HasWildcards(const char* name) { return strpbrk(name, "*?") != nullptr; }

void FixComponentCase(const PathBuilder& sofar, char* component) {
  if (HasWildcards(component)) return;
  // Room for 261 units of the path so far, a backslash, and the component with its terminator.
  wchar_t lookup[261 + 1 + MAX_FILENAME + 1];
  // One is taken off so that the next write lands on the terminator and the two parts join into
  // one string.
  int units = UTF8toUTF16Buffer(sofar.text, reinterpret_cast<uint16*>(lookup), 261) - 1;
  if (units < 0) units = 0;
  // The first component of a relative path has nothing before it; a backslash there would send the
  // look-up to the root of the drive.
  if (sofar.length) lookup[units++] = L'\\';
  UTF8toUTF16Buffer(component, reinterpret_cast<uint16*>(lookup + units), MAX_FILENAME + 1);
  WIN32_FIND_DATAW found;
  // The search answers with the name as the file system stores it, and that spelling replaces the
  // component. A component that does not exist keeps the case it was given.
  HANDLE search = FindFirstFileW(lookup, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  char name[MAX_LOCATION];
  UTF16toUTF8Buffer(reinterpret_cast<const uint16*>(found.cFileName), reinterpret_cast<byte*>(name),
                    MAX_LOCATION);
  if (strlen(name) <= MAX_FILENAME) strcpy(component, name);
}

// The start of the rebuilt path; returns where the components begin.
const char* StartFixedPath(const char* path, PathBuilder* result) {
  // A drive letter is made upper case and goes in with its colon but no backslash, which
  // FixPlatformCase adds before the next component.
  if (path[0] && path[1] == ':') {
    const char drive[3] = {char(toupper(static_cast<unsigned char>(path[0]))), ':', 0};
    result->Append(drive);
    return path + 2;
  }
  if (path[0] == '\\' && path[1] == '\\') {
    result->Append("\\\\");
    return path + 2;
  }
  return IsSeparatorChar(path[0]) ? path + 1 : path;
}

// Rebuilds the path component by component, looking each one up below the part already corrected:
// c:/windows becomes C: and then C:\Windows if the disk spells it so. In \\HOST\docs the first
// component is a server and the second a share. The result can be longer than the input, since a
// short 8.3 name comes back as the long one, so file needs room for MAX_LOCATION bytes.
void FixPlatformCase(char* file) {
  if (IsDrivesRoot(file)) return;
  PathBuilder result;
  const char* rest = StartFixedPath(file, &result);
  char component[MAX_FILENAME + 1];
  while (*rest && result.fits) {
    while (IsSeparatorChar(*rest)) rest++;
    if (!*rest) break;
    // No platform name is that long; cutting it would name another file.
    int length = 0;
    for (; *rest && !IsSeparatorChar(*rest); rest++) {
      if (length == MAX_FILENAME) return;
      component[length++] = *rest;
    }
    component[length] = 0;
    // Asked before the append, which turns the network root into a server path. The root already
    // ends in backslashes, so a server name gets no further one.
    bool isServer = result.IsNetworkRoot();
    if (isServer)
      CapitaliseServer(component);
    else if (result.IsServer())
      FixShareCase(result.text, component);
    else
      FixComponentCase(result, component);
    if (result.length && !isServer) result.Append("\\");
    result.Append(component);
  }
  if (result.fits) strcpy(file, result.text);
}

}  // namespace

// For an archive path both halves are corrected, the member by the archive layer and the archive's
// own path by calling this function again, which also serves an archive inside another. As with
// platform paths, file needs room for MAX_LOCATION bytes.
void FileFixCase(char* file) {
  if (!file) return;
  ArchivePath archive;
  if (archive.Split(file)) {
    // A private copy, because the slot changes the text in place and the split gives only a
    // read-only pointer.
    char member[MAX_LOCATION];
    if (strlen(archive.member) >= sizeof member) return;
    strcpy(member, archive.member);
    if (Class* fileSystem = ArchiveFileSystem())
      fileSystem_FixCase.OfClass(fileSystem, archive.archive, member);
    // ":" and ":module" name loaded modules, not paths: fixing them as paths
    // would split them into the archive ":" again without end.
    if (archive.archive[0] != ':') FileFixCase(archive.archive);
    char rebuilt[MAX_LOCATION];
    // A cut path would name something else, so file is replaced only when the whole of it fits.
    if (snprintf(rebuilt, sizeof rebuilt, "<%s>%s", archive.archive, member) < int(sizeof rebuilt))
      strcpy(file, rebuilt);
    return;
  }
  if (IsURL(file)) return;
  FixPlatformCase(file);
}

// ---- Listings ----

// The platform side of a listing.
struct Dir {
  void* handle;       // the search handle; for the drive list, the mask of drives still to report
  int resourceIndex;  // the next network resource to report
  NETRESOURCEW* resources;  // servers of the current work group, or a server's shares
  int numResources;
  int workGroupIndex;  // the next work group whose servers are listed
  NETRESOURCEW* workGroups;
  int numWorkGroups;
  char name[MAX_LOCATION];  // the listed directory
};

// The name starts at 28 and ends at 825, which the alignment to 4 rounds up to 828. The registered
// type of the name spells out its length, so both follow a change of MAX_LOCATION.
static_assert(offsetof(Dir, resources) == 8 && offsetof(Dir, workGroups) == 20 &&
                  offsetof(Dir, name) == 28 && sizeof(Dir) == 828,
              "Dir fields in registered order");

namespace {

enum ListingKind { directoryListing, driveListing, serverListing, shareListing };

// Worked out from the name on each call and not stored, so the name must stay as it was at the
// opening: the kind decides what handle means and how it is released.
ListingKind KindOf(const Dir* dir) {
  if (IsDrivesRoot(dir->name)) return driveListing;
  if (IsNetworkRoot(dir->name)) return serverListing;
  if (IsServerPath(dir->name)) return shareListing;
  return directoryListing;
}

void ClearEntry(FileDesc* desc) {
  desc->stats = FileStats{};
  desc->name[0] = 0;
  desc->path[0] = 0;
}

void ToUTF8(const wchar_t* text, char* output, int max) {
  UTF16toUTF8Buffer(reinterpret_cast<const uint16*>(text ? text : L""),
                    reinterpret_cast<byte*>(output), max);
}

FileAttribs PlatformAttribs(DWORD platform) {
  FileAttribs attribs{};
  attribs.isArchive = (platform & FILE_ATTRIBUTE_ARCHIVE) != 0;
  attribs.isHidden = (platform & FILE_ATTRIBUTE_HIDDEN) != 0;
  attribs.isReadOnly = (platform & FILE_ATTRIBUTE_READONLY) != 0;
  attribs.isSystem = (platform & FILE_ATTRIBUTE_SYSTEM) != 0;
  attribs.isTemporary = (platform & FILE_ATTRIBUTE_TEMPORARY) != 0;
  attribs.isDirectory = (platform & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return attribs;
}

// The entry's full path. A directory that PathCat will not join onto (one
// written from the drives root, "/tmp") is joined with a backslash; an entry
// whose path does not fit gets no name, so that it never passes.
void JoinEntryPath(FileDesc* desc) {
  strcpy(desc->path, desc->dir->name);
  if (PathCat(desc->path, desc->name)) return;
  // Copied again, so that the join below starts from the plain directory whatever PathCat has left
  // in path.
  strcpy(desc->path, desc->dir->name);
  size_t length = strlen(desc->path);
  size_t nameLength = strlen(desc->name);
  if (length + 1 + nameLength >= MAX_LOCATION) {
    desc->name[0] = 0;
    return;
  }
  if (length && !IsSeparatorChar(desc->path[length - 1])) desc->path[length++] = '\\';
  memcpy(desc->path + length, desc->name, nameLength + 1);
}

// The name has to be in place before JoinEntryPath, which builds the path from it and may empty
// it.
void FillDirectoryEntry(FileDesc* desc, const WIN32_FIND_DATAW& found) {
  ClearEntry(desc);
  ToUTF8(found.cFileName, desc->name, MAX_FILENAME);
  JoinEntryPath(desc);
  desc->stats.size = found.nFileSizeLow;
  desc->stats.accessed = FileTimeToTimeStamp(&found.ftLastAccessTime);
  desc->stats.modified = FileTimeToTimeStamp(&found.ftLastWriteTime);
  desc->stats.created = FileTimeToTimeStamp(&found.ftCreationTime);
  desc->stats.attribs = PlatformAttribs(found.dwFileAttributes);
}

// Drives count from 0 for A, so 2 gives the path C: here. The name adds the volume label, as in C:
// [Data], when the system can tell it, and is the bare path otherwise.
void FillDriveEntry(FileDesc* desc, int drive) {
  ClearEntry(desc);
  snprintf(desc->path, sizeof desc->path, "%c:", 'A' + drive);
  FileAttribs& attribs = desc->stats.attribs;
  attribs.isDirectory = 1;
  attribs.isDrive = 1;
  // Both system calls below want the root with its trailing backslash, which the entry's path does
  // not have.
  const wchar_t root[4] = {wchar_t(L'A' + drive), L':', L'\\', 0};
  switch (GetDriveTypeW(root)) {
    case DRIVE_REMOVABLE:
      attribs.isRemovable = 1;
      break;
    case DRIVE_REMOTE:
      attribs.isRemote = 1;
      break;
    case DRIVE_CDROM:
      attribs.isCDROM = 1;
      break;
    default:
      break;
  }
  wchar_t label[MAX_FILENAME - 1];
  // Removable and remote drives are not asked for a label, because the answer would need a medium
  // in the drive or a reply from the network.
  if (!attribs.isRemovable && !attribs.isRemote &&
      GetVolumeInformationW(root, label, MAX_FILENAME - 1, nullptr, nullptr, nullptr, nullptr, 0)) {
    char labelText[MAX_FILENAME];
    ToUTF8(label, labelText, MAX_FILENAME);
    snprintf(desc->name, sizeof desc->name, "%s [%s]", desc->path, labelText);
  } else {
    strcpy(desc->name, desc->path);
  }
}

// A server's path gets the form CapitaliseServer gives, so \\HOST becomes \\Host; a share's path
// stays as the network spells it. The name is the last part of the path.
void FillNetworkEntry(FileDesc* desc, const NETRESOURCEW& resource, bool server) {
  ClearEntry(desc);
  ToUTF8(resource.lpRemoteName, desc->path, MAX_LOCATION);
  if (server) {
    LowerCase(desc->path);
    if (desc->path[0] == '\\' && desc->path[1] == '\\')
      desc->path[2] = char(toupper(static_cast<unsigned char>(desc->path[2])));
  }
  GetLastDirectory(desc->path, desc->name);
  desc->stats.attribs.isDirectory = 1;
  if (server)
    desc->stats.attribs.isServer = 1;
  else
    desc->stats.attribs.isShare = 1;
}

// In a drive list the handle is a number in the place of a pointer, which is why CloseDesc checks
// the kind before it calls FindClose.
uint DriveMask(const Dir* dir) { return uint(reinterpret_cast<uintptr_t>(dir->handle)); }

// Bit 0 is drive A. A mask of 12 has bits 2 and 3 set: the lowest gives C, and clearing it with
// mask & (mask - 1) leaves 8, so D is next. Zero is tested first because __builtin_ctz is
// undefined for it.
bool NextDrive(FileDesc* desc) {
  Dir* dir = desc->dir;
  uint mask = DriveMask(dir);
  if (!mask) return false;
  int drive = __builtin_ctz(mask);
  dir->handle = reinterpret_cast<void*>(uintptr_t(mask & (mask - 1)));
  FillDriveEntry(desc, drive);
  return true;
}

// The next server, moving on through the work groups; a work group whose
// enumeration yields nothing is skipped.
bool NextServer(FileDesc* desc) {
  Dir* dir = desc->dir;
  // A loop and not a single test, because a work group without servers leaves both counts at 0 and
  // the next one has to be tried. The pointer is set to null after the delete, so that CloseDesc
  // does not free the block again.
  while (dir->resourceIndex >= dir->numResources) {
    com::oSystem_Delete(dir->resources);
    dir->resources = nullptr;
    dir->numResources = dir->resourceIndex = 0;
    if (dir->workGroupIndex >= dir->numWorkGroups) return false;
    NetResources servers = EnumerateNetwork(&dir->workGroups[dir->workGroupIndex++]);
    dir->resources = servers.records;
    dir->numResources = servers.count;
  }
  FillNetworkEntry(desc, dir->resources[dir->resourceIndex++], true);
  return true;
}

bool NextShare(FileDesc* desc) {
  Dir* dir = desc->dir;
  if (dir->resourceIndex >= dir->numResources) return false;
  FillNetworkEntry(desc, dir->resources[dir->resourceIndex++], false);
  return true;
}

bool NextDirectoryEntry(FileDesc* desc) {
  WIN32_FIND_DATAW found;
  if (!FindNextFileW(desc->dir->handle, &found)) return false;
  FillDirectoryEntry(desc, found);
  return true;
}

// Like the other openers, it makes the first entry current at once, so an empty list counts as a
// failed opening.
bool OpenDrives(FileDesc* desc) {
  desc->dir->handle = reinterpret_cast<void*>(uintptr_t(GetLogicalDrives()));
  return NextDrive(desc);
}

// Only the work groups are fetched here. The servers of each are enumerated when NextServer
// reaches it, so a listing stopped early does not ask the rest of the network.
bool OpenServers(FileDesc* desc) {
  NETRESOURCEW top = DiskResource(nullptr);
  NetResources workGroups = EnumerateNetwork(&top);
  desc->dir->workGroups = workGroups.records;
  desc->dir->numWorkGroups = workGroups.count;
  return NextServer(desc);
}

bool OpenShares(FileDesc* desc) {
  NetResources shares = EnumerateShares(desc->dir->name);
  desc->dir->resources = shares.records;
  desc->dir->numResources = shares.count;
  return NextShare(desc);
}

bool OpenDirectory(FileDesc* desc) {
  const char* directory = desc->dir->name;
  char pattern[MAX_LOCATION + 4];
  // An empty name lists the current directory, so it gets no backslash, which would mean the root
  // of the drive. The four extra bytes of the pattern hold the backslash and the wildcards behind
  // the longest name.
  snprintf(pattern, sizeof pattern, "%s%s*.*", directory, *directory ? "\\" : "");
  WidePath path(pattern);
  if (!path) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path.get(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  // Stored only after the search has succeeded, so CloseDesc finds null and not an invalid handle
  // after a failure.
  desc->dir->handle = search;
  FillDirectoryEntry(desc, found);
  return true;
}

bool OpenPlatformListing(FileDesc* desc) {
  switch (KindOf(desc->dir)) {
    case driveListing:
      return OpenDrives(desc);
    case serverListing:
      return OpenServers(desc);
    case shareListing:
      return OpenShares(desc);
    default:
      return OpenDirectory(desc);
  }
}

bool FetchPlatformEntry(FileDesc* desc) {
  switch (KindOf(desc->dir)) {
    case driveListing:
      return NextDrive(desc);
    case serverListing:
      return NextServer(desc);
    case shareListing:
      return NextShare(desc);
    default:
      return NextDirectoryEntry(desc);
  }
}

// Releases a listing at whatever stage it is. The blocks are zeroed when made, so parts that were
// not reached are null. An archive listing is closed by the class that opened it, and only a
// directory's handle goes to FindClose.
void CloseDesc(FileDesc* desc) {
  if (desc->fileSystem) {
    fileSystem_CloseDir.OfClass(desc->fileSystem, desc);
  } else if (Dir* dir = desc->dir) {
    if (KindOf(dir) == directoryListing && dir->handle) FindClose(dir->handle);
    com::oSystem_Delete(dir->resources);
    com::oSystem_Delete(dir->workGroups);
    com::oSystem_Delete(dir);
  }
  com::oSystem_Delete(desc);
}

bool IsFilterChar(char ch) { return isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// Filter tokens are runs of letters, digits and '_' (at most 31 are compared);
// separators at the end leave an empty token, which takes names without an
// extension.
bool MatchesFilter(const char* extension, const char* filter) {
  // The extension cpp against "txt, cpp" fails on txt, skips the comma and the space and then
  // matches. Separators at the start are skipped first, so that they do not make an empty token.
  // An empty filter takes no file at all.
  if (!*filter) return false;
  while (*filter && !IsFilterChar(*filter)) filter++;
  for (;;) {
    char token[32];
    int length = 0;
    for (; IsFilterChar(*filter); filter++)
      if (length < int(sizeof token) - 1) token[length++] = *filter;
    token[length] = 0;
    if (!strcasecmp(token, extension)) return true;
    if (!*filter) return false;
    while (*filter && !IsFilterChar(*filter)) filter++;
  }
}

bool Matches(const FileDesc* desc, const char* extensions) {
  const char* name = desc->name;
  // An entry without a name is one whose path did not fit.
  if (!*name || !strcmp(name, ".") || !strcmp(name, "..")) return false;
  // Directories pass whatever the filter says, so a caller that walks a tree still gets to see
  // them.
  if (!extensions || desc->stats.attribs.isDirectory) return true;
  char extension[MAX_EXTENSION];
  GetExtension(name, extension);
  return MatchesFilter(extension, extensions);
}

// Drive entries are handed out without the filter test.
FileDesc* FindNextEntry(FileDesc* desc, const char* extensions) {
  // A name that Matches refuses, so that at least one entry is fetched and the current one is not
  // handed out again.
  strcpy(desc->name, ".");
  while (!Matches(desc, extensions)) {
    bool fetched = desc->fileSystem ? fileSystem_FindNext.OfClass(desc->fileSystem, desc)
                                    : FetchPlatformEntry(desc);
    if (!fetched) {
      // The block is freed here, so the caller has to store the null over its own pointer, as
      // FileListing::Find does.
      CloseDesc(desc);
      return nullptr;
    }
    if (!desc->fileSystem && KindOf(desc->dir) == driveListing) break;
  }
  return desc;
}

// A listing with its first entry current, or null.
FileDesc* OpenListing(const char* directory) {
  if (!directory) return nullptr;
  FileDesc* desc = static_cast<FileDesc*>(com::oSystem_New0(sizeof(FileDesc)));
  if (!desc) return nullptr;
  ArchivePath archive;
  if (archive.Split(directory)) {
    Class* fileSystem = ArchiveFileSystem();
    // fileSystem is stored only once Find has succeeded; a failed one is simply freed below,
    // without a call to CloseDir.
    if (fileSystem && fileSystem_Find.OfClass(fileSystem, desc, archive.archive, archive.member)) {
      desc->fileSystem = fileSystem;
      return desc;
    }
    com::oSystem_Delete(desc);
    return nullptr;
  }
  desc->dir = static_cast<Dir*>(com::oSystem_New0(sizeof(Dir)));
  // The length is checked before the copy into the fixed name field. CloseDesc also copes with a
  // dir that could not be allocated.
  if (!desc->dir || strlen(directory) >= MAX_LOCATION) {
    CloseDesc(desc);
    return nullptr;
  }
  strcpy(desc->dir->name, directory);
  if (!OpenPlatformListing(desc)) {
    CloseDesc(desc);
    return nullptr;
  }
  return desc;
}

}  // namespace

// The first call opens the listing and later calls move it on. When it answers false everything
// has been freed already, so one more call starts again from the first entry. directory is read
// only at the opening but extensions on each call, so that text must last as long as the loop.
bool FileListing::Find() {
  if (desc) {
    desc = FindNextEntry(desc, extensions);
    return desc != nullptr;
  }
  desc = OpenListing(directory);
  if (desc && !Matches(desc, extensions)) desc = FindNextEntry(desc, extensions);
  return desc != nullptr;
}

// Needed only when a loop is left before Find has answered false; otherwise nothing is open and
// this does nothing.
void FileListing::Stop() {
  if (desc) CloseDesc(desc);
  desc = nullptr;
}

// Points into the current entry, which the next Find overwrites or frees and Stop frees, so a name
// to be kept must be copied.
const char* FileListing::GetName() const { return desc ? desc->name : nullptr; }

const char* FileListing::GetPath() const { return desc ? desc->path : nullptr; }

FileStats FileListing::GetStats() const { return desc ? desc->stats : FileStats{}; }

}  // namespace ovrin::sys

// ---- Registration ----

namespace ovrin::sys {
namespace {

using com::ClassRegistration;
using com::DeclareClass;
using com::DeclareInterface;
using com::DeclareRecord;
using com::DeclareEnum;
using com::MethodThunk;
using com::Module;

// The archive interface's own bodies answer as an archive that is not there,
// so that a file system leaving a slot unfilled fails cleanly.
File* NoArchive_Open(const char*, const char*, FileOpenMode) { return nullptr; }
FileAttribs NoArchive_Exists(const char*, const char*) { return FileAttribs{}; }
bool NoArchive_GetSize(const char*, const char*, FileSize*) { return false; }
bool NoArchive_Stats(const char*, const char*, FileStats*) { return false; }
void NoArchive_FixCase(const char*, char*) {}
bool NoArchive_Find(FileDesc*, const char*, const char*) { return false; }
bool NoArchive_FindNext(FileDesc*) { return false; }
void NoArchive_CloseDir(FileDesc*) {}
Archive* NoArchive_OpenArchive(const char*, uint) { return nullptr; }
bool NoArchive_QuerySize(const char*, FileSize*) { return false; }

void RegisterEnumerations(Module* module) {
  DeclareEnum("ovrin::sys::FileSeekMode", {{"start", start}, {"current", current}, {"end", end}},
              module);
  DeclareEnum("ovrin::sys::FileOpenMode",
              {{"read", read},
               {"write", write},
               {"append", append},
               {"readWrite", readWrite},
               {"writeRead", writeRead},
               {"appendRead", appendRead}},
              module);
}

void RegisterFileSize(Module* module) {
  // Held as a plain uint, but with text of its own: it prints as a size with a unit and reads
  // units back.
  ClassRegistration fileSize =
      DeclareRecord<FileSize>(com::unitClass, "ovrin::sys::FileSize", module, "uint");
  fileSize.Override("OnCompare", FileSize_OnCompare);
  fileSize.Override("OnGetString", FileSize_OnGetString);
  fileSize.Override("OnGetDataFromString", FileSize_OnGetDataFromString);
}

void RegisterFile(Module* module) {
  ClassRegistration file = DeclareClass<File, IOChannel>(&class_File, "ovrin::sys::File",
                                                         "ovrin::com::IOChannel", module);
  FileBodies stdio;
  stdio.Seek = Stdio_Seek;
  stdio.Tell = Stdio_Tell;
  stdio.Read = Stdio_Read;
  stdio.Write = Stdio_Write;
  stdio.Getc = Stdio_Getc;
  stdio.Putc = Stdio_Putc;
  stdio.Puts = Stdio_Puts;
  stdio.Eof = Stdio_Eof;
  stdio.Truncate = Stdio_Truncate;
  stdio.GetSize = Stdio_GetSize;
  stdio.CloseInput = Stdio_CloseInput;
  stdio.CloseOutput = Stdio_CloseOutput;
  // Declares the slots that File's own methods call and that subclasses such as DualPipe fill with
  // other bodies. The imports at the end look them up again by name.
  file.DeclareSlots(stdio);
  file.Method("Flush", "bool Flush(void)", MethodThunk<&File::Flush>::Call);
  file.Method("GetDouble", "double GetDouble(void)", MethodThunk<&File::GetDouble>::Call);
  file.Method("GetFloat", "float GetFloat(void)", MethodThunk<&File::GetFloat>::Call);
  file.Method("GetHexValue", "unsigned int GetHexValue(void)",
              MethodThunk<&File::GetHexValue>::Call);
  file.Method("GetLine", "bool GetLine(char * s, int max)", MethodThunk<&File::GetLine>::Call);
  file.Method("GetString", "bool GetString(char * string, int max)",
              MethodThunk<&File::GetString>::Call);
  file.Method("GetValue", "int GetValue(void)", MethodThunk<&File::GetValue>::Call);
  // Printf takes a variable argument list, so it is registered as a free function where the other
  // methods go through MethodThunk.
  file.Method("Printf", "int Printf(char * format, ...)", File_Printf);
  // These two lead the channel's calls back into Write and Read, so a subclass that fills those
  // slots works as a channel too.
  file.Override("WriteData", File_WriteData);
  file.Override("ReadData", File_ReadData);
  file.Override("OnGetString", File_OnGetString);
  file.Override("OnGetDataFromString", File_OnGetDataFromString);
  file.Override("OnSerialize", File_OnSerialize);
  file.Override("OnUnserialize", File_OnUnserialize);
  com::AddDataMembers(file.cls,
                      {
                          OVRIN_MEMBER(File, input, "void *", com::privateAccess),
                          OVRIN_MEMBER(File, output, "void *", com::privateAccess),
                      });
  // Each property names its setter first and then its getter. The last entry is the record that
  // the setter hands to FirePropertyWatchers.
  com::AddProperties(file.cls, {
                                   {"input", "void *", MethodThunk<&File::SetInput>::Call,
                                    MethodThunk<&File::GetInput>::Call, &property_File_input},
                                   {"output", "void *", MethodThunk<&File::SetOutput>::Call,
                                    MethodThunk<&File::GetOutput>::Call, &property_File_output},
                               });
}

void RegisterAttribsAndStats(Module* module) {
  ClassRegistration attribs =
      DeclareRecord<FileAttribs>(com::bitClass, "ovrin::sys::FileAttribs", module, "bool");
  com::AddBitMembers(attribs.cls, {
                                      {"isFile", "bool", 1},
                                      {"isArchive", "bool", 1},
                                      {"isHidden", "bool", 1},
                                      {"isReadOnly", "bool", 1},
                                      {"isSystem", "bool", 1},
                                      {"isTemporary", "bool", 1},
                                      {"isDirectory", "bool", 1},
                                      {"isDrive", "bool", 1},
                                      {"isCDROM", "bool", 1},
                                      {"isRemote", "bool", 1},
                                      {"isRemovable", "bool", 1},
                                      {"isServer", "bool", 1},
                                      {"isShare", "bool", 1},
                                  });
  ClassRegistration stats =
      DeclareRecord<FileStats>(com::structClass, "ovrin::sys::FileStats", module);
  com::AddDataMembers(
      stats.cls, {
                     OVRIN_MEMBER(FileStats, attribs, "ovrin::sys::FileAttribs"),
                     OVRIN_MEMBER(FileStats, size, "ovrin::sys::FileSize"),
                     OVRIN_MEMBER(FileStats, accessed, "ovrin::sys::SecSince1970"),
                     OVRIN_MEMBER(FileStats, modified, "ovrin::sys::SecSince1970"),
                     OVRIN_MEMBER(FileStats, created, "ovrin::sys::SecSince1970"),
                 });
}

void RegisterFileSystem(Module* module) {
  ClassRegistration fileSystem =
      DeclareInterface(&class_FileSystem, "ovrin::sys::FileSystem", "", module);
  FileSystemBodies noArchive;
  noArchive.Open = NoArchive_Open;
  noArchive.Exists = NoArchive_Exists;
  noArchive.GetSize = NoArchive_GetSize;
  noArchive.Stats = NoArchive_Stats;
  noArchive.FixCase = NoArchive_FixCase;
  noArchive.Find = NoArchive_Find;
  noArchive.FindNext = NoArchive_FindNext;
  noArchive.CloseDir = NoArchive_CloseDir;
  noArchive.OpenArchive = NoArchive_OpenArchive;
  noArchive.QuerySize = NoArchive_QuerySize;
  // The bodies receive no instance: callers such as AskArchive pick a file system by its class
  // alone.
  fileSystem.DeclareSlots(noArchive);
}

void RegisterListing(Module* module) {
  ClassRegistration dir =
      DeclareRecord<Dir>(com::noHeadClass, "ovrin::sys::Dir", module, "", com::privateAccess);
  com::AddDataMembers(dir.cls, {
                                   OVRIN_MEMBER(Dir, handle, "void *"),
                                   OVRIN_MEMBER(Dir, resourceIndex, "int"),
                                   OVRIN_MEMBER(Dir, resources, "void *"),
                                   OVRIN_MEMBER(Dir, numResources, "int"),
                                   OVRIN_MEMBER(Dir, workGroupIndex, "int"),
                                   OVRIN_MEMBER(Dir, workGroups, "void *"),
                                   OVRIN_MEMBER(Dir, numWorkGroups, "int"),
                                   OVRIN_MEMBER(Dir, name, "char[797]"),
                               });
  ClassRegistration desc = DeclareRecord<FileDesc>(com::noHeadClass, "ovrin::sys::FileDesc", module,
                                                   "", com::privateAccess);
  com::AddDataMembers(desc.cls,
                      {
                          OVRIN_MEMBER(FileDesc, stats, "ovrin::sys::FileStats"),
                          OVRIN_MEMBER(FileDesc, name, "char[274]"),
                          OVRIN_MEMBER(FileDesc, path, "char[797]"),
                          OVRIN_MEMBER(FileDesc, fileSystem, "ovrin::com::Class"),
                          OVRIN_MEMBER(FileDesc, dir, "ovrin::sys::Dir"),
                      });
  ClassRegistration listing =
      DeclareRecord<FileListing>(com::structClass, "ovrin::sys::FileListing", module);
  listing.Method("Find", "bool Find()", MethodThunk<&FileListing::Find>::Call);
  listing.Method("Stop", "void Stop()", MethodThunk<&FileListing::Stop>::Call);
  com::AddDataMembers(listing.cls,
                      {
                          OVRIN_MEMBER(FileListing, directory, "char *"),
                          OVRIN_MEMBER(FileListing, extensions, "char *"),
                          OVRIN_MEMBER(FileListing, desc, "ovrin::sys::FileDesc"),
                      });
  // Null in the setter's place leaves these properties without one; they change as Find and Stop
  // move the listing.
  com::AddProperties(
      listing.cls,
      {
          {"name", "char *", nullptr, MethodThunk<&FileListing::GetName>::Call, nullptr},
          {"path", "char *", nullptr, MethodThunk<&FileListing::GetPath>::Call, nullptr},
          {"stats", "ovrin::sys::FileStats", nullptr, MethodThunk<&FileListing::GetStats>::Call,
           nullptr},
      });
}

// The text of each entry states the signature for callers that go through the runtime, so it has
// to follow the C++ function when that changes.
const com::FunctionDecl fileFunctions[] = {
    {"ovrin::sys::FileOpen",
     "ovrin::sys::File ovrin::sys::FileOpen(char * fileName, ovrin::sys::FileOpenMode mode)",
     FileOpen},
    {"ovrin::sys::FileExists", "ovrin::sys::FileAttribs ovrin::sys::FileExists(char * fileName)",
     FileExists},
    {"ovrin::sys::FileFixCase", "void ovrin::sys::FileFixCase(char * file)", FileFixCase},
    {"ovrin::sys::FileTruncate",
     "bool ovrin::sys::FileTruncate(char * fileName, ovrin::sys::FileSize size)", FileTruncate},
    {"ovrin::sys::FileGetSize",
     "bool ovrin::sys::FileGetSize(char * fileName, ovrin::sys::FileSize * size)", FileGetSize},
    {"ovrin::sys::FileGetStats",
     "bool ovrin::sys::FileGetStats(char * fileName, ovrin::sys::FileStats stats)", FileGetStats},
    {"ovrin::sys::FileSetAttribs",
     "bool ovrin::sys::FileSetAttribs(char * fileName, ovrin::sys::FileAttribs attribs)",
     FileSetAttribs},
    {"ovrin::sys::FileSetTime",
     "bool ovrin::sys::FileSetTime(char * fileName, ovrin::sys::TimeStamp created, "
     "ovrin::sys::TimeStamp accessed, ovrin::sys::TimeStamp modified)",
     FileSetTime},
};

// The macro runs over the same list that defined the slot variables at the top, so a slot added
// there is imported here as well. The last two entries fill the pointers whose null value means
// that there is no archive or network layer.
const com::ImportDecl fileImports[] = {
#define OVRIN_IMPORT_FILE_SLOT(name, declaration, ...) \
  com::ImportSlot(&file_##name, "ovrin::sys::File", #name),
    OVRIN_FILE_SLOTS(OVRIN_IMPORT_FILE_SLOT)
#undef OVRIN_IMPORT_FILE_SLOT
    com::ImportSlot(&fileSystem_Open, "ovrin::sys::FileSystem", "Open"),
    com::ImportSlot(&fileSystem_Exists, "ovrin::sys::FileSystem", "Exists"),
    com::ImportSlot(&fileSystem_GetSize, "ovrin::sys::FileSystem", "GetSize"),
    com::ImportSlot(&fileSystem_Stats, "ovrin::sys::FileSystem", "Stats"),
    com::ImportSlot(&fileSystem_FixCase, "ovrin::sys::FileSystem", "FixCase"),
    com::ImportSlot(&fileSystem_Find, "ovrin::sys::FileSystem", "Find"),
    com::ImportSlot(&fileSystem_FindNext, "ovrin::sys::FileSystem", "FindNext"),
    com::ImportSlot(&fileSystem_CloseDir, "ovrin::sys::FileSystem", "CloseDir"),
    com::ImportClass(&class_OXRFileSystem, "ovrin::sys::OXRFileSystem"),
    com::ImportFunction(&net_FileOpenURL, "ovrin::net::FileOpenURL"),
};

}  // namespace
}  // namespace ovrin::sys

void RegisterModule_File(ovrin::com::Module* module) {
  using namespace ovrin::sys;
  RegisterEnumerations(module);
  RegisterFileSize(module);
  RegisterFile(module);
  RegisterAttribsAndStats(module);
  RegisterFileSystem(module);
  RegisterListing(module);
  ovrin::com::RegisterFunctions(module, fileFunctions);
  // The slots of File and FileSystem that are imported here were declared by the calls above.
  ovrin::com::DeclareImports(module, fileImports);
}

void UnregisterModule_File(ovrin::com::Module* module) {
  using namespace ovrin::sys;
  // Properties and imports are given up for whatever module is passed; the class pointers are
  // cleared only past the test below.
  ovrin::com::ForgetProperties(module, {&property_File_input, &property_File_output});
  ovrin::com::ForgetImports(module, fileImports);
  if (!ovrin::com::BelongsToProgram(module)) return;
  class_File = nullptr;
  class_FileSystem = nullptr;
}

// The file value editor's dialog: made once every file of the module,
// the controls among them, is registered.
void CreateModuleInstances_File() {
  ovrin::gui::dialogs::fileSelectDialog = ovrin::gui::dialogs::NewSelectFileDialog();
}

void DestroyModuleInstances_File() {
  ovrin::com::oInstance_DecRef(ovrin::gui::dialogs::fileSelectDialog);
  // Cleared so that nothing goes on using a dialog whose reference has just been given back.
  ovrin::gui::dialogs::fileSelectDialog = nullptr;
}
