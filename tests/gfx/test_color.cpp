// The colour types: packed layouts, the conversions between them and through
// the colour spaces, the text form and its parser, and what the runtime learns
// when the file registers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Color.h"
#include "sys/units.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gfx;
using ovrin::bool32;
using ovrin::uint;
using ovrin::uint16;
using ovrin::sys::DegreesFromRadians;
using ovrin::sys::DegreesToRadians;

namespace {

// ---- Packed layouts ----

TEST(PackedColors, SixteenBitLayoutsWidenWithLowBitsZero) {
  // Widening shifts each channel to the top of its byte and fills nothing in below. 0xA5C3 as 565
  // has red 20, green 46 and blue 3; shifted by 3, 2 and 3 they give 0xA0, 0xB8 and 0x18. White
  // therefore widens to 0xF8FCF8 and not to 0xFFFFFF.
  const struct {
    uint16 value;
    uint c565, c555, c444;
  } cases[] = {
      // value   565        555        444 (top nibble ignored)
      {0xFFFF, 0xF8FCF8, 0xF8F8F8, 0xF0F0F0},
      {0x0000, 0x000000, 0x000000, 0x000000},
      {0xA5C3, 0xA0B818, 0x487018, 0x50C030},
      {0x5AC3, 0x585818, 0xB0B018, 0xA0C030},
      {0x0A5C, 0x0848E0, 0x1090E0, 0xA050C0},
      {0xF800, 0xF80000, 0xF00000, 0x800000},
      {0x07E0, 0x00FC00, 0x08F800, 0x70E000},
      {0x001F, 0x0000F8, 0x0000F8, 0x0010F0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColorFromColor565({c.value}).value, c.c565) << std::hex << c.value;
    EXPECT_EQ(ColorFromColor555({c.value}).value, c.c555) << std::hex << c.value;
    EXPECT_EQ(ColorFromColor444({c.value}).value, c.c444) << std::hex << c.value;
  }
}

TEST(PackedColors, NarrowingKeepsTheTopBitsOfEachChannel) {
  // Narrowing drops low bits without rounding. For 0x123456 in 565, red 0x12 >> 3 is 2, green 0x34
  // >> 2 is 13 and blue 0x56 >> 3 is 10, which pack to 0x1000 + 0x01A0 + 0x000A = 0x11AA.
  const struct {
    uint color;
    uint16 c565, c555, c444;
  } cases[] = {
      {0xFFFFFF, 0xFFFF, 0x7FFF, 0x0FFF},
      {0x000000, 0x0000, 0x0000, 0x0000},
      {0x123456, 0x11AA, 0x08CA, 0x0135},
      {0x070307, 0x0000, 0x0000, 0x0000},  // below every channel's first step
      {0x080408, 0x0821, 0x0401, 0x0000},
      {0xFF0000, 0xF800, 0x7C00, 0x0F00},
      {0x00FF00, 0x07E0, 0x03E0, 0x00F0},
      {0x0000FF, 0x001F, 0x001F, 0x000F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Color565FromColor({c.color}).value, c.c565) << std::hex << c.color;
    EXPECT_EQ(Color555FromColor({c.color}).value, c.c555) << std::hex << c.color;
    EXPECT_EQ(Color444FromColor({c.color}).value, c.c444) << std::hex << c.color;
  }
}

TEST(PackedColors, EverySixteenBitValueSurvivesARoundTripThroughColor) {
  // The round trip is exact because widening leaves zeros in just the bits that narrowing drops.
  // ASSERT stops at the first bad value instead of reporting thousands.
  for (uint value = 0; value <= 0xFFFF; value++) {
    uint16 packed = uint16(value);
    ASSERT_EQ(Color565FromColor(ColorFromColor565({packed})).value, packed) << value;
    // Bit 15 is no part of a 555 colour and would come back as 0, so larger values cannot survive.
    // For 444 the same holds for the top four bits.
    if (value <= 0x7FFF) {
      ASSERT_EQ(Color555FromColor(ColorFromColor555({packed})).value, packed) << value;
    }
    if (value <= 0x0FFF) {
      ASSERT_EQ(Color444FromColor(ColorFromColor444({packed})).value, packed) << value;
    }
  }
}

TEST(PackedColors, AlphaAndByteOrderConversions) {
  // A Color carries no alpha, so the conversions to ColorAlpha and ColorRGBA fill in 0xFF, and the
  // way back drops the alpha.
  EXPECT_EQ(ColorAlphaFromColor({0x123456}).value, 0xFF123456u);
  EXPECT_EQ(ColorFromColorAlpha({0x80123456}).value, 0x123456u);
  // ColorRGBA keeps red in the lowest byte, so red and blue change places while green and alpha
  // stay: 0x80123456 becomes 0x80563412.
  EXPECT_EQ(ColorRGBAFromColorAlpha({0x80123456}).value, 0x80563412u);
  EXPECT_EQ(ColorAlphaFromColorRGBA({0x80563412}).value, 0x80123456u);
  EXPECT_EQ(ColorFromColorRGBA({0x80563412}).value, 0x123456u);
  EXPECT_EQ(ColorRGBAFromColor({0x123456}).value, 0xFF563412u);
  // A stray top byte in a Color is no part of the colour.
  EXPECT_EQ(ColorAlphaFromColor({0x7F123456}).value, 0xFF123456u);
  EXPECT_EQ(ColorRGBAFromColor({0x7F123456}).value, 0xFF563412u);

  // Declaring the result constexpr also requires FromRGBA to be usable at compile time.
  constexpr ColorRGBA rgba = ColorRGBA::FromRGBA(1, 2, 3, 4);
  EXPECT_EQ(rgba.value, 0x04030201u);
  EXPECT_EQ(ColorAlpha::FromColor(4, Color::FromRGB(1, 2, 3)).value, 0x04010203u);
}

// ---- ColorRGB ----

TEST(ColorRGBConversion, EveryChannelValueSurvivesARoundTrip) {
  // As c runs from 0 to 255, 255 - c and c ^ 0x5A also take each byte value once, so one loop
  // covers the full range of all three channels. The conversion back truncates, so a product that
  // fell just below a whole number would show here as a channel one too low.
  for (uint c = 0; c < 256; c++) {
    Color color = Color::FromRGB(c, 255 - c, c ^ 0x5A);
    ASSERT_EQ(ColorFromColorRGB(ColorRGBFromColor(color)).value, color.value) << c;
  }
  ColorRGB rgb = ColorRGBFromColor({0xFF8000});
  EXPECT_EQ(rgb.r, 1.0f);
  EXPECT_FLOAT_EQ(rgb.g, 128 / 255.0f);
  EXPECT_EQ(rgb.b, 0.0f);
}

TEST(ColorRGBConversion, ChannelsTruncateAndWrap) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A channel is multiplied by 255, truncated toward zero and cut to its low byte; it is not
  // clamped. 1.5 gives 382, or 0x17E, which leaves 0x7E, and -127 leaves 0x81. C++ does not define
  // the cast of 1e30 or NaN to an integer, so the 0 for these is a result the conversion has to
  // ensure itself.
  const struct {
    ColorRGB rgb;
    uint color;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f}, 0x7F7F7F},  // 127.5 truncated
      {{1, 1, 1}, 0xFFFFFF},
      {{0, 0, 0}, 0x000000},
      {{1.5f, 0, 0}, 0x7E0000},     // 382.5 keeps its low byte
      {{0, -0.5f, 0}, 0x008100},    // -127.5 truncates toward zero to -127
      {{1e30f, nan, 0.25f}, 0x00003F},  // no low byte to keep: 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(ColorFromColorRGB(c.rgb).value, c.color) << c.rgb.r << " " << c.rgb.g;
}

