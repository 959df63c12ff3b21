// The class registry: names and name spaces, bases named before they exist,
// kinds and layouts, resizing and unregistration.
#include <cstring>
#include <string>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using ovrin::test::RuntimeFixture;

namespace {

// Adds to the runtime fixture what the enumeration tests need: a class of the system kind, and the
// class data of an enumeration.
class ClassRegistry : public RuntimeFixture {
 protected:
  // Registers an ordinary class in the application with system access, then overwrites its kind,
  // so that a name such as "uint16" resolves to a record of kind systemClass.
  Class* RegisterSystemType(const char* name) {
    Class* cls = oSystem_RegisterClass(normalClass, name, nullptr, 0, 0, nullptr, nullptr, app,
                                       baseSystemAccess, publicAccess);
    cls->type = systemClass;
    return cls;
  }

  // The cast is unchecked, so this is only for classes registered as enumClass; others hold
  // different class data or none.
  static EnumClassData* EnumData(Class* cls) { return static_cast<EnumClassData*>(cls->data); }
};

// A qualified name is split at its separators, and the name spaces it mentions are created on the
// way. The chain of parents must end at the module's public name space.
TEST_F(ClassRegistry, QualifiedNamesCreateTheirNameSpaces) {
  Class* window = Register(normalClass, "ovrin::gui::Window", "", 4);
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->name, "Window");
  EXPECT_STREQ(window->fullName, "ovrin::gui::Window");
  ASSERT_NE(window->nameSpace, nullptr);
  EXPECT_STREQ(window->nameSpace->name, "gui");
  EXPECT_STREQ(window->nameSpace->parent->name, "ovrin");
  EXPECT_EQ(window->nameSpace->parent->parent, &module->publicNameSpace);

  // The dot is a separator too, and both kinds reuse the existing name spaces.
  Class* button = Register(normalClass, "ovrin.gui.Button", "", 4);
  // Equal pointers, not just equal names: the second class must land in the very same name space
  // record.
  EXPECT_EQ(button->nameSpace, window->nameSpace);

  EXPECT_EQ(oSystem_FindClass(module, "ovrin::gui::Window"), window);
  EXPECT_EQ(oSystem_FindClass(module, "ovrin.gui::Button"), button);
  EXPECT_EQ(oSystem_FindClass(module, "Window"), window);        // depth first through the children
  EXPECT_EQ(oSystem_FindClass(module, "gui::Window"), nullptr);  // qualifiers start at the top
  EXPECT_EQ(oSystem_FindClass(module, "ovrin::gfx::Window"), nullptr);
}

// The class in "b" is registered first on purpose. Finding the one in "a" shows that the order of
// the keys decides, not the order of registration.
TEST_F(ClassRegistry, ShortLookupTakesTheFirstNameSpaceInKeyOrder) {
  Class* inB = Register(normalClass, "b::Shape", "", 4);
  Class* inA = Register(normalClass, "a::Shape", "", 4);
  EXPECT_NE(inA, inB);
  EXPECT_EQ(oSystem_FindClass(module, "Shape"), inA);
  EXPECT_EQ(oSystem_FindClass(module, "b::Shape"), inB);
}

// A name with nothing after its last separator, a null name and a null module are each refused, on
// registration as on lookup.
TEST_F(ClassRegistry, BadNamesGiveNull) {
  EXPECT_EQ(Register(normalClass, "ovrin::"), nullptr);
  EXPECT_EQ(Register(normalClass, "ovrin."), nullptr);
  // A refused name leaves no name space behind.
  EXPECT_EQ(module->publicNameSpace.nameSpaces.count, 0);
  EXPECT_EQ(Register(normalClass, nullptr), nullptr);
  EXPECT_EQ(oSystem_RegisterClass(normalClass, "Orphan", "", 4, 0, nullptr, nullptr, nullptr,
                                  publicAccess, publicAccess),
            nullptr);
  EXPECT_EQ(oSystem_FindClass(nullptr, "class"), nullptr);
  EXPECT_EQ(oSystem_FindClass(module, nullptr), nullptr);
  EXPECT_EQ(oSystem_FindClass(module, "ovrin::com::"), nullptr);
}

