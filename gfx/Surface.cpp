/*
 * Drawing calls on a surface end in a slot of its driver, called with the surface's display and
 * the surface itself. Bevels, tiles, gradients and shortened or formatted text are composed here
 * from those basic operations, so they work with whichever driver the surface has. Colours, font
 * and text opacity are kept in the surface as well as sent to the driver, which lets getters
 * answer and Bevel restore the foreground. Gradient and PaletteGradient share one walk along the
 * colour keys, which must be asked for positions in rising order. The last part registers the
 * types, methods and properties with the runtime and undoes it when the module goes.
 */
#include "gfx/Surface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx/drivers/LFBDisplayDriver.h"

namespace ovrin::gfx {

// Handed by address to DeclareClass in RegisterSurface, and reset by UnregisterModule_Surface when
// the module belongs to the program.
com::Class* class_Surface;

// The setters pass these to FirePropertyWatchers to say which property changed. They are tied to
// the properties in RegisterSurface and given back in UnregisterModule_Surface, so a new property
// needs an entry in both places.
com::PropertyGlobals property_Surface_alphaWrite;
com::PropertyGlobals property_Surface_blend;
com::PropertyGlobals property_Surface_bitmap;

namespace {

// Formatted text is cut at this many bytes, less the terminating zero.
constexpr int formatBufferSize = 1024;

using FormatBuffer = char[formatBufferSize];

// The length of what was formatted, cut to the buffer.
int Format(FormatBuffer& buffer, const char* format, va_list args) {
  // vsnprintf returns the length the whole text would have had, which can exceed the buffer, so
  // the length is measured from what was stored: a text of 2000 bytes gives 1023.
  vsnprintf(buffer, sizeof(buffer), format, args);
  return static_cast<int>(strlen(buffer));
}

// Alpha sits in the top byte, above red, green and blue.
constexpr uint opaqueAlpha = 0xFF000000;

// The top byte is forced to 0xFF whatever it held: 0x808080 becomes 0xFF808080.
ColorAlpha Opaque(uint rgb) { return {opaqueAlpha | rgb}; }

// Bytes of the UTF-8 character led by `lead`; a stray continuation byte
// counts as one character so that a damaged string still advances.
int CharacterBytes(byte lead) {
  // The number of leading one bits gives the length: 0xC3 leads 2 bytes, 0xE2 leads 3, 0xF0 leads
  // 4. Plain ASCII and a continuation byte such as 0x80 match none of the tests and count as 1.
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF0) == 0xF0) return 4;
  return 1;
}

// The cast drops the fraction before the range is checked, so 254.9 gives 254 and -0.5 gives 0.
// The value has to fit an int.
int Clamp255(float value) {
  int channel = static_cast<int>(value);
  if (channel < 0) return 0;
  if (channel > 255) return 255;
  return channel;
}

// Quadratic at both ends, linear in the middle: 0 at t = 0 and 1 at t = 1.
float GradientCurve(float t, float s1, float s2) {
  // s1 and s2 are the shares of the range spent easing in and easing out. With neither, the curve
  // is the straight line, and the divisions by s1 and s2 below are not reached.
  if (s1 + s2 == 0) return t;
  // Eased parts that would overlap are scaled to fill the range exactly: 1 and 1 become 0.5 and
  // 0.5, leaving no linear middle.
  if (s1 + s2 > 1) {
    float sum = s1 + s2;
    s1 /= sum;
    s2 /= sum;
  }
  // This factor makes the three pieces meet. With s1 = s2 = 0.25 it is 1 / 1.5, about 0.667; at t
  // = 0.25 both the first and the second formula give about 0.167, and t = 0.5 gives 0.5.
  float g = 1 / (2 - s1 - s2);
  if (t < s1) return t * (g / s1) * t;
  if (t < 1 - s2) return g * (2 * t - s1);
  return 1 - (1 - t) * (g / s2) * (1 - t);
}

// The colour along the keys at positions that only grow; the keys found for
// one position are where the search for the next one starts.
class KeyWalk {
 public:
  // The keys are borrowed, so they must outlive the walk, and there must be at least one; both
  // users turn away numKeys <= 0 first. The search expects percent to rise from key to key.
  KeyWalk(const ColorKey* keys, int numKeys, float smoothness)
      : keys(keys), last(numKeys - 1), smoothness(smoothness) {}

