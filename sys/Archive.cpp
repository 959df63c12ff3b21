/*
 * Forwards archive operations to the bodies a format has registered, and describes the two classes
 * to the runtime. A call on Archive or ArchiveDir goes through a slot variable of the same name,
 * which RegisterModule_Archive connects by means of the import table, so registration has to come
 * before the first call. ArchiveDir::Add is built on top of AddFromFile, while ArchiveOpen and
 * ArchiveQuerySize go straight to OXRFileSystem without a slot.
 */
#include "sys/Archive.h"

#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/OXRArchive.h"

namespace ovrin::sys {

com::Class* class_Archive;
com::Class* class_ArchiveDir;
// Registration passes these three to AddProperties; SetTotalSize uses this one to name the
// property whose watchers it fires.
com::PropertyGlobals property_Archive_totalSize;
com::PropertyGlobals property_Archive_bufferSize;
com::PropertyGlobals property_Archive_bufferRead;

namespace {

// Turns each entry of OVRIN_ARCHIVE_SLOTS into a slot variable local to these sources.
// archiveImports expands the same list, so a new entry gets its variable and its import together.
#define OVRIN_ARCHIVE_SLOT(name, declaration, ...) com::VirtualSlot<__VA_ARGS__> archive_##name;
OVRIN_ARCHIVE_SLOTS(OVRIN_ARCHIVE_SLOT)
#undef OVRIN_ARCHIVE_SLOT
#define OVRIN_ARCHIVE_DIR_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> archiveDir_##name;
OVRIN_ARCHIVE_DIR_SLOTS(OVRIN_ARCHIVE_DIR_SLOT)
#undef OVRIN_ARCHIVE_DIR_SLOT

}  // namespace

void Archive::SetTotalSize(FileSize value) {
  totalSize = value;
  // Fired after the store, so a watcher that reads the property sees the new value. It also fires
  // when the value has not changed.
  com::FirePropertyWatchers(this, property_Archive_totalSize);
}

ArchiveDir* Archive::OpenDirectory(const char* name, FileStats* stats, ArchiveAddMode addMode) {
  return archive_OpenDirectory(this, name, stats, addMode);
}

bool Archive::Clear() { return archive_Clear(this); }

File* Archive::FileOpen(const char* fileName) { return archive_FileOpen(this, fileName); }

FileAttribs Archive::FileExists(const char* fileName) {
  return archive_FileExists(this, fileName);
}

File* Archive::FileOpenAtPosition(uint position) {
  return archive_FileOpenAtPosition(this, position);
}

// Keeps no copy of the value: unlike totalSize, it goes straight to the format's body.
void Archive::SetBufferSize(uint bufferSize) { archive_SetBufferSize(this, bufferSize); }

void Archive::SetBufferRead(uint bufferRead) { archive_SetBufferRead(this, bufferRead); }

ArchiveDir* ArchiveDir::OpenDirectory(const char* name, FileStats* stats,
                                      ArchiveAddMode addMode) {
  return archiveDir_OpenDirectory(this, name, stats, addMode);
}

// Add relies on the result being non-zero for success, so a format's body must return 0 only when
// nothing was added.
uint ArchiveDir::AddFromFile(const char* name, File* input, FileStats* stats,
                             ArchiveAddMode addMode, int compression, int* ratio) {
  return archiveDir_AddFromFile(this, name, input, stats, addMode, compression, ratio);
}

uint ArchiveDir::AddFromFileAtPosition(uint position, const char* name, File* input,
                                       FileStats* stats, ArchiveAddMode addMode, int compression,
                                       int* ratio) {
  return archiveDir_AddFromFileAtPosition(this, position, name, input, stats, addMode,
                                          compression, ratio);
}

bool ArchiveDir::Delete(const char* fileName) { return archiveDir_Delete(this, fileName); }

bool ArchiveDir::Move(const char* name, ArchiveDir* to) { return archiveDir_Move(this, name, to); }

bool ArchiveDir::Rename(const char* name, const char* newName) {
  return archiveDir_Rename(this, name, newName);
}

File* ArchiveDir::FileOpen(const char* fileName) { return archiveDir_FileOpen(this, fileName); }

FileAttribs ArchiveDir::FileExists(const char* fileName) {
  return archiveDir_FileExists(this, fileName);
}

bool ArchiveDir::Add(const char* name, const char* path, ArchiveAddMode addMode, int compression,
                     int* ratio) {
  // The qualifier is needed: inside the class, plain FileOpen would find the member that opens a
  // file of the archive, not the function that opens one on disk.
  File* input = sys::FileOpen(path, FileOpenMode::read);
  if (!input) return false;
  // Zeroed, so that AddFromFile is never handed indeterminate fields.
  FileStats stats{};
  FileGetStats(path, &stats);
  uint position = AddFromFile(name, input, &stats, addMode, compression, ratio);
  // Runs whether or not the file was added, so a failed add does not keep the input open.
  com::oInstance_DecRef(input);
  // A position of 0 stands for failure; any other, such as 64, becomes true.
  return position != 0;
}

Archive* ArchiveOpen(const char* fileName, ArchiveOpenFlags flags) {
  uint bits;
  // Copies the flags' bits into the integer that the format takes; reading them through a cast
  // pointer would break the aliasing rules.
  memcpy(&bits, &flags, sizeof bits);
  return OXRFileSystem_OpenArchive(fileName, bits);
}

bool ArchiveQuerySize(const char* fileName, FileSize* size) {
  return OXRFileSystem_QuerySize(fileName, size);
}

}  // namespace ovrin::sys

