// The edit box created on a software display under the "Windows" skin, in
// the skin's real font: keyword colouring and selection read back pixel by
// pixel, and the mouse and the view driven through the box's handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/Display.h"
#include "gfx/FontResource.h"
#include "gui/Key.h"
#include "gui/Window.h"
#include "gui/WindowRedraw.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/EditBoxInput.h"
#include "gui/controls/Menu.h"
#include "gui/dialogs/FindDialog.h"
#include "gui/dialogs/GoToDialog.h"
#include "gui/dialogs/ReplaceDialog.h"
#include "tests/support/edit_box_text.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

constexpr uint white = 0xFFFFFF, black = 0x000000, keywordBlue = 0x0000FF;

// Counted by a plain function, so it is global, and SetUp sets it back to 0.
int doubleClicks;

bool CountDoubleClick(Window*, EditBox*, EditLine*, uint) {
  doubleClicks++;
  return true;
}

class EditBoxView : public test::SkinDisplayFixture {
 protected:
  EditBox* box = nullptr;

  void SetUp() override {
    SkinDisplayFixture::SetUp();
    root = Place(class_Window, nullptr, 0, 0, 400, 300, white);
    // The driver is chosen before Create, which makes the display that Resize then works on.
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    ASSERT_TRUE(root->display->Resize(400, 300));
    doubleClicks = 0;
  }

  // A created box under the root, `rows` lines high.
  void Make(bool multiLine, int rows = 4) {
    box = static_cast<EditBox*>(oInstance_New(class_EditBox));
    ASSERT_NE(box, nullptr);
    oInstance_IncRef(box);
    windows.push_back(box);
    box->style.Set(EditBoxBits::multiLine, multiLine);
    box->style.Set(EditBoxBits::vScroll, multiLine);
    box->SetParent(root);
    box->SetBorderStyle(0);
    box->SetBackground(gfx::Color{white});
    box->SetForeground(gfx::Color{black});
    sys::Point at{10, 10};
    box->SetPosition(&at);
    // A provisional height: the row height depends on the font, which is there after Create. The
    // size is then set again to whole rows, plus two pixels for a multi-line box; with rows of 13
    // pixels, four of them would make 54.
    sys::Size size{360, 100};
    box->SetSize(&size);
    ASSERT_TRUE(box->Create());
    ASSERT_NE(box->font, nullptr);
    size.h = rows * box->LineHeight() + (multiLine ? 2 : 0);
    box->SetSize(&size);
  }

  // Columns and Client read the pixels of the last call, so a changed box has to be painted again
  // before it is looked at.
  void Paint() {
    root->Update(nullptr);
    Pass();
  }

  int Width(const std::string& text) {
    int w = 0, h = 0;
    root->display->FontExtent(box->font, text.c_str(), int(text.size()), &w, &h);
    return w;
  }
  // A client x inside the character boundary before byte `position` of `text`.
  int XOf(const std::string& text, int position) { return 3 + Width(text.substr(0, position)) + 1; }
  int YOf(int line) { return box->Origin() + line * box->LineHeight() + 1; }

  uint Client(int x, int y) { return At(box, box->clientStart.x + x, box->clientStart.y + y); }
  // The client columns of the first text row that show `color`.
  std::vector<int> Columns(uint color, int line = 0) {
    std::vector<int> columns;
    for (int x = 0; x < box->clientSize.w; x++)
      for (int y = 0; y < box->LineHeight(); y++)
        if (Client(x, box->Origin() + line * box->LineHeight() + y) == color) {
          columns.push_back(x);
          // One pixel is enough for a column, so each is listed once and in rising order; front()
          // and back() are the leftmost and rightmost.
          break;
        }
    return columns;
  }

  std::string Text() const { return test::TextOf(box); }

  void Down(int x, int y, uint mods = 0) { window_OnLeftButtonDown(box, x, y, mods); }
  void Move(int x, int y) { window_OnMouseMove(box, x, y, 0); }
  void Up(int x, int y) { window_OnLeftButtonUp(box, x, y, 0); }
};

