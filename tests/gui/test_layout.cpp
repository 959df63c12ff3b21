// Anchors: their text forms both ways, and the boxes the layout resolves
// from them (sides, relative sides, centring, cascading, tiling, limits,
// refusals and the text-mode grid).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "gui/Anchor.h"
#include "gui/WindowLayout.h"
#include "gui/WindowRedraw.h"
#include "tests/support/gui_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gui;
using ovrin::bool32;
namespace sys = ovrin::sys;

namespace {

// The inner braces set the distance. The relative builders start it at 0 and assign percent
// afterwards, because the initialiser does not reach that field.
AnchorValue Offset(int distance) { return {anchorOffset, {distance}}; }
AnchorValue Relative(float fraction) {
  AnchorValue value{anchorRelative, {0}};
  value.percent = fraction;
  return value;
}
// A side without an anchor can still carry a distance, which then shifts the window from the
// centre: None(5) puts a 100 wide window in a 300 wide parent at 105 instead of 100.
AnchorValue None(int distance = 0) { return {anchorNone, {distance}}; }
// Belongs in the near side, left or top, and places the window by a fraction measured from the
// centre.
AnchorValue MiddleRelative(float fraction) {
  AnchorValue value{anchorMiddleRelative, {0}};
  value.percent = fraction;
  return value;
}
// Cascade and tiling are asked for through the left side alone; the tests pass a plain offset as
// top, and the arrangement decides y all the same.
AnchorValue Arranged(AnchorValueType type) { return {type, {0}}; }

Anchor Sides(AnchorValue left, AnchorValue top, AnchorValue right = None(),
             AnchorValue bottom = None()) {
  // Value-initialised before the sides are filled in, as some tests compare whole anchors byte by
  // byte.
  Anchor anchor{};
  anchor.left = left;
  anchor.top = top;
  anchor.right = right;
  anchor.bottom = bottom;
  return anchor;
}

// Holds a place and an extent, unlike sys::Box, whose right and bottom are the last pixels inside
// it.
struct Box {
  int x, y, w, h;
  bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.x << ", " << b.y << ", " << b.w << " x " << b.h << ")";
}

// Shared by the handlers below and the tests. The bodies are plain functions without a test
// object, so the switches live at namespace level and SetUp puts them back before each test.
bool refuseSize = false, refuseMove = false;
sys::Size decorations{0, 0};

// Returning false refuses the change. Neither handler touches the values it is given, so a changed
// box after a refusal comes from the layout itself.
bool OnResizing(Window*, int* w, int* h) { return !refuseSize; }
bool OnMoving(Window*, int*, int*, int, int) { return !refuseMove; }
// Adds to what the caller passes in rather than replacing it.
void GetDecorationsSize(Window*, sys::MinMaxValue* w, sys::MinMaxValue* h) {
  *w += decorations.w;
  *h += decorations.h;
}

// What the framed windows hear of their layout, by caption.
std::vector<std::string> notices;
// Lets one test act from inside OnResize. Its lambda captures that test's locals by reference, so
// it must be dropped before another test runs, which SetUp does.
std::function<void(Window*)> onResize;

std::string Caption(const Window* window) { return window->text ? window->text : "?"; }
void OnResize(Window* window, int w, int h) {
  // Recorded before the hook runs, so notices caused by the hook follow the one that set it off.
  notices.push_back(Caption(window) + ".OnResize " + std::to_string(w) + "x" + std::to_string(h));
  if (onResize) onResize(window);
}
void OnPosition(Window* window, int x, int y, int w, int h) {
  notices.push_back(Caption(window) + ".OnPosition " + std::to_string(x) + "," +
                    std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h));
}
// The breadth a visible bar takes from the client area: 200 becomes 184.
int ScrollBarBreadth() { return 16; }

// The anchor types alone, over the root type's generic conversions.
class AnchorText : public ovrin::test::RuntimeFixture {
 protected:
  char text[dataStringSize];

  void SetUp() override {
    RuntimeFixture::SetUp();
    InitializeDataTypes1(app);
    InitializeDataTypes(app);
    // Registering the anchor types imports this slot by its declaration, so the declaration has to
    // be in place before RegisterModule_Anchor.
    auto* parser = reinterpret_cast<Method*>(classRoot->methods.FindString("OnGetDataFromString"));
    ASSERT_NE(parser, nullptr);
    parser->dataTypeString =
        ovrin::sys::CopyString("bool typed_object&::OnGetDataFromString(char * string)");
    RegisterModule_Anchor(module);
  }
  void TearDown() override {
    UnregisterModule_Anchor(module);
    RuntimeFixture::TearDown();
  }

  std::string TextOf(const char* type, const void* value) {
    bool32 needClass = true;
    // Emptied first, so text left by an earlier value cannot pass for the result of this one.
    text[0] = 0;
    char* result = DataType{oSystem_FindClass(module, type)}.OnGetString(value, text, nullptr,
                                                                         &needClass);
    return result ? result : "<null>";
  }
};

class Layout : public ovrin::test::GuiFixture {
 protected:
  Class* framed = nullptr;
  Window* parent = nullptr;

