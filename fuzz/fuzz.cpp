// The mutation fuzzer: every target's inputs, made from its seeds with
// mutations that depend only on the seed number, the target's name and the
// input's index, so that any one input can be made again (--replay). Each
// input runs in this process, on a heap whose blocks end at an untouchable
// page and whose freed blocks stay untouchable (fuzz/guarded_heap.h); the
// driver reports
//   crashes  (an unhandled exception, a read or write past a block or of a
//            freed one among them: reported at once, the input saved, exit),
//   hangs    (an input still running after the hang limit: the same),
//   slow     (an input that ended but took seconds),
//   memory   (heap bytes held at once beyond the target's bound),
//   leaks    (blocks the runtime's allocator holds after the input that it
//            did not hold before),
// and what the target itself reports (writes before an archive, broken
// promises). It exits with 0 only when every figure is 0.
//
//   fuzz.exe [--inputs N] [--seconds S | --budget S] [--seed N] [--target NAME]...
//   fuzz.exe --replay NAME INDEX [--seed N]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "com/instance.h"
#include "com/memory.h"
#include "fuzz/fuzz.h"
#include "fuzz/guarded_heap.h"

namespace ovrin::fuzz {

uint64 Mix(uint64 value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

namespace {

// ---- Reproducible randomness ----

uint64 InputSeed(uint64 seed, const char* target, uint64 index) {
  uint64 value = Mix(seed);
  for (const char* c = target; *c; c++) value = Mix(value ^ static_cast<byte>(*c));
  return Mix(value ^ index);
}

// ---- Mutations ----

void Truncate(Bytes* input, Random* random) { input->resize(random->Below(uint(input->size()) + 1)); }

// Another aligned word of the input, a little off: stored positions and
// sizes pointing near where others point.
uint NearbyWord(const Bytes& input, Random* random) {
  if (input.size() < 4) return 0;
  uint at = random->Below(uint(input.size()) / 4) * 4;
  uint word = 0;
  for (int i = 0; i < 4; i++) word |= uint(input[at + i]) << (8 * i);
  return word + random->Below(81) - 40;
}

uint InterestingWord(const Bytes& input, Random* random) {
  const uint size = static_cast<uint>(input.size());
  const uint words[] = {0,          0xFFFFFFFF, 0x7FFFFFFF,        0x80000000,
                        0x40000000, size,       size + 1,          size - 1,
                        random->Below(64), random->Next(), NearbyWord(input, random),
                        NearbyWord(input, random)};
  return words[random->Below(sizeof words / sizeof words[0])];
}

// A 32-bit field set to 0, -1, huge or near the input's size, in either byte order.
void SetWord(Bytes* input, Random* random) {
  if (input->size() < 4) return;
  uint at = random->Below(uint(input->size()) - 3);
  if (!random->OneIn(4)) at &= ~3u;
  if (at + 4 > input->size()) return;
  uint word = InterestingWord(*input, random);
  bool bigEndian = random->OneIn(2);
  for (int i = 0; i < 4; i++)
    (*input)[at + i] = static_cast<byte>(word >> (bigEndian ? 8 * (3 - i) : 8 * i));
}

void FlipBits(Bytes* input, Random* random) {
  if (input->empty()) return;
  for (uint flips = 1 + random->Below(8); flips; flips--)
    (*input)[random->Below(uint(input->size()))] ^= static_cast<byte>(1u << random->Below(8));
}

// A piece of another seed (or of the input itself) written over or put into the input.
void Splice(Bytes* input, const std::vector<Bytes>& seeds, Random* random) {
  const Bytes& donor = seeds[random->Below(uint(seeds.size()))];
  if (donor.empty()) return;
  uint from = random->Below(uint(donor.size()));
  uint length = 1 + random->Below(uint(donor.size()) - from);
  uint at = random->Below(uint(input->size()) + 1);
  Bytes piece(donor.begin() + from, donor.begin() + from + length);
  if (random->OneIn(2)) {
    input->insert(input->begin() + at, piece.begin(), piece.end());
  } else {
    if (at + length > input->size()) input->resize(at + length);
    std::copy(piece.begin(), piece.end(), input->begin() + at);
  }
}

void InsertOrErase(Bytes* input, Random* random) {
  uint at = random->Below(uint(input->size()) + 1);
  uint length = 1 + random->Below(16);
  if (random->OneIn(2) || at == input->size()) {
    input->insert(input->begin() + at, length, static_cast<byte>(random->Next()));
  } else {
    if (at + length > input->size()) length = uint(input->size()) - at;
    input->erase(input->begin() + at, input->begin() + at + length);
  }
}

// A run of text that brings the line, field or name it falls in to one of
// the reader's buffer limits, or one byte short of it or past it.
void StretchToLimit(Bytes* input, const std::vector<uint>& limits, Random* random) {
  if (limits.empty()) return;
  uint limit = limits[random->Below(uint(limits.size()))] + random->Below(3) - 1;
  uint at = random->Below(uint(input->size()) + 1);
  uint start = at, end = at;
  while (start > 0 && (*input)[start - 1] >= ' ') start--;
  while (end < input->size() && (*input)[end] >= ' ') end++;
  uint current = end - start;
  if (current >= limit) return;
  byte fill = static_cast<byte>('a' + random->Below(26));
  input->insert(input->begin() + at, limit - current, fill);
}

Bytes Mutate(const Target& target, const std::vector<Bytes>& seeds, Random* random) {
  Bytes input = seeds[random->Below(uint(seeds.size()))];
  // Half the inputs carry one mutation: a reader then gets far into them.
  // A target that knows its format has every other mutation made by it.
  for (uint steps = random->OneIn(2) ? 1 : 2 + random->Below(3); steps; steps--) {
    if (target.reshape && random->OneIn(2)) {
      target.reshape(&input, random);
      continue;
    }
    switch (random->Below(7)) {
      case 0: Truncate(&input, random); break;
      case 1:
      case 2: SetWord(&input, random); break;
      case 3: FlipBits(&input, random); break;
      case 4: Splice(&input, seeds, random); break;
      case 5: InsertOrErase(&input, random); break;
      default: StretchToLimit(&input, target.limits, random); break;
    }
  }
  return input;
}

// ---- Blocks held ----

uint BlocksHeld() {
  com::MemoryStats stats = com::oSystem_GetMemoryStats();
  return stats.pooledBlocks + stats.heapBlocks;
}

// ---- Crashes and hangs ----

// What runs now, for the reports written from the exception filter and the
// watchdog, which must not allocate.
struct Current {
  const char* target = "";
  uint64 index = 0;
  const Bytes* input = nullptr;
  volatile LONG running = 0;  // bumped at every start of an input
};
Current current;
uint64 seedNumber = 1;
DWORD hangMilliseconds = 20000;

void Say(const char* text) {
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, DWORD(strlen(text)), &written, nullptr);
}

// Saved beside the work folder, named after the target and index.
void SaveInput(const char* kind) {
  char name[512];
  snprintf(name, sizeof name, "fuzz-%s-%s-%llu.bin", kind, current.target,
           static_cast<unsigned long long>(current.index));
  HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written;
  if (current.input && !current.input->empty())
    WriteFile(file, current.input->data(), DWORD(current.input->size()), &written, nullptr);
  CloseHandle(file);
  char line[700];
  snprintf(line, sizeof line, "  input saved as %s; replay: --replay %s %llu --seed %llu\n", name,
           current.target, static_cast<unsigned long long>(current.index),
           static_cast<unsigned long long>(seedNumber));
  Say(line);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
  char line[256];
  snprintf(line, sizeof line, "\nCRASH in %s at input %llu: exception %08lx at %p\n",
           current.target, static_cast<unsigned long long>(current.index),
           exception->ExceptionRecord->ExceptionCode, exception->ExceptionRecord->ExceptionAddress);
  Say(line);
  SaveInput("crash");
  ExitProcess(3);
}

DWORD WINAPI Watchdog(void*) {
  LONG seen = -1;
  DWORD since = GetTickCount();
  for (;;) {
    Sleep(500);
    LONG now = current.running;
    if (now != seen) {
      seen = now;
      since = GetTickCount();
    } else if (now && GetTickCount() - since > hangMilliseconds) {
      char line[256];
      snprintf(line, sizeof line, "\nHANG in %s at input %llu: still running after %lu ms\n",
               current.target, static_cast<unsigned long long>(current.index), hangMilliseconds);
      Say(line);
      SaveInput("hang");
      ExitProcess(4);
    }
  }
}

// ---- Running inputs ----

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return double(counter.QuadPart) / double(frequency.QuadPart);
}

// An input runs in milliseconds; one that takes seconds has found work that
// grows with what the file claims, though it ends before the hang limit.
constexpr double slowSeconds = 3;

struct Tally {
  uint64 inputs = 0;
  uint64 slow = 0;
  uint64 overMemory = 0;
  uint64 leaks = 0;
  uint64 outsideWrites = 0;
  uint64 broken = 0;
  size_t largestHeld = 0;
  double seconds = 0;

