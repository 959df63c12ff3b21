// Scroll bars in the whole loaded runtime on the software display under the
// "Windows" skin: the actions and what the master hears, snapping, the
// thumb's length and place, dragging it, the repeats of a held track or
// arrow, keys, very long ranges, a window's own bars following its style
// and scrolling its children, and the pixels a bar paints.
#include "gui/controls/ScrollBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/PlatformEntry.h"
#include "gui/Timer.h"
#include "gui/Window.h"
#include "gui/WindowLayout.h"
#include "gui/WindowRedraw.h"
#include "gui/controls/Button.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;
using Act = ovrin::gui::controls::ScrollBarAction;

namespace {

::testing::Environment* const runtime =
    ::testing::AddGlobalTestEnvironment(new test::LoadedRuntime);

// One notification from a bar: the action, the position after it, and the key or mouse modifiers
// passed along, 0 for timer repeats.
struct Heard {
  Act action;
  int position;
  uint key;
};

// Shared by all tests in this file, so SetUp empties it, and Bar and Example empty it again after
// their own setup calls. A test then finds only what it caused itself.
std::vector<Heard> heard;
std::vector<std::string> scrolled;  // what an owning window's OnHScroll and OnVScroll were told

void HearScrolling(Window*, ScrollBar*, Act action, int position, uint key) {
  heard.push_back({action, position, key});
}

// Writes the action as its number, then the position, so "v 2 8" is Act::down arriving at 8.
void OnVScroll(Window*, int action, int position, uint) {
  scrolled.push_back("v " + std::to_string(action) + " " + std::to_string(position));
}

// The class is declared on the first call and kept in a static, because the runtime module it
// belongs to is loaded for the whole test program and not per test. Declaring it in SetUp would
// declare the same name again for each test.
Class* ScrollingClass() {
  static Class* cls = nullptr;
  if (!cls) {
    cls = DeclareInterface(nullptr, "ScrollingTestWindow", "ovrin::gui::Window",
                           test::LoadedRuntime::runtime)
              .cls;
    WindowBodies bodies;
    bodies.OnVScroll = OnVScroll;
    ClassRegistration{cls}.Fill(bodies);
  }
  return cls;
}

// A window's bool property, through its setter.
void SetFlag(Window* window, const char* name, bool32 value) {
  // Going through the setter matters: on a created window, turning "hasVertScroll" on or off this
  // way also makes or removes the bar and changes the client's width.
  // TheSquareBetweenAWindowsTwoBarsIsFilled writes the style bits directly instead, but does so
  // before Create.
  SetProperty(oClass_FindProperty(class_Window, name, test::LoadedRuntime::runtime), window, value);
}

// Calls the timer's expiry method straight from its table with the timer's user data, so tests
// step through delays and repeats without waiting for real time.
void Expire(Timer* timer) { timer_DelayExpired.Entry(timer->_vTbl)(timer->userData); }

constexpr uint left = Modifiers::left;
// The colors expected in painted pixels. `track` is also the background Bar gives its bars, and
// `held` is the darkened part of a track while the mouse button is down on it.
constexpr uint track = 0xE0E0E0, face = 0xD4D0C8, held = 0x555555, white = 0xFFFFFF,
               black = 0x000000;

// Gives each test a created 300 x 200 root to place bars in. Positions passed to the mouse
// handlers are relative to the window that receives them, be it the bar, its thumb or an arrow
// button.
class ScrollBars : public test::SkinDisplayFixture {
 protected:
  void SetUp() override {
    SkinDisplayFixture::SetUp();
    heard.clear();
    scrolled.clear();
    root = Place(ScrollingClass(), nullptr, 0, 0, 300, 200, white);
    // The driver is chosen before Create, because creation gives the root its display. Only after
    // that is there a display to resize to the root's 300 x 200.
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    ASSERT_TRUE(root->display->Resize(300, 200));
  }

  // A bar of `w` x `h` at (x, y) in the root, its news written down in `heard`.
  ScrollBar* Bar(ScrollDirection direction, int x, int y, int w, int h) {
    auto* bar = static_cast<ScrollBar*>(Place(class_ScrollBar, root, x, y, w, h, track));
    bar->SetDirection(direction);
    ScrollBarBodies bodies;
    bodies.NotifyScrolling = HearScrolling;
    // The handler is filled into this one bar and not into class_ScrollBar, so the bars that
    // windows make for themselves do not write to `heard`.
    FillInstance(bar, bodies);
    EXPECT_TRUE(bar->Create());
    heard.clear();
    return bar;
  }