TEST_F(EditBoxView, OnlyWholeKeywordsAreColoured) {
  Make(true);
  const std::string text = "if(x) iffy If #if0 #include";
  box->SetContents(text.c_str());
  box->style.Set(EditBoxBits::syntax, true);
  Paint();
  std::vector<int> blue = Columns(keywordBlue);
  ASSERT_FALSE(blue.empty());
  int ifEnd = 3 + Width("if");
  int includeStart = 3 + Width("if(x) iffy If #if0 ");
  // Blue may appear in the leading "if" and in "#include" alone: "iffy" and "#if0" go on after the
  // keyword, and "If" differs in case. The two checks below make sure that both places are
  // coloured, not just one.
  for (int x : blue) EXPECT_TRUE(x < ifEnd || x >= includeStart) << "blue at column " << x;
  EXPECT_LT(blue.front(), ifEnd);
  EXPECT_GE(blue.back(), includeStart);

  // Disabled, the box shows no keywords, on the dialog face, in grey.
  box->SetDisabled(true);
  Paint();
  EXPECT_TRUE(Columns(keywordBlue).empty());
  EXPECT_EQ(Client(box->clientSize.w - 2, box->clientSize.h - 2), 0xD4D0C8u);
  EXPECT_FALSE(Columns(0x555555).empty());
  box->SetDisabled(false);

  box->style.Set(EditBoxBits::syntax, false);
  Paint();
  EXPECT_TRUE(Columns(keywordBlue).empty());
}

TEST_F(EditBoxView, ASelectionStartingAboveTheViewIsDrawnFromTheFirstRow) {
  Make(true, 3);
  box->SetContents("one\ntwo\nthree\nfour\nfive\nsix");
  box->Select(box->FirstLine(), 0, 0, box->LastLine(), 5, 3);
  // The selection leaves the caret on the last of six lines and three fit, so the first line is
  // out of view. Without this the test would show nothing about a start above the view.
  ASSERT_GT(box->viewY, 0);
  Paint();
  std::vector<int> selectedRow = Columns(0x0A246A, 0);
  EXPECT_FALSE(selectedRow.empty());
}

TEST_F(EditBoxView, AClickPastTheEndStopsAtTheEndOrCountsSpaces) {
  Make(true);
  box->SetContents("abc");
  // The text begins three pixels in; three space widths past its end and one pixel more make byte
  // 3 + 3 = 6 for a free caret.
  int beyond = 3 + Width("abc") + 3 * box->space.w + 1;
  Down(beyond, YOf(0));
  Up(beyond, YOf(0));
  EXPECT_EQ(box->x, 3);
  box->style.Set(EditBoxBits::freeCaret, true);
  Down(beyond, YOf(0));
  Up(beyond, YOf(0));
  EXPECT_EQ(box->x, 6);
}

TEST_F(EditBoxView, DraggingTheSelectionMovesItsText) {
  Make(true);
  const std::string text = "abcd";
  box->SetContents(text.c_str());
  box->Select(box->FirstLine(), 0, 1, box->FirstLine(), 0, 3);
  // Pressing inside the selection starts a drag instead of a new selection. Dropped behind the d,
  // "bc" is taken from 1 and put after it, giving "adbc".
  Down(XOf(text, 2), YOf(0));
  ASSERT_TRUE(box->dragging);
  Move(XOf(text, 4), YOf(0));
  Up(XOf(text, 4), YOf(0));
  EXPECT_EQ(Text(), "adbc");
  EXPECT_FALSE(box->dragging);
}

TEST_F(EditBoxView, DraggingKeepsEveryByteOfTheSelection) {
  Make(true);
  // A loaded file may hold zero bytes and lone carriage returns.
  const std::string text("ab\0c\rd", 6);
  // AddBytes takes a length and keeps every byte; AddS would stop at the zero and drop the
  // carriage return.
  ASSERT_TRUE(box->AddBytes(text.data(), int(text.size())));
  box->Select(box->FirstLine(), 0, 1, box->FirstLine(), 0, 5);
  Down(XOf(text, 2), YOf(0));
  ASSERT_TRUE(box->dragging);
  // Dropped past the end of the line, at its end.
  Move(box->clientSize.w - 10, YOf(0));
  Up(box->clientSize.w - 10, YOf(0));
  // Bytes 1 to 4, the b, the zero, the c and the carriage return, now follow the d.
  EXPECT_EQ(Text(), std::string("adb\0c\r", 6));
}

