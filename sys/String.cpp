/*
 * Implements byte-wise text and path helpers, working mostly in buffers the caller supplies, and
 * lists them for the runtime. The path functions accept both slashes: SplitDirectory peels
 * components off the front, StripLastDirectory and GetLastDirectory work from the back, and
 * PathCat builds the joined path in a private PathJoin before writing it over its first argument.
 * MakePathRelative is made from SplitDirectory and PathCat. The two searches share MatchesAt, the
 * two tokenisers share TokenizeIn, and the item scanners share ReadItem, which moves the caller's
 * cursor. No state is kept between calls. The tables at the end repeat constants and signatures as
 * text.
 */
#include "sys/String.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::sys {

namespace {

bool IsSeparator(char character) { return character == '/' || character == '\\'; }

bool IsWordCharacter(char character) {
  return character == '_' || isalnum(static_cast<unsigned char>(character));
}

const char* OrEmpty(const char* string) { return string ? string : ""; }

// Copies at most size - 1 bytes of the first `length` of source and
// terminates; source may overlap output.
char* CopyCut(char* output, const char* source, size_t length, size_t size) {
  // size must be at least 1, since size - 1 would wrap around for 0. The cut counts bytes and can
  // fall inside a UTF-8 character.
  length = std::min(length, size - 1);
  memmove(output, source, length);
  output[length] = 0;
  return output;
}

char* CopyCut(char* output, const char* source, size_t size) {
  return CopyCut(output, source, strlen(source), size);
}

void AppendCut(char* output, const char* text, size_t size) {
  size_t length = strlen(output);
  // size is the whole buffer, so CopyCut gets the room left from the terminator on. With size 797
  // and 795 bytes in use that is 2: one more byte and the new terminator. A full buffer is left
  // alone.
  if (length + 1 < size) CopyCut(output + length, text, size - length);
}

// A path under construction in a MAX_LOCATION buffer. Text that does not fit
// marks it overflowed instead of being written, so that PathCat can refuse.
struct PathText {
  char text[MAX_LOCATION];
  int length = 0;
  bool overflowed = false;

  explicit PathText(const char* initial) { Set(initial); }

  void Set(const char* initial) {
    length = 0;
    text[0] = 0;
    Append(initial);
  }
  void Append(const char* added) {
    int addedLength = int(strlen(added));
    // The longest text held is 796 bytes plus the terminator. Refused text is left out whole, so
    // text and length still agree.
    if (length + addedLength >= MAX_LOCATION) {
      overflowed = true;
      return;
    }
    memcpy(text + length, added, size_t(addedLength) + 1);
    length += addedLength;
  }
  void Append(char character) {
    const char added[2] = {character, 0};
    Append(added);
  }
  void Cut(int newLength) {
    length = newLength;
    text[length] = 0;
  }
  char Last() const { return length ? text[length - 1] : 0; }
};

}  // namespace

// ---- Extensions ----

char* GetExtension(const char* string, char* output) {
  string = OrEmpty(string);
  output[0] = 0;
  int length = int(strlen(string));
  for (int index = length; index >= 0 && index >= length - MAX_EXTENSION; index--) {
    if (string[index] == '.') {
      CopyCut(output, string + index + 1, MAX_EXTENSION);
      break;
    }
  }
  return output;
}

// Stops at the first separator met from the end, so the dot in "v1.2/readme" belongs to the
// directory and is left alone. Only the last extension goes: "a.tar.gz" becomes "a.tar".
bool StripExtension(char* string) {
  for (int index = int(strlen(string)) - 1; index >= 0; index--) {
    if (IsSeparator(string[index])) return false;
    if (string[index] == '.') {
      string[index] = 0;
      return true;
    }
  }
  return false;
}

// ext is given without its dot, which is added here; null or empty just removes the old extension.
// output may be string itself, because the copy allows overlap. "a/b.txt" with "md" gives
// "a/b.md".
char* ChangeExtension(const char* string, const char* ext, char* output) {
  CopyCut(output, OrEmpty(string), MAX_LOCATION);
  StripExtension(output);
  if (ext && ext[0]) {
    AppendCut(output, ".", MAX_LOCATION);
    AppendCut(output, ext, MAX_LOCATION);
  }
  return output;
}

