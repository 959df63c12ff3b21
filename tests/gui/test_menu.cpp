// Menus on the recording platform interface: item texts and radio groups,
// merging a client's menu into its frame's and cleaning it again, the menu
// bar's layout and its mouse and keyboard handling, pop-ups opening where
// there is room, and commands reaching the window they are for.
#include <gtest/gtest.h>

#include <algorithm>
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
using ovrin::test::events;

namespace {

// One entry per command run, as window text, item text and modifiers, such as "frame:Open:0".
// SetUp empties it, so each test starts with no entries.
std::vector<std::string> commands;

// Writes the item's whole text, so an accelerator after the tab is part of the entry, as in
// "frame:Save\tCtrl+S:2".
bool Record(Window* window, MenuItem* item, uint mods) {
  commands.push_back(std::string(window->text) + ":" + item->text + ":" + std::to_string(mods));
  return true;
}

// The default handler logs the choice; a test passes its own when the command has to do something
// else.
void Bind(MenuItem* item, bool (*handler)(Window*, MenuItem*, uint) = Record) {
  MenuItemBodies bodies;
  bodies.NotifySelect = handler;
  FillInstance(item, bodies);
}

// Label widths a test decides: File 20, Edit 22, Help 24 pixels, others 8 a letter.
void FixedWidths(gfx::Display*, gfx::drivers::Font*, const char* text, int len, int* w, int* h) {
  // Built from the given length, so the comparison covers just the characters being measured.
  std::string label(text, len);
  *w = label == "File" ? 20 : label == "Edit" ? 22 : label == "Help" ? 24 : 8 * len;
  *h = 13;
}

const uint altKey = KeyValue(KeyCode::leftAlt);

// Tests build a tree with NewHeldMenu, SubMenu and Item, hang it on a window with Frame, then send
// keys or pointer calls and look at the bar, its open pop-up and the logged commands. Root menus
// are referenced by the fixture, while submenus and items are handed to their parent menu.
class MenuTest : public test::GuiFixture {
 protected:
  // Each entry stands for one reference taken in Keep and given back in TearDown.
  std::vector<Instance*> kept;

  void SetUp() override {
    GuiFixture::SetUp();
    // Needs the module from the base SetUp, and comes before StartGui so that the menu classes are
    // registered when the interface starts.
    RegisterModule_Menu(module);
    StartGui();
    // A fixed desktop size keeps the room available to pop-ups the same on each run.
    ASSERT_TRUE(ResizeDesktop(gui, 0, 0, 1024, 768, true));
    commands.clear();
  }

  void TearDown() override {
    // References go first, while the interface and the menu classes are still there to take the
    // menus down; the menu module is unregistered last.
    for (Instance* instance : kept) oInstance_DecRef(instance);
    kept.clear();
    GuiFixture::TearDown();
    UnregisterModule_Menu(module);
  }

  Menu* Keep(Menu* menu) {
    oInstance_IncRef(menu);
    kept.push_back(menu);
    return menu;
  }

  Menu* NewHeldMenu(const char* text = nullptr) { return Keep(NewMenu(text)); }

  // The helper takes no reference for the returned pointer, so a test that removes the item and
  // still needs it must take its own first.
  MenuItem* Item(Menu* menu, const char* text, uint hotKey = 0) {
    MenuItem* item = NewMenuItem(text, hotKey);
    Bind(item);
    menu->AddItem(item);
    return item;
  }

  Menu* SubMenu(Menu* parent, const char* text, uint hotKey = 0) {
    Menu* sub = NewMenu(text);
    sub->SetHotKey(hotKey);
    parent->AddSubMenu(sub);
    return sub;
  }

  // Walks the links rather than the items added, so merged items show up in their displayed order.
  // A divider becomes "-", an item without a name "?", and a link with no item is left out.
  static std::vector<std::string> Names(const Menu* menu) {
    std::vector<std::string> names;
    for (ItemPtr* link = menu->First(); link; link = link->next) {
      const MenuItem* item = link->item;
      if (!item) continue;
      names.push_back(item->isDivider ? "-" : item->Name() ? item->Name() : "?");
    }
    return names;
  }

