// Methods and virtual slots: numbering, inheritance by copy, slots opened in
// derived classes, overrides and how far they reach, lookups across modules,
// per-instance tables, and the registration and call idioms.
#include <cstring>
#include <functional>

#include "com/registration.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using ovrin::test::RuntimeFixture;

namespace {

bool BodyA() { return false; }
bool BodyB() { return false; }
bool BodyC() { return false; }
bool BodyD() { return false; }

void* A = FunctionAddress(BodyA);
void* B = FunctionAddress(BodyB);
void* C = FunctionAddress(BodyC);
void* D = FunctionAddress(BodyD);
void* Default = FunctionAddress(DefaultFunction);

class Methods : public RuntimeFixture {
 protected:
  Method* Virtual(Class* cls, const char* name, void* body = nullptr,
                  AccessMode mode = publicAccess) {
    return oClass_AddVirtualMethod(cls, name, "bool()", body, mode);
  }
};

TEST_F(Methods, SlotsAreNumberedAfterTheInheritedOnes) {
  Class* base = Register(normalClass, "Base", "", 4);
  Method* draw = Virtual(base, "Draw", A);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->vid, 10);
  EXPECT_EQ(draw->type, virtualMethod);
  EXPECT_EQ(draw->_class, base);
  EXPECT_STREQ(draw->dataTypeString, "bool()");
  EXPECT_EQ(base->vTblSize, 11);
  EXPECT_EQ(base->_vTbl[10], A);

  // A class registered later starts from its own copy of the base's table.
  Class* derived = Register(normalClass, "Derived", "Base", 4);
  EXPECT_EQ(derived->vTblSize, 11);
  EXPECT_NE(derived->_vTbl, base->_vTbl);
  EXPECT_EQ(derived->_vTbl[10], A);
  EXPECT_EQ(Virtual(derived, "Move")->vid, 11);

  EXPECT_EQ(oClass_AddVirtualMethod(nullptr, "X", nullptr, nullptr, publicAccess), nullptr);
  EXPECT_EQ(oClass_AddVirtualMethod(base, nullptr, nullptr, nullptr, publicAccess), nullptr);
}

TEST_F(Methods, SlotWithoutBodyRunsTheDefaultAndReturnsTrue) {
  Class* cls = Register(normalClass, "Pinger", "", 4);
  Virtual(cls, "Ping");
  VirtualSlot<bool(Instance*, int, double)> ping;
  ping.Resolve(cls, "Ping", module);
  EXPECT_EQ(ping.vid, 10);
  Instance* pinger = static_cast<Instance*>(oInstance_New(cls));
  EXPECT_TRUE(ping(pinger, 7, 2.5));  // the arguments are ignored
  EXPECT_EQ(cls->_vTbl[ping.vid], Default);
  oInstance_Delete(pinger);
}

TEST_F(Methods, RedeclaringAVirtualMethodFillsOnlyThisClassesSlot) {
  Class* base = Register(normalClass, "Base", "", 4);
  Method* draw = Virtual(base, "Draw", A);
  Class* derived = Register(normalClass, "Derived", "Base", 4);
  Class* leaf = Register(normalClass, "Leaf", "Derived", 4);
  EXPECT_EQ(Virtual(derived, "Draw", B), draw);
  EXPECT_EQ(derived->_vTbl[10], B);
  EXPECT_EQ(base->_vTbl[10], A);
  EXPECT_EQ(leaf->_vTbl[10], A);
  EXPECT_EQ(derived->vTblSize, 11);

  // A normal method of that name is returned as it is.
  Method* area = oClass_AddMethod(base, "Area", "int()", C, publicAccess);
  EXPECT_EQ(Virtual(derived, "Area", D), area);
  EXPECT_EQ(area->type, normalMethod);
}