  // The bar of the worked example: a client 116 high, 16-pixel arrows,
  // total 100 and 10 seen.
  ScrollBar* Example() {
    // Numbers used throughout: the track is 116 - 2 x 16 = 84 long, the thumb is 16, and 84 - 16 =
    // 68 pixels stay free. The range is 100 - 10 + 1 = 91, so the last position is 90 and the
    // thumb starts at 16 + 68 x position / 90, rounded down.
    ScrollBar* bar = Bar(ScrollDirection::vertical, 10, 10, 16, 116);
    bar->SetSeen(10);
    bar->SetTotal(100);
    heard.clear();
    return bar;
  }

  // Both y values are in the thumb's own coordinates, so the thumb is pulled by toY - fromY. There
  // is a single move, as a second one would be measured from a thumb that has already moved.
  static void DragThumb(ScrollBar* bar, int fromY, int toY) {
    window_OnLeftButtonDown(bar->thumb, 5, fromY, left);
    window_OnMouseMove(bar->thumb, 5, toY, left);
    window_OnLeftButtonUp(bar->thumb, 5, toY, 0);
  }
};

TEST_F(ScrollBars, ADefaultBarRunsOverAHundredPositionsAndTellsItsMasterEveryAction) {
  ScrollBar* bar = Bar(ScrollDirection::horizontal, 10, 10, 200, 16);
  EXPECT_EQ(bar->range, 100);
  // `newPosition` counts for setPosition alone. The defaults seen here are 1 for a line, 3 for the
  // wheel and 5 for a page, and results are held within 0 to 99: a page up from 2 would give -3
  // and stops at 0.
  struct Case {
    Act action;
    int from, newPosition;
    int expected;
  } cases[] = {
      {Act::end, 0, 0, 99},         {Act::wheelDown, 0, 0, 3},   {Act::pageDown, 0, 0, 5},
      {Act::down, 0, 0, 1},         {Act::up, 0, 0, 0},          {Act::home, 50, 0, 0},
      {Act::wheelUp, 50, 0, 47},    {Act::pageUp, 50, 0, 45},    {Act::pageUp, 2, 0, 0},
      {Act::setPosition, 0, 500, 99}, {Act::setPosition, 10, -5, 0}, {Act::none, 7, 0, 7},
      {Act::down, 99, 0, 99},
  };
  for (const Case& c : cases) {
    // Written to the field directly, since SetThumbPosition is itself an action that clamps and
    // notifies.
    bar->thumbPosition = c.from;
    heard.clear();
    bool moved = bar->Action(c.action, c.newPosition, 0x2A);
    EXPECT_EQ(bar->thumbPosition, c.expected) << int(c.action) << " from " << c.from;
    EXPECT_EQ(moved, c.expected != c.from) << int(c.action) << " from " << c.from;
    // Even an action that moves nothing is told, with its key.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].action, c.action);
    EXPECT_EQ(heard[0].position, c.expected);
    EXPECT_EQ(heard[0].key, 0x2Au);
  }
}

// The three values are tied by range = total - seen + 1. Changing one adjusts another, and the
// position is then held to range - 1.
TEST_F(ScrollBars, PropertiesKeepTotalSeenAndRangeTogetherAndClampThePosition) {
  ScrollBar* bar = Bar(ScrollDirection::horizontal, 10, 10, 200, 16);
  bar->SetThumbPosition(500);
  EXPECT_EQ(bar->thumbPosition, 99);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().action, Act::setPosition);
  EXPECT_EQ(heard.back().position, 99);

  bar->SetSeen(20);
  // 100 - 20 + 1 = 81, which pulls the position from 99 back to 80.
  EXPECT_EQ(bar->range, 81);
  EXPECT_EQ(bar->thumbPosition, 80) << "the position stays inside the smaller range";
  EXPECT_EQ(heard.back().action, Act::setRange);
  // Setting the range keeps what is seen and works out the total: 11 + 20 - 1 = 30.
  bar->SetRange(11);
  EXPECT_EQ(bar->total, 30);
  bar->SetTotal(0);
  EXPECT_EQ(bar->total, 20) << "no total is all seen";
  bar->SetSeen(-3);
  EXPECT_EQ(bar->seen, 1);

