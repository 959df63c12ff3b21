// Channels and the serialised form of values: the bytes each built-in type
// writes, checked against vectors worked out by hand from the byte layouts,
// records member by member, trees, and streams that end early or lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/BinaryTree.h"
#include "sys/List.h"
#include "sys/OXRArchive.h"
#include "tests/support/runtime_fixture.h"

namespace {

using namespace ovrin::com;
using ovrin::byte;
using ovrin::uint;
using ovrin::uint16;
using ovrin::sys::BinaryTree;
using ovrin::sys::BTNode;
using ovrin::sys::StringBinaryTree;
using ovrin::sys::StringBTNode;
using Bytes = std::vector<byte>;

// Gives each test an empty SerialBuffer over freshly registered data types. Tests either write
// values and compare Written() with expected bytes, or hand bytes to Feed and read values out of
// them. The buffer has separate write and read positions, count and pos, so a value just written
// can be read back at once.
class SerializeTest : public ovrin::test::RuntimeFixture {
 protected:
  SerialBuffer* buffer = nullptr;

  void SetUp() override {
    RuntimeFixture::SetUp();
    InitializeDataTypes1(app);
    InitializeDataTypes(app);
    RegisterModule_dataTypes(module);
    // Made last, because class_SerialBuffer has to be registered before an instance of it can be
    // created.
    buffer = static_cast<SerialBuffer*>(oInstance_New(class_SerialBuffer));
  }

  void TearDown() override {
    // The instance goes before its class does: deleting it still needs the registration that the
    // next line removes.
    oInstance_Delete(buffer);
    UnregisterModule_dataTypes(module);
    RuntimeFixture::TearDown();
  }

  Class* Type(const char* name) { return oSystem_FindClass(module, name); }

  // Copies from the start of the storage up to count and ignores pos, so bytes that were already
  // read are still part of the result.
  Bytes Written() const { return Bytes(buffer->buffer, buffer->buffer + buffer->count); }

  // Replaces the buffer's contents and rewinds it.
  void Feed(const Bytes& bytes) {
    // Free sets count, size and pos to 0, so the next read starts at the first byte of the new
    // contents.
    buffer->Free();
    buffer->WriteData(bytes.data(), uint(bytes.size()));
  }

