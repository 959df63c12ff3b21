// Property watchers, self-watchers and destruction watchers, on instances of
// classes registered into a hand-built runtime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/registration.h"
#include "tests/support/runtime_fixture.h"

namespace {

using namespace ovrin::com;

// Callbacks append here, so the order of the entries is the order of the calls. It outlives a
// single test, which is why SetUp empties it.
std::vector<std::string> events;

// Its two fields follow the Instance header, where the runtime reserves the registered class's own
// data.
struct Gauge : Instance {
  int level;
  int limit;
};

// AddProperties fills these through their addresses; `program` is then the Property that the tests
// watch. SetUp resets them so that no pointer from an earlier test's runtime is left behind.
PropertyGlobals gaugeLevel;
PropertyGlobals gaugeLimit;

// Stores before firing, so a watcher that reads the level back sees the new value. The one call
// reaches both the watchers of other objects and the class's self-watchers.
void SetLevel(Gauge* gauge, int value) {
  gauge->level = value;
  FirePropertyWatchers(gauge, gaugeLevel);
}
int GetLevel(Gauge* gauge) { return gauge->level; }
void SetLimit(Gauge* gauge, int value) {
  gauge->limit = value;
  FirePropertyWatchers(gauge, gaugeLimit);
}

// A watching object that writes its name into `events` when called.
struct Observer {
  const char* name;
  // Set it only for an instance laid out as a Gauge: a match makes Notice read the level. Left
  // null, the entry is just the name.
  Instance* watched = nullptr;
  Property* stopOnCall = nullptr;  // stops watching this property when called

  // Serves both property and destruction watching, which share this signature. `object` is the
  // Observer that was passed when the watching began.
  static void Notice(void* object, void* instance) {
    auto* observer = static_cast<Observer*>(object);
    std::string entry = observer->name;
    if (instance == observer->watched) entry += " saw " + std::to_string(Level(instance));
    events.push_back(entry);
    // The entry is already written by now, so the call that ends the watching still shows up in
    // `events`.
    if (observer->stopOnCall)
      oInstance_StopWatching(static_cast<Instance*>(instance), observer->stopOnCall, object);
  }
  static int Level(void* instance) { return static_cast<Gauge*>(instance)->level; }
};

// A self-watcher gets only the instance, with no watching object beside it.
void SelfNotice(void* instance) {
  events.push_back("self saw " + std::to_string(static_cast<Gauge*>(instance)->level));
}

class WatchersTest : public ovrin::test::RuntimeFixture {
 protected:
  Class* gauge = nullptr;

  void SetUp() override {
    RuntimeFixture::SetUp();
    events.clear();
    gaugeLevel = {};
    gaugeLimit = {};
    // The size given to Register covers the class's own data only, so the header inherited from
    // Instance is subtracted.
    gauge = Register(normalClass, "Gauge", "", sizeof(Gauge) - sizeof(Instance));
  }

  // Kept out of SetUp because several tests need self-watchers or derived classes in place before
  // the properties exist. It also takes classes other than Gauge, but the `gaugeLevel` and
  // `gaugeLimit` globals then refer to that class's properties.
  void AddGaugeProperties(Class* cls) {
    AddProperties(cls, {
                           {"level", "int", SetLevel, GetLevel, &gaugeLevel},
                           {"limit", "int", SetLimit, nullptr, &gaugeLimit},
                       });
  }

