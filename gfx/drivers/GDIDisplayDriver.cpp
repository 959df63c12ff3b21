/*
 * Draws frames in ordinary memory that Windows can also draw on, then copies them to a window. The
 * pixels of each display, and of each bitmap allocated here, are a DIB section selected into a
 * memory device context: the software driver writes them through the bitmap's picture pointer,
 * while Windows writes text through the context. Most operations call the software driver's
 * version and then mirror clip, colours or fonts onto the context. Because both sides share the
 * same memory, GdiFlush stands between Windows' drawing and the software's reads. A paint pass
 * runs StartUpdate, Scroll or drawing, Update, then EndUpdate, and on a display without alpha
 * blending Update has a window context only inside that pass.
 */
#include "gfx/drivers/GDIDisplayDriver.h"

#include <climits>
#include <cstring>

#include "com/dataTypes.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gfx/drivers/LFBConverters.h"
#include "gui/Extent.h"
#include "sys/unicode.h"

namespace ovrin::gfx::drivers {

using sys::Box;

// Besides naming the driver, this value marks bitmaps: IsDibBitmap compares a bitmap's driver with
// it.
com::Class* class_GDIDisplayDriver;

namespace {

// The record classes are null until registration fills them in; NewRecord and DeleteRecord are
// given them to make and free the matching driverData.
com::Class* class_GDISystem;
com::Class* class_GDIDisplay;
com::Class* class_GDIBitmap;

// Eight bytes for a LOGPALETTE with its one built-in entry plus 256 entries of four bytes: 8 +
// 1024 = 1032.
constexpr int logPaletteBytes = 1032;

// The region algebra is the windowing core's, a higher subsystem: uncovered
// boxes join the caller's region through its registered union.
void (*extent_UnionBox)(gui::Extent* region, const Box* box, gui::Extent* temp);

// The pointer can be null while the import is unresolved, so AddRegionBoxes tests it before use.
const com::ImportDecl gdiImports[] = {
    com::ImportMethod(&extent_UnionBox, "ovrin::gui::Extent", "UnionBox"),
};

// The 555-to-index table of the 8-bit system palette, built once.
byte gdiRgbLookup[rgbLookupSize];
// Once set it stays set, so the palette of the first 8-bit display system decides the table that
// later systems copy.
bool gdiRgbLookupBuilt;

// This and the next two helpers turn a null owner into a null record, so callers need only one
// test, on the record.
GDISystem* SystemRecord(const DisplaySystem* ds) {
  return ds ? static_cast<GDISystem*>(ds->driverData) : nullptr;
}

GDIDisplay* DisplayRecord(const Display* d) {
  return d ? static_cast<GDIDisplay*>(d->driverData) : nullptr;
}

GDISurface* SurfaceRecord(const Surface* s) {
  return s ? static_cast<GDISurface*>(s->driverData) : nullptr;
}

HWND WindowOf(const Display* d) { return static_cast<HWND>(d->window); }

// A window closed under the display gives no device context.
HDC WindowDC(const Display* d) {
  // The caller must give the context back with ReleaseDC on the same window; a null result has
  // already been logged.
  HWND window = WindowOf(d);
  HDC dc = window && IsWindow(window) ? GetDC(window) : nullptr;
  if (!dc) sys::Log("GDI: the display's window is gone\n");
  return dc;
}

// Any depth other than 8 or 16 becomes pixelFormat888: a 24-bit screen gets it too, and DibBits
// then makes the section 32 bits deep.
PixelFormat FormatOfDepth(int depth) {
  if (depth == 8) return pixelFormat8;
  if (depth == 16) return pixelFormat555;
  return pixelFormat888;
}

// The DIB section holds exactly what the software driver writes into it:
// 32-bit pixels for every format wider than 16 bits, whatever the screen's
// own depth (a 24-bit screen included); BitBlt converts for the screen.
WORD DibBits(PixelFormat format) {
  if (format == pixelFormat8) return 8;
  if (format == pixelFormat555) return 16;
  return 32;
}

// A header and 256 colour-table entries, as CreateDIBSection takes them.
struct DibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colors[paletteEntries];
};

// 40 bytes of header and 256 colours of four bytes: 40 + 1024 = 1064. Padding between the two
// would shift the colour table away from where Windows reads it.
static_assert(sizeof(DibInfo) == 1064, "a BITMAPINFO with 256 entries");

// Top-down rows of `stride` pixels; the colour table from `palette`.
HBITMAP MakeDib(HDC dc, int stride, int height, PixelFormat format, const ColorAlpha* palette,
                void** bits) {
  // Zeroing matters beyond the fields set below: a biClrUsed of 0 means the full 256 colours for
  // an 8-bit section.
  DibInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  // The width given to Windows is the stride, not the visible width, so that its row length and
  // the software driver's are the same.
  info.header.biWidth = stride;
  // A negative height makes the first row in memory the top one.
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = DibBits(format);
  info.header.biCompression = BI_RGB;
  // A null palette leaves the table black, which matters only for 8-bit sections, as the deeper
  // ones hold colours rather than indices.
  for (int i = 0; palette && i < paletteEntries; i++) {
    const Color c = palette[i].color();
    info.colors[i] = {c.b(), c.g(), c.r(), 0};
  }
  *bits = nullptr;
  // On failure the result is null, and so is *bits. The section owns the pixels: they last until
  // the bitmap is deleted and must not be freed by themselves.
  return CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, bits,
                          nullptr, 0);
}

// Rows of a DIB section start on 4-byte boundaries: a stride must fill them.
int PaddedStride(int width, PixelFormat format) {
  // Rounds up to a multiple of 4 pixels at 8 bits, of 2 at 16 bits, and not at all at 32. A width
  // of 101 becomes 104, 102 and 101.
  const int shift = GetColorDepthShifts(format);
  const int padding = shift == 0 ? 3 : shift == 1 ? 1 : 0;
  return (width + padding) & ~padding;
}

// Tests a stride chosen by a caller: 102 pixels at 8 bits is 102 bytes, which leaves a remainder
// of 2 and is refused, while 104 passes.
bool FillsDibRows(int stride, PixelFormat format) {
  return ((int64(stride) << GetColorDepthShifts(format)) & 3) == 0;
}

// Computed in 64 bits, because the product itself may overflow an int. A 32-bit picture of 32768
// by 16384 needs 2147483648 bytes, one more than INT_MAX, and does not fit.
bool FitsInt(int stride, int height, PixelFormat format) {
  return (int64(stride) * height << GetColorDepthShifts(format)) <= INT_MAX;
}

