/*
 * Converts colours between packed integer formats and floating-point colour spaces, and gives the
 * Color class its text form, parser and list display. Color is the hub of the packed formats and
 * ColorRGB that of HSV, Lab and CMYK, so going from HSV to 565 passes through ColorRGB and Color.
 * Names come from two tables that are also registered as enumerations, and the pointers to those
 * enumerations link registration with text output. Drawing and fallback parsing use imported
 * functions that may be unset, which is checked before each call.
 */
#include "gfx/Color.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::gfx {

namespace {

// The low 8 bits of the value truncated toward zero. A float beyond the int
// range is a multiple of 256, so its low byte is 0; so is NaN's, which names
// no number.
byte LowByteOfTruncated(float value) {
  // The negated comparison also catches NaN, for which every ordering test is false. Casting such
  // a value to int would be undefined behaviour.
  if (!(std::fabs(value) < 2147483648.0f)) return 0;
  return byte(static_cast<int>(value));
}

byte ByteOfChannel(float channel) { return LowByteOfTruncated(channel * 255.0f); }

// NaN fails both comparisons and passes through unchanged; ByteOfChannel later turns it into 0.
float Clamped(float channel) { return channel < 0 ? 0 : channel > 1 ? 1 : channel; }

ColorRGB ClampedRGB(ColorRGB rgb) { return {Clamped(rgb.r), Clamped(rgb.g), Clamped(rgb.b)}; }

// Exchanges bits 0 to 7 with bits 16 to 23 and keeps the other two bytes: 0x80112233 becomes
// 0x80332211. Applying it twice restores the value, so it serves both directions.
uint SwapRedAndBlue(uint value) {
  return (value & 0xFF00FF00) | (value >> 16 & 0xFF) | (value & 0xFF) << 16;
}

// The hue's sector of the colour circle, from 0 up to (not including) 6.
float HueSector(sys::Degrees hue) {
  // The argument is held in radians. A hue of 390 degrees gives 6.5 and wraps to 0.5; one of -30
  // gives -0.5, which the next line lifts to 5.5.
  float sector = std::fmod(float(sys::DegreesFromRadians(hue)) / 60.0f, 6.0f);
  if (sector < 0) sector += 6;
  // Adding 6 to a tiny negative remainder can round to exactly 6, which would name a seventh
  // sector. That case becomes 0, and so does NaN, because its comparison is false.
  return sector < 6 ? sector : 0;
}

// sRGB's transfer curve and its inverse. Both have the straight segment
// near black, so that black is L 0 and dark colours come back as they went.
float Linearized(float channel) {
  if (channel <= 0.04045f) return channel / 12.92f;
  return float(std::pow((double(channel) + 0.055) / 1.055, 2.4));
}

float Encoded(float linear) {
  // Negative input, which Lab colours outside the RGB range produce, also takes this straight
  // segment. It stays negative for the clamp and never reaches pow, which would return NaN.
  if (linear <= 0.00304f) return 12.92f * linear;
  return 1.055f * float(std::pow(double(linear), 1 / 2.4)) - 0.055f;
}

// The lightness function of CIE Lab and its inverse.
constexpr float labEpsilon = 0.008856f;
// The slope of L near black, where L is 903.3 times y. At labEpsilon that gives about 7.9996, the
// limit ColorRGBFromColorLab tests for.
constexpr float labKappa = 903.3f;

// Cube root above labEpsilon, a straight line below it. The two meet at about 0.20689, the value
// at which LabInverseF switches back. The constant 0.13793103 is 16/116.
float LabF(float t) {
  if (t <= labEpsilon) return 7.787f * t + 0.13793103f;
  return float(std::pow(double(t), double(1.0f / 3.0f)));
}

float LabInverseF(float f) {
  if (f <= 0.206893f) return (f * 116 - 16) / labKappa;
  return f * f * f;
}

// X and Z of the reference white, whose Y is 1. They equal the sums of the X and Z coefficient
// rows in ColorLabFromColorRGB, so RGB white scales to 1, 1, 1 and comes out with a and b at
// practically 0.
constexpr float whiteX = 0.950456f;
constexpr float whiteZ = 1.088754f;

}  // namespace

// ---- Conversions ----

ColorRGB ColorRGBFromColor(Color color) {
  return {color.r() / 255.0f, color.g() / 255.0f, color.b() / 255.0f};
}

Color ColorFromColorRGB(ColorRGB rgb) {
  return Color::FromRGB(ByteOfChannel(rgb.r), ByteOfChannel(rgb.g), ByteOfChannel(rgb.b));
}

ColorAlpha ColorAlphaFromColor(Color color) { return ColorAlpha::FromColor(255, color); }
Color ColorFromColorAlpha(ColorAlpha color) { return color.color(); }

