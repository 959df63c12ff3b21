// Applying a skin: its Window companion's methods copied into the tables of
// Window and of every class derived from it, each class keeping its own
// overrides, and the tables as registered coming back when it is unapplied.
#include <gtest/gtest.h>

#include "gui/skins/WindowsSkin.h"
#include "tests/support/gui_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

void OwnRedraw(Window*, ovrin::gfx::Surface*) {}
void OwnDecorations(Window*, ovrin::sys::MinMaxValue*, ovrin::sys::MinMaxValue*) {}

class SkinApply : public ovrin::test::GuiFixture {
 protected:
  Class* control = nullptr;   // overrides OnRedraw only
  Class* framed = nullptr;    // derives from control, frames itself
  void** registered = nullptr;

  void SetUp() override {
    GuiFixture::SetUp();
    RegisterModule_WindowsSkin(module);
    control = DeclareInterface(nullptr, "Control", "ovrin::gui::Window", module).cls;
    WindowBodies own;
    own.OnRedraw = OwnRedraw;
    ClassRegistration{control}.Fill(own);
    framed = DeclareInterface(nullptr, "Framed", "Control", module).cls;
    WindowBodies frame;
    frame.GetDecorationsSize = OwnDecorations;
    ClassRegistration{framed}.Fill(frame);
    registered = class_Window->_vTbl;
  }
  void TearDown() override {
    UnapplySkin(class_Window);
    GuiFixture::TearDown();
  }

  static void* Entry(Class* cls, int vid) { return cls->_vTbl[vid]; }
  template <typename Function>
  static void* Body(Function function) {
    return reinterpret_cast<void*>(function);
  }
};

TEST_F(SkinApply, TheCompanionReachesEveryWindowClassThatDoesNotOverride) {
  void* unskinnedRedraw = Entry(class_Window, window_OnRedraw.vid);
  ApplySkin(class_Window, "Windows", nullptr);
  int decorations = window_GetDecorationsSize.vid;
  EXPECT_EQ(Entry(class_Window, decorations), Body(skins::WindowsSkin_GetDecorationsSize));
  EXPECT_EQ(Entry(control, decorations), Body(skins::WindowsSkin_GetDecorationsSize));
  EXPECT_EQ(Entry(control, window_IsMouseMoving.vid), Body(skins::WindowsSkin_IsMouseMoving));
  // Each class keeps what it overrides itself.
  EXPECT_EQ(Entry(control, window_OnRedraw.vid), Body(OwnRedraw));
  EXPECT_EQ(Entry(framed, decorations), Body(OwnDecorations));
  EXPECT_EQ(Entry(framed, window_SetWindowArea.vid), Body(skins::WindowsSkin_SetWindowArea));
  EXPECT_EQ(Entry(class_Window, window_OnRedraw.vid), unskinnedRedraw);
  EXPECT_NE(class_Window->_vTbl, registered);
}

TEST_F(SkinApply, UnapplyingRestoresTheTablesAsRegistered) {
  void* controlDecorations = Entry(control, window_GetDecorationsSize.vid);
  UnapplySkin(class_Window);  // never skinned: nothing
  EXPECT_EQ(class_Window->_vTbl, registered);
  ApplySkin(class_Window, "Windows", nullptr);
  UnapplySkin(class_Window);
  EXPECT_EQ(class_Window->_vTbl, registered);
  EXPECT_EQ(Entry(control, window_GetDecorationsSize.vid), controlDecorations);
  EXPECT_EQ(Entry(framed, window_GetDecorationsSize.vid), Body(OwnDecorations));
  // A skin without a companion changes nothing but the tables' copies.
  ApplySkin(class_Window, "Test", nullptr);
  EXPECT_EQ(Entry(control, window_GetDecorationsSize.vid), controlDecorations);
  UnapplySkin(class_Window);
  EXPECT_EQ(class_Window->_vTbl, registered);
}

// A module loaded while a skin is applied declares its window classes then:
// each keeps a table of its own when the skin goes.
TEST_F(SkinApply, AClassDeclaredUnderASkinKeepsItsOwnTable) {
  ApplySkin(class_Window, "Windows", nullptr);
  Class* late = DeclareInterface(nullptr, "Late", "ovrin::gui::Window", module).cls;
  WindowBodies own;
  own.OnRedraw = OwnRedraw;
  ClassRegistration{late}.Fill(own);
  UnapplySkin(class_Window);
  EXPECT_EQ(class_Window->_vTbl, registered);
  EXPECT_NE(late->_vTbl, class_Window->_vTbl);
  EXPECT_EQ(Entry(late, window_OnRedraw.vid), Body(OwnRedraw));
}

// A class declared under a skin below another (a designer's classes loaded
// after the application chose its skin), or before its base, copies Window's
// table as registered into its class data through the classes between:
// unapplying must not hand it that table, which Window's unregistration frees.
TEST_F(SkinApply, AClassDeclaredUnderASkinBelowAnotherKeepsItsOwnTable) {
  struct Declaration {
    const char* name;
    const char* base;
  };
  const struct {
    const char* how;
    Declaration first, second;  // in the order declared; `deepest` is below the other
    const char* deepest;
  } chains[] = {
      {"below another", {"Late", "ovrin::gui::Window"}, {"Later", "Late"}, "Later"},
      {"before its base", {"Early", "Pending"}, {"Pending", "ovrin::gui::Window"}, "Early"},
  };
  for (const auto& chain : chains) {
    ApplySkin(class_Window, "Windows", nullptr);
    for (const Declaration& declaration : {chain.first, chain.second})
      DeclareInterface(nullptr, declaration.name, declaration.base, module);
    Class* deepest = oSystem_FindClass(module, chain.deepest);
    ASSERT_NE(deepest, nullptr) << chain.how;
    ASSERT_EQ(deepest->base->base, class_Window) << chain.how;
    WindowBodies own;
    own.OnRedraw = OwnRedraw;
    ClassRegistration{deepest}.Fill(own);
    UnapplySkin(class_Window);
    EXPECT_EQ(class_Window->_vTbl, registered) << chain.how;
    for (Class* cls : {deepest, deepest->base}) {
      EXPECT_NE(cls->_vTbl, registered) << chain.how << ": " << cls->name;
      EXPECT_EQ(*UnskinnedTableOf(cls), nullptr) << chain.how << ": " << cls->name;
    }
    EXPECT_EQ(Entry(deepest, window_OnRedraw.vid), Body(OwnRedraw)) << chain.how;
  }
}

