// Child processes behind a File: real children, either the system's command
// interpreter or this test program started again with an argument that makes
// it act as a small child (echo its input, or write to both output streams).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "com/dataTypes.h"
#include "com/runtimeFiles.h"
#include "sys/DualPipe.h"
#include "sys/File.h"
#include "sys/unicode.h"
#include "tests/support/runtime_fixture.h"

namespace {

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::sys;

// SelfCommand spells this switch out again in narrow characters, so the two must change together.
// The role has to follow the equals sign directly.
constexpr wchar_t childSwitch[] = L"--pipe-child=";
// Windows reports this number as the exit code of a process that is still running, so a child role
// must not use it as its own code.
constexpr uint stillActive = 259;

// Writes to the raw handle, so there is no stdio buffer to lose at ExitProcess and no newline
// translation: "to-out\n" reaches the pipe as exactly seven bytes.
void WriteAll(DWORD which, const char* text) {
  DWORD written;
  WriteFile(GetStdHandle(which), text, DWORD(strlen(text)), &written, nullptr);
}

// Copies standard input to standard output and exits with the byte count.
[[noreturn]] void EchoInput() {
  char buffer[256];
  DWORD got, written, total = 0;
  // The loop ends when the read fails or gives no bytes, which happens once the parent has closed
  // its end of the pipe. Until then the child stays blocked here.
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got) {
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buffer, got, &written, nullptr);
    total += got;
  }
  ExitProcess(total);
}

[[noreturn]] void WriteBothStreams() {
  WriteAll(STD_OUTPUT_HANDLE, "to-out\n");
  WriteAll(STD_ERROR_HANDLE, "to-err\n");
  ExitProcess(7);
}

// Far more than a pipe holds, so that a writer nobody reads from would block.
[[noreturn]] void FloodErrorStream() {
  // Sixteen blocks of 64 KiB make 1 MiB in all.
  std::string block(64 * 1024, 'e');
  DWORD written;
  for (int i = 0; i < 16; i++)
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), block.data(), DWORD(block.size()), &written,
              nullptr);
  // This code is reached only after every write has returned, so seeing 5 in the parent proves
  // that the child was not held up.
  ExitProcess(5);
}

// Runs before the test framework, so that a child never starts the tests.
bool ActAsChildWhenAsked() {
  const wchar_t* role = wcsstr(GetCommandLineW(), childSwitch);
  if (!role) return false;
  role += wcslen(childSwitch);
  // The roles are compared as prefixes, because role points into the whole command line and other
  // text may follow.
  if (!wcsncmp(role, L"echo", 4)) EchoInput();
  if (!wcsncmp(role, L"streams", 7)) WriteBothStreams();
  if (!wcsncmp(role, L"flood", 5)) FloodErrorStream();
  // An unknown role must end here too. Returning would let the child run the tests and start
  // children of its own. The code 99 differs from those the tests expect.
  ExitProcess(99);
}

// The initialiser runs before main, and in a child it does not return. Other files' static objects
// may not exist yet at this point, so the roles use only Windows calls and their own locals.
[[maybe_unused]] const bool actingAsChild = ActAsChildWhenAsked();

// The path is quoted so that a folder name with spaces stays one argument. The converted text
// belongs to the caller and is freed once the command holds a copy.
std::string SelfCommand(const char* role) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  char* utf8 = UTF16toUTF8(reinterpret_cast<const uint16*>(path));
  std::string command = std::string("\"") + utf8 + "\" --pipe-child=" + role;
  oSystem_Delete(utf8);
  return command;
}

PipeOpenMode Mode(bool output, bool error, uint input) {
  PipeOpenMode mode{};
  mode.output = output;
  mode.error = error;
  mode.input = input;
  return mode;
}

class DualPipeTest : public test::RuntimeFixture {
 protected:
  // Tests store the opened child here and leave its release to TearDown. It stays null when an
  // opening fails or is expected to fail.
  DualPipe* child = nullptr;

  void SetUp() override {
    RuntimeFixture::SetUp();
    InitializeDataTypes1(app);
    RegisterModule_dataTypes(module);
    RegisterModule_File(module);
    RegisterModule_DualPipe(module);
  }

  void TearDown() override {
    if (child) {
      // A test that stops early may leave its child waiting for input, so the child is ended
      // before the reference goes. Children that have already ended pass through here as well.
      child->Terminate();
      oInstance_DecRef(child);
    }
    UnregisterModule_DualPipe(module);
    UnregisterModule_File(module);
    UnregisterModule_dataTypes(module);
    RuntimeFixture::TearDown();
  }