  // A created frame of the given client width with its menu in a menu bar.
  Window* Frame(Menu* menu, int width = 302) {
    Window* frame = NewWindow("frame");
    // The default of 302 leaves the bar a client area 300 wide, the figure the layout test counts
    // on.
    const sys::Size size{width, 200};
    frame->SetSize(&size);
    // The style and the menu are both set before Create, which builds the bar from them.
    frame->style.Set(WindowBits::hasMenuBar, true);
    SetMenuProperty(frame, menu);
    EXPECT_TRUE(frame->Create());
    EXPECT_NE(frame->menuBar, nullptr);
    // The bar exists only after Create, so the fixed label widths go in here. ASSERT macros cannot
    // be used in a function that returns a value, hence the plain check for null.
    if (frame->menuBar) Bar(frame)->measure = FixedWidths;
    return frame;
  }

  static void SetMenuProperty(Window* window, Menu* menu) {
    // Goes through the window class's property table, looked up by name, instead of calling a
    // setter directly.
    SetProperty(oClass_FindProperty(window->_class, "menu", nullptr), window,
                static_cast<Instance*>(menu));
  }

  static PopupMenu* Bar(Window* frame) { return static_cast<PopupMenu*>(frame->menuBar); }

  // Sends the key through the dispatcher, not straight to a window method, so the menu handling
  // gets its turn. In these tests false means the key was used up and true that nothing took it.
  static bool Key(Window* window, uint method, uint key) {
    return DispatchKey(window, method, key, 0);
  }
  // Both results are stored before they are combined. Writing the calls inside the && would skip
  // the release whenever the press returned false, and Alt alone acts only when both arrive.
  static bool Press(Window* window, uint key) {
    bool down = Key(window, window_OnKeyDown.vid, key);
    bool up = Key(window, window_OnKeyUp.vid, key);
    return down && up;
  }
};

TEST_F(MenuTest, AcceleratorsWriteTheirTextAfterATabUnlessTheTextHasOneOfItsOwn) {
  const struct {
    const char* text;
    uint accelerator;
    const char* shown;
  } cases[] = {
      {"Save", KeyValue(KeyCode::s, keyCtrl), "Save\tCtrl+S"},
      {"Save\tF2", KeyValue(KeyCode::s, keyCtrl), "Save\tF2"},  // written by hand: kept
      {"Tab 0", KeyValue(KeyCode::k0, keyAlt), "Tab 0\tAlt+0"},
      {"Tab 5", KeyValue(KeyCode::k5, keyCtrl | keyAlt), "Tab 5\tCtrl+Alt+5"},
      {"Close", KeyValue(PredefinedKey::altF4), "Close\tAlt+F4"},
  };
  for (const auto& c : cases) {
    MenuItem* item = NewMenuItem(c.text);
    // The item belongs to no menu, so the test holds it and lets it go itself.
    oInstance_IncRef(item);
    item->SetAccelerator(c.accelerator);
    EXPECT_STREQ(item->text, c.shown) << c.text;
    oInstance_DecRef(item);
  }
  // The first accelerator, then another on the same item.
  MenuItem* save = NewMenuItem("Save");
  oInstance_IncRef(save);
  save->SetAccelerator(KeyValue(KeyCode::s, keyCtrl));
  // The second accelerator must replace the part the first one wrote, not follow it. The item
  // therefore has to tell a tab it added from one written by hand, which the cases above keep.
  save->SetAccelerator(KeyValue(KeyCode::s, keyCtrl | keyShift));
  EXPECT_STREQ(save->text, "Save\tCtrl+Shift+S");
  // A new text takes the accelerator again.
  save->SetText("Store");
  EXPECT_STREQ(save->text, "Store\tCtrl+Shift+S");
  oInstance_DecRef(save);
}

TEST_F(MenuTest, CheckingARadioItemUnchecksItsGroupBetweenTheDividersOnly) {
  Menu* menu = NewHeldMenu();
  MenuItem* outside = Item(menu, "Outside");
  menu->AddItem(NewMenuDivider());
  MenuItem* group[3] = {Item(menu, "One"), Item(menu, "Two"), Item(menu, "Three")};
  menu->AddItem(NewMenuDivider());
  MenuItem* after = Item(menu, "After");
  // Items are checked one after another, so within the group each check clears the one before and
  // "Three" is left checked. Checking "Two" afterwards then has something to clear.
  for (MenuItem* item : {outside, group[0], group[1], group[2], after}) {
    item->SetIsRadio(true);
    item->SetChecked(true);
  }
  group[1]->SetChecked(true);
  EXPECT_FALSE(group[0]->checked);
  EXPECT_TRUE(group[1]->checked);
  EXPECT_FALSE(group[2]->checked);
  // These two are checked radio items as well; only the dividers keep them out of the group.
  EXPECT_TRUE(outside->checked);
  EXPECT_TRUE(after->checked);
}

TEST_F(MenuTest, AClientsMenuMergesIntoTheBarBeforeItsRightPartAndCleanRestoresIt) {
  Menu* frame = NewHeldMenu();
  Menu* file = SubMenu(frame, "File");
  Item(file, "New");
  MenuItem* frameSave = Item(file, "Save");
  // The divider starts the bar's right part, so the merged "Edit" has to land before it and "Help"
  // stays last.
  frame->AddItem(NewMenuDivider());
  Item(SubMenu(frame, "Help"), "About");

  Menu* client = NewHeldMenu();
  Menu* clientFile = SubMenu(client, "File");
  // Matches the frame's "Save" although its text goes on after a tab, so the accelerator part does
  // not count in the match.
  MenuItem* clientSave = Item(clientFile, "Save\tCtrl+S");
  Item(clientFile, "Print");
  Item(clientFile, "Preview");
  Item(SubMenu(client, "Edit"), "Undo");

  Window* owner = NewWindow("client");
  frame->Merge(client, true, owner);
  EXPECT_EQ(Names(frame), (std::vector<std::string>{"File", "Edit", "-", "Help"}));
  // The client's Save stands in for the frame's; its other items follow one divider.
  EXPECT_EQ(Names(file), (std::vector<std::string>{"New", "Save\tCtrl+S", "-", "Print", "Preview"}));
  EXPECT_EQ(file->First()->next->item, clientSave);
  // The link remembers the window the merged item came from, so its command can be sent there and
  // not to the frame.
  EXPECT_EQ(file->First()->next->window, owner);

  frame->Clean(nullptr);
  EXPECT_EQ(Names(frame), (std::vector<std::string>{"File", "-", "Help"}));
  EXPECT_EQ(Names(file), (std::vector<std::string>{"New", "Save"}));
  // The same object is back, not a copy: merging sets the frame's item aside without destroying
  // it.
  EXPECT_EQ(file->First()->next->item, frameSave);
  EXPECT_EQ(file->itemCount, 2);
  // Merged again after the clean, the bar comes out the same.
  frame->Merge(client, true, owner);
  frame->Clean(nullptr);
  EXPECT_EQ(Names(frame), (std::vector<std::string>{"File", "-", "Help"}));
  EXPECT_EQ(Names(file), (std::vector<std::string>{"New", "Save"}));
}

TEST_F(MenuTest, APlacementTakesTheItemOfItsNameAndGetsItBackWhenItGoes) {
  Menu* menu = NewHeldMenu();
  Item(menu, "First");
  MenuItem* placement = static_cast<MenuItem*>(oInstance_New(class_MenuPlacement));
  placement->SetCopyText(true);
  placement->SetText("Tools");
  menu->AddItem(placement);
  Item(menu, "Last");
  // Three entries were added but the placement is not counted while it stands empty; once "Tools"
  // fills it the count is 3.
  EXPECT_EQ(menu->itemCount, 2);
  // Added after "Last", yet it appears in the middle because the placement of that name decides
  // the position.
  MenuItem* tools = Item(menu, "Tools");
  EXPECT_EQ(Names(menu), (std::vector<std::string>{"First", "Tools", "Last"}));
  EXPECT_EQ(menu->First()->next->item, tools);
  EXPECT_EQ(menu->itemCount, 3);
  // Without this reference RemoveItem could free the item before its parent is read below.
  oInstance_IncRef(tools);
  menu->RemoveItem(tools);
  EXPECT_EQ(menu->First()->next->item, placement);
  EXPECT_EQ(tools->parent, nullptr);
  oInstance_DecRef(tools);
  // A dynamic item takes the placement until the next clean.
  MenuItem* dynamic = NewMenuItem("Tools");
  menu->AddDynamic(dynamic, nullptr, false);
  EXPECT_EQ(menu->First()->next->item, dynamic);
  // Clean drops the dynamic item and puts the placement back in its link, so the count returns to
  // 2.
  menu->Clean(nullptr);
  EXPECT_EQ(menu->First()->next->item, placement);
  EXPECT_EQ(menu->itemCount, 2);
}

TEST_F(MenuTest, AMenuIsNeverHungBelowItselfSoWalksEnd) {
  Menu* top = NewHeldMenu("Top");
  Menu* middle = SubMenu(top, "Middle");
  Menu* bottom = SubMenu(middle, "Bottom");
  MenuItem* deep = Item(bottom, "Deep");
  deep->SetId(7);
  top->SetParent(bottom);  // would make Top a submenu of its own grandchild
  top->SetParent(top);
  // Merging a menu into itself, or an ancestor into its descendant, would also close a loop, so
  // these calls must leave both menus as they were.
  top->Merge(top, true, nullptr);
  bottom->Merge(top, false, nullptr);
  EXPECT_EQ(Names(bottom), (std::vector<std::string>{"Deep"}));
  EXPECT_EQ(Names(top), (std::vector<std::string>{"Middle"}));
  // The search matches handler and id together and goes down two levels to "Deep". Looking for id
  // 8 matches nothing, so it has to walk the whole tree and would never return if there were a
  // loop.
  EXPECT_EQ(top->FindItem(CommandOf(Record), 7), deep);
  EXPECT_EQ(top->FindItem(CommandOf(Record), 8), nullptr);
}

TEST_F(MenuTest, ABar300WideLaysOutItsItemsAndRightAlignsThoseAfterTheDivider) {
  Menu* menu = NewHeldMenu();
  for (const char* name : {"File", "Edit"}) Item(SubMenu(menu, name), "Item");
  menu->AddItem(NewMenuDivider());
  Item(SubMenu(menu, "Help"), "About");
  Window* frame = Frame(menu);
  PopupMenu* bar = Bar(frame);
  ASSERT_EQ(bar->clientSize.w, 300);
  // Each item is hit from 16 pixels before its place to 16 after its text;
  // the first from the left wins. File at 0, Edit at 36, Help at 260.
  auto hit = [&](int x) -> std::string {
    // Cleared before each move so that the answer comes from this position and not from the one
    // tried before.
    bar->selected = nullptr;
    window_OnMouseMove(bar, x, 4, 0);
    return bar->selected ? bar->selected->item->Name() : "";
  };
  // File reaches to 0 + 20 + 16 = 36. Edit would start at 36 - 16 = 20, but File wins up to 36, so
  // Edit answers from 37 to 36 + 22 + 16 = 74. Help is placed at 300 - 24 - 16 = 260 and answers
  // from 244.
  const struct {
    int x;
    const char* name;
  } spots[] = {{0, "File"}, {36, "File"}, {37, "Edit"}, {74, "Edit"}, {75, ""},
               {243, ""},   {244, "Help"}, {299, "Help"}};
  for (const auto& spot : spots) EXPECT_EQ(hit(spot.x), spot.name) << spot.x;

  // A maximized client keeps room for its buttons: Help moves to 212.
  Window* client = NewWindow("client", frame);
  client->style.Set(WindowBits::isActiveClient, true);
  ASSERT_TRUE(client->Create());
  ASSERT_EQ(frame->activeClient, client);
  SetState(client, maximized, false, 0);
  // Help at 212 answers from 212 - 16 = 196, so 195 is the last position that hits nothing. The
  // move from 260 leaves 48 pixels for the buttons.
  EXPECT_EQ(hit(195), "");
  EXPECT_EQ(hit(196), "Help");
}

TEST_F(MenuTest, AltAloneGivesTheBarTheKeyboardAndArrowsOpenEachMenuBelowItsItem) {
  Menu* menu = NewHeldMenu();
  Item(SubMenu(menu, "File", KeyValue(KeyCode::f)), "Open", KeyValue(KeyCode::o));
  Menu* edit = SubMenu(menu, "Edit", KeyValue(KeyCode::e));
  Item(edit, "Cut");
  menu->AddItem(NewMenuDivider());
  Item(SubMenu(menu, "Help"), "About");
  Window* frame = Frame(menu);
  PopupMenu* bar = Bar(frame);

  // Pressing and releasing Alt focuses the bar and selects its first item, but opens no menu yet.
  EXPECT_FALSE(Press(frame, altKey));
  EXPECT_TRUE(bar->focus);
  ASSERT_NE(bar->selected, nullptr);
  EXPECT_STREQ(bar->selected->item->Name(), "File");
  EXPECT_FALSE(Press(frame, altKey));  // pressed again: the bar lets go
  EXPECT_FALSE(bar->focus);
  EXPECT_EQ(bar->selected, nullptr);

  // Alt with another key in between is not Alt alone.
  Key(frame, window_OnKeyDown.vid, altKey);
  Key(frame, window_OnKeyDown.vid, KeyValue(KeyCode::x, keyAlt));
  Key(frame, window_OnKeyUp.vid, altKey);
  EXPECT_FALSE(bar->focus);

  Press(frame, altKey);
  // File is selected at this point, so Right moves on to Edit and opens Edit's menu in the same
  // step.
  EXPECT_FALSE(Key(frame, window_OnKeyHit.vid, KeyValue(KeyCode::right)));
  PopupMenu* open = OpenPopupOf(bar);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->menu, edit);
  // The pop-up is a child of the desktop, so the frame's client origin has to be added before
  // positions can be compared.
  int barLeft = frame->absPosition.x + frame->clientStart.x;
  int clientTop = frame->absPosition.y + frame->clientStart.y;
  // Edit's place is File's width plus the gap, 20 + 16 = 36.
  EXPECT_EQ(open->position.x, barLeft + 36 + 2);  // Edit's place, 2 in
  EXPECT_EQ(open->position.y, clientTop);
  EXPECT_EQ(open->parent, Desktop());
  // The open pop-up is the interim window, and later keys are sent to it rather than to the frame.
  EXPECT_EQ(Interim(), open);