  ColorAlpha At(float t) {
    // Moves on until the current key is at or beyond t. With keys at 0, 0.5 and 1, t = 0.6 stops
    // with previous at 0.5 and current at 1. Past the last key both indexes end on it, so the
    // colour stays that of the last key.
    while (t > keys[current].percent) {
      previous = current;
      if (current == last) break;
      current++;
    }
    const ColorKey& from = keys[previous];
    const ColorKey& to = keys[current];
    // True before the first key, after the last one, and between two keys at the same place.
    // Returning here keeps the division below from having a zero divisor; the key's colour is
    // given as it is, alpha included.
    if (from.percent == to.percent) return from.color;
    float u = GradientCurve((t - from.percent) / (to.percent - from.percent), smoothness,
                            smoothness);
    // Mix looks at the low byte alone, so the shifted values need no masking here. Its result is
    // within 0 to 255 and cannot spill into the neighbouring channel. Mixed colours are opaque
    // whatever alpha the keys have.
    return {opaqueAlpha | uint(Mix(from.color.value >> 16, to.color.value >> 16, u)) << 16 |
            uint(Mix(from.color.value >> 8, to.color.value >> 8, u)) << 8 |
            uint(Mix(from.color.value, to.color.value, u))};
  }

 private:
  static int Mix(uint from, uint to, float u) {
    // Signed channels let the difference go below zero: from 200 to 100 at u = 0.25 gives 200 - 25
    // = 175.
    int a = int(from & 0xFF);
    int b = int(to & 0xFF);
    return Clamp255(a + u * (b - a));
  }

  const ColorKey* keys;
  int last;
  float smoothness;
  // The indexes of the keys around the last position asked for. They move forward and do not go
  // back, which is why positions may not fall; both at 0 means the walk has not left the first
  // key.
  int current = 0;
  int previous = 0;
};

// The tiling loops advance by the bitmap's size, so a size of 0 would keep them from ever ending.
bool IsTileable(const Bitmap* src) { return src && src->width > 0 && src->height > 0; }

// The part of a copy `size` long that fits in what is left of `room` after
// `start`; steps by it never pass `room`, so they cannot overflow.
int Piece(int size, int room, int start) { return size < room - start ? size : room - start; }

using ScaledDraw = void (Surface::*)(Bitmap*, int, int, int, int, int, int, int, int);

// Copies of the bitmap side by side, each scaled to the full height h.
void TileAcross(Surface* surface, ScaledDraw draw, Bitmap* src, int dx, int dy, int w, int h) {
  if (!IsTileable(src)) return;
  for (int x = 0, cw; x < w; x += cw) {
    // The same width is used for source and target, so the last copy is cut and not squeezed: a
    // bitmap 100 wide over w = 250 gives pieces of 100, 100 and 50.
    cw = Piece(src->width, w, x);
    (surface->*draw)(src, dx + x, dy, 0, 0, cw, h, cw, src->height);
  }
}

// Copies of the bitmap one below the other, each scaled to the full width w.
void TileDown(Surface* surface, ScaledDraw draw, Bitmap* src, int dx, int dy, int w, int h) {
  if (!IsTileable(src)) return;
  for (int y = 0, ch; y < h; y += ch) {
    // As in TileAcross, but along the height: the last copy shows just the top rows of the bitmap
    // that still fit.
    ch = Piece(src->height, h, y);
    (surface->*draw)(src, dx, dy + y, 0, 0, w, ch, src->width, ch);
  }
}

}  // namespace

void Surface::Area(int x1, int y1, int x2, int y2) {
  displayDriver_Area.OfClass(driver, display, this, x1, y1, x2, y2);
}