  // Returns the bytes of this one value, since earlier contents are freed first. pos is left at 0,
  // so a test can follow this with Unserialize to read the same value back. For text types, value
  // is the text itself, while reading a String takes the address of a char pointer.
  Bytes Serialized(const char* typeName, const void* value) {
    buffer->Free();
    buffer->Serialize(Type(typeName), value);
    return Written();
  }
};

uint GetUIntProperty(Class* cls, const char* name, void* object) {
  return GetProperty<uint>(oClass_FindProperty(cls, name, cls->module), object);
}

// ---- SerialBuffer ----

TEST_F(SerializeTest, BufferGrowsByHalfTheNeedAndReadsFromItsOwnPosition) {
  byte data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(buffer->WriteData(data, 10), 10u);
  // The capacity becomes the bytes needed plus half of them: 10 + 5 = 15. The next write needs 16,
  // which no longer fits, so it becomes 16 + 8 = 24.
  EXPECT_EQ(buffer->size, 15u);
  EXPECT_EQ(buffer->WriteData(data + 10, 6), 6u);
  EXPECT_EQ(buffer->size, 24u);
  EXPECT_EQ(buffer->count, 16u);
  EXPECT_EQ(Written(), Bytes(data, data + 16));

  byte read[4] = {};
  EXPECT_EQ(buffer->ReadData(read, 2), 2u);
  EXPECT_EQ(read[1], 2);
  EXPECT_EQ(buffer->count, 16u) << "reading never changes count";
  // The "size" property is the unread remainder, count - pos = 16 - 2 = 14, while the field of the
  // same name holds the capacity, 24 here. The "buffer" property likewise points at the first
  // unread byte and not at the start of the storage.
  EXPECT_EQ(GetUIntProperty(class_SerialBuffer, "size", buffer), 14u);
  auto* unread = GetProperty<byte*>(
      oClass_FindProperty(class_SerialBuffer, "buffer", module), buffer);
  EXPECT_EQ(unread, buffer->buffer + 2);
  EXPECT_EQ(*unread, 3);

  // Two of the 16 bytes are left from here, so a request for 4 gives 2, and the request after it
  // gives 0.
  buffer->pos = 14;
  EXPECT_EQ(buffer->ReadData(read, 4), 2u) << "fewer bytes than asked near the end";
  EXPECT_EQ(buffer->ReadData(read, 4), 0u);

  // The bodies are taken straight from the class's table, which allows a call with a null object.
  // Slots 10 and 11 are the numbers checked in the channel slot test below.
  auto write = reinterpret_cast<WriteDataBody>(class_SerialBuffer->_vTbl[10]);
  auto readBody = reinterpret_cast<ReadDataBody>(class_SerialBuffer->_vTbl[11]);
  EXPECT_EQ(write(nullptr, data, 1), 0u) << "a null buffer object moves nothing";
  EXPECT_EQ(readBody(nullptr, read, 1), 0u);
}

TEST_F(SerializeTest, ThreeWrittenTwoReadLeavesTheThirdByteUnread) {
  byte data[3] = {0xA, 0xB, 0xC};
  buffer->WriteData(data, 3);
  byte read[2];
  buffer->ReadData(read, 2);
  EXPECT_EQ(buffer->GetSize(), 1u);
  EXPECT_EQ(*buffer->GetBuffer(), 0xC);

  buffer->Free();
  // Free gives up the storage as well as the contents, so a later write has to allocate again.
  EXPECT_EQ(buffer->buffer, nullptr);
  EXPECT_EQ(buffer->count + buffer->size + buffer->pos, 0u);
}

TEST_F(SerializeTest, ReadPositionPastTheDataReadsNothing) {
  byte data[4] = {1, 2, 3, 4};
  buffer->WriteData(data, 4);
  // With count 4 and pos 100, an unsigned count - pos would wrap to 0xFFFFFFA0 and look like a
  // huge remainder. Both ReadData and GetSize have to answer 0 instead.
  buffer->pos = 100;
  byte read[4] = {};
  EXPECT_EQ(buffer->ReadData(read, 4), 0u);
  EXPECT_EQ(buffer->GetSize(), 0u);
}

TEST_F(SerializeTest, WritesThatWouldWrap32BitsAreRefused) {
  byte data[32] = {};
  buffer->WriteData(data, 4);
  byte* storage = buffer->buffer;
  // The two counts wrap at different steps. 0xFFFFFFF0 + 32 already passes 32 bits. 0xB0000000 +
  // 32 still fits, but adding half of it again for the growth gives 0x108000030, which does not.
  for (uint count : {0xFFFFFFF0u, 0xB0000000u}) {
    buffer->count = count;  // a count of this size cannot be grown past
    EXPECT_EQ(buffer->WriteData(data, 32), 0u) << count;
    EXPECT_EQ(buffer->buffer, storage);
    // Still the capacity of the first write, 4 + 2 = 6: a refused write must leave storage and
    // capacity as they were.
    EXPECT_EQ(buffer->size, 6u);
  }
  // Puts back the number of bytes really held before the fixture deletes the buffer.
  buffer->count = 4;
}

TEST_F(SerializeTest, ChannelSlotsFollowTheRootSlotsAndDefaultToMovingNothing) {
  // The root class fills slots 0 to 9, so the first two methods a channel adds get 10 and 11. Code
  // that calls through the table by number depends on this order.
  EXPECT_EQ(oClass_FindMethod(class_IOChannel, "WriteData", module)->vid, 10);
  EXPECT_EQ(oClass_FindMethod(class_IOChannel, "ReadData", module)->vid, 11);
  ASSERT_NE(oClass_FindMethod(class_SerialBuffer, "Free", module), nullptr);
  EXPECT_NE(oSystem_FindFunction(module, "Int_OnSerialize"), nullptr);

  // A plain channel answers 1 and moves no byte: readers must neither hang nor
  // take that 1 for data.
  auto* plain = static_cast<IOChannel*>(oInstance_New(class_IOChannel));
  byte data[4] = {9, 9, 9, 9};
  EXPECT_EQ(plain->WriteData(data, 4), 1u);
  // Starts at 5 so that the 0 checked below must come from the reader. One byte claimed out of
  // four counts as a short read, and short reads give 0.
  int number = 5;
  plain->Unserialize(Type("int"), &number);
  EXPECT_EQ(number, 0);
  // The text reader has to stop although the channel keeps answering 1. It leaves an allocated
  // empty text, which the caller owns and deletes.
  char* text = nullptr;
  plain->Unserialize(Type("String"), &text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  oSystem_Delete(text);
  oInstance_Delete(plain);
}

// ---- Built-in types ----

TEST_F(SerializeTest, ScalarsWriteTheirFixedBigEndianBytes) {
  int minusOne = -1, one = 1, seven = 7;
  uint four = 0x01020304;
  // 258 is 0x0102, so the high byte 01 must come first in the stream.
  uint16 word = 258;
  byte small = 0xAB;
  float floatOne = 1.0f, tenth = 0.1f;
  // -2.5 is -1.25 * 2^1: the sign bit with the exponent 1024 gives C00, and the fraction .25 gives
  // the 4 after it, hence C0 04 and six zero bytes.
  double doubleOne = 1.0, minusTwoAndAHalf = -2.5;
  struct Case {
    const char* type;
    const void* value;
    Bytes bytes;
  };
  // The last three types write no bytes at all, so pointing them at a 4-byte int is enough.
  const Case cases[] = {
      {"int", &minusOne, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"int", &one, {0x00, 0x00, 0x00, 0x01}},
      {"uint", &four, {0x01, 0x02, 0x03, 0x04}},
      {"unsigned int", &seven, {0x00, 0x00, 0x00, 0x07}},
      {"uint16", &word, {0x01, 0x02}},
      {"byte", &small, {0xAB}},
      {"float", &floatOne, {0x3F, 0x80, 0x00, 0x00}},
      {"float", &tenth, {0x3D, 0xCC, 0xCC, 0xCD}},
      {"double", &doubleOne, {0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"double", &minusTwoAndAHalf, {0xC0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"int64", &one, {}},
      {"uint64", &one, {}},
      {"uint32", &one, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Serialized(c.type, c.value), c.bytes) << c.type;
    buffer->pos = 0;
    // A double is as wide as the widest type in the table, so one variable can receive any of
    // them.
    double readBack = 0;
    buffer->Unserialize(Type(c.type), &readBack);
    if (!c.bytes.empty()) {
      // Compares memory in the machine's own byte order, which shows that reading undoes the
      // big-endian order of the stream. Types with no bytes have nothing to compare.
      EXPECT_EQ(memcmp(&readBack, c.value, c.bytes.size()), 0) << c.type;
    }
  }
}

// A value whose bytes do not all arrive becomes 0 as a whole; the bytes that did arrive are not
// kept. The int fed with 12 34 reads as 0 and not as 0x12340000.
TEST_F(SerializeTest, ShortReadsGiveZero) {
  struct Case {
    const char* type;
    Bytes bytes;
    size_t width;
  };
  for (const Case& c : {Case{"int", {0x12, 0x34}, 4}, Case{"uint16", {0x12}, 2},
                        Case{"byte", {}, 1}, Case{"float", {0x3F, 0x80, 0x00}, 4},
                        Case{"double", {0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00}, 8}}) {
    Feed(c.bytes);
    byte value[12];
    // The pattern fills 12 bytes, more than the widest type. It shows both that every byte of the
    // value is cleared and that nothing behind it is touched: for the int, four zeros and then
    // eight 0x55.
    memset(value, 0x55, sizeof value);
    buffer->Unserialize(Type(c.type), value);
    Bytes expected(sizeof value, 0x55);
    std::fill(expected.begin(), expected.begin() + c.width, 0);
    EXPECT_EQ(Bytes(value, value + sizeof value), expected) << c.type;
  }
}

TEST_F(SerializeTest, StringsAreZeroTerminatedUTF8) {
  EXPECT_EQ(Serialized("String", "abc"), (Bytes{0x61, 0x62, 0x63, 0x00}));
  EXPECT_EQ(Serialized("char *", "hi"), (Bytes{0x68, 0x69, 0x00}));
  // A null text writes the terminator alone, the same byte as an empty text, so the two cannot be
  // told apart when read back.
  EXPECT_EQ(Serialized("String", nullptr), Bytes{0x00});

  buffer->pos = 0;
  char* text = nullptr;
  buffer->Unserialize(Type("String"), &text);
  ASSERT_NE(text, nullptr) << "a null String reads back as an empty text";
  EXPECT_STREQ(text, "");
  oSystem_Delete(text);

  std::string longText(300, 'x');
  Serialized("String", longText.c_str());
  // Reading overwrites the pointer without looking at what it held, so the earlier text was
  // deleted first.
  buffer->Unserialize(Type("String"), &text);
  EXPECT_EQ(std::string(text), longText);
  oSystem_Delete(text);
}

TEST_F(SerializeTest, IsoLatinBytesReadBackAsUTF8) {
  // 0xE9 with no continuation byte after it is not valid UTF-8. The reader then takes the text as
  // ISO Latin-1, where it is U+00E9, and converts it to C3 A9.
  Feed({0xE9, 0x00});
  char* text = nullptr;
  buffer->Unserialize(Type("String"), &text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "\xC3\xA9");
  oSystem_Delete(text);

  // The six text bytes become eight in UTF-8, as both accented letters double in width. The int
  // after the terminator proves that the longer result does not change how much of the stream is
  // used.
  Feed({'c', 'a', 'f', 0xE9, ' ', 0xFC, 0x00, 0x00, 0x00, 0x00, 0x02});
  buffer->Unserialize(Type("String"), &text);
  EXPECT_EQ(std::string(text), "caf\xC3\xA9 \xC3\xBC");
  oSystem_Delete(text);
  int next = 0;
  buffer->Unserialize(Type("int"), &next);
  EXPECT_EQ(next, 2) << "the reader stops right after the terminator";
}

TEST_F(SerializeTest, UnterminatedStringsReadAsEmptyValues) {
  Feed({'a', 'b', 'c'});
  // A non-null start value, so the null checked below must have been stored by the reader. Null
  // marks a text without a terminator, whereas a terminated empty one gives an allocated "".
  char* text = reinterpret_cast<char*>(1);
  buffer->Unserialize(Type("String"), &text);
  EXPECT_EQ(text, nullptr);

  Feed({'a', 'b', 'c'});
  // A "char *" is read into storage the caller provides, which must hold dataStringSize bytes.
  // With no terminator in the stream it is set to an empty text, so the old contents do not
  // survive.
  char storage[dataStringSize];
  strcpy(storage, "old");
  buffer->Unserialize(Type("char *"), storage);
  EXPECT_STREQ(storage, "");
}

TEST_F(SerializeTest, CharPointerReadsStayInsideTheCallersBuffer) {
  std::string longText(3000, 'a');
  Bytes bytes(longText.begin(), longText.end());
  // The first 0 ends the text, and the other four bytes are the int 5.
  bytes.insert(bytes.end(), {0x00, 0x00, 0x00, 0x00, 0x05});
  Feed(bytes);

  // Sixteen guard characters follow the part the reader may use.
  std::vector<char> storage(dataStringSize + 16, '#');
  buffer->Unserialize(Type("char *"), storage.data());
  // One place is kept for the terminator, so at most dataStringSize - 1 characters of the 3000
  // remain.
  EXPECT_EQ(std::string(storage.data()), std::string(dataStringSize - 1, 'a'));
  EXPECT_EQ(storage[dataStringSize], '#') << "nothing written past the buffer";
  int next = 0;
  buffer->Unserialize(Type("int"), &next);
  EXPECT_EQ(next, 5) << "the cut text was still read through its terminator";
}

// None of these kinds has a byte form of its own: an enumeration is written as an int, a bit class
// as a uint, and a unit as the type it is based on, here double.
TEST_F(SerializeTest, EnumerationsBitsAndUnitsWriteTheTypeTheyStandFor) {
  Class* level = Register(enumClass, "Level", "", 4);
  oEnum_AddFixedValue(level, "high", 7);
  Class* flags = Register(bitClass, "Flags", "", 4);
  Class* meters = Register(unitClass, "Meters", "double", 8);

  int high = 7;
  uint bits = 0x80000001;
  double distance = 1.0;
  EXPECT_EQ(Serialized("Level", &high), (Bytes{0, 0, 0, 7}));
  EXPECT_EQ(Serialized("Flags", &bits), (Bytes{0x80, 0, 0, 1}));
  EXPECT_EQ(Serialized("Meters", &distance), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));

  buffer->pos = 0;
  double readBack = 0;
  buffer->Unserialize(meters, &readBack);
  EXPECT_EQ(readBack, 1.0);
  EXPECT_NE(level, nullptr);
  EXPECT_NE(flags, nullptr);
}

// ---- Records ----

struct Pair {
  int a;
  double d;
};

TEST_F(SerializeTest, StructWritesItsMembersInOrderAndReadsThemBack) {
  Class* pair = Register(structClass, "Pair", "", sizeof(Pair));
  AddDataMembers(pair, {OVRIN_MEMBER(Pair, a, "int"), OVRIN_MEMBER(Pair, d, "double")});

  Pair value{7, 2.0};
  buffer->Serialize(pair, &value);
  // Twelve bytes, 4 for a and 8 for d. Members are written one after another, so alignment padding
  // in the struct does not reach the stream.
  EXPECT_EQ(Written(), (Bytes{0, 0, 0, 7, 0x40, 0, 0, 0, 0, 0, 0, 0}));

  // Filled with 99 so that a member the reader skipped would show.
  Pair readBack{99, 99.0};
  buffer->Unserialize(pair, &readBack);
  EXPECT_EQ(readBack.a, 7);
  EXPECT_EQ(readBack.d, 2.0);

  // The int is complete, but only two of the double's eight bytes follow, so d falls under the
  // short read rule.
  Feed({0, 0, 0, 3, 0x40, 0});
  buffer->Unserialize(pair, &readBack);
  EXPECT_EQ(readBack.a, 3);
  EXPECT_EQ(readBack.d, 0.0) << "a truncated record reads the missing members as 0";
}

struct Named : Instance {
  char* name;
  char* label;
  int count;
};

TEST_F(SerializeTest, InstanceMembersTravelAsTheValuesTheyHold) {
  // The registered size covers only what the class adds, without the Instance header.
  Class* named = Register(normalClass, "Named", "", sizeof(Named) - sizeof(Instance));
  AddDataMembers(named, {OVRIN_MEMBER(Named, name, "String"),
                         OVRIN_MEMBER(Named, label, "char *"),
                         OVRIN_MEMBER(Named, count, "int")});
  // A getter with no setter. Had properties been written, a further int, 2 * 3 = 6, would follow
  // the count.
  oClass_AddProperty(named, "twice", "int", nullptr,
                     FunctionAddress(+[](Named* self) { return 2 * self->count; }),
                     publicAccess);

  auto* original = static_cast<Named*>(oInstance_New(named));
  original->name = ovrin::sys::CopyString("box");
  original->label = ovrin::sys::CopyString("tag");
  original->count = 3;
  buffer->Serialize(named, original);
  EXPECT_EQ(Written(), (Bytes{'b', 'o', 'x', 0, 't', 'a', 'g', 0, 0, 0, 0, 3}))
      << "properties are not written";

  // Reading an instance class creates the object and stores its address here, with one reference
  // that belongs to the caller.
  Named* copy = nullptr;
  buffer->Unserialize(named, &copy);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->_refCount, 1);
  EXPECT_STREQ(copy->name, "box");
  // As a member, a "char *" holds a pointer to text allocated while reading, unlike a bare "char
  // *", which fills the caller's storage.
  EXPECT_STREQ(copy->label, "tag");
  EXPECT_EQ(copy->count, 3);

  for (Named* instance : {original, copy}) {
    // The texts are separate blocks, so they are deleted before the instance that points at them.
    oSystem_Delete(instance->name);
    oSystem_Delete(instance->label);
    oInstance_Delete(instance);
  }
}

struct Base : Instance {
  int x;
};
struct Derived : Base {
  int y;
};

TEST_F(SerializeTest, OnlyTheRootMostRecordClassIsWritten) {
  Class* base = Register(normalClass, "Base", "", sizeof(Base) - sizeof(Instance));
  AddDataMembers(base, {OVRIN_MEMBER(Base, x, "int")});
  Class* derived = Register(normalClass, "Derived", "Base", sizeof(Derived) - sizeof(Base));
  AddDataMembers(derived, {OVRIN_MEMBER(Derived, y, "int")});

  auto* value = static_cast<Derived*>(oInstance_New(derived));
  value->x = 1;
  value->y = 2;
  buffer->Serialize(derived, value);
  // Serialize is given the derived class, yet only x = 1 is in the stream. y = 2 is not carried,
  // so code that needs it has to write it by other means.
  EXPECT_EQ(Written(), (Bytes{0, 0, 0, 1}));
  oInstance_Delete(value);
}

struct Variant {
  int kind;
  union {
    int i;
    float f;
  };
};

TEST_F(SerializeTest, AnonymousUnionMembersAreWrittenMemberByMember) {
  Class* variant = Register(structClass, "Variant", "", sizeof(Variant));
  oClass_AddDataMember(variant, "kind", "int", 4, 4, publicAccess);
  // The union has no name of its own. It is filled with its members first and then added to the
  // class as one member.
  DataMember* value = oMember_New(unionMember, publicAccess);
  oMember_AddDataMember(value, "i", "int", 4, 4, publicAccess);
  oMember_AddDataMember(value, "f", "float", 4, 4, publicAccess);
  oClass_AddMember(variant, value);

  Variant v{};
  v.kind = 1;
  v.f = 1.0f;
  buffer->Serialize(variant, &v);
  // i and f share the same four bytes, and each is written in turn, so the bits of 1.0f appear
  // twice after kind. Reading stores both into the same place, and the later one, f, is what
  // stays.
  EXPECT_EQ(Written(), (Bytes{0, 0, 0, 1, 0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0}));
  Variant readBack{};
  buffer->Unserialize(variant, &readBack);
  EXPECT_EQ(readBack.f, 1.0f);
}

TEST_F(SerializeTest, ClassesTravelAsTheirFullName) {
  Class* shape = Register(structClass, "geometry::Shape", "", 4);
  // The name has 15 characters, and with its terminator it takes 16 bytes. The class record itself
  // is not written.
  Class_OnSerialize(nullptr, shape, buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->buffer), buffer->count),
            std::string("geometry::Shape", 16));

