// The resource archive over real files in a temporary folder: archives made
// by the writer and read back through archive paths, the exact bytes the
// writer leaves, and hand-made damaged images that must fail cleanly. The
// files register in the runtime's own order, so the archive classes meet
// their File and FileSystem bases as placeholders first.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/Archive.h"
#include "sys/BufferedFile.h"
#include "sys/File.h"
#include "sys/OXRArchive.h"
#include "sys/TempFile.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::sys;

using Bytes = std::vector<byte>;

// The first field asks for write access, the second for the buffered host; the damage tests run
// the same session with both writing forms.
constexpr ArchiveOpenFlags forWriting{1, 0};
constexpr ArchiveOpenFlags forReading{0, 0};
constexpr ArchiveOpenFlags bufferedWriting{1, 1};

// strlen sets the length, so the terminating zero is left out ("12345" gives 5 bytes) and a zero
// byte inside a literal ends the text there.
Bytes Text(const char* text) { return Bytes(text, text + strlen(text)); }

// Seeded with its own size, so a test can rebuild the expected contents from a length alone. Two
// sizes give unrelated bytes: Pattern(20) is not the start of Pattern(40), and a member swapped
// for another one is noticed.
Bytes Pattern(uint size) {
  Bytes bytes(size);
  uint seed = size;
  for (uint i = 0; i < size; i++) {
    // Unsigned arithmetic wraps modulo 2^32. The top byte is taken below because the low bits of
    // such a generator repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    bytes[i] = static_cast<byte>(seed >> 24);
  }
  return bytes;
}

// Copies instead of casting because fields follow names of any length and may sit at odd offsets.
// Nothing checks the range: `at + 4` must not pass the end, so callers assert the size of the
// image first.
uint U32At(const Bytes& bytes, uint at) {
  uint value;
  memcpy(&value, bytes.data() + at, 4);
  return value;
}

// Stored images built byte by byte, for the damaged cases.
struct Image {
  Bytes bytes;

  // Low byte first, the order U32At reads back on Windows: 0x10000 becomes 00 00 01 00.
  void U32(uint value) {
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<byte>(value >> (8 * i)));
  }
  // Writes 16 bytes: 8 of recognition, the version and the total size. The root's first and last
  // links are not part of it; callers add them as two more words, which puts the first entry at
  // 24.
  void Header(uint totalSize) {
    bytes.insert(bytes.end(), oxrRecognition, oxrRecognition + sizeof oxrRecognition);
    U32(oxrVersion);
    U32(totalSize);
  }
  // Writes a 32-byte head and then the name without a terminator. Within the head the type is at
  // 0, size at 12, cSize at 16, prev at 20, next at 24 and nameLen at 28; the words at 4 and 8
  // stay zero. The name length is passed apart from the name so that a case can state a false one.
  void Entry(uint type, uint size, uint cSize, uint prev, uint next, const char* name,
             uint nameLen) {
    for (uint value : {type, 0u, 0u, size, cSize, prev, next, nameLen}) U32(value);
    bytes.insert(bytes.end(), name, name + strlen(name));
  }
  void Data(const Bytes& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  void Trailer() { U32(static_cast<uint>(bytes.size()) + 4); }
};

class ArchiveTest : public test::RuntimeFixture {
 protected:
  test::TempFolder folder{"ovrin-archive"};

  // The base goes first because the registrations below need its app and module.
  void SetUp() override {
    RuntimeFixture::SetUp();
    InitializeDataTypes1(app);
    RegisterModule_dataTypes(module);
    RegisterModule_Archive(module);
    RegisterModule_BufferedFile(module);
    RegisterModule_OXRArchive(module);
    // Has to stay behind the archive classes. Moved ahead of them, it would end the coverage of
    // bases that are filled in late.
    RegisterModule_File(module);
    RegisterModule_TempFile(module);
  }

  // Undoes SetUp in exact reverse, with the base last because each call still needs the module.
  void TearDown() override {
    UnregisterModule_TempFile(module);
    UnregisterModule_File(module);
    UnregisterModule_OXRArchive(module);
    UnregisterModule_BufferedFile(module);
    UnregisterModule_Archive(module);
    UnregisterModule_dataTypes(module);
    RuntimeFixture::TearDown();
  }

  std::string PathOf(const char* name) const { return folder / name; }

  // Inside the fixture this name and ReadFile hide the Win32 functions of the same names, so the
  // tests below reach these helpers.
  void WriteFile(const std::string& path, const Bytes& contents) {
    test::WriteFileBytes(path, contents);
  }

  Bytes ReadFile(const std::string& path) { return test::ReadFileBytes(path); }

  // A member's input: an in-memory file holding `data`, positioned at 0.
  File* Input(const Bytes& data) {
    TempFile* temp = static_cast<TempFile*>(oInstance_New(class_TempFile));
    // This reference belongs to the caller, who drops it with oInstance_DecRef.
    oInstance_IncRef(temp);
    // An empty vector may have a null data pointer, so an empty member is simply a file that
    // nothing was written to.
    if (!data.empty()) temp->Write(data.data(), 1, static_cast<uint>(data.size()));
    // The write left the position at the end, where AddFromFile would find nothing more to read.
    temp->Seek(0, FileSeekMode::start);
    return temp;
  }

  // Returns what AddFromFile reports: the offset of the member's entry in the host file, or 0 when
  // the mode decided against writing. Compression 0 stores the bytes as they are. The arguments
  // are ordered by how often tests set them, not as AddFromFile takes them.
  uint Add(ArchiveDir* dir, const char* name, const Bytes& data, int compression = 0,
           ArchiveAddMode mode = replace, FileStats* stats = nullptr, int* ratio = nullptr) {
    File* input = Input(data);
    uint position = dir->AddFromFile(name, input, stats, mode, compression, ratio);
    oInstance_DecRef(input);
    return position;
  }