TEST_F(EditBoxView, EscapeCancelsADrag) {
  Make(true);
  const std::string text = "abcd";
  box->SetContents(text.c_str());
  box->Select(box->FirstLine(), 0, 1, box->FirstLine(), 0, 3);
  Down(XOf(text, 2), YOf(0));
  Move(XOf(text, 4), YOf(0));
  // The button is still down here. The key ends the drag and is used up, and the text stays as it
  // was.
  EXPECT_FALSE(window_OnKeyDown(box, KeyValue(KeyCode::escape), 27));
  EXPECT_EQ(Text(), "abcd");
  EXPECT_FALSE(box->dragging);
}

TEST_F(EditBoxView, DoubleClickSelectsAWholeWord) {
  Make(true);
  EditBoxBodies bodies;
  bodies.NotifyDoubleClick = CountDoubleClick;
  FillInstance(box, bodies);
  const std::string text = "caf\xC3\xA9 au";
  box->SetContents(text.c_str());
  // Byte 3 is the lead of the accented letter, which counts as part of the word; the word ends at
  // 5, past both its bytes.
  window_OnLeftDoubleClick(box, XOf(text, 3), YOf(0), 0);
  EXPECT_EQ(box->selX, 0);
  EXPECT_EQ(box->x, 5);
  Up(0, 0);
  box->Deselect();
  // Byte 5 is the space, where there is no word to select, yet the notification still comes.
  window_OnLeftDoubleClick(box, XOf(text, 5), YOf(0), 0);
  EXPECT_FALSE(box->HasSelection());
  EXPECT_EQ(doubleClicks, 2);
}

TEST_F(EditBoxView, ActivationSelectsASingleLineBoxAndItsClickKeepsTheSelection) {
  Make(false, 1);
  box->SetContents("field");
  bool32 goOn = true;
  window_OnActivate(box, true, nullptr, &goOn, true);
  EXPECT_EQ(box->selX, 0);
  EXPECT_EQ(box->x, 5);
  // This click is the one that activated the box, which isActivate tells; the caret must not go to
  // it and undo the selection.
  Down(XOf("field", 2), YOf(0), Modifiers::isActivate);
  Up(XOf("field", 2), YOf(0));
  EXPECT_EQ(box->selX, 0);
  EXPECT_EQ(box->x, 5);
  window_OnActivate(box, false, nullptr, &goOn, true);
  EXPECT_EQ(box->x, 0);
  EXPECT_FALSE(box->HasSelection());
}

TEST_F(EditBoxView, PagingAndCentringMoveTheView) {
  Make(true, 20);
  std::string text;
  for (int i = 0; i < 1000; i++) text += "line\n";
  box->SetContents(text.c_str());
  ASSERT_EQ(box->Rows(), 20);
  box->PageUp();
  EXPECT_EQ(box->y, 0);
  ASSERT_TRUE(box->GoToLineNum(100));
  // Half of the 20 rows go above the caret: 100 - 10 = 90.
  box->CenterOnCursor();
  EXPECT_EQ(box->viewY, 90);
  box->End();
  int last = box->y;
  box->PageDown();
  EXPECT_EQ(box->y, last);
  box->PageUp();
  EXPECT_EQ(box->y, last - 20);
}

TEST_F(EditBoxView, AVerticalBarFollowsTheCaretAndMovesTheView) {
  Make(true, 4);
  // Make turned the style on; it is cleared so that the property can be seen to set it and to make
  // the bar.
  box->style.Set(EditBoxBits::vScroll, false);
  SetProperty(oClass_FindProperty(class_Window, "hasVertScroll", test::LoadedRuntime::runtime), box,
              bool32{true});
  ASSERT_NE(box->sbv, nullptr);
  EXPECT_TRUE(box->style.Has(EditBoxBits::vScroll));
  std::string text;
  for (int i = 0; i < 50; i++) text += "row " + std::to_string(i) + "\n";
  box->SetContents(text.c_str());
  box->End();
  EXPECT_EQ(box->viewY, 50 - box->Rows() + 1);
  EXPECT_EQ(box->scroll.y, box->viewY * box->LineHeight());
  // Ctrl+Up scrolls by itself only without a bar: with one, the key goes on.
  EXPECT_TRUE(window_OnKeyHit(box, KeyValue(KeyCode::up, keyCtrl), 0));
  // Takes pixels, while viewY counts lines. The caret, left at 50, is brought into the new view.
  SetScrollPosition(box, 0, 10 * box->LineHeight());
  EXPECT_EQ(box->viewY, 10);
  EXPECT_EQ(box->viewLine, box->LineAt(10));
  EXPECT_GE(box->y, 10);
  EXPECT_LT(box->y, 10 + box->Rows());
}

