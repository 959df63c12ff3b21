// The colour picker and the colour drop box. Sections: the models and their
// samplers, the picker's state, the edit boxes, the plane and the ramp,
// drawing, construction; then the drop box, Color's value editor and the
// registration.
#include "gui/controls/ColorPicker.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "com/dataTypes.h"
#include "com/instance.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/Surface.h"
#include "gui/Key.h"
#include "gui/WindowActivation.h"
#include "gui/controls/DataBox.h"
#include "sys/List.h"

namespace {

// Children and resources are held with one reference each.
template <typename T>
void Release(T*& held) {
  // The pointer is nulled once its reference is dropped, so releasing the same field twice is
  // harmless, and a child that could not be made is passed over.
  if (held) ovrin::com::oInstance_DecRef(held);
  held = nullptr;
}

}  // namespace

namespace ovrin::gui::dialogs {

// RegisterPicker hands this to DeclareClass; UnregisterModule_ColorPicker sets it back to null
// when the module belongs to the program.
com::Class* class_ColorPicker;

namespace {

using gfx::Color;
using gfx::ColorAlpha;
using controls::Button;
using controls::EditBox;
using controls::Label;

// NewPlane makes its children from the two derived classes; ColorPlane itself serves as their base
// and carries the mouse handling.
com::Class* class_ColorPlane;
com::Class* class_ColorXYPlane;
com::Class* class_ColorZRamp;
// Ties SetColor to the property's watchers: the property table binds it, and SetColor fires it
// once the picker has settled.
com::PropertyGlobals property_ColorPicker_color;

constexpr uint dialogFace = 0xD4D0C8;
// Side of the cached bitmap and the client height of both plane and ramp. Column i is sampled at i
// / 255, so in the RGB modes each column stands for one byte value.
constexpr int planeSide = 256;

// Callers pass raw instances as well as Window pointers, so the cast relies on Instance, Window
// and ColorPicker sharing one address. The class is not checked.
ColorPicker* AsPicker(void* instance) {
  return static_cast<ColorPicker*>(static_cast<com::Instance*>(instance));
}

// ---- The models and their samplers ----

enum class Model { rgb, hsv, lab };

// Which of the plane's x, y and the ramp's z (0, 1, 2) feed the model's
// three components u, v, w in each mode.
struct Sampler {
  Model model;
  // Each holds an index into the triple {x, y, z}. The three differ within a row, so every
  // position is fed by exactly one component.
  int u, v, w;
};

constexpr int atX = 0, atY = 1, atZ = 2;

// Indexed by ColorSelectionMode, so the rows must keep the enumeration's order. In selectR the
// ramp carries red, the plane's y green and its x blue. For Lab, u is a, v is L and w is b, as
// LabOf and ComponentsOf expect.
constexpr Sampler samplers[colorSelectionModeCount] = {
    {Model::hsv, atZ, atX, atY},  // selectH
    {Model::hsv, atX, atZ, atY},  // selectS
    {Model::hsv, atX, atY, atZ},  // selectV
    {Model::rgb, atZ, atY, atX},  // selectR
    {Model::rgb, atY, atZ, atX},  // selectG
    {Model::rgb, atX, atY, atZ},  // selectB
    {Model::lab, atX, atZ, atY},  // selectL
    {Model::lab, atZ, atY, atX},  // selecta
    {Model::lab, atX, atY, atZ},  // selectb
};

// A mode outside the table is read as selectH, so the index stays within the array whatever number
// was stored.
const Sampler& SamplerOf(ColorSelectionMode mode) {
  return samplers[mode >= 0 && mode < colorSelectionModeCount ? mode : selectH];
}

// Hue is kept in radians, saturation and value in percent: u = 0.5 becomes 180 degrees, stored as
// pi, and v = 0.5 becomes 50.
gfx::ColorHSV HSVOf(float u, float v, float w) {
  return {sys::DegreesToRadians(u * 360.0), v * 100, w * 100};
}

// Lightness comes from v, not u, and goes first. The other two map 0 to 1 onto -128 to 127, so u =
// 0 gives -128 and u = 1 gives 127.
gfx::ColorLab LabOf(float u, float v, float w) { return {v * 100, u * 255 - 128, w * 255 - 128}; }

// RGB needs no conversion, as its components already run from 0 to 1; that case leaves the switch
// and returns them as they are.
gfx::ColorRGB RGBOfModel(Model model, float u, float v, float w) {
  switch (model) {
    case Model::hsv: return gfx::ColorRGBFromColorHSV(HSVOf(u, v, w));
    case Model::lab: return gfx::ColorRGBFromColorLab(LabOf(u, v, w));
    case Model::rgb: break;
  }
  return {u, v, w};
}

// The model's components of the picker's colour, each 0 to 1.
void ComponentsOf(const ColorPicker* picker, Model model, float out[3]) {
  // The inverse of HSVOf and LabOf, and it must stay so: UpdatePositions places the marks with it,
  // and Sample turns positions back into colours with the other two. A hue of 180 degrees comes
  // out as 0.5, an a of -128 as 0.
  switch (model) {
    case Model::hsv:
      out[0] = float(sys::DegreesFromRadians(picker->hsv.h)) / 360;
      out[1] = picker->hsv.s / 100;
      out[2] = picker->hsv.v / 100;
      return;
    case Model::lab:
      out[0] = (picker->lab.a + 128) / 255;
      out[1] = picker->lab.l / 100;
      out[2] = (picker->lab.b + 128) / 255;
      return;
    case Model::rgb: break;
  }
  // RGB has no float copy in the picker, so its components are read from the bytes of the current
  // colour.
  const Color color = picker->current.color();
  out[0] = color.r() / 255.0f;
  out[1] = color.g() / 255.0f;
  out[2] = color.b() / 255.0f;
}

byte AlphaByte(float alpha) {
  // Clamped before the cast, since converting a float outside the byte's range is undefined. The
  // fraction is cut off: 0.5 gives 127.5 and so 127.
  const float scaled = std::min(alpha * 255, 255.0f);
  return scaled > 0 ? byte(scaled) : 0;
}

float Clamped01(float value) { return std::min(1.0f, std::max(0.0f, value)); }

// ---- The picker's state ----

gfx::ColorRGB CurrentRGB(const ColorPicker* picker) {
  return gfx::ColorRGBFromColor(picker->current.color());
}

// Replaces the colour and keeps the alpha, so typing a hue or a cyan value leaves the opacity
// alone.
void TakeRGB(ColorPicker* picker, gfx::ColorRGB rgb) {
  picker->current = ColorAlpha::FromColor(picker->current.a(), gfx::ColorFromColorRGB(rgb));
}

// Greys have no hue of their own, so this loses the one the user had. Code that has just set hsv
// itself therefore derives the other spaces and leaves this call out.
void HSVFromCurrent(ColorPicker* picker) {
  picker->hsv = gfx::ColorHSVFromColorRGB(CurrentRGB(picker));
}
void LabFromCurrent(ColorPicker* picker) {
  picker->lab = gfx::ColorLabFromColorRGB(CurrentRGB(picker));
}
void CMYKFromCurrent(ColorPicker* picker) {
  picker->cmyk = gfx::ColorCMYKFromColorRGB(CurrentRGB(picker));
}

// For changes made to the colour bytes themselves, where no other space holds a more exact value
// worth keeping.
void SpacesFromCurrent(ColorPicker* picker) {
  LabFromCurrent(picker);
  CMYKFromCurrent(picker);
  HSVFromCurrent(picker);
}

}  // namespace

// The sampler picks which coordinate feeds which component. In selectR, the point (0.2, 0.4, 1)
// gives red 1, green 0.4 and blue 0.2. Alpha comes from the picker's own field, so the same point
// changes with it.
ColorAlpha ColorPicker::Sample(float px, float py, float pz) const {
  const Sampler& sampler = SamplerOf(mode);
  const float at[3] = {px, py, pz};
  const gfx::ColorRGB rgb =
      RGBOfModel(sampler.model, at[sampler.u], at[sampler.v], at[sampler.w]);
  const Color color = gfx::ColorFromColorRGB(rgb);
  return ColorAlpha::FromColor(AlphaByte(alpha), color);
}

// A Color brings no alpha, so the result is made opaque. The order matters: the spaces derive from
// current, the positions from the spaces, and watchers run last so that they find everything in
// step.
void ColorPicker::SetColor(Color value) {
  current = ColorAlpha::FromColor(255, value);
  SpacesFromCurrent(this);
  UpdatePositions();
  com::FirePropertyWatchers(this, property_ColorPicker_color);
}

// The reverse of Sample: it finds where the current colour lies in the present mode. In selectH a
// hue of 180, saturation 50 and value 100 give z = 0.5, x = 0.5 and y = 1. The spaces must be up
// to date before the call.
void ColorPicker::UpdatePositions() {
  const float oldZ = z, oldAlpha = alpha;
  alpha = current.a() / 255.0f;
  const Sampler& sampler = SamplerOf(mode);
  float components[3];
  ComponentsOf(this, sampler.model, components);
  // Pointers in x, y, z order let the sampler's indices choose which position each component is
  // written to.
  float* at[3] = {&x, &y, &z};
  *at[sampler.u] = components[0];
  *at[sampler.v] = components[1];
  *at[sampler.w] = components[2];
  RefreshFields();
  // For a given mode the plane's bitmap depends on z and alpha alone. A change of x or y just
  // moves the ring, so the costly repaint is skipped.
  if (z != oldZ || alpha != oldAlpha) planeDirty = true;
}

namespace {

// Each box's value as the fields show it.
int ShownValue(const ColorPicker* picker, ColorComponent component) {
  // The float spaces are cut towards zero for display, so a hue of 359.9 shows as 359. The picker
  // keeps the exact value; the shown one is not read back until the user edits the box.
  const Color color = picker->current.color();
  switch (component) {
    case componentR: return color.r();
    case componentG: return color.g();
    case componentB: return color.b();
    case componentH: return int(sys::DegreesFromRadians(picker->hsv.h));
    case componentS: return int(picker->hsv.s);
    case componentV: return int(picker->hsv.v);
    case componentL: return int(picker->lab.l);
    case componentA: return int(picker->lab.a);
    case componentLabB: return int(picker->lab.b);
    case componentC: return int(picker->cmyk.c);
    case componentM: return int(picker->cmyk.m);
    case componentY: return int(picker->cmyk.y);
    case componentK: return int(picker->cmyk.k);
    default: return 0;
  }
}

// A field rewritten by the picker is no edit of the user's.
void Show(EditBox* box, const char* text) {
  // A component box that could not be created stays null; Construct does not fail over it, so it
  // has to be passed over here.
  if (!box) return;
  box->Clear();
  box->PutS(text);
  box->SetModified(false);
}

}  // namespace

// Every box is rewritten, the one just edited included, which is how a typed 300 in a red box
// turns into 255. It relies on componentHex coming after all the numeric components.
void ColorPicker::RefreshFields() {
  char text[16];
  for (int i = 0; i < componentHex; i++) {
    snprintf(text, sizeof text, "%d", ShownValue(this, ColorComponent(i)));
    Show(boxes[i], text);
  }
  // The mask drops the alpha, so the box shows exactly six digits even after the user typed eight.
  snprintf(text, sizeof text, "%06X", current.value & 0xFFFFFF);
  Show(boxes[componentHex], text);
  if (preview) preview->SetBackground(current.color());
  Update(nullptr);
}

namespace {

// ---- The edit boxes ----

struct Range {
  // Both ends are included.
  int low, high;
};

// Indexed by ColorComponent: R, G, B, then H, S, V, then L, a, b, then C, M, Y, K. The hexadecimal
// box has no entry, so StoreComponent must deal with it before looking here.
constexpr Range componentRanges[componentHex] = {
    {0, 255}, {0, 255}, {0, 255}, {0, 360}, {0, 100}, {0, 100}, {0, 100},
    {-128, 128}, {-128, 128}, {0, 100}, {0, 100}, {0, 100}, {0, 100},
};

// Reads the leading number, so "12x" counts as 12 and an empty or wordy text as 0. The clamp is
// done on the long, before narrowing, so a huge number ends at the range's edge instead of
// wrapping.
int TypedValue(EditBox* box, Range range) {
  const char* text = box->GetContents();
  const long value = strtol(text ? text : "", nullptr, 10);
  return int(std::min<long>(range.high, std::max<long>(range.low, value)));
}

// Swaps one byte of the packed colour: with 0xFF102030, a shift of 8 and 0x80, the result is
// 0xFF108030. The value must already lie in 0 to 255, which the component ranges see to, or it
// would spill into the next byte.
void StoreByte(ColorPicker* picker, int shift, int value) {
  const uint mask = 0xFFu << shift;
  picker->current.value = (picker->current.value & ~mask) | (uint(value) << shift);
  SpacesFromCurrent(picker);
}

// The edited space leads and the others follow from its RGB. hsv is not derived again, because the
// way through bytes would round it: with hue 200 and saturation 0 the colour is grey, yet hue 200
// is still there when the saturation is raised.
void StoreHSV(ColorPicker* picker, ColorComponent component, int value) {
  if (component == componentH) picker->hsv.h = sys::DegreesToRadians(value);
  if (component == componentS) picker->hsv.s = float(value);
  if (component == componentV) picker->hsv.v = float(value);
  TakeRGB(picker, gfx::ColorRGBFromColorHSV(picker->hsv));
  CMYKFromCurrent(picker);
  LabFromCurrent(picker);
}

// As with HSV, lab keeps the typed numbers and just the other two spaces are derived from the
// resulting bytes.
void StoreLab(ColorPicker* picker, ColorComponent component, int value) {
  if (component == componentL) picker->lab.l = float(value);
  if (component == componentA) picker->lab.a = float(value);
  if (component == componentLabB) picker->lab.b = float(value);
  TakeRGB(picker, gfx::ColorRGBFromColorLab(picker->lab));
  HSVFromCurrent(picker);
  CMYKFromCurrent(picker);
}

void StoreCMYK(ColorPicker* picker, ColorComponent component, int value) {
  // The index needs C, M, Y and K to follow one another in ColorComponent, and the caller to pass
  // one of those four.
  float* fields[] = {&picker->cmyk.c, &picker->cmyk.m, &picker->cmyk.y, &picker->cmyk.k};
  *fields[component - componentC] = float(value);
  TakeRGB(picker, gfx::ColorRGBFromColorCMYK(picker->cmyk));
  HSVFromCurrent(picker);
  LabFromCurrent(picker);
}

// Six digits or fewer are a colour; more carry the alpha in front.
void StoreHex(ColorPicker* picker, EditBox* box) {
  const char* text = box->GetContents();
  if (!text) text = "";
  // Text without a leading hexadecimal number reads as 0. "FF8000" becomes opaque 0xFFFF8000
  // below, while "80FF8000" keeps its own alpha of 0x80.
  uint value = uint(strtoul(text, nullptr, 16));
  if (strlen(text) <= 6) value = (value & 0xFFFFFF) | 0xFF000000u;
  picker->current.value = value;
  SpacesFromCurrent(picker);
}

void StoreComponent(ColorPicker* picker, ColorComponent component, EditBox* box) {
  // Handled first because the range table ends before this component. After it and the cases
  // below, the default is left with C, M, Y and K, as StoreCMYK requires.
  if (component == componentHex) return StoreHex(picker, box);
  const int value = TypedValue(box, componentRanges[component]);
  switch (component) {
    case componentR: return StoreByte(picker, 16, value);
    case componentG: return StoreByte(picker, 8, value);
    case componentB: return StoreByte(picker, 0, value);
    case componentH:
    case componentS:
    case componentV: return StoreHSV(picker, component, value);
    case componentL:
    case componentA:
    case componentLabB: return StoreLab(picker, component, value);
    default: return StoreCMYK(picker, component, value);
  }
}

// The box is recognised by its pointer, and its index is the component. StoreComponent changes the
// colour and the spaces; UpdatePositions then moves the marks and rewrites the fields. A box that
// is not in the array changes nothing.
bool Box_NotifyModified(Window* master, EditBox* box) {
  ColorPicker* picker = AsPicker(master);
  for (int i = 0; i < colorComponentCount; i++) {
    if (picker->boxes[i] != box) continue;
    StoreComponent(picker, ColorComponent(i), box);
    picker->UpdatePositions();
    break;
  }
  return true;
}

// The button's id is the mode itself, as AddModeButtons set it. The colour stays the same; it
// merely gets new positions, because other components now lie along the axes.
bool Mode_NotifyClicked(Window* master, Button* button, int, int, uint) {
  ColorPicker* picker = AsPicker(master);
  if (button->id != picker->mode) {
    const bool known = button->id >= 0 && button->id < colorSelectionModeCount;
    picker->mode = known ? ColorSelectionMode(button->id) : selectH;
    // Set by hand, since the axes have changed meaning even if z and alpha happen to keep their
    // values, and UpdatePositions compares just those two.
    picker->planeDirty = true;
  }
  picker->UpdatePositions();
  return true;
}


// ---- The plane and the ramp ----

ColorPicker* PickerOf(Window* plane) { return AsPicker(plane->parent); }

// A colour taken from the plane sets the model's own components straight
// from the coordinates, so that dragging through grey keeps the hue.
void TakeFromPlane(ColorPicker* picker) {
  // Taken first, as every space not set straight from the coordinates below is derived from this
  // colour.
  picker->current = picker->Sample(picker->x, picker->y, picker->z);
  // Say the mode is selectH and the pointer reaches value 0: the colour is black, and converting
  // it back could not tell which hue the ramp stood at. Copying the coordinates keeps it.
  const Sampler& sampler = SamplerOf(picker->mode);
  const float at[3] = {picker->x, picker->y, picker->z};
  if (sampler.model == Model::hsv)
    picker->hsv = HSVOf(at[sampler.u], at[sampler.v], at[sampler.w]);
  else
    HSVFromCurrent(picker);
  // The same holds for Lab, whose numbers would otherwise drift as they pass through the rounded
  // bytes.
  if (sampler.model == Model::lab)
    picker->lab = LabOf(at[sampler.u], at[sampler.v], at[sampler.w]);
  else
    LabFromCurrent(picker);
  CMYKFromCurrent(picker);
  // Not UpdatePositions: x, y and z are the input here, and it would write them anew from the
  // colour, in RGB modes from its rounded bytes.
  picker->RefreshFields();
}

bool Plane_OnMouseMove(Window* window, int x, int y, uint) {
  auto* plane = static_cast<ColorPlane*>(window);
  ColorPicker* picker = PickerOf(plane);
  // Moves count between a press and its release; the press itself comes through here too, with
  // dragging already set.
  if (!plane->dragging || !picker) return true;
  // At least 1, so that a plane with an empty client area does not divide by zero.
  const int w = std::max(1, plane->clientSize.w), h = std::max(1, plane->clientSize.h);
  const float fx = Clamped01(float(x) / float(w));
  // Rows count downwards while the value grows upwards, hence the flip: with h = 256, y = 255
  // gives 0 and y = 127 gives 0.5. A captured pointer can leave the window, so both fractions are
  // clamped.
  const float fy = Clamped01(float(h - 1 - y) / float(h));
  if (plane->id == xyPlane) {
    picker->x = fx;
    picker->y = fy;
  } else if (plane->id == zRamp) {
    picker->z = fy;
    // The plane is a slice through the model at z, so moving z makes the bitmap stale. Moving x
    // and y does not.
    picker->planeDirty = true;
  }
  TakeFromPlane(picker);
  return true;
}

bool Plane_OnLeftButtonDown(Window* window, int x, int y, uint mods) {
  auto* plane = static_cast<ColorPlane*>(window);
  // Set before the call to Plane_OnMouseMove, which ignores moves without it. That call lets a
  // plain click pick a colour with no movement at all.
  plane->dragging = true;
  plane->Capture();
  return Plane_OnMouseMove(plane, x, y, mods);
}

bool Plane_OnLeftButtonUp(Window* window, int, int, uint) {
  auto* plane = static_cast<ColorPlane*>(window);
  // Released just when this window took the capture, so a stray button-up leaves the capture
  // alone.
  if (plane->dragging) plane->ReleaseCapture();
  plane->dragging = false;
  return true;
}

// ---- Drawing ----

constexpr ColorAlpha opaqueBlack{0xFF000000};
constexpr ColorAlpha opaqueWhite{0xFFFFFFFF};

bool XYPlane_OnCreate(Window* window) {
  auto* plane = static_cast<ColorXYPlane*>(window);
  // The bitmap belongs to the object, not to the created window, so a picker opened again keeps
  // it.
  if (plane->bitmap) return true;
  plane->bitmap = static_cast<gfx::Bitmap*>(com::oInstance_New(gfx::class_Bitmap));
  if (!plane->bitmap) return false;
  // This reference is the one ColorXYPlane::Destruct gives back.
  com::oInstance_IncRef(plane->bitmap);
  return plane->bitmap->Allocate(nullptr, planeSide, planeSide, planeSide, gfx::pixelFormat888,
                                 false);
}

// Takes 65,536 samples, each with a colour conversion in the HSV and Lab modes, which is why the
// result is cached and guarded by planeDirty.
void PaintPlane(ColorPicker* picker, gfx::Bitmap* bitmap) {
  gfx::Surface* surface = bitmap->GetSurface(0, 0, nullptr);
  // Without a surface planeDirty stays set, so the next redraw tries again.
  if (!surface) return;
  for (int j = 0; j < planeSide; j++) {
    // The top row is the highest value: j = 0 gives 1 and j = 255 gives 0.
    const float py = float(planeSide - 1 - j) / (planeSide - 1);
    for (int i = 0; i < planeSide; i++) {
      surface->SetForeground(picker->Sample(float(i) / (planeSide - 1), py, picker->z));
      surface->PutPixel(i, j);
    }
  }
  // GetSurface returned a reference that is this function's to drop.
  com::oInstance_DecRef(surface);
  picker->planeDirty = false;
}

// An eight-sided outline reaching 5 pixels from the centre: four straight sides from -2 to 2,
// joined by diagonals between (2, 5) and (5, 2) and their mirror images. The middle stays open, so
// the picked colour shows through.
void DrawRing(gfx::Surface* surface, int cx, int cy) {
  surface->HLine(cx - 2, cx + 2, cy - 5);
  surface->HLine(cx - 2, cx + 2, cy + 5);
  surface->VLine(cy - 2, cy + 2, cx - 5);
  surface->VLine(cy - 2, cy + 2, cx + 5);
  for (int sx : {-1, 1})
    for (int sy : {-1, 1}) surface->DrawLine(cx + sx * 2, cy + sy * 5, cx + sx * 5, cy + sy * 2);
}

void XYPlane_OnRedraw(Window* window, gfx::Surface* surface) {
  auto* plane = static_cast<ColorXYPlane*>(window);
  ColorPicker* picker = PickerOf(plane);
  if (!picker || !plane->bitmap) return;
  // Painting waits until a redraw needs it, so several changes between two redraws cost one
  // repaint.
  if (picker->planeDirty) PaintPlane(picker, plane->bitmap);
  surface->Blit(plane->bitmap, 0, 0, 0, 0, planeSide, planeSide);
  const int w = plane->clientSize.w, h = plane->clientSize.h;
  const int cx = int((w - 1) * picker->x);
  // Flipped like the bitmap, so y = 1 puts the ring at the top row. It is drawn over the copied
  // bitmap and leaves the cache untouched.
  const int cy = int((h - 1) - (h - 1) * picker->y);
  const Color color = picker->current.color();
  // Blue is left out because it adds little brightness: pure blue gets a white ring, pure red or
  // green a black one.
  surface->SetForeground(color.r() > 128 || color.g() > 128 ? opaqueBlack : opaqueWhite);
  DrawRing(surface, cx, cy);
}

// Every row is one colour, sampled at the current x and y. The ramp therefore changes with each
// move on the plane, and is drawn directly instead of being cached.
void ZRamp_OnRedraw(Window* window, gfx::Surface* surface) {
  ColorPicker* picker = PickerOf(window);
  if (!picker) return;
  const int w = window->clientSize.w, h = window->clientSize.h;
  // The top row gives z = 1 and the bottom row 0; the floor of 1 keeps a ramp one row high from
  // dividing by zero.
  const float steps = float(std::max(1, h - 1));
  for (int i = 0; i < h; i++) {
    surface->SetForeground(picker->Sample(picker->x, picker->y, float(h - i - 1) / steps));
    surface->HLine(0, w - 1, i);
  }
}

// Two arrowheads at the ramp's sides point at z.
void Picker_OnRedraw(Window* window, gfx::Surface* surface) {
  ColorPicker* picker = AsPicker(window);
  const Window* ramp = picker->ramp;
  if (!ramp) return;
  const int px = ramp->position.x, py = ramp->position.y;
  const int h = ramp->clientSize.h;
  // The same flip as for the ring, moved into the picker's coordinates: the ramp's position, then
  // its client start to step over the border. With 256 rows, z = 0.5 lands on row 127.
  const int b = py + ramp->clientStart.y + int((h - 1) - (h - 1) * picker->z);
  // The arrowheads lie outside the ramp, one on each side, so the picker draws them and not the
  // ramp.
  const int r = px + ramp->size.w;
  surface->SetForeground(opaqueBlack);
  surface->DrawLine(px - 7, b - 5, px - 2, b);
  surface->DrawLine(px - 7, b + 5, px - 2, b);
  surface->VLine(b - 5, b + 5, px - 7);
  surface->DrawLine(r + 6, b - 5, r + 1, b);
  surface->DrawLine(r + 6, b + 5, r + 1, b);
  surface->VLine(b - 5, b + 5, r + 6);
}

bool Picker_OnCreate(Window* window) {
  // Construct sets the colour without deriving the spaces, so a picker opened without SetColor
  // gets them here.
  SpacesFromCurrent(AsPicker(window));
  return true;
}

// ---- Construction ----

template <typename T>
T* NewChild(com::Class* cls, ColorPicker* picker, int x, int y, int w, int h) {
  auto* child = static_cast<T*>(com::oInstance_New(cls));
  if (!child) return nullptr;
  // The picker's own reference, held in one of its fields until Destruct releases it.
  com::oInstance_IncRef(child);
  child->SetParent(picker);
  const sys::Point at{x, y};
  child->SetPosition(&at);
  // With both zero the size is left alone; a single zero, as in the 80 by 0 of the close buttons,
  // is passed on.
  if (w || h) {
    const sys::Size size{w, h};
    child->SetSize(&size);
  }
  return child;
}

template <typename T>
T* NewPlane(com::Class* cls, ColorPicker* picker, int x, int y, int w, ColorPlaneType type) {
  T* plane = NewChild<T>(cls, picker, x, y, 0, 0);
  if (!plane) return nullptr;
  // The border style is set before the client size, so that the client area measures exactly w by
  // 256 pixels with the border around it.
  plane->SetInactive(true);
  plane->SetBorderStyle(WindowBits::deep);
  // Plane_OnMouseMove tells the plane from the ramp by this id.
  plane->id = type;
  const sys::Size client{w, planeSide};
  plane->SetClientSize(&client);
  return plane;
}

struct ModeButtonLayout {
  const char* caption;
  int x, y;
  // 0 means no hot key.
  uint hotKey;
};

// In ColorSelectionMode's order, as the index becomes the button's id. The last two have no hot
// key; Alt with B already belongs to "B:".
constexpr ModeButtonLayout modeButtonLayouts[colorSelectionModeCount] = {
    {"H:", 312, 10, KeyValue(KeyCode::h, keyAlt)}, {"S:", 312, 30, KeyValue(KeyCode::s, keyAlt)},
    {"V:", 312, 50, KeyValue(KeyCode::v, keyAlt)}, {"R:", 312, 80, KeyValue(KeyCode::r, keyAlt)},
    {"G:", 312, 100, KeyValue(KeyCode::g, keyAlt)}, {"B:", 312, 120, KeyValue(KeyCode::b, keyAlt)},
    {"L:", 405, 10, KeyValue(KeyCode::l, keyAlt)}, {"a:", 405, 30, 0}, {"b:", 405, 50, 0},
};

struct ComponentBoxLayout {
  int x, y;
  // Null for nine boxes, which stand in line with a mode button whose caption names them.
  const char* caption = nullptr;  // shown by a label beside the box
  uint hotKey = 0;
};

// In ColorComponent's order, not from top to bottom: R, G and B come first though they stand below
// H, S and V.
constexpr ComponentBoxLayout componentBoxLayouts[componentHex] = {
    {350, 80}, {350, 100}, {350, 120},  // R, G, B
    {350, 10}, {350, 30}, {350, 50},    // H, S, V
    {442, 10}, {442, 30}, {442, 50},    // L, a, b
    {350, 150, "C:", KeyValue(KeyCode::c, keyAlt)}, {350, 170, "M:", KeyValue(KeyCode::m, keyAlt)},
    {350, 190, "Y:", KeyValue(KeyCode::y, keyAlt)}, {350, 210, "K:", KeyValue(KeyCode::k, keyAlt)},
};

struct UnitLayout {
  const char* text;
  int x, y;
};

// Set 2 pixels lower than the boxes they follow. The R, G, B, a and b boxes have no unit.
constexpr UnitLayout unitLayouts[] = {
    {"\xB0", 385, 12}, {"%", 385, 32}, {"%", 385, 52}, {"%", 480, 12},
    {"%", 385, 152},   {"%", 385, 172}, {"%", 385, 192}, {"%", 385, 212},
};

// A negative distance leaves that side unanchored, whereas 0 is a real distance.
void Anchored(Window* window, int right, int top, int bottom) {
  Anchor anchor{};
  if (right >= 0) anchor.right = {anchorOffset, {right}};
  if (top >= 0) anchor.top = {anchorOffset, {top}};
  if (bottom >= 0) anchor.bottom = {anchorOffset, {bottom}};
  SetAnchor(window, &anchor);
}

EditBox* NewComponentBox(ColorPicker* picker, int x, int y, int w) {
  EditBox* box = NewChild<EditBox>(controls::class_EditBox, picker, x, y, w, 20);
  if (!box) return nullptr;
  controls::EditBoxBodies bodies;
  // Filled into this one instance, so other edit boxes in the program keep their own behaviour.
  bodies.NotifyModified = Box_NotifyModified;
  com::FillInstance(box, bodies);
  return box;
}

Label* NewLabel(ColorPicker* picker, int x, int y, const char* text, Window* labeled) {
  Label* label = NewChild<Label>(controls::class_Label, picker, x, y, 0, 0);
  if (!label) return nullptr;
  // A label gets either its own text, as the units do, or a window to stand for, whose caption it
  // then shows.
  if (text) label->SetTextProperty(text);
  if (labeled) label->SetLabeledWindow(labeled);
  return label;
}

// Fills the label array without gaps: four for C, M, Y and K, one for the hexadecimal box and
// eight units, 13 in all. The array must have room for them, and a label that could not be made
// still takes its slot as null.
void AddBoxes(ColorPicker* picker, int* labelCount) {
  for (int i = 0; i < componentHex; i++) {
    const ComponentBoxLayout& layout = componentBoxLayouts[i];
    EditBox* box = picker->boxes[i] = NewComponentBox(picker, layout.x, layout.y, 32);
    if (!box || !layout.caption) continue;
    box->SetTextProperty(layout.caption);
    box->SetHotKey(layout.hotKey);
    picker->labels[(*labelCount)++] = NewLabel(picker, 332, layout.y, nullptr, box);
  }
  EditBox* hex = picker->boxes[componentHex] = NewComponentBox(picker, 0, 0, 70);
  if (hex) {
    hex->SetTextProperty("0x");
    // Placed from the right and top edges, so the coordinates passed above do not matter. The
    // label stands 85 from the right: 10 of margin, 70 of box and 5 of gap.
    Anchored(hex, 10, 80, -1);
    Label* label = picker->labels[(*labelCount)++] = NewLabel(picker, 0, 0, nullptr, hex);
    if (label) Anchored(label, 85, 80, -1);
  }
  for (const UnitLayout& unit : unitLayouts)
    picker->labels[(*labelCount)++] = NewLabel(picker, unit.x, unit.y, unit.text, nullptr);
}

void AddModeButtons(ColorPicker* picker) {
  for (int i = 0; i < colorSelectionModeCount; i++) {
    const ModeButtonLayout& layout = modeButtonLayouts[i];
    Button* button = picker->modeButtons[i] =
        NewChild<Button>(controls::class_Button, picker, layout.x, layout.y, 0, 0);
    if (!button) continue;
    button->SetTextProperty(layout.caption);
    button->SetIsRadio(true);
    // Mode_NotifyClicked turns this back into a mode, so the loop must follow the enumeration.
    button->id = i;
    if (layout.hotKey) button->SetHotKey(layout.hotKey);
    controls::ButtonBodies bodies;
    bodies.NotifyClicked = Mode_NotifyClicked;
    com::FillInstance(button, bodies);
  }
  if (picker->modeButtons[selectH]) picker->modeButtons[selectH]->SetChecked(true);
}

// Hands the click to the dialog's own closing method, leaving the button's id to tell OK from
// Cancel.
bool CloseWithButton(Window* dialog, Button* button, int x, int y, uint mods) {
  return dialog->ButtonCloseDialog(button, x, y, mods);
}

Button* NewCloseButton(ColorPicker* picker, const char* caption, int right, DialogResult id) {
  Button* button = NewChild<Button>(controls::class_Button, picker, 0, 0, 80, 0);
  if (!button) return nullptr;
  button->SetTextProperty(caption);
  // A DialogResult: whoever ran the dialog compares what Modal returns with it, as the drop box
  // does with ok.
  button->id = id;
  Anchored(button, right, -1, 15);
  controls::ButtonBodies bodies;
  bodies.NotifyClicked = CloseWithButton;
  com::FillInstance(button, bodies);
  return button;
}

void AddButtons(ColorPicker* picker) {
  picker->okButton = NewCloseButton(picker, "OK", 10, ok);
  if (picker->okButton) picker->okButton->SetIsDefault(true);
  // 95 from the right: OK's margin of 10, its width of 80 and a gap of 5.
  picker->cancelButton = NewCloseButton(picker, "Cancel", 95, cancel);
  if (picker->cancelButton) picker->cancelButton->SetHotKey(KeyValue(KeyCode::escape));
}

}  // namespace

bool ColorPicker::Construct(void* instance) {
  ColorPicker* picker = AsPicker(instance);
  picker->SetTextProperty("Select a color...");
  picker->SetHasClose(true);
  picker->style.Set(WindowBits::tabCycle, true);
  picker->SetBackground(Color{dialogFace});
  picker->sizeAnchor = picker->normalSizeAnchor = {{500, 275}, false, true};
  picker->plane = NewPlane<ColorXYPlane>(class_ColorXYPlane, picker, 5, 5, planeSide, xyPlane);
  picker->ramp = NewPlane<ColorZRamp>(class_ColorZRamp, picker, 277, 5, 20, zRamp);
  AddModeButtons(picker);
  int labelCount = 0;
  AddBoxes(picker, &labelCount);
  picker->preview = NewChild<Window>(class_Window, picker, 420, 180, 50, 50);
  if (picker->preview) picker->preview->SetBorderStyle(WindowBits::deep);
  AddButtons(picker);
  picker->current = ColorAlpha{0xFF000000};
  // Comes after the boxes and the preview exist, since it ends by writing into them.
  picker->UpdatePositions();
  // UpdatePositions may have found z and alpha unchanged, and the new bitmap has no picture yet.
  picker->planeDirty = true;
  // Boxes, labels and mode buttons are not tested: the code that uses them copes with null.
  // Without one of these five the dialog fails to construct.
  return picker->plane && picker->ramp && picker->preview && picker->okButton &&
         picker->cancelButton;
}

void ColorPicker::Destruct(void* instance) {
  ColorPicker* picker = AsPicker(instance);
  for (EditBox*& box : picker->boxes) Release(box);
  for (Label*& label : picker->labels) Release(label);
  for (Button*& button : picker->modeButtons) Release(button);
  Release(picker->okButton);
  Release(picker->cancelButton);
  Release(picker->plane);
  Release(picker->ramp);
  Release(picker->preview);
}

void ColorXYPlane::Destruct(void* instance) {
  auto* plane = static_cast<ColorXYPlane*>(static_cast<com::Instance*>(instance));
  // Null if the plane was never created, as the bitmap is made in OnCreate.
  Release(plane->bitmap);
}

}  // namespace ovrin::gui::dialogs

