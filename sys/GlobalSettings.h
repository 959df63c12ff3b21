// A per-user settings file of named sections and name=value lines, found in
// the user's home directory or the system directory, with typed reading and
// in-place rewriting of single values:
//
//   settings->SetSettingsName("app");   // kept, not copied
//   if (settings->Load()) {
//     uint width;
//     settings->GetGlobalValue("Window", "width", integer, &width);
//     settings->CloseAndMonitor();
//   }
//
// The file is looked for, in order, at the path found earlier, at
// "." + name + "rc" in HOME, at name + ".ini" in USERPROFILE, in HOMEDRIVE
// followed by HOMEPATH and in the system directory; a variable that does not
// name a usable directory is passed over. Lines end in CR LF and are at most
// 2047 bytes long; a value whose line would be longer is refused.
//
// While closed, the file is watched for changes made by other processes when
// the application overrides OnAskReloadSettings, which is then called on the
// GUI thread. Load and Save stop the watching, so that the object's own
// writes are not reported.
#pragma once

#include "com/instance.h"
#include "sys/File.h"

namespace ovrin::sys {

enum GlobalSettingType : int32_t { integer = 0, singleString = 1, stringList = 2 };

struct GlobalAppSettings : com::Instance {
  char* settingsName;  // the caller's string, not a copy
  char* filePath;      // owned; null until the file is found or created
  com::Instance* monitor;  // the FileMonitor that watches filePath while closed
  File* file;              // open between Load or Save and CloseAndMonitor

  // Opens the file for reading; false while a file is open or when none is found.
  bool Load();
  // Opens the file for reading and writing, creating it empty where none is.
  bool Save();
  void CloseAndMonitor();
  // value: the address of a uint, of a char * (receives a copy the caller
  // frees) or of a List that receives Link records of allocated strings.
  bool GetGlobalValue(const char* section, const char* name, GlobalSettingType type, void* value);
  // value: the integer itself, the string itself (null is an empty value) or
  // the address of a List of Link records holding strings.
  bool PutGlobalValue(const char* section, const char* name, GlobalSettingType type, void* value);

  // Property "settingsName": the setter fires the property's watchers.
  const char* GetSettingsName() const { return settingsName; }
  void SetSettingsName(const char* value);

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(GlobalAppSettings) == 28 && offsetof(GlobalAppSettings, settingsName) == 12 &&
                  offsetof(GlobalAppSettings, filePath) == 16 &&
                  offsetof(GlobalAppSettings, monitor) == 20 &&
                  offsetof(GlobalAppSettings, file) == 24,
              "GlobalAppSettings is the header plus four pointers in registered order");
#pragma GCC diagnostic pop

// Registered by RegisterModule_GlobalSettings; null until then.
extern com::Class* class_GlobalAppSettings;
// Called when the watched file changed; registered without a body.
extern com::VirtualSlot<void(GlobalAppSettings*)> globalAppSettings_OnAskReloadSettings;

}  // namespace ovrin::sys
