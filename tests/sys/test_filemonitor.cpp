/*
 * Runs the file monitor against real files in a temporary folder, with the test playing the part
 * of the GUI application. A polling thread queues notifications on the monitors linked in
 * systemState.fileMonitors and signals the event semaphore; the test's own thread takes them off
 * again in DeliverNotifications, whose handlers fill a Recorder. The file-monitor mutex guards the
 * list and the queues, and a test that holds it keeps polling passes out, which makes several
 * changes look like one. SetUpLikeTheGuiApplication has to come before a monitor gets its path if
 * it is to be polled. Teardown ends the thread first, then releases the monitors, then the mutex
 * and the classes.
 */
#include <gtest/gtest.h>
#include <windows.h>
// The runtime's own names for these.
#undef DeleteFile
#undef MoveFile
#undef GetFreeSpace

#include <string>
#include <utility>
#include <vector>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/FileMonitor.h"
#include "sys/Mutex.h"
#include "sys/Semaphore.h"
#include "sys/System.h"
#include "sys/Thread.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/temp_folder.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::sys;

namespace {

constexpr DWORD longEnough = 6000;  // ms: several polling passes; only reached when something fails

using Event = std::pair<uint, std::string>;

// The object the notifications are called on. Handlers run on the test's
// thread, inside the delivery loop below.
struct Recorder {
  // An Event is the raw bits of the change plus a name. The two lists stay apart so that a test
  // can also check that the other handler was not called.
  std::vector<Event> dirEvents;
  std::vector<Event> fileEvents;
  // What the handlers return; false makes the delivery loop stop the monitor.
  bool answer = true;
  bool stopFromInside = false;
  // Holds no reference of its own; the fixture's monitors vector does.
  FileMonitor* monitor = nullptr;
  // One param that is not null clears this for good.
  bool paramWasNull = true;

