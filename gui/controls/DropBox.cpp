// The drop box. Sections: the list operations, typed text, opening and
// closing, the list's notifications, input, drawing, construction and
// registration.
#include "gui/controls/DropBox.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "com/dataTypes.h"
#include "com/runtimeFiles.h"
#include "gfx/BitmapResource.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/Skin.h"
#include "gui/WindowActivation.h"
#include "gui/WindowLayout.h"
#include "gui/WindowRedraw.h"
#include "gui/controls/EditBox.h"
#include "sys/String.h"

namespace ovrin::gui::controls {

com::Class* class_DropBox;

#define OVRIN_DEFINE_DROP_BOX_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> dropBox_##name;
OVRIN_DROP_BOX_METHODS(OVRIN_DEFINE_DROP_BOX_SLOT)
#undef OVRIN_DEFINE_DROP_BOX_SLOT

namespace {

com::PropertyGlobals property_DropBox_currentRow;
com::PropertyGlobals property_DropBox_editText;
com::PropertyGlobals property_DropBox_showNone;
// Shared by activeStipple, noHighlight and activeColor, whose setters all fire their watchers
// through it.
com::PropertyGlobals property_DropBox_bits;
com::PropertyGlobals property_DropBox_alignment;
com::PropertyGlobals property_DropBox_maxShown;
com::Property* property_font;

constexpr int buttonWidth = 16;
constexpr int textModeButtonWidth = 8;
// A press below every row of the pull-down: it starts a drag there, not a choice.
constexpr int outsideRows = -2;

DropBox* AsDropBox(Window* window) { return static_cast<DropBox*>(window); }

// The list's own none row stands for "no row" everywhere the owner sees rows.
DataRow* ShownAs(const DropBox* box, DataRow* row) {
  return row && row == box->noneRow ? nullptr : row;
}

// The inverse of ShownAs, used whenever a row is handed to the list. With showNone on, a null
// current row marks the none row in the list, and picking that row gives the owner null again.
DataRow* ListRowOf(const DropBox* box, DataRow* row) {
  return !row && box->Has(DropBoxBits::showNone) ? box->noneRow : row;
}

bool TellSelect(DropBox* box, DataRow* row, uint mods) {
  return com::Notify(dropBox_NotifySelect, box->GetMaster(), box, row, mods);
}

bool TellClose(DropBox* box) { return com::Notify(dropBox_NotifyClose, box->GetMaster(), box); }

// Caches the first column and its type, which DropBox_OnRedraw needs to draw the current row. It
// must run again after the list's fields change, as AddField does.
void TakeFirstField(DropBox* box) {
  box->firstField = box->listBox ? box->listBox->FirstField() : nullptr;
  box->dataType = box->firstField ? box->firstField->dataType : nullptr;
}

// Runs the position slot with the box's present place. DropBox_OnPosition ignores the arguments
// and works out the pull-down's place afresh from the box.
void ReplaceOpenPullDown(DropBox* box) {
  if (box->IsOpen())
    window_OnPosition(box, box->position.x, box->position.y, box->clientSize.w,
                      box->clientSize.h);
}

// ---- Typed text ----

bool TextPending(const DropBox* box) { return box->editBox && box->editBox->modifiedDocument; }

// Typed text waiting in the edit box is reported once.
void ReportTypedText(DropBox* box, bool confirmed) {
  if (!TextPending(box)) return;
  // The mark is cleared before the owner is told. An owner that answers by choosing a row comes
  // back here through SetCurrentRow, and must find nothing pending or the text would be reported
  // again.
  box->editBox->SetModifiedDocument(false);
  com::Notify(dropBox_NotifyTextEntry, box->GetMaster(), box,
              const_cast<char*>(box->editBox->GetContents()), confirmed);
}

// ---- Opening and closing ----

enum class OpenedFrom { mouse, keyboard, button };

// Brings the list's mark back to the box's row first, since moving about in an earlier pull-down
// that was closed without a choice may have left it elsewhere.
void Open(DropBox* box, OpenedFrom from) {
  box->listBox->SetCurrentRow(ListRowOf(box, box->currentRow));
  if (from == OpenedFrom::button) ReportTypedText(box, true);
  // The slot may return a window other than the list, or null, in which case nothing opens. The
  // result is stored before the placing, because DropBox_OnPosition works on pulledWindow.
  box->pulledWindow = dropBox_OnDropDown(box);
  ReplaceOpenPullDown(box);
  Window* pullDown = box->pulledWindow;
  if (!pullDown) return;
  pullDown->SetVisible(true);
  // The press that opened the box is handed on to the pull-down, so the mouse can be dragged to a
  // row and released there. Opening by key has no press to hand on.
  if (from != OpenedFrom::keyboard) window_OnLeftButtonDown(pullDown, outsideRows, outsideRows, 0);
  box->button->SetChecked(true);
}

// False when the owner vetoes the selection the closing would report.
bool Close(DropBox* box) {
  Window* pullDown = box->pulledWindow;
  if (!pullDown) return true;
  // The slot runs while pulledWindow is still set. The master is asked last, so a veto stops the
  // selection but not the closing, which is already done.
  dropBox_OnCloseDropDown(box, pullDown);
  box->pulledWindow = nullptr;
  box->button->SetChecked(false);
  return TellClose(box);
}

// A press on the box or its button: close when open, else open.
bool Toggle(DropBox* box, OpenedFrom from) {
  box->Update(nullptr);
  if (box->IsOpen()) return Close(box);
  Open(box, from);
  return true;
}

Window* DropBox_OnDropDown(DropBox* box) {
  ListBox* list = box->listBox;
  // Shows at most maxShown rows: 30 rows of 16 pixels with maxShown 10 give a height of 160.
  // DropBox_OnPosition may shorten this further to fit the desktop.
  const int rows = std::min(list->GetRowCount(), box->maxShown);
  const sys::Size client{box->clientSize.w, rows * list->rowHeight};
  list->SetClientSize(&client);
  return list;
}

// Only hides the list, which keeps its rows and is used again at the next opening.
void DropBox_OnCloseDropDown(DropBox* box, Window*) { box->listBox->SetVisible(false); }

// ---- The list's notifications ----

bool List_NotifySelect(Window* master, ListBox*, DataRow* row, uint mods) {
  DropBox* box = AsDropBox(master);
  box->Update(nullptr);
  if (box->IsOpen()) {
    mods |= Modifiers::closingDropDown;
    // On a veto the box keeps its old row, and the owner hears of no selection.
    if (!Close(box)) return false;
  }
  // The row is set before the owner is told, so an owner that reads the box inside NotifySelect
  // sees the new choice.
  box->SetCurrentRow(ShownAs(box, row));
  Deactivate(box->button);
  return TellSelect(box, ShownAs(box, row), mods);
}

bool List_NotifyHighlight(Window* master, ListBox*, DataRow* row, uint mods) {
  DropBox* box = AsDropBox(master);
  // Moving over rows is only passed on; the box's current row changes on selection alone.
  return com::Notify(dropBox_NotifyHighlight, box->GetMaster(), box, ShownAs(box, row), mods);
}

bool List_NotifyKeyDown(Window* master, ListBox*, DataRow*, uint key, com::unichar ch) {
  // Keys pressed in the list run through the box's own key slot, so KeyWhileOpen decides about
  // Enter, Escape and the opening keys.
  return window_OnKeyDown(AsDropBox(master), key, ch);
}

// The pull-down losing the activation to anything but the drop box or its
// button closes it.
bool List_NotifyActivate(Window* master, Window*, bool active, Window* previous) {
  DropBox* box = AsDropBox(master);
  // The button is spared because pressing it toggles: were the list closed here first, Toggle
  // would find the box closed and open it again.
  if (!active && previous != box && previous != box->button) {
    ReportTypedText(box, true);
    if (box->IsOpen()) Close(box);
  }
  return true;
}

bool Button_NotifyPushed(Window* master, Button*, int, int, uint) {
  return Toggle(AsDropBox(master), OpenedFrom::button);
}

// ---- Input ----

bool IsKey(uint key, KeyCode code) { return key == KeyValue(code); }

// IsKey compares the whole key word, modifier bits included, unlike DropBox_OnKeyHit, which takes
// the key code alone.
bool IsEnter(uint key) { return IsKey(key, KeyCode::enter) || IsKey(key, KeyCode::keyPadEnter); }

// A key's modifier bits as a Modifiers word.
uint ModifiersOf(uint key) { return key >> 16; }

bool OpensOrCloses(const DropBox* box, uint key) {
  return IsKey(key, KeyCode::space) || IsKey(key, KeyCode::right) ||
         (box->hotKeySlot && key == box->hotKeySlot->key);
}

bool KeyWhileOpen(DropBox* box, uint key) {
  if (IsEnter(key)) {
    // Enter takes the row marked in the list. The key is used up even when the owner vetoes the
    // closing, but then no row is set or reported.
    if (Close(box)) {
      DataRow* row = ShownAs(box, box->listBox->currentRow);
      box->SetCurrentRow(row);
      TellSelect(box, row, ModifiersOf(key) | Modifiers::closingDropDown);
    }
    return false;
  }
  if (!OpensOrCloses(box, key) && !IsKey(key, KeyCode::escape)) return true;
  // Closing this way leaves the box's own row unchanged, whatever row is marked in the list.
  Close(box);
  if (box->Has(DropBoxBits::editText)) {
    // Text typed before the opening is reported as not confirmed, and typing can go on in the edit
    // box.
    ReportTypedText(box, false);
    Activate(box->editBox);
  }
  return false;
}

bool KeyWhileClosed(DropBox* box, uint key) {
  if (OpensOrCloses(box, key)) {
    // In a box with typed text, Space and Right belong to the text, so only the hot key opens it.
    // Without an edit box all three do.
    bool typed = box->Has(DropBoxBits::editText) && !(box->hotKeySlot && key == box->hotKeySlot->key);
    if (typed) return true;
    Open(box, OpenedFrom::keyboard);
    box->button->SetChecked(true);
    return false;
  }
  // Enter reports waiting text as confirmed, Escape as not confirmed. The key is still answered
  // with true, so it is not used up here.
  if (IsEnter(key) || IsKey(key, KeyCode::escape)) ReportTypedText(box, IsEnter(key));
  return true;
}

bool DropBox_OnKeyDown(Window* window, uint key, com::unichar) {
  DropBox* box = AsDropBox(window);
  return box->IsOpen() ? KeyWhileOpen(box, key) : KeyWhileClosed(box, key);
}

// The row a closed box steps to, or null when the key steps nowhere.
DataRow* SteppedRow(const DropBox* box, DataRow* start, uint code) {
  // The page steps stop at the first or last row instead of failing: from the fourth row with
  // maxShown 10, Page Up lands on the first. From the first row it returns that same row, whereas
  // Up returns null there.
  auto stepBack = [](DataRow* row, int count) {
    for (; count > 0 && row->GetPrevRow(); count--) row = row->GetPrevRow();
    return row;
  };
  auto stepOn = [](DataRow* row, int count) {
    for (; count > 0 && row->GetNextRow(); count--) row = row->GetNextRow();
    return row;
  };
  switch (static_cast<KeyCode>(code)) {
    case KeyCode::up:
    case KeyCode::wheelUp: return start->GetPrevRow();
    case KeyCode::down:
    case KeyCode::wheelDown: return start->GetNextRow();
    case KeyCode::home: return box->listBox->FirstRow();
    case KeyCode::end: return box->listBox->LastVisibleRow();
    case KeyCode::pageUp: return stepBack(start, box->maxShown);
    case KeyCode::pageDown: return stepOn(start, box->maxShown);
    default: return nullptr;
  }
}

// Must list the same keys as SteppedRow. A key added only there would not reach it from
// DropBox_OnKeyHit, and a key added only here would be used up without moving.
bool IsStepKey(uint code) {
  switch (static_cast<KeyCode>(code)) {
    case KeyCode::up:
    case KeyCode::wheelUp:
    case KeyCode::down:
    case KeyCode::wheelDown:
    case KeyCode::home:
    case KeyCode::end:
    case KeyCode::pageUp:
    case KeyCode::pageDown: return true;
    default: return false;
  }
}

bool DropBox_OnKeyHit(Window* window, uint key, com::unichar ch) {
  DropBox* box = AsDropBox(window);
  ListBox* list = box->listBox;
  const uint code = KeyCodeOf(key);
  if (box->IsOpen()) {
    // The wheel scrolls the open list when it has a vertical scroll bar; the key then goes on to
    // the list like any other.
    if (code == static_cast<uint>(KeyCode::wheelUp) && list->sbv) ScrollBarAction(list->sbv, 1, 0, key);
    if (code == static_cast<uint>(KeyCode::wheelDown) && list->sbv) ScrollBarAction(list->sbv, 2, 0, key);
    return window_OnKeyHit(list, key, ch);
  }
  if (IsStepKey(code)) {
    DataRow* start = ListRowOf(box, box->currentRow);
    // With no current row and no none row there is nowhere to start from. The key is used up all
    // the same, so it does not reach the list.
    DataRow* row = start ? SteppedRow(box, start, code) : nullptr;
    if (row) {
      box->SetCurrentRow(ShownAs(box, row));
      TellSelect(box, ShownAs(box, row), ModifiersOf(key));
    }
    return false;
  }
  // The edit box gets the key first while it is active and the button is not. Only a key it lets
  // through by answering true goes on to the list.
  if (box->editBox && box->editBox->active && !box->button->active &&
      !window_OnKeyHit(box->editBox, key, ch))
    return false;
  return window_OnKeyHit(list, key, ch);
}

bool DropBox_OnLeftButtonDown(Window* window, int, int, uint) {
  return Toggle(AsDropBox(window), OpenedFrom::mouse);
}

bool DropBox_OnActivate(Window* window, bool, Window*, bool32*, bool) {
  DropBox* box = AsDropBox(window);
  // Runs on gaining and on losing the activation, and reports the text as not confirmed both
  // times. The redraw is needed because the highlight and the dotted frame depend on `active`.
  ReportTypedText(box, false);
  box->Update(nullptr);
  return true;
}

// ---- Placement and size ----

void DropBox_OnPosition(Window* window, int, int, int, int) {
  DropBox* box = AsDropBox(window);
  Window* pullDown = box->pulledWindow;
  if (!pullDown) return;
  const Window* parent = pullDown->parent ? pullDown->parent : Desktop();
  // The limit is the client height of the window the pull-down lies in, the desktop when it has no
  // parent. The box's absolute position is used to match.
  const int limit = parent ? parent->clientSize.h : 0;
  PullDownPlace place =
      PlacePullDown(box->absPosition, box->size, limit, pullDown->clientSize.h,
                    std::max(1, box->listBox->rowHeight), pullDown->sizeAnchor.size.w);
  // The placing is worked out in client heights. The frame is added back at the end, or borders
  // would eat into the last row.
  const int frameH = pullDown->size.h - pullDown->clientSize.h;
  // A width of zero from PlacePullDown means that the pull-down keeps its own.
  const int width = place.width ? place.width : pullDown->size.w;
  Move(pullDown, place.x, place.y, width, place.height + frameH);
}

bool DropBox_OnResizing(Window* window, int* width, int* height) {
  int f = 16;
  if (gfx::Display* display = GetDisplay(window)) {
    int w = 0, h = 0;
    if (gfx::FontResource* font = window->usedFont)
      display->FontExtent(font->GetFont(), "W", 1, &w, &h);
    // The default size grows with the font but never drops below that of a 16-pixel one. A height
    // of 16 gives 100 by 20, a height of 24 gives 150 by 30. Only a dimension passed in as zero is
    // filled in.
    f = std::max(h, 16);
  }
  if (!*width) *width = f * 100 / 16;
  if (!*height) *height = f * 20 / 16;
  return true;
}

void DockButton(DropBox* box) {
  const int width = TextMode() ? textModeButtonWidth : buttonWidth;
  Anchor anchor{};
  // Held at the top, right and bottom, the button takes its height from the box, so only its width
  // is set. The width depends on text mode, which is why this runs whenever graphics are applied.
  anchor.top = anchor.right = anchor.bottom = {anchorOffset, {0}};
  SetAnchor(box->button, &anchor);
  const sys::Size size{width, 0};
  box->button->SetSize(&size);
}

void DropBox_OnApplyGraphics(Window* window) { DockButton(AsDropBox(window)); }

bool DropBox_OnPostCreate(Window* window) {
  DropBox* box = AsDropBox(window);
  gfx::FontResource* own = box->ownFont;
  // The list is not a child of the box, so a font set on the box itself has to be handed over. The
  // list gets a separate resource with the same face and size, and other font settings are not
  // carried over.
  if (own && property_font) {
    auto* copy = static_cast<gfx::FontResource*>(com::oInstance_New(gfx::class_FontResource));
    if (copy) {
      copy->SetFaceName(own->GetFaceName());
      copy->SetSize(own->GetSize());
      com::SetProperty<gfx::FontResource*>(property_font, box->listBox, copy);
    }
  }
  return true;
}

// ---- Drawing ----

gfx::ColorAlpha Opaque(gfx::Color color) { return gfx::ColorAlpha::FromColor(255, color); }

void DropBox_OnRedraw(Window* window, gfx::Surface* surface) {
  DropBox* box = AsDropBox(window);
  // The edit box shows the text in this mode, so the box paints nothing.
  if (box->Has(DropBoxBits::editText)) return;
  const int w = box->clientSize.w, h = box->clientSize.h;
  const bool highlighted = box->active && !box->IsOpen() && box->Has(DropBoxBits::activeColor);
  // With noHighlight and a row to show, the filled background is left out, and so is the dotted
  // frame further down.
  const bool plain = box->Has(DropBoxBits::noHighlight) && box->currentRow;
  if (highlighted) {
    surface->SetBackground(Opaque(box->selectionColor));
    if (!plain) surface->Area(0, 0, w - 1, h - 1);
  }
  gfx::Color text = box->foreground;
  // Being disabled outranks the highlight, so the text turns grey even in an active box.
  if (!box->GetIsEnabled())
    text = {0x555555};
  else if (highlighted)
    text = {0xFFFFFF};
  surface->SetForeground(Opaque(text));
  surface->TextOpacity(true);
  if (box->currentRow && box->firstField && box->dataType) {
    const int buttonW = box->button->IsVisible() ? box->button->size.w : 0;
    uint flags = DataDisplayFlags::selected | DataDisplayFlags::fullRow |
                 DataDisplayFlags::current | DataDisplayFlags::dropBox;
    if (box->active) flags |= DataDisplayFlags::active;
    // The row is centred: a client height of 20 with rows of 16 starts at y 2. The width leaves
    // out the left margin and a visible button, so 100 pixels with a 16-pixel button leave 81 for
    // the text.
    com::DataType{box->dataType}.OnDisplay(box->currentRow->GetData(box->firstField), surface, 3,
                                           (h - box->listBox->rowHeight) / 2, w - 3 - buttonW,
                                           box->firstField->userData, box->alignment, flags);
  } else {
    // Also shown for a box with a current row but no field or no type to draw it with.
    surface->WriteText(2, 2, "(none)", 6);
  }
  if (box->Has(DropBoxBits::noStipple) || plain) return;
  surface->SetForeground(gfx::ColorAlpha{0xFFFFFF80});
  if (box->active && !box->IsOpen()) {
    // The frame stops short of the button: with a width of 100 its right edge is at 83, and a
    // 16-pixel button starts at 84.
    surface->Rectangle(0, 0, w - 17, h - 1);
    surface->SetForeground(Opaque({0}));
    // Every second pixel of the frame is drawn in black over the light one. The solid pattern is
    // restored afterwards, so later lines on this surface are not dotted.
    surface->LineStipple(0xAAAA);
    surface->Rectangle(0, 0, w - 17, h - 1);
    surface->LineStipple(0xFFFF);
  }
}

void FollowColours(void* object) {
  DropBox* box = AsDropBox(static_cast<Window*>(object));
  // A colour may change while the box has no list, as after Destruct has cleared it.
  if (!box->listBox) return;
  box->listBox->SetBackground(box->GetBackground());
  box->listBox->SetForeground(box->GetForeground());
}

}  // namespace

// Works in client heights and starts right below the box, as wide as the box. Nothing is read from
// a window, so the result depends on the arguments alone.
PullDownPlace PlacePullDown(sys::Point boxAt, sys::Size boxSize, int limit, int height,
                            int rowHeight, int ownWidth) {
  PullDownPlace place{boxAt.x, boxAt.y + boxSize.h, boxSize.w, height};
  // Goes above the box when the rows do not fit below but do fit above. A box at y 500 and 20
  // high, with a height of 200 and a limit of 600, would end at 720, so the pull-down starts at
  // 300.
  if (boxAt.y + boxSize.h + height > limit && height < boxAt.y) {
    place.y = boxAt.y - height;
  } else if (place.y + height > limit) {
    // Fitting neither way, it stays below and is cut to whole rows. From y 120 with a limit of 600
    // and rows of 18, 480 pixels remain, which hold 26 rows or 468 pixels.
    place.height = std::max(0, (limit - place.y) / rowHeight * rowHeight);
  }
  if (ownWidth) {
    // A pull-down with a width of its own lines up with the box's right edge. For a box at x 200
    // and 100 wide, a width of 160 starts at 140, and both end at 300.
    place.width = 0;
    place.x = boxAt.x - (ownWidth - boxSize.w);
  }
  return place;
}

// ---- The list operations ----

void DropBox::AddField(DataField* field) {
  // Null asks for a plain column that takes the box's alignment. If it cannot be made, the list is
  // left alone.
  if (!field) {
    field = static_cast<DataField*>(com::oInstance_New(class_DataField));
    if (!field) return;
    field->SetAlignment(alignment);
  }
  listBox->AddField(field);
  TakeFirstField(this);
}

DataRow* DropBox::AddRow() {
  DataRow* row = listBox->AddRow();
  ReplaceOpenPullDown(this);
  return row;
}

DataRow* DropBox::AddRowAfter(DataRow* after) {
  DataRow* row = listBox->AddRowAfter(after);
  ReplaceOpenPullDown(this);
  return row;
}

DataRow* DropBox::AddString(const char* string) {
  DataRow* row = AddRow();
  if (row) row->SetString(string);
  return row;
}

// Null means the current row. Pointers to the row are dropped before the list deletes it, so that
// neither is left pointing at a dead row. The owner is not told of a lost selection.
void DropBox::DeleteRow(DataRow* row) {
  if (!row) row = currentRow;
  if (!row) return;
  if (row == currentRow) currentRow = nullptr;
  if (row == noneRow) noneRow = nullptr;
  listBox->DeleteRow(row);
  Update(nullptr);
}

void DropBox::Clear() {
  listBox->Clear();
  // Clearing the list takes the none row with it, so the pointer is dropped here and a new row is
  // added at the end if the option is on.
  noneRow = nullptr;
  if (currentRow && GetMaster()) {
    // Cleared before the owner is told, because the row no longer exists. The second clearing
    // below serves a box with no master, and undoes a row set during the notification.
    currentRow = nullptr;
    TellSelect(this, nullptr, 0);
  }
  currentRow = nullptr;
  Update(nullptr);
  if (Has(DropBoxBits::showNone)) noneRow = listBox->AddRowNone();
}

DataRow* DropBox::FindRow(int tag) const { return listBox->FindRow(tag); }
DataRow* DropBox::FindSubRow(int tag) const { return listBox->FindSubRow(tag); }
int DropBox::GetRowCount() const { return listBox->GetRowCount(); }
void DropBox::Sort(DataField* field, int order) { listBox->Sort(field, order); }

// The quiet form of SetCurrentRow: typed text is not reported and the property's watchers do not
// fire.
void DropBox::SelectRow(DataRow* row) {
  currentRow = row;
  listBox->SetCurrentRow(ListRowOf(this, row));
  Update(nullptr);
}

// Zero is the answer for no row as well as for a row tagged 0, so currentRow must be tested to
// tell them apart.
int DropBox::GetTag() const { return currentRow ? currentRow->tag : 0; }

void* DropBox::GetData(DataField* field) {
  return currentRow ? currentRow->GetData(field) : nullptr;
}

void DropBox::SetData(DataField* field, void* data) {
  if (currentRow) currentRow->SetData(field, data);
}

bool DropBox::Save() {
  // The result says whether typed text was waiting, not how the owner answered.
  if (!TextPending(this)) return false;
  ReportTypedText(this, true);
  return true;
}

// ---- Properties ----

void DropBox::SetCurrentRow(DataRow* row) {
  // NotifySelect is not sent from here; callers acting for the user call TellSelect afterwards.
  // Watchers fire last, once box and list agree on the row.
  currentRow = row;
  listBox->SetCurrentRow(ListRowOf(this, row));
  Update(nullptr);
  if (Has(DropBoxBits::editText)) ReportTypedText(this, false);
  com::FirePropertyWatchers(this, property_DropBox_currentRow);
}

void DropBox::SetEditText(bool32 value) {
  if (value && !editBox) {
    editBox = static_cast<EditBox*>(com::oInstance_New(class_EditBox));
    if (editBox) {
      // The box holds this reference until the option is turned off or Destruct runs.
      com::oInstance_IncRef(editBox);
      editBox->style.Set(EditBoxBits::hScroll, true);
      editBox->SetBorderStyle(0);
      editBox->SetParent(this);
      Anchor anchor{};
      anchor.left = anchor.top = anchor.bottom = {anchorOffset, {0}};
      // The right edge stays the button's width away from the box's, so the text does not cover
      // the button.
      anchor.right = {anchorOffset, {buttonWidth}};
      SetAnchor(editBox, &anchor);
      if (created) editBox->Create();
      button->SetInactive(false);
    }
  } else if (!value && editBox) {
    // The window is destroyed before the reference is given up, while the pointer is still good.
    editBox->Destroy(0);
    com::oInstance_DecRef(editBox);
    editBox = nullptr;
    button->SetInactive(true);
  }
  // The flag is set only if there is an edit box, so a failed creation leaves the box in its plain
  // mode.
  options.Set(DropBoxBits::editText, value && editBox);
  com::FirePropertyWatchers(this, property_DropBox_editText);
}

void DropBox::SetShowNone(bool32 value) {
  // Acts only on a change, so setting the option twice does not add a second none row.
  if (bool(value) != Has(DropBoxBits::showNone)) {
    if (value) {
      noneRow = listBox->AddRowNone();
    } else if (noneRow) {
      listBox->DeleteRow(noneRow);
      noneRow = nullptr;
    }
  }
  options.Set(DropBoxBits::showNone, value);
  com::FirePropertyWatchers(this, property_DropBox_showNone);
}

void DropBox::SetShowButton(bool32 value) {
  button->SetVisible(value);
  listBox->SetBorderStyle(value ? WindowBits::contour : 0);
}

bool32 DropBox::GetShowButton() const { return button->GetVisible(); }

void DropBox::SetActiveStipple(bool32 value) {
  // Kept inverted: the dotted frame is drawn while the noStipple bit is clear.
  options.Set(DropBoxBits::noStipple, !value);
  Update(nullptr);
  com::FirePropertyWatchers(this, property_DropBox_bits);
}

void DropBox::SetNoHighlight(bool32 value) {
  options.Set(DropBoxBits::noHighlight, value);
  // The list follows with the opposite setting, so its rows lose their full-width selection
  // together with the box's highlight.
  listBox->options.Set(ListBoxBits::fullRowSelect, !value);
  Update(nullptr);
  com::FirePropertyWatchers(this, property_DropBox_bits);
}

void DropBox::SetActiveColor(bool32 value) {
  options.Set(DropBoxBits::activeColor, value);
  Update(nullptr);
  com::FirePropertyWatchers(this, property_DropBox_bits);
}

void DropBox::SetAlignment(gfx::Alignment value) {
  alignment = value;
  // Reaches the first column at once, and later columns only when AddField makes them itself.
  // Columns passed in by the owner keep their own alignment.
  if (firstField) firstField->SetAlignment(value);
  com::FirePropertyWatchers(this, property_DropBox_alignment);
}

void DropBox::SetContents(const char* value) {
  if (editBox) editBox->SetContents(value);
}

const char* DropBox::GetContents() const { return editBox ? editBox->GetContents() : nullptr; }

void DropBox::SetTypingTimeout(sys::Seconds value) { listBox->SetTypingTimeout(value); }
sys::Seconds DropBox::GetTypingTimeout() const { return listBox->GetTypingTimeout(); }
void DropBox::SetRowHeight(int value) { listBox->SetRowHeight(value); }
int DropBox::GetRowHeight() const { return listBox->GetRowHeight(); }

void DropBox::SetMaxShown(int value) {
  // The count also sets how far Page Up and Page Down move in a closed box.
  maxShown = value;
  ReplaceOpenPullDown(this);
  com::FirePropertyWatchers(this, property_DropBox_maxShown);
}

DataRow* DropBox::GetFirstRow() const { return listBox->FirstRow(); }

// ---- Construction ----

namespace {

Button* NewArrowButton(DropBox* box) {
  Button* button = NewButton();
  if (!button) return nullptr;
  com::oInstance_IncRef(button);
  button->SetParent(box);
  // As a toggle the button can stay pressed while the pull-down is open; Open and Close set its
  // checked state.
  button->options.Set(ButtonBits::toggle | ButtonBits::bevel, true);
  button->SetInactive(true);
  button->SetSymbol(0x19);
  if (auto* image =
          static_cast<gfx::BitmapResource*>(com::oInstance_New(gfx::class_BitmapResource))) {
    // If the image resource cannot be made, the button is used without a picture.
    image->SetFileName("<:ovrin>elements/arrow-down.png");
    button->SetBitmap(image);
  }
  ButtonBodies bodies;
  bodies.NotifyPushed = Button_NotifyPushed;
  // The body is bound to this one button, not to the class. It takes the master to be a drop box,
  // so the button must not be given another.
  com::FillInstance(button, bodies);
  return button;
}

// The list is a top-level pop-up under the box: its parent stays the desktop.
ListBox* NewPullDownList(DropBox* box) {
  auto* list = static_cast<ListBox*>(com::oInstance_New(class_ListBox));
  if (!list) return nullptr;
  com::oInstance_IncRef(list);
  // The master is what ties the list to the box: the list's notification bodies cast it to a drop
  // box.
  list->SetMaster(box);
  list->options.Set(ListBoxBits::fullRowSelect, true);
  list->SetFreeSelect(true);
  list->style.Set(WindowBits::interim | WindowBits::hasVertScroll, true);
  list->SetBorderStyle(WindowBits::contour);
  list->SetVisible(false);
  ListBoxBodies bodies;
  bodies.NotifySelect = List_NotifySelect;
  bodies.NotifyHighlight = List_NotifyHighlight;
  bodies.NotifyKeyDown = List_NotifyKeyDown;
  com::FillInstance(list, bodies);
  // NotifyActivate is one of Window's slots and the others are the list box's, so they are bound
  // through separate sets of bodies.
  WindowBodies activation;
  activation.NotifyActivate = List_NotifyActivate;
  com::FillInstance(list, activation);
  return list;
}

}  // namespace

bool DropBox::Construct(void* instance) {
  auto* box = static_cast<DropBox*>(static_cast<com::Instance*>(instance));
  box->button = NewArrowButton(box);
  box->listBox = NewPullDownList(box);
  if (!box->button || !box->listBox) return false;
  box->style.Set(WindowBits::tabCycle, true);
  box->SetBorderStyle(WindowBits::deep);
  box->options.Set(DropBoxBits::activeColor, true);
  const SkinData* skin = CurrentSkin() ? GetSkinData(CurrentSkin()) : nullptr;
  box->selectionColor = skin ? skin->selectionColor : gfx::Color{0x0A246A};
  // High enough that a list of up to 1000 rows is limited only by the space on the desktop.
  box->maxShown = 1000;
  TakeFirstField(box);
  return true;
}

void DropBox::Destruct(void* instance) {
  auto* box = static_cast<DropBox*>(static_cast<com::Instance*>(instance));
  if (box->editBox) com::oInstance_DecRef(box->editBox);
  com::oInstance_DecRef(box->button);
  // As the list is no child of the box, the box must close the list's window itself before giving
  // up its reference.
  if (box->listBox && box->listBox->created) box->listBox->Destroy(0);
  com::oInstance_DecRef(box->listBox);
  box->editBox = nullptr;
  box->button = nullptr;
  box->listBox = nullptr;
}

}  // namespace ovrin::gui::controls