  // Whole contents of a member opened through its archive path; `opened`
  // tells whether it opened at all.
  Bytes ReadMember(const std::string& path, bool* opened = nullptr) {
    // A member that does not open and an empty member both give empty contents, so a test that
    // must tell them apart passes `opened`.
    Bytes contents;
    File* member = FileOpen(path.c_str(), FileOpenMode::read);
    if (opened) *opened = member != nullptr;
    if (!member) return contents;
    contents.resize(member->GetSize());
    // Trimmed to the count Read returns, so that a short read shows as shorter contents and not as
    // trailing zeros.
    if (!contents.empty())
      contents.resize(member->Read(contents.data(), 1, static_cast<uint>(contents.size())));
    oInstance_DecRef(member);
    return contents;
  }

  // The names of a listing, in order.
  std::vector<std::string> List(const std::string& directory, std::vector<bool>* folders = nullptr) {
    // Flags are appended to `folders` in step with the names, so the caller hands in an empty
    // vector.
    std::vector<std::string> names;
    FileListing listing{directory.c_str(), nullptr, nullptr};
    // The limit of 100 ends the loop even when damaged links make a listing go round in a circle.
    while (listing.Find() && names.size() < 100) {
      names.push_back(listing.GetName());
      if (folders) folders->push_back(listing.GetStats().attribs.isDirectory);
    }
    // Needed for the exit at the limit, which leaves the listing while it is still under way.
    listing.Stop();
    return names;
  }

  // An archive on disk with a small tree, closed (and so compacted).
  std::string MakeSampleArchive() {
    // The path comes back even when the archive could not be made; the failed expectation has then
    // been recorded already.
    std::string path = PathOf("sample.oxr");
    Archive* archive = ArchiveOpen(path.c_str(), forWriting);
    EXPECT_NE(archive, nullptr);
    if (!archive) return path;
    // The empty path names the root. With `replace`, a folder that is missing gets created.
    ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
    Add(root, "readme.txt", Text("hello archive"));
    FileStats stats{};
    // The stated size agrees with the data added below, and the two times are odd values that a
    // later look-up can recognise.
    stats.size = 4000;
    stats.modified = 1234567;
    stats.created = 7654321;
    // One call makes both levels. Coming after readme.txt, it also fixes the order in which the
    // listing test expects the names.
    ArchiveDir* sub = root->OpenDirectory("Skins/Dark", nullptr, replace);
    Add(sub, "Pattern.bin", Pattern(4000), 9, replace, &stats);
    Add(sub, "stored.bin", Pattern(300));
    oInstance_DecRef(sub);
    oInstance_DecRef(root);
    // The last reference to the archive closes it, so the folders are released before it and the
    // file is complete only after this line.
    oInstance_DecRef(archive);
    return path;
  }
};

// Pins down the file format byte by byte. Header 16, root links 8, entry head 32, name 1, data 5
// and trailer 4 add up to 66, with the entry at 24, its name at 56, its data at 57 and the trailer
// at 62.
TEST_F(ArchiveTest, OneStoredMemberHasTheExactLayout) {
  std::string path = PathOf("one.oxr");
  Archive* archive = ArchiveOpen(path.c_str(), forWriting);
  ASSERT_NE(archive, nullptr);
  ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Add(root, "a", Text("12345")), 24u);
  oInstance_DecRef(root);
  // Counts the bytes of contents only, without heads, names or links. It is read here because the
  // next line gives up the archive.
  EXPECT_EQ(archive->totalSize, 5u);
  oInstance_DecRef(archive);

  Bytes bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 66u);
  EXPECT_EQ(memcmp(bytes.data(), oxrRecognition, 8), 0);
  EXPECT_EQ(U32At(bytes, 8), oxrVersion);
  EXPECT_EQ(U32At(bytes, 12), 5u);
  // The root's first and last links, which are equal because there is one member.
  EXPECT_EQ(U32At(bytes, 16), 24u);
  EXPECT_EQ(U32At(bytes, 20), 24u);
  EXPECT_EQ(U32At(bytes, 24), uint(ENTRY_FILE));
  EXPECT_EQ(U32At(bytes, 24 + 12), 5u);
  // A compressed size of 0 marks a member stored as it is.
  EXPECT_EQ(U32At(bytes, 24 + 16), 0u);
  EXPECT_EQ(U32At(bytes, 24 + 28), 1u);
  EXPECT_EQ(bytes[56], 'a');
  EXPECT_EQ(memcmp(bytes.data() + 57, "12345", 5), 0);
  // The trailer states the length of the archive including the trailer itself: 62 + 4.
  EXPECT_EQ(U32At(bytes, 62), 66u);
  FileSize size = 0;
  EXPECT_TRUE(ArchiveQuerySize(path.c_str(), &size));
  EXPECT_EQ(size, 5u);
  // Added as "a" and asked for as "A": look-ups ignore case.
  EXPECT_EQ(ReadMember("<" + path + ">A"), Text("12345"));
}

TEST_F(ArchiveTest, EmptyArchivesAreHeaderAloneOrHeaderRootAndTrailer) {
  std::string neverOpened = PathOf("bare.oxr");
  // Closed without its root ever being opened, so the file keeps its 16-byte header and gets
  // neither root links nor a trailer. It must still read as an empty directory.
  oInstance_DecRef(ArchiveOpen(neverOpened.c_str(), forWriting));
  EXPECT_EQ(ReadFile(neverOpened).size(), 16u);
  EXPECT_TRUE(FileExists(("<" + neverOpened + ">").c_str()).isDirectory);
  EXPECT_FALSE(FileExists(("<" + neverOpened + ">x").c_str()).isFile);
  EXPECT_TRUE(List("<" + neverOpened + ">").empty());

  std::string emptyRoot = PathOf("empty.oxr");
  Archive* archive = ArchiveOpen(emptyRoot.c_str(), forWriting);
  // Opening the root is enough to bring in the two links and the trailer: 16 + 8 + 4 = 28. Both
  // links stay 0 because there is no member.
  oInstance_DecRef(archive->OpenDirectory("", nullptr, replace));
  oInstance_DecRef(archive);
  Bytes bytes = ReadFile(emptyRoot);
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(U32At(bytes, 16), 0u);
  EXPECT_EQ(U32At(bytes, 20), 0u);
  EXPECT_EQ(U32At(bytes, 24), 28u);
}