  Gauge* NewGauge(Class* cls) { return static_cast<Gauge*>(oInstance_New(cls)); }
};

TEST_F(WatchersTest, WatchableBasePropertyGrowsTheBaseAndShiftsDerivedData) {
  AddGaugeProperties(gauge);
  // Registered before the property becomes watchable, so the growth of the base has to be carried
  // into a class that already exists.
  Class* derived = Register(normalClass, "Derived", "Gauge", 8);
  int baseSize = gauge->size;
  int derivedOffset = derived->offset;
  int derivedSize = derived->size;

  oProperty_Watchable(gaugeLevel.program);
  EXPECT_TRUE(gaugeLevel.program->isWatchable);
  // The list of watchers goes at the old end of the base's data, so `level` and `limit` keep their
  // places and the setters' direct field access stays valid.
  EXPECT_EQ(gaugeLevel.program->watcherOffset, static_cast<ovrin::uint>(baseSize));
  EXPECT_EQ(gauge->size, baseSize + static_cast<int>(sizeof(ovrin::sys::List)));
  // Derived data lies behind the base's, so it moves up by exactly the one list that the base
  // gained.
  EXPECT_EQ(derived->offset, derivedOffset + static_cast<int>(sizeof(ovrin::sys::List)));
  EXPECT_EQ(derived->size, derivedSize + static_cast<int>(sizeof(ovrin::sys::List)));

  oProperty_Watchable(gaugeLevel.program);
  EXPECT_EQ(gauge->size, baseSize + static_cast<int>(sizeof(ovrin::sys::List)))
      << "a second call changes nothing";
}

TEST_F(WatchersTest, WatchersRunInOrderAfterTheValueIsStored) {
  AddGaugeProperties(gauge);
  oProperty_Watchable(gaugeLevel.program);
  Gauge* instance = NewGauge(gauge);
  Observer first{"first", instance};
  Observer second{"second", instance};
  // Watchers are called in the order in which they were added, which the expected entries below
  // depend on.
  oInstance_Watch(instance, gaugeLevel.program, &first, Observer::Notice);
  oInstance_Watch(instance, gaugeLevel.program, &second, Observer::Notice);

  SetLevel(instance, 3);
  // Nothing watches `limit`, so this adds no entry: watchers belong to one property, not to the
  // whole instance.
  SetLimit(instance, 9);
  EXPECT_EQ(events, (std::vector<std::string>{"first saw 3", "second saw 3"}));

  events.clear();
  oInstance_StopWatching(instance, gaugeLevel.program, &first);
  SetLevel(instance, 4);
  EXPECT_EQ(events, (std::vector<std::string>{"second saw 4"}));

  oInstance_StopWatching(instance, gaugeLevel.program, &second);
  oInstance_Delete(instance);
}

// The first watcher removes its own record while the list is being walked, and the walk must still
// reach the one behind it. Level 1 logs "once" and "always"; level 2 logs "always" alone.
TEST_F(WatchersTest, WatcherMayStopItsOwnWatchingWhileBeingFired) {
  AddGaugeProperties(gauge);
  oProperty_Watchable(gaugeLevel.program);
  Gauge* instance = NewGauge(gauge);
  Observer once{"once"};
  once.stopOnCall = gaugeLevel.program;
  Observer always{"always"};
  oInstance_Watch(instance, gaugeLevel.program, &once, Observer::Notice);
  oInstance_Watch(instance, gaugeLevel.program, &always, Observer::Notice);

  SetLevel(instance, 1);
  SetLevel(instance, 2);
  EXPECT_EQ(events, (std::vector<std::string>{"once", "always", "always"}));

  // A null property ends the watching whichever property it was on.
  oInstance_StopWatching(instance, nullptr, &always);
  oInstance_Delete(instance);
}

TEST_F(WatchersTest, PropertiesThatAreNotWatchableTakeNoWatcher) {
  AddGaugeProperties(gauge);
  Gauge* instance = NewGauge(gauge);
  Observer ignored{"ignored"};
  // `limit` was never made watchable, so there is no list to add to. The next two calls do the
  // same with a null property and a null instance; all three must return without effect.
  oInstance_Watch(instance, gaugeLimit.program, &ignored, Observer::Notice);
  oInstance_Watch(instance, nullptr, &ignored, Observer::Notice);
  oInstance_Watch(nullptr, gaugeLimit.program, &ignored, Observer::Notice);
  SetLimit(instance, 5);
  EXPECT_TRUE(events.empty());
  oInstance_Delete(instance);

  // A class whose size is computed later reserves no list, so its instances keep none.
  Class* computed = Register(normalClass, "Computed", "", 0);
  Property* value = oClass_AddProperty(computed, "value", "int", nullptr, nullptr, publicAccess);
  oProperty_Watchable(value);
  // The flag alone does not prove that a list exists: it is set here although no room was
  // reserved. Watching and firing must both check for the list, or they would treat other memory
  // of the instance as one.
  EXPECT_TRUE(value->isWatchable);
  Instance* bare = static_cast<Instance*>(oInstance_New(computed));
  Observer unseen{"unseen"};
  oInstance_Watch(bare, value, &unseen, Observer::Notice);
  oInstance_FireWatchers(bare, value);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(bare->_class, computed) << "the header is intact";
  oInstance_Delete(bare);
}

TEST_F(WatchersTest, WatchersOfOtherObjectsRunBeforeSelfWatchers) {
  AddGaugeProperties(gauge);
  oProperty_Watchable(gaugeLevel.program);
  oProperty_SelfWatch(gauge, "level", SelfNotice);
  Gauge* instance = NewGauge(gauge);
  Observer observer{"observer", instance};
  oInstance_Watch(instance, gaugeLevel.program, &observer, Observer::Notice);

  // One store runs both groups, and both see 7. The change of `limit` that follows reaches
  // neither, since both are tied to `level`.
  SetLevel(instance, 7);
  SetLimit(instance, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"observer saw 7", "self saw 7"}));

  oInstance_StopWatching(instance, nullptr, &observer);
  oInstance_Delete(instance);
}

