// Data members, struct and union members, bit members, properties, class
// properties and member lookups, on classes registered into a hand-built runtime.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "tests/support/runtime_fixture.h"

namespace {

using namespace ovrin::com;
using ovrin::uint;
using ovrin::uint64;

class MembersTest : public ovrin::test::RuntimeFixture {};

// A getter that the tests register but do not call. Its address gives a property an accessor,
// without which the property would take no id.
int ReadNothing(void*) { return 0; }

// Lists the names in registration order. Properties sit in the same list and are read through a
// DataMember pointer too, which relies on both records keeping next and name in the same place.
// Struct and union members may have no name.
std::vector<std::string> EntryNames(const ovrin::sys::List& list) {
  std::vector<std::string> names;
  for (auto* entry = static_cast<DataMember*>(list.first); entry; entry = entry->next)
    names.push_back(entry->name ? entry->name : "<anonymous>");
  return names;
}

// Offsets are rounded up to each member's alignment: count fills bytes 0 to 3, tag takes byte 4,
// and weight moves from 5 to 8 and ends at 16. The ids simply count up from 0.
TEST_F(MembersTest, DataMembersAreAlignedAndNumberedInOrder) {
  Class* record = Register(structClass, "Record", "", 16);
  DataMember* count = oClass_AddDataMember(record, "count", "int", 4, 4, publicAccess);
  DataMember* tag = oClass_AddDataMember(record, "tag", "char", 1, 1, publicAccess);
  DataMember* weight = oClass_AddDataMember(record, "weight", "double", 8, 8, publicAccess);

  EXPECT_EQ(count->offset, 0);
  EXPECT_EQ(tag->offset, 4);
  EXPECT_EQ(weight->offset, 8);
  EXPECT_EQ(record->structAlignment, 8);
  EXPECT_EQ(record->memberOffset, 16);
  EXPECT_EQ(record->size, 16) << "the registered size already covers the members";
  EXPECT_EQ(count->id, 0);
  EXPECT_EQ(weight->id, 2);
  EXPECT_EQ(record->memberID, 3);
  EXPECT_STREQ(weight->dataTypeString, "double");
  EXPECT_EQ(weight->_class, record);
  EXPECT_EQ(EntryNames(record->membersAndProperties),
            (std::vector<std::string>{"count", "tag", "weight"}));

  // The three refusals are a name already taken, no name, and no class. The first has another type
  // and size, so the name alone decides.
  EXPECT_EQ(oClass_AddDataMember(record, "tag", "int", 4, 4, publicAccess), nullptr);
  EXPECT_EQ(oClass_AddDataMember(record, nullptr, "int", 4, 4, publicAccess), nullptr);
  EXPECT_EQ(oClass_AddDataMember(nullptr, "x", "int", 4, 4, publicAccess), nullptr);
  EXPECT_EQ(record->memberID, 3) << "refused registrations change nothing";
}

struct FieldPlace {
  const char* name;
  int offset;  // where the compiler put the field inside its record
};

// The absolute place the runtime found each member at: its class's data
// offset plus the member's own offset.
void ExpectMembersAtFields(Class* cls, Module* module, std::initializer_list<FieldPlace> fields) {
  for (const FieldPlace& field : fields) {
    uint offset = 0;
    DataMember* member =
        oClass_FindDataMemberAndOffset(cls, field.name, &offset, module, nullptr, nullptr);
    ASSERT_NE(member, nullptr) << field.name;
    // The offset found is relative to the data of the class that declares the member, so this sum
    // is right only for fields that cls declares itself, not for inherited ones. A failed
    // assertion above leaves just this helper; the calling test goes on.
    EXPECT_EQ(cls->offset + int(offset), field.offset) << field.name;
  }
}

// The order of the fields forces padding. Behind the 12-byte header, tag lies at 12, weight at 16,
// code at 24 and count at 28, which makes 0, 4, 12 and 16 within the class data.
struct Sample : Instance {
  char tag;
  double weight;
  short code;
  int count;
};

TEST_F(MembersTest, MemberTableLaysMembersOutWhereTheCompilerDid) {
  // Registration takes the size of the class's own part without its base, here 32 minus 12, so 20
  // bytes.
  Class* sample = Register(normalClass, "Sample", "", sizeof(Sample) - sizeof(Instance));
  AddDataMembers(sample, {
                             OVRIN_MEMBER(Sample, tag, "char"),
                             OVRIN_MEMBER(Sample, weight, "double"),
                             OVRIN_MEMBER(Sample, code, "short"),
                             OVRIN_MEMBER(Sample, count, "int", privateAccess),
                         });

  ExpectMembersAtFields(sample, module,
                        {{"tag", FieldOffset<&Sample::tag>()},
                         {"weight", FieldOffset<&Sample::weight>()},
                         {"code", FieldOffset<&Sample::code>()},
                         {"count", FieldOffset<&Sample::count>()}});
  EXPECT_EQ(oClass_FindDataMember(sample, "count", module, nullptr, nullptr)->memberAccess,
            privateAccess);
  EXPECT_EQ(sample->offset, 12);
  EXPECT_EQ(sample->structAlignment, 8);
  EXPECT_EQ(sample->startMemberID, 0) << "the header's three members take -3 to -1";
  EXPECT_EQ(sample->memberID, 4);
}

// The compiler aligns a double from the record's start (byte 16 here); the
// class data of a normal class starts at byte 12, so aligning the double within
// it would put it at byte 20.
struct Reading : Instance {
  int count;
  double weight;
};

TEST_F(MembersTest, MemberTablePlacesAnEightAlignedMemberOfANormalClass) {
  Class* reading = Register(normalClass, "Reading", "", sizeof(Reading) - sizeof(Instance));
  AddDataMembers(reading, {
                              OVRIN_MEMBER(Reading, count, "int"),
                              OVRIN_MEMBER(Reading, weight, "double"),
                          });
  ASSERT_EQ(FieldOffset<&Reading::weight>(), 16);
  ExpectMembersAtFields(reading, module,
                        {{"count", FieldOffset<&Reading::count>()},
                         {"weight", FieldOffset<&Reading::weight>()}});
  EXPECT_EQ(reading->size, int(sizeof(Reading)));

  // Lines without a place keep the documented rule: aligned within the class data.
  Class* plain = Register(normalClass, "PlainReading", "", 16);
  AddDataMembers(plain, {{"count", "int", 4, 4}, {"weight", "double", 8, 8}});
  ExpectMembersAtFields(plain, module, {{"count", 12}, {"weight", 20}});
}

// A class registered before its base (as the runtime's file order does with
// BufferedFile and File) only learns where its data starts when the base arrives.
struct Gauge : Instance {
  int low;
  int high;
};

// Gauge ends at byte 20, so count lies at 20 and weight at 24, and Dial is 32 bytes long. Needle's
// angle follows at 32. None of these places can be worked out from a class alone, only once the
// size of its base is known.
struct Dial : Gauge {
  int count;
  double weight;
};

struct Needle : Dial {
  int angle;
};

TEST_F(MembersTest, MemberTablePlacesMembersOfAClassRegisteredBeforeItsBase) {
  // Gauge is unknown at this point, so Dial hangs under a placeholder and its members cannot have
  // their final places yet.
  Class* dial = Register(normalClass, "Dial", "Gauge", sizeof(Dial) - sizeof(Gauge));
  AddDataMembers(dial, {
                           OVRIN_MEMBER(Dial, count, "int"),
                           OVRIN_MEMBER(Dial, weight, "double"),
                       });
  // Registered after its base, but while the base's own base is still to come.
  Class* needle = Register(normalClass, "Needle", "Dial", sizeof(Needle) - sizeof(Dial));
  AddDataMembers(needle, {OVRIN_MEMBER(Needle, angle, "int")});
  // This registration replaces the placeholder, and the new layout has to travel down two levels:
  // first Dial moves behind Gauge's data, then Needle behind Dial's. The checks below therefore
  // come after it.
  Class* gauge = Register(normalClass, "Gauge", "", sizeof(Gauge) - sizeof(Instance));
  AddDataMembers(gauge, {
                            OVRIN_MEMBER(Gauge, low, "int"),
                            OVRIN_MEMBER(Gauge, high, "int"),
                        });

  ASSERT_EQ(dial->base, gauge);
  EXPECT_EQ(dial->offset, int(sizeof(Gauge)));
  ExpectMembersAtFields(dial, module,
                        {{"count", FieldOffset<&Dial::count>()},
                         {"weight", FieldOffset<&Dial::weight>()}});
  ExpectMembersAtFields(gauge, module, {{"high", FieldOffset<&Gauge::high>()}});
  ExpectMembersAtFields(needle, module, {{"angle", FieldOffset<&Needle::angle>()}});
  EXPECT_EQ(dial->size, int(sizeof(Dial)));
  EXPECT_EQ(needle->size, int(sizeof(Needle)));
}

// A union of int and double, then a struct of two ints, then an int.
struct Layered {
  Class* cls = nullptr;
  DataMember* front = nullptr;
  DataMember* either = nullptr;
  DataMember* pair = nullptr;
  DataMember* back = nullptr;
};

// Each nested member is filled before it is added to the class, because adding it places it by the
// size and alignment it has then, and gives the members inside it their class. The pointers are
// kept so that tests can look at the records directly.
Layered RegisterLayered(Class* cls) {
  Layered layered;
  layered.cls = cls;
  layered.front = oClass_AddDataMember(cls, "front", "int", 4, 4, publicAccess);
  layered.either = oMember_New(unionMember, publicAccess);
  oMember_AddDataMember(layered.either, "i", "int", 4, 4, publicAccess);
  oMember_AddDataMember(layered.either, "d", "double", 8, 8, publicAccess);
  oClass_AddMember(cls, layered.either);
  layered.pair = oMember_New(structMember, publicAccess);
  oMember_AddDataMember(layered.pair, "x", "int", 4, 4, publicAccess);
  oMember_AddDataMember(layered.pair, "y", "int", 4, 4, publicAccess);
  oClass_AddMember(cls, layered.pair);
  layered.back = oClass_AddDataMember(cls, "back", "int", 4, 4, publicAccess);
  return layered;
}

TEST_F(MembersTest, UnionTakesOneIdAndStructOneIdPerMember) {
  Layered layered = RegisterLayered(Register(structClass, "Layered", "", 24));

  // For a union this is the size of its largest member, the double's 8 bytes; for a struct it is
  // the end of its last member, here two ints of 4.
  EXPECT_EQ(layered.either->memberOffset, 8);
  EXPECT_EQ(layered.either->structAlignment, 8);
  EXPECT_EQ(layered.pair->memberOffset, 8);
  EXPECT_EQ(layered.either->offset, 4) << "a built member is placed without an alignment gap";
  // The members follow each other without gaps: front at 0, the union at 4 with 8 bytes, the
  // struct at 12 with 8 bytes, and back at 20. The total is the 24 bytes registered.
  EXPECT_EQ(layered.pair->offset, 12);
  EXPECT_EQ(layered.back->offset, 20);
  EXPECT_EQ(layered.either->id, 1);
  EXPECT_EQ(layered.pair->id, 2);
  // front has id 0 and the union 1. The struct starts at 2 and uses up 2 and 3 for x and y, so
  // back gets 4.
  EXPECT_EQ(layered.back->id, 4);
  EXPECT_EQ(layered.cls->structAlignment, 8);
  for (auto* nested = static_cast<DataMember*>(layered.pair->members.first); nested;
       nested = nested->next)
    EXPECT_EQ(nested->_class, layered.cls) << "nested members learn their class";
}

TEST_F(MembersTest, NestedMembersAreFoundWithTheirOffsetIdAndPath) {
  Layered layered = RegisterLayered(Register(structClass, "Layered", "", 24));
  // container is the nested member that a lookup has to enter to reach the name, or null when the
  // class holds it directly.
  struct Case {
    const char* name;
    uint offset;
    int id;
    DataMember* container;
  };
  // Offsets and ids add up along the path. y lies at 12 + 4 = 16 and has id 2 + 1 = 3. d lies at 4
  // + 0 and has id 1 + 1 = 2, since members are numbered inside a union as well, although the
  // union takes just one id of the class.
  for (Case expected : {Case{"front", 0, 0, nullptr}, Case{"d", 4, 2, layered.either},
                        Case{"y", 16, 3, layered.pair}, Case{"back", 20, 4, nullptr}}) {
    uint offset = 0;
    int id = -1;
    // Cleared, so that a member held directly by the class leaves stack[0] null, as the comparison
    // below expects.
    DataMember* stack[4] = {};
    int depth = 0;
    DataMember* member = oClass_FindDataMemberAndOffset(layered.cls, expected.name, &offset,
                                                        module, stack, &depth);
    ASSERT_NE(member, nullptr) << expected.name;
    EXPECT_EQ(offset, expected.offset) << expected.name;
    EXPECT_EQ(depth, expected.container ? 1 : 0) << expected.name;
    EXPECT_EQ(stack[0], expected.container) << expected.name;
    EXPECT_EQ(oClass_FindDataMemberAndId(layered.cls, expected.name, &id, module, nullptr,
                                         nullptr),
              member);
    EXPECT_EQ(id, expected.id) << expected.name;
  }
  EXPECT_EQ(oClass_FindDataMember(layered.cls, "missing", module, nullptr, nullptr), nullptr);
  EXPECT_EQ(oClass_FindDataMember(layered.cls, nullptr, module, nullptr, nullptr), nullptr);
  EXPECT_EQ(oClass_FindDataMember(nullptr, "front", module, nullptr, nullptr), nullptr);
}

// Nesting two levels deep: a union inside a struct, which then goes into a class. flag takes byte
// 0 and the union bytes 1 to 4, as a built member gets no alignment gap. tail is a plain member,
// so it is rounded up from 5 to 8 and ends at 12.
TEST_F(MembersTest, MembersNestInsideStructAndUnionMembers) {
  DataMember* outer = oMember_New(structMember, publicAccess);
  oMember_AddDataMember(outer, "flag", "char", 1, 1, publicAccess);
  DataMember* inner = oMember_New(unionMember, publicAccess);
  oMember_AddDataMember(inner, "small", "short", 2, 2, publicAccess);
  oMember_AddDataMember(inner, "large", "int", 4, 4, publicAccess);
  EXPECT_EQ(inner->memberOffset, 4);
  ASSERT_TRUE(oMember_AddMember(outer, inner));
  oMember_AddDataMember(outer, "tail", "int", 4, 4, publicAccess);
  EXPECT_EQ(oMember_AddDataMember(outer, "flag", "int", 4, 4, publicAccess), nullptr);
  EXPECT_EQ(oMember_AddDataMember(nullptr, "flag", "int", 4, 4, publicAccess), nullptr);

  EXPECT_EQ(inner->offset, 1);
  EXPECT_EQ(inner->id, 1);
  EXPECT_EQ(outer->memberID, 3) << "flag, the union, tail";
  EXPECT_EQ(outer->memberOffset, 12);
  EXPECT_EQ(outer->structAlignment, 4);

  Class* holder = Register(normalClass, "Holder", "", 12);
  ASSERT_TRUE(oClass_AddMember(holder, outer));
  uint offset = 0;
  int id = 0;
  EXPECT_NE(oClass_FindDataMemberAndOffset(holder, "large", &offset, module, nullptr, nullptr),
            nullptr);
  // The sum over two levels: the struct at 0 in the class, the union at 1 in the struct, and large
  // at 0 in the union.
  EXPECT_EQ(offset, 1u);
  oClass_FindDataMemberAndId(holder, "tail", &id, module, nullptr, nullptr);
  // tail's id inside the struct is 2, and the struct itself starts at id 0 in this class.
  EXPECT_EQ(id, 2);
  EXPECT_EQ(holder->memberID, 3);
}

TEST_F(MembersTest, NamedStructMembersAreNotValuesOfTheirOwn) {
  Class* holder = Register(normalClass, "Holder", "", 8);
  DataMember* named = oMember_New(structMember, publicAccess);
  // The name must be a block of its own from the runtime's allocator, not a literal, since it is
  // released with oSystem_Delete.
  named->name = ovrin::sys::CopyString("part");
  oMember_AddDataMember(named, "x", "int", 4, 4, publicAccess);
  ASSERT_TRUE(oClass_AddMember(holder, named));
  DataMember* again = oMember_New(structMember, publicAccess);
  again->name = ovrin::sys::CopyString("part");
  EXPECT_FALSE(oClass_AddMember(holder, again));
  // A refused member is not taken over by the class, so its name and record still belong to the
  // caller. The accepted one above belongs to holder from then on.
  oSystem_Delete(again->name);
  oSystem_Delete(again);
  // The name of a nested struct serves to detect duplicates, but a lookup does not return the
  // struct under it.
  EXPECT_EQ(oClass_FindDataMember(holder, "part", module, nullptr, nullptr), nullptr);
  EXPECT_FALSE(oClass_AddMember(nullptr, named));
}

// Eleven members of 1 to 8 bytes share offset 0, so the class is as large as the widest of them,
// and the whole union takes a single id. Each size is passed as the alignment too, which makes the
// class 8-aligned.
TEST_F(MembersTest, DataValueLayoutIsOneUnionOfEightBytes) {
  Class* dataValue = Register(structClass, "DataValue", "", sizeof(DataValue));
  DataMember* value = oMember_New(unionMember, publicAccess);
  struct Field {
    const char* name;
    const char* type;
    int size;
  };
  for (Field field : {Field{"c", "char", 1}, Field{"uc", "byte", 1}, Field{"s", "short", 2},
                      Field{"us", "uint16", 2}, Field{"i", "int", 4}, Field{"ui", "uint", 4},
                      Field{"p", "void *", 4}, Field{"f", "float", 4}, Field{"d", "double", 8},
                      Field{"i64", "int64", 8}, Field{"ui64", "uint64", 8}})
    oMember_AddDataMember(value, field.name, field.type, field.size, field.size, publicAccess);
  oClass_AddMember(dataValue, value);

  EXPECT_EQ(dataValue->memberOffset, 8);
  EXPECT_EQ(dataValue->memberID, 1);
  EXPECT_EQ(dataValue->structAlignment, 8);
  uint offset = 0;
  ASSERT_NE(oClass_FindDataMemberAndOffset(dataValue, "ui64", &offset, module, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(offset, 0u);
}

// A position of -1 means the next free bit: low covers bits 0 to 2, so next starts at 3, and two
// bits there give the mask 0x18. The zero-width member ends up with position 0 and an empty mask
// whatever position was asked for, but still takes an id.
TEST_F(MembersTest, BitMembersGetPositionsAndSixtyFourBitMasks) {
  Class* flags = Register(bitClass, "Flags", "", 0);
  struct Case {
    const char* name;
    int bitSize;
    int bitPos;
    int pos;
    uint64 mask;
  };
  for (Case expected : {Case{"low", 3, 0, 0, 0x7}, Case{"next", 2, -1, 3, 0x18},
                        Case{"high", 32, 32, 32, 0xFFFFFFFF00000000ull},
                        Case{"none", 0, 7, 0, 0}}) {
    BitMember* member = oClass_AddBitMember(flags, expected.name, "uint", expected.bitSize,
                                            expected.bitPos, publicAccess);
    ASSERT_NE(member, nullptr) << expected.name;
    EXPECT_EQ(member->pos, expected.pos) << expected.name;
    EXPECT_EQ(member->size, expected.bitSize) << expected.name;
    EXPECT_EQ(member->mask, expected.mask) << expected.name;
  }
  EXPECT_EQ(flags->memberOffset, 64) << "a zero-width member leaves the next free bit alone";
  EXPECT_EQ(flags->memberID, 4);

  // The full width is a case of its own: shifting a 64-bit value by 64 is undefined, so the usual
  // way of forming a mask from the width would not do here.
  Class* wide = Register(bitClass, "Wide", "", 0);
  EXPECT_EQ(oClass_AddBitMember(wide, "all", "uint64", 64, 0, publicAccess)->mask, ~uint64{0});

  uint offset = 0;
  // Lookups return bit members as DataMember pointers, so the caller has to know from the class
  // type which record it really holds.
  BitMember* next = reinterpret_cast<BitMember*>(
      oClass_FindDataMemberAndOffset(flags, "next", &offset, module, nullptr, nullptr));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->pos, 3);
  EXPECT_EQ(offset, 0u) << "a bit member's width is not a byte offset";
}

// With 60 bits in use, 8 more at the next free position would end at 68. A width above 64, a
// negative width and a negative position other than -1 are refused as well.
TEST_F(MembersTest, BitMembersOutsideSixtyFourBitsAreRefused) {
  Class* flags = Register(bitClass, "Flags", "", 0);
  oClass_AddBitMember(flags, "taken", "uint", 60, 0, publicAccess);
  struct Case {
    const char* name;
    int bitSize;
    int bitPos;
  };
  for (Case bad : {Case{"tooWide", 65, 0}, Case{"pastTheEnd", 8, -1}, Case{"negativeSize", -1, 0},
                   Case{"badPosition", 4, -2}}) {
    EXPECT_EQ(oClass_AddBitMember(flags, bad.name, "uint", bad.bitSize, bad.bitPos, publicAccess),
              nullptr)
        << bad.name;
  }
  // Bit 62 is free and one bit would fit there, so the refusal comes from the name alone.
  EXPECT_EQ(oClass_AddBitMember(flags, "taken", "uint", 1, 62, publicAccess), nullptr);
  EXPECT_EQ(oClass_AddBitMember(nullptr, "x", "uint", 1, 0, publicAccess), nullptr);
  EXPECT_EQ(flags->memberID, 1);
  EXPECT_EQ(flags->memberOffset, 60);
  // The four bits that are left may be used completely: 60 + 4 ends exactly at 64. It also shows
  // that the refused calls did not move the next free bit.
  EXPECT_NE(oClass_AddBitMember(flags, "last", "uint", 4, -1, publicAccess), nullptr);
}

// ---- Properties ----

struct Meter : Instance {
  int reading;
  float scale;

  void SetReading(int value) { reading = value; }
  int GetReading() { return reading; }
  void SetScale(float value) { scale = value; }
  float GetScale() { return scale; }
};

PropertyGlobals meterReading;
PropertyGlobals meterScale;

TEST_F(MembersTest, PropertiesAreReachedThroughTheirSetterAndGetter) {
  Class* meter = Register(normalClass, "Meter", "", sizeof(Meter) - sizeof(Instance));
  // A data member and a property may have the same name: this one takes id 0, and the property
  // called reading below still registers, with id 1. scale is not registered as a data member,
  // which does not hinder its accessors.
  oClass_AddDataMember(meter, "reading", "int", 4, 4, privateAccess);
  AddProperties(meter, {
                           {"reading", "int", MethodThunk<&Meter::SetReading>::Call,
                            MethodThunk<&Meter::GetReading>::Call, &meterReading},
                           {"scale", "float", MethodThunk<&Meter::SetScale>::Call,
                            MethodThunk<&Meter::GetScale>::Call, &meterScale},
                       });
  Property* reading = oClass_FindProperty(meter, "reading", module);
  ASSERT_NE(reading, nullptr);
  EXPECT_EQ(meterReading.program, reading) << "the test module belongs to this program";
  EXPECT_EQ(meterReading.other, nullptr);
  EXPECT_TRUE(reading->isProperty);
  EXPECT_TRUE(reading->compiled);
  EXPECT_FALSE(reading->conversion);
  EXPECT_EQ(reading->id, 1) << "properties take ids after the data members";
  EXPECT_EQ(meterScale.program->id, 2);
  EXPECT_EQ(EntryNames(meter->membersAndProperties),
            (std::vector<std::string>{"reading", "reading", "scale"}));

  Meter* instance = static_cast<Meter*>(oInstance_New(meter));
  SetProperty(reading, instance, 42);
  SetProperty(meterScale.program, instance, 2.5f);
  EXPECT_EQ(instance->reading, 42);
  EXPECT_EQ(GetProperty<int>(reading, instance), 42);
  EXPECT_EQ(GetProperty<float>(meterScale.program, instance), 2.5f);
  oInstance_Delete(instance);

  EXPECT_EQ(oClass_AddProperty(meter, "scale", "int", nullptr, nullptr, publicAccess), nullptr);
  EXPECT_EQ(oClass_AddProperty(nullptr, "x", "int", nullptr, nullptr, publicAccess), nullptr);
  // A property without a name goes by its type, so with neither there is nothing to register it
  // under.
  EXPECT_EQ(oClass_AddProperty(meter, nullptr, nullptr, nullptr, nullptr, publicAccess),
            nullptr);
  EXPECT_EQ(oClass_FindProperty(meter, "missing", module), nullptr);
}

TEST_F(MembersTest, PropertiesWithoutAccessorsOrTypeTakeNoId) {
  Class* meter = Register(normalClass, "Meter", "", 8);
  Property* bare = oClass_AddProperty(meter, "bare", nullptr, nullptr, nullptr, publicAccess);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->id, 0);
  EXPECT_EQ(meter->memberID, 0);
  EXPECT_EQ(oClass_FindProperty(meter, "bare", module), nullptr)
      << "a property without type only opens the way to a base's";
}

TEST_F(MembersTest, UnnamedPropertiesAreConversions) {
  Class* meter = Register(normalClass, "Meter", "", 8);
  // With a null name, the type string becomes the property's name. The entry goes into the list of
  // conversions instead of the members, so it takes no id and does not show up among them, yet a
  // search for the type name finds it.
  Property* toText = oClass_AddProperty(meter, nullptr, "char *", FunctionAddress(ReadNothing),
                                        nullptr, publicAccess);
  ASSERT_NE(toText, nullptr);
  EXPECT_TRUE(toText->conversion);
  EXPECT_STREQ(toText->name, "char *");
  EXPECT_EQ(toText->id, 0);
  EXPECT_EQ(meter->membersAndProperties.count, 0);
  EXPECT_EQ(meter->conversions.first, toText);
  EXPECT_EQ(oClass_FindProperty(meter, "char *", module), toText);
  EXPECT_EQ(oClass_AddProperty(meter, nullptr, "char *", nullptr, nullptr, publicAccess), nullptr);
}

TEST_F(MembersTest, PropertiesOfAnotherApplicationGoToTheSecondGlobal) {
  Module foreignRuntime{};
  // Any application pointer that differs from that of the test's module will do, so the record
  // just points to itself. It is not a real Application.
  foreignRuntime.application = reinterpret_cast<Application*>(&foreignRuntime);
  runtimeModule = &foreignRuntime;
  PropertyGlobals reading{};
  Class* meter = Register(normalClass, "Meter", "", 8);
  AddProperties(meter, {{"reading", "int", MethodThunk<&Meter::SetReading>::Call,
                         MethodThunk<&Meter::GetReading>::Call, &reading}});
  // Put back before anything else uses it, because foreignRuntime is a local and the rest of the
  // test and the teardown need the real module.
  runtimeModule = module;

  EXPECT_EQ(reading.program, nullptr);
  EXPECT_EQ(reading.other, oClass_FindProperty(meter, "reading", module));
  // The global would otherwise keep pointing at a property after its module has gone. It is
  // cleared whichever of the two pointers was in use.
  ForgetProperties(module, {&reading});
  EXPECT_EQ(reading.other, nullptr);
}

TEST_F(MembersTest, NewBasePropertyMovesTheIdsOfDerivedClasses) {
  Class* base = Register(normalClass, "Base", "", 4);
  oClass_AddDataMember(base, "a", "int", 4, 4, publicAccess);
  Class* derived = Register(normalClass, "Derived", "Base", 4);
  DataMember* b = oClass_AddDataMember(derived, "b", "int", 4, 4, publicAccess);
  Class* leaf = Register(normalClass, "Leaf", "Derived", 4);
  DataMember* c = oClass_AddDataMember(leaf, "c", "int", 4, 4, publicAccess);
  ASSERT_EQ(b->id, 1);
  ASSERT_EQ(c->id, 2);

  // p takes the id after a, which is 1, and pushes everything below it up by one: b from 1 to 2
  // and c from 2 to 3. The derived classes' first and next free ids have to move as well, or
  // members added later would get ids already in use.
  oClass_AddProperty(base, "p", "int", nullptr, FunctionAddress(ReadNothing), publicAccess);
  EXPECT_EQ(b->id, 2);
  EXPECT_EQ(derived->startMemberID, 2);
  EXPECT_EQ(derived->memberID, 3);
  EXPECT_EQ(c->id, 3);
  EXPECT_EQ(leaf->memberID, 4);

  oClass_AddProperty(base, "bare", nullptr, nullptr, nullptr, publicAccess);
  EXPECT_EQ(b->id, 2) << "a property that takes no id moves nothing";
}

TEST_F(MembersTest, MemberIdsFollowTheBaseThroughRelayout) {
  Class* base = Register(normalClass, "Base", "", 8);
  oClass_AddDataMember(base, "a", "int", 4, 4, publicAccess);
  oClass_AddDataMember(base, "b", "int", 4, 4, publicAccess);
  // Later does not exist yet, so Derived cannot know how many ids its bases will use.
  Class* derived = Register(normalClass, "Derived", "Later", 4);
  DataMember* d = oClass_AddDataMember(derived, "d", "int", 4, 4, publicAccess);
  ASSERT_EQ(d->id, 0) << "under a placeholder the ids start at 0";

  // Later adds no members of its own, so its next free id is the 2 it inherits from Base. Derived
  // continues from there, and d moves from 0 to 2.
  Class* later = Register(normalClass, "Later", "Base", 4);
  EXPECT_EQ(later->memberID, 2);
  EXPECT_EQ(d->id, 2);
  EXPECT_EQ(derived->startMemberID, 2);
  EXPECT_EQ(derived->memberID, 3);

  // Growing a class by a watcher list lays its derived classes out again;
  // their ids already continue their base's and stay.
  Property* p = oClass_AddProperty(later, "p", "int", nullptr, FunctionAddress(ReadNothing),
                                   publicAccess);
  EXPECT_EQ(d->id, 3);
  oProperty_Watchable(p);
  EXPECT_EQ(d->id, 3);
  EXPECT_EQ(derived->startMemberID, 3);
}

// ---- Class properties ----

struct Received {
  Class* cls;
  int value;
};
// Filled by RecordLimit in the order of the calls. It is a global, so the fixture empties it
// before each test.
std::vector<Received> received;

void RecordLimit(Class* cls, int value) { received.push_back({cls, value}); }
// The result depends on the class passed in, which lets a test see whether the getter was called
// for the derived class or for the one that declares the property.
int ReadLimit(Class* cls) { return cls->size * 10; }

class ClassPropertiesTest : public MembersTest {
 protected:
  void SetUp() override {
    MembersTest::SetUp();
    received.clear();
  }
};

TEST_F(ClassPropertiesTest, ValueSetBeforeTheClassPropertyReachesItsSetter) {
  Class* base = Register(normalClass, "Base", "", 4);
  Class* derived = Register(normalClass, "Derived", "Base", 4);
  Class* leaf = Register(normalClass, "Leaf", "Derived", 4);
  // No class knows "limit" yet, so each value waits on the class it was set for. Reading it
  // meanwhile gives 0, not the waiting value.
  oClass_SetProperty(base, "limit", 1);
  oClass_SetProperty(leaf, "limit", 3);
  oClass_SetProperty(leaf, "other", 4);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(oClass_GetProperty(base, "limit"), 0);

  // Registering the class property delivers the waiting values of the class itself and of the
  // classes below it, base first. Derived had none, so the setter is called twice: 1 for Base and
  // 3 for Leaf.
  ClassProperty* limit = oClass_AddClassProperty(base, "limit", "int", RecordLimit, ReadLimit);
  ASSERT_NE(limit, nullptr);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].cls, base);
  EXPECT_EQ(received[0].value, 1);
  EXPECT_EQ(received[1].cls, leaf);
  EXPECT_EQ(received[1].value, 3);
  EXPECT_EQ(leaf->delayedCPValues.count, 1) << "values of other names keep waiting";

  oClass_SetProperty(derived, "limit", 5);
  EXPECT_EQ(received.back().cls, derived) << "the base's class property serves derived classes";
  EXPECT_EQ(oClass_GetProperty(derived, "limit"), derived->size * 10);
  EXPECT_EQ(oClass_FindClassProperty(leaf, "limit"), limit);
  EXPECT_EQ(oClass_AddClassProperty(base, "limit", "int", nullptr, nullptr), nullptr);
  EXPECT_EQ(oClass_AddClassProperty(base, nullptr, "int", nullptr, nullptr), nullptr);
}

