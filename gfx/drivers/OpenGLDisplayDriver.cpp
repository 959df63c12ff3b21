/*
 * Implements a display driver on desktop OpenGL through WGL: window and layered displays, 2D
 * drawing, textures, text and fixed-function 3D. A hidden window's context belongs to the display
 * system, and each display's own context shares textures and buffers with it. The drawing
 * functions act on whichever context is current, so the display must be locked before they are
 * called and unlocked afterwards. Between cameras the projection matrix is the current one and set
 * up for pixels; SetCamera switches to 3D state and back. Layered displays draw into a pixel
 * buffer whose colours Update reads back and hands to the window. OpenGLBodies collects the
 * functions into the table that registration passes on.
 */
#include "gfx/drivers/OpenGLDisplayDriver.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/wglext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "com/instance.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Records3D.h"
#include "gfx/Surface.h"
#include "gfx/drivers/LFBDisplayDriver.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Display3D.h"
#include "gfx3D/Matrix.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Object.h"
#include "gfx3D/Vector3D.h"

namespace ovrin::gfx::drivers {

// Filled in through its address at registration. Bitmaps carry this pointer in their driver field,
// and IsTexture compares against it to tell a texture name from a pixel pointer.
com::Class* class_OpenGLDisplayDriver;

namespace {

using gfx3D::Camera;
using gfx3D::Material;
using gfx3D::Matrix;
using gfx3D::Mesh;
using gfx3D::MeshFeatures;
using gfx3D::Object;
using gfx3D::PrimitiveSingle;
using gfx3D::Vector3D;

// ---- Entry points ----

// Fetched by name once the system's first context is current; null where
// the implementation lacks them.
#define OVRIN_GL_ENTRY_POINTS(E)                               \
  E(PFNGLLOCKARRAYSEXTPROC, glLockArraysEXT)                   \
  E(PFNGLUNLOCKARRAYSEXTPROC, glUnlockArraysEXT)               \
  E(PFNGLGENBUFFERSARBPROC, glGenBuffersARB)                   \
  E(PFNGLBINDBUFFERARBPROC, glBindBufferARB)                   \
  E(PFNGLBUFFERDATAARBPROC, glBufferDataARB)                   \
  E(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB)             \
  E(PFNWGLCHOOSEPIXELFORMATARBPROC, wglChoosePixelFormatARB)   \
  E(PFNWGLCREATEPBUFFERARBPROC, wglCreatePbufferARB)           \
  E(PFNWGLGETPBUFFERDCARBPROC, wglGetPbufferDCARB)             \
  E(PFNWGLDESTROYPBUFFERARBPROC, wglDestroyPbufferARB)         \
  E(PFNWGLRELEASEPBUFFERDCARBPROC, wglReleasePbufferDCARB)     \
  E(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)               \
  E(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)         \
  E(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)               \
  E(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer) \
  E(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus) \
  E(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)               \
  E(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)             \
  E(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)       \
  E(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)             \
  E(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)       \
  E(PFNGLWINDOWPOS2IPROC, glWindowPos2i)

// Each field has exactly the name of the function it points to, because FetchEntryPoints turns the
// same list entry into both the field and the lookup string. A new entry point therefore needs
// only one new line in the list.
struct EntryPoints {
#define OVRIN_GL_ENTRY_FIELD(type, name) type name;
  OVRIN_GL_ENTRY_POINTS(OVRIN_GL_ENTRY_FIELD)
#undef OVRIN_GL_ENTRY_FIELD
};

// Static storage starts as zeros, so every test for an entry point fails until StartSystem has
// fetched them.
EntryPoints gl;

// Some implementations answer small integers instead of null for a name
// they do not know.
PROC ProcAddress(const char* name) {
  PROC address = wglGetProcAddress(name);
  const intptr_t value = reinterpret_cast<intptr_t>(address);
  // The answers -1, 0, 1, 2 and 3 all become null, so the rest of the driver needs only a null
  // test before it uses an entry point.
  return value >= -1 && value <= 3 ? nullptr : address;
}

// wglGetProcAddress finds extension functions only while a context is current, so StartSystem
// calls this after making its first context current and before it looks for a multisampled format.
void FetchEntryPoints() {
#define OVRIN_GL_FETCH(type, name) gl.name = reinterpret_cast<type>(ProcAddress(#name));
  OVRIN_GL_ENTRY_POINTS(OVRIN_GL_FETCH)
#undef OVRIN_GL_FETCH
}

// Enough of a test for binding and unbinding. Making or filling buffers asks CanUseBuffers, which
// also wants a current context.
bool BindsBuffers() { return gl.glBindBufferARB != nullptr; }

// All five are needed together: a pixel buffer that could be created but not released or destroyed
// would be of no use to RemakePixelBuffer.
bool HasPixelBuffers() {
  return gl.wglChoosePixelFormatARB && gl.wglCreatePbufferARB && gl.wglGetPbufferDCARB &&
         gl.wglDestroyPbufferARB && gl.wglReleasePbufferDCARB;
}

// glWindowPos2i belongs to the set because EndSupersampling places its result with it. The answer
// also decides the pixel buffer's format: when it is true, RemakePixelBuffer asks for one without
// samples.
bool HasFramebuffers() {
  return gl.glGenFramebuffers && gl.glDeleteFramebuffers && gl.glBindFramebuffer &&
         gl.glFramebufferRenderbuffer && gl.glCheckFramebufferStatus && gl.glBlitFramebuffer &&
         gl.glGenRenderbuffers && gl.glDeleteRenderbuffers && gl.glBindRenderbuffer &&
         gl.glRenderbufferStorage && gl.glWindowPos2i;
}

// ---- Driver-wide state ----

// The display size the 2D projection was last set up for.
int lastViewportWidth;
// DisplaySize and GetSurface write this pair, and GetSurface sets the projection again when a
// display's size differs from it.
int lastViewportHeight;
// GL_MAX_VIEWPORT_DIMS of the implementation, read with the first context.
GLint maxViewport[2];

// Null stands both for no system and for a system whose record was not made or is already
// destroyed, so callers have one case to test.
OGLSystem* SystemOf(const DisplaySystem* system) {
  return system ? static_cast<OGLSystem*>(system->driverData) : nullptr;
}

OGLDisplay* DisplayOf(const Display* display) {
  return display ? static_cast<OGLDisplay*>(display->driverData) : nullptr;
}

// Has no null test: it needs a surface between GetSurface, which makes the record, and
// ReleaseSurface, which deletes it.
OGLSurface* SurfaceOf(const Surface* surface) {
  return static_cast<OGLSurface*>(surface->driverData);
}

template <typename Record>
Record* NewRecord() {
  // No constructor runs, so all zeros has to be a valid starting state for a record type: null
  // handles, buffer names of 0 and flags that are off. The result may be null.
  return static_cast<Record*>(com::oSystem_New0(sizeof(Record)));
}

// Every refusal is logged once, where it is decided.
bool Refuse(const char* message) {
  sys::Log(message);
  return false;
}

// ---- Pixel formats ----

constexpr int basicDepthBits = 24;

// Pairs of attribute and value, ended by a zero pair. The pixel buffer asks
// for a double-buffered format: the software rasteriser behind Wine on an X
// server fails on single-buffered pixel buffers with alpha, while a back
// buffer that is never swapped serves the same. Windows accepts both.
constexpr int windowAttribs[] = {
    WGL_DRAW_TO_WINDOW_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1,
    WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB, WGL_COLOR_BITS_ARB, 24,
    WGL_ALPHA_BITS_ARB, 8, WGL_DEPTH_BITS_ARB, 16, WGL_STENCIL_BITS_ARB, 0,
    WGL_DOUBLE_BUFFER_ARB, 1, WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 4, 0, 0};

// The two sample pairs must stay last and in this order. ChooseMultisampled ends the list at the
// WGL_SAMPLE_BUFFERS_ARB pair when it gives up on samples, which would also cut off any pair
// placed after them.
constexpr int pbufferAttribs[] = {
    WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1,
    WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB, WGL_COLOR_BITS_ARB, 24,
    WGL_ALPHA_BITS_ARB, 8, WGL_DEPTH_BITS_ARB, 16, WGL_STENCIL_BITS_ARB, 0,
    WGL_DOUBLE_BUFFER_ARB, 1, WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 4, 0, 0};

// Drops the demands for acceleration, stencil bits and samples. Since it has no WGL_SAMPLES_ARB
// entry it must go to ChooseOne directly; the search loop in ChooseMultisampled would run past its
// end.
constexpr int pbufferFallbackAttribs[] = {
    WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1, WGL_COLOR_BITS_ARB, 24,
    WGL_ALPHA_BITS_ARB, 8, WGL_DEPTH_BITS_ARB, 16, WGL_DOUBLE_BUFFER_ARB, 1, 0, 0};

// Counted in ints, not pairs. The window and pixel buffer lists have eleven pairs each with the
// terminator, so 22 of the 24 are taken and one more pair would still fit.
constexpr int attribCapacity = 24;

// Expects wglChoosePixelFormatARB to be present; StartSystem and HasPixelBuffers see to that
// before any path leads here.
int ChooseOne(HDC dc, const int* attribs) {
  const float noFloatAttribs[2] = {0, 0};
  int format = 0;
  UINT found = 0;
  if (!gl.wglChoosePixelFormatARB(dc, attribs, noFloatAttribs, 1, &format, &found)) return 0;
  // The call can succeed and still report no match, in which case format holds nothing useful.
  // Pixel format numbers start at 1, so 0 is free to mean none.
  return found ? format : 0;
}

// 4 samples, then 2, then no multisampling; 0 when nothing fits. Without
// `sampled`, only the last.
template <size_t N>
int ChooseMultisampled(HDC dc, const int (&attribs)[N], bool sampled = true) {
  static_assert(N <= attribCapacity, "attribute list fits the copy");
  int copy[attribCapacity];
  memcpy(copy, attribs, sizeof attribs);
  // Steps over whole pairs, so a value that happens to equal WGL_SAMPLES_ARB is not taken for the
  // attribute.
  int samplesAt = 0;
  while (copy[samplesAt] != WGL_SAMPLES_ARB) samplesAt += 2;
  if (sampled) {
    if (int format = ChooseOne(dc, copy)) return format;
    copy[samplesAt + 1] = 2;
    if (int format = ChooseOne(dc, copy)) return format;
  }
  // Zeroing the WGL_SAMPLE_BUFFERS_ARB pair turns it into the list's terminator, so the samples
  // pair behind it is no longer read. In windowAttribs the samples attribute is at index 18, so
  // entries 16 and 17 become zero.
  copy[samplesAt - 2] = 0;
  copy[samplesAt - 1] = 0;
  return ChooseOne(dc, copy);
}

// Describes the format for the first context, chosen with plain GDI because the ARB chooser can
// only be fetched once a context exists. Double buffering is asked for since Update presents
// windows with SwapBuffers.
void FillBasicDescriptor(PIXELFORMATDESCRIPTOR& pfd) {
  memset(&pfd, 0, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = basicDepthBits;
  pfd.iLayerType = PFD_MAIN_PLANE;
}

// ---- Contexts ----

// The context current on entry, put back on leaving.
struct CurrentContext {
  // Both members are read when the object is constructed, so it has to be declared before the
  // first call that changes the current context.
  HDC dc = wglGetCurrentDC();
  HGLRC context = wglGetCurrentContext();

  // With no context on entry this makes none current again, and then passes no device context
  // either.
  void Restore() const { wglMakeCurrent(context ? dc : nullptr, context); }
};

// The state every new display context starts with; the context is current.
void InitializeContext() {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Blending is the normal state for 2D drawing; BeginCamera turns it off and EndCamera turns it
  // on again.
  glEnable(GL_BLEND);
  glMatrixMode(GL_MODELVIEW);
  // Flips z in the same way as the matrices that BeginCamera and SetTransform load for 3D.
  glScalef(1, 1, -1);
  // Integer coordinates land inside pixels for points and lines.
  glTranslatef(0.375f, 0.375f, 0);
  // Outside 3D drawing the projection matrix is the current one.
  glMatrixMode(GL_PROJECTION);
  glShadeModel(GL_FLAT);
  // The specular part is added after texturing, so a dark texture does not swallow the highlights.
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  glFogi(GL_FOG_MODE, GL_EXP);
  // With exponential fog, density 0 gives a factor of exp(0) = 1. Fog enabled by ApplyMaterial
  // thus has no effect until a fogDensity state arrives.
  glFogf(GL_FOG_DENSITY, 0);
  // Normals are brought back to unit length after the transform; without this, a scaled object
  // matrix would change how brightly its mesh is lit.
  glEnable(GL_NORMALIZE);
  glDepthFunc(GL_LESS);
  glClearDepth(1);
  glDisable(GL_MULTISAMPLE);
}

// One unit per pixel, origin at the top left, y downwards.
void SetProjection(int width, int height) {
  // Works on the current matrix, which must be the projection matrix as InitializeContext and
  // EndCamera leave it. For 800 x 600, y = 0 lands on the top edge, y = 600 on the bottom edge and
  // (400, 300) in the centre.
  glViewport(0, 0, width, height);
  glLoadIdentity();
  glOrtho(0, width, height, 0, 0, 1);
}

// A context can be current in only one thread at a time, so letting go of it here is what allows
// another thread to take it.
void MakeNoneCurrent() { wglMakeCurrent(nullptr, nullptr); }

bool MakeCurrent(HDC dc, HGLRC context) {
  // A null context is refused before the call, because wglMakeCurrent takes null as a request to
  // release the current context and would not report it as a failure.
  if (context && wglMakeCurrent(dc, context)) return true;
  return Refuse("OpenGL: the context could not be made current\n");
}

// Keeps the multisampled format for the display windows. The hidden window
// keeps the format it was first given; its context is made again anyway, as
// the windows' contexts will share with it.
void AdoptMultisampledFormat(OGLSystem* system) {
  const int format = ChooseMultisampled(system->hdc, windowAttribs);
  // The basic format and its context then stay in use, and that context is still current for the
  // caller.
  if (!format) return;
  // AttachWindowContext sets this format on each display window, so it has to be settled before
  // the first display is created.
  system->format = format;
  MakeNoneCurrent();
  wglDeleteContext(system->glContext);
  SetPixelFormat(system->hdc, system->format, &system->pfd);
  system->glContext = wglCreateContext(system->hdc);
  // If the second context could not be made, glContext is null here and StartSystem's last line
  // turns that into a refusal.
  if (system->glContext) wglMakeCurrent(system->hdc, system->glContext);
}

// On failure, whatever was obtained so far stays in the record, which CreateDisplaySystem has
// already stored in driverData. DestroyDisplaySystem tests each handle before releasing it and so
// copes with a half-started system.
bool StartSystem(OGLSystem* system) {
  // "static" is a window class Windows predefines, so nothing has to be registered. The window has
  // no size and no visible style; it exists only to own a device context.
  system->hwnd = CreateWindowExA(0, "static", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                 nullptr);
  system->hdc = system->hwnd ? GetDC(system->hwnd) : nullptr;
  if (!system->hdc) return Refuse("OpenGL: the hidden window has no device context\n");
  FillBasicDescriptor(system->pfd);
  system->format = ChoosePixelFormat(system->hdc, &system->pfd);
  // DescribePixelFormat overwrites the requested values with those of the chosen format, so the
  // colour test looks at what was actually given, and the same description serves later
  // SetPixelFormat calls.
  if (!system->format ||
      !DescribePixelFormat(system->hdc, system->format, sizeof system->pfd, &system->pfd) ||
      system->pfd.cColorBits <= 8)
    return Refuse("OpenGL: no pixel format of more than 8 colour bits\n");
  SetPixelFormat(system->hdc, system->format, &system->pfd);
  system->glContext = wglCreateContext(system->hdc);
  if (!system->glContext || !wglMakeCurrent(system->hdc, system->glContext))
    return Refuse("OpenGL: no context on the hidden window\n");
  FetchEntryPoints();
  // Needs the context that was just made current. FitsViewport compares every later display size
  // with these two limits.
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  if (gl.wglChoosePixelFormatARB) AdoptMultisampledFormat(system);
  MakeNoneCurrent();
  return system->glContext != nullptr || Refuse("OpenGL: no context on the hidden window\n");
}

// driverData, the flags and the pixel format are set whether or not the start succeeded; only the
// return value tells the caller that it failed.
bool CreateDisplaySystem(DisplaySystem* ds) {
  OGLSystem* system = NewRecord<OGLSystem>();
  ds->driverData = system;
  const bool result = system ? StartSystem(system) : Refuse("OpenGL: out of memory\n");
  ds->flags.alpha = 1;
  ds->flags.flipping = 1;
  ds->pixelFormat = pixelFormat888;
  return result;
}

void DestroyDisplaySystem(DisplaySystem* ds) {
  OGLSystem* system = SystemOf(ds);
  if (!system) return;
  // The context is released before it is deleted, and the device context goes back before the
  // window that owns it is destroyed.
  MakeNoneCurrent();
  if (system->glContext) wglDeleteContext(system->glContext);
  if (system->hdc) ReleaseDC(system->hwnd, system->hdc);
  if (system->hwnd) DestroyWindow(system->hwnd);
  com::oSystem_Delete(system);
  ds->driverData = nullptr;
}

// The order is fixed by WGL: the pixel format must be set on the device context before a context
// can be made for it. The format is the system's own, as contexts that share objects need
// compatible formats.
bool AttachWindowContext(const OGLSystem* system, OGLDisplay* record, void* window) {
  HWND hwnd = static_cast<HWND>(window);
  if (!hwnd || !IsWindow(hwnd)) return Refuse("OpenGL: the display has no window\n");
  record->hdc = GetDC(hwnd);
  if (!record->hdc) return Refuse("OpenGL: the display window has no device context\n");
  SetPixelFormat(record->hdc, system->format, &system->pfd);
  record->glContext = wglCreateContext(record->hdc);
  if (!record->glContext) {
    ReleaseDC(hwnd, record->hdc);
    // Cleared because DestroyDisplay would otherwise release the same device context a second
    // time.
    record->hdc = nullptr;
    MakeNoneCurrent();
    return Refuse("OpenGL: no context for the display window\n");
  }
  // Sharing has to be set up while the new context holds no objects of its own. From here on,
  // textures and buffers made in the system's context can be used in this display, and the other
  // way round.
  wglShareLists(system->glContext, record->glContext);
  return MakeCurrent(record->hdc, record->glContext);
}

constexpr Color initialAmbient = Color::FromRGB(50, 50, 50);

// Runs twice for an alpha display. The first call makes only the record, with no context to
// initialise; the second comes from RemakePixelBuffer with the record in place and its new context
// current, and sets up the state.
bool CreateDisplay(Display* d) {
  const OGLSystem* system = SystemOf(d->displaySystem);
  if (!system) return Refuse("OpenGL: the display system has no context\n");
  OGLDisplay* record = DisplayOf(d);
  if (!record) {
    record = NewRecord<OGLDisplay>();
    if (!record) return Refuse("OpenGL: out of memory\n");
    d->driverData = record;
  }
  // An alpha display gets its pixel buffer and context from its first
  // DisplaySize, which comes back here to initialise them.
  if (!d->alphaBlend && !AttachWindowContext(system, record, d->window)) return false;
  // Still null for an alpha display that has not been given a size, where GL calls would have no
  // context to act on.
  if (record->glContext) {
    InitializeContext();
    d->SetAmbient(initialAmbient);
  }
  MakeNoneCurrent();
  return true;
}

// The frame buffer goes with the context that made it; its storage is shared
// with the system's context and is deleted here. The display's context is current.
void ReleaseSupersample(OGLDisplay* record) {
  if (record->supersampleFramebuffer)
    gl.glDeleteFramebuffers(1, &record->supersampleFramebuffer);
  // glDeleteRenderbuffers ignores names that are 0, so it is enough that one of the two was made.
  const GLuint storage[2] = {record->supersampleColor, record->supersampleDepth};
  if (storage[0] || storage[1]) gl.glDeleteRenderbuffers(2, storage);
  record->supersampleFramebuffer = record->supersampleColor = record->supersampleDepth = 0;
  record->supersampling = false;
  // A refusal held for the old size only; after a resize, supersampling is tried again.
  record->supersampleRefused = false;
}

// Leaves glContext alone, which the caller must delete itself. The device context came from the
// pixel buffer, so it is returned first and is cleared along with the buffer.
void ReleasePixelBuffer(OGLDisplay* record) {
  if (!record->pbuffer) return;
  gl.wglReleasePbufferDCARB(static_cast<HPBUFFERARB>(record->pbuffer), record->hdc);
  gl.wglDestroyPbufferARB(static_cast<HPBUFFERARB>(record->pbuffer));
  record->pbuffer = nullptr;
  record->hdc = nullptr;
}

void DestroyDisplay(Display* d) {
  OGLDisplay* record = DisplayOf(d);
  if (!record) return;
  // The renderbuffers are shared with the system's context and would outlive this one, so they are
  // deleted while it can still be made current.
  if (record->supersampleColor && wglMakeCurrent(record->hdc, record->glContext))
    ReleaseSupersample(record);
  MakeNoneCurrent();
  if (record->glContext) wglDeleteContext(record->glContext);
  // The device context came either from the pixel buffer or from the window, and each kind has its
  // own way of being given back.
  if (record->pbuffer)
    ReleasePixelBuffer(record);
  else if (record->hdc)
    ReleaseDC(static_cast<HWND>(d->window), record->hdc);
  // The DC goes first: a bitmap still selected into a device context cannot be deleted.
  if (record->memoryDC) DeleteDC(record->memoryDC);
  if (record->memoryBitmap) DeleteObject(record->memoryBitmap);
  com::oSystem_Delete(record->readBuffer);
  com::oSystem_Delete(record);
  d->driverData = nullptr;
}

// The 32-bit DIB section of width x height, rows bottom-up as glReadPixels
// gives them, selected into a memory DC compatible with the window's.
bool MakeMemoryBitmap(OGLDisplay* record, HDC windowDC, int width, int height) {
  // Deleting the old DC also takes the old section out of selection, so that DeleteObject can free
  // it further down.
  if (record->memoryDC) DeleteDC(record->memoryDC);
  record->memoryDC = CreateCompatibleDC(windowDC);
  if (!record->memoryDC) return false;
  SetMapMode(record->memoryDC, MM_TEXT);
  BITMAPINFO info;
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A positive height means a bottom-up bitmap. Its first row in memory is the lowest on screen,
  // which is also where glReadPixels starts, so PresentLayered need not flip anything.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section) return false;
  SelectObject(record->memoryDC, section);
  if (record->memoryBitmap) DeleteObject(record->memoryBitmap);
  record->memoryBitmap = section;
  // The memory belongs to the section: the pointer lives only as long as memoryBitmap and must not
  // be freed by itself.
  record->picture = bits;
  // Rows of 32-bit pixels need no padding, so the distance between rows equals the width.
  record->stride = width;
  return true;
}

// Every resize of an alpha display throws its pixel buffer and context away
// and makes new ones of the new size, with a new DIB section. The new
// context is left current and initialised.
bool RemakePixelBuffer(Display* d, const OGLSystem* system, OGLDisplay* record, int width,
                       int height) {
  HWND hwnd = static_cast<HWND>(d->window);
  if (!HasPixelBuffers()) return Refuse("OpenGL: the implementation has no pixel buffers\n");
  if (!hwnd || !IsWindow(hwnd)) return Refuse("OpenGL: the display has no window\n");
  // A display that supersamples its 3D passes keeps no samples of its own:
  // a multisampled buffer cannot be scaled by a blit, and its samples would
  // add nothing to the filtered ones.
  int format = ChooseMultisampled(system->hdc, pbufferAttribs, !HasFramebuffers());
  // The less demanding list is tried only when the full one finds nothing, with or without
  // samples.
  if (!format) format = ChooseOne(system->hdc, pbufferFallbackAttribs);
  if (!format) return Refuse("OpenGL: no pixel format for a pixel buffer\n");
  // The supersampling storage belongs to the old size and must be deleted while the old context
  // can still be current, so this comes before the context is deleted.
  if (record->glContext && wglMakeCurrent(record->hdc, record->glContext))
    ReleaseSupersample(record);
  ReleasePixelBuffer(record);
  MakeNoneCurrent();
  if (record->glContext) wglDeleteContext(record->glContext);
  // Cleared at once, so that a refusal further down leaves the record with no context instead of
  // the handle of a deleted one.
  record->glContext = nullptr;
  const int noAttribs[2] = {0, 0};
  HPBUFFERARB pbuffer = gl.wglCreatePbufferARB(system->hdc, format, width, height, noAttribs);
  if (!pbuffer) return Refuse("OpenGL: no pixel buffer of that size\n");
  record->pbuffer = pbuffer;
  record->hdc = gl.wglGetPbufferDCARB(pbuffer);
  record->glContext = record->hdc ? wglCreateContext(record->hdc) : nullptr;
  if (!record->glContext) return Refuse("OpenGL: no context for the pixel buffer\n");
  wglShareLists(system->glContext, record->glContext);
  // The window's device context serves only as the model for the memory DC and the DIB section,
  // and is given back straight away.
  HDC windowDC = GetDC(hwnd);
  const bool made = windowDC && MakeMemoryBitmap(record, windowDC, width, height);
  if (windowDC) ReleaseDC(hwnd, windowDC);
  if (!made) sys::Log("Error creating DIB Section\n");
  wglMakeCurrent(record->hdc, record->glContext);
  // Finds the existing record and therefore only initialises the context that was made current
  // just above.
  CreateDisplay(d);
  // CreateDisplay leaves no context current; the resize goes on in this one.
  wglMakeCurrent(record->hdc, record->glContext);
  // A missing DIB section fails the resize, but the new pixel buffer and context stay in the
  // record and are released with the display.
  return made;
}

// The buffer is reused only if both sides fit, even when the byte count would do. After 100 x 50,
// a request for 50 x 100 allocates again, although both need 20000 bytes. GrabScreen and
// EndSupersampling share it, so its contents last only until the next read.
bool GrowReadBuffer(OGLDisplay* record, int width, int height) {
  if (record->readBuffer && record->readBufferWidth >= width &&
      record->readBufferHeight >= height)
    return true;
  void* grown = com::oSystem_Renew(record->readBuffer, uint(width) * uint(height) * 4);
  if (!grown) return Refuse("OpenGL: out of memory for the read-back buffer\n");
  record->readBuffer = static_cast<byte*>(grown);
  record->readBufferWidth = width;
  record->readBufferHeight = height;
  return true;
}

// Also turns away zero and negative sizes. The limits are 0 until a system has started, so no size
// fits before then.
bool FitsViewport(int width, int height) {
  return width > 0 && height > 0 && width <= maxViewport[0] && height <= maxViewport[1];
}

// The display's own context is made current for the set-up, whatever the
// caller had current, and the caller's is put back afterwards.
bool DisplaySize(Display* d, int width, int height) {
  OGLDisplay* record = DisplayOf(d);
  const OGLSystem* system = SystemOf(d->displaySystem);
  if (!record || !system) return Refuse("OpenGL: the display was not created\n");
  if (!FitsViewport(width, height))
    return Refuse("OpenGL: the display is larger than the implementation allows\n");
  CurrentContext caller;
  // Remembered because RemakePixelBuffer deletes this context and puts another in its place.
  const HGLRC oldContext = record->glContext;
  bool result = d->alphaBlend ? RemakePixelBuffer(d, system, record, width, height)
                              : MakeCurrent(record->hdc, record->glContext);
  if (result) {
    SetProjection(width, height);
    // Stored only after the context is ready, since GetSurface, Scissor and GrabScreen all work
    // from the display's recorded size.
    d->width = width;
    d->height = height;
    lastViewportWidth = width;
    lastViewportHeight = height;
    // Makes room for the whole display now, so GrabScreen can read any block inside it without
    // allocating.
    result = GrowReadBuffer(record, width, height);
  }
  // If the caller was already drawing on this display, its saved handle may belong to a context
  // the resize deleted. The display's present context is made current instead, or none if the
  // resize left none.
  if (caller.context && caller.context == oldContext)
    wglMakeCurrent(record->glContext ? record->hdc : nullptr, record->glContext);
  else
    caller.Restore();
  return result;
}

// Only records the position. For an alpha display, PresentLayered passes it as the window's
// destination, so a move recorded here takes effect with the next Update.
void DisplayPosition(Display* d, int x, int y) {
  if (OGLDisplay* record = DisplayOf(d)) {
    record->x = x;
    record->y = y;
  }
}

// ---- Locks ----

// Lock: expects the display system's lock held.
bool LockSystem(DisplaySystem* ds) {
  const OGLSystem* system = SystemOf(ds);
  return system && MakeCurrent(system->hdc, system->glContext);
}

// Lock: expects the display system's lock held.
void UnlockSystem(DisplaySystem*) { MakeNoneCurrent(); }

// Lock: expects the display system's lock and the display's lock held.
bool Lock(Display* d) {
  // Fails for an alpha display that has not been sized yet, because it has no context until then.
  const OGLDisplay* record = DisplayOf(d);
  return record && MakeCurrent(record->hdc, record->glContext);
}

// Back to the system's context: the display system is still locked here.
// Lock: expects the display system's lock and the display's lock held.
void Unlock(Display* d) { LockSystem(d->displaySystem); }

// ---- Presentation ----

// Pixels read back as whole 4-byte pixels, rows `rowLength` pixels apart.
void PackRows(int rowLength) {
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

// One byte of a 0xAARRGGBB pixel.
uint Channel(uint pixel, int shift) { return pixel >> shift & 0xFF; }

// The layered window takes colours premultiplied by their alpha; the frame
// holds them straight.
void Premultiply(uint* pixels, int count) {
  for (int i = 0; i < count; i++) {
    const uint alpha = Channel(pixels[i], 24);
    // Opaque pixels are their own premultiplied form, so they are skipped.
    if (alpha == 255) continue;
    uint premultiplied = alpha << 24;
    // Adding 127 before dividing by 255 rounds to the nearest value. A channel of 200 at alpha 128
    // gives (25600 + 127) / 255 = 100; at alpha 0 the whole pixel becomes 0.
    for (int shift = 0; shift < 24; shift += 8)
      premultiplied |= (Channel(pixels[i], shift) * alpha + 127) / 255 << shift;
    pixels[i] = premultiplied;
  }
}

void PresentLayered(Display* d, OGLDisplay* record) {
  // Null when no DIB section could be made; there is then nothing to read into.
  if (!record->picture) return;
  PackRows(record->stride);
  // GL_BGRA bytes read as a little-endian integer are 0xAARRGGBB, which is both the layout of the
  // DIB section and the one Premultiply expects.
  glReadPixels(0, 0, d->width, d->height, GL_BGRA, GL_UNSIGNED_BYTE, record->picture);
  Premultiply(static_cast<uint*>(record->picture), record->stride * d->height);
  HDC screen = GetDC(nullptr);
  POINT destination = {record->x, record->y};
  SIZE size = {d->width, d->height};
  POINT source = {0, 0};
  // The constant alpha of 255 leaves the pixels' own alpha as the only source of transparency.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (!UpdateLayeredWindow(static_cast<HWND>(d->window), screen, &destination, &size,
                           record->memoryDC, &source, 0, &blend, ULW_ALPHA))
    sys::Log("OpenGL: the layered window could not be updated\n");
  ReleaseDC(nullptr, screen);
}

// The whole display is presented; the box is not used.
void Update(Display* d, const sys::Box*) {
  // Works on the current context, so the display must be locked. Nothing is presented for an alpha
  // display that has no context yet.
  OGLDisplay* record = DisplayOf(d);
  if (!record || !record->glContext) return;
  glFlush();
  glFinish();
  if (d->alphaBlend)
    PresentLayered(d, record);
  else if (!SwapBuffers(record->hdc))
    sys::Log("OpenGL: the frame could not be presented\n");
}

// ---- Screen grabs ----

bool FitGrabBitmap(Bitmap* bitmap, uint w, uint h) {
  // A bitmap that is larger than needed is kept; the grab then fills only its top left w x h block
  // and the pixels beyond it stay as they were.
  if (bitmap->pixelFormat == pixelFormat888 && uint(bitmap->width) >= w &&
      uint(bitmap->height) >= h)
    return true;
  bitmap->Free();
  // Allocate takes ints, so a size above INT32_MAX would arrive there as a negative number.
  if (w > uint(INT32_MAX) || h > uint(INT32_MAX) ||
      !bitmap->Allocate(nullptr, int(w), int(h), int(w), pixelFormat888, false))
    return Refuse("OpenGL: no bitmap for the grabbed block\n");
  return true;
}

// Rows of w pixels starting at (x, y) of the bitmap, cleared.
void ClearBitmapBlock(Bitmap* bitmap, uint w, uint h) {
  auto* pixels = reinterpret_cast<uint32_t*>(bitmap->picture);
  // Cleared row by row because the bitmap may be wider than the block: only w pixels of each
  // stride belong to it.
  for (uint row = 0; row < h; row++) memset(pixels + size_t(row) * bitmap->stride, 0, w * 4);
}

// Only the part of the block inside the display is read; the rest of the
// bitmap's w x h block is cleared, as there is no screen there.
bool GrabScreen(Display* d, Bitmap* bitmap, int x, int y, uint w, uint h) {
  const OGLDisplay* record = DisplayOf(d);
  if (!record || !record->readBuffer) return false;
  const int64_t left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
  // The sums are made in 64 bits, since x + w can exceed the range of int. With x = -10, w = 50
  // and a display 800 wide, left is 0 and right is 40.
  const int64_t right = std::min<int64_t>(int64_t(x) + w, d->width);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + h, d->height);
  // Tested before the bitmap is touched, so a block wholly off the display leaves the caller's
  // bitmap unchanged.
  if (right <= left || bottom <= top)
    return Refuse("OpenGL: the grabbed block is off the display\n");
  if (!FitGrabBitmap(bitmap, w, h)) return false;
  const int cw = int(right - left), ch = int(bottom - top);
  if (cw != int(w) || ch != int(h)) ClearBitmapBlock(bitmap, w, h);
  PackRows(cw);
  // GL counts rows from the bottom. On a display 600 high, a block whose bottom edge is 110 starts
  // at GL row 490.
  glReadPixels(int(left), d->height - int(bottom), cw, ch, GL_BGRA, GL_UNSIGNED_BYTE,
               record->readBuffer);
  auto* pixels = reinterpret_cast<uint32_t*>(bitmap->picture);
  const auto* block = reinterpret_cast<const uint32_t*>(record->readBuffer);
  // Where the visible part begins inside the bitmap. With x = -10 the first 10 columns lie off the
  // display, so column is 10.
  const int column = int(left - x), firstRow = int(top - y);
  // The block arrives bottom row first, so row i of the picture comes from row ch - 1 - i of the
  // block.
  for (int i = 0; i < ch; i++)
    memcpy(pixels + size_t(firstRow + i) * bitmap->stride + column,
           block + size_t(ch - 1 - i) * cw, size_t(cw) * 4);
  return true;
}

// ---- Render states ----

float FloatFromBits(uint bits) {
  // Copies the bits instead of converting the number: 0x3F800000 gives 1.0. Render states travel
  // as uint, and the fog density is a float packed into one.
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// The colour's own top byte is ignored; alpha comes separately because fog and ambient light want
// 1 whatever that byte holds. 0xFF8000 gives 1, 0.502 and 0.
void ColorToFloats(uint color, float alpha, float out[4]) {
  out[0] = float((color >> 16) & 0xFF) / 255;
  out[1] = float((color >> 8) & 0xFF) / 255;
  out[2] = float(color & 0xFF) / 255;
  out[3] = alpha;
}

void Enable(GLenum capability, bool on) {
  if (on)
    glEnable(capability);
  else
    glDisable(capability);
}

// Changes the current context only, and ignores states it has no case for.
void SetRenderState(Display* d, RenderState state, uint value) {
  float rgba[4];
  switch (state) {
    case fillMode:
      glPolygonMode(GL_FRONT_AND_BACK, value == solid ? GL_FILL : GL_LINE);
      break;
    case depthTest:
      Enable(GL_DEPTH_TEST, value != 0);
      break;
    case depthWrite:
      glDepthMask(value != 0);
      // Mirrored in the record so that Clear can tell whether it has to lift the mask without
      // asking GL.
      if (OGLDisplay* record = DisplayOf(d)) record->depthWrite = value != 0;
      break;
    case fogDensity:
      glFogf(GL_FOG_DENSITY, FloatFromBits(value));
      break;
    case fogColor:
      ColorToFloats(value, 1, rgba);
      glFogfv(GL_FOG_COLOR, rgba);
      break;
    case blend:
      Enable(GL_BLEND, value != 0);
      break;
    case ambient:
      ColorToFloats(value, 1, rgba);
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, rgba);
      break;
    case alphaWrite:
      glColorMask(true, true, true, value != 0);
      break;
    case antiAlias:
      Enable(GL_MULTISAMPLE, value != 0);
      break;
  }
}

// ---- Colours, surfaces and clipping ----

void ToFloats(ColorAlpha color, float out[4]) {
  ColorToFloats(color.value, float(color.a()) / 255, out);
}

void Scissor(const Display* d, const Surface* s, const sys::Box& box) {
  // The box includes both its edges, hence the + 1 in the sizes, and GL measures from the bottom.
  // On a display 600 high with no offset, rows 10 to 19 give y = 580 and a height of 10.
  glScissor(s->offset.x + box.left, d->height - (s->offset.y + box.bottom) - 1,
            box.right - box.left + 1, box.bottom - box.top + 1);
}

// Needs the display's context current, since it sets the projection and the scissor there. The
// record it makes lives until ReleaseSurface.
bool GetSurface(Display* d, Surface* s, int x, int y, const sys::Box* clip) {
  OGLSurface* record = NewRecord<OGLSurface>();
  if (!record) return Refuse("OpenGL: out of memory\n");
  s->driverData = record;
  if (d->width != lastViewportWidth || d->height != lastViewportHeight) {
    lastViewportWidth = d->width;
    lastViewportHeight = d->height;
    SetProjection(d->width, d->height);
  }
  s->offset = {x, y};
  // Boxes are relative to the surface's offset. Without a clip the box covers the whole display:
  // at x = 100 on a display 800 wide it runs from -100 to 699.
  s->box = clip ? *clip : sys::Box{-x, -y, d->width - 1 - x, d->height - 1 - y};
  // Kept as the outer limit, because Clip must be able to widen the box again but not beyond what
  // the surface was given.
  s->unclippedBox = s->box;
  // A multiplier of 1 in all four channels draws textures in their own colours; zeros from the new
  // record would draw them fully transparent.
  for (float& channel : record->bitmapMult) channel = 1;
  glEnable(GL_SCISSOR_TEST);
  Scissor(d, s, s->box);
  return true;
}

// Refuses in every case. Where the driver itself needs to draw into a bitmap, UploadFiltered makes
// a software one and takes its surface.
bool GetBitmapSurface(DisplaySystem*, Surface*, Bitmap*, int, int, const sys::Box*) {
  return false;
}

void ReleaseSurface(Display*, Surface* s) {
  glDisable(GL_SCISSOR_TEST);
  com::oSystem_Delete(s->driverData);
  s->driverData = nullptr;
}

void Clip(Display* d, Surface* s, const sys::Box* box) {
  if (box) {
    // Each clip is cut from the unclipped box and not from the current one, so successive clips
    // replace each other instead of narrowing further. A null box takes the clip off.
    sys::Box clipped = *box;
    clipped.Clip(&s->unclippedBox);
    s->box = clipped;
  } else {
    s->box = s->unclippedBox;
  }
  Scissor(d, s, s->box);
}

void SetForeground(Display*, Surface* s, ColorAlpha color) {
  ToFloats(color, SurfaceOf(s)->foreground);
}

void SetBackground(Display*, Surface* s, ColorAlpha color) {
  ToFloats(color, SurfaceOf(s)->background);
}

void LineStipple(Display*, Surface*, uint pattern) {
  // A pattern of 0 stands for solid lines; given to GL as a stipple it would draw nothing at all.
  // Only the low 16 bits of other patterns count.
  if (!pattern) {
    glDisable(GL_LINE_STIPPLE);
    return;
  }
  glLineStipple(1, GLushort(pattern));
  glEnable(GL_LINE_STIPPLE);
}

// Answers 0 without asking GL; reading pixels back is GrabScreen's work.
ColorAlpha GetPixel(Display*, Surface*, int, int) { return {0}; }

void TextOpacity(Display*, Surface* s, bool opaque) { SurfaceOf(s)->opaque = opaque; }

void DrawingChar(Display*, Surface*, char) {}

// ---- Points, lines and fills ----

void PutPixel(Display*, Surface* s, int x, int y) {
  glColor4fv(SurfaceOf(s)->foreground);
  glBegin(GL_POINTS);
  glVertex2i(x + s->offset.x, y + s->offset.y);
  glEnd();
}

// The last pixel of vertical and horizontal lines is drawn too.
void DrawLine(Display*, Surface* s, int x1, int y1, int x2, int y2) {
  // GL leaves out the pixel a line ends on, so the end is moved one further. (5, 2) to (5, 8) is
  // sent as ending at y = 9 and lights rows 2 to 8. With both ends equal the first branch applies
  // and one pixel is drawn.
  if (x1 == x2)
    y2++;
  else if (y1 == y2)
    x2++;
  glColor4fv(SurfaceOf(s)->foreground);
  glBegin(GL_LINES);
  glVertex2i(x1 + s->offset.x, y1 + s->offset.y);
  glVertex2i(x2 + s->offset.x, y2 + s->offset.y);
  glEnd();
}

void Rectangle(Display*, Surface* s, int x1, int y1, int x2, int y2) {
  const int ox = s->offset.x, oy = s->offset.y;
  glColor4fv(SurfaceOf(s)->foreground);
  glBegin(GL_LINE_LOOP);
  glVertex2i(x1 + ox, y1 + oy);
  glVertex2i(x1 + ox, y2 + oy);
  glVertex2i(x2 + ox, y2 + oy);
  glVertex2i(x2 + ox, y1 + oy);
  glEnd();
}

// Both corners are included, while glRecti fills only up to its second corner. Columns 10 to 19
// are therefore sent as 10 to 20, which makes ten.
void Area(Display*, Surface* s, int x1, int y1, int x2, int y2) {
  const int ox = s->offset.x, oy = s->offset.y;
  glColor4fv(SurfaceOf(s)->background);
  glRecti(x1 + ox, y1 + oy, x2 + ox + 1, y2 + oy + 1);
}

void Clear(Display* d, Surface* s, ClearType type) {
  const float* background = SurfaceOf(s)->background;
  if (type != depthBuffer)
    glClearColor(background[0], background[1], background[2], background[3]);
  const OGLDisplay* record = DisplayOf(d);
  // glClear obeys the depth mask, so the mask is lifted for the call. depthWrite can be false
  // while GL's mask is still on, as it is after EndCamera; the mask then ends up off, in step with
  // the record.
  const bool unmaskDepth = type != colorBuffer && record && !record->depthWrite;
  if (unmaskDepth) glDepthMask(true);
  glClear((type != depthBuffer ? GL_COLOR_BUFFER_BIT : 0) |
          (type != colorBuffer ? GL_DEPTH_BUFFER_BIT : 0));
  if (unmaskDepth) glDepthMask(false);
}

// ---- Bitmaps as textures ----

// Only a bitmap this driver made holds a texture name in `picture`; any
// other bitmap's `picture` is a pixel pointer, drawn as pixels.
bool IsTexture(const Bitmap* bitmap) {
  return bitmap && bitmap->driver == class_OpenGLDisplayDriver && bitmap->picture;
}

// For a texture, picture holds the GL name cast to a pointer and must not be dereferenced. The 0
// given for any other bitmap is GL's name for the default texture.
GLuint TextureName(const Bitmap* bitmap) {
  return IsTexture(bitmap) ? GLuint(reinterpret_cast<uintptr_t>(bitmap->picture)) : 0;
}

// The result can differ from the side asked for. AllocateBitmap writes it back into the bitmap,
// and UploadLevels scales the picture to it.
int TextureSide(int side) {
  return int(com::pow2i(uint(side < maxTextureSide ? side : maxTextureSide)));
}

// Bound and parameterised; 0 when no context is current.
GLuint NewTexture(bool mipMaps) {
  GLuint name = 0;
  glGenTextures(1, &name);
  if (!name) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The mipmap filter needs the full chain of levels, so a caller that asks for it must fill them
  // all, as UploadLevels does. A texture with a gap in the chain counts as incomplete and is not
  // applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  mipMaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Keeps the opposite edge from bleeding in when a bitmap is drawn; ApplyMaterial sets its own
  // wrapping each time it binds a texture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  return name;
}

// One level from rows `rowLength` pixels apart; false when the
// implementation refused it.
bool UploadLevel(int level, int width, int height, int rowLength, const void* pixels) {
  // Empties the error flags left by earlier calls, so that the test at the end speaks only of this
  // upload.
  while (glGetError() != GL_NO_ERROR) {
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
  glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels);
  // Put back to 0, since uploads that pass tightly packed rows count on it.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  return glGetError() == GL_NO_ERROR;
}

void FreeBitmap(DisplaySystem* ds, Bitmap* bitmap) {
  if (!IsTexture(bitmap)) {
    // A software bitmap that reached this driver: its own driver frees it.
    com::Class* owner = bitmap->driver && bitmap->driver != class_OpenGLDisplayDriver
                            ? bitmap->driver
                            : class_LFBDisplayDriver;
    if (bitmap->picture) displayDriver_FreeBitmap.OfClass(owner, ds, bitmap);
    return;
  }
  const GLuint name = TextureName(bitmap);
  glDeleteTextures(1, &name);
  // With the picture gone and the driver set to the software one, IsTexture no longer holds and
  // the bitmap can be allocated afresh as plain pixels.
  bitmap->SetPicture(nullptr);
  bitmap->driver = class_LFBDisplayDriver;
}

// The bitmap takes the texture's sides and not the requested ones, so callers must read width and
// height back. The requested stride and pixel format are ignored: a texture has 32-bit pixels.
bool AllocateBitmap(DisplaySystem* ds, Bitmap* bitmap, int width, int height, int, PixelFormat,
                    bool) {
  if (width <= 0 || height <= 0) return Refuse("OpenGL: a texture needs a positive size\n");
  const int tw = TextureSide(width), th = TextureSide(height);
  // Uploaded as the first contents, because a texture made without data would hold undefined
  // pixels. These are transparent black.
  void* zeros = com::oSystem_New0(size_t(tw) * th * 4);
  if (!zeros) return Refuse("OpenGL: out of memory for a texture\n");
  const GLuint name = NewTexture(false);
  const bool uploaded = name && UploadLevel(0, tw, th, 0, zeros);
  com::oSystem_Delete(zeros);
  if (!uploaded) {
    if (name) glDeleteTextures(1, &name);
    return Refuse("OpenGL: the texture could not be made\n");
  }
  bitmap->picture = reinterpret_cast<byte*>(uintptr_t(name));
  bitmap->driver = ds->driver;
  bitmap->width = tw;
  bitmap->height = th;
  bitmap->stride = tw;
  bitmap->size = tw * th;
  bitmap->sizeBytes = tw * th * 4;
  bitmap->pixelFormat = pixelFormat888;
  return true;
}

// True only when the bitmap already has that format, which leaves nothing to convert.
bool ConvertBitmap(DisplaySystem*, Bitmap* bitmap, PixelFormat format, const ColorAlpha*) {
  return format == bitmap->pixelFormat ||
         Refuse("OpenGL: a texture cannot change its pixel format\n");
}

// 0xAARRGGBB becomes 0xAABBGGRR: red, green, blue, alpha in memory.
void SwapRedBlue(Bitmap* bitmap) {
  auto* pixels = reinterpret_cast<uint32_t*>(bitmap->picture);
  for (int i = 0; i < bitmap->size; i++) {
    const uint32_t p = pixels[i];
    // Alpha and green stay in place while the outer colour bytes trade theirs: 0x80FF8040 becomes
    // 0x804080FF. Doing it twice gives the first value back.
    pixels[i] = (p & 0xFF00FF00) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
  }
}

// The whole bitmap filtered to width x height in a temporary software bitmap.
bool UploadFiltered(Bitmap* bitmap, int level, int width, int height) {
  auto* scaled = static_cast<Bitmap*>(com::oInstance_New(class_Bitmap));
  if (!scaled) return false;
  bool uploaded = false;
  if (scaled->Allocate(nullptr, width, height, width, bitmap->pixelFormat, false)) {
    if (Surface* surface = scaled->GetSurface(0, 0, nullptr)) {
      // Scales from the whole bitmap each time and not from the previous level, so rounding does
      // not build up along the mipmap chain.
      surface->Filter(bitmap, 0, 0, 0, 0, width, height, bitmap->width, bitmap->height);
      // The surface draws into the bitmap's storage, so it is let go before that storage is freed.
      com::oInstance_DecRef(surface);
      uploaded = UploadLevel(level, width, height, scaled->stride, scaled->picture);
    }
    scaled->Free();
  }
  com::oInstance_DecRef(scaled);
  return uploaded;
}

// Level 0 of tw x th, and with mipMaps every halving down to 1 x 1.
bool UploadLevels(Bitmap* bitmap, int tw, int th, bool mipMaps) {
  // Sides halve separately and stop at 1. A texture of 8 x 2 gets the levels 8 x 2, 4 x 1, 2 x 1
  // and 1 x 1.
  for (int level = 0;; level++) {
    const bool same = tw == bitmap->width && th == bitmap->height;
    const bool uploaded = same ? UploadLevel(level, tw, th, bitmap->stride, bitmap->picture)
                               : UploadFiltered(bitmap, level, tw, th);
    if (!uploaded) return false;
    if (!mipMaps || (tw == 1 && th == 1)) return true;
    tw = tw > 1 ? tw / 2 : 1;
    th = th > 1 ? th / 2 : 1;
  }
}

// Turns a software bitmap into a texture in place: convert, swap the colours, upload, free the
// pixels and store the texture name where the pixel pointer was. Needs a current context, or
// NewTexture has no name to give.
bool MakeDDBitmap(DisplaySystem* ds, Bitmap* bitmap, bool mipMaps) {
  OGLSystem* system = SystemOf(ds);
  if (!system || !bitmap->picture || bitmap->width <= 0 || bitmap->height <= 0)
    return Refuse("OpenGL: no pixels to make a texture of\n");
  if (!bitmap->Convert(nullptr, pixelFormat888, nullptr))
    return Refuse("OpenGL: the bitmap could not be converted for a texture\n");
  const int tw = TextureSide(bitmap->width), th = TextureSide(bitmap->height);
  // UploadLevel sends GL_RGBA, which wants red first in memory. The swapped pixels are used for
  // nothing but the upload and are then freed.
  SwapRedBlue(bitmap);
  bitmap->SetPixelFormat(pixelFormat888);
  const GLuint name = NewTexture(mipMaps);
  const bool uploaded = name && UploadLevels(bitmap, tw, th, mipMaps);
  // Must come before picture is overwritten, which would lose the only pointer to the pixels. The
  // driver that owns them frees them.
  displayDriver_FreeBitmap.OfClass(bitmap->driver ? bitmap->driver : class_LFBDisplayDriver,
                                   bitmap->displaySystem, bitmap);
  bitmap->picture = reinterpret_cast<byte*>(uintptr_t(name));
  bitmap->driver = ds->driver;
  // The pixels are gone by now, so a failed upload leaves the bitmap empty and not as it was.
  // FreeBitmap deletes the texture if one was named.
  if (!uploaded) {
    FreeBitmap(ds, bitmap);
    return Refuse("OpenGL: the texture could not be made\n");
  }
  // Glyphs are drawn one texel to a pixel, and linear filtering could blur them. The flag covers a
  // single texture and is used up here.
  if (system->loadingFont) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    system->loadingFont = false;
  }
  return true;
}

