// The drivers "Direct3D" and "Direct3D8" on Wine's real Direct3D: known 2D
// scenes, textured bitmaps, text and a lit 3D scene drawn into a window on
// the X display and read back through the driver's GrabScreen; and what the
// drivers do with a window gone, a display too large and a deep matrix stack.
#include "tests/support/test_direct3d_fixture.h"

#include "gfx/drivers/LFBFonts.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Display3D.h"
#include "gfx3D/Matrix.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Object.h"
#include "gfx3D/meshes/Sphere.h"

using namespace ovrin;
using namespace ovrin::test;

namespace {

const auto* const runtime = ::testing::AddGlobalTestEnvironment(new Direct3DRuntime);

constexpr uint rgb(uint color) { return color & 0xFFFFFF; }

class Direct3DTest : public ::testing::TestWithParam<const char*>, protected Direct3DFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start(GetParam())) << TakeLog();
    TakeLog();
  }
  void TearDown() override { Stop(); }

  // Locked, cleared to `background` and with a whole-display surface.
  Surface* Begin(uint background) {
    EXPECT_TRUE(display->Lock(true)) << TakeLog();
    Surface* surface = WholeSurface();
    EXPECT_NE(surface, nullptr) << TakeLog();
    if (!surface) return nullptr;
    surface->SetBackground({background});
    surface->Clear(colorAndDepth);
    return surface;
  }

  // Grabbed, presented and unlocked.
  void End(Surface* surface) {
    if (surface) oInstance_DecRef(surface);
    EXPECT_TRUE(GrabFrame()) << TakeLog();
    display->Update(nullptr);
    display->Unlock();
  }

  struct Expected {
    int x, y;
    uint color;
  };

  void ExpectPixels(std::initializer_list<Expected> pixels) const {
    for (const Expected& pixel : pixels)
      EXPECT_EQ(Pixel(pixel.x, pixel.y), rgb(pixel.color)) << pixel.x << "," << pixel.y;
  }
};

INSTANTIATE_TEST_SUITE_P(Drivers, Direct3DTest, ::testing::Values("Direct3D", "Direct3D8"),
                         [](const auto& info) { return std::string(info.param); });

// ---- Display systems and displays ----

TEST_P(Direct3DTest, SystemHasAlphaFlippingAndTrueColour) {
  EXPECT_TRUE(system->flags.alpha && system->flags.flipping);
  EXPECT_EQ(system->pixelFormat, pixelFormat888);
  ASSERT_TRUE(Open(40, 30)) << TakeLog();
  EXPECT_EQ(display->width, 40);
  EXPECT_EQ(display->height, 30);
  EXPECT_EQ(TakeLog(), "");
}

// ---- 2D ----

// Points, lines, rectangles and areas land on exact pixels, the last pixel
// of straight lines included.
TEST_P(Direct3DTest, PrimitivesLandOnExactPixels) {
  ASSERT_TRUE(Open(64, 48)) << TakeLog();
  Surface* surface = Begin(blue);
  ASSERT_NE(surface, nullptr);
  surface->SetForeground({red});
  surface->PutPixel(3, 4);
  surface->DrawLine(10, 10, 20, 10);
  surface->DrawLine(30, 5, 30, 9);
  surface->Rectangle(40, 20, 45, 25);
  surface->SetBackground({green});
  surface->Area(50, 2, 52, 4);
  End(surface);
  ExpectPixels({{3, 4, red},    {2, 4, blue},   {10, 10, red},  {20, 10, red},  {21, 10, blue},
                {9, 10, blue},  {30, 5, red},   {30, 9, red},   {30, 10, blue}, {40, 20, red},
                {45, 25, red},  {45, 20, red},  {40, 25, red},  {42, 22, blue}, {50, 2, green},
                {52, 4, green}, {53, 4, blue},  {49, 3, blue},  {51, 1, blue},  {51, 5, blue},
                {46, 25, blue}, {40, 26, blue}, {0, 0, blue}});
  EXPECT_EQ(TakeLog(), "");
}