void Surface::Bevel(bool inner, int x, int y, int w, int h) {
  // The four colours below pass through SetForeground, so the caller's foreground is kept here and
  // set again at the end.
  const ColorAlpha saved = foreground;
  // In drawing order: outer top and left, inner top and left, inner bottom and right, outer bottom
  // and right. The sunken set is the raised one with its two pairs exchanged, which moves the
  // light to the other side.
  const uint raised[4] = {0xD4D0C8, 0xFFFFFF, 0x808080, 0x404040};
  const uint sunken[4] = {0x808080, 0x404040, 0xD4D0C8, 0xFFFFFF};
  const uint* colors = inner ? sunken : raised;
  SetForeground(Opaque(colors[0]));
  // The top line stops one short of the right edge, because the top right corner belongs to the
  // right line drawn last. For x = 0 and w = 10 the top spans 0 to 8 and the right line stands at
  // 9.
  HLine(x, x + w - 2, y);
  VLine(y + 1, y + h - 2, x);
  SetForeground(Opaque(colors[1]));
  HLine(x + 1, x + w - 3, y + 1);
  VLine(y + 2, y + h - 3, x + 1);
  SetForeground(Opaque(colors[2]));
  HLine(x + 1, x + w - 2, y + h - 2);
  VLine(y + 1, y + h - 3, x + w - 2);
  SetForeground(Opaque(colors[3]));
  HLine(x, x + w - 1, y + h - 1);
  VLine(y, y + h - 2, x + w - 1);
  SetForeground(saved);
}

// The source's display system decides which of two driver operations is used. Filter and Stretch
// make the same choice, so a change to the rule concerns all three.
void Surface::Blit(Bitmap* src, int dx, int dy, int sx, int sy, int w, int h) {
  if (!src) return;
  if (src->displaySystem)
    displayDriver_Blit.OfClass(driver, display, this, src, dx, dy, sx, sy, w, h);
  else
    displayDriver_BlitDI.OfClass(driver, display, this, src, dx, dy, sx, sy, w, h);
}

// Static with the surface as a plain parameter, as the variable arguments follow it;
// WriteTextDotsf and WriteTextf are built alike. Here x is the middle of the text: one 51 wide at
// x = 100 starts at 75.
void Surface::CenterTextf(Surface* surface, int x, int y, const char* format, ...) {
  if (!format) return;
  FormatBuffer buffer;
  va_list args;
  va_start(args, format);
  int len = Format(buffer, format, args);
  va_end(args);
  int width = 0;
  surface->TextExtent(buffer, len, &width, nullptr);
  surface->WriteText(x - width / 2, y, buffer, len);
}

void Surface::Clear(ClearType type) { displayDriver_Clear.OfClass(driver, display, this, type); }

// The box field is not written here; the driver receives the request together with the surface.
void Surface::Clip(const sys::Box* clipBox) {
  displayDriver_Clip.OfClass(driver, display, this, clipBox);
}

void Surface::DrawLine(int x1, int y1, int x2, int y2) {
  displayDriver_DrawLine.OfClass(driver, display, this, x1, y1, x2, y2);
}

void Surface::DrawingChar(byte value) {
  // The driver's slot takes a plain char, so the byte is converted with its bits kept.
  displayDriver_DrawingChar.OfClass(driver, display, this, static_cast<char>(value));
}

void Surface::Filter(Bitmap* src, int dx, int dy, int sx, int sy, int w, int h, int sw, int sh) {
  if (!src) return;
  if (src->displaySystem)
    displayDriver_Filter.OfClass(driver, display, this, src, dx, dy, sx, sy, w, h, sw, sh);
  else
    displayDriver_FilterDI.OfClass(driver, display, this, src, dx, dy, sx, sy, w, h, sw, sh);
}

void Surface::FilterHTile(Bitmap* src, int dx, int dy, int w, int h) {
  TileAcross(this, &Surface::Filter, src, dx, dy, w, h);
}

void Surface::FilterVTile(Bitmap* src, int dx, int dy, int w, int h) {
  TileDown(this, &Surface::Filter, src, dx, dy, w, h);
}

Color Surface::GetBackground() const { return background.color(); }

void Surface::GetBox(sys::Box* value) const {
  if (!value) return;
  *value = box;
  // On a text display the box is held in character cells, and the caller's copy is scaled to
  // pixels while the surface's own box stays in cells. Bitmap surfaces have no display, hence the
  // null test first.
  if (display && display->GetFlags().text) {
    value->left *= textCellW;
    value->right *= textCellW;
    value->top *= textCellH;
    value->bottom *= textCellH;
  }
}

Display* Surface::GetDisplay() const { return display; }

drivers::Font* Surface::GetFont() const { return font; }

Color Surface::GetForeground() const { return foreground.color(); }

ColorAlpha Surface::GetPixel(int x, int y) {
  return displayDriver_GetPixel.OfClass(driver, display, this, x, y);
}