// size counts pixels and sizeBytes counts bytes, both over the full stride. The int arithmetic
// relies on FitsInt, which RemakeDib and SetUpBitmap check beforehand. The visible width and
// height are left to the caller.
void SetPixels(Bitmap* bitmap, void* bits, int stride, int height, PixelFormat format) {
  bitmap->picture = static_cast<byte*>(bits);
  bitmap->pixelFormat = format;
  bitmap->stride = stride;
  bitmap->size = stride * height;
  bitmap->sizeBytes = bitmap->size << GetColorDepthShifts(format);
}

// The caller owns the copy; null means there was no memory, which SetUpBitmap reports as failure.
ColorAlpha* CopyOfDefaultPalette() {
  auto* palette =
      static_cast<ColorAlpha*>(com::oSystem_New(paletteEntries * sizeof(ColorAlpha)));
  if (palette) memcpy(palette, GetDefaultPalette(), paletteEntries * sizeof(ColorAlpha));
  return palette;
}

// Each index is read as a 555 pixel and given the palette entry nearest to its colour, so that
// later a colour is matched by one table read instead of a search over 256 entries.
void BuildGdiRgbLookup(const ColorAlpha* palette) {
  if (gdiRgbLookupBuilt) return;
  for (uint c = 0; c < rgbLookupSize; c++)
    gdiRgbLookup[c] =
        byte(BestColorMatch(palette, paletteEntries, Codec555::Read(uint16(c)).color()));
  gdiRgbLookupBuilt = true;
}

}  // namespace

// ---- Records ----

void GDISystem::Destruct(void* record) {
  // Releases the screen context that CreateDisplaySystem took with GetDC(nullptr), hence the null
  // window here. The palette is not touched: DestroyDisplaySystem frees it first.
  auto* system = static_cast<GDISystem*>(record);
  if (system->hdc) ReleaseDC(nullptr, system->hdc);
  system->hdc = nullptr;
}

void GDIDisplay::Destruct(void* record) {
  auto* display = static_cast<GDIDisplay*>(record);
  // The context goes before the section, because Windows does not delete a bitmap that is still
  // selected into a device context.
  if (display->memDC) DeleteDC(display->memDC);
  if (display->dib) DeleteObject(display->dib);
  if (display->paletteHandle) DeleteObject(display->paletteHandle);
  com::oSystem_Delete(display->logPalette);
  // Cleared handles make a second run over the same record harmless.
  display->memDC = nullptr;
  display->dib = nullptr;
  display->paletteHandle = nullptr;
  display->logPalette = nullptr;
}

