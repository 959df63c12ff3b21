// The window record and its lifecycle on the recording platform interface:
// the virtual slots in order, the notifications from creation to deletion,
// close confirmation, modal loops, the setters' effects, the caption, and the
// designer hooks that derive from the window class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gui/FormDesigner.h"
#include "gui/WindowStates.h"
#include "sys/System.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/temp_folder.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using ovrin::test::dataTypeSlots;
using ovrin::test::events;
using ovrin::test::platform;

namespace {

using Events = std::vector<std::string>;

// Ground shared by the tests below. StartGui runs in SetUp, so gui and its desktop exist before a
// test makes its first window; a test that releases gui itself also sets the global to null.
class WindowTest : public test::GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    StartGui();
  }

  // Lets go of a window the fixture holds, before the test ends.
  void Release(Window* window) {
    // The window has to be one the fixture holds, since erasing at held.end() is undefined. Its
    // entry goes before the reference does, because DecRef may delete the record and held must not
    // keep a pointer to it.
    held.erase(std::find(held.begin(), held.end(), window));
    oInstance_DecRef(window);
  }

  // Copies the log and empties it, so each expectation sees only what was recorded since the last
  // Take or events.clear(). A second call straight after returns an empty list.
  Events Take() {
    Events taken = events;
    events.clear();
    return taken;
  }
};

// ---- Slots ----

const char* const windowSlots[] = {
    "OnCreate", "OnDestroy", "OnDestroyed", "OnClose", "OnStateChange", "OnPostCreate",
    "OnMoving", "OnResizing", "OnResize", "OnPosition", "OnLoadGraphics", "OnApplyGraphics",
    "OnUnloadGraphics", "OnRedraw", "OnActivate", "OnActivateClient", "OnKeyDown", "OnKeyUp",
    "OnKeyHit", "OnSysKeyDown", "OnSysKeyUp", "OnSysKeyHit", "OnMouseOver", "OnMouseLeave",
    "OnMouseMove", "OnLeftButtonDown", "OnLeftButtonUp", "OnLeftDoubleClick",
    "OnRightButtonDown", "OnRightButtonUp", "OnRightDoubleClick", "OnMiddleButtonDown",
    "OnMiddleButtonUp", "OnMiddleDoubleClick", "OnMouseCaptureLost", "OnHScroll", "OnVScroll",
    "OnDrawOverChildren", "OnFileModified", "OnSaveFile", "GetDecorationsSize",
    "SetWindowMinimum", "SetWindowArea", "ShowDecorations", "PreShowDecorations",
    "IsMouseMoving", "IsMouseResizing", "UpdateNonClient", "SetBox", "IsInside", "IsOpaque",
    "NotifyActivate", "NotifyDestroyed", "NotifySaved"};

// Ties the list to the numbers used below: ten root slots, 0 to 9, and 54 of the window's own make
// the table size of 64.
static_assert(std::size(windowSlots) == 54, "the window has 54 virtual methods");

TEST_F(WindowTest, FiftyFourSlotsFollowTheRootSlotsInOrder) {
  // The position in windowSlots is the contract: OnCreate must sit in slot 10 and NotifySaved in
  // slot 10 + 53 = 63. A method inserted in the middle shifts every later one and fails here by
  // name.
  for (int i = 0; i < 54; i++) {
    Method* method = oClass_FindMethod(class_Window, windowSlots[i], module);
    ASSERT_NE(method, nullptr) << windowSlots[i];
    EXPECT_EQ(method->vid, 10 + i) << windowSlots[i];
    EXPECT_EQ(method->type, virtualMethod) << windowSlots[i];
  }
  EXPECT_EQ(class_Window->vTblSize, 64);
  EXPECT_STREQ(oClass_FindMethod(class_Window, "OnClose", module)->dataTypeString,
               "bool OnClose(bool parentClosing)");
  // A derived window keeps the slots and overrides by name.
  EXPECT_EQ(oClass_FindMethod(testWindow, "NotifySaved", module)->vid, 63);
}

TEST_F(WindowTest, TheSlotsWithABodyHitTestTheBoxAndLookAtOpacity) {
  Window* window = NewWindow("w");
  // The box includes its right and bottom edges, so {0, 0, 9, 4} covers 10 by 5 pixels: the point
  // 9,4 is still inside and x = 10 is the first one out.
  window->box = {0, 0, 9, 4};
  EXPECT_TRUE(window_IsInside(window, 9, 4));
  EXPECT_FALSE(window_IsInside(window, 10, 0));
  EXPECT_TRUE(window_IsOpaque(window));
  window->SetOpacity(0.5f);
  // The bit is set after SetOpacity because that call writes drawBehind itself, true only for an
  // opacity byte of 0. In the other order, 0.5 would clear it again.
  window->style.Set(WindowBits::drawBehind, true);
  EXPECT_FALSE(window_IsOpaque(window));
  int x = 3, y = 4;
  sys::MinMaxValue w = 50, h = 40, cw = 0, ch = 0;
  // Without decorations the client area is the whole window: the body copies w and h into cw and
  // ch, 50 and 40, and leaves the position as it was.
  window_SetWindowArea(window, &x, &y, &w, &h, &cw, &ch);
  EXPECT_EQ(cw, 50);
  EXPECT_EQ(ch, 40);
  EXPECT_EQ(x, 3);
}

// ---- Lifecycle ----

