/*
 * Translates between key words, scan codes, names and characters, and registers the key types with
 * the runtime. The name tables are generated from the two lists in Key.h and feed both the text
 * conversion and the enum declarations, so a name added there shows up in both. Lookups are linear
 * scans in which the first match wins, which makes table order part of the result. Text conversion
 * tries the tables first and then falls back on the root class, through slots that
 * RegisterModule_Key imports.
 */
#include "gui/Key.h"

#include <cstring>
#include <iterator>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::gui {

namespace {

struct KeyName {
  const char* name;
  uint value;
};

#define OVRIN_KEY_CODE_NAME(name, value) {#name, value},
const KeyName keyCodeNames[] = {OVRIN_KEY_CODES(OVRIN_KEY_CODE_NAME)};
#undef OVRIN_KEY_CODE_NAME

#define OVRIN_PREDEFINED_KEY_NAME(name, modifier, code) {#name, KeyValue(KeyCode::code, modifier)},
const KeyName predefinedKeyNames[] = {OVRIN_PREDEFINED_KEYS(OVRIN_PREDEFINED_KEY_NAME)};
#undef OVRIN_PREDEFINED_KEY_NAME

// The two counts have to change together with the lists in Key.h, or the build stops here.
static_assert(std::size(keyCodeNames) == 158, "the key codes have 158 names");
static_assert(std::size(predefinedKeyNames) == 130, "the predefined keys have 130 names");
static_assert(KeyValue(PredefinedKey::altF4) == 0x4003E && KeyValue(PredefinedKey::ctrlC) == 0x2002E &&
                  KeyValue(PredefinedKey::shiftTab) == 0x1000F &&
                  KeyValue(PredefinedKey::altKeyPadEnter) == 0x40060 &&
                  KeyValue(PredefinedKey::ctrlPageDown) == 0x2006D,
              "a predefined key is its modifier plus its key code");

// Where values repeat, table order decides: 28 gives enter, not the later select, and 59 gives f1,
// not back. Null tells the caller to look elsewhere.
template <size_t N>
const char* NameOf(const KeyName (&names)[N], uint value) {
  for (const KeyName& entry : names)
    if (entry.value == value) return entry.name;
  return nullptr;
}

// The match is exact and case-sensitive. The name must not be null, as strcmp reads it.
template <size_t N>
const KeyName* Named(const KeyName (&names)[N], const char* name) {
  for (const KeyName& entry : names)
    if (!strcmp(entry.name, name)) return &entry;
  return nullptr;
}

struct Fold {
  KeyCode from;
  KeyCode to;
};

// No target is also a source, so folding twice gives the same as folding once. Keypad digits share
// their values with the navigation names, so keyPad7 (71) becomes home, while keyPad5 (76) has no
// entry and stays.
const Fold folds[] = {
    {KeyCode::leftControl, KeyCode::control}, {KeyCode::rightControl, KeyCode::control},
    {KeyCode::leftShift, KeyCode::shift},     {KeyCode::rightShift, KeyCode::shift},
    {KeyCode::leftAlt, KeyCode::alt},         {KeyCode::rightAlt, KeyCode::alt},
    {KeyCode::keyPadStar, KeyCode::star},     {KeyCode::keyPadMinus, KeyCode::minus},
    {KeyCode::keyPadPlus, KeyCode::plus},     {KeyCode::keyPadEnter, KeyCode::enter},
    {KeyCode::keyPadSlash, KeyCode::slash},   {KeyCode::keyPadHome, KeyCode::home},
    {KeyCode::keyPadUp, KeyCode::up},         {KeyCode::keyPadPageUp, KeyCode::pageUp},
    {KeyCode::keyPadLeft, KeyCode::left},     {KeyCode::keyPadRight, KeyCode::right},
    {KeyCode::keyPadEnd, KeyCode::end},       {KeyCode::keyPadDown, KeyCode::down},
    {KeyCode::keyPadPageDown, KeyCode::pageDown}, {KeyCode::keyPadInsert, KeyCode::insert},
    {KeyCode::keyPadDelete, KeyCode::del},
};

struct ExtendedKey {
  uint scanCode;
  KeyCode code;
};

// The prefix changes the meaning of a scan code: 71 without it is keyPadHome, with it home (102).
const ExtendedKey extendedKeys[] = {
    {28, KeyCode::keyPadEnter}, {29, KeyCode::rightControl}, {53, KeyCode::keyPadSlash},
    {56, KeyCode::rightAlt},    {69, KeyCode::numLock},      {70, KeyCode::pauseBreak},
    {71, KeyCode::home},        {72, KeyCode::up},           {73, KeyCode::pageUp},
    {75, KeyCode::left},        {77, KeyCode::right},        {79, KeyCode::end},
    {80, KeyCode::down},        {81, KeyCode::pageDown},     {82, KeyCode::insert},
    {83, KeyCode::del},
};

// The characters of the key codes below 128, unshifted and shifted, as runs
// of consecutive codes; a code in no run has no character.
struct CharacterRun {
  uint firstCode;
  const char* unshifted;
  const char* shifted;
};

// Both strings of a run need the same length. Runs break at keys without a character, such as 28
// and 29 between the bracket and the letter a.
const CharacterRun characterRuns[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {55, "*", "*"},
    {57, " ", " "},
    {71, "789-456+1230", "789-456+1230"},
    {98, "/", "/"},
};

// The root type's generic text conversion, for the keys no name covers: its
// bodies are the root class's live slots (the registered methods keep the
// default body the slots were declared with).
com::Class* class_root;
com::VirtualSlot<char*(com::Class*, const void*, char*, void*, bool32*)> root_OnGetString;
com::VirtualSlot<bool(com::Class*, void*, const char*)> root_OnGetDataFromString;

const com::ImportDecl keyImports[] = {
    com::ImportClass(&class_root, "class"),
    com::ImportSlot(&root_OnGetString, "class", "OnGetString"),
    com::ImportSlot(&root_OnGetDataFromString, "class", "OnGetDataFromString"),
};

}  // namespace