TEST_F(ClassPropertiesTest, DelayedValueOfAClassUnderAPlaceholderArrivesWithItsBase) {
  Class* base = Register(normalClass, "Base", "", 4);
  oClass_AddClassProperty(base, "limit", "int", RecordLimit, nullptr);
  Class* derived = Register(normalClass, "Derived", "Later", 4);
  oClass_SetProperty(derived, "limit", 9);
  EXPECT_TRUE(received.empty()) << "Later is still a placeholder without a base";

  // The link from Derived to Base is complete only now, so this registration has to look for
  // waiting values below the class, just as adding a class property does.
  Register(normalClass, "Later", "Base", 4);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].cls, derived);
  EXPECT_EQ(received[0].value, 9);
  EXPECT_EQ(derived->delayedCPValues.count, 0);
}

TEST_F(ClassPropertiesTest, MissingUnreadableAndSetterlessClassPropertiesAreHarmless) {
  Class* base = Register(normalClass, "Base", "", 4);
  oClass_AddClassProperty(base, "writeOnly", "int", RecordLimit, nullptr);
  // The getter is the number 1, not a function, so a call through it would crash. The runtime has
  // to recognise the value and answer 0 instead.
  oClass_AddClassProperty(base, "declared", "int", nullptr,
                          reinterpret_cast<ClassPropertyGetter>(1));
  oClass_AddClassProperty(base, "readOnly", "int", nullptr, ReadLimit);
  EXPECT_EQ(oClass_GetProperty(base, "writeOnly"), 0);
  EXPECT_EQ(oClass_GetProperty(base, "declared"), 0);
  EXPECT_EQ(oClass_GetProperty(base, "missing"), 0);
  EXPECT_EQ(oClass_GetProperty(nullptr, "readOnly"), 0);
  // The class property exists and merely lacks a setter, so the value is dropped and not kept
  // waiting, as the empty list at the end shows.
  oClass_SetProperty(base, "readOnly", 1);
  oClass_SetProperty(nullptr, "readOnly", 1);
  oClass_SetProperty(base, nullptr, 1);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(base->delayedCPValues.count, 0);
}