TEST_F(WindowTest, NotificationsFromCreationToDeletionOfASmallTree) {
  Window* top = NewWindow("top");
  Window* a = NewWindow("a", top);
  Window* b = NewWindow("b", top);
  EXPECT_EQ(a->master, top);
  ASSERT_TRUE(top->Create());
  // Creation nests. The parent's OnCreate and OnLoadGraphics come before its children are created,
  // its OnPostCreate and OnApplyGraphics after the last of them. Each new child takes the
  // activation, which is why a hears OnActivate(false) just before b hears OnActivate(true).
  EXPECT_EQ(Take(), (Events{"top.OnCreate", "top.OnLoadGraphics",
                            "a.OnCreate", "a.OnLoadGraphics", "a.OnPostCreate",
                            "a.OnApplyGraphics", "a.OnActivate(true)",
                            // The first active child activates its parent, whose
                            // chain is then told again.
                            "top.OnActivate(true)", "a.OnActivate(true)",
                            "b.OnCreate", "b.OnLoadGraphics", "b.OnPostCreate",
                            "b.OnApplyGraphics", "a.OnActivate(false)", "b.OnActivate(true)",
                            "top.OnPostCreate", "top.OnApplyGraphics"}));
  EXPECT_TRUE(top->created && a->created && b->created);
  EXPECT_EQ(top->rootWindow, top);
  EXPECT_EQ(a->rootWindow, top);
  EXPECT_EQ(top->activeChild, b);

  // The children are the top's slaves: each is asked once, as a slave.
  ASSERT_TRUE(top->Destroy(2));
  // The desktop is told through the top window's own table.
  EXPECT_EQ(Take(), (Events{"top.OnClose", "a.OnClose", "b.OnClose", "top.OnUnloadGraphics",
                            "OVRIN Application.NotifyDestroyed(top,2)", "top.OnDestroy",
                            "a.OnUnloadGraphics", "a.OnDestroy",
                            "b.OnUnloadGraphics", "b.OnDestroy"}));
  // The code given to Destroy stays on the window it was called for and can be read after the
  // window is down.
  EXPECT_EQ(top->returnCode, 2);
  EXPECT_EQ(a->returnCode, 0);  // went down with its parent, unnotified
  EXPECT_FALSE(a->created);
  // The children live on their root's platform window, so taking down the whole tree of three ends
  // a single one.
  EXPECT_EQ(platform.Count("DestroyRootWindow"), 1);

  // OnDestroyed marks the deletion of the record, not the end of its created state. Destroy sent
  // none; each comes when the fixture's reference, the last one, is dropped.
  Release(a);
  Release(b);
  Release(top);
  EXPECT_EQ(Take(), (Events{"a.OnDestroyed", "b.OnDestroyed", "top.OnDestroyed"}));
}

TEST_F(WindowTest, AMasterThatStandsHearsOfItsSlavesDestruction) {
  Window* top = NewWindow("top");
  ASSERT_TRUE(top->Create());
  Window* dialog = NewWindow("dialog");
  dialog->SetMaster(top);
  ASSERT_TRUE(dialog->Create());
  // Drops the notices of both creations, so that the log compared below starts with the
  // destruction.
  events.clear();
  // The order matters to handlers: the question comes first, then the change of activation, and
  // the master hears of the destruction after the dialog's graphics are unloaded but before its
  // OnDestroy. The 3 in that notice is the value of ok.
  ASSERT_TRUE(dialog->Destroy(ok));
  // The window activated before the dialog takes over; the dialog, already
  // going, is not told.
  EXPECT_EQ(Take(), (Events{"dialog.OnClose", "top.OnActivate(true)",
                            "dialog.OnUnloadGraphics",
                            "top.NotifyDestroyed(dialog,3)", "dialog.OnDestroy"}));
}

TEST_F(WindowTest, AChildCreatesOnlyOnceItsParentIs) {
  Window* top = NewWindow("top");
  Window* child = NewWindow("child", top);
  // Keeps the parent's Create from creating the child along with itself, so that the child's own
  // calls can be checked on both sides of the parent's creation.
  child->autoCreate = false;
  // Create answers false and leaves the child uncreated while its parent is not created; the same
  // call succeeds further down, once the parent stands.
  EXPECT_FALSE(child->Create());
  EXPECT_FALSE(child->created);
  ASSERT_TRUE(top->Create());
  EXPECT_FALSE(child->created);
  EXPECT_TRUE(child->Create());

  // Once created, a child comes back with its parent even without autoCreate.
  ASSERT_TRUE(top->Destroy(0));
  ASSERT_TRUE(top->Create());
  EXPECT_TRUE(child->created);
  EXPECT_FALSE(child->destroyed);
}

// Takes the place of OnCreate, so it has to keep the shape of that slot, a window in and a bool
// out. False refuses the creation.
bool RefuseCreate(Window*) { return false; }

TEST_F(WindowTest, AWindowThatFailsToCreateHoldsNoReferenceOnItself) {
  Window* window = NewWindow("refused");
  // Replaces the method on this one instance, found by its name; other windows of the class keep
  // their own OnCreate.
  oInstance_SetMethod(window, "OnCreate", FunctionAddress(RefuseCreate));
  EXPECT_FALSE(window->Create());
  EXPECT_FALSE(window->created);
  // The failed Create has to give back whatever reference it took. One left over would keep the
  // record alive past Release, and the OnDestroyed expected below would not arrive.
  EXPECT_EQ(window->_refCount, 1);  // the fixture's only
  events.clear();
  Release(window);
  EXPECT_EQ(Take(), (Events{"refused.OnDestroyed"}));
}

TEST_F(WindowTest, ARefusedCloseKeepsEveryWindow) {
  Window* top = NewWindow("top");
  Window* child = NewWindow("child", top);
  ASSERT_TRUE(top->Create());
  // The recorded OnClose answers with this switch. It lives outside the windows, so the test puts
  // it back to true before it ends.
  test::gui_detail::closeAnswer = false;
  EXPECT_FALSE(top->Destroy(0));
  EXPECT_TRUE(top->created && child->created);
  // A refusal also takes back the mark of a close under way; the window is in use again, as if it
  // had not been asked.
  EXPECT_FALSE(top->closing);
  test::gui_detail::closeAnswer = true;
}

