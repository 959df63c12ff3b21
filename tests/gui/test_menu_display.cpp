// An open menu under the "Windows" skin on the software display, as a
// program gets it: the frame's menu bar with its pressed item, and the
// pop-up below it with its rows, selection, divider and check mark, read
// back pixel by pixel; and the rows a frame's document windows give a
// window list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/Window.h"
#include "gui/WindowStates.h"
#include "gui/WindowKeys.h"
#include "gui/controls/ListBox.h"
#include "gui/controls/Menu.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

// Builds a small frame with a menu bar, drives it with dispatched key events and compares single
// pixels and positions with fixed values. The fixture keeps the menu and the frame, OpenFile
// brings the File pop-up to a known state, and a test then calls Pass before it reads anything
// with Pixel. The member root names the window those two work on, so a test changes it before
// looking at a pop-up. The last two tests leave pixels aside and check document windows: their
// rows in a list box, and the parent of their frame buttons.
constexpr uint face = 0xD4D0C8, selection = 0x0A246A, white = 0xFFFFFF, shade = 0x555555;
constexpr uint light = 0xFFFFFF, shadow = 0x808080, dark = 0x404040, client = 0x336699;
constexpr int fixedStyle = 3;

// The fixture holds its own reference to the menu from SetUp to TearDown, so the menu outlives the
// frame that shows it.
class MenuDisplay : public test::SkinDisplayFixture {
 protected:
  Menu* menu = nullptr;
  Window* frame = nullptr;
  MenuItem* check = nullptr;

  void SetUp() override {
    SkinDisplayFixture::SetUp();
    ASSERT_TRUE(ResizeDesktop(gui, 0, 0, 1024, 768, true));
    menu = NewMenu();
    oInstance_IncRef(menu);
    Menu* file = NewMenu("File");
    // The hot key is stored as plain F; OpenFile sends F with the Alt modifier to reach it.
    file->SetHotKey(KeyValue(KeyCode::f));
    menu->AddSubMenu(file);
    file->AddItem(NewMenuItem("Open", KeyValue(KeyCode::o)));
    file->AddItem(NewMenuDivider());
    check = NewMenuItem("Wrap", KeyValue(KeyCode::w));
    check->SetChecked(true);
    file->AddItem(check);
    Menu* edit = NewMenu("Edit");
    menu->AddSubMenu(edit);
    edit->AddItem(NewMenuItem("Cut"));

    // Making the frame the root lets Pass and Pixel work on it until a test chooses another
    // window.
    frame = root = Place(class_Window, nullptr, 50, 40, 240, 160, client, fixedStyle);
    frame->SetDisplayDriver("LFB");
    // The style bit and the menu are both set before Create, after which the tests expect
    // frame->menuBar to exist.
    frame->style.Set(WindowBits::hasMenuBar, true);
    SetProperty(oClass_FindProperty(frame->_class, "menu", nullptr), frame,
                static_cast<Instance*>(menu));
    ASSERT_TRUE(frame->Create());
    ASSERT_TRUE(frame->display->Resize(frame->size.w, frame->size.h));
  }

  // The frame is destroyed before the menu's reference is dropped, because its bar still shows
  // that menu.
  void TearDown() override {
    frame->Destroy(0);
    oInstance_DecRef(menu);
    SkinDisplayFixture::TearDown();
  }

  // The File pop-up, opened as Alt+F opens it, and its first row selected.
  PopupMenu* OpenFile() {
    // Alt+F goes to the frame but Down goes to the pop-up itself. Null comes back when no pop-up
    // opened, so callers assert the result before using it.
    DispatchKey(frame, window_OnKeyDown.vid, KeyValue(KeyCode::f, keyAlt), 0);
    PopupMenu* open = OpenPopupOf(frame->menuBar);
    if (!open) return nullptr;
    DispatchKey(open, window_OnKeyDown.vid, KeyValue(KeyCode::down), 0);
    // The display is fitted to the pop-up and a repaint requested, so that the next Pass draws the
    // selected row.
    open->display->Resize(open->size.w, open->size.h);
    open->Update(nullptr);
    return open;
  }
};

TEST_F(MenuDisplay, TheBarSitsUnderTheCaptionAndShowsItsPressedItemSunken) {
  Window* bar = frame->menuBar;
  ASSERT_NE(bar, nullptr);
  // The skin put the bar in the 25 pixels above the client area.
  EXPECT_EQ(bar->position.x, frame->clientStart.x);
  // The bar lies outside the client area, so its position is compared with clientStart: its 25
  // pixels end exactly where the client begins.
  EXPECT_EQ(bar->position.y, frame->clientStart.y - 25);
  EXPECT_EQ(bar->size.h, 25);
  ASSERT_NE(OpenFile(), nullptr);
  Pass();
  // Adding the bar's own clientStart makes offset (0, 0) the first pixel inside the bar, which is
  // the File item's top left corner.
  int x = bar->position.x + bar->clientStart.x, y = bar->position.y + bar->clientStart.y;
  const struct {
    int dx, dy;
    uint color;
    const char* why;
  } cases[] = {
      {60, 12, face, "the bar's background"},
      {0, 0, shadow, "the pressed File item, sunken: shadow at its top left"},
      {1, 1, dark, "the pressed File item, inner dark edge"},
      {bar->clientSize.w - 1, bar->clientSize.h - 1, face, "the bar's far end"},
  };
  for (const auto& c : cases) EXPECT_EQ(Pixel(x + c.dx, y + c.dy), c.color) << c.why;
  // The client colour five pixels in shows that the bar does not paint over the client area.
  EXPECT_EQ(Pixel(frame->clientStart.x + 5, frame->clientStart.y + 5), client);
}

