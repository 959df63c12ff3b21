// Window states and the document windows of a frame on the recording
// platform interface: minimized windows in their slots, maximizing and
// restoring siblings, cascading and tiling, document numbers, the frame's
// menu following the active document (merged menus and the numbered window
// list) and the window commands, among them the system menu's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/Key.h"
#include "gui/WindowKeys.h"
#include "gui/WindowStates.h"
#include "gui/controls/Menu.h"
#include "tests/support/gui_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

class WindowStates : public test::GuiFixture {
 protected:
  std::vector<Instance*> kept;
  Window* frame = nullptr;

  void SetUp() override {
    GuiFixture::SetUp();
    RegisterModule_Menu(module);
    StartGui();
    ASSERT_TRUE(ResizeDesktop(gui, 0, 0, 1024, 768, true));
  }

  void TearDown() override {
    for (Instance* instance : kept) oInstance_DecRef(instance);
    kept.clear();
    GuiFixture::TearDown();
    UnregisterModule_Menu(module);
  }

  Window* Frame(int width = 500, int height = 300, Menu* menu = nullptr) {
    frame = NewWindow("frame");
    const sys::Size size{width, height};
    frame->SetSize(&size);
    if (menu) {
      frame->style.Set(WindowBits::hasMenuBar, true);
      SetProperty(oClass_FindProperty(frame->_class, "menu", nullptr), frame,
                  static_cast<Instance*>(menu));
    }
    EXPECT_TRUE(frame->Create());
    return frame;
  }

  // A shown document window of the frame, created; a client is one before
  // it joins its parent, which counts it then.
  Window* Client(const char* name, uint style = 0) {
    Window* client = NewWindow(name);
    client->style.Set(WindowBits::isActiveClient | style, true);
    client->SetParent(frame);
    const sys::Size size{120, 80};
    client->SetSize(&size);
    EXPECT_TRUE(client->Create());
    return client;
  }

  Menu* Keep(Menu* menu) {
    oInstance_IncRef(menu);
    kept.push_back(menu);
    return menu;
  }

  static std::vector<std::string> Texts(const Menu* menu) {
    std::vector<std::string> texts;
    for (ItemPtr* link = menu->First(); link; link = link->next)
      if (link->item) texts.push_back(link->item->isDivider ? "-" : link->item->Name());
    return texts;
  }

  static std::string Active(const Window* parent) {
    return parent->activeChild ? parent->activeChild->text : "none";
  }
};

TEST_F(WindowStates, MinimizedWindowsTakeTheLowestFreeSlotInRowsAlongTheBottom) {
  Frame(500);
  std::vector<Window*> clients;
  for (const char* name : {"a", "b", "c", "d", "e"}) clients.push_back(Client(name));
  for (int i = 0; i < 4; i++) SetState(clients[i], minimized, false, 0);
  const struct {
    int left, bottom;
  } slots[] = {{0, 0}, {160, 0}, {320, 0}, {0, 24}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(clients[i]->minimizedSlot, i) << i;
    EXPECT_EQ(clients[i]->stateAnchor.left.distance, slots[i].left) << i;
    EXPECT_EQ(clients[i]->stateAnchor.bottom.distance, slots[i].bottom) << i;
    EXPECT_EQ(clients[i]->stateAnchor.top.type, anchorNone) << i;
    EXPECT_EQ(clients[i]->position.x, slots[i].left) << i;
    EXPECT_EQ(clients[i]->size.w, 160) << i;
  }
  EXPECT_EQ(frame->numMinimized, 4);
  // Restoring b frees its slot; the next window minimized takes it.
  SetState(clients[1], normal, false, 0);
  EXPECT_EQ(frame->numMinimized, 3);
  SetState(clients[4], minimized, false, 0);
  EXPECT_EQ(clients[4]->minimizedSlot, 1);
  // Lining the icons up again changes no count.
  MenuWindowArrangeIcons(frame, nullptr, 0);
  EXPECT_EQ(frame->numMinimized, 4);
}