  // Collects single bytes until a read moves none. An echo child must have had its input closed
  // first, since its output ends only when the child does.
  std::string ReadToEnd() {
    std::string text;
    char buffer[64];
    while (int got = child->Read(buffer, 1, sizeof buffer)) text.append(buffer, got);
    return text;
  }
};

TEST_F(DualPipeTest, ReadsWhatTheChildPrintsUntilItsEnd) {
  child = DualPipeOpen(Mode(true, false, 0), "cmd.exe /c echo hello");
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(child->Eof());
  EXPECT_EQ(ReadToEnd(), "hello\r\n");
  EXPECT_TRUE(child->Eof());
  // The preset value shows that a failed Getc leaves its target alone.
  char ch = 'x';
  EXPECT_FALSE(child->Getc(&ch));
  EXPECT_EQ(ch, 'x');
  child->Wait();
  EXPECT_EQ(child->GetExitCode(), 0);
  // A pipe has no length and no position.
  EXPECT_EQ(child->GetSize(), 0u);
  EXPECT_FALSE(child->Seek(0, FileSeekMode::start));
  EXPECT_FALSE(child->Seek(0, FileSeekMode(7)));
}

TEST_F(DualPipeTest, ErrorTogetherWithOutputArrivesThroughTheSamePipe) {
  child = DualPipeOpen(Mode(true, true, 0), SelfCommand("streams").c_str());
  ASSERT_NE(child, nullptr);
  std::string text = ReadToEnd();
  // Both texts are searched for separately, so the test does not depend on their order in the
  // pipe.
  EXPECT_NE(text.find("to-out\n"), std::string::npos) << text;
  EXPECT_NE(text.find("to-err\n"), std::string::npos) << text;
  child->Wait();
  EXPECT_EQ(child->GetExitCode(), 7);
}

TEST_F(DualPipeTest, OutputAloneLeavesTheErrorStreamOutOfTheRead) {
  child = DualPipeOpen(Mode(true, false, 0), SelfCommand("streams").c_str());
  ASSERT_NE(child, nullptr);
  // The exact comparison is what shows that "to-err" was kept out.
  EXPECT_EQ(ReadToEnd(), "to-out\n");
  child->Wait();
  EXPECT_EQ(child->GetExitCode(), 7);
}

