// A short-lived drawing context on a display or a bitmap: the origin and clip
// box in target pixels, the current colours, font and text mode. Every
// drawing operation goes to the surface's driver with its display and the
// surface itself; lines, tiles, bevels, gradients and formatted or shortened
// text are built here from the driver's operations.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/Color.h"
#include "gfx/Display.h"
#include "sys/units.h"

namespace ovrin::gfx {

struct ColorKey {
  ColorAlpha color;
  float percent;  // position along the gradient, 0 to 1
};

static_assert(sizeof(ColorKey) == 8, "ColorKey is a colour and a float");

enum GradientDirection : int32_t { vertical = 0, horizontal = 1 };

// Scoped: its `blend` would clash with the render state of that name.
enum class AlphaWriteMode : int32_t { dontWrite = 0, write = 1, blend = 2 };

struct Surface : com::Instance {
  int width;   // from the origin to the target's right edge
  int height;  // from the origin to the target's bottom edge
  com::Class* driver;
  DisplaySystem* displaySystem;  // of the target bitmap; null on display surfaces
  Display* display;              // null on bitmap surfaces
  sys::Point offset;             // origin in target pixels (cells on text displays)
  sys::Box box;                  // clip box in surface coordinates
  sys::Box unclippedBox;         // the creation box; Clip never widens beyond it
  drivers::Font* font;
  ColorAlpha foreground;
  ColorAlpha background;
  bool32 textOpacity;
  void* driverData;
  AlphaWriteMode alphaWrite;
  bool32 blend;
  bool32 writeColor;  // false: drivers change only alpha

  void Area(int x1, int y1, int x2, int y2);
  void Bevel(bool inner, int x, int y, int w, int h);
  void Blit(Bitmap* src, int dx, int dy, int sx, int sy, int w, int h);
  static void CenterTextf(Surface* surface, int x, int y, const char* format, ...);
  void Clear(ClearType type);
  void Clip(const sys::Box* box);
  void DrawLine(int x1, int y1, int x2, int y2);
  void DrawingChar(byte value);
  void Filter(Bitmap* src, int dx, int dy, int sx, int sy, int w, int h, int sw, int sh);
  void FilterHTile(Bitmap* src, int dx, int dy, int w, int h);
  void FilterVTile(Bitmap* src, int dx, int dy, int w, int h);
  Color GetBackground() const;
  void GetBox(sys::Box* value) const;
  Display* GetDisplay() const;
  drivers::Font* GetFont() const;
  Color GetForeground() const;
  ColorAlpha GetPixel(int x, int y);
  void GetSize(int* w, int* h) const;
  bool GetTextOpacity() const;
  void Gradient(const ColorKey* keys, int numKeys, float smoothness, GradientDirection direction,
                int x1, int y1, int x2, int y2);
  void HLine(int x1, int x2, int y);
  void HTile(Bitmap* src, int dx, int dy, int w, int h);
  void LineStipple(uint value);
  void PutPixel(int x, int y);
  void Rectangle(int x1, int y1, int x2, int y2);
  void SetBackground(ColorAlpha value);
  void SetForeground(ColorAlpha value);
  void Stretch(Bitmap* src, int dx, int dy, int sx, int sy, int w, int h, int sw, int sh);
  void TextExtent(const char* text, int len, int* width, int* height);
  void TextFont(drivers::Font* value);
  void TextOpacity(bool value);
  void ThinBevel(bool inner, int x, int y, int w, int h);
  void Tile(Bitmap* src, int dx, int dy, int w, int h);
  void VLine(int y1, int y2, int x);
  void VTile(Bitmap* src, int dx, int dy, int w, int h);
  void WriteText(int x, int y, const char* text, int len);
  void WriteTextDots(Alignment alignment, int x, int y, int width, const char* text, int len);
  static void WriteTextDotsf(Surface* surface, Alignment alignment, int x, int y, int width,
                             const char* format, ...);
  static void WriteTextf(Surface* surface, int x, int y, const char* format, ...);

  AlphaWriteMode GetAlphaWrite() const;
  void SetAlphaWrite(AlphaWriteMode value);
  bool GetBlend() const;
  void SetBlend(bool value);
  // The bitmap the software driver's surface record draws into.
  Bitmap* GetBitmap() const;

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Surface, width) == 12 && offsetof(Surface, driver) == 20 &&
                        offsetof(Surface, display) == 28 && offsetof(Surface, offset) == 32 &&
                        offsetof(Surface, box) == 40 && offsetof(Surface, unclippedBox) == 56 &&
                        offsetof(Surface, font) == 72 && offsetof(Surface, foreground) == 76 &&
                        offsetof(Surface, textOpacity) == 84 &&
                        offsetof(Surface, driverData) == 88 &&
                        offsetof(Surface, alphaWrite) == 92 &&
                        offsetof(Surface, writeColor) == 100 && sizeof(Surface) == 104,
                    "Surface is the header plus its fields in order");

extern com::Class* class_Surface;

// Fills numColors entries of palette along the keys, in ascending percent.
void PaletteGradient(ColorAlpha* palette, int numColors, const ColorKey* keys, int numKeys,
                     float smoothness);

}  // namespace ovrin::gfx

