// In-memory temporary files, reached the way every File is: through the
// slots of the class table, in a hand-built runtime with the channel, File and
// TempFile classes registered.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "com/dataTypes.h"
#include "com/runtimeFiles.h"
#include "sys/File.h"
#include "sys/TempFile.h"
#include "tests/support/runtime_fixture.h"

namespace {

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::sys;

// Modules are registered with File before TempFile, the class derived from it, and unregistered in
// the reverse order. The fixture holds one reference to `temp` for the whole test.
class TempFileTest : public test::RuntimeFixture {
 protected:
  TempFile* temp = nullptr;

  void SetUp() override {
    RuntimeFixture::SetUp();
    InitializeDataTypes1(app);
    RegisterModule_dataTypes(module);
    RegisterModule_File(module);
    RegisterModule_TempFile(module);
    temp = NewTempFile();
  }

  void TearDown() override {
    // The instance must go while its class is still registered, so this release comes before the
    // unregister calls. A test must therefore not give up this reference itself.
    oInstance_DecRef(temp);
    UnregisterModule_TempFile(module);
    UnregisterModule_File(module);
    UnregisterModule_dataTypes(module);
    RuntimeFixture::TearDown();
  }

  // A new instance has no reference counted yet. The one added here belongs to the caller, who
  // ends it with oInstance_DecRef.
  static TempFile* NewTempFile() {
    auto* created = static_cast<TempFile*>(oInstance_New(class_TempFile));
    oInstance_IncRef(created);
    return created;
  }

  // Writes at the current position and leaves out the terminating zero. With an item size of 1 the
  // returned item count equals the byte count. A failed ASSERT leaves only this helper, so the
  // calling test goes on.
  void WriteText(const char* text) {
    uint length = static_cast<uint>(strlen(text));
    ASSERT_EQ(temp->Write(text, 1, length), static_cast<int>(length));
  }

