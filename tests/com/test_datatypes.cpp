// The operations every type answers: the built-in types' comparison, copy,
// free, text forms and parsing, and the root type's generic behaviour on
// records registered member by member.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "tests/support/runtime_fixture.h"

namespace {

using namespace ovrin::com;
using ovrin::bool32;
using ovrin::byte;
using ovrin::uint;
using ovrin::uint16;

// Shared ground for the tests here: types are looked up by registered name and exercised through a
// DataType wrapper, so a test depends on the registered name and not on a C++ overload. Scalars
// are handed over by address, while a "String" is handed over as the text pointer itself.
class DataTypesTest : public ovrin::test::RuntimeFixture {
 protected:
  // One scratch buffer serves each text conversion of a test, so a pointer returned by one
  // conversion must not be relied on after the next.
  char text[dataStringSize];

  // The inherited set-up comes before app is passed to the two initialisers. A derived fixture has
  // to chain to this method before it registers types whose members name "int", "char *" and the
  // like.
  void SetUp() override {
    RuntimeFixture::SetUp();
    InitializeDataTypes1(app);
    InitializeDataTypes(app);
  }

  Class* Type(const char* name) { return oSystem_FindClass(module, name); }

  // Copies the result into a std::string at once, so the scratch buffer can be reused. A null
  // result becomes "<null>", which keeps "no text" apart from an empty text; building a
  // std::string from a null pointer would be undefined.
  std::string TextOf(Class* type, const void* value) {
    char* result = DataType{type}.OnGetString(value, text, nullptr, nullptr);
    return result ? result : "<null>";
  }
  std::string TextOf(const char* typeName, const void* value) {
    return TextOf(Type(typeName), value);
  }