  // Escape closes the pop-up and leaves Edit selected in the bar.
  EXPECT_FALSE(Key(open, window_OnKeyHit.vid, KeyValue(KeyCode::escape)));
  EXPECT_EQ(OpenPopupOf(bar), nullptr);
  ASSERT_NE(bar->selected, nullptr);
  EXPECT_STREQ(bar->selected->item->Name(), "Edit");
  // Leaving takes two steps: the first Escape closed the pop-up, and this one, sent to the frame,
  // makes the bar drop its selection and the focus.
  EXPECT_FALSE(Key(frame, window_OnKeyHit.vid, KeyValue(KeyCode::escape)));
  EXPECT_EQ(bar->selected, nullptr);
  EXPECT_FALSE(bar->focus);
}

TEST_F(MenuTest, TheBarGivingTheKeyboardBackShowsTheCaretAgainAtOnce) {
  Menu* menu = NewHeldMenu();
  Item(SubMenu(menu, "File"), "Open");
  Window* frame = Frame(menu);
  Window* edit = NewWindow("edit", frame);
  const sys::Size size{100, 40};
  edit->SetSize(&size);
  ASSERT_TRUE(edit->Create());
  Activate(edit);
  edit->caretSize = 10;
  edit->caretPos = {4, 4};
  // The caret state is set by hand so that the plain test window counts as the caret's owner
  // before the bar takes the keyboard.
  gui->caretOwner = edit;
  Press(frame, altKey);
  ASSERT_TRUE(Bar(frame)->focus);
  // Cleared after the bar has the focus, so SetCaret calls counted below come from Escape alone.
  // The caret is also marked as hidden, so finding it shown proves that giving the keyboard back
  // did it, with no timer step in between.
  test::platform.calls.clear();
  gui->caretShown = false;
  EXPECT_FALSE(Key(frame, window_OnKeyDown.vid, KeyValue(KeyCode::escape)));
  EXPECT_FALSE(Bar(frame)->focus);
  EXPECT_GE(test::platform.Count("SetCaret"), 1);
  EXPECT_TRUE(gui->caretShown);
}

