// The software driver's font engine against FreeType itself: faces found by
// name in the font folder and the system's tables, glyph packs whose
// advances, sizes and drawn coverage are FreeType's own, fallback faces from
// the font-link table, fake italics, and files opened once however many
// fonts use them.
#include <gtest/gtest.h>
#include <windows.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "com/instance.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gfx/drivers/LFBDisplayDriver.h"
#include "gfx/drivers/LFBFonts.h"
#include "tests/support/font_tables.h"
#include "tests/support/heap_hooks.h"
#include "tests/support/test_image_fixture.h"

using namespace ovrin;
using namespace ovrin::gfx;
using namespace ovrin::gfx::drivers;

namespace {

const std::string dejavu = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\";
const std::string sans = dejavu + "DejaVuSans.ttf";
const std::string sansBold = dejavu + "DejaVuSans-Bold.ttf";
const std::string sansBoldOblique = dejavu + "DejaVuSans-BoldOblique.ttf";
const std::string mono = dejavu + "DejaVuSansMono.ttf";
const std::string serifCondensedBold = dejavu + "DejaVuSerifCondensed-Bold.ttf";
const std::string linkKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink";

FontFlags Flags(bool bold, bool italic) {
  FontFlags flags{};
  flags.bold = bold;
  flags.italic = italic;
  return flags;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

const char* PathOf(const Font* font, int face = 0) {
  return reinterpret_cast<const char*>(font->fontEntries[face]->key);
}

// FreeType's own view of one face at the engine's size and resolution.
struct ReferenceFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  ReferenceFace(const std::string& path, float size, bool sheared) {
    FT_Init_FreeType(&library);
    FT_New_Face(library, path.c_str(), 0, &face);
    if (!face) return;
    FT_Matrix shear{0x10000, 0x4CCC, 0, 0x10000};
    FT_Set_Transform(face, sheared ? &shear : nullptr, nullptr);
    FT_Set_Char_Size(face, FT_F26Dot6(size * 64), FT_F26Dot6(size * 64), 96, 96);
  }
  ~ReferenceFace() {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  bool Render(uint c) {
    return !FT_Load_Char(face, c, FT_LOAD_DEFAULT) &&
           !FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
  }
  int Height() const { return int(face->size->metrics.height >> 6); }
  double Ascender() const {
    return double(face->ascender) * face->size->metrics.y_ppem / face->units_per_EM;
  }
};

std::vector<uint> CodePoints(const std::string& utf8) {
  std::vector<uint> points;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint point = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n; k++) point = point << 6 | (utf8[i + k] & 0x3F);
    points.push_back(point);
    i += n;
  }
  return points;
}

const GlyphInfo& GlyphOf(Font* font, uint c) {
  return FindGlyphPack(font, c, nullptr)->glyphs[c & 127];
}

class Fonts : public ::testing::Test {
 protected:
  test::TempFolder folder{"fonts"};
  std::vector<Font*> loaded;

  void SetUp() override {
    ASSERT_NE(test::LoadedRuntime::runtime, nullptr);
    ASSERT_TRUE(folder.made());
    Copy(sans, "dejavu.ttf");
    Copy(sansBold, "dejavubd.ttf");
    Copy(sansBoldOblique, "dejavubi.ttf");
    Copy(sansBold, "onlybd.ttf");
    Copy(mono, "linked.ttf");
    _putenv_s("OVRIN_FONTS", folder.path().c_str());
  }
  void TearDown() override {
    for (Font* font : loaded) DisplaySystem::UnloadFont(nullptr, font);
    _putenv_s("OVRIN_FONTS", "");
    EXPECT_EQ(OpenFontFaces(), 0);
  }

  void Copy(const std::string& from, const std::string& name) {
    ASSERT_TRUE(CopyFileA(from.c_str(), (folder / name).c_str(), FALSE)) << from;
  }

  Font* Load(const std::string& face, float size, FontFlags flags = {}) {
    Font* font = LFBLoadFont(nullptr, face.c_str(), size, flags);
    if (font) loaded.push_back(font);
    return font;
  }

  void Unload(Font* font) {
    for (auto it = loaded.begin(); it != loaded.end(); ++it)
      if (*it == font) {
        loaded.erase(it);
        break;
      }
    LFBUnloadFont(nullptr, font);
  }
};