// ---- Directory components ----

char* StripLastDirectory(const char* string, char* output) {
  string = OrEmpty(string);
  if (!strcmp(string, "\\\\")) return strcpy(output, "/");
  int length = int(strlen(string));
  // The last character is skipped so that a trailing separator is ignored.
  for (int index = length - 2; index >= 0; index--) {
    char character = string[index];
    if (IsSeparator(character)) {
      if (index == 0) return strcpy(output, "\\");
      if (index == 1 && string[0] == '\\' && string[1] == '\\') return strcpy(output, "\\\\");
      return CopyCut(output, string, size_t(index), MAX_LOCATION);
    }
    // An archive prefix or a leading ':' ends the walk and is kept: "<a.zip>file" gives "<a.zip>"
    // and ":file" gives ":". A drive colon at index 1 does not count, so "C:/" has no parent and
    // falls through to the null result.
    if (character == '>' || (character == ':' && index == 0)) {
      return CopyCut(output, string, size_t(index) + 1, MAX_LOCATION);
    }
  }
  output[0] = 0;
  return nullptr;
}

// The scan starts one character before the last, so a trailing separator does not end it: "a/b/"
// gives "b". That separator is dropped only when something precedes it, so "/" alone stays "/".
char* GetLastDirectory(const char* string, char* output) {
  string = OrEmpty(string);
  int end = int(strlen(string));
  int start = end - 2;
  while (start >= 0 && !IsSeparator(string[start]) && string[start] != ':' &&
         string[start] != '>') {
    start--;
  }
  start = std::max(start + 1, 0);
  if (end - start > 1 && IsSeparator(string[end - 1])) end--;
  return CopyCut(output, string + start, size_t(end - start), MAX_FILENAME);
}

// Peels one component off the front: "a/b/c" gives part "a" and rest "b/c". Leading separators
// form a component of their own, returned as one backslash, so a rooted path stays distinct from a
// relative one. rest may be string itself, as MakePathRelative uses it, but part may not, since it
// is written before the remainder is copied.
char* SplitDirectory(const char* string, char* part, char* rest) {
  string = OrEmpty(string);
  const char* cursor = string;
  if (IsSeparator(*cursor)) {
    strcpy(part, "\\");
  } else {
    while (*cursor && !IsSeparator(*cursor)) cursor++;
    CopyCut(part, string, size_t(cursor - string), MAX_FILENAME);
  }
  while (IsSeparator(*cursor)) cursor++;
  return CopyCut(rest, cursor, MAX_LOCATION);
}

bool SplitArchivePath(const char* fileName, char* archiveName, const char** archiveFile) {
  fileName = OrEmpty(fileName);
  if (fileName[0] == '<') {
    // The last '>' is used because archives can nest: "<<a>b>c" splits into archive "<a>b" and
    // member "c".
    const char* close = strrchr(fileName + 1, '>');
    if (!close) return false;
    CopyCut(archiveName, fileName + 1, size_t(close - fileName - 1), MAX_LOCATION);
    *archiveFile = close + 1;
    return true;
  }
  if (fileName[0] == ':') {
    strcpy(archiveName, ":");
    *archiveFile = fileName + 1;
    return true;
  }
  return false;
}

// ---- Joining paths ----

namespace {

// The state of one PathCat: the path being built and how it is written.
struct PathJoin {
  PathText work;
  bool url;

  char Separator() const { return url ? '/' : DIR_SEP; }

  // The scheme and host of a URL are never cut: the first '/' after
  // "http://", or the whole text while no path follows the host.
  int HostEnd() const {
    const char* slash = strchr(work.text + 7, '/');
    return slash ? int(slash - work.text) : work.length;
  }

  // Replaces one trailing separator rather than adding a second, and so also brings it into the
  // join's own style. "\\" plus "server" gives "\\server": one backslash is cut and put back. An
  // empty path takes the name bare, so it stays relative.
  void AppendName(const char* name) {
    if (work.length) {
      if (IsSeparator(work.Last())) work.Cut(work.length - 1);
      work.Append(Separator());
    }
    work.Append(name);
  }