void Surface::GetSize(int* w, int* h) const {
  if (w) *w = width;
  if (h) *h = height;
}

bool Surface::GetTextOpacity() const { return textOpacity; }

void Surface::Gradient(const ColorKey* keys, int numKeys, float smoothness,
                       GradientDirection direction, int x1, int y1, int x2, int y2) {
  if (!keys || numKeys <= 0) return;
  // Nothing is computed for an area wholly outside the clip box. The comparisons are strict
  // because both the area and the box count their last line as inside.
  if (x2 < box.left || x1 > box.right || y2 < box.top || y1 > box.bottom) return;
  bool vertical = direction == GradientDirection::vertical;
  int first = vertical ? y1 : x1;
  int last = vertical ? y2 : x2;
  int boxFirst = vertical ? box.top : box.left;
  int boxLast = vertical ? box.bottom : box.right;
  // The first line lies at 0 and the last at 1. A range of a single line divides by zero, but that
  // step goes unused as the loop below does not run.
  float step = 1.0f / static_cast<float>(last - first);
  // Lines outside the clip box are skipped along the gradient's direction; a reversed range, with
  // last before first, ends up with end < start and draws nothing.
  int start = first > boxFirst ? first : boxFirst;
  int end = last < boxLast ? last : boxLast;
  if (end < start) return;
  // Skipped lines still count towards the position. For lines -20 to 80 and a box starting at 0,
  // step is 0.01 and the first drawn line starts at t = 0.2.
  float t = first < boxFirst ? static_cast<float>(start - first) * step : 0.0f;
  KeyWalk walk(keys, numKeys, smoothness);
  auto drawBand = [&](int from, int to, ColorAlpha color) {
    // Bands are drawn by Area in the background colour, so the surface's background is that of the
    // last band afterwards.
    SetBackground(color);
    if (vertical)
      Area(x1, from, x2, to);
    else
      Area(from, y1, to, y2);
  };
  int bandStart = start;
  ColorAlpha bandColor = walk.At(t);
  for (int line = start + 1; line <= end; line++) {
    // Repeated adding may bring t slightly above 1 through rounding; KeyWalk then answers with the
    // last key's colour.
    t += step;
    ColorAlpha color = walk.At(t);
    if (color.value == bandColor.value) continue;
    drawBand(bandStart, line - 1, bandColor);
    bandStart = line;
    bandColor = color;
  }
  // The loop draws a band when the next colour appears, so the final band is still open here.
  drawBand(bandStart, end, bandColor);
}

void Surface::HLine(int x1, int x2, int y) { DrawLine(x1, y, x2, y); }

// Same layout as FilterHTile, but the copies are scaled by Stretch instead of Filter.
void Surface::HTile(Bitmap* src, int dx, int dy, int w, int h) {
  TileAcross(this, &Surface::Stretch, src, dx, dy, w, h);
}

void Surface::LineStipple(uint value) {
  displayDriver_LineStipple.OfClass(driver, display, this, value);
}

void Surface::PutPixel(int x, int y) {
  displayDriver_PutPixel.OfClass(driver, display, this, x, y);
}

void Surface::Rectangle(int x1, int y1, int x2, int y2) {
  displayDriver_Rectangle.OfClass(driver, display, this, x1, y1, x2, y2);
}

void Surface::SetBackground(ColorAlpha value) {
  // The field is set before the driver is called, so a driver that looks at the surface finds the
  // new colour there. SetForeground and TextOpacity keep the same order.
  background = value;
  displayDriver_SetBackground.OfClass(driver, display, this, value);
}

void Surface::SetForeground(ColorAlpha value) {
  foreground = value;
  displayDriver_SetForeground.OfClass(driver, display, this, value);
}

void Surface::Stretch(Bitmap* src, int dx, int dy, int sx, int sy, int w, int h, int sw, int sh) {
  if (!src) return;
  if (src->displaySystem)
    displayDriver_Stretch.OfClass(driver, display, this, src, dx, dy, sx, sy, w, h, sw, sh);
  else
    displayDriver_StretchDI.OfClass(driver, display, this, src, dx, dy, sx, sy, w, h, sw, sh);
}

