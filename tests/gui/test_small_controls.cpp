// The picture, the progress bar and the label on a software display under
// the "Windows" skin, read back pixel by pixel: what each draws, where, and
// how each sizes itself and follows the windows it depends on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/BitmapResource.h"
#include "gfx/Display.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/GuiApplication.h"
#include "gui/Window.h"
#include "gui/controls/Label.h"
#include "gui/controls/Picture.h"
#include "gui/controls/ProgressBar.h"
#include "gui/controls/StatusBar.h"
#include "sys/unicode.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

// Colours are 0xRRGGBB, the form in which pixels are read back. Navy and green serve as root
// backgrounds, so what a control leaves unpainted can be told from what it draws.
constexpr uint navy = 0x000080, face = 0xD4D0C8, fill = 0x0000AA, white = 0xFFFFFF,
               black = 0x000000, grey = 0x808080, green = 0x00FF00;

// A test calls Child for a placed but uncreated window, sets its properties, then calls Show to
// create and paint it. Only after that do Client and ColumnsOf find its pixels on the display, and
// only then does Measured have a font to work with.
class SmallControls : public test::SkinDisplayFixture {
 protected:
  // The driver is named before Create, and root->display is used only once Create has succeeded.
  // The display gets the same 320 x 240 as the root.
  void SetUp() override {
    SkinDisplayFixture::SetUp();
    root = Place(class_Window, nullptr, 0, 0, 320, 240, navy);
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    ASSERT_TRUE(root->display->Resize(320, 240));
  }

  // A control under the root with its own border and colours; a size of
  // 0 x 0 is left for the control to choose.
  Window* Child(Class* cls, int x, int y, int w, int h) {
    auto* window = static_cast<Window*>(oInstance_New(cls));
    // The test takes a reference of its own, so a window can still be examined after Destroy, as
    // the test that reads group->_refCount does.
    oInstance_IncRef(window);
    windows.push_back(window);
    window->SetParent(root);
    sys::Point at{x, y};
    window->SetPosition(&at);
    // Only 0 x 0 skips SetSize; if just one of the two is zero, the size is set as given.
    if (w || h) {
      sys::Size size{w, h};
      window->SetSize(&size);
    }
    return window;
  }

  void Show(Window* window) {
    ASSERT_TRUE(window->Create());
    // The whole root is marked for repainting, not just this window, so the background around it
    // and any sibling created earlier are drawn in the same pass.
    root->Update(nullptr);
    Pass();
  }

  // The columns of the window's client row that hold `color`, left to right.
  std::vector<int> ColumnsOf(const Window* window, uint color) {
    std::vector<int> columns;
    // Each column counts once, at its first exact match over the full client height, so the result
    // ascends and front() and back() are the leftmost and rightmost columns. Blended pixels at
    // glyph edges do not match. An empty result has no front or back, so tests that need a match
    // check for one first.
    for (int x = 0; x < window->clientSize.w; x++)
      for (int y = 0; y < window->clientSize.h; y++)
        if (Client(window, x, y) == color) {
          columns.push_back(x);
          break;
        }
    return columns;
  }

  // The size of a text in the window's font, as the display measures it.
  sys::Size Measured(const Window* window, const std::string& text) {
    sys::Size size{};
    // The length passed is in bytes. The font is the one the window really uses, which may be its
    // parent's.
    root->display->FontExtent(window->usedFont->GetFont(), text.c_str(), int(text.size()), &size.w,
                              &size.h);
    return size;
  }

  uint Client(const Window* window, int x, int y) {
    // Shifts client coordinates by the client's start within the window. An x past the client is
    // allowed and reads the frame, as Client(over, last + 1, 0) does.
    return At(window, window->clientStart.x + x, window->clientStart.y + y);
  }
};

// ---- Progress bar ----