TEST_F(Fonts, FaceFoundByNameStyleAndPlace) {
  struct Case {
    std::string face;
    bool bold, italic;
    std::string file;  // lower case, the end of the path loaded
    bool fakeItalic;
  };
  const Case cases[] = {
      {"DejaVu", false, false, "\\dejavu.ttf", false},
      {"DejaVu", true, false, "\\dejavubd.ttf", false},
      {"DejaVu", true, true, "\\dejavubi.ttf", false},
      {"DejaVu", false, true, "\\dejavu.ttf", true},
      {"Only", true, true, "\\onlybd.ttf", true},
      {sans, true, false, Lower(sans), false},
      {sans, false, true, Lower(sans), true},
      {"DejaVu Sans", false, false, Lower(sans), false},
      {"DejaVu Sans", true, false, Lower(sansBold), false},
      {"DejaVu Sans", true, true, Lower(sansBoldOblique), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
    Font* font = Load(c.face, 12, Flags(c.bold, c.italic));
    ASSERT_NE(font, nullptr);
    std::string path = Lower(PathOf(font));
    EXPECT_EQ(path.substr(path.size() - c.file.size()), c.file);
    EXPECT_EQ(font->fakeItalic != 0, c.fakeItalic);
  }
  EXPECT_EQ(Load("No Such Face", 12), nullptr);
  EXPECT_EQ(Load("", 12), nullptr);
  // A font folder longer than any path is not copied anywhere.
  _putenv_s("OVRIN_FONTS", std::string(2000, 'f').c_str());
  EXPECT_EQ(Load("DejaVu", 12), nullptr);
}

TEST_F(Fonts, OneFileIsOpenedOnceForEveryFontThatUsesIt) {
  Font* small = Load("DejaVu", 9);
  Font* large = Load("DejaVu", 30, Flags(false, true));
  ASSERT_TRUE(small && large);
  EXPECT_EQ(small->fontEntries[0], large->fontEntries[0]);
  EXPECT_EQ(small->fontEntries[0]->used, 2);
  EXPECT_EQ(OpenFontFaces(), 1);
  Unload(small);
  EXPECT_EQ(OpenFontFaces(), 1);
  EXPECT_EQ(large->fontEntries[0]->used, 1);
  Unload(large);
  EXPECT_EQ(OpenFontFaces(), 0);
}

TEST_F(Fonts, AdvancesExtentsAndGlyphSizesAreFreeTypes) {
  const std::string text = "Hello, Wörld! 0123 ÆØÅ €";
  struct Case {
    std::string face;
    std::string file;
    float size;
    bool bold;
  };
  const Case cases[] = {{"DejaVu", sans, 12, false},
                        {"DejaVu", sansBold, 20.5f, true},
                        {"DejaVu Sans", sans, 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face + " " + std::to_string(c.size));
    Font* font = Load(c.face, c.size, Flags(c.bold, false));
    ASSERT_NE(font, nullptr);
    ReferenceFace reference(c.file, c.size, false);
    ASSERT_NE(reference.face, nullptr);
    long advance = 0;
    for (uint point : CodePoints(text)) {
      ASSERT_TRUE(reference.Render(point));
      const GlyphInfo& glyph = GlyphOf(font, point);
      EXPECT_EQ(glyph.ax, reference.face->glyph->advance.x) << point;
      EXPECT_EQ(glyph.w, int(reference.face->glyph->bitmap.width)) << point;
      EXPECT_EQ(glyph.h, int(reference.face->glyph->bitmap.rows)) << point;
      EXPECT_EQ(glyph.left, reference.face->glyph->bitmap_left) << point;
      EXPECT_EQ(glyph.top, int(reference.Ascender() - reference.face->glyph->bitmap_top)) << point;
      advance += reference.face->glyph->advance.x;
    }
    int width = -1, height = -1;
    LFBFontExtent(nullptr, font, text.c_str(), int(text.size()), &width, &height);
    EXPECT_EQ(width, advance >> 6);
    EXPECT_EQ(height, reference.Height());
    EXPECT_EQ(font->height, reference.Height());
  }
}

TEST_F(Fonts, ExtentsOfNothingAndOfTextDisplays) {
  Font* font = Load("DejaVu", 12);
  ASSERT_NE(font, nullptr);
  int width = -1, height = -1;
  LFBFontExtent(nullptr, font, "", 0, &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  LFBFontExtent(nullptr, nullptr, "abc", 3, &width, &height);
  EXPECT_EQ(width, 0);
  LFBFontExtent(nullptr, font, "abc", 3, nullptr, &height);
  EXPECT_EQ(height, font->height);
  // A text display system measures cells, with or without a font.
  DisplaySystem* text = static_cast<DisplaySystem*>(com::oInstance_New(class_DisplaySystem));
  text->flags.text = 1;
  LFBFontExtent(text, nullptr, "abc", 3, &width, &height);
  EXPECT_EQ(width, 24);
  EXPECT_EQ(height, 16);
  com::oInstance_Delete(text);
}

TEST_F(Fonts, PacksAboveASCIIAreMadeOnceOnFirstUse) {
  Font* font = Load("DejaVu", 12);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->glyphPacks.count, 0);
  const char* text = "\xC3\xA9t\xC3\xA9";  // été: one pack above ASCII
  LFBFontExtent(nullptr, font, text, int(strlen(text)), nullptr, nullptr);
  ASSERT_EQ(font->glyphPacks.count, 1);
  GlyphPack* pack = static_cast<GlyphPack*>(font->glyphPacks.root);
  EXPECT_EQ(pack->key, 128u);
  Bitmap* atlas = pack->bitmap;
  LFBFontExtent(nullptr, font, text, int(strlen(text)), nullptr, nullptr);
  EXPECT_EQ(font->glyphPacks.count, 1);
  EXPECT_EQ(pack->bitmap, atlas);
}

// Text displays take the text's bytes as they are, one cell each, at the
// pixel position divided into cells, within the surface's box.
TEST_F(Fonts, TextDisplayCellsTakeTheBytes) {
  DisplaySystem* system = static_cast<DisplaySystem*>(com::oInstance_New(class_DisplaySystem));
  system->flags.text = 1;
  // Only the display's system is read; a zeroed record stands for the display.
  alignas(Display) byte displayRecord[sizeof(Display)] = {};
  Display* display = reinterpret_cast<Display*>(displayRecord);
  display->displaySystem = system;
  Bitmap* cells = static_cast<Bitmap*>(com::oInstance_New(class_Bitmap));
  com::oInstance_IncRef(cells);
  ASSERT_TRUE(cells->Allocate(nullptr, 10, 2, 10, pixelFormatText, false));
  uint16* cell = reinterpret_cast<uint16*>(cells->picture);
  LFBSurface record{};
  record.bitmap = cells;
  record.foreground = 0x0F00;
  record.background = 0x1000;
  Surface* surface = static_cast<Surface*>(com::oInstance_New(class_Surface));
  surface->driverData = &record;
  surface->box = {0, 0, 6, 1};
  for (bool opaque : {false, true}) {
    SCOPED_TRACE(opaque);
    for (int i = 0; i < 20; i++) cell[i] = 0x2000 | '.';
    surface->textOpacity = opaque;
    // x 12 is cell 1, y 16 is row 1; the two bytes of the é are two cells.
    LFBWriteText(display, surface, 12, 16, "\xC3\xA9xyzuvw", 8);
    uint16 attributes = opaque ? 0x1F00 : 0x2F00;
    EXPECT_EQ(cell[10], 0x2000 | '.');
    EXPECT_EQ(cell[11], attributes | 0xC3);
    EXPECT_EQ(cell[12], attributes | 0xA9);
    EXPECT_EQ(cell[13], attributes | 'x');
    EXPECT_EQ(cell[16], attributes | 'u');
    EXPECT_EQ(cell[17], 0x2000 | '.');  // right of the box
    for (int i = 0; i < 10; i++) EXPECT_EQ(cell[i], 0x2000 | '.') << i;
    // A row outside the box writes nothing.
    LFBWriteText(display, surface, 0, 32, "abc", 3);
    for (int i = 0; i < 10; i++) EXPECT_EQ(cell[i], 0x2000 | '.') << i;
  }
  surface->driverData = nullptr;
  com::oInstance_Delete(surface);
  com::oInstance_DecRef(cells);
  com::oInstance_Delete(system);
}

// Fake italics shear the outline; the cells of the atlas hold the sheared
// bitmaps, and a face shared with an upright font renders upright for it.
TEST_F(Fonts, FakeItalicCellsHoldTheShearedGlyphs) {
  Font* upright = Load(sans, 24);
  Font* italic = Load(sans, 24, Flags(false, true));
  ASSERT_TRUE(upright && italic);
  ASSERT_EQ(upright->fontEntries[0], italic->fontEntries[0]);
  ReferenceFace sheared(sans, 24, true);
  ReferenceFace straight(sans, 24, false);
  const GlyphPack& pack = italic->asciiPack;
  int cellWidth = pack.glyphs[1].x - pack.glyphs[0].x;
  int cellHeight = pack.glyphs[16].y - pack.glyphs[0].y;
  for (uint c = 32; c < 127; c++) {
    ASSERT_TRUE(sheared.Render(c));
    EXPECT_EQ(pack.glyphs[c].w, int(sheared.face->glyph->bitmap.width)) << c;
    EXPECT_LE(pack.glyphs[c].w, cellWidth) << c;
    EXPECT_LE(pack.glyphs[c].h, cellHeight) << c;
  }
  EXPECT_GT(pack.glyphs['W'].w, upright->asciiPack.glyphs['W'].w);
  // The upright font's next pack is made after the italic one set its shear.
  for (uint c : {0xE9u, 0xC6u}) {
    ASSERT_TRUE(straight.Render(c));
    EXPECT_EQ(GlyphOf(upright, c).w, int(straight.face->glyph->bitmap.width)) << c;
  }
}

// The font-link table of the registry, written for the test and removed after.
class FontLinks : public Fonts {
 protected:
  std::vector<std::string> values;

  void Link(const std::string& face, const std::string& data, DWORD type) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, linkKey.c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, face.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                   DWORD(data.size()));
    RegCloseKey(key);
    values.push_back(face);
  }
  void TearDown() override {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, linkKey.c_str(), 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
      for (const std::string& value : values) RegDeleteValueA(key, value.c_str());
      RegCloseKey(key);
    }
    Fonts::TearDown();
  }

  // A character the fallback face has and the main face lacks.
  static uint MissingFromMono() {
    ReferenceFace main(mono, 12, false);
    ReferenceFace fallback(sans, 12, false);
    for (uint c = 0x370; c < 0x3000; c++)
      if (!FT_Get_Char_Index(main.face, c) && FT_Get_Char_Index(fallback.face, c)) return c;
    return 0;
  }
};