  // The window and skin bodies are filled in before StartGui and before the first window is made,
  // so that no window exists without its handlers. The notices and the hook are cleared at the
  // same time.
  void SetUp() override {
    GuiFixture::SetUp();
    RegisterModule_Anchor(module);
    refuseSize = refuseMove = false;
    decorations = {0, 0};
    framed = DeclareInterface(nullptr, "FramedWindow", "TestWindow", module).cls;
    WindowBodies bodies;
    bodies.OnResizing = OnResizing;
    bodies.OnMoving = OnMoving;
    bodies.GetDecorationsSize = GetDecorationsSize;
    bodies.OnResize = OnResize;
    bodies.OnPosition = OnPosition;
    ClassRegistration{framed}.Fill(bodies);
    SkinBodies skin;
    skin.VerticalSBW = ScrollBarBreadth;
    skin.HorizontalSBH = ScrollBarBreadth;
    ClassRegistration{testSkin}.Fill(skin);
    notices.clear();
    onResize = nullptr;
    StartGui();
    parent = NewWindow("parent");
    // Written straight into the field. The parent is never created in the resolving tests, which
    // need just the area that the anchors are measured against.
    parent->clientSize = {300, 200};
  }
  void TearDown() override {
    UnregisterModule_Anchor(module);
    GuiFixture::TearDown();
  }

  // Has no caption, so its notices would begin with "?".
  Window* Child() { return Framed(nullptr, parent); }

  // A window that hears its layout, under `in` (the desktop for none).
  Window* Framed(const char* name, Window* in = nullptr) {
    auto* window = static_cast<Window*>(oInstance_New(framed));
    // The test takes its own reference before the window joins a parent and keeps the pointer in
    // held, as for windows it makes by hand.
    oInstance_IncRef(window);
    held.push_back(window);
    if (name) window->SetTextProperty(name);
    if (in) window->SetParent(in);
    return window;
  }

  // Goes through the registered property, so the setter runs and lays the window out again.
  // Assigning window->anchor directly changes the field and nothing else.
  void SetAnchorProperty(Window* window, const Anchor& anchor) {
    SetProperty(oClass_FindProperty(class_Window, "anchor", module), window, &anchor);
  }

  static Box BoxOf(const Window* window) {
    return {window->position.x, window->position.y, window->size.w, window->size.h};
  }

  // Computes the box without applying it: the window's own position and size stay as they are, so
  // one window can serve many cases. The client flag says for both directions whether size means
  // the client area or the whole window.
  Box Resolve(Window* window, const Anchor& anchor, sys::Size size, bool client = false) {
    Box box{};
    SizeAnchor sizeAnchor{size, client, client};
    ResolveLayoutBox(window, anchor, sizeAnchor, &box.x, &box.y, &box.w, &box.h);
    return box;
  }
};

// ---- Text forms ----

