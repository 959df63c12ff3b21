// The File channel over real files in a folder of the test's own, the path
// syntax and its routing to the archive file system, listings, attributes,
// letter case, and the serialised form of a File value.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/File.h"
#include "sys/TempFile.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ovrin::com;
using namespace ovrin::sys;
using ovrin::byte;
using ovrin::uint;
using Bytes = std::vector<byte>;

using ovrin::test::Exists;
using ovrin::test::ReadFileText;
using ovrin::test::WriteFileText;

// Copies the flags out as one number, so a test can compare them all at once and notice a bit that
// should not be set. The tests below show isFile as bit 0 and isDirectory as bit 6.
uint AttribBits(FileAttribs attribs) {
  uint bits;
  memcpy(&bits, &attribs, sizeof bits);
  return bits;
}

// The reverse of AttribBits: Attribs(1) has only isFile set, and Attribs(1u << 6) has only
// isDirectory.
FileAttribs Attribs(uint bits) {
  FileAttribs attribs;
  memcpy(&attribs, &bits, sizeof bits);
  return attribs;
}

// The registrations a File needs, in the runtime's order: File before its
// base IOChannel, so the slots are renumbered when the base arrives. As in the
// runtime's load, the imports are resolved once everything is registered.
class FileTest : public ovrin::test::RuntimeFixture {
 protected:
  ovrin::test::TempFolder folder{"ovrin-file"};

  void SetUp() override {
    RuntimeFixture::SetUp();
    InitializeDataTypes1(app);
    InitializeDataTypes(app);
    Class* boolType =
        Register(enumClass, "bool", "int", 0, 0, nullptr, nullptr, baseSystemAccess, app);
    oEnum_AddFixedValue(boolType, "false", 0);
    oEnum_AddFixedValue(boolType, "true", 1);
    // Collecting starts before the first module registers and ends with ResolveCollectedImports,
    // so an import may name a class that is registered later.
    CollectImports();
    RegisterModule_File(module);
    RegisterModule_TempFile(module);
    RegisterModule_dataTypes(module);
    // The hook runs before the imports are resolved, so what a derived fixture declares can still
    // be found by them.
    RegisterLayersAbove();
    ResolveCollectedImports(module);

    // A fatal failure in SetUp makes the framework skip the test body, but TearDown still runs.
    // The check therefore comes last, when everything that TearDown unregisters has been
    // registered.
    ASSERT_TRUE(folder.made()) << folder.path();
  }

  void TearDown() override {
    // The modules go in the reverse of the order in which they were registered.
    UnregisterModule_dataTypes(module);
    UnregisterModule_TempFile(module);
    UnregisterModule_File(module);
    RuntimeFixture::TearDown();
  }

  // The layers that register above files (archives, networking), for tests that need them.
  virtual void RegisterLayersAbove() {}

  std::string Path(const std::string& name) const { return folder / name; }

  // Rewinds, then reads a character at a time until Getc fails, and leaves the file at its end. A
  // file open only for writing gives an empty string, because Getc fails at once.
  std::string Contents(File* file) {
    std::string contents;
    file->Seek(0, start);
    char ch;
    while (file->Getc(&ch)) contents += ch;
    return contents;
  }

  // A file holding `text`, opened for reading.
  File* Source(const std::string& name, const std::string& text) {
    // The file is written before it is opened, since read mode does not create one. The caller
    // owns the reference that is returned and has to release it.
    WriteFileText(Path(name), text);
    return FileOpen(Path(name).c_str(), FileOpenMode::read);
  }
};

// ---- Registration ----

TEST_F(FileTest, SlotsFollowTheChannelSlotsOnceTheBaseRegisters) {
  const char* slots[] = {"Seek", "Tell", "Read",     "Write",   "Getc",       "Putc",
                         "Puts", "Eof",  "Truncate", "GetSize", "CloseInput", "CloseOutput"};
  // The channel's own slots end at 11, so the file's twelve start at 12: Seek is 12, Tell is 13,
  // and CloseOutput, the last, is 23. The order of the names in the array is therefore part of the
  // test.
  for (int i = 0; i < 12; i++) {
    Method* method = oClass_FindMethod(class_File, slots[i], module);
    ASSERT_NE(method, nullptr) << slots[i];
    EXPECT_EQ(method->vid, 12 + i) << slots[i];
  }
  EXPECT_EQ(oClass_FindMethod(class_File, "WriteData", module)->vid, 10);
  EXPECT_EQ(oClass_FindMethod(class_File, "ReadData", module)->vid, 11);
  EXPECT_EQ(class_File->size, int(sizeof(File)));

  // The channel slots reach the file's own Write and Read.
  File* file = FileOpen(Path("channel").c_str(), writeRead);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->WriteData("hello", 5), 5u);
  file->Seek(0, start);
  // The zeroed array supplies the terminator: eight bytes are asked for, five arrive, and the
  // sixth is still 0 for the string comparison.
  char back[8] = {};
  EXPECT_EQ(file->ReadData(back, 8), 5u);
  EXPECT_STREQ(back, "hello");
  oInstance_DecRef(file);
}

// ---- Path syntax and routing ----

// An archive file system that records what it was asked.
struct RecordingArchive {
  // Everything is static because the overrides are plain functions without an object. The values
  // outlast a call, so a test has to reset them before it looks for a new one.
  static std::string archive, member;
  static int mode;
  static File* Open(const char* a, const char* m, FileOpenMode openMode) {
    archive = a;
    member = m;
    mode = openMode;
    // A null file is enough here: the tests look at the recorded arguments and need no contents.
    return nullptr;
  }
  static FileAttribs Exists(const char* a, const char* m) {
    archive = a;
    member = m;
    return Attribs(1);
  }
  static bool GetSize(const char* a, const char* m, FileSize* size) {
    archive = a;
    member = m;
    *size = 42;
    return true;
  }
  // Changes only the first letter of the member, in place, which makes a call easy to recognise:
  // "member" becomes "Member".
  static void FixCase(const char*, char* m) { m[0] = char(toupper(byte(m[0]))); }
};
std::string RecordingArchive::archive, RecordingArchive::member;
int RecordingArchive::mode;

