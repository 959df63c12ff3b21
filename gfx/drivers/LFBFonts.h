// The software driver's font engine: TrueType faces opened once per process
// through the runtime's File layer, rendered by FreeType into glyph atlases of
// 128 characters each, and drawn glyph by glyph with the surface driver's Blit.
// The OpenGL and Direct3D drivers forward their font operations here and draw
// the same atlases as textures.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/Display.h"
#include "gfx/forward.h"
#include "sys/BTNode.h"
#include "sys/BinaryTree.h"
#include "sys/String.h"

struct FT_FaceRec_;

namespace ovrin::gfx::drivers {

// A font is its main face and up to nine fallbacks from the font-link list.
constexpr int maxFontFaces = 10;
// Characters per glyph pack and atlas.
constexpr int glyphsPerPack = 128;

struct GlyphInfo {
  int ax;  // advance, 26.6 fixed point
  int ay;
  int x;  // top-left of the glyph's cell in the atlas
  int y;
  int w;  // glyph bitmap size in pixels
  int h;
  int left;  // bitmap offset from the pen position
  int top;   // offset of the bitmap's first row from the text's top
};

static_assert(sizeof(GlyphInfo) == 32, "GlyphInfo is eight ints in registered order");

// One opened font file, a node of the process-wide cache keyed by its path.
struct FontEntry : sys::BTNode {
  FT_FaceRec_* face;
  int used;  // fontEntries slots of live fonts holding this entry
};

OVRIN_ASSERT_LAYOUT(offsetof(FontEntry, face) == 20 && sizeof(FontEntry) == 28,
                    "FontEntry is a tree node, the face and its use count");

// The glyphs of characters key to key + 127, in one atlas bitmap.
struct GlyphPack : sys::BTNode {
  GlyphInfo glyphs[256];  // entries 0-127 are filled
  Bitmap* bitmap;

  void Render(Font* font, DisplaySystem* displaySystem);
};

OVRIN_ASSERT_LAYOUT(offsetof(GlyphPack, glyphs) == 20 && offsetof(GlyphPack, bitmap) == 8212 &&
                        sizeof(GlyphPack) == 8216,
                    "GlyphPack is a tree node, 256 glyph records and the atlas");

struct Font {
  sys::BinaryTree glyphPacks;  // packs from character 128 up, keyed by first character
  GlyphPack asciiPack;         // characters 0-127, rendered by LoadFont
  FontEntry* fontEntries[maxFontFaces];  // main face first; unused slots null
  float size;                            // points
  bool32 fakeItalic;                     // italic made by shearing
  int height;                            // line height in pixels
};

OVRIN_ASSERT_LAYOUT(offsetof(Font, asciiPack) == 16 && offsetof(Font, fontEntries) == 8232 &&
                        offsetof(Font, size) == 8272 && offsetof(Font, height) == 8280 &&
                        sizeof(Font) == 8284,
                    "Font fields in registered order");

// What the system font enumeration hands back.
struct FontData {
  char fileName[sys::MAX_FILENAME];
  FontFlags flags;
};

OVRIN_ASSERT_LAYOUT(offsetof(FontData, flags) == 276 && sizeof(FontData) == 280,
                    "FontData is the file name buffer and the flags");

// The driver's six font operations (display-driver slots LoadFont, UnloadFont,
// TextFont, WriteText, TextExtent and FontExtent).
Font* LFBLoadFont(DisplaySystem* displaySystem, const char* faceName, float size,
                  FontFlags flags);
void LFBUnloadFont(DisplaySystem* displaySystem, Font* font);
void LFBTextFont(Display* display, Surface* surface, Font* font);
void LFBWriteText(Display* display, Surface* surface, int x, int y, const char* text, int len);
void LFBTextExtent(Display* display, Surface* surface, const char* text, int len, int* width,
                   int* height);
void LFBFontExtent(DisplaySystem* displaySystem, Font* font, const char* text, int len,
                   int* width, int* height);

// The pack holding character c, made and rendered on first use; null only
// when the pack cannot be allocated.
GlyphPack* FindGlyphPack(Font* font, uint c, DisplaySystem* displaySystem);

// Faces open in this process, for checks that files are opened once and
// closed with their last font.
int OpenFontFaces();

// Registers the font records and sets the six font bodies of the driver's
// `bodies`; called from the software driver's registration routine before it
// declares the driver.
void RegisterLFBFonts(DisplayDriverBodies* bodies, com::Module* module);
void UnregisterLFBFonts(com::Module* module);

}  // namespace ovrin::gfx::drivers