// A header-only archive reopened for writing must not place its first extent
// over its own header.
TEST_F(ArchiveTest, HeaderOnlyArchiveTakesMembersAfterItsRoot) {
  std::string path = PathOf("bare.oxr");
  oInstance_DecRef(ArchiveOpen(path.c_str(), forWriting));
  Archive* archive = ArchiveOpen(path.c_str(), forWriting);
  ASSERT_NE(archive, nullptr);
  ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
  // The root's links take bytes 16 to 23 first, which leaves 24 for the first entry.
  EXPECT_EQ(Add(root, "a", Text("xyz")), 24u);
  oInstance_DecRef(root);
  oInstance_DecRef(archive);
  EXPECT_EQ(ReadMember("<" + path + ">a"), Text("xyz"));
}

TEST_F(ArchiveTest, PathsAcrossFoldersIgnoreCaseAndSeparators) {
  std::string archive = "<" + MakeSampleArchive() + ">";
  EXPECT_EQ(ReadMember(archive + "skins\\DARK/pattern.BIN"), Pattern(4000));
  EXPECT_EQ(ReadMember(archive + "Skins/Dark/stored.bin"), Pattern(300));
  EXPECT_EQ(ReadMember(archive + "README.TXT"), Text("hello archive"));

  char fixed[MAX_LOCATION];
  // FileFixCase rewrites the path in place and therefore needs a buffer of full length. The result
  // takes the stored spelling of each name and backslashes between them, while the part in angle
  // brackets stays as given.
  snprintf(fixed, sizeof fixed, "%sskins/dark\\PATTERN.bin", archive.c_str());
  FileFixCase(fixed);
  EXPECT_EQ(std::string(fixed), archive + "Skins\\Dark\\Pattern.bin");

  FileStats stats{};
  ASSERT_TRUE(FileGetStats((archive + "skins/dark/pattern.bin").c_str(), &stats));
  EXPECT_EQ(stats.size, 4000u);
  EXPECT_EQ(stats.modified, 1234567u);
  EXPECT_EQ(stats.created, 7654321u);
  EXPECT_EQ(stats.accessed, 0u);
  EXPECT_FALSE(FileGetStats((archive + "missing").c_str(), &stats));
  // Starts at 77 so that the 0 below must have been written by the call. For a missing member
  // FileGetSize still returns true, unlike FileGetStats.
  FileSize size = 77;
  EXPECT_TRUE(FileGetSize((archive + "missing").c_str(), &size));
  EXPECT_EQ(size, 0u);

  EXPECT_TRUE(FileExists((archive + "skins").c_str()).isDirectory);
  EXPECT_TRUE(FileExists((archive + "readme.txt").c_str()).isFile);
  // A path that goes on below a file names nothing.
  FileAttribs below = FileExists((archive + "readme.txt/x").c_str());
  EXPECT_FALSE(below.isFile || below.isDirectory);
  // Members are opened for reading only on this route; changes go through ArchiveDir.
  EXPECT_EQ(FileOpen((archive + "readme.txt").c_str(), FileOpenMode::write), nullptr);
}

TEST_F(ArchiveTest, ListingsMarkFoldersAndGivePaths) {
  std::string archive = "<" + MakeSampleArchive() + ">";
  std::vector<bool> folders;
  // Names come in the order they were added, neither sorted nor with folders first.
  EXPECT_EQ(List(archive, &folders), (std::vector<std::string>{"readme.txt", "Skins"}));
  EXPECT_EQ(folders, (std::vector<bool>{false, true}));
  FileListing listing{nullptr, nullptr, nullptr};
  std::string dark = archive + "skins/dark";
  listing.directory = dark.c_str();
  ASSERT_TRUE(listing.Find());
  EXPECT_STREQ(listing.GetName(), "Pattern.bin");
  // The path joins the directory as the caller spelled it, a backslash and the stored name; only
  // the last part has its case corrected.
  EXPECT_EQ(std::string(listing.GetPath()), archive + "skins/dark\\Pattern.bin");
  EXPECT_EQ(listing.GetStats().size, 4000u);
  listing.Stop();
  // A file or a missing name used as a directory gives an empty listing and no error.
  EXPECT_TRUE(List(archive + "readme.txt").empty());
  EXPECT_TRUE(List(archive + "nothing").empty());
}

TEST_F(ArchiveTest, MemberSeeksReadsAndEndsAsAFileDoes) {
  std::string archive = "<" + MakeSampleArchive() + ">";
  // One member is stored and the other compressed, and both must behave alike. The numbers below
  // are for the stored one, whose size is 300.
  for (const char* name : {"skins/dark/stored.bin", "skins/dark/pattern.bin"}) {
    SCOPED_TRACE(name);
    File* member = FileOpen((archive + name).c_str(), FileOpenMode::read);
    ASSERT_NE(member, nullptr);
    uint size = member->GetSize();
    EXPECT_TRUE(member->Seek(-1, FileSeekMode::end));
    EXPECT_EQ(member->Tell(), size - 1);
    // Refused, although seeking to 300 from the start is allowed further down. Every refused seek
    // leaves the position at 299, which the Tell after them checks.
    EXPECT_FALSE(member->Seek(0, FileSeekMode::end));
    EXPECT_FALSE(member->Seek(-int(size) - 1, FileSeekMode::end));
    EXPECT_FALSE(member->Seek(-1, FileSeekMode::start));
    EXPECT_FALSE(member->Seek(int(size) + 1, FileSeekMode::start));
    EXPECT_EQ(member->Tell(), size - 1);
    EXPECT_TRUE(member->Seek(int(size), FileSeekMode::start));
    EXPECT_TRUE(member->Eof());
    char ch;
    EXPECT_FALSE(member->Getc(&ch));
    // At 294 six bytes remain, enough for one whole item of 4. Read returns 1 and moves to 298:
    // the two bytes of the unfinished item are not used up.
    ASSERT_TRUE(member->Seek(int(size) - 6, FileSeekMode::start));
    byte items[40];
    EXPECT_EQ(member->Read(items, 4, 10), 1);
    EXPECT_EQ(member->Tell(), size - 2);
    // Back from 298 to 296, which is size - 4, so Getc must give that byte of the pattern.
    ASSERT_TRUE(member->Seek(-2, FileSeekMode::current));
    ASSERT_TRUE(member->Getc(&ch));
    Bytes expected = Pattern(size);
    EXPECT_EQ(static_cast<byte>(ch), expected[size - 4]);
    // Getc has moved to 297, and 297 + 4 would land one past the end at 300.
    EXPECT_FALSE(member->Seek(4, FileSeekMode::current));
    EXPECT_EQ(member->Write("x", 1, 1), 0);
    EXPECT_FALSE(member->Putc('x'));
    oInstance_DecRef(member);
  }
}

