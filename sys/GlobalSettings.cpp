#include "sys/GlobalSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/FileMonitor.h"
#include "sys/List.h"
#include "sys/String.h"
#include "sys/System.h"
#include "sys/unicode.h"

// After the runtime's headers: its macros would rename their declarations.
#include <windows.h>

namespace ovrin::sys {

com::Class* class_GlobalAppSettings;
com::VirtualSlot<void(GlobalAppSettings*)> globalAppSettings_OnAskReloadSettings;
com::PropertyGlobals property_GlobalAppSettings_settingsName;

namespace {

// The monitor is reached by name only, so that settings work (unwatched)
// where no file monitor is registered, and with any class registered under
// the monitor's name.
com::Class* monitorClass;
com::Property* property_FileMonitor_userData;
com::Property* property_FileMonitor_fileChange;
com::Property* property_FileMonitor_fileName;
void (*fileMonitor_StopMonitoring)(com::Instance* monitor);

const com::ImportDecl imports[] = {
    com::ImportClass(&monitorClass, "ovrin::sys::FileMonitor"),
    com::ImportProperty(&property_FileMonitor_userData, "ovrin::sys::FileMonitor", "userData"),
    com::ImportProperty(&property_FileMonitor_fileChange, "ovrin::sys::FileMonitor",
                        "fileChange"),
    com::ImportProperty(&property_FileMonitor_fileName, "ovrin::sys::FileMonitor", "fileName"),
    com::ImportMethod(&fileMonitor_StopMonitoring, "ovrin::sys::FileMonitor", "StopMonitoring"),
};

// Lines are read into, and value lines built in, buffers of this size.
constexpr int lineSize = 2048;
// Rewriting a value moves the rest of the file through memory in steps of this size.
constexpr uint restBlock = 65536;

void StopMonitoring(com::Instance* monitor) {
  if (monitor && fileMonitor_StopMonitoring) fileMonitor_StopMonitoring(monitor);
}

// Called on the settings object: the monitor delivers to its userData.
bool Settings_OnFileNotify(GlobalAppSettings* settings, FileChange, char*) {
  globalAppSettings_OnAskReloadSettings(settings);
  return true;
}

com::Instance* NewMonitor(GlobalAppSettings* settings) {
  com::Instance* monitor = static_cast<com::Instance*>(com::oInstance_New(monitorClass));
  if (!monitor) return nullptr;
  com::oInstance_IncRef(monitor);
  com::SetProperty<void*>(property_FileMonitor_userData, monitor, settings);
  com::SetProperty<uint>(property_FileMonitor_fileChange, monitor, FileChange::modified);
  FileMonitorBodies bodies;
  bodies.OnFileNotify = Settings_OnFileNotify;
  com::FillInstance(monitor, bodies);
  return monitor;
}

// ---- Where the file is looked for ----

// A text of at most MAX_LOCATION - 1 bytes; once something did not fit, the
// text is unusable and every further step keeps it so.
struct PathText {
  char text[MAX_LOCATION] = "";
  bool fits = true;