TEST_F(AnchorText, SideValuesPrintAsDistancesOrFractions) {
  // A whole fraction keeps its point, "1.0", because the point is what makes the parser read a
  // fraction and not a distance. A value without an anchor prints nothing, even when it holds a
  // distance.
  const struct {
    AnchorValue value;
    const char* text;
  } cases[] = {
      {Offset(12), "12"}, {Offset(-3), "-3"},     {Relative(0.5f), "0.5"},
      {Relative(1.0f), "1.0"}, {Relative(0.25f), "0.25"}, {None(7), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf("ovrin::gui::AnchorValue", &c.value), c.text);
}

TEST_F(AnchorText, SideValuesParseAsFractionsWithAPointElseDistances) {
  const struct {
    const char* text;
    bool result;
    AnchorValueType type;
    int distance;
    float percent;
  } cases[] = {
      {"0.25", true, anchorRelative, 0, 0.25f},
      {"12", true, anchorOffset, 12, 0},
      {"0x10", true, anchorOffset, 16, 0},
      {"", false, anchorNone, 0, 0},
      {"abc", false, anchorOffset, 99, 0},  // nothing read: the value stays
  };
  Class* type = oSystem_FindClass(module, "ovrin::gui::AnchorValue");
  for (const auto& c : cases) {
    // Starts from a value that no case produces, which separates the two failures: empty text
    // returns false but resets the value to no anchor, while unreadable text returns false and
    // leaves 99 in place.
    AnchorValue value = Offset(99);
    EXPECT_EQ(DataType{type}.OnGetDataFromString(&value, c.text), c.result) << c.text;
    EXPECT_EQ(value.type, c.type) << c.text;
    if (c.type == anchorRelative)
      EXPECT_FLOAT_EQ(value.percent, c.percent) << c.text;
    else
      EXPECT_EQ(value.distance, c.distance) << c.text;
  }
}

TEST_F(AnchorText, AnchorTextNamesTheSidesThatSaySomething) {
  // A near side that is centred, by distance or by fraction, prints as horz or vert instead of
  // left or top. A side with neither an anchor nor a distance is left out, so the fully centred
  // anchor prints as empty text.
  const struct {
    Anchor anchor;
    const char* text;
  } cases[] = {
      {Sides(Offset(10), Offset(5), Relative(0.25f)), "left = 10, top = 5, right = 0.25"},
      {Sides(MiddleRelative(0.1f), Offset(0)), "horz = 0.1, top = 0"},
      {Sides(None(4), None(), None(), Offset(3)), "horz = 4, bottom = 3"},
      {Sides(None(), None(-2)), "vert = -2"},
      {Sides(None(), None()), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf("ovrin::gui::Anchor", &c.anchor), c.text);
}

TEST_F(AnchorText, AnchorTextParsesBackToTheSameAnchor) {
  Class* type = oSystem_FindClass(module, "ovrin::gui::Anchor");
  for (const char* textForm : {"left = 10, top = 5, right = 0.25", "horz = 0.1, top = 0",
                               "horz = 4, bottom = 3", "left = 0.5, top = 2, bottom = 8"}) {
    // Each side starts out set, so the parser has to clear the ones that the text leaves out. A
    // leftover right = 1 would show up when the anchor is printed again.
    Anchor anchor = Sides(Offset(1), Offset(1), Offset(1), Offset(1));
    ASSERT_TRUE(DataType{type}.OnGetDataFromString(&anchor, textForm)) << textForm;
    EXPECT_EQ(TextOf("ovrin::gui::Anchor", &anchor), textForm);
  }
}

// ---- Resolving ----

TEST_F(Layout, SidesGivePlaceAndSize) {
  Window* window = Child();
  parent->clientSize = {300, 200};
  // With both sides given, the size is what remains: 300 - 10 - 10 = 280. With the far side alone,
  // the place follows from the size: 300 - 10 - 50 = 240, or 300 - 75 - 50 = 175 for a quarter.
  // Centring halves each number separately, so a width of 101 gives 150 - 50 = 100, where halving
  // the difference would give 99. Sides that cross, 300 - 200 - 200, leave a width of 1.
  const struct {
    Anchor anchor;
    sys::Size size;
    Box box;
  } cases[] = {
      {Sides(Offset(10), Offset(20), Offset(10), Offset(30)), {0, 0}, {10, 20, 280, 150}},
      {Sides(Offset(4), Offset(6)), {50, 40}, {4, 6, 50, 40}},
      {Sides(None(), None(), Offset(10), Offset(5)), {50, 40}, {240, 155, 50, 40}},
      {Sides(None(), None(), Relative(0.25f), None()), {50, 40}, {175, 80, 50, 40}},
      {Sides(None(), None()), {101, 41}, {100, 80, 101, 41}},          // centred, integer halves
      {Sides(None(5), None(-5)), {100, 40}, {105, 75, 100, 40}},       // off the centre
      {Sides(MiddleRelative(0.0f), None()), {101, 41}, {100, 80, 101, 41}},
      {Sides(Relative(0.1f), Offset(0), Relative(0.1f)), {0, 10}, {30, 0, 240, 10}},
      {Sides(Offset(200), Offset(0), Offset(200)), {0, 10}, {200, 0, 1, 10}},  // at least 1
  };
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_EQ(Resolve(window, cases[i].anchor, cases[i].size), cases[i].box) << "case " << i;
}

TEST_F(Layout, RelativeSidesRoundHalfAwayFromZero) {
  Window* window = Child();
  parent->clientSize = {301, 200};
  // Half of 301 is 150.5, which goes to 151, and its negative goes to -151. Rounding by adding a
  // half and cutting off would give -150 for the second.
  EXPECT_EQ(Resolve(window, Sides(Relative(0.5f), Offset(0)), {10, 10}).x, 151);
  EXPECT_EQ(Resolve(window, Sides(Relative(-0.5f), Offset(0)), {10, 10}).x, -151);
}

TEST_F(Layout, SizesStayWithinTheClientLimitsAndDecorationsAdd) {
  Window* window = Child();
  decorations = {6, 26};
  window->minClientSize = {20, 20};
  window->maxClientSize = {100, 100};
  // The skin's minimum counts per direction and beside the client minimum, the larger of the two
  // winning: 60 against 20 for the width, 20 against 3 for the height.
  window->skinMinSize = {60, 3};
  // The client width of 30 is raised to 60 and the decorations add 6, giving 66; the height of 30
  // is within its limits and gives 30 + 26 = 56.
  EXPECT_EQ(Resolve(window, Sides(Offset(0), Offset(0)), {30, 30}, true), (Box{0, 0, 66, 56}));
  // Both directions are cut to the client maximum of 100 before the decorations are added.
  EXPECT_EQ(Resolve(window, Sides(Offset(0), Offset(0)), {500, 500}, true), (Box{0, 0, 106, 126}));
  // Here the size is that of the whole window, yet the limits still apply to the client part, so
  // the result is 60 + 6 by 20 + 26.
  EXPECT_EQ(Resolve(window, Sides(Offset(0), Offset(0)), {10, 10}), (Box{0, 0, 66, 46}));
  // The minimum of a client raised to the skin's holds in the client units.
  window->minClientSize = {0, 0};
  EXPECT_EQ(Resolve(window, Sides(Offset(0), Offset(0)), {1, 1}, true), (Box{0, 0, 66, 29}));
}

TEST_F(Layout, RefusedResizingKeepsTheClientSizeAndRefusedMovingThePlace) {
  Window* window = Child();
  window->clientSize = {33, 44};
  window->position = {7, 8};
  refuseSize = true;
  // The two refusals are independent. A refused size falls back to the current client size while
  // the place still follows the anchor, and a refused move does the reverse.
  EXPECT_EQ(Resolve(window, Sides(Offset(1), Offset(2)), {90, 90}), (Box{1, 2, 33, 44}));
  refuseSize = false;
  refuseMove = true;
  EXPECT_EQ(Resolve(window, Sides(Offset(1), Offset(2)), {90, 90}), (Box{7, 8, 90, 90}));
}

TEST_F(Layout, CascadeStepsAcrossTheParent) {
  parent->clientSize = {640, 480};
  Window* window = Child();
  // Each window takes four fifths of the parent, 512 x 384, which leaves 128 x 96 to step across.
  // Five steps of 25.6 and 19.2 use that up, so index 6 starts again at the corner. The step is
  // multiplied before it is cut to an integer: index 5 lands on 128, not on 5 * 25 = 125.
  const struct {
    int index;
    Box box;
  } cases[] = {
      {0, {0, 0, 512, 384}},
      {1, {25, 19, 512, 384}},
      {5, {128, 96, 512, 384}},
      {6, {0, 0, 512, 384}},
      {7, {25, 19, 512, 384}},  // G = 6, steps 25.6 and 19.2
  };
  for (const auto& c : cases) {
    window->arrangeIndex = c.index;
    EXPECT_EQ(Resolve(window, Sides(Arranged(anchorCascade), Offset(0)), {0, 0}), c.box) << c.index;
  }
}

TEST_F(Layout, TilingFiveWindowsFillsTwoColumns) {
  parent->clientSize = {300, 300};
  Window* window = Child();
  // Told after the child joined: the parent counts its clients as they come.
  parent->numShownClients = 5;
  // Five windows make two columns, and the odd one goes to the last column: two rows of 150, then
  // three of 100. For this count both tilings give the same boxes.
  const Box vertical[] = {
      {0, 0, 150, 150}, {0, 150, 150, 150},                          // first column in halves
      {150, 0, 150, 100}, {150, 100, 150, 100}, {150, 200, 150, 100},  // second in thirds
  };
  const Box horizontal[] = {
      {0, 0, 150, 150}, {0, 150, 150, 150},
      {150, 0, 150, 100}, {150, 100, 150, 100}, {150, 200, 150, 100},
  };
  for (int i = 0; i < 5; i++) {
    window->arrangeIndex = i;
    EXPECT_EQ(Resolve(window, Sides(Arranged(anchorVTiled), Offset(0)), {0, 0}), vertical[i]) << i;
    EXPECT_EQ(Resolve(window, Sides(Arranged(anchorHTiled), Offset(0)), {0, 0}), horizontal[i]) << i;
  }
  // A minimized client leaves its row free and no longer counts.
  parent->numMinimized = 1;
  // Four windows remain, two to a column. The height they share is 300 - 24 = 276, so index 3 is
  // the second row of the second column, at 138 and 138 high.
  window->arrangeIndex = 3;
  EXPECT_EQ(Resolve(window, Sides(Arranged(anchorVTiled), Offset(0)), {0, 0}),
            (Box{150, 138, 150, 138}));
}

TEST_F(Layout, TextModeSnapsToTheCharacterGrid) {
  gui->textMode = true;
  parent->clientSize = {640, 480};
  Window* window = Child();
  const struct {
    Anchor anchor;
    sys::Size size;
  } cases[] = {
      {Sides(Offset(13), Offset(21)), {77, 35}},
      {Sides(Relative(0.33f), Relative(0.33f), Offset(9), Offset(5)), {0, 0}},
      {Sides(None(), None()), {101, 41}},
      {Sides(Arranged(anchorCascade), Offset(0)), {0, 0}},
      {Sides(Offset(-13), Offset(-21)), {9, 17}},
  };
  for (const auto& c : cases) {
    // The arrange index matters to the cascade, whose fractional steps would otherwise fall
    // between cells.
    for (int index : {0, 3, 7}) {
      window->arrangeIndex = index;
      Box box = Resolve(window, c.anchor, c.size);
      // The remainder of a negative multiple is 0 as well, so the check also holds for boxes left
      // of or above the parent.
      EXPECT_EQ(box.x % 8, 0) << box;
      EXPECT_EQ(box.w % 8, 0) << box;
      EXPECT_EQ(box.y % 16, 0) << box;
      EXPECT_EQ(box.h % 16, 0) << box;
    }
  }
  // Rounds towards minus infinity: cutting towards zero would give -8 and move the window to the
  // right.
  EXPECT_EQ(SnapDown(-13, 8), -16);
  EXPECT_EQ(SnapDown(13, 8), 8);
  EXPECT_EQ(SnapDown(16, 16), 16);
}

TEST_F(Layout, AWindowWithoutAParentTakesItsAnchorAsGiven) {
  auto* window = static_cast<Window*>(oInstance_New(framed));
  oInstance_IncRef(window);
  held.push_back(window);
  // A window without a parent is otherwise laid out on the desktop, so this has to go too for
  // there to be no area to measure against.
  gui->desktop = nullptr;
  EXPECT_EQ(Resolve(window, Sides(Offset(3), Offset(4)), {50, 60}), (Box{3, 4, 50, 60}));
}

// ---- The window core lays out a created tree ----

TEST_F(Layout, ChildrenFollowTheirParentsResizeOnTheirAnchors) {
  Window* top = NewWindow("top");
  sys::Size small{200, 100}, wide{300, 120};
  top->SetSize(&small);
  Window* spanned = NewWindow("spanned", top);
  // No bottom side is given, so the height comes from the size request below while the width
  // follows the parent: 200 - 20 = 180, later 300 - 20 = 280. These fields can be set directly
  // because the tree is first laid out by Create.
  spanned->anchor = Sides(Offset(10), Offset(5), Offset(10));
  spanned->sizeAnchor = {{50, 20}, false, false};
  Window* centred = NewWindow("centred", top);
  centred->anchor = Sides(None(), None());
  centred->sizeAnchor = {{40, 30}, false, false};
  Window* fixed = NewWindow("fixed", top);
  sys::Point fixedPlace{7, 8};
  sys::Size fixedSize{20, 10};
  fixed->SetPosition(&fixedPlace);
  fixed->SetSize(&fixedSize);
  ASSERT_TRUE(top->Create());
  ASSERT_TRUE(spanned->created && centred->created && fixed->created);
  // The expected boxes assume that top has no frame, so its client area must equal the size it was
  // given.
  ASSERT_EQ(top->clientSize.w, 200);
  EXPECT_EQ(BoxOf(spanned), (Box{10, 5, 180, 20}));
  EXPECT_EQ(BoxOf(centred), (Box{80, 35, 40, 30}));

  top->SetSize(&wide);
  ASSERT_EQ(top->clientSize.w, 300);
  EXPECT_EQ(BoxOf(spanned), (Box{10, 5, 280, 20}));
  // 150 - 20 = 130 and 60 - 15 = 45.
  EXPECT_EQ(BoxOf(centred), (Box{130, 45, 40, 30}));
  EXPECT_EQ(BoxOf(fixed), (Box{7, 8, 20, 10}));
  EXPECT_EQ(spanned->clientSize.w, 280);
  EXPECT_EQ(spanned->absPosition.x, top->absPosition.x + top->clientStart.x + 10);

  sys::Point moved{40, 50};
  // Moving the parent leaves each child's position as it is, since that is relative to the
  // parent's client area, but the absolute positions below it must be worked out again.
  top->SetPosition(&moved);
  EXPECT_EQ(fixed->absPosition.x, top->absPosition.x + top->clientStart.x + 7);
  EXPECT_EQ(fixed->absPosition.y, top->absPosition.y + top->clientStart.y + 8);
}

TEST_F(Layout, TopLevelWindowsArePlacedOnTheDesktopByTheirAnchors) {
  ASSERT_TRUE(ResizeDesktop(gui, 0, 0, 1024, 768, true));
  sys::Size square{400, 400}, strip{100, 50};
  Window* centred = NewWindow("centred");
  // Gets a size but neither an anchor nor a position, and a window like that ends up centred:
  // (1024 - 400) / 2 = 312 and (768 - 400) / 2 = 184.
  centred->SetSize(&square);
  Window* cornered = NewWindow("cornered");
  cornered->anchor = Sides(None(), None(), Offset(10), Offset(20));
  cornered->sizeAnchor = {strip, false, false};
  Window* placed = NewWindow("placed");
  sys::Point place{30, 40};
  placed->SetPosition(&place);
  placed->SetSize(&strip);
  // Start-up and the desktop resize make calls of their own, so the logs are emptied just before
  // the windows are created. The count of three below depends on it.
  ovrin::test::recording.calls.clear();
  ovrin::test::platform.calls.clear();
  ASSERT_TRUE(centred->Create());
  ASSERT_TRUE(cornered->Create() && placed->Create());
  EXPECT_EQ(BoxOf(centred), (Box{312, 184, 400, 400}));
  EXPECT_EQ(BoxOf(cornered), (Box{914, 698, 100, 50}));
  EXPECT_EQ(BoxOf(placed), (Box{30, 40, 100, 50}));
  // The box reaches the native window and the display of each root.
  EXPECT_EQ(ovrin::test::platform.Count("PositionRootWindow"), 3);
  // The capture takes a copy of the calls at this point, so the lambda must be made after the
  // windows are created and does not see later calls.
  auto called = [calls = DriverCalls()](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  };
  EXPECT_TRUE(called("DisplaySize 400,400"));
  EXPECT_TRUE(called("DisplayPosition 312,184"));

  // A smaller work area below a bar: the anchored windows follow it, the
  // placed one keeps its place in it.
  ASSERT_TRUE(ResizeDesktop(gui, 0, 30, 800, 570, true));
  // Positions are relative to the work area: (570 - 400) / 2 = 85, and the bar's 30 is added in
  // the absolute position, 115. The cornered window moves to 800 - 10 - 100 = 690 and 570 - 20 -
  // 50 = 500.
  EXPECT_EQ(BoxOf(centred), (Box{200, 85, 400, 400}));
  EXPECT_EQ(centred->absPosition.y, 115);
  EXPECT_EQ(BoxOf(cornered), (Box{690, 500, 100, 50}));
  EXPECT_EQ(BoxOf(placed), (Box{30, 40, 100, 50}));
  EXPECT_EQ(placed->absPosition.y, 70);
}

TEST_F(Layout, ALayoutTellsEachWindowOnceEvenWhenAHandlerLaysItOutAgain) {
  Window* top = Framed("top");
  sys::Size small{200, 100}, wide{300, 120}, settled{250, 90};
  sys::Point corner{0, 0};
  top->SetSize(&small);
  top->SetPosition(&corner);
  Window* spanned = Framed("spanned", top);
  spanned->anchor = Sides(Offset(10), Offset(5), Offset(10));
  spanned->sizeAnchor = {{50, 20}, false, false};
  ASSERT_TRUE(top->Create());
  // Creating the tree has already produced notices; the exact list below covers the resize alone.
  notices.clear();
  top->SetSize(&wide);
  // The child is told before its parent, and each window hears its size before its position. By
  // the time top's handler runs, its children are already in place.
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "spanned.OnResize 280x20", "spanned.OnPosition 10,5 280x20",
                         "top.OnResize 300x120", "top.OnPosition 0,0 300x120"}));

  // The handler's own layout is applied, but told and placed once.
  onResize = [&](Window* window) {
    // Runs from inside OnResize, so it enters the layout of a window that is still being laid out.
    // The check on the window keeps the child's notices from setting it off as well.
    if (window == top) top->SetSize(&settled);
  };
  notices.clear();
  top->SetSize(&wide);
  EXPECT_EQ(BoxOf(top), (Box{0, 0, 250, 90}));
  EXPECT_EQ(std::count(notices.begin(), notices.end(), "top.OnResize 300x120"), 1);
  // The position notice waits for the nested layout and carries the size that finally holds,
  // 250x90, not the one first asked for.
  EXPECT_EQ(notices.back(), "top.OnPosition 0,0 250x90");
}

