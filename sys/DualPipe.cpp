/*
 * Starts a child process with its standard streams on pipes and serves the parent's ends through
 * File's slots. DualPipeOpen turns the command line into UTF-16, and StartChild does the rest: it
 * opens the pipes, starts the process and moves the parent's ends into a new DualPipe, closing
 * each end that was not handed over. Reads and writes pass through ReadPipe and WritePipe, and
 * ReadPipe keeps the eof flag. The child's ends may be closed only after the process has started,
 * since until then the child has not inherited them.
 */
#include "sys/DualPipe.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/unicode.h"

namespace ovrin::sys {

com::Class* class_DualPipe;

namespace {

DualPipe* AsPipe(File* file) { return static_cast<DualPipe*>(file); }

// Works through the field's address so that the handle is null afterwards; a second close or a
// later clean-up pass then skips it.
void CloseAndClear(void** handle) {
  if (*handle) CloseHandle(*handle);
  *handle = nullptr;
}

// One ReadFile or WriteFile moves at most a DWORD's worth; a larger request
// is refused rather than cut to a length the caller did not ask for.
bool TransferLength(uint size, uint count, DWORD* length) {
  // Widened before multiplying: 65536 items of 65536 bytes make 4294967296, which is refused here
  // but would wrap to 0 in 32 bits.
  uint64 bytes = uint64{size} * count;
  // A zero size is refused as well, since Read and Write divide by it afterwards.
  if (size == 0 || bytes > UINT32_MAX) return false;
  *length = static_cast<DWORD>(bytes);
  return true;
}

// One ReadFile call, which waits until the pipe has data or its last writer is gone, and which may
// bring fewer bytes than asked for well before the end. eof follows the latest attempt: a failed
// read or a missing handle sets it, a successful read clears it.
bool ReadPipe(DualPipe* pipe, void* buffer, DWORD length, DWORD* got) {
  *got = 0;
  bool read = pipe->readHandle && ReadFile(pipe->readHandle, buffer, length, got, nullptr);
  pipe->eof = !read;
  return read;
}

// Leaves eof alone. Without a write handle, as after CloseOutput, it fails with the count at 0.
bool WritePipe(DualPipe* pipe, const void* buffer, DWORD length, DWORD* put) {
  *put = 0;
  return pipe->writeHandle && WriteFile(pipe->writeHandle, buffer, length, put, nullptr);
}

int DualPipe_Read(File* file, void* buffer, uint size, uint count) {
  DWORD length, got;
  if (!TransferLength(size, count, &length)) return 0;
  ReadPipe(AsPipe(file), buffer, length, &got);
  // Whole items are counted, as fread does: 10 bytes with a size of 4 give 2.
  return static_cast<int>(got / size);
}

int DualPipe_Write(File* file, const void* buffer, uint size, uint count) {
  DWORD length, put;
  if (!TransferLength(size, count, &length)) return 0;
  WritePipe(AsPipe(file), buffer, length, &put);
  return static_cast<int>(put / size);
}

bool DualPipe_Getc(File* file, char* ch) {
  char byte = 0;
  DWORD got;
  // A read can succeed and still bring nothing, when the child wrote zero bytes, so the count is
  // tested too.
  if (!ReadPipe(AsPipe(file), &byte, 1, &got) || got != 1) return false;
  if (ch) *ch = byte;
  return true;
}

bool DualPipe_Putc(File* file, char ch) {
  DWORD put;
  return WritePipe(AsPipe(file), &ch, 1, &put) && put == 1;
}

// Sends the bytes without the terminating zero; a string taken only in part counts as a failure.
bool DualPipe_Puts(File* file, const char* string) {
  if (!string) return false;
  DWORD length = static_cast<DWORD>(strlen(string)), put;
  return WritePipe(AsPipe(file), string, length, &put) && put == length;
}

bool DualPipe_Seek(File* file, int pos, FileSeekMode mode) {
  DWORD method;
  switch (mode) {
    case start:
      method = FILE_BEGIN;
      break;
    case current:
      method = FILE_CURRENT;
      break;
    case end:
      method = FILE_END;
      break;
    default:
      return false;
  }
  return SetFilePointer(AsPipe(file)->readHandle, pos, nullptr, method) !=
         INVALID_SET_FILE_POINTER;
}

uint DualPipe_Tell(File* file) {
  return SetFilePointer(AsPipe(file)->readHandle, 0, nullptr, FILE_CURRENT);
}

bool DualPipe_Eof(File* file) { return AsPipe(file)->eof; }

uint DualPipe_GetSize(File*) { return 0; }

// Input and output are meant from the parent's side here. CloseInput drops the end that reads the
// child's output; CloseOutput drops the end that feeds the child, which is how the child learns
// that no more is coming.
void DualPipe_CloseInput(File* file) { CloseAndClear(&AsPipe(file)->readHandle); }

void DualPipe_CloseOutput(File* file) { CloseAndClear(&AsPipe(file)->writeHandle); }

}  // namespace

int DualPipe::GetExitCode() {
  DWORD code;
  if (!processHandle || !GetExitCodeProcess(processHandle, &code)) return 0;
  return static_cast<int>(code);
}

bool DualPipe::Peek() {
  DWORD available = 0;
  // Asks for the number of waiting bytes without taking any. When that fails, the read of no bytes
  // below goes through ReadPipe, so that eof is brought up to date by the same rule as for other
  // reads.
  if (readHandle && PeekNamedPipe(readHandle, nullptr, 0, nullptr, &available, nullptr))
    return available > 0;
  DWORD got;
  char unused;
  ReadPipe(this, &unused, 0, &got);
  return false;
}

// The child ends with exit code 0, as one that succeeded would. The call only starts the ending,
// so Wait has to follow where the child must be gone.
void DualPipe::Terminate() {
  if (processHandle) TerminateProcess(processHandle, 0);
}

// Read the child's output to its end before waiting: a child blocked on a full pipe cannot finish,
// and this wait has no time limit.
void DualPipe::Wait() {
  if (processHandle) WaitForSingleObject(processHandle, INFINITE);
}

void DualPipe::Destruct(void* instance) {
  DualPipe* pipe = static_cast<DualPipe*>(static_cast<com::Instance*>(instance));
  CloseAndClear(&pipe->writeHandle);
  CloseAndClear(&pipe->readHandle);
  CloseAndClear(&pipe->processHandle);
}

// ---- Starting the child ----

namespace {

struct PipeEnds {
  HANDLE read = nullptr;
  HANDLE write = nullptr;