TEST_F(ClassPropertiesTest, EnumerationsAnswerTheClassPropertiesOfEnum) {
  ClassProperty* enumSize = oClass_AddClassProperty(enumRoot, "enumSize", "int", nullptr, ReadLimit);
  // Color names no base, yet it has to find what was registered on enumRoot. The normal class
  // checked last must not, so this does not apply to classes in general.
  Class* color = Register(enumClass, "Color", "", 0);
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(oClass_FindClassProperty(color, "enumSize"), enumSize);
  EXPECT_EQ(oClass_FindClassProperty(Register(normalClass, "Plain", "", 4), "enumSize"), nullptr);
}

// ---- Access rules across modules ----

TEST_F(MembersTest, PrivateMembersAndPropertiesAreSeenOnlyByTheirModule) {
  Module* other = NewModule("other");
  Class* secret = Register(normalClass, "Secret", "", 8, 0, nullptr, nullptr, publicAccess, other);
  oClass_AddDataMember(secret, "hidden", "int", 4, 4, privateAccess);
  oClass_AddDataMember(secret, "shown", "int", 4, 4, publicAccess);
  oClass_AddProperty(secret, "quiet", "int", nullptr, FunctionAddress(ReadNothing), privateAccess);

  // The module argument says who is asking. The same lookup fails for a foreign module and
  // succeeds for the one that owns the class.
  EXPECT_EQ(oClass_FindDataMember(secret, "hidden", module, nullptr, nullptr), nullptr);
  EXPECT_NE(oClass_FindDataMember(secret, "hidden", other, nullptr, nullptr), nullptr);
  EXPECT_NE(oClass_FindDataMember(secret, "shown", module, nullptr, nullptr), nullptr);
  EXPECT_EQ(oClass_FindProperty(secret, "quiet", module), nullptr);
  EXPECT_NE(oClass_FindProperty(secret, "quiet", other), nullptr);
}