  // The application's own enumeration of truth values, as start-up registers it.
  Class* RegisterBool() {
    // Registered per test rather than in SetUp, so a test whose members are of type "bool" has to
    // call this before it adds them.
    Class* boolType = Register(enumClass, "bool", "int");
    oEnum_AddFixedValue(boolType, "false", 0);
    oEnum_AddFixedValue(boolType, "true", 1);
    return boolType;
  }
};

// ---- Built-in types ----

TEST_F(DataTypesTest, FloatTextDropsTrailingZerosAndABarePoint) {
  struct Case {
    float value;
    const char* text;
  };
  // The text behaves like six decimals with the tail trimmed: 1e-7f rounds to 0.000000 and ends as
  // "0". The float nearest 123456.789 is exactly 123456.7890625, hence the digits 789062. The
  // value 100 guards against trimming zeros that belong to the integer part.
  for (const Case& c : {Case{0.25f, "0.25"}, Case{1.5f, "1.5"}, Case{2.0f, "2"}, Case{0.0f, "0"},
                        Case{-3.75f, "-3.75"}, Case{0.1f, "0.1"}, Case{1e-7f, "0"},
                        Case{100.0f, "100"}, Case{123456.789f, "123456.789062"}}) {
    EXPECT_EQ(TextOf("float", &c.value), c.text) << c.value;
  }
}

TEST_F(DataTypesTest, DoubleTextHasTwentyExactDecimalsLessTrailingZeros) {
  struct Case {
    double value;
    const char* text;
  };
  // The digits are those of the stored binary value, not of the literal: 0.1 is held as
  // 0.1000000000000000055511..., which gives 0.10000000000000000555 at twenty decimals. For 1e20
  // the fraction disappears while the twenty integer zeros must stay.
  for (const Case& c :
       {Case{0.1, "0.10000000000000000555"}, Case{1.0 / 3, "0.33333333333333331483"},
        Case{1.0, "1"}, Case{0.5, "0.5"}, Case{-2.25, "-2.25"}, Case{0.0, "0"},
        Case{1e20, "100000000000000000000"}}) {
    EXPECT_EQ(TextOf("double", &c.value), c.text);
  }
  // DBL_MAX is about 1.797e308, so its integer part has 309 digits. A length of exactly 309
  // therefore also shows that the point and the zero decimals were dropped.
  double largest = DBL_MAX;
  std::string printed = TextOf("double", &largest);
  EXPECT_EQ(printed.size(), 309u);
  EXPECT_EQ(printed.substr(0, 17), "17976931348623157");
}

TEST_F(DataTypesTest, IntegerTextsAndParsingFollowCNumberSyntax) {
  int minus = -42;
  uint large = 4000000000u;
  byte small = 200;
  EXPECT_EQ(TextOf("int", &minus), "-42");
  EXPECT_EQ(TextOf("uint", &large), "4000000000");
  EXPECT_EQ(TextOf("unsigned int", &large), "4000000000");
  EXPECT_EQ(TextOf("byte", &small), "200");

  struct Case {
    const char* type;
    const char* text;
    bool accepted;
    // The whole word expected afterwards, not just the parsed value, so that bytes beside a narrow
    // destination are checked too.
    uint stored;
  };
  // Prefixes choose the base, so "010" is octal 8, and parsing stops at the first character that
  // does not fit, so "12abc" gives 12. A byte keeps the low eight bits: 300 is 0x12C, so 0x2C
  // lands in the lowest byte and the word reads 0xEEEEEE2C on a little-endian machine. Rejected
  // text leaves the filler untouched.
  const Case cases[] = {
      {"int", "0x1F", true, 31},          {"int", "0X10", true, 16},
      {"int", "010", true, 8},            {"int", "-0x10", true, uint(-16)},
      {"int", "12abc", true, 12},         {"int", "  42", true, 42},
      {"int", "abc", false, 0xEEEEEEEE},
      {"int", "", false, 0xEEEEEEEE},     {"uint", "0xFFFFFFFF", true, 0xFFFFFFFF},
      {"uint", "x1", false, 0xEEEEEEEE},  {"byte", "0x1FF", true, 0xEEEEEEFF},
      {"byte", "300", true, 0xEEEEEE2C},  {"byte", "-", false, 0xEEEEEEEE},
  };
  for (const Case& c : cases) {
    // Refilled for each case, otherwise a rejected text could seem to have stored the value of the
    // case before it.
    uint value = 0xEEEEEEEE;
    EXPECT_EQ(DataType{Type(c.type)}.OnGetDataFromString(&value, c.text), c.accepted)
        << c.type << " " << c.text;
    EXPECT_EQ(value, c.stored) << c.type << " " << c.text << ": a byte stores one byte";
  }

  float single = 9;
  double precise = 9;
  EXPECT_TRUE(DataType{Type("float")}.OnGetDataFromString(&single, "1.5f"));
  EXPECT_EQ(single, 1.5f);
  EXPECT_TRUE(DataType{Type("double")}.OnGetDataFromString(&precise, "-2.5e3"));
  EXPECT_EQ(precise, -2500.0);
  // The destination still holds -2500 from the previous parse, which shows that a failed parse
  // does not write.
  EXPECT_FALSE(DataType{Type("double")}.OnGetDataFromString(&precise, "pi"));
  EXPECT_EQ(precise, -2500.0);
}

TEST_F(DataTypesTest, ScalarComparisonsFollowTheirTypes) {
  int minus = -1, plus = 1;
  // Read as a signed int, 0xFFFFFFFF would be -1 and sort below 1; the expected result of 1 holds
  // only for an unsigned comparison.
  uint small = 1, big = 0xFFFFFFFF;
  float nan = std::nanf(""), one = 1;
  EXPECT_EQ(DataType{Type("int")}.OnCompare(&minus, &plus), -1);
  EXPECT_EQ(DataType{Type("uint")}.OnCompare(&big, &small), 1);
  EXPECT_EQ(DataType{Type("float")}.OnCompare(&nan, &one), 0) << "unordered values compare equal";
  EXPECT_EQ(DataType{Type("int64")}.OnCompare(&plus, &plus), 0);
}

TEST_F(DataTypesTest, RootCopyWritesOnlyTheValuesWidth) {
  // The 0xEE entries after the first are guards: a copy wider than one byte would overwrite
  // bytes[1].
  byte bytes[4] = {0, 0xEE, 0xEE, 0xEE};
  byte seven = 7;
  DataType{Type("byte")}.OnCopy(bytes, &seven);
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(bytes[1], 0xEE);

  uint16 words[2] = {0, 0xEEEE};
  // 258 is 0x0102, with both bytes nonzero, so a copy of a single byte could not produce it.
  uint16 word = 258;
  DataType{Type("uint16")}.OnCopy(words, &word);
  EXPECT_EQ(words[0], 258);
  EXPECT_EQ(words[1], 0xEEEE);
  uint16 other = 259;
  EXPECT_EQ(DataType{Type("uint16")}.OnCompare(&words[0], &other), -1);

  double precise = 0, source = 2.5;
  DataType{Type("double")}.OnCopy(&precise, &source);
  EXPECT_EQ(precise, 2.5);
  DataType{Type("double")}.OnCopy(&precise, nullptr);
  EXPECT_EQ(precise, 0.0) << "a null source zero-fills";

  int number = 0;
  // The number travels in the pointer argument itself; 42 is not an address and must not be
  // dereferenced.
  DataType{Type("int")}.OnCopy(&number, reinterpret_cast<void*>(42));
  EXPECT_EQ(number, 42) << "a type of size 0 receives the value itself";
}

TEST_F(DataTypesTest, StringsCompareWithoutCaseAndCopyAndFreeTheirText) {
  Class* string = Type("String");
  Class* charPointer = Type("char *");
  EXPECT_EQ(DataType{string}.OnCompare("abc", "ABC"), 0);
  EXPECT_EQ(DataType{string}.OnCompare("abd", "ABC"), 1);
  // Null sorts after any text here, on whichever side it stands.
  EXPECT_EQ(DataType{string}.OnCompare(nullptr, "a"), 1);
  EXPECT_EQ(DataType{string}.OnCompare("a", nullptr), -1);
  // Ignoring case, "apple" comes before "Banana". By character code it would be the reverse, since
  // 'B' is 66 and 'a' is 97. The "char *" type takes the address of the pointer, unlike "String"
  // above.
  const char* low = "apple";
  const char* high = "Banana";
  EXPECT_EQ(DataType{charPointer}.OnCompare(&low, &high), -1);
  EXPECT_EQ(DataType{charPointer}.OnCompare(nullptr, &high), 1)
      << "a null address is a null string";

  uint blocksBefore = BlocksInUse();
  char* copy = nullptr;
  // The two arguments differ in level: the destination is the address of a pointer, the source is
  // the text itself. The destination receives its own allocated copy, which has to be released
  // through OnFree.
  DataType{charPointer}.OnCopy(&copy, "text");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "text");
  char* kept = copy;
  DataType{charPointer}.OnCopy(&copy, nullptr);
  EXPECT_EQ(copy, kept) << "a null source leaves the destination";
  EXPECT_EQ(TextOf(charPointer, &copy), "text");
  EXPECT_EQ(TextOf(string, copy), "text");
  DataType{charPointer}.OnFree(&copy);
  EXPECT_EQ(copy, nullptr);
  DataType{charPointer}.OnCopy(&copy, "");
  EXPECT_EQ(copy, nullptr) << "an empty source stores null";