  // A whole smaller than what shows has one position only.
  bar->SetSeen(50);
  bar->SetTotal(30);
  // 30 - 50 + 1 would be -19, but the range never falls below 1, which leaves 0 as the sole
  // position for the actions below.
  EXPECT_EQ(bar->range, 1);
  for (Act action : {Act::end, Act::down, Act::pageDown, Act::wheelDown}) {
    bar->Action(action, 0, 0);
    EXPECT_EQ(bar->thumbPosition, 0) << int(action);
  }
}

TEST_F(ScrollBars, SnappingKeepsPositionsOnWholeLines) {
  ScrollBar* bar = Example();
  bar->SetSnap(true);
  bar->SetLineStep(10);
  // From 0, the unaligned 21 goes up to the next whole line, 30, although 20 is nearer. A drag
  // rounds the other way, as DraggingTheThumbPicksThePositionUnderItAndSnapsDown shows.
  bar->SetThumbPosition(21);
  EXPECT_EQ(bar->thumbPosition, 30);
  bar->Action(Act::up, 0, 0);
  EXPECT_EQ(bar->thumbPosition, 20);
  // What is seen rounds down to whole lines, yet never to nothing.
  bar->SetSeen(25);
  EXPECT_EQ(bar->seen, 20);
  // 5 holds no whole line of 10 and would round down to 0, so it is raised to 1.
  bar->SetSeen(5);
  EXPECT_EQ(bar->seen, 1);
  bar->SetSeen(10);
  // A line step of 0 snaps as 1 does.
  bar->SetLineStep(0);
  bar->SetThumbPosition(21);
  EXPECT_EQ(bar->thumbPosition, 21);
  bar->SetSeen(7);
  EXPECT_EQ(bar->seen, 7);
}

TEST_F(ScrollBars, TheThumbShowsTheSeenPartAndStandsForThePosition) {
  ScrollBar* bar = Example();
  EXPECT_EQ(bar->range, 91);
  EXPECT_EQ(bar->thumbSize, 16) << "84 x 10 / 100 is 8, raised to the least thumb";
  bar->SetThumbPosition(45);
  // 16 + 68 x 45 / 90 = 50. The thumb's own window must be moved to the same place, which the next
  // lines check.
  EXPECT_EQ(bar->thumbStart, 50);
  EXPECT_EQ(bar->thumb->position.y, 50);
  EXPECT_EQ(bar->thumb->size.h, 16);
  EXPECT_EQ(bar->thumb->size.w, 16);
  // Half of the whole is seen, so the thumb takes half of the track: 84 x 50 / 100 = 42.
  bar->SetSeen(50);
  EXPECT_EQ(bar->thumbSize, 42);
  bar->SetSeen(100);
  EXPECT_EQ(bar->thumbSize, 83) << "never the whole track";

  // The same arithmetic across: the track is 216 - 32 = 184, the thumb 184 x 50 / 100 = 92, and 92
  // pixels stay free. With a range of 51, position 50 is the last one and puts the thumb at the
  // far end.
  ScrollBar* across = Bar(ScrollDirection::horizontal, 10, 150, 216, 16);
  across->SetSeen(50);
  across->SetThumbPosition(50);
  EXPECT_EQ(across->thumbSize, 92);
  EXPECT_EQ(across->thumb->position.x, 16 + 92 * 50 / 50);
  EXPECT_EQ(across->thumb->size.h, 16);
}

TEST_F(ScrollBars, DraggingTheThumbPicksThePositionUnderItAndSnapsDown) {
  struct Case {
    bool snap;
    int expected;
  } cases[] = {{false, 27}, {true, 20}};
  for (const Case& c : cases) {
    ScrollBar* bar = Example();
    bar->SetSnap(c.snap);
    bar->SetLineStep(10);
    bar->SetThumbPosition(20);
    // 16 + 68 x 20 / 90 is 31 rounded down, the start that the drag's 6 pixels are added to.
    ASSERT_EQ(bar->thumbStart, 31);
    heard.clear();
    // Pressed 5 down and moved 6 further: the thumb would start at 37,
    // (37 - 16) x 90 / 68 = 27.
    DragThumb(bar, 5, 11);
    EXPECT_EQ(bar->thumbPosition, c.expected) << c.snap;
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().action, Act::setPosition);
    EXPECT_EQ(heard.back().key & left, left) << "a drag passes the mouse's modifiers";
    EXPECT_EQ(bar->heldAction, Act::none);
  }
  // A move that only follows another event drags nothing.
  ScrollBar* bar = Example();
  window_OnLeftButtonDown(bar->thumb, 5, 5, left);
  // Without the side-effect flag, these 55 pixels would drag the bar to 55 x 90 / 68 = 72.
  window_OnMouseMove(bar->thumb, 5, 60, left | Modifiers::isSideEffect);
  EXPECT_EQ(bar->thumbPosition, 0);
  window_OnLeftButtonUp(bar->thumb, 5, 60, 0);
}