// ---- Drawing bitmaps ----

// Textured quads are placed on pixel edges, not inside pixels.
void TakeOffPixelShift() { glTranslatef(-0.375f, -0.375f, 0); }
// Has to follow each TakeOffPixelShift, because the shifts add up on the current matrix.
void PutBackPixelShift() { glTranslatef(0.375f, 0.375f, 0); }

// In 2D the translation goes onto the projection matrix, where it cancels the shift
// InitializeContext put into the modelview matrix. EndTextured must follow to undo both that and
// the texturing.
void BeginTextured(const OGLSurface* record) {
  TakeOffPixelShift();
  glEnable(GL_TEXTURE_2D);
  glColor4fv(record->bitmapMult);
}

void EndTextured() {
  glDisable(GL_TEXTURE_2D);
  PutBackPixelShift();
}

// Source (sx, sy, sw, sh) onto destination (dx, dy, w, h), offsets added; a
// negative h turns the source upside down over the same rows.
void TexturedQuad(const Surface* s, const Bitmap* bitmap, int dx, int dy, int sx, int sy, int w,
                  int h, int sw, int sh) {
  const float bw = float(bitmap->width), bh = float(bitmap->height);
  // Texture coordinates are fractions of the bitmap. On a bitmap 64 wide, a source starting at 16
  // and 32 wide runs from 0.25 to 0.75.
  const float u0 = sx / bw, u1 = (sx + sw) / bw;
  // The sign of sh is dropped; only a negative h turns the picture over.
  float v0 = sy / bh, v1 = (sy + (sh < 0 ? -sh : sh)) / bh;
  if (h < 0) {
    std::swap(v0, v1);
    h = -h;
  }
  const int x0 = dx + s->offset.x, y0 = dy + s->offset.y;
  glBindTexture(GL_TEXTURE_2D, TextureName(bitmap));
  glBegin(GL_QUADS);
  glTexCoord2f(u0, v0);
  glVertex2i(x0, y0);
  glTexCoord2f(u1, v0);
  glVertex2i(x0 + w, y0);
  glTexCoord2f(u1, v1);
  glVertex2i(x0 + w, y0 + h);
  glTexCoord2f(u0, v1);
  glVertex2i(x0, y0 + h);
  glEnd();
}