TEST_F(WindowTest, AModifiedDocumentIsNotClosedUnasked) {
  Window* document = NewWindow("doc");
  document->style.Set(WindowBits::isDocument, true);
  ASSERT_TRUE(document->Create());
  // The modified mark alone stops the destruction, as nothing here makes OnClose refuse. Clearing
  // the mark lets the same call through.
  document->SetModifiedDocument(true);
  EXPECT_FALSE(document->Destroy(0));
  EXPECT_TRUE(document->created);
  document->SetModifiedDocument(false);
  EXPECT_TRUE(document->Destroy(0));
}

TEST_F(WindowTest, AModalLoopReturnsTheCodeItsWindowWasDestroyedWith) {
  Window* top = NewWindow("top");
  ASSERT_TRUE(top->Create());
  Window* dialog = NewWindow("dialog");
  dialog->SetMaster(top);
  Window* second = NewWindow("second");
  second->SetMaster(top);
  second->style.Set(WindowBits::modal, true);
  // Starts as true so that the check after the loop also fails when the callback never ran.
  bool secondCreated = true;
  Window* button = NewWindow("button");
  // The id of the pressed button becomes the dialog's return code: ButtonCloseDialog destroys the
  // dialog with it, and Modal hands the same value back.
  button->id = ok;
  // Modal returns only when its window is gone, so whatever has to happen meanwhile runs from the
  // platform's wait. The last call in here ends the loop; without it nothing in the test would.
  platform.onWait = [&] {
    EXPECT_EQ(top->modalSlave, dialog);
    // second carries the modal bit and has the same master, whose modalSlave is already dialog, so
    // its Create is refused instead of replacing the running one.
    secondCreated = second->Create();
    dialog->ButtonCloseDialog(button, 0, 0, 0);
  };
  EXPECT_EQ(dialog->Modal(), ok);
  EXPECT_FALSE(secondCreated);  // one modal window at a time on a master
  EXPECT_EQ(top->modalSlave, nullptr);
}

TEST_F(WindowTest, AModalWindowThatCannotBeCreatedAnswersCancel) {
  Window* parent = NewWindow("parent");
  parent->autoCreate = false;
  Window* dialog = NewWindow("dialog", parent);
  // The parent is not created, so the dialog's creation fails and the loop is never entered: the
  // answer is cancel and the platform is not asked to wait once.
  EXPECT_EQ(dialog->Modal(), cancel);
  EXPECT_EQ(platform.Count("Wait"), 0);
}

TEST_F(WindowTest, TheApplicationEndsTheMonitorsThreadBeforeFreeingItsLocks) {
  test::TempFolder folder("gui-monitor");
  std::string path = folder / "document.txt";
  test::WriteFileText(path, "text");
  Window* document = NewWindow("doc");
  document->SetFileName(path.c_str());
  document->fileMonitor->StartMonitoring();
  sys::Thread* thread = sys::systemState.fileMonitorThread;
  ASSERT_NE(thread, nullptr);
  // An extra reference keeps the thread object readable after the application has let go of it, so
  // that its handle can be checked below. The last line of the test gives it back.
  oInstance_IncRef(thread);
  Release(document);
  oInstance_DecRef(gui);
  // The global is cleared by hand, because releasing the application here leaves the pointer
  // behind.
  gui = nullptr;
  EXPECT_EQ(sys::systemState.fileMonitorThread, nullptr);
  EXPECT_EQ(thread->handle, nullptr);  // it ended before the mutex went
  // Only the monitor's thread is stopped; the flag that would end the whole system stays unset.
  EXPECT_FALSE(sys::systemState.systemTerminate);
  oInstance_DecRef(thread);
}

// ---- Properties ----

TEST_F(WindowTest, OpacityStoresTheTruncatedByteAndDrawBehindOnlyAtZero) {
  // The value is held between 0 and 1, multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and
  // so 127, while -1 gives 0 and 2 gives 255. The order of the cases counts, as 2.0 follows a zero
  // and so must also clear drawBehind.
  const struct {
    float value;
    int byte;
    bool drawBehind;
  } cases[] = {{0.5f, 127, false}, {0.0f, 0, true}, {-1.0f, 0, true}, {2.0f, 255, false},
               {1.0f, 255, false}};
  Window* window = NewWindow("w");
  for (const auto& c : cases) {
    window->SetOpacity(c.value);
    EXPECT_EQ(window->background.a(), c.byte) << c.value;
    EXPECT_EQ(window->style.Has(WindowBits::drawBehind), c.drawBehind) << c.value;
  }
  // The last case left the opacity byte at 255, so the stored value reads 0xFF123456.
  // GetBackground leaves that byte out and returns the colour alone.
  window->SetBackground({0x123456});
  EXPECT_EQ(window->background.value, 0xFF123456u);  // the opacity byte stays
  EXPECT_EQ(window->GetBackground().value, 0x123456u);
}

TEST_F(WindowTest, BorderStyleAndFrameButtonsKeepEachOtherConsistent) {
  Window* window = NewWindow("w");
  window->SetHasClose(true);
  EXPECT_EQ(window->GetBorderStyle(), 3);  // contour and fixed
  window->SetHasMaximize(true);
  // The link works both ways: asking for a close button gave the window a border, and taking the
  // border away takes the buttons with it, since they have no frame left to sit on.
  window->SetBorderStyle(0);
  EXPECT_FALSE(window->style.Has(WindowBits::hasClose | WindowBits::hasMaximize |
                                 WindowBits::hasMinimize));
  window->SetBorderStyle(7);
  EXPECT_EQ(window->GetBorderStyle(), 7);
}

