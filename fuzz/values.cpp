// Serialised-value targets: File values, scalars, strings and records read
// generically, and trees. Every value read is written back (the writers see
// whatever the readers let through) and then freed whole, so that a block
// still held afterwards is the reader's leak.
#include <cstring>

#include "com/dataTypes.h"
#include "com/instance.h"
#include "com/memory.h"
#include "com/registration.h"
#include "fuzz/fuzz.h"
#include "sys/BTNode.h"
#include "sys/BinaryTree.h"
#include "sys/File.h"
#include "sys/List.h"
#include "sys/TempFile.h"

namespace ovrin::fuzz {

namespace {

using namespace ovrin::com;
using namespace ovrin::sys;

// The buffer comes back without a reference taken, so the helpers here end it with
// oInstance_Delete and not with DecRef.
SerialBuffer* NewBuffer() { return static_cast<SerialBuffer*>(oInstance_New(class_SerialBuffer)); }

SerialBuffer* BufferHolding(const byte* data, uint size) {
  SerialBuffer* buffer = NewBuffer();
  if (buffer && size) buffer->WriteData(data, size);
  return buffer;
}

Bytes Contents(const SerialBuffer* buffer) {
  return Bytes(buffer->buffer, buffer->buffer + buffer->count);
}

// Puts one selector byte before the serialised form. Records and Trees read that byte to choose
// the type, so a seed carries its own routing.
Bytes Serialized(Class* type, const void* value, byte selector) {
  SerialBuffer* buffer = NewBuffer();
  buffer->Serialize(type, value);
  Bytes bytes{selector};
  // The bytes are copied out here because the buffer that owns them is deleted below.
  Bytes written = Contents(buffer);
  bytes.insert(bytes.end(), written.begin(), written.end());
  oInstance_Delete(buffer);
  return bytes;
}

// The output is thrown away: the point is to run the writer over a value that came from the input.
void WriteBack(Class* type, const void* value) {
  SerialBuffer* buffer = NewBuffer();
  buffer->Serialize(type, value);
  oInstance_Delete(buffer);
}

// ---- Generic records ----

// How a value read into a slot of the fuzzer's is written back and given back.
enum class Owns { nothing, string, sample, namedLink, treeLink };

// The row tells Records how to treat its slot. "String" holds a pointer to a text, so only the
// text is freed; "ovrin::sys::Link" holds a pointer to an object, which goes to OnFree; "int" lies
// in the slot itself and needs neither.
struct RecordKind {
  const char* type;
  Owns owns;
  bool slotHoldsPointer;  // the slot receives a pointer (a text or an instance)
  bool passesObject;      // that pointer is an instance of the type
};

// A "char *" is read into the caller's storage, which must hold a text form.
const RecordKind recordKinds[] = {
    {"int", Owns::nothing, false, false},
    {"double", Owns::nothing, false, false},
    {"uint16", Owns::nothing, false, false},
    {"byte", Owns::nothing, false, false},
    {"float", Owns::nothing, false, false},
    {"String", Owns::string, true, false},
    {"char *", Owns::nothing, false, false},
    {"ovrin::com::Class", Owns::nothing, true, false},
    {"ovrin::sys::FileAttribs", Owns::nothing, false, false},
    {"ovrin::sys::FileStats", Owns::nothing, false, false},
    {"fuzz::Sample", Owns::sample, false, false},
    {"ovrin::sys::Link", Owns::nothing, true, true},
    {"ovrin::sys::NamedLink", Owns::namedLink, true, true},
    {"ovrin::com::BTNamedLink", Owns::treeLink, true, true},
};
// The position of a row is the selector used by the seeds, such as 5 for "String", 10 for
// "fuzz::Sample" and 12 for NamedLink. New rows belong at the end, or the numbers in RecordSeeds
// and SampleSeed must change too.
constexpr uint recordKindCount = sizeof recordKinds / sizeof recordKinds[0];

// Frees what a read allocated, in two steps: first the texts named by `owns`, then the object
// itself. A Class pointer needs neither step, since it refers to a registered class that the
// reader did not create.
void GiveBack(const RecordKind& kind, Class* type, void* slot) {
  switch (kind.owns) {
    case Owns::nothing:
      break;
    case Owns::string:
      oSystem_Delete(*static_cast<char**>(slot));
      break;
    case Owns::sample:
      FreeSampleTexts(static_cast<Sample*>(slot));
      break;
    case Owns::namedLink:
      // The name must be deleted while the link can still be read; OnFree comes after the switch.
      if (auto* link = *static_cast<NamedLink**>(slot)) oSystem_Delete(link->name);
      break;
    case Owns::treeLink:
      if (auto* link = *static_cast<BTNamedLink**>(slot))
        oSystem_Delete(const_cast<char*>(link->name));
      break;
  }
  if (kind.passesObject) DataType{type}.OnFree(*static_cast<void**>(slot));
}

Bytes SampleSeed() {
  // The texts are literals and are only read by the writer, so this sample must never reach
  // FreeSampleTexts.
  Sample sample{-5, 2.5, const_cast<char*>("caf\xc3\xa9"), 258, 7, {9, const_cast<char*>("in")},
                0.25f, const_cast<char*>("tail")};
  return Serialized(Type("fuzz::Sample"), &sample, 10);
}

// ---- Trees ----

BTNode* NewNode(Class* nodeClass, uint key) {
  auto* node = static_cast<BTNode*>(oInstance_New(nodeClass));
  node->key = key;
  return node;
}

// Builds a real tree, serialises it and frees it again. The selector is the `strings` flag as 0 or
// 1, which matches the parity test in Trees.
Bytes TreeSeed(uint count, bool strings) {
  BinaryTree tree{};
  Class* nodeClass = strings ? class_StringBTNode : class_BTNode;
  if (strings) {
    // Comparison and key release are set before the first Add, because the keys are ordered as
    // nodes go in.
    tree.CompareKey = BinaryTree::CompareString;
    tree.FreeKey = BinaryTree::FreeString;
  }
  for (uint key = 1; key <= count; key++) {
    // The multiplication scatters the texts: keys 1, 2 and 3 give k919, k838 and k757, so nodes do
    // not arrive in rising order.
    std::string text = "k" + std::to_string(key * 7919 % 1000);
    BTNode* node = NewNode(nodeClass, key * 3);
    // The key field carries the address of the text as a uint, which needs addresses that fit in
    // 32 bits.
    if (strings) node->key = uint(reinterpret_cast<uintptr_t>(CopyString(text.c_str())));
    if (!tree.Add(node)) {
      // A node the tree refused is not reached by tree.Free, so its text and the node are released
      // here.
      if (strings) oSystem_Delete(reinterpret_cast<char*>(uintptr_t(node->key)));
      oSystem_Delete(node);
    }
  }
  Bytes bytes = Serialized(Type(strings ? "ovrin::sys::StringBinaryTree" : "ovrin::sys::BinaryTree"),
                           &tree, strings);
  // For string trees FreeKey is set, so this also releases the copied texts.
  tree.Free();
  return bytes;
}

}  // namespace

// Looks only in the runtime module, where RegisterFuzzTypes puts the fuzzer's own records. The
// result can be null, which ParseAs and Records test before use.
Class* Type(const char* name) { return oSystem_FindClass(runtimeModule, name); }

// Frees the three texts but leaves the pointers as they were, so call it once for a sample.
void FreeSampleTexts(Sample* sample) {
  oSystem_Delete(sample->s);
  oSystem_Delete(sample->t);
  oSystem_Delete(sample->inner.text);
}

void RegisterFuzzTypes() {
  Module* module = runtimeModule;
  // Inner is declared first because Sample names it as the type of one of its members.
  ClassRegistration inner = DeclareRecord<Inner>(structClass, "fuzz::Inner", module);
  AddDataMembers(inner.cls, {OVRIN_MEMBER(Inner, x, "int"), OVRIN_MEMBER(Inner, text, "String")});
  ClassRegistration sample = DeclareRecord<Sample>(structClass, "fuzz::Sample", module);
  // The members follow the order of the positional text seed and of the initialiser in SampleSeed.
  // One text is declared as "String" and the other as "char *", so both kinds of text member are
  // covered.
  AddDataMembers(sample.cls, {
      OVRIN_MEMBER(Sample, i, "int"),
      OVRIN_MEMBER(Sample, d, "double"),
      OVRIN_MEMBER(Sample, s, "String"),
      OVRIN_MEMBER(Sample, w, "uint16"),
      OVRIN_MEMBER(Sample, b, "byte"),
      OVRIN_MEMBER(Sample, inner, "fuzz::Inner"),
      OVRIN_MEMBER(Sample, f, "float"),
      OVRIN_MEMBER(Sample, t, "char *"),
  });
}

// ---- File values ----

std::vector<Bytes> FileValueSeeds() {
  std::vector<Bytes> seeds;
  // The sizes give an empty file, a short one, one longer than the 4096-byte piece FileValue reads
  // with, and a large one of zero bytes.
  for (uint size : {0u, 10u, 5000u, 20000u}) {
    auto* temp = static_cast<TempFile*>(oInstance_New(class_TempFile));
    oInstance_IncRef(temp);
    for (uint i = 0; i < size; i++) {
      char ch = static_cast<char>(size > 10000 ? 0 : 'a' + i % 23);
      temp->Write(&ch, 1, 1);
    }
    // The writes left the position at the end; without the seek the serialiser would start there.
    temp->Seek(0, FileSeekMode::start);
    Bytes seed = Serialized(class_File, temp, 0);
    // The selector byte is dropped, since FileValue takes the whole input as the serialised value.
    seeds.emplace_back(seed.begin() + 1, seed.end());
    oInstance_DecRef(temp);
  }
  return seeds;
}

RunResult FileValue(const Bytes& input) {
  SerialBuffer* buffer = BufferHolding(input.data(), uint(input.size()));
  File* file = nullptr;
  buffer->Unserialize(class_File, &file);
  if (file) {
    byte piece[4096];
    // Reads through to the end so that the stored length and data are really used, then goes back
    // to the start for the write.
    while (file->Read(piece, 1, sizeof piece) > 0) {
    }
    file->Seek(0, FileSeekMode::start);
    WriteBack(class_File, file);
    // The file that Unserialize handed over is ours to release.
    oInstance_DecRef(file);
  }
  oInstance_Delete(buffer);
  return {};
}

// ---- Records ----

std::vector<Bytes> RecordSeeds() {
  std::vector<Bytes> seeds;
  int number = 0x01020304;
  double real = 1.0 / 3;
  const char* text = "text";
  // The last argument is the row's position in recordKinds. Values are passed by address, while a
  // String is passed as the text pointer itself and a Class as the class pointer.
  seeds.push_back(Serialized(Type("int"), &number, 0));
  seeds.push_back(Serialized(Type("double"), &real, 1));
  seeds.push_back(Serialized(Type("String"), text, 5));
  seeds.push_back(Serialized(Type("ovrin::com::Class"), Type("int"), 7));
  FileStats stats{{}, 100, 1, 2, 3};
  seeds.push_back(Serialized(Type("ovrin::sys::FileStats"), &stats, 9));
  seeds.push_back(SampleSeed());
  NamedLink link{nullptr, nullptr, const_cast<char*>("name"), nullptr};
  seeds.push_back(Serialized(Type("ovrin::sys::NamedLink"), &link, 12));
  return seeds;
}

RunResult Records(const Bytes& input) {
  if (input.empty()) return {};
  // The modulo lets any first byte choose a row: with 14 rows, 26 selects row 12, the NamedLink.
  const RecordKind& kind = recordKinds[input[0] % recordKindCount];
  Class* type = Type(kind.type);
  if (!type) return {};
  SerialBuffer* buffer = BufferHolding(input.data() + 1, uint(input.size() - 1));
  // The slot is large enough for a text form, since "char *" writes its characters right here, and
  // zeroed, so a failed read leaves a null pointer.
  alignas(8) byte slot[dataStringSize] = {};
  buffer->Unserialize(type, slot);
  // The writer wants the object or text, not the slot: for pointer kinds the slot's content is
  // passed, for the others its address.
  WriteBack(type, kind.slotHoldsPointer ? *reinterpret_cast<void**>(slot) : slot);
  GiveBack(kind, type, slot);
  oInstance_Delete(buffer);
  return {};
}

// ---- Trees ----

std::vector<Bytes> TreeSeeds() {
  // Numeric trees of one, seven and fifty nodes and a string tree of twelve, so removals start
  // from different depths.
  return {TreeSeed(1, false), TreeSeed(7, false), TreeSeed(50, false), TreeSeed(12, true)};
}

// A tree read must be one the tree's operations keep working on.
RunResult Trees(const Bytes& input) {
  if (input.empty()) return {};
  bool strings = input[0] % 2;
  SerialBuffer* buffer = BufferHolding(input.data() + 1, uint(input.size() - 1));
  BinaryTree tree{};
  if (strings) {
    // Set before the read, as in TreeSeed, so that the tree works with string order and string
    // release from the start.
    tree.CompareKey = BinaryTree::CompareString;
    tree.FreeKey = BinaryTree::FreeString;
  }
  buffer->Unserialize(Type(strings ? "ovrin::sys::StringBinaryTree" : "ovrin::sys::BinaryTree"),
                      &tree);
  RunResult result;
  int count = tree.count;
  // Takes out up to three nodes: the root, then the first in order, then the root again. The
  // tree's own check runs before each removal, and the loop ends at the first failure.
  for (int removals = 0; tree.root && removals < 3 && !result.broken; removals++) {
    result.broken = !tree.Check();
    BTNode* node = removals == 1 ? tree.First() : tree.root;
    // The text is freed here, while the node holding its address still exists.
    if (strings) oSystem_Delete(reinterpret_cast<char*>(uintptr_t(node->key)));
    tree.Delete(node);
    // The expected count drops by one and must agree with both the stored counter and a fresh
    // count of the nodes. After the first removal from a tree of 7, both must say 6; an empty tree
    // must count 0.
    result.broken |= tree.count != --count || (tree.root ? tree.root->Count() : 0) != count;
  }
  WriteBack(Type("ovrin::sys::BinaryTree"), &tree);
  tree.Free();
  oInstance_Delete(buffer);
  return result;
}

}  // namespace ovrin::fuzz
