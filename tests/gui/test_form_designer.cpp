// The form designer over a form on a software display under the "Windows"
// skin, with a small host that keeps one record per designed object: presses
// and drags that select, move and resize on the grid, drops from the tool
// box, deletion, the frame and grid read back from the pixels, and the size
// of a new form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/FormDesigner.h"
#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/PlatformEntry.h"
#include "gui/WindowLayout.h"
#include "gui/controls/EditBox.h"
#include "gui/dialogs/MessageBox.h"
#include "gui/Window.h"
#include "sys/String.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

// ---- The host ----

std::vector<ObjectInfo*> records;  // in declaration order, linked through prev/next
// The host bodies below add one line of text per call they receive, in call order, so a test can
// check both which calls were made and their sequence. Host_ObjectContainsCode adds none.
std::vector<std::string> hostCalls;
// Numbers the names of dropped controls. SetUp sets it back to 0, so the first drop of a test is
// "control1"; it also tells whether the host was asked to declare anything.
int newObjects = 0;
// When set, a new record goes in at index 2. With the form at 0 and button1 at 1, that is between
// button1 and button2.
bool insertNewRecordsAfterFirst = false;

// Callers use the vid of the method found here to call the designer through its virtual table, so
// a test reaches the same slot the designer's users do.
Method* DesignerSlot(const char* name) {
  return oClass_FindMethod(class_FormDesigner, name, test::LoadedRuntime::runtime);
}

// The record starts zeroed and owns its copy of the name; TearDown frees both. It is not in the
// vector or linked until the caller adds it and runs Relink.
ObjectInfo* NewRecord(Instance* instance, const char* name, ObjectInfo* oClass) {
  auto* record = static_cast<ObjectInfo*>(oSystem_New0(sizeof(ObjectInfo)));
  record->instance = instance;
  record->name = sys::CopyString(name);
  // Without a class the record stands for its own class, as the form's does. The controls' records
  // point to the form's record.
  record->oClass = oClass ? oClass : record;
  return record;
}

// Links the records in the order of the vector, as the host keeps them.
void Relink() {
  // Both links of each record are written anew, so this works after an insertion at any index. For
  // form, button1, button2 it gives button1 the form as prev and button2 as next; the two ends get
  // null.
  for (size_t i = 0; i < records.size(); i++) {
    records[i]->prev = i ? records[i - 1] : nullptr;
    records[i]->next = i + 1 < records.size() ? records[i + 1] : nullptr;
  }
}

// A press in the designer is reported here, and the host answers by handing the selection back to
// the designer. A null object is logged as "-" and passed on with a null instance.
void Host_SelectObjectFromDesigner(DesignerBase* host, ObjectInfo* object) {
  hostCalls.push_back(std::string("select ") + (object ? object->name : "-"));
  VirtualSlot<void(Window*, ObjectInfo*, Instance*)>{DesignerSlot("SelectObject")->vid}(
      static_cast<Window*>(host->classDesigner), object, object ? object->instance : nullptr);
}

// Returns the new record through the object parameter. The record takes the form's record as its
// class, so the form must already be in the vector.
void Host_CodeAddObject(DesignerBase*, Instance* instance, ObjectInfo** object) {
  std::string name = "control" + std::to_string(++newObjects);
  *object = NewRecord(instance, name.c_str(), records.front());
  // Inserting at begin() + 2 needs at least two records; SetUp leaves three. Relink has to follow,
  // since the insertion leaves the old neighbours' links out of date.
  records.insert(insertNewRecordsAfterFirst ? records.begin() + 2 : records.end(), *object);
  Relink();
  hostCalls.push_back("code " + name);
}

// Only logs the call. The record stays in the vector with its old instance pointer, and TearDown
// frees it like the others.
void Host_DeleteObject(DesignerBase*, ObjectInfo* object) {
  hostCalls.push_back(std::string("delete ") + (object ? object->name : "-"));
}