  void Append(const char* part) {
    size_t length = strlen(text), added = strlen(part);
    if (!fits || length + added >= sizeof text) {
      fits = false;
      return;
    }
    memcpy(text + length, part, added + 1);
  }
  void Join(const char* name) {
    if (fits && !PathCat(text, name)) fits = false;
  }
};

// A variable that is unset, empty, or possibly cut by the buffer names no directory.
bool AppendEnvironment(PathText* path, const char* name) {
  char value[MAX_LOCATION];
  if (!GetEnvironment(name, value, sizeof value) || !value[0] ||
      strlen(value) >= sizeof value - 1)
    return false;
  path->Append(value);
  return path->fits;
}

bool SystemDirectory(PathText* path) {
  wchar_t wide[MAX_LOCATION];
  UINT units = GetSystemDirectoryW(wide, MAX_LOCATION);
  if (!units || units >= MAX_LOCATION) return false;
  UTF16toUTF8Buffer(reinterpret_cast<const uint16*>(wide), reinterpret_cast<byte*>(path->text),
                    MAX_LOCATION);
  return true;
}

// A platform path that PathCat refuses (a Unix HOME under a compatibility
// layer reads as the drives root "/") or that would not fit gives false.
bool Candidate(int index, const char* settingsName, PathText* path) {
  switch (index) {
    case 0: {
      if (!AppendEnvironment(path, "HOME")) return false;
      PathText rcName;
      rcName.Append(".");
      rcName.Append(settingsName);
      rcName.Append("rc");
      if (!rcName.fits) return false;
      path->Join(rcName.text);
      return path->fits;
    }
    case 1:
      if (!AppendEnvironment(path, "USERPROFILE")) return false;
      break;
    case 2:
      if (!AppendEnvironment(path, "HOMEDRIVE") || !AppendEnvironment(path, "HOMEPATH"))
        return false;
      break;
    case 3:
      if (!SystemDirectory(path)) return false;
      break;
    default:
      return false;
  }
  path->Join(settingsName);
  path->Append(".ini");
  return path->fits;
}

constexpr int candidateCount = 4;

File* OpenForReading(const char* path) { return FileOpen(path, FileOpenMode::read); }

File* OpenOrCreate(const char* path) {
  if (File* existing = FileOpen(path, FileOpenMode::readWrite)) return existing;
  File* created = FileOpen(path, FileOpenMode::writeRead);
  if (!created) return nullptr;
  com::oInstance_DecRef(created);
  return FileOpen(path, FileOpenMode::readWrite);
}

File* OpenSettingsFile(GlobalAppSettings* settings, File* (*open)(const char* path)) {
  if (settings->filePath) {
    if (File* found = open(settings->filePath)) return found;
    com::oSystem_Delete(settings->filePath);
    settings->filePath = nullptr;
  }
  if (!settings->settingsName) return nullptr;
  for (int index = 0; index < candidateCount; index++) {
    PathText path;
    if (!Candidate(index, settings->settingsName, &path)) continue;
    if (File* found = open(path.text)) {
      settings->filePath = CopyString(path.text);
      return found;
    }
  }
  return nullptr;
}

// ---- Lines of the file ----

bool IsSectionLine(const char* line, const char* section) {
  size_t length = strlen(section);
  return line[0] == '[' && !strncmp(line + 1, section, length) && line[1 + length] == ']';
}

// Where the value of a "name=value" line starts, or null for another line.
char* ValueOf(char* line, const char* name) {
  size_t length = strlen(name);
  return !strncmp(line, name, length) && line[length] == '=' ? line + length + 1 : nullptr;
}

// The whole file, read in large blocks: one look-up reads the file once,
// where reading it line by line would ask the system for every byte.
struct SettingsText {
  byte* data = nullptr;
  uint length = 0;
  uint position = 0;
  bool pastEnd = false;  // a line ran into the end, as a stream's end-of-file flag

  SettingsText() = default;
  SettingsText(const SettingsText&) = delete;
  SettingsText& operator=(const SettingsText&) = delete;
  ~SettingsText() { com::oSystem_Delete(data); }

  bool Load(File* file);
  bool GetLine(char* line, int max);
  // Where the next line starts, in the file.
  uint Tell() const { return position; }
};

// The rest of the file from the current position, in a block of the
// runtime allocator; false when memory ran out.
bool ReadRest(File* file, byte** rest, uint* length) {
  uint allocated = 0;
  *rest = nullptr;
  *length = 0;
  for (;;) {
    if (allocated - *length < restBlock) {
      byte* grown = static_cast<byte*>(com::oSystem_Renew(*rest, allocated + restBlock));
      if (!grown) {
        com::oSystem_Delete(*rest);
        *rest = nullptr;
        return false;
      }
      *rest = grown;
      allocated += restBlock;
    }
    int got = file->Read(*rest + *length, 1, restBlock);
    if (got <= 0) return true;
    *length += static_cast<uint>(got);
  }
}

bool SettingsText::Load(File* file) { return file->Seek(0, start) && ReadRest(file, &data, &length); }

// The lines File::GetLine reads from the file, the same to the byte: carriage
// returns dropped, a line longer than the buffer going on as the next one,
// and a one-byte last line without its line feed not counted.
bool SettingsText::GetLine(char* line, int max) {
  line[0] = 0;
  if (pastEnd) return false;
  if (position == length) {
    pastEnd = true;
    return false;
  }
  const byte* from = data + position;
  uint left = length - position;
  const byte* feed = static_cast<const byte*>(memchr(from, '\n', left));
  uint span = feed ? uint(feed - from) : left;
  uint room = uint(max - 1);
  int stored = 0;
  uint used = 0;
  if (span <= room && !memchr(from, '\r', span)) {
    memcpy(line, from, span);
    stored = int(span);
    used = span;
  } else {
    for (; used < span && uint(stored) < room; used++)
      if (from[used] != '\r') line[stored++] = char(from[used]);
  }
  line[stored] = 0;
  position += used;
  if (used < span) return true;
  if (feed) {
    position++;
    return true;
  }
  pastEnd = true;
  return stored > 1;
}

bool FindSection(SettingsText* text, const char* section, char* line) {
  while (text->GetLine(line, lineSize))
    if (IsSectionLine(line, section)) return true;
  return false;
}

// The search runs on through later sections: the first matching line after
// the section header is the one taken.
char* FindKey(SettingsText* text, const char* name, char* line, uint* lineStart) {
  for (;;) {
    uint position = text->Tell();
    if (!text->GetLine(line, lineSize)) return nullptr;
    if (char* value = ValueOf(line, name)) {
      *lineStart = position;
      return value;
    }
  }
}

void StoreList(char* text, List* list) {
  constexpr int maxItems = 256;
  char* items[maxItems];
  int count = TokenizeWith(text, maxItems, items, " ,", false);
  list->Clear();
  for (int index = 0; index < count; index++) {
    Link* link = static_cast<Link*>(com::oSystem_New0(sizeof(Link)));
    if (!link) return;
    link->data = CopyString(items[index]);
    list->Add(link);
  }
}

void StoreValue(char* text, GlobalSettingType type, void* value) {
  switch (type) {
    case integer:
      *static_cast<uint*>(value) = static_cast<uint>(strtoul(text, nullptr, 0));
      break;
    case singleString:
      *static_cast<char**>(value) = CopyString(text);
      break;
    case stringList:
      StoreList(text, static_cast<List*>(value));
      break;
  }
}

// A "name=value\r\n" line that must fit a line buffer whole, so that it can
// be read back as one line.
struct ValueLine {
  char text[lineSize] = "";
  size_t length = 0;
  bool fits = true;