  // Inheritable, so that the child can be given either end.
  bool Open() {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreatePipe(&read, &write, &attributes, 0);
  }
  void Close() {
    CloseAndClear(&read);
    CloseAndClear(&write);
  }
};

static_assert(sizeof(SECURITY_ATTRIBUTES) == 12 && sizeof(STARTUPINFOW) == 68,
              "the process calls take the platform's 32-bit records");

// A parent's standard handle the child keeps, or null when it is replaced by
// a pipe or the parent has none (a GUI process).
HANDLE ParentHandle(DWORD which, bool replaced) {
  if (replaced) return nullptr;
  HANDLE handle = GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// The parent's end must not be inherited: a child holding it would keep its
// own input open, and the parent would never see the end of the output.
bool KeepInParent(HANDLE* end) {
  if (!*end) return true;
  HANDLE process = GetCurrentProcess();
  HANDLE kept = nullptr;
  bool duplicated =
      DuplicateHandle(process, *end, process, &kept, 0, FALSE, DUPLICATE_SAME_ACCESS);
  CloseHandle(*end);
  *end = duplicated ? kept : nullptr;
  return duplicated;
}

// The pipes of one start, named from the child's side: the parent reads output and writes input.
// Ends are null until opened and again once closed or handed over, so the closing methods can run
// on each path.
struct ChildPipes {
  PipeEnds output;
  PipeEnds error;  // a separate error stream, read by nobody
  PipeEnds input;

  bool Open(PipeOpenMode mode, HANDLE parentOutput, HANDLE parentError, HANDLE parentInput) {
    // A stream needs a pipe when the parent asked for it or has no handle of its own to pass on.
    // With both error and output set, error shares the output pipe, so needError is false even in
    // a process without an error handle.
    bool needOutput = mode.output || !parentOutput;
    bool needError = mode.error ? !mode.output : !parentError;
    bool needInput = mode.input || !parentInput;
    // The parent's ends are made private last, but still before a process exists. A failure stops
    // the chain, and StartChild closes whatever was opened by then.
    return (!needOutput || output.Open()) && (!needError || error.Open()) &&
           (!needInput || input.Open()) && KeepInParent(&output.read) &&
           KeepInParent(&input.write);
  }
  // Nobody reads a separate error stream. Its read end goes before the child
  // starts, so that the child cannot inherit it either: with no reader left,
  // the child's writes there fail instead of blocking once the pipe is full.
  void CloseUnreadError() { CloseAndClear(&error.read); }
  // Once the child holds its ends, the parent's copies would keep the pipes
  // from reporting their end when the child exits.
  void CloseChildEnds() {
    CloseAndClear(&output.write);
    CloseAndClear(&error.write);
    CloseAndClear(&input.read);
  }
  // What the new object did not take (everything, when the start failed).
  void CloseParentEnds() {
    CloseAndClear(&output.read);
    CloseAndClear(&error.read);
    CloseAndClear(&input.write);
  }
};

struct ChildHandles {
  HANDLE output;
  HANDLE error;
  HANDLE input;
};

// A pipe end wins over the parent's own handle wherever Open made one. For merged streams the
// child gets the same handle twice, so both kinds of text arrive in the order they were written.
ChildHandles HandlesForChild(const ChildPipes& pipes, PipeOpenMode mode, HANDLE parentOutput,
                             HANDLE parentError, HANDLE parentInput) {
  ChildHandles child;
  child.output = pipes.output.write ? pipes.output.write : parentOutput;
  child.input = pipes.input.read ? pipes.input.read : parentInput;
  if (mode.error && mode.output)
    child.error = pipes.output.write;
  else
    child.error = pipes.error.write ? pipes.error.write : parentError;
  return child;
}

// CreateProcessW may write into the command line, so the buffer must be writable. No shell takes
// part, so redirections and built-in commands in the text are not understood. Inheritance is
// switched on, which is what carries the pipe ends over to the child.
HANDLE StartProcess(wchar_t* commandLine, const ChildHandles& child) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = child.input;
  startup.hStdOutput = child.output;
  startup.hStdError = child.error;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    return nullptr;
  // The thread handle has no further use; the process handle stays open for Wait, Terminate and
  // GetExitCode.
  CloseHandle(process.hThread);
  return process.hProcess;
}

DualPipe* NewPipe(ChildPipes* pipes, HANDLE process) {
  DualPipe* pipe = static_cast<DualPipe*>(com::oInstance_New(class_DualPipe));
  if (!pipe) return nullptr;
  pipe->readHandle = pipes->output.read;
  pipe->writeHandle = pipes->input.write;
  pipe->processHandle = process;
  // Cleared to mark the change of owner: CloseParentEnds in StartChild would otherwise close
  // handles that the object now holds.
  pipes->output.read = nullptr;
  pipes->input.write = nullptr;
  return pipe;
}

DualPipe* StartChild(PipeOpenMode mode, wchar_t* commandLine) {
  HANDLE parentError = ParentHandle(STD_ERROR_HANDLE, mode.error);
  HANDLE parentInput = ParentHandle(STD_INPUT_HANDLE, mode.input != 0);
  HANDLE parentOutput = ParentHandle(STD_OUTPUT_HANDLE, mode.output);
  ChildPipes pipes;
  DualPipe* pipe = nullptr;
  if (pipes.Open(mode, parentOutput, parentError, parentInput)) {
    pipes.CloseUnreadError();
    ChildHandles child = HandlesForChild(pipes, mode, parentOutput, parentError, parentInput);
    if (HANDLE process = StartProcess(commandLine, child)) {
      pipe = NewPipe(&pipes, process);
      if (!pipe) CloseHandle(process);
    }
  }
  // Both calls run after success and failure alike; after success the parent's ends that NewPipe
  // took are already null and are passed over.
  pipes.CloseChildEnds();
  pipes.CloseParentEnds();
  return pipe;
}

}  // namespace

DualPipe* DualPipeOpen(PipeOpenMode mode, const char* commandLine) {
  if (!commandLine || !class_DualPipe) return nullptr;
  uint16* wide = UTF8toUTF16(commandLine, nullptr);
  if (!wide) return nullptr;
  DualPipe* pipe = StartChild(mode, reinterpret_cast<wchar_t*>(wide));
  com::oSystem_Delete(wide);
  return pipe;
}

DualPipe* DualPipeOpenf(PipeOpenMode mode, const char* command, ...) {
  if (!command) return nullptr;
  char commandLine[MAX_F_STRING];
  va_list args;
  va_start(args, command);
  int length = vsnprintf(commandLine, sizeof commandLine, command, args);
  va_end(args);
  if (length < 0) return nullptr;
  return DualPipeOpen(mode, commandLine);
}

}  // namespace ovrin::sys

