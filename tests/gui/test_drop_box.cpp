// The drop box in a window of the loaded runtime on a software display under
// the "Windows" skin: where its list opens, choosing by keys and mouse, the
// none row, typed text reported once, and clearing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/Key.h"
#include "gui/Window.h"
#include "gui/controls/DropBox.h"
#include "gui/controls/EditBox.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

// The notify functions below are plain functions without access to the fixture, so they append to
// this shared log. Entry order matters, as tests compare the whole vector; SetUp empties it for
// each test.
std::vector<std::string> heard;

// A missing row is logged as the word "null", which lets a test tell "no row chosen" from no
// notification at all.
std::string RowName(DataRow* row) { return row ? row->GetString() : "null"; }

bool Owner_NotifySelect(Window*, DropBox*, DataRow* row, uint mods) {
  heard.push_back("select " + RowName(row) +
                  ((mods & Modifiers::closingDropDown) ? " closing" : ""));
  return true;
}
bool Owner_NotifyClose(Window*, DropBox*) {
  heard.push_back("close");
  return true;
}
bool Owner_NotifyTextEntry(Window*, DropBox*, char* text, bool confirmed) {
  // Constructing a std::string from a null pointer is undefined, so null text is logged as empty
  // and looks the same as an empty string.
  heard.push_back(std::string("text ") + (text ? text : "") + (confirmed ? " confirmed" : ""));
  return true;
}

TEST(PullDownPlacement, OpensBelowWhenItFitsAboveWhenThereIsRoomElseCutToWholeRows) {
  const struct {
    int boxTop, limit, height, ownWidth;
    PullDownPlace expected;
  } cases[] = {
      // 3 rows of 16 under a 20-pixel box whose bottom is 40 above the limit.
      {540, 600, 48, 0, {10, 492, 100, 48}},
      {49, 109, 48, 0, {10, 1, 100, 48}},
      {48, 108, 48, 0, {10, 68, 100, 32}},
      {40, 100, 48, 0, {10, 60, 100, 32}},
      {0, 600, 48, 0, {10, 20, 100, 48}},
      // A pull-down of its own width keeps its right edge at the box's.
      {0, 600, 48, 160, {-50, 20, 0, 48}},
  };
  // Row one: the box ends at 560, leaving 40 of the 48 needed, so the list goes above at 540 - 48
  // = 492. A box top of 49 still opens above at 1, but 48, which would put the list at 0, does
  // not: the 40 below are cut to two rows, 32. With a width of 160, x is 10 + 100 - 160 = -50 and
  // the returned width is 0.
  for (const auto& c : cases) {
    PullDownPlace place = PlacePullDown({10, c.boxTop}, {100, 20}, c.limit, c.height, 16, c.ownWidth);
    EXPECT_EQ(place.x, c.expected.x) << c.boxTop;
    EXPECT_EQ(place.y, c.expected.y) << c.boxTop;
    EXPECT_EQ(place.width, c.expected.width) << c.boxTop;
    EXPECT_EQ(place.height, c.expected.height) << c.boxTop;
  }
}

class DropBoxTest : public test::SkinDisplayFixture {
 protected:
  DropBox* box = nullptr;
  DataRow* alpha = nullptr;
  DataRow* beta = nullptr;
  DataRow* gamma = nullptr;

  void SetUp() override {
    heard.clear();
    SkinDisplayFixture::SetUp();
    root = Place(class_Window, nullptr, 0, 0, 300, 200, 0xD4D0C8);
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    box = static_cast<DropBox*>(Place(class_DropBox, root, 10, 10, 120, 20, 0xFFFFFF, 8));
    DropBoxBodies bodies;
    bodies.NotifySelect = Owner_NotifySelect;
    bodies.NotifyClose = Owner_NotifyClose;
    bodies.NotifyTextEntry = Owner_NotifyTextEntry;
    // The hooks go in before Create and the rows are added after it. The Enter test compares the
    // full log without clearing it first, so it also fails if creating the box or adding strings
    // notifies the owner.
    FillInstance(box, bodies);
    ASSERT_TRUE(box->Create());
    alpha = box->AddString("alpha");
    beta = box->AddString("beta");
    gamma = box->AddString("gamma");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null
    // last row.
    ASSERT_NE(gamma, nullptr);
  }

  // Both helpers call the handler on the box directly with a zero character, so no key routing or
  // focus is involved.
  bool KeyDown(KeyCode code) { return window_OnKeyDown(box, KeyValue(code), 0); }
  bool KeyHit(KeyCode code) { return window_OnKeyHit(box, KeyValue(code), 0); }
};

