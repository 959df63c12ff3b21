// A File connected to a child process: reading it reads what the child
// writes to its standard output (and, when asked, its standard error),
// writing it feeds the child's standard input. The child runs on its own;
// releasing the object closes the pipes but neither waits for nor kills it.
//
//   PipeOpenMode mode{};
//   mode.output = true;
//   mode.input = 1;
//   DualPipe* child = DualPipeOpen(mode, "sort");
//   child->Puts("b\r\na\r\n");
//   child->CloseOutput();               // the child sees the end of its input
//   while (child->Read(buffer, 1, sizeof buffer) > 0) use(buffer);
//   child->Wait();
//   int code = child->GetExitCode();
//   oInstance_DecRef(child);
#pragma once

#include "sys/File.h"

namespace ovrin::sys {

// Which of the child's standard streams the parent takes over.
struct PipeOpenMode {
  uint output : 1;  // read the child's standard output
  uint error : 1;   // read its standard error too, merged with output when both are set
  uint input : 2;   // any non-zero value: the parent writes the child's standard input
};

static_assert(sizeof(PipeOpenMode) == 4, "PipeOpenMode is one 32-bit word of bits");

struct DualPipe : File {
  void* readHandle;   // the parent's end of the child's output; null when none
  void* writeHandle;  // the parent's end of the child's input; null when none
  bool32 eof;         // a read of readHandle failed: the child closed its end
  void* processHandle;

  // The platform's still-active code (259) while the child runs; 0 when the
  // code cannot be asked.
  int GetExitCode();
  // Whether output is waiting to be read; never blocks.
  bool Peek();
  void Terminate();
  // Returns when the child has ended.
  void Wait();

  static void Destruct(void* instance);
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(DualPipe) == 36 && offsetof(DualPipe, readHandle) == 20 &&
                  offsetof(DualPipe, writeHandle) == 24 && offsetof(DualPipe, eof) == 28 &&
                  offsetof(DualPipe, processHandle) == 32,
              "DualPipe is File plus four 32-bit members in registered order");
#pragma GCC diagnostic pop

// Registered by RegisterModule_DualPipe; null until then.
extern com::Class* class_DualPipe;

// Starts the child with its window hidden. A new DualPipe (release it with
// oInstance_DecRef), or null when the command could not be started.
DualPipe* DualPipeOpen(PipeOpenMode mode, const char* commandLine);
// The command line formatted into MAX_F_STRING bytes; longer text is cut.
DualPipe* DualPipeOpenf(PipeOpenMode mode, const char* command, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace ovrin::sys