ColorRGBA ColorRGBAFromColorAlpha(ColorAlpha color) { return {SwapRedAndBlue(color.value)}; }
ColorAlpha ColorAlphaFromColorRGBA(ColorRGBA color) { return {SwapRedAndBlue(color.value)}; }
// The top byte of a Color carries no channel, so it is masked off before alpha is set to 255. Red
// 0xFF0000 becomes 0xFF0000FF, with red now in the lowest byte.
ColorRGBA ColorRGBAFromColor(Color color) {
  return {SwapRedAndBlue(color.value & 0xFFFFFF) | 0xFF000000};
}
Color ColorFromColorRGBA(ColorRGBA color) { return {SwapRedAndBlue(color.value) & 0xFFFFFF}; }

// Widening shifts zeros into the low bits, so full 565 white comes back as 248, 252, 248 and not
// as 255 throughout. Packing that result again gives the same 565 value.
Color ColorFromColor565(Color565 color) {
  return Color::FromRGB(color.r() << 3, color.g() << 2, color.b() << 3);
}
// Drops the low bits without rounding. For 0xFFA500 red 255 becomes 31, green 165 becomes 41 and
// blue stays 0, which packs to 0xFD20.
Color565 Color565FromColor(Color color) {
  return {uint16((color.r() >> 3) << 11 | (color.g() >> 2) << 5 | color.b() >> 3)};
}
Color ColorFromColor555(Color555 color) {
  return Color::FromRGB(color.r() << 3, color.g() << 3, color.b() << 3);
}
// Five bits per channel fill bits 0 to 14, so the top bit stays 0: 0xFFA500 packs to 0x7E80.
Color555 Color555FromColor(Color color) {
  return {uint16((color.r() >> 3) << 10 | (color.g() >> 3) << 5 | color.b() >> 3)};
}
Color ColorFromColor444(Color444 color) {
  return Color::FromRGB(color.r() << 4, color.g() << 4, color.b() << 4);
}
// Keeps the high four bits of each channel and leaves the top four bits of the result 0: 0xFFA500
// packs to 0x0FA0.
Color444 Color444FromColor(Color color) {
  return {uint16((color.r() >> 4) << 8 | (color.g() >> 4) << 4 | color.b() >> 4)};
}

// Takes s and v in percent. Hue 30 with s and v at 100 gives sector 0.5, hence p = 0 and t = 0.5,
// and the result is 1, 0.5, 0.
ColorRGB ColorRGBFromColorHSV(ColorHSV hsv) {
  float sector = HueSector(hsv.h);
  float s = hsv.s / 100, v = hsv.v / 100;
  int i = int(sector);
  float f = sector - i;
  float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  // Within a sector one channel stays at v, one at p, and the third moves between them: t rises, q
  // falls. HueSector keeps i in 0 to 5, so the default branch is sector 5.
  switch (i) {
    case 0: return ClampedRGB({v, t, p});
    case 1: return ClampedRGB({q, v, p});
    case 2: return ClampedRGB({p, v, t});
    case 3: return ClampedRGB({p, q, v});
    case 4: return ClampedRGB({t, p, v});
    default: return ClampedRGB({v, p, q});
  }
}

ColorHSV ColorHSVFromColorRGB(ColorRGB rgb) {
  float max = std::max({rgb.r, rgb.g, rgb.b});
  float d = max - std::min({rgb.r, rgb.g, rgb.b});
  float h = 0, s = 0;
  // Greys have no spread between channels, so hue and saturation stay 0 and the divisions by d are
  // skipped.
  if (d != 0) {
    s = d / max;
    float dr = (max - rgb.r) / d, dg = (max - rgb.g) / d, db = (max - rgb.b) / d;
    // The comparison may be exact because max is a copy of one of the channels. The largest
    // channel sets the base sector, 0, 2 or 4, and the other two shift it by at most 1 either way.
    if (rgb.r == max)
      h = db - dg;
    else if (rgb.g == max)
      h = 2 + dr - db;
    else
      h = 4 + dg - dr;
    // Hues just below red come out negative: 1, 0, 0.5 gives -0.5, which becomes 5.5 and so 330
    // degrees.
    if (h < 0) h += 6;
  }
  return {sys::DegreesToRadians(h * 60), s * 100, max * 100};
}