  EXPECT_TRUE(DataType{string}.OnGetDataFromString(&copy, "parsed"));
  EXPECT_STREQ(copy, "parsed");
  // The text is passed by value, so this call cannot clear the variable, which keeps the stale
  // address. The null found after the next parse was therefore written by that parse.
  DataType{string}.OnFree(copy);
  EXPECT_TRUE(DataType{string}.OnGetDataFromString(&copy, ""));
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(BlocksInUse(), blocksBefore);
}

TEST_F(DataTypesTest, EnumerationTextsAndParsing) {
  Class* level = Register(enumClass, "Level", "");
  oEnum_AddFixedValue(level, "low", 0);
  oEnum_AddFixedValue(level, "high", 5);
  int high = 5, unknown = 3;
  bool32 asRegistered = true;
  // Without a flag pointer the first letter is raised, giving "High". The next call passes a flag
  // set to true and gets the name exactly as registered. The value 3 has no name and yields null
  // rather than a number.
  EXPECT_EQ(TextOf(level, &high), "High");
  EXPECT_STREQ(Enum_OnGetString(level, &high, text, nullptr, &asRegistered), "high");
  EXPECT_EQ(TextOf(level, &unknown), "<null>");

  int value = -1;
  // Names match without regard to case. A number is accepted even when no name stands for it, as
  // 0x2 shows, and an unknown name fails without changing the value.
  EXPECT_TRUE(DataType{level}.OnGetDataFromString(&value, "HIGH"));
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(DataType{level}.OnGetDataFromString(&value, "0x2"));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(DataType{level}.OnGetDataFromString(&value, "medium"));
  EXPECT_EQ(value, 2);
}