  // Going up; false above a root, which has no parent.
  bool Parent() {
    if (!work.length) {
      work.Set("..");
      return true;
    }
    const char* text = work.text;
    int position = work.length;
    while (position > 0 && IsSeparator(text[position - 1])) position--;
    // nameStart to nameEnd is the last component without trailing separators; position then moves
    // back over the separators before it. In "C:/a/b" nameStart is 5, nameEnd 6 and position 4, so
    // the cut at the end leaves "C:/a".
    int nameEnd = position;
    while (position > 0 && !IsSeparator(text[position - 1]) && text[position - 1] != ':') {
      position--;
    }
    int nameStart = position;
    while (position > 0 && IsSeparator(text[position - 1])) position--;

    // A parent that is itself unresolved goes one more level up.
    if (nameEnd - nameStart == 2 && !strncmp(text + nameStart, "..", 2)) {
      work.Cut(nameEnd);
      work.Append(Separator());
      work.Append("..");
      return true;
    }
    if (url) {
      work.Cut(std::max(position, HostEnd()));
      return true;
    }
    // Separators only at the start: the parent is the root they name.
    if (position == 0 && IsSeparator(text[0])) {
      if (nameEnd == nameStart) return false;
      work.Set(nameStart >= 2 ? "\\\\" : "\\");
      return true;
    }
    work.Cut(position);
    return true;
  }
};

size_t SkipSeparators(const char* text, size_t index) {
  while (IsSeparator(text[index])) index++;
  return index;
}

}  // namespace

// The path is built in join and copied over string only at the end, so each null return leaves
// string as it was. An absolute addedPath replaces the current path, a rooted one keeps its drive
// or host, and a relative one is applied component by component. For a path inside an archive only
// the member part is joined, and the "<archive>" prefix is put back at the end.
char* PathCat(char* string, const char* addedPath) {
  if (!addedPath) return nullptr;
  char archiveName[MAX_LOCATION];
  const char* member;
  bool inArchive = SplitArchivePath(string, archiveName, &member);
  PathJoin join{PathText(inArchive ? member : string), !strncmp(string, "http://", 7)};
  PathText& work = join.work;
  bool applied = false;
  size_t index = 0;

  if (!strncmp(addedPath, "http://", 7)) {
    work.Set("http://");
    join.url = true;
    index = 7;
  } else if (addedPath[0] && addedPath[1] == ':') {
    const char drive[3] = {char(toupper(static_cast<unsigned char>(addedPath[0]))), ':', 0};
    work.Set(drive);
    join.url = false;
    applied = true;
    index = 2;
  } else if (addedPath[0] == '\\' && addedPath[1] == '\\') {
    work.Set("\\\\");
    join.url = false;
    applied = true;
    index = 2;
  } else {
    // Only a drive, a network path or "/" itself can be joined to the drives root.
    if (work.text[0] == '/' && !inArchive && strcmp(addedPath, "/")) return nullptr;
    if (IsSeparator(addedPath[0])) {
      if (join.url) {
        work.Cut(join.HostEnd());
        work.Append('/');
      } else {
        if (!strcmp(addedPath, "/")) {
          work.Set("/");
        } else if (work.text[0] && work.text[1] == ':') {
          work.Cut(2);
        } else {
          work.Set("\\");
        }
        applied = true;
        index = 1;
      }
    }
  }

  while (addedPath[index]) {
    index = SkipSeparators(addedPath, index);
    char name[MAX_FILENAME];
    int nameLength = 0;
    for (; addedPath[index] && !IsSeparator(addedPath[index]); index++) {
      if (join.url && addedPath[index] == '?') break;
      if (nameLength < MAX_FILENAME - 1) name[nameLength++] = addedPath[index];
    }
    while (nameLength > 0 && (name[nameLength - 1] == ' ' || name[nameLength - 1] == '\t')) {
      nameLength--;
    }
    name[nameLength] = 0;
    bool isParent = !strcmp(name, "..");
    if (nameLength) {
      applied = true;
      if (isParent) {
        if (!join.Parent()) return nullptr;
      } else if (strcmp(name, ".")) {
        join.AppendName(name);
      }
    }
    if (join.url && addedPath[index] == '?') {
      // A query is taken over unsplit, because its slashes and dots are not path components:
      // "x?p=a/../b" keeps everything from the '?' on.
      work.Append(addedPath + index);
      applied = true;
      break;
    }
    if (join.url && nameLength && !isParent && addedPath[index] == '/' && work.Last() != '/') {
      work.Append('/');
    }
  }

  if (!applied) return nullptr;
  PathText result(inArchive ? "<" : "");
  if (inArchive) {
    result.Append(archiveName);
    result.Append(">");
  }
  result.Append(work.text);
  if (work.overflowed || result.overflowed) return nullptr;
  return strcpy(string, result.text);
}