using namespace ovrin::com;
using namespace ovrin::sys;

namespace {

void RegisterPipeOpenMode(Module* module) {
  ClassRegistration openMode =
      DeclareRecord<PipeOpenMode>(bitClass, "ovrin::sys::PipeOpenMode", module);
  // Each entry gives a width and a position, which must match the bit-fields of PipeOpenMode:
  // input takes two bits from position 2.
  AddBitMembers(openMode.cls, {
      {"output", "bool", 1, 0},
      {"error", "bool", 1, 1},
      {"input", "int", 2, 2},
  });
}

void RegisterDualPipe(Module* module) {
  ClassRegistration pipe = DeclareClass<DualPipe, File>(&class_DualPipe, "ovrin::sys::DualPipe",
                                                        "ovrin::sys::File", module);
  // These bodies take the place of the stdio ones, so code that holds a plain File can work on a
  // child process unchanged.
  FileBodies bodies;
  bodies.Seek = DualPipe_Seek;
  bodies.Tell = DualPipe_Tell;
  bodies.Read = DualPipe_Read;
  bodies.Write = DualPipe_Write;
  bodies.Getc = DualPipe_Getc;
  bodies.Putc = DualPipe_Putc;
  bodies.Puts = DualPipe_Puts;
  bodies.Eof = DualPipe_Eof;
  bodies.GetSize = DualPipe_GetSize;
  bodies.CloseInput = DualPipe_CloseInput;
  bodies.CloseOutput = DualPipe_CloseOutput;
  pipe.Fill(bodies);
  pipe.Method("GetExitCode", "int GetExitCode()", MethodThunk<&DualPipe::GetExitCode>::Call);
  pipe.Method("Peek", "bool Peek()", MethodThunk<&DualPipe::Peek>::Call);
  pipe.Method("Terminate", "void Terminate()", MethodThunk<&DualPipe::Terminate>::Call);
  pipe.Method("Wait", "void Wait()", MethodThunk<&DualPipe::Wait>::Call);
  AddDataMembers(pipe.cls, {
      OVRIN_MEMBER(DualPipe, readHandle, "void *", privateAccess),
      OVRIN_MEMBER(DualPipe, writeHandle, "void *", privateAccess),
      OVRIN_MEMBER(DualPipe, eof, "bool", privateAccess),
      OVRIN_MEMBER(DualPipe, processHandle, "void *", privateAccess),
  });
}

const FunctionDecl dualPipeFunctions[] = {
    {"ovrin::sys::DualPipeOpen",
     "ovrin::sys::DualPipe ovrin::sys::DualPipeOpen(ovrin::sys::PipeOpenMode mode, "
     "char * commandLine)",
     DualPipeOpen},
    {"ovrin::sys::DualPipeOpenf",
     "ovrin::sys::DualPipe ovrin::sys::DualPipeOpenf(ovrin::sys::PipeOpenMode mode, "
     "char * command, ...)",
     DualPipeOpenf},
};

}  // namespace

void RegisterModule_DualPipe(Module* module) {
  RegisterPipeOpenMode(module);
  RegisterDualPipe(module);
  RegisterFunctions(module, dualPipeFunctions);
}

void UnregisterModule_DualPipe(Module* module) {
  // The class pointer is cleared only past this test; once it is null, DualPipeOpen refuses to
  // start a child.
  if (!BelongsToProgram(module)) return;
  class_DualPipe = nullptr;
}