TEST_F(DataTypesTest, ClassesPrintAsTheirNameAndParseByName) {
  Class* shape = Register(structClass, "geometry::Shape", "", 4);
  // The class is its own value here, so it is passed directly. Printing drops the namespace, while
  // the lookups accept both the full "geometry::Shape" and the short "Shape".
  EXPECT_STREQ(Class_OnGetString(nullptr, shape, text, nullptr, nullptr), "Shape");
  Class* found = nullptr;
  EXPECT_TRUE(Class_OnGetDataFromString(nullptr, &found, "geometry::Shape"));
  EXPECT_EQ(found, shape);
  EXPECT_FALSE(Class_OnGetDataFromString(nullptr, &found, "Circle"));
  EXPECT_EQ(found, shape);
  EXPECT_EQ(Class_FromName("Shape"), shape);
  EXPECT_STREQ(Class_GetName(shape), "Shape");
}

// ---- Generic behaviour on records ----

struct Point {
  int x;
  int y;
};

struct Labelled {
  int id;
  Point at;
  char* label;
};

// Adds two plain records. Point is registered before Labelled, whose member at refers to it by
// name.
class RecordsTest : public DataTypesTest {
 protected:
  Class* point = nullptr;
  Class* labelled = nullptr;

  void SetUp() override {
    DataTypesTest::SetUp();
    point = Register(structClass, "Point", "", sizeof(Point));
    AddDataMembers(point, {OVRIN_MEMBER(Point, x, "int"), OVRIN_MEMBER(Point, y, "int")});
    labelled = Register(structClass, "Labelled", "", sizeof(Labelled));
    AddDataMembers(labelled, {OVRIN_MEMBER(Labelled, id, "int"),
                              OVRIN_MEMBER(Labelled, at, "Point"),
                              OVRIN_MEMBER(Labelled, label, "char *")});
  }

  // For a struct or bit type, address is the storage itself. For a normalClass type it is the
  // address of a pointer, which receives a newly created object that the caller must free, in some
  // cases even when the result is false.
  bool Parse(Class* type, void* address, const char* string) {
    return DataType{type}.OnGetDataFromString(address, string);
  }
};

TEST_F(RecordsTest, StructTextNamesTheMemberAfterOneLeftOut) {
  // Zero members are left out of the text. In onlyY the skipped x would shift the positions, so y
  // is written with its name; a bare "5" would be read back into x.
  Point both{1, 2}, onlyY{0, 5}, none{0, 0};
  EXPECT_EQ(TextOf(point, &both), "1, 2");
  EXPECT_EQ(TextOf(point, &onlyY), "y = 5");
  EXPECT_EQ(TextOf(point, &none), "");

  // Starts at 9 so that the zero found in x proves that members missing from the text are cleared,
  // not kept.
  Point parsed{9, 9};
  EXPECT_TRUE(Parse(point, &parsed, "y = 5"));
  EXPECT_EQ(parsed.x, 0);
  EXPECT_EQ(parsed.y, 5);
  EXPECT_TRUE(Parse(point, &parsed, "1, 2"));
  EXPECT_EQ(parsed.x, 1);
  EXPECT_EQ(parsed.y, 2);
  EXPECT_TRUE(Parse(point, &parsed, ""));
  EXPECT_EQ(parsed.x + parsed.y, 0);
}

TEST_F(RecordsTest, ParserStoresWhatItCanAndReportsTheRest) {
  Point parsed{};
  EXPECT_FALSE(Parse(point, &parsed, "3, 4, 5")) << "more values than members";
  EXPECT_EQ(parsed.x, 3);
  EXPECT_EQ(parsed.y, 4);
  // An unknown name makes the result false but does not stop the parse, so y is still stored.
  EXPECT_FALSE(Parse(point, &parsed, "z = 1, y = 7"));
  EXPECT_EQ(parsed.y, 7);
  // The text "many" is no int, so x stays at its cleared 0. Naming x still puts the cursor just
  // after it, and the bare 8 goes to y.
  EXPECT_FALSE(Parse(point, &parsed, "x = many, 8"));
  EXPECT_EQ(parsed.x, 0);
  EXPECT_EQ(parsed.y, 8) << "a named member moves the positional cursor";
  EXPECT_FALSE(Parse(point, &parsed, std::string(2000, '1').c_str()))
      << "a field longer than the parser's buffers";
}