// The one answer the host gives for whatever object it is asked about. SetUp puts it back to
// false, so that deleting asks nothing about code unless a test sets it.
bool containsCode = false;
bool Host_ObjectContainsCode(DesignerBase*, ObjectInfo*) { return containsCode; }
void Host_ModifyCode(DesignerBase*) { hostCalls.push_back("modify"); }
void Host_SheetAddObject(DesignerBase*, ObjectInfo* object) {
  hostCalls.push_back(std::string("sheet ") + object->name);
}

// The class is declared on the first call and kept for the whole run, so the tests share one
// declaration instead of registering the same name again in each SetUp.
Class* HostClass() {
  static Class* cls = nullptr;
  if (!cls) {
    Module* runtime = test::LoadedRuntime::runtime;
    cls = DeclareInterface(nullptr, "TestDesignerHost", "ovrin::com::DesignerBase", runtime).cls;
    DesignerHostBodies bodies;
    bodies.SelectObjectFromDesigner = Host_SelectObjectFromDesigner;
    bodies.CodeAddObject = Host_CodeAddObject;
    bodies.DeleteObject = Host_DeleteObject;
    bodies.ObjectContainsCode = Host_ObjectContainsCode;
    bodies.ModifyCode = Host_ModifyCode;
    bodies.SheetAddObject = Host_SheetAddObject;
    ClassRegistration{cls}.Fill(bodies);
  }
  return cls;
}

// A plain control class the tool box offers.
Class* ControlClass() {
  // Declared once, like the host class. Its registered name is what the drop test later puts in
  // the host's objectClass.
  static Class* cls = nullptr;
  if (!cls)
    cls = DeclareInterface(nullptr, "TestDesignedControl", "ovrin::gui::Window",
                           test::LoadedRuntime::runtime)
              .cls;
  return cls;
}

// Two backgrounds, one light and one dark, followed by the colours expected in the frame and the
// grid dots.
constexpr uint face = 0xD4D0C8, navy = 0x000080, grey = 0xAAAAAA, white = 0xFFFFFF,
               black = 0x000000;

// The host is the root window, the designer covers it, and a form with two buttons is handed to
// the designer as designed objects. Each window given to the designer has a record, and the form's
// record is always the first.
class FormDesignerTest : public test::SkinDisplayFixture {
 protected:
  DesignerBase* host = nullptr;
  FormDesigner* designer = nullptr;
  Window* form = nullptr;
  Window* button1 = nullptr;
  Window* button2 = nullptr;

  // Calls the method through the table of class_FormDesigner without a designer instance. The
  // caller spells out the signature, since the lookup by name yields only a slot number.
  template <typename Signature, typename... A>
  void CallClassSlot(const char* name, A... args) {
    VirtualSlot<Signature>{DesignerSlot(name)->vid}.OfClass(class_FormDesigner, args...);
  }