  Class* readBack = nullptr;
  // The name is looked up among the registered classes, so the result is the same record and not a
  // copy. A name that is not registered gives null, which replaces the earlier result.
  Class_OnUnserialize(nullptr, &readBack, buffer);
  EXPECT_EQ(readBack, shape);

  Feed({'N', 'o', 'n', 'e', 0});
  Class_OnUnserialize(nullptr, &readBack, buffer);
  EXPECT_EQ(readBack, nullptr);
}

// Records that point at records of their own type: list links, tree links,
// module chains, the archive's free space, and a pair that point at each
// other. Reading one ends on any input, its own-type pointers empty.
TEST_F(SerializeTest, RecordsPointingAtTheirOwnTypeReadAndWriteOnce) {
  RegisterModule_List(module);
  RegisterModule_instance(module);
  RegisterModule_OXRArchive(module);
  // Both classes are registered before either gets members, because each one names the other as a
  // member type.
  Class* left = Register(noHeadClass, "Left", "", 8);
  Class* right = Register(noHeadClass, "Right", "", 8);
  oClass_AddDataMember(left, "right", "Right", 4, 4, publicAccess);
  oClass_AddDataMember(left, "number", "int", 4, 4, publicAccess);
  oClass_AddDataMember(right, "left", "Left", 4, 4, publicAccess);
  oClass_AddDataMember(right, "number", "int", 4, 4, publicAccess);

  // Every 4-byte word reads as 1, so a reader that went on for as long as the stream promised more
  // would run to the end of the data.
  Bytes ones;
  while (ones.size() < 4096) ones.insert(ones.end(), {0, 0, 0, 1});
  for (const char* name :
       {"ovrin::sys::Link", "ovrin::sys::NamedLink", "ovrin::sys::Item", "ovrin::sys::NamedItem",
        "ovrin::com::BTNamedLink", "ovrin::com::SubModule", "OXRArchive_ovc}ovrin::sys::FreeBlock",
        "Left"}) {
    Class* type = Type(name);
    ASSERT_NE(type, nullptr) << name;
    for (const Bytes& input : {ones, Bytes{}}) {
      Feed(input);
      // Reading one of these types allocates the record and stores its address here; OnFree below
      // releases it.
      void* value = nullptr;
      buffer->Unserialize(type, &value);
      ASSERT_NE(value, nullptr) << name;
      void* first = *static_cast<void**>(value);
      // Left begins with a pointer to a Right, which is a different type, so that pointer may be
      // filled.
      if (strcmp(name, "Left") && strcmp(name, "ovrin::com::BTNamedLink")) {
        EXPECT_EQ(first, nullptr) << name << ": the first member points at its own type";
      }
      EXPECT_LT(buffer->pos, 4096u) << name << " reads a bounded number of bytes";
      DataType{type}.OnFree(value);
    }
  }

  // A circle of two links writes each link once.
  ovrin::sys::Link a{}, b{};
  // Following either pointer would lead round the circle without end, so writing must not follow
  // them.
  a.next = a.prev = &b;
  b.next = b.prev = &a;
  Class* link = Type("ovrin::sys::Link");
  Bytes one = Serialized("ovrin::sys::Link", &a);
  buffer->Free();
  buffer->Serialize(link, &b);
  // a and b differ only in where they lie and where they point, so equal bytes show that no
  // address gets into the stream.
  EXPECT_EQ(Written(), one);
  UnregisterModule_OXRArchive(module);
}