TEST_F(ScrollBars, AHeldTrackPagesAtOnceAfterHalfASecondThenEveryTenthUntilTheThumbIsThere) {
  ScrollBar* bar = Example();
  window_OnMouseOver(bar, 8, 90, 0);
  // The thumb covers 16 to 31 at position 0, so y 90 lies below it and the press pages down by 5.
  window_OnLeftButtonDown(bar, 8, 90, left);
  EXPECT_EQ(bar->thumbPosition, 5) << "at once";
  EXPECT_EQ(bar->heldAction, Act::pageDown);
  EXPECT_TRUE(bar->delayTimer->started);
  EXPECT_DOUBLE_EQ(bar->delayTimer->delay, 0.5);
  EXPECT_FALSE(bar->repeatTimer->started);

  Expire(bar->delayTimer);
  EXPECT_EQ(bar->thumbPosition, 10) << "after half a second";
  EXPECT_FALSE(bar->delayTimer->started);
  EXPECT_TRUE(bar->repeatTimer->started);
  EXPECT_DOUBLE_EQ(bar->repeatTimer->delay, 0.1);

  // Every tenth pages on until the thumb (68 x p / 90 + 16) covers y 90.
  for (int i = 0; i < 30; i++) Expire(bar->repeatTimer);
  EXPECT_EQ(bar->thumbPosition, 80);
  EXPECT_LE(bar->thumbStart, 90);
  EXPECT_GT(bar->thumbStart + bar->thumbSize, 90);
  std::vector<int> positions;
  for (const Heard& h : heard) positions.push_back(h.position);
  std::vector<int> expected;
  for (int p = 5; p <= 80; p += 5) expected.push_back(p);
  EXPECT_EQ(positions, expected);
  EXPECT_EQ(heard.back().key, 0u) << "repeats carry no key";

  window_OnLeftButtonUp(bar, 8, 90, 0);
  EXPECT_EQ(bar->heldAction, Act::none);
  EXPECT_FALSE(bar->repeatTimer->started);
  EXPECT_TRUE(guiApp->captured == nullptr);
  // Above the thumb the track pages up.
  window_OnLeftButtonDown(bar, 8, 20, left);
  EXPECT_EQ(bar->thumbPosition, 75);
  window_OnLeftButtonUp(bar, 8, 20, 0);
}

TEST_F(ScrollBars, AHeldArrowStepsAndRepeatsOnlyWhileThePointerIsOnIt) {
  ScrollBar* bar = Example();
  window_OnLeftButtonDown(bar->downBtn, 4, 4, left);
  EXPECT_EQ(bar->thumbPosition, 1);
  EXPECT_TRUE(bar->delayTimer->started);
  Expire(bar->delayTimer);
  Expire(bar->repeatTimer);
  EXPECT_EQ(bar->thumbPosition, 3);
  // Leaving the arrow stops both timers but does not end the hold. When the pointer returns with
  // the button still down, repeating resumes at once, without a second half-second delay.
  window_OnMouseLeave(bar->downBtn, left);
  EXPECT_FALSE(bar->delayTimer->started);
  EXPECT_FALSE(bar->repeatTimer->started);
  window_OnMouseOver(bar->downBtn, 4, 4, left);
  EXPECT_TRUE(bar->repeatTimer->started);
  window_OnLeftButtonUp(bar->downBtn, 4, 4, 0);
  EXPECT_FALSE(bar->repeatTimer->started);
  EXPECT_EQ(bar->heldAction, Act::none);

  window_OnLeftButtonDown(bar->upBtn, 4, 4, left);
  EXPECT_EQ(bar->thumbPosition, 2);
  window_OnLeftButtonUp(bar->upBtn, 4, 4, 0);
}