TEST_F(MembersTest, PrivateInheritanceHidesTheBaseFromOtherModules) {
  Module* other = NewModule("other");
  Class* base = Register(normalClass, "Base", "", 4, 0, nullptr, nullptr, publicAccess, other);
  oClass_AddDataMember(base, "inherited", "int", 4, 4, publicAccess);
  oClass_AddProperty(base, "feature", "int", nullptr, FunctionAddress(ReadNothing), publicAccess);
  // The last argument is the access of the inheritance, the one before it that of the class.
  // Base's members are public themselves, so it must be the inheritance that hides them here.
  Class* derived = oSystem_RegisterClass(normalClass, "Derived", "Base", 4, 0, nullptr, nullptr,
                                         other, publicAccess, privateAccess);
  ASSERT_NE(derived, nullptr);

  EXPECT_EQ(oClass_FindDataMember(derived, "inherited", module, nullptr, nullptr), nullptr);
  EXPECT_NE(oClass_FindDataMember(derived, "inherited", other, nullptr, nullptr), nullptr);
  EXPECT_EQ(oClass_FindProperty(derived, "feature", module), nullptr);
  EXPECT_NE(oClass_FindProperty(derived, "feature", other), nullptr);
}

// A redeclaration without a type or size takes no storage; it just changes who may see the base's
// member through the derived class. Asking Base directly still fails. The two ints before it put 8
// bytes into Derived, so an offset of 4 can only come from Base.
TEST_F(MembersTest, UntypedRedeclarationPublishesABaseMember) {
  Module* other = NewModule("other");
  Class* base = Register(normalClass, "Base", "", 8, 0, nullptr, nullptr, publicAccess, other);
  oClass_AddDataMember(base, "pad", "int", 4, 4, privateAccess);
  DataMember* value = oClass_AddDataMember(base, "value", "int", 4, 4, privateAccess);
  Class* derived = Register(normalClass, "Derived", "Base", 12, 0, nullptr, nullptr, publicAccess,
                            other);
  oClass_AddDataMember(derived, "first", "int", 4, 4, publicAccess);
  oClass_AddDataMember(derived, "second", "int", 4, 4, publicAccess);
  oClass_AddDataMember(derived, "value", nullptr, 0, 0, publicAccess);

  EXPECT_EQ(oClass_FindDataMember(base, "value", module, nullptr, nullptr), nullptr);
  uint offset = 0;
  EXPECT_EQ(oClass_FindDataMemberAndOffset(derived, "value", &offset, module, nullptr, nullptr),
            value);
  EXPECT_EQ(offset, 4u) << "the offset inside Base, not the redeclaration's";
  EXPECT_EQ(value->_class, base);
}

