#include "sys/unicode.h"

#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin {

using com::unichar;

namespace {

constexpr unichar maxCodePoint = 0x10FFFF;
constexpr unichar replacementCharacter = 0xFFFD;

bool IsContinuation(byte value) { return (value & 0xC0) == 0x80; }
bool IsLeadSurrogate(uint unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrailSurrogate(uint unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct SequenceStart {
  int length;  // 0 for a byte that cannot begin a character
  byte mask;
};

// The strict reading, shared by every validating decoder.
SequenceStart StrictLead(byte lead) {
  if (lead < 0x80) return {1, 0x7F};
  if (lead < 0xC0) return {0, 0};
  if (lead < 0xE0) return {2, 0x1F};
  if (lead < 0xF0) return {3, 0x0F};
  if (lead < 0xF8) return {4, 0x07};
  return {0, 0};
}

// The lenient reading of the non-validating converters: a stray continuation
// byte stands for itself and F8-FF count as four-byte leads.
SequenceStart LenientLead(byte lead) {
  if (lead < 0xC0) return {1, 0x7F};
  if (lead < 0xE0) return {2, 0x1F};
  if (lead < 0xF0) return {3, 0x0F};
  return {4, 0x07};
}

// The smallest code point each length may carry; anything below is overlong.
unichar SmallestForLength(int length) {
  static const unichar smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  return smallest[length];
}

// Decodes one character of at most `available` bytes; 0 length on failure.
unichar DecodeStrict(const byte* text, int available, int* length) {
  *length = 0;
  SequenceStart start = StrictLead(text[0]);
  if (start.length == 0 || start.length > available) return 0;
  unichar value = text[0] & start.mask;
  for (int index = 1; index < start.length; index++) {
    if (!IsContinuation(text[index])) return 0;
    value = (value << 6) | (text[index] & 0x3F);
  }
  bool outOfRange = value > maxCodePoint || (value >= 0xD800 && value <= 0xDFFF);
  if (outOfRange || value < SmallestForLength(start.length)) return 0;
  *length = start.length;
  return value;
}

// Without validation; 0 length when the terminator cuts the sequence short.
unichar DecodeLenient(const byte* text, int* length) {
  *length = 0;
  SequenceStart start = LenientLead(text[0]);
  unichar value = text[0] & start.mask;
  for (int index = 1; index < start.length; index++) {
    if (!text[index]) return 0;
    value = (value << 6) | (text[index] & 0x3F);
  }
  *length = start.length;
  return value;
}

// Writes one UTF-16 character at position if it fits with a terminator.
bool PutUTF16(unichar value, uint16* dest, int* position, int max) {
  if (value < 0x10000) {
    if (*position + 1 >= max) return false;
    dest[(*position)++] = uint16(value);
    return true;
  }
  if (*position + 2 >= max) return false;
  dest[(*position)++] = uint16((value >> 10) + LEAD_OFFSET);
  dest[(*position)++] = uint16(0xDC00 + (value & 0x3FF));
  return true;
}

int UTF8Length(unichar value) {
  if (value <= 0x7F) return 1;
  if (value <= 0x7FF) return 2;
  if (value <= 0xFFFF) return 3;
  return 4;
}

// Writes one UTF-8 character at position if it fits with a terminator.
bool PutUTF8(unichar value, byte* dest, int* position, int max) {
  int length = UTF8Length(value);
  if (*position + length >= max) return false;
  byte* out = dest + *position;
  switch (length) {
    case 1:
      out[0] = byte(value);
      break;
    case 2:
      out[0] = byte(0xC0 | (value >> 6));
      out[1] = byte(0x80 | (value & 0x3F));
      break;
    case 3:
      out[0] = byte(0xE0 | (value >> 12));
      out[1] = byte(0x80 | ((value >> 6) & 0x3F));
      out[2] = byte(0x80 | (value & 0x3F));
      break;
    default:
      out[0] = byte(0xF0 | ((value >> 18) & 7));
      out[1] = byte(0x80 | ((value >> 12) & 0x3F));
      out[2] = byte(0x80 | ((value >> 6) & 0x3F));
      out[3] = byte(0x80 | (value & 0x3F));
      break;
  }
  *position += length;
  return true;
}

uint16 SameOrder(uint16 unit) { return unit; }
uint16 Swapped(uint16 unit) { return uint16((unit << 8) | (unit >> 8)); }

// Reads one character of UTF-16 and advances past it. An unpaired surrogate
// has no code point; it reads as U+FFFD, and the terminator after a lead
// stays where it is.
unichar NextUTF16(const uint16** source, uint16 (*order)(uint16)) {
  uint unit = order(*(*source)++);
  if (IsTrailSurrogate(unit)) return replacementCharacter;
  if (!IsLeadSurrogate(unit)) return unit;
  uint trail = order(**source);
  if (!IsTrailSurrogate(trail)) return replacementCharacter;
  (*source)++;
  return (unit << 10) + trail + SURROGATE_OFFSET;
}

int UTF16ToUTF8Bounded(const uint16* source, byte* dest, int max, uint16 (*order)(uint16)) {
  if (max <= 0) return 0;
  int position = 0;
  while (*source) {
    const uint16* next = source;
    if (!PutUTF8(NextUTF16(&next, order), dest, &position, max)) break;
    source = next;
  }
  dest[position] = 0;
  return position;
}

}  // namespace

unichar UTF8GetChar(const char* string, int* numBytes) {
  const byte* text = reinterpret_cast<const byte*>(string);
  int length = 1;
  unichar value = 0;
  if (text[0]) {
    // A sequence never runs past a zero byte: it fails the continuation test first.
    value = DecodeStrict(text, 4, &length);
  }
  if (numBytes) *numBytes = length;
  return value;
}

bool UTF8Validate(const char* source) {
  if (!source) return true;
  const byte* text = reinterpret_cast<const byte*>(source);
  while (*text) {
    int length;
    DecodeStrict(text, 4, &length);
    if (!length) return false;
    text += length;
  }
  return true;
}

uint16* UTF8toUTF16(const char* source, int* wordCount) {
  if (!source) return nullptr;
  uint length = uint(strlen(source));
  uint16* result = static_cast<uint16*>(com::oSystem_New(2 * length + 2));
  if (!result) return nullptr;
  const byte* text = reinterpret_cast<const byte*>(source);
  // Each byte yields at most one unit, so the text always fits.
  int position = 0;
  int capacity = int(length) + 1;
  while (*text) {
    int sequenceLength;
    unichar value = DecodeLenient(text, &sequenceLength);
    if (!sequenceLength) break;
    PutUTF16(value, result, &position, capacity);
    text += sequenceLength;
  }
  result[position] = 0;
  if (wordCount) *wordCount = position + 1;
  return result;
}

uint16* UTF8toUTF16Len(const char* source, int byteCount, int* wordCount) {
  if (wordCount) *wordCount = 0;
  if (!source) return nullptr;
  if (byteCount < 0) byteCount = 0;
  uint16* result = static_cast<uint16*>(com::oSystem_New(2 * uint(byteCount) + 2));
  if (!result) return nullptr;
  const byte* text = reinterpret_cast<const byte*>(source);
  int offset = 0;
  int position = 0;
  while (offset < byteCount && text[offset]) {
    int length;
    unichar value = DecodeStrict(text + offset, byteCount - offset, &length);
    if (!length) {
      result[0] = 0;
      return result;
    }
    PutUTF16(value, result, &position, byteCount + 1);
    offset += length;
  }
  result[position] = 0;
  // Bytes after an early terminator still count, as spaces, for text measurement.
  if (wordCount) *wordCount = position + (byteCount - offset);
  return result;
}

int UTF8toUTF16Buffer(const char* source, uint16* dest, int max) {
  if (!source || max <= 0) return 0;
  const byte* text = reinterpret_cast<const byte*>(source);
  int position = 0;
  while (*text) {
    int length;
    unichar value = DecodeLenient(text, &length);
    if (!length || !PutUTF16(value, dest, &position, max)) break;
    text += length;
  }
  dest[position] = 0;
  return position + 1;
}

int UTF16toUTF8Buffer(const uint16* source, byte* dest, int max) {
  if (!source) return 0;
  return UTF16ToUTF8Bounded(source, dest, max, SameOrder);
}

int UTF16BEtoUTF8Buffer(const uint16* source, byte* dest, int max) {
  if (!source) return 0;
  return UTF16ToUTF8Bounded(source, dest, max, Swapped);
}

int UTF32toUTF8Len(const unichar* source, int byteCount, byte* dest, int max) {
  if (!source || max <= 0) return 0;
  int position = 0;
  for (int index = 0; index < byteCount && source[index]; index++) {
    if (!PutUTF8(source[index], dest, &position, max)) break;
  }
  dest[position] = 0;
  return position;
}

int ISO8859_1toUTF8(const char* source, char* dest, int max) {
  if (!source || max <= 0) return 0;
  const byte* text = reinterpret_cast<const byte*>(source);
  byte* out = reinterpret_cast<byte*>(dest);
  int position = 0;
  for (; *text; text++) {
    if (!PutUTF8(*text, out, &position, max)) break;
  }
  out[position] = 0;
  return position;
}

char* UTF16toUTF8(const uint16* source) {
  if (!source) return nullptr;
  uint16 (*order)(uint16) = SameOrder;
  if (*source == 0xFEFF) {
    source++;
  } else if (*source == 0xFFFE) {
    source++;
    order = Swapped;
  }
  uint count = 0;
  while (source[count]) count++;
  // Three bytes per unit covers every case: a pair gives four bytes for two units.
  byte* result = static_cast<byte*>(com::oSystem_New(3 * count + 1));
  if (!result) return nullptr;
  int used = UTF16ToUTF8Bounded(source, result, int(3 * count + 1), order);
  byte* shrunk = static_cast<byte*>(com::oSystem_Renew(result, uint(used) + 1));
  return reinterpret_cast<char*>(shrunk ? shrunk : result);
}

}  // namespace ovrin

namespace {

using ovrin::com::DefineDecl;
using ovrin::com::FunctionDecl;
using namespace ovrin;

// Registered in the top name space, not under ovrin::sys.
const DefineDecl unicodeDefines[] = {
    {"ovrin::LEAD_OFFSET", "0xD800 - (0x10000 >> 10)"},
    {"ovrin::SURROGATE_OFFSET", "0x10000 - (0xD800 << 10) - 0xDC00"},
};

const FunctionDecl unicodeFunctions[] = {
    {"ovrin::UTF8GetChar", "ovrin::com::unichar ovrin::UTF8GetChar(char * string, int * numBytes)",
     UTF8GetChar},
    {"ovrin::UTF8toUTF16", "uint16 * ovrin::UTF8toUTF16(char * source, int * wordCount)",
     UTF8toUTF16},
    {"ovrin::UTF8toUTF16Len",
     "uint16 * ovrin::UTF8toUTF16Len(char * source, int byteCount, int * wordCount)",
     UTF8toUTF16Len},
    {"ovrin::UTF8toUTF16Buffer",
     "int ovrin::UTF8toUTF16Buffer(char * source, uint16 * dest, int max)", UTF8toUTF16Buffer},
    {"ovrin::UTF32toUTF8Len",
     "int ovrin::UTF32toUTF8Len(ovrin::com::unichar * source, int byteCount, byte * dest, int max)",
     UTF32toUTF8Len},
    {"ovrin::UTF16toUTF8Buffer",
     "int ovrin::UTF16toUTF8Buffer(uint16 * source, byte * dest, int max)", UTF16toUTF8Buffer},
    {"ovrin::UTF16BEtoUTF8Buffer",
     "int ovrin::UTF16BEtoUTF8Buffer(uint16 * source, byte * dest, int max)", UTF16BEtoUTF8Buffer},
    {"ovrin::UTF16toUTF8", "char * ovrin::UTF16toUTF8(uint16 * source)", UTF16toUTF8},
    {"ovrin::ISO8859_1toUTF8", "int ovrin::ISO8859_1toUTF8(char * source, char * dest, int max)",
     ISO8859_1toUTF8},
    {"ovrin::UTF8Validate", "bool ovrin::UTF8Validate(char * source)", UTF8Validate},
};

}  // namespace

void RegisterModule_unicode(ovrin::com::Module* module) {
  ovrin::com::RegisterDefines(module, unicodeDefines);
  ovrin::com::RegisterFunctions(module, unicodeFunctions);
}

// The module's own records of its defines and functions go with the module.
void UnregisterModule_unicode(ovrin::com::Module* module) {}
