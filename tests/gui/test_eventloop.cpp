// The GUI application's event loop on the recording platform interface: the
// timer pass, the order of a loop pass (render, input, Cycle, sleep), mode
// switches and their fallback, and a display found locked before its render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/gui_fixture.h"
#include "com/memory.h"
#include "sys/FileMonitor.h"
#include "sys/System.h"
#include "sys/Time.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using ovrin::test::platform;

namespace {

// A plain double product would round 0.015 * 1000 up to exactly 15, so the 14 expected here holds
// only if the product is truncated before it is rounded to a double. A negative period gives 0
// rather than wrapping round in the unsigned result.
TEST(TimerPeriodTest, TheExactProductOfSecondsAndAThousandIsTruncated) {
  const struct {
    double seconds;
    uint milliseconds;
  } cases[] = {
      {0.015, 14},   // stored just below 0.015: 14.99999...
      {0.0155, 15},  // stored just below: 15.49999...
      {0.001, 1},    {1.0, 1000}, {0.0, 0}, {-0.5, 0}, {0.0009, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TimerPeriodMilliseconds(c.seconds), c.milliseconds) << c.seconds;
}

// What the timer handlers below were asked, on the object they run on.
struct TimerProbe {
  // The three handlers below count into this one field, so a test with two timers reads their sum.
  int fired = 0;
  Timer* started = nullptr;  // a timer a handler starts
  Timer* own = nullptr;      // the timer that stops itself
  bool ownAliveAfterStop = false;
};

// The first parameter is the timer's userData, which the tests point at their probe. That is how a
// plain function reaches the state of the running test.
bool CountFiring(TimerProbe* probe) {
  probe->fired++;
  return true;
}

// Starts a second timer from inside the timer pass, while the pass is still at work. With no timer
// in the probe it only counts.
bool StartAnother(TimerProbe* probe) {
  probe->fired++;
  if (probe->started) probe->started->Start();
  return true;
}

// Kept outside the probe because the destructor callback is not given one. SetUp puts it back to
// zero, since it outlives a test.
int timersDestroyed;

void CountDestruction(void*) { timersDestroyed++; }

// Compares the destruction count before and after Stop to learn whether the timer survived. The
// count is tested first, so `started` is read only from a timer that was not destroyed.
bool StopSelf(TimerProbe* probe) {
  probe->fired++;
  int before = timersDestroyed;
  probe->own->Stop();
  probe->ownAliveAfterStop = timersDestroyed == before && !probe->own->started;
  return true;
}

class EventLoopTest : public test::GuiFixture {
 protected:
  TimerProbe probe;

  void SetUp() override {
    GuiFixture::SetUp();
    timersDestroyed = 0;
  }

  // The timer comes back unstarted, and no reference is taken on it here. A test that still needs
  // the timer after Stop takes its own reference first.
  Timer* NewTimer(double delay, bool (*handler)(TimerProbe*)) {
    Timer* timer = static_cast<Timer*>(oInstance_New(class_Timer));
    timer->delay = delay;
    timer->userData = &probe;
    oInstance_SetMethod(timer, "DelayExpired", FunctionAddress(handler));
    return timer;
  }

  // A created, visible top-level window: the loop runs while it stands.
  Window* OpenWindow(const char* name) {
    Window* window = NewWindow(name);
    sys::Size size{100, 80};
    window->SetSize(&size);
    // This is EXPECT and not ASSERT because a googletest ASSERT returns without a value, which a
    // function returning a window cannot do.
    EXPECT_TRUE(window->Create());
    return window;
  }
};

// With a delay of 0.5 s and a start 2.2 s ago, four whole periods have gone by, yet one firing is
// expected. The timer does not catch up: its new start is the time of the pass, not the old start
// plus the delay.
TEST_F(EventLoopTest, AnOverdueTimerFiresOnceAndTakesThePassStart) {
  StartGui();
  Timer* timer = NewTimer(0.5, CountFiring);
  timer->Start();
  timer->lastTime = sys::GetTime() - 2.2;  // 1.7 s overdue
  // The two clock readings bracket the pass, because the exact moment it stores in lastTime cannot
  // be known from outside.
  sys::Time before = sys::GetTime();
  EXPECT_TRUE(ServiceTimers(gui));
  sys::Time after = sys::GetTime();
  EXPECT_EQ(probe.fired, 1);
  EXPECT_GE(timer->lastTime, before);
  EXPECT_LE(timer->lastTime, after);
  timer->Stop();
}

TEST_F(EventLoopTest, ATimerFiresOnceLessThanTheToleranceOfItsDelayIsLeft) {
  StartGui();
  const struct {
    double left;  // of the delay at the pass's start, at most
    int fired;
  } cases[] = {{-0.1, 1}, {0.000005, 1}, {0.5, 0}};
  // The middle row leaves 5 microseconds of a 1 s delay and still fires, so a timer does not need
  // another pass for such a remainder. With half a second left it waits.
  for (const auto& c : cases) {
    // The probe serves every row of the table, so its count starts afresh each time.
    probe.fired = 0;
    Timer* timer = NewTimer(1.0, CountFiring);
    timer->Start();
    // The pass reads the clock after this, so at most `left` remains.
    timer->lastTime = sys::GetTime() - 1.0 + c.left;
    ServiceTimers(gui);
    EXPECT_EQ(probe.fired, c.fired) << c.left;
    timer->Stop();
  }
}

TEST_F(EventLoopTest, ATimerStartedByAHandlerWaitsForTheNextPass) {
  StartGui();
  Timer* first = NewTimer(0.0, StartAnother);
  Timer* second = NewTimer(1.0, CountFiring);
  // This reference keeps the second timer valid for the reads and the Stop below, whatever the
  // pass and the handler do with theirs.
  oInstance_IncRef(second);
  probe.started = second;
  first->Start();
  ServiceTimers(gui);
  EXPECT_EQ(probe.fired, 1);  // the first only
  EXPECT_TRUE(second->started);
  first->Stop();
  second->Stop();
  oInstance_DecRef(second);
}

TEST_F(EventLoopTest, AHandlerStoppingItsOwnTimerKeepsItAliveUntilThePassLetsGo) {
  StartGui();
  // A class derived from Timer with a destructor that counts, so the test can tell when the object
  // goes without touching its memory.
  Class* counted = Register(normalClass, "CountedTimer", "ovrin::gui::Timer", 0, 0, nullptr,
                            CountDestruction);
  Timer* timer = static_cast<Timer*>(oInstance_New(counted));
  timer->delay = 0.0;
  timer->userData = &probe;
  oInstance_SetMethod(timer, "DelayExpired", FunctionAddress(StopSelf));
  probe.own = timer;
  // The test takes no reference of its own, so once the handler has called Stop only the pass can
  // be holding the timer.
  timer->Start();
  ServiceTimers(gui);
  EXPECT_EQ(probe.fired, 1);
  EXPECT_TRUE(probe.ownAliveAfterStop);
  EXPECT_EQ(timersDestroyed, 1);  // the pass's reference was the last
  EXPECT_EQ(gui->timers.first, nullptr);
}

// ---- Loop passes ----

std::vector<bool> cycles;
// Init, Cycle and Terminate write into this one list, so their order relative to each other can be
// checked.
std::vector<std::string> loopEvents;
bool cycleAnswer = true;

// The return value tells the loop whether it may sleep after an idle pass. Tests set it through
// cycleAnswer.
bool RecordCycle(GuiApplication*, bool idle) {
  cycles.push_back(idle);
  loopEvents.push_back(idle ? "Cycle(idle)" : "Cycle(busy)");
  return cycleAnswer;
}

bool RefuseInit(GuiApplication*) {
  loopEvents.push_back("Init");
  return false;
}

void RecordTerminate(GuiApplication*) { loopEvents.push_back("Terminate"); }

// StartGui has to come before the methods are replaced, because they are set on the `gui` object.
// The recording lists are globals and are cleared for each test.
class LoopTest : public EventLoopTest {
 protected:
  void SetUp() override {
    EventLoopTest::SetUp();
    cycles.clear();
    loopEvents.clear();
    cycleAnswer = true;
    StartGui();
    oInstance_SetMethod(gui, "Cycle", FunctionAddress(RecordCycle));
    oInstance_SetMethod(gui, "Terminate", FunctionAddress(RecordTerminate));
  }
};

// Two messages are pending and each pass takes one, so passes one and two are busy. The third
// handles nothing, its Cycle is idle, and the loop sleeps once.
TEST_F(LoopTest, CycleIsIdleOnlyWhenNothingWasHandledAndOnlyThenTheLoopSleeps) {
  Window* window = OpenWindow("main");
  gui->SetAlwaysEmptyInput(false);
  platform.pendingMessages = 2;
  // Destroying the window during the sleep is what ends the loop. Without it Main would keep
  // running.
  platform.onWait = [&] { window->Destroy(0); };
  gui->Main();
  EXPECT_EQ(cycles, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(platform.dispatched, (std::vector<int>{1, 1, 0}));  // one message a pass
  EXPECT_EQ(platform.Count("Wait"), 1);
  EXPECT_EQ(loopEvents.back(), "Terminate");
}

// The setting is left as the fixture has it. The first pass takes all three messages, and the
// second finds none and sleeps.
TEST_F(LoopTest, AlwaysEmptyInputDispatchesEveryPendingMessageInOnePass) {
  Window* window = OpenWindow("main");
  platform.pendingMessages = 3;
  platform.onWait = [&] { window->Destroy(0); };
  gui->Main();
  EXPECT_EQ(platform.dispatched, (std::vector<int>{3, 0}));
  EXPECT_EQ(platform.processAll, (std::vector<bool>{true, true}));
  EXPECT_EQ(cycles, (std::vector<bool>{false, true}));
}

// Since the loop never sleeps here, onWait cannot end it, and the input hook closes the window in
// the third pass instead. That pass still runs its Cycle, which makes three.
TEST_F(LoopTest, ACycleThatRefusesSleepMakesTheLoopYieldInstead) {
  Window* window = OpenWindow("main");
  cycleAnswer = false;
  int passes = 0;
  platform.onProcessInput = [&] {
    if (++passes == 3) window->Destroy(0);
  };
  gui->Main();
  EXPECT_EQ(cycles, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(platform.Count("Wait"), 0);
}

// The first sleep closes one window and the loop goes on for the other. The second sleep closes
// that one too, and no third ProcessInput follows.
TEST_F(LoopTest, DestroyingTheLastTopLevelWindowEndsMainBeforeTheNextPass) {
  Window* first = OpenWindow("first");
  Window* second = OpenWindow("second");
  int passes = 0;
  platform.onWait = [&] {
    passes++;
    (passes == 1 ? first : second)->Destroy(0);
  };
  gui->Main();
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(platform.Count("ProcessInput"), 2);
  EXPECT_EQ(loopEvents.back(), "Terminate");
}

TEST_F(LoopTest, InitRefusingSkipsTheLoopButNotTerminate) {
  OpenWindow("main");
  oInstance_SetMethod(gui, "Init", FunctionAddress(RefuseInit));
  gui->Main();
  EXPECT_EQ(loopEvents, (std::vector<std::string>{"Init", "Terminate"}));
  EXPECT_EQ(platform.Count("ProcessInput"), 0);
}

// A created window is not enough to keep the loop going, it must also be visible. Here Main
// returns without a single pass.
TEST_F(LoopTest, HiddenWindowsOnlyLeaveTheLoopAtOnce) {
  Window* window = NewWindow("hidden");
  window->SetVisible(false);
  ASSERT_TRUE(window->Create());
  gui->Main();
  EXPECT_TRUE(cycles.empty());
  EXPECT_EQ(loopEvents, (std::vector<std::string>{"Terminate"}));
}

// Neither window is created by the test. Had Main not created "auto", there would be nothing to
// loop for and no Cycle at all.
TEST_F(LoopTest, AutoCreatedTopLevelWindowsComeUpBeforeTheFirstPass) {
  Window* window = NewWindow("auto");
  Window* manual = NewWindow("manual");
  manual->autoCreate = false;
  platform.onWait = [&] { window->Destroy(0); };
  gui->Main();
  EXPECT_EQ(cycles.size(), 1u);
  EXPECT_FALSE(manual->created);
}

// ---- Mode switches ----

TEST_F(EventLoopTest, AnUnknownDriverIsReportedAndTheRunningOneStays) {
  StartGui();
  Class* running = gui->interfaceDriver;
  // Clears any earlier error, so that the code read below comes from this switch.
  sys::ResetError();
  gui->SetDriver("NoSuchDriver");
  EXPECT_EQ(sys::GetLastErrorCode(), uint(driverNotSupported));
  EXPECT_EQ(gui->interfaceDriver, running);
  EXPECT_STREQ(gui->GetDriver(), "Recording");
}

// The application object is made by hand instead of through StartGui, so no driver is running
// before the switch. The fallback succeeds, but the error for the requested driver is still left
// to be read.
TEST_F(EventLoopTest, AFailedFirstSwitchFallsBackToTheDefaultDriver) {
  platform.drivers = {"GDI"};
  gui = static_cast<GuiApplication*>(oInstance_New(class_GuiApplication));
  oInstance_IncRef(gui);
  gui->isGUIApp = true;
  sys::ResetError();
  gui->SetDriver("OpenGL");
  EXPECT_EQ(sys::GetLastErrorCode(), uint(driverNotSupported));
  EXPECT_EQ(gui->interfaceDriver, recordingInterface);
  EXPECT_STREQ(gui->GetDriver(), "GDI");
  EXPECT_FALSE(gui->fullScreenMode);
}

// When the first interface fails to start there is no earlier one to keep, so interfaceDriver has
// to stay null.
TEST_F(EventLoopTest, AnInterfaceThatFailsToStartIsReportedAsAFailedSwitch) {
  platform.initializeAnswer = false;
  gui = static_cast<GuiApplication*>(oInstance_New(class_GuiApplication));
  oInstance_IncRef(gui);
  gui->isGUIApp = true;
  sys::ResetError();
  EXPECT_FALSE(gui->SwitchMode(false, "Recording", gfx::Resolution(0), gfx::PixelFormat(0), 0,
                               nullptr, false));
  EXPECT_EQ(sys::GetLastErrorCode(), uint(modeSwitchFailed));
  EXPECT_EQ(gui->interfaceDriver, nullptr);
}

TEST_F(EventLoopTest, ASkinOfTheOtherTextModeIsRefused) {
  DeclareSkin("TextSkin", "Text", SkinMode::text, SkinBodies{}, module);
  StartGui();
  EXPECT_STREQ(gui->GetSkin(), "Test");
  gui->SetSkin("Text");
  EXPECT_STREQ(gui->GetSkin(), "Test");
}

TEST_F(EventLoopTest, TimerResolutionReachesTheInterface) {
  StartGui();
  gui->SetTimerResolution(0.015);
  EXPECT_EQ(platform.timerResolutions, (std::vector<double>{0.015}));
}

TEST_F(EventLoopTest, TheDesktopTakesTheWorkAreaAndItsWindowsFollow) {
  StartGui();
  Window* window = OpenWindow("main");
  sys::Point place{10, 20};
  window->SetPosition(&place);
  // The desktop's client area begins at row 30, so a window placed at row 20 lands at absolute row
  // 50. Its column stays 10, because the area starts at column 0.
  EXPECT_TRUE(ResizeDesktop(gui, 0, 30, 800, 570, true));
  EXPECT_EQ(gui->desktop->size.w, 800);
  EXPECT_EQ(gui->desktop->clientStart.y, 30);
  EXPECT_EQ(window->absPosition.x, 10);
  EXPECT_EQ(window->absPosition.y, 50);
}

// ---- File notifications ----

bool RecordFileChange(std::vector<uint>* actions, sys::FileChange action, char*) {
  actions->push_back(action.value);
  return true;
}

TEST_F(EventLoopTest, QueuedFileNotificationsAreDeliveredAndCountAsHandled) {
  StartGui();
  std::vector<uint> actions;
  auto* monitor = static_cast<sys::FileMonitor*>(oInstance_New(sys::class_FileMonitor));
  oInstance_IncRef(monitor);
  monitor->userData = &actions;
  sys::FileMonitorBodies records;
  records.OnFileNotify = RecordFileChange;
  FillInstance(monitor, records);
  monitor->active = true;
  sys::systemState.fileMonitors.Add(monitor);
  for (uint action : {sys::FileChange::modified, sys::FileChange::deleted}) {
    // Nothing in the test frees the notification. Delivery takes it off the monitor's list, which
    // the count of 0 below confirms.
    auto* notify = static_cast<sys::FileNotify*>(oSystem_New0(sizeof(sys::FileNotify)));
    notify->monitor = monitor;
    notify->action = {action};
    monitor->notifications.Add(notify);
  }
  EXPECT_TRUE(gui->ProcessInput(false));
  EXPECT_EQ(actions, (std::vector<uint>{sys::FileChange::modified, sys::FileChange::deleted}));
  EXPECT_EQ(monitor->notifications.count, 0);
  EXPECT_FALSE(gui->ProcessInput(false));  // nothing left, nothing handled

  // The monitor leaves the system's list before its reference is dropped, so the list does not
  // keep a pointer to a released object.
  monitor->active = false;
  sys::systemState.fileMonitors.Remove(monitor);
  oInstance_DecRef(monitor);
}

// ---- Rendering ----

TEST_F(EventLoopTest, ADisplayFoundLockedIsReportedAndNotRenderedUntilItIsFree) {
  StartGui();
  Window* window = OpenWindow("main");
  gfx::Display* display = window->display;
  ASSERT_NE(display, nullptr);
  window->Update(nullptr);
  ASSERT_TRUE(window->dirty);
  // Creating the window has already made driver calls. They are dropped so that the lists below
  // hold only what UpdateDisplay does.
  test::recording.calls.clear();

  display->lockCount = 1;  // someone is drawing into it
  // The locked display is reported by printing, so standard output is captured around the call.
  testing::internal::CaptureStdout();
  gui->UpdateDisplay();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "bug\n");
  EXPECT_TRUE(test::recording.calls.empty());
  // The window stays dirty, which is why the next update draws it without being asked again.
  EXPECT_TRUE(window->dirty);

  display->lockCount = 0;
  gui->UpdateDisplay();
  EXPECT_EQ(DriverCalls(), (std::vector<std::string>{"LockSystem", "Lock", "StartUpdate", "Update",
                                                     "EndUpdate", "Unlock", "UnlockSystem"}));
  EXPECT_FALSE(window->dirty);
}

}  // namespace