// What a repeated name leads to depends on the access it is registered with: public access prints
// an error and gives null, while base system access silently returns the existing record, even to
// another module.
TEST_F(ClassRegistry, RedefinitionPrintsAndGivesNullButSystemRegistrationGetsTheFirst) {
  Class* first = Register(normalClass, "ovrin::gfx::Display", "", 8);
  testing::internal::CaptureStdout();
  Class* again = Register(normalClass, "ovrin::gfx::Display", "", 8);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "error: Redefinition of class ovrin::gfx::Display\n");
  EXPECT_EQ(again, nullptr);
  // The refused attempt must not have replaced or removed the first class.
  EXPECT_EQ(oSystem_FindClass(module, "Display"), first);

  Class* system = oSystem_RegisterClass(structClass, "ovrin::com::Point", "", 8, 0, nullptr,
                                        nullptr, module, baseSystemAccess, publicAccess);
  testing::internal::CaptureStdout();
  Class* systemAgain =
      oSystem_RegisterClass(structClass, "ovrin::com::Point", "", 8, 0, nullptr, nullptr,
                            NewModule("second"), baseSystemAccess, publicAccess);
  fflush(stdout);
  // Empty output matters as much as the returned record: repeating a system registration is
  // normal, not an error.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(systemAgain, system);
}

// Each kind gets its default base from an empty base name, and its offset from where that base
// ends.
TEST_F(ClassRegistry, DefaultBasesAndLayouts) {
  Class* normal = Register(normalClass, "Thing", "", 8);
  EXPECT_EQ(normal->base, instanceRoot);
  // Instance takes the first 12 bytes, so the 8 bytes of the class run from 12 to 20.
  EXPECT_EQ(normal->offset, 12);
  EXPECT_EQ(normal->size, 20);
  EXPECT_EQ(normal->vTblSize, 10);  // the root type's slots, through Instance
  EXPECT_EQ(normal->memberID, 0);   // Instance's header took -3 to -1

  // Without the instance header the data starts at 0, and the size is just the 8 bytes asked for.
  Class* noHead = Register(noHeadClass, "Record", "", 8);
  EXPECT_EQ(noHead->base, classRoot);
  EXPECT_EQ(noHead->offset, 0);
  EXPECT_EQ(noHead->size, 8);

  Class* record = Register(structClass, "Pair", "", 8);
  EXPECT_EQ(record->base, structRoot);
  EXPECT_EQ(record->memberOffset, 0);
  EXPECT_EQ(record->size, 8);

  // Members of a derived struct continue behind the base's: 8 bytes of Pair plus 4 of its own make
  // 12.
  Class* derivedRecord = Register(structClass, "Triple", "Pair", 4);
  EXPECT_EQ(derivedRecord->base, record);
  EXPECT_EQ(derivedRecord->memberOffset, 8);
  EXPECT_EQ(derivedRecord->size, 12);

  // The size 4 given here is kept and computeSize is off, whereas the unit below, registered with
  // size 0, has it on.
  Class* bits = Register(bitClass, "Flags", "uint", 4);
  EXPECT_EQ(bits->base, classRoot);  // an integer base name stands for the default
  EXPECT_EQ(bits->size, 4);
  EXPECT_EQ(bits->computeSize, false);
  EXPECT_EQ(Register(unitClass, "Meters", "", 0)->computeSize, true);
}