  // Moves the position, so a test that needs it afterwards must seek again. The string is cut to
  // the count Read returned, which makes a short read show up as a short string.
  std::string ReadAll() {
    std::string contents(temp->GetSize(), '\0');
    temp->Seek(0, FileSeekMode::start);
    contents.resize(temp->Read(contents.data(), 1, static_cast<uint>(contents.size())));
    return contents;
  }
};

TEST_F(TempFileTest, IsRegisteredAsAFileWithTheSlotsItReplaces) {
  ASSERT_NE(class_TempFile, nullptr);
  EXPECT_TRUE(oClass_IsDerived(class_TempFile, class_File));
  EXPECT_EQ(temp->openMode, FileOpenMode::writeRead);
  for (const char* slot : {"Seek", "Tell", "Read", "Write", "Getc", "Putc", "Puts", "Eof",
                           "Truncate", "GetSize"}) {
    // Equal vids mean the override sits in the slot that File declared, so a call made through a
    // File reaches it. Different table entries at that vid show that the body was really replaced.
    Method* own = oClass_FindMethod(class_TempFile, slot, module);
    Method* inherited = oClass_FindMethod(class_File, slot, module);
    ASSERT_NE(own, nullptr) << slot;
    ASSERT_NE(inherited, nullptr) << slot;
    EXPECT_EQ(own->vid, inherited->vid) << slot;
    EXPECT_NE(class_TempFile->_vTbl[own->vid], class_File->_vTbl[own->vid]) << slot;
  }
  for (const char* slot : {"CloseInput", "CloseOutput"}) {
    Method* method = oClass_FindMethod(class_File, slot, module);
    ASSERT_NE(method, nullptr) << slot;
    EXPECT_EQ(class_TempFile->_vTbl[method->vid], class_File->_vTbl[method->vid]) << slot;
  }
}

TEST_F(TempFileTest, NewFileIsEmptyAndTheFirstReadSetsEof) {
  EXPECT_EQ(temp->GetSize(), 0u);
  EXPECT_EQ(temp->Tell(), 0u);
  // Position and size are both 0 here, yet eof is still false: the flag records a read that
  // started at the end, not the position itself.
  EXPECT_FALSE(temp->Eof());
  char byte;
  EXPECT_EQ(temp->Read(&byte, 1, 1), 0);
  EXPECT_TRUE(temp->Eof());
  EXPECT_FALSE(temp->Getc(&byte));
}

TEST_F(TempFileTest, ReadStopsAtTheEndAndTheNextReadSetsEof) {
  WriteText("abc");
  ASSERT_TRUE(temp->Seek(0, FileSeekMode::start));
  char data[10] = {};
  EXPECT_EQ(temp->Read(data, 1, 10), 3);
  EXPECT_STREQ(data, "abc");
  EXPECT_FALSE(temp->Eof()) << "the read that reached the end started before it";
  EXPECT_EQ(temp->Read(data, 1, 10), 0);
  EXPECT_TRUE(temp->Eof());
}

TEST_F(TempFileTest, ReadCountsWholeItemsAndConsumesAPartialOne) {
  WriteText("0123456789");
  temp->Seek(0, FileSeekMode::start);
  char data[12] = {};
  // Ten bytes hold two whole items of 4, so the result is 2. The remaining 2 bytes are copied as
  // well, which is why the position becomes 10 and not 8. The zeroed 12-byte array leaves a
  // terminator behind them.
  EXPECT_EQ(temp->Read(data, 4, 3), 2);
  EXPECT_EQ(temp->Tell(), 10u);
  EXPECT_STREQ(data, "0123456789");
}

TEST_F(TempFileTest, ItemSizeZeroTransfersNothing) {
  WriteText("abc");
  temp->Seek(0, FileSeekMode::start);
  char data[4] = {};
  EXPECT_EQ(temp->Write("xyz", 0, 3), 0);
  EXPECT_EQ(temp->Read(data, 0, 3), 0);
  EXPECT_EQ(temp->Tell(), 0u);
  EXPECT_EQ(ReadAll(), "abc");
}

// Trace of the growth: 1 byte needs more than twice 0, so the capacity becomes 2 * 1 = 2. For 3
// bytes, doubling 2 to 4 is enough. For 13 bytes, doubling 4 gives only 8, so it becomes 2 * 13 =
// 26. Byte 27 doubles that to 52.
TEST_F(TempFileTest, CapacityDoublesOrTakesTwiceTheNeed) {
  WriteText("a");
  EXPECT_EQ(temp->allocated, 2u);
  WriteText("bc");
  EXPECT_EQ(temp->allocated, 4u);
  WriteText("defghijklm");
  EXPECT_EQ(temp->allocated, 26u) << "doubling to 8 falls short of 13";
  WriteText("nopqrstuvwxyz");
  EXPECT_EQ(temp->allocated, 26u) << "26 bytes fit exactly";
  WriteText("!");
  EXPECT_EQ(temp->allocated, 52u);
  EXPECT_EQ(temp->GetSize(), 27u);
  EXPECT_EQ(ReadAll(), "abcdefghijklmnopqrstuvwxyz!");
}

TEST_F(TempFileTest, OverwritingInsideKeepsTheSize) {
  WriteText("abcdef");
  temp->Seek(2, FileSeekMode::start);
  WriteText("XY");
  EXPECT_EQ(temp->Tell(), 4u);
  EXPECT_EQ(temp->GetSize(), 6u);
  // One back from the end of 6 bytes is position 5. "ZW" then replaces the 'f' and adds one byte,
  // so a single write both overwrites and extends, giving 7 bytes.
  temp->Seek(-1, FileSeekMode::end);
  WriteText("ZW");
  EXPECT_EQ(ReadAll(), "abXYeZW");
}

struct SeekCase {
  const char* name;
  FileOpenMode openMode;
  int pos;
  FileSeekMode mode;
  bool result;
  uint position;  // after the seek, from position 1 of a 3-byte file
  uint size;
};

// In the writeRead and read rows the size stays 3 whatever the target, and reaching the end counts
// as failure. In readWrite a target at the end succeeds and one behind it enlarges the file. A
// target before the start fails in either mode tested.
const SeekCase seekCases[] = {
    {"inside from the start", FileOpenMode::writeRead, 2, FileSeekMode::start, true, 2, 3},
    {"inside from current", FileOpenMode::writeRead, 1, FileSeekMode::current, true, 2, 3},
    {"inside from the end", FileOpenMode::writeRead, -3, FileSeekMode::end, true, 0, 3},
    {"to the end fails", FileOpenMode::writeRead, 0, FileSeekMode::end, false, 3, 3},
    {"past the end stops at it", FileOpenMode::writeRead, 5, FileSeekMode::start, false, 3, 3},
    {"past the end read-only", FileOpenMode::read, 5, FileSeekMode::start, false, 3, 3},
    {"before the start", FileOpenMode::writeRead, -1, FileSeekMode::start, false, 0, 3},
    {"before the start from the end", FileOpenMode::writeRead, -4, FileSeekMode::end, false, 0, 3},
    {"before the start from current", FileOpenMode::writeRead, -2, FileSeekMode::current, false,
     3, 3},
    {"other mode moves nothing", FileOpenMode::writeRead, 2, static_cast<FileSeekMode>(7), true,
     1, 3},
    {"readWrite grows to the target", FileOpenMode::readWrite, 10, FileSeekMode::start, true, 10,
     10},
    {"readWrite to the end", FileOpenMode::readWrite, 0, FileSeekMode::end, true, 3, 3},
    {"readWrite before the start", FileOpenMode::readWrite, -1, FileSeekMode::start, false, 0, 3},
};

TEST_F(TempFileTest, SeekFollowsTheOpenMode) {
  for (const SeekCase& c : seekCases) {
    SCOPED_TRACE(c.name);
    // A new file per row keeps the size and position left by one case out of the next. The seek to
    // 1 sets the starting position the table assumes.
    TempFile* file = NewTempFile();
    file->SetOpenMode(c.openMode);
    file->Write("abc", 1, 3);
    file->Seek(1, FileSeekMode::start);
    EXPECT_EQ(file->Seek(c.pos, c.mode), c.result);
    EXPECT_EQ(file->Tell(), c.position);
    EXPECT_EQ(file->GetSize(), c.size);
    oInstance_DecRef(file);
  }
}

TEST_F(TempFileTest, SeekGrowthTakesTheExactSizeAndKeepsTheContents) {
  temp->SetOpenMode(FileOpenMode::readWrite);
  WriteText("abc");
  ASSERT_TRUE(temp->Seek(10, FileSeekMode::start));
  // Growth by a seek reserves just the 10 bytes needed, without the doubling that writes use.
  EXPECT_EQ(temp->allocated, 10u);
  WriteText("k");
  EXPECT_EQ(temp->GetSize(), 11u);
  // Only the three written bytes are compared. The gap from 3 to 9 was opened by the seek, and
  // this test expects nothing of its contents.
  EXPECT_EQ(ReadAll().substr(0, 3), "abc");
  temp->Seek(10, FileSeekMode::start);
  char last = 0;
  EXPECT_TRUE(temp->Getc(&last));
  EXPECT_EQ(last, 'k');
}

TEST_F(TempFileTest, OnlyASuccessfulSeekClearsEof) {
  WriteText("abc");
  char data[4];
  // The first read takes the 3 bytes and stops at the end. Only the second starts there and sets
  // eof.
  temp->Read(data, 1, 4);
  temp->Read(data, 1, 4);
  ASSERT_TRUE(temp->Eof());
  EXPECT_FALSE(temp->Seek(9, FileSeekMode::start));
  EXPECT_TRUE(temp->Eof()) << "a failed seek leaves eof alone";
  EXPECT_TRUE(temp->Seek(1, FileSeekMode::start));
  EXPECT_FALSE(temp->Eof());
}

// The second target is 3 + 2147483647 = 2147483650, beyond the range of int, so the sum must not
// turn into a small or negative position that would succeed.
TEST_F(TempFileTest, SeekThatCannotBeAllocatedFailsAndLeavesTheFileAlone) {
  temp->SetOpenMode(FileOpenMode::readWrite);
  WriteText("abc");
  EXPECT_FALSE(temp->Seek(INT_MAX, FileSeekMode::start));
  EXPECT_FALSE(temp->Seek(INT_MAX, FileSeekMode::end));
  EXPECT_EQ(temp->GetSize(), 3u);
  EXPECT_EQ(temp->Tell(), 3u);
  EXPECT_EQ(ReadAll(), "abc");
}

TEST_F(TempFileTest, TruncateKeepsThePositionAndWritesGrowTheFileAgain) {
  WriteText("abcdef");
  ASSERT_TRUE(temp->Truncate(2));
  EXPECT_EQ(temp->GetSize(), 2u);
  EXPECT_EQ(temp->allocated, 2u);
  // Truncating does not pull the position back, so it now lies 4 bytes behind the end. The next
  // read finds nothing, while the next write lands at byte 6 and makes the size 7.
  EXPECT_EQ(temp->Tell(), 6u);
  char data[4];
  EXPECT_EQ(temp->Read(data, 1, 4), 0);
  EXPECT_TRUE(temp->Eof());
  WriteText("g");
  EXPECT_EQ(temp->GetSize(), 7u);
  EXPECT_EQ(temp->Tell(), 7u);
  // Bytes 2 to 5 were cut off and never written again, so only the first two are compared.
  EXPECT_EQ(ReadAll().substr(0, 2), "ab");

  ASSERT_TRUE(temp->Truncate(0));
  EXPECT_EQ(temp->GetSize(), 0u);
  EXPECT_EQ(temp->buffer, nullptr);
}

TEST_F(TempFileTest, CharacterSlotsWorkThroughReadAndWrite) {
  EXPECT_TRUE(temp->Puts("hi"));
  // An empty string writes nothing but still counts as success.
  EXPECT_TRUE(temp->Puts(""));
  EXPECT_TRUE(temp->Putc('!'));
  EXPECT_EQ(temp->GetSize(), 3u);
  temp->Seek(0, FileSeekMode::start);
  std::string got;
  char ch;
  while (temp->Getc(&ch)) got += ch;
  EXPECT_EQ(got, "hi!");
  EXPECT_TRUE(temp->Eof());
  EXPECT_FALSE(temp->Getc(nullptr));
}

// An end met by a read stays flagged until a seek, but a byte written after
// it and then read is delivered, not swallowed.
TEST_F(TempFileTest, GetcDeliversABytePastAStaleEnd) {
  WriteText("a");
  char ch = 0;
  EXPECT_FALSE(temp->Getc(&ch));
  ASSERT_TRUE(temp->Eof());
  WriteText("b");
  // The position is set directly because a successful Seek would clear eof, and the stale flag is
  // what this test needs.
  temp->position = 1;
  EXPECT_TRUE(temp->Getc(&ch));
  EXPECT_EQ(ch, 'b');
  EXPECT_FALSE(temp->Getc(nullptr));
}

TEST_F(TempFileTest, OpenModePropertyReachesTheSetterAndItsWatchers) {
  // The watcher is a lambda without captures, so it can count only in a static. The reset matters
  // when the test is repeated in one process.
  static int fired;
  fired = 0;
  oProperty_SelfWatch(class_TempFile, "openMode", [](void*) { fired++; });
  Property* openMode = oClass_FindProperty(class_TempFile, "openMode", module);
  ASSERT_NE(openMode, nullptr);
  SetProperty(openMode, temp, static_cast<int>(FileOpenMode::readWrite));
  EXPECT_EQ(temp->openMode, FileOpenMode::readWrite);
  EXPECT_EQ(GetProperty<int>(openMode, temp), FileOpenMode::readWrite);
  EXPECT_EQ(fired, 1);
}

}  // namespace