TEST_F(SkinApply, TheApplicationsSkinReachesItsWindowsAndLeavesThemWithIt) {
  StartGui();  // on the first graphics skin registered, "Test"
  Window* created = NewWindow("created");
  ASSERT_TRUE(created->Create());
  Window* own = NewWindow("own", created);  // a table of its own, never created
  oInstance_SetMethod(own, "OnRedraw", Body(OwnRedraw));
  auto* derived = static_cast<Window*>(oInstance_New(control));
  oInstance_IncRef(derived);
  held.push_back(derived);
  derived->SetParent(created);

  gui->SetSkin("Windows");
  ASSERT_STREQ(gui->GetSkin(), "Windows");
  const int decorations = window_GetDecorationsSize.vid, redraw = window_OnRedraw.vid;
  for (Window* window : {created, own, derived})
    EXPECT_EQ(window->_vTbl[decorations], Body(skins::WindowsSkin_GetDecorationsSize))
        << window->text;
  EXPECT_EQ(created->_vTbl, testWindow->_vTbl);
  EXPECT_EQ(derived->_vTbl, control->_vTbl);
  EXPECT_EQ(own->_vTbl[redraw], Body(OwnRedraw));
  // An override made under the skin goes into the window's own copy.
  Window* later = NewWindow("later");
  oInstance_SetMethod(later, "OnRedraw", Body(OwnRedraw));
  EXPECT_NE(testWindow->_vTbl[redraw], Body(OwnRedraw));
  EXPECT_NE(*UnskinnedTableOf(testWindow), later->_vTbl);

  gui->SetSkin("Test");
  for (Window* window : {created, own, derived, later})
    EXPECT_NE(window->_vTbl[decorations], Body(skins::WindowsSkin_GetDecorationsSize))
        << window->text;

  // The application goes first; the windows it leaves are on the tables
  // as registered (and free only their own copies later).
  gui->SetSkin("Windows");
  oInstance_DecRef(gui);
  gui = nullptr;
  EXPECT_EQ(class_Window->_vTbl, registered);
  for (Window* window : {created, own, derived, later})
    EXPECT_EQ(window->_vTbl[decorations], registered[decorations]) << window->text;
  EXPECT_EQ(created->_vTbl, testWindow->_vTbl);
  EXPECT_EQ(own->_vTbl[redraw], Body(OwnRedraw));
}

// Windows made before the application exists share the tables as
// registered and stand outside the tree: they take the skin once their
// graphics load, keeping their own overrides.
TEST_F(SkinApply, AWindowMadeBeforeTheSkinTakesItWhenCreated) {
  auto* early = static_cast<Window*>(oInstance_New(testWindow));
  oInstance_IncRef(early);
  held.push_back(early);
  auto* own = static_cast<Window*>(oInstance_New(testWindow));
  oInstance_IncRef(own);
  held.push_back(own);
  oInstance_SetMethod(own, "OnRedraw", Body(OwnRedraw));
  StartGui();
  gui->SetSkin("Windows");
  const int decorations = window_GetDecorationsSize.vid;
  EXPECT_NE(early->_vTbl[decorations], Body(skins::WindowsSkin_GetDecorationsSize));
  for (Window* window : {early, own}) {
    ASSERT_TRUE(window->Create());
    EXPECT_EQ(window->_vTbl[decorations], Body(skins::WindowsSkin_GetDecorationsSize));
  }
  EXPECT_EQ(early->_vTbl, testWindow->_vTbl);
  EXPECT_EQ(own->_vTbl[window_OnRedraw.vid], Body(OwnRedraw));
}

// A window made before the skin still runs on its class's table as
// registered, which the skin set aside and every such window shares: an
// override goes into a copy of its own, and the window's end frees only that.
TEST_F(SkinApply, AnOverrideOnAWindowMadeBeforeTheSkinLeavesTheSharedTable) {
  auto* early = static_cast<Window*>(oInstance_New(testWindow));
  oInstance_IncRef(early);
  held.push_back(early);
  StartGui();
  gui->SetSkin("Windows");
  void** unskinned = *UnskinnedTableOf(testWindow);
  ASSERT_EQ(early->_vTbl, unskinned);
  void* unskinnedRedraw = unskinned[window_OnRedraw.vid];

  oInstance_SetMethod(early, "OnRedraw", Body(OwnRedraw));
  EXPECT_EQ(unskinned[window_OnRedraw.vid], unskinnedRedraw);
  EXPECT_NE(early->_vTbl, unskinned);
  EXPECT_EQ(early->_vTbl[window_OnRedraw.vid], Body(OwnRedraw));

  ASSERT_TRUE(early->Create());
  EXPECT_EQ(early->_vTbl[window_GetDecorationsSize.vid],
            Body(skins::WindowsSkin_GetDecorationsSize));
  EXPECT_EQ(early->_vTbl[window_OnRedraw.vid], Body(OwnRedraw));
}

}  // namespace
