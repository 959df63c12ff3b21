// An edit box in a real native window under the "Windows" skin, typed into
// with real X key and pointer input (xdotool) and copied through the system
// clipboard, as a user would use it.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Window.h"
#include "gui/controls/EditBox.h"
#include "sys/System.h"
#include "sys/Time.h"
#include "tests/support/edit_box_text.h"
#include "tests/support/native_runtime.h"
#include "tests/support/test_image_fixture.h"

// The system header comes last, after the names its macros would shadow.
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
using test::TextOf;

std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

constexpr int left = 120, top = 90, width = 320, height = 200;

TEST(Win32EditBox, TypedTextIsEditedCopiedAndPastedBack) {
  auto* window = static_cast<Window*>(oInstance_New(class_Window));
  oInstance_IncRef(window);
  window->SetTextProperty("typing");
  const sys::Point at{left, top};
  const sys::Size size{width, height};
  window->SetPosition(&at);
  window->SetSize(&size);
  auto* box = static_cast<EditBox*>(oInstance_New(class_EditBox));
  oInstance_IncRef(box);
  box->style.Set(EditBoxBits::multiLine | EditBoxBits::vScroll, true);
  box->SetParent(window);
  const sys::Point place{10, 10};
  const sys::Size area{280, 120};
  box->SetPosition(&place);
  box->SetSize(&area);
  ASSERT_TRUE(window->Create());
  ASSERT_TRUE(box->created);
  HWND handle = static_cast<HWND>(window->systemHandle);
  ASSERT_NE(handle, nullptr);
  interface_PositionRootWindow.OfClass(guiApp->interfaceDriver, window, left, top, width, height,
                                       true, true);
  ShowWindow(handle, SW_SHOWNORMAL);
  SetForegroundWindow(handle);
  Pump(100);

  // A click into the box gives it the keys.
  test::ToolFolder folder;
  int x = left + box->absPosition.x - window->absPosition.x + box->clientStart.x + 20;
  int y = top + box->absPosition.y - window->absPosition.y + box->clientStart.y + 5;
  ASSERT_EQ(
      folder.Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"),
      0);
  EXPECT_TRUE(PumpUntil([&] { return box->active != 0; }));

  // Enter at the end of an indented line starts the next at its start.
  ASSERT_EQ(folder.Run("xdotool type --delay 20 '  if x'"), 0);
  ASSERT_EQ(folder.Run("xdotool key --delay 20 Return"), 0);
  ASSERT_EQ(folder.Run("xdotool type --delay 20 'yz'"), 0);
  ASSERT_EQ(folder.Run("xdotool key --delay 20 BackSpace"), 0);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(box) == "  if x\ny"; })) << TextOf(box);

  ASSERT_EQ(folder.Run("xdotool key --delay 20 ctrl+a ctrl+c Delete"), 0);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(box).empty(); })) << TextOf(box);
  EXPECT_EQ(ClipboardText(), L"  if x\r\ny");

  ASSERT_EQ(folder.Run("xdotool key --delay 20 ctrl+v"), 0);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(box) == "  if x\ny"; })) << TextOf(box);
  EXPECT_EQ(box->y, 1);
  EXPECT_EQ(box->x, 1);

  // Split inside the indented line, the rest keeps the indentation.
  ASSERT_EQ(folder.Run("xdotool key --delay 20 Up End Left Return"), 0);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(box) == "  if \n  x\ny"; })) << TextOf(box);
  EXPECT_EQ(box->y, 1);
  EXPECT_EQ(box->x, 2);

  window->Destroy(0);
  oInstance_DecRef(box);
  oInstance_DecRef(window);
}

void SetClipboardText(const wchar_t* text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  memcpy(GlobalLock(block), text, bytes);
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
}

TEST(Win32EditBox, CutKeepsWhatTheClipboardCannotTake) {
  auto* box = static_cast<EditBox*>(oInstance_New(class_EditBox));
  oInstance_IncRef(box);
  SetClipboardText(L"before");
  // Clipboard text ends at a zero byte, which a loaded file may hold.
  ASSERT_TRUE(box->AddBytes("a\0b", 3));
  box->Select(box->FirstLine(), 0, 0, box->FirstLine(), 0, 3);
  box->Cut();
  EXPECT_EQ(TextOf(box), std::string("a\0b", 3));
  EXPECT_EQ(ClipboardText(), L"before");
  box->SetContents("whole");
  box->Select(box->FirstLine(), 0, 0, box->FirstLine(), 0, 5);
  box->Cut();
  EXPECT_EQ(TextOf(box), "");
  EXPECT_EQ(ClipboardText(), L"whole");
  oInstance_DecRef(box);
}

}  // namespace