// ---- Colour spaces ----

void ExpectRGB(ColorRGB actual, ColorRGB expected, const std::string& what) {
  // The tolerance is far below one 8-bit step, 1 / 255 or about 0.004.
  EXPECT_NEAR(actual.r, expected.r, 1e-4) << what;
  EXPECT_NEAR(actual.g, expected.g, 1e-4) << what;
  EXPECT_NEAR(actual.b, expected.b, 1e-4) << what;
}

// The hue is given in degrees to be readable, while ColorHSV holds radians, so the test converts
// in both directions. Saturation and value are percentages.
struct HSVCase {
  ColorRGB rgb;
  double hueDegrees;
  float s, v;
};

// The last row is the one that is not a primary, secondary or grey. Its largest channel 0.8 gives
// value 80, the spread 0.4 / 0.8 gives saturation 50, and the hue is 60 * (0.6 - 0.4) / 0.4 = 30.
// Greys have no hue and must report 0.
const HSVCase hsvCases[] = {
    {{1, 0, 0}, 0, 100, 100},     {{0, 1, 0}, 120, 100, 100},  {{0, 0, 1}, 240, 100, 100},
    {{1, 1, 0}, 60, 100, 100},    {{0, 1, 1}, 180, 100, 100},  {{1, 0, 1}, 300, 100, 100},
    {{1, 1, 1}, 0, 0, 100},       {{0, 0, 0}, 0, 0, 0},        {{0.5f, 0.5f, 0.5f}, 0, 0, 50},
    {{0.8f, 0.6f, 0.4f}, 30, 50, 80},
};

TEST(ColorSpaces, HSVOfPrimariesWhiteBlackAndGrey) {
  for (const HSVCase& c : hsvCases) {
    ColorHSV hsv = ColorHSVFromColorRGB(c.rgb);
    std::string what = std::to_string(c.hueDegrees) + " " + std::to_string(c.v);
    EXPECT_NEAR(DegreesFromRadians(hsv.h), c.hueDegrees, 1e-3) << what;
    EXPECT_NEAR(hsv.s, c.s, 1e-3) << what;
    EXPECT_NEAR(hsv.v, c.v, 1e-3) << what;
    // The way back starts from the table and not from the hsv just computed, so two errors that
    // cancel each other cannot pass.
    ExpectRGB(ColorRGBFromColorHSV({DegreesToRadians(c.hueDegrees), c.s, c.v}), c.rgb, what);
  }
}