TEST(ProgressArithmetic, FillAndPercentageStayInsideTheBarForAnyProgress) {
  // In the fifth row, 50,000,000 x 100 is 5,000,000,000; wrapped to 32 bits it would be
  // 705,032,704 and give 7 percent instead of 50. The last row has a range of 0, which must give 0
  // without a division.
  struct Case {
    uint progress, range;
    int width;
    int filled, percent;
  } cases[] = {
      {50, 200, 200, 50, 25},
      {0, 200, 200, 0, 0},
      {200, 200, 200, 200, 100},
      {300, 200, 200, 200, 100},                  // past the end: a full bar
      {50000000, 100000000, 200, 100, 50},        // x 100 no longer fits 32 bits
      {4000000000u, 4000000000u, 200, 200, 100},
      {7, 0, 200, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FilledColumns(c.progress, c.range, c.width), c.filled) << c.progress << "/" << c.range;
    EXPECT_EQ(WholePercentage(c.progress, c.range), c.percent) << c.progress << "/" << c.range;
  }
}

TEST_F(SmallControls, ProgressFillsItsShareAndEndsItsPercentageAtTheFill) {
  Window* bar = Child(class_ProgressBar, 10, 10, 204, 24);
  auto* progress = static_cast<ProgressBar*>(bar);
  progress->SetRange(200);
  progress->SetProgress(50);
  Show(bar);
  // The frame takes 4 of the 204 columns. With 200 columns for a range of 200, one unit of
  // progress is one column, and the column numbers below rest on that.
  ASSERT_EQ(bar->clientSize.w, 200);
  int height = bar->clientSize.h;
  // The first and last rows show that the fill runs the full height of the client.
  for (int y : {0, height - 1}) {
    EXPECT_EQ(Client(bar, 0, y), fill);
    EXPECT_EQ(Client(bar, 50, y), fill) << "both corners of the fill are included";
    EXPECT_EQ(Client(bar, 51, y), face) << "the fill covers columns 0 to 50 only";
  }
  std::vector<int> text = ColumnsOf(bar, white);
  ASSERT_FALSE(text.empty()) << "the percentage is written in white";
  EXPECT_LE(text.back(), 50);
  int width = Measured(bar, "25%").w;
  EXPECT_GE(text.front(), 50 - width) << "written at the fill's end less its width";
  // Three columns of slack allow for the blank margin a glyph may have at its right side.
  EXPECT_GE(text.back(), 50 - 3) << "the text's last glyph reaches the fill's end";
}

TEST_F(SmallControls, ProgressWithoutRangeDrawsItsBackgroundAndPastTheEndStopsAtTheBar) {
  Window* empty = Child(class_ProgressBar, 10, 10, 104, 24);
  Window* over = Child(class_ProgressBar, 10, 50, 104, 24);
  static_cast<ProgressBar*>(over)->SetRange(10);
  static_cast<ProgressBar*>(over)->SetProgress(25);
  // Creating this bar is enough, since Show(over) repaints the root and with it both bars.
  ASSERT_TRUE(empty->Create());
  Show(over);
  EXPECT_TRUE(ColumnsOf(empty, fill).empty());
  EXPECT_TRUE(ColumnsOf(empty, white).empty());
  // The client is 100 wide, so last is 99. A full bar has 100 filled columns and the fill includes
  // its end column, so without a limit it would paint column 100, the first of the frame.
  int last = over->clientSize.w - 1;
  EXPECT_EQ(Client(over, last, 0), fill);
  // The bar's sunken edge right of the client keeps its own colours.
  EXPECT_NE(Client(over, last + 1, 0), fill);
  EXPECT_NE(Client(over, last + 2, 0), fill);
}

TEST_F(SmallControls, AProgressBarWithoutASizeTakesEightyByTwenty) {
  Window* bar = Child(class_ProgressBar, 10, 10, 0, 0);
  ASSERT_TRUE(bar->Create());
  // The default applies to the client, not to the window with its frame.
  EXPECT_EQ(bar->clientSize.w, 80);
  EXPECT_EQ(bar->clientSize.h, 20);
}

// ---- Label ----

