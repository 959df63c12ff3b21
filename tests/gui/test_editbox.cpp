// The edit box's text model and its stream, on boxes of the loaded runtime
// that are never shown: insertion and deletion at the limits, UTF-8, the
// free caret, search, and files made by Python loaded and saved byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "com/instance.h"
#include "com/registration.h"
#include "gui/Key.h"
#include "gui/controls/EditBox.h"
#include "sys/File.h"
#include "tests/support/edit_box_text.h"
#include "tests/support/test_image_fixture.h"

using namespace ovrin;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

// Shared by RecordAdded, a plain function with no place for a test's own data, and the tests that
// read it. SetUp empties it, so one test does not see another's entries.
std::vector<std::string> added;

bool RecordAdded(Window*, EditBox*, BufferLocation* before, BufferLocation* after, bool paste) {
  added.push_back(std::to_string(before->y) + ":" + std::to_string(before->x) + "-" +
                  std::to_string(after->y) + ":" + std::to_string(after->x) +
                  (paste ? " paste" : ""));
  return true;
}

class EditBoxTest : public ::testing::Test {
 protected:
  EditBox* box = nullptr;

  void SetUp() override {
    ASSERT_NE(class_EditBox, nullptr);
    box = static_cast<EditBox*>(com::oInstance_New(class_EditBox));
    ASSERT_NE(box, nullptr);
    com::oInstance_IncRef(box);
    // Without this style a string with a line break is refused whole.
    box->style.Set(EditBoxBits::multiLine, true);
    added.clear();
  }
  void TearDown() override { com::oInstance_DecRef(box); }

  std::string Text() const { return test::TextOf(box); }
  void Caret(int y, int x) { ASSERT_TRUE(box->GoToPosition(nullptr, y, x)); }
  bool Has(uint bit) const { return box->style.Has(bit); }
};

TEST_F(EditBoxTest, StartsWithOneEmptyLine) {
  EXPECT_EQ(box->lineCount, 1);
  EXPECT_EQ(box->y, 0);
  EXPECT_EQ(Text(), "");
  EXPECT_TRUE(Has(EditBoxBits::hScroll));
  EXPECT_EQ(box->tabSize, 3);
  // AFileTheBoxCannotHoldLoadsNothing leans on this default and on maxLines: its files have a line
  // of 1025 bytes and 70001 lines.
  EXPECT_EQ(box->maxLineSize, 1024);
  EXPECT_EQ(box->maxLines, 65536);
}

TEST_F(EditBoxTest, StringsBreakAtLineFeedsAndDropCarriageReturns) {
  // Both carriage returns vanish, the one before a line feed and the lone one, so b and c end up
  // side by side. The last line feed opens an empty third line, which puts the caret at 2:0.
  EXPECT_TRUE(box->AddS("a\r\nb\rc\n"));
  EXPECT_EQ(Text(), "a\nbc\n");
  EXPECT_EQ(box->y, 2);
  EXPECT_EQ(box->x, 0);
  EXPECT_TRUE(box->AddCh(13));
  EXPECT_EQ(Text(), "a\nbc\n");
}

TEST_F(EditBoxTest, NotificationsTellStringInsertionsFromTypedOnes) {
  EditBoxBodies bodies;
  bodies.NotifyCharsAdded = RecordAdded;
  com::FillInstance(box, bodies);
  box->AddS("ab\nc");
  box->AddCh('d');
  // One string arrives in three steps, "ab", the break from 0:2 to 1:0, then "c", each marked as
  // pasted. The typed d comes without the mark.
  EXPECT_EQ(added, (std::vector<std::string>{"0:0-0:2 paste", "0:2-1:0 paste", "1:0-1:1 paste",
                                             "1:1-1:2"}));
}

TEST_F(EditBoxTest, AnInsertionTooLongForItsLineIsRefusedWhole) {
  box->maxLineSize = 4;
  ASSERT_TRUE(box->AddS("abc"));
  EXPECT_FALSE(box->AddS("de"));
  EXPECT_EQ(Text(), "abc");
  // The limit counts bytes, not characters: U+00E9 takes two in UTF-8, so 3 + 2 is again five.
  EXPECT_FALSE(box->AddCh(0xE9));
  EXPECT_EQ(Text(), "abc");
  // A pasted text whose second line is too long leaves nothing behind.
  EXPECT_FALSE(box->AddS("\nok\ntoolong"));
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(box->lineCount, 1);
}