// Covers the C type text a class gets from its kind and base. Rows with an integer base name take
// that name as their text, and the struct takes its short name, without the name space.
TEST_F(ClassRegistry, DataTypeTextFollowsTheKind) {
  // A null text means that the class must have none, as for the union.
  struct Case {
    ClassType type;
    const char* name;
    const char* baseName;
    const char* text;
  };
  const Case cases[] = {
      {normalClass, "N", "", "struct __ovrinNameSpace__ovrin__com__Instance"},
      {structClass, "ovrin::S", "", "S"},
      {bitClass, "B", "", "unsigned int"},
      {bitClass, "B16", "uint16", "uint16"},
      {unitClass, "U", "", "int"},
      {enumClass, "E", "", "int"},
      {enumClass, "E64", "uint64", "uint64"},
      {noHeadClass, "H", "", "void *"},
      {unionClass, "X", "", nullptr},
  };
  // The rows stay registered side by side in one module, so each needs a name of its own; a
  // repeated one would be refused as a redefinition.
  for (const Case& c : cases) {
    Class* cls = Register(c.type, c.name, c.baseName, 4);
    ASSERT_NE(cls, nullptr) << c.name;
    if (c.text)
      EXPECT_STREQ(cls->dataTypeString, c.text) << c.name;
    else
      EXPECT_EQ(cls->dataTypeString, nullptr) << c.name;
  }
  // A registered base that is not a system class passes its own text on.
  EXPECT_STREQ(Register(structClass, "ovrin::T", "ovrin::S", 4)->dataTypeString, "S");
}

// The kind asked for gives way to the base: a struct has no instance header, so the derived class
// cannot have one either. Its data follows the 8 bytes of Point, from 8 to 12, not from 12 to 16.
TEST_F(ClassRegistry, NormalClassOverAStructBecomesNoHead) {
  Class* point = Register(structClass, "Point", "", 8);
  Class* located = Register(normalClass, "Located", "Point", 4);
  EXPECT_EQ(located->type, noHeadClass);
  EXPECT_EQ(located->base, point);
  EXPECT_EQ(located->offset, 8);
  EXPECT_EQ(located->size, 12);
  EXPECT_STREQ(located->dataTypeString, "Point");
}

TEST_F(ClassRegistry, EnumerationBases) {
  // Present so that "uint16" names a real class below; the enumeration must still take enumRoot as
  // its base and use the integer only for its type text.
  Class* uint16 = RegisterSystemType("uint16");

  Class* color = Register(enumClass, "Color", "uint16", 4);
  EXPECT_EQ(color->base, enumRoot);
  EXPECT_STREQ(color->dataTypeString, "uint16");
  // Has to hold before EnumData reads the block as an EnumClassData.
  ASSERT_EQ(color->sizeClass, int(sizeof(EnumClassData)));
  EXPECT_EQ(EnumData(color)->largest, -1);
  EXPECT_NE(color->base, uint16);

  // An enumeration over an enumeration continues its values.
  EnumData(color)->largest = 5;
  // Copies the largest value at registration: the 5 set by hand above shows up here, and the text
  // "uint16" comes along through Color.
  Class* shade = Register(enumClass, "Shade", "Color", 4);
  EXPECT_EQ(shade->base, color);
  EXPECT_EQ(EnumData(shade)->largest, 5);
  EXPECT_STREQ(shade->dataTypeString, "uint16");

  // A base that is nothing known yet is held by a placeholder.
  Class* mood = Register(enumClass, "Mood", "Feeling", 4);
  // Until "Feeling" is registered there is neither a type text nor a value to continue, so the
  // text is null and the largest value stays at -1.
  ASSERT_NE(mood->base, nullptr);
  EXPECT_EQ(mood->base, oSystem_FindClass(module, "Feeling"));
  EXPECT_TRUE(mood->base->internalDecl);
  EXPECT_EQ(mood->dataTypeString, nullptr);
  EXPECT_EQ(EnumData(mood)->largest, -1);

  // Integer type names never make placeholders.
  Class* level = Register(enumClass, "Level", "unsigned char", 4);
  // The name has a space in it, and must still be recognized as an integer type and fall back to
  // enumRoot.
  EXPECT_EQ(level->base, enumRoot);
  EXPECT_EQ(oSystem_FindClass(module, "unsigned char"), nullptr);

  // A normal class over an enumeration is an enumeration.
  EXPECT_EQ(Register(normalClass, "Tone", "Color", 4)->type, enumClass);
}

// Shape (a slot, two members, class data) <- Base, registered after Derived
// and Leaf, which hang under a placeholder until then.
class LateBase : public ClassRegistry {
 protected:
  // Set anew by SetUp for each test. The record of "Base" has no field here; the tests reach it
  // through derived->base.
  Class* shape = nullptr;
  Class* derived = nullptr;
  Class* leaf = nullptr;
  Method* spin = nullptr;
  Method* roll = nullptr;