TEST_F(EditBoxView, FindAgainRepeatsTheSearchLastMadeInADialog) {
  Make(true);
  box->SetContents("one two one\ntwo");
  box->Select(box->FirstLine(), 0, 4, box->FirstLine(), 0, 7);
  editBoxPrivate::OpenReplace(box);
  auto* replace = static_cast<dialogs::ReplaceDialog*>(root->modalSlave);
  ASSERT_NE(replace, nullptr);
  EXPECT_STREQ(replace->GetSearchString(), "two");
  // Each dialog is closed before the next one opens, as root has one modalSlave at a time.
  replace->Destroy(0);
  editBoxPrivate::OpenFind(box);
  auto* find = static_cast<dialogs::FindDialog*>(root->modalSlave);
  ASSERT_NE(find, nullptr);
  EXPECT_STREQ(find->GetSearchString(), "two");
  find->SetSearchString("one");
  find->Destroy(0);
  EXPECT_EQ(root->modalSlave, nullptr);
  box->Home();
  // No search was run in the dialog: "one" was set and the dialog closed, and that is what gets
  // repeated. The flag picks the direction, so from the start come the matches at 0 and 8 and
  // then, backwards, 0.
  editBoxPrivate::FindAgain(box, false);
  EXPECT_EQ(box->selX, 0);
  EXPECT_EQ(box->x, 3);
  editBoxPrivate::FindAgain(box, false);
  EXPECT_EQ(box->selX, 8);
  editBoxPrivate::FindAgain(box, true);
  EXPECT_EQ(box->selX, 0);
}

TEST_F(EditBoxView, TheGlobalGoToDialogOpensForEachCommand) {
  Make(true);
  box->SetContents("one\ntwo\nthree");
  auto* dialog = static_cast<dialogs::GoToDialog*>(goToDialog);
  ASSERT_NE(dialog, nullptr);
  // The same dialog serves both passes: Submit closes its window but keeps the object, so it must
  // open again.
  for (int line : {3, 2}) {
    editBoxPrivate::OpenGoTo(box);
    ASSERT_TRUE(dialog->created);
    EXPECT_EQ(root->modalSlave, dialog);
    dialog->SetLine(line);
    EXPECT_TRUE(dialog->Submit());
    EXPECT_EQ(box->y, line - 1);
    EXPECT_FALSE(dialog->created);
  }
}

TEST_F(EditBoxView, TypingPastTheRightEdgeScrollsAndKeepsTheOrder) {
  Make(false, 1);
  std::string typed;
  // The running alphabet shows a letter that lands in the wrong place, which equal letters would
  // hide.
  for (int i = 0; i < 150; i++) typed += char('a' + i % 26);
  for (char c : typed) box->PutCh(static_cast<unsigned char>(c));
  EXPECT_EQ(Text(), typed);
  EXPECT_EQ(box->x, 150);
  EXPECT_GT(box->viewX, 0);
  // Sideways the view counts pixels, unlike viewY, which counts lines.
  EXPECT_EQ(box->scroll.x, box->viewX);
  // Scrolled from outside, the caret comes along into the view.
  box->Home();
  ASSERT_EQ(box->viewX, 0);
  SetScrollPosition(box, 200, 0);
  EXPECT_EQ(box->viewX, 200);
  EXPECT_GT(box->x, 0);
  EXPECT_GE(3 + Width(typed.substr(0, box->x)), 200);
}

TEST_F(EditBoxView, TheOverwriteCaretShowsTheCharacterUnderItOnYellow) {
  Make(true);
  const std::string text = "a\tb";
  box->SetContents(text.c_str());
  ASSERT_TRUE(box->GoToPosition(nullptr, 0, 1));
  // The key switches the box to overwriting and is still passed on.
  EXPECT_TRUE(window_OnKeyHit(box, KeyValue(KeyCode::insert), 0));
  ASSERT_TRUE(box->overwrite);
  Activate(box);
  ASSERT_TRUE(box->active);
  Paint();
  std::vector<int> yellow = Columns(0xFFFF55);
  ASSERT_FALSE(yellow.empty());
  // A tab shows as a space: one space wide, where the tab begins.
  EXPECT_EQ(yellow.front(), 3 + Width("a"));
  EXPECT_EQ(yellow.back(), 3 + Width("a") + Width(" ") - 1);
}

