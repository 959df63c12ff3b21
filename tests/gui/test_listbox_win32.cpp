// A list box in a real native window under the "Windows" skin, driven by
// real X pointer and key input (xdotool) as a user would drive it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Window.h"
#include "gui/controls/DataBox.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/ListBox.h"
#include "sys/System.h"
#include "sys/Time.h"
#include "tests/support/native_runtime.h"
#include "tests/support/test_image_fixture.h"

#include <windows.h>

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

::testing::Environment* const runtime =
    ::testing::AddGlobalTestEnvironment(new test::NativeRuntime);

using test::Pump;
using test::PumpUntil;

// Picked rows in the order their notifications arrive. Nothing here clears it, so its front is the
// first pick logged in the process.
std::vector<std::string> selections;

// Logs a notification with no row, or with a row that has no string, as "-", so it still counts as
// an entry.
bool Selected(Window*, ListBox*, DataRow* row, uint) {
  selections.push_back(row && row->GetString() ? row->GetString() : "-");
  return true;
}

// Used both to place the window and to turn list positions into pointer coordinates, so the two
// must agree.
constexpr int left = 160, top = 120, width = 220, height = 200;

// A native window holding a list box, shown in front once the test has
// filled the list.
class Win32ListBox : public ::testing::Test {
 protected:
  Window* window = nullptr;
  ListBox* box = nullptr;

  void SetUp() override {
    // The fixture takes its own reference on window and box, so both pointers stay valid until
    // TearDown, even after Destroy.
    window = static_cast<Window*>(oInstance_New(class_Window));
    oInstance_IncRef(window);
    window->SetTextProperty("list");
    const sys::Point at{left, top};
    const sys::Size size{width, height};
    window->SetPosition(&at);
    window->SetSize(&size);
    ASSERT_TRUE(window->Create());
    // The box is made here but created natively in Show, so a test can set its options, fields and
    // rows first.
    box = static_cast<ListBox*>(oInstance_New(class_ListBox));
    oInstance_IncRef(box);
    box->SetParent(window);
    const sys::Point place{10, 10};
    const sys::Size area{150, 120};
    box->SetPosition(&place);
    box->SetSize(&area);
  }

  void TearDown() override {
    window->Destroy(0);
    oInstance_DecRef(box);
    oInstance_DecRef(window);
  }

  // A failed ASSERT returns from Show alone, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void Show() {
    ASSERT_TRUE(box->Create());
    HWND handle = static_cast<HWND>(window->systemHandle);
    ASSERT_NE(handle, nullptr);
    interface_PositionRootWindow.OfClass(guiApp->interfaceDriver, window, left, top, width,
                                         height, true, true);
    ShowWindow(handle, SW_SHOWNORMAL);
    // xdotool sends keys to whichever window has the focus, so this one must be in front before a
    // test types.
    SetForegroundWindow(handle);
    Pump(100);
  }
};

TEST_F(Win32ListBox, APointerClickAndTypedLettersPickRows) {
  ListBoxBodies bodies;
  bodies.NotifySelect = Selected;
  FillInstance(box, bodies);
  for (const char* text : {"apple", "banana", "blueberry", "cherry", "damson"})
    box->AddString(text);
  ASSERT_NO_FATAL_FAILURE(Show());

  // The middle of the fourth row, in screen coordinates.
  int x = left + box->absPosition.x + box->clientStart.x - window->absPosition.x + 20;
  // Subtracting the window's position makes the offset relative to it, and adding top makes it a
  // screen position. Three whole rows are skipped and half of one added: with rows 16 high that is
  // 56 pixels down, inside index 3, "cherry".
  int y = top + box->absPosition.y + box->clientStart.y - window->absPosition.y +
          3 * box->rowHeight + box->rowHeight / 2;
  test::ToolFolder folder;
  ASSERT_EQ(folder.Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)), 0);
  Pump(50);
  ASSERT_EQ(folder.Run("xdotool click 1"), 0);
  // Real input arrives through the message queue some time after xdotool ends, so results are
  // polled for, not read at once.
  ASSERT_TRUE(PumpUntil([&] { return box->currentRow != nullptr; }));
  EXPECT_STREQ(box->currentRow->GetString(), "cherry");

  // With no typing timeout the second b starts a new search instead of extending the first to
  // "bb". From cherry the first b wraps round to banana, index 1, and the next moves on to
  // blueberry, index 2.
  box->SetTypingTimeout(0);
  ASSERT_EQ(folder.Run("xdotool key b"), 0);
  EXPECT_TRUE(PumpUntil([&] { return box->currentRow && box->currentRow->index == 1; }));
  ASSERT_EQ(folder.Run("xdotool key b"), 0);
  EXPECT_TRUE(PumpUntil([&] { return box->currentRow && box->currentRow->index == 2; }));
  ASSERT_EQ(folder.Run("xdotool key End"), 0);
  EXPECT_TRUE(PumpUntil([&] { return box->currentRow && box->currentRow->index == 4; }));
  Pump(50);
  // The four picks are cherry, banana, blueberry and damson. The count is a lower bound, so extra
  // notifications in between do not fail the test.
  ASSERT_GE(selections.size(), 4u);
  EXPECT_EQ(selections.front(), "cherry");
  EXPECT_EQ(selections.back(), "damson");
}

// The list keeps the keys while its always-open editor waits: an arrow
// moves the row, a letter goes into the cell at the start of its text, and
// Enter stores the text and leaves the editor waiting again.
TEST_F(Win32ListBox, RealKeysTypeIntoTheCellOfTheCurrentRow) {
  box->options.Set(ListBoxBits::alwaysEdit, true);
  auto* name = static_cast<DataField*>(oInstance_New(class_DataField));
  name->SetDataType(oSystem_FindClass(static_cast<test::NativeRuntime*>(runtime)->app, "char *"));
  name->SetEditable(true);
  name->SetWidth(100);
  box->AddField(name);
  // The missing first letter shows where typing lands: b at the start gives "bell", at the end it
  // would give "ellb", and replacing the text would leave "b".
  DataRow* first = box->AddString("ell");
  DataRow* second = box->AddString("ark");
  ASSERT_NO_FATAL_FAILURE(Show());

  test::ToolFolder folder;
  // Reads the string stored in the row, not the editor's text, so it changes once Enter has really
  // saved the edit.
  auto cell = [](DataRow* row) { return std::string(*static_cast<char**>(row->GetData(nullptr))); };
  ASSERT_EQ(folder.Run("xdotool key Down"), 0);
  ASSERT_TRUE(PumpUntil([&] { return box->currentRow == first && box->EditorShown(); }));
  // Shown but not active is the waiting state: the editor is visible while the arrows still belong
  // to the list.
  EXPECT_FALSE(box->editData->active);
  ASSERT_EQ(folder.Run("xdotool key b"), 0);
  ASSERT_TRUE(PumpUntil([&] { return box->editData->active; }));
  auto* edit = static_cast<EditBox*>(box->editData->editor);
  ASSERT_TRUE(PumpUntil([&] { return std::string(edit->GetContents()) == "bell"; }))
      << edit->GetContents();
  ASSERT_EQ(folder.Run("xdotool key Return"), 0);
  ASSERT_TRUE(PumpUntil([&] { return cell(first) == "bell"; })) << cell(first);
  EXPECT_TRUE(PumpUntil([&] { return box->EditorShown() && !box->editData->active; }));
  // Works as a row move again only because Enter put the editor back to waiting.
  ASSERT_EQ(folder.Run("xdotool key Down"), 0);
  EXPECT_TRUE(PumpUntil([&] { return box->currentRow == second; }));
}

}  // namespace