TEST_F(Methods, BaseGainingASlotShiftsTheDerivedSlots) {
  Class* base = Register(normalClass, "Base", "", 4);
  Virtual(base, "Draw", A);
  Class* derived = Register(normalClass, "Derived", "Base", 4);
  Method* grow = Virtual(derived, "Grow", B);
  // Registered as a plain method before the base declares it virtual.
  oClass_AddMethod(derived, "Hide", nullptr, D, publicAccess);
  Class* leaf = Register(normalClass, "Leaf", "Derived", 4);
  Method* roll = Virtual(leaf, "Roll", C);

  Method* hide = Virtual(base, "Hide", A);
  EXPECT_EQ(hide->vid, 11);
  EXPECT_EQ(derived->vTblSize, 13);
  EXPECT_EQ(grow->vid, 12);
  EXPECT_EQ(derived->_vTbl[11], D);  // the derived class's own body took the slot
  EXPECT_EQ(derived->_vTbl[12], B);
  EXPECT_EQ(oClass_FindMethod(derived, "Hide", module), hide);  // the plain record is gone

  EXPECT_EQ(leaf->vTblSize, 14);
  EXPECT_EQ(roll->vid, 13);
  EXPECT_EQ(leaf->_vTbl[11], D);  // inherited from the derived class, not the base
  EXPECT_EQ(leaf->_vTbl[12], B);
  EXPECT_EQ(leaf->_vTbl[13], C);
}

TEST_F(Methods, OverrideReachesDescendantsThatStillShareTheOldBody) {
  Class* base = Register(normalClass, "Base", "", 4);
  Method* draw = Virtual(base, "Draw", A);
  Class* derived = Register(normalClass, "Derived", "Base", 4);
  Class* leaf = Register(normalClass, "Leaf", "Derived", 4);
  Class* sibling = Register(normalClass, "Sibling", "Base", 4);

  EXPECT_EQ(oClass_AddMethod(derived, "Draw", nullptr, B, publicAccess), draw);
  EXPECT_EQ(derived->_vTbl[10], B);
  EXPECT_EQ(leaf->_vTbl[10], B);
  EXPECT_EQ(base->_vTbl[10], A);
  EXPECT_EQ(sibling->_vTbl[10], A);

  // The derived class changed its entry, so a new base body stops there.
  oClass_AddMethod(base, "Draw", nullptr, C, publicAccess);
  EXPECT_EQ(base->_vTbl[10], C);
  EXPECT_EQ(sibling->_vTbl[10], C);
  EXPECT_EQ(derived->_vTbl[10], B);
  EXPECT_EQ(leaf->_vTbl[10], B);

  // An override without a body installs the default one.
  oClass_AddMethod(leaf, "Draw", nullptr, nullptr, publicAccess);
  EXPECT_EQ(leaf->_vTbl[10], Default);
}

TEST_F(Methods, NormalMethodsHideTheBasesAndRefuseDuplicates) {
  Class* base = Register(normalClass, "Base", "", 4);
  Class* derived = Register(normalClass, "Derived", "Base", 4);
  Method* baseArea = oClass_AddMethod(base, "Area", "int()", A, publicAccess);
  Method* area = oClass_AddMethod(derived, "Area", "int()", B, publicAccess);
  ASSERT_NE(area, nullptr);
  EXPECT_NE(area, baseArea);
  EXPECT_EQ(area->type, normalMethod);
  EXPECT_EQ(oClass_AddMethod(derived, "Area", "int()", C, publicAccess), nullptr);
  EXPECT_EQ(oClass_FindMethod(derived, "Area", module), area);
  EXPECT_EQ(oClass_AddMethod(nullptr, "Area", nullptr, A, publicAccess), nullptr);
}

TEST_F(Methods, SlotBeyondTheTableIsReportedAndNotWritten) {
  Class* base = Register(normalClass, "Base", "", 4);
  Virtual(base, "Draw", A);
  Class* derived = Register(normalClass, "Derived", "Base", 4);
  derived->vTblSize = 10;  // a table that never received the base's slot
  testing::internal::CaptureStdout();
  oClass_AddMethod(derived, "Draw", nullptr, B, publicAccess);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error");
  EXPECT_EQ(derived->_vTbl[10], A);
  derived->vTblSize = 11;
}