TEST(ColorSpaces, HuesGoRoundTheCircle) {
  const ColorRGB red = {1, 0, 0};
  // 360 / 60 = 6 is one past the last of the six hue sectors, so a full turn has to be reduced to
  // 0 first. Likewise -120 has to come out as 240, which is blue.
  ExpectRGB(ColorRGBFromColorHSV({DegreesToRadians(360), 100, 100}), red, "360");
  ExpectRGB(ColorRGBFromColorHSV({DegreesToRadians(720), 100, 100}), red, "720");
  ExpectRGB(ColorRGBFromColorHSV({DegreesToRadians(-120), 100, 100}), {0, 0, 1}, "-120");
  ColorRGB undefined =
      ColorRGBFromColorHSV({std::numeric_limits<double>::quiet_NaN(), 100, 100});
  // A NaN hue may give whatever colour it likes, but no NaN may reach the channels, where it would
  // spread into later arithmetic.
  EXPECT_FALSE(std::isnan(undefined.r) || std::isnan(undefined.g) || std::isnan(undefined.b));
  // Out-of-range saturation and value still give channels from 0 to 1.
  ColorRGB clamped = ColorRGBFromColorHSV({DegreesToRadians(90), 300, 200});
  for (float channel : {clamped.r, clamped.g, clamped.b}) {
    EXPECT_GE(channel, 0.0f);
    EXPECT_LE(channel, 1.0f);
  }
}

// Reference values of sRGB under a D65 white, to the rounding of the
// conversion's older matrix constants.
constexpr float lightnessTolerance = 0.04f;
// Wider than the lightness tolerance because CIE Lab multiplies differences by 500 for a and 200
// for b, but by 116 for lightness. The same small matrix error therefore shows more strongly in
// these two.
constexpr float chromaTolerance = 0.1f;

struct LabCase {
  ColorRGB rgb;
  ColorLab lab;
};

// Greys have a and b at 0. For the last row, 0.01 / 12.92 is a linear value of about 0.000774, and
// times 903.3 that is a lightness of 0.699.
const LabCase labCases[] = {
    {{1, 1, 1}, {100, 0, 0}},
    {{0, 0, 0}, {0, 0, 0}},
    {{0.5f, 0.5f, 0.5f}, {53.389f, 0, 0}},
    {{1, 0, 0}, {53.241f, 80.092f, 67.203f}},
    {{0, 1, 0}, {87.735f, -86.183f, 83.179f}},
    {{0, 0, 1}, {32.297f, 79.188f, -107.860f}},
    {{0.2f, 0.2f, 0.2f}, {21.247f, 0, 0}},
    {{0.01f, 0.01f, 0.01f}, {0.699f, 0, 0}},  // on the linear segment near black
};

TEST(ColorSpaces, LabOfPrimariesWhiteBlackAndGreys) {
  for (const LabCase& c : labCases) {
    ColorLab lab = ColorLabFromColorRGB(c.rgb);
    std::string what = std::to_string(c.lab.l);
    EXPECT_NEAR(lab.l, c.lab.l, lightnessTolerance) << what;
    EXPECT_NEAR(lab.a, c.lab.a, chromaTolerance) << what;
    EXPECT_NEAR(lab.b, c.lab.b, chromaTolerance) << what;
    // Converted from the reference value, not from the computed lab, so the inverse is checked
    // independently of the forward direction.
    ColorRGB back = ColorRGBFromColorLab(c.lab);
    EXPECT_NEAR(back.r, c.rgb.r, 1e-3) << what;
    EXPECT_NEAR(back.g, c.rgb.g, 1e-3) << what;
    EXPECT_NEAR(back.b, c.rgb.b, 1e-3) << what;
  }
}

TEST(ColorSpaces, LabAndBackReturnsTheColor) {
  // Steps of 15 reach 255 exactly, so both ends are included: 18 values per channel, 5832 colours
  // in all.
  for (uint r = 0; r < 256; r += 15)
    for (uint g = 0; g < 256; g += 15)
      for (uint b = 0; b < 256; b += 15) {
        ColorRGB rgb = ColorRGBFromColor(Color::FromRGB(r, g, b));
        ColorRGB back = ColorRGBFromColorLab(ColorLabFromColorRGB(rgb));
        // A tolerance of 1e-3 is about a quarter of an 8-bit step, so a colour that passes is
        // still nearest to its own channel value.
        ASSERT_NEAR(back.r, rgb.r, 1e-3) << r << " " << g << " " << b;
        ASSERT_NEAR(back.g, rgb.g, 1e-3) << r << " " << g << " " << b;
        ASSERT_NEAR(back.b, rgb.b, 1e-3) << r << " " << g << " " << b;
      }
  // Lightness beyond white and colours outside the gamut are clamped.
  ColorRGB bright = ColorRGBFromColorLab({150, 300, -300});
  // No sRGB colour has this Lab value, so the exact result is left open and just the channel range
  // is checked.
  for (float channel : {bright.r, bright.g, bright.b}) {
    EXPECT_GE(channel, 0.0f);
    EXPECT_LE(channel, 1.0f);
  }
}

