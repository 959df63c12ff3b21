// Declaring a skin in one call: its class under Skin, its operations, its
// name and text mode, whether Skin is registered before it or, as in the
// runtime module's order, after it.
#include <gtest/gtest.h>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/Skin.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

int NarrowBar() { return 9; }
int WideBar() { return 21; }

struct SkinCase {
  const char* className;
  const char* name;
  SkinMode mode;
  int (*bar)();
};

const SkinCase beforeSkin{"EarlySkin", "Early", SkinMode::text, NarrowBar};
const SkinCase afterSkin{"LateSkin", "Late", SkinMode::graphics, WideBar};

class SkinDeclaration : public ovrin::test::RuntimeFixture {
 protected:
  void TearDown() override {
    UnregisterModule_Skin(module);
    RuntimeFixture::TearDown();
  }

  Class* Declare(const SkinCase& c) {
    SkinBodies bodies;
    bodies.VerticalSBW = c.bar;
    return DeclareSkin(c.className, c.name, c.mode, bodies, module).cls;
  }
};

TEST_F(SkinDeclaration, ASkinIsFoundByItsNameWithItsModeAndOperations) {
  Class* early = Declare(beforeSkin);
  RegisterModule_Skin(module);
  Class* late = Declare(afterSkin);
  ASSERT_NE(early, nullptr);
  ASSERT_NE(late, nullptr);

  for (const auto& [cls, c] : {std::pair{early, beforeSkin}, std::pair{late, afterSkin}}) {
    EXPECT_EQ(FindSkin(c.name), cls) << c.name;
    const SkinData* data = GetSkinData(cls);
    ASSERT_NE(data, nullptr) << c.name;
    EXPECT_STREQ(data->name, c.name);
    EXPECT_EQ(data->textMode != 0, c.mode == SkinMode::text) << c.name;
    EXPECT_EQ(oClass_GetProperty(cls, "textMode") != 0, c.mode == SkinMode::text) << c.name;
    EXPECT_EQ(skin_VerticalSBW.OfClass(cls), c.bar()) << c.name;
    // An operation the skin leaves keeps Skin's body: no font, not the
    // runtime's default "true" read as one.
    EXPECT_EQ(skin_SystemFont.OfClass(cls), nullptr) << c.name;
  }
}

TEST_F(SkinDeclaration, ARedefinitionDeclaresNothingAndKeepsTheFirstSkin) {
  RegisterModule_Skin(module);
  Class* first = Declare(afterSkin);
  SkinCase again = afterSkin;
  again.name = "Again";
  again.bar = NarrowBar;
  EXPECT_EQ(Declare(again), nullptr);
  EXPECT_EQ(FindSkin("Again"), nullptr);
  EXPECT_EQ(FindSkin("Late"), first);
  EXPECT_EQ(skin_VerticalSBW.OfClass(first), WideBar());
}

// Only the program's own registration keeps the Skin class in its global,
// and only through it is Skin's class data reached: another program's
// registration gets its class without the defaults, and does not fail.
TEST_F(SkinDeclaration, AnotherProgramsSkinRegistrationLeavesTheGlobalAlone) {
  runtimeModule = nullptr;
  RegisterModule_Skin(module);
  runtimeModule = module;
  EXPECT_EQ(class_Skin, nullptr);
  Class* skin = oSystem_FindClass(module, "ovrin::gui::Skin");
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(GetSkinData(skin), nullptr);
}

}  // namespace