  void SetUp() override {
    // These globals outlive a single test, so they are reset before anything can call the host.
    records.clear();
    hostCalls.clear();
    newObjects = 0;
    insertNewRecordsAfterFirst = false;
    containsCode = false;
    SkinDisplayFixture::SetUp();
    Class* base = oSystem_FindClass(test::LoadedRuntime::runtime, "ovrin::com::DesignerBase");
    ASSERT_NE(base, nullptr);
    // The test reads and writes classDesigner and objectClass straight through the C++ struct.
    // That works only while the runtime places the class's data where the struct has its first
    // field.
    ASSERT_EQ(base->offset, static_cast<int>(offsetof(DesignerBase, classDesigner)));
    host = static_cast<DesignerBase*>(Place(HostClass(), nullptr, 0, 0, 400, 300, 0x808080));
    root = host;
    host->SetDisplayDriver("LFB");
    ASSERT_TRUE(host->Create());
    designer = static_cast<FormDesigner*>(Place(class_FormDesigner, host, 0, 0, 400, 300, 0));
    designer->SetMaster(host);
    ASSERT_TRUE(designer->Create());
    // Host_SelectObjectFromDesigner calls through this pointer, so it has to be set before a press
    // can select anything.
    host->classDesigner = designer;
    SetActiveDesigner(host);

    form = Place(ControlClass(), nullptr, 16, 16, 200, 150, face);
    // This record has to come first: AddControl takes records.front() as the class of each
    // control's record.
    records.push_back(NewRecord(form, "Form1", nullptr));
    // button1 covers x 8 to 47 and button2 x 80 to 119 in the form. The gap lets button1 be
    // dragged a little to the right without the pointer ending inside button2.
    button1 = AddControl("button1", 8, 8, 40, 24);
    button2 = AddControl("button2", 80, 8, 40, 24);
    using ClassSlot = void(DesignerBase*, Instance*, ObjectInfo*, bool, Instance*);
    // The form is handed over before its controls, because they name it as their parent. It passes
    // true for the flag and no parent, where the controls pass false.
    CallClassSlot<ClassSlot>("CreateObject", host, form, records[0], true, nullptr);
    CallClassSlot<void(Instance*, ObjectInfo*, bool, Instance*)>("PostCreateObject", form,
                                                                records[0], true, nullptr);
    // Starts at 1 to leave out the form. Each control goes through CreateObject and then
    // DroppedObject, the pair a test must repeat for controls it adds itself.
    for (size_t i = 1; i < records.size(); i++) {
      auto* control = static_cast<Window*>(records[i]->instance);
      CallClassSlot<ClassSlot>("CreateObject", host, control, records[i], false, form);
      CallClassSlot<void(Instance*, ObjectInfo*, bool, Instance*)>("DroppedObject", control,
                                                                  records[i], false, form);
    }
    // A test therefore starts with the form selected, not a button.
    Select(form);
  }

  void TearDown() override {
    // The hook set by AnswerQuestionsWith captures this fixture, so it is removed before the
    // fixture is taken apart.
    test::platform.onProcessInput = nullptr;
    SetActiveDesigner(nullptr);
    SkinDisplayFixture::TearDown();
    // The records were handed to the designer as pointers, so they are freed only after the base
    // class has taken the windows down. Each name is freed before the record that holds it.
    for (ObjectInfo* record : records) {
      oSystem_Delete(record->name);
      oSystem_Delete(record);
    }
    records.clear();
  }

  // Makes the window and its linked record but gives it no parent. It becomes part of the form
  // only once the test passes it to CreateObject and DroppedObject, reading records.back() before
  // adding another.
  Window* AddControl(const char* name, int x, int y, int w, int h) {
    Window* control = Place(ControlClass(), nullptr, x, y, w, h, white);
    records.push_back(NewRecord(control, name, records.front()));
    Relink();
    return control;
  }

  // Gives null for a window without a record.
  ObjectInfo* RecordOf(Window* window) {
    for (ObjectInfo* record : records)
      if (record->instance == window) return record;
    return nullptr;
  }

  // Goes straight to the designer and not through the host, so it leaves no "select" line in
  // hostCalls.
  void Select(Window* window) {
    VirtualSlot<void(Window*, ObjectInfo*, Instance*)>{DesignerSlot("SelectObject")->vid}(
        designer, RecordOf(window), window);
  }

  // A point of a window's box in the designer's client coordinates.
  sys::Point InDesigner(const Window* window, int x, int y) {
    // Takes the designer's client origin away from the window's absolute position. The offset may
    // be negative or exceed the window's size, which is how tests reach the frame around it.
    return {window->absPosition.x - designer->absPosition.x - designer->clientStart.x + x,
            window->absPosition.y - designer->absPosition.y - designer->clientStart.y + y};
  }

  // One press, one move over the whole distance and one release at the same end point, with no
  // modifiers. The designer sees the distance in a single step.
  void Drag(sys::Point from, int dx, int dy) {
    window_OnLeftButtonDown(designer, from.x, from.y, 0);
    window_OnMouseMove(designer, from.x + dx, from.y + dy, 0);
    window_OnLeftButtonUp(designer, from.x + dx, from.y + dy, 0);
  }