// ---- Trees ----

class TreeSerializeTest : public SerializeTest {
 protected:
  void SetUp() override {
    SerializeTest::SetUp();
    RegisterModule_BinaryTree(module);
    RegisterModule_BTNode(module);
  }
  void TearDown() override {
    // The node type is removed while the module is still there, before the base class tears it
    // down.
    UnregisterModule_BTNode(module);
    SerializeTest::TearDown();
  }

  // The node belongs to the caller until Add hands it to a tree, whose Free then releases it.
  static BTNode* NewNode(Class* nodeClass, uint key) {
    auto* node = static_cast<BTNode*>(oInstance_New(nodeClass));
    node->key = key;
    return node;
  }

  // Writes a tree as text, for example "(2 (1 - -) (3 - -))", so that two trees can be compared
  // and a mismatch can be read in the failure message.
  static std::string Shape(const BTNode* node) {
    if (!node) return "-";
    return "(" + std::to_string(node->key) + " " + Shape(node->left) + " " + Shape(node->right) +
           ")";
  }

  // Checks the link from each child back to its node. The root's own parent pointer is not looked
  // at.
  static bool ParentsLinked(const BTNode* node) {
    if (!node) return true;
    for (const BTNode* child : {node->left, node->right})
      if (child && child->parent != node) return false;
    return ParentsLinked(node->left) && ParentsLinked(node->right);
  }
};