  uint64 Findings() const { return slow + overMemory + leaks + outsideWrites + broken; }
};

// The first inputs are the seeds as they are, so that a seed the reader
// mishandles (the damaged files among them) is a finding of its own.
Bytes InputFor(const Target& target, const std::vector<Bytes>& seeds, uint64 index) {
  if (index < seeds.size()) return seeds[index];
  Random random(InputSeed(seedNumber, target.name, index));
  return Mutate(target, seeds, &random);
}

// `verbose`: report the run whatever it found; `quiet`: report nothing.
void RunOne(const Target& target, uint64 index, const Bytes& input, Tally* tally, bool verbose,
            bool quiet = false) {
  current.target = target.name;
  current.index = index;
  current.input = &input;
  uint blocksBefore = BlocksHeld();
  size_t heldBefore = HeapHeld();
  ResetHeapPeak();
  InterlockedIncrement(&current.running);
  double started = Now();
  RunResult result = target.run(input);
  bool slow = Now() - started > slowSeconds;
  size_t held = HeapPeak() - heldBefore;
  bool leaked = BlocksHeld() != blocksBefore;
  bool overMemory = held > target.memoryBound;
  tally->inputs++;
  tally->slow += slow;
  if (held > tally->largestHeld) tally->largestHeld = held;
  tally->overMemory += overMemory;
  tally->leaks += leaked;
  tally->outsideWrites += result.outsideWrite;
  tally->broken += result.broken;
  bool found = slow || overMemory || leaked || result.outsideWrite || result.broken;
  if (quiet || (!found && !verbose)) return;
  printf("  %s input %llu:%s%s%s%s%s held %u bytes at most\n", target.name,
         static_cast<unsigned long long>(index), slow ? " slow," : "",
         overMemory ? " over its memory bound," : "", leaked ? " leaked," : "",
         result.outsideWrite ? " wrote before the archive," : "",
         result.broken ? " broke a promise," : "", unsigned(held));
  if (found) SaveInput("finding");
}

Tally Fuzz(const Target& target, uint64 inputs, double seconds) {
  Tally tally;
  std::vector<Bytes> seeds = target.seeds();
  // The seeds run first, untallied, so that what a first use sets up for
  // good (resolved names, pooled slabs) is not taken for a leak.
  Tally warmUp;
  for (size_t i = 0; i < seeds.size(); i++) RunOne(target, ~uint64{0} - i, seeds[i], &warmUp, false, true);
  double start = Now();
  for (uint64 index = 0; index < inputs; index++) {
    if (seconds > 0 && Now() - start > seconds) break;
    Bytes input = InputFor(target, seeds, index);
    RunOne(target, index, input, &tally, false);
  }
  tally.seconds = Now() - start;
  return tally;
}

// One target's part of what is left of the budget; never nothing, which
// would mean no limit, so a target after an overrun still runs its seeds
// and a few inputs.
double ShareOf(double left, size_t targetsLeft) {
  double share = left / double(targetsLeft);
  return share > 0.5 ? share : 0.5;
}

bool Selected(const std::vector<std::string>& chosen, const char* name) {
  if (chosen.empty()) return true;
  for (const std::string& one : chosen)
    if (one == name) return true;
  return false;
}

const Target* Named(const std::string& name) {
  for (const Target& target : targets)
    if (name == target.name) return &target;
  return nullptr;
}

void PrintUsage() {
  printf("fuzz.exe [--inputs N] [--seconds S | --budget S] [--seed N] [--target NAME]...\n"
         "  --seconds: at most S seconds per target; --budget: S seconds in all, shared by\n"
         "  the targets run (what one leaves unused goes to those after it)\n"
         "fuzz.exe --replay NAME INDEX [--seed N]\ntargets:\n");
  for (const Target& target : targets) printf("  %-14s %s\n", target.name, target.reads);
}

int Replay(const std::string& name, uint64 index) {
  const Target* target = Named(name);
  if (!target) {
    PrintUsage();
    return 2;
  }
  std::vector<Bytes> seeds = target->seeds();
  Tally warmUp;
  for (size_t i = 0; i < seeds.size(); i++) RunOne(*target, ~uint64{0} - i, seeds[i], &warmUp, false, true);
  Bytes input = InputFor(*target, seeds, index);
  Tally tally;
  RunOne(*target, index, input, &tally, true);
  return tally.Findings() ? 1 : 0;
}

int Report(const std::vector<std::pair<const Target*, Tally>>& tallies, uint64 inputs,
           bool timed) {
  printf("\nseed %llu, %llu inputs per target%s\n", static_cast<unsigned long long>(seedNumber),
         static_cast<unsigned long long>(inputs), timed ? " or the time given" : "");
  printf("%-14s %9s %7s %6s %5s %6s %6s %7s %7s %10s %8s\n", "target", "inputs", "crashes",
         "hangs", "slow", "memory", "leaks", "outside", "broken", "most held", "seconds");
  uint64 findings = 0;
  for (const auto& [target, tally] : tallies) {
    printf("%-14s %9llu %7d %6d %5llu %6llu %6llu %7llu %7llu %10u %8.1f\n", target->name,
           static_cast<unsigned long long>(tally.inputs), 0, 0,
           static_cast<unsigned long long>(tally.slow),
           static_cast<unsigned long long>(tally.overMemory),
           static_cast<unsigned long long>(tally.leaks),
           static_cast<unsigned long long>(tally.outsideWrites),
           static_cast<unsigned long long>(tally.broken), unsigned(tally.largestHeld),
           tally.seconds);
    findings += tally.Findings();
  }
  printf(findings ? "\nFINDINGS: %llu\n" : "\nno findings\n", static_cast<unsigned long long>(findings));
  return findings ? 1 : 0;
}

}  // namespace

}  // namespace ovrin::fuzz