  // The key goes to the designed form, not to the designer.
  bool SysKey(uint key) { return window_OnSysKeyDown(form, key, 0); }

  // Each question that opens is answered with the next key; the questions
  // asked are counted.
  std::vector<uint> answers;
  int questions = 0;
  void AnswerQuestionsWith(std::vector<uint> keys) {
    answers = std::move(keys);
    questions = 0;
    test::platform.onProcessInput = [this] {
      for (Window* child = Desktop()->FirstChild(); child; child = child->next) {
        // Passes by the desktop's other windows and boxes not yet created or already destroyed.
        // With no answers left, no box is answered or counted.
        if (!oClass_IsDerived(child->_class, dialogs::class_MessageBox) || !child->created ||
            child->destroyed || answers.empty())
          continue;
        // The answer is taken off the list and counted before the key is sent. If the hook runs
        // again while the key is handled, it then takes the next answer instead of this one.
        uint key = answers.front();
        answers.erase(answers.begin());
        questions++;
        DispatchKey(child, window_OnKeyDown.vid, key, 0);
        DispatchKey(child, window_OnKeyUp.vid, key, 0);
        // Stops after one box, because the key may have closed it and changed the child list being
        // walked.
        return;
      }
    };
  }
};

TEST_F(FormDesignerTest, DragsMoveByWholeGridStepsTowardZero) {
  // The grid step is 8 and the remainder is dropped: 12 moves 8 and 23 moves 16. Negative
  // distances round the same way, so -13 moves -8 and not -16.
  const struct {
    int distance, moved;
  } cases[] = {{5, 0}, {12, 8}, {-13, -8}, {-5, 0}, {8, 8}, {23, 16}};
  for (const auto& c : cases) {
    for (bool vertical : {false, true}) {
      sys::Point start = button1->position;
      // The middle of the 40 by 24 box, away from the handles, so the drag moves it. The longest
      // one ends at x 28 + 23 = 51 in the form, short of button2 at 80, so button1 keeps its
      // parent.
      sys::Point centre = InDesigner(button1, 20, 12);
      Drag(centre, vertical ? 0 : c.distance, vertical ? c.distance : 0);
      EXPECT_EQ(button1->position.x, start.x + (vertical ? 0 : c.moved)) << c.distance;
      EXPECT_EQ(button1->position.y, start.y + (vertical ? c.moved : 0)) << c.distance;
      EXPECT_EQ(designer->dragging, nullptr);
      // Back to the start for the next case.
      gui::Move(button1, 8, 8, 40, 24);
    }
  }
  EXPECT_EQ(designer->selected, button1);
  // The press went through the host to select button1; the first log line shows it.
  EXPECT_EQ(hostCalls.front(), "select button1");
}

TEST_F(FormDesignerTest, ALeftHandleDraggedPastTheRightEdgeStopsAtEightWithTheRightEdgeKept) {
  Select(button1);
  sys::Point leftMiddle = InDesigner(button1, -4, 12);
  // Moving the left edge by 64 would leave a width of 40 - 64 = -24. It is held at 8 instead,
  // which puts the left edge at 40 and keeps the right edge at 48.
  Drag(leftMiddle, 64, 0);
  EXPECT_EQ(button1->size.w, 8);
  EXPECT_EQ(button1->position.x + button1->size.w, 8 + 40);
  EXPECT_EQ(button1->size.h, 24);
  // The top handle the same way, upwards growing the object.
  Drag(InDesigner(button1, 4, -4), 0, -8);
  // The top edge goes from 8 to 0 and the height from 24 to 32, so the bottom edge stays at 32.
  // The press at x 4 is the middle of the box, now 8 wide.
  EXPECT_EQ(button1->position.y, 0);
  EXPECT_EQ(button1->size.h, 32);
}