TEST_F(TreeSerializeTest, TreeWritesItsNodesInPreOrder) {
  BinaryTree tree{};
  // Adding the middle key first gives a balanced tree without rotations, so 2 stays the root.
  for (uint key : {2u, 1u, 3u}) tree.Add(NewNode(ovrin::sys::class_BTNode, key));
  // Each node is a marker 1, its key, then its left and right subtrees; a missing child is a
  // marker 0. Three nodes of 8 bytes and four empty places of 4 make 40 bytes.
  buffer->Serialize(Type("ovrin::sys::BinaryTree"), &tree);
  EXPECT_EQ(Written(), (Bytes{0, 0, 0, 1, 0, 0, 0, 2,               // root 2
                              0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,   // 1, no children
                              0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}));  // 3
  tree.Free();

  BinaryTree empty{};
  EXPECT_EQ(Serialized("ovrin::sys::BinaryTree", &empty), (Bytes{0, 0, 0, 0}));
}

TEST_F(TreeSerializeTest, TreeReadBackHasTheSameShapeKeysAndCount) {
  uint blocksBefore = BlocksInUse();
  BinaryTree tree{};
  // Keys 3 to 60 in rising order force the tree to rebalance, so the shape differs from the order
  // of adding and must come from the stream.
  for (uint key = 1; key <= 20; key++) tree.Add(NewNode(ovrin::sys::class_BTNode, key * 3));
  Class* treeClass = Type("ovrin::sys::BinaryTree");
  buffer->Serialize(treeClass, &tree);

  BinaryTree copy{};
  // Set before reading, since the comparison is not in the stream. Reading has to leave it in
  // place, as checked below.
  copy.CompareKey = BinaryTree::CompareInt;
  buffer->Unserialize(treeClass, &copy);
  EXPECT_EQ(Shape(copy.root), Shape(tree.root));
  EXPECT_EQ(copy.count, 20);
  EXPECT_TRUE(ParentsLinked(copy.root));
  EXPECT_TRUE(copy.Check()) << "stored depths match the shape";
  EXPECT_EQ(copy.CompareKey, BinaryTree::CompareInt);
  tree.Free();
  copy.Free();
  // The buffer's storage counts as a block too, so it is freed before the comparison.
  buffer->Free();
  EXPECT_EQ(BlocksInUse(), blocksBefore);
}

