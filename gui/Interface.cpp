/*
 * Supplies the shared side of the platform interface: one callable slot per operation,
 * registration of the base class and of the classes derived from it, a timer period conversion,
 * and the drawing of labels with a marked hot key. A single operation list is expanded for the
 * slots, the count check and the import table, so the three stay in step. Label drawing splits the
 * text at its first tab, draws both halves, then looks for the hot key's letter and marks it.
 * Colours come from the current skin, or from the base skin class when that yields no data.
 */
#include "gui/Interface.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Surface.h"
#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/Skin.h"
#include "gui/WindowLayout.h"

namespace ovrin::gui {

com::Class* class_Interface;

#define OVRIN_DEFINE_INTERFACE_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> interface_##name;
OVRIN_INTERFACE_OPERATIONS(OVRIN_DEFINE_INTERFACE_SLOT)
#undef OVRIN_DEFINE_INTERFACE_SLOT

uint TimerPeriodMilliseconds(double seconds) {
  // The negated test also sends NaN to 0, along with zero and negative periods.
  if (!(seconds > 0)) return 0;
  constexpr int mantissaBits = 53;
  int exponent = 0;
  double fraction = std::frexp(seconds, &exponent);
  // seconds = mantissa * 2^exponent exactly, the mantissa below 2^53, so its
  // product with 1000 stays below 2^63.
  uint64 mantissa = static_cast<uint64>(std::ldexp(fraction, mantissaBits));
  // Worked for 0.5: the fraction is 0.5 and the exponent 0, so the mantissa is 2^52 and the
  // exponent becomes -53; 1000 * 2^52 shifted right by 53 gives 500. The shift truncates, so a
  // period below one millisecond yields 0.
  exponent -= mantissaBits;
  uint64 product = mantissa * 1000;
  if (exponent >= 0) return UINT32_MAX;
  // Shifting a 64-bit value by 64 or more is undefined; the product is below 2^63, so the result
  // would be 0 anyway.
  if (-exponent >= 64) return 0;
  uint64 milliseconds = product >> -exponent;
  return milliseconds > UINT32_MAX ? UINT32_MAX : static_cast<uint>(milliseconds);
}

// Returns null when the class can't be declared. The name goes in through the "name" property that
// RegisterModule_Interface adds to the base class.
com::Class* RegisterInterface(com::Module* module, const char* className, const char* name,
                              const InterfaceBodies& bodies) {
  com::ClassRegistration platform =
      com::DeclareInterface(nullptr, className, "ovrin::gui::Interface", module);
  if (!platform.cls) return nullptr;
  platform.Fill(bodies);
  com::oClass_SetProperty(platform.cls, "name", com::ToClassValue(name));
  return platform.cls;
}

// ---- Labels with a hot key ----

namespace {

constexpr gfx::Color textModeHotKeyColor{0xFFFF55};

bool AtWordStart(const char* label, int position) {
  return position == 0 || label[position - 1] == ' ';
}

// The first word start whose letter, put in `letterCase`, is `c`; else the
// first `c` itself; -1 when neither is in the label.
int FindMark(const char* label, int length, char c, int (*letterCase)(int)) {
  for (int i = 0; i < length; i++)
    if (AtWordStart(label, i) && letterCase(static_cast<unsigned char>(label[i])) == c) return i;
  // This fallback compares exact case: `c` is already in the wanted case, but the label's letters
  // are not converted.
  const void* found = memchr(label, c, static_cast<size_t>(length));
  return found ? static_cast<int>(static_cast<const char*>(found) - label) : -1;
}

// Tries the capital first, then the unshifted character. In "Exit" with the X key no word starts
// with X and there is no capital X, so the second search finds the small x at 1. In "Save As" with
// the A key the word start at 5 wins over the a at 1. The result is a byte offset, or -1.
int HotKeyPosition(const char* label, int length, uint hotKey) {
  uint code = KeyCodeOf(hotKey);
  char plain = GetKeyCharacter(code, false);
  char shifted = GetKeyCharacter(code, true);
  // Only a letter uses its shifted form; a digit key keeps the digit, not the symbol above it.
  char c = isalpha(static_cast<unsigned char>(shifted)) ? shifted : plain;
  if (c != noKeyCharacter) {
    int position = FindMark(label, length, c, toupper);
    if (position >= 0) return position;
  }
  if (plain == noKeyCharacter) return -1;
  return FindMark(label, length, plain, tolower);
}

// Characters before `position`, the continuation bytes of UTF-8 not counted.
int CharactersBefore(const char* label, int position) {
  int count = 0;
  for (int i = 0; i < position; i++)
    if ((static_cast<unsigned char>(label[i]) & 0xC0) != 0x80) count++;
  return count;
}

// May still return null, so callers test the result before reading colours.
const SkinData* CurrentSkinData() {
  const SkinData* skin = GetSkinData(CurrentSkin());
  return skin ? skin : GetSkinData(class_Skin);
}

gfx::ColorAlpha Opaque(gfx::Color color) { return gfx::ColorAlpha::FromColor(255, color); }

void MarkHotKey(gfx::Surface* surface, int x, int y, const char* label, int position,
                bool disabled, bool textMode, const SkinData* skin) {
  if (textMode) {
    surface->SetForeground(Opaque(textModeHotKeyColor));
    // The position counts bytes while the screen counts cells, so a two-byte letter ahead of the
    // mark must move it by one cell only.
    surface->WriteText(x + CharactersBefore(label, position) * textCellWidth, y,
                       label + position, 1);
    return;
  }
  int before = 0, cw = 0, ch = 0;
  surface->TextExtent(label, position, &before, nullptr);
  surface->TextExtent(label + position, 1, &cw, &ch);
  if (disabled && skin) {
    surface->SetForeground(Opaque(skin->disabledBackColor));
    // The disabled underline is embossed like the text: this copy lies one pixel right and down.
    // With x 10, y 5, 20 pixels of text before the letter and a letter 7 by 12, it runs from 31 to
    // 37 at 17, the front line from 30 to 36 at 16.
    surface->HLine(x + before + 1, x + before + cw, y + ch);
    surface->SetForeground(Opaque(skin->disabledFrontColor));
  }
  surface->HLine(x + before, x + before + cw - 1, y + ch - 1);
}

}  // namespace

void DrawHotKeyText(gfx::Surface* surface, int x, int y, const char* text, uint hotKey) {
  DrawHotKeyTextDisabled(surface, x, y, text, hotKey, false);
}

// Text is "label", or "label", a tab and an accelerator. The accelerator is aligned to the
// surface's right edge, not to `x`: with a width of 200 and an accelerator 40 wide it starts at
// 145. Without skin data a disabled label is drawn once, in the foreground already set.
void DrawHotKeyTextDisabled(gfx::Surface* surface, int x, int y, const char* text, uint hotKey,
                            bool disabled) {
  if (!surface || !text) return;
  bool opacity = surface->textOpacity;
  bool textMode = TextMode();
  const SkinData* skin = CurrentSkinData();
  if (textMode && disabled) {
    if (skin) surface->SetForeground(Opaque(skin->disabledFrontColor));
    // Text mode shows the disabled state by colour alone; clearing the flag skips the offset
    // copies below, which would land in another cell.
    disabled = false;
  }
  const char* tab = strchr(text, '\t');
  int labelLength = tab ? static_cast<int>(tab - text) : static_cast<int>(strlen(text));
  const char* accelerator = tab ? tab + 1 : nullptr;
  int acceleratorLength = accelerator ? static_cast<int>(strlen(accelerator)) : 0;
  int tw = 0;
  if (accelerator) surface->TextExtent(accelerator, acceleratorLength, &tw, nullptr);
  if (disabled && skin) {
    surface->SetForeground(Opaque(skin->disabledBackColor));
    surface->WriteText(x + 1, y + 1, text, labelLength);
    if (accelerator)
      surface->WriteText(surface->width - tw - 14, y + 1, accelerator, acceleratorLength);
    surface->SetForeground(Opaque(skin->disabledFrontColor));
  }
  // The front copy is drawn without a background, which would otherwise cover the offset copy
  // beneath it; the surface's own setting is put back afterwards.
  surface->TextOpacity(false);
  surface->WriteText(x, y, text, labelLength);
  if (accelerator)
    surface->WriteText(surface->width - tw - 15, y, accelerator, acceleratorLength);
  surface->TextOpacity(opacity);
  if (KeyCodeOf(hotKey)) {
    // The search stops at the label's length, so a letter of the accelerator is never marked.
    int position = HotKeyPosition(text, labelLength, hotKey);
    if (position >= 0) MarkHotKey(surface, x, y, text, position, disabled, textMode, skin);
  }
}

}  // namespace ovrin::gui