// A surface's clip box stops drawing at its edges; an empty one draws nothing.
TEST_P(Direct3DTest, ClipBoxesStopDrawing) {
  ASSERT_TRUE(Open(32, 32)) << TakeLog();
  Surface* whole = Begin(blue);
  ASSERT_NE(whole, nullptr);
  oInstance_DecRef(whole);
  const sys::Box clip = {0, 0, 3, 3};
  Surface* surface = display->GetSurface(8, 20, &clip);
  surface->SetBackground({white});
  surface->Area(-5, -5, 20, 20);
  const sys::Box empty = {5, 5, 4, 4};
  surface->Clip(&empty);
  surface->Area(-5, -5, 20, 20);
  surface->Clip(nullptr);
  surface->SetForeground({red});
  surface->PutPixel(3, 3);
  // A box reaching off the display draws the part on it.
  const sys::Box wide = {-40, -40, 40, 40};
  Surface* edge = display->GetSurface(28, 0, &wide);
  edge->SetBackground({green});
  edge->Area(0, 0, 10, 1);
  oInstance_DecRef(edge);
  End(surface);
  ExpectPixels({{8, 20, white},
                {10, 22, white},
                {11, 23, red},
                {12, 23, blue},
                {7, 20, blue},
                {8, 24, blue},
                {8, 2, blue},
                {28, 0, green},
                {31, 1, green},
                {27, 0, blue}});
}

// ---- Bitmaps as textures ----

TEST_P(Direct3DTest, TexturedBitmapStretchesAndBlits) {
  ASSERT_TRUE(Open(32, 32)) << TakeLog();
  ASSERT_TRUE(display->Lock(true));
  Bitmap* bitmap = MakeBitmap(2, 2, {red, green, blue, white});
  ASSERT_TRUE(bitmap->MakeDD(system)) << TakeLog();
  EXPECT_EQ(bitmap->driver, system->driver);
  EXPECT_EQ(bitmap->width, 2);
  display->Unlock();
  Surface* surface = Begin(black);
  surface->SetForeground({blue});
  surface->Stretch(bitmap, 4, 4, 0, 0, 16, 16, 2, 2);
  surface->Blit(bitmap, 24, 4, 0, 0, 2, 2);
  End(surface);
  // Stretched untinted by the foreground, and blitted texel for texel.
  ExpectPixels({{4, 4, red}, {19, 4, green}, {4, 19, blue}, {19, 19, white}, {20, 20, black},
                {3, 3, black}, {24, 4, red}, {25, 4, green}, {24, 5, blue}, {25, 5, white},
                {26, 4, black}, {24, 6, black}});
  // A texture cannot become 16-bit: the conversion says so.
  EXPECT_TRUE(bitmap->Convert(system, pixelFormat888, nullptr));
  EXPECT_FALSE(bitmap->Convert(system, pixelFormat565, nullptr));
  EXPECT_NE(TakeLog().find("cannot change its pixel format"), std::string::npos);
  Discard(bitmap);
}

// One column of texels: every coordinate reads it (a width of 1 must not
// divide by zero).
TEST_P(Direct3DTest, BitmapOnePixelWideBlits) {
  ASSERT_TRUE(Open(16, 16)) << TakeLog();
  ASSERT_TRUE(display->Lock(true));
  Bitmap* column = MakeBitmap(1, 4, {red, red, red, red});
  ASSERT_TRUE(column->MakeDD(system)) << TakeLog();
  Bitmap* row = MakeBitmap(4, 1, {green, green, green, green});
  ASSERT_TRUE(row->MakeDD(system)) << TakeLog();
  display->Unlock();
  Surface* surface = Begin(black);
  surface->Blit(column, 2, 2, 0, 0, 1, 4);
  surface->Blit(row, 6, 2, 0, 0, 4, 1);
  End(surface);
  ExpectPixels({{2, 2, red}, {2, 5, red}, {3, 2, black}, {6, 2, green}, {9, 2, green},
                {6, 3, black}});
  Discard(column);
  Discard(row);
}

// A bitmap the driver does not own is drawn as pixels into the back buffer.
TEST_P(Direct3DTest, SoftwareBitmapDrawsAsPixels) {
  ASSERT_TRUE(Open(16, 16)) << TakeLog();
  Bitmap* pixels = MakeBitmap(2, 1, {red, green});
  Surface* surface = Begin(blue);
  surface->Blit(pixels, 3, 3, 0, 0, 2, 1);
  displayDriver_BlitDI.OfClass(system->driver, display, surface, pixels, 5, 9, 0, 0, 2, 1);
  End(surface);
  ExpectPixels({{3, 3, red}, {4, 3, green}, {5, 3, blue}, {5, 9, red}, {6, 9, green}});
  Discard(pixels);
}