TEST_F(ArchiveTest, AddModesDecideWhetherAMemberIsWritten) {
  // A null path gives an archive with no file named by the test, which is enough where nothing is
  // reopened.
  Archive* archive = ArchiveOpen(nullptr, forWriting);
  ASSERT_NE(archive, nullptr);
  ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
  FileStats stats{};
  stats.size = 3;
  stats.modified = 10;
  // `update` writes a member that is missing, or one whose stats differ; repeating it with the
  // same stats gives 0.
  EXPECT_NE(Add(root, "m", Text("abc"), 0, update, &stats), 0u);
  EXPECT_EQ(Add(root, "m", Text("abc"), 0, update, &stats), 0u);
  // `refresh` replaces members that exist and never adds a new one, so "new" must still be missing
  // at the end.
  EXPECT_EQ(Add(root, "new", Text("abc"), 0, refresh, &stats), 0u);
  EXPECT_EQ(Add(root, "m", Text("abc"), 0, refresh, &stats), 0u);
  stats.modified = 11;
  stats.size = 4;
  EXPECT_NE(Add(root, "M", Text("abcd"), 0, refresh, &stats), 0u);
  // The replaced contents leave the total: 4, not 3 + 4. "M" found the member "m", so there is
  // still only one.
  EXPECT_EQ(archive->totalSize, 4u);
  File* member = root->FileOpen("m");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->GetSize(), 4u);
  oInstance_DecRef(member);
  EXPECT_FALSE(root->FileExists("new").isFile);

  // Starts outside the expected range, so a ratio that is never written fails the test.
  int ratio = -1;
  uint position = Add(root, "pattern", Bytes(1000, 'z'), 9, replace, nullptr, &ratio);
  ASSERT_NE(position, 0u);
  // The offset Add returned opens the member without a look-up by name. GetSize gives the size
  // before compression.
  File* packed = archive->FileOpenAtPosition(position);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(packed->GetSize(), 1000u);
  oInstance_DecRef(packed);
  EXPECT_GT(ratio, 0);
  EXPECT_LT(ratio, 100);
  Add(root, "stored", Bytes(1000, 'z'), 0, replace, nullptr, &ratio);
  // A stored member reports 0, which also proves that the ratio of the packed member was
  // overwritten.
  EXPECT_EQ(ratio, 0);
  oInstance_DecRef(root);
  oInstance_DecRef(archive);
}

TEST_F(ArchiveTest, DeletingCompactsAndRelinksOnClose) {
  std::string path = PathOf("three.oxr");
  Archive* archive = ArchiveOpen(path.c_str(), forWriting);
  ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
  // The entries first lie at 24, 63 and 103: each takes 32 bytes, a name of 2 and its text, so 39
  // for "first" and 40 for "second".
  uint m1 = Add(root, "m1", Text("first"));
  uint m2 = Add(root, "m2", Text("second"));
  Add(root, "m3", Text("third"));
  EXPECT_TRUE(root->Delete("M2"));
  EXPECT_FALSE(root->Delete("m2"));
  oInstance_DecRef(root);
  // Closing moves m3 from 103 down to 63 and has to correct the links on both sides: the root's
  // last, m1's next and m3's own prev.
  oInstance_DecRef(archive);

  Bytes bytes = ReadFile(path);
  uint m3 = m2;  // slid down into the place m2 left
  EXPECT_EQ(U32At(bytes, 16), m1);
  EXPECT_EQ(U32At(bytes, 20), m3);
  EXPECT_EQ(U32At(bytes, m1 + 24), m3);
  EXPECT_EQ(U32At(bytes, m3 + 20), m1);
  // 63 + 32 + 2 + 5 = 102, so the file must be 106 bytes long with its trailer. A longer file
  // would mean that the old tail was not cut off.
  uint end = m3 + 32 + 2 + 5;
  ASSERT_EQ(bytes.size(), end + 4);
  EXPECT_EQ(U32At(bytes, end), end + 4);
  EXPECT_EQ(U32At(bytes, 12), 10u);
  EXPECT_EQ(ReadMember("<" + path + ">m3"), Text("third"));

  archive = ArchiveOpen(path.c_str(), forWriting);
  root = archive->OpenDirectory("", nullptr, replace);
  EXPECT_TRUE(root->Delete("m1"));
  EXPECT_TRUE(root->Delete("m3"));
  oInstance_DecRef(root);
  oInstance_DecRef(archive);
  // Without members the file shrinks to the layout of an empty root: header, two zero links and
  // trailer.
  EXPECT_EQ(ReadFile(path).size(), 28u);
}

TEST_F(ArchiveTest, RenamesKeepContentsAndFolders) {
  std::string path = PathOf("rename.oxr");
  Archive* archive = ArchiveOpen(path.c_str(), forWriting);
  ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
  Add(root, "first", Pattern(100));
  Add(root, "middle", Pattern(200), 6);
  ArchiveDir* sub = root->OpenDirectory("dir", nullptr, replace);
  Add(sub, "inner", Text("inside"));
  oInstance_DecRef(sub);
  Add(root, "last", Pattern(50));
  // The name lies between the head and the data, so 12 more letters cannot fit in place. The
  // member still has to keep its contents and its place in the order.
  EXPECT_TRUE(root->Rename("middle", "a much longer name"));
  // The opposite case: the entry gets 4 bytes shorter.
  EXPECT_TRUE(root->Rename("first", "f"));
  EXPECT_TRUE(root->Rename("dir", "directory"));
  EXPECT_FALSE(root->Rename("gone", "x"));
  oInstance_DecRef(root);
  // Read while the archive is still held; the next line may end its life.
  FileSize total = archive->totalSize;
  oInstance_DecRef(archive);

  std::string prefix = "<" + path + ">";
  // 100 + 200 + 6 + 50: the compressed member counts with its full size.
  EXPECT_EQ(total, 356u);
  EXPECT_EQ(ReadMember(prefix + "a much longer name"), Pattern(200));
  EXPECT_EQ(ReadMember(prefix + "f"), Pattern(100));
  EXPECT_EQ(ReadMember(prefix + "directory/inner"), Text("inside"));
  EXPECT_EQ(ReadMember(prefix + "last"), Pattern(50));
  EXPECT_EQ(List(prefix),
            (std::vector<std::string>{"f", "a much longer name", "directory", "last"}));
}

