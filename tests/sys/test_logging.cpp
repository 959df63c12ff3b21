// Error codes, every logging destination and the file-system, environment
// and process wrappers, exercised on real streams, files and processes.
#include <gtest/gtest.h>

#include <windows.h>

// The system's names for these wrappers are also Win32 macros.
#undef DeleteFile
#undef MoveFile
#undef GetFreeSpace

#include <cstring>
#include <filesystem>
#include <string>

#include "sys/System.h"
#include "tests/support/temp_folder.h"

using namespace ovrin;
using namespace ovrin::sys;
namespace fs = std::filesystem;

namespace {

using test::Exists;
using test::ReadFileText;
using test::WriteFileText;

// Logging's own folders are told apart from those of the other tests.
struct TempFolder : test::TempFolder {
  TempFolder() : test::TempFolder("ovrin-system") {}
};

// The paths hold UTF-8 bytes. Building a path straight from the string would read them in the
// system's narrow code page and miss the accented folders.
bool IsDirectory(const std::string& path) { return fs::is_directory(fs::u8path(path)); }

// Every test starts and ends with logging off at the start-up level. The
// collected text is dropped first so that leaving msgBox mode shows no box.
class Logging : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  // The logging state is global, so anything left set would reach the next test. Changing to
  // noLogging prints what a buffer still holds and then frees it, which is why the text is dropped
  // before the mode changes.
  static void Reset() {
    DumpErrors(false);
    SetLoggingMode(noLogging, nullptr);
    SetErrorLevel(veryFatal);
    ResetError();
    SetAppNameSource(nullptr);
  }

  // The action is a plain function pointer, so lambdas passed here cannot capture. Tests that need
  // local values in the logged text start and end the capture themselves.
  static std::string Stdout(void (*action)()) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
  }
};

// Global because a vectored exception handler receives no context pointer of its own.
std::string debugOutput;

// OutputDebugStringA raises this exception with the text's length and address as its parameters,
// which lets a handler read the text without a debugger attached. Continuing the search leaves the
// exception to its usual handlers, so the collector only listens.
LONG CALLBACK CollectDebugOutput(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2)
    debugOutput += reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

