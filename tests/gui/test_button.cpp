// The push button in the loaded runtime, on a software display under the
// "Windows" skin: press and release cycles and what they tell the master,
// check boxes, radio groups, toggles, keyboard presses, the automatic size,
// pictures and colours, and the look read back pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/BitmapResource.h"
#include "gui/Key.h"
#include "gui/WindowActivation.h"
#include "gui/controls/Button.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

// The handlers below are plain functions with no test object to write to, so what they record and
// what they answer lives at namespace scope and SetUp has to reset it.
std::vector<std::string> told;  // the notifications, in order
// Returned by OnPushed and OnReleased. A false answer to "pushed" vetoes the press; a false answer
// to "released" lets the state change but suppresses the click.
bool pushedAnswer = true;
bool releasedAnswer = true;
// Sampled inside OnClicked, so a test can tell whether the button flipped before or after its
// click was told. GetChecked after the call could not show the order.
bool checkedAtClick = false;

// Builds one log entry, such as "pushed(10,5)", so a whole press and release cycle compares as a
// list of strings.
std::string Told(const char* what, int x, int y) {
  return std::string(what) + "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

bool OnPushed(Window*, Button*, int x, int y, uint) {
  told.push_back(Told("pushed", x, y));
  return pushedAnswer;
}
bool OnReleased(Window*, Button*, int x, int y, uint) {
  told.push_back(Told("released", x, y));
  return releasedAnswer;
}
bool OnClicked(Window*, Button* button, int x, int y, uint) {
  told.push_back(Told("clicked", x, y));
  checkedAtClick = button->GetChecked();
  return true;
}

// A class below Button, for radio groups that mix classes.
Class* DerivedButtonClass() {
  // Declared on the first call and kept for the process, because the class stays in the runtime
  // from test to test and should not be declared under the same name twice.
  static Class* cls = nullptr;
  if (!cls)
    cls = DeclareInterface(nullptr, "TestDerivedButton", "ovrin::gui::controls::Button",
                           test::LoadedRuntime::runtime)
              .cls;
  return cls;
}

// The colours the pixel checks compare with. Make gives face to the buttons, while the windows get
// navy, so a button's surface can be told from the window behind it.
constexpr uint black = 0x000000, white = 0xFFFFFF, shadow = 0x555555, face = 0xD4D0C8,
               navy = 0x000080;

class ButtonTest : public test::SkinDisplayFixture {
 protected:
  void SetUp() override {
    // These outlive the fixture, so anything a former test left in them would show up in the next
    // test's comparison.
    told.clear();
    pushedAnswer = releasedAnswer = true;
    checkedAtClick = false;
    SkinDisplayFixture::SetUp();
    root = Place(class_Window, nullptr, 0, 0, 200, 120, navy);
    // The driver is chosen before Create. The display is dereferenced two lines further on, which
    // is why a failed Create ends the set-up with an ASSERT.
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    ASSERT_TRUE(root->display->Resize(200, 120));
  }

  // A created button told to the logging handlers; a zero size is left to the button.
  Button* Make(int x, int y, int w, int h, Window* parent = nullptr, Class* cls = class_Button) {
    // A null parent stands for root. The button is placed with a zero size, and only the call to
    // SetSize below gives it one.
    auto* button = static_cast<Button*>(Place(cls, parent ? parent : root, x, y, 0, 0, face));
    // One side is enough: with 40 and 0 the width is given and the height is still left to the
    // button. With both zero, SetSize is not called at all.
    if (w || h) {
      sys::Size size{w, h};
      button->SetSize(&size);
    }
    // The handlers are filled in before Create, so they are in place for anything the button tells
    // from then on.
    ButtonBodies bodies;
    bodies.NotifyPushed = OnPushed;
    bodies.NotifyReleased = OnReleased;
    bodies.NotifyClicked = OnClicked;
    FillInstance(button, bodies);
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
    // used in a function that returns a pointer.
    EXPECT_TRUE(button->Create());
    return button;
  }

  // Calls the button's handler directly with coordinates counted from the button's own corner.
  // Nothing checks first whether the pointer is over the button, so a test can also deliver points
  // outside it.
  static void Press(Button* button, int x, int y, uint mods = 0) {
    window_OnLeftButtonDown(button, x, y, mods);
  }
  static void Release(Button* button, int x, int y, uint mods = 0) {
    window_OnLeftButtonUp(button, x, y, mods);
  }
  // The result says whether the key goes on: true passes it along, false means that the button
  // consumed it.
  static bool KeyDown(Button* button, uint key) { return window_OnKeyDown(button, key, 0); }
  static bool KeyUp(Button* button, uint key) { return window_OnKeyUp(button, key, 0); }
};

// Each case presses at (10,5) and varies the release point and the two answers. The button is 80
// by 24, so x from 0 to 79 and y from 0 to 23 lie inside; a release at x = 80 or y = -1 is
// outside.
TEST_F(ButtonTest, AClickNeedsTheReleaseInsideAndBothAnswersTrue) {
  struct Case {
    int releaseX, releaseY;
    bool pushedSays, releasedSays;
    std::vector<std::string> told;
    ButtonState after;
  } cases[] = {
      {10, 5, true, true, {"pushed(10,5)", "released(10,5)", "clicked(10,5)"}, over},
      {80, 5, true, true, {"pushed(10,5)", "released(80,5)"}, up},  // just past the right side
      {10, -1, true, true, {"pushed(10,5)", "released(10,-1)"}, up},
      {10, 5, true, false, {"pushed(10,5)", "released(10,5)"}, over},  // state updated, no click
      {10, 5, false, true, {"pushed(10,5)", "released(10,5)"}, up},    // the press was vetoed
  };
  Button* button = Make(10, 10, 80, 24);
  for (const Case& c : cases) {
    told.clear();
    pushedAnswer = c.pushedSays;
    releasedAnswer = c.releasedSays;
    // The case before may have left the button in the over state, so each one starts from up.
    button->SetButtonState(up);
    Press(button, 10, 5);
    EXPECT_EQ(button->state, c.pushedSays ? down : up);
    // This holds for the vetoed press too: the state stays up, but the button keeps the mouse and
    // still tells "released" when it is let go.
    EXPECT_EQ(gui->captured, button) << "a mouse press holds the capture until the release";
    Release(button, c.releaseX, c.releaseY);
    // "released" is expected in all five cases, also outside the button; only "clicked" depends on
    // the release point and on both answers.
    EXPECT_EQ(told, c.told) << c.releaseX << "," << c.releaseY;
    EXPECT_EQ(button->state, c.after) << c.releaseX << "," << c.releaseY;
    // Whatever the answers were, the cycle ends with neither a press nor a capture, so the next
    // case starts clean.
    EXPECT_FALSE(button->pressed);
    EXPECT_EQ(gui->captured, nullptr);
  }
}

// On a width of 80 the column 80 is the first one outside, and -1 the last one before the left
// edge. Neither press may start a cycle, so nothing is told and no capture is taken.
TEST_F(ButtonTest, APressOutsideTheButtonIsIgnored) {
  Button* button = Make(10, 10, 80, 24);
  Press(button, 80, 0);
  Press(button, -1, 3);
  EXPECT_TRUE(told.empty());
  EXPECT_FALSE(button->pressed);
  EXPECT_EQ(gui->captured, nullptr);
}

TEST_F(ButtonTest, ACheckBoxFlipsBeforeItsClickIsTold) {
  Button* box = Make(10, 10, 80, 20);
  box->SetIsCheckbox(true);
  // Two full clicks on the same box: the first checks it, the second unchecks it. The handler has
  // to see the new value both times.
  for (bool expected : {true, false}) {
    Press(box, 3, 3);
    Release(box, 3, 3);
    EXPECT_EQ(box->GetChecked(), expected);
    EXPECT_EQ(checkedAtClick, expected);
  }
  // A release outside leaves it as it was.
  Press(box, 3, 3);
  Release(box, 300, 3);
  EXPECT_FALSE(box->GetChecked());
}

TEST_F(ButtonTest, ARadioGroupIsTheRadioSiblingsOfTheSameClassOrBelow) {
  Button* a = Make(10, 10, 60, 20);
  Button* b = Make(10, 30, 60, 20);
  Button* derived = Make(10, 50, 60, 20, nullptr, DerivedButtonClass());
  Button* plain = Make(10, 70, 60, 20);  // a check box, not a radio button
  Window* elsewhere = Place(class_Window, root, 100, 10, 90, 90, navy);
  ASSERT_TRUE(elsewhere->Create());
  Button* away = Make(0, 0, 60, 20, elsewhere);
  // away is a radio button as well, but under another parent; plain shares the parent but is a
  // check box. Each of them misses one condition for belonging to the group of a.
  for (Button* radio : {a, b, derived, away}) radio->SetIsRadio(true);
  plain->SetIsCheckbox(true);
  // b comes before derived: checking a radio of the derived class leaves those of class Button
  // alone, so both can be checked when a is clicked.
  for (Button* button : {b, derived, plain, away}) button->SetChecked(true);

  // Clicking a unchecks b and the derived one, not the check box nor the other parent's.
  Press(a, 3, 3);
  Release(a, 3, 3);
  EXPECT_TRUE(a->GetChecked());
  // The handler of a already saw it checked, so a radio button, like a check box, changes before
  // its click is told.
  EXPECT_TRUE(checkedAtClick);
  EXPECT_FALSE(b->GetChecked());
  EXPECT_FALSE(derived->GetChecked());
  EXPECT_TRUE(plain->GetChecked());
  EXPECT_TRUE(away->GetChecked());

  // A radio of the derived class leaves the Button-class radios alone.
  derived->SetChecked(true);
  EXPECT_TRUE(a->GetChecked());
  EXPECT_TRUE(derived->GetChecked());
}

TEST_F(ButtonTest, ARadioButtonTakesTheOptionPicturesAndABitmapReplacesThem) {
  // No size is given, so the button has to find its own, which the width check further down relies
  // on.
  Button* radio = Make(10, 10, 0, 0);
  radio->SetIsRadio(true);
  EXPECT_FALSE(radio->GetBevel());
  EXPECT_EQ(radio->GetOpacity(), 0.0f);
  // Indexed by button state, the last four entries being the checked counterparts of the first
  // four. A null entry means that the slot holds no picture. The table needs an entry for each of
  // the buttonStateCount states the loop visits.
  const char* expected[] = {"optionbox.png", "optionbox.png", nullptr, "optionbox-disabled.png",
                            "optionbox-selected.png", "optionbox-selected.png", nullptr,
                            "optionbox-disabled-selected.png"};
  for (int slot = 0; slot < buttonStateCount; slot++) {
    if (!expected[slot]) {
      EXPECT_EQ(radio->bitmaps[slot], nullptr) << slot;
      continue;
    }
    // Fatal, because the next statement reads the file name through this pointer.
    ASSERT_NE(radio->bitmaps[slot], nullptr) << slot;
    EXPECT_EQ(std::string(radio->bitmaps[slot]->GetFileName()),
              std::string("<:ovrin>elements/") + expected[slot]);
  }
  // The option box's own picture sizes a radio button without a caption.
  ASSERT_NE(radio->bitmaps[up]->bitmap, nullptr) << "the picture loaded from the archive";
  // The width is the larger of the picture's width and the button's own height, so a box without a
  // caption is at least as wide as it is high.
  EXPECT_EQ(radio->size.w, std::max(radio->bitmaps[up]->bitmap->width, radio->size.h));

  // The test holds a plain pointer and does not release the picture itself. The same pointer is
  // handed to SetBitmap a second time below.
  auto* picture = static_cast<gfx::BitmapResource*>(oInstance_New(gfx::class_BitmapResource));
  picture->SetFileName("<:ovrin>controls/button.png");
  radio->SetBitmap(picture);
  EXPECT_EQ(radio->bitmaps[up], picture);
  // One picture replaces the whole set: it goes into the up slot, the disabled slot shows the same
  // file greyed, and the other six are emptied, so no option box picture is left behind.
  ASSERT_NE(radio->bitmaps[disabled], nullptr);
  EXPECT_STREQ(radio->bitmaps[disabled]->GetFileName(), "<:ovrin>controls/button.png");
  EXPECT_TRUE(radio->bitmaps[disabled]->GetGrayed());
  for (int slot : {down, over, upChecked, downChecked, overChecked, disabledChecked})
    EXPECT_EQ(radio->bitmaps[slot], nullptr) << slot;
  // Set again, the picture survives the release of the one it replaces.
  radio->SetBitmap(picture);
  // Reading the name goes through the picture, which must still be alive although the old and the
  // new one were the same object.
  EXPECT_STREQ(radio->bitmaps[up]->GetFileName(), "<:ovrin>controls/button.png");
}

TEST_F(ButtonTest, AToggleClicksOnThePressAndShowsItsCheckedStateDown) {
  Button* toggle = Make(10, 10, 80, 24);
  // The option bit is set directly. From here on a press alone makes a complete click: "pushed" is
  // followed at once by "clicked", with no "released" between them.
  toggle->options.Set(ButtonBits::toggle, true);
  Press(toggle, 5, 5);
  EXPECT_EQ(told, (std::vector<std::string>{"pushed(5,5)", "clicked(5,5)"}));
  EXPECT_EQ(toggle->state, down);
  EXPECT_TRUE(toggle->GetChecked());
  EXPECT_EQ(gui->captured, nullptr) << "a toggle takes no capture";
  Release(toggle, 5, 5);
  EXPECT_EQ(told.size(), 2u) << "the release tells nothing";
  // The second press checks the opposite way, and it works only because the release before it
  // ended the first cycle without flipping anything.
  Press(toggle, 5, 5);
  EXPECT_FALSE(toggle->GetChecked());
  // Checking from code shows the down state as well, without any press.
  toggle->SetChecked(true);
  EXPECT_EQ(toggle->state, down);
}

// Each row puts options, press and state into the button directly, then lets the pointer come and
// go. Only the handlers for the pointer are tested, with no real press or capture behind them.
TEST_F(ButtonTest, HoverShowsOverOrDownAsTheStyleAndThePressSay) {
  const struct {
    uint options;
    bool pressed;
    ButtonState before;
    ButtonState over, left;  // after the pointer comes, then after it goes
  } cases[] = {
      {0, false, up, over, up},
      {0, true, down, down, up},  // a held press pops up outside and goes down inside
      {ButtonBits::stayDown, true, down, down, down},
      {ButtonBits::stayUp, true, up, over, up},
      {ButtonBits::toggle, false, down, down, down},  // a toggle keeps its down state
      {ButtonBits::toggle, false, up, over, up},
  };
  Button* button = Make(10, 10, 80, 24);
  for (const auto& c : cases) {
    // Assigns the whole option word, so the bits of the former row and the default bevel are gone
    // and only the row's own style counts.
    button->options.value = c.options;
    button->pressed = c.pressed;
    button->SetButtonState(c.before);
    window_OnMouseOver(button, 5, 5, 0);
    EXPECT_EQ(button->state, c.over) << c.options << " pressed " << c.pressed;
    // The pointer leaves from the state the entry just produced, not from the row's starting
    // state. In the second row this gives down, down, up; with stayDown the last step stays down.
    window_OnMouseLeave(button, 0);
    EXPECT_EQ(button->state, c.left) << c.options << " pressed " << c.pressed;
  }
  button->pressed = false;
}

TEST_F(ButtonTest, StylesSetWhatTheyImplyAndADesignerStoresOnlyWhatDiffers) {
  Button* button = Make(10, 10, 80, 24);
  // IsPropertySet answers whether a value differs from what the current style implies, which
  // decides whether a designer has to store it.
  Property* opacity = oClass_FindProperty(class_Button, "opacity", test::LoadedRuntime::runtime);
  Property* drawBehind =
      oClass_FindProperty(class_Button, "drawBehind", test::LoadedRuntime::runtime);
  ASSERT_NE(opacity, nullptr);
  ASSERT_NE(drawBehind, nullptr);
  // A new button has a bevel and is opaque. Both values are its defaults, so neither property
  // counts as set.
  EXPECT_TRUE(button->GetBevel());
  EXPECT_EQ(button->GetOpacity(), 1.0f);
  EXPECT_FALSE(IsPropertySet(opacity, button));
  EXPECT_FALSE(IsPropertySet(drawBehind, button));

  // One call changes three things: the bevel goes, the opacity falls from 1 to 0 and drawBehind is
  // switched on. None of it counts as set, since the style alone brings it back.
  button->SetIsCheckbox(true);
  EXPECT_FALSE(button->GetBevel());
  EXPECT_EQ(button->GetOpacity(), 0.0f);
  EXPECT_TRUE(button->style.Has(WindowBits::drawBehind));
  EXPECT_FALSE(IsPropertySet(opacity, button)) << "a check box sees through by its style";
  EXPECT_FALSE(IsPropertySet(drawBehind, button));

  // The styles exclude each other. Asking for the bevel ends the check box and takes back the
  // drawBehind that came with it.
  button->SetBevel(true);
  EXPECT_FALSE(button->GetIsCheckbox());
  EXPECT_FALSE(button->style.Has(WindowBits::drawBehind));
  // A bevel shown only on hover replaces the permanent one and switches offset on, but leaves
  // drawBehind off.
  button->SetBevelOver(true);
  EXPECT_FALSE(button->GetBevel());
  EXPECT_TRUE(button->options.Has(ButtonBits::offset));
  EXPECT_FALSE(IsPropertySet(drawBehind, button));
  // The flat style implies that drawBehind is off, so the same value that went unstored for the
  // check box is now a difference and has to be stored.
  SetProperty<bool32>(drawBehind, button, true);
  EXPECT_TRUE(button->style.Has(WindowBits::drawBehind));
  EXPECT_TRUE(IsPropertySet(drawBehind, button)) << "a flat button that draws behind";
}

TEST_F(ButtonTest, ShiftSpacePressesAndOnlyAPlainSpaceReleases) {
  Button* button = Make(10, 10, 80, 24);
  // The modifiers are part of the key value, so Space with and without Shift are two different
  // values to the handlers.
  const uint space = KeyValue(KeyCode::space), shiftSpace = KeyValue(KeyCode::space, keyShift);
  EXPECT_FALSE(KeyDown(button, shiftSpace)) << "Space is consumed";
  EXPECT_TRUE(button->keyPressed);
  EXPECT_EQ(button->state, down);
  EXPECT_EQ(gui->captured, nullptr) << "a keyboard press takes no capture";
  // The press has to survive this release, and the mouse leaving after it, so that the plain Space
  // below has something to end.
  KeyUp(button, shiftSpace);
  EXPECT_TRUE(button->pressed) << "a Space released with Shift held ends nothing";
  // Hovering changes nothing while the keyboard holds the press.
  window_OnMouseLeave(button, 0);
  EXPECT_EQ(button->state, down);
  KeyUp(button, space);
  EXPECT_FALSE(button->pressed);
  // A press from the keyboard has no pointer position, so all three notifications carry (0,0). The
  // list also shows that the ignored release told nothing.
  EXPECT_EQ(told, (std::vector<std::string>{"pushed(0,0)", "released(0,0)", "clicked(0,0)"}));
  // Ctrl or Alt pass the key on untouched.
  EXPECT_TRUE(KeyDown(button, KeyValue(KeyCode::space, keyCtrl)));
  EXPECT_FALSE(button->pressed);
}

TEST_F(ButtonTest, EscapeCancelsAKeyboardPressWithoutAClick) {
  Button* button = Make(10, 10, 80, 24);
  KeyDown(button, KeyValue(KeyCode::space));
  // Escape is consumed while it cancels a press. The master hears "released" so that it can undo
  // what "pushed" began, but no click follows.
  EXPECT_FALSE(KeyDown(button, KeyValue(KeyCode::escape)));
  EXPECT_FALSE(button->pressed);
  EXPECT_FALSE(button->keyPressed);
  EXPECT_EQ(button->state, up);
  // Space is still held when Escape ends the press. Letting it go afterwards must not add a second
  // "released" or a click, so the list stays at two entries.
  KeyUp(button, KeyValue(KeyCode::space));
  EXPECT_EQ(told, (std::vector<std::string>{"pushed(0,0)", "released(0,0)"}));
}

TEST_F(ButtonTest, TheHotKeyPressesOnDownOrClicksOnEveryHitWithKeyRepeat) {
  Button* button = Make(10, 10, 80, 24);
  const uint hotKey = KeyValue(KeyCode::hotKey);
  // The key down presses the button and is passed on all the same, unlike Space, which is
  // consumed. Here it is the key up that is consumed.
  EXPECT_TRUE(KeyDown(button, hotKey)) << "the hot key goes on";
  EXPECT_TRUE(button->pressed);
  EXPECT_FALSE(KeyUp(button, hotKey)) << "its release is consumed";
  EXPECT_EQ(told, (std::vector<std::string>{"pushed(0,0)", "released(0,0)", "clicked(0,0)"}));

  told.clear();
  button->options.Set(ButtonBits::keyRepeat, true);
  EXPECT_TRUE(KeyDown(button, hotKey)) << "a repeating hot key presses nothing on key down";
  EXPECT_FALSE(button->pressed);
  // With keyRepeat each hit is a full click of its own, so three hits give three clicks while the
  // key is still down.
  for (int hit = 0; hit < 3; hit++) EXPECT_FALSE(window_OnKeyHit(button, hotKey, 0));
  // Only the "clicked" entries are counted; what else is told around each hit is left open.
  EXPECT_EQ(std::count(told.begin(), told.end(), "clicked(0,0)"), 3);
  // No press is pending now, so the release is passed on instead of consumed and the count stays
  // at three.
  EXPECT_TRUE(KeyUp(button, hotKey));
  EXPECT_EQ(std::count(told.begin(), told.end(), "clicked(0,0)"), 3);
}

TEST_F(ButtonTest, LosingTheFocusCancelsAPressUnlessReleasedSaysNo) {
  Button* button = Make(10, 10, 80, 24);
  // The false answer goes first: the press outlives the loss of focus, though the capture is given
  // up in both rounds. With true the press ends as well.
  for (bool answer : {false, true}) {
    releasedAnswer = answer;
    Press(button, 5, 5);
    window_OnActivate(button, false, nullptr, nullptr, true);
    EXPECT_EQ(gui->captured, nullptr);
    EXPECT_EQ(button->pressed != 0, !answer);
    // After the false answer the button still counts as pressed. Clearing it by hand lets the next
    // round begin with a fresh press.
    button->pressed = false;
  }
}

TEST_F(ButtonTest, TheSizeFollowsTheCaptionWhereNoneWasGiven) {
  Button* bare = Make(10, 10, 0, 0);
  // Without a caption the text counts as 80 wide, and 12 more for the borders gives the 92 checked
  // next. The height is that of the text plus 8.
  EXPECT_EQ(bare->textWidth, 80);
  EXPECT_EQ(bare->size.w, 92);
  EXPECT_EQ(bare->size.h, bare->textHeight + 8);
  EXPECT_GT(bare->textHeight, 0) << "the height of a space in the skin's font";

  Button* named = Make(10, 40, 0, 0);
  named->SetTextProperty("Wide caption here");
  EXPECT_EQ(named->size.w, named->textWidth + 12);
  int wide = named->size.w;
  // The width follows each new caption, down as well as up, since the button was never given one
  // of its own.
  named->SetTextProperty("W");
  EXPECT_LT(named->size.w, wide);

  // Only the width is given. The long caption would need more than 40, but an explicit side is not
  // widened to fit it.
  Button* fixedWidth = Make(10, 70, 40, 0);
  fixedWidth->SetTextProperty("Wide caption here");
  EXPECT_EQ(fixedWidth->size.w, 40) << "a width given stays";
}

// Worked from a 50 by 13 caption: a push button adds 12 and 8, giving 62 by 21, and in text mode 8
// and 16, giving 58 by 29. A check box adds 26 to the width, or 34 in text mode, and 2 to the
// height, giving 76 or 84 by 15. Without a caption it is a 15 by 15 square, or 32 wide in text
// mode.
TEST_F(ButtonTest, AZeroSideIsFilledFromTheCaptionInEitherMode) {
  enum Kind { push, checkBox, flat };
  const struct {
    Kind kind;
    bool textMode;
    const char* caption;
    int w, h;                    // asked
    int expectedW, expectedH;    // with a caption 50 x 13 (80 wide without)
  } cases[] = {
      {push, false, "Go", 0, 0, 62, 21},
      {push, false, nullptr, 0, 0, 92, 21},
      {push, true, "Go", 0, 0, 58, 29},
      {push, false, "Go", 30, 0, 30, 21},  // a side given stays, however small
      {checkBox, false, "Go", 0, 0, 76, 15},
      {checkBox, true, "Go", 0, 0, 84, 15},
      {checkBox, false, nullptr, 0, 0, 15, 15},
      {checkBox, true, nullptr, 0, 0, 32, 15},
      {flat, false, "Go", 90, 30, 90, 30},
  };
  Button* button = Make(10, 10, 80, 24);
  for (const auto& c : cases) {
    button->options.value = c.kind == checkBox ? ButtonBits::checkBox
                            : c.kind == flat   ? ButtonBits::bevelOver
                                               : ButtonBits::bevel;
    // Text and measurements are written straight into the fields, so the expected numbers do not
    // depend on the skin's font. The pointer is a literal that the button does not own and must
    // not be left there.
    button->text = const_cast<char*>(c.caption);
    button->textWidth = c.caption ? 50 : 80;
    button->textHeight = 13;
    gui->textMode = c.textMode;
    int w = c.w, h = c.h;
    // Both sides are passed by address: a zero is replaced by the computed size, and a side other
    // than zero comes back unchanged.
    EXPECT_TRUE(window_OnResizing(button, &w, &h));
    EXPECT_EQ(w, c.expectedW) << c.kind << (c.textMode ? " text " : " ") << !!c.caption;
    EXPECT_EQ(h, c.expectedH) << c.kind << (c.textMode ? " text " : " ") << !!c.caption;
  }
  // textMode belongs to gui rather than to this button, so it is put back along with the borrowed
  // caption.
  gui->textMode = false;
  button->text = nullptr;
}

TEST_F(ButtonTest, FaceAndCaptionColoursFollowTheWindowColours) {
  Button* button = Make(10, 10, 80, 24);
  // Set before the background on purpose: SetBackground may recolour only the entries that have no
  // colour of their own.
  button->SetColor(over, gfx::Color{0x123456});
  button->SetBackground(gfx::Color{0xFF0000});
  EXPECT_EQ(button->colors[up].value, 0xFF0000u);
  EXPECT_EQ(button->colors[down].value, 0xFF0000u);
  EXPECT_EQ(button->colors[over].value, 0x123456u) << "an entry of its own stays";
  // The disabled and the checked face keep the colours of the skin; the background reaches only up
  // and down here. The caption colours behave alike, with disabled left at shadow.
  EXPECT_EQ(button->colors[disabled].value, white);
  EXPECT_EQ(button->colors[upChecked].value, 0xE9E5DDu);
  button->SetForeground(gfx::Color{0x00FF00});
  EXPECT_EQ(button->textColors[up].value, 0x00FF00u);
  EXPECT_EQ(button->textColors[disabled].value, shadow);
  // A state outside the tables is refused rather than indexed.
  button->SetColor(ButtonState(8), gfx::Color{1});
  button->SetButtonState(ButtonState(9));
  EXPECT_EQ(button->state, up);
}

TEST_F(ButtonTest, RaisedAndPressedBevelsDrawOnTheFace) {
  Button* button = Make(10, 10, 40, 20);
  root->Update(nullptr);
  Pass();
  struct Case {
    ButtonState state;
    // Counted from the button's corner. At 40 by 20 the last column is 39 and the last row 19; the
    // raised bevel is two lines thick at the bottom, shadow in row 18 and black in row 19.
    int x, y;
    uint color;
    const char* why;
  } cases[] = {
      {up, 0, 0, white, "raised: light top edge"},
      {up, 0, 10, white, "raised: light left edge"},
      {up, 20, 18, shadow, "raised: inner shadow at the bottom"},
      {up, 20, 19, black, "raised: black outer bottom edge"},
      {up, 39, 10, black, "raised: black outer right edge"},
      {up, 20, 10, face, "the face"},
      {down, 20, 0, shadow, "pressed: dark top edge"},
      {down, 0, 10, shadow, "pressed: dark left edge"},
      {down, 20, 19, white, "pressed: light bottom edge"},
      {down, 39, 10, white, "pressed: light right edge"},
  };
  for (const Case& c : cases) {
    button->SetButtonState(c.state);
    // A state is only visible once it is painted, so each case marks the button for drawing and
    // runs a pass before its pixel is read.
    button->Update(nullptr);
    Pass();
    EXPECT_EQ(At(button, c.x, c.y), c.color) << c.why;
  }
}

TEST_F(ButtonTest, ACheckedBoxShowsItsTick) {
  Button* box = Make(10, 10, 60, 16);
  box->SetIsCheckbox(true);
  box->SetTextProperty("Check");
  // The box is active from here on. With a caption this leaves the inside of the box white; the
  // focus colour appears in it only after the caption is removed below.
  Activate(box);
  ASSERT_TRUE(box->active);
  box->Update(nullptr);
  Pass();
  // y0 = 0 for a box 16 high; the tick's lines run through (5, 9) and (9, 7).
  EXPECT_EQ(At(box, 5, 9), white) << "an empty box";
  // The sunken frame from outside in: shadow and then a darker line at the top left, white at the
  // bottom right corner.
  EXPECT_EQ(At(box, 0, 0), shadow);
  EXPECT_EQ(At(box, 1, 1), 0x404040u);
  EXPECT_EQ(At(box, 15, 15), white);
  // No Update here: SetChecked itself has to mark the box for drawing, or the pass would leave the
  // old pixels.
  box->SetChecked(true);
  Pass();
  EXPECT_EQ(At(box, 5, 9), black);
  EXPECT_EQ(At(box, 9, 7), black);
  EXPECT_EQ(At(box, 10, 10), white) << "beside the tick";
  // Focused without a caption, the box itself shows the focus.
  box->SetTextProperty(nullptr);
  box->Update(nullptr);
  Pass();
  // The tick turns white because the box behind it is now filled with the dark focus colour, on
  // which black would hardly show.
  EXPECT_EQ(At(box, 5, 9), white);
  EXPECT_EQ(At(box, 10, 10), 0x0000AAu);
  box->SetTextProperty("Check");
  // The caption is back and the box is still checked, so this reads the disabled tick and box
  // without the focus colouring.
  box->SetDisabled(true);
  box->Update(nullptr);
  Pass();
  EXPECT_EQ(At(box, 5, 9), shadow) << "a disabled tick";
  EXPECT_EQ(At(box, 10, 10), 0xDCDCDCu) << "a disabled box";
}


// ---- Frame buttons ----

class FrameButtons : public ButtonTest {
 protected:
  Window* framed = nullptr;

  void SetUp() override {
    ButtonTest::SetUp();
    // Placed but not created, so that each test can set the frame's style first and then see which
    // buttons Create makes.
    framed = Place(class_Window, root, 10, 10, 150, 90, navy, 3);  // contour and fixed
  }

  // An unchecked cast, since the window holds its frame buttons as plain Window pointers. The
  // first test below checks that their class really derives from Button.
  static Button* AsButton(Window* window) { return static_cast<Button*>(window); }
  static std::string ImageOf(Window* button) {
    const gfx::BitmapResource* image = AsButton(button)->GetBitmap();
    // A missing picture or file name becomes an empty string, because building a std::string from
    // a null pointer is undefined.
    return image && image->GetFileName() ? image->GetFileName() : "";
  }
};

TEST_F(FrameButtons, AreButtonsOfTheWindowAsItsStyleAsks) {
  framed->SetHasClose(true);
  // Asking for maximize alone brings the minimize button as well, which is why three buttons are
  // expected after two requests.
  framed->SetHasMaximize(true);
  ASSERT_TRUE(framed->Create());
  Window* buttons[] = {framed->minimizeButton, framed->maximizeButton, framed->closeButton};
  const char* images[] = {"minimize", "maximize", "close"};
  // The close button has no hot key here because this window lies inside root; the next test shows
  // that a window on the desktop gets one.
  const uint hotKeys[] = {KeyValue(PredefinedKey::altM), KeyValue(PredefinedKey::altEnter), 0};
  for (int i = 0; i < 3; i++) {
    Window* button = buttons[i];
    ASSERT_NE(button, nullptr) << i;
    EXPECT_TRUE(oClass_IsDerived(button->_class, class_Button));
    EXPECT_EQ(button->parent, framed);
    // The framed window is parent and master in one, so it is the one told when its own buttons
    // are clicked.
    EXPECT_EQ(button->GetMaster(), framed);
    EXPECT_TRUE(button->style.Has(WindowBits::inactive | WindowBits::nonClient));
    EXPECT_TRUE(button->IsVisible()) << "the skin shows it";
    EXPECT_EQ(button->size.w, 15);
    EXPECT_EQ(button->size.h, 15);
    EXPECT_TRUE(AsButton(button)->GetBevel());
    EXPECT_EQ(ImageOf(button), std::string("<:ovrin>elements/area-") + images[i] + ".png");
    EXPECT_EQ(button->GetHotKey(), hotKeys[i]) << i;
  }
  // Only the minimize button is there without being asked for, and disabled.
  EXPECT_TRUE(framed->minimizeButton->disabled);
  EXPECT_FALSE(framed->maximizeButton->disabled);
  EXPECT_EQ(AsButton(framed->closeButton)->GetSymbol(), 88u);
  // The close button sits 2 pixels in from the frame's right side, 3 + 2 down.
  EXPECT_EQ(framed->closeButton->position.x, 150 - 3 - 2 - 15);
  EXPECT_EQ(framed->closeButton->position.y, 3 + 2);

  // The pair goes together as it came: without maximize there is no minimize button either, while
  // close stays until the border is taken away.
  framed->SetHasMaximize(false);
  EXPECT_EQ(framed->minimizeButton, nullptr);
  EXPECT_EQ(framed->maximizeButton, nullptr);
  ASSERT_NE(framed->closeButton, nullptr);
  framed->SetBorderStyle(0);
  EXPECT_EQ(framed->closeButton, nullptr);
}

TEST_F(FrameButtons, ADesktopChildClosesWithAltF4) {
  // With a null parent the window is a child of the desktop, so it needs a display driver of its
  // own before Create.
  Window* top = Place(class_Window, nullptr, 300, 10, 150, 90, navy, 3);
  top->SetDisplayDriver("LFB");
  top->SetHasClose(true);
  ASSERT_TRUE(top->Create());
  ASSERT_NE(top->closeButton, nullptr);
  EXPECT_EQ(top->closeButton->GetHotKey(), KeyValue(PredefinedKey::altF4));
}

TEST_F(FrameButtons, ClickingThemMaximizesRestoresAndCloses) {
  framed->SetHasClose(true);
  framed->SetHasMaximize(true);
  ASSERT_TRUE(framed->Create());
  Button* maximize = AsButton(framed->maximizeButton);
  Press(maximize, 3, 3);
  Release(maximize, 3, 3);
  EXPECT_EQ(framed->state, maximized);
  // Maximizing must keep the same button object. The pointer is used again for the second click,
  // which would otherwise go to a button that is gone.
  ASSERT_EQ(framed->maximizeButton, maximize);
  EXPECT_EQ(ImageOf(maximize), "<:ovrin>elements/area-restore.png");
  EXPECT_EQ(maximize->GetSymbol(), 18u);
  Press(maximize, 3, 3);
  Release(maximize, 3, 3);
  EXPECT_EQ(framed->state, normal);
  EXPECT_EQ(ImageOf(maximize), "<:ovrin>elements/area-maximize.png");

  Button* close = AsButton(framed->closeButton);
  Press(close, 3, 3);
  Release(close, 3, 3);
  // The close button goes with its window, so the local pointer is not used after this click.
  EXPECT_FALSE(framed->created);
  EXPECT_EQ(framed->closeButton, nullptr);
}

TEST_F(FrameButtons, ShowABevelledImageOnTheFrame) {
  framed->SetHasClose(true);
  ASSERT_TRUE(framed->Create());
  root->Update(nullptr);
  Pass();
  Window* close = framed->closeButton;
  EXPECT_EQ(At(close, 0, 0), white) << "raised: light top left";
  EXPECT_EQ(At(close, 14, 14), black) << "raised: black outer corner";
  EXPECT_EQ(At(close, 13, 13), shadow);
  // The close glyph is dark on the face somewhere inside.
  int dark = 0;
  for (int y = 2; y < 13; y++)
    for (int x = 2; x < 13; x++) dark += At(close, x, y) == black;
  EXPECT_GT(dark, 4);
}

}  // namespace

// GoogleTest takes over the environment object and deletes it, so it is created with new and not
// released here. It is registered before the run so that the runtime is loaded when the first test
// starts.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
