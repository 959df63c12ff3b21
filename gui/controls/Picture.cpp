/*
 * Fills a window's client area with one bitmap and lets that bitmap decide the window's size where
 * nothing else does. SetImage swaps the resource and runs the load slot, which makes a placeholder
 * if no image is set and then applies the size. The redraw slot reads the bitmap at paint time and
 * copies, filters or stretches it to the client size. The placeholder flag links these steps: it
 * keeps the built-in picture out of both the sizing and the value that GetImage reports.
 */
#include "gui/controls/Picture.h"

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/BitmapResource.h"
#include "gfx/Surface.h"
#include "gui/WindowLayout.h"

namespace ovrin::gui::controls {

com::Class* class_Picture;

namespace {

com::PropertyGlobals property_Picture_tint;
com::PropertyGlobals property_Picture_image;
com::PropertyGlobals property_Picture_filter;

constexpr const char* placeholderImage = ":tango/16x16/mimetypes/image-x-generic.png";
constexpr int sideWithoutBitmap = 80;

Picture* AsPicture(Window* window) { return static_cast<Picture*>(window); }

// Null both when there is no image resource and when the resource has no bitmap to give, so
// callers need only one test.
gfx::Bitmap* LoadedBitmap(const Picture* picture) {
  return picture->image ? picture->image->GetBitmap() : nullptr;
}

// One set edge fixes a position; only two opposite ones fix an extent.
bool BothSides(const AnchorValue& near, const AnchorValue& far) {
  return IsSet(near) && IsSet(far);
}

// Each axis is settled on its own, and only if neither a requested size nor a pair of anchors
// fixes it. With a requested size of 200 by 0, no anchors and a 64 by 48 bitmap, the width stays
// as passed and the height becomes 48. A placeholder counts as no bitmap and gives 80.
bool Picture_OnResizing(Window* window, int* w, int* h) {
  Picture* picture = AsPicture(window);
  gfx::Bitmap* bitmap = picture->placeholder ? nullptr : LoadedBitmap(picture);
  const sys::Size& requested = window->sizeAnchor.size;
  const Anchor& anchor = window->anchor;
  if (!requested.w && !BothSides(anchor.left, anchor.right))
    *w = bitmap ? bitmap->width : sideWithoutBitmap;
  if (!requested.h && !BothSides(anchor.top, anchor.bottom))
    *h = bitmap ? bitmap->height : sideWithoutBitmap;
  return true;
}

// The placeholder is one of the window's resources like any image, so that
// it loads on the window's display.
bool Picture_OnLoadGraphics(Window* window) {
  Picture* picture = AsPicture(window);
  if (!picture->image) {
    auto* image = static_cast<gfx::BitmapResource*>(com::oInstance_New(gfx::class_BitmapResource));
    if (image) {
      image->SetFileName(placeholderImage);
      image->SetAlphaBlend(true);
      image->SetWindow(window);
    }
    // Stored directly, because SetImage would clear the placeholder flag and call this slot again.
    picture->image = image;
    picture->placeholder = true;
  }
  // Comes after the image is settled, since Picture_OnResizing reads the bitmap's width and
  // height.
  ApplyInitialSize(window, window->sizeAnchor.size);
  // A missing bitmap is a failure only for a document window; an ordinary control carries on and
  // draws nothing.
  return LoadedBitmap(picture) || !window->style.Has(WindowBits::isDocument);
}

void Picture_OnRedraw(Window* window, gfx::Surface* surface) {
  Picture* picture = AsPicture(window);
  gfx::Bitmap* bitmap = LoadedBitmap(picture);
  if (!bitmap) return;
  surface->SetForeground(gfx::ColorAlpha::FromColor(255, picture->tint));
  int width = window->clientSize.w, height = window->clientSize.h;
  // A bitmap that already fits needs no scaling, so the filter setting matters only when the sizes
  // differ.
  if (bitmap->width == width && bitmap->height == height)
    surface->Blit(bitmap, 0, 0, 0, 0, width, height);
  else if (picture->filter)
    surface->Filter(bitmap, 0, 0, 0, 0, width, height, bitmap->width, bitmap->height);
  else
    surface->Stretch(bitmap, 0, 0, 0, 0, width, height, bitmap->width, bitmap->height);
}

}  // namespace

void Picture::SetTint(gfx::Color value) {
  tint = value;
  com::FirePropertyWatchers(this, property_Picture_tint);
}

void Picture::SetImage(gfx::BitmapResource* value) {
  gfx::BitmapResource* old = image;
  // Taken in before the old one lets go, so that setting the same image keeps it.
  AddResource(this, value);
  RemoveResource(this, old);
  image = value;
  // Must be settled before the load slot runs: for a null value the slot finds no image and builds
  // the placeholder, while GetImage goes on returning null.
  placeholder = !value;
  window_OnLoadGraphics(this);
  com::FirePropertyWatchers(this, property_Picture_image);
}

void Picture::SetFilter(bool32 value) {
  filter = value;
  com::FirePropertyWatchers(this, property_Picture_filter);
}

bool Picture::Construct(void* instance) {
  auto* picture = static_cast<Picture*>(static_cast<com::Instance*>(instance));
  picture->SetBackground(gfx::Color{0});
  picture->SetOpacity(0.0f);
  picture->style.Set(WindowBits::drawBehind, true);
  picture->SetInactive(true);
  picture->SetTint(gfx::Color{0xFFFFFF});
  return true;
}

}  // namespace ovrin::gui::controls

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

#define PICTURE_ACCESSOR(member) MethodThunk<&Picture::member>::Call

// The image getter hides the placeholder, so a reader of the property sees null until an image is
// set. The tint is registered without a getter.
const PropertyDecl pictureProperties[] = {
    {"tint", "ovrin::gfx::Color", PICTURE_ACCESSOR(SetTint), nullptr, &property_Picture_tint},
    {"image", "ovrin::gfx::BitmapResource", PICTURE_ACCESSOR(SetImage),
     PICTURE_ACCESSOR(GetImage), &property_Picture_image, category::appearance},
    {"filter", "bool", PICTURE_ACCESSOR(SetFilter), PICTURE_ACCESSOR(GetFilter),
     &property_Picture_filter, category::appearance},
};

#undef PICTURE_ACCESSOR

}  // namespace

void RegisterModule_Picture(Module* module) {
  ClassRegistration picture = DeclareClass<Picture, Window>(
      &class_Picture, "ovrin::gui::controls::Picture", "ovrin::gui::CommonControl", module);
  WindowBodies bodies;
  bodies.OnResizing = Picture_OnResizing;
  bodies.OnLoadGraphics = Picture_OnLoadGraphics;
  bodies.OnRedraw = Picture_OnRedraw;
  picture.Fill(bodies);
  AddProperties(picture.cls, pictureProperties);
  oClass_SetProperty(picture.cls, "icon",
                     ToClassValue("<:ovrin>tango/16x16/mimetypes/image-x-generic.png"));
}

// The property records are dropped for whichever module is passed, the class pointer only when
// that module belongs to the program.
void UnregisterModule_Picture(Module* module) {
  ForgetProperties(module, pictureProperties);
  if (BelongsToProgram(module)) class_Picture = nullptr;
}