TEST_F(WindowStates, AParentNarrowerThanOneSlotStacksItsIconsOnePerRow) {
  Frame(100);
  Window* a = Client("a");
  Window* b = Client("b");
  SetState(a, minimized, false, 0);
  SetState(b, minimized, false, 0);
  EXPECT_EQ(b->stateAnchor.left.distance, 0);
  EXPECT_EQ(b->stateAnchor.bottom.distance, 24);
}

TEST_F(WindowStates, MaximizingOneDocumentPutsTheOtherMaximizedOneBack) {
  Frame();
  Window* a = Client("a", WindowBits::hasMaximize);
  Window* b = Client("b", WindowBits::hasMaximize);
  SetState(a, maximized, false, 0);
  EXPECT_EQ(a->position.x, 0);
  EXPECT_EQ(a->size.w, frame->clientSize.w);
  EXPECT_EQ(a->size.h, frame->clientSize.h);
  MenuWindowMaximize(b, nullptr, 0);
  EXPECT_EQ(b->state, maximized);
  // Both stay maximized: a window puts its maximized siblings back only
  // when it ends up not maximized itself.
  EXPECT_EQ(a->state, maximized);
  MenuWindowRestore(b, nullptr, 0);
  EXPECT_EQ(b->state, normal);
  EXPECT_EQ(a->state, normal);
  EXPECT_EQ(b->previousState, maximized);
  // Minimize leaves the focus to the next document.
  Activate(b);
  b->style.Set(WindowBits::hasMinimize, true);
  MenuWindowMinimize(b, nullptr, 0);
  EXPECT_EQ(b->state, minimized);
  EXPECT_EQ(Active(frame), "a");
}

TEST_F(WindowStates, TilingAndCascadingNumberTheDocumentsFromTheActiveOneBackwards) {
  Frame(600, 400);
  Window* a = Client("a");
  Window* b = Client("b");
  Window* c = Client("c");
  ASSERT_EQ(Active(frame), "c");
  MenuWindowTileVert(frame, nullptr, 0);
  EXPECT_EQ(c->arrangeIndex, 0);
  EXPECT_EQ(b->arrangeIndex, 1);
  EXPECT_EQ(a->arrangeIndex, 2);
  for (Window* w : {a, b, c}) EXPECT_EQ(w->anchor.left.type, anchorVTiled) << w->text;
  EXPECT_EQ(Active(frame), "c");
  // Three tiles side by side fill the client area.
  int covered = 0;
  for (Window* w : {a, b, c}) covered += w->size.w * w->size.h;
  EXPECT_EQ(covered, frame->clientSize.w * frame->clientSize.h);

  MenuWindowCascade(frame, nullptr, 0);
  // From the one before the active one round to the active one, which ends on top.
  EXPECT_EQ(b->arrangeIndex, 0);
  EXPECT_EQ(a->arrangeIndex, 1);
  EXPECT_EQ(c->arrangeIndex, 2);
  EXPECT_EQ(frame->LastChild(), c);
  EXPECT_EQ(Active(frame), "c");
  for (Window* w : {a, b, c}) EXPECT_EQ(w->anchor.left.type, anchorCascade) << w->text;
  EXPECT_LT(b->position.x, a->position.x);
  EXPECT_LT(a->position.x, c->position.x);
}