// ---- Text ----

TEST_P(Direct3DTest, TextIsDrawnFromGlyphTextures) {
  ASSERT_TRUE(Open(64, 32)) << TakeLog();
  drivers::Font* font = DisplaySystem::LoadFont(system, OVRIN_DEJAVU_FONT, 16, 0);
  ASSERT_NE(font, nullptr) << TakeLog();
  Surface* surface = Begin(blue);
  surface->TextFont(font);
  surface->SetForeground({white});
  int width = 0, height = 0;
  surface->TextExtent("HH", 2, &width, &height);
  EXPECT_GT(width, 8);
  EXPECT_GT(height, 8);
  surface->SetBackground({red});
  surface->TextOpacity(true);
  surface->WriteText(4, 2, "HH", 2);
  End(surface);
  int inked = 0, boxed = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 64; x++) {
      const bool inside = x >= 4 && x < 4 + width && y >= 2 && y < 2 + height;
      if (!inside) {
        EXPECT_EQ(Pixel(x, y), rgb(blue)) << x << "," << y;
      }
      inked += inside && Pixel(x, y) == rgb(white);
      boxed += inside && Pixel(x, y) == rgb(red);
    }
  EXPECT_GT(inked, 20);
  EXPECT_GT(boxed, 20);
  DisplaySystem::UnloadFont(system, font);
}

// ---- Bad input and faults ----

TEST_P(Direct3DTest, DisplayLargerThanTheDeviceIsRefused) {
  ASSERT_TRUE(Open(16, 16)) << TakeLog();
  EXPECT_FALSE(display->Resize(1 << 20, 16));
  EXPECT_NE(TakeLog().find("larger than the device allows"), std::string::npos);
  EXPECT_EQ(display->GetSurface(0, 0, nullptr), nullptr);
  // Nothing to grab: the bitmap given comes back freed.
  Bitmap* grab = MakeBitmap(2, 2, {red, red, red, red});
  EXPECT_FALSE(display->Grab(grab, 0, 0, 2, 2));
  EXPECT_EQ(grab->picture, nullptr);
  oInstance_DecRef(grab);
  EXPECT_FALSE(display->Resize(0, 16));
  display->Update(nullptr);
  EXPECT_TRUE(display->Resize(20, 10)) << TakeLog();
  Surface* surface = Begin(green);
  End(surface);
  EXPECT_EQ(Pixel(19, 9), rgb(green));
}

TEST_P(Direct3DTest, WindowClosedUnderTheDriverFailsCleanly) {
  ASSERT_TRUE(Open(16, 16)) << TakeLog();
  DestroyWindow(window);
  window = nullptr;
  EXPECT_FALSE(display->Lock(true));
  display->Unlock();
  EXPECT_NE(TakeLog().find("window is gone"), std::string::npos);
  display->Update(nullptr);
  EXPECT_NE(TakeLog().find("window is gone"), std::string::npos);
  EXPECT_FALSE(display->Resize(24, 24));
  EXPECT_NE(TakeLog().find("no window"), std::string::npos);
}

// ---- 3D ----

class Direct3D3DTest : public Direct3DTest {
 protected:
  gfx3D::Camera* camera = nullptr;
  gfx3D::Object* sphere = nullptr;

  void TearDown() override {
    if (sphere) oInstance_DecRef(sphere);
    if (camera) oInstance_DecRef(camera);
    Direct3DTest::TearDown();
  }