TEST_F(FontLinks, MissingCharacterComesFromTheFaceThatHasIt) {
  uint missing = MissingFromMono();
  ASSERT_NE(missing, 0u);
  // The missing files of the list are skipped; the link's face follows the main one.
  Link("Linked",
       std::string("nosuch.ttf,Nothing\0", 19) + sans + ",DejaVu Sans" + std::string(2, '\0'),
       REG_MULTI_SZ);
  Font* font = Load("Linked", 12);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->fontEntries[1], nullptr);
  EXPECT_EQ(Lower(PathOf(font, 1)), Lower(sans));
  EXPECT_EQ(font->fontEntries[2], nullptr);
  ReferenceFace main(mono, 12, false);
  ReferenceFace fallback(sans, 12, false);
  ASSERT_TRUE(fallback.Render(missing));
  EXPECT_EQ(GlyphOf(font, missing).ax, fallback.face->glyph->advance.x);
  EXPECT_EQ(GlyphOf(font, missing).w, int(fallback.face->glyph->bitmap.width));
  // What the main face has comes from the main face.
  ASSERT_TRUE(main.Render('W'));
  EXPECT_EQ(GlyphOf(font, 'W').ax, main.face->glyph->advance.x);
}

TEST_F(FontLinks, ValueWithoutTerminatorsEndsAtItsData) {
  Link("Linked", sans + ",DejaVu Sans", REG_BINARY);
  Font* font = Load("Linked", 12);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->fontEntries[1], nullptr);
  EXPECT_EQ(Lower(PathOf(font, 1)), Lower(sans));
  EXPECT_EQ(font->fontEntries[2], nullptr);
}

