/*
 * Draws points, straight lines, areas and text into an array of character cells and copies
 * rectangles of it to a Windows console. A drawing call turns its pixel coordinates into cells,
 * has CellTarget::Of hold the surface's box to the grid, and writes characters and attributes; the
 * console changes only when Update runs. DisplaySize allocates the array that drawing and Update
 * share, and without it they do nothing. Displays, surfaces, colours and text measurement build on
 * the software driver's operations and records.
 */
#include "gfx/drivers/Win32ConsoleDisplayDriver.h"

#include <algorithm>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gfx/drivers/GDIDisplayDriver.h"
#include "sys/Thread.h"

namespace ovrin::gfx::drivers {

using sys::Box;

com::Class* class_Win32ConsoleDisplayDriver;

namespace {

com::Class* class_CONDisplay;

CONDisplay* DisplayRecord(const Display* d) {
  return d ? static_cast<CONDisplay*>(d->driverData) : nullptr;
}

LFBSurface* SurfaceRecord(const Surface* s) {
  return s ? static_cast<LFBSurface*>(s->driverData) : nullptr;
}

// Pixels to cells, rounding towards minus infinity so that a point left of
// or above the display never lands in its first column or row.
int FloorDiv(int value, int by) { return value >= 0 ? value / by : -((-value + by - 1) / by); }
// With cells 8 pixels wide, pixels 0 to 7 are column 0, pixel -1 is -((1 + 7) / 8) = -1 and pixel
// -9 is -((9 + 7) / 8) = -2.
int ColumnOf(int x) { return FloorDiv(x, textCellW); }
int RowOf(int y) { return FloorDiv(y, textCellH); }

// A partial cell at the right or bottom edge is dropped: a width of 100 gives 12 columns. These
// counts serve as the array's dimensions, so they must divide just as DisplaySize does when it
// allocates.
int Columns(const Display* d) { return std::max(d->width, 0) / textCellW; }
int Rows(const Display* d) { return std::max(d->height, 0) / textCellH; }

// One surface's view of the cells: its box (in cells) held to the grid.
struct CellTarget {
  CHAR_INFO* cells;
  int columns;
  Box box;  // surface cells, inside both the surface's box and the grid
  sys::Point offset;
  const LFBSurface* record;

  // Returns false without a cell array, a surface record or a visible cell. Callers must stop
  // then, since the target may hold null pointers or an empty box.
  static bool Of(Display* d, Surface* s, CellTarget* target) {
    CONDisplay* display = DisplayRecord(d);
    const LFBSurface* record = SurfaceRecord(s);
    if (!display || !display->cells || !record) return false;
    // The grid in the surface's own cells, bounds included: display cell 0 is surface cell
    // -offset. With 80 columns and an offset of 5 it runs from -5 to 74, which At maps back to 0
    // and 79.
    const Box grid{-s->offset.x, -s->offset.y, Columns(d) - 1 - s->offset.x,
                   Rows(d) - 1 - s->offset.y};
    Box box = s->box;
    box.Clip(&grid);
    *target = {display->cells, Columns(d), box, s->offset, record};
    return box.left <= box.right && box.top <= box.bottom;
  }

