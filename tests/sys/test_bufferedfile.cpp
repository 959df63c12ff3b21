// Buffered files over real files in a temporary folder, in a hand-built
// runtime with the channel, File and BufferedFile classes registered (the
// buffered file first, as the runtime's load order has it). Every call goes
// through the slots of the class tables, as callers of a File make them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/BufferedFile.h"
#include "sys/File.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::sys;

using Bytes = std::vector<byte>;

// The same size and seed give the same bytes, so a test can rebuild what it wrote. The generator
// wraps in unsigned arithmetic and its top byte is taken, as the low bits of such a sequence
// repeat soonest.
Bytes Pattern(uint size, uint seed) {
  Bytes bytes(size);
  for (uint i = 0; i < size; i++) {
    seed = seed * 1664525u + 1013904223u;
    bytes[i] = static_cast<byte>(seed >> 24);
  }
  return bytes;
}

class BufferedFileTest : public test::RuntimeFixture {
 protected:
  test::TempFolder folder{"ovrin-bufferedfile"};

  // The base set-up comes first because the registrations need app and module ready; TearDown
  // undoes the registrations in reverse and leaves the base for last.
  void SetUp() override {
    RuntimeFixture::SetUp();
    InitializeDataTypes1(app);
    RegisterModule_dataTypes(module);
    RegisterModule_BufferedFile(module);
    RegisterModule_File(module);
  }

  void TearDown() override {
    UnregisterModule_File(module);
    UnregisterModule_BufferedFile(module);
    UnregisterModule_dataTypes(module);
    RuntimeFixture::TearDown();
  }

  std::string PathOf(const char* name) const { return folder / name; }

  void MakeFile(const char* name, const Bytes& contents) {
    test::WriteFileBytes(PathOf(name), contents);
  }

  void MakeFile(const char* name, const char* text) {
    MakeFile(name, Bytes(text, text + strlen(text)));
  }

  // Reads the file from disk, so tests call it after releasing their BufferedFile, when the handle
  // is closed and its output written out.
  Bytes Contents(const char* name) const { return test::ReadFileBytes(PathOf(name)); }

  // Held once by the test; release with oInstance_DecRef.
  BufferedFile* Open(const char* name, FileOpenMode mode) {
    BufferedFile* file = FileOpenBuffered(PathOf(name).c_str(), mode);
    // A null from a failed open passes straight through uncounted. Otherwise this is the test's
    // own reference, and dropping it lets go of the handle as well.
    if (file) oInstance_IncRef(file);
    return file;
  }

  // A buffered file made by its constructor, the caller then setting the handle.
  static BufferedFile* Wrap(File* handle) {
    auto* file = static_cast<BufferedFile*>(oInstance_New(class_BufferedFile));
    oInstance_IncRef(file);
    // SetHandle adds a reference to the handle, so two files wrapped round one handle bring its
    // count to 2, and the handle lives until the last of them goes.
    file->SetHandle(handle);
    return file;
  }

  // With an item size of 1 the return value is a byte count, so cutting the string to it makes a
  // short read at the end of the file visible.
  static std::string ReadText(File* file, uint count) {
    std::string text(count, '\0');
    text.resize(file->Read(text.data(), 1, count));
    return text;
  }
};

TEST_F(BufferedFileTest, FileOpenBufferedWrapsAnUnbufferedFile) {
  ASSERT_NE(class_BufferedFile, nullptr);
  EXPECT_TRUE(oClass_IsDerived(class_BufferedFile, class_File));
  GlobalFunction* opener = oSystem_FindFunction(module, "ovrin::sys::FileOpenBuffered");
  ASSERT_NE(opener, nullptr);
  EXPECT_STREQ(opener->dataTypeString,
               "ovrin::sys::BufferedFile ovrin::sys::FileOpenBuffered(char * fileName, "
               "ovrin::sys::FileOpenMode mode)");

  MakeFile("ten.bin", "0123456789");
  BufferedFile* file = Open("ten.bin", FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->mode, FileOpenMode::read);
  EXPECT_EQ(file->bufferSize, defaultBufferSize);
  EXPECT_EQ(file->bufferRead, defaultBufferRead);
  EXPECT_EQ(file->GetSize(), 10u);
  EXPECT_EQ(file->Tell(), 0u);
  ASSERT_NE(file->handle, nullptr);
  // The inner file is a plain File, not another buffered one, and its single reference is the
  // wrapper's, so releasing the wrapper releases both.
  EXPECT_EQ(file->handle->_class, class_File);
  EXPECT_EQ(file->handle->_refCount, 1);
  oInstance_DecRef(file);
}