TEST_F(Logging, ErrorMessagesWithAndWithoutDetails) {
  // Without this, only the veryFatal case would be printed. The number in brackets is the level,
  // and the parentheses appear only when details are given.
  SetErrorLevel(AllErrors);
  SetLoggingMode(stdOut, nullptr);
  struct Case {
    ErrorCode code;
    const char* details;
    const char* message;
  } cases[] = {
      {ErrorCode(fileNotFound, fatal), "x.png", "System Error [1]: File not found (x.png).\n"},
      {ErrorCode(fileNotFound, fatal), nullptr, "System Error [1]: File not found.\n"},
      {ErrorCode(0, veryFatal), nullptr, "System Error [0]: No error.\n"},
      {ErrorCode(allocationFailed, minor), "12 bytes",
       "System Error [3]: Memory allocation failed (12 bytes).\n"},
      {ErrorCode(nameInexistant, major), nullptr,
       "System Error [2]: Inexistant string identifier specified.\n"},
      {ErrorCode(nameExists, major), nullptr,
       "System Error [2]: Identic string identifier already exists.\n"},
      {ErrorCode(missingLibrary, fatal), "d3d9.dll",
       "System Error [1]: Shared library loading failed (d3d9.dll).\n"},
      {ErrorCode(writeFailed, minor), nullptr, "System Error [3]: Couldn't write to file.\n"},
      // Codes past the table of texts.
      {ErrorCode(7, fatal), nullptr, "System Error [1]: Unknown error.\n"},
      {ErrorCode(0xFFF, minor), "z", "System Error [3]: Unknown error (z).\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    LogErrorCode(c.code, c.details);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    // The recorded value is the whole word, level and code together, not the code alone.
    EXPECT_EQ(GetLastErrorCode(), c.code.value);
  }
}

TEST_F(Logging, ErrorCodeKeepsLevelAboveCode) {
  // The low 12 bits hold the code and the level sits above them: fatal is 1 and fileNotFound is 5,
  // giving 0x1005. In 0x3FFF the level is 3, which is minor.
  EXPECT_EQ(ErrorCode(fileNotFound, fatal).value, 0x1005u);
  EXPECT_EQ(ErrorCode(0x1005).code(), 5u);
  EXPECT_EQ(ErrorCode(0x1005).level(), fatal);
  EXPECT_EQ(ErrorCode(0x3FFF).level(), minor);
  EXPECT_EQ(ErrorCode(0xFFFFFFFF).code(), 0xFFFu);
}

TEST_F(Logging, LevelsMoreMinorThanTheErrorLevelAreOnlyRecorded) {
  SetLoggingMode(stdOut, nullptr);
  // A smaller number is a graver level. At the starting level veryFatal (0) a major error (2)
  // stays silent but still becomes the last error, so callers can query it without any output.
  EXPECT_EQ(Stdout([] { LogErrorCode(ErrorCode(fileNotFound, major), "x"); }), "");
  EXPECT_EQ(GetLastErrorCode(), ErrorCode(fileNotFound, major).value);
  EXPECT_EQ(Stdout([] { LogErrorCode(ErrorCode(writeFailed, veryFatal), nullptr); }),
            "System Error [0]: Couldn't write to file.\n");

  // Raising the threshold to fatal (1) lets levels 0 and 1 through, while minor (3) is still only
  // recorded.
  SetErrorLevel(fatal);
  EXPECT_EQ(Stdout([] { LogErrorCode(ErrorCode(fileNotFound, fatal), nullptr); }),
            "System Error [1]: File not found.\n");
  EXPECT_EQ(Stdout([] { LogErrorCode(ErrorCode(fileNotFound, minor), nullptr); }), "");
  EXPECT_EQ(GetLastErrorCode(), ErrorCode(fileNotFound, minor).value);

  ResetError();
  EXPECT_EQ(GetLastErrorCode(), 0u);
}

TEST_F(Logging, NothingIsPrintedUntilAModeIsChosen) {
  // The level lets everything pass here, so it is the noLogging mode from Reset alone that holds
  // the text back.
  SetErrorLevel(AllErrors);
  EXPECT_EQ(Stdout([] {
              Log("dropped\n");
              LogErrorCode(ErrorCode(fileNotFound, veryFatal), "x");
            }),
            "");
}

TEST_F(Logging, StandardStreams) {
  SetLoggingMode(stdOut, nullptr);
  EXPECT_EQ(Stdout([] { Logf("%d%% of %s\n", 50, "it"); }), "50% of it\n");

  SetLoggingMode(stdErr, nullptr);
  // Both streams are captured so that text sent to the wrong one, or to both, would be noticed.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  Log("to stderr\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
}

TEST_F(Logging, FormattedTextLongerThanTheBufferIsCut) {
  SetLoggingMode(stdOut, nullptr);
  std::string output = Stdout([] {
    std::string longText(3000, 'a');
    Logf("%s|%s", longText.c_str(), "tail");
  });
  // One place of the buffer goes to the terminator. The 3000 letters fill the rest, so neither the
  // bar nor the tail gets in.
  EXPECT_EQ(output, std::string(MAX_F_STRING - 1, 'a'));
}

TEST_F(Logging, DebuggerOutput) {
  // A nonzero first argument puts the collector ahead of the handlers registered before it, so
  // none of them can swallow the text first.
  PVOID handler = AddVectoredExceptionHandler(1, CollectDebugOutput);
  debugOutput.clear();
  // The name source has to be set before the mode, because entering debug mode writes the heading
  // with the application's name at once.
  SetAppNameSource([] { return "Spheres"; });
  SetLoggingMode(debug, nullptr);
  Log("first\n");
  LogErrorCode(ErrorCode(fileNotFound, veryFatal), "x.png");
  // The handler goes before the result is checked, so later debug output from the process cannot
  // be added to the string.
  RemoveVectoredExceptionHandler(handler);
  EXPECT_EQ(debugOutput,
            "\nSpheres - Logging Errors...\nfirst\nSystem Error [0]: File not found (x.png).\n");
}

TEST_F(Logging, LogFileStartsEmptyAndHoldsExactlyTheLoggedLines) {
  TempFolder folder;
  std::string path = folder / "log.txt";
  WriteFileText(path, "left over from an earlier run\n");

  SetLoggingMode(logFile, const_cast<char*>(path.c_str()));
  // Choosing the mode already empties an existing file, before anything is logged.
  EXPECT_EQ(ReadFileText(path), "");
  EXPECT_STREQ(systemState.logFile, path.c_str());

  Log("first line\n");
  Logf("line %d\n", 2);
  SetErrorLevel(AllErrors);
  LogErrorCode(ErrorCode(fileNotFound, minor), "x.png");
  // The file is read while its mode is still active, so each logged text must have reached it by
  // the time the call returns.
  EXPECT_EQ(ReadFileText(path), "first line\nline 2\nSystem Error [3]: File not found (x.png).\n");

  // The path is kept, not the open file: another mode and back appends again.
  SetLoggingMode(stdOut, nullptr);
  Stdout([] { Log("elsewhere\n"); });
  // Choosing the file mode a second time empties the file again: the three earlier lines are gone
  // and only text logged from here on is found.
  SetLoggingMode(logFile, const_cast<char*>(path.c_str()));
  Log("after restart\n");
  EXPECT_EQ(ReadFileText(path), "after restart\n");
}

TEST_F(Logging, LogFileInAMissingFolderDropsTheText) {
  TempFolder folder;
  std::string path = folder / "missing\\log.txt";
  SetLoggingMode(logFile, const_cast<char*>(path.c_str()));
  // The folder is not created on demand. Log has to get past a file that cannot be opened and
  // simply lose the text.
  Log("nowhere to go\n");
  EXPECT_FALSE(Exists(path));
}

TEST_F(Logging, LogFilePathIsCutToTheLocationSize) {
  std::string longPath(2000, 'p');
  SetLoggingMode(logFile, const_cast<char*>(longPath.c_str()));
  // The path is copied into a fixed array in systemState, and its last place is needed for the
  // terminator.
  EXPECT_EQ(strlen(systemState.logFile), size_t(MAX_LOCATION - 1));
  Log("dropped\n");
}

TEST_F(Logging, BufferModeCollectsUntilDumped) {
  SetLoggingMode(buffer, nullptr);
  EXPECT_EQ(systemState.errorBufferSize, errorBufferCapacity);
  // The percent sign checks that collected text is printed as it stands and not taken as a format
  // string.
  Log("first 100% ");
  Log("second\n");
  EXPECT_EQ(Stdout([] { DumpErrors(true); }), "first 100% second\n");
  // A dump empties the text but keeps the buffer, so collecting can go on and a second dump has
  // nothing to print.
  EXPECT_STREQ(systemState.errorBuffer, "");
  EXPECT_EQ(Stdout([] { DumpErrors(true); }), "");
}

TEST_F(Logging, DumpWithoutDisplayOnlyEmpties) {
  SetLoggingMode(buffer, nullptr);
  Log("quiet\n");
  EXPECT_EQ(Stdout([] { DumpErrors(false); }), "");
  EXPECT_STREQ(systemState.errorBuffer, "");
}

TEST_F(Logging, FullBufferDropsWholeTexts) {
  SetLoggingMode(buffer, nullptr);
  std::string chunk(1000, 'c');
  for (int i = 0; i < 102; ++i) Log(chunk.c_str());
  // Together with the 102,000 characters already stored this would fill the capacity exactly and
  // leave no place for the terminator, so the whole text has to be refused.
  std::string oneTooMany(errorBufferCapacity - 102 * 1000, 'r');
  Log(oneTooMany.c_str());
  EXPECT_EQ(strlen(systemState.errorBuffer), size_t(102 * 1000));  // dropped, not cut

  // One character less fits: the text then ends at capacity minus 1 with the terminator in the
  // last place, and even a single further letter is dropped.
  std::string exactFit(errorBufferCapacity - 102 * 1000 - 1, 'r');
  Log(exactFit.c_str());
  EXPECT_EQ(strlen(systemState.errorBuffer), size_t(errorBufferCapacity - 1));
  Log("y");
  EXPECT_EQ(strlen(systemState.errorBuffer), size_t(errorBufferCapacity - 1));
}

TEST_F(Logging, LeavingBufferModePrintsWhatWasCollectedAndFreesTheBuffer) {
  SetLoggingMode(buffer, nullptr);
  Log("collected\n");
  EXPECT_EQ(Stdout([] { SetLoggingMode(noLogging, nullptr); }), "collected\n");
  // Pointer and size are cleared together, so no later call can take the freed block for a usable
  // buffer.
  EXPECT_EQ(systemState.errorBuffer, nullptr);
  EXPECT_EQ(systemState.errorBufferSize, 0);
}

TEST_F(Logging, MessageBoxModeCollectsForTheBox) {
  // The box itself only appears on a dump with display; a test never asks for one.
  SetLoggingMode(msgBox, nullptr);
  EXPECT_EQ(systemState.errorBufferSize, errorBufferCapacity);
  EXPECT_EQ(Stdout([] { Log("for the box\n"); }), "");
  EXPECT_STREQ(systemState.errorBuffer, "for the box\n");

  // Switching to the buffer mode starts an empty collection in the same block.
  char* block = systemState.errorBuffer;
  SetLoggingMode(buffer, nullptr);
  // The block is reused rather than allocated again, but the text collected for the box does not
  // carry over.
  EXPECT_EQ(systemState.errorBuffer, block);
  EXPECT_STREQ(systemState.errorBuffer, "");
}

TEST_F(Logging, StartsWithTheBufferInAnotherModeLeftAlone) {
  SetLoggingMode(buffer, nullptr);
  Log("kept\n");
  // Changing to stdOut keeps the buffer and its text, unlike changing to noLogging, which prints
  // and frees it. New text goes past the buffer until a dump asks for the old.
  SetLoggingMode(stdOut, nullptr);
  EXPECT_EQ(Stdout([] { Log("direct\n"); }), "direct\n");
  EXPECT_STREQ(systemState.errorBuffer, "kept\n");
  EXPECT_EQ(Stdout([] { DumpErrors(true); }), "kept\n");  // no box outside msgBox mode
}

// Runs outside the Logging fixture, so no Reset comes before it; these fields must be at rest
// whatever logging tests ran earlier.
TEST(SystemState, RecordStartsAtRest) {
  EXPECT_EQ(systemState.eventSemaphore, nullptr);
  EXPECT_EQ(systemState.fileMonitorMutex, nullptr);
  EXPECT_EQ(systemState.fileMonitorThread, nullptr);
  EXPECT_EQ(systemState.systemTerminate, 0);
}

// ---- File-system wrappers ----

TEST(FileSystem, MakeDirCreatesEveryMissingLevel) {
  TempFolder folder;
  std::string top = folder / "a";
  ASSERT_TRUE(fs::create_directory(fs::u8path(top)));
  // Mixed separators and a trailing one must all be accepted. Level a already exists and is no
  // failure, because b and c below it can still be made.
  std::string deepest = top + "\\b/c\\";
  EXPECT_TRUE(MakeDir(deepest.c_str()));
  EXPECT_TRUE(IsDirectory(top + "\\b"));
  EXPECT_TRUE(IsDirectory(top + "\\b\\c"));
  EXPECT_FALSE(MakeDir(deepest.c_str()));  // everything existed

  // A UTF-8 name with a level below it shows that each step of the path is converted, not just the
  // last.
  std::string accented = folder / "d\xC3\xA9j\xC3\xA0\\vu";
  EXPECT_TRUE(MakeDir(accented.c_str()));
  EXPECT_TRUE(IsDirectory(accented));
}

TEST(FileSystem, MakeDirReportsALevelThatCouldNotBeMade) {
  TempFolder folder;
  std::string file = folder / "plain";
  WriteFileText(file, "not a directory");
  EXPECT_FALSE(MakeDir((file + "\\below\\deeper").c_str()));
  EXPECT_FALSE(Exists(file + "\\below"));

  // Each name stays under the 255 characters a file system such as NTFS allows, so it is the
  // length of the whole path, over 800, that must make the call fail.
  std::string tooLong = folder.path() + "\\" + std::string(200, 'x') + "\\" +
                        std::string(200, 'y') + "\\" + std::string(200, 'z') + "\\" +
                        std::string(200, 'w');
  EXPECT_FALSE(MakeDir(tooLong.c_str()));
  EXPECT_FALSE(MakeDir(nullptr));
}

TEST(FileSystem, DeleteFileReportsWhatHappened) {
  TempFolder folder;
  std::string file = folder / "doomed.txt";
  WriteFileText(file, "x");
  EXPECT_TRUE(DeleteFile(file.c_str()));
  EXPECT_FALSE(Exists(file));
  EXPECT_FALSE(DeleteFile(file.c_str()));
  EXPECT_FALSE(DeleteFile(nullptr));
}

TEST(FileSystem, MoveAndRename) {
  TempFolder folder;
  std::string source = folder / "source.txt";
  std::string moved = folder / "moved \xC3\xA9.txt";
  std::string renamed = folder / "renamed.txt";
  WriteFileText(source, "contents");

  EXPECT_TRUE(MoveFile(source.c_str(), moved.c_str()));
  EXPECT_EQ(ReadFileText(moved), "contents");
  EXPECT_FALSE(Exists(source));
  // The source has gone by now and the target exists, so repeating the move must fail and leave
  // the target as it is.
  EXPECT_FALSE(MoveFile(source.c_str(), moved.c_str()));

  // RenameFile returns 0 for success, the reverse of MoveFile, so testing its result as a truth
  // value would read it backwards.
  EXPECT_EQ(RenameFile(moved.c_str(), renamed.c_str()), 0);
  EXPECT_EQ(ReadFileText(renamed), "contents");
  EXPECT_NE(RenameFile(moved.c_str(), renamed.c_str()), 0);
  EXPECT_NE(RenameFile(nullptr, renamed.c_str()), 0);
}

TEST(FileSystem, WorkingDirectory) {
  char original[MAX_LOCATION];
  // The working directory belongs to the whole process, so it is saved before anything changes it;
  // otherwise relative paths in later tests would resolve elsewhere.
  ASSERT_EQ(GetWorkingDir(original, sizeof original), original);
  TempFolder folder;
  std::string place = folder / "w\xC3\xB6rk";
  ASSERT_TRUE(MakeDir(place.c_str()));

  EXPECT_TRUE(ChangeWorkingDir(place.c_str()));
  char now[MAX_LOCATION];
  EXPECT_EQ(GetWorkingDir(now, sizeof now), now);
  // Windows ignores case in paths and may report a drive letter in another case, so a byte
  // comparison would be too strict.
  EXPECT_EQ(_stricmp(now, place.c_str()), 0) << now;

  // Four bytes hold no more than a bare drive root. On failure the old text must go too, so that a
  // caller who ignores the null result does not read it as a path.
  char tooSmall[4] = "abc";
  EXPECT_EQ(GetWorkingDir(tooSmall, sizeof tooSmall), nullptr);
  EXPECT_STREQ(tooSmall, "");

  EXPECT_FALSE(ChangeWorkingDir((folder / "absent").c_str()));
  // Going back has to happen before folder leaves scope, because Windows does not remove a
  // directory that is some process's working directory.
  EXPECT_TRUE(ChangeWorkingDir(original));
}

TEST(FileSystem, FreeSpace) {
  TempFolder folder;
  uint size = 0;
  GetFreeSpace(folder.path().c_str(), &size);
  EXPECT_GT(size, 0u);
  // The size is positive from the call before, so the zero shows that a failed query writes its
  // result instead of leaving the old number.
  GetFreeSpace((folder / "absent\\deeper").c_str(), &size);
  EXPECT_EQ(size, 0u);
}

// ---- Environment and processes ----

TEST(Environment, SetValuesAreSeenAtOnce) {
  SetEnvironment("OVRIN_TEST_VALUE", "caf\xC3\xA9");
  char value[64] = "";
  EXPECT_EQ(GetEnvironment("OVRIN_TEST_VALUE", value, sizeof value), value);
  EXPECT_STREQ(value, "caf\xC3\xA9");

  char shortValue[4];
  SetEnvironment("OVRIN_TEST_VALUE", "abcdef");
  // Unlike GetWorkingDir, a value too long for the buffer still counts as success: four bytes take
  // "abc" and the terminator, and the rest is cut.
  EXPECT_EQ(GetEnvironment("OVRIN_TEST_VALUE", shortValue, sizeof shortValue), shortValue);
  EXPECT_STREQ(shortValue, "abc");

  SetEnvironment("OVRIN_TEST_VALUE", "");
  EXPECT_EQ(GetEnvironment("OVRIN_TEST_VALUE", value, sizeof value), value);
  EXPECT_STREQ(value, "");

  // A null value removes the variable. Reading it then returns null and leaves the caller's buffer
  // alone, so a default placed there beforehand survives.
  SetEnvironment("OVRIN_TEST_VALUE", nullptr);
  strcpy(value, "untouched");
  EXPECT_EQ(GetEnvironment("OVRIN_TEST_VALUE", value, sizeof value), nullptr);
  EXPECT_STREQ(value, "untouched");
  EXPECT_EQ(GetEnvironment(nullptr, value, sizeof value), nullptr);
}

TEST(Processes, ExecuteStartsTheFormattedCommand) {
  TempFolder folder;
  std::string made = folder / "made by child";
  // The quotes keep the folder name, which contains spaces, together as one argument of mkdir.
  EXPECT_TRUE(Execute("cmd.exe /c mkdir \"%s\"", made.c_str()));
  // The child may still be working when Execute returns, so the result is polled for up to 200
  // times 50 ms, about ten seconds, and the loop ends as soon as the folder appears.
  for (int i = 0; i < 200 && !IsDirectory(made); ++i) ::Sleep(50);
  EXPECT_TRUE(IsDirectory(made));

  EXPECT_FALSE(Execute("%s\\no such program.exe", folder.path().c_str()));
  std::string longName(3000, 'q');
  EXPECT_FALSE(Execute("%s", longName.c_str()));  // cut, not overrun
  EXPECT_FALSE(Execute(nullptr));
}
