/*
 * Compares watched files and directories with a remembered baseline and queues what differs. Start
 * stores the path and the baseline, links the monitor into systemState.fileMonitors and creates
 * the polling thread if there is none. That thread runs PollMonitors, which passes active monitors
 * to ExamineFile or ExamineDirectory; these move the baseline forward and call Queue. A monitor is
 * linked while active or removalPending is set, so code that links or unlinks must keep both flags
 * in step. Stopping during a delivery only marks the monitor, and FinishRemoval unlinks it
 * afterwards. The last part registers the classes, properties and handler slots with the runtime.
 */
#include "sys/FileMonitor.h"

#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/Mutex.h"
#include "sys/String.h"
#include "sys/System.h"
#include "sys/Time.h"

namespace ovrin::sys {

using com::oSystem_Delete;
using com::oSystem_New0;

com::Class* class_FileMonitor;
com::Class* class_MonitorThread;
com::VirtualSlot<bool(void*, FileChange, char*, char*)> fileMonitor_OnDirNotify;
com::VirtualSlot<bool(void*, FileChange, char*)> fileMonitor_OnFileNotify;

namespace {

com::PropertyGlobals property_FileMonitor_userData;
com::PropertyGlobals property_FileMonitor_fileChange;
com::PropertyGlobals property_FileMonitor_fileName;
com::PropertyGlobals property_FileMonitor_directoryName;

// One pass a second is enough for a human editing files; the thread wakes
// 18.2 times a second so that shutting down never waits long.
constexpr Seconds pollingInterval = 1;
constexpr Seconds pollingPause = 1 / 18.2;

// Leaves out renamed, which polling does not produce: a directory monitor asking for nothing else
// needs no listing of its entries.
constexpr uint entryChanges =
    FileChange::created | FileChange::modified | FileChange::deleted | FileChange::attribs;

// Holds the mutex for a scope, so that early returns release it too. Both ends read the handle
// from systemState, so it must not change while a lock is held.
struct MonitorLock {
  MonitorLock() { Mutex::Wait(systemState.fileMonitorMutex); }
  ~MonitorLock() { Mutex::Release(systemState.fileMonitorMutex); }
  MonitorLock(const MonitorLock&) = delete;
  MonitorLock& operator=(const MonitorLock&) = delete;
};

// The mutex and the list's offset come with the GUI application. Without
// them, linking would write the list's links over an instance's header and
// the thread would race the GUI thread on every field.
bool PollingPossible() { return systemState.fileMonitorMutex != nullptr; }

// The GUI thread sets the flag while this thread only reads it between calls.
bool Terminating() { return *static_cast<volatile bool32*>(&systemState.systemTerminate) != 0; }

// Compares the whole value, so a difference in any bit counts as a change.
bool SameAttribs(FileAttribs a, FileAttribs b) { return memcmp(&a, &b, sizeof a) == 0; }

// All-zero attributes are how FileExists's result is read as "nothing there".
bool AnyAttribs(FileAttribs attribs) { return !SameAttribs(attribs, FileAttribs{}); }

// A directory under the watched name does not count as the file: a file replaced by a directory is
// reported as deleted.
bool IsPresentFile(FileAttribs attribs) { return AnyAttribs(attribs) && !attribs.isDirectory; }

// Releases only the strings the notification owns, not the item itself.
void FreeNotify(void* item) {
  FileNotify* notify = static_cast<FileNotify*>(item);
  oSystem_Delete(notify->fileName);
  oSystem_Delete(notify->param);
}

void FreeEntry(void* item) { oSystem_Delete(static_cast<FileEntry*>(item)->name); }

// Lock: expects the file monitor's mutex held.
void DropQueue(FileMonitor* monitor) { monitor->notifications.Free(FreeNotify); }

// Lock: expects the file monitor's mutex held.
void DropSnapshotAndQueue(FileMonitor* monitor) {
  monitor->entries.Free(FreeEntry);
  DropQueue(monitor);
}

// Directories first, then names in strcmp order: the snapshot's own order,
// which the walk over two snapshots must follow to pair their entries.
int CompareEntries(const FileEntry* a, const FileEntry* b) {
  if (a->attribs.isDirectory != b->attribs.isDirectory) return a->attribs.isDirectory ? -1 : 1;
  return strcmp(a->name, b->name);
}

int CompareEntryItems(void* a, void* b, void*) {
  return CompareEntries(static_cast<FileEntry*>(a), static_cast<FileEntry*>(b));
}

FileEntry* NewEntry(const char* name, const FileStats& stats) {
  FileEntry* entry = static_cast<FileEntry*>(oSystem_New0(sizeof(FileEntry)));
  if (!entry) return nullptr;
  entry->size = stats.size;
  entry->attribs = stats.attribs;
  entry->modified = stats.modified;
  entry->name = CopyString(name);
  if (entry->name) return entry;
  // An entry without a name must not reach the list, because CompareEntries hands the names to
  // strcmp.
  oSystem_Delete(entry);
  return nullptr;
}

void TakeSnapshot(const char* directory, List* entries) {
  FileListing listing{directory, nullptr, nullptr};
  while (listing.Find()) {
    FileEntry* entry = NewEntry(listing.GetName(), listing.GetStats());
    if (!entry) break;
    entries->Add(entry);
  }
  listing.Stop();
  // A listing comes in the file system's order, while ReportDifferences needs both its lists
  // sorted alike.
  entries->Sort(CompareEntryItems, nullptr);
}

// Lock: expects the file monitor's mutex held.
void ReplaceSnapshot(FileMonitor* monitor, List* fresh) {
  monitor->entries.Free(FreeEntry);
  // Takes over the items of the fresh list; the caller must not free them afterwards.
  monitor->entries = *fresh;
}

// Lock: expects the file monitor's mutex held.
void TakeBaseline(FileMonitor* monitor) {
  FileStats stats;
  // On failure the earlier baseline stays as it was.
  if (!FileGetStats(monitor->path, &stats)) return;
  monitor->attribs = stats.attribs;
  monitor->size = stats.size;
  monitor->modified = stats.modified;
}

// True when a notification was queued.
// Lock: expects the file monitor's mutex held.
bool Queue(FileMonitor* monitor, uint action, const char* name) {
  // The filter applies when a change is found. The callers have already moved their baseline by
  // then, so a change filtered out here is not reported later when the mask is widened. Example: a
  // mask of modified (4) and an action of deleted (8) share no bit, and nothing is queued.
  if (!monitor->fileChange.Has(action)) return false;
  FileNotify* notify = static_cast<FileNotify*>(oSystem_New0(sizeof(FileNotify)));
  if (!notify) return false;
  notify->monitor = monitor;
  notify->action = FileChange{action};
  // Copied because ReplaceSnapshot frees the old entry's name right after the comparison, long
  // before the GUI thread may read the notification.
  notify->fileName = CopyString(name);
  monitor->notifications.Add(notify);
  return true;
}

// Lock: expects the file monitor's mutex held.
void StartThread() {
  MonitorThread* thread = static_cast<MonitorThread*>(com::oInstance_New(class_MonitorThread));
  // systemState.fileMonitorThread stays null here, so the next Start tries again.
  if (!thread) return;
  com::oInstance_IncRef(thread);
  systemState.fileMonitorThread = thread;
  thread->Create();
}

// Lock: takes the file monitor's mutex.
void Start(FileMonitor* monitor, const char* path, bool directory) {
  FileAttribs found = FileExists(path);
  // Copied before the old path goes: the new one may be that very text.
  char* copy = CopyString(path);
  MonitorLock lock;
  oSystem_Delete(monitor->path);
  monitor->path = copy;
  monitor->watchDirectory = directory;
  // Without polling only the path and the kind are kept. As active stays false, a later
  // StartMonitoring can try again.
  if (!PollingPossible()) return;
  DropSnapshotAndQueue(monitor);
  // With either flag set the monitor is still linked, and adding it twice would corrupt the list.
  if (!monitor->active && !monitor->removalPending) systemState.fileMonitors.Add(monitor);
  // What is there at the start is not reported as created; a path missing now is reported once it
  // appears.
  monitor->exists = directory ? found.isDirectory : IsPresentFile(found);
  TakeBaseline(monitor);
  if (directory) TakeSnapshot(path, &monitor->entries);
  monitor->active = true;
  monitor->removalPending = false;
  // The new thread's first pass waits for the mutex, so it cannot see this monitor half set up.
  if (!systemState.fileMonitorThread) StartThread();
}

// Lock: takes the file monitor's mutex.
void ForgetPath(FileMonitor* monitor) {
  // The setters call StopMonitoring first. With active cleared, PollMonitors skips the monitor
  // even if it is still linked, and so does not read the null path.
  MonitorLock lock;
  oSystem_Delete(monitor->path);
  monitor->path = nullptr;
}

// ---- Polling ----

// Lock: expects the file monitor's mutex held.
bool ExamineFile(FileMonitor* monitor) {
  // Queues at most one notification a pass, testing presence, then contents, then attributes.
  FileAttribs found = FileExists(monitor->path);
  if (!IsPresentFile(found)) {
    // Clearing exists below makes a deletion be reported once and not on every pass.
    if (!monitor->exists) return false;
    monitor->exists = false;
    return Queue(monitor, FileChange::deleted, monitor->path);
  }
  if (!monitor->exists) {
    monitor->exists = true;
    // A new file is its own baseline; the one of a file deleted earlier
    // would report it modified on the next pass.
    TakeBaseline(monitor);
    return Queue(monitor, FileChange::created, monitor->path);
  }
  FileStats stats;
  // The file may vanish between the two calls. As exists is still set, the next pass reports the
  // deletion.
  if (!FileGetStats(monitor->path, &stats)) return false;
  // The attribute baseline is left alone here. If a file grows from 100 to 120 bytes and its
  // attributes change too, this pass reports modified and the next one attribs.
  if (stats.modified != monitor->modified || stats.size != monitor->size) {
    monitor->modified = stats.modified;
    monitor->size = stats.size;
    return Queue(monitor, FileChange::modified, monitor->path);
  }
  if (SameAttribs(stats.attribs, monitor->attribs)) return false;
  monitor->attribs = stats.attribs;
  return Queue(monitor, FileChange::attribs, monitor->path);
}

// Lock: expects the file monitor's mutex held.
bool ReportEntryChange(FileMonitor* monitor, const FileEntry* before, const FileEntry* after) {
  // One report per entry: the whole snapshot is replaced afterwards, so an attribute change that
  // comes with a content change shows only as modified.
  if (before->size != after->size || before->modified != after->modified)
    return Queue(monitor, FileChange::modified, after->name);
  if (SameAttribs(before->attribs, after->attribs)) return false;
  return Queue(monitor, FileChange::attribs, after->name);
}

// Lock: expects the file monitor's mutex held.
bool ReportDifferences(FileMonitor* monitor, const List& before, const List& after) {
  // Merges two sorted lists in one walk. Before a, b and after b, c: a sorts below b and is
  // deleted, b pairs with b, and c is left over and created.
  bool queued = false;
  FileEntry* old = static_cast<FileEntry*>(before.first);
  FileEntry* now = static_cast<FileEntry*>(after.first);
  while (old || now) {
    // A list that has run out sorts after everything, so the rest of the other list is reported. A
    // file replaced by a directory of the same name does not pair up and gives both a creation and
    // a deletion.
    int order = !old ? 1 : !now ? -1 : CompareEntries(old, now);
    if (order < 0) {
      queued |= Queue(monitor, FileChange::deleted, old->name);
      old = old->next;
    } else if (order > 0) {
      queued |= Queue(monitor, FileChange::created, now->name);
      now = now->next;
    } else {
      queued |= ReportEntryChange(monitor, old, now);
      old = old->next;
      now = now->next;
    }
  }
  return queued;
}

// Lock: expects the file monitor's mutex held.
bool ExamineDirectory(FileMonitor* monitor) {
  FileAttribs found = FileExists(monitor->path);
  bool wantsEntries = monitor->fileChange.Has(entryChanges);
  // A plain file under the directory's name counts as the directory being gone.
  if (!found.isDirectory) {
    if (!monitor->exists) return false;
    monitor->exists = false;
    return Queue(monitor, FileChange::deleted, monitor->path);
  }
  List fresh{};
  if (!monitor->exists) {
    monitor->exists = true;
    // The entries of a directory deleted earlier are no baseline for the new one.
    if (wantsEntries) TakeSnapshot(monitor->path, &fresh);
    // Runs even when no entries are wanted, to free those of the deleted directory.
    ReplaceSnapshot(monitor, &fresh);
    // Only the directory itself is reported; what it already holds becomes the baseline.
    return Queue(monitor, FileChange::created, monitor->path);
  }
  if (!wantsEntries) return false;
  TakeSnapshot(monitor->path, &fresh);
  bool queued = ReportDifferences(monitor, monitor->entries, fresh);
  // Must follow the comparison, which still reads the old entries freed here.
  ReplaceSnapshot(monitor, &fresh);
  return queued;
}

// Lock: takes the file monitor's mutex.
bool PollMonitors() {
  MonitorLock lock;
  if (!PollingPossible()) return false;
  bool queued = false;
  for (FileMonitor* monitor = static_cast<FileMonitor*>(systemState.fileMonitors.first); monitor;
       monitor = monitor->next) {
    // A monitor stopped during its own delivery stays linked but must not be examined.
    if (!monitor->active) continue;
    // The |= runs the examination for each monitor; a short-circuiting || would skip the rest
    // after the first change.
    queued |= monitor->watchDirectory ? ExamineDirectory(monitor) : ExamineFile(monitor);
  }
  return queued;
}

uint MonitorThread_Main(Thread*) {
  Time last = 0;
  while (!Terminating()) {
    Time now = GetTime();
    // A pause lasts about 0.055 s: 18 of them make 0.989 s and 19 make 1.044 s, so a pass comes
    // due after about 19 pauses.
    if (now - last > pollingInterval) {
      last = now;
      // PollMonitors has released the mutex by now, so the woken GUI thread need not wait for this
      // one. One signal covers all that the pass queued.
      if (PollMonitors()) SignalEvent();
    }
    Sleep(pollingPause);
  }
  return 0;
}

}  // namespace

// ---- The monitor's interface ----

void FileMonitor::StartMonitoring() {
  if (!path || active) return;
  MonitorLock lock;
  // A monitor stopped during its delivery is still linked; setting active tells Start not to add
  // it again. Start takes the mutex a second time on this thread, so the mutex must let its holder
  // re-enter.
  if (processing) {
    removalPending = false;
    active = true;
  }
  Start(this, path, watchDirectory);
}

void FileMonitor::StopMonitoring() {
  MonitorLock lock;
  if (!active) return;
  // The delivery pass still works with this monitor, so unlinking waits for FinishRemoval. The
  // queue goes at once, leaving nothing more to deliver. The path is kept, which lets
  // StartMonitoring resume.
  if (processing) {
    removalPending = true;
    DropQueue(this);
  } else {
    DropSnapshotAndQueue(this);
    systemState.fileMonitors.Remove(this);
  }
  active = false;
}

void FileMonitor::SetUserData(void* value) {
  // Needs no lock, since the polling code does not read userData.
  userData = value;
  com::FirePropertyWatchers(this, property_FileMonitor_userData);
}

void FileMonitor::SetFileChange(FileChange value) {
  {
    // The inner scope releases the mutex before the watchers run, so their code does not hold up
    // polling.
    MonitorLock lock;
    fileChange = value;
  }
  com::FirePropertyWatchers(this, property_FileMonitor_fileChange);
}

void FileMonitor::SetFileName(const char* value) {
  // Setting a name starts the watch at once, without StartMonitoring. The old watch ends first, so
  // its queued notifications cannot arrive under the new name.
  StopMonitoring();
  if (value)
    Start(this, value, false);
  else
    ForgetPath(this);
  com::FirePropertyWatchers(this, property_FileMonitor_fileName);
}

void FileMonitor::SetDirectoryName(const char* value) {
  // Shares path with fileName: setting either property replaces the other's value and the kind of
  // watch, but fires only its own watchers.
  StopMonitoring();
  if (value)
    Start(this, value, true);
  else
    ForgetPath(this);
  com::FirePropertyWatchers(this, property_FileMonitor_directoryName);
}

bool FileMonitor::Notify(const FileNotify* notify) {
  // The directory handler gets the entry's name, or the directory's own path when the directory
  // itself came or went. The file handler gets no name, as there is only one file.
  if (watchDirectory)
    return fileMonitor_OnDirNotify.Entry(_vTbl)(userData, notify->action, notify->fileName,
                                                notify->param);
  return fileMonitor_OnFileNotify.Entry(_vTbl)(userData, notify->action, notify->param);
}

void FileMonitor::FinishRemoval() {
  DropSnapshotAndQueue(this);
  systemState.fileMonitors.Remove(this);
  // Left set, the destructor would unlink the monitor a second time.
  removalPending = false;
}

void FileMonitor::Destruct(void* instance) {
  FileMonitor* monitor = static_cast<FileMonitor*>(static_cast<com::Instance*>(instance));
  // Keeps the polling thread from examining the monitor while its path, lists and links are taken
  // apart.
  MonitorLock lock;
  oSystem_Delete(monitor->path);
  monitor->path = nullptr;
  DropSnapshotAndQueue(monitor);
  // Either flag means still linked; a monitor that was never started or is fully stopped must not
  // be removed again.
  if (monitor->active || monitor->removalPending) systemState.fileMonitors.Remove(monitor);
  monitor->active = false;
  monitor->removalPending = false;
}

}  // namespace ovrin::sys