TEST_F(ArchiveTest, MovesRelinkAndRefuseCircles) {
  Archive* archive = ArchiveOpen(nullptr, forWriting);
  ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
  ArchiveDir* outer = root->OpenDirectory("outer", nullptr, replace);
  // Reached through the root while the object of "outer" is held as well.
  ArchiveDir* inner = root->OpenDirectory("outer/inner", nullptr, replace);
  Add(root, "file", Text("moved"));
  // The file is in the root already, so there is nothing to move.
  EXPECT_FALSE(root->Move("file", root));
  EXPECT_TRUE(root->Move("file", inner));
  EXPECT_FALSE(root->FileExists("file").isFile);
  // "outer" below its own child, and then below itself, would cut the branch off from the root and
  // close its links into a circle.
  EXPECT_FALSE(root->Move("outer", inner));
  EXPECT_FALSE(root->Move("outer", outer));
  oInstance_DecRef(inner);
  oInstance_DecRef(outer);
  File* member = root->FileOpen("outer/inner/file");
  ASSERT_NE(member, nullptr);
  char ch;
  // The first letter of "moved" shows that the data came along with the entry.
  EXPECT_TRUE(member->Getc(&ch));
  EXPECT_EQ(ch, 'm');
  oInstance_DecRef(member);
  oInstance_DecRef(root);
  oInstance_DecRef(archive);
}

TEST_F(ArchiveTest, ClearForgetsEveryMember) {
  std::string path = PathOf("clear.oxr");
  std::string prefix = "<" + path + ">";
  Archive* archive = ArchiveOpen(path.c_str(), forWriting);
  ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
  Add(root, "old", Pattern(500));
  oInstance_DecRef(root);
  oInstance_DecRef(archive);

  archive = ArchiveOpen(path.c_str(), forWriting);
  // Called before any folder is open in this session; the root is opened again only afterwards.
  EXPECT_TRUE(archive->Clear());
  root = archive->OpenDirectory("", nullptr, replace);
  Add(root, "new", Text("fresh"));
  oInstance_DecRef(root);
  oInstance_DecRef(archive);
  EXPECT_EQ(List(prefix), (std::vector<std::string>{"new"}));
  EXPECT_EQ(ReadMember(prefix + "new"), Text("fresh"));
  FileSize size = 0;
  // The total must be 5 and not 505, so Clear resets the count along with the links.
  EXPECT_TRUE(ArchiveQuerySize(path.c_str(), &size));
  EXPECT_EQ(size, 5u);
}

// An archive appended to another file is found through its trailer, and a
// buffered writer reuses the gaps it finds.
TEST_F(ArchiveTest, ArchiveAppendedToAnotherFile) {
  std::string path = PathOf("host.bin");
  Bytes prefix = Pattern(1000);
  WriteFile(path, prefix);
  Archive* archive = ArchiveOpen(path.c_str(), forWriting);
  ASSERT_NE(archive, nullptr);
  ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
  Add(root, "one", Pattern(64));
  Add(root, "two", Pattern(64));
  oInstance_DecRef(root);
  oInstance_DecRef(archive);
  Bytes bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), bytes.begin()));
  // The archive begins at 1000, its root links at 1016 and its first entry at 1024. Links count
  // from the start of the host file, not from the start of the archive.
  EXPECT_EQ(U32At(bytes, 1016), 1024u);

  // A gap is reused at once by the first extent that fits.
  archive = ArchiveOpen(path.c_str(), forWriting);
  root = archive->OpenDirectory("", nullptr, replace);
  EXPECT_TRUE(root->Delete("one"));
  // "one" took 32 + 3 + 64 = 99 bytes at 1024. "three" needs 32 + 5 + 20 = 57, so it goes into
  // that gap and not to the end.
  EXPECT_EQ(Add(root, "three", Pattern(20)), 1024u);
  oInstance_DecRef(root);
  oInstance_DecRef(archive);
  // Closing closed the gap that was left: a buffered writer finds the used
  // bytes by scanning and writes over the old trailer.
  uint usedEnd = static_cast<uint>(ReadFile(path).size()) - 4;
  archive = ArchiveOpen(path.c_str(), bufferedWriting);
  ASSERT_NE(archive, nullptr);
  archive->SetBufferSize(4096);
  root = archive->OpenDirectory("", nullptr, replace);
  EXPECT_EQ(Add(root, "four", Pattern(8)), usedEnd);
  oInstance_DecRef(root);
  oInstance_DecRef(archive);
  EXPECT_EQ(ReadMember("<" + path + ">four"), Pattern(8));
  EXPECT_EQ(ReadMember("<" + path + ">two"), Pattern(64));
  EXPECT_EQ(ReadMember("<" + path + ">three"), Pattern(20));
}

TEST_F(ArchiveTest, RuntimeResourcesWithoutAnAppendedArchiveFail) {
  // Starts true so that the false below must come from ReadMember. This test program carries no
  // archive of its own, so both spellings of its archive must fail.
  bool opened = true;
  ReadMember("<:ovrin>skins/x.png", &opened);
  EXPECT_FALSE(opened);
  ReadMember(":skins/x.png", &opened);
  EXPECT_FALSE(opened);
  EXPECT_EQ(ArchiveOpen(PathOf("missing.oxr").c_str(), forReading), nullptr);
  EXPECT_FALSE(ArchiveQuerySize(PathOf("missing.oxr").c_str(), nullptr));
}

