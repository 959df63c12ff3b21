// The OpenGL driver on real WGL: scenes drawn into a real window and into a
// per-pixel-alpha window on the X display, read back with glReadPixels or
// from the DIB section the layered window is given; textures, the drawing
// walk of the 3D engine, and what the driver does with bad input.
#include <gtest/gtest.h>

#include "gfx/drivers/OpenGLDisplayDriver.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

#include "com/instance.h"
#include "com/memory.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Display3D.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Object.h"
#include "gfx3D/meshes/Sphere.h"
#include "sys/System.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gfx;
using ovrin::gfx::drivers::OGLDisplay;
using ovrin::gfx::drivers::OGLSystem;
using ovrin::gfx3D::PrimitiveSingle;

namespace {

constexpr uint red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;
constexpr uint clearBlack = 0x00000000;

// The runtime module loaded once for the whole program, as the program does.
class Runtime : public ::testing::Environment {
 public:
  void SetUp() override {
    app = __ovrin_COM_Initialize(true, 0, nullptr);
    oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
    SetLoggingMode(sys::buffer, nullptr);
  }
  void TearDown() override { oInstance_DecRef(app); }

 private:
  Application* app = nullptr;
};

const auto* const runtime = ::testing::AddGlobalTestEnvironment(new Runtime);

std::string TakeLog() {
  std::string text = sys::systemState.errorBuffer ? sys::systemState.errorBuffer : "";
  if (sys::systemState.errorBuffer) sys::systemState.errorBuffer[0] = 0;
  return text;
}

HWND MakeWindow(int width, int height, bool layered) {
  HWND window = CreateWindowExA(layered ? WS_EX_LAYERED | WS_EX_TOPMOST : 0, "static", nullptr,
                                WS_POPUP | WS_VISIBLE, 20, 30, width, height, nullptr, nullptr,
                                nullptr, nullptr);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  return window;
}

// Windows that stay for the whole program, resized for each test: with no
// window manager on the X display, taking a shown window away costs seconds.
HWND SharedWindow(int width, int height, bool layered) {
  static HWND windows[2];
  HWND& window = windows[layered];
  if (!window) window = MakeWindow(width, height, layered);
  SetWindowPos(window, nullptr, 20, 30, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  return window;
}

// A display system on "OpenGL" and one display on a window of its own.
class OpenGLTest : public ::testing::Test {
 protected:
  DisplaySystem* system = nullptr;
  Display* display = nullptr;
  HWND window = nullptr;

  void SetUp() override {
    system = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
    oInstance_IncRef(system);
    ASSERT_TRUE(system->Create("OpenGL", nullptr, false)) << TakeLog();
    TakeLog();
  }

  void TearDown() override {
    if (display) oInstance_DecRef(display);
    oInstance_DecRef(system);
  }

  // Created, sized and locked for rendering; false when any step fails.
  bool Open(int width, int height, bool alpha) {
    window = SharedWindow(width, height, alpha);
    display = static_cast<Display*>(oInstance_New(class_Display));
    oInstance_IncRef(display);
    display->SetAlphaBlend(alpha);
    return display->Create(system, window) && display->Resize(width, height);
  }

  OGLDisplay* Record() const { return static_cast<OGLDisplay*>(display->driverData); }

  // 0xAARRGGBB of the frame being drawn, y from the top.
  uint FramePixel(int x, int y) const {
    uint pixel = 0;
    glReadPixels(x, display->height - 1 - y, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
  }

  // 0xAARRGGBB of the DIB section an alpha display last presented.
  uint PresentedPixel(int x, int y) const {
    const auto* rows = static_cast<const uint*>(Record()->picture);
    return rows[(display->height - 1 - y) * Record()->stride + x];
  }

  Surface* WholeSurface() { return display->GetSurface(0, 0, nullptr); }
};

// ---- Contexts and presentation ----

TEST_F(OpenGLTest, ContextCurrencyFollowsTheLocks) {
  ASSERT_TRUE(Open(32, 24, false)) << TakeLog();
  const auto* systemRecord = static_cast<OGLSystem*>(system->driverData);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  ASSERT_TRUE(display->Lock(true));
  EXPECT_EQ(wglGetCurrentContext(), Record()->glContext);
  display->Unlock();
  EXPECT_EQ(wglGetCurrentContext(), nullptr);

  // A nested display lock inside a system lock: unlocking the display
  // returns to the system's context, not to none.
  ASSERT_TRUE(system->Lock());
  ASSERT_TRUE(display->Lock(true));
  display->Unlock();
  EXPECT_EQ(wglGetCurrentContext(), systemRecord->glContext);
  system->Unlock();
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_TRUE(system->flags.alpha && system->flags.flipping);
  EXPECT_EQ(system->pixelFormat, pixelFormat888);
}

TEST_F(OpenGLTest, MultisampledFormatIsChosenForTheWindows) {
  const auto* systemRecord = static_cast<OGLSystem*>(system->driverData);
  ASSERT_TRUE(Open(16, 16, false));
  ASSERT_TRUE(display->Lock(true));
  GLint sampleBuffers = 0, samples = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
  glGetIntegerv(GL_SAMPLES, &samples);
  display->Unlock();
  EXPECT_GT(systemRecord->format, 0);
  EXPECT_EQ(sampleBuffers, 1);
  EXPECT_EQ(samples, 4);
}

// 2D primitives land on exact pixels: the last pixel of straight lines is
// drawn, rectangles and areas include both corners, and the surface's clip
// box stops everything at its edges.
TEST_F(OpenGLTest, PrimitivesLandOnExactPixels) {
  ASSERT_TRUE(Open(64, 48, false)) << TakeLog();
  ASSERT_TRUE(display->Lock(true));
  Surface* surface = WholeSurface();
  ASSERT_NE(surface, nullptr);
  surface->SetBackground({blue});
  surface->Clear(colorAndDepth);
  surface->SetForeground({red});
  surface->PutPixel(3, 4);
  surface->DrawLine(10, 10, 20, 10);
  surface->DrawLine(30, 5, 30, 9);
  surface->DrawLine(5, 20, 5, 20);
  surface->Rectangle(40, 20, 45, 25);
  surface->SetBackground({green});
  surface->Area(50, 2, 52, 4);
  const struct {
    int x, y;
    uint expected;
  } pixels[] = {
      {3, 4, red},    {2, 4, blue},   {10, 10, red},  {20, 10, red},  {21, 10, blue},
      {9, 10, blue},  {30, 5, red},   {30, 9, red},   {30, 10, blue}, {5, 20, red},
      {40, 20, red},  {45, 25, red},  {45, 20, red},  {40, 25, red},  {42, 22, blue},
      {50, 2, green}, {52, 4, green}, {53, 4, blue},  {52, 5, blue},  {0, 0, blue},
  };
  for (const auto& pixel : pixels)
    EXPECT_EQ(FramePixel(pixel.x, pixel.y), pixel.expected) << pixel.x << "," << pixel.y;

  // A surface at (8, 8) clipped to 4 x 4 pixels of its own coordinates.
  oInstance_DecRef(surface);
  const sys::Box clip = {0, 0, 3, 3};
  surface = display->GetSurface(8, 30, &clip);
  surface->SetBackground({white});
  surface->Area(-5, -5, 20, 20);
  oInstance_DecRef(surface);
  EXPECT_EQ(FramePixel(8, 30), white);
  EXPECT_EQ(FramePixel(11, 33), white);
  EXPECT_EQ(FramePixel(12, 33), blue);
  EXPECT_EQ(FramePixel(7, 30), blue);
  display->Update(nullptr);
  display->Unlock();
  EXPECT_EQ(TakeLog(), "");
}

// Only the drawing shows on the desktop: the DIB the layered window gets
// holds alpha 0 everywhere else.
TEST_F(OpenGLTest, AlphaDisplayPresentsTransparentBackground) {
  ASSERT_TRUE(Open(40, 30, true)) << TakeLog();
  display->Position(100, 120);
  ASSERT_TRUE(display->Lock(true));
  Surface* surface = WholeSurface();
  surface->SetBackground({clearBlack});
  surface->Clear(colorAndDepth);
  surface->SetBackground({red});
  surface->Area(10, 5, 19, 14);
  oInstance_DecRef(surface);
  display->Update(nullptr);
  display->Unlock();
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(PresentedPixel(10, 5), red);
  EXPECT_EQ(PresentedPixel(19, 14), red);
  for (const auto& corner : {std::pair{0, 0}, {39, 29}, {9, 5}, {20, 14}, {10, 15}})
    EXPECT_EQ(PresentedPixel(corner.first, corner.second) >> 24, 0u)
        << corner.first << "," << corner.second;
  RECT placed;
  GetWindowRect(window, &placed);
  EXPECT_EQ(placed.left, 100);
  EXPECT_EQ(placed.top, 120);
  // And the screen shows it there.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, 110, 125), RGB(255, 0, 0));
  ReleaseDC(nullptr, screen);
}

// The layered window takes colours premultiplied by their alpha; the frame
// itself keeps them straight.
TEST_F(OpenGLTest, AlphaDisplayPresentsPremultipliedColours) {
  ASSERT_TRUE(Open(40, 10, true)) << TakeLog();
  const struct {
    uint drawn, presented;
  } cases[] = {{0x80FF8040, 0x80804020}, {0x01FFFFFF, 0x01010101}, {0x00FF00FF, 0x00000000},
               {0xFF123456, 0xFF123456}};
  ASSERT_TRUE(display->Lock(true));
  Surface* surface = WholeSurface();
  surface->SetBackground({clearBlack});
  surface->Clear(colorAndDepth);
  display->SetBlend(false);
  for (int k = 0; k < 4; k++) {
    surface->SetBackground({cases[k].drawn});
    surface->Area(10 * k, 0, 10 * k + 9, 9);
  }
  oInstance_DecRef(surface);
  display->Update(nullptr);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(FramePixel(10 * k + 5, 5), cases[k].drawn) << k;
    EXPECT_EQ(PresentedPixel(10 * k + 5, 5), cases[k].presented) << k;
  }
  display->Unlock();
}

// Each resize makes a new pixel buffer and context of the new size, and the
// context starts initialised: the 2D projection of the new size is set up
// in it, not in whatever context happened to be current.
TEST_F(OpenGLTest, AlphaDisplayResizeSetsUpItsOwnContext) {
  ASSERT_TRUE(Open(20, 20, true)) << TakeLog();
  const HANDLE firstBuffer = Record()->pbuffer;
  ASSERT_TRUE(display->Resize(20, 20));
  EXPECT_NE(Record()->pbuffer, nullptr);
  EXPECT_NE(Record()->pbuffer, firstBuffer);
  ASSERT_TRUE(display->Resize(50, 10));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  ASSERT_TRUE(display->Lock(true));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 50);
  EXPECT_EQ(viewport[3], 10);
  Surface* surface = WholeSurface();
  surface->SetForeground({green});
  surface->PutPixel(49, 9);
  oInstance_DecRef(surface);
  EXPECT_EQ(FramePixel(49, 9), green);
  display->Unlock();
}

// Each render-state property reaches the display's context as GL state.
TEST_F(OpenGLTest, RenderStatesSetTheirGLState) {
  ASSERT_TRUE(Open(16, 16, false));
  ASSERT_TRUE(display->Lock(true));
  auto integer = [](GLenum which) {
    GLint values[4] = {};
    glGetIntegerv(which, values);
    return values[0];
  };
  auto real = [](GLenum which, int index) {
    GLfloat values[4] = {};
    glGetFloatv(which, values);
    return values[index];
  };
  display->SetFillMode(wireframe);
  EXPECT_EQ(integer(GL_POLYGON_MODE), GL_LINE);
  display->SetFillMode(solid);
  EXPECT_EQ(integer(GL_POLYGON_MODE), GL_FILL);
  display->SetDepthWrite(false);
  EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_FALSE);
  EXPECT_FALSE(Record()->depthWrite);
  display->SetFogDensity(0.5f);
  EXPECT_EQ(real(GL_FOG_DENSITY, 0), 0.5f);
  display->SetFogColor(Color::FromRGB(255, 0, 51));
  EXPECT_FLOAT_EQ(real(GL_FOG_COLOR, 2), 0.2f);
  display->SetAmbient(Color::FromRGB(0, 102, 0));
  EXPECT_FLOAT_EQ(real(GL_LIGHT_MODEL_AMBIENT, 1), 0.4f);
  display->SetBlend(false);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  display->SetAntiAlias(true);
  EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
  display->SetAlphaWrite(false);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && !mask[3]);
  display->SetAlphaWrite(true);
  display->SetDepthTest(true);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

  // Clearing the depth buffer while depth writes are off still clears it,
  // and leaves them off.
  Surface* surface = WholeSurface();
  glDepthMask(true);
  glClearDepth(0.25);
  glClear(GL_DEPTH_BUFFER_BIT);
  glClearDepth(1);
  display->SetDepthWrite(false);
  surface->Clear(depthBuffer);
  oInstance_DecRef(surface);
  float depth = 0;
  glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(depth, 1.0f);
  EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_FALSE);
  display->Unlock();
}