TEST_F(FileTest, ArchivePathsFailCleanlyWithoutTheArchiveLayer) {
  EXPECT_EQ(FileOpen("<a.pak>img/x.png", FileOpenMode::read), nullptr);
  EXPECT_EQ(AttribBits(FileExists(":img.png")), 0u);
  // The size starts as 7 so that the check for 0 shows that a failing call still writes its
  // result.
  FileSize size = 7;
  EXPECT_FALSE(FileGetSize("<a.pak>x", &size));
  EXPECT_EQ(size, 0u);
  FileListing listing{"<a.pak>", nullptr, nullptr};
  EXPECT_FALSE(listing.Find());
}

class ArchiveRoutingTest : public FileTest {
 protected:
  void RegisterLayersAbove() override {
    // Only four slots are filled. The stats and listing slots stay empty on purpose, because the
    // routing test also checks what happens with those.
    ClassRegistration archive =
        DeclareInterface(nullptr, "ovrin::sys::OXRFileSystem", "ovrin::sys::FileSystem", module);
    archive.Override("Open", RecordingArchive::Open);
    archive.Override("Exists", RecordingArchive::Exists);
    archive.Override("GetSize", RecordingArchive::GetSize);
    archive.Override("FixCase", RecordingArchive::FixCase);
  }
};

TEST_F(ArchiveRoutingTest, ArchivePathsRouteToTheArchiveFileSystem) {
  FileSize size = 7;
  FileListing listing{"<a.pak>", nullptr, nullptr};

  struct Case {
    const char* path;
    const char* archive;
    const char* member;
  };
  // Only the outer pair of brackets is removed, so the archive in "<<a.pak>b.pak>c" is itself the
  // archive path "<a.pak>b.pak". Empty brackets give an empty archive name, and a leading colon
  // with no brackets gives the archive ":" with the rest as its member.
  for (const Case& c :
       {Case{"<a.pak>img/x.png", "a.pak", "img/x.png"},
        Case{"<<a.pak>b.pak>c", "<a.pak>b.pak", "c"}, Case{"<>x", "", "x"},
        Case{":img.png", ":", "img.png"}, Case{"<:ovrin>skins/a.png", ":ovrin", "skins/a.png"}}) {
    // The marker replaces what the previous case left behind, so a call that did not reach the
    // archive cannot pass on old values.
    RecordingArchive::archive = RecordingArchive::member = "-";
    EXPECT_EQ(FileOpen(c.path, appendRead), nullptr);
    EXPECT_EQ(RecordingArchive::archive, c.archive) << c.path;
    EXPECT_EQ(RecordingArchive::member, c.member) << c.path;
    EXPECT_EQ(RecordingArchive::mode, appendRead);
    // Reset again, so that the archive seen below must come from FileExists and not from the
    // FileOpen above.
    RecordingArchive::archive = "-";
    EXPECT_EQ(AttribBits(FileExists(c.path)), 1u) << c.path;
    EXPECT_EQ(RecordingArchive::archive, c.archive) << c.path;
    EXPECT_TRUE(FileGetSize(c.path, &size));
    EXPECT_EQ(size, 42u);
  }
  // A slot the file system leaves unfilled answers as no archive.
  FileStats stats{};
  EXPECT_FALSE(FileGetStats("<a.pak>x", &stats));
  EXPECT_FALSE(listing.Find());

  char path[MAX_LOCATION] = "<a.pak>member";
  // The bracketed part keeps its spelling; only the member is changed, inside the caller's buffer.
  FileFixCase(path);
  EXPECT_STREQ(path, "<a.pak>Member");

  // '<' without a later '>' is an ordinary path.
  RecordingArchive::archive = "-";
  EXPECT_EQ(FileOpen("<x", FileOpenMode::read), nullptr);
  EXPECT_EQ(AttribBits(FileExists("<x")), 0u);
  // The marker is still there, so neither call asked the archive.
  EXPECT_EQ(RecordingArchive::archive, "-");
}

TEST_F(FileTest, SpecialPathsAnswerWithoutThePlatform) {
  FileAttribs url = FileExists("http://example.invalid/x.png");
  EXPECT_EQ(AttribBits(url), 1u) << "isFile, whatever the network says";
  EXPECT_EQ(FileOpen("http://example.invalid/x.png", FileOpenMode::read), nullptr)
      << "no network layer yet";
  // The single slash and the double backslash stand for the drives and the network, the same two
  // roots that FileListing accepts. Both answer as folders with identical flags.
  EXPECT_TRUE(FileExists("/").isDirectory);
  EXPECT_TRUE(FileExists("\\\\").isDirectory);
  EXPECT_EQ(AttribBits(FileExists("/")), AttribBits(FileExists("\\\\")));
  char url2[MAX_LOCATION] = "http://Example.invalid/A";
  FileFixCase(url2);
  EXPECT_STREQ(url2, "http://Example.invalid/A");
}

// ---- Open modes ----