TEST_F(RecordsTest, NestedRecordsAreBracedAndStringsQuoted) {
  // The label points at a literal, so this value may be printed but must not be freed. The label
  // parsed from its text is a separate allocation.
  Labelled value{7, {1, 2}, const_cast<char*>("say \"hi\" \\ bye")};
  std::string printed = TextOf(labelled, &value);
  EXPECT_EQ(printed, "7, { 1, 2 }, \"say \\\"hi\\\" \\\\ bye\"");

  Labelled parsed{};
  EXPECT_TRUE(Parse(labelled, &parsed, printed.c_str()));
  EXPECT_EQ(parsed.id, 7);
  EXPECT_EQ(parsed.at.x, 1);
  EXPECT_EQ(parsed.at.y, 2);
  ASSERT_NE(parsed.label, nullptr);
  EXPECT_STREQ(parsed.label, value.label);
  // The caller owns the parsed label and releases it before reusing the record, because the next
  // parse stores a new pointer there.
  oSystem_Delete(parsed.label);

  // A type name may stand before the opening brace, and a comma inside quotes does not end the
  // field.
  EXPECT_TRUE(Parse(labelled, &parsed, "at = Point { y = 3 }, label = \"a, b\""));
  EXPECT_EQ(parsed.at.y, 3);
  EXPECT_STREQ(parsed.label, "a, b");
  oSystem_Delete(parsed.label);
}

struct Narrow {
  byte a;
  byte b;
};

TEST_F(RecordsTest, ParserWritesNoMoreThanTheMembersWidth) {
  Class* narrow = Register(structClass, "Narrow", "", sizeof(Narrow));
  AddDataMembers(narrow, {OVRIN_MEMBER(Narrow, a, "byte"), OVRIN_MEMBER(Narrow, b, "byte")});
  // Six guard bytes follow the two-byte record, so storing either member as a full int would show
  // up in them.
  byte storage[8];
  memset(storage, 0xEE, sizeof storage);
  EXPECT_TRUE(Parse(narrow, storage, "5, 6"));
  EXPECT_EQ(storage[0], 5);
  EXPECT_EQ(storage[1], 6);
  for (int i = 2; i < 8; i++) EXPECT_EQ(storage[i], 0xEE) << "byte " << i;
}

struct Gauge : Instance {
  int count;
  float scale;
  int flag;
  double ratio;  // reached through its property only

  void SetScale(float value) { scale = value; }
  float GetScale() const { return scale; }
  void SetRatio(double value) { ratio = value; }
  double GetRatio() const { return ratio; }
};