// ---- Screen grabs ----

TEST_F(OpenGLTest, GrabLargerThanTheDisplayIsClipped) {
  ASSERT_TRUE(Open(16, 12, false));
  ASSERT_TRUE(display->Lock(true));
  Surface* surface = WholeSurface();
  surface->SetBackground({blue});
  surface->Clear(colorBuffer);
  surface->SetForeground({red});
  surface->PutPixel(15, 11);
  surface->PutPixel(2, 3);
  oInstance_DecRef(surface);
  auto* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  ASSERT_TRUE(display->Grab(bitmap, 2, 3, 40, 30));
  display->Unlock();
  ASSERT_EQ(bitmap->width, 40);
  const auto* pixels = reinterpret_cast<const uint*>(bitmap->picture);
  EXPECT_EQ(pixels[0] & 0xFFFFFF, red & 0xFFFFFF);
  EXPECT_EQ(pixels[8 * bitmap->stride + 13] & 0xFFFFFF, red & 0xFFFFFF);
  EXPECT_EQ(pixels[1] & 0xFFFFFF, blue & 0xFFFFFF);
  EXPECT_EQ(pixels[8 * bitmap->stride + 14], 0u);
  EXPECT_EQ(pixels[29 * bitmap->stride + 39], 0u);
  bitmap->Free();
  oInstance_DecRef(bitmap);
}

