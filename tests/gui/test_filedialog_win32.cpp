// The file dialog in a real native window under the "Windows" skin, a file
// chosen with real X pointer and key input (xdotool) as a user would.
#include <gtest/gtest.h>

#include <string>

#include "gui/Interface.h"
#include "gui/dialogs/FileDialog.h"
#include "sys/File.h"
#include "tests/support/native_runtime.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_folder.h"

#include <windows.h>

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;
using namespace ovrin::gui::dialogs;

namespace {

::testing::Environment* const runtime =
    ::testing::AddGlobalTestEnvironment(new test::NativeRuntime);

using test::Pump;
using test::PumpUntil;

// RowPoint adds these same offsets to build screen coordinates, so the window must really sit here
// for the clicks to land.
constexpr int left = 120, top = 100;

class Win32FileDialog : public ::testing::Test {
 protected:
  test::ToolFolder folder{"filedialog"};
  FileDialog* dialog = nullptr;

  void SetUp() override {
    for (const char* name : {"alpha.txt", "beta.txt", "gamma.png"})
      test::WriteFileText(folder.Win(name), name);
    dialog = NewFileDialog();
    ASSERT_NE(dialog, nullptr);
    // The tests read destroyed, returnCode and filePath after the dialog has closed, so the
    // fixture holds its own reference until TearDown.
    oInstance_IncRef(dialog);
    ASSERT_TRUE(dialog->SetCurrentDir(folder.Win("").c_str()));
    ASSERT_TRUE(dialog->Create());
    HWND handle = static_cast<HWND>(dialog->systemHandle);
    ASSERT_NE(handle, nullptr);
    interface_PositionRootWindow.OfClass(guiApp->interfaceDriver, dialog, left, top,
                                         dialog->size.w, dialog->size.h, true, true);
    ShowWindow(handle, SW_SHOWNORMAL);
    // The xdotool commands name no target window, so typed keys go to whichever window has the
    // focus.
    SetForegroundWindow(handle);
    Pump(150);
  }

  void TearDown() override {
    // A dialog that accepted a file is already destroyed; this closes one left open when a test
    // stops early.
    if (!dialog->destroyed) dialog->Destroy(0);
    oInstance_DecRef(dialog);
  }

  // Builds the expected path, passing it through FileFixCase, which edits the buffer in place,
  // before it is compared with filePath.
  std::string Fixed(const std::string& name) const {
    char path[sys::MAX_LOCATION];
    snprintf(path, sizeof path, "%s", folder.Win(name).c_str());
    sys::FileFixCase(path);
    return path;
  }

  // The middle of a list row's name, on the screen.
  std::string RowPoint(int index) const {
    ListBox* list = dialog->fileList;
    int x = left + list->absPosition.x - dialog->absPosition.x + list->clientStart.x + 40;
    // Subtracting the dialog's absPosition makes the list's position relative to the window. With
    // a rowHeight of 20, index 1 adds 20 + 10 below the header, the middle of the second row.
    int y = top + list->absPosition.y - dialog->absPosition.y + list->clientStart.y +
            list->HeaderHeight() + index * list->rowHeight + list->rowHeight / 2;
    return std::to_string(x) + " " + std::to_string(y);
  }
};

TEST_F(Win32FileDialog, ADoubleClickedRowIsTheChosenFile) {
  ASSERT_EQ(dialog->fileList->GetRowCount(), 3);
  // Rows count from zero, so row 1 is beta.txt, the second of the three names.
  ASSERT_EQ(folder.Run("xdotool mousemove " + RowPoint(1)), 0);
  Pump(50);
  ASSERT_EQ(folder.Run("xdotool click --repeat 2 --delay 80 1"), 0);
  ASSERT_TRUE(PumpUntil([&] { return bool(dialog->destroyed); }));
  EXPECT_EQ(dialog->returnCode, ok);
  EXPECT_EQ(std::string(dialog->filePath), Fixed("beta.txt"));
}

TEST_F(Win32FileDialog, ATypedNameAndEnterChooseAFile) {
  ASSERT_EQ(folder.Run("xdotool type --delay 30 gamma.png"), 0);
  // Keys arrive asynchronously, so Enter must wait until the box holds the whole name; GetContents
  // may return null before that.
  ASSERT_TRUE(PumpUntil([&] {
    const char* typed = dialog->fileNameBox->GetContents();
    return typed && std::string(typed) == "gamma.png";
  }));
  EXPECT_FALSE(dialog->okButton->disabled);
  ASSERT_EQ(folder.Run("xdotool key Return"), 0);
  ASSERT_TRUE(PumpUntil([&] { return bool(dialog->destroyed); }));
  EXPECT_EQ(dialog->returnCode, ok);
  EXPECT_EQ(std::string(dialog->filePath), Fixed("gamma.png"));
}

}  // namespace