TEST_F(FileTest, EachOpenModeOnAnExistingAndAMissingFile) {
  struct Case {
    FileOpenMode mode;
    bool opensMissing;
    const char* readAtOpen;    // what reading from the start gives on the existing file
    const char* afterWriting;  // the existing file after writing "Z" where the mode writes
  };
  // Read and readWrite need an existing file, while the other four create a missing one. Write and
  // writeRead empty the file when it is opened. The two append modes write at the end whatever the
  // position, which gives "abcZ", while readWrite overwrites from the start and gives "Zbc".
  const Case cases[] = {
      {FileOpenMode::read, false, "abc", "abc"},
      {FileOpenMode::write, true, "", "Z"},
      {append, true, "", "abcZ"},
      {readWrite, false, "abc", "Zbc"},
      {writeRead, true, "", "Z"},
      {appendRead, true, "abc", "abcZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Each mode gets its own files, so an earlier case cannot influence a later one.
    std::string existing = Path("existing" + std::to_string(c.mode));
    WriteFileText(existing, "abc");
    File* file = FileOpen(existing.c_str(), c.mode);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Contents(file), c.readAtOpen);
    // Going back to the start is what tells the modes apart: readWrite puts its letter over the
    // "a", while append still adds it after the "c". In read mode the write moves nothing.
    file->Seek(0, start);
    file->Write("Z", 1, 1);
    // The file is released before it is read back, so the comparison does not depend on output
    // still held in a buffer.
    oInstance_DecRef(file);
    EXPECT_EQ(ReadFileText(existing), c.afterWriting);

    std::string missing = Path("missing" + std::to_string(c.mode));
    File* created = FileOpen(missing.c_str(), c.mode);
    EXPECT_EQ(created != nullptr, c.opensMissing);
    // A refused open must not leave an empty file behind either.
    EXPECT_EQ(Exists(missing), c.opensMissing);
    if (created) oInstance_DecRef(created);
  }
  // The values lie outside the enumeration on both sides, and the file itself exists, so only the
  // mode can be the reason for the null result.
  for (int mode : {0, 7, -1})
    EXPECT_EQ(FileOpen(Path("existing1").c_str(), FileOpenMode(mode)), nullptr);
  EXPECT_EQ(FileOpen(nullptr, FileOpenMode::read), nullptr);
}

TEST_F(FileTest, AWriteOnlyFileHasNothingToRead) {
  File* file = FileOpen(Path("w").c_str(), FileOpenMode::write);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Write("data", 1, 4), 4);
  char buffer[8];
  // The preset letter shows that a failed Getc does not touch the caller's character.
  char ch = 'q';
  EXPECT_EQ(file->GetSize(), 0u);
  EXPECT_TRUE(file->Eof());
  EXPECT_EQ(file->Read(buffer, 1, sizeof buffer), 0);
  EXPECT_FALSE(file->Getc(&ch));
  EXPECT_EQ(ch, 'q');
  EXPECT_FALSE(file->GetLine(buffer, sizeof buffer));
  // The position follows the four bytes written, although GetSize reports 0 for a file that cannot
  // be read.
  EXPECT_EQ(file->Tell(), 4u);
  oInstance_DecRef(file);

  File* reader = Source("r", "abc");
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(reader->Putc('x'));
  EXPECT_FALSE(reader->Puts("x"));
  EXPECT_FALSE(reader->Truncate(0));
  EXPECT_EQ(reader->Write("x", 1, 1), 0);
  EXPECT_EQ(reader->Printf("%d", 5), 0);
  EXPECT_EQ(reader->Read(buffer, 0, 3), 0) << "an item size of 0 moves nothing";
  oInstance_DecRef(reader);
  // None of the refused calls may have changed the contents on disk.
  EXPECT_EQ(ReadFileText(Path("r")), "abc");
}

TEST_F(FileTest, SeekTellSizeAndTruncate) {
  File* file = FileOpen(Path("s").c_str(), writeRead);
  ASSERT_NE(file, nullptr);
  file->Puts("0123456789");
  EXPECT_EQ(file->GetSize(), 10u);
  EXPECT_TRUE(file->Seek(5, FileSeekMode(7)));
  EXPECT_EQ(file->Tell(), 5u) << "a mode outside the enumeration seeks from the start";
  // From 5, two back gives 3.
  EXPECT_TRUE(file->Seek(-2, current));
  EXPECT_EQ(file->Tell(), 3u);
  // One before the end of ten bytes is position 9, so the next character read is the last one,
  // '9'.
  EXPECT_TRUE(file->Seek(-1, end));
  char ch = 0;
  EXPECT_TRUE(file->Getc(&ch));
  EXPECT_EQ(ch, '9');
  EXPECT_FALSE(file->Getc(nullptr));
  EXPECT_TRUE(file->Eof());
  // A position before the start is refused.
  EXPECT_FALSE(file->Seek(-1, start));

  // The file is cut while its position lies beyond the new size, and the four bytes that remain
  // are checked again on disk after the release.
  EXPECT_TRUE(file->Truncate(4));
  EXPECT_EQ(file->GetSize(), 4u);
  file->CloseOutput();
  EXPECT_EQ(file->input, nullptr) << "one stream served both directions";
  EXPECT_EQ(file->GetSize(), 0u);
  EXPECT_FALSE(file->Seek(0, start));
  oInstance_DecRef(file);
  EXPECT_EQ(ReadFileText(Path("s")), "0123");
}

// ---- Text readers and Printf ----

TEST_F(FileTest, GetLineDropsCarriageReturnsAndSplitsLongLines) {
  // The carriage return before the newline does not appear in the line, and "cd" counts as a line
  // without a newline after it. The call after that gives an empty line and false.
  File* file = Source("lines", "ab\r\ncd");
  char line[16];
  EXPECT_TRUE(file->GetLine(line, sizeof line));
  EXPECT_STREQ(line, "ab");
  EXPECT_TRUE(file->GetLine(line, sizeof line));
  EXPECT_STREQ(line, "cd");
  EXPECT_FALSE(file->GetLine(line, sizeof line));
  EXPECT_STREQ(line, "");
  oInstance_DecRef(file);

  file = Source("single", "x");
  // A single character at the very end comes back in the buffer together with false. A caller that
  // looks only at the result would lose it, so the text has to be checked as well.
  EXPECT_FALSE(file->GetLine(line, sizeof line));
  EXPECT_STREQ(line, "x");
  oInstance_DecRef(file);

  file = Source("long", "abcdefgh\n");
  // A buffer of four holds three characters and the terminator, so the eight letters arrive as
  // "abc", "def" and "gh". The newline ends the last piece and does not give an extra empty line.
  EXPECT_TRUE(file->GetLine(line, 4));
  EXPECT_STREQ(line, "abc");
  EXPECT_TRUE(file->GetLine(line, 4));
  EXPECT_STREQ(line, "def");
  EXPECT_TRUE(file->GetLine(line, 4));
  EXPECT_STREQ(line, "gh");
  oInstance_DecRef(file);
}