TEST_F(RecordsTest, FloatingPointPropertiesPassTheirValuesWhole) {
  RegisterBool();
  Class* gauge = Register(normalClass, "Gauge", "", sizeof(Gauge) - sizeof(Instance));
  // The member scaleField names the same storage as the scale property, at offset 4 past the
  // Instance part. The double ratio has no data member at all, so its value can only come through
  // the getter and setter.
  AddDataMembers(gauge, {OVRIN_MEMBER(Gauge, count, "int"),
                         {"scaleField", "float", 4, 4, privateAccess},
                         OVRIN_MEMBER(Gauge, flag, "bool")});
  AddProperties(gauge, {
      {"scale", "float", MethodThunk<&Gauge::SetScale>::Call, MethodThunk<&Gauge::GetScale>::Call,
       nullptr},
      {"ratio", "double", MethodThunk<&Gauge::SetRatio>::Call,
       MethodThunk<&Gauge::GetRatio>::Call, nullptr},
  });
  auto* value = static_cast<Gauge*>(oInstance_New(gauge));
  value->count = 3;
  value->scale = 1.5f;
  value->ratio = 0.25;
  value->flag = 1;
  std::string printed = TextOf(gauge, value);
  // The scale appears twice, as a plain 1.5 from the member and as 1.5f from the property. The
  // flag carries its name although nothing before it was left out.
  EXPECT_EQ(printed, "3, 1.5, flag = true, 1.5f, 0.25");

  Gauge* parsed = nullptr;
  EXPECT_TRUE(Parse(gauge, &parsed, "count = 4, flag = TRUE, scale = 2.5f, ratio = 0.75"));
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->_refCount, 1);
  EXPECT_EQ(parsed->count, 4);
  EXPECT_EQ(parsed->flag, 1);
  EXPECT_EQ(parsed->scale, 2.5f);
  EXPECT_EQ(parsed->ratio, 0.75);

  EXPECT_EQ(DataType{gauge}.OnCompare(value, parsed), -1) << "3 against 4";
  // Levels the remaining fields with those of the first object, so that the later change to ratio
  // is the sole difference: 0.25 against 0.5 gives -1.
  parsed->count = 3;
  parsed->scale = 1.5f;
  parsed->ratio = 0.25;
  EXPECT_EQ(DataType{gauge}.OnCompare(value, parsed), 0);
  parsed->ratio = 0.5;
  EXPECT_EQ(DataType{gauge}.OnCompare(value, parsed), -1) << "through the double property";
  EXPECT_EQ(DataType{gauge}.OnCompare(nullptr, parsed), 1) << "a null instance compares greater";
  EXPECT_EQ(DataType{gauge}.OnCompare(parsed, nullptr), -1);

  // Starts from a non-null marker so that the null found afterwards must have been stored by the
  // parse.
  Gauge* empty = reinterpret_cast<Gauge*>(1);
  EXPECT_TRUE(Parse(gauge, &empty, ""));
  EXPECT_EQ(empty, nullptr) << "an empty text is a null instance";
  DataType{gauge}.OnFree(value);
  DataType{gauge}.OnFree(parsed);
}

TEST_F(RecordsTest, OpaqueTypesCompareByAddress) {
  Class* handle = Register(normalClass, "Handle", "", 4);
  oClass_AddDataMember(handle, "id", "int", 4, 4, publicAccess);
  handle->noExpansion = true;
  auto* first = static_cast<Instance*>(oInstance_New(handle));
  auto* second = static_cast<Instance*>(oInstance_New(handle));
  // The order of two allocations is not fixed, so the expected sign is worked out from the actual
  // addresses.
  int expected = first < second ? -1 : 1;
  EXPECT_EQ(DataType{handle}.OnCompare(first, second), expected);
  EXPECT_EQ(DataType{handle}.OnCompare(first, first), 0);
  oInstance_Delete(first);
  oInstance_Delete(second);
}

TEST_F(RecordsTest, BitClassPrintsAndParsesItsFields) {
  RegisterBool();
  Class* style = Register(bitClass, "Style", "", 4);
  AddBitMembers(style, {{"bold", "bool", 1}, {"size", "int", 4}, {"italic", "bool", 1}});
  // Fields fill the word from the lowest bit: bold is bit 0, size is bits 1 to 4 and italic is bit
  // 5. The word is 1 | 10 = 11, and italic is left out of the text because it is zero.
  uint bits = 1 | (5 << 1);
  EXPECT_EQ(TextOf(style, &bits), "bold = true, 5");

  // Bit 31 belongs to no field and must survive. The result is 0x80000000 + 6 + 32, or 0x80000026,
  // so unlike a struct the word is not cleared first.
  uint parsed = 0x80000000;
  EXPECT_TRUE(Parse(style, &parsed, "size = 3, italic = true"));
  EXPECT_EQ(parsed, 0x80000000u | (3 << 1) | (1 << 5)) << "fields merged into the word";
}

struct Node : Instance {
  int value;
  Node* next;
};