// A compressed member whose header states another size than its stream
// gives does not open, and the stated size decides no allocation.
TEST_F(ArchiveTest, CompressedMembersOpenOnlyAtTheirStatedSize) {
  std::string path = PathOf("packed.oxr");
  Archive* archive = ArchiveOpen(path.c_str(), forWriting);
  ASSERT_NE(archive, nullptr);
  ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
  Add(root, "a", Pattern(100), 9);
  oInstance_DecRef(root);
  oInstance_DecRef(archive);
  Bytes original = ReadFile(path);
  // The first entry is at 24 and its size field 12 bytes in; the compressed size is the next word.
  constexpr uint sizeField = 24 + 12;
  ASSERT_EQ(U32At(original, sizeField), 100u);
  uint cSize = U32At(original, sizeField + 4);

  // One below and one above the true size, a size far too large for the stream, zero and the
  // largest value: only the exact 100 may open.
  const struct {
    uint stated;
    bool opens;
  } cases[] = {{100, true}, {99, false}, {101, false}, {cSize * 1000, false}, {0, false},
               {0xFFFFFFFF, false}};
  for (const auto& test : cases) {
    Bytes image = original;
    memcpy(image.data() + sizeField, &test.stated, 4);
    WriteFile(path, image);
    // Counted around each case, so that a block left behind by a failed open is pinned to the size
    // that caused it.
    uint blocksBefore = BlocksInUse();
    bool opened = false;
    Bytes contents = ReadMember("<" + path + ">a", &opened);
    EXPECT_EQ(opened, test.opens) << test.stated;
    if (opened) {
      EXPECT_EQ(contents, Pattern(100));
    }
    EXPECT_EQ(BlocksInUse(), blocksBefore) << test.stated;
  }
}

// ---- Archives appended to a real program ----

// A copy of a real program with an archive appended: its bytes before the
// archive are the program's, and no writer may ever change one of them.
class CarriedArchiveTest : public ArchiveTest {
 protected:
  Bytes program;
  std::string path;

  void SetUp() override {
    ArchiveTest::SetUp();
    // Read from the build folder, so that program has to be built before these tests run.
    program = ReadFile(OVRIN_BUILD_DIR "/bench/empty_program.exe");
    // The damaged links below point to offsets 64 to 300, which must lie well inside the program.
    // A failure here also keeps the test body from running.
    ASSERT_GT(program.size(), 4096u);
    path = PathOf("carrier.exe");
  }

  // The program with an archive of two members and a folder of one.
  Bytes Carrier() {
    WriteFile(path, program);
    Archive* archive = ArchiveOpen(path.c_str(), forWriting);
    EXPECT_NE(archive, nullptr);
    if (!archive) return program;
    ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
    Add(root, "m1", Pattern(40));
    Add(root, "m2", Pattern(50), 9);
    ArchiveDir* folder = root->OpenDirectory("d", nullptr, replace);
    Add(folder, "inner", Pattern(30));
    oInstance_DecRef(folder);
    oInstance_DecRef(root);
    oInstance_DecRef(archive);
    // Read after the close, when the members lie compacted and the trailer is written.
    return ReadFile(path);
  }

  bool ProgramIntact() {
    Bytes bytes = ReadFile(path);
    // The length is compared first because std::equal reads as many bytes from the file as the
    // program has.
    return bytes.size() >= program.size() && std::equal(program.begin(), program.end(), bytes.begin());
  }

  // Everything a writer does, through both kinds of host.
  void WriteSession(ArchiveOpenFlags flags) {
    // On a damaged archive a null here, or a failure of any step below, is an accepted outcome, so
    // no result is checked. What counts is ProgramIntact afterwards.
    Archive* archive = ArchiveOpen(path.c_str(), flags);
    if (!archive) return;
    ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
    if (root) {
      ArchiveDir* folder = root->OpenDirectory("d", nullptr, replace);
      root->Delete("m1");
      Add(root, "new", Pattern(70));
      Add(root, "m2", Pattern(20), 0, replace);
      // First longer and then shorter, so that the entry has to grow and then shrink within one
      // session.
      root->Rename("new", "a much longer name");
      root->Rename("a much longer name", "s");
      if (folder) {
        root->Move("s", folder);
        folder->Delete("inner");
        oInstance_DecRef(folder);
      }
      oInstance_DecRef(root);
    }
    oInstance_DecRef(archive);
  }
};

// Damaged links and extents of the appended archive: every write session
// either works inside the archive or fails, and the program stays whole.
TEST_F(CarriedArchiveTest, WritersOnADamagedArchiveNeverWriteIntoTheProgram) {
  Bytes carrier = Carrier();
  // The header follows the program directly, with the root's links 16 bytes into it. From there
  // the next links at +24 lead from m1 to m2 to d.
  uint start = static_cast<uint>(program.size());
  uint root = start + 16;
  uint m1 = U32At(carrier, root);
  uint m2 = U32At(carrier, m1 + 24);
  uint d = U32At(carrier, m2 + 24);
  // `at` is the offset in the file of the word to overwrite: +12 is an entry's size, +20 its prev
  // and +24 its next, while root and root + 4 are the root's first and last. d + 32 + 1 is the
  // folder's own first link, behind its head and its one-letter name.
  const struct {
    const char* what;
    uint at;
    uint value;
  } cases[] = {
      {"prev into the program", m2 + 20, 100},
      {"next into the program", m1 + 24, 200},
      {"root's last into the program", root + 4, 300},
      {"root's first into the program", root, 64},
      {"entry inside the header", m1 + 24, start + 4},
      {"entry overlapping another", m1 + 24, m1 + 8},
      {"links in a circle", d + 24, m1},
      {"folder holding itself", d + 32 + 1, d},
      {"prev not linking back", d + 20, m1},
      {"size past the archive", m1 + 12, 0x7FFFFFFF},
      {"size reaching into the trailer", m1 + 12, 40 + static_cast<uint>(carrier.size()) - d},
  };
  for (const auto& test : cases) {
    for (ArchiveOpenFlags flags : {forWriting, bufferedWriting}) {
      SCOPED_TRACE(test.what);
      // A fresh copy for each run, so that each case has exactly one wrong word.
      Bytes damaged = carrier;
      memcpy(damaged.data() + test.at, &test.value, 4);
      WriteFile(path, damaged);
      WriteSession(flags);
      EXPECT_TRUE(ProgramIntact()) << "buffered " << flags.buffered;
      // The results do not matter here; both calls only have to come back.
      ReadMember("<" + path + ">d/inner");
      List("<" + path + ">");
    }
  }
}