// Compares both paths component by component, ignoring case. From the first difference on, each
// component left in to adds one step up, then the rest of path is joined on. For path "C:/a/b/f"
// and to "C:/a/c/d" that is two steps up and "..\..\b\f". Equal paths give an empty text.
// destination is emptied first, so it must not be either input.
char* MakePathRelative(const char* path, const char* to, char* destination) {
  destination[0] = 0;
  path = OrEmpty(path);
  to = OrEmpty(to);
  if (!path[0]) return destination;

  char pathRest[MAX_LOCATION];
  char toRest[MAX_LOCATION];
  char pathPart[MAX_FILENAME];
  char toPart[MAX_FILENAME];
  CopyCut(pathRest, path, MAX_LOCATION);
  CopyCut(toRest, to, MAX_LOCATION);
  bool different = false;
  while (toRest[0]) {
    SplitDirectory(toRest, toPart, toRest);
    if (!different) {
      // path is split only up to the first difference, so pathPart still holds that differing
      // component after the loop.
      SplitDirectory(pathRest, pathPart, pathRest);
      different = _stricmp(pathPart, toPart) != 0;
    }
    if (different) AppendCut(destination, "..\\", MAX_LOCATION);
  }
  // With different drives pathPart is something like "D:", which PathCat takes as absolute: the
  // steps up are replaced and the result is the full path. If path ended first, pathPart is empty
  // and PathCat changes nothing.
  if (different) PathCat(destination, pathPart);
  while (pathRest[0]) {
    SplitDirectory(pathRest, pathPart, pathRest);
    PathCat(destination, pathPart);
  }
  return destination;
}

void GetTemporaryFileName(char* tempFileName, const char* prefix) {
  char directory[MAX_LOCATION];
  DWORD length = GetTempPathA(sizeof(directory), directory);
  tempFileName[0] = 0;
  if (length == 0 || length >= sizeof(directory)) return;
  // With 0 as its number the system picks an unused name and creates the file, so on success an
  // empty file exists and is the caller's to remove.
  if (!GetTempFileNameA(directory, prefix, 0, tempFileName)) tempFileName[0] = 0;
}

// ---- Sizes ----

namespace {

// Prints value with prec decimals and a unit. A negative precision would make
// the built format meaningless, so it counts as none.
void PrintWithUnit(char* string, double value, int prec, const char* unit) {
  // For prec 2 and " KB" the built format is "%.02f KB". unit becomes part of a format, so it must
  // hold no percent sign.
  char format[32];
  snprintf(format, sizeof(format), "%%.0%df%s", std::clamp(prec, 0, MAX_F_STRING), unit);
  snprintf(string, MAX_F_STRING, format, value);
}

}  // namespace

void PrintSize(char* string, uint size, int prec) {
  if (size <= 1024) {
    snprintf(string, MAX_F_STRING, "%u B", size);
  } else if (size <= 1048576) {
    PrintWithUnit(string, size / 1024.0, prec, " KB");
  } else if (size <= 1073741824) {
    PrintWithUnit(string, size / 1048576.0, prec, " MB");
  } else {
    PrintWithUnit(string, size / 1073741824.0, prec, " GB");
  }
}