TEST_F(RecordsTest, InstanceMembersNestAsNewObjects) {
  // The registered size leaves out the Instance part, which the runtime accounts for separately.
  // The class exists before its members are added, so next can name "Node" itself.
  Class* node = Register(normalClass, "Node", "", sizeof(Node) - sizeof(Instance));
  AddDataMembers(node, {OVRIN_MEMBER(Node, value, "int"),
                        OVRIN_MEMBER(Node, next, "Node")});
  auto* tail = static_cast<Node*>(oInstance_New(node));
  tail->value = 2;
  auto* head = static_cast<Node*>(oInstance_New(node));
  head->value = 1;
  head->next = tail;
  EXPECT_EQ(TextOf(node, head), "1, { 2 }");

  // Deleting a node does not delete the one it points to, so next is read before the node goes
  // away and each link is deleted in turn.
  auto freeChain = [](Node* chain) {
    while (chain) {
      Node* next = chain->next;
      oInstance_Delete(chain);
      chain = next;
    }
  };
  Node* parsed = nullptr;
  EXPECT_TRUE(Parse(node, &parsed, "1, { 2, { 3 } }"));
  ASSERT_NE(parsed, nullptr);
  ASSERT_NE(parsed->next, nullptr);
  ASSERT_NE(parsed->next->next, nullptr);
  EXPECT_EQ(parsed->next->next->value, 3);
  // Both chains agree on 1 and 2. The second node of head then has a null next where the parsed
  // one has an object, and null counts as greater.
  EXPECT_EQ(DataType{node}.OnCompare(head, parsed), 1) << "a missing next compares greater";
  freeChain(parsed);
  freeChain(head);
}

// A ring of instances prints each once: the way back to a value already
// being printed is left out.
TEST_F(RecordsTest, RingsOfInstancesPrintEachValueOnce) {
  Class* node = Register(normalClass, "Node", "", sizeof(Node) - sizeof(Instance));
  AddDataMembers(node, {OVRIN_MEMBER(Node, value, "int"), OVRIN_MEMBER(Node, next, "Node")});
  auto* head = static_cast<Node*>(oInstance_New(node));
  auto* tail = static_cast<Node*>(oInstance_New(node));
  head->value = 1;
  tail->value = 2;
  head->next = tail;
  tail->next = head;
  EXPECT_EQ(TextOf(node, head), "1, { 2 }");
  // The shortest ring, an object pointing at itself. The tail is no longer reachable from head,
  // but its own variable still allows it to be deleted below.
  head->next = head;
  EXPECT_EQ(TextOf(node, head), "1");
  oInstance_Delete(head);
  oInstance_Delete(tail);
}

struct Texts {
  char* plain;
  char* owned;
  int count;
};

struct NestedTexts {
  Texts texts;
};

// Whatever a parse allocates ends up in the value it returns, however the
// text goes wrong, so freeing that value gives everything back.
TEST_F(RecordsTest, ParserLeavesNothingAllocatedOutsideItsValue) {
  Class* node = Register(normalClass, "Node", "", sizeof(Node) - sizeof(Instance));
  AddDataMembers(node, {OVRIN_MEMBER(Node, value, "int"),
                        OVRIN_MEMBER(Node, next, "Node")});
  Class* texts = Register(structClass, "Texts", "", sizeof(Texts));
  AddDataMembers(texts, {OVRIN_MEMBER(Texts, plain, "char *"),
                         OVRIN_MEMBER(Texts, owned, "String"),
                         OVRIN_MEMBER(Texts, count, "int")});
  Class* nested = Register(structClass, "NestedTexts", "", sizeof(NestedTexts));
  AddDataMembers(nested, {OVRIN_MEMBER(NestedTexts, texts, "Texts")});
  // Counted after the registrations, which may allocate blocks that stay, so that the final
  // comparison covers just the parses.
  uint blocksBefore = ovrin::test::BlocksInUse();

  Node* parsed = nullptr;
  // The unknown name does not use up a position, so the bare 3 still goes to value in the inner
  // object. Both objects exist despite the false result and must be deleted.
  EXPECT_FALSE(Parse(node, &parsed, "1, { missing = 2, 3 }"));
  ASSERT_NE(parsed, nullptr);
  ASSERT_NE(parsed->next, nullptr) << "the nested instance keeps what it parsed";
  EXPECT_EQ(parsed->next->value, 3);
  oInstance_Delete(parsed->next);
  oInstance_Delete(parsed);

  Texts value{};
  // Both text members are given twice. Only the last texts are deleted below, so a first text not
  // released by the parser would raise the block count. The bare 5 follows owned and lands in
  // count.
  EXPECT_TRUE(Parse(texts, &value,
                    "plain = \"one\", owned = \"a\", plain = \"two\", owned = \"b\", 5"));
  EXPECT_STREQ(value.plain, "two");
  EXPECT_STREQ(value.owned, "b");
  EXPECT_EQ(value.count, 5);
  oSystem_Delete(value.plain);
  oSystem_Delete(value.owned);

  // A struct member given twice gives back the texts of the first.
  NestedTexts twice{};
  EXPECT_TRUE(Parse(nested, &twice, "texts = { plain = \"a\" }, texts = { owned = \"b\" }"));
  // The second braces replace the struct rather than merge into it, so plain from the first is
  // gone.
  EXPECT_EQ(twice.texts.plain, nullptr);
  EXPECT_STREQ(twice.texts.owned, "b");
  oSystem_Delete(twice.texts.owned);
  EXPECT_EQ(ovrin::test::BlocksInUse(), blocksBefore);
}