TEST_F(WindowTest, NonClientBringsStayOnTopAndLeavesIt) {
  Window* window = NewWindow("w");
  window->SetNonClient(true);
  EXPECT_TRUE(window->style.Has(WindowBits::stayOnTop));
  // Leaving the non-client state does not undo the stay-on-top bit it brought. Code that wants an
  // ordinary window again has to clear that bit separately.
  window->SetNonClient(false);
  EXPECT_TRUE(window->style.Has(WindowBits::stayOnTop));
}

TEST_F(WindowTest, GettersThatAnswerMoreThanTheField) {
  Window* parent = NewWindow("parent");
  Window* window = NewWindow("w", parent);
  window->SetMaster(nullptr);
  EXPECT_EQ(window->master, nullptr);
  // With no master of its own the window answers with its parent, though the field stays null.
  // Code that needs to know whether a master was set has to read the field.
  EXPECT_EQ(window->GetMaster(), parent);
  window->designVisible = false;
  EXPECT_FALSE(window->GetVisible());
  window->designVisible = true;
  window->SetHotKey(33);
  EXPECT_EQ(window->GetHotKey(), 0u);  // not created
  ASSERT_TRUE(parent->Create());
  // The request made before creation left nothing behind, so it is made again now. The key is then
  // listed with the parent, and a count of 1 shows that there is just this one entry.
  window->SetHotKey(33);
  EXPECT_EQ(window->GetHotKey(), 33u);
  EXPECT_EQ(parent->hotKeys.count, 1);
  // The window's own flag is off, so the answer below can only come from its disabled parent.
  window->disabled = false;
  parent->SetDisabled(true);
  EXPECT_FALSE(window->GetIsEnabled());
}

TEST_F(WindowTest, AMasterClosingALoopIsRefused) {
  Window* a = NewWindow("a");
  Window* b = NewWindow("b");
  b->SetMaster(a);
  // b already answers to a, so this would make a loop of masters with no end to it. The call
  // changes nothing: a keeps the desktop and b stays among a's slaves.
  a->SetMaster(b);
  EXPECT_EQ(a->master, gui->desktop);
  EXPECT_EQ(a->slaves.FindLink(b) != nullptr, true);
}

TEST_F(WindowTest, StayOnTopChildrenStayAboveOrdinaryOnes) {
  Window* top = NewWindow("top");
  Window* pinned = NewWindow("pinned", top);
  pinned->SetStayOnTop(true);
  Window* plain = NewWindow("plain", top);
  // The last child is the topmost one. plain was added after pinned but is put in front of it in
  // the list, so that pinned remains last.
  EXPECT_EQ(top->LastChild(), pinned);
  EXPECT_EQ(plain->next, pinned);
  ASSERT_TRUE(top->Create());
  // Changing the bit moves a window that already stands: pinned joins the ordinary ones, and plain
  // then takes the last place.
  pinned->SetStayOnTop(false);
  plain->SetStayOnTop(true);
  EXPECT_EQ(top->LastChild(), plain);
}

TEST_F(WindowTest, InactiveWindowsLeaveTheCyclingLists) {
  Window* top = NewWindow("top");
  Window* child = NewWindow("child", top);
  EXPECT_EQ(top->childrenCycle.count, 1);
  EXPECT_EQ(top->childrenOrder.count, 1);
  child->SetInactive(true);
  EXPECT_EQ(top->childrenCycle.count, 0);
  // The link is nulled as the entry is removed, so the child keeps no pointer to a node that is
  // gone. Switching inactive off enters it in the lists again.
  EXPECT_EQ(child->cycleLink, nullptr);
  child->SetInactive(false);
  EXPECT_EQ(top->childrenOrder.count, 1);
}

TEST_F(WindowTest, AParentDeletedFirstLeavesItsChildrenWithoutDanglingLinks) {
  // Counted before either window exists. The equal count at the end shows that the list nodes
  // joining the two were freed along with the records.
  uint before = BlocksInUse();
  {
    Window* parent = NewWindow("parent");
    Window* child = NewWindow("child", parent);
    // The fixture still holds the child, so it outlives its parent. Its pointer to the parent and
    // its links into the parent's lists must be cleared here, or its own deletion would follow
    // freed memory.
    Release(parent);
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(child->cycleLink, nullptr);
    EXPECT_EQ(child->orderLink, nullptr);
    Release(child);
  }
  EXPECT_EQ(BlocksInUse(), before);
}

TEST_F(WindowTest, ReparentingACreatedWindowKeepsItsPlaceOnScreen) {
  Window* first = NewWindow("first");
  Window* second = NewWindow("second");
  sys::Size firstSize{200, 100}, secondSize{300, 200}, childSize{40, 30};
  // In first, the child stands at 20 + 150 and 10 + 60 on the desktop, that is 170,70. Measured
  // from second at 10,20 this is 160,50, the position expected after the move.
  sys::Point firstPlace{20, 10}, secondPlace{10, 20}, childPlace{150, 60};
  first->SetSize(&firstSize);
  first->SetPosition(&firstPlace);
  second->SetSize(&secondSize);
  second->SetPosition(&secondPlace);
  Window* child = NewWindow("child", first);
  child->SetSize(&childSize);
  child->SetPosition(&childPlace);
  ASSERT_TRUE(first->Create());
  ASSERT_TRUE(second->Create());
  ASSERT_TRUE(child->created);
  Anchor anchored{};
  anchored.right = {anchorOffset, {10}};
  anchored.bottom = {anchorOffset, {10}};
  child->anchor = anchored;

  child->SetParent(second);
  EXPECT_EQ(child->position.x, 160);
  EXPECT_EQ(child->position.y, 50);
  // The distances to the right and bottom sides are measured anew against the new parent, 100 and
  // 120 in place of the two tens. Kept at 10, they would pull the child away at the next layout. A
  // side without an anchor stays without one.
  EXPECT_EQ(child->anchor.right.distance, 300 - 160 - 40);
  EXPECT_EQ(child->anchor.bottom.distance, 200 - 50 - 30);
  EXPECT_EQ(child->anchor.left.type, anchorNone);
  EXPECT_EQ(child->absPosition.x, 170);  // where it was on the desktop
  EXPECT_EQ(child->absPosition.y, 70);
}

