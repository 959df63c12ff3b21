// The display-driver interface and the small tables the whole graphics core
// shares: pixel formats, resolutions, the default palette and nearest-colour
// matching, render states, display and font flags. The records the 3D path
// shares with the drivers are in gfx/Records3D.h.
//
// A driver is a class derived directly from DisplayDriver. It has no
// instances: it fills some of the operation slots of its own class table and
// sets its class property "name", and the graphics core reaches it only
// through that table, with the display or display system carrying all state.
// A slot the driver leaves unfilled runs the runtime's default body, which
// does nothing and returns true, so a driver without palettes or locks needs
// no code for them.
#pragma once

#include <cstddef>

#include "com/ovrin.h"
#include "com/registration.h"
#include "gfx/Color.h"
#include "gfx/forward.h"
#include "gfx3D/forward.h"
#include "gui/forward.h"
#include "sys/Mutex.h"
#include "sys/forward.h"

namespace ovrin::gfx {

// ---- Enumerations and flags ----

enum PixelFormat : int32_t {
  pixelFormat4 = 0,
  pixelFormat8 = 1,
  pixelFormat444 = 2,
  pixelFormat555 = 3,
  pixelFormat565 = 4,
  pixelFormat888 = 5,
  pixelFormatAlpha = 6,
  pixelFormatText = 7,  // 16-bit cells: attribute in the high byte, character in the low
  pixelFormatRGBA = 8
};

constexpr int pixelFormatCount = 9;

// There is no state 0: a zeroed record names no state.
enum RenderState : int32_t {
  fillMode = 1,
  depthTest = 2,
  depthWrite = 3,
  fogDensity = 4,  // the value is the float's 32-bit pattern
  fogColor = 5,    // the value is a Color
  blend = 6,
  ambient = 7,
  alphaWrite = 8,
  antiAlias = 9
};

enum FillModeValue : int32_t { solid = 0, wireframe = 1 };

enum Alignment : int32_t { left = 0, right = 1, center = 2 };

enum ClearType : int32_t { colorBuffer = 0, depthBuffer = 1, colorAndDepth = 2 };

enum Resolution : int32_t {
  resText80x25 = 0,  // in character cells
  res320x200 = 1,
  res320x240 = 2,
  res320x400 = 3,
  res360x480 = 4,
  res400x256 = 5,
  res400x300 = 6,
  res512x256 = 7,
  res512x384 = 8,
  res640x200 = 9,
  res640x350 = 10,
  res640x400 = 11,
  res640x480 = 12,
  res720x348 = 13,
  res800x600 = 14,
  res856x480 = 15,
  res960x720 = 16,
  res1024x768 = 17,
  res1152x864 = 18,
  res1280x1024 = 19,
  res1600x1200 = 20,
  res768x480 = 21
};

constexpr int resolutionCount = 22;

struct DisplayFlags {
  uint16 fullScreen : 1;
  uint16 flipping : 1;  // Update presents the whole frame and gets no box
  uint16 alpha : 1;
  uint16 memBackBuffer : 1;
  uint16 text : 1;  // character cells of textCellW by textCellH pixels
  uint16 scrolling : 1;
  uint16 printer : 1;
};

struct FontFlags {
  uint bold : 1;
  uint italic : 1;
  uint underline : 1;
};

static_assert(sizeof(DisplayFlags) == 2, "DisplayFlags is declared as two bytes");
static_assert(sizeof(FontFlags) == 4, "FontFlags is one 32-bit word of bits");

// The size in pixels of one character cell of a text display.
constexpr int textCellW = 8;
constexpr int textCellH = 16;

// A display handles lights 0 to NumberOfLights - 1.
constexpr int NumberOfLights = 8;

// ---- The driver interface ----

// Every driver operation, in slot order, as (name, declaration, signature).
// The signature names what the driver receives: the display or display
// system first, then the operation's own arguments. Boxes are inclusive and
// may be null where the operation says so; MeshFeatures travel as their
// 32-bit word.
// Lock: LockSystem and UnlockSystem run with the display system's lock held.
#define OVRIN_DISPLAY_DRIVER_OPERATIONS(OP)                                                      \
  OP(CreateDisplaySystem, "bool ::CreateDisplaySystem(ovrin::gfx::DisplaySystem displaySystem)",  \
     bool(DisplaySystem*))                                                                       \
  OP(DestroyDisplaySystem, "void ::DestroyDisplaySystem(ovrin::gfx::DisplaySystem displaySystem)", \
     void(DisplaySystem*))                                                                       \
  OP(CreateDisplay, "bool ::CreateDisplay(ovrin::gfx::Display display)", bool(Display*))          \
  OP(DestroyDisplay, "void ::DestroyDisplay(ovrin::gfx::Display display)", void(Display*))        \
  OP(DisplaySize, "bool ::DisplaySize(ovrin::gfx::Display display, int width, int height)",      \
     bool(Display*, int, int))                                                                   \
  OP(DisplayPosition, "void ::DisplayPosition(ovrin::gfx::Display display, int x, int y)",       \
     void(Display*, int, int))                                                                   \
  OP(SetPalette,                                                                                 \
     "void ::SetPalette(ovrin::gfx::Display display, ovrin::gfx::ColorAlpha * palette, "         \
     "bool colorMatch)",                                                                         \
     void(Display*, const ColorAlpha*, bool))                                                    \
  OP(RestorePalette, "void ::RestorePalette(ovrin::gfx::Display display)", void(Display*))        \
  OP(StartUpdate, "void ::StartUpdate(ovrin::gfx::Display display)", void(Display*))              \
  OP(Scroll,                                                                                     \
     "void ::Scroll(ovrin::gfx::Display display, ovrin::sys::Box scroll, int x, int y, "         \
     "ovrin::gui::Extent dirty)",                                                                \
     void(Display*, const sys::Box*, int, int, gui::Extent*))                                    \
  OP(Update, "void ::Update(ovrin::gfx::Display display, ovrin::sys::Box updateBox)",            \
     void(Display*, const sys::Box*))                                                            \
  OP(EndUpdate, "void ::EndUpdate(ovrin::gfx::Display display)", void(Display*))                  \
  OP(AllocateBitmap,                                                                             \
     "bool ::AllocateBitmap(ovrin::gfx::DisplaySystem displaySystem, ovrin::gfx::Bitmap bitmap, " \
     "int width, int height, int stride, ovrin::gfx::PixelFormat format, bool allocatePalette)", \
     bool(DisplaySystem*, Bitmap*, int, int, int, PixelFormat, bool))                            \
  OP(FreeBitmap,                                                                                 \
     "void ::FreeBitmap(ovrin::gfx::DisplaySystem displaySystem, ovrin::gfx::Bitmap bitmap)",    \
     void(DisplaySystem*, Bitmap*))                                                              \
  OP(LockSystem, "bool ::LockSystem(ovrin::gfx::DisplaySystem displaySystem)",                   \
     bool(DisplaySystem*))                                                                       \
  OP(UnlockSystem, "void ::UnlockSystem(ovrin::gfx::DisplaySystem displaySystem)",               \
     void(DisplaySystem*))                                                                       \
  OP(Lock, "bool ::Lock(ovrin::gfx::Display display)", bool(Display*))                            \
  OP(Unlock, "void ::Unlock(ovrin::gfx::Display display)", void(Display*))                        \
  OP(GetSurface,                                                                                 \
     "bool ::GetSurface(ovrin::gfx::Display display, ovrin::gfx::Surface surface, int x, int y, " \
     "ovrin::sys::Box clip)",                                                                    \
     bool(Display*, Surface*, int, int, const sys::Box*))                                        \
  OP(GetBitmapSurface,                                                                           \
     "bool ::GetBitmapSurface(ovrin::gfx::DisplaySystem displaySystem, "                         \
     "ovrin::gfx::Surface surface, ovrin::gfx::Bitmap bitmap, int x, int y, ovrin::sys::Box clip)", \
     bool(DisplaySystem*, Surface*, Bitmap*, int, int, const sys::Box*))                         \
  OP(ReleaseSurface,                                                                             \
     "void ::ReleaseSurface(ovrin::gfx::Display display, ovrin::gfx::Surface surface)",          \
     void(Display*, Surface*))                                                                   \
  OP(Clip,                                                                                       \
     "void ::Clip(ovrin::gfx::Display display, ovrin::gfx::Surface surface, ovrin::sys::Box box)", \
     void(Display*, Surface*, const sys::Box*))                                                  \
  OP(GrabScreen,                                                                                 \
     "bool ::GrabScreen(ovrin::gfx::Display display, ovrin::gfx::Bitmap bitmap, int x, int y, "  \
     "unsigned int w, unsigned int h)",                                                          \
     bool(Display*, Bitmap*, int, int, uint, uint))                                              \
  OP(ConvertBitmap,                                                                              \
     "bool ::ConvertBitmap(ovrin::gfx::DisplaySystem displaySystem, ovrin::gfx::Bitmap bitmap, "  \
     "ovrin::gfx::PixelFormat format, ovrin::gfx::ColorAlpha * palette)",                        \
     bool(DisplaySystem*, Bitmap*, PixelFormat, const ColorAlpha*))                              \
  OP(MakeDDBitmap,                                                                               \
     "bool ::MakeDDBitmap(ovrin::gfx::DisplaySystem displaySystem, ovrin::gfx::Bitmap bitmap, "   \
     "bool mipMaps)",                                                                            \
     bool(DisplaySystem*, Bitmap*, bool))                                                        \
  OP(LoadFont,                                                                                   \
     "ovrin::gfx::drivers::Font ::LoadFont(ovrin::gfx::DisplaySystem displaySystem, "            \
     "char * faceName, float size, ovrin::gfx::FontFlags flags)",                                \
     drivers::Font*(DisplaySystem*, const char*, float, FontFlags))                              \
  OP(UnloadFont,                                                                                 \
     "void ::UnloadFont(ovrin::gfx::DisplaySystem displaySystem, ovrin::gfx::drivers::Font font)", \
     void(DisplaySystem*, drivers::Font*))                                                       \
  OP(SetForeground,                                                                              \
     "void ::SetForeground(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "           \
     "ovrin::gfx::ColorAlpha color)",                                                            \
     void(Display*, Surface*, ColorAlpha))                                                       \
  OP(SetBackground,                                                                              \
     "void ::SetBackground(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "           \
     "ovrin::gfx::ColorAlpha color)",                                                            \
     void(Display*, Surface*, ColorAlpha))                                                       \
  OP(LineStipple,                                                                                \
     "void ::LineStipple(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "             \
     "unsigned int pattern)",                                                                    \
     void(Display*, Surface*, uint))                                                             \
  OP(GetPixel,                                                                                   \
     "ovrin::gfx::ColorAlpha ::GetPixel(ovrin::gfx::Display display, "                           \
     "ovrin::gfx::Surface surface, int x, int y)",                                               \
     ColorAlpha(Display*, Surface*, int, int))                                                   \
  OP(PutPixel,                                                                                   \
     "void ::PutPixel(ovrin::gfx::Display display, ovrin::gfx::Surface surface, int x, int y)",  \
     void(Display*, Surface*, int, int))                                                         \
  OP(DrawLine,                                                                                   \
     "void ::DrawLine(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "                \
     "int x1, int y1, int x2, int y2)",                                                          \
     void(Display*, Surface*, int, int, int, int))                                               \
  OP(Rectangle,                                                                                  \
     "void ::Rectangle(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "               \
     "int x1, int y1, int x2, int y2)",                                                          \
     void(Display*, Surface*, int, int, int, int))                                               \
  OP(Area,                                                                                       \
     "void ::Area(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "                    \
     "int x1, int y1, int x2, int y2)",                                                          \
     void(Display*, Surface*, int, int, int, int))                                               \
  OP(Clear,                                                                                      \
     "void ::Clear(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "                   \
     "ovrin::gfx::ClearType type)",                                                              \
     void(Display*, Surface*, ClearType))                                                        \
  OP(Blit,                                                                                       \
     "void ::Blit(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "                    \
     "ovrin::gfx::Bitmap bitmap, int dx, int dy, int sx, int sy, int w, int h)",                 \
     void(Display*, Surface*, Bitmap*, int, int, int, int, int, int))                            \
  OP(Stretch,                                                                                    \
     "void ::Stretch(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "                 \
     "ovrin::gfx::Bitmap bitmap, int dx, int dy, int sx, int sy, int w, int h, int sw, int sh)", \
     void(Display*, Surface*, Bitmap*, int, int, int, int, int, int, int, int))                  \
  OP(Filter,                                                                                     \
     "void ::Filter(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "                  \
     "ovrin::gfx::Bitmap bitmap, int dx, int dy, int sx, int sy, int w, int h, int sw, int sh)", \
     void(Display*, Surface*, Bitmap*, int, int, int, int, int, int, int, int))                  \
  OP(BlitDI,                                                                                     \
     "void ::BlitDI(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "                  \
     "ovrin::gfx::Bitmap bitmap, int dx, int dy, int sx, int sy, int w, int h)",                 \
     void(Display*, Surface*, Bitmap*, int, int, int, int, int, int))                            \
  OP(StretchDI,                                                                                  \
     "void ::StretchDI(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "               \
     "ovrin::gfx::Bitmap bitmap, int dx, int dy, int sx, int sy, int w, int h, int sw, int sh)", \
     void(Display*, Surface*, Bitmap*, int, int, int, int, int, int, int, int))                  \
  OP(FilterDI,                                                                                   \
     "void ::FilterDI(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "                \
     "ovrin::gfx::Bitmap bitmap, int dx, int dy, int sx, int sy, int w, int h, int sw, int sh)", \
     void(Display*, Surface*, Bitmap*, int, int, int, int, int, int, int, int))                  \
  OP(TextFont,                                                                                   \
     "void ::TextFont(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "                \
     "ovrin::gfx::drivers::Font font)",                                                          \
     void(Display*, Surface*, drivers::Font*))                                                   \
  OP(TextOpacity,                                                                                \
     "void ::TextOpacity(ovrin::gfx::Display display, ovrin::gfx::Surface surface, bool opaque)", \
     void(Display*, Surface*, bool))                                                             \
  OP(WriteText,                                                                                  \
     "void ::WriteText(ovrin::gfx::Display display, ovrin::gfx::Surface surface, int x, int y, "  \
     "char * text, int len)",                                                                    \
     void(Display*, Surface*, int, int, const char*, int))                                       \
  OP(TextExtent,                                                                                 \
     "void ::TextExtent(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "              \
     "char * text, int len, int * width, int * height)",                                         \
     void(Display*, Surface*, const char*, int, int*, int*))                                     \
  OP(FontExtent,                                                                                 \
     "void ::FontExtent(ovrin::gfx::DisplaySystem displaySystem, ovrin::gfx::drivers::Font font, " \
     "char * text, int len, int * width, int * height)",                                         \
     void(DisplaySystem*, drivers::Font*, const char*, int, int*, int*))                         \
  OP(DrawingChar,                                                                                \
     "void ::DrawingChar(ovrin::gfx::Display display, ovrin::gfx::Surface surface, char ch)",    \
     void(Display*, Surface*, char))                                                             \
  OP(NextPage, "void ::NextPage(ovrin::gfx::Display display)", void(Display*))                    \
  OP(SetRenderState,                                                                             \
     "void ::SetRenderState(ovrin::gfx::Display display, ovrin::gfx::RenderState state, "        \
     "unsigned int value)",                                                                      \
     void(Display*, RenderState, uint))                                                          \
  OP(SetLight,                                                                                   \
     "void ::SetLight(ovrin::gfx::Display display, int id, ovrin::gfx::Light * light)",          \
     void(Display*, int, Light*))                                                                \
  OP(SetCamera,                                                                                  \
     "void ::SetCamera(ovrin::gfx::Display display, ovrin::gfx::Surface surface, "               \
     "ovrin::gfx3D::Camera camera)",                                                             \
     void(Display*, Surface*, gfx3D::Camera*))                                                   \
  OP(AllocateMesh,                                                                               \
     "bool ::AllocateMesh(ovrin::gfx::DisplaySystem displaySystem, ovrin::gfx3D::Mesh mesh)",    \
     bool(DisplaySystem*, gfx3D::Mesh*))                                                         \
  OP(FreeMesh,                                                                                   \
     "void ::FreeMesh(ovrin::gfx::DisplaySystem displaySystem, ovrin::gfx3D::Mesh mesh)",        \
     void(DisplaySystem*, gfx3D::Mesh*))                                                         \
  OP(LockMesh,                                                                                   \
     "bool ::LockMesh(ovrin::gfx::DisplaySystem displaySystem, ovrin::gfx3D::Mesh mesh, "        \
     "ovrin::gfx3D::MeshFeatures flags)",                                                        \
     bool(DisplaySystem*, gfx3D::Mesh*, uint))                                                   \
  OP(UnlockMesh,                                                                                 \
     "void ::UnlockMesh(ovrin::gfx::DisplaySystem displaySystem, ovrin::gfx3D::Mesh mesh, "      \
     "ovrin::gfx3D::MeshFeatures flags)",                                                        \
     void(DisplaySystem*, gfx3D::Mesh*, uint))                                                   \
  OP(AllocateIndices,                                                                            \
     "void * ::AllocateIndices(ovrin::gfx::DisplaySystem displaySystem, int nIndices, "          \
     "bool indices32bit)",                                                                       \
     void*(DisplaySystem*, int, bool))                                                           \
  OP(FreeIndices,                                                                                \
     "void ::FreeIndices(ovrin::gfx::DisplaySystem displaySystem, void * indices)",              \
     void(DisplaySystem*, void*))                                                                \
  OP(LockIndices,                                                                                \
     "uint16 * ::LockIndices(ovrin::gfx::DisplaySystem displaySystem, void * indices)",          \
     uint16*(DisplaySystem*, void*))                                                             \
  OP(UnlockIndices,                                                                              \
     "void ::UnlockIndices(ovrin::gfx::DisplaySystem displaySystem, void * indices, "            \
     "bool indices32bit)",                                                                       \
     void(DisplaySystem*, void*, bool))                                                          \
  OP(SelectMesh, "void ::SelectMesh(ovrin::gfx::Display display, ovrin::gfx3D::Mesh mesh)",      \
     void(Display*, gfx3D::Mesh*))                                                               \
  OP(ApplyMaterial,                                                                              \
     "void ::ApplyMaterial(ovrin::gfx::Display display, ovrin::gfx3D::Material material, "       \
     "ovrin::gfx3D::Mesh mesh)",                                                                 \
     void(Display*, gfx3D::Material*, gfx3D::Mesh*))                                             \
  OP(DrawPrimitives,                                                                             \
     "void ::DrawPrimitives(ovrin::gfx::Display display, "                                       \
     "ovrin::gfx3D::PrimitiveSingle * primitive, ovrin::gfx3D::Mesh mesh)",                      \
     void(Display*, gfx3D::PrimitiveSingle*, gfx3D::Mesh*))                                      \
  OP(PushMatrix, "void ::PushMatrix(ovrin::gfx::Display display)", void(Display*))                \
  OP(PopMatrix, "void ::PopMatrix(ovrin::gfx::Display display, bool setMatrix)",                 \
     void(Display*, bool))                                                                       \
  OP(SetTransform,                                                                               \
     "void ::SetTransform(ovrin::gfx::Display display, ovrin::gfx3D::Matrix transMatrix, "       \
     "bool viewSpace, bool useCamera)",                                                          \
     void(Display*, const gfx3D::Matrix*, bool, bool))

// One typed slot per operation, resolved by name when the module loads and
// called on a driver class: displayDriver_Lock.OfClass(driver, display).
#define OVRIN_DECLARE_DRIVER_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> displayDriver_##name;
OVRIN_DISPLAY_DRIVER_OPERATIONS(OVRIN_DECLARE_DRIVER_SLOT)
#undef OVRIN_DECLARE_DRIVER_SLOT

constexpr int displayDriverOperationCount = 66;

// The bodies a driver fills, one typed pointer per operation, all null:
//
//   DisplayDriverBodies bodies;
//   bodies.CreateDisplay = GDI_CreateDisplay;
//   bodies.Lock = GDI_Lock;  // bool GDI_Lock(Display*); another signature does not compile
//   DeclareDisplayDriver(nullptr, "ovrin::gfx::drivers::GDIDisplayDriver", "GDI", bodies, module);
OVRIN_SLOT_BODIES(DisplayDriverBodies, OVRIN_DISPLAY_DRIVER_OPERATIONS)

// Registers a driver class derived from DisplayDriver (registered already or
// later) under className, overrides the operations whose body is set (the
// others keep the default body) and sets its class property "name" to
// driverName, a literal that is not copied (a null name leaves it unset). The class goes to *global
// as DeclareClass stores it; a redefinition registers nothing.
com::ClassRegistration DeclareDisplayDriver(com::Class** global, const char* className,
                                            const char* driverName,
                                            const DisplayDriverBodies& bodies, com::Module* module,
                                            com::AccessMode declMode = com::publicAccess);

extern com::Class* class_DisplayDriver;

// The class data of DisplayDriver, one copy in every driver class.
struct DisplayDriverData {
  static constexpr com::Class* const* declaredBy = &class_DisplayDriver;

