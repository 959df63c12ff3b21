// The display driver "OpenGL": fixed-function OpenGL 1.1 through WGL, with
// buffer objects, compiled vertex arrays, multisampled pixel formats and
// pixel buffers where the implementation offers them.
//
// A display system owns a hidden window and the context every display's
// context shares its textures and buffers with. A window display draws into
// its window's double buffer; a display with per-pixel alpha draws into a
// pixel buffer that Update reads back into a DIB section and hands to the
// layered window, its colours premultiplied by their alpha; its 3D passes are
// drawn at twice its size and filtered down, so that their edges reach the
// window with partial alpha. Context currency follows the locks: the system's context
// while the display system is locked, the display's while it is locked for
// rendering, none outside.
//
// Bitmaps this driver owns are textures: their `picture` holds the texture
// name, never pixels. Text comes from the software driver's font engine,
// whose glyph packs become nearest-filtered textures drawn glyph by glyph.
#pragma once

// Before windows.h, whose macros would rename three of its functions.
#include "sys/System.h"

#include <windows.h>

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/Display.h"
#include "gfx/forward.h"

namespace ovrin::gfx::drivers {

// Textures are at most this many pixels on a side.
constexpr int maxTextureSide = 1024;

// One per display system, in its driverData.
struct OGLSystem {
  PIXELFORMATDESCRIPTOR pfd;  // as described for `format`; reused for every SetPixelFormat
  int format;                 // given to the display windows
  HDC hdc;                    // of the hidden window
  HGLRC glContext;            // shares its lists with every display context
  HWND hwnd;                  // the hidden window
  bool32 loadingFont;         // the next texture made is a nearest-filtered glyph pack
};

OVRIN_ASSERT_LAYOUT(sizeof(PIXELFORMATDESCRIPTOR) == 40 && offsetof(OGLSystem, format) == 40 &&
                        offsetof(OGLSystem, hwnd) == 52 && sizeof(OGLSystem) == 60,
                    "OGLSystem fields in order");

// One per display, in its driverData.
struct OGLDisplay {
  HDC hdc;  // the window's, or the pixel buffer's on an alpha display
  HGLRC glContext;
  // Alpha displays: the 32-bit DIB section the frame is read back into.
  HBITMAP memoryBitmap;
  HDC memoryDC;  // holds memoryBitmap
  void* picture;  // memoryBitmap's bits, rows bottom-up
  int stride;     // of picture, in pixels
  HANDLE pbuffer;
  byte* readBuffer;  // GrabScreen's scratch, width x height x 4 bytes or more; only grows
  int readBufferHeight;
  int readBufferWidth;
  bool32 depthWrite;
  int x;  // screen position of the window's content, where the layered window goes
  int y;
  // Alpha displays: the frame buffer of twice the display's width and height
  // that each 3D pass draws into and is filtered down from. Names are 0 until
  // the first pass and again after each resize.
  uint supersampleFramebuffer;
  uint supersampleColor;
  uint supersampleDepth;
  bool32 supersampling;       // a 3D pass is drawing into it
  bool32 supersampleRefused;  // none could be made at this size; passes draw unfiltered
};

OVRIN_ASSERT_LAYOUT(offsetof(OGLDisplay, picture) == 16 && offsetof(OGLDisplay, readBuffer) == 28 &&
                        offsetof(OGLDisplay, depthWrite) == 40 &&
                        offsetof(OGLDisplay, supersampleFramebuffer) == 52 &&
                        sizeof(OGLDisplay) == 72,
                    "OGLDisplay fields in order");

// One per surface, in its driverData.
struct OGLSurface {
  Font* font;  // first, where the software driver's TextFont stores it
  bool32 opaque;
  float foreground[4];  // red, green, blue, alpha in 0..1
  float background[4];
  float bitmapMult[4];  // what texture bitmaps are modulated with
  bool32 writingText;   // Blit leaves texture and colour to WriteText
};

OVRIN_ASSERT_LAYOUT(offsetof(OGLSurface, foreground) == 8 &&
                        offsetof(OGLSurface, bitmapMult) == 40 && sizeof(OGLSurface) == 60,
                    "OGLSurface fields in order");

// A mesh's buffer objects, in its driverData; 0 names none. The arrays
// themselves stay in the mesh, in system memory.
struct OGLMesh {
  uint vertices;
  uint normals;
  uint texCoords;
  uint texCoords2;  // never made, only deleted
};

static_assert(sizeof(OGLMesh) == 16, "OGLMesh is four buffer names");

// The handle AllocateIndices gives out.
struct OGLIndices {
  void* indices;  // 16-bit or 32-bit entries in system memory
  uint buffer;    // 0 without buffer objects
  int nIndices;
};

static_assert(sizeof(OGLIndices) == 12, "OGLIndices is three 32-bit fields");

extern com::Class* class_OpenGLDisplayDriver;

}  // namespace ovrin::gfx::drivers

