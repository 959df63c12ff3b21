// The find, replace and go-to dialogs of the loaded runtime working on an
// edit box: what each button does to the text, the caret and the selection,
// and the counts a replace sequence reports.
#include <gtest/gtest.h>

#include <string>

#include "com/instance.h"
#include "gui/Key.h"
#include "gui/controls/EditBox.h"
#include "gui/dialogs/FindDialog.h"
#include "gui/dialogs/GoToDialog.h"
#include "gui/dialogs/ReplaceDialog.h"
#include "tests/support/edit_box_text.h"
#include "tests/support/test_image_fixture.h"

using namespace ovrin;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;
using namespace ovrin::gui::dialogs;

namespace {

template <typename T>
T* New(com::Class* cls) {
  auto* made = static_cast<T*>(com::oInstance_New(cls));
  if (made) com::oInstance_IncRef(made);
  return made;
}

class EditBoxDialogs : public ::testing::Test {
 protected:
  EditBox* box = nullptr;
  ReplaceDialog* replace = nullptr;

  void SetUp() override {
    box = New<EditBox>(class_EditBox);
    ASSERT_NE(box, nullptr);
    box->style.Set(EditBoxBits::multiLine, true);
  }
  void TearDown() override {
    // The dialog goes before the box it works on; tests that open none leave the pointer null.
    com::oInstance_DecRef(replace);
    com::oInstance_DecRef(box);
  }

  // A replace dialog on the box, as the Edit menu opens it.
  void OpenReplace(const char* find, const char* with) {
    replace = New<ReplaceDialog>(class_ReplaceDialog);
    ASSERT_NE(replace, nullptr);
    ASSERT_NE(replace->findWhat, nullptr);
    replace->SetSearchString(find);
    replace->SetReplaceString(with);
    // Also looks at the box's selection: one that spans lines turns on the dialog's selection
    // range, and one within a line becomes the search text.
    replace->SetEditBox(box);
  }

