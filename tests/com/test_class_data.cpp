// Class data read back by its record: the part a class declared, found in
// that class and in every class below it at the place the runtime laid it
// out, and class properties kept in its fields, whose values travel through
// one int.
#include <gtest/gtest.h>

#include <cstring>

#include "com/registration.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin;
using namespace ovrin::com;

namespace {

Class* class_Shape;
Class* class_Square;

// One word that is neither a pointer nor an integer.
struct Tint {
  uint value;
};

struct ShapeData {
  static constexpr Class* const* declaredBy = &class_Shape;

  const char* label;
  int sides;
  Tint tint;
};

// More than Shape declares: no class holds it.
struct OversizedShapeData {
  static constexpr Class* const* declaredBy = &class_Shape;

  char bytes[64];
};

enum class Corner : int32_t { none = 0, round = 7 };

struct ThingData {
  int first;
  int second;
};

struct SquareData {
  static constexpr Class* const* declaredBy = &class_Square;

  Corner corner;
};

class ClassDataTest : public ovrin::test::RuntimeFixture {
 protected:
  Class* thing = nullptr;   // the root, with class data of its own
  Class* shape = nullptr;   // declares ShapeData after Thing's
  Class* square = nullptr;  // adds class data of its own after Shape's
  Class* tile = nullptr;    // adds nothing

  void SetUp() override {
    RuntimeFixture::SetUp();
    thing = DeclareInterface<ThingData>(nullptr, "Thing", "", module).cls;
  }

  void TearDown() override {
    RuntimeFixture::TearDown();
    class_Shape = class_Square = nullptr;
  }

  void DeclareShape() {
    shape = DeclareInterface<ShapeData>(&class_Shape, "Shape", "Thing", module).cls;
    AddClassDataProperty<&ShapeData::label>(shape, "label", "char *");
    AddClassDataProperty<&ShapeData::sides>(shape, "sides", "int");
    AddClassDataProperty<&ShapeData::tint>(shape, "tint", "Tint");
  }

  void DeclareHierarchy() {
    DeclareShape();
    square = DeclareInterface<SquareData>(&class_Square, "Square", "Shape", module).cls;
    AddClassDataProperty<&SquareData::corner>(square, "corner", "Corner");
    tile = DeclareInterface(nullptr, "Tile", "Square", module).cls;
  }

  static char* ShapePartOf(Class* cls) { return static_cast<char*>(cls->data) + sizeof(ThingData); }
};

TEST_F(ClassDataTest, EveryClassBelowTheDeclaringOneHoldsItsPartBehindTheBasesData) {
  DeclareHierarchy();
  ASSERT_EQ(class_Shape, shape);
  ASSERT_EQ(shape->offsetClass, int(sizeof(ThingData)));
  ASSERT_NE(square->offsetClass, shape->offsetClass);

  for (Class* cls : {shape, square, tile}) {
    ShapeData* data = ClassData<ShapeData>(cls);
    ASSERT_NE(data, nullptr) << cls->name;
    EXPECT_EQ(reinterpret_cast<char*>(data), ShapePartOf(cls)) << cls->name;
  }
  // Tile holds Square's part too, behind Shape's.
  EXPECT_EQ(reinterpret_cast<char*>(ClassData<SquareData>(tile)),
            static_cast<char*>(tile->data) + square->offsetClass);
  EXPECT_EQ(ClassData<SquareData>(shape), nullptr);
  // Each class keeps its own copy.
  oClass_SetProperty(tile, "sides", 4);
  oClass_SetProperty(shape, "sides", 3);
  EXPECT_EQ(ClassData<ShapeData>(tile)->sides, 4);
  EXPECT_EQ(ClassData<ShapeData>(square)->sides, 0);
  EXPECT_EQ(ClassData<ShapeData>(shape)->sides, 3);
  EXPECT_EQ(static_cast<ThingData*>(tile->data)->first, 0);
}

TEST_F(ClassDataTest, NoPartIsFoundWhereTheClassDoesNotHoldOne) {
  DeclareHierarchy();
  Class* unrelated = Register(normalClass, "Unrelated", "", 0, 256);
  EXPECT_EQ(ClassData<ShapeData>(nullptr), nullptr);
  EXPECT_EQ(ClassData<ShapeData>(thing), nullptr);      // the base, above the declaring class
  EXPECT_EQ(ClassData<ShapeData>(unrelated), nullptr);  // room enough, but not a shape
  EXPECT_EQ(ClassData<OversizedShapeData>(tile), nullptr);

  // The accessors of its class properties touch nothing there.
  SetClassDataField<&ShapeData::sides>(unrelated, 9);
  const char* bytes = static_cast<const char*>(unrelated->data);
  for (int i = 0; i < unrelated->sizeClass; i++) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(GetClassDataField<&ShapeData::sides>(unrelated), 0);
}

TEST_F(ClassDataTest, AClassDeclaredBeforeItsBaseFindsThePartOnceTheBaseArrives) {
  Class* early = DeclareInterface(nullptr, "Early", "Shape", module).cls;
  oClass_SetProperty(early, "label", ToClassValue("early"));
  oClass_SetProperty(early, "sides", 5);
  EXPECT_EQ(ClassData<ShapeData>(early), nullptr);

  DeclareShape();
  ShapeData* data = ClassData<ShapeData>(early);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(reinterpret_cast<char*>(data), ShapePartOf(early));
  EXPECT_STREQ(data->label, "early");
  EXPECT_EQ(data->sides, 5);
  EXPECT_EQ(ClassData<ShapeData>(shape)->label, nullptr);
}

TEST_F(ClassDataTest, ClassPropertiesCarryPointersWordsAndOneWordRecordsWhole) {
  DeclareHierarchy();
  // An address in the upper half of the space is a negative int.
  const char* high = reinterpret_cast<const char*>(0xFFFF0010u);
  oClass_SetProperty(tile, "label", ToClassValue(high));
  oClass_SetProperty(tile, "tint", ToClassValue(Tint{0x80FF0102}));
  oClass_SetProperty(tile, "sides", -6);
  oClass_SetProperty(tile, "corner", ToClassValue(Corner::round));

  const ShapeData* data = ClassData<ShapeData>(tile);
  EXPECT_EQ(data->label, high);
  EXPECT_EQ(data->tint.value, 0x80FF0102u);
  EXPECT_EQ(data->sides, -6);
  EXPECT_EQ(ClassData<SquareData>(tile)->corner, Corner::round);

  EXPECT_LT(oClass_GetProperty(tile, "label"), 0);
  EXPECT_EQ(FromClassValue<const char*>(oClass_GetProperty(tile, "label")), high);
  EXPECT_EQ(FromClassValue<Tint>(oClass_GetProperty(tile, "tint")).value, 0x80FF0102u);
  EXPECT_EQ(oClass_GetProperty(tile, "sides"), -6);
  EXPECT_EQ(FromClassValue<Corner>(oClass_GetProperty(tile, "corner")), Corner::round);
}

}  // namespace