// A write session cut after any of its writes, as a crash would leave the
// host, reopens or fails cleanly, and the program before the archive is
// never changed by the session or by the next one.
TEST_F(CarriedArchiveTest, SessionsCutAfterAnyWriteLeaveTheProgramWhole) {
  // Called for the file it leaves at `path`; the returned bytes are not needed.
  Carrier();
  // The replacement bodies are lambdas without captures, so that they can serve as plain
  // functions. They reach their state through these statics, which are pointed at this test's
  // locals.
  static std::vector<Bytes>* snapshots;
  static std::string* hostPath;
  static decltype(FileBodies::Write) write;
  static decltype(FileBodies::Truncate) truncate;
  std::vector<Bytes> taken;
  snapshots = &taken;
  hostPath = &path;

  Archive* archive = ArchiveOpen(path.c_str(), forWriting);
  ASSERT_NE(archive, nullptr);
  File* host = static_cast<OXRArchive*>(archive)->f;
  // The real bodies come from the class. The replacements are put on the host instance alone and
  // call these, so they do not call themselves.
  write = BodyOf<int(File*, const void*, uint, uint)>(
      oClass_FindMethod(host->_class, "Write", host->_class->module)->function);
  truncate = BodyOf<bool(File*, FileSize)>(
      oClass_FindMethod(host->_class, "Truncate", host->_class->module)->function);
  ASSERT_TRUE(write && truncate);
  FileBodies snapshotting;
  // Writes first and copies the file afterwards, so each snapshot shows the host just as it stood
  // after that write.
  snapshotting.Write = [](File* file, const void* data, uint size, uint count) {
    int written = write(file, data, size, count);
    snapshots->push_back(test::ReadFileBytes(*hostPath));
    return written;
  };
  snapshotting.Truncate = [](File* file, FileSize size) {
    bool cut = truncate(file, size);
    snapshots->push_back(test::ReadFileBytes(*hostPath));
    return cut;
  };
  // Has to come before the root is opened, so that the session's own writes are all seen.
  FillInstance(host, snapshotting);
  ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
  root->Delete("m1");
  Add(root, "added", Pattern(300), 9);
  root->Rename("m2", "renamed to something longer");
  ArchiveDir* folder = root->OpenDirectory("d", nullptr, replace);
  root->Move("added", folder);
  oInstance_DecRef(folder);
  oInstance_DecRef(root);
  // Closing writes and truncates as well, so these steps are in the snapshots too.
  oInstance_DecRef(archive);
  // Without this, a host that bypassed the replaced bodies would leave the loop below with almost
  // nothing to check.
  ASSERT_GT(taken.size(), 10u);

  for (size_t cut = 0; cut < taken.size(); cut++) {
    SCOPED_TRACE("cut after write " + std::to_string(cut + 1));
    WriteFile(path, taken[cut]);
    // Covers the session that was cut; the check at the end of the loop covers the one that
    // follows it.
    ASSERT_TRUE(ProgramIntact());
    for (const char* member : {"d/added", "renamed to something longer", "d/inner"})
      ReadMember("<" + path + ">" + member);
    // Reopened with the buffered host, while the cut session used the direct one. A null is
    // accepted.
    Archive* reopened = ArchiveOpen(path.c_str(), bufferedWriting);
    if (reopened) {
      ArchiveDir* again = reopened->OpenDirectory("", nullptr, replace);
      if (again) {
        Add(again, "after", Pattern(10));
        oInstance_DecRef(again);
      }
      oInstance_DecRef(reopened);
    }
    EXPECT_TRUE(ProgramIntact());
  }
}

// Paths into the running program's own archive name modules, not files:
// their case is fixed once, whatever the program carries.
TEST_F(ArchiveTest, FixCaseOfProgramArchivePathsEnds) {
  struct {
    const char* path;
    const char* fixed;
  } cases[] = {
      {":a.txt", "<:>a.txt"},
      {"<:>a.txt", "<:>a.txt"},
      {"<:ovrin>x", "<:ovrin>x"},
      {":DIR1/DEEP.DAT", "<:>DIR1/DEEP.DAT"},
      {"<<:>inner>x", "<<:>inner>x"},
  };
  for (auto& test : cases) {
    // The result is written over the input and can be longer: ":a.txt" has 6 characters and
    // "<:>a.txt" has 8. With no archive to look names up in, their case and slashes stay as given.
    char path[MAX_LOCATION];
    strcpy(path, test.path);
    FileFixCase(path);
    EXPECT_STREQ(path, test.fixed) << test.path;
  }
}

// Run in a copy of this program that carries an archive: the child half of
// the test below.
constexpr char ownArchiveChild[] = "OVRIN_OWN_ARCHIVE_CHILD";

// One test with two halves. The parent copies this program, appends an archive to the copy and
// starts it with a filter for this same test; the child finds the variable set and does the checks
// from inside.
TEST_F(ArchiveTest, FixCaseInTheProgramsOwnArchive) {
  // The child must return from this branch. Going on, it would copy and start itself again without
  // end.
  if (getenv(ownArchiveChild)) {
    char path[MAX_LOCATION] = ":DIR1/DEEP.DAT";
    FileFixCase(path);
    // Here the archive exists, so the names take their stored case and the slash becomes a
    // backslash.
    EXPECT_STREQ(path, "<:>dir1\\deep.dat");
    EXPECT_EQ(ReadMember(":DIR1/DEEP.DAT"), Text("deep"));
    return;
  }
  char self[MAX_PATH];
  ASSERT_NE(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
  std::string copy = PathOf("carrier.exe");
  // Windows does not let the file of a running program be opened for writing, so the archive goes
  // onto a copy.
  ASSERT_TRUE(CopyFileA(self, copy.c_str(), FALSE));
  Archive* archive = ArchiveOpen(copy.c_str(), forWriting);
  ASSERT_NE(archive, nullptr);
  ArchiveDir* dir = archive->OpenDirectory("dir1", nullptr, replace);
  Add(dir, "deep.dat", Text("deep"));
  oInstance_DecRef(dir);
  oInstance_DecRef(archive);

  // The filter repeats the name of this test and has to follow when it is renamed. The quotes keep
  // a path with spaces in one piece.
  std::string command = "\"" + copy + "\" --gtest_filter=ArchiveTest.FixCaseInTheProgramsOwnArchive";
  // The child gets the variable by inheriting this environment, as CreateProcessA is given none of
  // its own. It is removed right after the start so that later tests do not take the child's
  // branch.
  SetEnvironmentVariableA(ownArchiveChild, "1");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &child);
  SetEnvironmentVariableA(ownArchiveChild, nullptr);
  ASSERT_TRUE(started);
  WaitForSingleObject(child.hProcess, 60000);
  // Starts as a failure in case the exit code cannot be read. A child still running after the
  // minute reports STILL_ACTIVE, which is not 0 either.
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(code, 0u);
}