// ---- Bitmaps as textures ----

Bitmap* MakeBitmap(int width, int height, const std::vector<uint>& pixels) {
  auto* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  EXPECT_TRUE(bitmap->Allocate(nullptr, width, height, width, pixelFormat888, false));
  memcpy(bitmap->picture, pixels.data(), pixels.size() * 4);
  return bitmap;
}

uint TextureSize(GLenum parameter, int level = 0) {
  GLint value = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, parameter, &value);
  return uint(value);
}

TEST_F(OpenGLTest, TexturedBitmapDrawsItsPixels) {
  ASSERT_TRUE(Open(32, 32, false));
  ASSERT_TRUE(display->Lock(true));
  Bitmap* bitmap = MakeBitmap(2, 2, {red, green, blue, white});
  ASSERT_TRUE(bitmap->MakeDD(system)) << TakeLog();
  EXPECT_EQ(bitmap->driver, drivers::class_OpenGLDisplayDriver);
  Surface* surface = WholeSurface();
  surface->SetBackground({clearBlack});
  surface->Clear(colorBuffer);
  surface->Stretch(bitmap, 4, 4, 0, 0, 8, 8, 2, 2);
  surface->Blit(bitmap, 20, 20, 0, 0, 2, -2);
  oInstance_DecRef(surface);
  EXPECT_EQ(FramePixel(4, 4), red);
  EXPECT_EQ(FramePixel(11, 4), green);
  EXPECT_EQ(FramePixel(4, 11), blue);
  EXPECT_EQ(FramePixel(11, 11), white);
  EXPECT_EQ(FramePixel(12, 12) >> 24, 0u);
  // Upside down, in the same place.
  EXPECT_EQ(FramePixel(20, 20), blue);
  EXPECT_EQ(FramePixel(21, 21), green);
  bitmap->Free();
  oInstance_DecRef(bitmap);
  display->Unlock();
}