  // Only the addresses of these functions are used, to tell which one fills a slot.
  static bool DrawShape() { return false; }
  static bool DrawDerived() { return false; }
  static bool Spin() { return false; }
  static bool Roll() { return false; }

  // Stops short of registering "Base", which each test does in its own way. The fixture's SetUp
  // runs first, as it provides the module that the classes go into.
  void SetUp() override {
    ClassRegistry::SetUp();
    shape = Register(normalClass, "Shape", "", 8, 4);
    // Takes slot 10, the first one behind the ten of the root type. Derived cannot know of it yet,
    // and that is what later forces its slots to move.
    oClass_AddVirtualMethod(shape, "Draw", "void Draw()", FunctionAddress(DrawShape), publicAccess);
    oClass_AddDataMember(shape, "x", "int", 4, 4, publicAccess);
    oClass_AddDataMember(shape, "y", "int", 4, 4, publicAccess);
    *static_cast<int*>(shape->data) = 0x5A;

    // "Base" is unknown at this point, so a placeholder is created for it. The numbers written
    // into the class data of Shape and Derived are markers that show later whose bytes ended up
    // where.
    derived = Register(normalClass, "Derived", "Base", 8, 4);
    *static_cast<int*>(derived->data) = 0xD0;
    // Gets slot 10 for now, the same number as Shape's "Draw", because the placeholder hangs
    // directly under Instance.
    spin = oClass_AddVirtualMethod(derived, "Spin", "void Spin()", FunctionAddress(Spin),
                                   publicAccess);
    // Not known as virtual yet: kept as a normal method until the base arrives.
    oClass_AddMethod(derived, "Draw", nullptr, FunctionAddress(DrawDerived), publicAccess);
    oClass_AddDataMember(derived, "speed", "int", 4, 4, publicAccess);

    leaf = Register(normalClass, "Leaf", "Derived", 4);
    // Follows Spin in slot 11, and has to move along when Spin does.
    roll =
        oClass_AddVirtualMethod(leaf, "Roll", "void Roll()", FunctionAddress(Roll), publicAccess);
  }
};

// Records the state before the base arrives: the placeholder adds no data and no slots, so Derived
// is laid out as if it stood directly on Instance, 12 + 8 = 20.
TEST_F(LateBase, DerivedClassesHangUnderAPlaceholder) {
  Class* placeholder = derived->base;
  ASSERT_NE(placeholder, nullptr);
  EXPECT_TRUE(placeholder->internalDecl);
  EXPECT_STREQ(placeholder->name, "Base");
  EXPECT_EQ(placeholder->base, instanceRoot);
  EXPECT_EQ(derived->offset, 12);
  EXPECT_EQ(derived->size, 20);
  EXPECT_EQ(spin->vid, 10);
  EXPECT_EQ(roll->vid, 11);
}

