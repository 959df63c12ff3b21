// The colour picker on a software display under the "Windows" skin: its
// fields and positions from a colour, typed components clamped and carried
// into the other models, the plane's picture read back per mode, dragging
// clamped to the plane; and the colour drop box a data box edits a Color
// with: its named lists, a choice from them, and typed colour names.
#include <gtest/gtest.h>

#include <string>

#include "gfx/Color.h"
#include "gui/Key.h"
#include "gui/controls/Button.h"
#include "gui/controls/ColorPicker.h"
#include "gui/controls/DataBox.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;
using namespace ovrin::gui::dialogs;

namespace {

class ColorPickerTest : public test::SkinDisplayFixture {
 protected:
  ColorPicker* picker = nullptr;

  void SetUp() override {
    SkinDisplayFixture::SetUp();
    root = picker = static_cast<ColorPicker*>(Place(class_ColorPicker, nullptr, 0, 0, 500, 300,
                                                    0xD4D0C8, WindowBits::contour));
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
  }

  std::string Shown(ColorComponent component) {
    const char* text = picker->boxes[component]->GetContents();
    return text ? text : "";
  }

  // Text typed into a box and left, as the box reports it to the picker.
  void Type(ColorComponent component, const char* text) {
    picker->boxes[component]->SetContents(text);
    picker->boxes[component]->SetModified(true);
  }

  void ChooseMode(ColorSelectionMode mode) {
    Button* button = picker->modeButtons[mode];
    Notify(button_NotifyClicked, picker, button, 0, 0, 0u);
  }