// Damaged images: every look-up, open, listing and writer open ends with a
// clean answer.
TEST_F(ArchiveTest, DamagedArchivesFailCleanly) {
  struct Case {
    const char* what;
    Image image;
    bool memberReadable = false;  // "a" itself is sound; only a search past it loops
  };
  std::vector<Case> cases;
  {
    Image image;  // an entry whose next link is itself
    image.Header(3);
    // The root's first and last links complete the 24 bytes before the first entry. No trailer
    // follows: an archive at the start of a file is recognised by its header.
    image.U32(24), image.U32(24);
    image.Entry(ENTRY_FILE, 3, 0, 0, 24, "a", 1);
    image.Data(Text("abc"));
    cases.push_back({"self link", image, true});
  }
  {
    Image image;  // two folders holding each other
    image.Header(0);
    image.U32(24), image.U32(24);
    image.Entry(ENTRY_FOLDER, 0, 0, 0, 0, "d", 1);
    // A folder's own first and last links follow its name, at 57. Both lead back to 24, the folder
    // itself.
    image.U32(24), image.U32(24);
    cases.push_back({"folder holds itself", image});
  }
  {
    Image image;  // first entry past the end
    image.Header(0);
    image.U32(0x7FFFFFF0), image.U32(0x7FFFFFF0);
    cases.push_back({"offset past end", image});
  }
  {
    Image image;  // a name length far beyond the file
    image.Header(0);
    image.U32(24), image.U32(24);
    image.Entry(ENTRY_FILE, 1, 0, 0, 0, "a", 0xFFFFFF00);
    cases.push_back({"lying name length", image});
  }
  {
    Image image;  // a stored size far beyond the file
    image.Header(0);
    image.U32(24), image.U32(24);
    // The data would begin at 57, and 57 + 0xFFFFFFF0 wraps to 41 in 32 bits. An end computed that
    // way would seem to lie inside this 60-byte file.
    image.Entry(ENTRY_FILE, 0xFFFFFFF0, 0, 0, 0, "a", 1);
    image.Data(Text("abc"));
    cases.push_back({"lying stored size", image});
  }
  {
    Image image;  // an inflated size no stream of that length can give
    image.Header(0);
    image.U32(24), image.U32(24);
    image.Entry(ENTRY_FILE, 0xFFFFFFF0, 4, 0, 0, "a", 1);
    image.Data(Text("\x78\x9c\x03\x00"));
    cases.push_back({"lying inflated size", image});
  }
  {
    Image image;  // a stream that does not inflate
    image.Header(0);
    image.U32(24), image.U32(24);
    // The six bytes are all there, so the extent is sound and only the inflating can fail.
    image.Entry(ENTRY_FILE, 10, 6, 0, 0, "a", 1);
    image.Data(Text("garbag"));
    cases.push_back({"failed inflate", image});
  }
  {
    Image image;  // directory cut off in the middle of an entry
    image.Header(0);
    image.U32(24), image.U32(24);
    // Just the first of the head's eight words, so the file ends at 28, inside the entry.
    image.U32(ENTRY_FILE);
    cases.push_back({"truncated directory", image});
  }
  {
    Image image;  // an unknown entry type
    image.Header(0);
    image.U32(24), image.U32(24);
    image.Entry(7, 0, 0, 0, 0, "a", 1);
    cases.push_back({"unknown type", image});
  }
  {
    Image image;  // not at the start, and a trailer pointing outside the file
    image.Data(Text("not an archive at all"));
    // The last word claims an archive of 65536 bytes in a file of 25.
    image.U32(0x10000);
    cases.push_back({"trailer outside", image});
  }
  // Compared once after all cases, so everything opened in the loop has to be released by then.
  uint blocksBefore = BlocksInUse();
  for (Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::string path = PathOf("damaged.oxr");
    WriteFile(path, test.image.bytes);
    std::string prefix = "<" + path + ">";
    bool opened = true;
    ReadMember(prefix + "a", &opened);
    EXPECT_EQ(opened, test.memberReadable);
    ReadMember(prefix + "zz", &opened);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(FileExists((prefix + "zz").c_str()).isFile);
    EXPECT_FALSE(FileExists((prefix + "d/a").c_str()).isFile);
    // Far below the limit in List: a circle has to be noticed by the listing itself and not by the
    // helper's cap of 100.
    EXPECT_LE(List(prefix).size(), 2u);
    EXPECT_LE(List(prefix + "d").size(), 2u);
    char fixed[MAX_LOCATION];
    snprintf(fixed, sizeof fixed, "%sd/a", prefix.c_str());
    // Only has to return; what it makes of a damaged path is left open.
    FileFixCase(fixed);
    // The buffered session only looks a name up, so the one after it still meets the damage as it
    // was made.
    Archive* archive = ArchiveOpen(path.c_str(), bufferedWriting);
    if (archive) {
      EXPECT_EQ(archive->FileOpen("zz"), nullptr);
      oInstance_DecRef(archive);
    }
    archive = ArchiveOpen(path.c_str(), forWriting);
    if (archive) {
      ArchiveDir* root = archive->OpenDirectory("", nullptr, replace);
      if (root) {
        // Comes last because it may change the file. Neither call has to succeed; both have to end
        // and give back their blocks.
        root->Delete("a");
        Add(root, "b", Text("b"));
        oInstance_DecRef(root);
      }
      oInstance_DecRef(archive);
    }
    DeleteFileA(path.c_str());
  }
  EXPECT_EQ(BlocksInUse(), blocksBefore);
}

}  // namespace
