/*
 * Wraps Win32 and C library calls for files, directories, environment and processes behind UTF-8
 * functions, and keeps the error log. Names and texts come in as UTF-8 and are widened for the
 * system call, mostly by WideText. LogErrorCode goes through Logf to Log, which sends the text
 * where systemState.errorLoggingMode says; SetLoggingMode changes that mode and prepares the new
 * destination. In the msgBox and buffer modes text only collects in systemState.errorBuffer until
 * it is dumped by DumpErrors or by switching to noLogging. The last part registers the types and
 * functions with the runtime.
 */
#include "sys/System.h"

#include <windows.h>

#include <direct.h>
#include <io.h>
#include <shellapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/Semaphore.h"
#include "sys/unicode.h"

// The system's names for these wrappers are also Win32 macros.
#undef DeleteFile
#undef MoveFile
#undef GetFreeSpace

namespace ovrin::sys {

System systemState = {};

namespace {

using com::oSystem_Delete;

AppNameSource appNameSource;

const char* AppName() {
  const char* name = appNameSource ? appNameSource() : nullptr;
  return name ? name : "";
}

// Indexed by the code part of an ErrorCode, so the order must follow the numbering of the error
// codes. ErrorText answers for codes past the end.
constexpr const char* errorTexts[] = {
    "No error",
    "Memory allocation failed",
    "Inexistant string identifier specified",
    "Identic string identifier already exists",
    "Shared library loading failed",
    "File not found",
    "Couldn't write to file",
};

constexpr uint errorTextCount = sizeof errorTexts / sizeof errorTexts[0];

const char* ErrorText(uint code) {
  return code < errorTextCount ? errorTexts[code] : "Unknown error";
}

// The UTF-16 form of a UTF-8 text for one wide call, freed with the call's
// scope. Null in, null out.
class WideText {
 public:
  explicit WideText(const char* text) : units(UTF8toUTF16(text, nullptr)) {}
  ~WideText() { oSystem_Delete(units); }
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;

  wchar_t* get() const { return reinterpret_cast<wchar_t*>(units); }
  explicit operator bool() const { return units != nullptr; }

