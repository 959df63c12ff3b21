// Keys: the values of the key codes and predefined combinations, folding
// into smart keys, the text forms both ways, and the key-code routines the
// platform interfaces use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/Key.h"
#include "sys/String.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gui;
using ovrin::bool32;
using ovrin::uint;

namespace {

// A key value holds the code in its low bits and the modifiers from bit 16 up, so folding has to
// change the one and leave the other. Shift + 96 is 0x10060 and becomes 0x1001C, which is Shift +
// 28. Ctrl + Alt + 71 keeps both modifier bits while 71 turns into 102. Codes without a
// counterpart, such as 76, come back unchanged rather than as 0.
TEST(Keys, FoldingKeepsModifiersAndMapsKeypadAndSidedKeys) {
  const struct {
    uint key, folded;
  } cases[] = {
      {keyShift + 96, keyShift + 28},               // Shift + keyPadEnter -> Shift + enter
      {76, 76},                                     // keyPad5 has no counterpart
      {102, 102},                                   // home stays home
      {29, 258}, {97, 258},                         // both controls -> control
      {42, 256}, {54, 256}, {56, 257}, {100, 257},  // shifts, alts
      {55, 9}, {74, 12}, {78, 13}, {98, 53},        // keypad star, minus, plus, slash
      {keyCtrl + keyAlt + 71, keyCtrl + keyAlt + 102},
      {72, 103}, {73, 104}, {75, 105}, {77, 106}, {79, 107}, {80, 108}, {81, 109},
      {82, 110}, {83, 111},
      {keyAlt + 30, keyAlt + 30},  // a letter stays
  };
  for (const auto& c : cases) EXPECT_EQ(FoldKey(c.key), c.folded) << std::hex << c.key;
}

// Two enumerators may share one value, so code that goes from value to name has to pick one of
// them; the text tests below pin which. The combinations are a modifier bit plus a code: altF4 is
// 0x40000 + 62, ctrlC is 0x20000 + 46 and shiftInsert is 0x10000 + 110.
TEST(Keys, NamesSharingAValueAndPredefinedCombinations) {
  EXPECT_EQ(static_cast<uint>(KeyCode::rightParanthesis), 11u);
  EXPECT_EQ(static_cast<uint>(KeyCode::k0), 11u);
  EXPECT_EQ(static_cast<uint>(KeyCode::leftParanthesis), 10u);
  EXPECT_EQ(static_cast<uint>(KeyCode::k9), 10u);
  EXPECT_EQ(static_cast<uint>(KeyCode::select), 28u);
  EXPECT_EQ(static_cast<uint>(KeyCode::back), 59u);
  EXPECT_EQ(KeyValue(PredefinedKey::altF4), 0x4003Eu);
  EXPECT_EQ(KeyValue(PredefinedKey::ctrlC), 0x2002Eu);
  EXPECT_EQ(KeyValue(PredefinedKey::alt0), 0x4000Bu);
  EXPECT_EQ(KeyValue(PredefinedKey::shiftInsert), 0x1006Eu);
}

// The result is 0 for a scan code that has no extended form, so a caller must test for 0 before
// using it as a key. 55 and 74 give 0 here although FoldKey maps both, and 69 is its own extended
// code.
TEST(Keys, ExtendedScanCodes) {
  const struct {
    uint scanCode, code;
  } cases[] = {
      {28, 96}, {29, 97},  {53, 98},  {56, 100}, {69, 69},  {70, 101}, {71, 102}, {72, 103},
      {73, 104}, {75, 105}, {77, 106}, {79, 107}, {80, 108}, {81, 109}, {82, 110}, {83, 111},
      {55, 0},  {74, 0},   {0, 0},    {30, 0},   {200, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetExtendedKeyCode(c.scanCode), c.code) << c.scanCode;
}

// Shift makes no difference to the keypad codes: 71 gives '7' and 82 gives '0' either way.
TEST(Keys, CharactersOfTheUSLayout) {
  const struct {
    uint code;
    char unshifted, shifted;
  } cases[] = {
      {2, '1', '!'},   {3, '2', '@'},  {13, '=', '+'}, {16, 'q', 'Q'}, {27, ']', '}'},
      {30, 'a', 'A'},  {38, 'l', 'L'}, {39, ';', ':'}, {40, '\'', '"'}, {41, '`', '~'},
      {43, '\\', '|'}, {44, 'z', 'Z'}, {51, ',', '<'}, {53, '/', '?'}, {55, '*', '*'},
      {57, ' ', ' '},  {71, '7', '7'}, {74, '-', '-'}, {82, '0', '0'}, {98, '/', '/'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetKeyCharacter(c.code, false), c.unshifted) << c.code;
    EXPECT_EQ(GetKeyCharacter(c.code, true), c.shifted) << c.code;
  }
  // Codes that produce no character give noKeyCharacter, including 300, which does not fit in a
  // byte. A lookup by code therefore has to check its range first.
  for (uint none : {0u, 1u, 14u, 15u, 28u, 29u, 42u, 54u, 56u, 58u, 83u, 96u, 127u, 300u})
    EXPECT_EQ(GetKeyCharacter(none, false), noKeyCharacter) << none;
}

class KeyTypes : public ovrin::test::RuntimeFixture {
 protected:
  // Scratch space handed to OnGetString. The next call may overwrite it, so a result must be
  // copied before another is asked for.
  char text[dataStringSize];

  // The order matters: the data types come first, then the declarations of the root slots, and
  // RegisterModule_Key last, because registration imports those slots by name.
  void SetUp() override {
    RuntimeFixture::SetUp();
    InitializeDataTypes1(app);
    InitializeDataTypes(app);
    DeclareRootSlot("OnGetString",
                    "char * typed_object::OnGetString(char * tempString, void * fieldData, "
                    "bool * needClass)");
    DeclareRootSlot("OnGetDataFromString", "bool typed_object&::OnGetDataFromString(char * string)");
    RegisterModule_Key(module);
  }
  // Undoes SetUp in reverse, while the module that the types are registered in still exists.
  void TearDown() override {
    UnregisterModule_Key(module);
    RuntimeFixture::TearDown();
  }

  // Start-up registers the root type's slots with their declarations, which
  // is what lets a file import one by name; the fixture's slots have none.
  void DeclareRootSlot(const char* name, const char* declaration) {
    // The assertion returns from this helper alone, so SetUp carries on after a failure here.
    auto* slot = reinterpret_cast<Method*>(classRoot->methods.FindString(name));
    ASSERT_NE(slot, nullptr);
    slot->dataTypeString = ovrin::sys::CopyString(declaration);
  }

  Class* Key() { return oSystem_FindClass(module, "ovrin::gui::Key"); }

  std::string TextOf(uint key, bool32* needClass) {
    // The address of the by-value parameter is the field data, which is valid for the length of
    // the call. A null result is replaced before it reaches std::string, which must not be built
    // from null.
    char* result = DataType{Key()}.OnGetString(&key, text, nullptr, needClass);
    return result ? result : "<null>";
  }
};

TEST_F(KeyTypes, TextIsThePredefinedNameThenTheKeyCodeThenTheMembers) {
  const struct {
    uint key;
    const char* text;
    bool named;
  } cases[] = {
      {0x2002E, "ctrlC", true},
      {0x4003E, "altF4", true},
      {33, "f", true},
      {11, "k0", true},      // first registered of k0 and rightParanthesis
      {28, "enter", true},   // before select
      {59, "f1", true},      // before back
  };
  for (const auto& c : cases) {
    // Starts true so that a conversion that finds a predefined name can be seen clearing it.
    bool32 needClass = true;
    EXPECT_EQ(TextOf(c.key, &needClass), c.text) << std::hex << c.key;
    EXPECT_EQ(needClass == 0, c.named) << c.text;
  }
}

TEST_F(KeyTypes, AnUnnamedCombinationPrintsItsMembers) {
  bool32 needClass = true;
  std::string printed = TextOf(keyShift + 33, &needClass);  // Shift + f: not predefined
  EXPECT_TRUE(needClass);
  // Searching backwards from position 0 can match at the very start alone, which makes this a
  // prefix test. The text after "shift = " is left open.
  EXPECT_EQ(printed.rfind("f, shift = ", 0), 0u) << printed;
}

TEST_F(KeyTypes, ParsingTakesPredefinedNamesThenMembers) {
  const struct {
    const char* text;
    uint key;
  } cases[] = {
      {"altF4", 0x4003E},
      {"shiftTab", 0x1000F},
      {"code = f, alt = 1", 0x40021},
  };
  for (const auto& c : cases) {
    // Starts from zero, so every bit in the result comes from the text: "code = f, alt = 1" gives
    // 33 + 0x40000 = 0x40021.
    uint key = 0;
    EXPECT_TRUE(DataType{Key()}.OnGetDataFromString(&key, c.text)) << c.text;
    EXPECT_EQ(key, c.key) << c.text;
  }
}

TEST_F(KeyTypes, TextAndParserRoundTrip) {
  // The last value, Shift + 33, has no predefined name and prints as members, so the parser has to
  // accept that form of its own output too.
  for (uint key : {0x40030u, 0x2006Du, 0x40060u, 0x10058u, 0x20052u, 0x10021u}) {
    bool32 needClass = true;
    std::string printed = TextOf(key, &needClass);
    uint parsed = 0;
    EXPECT_TRUE(DataType{Key()}.OnGetDataFromString(&parsed, printed.c_str())) << printed;
    EXPECT_EQ(parsed, key) << printed;
  }
}

TEST_F(KeyTypes, RegisteredTypesAndTheSmartKeyConversion) {
  Class* key = Key();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->type, bitClass);
  EXPECT_EQ(key->size, 4);
  for (const char* name : {"ovrin::gui::KeyCode", "ovrin::gui::PredefinedKey"}) {
    Class* enumeration = oSystem_FindClass(module, name);
    ASSERT_NE(enumeration, nullptr) << name;
    EXPECT_EQ(enumeration->type, enumClass);
    EXPECT_EQ(enumeration->base, key) << name;
  }
  Property* toSmart = nullptr;
  // The conversions form a linked list whose entries carry the full name of the target type.
  // Without a Set body the conversion runs one way, from key to smart key.
  for (auto* p = static_cast<Property*>(key->conversions.first); p; p = p->next)
    if (!strcmp(p->name, "ovrin::gui::SmartKey")) toSmart = p;
  ASSERT_NE(toSmart, nullptr);
  EXPECT_EQ(toSmart->Set, nullptr);
  // The signature given to BodyOf must match the registered getter, since the call goes through it
  // directly. The value is passed and returned as a plain uint, not through a pointer.
  auto fold = BodyOf<uint(uint)>(toSmart->Get);
  EXPECT_EQ(fold(keyShift + 96), keyShift + 28);
  Class* modifiers = oSystem_FindClass(module, "ovrin::gui::Modifiers");
  ASSERT_NE(modifiers, nullptr);
  auto* closing = reinterpret_cast<BitMember*>(
      oClass_FindDataMember(modifiers, "closingDropDown", module, nullptr, nullptr));
  ASSERT_NE(closing, nullptr);
  EXPECT_EQ(closing->pos, 8);
}

}  // namespace