void PrintBigSize(char* string, double size, int prec) {
  constexpr double kilo = 1024.0, mega = kilo * kilo, giga = mega * kilo, tera = giga * kilo;
  if (size <= kilo) {
    snprintf(string, MAX_F_STRING, "%.0f B", size);
  } else if (size <= mega) {
    PrintWithUnit(string, size / kilo, prec, " KB");
  } else if (size <= giga) {
    PrintWithUnit(string, size / mega, prec, " MB");
  } else if (size <= tera) {
    PrintWithUnit(string, size / giga, prec, " GB");
  } else {
    PrintWithUnit(string, size / tera, prec, " TB");
  }
}

// ---- Searching ----

namespace {

// The character after a match is read even at the end of the searched stretch:
// it is the terminator there, or the text that goes on past maxLen.
bool MatchesAt(const char* buffer, int position, const char* subStr, int subLength,
               bool matchCase, bool matchWord) {
  if (tolower(static_cast<unsigned char>(buffer[position])) !=
      tolower(static_cast<unsigned char>(subStr[0]))) {
    return false;
  }
  const char* candidate = buffer + position;
  int compared = matchCase ? strncmp(candidate, subStr, size_t(subLength))
                           : _strnicmp(candidate, subStr, size_t(subLength));
  if (compared) return false;
  if (!matchWord) return true;
  // A word boundary is asked for only at an end of subStr that is itself a word character: "foo"
  // is refused in "foobar", while "foo(" is found in "foo(bar".
  if (IsWordCharacter(subStr[subLength - 1]) && IsWordCharacter(buffer[position + subLength])) {
    return false;
  }
  return !(IsWordCharacter(subStr[0]) && position > 0 && IsWordCharacter(buffer[position - 1]));
}

}  // namespace

char* SearchString(const char* buffer, int start, const char* subStr, bool matchCase,
                   bool matchWord) {
  if (!buffer || !subStr || !subStr[0] || start < 0) return nullptr;
  int length = int(strlen(buffer));
  int subLength = int(strlen(subStr));
  for (int position = start; position + subLength <= length; position++) {
    if (MatchesAt(buffer, position, subStr, subLength, matchCase, matchWord)) {
      return const_cast<char*>(buffer + position);
    }
  }
  return nullptr;
}

char* RSearchString(const char* buffer, const char* subStr, int maxLen, bool matchCase,
                    bool matchWord) {
  if (!buffer || !subStr || !subStr[0] || maxLen <= 0) return nullptr;
  // Candidates end at maxLen or at the terminator, whichever comes first.
  int length = int(strnlen(buffer, size_t(maxLen)));
  int subLength = int(strlen(subStr));
  // Going backwards meets the last match first. The whole match must lie inside the stretch: "abc"
  // in "abcabc" is found at 3 with maxLen 6, but at 0 with maxLen 5.
  for (int position = length - subLength; position >= 0; position--) {
    if (MatchesAt(buffer, position, subStr, subLength, matchCase, matchWord)) {
      return const_cast<char*>(buffer + position);
    }
  }
  return nullptr;
}

// ---- Tokenising ----

namespace {

// Both tokenisers in one pass: characters are read at `read` and copied down
// to `write` over the backslashes and quotes that are removed.
int TokenizeIn(char* string, int maxTokens, char* tokens[], const char* separators,
               bool escapeBackSlashes, bool keepInnerQuotes) {
  auto isSeparator = [separators](char character) {
    // The character is tested first because strchr also finds the terminator of separators, which
    // would let the scan run past the end of string.
    return character && strchr(separators, character);
  };
  int count = 0;
  char* read = string;
  while (count < maxTokens) {
    while (isSeparator(*read)) read++;
    if (!*read) break;
    bool beganWithQuote = *read == '"';
    if (beganWithQuote) read++;
    bool quoting = beganWithQuote;
    bool visibleEnded = false;
    char* write = read;
    // write starts at read and never passes it, so the terminators written later cannot damage
    // text that is still to be read.
    tokens[count++] = write;
    for (;;) {
      char character = *read;
      if (!character) break;
      read++;
      if (escapeBackSlashes && character == '\\') {
        // A backslash that ends the text is dropped. Otherwise the character after it is taken
        // literally, so an escaped space or quote neither splits nor closes a token.
        if (!*read) break;
        if (!visibleEnded) *write++ = *read;
        read++;
      } else if (character == '"') {
        // TokenizeWith keeps quotes inside a token that did not begin with one, and they protect
        // separators: a="b c" stays one token.
        if (keepInnerQuotes && !beganWithQuote) {
          quoting = !quoting;
          if (!visibleEnded) *write++ = character;
        } else if (keepInnerQuotes && !quoting) {
          quoting = true;
        } else {
          // The token's visible text ends here, but reading goes on to the next separator. In
          // Tokenize a quote in mid-token does this too: ab"cd gives ab, and cd is skipped.
          visibleEnded = true;
          *write = 0;
          quoting = false;
        }
      } else if (!quoting && isSeparator(character)) {
        break;
      } else if (!visibleEnded) {
        *write++ = character;
      }
    }
    *write = 0;
  }
  return count;
}

}  // namespace