TEST(ColorSpaces, CMYKOfPrimariesWhiteBlackAndGrey) {
  // Black ink is what the brightest channel lacks, and the other inks are relative to what
  // remains. For 0.2, 0.4, 0.6 black is 40, cyan is (0.6 - 0.2) / 0.6 = 66.7 percent, magenta 33.3
  // and yellow 0. Pure black would divide 0 by 0 there, so its three colour inks must be 0.
  const struct {
    ColorRGB rgb;
    ColorCMYK cmyk;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0, 100}},
      {{1, 1, 1}, {0, 0, 0, 0}},
      {{0.5f, 0.5f, 0.5f}, {0, 0, 0, 50}},
      {{1, 0, 0}, {0, 100, 100, 0}},
      {{0, 1, 0}, {100, 0, 100, 0}},
      {{0, 0, 1}, {100, 100, 0, 0}},
      {{0.2f, 0.4f, 0.6f}, {200 / 3.0f, 100 / 3.0f, 0, 40}},
  };
  for (const auto& c : cases) {
    ColorCMYK cmyk = ColorCMYKFromColorRGB(c.rgb);
    std::string what = std::to_string(c.rgb.r) + " " + std::to_string(c.rgb.g);
    EXPECT_NEAR(cmyk.c, c.cmyk.c, 1e-3) << what;
    EXPECT_NEAR(cmyk.m, c.cmyk.m, 1e-3) << what;
    EXPECT_NEAR(cmyk.y, c.cmyk.y, 1e-3) << what;
    EXPECT_NEAR(cmyk.k, c.cmyk.k, 1e-3) << what;
    ExpectRGB(ColorRGBFromColorCMYK(c.cmyk), c.rgb, what);
  }
  // Ink beyond 100 percent is clamped at black.
  ExpectRGB(ColorRGBFromColorCMYK({150, 0, 0, 50}), {0, 0.5f, 0.5f}, "too much cyan");
}

// ---- Registered types, text form and parser ----

class ColorTypes : public ovrin::test::RuntimeFixture {
 protected:
  // Scratch space handed to OnGetString. TextOf copies the result into a string, so the buffer can
  // be used again for the next value.
  char text[ovrin::com::dataStringSize];

  void SetUp() override {
    RuntimeFixture::SetUp();
    // Both sets of data types and the declared root parser must be in place before the colour
    // module registers, because its registration looks them up by name.
    InitializeDataTypes1(app);
    InitializeDataTypes(app);
    DeclareRootParser();
    RegisterModule_Color(module);
  }
  void TearDown() override {
    UnregisterModule_Color(module);
    RuntimeFixture::TearDown();
  }

  Class* Find(const char* name) { return oSystem_FindClass(module, name); }

  // Start-up registers the root type's slots with their declarations, which
  // is what lets a file import one by name; the fixture's slots have none.
  void DeclareRootParser() {
    auto* parser = reinterpret_cast<Method*>(classRoot->methods.FindString("OnGetDataFromString"));
    // In a helper, ASSERT leaves just the helper; SetUp would go on to register the colours, with
    // the failure already recorded.
    ASSERT_NE(parser, nullptr);
    // The text has to match the form an import asks for, with return type, receiver, name and
    // parameter.
    parser->dataTypeString =
        ovrin::sys::CopyString("bool typed_object&::OnGetDataFromString(char * string)");
  }

  // Prints the value through its registered class, as the runtime would. The needClass argument
  // selects the style: a pointer to true gives names as values, such as "red", and null gives
  // "Red". A null result becomes "<null>", since a std::string cannot be built from a null
  // pointer.
  std::string TextOf(uint value, bool32* needClass) {
    Color color = {value};
    char* result = DataType{Find("Color")}.OnGetString(&color, text, nullptr, needClass);
    return result ? result : "<null>";
  }

  // The conversion `typeName` registered towards `target`.
  Property* Conversion(const char* typeName, const char* target) {
    Class* cls = Find(typeName);
    if (!cls) return nullptr;
    // The names are compared whole, so the target must be written as it was registered, with its
    // namespace, as in "ovrin::gfx::Color565".
    for (auto* p = static_cast<Property*>(cls->conversions.first); p; p = p->next)
      if (!strcmp(p->name, target)) return p;
    return nullptr;
  }

  // A 16-bit result comes back in the low half of the register only.
  uint WidthMask(const char* typeName) {
    // The width is read from the class record, so the type has to be registered when this is
    // called.
    return Find(typeName)->size == 2 ? 0xFFFF : 0xFFFFFFFF;
  }

  // The cast holds for members of bit classes alone, whose records carry a bit position and size.
  // An unknown member gives null.
  BitMember* Bits(const char* typeName, const char* member) {
    return reinterpret_cast<BitMember*>(
        oClass_FindDataMember(Find(typeName), member, module, nullptr, nullptr));
  }
};

