// Seeds and runs of the image readers and the font loader. The seeds are
// small images the runtime's own writers make (GIF and the extra JPEG and
// PNG kinds through the libraries' encoders, which the runtime does not
// have), PNG files whose text chunk claims far more than they hold, two
// fonts of the system and two copies of a real face with a damaged em; a
// run writes the input as a file and
// reads it through the format's Load (and LoadPalette), or loads it as a
// font, measures and renders a text that reaches beyond ASCII.
#include "fuzz/images.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "com/instance.h"
#include "com/memory.h"
#include "gfx/Bitmap.h"
#include "gfx/bitmaps/bmp.h"
#include "gfx/bitmaps/gif.h"
#include "gfx/bitmaps/imageFile.h"
#include "gfx/bitmaps/jpg.h"
#include "gfx/bitmaps/pcx.h"
#include "gfx/bitmaps/png.h"
#include "gfx/bitmaps/rgb.h"
#include "gfx/drivers/LFBFonts.h"
#include "sys/File.h"
#include "tests/support/font_tables.h"
#include "tests/support/png_chunks.h"

namespace ovrin::fuzz {

namespace {

using namespace ovrin::gfx;
using namespace ovrin::gfx::bitmaps;

constexpr int seedWidth = 13;
constexpr int seedHeight = 7;

Bitmap* NewBitmap() {
  Bitmap* bitmap = static_cast<Bitmap*>(com::oInstance_New(class_Bitmap));
  com::oInstance_IncRef(bitmap);
  return bitmap;
}

// A small image with runs, edges and every colour channel changing.
Bitmap* SeedImage(PixelFormat format) {
  Bitmap* image = NewBitmap();
  if (!image->Allocate(nullptr, seedWidth, seedHeight, 0, format, format == pixelFormat8))
    return image;
  for (int y = 0; y < seedHeight; y++)
    for (int x = 0; x < seedWidth; x++) {
      int value = x < 5 ? 7 : (x * 37 + y * 11) & 0xFF;
      if (format == pixelFormat8)
        image->picture[y * image->stride + x] = byte(value);
      else
        reinterpret_cast<uint*>(image->picture)[y * image->stride + x] =
            0xFF000000 | uint(value) << 16 | uint(255 - value) << 8 | uint(y * 30);
    }
  return image;
}

Bytes Saved(decltype(BitmapFormatBodies::Save) save, PixelFormat format, void* options = nullptr) {
  Bitmap* image = SeedImage(format);
  std::string path = WorkPath("seed.img");
  Bytes bytes;
  if (image->picture && save(image, path.c_str(), options)) bytes = ReadWholeFile(path);
  com::oInstance_DecRef(image);
  return bytes;
}

// A loaded image must be one the reader may return: pixels of its stated
// size within the bound; a refused one must hold none.
RunResult LoadAs(decltype(BitmapFormatBodies::Load) load, const Bytes& input, const char* name) {
  std::string path = WorkPath(name);
  WriteWholeFile(path, input);
  RunResult result;
  Bitmap* bitmap = NewBitmap();
  if (sys::File* file = sys::FileOpen(path.c_str(), sys::FileOpenMode::read)) {
    bool loaded = load(bitmap, file);
    com::oInstance_DecRef(file);
    if (loaded)
      result.broken =
          !bitmap->picture || !ImageSizeAllowed(uint(bitmap->width), uint(bitmap->height));
    else
      result.broken = bitmap->picture != nullptr;
  }
  com::oInstance_DecRef(bitmap);
  return result;
}

void FreePalette(ColorAlpha* palette) { com::oSystem_Delete(palette); }

// ---- GIF through giflib's encoder ----

int AppendGIFData(GifFileType* gif, const GifByteType* data, int count) {
  Bytes* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

Bytes EncodeGIF(int screenWidth, int screenHeight, int left, int top, int width, int height,
                bool interlace, bool transparency) {
  Bytes bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, AppendGIFData, &error);
  if (!gif) return bytes;
  GifColorType colors[16];
  for (int i = 0; i < 16; i++)
    colors[i] = {GifByteType(i * 16), GifByteType(255 - i * 16), GifByteType(i * 5)};
  ColorMapObject* global = GifMakeMapObject(16, colors);
  ColorMapObject* local = GifMakeMapObject(8, colors + 8);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, screenWidth, screenHeight, 4, 0, global);
  if (transparency) {
    GifByteType control[4] = {0x09, 0, 0, 3};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  EGifPutImageDesc(gif, left, top, width, height, interlace, interlace ? local : nullptr);
  GifPixelType line[64];
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) line[x] = GifPixelType((x / 3 + y) % (interlace ? 8 : 16));
    EGifPutLine(gif, line, width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return bytes;
}

// ---- JPEG and PNG kinds the runtime does not write ----

Bytes EncodeProgressiveGreyJPEG() {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = seedWidth * 3;
  cinfo.image_height = seedHeight * 3;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  JSAMPLE row[seedWidth * 3];
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < seedWidth * 3; x++) row[x] = JSAMPLE(x * 6 + cinfo.next_scanline * 3);
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(buffer, buffer + size);
  free(buffer);
  return bytes;
}

void AppendPNGData(png_structp png, png_bytep data, size_t length) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// 16-bit RGB, interlaced, with a transparent colour.
Bytes EncodeInterlaced16BitPNG() {
  Bytes bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &bytes, AppendPNGData, NoFlush);
    png_set_IHDR(png, info, seedWidth, seedHeight, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_16 transparent{};
    transparent.red = 0x0700;
    png_set_tRNS(png, info, nullptr, 0, &transparent);
    png_write_info(png, info);
    int passes = png_set_interlace_handling(png);
    byte row[seedWidth * 6];
    for (int pass = 0; pass < passes; pass++)
      for (int y = 0; y < seedHeight; y++) {
        for (int i = 0; i < seedWidth * 6; i++) row[i] = byte(i * 13 + y * 7);
        png_write_row(png, row);
      }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// A file of 254 bytes whose text chunk claims `claim` bytes.
Bytes LyingTextPNG(uint claim) {
  Bytes file = test::PNGHead(seedWidth, seedHeight);
  Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  text.resize(254, 'x');
  test::AppendPNGChunk(&file, "tEXt", text, claim);
  file.resize(254);
  return file;
}

// ---- Fonts ----

const char* const serifCondensedBold =
    "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSerifCondensed-Bold.ttf";

// A real face whose em is given far fewer design units than its outlines
// use: every glyph is many ems large.
Bytes WithUnitsPerEm(Bytes face, uint units) {
  test::SetFontField(&face, "head", test::headUnitsPerEm, 2, units);
  return face;
}

// The size the damaged faces were found at.
constexpr float fontSize = 31;

const char* const fontText = "Fuzz \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xCE\xA9 \xD0\x96";

}  // namespace

std::vector<Bytes> BMPSeeds() {
  int rle = 1;
  return {Saved(BMPSave, pixelFormat8), Saved(BMPSave, pixelFormat8, &rle),
          Saved(BMPSave, pixelFormat888)};
}

RunResult BMPRun(const Bytes& input) {
  RunResult result = LoadAs(BMPLoad, input, "fuzz.bmp");
  FreePalette(BMPLoadPalette(WorkPath("fuzz.bmp").c_str(), nullptr));
  return result;
}

std::vector<Bytes> PCXSeeds() {
  return {Saved(PCXSave, pixelFormat8), Saved(PCXSave, pixelFormat888)};
}

RunResult PCXRun(const Bytes& input) {
  RunResult result = LoadAs(PCXLoad, input, "fuzz.pcx");
  FreePalette(PCXLoadPalette(WorkPath("fuzz.pcx").c_str(), nullptr));
  return result;
}

std::vector<Bytes> GIFSeeds() {
  return {EncodeGIF(seedWidth, seedHeight, 0, 0, seedWidth, seedHeight, false, true),
          EncodeGIF(seedWidth + 6, seedHeight + 9, 4, 2, seedWidth, seedHeight, true, false)};
}

RunResult GIFRun(const Bytes& input) { return LoadAs(GIFLoad, input, "fuzz.gif"); }

std::vector<Bytes> JPEGSeeds() {
  return {Saved(JPGSave, pixelFormat888), EncodeProgressiveGreyJPEG()};
}

RunResult JPEGRun(const Bytes& input) { return LoadAs(JPGLoad, input, "fuzz.jpg"); }

std::vector<Bytes> PNGSeeds() {
  return {Saved(PNGSave, pixelFormat888), EncodeInterlaced16BitPNG(), LyingTextPNG(160u << 20),
          LyingTextPNG(1u << 30)};
}

RunResult PNGRun(const Bytes& input) { return LoadAs(PNGLoad, input, "fuzz.png"); }

std::vector<Bytes> RGBSeeds() {
  Bytes palette(768);
  for (size_t i = 0; i < palette.size(); i++) palette[i] = byte(i % 64);
  return {palette};
}

RunResult RGBRun(const Bytes& input) {
  std::string path = WorkPath("fuzz.rgb");
  WriteWholeFile(path, input);
  ColorAlpha* palette = RGBLoadPalette(path.c_str(), nullptr);
  RunResult result;
  result.broken = (palette != nullptr) != (input.size() >= 768);
  FreePalette(palette);
  return result;
}

std::vector<Bytes> FontSeeds() {
  Bytes serif = ReadWholeFile(serifCondensedBold);
  return {ReadWholeFile("Z:\\usr\\share\\wine\\fonts\\marlett.ttf"),
          ReadWholeFile("Z:\\usr\\share\\wine\\fonts\\coure.fon"), WithUnitsPerEm(serif, 512),
          WithUnitsPerEm(serif, 16)};
}

RunResult FontRun(const Bytes& input) {
  std::string path = WorkPath("fuzz.ttf");
  WriteWholeFile(path, input);
  RunResult result;
  drivers::Font* font = drivers::LFBLoadFont(nullptr, path.c_str(), fontSize, FontFlags{});
  if (font) {
    int width = -1, height = -1;
    drivers::LFBFontExtent(nullptr, font, fontText, int(strlen(fontText)), &width, &height);
    result.broken = width < 0 || height < 0;
    drivers::LFBUnloadFont(nullptr, font);
  }
  result.broken |= drivers::OpenFontFaces() != 0;
  return result;
}

}  // namespace ovrin::fuzz