  const char* name;  // not copied: drivers set it from a literal
  bool32 textMode;
  bool32 printer;
  DisplaySystem* displaySystem;  // the first display system created on the driver
};

static_assert(sizeof(DisplayDriverData) == 16, "DisplayDriver has four words of class data");

// The software driver "LFB", used wherever there is no display system.
extern com::Class* defaultDisplayDriver;

// The DisplayDriver part of a driver class's data; null for a class that is
// not a driver.
inline DisplayDriverData* GetDriverData(com::Class* driver) {
  return com::ClassData<DisplayDriverData>(driver);
}

// The first class derived directly from DisplayDriver, in registration
// order, whose name equals driverName byte for byte; null when none does.
com::Class* GetDisplayDriver(const char* driverName);
DisplaySystem* GetDisplaySystem(const char* driverName);
bool IsDriverTextMode(const char* driverName);
bool IsDriverPrinter(const char* driverName);

// ---- Tables ----

// The argument is an index into the table: a value outside the enumeration
// is the caller's error.
int GetResolutionWidth(Resolution resolution);
int GetResolutionHeight(Resolution resolution);
int GetDepthBits(PixelFormat format);
// The base-2 logarithm of the bytes a stored pixel takes: a row of `stride`
// pixels is stride << shift bytes (pixelFormat4 stores one pixel per byte).
byte GetColorDepthShifts(PixelFormat format);

// 256 shared entries, never to be written or freed.
const ColorAlpha* GetDefaultPalette();
// For primitives drawn without a material; null until the module's
// instances exist.
gfx3D::Material* GetDefaultMaterial();
extern gfx3D::Material* defaultMaterial;

// The index of the palette entry nearest to rgb by the sum of the channel
// differences; ties go to the later entry, and entry 0 is taken only for
// black. 0 for a null palette.
int BestColorMatch(const ColorAlpha* palette, int num, Color rgb);

// ---- Displays ----

// A drawing target on a display system, normally one window's client area.
// The driver keeps its own record in driverData and maintains width and
// height; render states go straight to the driver and are not kept here.
//
// Lock order: the display system's mutex (and the driver's LockSystem at its
// outermost level), then this display's mutex (and the driver's Lock at the
// outermost render level); Unlock releases them in the reverse order.
struct Display : com::Instance {
  DisplaySystem* displaySystem;
  void* window;  // the platform window handle
  int width;
  int height;
  sys::Mutex mutex;  // the render lock, re-entrant
  int lockCount;     // changed only while `mutex` is held
  void* driverData;
  Display3D* display3D;  // created by the first 3D use
  bool32 alphaBlend;     // composed with per-pixel alpha (layered windows)