  void Append(const char* part) {
    size_t added = strlen(part);
    if (!fits || length + added >= sizeof text) {
      fits = false;
      return;
    }
    memcpy(text + length, part, added + 1);
    length += added;
  }
};

void AppendList(ValueLine* line, const List* list) {
  if (!list) return;
  const Link* link = static_cast<const Link*>(list->first);
  // Counted, so that a ring list ends too.
  for (int index = 0; index < list->count && link; index++, link = link->next) {
    if (index) line->Append(",");
    line->Append("\"");
    line->Append(link->data ? static_cast<const char*>(link->data) : "");
    line->Append("\"");
  }
}

bool BuildLine(const char* name, GlobalSettingType type, void* value, ValueLine* line) {
  line->Append(name);
  line->Append("=");
  switch (type) {
    case integer: {
      char number[16];
      snprintf(number, sizeof number, "%d", static_cast<int>(reinterpret_cast<intptr_t>(value)));
      line->Append(number);
      break;
    }
    case singleString:
      line->Append(value ? static_cast<const char*>(value) : "");
      break;
    case stringList:
      AppendList(line, static_cast<const List*>(value));
      break;
    default:
      return false;
  }
  line->Append("\r\n");
  return line->fits;
}

bool AppendAtEnd(File* file, const char* text) { return file->Seek(0, end) && file->Puts(text); }

bool AppendSection(File* file, const char* section) {
  return file->Seek(0, end) && file->Puts("\r\n[") && file->Puts(section) && file->Puts("]\r\n");
}

// The text read holds the rest of the file after the old line.
bool ReplaceLine(GlobalAppSettings* settings, const SettingsText& text, uint lineStart,
                 const ValueLine& line) {
  File* file = settings->file;
  uint oldLineEnd = text.Tell();
  const byte* rest = text.data + oldLineEnd;
  uint restLength = text.length - oldLineEnd;
  bool written = file->Seek(static_cast<int>(lineStart), start) && file->Puts(line.text) &&
                 static_cast<uint>(file->Write(rest, 1, restLength)) == restLength;
  if (!written) return false;
  uint newLength = lineStart + static_cast<uint>(line.length) + restLength;
  if (newLength == oldLineEnd + restLength) return true;
  file->Flush();
  return FileTruncate(settings->filePath, newLength);
}

}  // namespace

// ---- GlobalAppSettings ----

void GlobalAppSettings::SetSettingsName(const char* value) {
  settingsName = const_cast<char*>(value);
  com::FirePropertyWatchers(this, property_GlobalAppSettings_settingsName);
}

bool GlobalAppSettings::Construct(void* instance) {
  GlobalAppSettings* settings = static_cast<GlobalAppSettings*>(static_cast<Instance*>(instance));
  settings->monitor = NewMonitor(settings);
  return true;
}

void GlobalAppSettings::Destruct(void* instance) {
  GlobalAppSettings* settings = static_cast<GlobalAppSettings*>(static_cast<Instance*>(instance));
  com::oInstance_DecRef(settings->file);
  settings->file = nullptr;
  com::oSystem_Delete(settings->filePath);
  settings->filePath = nullptr;
  com::oInstance_DecRef(settings->monitor);
  settings->monitor = nullptr;
}

bool GlobalAppSettings::Load() {
  if (file) return false;
  StopMonitoring(monitor);
  file = OpenSettingsFile(this, OpenForReading);
  return file != nullptr;
}

bool GlobalAppSettings::Save() {
  if (file) return false;
  StopMonitoring(monitor);
  file = OpenSettingsFile(this, OpenOrCreate);
  return file != nullptr;
}

void GlobalAppSettings::CloseAndMonitor() {
  com::oInstance_DecRef(file);
  file = nullptr;
  if (!filePath || !monitor || !class_GlobalAppSettings) return;
  const auto& reload = globalAppSettings_OnAskReloadSettings;
  // Watching pays off only for an application that reloads.
  if (reload.Entry(_vTbl) == reload.Entry(class_GlobalAppSettings->_vTbl)) return;
  com::SetProperty<const char*>(property_FileMonitor_fileName, monitor, filePath);
}

bool GlobalAppSettings::GetGlobalValue(const char* section, const char* name,
                                       GlobalSettingType type, void* value) {
  if (!file || !section || !name || !value) return false;
  SettingsText text;
  if (!text.Load(file)) return false;
  char line[lineSize];
  uint lineStart;
  if (!FindSection(&text, section, line)) return false;
  char* found = FindKey(&text, name, line, &lineStart);
  if (!found) return false;
  StoreValue(found, type, value);
  return true;
}

bool GlobalAppSettings::PutGlobalValue(const char* section, const char* name,
                                       GlobalSettingType type, void* value) {
  if (!file || !section || !name) return false;
  ValueLine entry;
  // A section line too long for a line buffer could never be found again.
  if (!BuildLine(name, type, value, &entry) || strlen(section) + 2 >= size_t(lineSize))
    return false;
  SettingsText text;
  if (!text.Load(file)) return false;
  char line[lineSize];
  if (!FindSection(&text, section, line))
    return AppendSection(file, section) && AppendAtEnd(file, entry.text);
  uint lineStart;
  if (!FindKey(&text, name, line, &lineStart)) return AppendAtEnd(file, entry.text);
  return ReplaceLine(this, text, lineStart, entry);
}

}  // namespace ovrin::sys