// Declared ahead because each pair calls across: Blit and Stretch pass pixel bitmaps to these, and
// these pass textures back. Both sides ask IsTexture, so a bitmap crosses over at most once.
void BlitDI(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w, int h);
void StretchDI(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w,
               int h, int sw, int sh);

void Blit(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w, int h) {
  if (!IsTexture(bitmap)) {
    BlitDI(d, s, bitmap, dx, dy, sx, sy, w, h);
    return;
  }
  const OGLSurface* record = SurfaceOf(s);
  // Inside WriteText the shift, the texturing and the text colour are already set for the whole
  // string. Setting them again for each glyph would also replace the text colour with bitmapMult.
  if (!record->writingText) BeginTextured(record);
  TexturedQuad(s, bitmap, dx, dy, sx, sy, w, h, w, h);
  if (!record->writingText) EndTextured();
}

void Stretch(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w, int h,
             int sw, int sh) {
  if (!IsTexture(bitmap)) {
    StretchDI(d, s, bitmap, dx, dy, sx, sy, w, h, sw, sh);
    return;
  }
  BeginTextured(SurfaceOf(s));
  TexturedQuad(s, bitmap, dx, dy, sx, sy, w, h, sw, sh);
  EndTextured();
}

void Filter(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w, int h,
            int sw, int sh) {
  // Textures outside font loading are sampled linearly, so a stretch is already a filtered one.
  Stretch(d, s, bitmap, dx, dy, sx, sy, w, h, sw, sh);
}

