// The window class in the whole loaded runtime, under the "Windows" skin on
// a software display read back pixel by pixel: fonts set on a window load
// with its graphics and draw, the window keeps a font it alone holds when
// that font is set again, icons come from the skin, full-screen pointer
// images go with the desktop's graphics, and a designer finds each property
// in its group and asks the window which values to store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/BitmapResource.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/Cursor.h"
#include "gui/GuiApplication.h"
#include "gui/Skin.h"
#include "gui/Window.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

constexpr const char* sample = "Hello";
constexpr uint white = 0xFFFFFF;

// Writes the sample at the client's corner in the window's font.
void WriteSample(Window*, gfx::Surface* surface) {
  surface->WriteText(2, 2, sample, static_cast<int>(strlen(sample)));
}

std::vector<const void*> deletedFonts;

bool Deleted(const void* font) {
  return std::find(deletedFonts.begin(), deletedFonts.end(), font) != deletedFonts.end();
}

// A font that tells when it is deleted (its display system's shared copies
// are of its class too).
struct CountedFont : gfx::FontResource {
  static void Destruct(void* instance) { deletedFonts.push_back(instance); }
};

Property* WindowProperty(const char* name) {
  return oClass_FindProperty(class_Window, name, test::LoadedRuntime::runtime);
}

void SetFont(Window* window, gfx::FontResource* font) {
  SetProperty(WindowProperty("font"), window, font);
}

// A window record extended in C++: its fields follow Window's in memory.
struct Extended : Window {
  void* first;
  int second;
};

Class* textClass = nullptr;
Class* countedFontClass = nullptr;
Class* extendedClass = nullptr;

void RegisterTestClasses() {
  if (textClass) return;
  Module* runtime = test::LoadedRuntime::runtime;
  textClass = DeclareInterface(nullptr, "SampleTextWindow", "ovrin::gui::Window", runtime).cls;
  WindowBodies bodies;
  bodies.OnRedraw = WriteSample;
  ClassRegistration{textClass}.Fill(bodies);
  countedFontClass = DeclareClass<CountedFont, gfx::FontResource>(
                         nullptr, "CountedFont", "ovrin::gfx::FontResource", runtime)
                         .cls;
  extendedClass =
      DeclareClass<Extended, Window>(nullptr, "Extended", "ovrin::gui::Window", runtime).cls;
}

class LoadedWindow : public test::SkinDisplayFixture {
 protected:
  void SetUp() override {
    deletedFonts.clear();
    SkinDisplayFixture::SetUp();
    RegisterTestClasses();
  }

  Window* Place(Window* parent, int x, int y, int w, int h) {
    return SkinDisplayFixture::Place(textClass, parent, x, y, w, h, white);
  }

  // A top-level window on its own software display.
  void CreateTop() {
    root = Place(nullptr, 0, 0, 200, 100);
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    ASSERT_TRUE(root->display->Resize(200, 100));
  }

  static gfx::FontResource* NewFont(Class* cls, float size) {
    auto* font = static_cast<gfx::FontResource*>(oInstance_New(cls));
    font->SetFaceName("Tahoma");
    font->SetSize(size);
    return font;
  }

  // The pixels of the window's client area that are not its background.
  int Inked(const Window* window) {
    int inked = 0;
    for (int y = 0; y < window->clientSize.h; y++)
      for (int x = 0; x < window->clientSize.w; x++)
        if (At(window, window->clientStart.x + x, window->clientStart.y + y) != white) inked++;
    return inked;
  }
};

// ---- Fonts ----

int fontNotices = 0;
void CountFontNotice(void*, void*) { fontNotices++; }

// Text drawn with a font set on a window appears, whether the font was set
// before the window had a display or after; both come out of the window's
// resources loaded, and whoever watches the window's font hears of it.
TEST_F(LoadedWindow, AFontSetOnAWindowIsLoadedAndDraws) {
  CreateTop();
  Window* before = Place(root, 0, 0, 100, 40);
  Window* after = Place(root, 100, 0, 100, 40);
  gfx::FontResource* early = NewFont(gfx::class_FontResource, 12);
  SetFont(before, early);
  Property* font = WindowProperty("font");
  ASSERT_NE(font, nullptr);
  fontNotices = 0;
  oInstance_Watch(before, font, &fontNotices, CountFontNotice);
  ASSERT_TRUE(before->Create());
  EXPECT_GE(fontNotices, 1) << "the window's graphics loaded its font";
  ASSERT_TRUE(after->Create());
  gfx::FontResource* late = NewFont(gfx::class_FontResource, 12);
  SetFont(after, late);
  oInstance_StopWatching(before, font, &fontNotices);

  for (Window* window : {before, after}) {
    ASSERT_NE(window->ownFont, nullptr);
    EXPECT_EQ(window->usedFont, window->ownFont);
    EXPECT_NE(window->ownFont->GetFont(), nullptr) << "loaded on the display system";
  }
  Pass();
  EXPECT_GT(Inked(before), 20) << "a font set before creation";
  EXPECT_GT(Inked(after), 20) << "a font set on a created window";
}