TEST_F(MenuTest, ItemsChosenByHotKeyEnterAndAcceleratorRunForTheFrame) {
  Menu* menu = NewHeldMenu();
  Menu* file = SubMenu(menu, "File", KeyValue(KeyCode::f));
  Item(file, "Open", KeyValue(KeyCode::o));
  MenuItem* save = Item(file, "Save", KeyValue(KeyCode::s));
  // This also rewrites the item's text to "Save\tCtrl+S", which is why that text turns up in the
  // commands expected below.
  save->SetAccelerator(KeyValue(KeyCode::s, keyCtrl));
  Window* frame = Frame(menu);
  PopupMenu* bar = Bar(frame);

  // Alt+F opens File from the unfocused bar; O runs Open.
  EXPECT_FALSE(Key(frame, window_OnKeyDown.vid, KeyValue(KeyCode::f, keyAlt)));
  PopupMenu* open = OpenPopupOf(bar);
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(Key(open, window_OnKeyDown.vid, KeyValue(KeyCode::o)));
  EXPECT_EQ(commands, (std::vector<std::string>{"frame:Open:0"}));
  // Running a command closes the pop-up and takes the focus off the bar, so the next part starts
  // from an unfocused bar again.
  EXPECT_EQ(OpenPopupOf(bar), nullptr);
  EXPECT_FALSE(bar->focus);

  // Down, Down and Enter: Save, with the modifiers of the key.
  Key(frame, window_OnKeyDown.vid, KeyValue(KeyCode::f, keyAlt));
  open = OpenPopupOf(bar);
  ASSERT_NE(open, nullptr);
  // A pop-up opened by hot key has no row chosen yet: the first Down selects "Open", the second
  // "Save".
  Key(open, window_OnKeyDown.vid, KeyValue(KeyCode::down));
  Key(open, window_OnKeyDown.vid, KeyValue(KeyCode::down));
  // Alt is held with Enter to show that the modifiers passed to the handler are those of the
  // choosing key, not of the Alt+F that opened the menu.
  EXPECT_FALSE(Key(open, window_OnKeyDown.vid, KeyValue(KeyCode::enter, keyAlt)));
  EXPECT_EQ(commands.back(), "frame:Save\tCtrl+S:" + std::to_string(Modifiers::alt));

  // Ctrl+S from the frame, no menu open.
  commands.clear();
  EXPECT_FALSE(Key(frame, window_OnKeyDown.vid, KeyValue(KeyCode::s, keyCtrl)));
  // The 2 at the end is the modifier value of the held Ctrl.
  EXPECT_EQ(commands, (std::vector<std::string>{"frame:Save\tCtrl+S:2"}));
  // A disabled item runs by no key.
  commands.clear();
  save->SetDisabled(true);
  // True here: with the item disabled the key is not used up and stays free for the window.
  EXPECT_TRUE(Key(frame, window_OnKeyDown.vid, KeyValue(KeyCode::s, keyCtrl)));
  EXPECT_TRUE(commands.empty());
}