  bool Holds(int column, int row) const {
    return column >= box.left && column <= box.right && row >= box.top && row <= box.bottom;
  }
  // Checks nothing itself, so the cell must already lie inside box. With 80 columns and offset (5,
  // 2), cell (3, 1) is index (1 + 2) * 80 + 5 + 3 = 248.
  CHAR_INFO& At(int column, int row) const {
    return cells[(row + offset.y) * columns + offset.x + column];
  }
  // The record's colours carry their attribute bits one byte up: foreground 0x0700 and background
  // 0x1000 give 0x17.
  uint WholeAttribute() const { return (record->foreground | record->background) >> 8; }
  // Transparent drawing keeps the background already in the cell.
  WORD DrawingAttribute(WORD old) const {
    if (record->opaque) return WORD(WholeAttribute());
    return WORD((record->foreground >> 8) | (old & 0xF0));
  }
  void Write(int column, int row, byte character) const {
    CHAR_INFO& cell = At(column, row);
    cell.Attributes = DrawingAttribute(cell.Attributes);
    cell.Char.AsciiChar = char(character);
  }
  // Unlike Write, this replaces the cell's background even when the surface is transparent.
  void Whole(int column, int row) const {
    CHAR_INFO& cell = At(column, row);
    cell.Attributes = WORD(WholeAttribute());
    cell.Char.AsciiChar = char(record->drawingChar);
  }
  // A row of whole cells, columns already inside the box.
  void FillRow(int left, int right, int row) const {
    // A CHAR_INFO holds the character in its low 16 bits and the attribute in the high 16, so
    // attribute 0x17 with character 0x41 is 0x00170041. The fill counts cells, not bytes.
    const uint value = WholeAttribute() << 16 | record->drawingChar;
    sys::FillBytesBy4(reinterpret_cast<uint*>(&At(left, row)), value, uint(right - left + 1));
  }
};

// ---- Display systems and displays ----

bool CreateDisplaySystem(DisplaySystem* ds) {
  ds->flags.text = 1;
  ds->pixelFormat = pixelFormatText;
  return true;
}

// The pointer is cleared so that the array is not freed twice and drawing finds no grid until
// DisplaySize makes a new one.
void FreeCells(CONDisplay* display) {
  com::oSystem_Delete(display->cells);
  display->cells = nullptr;
}

bool CreateDisplay(Display* d) {
  auto* display = NewRecord<CONDisplay>(class_CONDisplay);
  if (!display) return false;
  // The software driver is handed only the display, so the record must be in driverData before its
  // CreateDisplay runs. On failure both are undone, and DisplayRecord yields null again.
  d->driverData = display;
  if (!displayDriver_CreateDisplay.OfClass(class_LFBDisplayDriver, d)) {
    DeleteRecord(class_CONDisplay, display);
    d->driverData = nullptr;
    return false;
  }
  display->bitmap->pixelFormat = pixelFormatText;
  return true;
}

void DestroyDisplay(Display* d) {
  CONDisplay* display = DisplayRecord(d);
  if (!display) return;
  // The software driver's part goes first, while the record can still be reached through
  // driverData. The cells are left to CONDisplay::Destruct.
  displayDriver_DestroyDisplay.OfClass(class_LFBDisplayDriver, d);
  DeleteRecord(class_CONDisplay, display);
  d->driverData = nullptr;
}

// The cells are not cleared: what shows is only what was drawn since.
bool DisplaySize(Display* d, int width, int height) {
  CONDisplay* display = DisplayRecord(d);
  if (!display || width < 0 || height < 0) return false;
  // Multiplied in 64 bits so that the limit is tested on the true count. 640 by 400 pixels make 80
  // * 25 = 2000 cells, or 8000 bytes.
  const int64 count = int64(width / textCellW) * (height / textCellH);
  if (count > INT_MAX / int64(sizeof(CHAR_INFO))) {
    sys::Log("Win32Console: the display has more cells than a console can hold\n");
    return false;
  }
  // A size refused above keeps the old array; from here on it is gone, and a failed allocation
  // leaves the display without cells. A display smaller than one cell has none either, but is
  // still sized.
  FreeCells(display);
  if (count > 0) {
    display->cells = static_cast<CHAR_INFO*>(com::oSystem_New(uint(count * sizeof(CHAR_INFO))));
    if (!display->cells) return false;
  }
  return displayDriver_DisplaySize.OfClass(class_LFBDisplayDriver, d, width, height);
}

// The box's cells, held to the grid, go to the same place in the console.
void Update(Display* d, const Box* box) {
  CONDisplay* display = DisplayRecord(d);
  if (!display || !display->cells) return;
  const Box grid{0, 0, Columns(d) - 1, Rows(d) - 1};
  // Cells the box only partly covers are copied whole: a right edge of 20 and a bottom edge of 40
  // make column 2 and row 2 the last.
  Box cells = box ? Box{ColumnOf(box->left), RowOf(box->top), ColumnOf(box->right),
                        RowOf(box->bottom)}
                  : grid;
  cells.Clip(&grid);
  if (cells.left > cells.right || cells.top > cells.bottom) return;
  SMALL_RECT region{SHORT(cells.left), SHORT(cells.top), SHORT(cells.right), SHORT(cells.bottom)};
  // The region's corner is also the starting cell within the source array, so each cell keeps its
  // column and row. The call writes the rectangle it really covered back into region, which
  // therefore cannot be const.
  if (!WriteConsoleOutputA(static_cast<HANDLE>(d->window), display->cells,
                           {SHORT(Columns(d)), SHORT(Rows(d))},
                           {SHORT(cells.left), SHORT(cells.top)}, &region))
    sys::Log("Win32Console: the console could not be written\n");
}

// ---- Surfaces ----

bool GetSurface(Display* d, Surface* s, int x, int y, const Box* clip) {
  // Made on the first call and reused by later ones; it has to exist before the software driver
  // sets up the surface.
  if (!s->driverData) s->driverData = com::oSystem_New0(sizeof(LFBSurface));
  if (!s->driverData) return false;
  return displayDriver_GetSurface.OfClass(class_LFBDisplayDriver, d, s, x, y, clip);
}

// ---- Drawing ----

void PutPixel(Display* d, Surface* s, int x, int y) {
  CellTarget target{};
  if (!CellTarget::Of(d, s, &target)) return;
  const int column = ColumnOf(x), row = RowOf(y);
  if (target.Holds(column, row)) target.Whole(column, row);
}

void DrawColumn(const CellTarget& target, int column, int top, int bottom) {
  if (column < target.box.left || column > target.box.right) return;
  for (int row = std::max(top, target.box.top); row <= std::min(bottom, target.box.bottom); row++)
    target.Write(column, row, target.record->drawingChar);
}

void DrawRow(const CellTarget& target, int row, int left, int right) {
  if (row < target.box.top || row > target.box.bottom) return;
  left = std::max(left, target.box.left);
  right = std::min(right, target.box.right);
  // FillRow would turn a negative length into a huge unsigned count.
  if (left > right) return;
  // An opaque row repeats one value and is filled at once; a transparent one depends on the
  // background of each cell, so it is written cell by cell.
  if (target.record->opaque) {
    target.FillRow(left, right, row);
    return;
  }
  for (int column = left; column <= right; column++)
    target.Write(column, row, target.record->drawingChar);
}

// Cells hold only straight lines: one spanning several rows and columns
// draws nothing.
void DrawLine(Display* d, Surface* s, int x1, int y1, int x2, int y2) {
  CellTarget target{};
  if (!CellTarget::Of(d, s, &target)) return;
  const int c1 = ColumnOf(x1), c2 = ColumnOf(x2), r1 = RowOf(y1), r2 = RowOf(y2);
  // Compared in cells, so a slanted line can still count as straight: (0, 0) to (7, 40) is column
  // 0, rows 0 to 2. A line within one cell is drawn here too.
  if (c1 == c2)
    DrawColumn(target, c1, std::min(r1, r2), std::max(r1, r2));
  else if (r1 == r2)
    DrawRow(target, r1, std::min(c1, c2), std::max(c1, c2));
}

// The corners may come in either order and both are included. Backgrounds are replaced even on a
// transparent surface, because FillRow writes whole cells.
void Area(Display* d, Surface* s, int x1, int y1, int x2, int y2) {
  CellTarget target{};
  if (!CellTarget::Of(d, s, &target)) return;
  const int left = std::max(std::min(ColumnOf(x1), ColumnOf(x2)), target.box.left);
  const int right = std::min(std::max(ColumnOf(x1), ColumnOf(x2)), target.box.right);
  const int top = std::max(std::min(RowOf(y1), RowOf(y2)), target.box.top);
  const int bottom = std::min(std::max(RowOf(y1), RowOf(y2)), target.box.bottom);
  if (left > right) return;
  for (int row = top; row <= bottom; row++) target.FillRow(left, right, row);
}

void Clear(Display* d, Surface* s, ClearType) { Area(d, s, 0, 0, s->width - 1, s->height - 1); }

void WriteText(Display* d, Surface* s, int x, int y, const char* text, int len) {
  CellTarget target{};
  if (!text || !CellTarget::Of(d, s, &target)) return;
  const int row = RowOf(y);
  if (row < target.box.top || row > target.box.bottom) return;
  const int first = ColumnOf(x);
  // Skips the characters left of the box: with first = -3 and the box starting at 0, text[3] is
  // the first drawn, in column 0. Text never wraps to another row.
  for (int i = std::max(0, target.box.left - first); i < len; i++) {
    const int column = first + i;
    if (column > target.box.right) break;
    target.Write(column, row, byte(text[i]));
  }
}

// ---- Text measure and the operations a console has no use for ----

void FontExtent(DisplaySystem* ds, Font* font, const char* text, int len, int* width,
                int* height) {
  displayDriver_FontExtent.OfClass(class_LFBDisplayDriver, ds, font, text, len, width, height);
}

void TextExtent(Display* d, Surface*, const char* text, int len, int* width, int* height) {
  FontExtent(d ? d->displaySystem : nullptr, nullptr, text, len, width, height);
}

// A console needs no font: any non-null value stands for its one font.
Font* LoadFont(DisplaySystem*, const char*, float, FontFlags) {
  return reinterpret_cast<Font*>(1);
}

// Empty bodies accept a call without effect, while those returning false tell the caller that no
// bitmap, surface or screen copy was made.
DisplayDriverBodies ConsoleBodies() {
  DisplayDriverBodies b;
  b.CreateDisplaySystem = CreateDisplaySystem;
  b.DestroyDisplaySystem = [](DisplaySystem*) {};
  b.CreateDisplay = CreateDisplay;
  b.DestroyDisplay = DestroyDisplay;
  b.DisplaySize = DisplaySize;
  b.DisplayPosition = [](Display*, int, int) {};
  b.SetPalette = [](Display*, const ColorAlpha*, bool) {};
  b.RestorePalette = [](Display*) {};
  b.StartUpdate = [](Display*) {};
  b.Scroll = [](Display*, const Box*, int, int, gui::Extent*) {};
  b.Update = Update;
  b.EndUpdate = [](Display*) {};
  b.AllocateBitmap = [](DisplaySystem*, Bitmap*, int, int, int, PixelFormat, bool) {
    return false;
  };
  b.FreeBitmap = [](DisplaySystem*, Bitmap*) {};
  b.GetSurface = GetSurface;
  b.GetBitmapSurface = [](DisplaySystem*, Surface*, Bitmap*, int, int, const Box*) {
    return false;
  };
  b.ReleaseSurface = OVRIN_SOFTWARE_OPERATION(ReleaseSurface);
  b.Clip = OVRIN_SOFTWARE_OPERATION(Clip);
  b.GrabScreen = [](Display*, Bitmap*, int, int, uint, uint) { return false; };
  // A conversion is done in memory, display or not: the caller gets it.
  b.ConvertBitmap = OVRIN_SOFTWARE_OPERATION(ConvertBitmap);
  b.LoadFont = LoadFont;
  b.UnloadFont = [](DisplaySystem*, Font*) {};
  b.SetForeground = OVRIN_SOFTWARE_OPERATION(SetForeground);
  b.SetBackground = OVRIN_SOFTWARE_OPERATION(SetBackground);
  b.LineStipple = [](Display*, Surface*, uint) {};
  b.GetPixel = [](Display*, Surface*, int, int) { return ColorAlpha{0}; };
  b.PutPixel = PutPixel;
  b.DrawLine = DrawLine;
  b.Rectangle = [](Display*, Surface*, int, int, int, int) {};
  b.Area = Area;
  b.Clear = Clear;
  b.Blit = [](Display*, Surface*, Bitmap*, int, int, int, int, int, int) {};
  b.Stretch = [](Display*, Surface*, Bitmap*, int, int, int, int, int, int, int, int) {};
  // These copy fields set just above, so Blit and Stretch must be assigned first.
  b.Filter = b.Stretch;
  b.BlitDI = b.Blit;
  b.StretchDI = b.Stretch;
  b.FilterDI = b.Stretch;
  b.TextFont = [](Display*, Surface*, Font*) {};
  b.TextOpacity = OVRIN_SOFTWARE_OPERATION(TextOpacity);
  b.WriteText = WriteText;
  b.TextExtent = TextExtent;
  b.FontExtent = FontExtent;
  b.DrawingChar = OVRIN_SOFTWARE_OPERATION(DrawingChar);
  return b;
}

}  // namespace

void CONDisplay::Destruct(void* record) { FreeCells(static_cast<CONDisplay*>(record)); }

}  // namespace ovrin::gfx::drivers

using namespace ovrin::com;
using namespace ovrin::gfx::drivers;

void RegisterModule_Win32ConsoleDisplayDriver(Module* module) {
  ovrin::gfx::DeclareDisplayDriver(&class_Win32ConsoleDisplayDriver,
                                   "ovrin::gfx::drivers::Win32ConsoleDisplayDriver", "Win32Console",
                                   ConsoleBodies(), module, privateAccess);
  // The record extends LFBDisplay, which is what lets the software driver's operations work on the
  // same driverData.
  DeclareRecord<CONDisplay, LFBDisplay>(&class_CONDisplay, noHeadClass,
                                        "ovrin::gfx::drivers::CONDisplay", module,
                                        "ovrin::gfx::drivers::LFBDisplay", privateAccess);
}

void UnregisterModule_Win32ConsoleDisplayDriver(Module* module) {
  if (!BelongsToProgram(module)) return;
  class_Win32ConsoleDisplayDriver = nullptr;
  class_CONDisplay = nullptr;
}