// Faces of bitmap fonts have no design units: their ascender comes from the
// size instead of a division by zero.
// The display system's face list takes a font file by its Windows path, alone
// or before other faces.
TEST_F(Fonts, FaceListTakesAWindowsPath) {
  for (const std::string& faces : {sans, " " + sans + " , DejaVu"}) {
    SCOPED_TRACE(faces);
    Font* font = DisplaySystem::LoadFont(nullptr, faces.c_str(), 12, 0);
    ASSERT_NE(font, nullptr);
    loaded.push_back(font);
    EXPECT_EQ(Lower(PathOf(font)), Lower(sans));
  }
}

TEST_F(Fonts, BitmapFaceWithoutDesignUnits) {
  const std::string fon = "Z:\\usr\\share\\wine\\fonts\\coure.fon";
  ReferenceFace reference(fon, 10, false);
  ASSERT_NE(reference.face, nullptr);
  ASSERT_EQ(reference.face->units_per_EM, 0);
  Font* font = Load(fon, 10);
  ASSERT_NE(font, nullptr);
  const GlyphInfo& glyph = font->asciiPack.glyphs['M'];
  EXPECT_GT(glyph.ax, 0);
  EXPECT_GE(glyph.top, 0);
  EXPECT_LE(glyph.top + glyph.h, font->height + 1);
}