// Completing the base has to reach the whole tree below it: instance offsets, class data, member
// ids and slots of Derived, and of Leaf beneath it.
TEST_F(LateBase, ArrivingBaseLaysTheDerivedClassesOutAgain) {
  Class* placeholder = derived->base;
  Class* base = Register(normalClass, "Base", "Shape", 4, 4);
  // The record must be the same one, because derived->base and other pointers to the placeholder
  // already refer to it.
  ASSERT_EQ(base, placeholder);  // the same record, completed
  EXPECT_FALSE(base->internalDecl);
  // Shape ends at 12 + 8 = 20, and the 4 bytes of Base reach 24, where Derived now begins.
  EXPECT_EQ(base->offset, 20);
  EXPECT_EQ(base->size, 24);

  // Instance data behind the base's.
  EXPECT_EQ(derived->offset, 24);
  EXPECT_EQ(derived->size, 32);
  EXPECT_EQ(leaf->offset, 32);
  EXPECT_EQ(leaf->size, 36);

  // Class data: the base's part first, the own part moved behind it.
  EXPECT_EQ(derived->offsetClass, 8);
  EXPECT_EQ(derived->sizeClass, 12);
  const int* data = static_cast<const int*>(derived->data);
  EXPECT_EQ(data[0], 0x5A);
  EXPECT_EQ(data[2], 0xD0);

  // Member ids continue the base's (Shape gave out two).
  EXPECT_EQ(derived->startMemberID, 2);
  DataMember* speed = oClass_FindDataMember(derived, "speed", module, nullptr, nullptr);
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->id, 2);

  // Slots: the base brought "Draw" at 10, so the derived slots move up and
  // the override kept aside fills the base's slot.
  EXPECT_EQ(derived->vTblSize, 12);
  EXPECT_EQ(spin->vid, 11);
  EXPECT_EQ(roll->vid, 12);
  EXPECT_EQ(derived->_vTbl[10], FunctionAddress(DrawDerived));
  EXPECT_EQ(derived->_vTbl[11], FunctionAddress(Spin));
  EXPECT_EQ(leaf->_vTbl[10], FunctionAddress(DrawDerived));
  EXPECT_EQ(leaf->_vTbl[11], FunctionAddress(Spin));
  EXPECT_EQ(leaf->_vTbl[12], FunctionAddress(Roll));
  // A lookup by name now leads to the virtual method declared by Shape, not to a separate method
  // of Derived.
  EXPECT_EQ(oClass_FindMethod(derived, "Draw", module)->_class, shape);
}

// The runtime's own order does this with BufferedFile, File and IOChannel.
TEST_F(LateBase, PlaceholderCompletedUnderAnotherPlaceholderIsARealClass) {
  // "Root" is not registered either, so completing one placeholder creates the next. The mark must
  // leave Base and sit only on the new one.
  Class* placeholder = derived->base;
  Class* base = Register(normalClass, "Base", "Root", 4);
  ASSERT_EQ(base, placeholder);
  EXPECT_FALSE(base->internalDecl);
  ASSERT_NE(base->base, nullptr);
  EXPECT_TRUE(base->base->internalDecl) << "only the base still to come is a placeholder";

  testing::internal::CaptureStdout();
  // A second registration tells a real class from a placeholder: it is refused here, where a
  // placeholder would have been completed once more.
  Class* again = Register(normalClass, "Base", "", 4);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error: Redefinition of class Base\n");
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(oSystem_FindClass(module, "Base"), base);
  EXPECT_EQ(derived->base, base);
}

TEST_F(ClassRegistry, CompletingAPlaceholderKeepsItsNameSpaceAlive) {
  // The name space "gfx" exists only because of the placeholder at this point.
  Class* derived = Register(normalClass, "Derived", "gfx::Base", 4);
  Class* placeholder = derived->base;
  // Taking the placeholder's link empties "gfx"; the class still goes there.
  Class* base = Register(normalClass, "gfx::Base", "", 4);
  EXPECT_EQ(base, placeholder);
  // Found by its full name, so the class is linked into a name space that the module can still
  // reach.
  EXPECT_EQ(oSystem_FindClass(module, "gfx::Base"), base);
  EXPECT_STREQ(base->nameSpace->name, "gfx");
  EXPECT_EQ(base->nameSpace->parent, &module->publicNameSpace);
}

TEST_F(ClassRegistry, PlaceholderLeftInTheApplicationIsTakenOver) {
  // A class of the application's own module names a base that another module brings later.
  Class* tool = oSystem_RegisterClass(normalClass, "Tool", "Hammer", 4, 0, nullptr, nullptr, app,
                                      publicAccess, publicAccess);
  // The placeholder sits in the application under the plain name "Hammer", while the class that
  // completes it comes from another module and is qualified.
  Class* placeholder = tool->base;
  ASSERT_TRUE(placeholder->internalDecl);
  // Completing the placeholder changes its full name and its module but not its address, so Tool
  // stays attached.
  Class* hammer = Register(normalClass, "ovrin::Hammer", "", 12);
  EXPECT_EQ(hammer, placeholder);
  EXPECT_STREQ(hammer->fullName, "ovrin::Hammer");
  EXPECT_EQ(hammer->module, module);
  EXPECT_EQ(oSystem_FindClass(app, "Hammer"), nullptr);  // its old link went away
  // Hammer takes 12 bytes of header and 12 of its own, which puts Tool's data at 24.
  EXPECT_EQ(tool->offset, 24);
}