namespace {

// ---- Display systems ----

void LoadSystemPalette(GDISystem* system, HDC dc) {
  // The order counts: the screen's colours are read, the middle entries replaced by the default
  // palette's, and only then is the lookup built from the merged result.
  system->palette = static_cast<ColorAlpha*>(com::oSystem_New(paletteEntries * sizeof(ColorAlpha)));
  // Without memory the system still comes up, but with no palette and with its lookup left
  // unfilled.
  if (!system->palette) return;
  ReadSystemPalette(dc, system->palette, 255);
  MergeMiddle(system->palette, GetDefaultPalette());
  BuildGdiRgbLookup(system->palette);
  memcpy(system->rgbLookup, gdiRgbLookup, rgbLookupSize);
}

bool CreateDisplaySystem(DisplaySystem* ds) {
  auto* system = NewRecord<GDISystem>(class_GDISystem);
  if (!system) return false;
  ds->driverData = system;
  // The format that stands if the desktop gives no device context; creation still succeeds, with
  // hdc null.
  ds->pixelFormat = pixelFormat888;
  HWND desktop = GetDesktopWindow();
  if (HDC dc = GetDC(desktop)) {
    // This screen context is kept for the life of the system: fonts are created and measured on
    // it, and GetSurface falls back to it. The desktop's context serves only the queries here.
    system->hdc = GetDC(nullptr);
    system->depth = GetDeviceCaps(dc, BITSPIXEL);
    ds->pixelFormat = FormatOfDepth(system->depth);
    if (system->depth == 8) LoadSystemPalette(system, dc);
    ReleaseDC(desktop, dc);
  }
  ds->flags.memBackBuffer = 1;
  ds->flags.scrolling = 1;
  return true;
}

// Safe to call on a system whose creation failed, as a null record ends it at once.
void DestroyDisplaySystem(DisplaySystem* ds) {
  GDISystem* system = SystemRecord(ds);
  if (!system) return;
  com::oSystem_Delete(system->palette);
  system->palette = nullptr;
  DeleteRecord(class_GDISystem, system);
  ds->driverData = nullptr;
}

// ---- Displays ----

bool CreateDisplay(Display* d) {
  auto* display = NewRecord<GDIDisplay>(class_GDIDisplay);
  if (!display) return false;
  display->logPalette = static_cast<LOGPALETTE*>(com::oSystem_New0(logPaletteBytes));
  // The record is attached first because the software driver's CreateDisplay is handed only the
  // display. Both ways of failing detach it again, so that no freed record stays reachable.
  d->driverData = display;
  if (!display->logPalette || !displayDriver_CreateDisplay.OfClass(class_LFBDisplayDriver, d)) {
    DeleteRecord(class_GDIDisplay, display);
    d->driverData = nullptr;
    return false;
  }
  // The frame buffer has the screen's format from the start but no pixels of its own here;
  // DisplaySize makes the DIB section.
  display->bitmap->pixelFormat = d->displaySystem->pixelFormat;
  return true;
}

void DestroyDisplay(Display* d) {
  GDIDisplay* display = DisplayRecord(d);
  if (!display) return;
  // The software driver goes first, while the record is still attached to the display.
  displayDriver_DestroyDisplay.OfClass(class_LFBDisplayDriver, d);
  // The pixels are the DIB section's and go with it.
  if (display->bitmap) display->bitmap->picture = nullptr;
  DeleteRecord(class_GDIDisplay, display);
  d->driverData = nullptr;
}

// A display that cannot have its new size keeps its old DIB section and
// size, so that the frame buffer never describes memory it does not have.
bool RemakeDib(Display* d, GDIDisplay* display, HDC windowDC, int width, int height) {
  // Everything new is built before anything old is released, which is what lets a failure return
  // with the display unchanged.
  const PixelFormat format = d->displaySystem->pixelFormat;
  const int stride = PaddedStride(width, format);
  // A size too large for int arithmetic leaves memDC null and so takes the same failure path as a
  // refused context or section.
  HDC memDC = FitsInt(stride, height, format) ? CreateCompatibleDC(windowDC) : nullptr;
  void* bits = nullptr;
  HBITMAP dib = memDC ? MakeDib(memDC, stride, height, format, display->bitmap->palette, &bits)
                      : nullptr;
  if (!dib) {
    if (memDC) DeleteDC(memDC);
    sys::Log("Error creating DIB Section\n");
    return false;
  }
  SetMapMode(memDC, MM_TEXT);
  SetBkMode(memDC, TRANSPARENT);
  // Selecting the section makes Windows' drawing on memDC land in the pixels the software driver
  // uses.
  SelectObject(memDC, dib);
  // The old context is deleted before the old section, which is still selected into it.
  if (display->memDC) DeleteDC(display->memDC);
  if (display->dib) DeleteObject(display->dib);
  display->memDC = memDC;
  display->dib = dib;
  SetPixels(display->bitmap, bits, stride, height, format);
  // The frame buffer now has the padded stride, while the display gets the requested width: at 8
  // bits a width of 101 lies in rows of 104.
  return displayDriver_DisplaySize.OfClass(class_LFBDisplayDriver, d, width, height);
}

// Fails for negative sizes and when the window is gone.
bool DisplaySize(Display* d, int width, int height) {
  GDIDisplay* display = DisplayRecord(d);
  if (!display || width < 0 || height < 0) return false;
  // Windows makes no section with an empty side, so a zero size only reaches the software driver,
  // and the previous section stays for the next real size.
  if (width == 0 || height == 0)
    return displayDriver_DisplaySize.OfClass(class_LFBDisplayDriver, d, width, height);
  HDC dc = WindowDC(d);
  if (!dc) return false;
  const bool made = RemakeDib(d, display, dc, width, height);
  ReleaseDC(WindowOf(d), dc);
  return made;
}

// The position is kept in the record because PresentLayered has to name the window's place on the
// screen with each update.
void DisplayPosition(Display* d, int x, int y) {
  GDIDisplay* display = DisplayRecord(d);
  if (!display) return;
  display->windowX = x;
  display->windowY = y;
  displayDriver_DisplayPosition.OfClass(class_LFBDisplayDriver, d, x, y);
}

// ---- Palettes ----

void FillLogPalette(GDIDisplay* display) {
  LOGPALETTE* log = display->logPalette;
  // 0x300 is the version number Windows requires in a logical palette.
  log->palVersion = 0x300;
  log->palNumEntries = paletteEntries;
  const ColorAlpha* palette = display->bitmap->palette;
  for (int i = 0; i < paletteEntries; i++) {
    const Color c = palette[i].color();
    // PC_NOCOLLAPSE asks for an unused system entry for the colour instead of merging it with an
    // equal one, which helps palette indices stay as they are.
    log->palPalEntry[i] = {c.r(), c.g(), c.b(), PC_NOCOLLAPSE};
  }
}

// Brings three copies into line with the frame buffer's palette: the logical palette, the screen's
// through RealizePalette, and the section's colour table. The software driver must already have
// stored the new palette in display->bitmap.
void RealizeDisplayPalette(GDIDisplay* display, HDC dc) {
  FillLogPalette(display);
  // The first call creates the handle; later ones change its entries in place, so the handle
  // RestorePalette and StartUpdate use remains valid.
  if (!display->paletteHandle)
    display->paletteHandle = CreatePalette(display->logPalette);
  else
    SetPaletteEntries(display->paletteHandle, 0, paletteEntries, display->logPalette->palPalEntry);
  SelectPalette(dc, display->paletteHandle, FALSE);
  RealizePalette(dc);
  RGBQUAD table[paletteEntries];
  for (int i = 0; i < paletteEntries; i++) {
    const Color c = display->bitmap->palette[i].color();
    // A colour table entry runs blue, green, red, the reverse of the palette entries filled above.
    table[i] = {c.b(), c.g(), c.r(), 0};
  }
  // Acts on the section selected into memDC. Before the first DisplaySize there is none, and
  // MakeDib takes the colours from the bitmap's palette when it is made.
  if (display->memDC) SetDIBColorTable(display->memDC, 0, paletteEntries, table);
}

void SetPalette(Display* d, const ColorAlpha* palette, bool colorMatch) {
  GDIDisplay* display = DisplayRecord(d);
  // Deeper formats store colours directly, so there is nothing to set for them.
  if (!display || display->bitmap->pixelFormat != pixelFormat8) return;
  HDC dc = WindowDC(d);
  if (!dc) return;
  // Full screen may replace every entry; in a window the system's static entries at both ends are
  // kept for the other windows.
  if (d->displaySystem->flags.fullScreen)
    displayDriver_SetPalette.OfClass(class_LFBDisplayDriver, d, palette, colorMatch);
  else
    SetWindowedPalette(d, dc, palette, colorMatch, 0);
  RealizeDisplayPalette(display, dc);
  ReleaseDC(WindowOf(d), dc);
}

// Puts the palette made by SetPalette back on the screen without changing its entries; until there
// is one, it does nothing.
void RestorePalette(Display* d) {
  GDIDisplay* display = DisplayRecord(d);
  if (!display || !display->paletteHandle) return;
  HDC dc = WindowDC(d);
  if (!dc) return;
  SelectPalette(dc, display->paletteHandle, FALSE);
  RealizePalette(dc);
  ReleaseDC(WindowOf(d), dc);
}

// ---- Presentation ----

void StartUpdate(Display* d) {
  GDIDisplay* display = DisplayRecord(d);
  if (!display) return;
  // A display with alpha blending is presented whole by UpdateLayeredWindow and needs no window
  // context, so hdc stays null for it.
  if (!d->alphaBlend) {
    // Lets up to 1000 GDI calls gather before they are carried out, which makes the explicit
    // GdiFlush calls elsewhere all the more necessary.
    GdiSetBatchLimit(1000);
    display->hdc = WindowDC(d);
  }
  // Starts empty; Scroll hands it to ScrollDC, and EndUpdate deletes it.
  display->updateRegion = CreateRectRgn(0, 0, 0, 0);
  if (display->paletteHandle && display->hdc)
    SelectPalette(display->hdc, display->paletteHandle, FALSE);
}

// Gives back what StartUpdate took. Clearing both fields matters: Scroll and Update tell from them
// whether a paint pass is open.
void EndUpdate(Display* d) {
  GDIDisplay* display = DisplayRecord(d);
  if (!display) return;
  if (display->updateRegion) DeleteObject(display->updateRegion);
  display->updateRegion = nullptr;
  if (!d->alphaBlend && display->hdc) ReleaseDC(WindowOf(d), display->hdc);
  display->hdc = nullptr;
}

// Each rectangle of `region` as an inclusive box in `dirty`. The union
// leaves its scratch region empty.
void AddRegionBoxes(HRGN region, gui::Extent* dirty) {
  // The first call, with no buffer, only asks for the size; 0 means failure and adds nothing.
  const DWORD size = extent_UnionBox ? GetRegionData(region, 0, nullptr) : 0;
  auto* data = size ? static_cast<RGNDATA*>(com::oSystem_New0(size)) : nullptr;
  if (!data) return;
  if (GetRegionData(region, size, data)) {
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    for (DWORD i = 0; i < data->rdh.nCount; i++) {
      // RECT excludes its right and bottom edges while Box includes them: a rectangle of 10, 20,
      // 30, 40 becomes the box 10, 20, 29, 39.
      const Box box{rects[i].left, rects[i].top, rects[i].right - 1, rects[i].bottom - 1};
      gui::Extent temp{};
      extent_UnionBox(dirty, &box, &temp);
    }
  }
  com::oSystem_Delete(data);
}

// The window and the memory bitmap move together; what the move uncovers
// collects in the update region and goes to `dirty` to be repainted.
void Scroll(Display* d, const Box* box, int x, int y, gui::Extent* dirty) {
  GDIDisplay* display = DisplayRecord(d);
  if (!display || !box || !display->memDC) return;
  // The opposite conversion: one is added to right and bottom so that the last column and row move
  // too.
  const RECT rect{box->left, box->top, box->right + 1, box->bottom + 1};
  // Outside a paint pass there is no update region: one serves this call.
  HRGN uncovered = display->updateRegion ? display->updateRegion : CreateRectRgn(0, 0, 0, 0);
  if (!d->alphaBlend && display->hdc)
    ScrollDC(display->hdc, -x, -y, &rect, &rect, uncovered, nullptr);
  // The signs are reversed because x and y say how far the view moves: with y = 16 the pixels go
  // up by 16 rows and the bottom 16 rows of the box are uncovered.
  ScrollDC(display->memDC, -x, -y, &rect, &rect, uncovered, nullptr);
  if (dirty && uncovered) AddRegionBoxes(uncovered, dirty);
  // Only a region made for this call is deleted; the paint pass's own belongs to EndUpdate.
  if (uncovered != display->updateRegion) DeleteObject(uncovered);
}

// The whole window goes at once whatever the box: a layered window has no
// partial update.
void PresentLayered(const Display* d, const GDIDisplay* display) {
  HDC screen = GetDC(nullptr);
  POINT destination{display->windowX, display->windowY};
  // The visible size, not the section's: the padding at the end of its rows stays out of the
  // window.
  SIZE size{d->width, d->height};
  POINT source{0, 0};
  // Full constant opacity combined with AC_SRC_ALPHA leaves the blending to the alpha byte of each
  // pixel.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (!UpdateLayeredWindow(WindowOf(d), screen, &destination, &size, display->memDC, &source, 0,
                           &blend, ULW_ALPHA))
    sys::Log("GDI: the layered window could not be updated\n");
  ReleaseDC(nullptr, screen);
}