TEST_F(Methods, FindMethodRespectsAccessAcrossModules) {
  Module* library = NewModule("library");
  Class* tool = Register(normalClass, "Tool", "", 4, 0, nullptr, nullptr, publicAccess, library);
  Method* secret = oClass_AddMethod(tool, "Secret", "void()", A, privateAccess);
  Method* use = Virtual(tool, "Use", A);
  EXPECT_EQ(oClass_FindMethod(tool, "Secret", module), nullptr);
  EXPECT_EQ(oClass_FindMethod(tool, "Secret", library), secret);

  // A body registered without declaration sends the search on to the one
  // that has it; an override of a slot makes no record at all.
  Import(module, library, publicAccess);
  Class* hammer = Register(normalClass, "Hammer", "Tool", 4);
  ASSERT_EQ(hammer->base, tool);
  Method* grip = oClass_AddMethod(tool, "Grip", "void Grip()", A, publicAccess);
  Method* ownGrip = oClass_AddMethod(hammer, "Grip", nullptr, B, publicAccess);
  EXPECT_NE(ownGrip, grip);
  EXPECT_EQ(oClass_FindMethod(hammer, "Grip", module), grip);
  EXPECT_EQ(oClass_AddMethod(hammer, "Use", nullptr, B, publicAccess), use);
  EXPECT_EQ(oClass_FindMethod(hammer, "Use", module), use);
  EXPECT_EQ(oClass_FindMethod(hammer, "Secret", module), nullptr);
  EXPECT_EQ(oClass_FindMethod(hammer, "Missing", module), nullptr);
  EXPECT_EQ(oClass_FindMethod(nullptr, "Use", module), nullptr);

  // Private inheritance hides the base from other modules only.
  Class* wrench = oSystem_RegisterClass(normalClass, "Wrench", "Tool", 4, 0, nullptr, nullptr,
                                        library, publicAccess, privateAccess);
  EXPECT_EQ(oClass_FindMethod(wrench, "Use", module), nullptr);
  EXPECT_EQ(oClass_FindMethod(wrench, "Use", library), use);
}

TEST_F(Methods, InstanceOverrideGetsItsOwnTableOnce) {
  Class* cls = Register(normalClass, "Widget", "", 4);
  Method* draw = Virtual(cls, "Draw", A);
  Virtual(cls, "Hide", A);
  uint before = BlocksInUse();
  Instance* one = static_cast<Instance*>(oInstance_New(cls));
  Instance* other = static_cast<Instance*>(oInstance_New(cls));

  oInstance_SetMethod(one, "Draw", B);
  void** ownTable = one->_vTbl;
  EXPECT_NE(ownTable, cls->_vTbl);
  EXPECT_EQ(ownTable[draw->vid], B);
  EXPECT_EQ(ownTable[11], A);
  EXPECT_EQ(cls->_vTbl[draw->vid], A);
  EXPECT_EQ(other->_vTbl, cls->_vTbl);

  oInstance_SetMethod(one, "Hide", nullptr);
  EXPECT_EQ(one->_vTbl, ownTable);
  EXPECT_EQ(ownTable[11], Default);

  oInstance_SetMethod(one, "NoSuchMethod", C);  // nothing to override
  oInstance_SetMethod(nullptr, "Draw", C);
  EXPECT_EQ(one->_vTbl, ownTable);

  oInstance_Delete(one);
  oInstance_Delete(other);
  EXPECT_EQ(BlocksInUse(), before);
  EXPECT_EQ(cls->_vTbl[draw->vid], A);
}

TEST_F(Methods, InstanceWithoutTableGetsOneRatherThanAWriteThroughNull) {
  // The application object has no table until it evolves.
  oInstance_SetMethod(app, "Main", A);
  ASSERT_NE(app->_vTbl, nullptr);
  EXPECT_EQ(app->_vTbl[12], A);
  EXPECT_EQ(applicationClass->_vTbl[12], Default);
  FreeOwnTable(app);
  EXPECT_EQ(app->_vTbl, nullptr);
}