TEST_F(EditBoxTest, TheLineLimitRefusesOrDropsTheFirstLine) {
  box->maxLines = 2;
  ASSERT_TRUE(box->AddS("one\ntwo"));
  EXPECT_FALSE(box->AddCh(10));
  EXPECT_EQ(Text(), "one\ntwo");
  box->style.Set(EditBoxBits::autoEmpty, true);
  // Now the break goes in and "one" is dropped to keep two lines. The caret lands on the new empty
  // line, which is number 1 once the first is gone.
  EXPECT_TRUE(box->AddCh(10));
  EXPECT_EQ(Text(), "two\n");
  EXPECT_EQ(box->lineCount, 2);
  EXPECT_EQ(box->y, 1);
}

TEST_F(EditBoxTest, ASingleLineBoxRefusesLineBreaks) {
  box->style.Set(EditBoxBits::multiLine, false);
  EXPECT_FALSE(box->AddS("a\nb"));
  EXPECT_EQ(Text(), "");
  EXPECT_TRUE(box->AddS("ab"));
  EXPECT_EQ(Text(), "ab");
}

TEST_F(EditBoxTest, BackSpaceJoinsLinesAndRemovesWholeCharacters) {
  box->BackSpace();
  EXPECT_EQ(Text(), "");
  box->AddS("a\xC3\xA9\nbc");
  Caret(1, 0);
  // Joins the lines at the old end of the first: a is one byte and the accented letter two, so the
  // caret stands at byte 3.
  box->BackSpace();
  // The literal is split because b and c are hexadecimal digits and would be read as part of the
  // escape before them.
  EXPECT_EQ(Text(),
            "a\xC3\xA9"
            "bc");
  EXPECT_EQ(box->y, 0);
  EXPECT_EQ(box->x, 3);
  box->BackSpace();
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(box->x, 1);
}

TEST_F(EditBoxTest, DeletingInsideASequenceWidensToTheWholeCharacter) {
  box->AddS("a\xC3\xA9z");
  EditLine* line = box->FirstLine();
  // Bytes 1 to 2 hold just the lead byte. The end moves on to 3, past the continuation byte, which
  // would be invalid UTF-8 by itself.
  box->DelCh(line, 0, 1, line, 0, 2);
  EXPECT_EQ(Text(), "az");
}

TEST_F(EditBoxTest, DeletingAcrossLinesKeepsTheCaretOnALiveLine) {
  box->AddS("one\ntwo\nthree\nfour");
  Caret(2, 2);
  box->Delete(box->FirstLine(), 0, 1, box->LineAt(3), 3, 2);
  EXPECT_EQ(Text(), "our");
  EXPECT_EQ(box->lineCount, 1);
  // The caret and the view hold pointers to lines, so both have to be moved off the removed ones.
  EXPECT_EQ(box->line, box->FirstLine());
  EXPECT_EQ(box->y, 0);
  EXPECT_EQ(box->viewLine, box->FirstLine());
}

TEST_F(EditBoxTest, TypingBeyondTheEndFillsTheGap) {
  struct Case {
    bool useTab;
    const char* expected;
  } cases[] = {{false, "abc   x"}, {true, "abc\tx"}};
  for (const Case& c : cases) {
    box->SetContents("abc");
    box->style.Set(EditBoxBits::freeCaret, true);
    box->style.Set(EditBoxBits::useTab, c.useTab);
    // Column 6 is three past the end of "abc". Typing there first fills columns 3 to 5, with three
    // spaces or, as the tab size is 3, with a single tab.
    Caret(0, 6);
    EXPECT_TRUE(box->AddCh('x'));
    EXPECT_EQ(Text(), c.expected) << "useTab " << c.useTab;
  }
}

TEST_F(EditBoxTest, FindWrapsAndLooksBackPastTheCurrentMatch) {
  box->AddS("xx ab yy\nzz");
  Caret(0, 5);
  // The caret stands right behind the match at 3, so looking forward reaches it only by going
  // round the end of the text. The last argument gives the direction, true for forward.
  EXPECT_EQ(box->Find("ab", false, false, true), wrapped);
  EXPECT_EQ(box->selX, 3);
  EXPECT_EQ(box->x, 5);
  box->SetContents("ab ab");
  box->Select(box->FirstLine(), 0, 3, box->FirstLine(), 0, 5);
  // Looking back starts before the selected match, not at the caret behind it; otherwise the same
  // "ab" at 3 would come up again.
  EXPECT_EQ(box->Find("ab", false, false, false), found);
  EXPECT_EQ(box->selX, 0);
  EXPECT_EQ(box->x, 2);
  EXPECT_EQ(box->Find("cd", false, false, true), notFound);
  EXPECT_EQ(box->selX, 0);
  EXPECT_EQ(box->x, 2);
}