// The items of a menu, as "text" with "-" for a disabled one.
std::vector<std::string> ItemsOf(const Menu* menu) {
  std::vector<std::string> items;
  for (ItemPtr* link = menu->First(); link; link = link->next) {
    const MenuItem* item = link->item;
    if (!item) continue;
    if (item->isDivider) {
      items.push_back("|");
      continue;
    }
    std::string text = item->Name() ? item->Name() : "?";
    // Leaves out what follows a tab in the name; without one, find answers npos and substr takes
    // the whole text.
    items.push_back((item->disabled ? "-" : "") + text.substr(0, text.find('\t')));
  }
  return items;
}

TEST_F(EditBoxView, TheEditMenuFollowsTheSelectionAndReadOnly) {
  Make(true);
  auto* own = static_cast<Menu*>(box->menu);
  ASSERT_NE(own, nullptr);
  auto* edit = static_cast<Menu*>(box->editMenu);
  ASSERT_NE(edit, nullptr);
  EXPECT_STREQ(own->First()->item->Name(), "Edit");
  EXPECT_EQ(ItemsOf(edit),
            (std::vector<std::string>{"-Cut", "-Copy", "Paste", "-Delete", "|", "Select All", "|",
                                      "Find Previous", "Find Next", "Find...", "Replace...", "|",
                                      "Go To...", "|", "Insert Tabs"}));
  box->SetContents("some text");
  box->Select(box->FirstLine(), 0, 0, box->FirstLine(), 0, 4);
  EXPECT_EQ(ItemsOf(edit)[0], "Cut");
  EXPECT_EQ(ItemsOf(edit)[1], "Copy");
  // Set through the property and not the style bit, so that the box hears of it and can update its
  // menu.
  SetProperty(oClass_FindProperty(class_EditBox, "readOnly", test::LoadedRuntime::runtime), box,
              bool32{true});
  EXPECT_EQ(ItemsOf(edit)[0], "-Cut");
  EXPECT_EQ(ItemsOf(edit)[2], "-Paste");
  EXPECT_EQ(ItemsOf(edit)[3], "-Delete");
  box->Deselect();
  box->UpdateCaretPosition();
  EXPECT_EQ(ItemsOf(edit)[1], "-Copy");

  // The check mark of "Insert Tabs" and the useTab property go together.
  auto* insertTabs = static_cast<MenuItem*>(box->insertTabsItem);
  Property* useTab = oClass_FindProperty(class_EditBox, "useTab", test::LoadedRuntime::runtime);
  SetProperty(useTab, box, bool32{true});
  EXPECT_TRUE(insertTabs->GetChecked());
  // Does by hand what a pick by the user does: the mark changes first, then the notification lets
  // the box take useTab from it.
  insertTabs->SetChecked(false);
  Notify(menuItem_NotifySelect, box, insertTabs, 0u);
  EXPECT_FALSE(box->style.Has(EditBoxBits::useTab));
  EXPECT_EQ(static_cast<MenuItem*>(box->findItem)->GetAccelerator(),
            KeyValue(PredefinedKey::ctrlF));
}

TEST_F(EditBoxView, TheRightButtonOpensTheClipboardMenu) {
  Make(true);
  // A desktop of its own size, so that the pop-up stands where it opened.
  PlaceDesktop(Desktop(), 0, 0, 1024, 768, false);
  box->SetContents("text");
  window_OnRightButtonDown(box, 20, YOf(0), 0);
  window_OnRightButtonUp(box, 20, YOf(0), 0);
  PopupMenu* popup = OpenPopupOf(box);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(ItemsOf(popup->menu),
            (std::vector<std::string>{"-Cut", "-Copy", "Paste", "-Delete", "|", "Select All"}));
  EXPECT_EQ(popup->absPosition.x, box->absPosition.x + box->clientStart.x + 20);
  // Select All is the last item; its notification goes to the box, which selects the four bytes.
  Notify(menuItem_NotifySelect, box, popup->menu->Last()->item, 0u);
  EXPECT_EQ(box->selX, 0);
  EXPECT_EQ(box->x, 4);
  popup->Destroy(0);
}

}  // namespace

// The runtime must be in place before the first test uses its classes, so its environment is
// registered ahead of RUN_ALL_TESTS.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
