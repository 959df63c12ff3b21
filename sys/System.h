// The process-wide system record, error codes and their logging, the
// logging destinations, and UTF-8 wrappers over the wide file-system,
// environment, process and shell calls.
#pragma once

#include "com/ovrin.h"
#include "sys/List.h"
#include "sys/String.h"
#include "sys/forward.h"

namespace ovrin::sys {

enum LoggingMode : int32_t { noLogging, stdOut, stdErr, debug, logFile, msgBox, buffer };

enum ErrorLevel : int32_t { veryFatal, fatal, major, minor };

constexpr ErrorLevel AllErrors = minor;

// An error's code in bits 0-11 and its level in bits 12-13 of one word, so
// that every enumeration of codes (level bits 0) converts to it as it is.
struct ErrorCode {
  uint value;

  constexpr ErrorCode(uint value = 0) : value(value) {}
  constexpr ErrorCode(uint code, ErrorLevel level)
      : value((code & 0xFFF) | (uint(level) & 3) << 12) {}

  constexpr uint code() const { return value & 0xFFF; }
  constexpr ErrorLevel level() const { return ErrorLevel(value >> 12 & 3); }
};

static_assert(sizeof(ErrorCode) == 4, "ErrorCode is one 32-bit word");

enum SysErrorCode : uint {
  allocationFailed = 1,
  nameInexistant = 2,
  nameExists = 3,
  missingLibrary = 4,
  fileNotFound = 5,
  writeFailed = 6
};

// Size of the text collected in msgBox and buffer modes, terminator included.
constexpr int errorBufferCapacity = 102500;

struct System {
  LoggingMode errorLoggingMode;
  char* errorBuffer;
  int errorBufferSize;
  char logFile[MAX_LOCATION];
  ErrorCode lastErrorCode;
  ErrorLevel errorLevel;  // the most minor level that is logged
  // The GUI application creates and destroys these; the file monitor uses them.
  Semaphore* eventSemaphore;
  List fileMonitors;
  Mutex* fileMonitorMutex;
  Thread* fileMonitorThread;
  bool32 systemTerminate;
};

static_assert(offsetof(System, errorBufferSize) == 8 && offsetof(System, logFile) == 12 &&
                  offsetof(System, lastErrorCode) == 812 && offsetof(System, errorLevel) == 816 &&
                  offsetof(System, eventSemaphore) == 820 &&
                  offsetof(System, fileMonitors) == 824 &&
                  offsetof(System, fileMonitorMutex) == 844 &&
                  offsetof(System, fileMonitorThread) == 848 &&
                  offsetof(System, systemTerminate) == 852,
              "System fields in registered order");
static_assert(sizeof(System) == 856, "System is the registered 32-bit layout");

extern System systemState;

// Wakes the GUI application's event loop, from any thread, so that it hands
// out what other threads queued for it (the file monitor's notifications, and
// later the network's); nothing while no loop has created the event semaphore.
void SignalEvent();

// The GUI application names itself in the error-log box and the debugger
// header; until it registers its name source the name is empty.
using AppNameSource = const char* (*)();
void SetAppNameSource(AppNameSource source);

// Errors and logging.
void LogErrorCode(ErrorCode errorCode, const char* details);
uint GetLastErrorCode();
void ResetError();
void SetErrorLevel(ErrorLevel level);
void SetLoggingMode(LoggingMode mode, void* where);
// Texts longer than MAX_F_STRING - 1 bytes are cut.
void Logf(const char* format, ...);
void Log(const char* text);
void DumpErrors(bool display);

// File system. Each is true on success; MakeDir is false when every
// directory of the path existed already or one could not be created.
bool MoveFile(const char* source, const char* dest);
int RenameFile(const char* oldName, const char* newName);
bool DeleteFile(const char* fileName);
bool MakeDir(const char* path);
// Null, with buf emptied, when the directory does not fit in size bytes.
char* GetWorkingDir(char* buf, int size);
bool ChangeWorkingDir(const char* buf);
void GetFreeSpace(const char* path, uint* size);

// Environment, processes and the shell.
char* GetEnvironment(const char* envName, char* envValue, int max);
void SetEnvironment(const char* envName, const char* envValue);
bool Execute(const char* command, ...);
bool ShellOpen(const char* fileName, ...);

// The address of `name` in the system library `library`, which is loaded the
// first time one of its entry points is asked for and then kept. Libraries the
// runtime only needs now and then (the shell, the network browser, message
// boxes, the multimedia timer) are reached this way so that a program pays for
// loading them only when it uses them. Null when either is missing.
void* SystemEntryAddress(const char* library, const char* name);

// The typed form: `static auto* open = SystemEntry<decltype(ShellExecuteW)>("shell32.dll",
// "ShellExecuteW");` once, then `if (open) open(...)`.
template <typename Function>
Function* SystemEntry(const char* library, const char* name) {
  return reinterpret_cast<Function*>(SystemEntryAddress(library, name));
}

}  // namespace ovrin::sys