TEST_F(FormDesignerTest, APressOnTheSelectedFrameTakesItEvenUnderAnotherObject) {
  // button2 overlaps button1's right part, and button1 lies on top of it.
  gui::Move(button2, 40, 8, 40, 24);
  // Puts button2 at the front of the form's child list, which leaves button1 after it and
  // therefore above it.
  form->children.Move(button2, nullptr);
  Select(button2);
  // In button2's left band, inside button1, away from the middle handle.
  Drag(InDesigner(button2, -4, 2), 0, 32);
  // The pointer ends at 36, 42 in the form, below button1's last row at 31, so button2 is not
  // carried into button1.
  EXPECT_EQ(button2->parent, form);
  EXPECT_EQ(button2->position.x, 40);
  EXPECT_EQ(button2->position.y, 40);
  EXPECT_EQ(button1->position.y, 8);
  // The outermost drawn column and row of the frame are no handle: a press
  // there takes the object without resizing it.
  const sys::Point corner = InDesigner(button2, 40 + 5, 24 + 5);
  // Five pixels beyond the right and bottom edges still counts as the corner handle, and 1 on both
  // axes means that those two edges follow the pointer.
  window_OnLeftButtonDown(designer, corner.x, corner.y, 0);
  EXPECT_EQ(designer->resizeX, 1);
  EXPECT_EQ(designer->resizeY, 1);
  window_OnLeftButtonUp(designer, corner.x, corner.y, 0);
  // One pixel further out on both axes, where the press no longer resizes.
  const sys::Point outermost = InDesigner(button2, 40 + 6, 24 + 6);
  window_OnLeftButtonDown(designer, outermost.x, outermost.y, 0);
  EXPECT_EQ(designer->resizeX, 0);
  EXPECT_EQ(designer->resizeY, 0);
  window_OnLeftButtonUp(designer, outermost.x, outermost.y, 0);
  // A drag that ends inside another named object carries the object into it.
  Select(button1);
  // The pointer goes from 12, 20 to 52, 52 in the form. button2 now covers x 40 to 79 and y 40 to
  // 63, so the drag ends inside it.
  Drag(InDesigner(button1, 4, 12), 40, 32);
  EXPECT_EQ(button1->parent, button2);
}

TEST_F(FormDesignerTest, TheFrameAndTheGridArePaintedOverTheForm) {
  Select(button1);
  // The selection changes what is drawn over the form, so the pixels are read only after an update
  // and a pass.
  host->Update(nullptr);
  Pass();
  const sys::Point origin = InDesigner(button1, 0, 0);
  EXPECT_EQ(Pixel(origin.x + 2, origin.y - 4), grey);  // the band between two handles
  EXPECT_EQ(Pixel(origin.x - 4, origin.y - 4), white);  // inside the corner handle
  EXPECT_EQ(Pixel(origin.x - 7, origin.y - 7), black);  // its outline
  // Grid dots at every 8 pixels of the form's client area, dark on a light face.
  EXPECT_EQ(At(form, 8 + 8 * 15, 8 * 12), black);
  // The dot is at 128, 96, well below the buttons, which end at y 32. The pixel at 129 lies
  // between two dots and keeps the form's background.
  EXPECT_EQ(At(form, 9 + 8 * 15, 8 * 12), face);

  form->SetBackground(gfx::Color{navy});
  host->Update(nullptr);
  Pass();
  // On a dark background the dots turn white, so they stay visible.
  EXPECT_EQ(At(form, 8 + 8 * 15, 8 * 12), white);
  EXPECT_EQ(At(form, 9 + 8 * 15, 8 * 12), navy);
}