TEST_F(WindowStates, TheFrameCountsEachShownDocumentOnceWhateverOrderItWasMadeIn) {
  Frame(600, 400);
  const sys::Size size{120, 80};
  // Hidden before it is created, a document is counted once it is shown;
  // destroyed and created again, it is counted once.
  Window* d = NewWindow("d");
  d->style.Set(WindowBits::isActiveClient, true);
  d->SetParent(frame);
  d->SetSize(&size);
  d->SetVisible(false);
  ASSERT_TRUE(d->Create());
  EXPECT_EQ(frame->numShownClients, 0);
  d->SetVisible(true);
  EXPECT_EQ(frame->numShownClients, 1);
  ASSERT_TRUE(d->Destroy(0));
  EXPECT_EQ(frame->numShownClients, 0);
  ASSERT_TRUE(d->Create());
  EXPECT_EQ(frame->numShownClients, 1);

  Window* a = Client("a");
  // Given its parent first and its bit after: tiled like the others.
  Window* b = NewWindow("b", frame);
  b->style.Set(WindowBits::isActiveClient, true);
  b->SetSize(&size);
  ASSERT_TRUE(b->Create());
  Window* c = Client("c");
  EXPECT_EQ(frame->numShownClients, 4);
  MenuWindowTileVert(frame, nullptr, 0);
  for (Window* w : {a, b, c, d}) {
    EXPECT_EQ(w->size.w, frame->clientSize.w / 2) << w->text;
    EXPECT_EQ(w->size.h, frame->clientSize.h / 2) << w->text;
  }

  // The registered bit counts and uncounts a created document at once.
  Property* isActiveClient = oClass_FindProperty(d->_class, "isActiveClient", nullptr);
  SetProperty<bool32>(isActiveClient, d, false);
  EXPECT_EQ(frame->numShownClients, 3);
  SetState(c, minimized, false, 0);
  SetProperty<bool32>(isActiveClient, d, true);
  EXPECT_EQ(frame->numShownClients, 4);
  EXPECT_EQ(frame->numMinimized, 1);
}

TEST_F(WindowStates, DocumentsTakeTheLowestFreeNumberAndTheCaptionShowsTheMaximizedOne) {
  Menu* menu = Keep(NewMenu());
  menu->AddSubMenu(NewMenu("File"));
  Frame(500, 300, menu);
  std::vector<Window*> docs;
  for (const char* name : {"one", "two", "three"})
    docs.push_back(Client(name, WindowBits::isDocument | WindowBits::hasMaximize));
  for (int i = 0; i < 3; i++) EXPECT_EQ(docs[i]->documentID, i + 1);
  EXPECT_EQ(frame->numDocuments, 3);
  docs[1]->Destroy(0);
  Window* four = Client("four", WindowBits::isDocument);
  EXPECT_EQ(four->documentID, 2);
  Activate(docs[0]);
  SetState(docs[0], maximized, false, 0);
  char caption[128];
  frame->ComposeCaption(caption, sizeof caption);
  EXPECT_STREQ(caption, "frame - one - [Untitled 1]");
}

TEST_F(WindowStates, TheWindowMenuListsTenDocumentsFromTheActiveOneAndSelectsThem) {
  Menu* menu = Keep(NewMenu());
  Menu* windows = NewMenu("Window");
  menu->AddSubMenu(windows);
  MenuItem* cascade = NewMenuItem("Cascade");
  MenuItemBodies bodies;
  bodies.NotifySelect = MenuWindowCascade;
  FillInstance(cascade, bodies);
  cascade->SetDisabled(true);
  windows->AddItem(cascade);
  Frame(800, 600, menu);
  std::vector<Window*> clients;
  for (int i = 1; i <= 12; i++) clients.push_back(Client(("w" + std::to_string(i)).c_str()));
  ASSERT_EQ(Active(frame), "w12");
  std::vector<std::string> expected{"Cascade"};
  const char* order[] = {"w12", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9"};
  for (int n = 1; n <= 10; n++) expected.push_back(std::to_string(n) + " " + order[n - 1]);
  EXPECT_EQ(Texts(windows), expected);
  EXPECT_FALSE(cascade->disabled);
  // Each item's hot key is its digit, 0 for the tenth.
  ItemPtr* tenth = windows->Last();
  EXPECT_EQ(tenth->item->hotKey, KeyValue(KeyCode::k0));
  EXPECT_EQ(tenth->item->id, 9u);
  EXPECT_EQ(windows->First()->next->item->hotKey, KeyValue(KeyCode::k1));

  // Choosing "3 w2" activates w2, and the list starts from it next time.
  MenuItem* third = windows->First()->next->next->next->item;
  ASSERT_STREQ(third->text, "3 w2");
  oInstance_IncRef(third);
  Notify(menuItem_NotifySelect, frame, third, 0u);
  oInstance_DecRef(third);
  EXPECT_EQ(Active(frame), "w2");
  EXPECT_EQ(Texts(windows)[1], "1 w2");
  EXPECT_EQ(Texts(windows)[2], "2 w3");
  EXPECT_EQ(Texts(windows).size(), 11u);
}

TEST_F(WindowStates, TheActiveDocumentsMenuIsMergedIntoTheFramesBarWhileItIsActive) {
  Menu* menu = Keep(NewMenu());
  menu->AddSubMenu(NewMenu("File"));
  menu->AddItem(NewMenuDivider());
  menu->AddSubMenu(NewMenu("Help"));
  Frame(500, 300, menu);
  Menu* own = Keep(NewMenu());
  Menu* edit = NewMenu("Edit");
  edit->AddItem(NewMenuItem("Undo"));
  own->AddSubMenu(edit);
  Window* a = NewWindow("a", frame);
  a->style.Set(WindowBits::isActiveClient, true);
  SetProperty(oClass_FindProperty(a->_class, "menu", nullptr), a, static_cast<Instance*>(own));
  ASSERT_TRUE(a->Create());
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"File", "Edit", "-", "Help"}));
  // Minimized, its menu goes; the bar is the frame's own again.
  a->style.Set(WindowBits::hasMinimize, true);
  SetState(a, minimized, false, 0);
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"File", "-", "Help"}));
  SetState(a, normal, false, 0);
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"File", "Edit", "-", "Help"}));
  Client("b");
  ASSERT_EQ(Active(frame), "b");
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"File", "-", "Help"}));
}

