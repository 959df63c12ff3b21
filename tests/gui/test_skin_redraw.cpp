// Repaint passes of a small window tree under the "Windows" skin, as the
// application applies it, on a software display read back pixel by pixel:
// frames, captions and bevels where the skin draws them, the clients and
// children inside them, and a dirty box repainting nothing outside itself.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/GuiApplication.h"
#include "gui/Window.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

std::map<const Window*, std::string> names;
std::vector<std::string> painted;  // OnRedraw calls, in order

// A window painting over several boxes in a row counts once.
void LogRedraw(Window* window, gfx::Surface*) {
  if (painted.empty() || painted.back() != names[window]) painted.push_back(names[window]);
}

Class* PaintingClass() {
  static Class* cls = nullptr;
  if (!cls) {
    Module* runtime = test::LoadedRuntime::runtime;
    cls = DeclareInterface(nullptr, "SkinPaintingWindow", "ovrin::gui::Window", runtime).cls;
    WindowBodies bodies;
    bodies.OnRedraw = LogRedraw;
    ClassRegistration{cls}.Fill(bodies);
  }
  return cls;
}

constexpr uint navy = 0x000080, red = 0xFF0000, yellow = 0xFFFF00, green = 0x00FF00,
               blue = 0x0000FF, white = 0xFFFFFF, black = 0x000000;
constexpr uint face = 0xD4D0C8, light = 0xFFFFFF, shadow = 0x808080, dark = 0x404040;
constexpr uint activeStart = 0x0A246A, activeEnd = 0xA6CAF0, inactiveStart = 0x808080;
constexpr uint scribble = 0xFF00FF;

constexpr int fixedStyle = 3, sizableDeepStyle = 15, contourStyle = 1;

class SkinRedraw : public test::SkinDisplayFixture {
 protected:
  Window* top = nullptr;
  Window* a = nullptr;  // framed with a caption, a child and a non-client child
  Window* c = nullptr;
  Window* e = nullptr;
  Window* b = nullptr;  // sizable with a sunken edge
  Window* d = nullptr;  // a contour only

  void SetUp() override {
    painted.clear();
    names.clear();
    SkinDisplayFixture::SetUp();
    Class* painting = PaintingClass();
    top = root = Place(painting, "top", nullptr, 0, 0, 200, 100, navy, 0);
    top->SetDisplayDriver("LFB");
    a = Place(painting, "a", top, 4, 4, 90, 40, red, fixedStyle);
    a->SetTextProperty("a");
    c = Place(painting, "c", a, 2, 2, 10, 6, yellow, 0);
    e = Place(painting, "e", a, 20, 5, 8, 8, blue, 0);
    e->SetNonClient(true);
    b = Place(painting, "b", top, 100, 4, 90, 50, green, sizableDeepStyle);
    d = Place(painting, "d", top, 4, 50, 30, 20, white, contourStyle);
    ASSERT_TRUE(top->Create());
    ASSERT_TRUE(top->display->Resize(200, 100));
    for (Window* window : {a, c, e, b, d}) ASSERT_TRUE(window->Create()) << names[window];
    top->Update(nullptr);
  }

  Window* Place(Class* cls, const char* name, Window* parent, int x, int y, int w, int h,
                uint color, int border) {
    Window* window = SkinDisplayFixture::Place(cls, parent, x, y, w, h, color, border);
    names[window] = name;
    return window;
  }

  void Scribble(int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; y++)
      for (int x = x1; x <= x2; x++)
        reinterpret_cast<uint*>(Frame()->picture)[y * Frame()->stride + x] = 0xFF000000 | scribble;
  }
};