// Only 32-bit pixels without palette shades are drawn as pixels.
bool DrawsAsPixels(const Bitmap* bitmap) {
  return bitmap && bitmap->picture && bitmap->pixelFormat == pixelFormat888 &&
         !bitmap->paletteShades;
}

void DrawPixels(const Surface* s, const Bitmap* bitmap, int dx, int dy, int sx, int sy, int w,
                int h, float xZoom, float yZoom) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, bitmap->stride);
  // The skip values pick the source rectangle out of the full bitmap, so the picture pointer
  // itself is not moved.
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, sx);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, sy);
  // A raster position outside the view makes GL drop the whole draw, which is why BlitDI and
  // StretchDI first clip the start to the surface's box.
  glRasterPos2d(dx + s->offset.x, dy + s->offset.y);
  // Bitmap rows run from the top down, so the negative factor makes GL stack them downwards. The
  // zoom stays set afterwards, and EndSupersampling sets its own.
  glPixelZoom(xZoom, -yZoom);
  glDrawPixels(w, h, GL_BGRA, GL_UNSIGNED_BYTE, bitmap->picture);
  // Texture uploads rely on these values: UploadLevel sets only the row length and takes the
  // alignment and skips as they stand.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

void BlitDI(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w, int h) {
  if (IsTexture(bitmap)) {
    Blit(d, s, bitmap, dx, dy, sx, sy, w, h);
    return;
  }
  if (!DrawsAsPixels(bitmap)) return;
  // A start before the bitmap moves the destination along with it. With sx = -5, dx = 10 and w =
  // 20, drawing starts at dx = 15 with w = 15.
  if (sx < 0) {
    dx -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    dy -= sy;
    h += sy;
    sy = 0;
  }
  if (sx + w > bitmap->width) w = bitmap->width - sx;
  if (sy + h > bitmap->height) h = bitmap->height - sy;
  const sys::Box& box = s->box;
  // Columns cut off at the left of the box are skipped in the source too, so the rest of the
  // picture stays where it was.
  if (dx < box.left) {
    sx += box.left - dx;
    w -= box.left - dx;
    dx = box.left;
  }
  if (dy < box.top) {
    sy += box.top - dy;
    h -= box.top - dy;
    dy = box.top;
  }
  if (dx + w - 1 > box.right) w = box.right - dx + 1;
  if (dy + h - 1 > box.bottom) h = box.bottom - dy + 1;
  if (w <= 0 || h <= 0) return;
  DrawPixels(s, bitmap, dx, dy, sx, sy, w, h, 1, 1);
}