TEST_F(WindowStates, TheSystemMenuOffersWhatTheWindowCanDoAndRunsItsCommands) {
  Frame();
  Window* doc = Client("doc", WindowBits::fixed | WindowBits::contour | WindowBits::hasMinimize |
                                  WindowBits::hasClose);
  ASSERT_TRUE(ShowSysMenu(doc, 30, 40));
  PopupMenu* system = OpenPopupOf(doc);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->position.x, 31);
  EXPECT_EQ(system->position.y, 41);
  std::vector<std::string> items;
  for (ItemPtr* link = system->menu->First(); link; link = link->next) {
    const MenuItem* item = link->item;
    items.push_back(item->isDivider ? "-" : std::string(item->text) + (item->disabled ? " off" : ""));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"Restore off", "Move", "Size off", "Minimize",
                                              "Maximize off", "Stay On Top", "-",
                                              "Close\tCtrl+F4"}));
  EXPECT_TRUE(system->menu->Last()->item->bold);
  // N chooses Minimize.
  EXPECT_FALSE(DispatchKey(system, window_OnKeyDown.vid, KeyValue(KeyCode::n), 0));
  EXPECT_EQ(doc->state, minimized);
  EXPECT_EQ(OpenPopupOf(doc), nullptr);
  // Alt+Minus opens it again at the window, where Restore now runs.
  Activate(doc);
  EXPECT_FALSE(DispatchKey(frame, window_OnKeyDown.vid, KeyValue(PredefinedKey::altMinus), 0));
  system = OpenPopupOf(doc);
  ASSERT_NE(system, nullptr);
  EXPECT_FALSE(system->menu->First()->item->disabled);
  DispatchKey(system, window_OnKeyDown.vid, KeyValue(KeyCode::r), 0);
  EXPECT_EQ(doc->state, normal);
}

TEST_F(WindowStates, CloseAllStopsAtTheFirstDocumentThatRefuses) {
  Frame();
  Window* a = Client("a");
  Window* b = Client("b");
  Window* c = Client("c");
  test::gui_detail::closeAnswer = true;
  // b refuses: only a goes.
  WindowBodies refuse;
  refuse.OnClose = [](Window*, bool) { return false; };
  FillInstance(b, refuse);
  EXPECT_FALSE(MenuWindowCloseAll(frame, nullptr, 0));
  EXPECT_FALSE(a->created);
  EXPECT_TRUE(b->created);
  EXPECT_TRUE(c->created);
  MenuFileClose(frame, nullptr, 0);
  EXPECT_FALSE(c->created);
}

}  // namespace
