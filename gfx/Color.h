// The colour types: packed integers in the layouts the pixel formats store,
// floating-point colours for lighting and materials, and the HSV, CIE Lab
// and CMYK spaces, which all convert through ColorRGB.
//
// Colours travel through the graphics core as 32-bit ColorAlpha values with
// alpha in the top byte. Each packed type is one integer, laid out exactly as
// the pixels of its format, so a value can be written to a frame buffer as is.
//
// The runtime registers every conversion below as an unnamed conversion
// property, so that a value of one type assigned to another converts. A
// property's getter converts from the type it is registered on, its setter
// back. Bit classes (the packed types) pass and return their integer by
// value; structs pass by address and return through an out pointer, so that:
//   Color -> ColorAlpha:  get ColorAlpha(Color),        set Color(ColorAlpha)
//   Color -> ColorRGB:    get void(Color, ColorRGB*),   set Color(const ColorRGB*)
//   ColorRGB -> Color:    get Color(const ColorRGB*),   set void(ColorRGB*, Color)
//   ColorHSV -> ColorRGB: get void(const ColorHSV*, ColorRGB*),
//                         set void(ColorHSV*, const ColorRGB*)
#pragma once

#include <cstddef>

#include "com/forward.h"
#include "com/ovrin.h"
#include "gfx/forward.h"
#include "sys/units.h"

namespace ovrin::gfx {

// 0x00RRGGBB. The top byte is no part of the colour.
struct Color {
  uint value;

  static constexpr Color FromRGB(byte r, byte g, byte b) {
    return {uint(r) << 16 | uint(g) << 8 | b};
  }
  constexpr byte r() const { return byte(value >> 16); }
  constexpr byte g() const { return byte(value >> 8); }
  constexpr byte b() const { return byte(value); }
};

// 0xAARRGGBB, the pixel value of pixelFormat888.
struct ColorAlpha {
  uint value;

  static constexpr ColorAlpha FromColor(byte a, Color color) {
    return {uint(a) << 24 | (color.value & 0xFFFFFF)};
  }
  constexpr byte a() const { return byte(value >> 24); }
  constexpr Color color() const { return {value & 0xFFFFFF}; }
};

// 0xAABBGGRR, the pixel value of pixelFormatRGBA.
struct ColorRGBA {
  uint value;

  static constexpr ColorRGBA FromRGBA(byte r, byte g, byte b, byte a) {
    return {uint(a) << 24 | uint(b) << 16 | uint(g) << 8 | r};
  }
  constexpr byte r() const { return byte(value); }
  constexpr byte g() const { return byte(value >> 8); }
  constexpr byte b() const { return byte(value >> 16); }
  constexpr byte a() const { return byte(value >> 24); }
};

// rrrrrggggggbbbbb
struct Color565 {
  uint16 value;

  constexpr byte r() const { return byte(value >> 11 & 0x1F); }
  constexpr byte g() const { return byte(value >> 5 & 0x3F); }
  constexpr byte b() const { return byte(value & 0x1F); }
};

// 0rrrrrgggggbbbbb
struct Color555 {
  uint16 value;

  constexpr byte r() const { return byte(value >> 10 & 0x1F); }
  constexpr byte g() const { return byte(value >> 5 & 0x1F); }
  constexpr byte b() const { return byte(value & 0x1F); }
};

// 0000rrrrggggbbbb
struct Color444 {
  uint16 value;

  constexpr byte r() const { return byte(value >> 8 & 0xF); }
  constexpr byte g() const { return byte(value >> 4 & 0xF); }
  constexpr byte b() const { return byte(value & 0xF); }
};

static_assert(sizeof(Color) == 4 && sizeof(ColorAlpha) == 4 && sizeof(ColorRGBA) == 4,
              "the 24- and 32-bit colours are one 32-bit integer");
static_assert(sizeof(Color565) == 2 && sizeof(Color555) == 2 && sizeof(Color444) == 2,
              "the 16-bit colours are one 16-bit integer");

// Channels from 0 to 1.
struct ColorRGB {
  float r;
  float g;
  float b;
};

// The hue is an angle like every Degrees value, held in radians and read as
// 0 to 360 degrees; saturation and value are percentages.
struct ColorHSV {
  sys::Degrees h;
  float s;
  float v;
};

// CIE L*a*b* with a D65 white.
struct ColorLab {
  float l;
  float a;
  float b;
};

// Percentages.
struct ColorCMYK {
  float c;
  float m;
  float y;
  float k;
};

static_assert(sizeof(ColorRGB) == 12 && offsetof(ColorRGB, g) == 4 && offsetof(ColorRGB, b) == 8,
              "ColorRGB is three floats in registered order");
static_assert(sizeof(ColorHSV) == 16 && offsetof(ColorHSV, s) == 8 && offsetof(ColorHSV, v) == 12,
              "ColorHSV is a double hue and two floats");
static_assert(sizeof(ColorLab) == 12 && offsetof(ColorLab, a) == 4 && offsetof(ColorLab, b) == 8,
              "ColorLab is three floats in registered order");
static_assert(sizeof(ColorCMYK) == 16 && offsetof(ColorCMYK, m) == 4 &&
                  offsetof(ColorCMYK, y) == 8 && offsetof(ColorCMYK, k) == 12,
              "ColorCMYK is four floats in registered order");

// ---- Conversions ----

// Channels divided by 255.
ColorRGB ColorRGBFromColor(Color color);
// Channels times 255, truncated, low 8 bits kept: 1.5 wraps to 0x7E.
Color ColorFromColorRGB(ColorRGB rgb);

ColorAlpha ColorAlphaFromColor(Color color);  // opaque
Color ColorFromColorAlpha(ColorAlpha color);  // alpha dropped

ColorRGBA ColorRGBAFromColorAlpha(ColorAlpha color);
ColorAlpha ColorAlphaFromColorRGBA(ColorRGBA color);
ColorRGBA ColorRGBAFromColor(Color color);  // opaque
Color ColorFromColorRGBA(ColorRGBA color);  // alpha dropped

// Widening leaves the low bits of each channel zero; narrowing keeps the top bits.
Color ColorFromColor565(Color565 color);
Color565 Color565FromColor(Color color);
Color ColorFromColor555(Color555 color);
Color555 Color555FromColor(Color color);
Color ColorFromColor444(Color444 color);
Color444 Color444FromColor(Color color);

// Hues outside 0 to 360 degrees go round the circle again.
ColorRGB ColorRGBFromColorHSV(ColorHSV hsv);
ColorHSV ColorHSVFromColorRGB(ColorRGB rgb);
ColorRGB ColorRGBFromColorLab(ColorLab lab);
ColorLab ColorLabFromColorRGB(ColorRGB rgb);
ColorRGB ColorRGBFromColorCMYK(ColorCMYK cmyk);
ColorCMYK ColorCMYKFromColorRGB(ColorRGB rgb);

// ---- Text forms ----

// The DefinedColor name of the colour, else its SystemColor name, else
// "r = R, g = G, b = B". Names come from the registered enumerations'
// own text form, so a null or false needClass capitalises them.
char* Color_OnGetString(com::Class* type, const Color* value, char* tempString, void* fieldData,
                        bool32* needClass);
// A DefinedColor or SystemColor name in any letter case, else the member
// syntax of bit classes ("r = 1, g = 2, b = 3", "1, 2, 3"), which merges the
// channels it names into *value. False for a null text, a value that is no
// number, a member that Color lacks, and more values than channels.
bool Color_OnGetDataFromString(com::Class* type, Color* value, const char* string);

}  // namespace ovrin::gfx