// One axis of StretchDI's clipping: destination (d, n) from source (s, sn)
// at `scale` destination pixels per source pixel.
struct StretchAxis {
  int d, n, s, sn;

  // With s = -4, sn = 20, d = 10, n = 40 and scale 2, the 4 missing source pixels are worth 8 on
  // screen, which leaves d = 18, n = 32, s = 0 and sn = 16.
  void ClipSource(int sourceSize, float scale) {
    if (s < 0) {
      const int moved = int(-s * scale);
      d += moved;
      n -= moved;
      sn += s;
      s = 0;
    }
    // Also entered when the source ends exactly at the bitmap's edge, where both statements change
    // nothing.
    if (s + sn > sourceSize - 1) {
      n -= int((s + sn - sourceSize) * scale);
      sn = sourceSize - s;
    }
  }

  void ClipDestination(int low, int high, float scale) {
    if (d < low) {
      const int over = low - d;
      // Whole source pixels only, rounded towards zero. With 5 destination pixels over at scale 2
      // the source moves by 2 and not 2.5, so a clipped picture can sit off by less than one
      // source pixel.
      const int sourceOver = int(over / scale);
      d = low;
      n -= over;
      s += sourceOver;
      sn -= sourceOver;
    }
    if (d + n - 1 > high) {
      const int over = d + n - high - 1;
      n = high - d + 1;
      sn -= int(over / scale);
    }
  }
};

void StretchDI(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w,
               int h, int sw, int sh) {
  if (IsTexture(bitmap)) {
    Stretch(d, s, bitmap, dx, dy, sx, sy, w, h, sw, sh);
    return;
  }
  if (!DrawsAsPixels(bitmap)) return;
  // When the signs differ both are made positive, so the picture is drawn unmirrored. Two negative
  // sizes are left as they are and end at the empty test below.
  if ((w > 0) != (sw > 0) || (w < 0) != (sw < 0)) {
    w = std::abs(w);
    sw = std::abs(sw);
  }
  if ((h > 0) != (sh > 0) || (h < 0) != (sh < 0)) {
    h = std::abs(h);
    sh = std::abs(sh);
  }
  // The scales divide by these two.
  if (!sw || !sh) return;
  const float xScale = float(w) / sw, yScale = float(h) / sh;
  StretchAxis across{dx, w, sx, sw}, down{dy, h, sy, sh};
  // The source is clipped first, because that moves the destination, which is then cut to the
  // surface's box.
  across.ClipSource(bitmap->width, xScale);
  down.ClipSource(bitmap->height, yScale);
  across.ClipDestination(s->box.left, s->box.right, xScale);
  down.ClipDestination(s->box.top, s->box.bottom, yScale);
  if (across.n <= 0 || down.n <= 0 || across.sn <= 0 || down.sn <= 0) return;
  // glDrawPixels counts source pixels, so the clipped source size goes in and the zoom makes up
  // the destination size.
  DrawPixels(s, bitmap, across.d, down.d, across.s, down.s, across.sn, down.sn, xScale, yScale);
}

void FilterDI(Display* d, Surface* s, Bitmap* bitmap, int dx, int dy, int sx, int sy, int w,
              int h, int sw, int sh) {
  StretchDI(d, s, bitmap, dx, dy, sx, sy, w, h, sw, sh);
}

// ---- Text, through the software driver's font engine ----

// A face that is not found leaves no glyph pack to come: the next bitmap
// made must not become a nearest-filtered one.
Font* LoadFont(DisplaySystem* ds, const char* faceName, float size, FontFlags flags) {
  OGLSystem* system = SystemOf(ds);
  if (system) system->loadingFont = true;
  Font* font = displayDriver_LoadFont.OfClass(class_LFBDisplayDriver, ds, faceName, size, flags);
  if (system) system->loadingFont = false;
  return font;
}

void UnloadFont(DisplaySystem* ds, Font* font) {
  displayDriver_UnloadFont.OfClass(class_LFBDisplayDriver, ds, font);
}

void TextFont(Display* d, Surface* s, Font* font) {
  displayDriver_TextFont.OfClass(class_LFBDisplayDriver, d, s, font);
}

void FontExtent(DisplaySystem* ds, Font* font, const char* text, int len, int* width,
                int* height) {
  displayDriver_FontExtent.OfClass(class_LFBDisplayDriver, ds, font, text, len, width, height);
}

// A texture made while the flag is up gets nearest filtering, so it is raised around each call
// into the font engine that may make glyph textures.
void SetLoadingFont(const Display* d, bool value) {
  if (OGLSystem* system = SystemOf(d->displaySystem)) system->loadingFont = value;
}