TEST_F(WindowTest, ReparentingRefusesTheWindowsOwnSubtree) {
  Window* top = NewWindow("top");
  Window* child = NewWindow("child", top);
  // Accepting this would cut both windows off from the desktop and leave each as the other's
  // parent. The refusal leaves both parents as they were.
  top->SetParent(child);
  EXPECT_EQ(top->parent, gui->desktop);
  EXPECT_EQ(child->parent, top);
}

TEST_F(WindowTest, HidingTheActiveWindowHandsActivationToTheOneBefore) {
  Window* top = NewWindow("top");
  Window* first = NewWindow("first", top);
  Window* second = NewWindow("second", top);
  ASSERT_TRUE(top->Create());
  ASSERT_EQ(top->activeChild, second);
  events.clear();
  // The hidden window hears that it lost the activation before the next one hears that it got it,
  // so no two children count themselves active at once.
  second->SetVisible(false);
  EXPECT_EQ(top->activeChild, first);
  EXPECT_EQ(Take(), (Events{"second.OnActivate(false)", "first.OnActivate(true)"}));
  EXPECT_FALSE(second->GetVisible());
  second->SetVisible(false);  // no change, nothing happens
  EXPECT_TRUE(events.empty());
}

// ---- States and arrangement ----

TEST_F(WindowTest, AWindowMaximizedBeforeCreationComesUpFillingItsParent) {
  Window* parent = NewWindow("parent");
  sys::Size room{300, 200};
  parent->SetSize(&room);
  ASSERT_TRUE(parent->Create());
  Window* child = NewWindow("child", parent);
  sys::Point place{5, 6};
  sys::Size small{40, 30};
  child->SetPosition(&place);
  child->SetSize(&small);
  // The state is set while the window is not yet created. Create then lays it out over the
  // parent's client area, and the requested 5,6 and 40 x 30 are kept aside for the restore at the
  // end.
  SetProperty(oClass_FindProperty(class_Window, "state", module), child, maximized);
  ASSERT_EQ(child->state, maximized);
  ASSERT_TRUE(child->Create());
  EXPECT_EQ(child->state, maximized);
  EXPECT_EQ(child->position.x, 0);
  EXPECT_EQ(child->position.y, 0);
  EXPECT_EQ(child->size.w, parent->clientSize.w);
  EXPECT_EQ(child->size.h, parent->clientSize.h);
  // Restored, it goes where it was asked to be.
  SetState(child, normal, false, 0);
  EXPECT_EQ(child->position.x, 5);
  EXPECT_EQ(child->position.y, 6);
  EXPECT_EQ(child->size.w, 40);
  EXPECT_EQ(child->size.h, 30);
}

// Each shown client takes the lowest place in the cascade that no other
// shown client holds: 0.8 of a 640 x 480 parent steps by 25.6 and 19.2.
TEST_F(WindowTest, CascadedClientsTakeTheLowestFreePlaces) {
  Window* parent = NewWindow("parent");
  sys::Size room{640, 480};
  parent->SetClientSize(&room);
  ASSERT_TRUE(parent->Create());
  auto client = [&](const char* name) {
    Window* window = NewWindow(name);
    window->style.Set(WindowBits::isActiveClient, true);
    window->anchor = {};
    window->anchor.left.type = anchorCascade;
    window->anchor.top = {anchorOffset, {0}};
    window->SetParent(parent);
    EXPECT_TRUE(window->Create()) << name;
    return window;
  };
  auto placeOf = [](const Window* window) {
    return std::to_string(window->position.x) + "," + std::to_string(window->position.y);
  };
  Window* a = client("a");
  Window* b = client("b");
  Window* c = client("c");
  // Place n lies at n times the step, with the fraction cut: place 1 is 25.6 and 19.2, so 25,19,
  // and place 2 is 51.2 and 38.4, so 51,38.
  EXPECT_EQ(placeOf(a), "0,0");
  EXPECT_EQ(placeOf(b), "25,19");
  EXPECT_EQ(placeOf(c), "51,38");
  // The width comes from the cascade too: 0.8 of 640 is 512.
  EXPECT_EQ(a->size.w, 512);
  // A hidden client gives its place up to the next one shown.
  b->SetVisible(false);
  Window* d = client("d");
  EXPECT_EQ(d->arrangeIndex, 1);
  EXPECT_EQ(placeOf(d), "25,19");
  b->SetVisible(true);
  // Shown again, b does not get its old place back: a, d and c hold 0, 1 and 2, so the lowest free
  // one is 3.
  EXPECT_EQ(b->arrangeIndex, 3);
}

// ---- Registered methods ----

TEST_F(WindowTest, MethodsOfTheWindowAndTheCursorAreRegisteredWithTheirDeclarations) {
  const struct {
    Class* cls;
    const char* name;
    const char* declaration;
  } methods[] = {
      {class_Window, "RestoreCaret", "void ::RestoreCaret()"},
      {class_Window, "GetIcon", "ovrin::gfx::BitmapResource GetIcon(ovrin::gui::SkinBitmap iconID)"},
      {class_Cursor, "Load",
       "bool Load(char * name, int hotSpotX, int hotSpotY, byte * paletteShades)"},
  };
  // The declarations are compared as whole strings, down to the parameter names. RestoreCaret
  // takes no window, which is why the next test calls its body without an argument.
  for (const auto& m : methods) {
    Method* method = oClass_FindMethod(m.cls, m.name, module);
    ASSERT_NE(method, nullptr) << m.name;
    EXPECT_STREQ(method->dataTypeString, m.declaration);
    EXPECT_NE(method->function, nullptr) << m.name;
  }
}