TEST_F(WatchersTest, SelfWatchBeforeThePropertyExistsFiresOnceItIsRegistered) {
  oProperty_SelfWatch(gauge, "level", SelfNotice);
  // Self-watchers are not merged: adding the same function twice makes it run twice for each
  // change, as the two equal entries at the end show.
  oProperty_SelfWatch(gauge, "level", SelfNotice);
  Property* placeholder = oClass_FindProperty(gauge, "level", module);
  EXPECT_EQ(placeholder, nullptr) << "the placeholder has no type and is not a property yet";
  // If the placeholder used up an id, the ids of the members registered afterwards would shift.
  EXPECT_EQ(gauge->memberID, 0) << "the placeholder takes no id";

  AddGaugeProperties(gauge);
  ASSERT_NE(gaugeLevel.program, nullptr) << "the real property replaces the placeholder";
  EXPECT_TRUE(gaugeLevel.program->selfWatchable);
  // Just `level` and `limit`; a placeholder left in place beside the real property would be
  // counted too.
  EXPECT_EQ(gauge->prop.count, 2);
  EXPECT_EQ(gauge->membersAndProperties.count, 2);

  Gauge* instance = NewGauge(gauge);
  SetLevel(instance, 5);
  EXPECT_EQ(events, (std::vector<std::string>{"self saw 5", "self saw 5"}));
  oInstance_Delete(instance);
}

TEST_F(WatchersTest, SelfWatchOfADerivedClassAttachesToAPropertyItsBaseRegistersLater) {
  Class* derived = Register(normalClass, "Derived", "Gauge", 4);
  // Neither class has `level` yet, so the watcher waits on a placeholder in Derived until the base
  // supplies the property.
  oProperty_SelfWatch(derived, "level", SelfNotice);
  AddGaugeProperties(gauge);
  EXPECT_EQ(derived->prop.count, 0) << "the derived placeholder went away";

  Gauge* plain = NewGauge(gauge);
  Gauge* special = NewGauge(derived);
  // The property belongs to the base but the self-watcher to Derived, so a plain Gauge stays
  // silent. Setting 1 here logs nothing, and setting 2 on the derived instance logs once.
  SetLevel(plain, 1);
  SetLevel(special, 2);
  EXPECT_EQ(events, (std::vector<std::string>{"self saw 2"}));
  oInstance_Delete(plain);
  oInstance_Delete(special);
}