TEST_F(MenuDisplay, ThePopupShowsItsSelectedRowDividerAndCheckMark) {
  PopupMenu* open = OpenFile();
  ASSERT_NE(open, nullptr);
  ASSERT_NE(open->selected, nullptr);
  EXPECT_STREQ(open->selected->item->text, "Open");
  // The pop-up has its own display, so it has to become the root before its pixels can be read.
  root = open;
  Pass();
  int cx = open->clientStart.x, cy = open->clientStart.y;
  int row = open->rowHeight;
  int cw = open->clientSize.w;
  // Points are relative to the pop-up's window, not its client area. The first row fills rowHeight
  // pixels and the divider 8 more, so with a row height of 16 the divider's lines would be at cy +
  // 20 and cy + 21, and the checked row would start at cy + 24.
  const struct {
    int x, y;
    uint color;
    const char* why;
  } cases[] = {
      {0, 0, face, "raised bevel, outer light edge"},
      {1, 1, light, "raised bevel, inner light edge"},
      {open->size.w - 1, open->size.h - 1, dark, "raised bevel, outer shadow"},
      {cx + 2, cy + 1, selection, "the selected row's bar"},
      {cx + cw - 3, cy + row - 1, selection, "the selected row's bar, far end"},
      {cx + 1, cy + 1, face, "the margin left of the bar"},
      {cx + 3, cy + row + 4, shade, "the divider's dark line"},
      {cx + 3, cy + row + 5, white, "the divider's light line"},
      {cx + cw - 2, cy + row + 8 + row / 2, face, "the checked row's background"},
  };
  for (const auto& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.color) << c.why;
  // The check mark's strokes, in the window's foreground, at the row's left.
  int markY = cy + row + 8;
  EXPECT_EQ(Pixel(cx + 5, markY + 9), 0x000000u);
  EXPECT_EQ(Pixel(cx + 12, markY + 4), 0x000000u);
  // The pop-up is a top-level window of its own, just below the bar.
  EXPECT_EQ(open->parent, Desktop());
  // Both positions are on the desktop: the pop-up's top is the frame's client top, and its left
  // edge is two pixels inside the client.
  EXPECT_EQ(open->position.y, frame->position.y + frame->clientStart.y);
  EXPECT_EQ(open->position.x, frame->position.x + frame->clientStart.x + 2);
}

TEST_F(MenuDisplay, AWindowListHasARowForEachDocumentWindowTaggedWithIt) {
  std::vector<Window*> documents;
  for (const char* name : {"first", "second"}) {
    Window* document = Place(class_Window, nullptr, 0, 0, 80, 60, client);
    document->style.Set(WindowBits::isActiveClient, true);
    document->SetParent(frame);
    document->SetTextProperty(name);
    ASSERT_TRUE(document->Create());
    documents.push_back(document);
  }
  // Without the isActiveClient bit this child must not get a row.
  Window* tool = Place(class_Window, frame, 0, 0, 20, 20, client);  // not a document window
  ASSERT_TRUE(tool->Create());
  auto* list = static_cast<ListBox*>(oInstance_New(class_ListBox));
  oInstance_IncRef(list);
  FillWindowList(frame, list);
  std::vector<std::string> rows;
  for (DataRow* row = list->FirstRow(); row; row = row->next) {
    rows.push_back(row->GetString());
    // A row's tag carries its window's address as an integer; the row just pushed has index
    // rows.size() - 1.
    EXPECT_EQ(reinterpret_cast<Window*>(static_cast<intptr_t>(row->tag)), documents[rows.size() - 1]);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"first", "second"}));
  oInstance_DecRef(list);
}

TEST_F(MenuDisplay, AMaximizedActiveDocumentKeepsItsFrameButtonsOnTheBar) {
  auto document = [&](const char* name) {
    Window* window = Place(class_Window, nullptr, 0, 0, 120, 80, client, fixedStyle);
    window->style.Set(WindowBits::isActiveClient, true);
    window->SetParent(frame);
    window->SetTextProperty(name);
    window->SetHasMaximize(true);
    window->SetHasMinimize(true);
    window->SetHasClose(true);
    EXPECT_TRUE(window->Create());
    return window;
  };
  Window* first = document("first");
  SetState(first, maximized, false, 0);
  ASSERT_NE(first->closeButton, nullptr);
  EXPECT_EQ(first->closeButton->parent, frame->menuBar);
  EXPECT_EQ(first->maximizeButton->parent, frame->menuBar);
  // Another document taking the focus takes the maximized state and the buttons.
  Window* second = document("second");
  // Creating the second document is enough to make it the active client; no explicit activation is
  // needed.
  ASSERT_EQ(frame->activeClient, second);
  EXPECT_EQ(second->state, maximized);
  EXPECT_EQ(first->closeButton, nullptr);
  ASSERT_NE(second->closeButton, nullptr);
  EXPECT_EQ(second->closeButton->parent, frame->menuBar);
  // Restoring the document gives the buttons back to its own frame, so their parent changes from
  // the bar to the window.
  SetState(second, normal, false, 0);
  ASSERT_NE(second->closeButton, nullptr);
  EXPECT_EQ(second->closeButton->parent, second);
}

}  // namespace

// The runtime is registered before RUN_ALL_TESTS, which sets it up ahead of the first test;
// GoogleTest takes ownership of the environment and deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