// ---- Registration ----

using namespace ovrin::com;
using namespace ovrin::sys;

namespace {

// Five true values set all five bits, 1 + 2 + 4 + 8 + 16 = 31, the same as AnyFileChange in the
// header.
const DefineDecl fileMonitorDefines[] = {
    {"ovrin::sys::AnyFileChange", "ovrin::sys::FileChange { true, true, true, true, true }"},
};

// Delivery calls the handlers through the monitor's own table.
const ImportDecl fileMonitorImports[] = {
    ImportSlot(&fileMonitor_OnDirNotify, "ovrin::sys::FileMonitor", "OnDirNotify"),
    ImportSlot(&fileMonitor_OnFileNotify, "ovrin::sys::FileMonitor", "OnFileNotify"),
};

void RegisterFileChange(Module* module) {
  ClassRegistration change = DeclareRecord<FileChange>(bitClass, "ovrin::sys::FileChange", module);
  // The order must follow FileChange's constants: deleted, the fourth one-bit member, is bit 3, or
  // 8.
  AddBitMembers(change.cls, {
      {"created", "bool", 1},
      {"renamed", "bool", 1},
      {"modified", "bool", 1},
      {"deleted", "bool", 1},
      {"attribs", "bool", 1},
  });
}

void RegisterFileMonitor(Module* module) {
  ClassRegistration monitor =
      DeclareClass<FileMonitor>(&class_FileMonitor, "ovrin::sys::FileMonitor", "", module);
  monitor.DeclareSlots(FileMonitorBodies{});
  monitor.Method("StartMonitoring", "void StartMonitoring()",
                 MethodThunk<&FileMonitor::StartMonitoring>::Call);
  monitor.Method("StopMonitoring", "void StopMonitoring()",
                 MethodThunk<&FileMonitor::StopMonitoring>::Call);
  // Names and order follow the struct, whose offsets the header's static_assert pins; a change to
  // one needs the other changed too.
  AddDataMembers(monitor.cls, {
      OVRIN_MEMBER(FileMonitor, prev, "ovrin::sys::FileMonitor", privateAccess),
      OVRIN_MEMBER(FileMonitor, next, "ovrin::sys::FileMonitor", privateAccess),
      OVRIN_MEMBER(FileMonitor, path, "char *", privateAccess),
      OVRIN_MEMBER(FileMonitor, fileChange, "ovrin::sys::FileChange", privateAccess),
      OVRIN_MEMBER(FileMonitor, userData, "void *", privateAccess),
      OVRIN_MEMBER(FileMonitor, processing, "bool", privateAccess),
      OVRIN_MEMBER(FileMonitor, removalPending, "bool", privateAccess),
      OVRIN_MEMBER(FileMonitor, notifications, "ovrin::sys::List", privateAccess),
      OVRIN_MEMBER(FileMonitor, active, "bool", privateAccess),
      OVRIN_MEMBER(FileMonitor, exists, "bool", privateAccess),
      OVRIN_MEMBER(FileMonitor, modified, "ovrin::sys::SecSince1970", privateAccess),
      OVRIN_MEMBER(FileMonitor, size, "ovrin::sys::FileSize", privateAccess),
      OVRIN_MEMBER(FileMonitor, attribs, "ovrin::sys::FileAttribs", privateAccess),
      OVRIN_MEMBER(FileMonitor, watchDirectory, "bool", privateAccess),
      OVRIN_MEMBER(FileMonitor, entries, "ovrin::sys::List", privateAccess),
  });
  // The globals given here are the ones the setters pass to FirePropertyWatchers. Both name
  // properties read back the same path.
  AddProperties(monitor.cls, {
      {"userData", "void *", MethodThunk<&FileMonitor::SetUserData>::Call, nullptr,
       &property_FileMonitor_userData},
      {"fileChange", "ovrin::sys::FileChange", MethodThunk<&FileMonitor::SetFileChange>::Call,
       nullptr, &property_FileMonitor_fileChange},
      {"fileName", "char *", MethodThunk<&FileMonitor::SetFileName>::Call,
       MethodThunk<&FileMonitor::GetFileName>::Call, &property_FileMonitor_fileName},
      {"directoryName", "char *", MethodThunk<&FileMonitor::SetDirectoryName>::Call,
       MethodThunk<&FileMonitor::GetDirectoryName>::Call, &property_FileMonitor_directoryName},
  });
}

void RegisterRecords(Module* module) {
  DeclareRecord<FileNotify>(noHeadClass, "ovrin::sys::FileNotify", module);
  ClassRegistration entry = DeclareRecord<FileEntry>(
      noHeadClass, "FileMonitor_ovc}ovrin::sys::FileEntry", module, "", privateAccess);
  AddDataMembers(entry.cls, {
      OVRIN_MEMBER(FileEntry, prev, "FileMonitor_ovc}ovrin::sys::FileEntry"),
      OVRIN_MEMBER(FileEntry, next, "FileMonitor_ovc}ovrin::sys::FileEntry"),
      OVRIN_MEMBER(FileEntry, size, "ovrin::sys::FileSize"),
      OVRIN_MEMBER(FileEntry, attribs, "ovrin::sys::FileAttribs"),
      OVRIN_MEMBER(FileEntry, modified, "ovrin::sys::SecSince1970"),
      OVRIN_MEMBER(FileEntry, name, "char *"),
  });
}

void RegisterMonitorThread(Module* module) {
  ClassRegistration thread = DeclareClass<MonitorThread, Thread>(
      &class_MonitorThread, "FileMonitor_ovc}ovrin::sys::MonitorThread", "ovrin::sys::Thread",
      module, privateAccess);
  // Makes the thread that StartThread creates run the polling loop.
  thread.Override("Main", MonitorThread_Main);
}

}  // namespace

void RegisterModule_FileMonitor(Module* module) {
  RegisterFileChange(module);
  RegisterFileMonitor(module);
  RegisterRecords(module);
  RegisterMonitorThread(module);
  RegisterDefines(module, fileMonitorDefines);
  DeclareImports(module, fileMonitorImports);
}

void UnregisterModule_FileMonitor(Module* module) {
  ForgetImports(module, fileMonitorImports);
  ForgetProperties(module, {&property_FileMonitor_userData, &property_FileMonitor_fileChange,
                            &property_FileMonitor_fileName, &property_FileMonitor_directoryName});
  // For a module outside the program the class pointers stay set; only its imports and properties
  // are given up.
  if (!BelongsToProgram(module)) return;
  class_FileMonitor = nullptr;
  class_MonitorThread = nullptr;
}