TEST_F(SmallControls, ALabelWithoutTextShowsTheLabeledCaptionAndFollowsItsLook) {
  Window* edit = Child(class_Window, 100, 100, 100, 20);
  edit->SetBackground(gfx::Color{white});
  edit->SetTextProperty("Name");
  auto* label = static_cast<Label*>(Child(class_Label, 10, 100, 0, 0));
  label->SetLabeledWindow(edit);
  ASSERT_TRUE(edit->Create());
  Show(label);
  EXPECT_EQ(label->size.w, Measured(label, "Name").w);
  EXPECT_EQ(label->size.h, Measured(label, "Name").h);
  EXPECT_FALSE(ColumnsOf(label, black).empty()) << "the caption in the text colour";
  EXPECT_TRUE(ColumnsOf(label, grey).empty());

  // Nothing calls root->Update between this change and Pass, so the label must have marked itself
  // for repainting when the window it labels was disabled.
  edit->SetDisabled(true);
  Pass();
  EXPECT_TRUE(ColumnsOf(label, black).empty()) << "redrawn at once in the disabled look";
  EXPECT_FALSE(ColumnsOf(label, grey).empty());
  EXPECT_FALSE(ColumnsOf(label, white).empty()) << "with its light shadow";

  // The width is read without a pass in between: the label is laid out again inside the edit's
  // SetTextProperty, not at the next repaint.
  edit->SetTextProperty("A longer name");
  EXPECT_EQ(label->size.w, Measured(label, "A longer name").w) << "laid out again when the caption changes";

  label->SetTextProperty("Own");
  EXPECT_EQ(label->size.w, Measured(label, "Own").w) << "its own text wins";
}

TEST_F(SmallControls, ClickingALabelActivatesTheLabeledWindowAndPassesTheClickOn) {
  Window* edit = Child(class_Window, 100, 100, 100, 20);
  edit->SetBackground(gfx::Color{white});
  Window* other = Child(class_Window, 100, 140, 100, 20);
  auto* label = static_cast<Label*>(Child(class_Label, 10, 100, 60, 16));
  label->SetTextProperty("Name");
  label->SetLabeledWindow(edit);
  ASSERT_TRUE(edit->Create());
  ASSERT_TRUE(other->Create());
  Show(label);
  // Activation is first moved to another window, so that edit being active afterwards can only
  // come from the click.
  gui::Activate(other);
  ASSERT_FALSE(edit->active);
  // False lets the click go on to others, while a group box returns true for the same call.
  EXPECT_FALSE(window_OnLeftButtonDown(label, 2, 2, 0));
  EXPECT_TRUE(edit->active);
  EXPECT_TRUE(label->style.Has(WindowBits::inactive));
}

TEST_F(SmallControls, AGroupBoxDrawsAnEtchedFrameWithItsCaptionAtEight) {
  // Neither the etched frame nor the caption uses green, so a green pixel inside the box means
  // that nothing was drawn there.
  root->SetBackground(gfx::Color{green});
  auto* box = static_cast<Label*>(Child(class_Label, 20, 20, 120, 60));
  box->SetTextProperty("Group");
  box->SetIsGroupBox(true);
  EXPECT_FALSE(box->style.Has(WindowBits::inactive)) << "a group box takes clicks";
  Show(box);
  EXPECT_TRUE(window_OnLeftButtonDown(box, 2, 2, 0));
  std::vector<int> text = ColumnsOf(box, black);
  ASSERT_FALSE(text.empty());
  EXPECT_GE(text.front(), 8) << "the caption starts at x 8";
  for (int x : {0, 1}) {
    EXPECT_NE(Client(box, x, 30), green) << "the etched left edge, column " << x;
    // The top edge lies in rows 6 and 7, level with the caption rather than at row 0. Column 60 is
    // chosen to be clear of the caption, which starts at 8.
    EXPECT_NE(Client(box, 60, 6 + x), green) << "the etched top edge, row " << 6 + x;
  }
  EXPECT_EQ(Client(box, 60, 5), green) << "above the edge lies the parent";
  EXPECT_EQ(Client(box, 60, 30), green) << "the inside shows what lies behind";
}

