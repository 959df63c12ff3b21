// The anchor editors on a software display under the "Windows" skin: the
// anchor drop box a data box edits an Anchor with, clicks on its side and
// "%" toggles turned into the anchor that keeps the window where it is,
// typed anchors, Escape, and a parent of no size.
#include <gtest/gtest.h>

#include <string>

#include "com/dataTypes.h"
#include "gui/AnchorEditors.h"
#include "gui/Key.h"
#include "gui/controls/DataBox.h"
#include "gui/controls/EditBox.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

AnchorValue Offset(int distance) { return {anchorOffset, {distance}}; }

// The expected numbers come from this layout: the control spans 10 to 110 across a parent 400
// wide, so its right side is 290 from the parent's and its centre is at 60, against 200 for the
// parent's.
class AnchorEditorTest : public test::SkinDisplayFixture {
 protected:
  Window* parent = nullptr;
  Window* control = nullptr;
  DataBox* data = nullptr;
  Anchor value{};
  AnchorDropBox* box = nullptr;

  void SetUp() override {
    SkinDisplayFixture::SetUp();
    root = Place(class_Window, nullptr, 0, 0, 600, 500, 0xD4D0C8);
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    parent = Place(class_Window, root, 150, 10, 400, 300, 0xFFFFFF);
    ASSERT_TRUE(parent->Create());
    control = Place(class_Window, parent, 10, 20, 100, 50, 0x808080);
    ASSERT_TRUE(control->Create());
    data = static_cast<DataBox*>(Place(class_DataBox, root, 10, 400, 130, 20, 0xFFFFFF));
    data->type = oSystem_FindClass(test::LoadedRuntime::runtime, "ovrin::gui::Anchor");
    data->data = &value;
    data->readOnly = true;  // the test builds the editor itself, for `control`
    ASSERT_TRUE(data->Create());
  }

  // The anchor's editor for `control`, opened.
  void Open(const Anchor& anchor) {
    // The data box points at `value`, so the anchor has to be there before the editor is built
    // from it. Later changes are read back from the same variable.
    value = anchor;
    box = static_cast<AnchorDropBox*>(DataType{data->type}.OnEdit(
        &value, data, data, 0, 0, data->clientSize.w, data->clientSize.h, control));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->_class, class_AnchorDropBox);
    ASSERT_TRUE(window_OnLeftButtonDown(box, 5, 5, 0));
    // The toggles clicked by the tests sit in the pulled-down editor, so it must be open before
    // any Click.
    ASSERT_EQ(box->pulledWindow, box->editor);
  }

  // The press alone is sent: a toggle changes on button down, and no release is needed.
  void Click(Button* button) { ASSERT_TRUE(window_OnLeftButtonDown(button, 2, 2, 0)); }

  std::string Contents() {
    const char* text = box->GetContents();
    return text ? text : "";
  }

  static Anchor LeftTop() {
    Anchor anchor{};
    anchor.left = Offset(10);
    anchor.top = Offset(20);
    return anchor;
  }
};

TEST_F(AnchorEditorTest, TheTogglesShowTheAnchorAsOpened) {
  Anchor anchor = LeftTop();
  anchor.right = {anchorRelative, {0}};
  // The fraction is set after the braces, which fill the distance. It reads as "right = 0.5" in
  // the text, where the offsets show as whole numbers.
  anchor.right.percent = 0.5f;
  Open(anchor);
  EXPECT_TRUE(box->sideButtons[sideLeft]->GetChecked());
  EXPECT_TRUE(box->sideButtons[sideTop]->GetChecked());
  EXPECT_TRUE(box->sideButtons[sideRight]->GetChecked());
  EXPECT_FALSE(box->sideButtons[sideBottom]->GetChecked());
  EXPECT_FALSE(box->relButtons[sideLeft]->GetChecked());
  EXPECT_TRUE(box->relButtons[sideRight]->GetChecked());
  EXPECT_EQ(box->editor->size.h, 92);
  EXPECT_EQ(Contents(), "left = 10, top = 20, right = 0.5");
}

TEST_F(AnchorEditorTest, CheckingTheRightSideAnchorsItWhereTheWindowStands) {
  Open(LeftTop());
  Click(box->sideButtons[sideRight]);
  EXPECT_EQ(value.right.type, anchorOffset);
  // 400 - (10 + 100) = 290, the gap between the control's right edge and the parent's. The left
  // side stays anchored at 10 beside it.
  EXPECT_EQ(value.right.distance, 290);
  EXPECT_EQ(value.left.distance, 10);
  EXPECT_EQ(Contents(), "left = 10, top = 20, right = 290");
}

TEST_F(AnchorEditorTest, TheRightPercentToggleMakesTheRightSideRelative) {
  Open(LeftTop());
  Click(box->relButtons[sideRight]);
  EXPECT_EQ(value.right.type, anchorRelative);
  // The same gap as a fraction of the parent's width: 290 / 400 = 0.725. The side toggle becomes
  // checked too, without a click of its own.
  EXPECT_FLOAT_EQ(value.right.percent, 0.725f);
  EXPECT_TRUE(box->sideButtons[sideRight]->GetChecked());
}