  bool Create(DisplaySystem* displaySystem, void* window);
  // Null when the surface cannot be made or the driver refuses it.
  Surface* GetSurface(int x, int y, const sys::Box* clip);
  bool Resize(int width, int height);
  void Position(int x, int y);
  void StartUpdate();
  void EndUpdate();
  void Scroll(const sys::Box* scroll, int x, int y, gui::Extent* dirty);
  void Update(const sys::Box* updateBox);
  void NextPage();
  // False, with the bitmap's pixels freed, for anything but a successful grab.
  bool Grab(Bitmap* bitmap, int x, int y, int w, int h);
  void FontExtent(drivers::Font* font, const char* text, int len, int* width, int* height);
  void SetPalette(const ColorAlpha* palette, bool colorMatch);
  void RestorePalette();
  // Every Lock, successful or not, is undone by one Unlock.
  // Lock: takes the display system's lock, then with `render` the display's lock.
  bool Lock(bool render);
  // Lock: releases the display's lock (if Lock took it), then the display system's lock.
  void Unlock();

  // Render-state properties: each forwards to the driver's SetRenderState.
  void SetFillMode(FillModeValue value);
  void SetDepthTest(bool value);
  void SetDepthWrite(bool value);
  void SetFogDensity(float value);
  void SetFogColor(Color value);
  void SetBlend(bool value);
  void SetAmbient(Color value);
  void SetAlphaWrite(bool value);
  void SetAntiAlias(bool value);
  void SetPickingPlanes(bool value);
  DisplayFlags GetFlags() const;
  PixelFormat GetPixelFormat() const;
  void SetAlphaBlend(bool value);
  bool GetAlphaBlend() const;

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Display, displaySystem) == 12 && offsetof(Display, width) == 20 &&
                        offsetof(Display, mutex) == 28 && offsetof(Display, lockCount) == 52 &&
                        offsetof(Display, driverData) == 56 &&
                        offsetof(Display, display3D) == 60 &&
                        offsetof(Display, alphaBlend) == 64 && sizeof(Display) == 68,
                    "Display is the header plus its fields in order");

extern com::Class* class_Display;

}  // namespace ovrin::gfx