// Only the low 16 bits are swapped: altKeyPadEnter, 0x40060, has code 96, which folds to 28,
// giving 0x4001C, the value of altEnter.
uint FoldKey(uint key) {
  uint code = KeyCodeOf(key);
  for (const Fold& fold : folds)
    if (code == static_cast<uint>(fold.from)) return (key & ~keyCodeMask) | static_cast<uint>(fold.to);
  return key;
}

uint GetExtendedKeyCode(uint scanCode) {
  for (const ExtendedKey& key : extendedKeys)
    if (key.scanCode == scanCode) return static_cast<uint>(key.code);
  return 0;
}

char GetKeyCharacter(uint code, bool shifted) {
  for (const CharacterRun& run : characterRuns) {
    const char* characters = shifted ? run.shifted : run.unshifted;
    // Shifted code 32 falls in the run that starts at 30, and index 2 of its shifted string is D.
    if (code >= run.firstCode && code < run.firstCode + strlen(characters))
      return characters[code - run.firstCode];
  }
  // This value is negative where char is signed, so compare a result with noKeyCharacter, not with
  // the number 128.
  return noKeyCharacter;
}

}  // namespace ovrin::gui

// The whole word is compared, so strip modifier bits with KeyCodeOf first, or no name is found.
const char* ovrin::gui::KeyCodeName(uint code) { return NameOf(keyCodeNames, code); }

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

