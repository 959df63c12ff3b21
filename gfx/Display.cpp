/*
 * Gives displays their drawing operations by passing calls to a display driver, and registers the
 * display, light, hit and sorting types with the runtime. A driver is a class found by name among
 * the derivatives of DisplayDriver. A Display reaches it through the display system given to
 * Create, and without one its calls do nothing or return an empty result. Render-state setters
 * keep no copy here: they hand the value to the driver, then fire the property's watchers.
 * RegisterModule_Display has to run before instances are made, and CreateModuleInstances_Display
 * needs the Material class registered by then.
 */
#include "gfx/Display.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Records3D.h"
#include "gfx/Surface.h"
#include "gfx3D/Display3D.h"

namespace ovrin::gfx {

using com::Class;

// Set when RegisterDisplayDriver declares the interface. While it is null, GetDisplayDriver finds
// nothing, and so the three lookups built on it return null or false.
com::Class* class_DisplayDriver;
// Bound by name through displayImports, so this code needs no link-time reference to that driver.
com::Class* defaultDisplayDriver;

// One slot per driver operation. The same operation list also produces the count check and the
// import table further down, so an operation added to the list reaches all three without separate
// edits.
#define OVRIN_DEFINE_DRIVER_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> displayDriver_##name;
OVRIN_DISPLAY_DRIVER_OPERATIONS(OVRIN_DEFINE_DRIVER_SLOT)
#undef OVRIN_DEFINE_DRIVER_SLOT

gfx3D::Material* defaultMaterial;

// ---- Driver lookup ----

Class* GetDisplayDriver(const char* driverName) {
  // strcmp must not see a null, and the interface class is null before registration and after the
  // module is unregistered.
  if (!driverName || !class_DisplayDriver) return nullptr;
  for (auto* link = static_cast<sys::Link*>(class_DisplayDriver->derivatives.first); link;
       link = link->next) {
    Class* driver = static_cast<Class*>(link->data);
    const DisplayDriverData* data = GetDriverData(driver);
    // The match is exact, including letter case. Drivers that have no data or no name are passed
    // over, and the first match in the list wins.
    if (data && data->name && !strcmp(data->name, driverName)) return driver;
  }
  return nullptr;
}

DisplaySystem* GetDisplaySystem(const char* driverName) {
  // An unknown name hands GetDriverData a null class, so these lookups depend on it returning null
  // for one. An unknown driver then looks the same as one that has no display system.
  const DisplayDriverData* data = GetDriverData(GetDisplayDriver(driverName));
  return data ? data->displaySystem : nullptr;
}

bool IsDriverTextMode(const char* driverName) {
  const DisplayDriverData* data = GetDriverData(GetDisplayDriver(driverName));
  return data && data->textMode;
}

bool IsDriverPrinter(const char* driverName) {
  const DisplayDriverData* data = GetDriverData(GetDisplayDriver(driverName));
  return data && data->printer;
}

// ---- Tables ----

namespace {

struct ResolutionSize {
  int width;
  int height;
};

// Indexed by the Resolution value, so the rows must stay in enumeration order and a new size has
// to be added at the same place in both. That is why 768 by 480 follows 1600 by 1200. The first
// row counts character cells, the others pixels.
constexpr ResolutionSize resolutionSizes[resolutionCount] = {
    {80, 25},    {320, 200},  {320, 240},  {320, 400},  {360, 480},   {400, 256},
    {400, 300},  {512, 256},  {512, 384},  {640, 200},  {640, 350},   {640, 400},
    {640, 480},  {720, 348},  {800, 600},  {856, 480},  {960, 720},   {1024, 768},
    {1152, 864}, {1280, 1024}, {1600, 1200}, {768, 480},
};

// Indexed by PixelFormat. These are the bits that carry the pixel's information, not its storage:
// the 444 and 555 formats give 12 and 15 although both are stored in 16 bits.
constexpr int depthBits[pixelFormatCount] = {4, 8, 12, 15, 16, 32, 16, 16, 32};
// The left shift that turns a pixel count into bytes. A row of 640 pixels in the 565 format takes
// 640 << 1 = 1280 bytes, and in the 888 format 640 << 2 = 2560.
constexpr byte depthShifts[pixelFormatCount] = {0, 0, 1, 1, 1, 2, 1, 1, 2};

// Full alpha in the top byte, as ColorAlpha lays it out. The colour tables below hold no alpha, so
// it is added as each palette entry is made.
constexpr uint opaque = 0xFF000000;

constexpr uint textModeColors[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAAAA00, 0xABABAB,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The channels each ramp lights, in ramp order: red, green, cyan, blue,
// magenta, yellow, grey.
constexpr uint rampChannels[7] = {0xFF0000, 0x00FF00, 0x00FFFF, 0x0000FF,
                                  0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Fills all 256 entries: 0 to 15 take the text colours, 16 to 31 a grey scale, and 32 to 255 seven
// ramps of 32 shades, as 32 + 7 * 32 = 256. Changing the length or number of ramps must keep that
// sum, or entries are left transparent black or the index runs past the array.
constexpr std::array<ColorAlpha, 256> MakeDefaultPalette() {
  std::array<ColorAlpha, 256> palette{};
  for (int i = 0; i < 16; i++) palette[i] = {opaque | textModeColors[i]};
  // Multiplying by 0x010101 copies one level into all three channels: k = 15 gives 240, hence
  // 0xF0F0F0. The scale starts at black, so entry 16 repeats the colour of entry 0.
  for (uint k = 0; k < 16; k++) palette[16 + k] = {opaque | (16 * k) * 0x010101};
  for (int ramp = 0; ramp < 7; ramp++) {
    for (uint k = 1; k <= 32; k++) {
      // The last step would be 8 * 32 = 256, which no longer fits a channel and would carry into
      // the next one when multiplied, so it is capped at 255.
      uint level = 8 * k < 255 ? 8 * k : 255;
      // The mask keeps the channels this ramp lights. For cyan (ramp 2) and k = 4 the level is 32,
      // so 0x202020 becomes 0x002020 and lands at 32 + 64 + 3 = 99.
      palette[32 + 32 * ramp + (k - 1)] = {opaque | (level * 0x010101 & rampChannels[ramp])};
    }
  }
  return palette;
}

// Built at compile time, so GetDefaultPalette can hand out a pointer that is valid before any
// module is registered and for as long as the program runs.
constexpr std::array<ColorAlpha, 256> defaultPalette = MakeDefaultPalette();

}  // namespace

// The value indexes the table directly with no range check, so callers must pass one of the
// enumeration's values. The same holds for the three functions that follow.
int GetResolutionWidth(Resolution resolution) { return resolutionSizes[resolution].width; }

int GetResolutionHeight(Resolution resolution) { return resolutionSizes[resolution].height; }

int GetDepthBits(PixelFormat format) { return depthBits[format]; }

byte GetColorDepthShifts(PixelFormat format) { return depthShifts[format]; }

const ColorAlpha* GetDefaultPalette() { return defaultPalette.data(); }

// Null until CreateModuleInstances_Display has built the material, and again after
// DestroyModuleInstances_Display.
gfx3D::Material* GetDefaultMaterial() { return defaultMaterial; }

// Finds the entry with the smallest sum of absolute channel differences. Entry 0 is considered for
// black alone, and among equal distances the highest index wins: in the default palette, black
// yields 16 rather than 0, and white 255 rather than 15. A null palette, or one with no entry to
// compare, yields 0.
int BestColorMatch(const ColorAlpha* palette, int num, Color rgb) {
  if (!palette) return 0;
  int best = 0;
  // The largest possible distance is 3 * 255 = 765, so the first entry compared replaces this
  // start value.
  int bestDistance = INT_MAX;
  for (int i = 0; i < num; i++) {
    // Keeps index 0 from standing in for a dark colour that merely comes close to it.
    if (i == 0 && rgb.value != 0) continue;
    Color entry = palette[i].color();
    int distance = abs(rgb.r() - entry.r()) + abs(rgb.g() - entry.g()) + abs(rgb.b() - entry.b());
    // The test includes equality, which is what lets a later duplicate replace an earlier one.
    // Changing it to a strict comparison would change the indices returned for black and white.
    if (bestDistance >= distance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// ---- Displays ----

com::Class* class_Display;

// One record per property, shared by two sides: RegisterDisplay passes its address when adding the
// property, and the setters name it when they fire watchers. ForgetProperties takes the same
// records when the module is unregistered.
com::PropertyGlobals property_Display_fillMode;
com::PropertyGlobals property_Display_depthTest;
com::PropertyGlobals property_Display_depthWrite;
com::PropertyGlobals property_Display_fogDensity;
com::PropertyGlobals property_Display_fogColor;
com::PropertyGlobals property_Display_blend;
com::PropertyGlobals property_Display_ambient;
com::PropertyGlobals property_Display_alphaWrite;
com::PropertyGlobals property_Display_antiAlias;
com::PropertyGlobals property_Display_pickingPlanes;
com::PropertyGlobals property_Display_flags;
com::PropertyGlobals property_Display_pixelFormat;
com::PropertyGlobals property_Display_alphaBlend;

namespace {

// Both steps can be null: a display that Create has not yet bound has no system, and a system may
// have no driver. Callers treat the two cases alike.
Class* DriverOf(const Display* display) {
  return display->displaySystem ? display->displaySystem->driver : nullptr;
}

// A display that was never bound to a display system has no driver to call.
template <typename Slot, typename... A>
void Forward(const Slot& slot, Display* display, A... args) {
  // The operation is picked by the driver's class, not by the class of the display, which is
  // passed along as an ordinary argument.
  if (Class* driver = DriverOf(display)) slot.OfClass(driver, display, args...);
}

// Every state travels as one uint, whatever its own type, so the driver has to read it back
// according to the state. Watchers fire even when there is no driver and even when the value is
// unchanged, since no former value is kept to compare with.
void ForwardRenderState(Display* display, RenderState state, uint value,
                        const com::PropertyGlobals& property) {
  Forward(displayDriver_SetRenderState, display, state, value);
  com::FirePropertyWatchers(display, property);
}

}  // namespace

// Binds the display before asking the driver to set it up. A null system changes nothing and
// returns false. If the driver fails, the display stays bound and counted, and Destruct later
// undoes both, so a failed Create needs no extra cleanup of the count. Each call counts again
// while Destruct subtracts once, so call it once per display.
bool Display::Create(DisplaySystem* system, void* window) {
  if (!system) return false;
  displaySystem = system;
  this->window = window;
  system->numDisplays++;
  return system->driver && displayDriver_CreateDisplay.OfClass(system->driver, this);
}

// Returns a new surface whose origin is the display's point (x, y), or null if there is no driver,
// no Surface class, no instance or the driver refuses. The caller owns the reference it receives.
Surface* Display::GetSurface(int x, int y, const sys::Box* clip) {
  Class* driver = DriverOf(this);
  if (!driver || !class_Surface) return nullptr;
  Surface* surface = static_cast<Surface*>(com::oInstance_New(class_Surface));
  if (!surface) return nullptr;
  // The box is in the surface's own coordinates, with inclusive right and bottom edges. On a 640
  // by 480 display with x = 100 and y = 50 it is (-100, -50, 539, 429), so it still covers the
  // whole display, while the surface measures 540 by 430.
  sys::Box box = {-x, -y, width - 1 - x, height - 1 - y};
  box.Clip(clip);
  surface->width = width - x;
  surface->height = height - y;
  // The driver reads these fields from the surface it is given, so they are set before the call.
  surface->driver = driver;
  surface->display = this;
  if (displayDriver_GetSurface.OfClass(driver, this, surface, x, y, &box)) return surface;
  // The refused surface is released here, as the caller gets no pointer through which to do it.
  com::oInstance_DecRef(surface);
  return nullptr;
}

// The driver is asked to make the change; width and height are not assigned here, so the display's
// size is up to the driver.
bool Display::Resize(int newWidth, int newHeight) {
  Class* driver = DriverOf(this);
  return driver && displayDriver_DisplaySize.OfClass(driver, this, newWidth, newHeight);
}

void Display::Position(int x, int y) { Forward(displayDriver_DisplayPosition, this, x, y); }

void Display::StartUpdate() { Forward(displayDriver_StartUpdate, this); }

void Display::EndUpdate() { Forward(displayDriver_EndUpdate, this); }

void Display::Scroll(const sys::Box* scroll, int x, int y, gui::Extent* dirty) {
  Forward(displayDriver_Scroll, this, scroll, x, y, dirty);
}

void Display::Update(const sys::Box* updateBox) { Forward(displayDriver_Update, this, updateBox); }

void Display::NextPage() { Forward(displayDriver_NextPage, this); }

// Copies part of the screen into the bitmap. On every failure, a bad size or a missing driver
// included, the bitmap is freed, so the caller cannot mistake its former contents for a capture.
bool Display::Grab(Bitmap* bitmap, int x, int y, int w, int h) {
  Class* driver = DriverOf(this);
  // The sizes are tested before the casts: a width of -1 would otherwise reach the driver as
  // 4294967295.
  if (bitmap && w > 0 && h > 0 && driver &&
      displayDriver_GrabScreen.OfClass(driver, this, bitmap, x, y, uint(w), uint(h)))
    return true;
  if (bitmap) bitmap->Free();
  return false;
}

void Display::FontExtent(drivers::Font* font, const char* text, int len, int* textWidth,
                         int* textHeight) {
  // Text is measured against the display system rather than the display, so this call cannot go
  // through Forward. The driver gets both out pointers as they are; the null tests below cover
  // just the case where it is not called.
  if (DriverOf(this) && text) {
    displayDriver_FontExtent.OfClass(displaySystem->driver, displaySystem, font, text, len,
                                     textWidth, textHeight);
    return;
  }
  if (textWidth) *textWidth = 0;
  if (textHeight) *textHeight = 0;
}

void Display::SetPalette(const ColorAlpha* palette, bool colorMatch) {
  Forward(displayDriver_SetPalette, this, palette, colorMatch);
}

void Display::RestorePalette() { Forward(displayDriver_RestorePalette, this); }

// Takes the display system's mutex, then this display's: never the reverse.
bool Display::Lock(bool render) {
  // With render false this locks the display system alone. With render true it also takes this
  // display's mutex, and the outermost such lock calls the driver: two nested render locks take
  // lockCount from 0 to 2 but call the driver once.
  if (!DriverOf(this)) return false;
  bool result = displaySystem->Lock();
  // If the display system cannot be locked, the display's mutex is left alone, so there is nothing
  // to give back.
  if (!result || !render) return result;
  sys::Mutex::Wait(&mutex);
  if (lockCount == 0) result = displayDriver_Lock.OfClass(displaySystem->driver, this);
  // Counted even when the driver's Lock returned false. Both mutexes are then held all the same,
  // and a matching Unlock is still needed to release them.
  lockCount++;
  return result;
}

// Leaves this display's mutex before the display system's.
void Display::Unlock() {
  if (!DriverOf(this)) return;
  // The caller does not say which kind of lock it is ending, so the count decides. A nonzero count
  // means that a render lock is open and the display's mutex is held.
  if (lockCount != 0) {
    // The old count is tested, so the driver is called on the step from 1 to 0, the counterpart of
    // its call in Lock. It runs before either mutex is released.
    if (lockCount-- == 1) displayDriver_Unlock.OfClass(displaySystem->driver, this);
    sys::Mutex::Release(&mutex);
  }
  displaySystem->Unlock();
}

void Display::SetFillMode(FillModeValue value) {
  ForwardRenderState(this, fillMode, uint(value), property_Display_fillMode);
}

void Display::SetDepthTest(bool value) {
  ForwardRenderState(this, depthTest, value, property_Display_depthTest);
}

void Display::SetDepthWrite(bool value) {
  ForwardRenderState(this, depthWrite, value, property_Display_depthWrite);
}

void Display::SetFogDensity(float value) {
  uint bits;
  // Copies the float's bit pattern instead of converting its value: 1.0 is sent as 0x3F800000,
  // where a conversion would send 1 and turn 0.5 into 0. A driver has to copy the bits back into a
  // float.
  memcpy(&bits, &value, sizeof(bits));
  ForwardRenderState(this, fogDensity, bits, property_Display_fogDensity);
}

void Display::SetFogColor(Color value) {
  ForwardRenderState(this, fogColor, value.value, property_Display_fogColor);
}

void Display::SetBlend(bool value) { ForwardRenderState(this, blend, value, property_Display_blend); }

void Display::SetAmbient(Color value) {
  ForwardRenderState(this, ambient, value.value, property_Display_ambient);
}

void Display::SetAlphaWrite(bool value) {
  ForwardRenderState(this, alphaWrite, value, property_Display_alphaWrite);
}

void Display::SetAntiAlias(bool value) {
  ForwardRenderState(this, antiAlias, value, property_Display_antiAlias);
}

void Display::SetPickingPlanes(bool value) {
  // This setting belongs to the display's 3D state, not the driver. Without that state the value
  // is dropped, though watchers still fire.
  if (display3D) SetDisplay3DPickingPlanes(this, value);
  com::FirePropertyWatchers(this, property_Display_pickingPlanes);
}

DisplayFlags Display::GetFlags() const {
  // An unbound display reports no flags, and in the next getter pixelFormat4, so callers need no
  // test of their own.
  return displaySystem ? displaySystem->flags : DisplayFlags{};
}

PixelFormat Display::GetPixelFormat() const {
  return displaySystem ? displaySystem->pixelFormat : pixelFormat4;
}

void Display::SetAlphaBlend(bool value) {
  // Kept in the display itself and not sent to the driver here, which is why this property can
  // have a getter while the render states have none.
  alphaBlend = value;
  com::FirePropertyWatchers(this, property_Display_alphaBlend);
}

bool Display::GetAlphaBlend() const { return alphaBlend; }

// The mutex is made with the instance rather than in Create, since Destruct takes it down even for
// a display that was never bound.
bool Display::Construct(void* instance) {
  sys::Mutex::Construct(&static_cast<Display*>(instance)->mutex);
  return true;
}

// Undoes Create first, then frees the 3D state and the mutex. The driver is called while both
// still exist, so its DestroyDisplay may use them. It is also called for a display whose
// CreateDisplay returned false.
void Display::Destruct(void* instance) {
  Display* display = static_cast<Display*>(instance);
  if (DisplaySystem* system = display->displaySystem) {
    system->numDisplays--;
    if (system->driver) displayDriver_DestroyDisplay.OfClass(system->driver, display);
  }
  FreeDisplay3D(display);
  sys::Mutex::Destruct(&display->mutex);
}

// ---- Hits and sort primitives ----

namespace {

// Depths and plane distances that differ by no more than this count as equal.
constexpr double depthTolerance = 0.00001;

template <typename T>
int Sign(T value) {
  // Gives 1, 0 or -1; a value that is not a number gives 0, as both comparisons are false.
  return (value > 0) - (value < 0);
}

// Equality here does not carry over: 0 equals 0.000008 and that equals 0.000016, yet 0 sorts
// before 0.000016. A difference that is not a number gives 0.
int CompareWithTolerance(long double difference) {
  if (difference > depthTolerance) return 1;
  if (difference < -depthTolerance) return -1;
  return 0;
}

}  // namespace

// Orders hits by ascending centre depth and settles equal depths by pos, so the result is 0 just
// when neither field tells the two apart. The depths are compared exactly, without the tolerance
// used for sort primitives.
int HitRecord::Compare(const HitRecord* recordB, void*) const {
  if (center.z > recordB->center.z) return 1;
  if (center.z < recordB->center.z) return -1;
  if (pos > recordB->pos) return 1;
  if (pos < recordB->pos) return -1;
  return 0;
}

// Written as "not greater" so that a depth that is not a number counts as overlapping.
bool SortPrimitive::ZOverlap(const SortPrimitive* poly2) const {
  // The ranges must share at least the tolerance to overlap. Depths 1 to 5 and 5 to 9 merely
  // touch: 5 > 4.99999, so the second starts beyond the first. With 1 to 5 and 4 to 9 neither test
  // holds, and they overlap. Two flat triangles at the same depth do not overlap, as 5 > 4.99999
  // holds for them too.
  bool aStartsBeyondB = min.z > poly2->max.z - depthTolerance;
  bool bStartsBeyondA = poly2->min.z > max.z - depthTolerance;
  return !aStartsBeyondB && !bStartsBeyondA;
}

int SortPrimitive::Compare(const SortPrimitive* primitive2) const {
  // Overlapping triangles on opposite sides of the eye's planes sort by their
  // planes, which a shared middle depth cannot tell apart.
  if (ZOverlap(primitive2) && Sign(plane.d) != Sign(primitive2->plane.d))
    return CompareWithTolerance(static_cast<long double>(plane.d) - primitive2->plane.d);
  // Widened to double before subtracting, so that a small difference is not rounded to float
  // before it meets the tolerance.
  return CompareWithTolerance(static_cast<double>(middle.z) - primitive2->middle.z);
}

}  // namespace ovrin::gfx

// ---- Registration ----

using namespace ovrin::com;
using namespace ovrin::gfx;

namespace {

#define OVRIN_COUNT_OPERATION(name, declaration, ...) +1
// Each operation expands to +1, so the build stops when the list and the declared count disagree.
static_assert(0 OVRIN_DISPLAY_DRIVER_OPERATIONS(OVRIN_COUNT_OPERATION) ==
                  displayDriverOperationCount,
              "the driver interface has 66 operations");
#undef OVRIN_COUNT_OPERATION

// The operation's name is used twice, as the slot variable and as the text it is looked up by, so
// the two cannot drift apart.
#define OVRIN_IMPORT_DRIVER_SLOT(name, declaration, ...) \
  ImportSlot(&displayDriver_##name, "ovrin::gfx::DisplayDriver", #name),
const ImportDecl displayImports[] = {
    OVRIN_DISPLAY_DRIVER_OPERATIONS(OVRIN_IMPORT_DRIVER_SLOT)
    ImportClass(&defaultDisplayDriver, "ovrin::gfx::drivers::LFBDisplayDriver"),
};
#undef OVRIN_IMPORT_DRIVER_SLOT

// The printer flag reads back as 0 or 1, whatever word it was given.
void SetDriverPrinter(Class* driver, int value) {
  if (DisplayDriverData* data = GetDriverData(driver)) data->printer = value != 0;
}

// Has to run before any driver is declared, because drivers name this interface as their base and
// DeclareDisplayDriver sets the name property added here. The properties belong to the driver
// class, not to an instance; displaySystem and name are what the lookups by driver name read.
void RegisterDisplayDriver(Module* module) {
  ClassRegistration driver =
      DeclareInterface<DisplayDriverData>(&class_DisplayDriver, "ovrin::gfx::DisplayDriver", "",
                                          module, privateAccess);
  if (!driver.cls) return;
  driver.DeclareSlots(DisplayDriverBodies{});
  AddClassDataProperty<&DisplayDriverData::displaySystem>(driver.cls, "displaySystem",
                                                          "ovrin::gfx::DisplaySystem");
  AddClassDataProperty<&DisplayDriverData::name>(driver.cls, "name", "char *");
  oClass_AddClassProperty(driver.cls, "printer", "bool", SetDriverPrinter,
                          GetClassDataField<&DisplayDriverData::printer>);
}

void RegisterEnumerations(Module* module) {
  DeclareEnum("ovrin::gfx::RenderState",
              {{"fillMode", fillMode},
               {"depthTest", depthTest},
               {"depthWrite", depthWrite},
               {"fogDensity", fogDensity},
               {"fogColor", fogColor},
               {"blend", blend},
               {"ambient", ambient},
               {"alphaWrite", alphaWrite},
               {"antiAlias", antiAlias}},
              module);
  DeclareEnum("ovrin::gfx::FillModeValue", {{"solid", solid}, {"wireframe", wireframe}}, module);
  ClassRegistration displayFlags =
      DeclareRecord<DisplayFlags>(bitClass, "ovrin::gfx::DisplayFlags", module);
  // The members carry a width but no position, so their order has to follow the bits of
  // DisplayFlags. Inserting one in the middle moves those after it.
  AddBitMembers(displayFlags.cls, {{"fullScreen", "bool", 1},
                                   {"flipping", "bool", 1},
                                   {"alpha", "bool", 1},
                                   {"memBackBuffer", "bool", 1},
                                   {"text", "bool", 1},
                                   {"scrolling", "bool", 1},
                                   {"printer", "bool", 1}});
  ClassRegistration fontFlags = DeclareRecord<FontFlags>(bitClass, "ovrin::gfx::FontFlags", module);
  AddBitMembers(fontFlags.cls,
                {{"bold", "bool", 1}, {"italic", "bool", 1}, {"underline", "bool", 1}});
  DeclareEnum("ovrin::gfx::Alignment", {{"left", left}, {"right", right}, {"center", center}},
              module);
  DeclareEnum("ovrin::gfx::ClearType",
              {{"colorBuffer", colorBuffer},
               {"depthBuffer", depthBuffer},
               {"colorAndDepth", colorAndDepth}},
              module);
  DeclareEnum("ovrin::gfx::PixelFormat",
              {{"pixelFormat4", pixelFormat4},
               {"pixelFormat8", pixelFormat8},
               {"pixelFormat444", pixelFormat444},
               {"pixelFormat555", pixelFormat555},
               {"pixelFormat565", pixelFormat565},
               {"pixelFormat888", pixelFormat888},
               {"pixelFormatAlpha", pixelFormatAlpha},
               {"pixelFormatText", pixelFormatText},
               {"pixelFormatRGBA", pixelFormatRGBA}},
              module);
  DeclareEnum("ovrin::gfx::Resolution",
              {{"resText80x25", resText80x25},   {"res320x200", res320x200},
               {"res320x240", res320x240},       {"res320x400", res320x400},
               {"res360x480", res360x480},       {"res400x256", res400x256},
               {"res400x300", res400x300},       {"res512x256", res512x256},
               {"res512x384", res512x384},       {"res640x200", res640x200},
               {"res640x350", res640x350},       {"res640x400", res640x400},
               {"res640x480", res640x480},       {"res720x348", res720x348},
               {"res800x600", res800x600},       {"res856x480", res856x480},
               {"res960x720", res960x720},       {"res1024x768", res1024x768},
               {"res1152x864", res1152x864},     {"res1280x1024", res1280x1024},
               {"res1600x1200", res1600x1200},   {"res768x480", res768x480}},
              module, "int");
}

void RegisterLight(Module* module) {
  ClassRegistration flags = DeclareRecord<LightFlags>(bitClass, "ovrin::gfx::LightFlags", module);
  AddBitMembers(flags.cls, {{"off", "bool", 1},
                            {"spot", "bool", 1},
                            {"omni", "bool", 1},
                            {"attenuation", "bool", 1}});
  ClassRegistration light = DeclareRecord<Light>(structClass, "ovrin::gfx::Light", module);
  // Member types are given as text, so a field whose C++ type changes needs its string changed by
  // hand as well.
  AddDataMembers(light.cls, {
      OVRIN_MEMBER(Light, flags, "ovrin::gfx::LightFlags"),
      OVRIN_MEMBER(Light, ambient, "ovrin::gfx::ColorRGB"),
      OVRIN_MEMBER(Light, diffuse, "ovrin::gfx::ColorRGB"),
      OVRIN_MEMBER(Light, specular, "ovrin::gfx::ColorRGB"),
      OVRIN_MEMBER(Light, direction, "ovrin::gfx3D::Vector3D"),
      OVRIN_MEMBER(Light, orientation, "ovrin::gfx3D::Quaternion"),
      OVRIN_MEMBER(Light, lightObject, "ovrin::gfx3D::Object"),
      OVRIN_MEMBER(Light, target, "ovrin::gfx3D::Object"),
      OVRIN_MEMBER(Light, fallOff, "ovrin::sys::Degrees"),
      OVRIN_MEMBER(Light, hotSpot, "ovrin::sys::Degrees"),
      OVRIN_MEMBER(Light, Kc, "float"),
      OVRIN_MEMBER(Light, Kl, "float"),
      OVRIN_MEMBER(Light, Kq, "float"),
      OVRIN_MEMBER(Light, start, "ovrin::sys::Degrees"),
      OVRIN_MEMBER(Light, end, "ovrin::sys::Degrees"),
      OVRIN_MEMBER(Light, multiplier, "float"),
  });
}

void RegisterHitRecord(Module* module) {
  ClassRegistration hit = DeclareRecord<HitRecord>(noHeadClass, "ovrin::gfx::HitRecord", module);
  hit.Method("Compare", "int Compare(ovrin::gfx::HitRecord recordB, void * unused)",
             MethodThunk<&HitRecord::Compare>::Call);
  AddDataMembers(hit.cls, {
      OVRIN_MEMBER(HitRecord, prev, "ovrin::gfx::HitRecord"),
      OVRIN_MEMBER(HitRecord, next, "ovrin::gfx::HitRecord"),
      OVRIN_MEMBER(HitRecord, pos, "uint"),
      OVRIN_MEMBER(HitRecord, numTags, "uint"),
      OVRIN_MEMBER(HitRecord, center, "ovrin::gfx3D::Vector3D"),
      OVRIN_MEMBER(HitRecord, tags, "void *[1]"),
  });
}

void RegisterSortPrimitive(Module* module) {
  ClassRegistration sort = DeclareRecord<SortPrimitive>(structClass, "ovrin::gfx::SortPrimitive",
                                                        module, "", privateAccess);
  sort.Method("Compare", "int Compare(ovrin::gfx::SortPrimitive primitive2)",
              MethodThunk<&SortPrimitive::Compare>::Call);
  sort.Method("ZOverlap", "bool ZOverlap(ovrin::gfx::SortPrimitive poly2)",
              MethodThunk<&SortPrimitive::ZOverlap>::Call);
  AddDataMembers(sort.cls, {
      OVRIN_MEMBER(SortPrimitive, triangle, "ovrin::gfx3D::PrimitiveSingle *"),
      OVRIN_MEMBER(SortPrimitive, object, "ovrin::gfx3D::Object"),
      OVRIN_MEMBER(SortPrimitive, middle, "ovrin::gfx3D::Vector3Df"),
      OVRIN_MEMBER(SortPrimitive, min, "ovrin::gfx3D::Vector3Df"),
      OVRIN_MEMBER(SortPrimitive, max, "ovrin::gfx3D::Vector3Df"),
      OVRIN_MEMBER(SortPrimitive, plane, "ovrin::gfx3D::Plane"),
      OVRIN_MEMBER(SortPrimitive, marked, "bool"),
  });
}

void RegisterDisplay(Module* module) {
  ClassRegistration display =
      DeclareClass<Display>(&class_Display, "ovrin::gfx::Display", "", module);
  display.Method("Create",
                 "bool Create(ovrin::gfx::DisplaySystem displaySystem, void * window)",
                 MethodThunk<&Display::Create>::Call);
  display.Method("GetSurface", "ovrin::gfx::Surface GetSurface(int x, int y, ovrin::sys::Box clip)",
                 MethodThunk<&Display::GetSurface>::Call);
  display.Method("Resize", "bool Resize(int width, int height)",
                 MethodThunk<&Display::Resize>::Call);
  display.Method("Position", "void Position(int x, int y)", MethodThunk<&Display::Position>::Call);
  display.Method("StartUpdate", "void StartUpdate()", MethodThunk<&Display::StartUpdate>::Call);
  display.Method("EndUpdate", "void EndUpdate()", MethodThunk<&Display::EndUpdate>::Call);
  display.Method("Scroll",
                 "void Scroll(ovrin::sys::Box scroll, int x, int y, ovrin::gui::Extent dirty)",
                 MethodThunk<&Display::Scroll>::Call);
  display.Method("Update", "void Update(ovrin::sys::Box updateBox)",
                 MethodThunk<&Display::Update>::Call);
  display.Method("NextPage", "void NextPage()", MethodThunk<&Display::NextPage>::Call);
  display.Method("Grab", "bool Grab(ovrin::gfx::Bitmap bitmap, int x, int y, int w, int h)",
                 MethodThunk<&Display::Grab>::Call);
  display.Method("FontExtent",
                 "void FontExtent(ovrin::gfx::drivers::Font font, char * text, int len, "
                 "int * width, int * height)",
                 MethodThunk<&Display::FontExtent>::Call);
  display.Method("SetPalette",
                 "void SetPalette(ovrin::gfx::ColorAlpha * palette, bool colorMatch)",
                 MethodThunk<&Display::SetPalette>::Call);
  display.Method("RestorePalette", "void RestorePalette()",
                 MethodThunk<&Display::RestorePalette>::Call);
  display.Method("Lock", "bool Lock(bool render)", MethodThunk<&Display::Lock>::Call);
  display.Method("Unlock", "void Unlock()", MethodThunk<&Display::Unlock>::Call);
  // Each entry gives the setter first, then the getter. The render states and pickingPlanes can be
  // set but not read, flags and pixelFormat can be read but not set, and alphaBlend allows both.
  AddProperties(display.cls, {
      {"fillMode", "ovrin::gfx::FillModeValue", MethodThunk<&Display::SetFillMode>::Call,
       nullptr, &property_Display_fillMode},
      {"depthTest", "bool", MethodThunk<&Display::SetDepthTest>::Call, nullptr,
       &property_Display_depthTest},
      {"depthWrite", "bool", MethodThunk<&Display::SetDepthWrite>::Call, nullptr,
       &property_Display_depthWrite},
      {"fogDensity", "float", MethodThunk<&Display::SetFogDensity>::Call, nullptr,
       &property_Display_fogDensity},
      {"fogColor", "ovrin::gfx::Color", MethodThunk<&Display::SetFogColor>::Call, nullptr,
       &property_Display_fogColor},
      {"blend", "bool", MethodThunk<&Display::SetBlend>::Call, nullptr, &property_Display_blend},
      {"ambient", "ovrin::gfx::Color", MethodThunk<&Display::SetAmbient>::Call, nullptr,
       &property_Display_ambient},
      {"alphaWrite", "bool", MethodThunk<&Display::SetAlphaWrite>::Call, nullptr,
       &property_Display_alphaWrite},
      {"antiAlias", "bool", MethodThunk<&Display::SetAntiAlias>::Call, nullptr,
       &property_Display_antiAlias},
      {"pickingPlanes", "bool", MethodThunk<&Display::SetPickingPlanes>::Call, nullptr,
       &property_Display_pickingPlanes},
      {"flags", "ovrin::gfx::DisplayFlags", nullptr, MethodThunk<&Display::GetFlags>::Call,
       &property_Display_flags},
      {"pixelFormat", "ovrin::gfx::PixelFormat", nullptr,
       MethodThunk<&Display::GetPixelFormat>::Call, &property_Display_pixelFormat},
      {"alphaBlend", "bool", MethodThunk<&Display::SetAlphaBlend>::Call,
       MethodThunk<&Display::GetAlphaBlend>::Call, &property_Display_alphaBlend},
  });
}

// Must list the same records that RegisterDisplay passes to AddProperties, since this is what
// ForgetProperties works from. A new property needs an entry in both places.
PropertyGlobals* const displayProperties[] = {
    &property_Display_fillMode,   &property_Display_depthTest,     &property_Display_depthWrite,
    &property_Display_fogDensity, &property_Display_fogColor,      &property_Display_blend,
    &property_Display_ambient,    &property_Display_alphaWrite,    &property_Display_antiAlias,
    &property_Display_pickingPlanes, &property_Display_flags,      &property_Display_pixelFormat,
    &property_Display_alphaBlend,
};

// The values are text for the runtime to read. With cells of 8 by 16, the 80 by 25 text mode
// corresponds to 640 by 400 pixels.
const DefineDecl displayDefines[] = {
    {"ovrin::gfx::textCellW", "8"},
    {"ovrin::gfx::textCellH", "16"},
    {"ovrin::gfx::NumberOfLights", "8"},
};

// The signature text is all the runtime knows of a function's parameters, so it must change
// together with the C++ declaration.
const FunctionDecl displayFunctions[] = {
    {"ovrin::gfx::GetDisplayDriver", "ovrin::com::Class ovrin::gfx::GetDisplayDriver(char * driverName)",
     GetDisplayDriver},
    {"ovrin::gfx::GetDisplaySystem",
     "ovrin::gfx::DisplaySystem ovrin::gfx::GetDisplaySystem(char * driverName)", GetDisplaySystem},
    {"ovrin::gfx::IsDriverTextMode", "bool ovrin::gfx::IsDriverTextMode(char * driverName)",
     IsDriverTextMode},
    {"ovrin::gfx::IsDriverPrinter", "bool ovrin::gfx::IsDriverPrinter(char * driverName)",
     IsDriverPrinter},
    {"ovrin::gfx::GetResolutionWidth",
     "int ovrin::gfx::GetResolutionWidth(ovrin::gfx::Resolution resolution)", GetResolutionWidth},
    {"ovrin::gfx::GetResolutionHeight",
     "int ovrin::gfx::GetResolutionHeight(ovrin::gfx::Resolution resolution)",
     GetResolutionHeight},
    {"ovrin::gfx::GetDepthBits", "int ovrin::gfx::GetDepthBits(ovrin::gfx::PixelFormat colorDepth)",
     GetDepthBits},
    {"ovrin::gfx::GetColorDepthShifts",
     "byte ovrin::gfx::GetColorDepthShifts(ovrin::gfx::PixelFormat format)", GetColorDepthShifts},
    {"ovrin::gfx::GetDefaultPalette", "ovrin::gfx::ColorAlpha * ovrin::gfx::GetDefaultPalette()",
     GetDefaultPalette},
    {"ovrin::gfx::GetDefaultMaterial", "ovrin::gfx3D::Material ovrin::gfx::GetDefaultMaterial()",
     GetDefaultMaterial},
    {"ovrin::gfx::BestColorMatch",
     "int ovrin::gfx::BestColorMatch(ovrin::gfx::ColorAlpha * palette, int num, "
     "ovrin::gfx::Color rgb)",
     BestColorMatch},
};

}  // namespace

// Declares a driver class on the DisplayDriver interface, fills in its operations and gives it the
// name GetDisplayDriver searches for. With a null driverName the property is not set here. If the
// declaration fails, the result has a null cls, which the caller must test.
ClassRegistration ovrin::gfx::DeclareDisplayDriver(Class** global, const char* className,
                                                   const char* driverName,
                                                   const DisplayDriverBodies& bodies,
                                                   Module* module, AccessMode declMode) {
  ClassRegistration driver =
      DeclareInterface(global, className, "ovrin::gfx::DisplayDriver", module, declMode);
  if (!driver.cls) return driver;
  driver.Fill(bodies);
  if (driverName) oClass_SetProperty(driver.cls, "name", ToClassValue(driverName));
  return driver;
}

// The driver interface comes first, as the imports declared at the end refer to its slots by name.
void RegisterModule_Display(Module* module) {
  RegisterDisplayDriver(module);
  RegisterEnumerations(module);
  RegisterLight(module);
  RegisterHitRecord(module);
  RegisterSortPrimitive(module);
  RegisterDisplay(module);
  RegisterDisplay3D(module);
  RegisterDefines(module, displayDefines);
  RegisterFunctions(module, displayFunctions);
  DeclareImports(module, displayImports);
}

void UnregisterModule_Display(Module* module) {
  ForgetImports(module, displayImports);
  ForgetProperties(module, displayProperties);
  // The class pointers are cleared just for a module that belongs to the program; otherwise they
  // keep their values. Once cleared, driver lookups return null instead of walking a class that is
  // gone.
  if (BelongsToProgram(module)) {
    class_DisplayDriver = nullptr;
    class_Display = nullptr;
  }
}

namespace {

// The default material is built through the members its class registered,
// so that it takes whatever layout the mesh code gives Material.
template <typename T>
void SetMaterialMember(Class* material, void* record, const char* name, T value) {
  // Finds the member by name and writes the value at the class's own offset plus the member's. An
  // unknown name is skipped and leaves the member zero.
  ovrin::uint offset = 0;
  DataMember* member =
      oClass_FindDataMemberAndOffset(material, name, &offset, runtimeModule, nullptr, nullptr);
  // The registered figure is checked against the size of the value, so a member of another width
  // is skipped instead of being partly written or overrun. White, for instance, needs a member of
  // 12 bytes.
  if (!member || member->memberOffset != static_cast<int>(sizeof(T))) return;
  memcpy(static_cast<char*>(record) + material->offset + offset, &value, sizeof(T));
}

// Written as a whole uint, so it is stored only if the registered flags member is four bytes wide.
constexpr ovrin::uint doubleSidedNoFog = 9;

}  // namespace

void CreateModuleInstances_Display() {
  Class* material = oSystem_FindClass(runtimeModule, "ovrin::gfx3D::Material");
  // Without a registered Material class there is no size to allocate, so the default material
  // stays null and GetDefaultMaterial returns null.
  if (!material || material->size <= 0) return;
  // The size comes from the registered class, since the C++ type is not used here. The memory
  // starts zeroed, so members not set below are zero.
  void* record = oSystem_New0(material->size);
  const ColorRGB white = {1, 1, 1};
  SetMaterialMember(material, record, "opacity", 1.0f);
  SetMaterialMember(material, record, "diffuse", white);
  SetMaterialMember(material, record, "ambient", white);
  SetMaterialMember(material, record, "flags", doubleSidedNoFog);
  defaultMaterial = static_cast<ovrin::gfx3D::Material*>(record);
}

void DestroyModuleInstances_Display() {
  oSystem_Delete(defaultMaterial);
  // Reset so that GetDefaultMaterial does not return freed memory and a later create starts
  // afresh.
  defaultMaterial = nullptr;
}