 private:
  uint16* units;
};

// ---- Logging destinations ----

void WriteToStream(FILE* stream, const char* text) {
  fputs(text, stream);
  // Flushed at once, so the text is out of the program's own buffers even if it ends abnormally
  // right after.
  fflush(stream);
}

void WriteToDebugger(const char* text) {
  WideText wide(text);
  if (wide) OutputDebugStringW(wide.get());
}

// Opens and closes the file for each text, so what was logged is handed to the system and no file
// stays open between calls. If the file cannot be opened, the text is dropped.
void AppendToLogFile(const char* text) {
  WideText path(systemState.logFile);
  FILE* file = path ? _wfopen(path.get(), L"ab") : nullptr;
  if (!file) return;
  fputs(text, file);
  fclose(file);
}

// A text that does not fit whole is dropped.
void AppendToErrorBuffer(const char* text) {
  char* errorBuffer = systemState.errorBuffer;
  if (!errorBuffer) return;
  size_t used = strlen(errorBuffer);
  size_t length = strlen(text);
  if (used + length + 1 > size_t(systemState.errorBufferSize)) return;
  memcpy(errorBuffer + used, text, length + 1);
}

// ---- Switching modes ----

void StartLogFile(const char* path) {
  // The path is kept because AppendToLogFile opens the file anew for each text. Opening with "wb"
  // below empties an earlier log, so each switch to this mode starts afresh.
  snprintf(systemState.logFile, sizeof systemState.logFile, "%s", path ? path : "");
  WideText widePath(systemState.logFile);
  FILE* file = widePath ? _wfopen(widePath.get(), L"wb") : nullptr;
  if (file) fclose(file);
}

void StartErrorBuffer() {
  // A buffer from an earlier mode is reused but emptied, so switching between msgBox and buffer
  // discards what was collected.
  if (!systemState.errorBuffer) {
    systemState.errorBuffer = static_cast<char*>(com::oSystem_New(errorBufferCapacity));
    systemState.errorBufferSize = systemState.errorBuffer ? errorBufferCapacity : 0;
  }
  if (systemState.errorBuffer) systemState.errorBuffer[0] = '\0';
}

void FreeErrorBuffer() {
  oSystem_Delete(systemState.errorBuffer);
  systemState.errorBuffer = nullptr;
  systemState.errorBufferSize = 0;
}

void AnnounceToDebugger() {
  char header[MAX_F_STRING];
  snprintf(header, sizeof header, "\n%s - Logging Errors...\n", AppName());
  WriteToDebugger(header);
}

void ShowErrorLogBox(const char* text) {
  char title[MAX_F_STRING];
  snprintf(title, sizeof title, "%s - Error Log", AppName());
  WideText wideText(text);
  WideText wideTitle(title);
  static auto* messageBox = SystemEntry<decltype(MessageBoxW)>("user32.dll", "MessageBoxW");
  if (messageBox) messageBox(nullptr, wideText.get(), wideTitle.get(), MB_ICONWARNING);
}

// Only text collected for a message box goes to one: what the buffer mode
// collected, in an unattended run, goes to standard output.
void DumpCollectedErrors(LoggingMode collectingMode, bool display) {
  // collectingMode is a parameter because SetLoggingMode has already stored the new mode when it
  // gets here. Without display the text is just discarded; the buffer itself stays allocated.
  char* errorBuffer = systemState.errorBuffer;
  if (!errorBuffer || !errorBuffer[0]) return;
  if (display) {
    if (collectingMode == msgBox)
      ShowErrorLogBox(errorBuffer);
    else
      WriteToStream(stdout, errorBuffer);
  }
  errorBuffer[0] = '\0';
}

// ---- Paths ----

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool PathExists(const char* path) {
  // MAX_LOCATION units are enough for a path below MAX_LOCATION bytes, as a UTF-8 byte never
  // yields more than one UTF-16 unit. A file also counts as existing, not only a directory.
  uint16 wide[MAX_LOCATION];
  UTF8toUTF16Buffer(path, wide, MAX_LOCATION);
  return GetFileAttributesW(reinterpret_cast<wchar_t*>(wide)) != INVALID_FILE_ATTRIBUTES;
}

bool CreateDirectoryAt(const char* path) {
  uint16 wide[MAX_LOCATION];
  UTF8toUTF16Buffer(path, wide, MAX_LOCATION);
  // Makes one level only, so the parent must exist already; MakeDir therefore works from the
  // front.
  return _wmkdir(reinterpret_cast<wchar_t*>(wide)) == 0;
}

// The drive, network or root prefix that MakeDir keeps before the components.
size_t PathPrefixLength(const char* path) {
  if (path[0] && path[1] == ':') return 2;
  if (path[0] == '\\' && path[1] == '\\') return 2;
  if (IsSeparator(path[0])) return 1;
  return 0;
}

// Appends one component to the path being built; false when it would not fit.
bool AppendComponent(char* built, const char* component, size_t componentLength) {
  size_t length = strlen(built);
  // A separator is added after "C:" but not after a prefix that already ends in one. component is
  // a piece of a longer text without a terminator of its own, hence its length. When the result is
  // false, built is unchanged.
  bool needsSeparator = length && !IsSeparator(built[length - 1]);
  if (length + needsSeparator + componentLength >= size_t(MAX_LOCATION)) return false;
  if (needsSeparator) built[length++] = DIR_SEP;
  memcpy(built + length, component, componentLength);
  built[length + componentLength] = '\0';
  return true;
}

bool FormatInto(char* text, size_t size, const char* format, va_list args) {
  // text is left unset in this case, so callers must test the result before using it. Longer
  // output is cut to size - 1 bytes.
  if (!format) return false;
  vsnprintf(text, size, format, args);
  return true;
}

}  // namespace

void SetAppNameSource(AppNameSource source) { appNameSource = source; }

// ---- Errors ----

void SignalEvent() {
  if (systemState.eventSemaphore) systemState.eventSemaphore->Release();
}

void LogErrorCode(ErrorCode errorCode, const char* details) {
  ErrorLevel level = errorCode.level();
  // The level only decides about logging. A code above the limit is still stored as the last error
  // below.
  if (level <= systemState.errorLevel) {
    const char* text = ErrorText(errorCode.code());
    if (details)
      Logf("System Error [%d]: %s (%s).\n", level, text, details);
    else
      Logf("System Error [%d]: %s.\n", level, text);
  }
  systemState.lastErrorCode = errorCode;
}

uint GetLastErrorCode() { return systemState.lastErrorCode.value; }

void ResetError() { systemState.lastErrorCode = 0; }

void SetErrorLevel(ErrorLevel level) { systemState.errorLevel = level; }

// ---- Logging ----

void Logf(const char* format, ...) {
  // Messages are cut at 1024 bytes here. Log itself has no such limit and takes percent signs
  // literally, so finished text belongs there.
  char text[MAX_F_STRING];
  va_list args;
  va_start(args, format);
  bool formatted = FormatInto(text, sizeof text, format, args);
  va_end(args);
  if (formatted) Log(text);
}

void Log(const char* text) {
  if (!text) return;
  switch (systemState.errorLoggingMode) {
    case stdOut:
      WriteToStream(stdout, text);
      break;
    case stdErr:
      WriteToStream(stderr, text);
      break;
    case debug:
      WriteToDebugger(text);
      break;
    case logFile:
      AppendToLogFile(text);
      break;
    case msgBox:
    case buffer:
      AppendToErrorBuffer(text);
      break;
    case noLogging:
      break;
  }
}

void SetLoggingMode(LoggingMode mode, void* where) {
  // The old mode is read before it is overwritten, because it decides where collected text goes
  // when logging is turned off. where is used in logFile mode only, as a UTF-8 path.
  LoggingMode collectingMode = systemState.errorLoggingMode;
  systemState.errorLoggingMode = mode;
  switch (mode) {
    case logFile:
      StartLogFile(static_cast<const char*>(where));
      break;
    case msgBox:
    case buffer:
      StartErrorBuffer();
      break;
    case debug:
      AnnounceToDebugger();
      break;
    case noLogging:
      DumpCollectedErrors(collectingMode, true);
      FreeErrorBuffer();
      break;
    case stdOut:
    case stdErr:
      break;
  }
}

void DumpErrors(bool display) { DumpCollectedErrors(systemState.errorLoggingMode, display); }

// ---- File system ----

bool MoveFile(const char* source, const char* dest) {
  WideText wideSource(source);
  WideText wideDest(dest);
  if (!wideSource || !wideDest) return false;
  // The copy flag lets a file move to another volume. No replace flag is given, so an existing
  // dest makes the call fail.
  return MoveFileExW(wideSource.get(), wideDest.get(), MOVEFILE_COPY_ALLOWED) != 0;
}

// Follows the C convention, 0 for success and -1 for failure, unlike the bool wrappers beside it.
int RenameFile(const char* oldName, const char* newName) {
  WideText wideOld(oldName);
  WideText wideNew(newName);
  if (!wideOld || !wideNew) return -1;
  return _wrename(wideOld.get(), wideNew.get());
}

bool DeleteFile(const char* fileName) {
  WideText wide(fileName);
  return wide && _wunlink(wide.get()) == 0;
}

// Builds the path level by level and makes what is missing. True means that at least one directory
// was made; a path that already exists in full gives false, just as a failure does. Levels made
// before a failure remain.
bool MakeDir(const char* path) {
  // A path too long to be held is refused before any level is made, rather
  // than leaving its first levels behind.
  if (!path || strlen(path) >= size_t(MAX_LOCATION)) return false;
  char built[MAX_LOCATION] = "";
  size_t prefixLength = PathPrefixLength(path);
  memcpy(built, path, prefixLength);
  built[prefixLength] = '\0';

  bool created = false;
  const char* cursor = path + prefixLength;
  while (*cursor) {
    while (IsSeparator(*cursor)) ++cursor;
    const char* component = cursor;
    while (*cursor && !IsSeparator(*cursor)) ++cursor;
    size_t componentLength = cursor - component;
    if (!componentLength) break;
    if (componentLength > size_t(MAX_FILENAME)) componentLength = MAX_FILENAME;
    // The path can grow by one byte here, as "C:a" becomes "C:\a", which the length test at the
    // top does not cover.
    if (!AppendComponent(built, component, componentLength)) return false;
    if (PathExists(built)) continue;
    // A directory that could not be made leaves the path incomplete: the
    // caller must not go on as if it were there.
    if (!CreateDirectoryAt(built)) return false;
    created = true;
  }
  return created;
}

// size includes the terminator. Two allocators are involved: _wgetcwd returns malloc memory,
// released with free, while the UTF-8 form goes back through oSystem_Delete. When the directory
// cannot be read or does not fit, buf is left empty.
char* GetWorkingDir(char* buf, int size) {
  if (!buf || size <= 0) return nullptr;
  buf[0] = '\0';
  wchar_t* wide = _wgetcwd(nullptr, 0);
  char* text = wide ? UTF16toUTF8(reinterpret_cast<uint16*>(wide)) : nullptr;
  free(wide);
  // A cut directory would name some other place.
  bool fits = text && strlen(text) < size_t(size);
  if (fits) strcpy(buf, text);
  oSystem_Delete(text);
  return fits ? buf : nullptr;
}

bool ChangeWorkingDir(const char* buf) {
  WideText wide(buf);
  // The working directory belongs to the whole process, so this changes how relative paths resolve
  // in other threads too.
  return wide && _wchdir(wide.get()) == 0;
}

void GetFreeSpace(const char* path, uint* size) {
  if (!size) return;
  *size = 0;
  WideText wide(path);
  ULARGE_INTEGER available;
  // The figure is what the calling user may still use, which a quota can make smaller than the
  // volume's free space. On failure the size stays 0. With 5 GB available HighPart is 1 and
  // LowPart only 1 GB, hence the test that follows.
  if (!wide || !GetDiskFreeSpaceExW(wide.get(), &available, nullptr, nullptr)) return;
  // More than 32 bits of free space reads as the most a FileSize can say,
  // not as the small remainder of a cut.
  *size = available.HighPart ? 0xFFFFFFFFu : available.LowPart;
}

// ---- Environment, processes and the shell ----

char* GetEnvironment(const char* envName, char* envValue, int max) {
  // The system's own block, not the C library's start-up copy, so that
  // SetEnvironment is seen at once.
  WideText wideName(envName);
  if (!wideName || !envValue || max <= 0) return nullptr;
  // Asked without a buffer, the system returns the size in units including the terminator, or 0
  // for an unknown name. For the value "ab" that is 3.
  DWORD units = GetEnvironmentVariableW(wideName.get(), nullptr, 0);
  if (!units) return nullptr;
  uint16* value = static_cast<uint16*>(com::oSystem_New(units * sizeof(uint16)));
  if (!value) return nullptr;
  DWORD length = GetEnvironmentVariableW(wideName.get(), reinterpret_cast<wchar_t*>(value), units);
  // On success the length excludes the terminator: 2 for "ab", against 3 units. If another thread
  // made the value longer in between, the needed size comes back instead, which is not below
  // units, and the call gives null.
  bool found = length < units;
  if (found) UTF16toUTF8Buffer(value, reinterpret_cast<byte*>(envValue), max);
  oSystem_Delete(value);
  return found ? envValue : nullptr;
}

void SetEnvironment(const char* envName, const char* envValue) {
  WideText wideName(envName);
  WideText wideValue(envValue);
  // A null value removes the variable.
  if (wideName) SetEnvironmentVariableW(wideName.get(), wideValue.get());
}

// True means only that the process was started; it is not waited for, and its exit code is not
// reported.
bool Execute(const char* command, ...) {
  char commandLine[MAX_F_STRING];
  va_list args;
  va_start(args, command);
  bool formatted = FormatInto(commandLine, sizeof commandLine, command, args);
  va_end(args);
  WideText wide(formatted ? commandLine : nullptr);
  if (!wide) return false;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  // No program name is passed, so the system takes it from the front of the command line, and a
  // path with spaces needs its own quotes. CreateProcessW may write into the command line, which
  // wide, being a private copy, allows.
  if (!CreateProcessW(nullptr, wide.get(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                      nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool ShellOpen(const char* fileName, ...) {
  char name[MAX_F_STRING];
  va_list args;
  va_start(args, fileName);
  bool formatted = FormatInto(name, sizeof name, fileName, args);
  va_end(args);
  if (!formatted) return false;
  char quoted[MAX_F_STRING + 2];
  snprintf(quoted, sizeof quoted, "\"%s\"", name);
  char directory[MAX_LOCATION];
  // Taken from the name before quoting, so that the opened program starts in the file's own
  // directory. Without one, the null passed on leaves the current directory in force.
  bool hasDirectory = StripLastDirectory(name, directory) != nullptr;
  WideText wideName(quoted);
  WideText wideDirectory(hasDirectory ? directory : nullptr);
  static auto* shellExecute = SystemEntry<decltype(ShellExecuteW)>("shell32.dll", "ShellExecuteW");
  if (!shellExecute) return false;
  HINSTANCE result =
      shellExecute(nullptr, nullptr, wideName.get(), nullptr, wideDirectory.get(), SW_SHOWNORMAL);
  // ShellExecuteW returns a number in the form of a handle; values up to 32 are errors.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

// The library is never released here, so the address stays valid while the process runs, and a
// caller can keep it in a static pointer. Null means that the library or the name was not found.
void* SystemEntryAddress(const char* library, const char* name) {
  HMODULE loaded = LoadLibraryA(library);
  return loaded ? reinterpret_cast<void*>(GetProcAddress(loaded, name)) : nullptr;
}

}  // namespace ovrin::sys

using namespace ovrin::com;
using namespace ovrin::sys;

namespace {

void RegisterEnumerations(Module* module) {
  DeclareEnum("ovrin::sys::LoggingMode",
              {{"noLogging", noLogging},
               {"stdOut", stdOut},
               {"stdErr", stdErr},
               {"debug", debug},
               {"logFile", logFile},
               {"msgBox", msgBox},
               {"buffer", buffer}},
              module);
  DeclareEnum("ovrin::sys::ErrorLevel",
              {{"veryFatal", veryFatal}, {"fatal", fatal}, {"major", major}, {"minor", minor}},
              module);
  oSystem_RegisterDefine("ovrin::sys::AllErrors", "ovrin::sys::ErrorLevel::Minor", module,
                         publicAccess);
}

void RegisterErrorCodes(Module* module) {
  ClassRegistration errorCode = DeclareRecord<ErrorCode>(bitClass, "ovrin::sys::ErrorCode", module);
  // Width comes before position: the code takes bits 0 to 11 and the level bits 12 and 13, so code
  // 5 at level 2 is 5 + 2 * 4096 = 8197.
  AddBitMembers(errorCode.cls, {
                                   {"code", "uint", 12, 0},
                                   {"level", "ovrin::sys::ErrorLevel", 2, 12},
                               });
  DeclareEnum("ovrin::sys::SysErrorCode",
              {{"allocationFailed", allocationFailed},
               {"nameInexistant", nameInexistant},
               {"nameExists", nameExists},
               {"missingLibrary", missingLibrary},
               {"fileNotFound", fileNotFound},
               {"writeFailed", writeFailed}},
              module, "ovrin::sys::ErrorCode");
}

void RegisterSystemRecord(Module* module) {
  ClassRegistration system =
      DeclareRecord<System>(structClass, "ovrin::sys::System", module, "", privateAccess);
  // The type texts repeat the fields of System; a field whose type or array length changes needs
  // its text changed as well.
  AddDataMembers(
      system.cls,
      {
          OVRIN_MEMBER(System, errorLoggingMode, "ovrin::sys::LoggingMode"),
          OVRIN_MEMBER(System, errorBuffer, "char *"),
          OVRIN_MEMBER(System, errorBufferSize, "int"),
          OVRIN_MEMBER(System, logFile, "char[797]"),
          OVRIN_MEMBER(System, lastErrorCode, "ovrin::sys::ErrorCode"),
          OVRIN_MEMBER(System, errorLevel, "ovrin::sys::ErrorLevel"),
          OVRIN_MEMBER(System, eventSemaphore, "ovrin::sys::Semaphore"),
          OVRIN_MEMBER(System, fileMonitors, "ovrin::sys::List"),
          OVRIN_MEMBER(System, fileMonitorMutex, "ovrin::sys::Mutex"),
          OVRIN_MEMBER(System, fileMonitorThread, "ovrin::sys::Thread"),
          OVRIN_MEMBER(System, systemTerminate, "bool"),
      });
}

const FunctionDecl systemFunctions[] = {
    {"ovrin::sys::MoveFile", "bool ovrin::sys::MoveFile(char * source, char * dest)", MoveFile},
    {"ovrin::sys::RenameFile", "int ovrin::sys::RenameFile(char * oldName, char * newName)",
     RenameFile},
    {"ovrin::sys::DeleteFile", "bool ovrin::sys::DeleteFile(char * fileName)", DeleteFile},
    {"ovrin::sys::MakeDir", "bool ovrin::sys::MakeDir(char * path)", MakeDir},
    {"ovrin::sys::GetWorkingDir", "char * ovrin::sys::GetWorkingDir(char * buf, int size)",
     GetWorkingDir},
    {"ovrin::sys::ChangeWorkingDir", "bool ovrin::sys::ChangeWorkingDir(char * buf)",
     ChangeWorkingDir},
    {"ovrin::sys::GetEnvironment",
     "char * ovrin::sys::GetEnvironment(char * envName, char * envValue, int max)", GetEnvironment},
    {"ovrin::sys::SetEnvironment",
     "void ovrin::sys::SetEnvironment(char * envName, char * envValue)", SetEnvironment},
    {"ovrin::sys::Execute", "bool ovrin::sys::Execute(char * command, ...)", Execute},
    {"ovrin::sys::ShellOpen", "bool ovrin::sys::ShellOpen(char * fileName, ...)", ShellOpen},
    {"ovrin::sys::Logf", "void ovrin::sys::Logf(char * format, ...)", Logf},
    {"ovrin::sys::Log", "void ovrin::sys::Log(char * text)", Log},
    {"ovrin::sys::DumpErrors", "void ovrin::sys::DumpErrors(bool display)", DumpErrors},
    {"ovrin::sys::LogErrorCode",
     "void ovrin::sys::LogErrorCode(ovrin::sys::ErrorCode errorCode, char * details)",
     LogErrorCode},
    {"ovrin::sys::GetLastErrorCode", "uint ovrin::sys::GetLastErrorCode(void)", GetLastErrorCode},
    {"ovrin::sys::ResetError", "void ovrin::sys::ResetError(void)", ResetError},
    {"ovrin::sys::SetErrorLevel", "void ovrin::sys::SetErrorLevel(ovrin::sys::ErrorLevel level)",
     SetErrorLevel},
    {"ovrin::sys::SetLoggingMode",
     "void ovrin::sys::SetLoggingMode(ovrin::sys::LoggingMode mode, void * where)", SetLoggingMode},
    {"ovrin::sys::GetFreeSpace",
     "void ovrin::sys::GetFreeSpace(char * path, ovrin::sys::FileSize * size)", GetFreeSpace},
};

}  // namespace

void RegisterModule_System(Module* module) {
  RegisterEnumerations(module);
  RegisterErrorCodes(module);
  RegisterSystemRecord(module);
  RegisterFunctions(module, systemFunctions);
}

void UnregisterModule_System(Module* module) {}