TEST_F(BufferedFileTest, AFileThatDoesNotOpenGivesNullAndLeavesNothingBehind) {
  uint before = BlocksInUse();
  EXPECT_EQ(Open("missing.bin", FileOpenMode::read), nullptr);
  EXPECT_EQ(BlocksInUse(), before);
}

TEST_F(BufferedFileTest, GetcGivesEveryByteThenFalseWithEof) {
  MakeFile("ten.bin", "0123456789");
  BufferedFile* file = Open("ten.bin", FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  std::string got;
  char ch;
  while (file->Getc(&ch)) got += ch;
  EXPECT_EQ(got, "0123456789");
  EXPECT_TRUE(file->Eof());
  EXPECT_EQ(file->Tell(), 10u);
  oInstance_DecRef(file);
}

TEST_F(BufferedFileTest, WrittenBytesReadBackFromTheBuffer) {
  // Opened for writing only, the handle itself cannot read a byte.
  BufferedFile* file = Open("out.bin", FileOpenMode::write);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Write("hello", 1, 5), 5);
  EXPECT_EQ(file->GetSize(), 5u);
  ASSERT_TRUE(file->Seek(0, FileSeekMode::start));
  EXPECT_EQ(ReadText(file, 5), "hello");
  // Asking the handle directly delivers nothing, which shows that the five bytes read above came
  // from memory.
  EXPECT_EQ(file->handle->Read(nullptr, 1, 5), 0);
  oInstance_DecRef(file);
  EXPECT_EQ(Contents("out.bin"), Bytes({'h', 'e', 'l', 'l', 'o'}));
}

// With five bytes in the file, end + 10 lands at 15 and 13 back from there is 2, so a read of nine
// gets the three bytes left. Standing exactly at the size is not yet Eof; standing beyond it is.
TEST_F(BufferedFileTest, SeeksFromTheEndUseTheKnownSizeAndNeverFail) {
  BufferedFile* file = Open("out.bin", FileOpenMode::writeRead);
  ASSERT_NE(file, nullptr);
  file->Write("hello", 1, 5);
  EXPECT_TRUE(file->Seek(0, FileSeekMode::end));
  EXPECT_EQ(file->Tell(), 5u);
  EXPECT_FALSE(file->Eof());
  EXPECT_TRUE(file->Seek(10, FileSeekMode::end));
  EXPECT_EQ(file->Tell(), 15u);
  EXPECT_TRUE(file->Eof());
  EXPECT_TRUE(file->Seek(-13, FileSeekMode::current));
  EXPECT_FALSE(file->Eof());
  EXPECT_EQ(ReadText(file, 9), "llo");
  EXPECT_TRUE(file->Seek(1, static_cast<FileSeekMode>(7)));
  EXPECT_EQ(file->Tell(), 5u) << "another mode value stays put";
  oInstance_DecRef(file);
}

