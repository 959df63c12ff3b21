// Activation on the recording platform interface: who is told, in which
// order (the window losing the focus before the one taking it, each with its
// active chain and its master), the chain up to the root, inactive and
// interim windows, modal masters, refusals; the caret, the z-order and the
// platform's share.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gui/WindowActivation.h"
#include "gui/WindowStates.h"
#include "tests/support/gui_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using ovrin::test::events;
using ovrin::test::platform;

namespace {

using Events = std::vector<std::string>;

// The handlers below are plain functions and cannot reach the fixture, so the desktop they name
// and the two sets they obey live at namespace scope. SetUp sets all three afresh for each test.
Window* desktop = nullptr;
std::set<std::string> refusing;  // answer false to OnActivate
std::set<std::string> stopping;  // clear goOnWithActivation

// The desktop is told apart by its address before the text is looked at, so it is named whatever
// its own text is. A null window gives "-", as for the other window when nobody takes over.
std::string Name(const Window* window) {
  if (!window) return "-";
  if (window == desktop) return "desktop";
  return window->text ? window->text : "?";
}

// The call is logged before refusal is looked up, so a refusing window still shows in the expected
// events, without the NotifyActivate that would follow an acceptance.
bool OnActivate(Window* window, bool active, Window* other, bool32* goOn, bool) {
  events.push_back(Name(window) + ".OnActivate(" + (active ? "true," : "false,") + Name(other) +
                   ")");
  // Stopping and refusing are separate answers: a window named only in `stopping` clears the flag
  // and still returns true.
  if (stopping.count(Name(window))) *goOn = false;
  return !refusing.count(Name(window));
}

// Logs the master first and the window whose state changed second. The master is the desktop for X
// and Y, the parent for their children and X for the dialog D.
bool NotifyActivate(Window* master, Window* window, bool active, Window*) {
  events.push_back(Name(master) + ".NotifyActivate(" + Name(window) +
                   (active ? ",true)" : ",false)"));
  return true;
}

// Two top-level windows, X with x1 and x2 and Y with y1 and y2, created in
// that order: Y has the focus, at y2; X's focus rests at x2.
struct Tree {
  Window *X, *x1, *x2, *Y, *y1, *y2;
};

// Each window made here belongs to one class whose handlers write to `events`. A test builds
// windows, clears the log, makes one change, then compares the log with the state read back
// through Focus() and Actives().
class Activation : public test::GuiFixture {
 public:  // the table's steps reach the tree through the fixture
  Class* logging = nullptr;
  Tree t{};

  // The handlers are filled in before any window of the class is made. The sets are cleared
  // because they outlive a fixture: a name left by a test that ended early would make a window of
  // the next one refuse.
  void SetUp() override {
    GuiFixture::SetUp();
    logging = DeclareInterface(nullptr, "ActivationWindow", "ovrin::gui::Window", module).cls;
    WindowBodies bodies;
    bodies.OnActivate = OnActivate;
    bodies.NotifyActivate = NotifyActivate;
    ClassRegistration{logging}.Fill(bodies);
    StartGui();
    desktop = gui->desktop;
    refusing.clear();
    stopping.clear();
  }

  // Makes a window without creating it, so that a whole tree can be put together first and then
  // created through its root. It takes a reference of its own and notes the window in `held`.
  Window* New(const char* name, Window* parent = nullptr, uint style = 0) {
    auto* window = static_cast<Window*>(oInstance_New(logging));
    oInstance_IncRef(window);
    held.push_back(window);
    window->SetTextProperty(name);
    // The bits are added to those the window already has, and before SetParent, which thus sees
    // the window with its final style.
    window->style.value |= style;
    if (parent) window->SetParent(parent);
    return window;
  }

  Window* Open(const char* name, Window* parent = nullptr, uint style = 0) {
    Window* window = New(name, parent, style);
    EXPECT_TRUE(window->Create()) << name;
    return window;
  }

  // The children are made in the order 1, 2, which leaves the focus of each window at its second
  // child. The rows below count on this for X too, where x2 is told it loses the focus to x1.
  void BuildTree() {
    t.X = New("X");
    t.x1 = New("x1", t.X);
    t.x2 = New("x2", t.X);
    ASSERT_TRUE(t.X->Create());
    t.Y = New("Y");
    t.y1 = New("y1", t.Y);
    t.y2 = New("y2", t.Y);
    ASSERT_TRUE(t.Y->Create());
    ASSERT_EQ(Focus(), "Y>y2");
    ASSERT_EQ(Actives(), "Y y2");
  }