TEST_F(OpenGLTest, TextureSidesArePowersOfTwoUpTo1024) {
  ASSERT_TRUE(Open(16, 16, false));
  ASSERT_TRUE(display->Lock(true));
  const struct {
    int width, height;
    uint textureWidth, textureHeight;
  } cases[] = {{1000, 3, 1024, 4}, {2000, 1, 1024, 1}, {1, 1, 1, 1}, {5, 9, 8, 16}};
  for (const auto& sizes : cases) {
    Bitmap* bitmap = MakeBitmap(sizes.width, sizes.height,
                                std::vector<uint>(size_t(sizes.width) * sizes.height, green));
    ASSERT_TRUE(bitmap->MakeDD(system)) << sizes.width << " " << TakeLog();
    EXPECT_EQ(bitmap->width, sizes.width);
    EXPECT_EQ(bitmap->height, sizes.height);
    EXPECT_EQ(TextureSize(GL_TEXTURE_WIDTH), sizes.textureWidth);
    EXPECT_EQ(TextureSize(GL_TEXTURE_HEIGHT), sizes.textureHeight);
    bitmap->Free();
    oInstance_DecRef(bitmap);
  }
  // The whole of a 1000 x 3 bitmap maps onto its own size, filtered from
  // its pixels.
  Bitmap* wide = MakeBitmap(1000, 3, std::vector<uint>(3000, red));
  ASSERT_TRUE(wide->MakeDD(system));
  Surface* surface = WholeSurface();
  surface->Stretch(wide, 0, 0, 0, 0, 16, 16, 1000, 3);
  oInstance_DecRef(surface);
  EXPECT_EQ(FramePixel(0, 0), red);
  EXPECT_EQ(FramePixel(15, 15), red);
  wide->Free();
  oInstance_DecRef(wide);

  Bitmap* small = MakeBitmap(4, 1, {red, red, blue, blue});
  ASSERT_TRUE(small->MakeMipMaps(system));
  EXPECT_EQ(TextureSize(GL_TEXTURE_WIDTH, 1), 2u);
  EXPECT_EQ(TextureSize(GL_TEXTURE_WIDTH, 2), 1u);
  EXPECT_EQ(TextureSize(GL_TEXTURE_HEIGHT, 2), 1u);
  small->Free();
  oInstance_DecRef(small);
  display->Unlock();
}

// A software bitmap's `picture` is a pixel pointer: the driver draws its
// pixels and never binds the pointer as a texture name; freeing it frees its
// pixels through its own driver.
TEST_F(OpenGLTest, SoftwareBitmapIsNeverBoundAsTexture) {
  ASSERT_TRUE(Open(16, 16, false));
  ASSERT_TRUE(display->Lock(true));
  Bitmap* pixels = MakeBitmap(2, 1, {red, green});
  Surface* surface = WholeSurface();
  displayDriver_Blit.OfClass(system->driver, display, surface, pixels, 3, 3, 0, 0, 2, 1);
  displayDriver_FreeBitmap.OfClass(system->driver, system, pixels);
  EXPECT_EQ(pixels->picture, nullptr);
  oInstance_DecRef(surface);
  EXPECT_EQ(FramePixel(3, 3), red);
  EXPECT_EQ(FramePixel(4, 3), green);
  oInstance_DecRef(pixels);
  display->Unlock();
}

