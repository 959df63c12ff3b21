// Text toolbox: path arithmetic, size printing, searching, tokenising,
// trimming and small parsers. All text is UTF-8 handled byte by byte; nothing
// here converts encodings, and case-insensitive operations fold single bytes.
//
// Output buffers belong to the caller. A path result needs MAX_LOCATION bytes,
// one component MAX_FILENAME bytes and an extension MAX_EXTENSION bytes; the
// path functions never write more than those sizes, whatever the input.
#pragma once

#include "com/ovrin.h"

namespace ovrin::sys {

// Written into joined paths; both '/' and '\\' separate components on input.
constexpr char DIR_SEP = '\\';
constexpr const char* DIR_SEPS = "\\";

// Buffer sizes in bytes, terminator included.
constexpr int MAX_F_STRING = 1025;
constexpr int MAX_EXTENSION = 17;
constexpr int MAX_FILENAME = 274;
constexpr int MAX_DIRECTORY = 534;
constexpr int MAX_LOCATION = 797;

// Extensions.
char* GetExtension(const char* string, char* output);
bool StripExtension(char* string);
char* ChangeExtension(const char* string, const char* ext, char* output);

// Directory components and archive member paths ("<archive>member", ":member").
char* StripLastDirectory(const char* string, char* output);
char* SplitDirectory(const char* string, char* part, char* rest);
char* GetLastDirectory(const char* string, char* output);
bool SplitArchivePath(const char* fileName, char* archiveName, const char** archiveFile);

// Joins addedPath onto the MAX_LOCATION-byte path in string, in place. Null when
// nothing was applied, when a relative name meets the drives root "/", or when
// the joined path would not fit (string is then left as it was).
char* PathCat(char* string, const char* addedPath);
char* MakePathRelative(const char* path, const char* to, char* destination);

// tempFileName needs MAX_LOCATION bytes; it is left empty when no name could be made.
void GetTemporaryFileName(char* tempFileName, const char* prefix);

// Sizes with prec decimals and a unit; at most MAX_F_STRING bytes are written.
void PrintSize(char* string, uint size, int prec);
void PrintBigSize(char* string, double size, int prec);

// Both return a position inside buffer, or null.
char* SearchString(const char* buffer, int start, const char* subStr, bool matchCase, bool matchWord);
char* RSearchString(const char* buffer, const char* subStr, int maxLen, bool matchCase, bool matchWord);

// Split string in place, storing up to maxTokens pointers into it.
int Tokenize(char* string, int maxTokens, char* tokens[], bool escapeBackSlashes);
int TokenizeWith(char* string, int maxTokens, char* tokens[], const char* tokenizers,
                 bool escapeBackSlashes);

// Trimming and characters. TrimRSpaces may write over its own input.
char* TrimLSpaces(const char* string, char* output);
char* TrimRSpaces(const char* string, char* output);
void ChangeCh(char* string, char ch1, char ch2);
void RepeatCh(char* string, int count, char ch);
char* StripQuotes(const char* string, char* output);

// A copy from the runtime allocator (free it with oSystem_Delete); null for null.
char* CopyString(const char* string);

// Cuts a text that a bounded writer cut (vsnprintf, a type's text form) back
// to its last whole UTF-8 character.
void DropPartialCharacter(char* text);

// Appends formatted text; the caller's buffer must hold the result.
void strcatf(char* string, const char* format, ...);

// Scanners: buffer is a cursor into a text, advanced past what was read.
bool GetString(const char** buffer, char* string, int max);
int GetValue(const char** buffer);
uint GetHexValue(const char** buffer);
bool GetAlNum(const char** buffer, char* string, int max);
double FloatFromString(const char* string);

}  // namespace ovrin::sys