  // A sphere of radius 1 scaled to 40 at the origin, seen by a camera at
  // (0, 0, -200) looking along +z.
  void MakeScene(int width, int height) {
    camera = static_cast<gfx3D::Camera*>(oInstance_New(gfx3D::class_Camera));
    oInstance_IncRef(camera);
    camera->position = {0, 0, -200};
    camera->Setup(width, height, nullptr);
    camera->Update();
    sphere = gfx3D::NewObject();
    ASSERT_TRUE(system->Lock());
    gfx3D::Mesh* mesh = sphere->InitializeMesh(system);
    ASSERT_TRUE(gfx3D::meshes::BuildSphere(mesh, 25, 25, system)) << TakeLog();
    system->Unlock();
    gfx3D::Material* material = system->AddNamedMaterial("sphere");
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

  // Seen without lights.
  void Glow() { system->GetMaterial("sphere")->emissive = {0, 0, 1}; }

  gfx3D::PrimitiveSingle primitive = {};

  // Twelve vertices from the first, or twelve indices of `indices`.
  void Describe(uint type, bool vertexRange, void* indices) {
    primitive = {};
    primitive.type.primitiveType = type;
    primitive.type.vertexRange = vertexRange;
    if (vertexRange) {
      primitive.first = 0;
      primitive.nVertices = 12;
    } else {
      primitive.nIndices = 12;
      primitive.data = indices;
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Drivers, Direct3D3DTest, ::testing::Values("Direct3D", "Direct3D8"),
                         [](const auto& info) { return std::string(info.param); });

// Lit straight on by a white directional light from behind the camera, the
// centre facing the camera shows the material's diffuse colour; the 2D state
// is back after the pass.
TEST_P(Direct3D3DTest, LitSphereCentreHasTheDiffuseColour) {
  ASSERT_TRUE(Open(64, 64)) << TakeLog();
  MakeScene(64, 64);
  Surface* surface = Begin(black);
  Light light = {};
  light.diffuse = {1, 1, 1};
  light.orientation = {1, 0, 0, 0};
  SetCamera(display, surface, camera);
  SetLight(display, 0, &light);
  DrawObject(display, sphere);
  SetCamera(display, surface, nullptr);
  surface->SetForeground({red});
  surface->PutPixel(1, 62);
  End(surface);
  const uint centre = Pixel(32, 32);
  EXPECT_NEAR(int(centre >> 16 & 0xFF), 128, 4);
  EXPECT_NEAR(int(centre >> 8 & 0xFF), 64, 4);
  EXPECT_NEAR(int(centre & 0xFF), 255, 4);
  EXPECT_EQ(Pixel(1, 1), 0u);
  EXPECT_EQ(Pixel(1, 62), rgb(red));
  // The rim faces away from the light: darker than the centre.
  EXPECT_LT(Pixel(32, 32 - 38) & 0xFF, 200u);
  EXPECT_EQ(TakeLog(), "");
}

// The camera's position comes off a copy: the caller's matrix and camera
// are as they were, and an object at the camera's position along its view
// lands in the middle of the display.
TEST_P(Direct3D3DTest, TransformLeavesTheCallersMatrixAndCamera) {
  ASSERT_TRUE(Open(32, 32)) << TakeLog();
  MakeScene(32, 32);
  Glow();
  Surface* surface = Begin(black);
  SetCamera(display, surface, camera);
  const gfx3D::Matrix before = sphere->matrix;
  const gfx3D::Vector3D position = camera->cPosition;
  DrawObject(display, sphere);
  DrawObject(display, sphere);
  EXPECT_EQ(memcmp(&before, &sphere->matrix, sizeof before), 0);
  EXPECT_EQ(camera->cPosition.z, position.z);
  SetCamera(display, surface, nullptr);
  End(surface);
  EXPECT_NE(Pixel(16, 16), 0u);
}

// Pushes beyond the 32 matrices are refused and logged once, and their pops
// leave the stack where it was: the object still lands where it should.
TEST_P(Direct3D3DTest, PushesBeyondTheStackAreRefused) {
  ASSERT_TRUE(Open(32, 32)) << TakeLog();
  MakeScene(32, 32);
  Glow();
  Surface* surface = Begin(black);
  SetCamera(display, surface, camera);
  for (int i = 0; i < 40; i++) PushMatrix(display);
  for (int i = 0; i < 40; i++) PopMatrix(display);
  EXPECT_NE(TakeLog().find("matrix stack is full"), std::string::npos);
  EXPECT_EQ(TakeLog(), "");
  DrawObject(display, sphere);
  SetCamera(display, surface, nullptr);
  End(surface);
  EXPECT_NE(Pixel(16, 16), 0u);
  EXPECT_EQ(Pixel(1, 1), 0u);
}

// Three quads side by side at z = 100 in view space, in a mesh of twelve
// vertices with twelve indices, and an emissive green material to see them
// by without lights.
class Direct3DQuadsTest : public Direct3D3DTest {
 protected:
  gfx3D::Mesh mesh = {};
  const gfx3D::MeshFeatures features = gfx3D::MeshFeatures::FromBits(1);
  void* indices = nullptr;
  gfx3D::Material* material = nullptr;

  // Quad k covers screen columns 4 + 20k .. 15 + 20k and rows 8 .. 23;
  // clockwise on the screen, its face is culled.
  void MakeQuads(bool clockwise) {
    ASSERT_TRUE(Open(64, 32)) << TakeLog();
    MakeScene(64, 32);
    ASSERT_TRUE(system->Lock());
    ASSERT_TRUE(mesh.Allocate(features, 12, system)) << TakeLog();
    const double z = 100;
    auto x = [&](double pixel) { return float((pixel - camera->origin.x) * z / camera->focalX); };
    auto y = [&](double pixel) { return float((pixel - camera->origin.y) * z / camera->focalY); };
    for (int k = 0; k < 3; k++) {
      const float l = x(4 + 20 * k), r = x(16 + 20 * k), t = y(8), b = y(24), depth = float(z);
      const gfx3D::Vector3Df counterClockwise[] = {
          {l, t, depth}, {l, b, depth}, {r, b, depth}, {r, t, depth}};
      for (int c = 0; c < 4; c++)
        mesh.vertices[4 * k + c] = counterClockwise[clockwise ? 3 - c : c];
    }
    mesh.Unlock(features);
    indices = displayDriver_AllocateIndices.OfClass(system->driver, system, 12, false);
    ASSERT_NE(indices, nullptr);
    uint16* entries = displayDriver_LockIndices.OfClass(system->driver, system, indices);
    for (int i = 0; i < 12; i++) entries[i] = uint16(i);
    displayDriver_UnlockIndices.OfClass(system->driver, system, indices, false);
    system->Unlock();
    material = system->AddNamedMaterial("flat");
    material->opacity = 1;
    material->emissive = {0, 1, 0};
  }

  void TearDown() override {
    if (system && system->Lock()) {
      if (indices) displayDriver_FreeIndices.OfClass(system->driver, system, indices);
      mesh.Free(features);
      system->Unlock();
    }
    Direct3D3DTest::TearDown();
  }

  // Drawn through the display's 3D calls and grabbed; true where each quad
  // shows green.
  std::vector<bool> DrawQuads() {
    Surface* surface = Begin(black);
    SetCamera(display, surface, camera);
    gfx3D::Matrix place;
    place.Identity();
    SetTransform(display, &place, true);
    SelectMesh(display, &mesh);
    ApplyMaterial(display, material, &mesh);
    displayDriver_DrawPrimitives.OfClass(system->driver, display, &primitive, &mesh);
    SetCamera(display, surface, nullptr);
    End(surface);
    EXPECT_EQ(Pixel(2, 16), 0u);
    EXPECT_EQ(Pixel(18, 16), 0u);
    std::vector<bool> shown;
    for (int k = 0; k < 3; k++) shown.push_back(Pixel(10 + 20 * k, 16) == rgb(green));
    return shown;
  }
};

INSTANTIATE_TEST_SUITE_P(Drivers, Direct3DQuadsTest, ::testing::Values("Direct3D", "Direct3D8"),
                         [](const auto& info) { return std::string(info.param); });

// Twelve quad indices draw three two-triangle fans, as a vertex range too;
// a quad strip draws nothing.
TEST_P(Direct3DQuadsTest, QuadsDrawOneFanEachAndQuadStripsNothing) {
  MakeQuads(false);
  struct Case {
    uint type;
    bool vertexRange;
    bool drawn;
  };
  for (const Case& shape : {Case{gfx3D::quads, false, true}, Case{gfx3D::quads, true, true},
                            Case{gfx3D::quadStrip, false, false}}) {
    Describe(shape.type, shape.vertexRange, indices);
    EXPECT_EQ(DrawQuads(), std::vector<bool>(3, shape.drawn)) << shape.type << shape.vertexRange;
  }
}

// Faces turned away are culled unless the material is double-sided, which
// draws them a second time with the other faces kept.
TEST_P(Direct3DQuadsTest, DoubleSidedMaterialShowsTheBackFaces) {
  MakeQuads(true);
  Describe(gfx3D::quads, false, indices);
  EXPECT_EQ(DrawQuads(), std::vector<bool>(3, false));
  material->flags.doubleSided = 1;
  EXPECT_EQ(DrawQuads(), std::vector<bool>(3, true));
}

}  // namespace