// A class gains slots after an instance took a table of its own: the copy
// opens them where the class does, so that each slot number names the same
// slot in both and a number the class accepts never reads past the copy.
TEST_F(Methods, AnInstancesOwnTableOpensTheSlotsItsClassGainsLater) {
  struct Growth {
    const char* how;
    std::function<Class*()> declare;  // the class instantiated, with a slot "Grow"
    std::function<void(Class*)> grow;
  };
  const Growth growths[] = {
      {"a slot of its own at the end",
       [&] {
         Class* cls = Register(normalClass, "Widget", "", 4);
         Virtual(cls, "Grow", B);
         return cls;
       },
       [&](Class* cls) { Virtual(cls, "Spin", C); }},
      {"a slot of the base, before the class's own",
       [&] {
         Register(normalClass, "Shape", "", 4);
         Class* cls = Register(normalClass, "Ball", "Shape", 4);
         Virtual(cls, "Grow", B);
         return cls;
       },
       [&](Class* cls) { Virtual(cls->base, "Hide", C); }},
      {"the slots of a base that was a placeholder",
       [&] {
         Class* cls = Register(normalClass, "Tile", "Pending", 4);
         Virtual(cls, "Grow", B);
         return cls;
       },
       [&](Class*) {
         Class* shape = Register(normalClass, "Outline", "", 4);
         Virtual(shape, "Draw", C);
         Virtual(shape, "Fill", A);
         Register(normalClass, "Pending", "Outline", 4);
       }},
  };
  for (const Growth& growth : growths) {
    Class* cls = growth.declare();
    Instance* instance = static_cast<Instance*>(oInstance_New(cls));
    oInstance_SetMethod(instance, "Grow", D);
    int before = cls->vTblSize;
    growth.grow(cls);
    ASSERT_GT(cls->vTblSize, before) << growth.how;
    int grown = oClass_FindMethod(cls, "Grow", module)->vid;
    // Slot 0 is refused by number; every other is reached through the copy.
    for (int vid = 1; vid < cls->vTblSize; vid++) {
      NumberedSlot<bool(Instance*)> slot{vid};
      EXPECT_EQ(FunctionAddress(slot.Entry(instance)), vid == grown ? D : cls->_vTbl[vid])
          << growth.how << ", slot " << vid;
    }

    // Still the instance's own: deleting it gives back the grown table.
    uint held = BlocksInUse();
    oInstance_Delete(instance);
    EXPECT_EQ(BlocksInUse(), held - 3) << growth.how << ": the instance, its table, the record";
  }
}

// A class whose live table was replaced (as a skin does) while instances
// made earlier still run on the registered one: that table is shared, never
// the instance's to write into or to free.
class SharedTable : public Methods {
 protected:
  Class* cls = nullptr;
  Method* draw = nullptr;
  void** registered = nullptr;
  void** live = nullptr;

  void SetUp() override {
    Methods::SetUp();
    cls = Register(normalClass, "Widget", "", 4);
    draw = Virtual(cls, "Draw", A);
    registered = cls->_vTbl;
  }
  void TearDown() override {
    cls->_vTbl = registered;
    oSystem_Delete(live);
    Methods::TearDown();
  }
  // The class runs a copy of its table from now on, with `body` in Draw.
  void ReplaceLiveTable(void* body) {
    live = static_cast<void**>(oSystem_New(cls->vTblSize * sizeof(void*)));
    memcpy(live, registered, cls->vTblSize * sizeof(void*));
    live[draw->vid] = body;
    cls->_vTbl = live;
  }
};