TEST_F(Layout, AMovedChildRepaintsWhereItWasInItsParent) {
  Window* top = NewWindow("top");
  sys::Size topSize{200, 100}, childSize{20, 10};
  sys::Point topPlace{0, 0}, from{7, 8}, to{100, 50};
  top->SetSize(&topSize);
  top->SetPosition(&topPlace);
  Window* child = NewWindow("child", top);
  child->SetSize(&childSize);
  child->SetPosition(&from);
  ASSERT_TRUE(top->Create());
  ASSERT_TRUE(child->shown);
  // Creation leaves areas to repaint. They are emptied here so that what the list holds afterwards
  // comes from the move.
  top->dirty = false;
  for (Window* w : {top, child}) w->dirtyArea.Empty();
  top->dirtyBack.Empty();
  child->SetPosition(&to);
  // Box edges are inclusive: a 20 x 10 child at 7,8 ends at 26,17, and at 100,50 it ends at
  // 119,59. The point 60,30 lies between the two places and would be covered if they were merged
  // into one bounding box.
  auto covered = [&](int x, int y) {
    for (BoxItem* item = top->dirtyBack.First(); item; item = static_cast<BoxItem*>(item->next))
      if (x >= item->box.left && x <= item->box.right && y >= item->box.top && y <= item->box.bottom)
        return true;
    return false;
  };
  EXPECT_TRUE(covered(7, 8) && covered(26, 17)) << "the old place";
  EXPECT_TRUE(covered(100, 50) && covered(119, 59)) << "the new place";
  EXPECT_FALSE(covered(60, 30));
}