TEST_F(FileTest, TokensAndNumbers) {
  File* file = Source("tokens", "  \"a b\",c");
  char token[16];
  // Leading blanks are skipped and the quotes are removed, but the blank between them stays in the
  // token. The comma ends the token and is not returned as part of the next one.
  EXPECT_TRUE(file->GetString(token, sizeof token));
  EXPECT_STREQ(token, "a b");
  EXPECT_FALSE(file->GetString(token, sizeof token)) << "the input ended right after c";
  EXPECT_STREQ(token, "c");
  EXPECT_FALSE(file->GetString(token, sizeof token));
  EXPECT_STREQ(token, "");
  oInstance_DecRef(file);

  file = Source("numbers", "12,34 ff\t-2.5\r\n0.25 ");
  // A comma, a blank, a tab and a line end each separate two numbers here, and the different
  // readers continue from the same position.
  EXPECT_EQ(file->GetValue(), 12);
  EXPECT_EQ(file->GetValue(), 34);
  EXPECT_EQ(file->GetHexValue(), 0xFFu);
  EXPECT_DOUBLE_EQ(file->GetDouble(), -2.5);
  EXPECT_FLOAT_EQ(file->GetFloat(), 0.25f);
  oInstance_DecRef(file);

  // At most 31 characters make a number; the rest stays for the next read.
  file = Source("wide", std::string(29, '0') + "1234 ");
  // The 29 zeros and "12" fill the 31 characters, so the first value is 12. The "34" left over is
  // then read as a number of its own.
  EXPECT_EQ(file->GetValue(), 12);
  EXPECT_EQ(file->GetValue(), 34);
  oInstance_DecRef(file);
}

TEST_F(FileTest, PrintfCutsLongOutputAtItsBuffer) {
  File* file = FileOpen(Path("printf").c_str(), FileOpenMode::write);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Printf("%d-%s|", 42, "x"), 5);
  std::string wide(3000, 'w');
  // The result counts what was written after the cut, not the length of the full text, and it is
  // the same for 3000 and for 6000 characters.
  EXPECT_EQ(file->Printf("%s", wide.c_str()), MAX_F_STRING - 1);
  EXPECT_EQ(file->Printf("%s%s", wide.c_str(), wide.c_str()), MAX_F_STRING - 1);
  oInstance_DecRef(file);
  std::string written = ReadFileText(Path("printf"));
  // Five characters come from the first call, and MAX_F_STRING - 1 from each of the two long ones.
  EXPECT_EQ(written, "42-x|" + std::string(2 * (MAX_F_STRING - 1), 'w'));
}

// ---- FileSize ----

TEST_F(FileTest, FileSizeTextAndOrder) {
  Class* fileSize = oSystem_FindClass(module, "ovrin::sys::FileSize");
  ASSERT_NE(fileSize, nullptr);
  struct Case {
    const char* text;
    uint size;
  };
  // Units are powers of 1024: 1.5 MB is 1.5 * 1048576, or 0x180000. The result is kept in 32 bits,
  // so 5 GB, which is 0x140000000, becomes 0x40000000, and -1 becomes 0xFFFFFFFF. Text without a
  // number gives 0 and still counts as a success.
  for (const Case& c : {Case{"1.5 MB", 0x180000}, Case{"2kb", 2048}, Case{"3 GB", 0xC0000000u},
                        Case{"7", 7}, Case{"no number", 0}, Case{"10 KBytes", 10240},
                        Case{"5 GB", 0x40000000u}, Case{"-1", 0xFFFFFFFFu}, Case{"1e300 GB", 0}}) {
    // Starting from 99 shows that the cases with a result of 0 really store it.
    FileSize size = 99;
    EXPECT_TRUE(DataType{fileSize}.OnGetDataFromString(&size, c.text));
    EXPECT_EQ(size, c.size) << c.text;
  }
  // The large value has its top bit set. Compared as signed numbers it would be negative and come
  // out as the smaller one, so this pair checks that the order is unsigned.
  FileSize small = 1, large = 0xF0000000u;
  DataType type{fileSize};
  EXPECT_EQ(type.OnCompare(&large, &small), 1);
  EXPECT_EQ(type.OnCompare(&small, &large), -1);
  EXPECT_EQ(type.OnCompare(&small, &small), 0);
  // A missing operand compares as equal.
  EXPECT_EQ(type.OnCompare(nullptr, &small), 0);
}

// ---- Serialised form ----

class FileSerializeTest : public FileTest {
 protected:
  SerialBuffer* buffer = nullptr;

  void SetUp() override {
    FileTest::SetUp();
    // The buffer is created after the base SetUp, because its class has to be registered first.
    // For the same reason TearDown deletes it before the modules go.
    buffer = static_cast<SerialBuffer*>(oInstance_New(class_SerialBuffer));
  }
  void TearDown() override {
    oInstance_Delete(buffer);
    FileTest::TearDown();
  }

  Bytes Written() const { return Bytes(buffer->buffer, buffer->buffer + buffer->count); }