TEST_F(ScrollBars, KeysStepPageAndJumpAndGoOn) {
  ScrollBar* bar = Example();
  // `hit` chooses the handler: arrows and page keys act in OnKeyHit, Home and End in OnKeyDown.
  // The last three cases leave the position alone, two because of a modifier and one because an
  // arrow key reaches OnKeyDown.
  struct Case {
    bool hit;
    KeyCode code;
    uint modifiers;
    int from, expected;
  } cases[] = {
      {true, KeyCode::down, 0, 10, 11},     {true, KeyCode::right, 0, 10, 11},
      {true, KeyCode::up, 0, 10, 9},        {true, KeyCode::left, 0, 10, 9},
      {true, KeyCode::pageDown, 0, 10, 15}, {true, KeyCode::pageUp, 0, 10, 5},
      {false, KeyCode::home, 0, 10, 0},     {false, KeyCode::end, 0, 10, 90},
      {true, KeyCode::down, keyCtrl, 10, 10}, {false, KeyCode::end, keyShift, 10, 10},
      {false, KeyCode::down, 0, 10, 10},
  };
  for (const Case& c : cases) {
    bar->SetThumbPosition(c.from);
    uint key = KeyValue(c.code, c.modifiers);
    bool goOn = c.hit ? window_OnKeyHit(bar, key, 0) : window_OnKeyDown(bar, key, 0);
    // True even when the key has moved the bar, so the key goes on to whoever handles it next.
    EXPECT_TRUE(goOn);
    EXPECT_EQ(bar->thumbPosition, c.expected) << int(c.code) << " " << c.modifiers;
  }
}

TEST_F(ScrollBars, AHundredMillionPositionsPlaceAndDragTheThumbWithoutOverflow) {
  ScrollBar* bar = Example();
  bar->SetTotal(100000009);
  ASSERT_EQ(bar->range, 100000000);
  bar->SetThumbPosition(99999999);
  // 68 x 99999999 is about 6.8 billion, beyond a 32-bit int, so the product has to be formed in a
  // wider type. Dragging multiplies the other way round and meets the same limit.
  EXPECT_EQ(bar->thumbStart, 16 + 68);
  bar->SetThumbPosition(50000000);
  EXPECT_EQ(bar->thumbStart, 16 + 34);
  bar->SetThumbPosition(0);
  DragThumb(bar, 0, 68);
  EXPECT_EQ(bar->thumbPosition, 99999999);
  // The total becomes 2000000000 + 10 - 1, still below the 32-bit limit of 2147483647.
  bar->SetRange(2000000000);
  EXPECT_EQ(bar->range, 2000000000);
  bar->Action(Act::end, 0, 0);
  EXPECT_EQ(bar->thumbStart, 16 + 68);
}

TEST_F(ScrollBars, AWindowsOwnBarFollowsItsStyleAndScrollsItsChildren) {
  Window* page = Place(ScrollingClass(), root, 20, 20, 150, 100, white);
  ASSERT_TRUE(page->Create());
  Window* content = Place(class_Window, page, 10, 10, 50, 300, 0x00FF00);
  ASSERT_TRUE(content->Create());
  ASSERT_EQ(page->sbv, nullptr);

  // The bar exists only while the style asks for it: sbv is null before this call and again after
  // the flag is cleared at the end.
  SetFlag(page, "hasVertScroll", true);
  auto* bar = static_cast<ScrollBar*>(page->sbv);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->bits.Has(ScrollBarBits::window));
  EXPECT_TRUE(bar->IsVertical());
  EXPECT_TRUE(bar->style.Has(WindowBits::nonClient));
  EXPECT_TRUE(bar->style.Has(WindowBits::inactive));
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(page->clientSize.w, 150 - 16);
  EXPECT_EQ(bar->seen, 100);
  // The content starts at 10 and is 300 high, so the page's whole is 310 high. With 100 seen, the
  // last position is 210.
  EXPECT_EQ(bar->total, 310);
  EXPECT_EQ(bar->lineStep, 8) << "the window's line step";
  EXPECT_EQ(bar->position.x, 150 - 16);
  EXPECT_EQ(bar->size.h, 100);

  int contentTop = content->absPosition.y;
  EXPECT_TRUE(bar->Action(Act::down, 0, 0));
  EXPECT_EQ(page->scroll.y, 8);
  EXPECT_EQ(content->absPosition.y, contentTop - 8);
  EXPECT_EQ(scrolled, std::vector<std::string>{"v 2 8"});
  // The wheel and Ctrl+Up and Down reach the window's vertical bar.
  struct Key {
    uint key;
    int scrollY;
  } keys[] = {{KeyValue(KeyCode::wheelDown), 32}, {KeyValue(KeyCode::down, keyCtrl), 40},
              {KeyValue(KeyCode::wheelUp), 16}, {KeyValue(KeyCode::up, keyCtrl), 8}};
  for (const Key& k : keys) {
    // False, unlike the handler called directly on a bar: the page has used the key for scrolling,
    // and it goes no further.
    EXPECT_FALSE(DispatchKey(page, window_OnKeyHit.vid, k.key, 0)) << k.key;
    EXPECT_EQ(page->scroll.y, k.scrollY) << k.key;
  }
  // The window's own scrolling goes through its bar.
  SetScrollPosition(page, 0, 500);
  EXPECT_EQ(bar->thumbPosition, 210);
  EXPECT_EQ(page->scroll.y, 210);

  SetFlag(page, "snapVertScroll", true);
  EXPECT_TRUE(bar->GetSnap());
  SetScrollLineStep(page, 8, 12);
  EXPECT_EQ(bar->lineStep, 12);

  SetFlag(page, "hasVertScroll", false);
  EXPECT_EQ(page->sbv, nullptr);
  EXPECT_EQ(page->clientSize.w, 150);
}