void WriteText(Display* d, Surface* s, int x, int y, const char* text, int len) {
  OGLSurface* record = SurfaceOf(s);
  SetLoadingFont(d, true);
  TakeOffPixelShift();
  if (s->textOpacity) {
    int width = 0, height = 0;
    // The background is filled before texturing is enabled, because a plain rectangle would
    // otherwise take its colour from the bound texture.
    FontExtent(d->displaySystem, record->font, text, len, &width, &height);
    displayDriver_Area.OfClass(d->displaySystem->driver, d, s, x, y, x + width - 1,
                               y + height - 1);
  }
  // Tells Blit that the set-up is done for the whole string. It is lowered straight after the
  // call, so that later bitmaps get their own set-up and colour.
  record->writingText = true;
  glEnable(GL_TEXTURE_2D);
  glColor4fv(record->foreground);
  displayDriver_WriteText.OfClass(class_LFBDisplayDriver, d, s, x, y, text, len);
  record->writingText = false;
  SetLoadingFont(d, false);
  glDisable(GL_TEXTURE_2D);
  PutBackPixelShift();
}

void TextExtent(Display* d, Surface* s, const char* text, int len, int* width, int* height) {
  SetLoadingFont(d, true);
  FontExtent(d->displaySystem, SurfaceOf(s)->font, text, len, width, height);
  SetLoadingFont(d, false);
}

// ---- Meshes: arrays in system memory, copies in buffer objects ----

OGLMesh* MeshRecordOf(const Mesh* mesh) { return static_cast<OGLMesh*>(mesh->driverData); }

// Buffer names are made and filled only in a current context; a mesh made
// outside one is drawn from its arrays.
bool CanUseBuffers() { return gl.glGenBuffersARB && BindsBuffers() && wglGetCurrentContext(); }

// Three coordinates of 8 or 4 bytes each. The mesh's flags decide, so the same flags must be used
// when its arrays are allocated, uploaded and drawn.
int VertexBytes(MeshFeatures features) { return features.doubleVertices ? 24 : 12; }
int NormalBytes(MeshFeatures features) { return features.doubleNormals ? 24 : 12; }
constexpr int texCoordBytes = 8;

size_t ArrayBytes(int count, int bytesPerEntry) { return size_t(count) * bytesPerEntry; }

bool FitsMemory(int count, int bytesPerEntry) {
  return count >= 0 && uint64_t(count) * bytesPerEntry <= uint64_t(INT32_MAX);
}

template <typename T>
bool ProvideArray(T*& array, uint& buffer, int count, int bytesPerVertex) {
  // An array that exists is kept, so AllocateMesh can be called again after more features were
  // added and makes only what is new.
  if (buffer || array || count == 0) return true;
  if (!FitsMemory(count, bytesPerVertex)) return Refuse("OpenGL: a mesh too large for memory\n");
  array = static_cast<T*>(com::oSystem_New(ArrayBytes(count, bytesPerVertex)));
  if (!array) return Refuse("OpenGL: out of memory for a mesh\n");
  // Only names the buffer; UnlockMesh puts the data in. Without a current context the name stays 0
  // and the mesh is drawn from its array.
  if (CanUseBuffers()) gl.glGenBuffersARB(1, &buffer);
  return true;
}

// False when an array the mesh's flags ask for cannot be made.
bool AllocateMesh(DisplaySystem*, Mesh* mesh) {
  OGLMesh* record = MeshRecordOf(mesh);
  if (!record) {
    record = NewRecord<OGLMesh>();
    if (!record) return Refuse("OpenGL: out of memory for a mesh\n");
    mesh->driverData = record;
  }
  const MeshFeatures features = mesh->flags;
  const int count = mesh->nVertices;
  // Stops at the first array that cannot be made. Those made before it stay in the mesh until
  // FreeMesh.
  return (!features.vertices ||
          ProvideArray(mesh->vertices, record->vertices, count, VertexBytes(features))) &&
         (!features.normals ||
          ProvideArray(mesh->normals, record->normals, count, NormalBytes(features))) &&
         (!features.texCoords1 ||
          ProvideArray(mesh->texCoords, record->texCoords, count, texCoordBytes));
}

void DeleteBuffer(uint& buffer) {
  if (buffer && gl.glDeleteBuffersARB && wglGetCurrentContext())
    gl.glDeleteBuffersARB(1, &buffer);
  // A name of 0 sends ArraySource back to the array in system memory and lets ProvideArray start
  // again.
  buffer = 0;
}

template <typename T>
void DropArray(T*& array, uint& buffer) {
  DeleteBuffer(buffer);
  com::oSystem_Delete(array);
  array = nullptr;
}

// The mesh's flags no longer list what is to go.
void FreeMesh(DisplaySystem*, Mesh* mesh) {
  // Call it with the flags already reduced to what is to be kept: each array whose flag is off is
  // dropped. With no flag left the record goes as well.
  OGLMesh* record = MeshRecordOf(mesh);
  if (!record) return;
  const MeshFeatures kept = mesh->flags;
  if (!kept.vertices) DropArray(mesh->vertices, record->vertices);
  if (!kept.normals) DropArray(mesh->normals, record->normals);
  if (!kept.texCoords1) DropArray(mesh->texCoords, record->texCoords);
  if (!kept.texCoords2) DeleteBuffer(record->texCoords2);
  if (kept.Bits()) return;
  com::oSystem_Delete(record);
  mesh->driverData = nullptr;
}

bool LockMesh(DisplaySystem*, Mesh*, uint) { return true; }

void UploadArray(GLenum target, uint buffer, const void* data, size_t bytes) {
  if (!buffer || !data) return;
  // glBufferDataARB copies the data, so the array in system memory stays valid and can still be
  // used for hit collection. The buffer is left bound, and the caller unbinds it when done.
  gl.glBindBufferARB(target, buffer);
  gl.glBufferDataARB(target, GLsizeiptrARB(bytes), data, GL_STATIC_DRAW_ARB);
}

void UnlockMesh(DisplaySystem*, Mesh* mesh, uint bits) {
  const OGLMesh* record = MeshRecordOf(mesh);
  if (!record || !CanUseBuffers()) return;
  const MeshFeatures own = mesh->flags;
  // Zero bits stand for everything the mesh has. The sizes below still come from the mesh's own
  // flags, because the bits may name an array without saying that it holds doubles.
  const MeshFeatures features = bits ? MeshFeatures::FromBits(bits) : own;
  const int count = mesh->nVertices;
  if (features.vertices)
    UploadArray(GL_ARRAY_BUFFER_ARB, record->vertices, mesh->vertices,
                ArrayBytes(count, VertexBytes(own)));
  if (features.normals)
    UploadArray(GL_ARRAY_BUFFER_ARB, record->normals, mesh->normals,
                ArrayBytes(count, NormalBytes(own)));
  if (features.texCoords1)
    UploadArray(GL_ARRAY_BUFFER_ARB, record->texCoords, mesh->texCoords,
                ArrayBytes(count, texCoordBytes));
  // While a buffer is bound, GL takes array pointers as offsets into it, so none may stay bound
  // for later drawing from system memory.
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

int IndexBytes(bool indices32bit) { return indices32bit ? 4 : 2; }

// The record returned is what primitives keep in their data field and DrawPrimitives reads. Zero
// indices still allocate one entry, so that a null pointer can only mean failure.
void* AllocateIndices(DisplaySystem*, int nIndices, bool indices32bit) {
  if (!FitsMemory(nIndices, IndexBytes(indices32bit))) {
    Refuse("OpenGL: an index buffer too large for memory\n");
    return nullptr;
  }
  OGLIndices* record = NewRecord<OGLIndices>();
  if (record)
    record->indices =
        com::oSystem_New(ArrayBytes(nIndices ? nIndices : 1, IndexBytes(indices32bit)));
  if (!record || !record->indices) {
    com::oSystem_Delete(record);
    Refuse("OpenGL: out of memory for indices\n");
    return nullptr;
  }
  if (CanUseBuffers()) gl.glGenBuffersARB(1, &record->buffer);
  record->nIndices = nIndices;
  return record;
}

void FreeIndices(DisplaySystem*, void* indices) {
  auto* record = static_cast<OGLIndices*>(indices);
  if (!record) return;
  DeleteBuffer(record->buffer);
  com::oSystem_Delete(record->indices);
  com::oSystem_Delete(record);
}

// Hands out the copy in system memory, typed as 16-bit even when the indices were allocated with
// 32 bits. Changes reach the buffer object only through UnlockIndices.
uint16* LockIndices(DisplaySystem*, void* indices) {
  auto* record = static_cast<OGLIndices*>(indices);
  return record ? static_cast<uint16*>(record->indices) : nullptr;
}

// indices32bit must be the value given to AllocateIndices. The size of the upload is worked out
// from it, and a wider one would read past the end of the array.
void UnlockIndices(DisplaySystem*, void* indices, bool indices32bit) {
  const auto* record = static_cast<const OGLIndices*>(indices);
  if (!record || !CanUseBuffers()) return;
  UploadArray(GL_ELEMENT_ARRAY_BUFFER_ARB, record->buffer, record->indices,
              ArrayBytes(record->nIndices, IndexBytes(indices32bit)));
  gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// ---- Selecting and drawing meshes ----

bool CollectingHits(const Display* d) { return d->display3D && d->display3D->collectingHits; }

// Where an array is drawn from: its buffer when it has one filled, else
// the mesh's array in system memory.
const void* ArraySource(uint buffer, const void* array, bool fromBuffers) {
  if (fromBuffers && buffer) {
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    // With a buffer bound, the pointer is an offset into it, and null means its beginning.
    return nullptr;
  }
  // Any buffer still bound has to go first, or GL would take the array's address for an offset.
  if (BindsBuffers()) gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  return array;
}

void SelectMesh(Display* d, Mesh* mesh) {
  // display3D->mesh still names the mesh selected before this one. Its arrays were locked at the
  // end of that call and must be unlocked before their pointers change.
  if (d->display3D && d->display3D->mesh && gl.glUnlockArraysEXT) gl.glUnlockArraysEXT();
  if (!mesh) {
    if (BindsBuffers()) gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return;
  }
  const MeshFeatures features = mesh->flags;
  const OGLMesh* record = MeshRecordOf(mesh);
  // Picking needs positions only, so normals and texture coordinates are switched off and the
  // positions come from system memory.
  const bool hits = CollectingHits(d);
  const bool fromBuffers = !hits && record && BindsBuffers();
  // Stands in for a mesh without a record: all its buffer names are 0, so each array is taken from
  // system memory.
  const OGLMesh none = {};
  const OGLMesh& buffers = record ? *record : none;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, features.doubleVertices ? GL_DOUBLE : GL_FLOAT, 0,
                  ArraySource(buffers.vertices, mesh->vertices, fromBuffers));
  if (features.normals && !hits) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(features.doubleNormals ? GL_DOUBLE : GL_FLOAT, 0,
                    ArraySource(buffers.normals, mesh->normals, fromBuffers));
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
  }
  if (features.texCoords1 && !hits) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, ArraySource(buffers.texCoords, mesh->texCoords, fromBuffers));
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  // Promises GL that the vertices will not change while the mesh is selected, which lets it reuse
  // transformed ones between primitives.
  if (gl.glLockArraysEXT) gl.glLockArraysEXT(0, mesh->nVertices);
}

// Indexed by the primitive's type number, so the order is fixed. DrawPrimitives compares the
// number with the table's length and draws nothing for a type beyond it.
constexpr GLenum primitiveModes[] = {GL_POINTS,         GL_TRIANGLES, GL_TRIANGLES,
                                     GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,
                                     GL_QUAD_STRIP,     GL_LINE_STRIP};

// The position goes last, since glVertex is what emits a vertex, with the normal and texture
// coordinates set before it.
void SendVertex(const Mesh* mesh, int i) {
  const MeshFeatures features = mesh->flags;
  if (features.normals) {
    if (features.doubleNormals)
      glNormal3dv(reinterpret_cast<const double*>(mesh->normals) + 3 * i);
    else
      glNormal3fv(&mesh->normals[i].x);
  }
  if (features.texCoords1) glTexCoord2fv(&mesh->texCoords[i].x);
  if (features.doubleVertices)
    glVertex3dv(reinterpret_cast<const double*>(mesh->vertices) + 3 * i);
  else
    glVertex3fv(&mesh->vertices[i].x);
}

// A vertex number past the mesh's arrays is not sent.
void DrawImmediate(GLenum mode, const uint16* indices, int count, const Mesh* mesh) {
  glBegin(mode);
  for (int k = 0; indices && k < count; k++)
    if (indices[k] < mesh->nVertices) SendVertex(mesh, indices[k]);
  glEnd();
}