  void Feed(const Bytes& bytes) {
    // The old contents are dropped first; otherwise the new bytes would follow them and be read
    // second.
    buffer->Free();
    buffer->WriteData(bytes.data(), uint(bytes.size()));
  }

  File* ReadBack() {
    // The pointer starts with a value that is neither null nor a real file, so a reader that fails
    // without storing null is noticed.
    File* file = reinterpret_cast<File*>(1);
    buffer->Unserialize(class_File, &file);
    return file;
  }

  // Overwrites four bytes with the highest first, as the stream stores its integers. For example
  // 5005, which is 0x138D, becomes 00 00 13 8D.
  static void PutInt(Bytes* bytes, size_t at, uint value) {
    for (int i = 0; i < 4; i++) (*bytes)[at + i] = byte(value >> (24 - 8 * i));
  }
};

TEST_F(FileSerializeTest, ANullFileIsOneMinusOne) {
  buffer->Serialize(class_File, nullptr);
  // A size of -1 marks the null file, and neither a compressed size nor data follows it.
  EXPECT_EQ(Written(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(ReadBack(), nullptr);
  // The size of the buffer is what remains to be read, so 0 means that the value was consumed
  // completely.
  EXPECT_EQ(buffer->GetSize(), 0u);
}

TEST_F(FileSerializeTest, ContentsTravelCompressedAndComeBackInMemory) {
  std::string text;
  // Each line has seven bytes, which makes 14000 bytes of very repetitive text.
  for (int i = 0; i < 2000; i++) text += "line " + std::to_string(i % 7) + "\n";
  std::string noise;
  // A fixed generator gives 70000 bytes that hardly compress and are the same in each run.
  // Together with the text and the empty string this covers both extremes and the case without
  // data.
  for (uint i = 0, x = 12345; i < 70000; i++) noise += char((x = x * 1103515245 + 12345) >> 16);
  for (const std::string& contents : {text, noise, std::string()}) {
    SCOPED_TRACE(contents.size());
    File* source = Source("value", contents);
    ASSERT_NE(source, nullptr);
    // Removes the previous round's value, so that Written returns only the one being tested.
    buffer->Free();
    buffer->Serialize(class_File, source);
    // Serialising reads the source through and leaves it at its end. A caller that still needs the
    // file has to seek back.
    EXPECT_EQ(source->Tell(), uint(contents.size()));
    oInstance_DecRef(source);

    Bytes bytes = Written();
    ASSERT_GE(bytes.size(), 8u);
    // The value starts with two integers, the plain size and then the compressed size, and the
    // compressed data begins at byte 8.
    uint size = uint(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    uint compressed = uint(bytes[4]) << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7];
    EXPECT_EQ(size, contents.size());
    EXPECT_EQ(bytes.size(), 8 + compressed);
    EXPECT_EQ(bytes[8], 0x78) << "a zlib stream with its header";

    File* copy = ReadBack();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->_class, class_TempFile);
    EXPECT_EQ(copy->_refCount, 1) << "the value holds its reference";
    // The copy starts at its beginning, unlike a file value loaded from a path, which is left at
    // its end.
    EXPECT_EQ(copy->Tell(), 0u);
    EXPECT_EQ(copy->GetSize(), contents.size());
    EXPECT_EQ(Contents(copy), contents);
    oInstance_DecRef(copy);
  }
}

TEST_F(FileSerializeTest, CorruptOrLyingStreamsReadAsNoFile) {
  // The contents are 5000 letters and the four of "tail", 5004 bytes in all. The sizes that are
  // forged below lie one above and one below this.
  File* source = Source("value", std::string(5000, 'a') + "tail");
  buffer->Serialize(class_File, source);
  oInstance_DecRef(source);
  const Bytes good = Written();
  // The stream without its two integers of four bytes each.
  const uint compressed = uint(good.size() - 8);

  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  Bytes flipped = good;
  // The exclusive or with a value other than 0 always changes the byte, whatever it was.
  flipped[good.size() / 2] ^= 0x55;
  cases.push_back({"flipped data", flipped});
  Bytes badHeader = good;
  // Byte 8 is the first of the compressed data, where a zlib stream has its header.
  badHeader[8] = 0;
  cases.push_back({"not a zlib header", badHeader});
  Bytes bigger = good;
  // One byte more is promised than the data unpacks to, so the value must be refused even though
  // the compressed part itself is intact.
  PutInt(&bigger, 0, 5005);
  cases.push_back({"size larger than the data", bigger});
  Bytes smaller = good;
  // Here the data would unpack to one byte more than was announced.
  PutInt(&smaller, 0, 5003);
  cases.push_back({"size smaller than the data", smaller});
  Bytes huge = good;
  PutInt(&huge, 0, 0x7FFFFFFF);
  cases.push_back({"a size of 2 GiB", huge});
  Bytes negative = good;
  // As a signed number this is -16. It is not the -1 of a null file, so it has to be refused as a
  // size.
  PutInt(&negative, 0, 0xFFFFFFF0u);
  cases.push_back({"a negative size", negative});
  Bytes longer = good;
  PutInt(&longer, 4, 0x7FFFFFF0);
  cases.push_back({"a compressed size past the end", longer});
  // The last three bytes belong to the checksum that ends a zlib stream, while the stored
  // compressed size still counts them.
  Bytes cut(good.begin(), good.end() - 3);
  cases.push_back({"a stream cut short", cut});
  // Six bytes hold the first integer and only half of the second.
  Bytes headerOnly(good.begin(), good.begin() + 6);
  cases.push_back({"the sizes cut short", headerOnly});

  // Taken while the buffer still holds the good stream, so that replacing its contents with
  // another stream does not change the count. What a failed read allocates has to be freed by the
  // time it returns.
  uint blocks = BlocksInUse();
  for (const Case& c : cases) {
    Feed(c.bytes);
    EXPECT_EQ(ReadBack(), nullptr) << c.what;
    EXPECT_EQ(BlocksInUse(), blocks) << c.what << ": nothing left behind";
  }
  // The unchanged bytes are read last, from the same buffer. This shows that the earlier refusals
  // came from the changes and left the buffer usable.
  Feed(good);
  File* copy = ReadBack();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetSize(), 5004u);
  EXPECT_EQ(buffer->GetSize(), 0u) << "all " << compressed << " bytes consumed";
  oInstance_DecRef(copy);
}