TEST_F(SharedTable, AnOverrideLeavesTheRegisteredTableUntouched) {
  Instance* early = static_cast<Instance*>(oInstance_New(cls));
  ReplaceLiveTable(C);
  ASSERT_EQ(early->_vTbl, registered);
  Instance* later = static_cast<Instance*>(oInstance_New(cls));

  oInstance_SetMethod(early, "Draw", B);
  EXPECT_EQ(registered[draw->vid], A);
  EXPECT_EQ(live[draw->vid], C);
  ASSERT_NE(early->_vTbl, registered);
  ASSERT_NE(early->_vTbl, live);
  EXPECT_EQ(early->_vTbl[draw->vid], B);
  // The copy starts from the entries the instance ran, not the class's live ones.
  EXPECT_EQ(early->_vTbl[0], registered[0]);

  void** own = early->_vTbl;
  oInstance_SetMethod(early, "Draw", D);
  EXPECT_EQ(early->_vTbl, own);
  EXPECT_EQ(own[draw->vid], D);
  EXPECT_EQ(later->_vTbl, live);

  oInstance_Delete(early);
  oInstance_Delete(later);
}

TEST_F(SharedTable, DeletingAnInstanceFreesOnlyItsOwnTable) {
  Instance* early = static_cast<Instance*>(oInstance_New(cls));
  ReplaceLiveTable(C);
  uint before = BlocksInUse();
  oInstance_Delete(early);
  EXPECT_EQ(BlocksInUse(), before - 1);  // the instance; both tables stay
  EXPECT_EQ(registered[draw->vid], A);

  // An instance that took a table of its own gives back exactly that one.
  Instance* own = static_cast<Instance*>(oInstance_New(cls));
  before = BlocksInUse();
  oInstance_SetMethod(own, "Draw", B);
  oInstance_Delete(own);
  EXPECT_EQ(BlocksInUse(), before - 1);
  EXPECT_EQ(live[draw->vid], C);
}

// What the last notification body saw.
struct Notified {
  const char* body;
  Instance* master;
  Instance* slave;
  int value;
} notified;

void ClassWideNotify(Instance* master, Instance* slave, int value) {
  notified = {"class", master, slave, value};
}
void OwnNotify(Instance* master, Instance* slave, int value) {
  notified = {"own", master, slave, value};
}

TEST_F(Methods, ANotificationRunsTheSlavesOwnEntryWithTheMasterFirst) {
  Class* cls = Register(normalClass, "Control", "", 4);
  VirtualSlot<void(Instance*, Instance*, int)> notifyClicked;
  notifyClicked.vid =
      oClass_AddVirtualMethod(cls, "NotifyClicked", "void()", FunctionAddress(ClassWideNotify),
                              publicAccess)->vid;
  Instance* master = static_cast<Instance*>(oInstance_New(cls));
  Instance* slave = static_cast<Instance*>(oInstance_New(cls));
  oInstance_SetMethod(slave, "NotifyClicked", FunctionAddress(OwnNotify));

  Notify(notifyClicked, master, slave, 7);
  EXPECT_STREQ(notified.body, "own");
  EXPECT_EQ(notified.master, master);
  EXPECT_EQ(notified.slave, slave);
  EXPECT_EQ(notified.value, 7);
  // The other way round the slave's table is the class's.
  Notify(notifyClicked, slave, master, 8);
  EXPECT_STREQ(notified.body, "class");
  EXPECT_EQ(notified.master, slave);
  EXPECT_EQ(notified.value, 8);

  oInstance_Delete(master);
  oInstance_Delete(slave);
}

// A slot list of the kind a file monitor has: one slot typed by its object,
// one handing its body the owner's pointer untyped.
#define PROBE_SLOTS(SLOT)                                         \
  SLOT(Ping, "bool Ping(int times)", bool(Instance*, int))        \
  SLOT(Deliver, "bool any_object::Deliver(int value)", bool(void*, int))
OVRIN_VALUE_SLOT_BODIES(ProbeBodies, PROBE_SLOTS)

bool PingOnce(Instance*, int times) { return times == 1; }
bool AddToCounter(int* counter, int value) {
  *counter += value;
  return true;
}

using DeliverBody = ValueSlotBody<bool(void*, int)>;
using CompareBody = ValueSlotBody<int(Class*, const void*, const void*)>;