void DrawPrimitives(Display* d, PrimitiveSingle* primitive, Mesh* mesh) {
  const uint type = primitive->type.primitiveType;
  if (type >= sizeof primitiveModes / sizeof primitiveModes[0]) return;
  const GLenum mode = primitiveModes[type];
  // A vertex range draws consecutive vertices starting at first and needs no indices.
  if (primitive->type.vertexRange) {
    glDrawArrays(mode, primitive->first, primitive->nVertices);
    return;
  }
  const auto* record = static_cast<const OGLIndices*>(primitive->data);
  // Indices come from the driver's own record if the primitive has one, else from the primitive's
  // array.
  const void* indices = record ? record->indices : primitive->indices;
  const int count = primitive->nIndices;
  const bool wide = primitive->type.indices32bit;
  // A few faces of a large mesh: the implementation would otherwise go
  // through the whole locked array.
  if (count < mesh->nVertices / 4 && !wide) {
    // For a mesh of 1000 vertices this takes primitives of up to 249 indices. Wide indices are
    // excluded because DrawImmediate reads 16-bit ones.
    DrawImmediate(mode, static_cast<const uint16*>(indices), count, mesh);
    return;
  }
  const GLenum indexType = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  if (!CollectingHits(d) && BindsBuffers() && record && record->buffer) {
    gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, record->buffer);
    glDrawElements(mode, count, indexType, nullptr);
    // Unbound at once: the next primitive may pass a plain pointer to its indices, which a bound
    // buffer would turn into an offset.
    gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    return;
  }
  if (indices) glDrawElements(mode, count, indexType, indices);
}

void SetMaterialColor(GLenum which, const ColorRGB& color, float alpha) {
  const float rgba[4] = {color.r, color.g, color.b, alpha};
  glMaterialfv(GL_FRONT_AND_BACK, which, rgba);
}

void ApplyMaterial(Display*, Material* material, Mesh* mesh) {
  // Without a material the state of the one applied before remains.
  if (!material) return;
  const gfx3D::MaterialFlags flags = material->flags;
  // Back faces are lit with their normals reversed only when the material is double-sided and does
  // not ask for single-sided lighting.
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, flags.doubleSided && !flags.singleSideLight);
  Enable(GL_CULL_FACE, !flags.doubleSided);
  Enable(GL_FOG, !flags.noFog);
  // A base map that is not this driver's texture is drawn untextured.
  if (IsTexture(material->baseMap) && mesh && mesh->flags.texCoords1) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, TextureName(material->baseMap));
    // Wrapping is stored in the texture and not in the material, so it is set on each use: two
    // materials may share one texture and tile it differently.
    const GLint wrap = flags.tile ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  // GL takes the alpha of a lit vertex from the diffuse material alone, so this is where the
  // opacity goes, and the alpha of the other colours has no effect.
  SetMaterialColor(GL_DIFFUSE, material->diffuse, material->opacity);
  SetMaterialColor(GL_AMBIENT, material->ambient, 0);
  SetMaterialColor(GL_SPECULAR, material->specular, 0);
  SetMaterialColor(GL_EMISSION, material->emissive, 0);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material->power);
}

// ---- Lights ----

void SetLightColor(GLenum light, GLenum which, const ColorRGB& color, float multiplier) {
  const float rgba[4] = {multiplier * color.r, multiplier * color.g, multiplier * color.b, 1};
  glLightfv(light, which, rgba);
}

// (0, 0, -1) turned by the light's orientation: a direction, w = 0.
void OrientationDirection(const Light& light, double position[4]) {
  Matrix rotation;
  rotation.RotationQuaternion(light.orientation);
  Vector3D direction;
  direction.MultMatrix(Vector3D{0, 0, -1}, rotation);
  position[0] = direction.x;
  position[1] = direction.y;
  position[2] = direction.z;
  position[3] = 0;
}

// Positions reach GL relative to the camera, as SetTransform places objects.
void PlaceRelativeToCamera(const Display* d, const Vector3D& world, double position[4]) {
  Vector3D relative = world;
  // Without a camera the world position is passed on unchanged.
  if (d->display3D && d->display3D->camera)
    relative.Subtract(world, d->display3D->camera->cPosition);
  position[0] = relative.x;
  position[1] = relative.y;
  position[2] = relative.z;
  position[3] = 1;
}

Vector3D SpotPosition(const Object& object) {
  Vector3D position = object.transform.position;
  // The position of a child object is relative to its parent and is brought into world space by
  // the parent's matrix; a root or parentless object's already is there.
  if (!object.flags.root && object.parent)
    position.MultMatrix(object.transform.position, object.parent->matrix);
  return position;
}

bool IsZero(const Vector3D& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// A light without an object, or a non-spot one with a zero direction, is directional and takes its
// orientation. A spot is placed at its object's position. Any other light uses its direction
// vector as a point in space.
void LightPosition(const Display* d, const Light& light, double position[4]) {
  if (!light.lightObject || (!light.flags.spot && IsZero(light.direction)))
    OrientationDirection(light, position);
  else if (light.flags.spot)
    PlaceRelativeToCamera(d, SpotPosition(*light.lightObject), position);
  else
    PlaceRelativeToCamera(d, light.direction, position);
}

// A light number is reused by the next light given it, in this frame or a
// later one: what a light does not set goes back to GL's own defaults, so no
// earlier spot's cone or attenuation stays on it.
void SetAttenuation(GLenum id, float constant, float linear, float quadratic) {
  // GL divides the light by constant + linear * d + quadratic * d * d. With 1, 0 and 0.25 it is
  // halved at distance 2; the default 1, 0, 0 does not fade.
  glLightf(id, GL_CONSTANT_ATTENUATION, constant);
  glLightf(id, GL_LINEAR_ATTENUATION, linear);
  glLightf(id, GL_QUADRATIC_ATTENUATION, quadratic);
}

void ClearSpot(GLenum id) {
  // 180 is GL's special value for light in all directions; any cone has a cutoff of 90 degrees or
  // less.
  glLightf(id, GL_SPOT_CUTOFF, 180);
  glLightf(id, GL_SPOT_EXPONENT, 0);
}

// Both angles are full cone angles in radians, while GL wants half the cone in degrees: a fallOff
// of pi / 2 becomes 45. GL's falloff is cos(angle) to the power of the exponent, so a hotSpot of
// pi / 3 gives ln 0.9 / ln 0.866, about 0.73.
void SetSpot(GLenum id, const Light& light) {
  const float direction[3] = {float(light.direction.x), float(light.direction.y),
                              float(light.direction.z)};
  glLightfv(id, GL_SPOT_DIRECTION, direction);
  constexpr double degreesPerRadian = 57.29577951308232;
  glLightf(id, GL_SPOT_CUTOFF, float(light.fallOff / 2 * degreesPerRadian));
  // The exponent at which the cone falls to 0.9 at the hot spot's edge.
  glLightf(id, GL_SPOT_EXPONENT, float(std::log(0.9) / std::log(std::cos(light.hotSpot / 2))));
}

void SetLight(Display* d, int id, Light* light) {
  if (id < 0 || id >= NumberOfLights) return;
  const GLenum glLight = GL_LIGHT0 + id;
  if (!light) {
    glDisable(glLight);
    return;
  }
  glEnable(glLight);
  // Zero counts as not set and is replaced in the caller's light, so a light cannot be darkened
  // this way; a null light switches the number off.
  if (light->multiplier == 0) light->multiplier = 1;
  SetLightColor(glLight, GL_DIFFUSE, light->diffuse, light->multiplier);
  SetLightColor(glLight, GL_AMBIENT, light->ambient, light->multiplier);
  SetLightColor(glLight, GL_SPECULAR, light->specular, light->multiplier);
  double position[4];
  LightPosition(d, *light, position);
  const float glPosition[4] = {float(position[0]), float(position[1]), float(position[2]),
                               float(position[3])};
  // GL transforms the position by the modelview matrix current at this moment, so the camera has
  // to be set before its lights.
  glLightfv(glLight, GL_POSITION, glPosition);
  // Only a light carried by an object fades with distance or has a cone.
  const bool placed = light->lightObject != nullptr;
  if (placed && light->flags.attenuation)
    SetAttenuation(glLight, light->Kc, light->Kl, light->Kq);
  else
    SetAttenuation(glLight, 1, 0, 0);
  if (placed && light->flags.spot)
    SetSpot(glLight, *light);
  else
    ClearSpot(glLight);
}

// ---- Supersampled 3D passes ----

// An alpha display draws each 3D pass at twice its width and height and
// filters it down to four samples a pixel, so that edges reach the layered
// window with partial alpha. The pixel buffer's own multisampling does not
// give that everywhere: the software rasteriser behind Wine takes the 4-sample
// format and then resolves every pixel to all or none of its samples.
constexpr int samplesPerSide = 2;

GLuint NewRenderbuffer(GLenum format, int width, int height) {
  GLuint name = 0;
  gl.glGenRenderbuffers(1, &name);
  gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
  gl.glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
  gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  return name;
}

// Sizes both buffers at twice the display: 800 x 600 gets 1600 x 1200. They are kept in the record
// for later passes until a resize or the display's destruction.
bool MakeSupersample(const Display* d, OGLDisplay* record) {
  const int width = d->width * samplesPerSide, height = d->height * samplesPerSide;
  record->supersampleColor = NewRenderbuffer(GL_RGBA8, width, height);
  record->supersampleDepth = NewRenderbuffer(GL_DEPTH_COMPONENT24, width, height);
  gl.glGenFramebuffers(1, &record->supersampleFramebuffer);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, record->supersampleFramebuffer);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                               record->supersampleColor);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                               record->supersampleDepth);
  const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (complete) return true;
  ReleaseSupersample(record);
  // Set after ReleaseSupersample, which clears it. It keeps each later pass from trying and
  // logging again until a resize.
  record->supersampleRefused = true;
  return Refuse("OpenGL: no frame buffer to supersample in; 3D is drawn unfiltered\n");
}

// The surface's clip box, in the frame buffer's pixels while a pass draws
// there and back in the display's after it.
void ScaleScissor(int multiplier, int divisor) {
  // Multiplies before dividing, so shrinking exactly undoes the enlargement: (10, 20, 100, 50)
  // becomes (20, 40, 200, 100) and comes back.
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  glScissor(box[0] * multiplier / divisor, box[1] * multiplier / divisor,
            box[2] * multiplier / divisor, box[3] * multiplier / divisor);
}

// The pass starts from the colours the pixel buffer holds, each pixel copied
// to its four samples, and from a cleared depth buffer of its own: the pixel
// buffer's depth need not have the frame buffer's format, and a blit between
// depth buffers of two formats fails.
void BeginSupersampling(const Display* d, OGLDisplay* record) {
  if (!d->alphaBlend || record->supersampleRefused || !HasFramebuffers()) return;
  if (!record->supersampleFramebuffer && !MakeSupersample(d, record)) return;
  // Room for the read-back is made before the pass starts, so that EndSupersampling has nothing
  // left that could fail for want of memory.
  if (!GrowReadBuffer(record, d->width * samplesPerSide, d->height * samplesPerSide)) return;
  // Only the drawing side is bound yet; the blit must still read from the pixel buffer.
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, record->supersampleFramebuffer);
  // Comes before the blit, which the scissor box cuts as well: unscaled, it would let through only
  // part of the enlarged surface.
  ScaleScissor(samplesPerSide, 1);
  gl.glBlitFramebuffer(0, 0, d->width, d->height, 0, 0, d->width * samplesPerSide,
                       d->height * samplesPerSide, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, record->supersampleFramebuffer);
  // Clearing obeys the depth mask, which may be off from earlier drawing.
  glDepthMask(true);
  glClear(GL_DEPTH_BUFFER_BIT);
  record->supersampling = true;
}

// The four samples' average, each colour weighted by its sample's alpha so
// that a transparent sample adds no colour: the frame keeps straight colours.
uint AverageSamples(const uint samples[4]) {
  // For two opaque red samples and two fully transparent black ones, alpha is (510 + 2) / 4 = 128
  // and red is (130050 + 255) / 510 = 255. The edge becomes half transparent and stays pure red.
  uint alphaSum = 0;
  for (int k = 0; k < 4; k++) alphaSum += Channel(samples[k], 24);
  uint average = (alphaSum + 2) / 4 << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    uint weighted = 0, plain = 0;
    for (int k = 0; k < 4; k++) {
      weighted += Channel(samples[k], shift) * Channel(samples[k], 24);
      plain += Channel(samples[k], shift);
    }
    // With no alpha at all there are no weights to divide by, so the plain average is taken.
    const uint value = alphaSum ? (weighted + alphaSum / 2) / alphaSum : (plain + 2) / 4;
    average |= value << shift;
  }
  return average;
}