TEST_F(FileSerializeTest, TextFormsOfAFileValue) {
  DataType type{class_File};
  char text[dataStringSize];
  // A null file has no text at all, so the result is null and not an empty string.
  EXPECT_EQ(type.OnGetString(nullptr, text, nullptr, nullptr), nullptr);
  File* source = Source("value", std::string(1536, 'k'));
  char* shown = type.OnGetString(source, text, nullptr, nullptr);
  ASSERT_NE(shown, nullptr);
  char expected[MAX_F_STRING];
  // The expected text comes from PrintSize itself, so the test fixes which size and precision are
  // shown and not the wording.
  PrintSize(expected, 1536, 2);
  EXPECT_STREQ(shown, expected);
  oInstance_DecRef(source);

  File* value = reinterpret_cast<File*>(1);
  // Empty text is a valid way to write the null file: it succeeds and replaces the old pointer. A
  // path that cannot be read returns false instead.
  EXPECT_TRUE(type.OnGetDataFromString(&value, ""));
  EXPECT_EQ(value, nullptr);
  EXPECT_FALSE(type.OnGetDataFromString(&value, Path("nothing here").c_str()));
  ASSERT_TRUE(type.OnGetDataFromString(&value, Path("value").c_str()));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->_class, class_TempFile);
  EXPECT_EQ(value->Tell(), 1536u) << "left at its end";
  // Contents rewinds by itself, so the position at the end does not matter here.
  EXPECT_EQ(Contents(value), std::string(1536, 'k'));
  oInstance_DecRef(value);
}

// ---- Attributes, sizes, stats, times ----

TEST_F(FileTest, ExistsSizeAndStatsOfFilesAndFolders) {
  WriteFileText(Path("plain.txt"), "12345");
  CreateDirectoryA(Path("sub").c_str(), nullptr);

  EXPECT_EQ(AttribBits(FileExists(Path("plain.txt").c_str())), 1u);
  // A folder has bit 6 alone; isFile is not set along with it.
  EXPECT_EQ(AttribBits(FileExists(Path("sub").c_str())), AttribBits(Attribs(1u << 6)));
  EXPECT_EQ(AttribBits(FileExists(Path("absent").c_str())), 0u);

  FileSize size = 99;
  EXPECT_TRUE(FileGetSize(Path("plain.txt").c_str(), &size));
  EXPECT_EQ(size, 5u);
  // The size still holds 5 from the call before, so the check below shows that a failure sets it
  // back to 0.
  EXPECT_FALSE(FileGetSize(Path("absent").c_str(), &size));
  EXPECT_EQ(size, 0u);
  // A missing target is refused even though the file exists.
  EXPECT_FALSE(FileGetSize(Path("plain.txt").c_str(), nullptr));
  EXPECT_FALSE(FileGetSize(nullptr, &size));

  FileStats stats{};
  ASSERT_TRUE(FileGetStats(Path("plain.txt").c_str(), &stats));
  EXPECT_EQ(AttribBits(stats.attribs), 0u) << "plain files get no isFile here";
  EXPECT_EQ(stats.size, 5u);
  SecSince1970 now = SecSince1970(time(nullptr));
  // The file was written a moment ago. The range of a minute allows for a slow run and for coarse
  // time stamps.
  EXPECT_NEAR(double(stats.modified), double(now), 60.0);
  EXPECT_NE(stats.created, 0u);
  ASSERT_TRUE(FileGetStats(Path("sub").c_str(), &stats));
  EXPECT_EQ(AttribBits(stats.attribs), 1u << 6);
  EXPECT_FALSE(FileGetStats(Path("absent").c_str(), &stats));
  EXPECT_FALSE(FileGetStats(Path("plain.txt").c_str(), nullptr));
}