void Update(Display* d, const Box* box) {
  GDIDisplay* display = DisplayRecord(d);
  if (!display || !display->memDC) return;
  // Text that Windows has batched must be in the section before it is shown.
  GdiFlush();
  if (d->alphaBlend) {
    PresentLayered(d, display);
    return;
  }
  // No box means the whole display. Boxes include their last pixel, so for a width of 640 this
  // ends at 639, and the copy below adds the 1 back.
  const Box whole{0, 0, d->width - 1, d->height - 1};
  if (!box) box = &whole;
  // Without an open paint pass, or with the window gone, hdc is null and the frame is reported as
  // not presented.
  if (!display->hdc ||
      !BitBlt(display->hdc, box->left, box->top, box->right - box->left + 1,
              box->bottom - box->top + 1, display->memDC, box->left, box->top, SRCCOPY))
    sys::Log("GDI: the frame could not be presented\n");
}

// ---- Bitmaps ----

bool IsDibBitmap(const Bitmap* bitmap) {
  // Both tests are needed before driverData is read as a GDIBitmap. After ConvertDibBitmap the
  // driver is the software one, and the answer becomes false.
  return bitmap && bitmap->driver == class_GDIDisplayDriver && bitmap->driverData;
}

// The bitmap may get another format than was asked for: anything but the 8-bit and 555 formats
// becomes pixelFormat888.
PixelFormat BitmapFormat(PixelFormat requested) {
  if (requested == pixelFormat8 || requested == pixelFormat555) return requested;
  return pixelFormat888;
}

void FreeBitmap(DisplaySystem*, Bitmap* bitmap) {
  auto* record = static_cast<GDIBitmap*>(bitmap->driverData);
  // Without a record the pixels are the software driver's memory and not a section's.
  if (!record) {
    FreeBitmapPixels(bitmap);
    return;
  }
  if (record->hdc) DeleteDC(record->hdc);
  if (record->dib) DeleteObject(record->dib);
  DeleteRecord(class_GDIBitmap, record);
  bitmap->driverData = nullptr;
  // The memory went with the section, so the pointer is dropped and not freed.
  bitmap->picture = nullptr;
  // Only an owned palette is deleted; otherwise it may be the default palette that other bitmaps
  // share.
  if (bitmap->allocatePalette) com::oSystem_Delete(bitmap->palette);
  bitmap->palette = nullptr;
  bitmap->allocatePalette = false;
}