TEST_F(ClassRegistry, ResizeMovesEveryDerivedClassBehind) {
  Class* shape = Register(normalClass, "Shape", "", 8);
  Class* circle = Register(normalClass, "Circle", "Shape", 8);
  Class* ring = Register(normalClass, "Ring", "Circle", 12);
  // The new size is the total, header included. Shape grows from 20 to 24, so everything below
  // moves by 4: Circle from 20..28 to 24..32, Ring from 28..40 to 32..44.
  oClass_Resize(shape, 24);
  EXPECT_EQ(shape->size, 24);
  EXPECT_EQ(circle->offset, 24);
  EXPECT_EQ(circle->size, 32);
  EXPECT_EQ(ring->offset, 32);
  EXPECT_EQ(ring->size, 44);
}

TEST_F(ClassRegistry, UnregisterFreesTheRecordAndDetachesItsRelatives) {
  Class* shape = Register(normalClass, "Shape", "", 8);
  // Counted with Shape already in place, so that only the blocks of Circle and Ring are measured.
  uint before = BlocksInUse();
  // Given class data here, and methods and a member below, so that unregistering has a block of
  // each sort to free.
  Class* circle = Register(normalClass, "Circle", "Shape", 8, 8);
  oClass_AddVirtualMethod(circle, "Grow", "void Grow()", nullptr, publicAccess);
  oClass_AddMethod(circle, "Area", "double Area()", nullptr, publicAccess);
  oClass_AddDataMember(circle, "radius", "int", 4, 4, publicAccess);
  Class* ring = Register(normalClass, "Ring", "Circle", 4);
  uint withRing = BlocksInUse();

  oClass_Unregister(circle);
  EXPECT_EQ(oSystem_FindClass(module, "Circle"), nullptr);
  // Ring loses its base and is not hung under Shape instead.
  EXPECT_EQ(ring->base, nullptr);
  EXPECT_EQ(shape->derivatives.count, 0);
  // Shape and Ring remain, and the list must still end correctly after an element is taken from
  // its middle.
  EXPECT_EQ(module->classes.count, 2);
  EXPECT_EQ(module->classes.last, ring);

  oClass_Unregister(ring);
  EXPECT_EQ(BlocksInUse(), before);
  // Guards the check above: if the count had never risen, returning to it would prove nothing.
  EXPECT_GT(withRing, before);
}

TEST_F(ClassRegistry, IsDerived) {
  Class* shape = Register(normalClass, "Shape", "", 8);
  Class* circle = Register(normalClass, "Circle", "Shape", 8);
  // Shares only its short name with the system's Instance, and stands in another name space.
  Class* lookalike = Register(normalClass, "my::Instance", "", 4);
  struct Case {
    Class* cls;
    Class* from;
    bool derived;
  };
  // A null class counts as derived from null alone, and a class counts as derived from itself.
  const Case cases[] = {
      {nullptr, nullptr, true},
      {circle, nullptr, false},
      {nullptr, shape, false},
      {circle, shape, true},
      {circle, circle, true},
      {shape, circle, false},
      {circle, classRoot, true},
      // A system class in the chain matches any class of its short name.
      {circle, lookalike, true},
      {lookalike, circle, false},
  };
  // The names go into the message, since the compared booleans would not tell which row failed.
  for (const Case& c : cases)
    EXPECT_EQ(oClass_IsDerived(c.cls, c.from), c.derived)
        << (c.cls ? c.cls->name : "null") << " from " << (c.from ? c.from->name : "null");
}