TEST_F(MenuTest, ACheckedRadioItemChosenAgainRunsNothingAndTheMenuStaysOpen) {
  Menu* menu = NewHeldMenu();
  Menu* view = SubMenu(menu, "View", KeyValue(KeyCode::v));
  MenuItem* small = Item(view, "Small", KeyValue(KeyCode::s));
  MenuItem* large = Item(view, "Large", KeyValue(KeyCode::l));
  small->SetIsRadio(true);
  large->SetIsRadio(true);
  // Makes "Small" the group's current choice, so choosing it again changes nothing.
  small->SetChecked(true);
  Window* frame = Frame(menu);
  Key(frame, window_OnKeyDown.vid, KeyValue(KeyCode::v, keyAlt));
  PopupMenu* open = OpenPopupOf(Bar(frame));
  ASSERT_NE(open, nullptr);
  Key(open, window_OnKeyDown.vid, KeyValue(KeyCode::s));
  EXPECT_TRUE(commands.empty());
  // The same pop-up is still open, so the next key can go to it without opening the menu again.
  EXPECT_EQ(OpenPopupOf(Bar(frame)), open);
  // Choosing the unchecked item runs it and moves the check mark as well; the handler only logs
  // and changes no item.
  EXPECT_FALSE(Key(open, window_OnKeyDown.vid, KeyValue(KeyCode::l)));
  EXPECT_EQ(commands, (std::vector<std::string>{"frame:Large:0"}));
  EXPECT_TRUE(large->checked);
  EXPECT_FALSE(small->checked);
}