bool SetUpBitmap(Bitmap* bitmap, int width, int height, int stride, PixelFormat format,
                 bool allocatePalette) {
  if (width <= 0 || height <= 0 || stride < 0) return false;
  // A stride of 0 lets the driver choose: 104 for an 8-bit width of 101. A caller's own stride
  // must cover the width and end on a 4-byte boundary, or the rows would not match the section's.
  if (stride == 0) stride = PaddedStride(width, format);
  if (stride < width || !FillsDibRows(stride, format) || !FitsInt(stride, height, format))
    return false;
  bitmap->width = width;
  bitmap->height = height;
  // The picture stays null until MakeBitmapDib has the section.
  SetPixels(bitmap, nullptr, stride, height, format);
  bitmap->transparent = false;
  bitmap->allocatePalette = allocatePalette;
  // The shared default palette loses its const only to fit the field; a false allocatePalette is
  // what keeps FreeBitmap from deleting it.
  bitmap->palette = allocatePalette ? CopyOfDefaultPalette()
                                    : const_cast<ColorAlpha*>(GetDefaultPalette());
  return bitmap->palette != nullptr;
}

bool MakeBitmapDib(Bitmap* bitmap, GDIBitmap* record, HDC dc) {
  record->hdc = CreateCompatibleDC(dc);
  void* bits = nullptr;
  record->dib = record->hdc ? MakeDib(record->hdc, bitmap->stride, bitmap->height,
                                      bitmap->pixelFormat, bitmap->palette, &bits)
                            : nullptr;
  // What was made so far stays in the record, and AllocateBitmap cleans up through FreeBitmap.
  if (!record->dib) return false;
  SelectObject(record->hdc, record->dib);
  SetBkMode(record->hdc, TRANSPARENT);
  bitmap->picture = static_cast<byte*>(bits);
  return true;
}

bool AllocateBitmap(DisplaySystem* ds, Bitmap* bitmap, int width, int height, int stride,
                    PixelFormat format, bool allocatePalette) {
  HWND owner = ds ? static_cast<HWND>(ds->window) : GetDesktopWindow();
  HDC dc = GetDC(owner);
  if (!dc) return false;
  auto* record = NewRecord<GDIBitmap>(class_GDIBitmap);
  bitmap->driverData = record;
  // The steps depend on each other: SetUpBitmap settles stride, format and palette, from which
  // MakeBitmapDib builds the section. The first failure skips the rest.
  const bool made =
      record &&
      SetUpBitmap(bitmap, width, height, stride, BitmapFormat(format), allocatePalette) &&
      MakeBitmapDib(bitmap, record, dc);
  // Frees a partly built bitmap too, because FreeBitmap tests each handle before deleting it.
  if (!made && record) FreeBitmap(ds, bitmap);
  ReleaseDC(owner, dc);
  return made;
}

// The software converters replace a bitmap's memory, which a DIB section's
// is not theirs to replace: the pixels are converted in a copy, and the
// bitmap then leaves its DIB section for the software driver's memory.
bool ConvertDibBitmap(DisplaySystem* ds, Bitmap* bitmap, PixelFormat format,
                      const ColorAlpha* palette) {
  // The bitmap itself is changed only after the conversion has succeeded, so a failure leaves it
  // as it was.
  Bitmap copy{};
  if (!AllocateBitmapPixels(&copy, bitmap->width, bitmap->height, bitmap->stride,
                            bitmap->pixelFormat, false))
    return false;
  GdiFlush();
  // The copy was allocated with the same stride, height and format, so the section's byte count
  // fits it exactly.
  memcpy(copy.picture, bitmap->picture, size_t(bitmap->sizeBytes));
  // The palette is only lent to the copy, which is why the failure path below frees the pixels and
  // not the palette.
  copy.palette = bitmap->palette;
  if (!ConvertBitmapPixels(ds, &copy, format, palette)) {
    com::oSystem_Delete(copy.picture);
    return false;
  }
  // If the converter kept the palette and the bitmap owned it, ownership must survive FreeBitmap:
  // the flag is lowered for the call and raised again afterwards. If the converter put another
  // palette in its place, FreeBitmap deletes the old one where it was owned.
  const bool ownPalette = bitmap->allocatePalette && copy.palette == bitmap->palette;
  if (ownPalette) bitmap->allocatePalette = false;
  FreeBitmap(ds, bitmap);
  SetPixels(bitmap, copy.picture, copy.stride, copy.height, copy.pixelFormat);
  bitmap->palette = copy.palette;
  bitmap->allocatePalette = ownPalette;
  // From here on the bitmap counts as the software driver's, matching the memory it now has.
  bitmap->driver = class_LFBDisplayDriver;
  return true;
}

bool ConvertBitmap(DisplaySystem* ds, Bitmap* bitmap, PixelFormat format,
                   const ColorAlpha* palette) {
  if (!IsDibBitmap(bitmap))
    return displayDriver_ConvertBitmap.OfClass(class_LFBDisplayDriver, ds, bitmap, format,
                                               palette);
  // An equal format usually means no work, but 8-bit pixels with a given palette still go through
  // the converter, since their indices refer to the old colours.
  if (bitmap->pixelFormat == format && (format != pixelFormat8 || !palette)) return true;
  return ConvertDibBitmap(ds, bitmap, format, palette);
}

bool MakeDDBitmap(DisplaySystem* ds, Bitmap* bitmap, bool mipMaps) {
  if (!IsDibBitmap(bitmap))
    return displayDriver_MakeDDBitmap.OfClass(class_LFBDisplayDriver, ds, bitmap, mipMaps);
  // For a section of this driver this means the screen's format, and mipMaps has no effect;
  // without a display system there is no format to convert to, so the result is false.
  return ds && ConvertBitmap(ds, bitmap, ds->pixelFormat, nullptr);
}

// ---- Surfaces ----

// Windows clips the text it draws to the surface's creation box.
void SelectCreationRegion(Surface* s, GDISurface* record) {
  const Box& box = s->box;
  // The box is relative to the surface and inclusive, the region is in bitmap pixels and
  // exclusive: an offset of 10 and a box from 0 to 99 give a region from 10 to 110.
  record->region = CreateRectRgn(s->offset.x + box.left, s->offset.y + box.top,
                                 s->offset.x + box.right + 1, s->offset.y + box.bottom + 1);
  if (record->hdc && record->region) SelectClipRgn(record->hdc, record->region);
}

GDISurface* NewSurfaceRecord(Surface* s) {
  // Zeroed memory, so each handle is null until set and the tests in ReleaseSurface and Clip can
  // rely on that.
  auto* record = static_cast<GDISurface*>(com::oSystem_New0(sizeof(GDISurface)));
  s->driverData = record;
  return record;
}