// Each array goes into its own buffer object, and only the arrays asked for:
// no flags means every array of the mesh.
TEST_F(OpenGLTest, UnlockUploadsTheArraysAskedFor) {
  ASSERT_TRUE(Open(16, 16, false));
  ASSERT_TRUE(system->Lock());
  const auto vertices = gfx3D::MeshFeatures::FromBits(1),
             normals = gfx3D::MeshFeatures::FromBits(2);
  gfx3D::Mesh mesh = {};
  ASSERT_TRUE(mesh.Allocate(gfx3D::MeshFeatures::FromBits(3), 10, system));
  const auto* buffers = static_cast<const drivers::OGLMesh*>(mesh.driverData);
  ASSERT_NE(buffers->vertices, 0u);
  ASSERT_NE(buffers->normals, 0u);
  auto bytes = [](uint buffer) {
    auto bind = reinterpret_cast<PFNGLBINDBUFFERARBPROC>(wglGetProcAddress("glBindBufferARB"));
    auto query = reinterpret_cast<PFNGLGETBUFFERPARAMETERIVARBPROC>(
        wglGetProcAddress("glGetBufferParameterivARB"));
    GLint size = 0;
    bind(GL_ARRAY_BUFFER_ARB, buffer);
    query(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
    bind(GL_ARRAY_BUFFER_ARB, 0);
    return size;
  };
  mesh.Unlock(normals);
  EXPECT_EQ(bytes(buffers->normals), 120);
  EXPECT_EQ(bytes(buffers->vertices), 0);
  mesh.Unlock(gfx3D::MeshFeatures{});
  EXPECT_EQ(bytes(buffers->vertices), 120);
  mesh.Free(vertices);
  EXPECT_EQ(mesh.vertices, nullptr);
  EXPECT_NE(mesh.normals, nullptr);
  mesh.Free(gfx3D::MeshFeatures{});
  EXPECT_EQ(mesh.driverData, nullptr);
  system->Unlock();
}

// A material's base map textures a mesh only when it is this driver's
// texture and the mesh has texture coordinates.
TEST_F(OpenGLTest, BaseMapTexturesOnlyWhatItCan) {
  ASSERT_TRUE(Open(16, 16, false));
  ASSERT_TRUE(display->Lock(true));
  Bitmap* texture = MakeBitmap(2, 2, {red, red, red, red});
  ASSERT_TRUE(texture->MakeDD(system));
  Bitmap* pixels = MakeBitmap(2, 2, {red, red, red, red});
  gfx3D::Mesh textured = {}, plain = {};
  textured.flags = gfx3D::MeshFeatures::FromBits(1 | 4);
  plain.flags = gfx3D::MeshFeatures::FromBits(1);
  const struct {
    Bitmap* baseMap;
    gfx3D::Mesh* mesh;
    bool textures;
  } cases[] = {{texture, &textured, true}, {texture, &plain, false}, {pixels, &textured, false}};
  for (const auto& use : cases) {
    gfx3D::Material material = {};
    material.opacity = 1;
    material.baseMap = use.baseMap;
    displayDriver_ApplyMaterial.OfClass(system->driver, display, &material, use.mesh);
    EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_2D)), use.textures);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (use.textures) {
      EXPECT_EQ(uintptr_t(bound), uintptr_t(texture->picture));
    }
  }
  glDisable(GL_TEXTURE_2D);
  texture->Free();
  pixels->Free();
  oInstance_DecRef(texture);
  oInstance_DecRef(pixels);
  display->Unlock();
}

// ---- Text ----

TEST_F(OpenGLTest, TextIsDrawnFromGlyphTextures) {
  ASSERT_TRUE(Open(64, 32, false));
  ASSERT_TRUE(display->Lock(true));
  EXPECT_EQ(DisplaySystem::LoadFont(system, "no such face", 16, 0), nullptr);
  EXPECT_FALSE(static_cast<OGLSystem*>(system->driverData)->loadingFont);
  drivers::Font* font = DisplaySystem::LoadFont(system, OVRIN_DEJAVU_FONT, 16, 0);
  ASSERT_NE(font, nullptr) << TakeLog();
  Surface* surface = WholeSurface();
  surface->SetBackground({blue});
  surface->Clear(colorBuffer);
  surface->TextFont(font);
  surface->SetForeground({white});
  int width = 0, height = 0;
  surface->TextExtent("HH", 2, &width, &height);
  EXPECT_GT(width, 8);
  EXPECT_GT(height, 8);
  surface->SetBackground({red});
  surface->TextOpacity(true);
  surface->WriteText(4, 2, "HH", 2);
  oInstance_DecRef(surface);
  int inked = 0, boxed = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 64; x++) {
      const uint pixel = FramePixel(x, y);
      const bool inside = x >= 4 && x < 4 + width && y >= 2 && y < 2 + height;
      if (!inside) {
        EXPECT_EQ(pixel, blue) << x << "," << y;
      }
      inked += inside && pixel == white;
      boxed += inside && pixel == red;
    }
  EXPECT_GT(inked, 20);
  EXPECT_GT(boxed, 20);
  display->Unlock();
  DisplaySystem::UnloadFont(system, font);
}

// ---- Bad input ----

TEST_F(OpenGLTest, DisplayLargerThanAllowedIsRefused) {
  ASSERT_TRUE(Open(16, 16, false));
  EXPECT_FALSE(display->Resize(1 << 20, 16));
  EXPECT_NE(TakeLog().find("larger than the implementation allows"), std::string::npos);
  EXPECT_FALSE(display->Resize(0, 16));
  TakeLog();
  EXPECT_EQ(display->width, 16);
  EXPECT_TRUE(display->Resize(20, 10));
}

TEST_F(OpenGLTest, WindowGoneUnderTheDriverFailsCleanly) {
  ASSERT_TRUE(Open(16, 16, true));
  oInstance_DecRef(display);
  display = nullptr;
  HWND goneLayered = MakeWindow(16, 16, true);
  display = static_cast<Display*>(oInstance_New(class_Display));
  oInstance_IncRef(display);
  display->SetAlphaBlend(true);
  ASSERT_TRUE(display->Create(system, goneLayered) && display->Resize(16, 16));
  DestroyWindow(goneLayered);
  EXPECT_FALSE(display->Resize(24, 24));
  EXPECT_NE(TakeLog().find("no window"), std::string::npos);

  auto* another = static_cast<Display*>(oInstance_New(class_Display));
  oInstance_IncRef(another);
  HWND gone = MakeWindow(8, 8, false);
  DestroyWindow(gone);
  EXPECT_FALSE(another->Create(system, gone));
  EXPECT_NE(TakeLog().find("no window"), std::string::npos);
  oInstance_DecRef(another);

  // A window display whose window goes after its context was made: its
  // context can no longer be made current, so the render lock fails.
  another = static_cast<Display*>(oInstance_New(class_Display));
  oInstance_IncRef(another);
  HWND going = MakeWindow(8, 8, false);
  ASSERT_TRUE(another->Create(system, going) && another->Resize(8, 8));
  DestroyWindow(going);
  EXPECT_FALSE(another->Lock(true));
  another->Unlock();
  EXPECT_NE(TakeLog().find("could not be made current"), std::string::npos);
  oInstance_DecRef(another);
}

