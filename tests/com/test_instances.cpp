// Instances: construction base first and its undoing, deletion, reference
// counts, class counts, and evolving an object into a derived class in place.
#include <cstring>
#include <string>

#include "tests/support/runtime_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using ovrin::test::RuntimeFixture;

namespace {

// Log shared by the callbacks below: a constructor appends its level's letter, a destructor a
// tilde and the letter. "AB~B~A" thus means that A and B were entered and then undone in reverse.
std::string trace;
// Read when a constructor runs, not when its class is registered, so a test can make a level fail
// after SetUp has registered the classes.
bool failIn[3];

// The runtime passes a callback just the instance, so each level needs a function of its own to
// know its letter. The letter is logged before the result is returned, which lets a failing
// constructor show up in the trace too.
template <int Level>
bool Construct(void* instance) {
  trace += char('A' + Level);
  return !failIn[Level];
}

template <int Level>
void Destruct(void* instance) {
  trace += '~';
  trace += char('A' + Level);
}

class Instances : public RuntimeFixture {
 protected:
  Class* a = nullptr;
  Class* b = nullptr;
  Class* c = nullptr;

  // Builds the chain C, B, A, whose classes add 4, 8 and 4 bytes of their own. Trace and failure
  // flags are globals, so they are reset here to keep one test from influencing the next.
  void SetUp() override {
    RuntimeFixture::SetUp();
    trace.clear();
    failIn[0] = failIn[1] = failIn[2] = false;
    a = Register(normalClass, "A", "", 4, 0, Construct<0>, Destruct<0>);
    b = Register(normalClass, "B", "A", 8, 0, Construct<1>, Destruct<1>);
    c = Register(normalClass, "C", "B", 4, 0, Construct<2>, Destruct<2>);
  }

