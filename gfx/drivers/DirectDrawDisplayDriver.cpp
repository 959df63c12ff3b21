/*
 * Draws into an off-screen DirectDraw surface in system memory and shows it by blitting to the
 * primary surface; most drawing is passed on to the software driver, which works on the pixels
 * while the surface is locked. The shared state is display->bitmap->picture: it points at the
 * surface's pixels during a lock and is null otherwise. Blits and Windows text need the surface
 * unlocked, so Update and WriteText drop a held lock and take it again. CreateDisplay opens the
 * device and the primary surface, and DisplaySize remakes the off-screen surface for each new
 * size. Text is measured on a screen context shared by the display systems.
 */
#include "gfx/drivers/DirectDrawDisplayDriver.h"

#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gfx/drivers/GDIDisplayDriver.h"

namespace ovrin::gfx::drivers {

using sys::Box;

com::Class* class_DirectDrawDisplayDriver;

namespace {

com::Class* class_DDrawDisplay;

// The screen's context, for loading and measuring fonts, while any
// display system of this driver lives.
HDC screenDC;
// Display systems created and not yet destroyed: the first takes the context, the last gives it
// back.
int screenDCUsers;

DDrawDisplay* DisplayRecord(const Display* d) {
  return d ? static_cast<DDrawDisplay*>(d->driverData) : nullptr;
}

HWND WindowOf(const Display* d) { return static_cast<HWND>(d->window); }

// An interface that was never obtained is passed over, and the cleared pointer makes a second
// release harmless.
template <typename Interface>
void Release(Interface** object) {
  if (*object) (*object)->Release();
  *object = nullptr;
}

// Returns false so that a failing step can log its reason and give up in one statement.
bool Refuse(const char* message) {
  sys::Log(message);
  return false;
}

// ---- The locked off-screen surface ----

bool IsLocked(const DDrawDisplay* display) { return display->bitmap->picture != nullptr; }

// Lends the surface's pixels to display->bitmap until UnlockDisplaySurface. On failure the
// bitmap's fields are left as they were.
bool LockDisplaySurface(DDrawDisplay* display) {
  if (!display->offscreen) return false;
  // DirectDraw checks dwSize to recognise the structure, so it must be set before the call.
  display->desc.dwSize = sizeof(DDSURFACEDESC);
  HRESULT result = display->offscreen->Lock(nullptr, &display->desc, DDLOCK_WAIT, nullptr);
  // A lost surface has to be restored before it can be locked, and the lock is then tried once
  // more. Restoring brings back the memory, not the picture.
  if (result == DDERR_SURFACELOST) {
    display->offscreen->Restore();
    result = display->offscreen->Lock(nullptr, &display->desc, DDLOCK_WAIT, nullptr);
  }
  if (FAILED(result)) return false;
  PixelFormat format;
  if (!PixelFormatOfSurface(display->desc.ddpfPixelFormat, &format)) {
    // The lock has already succeeded here; without this the surface would stay locked with no
    // record of it in picture.
    display->offscreen->Unlock(display->desc.lpSurface);
    return false;
  }
  Bitmap* frame = display->bitmap;
  frame->pixelFormat = format;
  frame->picture = static_cast<byte*>(display->desc.lpSurface);
  // The pitch is in bytes and may exceed the visible width. With a shift of 2, a pitch of 2560
  // gives a stride of 640 pixels; 480 rows then make a size of 307200 pixels and a sizeBytes of
  // 1228800.
  frame->stride = display->desc.lPitch >> GetColorDepthShifts(format);
  frame->size = frame->stride * int(display->desc.dwHeight);
  frame->sizeBytes = frame->size << GetColorDepthShifts(format);
  return true;
}

// Does nothing when no lock is held, so callers need not check first.
void UnlockDisplaySurface(DDrawDisplay* display) {
  if (!IsLocked(display)) return;
  display->offscreen->Unlock(display->bitmap->picture);
  display->bitmap->picture = nullptr;
}

// The off-screen surface is made without asking for a pixel format, so the display system takes
// over whichever one the lock reports.
bool LockForDrawing(Display* d, DDrawDisplay* display) {
  if (!LockDisplaySurface(display)) return false;
  d->displaySystem->pixelFormat = display->bitmap->pixelFormat;
  return true;
}

// ---- Display systems and displays ----

bool CreateDisplaySystem(DisplaySystem* ds) {
  ds->flags.memBackBuffer = 1;
  if (screenDCUsers++ == 0) screenDC = GetDC(nullptr);
  return true;
}

void DestroyDisplaySystem(DisplaySystem*) {
  // A call without a matching create changes nothing, and the context stays until the count falls
  // to 0.
  if (screenDCUsers == 0 || --screenDCUsers > 0) return;
  if (screenDC) ReleaseDC(nullptr, screenDC);
  screenDC = nullptr;
}

// The first device DirectDraw can open proves that there is one.
BOOL CALLBACK TryDevice(GUID* guid, LPSTR, LPSTR, LPVOID found) {
  IDirectDraw* device = nullptr;
  // TRUE goes on to the next device; FALSE below ends the search at the first that opens.
  if (FAILED(DirectDrawCreate(guid, &device, nullptr))) return TRUE;
  device->Release();
  *static_cast<bool*>(found) = true;
  return FALSE;
}

bool HasDevice() {
  bool found = false;
  DirectDrawEnumerateA(TryDevice, &found);
  return found;
}

bool DisplaySize(Display* d, int width, int height);

bool OpenDirectDraw(Display* d, DDrawDisplay* display) {
  // The search only proves that some device opens. The driver then opens the default one, which
  // the null GUID stands for.
  if (!HasDevice() || FAILED(DirectDrawCreate(nullptr, &display->ddraw, nullptr)))
    return Refuse("DirectDraw: no device\n");
  if (!displayDriver_CreateDisplay.OfClass(class_LFBDisplayDriver, d)) return false;
  display->desc.dwSize = display->primaryDesc.dwSize = sizeof(DDSURFACEDESC);
  const DWORD level =
      d->displaySystem->flags.fullScreen ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN : DDSCL_NORMAL;
  // DirectDraw wants the cooperative level set before any surface is created. Exclusive access is
  // asked for only in full screen; a window shares the screen.
  if (!IsWindow(WindowOf(d)) || FAILED(display->ddraw->SetCooperativeLevel(WindowOf(d), level)))
    return Refuse("DirectDraw: the window refused the cooperative level\n");
  // Only the capabilities are given, as the primary surface is the screen itself and has its size
  // already.
  display->primaryDesc.dwFlags = DDSD_CAPS;
  display->primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (FAILED(display->ddraw->CreateSurface(&display->primaryDesc, &display->primary, nullptr)))
    return Refuse("DirectDraw: no primary surface\n");
  // A surface of one pixel is locked once on the way, which sets the display system's pixel format
  // before a real size is known. The result is not looked at: the display opens even if this
  // surface cannot be made.
  DisplaySize(d, 1, 1);
  return true;
}

void DestroyDisplay(Display* d) {
  DDrawDisplay* display = DisplayRecord(d);
  if (!display) return;
  UnlockDisplaySurface(display);
  // The surfaces and the palette were made by ddraw and go before it.
  Release(&display->offscreen);
  Release(&display->primary);
  Release(&display->ddPalette);
  if (display->ddraw) display->ddraw->SetCooperativeLevel(WindowOf(d), DDSCL_NORMAL);
  displayDriver_DestroyDisplay.OfClass(class_LFBDisplayDriver, d);
  if (display->ddraw && d->displaySystem->flags.fullScreen) display->ddraw->RestoreDisplayMode();
  Release(&display->ddraw);
  DeleteRecord(class_DDrawDisplay, display);
  d->driverData = nullptr;
}

bool CreateDisplay(Display* d) {
  auto* display = NewRecord<DDrawDisplay>(class_DDrawDisplay);
  if (!display) return false;
  // The record must be in place before OpenDirectDraw, since DisplaySize finds it through
  // driverData, as does DestroyDisplay after a failure.
  d->driverData = display;
  if (OpenDirectDraw(d, display)) return true;
  DestroyDisplay(d);
  return false;
}

// On failure a surface may remain in display->offscreen; DisplaySize releases it.
bool MakeOffscreen(Display* d, DDrawDisplay* display, int width, int height) {
  // Each lock fills in this same description, so what the last surface left there is cleared
  // before it is used for a new one.
  display->desc = {};
  display->desc.dwSize = sizeof(DDSURFACEDESC);
  display->desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  display->desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
  display->desc.dwWidth = DWORD(width);
  display->desc.dwHeight = DWORD(height);
  if (FAILED(display->ddraw->CreateSurface(&display->desc, &display->offscreen, nullptr)))
    return false;
  // The clipper confines blits on the primary surface to the visible part of the window, so they
  // do not paint over other windows.
  IDirectDrawClipper* clipper = nullptr;
  if (FAILED(display->ddraw->CreateClipper(0, &clipper, nullptr))) return false;
  const bool clipped = SUCCEEDED(clipper->SetHWnd(0, WindowOf(d))) &&
                       SUCCEEDED(display->primary->SetClipper(clipper));
  // The primary surface holds its own reference by now, so the local one can go.
  clipper->Release();
  // A trial lock finds an unsupported pixel format now rather than at the first drawing, and gives
  // the display system its format.
  if (!clipped || !LockForDrawing(d, display)) return false;
  UnlockDisplaySurface(display);
  return true;
}

// The software driver takes the new size whatever happens: without a
// surface the frame buffer has no pixels and nothing is drawn.
bool DisplaySize(Display* d, int width, int height) {
  DDrawDisplay* display = DisplayRecord(d);
  if (!display || !display->ddraw || !display->primary) return false;
  // picture points into the old surface and must be cleared before that surface is released.
  UnlockDisplaySurface(display);
  Release(&display->offscreen);
  bool made = true;
  // An empty size makes no surface and still counts as success.
  if (width > 0 && height > 0 && !MakeOffscreen(d, display, width, height)) {
    sys::Log("DirectDraw: no surface for the display's size\n");
    Release(&display->offscreen);
    made = false;
  }
  displayDriver_DisplaySize.OfClass(class_LFBDisplayDriver, d, width, height);
  return made;
}

// Answers true even when the surface could not be locked, so the result does not tell whether
// there are pixels.
bool Lock(Display* d) {
  if (DDrawDisplay* display = DisplayRecord(d)) LockForDrawing(d, display);
  return true;
}

void Unlock(Display* d) {
  if (DDrawDisplay* display = DisplayRecord(d)) UnlockDisplaySurface(display);
}

// DirectDraw blits only from an unlocked surface: a render lock still held
// gets its pixels back afterwards.
void Update(Display* d, const Box* box) {
  DDrawDisplay* display = DisplayRecord(d);
  if (!display || !display->offscreen || !display->primary) return;
  const Box whole{0, 0, d->width - 1, d->height - 1};
  if (!box) box = &whole;
  // A Box includes its right and bottom edges, a RECT does not. A box from 10 to 19 on a display
  // at x 100 is copied from 10 to 20 and lands at 110 to 120.
  RECT source{box->left, box->top, box->right + 1, box->bottom + 1};
  RECT destination{source.left + display->x, source.top + display->y, source.right + display->x,
                   source.bottom + display->y};
  if (destination.left >= destination.right || destination.top >= destination.bottom) return;
  const bool locked = IsLocked(display);
  UnlockDisplaySurface(display);
  HRESULT result =
      display->primary->Blt(&destination, display->offscreen, &source, DDBLT_WAIT, nullptr);
  // The primary surface can lose its memory, for instance when the screen mode changes; it is
  // restored and the blit tried once more.
  if (result == DDERR_SURFACELOST) {
    display->primary->Restore();
    result = display->primary->Blt(&destination, display->offscreen, &source, DDBLT_WAIT, nullptr);
  }
  if (FAILED(result)) sys::Log("DirectDraw: the frame could not be presented\n");
  // The new lock may give another address, so a pixel pointer taken before Update must not be used
  // after it.
  if (locked) LockForDrawing(d, display);
}

bool GrabScreen(Display* d, Bitmap* bitmap, int x, int y, uint w, uint h) {
  DDrawDisplay* display = DisplayRecord(d);
  if (!display) return false;
  // The software driver reads the pixels, so a lock is needed. One already held is used and left
  // in place; only a lock taken here is given up again.
  const bool locked = IsLocked(display);
  if (!locked && !LockForDrawing(d, display)) return false;
  const bool grabbed =
      displayDriver_GrabScreen.OfClass(class_LFBDisplayDriver, d, bitmap, x, y, w, h);
  if (!locked) UnlockDisplaySurface(display);
  return grabbed;
}

// ---- Palettes ----

void SetDirectDrawPalette(DDrawDisplay* display) {
  PALETTEENTRY entries[paletteEntries];
  for (int i = 0; i < paletteEntries; i++) {
    const Color c = display->bitmap->palette[i].color();
    // The entries at both ends are left to the system: PC_EXPLICIT makes the first byte an index
    // into the hardware palette instead of a red value. PC_NOCOLLAPSE asks for a slot of its own
    // for a colour, not a match with an existing one.
    const bool fixed = i < staticEntries || i >= paletteEntries - staticEntries;
    entries[i] = fixed ? PALETTEENTRY{byte(i), 0, 0, PC_EXPLICIT}
                       : PALETTEENTRY{c.r(), c.g(), c.b(), PC_NOCOLLAPSE};
  }
  // A palette already attached is changed in place; only a new one has to be set on the primary
  // surface.
  if (display->ddPalette) {
    display->ddPalette->SetEntries(0, 0, paletteEntries, entries);
  } else if (SUCCEEDED(display->ddraw->CreatePalette(DDPCAPS_8BIT, entries, &display->ddPalette,
                                                     nullptr))) {
    display->primary->SetPalette(display->ddPalette);
  }
}

void SetPalette(Display* d, const ColorAlpha* palette, bool colorMatch) {
  DDrawDisplay* display = DisplayRecord(d);
  if (!display) return;
  // An 8-bit display in a window sets its palette through the window's context; other displays
  // leave it to the software driver, and those without 8-bit pixels are then finished.
  if (display->bitmap->pixelFormat != pixelFormat8 || d->displaySystem->flags.fullScreen) {
    displayDriver_SetPalette.OfClass(class_LFBDisplayDriver, d, palette, colorMatch);
    if (display->bitmap->pixelFormat != pixelFormat8) return;
  } else {
    HDC dc = GetDC(WindowOf(d));
    SetWindowedPalette(d, dc, palette, colorMatch, 255);
    ReleaseDC(WindowOf(d), dc);
  }
  // The colours come from display->bitmap->palette, not from the argument, so this step follows
  // the calls above.
  if (display->primary && display->bitmap->palette) SetDirectDrawPalette(display);
}

// Does nothing until SetPalette has made a DirectDraw palette.
void RestorePalette(Display* d) {
  DDrawDisplay* display = DisplayRecord(d);
  if (display && display->primary && display->ddPalette)
    display->primary->SetPalette(display->ddPalette);
}

// ---- Surfaces and text ----

bool GetSurface(Display* d, Surface* s, int x, int y, const Box* clip) {
  // The record is made zeroed on the surface's first use and kept for later calls.
  if (!s->driverData) s->driverData = com::oSystem_New0(sizeof(LFBSurface));
  if (!s->driverData) return false;
  return displayDriver_GetSurface.OfClass(class_LFBDisplayDriver, d, s, x, y, clip);
}

// The Font pointer is really a Windows font handle, to be used only through the casts here and
// given back by UnloadFont. Needs a living display system for its screen context.
Font* LoadFont(DisplaySystem*, const char* faceName, float size, FontFlags flags) {
  return reinterpret_cast<Font*>(CreateScreenFont(screenDC, faceName, size, flags));
}

void UnloadFont(DisplaySystem*, Font* font) {
  if (font) DeleteObject(reinterpret_cast<HFONT>(font));
}

void TextFont(Display*, Surface* s, Font* font) {
  if (auto* record = static_cast<LFBSurface*>(s->driverData)) record->font = font;
}

// A null font measures in whichever font the context has. Without a context, text or length,
// Result works from zeros.
void MeasureBytes(HDC dc, Font* font, const char* text, int len, int* width, int* height) {
  TextMeasure measure{};
  if (dc && text && len > 0) {
    HGDIOBJ previous = font ? SelectObject(dc, reinterpret_cast<HFONT>(font)) : nullptr;
    measure.units = len;
    // The text may end before len: "ab" with a len of 5 gives measured 2 and units 5, and Result
    // gets both along with the size of a space.
    measure.measured = int(strnlen(text, size_t(len)));
    GetTextExtentPoint32A(dc, " ", 1, &measure.space);
    GetTextExtentPoint32A(dc, text, measure.measured, &measure.text);
    // The context is shared, and Windows does not delete a font that is still selected, so the
    // previous one goes back.
    if (previous) SelectObject(dc, previous);
  }
  measure.Result(width, height);
}

void FontExtent(DisplaySystem*, Font* font, const char* text, int len, int* width, int* height) {
  MeasureBytes(screenDC, font, text, len, width, height);
}

// Measured on the screen's context in the surface's font: a system-memory
// surface's context has the same metrics.
void TextExtent(Display*, Surface* s, const char* text, int len, int* width, int* height) {
  MeasureBytes(screenDC, s ? s->font : nullptr, text, len, width, height);
}

// DirectDraw gives a surface's context only while the surface is not
// locked: the pixels go for the time Windows draws, and the font, colours
// and opacity are the surface's own.
void WriteText(Display* d, Surface* s, int x, int y, const char* text, int len) {
  DDrawDisplay* display = DisplayRecord(d);
  if (!display || !display->offscreen || !text) return;
  const bool locked = IsLocked(display);
  UnlockDisplaySurface(display);
  if (SUCCEEDED(display->offscreen->GetDC(&display->hdc))) {
    HDC dc = display->hdc;
    if (s->font) SelectObject(dc, reinterpret_cast<HFONT>(s->font));
    SetTextColor(dc, ToColorRef(s->foreground));
    SetBkColor(dc, ToColorRef(s->background));
    SetBkMode(dc, s->textOpacity ? OPAQUE : TRANSPARENT);
    const Box& box = s->box;
    // A region leaves out its right and bottom edges, hence the added 1: a box from 0 to 99 at
    // offset 20 clips to 20 up to 120.
    HRGN clip = CreateRectRgn(box.left + s->offset.x, box.top + s->offset.y,
                              box.right + s->offset.x + 1, box.bottom + s->offset.y + 1);
    SelectClipRgn(dc, clip);
    TextOutA(dc, x + s->offset.x, y + s->offset.y, text, len);
    SelectClipRgn(dc, nullptr);
    // SelectClipRgn works with a copy, so the region remains this function's to delete.
    DeleteObject(clip);
    display->offscreen->ReleaseDC(dc);
    display->hdc = nullptr;
  }
  // Runs even if no context was given, so a caller who held the lock does not lose it to a failed
  // drawing.
  if (locked) LockForDrawing(d, display);
}

// The driver's own functions handle surfaces, palettes and text; pixel work goes to the software
// driver, which finds the locked surface in display->bitmap.
DisplayDriverBodies DirectDrawBodies() {
  DisplayDriverBodies b;
  b.CreateDisplaySystem = CreateDisplaySystem;
  b.DestroyDisplaySystem = DestroyDisplaySystem;
  b.CreateDisplay = CreateDisplay;
  b.DestroyDisplay = DestroyDisplay;
  b.DisplaySize = DisplaySize;
  b.Update = Update;
  b.SetPalette = SetPalette;
  b.GrabScreen = GrabScreen;
  b.Lock = Lock;
  b.Unlock = Unlock;
  b.RestorePalette = RestorePalette;
  // Nothing to prepare or finish around an update: drawing stays off screen until Update blits it.
  b.StartUpdate = [](Display*) {};
  b.EndUpdate = [](Display*) {};
  b.Scroll = [](Display*, const Box*, int, int, gui::Extent*) {};
  b.DrawingChar = [](Display*, Surface*, char) {};
  b.GetSurface = GetSurface;
  b.TextFont = TextFont;
  b.LoadFont = LoadFont;
  b.UnloadFont = UnloadFont;
  b.WriteText = WriteText;
  b.TextExtent = TextExtent;
  b.FontExtent = FontExtent;
  ForwardDrawingToSoftware(&b);
  b.GetPixel = OVRIN_SOFTWARE_OPERATION(GetPixel);
  b.SetForeground = OVRIN_SOFTWARE_OPERATION(SetForeground);
  b.TextOpacity = OVRIN_SOFTWARE_OPERATION(TextOpacity);
  b.ReleaseSurface = OVRIN_SOFTWARE_OPERATION(ReleaseSurface);
  b.GetBitmapSurface = OVRIN_SOFTWARE_OPERATION(GetBitmapSurface);
  b.Clip = OVRIN_SOFTWARE_OPERATION(Clip);
  b.DisplayPosition = OVRIN_SOFTWARE_OPERATION(DisplayPosition);
  b.MakeDDBitmap = OVRIN_SOFTWARE_OPERATION(MakeDDBitmap);
  b.FreeBitmap = OVRIN_SOFTWARE_OPERATION(FreeBitmap);
  b.SetBackground = OVRIN_SOFTWARE_OPERATION(SetBackground);
  b.Clear = OVRIN_SOFTWARE_OPERATION(Clear);
  b.ConvertBitmap = OVRIN_SOFTWARE_OPERATION(ConvertBitmap);
  b.AllocateBitmap = OVRIN_SOFTWARE_OPERATION(AllocateBitmap);
  return b;
}

}  // namespace

// Formats outside the cases, 24-bit among them, are refused and leave result unset. At 16 bits the
// green mask decides: 0x3E0 covers five bits and means 555, while 0x7E0 covers six and falls to
// 565.
bool PixelFormatOfSurface(const DDPIXELFORMAT& format, PixelFormat* result) {
  switch (format.dwRGBBitCount) {
    case 8:
      *result = pixelFormat8;
      return true;
    case 15:
      *result = pixelFormat555;
      return true;
    case 16:
      *result = format.dwGBitMask == 0x3E0 ? pixelFormat555 : pixelFormat565;
      return true;
    case 32:
      *result = pixelFormat888;
      return true;
    default:
      return false;
  }
}

}  // namespace ovrin::gfx::drivers

using namespace ovrin::com;
using namespace ovrin::gfx::drivers;

void RegisterModule_DirectDrawDisplayDriver(Module* module) {
  ovrin::gfx::DeclareDisplayDriver(&class_DirectDrawDisplayDriver,
                                   "ovrin::gfx::drivers::DirectDrawDisplayDriver", "DirectDraw",
                                   DirectDrawBodies(), module, privateAccess);
  // CreateDisplay and DestroyDisplay make and delete their records through this class, so it must
  // be declared before the first display is created.
  DeclareRecord<DDrawDisplay, LFBDisplay>(&class_DDrawDisplay, noHeadClass,
                                          "ovrin::gfx::drivers::DDrawDisplay", module,
                                          "ovrin::gfx::drivers::LFBDisplay", privateAccess);
}

void UnregisterModule_DirectDrawDisplayDriver(Module* module) {
  if (!BelongsToProgram(module)) return;
  class_DirectDrawDisplayDriver = nullptr;
  class_DDrawDisplay = nullptr;
}