int Tokenize(char* string, int maxTokens, char* tokens[], bool escapeBackSlashes) {
  return TokenizeIn(string, maxTokens, tokens, " ", escapeBackSlashes, false);
}

int TokenizeWith(char* string, int maxTokens, char* tokens[], const char* tokenizers,
                 bool escapeBackSlashes) {
  return TokenizeIn(string, maxTokens, tokens, OrEmpty(tokenizers), escapeBackSlashes, true);
}

// ---- Trimming and characters ----

char* TrimLSpaces(const char* string, char* output) {
  string = OrEmpty(string);
  while (*string == ' ') string++;
  memmove(output, string, strlen(string) + 1);
  return output;
}

char* TrimRSpaces(const char* string, char* output) {
  string = OrEmpty(string);
  size_t length = strlen(string);
  while (length > 0 && string[length - 1] == ' ') length--;
  memmove(output, string, length);
  output[length] = 0;
  return output;
}

void ChangeCh(char* string, char ch1, char ch2) {
  for (; *string; string++) {
    if (*string == ch1) *string = ch2;
  }
}

void RepeatCh(char* string, int count, char ch) {
  count = std::max(count, 0);
  memset(string, ch, size_t(count));
  string[count] = 0;
}

// The two ends are handled independently, so an unpaired quote is removed too, and a lone quote
// gives an empty text.
char* StripQuotes(const char* string, char* output) {
  string = OrEmpty(string);
  if (*string == '"') string++;
  size_t length = strlen(string);
  if (length > 0 && string[length - 1] == '"') length--;
  memmove(output, string, length);
  output[length] = 0;
  return output;
}

char* CopyString(const char* string) {
  if (!string) return nullptr;
  size_t size = strlen(string) + 1;
  char* copy = static_cast<char*>(com::oSystem_New(uint(size)));
  if (copy) memcpy(copy, string, size);
  return copy;
}

void DropPartialCharacter(char* text) {
  int end = static_cast<int>(strlen(text));
  int start = end;
  while (start > 0 && (static_cast<byte>(text[start - 1]) & 0xC0) == 0x80) start--;
  if (start == 0) return;
  byte lead = static_cast<byte>(text[start - 1]);
  // The lead byte tells how many bytes the character needs. In the bytes 'a' E2 82 the lead is at
  // index 1 and needs 3 bytes, but only 3 - 1 = 2 are there, so the text is cut to "a".
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (end - (start - 1) < length) text[start - 1] = 0;
}

void strcatf(char* string, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsprintf(string + strlen(string), format, args);
  va_end(args);
}

// ---- Scanning ----