void DropSurfaceRecord(Surface* s) {
  com::oSystem_Delete(s->driverData);
  s->driverData = nullptr;
}

bool GetSurface(Display* d, Surface* s, int x, int y, const Box* clip) {
  GDIDisplay* display = DisplayRecord(d);
  GDISurface* record = display ? NewSurfaceRecord(s) : nullptr;
  if (!record) return false;
  // The software driver fills in the surface's box and offset, which SelectCreationRegion needs
  // afterwards.
  if (!displayDriver_GetSurface.OfClass(class_LFBDisplayDriver, d, s, x, y, clip)) {
    DropSurfaceRecord(s);
    return false;
  }
  const GDISystem* system = SystemRecord(d->displaySystem);
  // A display that has had no size yet has no memory context; the system's screen context stands
  // in, so that text can still be measured.
  record->hdc = display->memDC ? display->memDC : system ? system->hdc : nullptr;
  SelectCreationRegion(s, record);
  if (record->hdc) {
    // The context is shared by successive surfaces of the display, so the pen and brush colours
    // left by the last one are reset.
    SetDCBrushColor(record->hdc, RGB(0, 0, 0));
    SetDCPenColor(record->hdc, RGB(255, 255, 255));
  }
  return true;
}

// A bitmap that is not a DIB section of this driver has no device context:
// the software driver draws on it, Windows text does not.
bool GetBitmapSurface(DisplaySystem* ds, Surface* s, Bitmap* bitmap, int x, int y,
                      const Box* clip) {
  GDISurface* record = bitmap ? NewSurfaceRecord(s) : nullptr;
  if (!record) return false;
  if (!displayDriver_GetBitmapSurface.OfClass(class_LFBDisplayDriver, ds, s, bitmap, x, y,
                                              clip)) {
    DropSurfaceRecord(s);
    return false;
  }
  // The context is borrowed from the bitmap, whose FreeBitmap deletes it; the surface must not.
  if (IsDibBitmap(bitmap)) record->hdc = static_cast<GDIBitmap*>(bitmap->driverData)->hdc;
  SelectCreationRegion(s, record);
  return true;
}

void ReleaseSurface(Display* d, Surface* s) {
  GDISurface* record = SurfaceRecord(s);
  if (!record) return;
  // The context outlives the surface, so its clipping is lifted; otherwise the next user would
  // inherit it.
  if (record->hdc && record->region) SelectClipRgn(record->hdc, nullptr);
  if (record->region) DeleteObject(record->region);
  if (record->clipRegion) DeleteObject(record->clipRegion);
  displayDriver_ReleaseSurface.OfClass(class_LFBDisplayDriver, d, s);
}

void Clip(Display* d, Surface* s, const Box* box) {
  GDISurface* record = SurfaceRecord(s);
  if (!record) return;
  // Removing a clip that was never set needs no work.
  if (!box && !record->clipRegion) return;
  displayDriver_Clip.OfClass(class_LFBDisplayDriver, d, s, box);
  if (!box) {
    // Without a box the text goes back to the creation region, not to no clipping at all.
    if (record->hdc) SelectClipRgn(record->hdc, record->region);
    DeleteObject(record->clipRegion);
    record->clipRegion = nullptr;
    return;
  }
  // Read after the software driver's Clip, so that Windows' text follows the same box as the
  // software's drawing.
  const Box& clipped = s->box;
  // An empty box gets an explicitly empty region, so no text is drawn at all.
  HRGN region = clipped.IsEmpty() ? CreateRectRgn(0, 0, 0, 0)
                                 : CreateRectRgn(clipped.left + s->offset.x,
                                                 clipped.top + s->offset.y,
                                                 clipped.right + s->offset.x + 1,
                                                 clipped.bottom + s->offset.y + 1);
  // If no region can be made, the context keeps the previous clip and the record still matches it.
  if (!region) return;
  if (record->hdc) SelectClipRgn(record->hdc, region);
  if (record->clipRegion) DeleteObject(record->clipRegion);
  record->clipRegion = region;
}

// Windows draws straight into the DIB section: what it batched must be in
// memory before the software driver reads it.
bool GrabScreen(Display* d, Bitmap* bitmap, int x, int y, uint w, uint h) {
  GdiFlush();
  return displayDriver_GrabScreen.OfClass(class_LFBDisplayDriver, d, bitmap, x, y, w, h);
}

ColorAlpha GetPixel(Display* d, Surface* s, int x, int y) {
  // A pixel just drawn by Windows may still be waiting in the batch.
  GdiFlush();
  return displayDriver_GetPixel.OfClass(class_LFBDisplayDriver, d, s, x, y);
}

void Clear(Display* d, Surface* s, ClearType type) {
  // There is no depth buffer to clear; other types fill the surface's box with its background.
  if (type == depthBuffer) return;
  const Box& box = s->box;
  displayDriver_Area.OfClass(class_LFBDisplayDriver, d, s, box.left, box.top, box.right,
                             box.bottom);
}

// ---- Colours ----

void SetForeground(Display* d, Surface* s, ColorAlpha color) {
  displayDriver_SetForeground.OfClass(class_LFBDisplayDriver, d, s, color);
  GDISurface* record = SurfaceRecord(s);
  // The software driver's colour does not reach the device context, so Windows' text colour is set
  // separately.
  if (record && record->hdc) SetTextColor(record->hdc, ToColorRef(color));
}

// On an 8-bit display Windows gets the palette entry the software driver
// will draw, so that its opaque text boxes match the software's areas.
ColorAlpha DrawnColor(const Display* d, ColorAlpha color) {
  const GDIDisplay* display = DisplayRecord(d);
  if (!display || display->bitmap->pixelFormat != pixelFormat8 || !display->bitmap->palette)
    return color;
  // Follows the software driver's own path: the colour is reduced to a 555 index, the index gives
  // a palette entry, and that entry's colour is returned.
  return display->bitmap->palette[display->rgbLookup[Index555(color)]];
}

void SetBackground(Display* d, Surface* s, ColorAlpha color) {
  displayDriver_SetBackground.OfClass(class_LFBDisplayDriver, d, s, color);
  GDISurface* record = SurfaceRecord(s);
  if (!record || !record->hdc) return;
  const COLORREF value = ToColorRef(DrawnColor(d, color));
  // Opaque text boxes use the background colour; the stock DC brush and pen get the same value.
  SetBkColor(record->hdc, value);
  SetDCBrushColor(record->hdc, value);
  SetDCPenColor(record->hdc, value);
}