TEST_F(BufferedFileTest, ReadCountsWholeItemsButDeliversEveryByte) {
  MakeFile("ten.bin", "0123456789");
  BufferedFile* file = Open("ten.bin", FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  char data[12] = {};
  // Ten bytes hold two whole items of four plus two loose bytes. Those two are delivered and move
  // the position, but the result counts just the whole items.
  EXPECT_EQ(file->Read(data, 4, 3), 2);
  EXPECT_STREQ(data, "0123456789");
  EXPECT_EQ(file->Tell(), 10u);
  EXPECT_EQ(file->Read(data, 0, 3), 0);
  EXPECT_EQ(file->Write(data, 0, 3), 0);
  EXPECT_EQ(file->Tell(), 10u);
  oInstance_DecRef(file);
}

TEST_F(BufferedFileTest, SmallerBufferSizeCutsTheBufferedBytes) {
  Bytes contents = Pattern(4000, 7);
  MakeFile("data.bin", contents);
  BufferedFile* file = Open("data.bin", FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  Bytes got(contents.size());
  ASSERT_EQ(file->Read(got.data(), 1, 10), 10);
  EXPECT_EQ(file->bufferCount, defaultBufferRead) << "a refill asks for at least bufferRead";
  // The position, 10, lies inside the first 512 bytes, so those stay buffered and the rest is cut
  // off.
  file->SetBufferSize(512);
  EXPECT_EQ(file->bufferCount, 512u);
  EXPECT_EQ(file->bufferPos, 10u);
  ASSERT_EQ(file->Read(got.data() + 10, 1, 700), 700);
  // A size below the position drops the buffered bytes altogether.
  file->SetBufferSize(100);
  EXPECT_EQ(file->bufferCount, 0u);
  // After 10 + 700 bytes, 4000 - 710 = 3290 are left, which is also the room left in got.
  EXPECT_EQ(file->Read(got.data() + 710, 1, 4000), 3290);
  EXPECT_EQ(got, contents);
  oInstance_DecRef(file);
}

TEST_F(BufferedFileTest, SeeksInsideTheWindowKeepOrReadAheadAndFarOnesStartOver) {
  Bytes contents = Pattern(1000, 3);
  MakeFile("data.bin", contents);
  BufferedFile* file = Open("data.bin", FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  file->SetBufferSize(100);
  file->SetBufferRead(10);
  byte got[40];

  ASSERT_EQ(file->Read(got, 1, 60), 60);
  ASSERT_EQ(file->bufferCount, 60u);
  // The target is 30 bytes past the 60 loaded, less than 2 * 60 and inside the 100-byte buffer, so
  // Seek loads up to it instead of dropping the window.
  file->Seek(90, FileSeekMode::start);
  EXPECT_EQ(file->bufferCount, 90u) << "a gap below twice the loaded bytes is read ahead";
  EXPECT_EQ(file->bufferPos, 90u);
  ASSERT_EQ(file->Read(got, 1, 10), 10);
  EXPECT_EQ(Bytes(got, got + 10), Bytes(&contents[90], &contents[100]));

  // The start is worked out from the position because the read may have moved the window. Were
  // bufferPos 100 at position 100, the start would be 0 and seeking to 95 would give index 95.
  uint windowStart = file->Tell() - file->bufferPos;
  uint loaded = file->bufferCount;
  file->Seek(95, FileSeekMode::start);
  EXPECT_EQ(file->bufferPos, 95 - windowStart) << "inside the loaded bytes only the index moves";
  EXPECT_EQ(file->bufferCount, loaded);
  ASSERT_EQ(file->Read(got, 1, 5), 5);
  EXPECT_EQ(Bytes(got, got + 5), Bytes(&contents[95], &contents[100]));

  file->Seek(500, FileSeekMode::start);
  EXPECT_EQ(file->bufferCount, 0u);
  ASSERT_EQ(file->Read(got, 1, 40), 40);
  EXPECT_EQ(Bytes(got, got + 40), Bytes(&contents[500], &contents[540]));
  oInstance_DecRef(file);
}

// What each read of a handle asked for, the read itself left to File's body.
std::vector<uint> handleAsks;
decltype(FileBodies::Read) fileRead;

// Has the signature of the Read slot it replaces. The product is in bytes, so asks compare
// directly with buffer sizes whatever the item size.
int RecordingRead(File* file, void* data, uint size, uint count) {
  handleAsks.push_back(size * count);
  return fileRead(file, data, size, count);
}

TEST_F(BufferedFileTest, SequentialReadsRefillInGrowingPiecesAndJumpsAskForTheRead) {
  Bytes contents = Pattern(2 << 20, 17);
  MakeFile("data.bin", contents);
  File* handle = FileOpen(PathOf("data.bin").c_str(), FileOpenMode::read);
  ASSERT_NE(handle, nullptr);
  Method* read = oClass_FindMethod(class_File, "Read", module);
  ASSERT_NE(read, nullptr);
  // The method's vid is its index in the class table, so this is the body File itself runs. It is
  // picked up before the handle is altered.
  fileRead = reinterpret_cast<decltype(FileBodies::Read)>(class_File->_vTbl[read->vid]);
  FileBodies recording;
  recording.Read = RecordingRead;
  // Goes in before the handle is wrapped and read, so the first refill is recorded too; the asks
  // are then cleared because the vector outlives a test.
  FillInstance(handle, recording);
  handleAsks.clear();
  BufferedFile* file = Wrap(handle);

  Bytes got(contents.size());
  for (uint done = 0; done < got.size(); done += 4096)
    ASSERT_EQ(file->Read(&got[done], 1, 4096), 4096);
  EXPECT_EQ(got, contents);
  ASSERT_FALSE(handleAsks.empty());
  EXPECT_EQ(handleAsks.front(), 4096u) << "the first refill asks for what the read needs";
  EXPECT_LE(handleAsks.size(), 12u) << "pieces double up to the buffer, then fill it whole";
  EXPECT_EQ(handleAsks.back(), defaultBufferSize);

  handleAsks.clear();
  for (uint at : {1500000u, 300000u, 900000u}) {
    file->Seek(static_cast<int>(at), FileSeekMode::start);
    ASSERT_EQ(file->Read(&got[0], 1, 30), 30);
    EXPECT_EQ(Bytes(&got[0], &got[30]), Bytes(&contents[at], &contents[at + 30]));
  }
  EXPECT_EQ(handleAsks, std::vector<uint>(3, defaultBufferRead))
      << "a small read after a jump asks for bufferRead";
  oInstance_DecRef(file);
}

// The window is the buffer's own span: a target near its end reads what the
// buffer can still take and refills for the rest, never past the buffer.
TEST_F(BufferedFileTest, ReadsNearTheEndOfTheWindowStayInsideTheBuffer) {
  Bytes contents = Pattern(1000, 5);
  MakeFile("data.bin", contents);
  BufferedFile* file = Open("data.bin", FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  file->SetBufferSize(100);
  file->SetBufferRead(10);
  byte got[60];
  ASSERT_EQ(file->Read(got, 1, 60), 60);
  // The window covers bytes 0 to 99, so of the ten bytes from 95 five come out of it and five need
  // a refill.
  file->Seek(95, FileSeekMode::start);
  ASSERT_EQ(file->Read(got, 1, 10), 10);
  EXPECT_EQ(Bytes(got, got + 10), Bytes(&contents[95], &contents[105]));
  EXPECT_LE(file->bufferCount, 100u);
  file->Seek(150, FileSeekMode::start);
  ASSERT_EQ(file->Read(got, 1, 60), 60);
  EXPECT_EQ(Bytes(got, got + 60), Bytes(&contents[150], &contents[210]));
  EXPECT_LE(file->bufferCount, 100u);
  oInstance_DecRef(file);
}

TEST_F(BufferedFileTest, ABufferReadLargerThanTheBufferStillFits) {
  Bytes contents = Pattern(1000, 11);
  MakeFile("data.bin", contents);
  BufferedFile* file = Open("data.bin", FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  file->SetBufferSize(64);
  // A refill has to be cut down to the 64 bytes of room, however much bufferRead asks for.
  file->SetBufferRead(4096);
  Bytes got;
  // Seven does not divide 64, so some reads straddle the buffer's end; 1000 = 142 * 7 + 6 also
  // makes the last one short.
  byte piece[7];
  int n;
  while ((n = file->Read(piece, 1, sizeof piece)) > 0) {
    got.insert(got.end(), piece, piece + n);
    ASSERT_LE(file->bufferCount, 64u);
  }
  EXPECT_EQ(got, contents);
  oInstance_DecRef(file);
}

// Bytes never written between the old end and a write past it are the
// file's zeros, not whatever the buffer held there.
TEST_F(BufferedFileTest, AWritePastTheEndReadsBackItsHoleAsZeros) {
  MakeFile("data.bin", "0123456789");
  BufferedFile* file = Open("data.bin", FileOpenMode::readWrite);
  ASSERT_NE(file, nullptr);
  file->SetBufferSize(64);
  char got[16];
  ASSERT_EQ(file->Read(got, 1, 10), 10);
  ASSERT_TRUE(file->Seek(20, FileSeekMode::start));
  ASSERT_EQ(file->Write("xy", 1, 2), 2);
  EXPECT_EQ(file->GetSize(), 22u);
  // Bytes 10 to 19 are the hole. The fourteen bytes read from 8 are the old 8 and 9, ten zeros,
  // and the two new ones.
  file->Seek(8, FileSeekMode::start);
  ASSERT_EQ(file->Read(got, 1, 14), 14);
  EXPECT_EQ(std::string(got, 14), std::string("89") + std::string(10, '\0') + "xy");
  oInstance_DecRef(file);
}

TEST_F(BufferedFileTest, AHandleThatCannotBePositionedReadsAndWritesNothing) {
  MakeFile("data.bin", "0123456789");
  BufferedFile* file = Open("data.bin", FileOpenMode::readWrite);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(ReadText(file, 4), "0123");
  // The offset becomes the unsigned position 0xFFFFFFFF. Seek still reports success; the refusal
  // comes at the next transfer, which returns nothing and leaves the file as it was.
  EXPECT_TRUE(file->Seek(-1, FileSeekMode::start));
  EXPECT_EQ(file->Tell(), 0xFFFFFFFFu);
  EXPECT_TRUE(file->Eof());
  EXPECT_EQ(file->Write("xyz", 1, 3), 0);
  EXPECT_EQ(ReadText(file, 3), "");
  oInstance_DecRef(file);
  EXPECT_EQ(Contents("data.bin"), Bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
}

TEST_F(BufferedFileTest, TruncateReportsTheHandlesResultAndTakesTheNewLength) {
  MakeFile("data.bin", "0123456789");
  BufferedFile* reader = Open("data.bin", FileOpenMode::read);
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(reader->Truncate(4)) << "a handle without output refuses";
  EXPECT_EQ(reader->GetSize(), 10u);
  EXPECT_EQ(ReadText(reader, 10), "0123456789");
  oInstance_DecRef(reader);

  BufferedFile* file = Open("data.bin", FileOpenMode::readWrite);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(ReadText(file, 8), "01234567");
  // The position is 8, with bytes 6 and 7 already buffered, when the file is cut to 6. Those bytes
  // must leave the buffer, or the read from 4 would return more than two digits.
  ASSERT_TRUE(file->Truncate(6));
  EXPECT_EQ(file->GetSize(), 6u);
  file->Seek(4, FileSeekMode::start);
  EXPECT_EQ(ReadText(file, 10), "45") << "the buffered bytes past the new end are gone";
  ASSERT_TRUE(file->Truncate(12));
  EXPECT_EQ(file->GetSize(), 12u) << "a truncate that extends grows the known size";
  file->Seek(0, FileSeekMode::end);
  EXPECT_EQ(file->Tell(), 12u);
  oInstance_DecRef(file);
  EXPECT_EQ(Contents("data.bin"), Bytes({'0', '1', '2', '3', '4', '5', 0, 0, 0, 0, 0, 0}));
}

TEST_F(BufferedFileTest, BufferedFilesSharingAHandleEachKeepTheirOwnPlace) {
  Bytes contents = Pattern(3000, 13);
  MakeFile("data.bin", contents);
  File* handle = FileOpen(PathOf("data.bin").c_str(), FileOpenMode::read);
  ASSERT_NE(handle, nullptr);
  BufferedFile* first = Wrap(handle);
  BufferedFile* second = Wrap(handle);
  EXPECT_EQ(handle->_refCount, 2);
  EXPECT_EQ(second->GetSize(), 3000u) << "the size comes with the handle";
  ASSERT_TRUE(second->Seek(-1000, FileSeekMode::end));
  first->SetBufferSize(256);
  second->SetBufferSize(256);

  Bytes fromFirst(1000), fromSecond(1000);
  // Both files refill from one handle, which has one position. Taking turns with 256-byte buffers
  // means a refill can find the handle where the other file left it, so it must be positioned
  // anew.
  for (uint done = 0; done < 1000; done += 100) {
    ASSERT_EQ(first->Read(&fromFirst[done], 1, 100), 100);
    ASSERT_EQ(second->Read(&fromSecond[done], 1, 100), 100);
  }
  EXPECT_EQ(fromFirst, Bytes(contents.begin(), contents.begin() + 1000));
  EXPECT_EQ(fromSecond, Bytes(contents.begin() + 2000, contents.end()));
  oInstance_DecRef(first);
  EXPECT_EQ(handle->_refCount, 1);
  oInstance_DecRef(second);
}

TEST_F(BufferedFileTest, WithoutAHandleNothingMovesAndAHandleResetsThePlace) {
  auto* file = static_cast<BufferedFile*>(oInstance_New(class_BufferedFile));
  ASSERT_NE(file, nullptr);
  oInstance_IncRef(file);
  char ch;
  EXPECT_EQ(file->Read(&ch, 1, 1), 0);
  EXPECT_EQ(file->Write("a", 1, 1), 0);
  EXPECT_FALSE(file->Getc(&ch));
  EXPECT_FALSE(file->Truncate(0));
  // Seek succeeds even here, so the place 5 it leaves must be cleared by SetHandle below, along
  // with the end seen.
  EXPECT_TRUE(file->Seek(5, FileSeekMode::start));
  EXPECT_TRUE(file->Eof());

  MakeFile("ten.bin", "0123456789");
  file->SetHandle(FileOpen(PathOf("ten.bin").c_str(), FileOpenMode::read));
  EXPECT_EQ(file->Tell(), 0u);
  EXPECT_FALSE(file->Eof()) << "an end seen before says nothing of the new handle";
  EXPECT_EQ(ReadText(file, 3), "012");
  oInstance_DecRef(file);
}

TEST_F(BufferedFileTest, PropertiesReachTheSettersAndTheirWatchers) {
  // Static because the watcher is a lambda without captures and can reach no ordinary local
  // variable. It is reset by hand as it keeps its value between runs.
  static int fired;
  fired = 0;
  for (const char* name : {"handle", "bufferSize", "bufferRead"})
    oProperty_SelfWatch(class_BufferedFile, name, [](void*) { fired++; });
  Property* bufferSize = oClass_FindProperty(class_BufferedFile, "bufferSize", module);
  Property* bufferRead = oClass_FindProperty(class_BufferedFile, "bufferRead", module);
  Property* handle = oClass_FindProperty(class_BufferedFile, "handle", module);
  ASSERT_TRUE(bufferSize && bufferRead && handle);

  auto* file = static_cast<BufferedFile*>(oInstance_New(class_BufferedFile));
  oInstance_IncRef(file);
  // Whatever the constructor sets off is not part of the count; the three assignments below should
  // each fire once.
  fired = 0;
  SetProperty<uint>(bufferSize, file, 300);
  SetProperty<uint>(bufferRead, file, 20);
  MakeFile("ten.bin", "0123456789");
  SetProperty<File*>(handle, file, FileOpen(PathOf("ten.bin").c_str(), FileOpenMode::read));
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(GetProperty<uint>(bufferSize, file), 300u);
  EXPECT_EQ(GetProperty<uint>(bufferRead, file), 20u);
  EXPECT_EQ(GetProperty<File*>(handle, file), file->handle);
  EXPECT_EQ(ReadText(file, 10), "0123456789");
  EXPECT_EQ(file->bufferCount, 10u);
  oInstance_DecRef(file);
}

// ---- The same operations on a buffered and on an unbuffered file ----

struct ScriptShape {
  const char* name;
  uint bufferSize;
  uint bufferRead;
  uint initialSize;
  uint smallChunk;  // most transfers are below this
  uint largeChunk;  // one in twenty is below this
  uint slack;       // seeks and truncations reach this far past the end
  int steps;
};

struct Random {
  uint state;
  // Gives a value from 0 to bound - 1, or 0 for a bound of 0. The state moves on in either case,
  // and the shift keeps the weak low bits out of the result.
  uint Below(uint bound) {
    state = state * 1664525u + 1013904223u;
    return bound ? (state >> 8) % bound : 0;
  }
};

// The unbuffered side repositions before every operation, since a stdio
// stream may not switch between reading and writing without a seek.
class Script {
 public:
  Script(File* reference, File* buffered, const ScriptShape& shape, uint seed)
      : reference(reference), buffered(buffered), shape(shape), random{seed} {}

  // An ASSERT in a step leaves just that helper, so the loop itself looks for a failure and stops
  // at the first step that differs.
  void Run() {
    for (step = 0; step < shape.steps && !::testing::Test::HasFailure(); step++) {
      reference->Seek(static_cast<int>(reference->Tell()), FileSeekMode::start);
      RunOne(random.Below(100));
      ExpectSamePlace();
    }
  }

 private:
  File* reference;
  File* buffered;
  const ScriptShape& shape;
  Random random;
  int step = 0;

  uint Chunk() {
    return random.Below(20) == 0 ? random.Below(shape.largeChunk) : random.Below(shape.smallChunk);
  }

  // The limits are cumulative: of 100 choices 35 read, 25 write, 25 seek, 7 get a character, 5 put
  // one and 3 truncate.
  void RunOne(uint choice) {
    if (choice < 35)
      ReadBoth();
    else if (choice < 60)
      WriteBoth();
    else if (choice < 85)
      SeekBoth();
    else if (choice < 92)
      GetcBoth();
    else if (choice < 97)
      PutcBoth();
    else
      TruncateBoth();
  }

  void ReadBoth() {
    // Items of three bytes make some reads end in a partial item at the end of the file.
    uint itemSize = random.Below(4) == 0 ? 3 : 1;
    uint count = Chunk() / itemSize;
    uint before = reference->Tell();
    Bytes expected(count * itemSize), got(count * itemSize);
    ASSERT_EQ(buffered->Read(got.data(), itemSize, count),
              reference->Read(expected.data(), itemSize, count))
        << "step " << step;
    // The distance moved is compared, not the result, because a partial item is delivered without
    // being counted. With 10 bytes left, four items of 3 return 3 but move 10.
    uint moved = reference->Tell() - before;
    got.resize(moved);
    expected.resize(moved);
    ASSERT_EQ(got, expected)
        << "step " << step << ": " << moved << " bytes from " << before;
  }

  void WriteBoth() {
    Bytes data = Pattern(Chunk(), random.Below(1000));
    uint count = static_cast<uint>(data.size());
    ASSERT_EQ(buffered->Write(data.data(), 1, count), reference->Write(data.data(), 1, count))
        << "step " << step;
  }

  void SeekBoth() {
    uint size = reference->GetSize();
    uint target = random.Below(size + shape.slack + 1);
    FileSeekMode mode = static_cast<FileSeekMode>(random.Below(3));
    uint base = mode == FileSeekMode::start     ? 0
                : mode == FileSeekMode::current ? reference->Tell()
                                                : size;
    // The subtraction wraps when the target lies before the base, and the cast turns it back:
    // target 10 from an end at 300 gives -290.
    int offset = static_cast<int>(target - base);
    ASSERT_EQ(buffered->Seek(offset, mode), reference->Seek(offset, mode)) << "step " << step;
  }

  void GetcBoth() {
    // Both start at 0, so they still compare equal when Getc fails at the end on both sides and
    // stores nothing.
    char expected = 0, got = 0;
    ASSERT_EQ(buffered->Getc(&got), reference->Getc(&expected)) << "step " << step;
    ASSERT_EQ(got, expected) << "step " << step;
  }

  void PutcBoth() {
    char ch = static_cast<char>(random.Below(256));
    ASSERT_EQ(buffered->Putc(ch), reference->Putc(ch)) << "step " << step;
  }

  void TruncateBoth() {
    uint size = random.Below(reference->GetSize() + shape.slack + 1);
    ASSERT_EQ(buffered->Truncate(size), reference->Truncate(size)) << "step " << step;
  }

  // Run after each step, so a drift in place or size shows up at the operation that caused it,
  // before the bytes go wrong.
  void ExpectSamePlace() {
    ASSERT_EQ(buffered->Tell(), reference->Tell()) << "step " << step;
    ASSERT_EQ(buffered->GetSize(), reference->GetSize()) << "step " << step;
  }
};

// The first shape has transfers of up to 199 bytes against a 64-byte buffer, so many cross or
// exceed it; the last keeps the default sizes and, with its far larger transfers, takes fewer
// steps.
const ScriptShape scriptShapes[] = {
    {"small buffer", 64, 8, 300, 40, 200, 40, 4000},
    {"buffer of a few reads", 1000, 100, 5000, 300, 2500, 300, 3000},
    {"default buffer", defaultBufferSize, defaultBufferRead, 1500000, 5000, 700000, 5000, 400},
};

TEST_F(BufferedFileTest, MixedScriptsGiveTheSameBytesAsAnUnbufferedFile) {
  for (const ScriptShape& shape : scriptShapes) {
    for (uint seed = 1; seed <= 3; seed++) {
      SCOPED_TRACE(std::string(shape.name) + ", seed " + std::to_string(seed));
      Bytes initial = Pattern(shape.initialSize, seed);
      MakeFile("reference.bin", initial);
      MakeFile("buffered.bin", initial);
      File* reference = FileOpen(PathOf("reference.bin").c_str(), FileOpenMode::readWrite);
      BufferedFile* buffered = Open("buffered.bin", FileOpenMode::readWrite);
      ASSERT_TRUE(reference && buffered);
      oInstance_IncRef(reference);
      buffered->SetBufferSize(shape.bufferSize);
      buffered->SetBufferRead(shape.bufferRead);

      Script(reference, buffered, shape, seed).Run();
      // Both are released before the contents are compared, so that their output is on disk, and
      // before the early return, so a failed script leaves neither open.
      oInstance_DecRef(reference);
      oInstance_DecRef(buffered);
      if (HasFailure()) return;
      EXPECT_EQ(Contents("buffered.bin"), Contents("reference.bin"));
    }
  }
}

}  // namespace