TEST_F(OpenGLTest, LostContextFailsTheLock) {
  ASSERT_TRUE(Open(16, 16, false));
  wglDeleteContext(Record()->glContext);
  EXPECT_FALSE(display->Lock(true));
  display->Unlock();
  EXPECT_NE(TakeLog().find("could not be made current"), std::string::npos);
  Record()->glContext = nullptr;
  EXPECT_FALSE(display->Resize(16, 16));
  display->Update(nullptr);
}

TEST_F(OpenGLTest, TextureOperationsReportTheRealOutcome) {
  ASSERT_TRUE(Open(16, 16, false));
  auto* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  // Outside every lock no context is current: nothing can be uploaded.
  Bitmap* unlocked = MakeBitmap(2, 2, {red, red, red, red});
  EXPECT_FALSE(unlocked->MakeDD(system));
  EXPECT_EQ(unlocked->picture, nullptr);
  ASSERT_TRUE(display->Lock(true));
  EXPECT_FALSE(displayDriver_AllocateBitmap.OfClass(system->driver, system, bitmap, 0, 4, 0,
                                                    pixelFormat888, false));
  ASSERT_TRUE(displayDriver_AllocateBitmap.OfClass(system->driver, system, bitmap, 3, 5, 0,
                                                   pixelFormat888, false));
  EXPECT_EQ(bitmap->width, 4);
  EXPECT_EQ(bitmap->height, 8);
  EXPECT_FALSE(bitmap->Convert(system, pixelFormat8, nullptr));
  // Vertex arrays that cannot be had fail the mesh's allocation.
  gfx3D::Mesh mesh = {};
  EXPECT_FALSE(mesh.Allocate(gfx3D::MeshFeatures::FromBits(1), 0x7FFFFFFF, system));
  EXPECT_EQ(mesh.vertices, nullptr);
  EXPECT_EQ(mesh.driverData, nullptr);
  display->Unlock();
  TakeLog();
  bitmap->Free();
  oInstance_DecRef(bitmap);
  oInstance_DecRef(unlocked);
}

// ---- 3D ----

class OpenGL3DTest : public OpenGLTest {
 protected:
  gfx3D::Camera* camera = nullptr;
  gfx3D::Object* sphere = nullptr;
  gfx3D::Material* material = nullptr;

  void TearDown() override {
    if (sphere) oInstance_DecRef(sphere);
    if (camera) oInstance_DecRef(camera);
    OpenGLTest::TearDown();
  }

  // A sphere of radius 1 scaled to 40 at the origin, seen by a camera at
  // (0, 0, -200) looking along +z.
  void MakeScene(int width, int height) {
    camera = static_cast<gfx3D::Camera*>(oInstance_New(gfx3D::class_Camera));
    oInstance_IncRef(camera);
    camera->position = {0, 0, -200};
    camera->Setup(width, height, nullptr);
    sphere = gfx3D::NewObject();
    ASSERT_TRUE(system->Lock());
    gfx3D::Mesh* mesh = sphere->InitializeMesh(system);
    ASSERT_TRUE(gfx3D::meshes::BuildSphere(mesh, 25, 25, system));
    system->Unlock();
    material = system->AddNamedMaterial("sphere");
    material->opacity = 1;
    material->diffuse = {0.5f, 0.25f, 1.0f};
    material->power = 1;
    sphere->SetMaterial(material);
    gfx3D::Transform transform = sphere->transform;
    transform.scaling = {40, 40, 40};
    sphere->SetTransform(transform);
    sphere->UpdateTransform();
    sphere->SetMinMaxRadius(true);
  }

  void DrawFrame(Light* light0, Light* light1) {
    Surface* surface = WholeSurface();
    surface->SetBackground({clearBlack});
    surface->Clear(colorAndDepth);
    camera->Update();
    SetCamera(display, surface, camera);
    SetLight(display, 0, light0);
    SetLight(display, 1, light1);
    DrawObject(display, sphere);
    SetCamera(display, surface, nullptr);
    oInstance_DecRef(surface);
  }
};

Light DirectionalWhite() {
  Light light = {};
  light.diffuse = {1, 1, 1};
  light.orientation = {1, 0, 0, 0};
  return light;
}

// Lit straight on by a white directional light from behind the camera, the
// centre facing the camera shows the material's diffuse colour.
TEST_F(OpenGL3DTest, LitSphereCentreHasTheDiffuseColour) {
  ASSERT_TRUE(Open(64, 64, true)) << TakeLog();
  MakeScene(64, 64);
  ASSERT_TRUE(display->Lock(true));
  Light light = DirectionalWhite();
  DrawFrame(&light, nullptr);
  display->Update(nullptr);
  display->Unlock();
  EXPECT_EQ(light.multiplier, 1.0f);
  const uint centre = PresentedPixel(32, 32);
  EXPECT_NEAR(int(centre >> 16 & 0xFF), 128, 3);
  EXPECT_NEAR(int(centre >> 8 & 0xFF), 64, 3);
  EXPECT_NEAR(int(centre & 0xFF), 255, 3);
  EXPECT_EQ(centre >> 24, 0xFFu);
  EXPECT_EQ(PresentedPixel(1, 1) >> 24, 0u);
  EXPECT_EQ(PresentedPixel(62, 62) >> 24, 0u);
  EXPECT_EQ(TakeLog(), "");
}