TEST_F(Layout, AnAnchorThatDropsASideKeepsTheExtentItSpanned) {
  Window* top = NewWindow("top");
  sys::Size topSize{300, 200};
  sys::Point topPlace{0, 0};
  top->SetSize(&topSize);
  top->SetPosition(&topPlace);
  Window* window = Framed("window", top);
  ASSERT_TRUE(top->Create() && window->created);
  const Anchor spanning = Sides(Offset(10), Offset(5), Offset(10), Offset(5));
  // When a side is dropped, the spanned extent becomes the size request, measured as the whole
  // window and no longer as the client, so the window does not jump back to the old request of 40
  // x 30. The direction that still spans keeps its old request and its flag. In "right only" the
  // kept width also decides the place: 300 - 20 - 280 = 0.
  const struct {
    const char* name;
    Anchor anchor;
    Box box;
    SizeAnchor request;
  } cases[] = {
      {"left only", Sides(Offset(10), Offset(5), None(), Offset(5)), {10, 5, 280, 190},
       {{280, 30}, false, true}},
      {"right only", Sides(None(), Offset(5), Offset(20), Offset(5)), {0, 5, 280, 190},
       {{280, 30}, false, true}},
      {"top only", Sides(Offset(10), Offset(5), Offset(10)), {10, 5, 280, 190},
       {{40, 190}, true, false}},
      // A far side wins over a near one that only centres.
      {"centring left", Sides(MiddleRelative(0.1f), Offset(5), Offset(10), Offset(5)),
       {10, 5, 280, 190}, {{280, 30}, false, true}},
      {"both kept", spanning, {10, 5, 280, 190}, {{40, 30}, true, true}},
  };
  for (const auto& c : cases) {
    SetAnchorProperty(window, spanning);
    // Set directly after the spanning anchor is in place, so each case starts with the same known
    // request and no layout runs in between. While both sides are set the request has no effect on
    // the box, as the next check shows.
    window->sizeAnchor = window->normalSizeAnchor = {{40, 30}, true, true};
    ASSERT_EQ(BoxOf(window), (Box{10, 5, 280, 190})) << c.name;
    SetAnchorProperty(window, c.anchor);
    EXPECT_EQ(BoxOf(window), c.box) << c.name;
    const SizeAnchor& kept = window->sizeAnchor;
    EXPECT_EQ(kept.size.w, c.request.size.w) << c.name;
    EXPECT_EQ(kept.size.h, c.request.size.h) << c.name;
    EXPECT_EQ(bool(kept.isClientW), bool(c.request.isClientW)) << c.name;
    EXPECT_EQ(bool(kept.isClientH), bool(c.request.isClientH)) << c.name;
    // The normal state keeps copies of the request and the anchor, and the setter has to update
    // both together with the current ones.
    EXPECT_EQ(std::memcmp(&window->normalSizeAnchor, &kept, sizeof kept), 0) << c.name;
    EXPECT_EQ(std::memcmp(&window->normalAnchor, &window->anchor, sizeof(Anchor)), 0) << c.name;
  }
  EXPECT_EQ(window->anchor.left.type, anchorOffset);
  // A centring left beside a real right is not stored as given: it becomes no anchor with distance
  // 0, so the stored anchor says what the layout really does.
  SetAnchorProperty(window, Sides(MiddleRelative(0.1f), Offset(5), Offset(10)));
  EXPECT_EQ(window->anchor.left.type, anchorNone);
  EXPECT_EQ(window->anchor.left.distance, 0);
}