// What a body must agree on with its slot: the result, the count and each
// parameter; only an untyped pointer may be named more precisely.
static_assert(std::is_assignable_v<DeliverBody&, bool (*)(int*, int)>);
static_assert(std::is_assignable_v<DeliverBody&, bool (*)(const Instance*, int)>);
static_assert(std::is_assignable_v<DeliverBody&, bool (*)(void*, int)>);
static_assert(!std::is_assignable_v<DeliverBody&, void (*)(int*, int)>, "another result");
static_assert(!std::is_assignable_v<DeliverBody&, bool (*)(int*)>, "one parameter short");
static_assert(!std::is_assignable_v<DeliverBody&, bool (*)(int*, int, int)>, "one too many");
static_assert(!std::is_assignable_v<DeliverBody&, bool (*)(int*, double)>, "a typed one differs");
static_assert(!std::is_assignable_v<DeliverBody&, bool (*)(int, int)>, "no pointer");
static_assert(!std::is_assignable_v<DeliverBody&, bool (*)(void (*)(), int)>, "a function");
static_assert(std::is_assignable_v<CompareBody&, int (*)(Class*, const int*, Class*)>);
static_assert(!std::is_assignable_v<CompareBody&, int (*)(Module*, const int*, const int*)>,
              "the type comes first as it is");

TEST_F(Methods, FillingAnInstanceWritesItsOwnTableOnceAndLeavesTheClassAlone) {
  Class* cls = Register(normalClass, "Probe", "", 4);
  ClassRegistration{cls}.DeclareSlots(ProbeBodies{});
  VirtualSlot<bool(Instance*, int)> ping;
  VirtualSlot<bool(void*, int)> deliver;
  ping.Resolve(cls, "Ping", module);
  deliver.Resolve(cls, "Deliver", module);
  ASSERT_EQ(ping.vid, 10);
  ASSERT_EQ(deliver.vid, 11);
  uint before = BlocksInUse();
  Instance* bound = static_cast<Instance*>(oInstance_New(cls));
  Instance* other = static_cast<Instance*>(oInstance_New(cls));

  ProbeBodies deliverOnly;
  deliverOnly.Deliver = AddToCounter;
  FillInstance(bound, deliverOnly);
  void** own = bound->_vTbl;
  ASSERT_NE(own, cls->_vTbl);
  int counter = 0;
  EXPECT_TRUE(deliver.Entry(own)(&counter, 5));
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(own[ping.vid], Default);  // left null: the class's body
  EXPECT_EQ(cls->_vTbl[deliver.vid], Default);
  EXPECT_EQ(other->_vTbl, cls->_vTbl);

  ProbeBodies pingOnly;
  pingOnly.Ping = PingOnce;
  FillInstance(bound, pingOnly);
  EXPECT_EQ(bound->_vTbl, own);
  EXPECT_FALSE(ping(bound, 2));
  EXPECT_TRUE(ping(bound, 1));
  EXPECT_EQ(own[deliver.vid], FunctionAddress(AddToCounter));
  FillInstance(nullptr, pingOnly);

  oInstance_Delete(bound);
  oInstance_Delete(other);
  EXPECT_EQ(BlocksInUse(), before);
}

// A class re-laid out for a reason that brings no slots (a base growing a
// watcher list) keeps its table: no slot is opened, no override is lost.
TEST_F(Methods, RelayoutWithoutNewSlotsKeepsTheTable) {
  Class* shape = Register(normalClass, "Shape", "", 4);
  Virtual(shape, "Draw", A);
  Class* base = Register(normalClass, "Base", "Shape", 4);
  Class* derived = Register(normalClass, "Derived", "Base", 4);
  oClass_AddMethod(derived, "Draw", nullptr, B, publicAccess);
  oClass_AddMethod(derived, "OnFree", nullptr, C, publicAccess);
  Method* spin = Virtual(derived, "Spin", D);

  RelayoutDerivatives(base, base);
  EXPECT_EQ(derived->vTblSize, 12);
  EXPECT_EQ(spin->vid, 11);
  EXPECT_EQ(derived->_vTbl[3], C);
  EXPECT_EQ(derived->_vTbl[10], B);
  EXPECT_EQ(derived->_vTbl[11], D);
}