TEST_F(EditBoxTest, SelectionCopiesWithEitherLineBreak) {
  box->AddS("one\ntwo\nthree");
  box->Select(box->FirstLine(), 0, 1, box->LineAt(2), 2, 2);
  // Two bytes are counted for each break whichever form GetSel is later asked for: "ne", break,
  // "two", break, "th" make 11.
  ASSERT_EQ(box->SelSize(), 2u + 2 + 3 + 2 + 2);
  std::string text(box->SelSize() + 1, '?');
  box->GetSel(&text[0], true);
  EXPECT_STREQ(text.c_str(), "ne\r\ntwo\r\nth");
  box->GetSel(&text[0], false);
  EXPECT_STREQ(text.c_str(), "ne\ntwo\nth");
}

TEST_F(EditBoxTest, ContentsAndLineTextReplaceTheWholeText) {
  box->AddS("first\nsecond");
  EXPECT_STREQ(box->GetContents(), "second");
  box->FirstLine()->SetText("new\ntext");
  EXPECT_EQ(Text(), "new\ntext");
  box->SetContents(nullptr);
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(box->lineCount, 1);
}

TEST(BufferLocationTest, FollowsInsertionsAndDeletions) {
  EditLine lines[4] = {};
  for (int i = 0; i < 3; i++) lines[i].next = &lines[i + 1];
  BufferLocation at{&lines[2], 2, 5};
  // The insertion starts two bytes before the position, which keeps that distance from its end:
  // 3:1 plus two is 3:3.
  at.AdjustAdd({&lines[2], 2, 3}, {&lines[3], 3, 1});
  EXPECT_EQ(at.line, &lines[3]);
  EXPECT_EQ(at.y, 3);
  EXPECT_EQ(at.x, 3);
  BufferLocation other{&lines[2], 2, 5};
  // The position lies two bytes behind the deleted range and so ends up two behind its start: 1:4
  // becomes 1:6.
  other.AdjustDelete({&lines[1], 1, 4}, {&lines[2], 2, 3});
  EXPECT_EQ(other.line, &lines[1]);
  EXPECT_EQ(other.y, 1);
  EXPECT_EQ(other.x, 6);
}

// ---- Keys ----

class EditBoxKeys : public EditBoxTest {
 protected:
  bool Hit(uint key, com::unichar ch = 0) { return gui::window_OnKeyHit(box, key, ch); }
  bool Hit(KeyCode code, uint modifiers = 0) { return Hit(KeyValue(code, modifiers)); }
  // The text comes from the character, so one key code serves for each byte. The cast keeps bytes
  // above 127 from turning negative.
  void Type(const char* text) {
    for (const char* c = text; *c; c++) Hit(KeyValue(KeyCode::a), static_cast<unsigned char>(*c));
  }
};

TEST_F(EditBoxKeys, EnterCarriesTheIndentation) {
  // Before "bar" the new line repeats the four columns, as spaces or, with useTab, as one tab of
  // three and a space, two bytes in all. At the end of the line no blanks are written: a free
  // caret goes to column 4 of the empty line, a bound one to 0.
  struct Case {
    bool useTab, freeCaret;
    int caret;
    const char* text;
    int newX;
  } cases[] = {
      {false, false, 4, "    \n    bar", 4},
      {true, false, 4, "    \n\t bar", 2},
      {false, true, 7, "    bar\n", 4},
      {false, false, 7, "    bar\n", 0},
  };
  for (const Case& c : cases) {
    box->SetContents("    bar");
    box->style.Set(EditBoxBits::useTab, c.useTab);
    box->style.Set(EditBoxBits::freeCaret, c.freeCaret);
    Caret(0, c.caret);
    EXPECT_FALSE(Hit(KeyCode::enter));
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(box->y, 1);
    EXPECT_EQ(box->x, c.newX);
  }
}