  std::string Text() const { return test::TextOf(box); }
};

TEST_F(EditBoxDialogs, ReplaceAllNeverReplacesInsideItsOwnReplacement) {
  // Three of the four replacements contain the search text, so the search must go on behind each
  // one; starting again inside it would not end. In "xay" the a at 1 becomes "aXa", which ends at
  // 4, where the caret stays.
  struct Case {
    const char* text;
    const char* find;
    const char* with;
    const char* result;
    int replaced;
    int caretX;
  } cases[] = {
      {"a", "a", "aa", "aa", 1, 2},
      {"aaa", "a", "bb", "bbbbbb", 3, 6},
      {"xay", "a", "aXa", "xaXay", 1, 4},
      {"ab ab", "ab", "abab", "abab abab", 2, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    box->SetContents(c.text);
    OpenReplace(c.find, c.with);
    replace->ReplaceEveryMatch();
    EXPECT_EQ(Text(), c.result);
    EXPECT_EQ(replace->replacedCount, c.replaced);
    EXPECT_EQ(replace->foundCount, c.replaced);
    EXPECT_EQ(box->x, c.caretX);
    // Each case gets a dialog of its own, with its counts at zero; OpenReplace would overwrite the
    // pointer without giving the reference back.
    com::oInstance_DecRef(replace);
    replace = nullptr;
  }
}

TEST_F(EditBoxDialogs, ReplaceAllStartedMidTextWrapsAndStopsWhereItBegan) {
  box->SetContents("a1 a2 a3");
  ASSERT_TRUE(box->GoToPosition(nullptr, 0, 3));
  OpenReplace("a", "aa");
  // From byte 3 the matches come as a2, a3 and, after the wrap, a1. The search has to end there,
  // as the text put in for a2 holds the search text again.
  replace->ReplaceEveryMatch();
  EXPECT_EQ(Text(), "aa1 aa2 aa3");
  EXPECT_EQ(replace->replacedCount, 3);
}

TEST_F(EditBoxDialogs, ReplaceAllInASelectionLeavesTheRestAlone) {
  box->SetContents("a a\na a\na a\na a");
  box->Select(box->LineAt(1), 1, 0, box->LineAt(2), 2, 3);
  OpenReplace("a", "b");
  ASSERT_TRUE(replace->selection->GetChecked());
  replace->ReplaceEveryMatch();
  EXPECT_EQ(Text(), "a a\nb b\nb b\na a");
  EXPECT_EQ(replace->replacedCount, 4);
}

TEST_F(EditBoxDialogs, ReplaceActsOnTheMatchItWasShown) {
  box->SetContents("x x x");
  OpenReplace("x", "y");
  ASSERT_TRUE(replace->FindOrReplace(false));
  ASSERT_TRUE(replace->FindOrReplace(false));
  EXPECT_EQ(box->selX, 2);
  // Replaces the second x, the match shown, not the next one after it. That match was counted when
  // it was found, so foundCount stays at 2.
  replace->FindOrReplace(true);
  EXPECT_EQ(Text(), "x y x");
  EXPECT_EQ(replace->replacedCount, 1);
  EXPECT_EQ(replace->foundCount, 2);
}

TEST_F(EditBoxDialogs, AWordSelectedInOneLineBecomesTheSearchText) {
  box->SetContents("a foo b");
  box->Select(box->FirstLine(), 0, 2, box->FirstLine(), 0, 5);
  // OpenReplace is not used here, as it would set a search text of its own.
  replace = New<ReplaceDialog>(class_ReplaceDialog);
  replace->SetEditBox(box);
  EXPECT_STREQ(replace->GetSearchString(), "foo");
  EXPECT_TRUE(replace->wholeFile->GetChecked());
  EXPECT_TRUE(replace->replace->style.Has(WindowBits::isDefault));
  EXPECT_FALSE(replace->replaceAll->disabled);
}

TEST_F(EditBoxDialogs, GoToTakesOnlyLinesTheTextHas) {
  box->SetContents("one\ntwo\nthree");
  auto* dialog = New<GoToDialog>(class_GoToDialog);
  ASSERT_NE(dialog, nullptr);
  dialog->SetEditBox(box);
  // Typing tells the dialog through the box's NotifyUpdate.
  dialog->number->PutS("0");
  EXPECT_TRUE(dialog->goTo->disabled);
  // Empties the field first, or the 5 would be added to the 0.
  dialog->number->SetContents(nullptr);
  dialog->number->PutS("5");
  EXPECT_FALSE(dialog->goTo->disabled);
  // The button comes on for a 5, but the text has three lines, so Submit refuses and the caret
  // stays.
  EXPECT_FALSE(dialog->Submit());
  EXPECT_EQ(dialog->GetLine(), 5);
  EXPECT_EQ(box->y, 0);
  dialog->SetLine(2);
  EXPECT_STREQ(dialog->number->GetContents(), "2");
  // Lines count from 1 in the dialog and from 0 in the box.
  EXPECT_TRUE(dialog->Submit());
  EXPECT_EQ(box->y, 1);
  com::oInstance_DecRef(dialog);
}

TEST_F(EditBoxDialogs, FindUpwardsWrapsFromTheFirstLineToTheLast) {
  box->SetContents("top\nmiddle\nneedle here");
  auto* dialog = New<FindDialog>(class_FindDialog);
  ASSERT_NE(dialog, nullptr);
  dialog->SetEditBox(box);
  dialog->SetSearchString("needle");
  dialog->SetSearchUp(true);
  EXPECT_TRUE(dialog->GetSearchUp());
  // With the caret at the start of the text nothing lies above, so the search goes round to the
  // last line.
  EXPECT_TRUE(dialog->FindNext());
  EXPECT_EQ(box->y, 2);
  EXPECT_EQ(box->selX, 0);
  EXPECT_EQ(box->x, 6);
  dialog->SetSearchString("absent");
  EXPECT_FALSE(dialog->FindNext());
  com::oInstance_DecRef(dialog);
}

TEST(GoToAtLoad, TheRuntimeMakesItsGoToDialog) {
  ASSERT_NE(goToDialog, nullptr);
  EXPECT_TRUE(com::oClass_IsDerived(goToDialog->_class, class_GoToDialog));
  EXPECT_STREQ(goToDialog->GetText(), "Go To");
  // The dialog exists from loading on but is not created until a box opens it.
  EXPECT_FALSE(goToDialog->autoCreate);
  EXPECT_TRUE(goToDialog->style.Has(WindowBits::modal));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