int extendedNotices = 0;
void CountExtendedNotice(void*, void*) { extendedNotices++; }

// The runtime keeps the font's watcher list in every window; a derived
// record's own fields lie beyond it, so writing them leaves the watchers be.
TEST_F(LoadedWindow, TheFieldsOfARecordDerivedInCxxLieClearOfTheFontWatchers) {
  ASSERT_NE(extendedClass, nullptr);
  Property* font = WindowProperty("font");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->watcherOffset, offsetof(Window, fontWatchers));
  EXPECT_EQ(extendedClass->offset, static_cast<int>(offsetof(Extended, first)));
  EXPECT_EQ(extendedClass->size, static_cast<int>(sizeof(Extended)));

  auto* window = static_cast<Extended*>(oInstance_New(extendedClass));
  ASSERT_NE(window, nullptr);
  oInstance_IncRef(window);
  extendedNotices = 0;
  oInstance_Watch(window, font, &extendedNotices, CountExtendedNotice);
  int junk[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  window->first = junk;
  window->second = 1;
  SetFont(window, nullptr);
  EXPECT_EQ(extendedNotices, 1);
  oInstance_StopWatching(window, font, &extendedNotices);
  oInstance_DecRef(window);
}

// The window may hold the only reference on its font; setting that font
// again keeps it, loaded and drawing.
TEST_F(LoadedWindow, TheFontAWindowAloneHoldsSurvivesBeingSetAgain) {
  CreateTop();
  Window* window = Place(root, 0, 0, 100, 40);
  ASSERT_TRUE(window->Create());
  gfx::FontResource* font = NewFont(countedFontClass, 12);
  SetFont(window, font);
  int held = font->_refCount;
  SetFont(window, font);
  SetFont(window, font);
  ASSERT_FALSE(Deleted(font)) << "the window's own font was deleted";
  ASSERT_EQ(window->ownFont, font);
  EXPECT_EQ(window->usedFont, font);
  EXPECT_EQ(font->_refCount, held);
  EXPECT_STREQ(font->GetFaceName(), "Tahoma");
  EXPECT_NE(font->GetFont(), nullptr);
  Pass();
  EXPECT_GT(Inked(window), 20);
  // Another font takes its place, and the window lets the first one go.
  SetFont(window, NewFont(countedFontClass, 14));
  EXPECT_TRUE(Deleted(font));
}

// ---- Skin images and pointer images ----

TEST_F(LoadedWindow, IconsAreTheSkinsImages) {
  CreateTop();
  Method* getIcon = oClass_FindMethod(class_Window, "GetIcon", test::LoadedRuntime::runtime);
  ASSERT_NE(getIcon, nullptr);
  EXPECT_STREQ(getIcon->dataTypeString,
               "ovrin::gfx::BitmapResource GetIcon(ovrin::gui::SkinBitmap iconID)");
  auto icon = BodyOf<gfx::BitmapResource*(Window*, int)>(getIcon->function);
  for (int id : {minimizeBitmap, closeBitmap}) {
    gfx::BitmapResource* mine = icon(root, id);
    gfx::BitmapResource* skins = skin_GetBitmap.OfClass(gui->currentSkin, id);
    ASSERT_NE(mine, nullptr) << id;
    ASSERT_NE(skins, nullptr) << id;
    EXPECT_STREQ(mine->GetFileName(), skins->GetFileName()) << id;
    for (gfx::BitmapResource* image : {mine, skins}) {
      oInstance_IncRef(image);
      oInstance_DecRef(image);
    }
  }
}

bool HasPixels(const gfx::Bitmap* bitmap) { return bitmap && bitmap->picture; }

// In full-screen mode the program draws the pointer from images on the
// desktop's display; they go when the desktop's graphics go, and stay
// otherwise.
TEST_F(LoadedWindow, TheDesktopsGraphicsInFullScreenTakeThePointerImagesAlong) {
  Cursor custom{};
  std::vector<gfx::Bitmap*> images;
  auto image = [&images] {
    auto* bitmap = static_cast<gfx::Bitmap*>(oInstance_New(gfx::class_Bitmap));
    oInstance_IncRef(bitmap);
    EXPECT_TRUE(bitmap->Allocate(nullptr, 4, 4, 0, gfx::pixelFormat888, false));
    images.push_back(bitmap);
    return bitmap;
  };
  auto fill = [&] {
    gui->systemCursors[arrow]->bitmap = image();
    gui->systemCursors[hand]->bitmap = image();
    custom.bitmap = image();
    ASSERT_TRUE(gui->cursorImage->Allocate(nullptr, 4, 4, 0, gfx::pixelFormat888, false));
  };
  gui->customCursors.Add(&custom);
  fill();
  ReleaseGraphics(gui->desktop, false);
  for (gfx::Bitmap* bitmap : images) EXPECT_TRUE(HasPixels(bitmap)) << "windowed";
  EXPECT_TRUE(HasPixels(gui->cursorImage)) << "windowed";

  gui->fullScreenMode = true;
  ReleaseGraphics(gui->desktop, false);
  gui->fullScreenMode = false;
  for (gfx::Bitmap* bitmap : images) EXPECT_FALSE(HasPixels(bitmap));
  EXPECT_FALSE(HasPixels(gui->cursorImage));

  gui->customCursors.Remove(&custom);
  gui->systemCursors[arrow]->bitmap = gui->systemCursors[hand]->bitmap = nullptr;
  for (gfx::Bitmap* bitmap : images) oInstance_DecRef(bitmap);
}