namespace {

bool IsItemSeparator(char character) {
  return character == '\n' || character == '\r' || character == ' ' || character == ',' ||
         character == '\t';
}

bool IsNotAlNum(char character) { return !isalnum(static_cast<unsigned char>(character)); }

// Stores at most max - 1 characters of the next item and moves the cursor past it and the one
// separator that ends it. From "12, 34" the first GetString takes "12" and the comma, the second
// skips the space and takes "34". With quotes set, separators between quotes are kept and the
// quotes dropped. False means that nothing was left or max was not positive; the cursor has then
// not moved.
bool ReadItem(const char** buffer, char* string, int max, bool (*isSeparator)(char),
              bool quotes) {
  if (max <= 0) return false;
  // Emptied before the remaining tests so that GetValue and GetHexValue, which ignore the result,
  // convert an empty text to 0.
  string[0] = 0;
  if (!buffer || !*buffer || !**buffer) return false;
  const char* cursor = *buffer;
  // A separator that ends the text stays, to give one last empty item.
  while (isSeparator(*cursor) && cursor[1]) cursor++;
  int stored = 0;
  bool quoted = false;
  while (*cursor && stored < max - 1) {
    char character = *cursor++;
    if (quotes && character == '"') {
      quoted = !quoted;
    } else if (!quoted && isSeparator(character)) {
      break;
    } else {
      string[stored++] = character;
    }
  }
  // A full item drops the character after it, but never the terminator.
  if (stored == max - 1 && *cursor) cursor++;
  string[stored] = 0;
  *buffer = cursor;
  return true;
}

}  // namespace

bool GetString(const char** buffer, char* string, int max) {
  return ReadItem(buffer, string, max, IsItemSeparator, true);
}

bool GetAlNum(const char** buffer, char* string, int max) {
  return ReadItem(buffer, string, max, IsNotAlNum, false);
}

int GetValue(const char** buffer) {
  char item[20];
  GetString(buffer, item, sizeof(item));
  return atoi(item);
}

uint GetHexValue(const char** buffer) {
  char item[20];
  GetString(buffer, item, sizeof(item));
  return uint(strtoul(item, nullptr, 16));
}

namespace {

// The x87 unit keeps intermediates in extended precision; a store through
// memory rounds each step to single precision, as the accumulation requires.
float Single(float value) {
  volatile float stored = value;
  return stored;
}

}  // namespace

// Reads a plain decimal number without exponent: "1e3" gives 1. Spaces are passed over wherever
// they stand, and a minus counts even after digits, so "5-" gives -5. A second minus or point ends
// the number.
double FloatFromString(const char* string) {
  string = OrEmpty(string);
  float value = 0;
  float divisor = 1;
  bool negative = false;
  bool inFraction = false;
  for (; *string; string++) {
    char character = *string;
    if (character == ' ') continue;
    if (character == '-') {
      if (negative) break;
      negative = true;
    } else if (character == '.') {
      if (inFraction) break;
      inFraction = true;
    } else if (isdigit(static_cast<unsigned char>(character))) {
      float digit = float(character - '0');
      if (inFraction) {
        divisor = Single(divisor * 10);
        value = Single(value + Single(digit / divisor));
      } else {
        value = Single(Single(value * 10) + digit);
      }
    } else {
      break;
    }
  }
  return negative ? -value : value;
}

}  // namespace ovrin::sys