ColorRGB ColorRGBFromColorLab(ColorLab lab) {
  float l = lab.l;
  // Recovers y from l alone, on the straight part for dark colours and by cubing otherwise. An l
  // of 100 gives 116/116 cubed, which is 1.
  float y = l <= 7.999625f ? l / labKappa : LabInverseF((l + 16) / 116);
  float fy = y <= labEpsilon ? (y * labKappa + 16) / 116 : (l + 16) / 116;
  // The a and b axes are offsets from fy, scaled by 500 and 200. Undoing them gives x and z
  // relative to white, so each is multiplied by its white value.
  float x = LabInverseF(lab.a / 500 + fy) * whiteX;
  float z = LabInverseF(fy - lab.b / 200) * whiteZ;
  ColorRGB linear = {3.240479f * x - 1.53715f * y - 0.498535f * z,
                     -0.969256f * x + 1.875992f * y + 0.041556f * z,
                     0.055648f * x - 0.204043f * y + 1.057311f * z};
  // Many Lab values lie outside what RGB can show, so the encoded channels are clamped and such
  // colours do not survive a round trip.
  return ClampedRGB({Encoded(linear.r), Encoded(linear.g), Encoded(linear.b)});
}

ColorLab ColorLabFromColorRGB(ColorRGB rgb) {
  float r = Linearized(rgb.r), g = Linearized(rgb.g), b = Linearized(rgb.b);
  float x = (0.412453f * r + 0.35758f * g + 0.180423f * b) / whiteX;
  // Needs no division by a white value, because the three weights already add up to 1.
  float y = 0.212671f * r + 0.71516f * g + 0.072169f * b;
  float z = (0.019334f * r + 0.119193f * g + 0.950227f * b) / whiteZ;
  float fy = LabF(y);
  float l = y <= labEpsilon ? labKappa * y : 116 * fy - 16;
  // For black all three LabF values are the same 0.13793103, so a and b are 0 as well as l.
  return {l, 500 * (LabF(x) - fy), 200 * (fy - LabF(z))};
}

ColorRGB ColorRGBFromColorCMYK(ColorCMYK cmyk) {
  float k = cmyk.k / 100;
  // Black covers first and the ink takes its share of what remains. With k at 20 and an ink at 50
  // the channel is 1 - (0.2 + 0.8 * 0.5), which is 0.4.
  auto channel = [k](float ink) { return Clamped(1 - (k + (1 - k) * ink / 100)); };
  return {channel(cmyk.c), channel(cmyk.m), channel(cmyk.y)};
}

ColorCMYK ColorCMYKFromColorRGB(ColorRGB rgb) {
  float c = 1 - rgb.r, m = 1 - rgb.g, y = 1 - rgb.b;
  float k = std::min({c, m, y});
  // Pure black would make 1 - k zero and the division in ink meaningless, so it is returned as
  // black ink alone.
  if (k == 1) return {0, 0, 0, 100};
  // Removes the part that black already covers. For 0.4, 0.8, 0.8 the amounts are 0.6, 0.2, 0.2
  // and k is 0.2, so cyan is 0.4 / 0.8, or 50 percent.
  auto ink = [k](float amount) { return (amount - k) / (1 - k) * 100; };
  return {ink(c), ink(m), ink(y), k * 100};
}

}  // namespace ovrin::gfx

using namespace ovrin::com;
using namespace ovrin::gfx;
using ovrin::uint;