// ---- Registration ----

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui::controls;
namespace category = ovrin::gui::category;

namespace {

#define DROP_BOX_ACCESSOR(member) MethodThunk<&DropBox::member>::Call

// A property with no setter and no watchers.
template <auto Getter>
PropertyDecl Read(const char* name, const char* type) {
  return {name, type, nullptr, MethodThunk<Getter>::Call, nullptr};
}

const PropertyDecl dropBoxProperties[] = {
    {"activeStipple", "bool", DROP_BOX_ACCESSOR(SetActiveStipple),
     DROP_BOX_ACCESSOR(GetActiveStipple), &property_DropBox_bits, category::appearance},
    {"showButton", "bool", DROP_BOX_ACCESSOR(SetShowButton), DROP_BOX_ACCESSOR(GetShowButton),
     nullptr, category::appearance},
    {"alignment", "ovrin::gfx::Alignment", DROP_BOX_ACCESSOR(SetAlignment),
     DROP_BOX_ACCESSOR(GetAlignment), &property_DropBox_alignment, category::appearance},
    {"noHighlight", "bool", DROP_BOX_ACCESSOR(SetNoHighlight), DROP_BOX_ACCESSOR(GetNoHighlight),
     &property_DropBox_bits, category::appearance},
    {"activeColor", "bool", DROP_BOX_ACCESSOR(SetActiveColor), DROP_BOX_ACCESSOR(GetActiveColor),
     &property_DropBox_bits, category::appearance},
    {"currentRow", "ovrin::gui::controls::DataRow", DROP_BOX_ACCESSOR(SetCurrentRow),
     DROP_BOX_ACCESSOR(GetCurrentRow), &property_DropBox_currentRow, category::hidden},
    Read<&DropBox::GetFirstRow>("firstRow", "ovrin::gui::controls::DataRow"),
    {"contents", "char *", DROP_BOX_ACCESSOR(SetContents), DROP_BOX_ACCESSOR(GetContents),
     nullptr, category::data},
    {"editText", "bool", DROP_BOX_ACCESSOR(SetEditText), DROP_BOX_ACCESSOR(GetEditText),
     &property_DropBox_editText, category::behavior},
    {"typingTimeout", "ovrin::sys::Seconds", DROP_BOX_ACCESSOR(SetTypingTimeout),
     DROP_BOX_ACCESSOR(GetTypingTimeout), nullptr, category::behavior},
    {"rowHeight", "int", DROP_BOX_ACCESSOR(SetRowHeight), DROP_BOX_ACCESSOR(GetRowHeight),
     nullptr, category::appearance},
    {"maxShown", "int", DROP_BOX_ACCESSOR(SetMaxShown), DROP_BOX_ACCESSOR(GetMaxShown),
     &property_DropBox_maxShown, category::behavior},
    Read<&DropBox::GetPullDown>("pullDown", "ovrin::gui::Window"),
    {"showNone", "bool", DROP_BOX_ACCESSOR(SetShowNone), DROP_BOX_ACCESSOR(GetShowNone),
     &property_DropBox_showNone},
    {"selectionColor", "ovrin::gfx::Color", DROP_BOX_ACCESSOR(SetSelectionColor),
     DROP_BOX_ACCESSOR(GetSelectionColor), nullptr},
};

DataRow* DropBox_AddStringf(DropBox* box, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text longer than 1023 bytes is cut off. The cut may fall inside a multi-byte character, whose
  // remains are then dropped so that the row holds whole characters.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sys::DropPartialCharacter(text);
  return box ? box->AddString(text) : nullptr;
}

void RegisterDropBoxMethods(const ClassRegistration& box) {
  box.Method("AddField", "void AddField(ovrin::gui::controls::DataField field)",
             DROP_BOX_ACCESSOR(AddField));
  box.Method("AddRow", "ovrin::gui::controls::DataRow AddRow(void)", DROP_BOX_ACCESSOR(AddRow));
  box.Method("AddRowAfter",
             "ovrin::gui::controls::DataRow AddRowAfter(ovrin::gui::controls::DataRow after)",
             DROP_BOX_ACCESSOR(AddRowAfter));
  box.Method("AddString", "ovrin::gui::controls::DataRow AddString(char * string)",
             DROP_BOX_ACCESSOR(AddString));
  box.Method("AddStringf", "ovrin::gui::controls::DataRow AddStringf(char * format, ...)",
             DropBox_AddStringf);
  box.Method("DeleteRow", "void DeleteRow(ovrin::gui::controls::DataRow row)",
             DROP_BOX_ACCESSOR(DeleteRow));
  box.Method("Clear", "void Clear(void)", DROP_BOX_ACCESSOR(Clear));
  box.Method("FindRow", "ovrin::gui::controls::DataRow FindRow(int tag)",
             DROP_BOX_ACCESSOR(FindRow));
  box.Method("FindSubRow", "ovrin::gui::controls::DataRow FindSubRow(int tag)",
             DROP_BOX_ACCESSOR(FindSubRow));
  box.Method("GetRowCount", "int GetRowCount(void)", DROP_BOX_ACCESSOR(GetRowCount));
  box.Method("Sort", "void Sort(ovrin::gui::controls::DataField field, int order)",
             DROP_BOX_ACCESSOR(Sort));
  box.Method("SelectRow", "void SelectRow(ovrin::gui::controls::DataRow row)",
             DROP_BOX_ACCESSOR(SelectRow));
  box.Method("GetTag", "int GetTag(void)", DROP_BOX_ACCESSOR(GetTag));
  box.Method("GetData", "void * GetData(ovrin::gui::controls::DataField field)",
             DROP_BOX_ACCESSOR(GetData));
  box.Method("SetData", "void SetData(ovrin::gui::controls::DataField field, void * data)",
             DROP_BOX_ACCESSOR(SetData));
  box.Method("Save", "bool Save(void)", DROP_BOX_ACCESSOR(Save));
}

void FillWindowSlots(const ClassRegistration& box) {
  ovrin::gui::WindowBodies bodies;
  bodies.OnPostCreate = DropBox_OnPostCreate;
  bodies.OnResizing = DropBox_OnResizing;
  bodies.OnPosition = DropBox_OnPosition;
  bodies.OnApplyGraphics = DropBox_OnApplyGraphics;
  bodies.OnRedraw = DropBox_OnRedraw;
  bodies.OnActivate = DropBox_OnActivate;
  bodies.OnKeyDown = DropBox_OnKeyDown;
  bodies.OnKeyHit = DropBox_OnKeyHit;
  bodies.OnLeftButtonDown = DropBox_OnLeftButtonDown;
  box.Fill(bodies);
}

#define OVRIN_IMPORT_DROP_BOX_SLOT(name, declaration, ...) \
  ImportSlot(&dropBox_##name, "ovrin::gui::controls::DropBox", #name),
// Each slot entry ends with its own comma, so the font property follows without one. It is the
// import through which DropBox_OnPostCreate sets the list's font.
const ImportDecl dropBoxImports[] = {
    OVRIN_DROP_BOX_METHODS(OVRIN_IMPORT_DROP_BOX_SLOT)
        ImportProperty(&property_font, "ovrin::gui::Window", "font"),
};
#undef OVRIN_IMPORT_DROP_BOX_SLOT

}  // namespace

void RegisterModule_DropBox(Module* module) {
  AddBitMembers(
      DeclareRecord<DropBoxBits>(bitClass, "ovrin::gui::controls::DropBoxBits", module, "bool").cls,
      {{"noHighlight", "bool", 1},
       {"noStipple", "bool", 1},
       {"editText", "bool", 1},
       {"activeColor", "bool", 1},
       {"showNone", "bool", 1}});
  ClassRegistration box = DeclareClass<DropBox, ovrin::gui::Window>(
      &class_DropBox, "ovrin::gui::controls::DropBox", "ovrin::gui::CommonControl", module);
  // Without a class there is nothing to attach slots, methods or properties to.
  if (!box.cls) return;
  // Only opening and closing get default bodies here; an owner may replace them to show a
  // pull-down of its own.
  DropBoxBodies defaults;
  defaults.OnDropDown = DropBox_OnDropDown;
  defaults.OnCloseDropDown = DropBox_OnCloseDropDown;
  box.DeclareSlots(defaults);
  FillWindowSlots(box);
  RegisterDropBoxMethods(box);
  AddDataMembers(box.cls, {OVRIN_MEMBER(DropBox, button, "ovrin::gui::controls::Button")});
  AddProperties(box.cls, dropBoxProperties);
  // The list does not take its colours from the box as a child might, so each change on the box is
  // passed on.
  oProperty_SelfWatch(box.cls, "background", FollowColours);
  oProperty_SelfWatch(box.cls, "foreground", FollowColours);
  oClass_SetProperty(box.cls, "icon", ToClassValue("<:ovrin>controls/dropbox.png"));
  DeclareImports(module, dropBoxImports);
}

void UnregisterModule_DropBox(Module* module) {
  ForgetImports(module, dropBoxImports);
  ForgetProperties(module, dropBoxProperties);
  if (BelongsToProgram(module)) class_DropBox = nullptr;
}
