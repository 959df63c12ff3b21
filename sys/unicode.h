// UTF-8, the text of the whole system, against the UTF-16 of the wide system
// calls, plus UTF-32 and ISO-8859-1 into UTF-8. These functions live in the
// top name space; ovrin::sys names them too, for code written in that space.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"

namespace ovrin::com {
using unichar = uint;
}  // namespace ovrin::com

namespace ovrin {

// A code point c above 0xFFFF is the pair (c >> 10) + LEAD_OFFSET, 0xDC00 + (c & 0x3FF);
// a lead l and trail t give (l << 10) + t + SURROGATE_OFFSET.
constexpr int LEAD_OFFSET = 0xD800 - (0x10000 >> 10);
constexpr int SURROGATE_OFFSET = 0x10000 - (0xD800 << 10) - 0xDC00;

// The code point at string and its length in numBytes (may be null). An invalid
// sequence gives 0 with length 0; the terminator gives 0 with length 1.
com::unichar UTF8GetChar(const char* string, int* numBytes);
bool UTF8Validate(const char* source);

// Allocated results are the caller's, to free with oSystem_Delete.
// wordCount receives the units written plus one for the terminator.
uint16* UTF8toUTF16(const char* source, int* wordCount);
// Validating: invalid input gives an empty text and a wordCount of 0.
uint16* UTF8toUTF16Len(const char* source, int byteCount, int* wordCount);
char* UTF16toUTF8(const uint16* source);

// Into caller buffers of max units or bytes, always terminated. The UTF-8
// writers return the bytes written without the terminator, UTF8toUTF16Buffer
// the units written plus one.
int UTF8toUTF16Buffer(const char* source, uint16* dest, int max);
int UTF16toUTF8Buffer(const uint16* source, byte* dest, int max);
int UTF16BEtoUTF8Buffer(const uint16* source, byte* dest, int max);
int UTF32toUTF8Len(const com::unichar* source, int byteCount, byte* dest, int max);
int ISO8859_1toUTF8(const char* source, char* dest, int max);

namespace sys {
using ovrin::ISO8859_1toUTF8;
using ovrin::UTF16BEtoUTF8Buffer;
using ovrin::UTF16toUTF8;
using ovrin::UTF16toUTF8Buffer;
using ovrin::UTF32toUTF8Len;
using ovrin::UTF8GetChar;
using ovrin::UTF8toUTF16;
using ovrin::UTF8toUTF16Buffer;
using ovrin::UTF8toUTF16Len;
using ovrin::UTF8Validate;
}  // namespace sys

}  // namespace ovrin