// A driver without a font engine leaves the measures untouched, so they
// start at 0 (no text) rather than at whatever the caller had there.
void Surface::TextExtent(const char* text, int len, int* textWidth, int* textHeight) {
  int measuredWidth = 0;
  int measuredHeight = 0;
  // Null text skips the driver and measures 0 by 0. The driver writes to locals, so either result
  // pointer may be null.
  if (text)
    displayDriver_TextExtent.OfClass(driver, display, this, text, len, &measuredWidth,
                                     &measuredHeight);
  if (textWidth) *textWidth = measuredWidth;
  if (textHeight) *textHeight = measuredHeight;
}

void Surface::TextFont(drivers::Font* value) {
  // Null leaves the current font in place, and a font already chosen is not sent to the driver
  // again.
  if (!value || value == font) return;
  displayDriver_TextFont.OfClass(driver, display, this, value);
  // Stored after the driver's call, so during that call the surface still names the font in use
  // before.
  font = value;
}

void Surface::TextOpacity(bool value) {
  textOpacity = value;
  displayDriver_TextOpacity.OfClass(driver, display, this, value);
}

void Surface::ThinBevel(bool inner, int x, int y, int w, int h) {
  // Unlike Bevel, this leaves the foreground changed: it ends as the colour of the bottom and
  // right lines.
  SetForeground(Opaque(inner ? 0x808080 : 0xFFFFFF));
  HLine(x, x + w - 2, y);
  VLine(y + 1, y + h - 2, x);
  SetForeground(Opaque(inner ? 0xFFFFFF : 0x808080));
  HLine(x, x + w - 1, y + h - 1);
  VLine(y, y + h - 2, x + w - 1);
}

void Surface::Tile(Bitmap* src, int dx, int dy, int w, int h) {
  // Works column by column, cutting the last column and row. A 64 by 64 bitmap over 100 by 70
  // takes four blits: 64 by 64, 64 by 6, 36 by 64 and 36 by 6.
  if (!IsTileable(src)) return;
  for (int x = 0, cw; x < w; x += cw) {
    cw = Piece(src->width, w, x);
    for (int y = 0, ch; y < h; y += ch) {
      ch = Piece(src->height, h, y);
      Blit(src, dx + x, dy + y, 0, 0, cw, ch);
    }
  }
}

void Surface::VLine(int y1, int y2, int x) { DrawLine(x, y1, x, y2); }

void Surface::VTile(Bitmap* src, int dx, int dy, int w, int h) {
  TileDown(this, &Surface::Stretch, src, dx, dy, w, h);
}

void Surface::WriteText(int x, int y, const char* text, int len) {
  if (!text) return;
  displayDriver_WriteText.OfClass(driver, display, this, x, y, text, len);
}

// Text too wide for `width` is cut before the first character that would
// not leave room for "...": whole UTF-8 characters only, and never beyond
// `len` bytes or the text's terminating zero.
void Surface::WriteTextDots(Alignment alignment, int x, int y, int width, const char* text,
                            int len) {
  if (!text) return;
  int textWidth = 0;
  TextExtent(text, len, &textWidth, nullptr);
  // Text has to be narrower than the width to be written whole. With width 100 and text 60 wide,
  // right alignment moves x by 39, leaving one pixel free, and centring moves it by 20; other
  // alignments start at x.
  if (textWidth < width) {
    if (alignment == right) x += width - textWidth - 1;
    if (alignment == center) x += (width - textWidth) / 2;
    WriteText(x, y, text, len);
    return;
  }
  int dotWidth = 0;
  TextExtent(".", 1, &dotWidth, nullptr);
  // Room for the three dots is taken first, then characters are added while they fit. With width
  // 50, dots 3 wide and characters 8 wide, five characters make 49 and a sixth would make 57, so
  // the dots go to x + 40.
  int sum = 3 * dotWidth;
  int fitted = 0;
  int fittedWidth = 0;
  while (fitted < len && text[fitted]) {
    int bytes = CharacterBytes(static_cast<byte>(text[fitted]));
    // A character whose bytes run past len is left out instead of being measured in part.
    if (fitted + bytes > len) break;
    int charWidth = 0;
    TextExtent(text + fitted, bytes, &charWidth, nullptr);
    if (sum + charWidth > width) break;
    sum += charWidth;
    fittedWidth += charWidth;
    fitted += bytes;
  }
  // Shortened text starts at x whatever the alignment. If not even one character fits, the dots
  // are written alone.
  if (fitted) WriteText(x, y, text, fitted);
  WriteText(x + fittedWidth, y, "...", 3);
}