// A damaged face (found by fuzzing: Wine's marlett.ttf with its size
// metrics changed) claims a negative line height; lines are never less
// than empty.
TEST_F(Fonts, DamagedFaceGivesNoNegativeHeight) {
  std::string path = "Z:" OVRIN_TEST_DATA "/fonts/negative-height.ttf";
  for (char& c : path)
    if (c == '/') c = '\\';
  for (float size : {11.0f, 30.0f}) {
    Font* font = Load(path, size);
    ASSERT_NE(font, nullptr);
    int width = -1, height = -1;
    LFBFontExtent(nullptr, font, "abc", 3, &width, &height);
    EXPECT_GE(width, 0);
    EXPECT_GE(height, 0);
    EXPECT_GE(font->height, 0);
  }
}

// A load at 31 points and the extent of a text that reaches four packs past
// ASCII, on a thread of its own so that a load that does not end fails the
// test instead of hanging it.
struct LoadAndMeasure {
  std::string path;
  Font* font = nullptr;
  int width = -1;

  static DWORD WINAPI Run(void* data) {
    auto* job = static_cast<LoadAndMeasure*>(data);
    job->font = LFBLoadFont(nullptr, job->path.c_str(), 31, FontFlags{});
    const char* text = "Fuzz \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xCE\xA9 \xD0\x96";
    if (job->font) LFBFontExtent(nullptr, job->font, text, int(strlen(text)), &job->width, nullptr);
    return 0;
  }
};