  Instance* New(Class* cls) { return static_cast<Instance*>(oInstance_New(cls)); }
};

TEST_F(Instances, ConstructionRunsTheChainBaseFirst) {
  Instance* instance = New(c);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(trace, "ABC");
  EXPECT_EQ(instance->_class, c);
  EXPECT_EQ(instance->_vTbl, c->_vTbl);
  EXPECT_EQ(instance->_refCount, 0);
  // One instance of C counts at each class of its chain, not just at C.
  EXPECT_EQ(a->count, 1);
  EXPECT_EQ(b->count, 1);
  EXPECT_EQ(c->count, 1);
  // The constructors here write nothing into the object, so zeros behind the header must come from
  // the allocation. The class size includes the header, hence the subtraction in the loop.
  const byte* data = reinterpret_cast<const byte*>(instance) + sizeof(Instance);
  for (int i = 0; i < c->size - int(sizeof(Instance)); i++) ASSERT_EQ(data[i], 0) << i;
  oInstance_Delete(instance);
  EXPECT_EQ(oInstance_New(nullptr), nullptr);
}

TEST_F(Instances, FailingConstructorUndoesExactlyTheLevelsBuilt) {
  // Taken after SetUp has registered the classes, so the comparison at the end covers just what
  // creating the instance allocated.
  uint before = BlocksInUse();
  failIn[1] = true;
  EXPECT_EQ(New(c), nullptr);
  // The failing level's destructor runs too; the level above it never started.
  EXPECT_EQ(trace, "AB~B~A");
  // Nothing lives, so nothing stays counted.
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(b->count, 0);
  EXPECT_EQ(c->count, 0);
  EXPECT_EQ(BlocksInUse(), before);
}

TEST_F(Instances, DeletionRunsTheDestructorsMostDerivedFirst) {
  uint before = BlocksInUse();
  Instance* instance = New(c);
  trace.clear();
  oInstance_Delete(instance);
  EXPECT_EQ(trace, "~C~B~A");
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(c->count, 0);
  EXPECT_EQ(BlocksInUse(), before);
  oInstance_Delete(nullptr);
}

TEST_F(Instances, ReferenceCounts) {
  Instance* held = New(b);
  oInstance_IncRef(held);
  oInstance_IncRef(held);
  EXPECT_EQ(held->_refCount, 2);
  oInstance_DecRef(held);
  EXPECT_EQ(held->_refCount, 1);
  trace.clear();
  oInstance_DecRef(held);
  EXPECT_EQ(trace, "~B~A");

  // A fresh instance is owned by nobody: one release deletes it.
  New(a);
  Instance* fresh = New(a);
  trace.clear();
  oInstance_DecRef(fresh);
  EXPECT_EQ(trace, "~A");
  // The instance that remains is the one created just before fresh; held and fresh are both gone
  // by now.
  EXPECT_EQ(a->count, 1);

  oInstance_IncRef(nullptr);
  oInstance_DecRef(nullptr);
}

// The snapshot precedes the registration, so the final comparison requires the class's own blocks
// to be released along with its last instance. Clearing the module and name space pointers stands
// in for the unloading.
TEST_F(Instances, LastInstanceOfAnUnloadedClassUnregistersIt) {
  uint before = BlocksInUse();
  Class* orphan = Register(normalClass, "Orphan", "", 4);
  Instance* instance = New(orphan);
  // What unloading its module does to a class that still has instances.
  module->classes.Remove(orphan);
  module->publicNameSpace.classes.Delete(module->publicNameSpace.classes.FindString("Orphan"));
  orphan->module = nullptr;
  orphan->nameSpace = nullptr;
  oInstance_Delete(instance);
  EXPECT_EQ(BlocksInUse(), before);
  EXPECT_EQ(instanceRoot->derivatives.FindLink(orphan), nullptr);
}

Module* initializedWith;
int initializations;

void Initialize(Module* module) {
  initializedWith = module;
  initializations++;
}

TEST_F(Instances, ClassInitializerRunsOnceBeforeTheFirstConstruction) {
  initializations = 0;
  // Set on the middle class while the first object is a C: creating an instance of a derived class
  // has to run a base's pending initializer. The pointer is null afterwards, so creating a B finds
  // nothing left to run.
  b->Initialize = Initialize;
  oInstance_Delete(New(c));
  oInstance_Delete(New(b));
  EXPECT_EQ(initializations, 1);
  EXPECT_EQ(initializedWith, module);
  EXPECT_EQ(b->Initialize, nullptr);
}

TEST_F(Instances, IsDerivedLooksForTheVeryClass) {
  Instance* instance = New(b);
  // Registered without any relation to B. The instance test compares class objects and rejects it,
  // whereas oClass_IsDerived further down accepts it.
  Class* lookalike = Register(normalClass, "my::Instance", "", 4);
  EXPECT_TRUE(oInstance_IsDerived(instance, b));
  EXPECT_TRUE(oInstance_IsDerived(instance, a));
  EXPECT_TRUE(oInstance_IsDerived(instance, instanceRoot));
  EXPECT_FALSE(oInstance_IsDerived(instance, c));
  EXPECT_FALSE(oInstance_IsDerived(instance, lookalike));
  EXPECT_TRUE(oClass_IsDerived(b, lookalike));  // unlike the class-level test
  EXPECT_FALSE(oInstance_IsDerived(nullptr, a));
  oInstance_Delete(instance);
}

void Watch(void* object, void* instance) { trace += " watch "; }

TEST_F(Instances, DestructionWatchersFireBeforeTheirLevelsDestructor) {
  // Only A is made watchable, so the watcher has to fire between the destructors of B and A, not
  // at the start of the deletion.
  oClass_DestructionWatchable(a);
  Instance* instance = New(c);
  int watcher;
  oInstance_WatchDestruction(instance, &watcher, Watch);
  trace.clear();
  oInstance_Delete(instance);
  EXPECT_EQ(trace, "~C~B watch ~A");
}

TEST_F(Instances, NoHeadInstancesHaveNoHeader) {
  bool (*construct)(void*) = [](void* record) {
    trace = *static_cast<int*>(record) == 0 ? "zeroed" : "dirty";
    return true;
  };
  Class* record = Register(noHeadClass, "Record", "", 8, 0, construct);
  void* instance = oInstance_New(record);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(trace, "zeroed");
  EXPECT_EQ(record->count, 1);
  // Without a header the object does not name its class, so it is released as plain memory and the
  // count is set back by hand.
  oSystem_Delete(instance);
  record->count = 0;
}

// ---- Evolution ----

struct Snapshot {
  Instance* self;
  int ownDataNonZero;
};

// Filled while the constructor runs, since the state of the object at that moment cannot be seen
// afterwards.
Snapshot seen;

bool ConstructMyApp(void* instance) {
  // MyApp's own bytes start right behind the Application part. The class registers as many bytes
  // again, so the loop covers exactly the added half.
  const byte* own = static_cast<const byte*>(instance) + sizeof(Application);
  seen.self = static_cast<Instance*>(instance);
  seen.ownDataNonZero = 0;
  for (size_t i = 0; i < sizeof(Application); i++) seen.ownDataNonZero += own[i] != 0;
  return true;
}

TEST_F(Instances, ApplicationEvolvesInPlaceAndEverythingFollowsIt) {
  // Back-references of every kind: a class of the application's own, one in a
  // child name space of its private name space, the system name space's.
  Class* tool = oSystem_RegisterClass(normalClass, "Tool", "", 4, 0, nullptr, nullptr, app,
                                      publicAccess, publicAccess);
  Class* deep = oSystem_RegisterClass(normalClass, "demo::Deep", "", 4, 0, nullptr, nullptr, app,
                                      privateAccess, publicAccess);
  Class* myApp = oSystem_RegisterClass(normalClass, "MyApp", "Application", sizeof(Application), 0,
                                       ConstructMyApp, nullptr, app, publicAccess, publicAccess);
  ASSERT_EQ(myApp->size, 2 * int(sizeof(Application)));
  Application* old = app;
  app->exitCode = 0x77;

  // Takes the address of the pointer because the object may move to another block, and the
  // caller's pointer has to follow it.
  oInstance_Evolve(reinterpret_cast<Instance**>(&app), myApp);
  ASSERT_NE(app, nullptr);
  EXPECT_NE(app, old);  // a block twice the size comes from another pool
  EXPECT_EQ(seen.self, app);
  EXPECT_EQ(seen.ownDataNonZero, 0);
  EXPECT_EQ(app->exitCode, 0x77);  // the old data moved along

  EXPECT_EQ(app->_class, myApp);
  EXPECT_EQ(app->_vTbl, myApp->_vTbl);
  EXPECT_EQ(app->application, app);
  EXPECT_EQ(module->application, app);
  // The name spaces are embedded in the application object, so pointers to them would dangle after
  // the move unless each is redirected. The checks below cover the public, system and private
  // ones.
  EXPECT_EQ(tool->nameSpace, &app->publicNameSpace);
  EXPECT_EQ(tool->module, app);
  EXPECT_EQ(classRoot->nameSpace, &app->systemNameSpace);
  EXPECT_EQ(instanceRoot->nameSpace->parent->parent, &app->systemNameSpace);  // "ovrin"
  EXPECT_EQ(deep->nameSpace->parent, &app->privateNameSpace);
  EXPECT_EQ(oSystem_FindClass(module, "ovrin::com::Module"), moduleClass);

  // The application's counts moved to the new chain.
  EXPECT_EQ(applicationClass->count, 1);
  EXPECT_EQ(moduleClass->count, 2);  // the application and the "test" module
  EXPECT_EQ(myApp->count, 1);

  VirtualSlot<bool(Instance*)> main;
  main.Resolve(myApp, "Main", module);
  EXPECT_EQ(main.vid, 12);
  EXPECT_TRUE(main(app));

  myApp->count = 0;  // the teardown frees the application object without a delete
}

TEST_F(Instances, FailedEvolutionFreesTheObject) {
  uint before = BlocksInUse();
  Instance* instance = New(a);
  failIn[2] = true;
  trace.clear();
  oInstance_Evolve(&instance, c);
  EXPECT_EQ(instance, nullptr);
  // The trace was cleared after New(a), so the leading A belongs to the evolution: it runs the
  // whole chain of constructors again, not just the levels that were added. A failure then
  // destroys the whole chain, including the part that existed before.
  EXPECT_EQ(trace, "ABC~C~B~A");
  EXPECT_EQ(BlocksInUse(), before);
}

bool BindOwnFree(void* instance) {
  oInstance_SetMethod(static_cast<Instance*>(instance), "OnFree", nullptr);
  return true;
}

TEST_F(Instances, FailedEvolutionFreesATableAConstructorGaveTheObject) {
  // Bound's constructor gives the object a method table of its own, and Failing, one level further
  // down, then fails. By that time there is a table as well as an object to free, and the block
  // count shows a leak of either.
  Class* bound = Register(normalClass, "Bound", "A", 4, 0, BindOwnFree);
  Class* failing = Register(normalClass, "Failing", "Bound", 4, 0, Construct<2>);
  uint before = BlocksInUse();
  Instance* instance = New(a);
  failIn[2] = true;
  oInstance_Evolve(&instance, failing);
  EXPECT_EQ(instance, nullptr);
  EXPECT_EQ(BlocksInUse(), before);
  EXPECT_EQ(bound->count, 0);
}

TEST_F(Instances, EvolutionIgnoresWhatItCannotDo) {
  Instance* instance = New(c);
  Instance* same = instance;
  trace.clear();
  oInstance_Evolve(&instance, a);  // smaller: it would cut the object's data off
  oInstance_Evolve(&instance, nullptr);
  oInstance_Evolve(nullptr, c);
  // The two null cases differ: the call above passes no pointer at all, this one passes a valid
  // address that holds null.
  Instance* none = nullptr;
  oInstance_Evolve(&none, c);
  EXPECT_EQ(instance, same);
  EXPECT_EQ(instance->_class, c);
  EXPECT_EQ(trace, "");
  oInstance_Delete(instance);
}

}  // namespace