// ---- What a designer sees ----

TEST_F(LoadedWindow, EachPropertyShowsInItsGroup) {
  const struct {
    const char* group;
    std::vector<const char*> properties;
  } groups[] = {
      {"Window Style",
       {"hasMaximize", "hasMinimize", "hasClose", "showInTaskBar", "drawBehind", "hasMenuBar",
        "hasStatusBar", "stayOnTop", "hasHorzScroll", "hasVertScroll", "menu", "mergeMenus"}},
      {"Layout",
       {"nonClient", "parent", "minClientSize", "maxClientSize", "sizeAnchor", "size",
        "clientSize", "anchor", "position", "is3D"}},
      {"Behavior",
       {"inactive", "clickThrough", "isRemote", "noCycle", "interim", "tabCycle", "isModal",
        "isActiveClient", "isDefault", "dontHideScroll", "dontScrollVert", "dontScrollHorz",
        "snapVertScroll", "snapHorzScroll", "master", "hotKey", "disabled", "state", "visible",
        "modifyVirtualArea", "scroll", "scrollArea", "displayDriver"}},
      {"Appearance",
       {"text", "background", "opacity", "foreground", "borderStyle", "font", "cursor"}},
      {"Document", {"isDocument", "fileName", "modifiedDocument"}},
      {"Data", {"id"}},
      {"Design", {"name"}},
      {nullptr,
       {"autoCreate", "closing", "fullRender", "moveable", "alphaBlend", "saveDialog", "icon",
        "isEnabled", "created", "firstChild", "display"}},
  };
  for (const auto& group : groups) {
    for (const char* name : group.properties) {
      Property* property = WindowProperty(name);
      ASSERT_NE(property, nullptr) << name;
      if (group.group)
        EXPECT_STREQ(property->category, group.group) << name;
      else
        EXPECT_EQ(property->category, nullptr) << name;
    }
  }
}

AnchorValue Side(AnchorValueType type) { return {type, {0}}; }

// A designer stores a window's font only when one was set on it, one form
// of its size (the one its units call for, none when the anchor already
// gives the size) and its anchor only when it is more than a position.
TEST_F(LoadedWindow, TheWindowTellsTheDesignerWhichValuesToStore) {
  Window* window = Place(nullptr, 0, 0, 50, 20);
  Property* font = WindowProperty("font");
  EXPECT_FALSE(IsPropertySet(font, window));
  SetFont(window, NewFont(gfx::class_FontResource, 10));
  EXPECT_TRUE(IsPropertySet(font, window));
  SetFont(window, nullptr);
  EXPECT_FALSE(IsPropertySet(font, window));

  const AnchorValue none = Side(anchorNone), offset = Side(anchorOffset),
                    relative = Side(anchorRelative), middle = Side(anchorMiddleRelative);
  const Anchor position{{offset}, {offset}, none, none};
  const Anchor stretched{{offset}, {offset}, offset, relative};
  const Anchor centredAcross{{middle}, {offset}, offset, offset};
  const Anchor rightAligned{{none}, {offset}, offset, none};
  const struct {
    const char* what;
    Anchor anchor;
    bool clientW, clientH;
    bool size, clientSize, sizeAnchor, anchorSet;
  } cases[] = {
      {"outer size at a position", position, false, false, true, false, false, false},
      {"client size at a position", position, true, true, false, true, false, false},
      {"mixed units at a position", position, true, false, false, false, true, false},
      {"the anchor gives the size", stretched, false, false, false, false, false, true},
      {"a middle side gives no size", centredAcross, false, false, true, false, false, true},
      {"right-aligned", rightAligned, false, true, false, false, true, true},
  };
  for (const auto& c : cases) {
    window->anchor = c.anchor;
    window->sizeAnchor.isClientW = c.clientW;
    window->sizeAnchor.isClientH = c.clientH;
    EXPECT_EQ(IsPropertySet(WindowProperty("size"), window), c.size) << c.what;
    EXPECT_EQ(IsPropertySet(WindowProperty("clientSize"), window), c.clientSize) << c.what;
    EXPECT_EQ(IsPropertySet(WindowProperty("sizeAnchor"), window), c.sizeAnchor) << c.what;
    EXPECT_EQ(IsPropertySet(WindowProperty("anchor"), window), c.anchorSet) << c.what;
  }
  EXPECT_TRUE(IsPropertySet(WindowProperty("text"), window)) << "no test: always stored";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
