// The edit box: lines of UTF-8 text with a caret and a selection, used
// single-line as the text field of dialogs and multi-line as a source editor.
//
// Sections (grep for "// ----"): text model, stream, view, input.
//
// Positions inside a line are byte indices. Lines keep their byte count, so
// a line may hold any byte a loaded file brings, a zero byte included; the
// terminator after the text is only for callers that read a line as a string.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/registration.h"
#include "gfx/forward.h"
#include "gui/Window.h"
#include "sys/File.h"
#include "sys/List.h"
#include "sys/units.h"

namespace ovrin::gui {
struct Timer;
}

namespace ovrin::gui::controls {

struct EditBox;

// Bytes of the UTF-8 sequence a byte leads; 1 for a continuation byte.
constexpr int SequenceLength(char lead) {
  unsigned char b = static_cast<unsigned char>(lead);
  return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// The code point of the sequence at `bytes`, read no further than `available`.
com::unichar DecodeSequence(const char* bytes, int available);

// One line, owned by its box; `buffer` always holds `count` bytes and a terminator.
struct EditLine {
  EditLine* prev;
  EditLine* next;
  char* buffer;
  int size;
  int count;
  int length;  // pixels, tabs expanded
  EditBox* editBox;

  // Sizes the buffer for n bytes of text (one and a half times n + 1);
  // false, leaving the line as it was, when memory runs out.
  bool AdjustBuffer(int n);

  void SetText(const char* text);
  const char* GetText() const { return buffer; }
  EditLine* GetPrev() const { return prev; }
  EditLine* GetNext() const { return next; }
  int GetCount() const { return count; }
};

static_assert(sizeof(EditLine) == 28 && offsetof(EditLine, buffer) == 8 &&
                  offsetof(EditLine, editBox) == 24,
              "EditLine is its seven fields in registered order");

// A remembered place in a box's text, kept valid while text changes.
struct BufferLocation {
  EditLine* line;
  int y;
  int x;

  // After text was inserted from start to end.
  void AdjustAdd(BufferLocation start, BufferLocation end);
  // After the text from start to end was removed.
  void AdjustDelete(BufferLocation start, BufferLocation end);
};

static_assert(sizeof(BufferLocation) == 12, "BufferLocation is a line and two ints");

enum EditBoxFindResult : int32_t { notFound = 0, found = 1, wrapped = 2 };

struct EditBoxBits {
  uint value;

  static constexpr uint autoEmpty = 1u << 0;
  static constexpr uint readOnly = 1u << 1;
  static constexpr uint multiLine = 1u << 2;
  static constexpr uint stuckCaret = 1u << 3;
  static constexpr uint freeCaret = 1u << 4;
  static constexpr uint select = 1u << 5;
  static constexpr uint hScroll = 1u << 6;
  static constexpr uint vScroll = 1u << 7;
  static constexpr uint smartHome = 1u << 8;
  static constexpr uint noCaret = 1u << 9;
  static constexpr uint noSelect = 1u << 10;
  static constexpr uint tabKey = 1u << 11;
  static constexpr uint useTab = 1u << 12;
  static constexpr uint tabSel = 1u << 13;
  static constexpr uint allCaps = 1u << 14;
  static constexpr uint syntax = 1u << 15;

  constexpr bool Has(uint bits) const { return (value & bits) != 0; }
  void Set(uint bits, bool on) { value = on ? value | bits : value & ~bits; }
};

struct EditBox : Window {
  gfx::drivers::Font* font;
  EditBoxBits style;
  int tabSize;
  int maxLineSize;
  int maxLines;
  sys::List lines;  // of EditLine, linked at offset 0
  int lineCount;
  sys::Size space;  // of " ": the height is the line height
  sys::Size large;  // of "W"
  int x, y, col;    // caret: byte position, line number, visual column
  int selX, selY;   // selection anchor
  EditLine* line;
  EditLine* selLine;
  EditLine* dropLine;
  int dropX, dropY;
  bool32 itemsEnabled;
  int viewX, viewY;
  EditLine* viewLine;
  int startY, endY;  // rows to repaint, client pixels; empty when startY > endY
  EditLine* maxLine;
  int maxLength;
  bool32 mouseSelect, dragging, overwrite, wordSelect;
  Timer* timer;  // held
  int mouseX, mouseY;
  bool32 modified;
  gfx::Display* fontExtent;  // the display whose FontExtent measures text; null while unloaded
  bool32 rightButtonDown;
  bool32 pasteOperation;
  com::Instance* editMenu;  // held, with the seven items below
  com::Instance* cutItem;
  com::Instance* copyItem;
  com::Instance* pasteItem;
  com::Instance* deleteItem;
  com::Instance* selectAllItem;
  com::Instance* findItem;
  com::Instance* insertTabsItem;

  EditLine* FirstLine() const { return static_cast<EditLine*>(lines.first); }
  EditLine* LastLine() const { return static_cast<EditLine*>(lines.last); }
  bool IsMultiLine() const { return style.Has(EditBoxBits::multiLine); }
  bool HasSelection() const { return x != selX || y != selY; }
  // Empties the selection where the caret stands.
  void AnchorAtCaret() {
    selLine = line;
    selY = y;
    selX = x;
  }
  int LineHeight() const { return space.h; }

  // ---- Text model ----
  bool AddCh(com::unichar ch);
  bool AddS(const char* string);
  void PutCh(com::unichar ch);
  void PutS(const char* string);
  void Clear();
  void ClearLine();
  void Delete(EditLine* line1, int y1, int x1, EditLine* line2, int y2, int x2);
  void DeleteSelection();
  void BackSpace();
  void Select(EditLine* line1, int y1, int x1, EditLine* line2, int y2, int x2);
  void SetSelPos(EditLine* l1, int y1, int x1, EditLine* l2, int y2, int x2);
  void GetSelPos(EditLine** l1, int* y1, int* x1, EditLine** l2, int* y2, int* x2,
                 bool reorder) const;
  uint SelSize() const;
  void GetSel(char* text, bool addCr) const;
  // GetSel's copy and its length, which zero bytes of a loaded file may make
  // longer than the string reads.
  int CopySelection(char* text, bool addCr) const;
  void Deselect();
  bool GoToLineNum(int lineNum);
  bool GoToPosition(EditLine* line, int y, int x);
  void Home();
  void End();
  EditBoxFindResult Find(const char* text, bool matchWord, bool matchCase, bool isSearchDown);
  EditBoxFindResult FindInSelection(const char* text, bool matchWord, bool matchCase, EditLine* l2,
                                    int y2, int x2);
  bool Save(sys::File* f, bool lf);
  bool Load(sys::File* f);
  void Modified();
  void SetModified(bool flag);
  void SetContents(const char* text);
  const char* GetContents() const { return line ? line->buffer : nullptr; }

  // Internal operations shared by the files of the box.
  bool AddToLine(const char* bytes, int n, bool lineBreakFollows);
  bool InsertText(const char* bytes, int n, bool keepLoneCr, bool whole);
  // A string insertion of bytes kept as they are, carriage returns and zero bytes included.
  bool AddBytes(const char* bytes, int n);
  bool Fits(const char* bytes, int n, bool keepLoneCr, bool whole) const;
  int GapBytes(int* tabs) const;
  int DelCh(EditLine* l1, int y1, int x1, EditLine* l2, int y2, int x2);
  bool DelSel();
  void DelLine(EditLine* line, int y);
  void GoToEnd(bool deselect);
  void GoToHome(bool deselect);
  void ComputeColumn();
  int ColumnOf(const EditLine* line, int position) const;
  int AdjustColumn(const EditLine* from, int position, const EditLine* to) const;
  void ComputeLength(EditLine* line);
  void FindMaxLine();
  EditLine* LineAt(int number) const;
  int Measure(const char* bytes, int n) const;

  // ---- View ----
  void DirtyAll();
  void DirtyLine(int n);
  void DirtyEnd(int n);
  void DirtySelection();
  void UpdateDirty();
  void UpdateCaretPosition();
  void UpdateCursor();
  void UpdateScrollArea();
  void ComputeFont();
  int Origin() const;
  int Rows() const;
  void SetViewToCursor();
  void SetCursorToView();
  void LineUp();
  void LineDown();
  void PageUp();
  void PageDown();
  void CenterOnCursor();
  BufferLocation PositionFromPoint(int px, int py, bool* outside) const;
  bool IsMouseOnSelection() const;

  // ---- Input ----
  // False, leaving the clipboard as it was, when it cannot take the whole selection.
  bool Copy();
  void Cut();
  void Paste();

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(EditBox, font) == sizeof(Window) &&
                        offsetof(EditBox, lines) == sizeof(Window) + 20 &&
                        offsetof(EditBox, insertTabsItem) == sizeof(EditBox) - 4,
                    "EditBox is Window plus its fields in order");

// The notifications an edit box sends its master, in slot order after those
// of CommonControl.
#define OVRIN_EDITBOX_METHODS(M)                                                                  \
  M(NotifyModified,                                                                               \
    "bool ovrin::gui::Window::NotifyModified(ovrin::gui::controls::EditBox editBox)",             \
    bool(Window*, EditBox*))                                                                      \
  M(NotifyCaretMove,                                                                              \
    "void ovrin::gui::Window::NotifyCaretMove(ovrin::gui::controls::EditBox editBox, int line, "  \
    "int charPos)",                                                                               \
    void(Window*, EditBox*, int, int))                                                            \
  M(NotifyUpdate, "void ovrin::gui::Window::NotifyUpdate(ovrin::gui::controls::EditBox editBox)", \
    void(Window*, EditBox*))                                                                      \
  M(NotifyDoubleClick,                                                                            \
    "bool ovrin::gui::Window::NotifyDoubleClick(ovrin::gui::controls::EditBox editBox, "          \
    "ovrin::gui::controls::EditLine line, ovrin::gui::Modifiers mods)",                           \
    bool(Window*, EditBox*, EditLine*, uint))                                                     \
  M(NotifyOvrToggle,                                                                              \
    "void ovrin::gui::Window::NotifyOvrToggle(ovrin::gui::controls::EditBox editBox, "            \
    "bool overwrite)",                                                                            \
    void(Window*, EditBox*, bool))                                                                \
  M(NotifyKeyDown,                                                                                \
    "bool ovrin::gui::Window::NotifyKeyDown(ovrin::gui::controls::EditBox editBox, "              \
    "ovrin::gui::Key key, ovrin::com::unichar ch)",                                               \
    bool(Window*, EditBox*, uint, com::unichar))                                                  \
  M(NotifyCharsAdded,                                                                             \
    "bool ovrin::gui::Window::NotifyCharsAdded(ovrin::gui::controls::EditBox editBox, "           \
    "ovrin::gui::controls::BufferLocation before, ovrin::gui::controls::BufferLocation after, "   \
    "bool pasteOperation)",                                                                       \
    bool(Window*, EditBox*, BufferLocation*, BufferLocation*, bool))                              \
  M(NotifyCharsDeleted,                                                                           \
    "bool ovrin::gui::Window::NotifyCharsDeleted(ovrin::gui::controls::EditBox editBox, "         \
    "ovrin::gui::controls::BufferLocation beforeLoc, ovrin::gui::controls::BufferLocation "       \
    "after, bool pasteOperation)",                                                                \
    bool(Window*, EditBox*, BufferLocation*, BufferLocation*, bool))                              \
  M(NotifyDropped,                                                                                \
    "bool ovrin::gui::Window::NotifyDropped(ovrin::gui::controls::EditBox editBox, int x, "       \
    "int y)",                                                                                     \
    bool(Window*, EditBox*, int, int))

#define OVRIN_DECLARE_EDITBOX_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> editBox_##name;
OVRIN_EDITBOX_METHODS(OVRIN_DECLARE_EDITBOX_SLOT)
#undef OVRIN_DECLARE_EDITBOX_SLOT

// What a master binds to one box's notifications (FillInstance).
OVRIN_SLOT_BODIES(EditBoxBodies, OVRIN_EDITBOX_METHODS)

// ---- Stream ----

// Reads, writes and deletes a box's text at its caret as if it were a file;
// line breaks count as one byte, "\n".
struct EditBoxStream : sys::File {
  EditBox* editBox;  // held while attached
  BufferLocation start;
  BufferLocation sel;
  int pos;
  char utf8Bytes[5];
  int numBytes;

  void SetEditBox(EditBox* box);
  EditBox* GetEditBox() const { return editBox; }
  void DeleteBytes(uint count);

  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(EditBoxStream, editBox) == sizeof(sys::File) &&
                        offsetof(EditBoxStream, numBytes) == sizeof(sys::File) + 40,
                    "EditBoxStream is File plus its fields in order");

extern com::Class* class_EditBox;
// The runtime module's go-to dialog, made at its load for every edit box's
// "Go To..." command; null outside the load.
extern Window* goToDialog;
extern com::Class* class_EditLine;
extern com::Class* class_EditBoxStream;

}  // namespace ovrin::gui::controls