namespace {

using ovrin::com::DefineDecl;
using ovrin::com::FunctionDecl;
using namespace ovrin::sys;

// The values are source text and repeat the constants of sys/String.h; a size changed there has to
// be changed here too.
const DefineDecl stringDefines[] = {
    {"ovrin::sys::DIR_SEP", "'\\\\'"},
    {"ovrin::sys::DIR_SEPS", "\"\\\\\""},
    {"ovrin::sys::MAX_F_STRING", "1025"},
    {"ovrin::sys::MAX_EXTENSION", "17"},
    {"ovrin::sys::MAX_FILENAME", "274"},
    {"ovrin::sys::MAX_DIRECTORY", "534"},
    {"ovrin::sys::MAX_LOCATION", "797"},
};

// strcatf is registered with the trees.
const FunctionDecl stringFunctions[] = {
    {"ovrin::sys::GetExtension", "char * ovrin::sys::GetExtension(char * string, char * output)",
     GetExtension},
    {"ovrin::sys::StripLastDirectory",
     "char * ovrin::sys::StripLastDirectory(char * string, char * output)", StripLastDirectory},
    {"ovrin::sys::SplitDirectory",
     "char * ovrin::sys::SplitDirectory(char * string, char * part, char * rest)", SplitDirectory},
    {"ovrin::sys::GetLastDirectory",
     "char * ovrin::sys::GetLastDirectory(char * string, char * output)", GetLastDirectory},
    {"ovrin::sys::SplitArchivePath",
     "bool ovrin::sys::SplitArchivePath(char * fileName, char * archiveName, char * * archiveFile)",
     SplitArchivePath},
    {"ovrin::sys::PathCat", "char * ovrin::sys::PathCat(char * string, char * addedPath)", PathCat},
    {"ovrin::sys::MakePathRelative",
     "char * ovrin::sys::MakePathRelative(char * path, char * to, char * destination)",
     MakePathRelative},
    {"ovrin::sys::StripExtension", "bool ovrin::sys::StripExtension(char * string)",
     StripExtension},
    {"ovrin::sys::ChangeExtension",
     "char * ovrin::sys::ChangeExtension(char * string, char * ext, char * output)",
     ChangeExtension},
    {"ovrin::sys::GetTemporaryFileName",
     "void ovrin::sys::GetTemporaryFileName(char * tempFileName, char * template)",
     GetTemporaryFileName},
    {"ovrin::sys::PrintSize", "void ovrin::sys::PrintSize(char * string, uint size, int prec)",
     PrintSize},
    {"ovrin::sys::PrintBigSize",
     "void ovrin::sys::PrintBigSize(char * string, double size, int prec)", PrintBigSize},
    {"ovrin::sys::SearchString",
     "char * ovrin::sys::SearchString(char * buffer, int start, char * subStr, bool matchCase, "
     "bool matchWord)", SearchString},
    {"ovrin::sys::RSearchString",
     "char * ovrin::sys::RSearchString(char * buffer, char * subStr, int maxLen, bool matchCase, "
     "bool matchWord)", RSearchString},
    {"ovrin::sys::Tokenize",
     "int ovrin::sys::Tokenize(char * string, int maxTokens, char * tokens[], bool "
     "escapeBackSlashes)", Tokenize},
    {"ovrin::sys::TokenizeWith",
     "int ovrin::sys::TokenizeWith(char * string, int maxTokens, char * tokens[], char * "
     "tokenizers, bool escapeBackSlashes)", TokenizeWith},
    {"ovrin::sys::TrimLSpaces", "char * ovrin::sys::TrimLSpaces(char * string, char * output)",
     TrimLSpaces},
    {"ovrin::sys::TrimRSpaces", "char * ovrin::sys::TrimRSpaces(char * string, char * output)",
     TrimRSpaces},
    {"ovrin::sys::ChangeCh", "void ovrin::sys::ChangeCh(char * string, char ch1, char ch2)",
     ChangeCh},
    {"ovrin::sys::RepeatCh", "void ovrin::sys::RepeatCh(char * string, int count, char ch)",
     RepeatCh},
    {"ovrin::sys::CopyString", "char * ovrin::sys::CopyString(char * string)", CopyString},
    {"ovrin::sys::GetString", "bool ovrin::sys::GetString(char * * buffer, char * string, int max)",
     GetString},
    {"ovrin::sys::GetValue", "int ovrin::sys::GetValue(char * * buffer)", GetValue},
    {"ovrin::sys::GetHexValue", "uint ovrin::sys::GetHexValue(char * * buffer)", GetHexValue},
    {"ovrin::sys::StripQuotes", "char * ovrin::sys::StripQuotes(char * string, char * output)",
     StripQuotes},
    {"ovrin::sys::FloatFromString", "double ovrin::sys::FloatFromString(char * string)",
     FloatFromString},
    {"ovrin::sys::GetAlNum", "bool ovrin::sys::GetAlNum(char * * buffer, char * string, int max)",
     GetAlNum},
};

}  // namespace

void RegisterModule_String(ovrin::com::Module* module) {
  ovrin::com::RegisterDefines(module, stringDefines);
  ovrin::com::RegisterFunctions(module, stringFunctions);
}

// The module's own records of its defines and functions go with the module.
void UnregisterModule_String(ovrin::com::Module* module) {}