void Surface::WriteTextDotsf(Surface* surface, Alignment alignment, int x, int y, int width,
                             const char* format, ...) {
  if (!format) return;
  FormatBuffer buffer;
  va_list args;
  va_start(args, format);
  int len = Format(buffer, format, args);
  va_end(args);
  surface->WriteTextDots(alignment, x, y, width, buffer, len);
}

void Surface::WriteTextf(Surface* surface, int x, int y, const char* format, ...) {
  if (!format) return;
  FormatBuffer buffer;
  va_list args;
  va_start(args, format);
  int len = Format(buffer, format, args);
  va_end(args);
  surface->WriteText(x, y, buffer, len);
}

AlphaWriteMode Surface::GetAlphaWrite() const { return alphaWrite; }

void Surface::SetAlphaWrite(AlphaWriteMode value) {
  // The driver is not called for this setting, and watchers are told even when the value is the
  // same as before. SetBlend works alike.
  alphaWrite = value;
  com::FirePropertyWatchers(this, property_Surface_alphaWrite);
}

bool Surface::GetBlend() const { return blend; }

void Surface::SetBlend(bool value) {
  blend = value;
  com::FirePropertyWatchers(this, property_Surface_blend);
}

Bitmap* Surface::GetBitmap() const {
  // driverData is read as the record of the LFB driver, so the answer has meaning for surfaces
  // whose driver keeps that record there. Without driver data there is no bitmap to give.
  return driverData ? static_cast<const drivers::LFBSurface*>(driverData)->bitmap : nullptr;
}

bool Surface::Construct(void* instance) {
  Surface* surface = static_cast<Surface*>(instance);
  // Just these three fields get their starting values here. With writeColor on, drivers change
  // colour as well as alpha.
  surface->alphaWrite = AlphaWriteMode::blend;
  surface->blend = true;
  surface->writeColor = true;
  return true;
}

void Surface::Destruct(void* instance) {
  Surface* surface = static_cast<Surface*>(instance);
  // The driver gives up what it holds for the surface while the surface's fields are still
  // readable. A surface that was not given a driver has nothing to release.
  if (surface->driver) displayDriver_ReleaseSurface.OfClass(surface->driver, surface->display, surface);
}

void PaletteGradient(ColorAlpha* palette, int numColors, const ColorKey* keys, int numKeys,
                     float smoothness) {
  if (!palette || !keys || numKeys <= 0 || numColors <= 0) return;
  // The first entry lies at 0 and the last at 1, so 256 entries are 1/255 apart. For a single
  // entry the step is infinite, but it is added after that entry is done and not used.
  float step = 1.0f / static_cast<float>(numColors - 1);
  float t = 0;
  KeyWalk walk(keys, numKeys, smoothness);
  // Three entries between black at 0 and white at 1, with smoothness 0, take t = 0, 0.5 and 1; the
  // middle one is 127 in each channel, as 127.5 loses its fraction.
  for (int k = 0; k < numColors; k++, t += step) palette[k] = walk.At(t);
}

}  // namespace ovrin::gfx

using namespace ovrin::com;
using namespace ovrin::gfx;