TEST_F(FormDesignerTest, DelDeletesTheSelectedControlAndOnlyAPlainDel) {
  const uint del = KeyValue(KeyCode::del);
  Select(form);
  // The key is consumed although the form itself is not deleted.
  EXPECT_FALSE(SysKey(del));
  EXPECT_FALSE(form->destroyed);
  Select(button1);
  // The press starts a drag of button1; deleting it ends the drag.
  window_OnLeftButtonDown(designer, InDesigner(button1, 20, 12).x, InDesigner(button1, 20, 12).y, 0);
  // Makes sure a drag is under way; otherwise the later check that dragging is null would prove
  // nothing.
  ASSERT_EQ(designer->dragging, button1);
  for (uint modifier : {keyShift, keyCtrl, keyAlt}) {
    EXPECT_FALSE(SysKey(del | modifier));
    EXPECT_FALSE(button1->destroyed);
  }
  // Drops the lines logged by the press, so the comparison below covers the deletion alone. It
  // expects "modify" before "delete".
  hostCalls.clear();
  EXPECT_FALSE(SysKey(del));
  EXPECT_TRUE(button1->destroyed);
  EXPECT_EQ(hostCalls, (std::vector<std::string>{"modify", "delete button1"}));
  EXPECT_EQ(designer->selected, nullptr);
  // A pointer left here would let the following mouse events act on a destroyed window.
  EXPECT_EQ(designer->dragging, nullptr);
  // The pointer goes on moving and pressing where the deleted control was.
  window_OnMouseMove(designer, 60, 40, 0);
  window_OnLeftButtonUp(designer, 60, 40, 0);
  window_OnLeftButtonDown(designer, 44, 36, 0);
  window_OnLeftButtonUp(designer, 44, 36, 0);
}

TEST_F(FormDesignerTest, AControlWithCodeOrChildrenIsDeletedOnlyWhenEveryQuestionIsAnsweredOk) {
  const uint del = KeyValue(KeyCode::del), enter = KeyValue(KeyCode::enter),
             escape = KeyValue(KeyCode::escape);
  // Enter accepts a question and Escape declines it. A control with both code and children brings
  // up two questions, so the keys enter, escape accept the first and still keep the control.
  const struct {
    bool code, children;
    std::vector<uint> keys;
    int questions;
    bool deleted;
  } cases[] = {
      {true, false, {escape}, 1, false},
      {true, false, {enter}, 1, true},
      {false, true, {escape}, 1, false},
      {true, true, {enter, escape}, 2, false},
      {true, true, {enter, enter}, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + std::to_string(c.children));
    // Each case adds a fresh control, whatever became of the one before, so the cases do not
    // depend on each other.
    Window* control = AddControl("box", 8, 64, 80, 40);
    using ClassSlot = void(DesignerBase*, Instance*, ObjectInfo*, bool, Instance*);
    CallClassSlot<ClassSlot>("CreateObject", host, control, records.back(), false, form);
    CallClassSlot<void(Instance*, ObjectInfo*, bool, Instance*)>("DroppedObject", control,
                                                                records.back(), false, form);
    if (c.children) {
      // From here records.back() is the inner control's record, and its parent is the new control
      // instead of the form.
      Window* inner = AddControl("inner", 8, 8, 16, 16);
      CallClassSlot<ClassSlot>("CreateObject", host, inner, records.back(), false, control);
      CallClassSlot<void(Instance*, ObjectInfo*, bool, Instance*)>("DroppedObject", inner,
                                                                  records.back(), false, control);
    }
    containsCode = c.code;
    Select(control);
    // The answers are set before the key is sent, because the questions are asked and answered
    // while SysKey runs.
    AnswerQuestionsWith(c.keys);
    EXPECT_FALSE(SysKey(del));
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(bool(control->destroyed), c.deleted);
  }
}