TEST_F(WindowTest, RestoreCaretShowsTheCaretOfTheCaretWindowAgain) {
  auto restore =
      BodyOf<void()>(oClass_FindMethod(class_Window, "RestoreCaret", module)->function);
  restore();  // no caret window: nothing to show
  EXPECT_EQ(platform.Count("SetCaret"), 0);
  Window* window = NewWindow("w");
  sys::Size size{100, 50};
  window->SetSize(&size);
  ASSERT_TRUE(window->Create());
  // The caret's state is written by hand: an owner, a size and a position, but not shown. The call
  // then has to reach the platform exactly once.
  gui->caretOwner = window;
  window->caretSize = 10;
  window->caretPos = {2, 3};
  gui->caretShown = false;
  restore();
  EXPECT_TRUE(gui->caretShown);
  EXPECT_EQ(platform.Count("SetCaret"), 1);
  // The window is released after the test, so the application must not go on naming it as the
  // caret's owner.
  gui->caretOwner = nullptr;
}

// The program draws only the platform's pointer shapes.
TEST_F(WindowTest, ACursorRefusesToLoadAnImageOfItsOwn) {
  auto load = BodyOf<bool(Cursor*, const char*, int, int, byte*)>(
      oClass_FindMethod(class_Cursor, "Load", module)->function);
  // The cursor belongs to the application, not to the test. The refused load has to leave it as it
  // was, without a bitmap and still the hand.
  Cursor* cursor = gui->GetCursor(hand);
  byte shades[16] = {};
  EXPECT_FALSE(load(cursor, "pointer.png", 3, 4, shades));
  EXPECT_EQ(cursor->bitmap, nullptr);
  EXPECT_EQ(cursor->systemCursor, hand);
}

TEST_F(WindowTest, LayoutPropertiesStoreTheRequestAndReportTheResult) {
  Window* window = NewWindow("w");
  // The two flags choose the unit for each direction: 120 is a width of the client area, 90 a
  // height of the whole window. The checks below therefore read clientSize for one and size for
  // the other.
  SizeAnchor requested{{120, 90}, true, false};
  SetProperty(oClass_FindProperty(class_Window, "sizeAnchor", module), window, &requested);
  ASSERT_TRUE(window->Create());
  EXPECT_EQ(window->clientSize.w, 120);
  EXPECT_EQ(window->size.h, 90);
  sys::Point place{15, 25};
  window->SetPosition(&place);
  // A plain position is stored as an anchor too, with left and top as offsets of 15 and 25, so a
  // later layout puts the window in the same spot.
  EXPECT_EQ(window->anchor.left.type, anchorOffset);
  EXPECT_EQ(window->anchor.top.distance, 25);
  EXPECT_EQ(window->absPosition.x, 15);
  // Null takes the request back: the area no longer counts as set and follows the client area,
  // hence the width of 120.
  SetProperty<const sys::Size*>(oClass_FindProperty(class_Window, "scrollArea", module), window,
                                nullptr);
  EXPECT_FALSE(window->scrollAreaSet);
  EXPECT_EQ(window->scrollArea.w, 120);
}

TEST_F(WindowTest, ACreatedRootShowsItsNewCaption) {
  Window* window = NewWindow("first");
  ASSERT_TRUE(window->Create());
  window->SetTextProperty("second");
  SetText(window, "third %d", 3);
  // Writing the bit and the number directly sends no caption; SetModifiedDocument does. So the log
  // gains one entry from these three lines, with the document's name and the star already in it.
  window->style.Set(WindowBits::isDocument, true);
  window->documentID = 1;
  window->SetModifiedDocument(true);
  EXPECT_EQ(platform.captions, (std::vector<std::string>{"first", "second", "third 3",
                                                         "third 3 - Untitled 1 *"}));
}

TEST_F(WindowTest, ScrollBarsAreTheWindowsPublicDataMembers) {
  uint offset = 0;
  DataMember* sbh =
      oClass_FindDataMemberAndOffset(class_Window, "sbh", &offset, module, nullptr, nullptr);
  ASSERT_NE(sbh, nullptr);
  // The lookup gives an offset within the class's own part of the record. Adding the class's
  // offset gives the place in the whole record, which must match the C++ field.
  EXPECT_EQ(int(offset) + class_Window->offset, int(FieldOffset<&Window::sbh>()));
  EXPECT_NE(oClass_FindProperty(class_Window, "horzScroll", module), nullptr);
  EXPECT_EQ(oClass_FindProperty(class_Window, "horzScroll", module)->Set, nullptr);
}

// A bitmap of the recording driver: what a grab asks of it reaches the
// driver's log, and its pixels stay as they are.
gfx::Bitmap* RecordingBitmap(gfx::PixelFormat format) {
  // The new bitmap has no counted reference. Whoever asked for it ends it with oInstance_Delete,
  // as both grab tests do.
  auto* bitmap = static_cast<gfx::Bitmap*>(oInstance_New(gfx::class_Bitmap));
  bitmap->driver = gfx::GetDisplayDriver("Recording");
  bitmap->pixelFormat = format;
  return bitmap;
}

const std::string convertToTrueColour = "ConvertBitmap " + std::to_string(gfx::pixelFormat888);