TEST_F(DropBoxTest, EnterInTheOpenListChoosesTheHighlightedRowAsItCloses) {
  ASSERT_TRUE(window_OnLeftButtonDown(box, 5, 5, 0));
  ASSERT_EQ(box->pulledWindow, box->listBox);
  EXPECT_TRUE(box->listBox->IsVisible());
  EXPECT_TRUE(box->button->GetChecked());
  // Opened under the box, as wide as it, one row per string.
  EXPECT_EQ(box->listBox->absPosition.y, box->absPosition.y + box->size.h);
  EXPECT_EQ(box->listBox->clientSize.h, 3 * box->listBox->rowHeight);

  // Moving the highlight in the open list is not yet a choice: the log checked below holds no
  // entry for it.
  box->listBox->SetCurrentRow(beta);
  EXPECT_FALSE(KeyDown(KeyCode::enter));
  EXPECT_EQ(box->pulledWindow, nullptr);
  EXPECT_FALSE(box->button->GetChecked());
  EXPECT_EQ(box->currentRow, beta);
  // The close is reported before the selection, and the selection carries the closingDropDown
  // modifier.
  EXPECT_EQ(heard, (std::vector<std::string>{"close", "select beta closing"}));
}

TEST_F(DropBoxTest, KeysInAClosedBoxStepThroughTheRows) {
  box->SelectRow(alpha);
  const struct {
    KeyCode key;
    const char* row;
  } steps[] = {{KeyCode::down, "beta"}, {KeyCode::down, "gamma"}, {KeyCode::down, "gamma"},
               {KeyCode::home, "alpha"}, {KeyCode::end, "gamma"},  {KeyCode::up, "beta"},
               {KeyCode::pageDown, "gamma"}, {KeyCode::pageUp, "alpha"}};
  // The steps build on each other: each key starts from the row the previous one left, so the
  // third Down shows that gamma, the last row, is kept.
  for (const auto& step : steps) {
    heard.clear();
    EXPECT_FALSE(KeyHit(step.key));
    EXPECT_EQ(RowName(box->currentRow), step.row);
  }
  // Up from the first row finds nothing and tells nothing; End tells even
  // when the row stays.
  heard.clear();
  EXPECT_FALSE(KeyHit(KeyCode::up));
  EXPECT_TRUE(heard.empty());
  box->SelectRow(gamma);
  EXPECT_FALSE(KeyHit(KeyCode::end));
  // SelectRow(gamma) ran after the log was cleared, yet there is one entry: selecting from code is
  // silent, and only the key notifies.
  EXPECT_EQ(heard, (std::vector<std::string>{"select gamma"}));
}

TEST_F(DropBoxTest, TheNoneRowStandsForNoRow) {
  box->SetShowNone(true);
  ASSERT_NE(box->noneRow, nullptr);
  box->SelectRow(nullptr);
  EXPECT_EQ(box->listBox->currentRow, box->noneRow);
  box->SelectRow(beta);
  EXPECT_FALSE(KeyHit(KeyCode::home));
  // Home lands on the none row, but the box stores null for it, not the placeholder row.
  EXPECT_EQ(box->currentRow, nullptr);
  EXPECT_EQ(heard.back(), "select null");
  // Chosen from the open list, it reports no row as well.
  window_OnLeftButtonDown(box, 5, 5, 0);
  box->listBox->SetCurrentRow(box->noneRow);
  KeyDown(KeyCode::enter);
  EXPECT_EQ(heard.back(), "select null closing");
  box->SetShowNone(false);
  EXPECT_EQ(box->noneRow, nullptr);
}

TEST_F(DropBoxTest, TypedTextIsReportedOnceOnEnter) {
  box->SetEditText(true);
  ASSERT_NE(box->editBox, nullptr);
  EXPECT_TRUE(box->editBox->created);
  // Characters go to the inner edit box, while the Enter below goes to the drop box itself.
  for (char ch : std::string("new")) window_OnKeyHit(box->editBox, 0, static_cast<unichar>(ch));
  // Without a pending modification, the Enter below would have no typed text to confirm.
  ASSERT_TRUE(box->editBox->modifiedDocument);
  heard.clear();
  KeyDown(KeyCode::enter);
  EXPECT_EQ(heard, (std::vector<std::string>{"text new confirmed"}));
  // Leaving the box afterwards has nothing more to report.
  window_OnActivate(box, false, nullptr, nullptr, true);
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_STREQ(box->GetContents(), "new");
  box->SetEditText(false);
  EXPECT_EQ(box->editBox, nullptr);
}

TEST_F(DropBoxTest, ClearingTellsTheOwnerThatNoRowIsCurrent) {
  box->SelectRow(beta);
  box->Clear();
  EXPECT_EQ(box->currentRow, nullptr);
  EXPECT_EQ(box->GetRowCount(), 0);
  EXPECT_EQ(heard, (std::vector<std::string>{"select null"}));
  EXPECT_EQ(box->GetTag(), 0);
  // The first field outlives the rows, and reading it with no current row gives null.
  EXPECT_EQ(box->GetData(box->firstField), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  // The environment has to be registered before this call, which sets it up ahead of the first
  // test. GoogleTest owns the registered object and deletes it.
  return RUN_ALL_TESTS();
}