  size_t Count() const { return dirEvents.size() + fileEvents.size(); }
  // Runs while the delivery loop has processing set, so a stop from here is only marked and the
  // unlinking waits for the end of the loop.
  bool Finish() {
    if (stopFromInside) monitor->StopMonitoring();
    return answer;
  }
};

// The recorder arrives as the first argument because NewMonitor sets it as user data. A null file
// name is recorded as an empty string.
bool RecordDir(Recorder* recorder, FileChange action, char* fileName, char* param) {
  recorder->dirEvents.emplace_back(action.value, fileName ? fileName : "");
  recorder->paramWasNull &= param == nullptr;
  return recorder->Finish();
}

bool RecordFile(Recorder* recorder, FileChange action, char* param) {
  recorder->fileEvents.emplace_back(action.value, "");
  recorder->paramWasNull &= param == nullptr;
  return recorder->Finish();
}

// A notification belongs to whoever took it off the queue. Its strings go first, since they are
// reached through it.
void FreeNotification(FileNotify* notify) {
  oSystem_Delete(notify->fileName);
  oSystem_Delete(notify->param);
  oSystem_Delete(notify);
}

// What the GUI application's loop does on each pass: deliver every queued
// notification under the file-monitor mutex, then finish the removals that
// had to wait for their own delivery.
bool DeliverNotifications() {
  // Held while the handlers run too, so the polling thread cannot add to a queue that is being
  // emptied.
  Mutex::Wait(systemState.fileMonitorMutex);
  // Turns true only when a notification reaches Notify; those dropped from a stopped monitor do
  // not count.
  bool handled = false;
  List& monitors = systemState.fileMonitors;
  for (FileMonitor* monitor = static_cast<FileMonitor*>(monitors.first); monitor;) {
    // A handler may give up references to the monitor; this one keeps it alive until its next
    // pointer has been read.
    oInstance_IncRef(monitor);
    if (!monitor->processing && !monitor->removalPending) {
      monitor->processing = true;
      // Takes the head afresh each round instead of walking the links, because a handler may stop
      // the monitor and change the queue.
      while (FileNotify* notify = static_cast<FileNotify*>(monitor->notifications.first)) {
        monitor->notifications.Remove(notify);
        // A stopped monitor's queue is still drained and freed, just not delivered. With "a" and
        // "b" queued and a handler that stops on "a", "b" is freed unseen.
        if (monitor->active) {
          handled = true;
          if (!monitor->Notify(notify)) monitor->StopMonitoring();
        }
        FreeNotification(notify);
      }
      monitor->processing = false;
    }
    // Read after the handlers, which may have changed the list, and before the reference is
    // dropped, which may destroy the monitor.
    FileMonitor* next = monitor->next;
    oInstance_DecRef(monitor);
    monitor = next;
  }
  // A separate walk, run once processing is cleared again. The next pointer is taken first because
  // FinishRemoval unlinks the monitor.
  for (FileMonitor* monitor = static_cast<FileMonitor*>(monitors.first); monitor;) {
    FileMonitor* next = monitor->next;
    if (monitor->removalPending && !monitor->processing) monitor->FinishRemoval();
    monitor = next;
  }
  Mutex::Release(systemState.fileMonitorMutex);
  return handled;
}

// Binary mode keeps the size on disk equal to count. A failed ASSERT leaves only this helper, so
// the calling test carries on with the failure recorded.
void WriteBytes(const std::string& path, size_t count) {
  FILE* stream = fopen(path.c_str(), "wb");
  ASSERT_NE(stream, nullptr) << path;
  fwrite(std::string(count, 'x').data(), 1, count, stream);
  fclose(stream);
}

void AppendBytes(const std::string& path, size_t count) {
  FILE* stream = fopen(path.c_str(), "ab");
  ASSERT_NE(stream, nullptr) << path;
  fwrite(std::string(count, 'y').data(), 1, count, stream);
  fclose(stream);
}

// A whole file appears at once, so no pass sees it empty and then again grown.
void PlaceFile(const std::string& path, size_t count, const std::string& staging) {
  // The rename works only within one volume, as copying is not allowed by the flags; staging must
  // therefore lie on the same volume as path.
  WriteBytes(staging, count);
  ASSERT_TRUE(MoveFileExA(staging.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) << path;
}

// Thread::Wait takes no time limit. Run on a thread of its own, it gives the test a handle to wait
// on with one.
DWORD WINAPI WaitForThread(void* thread) {
  static_cast<Thread*>(thread)->Wait();
  return 0;
}

class FileMonitorTest : public test::RuntimeFixture {
 protected:
  Mutex memoryLock;
  Mutex monitorLock;
  Semaphore eventSemaphore;
  test::TempFolder temp{"ovrin-monitor"};
  // Has to stay below temp: members are initialised in the order of declaration, and this one
  // reads temp.
  const std::string folder = temp.path();
  // One counted reference for each entry, given back in TearDown.
  std::vector<FileMonitor*> monitors;
  Recorder canaryRecorder;
  std::string canaryFile;

  void SetUp() override {
    RuntimeFixture::SetUp();
    // The polling thread allocates while the test does, as in a loaded runtime.
    Mutex::Construct(&memoryLock);
    // Set only after construction, and cleared in TearDown before the destruction, so the global
    // does not point at a dead mutex.
    memoryMutex = &memoryLock;
    // In the runtime's order: the monitor thread's base is registered later.
    RegisterModule_FileMonitor(module);
    RegisterModule_Thread(module);
    canaryFile = folder + "\\canary";
  }

  // The order matters. The thread must be gone before the monitors it polls, the monitors before
  // the mutex they are unlinked under, and all instances before their classes are unregistered.
  void TearDown() override {
    EndTheThread();
    for (FileMonitor* monitor : monitors) oInstance_DecRef(monitor);
    DestroyWhatTheGuiApplicationMade();
    UnregisterModule_Thread(module);
    UnregisterModule_FileMonitor(module);
    RuntimeFixture::TearDown();
    memoryMutex = nullptr;
    Mutex::Destruct(&memoryLock);
  }

  // What the GUI application's constructor sets up for the monitors.
  void SetUpLikeTheGuiApplication() {
    Mutex::Construct(&monitorLock);
    ASSERT_TRUE(Semaphore::Construct(&eventSemaphore));
    // A pointer that is set also tells DestroyWhatTheGuiApplicationMade that there is something to
    // destroy.
    systemState.fileMonitorMutex = &monitorLock;
    systemState.eventSemaphore = &eventSemaphore;
    systemState.fileMonitors.Clear();
    // The list items are whole instances, with the links behind the instance header, so the list
    // needs the class offset. It is read from the registered class, which SetUp has provided by
    // now.
    systemState.fileMonitors.offset = class_FileMonitor->offset;
    systemState.systemTerminate = false;
  }

  // What the GUI application's destructor does, in two steps so that the
  // test's monitors go in between, while the mutex still exists.
  void EndTheThread() {
    // The flag must come before the wait, since it is what makes the polling thread end.
    systemState.systemTerminate = true;
    // Null when the test never started a monitor.
    if (Thread* thread = systemState.fileMonitorThread) {
      thread->Wait();
      // Only after the wait, so that the object is not released under a running thread.
      oInstance_DecRef(thread);
    }
    systemState.fileMonitorThread = nullptr;
  }

  void DestroyWhatTheGuiApplicationMade() {
    // Tests without SetUpLikeTheGuiApplication leave both pointers null, and then nothing was
    // constructed.
    if (systemState.eventSemaphore) Semaphore::Destruct(&eventSemaphore);
    if (systemState.fileMonitorMutex) Mutex::Destruct(&monitorLock);
    systemState.eventSemaphore = nullptr;
    systemState.fileMonitorMutex = nullptr;
    systemState.fileMonitors.Clear();
    // systemState is global and outlives the fixture, so a flag left set would end the next test's
    // polling thread.
    systemState.systemTerminate = false;
  }

  // A file monitor's poll holds its file open against writers and deleters
  // for a moment, so watched files change between two passes.
  struct BetweenPasses {
    // The destructor releases the mutex at the end of the scope, also when a failed ASSERT returns
    // early.
    BetweenPasses() { Mutex::Wait(systemState.fileMonitorMutex); }
    ~BetweenPasses() { Mutex::Release(systemState.fileMonitorMutex); }
  };

  // The staging file lies in the outer folder, so it shares the volume with the target and does
  // not show up as an entry of a watched subfolder.
  void PutFile(const std::string& path, size_t count) {
    BetweenPasses pause;
    PlaceFile(path, count, folder + "\\staging");
  }

  void Grow(const std::string& path) {
    BetweenPasses pause;
    AppendBytes(path, 5);
  }

  void Remove(const std::string& path) {
    BetweenPasses pause;
    ASSERT_TRUE(DeleteFileA(path.c_str())) << path;
  }

  // Leaves the monitor idle: the caller starts it by setting a name. The recorder is usually a
  // local of the test and gone by TearDown, which works because handlers run only from
  // DeliverNotifications and TearDown does not call that.
  FileMonitor* NewMonitor(Recorder* recorder, FileChange changes) {
    FileMonitor* monitor = static_cast<FileMonitor*>(oInstance_New(class_FileMonitor));
    oInstance_IncRef(monitor);
    monitors.push_back(monitor);
    recorder->monitor = monitor;
    monitor->SetUserData(recorder);
    monitor->SetFileChange(changes);
    FileMonitorBodies records;
    records.OnDirNotify = RecordDir;
    records.OnFileNotify = RecordFile;
    FillInstance(monitor, records);
    return monitor;
  }

  // Started before the monitor under test, so it comes first in the list: once
  // a pass has seen the canary grow, it has seen every earlier change too.
  void StartCanary() {
    // Written before the watch starts, so the canary reports no creation of its own and its events
    // come from Grow alone.
    WriteBytes(canaryFile, 1);
    NewMonitor(&canaryRecorder, AnyFileChange)->SetFileName(canaryFile.c_str());
  }

  // Delivers until the recorder holds `count` notifications or time runs out.
  bool WaitForEvents(const Recorder& recorder, size_t count) {
    DWORD deadline = GetTickCount() + longEnough;
    // The recorder may hold more than count on return, since one delivery can bring several; tests
    // compare the whole list for that reason.
    while (recorder.Count() < count) {
      DWORD now = GetTickCount();
      // The signed difference survives the wrap of the tick counter: with deadline 0x10 and now
      // 0xFFFFFFF0 it is 32, still time left. Using one reading for the check and the timeout
      // keeps the subtraction below from going negative and turning into a huge wait.
      if (int(deadline - now) <= 0) return false;
      // The result is ignored, as a wake may be meant for another monitor; the recorder's count
      // decides.
      WaitForSingleObject(eventSemaphore.handle, deadline - now);
      DeliverNotifications();
    }
    return true;
  }

  // Returns once a whole polling pass has run after every change made so far,
  // with what it queued delivered.
  void WaitForOnePass() {
    // Needs StartCanary. Grow waits for a running pass to end, so the canary's next event comes
    // from a pass that began after the change.
    size_t seen = canaryRecorder.Count();
    Grow(canaryFile);
    ASSERT_TRUE(WaitForEvents(canaryRecorder, seen + 1)) << "no polling pass";
  }

  // Without delivering: the thread has queued `count` notifications for the monitor.
  bool WaitForQueued(FileMonitor* monitor, int count) {
    DWORD deadline = GetTickCount() + longEnough;
    for (;;) {
      // The polling thread changes the queue, so its count is read under the mutex.
      Mutex::Wait(systemState.fileMonitorMutex);
      int queued = monitor->notifications.count;
      Mutex::Release(systemState.fileMonitorMutex);
      if (queued >= count) return true;
      if (int(deadline - GetTickCount()) <= 0) return false;
      // The short limit makes the loop look at the queue again even when no further signal comes,
      // for instance when one pass has queued everything at once.
      WaitForSingleObject(eventSemaphore.handle, 100);
    }
  }

  static bool Linked(FileMonitor* monitor) {
    for (void* item = systemState.fileMonitors.first; item;
         item = static_cast<FileMonitor*>(item)->next)
      if (item == monitor) return true;
    return false;
  }

};

// RecordFile gets no name, so the expected file events carry an empty one.
const Event modifiedFile{FileChange::modified, ""};
const Event deletedFile{FileChange::deleted, ""};
const Event createdFile{FileChange::created, ""};

TEST_F(FileMonitorTest, RegistersItsClassesMembersAndDefine) {
  Class* change = oSystem_FindClass(module, "ovrin::sys::FileChange");
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->type, bitClass);
  const char* bits[] = {"created", "renamed", "modified", "deleted", "attribs"};
  // The index in the array is the expected bit position, from created at 0 to attribs at 4.
  for (int pos = 0; pos < 5; pos++) {
    auto* member = reinterpret_cast<BitMember*>(
        oClass_FindDataMember(change, bits[pos], module, nullptr, nullptr));
    ASSERT_NE(member, nullptr) << bits[pos];
    EXPECT_EQ(member->pos, pos) << bits[pos];
    EXPECT_EQ(member->size, 1) << bits[pos];
  }
  // All five bits: 1 + 2 + 4 + 8 + 16 = 31.
  EXPECT_EQ(AnyFileChange.value, 0x1Fu);
  DefinedExpression* any = oSystem_FindDefine(module, "ovrin::sys::AnyFileChange");
  ASSERT_NE(any, nullptr);
  EXPECT_STREQ(any->value, "ovrin::sys::FileChange { true, true, true, true, true }");

  ASSERT_NE(class_FileMonitor, nullptr);
  EXPECT_EQ(class_FileMonitor->offset, 12);
  EXPECT_EQ(class_FileMonitor->size, int(sizeof(FileMonitor)));
  EXPECT_EQ(oSystem_FindClass(module, "ovrin::sys::FileNotify")->type, noHeadClass);
  EXPECT_EQ(oSystem_FindClass(module, "FileMonitor_ovc}ovrin::sys::FileEntry")->size,
            int(sizeof(FileEntry)));
  uint offset = 0;
  EXPECT_NE(oClass_FindDataMemberAndOffset(class_FileMonitor, "entries", &offset, module,
                                           nullptr, nullptr),
            nullptr);
  EXPECT_EQ(offset, 72u) << "84 bytes into the record, after the 12-byte header";

  Method* onDir = oClass_FindMethod(class_FileMonitor, "OnDirNotify", module);
  Method* onFile = oClass_FindMethod(class_FileMonitor, "OnFileNotify", module);
  ASSERT_NE(onDir, nullptr);
  ASSERT_NE(onFile, nullptr);
  // The two handlers take neighbouring slots, and the method globals used for the calls must agree
  // with the registered ones.
  EXPECT_EQ(onFile->vid, onDir->vid + 1);
  EXPECT_EQ(fileMonitor_OnDirNotify.vid, onDir->vid);
  EXPECT_EQ(fileMonitor_OnFileNotify.vid, onFile->vid);
  // The object is typed any_object and not FileMonitor, which fits the plain Recorder that the
  // other tests pass as user data.
  EXPECT_STREQ(onFile->dataTypeString,
               "bool any_object::OnFileNotify(ovrin::sys::FileChange action, char * param)");
  for (const char* name : {"StartMonitoring", "StopMonitoring"})
    EXPECT_NE(oClass_FindMethod(class_FileMonitor, name, module), nullptr) << name;
  for (const char* name : {"userData", "fileChange", "fileName", "directoryName"})
    EXPECT_NE(oClass_FindProperty(class_FileMonitor, name, module), nullptr) << name;

  ASSERT_NE(class_MonitorThread, nullptr);
  EXPECT_TRUE(oClass_IsDerived(class_MonitorThread, class_Thread));
  EXPECT_EQ(class_MonitorThread->size, int(sizeof(Thread)));
  // Different entries show that the monitor thread replaces Main and does not inherit it.
  EXPECT_NE(thread_Main.Entry(class_MonitorThread->_vTbl), thread_Main.Entry(class_Thread->_vTbl));
}

// Built without NewMonitor, so no handler bodies are filled in. The default has to be true,
// because false would stop the monitor at its first notification.
TEST_F(FileMonitorTest, HandlersWithoutBodiesAnswerTrue) {
  FileMonitor* monitor = static_cast<FileMonitor*>(oInstance_New(class_FileMonitor));
  monitors.push_back(monitor);
  oInstance_IncRef(monitor);
  FileNotify notify{};
  notify.action = FileChange{FileChange::created};
  EXPECT_TRUE(monitor->Notify(&notify));
  // Sends the same notification to the directory handler in place of the file handler.
  monitor->watchDirectory = true;
  EXPECT_TRUE(monitor->Notify(&notify));
}

TEST_F(FileMonitorTest, FileMonitorReportsOnlyTheRequestedModification) {
  SetUpLikeTheGuiApplication();
  StartCanary();
  std::string file = folder + "\\watched.txt";
  WriteBytes(file, 10);
  Recorder recorder;
  FileMonitor* monitor = NewMonitor(&recorder, FileChange{FileChange::modified});
  monitor->SetFileName(file.c_str());
  EXPECT_STREQ(monitor->GetFileName(), file.c_str());
  EXPECT_TRUE(Linked(monitor));

  PutFile(file, 20);
  ASSERT_TRUE(WaitForEvents(recorder, 1));
  Remove(file);
  // Without a full pass after the deletion, the missing event would prove nothing: the thread
  // might simply not have looked yet.
  WaitForOnePass();
  EXPECT_EQ(recorder.fileEvents, std::vector<Event>{modifiedFile});
  EXPECT_TRUE(recorder.dirEvents.empty());
  EXPECT_TRUE(recorder.paramWasNull);
}

TEST_F(FileMonitorTest, FileMonitorSeesDeletionAndCreation) {
  SetUpLikeTheGuiApplication();
  StartCanary();
  std::string file = folder + "\\watched.txt";
  WriteBytes(file, 10);
  Recorder recorder;
  NewMonitor(&recorder, AnyFileChange)->SetFileName(file.c_str());

  Remove(file);
  // Each change is waited for before the next one. A deletion and a creation between the same two
  // passes would not be seen as two events.
  ASSERT_TRUE(WaitForEvents(recorder, 1));
  PutFile(file, 5);
  ASSERT_TRUE(WaitForEvents(recorder, 2));
  // The new file is its own baseline: no modification is reported for it.
  WaitForOnePass();
  EXPECT_EQ(recorder.fileEvents, (std::vector<Event>{deletedFile, createdFile}));
}

TEST_F(FileMonitorTest, DirectoryMonitorReportsItsEntriesByName) {
  SetUpLikeTheGuiApplication();
  std::string directory = folder + "\\dir";
  CreateDirectoryA(directory.c_str(), nullptr);
  // Present before the watch starts, so it belongs to the baseline and must not appear among the
  // events.
  WriteBytes(directory + "\\old", 3);
  Recorder recorder;
  FileMonitor* monitor = NewMonitor(&recorder, AnyFileChange);
  monitor->SetDirectoryName(directory.c_str());
  EXPECT_STREQ(monitor->GetDirectoryName(), directory.c_str());

  PutFile(directory + "\\new.txt", 1);
  ASSERT_TRUE(WaitForEvents(recorder, 1));
  Grow(directory + "\\new.txt");
  ASSERT_TRUE(WaitForEvents(recorder, 2));
  ASSERT_TRUE(SetFileAttributesA((directory + "\\new.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(WaitForEvents(recorder, 3));
  {
    BetweenPasses pause;  // so that the cleared attribute is never seen
    // Windows refuses to delete a read-only file, so the attribute has to go first.
    SetFileAttributesA((directory + "\\new.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA((directory + "\\new.txt").c_str());
  }
  ASSERT_TRUE(WaitForEvents(recorder, 4));
  EXPECT_EQ(recorder.dirEvents, (std::vector<Event>{{FileChange::created, "new.txt"},
                                                    {FileChange::modified, "new.txt"},
                                                    {FileChange::attribs, "new.txt"},
                                                    {FileChange::deleted, "new.txt"}}));
  EXPECT_TRUE(recorder.fileEvents.empty());
  EXPECT_TRUE(recorder.paramWasNull);
}

TEST_F(FileMonitorTest, DirectoryMonitorReportsTheDirectoryItself) {
  SetUpLikeTheGuiApplication();
  std::string directory = folder + "\\later";
  Recorder recorder;
  // The directory does not exist yet. Its own creation and removal are reported with the full
  // path, while entries come with their bare name.
  NewMonitor(&recorder, AnyFileChange)->SetDirectoryName(directory.c_str());

  CreateDirectoryA(directory.c_str(), nullptr);
  ASSERT_TRUE(WaitForEvents(recorder, 1));
  RemoveDirectoryA(directory.c_str());
  ASSERT_TRUE(WaitForEvents(recorder, 2));
  EXPECT_EQ(recorder.dirEvents, (std::vector<Event>{{FileChange::created, directory},
                                                    {FileChange::deleted, directory}}));
}

TEST_F(FileMonitorTest, HandlerAnsweringFalseStopsItsMonitor) {
  SetUpLikeTheGuiApplication();
  StartCanary();
  std::string file = folder + "\\watched.txt";
  WriteBytes(file, 10);
  Recorder recorder;
  recorder.answer = false;
  FileMonitor* monitor = NewMonitor(&recorder, AnyFileChange);
  monitor->SetFileName(file.c_str());

  PutFile(file, 20);
  ASSERT_TRUE(WaitForEvents(recorder, 1));
  // The delivery loop finishes the removal before it returns, so the monitor is already unlinked
  // here.
  EXPECT_FALSE(monitor->active);
  EXPECT_FALSE(Linked(monitor));
  Remove(file);
  WaitForOnePass();
  EXPECT_EQ(recorder.fileEvents, std::vector<Event>{modifiedFile});

  // Monitoring resumes from the file as it is now.
  recorder.answer = true;
  monitor->StartMonitoring();
  EXPECT_TRUE(Linked(monitor));
  PutFile(file, 1);
  ASSERT_TRUE(WaitForEvents(recorder, 2));
  // Created and not modified, as the file was missing at the restart. The deletion made while the
  // monitor was stopped is not reported either.
  EXPECT_EQ(recorder.fileEvents.back(), createdFile);
}

TEST_F(FileMonitorTest, StoppingInsideTheHandlerDropsTheRestOfTheQueue) {
  SetUpLikeTheGuiApplication();
  std::string directory = folder + "\\dir";
  CreateDirectoryA(directory.c_str(), nullptr);
  Recorder recorder;
  recorder.stopFromInside = true;
  FileMonitor* monitor = NewMonitor(&recorder, AnyFileChange);
  monitor->SetDirectoryName(directory.c_str());

  {
    BetweenPasses pause;  // one pass queues both creations
    WriteBytes(directory + "\\a", 1);
    WriteBytes(directory + "\\b", 1);
  }
  // Waits without delivering, so that both notifications are still queued when the first handler
  // call stops the monitor.
  ASSERT_TRUE(WaitForQueued(monitor, 2));
  DeliverNotifications();
  // The notification for "b" was taken off the queue and freed without a call.
  EXPECT_EQ(recorder.dirEvents, (std::vector<Event>{{FileChange::created, "a"}}));
  EXPECT_FALSE(monitor->active);
  EXPECT_FALSE(monitor->removalPending);
  EXPECT_FALSE(Linked(monitor));
  EXPECT_EQ(monitor->notifications.count, 0);
  EXPECT_EQ(monitor->entries.count, 0);
}

TEST_F(FileMonitorTest, RestartedInsideTheHandlerStaysLinkedOnce) {
  SetUpLikeTheGuiApplication();
  std::string file = folder + "\\watched.txt";
  WriteBytes(file, 10);
  Recorder recorder;
  FileMonitor* monitor = NewMonitor(&recorder, AnyFileChange);
  monitor->SetFileName(file.c_str());
  // What a handler does when it answers a change by watching the file anew.
  monitor->processing = true;
  // With processing set, the stop only marks the removal, just as during a real delivery.
  monitor->StopMonitoring();
  EXPECT_TRUE(monitor->removalPending);
  // The argument is the monitor's own stored string, so the path check below also covers a name
  // that aliases the value being replaced.
  monitor->SetFileName(monitor->GetFileName());
  monitor->processing = false;
  EXPECT_TRUE(monitor->active);
  EXPECT_FALSE(monitor->removalPending);
  EXPECT_STREQ(monitor->GetFileName(), file.c_str());
  // No canary is started here, so a count of 1 means that the restart did not link the monitor a
  // second time.
  EXPECT_EQ(systemState.fileMonitors.count, 1);
  // The second walk would unlink a monitor whose removal was still pending; staying linked shows
  // that the restart cancelled it.
  DeliverNotifications();
  EXPECT_TRUE(Linked(monitor));
}

TEST_F(FileMonitorTest, SettingTheNameToNullStopsAndForgetsThePath) {
  SetUpLikeTheGuiApplication();
  std::string file = folder + "\\watched.txt";
  WriteBytes(file, 10);
  Recorder recorder;
  FileMonitor* monitor = NewMonitor(&recorder, AnyFileChange);
  monitor->SetFileName(file.c_str());
  monitor->SetFileName(nullptr);
  EXPECT_EQ(monitor->GetFileName(), nullptr);
  EXPECT_FALSE(monitor->active);
  EXPECT_FALSE(Linked(monitor));
  // Without a path there is nothing to restart.
  monitor->StartMonitoring();
  EXPECT_FALSE(monitor->active);
}

TEST_F(FileMonitorTest, DestroyingAnActiveMonitorUnlinksIt) {
  SetUpLikeTheGuiApplication();
  std::string file = folder + "\\watched.txt";
  // The file does not exist, so the PutFile at the end is seen as a creation.
  Recorder first, second;
  NewMonitor(&first, AnyFileChange)->SetFileName(file.c_str());
  FileMonitor* kept = NewMonitor(&second, AnyFileChange);
  kept->SetFileName(file.c_str());
  ASSERT_EQ(systemState.fileMonitors.count, 2);

  // Gives back the fixture's reference while the monitor is still active. The entry then leaves
  // the vector, or TearDown would release it a second time.
  oInstance_DecRef(monitors.front());
  monitors.erase(monitors.begin());
  EXPECT_EQ(systemState.fileMonitors.count, 1);
  EXPECT_EQ(systemState.fileMonitors.first, kept);
  // Shows that the monitor left in the list is still polled after its neighbour has gone.
  PutFile(file, 1);
  ASSERT_TRUE(WaitForEvents(second, 1));
}

TEST_F(FileMonitorTest, OneThreadPollsAllMonitorsAndEndsOnTerminate) {
  SetUpLikeTheGuiApplication();
  Recorder first, second;
  NewMonitor(&first, AnyFileChange)->SetFileName((folder + "\\a").c_str());
  // Setting the first name has started the thread; the second monitor below must find and share
  // it.
  Thread* thread = systemState.fileMonitorThread;
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(oInstance_IsDerived(thread, class_MonitorThread));
  EXPECT_TRUE(thread->started);
  NewMonitor(&second, AnyFileChange)->SetFileName((folder + "\\b").c_str());
  EXPECT_EQ(systemState.fileMonitorThread, thread);

  // Ends the thread while both monitors are still linked. TearDown later waits for the same thread
  // again and releases it.
  systemState.systemTerminate = true;
  HANDLE waiter = CreateThread(nullptr, 0, WaitForThread, thread, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(waiter, 2000), WAIT_OBJECT_0) << "the thread did not end";
  CloseHandle(waiter);
  EXPECT_FALSE(thread->started);
}

TEST_F(FileMonitorTest, WithoutAGuiApplicationOnlyThePathIsKept) {
  std::string file = folder + "\\watched.txt";
  WriteBytes(file, 10);
  Recorder recorder;
  FileMonitor* monitor = NewMonitor(&recorder, AnyFileChange);
  // Without the mutex and semaphore of SetUpLikeTheGuiApplication, setting a name stores the path
  // but neither links the monitor nor starts a thread.
  monitor->SetFileName(file.c_str());
  EXPECT_STREQ(monitor->GetFileName(), file.c_str());
  EXPECT_FALSE(monitor->active);
  EXPECT_EQ(monitor->_class, class_FileMonitor);
  EXPECT_EQ(systemState.fileMonitors.first, nullptr);
  EXPECT_EQ(systemState.fileMonitorThread, nullptr);
  // Stopping and starting explicitly must leave it that way, although a path is now stored.
  monitor->StopMonitoring();
  monitor->StartMonitoring();
  EXPECT_EQ(systemState.fileMonitorThread, nullptr);
}

}  // namespace