// A 3D pass on an alpha display is drawn at twice its size and filtered down:
// the sphere's outline reaches the window with partial alpha, every colour
// premultiplied, while the 2D drawing around it comes back as it was.
TEST_F(OpenGL3DTest, SphereEdgesReachTheLayeredWindowSmooth) {
  constexpr int side = 64;
  ASSERT_TRUE(Open(side, side, true)) << TakeLog();
  MakeScene(side, side);
  ASSERT_TRUE(display->Lock(true));
  Surface* surface = WholeSurface();
  surface->SetBackground({clearBlack});
  surface->Clear(colorAndDepth);
  display->SetBlend(false);
  surface->SetBackground({green});
  surface->Area(0, 0, 3, 3);
  surface->SetBackground({0x80FF8040});
  surface->Area(60, 60, 63, 63);
  Bitmap* pixels = MakeBitmap(1, 2, {red, blue});
  displayDriver_Blit.OfClass(system->driver, display, surface, pixels, 62, 0, 0, 0, 1, 2);
  displayDriver_FreeBitmap.OfClass(system->driver, system, pixels);
  oInstance_DecRef(pixels);
  display->SetBlend(true);
  // Large enough for an outline of a hundred pixels or so.
  gfx3D::Transform transform = sphere->transform;
  transform.scaling = {100, 100, 100};
  sphere->SetTransform(transform);
  sphere->UpdateTransform();
  camera->Update();
  SetCamera(display, surface, camera);
  Light light = DirectionalWhite();
  SetLight(display, 0, &light);
  DrawObject(display, sphere);
  SetCamera(display, surface, nullptr);
  oInstance_DecRef(surface);
  display->Update(nullptr);
  display->Unlock();
  EXPECT_EQ(TakeLog(), "");

  EXPECT_EQ(PresentedPixel(1, 1), green);
  EXPECT_EQ(PresentedPixel(62, 62), 0x80804020u);
  EXPECT_EQ(PresentedPixel(62, 0), red);
  EXPECT_EQ(PresentedPixel(62, 1), blue);
  int partial = 0, outline = 0;
  for (int y = 4; y < 60; y++)
    for (int x = 4; x < 60; x++) {
      const uint pixel = PresentedPixel(x, y), alpha = pixel >> 24;
      for (int shift : {0, 8, 16})
        ASSERT_LE(pixel >> shift & 0xFF, alpha) << x << "," << y;
      partial += alpha > 0 && alpha < 255;
      const bool besideEmpty = PresentedPixel(x - 1, y) >> 24 == 0 ||
                               PresentedPixel(x + 1, y) >> 24 == 0 ||
                               PresentedPixel(x, y - 1) >> 24 == 0 ||
                               PresentedPixel(x, y + 1) >> 24 == 0;
      outline += alpha > 0 && besideEmpty;
    }
  EXPECT_GT(outline, 60);
  // Stair steps would leave none; an edge crossing a pixel gives it some.
  EXPECT_GE(2 * partial, outline) << partial << " of " << outline << " outline pixels";
  EXPECT_EQ(PresentedPixel(side / 2, side / 2) >> 24, 0xFFu);
}

// A point light's `direction` is its world position: behind the sphere it
// leaves the face towards the camera dark, in front of it lights it.
TEST_F(OpenGL3DTest, PointLightDirectionIsAWorldPosition) {
  ASSERT_TRUE(Open(64, 64, true)) << TakeLog();
  MakeScene(64, 64);
  gfx3D::Object* carrier = gfx3D::NewObject();
  const struct {
    double z;
    bool lit;
  } cases[] = {{100, false}, {-100, true}};
  for (const auto& place : cases) {
    Light light = {};
    light.diffuse = {1, 1, 1};
    light.lightObject = carrier;
    light.multiplier = 1;
    light.direction = {0, 0, place.z};
    ASSERT_TRUE(display->Lock(true));
    DrawFrame(nullptr, &light);
    display->Update(nullptr);
    display->Unlock();
    const uint blueChannel = PresentedPixel(32, 32) & 0xFF;
    EXPECT_EQ(blueChannel > 200, place.lit) << place.z << " " << blueChannel;
    EXPECT_EQ(blueChannel < 10, !place.lit) << place.z << " " << blueChannel;
  }
  oInstance_DecRef(carrier);
}