TEST_F(ColorTypes, TextIsTheColorsNameOrItsChannels) {
  bool32 needClass = true;
  // A name is used just when the low 24 bits match it exactly. 0xA9A9A5 is registered as darkGray,
  // so 0xA9A9A9, four steps away in blue, falls back to its channels. Where two names share a
  // value, the one registered first is printed.
  const struct {
    uint value;
    const char* text;
  } cases[] = {
      {0xFF0000, "red"},
      {0xD4D0C8, "activeBorder"},  // the first SystemColor: no DefinedColor has it
      {0x010203, "r = 1, g = 2, b = 3"},
      {0x00FFFF, "aqua"},  // the first of two names for one value
      {0xFF00FF, "magenta"},
      {0xA9A9A5, "darkGray"},
      {0xA9A9A9, "r = 169, g = 169, b = 169"},
      {0xFF9BB4, "hotPink"},
      {0xFFB6C1, "lightPink"},  // the last one registered
      {0x12FFFFFF, "white"},    // the top byte is no part of the colour
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf(c.value, &needClass), c.text) << std::hex << c.value;
  // Passing null for needClass turns on capitalised names, as used for display.
  EXPECT_EQ(TextOf(0xFF0000, nullptr), "Red") << "names capitalise unless asked for as values";
}

TEST_F(ColorTypes, ParserTakesNamesThenMembers) {
  Class* color = Find("Color");
  // Members may be named, in any order and in hexadecimal, or given by position. In "b = 9, r =
  // 0x10" green is not mentioned and keeps the 0 it started with, giving 0x100009. A second name
  // for a value, such as "fuschia", parses although printing would choose "magenta".
  const struct {
    const char* text;
    uint value;
  } cases[] = {
      {"red", 0xFF0000},
      {"LightGoldenRodYellow", 0xFAFAD2},
      {"fuschia", 0xFF00FF},
      {"scrollBar", 0xD4D0C8},
      {"r = 1, g = 2, b = 3", 0x010203},
      {"1, 2, 3", 0x010203},
      {"b = 9, r = 0x10", 0x100009},
  };
  for (const auto& c : cases) {
    Color parsed = {0};
    EXPECT_TRUE(DataType{color}.OnGetDataFromString(&parsed, c.text)) << c.text;
    EXPECT_EQ(parsed.value, c.value) << c.text;
  }
}

TEST_F(ColorTypes, ParserFailsCleanlyOnTextThatNamesNoColor) {
  Class* color = Find("Color");
  // "redd" shows that a name must match to its end, and "1, 2, 3, 4" that there may be no more
  // values than members. In "r = 1, q = 2" the first part is valid, and the whole must still fail.
  for (const char* bad : {"notAColor", "redd", "x = 5", "r = 1, q = 2", "1, 2, 3, 4", "{"}) {
    Color parsed = {0};
    EXPECT_FALSE(DataType{color}.OnGetDataFromString(&parsed, bad)) << bad;
  }
  // Null text must fail without touching the destination. The loop above makes no such claim about
  // text that fails part of the way through.
  Color untouched = {0x123456};
  EXPECT_FALSE(DataType{color}.OnGetDataFromString(&untouched, nullptr));
  EXPECT_EQ(untouched.value, 0x123456u);
  // A null destination is refused too, even though the text is a valid name.
  EXPECT_FALSE(Color_OnGetDataFromString(color, nullptr, "red"));
}

TEST_F(ColorTypes, EveryNamedColorPrintsAndParsesBack) {
  Class* definedColor = Find("DefinedColor");
  ASSERT_NE(definedColor, nullptr);
  auto* values = static_cast<EnumClassData*>(definedColor->data);
  // Adding or removing a named colour changes this count, so the number has to be updated along
  // with the registration.
  EXPECT_EQ(values->values.count, 140);
  bool32 needClass = true;
  for (auto* link = static_cast<ovrin::sys::NamedLink*>(values->values.first); link;
       link = link->next) {
    // An enum value is stored in the link's data pointer itself, not in memory it points to, so
    // the pointer is converted and not followed.
    uint value = uint(reinterpret_cast<intptr_t>(link->data));
    std::string printed = TextOf(value, &needClass);
    Color parsed = {0};
    EXPECT_TRUE(DataType{Find("Color")}.OnGetDataFromString(&parsed, printed.c_str())) << printed;
    // The value is compared and not the name, because two names may share a value: both names of
    // 0x00FFFF print as "aqua".
    EXPECT_EQ(parsed.value, value) << link->name;
  }
}