TEST_F(TreeSerializeTest, StringTreeCarriesItsKeysAsStrings) {
  StringBinaryTree tree{};
  tree.CompareKey = BinaryTree::CompareString;
  tree.FreeKey = BinaryTree::FreeString;
  for (const char* key : {"pear", "apple", "quince"}) {
    BTNode* node = NewNode(ovrin::sys::class_StringBTNode, 0);
    // The key field holds the address of the text in 32 bits. The copy belongs to the tree, which
    // releases it through FreeKey.
    node->key = uint(reinterpret_cast<uintptr_t>(ovrin::sys::CopyString(key)));
    tree.Add(node);
  }
  Class* treeClass = Type("ovrin::sys::StringBinaryTree");
  buffer->Serialize(treeClass, &tree);
  // Four marker bytes come first, then the text of the root's key with its terminator, five bytes.
  // The address in the key field is not written.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->buffer) + 4, 5), std::string("pear", 5));

  StringBinaryTree copy{};
  copy.CompareKey = BinaryTree::CompareString;
  copy.FreeKey = BinaryTree::FreeString;
  buffer->Unserialize(treeClass, &copy);
  EXPECT_EQ(copy.count, 3);
  EXPECT_STREQ(reinterpret_cast<char*>(uintptr_t(copy.root->key)), "pear");
  EXPECT_NE(copy.FindString("quince"), nullptr);
  EXPECT_NE(copy.FindString("apple"), nullptr);
  tree.Free();
  copy.Free();
}