// Two filters are at work: the access of the class decides whether it can be seen from outside its
// module, and the access of each import decides how far a search goes on.
TEST_F(ClassRegistry, LookupThroughImportsSeesPublicNamesOnly) {
  Module* library = NewModule("library");
  Module* user = NewModule("user");
  Module* outer = NewModule("outer");
  Class* tool = Register(normalClass, "Tool", "", 4, 0, nullptr, nullptr, publicAccess, library);
  Register(normalClass, "Secret", "", 4, 0, nullptr, nullptr, privateAccess, library);
  // A private import still serves the importing module itself, but ends the search for anyone who
  // imports that module.
  Import(user, library, privateAccess);
  Import(outer, user, publicAccess);

  EXPECT_EQ(oSystem_FindClass(user, "Tool"), tool);
  EXPECT_EQ(oSystem_FindClass(user, "Secret"), nullptr);
  EXPECT_NE(oSystem_FindClass(library, "Secret"), nullptr);
  // Past the first level only public imports lead further.
  EXPECT_EQ(oSystem_FindClass(outer, "Tool"), nullptr);
  // The same library is imported again, now publicly, which opens the way from "outer" through
  // "user" to Tool.
  Import(user, library, publicAccess);
  EXPECT_EQ(oSystem_FindClass(outer, "Tool"), tool);
  // The system name space is seen from everywhere.
  EXPECT_EQ(oSystem_FindClass(outer, "class"), classRoot);
}

TEST_F(ClassRegistry, RuntimeRecordsAreRegisteredWithTheirLayouts) {
  RegisterModule_instance(module);
  Class* record = oSystem_FindClass(module, "ovrin::com::Class");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->type, noHeadClass);
  // The registered layout is compared with what the C++ compiler uses, since both describe the
  // same memory.
  EXPECT_EQ(record->size, int(sizeof(Class)));
  EXPECT_TRUE(record->fixed);
  EXPECT_TRUE(record->noExpansion);
  // Receives the member's offset within the whole class, which must equal the C++ one; otherwise
  // code going through the registered member would touch the wrong field.
  uint offset = 0;
  DataMember* conversions =
      oClass_FindDataMemberAndOffset(record, "conversions", &offset, module, nullptr, nullptr);
  ASSERT_NE(conversions, nullptr);
  EXPECT_EQ(offset, offsetof(Class, conversions));
  EXPECT_STREQ(conversions->dataTypeString, "ovrin::sys::List");

  EXPECT_EQ(oSystem_FindClass(module, "ovrin::com::NameSpace")->type, structClass);
  EXPECT_EQ(oSystem_FindClass(module, "ovrin::com::ClassType")->type, enumClass);
  EXPECT_EQ(oSystem_FindClass(module, "ovrin::com::unichar")->type, unitClass);
  // The allocator's inner records stay private to the module that registered them.
  Module* other = NewModule("other");
  EXPECT_NE(oSystem_FindClass(module, "ovrin::com::MemPart"), nullptr);
  EXPECT_EQ(oSystem_FindClass(other, "ovrin::com::MemPart"), nullptr);

  // A second module of the application gets the system records back.
  RegisterModule_instance(other);
  EXPECT_EQ(oSystem_FindClass(other, "ovrin::com::Class"), record);
  EXPECT_NE(oSystem_FindClass(other, "ovrin::com::MemPart"), nullptr);
}

// Built and taken down around nothing: the fixture itself must not leak, or
// no test could check its own frees.
struct BareRuntime : RuntimeFixture {
  // Needed because the test body is pure virtual in the test library, and a class without one
  // could not be created as a local object. The using lines then make the fixture's members
  // callable from outside.
  void TestBody() override {}
  using RuntimeFixture::BlocksInUse;
  using RuntimeFixture::SetUp;
  using RuntimeFixture::TearDown;
};

// Deliberately a plain test without the fixture, so that no other runtime is set up around the
// counts.
TEST(RuntimeFixtureItself, TearsDownToWhatItFound) {
  uint before = BareRuntime::BlocksInUse();
  {
    // Lives in an inner block, so that its destructor has also run before the blocks are counted
    // again.
    BareRuntime runtime;
    runtime.SetUp();
    runtime.TearDown();
  }
  EXPECT_EQ(BareRuntime::BlocksInUse(), before);
}

}  // namespace