TEST_F(DualPipeTest, AnErrorStreamNobodyReadsNeverBlocksTheChild) {
  child = DualPipeOpen(Mode(false, true, 0), SelfCommand("flood").c_str());
  ASSERT_NE(child, nullptr);
  // Waits on the process handle with a limit of 20 seconds, so a blocked child fails the test
  // instead of hanging it.
  EXPECT_EQ(WaitForSingleObject(child->processHandle, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(child->GetExitCode(), 5);
}

TEST_F(DualPipeTest, FeedsTheChildsInputAndSeesItEndAfterCloseOutput) {
  child = DualPipeOpen(Mode(true, false, 1), SelfCommand("echo").c_str());
  ASSERT_NE(child, nullptr);
  // The child waits for input: nothing to read yet, and it is still running.
  EXPECT_FALSE(child->Peek());
  EXPECT_FALSE(child->Eof());
  EXPECT_EQ(uint(child->GetExitCode()), stillActive);

  EXPECT_EQ(child->Write("abc", 1, 3), 3);
  EXPECT_TRUE(child->Putc('d'));
  EXPECT_TRUE(child->Puts("ef"));
  // Closing the pipe is what ends the child's read loop. Without it the Wait below would wait for
  // a child that is itself waiting for input.
  child->CloseOutput();
  EXPECT_EQ(child->writeHandle, nullptr);
  EXPECT_FALSE(child->Puts("late"));

  child->Wait();
  // The child has ended, yet its output is still held in the pipe and can be read.
  EXPECT_TRUE(child->Peek());
  EXPECT_EQ(ReadToEnd(), "abcdef");
  EXPECT_FALSE(child->Peek());
  EXPECT_TRUE(child->Eof());
  // Three bytes from Write, one from Putc and two from Puts make six; "late" was refused and does
  // not count.
  EXPECT_EQ(child->GetExitCode(), 6);
}

TEST_F(DualPipeTest, ItemCountsAreWholeItemsAndAZeroItemSizeMovesNothing) {
  child = DualPipeOpen(Mode(true, false, 1), SelfCommand("echo").c_str());
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Write("abcdef", 0, 3), 0);
  EXPECT_EQ(child->Write("abcdef", 2, 3), 3);
  child->CloseOutput();
  char items[8] = {};
  EXPECT_EQ(child->Read(items, 0, 4), 0);
  // Once the child has ended all six bytes are in the pipe, so the next read cannot see only a
  // part of them.
  child->Wait();
  EXPECT_EQ(child->Read(items, 4, 2), 1);  // six bytes: one whole item of four
  EXPECT_EQ(child->GetExitCode(), 6);
}

TEST_F(DualPipeTest, WritingToAChildThatHasEndedWritesNothing) {
  child = DualPipeOpen(Mode(true, false, 1), "cmd.exe /c echo gone");
  ASSERT_NE(child, nullptr);
  // Waiting first makes sure that nobody is left to read the input when Write is called.
  child->Wait();
  EXPECT_EQ(ReadToEnd(), "gone\r\n");
  EXPECT_EQ(child->Write("abc", 1, 3), 0);
  EXPECT_FALSE(child->Putc('a'));
}

TEST_F(DualPipeTest, TerminateEndsABlockedChildWithCodeZero) {
  child = DualPipeOpen(Mode(true, false, 1), SelfCommand("echo").c_str());
  ASSERT_NE(child, nullptr);
  child->Terminate();
  child->Wait();
  EXPECT_EQ(child->GetExitCode(), 0);
  EXPECT_EQ(ReadToEnd(), "");
  EXPECT_TRUE(child->Eof());
}

TEST_F(DualPipeTest, CloseInputStopsReading) {
  child = DualPipeOpen(Mode(true, false, 0), "cmd.exe /c echo x");
  ASSERT_NE(child, nullptr);
  child->CloseInput();
  EXPECT_EQ(child->readHandle, nullptr);
  char buffer[4];
  EXPECT_EQ(child->Read(buffer, 1, sizeof buffer), 0);
  EXPECT_TRUE(child->Eof());
  EXPECT_FALSE(child->Peek());
  child->Wait();
}

TEST_F(DualPipeTest, CommandsThatCannotStartGiveNull) {
  EXPECT_EQ(DualPipeOpen(Mode(true, false, 0), "no-such-program-anywhere.exe"), nullptr);
  EXPECT_EQ(DualPipeOpen(Mode(true, false, 0), ""), nullptr);
  EXPECT_EQ(DualPipeOpen(Mode(true, false, 0), nullptr), nullptr);
  EXPECT_EQ(DualPipeOpenf(Mode(true, false, 0), nullptr), nullptr);
}

TEST_F(DualPipeTest, OpenfFormatsTheCommandLine) {
  child = DualPipeOpenf(Mode(true, false, 0), "cmd.exe /c echo %s-%d", "part", 42);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(ReadToEnd(), "part-42\r\n");
}

TEST_F(DualPipeTest, OpenfCutsALongCommandLineToItsBuffer) {
  const char prefix[] = "cmd.exe /c echo ";
  std::string word(3 * MAX_F_STRING, 'a');
  child = DualPipeOpenf(Mode(true, false, 0), "%s%s", prefix, word.c_str());
  ASSERT_NE(child, nullptr);
  // One character of the buffer goes to the terminator and 16 to the prefix, so MAX_F_STRING - 17
  // letters of the word are left.
  size_t kept = MAX_F_STRING - 1 - strlen(prefix);
  EXPECT_EQ(ReadToEnd(), std::string(kept, 'a') + "\r\n");
}

TEST_F(DualPipeTest, RegistersTheClassItsMethodsAndBothOpeners) {
  ASSERT_NE(class_DualPipe, nullptr);
  for (const char* method : {"GetExitCode", "Peek", "Terminate", "Wait", "Read", "CloseOutput"})
    EXPECT_NE(oClass_FindMethod(class_DualPipe, method, module), nullptr) << method;
  EXPECT_NE(oSystem_FindFunction(module, "ovrin::sys::DualPipeOpen"), nullptr);
  EXPECT_NE(oSystem_FindFunction(module, "ovrin::sys::DualPipeOpenf"), nullptr);
  Class* openMode = oSystem_FindClass(module, "ovrin::sys::PipeOpenMode");
  ASSERT_NE(openMode, nullptr);
  EXPECT_EQ(openMode->type, bitClass);
}

}  // namespace