namespace {

struct NamedColor {
  const char* name;
  // Laid out as 0xRRGGBB with the top byte 0, so the parser can store it in a Color as it is.
  uint value;
};

// In registration order, which is also the order the text form prefers
// among names sharing a value.
const NamedColor definedColors[] = {
    {"black", 0x000000},
    {"dimGray", 0x696969},
    {"gray", 0x808080},
    {"darkGray", 0xA9A9A5},
    {"silver", 0xC0C0C0},
    {"lightGray", 0xD3D3D3},
    {"gainsboro", 0xDCDCDC},
    {"whiteSmoke", 0xF5F5F5},
    {"white", 0xFFFFFF},
    {"rosyBrown", 0xBC8F8F},
    {"indianRed", 0xCD5C5C},
    {"brown", 0xA52A2A},
    {"fireBrick", 0xB22222},
    {"lightCoral", 0xF08080},
    {"maroon", 0x800000},
    {"darkRed", 0x8B0000},
    {"red", 0xFF0000},
    {"snow", 0xFFFAFA},
    {"mistyRose", 0xFFE4E1},
    {"salmon", 0xFA8072},
    {"tomato", 0xFF6347},
    {"darkSalmon", 0xE9967A},
    {"coral", 0xFF7F50},
    {"orangeRed", 0xFF4500},
    {"lightSalmon", 0xFFA07A},
    {"sienna", 0xA0522D},
    {"seaShell", 0xFFF5EE},
    {"chocolate", 0xD2691E},
    {"saddleBrown", 0x8B4513},
    {"sandyBrown", 0xF4A460},
    {"peachPuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"linen", 0xFAF0E6},
    {"bisque", 0xFFE4C4},
    {"darkOrange", 0xFF8C00},
    {"burlyWood", 0xDEB887},
    {"tan", 0xD2B48C},
    {"antiqueWhite", 0xFAEBD7},
    {"navajoWhite", 0xFFDEAD},
    {"blanchedAlmond", 0xFFEBCD},
    {"papayaWhip", 0xFFEFD5},
    {"mocassin", 0xFFE4B5},
    {"orange", 0xFFA500},
    {"wheat", 0xF5DEB3},
    {"oldLace", 0xFDF5E6},
    {"floralWhite", 0xFFFAF0},
    {"darkGoldenrod", 0xB8860B},
    {"goldenrod", 0xDAA520},
    {"cornsilk", 0xFFF8DC},
    {"gold", 0xFFD700},
    {"khaki", 0xF0E68C},
    {"lemonChiffon", 0xFFFACD},
    {"paleGoldenrod", 0xEEE8AA},
    {"darkKhaki", 0xBDB76B},
    {"beige", 0xF5F5DC},
    {"lightGoldenRodYellow", 0xFAFAD2},
    {"olive", 0x808000},
    {"yellow", 0xFFFF00},
    {"lightYellow", 0xFFFFE0},
    {"ivory", 0xFFFFF0},
    {"oliveDrab", 0x6B8E23},
    {"yellowGreen", 0x9ACD32},
    {"darkOliveGreen", 0x556B2F},
    {"greenYellow", 0xADFF2F},
    {"chartreuse", 0x7FFF00},
    {"lawnGreen", 0x7CFC00},
    {"darkSeaGreen", 0x8FBC8B},
    {"forestGreen", 0x228B22},
    {"limeGreen", 0x32CD32},
    {"lightGreen", 0x90EE90},
    {"paleGreen", 0x98FB98},
    {"darkGreen", 0x006400},
    {"green", 0x008000},
    {"lime", 0x00FF00},
    {"honeyDew", 0xF0FFF0},
    {"seaGreen", 0x2E8B57},
    {"mediumSeaGreen", 0x3CB371},
    {"springGreen", 0x00FF7F},
    {"mintCream", 0xF5FFFA},
    {"mediumSpringGreen", 0x00FA9A},
    {"mediumAquaMarine", 0x66CDAA},
    {"aquamarine", 0x7FFFD4},
    {"turquoise", 0x40E0D0},
    {"lightSeaGreen", 0x20B2AA},
    {"mediumTurquoise", 0x48D1CC},
    {"darkSlateGray", 0x2F4F4F},
    {"paleTurquoise", 0xAFEEEE},
    {"teal", 0x008080},
    {"darkCyan", 0x008B8B},
    {"aqua", 0x00FFFF},
    {"cyan", 0x00FFFF},
    {"lightCyan", 0xE0FFFF},
    {"azure", 0xF0FFFF},
    {"darkTurquoise", 0x00CED1},
    {"cadetBlue", 0x5F9EA0},
    {"powderBlue", 0xB0E0E6},
    {"lightBlue", 0xADD8E6},
    {"deepSkyBlue", 0x00BFFF},
    {"skyBlue", 0x87CEEB},
    {"lightSkyBlue", 0x87CEFA},
    {"steelBlue", 0x4682B4},
    {"aliceBlue", 0xF0F8FF},
    {"dodgerBlue", 0x1E90FF},
    {"slateGray", 0x708090},
    {"lightSlateGray", 0x778899},
    {"lightSteelBlue", 0xB0C4DE},
    {"cornflowerBlue", 0x6495ED},
    {"royalBlue", 0x4169E1},
    {"midnightBlue", 0x191970},
    {"lavender", 0xE6E6FA},
    {"navy", 0x000080},
    {"darkBlue", 0x00008B},
    {"mediumBlue", 0x0000CD},
    {"blue", 0x0000FF},
    {"ghostWhite", 0xF8F8FF},
    {"slateBlue", 0x6A5ACD},
    {"darkSlateBlue", 0x483D8B},
    {"mediumSlateBlue", 0x7B68EE},
    {"mediumPurple", 0x9370DB},
    {"blueViolet", 0x8A2BE2},
    {"indigo", 0x4B0082},
    {"darkOrchid", 0x9932CC},
    {"darkViolet", 0x9400D3},
    {"mediumOrchid", 0xBA55D3},
    {"thistle", 0xD8BFD8},
    {"plum", 0xDDA0DD},
    {"violet", 0xEE82EE},
    {"purple", 0x800080},
    {"darkMagenta", 0x8B008B},
    {"magenta", 0xFF00FF},
    {"fuschia", 0xFF00FF},
    {"orchid", 0xDA70D6},
    {"mediumVioletRed", 0xC71585},
    {"deepPink", 0xFF1493},
    {"hotPink", 0xFF9BB4},
    {"lavenderBlush", 0xFFF0F5},
    {"paleVioletRed", 0xDB7093},
    {"crimson", 0xDC143C},
    {"pink", 0xFFC0CB},
    {"lightPink", 0xFFB6C1},
};

// All seven names share one value, so a colour entered by one of them keeps only the number, and
// its text form can't tell which name was used.
const NamedColor systemColors[] = {
    {"activeBorder", 0xD4D0C8},        {"control", 0xD4D0C8},
    {"controlLight", 0xD4D0C8},        {"inactiveBorder", 0xD4D0C8},
    {"inactiveCaptionText", 0xD4D0C8}, {"menu", 0xD4D0C8},
    {"scrollBar", 0xD4D0C8},
};

// Filled by DeclareNamedColors and read by Color_OnGetString, which skips a null one.
Class* class_DefinedColor = nullptr;
Class* class_SystemColor = nullptr;

// The root type's own parser, which reads the members of any bit class.
Class* class_class = nullptr;
// Its vid stays 0 while the import is unresolved, and Color_OnGetDataFromString tests for that
// before calling.
VirtualSlot<bool(Class*, void*, const char*)> class_OnGetDataFromString;

// The surface operations the swatches draw with: the bodies registered on the
// surface class, which a later file of the graphics core registers. A surface
// class without one draws nothing of it.
template <typename Signature>
struct SurfaceCall;

// Splits a signature into its argument types, so each instance can be called like a function with
// the surface placed in front of the arguments.
template <typename... A>
struct SurfaceCall<void(A...)> {
  // Set through the import table. The instances have static storage, so it starts out null and
  // calls made before then do nothing.
  void (*body)(Surface* surface, A... args);

  void operator()(Surface* surface, A... args) const {
    if (body) body(surface, args...);
  }
};

SurfaceCall<void(int, int, int, int)> surface_Area;
SurfaceCall<void(int, int, int, int)> surface_Rectangle;
SurfaceCall<void(ColorAlpha)> surface_SetBackground;
SurfaceCall<void(ColorAlpha)> surface_SetForeground;
SurfaceCall<void(int, int, int, int, const char*, int)> surface_WriteTextDots;

// The same table serves DeclareImports and ForgetImports, so an entry added here is covered on
// both sides.
const ImportDecl colorImports[] = {
    ImportClass(&class_class, "class"),
    ImportSlot(&class_OnGetDataFromString, "class", "OnGetDataFromString"),
    ImportMethod(&surface_Area.body, "ovrin::gfx::Surface", "Area"),
    ImportMethod(&surface_Rectangle.body, "ovrin::gfx::Surface", "Rectangle"),
    ImportMethod(&surface_SetBackground.body, "ovrin::gfx::Surface", "SetBackground"),
    ImportMethod(&surface_SetForeground.body, "ovrin::gfx::Surface", "SetForeground"),
    ImportMethod(&surface_WriteTextDots.body, "ovrin::gfx::Surface", "WriteTextDots"),
};

// Linear search that ignores case and returns the first match, or null if there is none. The name
// must not be null; the result points into the static table and is not to be freed.
template <size_t N>
const NamedColor* FindByName(const NamedColor (&colors)[N], const char* name) {
  for (const NamedColor& color : colors)
    if (!strcasecmp(color.name, name)) return &color;
  return nullptr;
}

}  // namespace

namespace ovrin::gfx {

// Writes into tempString, which must have room for dataStringSize characters. A null value gives
// an empty string, a colour with a known name gives that name, and any other gives its channels,
// such as "r = 1, g = 2, b = 3" for 0x010203.
char* Color_OnGetString(Class*, const Color* value, char* tempString, void* fieldData,
                        bool32* needClass) {
  tempString[0] = 0;
  if (!value) return tempString;
  // The enumeration text form reads an int by address, so it gets a copy, with the top byte masked
  // off so that stray bits there can't prevent a match.
  int rgb = int(value->value & 0xFFFFFF);
  // The enumerations inherit this body from Color, so their names are read
  // with the enumeration text form itself.
  for (Class* names : {class_DefinedColor, class_SystemColor}) {
    if (!names) continue;
    if (char* name = Enum_OnGetString(names, &rgb, tempString, fieldData, needClass)) return name;
  }
  snprintf(tempString, dataStringSize, "r = %d, g = %d, b = %d", value->r(), value->g(),
           value->b());
  return tempString;
}

// Tries the defined names, then the system names, then the root's member parser. Returns false for
// a null argument or when that parser isn't available.
bool Color_OnGetDataFromString(Class* type, Color* value, const char* string) {
  if (!value || !string) return false;
  const NamedColor* named = FindByName(definedColors, string);
  if (!named) named = FindByName(systemColors, string);
  if (named) {
    // Overwrites the whole value, including the top byte.
    value->value = named->value;
    return true;
  }
  // Slot 0 is the root's display, never its parser: an unresolved import.
  if (!class_class || !class_OnGetDataFromString.vid) return false;
  // Takes the slot from the root class but still passes the actual type. Going through the type's
  // own slot would lead back into this function, which Color registers as its override.
  return class_OnGetDataFromString.OfClass(class_class, type, value, string);
}

}  // namespace ovrin::gfx

namespace {


constexpr ColorAlpha opaqueWhite = {0xFFFFFFFF};
constexpr ColorAlpha opaqueBlack = {0xFF000000};

// The colour's name or channels beside a framed swatch on a white margin.
void Color_OnDisplay(Class* type, const Color* value, Surface* surface, int x, int y, int width,
                     void* fieldData, int alignment, uint) {
  // These bodies also run for empty values, which are left blank.
  if (!value || !surface) return;
  char text[dataStringSize];
  Color_OnGetString(type, value, text, fieldData, nullptr);
  surface_WriteTextDots(surface, alignment, x + 24, y + 1, width - 24, text, int(strlen(text)));
  surface_SetBackground(surface, opaqueWhite);
  surface_Area(surface, x - 4, y, x + 20, y + 15);
  // The swatch covers x to x + 17 and y + 2 to y + 13, inside the white area just painted. The
  // frame is drawn one pixel outside it and comes last.
  surface_SetBackground(surface, ColorAlphaFromColor(*value));
  surface_Area(surface, x, y + 2, x + 17, y + 13);
  surface_SetForeground(surface, opaqueBlack);
  surface_Rectangle(surface, x - 1, y + 1, x + 18, y + 14);
}

// A swatch alone, for lists of colours where a name would be noise.
void ColorValue_OnDisplay(Class*, const Color* value, Surface* surface, int x, int y, int, void*,
                          int, uint) {
  if (!value || !surface) return;
  surface_SetBackground(surface, ColorAlphaFromColor(*value));
  // Fills 20 by 8 pixels, and the frame below sits one pixel outside that on every side.
  surface_Area(surface, x, y + 4, x + 19, y + 11);
  surface_SetForeground(surface, opaqueBlack);
  surface_Rectangle(surface, x - 1, y + 3, x + 20, y + 12);
}

// Adapters between the C++ conversions and the registered conversion
// properties' calling convention (see Color.h): bit classes by value,
// structs by address.
template <typename Function>
struct Conversion;
// Takes a conversion's parameter and result types from its function pointer type, so the adapters
// below need only the function itself as template argument.
template <typename To, typename From>
struct Conversion<To (*)(From)> {
  using Source = From;
  using Target = To;
};
template <auto Convert>
using SourceOf = typename Conversion<decltype(Convert)>::Source;
template <auto Convert>
using TargetOf = typename Conversion<decltype(Convert)>::Target;

// Bit class to bit class: both directions are the conversions themselves.
template <auto Get, auto Set>
PropertyDecl BitsToBits(const char* target) {
  // A conversion property has no name and is described by its target type. Set comes before Get:
  // Set makes this class from the target, Get makes the target from this class.
  return {nullptr, target, Set, Get, nullptr};
}

// Getter of a bit class whose target is a struct: self arrives by value and the result is written
// to the caller's storage.
template <auto Convert>
void ResultThroughPointer(SourceOf<Convert> self, TargetOf<Convert>* value) {
  *value = Convert(self);
}
// Serves two roles, as the setter of a bit class fed from a struct and as the getter of a struct
// that yields a bit class. In both the struct comes in by address and the bits are returned.
template <auto Convert>
TargetOf<Convert> ArgumentByAddress(const SourceOf<Convert>* value) {
  return Convert(*value);
}
// Setter of a struct fed from a bit class, writing the converted colour over self.
template <auto Convert>
void StoredIntoSelf(TargetOf<Convert>* self, SourceOf<Convert> value) {
  *self = Convert(value);
}
template <auto Convert>
void AddressToAddress(const SourceOf<Convert>* self, TargetOf<Convert>* value) {
  *value = Convert(*self);
}
template <auto Convert>
void StoredFromAddress(TargetOf<Convert>* self, const SourceOf<Convert>* value) {
  *self = Convert(*value);
}

// In all three helpers Get converts away from the class being registered and Set converts towards
// it. Swapping the two arguments would pair each adapter with the wrong types.
template <auto Get, auto Set>
PropertyDecl BitsToStruct(const char* target) {
  return {nullptr, target, ArgumentByAddress<Set>, ResultThroughPointer<Get>, nullptr};
}
template <auto Get, auto Set>
PropertyDecl StructToBits(const char* target) {
  return {nullptr, target, StoredIntoSelf<Set>, ArgumentByAddress<Get>, nullptr};
}
template <auto Get, auto Set>
PropertyDecl StructToStruct(const char* target) {
  return {nullptr, target, StoredFromAddress<Set>, AddressToAddress<Get>, nullptr};
}

// Registers a table as an enumeration derived from Color and stores the class in global.
// RegisterColor therefore declares Color before calling this.
template <size_t N>
void DeclareNamedColors(Class** global, const char* name, const NamedColor (&colors)[N],
                        Module* module) {
  ClassRegistration names =
      DeclareRecord<Color>(global, enumClass, name, module, "ovrin::gfx::Color");
  for (const NamedColor& color : colors)
    oEnum_AddFixedValue(names.cls, color.name, int(color.value));
}

void RegisterColor(Module* module) {
  ClassRegistration color = DeclareRecord<Color>(bitClass, "ovrin::gfx::Color", module);
  color.Override("OnDisplay", Color_OnDisplay);
  color.Override("OnGetString", Color_OnGetString);
  color.Override("OnGetDataFromString", Color_OnGetDataFromString);
  // Each entry gives name, type, width in bits and lowest bit, which matches the 0xRRGGBB values
  // in the name tables.
  AddBitMembers(color.cls, {{"r", "byte", 8, 16}, {"g", "byte", 8, 8}, {"b", "byte", 8, 0}});
  AddProperties(color.cls, {
      BitsToStruct<ColorRGBFromColor, ColorFromColorRGB>("ovrin::gfx::ColorRGB"),
      BitsToBits<ColorAlphaFromColor, ColorFromColorAlpha>("ovrin::gfx::ColorAlpha"),
      BitsToBits<ColorRGBAFromColor, ColorFromColorRGBA>("ovrin::gfx::ColorRGBA"),
      BitsToBits<Color565FromColor, ColorFromColor565>("ovrin::gfx::Color565"),
      BitsToBits<Color555FromColor, ColorFromColor555>("ovrin::gfx::Color555"),
      BitsToBits<Color444FromColor, ColorFromColor444>("ovrin::gfx::Color444"),
  });

  // Derives from Color and overrides only the display, so text form and parsing remain those of
  // Color.
  ClassRegistration colorValue = DeclareRecord<Color>(bitClass, "ovrin::gfx::ColorValue", module,
                                                      "ovrin::gfx::Color", privateAccess);
  colorValue.Override("OnDisplay", ColorValue_OnDisplay);
  DeclareNamedColors(&class_DefinedColor, "ovrin::gfx::DefinedColor", definedColors, module);
  DeclareNamedColors(&class_SystemColor, "ovrin::gfx::SystemColor", systemColors, module);
}

void RegisterAlphaColors(Module* module) {
  ClassRegistration alpha =
      DeclareRecord<ColorAlpha>(bitClass, "ovrin::gfx::ColorAlpha", module);
  // The low 24 bits are exposed as one Color member, so the channels are reached through it and
  // not listed separately.
  AddBitMembers(alpha.cls, {{"a", "byte", 8, 24}, {"color", "ovrin::gfx::Color", 24, 0}});
  AddProperties(alpha.cls, {
      BitsToBits<ColorFromColorAlpha, ColorAlphaFromColor>("ovrin::gfx::Color"),
      BitsToBits<ColorRGBAFromColorAlpha, ColorAlphaFromColorRGBA>("ovrin::gfx::ColorRGBA"),
  });

  ClassRegistration rgba =
      DeclareRecord<ColorRGBA>(bitClass, "ovrin::gfx::ColorRGBA", module);
  // Red occupies the lowest byte here and blue the third, the reverse of ColorAlpha, which is why
  // conversions between them use SwapRedAndBlue.
  AddBitMembers(rgba.cls, {{"r", "byte", 8, 0},
                           {"g", "byte", 8, 8},
                           {"b", "byte", 8, 16},
                           {"a", "byte", 8, 24}});
  AddProperties(rgba.cls, {
      BitsToBits<ColorAlphaFromColorRGBA, ColorRGBAFromColorAlpha>("ovrin::gfx::ColorAlpha"),
      BitsToBits<ColorFromColorRGBA, ColorRGBAFromColor>("ovrin::gfx::Color"),
  });
}

// Holds widths only. DeclarePacked derives the positions from them, so they must agree with the
// shifts in the conversion functions.
struct PackedLayout {
  int redBits, greenBits, blueBits;
};

template <typename Packed, auto ToColor, auto FromColor>
void DeclarePacked(const char* name, PackedLayout layout, Module* module) {
  ClassRegistration packed = DeclareRecord<Packed>(bitClass, name, module, "uint16");
  // Blue starts at bit 0, green above it, red above both. The widths 5, 6, 5 put green at bit 5
  // and red at bit 11.
  AddBitMembers(packed.cls, {{"r", "byte", layout.redBits, layout.greenBits + layout.blueBits},
                             {"g", "byte", layout.greenBits, layout.blueBits},
                             {"b", "byte", layout.blueBits, 0}});
  AddProperties(packed.cls, {BitsToBits<ToColor, FromColor>("ovrin::gfx::Color")});
}

void RegisterPackedColors(Module* module) {
  DeclarePacked<Color565, ColorFromColor565, Color565FromColor>("ovrin::gfx::Color565", {5, 6, 5},
                                                                module);
  DeclarePacked<Color555, ColorFromColor555, Color555FromColor>("ovrin::gfx::Color555", {5, 5, 5},
                                                                module);
  DeclarePacked<Color444, ColorFromColor444, Color444FromColor>("ovrin::gfx::Color444", {4, 4, 4},
                                                                module);
}

void RegisterColorSpaces(Module* module) {
  ClassRegistration rgb = DeclareRecord<ColorRGB>(structClass, "ovrin::gfx::ColorRGB", module);
  AddDataMembers(rgb.cls, {
      OVRIN_MEMBER(ColorRGB, r, "float"),
      OVRIN_MEMBER(ColorRGB, g, "float"),
      OVRIN_MEMBER(ColorRGB, b, "float"),
  });
  // ColorRGB is the only one of these structs with a direct conversion to Color; the three below
  // convert to ColorRGB.
  AddProperties(rgb.cls, {StructToBits<ColorFromColorRGB, ColorRGBFromColor>("ovrin::gfx::Color")});

  ClassRegistration hsv = DeclareRecord<ColorHSV>(structClass, "ovrin::gfx::ColorHSV", module);
  AddDataMembers(hsv.cls, {
      OVRIN_MEMBER(ColorHSV, h, "ovrin::sys::Degrees"),
      OVRIN_MEMBER(ColorHSV, s, "float"),
      OVRIN_MEMBER(ColorHSV, v, "float"),
  });
  // Both directions are declared on this side, and ColorRGB itself lists no HSV property. Lab and
  // CMYK follow the same pattern.
  AddProperties(hsv.cls, {
      StructToStruct<ColorRGBFromColorHSV, ColorHSVFromColorRGB>("ovrin::gfx::ColorRGB"),
  });

  ClassRegistration lab = DeclareRecord<ColorLab>(structClass, "ovrin::gfx::ColorLab", module);
  AddDataMembers(lab.cls, {
      OVRIN_MEMBER(ColorLab, l, "float"),
      OVRIN_MEMBER(ColorLab, a, "float"),
      OVRIN_MEMBER(ColorLab, b, "float"),
  });
  AddProperties(lab.cls, {
      StructToStruct<ColorRGBFromColorLab, ColorLabFromColorRGB>("ovrin::gfx::ColorRGB"),
  });

  ClassRegistration cmyk = DeclareRecord<ColorCMYK>(structClass, "ovrin::gfx::ColorCMYK", module);
  AddDataMembers(cmyk.cls, {
      OVRIN_MEMBER(ColorCMYK, c, "float"),
      OVRIN_MEMBER(ColorCMYK, m, "float"),
      OVRIN_MEMBER(ColorCMYK, y, "float"),
      OVRIN_MEMBER(ColorCMYK, k, "float"),
  });
  AddProperties(cmyk.cls, {
      StructToStruct<ColorRGBFromColorCMYK, ColorCMYKFromColorRGB>("ovrin::gfx::ColorRGB"),
  });
}

}  // namespace

// Color comes first because the enumerations derive from it. The drawing and parsing bodies cope
// with imports that are still empty, so these can be declared last.
void RegisterModule_Color(Module* module) {
  RegisterColor(module);
  RegisterAlphaColors(module);
  RegisterPackedColors(module);
  RegisterColorSpaces(module);
  DeclareImports(module, colorImports);
}

void UnregisterModule_Color(Module* module) {
  ForgetImports(module, colorImports);
  // The imports are forgotten for every module, but the enumeration pointers are cleared only for
  // one that belongs to the program. After that Color_OnGetString falls back to writing channels.
  if (!BelongsToProgram(module)) return;
  class_DefinedColor = nullptr;
  class_SystemColor = nullptr;
}