// Both tables are searched with modifiers included: 0x2002E is found as ctrlC and 46 as c, but
// Ctrl+Shift+C, 0x3002E, is in neither and goes to the root conversion.
char* Key_OnGetString(Class* type, const uint* key, char* tempString, void* fieldData,
                      bool32* needClass) {
  const char* name = NameOf(predefinedKeyNames, *key);
  if (!name) name = NameOf(keyCodeNames, *key);
  if (!name) {
    // With no root class to fall back on, neither tempString nor needClass is written.
    if (!class_root) return nullptr;
    return root_OnGetString.OfClass(class_root, type, key, tempString, fieldData, needClass);
  }
  // strncpy pads with zeros, so tempString must hold dataStringSize bytes however short the name
  // is. It does not terminate a name that fills the space, hence the next line.
  strncpy(tempString, name, dataStringSize - 1);
  tempString[dataStringSize - 1] = 0;
  if (needClass) *needClass = false;
  return tempString;
}

// Only predefined names are resolved here. A plain code name such as enter, or a null string, is
// passed to the root conversion; without a root class the answer is false.
bool Key_OnGetDataFromString(Class* type, uint* key, const char* string) {
  if (const KeyName* predefined = string ? Named(predefinedKeyNames, string) : nullptr) {
    *key = predefined->value;
    return true;
  }
  return class_root && root_OnGetDataFromString.OfClass(class_root, type, key, string);
}

uint Key_ToSmartKey(uint key) { return FoldKey(key); }

// The modifiers member covers the same bits as shift, ctrl and alt, so each position is explicit.
// In 0x2002E, code reads 46, ctrl is set and modifiers reads 2, which is Modifiers::ctrl.
const BitMemberDecl keyMembers[] = {
    {"code", "ovrin::gui::KeyCode", 16, 0},
    {"shift", "bool", 1, 16},
    {"ctrl", "bool", 1, 17},
    {"alt", "bool", 1, 18},
    {"modifiers", "ovrin::gui::Modifiers", 16, 16},
};

template <size_t N>
void DeclareKeyEnum(const char* name, const KeyName (&names)[N], Module* module) {
  EnumValueDecl values[N];
  // The cast to int loses nothing, as the largest values are keyAlt plus a small code.
  for (size_t i = 0; i < N; i++) values[i] = {names[i].name, static_cast<int>(names[i].value)};
  DeclareEnum(name, values, module, "ovrin::gui::Key");
}

}  // namespace

void RegisterModule_Key(Module* module) {
  ClassRegistration modifiers = DeclareRecord<uint>(bitClass, "ovrin::gui::Modifiers", module);
  // These carry no positions, so keep them in the bit order of the Modifiers struct in Key.h, from
  // shift at bit 0 to closingDropDown at bit 8.
  AddBitMembers(modifiers.cls, {
      {"shift", "bool", 1}, {"ctrl", "bool", 1}, {"alt", "bool", 1}, {"left", "bool", 1},
      {"middle", "bool", 1}, {"right", "bool", 1}, {"isActivate", "bool", 1},
      {"isSideEffect", "bool", 1}, {"closingDropDown", "bool", 1},
  });

  ClassRegistration key = DeclareRecord<uint>(bitClass, "ovrin::gui::Key", module);
  AddBitMembers(key.cls, keyMembers);
  key.Override("OnGetString", Key_OnGetString);
  key.Override("OnGetDataFromString", Key_OnGetDataFromString);
  ClassRegistration smartKey = DeclareRecord<uint>(bitClass, "ovrin::gui::SmartKey", module);
  AddBitMembers(smartKey.cls, keyMembers);
  // The unnamed property of type SmartKey carries the conversion from a Key, done by FoldKey.
  AddProperties(key.cls, {{nullptr, "ovrin::gui::SmartKey", nullptr, Key_ToSmartKey, nullptr}});

  DeclareKeyEnum("ovrin::gui::KeyCode", keyCodeNames, module);
  DeclareKeyEnum("ovrin::gui::PredefinedKey", predefinedKeyNames, module);
  DeclareImports(module, keyImports);
}

void UnregisterModule_Key(Module* module) { ForgetImports(module, keyImports); }
