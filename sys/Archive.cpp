#include "sys/Archive.h"

#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/OXRArchive.h"

namespace ovrin::sys {

com::Class* class_Archive;
com::Class* class_ArchiveDir;
com::PropertyGlobals property_Archive_totalSize;
com::PropertyGlobals property_Archive_bufferSize;
com::PropertyGlobals property_Archive_bufferRead;

namespace {

com::VirtualSlot<ArchiveDir*(Archive*, const char*, FileStats*, ArchiveAddMode)>
    archive_OpenDirectory;
com::VirtualSlot<bool(Archive*)> archive_Clear;
com::VirtualSlot<File*(Archive*, const char*)> archive_FileOpen;
com::VirtualSlot<FileAttribs(Archive*, const char*)> archive_FileExists;
com::VirtualSlot<File*(Archive*, uint)> archive_FileOpenAtPosition;
com::VirtualSlot<void(Archive*, uint)> archive_SetBufferSize;
com::VirtualSlot<void(Archive*, uint)> archive_SetBufferRead;

com::VirtualSlot<ArchiveDir*(ArchiveDir*, const char*, FileStats*, ArchiveAddMode)>
    archiveDir_OpenDirectory;
com::VirtualSlot<uint(ArchiveDir*, const char*, File*, FileStats*, ArchiveAddMode, int, int*)>
    archiveDir_AddFromFile;
com::VirtualSlot<uint(ArchiveDir*, uint, const char*, File*, FileStats*, ArchiveAddMode, int,
                      int*)>
    archiveDir_AddFromFileAtPosition;
com::VirtualSlot<bool(ArchiveDir*, const char*)> archiveDir_Delete;
com::VirtualSlot<bool(ArchiveDir*, const char*, ArchiveDir*)> archiveDir_Move;
com::VirtualSlot<bool(ArchiveDir*, const char*, const char*)> archiveDir_Rename;
com::VirtualSlot<File*(ArchiveDir*, const char*)> archiveDir_FileOpen;
com::VirtualSlot<FileAttribs(ArchiveDir*, const char*)> archiveDir_FileExists;

}  // namespace

void Archive::SetTotalSize(FileSize value) {
  totalSize = value;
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

void Archive::SetBufferSize(uint bufferSize) { archive_SetBufferSize(this, bufferSize); }

void Archive::SetBufferRead(uint bufferRead) { archive_SetBufferRead(this, bufferRead); }

ArchiveDir* ArchiveDir::OpenDirectory(const char* name, FileStats* stats,
                                      ArchiveAddMode addMode) {
  return archiveDir_OpenDirectory(this, name, stats, addMode);
}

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
  File* input = sys::FileOpen(path, FileOpenMode::read);
  if (!input) return false;
  FileStats stats{};
  FileGetStats(path, &stats);
  uint position = AddFromFile(name, input, &stats, addMode, compression, ratio);
  com::oInstance_DecRef(input);
  return position != 0;
}

Archive* ArchiveOpen(const char* fileName, ArchiveOpenFlags flags) {
  uint bits;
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

constexpr const char* openDirectoryDecl =
    "ovrin::sys::ArchiveDir OpenDirectory(char * name, ovrin::sys::FileStats stats, "
    "ovrin::sys::ArchiveAddMode addMode)";

void RegisterAddModeAndFlags(Module* module) {
  DeclareEnum("ovrin::sys::ArchiveAddMode",
              {{"replace", replace},
               {"refresh", refresh},
               {"update", update},
               {"readOnlyDir", readOnlyDir}},
              module);
  ClassRegistration flags =
      DeclareRecord<ArchiveOpenFlags>(bitClass, "ovrin::sys::ArchiveOpenFlags", module, "uint");
  AddBitMembers(flags.cls, {{"writeAccess", "bool", 1}, {"buffered", "bool", 1}});
}

void RegisterArchiveClass(Module* module) {
  ClassRegistration archive =
      DeclareClass<Archive>(&class_Archive, "ovrin::sys::Archive", "", module);
  archive.VirtualMethod("OpenDirectory", openDirectoryDecl, nullptr);
  archive.VirtualMethod("Clear", "bool Clear(void)", nullptr);
  archive.VirtualMethod("FileOpen", "ovrin::sys::File FileOpen(char * fileName)", nullptr);
  archive.VirtualMethod("FileExists", "ovrin::sys::FileAttribs FileExists(char * fileName)",
                        nullptr);
  archive.VirtualMethod("FileOpenAtPosition",
                        "ovrin::sys::File FileOpenAtPosition(unsigned int position)", nullptr);
  archive.VirtualMethod("SetBufferSize", "void SetBufferSize(unsigned int bufferSize)", nullptr);
  archive.VirtualMethod("SetBufferRead", "void SetBufferRead(unsigned int bufferRead)", nullptr);
  AddDataMembers(archive.cls, {OVRIN_MEMBER(Archive, totalSize, "ovrin::sys::FileSize")});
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
  dir.VirtualMethod("OpenDirectory", openDirectoryDecl, nullptr);
  dir.VirtualMethod("AddFromFile",
                    "unsigned int AddFromFile(char * name, ovrin::sys::File input, "
                    "ovrin::sys::FileStats stats, ovrin::sys::ArchiveAddMode addMode, "
                    "int compression, int * ratio)",
                    nullptr);
  dir.VirtualMethod("AddFromFileAtPosition",
                    "unsigned int AddFromFileAtPosition(unsigned int position, char * name, "
                    "ovrin::sys::File input, ovrin::sys::FileStats stats, "
                    "ovrin::sys::ArchiveAddMode addMode, int compression, int * ratio)",
                    nullptr);
  dir.VirtualMethod("Delete", "bool Delete(char * fileName)", nullptr);
  dir.VirtualMethod("Move", "bool Move(char * name, ovrin::sys::ArchiveDir to)", nullptr);
  dir.VirtualMethod("Rename", "bool Rename(char * name, char * newName)", nullptr);
  dir.VirtualMethod("FileOpen", "ovrin::sys::File FileOpen(char * fileName)", nullptr);
  dir.VirtualMethod("FileExists", "ovrin::sys::FileAttribs FileExists(char * fileName)", nullptr);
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
    ImportSlot(&archive_OpenDirectory, "ovrin::sys::Archive", "OpenDirectory"),
    ImportSlot(&archive_Clear, "ovrin::sys::Archive", "Clear"),
    ImportSlot(&archive_FileOpen, "ovrin::sys::Archive", "FileOpen"),
    ImportSlot(&archive_FileExists, "ovrin::sys::Archive", "FileExists"),
    ImportSlot(&archive_FileOpenAtPosition, "ovrin::sys::Archive", "FileOpenAtPosition"),
    ImportSlot(&archive_SetBufferSize, "ovrin::sys::Archive", "SetBufferSize"),
    ImportSlot(&archive_SetBufferRead, "ovrin::sys::Archive", "SetBufferRead"),
    ImportSlot(&archiveDir_OpenDirectory, "ovrin::sys::ArchiveDir", "OpenDirectory"),
    ImportSlot(&archiveDir_AddFromFile, "ovrin::sys::ArchiveDir", "AddFromFile"),
    ImportSlot(&archiveDir_AddFromFileAtPosition, "ovrin::sys::ArchiveDir",
               "AddFromFileAtPosition"),
    ImportSlot(&archiveDir_Delete, "ovrin::sys::ArchiveDir", "Delete"),
    ImportSlot(&archiveDir_Move, "ovrin::sys::ArchiveDir", "Move"),
    ImportSlot(&archiveDir_Rename, "ovrin::sys::ArchiveDir", "Rename"),
    ImportSlot(&archiveDir_FileOpen, "ovrin::sys::ArchiveDir", "FileOpen"),
    ImportSlot(&archiveDir_FileExists, "ovrin::sys::ArchiveDir", "FileExists"),
};

}  // namespace

void RegisterModule_Archive(Module* module) {
  RegisterAddModeAndFlags(module);
  RegisterArchiveClass(module);
  RegisterArchiveDirClass(module);
  RegisterFunctions(module, archiveFunctions);
  DeclareImports(module, archiveImports);
}

void UnregisterModule_Archive(Module* module) {
  ForgetProperties({&property_Archive_totalSize, &property_Archive_bufferSize,
                    &property_Archive_bufferRead});
  ForgetImports(module, archiveImports);
  if (!BelongsToProgram(module)) return;
  class_Archive = nullptr;
  class_ArchiveDir = nullptr;
  property_Archive_totalSize.program = nullptr;
  property_Archive_bufferSize.program = nullptr;
  property_Archive_bufferRead.program = nullptr;
}