// Overrides of the root's slots made while the base was a placeholder stay;
// slots the class left alone take the completed base's bodies.
TEST_F(Methods, CompletedPlaceholderKeepsOverridesAndBringsTheBasesBodies) {
  Class* shape = Register(normalClass, "Shape", "", 4);
  Virtual(shape, "Draw", A);
  oClass_AddMethod(shape, "OnCompare", nullptr, B, publicAccess);
  Class* derived = Register(normalClass, "Derived", "Base", 4);
  oClass_AddMethod(derived, "OnFree", nullptr, C, publicAccess);

  Register(normalClass, "Base", "Shape", 4);
  EXPECT_EQ(derived->vTblSize, 11);
  EXPECT_EQ(derived->_vTbl[1], B);   // OnCompare, from the base
  EXPECT_EQ(derived->_vTbl[3], C);   // OnFree, its own
  EXPECT_EQ(derived->_vTbl[10], A);  // Draw, the slot just opened
}

struct Counter : Instance {
  int value;
  bool Add(int by) {
    value += by;
    return value > 10;
  }
};

VirtualSlot<bool(Counter*, int)> counter_Add;

TEST_F(Methods, RegistrationAndCallIdioms) {
  Class* counterClass = nullptr;
  ClassRegistration counter =
      DeclareClass<Counter>(&counterClass, "ovrin::test::Counter", "", module);
  ASSERT_NE(counterClass, nullptr);
  EXPECT_EQ(counter.cls, counterClass);
  counter.VirtualMethod("Add", "bool Add(int by)", MethodThunk<&Counter::Add>::Call);
  counter.VirtualMethod("Reset", "void Reset()", nullptr);
  counter.Method("Peek", "int Peek()", nullptr);

  counter_Add.Resolve(counterClass, "Add", module);
  EXPECT_EQ(counter_Add.vid, 10);
  Counter* instance = static_cast<Counter*>(oInstance_New(counterClass));
  EXPECT_FALSE(counter_Add(instance, 4));
  EXPECT_TRUE(counter_Add(instance, 7));
  EXPECT_EQ(instance->value, 11);
  oInstance_Delete(instance);

  // The class-level form passes its arguments as they are.
  Counter onStack{};
  EXPECT_FALSE(counter_Add.OfClass(counterClass, &onStack, 3));
  EXPECT_EQ(onStack.value, 3);

  // A redefinition gives a null class, on which registrations do nothing.
  Class* again = counterClass;
  testing::internal::CaptureStdout();
  ClassRegistration twice =
      DeclareClass<Counter>(&again, "ovrin::test::Counter", "", module);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(twice.cls, nullptr);
  EXPECT_EQ(again, counterClass);
  EXPECT_EQ(twice.VirtualMethod("Add", "bool()", nullptr), nullptr);
  EXPECT_EQ(twice.Override("Add", nullptr), nullptr);

  VirtualSlot<bool(Counter*, int)> missing;
  missing.Resolve(counterClass, "NoSuchMethod", module);
  EXPECT_EQ(missing.vid, 0);
}

TEST_F(Methods, ClassGlobalIsStoredOnlyForTheProgramsApplication) {
  Application other{};
  InitNameSpace(&other.systemNameSpace);
  Module* foreign = NewModule("foreign");
  foreign->application = &other;
  Class* global = nullptr;
  ClassRegistration registered =
      DeclareClass<Counter>(&global, "Foreign", "", foreign);
  EXPECT_NE(registered.cls, nullptr);
  EXPECT_EQ(global, nullptr);

  runtimeModule = nullptr;
  DeclareClass<Counter>(&global, "Orphan", "", module);
  EXPECT_EQ(global, nullptr);
  runtimeModule = module;
}

}  // namespace