// ---- The colour drop box ----

namespace ovrin::gfx {

// Both of Color's editor functions test this for null, so no editor is made once it has been
// cleared.
com::Class* class_ColorDropBox;

namespace {

using gui::Window;
using gui::controls::Button;
using gui::controls::DataBox;
using gui::controls::DataField;
using gui::controls::DataRow;
using gui::controls::DropBox;
using gui::controls::ListBox;

// These four are filled by the import table at the end and stay null until then.
com::Class* class_Color;
com::Class* class_ColorValue;
com::Class* class_DefinedColor;
com::Class* class_SystemColor;

constexpr uint dialogFace = 0xD4D0C8;
constexpr int pullDownExtraWidth = 24;
// Three of these side by side make 204, the smallest client width of the pull-down.
constexpr int listButtonWidth = 68;

// A Color travels to SetData as the value itself, as every bit class does.
void* AsData(Color color) { return reinterpret_cast<void*>(uintptr_t(color.value)); }

ColorDropBox* AsColorDropBox(void* instance) {
  return static_cast<ColorDropBox*>(static_cast<com::Instance*>(instance));
}

// The colour's text, as Color's own OnGetString gives it.
void ShowColor(ColorDropBox* box) {
  // Color may not be imported yet; the box then keeps the text it has.
  if (!class_Color) return;
  char text[com::dataStringSize];
  const char* shown = gui::controls::ValueText(class_Color, &box->color, text, nullptr);
  box->SetContents(shown ? shown : "");
}

// The colour goes to the data box holding the drop box, the only owner
// that stores values through SetData.
void HandToOwner(Window* owner, Color color) {
  // The owner can be any window, so its class is checked before the cast. For another kind of
  // owner nothing is sent, and the colour is still kept in the drop box for its owner to read.
  if (!owner || !gui::controls::class_DataBox ||
      !com::oClass_IsDerived(owner->_class, gui::controls::class_DataBox))
    return;
  gui::controls::dataBox_SetData(static_cast<DataBox*>(owner), AsData(color), false);
}

void CloseAndLeave(ColorDropBox* box) {
  // The same Escape that the pull-down's key handler passes on, so choosing a row and cancelling
  // close the list by one path.
  gui::window_OnKeyDown(box, gui::KeyValue(gui::KeyCode::escape), 0);
  gui::Deactivate(box);
}

void Choose(ColorDropBox* box, DataRow* row) {
  // The first field is the swatch, whose data is the colour; a row without it is ignored and the
  // list stays open.
  auto* color = static_cast<Color*>(row->GetData(row->listBox->FirstField()));
  if (!color) return;
  // Copied into the box before anything else, because both the owner's value and the shown text
  // are taken from there.
  box->color = *color;
  HandToOwner(box->parent, box->color);
  ShowColor(box);
  CloseAndLeave(box);
}

bool List_NotifySelect(Window* master, ListBox*, DataRow* row, uint) {
  // A selection can arrive without a row, and that leaves the colour as it was.
  if (row) Choose(AsColorDropBox(master), row);
  return true;
}

bool PullDown_OnKeyDown(Window* pullDown, uint key, com::unichar ch) {
  ColorDropBox* box = AsColorDropBox(pullDown->master);
  const uint folded = gui::FoldKey(key);
  if (folded == gui::KeyValue(gui::KeyCode::enter)) {
    // Enter takes the current row of whichever list is showing. With no list or no current row it
    // returns false and the pull-down stays open.
    DataRow* row = box->currentList ? box->currentList->currentRow : nullptr;
    if (!row) return false;
    Choose(box, row);
    return true;
  }
  if (folded == gui::KeyValue(gui::KeyCode::escape)) return gui::window_OnKeyDown(box, key, ch);
  return true;
}

// Keeps one list visible at a time. currentList must follow, because Enter reads its row from
// there.
void ShowList(ColorDropBox* box, ListBox* shown) {
  ListBox* hidden = shown == box->definedList ? box->systemList : box->definedList;
  if (hidden) hidden->SetVisible(false);
  if (shown) shown->SetVisible(true);
  box->currentList = shown;
}

bool Defined_NotifyClicked(Window* master, Button*, int, int, uint) {
  ShowList(AsColorDropBox(master), AsColorDropBox(master)->definedList);
  return true;
}

bool System_NotifyClicked(Window* master, Button*, int, int, uint) {
  ShowList(AsColorDropBox(master), AsColorDropBox(master)->systemList);
  return true;
}

bool Custom_NotifyClicked(Window* master, Button*, int, int, uint) {
  ColorDropBox* box = AsColorDropBox(master);
  gui::dialogs::ColorPicker* picker = box->picker;
  if (!picker) return true;
  picker->SetColor(box->color);
  // The list is closed before the dialog opens, so it does not hang open behind it.
  CloseAndLeave(box);
  // Modal returns when the dialog has closed; any answer but OK leaves the colour and its owner
  // alone.
  if (picker->Modal() != gui::ok) return true;
  box->color = picker->GetColor();
  HandToOwner(box->GetMaster(), box->color);
  ShowColor(box);
  return true;
}

// One row per name, in the enumeration's order, its first letter in upper
// case; the first row of the drop box's colour becomes current.
bool FillList(ColorDropBox* box, ListBox* list, com::Class* names, DataField* swatch,
              DataField* name) {
  // Rows are rebuilt from scratch each time, so opening the list again does not double them.
  list->Clear();
  auto* values = names ? static_cast<com::EnumClassData*>(names->data) : nullptr;
  // The class must be large enough to carry enumeration data before its value list may be read. A
  // missing or other class gives an empty list and no match.
  if (!values || names->sizeClass < int(sizeof(com::EnumClassData))) return false;
  DataRow* match = nullptr;
  for (auto* link = static_cast<sys::NamedLink*>(values->values.first); link; link = link->next) {
    DataRow* row = list->AddRow();
    if (!row) break;
    // The link's data is the colour number itself, stored in the pointer, and is not to be
    // followed.
    const Color color{uint(reinterpret_cast<uintptr_t>(link->data))};
    row->SetData(swatch, AsData(color));
    char text[com::dataStringSize];
    snprintf(text, sizeof text, "%s", link->name ? link->name : "");
    // Cast to unsigned char because toupper is undefined for negative values. An empty name stays
    // empty, since its end mark has no upper case.
    text[0] = char(toupper(static_cast<unsigned char>(text[0])));
    row->SetData(name, text);
    // The top byte of the box's colour is ignored: 0xFF0000FF matches a row of 0x0000FF.
    if (!match && color.value == (box->color.value & 0xFFFFFF)) match = row;
  }
  // Without a match no row is current, and the result tells the caller which list knows the
  // colour.
  list->SetCurrentRow(match);
  return match != nullptr;
}

Window* ColorDropBox_OnDropDown(DropBox* dropBox) {
  ColorDropBox* box = AsColorDropBox(dropBox);
  Window* pullDown = box->pullDown;
  if (!pullDown) return nullptr;
  // Wider than the box, as high as it was asked to be.
  pullDown->sizeAnchor.size.w = box->size.w + pullDownExtraWidth;
  pullDown->sizeAnchor.isClientW = false;
  pullDown->normalSizeAnchor = pullDown->sizeAnchor;
  pullDown->Create();
  // The result is dropped because this list is the fallback. The system list shows if it holds the
  // colour, even when both do.
  FillList(box, box->definedList, class_DefinedColor, box->fields[0], box->fields[1]);
  const bool isSystem =
      FillList(box, box->systemList, class_SystemColor, box->fields[2], box->fields[3]);
  ShowList(box, isSystem ? box->systemList : box->definedList);
  (isSystem ? box->systemButton : box->definedButton)->SetChecked(true);
  return pullDown;
}

void ColorDropBox_OnCloseDropDown(DropBox* box, Window* pullDown) {
  if (Window* master = box->GetMaster()) master->Update(nullptr);
  // Destroys the window but not the object, which the drop box still holds; the next drop-down
  // creates it again.
  pullDown->Destroy(0);
}

bool ColorDropBox_NotifyTextEntry(Window* master, DropBox* dropBox, char* text, bool confirmed) {
  ColorDropBox* box = AsColorDropBox(dropBox);
  // An entry that was not confirmed is thrown away by writing the box's colour back over it.
  if (!confirmed) {
    ShowColor(box);
    return true;
  }
  // Parsed into a copy, so unreadable text cannot leave the box with half a colour.
  Color parsed = box->color;
  if (Color_OnGetDataFromString(class_Color, &parsed, text)) {
    box->color = parsed;
    HandToOwner(master, parsed);
  }
  return true;
}

// ---- Construction ----

DataField* NewField(com::Class* type, int width) {
  auto* field = static_cast<DataField*>(com::oInstance_New(gui::controls::class_DataField));
  if (!field) return nullptr;
  com::oInstance_IncRef(field);
  // A null type or a width of 0 leaves the field's own default; the name columns use both.
  if (type) field->SetDataType(type);
  if (width) field->SetWidth(width);
  return field;
}

ListBox* NewColorList(ColorDropBox* box, DataField* swatch, DataField* name) {
  auto* list = static_cast<ListBox*>(com::oInstance_New(gui::controls::class_ListBox));
  if (!list) return nullptr;
  com::oInstance_IncRef(list);
  list->SetParent(box->pullDown);
  // The parent is the pull-down, where the list is shown, but the master is the drop box, so
  // List_NotifySelect receives the box. The buttons are set up the same way.
  list->SetMaster(box);
  list->SetFreeSelect(true);
  list->style.Set(gui::WindowBits::hasVertScroll, true);
  gui::Anchor anchor{};
  anchor.left = anchor.right = anchor.bottom = {gui::anchorOffset, {0}};
  // Leaves 16 pixels at the top for the row of buttons.
  anchor.top = {gui::anchorOffset, {16}};
  gui::SetAnchor(list, &anchor);
  if (swatch) list->AddField(swatch);
  if (name) list->AddField(name);
  gui::controls::ListBoxBodies bodies;
  bodies.NotifySelect = List_NotifySelect;
  com::FillInstance(list, bodies);
  return list;
}

using ClickBody = bool (*)(Window*, Button*, int, int, uint);

Button* NewListButton(ColorDropBox* box, const char* caption, int x, gui::KeyCode hotKey,
                      ClickBody clicked, bool radio) {
  Button* button = gui::controls::NewButton();
  if (!button) return nullptr;
  com::oInstance_IncRef(button);
  button->SetParent(box->pullDown);
  button->SetMaster(box);
  button->SetTextProperty(caption);
  const sys::Point at{x, 0};
  button->SetPosition(&at);
  const sys::Size size{listButtonWidth, 0};
  button->SetSize(&size);
  button->SetBevelOver(true);
  button->SetInactive(true);
  button->SetHotKey(gui::KeyValue(hotKey, gui::keyAlt));
  // Grouped as radio buttons, drawn as the plain buttons they sit beside.
  if (radio) button->options.Set(gui::controls::ButtonBits::radio, true);
  gui::controls::ButtonBodies bodies;
  bodies.NotifyClicked = clicked;
  com::FillInstance(button, bodies);
  return button;
}

Window* NewPullDown(ColorDropBox* box) {
  auto* pullDown = static_cast<Window*>(com::oInstance_New(gui::class_Window));
  if (!pullDown) return nullptr;
  com::oInstance_IncRef(pullDown);
  pullDown->SetMaster(box);
  pullDown->style.Set(gui::WindowBits::interim, true);
  // Not created along with its surroundings: ColorDropBox_OnDropDown does that each time the list
  // opens.
  pullDown->autoCreate = false;
  pullDown->minClientSize = {204, 222};
  const sys::Size client{204, 222};
  pullDown->SetClientSize(&client);
  pullDown->SetBackground(Color{dialogFace});
  pullDown->SetBorderStyle(gui::WindowBits::contour | gui::WindowBits::bevel);
  gui::WindowBodies keys;
  keys.OnKeyDown = PullDown_OnKeyDown;
  com::FillInstance(pullDown, keys);
  return pullDown;
}

}  // namespace

bool ColorDropBox::Construct(void* instance) {
  ColorDropBox* box = AsColorDropBox(instance);
  box->SetBorderStyle(0);
  box->pullDown = NewPullDown(box);
  // Made first, since the lists and buttons below become its children.
  if (!box->pullDown) return false;
  // A swatch and a name for each list.
  for (int i = 0; i < 4; i += 2) {
    // Fields 0 and 1 belong to the defined list, 2 and 3 to the system list;
    // ColorDropBox_OnDropDown fills them by the same numbers.
    box->fields[i] = NewField(class_ColorValue, 20);
    box->fields[i + 1] = NewField(nullptr, 0);
  }
  box->definedList = NewColorList(box, box->fields[0], box->fields[1]);
  box->systemList = NewColorList(box, box->fields[2], box->fields[3]);
  box->picker =
      static_cast<gui::dialogs::ColorPicker*>(com::oInstance_New(gui::dialogs::class_ColorPicker));
  if (box->picker) {
    com::oInstance_IncRef(box->picker);
    box->picker->SetTextProperty("Select Color");
    box->picker->SetMaster(box);
    // The dialog is built now but not opened; Custom_NotifyClicked opens it through Modal.
    box->picker->autoCreate = false;
  }
  box->customButton = NewListButton(box, "Custom", 0, gui::KeyCode::c, Custom_NotifyClicked, false);
  box->definedButton =
      NewListButton(box, "Defined", listButtonWidth, gui::KeyCode::d, Defined_NotifyClicked, true);
  box->systemButton = NewListButton(box, "System", 2 * listButtonWidth, gui::KeyCode::s,
                                    System_NotifyClicked, true);
  return box->definedList && box->systemList && box->picker && box->customButton &&
         box->definedButton && box->systemButton;
}

void ColorDropBox::Destruct(void* instance) {
  ColorDropBox* box = AsColorDropBox(instance);
  for (DataField*& field : box->fields) Release(field);
  // A window still open is destroyed before the lists and buttons inside it are released; the
  // picker below is treated alike.
  if (box->pullDown && box->pullDown->created) box->pullDown->Destroy(0);
  Release(box->definedList);
  Release(box->systemList);
  Release(box->customButton);
  Release(box->definedButton);
  Release(box->systemButton);
  Release(box->pullDown);
  if (box->picker && box->picker->created) box->picker->Destroy(0);
  Release(box->picker);
  // Points at one of the two lists without a reference of its own, so it is cleared and not
  // released.
  box->currentList = nullptr;
}

namespace {

// ---- Color's value editor ----

Window* Color_OnEdit(com::Class*, Color* value, DataBox* dataBox, Window* master, int, int, int,
                     int, void*) {
  if (!class_ColorDropBox || !dataBox) return nullptr;
  auto* box = static_cast<ColorDropBox*>(com::oInstance_New(class_ColorDropBox));
  if (!box) return nullptr;
  // Keeps the box alive through the set-up; if Create fails, dropping it below gives up this
  // function's hold and null is returned.
  com::oInstance_IncRef(box);
  box->SetParent(dataBox);
  box->SetMaster(master);
  box->SetEditText(true);
  gui::Anchor anchor{};
  // Leaves 24 pixels of the data box uncovered on the left.
  anchor.left = {gui::anchorOffset, {24}};
  anchor.top = anchor.right = anchor.bottom = {gui::anchorOffset, {0}};
  gui::SetAnchor(box, &anchor);
  box->color = value ? *value : Color{0};
  ShowColor(box);
  // Writing the starting text is no edit. Without this, Color_OnSaveEdit would take an untouched
  // box for a changed one.
  if (box->editBox) box->editBox->SetModifiedDocument(false);
  const bool created = box->Create();
  // Created, the window tree holds the editor.
  com::oInstance_DecRef(box);
  return created ? box : nullptr;
}

// A text that names no colour is no save: the data box keeps its value
// and hears of no change.
bool Color_OnSaveEdit(com::Class*, Color*, Window* editor, void*) {
  // The editor arrives as a plain window, so its class is checked before the cast.
  if (!editor || !class_ColorDropBox || !com::oClass_IsDerived(editor->_class, class_ColorDropBox))
    return false;
  auto* box = static_cast<ColorDropBox*>(editor);
  // Untouched text is no save, so closing the editor without typing sends nothing to the owner.
  if (!box->editBox || !box->editBox->modifiedDocument) return false;
  char* text = const_cast<char*>(box->editBox->GetContents());
  Color parsed = box->color;
  // Parsed here just for the answer. The storing is left to the notification, whose handler parses
  // the text again and passes the colour to the owner.
  const bool readable = Color_OnGetDataFromString(class_Color, &parsed, text);
  com::Notify(gui::controls::dropBox_NotifyTextEntry, box->GetMaster(), box, text, true);
  // Cleared so that a second save of the same text does nothing.
  box->editBox->SetModifiedDocument(false);
  return readable;
}

}  // namespace

}  // namespace ovrin::gfx