TEST_F(FormDesignerTest, ANewFormsCodeIsWrittenAtTheTopOfTheEditBox) {
  auto* editBox = static_cast<controls::EditBox*>(Place(controls::class_EditBox, host, 0, 0, 300, 200, white));
  editBox->style.Set(controls::EditBoxBits::multiLine, true);
  ASSERT_TRUE(editBox->Create());
  // Text already in the box shows that the new code goes in above it and replaces nothing.
  editBox->PutS("// kept below\n");
  // A client width of 800 gives the 560 by 416 written in the size line, the same pair that the
  // NewFormSize test expects.
  sys::Size client{800, 600};
  CallClassSlot<void(controls::EditBox*, sys::Size*, char*, char*)>(
      "CreateNew", editBox, &client, const_cast<char*>("Form2"), const_cast<char*>("Window"));
  std::string text;
  // Each line gets a newline of its own. The text put in first ends with one, which leaves an
  // empty last line and so the lone newline at the end of the expected text.
  for (auto* line = editBox->FirstLine(); line; line = line->next)
    text += std::string(line->buffer, line->count) + "\n";
  EXPECT_EQ(text,
            "import \"ovrin\"\n"
            "\n"
            "class Form2 : Window\n"
            "{\n"
            "   text = \"Form2\";\n"
            "   background = activeBorder;\n"
            "   borderStyle = sizable;\n"
            "   hasMaximize = true;\n"
            "   hasMinimize = true;\n"
            "   hasClose = true;\n"
            "   size = { 560, 416 };\n"
            "}\n"
            "// kept below\n"
            "\n");
}

TEST_F(FormDesignerTest, ADroppedControlLandsOnTheGridInDeclarationOrder) {
  // The host declares the new control between button1 and button2; the drop
  // point 8, 8 inside the form is left free.
  gui::Move(button1, 8, 64, 40, 24);
  insertNewRecordsAfterFirst = true;
  // AddObject takes the class to place from this name, so it is set just before the call and
  // cleared after it.
  host->objectClass = const_cast<char*>("TestDesignedControl");
  VirtualSlot<void(Window*)>{DesignerSlot("AddObject")->vid}(designer);
  host->objectClass = nullptr;
  ASSERT_EQ(newObjects, 1);
  // Index 2 is where Host_CodeAddObject inserted the record, with button2 moved up to index 3.
  auto* dropped = static_cast<Window*>(records[2]->instance);
  EXPECT_EQ(dropped->parent, form);
  EXPECT_EQ(dropped->position.x, 8);
  EXPECT_EQ(dropped->position.y, 8);
  EXPECT_STREQ(dropped->text, "control1");
  EXPECT_EQ(dropped->designOwner, dropped);
  // The new control was made last but follows button1 among the form's children, as its record
  // does in the declaration order.
  EXPECT_EQ(dropped->previous, button1);
  EXPECT_EQ(hostCalls.back(), "sheet control1");
  // A class the form's module does not know places nothing.
  host->objectClass = const_cast<char*>("NoSuchControl");
  VirtualSlot<void(Window*)>{DesignerSlot("AddObject")->vid}(designer);
  host->objectClass = nullptr;
  // The count stays at 1, so the host was not asked to declare an object for the unknown class.
  EXPECT_EQ(newObjects, 1);
}

TEST_F(FormDesignerTest, AVisibleSetToFalseKeepsTheObjectOnScreen) {
  Property* visible = oClass_FindProperty(class_Window, "visible", test::LoadedRuntime::runtime);
  ASSERT_NE(visible, nullptr);
  button1->SetVisible(false);
  // Called after the property was set. It brings the window back on screen, while the property
  // goes on reading false, so the designer can still show and select the object.
  CallClassSlot<void(Property*, Instance*)>("FixProperty", visible, button1);
  EXPECT_FALSE(button1->IsHidden());
  EXPECT_FALSE(button1->GetVisible());
}

TEST(NewFormSize, FollowsTheHostsClientWidth) {
  // The client height stays at 700, so only the width decides. The expected sizes are all
  // multiples of the 8 pixel grid, and the height stays at 304 when the width falls from 600 to
  // 500.
  const struct {
    int clientWidth;
    sys::Size size;
  } cases[] = {{1024, {640, 480}}, {800, {560, 416}}, {600, {360, 304}}, {500, {304, 304}}};
  for (const auto& c : cases) {
    sys::Size size = NewFormSize({c.clientWidth, 700});
    EXPECT_EQ(size.w, c.size.w) << c.clientWidth;
    EXPECT_EQ(size.h, c.size.h) << c.clientWidth;
  }
}

}  // namespace

// A main of its own is needed to register the runtime as a global environment, which loads it
// before the first test. The test framework takes ownership of the object.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
