// The graphics core's records, declared for headers that only point at them.
#pragma once

namespace ovrin::gfx {

struct Bitmap;
struct BitmapResource;
struct Color;
struct ColorAlpha;
struct ColorRGB;
struct ColorRGBA;
struct Display;
struct DisplaySystem;
struct DisplaySystemResPtr;
struct FontResource;
struct HitRecord;
struct Light;
struct Resource;
struct SortPrimitive;
struct Surface;

namespace drivers {
struct Font;
}

}  // namespace ovrin::gfx