// ---- Registration ----

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::dialogs;

namespace {

const ImportDecl colorPickerImports[] = {
    ImportClass(&gfx::class_Color, "ovrin::gfx::Color"),
    ImportClass(&gfx::class_ColorValue, "ovrin::gfx::ColorValue"),
    ImportClass(&gfx::class_DefinedColor, "ovrin::gfx::DefinedColor"),
    ImportClass(&gfx::class_SystemColor, "ovrin::gfx::SystemColor"),
};

const PropertyDecl colorPickerProperties[] = {
    {"color", "ovrin::gfx::Color", MethodThunk<&ColorPicker::SetColor>::Call,
     MethodThunk<&ColorPicker::GetColor>::Call, &property_ColorPicker_color},
};

void RegisterPlanes(Module* module) {
  DeclareEnum("ColorPicker_ovc}ovrin::gui::dialogs::ColorPlaneType",
              {{"xyPlane", xyPlane}, {"zRamp", zRamp}, {"aRamp", aRamp}}, module, "",
              privateAccess);
  // Registered before the two classes that name it as their base. Its mouse handlers serve both,
  // which add just their own creation and drawing.
  ClassRegistration plane = DeclareClass<ColorPlane, Window>(
      &class_ColorPlane, "ovrin::gui::dialogs::ColorPlane", "ovrin::gui::Window", module);
  WindowBodies input;
  input.OnMouseMove = Plane_OnMouseMove;
  input.OnLeftButtonDown = Plane_OnLeftButtonDown;
  input.OnLeftButtonUp = Plane_OnLeftButtonUp;
  plane.Fill(input);
  ClassRegistration xy = DeclareClass<ColorXYPlane, ColorPlane>(
      &class_ColorXYPlane, "ovrin::gui::dialogs::ColorXYPlane", "ovrin::gui::dialogs::ColorPlane",
      module);
  WindowBodies xyBodies;
  xyBodies.OnCreate = XYPlane_OnCreate;
  xyBodies.OnRedraw = XYPlane_OnRedraw;
  xy.Fill(xyBodies);
  ClassRegistration ramp = DeclareClass<ColorZRamp, ColorPlane>(
      &class_ColorZRamp, "ovrin::gui::dialogs::ColorZRamp", "ovrin::gui::dialogs::ColorPlane",
      module);
  WindowBodies rampBodies;
  rampBodies.OnRedraw = ZRamp_OnRedraw;
  ramp.Fill(rampBodies);
}

void RegisterPicker(Module* module) {
  DeclareEnum("ovrin::gui::dialogs::ColorSelectionMode",
              {{"selectH", selectH}, {"selectS", selectS}, {"selectV", selectV},
               {"selectR", selectR}, {"selectG", selectG}, {"selectB", selectB},
               {"selectL", selectL}, {"selecta", selecta}, {"selectb", selectb}},
              module);
  ClassRegistration picker = DeclareClass<ColorPicker, Window>(
      &class_ColorPicker, "ovrin::gui::dialogs::ColorPicker", "ovrin::gui::Window", module);
  WindowBodies bodies;
  bodies.OnCreate = Picker_OnCreate;
  bodies.OnRedraw = Picker_OnRedraw;
  picker.Fill(bodies);
  AddProperties(picker.cls, colorPickerProperties);
}

void RegisterColorDropBox(Module* module) {
  ClassRegistration box = DeclareClass<gfx::ColorDropBox, controls::DropBox>(
      &gfx::class_ColorDropBox, "ovrin::gfx::ColorDropBox", "ovrin::gui::controls::DropBox",
      module);
  controls::DropBoxBodies bodies;
  bodies.OnDropDown = gfx::ColorDropBox_OnDropDown;
  bodies.OnCloseDropDown = gfx::ColorDropBox_OnCloseDropDown;
  bodies.NotifyTextEntry = gfx::ColorDropBox_NotifyTextEntry;
  box.Fill(bodies);
  ClassRegistration color{oSystem_FindClass(module, "ovrin::gfx::Color")};
  // Without a registered Color the drop box still works by itself; Color merely gets no editor
  // from here.
  if (!color.cls) return;
  // Replaces Color's own methods, so that a data box editing a colour opens the drop box and saves
  // through it.
  color.Override("OnEdit", gfx::Color_OnEdit);
  color.Override("OnSaveEdit", gfx::Color_OnSaveEdit);
}

}  // namespace

void RegisterModule_ColorPicker(Module* module) {
  RegisterPlanes(module);
  RegisterPicker(module);
  RegisterColorDropBox(module);
  DeclareImports(module, colorPickerImports);
}

void UnregisterModule_ColorPicker(Module* module) {
  ForgetImports(module, colorPickerImports);
  ForgetProperties(module, colorPickerProperties);
  // The class pointers are cleared just for a module that belongs to the program; imports and
  // properties are forgotten either way.
  if (!BelongsToProgram(module)) return;
  class_ColorPicker = nullptr;
  gfx::class_ColorDropBox = nullptr;
}