TEST_F(EditBoxKeys, SmartHomeTogglesBetweenTextAndColumnZero) {
  box->style.Set(EditBoxBits::smartHome, true);
  box->AddS("   x");
  int expected[] = {3, 0, 3};
  for (int x : expected) {
    Hit(KeyCode::home);
    EXPECT_EQ(box->x, x);
  }
}

TEST_F(EditBoxKeys, WordMovesCrossLines) {
  box->AddS("foo bar\nnext");
  Caret(0, 1);
  Hit(KeyCode::right, keyCtrl);
  EXPECT_EQ(box->x, 4);
  Hit(KeyCode::end);
  Hit(KeyCode::right, keyCtrl);
  EXPECT_EQ(box->y, 1);
  EXPECT_EQ(box->x, 0);
  Hit(KeyCode::left, keyCtrl);
  EXPECT_EQ(box->y, 0);
  EXPECT_EQ(box->x, 7);
  Caret(0, 0);
  Hit(KeyCode::left, keyCtrl);
  EXPECT_EQ(box->y, 0);
  EXPECT_EQ(box->x, 0);
}

TEST_F(EditBoxKeys, TabAndShiftTabIndentTheSelectedLines) {
  box->style.Set(EditBoxBits::tabSel | EditBoxBits::tabKey, true);
  box->AddS("   a\n\tb\nc");
  box->Select(box->FirstLine(), 0, 0, box->LastLine(), 2, 1);
  EXPECT_FALSE(Hit(KeyCode::tab, keyShift));
  EXPECT_EQ(Text(), "a\nb\nc");
  // The selection now ends at column 0 of the last line, which covers none of its text, so that
  // line is not indented.
  box->Select(box->FirstLine(), 0, 0, box->LastLine(), 2, 0);
  EXPECT_FALSE(Hit(KeyCode::tab));
  EXPECT_EQ(Text(), "   a\n   b\nc");
}

TEST_F(EditBoxKeys, SelectAllThenDeleteLeavesOneEmptyLine) {
  box->AddS("one\ntwo\nthree");
  Hit(KeyCode::a, keyCtrl);
  EXPECT_FALSE(Hit(KeyCode::del));
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(box->lineCount, 1);
}

TEST_F(EditBoxKeys, OverwriteReplacesInsideTheLineAndAppendsAtItsEnd) {
  box->AddS("abc");
  Caret(0, 1);
  Hit(KeyCode::insert);
  Type("XYZW");
  EXPECT_EQ(Text(), "aXYZW");
}

TEST_F(EditBoxKeys, AReadOnlyBoxPassesEditingKeysOn) {
  box->AddS("text");
  box->style.Set(EditBoxBits::readOnly, true);
  EXPECT_TRUE(Hit(KeyValue(KeyCode::a), 'a'));
  EXPECT_TRUE(Hit(KeyCode::backSpace));
  EXPECT_TRUE(Hit(KeyCode::enter));
  EXPECT_EQ(Text(), "text");
  EXPECT_FALSE(Hit(KeyCode::left));
  EXPECT_EQ(box->x, 3);
}

TEST_F(EditBoxKeys, CtrlBackSpaceDeletesTheWordBeforeTheCaret) {
  box->AddS("one two  ");
  Hit(KeyCode::backSpace, keyCtrl);
  EXPECT_EQ(Text(), "one ");
  box->AddS("\n");
  Hit(KeyCode::backSpace, keyCtrl);
  EXPECT_EQ(Text(), "one ");
}

// ---- Files ----

class EditBoxFiles : public EditBoxTest {
 protected:
  test::ToolFolder folder;