TEST_F(MenuTest, AnEmptySubmenuIsSkippedByTheArrowsAndOpensNothing) {
  Menu* menu = NewHeldMenu();
  Menu* file = SubMenu(menu, "File", KeyValue(KeyCode::f));
  Item(file, "One");
  // Left without items on purpose: it still has a row and a hot key, but nothing to open.
  Menu* recent = SubMenu(file, "Recent", KeyValue(KeyCode::r));
  Item(file, "Two");
  Window* frame = Frame(menu);
  Key(frame, window_OnKeyDown.vid, KeyValue(KeyCode::f, keyAlt));
  PopupMenu* open = OpenPopupOf(Bar(frame));
  ASSERT_NE(open, nullptr);
  std::vector<std::string> walked;
  // Three presses over three rows: "One", then past "Recent" to "Two", then round to "One" again.
  for (int i = 0; i < 3; i++) {
    Key(open, window_OnKeyDown.vid, KeyValue(KeyCode::down));
    walked.push_back(open->selected ? open->selected->item->Name() : "none");
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"One", "Two", "One"}));
  Key(open, window_OnKeyDown.vid, KeyValue(KeyCode::r));
  EXPECT_EQ(OpenPopupOf(open), nullptr);
  // Asking directly gives null as well, so a caller has to be ready to get no pop-up.
  EXPECT_EQ(OpenMenuPopup(open, 0, 0, recent), nullptr);
}

