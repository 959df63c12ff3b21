// The colour picker: a modal dialog with a colour plane and a ramp that show
// two and one components of a colour model, nine radio buttons choosing the
// component the ramp shows, and edit boxes for every component of RGB, HSV,
// Lab and CMYK and the hexadecimal code, all kept consistent. And the colour
// drop box through which a data box edits a Color: its pull-down lists the
// named colours and offers "Custom", which opens a picker.
#pragma once

#include <cstddef>

#include "gfx/Color.h"
#include "gui/Window.h"
#include "gui/controls/Button.h"
#include "gui/controls/DropBox.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/Label.h"
#include "gui/controls/ListBox.h"

namespace ovrin::gui::dialogs {

enum ColorSelectionMode : int32_t {
  selectH = 0,
  selectS = 1,
  selectV = 2,
  selectR = 3,
  selectG = 4,
  selectB = 5,
  selectL = 6,
  selecta = 7,
  selectb = 8
};

constexpr int colorSelectionModeCount = 9;

// The `id` of a plane window.
enum ColorPlaneType : int32_t { xyPlane = 0, zRamp = 1, aRamp = 2 };

struct ColorPlane : Window {
  bool32 dragging;
};

struct ColorXYPlane : ColorPlane {
  gfx::Bitmap* bitmap;  // held: the plane's picture, recomputed when the picker says so

  static void Destruct(void* instance);
};

struct ColorZRamp : ColorPlane {};

// The edit boxes, in field order.
enum ColorComponent : int32_t {
  componentR, componentG, componentB,
  componentH, componentS, componentV,
  componentL, componentA, componentLabB,
  componentC, componentM, componentY, componentK,
  componentHex,
  colorComponentCount
};

constexpr int colorPickerLabelCount = 13;

struct ColorPicker : Window {
  gfx::ColorAlpha current;  // the colour edited, alpha in the top byte
  gfx::ColorHSV hsv;
  gfx::ColorCMYK cmyk;
  gfx::ColorLab lab;
  float alpha;    // 0 to 1
  float x, y, z;  // 0 to 1: the place on the plane and on the ramp
  ColorSelectionMode mode;
  bool32 planeDirty;  // the plane's picture must be recomputed
  // The 41 children, each held.
  controls::EditBox* boxes[colorComponentCount];
  controls::Label* labels[colorPickerLabelCount];
  controls::Button* modeButtons[colorSelectionModeCount];
  controls::Button* okButton;
  controls::Button* cancelButton;
  ColorXYPlane* plane;
  ColorZRamp* ramp;
  Window* preview;

  void SetColor(gfx::Color value);
  gfx::Color GetColor() const { return current.color(); }
  // The colour the picker's model gives at plane (x, y) and ramp z.
  gfx::ColorAlpha Sample(float px, float py, float pz) const;
  void UpdatePositions();
  void RefreshFields();

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(ColorPicker, current) == sizeof(Window) &&
                        offsetof(ColorPicker, preview) == offsetof(ColorPicker, boxes) + 40 * 4,
                    "ColorPicker's fields follow the window's in registered order");

extern com::Class* class_ColorPicker;

}  // namespace ovrin::gui::dialogs

namespace ovrin::gfx {

struct ColorDropBox : gui::controls::DropBox {
  gui::controls::ListBox* currentList;  // the list now shown in the pull-down
  Color color;
  // The eleven children, each held.
  // The swatch and the name of the defined list, then of the system list.
  gui::controls::DataField* fields[4];
  gui::Window* pullDown;
  gui::controls::ListBox* definedList;
  gui::controls::ListBox* systemList;
  gui::dialogs::ColorPicker* picker;
  gui::controls::Button* customButton;
  gui::controls::Button* definedButton;
  gui::controls::Button* systemButton;

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(ColorDropBox, currentList) == sizeof(gui::controls::DropBox) &&
                        sizeof(ColorDropBox) == sizeof(gui::controls::DropBox) + 13 * 4,
                    "ColorDropBox's fields follow the drop box's in registered order");

extern com::Class* class_ColorDropBox;

}  // namespace ovrin::gfx
