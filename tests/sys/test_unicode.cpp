/*
 * Checks conversions among UTF-8, UTF-16, UTF-32 and ISO 8859-1 against tables of hand-written
 * byte sequences and expected results. It goes from decoding one character, through validation, to
 * conversions that allocate their result and those that fill a caller's buffer. For the latter,
 * guard values behind the permitted length reveal an overrun. Allocated results belong to the test
 * and go back through com::oSystem_Delete. A round trip then chains both directions, and a fixture
 * test looks the functions up by name in the runtime after registering the module.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/unicode.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin;
using com::unichar;

namespace {

// Both guards are nonzero, so a terminator written too far shows up just as a stray character
// does.
constexpr byte guardByte = 0x5A;
constexpr uint16 guardUnit = 0x5A5A;

// Takes ints because byte values above 0x7F in a braced list of char would be narrowing where char
// is signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += char(value);
  return text;
}

// Collects units up to the terminator and leaves it out. The text must have one, and whatever
// follows the first zero is not seen.
std::vector<uint16> Units(const uint16* text) {
  std::vector<uint16> units;
  while (*text) units.push_back(*text++);
  return units;
}

// A length of 0 marks a rejected sequence. The value alone cannot tell, since the terminator also
// decodes to 0, but with length 1.
struct DecodeCase {
  const char* what;
  std::string bytes;
  unichar value;
  int length;
};

// C3 A9 decodes as (3 << 6) | 0x29 = 0xE9. The rows sit on both sides of the limits: E0 A0 80 is
// 0x800, the first value that needs three bytes, while E0 9F BF would be 0x7FF, which fits in two
// and is refused as overlong.
TEST(UTF8GetChar, DecodesValidAndRejectsMalformedSequences) {
  const DecodeCase cases[] = {
      {"ascii", "A", 0x41, 1},
      {"two bytes", Bytes({0xC3, 0xA9}), 0xE9, 2},
      {"three bytes", Bytes({0xE2, 0x82, 0xAC}), 0x20AC, 3},
      {"four bytes", Bytes({0xF0, 0x9F, 0x98, 0x80}), 0x1F600, 4},
      {"largest code point", Bytes({0xF4, 0x8F, 0xBF, 0xBF}), 0x10FFFF, 4},
      {"smallest two-byte", Bytes({0xC2, 0x80}), 0x80, 2},
      {"smallest three-byte", Bytes({0xE0, 0xA0, 0x80}), 0x800, 3},
      {"smallest four-byte", Bytes({0xF0, 0x90, 0x80, 0x80}), 0x10000, 4},
      {"just below the surrogates", Bytes({0xED, 0x9F, 0xBF}), 0xD7FF, 3},
      {"just above the surrogates", Bytes({0xEE, 0x80, 0x80}), 0xE000, 3},
      {"terminator", std::string(), 0, 1},
      {"overlong zero", Bytes({0xC0, 0x80}), 0, 0},
      {"overlong 0x7F", Bytes({0xC1, 0xBF}), 0, 0},
      {"overlong three-byte", Bytes({0xE0, 0x9F, 0xBF}), 0, 0},
      {"overlong four-byte", Bytes({0xF0, 0x8F, 0xBF, 0xBF}), 0, 0},
      {"lead surrogate", Bytes({0xED, 0xA0, 0x80}), 0, 0},
      {"trail surrogate", Bytes({0xED, 0xBF, 0xBF}), 0, 0},
      {"above 0x10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), 0, 0},
      {"largest four-byte form", Bytes({0xF7, 0xBF, 0xBF, 0xBF}), 0, 0},
      {"cut by the terminator", Bytes({0xC3}), 0, 0},
      {"three-byte cut after two", Bytes({0xE2, 0x82}), 0, 0},
      {"four-byte cut after three", Bytes({0xF0, 0x9F, 0x98}), 0, 0},
      {"bad continuation", Bytes({0xE2, 0x41, 0xAC}), 0, 0},
      {"continuation in lead position", Bytes({0x80}), 0, 0},
      {"lead F8", Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), 0, 0},
      {"lead FF", Bytes({0xFF}), 0, 0},
  };
  for (const DecodeCase& c : cases) {
    // Starts at -1 so that an expected 0 must have been written by the call.
    int length = -1;
    // c_str() puts a zero behind the cut sequences. It is no continuation byte, so decoding has to
    // stop there.
    EXPECT_EQ(UTF8GetChar(c.bytes.c_str(), &length), c.value) << c.what;
    EXPECT_EQ(length, c.length) << c.what;
  }
  // The length pointer may be null when only the character is wanted.
  EXPECT_EQ(UTF8GetChar("\xC3\xA9", nullptr), 0xE9u);
}

TEST(UTF8Validate, AcceptsWholeTextsAndStopsAtTheFirstBadSequence) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain text", true},
      {Bytes({0xE2, 0x82, 0xAC}), true},
      {"a" + Bytes({0xF0, 0x9F, 0x98, 0x80, 0xC3, 0xA9}) + "z", true},
      {Bytes({0xE2, 0x41, 0xAC}), false},
      {"ok" + Bytes({0xE2, 0x82}), false},
      {Bytes({0xC0, 0x80}), false},
      {Bytes({0xED, 0xA0, 0x80}), false},
      {Bytes({0xF4, 0x90, 0x80, 0x80}), false},
      {Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), false},
      {"x" + Bytes({0xBF}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(UTF8Validate(c.bytes.c_str()), c.valid) << c.bytes;
  // A null text counts as valid, like an empty one.
  EXPECT_TRUE(UTF8Validate(nullptr));
}

// 0x1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give the lead D83D and its lower ten,
// 0x200, the trail DE00. Those two units and the terminator make the count of 3.
TEST(UTF8toUTF16, ConvertsLenientlyAndCountsTheTerminator) {
  int wordCount = 0;
  uint16* units = UTF8toUTF16("\xF0\x9F\x98\x80", &wordCount);
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(Units(units), (std::vector<uint16>{0xD83D, 0xDE00}));
  EXPECT_EQ(wordCount, 3);
  com::oSystem_Delete(units);

  // No validation: a stray continuation byte stands for its low seven bits.
  units = UTF8toUTF16("a\xBF" "b", &wordCount);
  // BF without its top bit is 3F. The literal is written in two pieces because b is a hex digit
  // and would otherwise be read as part of the escape.
  EXPECT_EQ(Units(units), (std::vector<uint16>{'a', 0x3F, 'b'}));
  com::oSystem_Delete(units);

  // A sequence cut short by the terminator ends the text; the terminator is never passed.
  units = UTF8toUTF16("ab\xE2\x82", &wordCount);
  EXPECT_EQ(Units(units), (std::vector<uint16>{'a', 'b'}));
  // The two letters and the terminator; the unfinished sequence adds nothing.
  EXPECT_EQ(wordCount, 3);
  com::oSystem_Delete(units);

  EXPECT_EQ(UTF8toUTF16(nullptr, &wordCount), nullptr);
}

// Here the count leaves the terminator out, unlike UTF8toUTF16: three bytes of abcdef give 3, not
// 4.
TEST(UTF8toUTF16Len, ValidatesWithinTheByteCount) {
  int wordCount = -1;
  uint16* units = UTF8toUTF16Len("ab", 5, &wordCount);
  EXPECT_EQ(Units(units), (std::vector<uint16>{'a', 'b'}));
  // Two units are converted, and the 5 - 2 = 3 bytes not consumed are added. The count can
  // therefore be larger than the text before the first zero.
  EXPECT_EQ(wordCount, 5) << "units plus the bytes left after the early terminator";
  com::oSystem_Delete(units);

  units = UTF8toUTF16Len("abcdef", 3, &wordCount);
  EXPECT_EQ(Units(units), (std::vector<uint16>{'a', 'b', 'c'}));
  EXPECT_EQ(wordCount, 3);
  com::oSystem_Delete(units);

  units = UTF8toUTF16Len("\xF0\x9F\x98\x80", 4, &wordCount);
  EXPECT_EQ(Units(units), (std::vector<uint16>{0xD83D, 0xDE00}));
  EXPECT_EQ(wordCount, 2);
  com::oSystem_Delete(units);

  const struct {
    const char* what;
    std::string bytes;
    int byteCount;
  } invalid[] = {
      {"sequence crossing the byte count", Bytes({'a', 0xC3, 0xA9}), 2},
      {"overlong", Bytes({0xC0, 0x80}), 2},
      {"surrogate", Bytes({0xED, 0xA0, 0x80}), 3},
      {"lead FF", Bytes({'a', 0xFF}), 2},
      {"continuation in lead position", Bytes({0x80}), 1},
  };
  // Invalid input gives an allocated empty text, not null, so it still has to be deleted. A valid
  // beginning is dropped as well: the letter a in front of FF does not survive.
  for (const auto& c : invalid) {
    units = UTF8toUTF16Len(c.bytes.c_str(), c.byteCount, &wordCount);
    ASSERT_NE(units, nullptr) << c.what;
    EXPECT_EQ(units[0], 0) << c.what;
    EXPECT_EQ(wordCount, 0) << c.what;
    com::oSystem_Delete(units);
  }

  // A negative byte count is handled like an empty text.
  units = UTF8toUTF16Len("abc", -4, &wordCount);
  EXPECT_EQ(units[0], 0);
  EXPECT_EQ(wordCount, 0);
  com::oSystem_Delete(units);

  EXPECT_EQ(UTF8toUTF16Len(nullptr, 3, &wordCount), nullptr);
  EXPECT_EQ(wordCount, 0);
}

// Both max and the return value count the terminator. With max 3 the text a, U+1F600, b stops
// after a, because the pair and a terminator would need four units in total. The b is not moved up
// to fill the gap, and 2 is returned.
TEST(UTF8toUTF16Buffer, WritesOnlyWhatFitsWithATerminator) {
  const struct {
    const char* source;
    int max;
    std::vector<uint16> units;
  } cases[] = {
      {"abc", 10, {'a', 'b', 'c'}},
      {"abc", 3, {'a', 'b'}},
      {"abc", 1, {}},
      {"\xF0\x9F\x98\x80", 3, {0xD83D, 0xDE00}},
      {"\xF0\x9F\x98\x80", 2, {}},
      {"a\xF0\x9F\x98\x80" "b", 3, {'a'}},
      {"x\xE2\x82", 10, {'x'}},
  };
  for (const auto& c : cases) {
    // Four guard units lie behind the permitted length; the loop below requires them to be
    // unchanged.
    std::vector<uint16> dest(size_t(c.max) + 4, guardUnit);
    int written = UTF8toUTF16Buffer(c.source, dest.data(), c.max);
    EXPECT_EQ(written, int(c.units.size()) + 1) << c.source << " max " << c.max;
    EXPECT_EQ(Units(dest.data()), c.units) << c.source << " max " << c.max;
    for (size_t index = size_t(c.max); index < dest.size(); index++) {
      EXPECT_EQ(dest[index], guardUnit) << c.source << " max " << c.max << " wrote past the end";
    }
  }
  // With max 0 there is no room even for a terminator, so nothing is written and 0 comes back. A
  // null source leaves the buffer alone in the same way.
  uint16 untouched[2] = {guardUnit, guardUnit};
  EXPECT_EQ(UTF8toUTF16Buffer("abc", untouched, 0), 0);
  EXPECT_EQ(untouched[0], guardUnit);
  EXPECT_EQ(UTF8toUTF16Buffer(nullptr, untouched, 2), 0);
  EXPECT_EQ(untouched[0], guardUnit);
}

std::string Text(const byte* dest) { return reinterpret_cast<const char*>(dest); }

// In this direction the result counts bytes without the terminator, though max must still leave
// room for it: three bytes hold one two-byte character. A surrogate without its partner becomes EF
// BF BD, and the unit after it is still converted, as the b in the third row from the end of the
// surrogate cases shows.
TEST(UTF16toUTF8Buffer, EncodesWithinMaxAndReplacesLoneSurrogates) {
  const struct {
    const char* what;
    std::vector<uint16> units;
    int max;
    std::string expected;
  } cases[] = {
      {"two-byte characters, room for one", {0xE9, 0xE9}, 3, Bytes({0xC3, 0xA9})},
      {"all fit", {'h', 0xE9, 0x20AC}, 7, "h" + Bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC})},
      {"three-byte needs four", {0x20AC}, 3, ""},
      {"pair", {0xD83D, 0xDE00}, 5, Bytes({0xF0, 0x9F, 0x98, 0x80})},
      {"pair needs five", {0xD83D, 0xDE00}, 4, ""},
      {"lead before terminator", {'a', 0xD83D}, 10, "a" + Bytes({0xEF, 0xBF, 0xBD})},
      {"lead before a letter", {0xD83D, 'b'}, 10, Bytes({0xEF, 0xBF, 0xBD}) + "b"},
      {"lone trail", {0xDE00, 'c'}, 10, Bytes({0xEF, 0xBF, 0xBD}) + "c"},
      {"room for nothing", {'a'}, 1, ""},
  };
  for (const auto& c : cases) {
    std::vector<uint16> source = c.units;
    // The table lists the units without a terminator, which the conversion needs to find the end.
    source.push_back(0);
    std::vector<byte> dest(size_t(c.max) + 4, guardByte);
    int written = UTF16toUTF8Buffer(source.data(), dest.data(), c.max);
    EXPECT_EQ(Text(dest.data()), c.expected) << c.what;
    EXPECT_EQ(written, int(c.expected.size())) << c.what;
    for (size_t index = size_t(c.max); index < dest.size(); index++) {
      EXPECT_EQ(dest[index], guardByte) << c.what << ": wrote past the end";
    }
  }
  byte untouched = guardByte;
  const uint16 text[] = {'a', 0};
  EXPECT_EQ(UTF16toUTF8Buffer(text, &untouched, 0), 0);
  EXPECT_EQ(untouched, guardByte);
}

// On a little-endian machine big-endian text reads with its bytes exchanged: 0x4100 is the letter
// A and 0x3DD8 the lead D83D. Without the swap the pair would not be recognised. The result is 1 +
// 2 + 4 = 7 bytes.
TEST(UTF16BEtoUTF8Buffer, SwapsEveryUnitBeforeDecoding) {
  const uint16 source[] = {0x4100, 0xE900, 0x3DD8, 0x00DE, 0};
  byte dest[16];
  int written = UTF16BEtoUTF8Buffer(source, dest, sizeof(dest));
  EXPECT_EQ(Text(dest), "A" + Bytes({0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}));
  EXPECT_EQ(written, 7);
}

// A leading FEFF is dropped. A leading FFFE is the same mark in the other byte order, so the units
// after it are swapped before decoding. The longest output is three bytes for one unit; a
// surrogate pair needs only four for two.
TEST(UTF16toUTF8, AllocatesTheExactTextAndHonoursByteOrderMarks) {
  const struct {
    const char* what;
    std::vector<uint16> units;
    std::string expected;
  } cases[] = {
      {"pair", {0xD83D, 0xDE00}, Bytes({0xF0, 0x9F, 0x98, 0x80})},
      {"byte-order mark skipped", {0xFEFF, 'o', 'k'}, "ok"},
      {"swapped order", {0xFFFE, 0x4100, 0x4200}, "AB"},
      {"swapped pair", {0xFFFE, 0x3DD8, 0x00DE}, Bytes({0xF0, 0x9F, 0x98, 0x80})},
      {"three bytes a unit at most", {0x20AC, 0x20AC, 0x20AC}, Bytes({0xE2, 0x82, 0xAC, 0xE2, 0x82, 0xAC, 0xE2, 0x82, 0xAC})},
      {"lone lead at the end", {0xD800}, Bytes({0xEF, 0xBF, 0xBD})},
      {"empty", {}, ""},
  };
  for (const auto& c : cases) {
    std::vector<uint16> source = c.units;
    source.push_back(0);
    char* text = UTF16toUTF8(source.data());
    ASSERT_NE(text, nullptr) << c.what;
    EXPECT_EQ(std::string(text), c.expected) << c.what;
    com::oSystem_Delete(text);
  }
  EXPECT_EQ(UTF16toUTF8(nullptr), nullptr);
}

// The four characters before the zero take 1 + 2 + 3 + 4 = 10 bytes. The count of 100 does not
// carry the conversion past that zero to the z.
TEST(UTF32toUTF8Len, StopsAtTheCountAZeroOrTheBufferEnd) {
  const unichar source[] = {'a', 0xE9, 0x20AC, 0x1F600, 0, 'z'};
  byte dest[32];
  EXPECT_EQ(UTF32toUTF8Len(source, 2, dest, sizeof(dest)), 3);
  EXPECT_EQ(Text(dest), "a" + Bytes({0xC3, 0xA9}));
  EXPECT_EQ(UTF32toUTF8Len(source, 100, dest, sizeof(dest)), 10);
  EXPECT_EQ(Text(dest), "a" + Bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}));

  std::vector<byte> bounded(10 + 4, guardByte);
  // Ten bytes would hold the characters but not the terminator as well, so the last one is left
  // out whole and the text ends after 6 bytes.
  EXPECT_EQ(UTF32toUTF8Len(source, 100, bounded.data(), 10), 6);
  EXPECT_EQ(bounded[6], 0);
  for (size_t index = 10; index < bounded.size(); index++) EXPECT_EQ(bounded[index], guardByte);
}

// A byte above 0x7F becomes two: FF turns into C3 BF. With max 5, ab and one such pair take four
// bytes and the terminator the fifth, so the second FF is dropped.
TEST(ISO8859_1toUTF8, WidensHighBytesWithinMax) {
  char dest[16];
  EXPECT_EQ(ISO8859_1toUTF8("caf\xE9!", dest, sizeof(dest)), 6);
  EXPECT_EQ(std::string(dest), "caf\xC3\xA9!");
  EXPECT_TRUE(UTF8Validate(dest));

  std::vector<char> bounded(5 + 4, char(guardByte));
  EXPECT_EQ(ISO8859_1toUTF8("ab\xFF\xFF", bounded.data(), 5), 4);
  EXPECT_EQ(std::string(bounded.data()), "ab\xC3\xBF");
  for (size_t index = 5; index < bounded.size(); index++) EXPECT_EQ(bounded[index], char(guardByte));
}

// The third text from the end of the list holds code points next to the limits, such as 0x10FFFF,
// 0xD7FF and 0xE000. None of the texts starts with a byte-order mark, which UTF16toUTF8 would skip
// and so not give back.
TEST(UnicodeRoundTrip, UTF8ThroughUTF16ComesBackUnchanged) {
  const char* texts[] = {
      "",
      "plain ASCII",
      "\xC3\xA9t\xC3\xA9",
      "\xE2\x82\xAC 20",
      "\xF0\x9F\x98\x80\xF0\x9F\x98\x81",
      "\xF4\x8F\xBF\xBF\xEF\xBF\xBF\xED\x9F\xBF\xEE\x80\x80",
      "mixed a\xC3\xA9\xE2\x82\xAC\xF0\x90\x80\x80z",
  };
  for (const char* text : texts) {
    int wordCount = 0;
    uint16* wide = UTF8toUTF16(text, &wordCount);
    char* back = UTF16toUTF8(wide);
    EXPECT_STREQ(back, text);

    uint16 buffer[64];
    EXPECT_EQ(UTF8toUTF16Buffer(text, buffer, 64), wordCount);
    byte narrow[128];
    UTF16toUTF8Buffer(buffer, narrow, sizeof(narrow));
    EXPECT_EQ(Text(narrow), text);

    int validatedCount = 0;
    uint16* validated = UTF8toUTF16Len(text, int(strlen(text)), &validatedCount);
    // One less than wordCount, since UTF8toUTF16Len does not count the terminator while the other
    // two conversions do.
    EXPECT_EQ(validatedCount, wordCount - 1);
    EXPECT_EQ(Units(validated), Units(wide));

    com::oSystem_Delete(validated);
    com::oSystem_Delete(back);
    com::oSystem_Delete(wide);
  }
}

}  // namespace

namespace {

class UnicodeRegistration : public ovrin::test::RuntimeFixture {};

// The functions must be registered under ovrin itself, so the lookup through ovrin::sys has to
// fail.
TEST_F(UnicodeRegistration, RegistersInTheTopNameSpace) {
  RegisterModule_unicode(module);
  com::GlobalFunction* validate = com::oSystem_FindFunction(module, "ovrin::UTF8Validate");
  ASSERT_NE(validate, nullptr);
  // The entry must hold the address of the real function, so that a call found by name arrives at
  // the code tested above.
  EXPECT_EQ(validate->function, com::FunctionAddress(UTF8Validate));
  EXPECT_STREQ(validate->dataTypeString, "bool ovrin::UTF8Validate(char * source)");
  EXPECT_EQ(com::oSystem_FindFunction(module, "ovrin::sys::UTF8Validate"), nullptr);
  com::DefinedExpression* lead = com::oSystem_FindDefine(module, "ovrin::LEAD_OFFSET");
  ASSERT_NE(lead, nullptr);
  // The define is kept as the text of its expression, not as the result, 0xD800 - 0x40 = 0xD7C0.
  EXPECT_STREQ(lead->value, "0xD800 - (0x10000 >> 10)");
}

}  // namespace