TEST_F(Layout, MovePlacesTheNormalStateAndKeepsWhatWasAsked) {
  Window* top = NewWindow("top");
  sys::Size topSize{300, 200};
  top->SetSize(&topSize);
  Window* window = Framed("window", top);
  const Anchor asked = Sides(None(), None(), Offset(10), Offset(10));
  window->anchor = asked;
  window->sizeAnchor = {{50, 20}, true, true};
  ASSERT_TRUE(top->Create() && window->created);
  ASSERT_EQ(BoxOf(window), (Box{240, 170, 50, 20}));

  // Move writes the new place into the normal anchors as plain offsets from the left and top, and
  // drops the right and bottom ones. The anchor and size that were asked for stay readable as they
  // were.
  Move(window, 5, 6, 70, 30);
  EXPECT_EQ(BoxOf(window), (Box{5, 6, 70, 30}));
  EXPECT_EQ(std::memcmp(&window->anchor, &asked, sizeof asked), 0);
  EXPECT_EQ(window->sizeAnchor.size.w, 50);
  EXPECT_EQ(window->normalAnchor.left.type, anchorOffset);
  EXPECT_EQ(window->normalAnchor.right.type, anchorNone);

  // A new content size keeps the units asked for; the normal place stays.
  decorations = {6, 26};
  // The size is read as client units because the request had them, so the window becomes 40 + 6 by
  // 25 + 26. The place stays at 5,6, from the normal anchors that Move wrote, and not at the
  // corner asked for first.
  ApplyInitialSize(window, {40, 25});
  EXPECT_TRUE(window->sizeAnchor.isClientW && window->sizeAnchor.isClientH);
  EXPECT_EQ(BoxOf(window), (Box{5, 6, 46, 51}));

  // Away from the normal state only the normal anchors change.
  window->state = minimized;
  Move(window, 1, 2, 3, 4);
  EXPECT_EQ(BoxOf(window), (Box{5, 6, 46, 51}));
  EXPECT_EQ(window->normalAnchor.left.distance, 1);
}