TEST_F(MenuTest, APopupWithoutRoomBelowOpensAboveItsBarItemOrLinedUpWithItsRow) {
  Menu* menu = NewHeldMenu();
  Menu* file = SubMenu(menu, "File", KeyValue(KeyCode::f));
  for (const char* name : {"A", "B", "C"}) Item(file, name);
  Menu* more = SubMenu(file, "More", KeyValue(KeyCode::m));
  Item(more, "Deep");
  Item(more, "Deeper");
  Window* frame = Frame(menu);
  int bottom = Desktop()->clientSize.h;
  // Puts the frame's top 10 pixels above the desktop's lower edge, which leaves no room for File's
  // four rows below the bar.
  const sys::Point low{40, bottom - 10};
  frame->SetPosition(&low);
  PopupMenu* bar = Bar(frame);
  Key(frame, window_OnKeyDown.vid, KeyValue(KeyCode::f, keyAlt));
  PopupMenu* open = OpenPopupOf(bar);
  ASSERT_NE(open, nullptr);
  // Above the bar item, its bottom on the bar's top.
  EXPECT_EQ(open->position.y + open->size.h,
            frame->absPosition.y + frame->clientStart.y - bar->size.h);
  // Room enough below: where it was asked to open.
  PopupMenu* roomy = OpenMenuPopup(open, 100, 50, more);
  ASSERT_NE(roomy, nullptr);
  EXPECT_EQ(roomy->position.y, 50);
  // Closed before the next opening, so the same submenu is not on screen twice.
  roomy->Destroy(0);
  // A submenu opened from a row near the bottom ends level with that row.
  PopupMenu* sub = OpenMenuPopup(open, 100, bottom - 5, more);
  ASSERT_NE(sub, nullptr);
  // The row starts at bottom - 5 and ends one row height lower. Taking off the pop-up's full
  // height, its rows plus 2, gives its top: with bottom 768, rows 18 high and 36 in total, that is
  // 763 + 18 - 38 = 743.
  EXPECT_EQ(sub->position.y, bottom - 5 + open->rowHeight - (sub->totalHeight + 2));
}

