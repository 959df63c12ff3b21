// Key events of a root window dispatched through the active chain on the
// recording platform interface: Tab cycling in construction order, hot keys,
// the default control and the window's own handlers, and the scroll keys of
// a window without scroll bars.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/Key.h"
#include "gui/WindowKeys.h"
#include "gui/WindowRedraw.h"
#include "tests/support/gui_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using ovrin::test::events;
using ovrin::test::platform;

namespace {

// Upper-case hexadecimal without a prefix, so 0x1F gives "1F". The eight digits of a 32-bit key
// and the closing zero fit in the 16 bytes.
std::string KeyText(uint key) {
  char text[16];
  snprintf(text, sizeof text, "%X", key);
  return text;
}

// Returning true leaves the key unconsumed, so the dispatch goes on to the next handler.
bool LogKeyDown(Window* window, uint key, com::unichar) {
  events.push_back(std::string(window->text) + ".OnKeyDown " + KeyText(key));
  return true;
}

bool LogKeyUp(Window* window, uint key, com::unichar) {
  events.push_back(std::string(window->text) + ".OnKeyUp " + KeyText(key));
  return true;
}

// Logs like LogKeyDown but returns false, which consumes the key and keeps it from the handlers
// that would come after.
bool ConsumeKeyDown(Window* window, uint key, com::unichar ch) {
  LogKeyDown(window, key, ch);
  return false;
}

// The key handlers a test binds to one window alone; a null one leaves the
// class's handler in place.
WindowBodies KeyHandlers(decltype(WindowBodies::OnKeyDown) onKeyDown,
                         decltype(WindowBodies::OnKeyUp) onKeyUp = nullptr) {
  WindowBodies bodies;
  bodies.OnKeyDown = onKeyDown;
  bodies.OnKeyUp = onKeyUp;
  return bodies;
}

const uint tab = KeyValue(KeyCode::tab), shiftTab = KeyValue(KeyCode::tab, keyShift),
           enter = KeyValue(KeyCode::enter);

// Keys are always sent to the form, which passes them down its chain of active children. The tests
// then read the focus, the returned value and the log of handler calls.
class KeyDispatchTest : public test::GuiFixture {
 protected:
  Window* form = nullptr;

  void SetUp() override {
    GuiFixture::SetUp();
    RegisterClasses();
    StartGui();
    // The form is made but not yet created, so a test can still set its styles, hot keys and
    // children before CreateAll.
    form = NewWindow("form");
  }

  // Window classes a test needs, declared before the application applies its skin.
  virtual void RegisterClasses() {}

  // The logging handlers are bound to this one window, not to its class. The name becomes the
  // window's text, by which the log tells the controls apart.
  Window* Control(const char* name, Window* parent) {
    Window* control = NewWindow(name, parent);
    FillInstance(control, KeyHandlers(LogKeyDown, LogKeyUp));
    return control;
  }

  // List parents before their children. The order also decides the focus, since the last control
  // created and shown ends up active; whatever creation logged is cleared.
  void CreateAll(std::initializer_list<Window*> windows) {
    for (Window* window : windows) ASSERT_TRUE(window->Create());
    events.clear();
  }

  // False means that some handler consumed the key, true that none did.
  bool KeyDown(uint key) { return DispatchKey(form, window_OnKeyDown.vid, key, 0); }
  bool KeyUp(uint key) { return DispatchKey(form, window_OnKeyUp.vid, key, 0); }