TEST_F(WindowTest, GrabOffsetsAChildsBoxByItsPlaceOnTheRootAndConvertsTheResult) {
  gfx::Bitmap* bitmap = RecordingBitmap(gfx::pixelFormat565);

  // Away from the desktop's corner: the display holds the root's area alone.
  Window* top = NewWindow("top");
  sys::Size topSize{200, 150};
  sys::Point topPlace{60, 45};
  top->SetSize(&topSize);
  top->SetPosition(&topPlace);
  Window* child = NewWindow("child", top);
  sys::Size childSize{40, 30};
  child->SetSize(&childSize);
  sys::Point place{25, 35};
  child->SetPosition(&place);
  ASSERT_TRUE(top->Create());
  // Clears what creation itself drew, so that the log holds only the two grabs and the one
  // conversion.
  test::recording.calls.clear();
  // Both edges count, so this part is 10 wide and 6 high. Its corner moves by the child's place,
  // 25 + 2 and 35 + 3, to 27,38; the root's own 60,45 is not added. A null box stands for the
  // whole child.
  sys::Box part{2, 3, 11, 8};
  EXPECT_TRUE(child->Grab(bitmap, &part, true));
  bitmap->pixelFormat = gfx::pixelFormat888;  // as the conversion leaves it
  EXPECT_TRUE(child->Grab(bitmap, nullptr, true));
  // 565 became 888, which needs none.
  EXPECT_EQ(DriverCalls(),
            (Events{"GrabScreen 27,38,10,6", convertToTrueColour, "GrabScreen 25,35,40,30"}));
  oInstance_Delete(bitmap);
}

TEST_F(WindowTest, GrabKeepsTrueColourAndIndexedPixelsAndConvertsEveryOtherFormat) {
  Window* top = NewWindow("top");
  sys::Size size{50, 40};
  top->SetSize(&size);
  ASSERT_TRUE(top->Create());
  const struct {
    gfx::PixelFormat format;
    bool converted;
  } cases[] = {{gfx::pixelFormat888, false}, {gfx::pixelFormat8, false},
               {gfx::pixelFormat565, true},  {gfx::pixelFormat555, true},
               {gfx::pixelFormat4, true},    {gfx::pixelFormatRGBA, true}};
  for (const auto& c : cases) {
    gfx::Bitmap* bitmap = RecordingBitmap(c.format);
    test::recording.calls.clear();
    EXPECT_TRUE(top->Grab(bitmap, nullptr, false));
    Events expected{"GrabScreen 0,0,50,40"};
    if (c.converted) expected.push_back(convertToTrueColour);
    EXPECT_EQ(DriverCalls(), expected) << "pixel format " << c.format;
    oInstance_Delete(bitmap);
  }
}

TEST_F(WindowTest, ScrollingMovesPixelsWhereTheDisplayCanAndRepaintsElsewhere) {
  Window* top = NewWindow("top");
  sys::Size size{100, 60};
  top->SetSize(&size);
  ASSERT_TRUE(top->Create());
  // Draws everything outstanding, so that the marks checked below come from the scrolling alone.
  top->UpdateDisplay();  // nothing pending
  top->Scroll(0, 8);
  EXPECT_TRUE(top->dirty);
  EXPECT_EQ(top->scrollExtent.count, 0);
  EXPECT_EQ(top->dirtyBack.count, 1);  // the client area, to repaint

  // Switched on by hand to play a display that can move pixels. Both scrolls then gather in one
  // extent, and their steps add up to 4,8. The y of 8, not 16, shows that the earlier, repainted
  // scroll left no step behind.
  top->display->displaySystem->flags.scrolling = true;
  top->dirtyBack.Empty();
  top->Scroll(0, 8);
  top->Scroll(4, 0);
  EXPECT_EQ(top->scrollExtent.count, 1);
  EXPECT_EQ(top->scrollDelta.x, 4);
  EXPECT_EQ(top->scrollDelta.y, 8);
  EXPECT_EQ(top->dirtyBack.count, 0);
  top->scrollExtent.Empty();
}

// ---- Caption ----

TEST_F(WindowTest, CaptionsComposeDocumentAndMaximizedClientNames) {
  Window* document = NewWindow(nullptr);
  document->style.Set(WindowBits::isDocument, true);
  // The window has no text and no file name, so its caption is made from this number, and the star
  // is added for the modified mark.
  document->documentID = 3;
  document->modifiedDocument = true;
  char caption[2048];
  document->ComposeCaption(caption, sizeof caption);
  EXPECT_STREQ(caption, "Untitled 3 *");

  Window* frame = NewWindow("Editor");
  Window* client = NewWindow("Notes", frame);
  client->SetFileName("notes.txt");
  // The client's name joins the frame's caption because it is maximized and active in a frame with
  // a menu bar: the frame's text, the client's text, then its file name in brackets.
  client->state = maximized;
  frame->activeClient = client;
  frame->menuBar = frame;  // any menu bar
  frame->ComposeCaption(caption, sizeof caption);
  EXPECT_STREQ(caption, "Editor - Notes - [notes.txt]");
  // The frame served as its own menu bar, so the pointer is taken off before the window is
  // released.
  frame->menuBar = nullptr;
}

TEST_F(WindowTest, ALongCaptionIsCutToTheBufferInWholeCharacters) {
  // The two-byte character takes positions 2046 and 2047. Cutting after 2047 bytes would keep only
  // its first half, so the caption stops one byte earlier, at 2046.
  std::string title(3000, 'x');
  title[2046] = '\xC3';  // a two-byte character across the cut
  title[2047] = '\xA9';
  Window* window = NewWindow(title.c_str());
  window->style.Set(WindowBits::isDocument, true);
  ASSERT_TRUE(window->Create());
  ASSERT_FALSE(platform.captions.empty());
  const std::string& shown = platform.captions.back();
  EXPECT_EQ(shown.size(), 2046u);
  EXPECT_EQ(shown, title.substr(0, 2046));

  // Seven characters and the terminator fill the eight bytes; the given size bounds the result
  // however long the title is.
  char small[8];
  window->ComposeCaption(small, sizeof small);
  EXPECT_STREQ(small, "xxxxxxx");
}