  // A pixel of the plane's client area.
  uint PlanePixel(int x, int y) {
    const Window* plane = picker->plane;
    return At(plane, plane->clientStart.x + x, plane->clientStart.y + y);
  }
};

TEST_F(ColorPickerTest, AColourSetsEveryFieldAndThePlacesOfTheCurrentMode) {
  picker->SetColor(gfx::Color{0xFF0000});
  EXPECT_EQ(picker->mode, selectH);
  EXPECT_FLOAT_EQ(picker->x, 1);
  EXPECT_FLOAT_EQ(picker->y, 1);
  EXPECT_FLOAT_EQ(picker->z, 0);
  EXPECT_EQ(Shown(componentR), "255");
  EXPECT_EQ(Shown(componentG), "0");
  EXPECT_EQ(Shown(componentH), "0");
  EXPECT_EQ(Shown(componentS), "100");
  EXPECT_EQ(Shown(componentHex), "FF0000");
  EXPECT_EQ(Shown(componentK), "0");
  EXPECT_EQ(picker->GetColor().value, 0xFF0000u);
  EXPECT_EQ(picker->preview->GetBackground().value, 0xFF0000u);
}

TEST_F(ColorPickerTest, TypedComponentsAreClampedAndCarriedIntoTheOtherModels) {
  picker->SetColor(gfx::Color{0x808080});
  Type(componentH, "400");
  EXPECT_NEAR(sys::DegreesFromRadians(picker->hsv.h), 360, 1e-3);
  Type(componentS, "-5");
  EXPECT_FLOAT_EQ(picker->hsv.s, 0);
  Type(componentA, "200");
  EXPECT_FLOAT_EQ(picker->lab.a, 128);

  Type(componentG, "300");
  EXPECT_EQ(picker->current.color().g(), 255);
  EXPECT_EQ(Shown(componentG), "255");
  EXPECT_EQ(picker->GetColor().value & 0xFF00u, 0xFF00u);
  // The other models follow the RGB: the hexadecimal box shows the new green.
  EXPECT_EQ(Shown(componentHex).substr(2, 2), "FF");

  Type(componentK, "100");
  EXPECT_EQ(picker->GetColor().value, 0u);
  EXPECT_EQ(Shown(componentV), "0");
}

TEST_F(ColorPickerTest, EightHexadecimalDigitsCarryTheAlphaAndSixMakeItOpaque) {
  const struct {
    const char* typed;
    uint current;
  } cases[] = {{"80FF0000", 0x80FF0000}, {"00FF00", 0xFF00FF00}, {"", 0xFF000000}};
  for (const auto& c : cases) {
    Type(componentHex, c.typed);
    EXPECT_EQ(picker->current.value, c.current) << c.typed;
  }
  Type(componentHex, "80FF0000");
  EXPECT_FLOAT_EQ(picker->alpha, 0x80 / 255.0f);
}

TEST_F(ColorPickerTest, ThePlaneShowsTheModesComponentsAndIsRedrawnOnAModeChange) {
  picker->SetColor(gfx::Color{0xFF0000});
  Pass();
  // Hue 0 on the ramp: saturation across, value up.
  EXPECT_EQ(PlanePixel(255, 0), 0xFF0000u);
  EXPECT_EQ(PlanePixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(PlanePixel(0, 255), 0x000000u);

  ChooseMode(selectR);
  EXPECT_EQ(picker->mode, selectR);
  EXPECT_FLOAT_EQ(picker->z, 1);
  Pass();
  // Red full on the ramp: blue across, green up.
  EXPECT_EQ(PlanePixel(0, 255), 0xFF0000u);
  EXPECT_EQ(PlanePixel(255, 255), 0xFF00FFu);
  EXPECT_EQ(PlanePixel(0, 0), 0xFFFF00u);
  EXPECT_EQ(PlanePixel(255, 0), 0xFFFFFFu);
  // The ramp runs red from 0 at the bottom to full at the top.
  const ColorZRamp* ramp = picker->ramp;
  EXPECT_EQ(At(ramp, ramp->clientStart.x + 5, ramp->clientStart.y), 0xFF0000u);
  EXPECT_EQ(At(ramp, ramp->clientStart.x + 5, ramp->clientStart.y + 255), 0x000000u);

  // The mode already chosen changes nothing but the fields.
  picker->planeDirty = false;
  ChooseMode(selectR);
  EXPECT_FALSE(picker->planeDirty);
  EXPECT_EQ(Shown(componentR), "255");
}

TEST_F(ColorPickerTest, DraggingOutsideThePlaneIsClampedToItsEdges) {
  ChooseMode(selectB);
  picker->SetColor(gfx::Color{0x0000FF});
  ColorXYPlane* plane = picker->plane;
  window_OnLeftButtonDown(plane, -40, 400, 0);
  EXPECT_TRUE(plane->dragging);
  EXPECT_FLOAT_EQ(picker->x, 0);
  EXPECT_FLOAT_EQ(picker->y, 0);
  EXPECT_EQ(picker->GetColor().value, 0x0000FFu);
  window_OnMouseMove(plane, 900, -900, 0);
  EXPECT_FLOAT_EQ(picker->x, 1);
  EXPECT_FLOAT_EQ(picker->y, 1);
  EXPECT_EQ(picker->GetColor().value, 0xFFFFFFu);
  EXPECT_EQ(Shown(componentHex), "FFFFFF");
  window_OnLeftButtonUp(plane, 900, -900, 0);
  EXPECT_FALSE(plane->dragging);
  // Without a press the pointer moves nothing.
  window_OnMouseMove(plane, 0, 0, 0);
  EXPECT_FLOAT_EQ(picker->x, 1);

  // On the ramp the press moves z, and the plane is to be painted again.
  picker->planeDirty = false;
  window_OnLeftButtonDown(picker->ramp, 5, 255, 0);
  window_OnLeftButtonUp(picker->ramp, 5, 255, 0);
  EXPECT_FLOAT_EQ(picker->z, 0);
  EXPECT_TRUE(picker->planeDirty);
  EXPECT_EQ(picker->GetColor().value, 0xFFFF00u);
}

// ---- The colour drop box in a data box ----

class ColorDropBoxTest : public test::SkinDisplayFixture {
 protected:
  DataBox* data = nullptr;
  gfx::Color value{0};

  void SetUp() override {
    SkinDisplayFixture::SetUp();
    root = Place(class_Window, nullptr, 0, 0, 400, 400, 0xD4D0C8);
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    data = static_cast<DataBox*>(Place(class_DataBox, root, 10, 10, 200, 20, 0xFFFFFF));
    data->type = oSystem_FindClass(test::LoadedRuntime::runtime, "ovrin::gfx::Color");
    data->data = &value;
  }

  gfx::ColorDropBox* Edit(uint color) {
    value = {color};
    EXPECT_TRUE(data->Create());
    return static_cast<gfx::ColorDropBox*>(data->editor);
  }

  static std::string Contents(gfx::ColorDropBox* box) {
    const char* text = box->GetContents();
    return text ? text : "";
  }

  static uint RowColor(DataRow* row) {
    return row ? static_cast<gfx::Color*>(row->GetData(row->listBox->FirstField()))->value : ~0u;
  }
};

TEST_F(ColorDropBoxTest, TheColoursEditorIsAColourDropBoxShowingItsName) {
  gfx::ColorDropBox* box = Edit(0x000080);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->_class, gfx::class_ColorDropBox);
  EXPECT_EQ(box->parent, data);
  EXPECT_EQ(box->position.x, 24) << "room for the swatch";
  EXPECT_EQ(Contents(box), "Navy");
}

TEST_F(ColorDropBoxTest, OpeningOnASystemColourShowsTheSystemListWithItChosen) {
  gfx::ColorDropBox* box = Edit(0xD4D0C8);
  ASSERT_TRUE(window_OnLeftButtonDown(box, 5, 5, 0));
  ASSERT_EQ(box->pulledWindow, box->pullDown);
  EXPECT_EQ(box->pullDown->sizeAnchor.size.w, box->size.w + 24);
  EXPECT_EQ(box->currentList, box->systemList);
  EXPECT_TRUE(box->systemList->IsVisible());
  EXPECT_FALSE(box->definedList->IsVisible());
  EXPECT_TRUE(box->systemButton->GetChecked());
  EXPECT_EQ(box->systemList->GetRowCount(), 7);
  EXPECT_EQ(box->definedList->GetRowCount(), 140);
  DataRow* row = box->systemList->currentRow;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(RowColor(row), 0xD4D0C8u);
  // Names in the enumeration's order, each with a capital.
  DataRow* first = box->systemList->FirstRow();
  EXPECT_STREQ(*static_cast<char**>(first->GetData(box->fields[3])), "ActiveBorder");
}

TEST_F(ColorDropBoxTest, AColourOfNoNameOpensTheDefinedListWithoutACurrentRow) {
  gfx::ColorDropBox* box = Edit(0x123456);
  ASSERT_TRUE(window_OnLeftButtonDown(box, 5, 5, 0));
  EXPECT_EQ(box->currentList, box->definedList);
  EXPECT_TRUE(box->definedButton->GetChecked());
  EXPECT_EQ(box->definedList->currentRow, nullptr);
  // Enter without a row chooses nothing and leaves the key to others.
  EXPECT_FALSE(window_OnKeyDown(box->pullDown, KeyValue(KeyCode::enter), 0));
  EXPECT_EQ(value.value, 0x123456u);
  EXPECT_EQ(box->pulledWindow, box->pullDown);
}

TEST_F(ColorDropBoxTest, EnterInThePullDownStoresTheChosenColourAndCloses) {
  gfx::ColorDropBox* box = Edit(0x123456);
  ASSERT_TRUE(window_OnLeftButtonDown(box, 5, 5, 0));
  DataRow* red = box->definedList->FirstRow();
  while (red && RowColor(red) != 0xFF0000u) red = red->GetNextRow();
  ASSERT_NE(red, nullptr);
  box->definedList->SetCurrentRow(red);
  EXPECT_TRUE(window_OnKeyDown(box->pullDown, KeyValue(KeyCode::enter), 0));
  EXPECT_EQ(value.value, 0xFF0000u);
  EXPECT_EQ(box->color.value, 0xFF0000u);
  EXPECT_EQ(Contents(box), "Red");
  EXPECT_EQ(box->pulledWindow, nullptr);
  EXPECT_FALSE(box->pullDown->created);
}

TEST_F(ColorDropBoxTest, ATypedNameIsStoredOnSaveAndUnconfirmedTextGoesBack) {
  gfx::ColorDropBox* box = Edit(0x000080);
  box->editBox->SetContents("teal");
  box->editBox->SetModifiedDocument(true);
  EXPECT_TRUE(data->Save());
  EXPECT_EQ(value.value, 0x008080u);

  // A text that names no colour stores nothing and is no save.
  box = static_cast<gfx::ColorDropBox*>(data->editor);
  box->editBox->SetContents("not a colour");
  box->editBox->SetModifiedDocument(true);
  EXPECT_FALSE(data->Save());
  EXPECT_EQ(value.value, 0x008080u);

  // Left without confirming, the box shows its colour again.
  box->editBox->SetContents("blue");
  Notify(dropBox_NotifyTextEntry, static_cast<Window*>(data), static_cast<DropBox*>(box),
         const_cast<char*>(box->editBox->GetContents()), false);
  EXPECT_EQ(Contents(box), "Teal");
  EXPECT_EQ(value.value, 0x008080u);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