using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

#define OVRIN_COUNT_OPERATION(name, declaration, ...) +1
// Each operation expands to +1, so a list that changes without interfaceOperationCount fails to
// compile.
static_assert(0 OVRIN_INTERFACE_OPERATIONS(OVRIN_COUNT_OPERATION) == interfaceOperationCount,
              "the platform interface has 39 operations");
#undef OVRIN_COUNT_OPERATION

// The operation's name serves both as the slot variable's suffix and, as a string, as the name to
// import.
#define OVRIN_IMPORT_INTERFACE_SLOT(name, declaration, ...) \
  ImportSlot(&interface_##name, "ovrin::gui::Interface", #name),
const ImportDecl interfaceImports[] = {OVRIN_INTERFACE_OPERATIONS(OVRIN_IMPORT_INTERFACE_SLOT)};
#undef OVRIN_IMPORT_INTERFACE_SLOT

}  // namespace

void RegisterModule_Interface(Module* module) {
  ClassRegistration platform =
      DeclareInterface<InterfaceData>(&class_Interface, "ovrin::gui::Interface", "", module);
  if (!platform.cls) return;
  // Default-constructed bodies go with the base's slots; a derived class brings its own through
  // RegisterInterface.
  platform.DeclareSlots(InterfaceBodies{});
  AddClassDataProperty<&InterfaceData::name>(platform.cls, "name", "char *");
  ClassRegistration joystick = DeclareRecord<Joystick>(structClass, "ovrin::gui::Joystick", module);
  AddDataMembers(joystick.cls, {
      OVRIN_MEMBER(Joystick, x, "int"),
      OVRIN_MEMBER(Joystick, y, "int"),
      OVRIN_MEMBER(Joystick, z, "int"),
      OVRIN_MEMBER(Joystick, rx, "int"),
      OVRIN_MEMBER(Joystick, ry, "int"),
      OVRIN_MEMBER(Joystick, rz, "int"),
      OVRIN_MEMBER(Joystick, buttons, "uint"),
  });
  DeclareImports(module, interfaceImports);
}

void UnregisterModule_Interface(Module* module) {
  ForgetImports(module, interfaceImports);
  // The class pointer is cleared only for a module that belongs to the program; unregistering
  // another one leaves it set.
  if (BelongsToProgram(module)) class_Interface = nullptr;
}
