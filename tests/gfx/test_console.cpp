// The console driver on a real Windows console: the test process gets a
// console of its own, draws cells through a "Win32Console" display into one
// of its screen buffers and reads them back with ReadConsoleOutputA.
#include <gtest/gtest.h>

#include "gfx/drivers/Win32ConsoleDisplayDriver.h"

#include <string>
#include <vector>

#include "com/instance.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "sys/System.h"
#include "tests/support/test_gdi_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gfx;
using namespace ovrin::test;
using ovrin::gfx::drivers::CONDisplay;

namespace {

// Console colours by their index in the default palette.
constexpr ColorAlpha black{0xFF000000}, navy{0xFF0000AA}, green{0xFF00AA00}, maroon{0xFFAA0000},
    yellow{0xFFFFFF55}, white{0xFFFFFFFF};
constexpr WORD blackOnNavy = 0x10, yellowOnNavy = 0x1E, whiteOnGreen = 0x2F, yellowOnMaroon = 0x4E;
constexpr char solid = char(219);

// A console of the process's own, whatever ctest gave it, and a screen
// buffer of 80 x 25 cells filled with '.' on black.
HANDLE OpenScreenBuffer() {
  FreeConsole();
  if (!AllocConsole()) return nullptr;
  HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) return nullptr;
  SetConsoleScreenBufferSize(buffer, {80, 25});
  DWORD written = 0;
  FillConsoleOutputCharacterA(buffer, '.', 80 * 25, {0, 0}, &written);
  FillConsoleOutputAttribute(buffer, 0x07, 80 * 25, {0, 0}, &written);
  return buffer;
}

class ConsoleTest : public ::testing::Test {
 protected:
  DisplaySystem* system = nullptr;
  Display* display = nullptr;
  HANDLE console = nullptr;

  void SetUp() override {
    console = OpenScreenBuffer();
    ASSERT_NE(console, nullptr) << "no console: " << GetLastError();
    system = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
    oInstance_IncRef(system);
    ASSERT_TRUE(system->Create("Win32Console", nullptr, false)) << TakeLog();
    display = static_cast<Display*>(oInstance_New(class_Display));
    oInstance_IncRef(display);
    ASSERT_TRUE(display->Create(system, console));
    ASSERT_TRUE(display->Resize(640, 400));
  }

  void TearDown() override {
    if (display) oInstance_DecRef(display);
    if (system) oInstance_DecRef(system);
    if (console) CloseHandle(console);
    FreeConsole();
    TakeLog();
  }

  // A surface whose every cell is blank on navy.
  Surface* NavySurface() {
    Surface* s = display->GetSurface(0, 0, nullptr);
    s->DrawingChar(' ');
    s->SetForeground(black);
    s->SetBackground(navy);
    s->Clear(colorBuffer);
    s->DrawingChar(solid);
    return s;
  }

  void Show() {
    display->StartUpdate();
    display->Update(nullptr);
    display->EndUpdate();
  }

  CHAR_INFO Cell(int column, int row) const {
    CHAR_INFO cell{};
    SMALL_RECT region{SHORT(column), SHORT(row), SHORT(column), SHORT(row)};
    ReadConsoleOutputA(console, &cell, {1, 1}, {0, 0}, &region);
    return cell;
  }

  std::string Row(int row, int from, int to) const {
    std::string text;
    for (int column = from; column <= to; column++) text += Cell(column, row).Char.AsciiChar;
    return text;
  }
};

TEST_F(ConsoleTest, DisplaySystemsAreTextOfEightBySixteenCells) {
  EXPECT_TRUE(system->flags.text);
  int width = 0, height = 0;
  display->FontExtent(nullptr, "abc", 3, &width, &height);
  EXPECT_EQ(width, 24);
  EXPECT_EQ(height, 16);
}