// ---- Iteration ----

std::vector<std::string> Iterate(Class* cls, bool enterNested) {
  std::vector<std::string> names;
  Class* level = nullptr;
  DataMember* member = nullptr;
  DataMember* stack[8] = {};
  int depth = 0;
  // The bound ends the test even if the iteration should never reach its end.
  for (int guard = 0; guard < 64; guard++) {
    oClass_FindNextMember(cls, &level, &member, enterNested ? stack : nullptr,
                          enterNested ? &depth : nullptr);
    if (!member) break;
    std::string name = member->name ? member->name : "<anonymous>";
    names.push_back(name + "@" + member->_class->name);
  }
  return names;
}

class IterationTest : public MembersTest {
 protected:
  Class* base = nullptr;
  Class* derived = nullptr;

  // Base mixes the cases an iteration must tell apart: public and private members, a struct with a
  // private member in the middle, and a union. Derived then declares a again with another type and
  // adds a property.
  void SetUp() override {
    MembersTest::SetUp();
    base = Register(normalClass, "Base", "", 40);
    oClass_AddDataMember(base, "a", "int", 4, 4, publicAccess);
    oClass_AddDataMember(base, "b", "int", 4, 4, privateAccess);
    DataMember* group = oMember_New(structMember, publicAccess);
    oMember_AddDataMember(group, "s1", "int", 4, 4, publicAccess);
    oMember_AddDataMember(group, "s2", "int", 4, 4, privateAccess);
    oMember_AddDataMember(group, "s3", "int", 4, 4, publicAccess);
    oClass_AddMember(base, group);
    DataMember* either = oMember_New(unionMember, publicAccess);
    oMember_AddDataMember(either, "u1", "int", 4, 4, publicAccess);
    oMember_AddDataMember(either, "u2", "float", 4, 4, publicAccess);
    oClass_AddMember(base, either);
    oClass_AddDataMember(base, "c", "int", 4, 4, publicAccess);
    derived = Register(normalClass, "Derived", "Base", 8);
    oClass_AddDataMember(derived, "a", "double", 8, 8, publicAccess);
    oClass_AddProperty(derived, "d", "int", nullptr, FunctionAddress(ReadNothing), publicAccess);
  }
};

