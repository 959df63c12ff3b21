// Watching one file or one directory for changes. One background thread
// polls every active monitor about once a second against the state it last
// saw and queues what changed; the GUI application's loop hands the queued
// notifications to each monitor's userData on the GUI thread.
//
// The monitor list of systemState, every monitor's fields and its queue are
// guarded by systemState's fileMonitorMutex ("the file monitor's mutex").
// Both it and the event semaphore that sys::SignalEvent releases to wake the
// loop are the GUI application's: without one, a monitor keeps its path but
// nothing polls it.
#pragma once

#include "com/instance.h"
#include "com/registration.h"
#include "sys/File.h"
#include "sys/List.h"
#include "sys/Thread.h"
#include "sys/forward.h"

namespace ovrin::sys {

// The actions a monitor reports: a bit class of one 32-bit word. A rename is
// never reported as such; it shows as a deletion and a creation.
struct FileChange {
  uint value;

  static constexpr uint created = 1u << 0;
  static constexpr uint renamed = 1u << 1;
  static constexpr uint modified = 1u << 2;
  static constexpr uint deleted = 1u << 3;
  static constexpr uint attribs = 1u << 4;

  constexpr bool Has(uint bits) const { return (value & bits) != 0; }
};

static_assert(sizeof(FileChange) == 4, "FileChange is one 32-bit word of bits");

constexpr FileChange AnyFileChange{FileChange::created | FileChange::renamed |
                                   FileChange::modified | FileChange::deleted |
                                   FileChange::attribs};

// One queued notification; fileName and param are owned copies.
struct FileNotify {
  FileNotify* prev;
  FileNotify* next;
  FileMonitor* monitor;
  FileChange action;
  char* fileName;
  char* param;  // always null here
};

static_assert(sizeof(FileNotify) == 24 && offsetof(FileNotify, action) == 12 &&
                  offsetof(FileNotify, param) == 20,
              "FileNotify fields in registered order");

// One entry of a directory monitor's snapshot; the name is an owned copy.
struct FileEntry {
  FileEntry* prev;
  FileEntry* next;
  FileSize size;
  FileAttribs attribs;
  SecSince1970 modified;
  char* name;
};

static_assert(sizeof(FileEntry) == 24 && offsetof(FileEntry, size) == 8 &&
                  offsetof(FileEntry, name) == 20,
              "FileEntry fields in registered order");

struct FileMonitor : com::Instance {
  FileMonitor* prev;  // systemState.fileMonitors, whose offset is this field's
  FileMonitor* next;
  char* path;  // owned; null when none is set
  FileChange fileChange;
  void* userData;  // what the notifications are called on
  bool32 processing;      // the GUI thread is delivering this monitor's queue
  bool32 removalPending;  // stopped during its own delivery; unlinked when that ends
  List notifications;     // of FileNotify
  bool32 active;          // linked and polled
  bool32 exists;
  SecSince1970 modified;  // the baseline the next poll compares with
  FileSize size;
  FileAttribs attribs;
  bool32 watchDirectory;
  List entries;  // of FileEntry: the directory's last snapshot

  // Lock: takes the file monitor's mutex.
  void StartMonitoring();
  // Lock: takes the file monitor's mutex.
  void StopMonitoring();

  void SetUserData(void* value);
  // Lock: takes the file monitor's mutex.
  void SetFileChange(FileChange value);
  // Lock: takes the file monitor's mutex.
  void SetFileName(const char* value);
  // Lock: takes the file monitor's mutex.
  void SetDirectoryName(const char* value);
  const char* GetFileName() const { return path; }
  const char* GetDirectoryName() const { return path; }

  // Hands one queued notification to userData through this monitor's own
  // OnDirNotify or OnFileNotify; false asks for the monitor to stop.
  bool Notify(const FileNotify* notify);
  // Frees the snapshot and the queue and unlinks the monitor, the end of a
  // removal that had to wait for a delivery pass.
  // Lock: expects the file monitor's mutex held.
  void FinishRemoval();

  // Lock: takes the file monitor's mutex.
  static void Destruct(void* monitor);
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(FileMonitor, prev) == 12 && offsetof(FileMonitor, path) == 20 &&
                  offsetof(FileMonitor, fileChange) == 24 &&
                  offsetof(FileMonitor, processing) == 32 &&
                  offsetof(FileMonitor, notifications) == 40 &&
                  offsetof(FileMonitor, active) == 60 && offsetof(FileMonitor, modified) == 68 &&
                  offsetof(FileMonitor, attribs) == 76 &&
                  offsetof(FileMonitor, watchDirectory) == 80 &&
                  offsetof(FileMonitor, entries) == 84 && sizeof(FileMonitor) == 104,
              "FileMonitor is the header plus its registered data");
#pragma GCC diagnostic pop

// The polling thread: one at most, kept in systemState.fileMonitorThread.
struct MonitorThread : Thread {};

static_assert(sizeof(MonitorThread) == sizeof(Thread), "MonitorThread adds no data");

extern com::Class* class_FileMonitor;
extern com::Class* class_MonitorThread;
// Entries of a monitor's own table, called with its userData as the object.
extern com::VirtualSlot<bool(void*, FileChange, char*, char*)> fileMonitor_OnDirNotify;
extern com::VirtualSlot<bool(void*, FileChange, char*)> fileMonitor_OnFileNotify;

// The handlers a monitor's owner binds on the monitor itself, each called
// with the owner's userData first:
//
//   FileMonitorBodies bodies;
//   bodies.OnFileNotify = WindowFileNotify;  // bool(Window*, FileChange, char*)
//   com::FillInstance(monitor, bodies);
#define OVRIN_FILE_MONITOR_SLOTS(SLOT)                                                        \
  SLOT(OnDirNotify,                                                                           \
       "bool any_object::OnDirNotify(ovrin::sys::FileChange action, char * fileName, "        \
       "char * param)",                                                                       \
       bool(void*, FileChange, char*, char*))                                                 \
  SLOT(OnFileNotify,                                                                          \
       "bool any_object::OnFileNotify(ovrin::sys::FileChange action, char * param)",          \
       bool(void*, FileChange, char*))
OVRIN_VALUE_SLOT_BODIES(FileMonitorBodies, OVRIN_FILE_MONITOR_SLOTS)

}  // namespace ovrin::sys