TEST_F(TreeSerializeTest, StreamsNestingDeeperThanATreeReadAsEmpty) {
  uint blocksBefore = BlocksInUse();
  Bytes lying;
  // Each 8-byte group announces a node with key 9, and the next group is its left child, so the
  // 800,000 bytes describe a chain 100,000 nodes deep. The reader has to give up on the depth
  // before recursion uses up the stack.
  for (int i = 0; i < 100000; i++) lying.insert(lying.end(), {0, 0, 0, 1, 0, 0, 0, 9});
  Feed(lying);
  BinaryTree tree{};
  buffer->Unserialize(Type("ovrin::sys::BinaryTree"), &tree);
  EXPECT_EQ(tree.root, nullptr);
  EXPECT_EQ(tree.count, 0);
  buffer->Free();
  EXPECT_EQ(BlocksInUse(), blocksBefore) << "the nodes read before the refusal are freed";
}

// Streams no sequence of adds and removes could leave: keys out of order or
// equal, or a shape balancing never keeps (a node whose only child has two
// children, which removal would cut a subtree from).
TEST_F(TreeSerializeTest, TreesNoTreeCouldHaveMadeReadAsEmpty) {
  // Builds the stream of one node: marker 1 and the key, high byte first, followed by the finished
  // streams of both children. With two empty children that makes 16 bytes.
  auto node = [](uint key, const Bytes& left, const Bytes& right) {
    Bytes bytes;
    for (uint word : {1u, key})
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(byte(word >> shift));
    for (const Bytes* child : {&left, &right})
      for (byte b : *child) bytes.push_back(b);
    return bytes;
  };
  const Bytes none{0, 0, 0, 0};
  // A count of 0 means the whole stream is refused. In the fourth case 7 is a correct right child
  // of 2 but lies in the left half of 5, so comparing a node with its parent alone would miss it.
  // In the last, 4 has a left side two levels deep and no right side.
  const struct {
    const char* what;
    Bytes stream;
    int count;
  } cases[] = {
      {"balanced and ordered", node(2, node(1, none, none), node(3, none, none)), 3},
      {"left key above its parent", node(2, node(3, none, none), none), 0},
      {"equal keys", node(2, none, node(2, none, none)), 0},
      {"order broken two levels down", node(5, node(2, none, node(7, none, none)), node(9, none, none)), 0},
      {"only child with two children", node(4, node(2, node(1, none, none), node(3, none, none)), none), 0},
  };
  uint blocksBefore = BlocksInUse();
  Class* treeClass = Type("ovrin::sys::BinaryTree");
  for (const auto& test : cases) {
    Feed(test.stream);
    BinaryTree tree{};
    buffer->Unserialize(treeClass, &tree);
    EXPECT_EQ(tree.count, test.count) << test.what;
    EXPECT_EQ(tree.root != nullptr, test.count != 0) << test.what;
    if (tree.root) {
      EXPECT_TRUE(tree.Check()) << test.what;
      // Removing the root of the accepted tree makes it restructure, which goes wrong if the
      // depths or links read from the stream were wrong.
      tree.Delete(tree.root);
      EXPECT_EQ(tree.count, test.count - 1);
      EXPECT_TRUE(tree.Check()) << test.what;
    }
    tree.Free();
  }

  // Keys out of order, and a key cut off with the stream, which the order cannot place.
  for (const Bytes& stream : {Bytes{0, 0, 0, 1, 'b', 0, 0, 0, 0, 1, 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0},
                              Bytes{0, 0, 0, 1, 'b', 0, 0, 0, 0, 1}}) {
    // In the first stream "c" is the left child of "b". In the second, the child's marker arrives
    // but its key does not, so the key reads as null and the tree is refused.
    Feed(stream);
    // FreeKey stays null here, and the block count below still requires the keys of refused nodes
    // to be released.
    StringBinaryTree strings{};
    strings.CompareKey = BinaryTree::CompareString;
    buffer->Unserialize(Type("ovrin::sys::StringBinaryTree"), &strings);
    EXPECT_EQ(strings.root, nullptr);
    buffer->Free();
  }
  EXPECT_EQ(BlocksInUse(), blocksBefore) << "refused nodes and keys are freed";
}

TEST_F(TreeSerializeTest, TruncatedTreeReadsTheNodesThatArrived) {
  BinaryTree tree{};
  for (uint key = 1; key <= 7; key++) tree.Add(NewNode(ovrin::sys::class_BTNode, key));
  Class* treeClass = Type("ovrin::sys::BinaryTree");
  buffer->Serialize(treeClass, &tree);
  // Every marker after the cut is a short read and so gives 0, which means no child. The tree
  // therefore closes itself after 4 and 2. This differs from a string tree cut inside a key, which
  // is refused.
  buffer->count = 16;  // the marker and key of the root, then those of its left child

  BinaryTree partial{};
  buffer->Unserialize(treeClass, &partial);
  EXPECT_EQ(Shape(partial.root), "(4 (2 - -) -)");
  EXPECT_EQ(partial.count, 2);
  EXPECT_TRUE(ParentsLinked(partial.root));
  buffer->count = 0;
  tree.Free();
  partial.Free();
}

}  // namespace