// A light number given to a spot and then to another light: the cone and the
// attenuation of the spot do not stay on it.
TEST_F(OpenGL3DTest, ReusedLightNumberLosesTheSpotsConeAndAttenuation) {
  ASSERT_TRUE(Open(16, 16, false));
  gfx3D::Object* carrier = gfx3D::NewObject();
  Light spot = {};
  spot.diffuse = {1, 1, 1};
  spot.lightObject = carrier;
  spot.direction = {0, 0, 1};
  spot.flags.spot = 1;
  spot.flags.attenuation = 1;
  spot.fallOff = sys::Pi / 3;
  spot.hotSpot = sys::Pi / 6;
  spot.Kc = 2;
  spot.Kl = 0.5f;
  spot.Kq = 0.25f;
  Light directional = DirectionalWhite();
  Light point = spot;
  point.flags.spot = 0;
  point.flags.attenuation = 0;
  Light unplaced = spot;  // its flags mean nothing without an object to carry it
  unplaced.lightObject = nullptr;
  const struct {
    const char* name;
    Light* light;
  } followers[] = {{"directional", &directional}, {"point", &point}, {"unplaced", &unplaced}};
  auto lightValue = [](GLenum which) {
    GLfloat value[4] = {};
    glGetLightfv(GL_LIGHT2, which, value);
    return value[0];
  };
  ASSERT_TRUE(display->Lock(true));
  for (const auto& follower : followers) {
    SCOPED_TRACE(follower.name);
    SetLight(display, 2, &spot);
    EXPECT_FLOAT_EQ(lightValue(GL_SPOT_CUTOFF), 30);
    EXPECT_GT(lightValue(GL_SPOT_EXPONENT), 0);
    EXPECT_FLOAT_EQ(lightValue(GL_CONSTANT_ATTENUATION), 2);
    SetLight(display, 2, follower.light);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
    EXPECT_EQ(lightValue(GL_SPOT_CUTOFF), 180);
    EXPECT_EQ(lightValue(GL_SPOT_EXPONENT), 0);
    EXPECT_EQ(lightValue(GL_CONSTANT_ATTENUATION), 1);
    EXPECT_EQ(lightValue(GL_LINEAR_ATTENUATION), 0);
    EXPECT_EQ(lightValue(GL_QUADRATIC_ATTENUATION), 0);
  }
  display->Unlock();
  oInstance_DecRef(carrier);
}

// The 2D matrices are saved once however many cameras a pass sets, and
// restored by the closing SetCamera; one without a camera does nothing.
TEST_F(OpenGL3DTest, CameraSavesThe2DMatricesOnce) {
  ASSERT_TRUE(Open(32, 32, false));
  MakeScene(32, 32);
  ASSERT_TRUE(display->Lock(true));
  Surface* surface = WholeSurface();
  auto depth = [](GLenum which) {
    GLint value = 0;
    glGetIntegerv(which, &value);
    return value;
  };
  SetCamera(display, surface, nullptr);
  EXPECT_EQ(depth(GL_PROJECTION_STACK_DEPTH), 1);
  SetCamera(display, surface, camera);
  SetCamera(display, surface, camera);
  EXPECT_EQ(depth(GL_PROJECTION_STACK_DEPTH), 2);
  EXPECT_EQ(depth(GL_MODELVIEW_STACK_DEPTH), 2);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  SetCamera(display, surface, nullptr);
  EXPECT_EQ(depth(GL_PROJECTION_STACK_DEPTH), 1);
  EXPECT_EQ(depth(GL_MODELVIEW_STACK_DEPTH), 1);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  // The 2D projection is back: a pixel lands where 2D drawing puts it.
  surface->SetForeground({red});
  surface->PutPixel(30, 1);
  EXPECT_EQ(FramePixel(30, 1), red);
  oInstance_DecRef(surface);
  display->Unlock();
}

// A short primitive of a large mesh is sent vertex by vertex, a longer one
// or one of 32-bit indices through glDrawElements; all of them draw.
TEST_F(OpenGL3DTest, ShortAndLongPrimitivesBothDraw) {
  ASSERT_TRUE(Open(32, 32, false));
  MakeScene(32, 32);
  ASSERT_TRUE(system->Lock());
  gfx3D::Mesh mesh = {};
  gfx3D::MeshFeatures features = gfx3D::MeshFeatures::FromBits(1);
  ASSERT_TRUE(mesh.Allocate(features, 100, system));
  for (int i = 0; i < 100; i++)
    mesh.vertices[i] = {-50.f + (i % 3 == 1 ? 100 : 0), -50.f + (i % 3 == 2 ? 100 : 0), 10};
  mesh.Unlock(features);
  system->Unlock();
  const struct {
    int count;
    bool wide;
  } cases[] = {{24, false}, {25, false}, {24, true}};
  for (const auto& primitive : cases) {
    std::vector<uint> indices(size_t(primitive.count));
    for (int k = 0; k < primitive.count; k++) indices[k] = uint(k % 3);
    std::vector<uint16> narrow(indices.begin(), indices.end());
    PrimitiveSingle single = {};
    single.type.primitiveType = gfx3D::triangles;
    single.type.indices32bit = primitive.wide;
    single.indices = primitive.wide ? reinterpret_cast<uint16*>(indices.data()) : narrow.data();
    single.nIndices = primitive.count;
    ASSERT_TRUE(display->Lock(true));
    Surface* surface = WholeSurface();
    surface->SetBackground({clearBlack});
    surface->Clear(colorAndDepth);
    SetCamera(display, surface, camera);
    gfx3D::Matrix place;
    place.Identity();
    displayDriver_SetTransform.OfClass(system->driver, display, &place, true, false);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glColor4f(0, 1, 0, 1);
    SelectMesh(display, &mesh);
    displayDriver_DrawPrimitives.OfClass(system->driver, display, &single, &mesh);
    SelectMesh(display, nullptr);
    SetCamera(display, surface, nullptr);
    oInstance_DecRef(surface);
    EXPECT_EQ(FramePixel(10, 10) & 0xFF00, 0xFF00u) << primitive.count << primitive.wide;
    display->Unlock();
  }
  ASSERT_TRUE(system->Lock());
  mesh.Free(gfx3D::MeshFeatures{});
  system->Unlock();
}

}  // namespace
