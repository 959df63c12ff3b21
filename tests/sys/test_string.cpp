/*
 * Checks the string and path functions of sys/String.h, mostly with tables of inputs and expected
 * results that a loop runs through the function under test. Functions that write into a caller's
 * buffer are also run with input too long for it, inside a GuardedBuffer, whose trailing bytes
 * show whether a write went past the end. Small helpers turn results into values that compare by
 * content: Offset makes a pointer an index, and Tokens and ReadAll gather pieces into vectors. The
 * last test uses the runtime fixture, since it looks the functions and limits up by name after
 * registration.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/String.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin;
using namespace ovrin::sys;

namespace {

// A buffer of `size` bytes followed by guard bytes that must survive the call.
class GuardedBuffer {
 public:
  // Usable area and tail are both filled with the guard byte, then the initial text is laid over
  // the front. By default that is just a terminator, so text() starts out empty.
  explicit GuardedBuffer(int size, const std::string& initial = "")
      : size_(size), bytes_(size_t(size) + guardLength, guard) {
    // The terminator is copied along when it fits; the smaller of the two sizes keeps a long
    // initial text out of the guard area.
    memcpy(bytes_.data(), initial.c_str(), std::min(initial.size() + 1, size_t(size)));
  }
  char* data() { return bytes_.data(); }
  // Reads up to the first zero byte, so the function under test must have left its result
  // terminated.
  std::string text() const { return bytes_.data(); }
  bool GuardIntact() const {
    for (size_t index = size_t(size_); index < bytes_.size(); index++) {
      if (bytes_[index] != guard) return false;
    }
    return true;
  }

 private:
  // A stray write of this same value, the letter Z, would go unnoticed, so long inputs should be
  // built from other characters.
  static constexpr char guard = 0x5A;
  // Overruns are seen only within this many bytes after the buffer.
  static constexpr size_t guardLength = 64;
  int size_;
  std::vector<char> bytes_;
};

struct PathCase {
  const char* input;
  const char* expected;  // null: the function reports failure
};

// The last dot counts even when a separator follows it, so a.b\file gives b\file. An extension of
// 16 characters is returned whole, and one of 17 gives an empty string, not its first 16
// characters.
TEST(GetExtension, TakesAtMostSixteenCharactersAfterTheLastDot) {
  const PathCase cases[] = {
      {"archive.tar.gz", "gz"},
      {"name", ""},
      {"", ""},
      {"a.b\\file", "b\\file"},
      {"trailing.", ""},
      {"x.abcdefghijklmnop", "abcdefghijklmnop"},
      {"x.abcdefghijklmnopq", ""},
  };
  for (const PathCase& c : cases) {
    GuardedBuffer output(MAX_EXTENSION);
    EXPECT_EQ(GetExtension(c.input, output.data()), output.data());
    EXPECT_EQ(output.text(), c.expected) << c.input;
    EXPECT_TRUE(output.GuardIntact()) << c.input;
  }
}

// Here a dot before the last separator does not count, whichever slash is used, so dir.x\file has
// nothing to strip.
TEST(StripExtension, CutsAtTheLastDotOfTheLastComponent) {
  const PathCase cases[] = {
      {"a\\b.txt", "a\\b"},
      {"a.tar.gz", "a.tar"},
      {"dir.x\\file", nullptr},
      {"dir.x/file", nullptr},
      {"name", nullptr},
  };
  for (const PathCase& c : cases) {
    char text[MAX_LOCATION];
    // The function shortens the text in place, so it needs a writable copy.
    strcpy(text, c.input);
    EXPECT_EQ(StripExtension(text), c.expected != nullptr) << c.input;
    // When there is nothing to strip, the text must be exactly as it was.
    EXPECT_STREQ(text, c.expected ? c.expected : c.input);
  }
}

// An empty extension takes the dot away as well. A dot in a folder name is left alone, so
// dir.x\file gains .y at its end.
TEST(ChangeExtension, ReplacesOrRemovesTheExtension) {
  const struct {
    const char* input;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"a\\b.txt", "png", "a\\b.png"},
      {"a\\b.txt", "", "a\\b"},
      {"dir.x\\file", "y", "dir.x\\file.y"},
      {"noext", "c", "noext.c"},
  };
  for (const auto& c : cases) {
    char output[MAX_LOCATION];
    EXPECT_STREQ(ChangeExtension(c.input, c.ext, output), c.expected);
  }
  GuardedBuffer output(MAX_LOCATION);
  // 2000 characters are more than the buffer holds, so the result is cut to fill it, with the last
  // byte kept for the terminator.
  ChangeExtension(std::string(2000, 'a').c_str(), "txt", output.data());
  EXPECT_TRUE(output.GuardIntact());
  EXPECT_EQ(output.text().size(), size_t(MAX_LOCATION - 1));
}

TEST(StripLastDirectory, GivesTheParentOrNull) {
  const PathCase cases[] = {
      {"D:\\a\\b", "D:\\a"},     {"D:\\a", "D:"},          {"D:\\a\\", "D:"},
      {"\\\\server", "\\\\"},    {"\\\\", "/"},            {"\\a", "\\"},
      {"<pack>dir\\x", "<pack>dir"}, {"<pack>x", "<pack>"}, {":x", ":"},
      {"/a/b", "/a"},            {"D:\\", nullptr},        {"name", nullptr},
      {"", nullptr},
  };
  for (const PathCase& c : cases) {
    // Filled beforehand, so the failing cases prove that the output is emptied and not merely left
    // alone.
    char output[MAX_LOCATION] = "junk";
    char* result = StripLastDirectory(c.input, output);
    if (c.expected) {
      EXPECT_EQ(result, output) << c.input;
      EXPECT_STREQ(output, c.expected) << c.input;
    } else {
      EXPECT_EQ(result, nullptr) << c.input;
      EXPECT_STREQ(output, "") << c.input;
    }
  }
  GuardedBuffer output(MAX_LOCATION);
  // The parent is 1503 characters long, so it comes back cut to its first MAX_LOCATION - 1
  // characters, and the call still reports success.
  std::string longPath = "D:\\" + std::string(1500, 'a') + "\\b";
  EXPECT_EQ(StripLastDirectory(longPath.c_str(), output.data()), output.data());
  EXPECT_TRUE(output.GuardIntact());
  EXPECT_EQ(output.text(), longPath.substr(0, MAX_LOCATION - 1));
}

// A path made of a single separator is its own last component, and a drive or archive prefix is
// not part of the name.
TEST(GetLastDirectory, GivesTheLastComponentWithinAFileNameBuffer) {
  const PathCase cases[] = {
      {"D:\\a\\b", "b"}, {"D:\\a\\b\\", "b"}, {"<pack>x", "x"}, {"D:x", "x"},
      {"name", "name"},  {"", ""},            {"\\", "\\"},
  };
  for (const PathCase& c : cases) {
    char output[MAX_FILENAME];
    EXPECT_STREQ(GetLastDirectory(c.input, output), c.expected) << c.input;
  }
  char output[MAX_FILENAME] = "junk";
  // A null path is accepted and gives an empty name.
  EXPECT_STREQ(GetLastDirectory(nullptr, output), "");

  GuardedBuffer bounded(MAX_FILENAME);
  std::string longName = "D:\\" + std::string(400, 'n');
  GetLastDirectory(longName.c_str(), bounded.data());
  EXPECT_TRUE(bounded.GuardIntact());
  EXPECT_EQ(bounded.text(), std::string(MAX_FILENAME - 1, 'n'));
}

// The rest starts after the whole run of separators, so a//b/ gives a and b/, where the final
// slash stays. With a server path the first part is a single backslash.
TEST(SplitDirectory, SplitsOffTheFirstComponent) {
  const struct {
    const char* input;
    const char* part;
    const char* rest;
  } cases[] = {
      {"D:\\a\\b", "D:", "a\\b"},
      {"\\\\server\\share", "\\", "server\\share"},
      {"a//b/", "a", "b/"},
      {"single", "single", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    char part[MAX_FILENAME];
    char rest[MAX_LOCATION];
    EXPECT_EQ(SplitDirectory(c.input, part, rest), rest);
    EXPECT_STREQ(part, c.part) << c.input;
    EXPECT_STREQ(rest, c.rest) << c.input;
  }
  GuardedBuffer part(MAX_FILENAME);
  GuardedBuffer rest(MAX_LOCATION);
  // Both halves are too long for their buffers. The rest must still begin after the separator, so
  // what is cut from the first part does not turn up in it.
  std::string longPath = std::string(400, 'p') + "\\" + std::string(1000, 'r');
  SplitDirectory(longPath.c_str(), part.data(), rest.data());
  EXPECT_TRUE(part.GuardIntact());
  EXPECT_TRUE(rest.GuardIntact());
  EXPECT_EQ(part.text(), std::string(MAX_FILENAME - 1, 'p'));
  EXPECT_EQ(rest.text(), std::string(MAX_LOCATION - 1, 'r'));
}

// The archive name ends at the last closing bracket, so <a>b>c splits into a>b and c. A leading
// colon is an archive name by itself, and an opening bracket that is not closed gives no split.
TEST(SplitArchivePath, FindsTheArchiveNameAndMember) {
  const struct {
    const char* input;
    bool split;
    const char* archive;
    const char* member;
  } cases[] = {
      {"<a>b>c", true, "a>b", "c"},
      {"<abc", false, "", ""},
      {":img\\x.png", true, ":", "img\\x.png"},
      {"<>m", true, "", "m"},
      {"D:\\plain", false, "", ""},
  };
  for (const auto& c : cases) {
    char archive[MAX_LOCATION] = "";
    const char* member = nullptr;
    EXPECT_EQ(SplitArchivePath(c.input, archive, &member), c.split) << c.input;
    EXPECT_STREQ(archive, c.archive) << c.input;
    // member is compared only after a successful split; otherwise it may still be null.
    if (c.split) {
      EXPECT_STREQ(member, c.member) << c.input;
    }
  }
  GuardedBuffer archive(MAX_LOCATION);
  const char* member = nullptr;
  std::string longArchive = "<" + std::string(1000, 'z') + ">m";
  // The archive name is longer than the buffer, yet the split succeeds and the member is still
  // found behind the bracket.
  EXPECT_TRUE(SplitArchivePath(longArchive.c_str(), archive.data(), &member));
  EXPECT_TRUE(archive.GuardIntact());
  EXPECT_STREQ(member, "m");
}

struct PathCatCase {
  const char* path;
  const char* added;
  const char* expected;  // null: PathCat fails and leaves the path alone
};

// The added path is applied one component at a time: D:\a\b with ..\c first drops b and then adds
// c, giving D:\a\c. Going up stops at a drive or a URL host, but a relative path that is empty or
// already ends in .. gains another .. instead. The query of a URL is taken over as it stands,
// without resolving the dots in it.
TEST(PathCat, JoinsPathsOfEveryKind) {
  const PathCatCase cases[] = {
      // relative components
      {"D:\\a\\b", "..\\c", "D:\\a\\c"},
      {"D:\\a", "b/c\\d", "D:\\a\\b\\c\\d"},
      {"D:\\a\\", "b", "D:\\a\\b"},
      {"a", "b ", "a\\b"},
      {"a", "b\t/", "a\\b"},
      {"", "a", "a"},
      {"D:\\a", ".", "D:\\a"},
      {"D:\\a", "", nullptr},
      {"D:\\a", "//", "D:"},
      // roots and drives
      {"D:\\a", "\\b", "D:\\b"},
      {"D:\\a", "e:\\x", "E:\\x"},
      {"x", "\\\\srv\\share", "\\\\srv\\share"},
      {"x", "\\b", "\\b"},
      {"D:\\a", "/", "/"},
      {"/", "d:", "D:"},
      {"/", "\\\\srv", "\\\\srv"},
      {"/", "/", "/"},
      {"/", "x", nullptr},
      {"/", "\\x", nullptr},
      // going up
      {"..\\a", "..", ".."},
      {"", "..", ".."},
      {"..", "..", "..\\.."},
      {"a\\..", "..", "a\\..\\.."},
      {"a", "..", ""},
      {"D:", "..", "D:"},
      {"D:\\a", "..\\..", "D:"},
      {"\\\\srv\\share", "..", "\\\\srv"},
      {"\\\\srv", "..", "\\\\"},
      {"\\a", "..", "\\"},
      {"\\\\", "..", nullptr},
      {"\\", "..", nullptr},
      // archives
      {":skin", "x.png", "<:>skin\\x.png"},
      {"<pack>dir", "..\\y", "<pack>y"},
      {"<pack>dir", "e:\\z", "<pack>E:\\z"},
      {":skin", "", nullptr},
      // URLs
      {"http://host/a/b", "../c", "http://host/a/c"},
      {"http://host/a", "/x", "http://host/x"},
      {"http://host", "a/b/", "http://host/a/b/"},
      {"http://host/a", "b?q=1/..", "http://host/a/b?q=1/.."},
      {"http://host/a", "..\\..\\..", "http://host"},
      {"http://host/a", "/", nullptr},
      {"x", "http://host/p", "http://host/p"},
      {"http://host/a", "d:\\x", "D:\\x"},
  };
  for (const PathCatCase& c : cases) {
    char path[MAX_LOCATION];
    // The path is both input and result, so each case starts from a fresh writable copy.
    strcpy(path, c.path);
    char* result = PathCat(path, c.added);
    if (c.expected) {
      EXPECT_EQ(result, path) << "'" << c.path << "' + '" << c.added << "'";
      EXPECT_STREQ(path, c.expected) << "'" << c.path << "' + '" << c.added << "'";
    } else {
      EXPECT_EQ(result, nullptr) << "'" << c.path << "' + '" << c.added << "'";
      // A failed join must leave the path untouched, so a caller can go on using it.
      EXPECT_STREQ(path, c.path) << "'" << c.path << "' + '" << c.added << "'";
    }
  }
  char path[MAX_LOCATION] = "D:\\a";
  // A null addition is refused in the same way as one that cannot be joined.
  EXPECT_EQ(PathCat(path, nullptr), nullptr);
  EXPECT_STREQ(path, "D:\\a");
}

TEST(PathCat, StaysInsideItsBufferAtAndBeyondTheLimit) {
  // A component is cut to what a file-name buffer holds.
  GuardedBuffer path(MAX_LOCATION, "D:");
  ASSERT_EQ(PathCat(path.data(), std::string(300, 'c').c_str()), path.data());
  EXPECT_EQ(path.text(), "D:\\" + std::string(MAX_FILENAME - 1, 'c'));

  // A result of exactly MAX_LOCATION - 1 characters fits; one more is refused.
  std::string base = "D:\\" + std::string(MAX_LOCATION - 1 - 3 - 2, 'a');
  // The base has 3 + 791 = 794 characters with MAX_LOCATION at 797. A separator and b make 796,
  // which leaves one byte for the terminator; bc would make 797 and leave none.
  GuardedBuffer exact(MAX_LOCATION, base);
  ASSERT_EQ(PathCat(exact.data(), "b"), exact.data());
  EXPECT_EQ(exact.text().size(), size_t(MAX_LOCATION - 1));

  GuardedBuffer beyond(MAX_LOCATION, base);
  EXPECT_EQ(PathCat(beyond.data(), "bc"), nullptr);
  EXPECT_EQ(beyond.text(), base);
  EXPECT_TRUE(beyond.GuardIntact());

  // An archive name that pushes the joined path past the limit is refused too.
  std::string archived = "<" + std::string(700, 'z') + ">m";
  GuardedBuffer inArchive(MAX_LOCATION, archived);
  // The path has 703 characters already, and a separator with 200 more makes 904. The part inside
  // the archive would fit by itself.
  EXPECT_EQ(PathCat(inArchive.data(), std::string(200, 'q').c_str()), nullptr);
  EXPECT_EQ(inArchive.text(), archived);
  EXPECT_TRUE(inArchive.GuardIntact());

  // A long query is refused rather than cut.
  GuardedBuffer url(MAX_LOCATION, "http://host");
  EXPECT_EQ(PathCat(url.data(), ("p?" + std::string(1000, 'q')).c_str()), nullptr);
  EXPECT_TRUE(url.GuardIntact());
}

// The common front is dropped, ignoring case, and each folder left over in the starting directory
// becomes one step up: from D:\a\b to D:\a\x is ..\x. If nothing follows the steps, the last one
// keeps its separator. Without a common drive the path is returned as it is.
TEST(MakePathRelative, LeadsFromOneDirectoryToAPath) {
  const struct {
    const char* path;
    const char* to;
    const char* expected;
  } cases[] = {
      {"D:\\a\\b\\c", "D:\\a", "b\\c"},
      {"D:\\a\\x", "D:\\a\\b", "..\\x"},
      {"D:\\a", "D:\\a\\b\\c", "..\\..\\"},
      {"d:\\A\\b", "D:\\a", "b"},
      {"E:\\x", "D:\\a", "E:\\x"},
      {"D:\\a", "", "D:\\a"},
      {"", "D:\\a", ""},
  };
  for (const auto& c : cases) {
    char destination[MAX_LOCATION] = "junk";
    EXPECT_STREQ(MakePathRelative(c.path, c.to, destination), c.expected)
        << c.path << " from " << c.to;
  }
  std::string deep;
  // 390 levels would need 390 steps of three characters, 1170 in all, which is more than the
  // buffer holds. Only the guard is checked, not the text that results.
  for (int index = 0; index < 390; index++) deep += "a\\";
  GuardedBuffer destination(MAX_LOCATION);
  MakePathRelative("x\\y", deep.c_str(), destination.data());
  EXPECT_TRUE(destination.GuardIntact());
}

TEST(GetTemporaryFileName, CreatesAFreshFileInTheTemporaryFolder) {
  char name[MAX_LOCATION];
  GetTemporaryFileName(name, "ovr");
  // Stops the test here, since the lines below need a real file name.
  ASSERT_STRNE(name, "");
  char directory[MAX_LOCATION];
  GetTempPathA(sizeof(directory), directory);
  // A reverse search limited to position 0 can match only at the start, so this tests for a
  // prefix.
  EXPECT_EQ(std::string(name).rfind(directory, 0), 0u) << name;
  EXPECT_NE(std::string(name).find("ovr"), std::string::npos) << name;
  // The file exists as soon as the name is returned, so whoever asks for a name also has to delete
  // the file.
  EXPECT_NE(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
  DeleteFileA(name);
}

// A unit is kept up to and including 1024 of it: 1024 bytes stay B, and 1025 become 1.00 KB. Whole
// bytes are printed without decimals whatever the precision. A negative precision acts as 0, so
// 1.5 KB with -3 is rounded to 2 KB, and 4294967295 bytes at three decimals round up to 4.000 GB.
TEST(PrintSize, PicksTheUnitWithThresholdsInTheLowerUnit) {
  const struct {
    uint size;
    int prec;
    const char* expected;
  } cases[] = {
      {0, 1, "0 B"},
      {1024, 1, "1024 B"},
      {1025, 2, "1.00 KB"},
      {1536, 1, "1.5 KB"},
      {1048576, 2, "1024.00 KB"},
      {1048577, 0, "1 MB"},
      {1073741824, 1, "1024.0 MB"},
      {3221225472u, 1, "3.0 GB"},
      {4294967295u, 3, "4.000 GB"},
      {1536, 20, "1.50000000000000000000 KB"},
      {1536, -3, "2 KB"},
  };
  for (const auto& c : cases) {
    char text[MAX_F_STRING];
    PrintSize(text, c.size, c.prec);
    EXPECT_STREQ(text, c.expected) << c.size << " prec " << c.prec;
  }
  GuardedBuffer bounded(MAX_F_STRING);
  // 5000 decimals do not fit, so the text is cut to fill the buffer, leaving room for the
  // terminator.
  PrintSize(bounded.data(), 1536, 5000);
  EXPECT_TRUE(bounded.GuardIntact());
  EXPECT_EQ(bounded.text().size(), size_t(MAX_F_STRING - 1));
}

// Takes a double, so sizes can go past what a uint holds. The thresholds work as in PrintSize, one
// step further: exactly one tera is still 1024.0 GB, and 3 tera are 3.0 TB. A fraction of a byte
// prints as 0 B even with a precision of 5.
TEST(PrintBigSize, ReachesTerabytes) {
  const double kilo = 1024, mega = kilo * kilo, giga = mega * kilo, tera = giga * kilo;
  const struct {
    double size;
    int prec;
    const char* expected;
  } cases[] = {
      {1024, 1, "1024 B"},
      {1536, 1, "1.5 KB"},
      {mega, 1, "1024.0 KB"},
      {mega * 2.5, 2, "2.50 MB"},
      {giga, 0, "1024 MB"},
      {tera, 1, "1024.0 GB"},
      {tera * 3, 1, "3.0 TB"},
      {0.1, 5, "0 B"},
  };
  for (const auto& c : cases) {
    char text[MAX_F_STRING];
    PrintBigSize(text, c.size, c.prec);
    EXPECT_STREQ(text, c.expected) << c.size;
  }
  GuardedBuffer bounded(MAX_F_STRING);
  // In TB this number still has 288 digits before the point, and 900 decimals would follow, so the
  // text has to be cut.
  PrintBigSize(bounded.data(), 1e300, 900);
  EXPECT_TRUE(bounded.GuardIntact());
  EXPECT_EQ(bounded.text().size(), size_t(MAX_F_STRING - 1));
}

// Serves both directions, which is why one field carries two meanings.
struct SearchCase {
  const char* buffer;
  int start;  // maxLen for the backward search
  const char* subStr;
  bool matchCase;
  bool matchWord;
  int found;  // -1: nothing
};

// Turns a match into its position, so that a failing case prints an index and not an address.
int Offset(const char* buffer, const char* found) {
  return found ? int(found - buffer) : -1;
}

// A whole word needs a boundary on both sides, and an underscore counts as part of a word, so
// x_foo foo matches at 6. The character before start is looked at too: xfoo from 1 does not match.
// A search text that begins with a dot has its boundary there, so .b is found in a.b but not in
// a.bc. A start outside the text or an empty search text finds nothing.
TEST(SearchString, FindsTheFirstMatchFromStart) {
  const SearchCase cases[] = {
      {"foo foobar", 0, "foo", true, true, 0},
      {"foo foobar", 1, "foo", true, true, -1},
      {"foo foobar", 1, "foo", true, false, 4},
      {"foo foobar", 0, "bar", true, true, -1},
      {"foo foobar", 0, "BAR", false, false, 7},
      {"foo foobar", 0, "BAR", true, false, -1},
      {"x_foo foo", 0, "foo", true, true, 6},
      {"xfoo", 1, "foo", true, true, -1},
      {"a.b", 0, ".b", true, true, 1},
      {"a.bc", 0, ".b", true, true, -1},
      {"foo", 3, "foo", true, false, -1},
      {"foo", 50, "foo", true, false, -1},
      {"foo", -1, "foo", true, false, -1},
      {"foo", 0, "", true, false, -1},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(Offset(c.buffer, SearchString(c.buffer, c.start, c.subStr, c.matchCase, c.matchWord)),
              c.found)
        << c.buffer << " / " << c.subStr << " from " << c.start;
  }
  // Null for either text means no match.
  EXPECT_EQ(SearchString(nullptr, 0, "a", true, false), nullptr);
  EXPECT_EQ(SearchString("a", 0, nullptr, true, false), nullptr);
}

// The whole match must lie within maxLen: with 5, the foo at 4 would end at 7 and is skipped in
// favour of the one at 0. The word check does look beyond the limit: with 7 that foo fits, but the
// b after it rules it out. A limit longer than the text is harmless.
TEST(RSearchString, FindsTheLastMatchBeforeMaxLen) {
  const SearchCase cases[] = {
      {"foo foobar foo", 14, "foo", true, false, 11},
      {"foo foobar", 10, "foo", true, true, 0},
      {"foo foobar", 10, "foo", true, false, 4},
      {"foo foobar", 5, "foo", true, false, 0},
      {"foo foobar", 7, "foo", true, true, 0},
      {"foo FOO", 7, "foo", false, false, 4},
      {"foo", 200, "foo", true, false, 0},
      {"foo", 0, "foo", true, false, -1},
  };
  for (const SearchCase& c : cases) {
    // start is passed as the length limit here.
    EXPECT_EQ(Offset(c.buffer, RSearchString(c.buffer, c.subStr, c.start, c.matchCase, c.matchWord)),
              c.found)
        << c.buffer << " / " << c.subStr << " within " << c.start;
  }
}

struct TokenCase {
  const char* input;
  bool escape;
  std::vector<std::string> tokens;
};

// Copies the pieces into strings, so they compare by text and outlive the buffer they point into.
std::vector<std::string> Tokens(char* const* tokens, int count) {
  return std::vector<std::string>(tokens, tokens + count);
}

// Spaces inside quotes do not split, and a quoted empty string is a token while empty input gives
// none. With escape on, a backslash takes the next character literally; with it off, backslashes
// stay in the token, which Windows paths need.
TEST(Tokenize, SplitsAtSpacesWithQuotesAndEscapes) {
  const TokenCase cases[] = {
      {"a b \"c d\"", false, {"a", "b", "c d"}},
      {"  a   b  ", false, {"a", "b"}},
      {"", false, {}},
      {"\"\"", false, {""}},
      {"a\\ b c", true, {"a b", "c"}},
      {"a\\ b c", false, {"a\\", "b", "c"}},
      {"\\\"x y", true, {"\"x", "y"}},
      {"\"q\\\" r\" s", true, {"q\" r", "s"}},
      {"ab\"cd ef\" g", false, {"ab", "ef", "g"}},
      {"prog.exe \"C:\\Program Files\\x\" -v", false, {"prog.exe", "C:\\Program Files\\x", "-v"}},
  };
  for (const TokenCase& c : cases) {
    // Tokenize writes into the text and returns pointers into it, so it gets a writable copy that
    // lives until the tokens have been compared.
    std::string text = c.input;
    char* tokens[8];
    int count = Tokenize(text.data(), 8, tokens, c.escape);
    EXPECT_EQ(Tokens(tokens, count), c.tokens) << c.input;
  }
}

TEST(Tokenize, StopsAtMaxTokensLeavingTheRest) {
  char text[] = "a b c d";
  char* tokens[2];
  ASSERT_EQ(Tokenize(text, 2, tokens, false), 2);
  EXPECT_STREQ(tokens[0], "a");
  EXPECT_STREQ(tokens[1], "b");
  // The third token begins at offset 4. Once the limit is reached the remaining text is not cut
  // up, so it can still be read as one string.
  EXPECT_STREQ(text + 4, "c d");
  EXPECT_EQ(Tokenize(text, 0, tokens, false), 0);
}

// Quotes around a whole token are removed, but quotes that start inside one are kept and still
// protect the separators between them, so x="1,2" stays one token. Repeated separators give no
// empty tokens, and without any separators the whole text is one token.
TEST(TokenizeWith, UsesTheGivenSeparatorsAndKeepsInnerQuotes) {
  const struct {
    const char* input;
    const char* tokenizers;
    std::vector<std::string> tokens;
  } cases[] = {
      {"\"a\", \"b c\",d", " ,", {"a", "b c", "d"}},
      {"x=\"1,2\",y", ",", {"x=\"1,2\"", "y"}},
      {"a;;b;", ";", {"a", "b"}},
      {"one two", "", {"one two"}},
  };
  for (const auto& c : cases) {
    std::string text = c.input;
    char* tokens[8];
    int count = TokenizeWith(text.data(), 8, tokens, c.tokenizers, false);
    EXPECT_EQ(Tokens(tokens, count), c.tokens) << c.input;
  }
}

// Trimming on the right removes spaces but not tabs. Each quote is removed by itself, so a text
// with only one of them loses that one, and a lone quote becomes empty.
TEST(Trimming, RemovesSpacesAndQuotes) {
  char output[64];
  EXPECT_STREQ(TrimLSpaces("  a b ", output), "a b ");
  EXPECT_STREQ(TrimRSpaces("  a b  ", output), "  a b");
  EXPECT_STREQ(TrimRSpaces("    ", output), "");
  EXPECT_STREQ(TrimRSpaces("\ttab\t", output), "\ttab\t");
  char inPlace[] = "keep  ";
  // Source and destination may be the same buffer.
  EXPECT_STREQ(TrimRSpaces(inPlace, inPlace), "keep");
  EXPECT_STREQ(StripQuotes("\"quoted\"", output), "quoted");
  EXPECT_STREQ(StripQuotes("\"open", output), "open");
  EXPECT_STREQ(StripQuotes("close\"", output), "close");
  EXPECT_STREQ(StripQuotes("\"", output), "");
  EXPECT_STREQ(StripQuotes("none", output), "none");
}

TEST(Characters, ChangeAndRepeat) {
  char text[] = "a/b/c";
  ChangeCh(text, '/', '\\');
  EXPECT_STREQ(text, "a\\b\\c");
  char repeated[8] = "xxxxxxx";
  // The terminator goes right after the last repeated character, so the rest of the old text no
  // longer counts. A negative count, as below, acts like 0 and empties the string.
  RepeatCh(repeated, 3, '-');
  EXPECT_STREQ(repeated, "---");
  RepeatCh(repeated, -2, '-');
  EXPECT_STREQ(repeated, "");
}

// The copy is a block of its own that the caller releases with oSystem_Delete. Null gives null,
// while an empty string gives a real block holding just the terminator, which has to be released
// as well.
TEST(CopyString, MakesAnOwnedCopy) {
  const char* original = "copied text";
  char* copy = CopyString(original);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, original);
  EXPECT_STREQ(copy, original);
  com::oSystem_Delete(copy);
  EXPECT_EQ(CopyString(nullptr), nullptr);
  char* empty = CopyString("");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  com::oSystem_Delete(empty);
}

// Writes from the current terminator onwards, so calls can be chained and earlier text stays.
TEST(Strcatf, AppendsFormattedText) {
  char text[64] = "key ";
  strcatf(text, "%d, %s", -5, "x");
  strcatf(text, "%c", '!');
  EXPECT_STREQ(text, "key -5, x!");
}

// Calls the given reader until it returns false, with cursor as the only state carried from one
// call to the next. The reader moves it past what it has read.
std::vector<std::string> ReadAll(const char* text, int max,
                                 bool (*read)(const char**, char*, int)) {
  std::vector<std::string> items;
  const char* cursor = text;
  std::vector<char> item(size_t(max) + 1);
  while (read(&cursor, item.data(), max)) {
    items.push_back(item.data());
    // Ends the loop if a reader keeps returning true without getting further, so the test fails
    // and does not hang.
    if (items.size() > 20) break;
  }
  return items;
}

// max includes the terminator, so 4 has room for abc. A text of one space still yields one empty
// item, while an empty text yields none.
TEST(GetString, ReadsSeparatedItems) {
  const struct {
    const char* text;
    int max;
    std::vector<std::string> items;
  } cases[] = {
      {"  one, two", 20, {"one", "two"}},
      {"\"a, b\" c", 20, {"a, b", "c"}},
      {"x\r\ny\tz", 20, {"x", "y", "z"}},
      {"abcdef", 4, {"abc", "ef"}},
      {"abc", 4, {"abc"}},
      {"a ", 20, {"a"}},
      {" ", 20, {""}},
      {"", 20, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAll(c.text, c.max, GetString), c.items) << c.text << " max " << c.max;
  }
  char item[4] = "old";
  const char* cursor = "text";
  // With no room even for a terminator the call fails and leaves the item as it was.
  EXPECT_FALSE(GetString(&cursor, item, 0));
  EXPECT_STREQ(item, "old");
}

// Anything but letters and digits separates the runs, so a date and time falls into its parts and
// quotes have no special meaning.
TEST(GetAlNum, ReadsAlphanumericRuns) {
  EXPECT_EQ(ReadAll("12-Mar-2004 10:30", 20, GetAlNum),
            (std::vector<std::string>{"12", "Mar", "2004", "10", "30"}));
  EXPECT_EQ(ReadAll("\"q\"", 20, GetAlNum), (std::vector<std::string>{"q"}));
}

// Text that is not a number and the end of the input both give 0, so a caller cannot tell them
// from a real 0. Hexadecimal items need no prefix and may use all 32 bits.
TEST(GetValue, ConvertsDecimalAndHexadecimalItems) {
  const char* cursor = "12, -3 ,x";
  EXPECT_EQ(GetValue(&cursor), 12);
  EXPECT_EQ(GetValue(&cursor), -3);
  EXPECT_EQ(GetValue(&cursor), 0);
  EXPECT_EQ(GetValue(&cursor), 0);
  cursor = "ff 1A FFFFFFFF";
  EXPECT_EQ(GetHexValue(&cursor), 0xFFu);
  EXPECT_EQ(GetHexValue(&cursor), 0x1Au);
  EXPECT_EQ(GetHexValue(&cursor), 0xFFFFFFFFu);
  std::string longItem(100, '7');
  cursor = longItem.c_str();
  // An item is cut to 19 characters before it is converted, so the expectation is built from 19
  // digits and not 100.
  EXPECT_EQ(GetValue(&cursor), atoi(std::string(19, '7').c_str()));
}

// Spaces are skipped, and reading ends at the first character that does not fit, such as a second
// point or a letter. Single precision shows in the results: 16777217 is 2 to the power of 24 plus
// 1, which a float cannot hold, so it becomes 16777216. The -0.0 compares equal to 0, so its sign
// is not tested.
TEST(FloatFromString, AccumulatesInSinglePrecision) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1.5", 1.5},
      {"-2.25", -2.25},
      {" 3 . 5", 3.5},
      {"1.5.3", 1.5},
      {"--4", -0.0},
      {"12abc", 12},
      {"0.1", double(0.1f)},
      {"16777217", 16777216.0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatFromString(c.text), c.value) << c.text;
}

}  // namespace

namespace {

// Adds nothing to the runtime fixture; it gives the registration test a module, which the tests
// above do without.
class StringRegistration : public ovrin::test::RuntimeFixture {};

TEST_F(StringRegistration, RegistersTheFunctionsAndLimitsByQualifiedName) {
  RegisterModule_String(module);
  com::GlobalFunction* pathCat = com::oSystem_FindFunction(module, "ovrin::sys::PathCat");
  ASSERT_NE(pathCat, nullptr);
  // The registered entry must point to the very function that C++ code calls, not to a wrapper.
  EXPECT_EQ(pathCat->function, com::FunctionAddress(PathCat));
  EXPECT_STREQ(pathCat->dataTypeString,
               "char * ovrin::sys::PathCat(char * string, char * addedPath)");
  com::GlobalFunction* tokenize = com::oSystem_FindFunction(module, "ovrin::sys::Tokenize");
  ASSERT_NE(tokenize, nullptr);
  EXPECT_EQ(tokenize->function, com::FunctionAddress(Tokenize));

  com::DefinedExpression* location = com::oSystem_FindDefine(module, "ovrin::sys::MAX_LOCATION");
  ASSERT_NE(location, nullptr);
  // A define is stored as the text of its expression, so the number is compared as a string.
  EXPECT_STREQ(location->value, "797");
  com::DefinedExpression* separator = com::oSystem_FindDefine(module, "ovrin::sys::DIR_SEP");
  ASSERT_NE(separator, nullptr);
  // The stored text is the character literal as written in source: a quote, two backslashes and a
  // quote.
  EXPECT_STREQ(separator->value, "'\\\\'");
}

}  // namespace