TEST_F(WindowTest, SetTextFormatsAndCutsAtTheTextLimit) {
  Window* window = NewWindow("w");
  SetText(window, "%s %d", "item", 4);
  EXPECT_STREQ(window->text, "item 4");
  SetText(window, "%s", std::string(5000, 'y').c_str());
  // The text limit is 1024 bytes with the terminator, so 1023 characters of the 5000 remain.
  EXPECT_EQ(strlen(window->text), 1023u);
  // Without a format the window ends up with no text at all, and a null window in the next call is
  // passed over quietly.
  SetText(window, nullptr);
  EXPECT_EQ(window->text, nullptr);
  SetText(nullptr, "ignored");
}

// ---- Text forms and designer hooks ----

// The root type's text slots, called through a class's own table.
VirtualSlot<const char*(Class*, const void*, char*, void*, bool32*)> onGetString{4};
VirtualSlot<bool(Class*, Window**, const char*)> onGetDataFromString{5};

TEST_F(WindowTest, PercentagesPrintWithoutTrailingZeros) {
  Class* percentage = oSystem_FindClass(module, "ovrin::gui::Percentage");
  ASSERT_NE(percentage, nullptr);
  // Makes sure that slot 4 really is the one meant before calling through it, as a wrong number
  // would call a function of another type.
  ASSERT_STREQ(dataTypeSlots[onGetString.vid], "OnGetString");
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.25f, "0.25"}, {0.5f, "0.5"}, {1.0f, "1"}, {0.0f, "0"}, {0.333f, "0.33"}};
  // Two decimals are printed and the zeros at the end dropped, with the point when nothing follows
  // it: 0.333 gives 0.33, 0.5 stays 0.5 and 1.0 becomes 1.
  for (const auto& c : cases) {
    char buffer[1024];
    EXPECT_STREQ(onGetString.OfClass(percentage, percentage, &c.value, buffer, nullptr, nullptr),
                 c.text)
        << c.value;
  }
}

TEST_F(WindowTest, DesignerBasesFollowTheWindowSlotsAndWindowsFindTheFormDesigner) {
  RegisterModule_FormDesigner(module);
  RegisterModule_instance(module);
  Class* designerBase = oSystem_FindClass(module, "ovrin::com::DesignerBase");
  Class* classDesignerBase = oSystem_FindClass(module, "ovrin::com::ClassDesignerBase");
  ASSERT_NE(designerBase, nullptr);
  ASSERT_NE(classDesignerBase, nullptr);
  EXPECT_EQ(designerBase->base, class_Window);
  EXPECT_EQ(oClass_FindMethod(designerBase, "FindObject", module)->vid, 64);
  // Both designer bases start their own slots at 64, the first after the window's last at 63. They
  // extend the window separately, so the same number means a different method in each.
  EXPECT_EQ(oClass_FindMethod(classDesignerBase, "Reset", module)->vid, 64);
  EXPECT_EQ(oClass_FindMethod(classDesignerBase, "CreateNew", module)->vid, 74);

  Window* window = NewWindow("w");
  // A window finds its designer through its class; the timer, which has none, gets null instead of
  // some default.
  EXPECT_EQ(oInstance_GetDesigner(window), ovrin::gui::class_FormDesigner);
  auto* timer = static_cast<Instance*>(oInstance_New(class_Timer));
  EXPECT_EQ(oInstance_GetDesigner(timer), nullptr);
  oInstance_Delete(timer);

  // Window text forms while a designer is active.
  auto* designer = static_cast<Window*>(oInstance_New(designerBase));
  // The test's own reference keeps the designer alive while it is the active one. At the end it is
  // first unset as active and only then released.
  oInstance_IncRef(designer);
  SetActiveDesigner(reinterpret_cast<DesignerBase*>(designer));
  auto parse = [&](Window** found, const char* text) {
    return onGetDataFromString.OfClass(class_Window, class_Window, found, text);
  };
  Window* found = nullptr;
  // While a designer is active it stands for the desktop in text. Reading ignores case, as the
  // printed form below is (Desktop).
  EXPECT_TRUE(parse(&found, "(DESKTOP)"));
  EXPECT_EQ(found, designer);
  found = window;
  EXPECT_TRUE(parse(&found, ""));
  EXPECT_EQ(found, window);
  // Unimplemented host slots answer true.
  EXPECT_TRUE(parse(&found, "someName"));
  char buffer[1024];
  auto print = [&](const Window* value) {
    return onGetString.OfClass(class_Window, class_Window, value, buffer, nullptr, nullptr);
  };
  EXPECT_STREQ(print(designer), "(Desktop)");
  EXPECT_STREQ(print(window), "");
  SetActiveDesigner(nullptr);
  oInstance_DecRef(designer);
}

// The designer's classes come after the application chose its skin, the
// form designer even before its base; when the application goes, each keeps
// a table of its own, so that unregistering them frees nothing of Window's.
TEST_F(WindowTest, DesignerClassesDeclaredUnderTheSkinKeepTheirTablesWhenTheApplicationGoes) {
  // The test means something only if a skin was chosen before the designer classes are declared.
  ASSERT_NE(gui->currentSkin, nullptr);
  RegisterModule_FormDesigner(module);
  RegisterModule_instance(module);
  Class* designers[] = {oSystem_FindClass(module, "ovrin::com::DesignerBase"),
                        oSystem_FindClass(module, "ovrin::com::ClassDesignerBase"),
                        ovrin::gui::class_FormDesigner};
  oInstance_DecRef(gui);
  gui = nullptr;
  for (Class* cls : designers) {
    ASSERT_NE(cls, nullptr);
    // A table shared with the window or the test class would be freed with the first class to go
    // and leave the other pointing at it.
    EXPECT_NE(cls->_vTbl, class_Window->_vTbl) << cls->name;
    EXPECT_NE(cls->_vTbl, testWindow->_vTbl) << cls->name;
  }
  // The modules are unregistered in the reverse of the order they were registered in, after the
  // application has gone.
  UnregisterModule_instance(module);
  UnregisterModule_FormDesigner(module);
}

}  // namespace