TEST_F(SmallControls, ALabelLetsGoOfTheWindowItLabelsWhenThatWindowHoldsIt) {
  Window* group = Child(class_Window, 10, 10, 200, 100);
  group->SetTextProperty("Group");
  auto* label = static_cast<Label*>(Child(class_Label, 0, 0, 0, 0));
  label->SetParent(group);
  label->SetLabeledWindow(group);
  // The label is a child of the window it refers to, so the two hold each other. The count is
  // taken after SetLabeledWindow and includes the label's reference; Destroy must break the cycle
  // and leave one less.
  int held = group->_refCount;
  ASSERT_TRUE(group->Create());
  ASSERT_TRUE(label->Create());
  ASSERT_TRUE(group->Destroy(0));
  EXPECT_EQ(label->labeledWindow, nullptr);
  EXPECT_EQ(group->_refCount, held - 1) << "the label's reference went with it";
}

// ---- Picture ----

TEST_F(SmallControls, APictureWithoutAnImageShowsThePlaceholderAtEightyByEighty) {
  auto* picture = static_cast<Picture*>(Child(class_Picture, 10, 10, 0, 0));
  Show(picture);
  EXPECT_EQ(picture->size.w, 80);
  EXPECT_EQ(picture->size.h, 80);
  EXPECT_EQ(picture->GetImage(), nullptr);
  EXPECT_TRUE(picture->placeholder);
  ASSERT_NE(picture->image, nullptr);
  EXPECT_STREQ(picture->image->GetFileName(), ":tango/16x16/mimetypes/image-x-generic.png");
  EXPECT_EQ(Client(picture, 40, 40), navy) << "an image that did not load draws nothing";
}

class PictureImages : public SmallControls {
 protected:
  test::ToolFolder folder;
  gfx::BitmapResource* image = nullptr;

  void SetUp() override {
    SmallControls::SetUp();
    // Two columns, red over blue on the left, green over white on the right.
    ASSERT_EQ(folder.Run("convert -size 2x2 xc:red -fill blue -draw 'point 0,1' -fill lime "
                         "-draw 'point 1,0' -fill white -draw 'point 1,1' PNG24:four.png"),
              0);
    image = static_cast<gfx::BitmapResource*>(oInstance_New(gfx::class_BitmapResource));
    image->SetFileName(folder.Win("four.png").c_str());
  }

  Picture* Showing(int w, int h, bool filter) {
    auto* picture = static_cast<Picture*>(Child(class_Picture, 10, 10, w, h));
    picture->SetFilter(filter);
    picture->SetImage(image);
    Show(picture);
    return picture;
  }
};

TEST_F(PictureImages, AnImageOfTheClientSizeIsCopiedPixelForPixel) {
  Picture* picture = Showing(2, 2, false);
  EXPECT_EQ(picture->GetImage(), image);
  EXPECT_FALSE(picture->placeholder);
  EXPECT_EQ(Client(picture, 0, 0), 0xFF0000u);
  EXPECT_EQ(Client(picture, 0, 1), 0x0000FFu);
  EXPECT_EQ(Client(picture, 1, 0), 0x00FF00u);
  EXPECT_EQ(Client(picture, 1, 1), 0xFFFFFFu);
  EXPECT_EQ(Client(picture, 2, 0), navy);
}