TEST_F(FileTest, TruncateSetTimeAndSetAttribs) {
  std::string created = Path("made");
  // The file does not exist yet, so the call creates it and fills it with zero bytes up to the
  // length asked for. On a longer file the same call cuts the end off.
  EXPECT_TRUE(FileTruncate(created.c_str(), 1000));
  EXPECT_EQ(ReadFileText(created), std::string(1000, '\0'));
  WriteFileText(created, "abcdef");
  EXPECT_TRUE(FileTruncate(created.c_str(), 2));
  EXPECT_EQ(ReadFileText(created), "ab");
  // Missing folders on the way are not created.
  EXPECT_FALSE(FileTruncate(Path("no\\such\\folder").c_str(), 5));

  // Creation times are left out: the file system under the tests keeps none
  // of its own, and the platform reports another time in their place.
  const SecSince1970 stamp = 1000000000;  // 9 September 2001, 01:46:40
  // The times are passed in the order created, accessed, modified. Three different values make
  // sure that a mix-up of the last two would show.
  EXPECT_TRUE(FileSetTime(created.c_str(), stamp, stamp + 60, stamp + 120));
  FileStats stats{};
  ASSERT_TRUE(FileGetStats(created.c_str(), &stats));
  EXPECT_EQ(stats.accessed, stamp + 60);
  EXPECT_EQ(stats.modified, stamp + 120);
  EXPECT_TRUE(FileSetTime(created.c_str(), stamp, stamp, 0));
  ASSERT_TRUE(FileGetStats(created.c_str(), &stats));
  EXPECT_EQ(stats.accessed, stamp);
  EXPECT_NEAR(double(stats.modified), double(time(nullptr)), 5.0) << "0 stamps the current time";
  EXPECT_FALSE(FileSetTime(Path("absent").c_str(), 1, 1, 1));

  FileAttribs attribs{};
  attribs.isReadOnly = 1;
  // The system flag is asked for together with read-only, but only read-only may reach the
  // platform.
  attribs.isSystem = 1;
  EXPECT_TRUE(FileSetAttribs(created.c_str(), attribs));
  DWORD platform = GetFileAttributesA(created.c_str());
  EXPECT_TRUE(platform & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(platform & FILE_ATTRIBUTE_SYSTEM);
  // Clearing the flags also makes the file deletable again, because Windows refuses to delete a
  // read-only file.
  EXPECT_TRUE(FileSetAttribs(created.c_str(), FileAttribs{}));
  EXPECT_FALSE(GetFileAttributesA(created.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(FileSetAttribs(Path("absent").c_str(), attribs)) << "always true";
}

// ---- Listings ----

class FileListingTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    // Each file contains its own name, so its size is known from the name: "a.png" has five bytes.
    for (const char* name : {"a.png", "b.JPG", "c.txt", "noext", "d.png.bak"})
      WriteFileText(Path(name), name);
    CreateDirectoryA(Path("sub.dir").c_str(), nullptr);
  }

  // Runs one listing to its end and returns the names as a set, because the order of the entries
  // is not part of the test.
  std::set<std::string> Names(const char* directory, const char* extensions) {
    std::set<std::string> names;
    FileListing listing{directory, extensions, nullptr};
    while (listing.Find()) {
      names.insert(listing.GetName());
      // For an empty directory the path is the bare name, so the comparison with the folder's path
      // applies only to the others.
      if (*directory) {
        EXPECT_EQ(std::string(listing.GetPath()), Path(listing.GetName()));
      }
    }
    // A Find that returns false has already released the listing's state, so no Stop is needed
    // after a complete loop.
    EXPECT_EQ(listing.desc, nullptr);
    EXPECT_EQ(listing.GetName(), nullptr);
    return names;
  }
};

TEST_F(FileListingTest, ExtensionFiltersKeepFolders) {
  using Names_ = std::set<std::string>;
  struct Case {
    const char* filter;
    Names_ names;
  };
  // Letter case does not matter, and commas with a blank or semicolons separate the extensions.
  // Only the part after the last dot counts, so "d.png.bak" is found as bak and not as png. The
  // comma at the end of "png," adds an empty extension, which matches "noext". An empty filter
  // lets no file through, while null lets all of them through.
  const Case cases[] = {
      {nullptr, {"a.png", "b.JPG", "c.txt", "noext", "d.png.bak", "sub.dir"}},
      {"png, jpg", {"a.png", "b.JPG", "sub.dir"}},
      {"PNG", {"a.png", "sub.dir"}},
      {"png,", {"a.png", "noext", "sub.dir"}},
      {"bak;txt", {"c.txt", "d.png.bak", "sub.dir"}},
      {"", {"sub.dir"}},
      {"pn", {"sub.dir"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Names(folder.path().c_str(), c.filter), c.names) << (c.filter ? c.filter : "(null)");
}

TEST_F(FileListingTest, EntriesCarryStatsAndStopEndsEarly) {
  FileListing listing{folder.path().c_str(), "png", nullptr};
  bool sawFile = false, sawFolder = false;
  while (listing.Find()) {
    FileStats stats = listing.GetStats();
    // With this filter only "a.png" and the folder remain, so the other branch can take its entry
    // to be "sub.dir".
    if (!strcmp(listing.GetName(), "a.png")) {
      sawFile = true;
      EXPECT_EQ(stats.size, 5u);
      EXPECT_FALSE(stats.attribs.isDirectory);
      EXPECT_FALSE(stats.attribs.isFile);
      EXPECT_NE(stats.modified, 0u);
    } else {
      sawFolder = true;
      EXPECT_TRUE(stats.attribs.isDirectory);
    }
  }
  EXPECT_TRUE(sawFile && sawFolder);
  // After the last entry the stats are zero and do not repeat the entry before.
  EXPECT_EQ(AttribBits(listing.GetStats().attribs), 0u);

  // Counted while the listing is idle. One Find and a Stop must bring the count back to the same
  // value.
  uint blocks = BlocksInUse();
  ASSERT_TRUE(listing.Find()) << "an idle listing starts again";
  listing.Stop();
  EXPECT_EQ(listing.desc, nullptr);
  // A second Stop has nothing to release and must do no harm.
  listing.Stop();
  EXPECT_EQ(BlocksInUse(), blocks);
}

TEST_F(FileListingTest, TheEmptyDirectoryListsTheWorkingDirectory) {
  // The working directory belongs to the whole process, so it is remembered here and put back
  // before the names are compared.
  char previous[MAX_PATH];
  GetCurrentDirectoryA(sizeof previous, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.path().c_str()));
  std::set<std::string> names;
  FileListing listing{"", "txt", nullptr};
  while (listing.Find()) {
    names.insert(listing.GetName());
    EXPECT_STREQ(listing.GetPath(), listing.GetName()) << "relative paths";
  }
  // Windows also cannot remove a folder while it is the working directory, so the test must leave
  // it before the folder can go.
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(names, (std::set<std::string>{"c.txt", "sub.dir"}));
}

TEST_F(FileListingTest, DrivesAndTheNetworkAreListedToo) {
  // The filter has no effect on drives, since they count as folders.
  FileListing drives{"/", "png", nullptr};
  int count = 0;
  DWORD mask = GetLogicalDrives();
  while (drives.Find()) {
    const char* path = drives.GetPath();
    ASSERT_EQ(strlen(path), 2u);
    EXPECT_EQ(path[1], ':');
    // Bit 0 of the mask stands for A:, bit 2 for C:. A drive that is not in the mask would fail
    // here.
    EXPECT_TRUE(mask & (1u << (path[0] - 'A'))) << path;
    // The name begins with the letter and the colon, but it may go on after them, so only two
    // characters are compared.
    EXPECT_EQ(strncmp(drives.GetName(), path, 2), 0);
    FileAttribs attribs = drives.GetStats().attribs;
    EXPECT_TRUE(attribs.isDrive && attribs.isDirectory);
    count++;
  }
  // Each set bit is one drive: a mask of 0xC means C: and D:, so two entries are expected.
  EXPECT_EQ(count, __builtin_popcount(mask));

  // Where the network answers with nothing these listings are simply empty.
  for (const char* network : {"\\\\", "\\\\NoSuchServerHere"}) {
    FileListing listing{network, nullptr, nullptr};
    // The limit keeps a large network from holding up the test, and the Stop below releases a
    // listing that was left early.
    for (int i = 0; i < 1000 && listing.Find(); i++) {
      EXPECT_TRUE(listing.GetStats().attribs.isDirectory);
    }
    listing.Stop();
  }
}

// ---- Letter case ----

TEST_F(FileTest, FixCaseTakesTheNamesAsStored) {
  CreateDirectoryA(Path("MixedCase").c_str(), nullptr);
  WriteFileText(Path("MixedCase\\Inner.TXT"), "x");
  std::string typed = folder.path() + "\\mixedcase\\inner.txt";
  // The drive letter is typed in lower case, because FileFixCase is expected to raise it along
  // with correcting the names.
  typed[0] = char(tolower(typed[0]));
  char path[MAX_LOCATION];
  strcpy(path, typed.c_str());
  FileFixCase(path);
  std::string expected = Path("MixedCase\\Inner.TXT");
  expected[0] = char(toupper(expected[0]));
  EXPECT_EQ(std::string(path), expected);

  struct Case {
    const char* typed;
    const char* fixed;
  };
  // Server names are not looked up: the first letter becomes a capital, the rest small, and a
  // backslash at the end is dropped. Wildcards leave a relative path as it is, and "/lead" loses
  // its slash.
  for (const Case& c :
       {Case{"\\\\SERVER", "\\\\Server"}, Case{"/", "/"}, Case{"\\\\sERVER\\", "\\\\Server"},
        Case{"relative\\*.txt", "relative\\*.txt"}, Case{"/lead", "lead"}}) {
    strcpy(path, c.typed);
    FileFixCase(path);
    EXPECT_STREQ(path, c.fixed) << c.typed;
  }
}

// ---- Bad input ----

TEST_F(FileTest, BadPathsFailCleanly) {
  // One path is too long, one has characters that Windows does not allow in names, and one lies in
  // a folder that does not exist. Each function has to refuse all three in its own way.
  std::string tooLong = folder.path() + "\\" + std::string(3000, 'x');
  std::string refused = Path("a|b?c");
  std::string missingFolder = Path("no\\such\\folder\\f.txt");
  for (const std::string& path : {tooLong, refused, missingFolder}) {
    // Only the first 60 characters go into the message, since one of the paths has more than 3000.
    SCOPED_TRACE(path.substr(0, 60));
    for (FileOpenMode mode :
         {FileOpenMode::read, FileOpenMode::write, append, readWrite, writeRead, appendRead})
      EXPECT_EQ(FileOpen(path.c_str(), mode), nullptr);
    EXPECT_EQ(AttribBits(FileExists(path.c_str())), 0u);
    FileSize size;
    EXPECT_FALSE(FileGetSize(path.c_str(), &size));
    FileStats stats{};
    EXPECT_FALSE(FileGetStats(path.c_str(), &stats));
    EXPECT_FALSE(FileTruncate(path.c_str(), 1));
    EXPECT_FALSE(FileSetTime(path.c_str(), 1, 1, 1));
    FileListing listing{path.c_str(), nullptr, nullptr};
    EXPECT_FALSE(listing.Find());
  }
  // A path longer than the caller's buffer can take is left alone.
  char path[MAX_LOCATION];
  // Fills the buffer up to its terminator, leaving no room to grow. The colon at the second place
  // makes the text look like a path with a drive letter.
  memset(path, 'y', sizeof path - 1);
  path[sizeof path - 1] = 0;
  path[1] = ':';
  std::string before = path;
  FileFixCase(path);
  // Only the length is compared, so a change of letters would pass, but a shorter or longer path
  // would not.
  EXPECT_EQ(strlen(path), before.size());
  FileFixCase(nullptr);

  EXPECT_EQ(AttribBits(FileExists(nullptr)), 0u);
  EXPECT_FALSE(FileGetStats(nullptr, nullptr));
  EXPECT_FALSE(FileTruncate(nullptr, 1));
  EXPECT_FALSE(FileSetTime(nullptr, 1, 1, 1));
  // Setting attributes reports success even without a path, as it does for a missing file.
  EXPECT_TRUE(FileSetAttribs(nullptr, FileAttribs{}));
  FileListing none{nullptr, nullptr, nullptr};
  EXPECT_FALSE(none.Find());

  // The file is open for both directions, so the failures below can come only from the arguments.
  File* file = FileOpen(Path("t").c_str(), writeRead);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->Puts(nullptr));
  EXPECT_EQ(file->Printf(nullptr), 0);
  EXPECT_FALSE(file->GetLine(nullptr, 10));
  char one[1];
  // A buffer of size 0 has no room even for the terminator.
  EXPECT_FALSE(file->GetString(one, 0));
  oInstance_DecRef(file);
}

}  // namespace