TEST_F(WatchersTest, SelfWatchUnderAPlaceholderBaseAttachesWhenTheBaseArrives) {
  AddGaugeProperties(gauge);
  // "Later" is not registered yet, so Derived cannot reach Gauge's `level` although that property
  // already exists.
  Class* derived = Register(normalClass, "Derived", "Later", 4);
  oProperty_SelfWatch(derived, "level", SelfNotice);
  // This completes the chain from Derived through Later to Gauge, and the waiting self-watcher
  // must now find `level` two levels up.
  Class* later = Register(normalClass, "Later", "Gauge", 4);
  ASSERT_EQ(derived->base, later);
  EXPECT_EQ(derived->prop.count, 0);
  EXPECT_TRUE(gaugeLevel.program->selfWatchable);

  Gauge* instance = NewGauge(derived);
  SetLevel(instance, 8);
  EXPECT_EQ(events, (std::vector<std::string>{"self saw 8"}));
  oInstance_Delete(instance);
}

TEST_F(WatchersTest, SelfWatcherMayRemoveItselfWhileBeingFired) {
  AddGaugeProperties(gauge);
  // Static because the callback is a plain function pointer: a lambda converts to one only if it
  // captures nothing.
  static Class* watchedClass;
  watchedClass = gauge;
  oProperty_SelfWatch(gauge, "level", [](void*) {
    events.push_back("leaving");
    // The first record is this lambda's own, since it was added before SelfNotice. Its record is
    // gone when the call returns, so the walk must not need it to find the next one.
    watchedClass->selfWatchers.Delete(watchedClass->selfWatchers.first);
  });
  oProperty_SelfWatch(gauge, "level", SelfNotice);
  Gauge* instance = NewGauge(gauge);
  SetLevel(instance, 1);
  SetLevel(instance, 2);
  EXPECT_EQ(events, (std::vector<std::string>{"leaving", "self saw 1", "self saw 2"}));
  oInstance_Delete(instance);
}

// ---- Destruction ----

struct Layer {
  // Destructors write to the same log as watchers, which makes their relative order visible.
  static void DestroyBase(void*) { events.push_back("~Base"); }
  static void DestroyMiddle(void*) { events.push_back("~Middle"); }
  static void DestroyTop(void*) { events.push_back("~Top"); }
};

// Adds a chain of three classes, Top on Middle on Base, each with 4 bytes of data and a destructor
// that logs its level.
class DestructionTest : public WatchersTest {
 protected:
  Class* base = nullptr;
  Class* middle = nullptr;
  Class* top = nullptr;

  void SetUp() override {
    WatchersTest::SetUp();
    base = Register(normalClass, "Base", "", 4, 0, nullptr, Layer::DestroyBase);
    middle = Register(normalClass, "Middle", "Base", 4, 0, nullptr, Layer::DestroyMiddle);
    top = Register(normalClass, "Top", "Middle", 4, 0, nullptr, Layer::DestroyTop);
  }
};

TEST_F(DestructionTest, WatchersFireBetweenTheRightDestructorLevels) {
  int middleOffset = middle->offset;
  oClass_DestructionWatchable(base);
  EXPECT_EQ(middle->offset, middleOffset + static_cast<int>(sizeof(ovrin::sys::List)));
  int offset = base->destructionWatchOffset;
  // Repeating the call must keep the list where it is; a second one would move the derived data
  // again.
  oClass_DestructionWatchable(base);
  EXPECT_EQ(base->destructionWatchOffset, offset);

  Instance* instance = static_cast<Instance*>(oInstance_New(top));
  Observer first{"first"};
  Observer second{"second"};
  oInstance_WatchDestruction(instance, &first, Observer::Notice);
  oInstance_WatchDestruction(instance, &second, Observer::Notice);
  // Taken after both watchings began, so their records are already counted.
  ovrin::com::MemoryStats before = oSystem_GetMemoryStats();
  oInstance_Delete(instance);
  // Destructors run from the most derived class down. The watchers fire when the class holding the
  // list is reached, just before its own destructor, and in the order they were added.
  EXPECT_EQ(events, (std::vector<std::string>{"~Top", "~Middle", "first", "second", "~Base"}));
  ovrin::com::MemoryStats after = oSystem_GetMemoryStats();
  // Pooled and heap blocks are added up so that the result does not depend on where a block was
  // allocated.
  EXPECT_EQ(after.pooledBlocks + after.heapBlocks, before.pooledBlocks + before.heapBlocks - 3)
      << "the instance and its two watcher records are freed";
}