// A copy of a real face whose head.unitsPerEm is a quarter (512) or a 128th
// (16) of its own: every glyph is that many times its em. Glyphs beyond a
// cell of a few ems are measured before anything is rendered and left
// empty, so the load ends at once and its atlases stay small.
TEST_F(Fonts, GlyphsFarBeyondTheEmAreLeftOutBeforeRendering) {
  std::vector<uint8_t> real = test::ReadFileBytes(serifCondensedBold);
  ASSERT_FALSE(real.empty()) << serifCondensedBold;
  const int bound = int(31 * 96 / 72.0 * 3) + 2;
  for (uint32_t unitsPerEm : {512u, 16u}) {
    SCOPED_TRACE(unitsPerEm);
    std::vector<uint8_t> hostile = real;
    ASSERT_TRUE(test::SetFontField(&hostile, "head", test::headUnitsPerEm, 2, unitsPerEm));
    LoadAndMeasure job;
    job.path = folder / ("hostile" + std::to_string(unitsPerEm) + ".ttf");
    test::WriteFileBytes(job.path, hostile);
    test::HeapPeak peak;
    peak.Start();
    HANDLE thread = CreateThread(nullptr, 0, LoadAndMeasure::Run, &job, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "the load did not end";
    CloseHandle(thread);
    EXPECT_LT(peak.Stop(), size_t{32} << 20);
    ASSERT_NE(job.font, nullptr);
    loaded.push_back(job.font);
    EXPECT_GE(job.width, 0);
    EXPECT_EQ(job.font->glyphPacks.count, 4);
    const GlyphPack& ascii = job.font->asciiPack;
    EXPECT_LE(ascii.glyphs[1].x - ascii.glyphs[0].x, bound);
    EXPECT_LE(ascii.glyphs[16].y - ascii.glyphs[0].y, bound);
    for (uint c = 0; c < 128; c++) {
      EXPECT_LE(ascii.glyphs[c].w, bound) << c;
      EXPECT_LE(ascii.glyphs[c].h, bound) << c;
    }
  }
}

// Text drawn on bitmaps of every format: the covered pixels are FreeType's
// coverage blended white over black (as exactly as the format holds), and
// nothing is written past a row's width.
struct FormatCase {
  PixelFormat format;
  int tolerance;  // of the green level, 0 to 255
};

int GreenLevel(const Bitmap* bitmap, int x, int y) {
  const byte* row =
      bitmap->picture + ((y * bitmap->stride) << GetColorDepthShifts(bitmap->pixelFormat));
  switch (bitmap->pixelFormat) {
    case pixelFormat8:
      return bitmap->palette[row[x]].value >> 8 & 0xFF;
    case pixelFormat444:
      return (reinterpret_cast<const uint16*>(row)[x] >> 4 & 15) * 255 / 15;
    case pixelFormat555:
      return (reinterpret_cast<const uint16*>(row)[x] >> 5 & 31) * 255 / 31;
    case pixelFormat565:
      return (reinterpret_cast<const uint16*>(row)[x] >> 5 & 63) * 255 / 63;
    default:
      return reinterpret_cast<const uint*>(row)[x] >> 8 & 0xFF;
  }
}

TEST_F(Fonts, DrawnTextIsFreeTypesCoverageOnEveryFormat) {
  const FormatCase formats[] = {{pixelFormat888, 1}, {pixelFormatRGBA, 1}, {pixelFormat565, 5},
                                {pixelFormat555, 9},  {pixelFormat444, 18}, {pixelFormat8, 80}};
  const std::string text = "Ag Wé!";
  Font* font = Load("DejaVu", 14);
  ASSERT_NE(font, nullptr);
  ReferenceFace reference(sans, 14, false);
  const int width = 70, height = 24, guard = 4, x0 = 3, y0 = 2;
  // The coverage FreeType gives, composed glyph over glyph as the blit does.
  std::vector<int> expected(size_t(width) * height, 0);
  long pen = x0 * 64;
  for (uint point : CodePoints(text)) {
    ASSERT_TRUE(reference.Render(point));
    const FT_Bitmap& glyph = reference.face->glyph->bitmap;
    int left = int(pen >> 6) + reference.face->glyph->bitmap_left;
    int top = y0 + int(reference.Ascender() - reference.face->glyph->bitmap_top);
    for (int j = 0; j < int(glyph.rows); j++)
      for (int i = 0; i < int(glyph.width); i++) {
        int x = left + i, y = top + j;
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        uint a = glyph.buffer[j * glyph.pitch + i] * 255u;
        int& level = expected[size_t(y) * width + x];
        level = int((a * 255 + uint(level) * (65025 - a)) / 65025);
      }
    pen += reference.face->glyph->advance.x;
  }
  for (const FormatCase& c : formats) {
    SCOPED_TRACE(c.format);
    Bitmap* bitmap = static_cast<Bitmap*>(com::oInstance_New(class_Bitmap));
    com::oInstance_IncRef(bitmap);
    ASSERT_TRUE(bitmap->Allocate(nullptr, width, height, width + guard, c.format, true));
    if (c.format == pixelFormat8) bitmap->palette[0].value = 0xFF000000;
    int bytes = 1 << GetColorDepthShifts(c.format);
    for (int y = 0; y < height; y++)
      memset(bitmap->picture + (y * bitmap->stride + width) * bytes, 0xA5, size_t(guard * bytes));
    Surface* surface = bitmap->GetSurface(0, 0, nullptr);
    ASSERT_NE(surface, nullptr);
    surface->TextFont(font);
    surface->SetForeground(ColorAlpha{0xFFFFFFFF});
    surface->WriteText(x0, y0, text.c_str(), int(text.size()));
    com::oInstance_DecRef(surface);
    int worst = 0;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        worst = std::max(worst, abs(GreenLevel(bitmap, x, y) - expected[size_t(y) * width + x]));
    EXPECT_LE(worst, c.tolerance);
    for (int y = 0; y < height; y++)
      for (int k = 0; k < guard * bytes; k++)
        ASSERT_EQ(bitmap->picture[(y * bitmap->stride + width) * bytes + k], 0xA5) << "row " << y;
    com::oInstance_DecRef(bitmap);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