TEST_F(Layout, ChildrenBeyondTheClientAreaMakeTheScrollAreaAndItsBar) {
  Window* top = NewWindow("top");
  sys::Size topSize{200, 100}, tall{50, 250}, small{50, 50};
  sys::Point topPlace{0, 0}, place{10, 10};
  top->SetSize(&topSize);
  top->SetPosition(&topPlace);
  // Any window serves as the bar: the layout only shows, hides and places it.
  Window* bar = NewWindow("bar", top);
  // As a non-client window the bar does not belong to the content being measured, and it starts
  // hidden so that its appearance is the work of the layout.
  bar->style.Set(WindowBits::nonClient | WindowBits::hidden, true);
  top->style.Set(WindowBits::hasVertScroll, true);
  top->sbv = bar;
  Window* content = NewWindow("content", top);
  content->style.Set(WindowBits::fixed, true);
  content->SetPosition(&place);
  content->SetSize(&tall);
  ASSERT_TRUE(top->Create());

  // The area reaches to the far edges of the content: 10 + 50 = 60 and 10 + 250 = 260. The height
  // exceeds 100, so the vertical bar appears and takes 16 from the client width. The final scroll
  // area is never narrower than the client, hence 184 and not 60.
  EXPECT_EQ(top->requestedScrollArea.w, 60);
  EXPECT_EQ(top->requestedScrollArea.h, 260);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(top->clientSize.w, 184);
  EXPECT_EQ(top->scrollArea.w, 184);
  EXPECT_EQ(top->scrollArea.h, 260);
  EXPECT_EQ(BoxOf(bar), (Box{184, 0, 0, 100}));

  // Snapped up to the vertical line step.
  SetScrollLineStep(top, 8, 16);
  top->scrollFlags.value |= ScrollFlags::snapY;
  // The same size again, given to make the layout run with the new step: 260 goes up to 17 * 16 =
  // 272.
  top->SetSize(&topSize);
  EXPECT_EQ(top->requestedScrollArea.h, 272);

  // A framed child back inside lets the scroll area and the bar go.
  content->SetSize(&small);
  // Content that fits asks for no scroll area at all, so the request is 0 and not its extent of
  // 60.
  EXPECT_EQ(top->requestedScrollArea.w, 0);
  EXPECT_EQ(top->requestedScrollArea.h, 0);
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(top->clientSize.w, 200);

  // An explicit area holds over the children; clearing it gives them the
  // say again.
  SetScrollArea(top, 0, 400, false);
  EXPECT_TRUE(top->scrollAreaSet);
  EXPECT_TRUE(bar->IsVisible());
  content->SetSize(&tall);
  EXPECT_EQ(top->requestedScrollArea.h, 400);
  // Zero in both directions is the signal to clear the explicit area, not a request for an empty
  // one. The next layout measures the child again and arrives at the snapped 272.
  SetScrollArea(top, 0, 0, false);
  EXPECT_FALSE(top->scrollAreaSet);
  top->SetSize(&topSize);
  EXPECT_EQ(top->requestedScrollArea.h, 272);
}