TEST_F(DestructionTest, WatcherMayStopAnotherWatchingDuringDestruction) {
  oClass_DestructionWatchable(middle);
  Instance* instance = static_cast<Instance*>(oInstance_New(top));
  static Observer* silenced;
  Observer spoiler{"spoiler"};
  Observer victim{"victim"};
  silenced = &victim;
  // Here the record removed is the next one, not the current one. A walk that picked its successor
  // before the call would still go on to the victim, so remembering the next record in advance is
  // not enough.
  oInstance_WatchDestruction(instance, &spoiler, [](void* object, void* dying) {
    Observer::Notice(object, dying);
    oInstance_StopWatching(static_cast<Instance*>(dying), nullptr, silenced);
  });
  oInstance_WatchDestruction(instance, &victim, Observer::Notice);
  oInstance_Delete(instance);
  EXPECT_EQ(events, (std::vector<std::string>{"~Top", "spoiler", "~Middle", "~Base"}));
}

TEST_F(DestructionTest, StoppingWithoutAPropertyEndsEveryWatchingOfThatObject) {
  AddGaugeProperties(top);
  oProperty_Watchable(gaugeLevel.program);
  oProperty_Watchable(gaugeLimit.program);
  oClass_DestructionWatchable(top);
  // Top is not derived from Gauge, but the three classes of the chain register 12 bytes together,
  // enough for Gauge's two ints.
  Gauge* instance = NewGauge(top);
  Observer leaving{"leaving"};
  Observer staying{"staying"};
  // Six watchings in all: each observer watches both properties and the destruction.
  for (Observer* observer : {&leaving, &staying}) {
    oInstance_Watch(instance, gaugeLevel.program, observer, Observer::Notice);
    oInstance_Watch(instance, gaugeLimit.program, observer, Observer::Notice);
    oInstance_WatchDestruction(instance, observer, Observer::Notice);
  }

  // Ends all three watchings of `leaving`, the destruction one included. The next call passes no
  // instance and must change nothing, so `staying` keeps its three.
  oInstance_StopWatching(instance, nullptr, &leaving);
  oInstance_StopWatching(nullptr, nullptr, &staying);
  SetLevel(instance, 1);
  SetLimit(instance, 2);
  // Naming a property ends only that watching. The one for destruction remains and gives the third
  // "staying", ahead of "~Top" because Top itself holds the list.
  oInstance_StopWatching(instance, gaugeLevel.program, &staying);
  oInstance_StopWatching(instance, gaugeLimit.program, &staying);
  oInstance_Delete(instance);
  EXPECT_EQ(events,
            (std::vector<std::string>{"staying", "staying", "staying", "~Top", "~Middle", "~Base"}));
}

TEST_F(DestructionTest, ClassWithoutADestructionListTakesNoWatcher) {
  Instance* instance = static_cast<Instance*>(oInstance_New(top));
  Observer ignored{"ignored"};
  // No class in the chain was made destruction watchable, so the request is dropped, as is the one
  // on a null instance. Only the destructors are logged.
  oInstance_WatchDestruction(instance, &ignored, Observer::Notice);
  oInstance_WatchDestruction(nullptr, &ignored, Observer::Notice);
  oInstance_Delete(instance);
  EXPECT_EQ(events, (std::vector<std::string>{"~Top", "~Middle", "~Base"}));
}

}  // namespace