TEST_F(ColorTypes, RecordsMatchTheirLayouts) {
  // Bit classes name the integer that holds them and take its size. The struct sizes follow from
  // their fields: ColorHSV is a double hue and two floats, 8 + 4 + 4 = 16, and ColorCMYK is four
  // floats.
  const struct {
    const char* name;
    ClassType type;
    int size;
    const char* dataType;
  } cases[] = {
      {"Color", bitClass, 4, "unsigned int"},   {"ColorAlpha", bitClass, 4, "unsigned int"},
      {"ColorRGBA", bitClass, 4, "unsigned int"}, {"Color565", bitClass, 2, "uint16"},
      {"Color555", bitClass, 2, "uint16"},     {"Color444", bitClass, 2, "uint16"},
      {"ColorRGB", structClass, 12, nullptr},  {"ColorHSV", structClass, 16, nullptr},
      {"ColorLab", structClass, 12, nullptr},  {"ColorCMYK", structClass, 16, nullptr},
  };
  for (const auto& c : cases) {
    Class* cls = Find(c.name);
    ASSERT_NE(cls, nullptr) << c.name;
    EXPECT_EQ(cls->type, c.type) << c.name;
    EXPECT_EQ(cls->size, c.size) << c.name;
    if (c.dataType) {
      EXPECT_STREQ(cls->dataTypeString, c.dataType) << c.name;
    }
  }

  // Positions count from the lowest bit. In Color565 blue takes bits 0 to 4, green the six bits
  // from 5 and red the five from 11, which fills 16. The color member of ColorAlpha spans the low
  // 24 bits as one field.
  const struct {
    const char* type;
    const char* member;
    int pos, size;
  } bits[] = {
      {"Color", "r", 16, 8},    {"Color", "g", 8, 8},     {"Color", "b", 0, 8},
      {"ColorAlpha", "a", 24, 8}, {"ColorAlpha", "color", 0, 24},
      {"ColorRGBA", "r", 0, 8}, {"ColorRGBA", "b", 16, 8}, {"ColorRGBA", "a", 24, 8},
      {"Color565", "r", 11, 5}, {"Color565", "g", 5, 6},  {"Color565", "b", 0, 5},
      {"Color555", "r", 10, 5}, {"Color555", "g", 5, 5},  {"Color444", "r", 8, 4},
      {"Color444", "g", 4, 4},  {"Color444", "b", 0, 4},
  };
  for (const auto& b : bits) {
    BitMember* member = Bits(b.type, b.member);
    ASSERT_NE(member, nullptr) << b.type << "::" << b.member;
    EXPECT_EQ(member->pos, b.pos) << b.type << "::" << b.member;
    EXPECT_EQ(member->size, b.size) << b.type << "::" << b.member;
  }

  uint offset = 0;
  DataMember* v = oClass_FindDataMemberAndOffset(Find("ColorHSV"), "v", &offset, module, nullptr,
                                                 nullptr);
  ASSERT_NE(v, nullptr);
  // The hue takes 8 bytes and the saturation 4, so the value starts at 12.
  EXPECT_EQ(offset, 12u);
  DataMember* h = oClass_FindDataMember(Find("ColorHSV"), "h", module, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  // The declared type says degrees, but the number stored in h is in radians, as the conversions
  // in the HSV test show. The type governs how the member is presented.
  EXPECT_STREQ(h->dataTypeString, "ovrin::sys::Degrees");
}

TEST_F(ColorTypes, RootCopyOfA16BitColourWritesTwoBytes) {
  for (const char* name : {"Color565", "Color555", "Color444"}) {
    // The second element is a guard. A copy four bytes wide would run over the 0xEEEE behind the
    // 16-bit colour.
    uint16 pair[2] = {0, 0xEEEE};
    // For a bit class the source argument is the value itself carried in the pointer, while the
    // destination is a real address.
    DataType{Find(name)}.OnCopy(pair, reinterpret_cast<void*>(uintptr_t{0xF81F}));
    EXPECT_EQ(pair[0], 0xF81F) << name;
    EXPECT_EQ(pair[1], 0xEEEE) << name;
  }
  uint wide = 0;
  DataType{Find("Color")}.OnCopy(&wide, reinterpret_cast<void*>(uintptr_t{0x123456}));
  EXPECT_EQ(wide, 0x123456u);
}

TEST_F(ColorTypes, NamedColorsAndColorValueBuildOnColor) {
  Class* color = Find("Color");
  EXPECT_EQ(Find("DefinedColor")->type, enumClass);
  EXPECT_EQ(Find("SystemColor")->type, enumClass);
  EXPECT_EQ(static_cast<EnumClassData*>(Find("SystemColor")->data)->values.count, 7);
  Class* colorValue = Find("ovrin::gfx::ColorValue");
  ASSERT_NE(colorValue, nullptr);
  // ColorValue adds no layout of its own. It is a bit class based on Color, so the same four bytes
  // can be printed through it and give the same name.
  EXPECT_EQ(colorValue->base, color);
  EXPECT_EQ(colorValue->type, bitClass);
  Color value = {0x00FF00};
  bool32 needClass = true;
  char* printed = DataType{colorValue}.OnGetString(&value, text, nullptr, &needClass);
  EXPECT_STREQ(printed, "lime");
}

// Bit classes pass their integer by value, structs their address.
TEST_F(ColorTypes, ConversionPropertiesConvertBothWays) {
  using BitsToBits = uint (*)(uint);
  // Get converts the value of the owning type to the target, and Set converts the target back. The
  // last column is Set applied to the converted value, not the original value, so it shows what
  // the trip loses: white through Color565 returns as 0xF8FCF8, and alpha 0x80 through Color
  // returns as 0xFF.
  const struct {
    const char* from;
    const char* to;
    uint value, converted, back;
  } packed[] = {
      {"Color", "ovrin::gfx::ColorAlpha", 0x123456, 0xFF123456, 0x123456},
      {"Color", "ovrin::gfx::ColorRGBA", 0x123456, 0xFF563412, 0x123456},
      {"Color", "ovrin::gfx::Color565", 0xFFFFFF, 0xFFFF, 0xF8FCF8},
      {"Color", "ovrin::gfx::Color555", 0x123456, 0x08CA, 0x103050},
      {"Color", "ovrin::gfx::Color444", 0x123456, 0x0135, 0x103050},
      {"ColorAlpha", "ovrin::gfx::ColorRGBA", 0x80123456, 0x80563412, 0x80123456},
      {"ColorAlpha", "ovrin::gfx::Color", 0x80123456, 0x123456, 0xFF123456},
      {"ColorRGBA", "ovrin::gfx::ColorAlpha", 0x80563412, 0x80123456, 0x80563412},
      {"ColorRGBA", "ovrin::gfx::Color", 0x80563412, 0x123456, 0xFF563412},
      {"Color565", "ovrin::gfx::Color", 0x11AA, 0x103450, 0x11AA},
      {"Color555", "ovrin::gfx::Color", 0x7FFF, 0xF8F8F8, 0x7FFF},
      {"Color444", "ovrin::gfx::Color", 0x0135, 0x103050, 0x0135},
  };
  for (const auto& c : packed) {
    Property* conversion = Conversion(c.from, c.to);
    ASSERT_NE(conversion, nullptr) << c.from << " to " << c.to;
    EXPECT_TRUE(conversion->conversion);
    // The registered pointers have no signature of their own, so they must be cast to the exact
    // form for the pair. Here both sides are bit classes, so an integer goes in and an integer
    // comes out.
    EXPECT_EQ(reinterpret_cast<BitsToBits>(conversion->Get)(c.value) & WidthMask(c.to),
              c.converted)
        << c.from << " to " << c.to;
    EXPECT_EQ(reinterpret_cast<BitsToBits>(conversion->Set)(c.converted) & WidthMask(c.from),
              c.back)
        << c.to << " back to " << c.from;
  }

  Property* toRGB = Conversion("Color", "ovrin::gfx::ColorRGB");
  ASSERT_NE(toRGB, nullptr);
  ColorRGB rgb = {};
  // With a struct as target, Get takes the integer and writes through the second argument, while
  // Set takes the struct's address and returns the integer.
  reinterpret_cast<void (*)(uint, ColorRGB*)>(toRGB->Get)(0xFF0000, &rgb);
  EXPECT_EQ(rgb.r, 1.0f);
  const ColorRGB grey = {0.5f, 0.5f, 0.5f};
  // 0.5 * 255 is 127.5, truncated to 0x7F in each channel.
  EXPECT_EQ(reinterpret_cast<uint (*)(const ColorRGB*)>(toRGB->Set)(&grey), 0x7F7F7Fu);

  Property* toColor = Conversion("ColorRGB", "ovrin::gfx::Color");
  ASSERT_NE(toColor, nullptr);
  EXPECT_EQ(reinterpret_cast<uint (*)(const ColorRGB*)>(toColor->Get)(&grey), 0x7F7F7Fu);
  // When the owner is a struct, Set writes into it through its first argument. It still holds red
  // from the Color conversion above, so a red channel of 0 shows that the old colour was replaced.
  reinterpret_cast<void (*)(ColorRGB*, uint)>(toColor->Set)(&rgb, 0x0000FF);
  EXPECT_EQ(rgb.b, 1.0f);
  EXPECT_EQ(rgb.r, 0.0f);

  for (const char* space : {"ColorHSV", "ColorLab", "ColorCMYK"}) {
    EXPECT_NE(Conversion(space, "ovrin::gfx::ColorRGB"), nullptr) << space;
  }
  Property* hsvToRGB = Conversion("ColorHSV", "ovrin::gfx::ColorRGB");
  const ColorHSV green = {DegreesToRadians(120), 100, 100};
  // Between two structs both sides go by address, with the owning object first in Get and in Set
  // alike.
  reinterpret_cast<void (*)(const ColorHSV*, ColorRGB*)>(hsvToRGB->Get)(&green, &rgb);
  EXPECT_NEAR(rgb.g, 1.0f, 1e-5);
  ColorCMYK cmyk = {};
  const ColorRGB white = {1, 1, 1};
  Property* cmykToRGB = Conversion("ColorCMYK", "ovrin::gfx::ColorRGB");
  reinterpret_cast<void (*)(ColorCMYK*, const ColorRGB*)>(cmykToRGB->Set)(&cmyk, &white);
  EXPECT_EQ(cmyk.k, 0.0f);
}

// A surface that records the operations a swatch is drawn with.
struct RecordingSurface : Instance {
  // Shared by all instances because the recorded functions are static. ColorDisplay clears it at
  // the end of SetUp.
  static std::string log;

  // The recorders are static functions that take the instance as their first parameter, the form
  // in which they are registered as methods below.
  static void Area(RecordingSurface*, int x1, int y1, int x2, int y2) {
    log += "Area " + Numbers({x1, y1, x2, y2}) + "\n";
  }
  static void Rectangle(RecordingSurface*, int x1, int y1, int x2, int y2) {
    log += "Rectangle " + Numbers({x1, y1, x2, y2}) + "\n";
  }
  static void SetBackground(RecordingSurface*, ColorAlpha color) {
    log += "SetBackground " + Hex(color.value) + "\n";
  }
  static void SetForeground(RecordingSurface*, ColorAlpha color) {
    log += "SetForeground " + Hex(color.value) + "\n";
  }
  static void WriteTextDots(RecordingSurface*, int alignment, int x, int y, int width,
                            const char* text, int len) {
    // The length is passed along with the text, so exactly len characters are logged and nothing
    // depends on a terminator.
    log += "WriteTextDots " + Numbers({alignment, x, y, width}) + " " + std::string(text, len) +
           "\n";
  }

  static std::string Numbers(std::initializer_list<int> numbers) {
    std::string text;
    for (int n : numbers) text += (text.empty() ? "" : " ") + std::to_string(n);
    return text;
  }
  static std::string Hex(uint value) {
    char text[16];
    // Eight digits keep the alpha byte visible, so the log shows whether a colour was made opaque
    // before it was drawn.
    snprintf(text, sizeof text, "%08X", value);
    return text;
  }
};

// A static member that is not inline needs this one definition outside the struct.
std::string RecordingSurface::log;

class ColorDisplay : public ColorTypes {
 protected:
  RecordingSurface* surface = nullptr;

  // The surface class registers after the colour types, as in the runtime's
  // load, where the colour types' imports of it resolve once both are in.
  void SetUp() override {
    // Must come before the base SetUp, which registers the colour types while the surface they
    // import does not exist yet. Their imports are collected here and resolved once the methods
    // below are declared.
    CollectImports();
    ColorTypes::SetUp();
    ClassRegistration cls =
        DeclareInterface(nullptr, "ovrin::gfx::Surface", "", module);
    // The names and signatures are what the imports are matched against, so a change in the text
    // here would leave the colour types without that operation.
    cls.Method("Area", "void Area(int x1, int y1, int x2, int y2)", RecordingSurface::Area);
    cls.Method("Rectangle", "void Rectangle(int x1, int y1, int x2, int y2)",
               RecordingSurface::Rectangle);
    cls.Method("SetBackground", "void SetBackground(ovrin::gfx::ColorAlpha value)",
               RecordingSurface::SetBackground);
    cls.Method("SetForeground", "void SetForeground(ovrin::gfx::ColorAlpha value)",
               RecordingSurface::SetForeground);
    cls.Method("WriteTextDots",
               "void WriteTextDots(Alignment alignment, int x, int y, int width, char * text, "
               "int len)",
               RecordingSurface::WriteTextDots);
    // After this the colour types' drawing calls reach the recorders. It must follow the last
    // method declaration.
    ResolveCollectedImports(module);
    surface = static_cast<RecordingSurface*>(oInstance_New(cls.cls));
    // The log is static and outlives the fixture, so what an earlier test drew has to be removed.
    RecordingSurface::log.clear();
  }
  void TearDown() override {
    // The instance goes before the base fixture takes the runtime down.
    oInstance_Delete(surface);
    ColorTypes::TearDown();
  }

  // Draws the value at x 10, y 20 in a width of 100 with alignment 2. The log is returned whole
  // and is not cleared here, so a second call in one test would return the operations of both.
  std::string Display(const char* typeName, uint value) {
    Color color = {value};
    DataType{Find(typeName)}.OnDisplay(&color, reinterpret_cast<Surface*>(surface), 10, 20, 100,
                                       nullptr, 2, 0);
    return RecordingSurface::log;
  }
};

TEST_F(ColorDisplay, ColorDrawsItsTextBesideAFramedSwatch) {
  // The value has no name, so its channels are written. The text starts 24 to the right of x, at
  // 34, and the width shrinks by the same 24 to 76. A white area is laid down before the swatch,
  // and the black frame comes last, one pixel outside the swatch on each side: 10 22 27 33 becomes
  // 9 21 28 34. The colour itself is made opaque.
  EXPECT_EQ(Display("Color", 0x010203),
            "WriteTextDots 2 34 21 76 r = 1, g = 2, b = 3\n"
            "SetBackground FFFFFFFF\n"
            "Area 6 20 30 35\n"
            "SetBackground FF010203\n"
            "Area 10 22 27 33\n"
            "SetForeground FF000000\n"
            "Rectangle 9 21 28 34\n");
}

TEST_F(ColorDisplay, ColorValueDrawsTheSwatchAlone) {
  // No text and no white area this time, although red has a name. The swatch is wider and flatter
  // than beside text, 10 24 to 29 31, with the frame again one pixel outside it.
  EXPECT_EQ(Display("ovrin::gfx::ColorValue", 0xFF0000),
            "SetBackground FFFF0000\n"
            "Area 10 24 29 31\n"
            "SetForeground FF000000\n"
            "Rectangle 9 23 30 32\n");
}

}  // namespace