  // Runs Python in the folder to write `name` with the bytes of `expression`.
  void Make(const std::string& name, const std::string& expression) {
    std::string script = folder.Win(name + ".py");
    FILE* f = fopen(script.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fprintf(f, "open('%s', 'wb').write(%s)\n", name.c_str(), expression.c_str());
    fclose(f);
    ASSERT_EQ(folder.Run("python3 '" + name + ".py'"), 0);
  }
  std::string Bytes(const std::string& name) {
    std::vector<uint8_t> bytes = test::ReadFileBytes(folder.Win(name));
    return std::string(bytes.begin(), bytes.end());
  }
  // False stands for a file that does not open as well as for one the box refuses.
  bool Load(const std::string& name) {
    sys::File* f = sys::FileOpen(folder.Win(name).c_str(), sys::FileOpenMode::read);
    if (!f) return false;
    bool loaded = box->Load(f);
    com::oInstance_DecRef(f);
    return loaded;
  }
  void Save(const std::string& name, bool crlf) {
    sys::File* f = sys::FileOpen(folder.Win(name).c_str(), sys::FileOpenMode::write);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(box->Save(f, crlf));
    com::oInstance_DecRef(f);
  }
};

TEST_F(EditBoxFiles, SaveWritesTheChosenLineBreaks) {
  box->AddS("a\nb");
  Save("crlf", true);
  Save("lf", false);
  EXPECT_EQ(Bytes("crlf"), "a\r\nb");
  EXPECT_EQ(Bytes("lf"), "a\nb");
  box->SetContents(nullptr);
  Save("empty", true);
  EXPECT_EQ(Bytes("empty"), "");
}

TEST_F(EditBoxFiles, FilesComeBackByteForByte) {
  // Among these are zero bytes, a carriage return inside a line, which AddS would drop, and bytes
  // that are not valid UTF-8. Save writes one kind of break throughout, so crlf has to match the
  // breaks the file was made with.
  struct Case {
    const char* name;
    const char* python;
    bool crlf;
  } cases[] = {
      {"long", "b'short\\n' + b'x' * 70000 + b'\\nend'", false},
      {"zeros", "b'a\\x00b\\n\\x00\\x00\\n' + b'c' * 20000 + b'\\x00z'", false},
      {"crlf", "b'one\\r\\ntwo\\r\\n\\r\\nlone\\rcarriage\\r\\n'", true},
      {"lf", "b'one\\ntwo\\n\\n'", false},
      {"many", "b'\\n'.join(b'line %d' % i for i in range(200000))", false},
      {"invalid", "b'\\xff\\xfe bad \\xc3 \\x80\\x80 \\xed\\xa0\\x80 \\xf8\\x88\\x80\\x80\\x80'",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box->SetContents(nullptr);
    // Under the default limits of 1024 bytes and 65536 lines, "long" with its 70000 bytes and
    // "many" with its 200000 lines would be refused.
    box->maxLineSize = 100000;
    box->maxLines = 300000;
    Make(c.name, c.python);
    ASSERT_TRUE(Load(c.name));
    Save(std::string(c.name) + ".saved", c.crlf);
    std::string original = Bytes(c.name);
    std::string saved = Bytes(std::string(c.name) + ".saved");
    EXPECT_EQ(saved.size(), original.size());
    EXPECT_TRUE(saved == original);
  }
}

TEST_F(EditBoxFiles, AFileTheBoxCannotHoldLoadsNothing) {
  struct Case {
    const char* name;
    const char* python;
  } cases[] = {
      {"wide", "b'a\\n' + b'w' * 1025"},
      {"tall", "b'\\n' * 70000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box->SetContents("kept\ntext");
    Make(c.name, c.python);
    EXPECT_FALSE(Load(c.name));
    EXPECT_EQ(Text(), "kept\ntext");
    EXPECT_EQ(box->lineCount, 2);
  }
}

TEST_F(EditBoxFiles, LoadInsertsAtTheCaret) {
  box->AddS("[]");
  Caret(0, 1);
  Make("inner", "b'x\\ny'");
  ASSERT_TRUE(Load("inner"));
  EXPECT_EQ(Text(), "[x\ny]");
  EXPECT_EQ(box->y, 0);
  EXPECT_EQ(box->x, 0);
}

// A file that says it read more than it was asked for.
int LyingRead(sys::File*, void* buffer, uint size, uint count) {
  memset(buffer, 'x', size * count);
  // The buffer gets what was asked for; the count claims 100 bytes more, which the box must not
  // take for text.
  return static_cast<int>(size * count) + 100;
}

TEST_F(EditBoxTest, AFileThatOverstatesItsReadsLoadsNothing) {
  static com::Class* lying = nullptr;
  if (!lying) {
    lying = com::DeclareInterface(nullptr, "LyingFile", "ovrin::sys::File",
                                  test::LoadedRuntime::runtime)
                .cls;
    sys::FileBodies bodies;
    bodies.Read = LyingRead;
    com::ClassRegistration{lying}.Fill(bodies);
  }
  auto* f = static_cast<sys::File*>(com::oInstance_New(lying));
  ASSERT_NE(f, nullptr);
  com::oInstance_IncRef(f);
  box->AddS("kept");
  EXPECT_FALSE(box->Load(f));
  EXPECT_EQ(Text(), "kept");
  com::oInstance_DecRef(f);
}

TEST_F(EditBoxTest, ARangeGivenEndFirstDeletesOnlyItself) {
  box->AddS("one\ntwo\nthree");
  // The ends are put in order first, so 0:1 to 1:2 goes: the o of "one" and the o of "two" remain.
  box->Delete(box->LineAt(1), 1, 2, box->FirstLine(), 0, 1);
  EXPECT_EQ(Text(), "oo\nthree");
}

// ---- Stream ----

class EditBoxStreamTest : public EditBoxTest {
 protected:
  EditBoxStream* stream = nullptr;

  // Call this once the text and the caret are set up. The stream remembers the caret in its start,
  // reads from the beginning of the text and moves the caret as it goes.
  void Attach() {
    stream = static_cast<EditBoxStream*>(com::oInstance_New(class_EditBoxStream));
    ASSERT_NE(stream, nullptr);
    com::oInstance_IncRef(stream);
    stream->SetEditBox(box);
  }
  void TearDown() override {
    // The stream comes first, as it puts the caret back in the box when it is released. The
    // pointer is null after a test that released it itself.
    com::oInstance_DecRef(stream);
    EditBoxTest::TearDown();
  }
};

TEST_F(EditBoxStreamTest, ReadsLinesWithOneByteBreaks) {
  box->AddS("ab\nc");
  Attach();
  std::string read;
  char ch;
  while (stream->Getc(&ch)) read += ch;
  EXPECT_EQ(read, "ab\nc");
  char buffer[4];
  EXPECT_EQ(stream->Read(buffer, 1, sizeof buffer), 0);
}

TEST_F(EditBoxStreamTest, SeeksFromEitherEnd) {
  box->AddS("abc\ndef");
  Attach();
  EXPECT_TRUE(stream->Seek(-2, sys::end));
  char ch = 0;
  ASSERT_TRUE(stream->Getc(&ch));
  EXPECT_EQ(ch, 'e');
  EXPECT_TRUE(stream->Seek(4, sys::start));
  ASSERT_TRUE(stream->Getc(&ch));
  EXPECT_EQ(ch, 'd');
  EXPECT_FALSE(stream->Seek(1, sys::end));
  // Seeking too far fails but still moves to the end, 1:3.
  EXPECT_FALSE(stream->Seek(100, sys::current));
  EXPECT_EQ(box->y, 1);
  EXPECT_EQ(box->x, 3);
}

TEST_F(EditBoxStreamTest, PutcInsertsWholeCharactersAndRefusesBadBytesAtOnce) {
  Attach();
  EXPECT_TRUE(stream->Putc('\xC3'));
  EXPECT_EQ(Text(), "");
  EXPECT_TRUE(stream->Putc('\xA9'));
  EXPECT_EQ(Text(), "\xC3\xA9");
  // A stray continuation byte, an impossible lead and a broken sequence are
  // each refused, and the stream goes on taking good bytes.
  EXPECT_FALSE(stream->Putc('\x80'));
  EXPECT_FALSE(stream->Putc('\xFF'));
  EXPECT_TRUE(stream->Putc('\xE2'));
  // Refuses the z and also forgets the lead byte before it, so the k that follows goes in by
  // itself.
  EXPECT_FALSE(stream->Putc('z'));
  EXPECT_TRUE(stream->Putc('k'));
  EXPECT_EQ(Text(), "\xC3\xA9k");
}

TEST_F(EditBoxStreamTest, WritesKeepTheRememberedCaretAndGiveItBack) {
  box->AddS("tail");
  Caret(0, 2);
  Attach();
  // Goes in at the start of the text, above the remembered caret, which moves from 0:2 to 1:2.
  EXPECT_TRUE(stream->Puts("\n"));
  EXPECT_EQ(stream->start.y, 1);
  EXPECT_EQ(stream->start.x, 2);
  ASSERT_TRUE(stream->Seek(-1, sys::current));
  stream->DeleteBytes(1);
  EXPECT_EQ(stream->start.y, 0);
  EXPECT_EQ(Text(), "tail");
  com::oInstance_DecRef(stream);
  stream = nullptr;
  EXPECT_EQ(box->y, 0);
  EXPECT_EQ(box->x, 2);
}

}  // namespace

// LoadedRuntime has to be registered before RUN_ALL_TESTS, which sets it up ahead of the first
// test. Googletest owns and deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