  // Looks only at the form's direct children. When the focus is inside a group this gives the
  // group's name, and the control within it is the group's activeChild.
  std::string Focus() { return form->activeChild ? form->activeChild->text : "none"; }
};

TEST_F(KeyDispatchTest, TabWalksTheControlsInTheOrderTheyWereMadeAndShiftTabBack) {
  form->style.Set(WindowBits::tabCycle, true);
  Window* a = Control("a", form);
  Window* b = Control("b", form);
  Window* c = Control("c", form);
  CreateAll({form, a, b, c});
  ASSERT_EQ(Focus(), "c");  // the last one created and shown
  std::vector<std::string> forward;
  for (int i = 0; i < 3; i++) {
    EXPECT_FALSE(KeyDown(tab));  // consumed
    // Starting from "c", the first Tab wraps round to "a", so three presses visit each control
    // once and end where they began.
    forward.push_back(Focus());
  }
  EXPECT_EQ(forward, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(KeyDown(shiftTab));
  EXPECT_EQ(Focus(), "b");
  // The focused control saw each key before the form cycled.
  EXPECT_EQ(events.front(), "c.OnKeyDown " + KeyText(tab));

  b->SetDisabled(true);  // skipped
  EXPECT_FALSE(KeyDown(tab));
  EXPECT_EQ(Focus(), "c");
  EXPECT_FALSE(KeyDown(tab));
  EXPECT_EQ(Focus(), "a");
}

// A control that waits for a modal child is passed over while that child has
// the focus, so Tab can leave the modal child.
TEST_F(KeyDispatchTest, TabFromAModalChildPassesOverTheControlItBlocks) {
  form->style.Set(WindowBits::tabCycle, true);
  Window* a = Control("a", form);
  Window* modal = Control("modal", form);
  Window* owner = Control("owner", form);
  Window* c = Control("c", form);
  // The modal style and the master are set before creation, and creating the window is what makes
  // it the owner's modalSlave, as checked below.
  modal->style.Set(WindowBits::modal, true);
  modal->SetMaster(owner);
  CreateAll({form, a, modal, owner, c});
  ASSERT_EQ(owner->modalSlave, modal);
  ASSERT_EQ(Focus(), "c");
  std::vector<std::string> walk;
  for (int i = 0; i < 4; i++) {
    EXPECT_FALSE(KeyDown(tab));
    walk.push_back(Focus());
  }
  // From "c" the walk wraps to "a" and then "modal". The next in order is "owner", which waits for
  // "modal", so the walk goes on to "c" and wraps again.
  EXPECT_EQ(walk, (std::vector<std::string>{"a", "modal", "c", "a"}));
}

TEST_F(KeyDispatchTest, TabLeavesTheFocusWhereItIsOutsideATabCyclingWindow) {
  Window* a = Control("a", form);
  Window* b = Control("b", form);
  CreateAll({form, a, b});
  // Without tabCycle on the form nobody consumes the Tab, so it comes back as true.
  EXPECT_TRUE(KeyDown(tab));
  EXPECT_EQ(Focus(), "b");
}

TEST_F(KeyDispatchTest, TabOnTheLastControlOfANestedGroupMovesOnInTheEnclosingOne) {
  form->style.Set(WindowBits::tabCycle, true);
  Window* first = Control("first", form);
  Window* group = Control("group", form);
  // The group cycles by itself as well, so a Tab inside it is the group's to handle until its last
  // control is reached.
  group->style.Set(WindowBits::tabCycle, true);
  Window* inner1 = Control("inner1", group);
  Window* inner2 = Control("inner2", group);
  Window* last = Control("last", form);
  CreateAll({form, first, group, inner1, inner2, last});
  ASSERT_FALSE(KeyDown(tab));  // from "last" round to "first"
  ASSERT_EQ(Focus(), "first");
  ASSERT_FALSE(KeyDown(tab));  // into the group, at its first control
  EXPECT_EQ(Focus(), "group");
  // Entering by Tab starts at the group's first control, although inner2 was created after it and
  // was active until then.
  EXPECT_EQ(group->activeChild, inner1);
  ASSERT_FALSE(KeyDown(tab));
  EXPECT_EQ(group->activeChild, inner2);
  ASSERT_FALSE(KeyDown(tab));  // past the group's last control
  // The group does not wrap to inner1; at its end the form's own cycle takes over and moves to the
  // next control after the group.
  EXPECT_EQ(Focus(), "last");
}

TEST_F(KeyDispatchTest, AHotKeyActivatesItsWindowUnlessItIsHiddenOrDisabled) {
  const uint altB = KeyValue(PredefinedKey::altB);
  Window* a = Control("a", form);
  Window* b = Control("b", form);
  b->SetHotKey(altB);
  CreateAll({form, a, b});
  Activate(a);
  ASSERT_EQ(Focus(), "a");

  struct Case {
    const char* name;
    bool disabled, hidden;
    bool consumed;
    const char* focus;
  } cases[] = {
      {"enabled and shown", false, false, true, "b"},
      {"disabled", true, false, false, "a"},
      {"hidden", false, true, false, "a"},
  };
  for (const Case& k : cases) {
    // The first case leaves the focus on "b", so each case starts by giving it back to "a". Both
    // flags are set each time, which undoes those of the case before.
    Activate(a);
    b->SetDisabled(k.disabled);
    b->SetVisible(!k.hidden);
    events.clear();
    EXPECT_EQ(!KeyDown(altB), k.consumed) << k.name;
    EXPECT_EQ(Focus(), k.focus) << k.name;
    // The window does not hear Alt+B itself but the special hotKey code, and only when the hot key
    // was accepted.
    bool heard = std::find(events.begin(), events.end(),
                           "b.OnKeyDown " + KeyText(KeyValue(KeyCode::hotKey))) != events.end();
    EXPECT_EQ(heard, k.consumed) << k.name;
  }
}

TEST_F(KeyDispatchTest, EnterPressesTheDefaultControlAndItsReleaseGivesTheFocusBack) {
  Window* edit = Control("edit", form);
  Window* ok = Control("ok", form);
  ok->SetIsDefault(true);
  CreateAll({form, edit, ok});
  // Creation left the focus on "ok". It has to be elsewhere for the press to move it and the
  // release to bring it back.
  Activate(edit);
  ASSERT_EQ(form->defaultControl, ok);
  ASSERT_EQ(Focus(), "edit");
  // The press moves the focus to "ok", which hears the defaultKey code in place of Enter. The
  // control that had the focus is remembered for the release.
  EXPECT_FALSE(KeyDown(enter));
  EXPECT_EQ(Focus(), "ok");
  EXPECT_NE(std::find(events.begin(), events.end(),
                      "ok.OnKeyDown " + KeyText(KeyValue(KeyCode::defaultKey))),
            events.end());
  EXPECT_FALSE(KeyUp(enter));
  EXPECT_EQ(Focus(), "edit");
  // Cleared once the focus is back, so a later release of Enter moves nothing.
  EXPECT_EQ(form->activeBeforeDefault, nullptr);

  // A disabled default control is passed by.
  ok->SetDisabled(true);
  events.clear();
  EXPECT_TRUE(KeyDown(enter));
  EXPECT_EQ(Focus(), "edit");
  // With the default control disabled, Enter goes to the focused control as an ordinary key and
  // comes back unconsumed.
  EXPECT_EQ(events, (std::vector<std::string>{"edit.OnKeyDown " + KeyText(enter)}));
}

TEST_F(KeyDispatchTest, TheActiveChildConsumesBeforeTheWindowsOwnHandler) {
  Window* a = Control("a", form);
  FillInstance(form, KeyHandlers(LogKeyDown));
  CreateAll({form, a});
  const uint x = KeyValue(KeyCode::x);
  // Both handlers return true, so the key passes from the active child to the form and then back
  // to the caller.
  EXPECT_TRUE(KeyDown(x));
  EXPECT_EQ(events, (std::vector<std::string>{"a.OnKeyDown " + KeyText(x),
                                              "form.OnKeyDown " + KeyText(x)}));
  events.clear();
  // Replaces the handler of "a" alone. Its false ends the dispatch, so the form's handler is not
  // called.
  FillInstance(a, KeyHandlers(ConsumeKeyDown));
  EXPECT_FALSE(KeyDown(x));
  EXPECT_EQ(events, (std::vector<std::string>{"a.OnKeyDown " + KeyText(x)}));
}

// A window without scroll bars still hears the wheel and Ctrl+arrow keys,
// and nothing reaches a bar it does not have.
TEST_F(KeyDispatchTest, ScrollKeysOfAWindowWithoutScrollBarsGoOnUnconsumed) {
  FillInstance(form, KeyHandlers(LogKeyDown));
  CreateAll({form});
  // The case needs a form without a vertical bar; with one, the bar would take these keys.
  ASSERT_EQ(form->sbv, nullptr);
  for (uint key : {KeyValue(KeyCode::wheelUp), KeyValue(KeyCode::wheelDown),
                   KeyValue(KeyCode::up, keyCtrl), KeyValue(KeyCode::pageDown, keyCtrl)}) {
    events.clear();
    EXPECT_TRUE(KeyDown(key)) << KeyText(key);
    EXPECT_EQ(events, (std::vector<std::string>{"form.OnKeyDown " + KeyText(key)}));
  }
}

std::vector<std::string> barActions;

// Keeps the action's number and the position as text, such as "2 0", and leaves out the key.
bool RecordBarAction(Window*, int action, int position, uint) {
  barActions.push_back(std::to_string(action) + " " + std::to_string(position));
  return true;
}

// With a stand-in for the scroll bar control, bound as the scroll bars' Action.
class ScrollingKeyDispatchTest : public KeyDispatchTest {
 protected:
  Class* scrollBar = nullptr;

  // Runs from SetUp before StartGui, so the scroll bar class exists by the time the application
  // starts.
  void RegisterClasses() override {
    ClassRegistration bar =
        DeclareInterface(nullptr, "ovrin::gui::controls::ScrollBar", "ovrin::gui::Window", module);
    // The text declares the method to the runtime and must agree with the C++ body: the action is
    // an enumeration there and arrives here as an int.
    bar.Method("Action",
               "bool Action(ovrin::gui::controls::ScrollBarAction action, int position, "
               "ovrin::gui::Key key)",
               RecordBarAction);
    RegisterRedraw(module);
    scrollBar = bar.cls;
    // The list is global, so lines from an earlier test are dropped here.
    barActions.clear();
  }
};

TEST_F(ScrollingKeyDispatchTest, TheScrollBarsBringTheFocusIntoViewAndTakeTheScrollKeys) {
  form->style.Set(WindowBits::tabCycle, true);
  // The form is 100 high, so "top" at y 10 to 29 is in view, while "below" at y 300 to 319 lies
  // outside.
  const sys::Size formSize{200, 100}, controlSize{20, 20};
  form->SetSize(&formSize);
  Window* top = Control("top", form);
  Window* below = Control("below", form);
  for (auto [control, y] : {std::pair{top, 10}, std::pair{below, 300}}) {
    const sys::Point at{10, y};
    control->SetPosition(&at);
    control->SetSize(&controlSize);
  }
  CreateAll({form, top, below});
  auto* bar = static_cast<Window*>(oInstance_New(scrollBar));
  // The bar is not created as a child of the form but hung into sbv by hand, so the test keeps its
  // own reference until the end.
  oInstance_IncRef(bar);
  form->sbv = bar;
  // "top" is already in view, so activating it asks nothing of the bar, and the one action found
  // after the Tab belongs to "below".
  Activate(top);
  ASSERT_FALSE(KeyDown(tab));
  ASSERT_EQ(Focus(), "below");
  // Its bottom edge meets the client area's.
  EXPECT_EQ(barActions,
            (std::vector<std::string>{"5 " + std::to_string(320 - form->clientSize.h)}));
  barActions.clear();
  // The bar's Action consumes Ctrl+Down, so here the key returns false, where a form without bars
  // returns true.
  EXPECT_FALSE(KeyDown(KeyValue(KeyCode::down, keyCtrl)));
  EXPECT_EQ(barActions, (std::vector<std::string>{"2 0"}));
  // The form lets go of the bar before the reference is dropped, so it is not left with a pointer
  // to a freed object.
  form->sbv = nullptr;
  oInstance_DecRef(bar);
}

TEST_F(KeyDispatchTest, EscapeOrEnterEndsAMoveAndReachesNoHandler) {
  FillInstance(form, KeyHandlers(LogKeyDown));
  CreateAll({form});
  for (uint key : {KeyValue(KeyCode::escape), enter, KeyValue(KeyCode::keyPadEnter)}) {
    // Each of the three keys ends the move, so it is started again for the next one.
    gui->windowMoving = form;
    events.clear();
    EXPECT_FALSE(KeyDown(key)) << KeyText(key);
    EXPECT_EQ(gui->windowMoving, nullptr) << KeyText(key);
    EXPECT_TRUE(events.empty()) << KeyText(key);
  }
}

TEST_F(KeyDispatchTest, ASlotNumberBeyondTheTableIsRefusedNotCalled) {
  Window* a = Control("a", form);
  FillInstance(form, KeyHandlers(LogKeyDown));
  CreateAll({form, a});
  ASSERT_EQ(Focus(), "a");
  // Valid slots run from 0 to size - 1, so size itself is the first to be refused. 0xFFFFFFFF
  // would be -1 as a signed number and would pass a signed comparison with the size.
  const uint size = static_cast<uint>(form->_class->vTblSize);
  for (uint slot : {size, size + 1000, 0x10000000u, 0xFFFFFFFFu}) {
    // A refused slot comes back as true, like a key that nobody consumed, and no handler is
    // called.
    EXPECT_TRUE(DispatchKey(form, slot, KeyValue(KeyCode::x), 'x')) << slot;
    EXPECT_TRUE(events.empty()) << slot;
  }
}

TEST_F(KeyDispatchTest, AnInactiveRootIgnoresKeys) {
  FillInstance(form, KeyHandlers(LogKeyDown));
  CreateAll({form});
  // Set after creation, so the form is otherwise complete and its handler bound; the style alone
  // keeps the key from it.
  form->style.Set(WindowBits::inactive, true);
  EXPECT_TRUE(KeyDown(KeyValue(KeyCode::x)));
  EXPECT_TRUE(events.empty());
}

}  // namespace