int main(int argc, char** argv) {
  using namespace ovrin;
  using namespace ovrin::fuzz;
  uint64 inputs = 100000;
  double seconds = 0;
  double budget = 0;
  std::vector<std::string> chosen;
  std::string replay;
  uint64 replayIndex = 0;
  for (int i = 1; i < argc; i++) {
    std::string argument = argv[i];
    bool hasValue = i + 1 < argc;
    if (argument == "--inputs" && hasValue) {
      inputs = strtoull(argv[++i], nullptr, 10);
    } else if (argument == "--seconds" && hasValue) {
      seconds = atof(argv[++i]);
    } else if (argument == "--budget" && hasValue) {
      budget = atof(argv[++i]);
    } else if (argument == "--seed" && hasValue) {
      seedNumber = strtoull(argv[++i], nullptr, 10);
    } else if (argument == "--target" && hasValue) {
      chosen.push_back(argv[++i]);
    } else if (argument == "--replay" && i + 2 < argc) {
      replay = argv[++i];
      replayIndex = strtoull(argv[++i], nullptr, 10);
    } else {
      PrintUsage();
      return 2;
    }
  }
  setvbuf(stdout, nullptr, _IONBF, 0);
  com::Application* app = com::__ovrin_COM_Initialize(false, 0, nullptr);
  com::oModule_LoadStatic(app, "ovrin", com::privateAccess, com::LoadModule_ovrin,
                          com::UnloadModule_ovrin);
  RegisterFuzzTypes();
  if (!GuardHeap()) {
    printf("the guarded heap lets the byte past a block or a freed block be touched\n");
    return 2;
  }
  SetUnhandledExceptionFilter(OnCrash);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
  if (!replay.empty()) {
    int found = Replay(replay, replayIndex);
    RemoveWorkFolder();
    return found;
  }

  for (const std::string& name : chosen) {
    if (!Named(name)) {
      PrintUsage();
      return 2;
    }
  }
  std::vector<const Target*> run;
  for (const Target& target : targets)
    if (Selected(chosen, target.name)) run.push_back(&target);
  std::vector<std::pair<const Target*, Tally>> tallies;
  double start = Now();
  for (size_t k = 0; k < run.size(); k++) {
    printf("%s: %s\n", run[k]->name, run[k]->reads);
    if (budget > 0) seconds = ShareOf(budget - (Now() - start), run.size() - k);
    tallies.emplace_back(run[k], Fuzz(*run[k], inputs, seconds));
  }
  RemoveWorkFolder();
  return Report(tallies, inputs, budget > 0 || seconds > 0);
}