TEST_F(PictureImages, AnyOtherSizeIsScaledSmoothlyOnlyWithFilter) {
  Picture* sharp = Showing(8, 8, false);
  // Scaling 2 to 8 makes each image pixel a 4 x 4 block: columns 0 to 3 come from the left pixel
  // and 4 to 7 from the right, so 3 and 4 are the columns on either side of the sharp border.
  EXPECT_EQ(Client(sharp, 0, 0), 0xFF0000u);
  EXPECT_EQ(Client(sharp, 3, 3), 0xFF0000u);
  EXPECT_EQ(Client(sharp, 4, 3), 0x00FF00u);
  EXPECT_EQ(Client(sharp, 7, 7), 0xFFFFFFu);
  // This picture is placed over the sharp one at (10, 10), so the sharp one's pixels had to be
  // read before.
  Picture* smooth = Showing(8, 8, true);
  std::set<uint> colours;
  for (int x = 0; x < 8; x++) colours.insert(Client(smooth, x, 0));
  // Unblended, row 0 could hold only red and green, so a third colour proves blending.
  EXPECT_GT(colours.size(), 2u) << "a filtered scale blends between the pixels";
}

TEST_F(PictureImages, APictureWithoutASizeTakesItsImageSize) {
  auto* picture = static_cast<Picture*>(Child(class_Picture, 10, 10, 0, 0));
  picture->SetImage(image);
  Show(picture);
  EXPECT_EQ(picture->size.w, 2);
  EXPECT_EQ(picture->size.h, 2);
  // Clearing the image brings back the placeholder and its size at once, without a pass.
  picture->SetImage(nullptr);
  EXPECT_TRUE(picture->placeholder);
  EXPECT_EQ(picture->size.w, 80);
}


// ---- Status bar ----

StatusField* NewField(int width, const char* text) {
  // The field is returned without a reference taken for the caller. AddField takes the first one,
  // and a test that keeps a field outside a bar must take its own.
  auto* field = static_cast<StatusField*>(oInstance_New(class_StatusField));
  field->SetWidth(width);
  field->SetText(text);
  return field;
}

// Through the registered property, as a program sets it.
void SetHasStatusBar(Window* window, bool value) {
  Property* property = oClass_FindProperty(class_Window, "hasStatusBar", nullptr);
  ASSERT_NE(property, nullptr);
  SetProperty<bool32>(property, window, value);
}

class StatusBars : public SmallControls {
 protected:
  Window* framed = nullptr;
  StatusBar* bar = nullptr;

  void SetUp() override {
    SmallControls::SetUp();
    root->SetBackground(gfx::Color{green});
    // The root is already created, so setting the property also creates the bar. The bar pointer
    // is borrowed from the root; once the property is cleared, tests look only at the root.
    SetHasStatusBar(root, true);
    bar = static_cast<StatusBar*>(root->statusBar);
    ASSERT_NE(bar, nullptr);
  }

  // The columns of the bar's text row that show `color`.
  std::vector<int> Row(uint color) {
    std::vector<int> columns;
    for (int x = 0; x < bar->size.w; x++)
      for (int y = 2; y <= 17; y++)
        if (At(bar, x, y) == color) {
          columns.push_back(x);
          break;
        }
    return columns;
  }
};

TEST_F(StatusBars, AWindowWithAStatusBarCreatesItAndDropsItWhenCleared) {
  EXPECT_EQ(bar->parent, root);
  EXPECT_TRUE(bar->created) << "a created window creates its bar at once";
  EXPECT_TRUE(bar->style.Has(WindowBits::nonClient));
  EXPECT_TRUE(bar->style.Has(WindowBits::inactive));
  Pass();
  EXPECT_EQ(bar->size.w, 320);
  EXPECT_EQ(bar->size.h, 18);
  EXPECT_EQ(bar->position.y + bar->size.h, 240) << "along the bottom of its parent";
  // The bar is non-client, so its height comes off the client: 240 - 18 = 222.
  EXPECT_EQ(root->clientSize.h, 240 - 18);
  SetHasStatusBar(root, false);
  EXPECT_EQ(root->statusBar, nullptr);
  EXPECT_EQ(root->FirstChild(), nullptr) << "the dropped bar left the tree";
}