  // The focus chain from the desktop down.
  std::string Focus() const {
    std::string chain;
    // Follows the activeChild links and ignores the active flags, while Actives() reads the flags
    // and ignores the links. The two can differ: when y1 refuses, the links still say "Y>y2" but
    // y2's flag is already clear, so Actives() gives "Y".
    for (Window* w = desktop->activeChild; w; w = w->activeChild)
      chain += (chain.empty() ? "" : ">") + Name(w);
    return chain;
  }

  // Every window of the desktop's subtree whose active flag is set.
  std::string Actives() const {
    std::string names;
    // A std::function, because the lambda has to call itself by name. A window is listed before
    // its children, which gives "Y y2", and the walk also enters windows that are not active, so a
    // flag left set below one of them would show.
    std::function<void(Window*)> walk = [&](Window* parent) {
      for (Window* w = parent->FirstChild(); w; w = w->next) {
        if (w->active) names += (names.empty() ? "" : " ") + Name(w);
        walk(w);
      }
    };
    walk(desktop);
    return names;
  }

  // The second argument is the new state. The fourth and fifth are true here; the test of the
  // platform's share passes false for both and expects no ActivateRootWindow call.
  static bool ActivateLikeTheMethod(Window* window) {
    return ActivateWindow(window, true, true, true, true, nullptr, nullptr);
  }
};

TEST_F(Activation, WhoIsToldInWhichOrder) {
  struct Case {
    const char* name;
    // Brings the fresh tree into the row's starting state, or is null when BuildTree's own state
    // will do. What it logs is dropped before `act` runs.
    std::function<void(Activation*)> prepare;
    std::function<bool(Activation*)> act;
    bool result;
    Events told;
    const char* focus;
    const char* actives;
  } cases[] = {
      // Disabled, it still takes the focus the program gives it: only input passes it by.
      {"a disabled sibling: the one losing the focus first",
       [](Activation* f) { f->t.y1->SetDisabled(true); },
       [](Activation* f) { return ActivateLikeTheMethod(f->t.y1); },
       true,
       {"y2.OnActivate(false,y1)", "Y.NotifyActivate(y2,false)", "y1.OnActivate(true,y2)",
        "Y.NotifyActivate(y1,true)"},
       "Y>y1",
       "Y y1"},
      {"a control of an inactive window: its window follows, up to the root",
       nullptr,
       [](Activation* f) { return ActivateLikeTheMethod(f->t.x1); },
       true,
       {"x2.OnActivate(false,x1)", "X.NotifyActivate(x2,false)", "x1.OnActivate(true,x2)",
        "X.NotifyActivate(x1,true)",
        // X takes the desktop's focus from Y, whose chain goes down with it.
        "Y.OnActivate(false,X)", "desktop.NotifyActivate(Y,false)", "y2.OnActivate(false,X)",
        "Y.NotifyActivate(y2,false)", "X.OnActivate(true,Y)", "desktop.NotifyActivate(X,true)",
        "x1.OnActivate(true,Y)", "X.NotifyActivate(x1,true)"},
       "X>x1",
       "X x1"},
      {"the window that already has the focus: nobody",
       nullptr,
       [](Activation* f) { return ActivateLikeTheMethod(f->t.y2); },
       true,
       {},
       "Y>y2",
       "Y y2"},
      {"deactivating the active window: its chain keeps its links",
       nullptr,
       [](Activation* f) {
         // No window takes over, so the other window is null and shows as "-" in both OnActivate
         // events. The desktop is left without an active child, which makes Focus() empty.
         return ActivateWindow(f->t.Y, false, true, true, true, nullptr, nullptr);
       },
       true,
       {"Y.OnActivate(false,-)", "desktop.NotifyActivate(Y,false)", "y2.OnActivate(false,-)",
        "Y.NotifyActivate(y2,false)"},
       "",
       ""},
      {"an inactive control never takes the focus",
       [](Activation* f) { f->Open("i", f->t.Y, WindowBits::inactive); },
       [](Activation* f) { return ActivateLikeTheMethod(f->t.Y->LastChild()); },
       true,
       {},
       "Y>y2",
       "Y y2"},
      {"the children of an inactive window are not told",
       [](Activation* f) {
         // Only the bar has the inactive bit; the item inside it is an ordinary window. Activating
         // the item still answers true, yet logs nothing and leaves the focus at y2.
         Window* bar = f->Open("bar", f->t.Y, WindowBits::inactive);
         f->Open("item", bar);
       },
       [](Activation* f) { return ActivateLikeTheMethod(f->t.Y->LastChild()->FirstChild()); },
       true,
       {},
       "Y>y2",
       "Y y2"},
      {"a modal dialog activates its master first",
       [](Activation* f) {
         // D has no parent, only a master, and is reached later as X's modalSlave. Y is activated
         // again at the end, so the step under test must first bring X up from Y and then hand
         // over from X to D: X is told true and then false.
         Window* dialog = f->New("D", nullptr, WindowBits::modal);
         dialog->SetMaster(f->t.X);
         ASSERT_TRUE(dialog->Create());
         ActivateLikeTheMethod(f->t.Y);
       },
       [](Activation* f) { return ActivateLikeTheMethod(f->t.X->modalSlave); },
       true,
       {"Y.OnActivate(false,X)", "desktop.NotifyActivate(Y,false)", "y2.OnActivate(false,X)",
        "Y.NotifyActivate(y2,false)", "X.OnActivate(true,Y)", "desktop.NotifyActivate(X,true)",
        "x2.OnActivate(true,Y)", "X.NotifyActivate(x2,true)", "X.OnActivate(false,D)",
        "desktop.NotifyActivate(X,false)", "x2.OnActivate(false,D)", "X.NotifyActivate(x2,false)",
        "D.OnActivate(true,X)", "X.NotifyActivate(D,true)"},
       "D",
       "D"},
      {"an open interim window closes before the focus moves",
       [](Activation* f) {
         // The pop-up is activated while y2 keeps its active flag, so the step under test has two
         // windows to tell: P goes down first, then y2 gives way to y1.
         Window* popup = f->Open("P", f->t.Y, WindowBits::interim);
         ActivateLikeTheMethod(popup);
         ASSERT_EQ(guiApp->interimWindow, popup);
       },
       [](Activation* f) { return ActivateLikeTheMethod(f->t.y1); },
       true,
       {"P.OnActivate(false,y1)", "Y.NotifyActivate(P,false)", "y2.OnActivate(false,y1)",
        "Y.NotifyActivate(y2,false)", "y1.OnActivate(true,y2)", "Y.NotifyActivate(y1,true)"},
       "Y>y1",
       "Y y1"},
      {"a refusing window keeps its flag clear and the focus stays",
       [](Activation*) { refusing.insert("y1"); },
       [](Activation* f) { return ActivateLikeTheMethod(f->t.y1); },
       false,
       {"y2.OnActivate(false,y1)", "Y.NotifyActivate(y2,false)", "y1.OnActivate(true,y2)"},
       "Y>y2",
       "Y"},
      {"the window losing the focus can stop the change before the other hears of it",
       [](Activation*) { stopping.insert("y2"); },
       [](Activation* f) { return ActivateLikeTheMethod(f->t.y1); },
       false,
       {"y2.OnActivate(false,y1)"},
       "Y>y2",
       "Y y2"},
  };
  for (const Case& c : cases) {
    BuildTree();
    if (c.prepare) c.prepare(this);
    // Building the tree and preparing the row activate windows too; without this their events
    // would stand before the expected ones.
    events.clear();
    EXPECT_EQ(c.act(this), c.result) << c.name;
    EXPECT_EQ(events, c.told) << c.name;
    EXPECT_EQ(Focus(), c.focus) << c.name;
    EXPECT_EQ(Actives(), c.actives) << c.name;
    EXPECT_EQ(guiApp->interimWindow, nullptr) << c.name;
    // Emptied before the windows are destroyed, so that no handler refuses or stops a change while
    // they go down or while the next row's tree is built.
    refusing.clear();
    stopping.clear();
    // A modal dialog goes down with its master.
    t.X->Destroy(0);
    // With both roots gone, the next BuildTree finds none of this row's windows on the desktop,
    // where its checks of Focus() and Actives() would otherwise meet them.
    t.Y->Destroy(0);
  }
}

// Follows the caret through the SetCaret calls on the recording platform, counted from the clear
// below: 1 shown for y1, 2 hidden for y2, 3 shown for y1 again, 4 hidden when y1 is destroyed.
TEST_F(Activation, TheActiveWindowWithACaretOwnsItAndGivesItUpWhenDeactivated) {
  BuildTree();
  const sys::Size size{60, 40}, room{200, 100};
  t.Y->SetSize(&room);  // the caret lies inside what the parent shows
  t.y1->SetSize(&size);
  // Size and position are written straight to the fields while y1 is not active; it is the
  // activation that puts the caret on the platform.
  t.y1->caretSize = 12;
  t.y1->caretPos = {2, 3};
  platform.calls.clear();
  ActivateLikeTheMethod(t.y1);
  EXPECT_EQ(guiApp->caretOwner, t.y1);
  EXPECT_TRUE(guiApp->caretShown);
  ASSERT_EQ(platform.Count("SetCaret"), 1);

  ActivateLikeTheMethod(t.y2);
  EXPECT_EQ(guiApp->caretOwner, nullptr);
  EXPECT_FALSE(guiApp->caretShown);
  EXPECT_EQ(platform.Count("SetCaret"), 2);  // hidden

  // Going down, the caret window hides the caret; a parent with a caret of
  // its own takes it over once no window has one.
  ActivateLikeTheMethod(t.y1);
  ASSERT_EQ(guiApp->caretOwner, t.y1);
  t.Y->caretSize = 14;
  t.y1->Destroy(0);
  EXPECT_FALSE(guiApp->caretShown);
  EXPECT_EQ(platform.Count("SetCaret"), 4);
  EXPECT_EQ(guiApp->caretOwner, nullptr);
  // While y2 was still there, y1's end left the caret without an owner even though Y had a caret
  // size. With y2 gone as well, Y becomes the owner.
  t.y2->Destroy(0);
  EXPECT_EQ(guiApp->caretOwner, t.Y);
}

TEST_F(Activation, AnActivatedWindowRisesBelowTheStayOnTopOnesAndIsTheNextToTakeOver) {
  BuildTree();
  Open("y3", t.Y);
  Window* pin = Open("pin", t.Y, WindowBits::stayOnTop);
  // Lists the children from first to last, which is from the bottom of the z-order to the top,
  // with a blank after each name.
  auto order = [&] {
    std::string names;
    for (Window* w = t.Y->FirstChild(); w; w = w->next) names += Name(w) + " ";
    return names;
  };
  ASSERT_EQ(order(), "y1 y2 y3 pin ");
  // From "y1 y2 y3 pin", raising y2 gives "y1 y3 y2 pin" and raising y1 then gives "y3 y2 y1 pin":
  // each goes to the top of the ordinary windows, just below the pin.
  ActivateLikeTheMethod(t.y2);
  ActivateLikeTheMethod(t.y1);
  EXPECT_EQ(order(), "y3 y2 y1 pin ");
  ActivateLikeTheMethod(pin);
  EXPECT_EQ(order(), "y3 y2 y1 pin ");
  // Going away, the focus returns to the one activated before.
  ActivateLikeTheMethod(t.y1);
  // The windows were activated in the order y2, y1, pin, y1. Hiding y1 therefore gives the focus
  // to the pin, and destroying the pin gives it to y2, as the hidden y1 is passed over.
  t.y1->SetVisible(false);
  EXPECT_EQ(t.Y->activeChild, pin);
  pin->Destroy(0);
  EXPECT_EQ(t.Y->activeChild, t.y2);
}

TEST_F(Activation, ARootAsksThePlatformForTheForegroundUnlessThePlatformActivatedIt) {
  BuildTree();
  struct Case {
    const char* name;
    std::function<bool(Tree&)> act;
    // Expected number of ActivateRootWindow calls. Activating the control x1 costs one call, made
    // for its root.
    int platformCalls;
    const char* focus;
  } cases[] = {
      {"a control of another root", [](Tree& t) { return ActivateLikeTheMethod(t.x1); }, 1, "X>x1"},
      {"without root activation",
       [](Tree& t) { return ActivateWindow(t.X, true, true, false, false, nullptr, nullptr); }, 0,
       "X>x2"},
      {"reported by the platform",
       [](Tree& t) { return HandleSystemStateChange(t.X, true, true, t.X, t.Y); }, 0, "X>x2"},
  };
  for (const Case& c : cases) {
    // The rows share one tree, and the first leaves X's focus at x1. Activating x2 and then y2
    // puts both windows back, without which the later rows could not end at "X>x2".
    ActivateLikeTheMethod(t.x2);
    ActivateLikeTheMethod(t.y2);
    ASSERT_EQ(Focus(), "Y>y2") << c.name;
    platform.calls.clear();
    EXPECT_TRUE(c.act(t)) << c.name;
    EXPECT_EQ(platform.Count("ActivateRootWindow"), c.platformCalls) << c.name;
    EXPECT_EQ(Focus(), c.focus) << c.name;
  }
}

// Logs the parent, the client it now has and the client it had before; the last two are the same
// when the focus went to a window that is no client.
void OnActivateClient(Window* window, Window* client, Window* previous) {
  events.push_back(Name(window) + ".OnActivateClient(" + Name(client) + "," + Name(previous) + ")");
}

TEST_F(Activation, AParentKeepsItsActiveClientAndHearsOfEachChange) {
  Window* frame = New("M");
  Window* c1 = New("c1", frame, WindowBits::isActiveClient);
  Window* c2 = New("c2", frame, WindowBits::isActiveClient);
  Window* tool = New("tool", frame);
  WindowBodies hearsItsClients;
  hearsItsClients.OnActivateClient = OnActivateClient;
  // The handler is filled into this one instance, so the frame logs its client changes while the
  // other windows of the same class do not.
  FillInstance(frame, hearsItsClients);
  ASSERT_TRUE(frame->Create());
  // Of the two clients the one made last is the active client, while the focus is at the tool,
  // made last of all: the two are kept apart from the start.
  ASSERT_EQ(frame->activeClient, c2);
  ASSERT_EQ(frame->activeChild, tool);
  auto clientEvents = [] {
    Events only;
    for (const std::string& e : events)
      if (e.find("OnActivateClient") != std::string::npos) only.push_back(e);
    return only;
  };
  events.clear();
  // The previous client reported is c2, although the tool had the focus just before.
  ActivateLikeTheMethod(c1);
  EXPECT_EQ(frame->activeClient, c1);
  EXPECT_EQ(clientEvents(), (Events{"M.OnActivateClient(c1,c2)"}));
  events.clear();
  ActivateLikeTheMethod(tool);  // a tool takes the focus, the client stays
  EXPECT_EQ(frame->activeClient, c1);
  EXPECT_EQ(clientEvents(), (Events{"M.OnActivateClient(c1,c1)"}));
  events.clear();
  c1->Destroy(0);  // the client before it takes over
  EXPECT_EQ(frame->activeClient, c2);
  EXPECT_EQ(frame->activeChild, tool);
  EXPECT_EQ(clientEvents(), (Events{"M.OnActivateClient(c2,c1)"}));
}

// Each row puts one document or none in the maximized state, sets the focus, then activates a
// document and lists which windows are maximized. In the first row d1 takes the state over and d2
// keeps it; in the second d1 loses it, since the tool had the focus.
TEST_F(Activation, ADocumentTakesOverTheMaximizedStateOfTheOneBefore) {
  const uint document = WindowBits::isActiveClient | WindowBits::hasMaximize;
  struct Case {
    const char* name;
    const char* maximizedBefore;  // "" for none
    const char* focusBefore;
    const char* activated;
    const char* maximizedAfter;
  } cases[] = {
      {"the focused document is maximized", "d2", "d2", "d1", "d1 d2"},
      {"a maximized document behind a normal focused one goes back", "d1", "tool", "d2", ""},
      {"none is maximized", "", "d2", "d1", ""},
  };
  for (const Case& c : cases) {
    Window* frame = New("M");
    Window* windows[] = {New("d1", frame, document), New("d2", frame, document),
                         New("tool", frame)};
    ASSERT_TRUE(frame->Create()) << c.name;
    auto named = [&](const std::string& name) -> Window* {
      for (Window* w : windows)
        if (Name(w) == name) return w;
      return nullptr;
    };
    // The state is set before the focus is moved, so the activation of `focusBefore` already runs
    // with that document maximized.
    if (*c.maximizedBefore) SetState(named(c.maximizedBefore), maximized, false, 0);
    ActivateLikeTheMethod(named(c.focusBefore));
    ActivateLikeTheMethod(named(c.activated));
    std::string after;
    for (Window* w : windows)
      if (w->state == maximized) after += (after.empty() ? "" : " ") + Name(w);
    EXPECT_EQ(after, c.maximizedAfter) << c.name;
    frame->Destroy(0);
  }
}

// The platform's report that the owner of an open pop-up lost or took the
// foreground leaves the pop-up and its owner as they are.
TEST_F(Activation, ThePlatformLeavesAPopUpsOwnerAlone) {
  BuildTree();
  Window* popup = New("P", nullptr, WindowBits::interim);
  // The pop-up has no parent and is tied to the tree only through its master y1, whose root is Y.
  // That is how its own deactivation below reaches Y.
  popup->SetMaster(t.y1);
  ASSERT_TRUE(popup->Create());
  ASSERT_EQ(guiApp->interimWindow, popup);
  events.clear();
  EXPECT_TRUE(HandleSystemStateChange(t.Y, true, true, t.Y, nullptr));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(guiApp->interimWindow, popup);
  // The pop-up's own deactivation takes its owner's root with it.
  EXPECT_TRUE(HandleSystemStateChange(popup, false, true, popup, nullptr));
  EXPECT_EQ(guiApp->interimWindow, nullptr);
  EXPECT_FALSE(t.Y->active);
}

}  // namespace