TEST_F(IterationTest, MembersComeRootFirstWithRedeclarationsInTheBasePosition) {
  // b and s2 are private and left out, and of the union only the first member is visited, since
  // both share the same bytes. a is reported from Derived but comes first, where Base had it.
  EXPECT_EQ(Iterate(derived, true),
            (std::vector<std::string>{"a@Derived", "s1@Base", "s3@Base", "u1@Base", "c@Base",
                                      "d@Derived"}));
  EXPECT_EQ(Iterate(derived, false),
            (std::vector<std::string>{"a@Derived", "<anonymous>@Base", "<anonymous>@Base",
                                      "c@Base", "d@Derived"}));
  EXPECT_EQ(Iterate(base, true),
            (std::vector<std::string>{"a@Base", "s1@Base", "s3@Base", "u1@Base", "c@Base"}));
}

TEST_F(IterationTest, IterationContinuesFromAMemberFoundByName) {
  // The position consists of both pointers, so a walk that starts from a member found by name
  // needs level set to the class that declares it. c is Base's last member, so the next step has
  // to move on to Derived and skip its a, which was due at Base's position.
  Class* level = base;
  DataMember* member = oClass_FindDataMember(derived, "c", module, nullptr, nullptr);
  oClass_FindNextMember(derived, &level, &member, nullptr, nullptr);
  ASSERT_NE(member, nullptr);
  EXPECT_STREQ(member->name, "d");
  EXPECT_EQ(level, derived);
  oClass_FindNextMember(derived, &level, &member, nullptr, nullptr);
  EXPECT_EQ(member, nullptr);
  // Two null pointers mean the start of a walk, so level has to keep its value past the end, or
  // this call would begin again.
  oClass_FindNextMember(derived, &level, &member, nullptr, nullptr);
  EXPECT_EQ(member, nullptr) << "the end stays the end";
  oClass_FindNextMember(nullptr, &level, &member, nullptr, nullptr);
}