TEST_F(Layout, AShrinkingScrollAreaBringsTheScrollPositionBackInRange) {
  Window* top = Framed("top");
  sys::Size topSize{200, 100};
  top->SetSize(&topSize);
  Window* child = Framed("child", top);
  child->anchor = Sides(Offset(0), Offset(0));
  child->sizeAnchor = {{10, 10}, false, false};
  ASSERT_TRUE(top->Create());
  SetScrollArea(top, 0, 500, false);
  SetScrollPosition(top, 0, 300);
  ASSERT_EQ(top->scroll.y, 300);
  SetScrollArea(top, 0, 150, false);
  // 150 - 100 = 50. The children have to move along with the corrected position, so the child at 0
  // is placed at -50, and its absolute position follows.
  EXPECT_EQ(top->scroll.y, 50);  // the last position that still fills the client area
  EXPECT_EQ(child->placedPosition.y, -50);
  EXPECT_EQ(child->absPosition.y, top->absPosition.y - 50);
}

TEST_F(Layout, ExplicitScrollAreasSnapUpToTheLineSteps) {
  Window* top = NewWindow("top");
  sys::Size topSize{100, 50};
  top->SetSize(&topSize);
  ASSERT_TRUE(top->Create());
  top->scrollFlags.value = ScrollFlags::snapX | ScrollFlags::snapY;
  // Sizes go up to a multiple of the step: 21 becomes 30, while 16 with a step of 8 stays. For -5
  // the remainder is -5 and is added, giving -10. In text mode the step is first fitted to the
  // grid of 8 x 16: a step of 3 becomes 8 and one of 20 becomes 16, so 13 x 20 gives 16 x 32.
  const struct {
    bool textMode;
    int stepX, stepY, w, h;
    sys::Size area;
  } cases[] = {
      {false, 8, 10, 13, 20, {16, 20}},
      {false, 8, 10, 16, 21, {16, 30}},
      {false, 8, 10, -5, 0, {-10, 0}},  // a non-positive width moves down by its remainder
      {true, 8, 8, 13, 20, {16, 32}},    // the text grid's rows are 16 high
      {true, 3, 20, 13, 20, {16, 32}},   // steps snap down to the grid, at least one cell
  };
  for (const auto& c : cases) {
    gui->textMode = c.textMode;
    SetScrollLineStep(top, c.stepX, c.stepY);
    SetScrollArea(top, c.w, c.h, true);
    EXPECT_EQ(top->requestedScrollArea.w, c.area.w) << c.w << " x " << c.h;
    EXPECT_EQ(top->requestedScrollArea.h, c.area.h) << c.w << " x " << c.h;
    // The fitting to the grid happens when the step is used. The stored one must stay untouched,
    // or leaving text mode would not bring the original step back.
    EXPECT_EQ(top->lineStep.x, c.stepX);  // kept as given
  }
  // Without the last argument the area is taken exactly, even though both snap flags and text mode
  // are still on from the last case.
  SetScrollArea(top, 13, 20, false);
  EXPECT_EQ(top->requestedScrollArea.w, 13);
  EXPECT_TRUE(top->scrollAreaSet);
}

TEST_F(Layout, AChildsBoxesEndWhereItsParentsAreaEnds) {
  Window* top = NewWindow("top");
  sys::Size topSize{200, 100};
  sys::Point corner{0, 0};
  top->SetSize(&topSize);
  top->SetPosition(&corner);
  ASSERT_TRUE(top->Create());
  // The boxes are in the child's own coordinates with inclusive edges. A child at 150,80 in a
  // parent of 200 x 100 shows 50 x 20 pixels, so it ends at 49,19. One at -30,-5 begins at 30,5
  // and still ends at its own edge, 50 - 1 = 49.
  const struct {
    sys::Point place;
    sys::Size size;
    sys::Box box;
  } cases[] = {
      {{10, 10}, {50, 20}, {0, 0, 49, 19}},      // inside: whole
      {{150, 80}, {100, 50}, {0, 0, 49, 19}},    // over the right and bottom edges
      {{-30, -5}, {50, 20}, {30, 5, 49, 19}},    // over the left and top edges
      {{300, 10}, {50, 20}, sys::Box::Empty()},  // wholly outside: nothing
  };
  for (const auto& c : cases) {
    Window* child = NewWindow("child", top);
    child->SetPosition(&c.place);
    child->SetSize(&c.size);
    ASSERT_TRUE(child->Create());
    // The children have no frame, so the whole box and the client area are cut to the same result.
    for (const sys::Box& box : {child->box, child->clientArea}) {
      EXPECT_EQ(box.left, c.box.left) << c.place.x;
      EXPECT_EQ(box.top, c.box.top) << c.place.x;
      EXPECT_EQ(box.right, c.box.right) << c.place.x;
      EXPECT_EQ(box.bottom, c.box.bottom) << c.place.x;
    }
    // Removed before the next case, so that each child is measured against the parent without
    // siblings.
    child->Destroy(0);
  }
}

}  // namespace
