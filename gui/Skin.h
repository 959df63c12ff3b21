// The skin base: a class-level look provider found by its class property
// "name". A skin class is declared with DeclareSkin below, which derives it
// from Skin and sets its name and text mode; the application applies the one
// whose text mode matches the display.
#pragma once

#include "com/instance.h"
#include "com/registration.h"
#include "gfx/Color.h"
#include "gfx/forward.h"
#include "gui/forward.h"
#include "sys/units.h"

namespace ovrin::gui {

extern com::Class* class_Skin;

// The class data of Skin, one copy in every skin class.
struct SkinData {
  static constexpr com::Class* const* declaredBy = &class_Skin;

  const char* name;  // not copied: skins set it from a literal
  bool32 textMode;
  gfx::Color selectionColor;
  gfx::Color disabledBackColor;
  gfx::Color disabledFrontColor;
};

static_assert(sizeof(SkinData) == 20, "Skin has five words of class data");

// The class-level operations of a skin, in slot order. Slots 3 to 8 and 11
// are declared for the record only: a skin gives windows that behaviour
// through its Window companion class, whose methods of the same names
// replace the Window methods while the skin is applied.
#define OVRIN_SKIN_OPERATIONS(OP)                                                              \
  OP(SystemFont, "ovrin::gfx::FontResource ::SystemFont()", gfx::FontResource*())               \
  OP(CaptionFont, "ovrin::gfx::FontResource ::CaptionFont()", gfx::FontResource*())             \
  OP(GetDecorationsSize,                                                                       \
     "void ::GetDecorationsSize(ovrin::gui::Window window, ovrin::sys::MinMaxValue * w, "      \
     "ovrin::sys::MinMaxValue * h)",                                                           \
     void(Window*, sys::MinMaxValue*, sys::MinMaxValue*))                                      \
  OP(SetWindowMinimum,                                                                         \
     "void ::SetWindowMinimum(ovrin::gui::Window window, ovrin::sys::MinMaxValue * mw, "       \
     "ovrin::sys::MinMaxValue * mh)",                                                          \
     void(Window*, sys::MinMaxValue*, sys::MinMaxValue*))                                      \
  OP(SetWindowArea,                                                                            \
     "void ::SetWindowArea(ovrin::gui::Window window, int * x, int * y, "                      \
     "ovrin::sys::MinMaxValue * w, ovrin::sys::MinMaxValue * h, ovrin::sys::MinMaxValue * cw, " \
     "ovrin::sys::MinMaxValue * ch)",                                                          \
     void(Window*, int*, int*, sys::MinMaxValue*, sys::MinMaxValue*, sys::MinMaxValue*,        \
          sys::MinMaxValue*))                                                                  \
  OP(ShowDecorations,                                                                          \
     "void ::ShowDecorations(void * captionFont, ovrin::gfx::Surface surface, "                \
     "ovrin::gui::Window window, char * name, bool active, bool moving)",                      \
     void(void*, gfx::Surface*, Window*, char*, bool, bool))                                   \
  OP(IsMouseMoving, "bool ::IsMouseMoving(ovrin::gui::Window window, int x, int y, int w, int h)", \
     bool(Window*, int, int, int, int))                                                        \
  OP(IsMouseResizing,                                                                          \
     "bool ::IsMouseResizing(ovrin::gui::Window window, int x, int y, int w, int h, "          \
     "bool * resizeX, bool * resizeY, bool * resizeEndX, bool * resizeEndY)",                  \
     bool(Window*, int, int, int, int, bool32*, bool32*, bool32*, bool32*))                    \
  OP(CursorsBitmaps,                                                                           \
     "char * ::CursorsBitmaps(unsigned int id, int * hotSpotX, int * hotSpotY, "               \
     "byte ** paletteShades)",                                                                 \
     const char*(uint, int*, int*, byte**))                                                    \
  OP(GetBitmap, "ovrin::gfx::BitmapResource ::GetBitmap(ovrin::gui::SkinBitmap bitmap)",        \
     gfx::BitmapResource*(int))                                                                \
  OP(UpdateNonClient, "void ::UpdateNonClient(void * window)", void(void*))                    \
  OP(VerticalSBW, "int ::VerticalSBW()", int())                                                \
  OP(HorizontalSBH, "int ::HorizontalSBH()", int())

// One typed slot per operation, called on the skin class:
// skin_VerticalSBW.OfClass(guiApp->currentSkin).
#define OVRIN_DECLARE_SKIN_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> skin_##name;
OVRIN_SKIN_OPERATIONS(OVRIN_DECLARE_SKIN_SLOT)
#undef OVRIN_DECLARE_SKIN_SLOT

// The bodies a skin class fills: SkinBodies bodies; bodies.VerticalSBW = ...;
// skinClass.Fill(bodies);
OVRIN_SLOT_BODIES(SkinBodies, OVRIN_SKIN_OPERATIONS)

// Whether a skin draws for a character-cell display (its "textMode").
enum class SkinMode : bool { graphics = false, text = true };

// Declares the skin class `className`, derived from Skin, with the
// operations of `bodies` (the others keep Skin's) and its class properties
// "name" and "textMode"; a skin sets its colours on the result. Declared
// before Skin itself is, as the runtime module's order has it, the values
// wait for Skin's class properties. The class is null on a redefinition:
//
//   SkinBodies bodies;
//   bodies.VerticalSBW = ScrollBarBreadth;
//   ClassRegistration skin = DeclareSkin("ovrin::gui::skins::WindowsSkin", "Windows",
//                                        SkinMode::graphics, bodies, module);
//   oClass_SetProperty(skin.cls, "selectionColor", 0x0A246A);
com::ClassRegistration DeclareSkin(const char* className, const char* name, SkinMode mode,
                                   const SkinBodies& bodies, com::Module* module);

// Applies the skin called `name` to `cls` and every class derived from it:
// each class's live table becomes a copy of its table as registered (kept
// as its unskinned table) with the skin's companion entries ("<name>Skin_<
// class name>") and, below the top call, its base's skinned entries wherever
// it does not override the slot itself. Called with the Window class and a
// null `parentTable`, after UnapplySkin.
void ApplySkin(com::Class* cls, const char* name, void** parentTable);
// Gives `cls` and every class derived from it back their unskinned tables.
void UnapplySkin(com::Class* cls);

// A window shares its class's live table, or has one of its own after a
// per-instance override. These bring it in line with its class once the
// class is skinned or about to be unskinned: the shared table is swapped,
// and in a table of its own every entry the window did not override itself
// is. A window must not keep a skinned table that UnapplySkin then frees.
void TakeUnskinnedEntries(Window* window);
// Only while the application has a current skin.
void TakeSkinnedEntries(Window* window);
// The same for a window and every window below it; null does nothing.
void TakeUnskinnedEntriesBelow(Window* window);
void TakeSkinnedEntriesBelow(Window* window);
// The window's table is one its class shares (live or unskinned), not its own.
bool SharesClassTable(const Window* window);

// SkinBitmap: the frame-button images a skin names.
enum SkinBitmap : int32_t { minimizeBitmap = 0, maximizeBitmap = 1, restoreBitmap = 2, closeBitmap = 3 };

// The Skin part of a class's data; null for a class that is not a skin.
inline SkinData* GetSkinData(com::Class* skin) { return com::ClassData<SkinData>(skin); }
// The first class derived from Skin, in registration order, named `name`
// byte for byte; null when none is.
com::Class* FindSkin(const char* name);

}  // namespace ovrin::gui