// In place: pixel k is written after its samples are read, and no sample of a
// later pixel lies at or before k.
void FilterDown(uint* pixels, int width, int height) {
  // For a display 2 wide a sample row has 4 entries: pixel (1, 1) averages entries 10, 11, 14 and
  // 15 and goes to entry 3.
  const int sampleRow = width * samplesPerSide;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const uint* top = pixels + (y * samplesPerSide) * sampleRow + x * samplesPerSide;
      const uint samples[4] = {top[0], top[1], top[sampleRow], top[sampleRow + 1]};
      pixels[y * width + x] = AverageSamples(samples);
    }
}

// Back into the pixel buffer: the filtered colours drawn over it as they are,
// unzoomed whatever a bitmap drawn before left. Depth testing, texturing and
// fog are off here.
void EndSupersampling(const Display* d, OGLDisplay* record) {
  if (!record->supersampling) return;
  record->supersampling = false;
  const int width = d->width, height = d->height;
  PackRows(width * samplesPerSide);
  glReadPixels(0, 0, width * samplesPerSide, height * samplesPerSide, GL_BGRA, GL_UNSIGNED_BYTE,
               record->readBuffer);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Back to display pixels before drawing, as glDrawPixels is cut by the scissor box. That also
  // holds back the area outside the clip box, which the pass did not fill.
  ScaleScissor(1, samplesPerSide);
  auto* pixels = reinterpret_cast<uint*>(record->readBuffer);
  FilterDown(pixels, width, height);
  // The averaged colours must replace those in the pixel buffer, alpha included, and blending
  // would mix the two. EndCamera turns it on again.
  glDisable(GL_BLEND);
  // Sets the position in window pixels, whatever the matrices are; those of the 3D pass are still
  // loaded here.
  gl.glWindowPos2i(0, 0);
  glPixelZoom(1, 1);
  glDrawPixels(width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
}

// ---- Camera and transforms ----

// The standard pick matrix for the selection rectangle within the viewport.
void LoadPickMatrix(const Display* d, const Surface* s, const GLint viewport[4]) {
  // Enlarges the pick rectangle to fill the whole viewport: with a viewport 800 wide and pickW of
  // 4, x is scaled by 200. BeginCamera multiplies the frustum onto it, so only what lies inside
  // the rectangle survives clipping.
  const Display3D& state = *d->display3D;
  const double x = s->offset.x + state.pickX;
  const double y = d->height - (s->offset.y + state.pickY) - 1;
  double pick[16] = {};
  pick[0] = viewport[2] / state.pickW;
  pick[5] = viewport[3] / state.pickH;
  pick[10] = 1;
  pick[12] = (viewport[2] + 2 * (viewport[0] - x)) / state.pickW;
  pick[13] = (viewport[3] + 2 * (viewport[1] - y)) / state.pickH;
  pick[15] = 1;
  glLoadMatrixd(pick);
}

// A pass that collects hits draws nothing, so it is not supersampled.
int BeginSamples(Display* d, bool hadCamera) {
  OGLDisplay* record = DisplayOf(d);
  if (!record) return 1;
  if (!hadCamera && !CollectingHits(d)) BeginSupersampling(d, record);
  // supersampling stays true until EndCamera, so a second camera within the same pass gets the
  // doubled viewport too.
  return record->supersampling ? samplesPerSide : 1;
}

void BeginCamera(Display* d, Surface* s, const Camera& camera, bool hadCamera) {
  const double left = s->offset.x + s->box.left, top = s->offset.y + s->box.top;
  const double right = s->offset.x + s->box.right, bottom = s->offset.y + s->box.bottom;
  const double originX = s->offset.x + camera.origin.x, originY = s->offset.y + camera.origin.y;
  // Counted from the bottom left as GL wants, with both edges of the box included.
  const GLint viewport[4] = {GLint(left), GLint(d->height - bottom - 1), GLint(right - left + 1),
                             GLint(bottom - top + 1)};
  const int scale = BeginSamples(d, hadCamera);
  glViewport(viewport[0] * scale, viewport[1] * scale, viewport[2] * scale, viewport[3] * scale);
  // A camera that replaces another reuses the matrices already saved; pushing again would leave
  // EndCamera's single pops short. On the first camera the projection matrix is already current,
  // so it can be pushed directly.
  if (hadCamera)
    glMatrixMode(GL_PROJECTION);
  else
    glPushMatrix();
  if (CollectingHits(d))
    LoadPickMatrix(d, s, viewport);
  else
    glLoadIdentity();
  // The edges of the clip box, measured from the camera's origin, are projected onto the near
  // plane. With left 0, originX 320, focalX 400 and zMin 1, the left edge is at -0.8. An origin
  // off the centre gives a skewed frustum.
  const double zMin = camera.zMin;
  // The bottom argument is the larger: y grows downwards as in 2D drawing.
  glFrustum(zMin * (left - originX) / camera.focalX, zMin * (right - originX) / camera.focalX,
            zMin * (bottom - originY) / camera.focalY, zMin * (top - originY) / camera.focalY,
            zMin, camera.zMax);
  glDisable(GL_BLEND);
  glMatrixMode(GL_MODELVIEW);
  if (!hadCamera) glPushMatrix();
  glLoadIdentity();
  glScalef(1, 1, -1);
  // Object positions already have the camera's position taken off by SetTransform and
  // PlaceRelativeToCamera.
  glMultMatrixd(camera.viewMatrix.array);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glDepthMask(true);
  // Kept in step with the mask, so that Clear does not switch it off after clearing.
  if (OGLDisplay* record = DisplayOf(d)) record->depthWrite = true;
  glEnable(GL_MULTISAMPLE);
}

// Back to the 2D set-up; the depth mask itself is left as it is.
void EndCamera(Display* d) {
  OGLDisplay* record = DisplayOf(d);
  if (record) record->depthWrite = false;
  glViewport(0, 0, d->width, d->height);
  // Comes before EndSupersampling, whose glDrawPixels would otherwise be depth-tested, textured
  // and fogged.
  for (GLenum capability : {GL_CULL_FACE, GL_DEPTH_TEST, GL_LIGHTING, GL_FOG, GL_TEXTURE_2D})
    glDisable(capability);
  if (record) EndSupersampling(d, record);
  glShadeModel(GL_FLAT);
  glEnable(GL_BLEND);
  glDisable(GL_MULTISAMPLE);
  // Modelview first, then projection: this undoes the pushes of BeginCamera and leaves the
  // projection matrix current, as SetProjection and the pixel shifts expect.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
}

void SetCamera(Display* d, Surface* s, Camera* camera) {
  // Reads the camera of the previous call, so display3D->camera must still hold the old value
  // here. From it follows whether this call starts a pass, changes its camera or ends it.
  const bool hadCamera = d->display3D && d->display3D->camera;
  if (camera)
    BeginCamera(d, s, *camera, hadCamera);
  else if (hadCamera)
    EndCamera(d);
  if (BindsBuffers()) gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

// Inside a pass the modelview matrix is current, so this saves the transform that the next
// SetTransform multiplies onto.
void PushMatrix(Display*) { glPushMatrix(); }

void PopMatrix(Display*, bool) { glPopMatrix(); }

// Large world coordinates stay exact: the translation goes first, in double
// precision and relative to the camera.
void SetTransform(Display* d, const Matrix* matrix, bool viewSpace, bool useCamera) {
  // A view-space matrix replaces the modelview matrix with its z flip and ignores the camera;
  // otherwise the matrix is multiplied onto the current one.
  if (viewSpace) {
    glLoadIdentity();
    glScalef(1, 1, -1);
    glMultMatrixd(matrix->array);
    return;
  }
  const Camera* camera = useCamera && d->display3D ? d->display3D->camera : nullptr;
  const Vector3D origin = camera ? camera->cPosition : Vector3D{0, 0, 0};
  // An object at x = 1000000.25 seen by a camera at 1000000 is moved by 0.25, a number that single
  // precision inside GL can hold without loss.
  glTranslated(matrix->array[12] - origin.x, matrix->array[13] - origin.y,
               matrix->array[14] - origin.z);
  Matrix rotation = *matrix;
  // The translation has already been applied, so it is taken out of the copy to keep it from
  // counting twice.
  rotation.array[12] = rotation.array[13] = rotation.array[14] = 0;
  glMultMatrixd(rotation.array);
}

// ---- Registration ----

#define OVRIN_GL_FILLED_OPERATIONS(FILL) \
  FILL(CreateDisplaySystem)              \
  FILL(DestroyDisplaySystem)             \
  FILL(CreateDisplay)                    \
  FILL(DestroyDisplay)                   \
  FILL(DisplaySize)                      \
  FILL(DisplayPosition)                  \
  FILL(Update)                           \
  FILL(AllocateBitmap)                   \
  FILL(FreeBitmap)                       \
  FILL(LockSystem)                       \
  FILL(UnlockSystem)                     \
  FILL(Lock)                             \
  FILL(Unlock)                           \
  FILL(GetSurface)                       \
  FILL(GetBitmapSurface)                 \
  FILL(ReleaseSurface)                   \
  FILL(Clip)                             \
  FILL(GrabScreen)                       \
  FILL(ConvertBitmap)                    \
  FILL(MakeDDBitmap)                     \
  FILL(LoadFont)                         \
  FILL(UnloadFont)                       \
  FILL(SetForeground)                    \
  FILL(SetBackground)                    \
  FILL(LineStipple)                      \
  FILL(GetPixel)                         \
  FILL(PutPixel)                         \
  FILL(DrawLine)                         \
  FILL(Rectangle)                        \
  FILL(Area)                             \
  FILL(Clear)                            \
  FILL(Blit)                             \
  FILL(Stretch)                          \
  FILL(Filter)                           \
  FILL(BlitDI)                           \
  FILL(StretchDI)                        \
  FILL(FilterDI)                         \
  FILL(TextFont)                         \
  FILL(TextOpacity)                      \
  FILL(WriteText)                        \
  FILL(TextExtent)                       \
  FILL(FontExtent)                       \
  FILL(DrawingChar)                      \
  FILL(SetRenderState)                   \
  FILL(SetLight)                         \
  FILL(SetCamera)                        \
  FILL(AllocateMesh)                     \
  FILL(FreeMesh)                         \
  FILL(LockMesh)                         \
  FILL(UnlockMesh)                       \
  FILL(AllocateIndices)                  \
  FILL(FreeIndices)                      \
  FILL(LockIndices)                      \
  FILL(UnlockIndices)                    \
  FILL(SelectMesh)                       \
  FILL(ApplyMaterial)                    \
  FILL(DrawPrimitives)                   \
  FILL(PushMatrix)                       \
  FILL(PopMatrix)                        \
  FILL(SetTransform)

// Stores each function in the field of the same name, so a new operation needs both its function
// and a line in the list. Operations not listed keep whatever a fresh DisplayDriverBodies holds.
DisplayDriverBodies OpenGLBodies() {
  DisplayDriverBodies bodies;
#define OVRIN_GL_FILL(name) bodies.name = name;
  OVRIN_GL_FILLED_OPERATIONS(OVRIN_GL_FILL)
#undef OVRIN_GL_FILL
  return bodies;
}

}  // namespace

}  // namespace ovrin::gfx::drivers

using namespace ovrin::com;

void RegisterModule_OpenGLDisplayDriver(Module* module) {
  using namespace ovrin::gfx::drivers;
  using namespace ovrin::gfx;
  // Sets class_OpenGLDisplayDriver through its address, and with it the value that marks a bitmap
  // as this driver's texture.
  DeclareDisplayDriver(&class_OpenGLDisplayDriver, "ovrin::gfx::drivers::OpenGLDisplayDriver",
                       "OpenGL", OpenGLBodies(), module);
  // The records are plain memory from NewRecord with no object head, and are declared as such.
  DeclareRecord<OGLSystem>(noHeadClass, "ovrin::gfx::drivers::OGLSystem", module, "",
                           privateAccess);
  DeclareRecord<OGLDisplay>(noHeadClass, "ovrin::gfx::drivers::OGLDisplay", module, "",
                            privateAccess);
  DeclareRecord<OGLSurface>(noHeadClass, "ovrin::gfx::drivers::OGLSurface", module, "",
                            privateAccess);
  DeclareRecord<OGLMesh>(noHeadClass, "ovrin::gfx::drivers::OGLMesh", module, "", privateAccess);
  DeclareRecord<OGLIndices>(noHeadClass, "ovrin::gfx::drivers::OGLIndices", module, "",
                            privateAccess);
}

void UnregisterModule_OpenGLDisplayDriver(Module* module) {
  // The pointer is cleared only when the module belongs to the program; otherwise it keeps its
  // value.
  if (BelongsToProgram(module)) ovrin::gfx::drivers::class_OpenGLDisplayDriver = nullptr;
}