TEST_F(SkinRedraw, AFirstPassPaintsFramesCaptionsAndClientsWhereTheSkinPutsThem) {
  // The skin's geometry placed the clients.
  EXPECT_EQ(a->clientStart.x, 3);
  EXPECT_EQ(a->clientStart.y, 23);
  EXPECT_EQ(b->clientStart.x, 6);
  EXPECT_EQ(b->clientStart.y, 26);
  EXPECT_EQ(d->clientStart.x, 1);
  // The skin's system font is the top-level window's; below it windows use
  // their parent's (each took its own while it was top-level, then let it go).
  ASSERT_NE(top->systemFont, nullptr);
  for (Window* window : {a, c, e, b, d}) {
    EXPECT_EQ(window->systemFont, nullptr) << names[window];
    EXPECT_EQ(window->usedFont, top->systemFont) << names[window];
  }
  gui::Activate(a);
  ASSERT_TRUE(a->active);
  ASSERT_FALSE(b->active);
  Pass();
  // Bottom to top, each window's client before its children; e, non-client,
  // after a's frame.
  std::vector<std::string> order{"top"};
  for (Window* child = top->FirstChild(); child; child = child->next) {
    order.push_back(names[child]);
    if (child == a) order.insert(order.end(), {"c", "e"});
  }
  EXPECT_EQ(painted, order);

  struct Case {
    Window* window;
    int x, y;
    uint color;
    const char* why;
  } cases[] = {
      {a, 0, 0, face, "raised bevel, outer light edge"},
      {a, 1, 1, light, "raised bevel, inner light edge"},
      {a, 88, 38, shadow, "raised bevel, inner shadow"},
      {a, 89, 39, dark, "raised bevel, outer shadow"},
      {a, 2, 2, face, "the frame face"},
      {a, 87, 37, face, "the frame face, far corner"},
      {a, 3, 22, face, "the line under the caption"},
      {a, 3, 23, red, "the client's first pixel"},
      {a, 86, 36, red, "the client's last pixel"},
      {a, 5, 25, yellow, "the child inside the client"},
      {a, 20, 5, blue, "the non-client child over the caption"},
      {b, 0, 0, face, "b's raised bevel"},
      {b, 3, 3, face, "b's second frame line (sizable)"},
      {b, 4, 24, shadow, "b's sunken edge, outer"},
      {b, 5, 25, dark, "b's sunken edge, inner"},
      {b, 85, 45, light, "b's sunken edge, outer far corner"},
      {b, 84, 44, face, "b's sunken edge, inner far corner"},
      {b, 6, 26, green, "b's client"},
      {b, 83, 43, green, "b's client, far corner"},
      {d, 0, 0, black, "d's contour"},
      {d, 29, 19, black, "d's contour, far corner"},
      {d, 1, 1, white, "d's client"},
      {top, 2, 2, navy, "the root's own client"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(At(k.window, k.x, k.y), k.color) << names[k.window] << ": " << k.why;
  // The caption bars run from the dark key at their left end to the light
  // one; a is active, b is not.
  EXPECT_EQ(At(a, 3, 3), activeStart);
  for (int shift : {0, 8, 16})  // the curve ends a few steps short of the key
    EXPECT_NEAR(At(a, 86, 21) >> shift & 0xFF, activeEnd >> shift & 0xFF, 6) << shift;
  EXPECT_EQ(At(b, 4, 4), inactiveStart);

  // a's caption text, white on the gradient's dark end, in the caption font
  // loaded with a's graphics.
  EXPECT_NE(a->captionFont, nullptr);
  int lit = 0;
  for (int y = 5; y <= 20; y++)
    for (int x = 7; x <= 18; x++)
      if ((At(a, x, y) >> 16) > 0xC0) lit++;
  EXPECT_GT(lit, 3);
}

TEST_F(SkinRedraw, ADirtyBoxRepaintsTheFrameAndClientOnlyInsideIt) {
  Pass();
  painted.clear();
  const uint column30 = At(a, 30, 8), column40 = At(a, 40, 12);
  // Spoil a's caption bar and client on the display, then repaint a box of
  // the caption: what lies outside the box stays spoilt.
  Scribble(a->absPosition.x + 3, a->absPosition.y + 3, a->absPosition.x + 86,
           a->absPosition.y + 36);
  sys::Box caption{30 - 3, 8 - 23, 40 - 3, 12 - 23};  // window (30, 8) to (40, 12)
  a->Update(&caption);
  Pass();
  EXPECT_TRUE(painted.empty());  // no client inside the box
  EXPECT_EQ(At(a, 30, 8), column30);
  EXPECT_EQ(At(a, 40, 12), column40);
  EXPECT_EQ(At(a, 29, 8), scribble);
  EXPECT_EQ(At(a, 41, 12), scribble);
  EXPECT_EQ(At(a, 30, 13), scribble);
  EXPECT_EQ(At(a, 10, 30), scribble);

  // A box of the client repaints the client there and no frame outside it.
  sys::Box client{30, 4, 40, 8};
  a->Update(&client);
  Pass();
  EXPECT_EQ(painted, (std::vector<std::string>{"a"}));
  EXPECT_EQ(At(a, 3 + 30, 23 + 4), red);
  EXPECT_EQ(At(a, 3 + 40, 23 + 8), red);
  EXPECT_EQ(At(a, 3 + 41, 23 + 8), scribble);
  EXPECT_EQ(At(a, 5, 10), scribble);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