TEST_F(AnchorEditorTest, UncheckingBothHorizontalSidesCentresTheWindow) {
  Open(LeftTop());
  Click(box->sideButtons[sideLeft]);
  EXPECT_EQ(value.horz.type, anchorNone);
  // The distance runs from the parent's centre to the control's: 60 - 200 = -140, negative because
  // the control stands left of the middle.
  EXPECT_EQ(value.horz.distance, (10 + 50) - 200);
  EXPECT_EQ(value.right.type, anchorNone);

  // Now centred, the left "%" makes the centre relative and checks the right one too.
  Click(box->relButtons[sideLeft]);
  EXPECT_EQ(value.left.type, anchorMiddleRelative);
  // The centre's distance of -140 over the width of 400 gives -0.35, so switching to a fraction
  // does not move the window.
  EXPECT_FLOAT_EQ(value.horz.percent, -140 / 400.0f);
  EXPECT_TRUE(box->relButtons[sideRight]->GetChecked());
}

TEST_F(AnchorEditorTest, EscapeClosesThePullDownLeavingTheAnchor) {
  Open(LeftTop());
  // The key handler answers false although it has acted on the key: the pull-down is closed and
  // the editor is no longer created.
  EXPECT_FALSE(window_OnKeyDown(box->editor, KeyValue(KeyCode::escape), 0));
  EXPECT_EQ(box->pulledWindow, nullptr);
  EXPECT_FALSE(box->editor->created);
  EXPECT_EQ(value.left.distance, 10);
  EXPECT_EQ(value.right.type, anchorNone);
  // Opened again, the editor is built afresh.
  ASSERT_TRUE(window_OnLeftButtonDown(box, 5, 5, 0));
  ASSERT_NE(box->sideButtons[sideLeft], nullptr);
  EXPECT_TRUE(box->sideButtons[sideLeft]->GetChecked());
}

TEST_F(AnchorEditorTest, ATypedAnchorIsStoredAndUnconfirmedTextGoesBack) {
  Open(LeftTop());
  // The last argument confirms the entry. The typed text replaces the anchor as a whole: the top
  // side, 20 when opened, is not named in it and ends with no anchor.
  Notify(dropBox_NotifyTextEntry, static_cast<Window*>(data), static_cast<DropBox*>(box),
         const_cast<char*>("left = 5, bottom = 7"), true);
  EXPECT_EQ(value.left.distance, 5);
  EXPECT_EQ(value.bottom.type, anchorOffset);
  EXPECT_EQ(value.bottom.distance, 7);
  EXPECT_EQ(value.top.type, anchorNone);

  // Sent with false, the entry is not confirmed: the box shows the stored anchor again and `value`
  // keeps its left of 5.
  box->SetContents("left = 99");
  Notify(dropBox_NotifyTextEntry, static_cast<Window*>(data), static_cast<DropBox*>(box),
         const_cast<char*>("left = 99"), false);
  EXPECT_EQ(Contents(), "left = 5, bottom = 7");
  EXPECT_EQ(value.left.distance, 5);

  // Saved through the type, a text that reads as no anchor is no save.
  box->editBox->SetContents("left = x");
  box->editBox->SetModifiedDocument(true);
  EXPECT_FALSE(DataType{data->type}.OnSaveEdit(&value, box, nullptr));
  EXPECT_EQ(value.left.distance, 5);
}

// A fraction is a distance divided by the parent's size, here a division by zero. The result has
// to be 0 for each side and for the centre, while the type still becomes relative.
TEST_F(AnchorEditorTest, AParentOfNoSizeGivesFractionsOfZero) {
  const sys::Size nothing{0, 0};
  parent->SetSize(&nothing);
  ASSERT_EQ(parent->clientSize.w, 0);
  Open(LeftTop());
  Click(box->relButtons[sideRight]);
  EXPECT_EQ(value.right.type, anchorRelative);
  EXPECT_FLOAT_EQ(value.right.percent, 0);

  // Calls the conversion directly for the sides the click above did not cover: left goes by the
  // width, top and bottom by the height.
  Anchor relative{};
  relative.left = {anchorRelative, {0}};
  relative.top = {anchorRelative, {0}};
  relative.bottom = {anchorRelative, {0}};
  const Anchor placed = AnchorFromPlace(relative, control);
  for (const AnchorValue& side : {placed.left, placed.top, placed.bottom}) {
    EXPECT_EQ(side.type, anchorRelative);
    EXPECT_FLOAT_EQ(side.percent, 0);
  }
  Anchor centred{};
  // The type is set through `left` and the fraction read through `horz`, the centred form of the
  // horizontal anchor.
  centred.left = {anchorMiddleRelative, {0}};
  EXPECT_FLOAT_EQ(AnchorFromPlace(centred, control).horz.percent, 0);
}

}  // namespace

// The environment is registered before the tests run, because SetUp looks up the Anchor type in
// the runtime it loads. The test framework takes ownership of it and deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
