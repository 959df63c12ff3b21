// The mutation fuzzer's shared parts: what a target is, what one input run
// reports, and the helpers the targets share. A target drives one reader of
// untrusted bytes (or a writer over them) with one input; the driver
// (fuzz.cpp) makes the inputs from the target's seeds with reproducible
// mutations and watches each run for crashes, hangs, memory beyond the
// target's bound and blocks the allocator still holds afterwards.
//
// A new reader joins by writing its Seeds and Run functions (a file of its
// own beside these) and adding one row to the table in targets.cpp.
#pragma once

#include <string>
#include <vector>

#include "com/forward.h"
#include "com/ovrin.h"

namespace ovrin::fuzz {

using Bytes = std::vector<byte>;

uint64 Mix(uint64 value);

// Reproducible randomness: the same seed gives the same numbers.
class Random {
 public:
  explicit Random(uint64 seed) : state_(seed) {}
  uint Next() { return static_cast<uint>((state_ = Mix(state_)) >> 16); }
  uint Below(uint bound) { return bound ? Next() % bound : 0; }
  bool OneIn(uint n) { return Below(n) == 0; }
  template <typename Value, size_t count>
  Value Pick(const Value (&values)[count]) {
    return values[Below(count)];
  }

 private:
  uint64 state_;
};

// What a run found beyond what the driver watches itself.
struct RunResult {
  bool outsideWrite = false;  // a writer changed a byte before the archive
  bool broken = false;        // a result broke the reader's own promise
};

struct Target {
  const char* name;
  const char* reads;  // one line for the report
  std::vector<Bytes> (*seeds)();
  RunResult (*run)(const Bytes& input);
  // Lengths the reader's buffers are cut at: mutations build fields,
  // lines and names of these lengths and one either side of them.
  std::vector<uint> limits;
  uint memoryBound;  // bytes one input may hold at once beyond the start
  // A mutation that knows the format: it changes a field or a length the
  // reader believes and keeps what the reader checks (checksums, the
  // layout around it) well formed, so the input gets past the checks.
  void (*reshape)(Bytes* input, Random* random) = nullptr;
};

extern const std::vector<Target> targets;

// A folder of the fuzzer's own, made at start and removed at the end.
const std::string& WorkFolder();
std::string WorkPath(const char* name);
void RemoveWorkFolder();

bool WriteWholeFile(const std::string& path, const Bytes& bytes);
Bytes ReadWholeFile(const std::string& path);

Bytes TextBytes(const std::string& text);

// The targets' seeds and runs, one pair per reader.
std::vector<Bytes> ArchiveReadSeeds();
RunResult ArchiveRead(const Bytes& input);
std::vector<Bytes> ArchiveWriteSeeds();
RunResult ArchiveWrite(const Bytes& input);
std::vector<Bytes> FileValueSeeds();
RunResult FileValue(const Bytes& input);
std::vector<Bytes> RecordSeeds();
RunResult Records(const Bytes& input);
std::vector<Bytes> TreeSeeds();
RunResult Trees(const Bytes& input);
std::vector<Bytes> SettingsSeeds();
RunResult Settings(const Bytes& input);
std::vector<Bytes> TextSeeds();
RunResult Texts(const Bytes& input);
std::vector<Bytes> UnicodeSeeds();
RunResult Unicode(const Bytes& input);
std::vector<Bytes> PacketSeeds();
RunResult Packets(const Bytes& input);
std::vector<Bytes> HTTPResponseSeeds();
RunResult HTTPResponse(const Bytes& input);
std::vector<Bytes> RemoteReplySeeds();
RunResult RemoteReplies(const Bytes& input);

// The format-aware mutations, one per format.
void ReshapePNG(Bytes* input, Random* random);
void ReshapeJPEG(Bytes* input, Random* random);
void ReshapeGIF(Bytes* input, Random* random);
void ReshapeFont(Bytes* input, Random* random);

// The fuzzer's own record, with a member of each kind the generic reader and
// parser walk; registered as "fuzz::Sample" into the runtime's module by
// RegisterFuzzTypes, once after start-up.
struct Inner {
  int x;
  char* text;  // "String"
};

struct Sample {
  int i;
  double d;
  char* s;  // "String"
  uint16 w;
  byte b;
  Inner inner;
  float f;
  char* t;  // "char *"
};

void RegisterFuzzTypes();
// Frees the texts a read or a parse left in the sample.
void FreeSampleTexts(Sample* sample);

// A registered type of the runtime's module, by name.
com::Class* Type(const char* name);

}  // namespace ovrin::fuzz