TEST_F(StatusBars, FieldsStandFromTheRightEndAndTheTextIsCutBeforeThem) {
  sys::Size size{500, 240};
  root->SetSize(&size);
  ASSERT_TRUE(root->display->Resize(500, 240));
  // The bar must have followed the root to 500 before the positions below hold.
  ASSERT_EQ(bar->clientSize.w, 500);
  StatusField* first = NewField(50, "MMMMMMMMMMMMMMMMMMMM");
  StatusField* second = NewField(30, "MMMMMMMMMMMMMMMMMMMM");
  first->SetColor(gfx::Color{0xFF0000});
  second->SetColor(gfx::Color{0x0000FF});
  bar->AddField(first);
  bar->AddField(second);
  EXPECT_EQ(bar->totalWidth, 50 + 6 + 30 + 6);
  bar->SetTextProperty("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  root->Update(nullptr);
  Pass();
  std::vector<int> red = Row(0xFF0000), blue = Row(0x0000FF), text = Row(black);
  ASSERT_FALSE(red.empty());
  ASSERT_FALSE(blue.empty());
  ASSERT_FALSE(text.empty());
  // Each field's sunken frame starts 2 pixels left of it; its text, wider
  // than the field, fills it from edge to edge and no further.
  struct Case {
    int x;
    uint color;
  } frames[] = {{444, face}, {445, grey}, {408, face}, {409, grey}};
  for (const Case& c : frames) EXPECT_EQ(At(bar, c.x, 2), c.color) << "x " << c.x;
  // The fields cover columns 447 to 496 and 411 to 440. One column of slack at each end allows for
  // blended glyph edges.
  EXPECT_LE(red.front(), 448);
  EXPECT_GE(red.front(), 447);
  EXPECT_GE(red.back(), 495);
  EXPECT_LE(red.back(), 496);
  EXPECT_LE(blue.front(), 412);
  EXPECT_GE(blue.front(), 411);
  EXPECT_GE(blue.back(), 439);
  EXPECT_LE(blue.back(), 440);
  // The fields take 92, so their share begins at 500 - 92 = 408, and the text ends just short of
  // it.
  EXPECT_EQ(text.back(), 405) << "the bar's text stops where the fields begin";
  EXPECT_EQ(text.front(), 2);
}

TEST_F(StatusBars, ANarrowBarLaysItsFieldsOutAsIfThreeHundredPixelsWiderThanThem) {
  StatusField* field = NewField(50, "MMMMMMMMMM");
  field->SetColor(gfx::Color{0xFF0000});
  bar->AddField(field);
  bar->SetTextProperty("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  Pass();
  // 356 + ... : the field would start at 356 - 3 - 50 = 303, past nothing.
  sys::Size size{200, 240};
  root->SetSize(&size);
  root->Update(nullptr);
  Pass();
  ASSERT_EQ(bar->clientSize.w, 200);
  EXPECT_TRUE(Row(0xFF0000).empty()) << "the field lies beyond the bar's right end";
  // With the layout 356 wide, the room for the text ends near 356 - 56 = 300, far past column 199,
  // so only the bar's own end cuts it.
  EXPECT_EQ(Row(black).back(), 199) << "the text runs to the end of a bar too narrow for fields";
}

TEST_F(StatusBars, AFieldWithoutAColourDrawsInTheBarsForeground) {
  bar->SetForeground(gfx::Color{0x0000FF});
  bar->AddField(NewField(60, "MMMMMMMM"));
  root->Update(nullptr);
  Pass();
  // The bar has no text of its own here, so blue pixels can only come from the field.
  EXPECT_FALSE(Row(0x0000FF).empty());
}

TEST_F(StatusBars, TheTotalWidthFollowsEveryChangeOfTheFields) {
  StatusField* a = NewField(50, nullptr);
  StatusField* b = NewField(30, nullptr);
  bar->AddField(a);
  // Joining through the field's setter counts the same as AddField.
  b->SetStatusBar(bar);
  // The steps build on each other, and each field adds its width plus 6: 56 + 36 = 92, then 86 +
  // 36 = 122 with the first at 80. A field of width 0 still adds its 6, giving 86 + 6 = 92.
  struct Step {
    std::function<void()> change;
    int total;
  } steps[] = {
      {[] {}, 92},
      {[&] { a->SetWidth(80); }, 122},
      {[&] { b->SetWidth(0); }, 92},
      {[&] { bar->AddField(a); }, 92},  // already there: no second share
      {[&] { bar->RemoveField(b); }, 86},
      {[&] { bar->RemoveField(b); }, 86},  // no longer there
      {[&] { bar->AddField(nullptr); }, 86},
  };
  for (size_t i = 0; i < std::size(steps); i++) {
    steps[i].change();
    EXPECT_EQ(bar->totalWidth, steps[i].total) << "step " << i;
  }
}

TEST_F(StatusBars, MovingAFieldToAnotherBarTakesItOutOfTheFirstAndKeepsItAlive) {
  auto* other = static_cast<StatusBar*>(oInstance_New(class_StatusBar));
  oInstance_IncRef(other);
  windows.push_back(other);
  StatusField* field = NewField(40, "x");
  bar->AddField(field);
  ASSERT_EQ(field->_refCount, 1) << "held by the bar alone";
  // The old bar holds the only reference, so the move must not let the count reach zero in
  // between, or the field would be freed before the new bar has it.
  field->SetStatusBar(other);
  EXPECT_EQ(field->statusBar, other);
  EXPECT_EQ(bar->fields.count, 0);
  EXPECT_EQ(bar->totalWidth, 0);
  EXPECT_EQ(other->fields.count, 1);
  EXPECT_EQ(other->totalWidth, 46);
  EXPECT_EQ(field->_refCount, 1) << "the new bar holds it now";
  other->AddField(NewField(10, nullptr));
  other->Clear();
  EXPECT_EQ(other->fields.count, 0);
  EXPECT_EQ(other->totalWidth, 0);
}

TEST(StatusFields, SettersWorkOnAFieldOutsideAnyBar) {
  StatusField* field = NewField(40, "one");
  oInstance_IncRef(field);
  field->SetColor(gfx::Color{0x123456});
  field->SetWidth(12);
  field->SetText(nullptr);
  EXPECT_EQ(field->text, nullptr);
  // SetTextf takes the field as its first argument. A null format clears the text, as
  // SetText(nullptr) does.
  StatusField::SetTextf(field, "%d of %s", 3, "four");
  EXPECT_STREQ(field->text, "3 of four");
  StatusField::SetTextf(field, nullptr);
  EXPECT_EQ(field->text, nullptr);
  EXPECT_TRUE(field->colorSet);
  EXPECT_EQ(field->width, 12);
  oInstance_DecRef(field);
}

TEST(StatusFields, ATextfLongerThanItsBufferIsCutAtAWholeCharacter) {
  StatusField* field = NewField(40, nullptr);
  oInstance_IncRef(field);
  // 2-byte characters after one byte: the 1023-byte cut falls inside one.
  std::string wide(2000, 'x');
  std::string accents = "ab";
  for (int i = 0; i < 1000; i++) accents += "\xC3\xA9";
  StatusField::SetTextf(field, "%s", accents.c_str());
  ASSERT_NE(field->text, nullptr);
  // The two bytes of "ab" put the end of each accented character at an even offset. 2 + 510 x 2 =
  // 1022 bytes are whole characters, and a 1023rd would be the first half of the next, so it is
  // dropped.
  EXPECT_EQ(strlen(field->text), 1022u);
  EXPECT_TRUE(UTF8Validate(field->text));
  StatusField::SetTextf(field, "%s", wide.c_str());
  // One-byte characters can be cut anywhere, so here all 1023 bytes are used.
  EXPECT_EQ(strlen(field->text), 1023u);
  oInstance_DecRef(field);
}
}  // namespace

// The environment must be added before RUN_ALL_TESTS, which sets it up once ahead of the tests.
// GoogleTest takes ownership of the object, so nothing here deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