// ---- Text ----

Font* LoadFont(DisplaySystem* ds, const char* faceName, float size, FontFlags flags) {
  const GDISystem* system = SystemRecord(ds);
  // A context taken here for lack of the system's is released below under the same condition; the
  // system's own is left alone.
  HDC screen = system && system->hdc ? system->hdc : GetDC(nullptr);
  HFONT font = CreateScreenFont(screen, faceName, size, flags);
  if (!system || !system->hdc) ReleaseDC(nullptr, screen);
  // The handle travels as a Font pointer and is cast back wherever it is used; it points to no
  // Font object and must not be dereferenced.
  return reinterpret_cast<Font*>(font);
}

void UnloadFont(DisplaySystem*, Font* font) {
  if (font) DeleteObject(reinterpret_cast<HFONT>(font));
}

void TextFont(Display*, Surface* s, Font* font) {
  GDISurface* record = SurfaceRecord(s);
  if (!record) return;
  record->font = font;
  // With a null font the context keeps the one it had.
  if (record->hdc && font) SelectObject(record->hdc, reinterpret_cast<HFONT>(font));
}

void TextOpacity(Display* d, Surface* s, bool opaque) {
  displayDriver_TextOpacity.OfClass(class_LFBDisplayDriver, d, s, opaque);
  GDISurface* record = SurfaceRecord(s);
  if (record && record->hdc) SetBkMode(record->hdc, opaque ? OPAQUE : TRANSPARENT);
}

void MeasureWide(HDC dc, const char* text, int len, int* width, int* height) {
  TextMeasure measure{};
  uint16* wide = UTF8toUTF16Len(text, len, &measure.units);
  if (wide) {
    const auto* units = reinterpret_cast<const WCHAR*>(wide);
    // The length up to the first zero unit can be shorter than the converted count;
    // TextMeasure::Result counts the units beyond it as spaces.
    measure.measured = int(wcslen(units));
    GetTextExtentPoint32A(dc, " ", 1, &measure.space);
    GetTextExtentPoint32W(dc, units, measure.measured, &measure.text);
  }
  measure.Result(width, height);
  com::oSystem_Delete(wide);
}

void TextExtent(Display*, Surface* s, const char* text, int len, int* width, int* height) {
  GDISurface* record = SurfaceRecord(s);
  if (!record || !record->hdc) {
    TextMeasure{}.Result(width, height);
    return;
  }
  MeasureWide(record->hdc, text, len, width, height);
}

void FontExtent(DisplaySystem* ds, Font* font, const char* text, int len, int* width,
                int* height) {
  const GDISystem* system = SystemRecord(ds);
  if (!system || !system->hdc) {
    TextMeasure{}.Result(width, height);
    return;
  }
  // The system's context is shared, so its former font is put back after measuring.
  HGDIOBJ previous = font ? SelectObject(system->hdc, reinterpret_cast<HFONT>(font)) : nullptr;
  MeasureWide(system->hdc, text, len, width, height);
  if (previous) SelectObject(system->hdc, previous);
}

// Windows leaves the alpha byte of the 32-bit pixels it writes at 0; the
// text's box gets the foreground's alpha back where it was lost. Measured
// on the surface's own context, which serves bitmap surfaces too.
void RestoreAlphaUnderText(Display* d, Surface* s, int x, int y, const char* text, int len) {
  int width = 0;
  int height = 0;
  TextExtent(d, s, text, len, &width, &height);
  // With writeColor off, Area is to touch only the alpha byte. It paints with the background, so
  // the foreground takes that place for one call, through the software driver directly, which
  // leaves the device context's colours alone.
  s->writeColor = false;
  displayDriver_SetBackground.OfClass(class_LFBDisplayDriver, d, s, s->foreground);
  // The box reaches two pixels beyond the text on every side: at x = 10 and a width of 50 it runs
  // from 8 to 61, both included.
  displayDriver_Area.OfClass(class_LFBDisplayDriver, d, s, x - 2, y - 2, x + width + 1,
                             y + height + 1);
  displayDriver_SetBackground.OfClass(class_LFBDisplayDriver, d, s, s->background);
  s->writeColor = true;
}

void WriteText(Display* d, Surface* s, int x, int y, const char* text, int len) {
  GDISurface* record = SurfaceRecord(s);
  if (!record || !record->hdc) return;
  int units = 0;
  uint16* wide = UTF8toUTF16Len(text, len, &units);
  if (!wide) return;
  const auto* chars = reinterpret_cast<const WCHAR*>(wide);
  // The surface's offset is added because the context covers the whole bitmap. Only units up to
  // the first zero are drawn.
  TextOutW(record->hdc, x + s->offset.x, y + s->offset.y, chars, int(wcslen(chars)));
  // The text must be in memory before the alpha under it is rewritten.
  GdiFlush();
  com::oSystem_Delete(wide);
  // Skipped on displays with alpha blending; a null display, as with a bitmap surface, does get
  // its alpha restored.
  if (!(d && d->alphaBlend)) RestoreAlphaUnderText(d, s, x, y, text, len);
}

// ---- Registration ----

DisplayDriverBodies GDIBodies() {
  DisplayDriverBodies b;
  b.CreateDisplaySystem = CreateDisplaySystem;
  b.DestroyDisplaySystem = DestroyDisplaySystem;
  b.CreateDisplay = CreateDisplay;
  b.DestroyDisplay = DestroyDisplay;
  b.DisplaySize = DisplaySize;
  b.DisplayPosition = DisplayPosition;
  b.SetPalette = SetPalette;
  b.RestorePalette = RestorePalette;
  b.StartUpdate = StartUpdate;
  b.Scroll = Scroll;
  b.Update = Update;
  b.EndUpdate = EndUpdate;
  b.AllocateBitmap = AllocateBitmap;
  b.FreeBitmap = FreeBitmap;
  b.GetSurface = GetSurface;
  b.GetBitmapSurface = GetBitmapSurface;
  b.ReleaseSurface = ReleaseSurface;
  b.Clip = Clip;
  b.GrabScreen = GrabScreen;
  b.ConvertBitmap = ConvertBitmap;
  b.MakeDDBitmap = MakeDDBitmap;
  ForwardDrawingToSoftware(&b);
  b.GetPixel = GetPixel;
  b.Clear = Clear;
  b.SetForeground = SetForeground;
  b.SetBackground = SetBackground;
  b.LoadFont = LoadFont;
  b.UnloadFont = UnloadFont;
  b.TextFont = TextFont;
  b.TextOpacity = TextOpacity;
  b.WriteText = WriteText;
  b.TextExtent = TextExtent;
  b.FontExtent = FontExtent;
  b.DrawingChar = [](Display*, Surface*, char) {};
  return b;
}

}  // namespace