// ---- Registration ----

namespace {

using namespace ovrin::com;
using namespace ovrin::sys;

void RegisterAddModeAndFlags(Module* module) {
  DeclareEnum("ovrin::sys::ArchiveAddMode",
              {{"replace", replace},
               {"refresh", refresh},
               {"update", update},
               {"readOnlyDir", readOnlyDir}},
              module);
  ClassRegistration flags =
      DeclareRecord<ArchiveOpenFlags>(bitClass, "ovrin::sys::ArchiveOpenFlags", module, "uint");
  // Each flag is one bit wide, and the order here has to follow the bit order of the struct, or
  // scripts and C++ code would disagree about which flag is set.
  AddBitMembers(flags.cls, {{"writeAccess", "bool", 1}, {"buffered", "bool", 1}});
}

void RegisterArchiveClass(Module* module) {
  ClassRegistration archive =
      DeclareClass<Archive>(&class_Archive, "ovrin::sys::Archive", "", module);
  archive.DeclareSlots(ArchiveBodies{});
  AddDataMembers(archive.cls, {OVRIN_MEMBER(Archive, totalSize, "ovrin::sys::FileSize")});
  // totalSize can be read and written. bufferSize and bufferRead have no getter, in keeping with
  // the setters, which store nothing.
  AddProperties(archive.cls,
                {
                    {"totalSize", "ovrin::sys::FileSize", MethodThunk<&Archive::SetTotalSize>::Call,
                     MethodThunk<&Archive::GetTotalSize>::Call, &property_Archive_totalSize},
                    {"bufferSize", "unsigned int",
                     MethodThunk<&Archive::SetBufferSizeProperty>::Call, nullptr,
                     &property_Archive_bufferSize},
                    {"bufferRead", "unsigned int",
                     MethodThunk<&Archive::SetBufferReadProperty>::Call, nullptr,
                     &property_Archive_bufferRead},
                });
}

void RegisterArchiveDirClass(Module* module) {
  ClassRegistration dir = DeclareInterface(&class_ArchiveDir, "ovrin::sys::ArchiveDir", "", module);
  dir.DeclareSlots(ArchiveDirBodies{});
  // Registered as a plain method, not a slot: formats share this one body and supply AddFromFile
  // beneath it.
  dir.Method("Add",
             "bool Add(char * name, char * path, ovrin::sys::ArchiveAddMode addMode, "
             "int compression, int * ratio)",
             MethodThunk<&ArchiveDir::Add>::Call);
}

const FunctionDecl archiveFunctions[] = {
    {"ovrin::sys::ArchiveOpen",
     "ovrin::sys::Archive ovrin::sys::ArchiveOpen(char * fileName, "
     "ovrin::sys::ArchiveOpenFlags flags)",
     ArchiveOpen},
    {"ovrin::sys::ArchiveQuerySize",
     "bool ovrin::sys::ArchiveQuerySize(char * fileName, ovrin::sys::FileSize * size)",
     ArchiveQuerySize},
};

// The wrappers call whichever format registered the bodies through these.
const ImportDecl archiveImports[] = {
#define OVRIN_IMPORT_ARCHIVE_SLOT(name, declaration, ...) \
  ImportSlot(&archive_##name, "ovrin::sys::Archive", #name),
    OVRIN_ARCHIVE_SLOTS(OVRIN_IMPORT_ARCHIVE_SLOT)
#undef OVRIN_IMPORT_ARCHIVE_SLOT
#define OVRIN_IMPORT_ARCHIVE_DIR_SLOT(name, declaration, ...) \
  ImportSlot(&archiveDir_##name, "ovrin::sys::ArchiveDir", #name),
    OVRIN_ARCHIVE_DIR_SLOTS(OVRIN_IMPORT_ARCHIVE_DIR_SLOT)
#undef OVRIN_IMPORT_ARCHIVE_DIR_SLOT
};

}  // namespace

void RegisterModule_Archive(Module* module) {
  RegisterAddModeAndFlags(module);
  RegisterArchiveClass(module);
  RegisterArchiveDirClass(module);
  RegisterFunctions(module, archiveFunctions);
  // Comes last because the imports name slots of the two classes declared above.
  DeclareImports(module, archiveImports);
}

void UnregisterModule_Archive(Module* module) {
  // Properties and imports are given up for every module, ahead of the test below.
  ForgetProperties(module, {&property_Archive_totalSize, &property_Archive_bufferSize,
                            &property_Archive_bufferRead});
  ForgetImports(module, archiveImports);
  // The class pointers are cleared only for a module that belongs to the program; for others they
  // keep their values.
  if (!BelongsToProgram(module)) return;
  class_Archive = nullptr;
  class_ArchiveDir = nullptr;
}