// The handler takes the window down; the menu code that ran it goes on
// with the window still standing and lets it go afterwards.
bool ExitAndLog(Window* window, MenuItem*, uint) {
  window->Destroy(0);
  // Logged after Destroy and just before returning, so it marks the end of the handler in the
  // event order.
  events.push_back("handler returned");
  return true;
}

TEST_F(MenuTest, AnItemThatDestroysItsWindowRunsWithTheWindowStillHeld) {
  Menu* menu = NewHeldMenu();
  Menu* file = SubMenu(menu, "File", KeyValue(KeyCode::f));
  MenuItem* exit = NewMenuItem("Exit", KeyValue(KeyCode::x));
  Bind(exit, ExitAndLog);
  file->AddItem(exit);
  // Held by nothing but itself once created, as a program's main window is.
  auto* frame = static_cast<Window*>(oInstance_New(testWindow));
  frame->SetTextProperty("frame");
  frame->style.Set(WindowBits::hasMenuBar, true);
  SetMenuProperty(frame, menu);
  ASSERT_TRUE(frame->Create());
  Key(frame, window_OnKeyDown.vid, KeyValue(KeyCode::f, keyAlt));
  PopupMenu* open = OpenPopupOf(frame->menuBar);
  ASSERT_NE(open, nullptr);
  // Drops the events of creating and opening, so those found below come from the command.
  events.clear();
  Key(open, window_OnKeyDown.vid, KeyValue(KeyCode::x));
  auto handler = std::find(events.begin(), events.end(), "handler returned");
  // The suffix ".OnDestroyed" is 12 characters long, and asking for more than 12 means some window
  // name stands before it.
  auto deleted = std::find_if(events.begin(), events.end(), [](const std::string& event) {
    return event.size() > 12 && event.compare(event.size() - 12, 12, ".OnDestroyed") == 0;
  });
  ASSERT_NE(handler, events.end());
  ASSERT_NE(deleted, events.end());
  // Both iterators point into the same log, so the smaller one happened first: the handler
  // finished before the first window was reported destroyed.
  EXPECT_LT(handler, deleted);
}

TEST_F(MenuTest, TheBarFollowsThePointerAndAPressOpensTheMenuUnderIt) {
  Menu* menu = NewHeldMenu();
  Menu* file = SubMenu(menu, "File");
  Item(file, "Open");
  MenuItem* quit = Item(file, "Quit");
  Item(SubMenu(menu, "Edit"), "Cut");
  Window* frame = Frame(menu);
  PopupMenu* bar = Bar(frame);
  // 45 lies past File's last hit at 36 and inside Edit's range, which ends at 74.
  window_OnMouseMove(bar, 45, 4, 0);
  EXPECT_STREQ(bar->selected->item->Name(), "Edit");
  EXPECT_EQ(OpenPopupOf(bar), nullptr);  // hover only
  // Pressing at 5 moves the selection from Edit back to File and opens its menu; the bar stays
  // pressed until the button is released.
  window_OnLeftButtonDown(bar, 5, 4, Modifiers::left);
  PopupMenu* open = OpenPopupOf(bar);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->menu, file);
  EXPECT_TRUE(bar->pressed);
  // The release on the second row chooses Quit, also with the right button.
  int y = open->rowHeight + open->rowHeight / 2;
  // The release goes to the pop-up, not to the bar, and its Shift is what reaches the handler.
  EXPECT_FALSE(window_OnRightButtonUp(open, 10, y, Modifiers::shift));
  EXPECT_EQ(commands, (std::vector<std::string>{"frame:Quit:" + std::to_string(Modifiers::shift)}));
  EXPECT_EQ(OpenPopupOf(bar), nullptr);
  EXPECT_FALSE(bar->pressed);
  (void)quit;
}

}  // namespace