// ---- Shared with the other window drivers ----

COLORREF ToColorRef(ColorAlpha color) {
  const Color c = color.color();
  // The alpha is dropped, and RGB places red in the lowest byte.
  return RGB(c.r(), c.g(), c.b());
}

HFONT CreateScreenFont(HDC screen, const char* faceName, float size, FontFlags flags) {
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  // Points become pixels rounded to the nearest: 12 points at 96 dpi give 16, and 10 points give
  // 13. The minus sign asks for that character height, without the internal leading that a cell
  // height includes.
  const int height = -int(dpi * size / 72 + 0.5f);
  return CreateFontA(height, 0, 0, 0, flags.bold ? FW_BOLD : FW_NORMAL, flags.italic,
                     flags.underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, faceName);
}

void TextMeasure::Result(int* width, int* height) const {
  // With 5 units, 3 of them measured 20 wide, and a space 4 wide, the width is (5 - 3) * 4 + 20 =
  // 28. The height is the text's, a space's if nothing was measured, or 0 for no units. Either
  // result pointer may be null.
  const int w = (units - measured) * space.cx + text.cx;
  const int h = measured > 0 ? text.cy : units > 0 ? space.cy : 0;
  if (width) *width = units > 0 ? w : 0;
  if (height) *height = h;
}

// 256 entries of the screen's palette, red in bits 16-23, with `alpha`.
void ReadSystemPalette(HDC dc, ColorAlpha* palette, byte alpha) {
  // Zeroed first, so entries Windows does not deliver come out black.
  PALETTEENTRY entries[paletteEntries]{};
  GetSystemPaletteEntries(dc, 0, paletteEntries, entries);
  for (int i = 0; i < paletteEntries; i++)
    palette[i] = ColorAlpha::FromColor(
        alpha, Color::FromRGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue));
}

// The static entries stay the system's; the ones between come from `middle`.
void MergeMiddle(ColorAlpha* palette, const ColorAlpha* middle) {
  // Copies the entries from staticEntries up to paletteEntries - staticEntries, leaving the same
  // number untouched at each end.
  memcpy(palette + staticEntries, middle + staticEntries,
         (paletteEntries - 2 * staticEntries) * sizeof(ColorAlpha));
}

void SetWindowedPalette(Display* d, HDC dc, const ColorAlpha* palette, bool colorMatch,
                        byte systemAlpha) {
  ColorAlpha merged[paletteEntries];
  ReadSystemPalette(dc, merged, systemAlpha);
  MergeMiddle(merged, palette ? palette : GetDefaultPalette());
  // A null palette means the default one and forces colour matching, whatever the caller asked
  // for.
  displayDriver_SetPalette.OfClass(class_LFBDisplayDriver, d, merged, colorMatch || !palette);
}

void DeleteRecord(com::Class* recordClass, void* record) {
  if (record) com::DataType{recordClass}.OnFree(record);
}

// The DI variants share the software driver's Blit, Stretch and Filter, so here they behave
// exactly like the plain ones.
void ForwardDrawingToSoftware(DisplayDriverBodies* bodies) {
  DisplayDriverBodies& b = *bodies;
  b.LineStipple = OVRIN_SOFTWARE_OPERATION(LineStipple);
  b.PutPixel = OVRIN_SOFTWARE_OPERATION(PutPixel);
  b.DrawLine = OVRIN_SOFTWARE_OPERATION(DrawLine);
  b.Rectangle = OVRIN_SOFTWARE_OPERATION(Rectangle);
  b.Area = OVRIN_SOFTWARE_OPERATION(Area);
  b.Blit = OVRIN_SOFTWARE_OPERATION(Blit);
  b.Stretch = OVRIN_SOFTWARE_OPERATION(Stretch);
  b.Filter = OVRIN_SOFTWARE_OPERATION(Filter);
  b.BlitDI = OVRIN_SOFTWARE_OPERATION(Blit);
  b.StretchDI = OVRIN_SOFTWARE_OPERATION(Stretch);
  b.FilterDI = OVRIN_SOFTWARE_OPERATION(Filter);
}

}  // namespace ovrin::gfx::drivers

using namespace ovrin::com;
using namespace ovrin::gfx::drivers;

void RegisterModule_GDIDisplayDriver(Module* module) {
  ovrin::gfx::DeclareDisplayDriver(&class_GDIDisplayDriver, "ovrin::gfx::drivers::GDIDisplayDriver",
                                   "GDI", GDIBodies(), module, privateAccess);
  DeclareRecord<GDISystem, LFBSystem>(&class_GDISystem, noHeadClass,
                                      "ovrin::gfx::drivers::GDISystem", module,
                                      "ovrin::gfx::drivers::LFBSystem", privateAccess);
  DeclareRecord<GDIDisplay, LFBDisplay>(&class_GDIDisplay, noHeadClass,
                                        "ovrin::gfx::drivers::GDIDisplay", module,
                                        "ovrin::gfx::drivers::LFBDisplay", privateAccess);
  // No class pointer is kept for surfaces, because NewSurfaceRecord allocates them by size and not
  // through a class.
  DeclareRecord<GDISurface, LFBSurface>(noHeadClass, "ovrin::gfx::drivers::GDISurface", module,
                                        "ovrin::gfx::drivers::LFBSurface", privateAccess);
  DeclareRecord<GDIBitmap>(&class_GDIBitmap, noHeadClass, "ovrin::gfx::drivers::GDIBitmap", module,
                           "", privateAccess);
  DeclareImports(module, gdiImports);
}

void UnregisterModule_GDIDisplayDriver(Module* module) {
  ForgetImports(module, gdiImports);
  // The imports are forgotten in either case, but the class pointers are cleared only for a module
  // that belongs to the program.
  if (!BelongsToProgram(module)) return;
  class_GDIDisplayDriver = nullptr;
  class_GDISystem = nullptr;
  class_GDIDisplay = nullptr;
  class_GDIBitmap = nullptr;
}