namespace {

void RegisterTypes(Module* module) {
  ClassRegistration key = DeclareRecord<ColorKey>(structClass, "ovrin::gfx::ColorKey", module);
  AddDataMembers(key.cls, {
                              OVRIN_MEMBER(ColorKey, color, "ovrin::gfx::ColorAlpha"),
                              OVRIN_MEMBER(ColorKey, percent, "float"),
                          });
  DeclareEnum("ovrin::gfx::GradientDirection",
              {{"vertical", GradientDirection::vertical},
               {"horizontal", GradientDirection::horizontal}},
              module);
  // Scoped enumerators do not convert to int by themselves, hence the casts that GradientDirection
  // does without.
  DeclareEnum("ovrin::gfx::AlphaWriteMode",
              {{"dontWrite", int(AlphaWriteMode::dontWrite)},
               {"write", int(AlphaWriteMode::write)},
               {"blend", int(AlphaWriteMode::blend)}},
              module);
}

void RegisterSurface(Module* module) {
  ClassRegistration surface =
      DeclareClass<Surface>(&class_Surface, "ovrin::gfx::Surface", "", module);
  // The text declares the method to the runtime and the thunk makes the call, so both must change
  // together with the C++ parameters.
  surface.Method("Area", "void Area(int x1, int y1, int x2, int y2)",
                 MethodThunk<&Surface::Area>::Call);
  surface.Method("Bevel", "void Bevel(bool inner, int x, int y, int w, int h)",
                 MethodThunk<&Surface::Bevel>::Call);
  surface.Method("Blit",
                 "void Blit(ovrin::gfx::Bitmap src, int dx, int dy, int sx, int sy, int w, int h)",
                 MethodThunk<&Surface::Blit>::Call);
  // Methods with variable arguments are registered directly, without a thunk. Their C++ form takes
  // the surface first, which the declared text leaves out.
  surface.Method("CenterTextf", "void CenterTextf(int x, int y, char * format, ...)",
                 Surface::CenterTextf);
  surface.Method("Clear", "void Clear(ovrin::gfx::ClearType type)",
                 MethodThunk<&Surface::Clear>::Call);
  surface.Method("Clip", "void Clip(ovrin::sys::Box box)", MethodThunk<&Surface::Clip>::Call);
  surface.Method("DrawLine", "void DrawLine(int x1, int y1, int x2, int y2)",
                 MethodThunk<&Surface::DrawLine>::Call);
  surface.Method("DrawingChar", "void DrawingChar(unsigned char value)",
                 MethodThunk<&Surface::DrawingChar>::Call);
  surface.Method("Filter",
                 "void Filter(ovrin::gfx::Bitmap src, int dx, int dy, int sx, int sy, int w, "
                 "int h, int sw, int sh)",
                 MethodThunk<&Surface::Filter>::Call);
  surface.Method("FilterHTile", "void FilterHTile(ovrin::gfx::Bitmap src, int dx, int dy, int w, int h)",
                 MethodThunk<&Surface::FilterHTile>::Call);
  surface.Method("FilterVTile", "void FilterVTile(ovrin::gfx::Bitmap src, int dx, int dy, int w, int h)",
                 MethodThunk<&Surface::FilterVTile>::Call);
  surface.Method("GetBackground", "ovrin::gfx::Color GetBackground()",
                 MethodThunk<&Surface::GetBackground>::Call);
  surface.Method("GetBox", "void GetBox(ovrin::sys::Box value)",
                 MethodThunk<&Surface::GetBox>::Call);
  surface.Method("GetDisplay", "ovrin::gfx::Display GetDisplay()",
                 MethodThunk<&Surface::GetDisplay>::Call);
  surface.Method("GetFont", "ovrin::gfx::drivers::Font GetFont()",
                 MethodThunk<&Surface::GetFont>::Call);
  surface.Method("GetForeground", "ovrin::gfx::Color GetForeground()",
                 MethodThunk<&Surface::GetForeground>::Call);
  surface.Method("GetPixel", "ovrin::gfx::ColorAlpha GetPixel(int x, int y)",
                 MethodThunk<&Surface::GetPixel>::Call);
  surface.Method("GetSize", "void GetSize(int * w, int * h)", MethodThunk<&Surface::GetSize>::Call);
  surface.Method("GetTextOpacity", "bool GetTextOpacity()",
                 MethodThunk<&Surface::GetTextOpacity>::Call);
  surface.Method("Gradient",
                 "void Gradient(ovrin::gfx::ColorKey * keys, int numKeys, float smoothness, "
                 "ovrin::gfx::GradientDirection direction, int x1, int y1, int x2, int y2)",
                 MethodThunk<&Surface::Gradient>::Call);
  surface.Method("HLine", "void HLine(int x1, int x2, int y)", MethodThunk<&Surface::HLine>::Call);
  surface.Method("HTile", "void HTile(ovrin::gfx::Bitmap src, int dx, int dy, int w, int h)",
                 MethodThunk<&Surface::HTile>::Call);
  surface.Method("LineStipple", "void LineStipple(unsigned int value)",
                 MethodThunk<&Surface::LineStipple>::Call);
  surface.Method("PutPixel", "void PutPixel(int x, int y)", MethodThunk<&Surface::PutPixel>::Call);
  surface.Method("Rectangle", "void Rectangle(int x1, int y1, int x2, int y2)",
                 MethodThunk<&Surface::Rectangle>::Call);
  surface.Method("SetBackground", "void SetBackground(ovrin::gfx::ColorAlpha value)",
                 MethodThunk<&Surface::SetBackground>::Call);
  surface.Method("SetForeground", "void SetForeground(ovrin::gfx::ColorAlpha value)",
                 MethodThunk<&Surface::SetForeground>::Call);
  surface.Method("Stretch",
                 "void Stretch(ovrin::gfx::Bitmap src, int dx, int dy, int sx, int sy, int w, "
                 "int h, int sw, int sh)",
                 MethodThunk<&Surface::Stretch>::Call);
  surface.Method("TextExtent", "void TextExtent(char * text, int len, int * width, int * height)",
                 MethodThunk<&Surface::TextExtent>::Call);
  surface.Method("TextFont", "void TextFont(ovrin::gfx::drivers::Font value)",
                 MethodThunk<&Surface::TextFont>::Call);
  surface.Method("TextOpacity", "void TextOpacity(bool value)",
                 MethodThunk<&Surface::TextOpacity>::Call);
  surface.Method("ThinBevel", "void ThinBevel(bool inner, int x, int y, int w, int h)",
                 MethodThunk<&Surface::ThinBevel>::Call);
  surface.Method("Tile", "void Tile(ovrin::gfx::Bitmap src, int dx, int dy, int w, int h)",
                 MethodThunk<&Surface::Tile>::Call);
  surface.Method("VLine", "void VLine(int y1, int y2, int x)", MethodThunk<&Surface::VLine>::Call);
  surface.Method("VTile", "void VTile(ovrin::gfx::Bitmap src, int dx, int dy, int w, int h)",
                 MethodThunk<&Surface::VTile>::Call);
  surface.Method("WriteText", "void WriteText(int x, int y, char * text, int len)",
                 MethodThunk<&Surface::WriteText>::Call);
  surface.Method("WriteTextDots",
                 "void WriteTextDots(ovrin::gfx::Alignment alignment, int x, int y, int width, "
                 "char * text, int len)",
                 MethodThunk<&Surface::WriteTextDots>::Call);
  surface.Method("WriteTextDotsf",
                 "void WriteTextDotsf(ovrin::gfx::Alignment alignment, int x, int y, int width, "
                 "char * format, ...)",
                 Surface::WriteTextDotsf);
  surface.Method("WriteTextf", "void WriteTextf(int x, int y, char * format, ...)",
                 Surface::WriteTextf);
  // Setter comes before getter in these entries; bitmap has no setter and can just be read.
  AddProperties(surface.cls, {
      {"alphaWrite", "ovrin::gfx::AlphaWriteMode", MethodThunk<&Surface::SetAlphaWrite>::Call,
       MethodThunk<&Surface::GetAlphaWrite>::Call, &property_Surface_alphaWrite},
      {"blend", "bool", MethodThunk<&Surface::SetBlend>::Call,
       MethodThunk<&Surface::GetBlend>::Call, &property_Surface_blend},
      {"bitmap", "ovrin::gfx::Bitmap", nullptr, MethodThunk<&Surface::GetBitmap>::Call,
       &property_Surface_bitmap},
  });
}

const FunctionDecl surfaceFunctions[] = {
    {"ovrin::gfx::PaletteGradient",
     "void ovrin::gfx::PaletteGradient(ovrin::gfx::ColorAlpha * palette, int numColors, "
     "ovrin::gfx::ColorKey * keys, int numKeys, float smoothness)",
     PaletteGradient},
};

}  // namespace

void RegisterModule_Surface(Module* module) {
  // Surface's declarations name GradientDirection, ColorKey and AlphaWriteMode, which this call
  // declares.
  RegisterTypes(module);
  RegisterSurface(module);
  RegisterFunctions(module, surfaceFunctions);
}

void UnregisterModule_Surface(Module* module) {
  ForgetProperties(
      module, {&property_Surface_alphaWrite, &property_Surface_blend, &property_Surface_bitmap});
  // The class pointer is cleared under this condition alone; for other modules it keeps its value.
  if (BelongsToProgram(module)) class_Surface = nullptr;
}
