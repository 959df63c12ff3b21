// The edit box's registration and lifecycle, its properties, and the stream
// that reads and writes a box's text as a file.
#include "gui/controls/EditBox.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "gfx/Display.h"
#include "gui/Timer.h"
#include "gui/controls/EditBoxInput.h"
#include "gui/controls/EditBoxPrivate.h"
#include "sys/unicode.h"

using namespace ovrin;
using namespace ovrin::com;
using ovrin::gui::Window;

namespace ovrin::gui::controls {

// Registers the edit box and its helper types with the component runtime, sets up and tears down
// each box, and keeps its properties. Registration fills the class pointers and hands over the
// import table, whose entries are the function, property and slot variables that the rest of the
// code calls through. A new box gets its defaults and one line of text, so the view has a line to
// start from. Property setters store a value or style bit, fire that property's watchers and, for
// a few bits, bring related state into step. One Go To dialog is shared through a global; it is
// created after registration, because its class comes from an import, and is released separately.
Class* class_EditBox;
Class* class_EditLine;
Class* class_EditBoxStream;
Window* goToDialog;

// Expands the method list into one slot variable per method. The same list is expanded again in
// the import table, so a method added to it gets both its variable and its import.
#define OVRIN_DEFINE_EDITBOX_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> editBox_##name;
OVRIN_EDITBOX_METHODS(OVRIN_DEFINE_EDITBOX_SLOT)
#undef OVRIN_DEFINE_EDITBOX_SLOT

com::unichar DecodeSequence(const char* bytes, int available) {
  // Reads at least the first byte, even when `available` is 0, and never goes past `available`
  // otherwise. A sequence cut off by the end of the buffer is decoded from the bytes that are
  // there. The length indexes `masks`, so SequenceLength must give 1 to 4.
  int length = std::min(SequenceLength(bytes[0]), std::max(1, available));
  static constexpr unsigned char masks[] = {0x7F, 0x1F, 0x0F, 0x07};
  // The mask strips the length marker from the first byte, and each following byte then adds six
  // bits. For E2 82 AC the length is 3: E2 & 0F gives 2, then 2 << 6 | 02 gives 82, then 82 << 6 |
  // 2C gives 20AC, the euro sign.
  com::unichar code = static_cast<unsigned char>(bytes[0]) & masks[length - 1];
  for (int i = 1; i < length; i++) code = code << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  return code;
}

namespace {

PropertyGlobals property_EditBox_contents;

// These variables are filled through the import table below and stay null until then, which is why
// SetCaret tests its pointer before calling.
void (*window_SetCaret)(Window* window, int x, int y, int size);
Property* property_Window_cursor;
Property* property_Window_snapVertScroll;
Property* property_Window_snapHorzScroll;
Property* property_Window_autoCreate;
Property* property_Window_isModal;
Class* class_GoToDialog;

// Each entry pairs a variable with the class and member name it is bound to. The names are plain
// strings that the compiler can't check, so a rename elsewhere must be repeated here. The last
// entries name EditBox's own slots, which RegisterBox declares.
const ImportDecl editBoxImports[] = {
    ImportMethod(&window_SetCaret, "ovrin::gui::Window", "SetCaret"),
    ImportProperty(&property_Window_cursor, "ovrin::gui::Window", "cursor"),
    ImportProperty(&property_Window_snapVertScroll, "ovrin::gui::Window", "snapVertScroll"),
    ImportProperty(&property_Window_snapHorzScroll, "ovrin::gui::Window", "snapHorzScroll"),
    ImportProperty(&property_Window_autoCreate, "ovrin::gui::Window", "autoCreate"),
    ImportProperty(&property_Window_isModal, "ovrin::gui::Window", "isModal"),
    ImportClass(&class_GoToDialog, "ovrin::gui::dialogs::GoToDialog"),
#define OVRIN_IMPORT_EDITBOX_SLOT(name, ...) \
  ImportSlot(&editBox_##name, "ovrin::gui::controls::EditBox", #name),
    OVRIN_EDITBOX_METHODS(OVRIN_IMPORT_EDITBOX_SLOT)
#undef OVRIN_IMPORT_EDITBOX_SLOT
};

// Shared by all boxes: the first one constructed computes the keyword lengths and later ones skip
// the work.
bool keywordLengthsKnown;

}  // namespace

namespace editBoxPrivate {

// Does nothing while the import is unresolved or the window isn't created, so box code may place
// the caret at any stage of the box's life.
void SetCaret(EditBox* box, int x, int y, int size) {
  if (window_SetCaret && box->created) window_SetCaret(box, x, y, size);
}

// Goes through the property rather than the field, so that the window's own setter runs. A null
// cursor or the one already in use is skipped.
void SetPointer(EditBox* box, Cursor* cursor) {
  if (cursor && box->cursor != cursor) SetProperty<Cursor*>(property_Window_cursor, box, cursor);
}

}  // namespace editBoxPrivate

// ---- Lifecycle ----

bool EditBox::Construct(void* instance) {
  // The runtime passes an untyped pointer to the Instance part, so the cast goes through Instance
  // first. Casting straight to EditBox would skip any adjustment between base and derived
  // addresses.
  auto* box = static_cast<EditBox*>(static_cast<Instance*>(instance));
  if (!keywordLengthsKnown) {
    editBoxPrivate::ComputeKeywordLengths();
    keywordLengthsKnown = true;
  }
  // The input state comes first; if it fails, construction stops before the box has any line.
  if (!editBoxPrivate::ConstructInput(box)) return false;
  box->SetBorderStyle(WindowBits::deep);
  SetProperty<bool32>(property_Window_snapVertScroll, box, true);
  SetProperty<bool32>(property_Window_snapHorzScroll, box, true);
  // Assigns the whole word, so a style bit set earlier in construction is lost; set further
  // defaults after this line. No watchers fire, since the bit isn't stored through its setter.
  box->style.value = EditBoxBits::hScroll;
  box->tabSize = 3;
  box->maxLineSize = 1024;
  box->maxLines = 65536;
  box->space = {8, 8};
  box->large = {8, 8};
  // There is no current line yet, so the line index starts one before 0.
  box->y = -1;
  box->startY = 0;
  box->endY = box->clientSize.h;
  // Character 10 is a line feed. Adding it to the empty box gives it its first line, after the
  // size limits and view range above have been set. The calls that follow depend on it: FirstLine
  // would have nothing to return before this.
  if (!box->AddCh(10)) return false;
  box->viewLine = box->FirstLine();
  box->FindMaxLine();
  box->UpdateScrollArea();
  box->UpdateCaretPosition();
  return true;
}

// Input state goes first, while the lines still exist. The text buffers are freed next, by walking
// the list while its links are intact, and only then the lines themselves.
void EditBox::Destruct(void* instance) {
  auto* box = static_cast<EditBox*>(static_cast<Instance*>(instance));
  editBoxPrivate::DestructInput(box);
  for (EditLine* each = box->FirstLine(); each; each = each->next) {
    com::oSystem_Delete(each->buffer);
    each->buffer = nullptr;
  }
  // No per-line callback is passed, because the loop above has already released what each line
  // owned.
  box->lines.Free(nullptr);
  // These all pointed at lines that are now freed, so they are cleared along with the count.
  box->line = box->selLine = box->viewLine = box->dropLine = box->maxLine = nullptr;
  box->lineCount = 0;
}

// ---- Properties ----

namespace {

// Each property's records; every setter fires the watchers of what it changed.
template <uint Bit>
PropertyGlobals bitProperty;
PropertyGlobals property_EditBox_tabSize;
PropertyGlobals property_EditBox_maxLineSize;
PropertyGlobals property_EditBox_maxNumLines;

// Bit setters come through here, so each bit has its own watcher record, picked by the template
// argument. The watchers fire on every call, even when the bit already had that value, and they
// see the new value because it is stored first.
template <uint Bit>
void StoreBit(EditBox* box, bool value) {
  box->style.Set(Bit, value);
  FirePropertyWatchers(box, bitProperty<Bit>);
}

// Adapts StoreBit to the 32-bit boolean that the property table passes; a nonzero value turns the
// bit on.
template <uint Bit>
void SetBit(EditBox* box, bool32 value) {
  StoreBit<Bit>(box, value);
}
template <uint Bit>
bool32 GetBit(const EditBox* box) {
  return box->style.Has(Bit);
}

}  // namespace

namespace editBoxPrivate {

// The bit is stored and its watchers have run before FollowUseTab is called, so that call sees the
// new setting. SetReadOnly uses the same order with FollowReadOnly.
void SetUseTab(EditBox* box, bool32 value) {
  StoreBit<EditBoxBits::useTab>(box, value);
  FollowUseTab(box);
}

}  // namespace editBoxPrivate

namespace {

void SetReadOnly(EditBox* box, bool32 value) {
  StoreBit<EditBoxBits::readOnly>(box, value);
  editBoxPrivate::FollowReadOnly(box);
}
// Turning tab selection on also turns `tabKey` on and fires its watchers. The link is one way:
// setting true and then false leaves `tabSel` off but `tabKey` on.
void SetTabSelection(EditBox* box, bool32 value) {
  StoreBit<EditBoxBits::tabSel>(box, value);
  if (value) StoreBit<EditBoxBits::tabKey>(box, true);
}
// Hiding the caret also makes the box read-only and sets `stuckCaret`. Turning `noCaret` off
// returns early and leaves both as they are, so a caller that wants typing back must clear
// `readOnly` too.
void SetNoCaret(EditBox* box, bool32 value) {
  StoreBit<EditBoxBits::noCaret>(box, value);
  if (!value) return;
  // Written straight to the style because `stuckCaret` has no property of its own and so no
  // watchers to fire.
  box->style.Set(EditBoxBits::stuckCaret, true);
  // Uses the setter, not the bare bit, so that the watchers of `readOnly` fire and FollowReadOnly
  // runs.
  SetReadOnly(box, true);
}
// Values below 1 are stored as 1: both 0 and -4 give a tab size of 1.
void SetTabSize(EditBox* box, int value) {
  box->tabSize = std::max(1, value);
  FirePropertyWatchers(box, property_EditBox_tabSize);
}
int GetTabSize(const EditBox* box) { return box->tabSize; }
// Negative values become 0, which is accepted here, unlike in the tab size and line count setters.
void SetMaxLineSize(EditBox* box, int value) {
  box->maxLineSize = std::max(0, value);
  FirePropertyWatchers(box, property_EditBox_maxLineSize);
}
int GetMaxLineSize(const EditBox* box) { return box->maxLineSize; }
// The floor is 1 because a constructed box starts with a line. Lowering the limit only stores it;
// lines already in the box aren't removed here.
void SetMaxNumLines(EditBox* box, int value) {
  box->maxLines = std::max(1, value);
  FirePropertyWatchers(box, property_EditBox_maxNumLines);
}
int GetMaxNumLines(const EditBox* box) { return box->maxLines; }

int GetNumLines(const EditBox* box) { return box->lineCount; }
int GetLineNumber(const EditBox* box) { return box->y; }
int GetColumn(const EditBox* box) { return box->col; }
int GetCharPos(const EditBox* box) { return box->x; }
EditLine* GetFirstLine(const EditBox* box) { return box->FirstLine(); }
EditLine* GetLastLine(const EditBox* box) { return box->LastLine(); }
EditLine* GetLine(const EditBox* box) { return box->line; }
bool32 GetOverwrite(const EditBox* box) { return box->overwrite; }

// Passes the text on as it is, so a percent sign in the value stays a percent sign. The registered
// SetContents method goes through SetContentsFormat instead and reads its argument as a format.
void SetContentsProperty(EditBox* box, const char* value) {
  box->SetContents(value);
  FirePropertyWatchers(box, property_EditBox_contents);
}
const char* GetContentsProperty(const EditBox* box) { return box->GetContents(); }

using category::behavior;

// A null setter makes a property read-only, and a null record means it has no watcher list here.
// The type strings must agree with the functions beside them. The same table is used again to
// forget the properties on unregistering, so an entry added here is covered at both ends.
PropertyDecl editBoxProperties[] = {
    {"textHorzScroll", "bool", SetBit<EditBoxBits::hScroll>, GetBit<EditBoxBits::hScroll>,
     &bitProperty<EditBoxBits::hScroll>, behavior},
    {"textVertScroll", "bool", SetBit<EditBoxBits::vScroll>, GetBit<EditBoxBits::vScroll>,
     &bitProperty<EditBoxBits::vScroll>, behavior},
    {"readOnly", "bool", SetReadOnly, GetBit<EditBoxBits::readOnly>,
     &bitProperty<EditBoxBits::readOnly>, behavior},
    {"multiLine", "bool", SetBit<EditBoxBits::multiLine>, GetBit<EditBoxBits::multiLine>,
     &bitProperty<EditBoxBits::multiLine>, behavior},
    {"freeCaret", "bool", SetBit<EditBoxBits::freeCaret>, GetBit<EditBoxBits::freeCaret>,
     &bitProperty<EditBoxBits::freeCaret>, behavior},
    {"tabKey", "bool", SetBit<EditBoxBits::tabKey>, GetBit<EditBoxBits::tabKey>,
     &bitProperty<EditBoxBits::tabKey>, behavior},
    {"tabSize", "int", SetTabSize, GetTabSize, &property_EditBox_tabSize, behavior},
    {"tabSelection", "bool", SetTabSelection, GetBit<EditBoxBits::tabSel>,
     &bitProperty<EditBoxBits::tabSel>, behavior},
    {"smartHome", "bool", SetBit<EditBoxBits::smartHome>, GetBit<EditBoxBits::smartHome>,
     &bitProperty<EditBoxBits::smartHome>, behavior},
    {"autoEmpty", "bool", SetBit<EditBoxBits::autoEmpty>, GetBit<EditBoxBits::autoEmpty>,
     &bitProperty<EditBoxBits::autoEmpty>, behavior},
    {"noCaret", "bool", SetNoCaret, GetBit<EditBoxBits::noCaret>,
     &bitProperty<EditBoxBits::noCaret>, behavior},
    {"maxLineSize", "int", SetMaxLineSize, GetMaxLineSize, &property_EditBox_maxLineSize, behavior},
    {"maxNumLines", "int", SetMaxNumLines, GetMaxNumLines, &property_EditBox_maxNumLines, behavior},
    {"useTab", "bool", editBoxPrivate::SetUseTab, GetBit<EditBoxBits::useTab>,
     &bitProperty<EditBoxBits::useTab>, behavior},
    {"syntaxHighlighting", "bool", SetBit<EditBoxBits::syntax>, GetBit<EditBoxBits::syntax>,
     &bitProperty<EditBoxBits::syntax>, category::appearance},
    {"noSelect", "bool", SetBit<EditBoxBits::noSelect>, GetBit<EditBoxBits::noSelect>,
     &bitProperty<EditBoxBits::noSelect>, behavior},
    {"allCaps", "bool", SetBit<EditBoxBits::allCaps>, GetBit<EditBoxBits::allCaps>,
     &bitProperty<EditBoxBits::allCaps>, behavior},
    {"numLines", "int", nullptr, GetNumLines, nullptr},
    {"lineNumber", "int", nullptr, GetLineNumber, nullptr},
    {"column", "int", nullptr, GetColumn, nullptr},
    {"charPos", "int", nullptr, GetCharPos, nullptr},
    {"firstLine", "ovrin::gui::controls::EditLine", nullptr, GetFirstLine, nullptr},
    {"lastLine", "ovrin::gui::controls::EditLine", nullptr, GetLastLine, nullptr},
    {"line", "ovrin::gui::controls::EditLine", nullptr, GetLine, nullptr},
    {"overwrite", "bool", nullptr, GetOverwrite, nullptr},
    {"contents", "char *", SetContentsProperty, GetContentsProperty, &property_EditBox_contents,
     category::data},
};

// ---- Registered bodies of the text operations ----

// Printf and SetContents format into 1024 bytes; longer output is cut.
struct Formatted {
  // Holds at most 1023 characters and the terminating zero: a result of 2000 characters keeps its
  // first 1023. The text lives on the caller's stack, so it must be used before the caller
  // returns.
  char text[1024];
  // Uses up `args` without ending it; the function that called va_start must also call va_end, as
  // both callers below do.
  Formatted(const char* format, va_list args) { vsnprintf(text, sizeof text, format, args); }
};

// A null box or format leaves the text unchanged. Text that isn't meant as a format should go to
// PutS, or through "%s", since percent signs are interpreted here.
void Printf(EditBox* box, const char* format, ...) {
  if (!box || !format) return;
  va_list args;
  va_start(args, format);
  Formatted formatted(format, args);
  va_end(args);
  box->PutS(formatted.text);
}

void SetContentsFormat(EditBox* box, const char* format, ...) {
  if (!box) return;
  // A null format is passed on as null contents, where Printf would ignore the call. It is tested
  // before va_start because there is nothing to format.
  if (!format) return box->SetContents(nullptr);
  va_list args;
  va_start(args, format);
  Formatted formatted(format, args);
  va_end(args);
  box->SetContents(formatted.text);
}

// Each entry gives the name, the declaration that other modules see, and a thunk that makes the
// member callable as a plain function. The declaration is only a string, so it must be changed by
// hand together with the member's signature.
void RegisterTextMethods(const ClassRegistration& box) {
  box.Method("AddCh", "bool AddCh(ovrin::com::unichar ch)", MethodThunk<&EditBox::AddCh>::Call);
  box.Method("AddS", "bool AddS(char * string)", MethodThunk<&EditBox::AddS>::Call);
  box.Method("PutCh", "void PutCh(ovrin::com::unichar ch)", MethodThunk<&EditBox::PutCh>::Call);
  box.Method("PutS", "void PutS(char * string)", MethodThunk<&EditBox::PutS>::Call);
  // Printf and SetContents take a variable argument list, so they are registered with the free
  // functions above instead of member thunks.
  box.Method("Printf", "void Printf(char * format, ...)", Printf);
  box.Method("SetContents", "void SetContents(char * format, ...)", SetContentsFormat);
  box.Method("Clear", "void Clear()", MethodThunk<&EditBox::Clear>::Call);
  box.Method("ClearLine", "void ClearLine()", MethodThunk<&EditBox::ClearLine>::Call);
  box.Method("Delete",
             "void Delete(ovrin::gui::controls::EditLine line1, int y1, int x1, "
             "ovrin::gui::controls::EditLine line2, int y2, int x2)",
             MethodThunk<&EditBox::Delete>::Call);
  box.Method("DeleteSelection", "void DeleteSelection()",
             MethodThunk<&EditBox::DeleteSelection>::Call);
  box.Method("BackSpace", "void BackSpace()", MethodThunk<&EditBox::BackSpace>::Call);
  box.Method("Select",
             "void Select(ovrin::gui::controls::EditLine line1, int y1, int x1, "
             "ovrin::gui::controls::EditLine line2, int y2, int x2)",
             MethodThunk<&EditBox::Select>::Call);
  box.Method("SetSelPos",
             "void SetSelPos(ovrin::gui::controls::EditLine l1, int y1, int x1, "
             "ovrin::gui::controls::EditLine l2, int y2, int x2)",
             MethodThunk<&EditBox::SetSelPos>::Call);
  box.Method("GetSelPos",
             "void GetSelPos(ovrin::gui::controls::EditLine * l1, int * y1, int * x1, "
             "ovrin::gui::controls::EditLine * l2, int * y2, int * x2, bool reorder)",
             MethodThunk<&EditBox::GetSelPos>::Call);
  box.Method("SelSize", "unsigned int SelSize()", MethodThunk<&EditBox::SelSize>::Call);
  box.Method("GetSel", "void GetSel(char * text, bool addCr)", MethodThunk<&EditBox::GetSel>::Call);
  box.Method("Deselect", "void Deselect()", MethodThunk<&EditBox::Deselect>::Call);
  box.Method("GoToLineNum", "bool GoToLineNum(int lineNum)",
             MethodThunk<&EditBox::GoToLineNum>::Call);
  box.Method("GoToPosition", "bool GoToPosition(ovrin::gui::controls::EditLine line, int y, int x)",
             MethodThunk<&EditBox::GoToPosition>::Call);
  box.Method("Home", "void Home()", MethodThunk<&EditBox::Home>::Call);
  box.Method("End", "void End()", MethodThunk<&EditBox::End>::Call);
  box.Method("Find",
             "ovrin::gui::controls::EditBoxFindResult Find(char * text, bool matchWord, "
             "bool matchCase, bool isSearchDown)",
             MethodThunk<&EditBox::Find>::Call);
  box.Method("FindInSelection",
             "ovrin::gui::controls::EditBoxFindResult FindInSelection(char * text, "
             "bool matchWord, bool matchCase, ovrin::gui::controls::EditLine l2, int y2, int x2)",
             MethodThunk<&EditBox::FindInSelection>::Call);
  box.Method("Save", "bool Save(ovrin::sys::File f, bool lf)", MethodThunk<&EditBox::Save>::Call);
  box.Method("Load", "bool Load(ovrin::sys::File f)", MethodThunk<&EditBox::Load>::Call);
  box.Method("Modified", "void Modified()", MethodThunk<&EditBox::Modified>::Call);
  box.Method("SetModified", "void SetModified(bool flag)",
             MethodThunk<&EditBox::SetModified>::Call);
}

void RegisterViewMethods(const ClassRegistration& box) {
  box.Method("Copy", "bool Copy()", MethodThunk<&EditBox::Copy>::Call);
  box.Method("Cut", "void Cut()", MethodThunk<&EditBox::Cut>::Call);
  box.Method("Paste", "void Paste()", MethodThunk<&EditBox::Paste>::Call);
  box.Method("LineUp", "void LineUp()", MethodThunk<&EditBox::LineUp>::Call);
  box.Method("LineDown", "void LineDown()", MethodThunk<&EditBox::LineDown>::Call);
  box.Method("PageUp", "void PageUp()", MethodThunk<&EditBox::PageUp>::Call);
  box.Method("PageDown", "void PageDown()", MethodThunk<&EditBox::PageDown>::Call);
  box.Method("CenterOnCursor", "void CenterOnCursor()",
             MethodThunk<&EditBox::CenterOnCursor>::Call);
  box.Method("SetViewToCursor", "void SetViewToCursor()",
             MethodThunk<&EditBox::SetViewToCursor>::Call);
  box.Method("SetCursorToView", "void SetCursorToView()",
             MethodThunk<&EditBox::SetCursorToView>::Call);
}

// Registers the types that the box's declarations mention: its lines, text positions, find results
// and style bits.
void RegisterLine(Module* module) {
  ClassRegistration line = DeclareRecord<EditLine>(&class_EditLine, noHeadClass,
                                                   "ovrin::gui::controls::EditLine", module);
  // Only `text` can be set. The links and the count have no setters, so users of the class can
  // walk the lines but can't relink them through these properties.
  AddProperties(line.cls,
                {
                    {"text", "char *", MethodThunk<&EditLine::SetText>::Call,
                     MethodThunk<&EditLine::GetText>::Call, nullptr},
                    {"prev", "ovrin::gui::controls::EditLine", nullptr,
                     MethodThunk<&EditLine::GetPrev>::Call, nullptr},
                    {"next", "ovrin::gui::controls::EditLine", nullptr,
                     MethodThunk<&EditLine::GetNext>::Call, nullptr},
                    {"count", "int", nullptr, MethodThunk<&EditLine::GetCount>::Call, nullptr},
                });
  ClassRegistration location =
      DeclareRecord<BufferLocation>(structClass, "ovrin::gui::controls::BufferLocation", module);
  // The position is exposed as plain data members, so other modules can read and write its fields
  // directly; adding a field to the struct means adding it here as well.
  AddDataMembers(location.cls,
                 {
                     OVRIN_MEMBER(BufferLocation, line, "ovrin::gui::controls::EditLine"),
                     OVRIN_MEMBER(BufferLocation, y, "int"),
                     OVRIN_MEMBER(BufferLocation, x, "int"),
                 });
  location.Method("AdjustAdd",
                  "void AdjustAdd(ovrin::gui::controls::BufferLocation start, "
                  "ovrin::gui::controls::BufferLocation end)",
                  MethodThunk<&BufferLocation::AdjustAdd>::Call);
  location.Method("AdjustDelete",
                  "void AdjustDelete(ovrin::gui::controls::BufferLocation start, "
                  "ovrin::gui::controls::BufferLocation end)",
                  MethodThunk<&BufferLocation::AdjustDelete>::Call);
  // The values come from the C++ constants, which keeps the registered enumeration in step with
  // them.
  DeclareEnum("ovrin::gui::controls::EditBoxFindResult",
              {{"notFound", notFound}, {"found", found}, {"wrapped", wrapped}}, module);
  ClassRegistration bits =
      DeclareRecord<EditBoxBits>(bitClass, "ovrin::gui::controls::EditBoxBits", module, "uint");
  // Only names and widths are given, no positions, so the order carries the layout: `autoEmpty`
  // comes first, `readOnly` second, and so on through sixteen one-bit members. Keep this order the
  // same as the bit constants in EditBoxBits, or other modules would read the wrong flags.
  AddBitMembers(bits.cls, {
                              {"autoEmpty", "bool", 1},
                              {"readOnly", "bool", 1},
                              {"multiLine", "bool", 1},
                              {"stuckCaret", "bool", 1},
                              {"freeCaret", "bool", 1},
                              {"select", "bool", 1},
                              {"hScroll", "bool", 1},
                              {"vScroll", "bool", 1},
                              {"smartHome", "bool", 1},
                              {"noCaret", "bool", 1},
                              {"noSelect", "bool", 1},
                              {"tabKey", "bool", 1},
                              {"useTab", "bool", 1},
                              {"tabSel", "bool", 1},
                              {"allCaps", "bool", 1},
                              {"syntax", "bool", 1},
                          });
}

// A scroll bar given to the box makes its text scroll along that side.
void FollowHorzScroll(void* instance) {
  auto* box = static_cast<EditBox*>(static_cast<Instance*>(instance));
  // The cast is needed because EditBox has a `style` of its own that hides the window's; the
  // scroll bar bit is read from one and the text scrolling bit written to the other. The bit is
  // only ever turned on here, so removing the scroll bar leaves the text scrolling. It is stored
  // directly, without firing the watchers of `textHorzScroll`.
  if (static_cast<Window*>(box)->style.Has(WindowBits::hasHorzScroll))
    box->style.Set(EditBoxBits::hScroll, true);
}

void FollowVertScroll(void* instance) {
  auto* box = static_cast<EditBox*>(static_cast<Instance*>(instance));
  // Same rule for the vertical side. It has more effect here, because a new box starts with
  // `hScroll` on but `vScroll` off.
  if (static_cast<Window*>(box)->style.Has(WindowBits::hasVertScroll))
    box->style.Set(EditBoxBits::vScroll, true);
}

void RegisterBox(Module* module) {
  ClassRegistration box = DeclareClass<EditBox, Window>(
      &class_EditBox, "ovrin::gui::controls::EditBox", "ovrin::gui::CommonControl", module);
  // Without a class there is nothing to attach slots, methods or properties to, so the rest is
  // skipped.
  if (!box.cls) return;
  // Declares the slots that the edit box adds, with an empty set of bodies; owners or derived
  // classes supply their own.
  box.DeclareSlots(EditBoxBodies{});
  // Collects the Window slots that the edit box overrides. The drawing and scrolling bodies are
  // set here and FillInputBodies adds its own to the same set, so Fill must come after both.
  WindowBodies bodies;
  bodies.OnRedraw = editBoxPrivate::OnRedraw;
  bodies.OnVScroll = editBoxPrivate::OnVScroll;
  bodies.OnHScroll = editBoxPrivate::OnHScroll;
  editBoxPrivate::FillInputBodies(&bodies);
  box.Fill(bodies);
  RegisterTextMethods(box);
  RegisterViewMethods(box);
  AddProperties(box.cls, editBoxProperties);
  // These properties belong to Window, so the box has no setter of its own to hook; watching them
  // on its own instances lets it react when a scroll bar is switched on.
  oProperty_SelfWatch(box.cls, "hasHorzScroll", FollowHorzScroll);
  oProperty_SelfWatch(box.cls, "hasVertScroll", FollowVertScroll);
  oClass_SetProperty(box.cls, "icon", ToClassValue("<:ovrin>controls/editbox.png"));
}

}  // namespace

}  // namespace ovrin::gui::controls

using namespace ovrin::gui::controls;

// The classes are registered before the imports are declared, since the import table names slots
// that RegisterBox declares. Anything added here needs its counterpart in
// UnregisterModule_EditBox.
void RegisterModule_EditBox(Module* module) {
  RegisterLine(module);
  RegisterBox(module);
  RegisterEditBoxStream(module);
  DeclareImports(module, editBoxImports);
  editBoxPrivate::DeclareCommandImports(module);
  editBoxPrivate::DeclareMenuImports(module);
}

// Undoes the import declarations in the reverse of their order, then forgets the properties.
void UnregisterModule_EditBox(Module* module) {
  editBoxPrivate::ForgetMenuImports(module);
  editBoxPrivate::ForgetCommandImports(module);
  ForgetImports(module, editBoxImports);
  ForgetProperties(module, editBoxProperties);
  // The class pointers are cleared only when this test holds; otherwise they keep their values
  // after unregistering.
  if (BelongsToProgram(module)) {
    class_EditBox = nullptr;
    class_EditLine = nullptr;
    class_EditBoxStream = nullptr;
  }
}

// Needs the imports resolved. If the dialog's class is missing or the instance can't be made,
// `goToDialog` stays null, so code that opens it must test for that.
void CreateModuleInstances_EditBox() {
  if (!class_GoToDialog) return;
  goToDialog = static_cast<Window*>(oInstance_New(class_GoToDialog));
  if (!goToDialog) return;
  // Holds a reference for the global, which DestroyModuleInstances_EditBox gives back.
  oInstance_IncRef(goToDialog);
  // Turns off automatic creation, so the dialog's window waits until it is asked for.
  SetProperty<bool32>(property_Window_autoCreate, goToDialog, false);
  SetProperty<bool32>(property_Window_isModal, goToDialog, true);
  goToDialog->SetTextProperty("Go To");
}

// Gives back the reference and clears the global, so a second call, or one after a failed
// creation, does nothing.
void DestroyModuleInstances_EditBox() {
  if (!goToDialog) return;
  oInstance_DecRef(goToDialog);
  goToDialog = nullptr;
}
