// Decoding a 2048 x 2048 photo-like image from PNG and from JPEG through the
// bitmap layer (Bitmap::Load, the format's File callbacks, the software
// driver's pixels) against each library's own decode loop reading a C stream
// into a plain buffer; and drawing a 10,000-character text through the font
// engine's glyph packs against rendering every glyph with FreeType each time
// and blending its coverage into the same kind of bitmap. Each figure is the
// median of several runs of the runtime as the program brings it up.
#include <windows.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support.h"
#include "com/instance.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"

namespace {

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gfx;

constexpr int imageSide = 2048;
constexpr int repetitions = 5;
constexpr int textLength = 10000;
constexpr int lineLength = 100;
constexpr float fontSize = 12;
// Forward slashes: the face list of LoadFont takes backslashes as escapes.
const char* const fontFile = "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Times each call of `run` as a whole, the first one included; whatever the callable allocates or
// frees counts too.
template <typename Run>
double Median(Run run) {
  std::vector<double> times;
  for (int i = 0; i < repetitions; i++) {
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    run();
    QueryPerformanceCounter(&stop);
    times.push_back(bench::Seconds(start, stop));
  }
  return bench::Median(times);
}

Bitmap* NewBitmap() {
  Bitmap* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  oInstance_IncRef(bitmap);
  return bitmap;
}

// Smooth colour fields with fine grain, the way a photograph compresses.
Bitmap* PhotoLikeImage() {
  Bitmap* image = NewBitmap();
  // The image is returned even when this fails, so the caller must look at `picture`, as main
  // does, before using it.
  if (!image->Allocate(nullptr, imageSide, imageSide, 0, pixelFormat888, false)) return image;
  uint seed = 1;
  for (int y = 0; y < imageSide; y++) {
    // `stride` counts pixels here, not bytes, because it is added to a uint pointer.
    uint* row = reinterpret_cast<uint*>(image->picture) + y * image->stride;
    for (int x = 0; x < imageSide; x++) {
      seed = seed * 1664525u + 1013904223u;
      // The top four bits give 0 to 15, so the grain runs from -8 to 7; one value moves all three
      // channels together.
      int grain = int(seed >> 28) - 8;
      // The mask holds each sum to its own eight bits, so nothing spills into the neighbouring
      // channel: at x = 1024 with grain 3, red is 127 + 3 = 130.
      int r = (x * 255 / imageSide + grain) & 0xFF;
      int g = ((x + y) * 127 / imageSide + 64 + grain) & 0xFF;
      int b = (y * 255 / imageSide + grain) & 0xFF;
      row[x] = 0xFF000000 | uint(r) << 16 | uint(g) << 8 | uint(b);
    }
  }
  return image;
}

uint Checksum(const byte* pixels, size_t count) {
  uint sum = 0;
  // 4099 leaves a remainder of 3 when divided by four, so successive samples move through all four
  // bytes of a pixel; multiplying by 31 makes their order count.
  for (size_t i = 0; i < count; i += 4099) sum = sum * 31 + pixels[i];
  return sum;
}

// ---- The libraries' own loops ----

std::vector<byte> DecodePNGDirectly(const char* path) {
  std::vector<byte> pixels;
  FILE* in = fopen(path, "rb");
  if (!in) return pixels;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point with a non-zero value, which skips the
  // decoding and goes on to the clean-up below.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, in);
    png_read_info(png, info);
    // Together these two calls bring RGB rows to four bytes a pixel: 16-bit samples are cut to 8
    // and a 0xFF byte follows each triple.
    png_set_strip_16(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Needed after the transformations are chosen and before any row is read, so that libpng's row
    // layout takes them in.
    png_read_update_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    pixels.resize(size_t(width) * height * 4);
    for (png_uint_32 y = 0; y < height; y++)
      png_read_row(png, &pixels[size_t(y) * width * 4], nullptr);
    png_read_end(png, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(in);
  return pixels;
}

std::vector<byte> DecodeJPEGDirectly(const char* path) {
  std::vector<byte> pixels;
  FILE* in = fopen(path, "rb");
  if (!in) return pixels;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  // The error manager goes in before jpeg_create_decompress, which may already report through it.
  // The standard one ends the process on a fatal error, so no setjmp is needed.
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, in);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  size_t rowBytes = size_t(cinfo.output_width) * cinfo.output_components;
  pixels.resize(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &pixels[rowBytes * cinfo.output_scanline];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(in);
  return pixels;
}

// `channels`: the bytes per pixel of the library's own loop.
void CompareDecodes(const char* name, const std::string& path,
                    std::vector<byte> (*direct)(const char*), int channels) {
  // Each timed run makes and releases its own bitmap, just as the library's run fills and frees a
  // new vector.
  double runtime = Median([&] {
    Bitmap* bitmap = NewBitmap();
    bench::Require(bitmap->Load(path.c_str(), nullptr, nullptr) && bitmap->width == imageSide,
                   "the bitmap layer could not load the %s image", name);
    oInstance_DecRef(bitmap);
  });
  double library = Median([&] {
    bench::Require(direct(path.c_str()).size() == size_t(imageSide) * imageSide * channels,
                   "the library's loop did not decode the whole %s image", name);
  });
  bench::RequireTime(runtime, "the bitmap layer's decode");
  bench::RequireTime(library, "the library's decode");
  printf(
      "%-6s library loop %8.1f ms   bitmap layer %8.1f ms   ratio %.2fx (target 1.10x or less)\n",
      name, library * 1000, runtime * 1000, runtime / library);
}

// ---- Text ----

std::string BenchText() {
  const char* words = "The quick brown fox jumps over the lazy dog, 0123456789 times! ";
  std::string text;
  for (int i = 0; text.size() < size_t(textLength); i++) text += words[i % strlen(words)];
  return text;
}

// White coverage over the 888 target, as the software blit blends a mask.
void BlendCoverage(Bitmap* target, const FT_Bitmap& glyph, int left, int top) {
  for (int j = 0; j < int(glyph.rows); j++) {
    int y = top + j;
    if (y < 0 || y >= target->height) continue;
    uint* row = reinterpret_cast<uint*>(target->picture) + y * target->stride;
    for (int i = 0; i < int(glyph.width); i++) {
      int x = left + i;
      // Rows of the glyph bitmap are `pitch` bytes apart, which may be more than its width.
      uint m = glyph.buffer[j * glyph.pitch + i];
      if (x < 0 || x >= target->width || !m) continue;
      // `a` is the coverage scaled to 0..65025, which is 255 * 255. Coverage 128 gives 32640, and
      // over a channel of 100 the result is (32640 * 255 + 100 * 32385) / 65025 = 177.
      uint a = m * 255, pixel = row[x], out = 0xFF000000;
      for (int k = 0; k < 24; k += 8)
        out |= ((a * 255 + (pixel >> k & 0xFF) * (65025 - a)) / 65025) << k;
      row[x] = out;
    }
  }
}

void DrawWithFreeType(FT_Face face, Bitmap* target, const std::string& text, int lineHeight) {
  for (int line = 0; line * lineLength < int(text.size()); line++) {
    // The pen is kept in 26.6 fixed point and cut to whole pixels only when a glyph is placed, so
    // any fractions add up along the line.
    long pen = 0;
    int ascender = int(face->size->metrics.ascender >> 6);
    for (int i = line * lineLength; i < std::min(int(text.size()), (line + 1) * lineLength); i++) {
      if (FT_Load_Char(face, byte(text[i]), FT_LOAD_DEFAULT) ||
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
        continue;
      // The line's top plus the ascender is the baseline, and bitmap_top is the glyph's height
      // above it. The remainder wraps lines past the bottom back to the top, over earlier ones.
      BlendCoverage(target, face->glyph->bitmap, int(pen >> 6) + face->glyph->bitmap_left,
                    (line * lineHeight) % target->height + ascender - face->glyph->bitmap_top);
      pen += face->glyph->advance.x;
    }
  }
}

void DrawWithPacks(Surface* surface, const std::string& text, int lineHeight, int height) {
  // Lines are cut and wrapped as in DrawWithFreeType, so both methods get the same characters and
  // line tops.
  for (int line = 0; line * lineLength < int(text.size()); line++)
    surface->WriteText(0, (line * lineHeight) % height, text.c_str() + line * lineLength,
                       std::min(lineLength, int(text.size()) - line * lineLength));
}

// Pixels of the 888 target that some glyph covered.
int Inked(const Bitmap* target) {
  // The top byte is masked out, because BlendCoverage sets it while Blacken leaves it zero.
  int count = 0;
  for (int y = 0; y < target->height; y++)
    for (int x = 0; x < target->width; x++)
      count += (reinterpret_cast<const uint*>(target->picture)[y * target->stride + x] &
                0xFFFFFF) != 0;
  return count;
}

void Blacken(Bitmap* target) {
  memset(target->picture, 0, size_t(target->sizeBytes));
}

void CompareText() {
  drivers::Font* font = DisplaySystem::LoadFont(nullptr, fontFile, fontSize, 0);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Init_FreeType(&library);
  bench::Require(font && !FT_New_Face(library, fontFile, 0, &face), "could not open %s", fontFile);
  // FreeType takes the size in 64ths of a point: 12 becomes 768, and at 96 dots per inch that
  // makes 16 pixels to the em.
  FT_Set_Char_Size(face, FT_F26Dot6(fontSize * 64), FT_F26Dot6(fontSize * 64), 96, 96);
  std::string text = BenchText();
  int lineHeight = int(face->size->metrics.height >> 6);
  Bitmap* target = NewBitmap();
  bench::Require(target->Allocate(nullptr, 1024, 768, 0, pixelFormat888, false),
                 "could not make the text's bitmap");
  Surface* surface = target->GetSurface(0, 0, nullptr);
  surface->TextFont(font);
  surface->SetForeground(ColorAlpha{0xFFFFFFFF});
  // Each method starts on a black bitmap, so the ink counted after it is its own. Its five runs
  // are not erased in between and draw over one another.
  Blacken(target);
  double packs = Median([&] { DrawWithPacks(surface, text, lineHeight, target->height); });
  const int packsInked = Inked(target);
  Blacken(target);
  double freetype = Median([&] { DrawWithFreeType(face, target, text, lineHeight); });
  const int freetypeInked = Inked(target);
  // Every character inks a few dozen pixels.
  bench::Require(packsInked > int(text.size()) && freetypeInked > int(text.size()),
                 "the text inked %d pixels through the packs and %d through FreeType", packsInked,
                 freetypeInked);
  bench::RequireTime(packs, "the glyph packs' text");
  bench::RequireTime(freetype, "FreeType's text");
  printf(
      "%d characters   FreeType each glyph %8.1f ms   glyph packs %8.1f ms   %.1fx faster (target "
      "5x or more)\n",
      int(text.size()), freetype * 1000, packs * 1000, freetype / packs);
  // The surface goes before its bitmap, and the face before the library it belongs to; the font is
  // unloaded after the surface that drew with it.
  oInstance_DecRef(surface);
  oInstance_DecRef(target);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  DisplaySystem::UnloadFont(nullptr, font);
}

}  // namespace

int main() {
  Application* app = bench::StartRuntime();

  std::string folder = bench::MakeFolder("images");
  std::string png = folder + "\\photo.png", jpg = folder + "\\photo.jpg";

  Bitmap* photo = PhotoLikeImage();
  bench::Require(photo->picture && photo->Save(png.c_str(), nullptr, nullptr) &&
                     photo->Save(jpg.c_str(), nullptr, nullptr),
                 "could not make the images in %s", folder.c_str());
  printf("%d x %d image, median of %d runs\n", imageSide, imageSide, repetitions);
  Bitmap* check = NewBitmap();
  bench::Require(check->Load(png.c_str(), nullptr, nullptr), "the bitmap layer could not load %s",
                 png.c_str());
  // PNG is lossless, so both decoders must give the same bytes. This is checked once, outside the
  // timing; for the JPEG only dimensions are tested.
  std::vector<byte> direct = DecodePNGDirectly(png.c_str());
  bench::Require(direct.size() == size_t(check->sizeBytes) &&
                     Checksum(check->picture, direct.size()) ==
                         Checksum(direct.data(), direct.size()),
                 "the bitmap layer and libpng's loop decoded different pixels");
  oInstance_DecRef(check);
  CompareDecodes("PNG", png, DecodePNGDirectly, 4);
  CompareDecodes("JPEG", jpg, DecodeJPEGDirectly, 3);
  CompareText();
  oInstance_DecRef(photo);
  bench::RemoveFolder(folder);
  oInstance_DecRef(app);
  return 0;
}