TEST_F(MembersTest, RuntimeRecordsAreRegisteredWithTheirLayouts) {
  // The classes checked here are registered by this call, so no lookup may come before it. They
  // are found by their full name as well as by the last part alone.
  RegisterModule_instance(module);
  Class* dataValue = oSystem_FindClass(module, "ovrin::com::DataValue");
  ASSERT_NE(dataValue, nullptr);
  EXPECT_EQ(dataValue->size, 8);
  EXPECT_EQ(dataValue->memberID, 1);
  Class* bitMember = oSystem_FindClass(module, "BitMember");
  ASSERT_NE(bitMember, nullptr);
  EXPECT_TRUE(bitMember->fixed);
  uint offset = 0;
  oClass_FindDataMemberAndOffset(bitMember, "mask", &offset, module, nullptr, nullptr);
  // Compares with the compiler's own offset, so a change to the record that is not carried over to
  // its registration shows up here.
  EXPECT_EQ(offset, offsetof(BitMember, mask));
  for (const char* name : {"Property", "SelfWatcher", "DataMemberType", "DataMember",
                           "ClassProperty", "Watcher"})
    EXPECT_NE(oSystem_FindClass(module, name), nullptr) << name;
}

// ---- Unregistration ----

TEST_F(MembersTest, UnregisteringAClassFreesEverythingItsMembersOwn) {
  // Taken before the first registration, so the classes themselves must be gone at the end, not
  // just their members. Blocks and bytes are summed over pool and heap, which also catches a block
  // of the wrong size that a mere count would miss.
  MemoryStats before = oSystem_GetMemoryStats();
  Class* base = Register(normalClass, "Base", "", 24);
  RegisterLayered(base);
  oClass_AddProperty(base, "p", "int", nullptr, FunctionAddress(ReadNothing), publicAccess);
  oClass_AddProperty(base, nullptr, "char *", FunctionAddress(ReadNothing), nullptr, publicAccess);
  oClass_AddClassProperty(base, "limit", "int", nullptr, ReadLimit);
  // No class property of this name is ever added, so the value is still waiting when the class is
  // unregistered and has to be freed with it.
  oClass_SetProperty(base, "later", 3);
  oProperty_SelfWatch(base, "p", [](void*) {});
  // There is no property q, so this watcher hangs on a name only. Together with p's it covers both
  // states that unregistration has to clean up.
  oProperty_SelfWatch(base, "q", [](void*) {});
  Class* flags = Register(bitClass, "Flags", "", 0);
  oClass_AddBitMember(flags, "bit", "bool", 1, -1, publicAccess);

  oClass_Unregister(flags);
  oClass_Unregister(base);
  MemoryStats after = oSystem_GetMemoryStats();
  EXPECT_EQ(after.pooledBlocks + after.heapBlocks, before.pooledBlocks + before.heapBlocks);
  EXPECT_EQ(after.pooledBytes + after.heapBytes, before.pooledBytes + before.heapBytes);
}

}  // namespace