using namespace ovrin::com;
using namespace ovrin::sys;

void RegisterModule_GlobalSettings(Module* module) {
  DeclareEnum("ovrin::sys::GlobalSettingType",
              {{"integer", integer}, {"singleString", singleString}, {"stringList", stringList}},
              module);
  ClassRegistration settings = DeclareClass<GlobalAppSettings>(
      &class_GlobalAppSettings, "ovrin::sys::GlobalAppSettings", "", module);
  settings.VirtualMethod("OnAskReloadSettings", "void OnAskReloadSettings()", nullptr);
  settings.Method("Load", "bool Load()", MethodThunk<&GlobalAppSettings::Load>::Call);
  settings.Method("Save", "bool Save()", MethodThunk<&GlobalAppSettings::Save>::Call);
  settings.Method("CloseAndMonitor", "void CloseAndMonitor()",
                  MethodThunk<&GlobalAppSettings::CloseAndMonitor>::Call);
  settings.Method("GetGlobalValue",
                  "bool GetGlobalValue(char * section, char * name, "
                  "ovrin::sys::GlobalSettingType type, void * value)",
                  MethodThunk<&GlobalAppSettings::GetGlobalValue>::Call);
  settings.Method("PutGlobalValue",
                  "bool PutGlobalValue(char * section, char * name, "
                  "ovrin::sys::GlobalSettingType type, void * value)",
                  MethodThunk<&GlobalAppSettings::PutGlobalValue>::Call);
  AddDataMembers(settings.cls, {
      OVRIN_MEMBER(GlobalAppSettings, settingsName, "char *", privateAccess),
      OVRIN_MEMBER(GlobalAppSettings, filePath, "char *", privateAccess),
      OVRIN_MEMBER(GlobalAppSettings, monitor, "ovrin::sys::FileMonitor",
                                            privateAccess),
      OVRIN_MEMBER(GlobalAppSettings, file, "ovrin::sys::File", privateAccess),
  });
  AddProperties(settings.cls, {
      {"settingsName", "char *", MethodThunk<&GlobalAppSettings::SetSettingsName>::Call,
       MethodThunk<&GlobalAppSettings::GetSettingsName>::Call,
       &property_GlobalAppSettings_settingsName},
  });
  if (BelongsToProgram(module))
    globalAppSettings_OnAskReloadSettings.Resolve(class_GlobalAppSettings, "OnAskReloadSettings",
                                                  module);
  DeclareImports(module, imports);
}

void UnregisterModule_GlobalSettings(Module* module) {
  ForgetProperties(module, {&property_GlobalAppSettings_settingsName});
  ForgetImports(module, imports);
  if (!BelongsToProgram(module)) return;
  class_GlobalAppSettings = nullptr;
  globalAppSettings_OnAskReloadSettings.vid = 0;
}