// Text at x = 12 starts in column 1; a line from (0, 0) to (100, 0) fills
// row 0 up to column 12; a slanted one draws nothing; an area is whole
// cells; transparent text keeps each cell's background.
TEST_F(ConsoleTest, CellsDrawnReachTheConsole) {
  Surface* s = NavySurface();
  s->SetForeground(yellow);
  s->DrawLine(0, 0, 100, 0);
  s->DrawLine(0, 16, 100, 100);
  s->SetForeground(white);
  s->SetBackground(green);
  s->Area(16, 32, 39, 63);
  s->SetForeground(yellow);
  s->WriteText(12, 32, "Hi!", 3);
  s->TextOpacity(true);
  s->SetBackground(maroon);
  s->WriteText(0, 80, "ok", 2);
  oInstance_DecRef(s);
  Show();
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(Row(0, 0, 13), std::string(13, solid) + " ");
  EXPECT_EQ(Cell(12, 0).Attributes, yellowOnNavy);
  EXPECT_EQ(Cell(13, 0).Attributes, blackOnNavy);
  EXPECT_EQ(Row(1, 0, 6), "       ");
  EXPECT_EQ(Row(2, 0, 5), " Hi!" + std::string(1, solid) + " ");
  EXPECT_EQ(Cell(1, 2).Attributes, yellowOnNavy);  // transparent: navy stays
  EXPECT_EQ(Cell(2, 2).Attributes, WORD(0x2E));    // over the green area: green stays
  EXPECT_EQ(Cell(4, 3).Attributes, whiteOnGreen);
  EXPECT_EQ(Row(5, 0, 2), "ok ");
  EXPECT_EQ(Cell(0, 5).Attributes, yellowOnMaroon);
  EXPECT_EQ(Cell(79, 24).Char.AsciiChar, ' ');
}

TEST_F(ConsoleTest, ClippedTextStopsAtTheBoxAndRectanglesDrawNothing) {
  Surface* s = NavySurface();
  const sys::Box box{16, 0, 39, 399};  // columns 2 to 4
  s->Clip(&box);
  s->SetForeground(yellow);
  s->WriteText(0, 0, "abcdefg", 7);
  s->Rectangle(0, 16, 100, 100);
  oInstance_DecRef(s);
  Show();
  EXPECT_EQ(Row(0, 0, 5), "  cde ");
  EXPECT_EQ(Row(1, 0, 12), std::string(13, ' '));
}

// The cells are exactly the grid the console gets: a display whose size is
// not a whole number of cells has the whole cells only, and drawing at its
// ragged edge, or a surface far outside, writes nothing past them.
TEST_F(ConsoleTest, DrawingNeverLeavesTheCellGrid) {
  const struct {
    int width, height, columns, rows;
  } sizes[] = {{640, 400, 80, 25}, {644, 401, 80, 25}, {7, 15, 0, 0}, {8, 16, 1, 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.width);
    ASSERT_TRUE(display->Resize(size.width, size.height));
    auto* record = static_cast<CONDisplay*>(display->driverData);
    ASSERT_EQ(record->cells != nullptr, size.columns * size.rows > 0);
    Surface* s = display->GetSurface(0, 0, nullptr);
    s->SetBackground(green);
    s->Area(-100, -100, size.width + 100, size.height + 100);
    s->WriteText(size.width - 4, size.height - 1, "xyz", 3);
    s->DrawLine(size.width - 1, 0, size.width - 1, size.height + 50);
    s->PutPixel(size.width - 1, size.height - 1);
    oInstance_DecRef(s);
    Surface* outside = display->GetSurface(5000, 5000, nullptr);
    if (outside) {
      outside->Area(0, 0, 100, 100);
      oInstance_DecRef(outside);
    }
    Show();
  }
  EXPECT_EQ(Cell(0, 0).Attributes & 0xF0, 0x20);
  EXPECT_EQ(TakeLog(), "");
}

// A conversion asked of the console driver is made, or reported failed.
TEST_F(ConsoleTest, ConvertingIsDoneNotOnlyReported) {
  Bitmap* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  ASSERT_TRUE(bitmap->Allocate(nullptr, 2, 1, 0, pixelFormat888, false));
  reinterpret_cast<uint*>(bitmap->picture)[1] = 0xFFFF0000;
  EXPECT_TRUE(displayDriver_ConvertBitmap.OfClass(system->driver, system, bitmap, pixelFormat555,
                                                  nullptr));
  EXPECT_EQ(bitmap->pixelFormat, pixelFormat555);
  EXPECT_EQ(reinterpret_cast<const uint16*>(bitmap->picture)[1], 0x7C00);
  EXPECT_FALSE(displayDriver_ConvertBitmap.OfClass(system->driver, system, bitmap,
                                                   PixelFormat(99), nullptr));
  oInstance_DecRef(bitmap);
}

TEST_F(ConsoleTest, AClosedConsoleFailsTheUpdateAndLogs) {
  Surface* s = NavySurface();
  oInstance_DecRef(s);
  CloseHandle(console);
  console = nullptr;
  Show();
  EXPECT_NE(TakeLog().find("could not be written"), std::string::npos);
}

TEST_F(ConsoleTest, ADisplayOfMoreCellsThanAllowedIsRefused) {
  EXPECT_FALSE(display->Resize(INT_MAX, INT_MAX));
  EXPECT_NE(TakeLog().find("more cells"), std::string::npos);
  EXPECT_EQ(display->width, 640);
}

}  // namespace