struct Chain : Instance {
  Chain* next;
  int value;
};

// A record whose first member is of its own type: unbraced, the member would
// parse the same text again without end; between braces it nests.
TEST_F(RecordsTest, OwnTypeMembersNestOnlyBetweenBraces) {
  Class* chain = Register(normalClass, "Chain", "", sizeof(Chain) - sizeof(Instance));
  AddDataMembers(chain, {OVRIN_MEMBER(Chain, next, "Chain"), OVRIN_MEMBER(Chain, value, "int")});
  uint blocksBefore = ovrin::test::BlocksInUse();
  Chain* parsed = nullptr;
  // The bare text is meant for next, the first member, which takes an object only in braces. The
  // parse fails with next null, yet the outer object has been created and needs deleting.
  EXPECT_FALSE(Parse(chain, &parsed, "-5"));
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->next, nullptr);
  oInstance_Delete(parsed);

  // The outer braces fill next and the 1 fills value. Inside, { , 3 } is the next of that object
  // and 2 its value. The empty field before the comma leaves the innermost next null and moves the
  // cursor on, so 3 reaches value.
  EXPECT_TRUE(Parse(chain, &parsed, "{ { , 3 }, 2 }, 1"));
  ASSERT_NE(parsed, nullptr);
  ASSERT_NE(parsed->next, nullptr);
  ASSERT_NE(parsed->next->next, nullptr);
  EXPECT_EQ(parsed->next->next->value, 3);
  EXPECT_EQ(parsed->next->value, 2);
  EXPECT_EQ(parsed->value, 1);
  // Deleted from the inside out, because each inner object is reachable only through the one
  // around it.
  oInstance_Delete(parsed->next->next);
  oInstance_Delete(parsed->next);
  oInstance_Delete(parsed);
  EXPECT_EQ(ovrin::test::BlocksInUse(), blocksBefore);
}

TEST_F(RecordsTest, UnitMembersUseTheTypeTheyStandFor) {
  Register(unitClass, "Meters", "double", 8);
  struct Span {
    double length;
  };
  Class* span = Register(structClass, "Span", "", sizeof(Span));
  oClass_AddDataMember(span, "length", "Meters", 8, 8, publicAccess);
  Span value{0.5};
  EXPECT_EQ(TextOf(span, &value), "0.5");
  Span parsed{};
  EXPECT_TRUE(Parse(span, &parsed, "2.25"));
  EXPECT_EQ(parsed.length, 2.25);
  EXPECT_EQ(DataType{span}.OnCompare(&value, &parsed), -1);
}

TEST_F(RecordsTest, FreeDeletesObjectsAndRunsNoHeadDestructors) {
  // Static so that the destructor lambda can count without a capture, which it needs to convert to
  // a plain function pointer. The explicit reset matters when the test is run repeatedly in one
  // process.
  static int destroyed;
  destroyed = 0;
  Class* record = Register(noHeadClass, "Record", "", 8, 0, nullptr,
                           [](void*) { destroyed++; });
  uint blocksBefore = BlocksInUse();
  void* value = oInstance_New(record);
  DataType{record}.OnFree(value);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(BlocksInUse(), blocksBefore);
  // Freeing null must neither fail nor run the destructor, so the count stays at 1.
  DataType{record}.OnFree(nullptr);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