TEST_F(ScrollBars, ABarPaintsItsTrackButtonsThumbAndTheHeldPart) {
  ScrollBar* bar = Example();
  root->Update(nullptr);
  Pass();
  struct Case {
    int x, y;
    uint color;
    const char* what;
  } cases[] = {
      {8, 60, track, "the track"},
      {8, 24, face, "the thumb's face"},
      {5, 16, white, "the thumb's raised top edge"},
      {15, 24, black, "the thumb's dark right edge"},
      {2, 4, face, "the up arrow's face"},
      {2, 112, face, "the down arrow's face"},
  };
  for (const Case& c : cases) EXPECT_EQ(At(bar, c.x, c.y), c.color) << c.what;

  // Held below the thumb, the track from the thumb's middle down darkens.
  window_OnMouseOver(bar, 8, 90, 0);
  window_OnLeftButtonDown(bar, 8, 90, left);
  Pass();
  EXPECT_EQ(At(bar, 8, 90), held);
  EXPECT_EQ(At(bar, 8, 99), held) << "down to the down arrow";
  // The press has paged to position 5, which moves the thumb's start from 16 to 16 + 68 x 5 / 90 =
  // 19. That is why y 17 now shows bare track where the thumb was before.
  EXPECT_EQ(At(bar, 8, 17), track) << "not above the thumb";
  window_OnLeftButtonUp(bar, 8, 90, 0);
  Pass();
  EXPECT_EQ(At(bar, 8, 90), track);

  // Disabled, the bar shows no thumb.
  bar->SetDisabled(true);
  Pass();
  // The middle of where the thumb would be, so finding the track's color there means that no thumb
  // was painted.
  EXPECT_EQ(At(bar, 8, bar->thumbStart + 8), track);
}

TEST_F(ScrollBars, TheSquareBetweenAWindowsTwoBarsIsFilled) {
  Window* page = Place(ScrollingClass(), root, 20, 20, 150, 100, white);
  // Both bits are set before Create, so the bars come with the window. The 400 x 400 content is
  // larger than the page in both directions, which gives each bar something to scroll.
  page->style.Set(WindowBits::hasHorzScroll | WindowBits::hasVertScroll, true);
  ASSERT_TRUE(page->Create());
  ASSERT_TRUE(Place(class_Window, page, 10, 10, 400, 400, 0x00FF00)->Create());
  ASSERT_NE(page->sbh, nullptr);
  ASSERT_NE(page->sbv, nullptr);
  EXPECT_TRUE(page->sbh->IsVisible());
  EXPECT_TRUE(page->sbv->IsVisible());
  root->Update(nullptr);
  Pass();
  // The bars leave a client of 150 - 16 = 134 by 100 - 16 = 84, so the 16-pixel square starts at
  // (134, 84) and this is its middle.
  EXPECT_EQ(At(page, 134 + 8, 84 + 8), face);
  EXPECT_EQ(At(page, 60, 84 + 8), track) << "the horizontal bar's track";
}

}  // namespace
