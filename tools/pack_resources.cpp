// Appends the runtime's resource archive to a built program: every file under
// the folder given becomes a member at its path below that folder (inside
// the folder named by the optional third argument), written by the runtime's
// own archive writer.
//
//   pack_resources ovrin.exe resources              cursors/arrow.png ...
//   pack_resources test_resources.exe resources ovrin   ovrin/cursors/arrow.png ...
#include <windows.h>

#include <cstdio>
#include <string>

#include "com/instance.h"
#include "sys/Archive.h"

using namespace ovrin;

namespace {

// Adds the files of `folder` (a disk path) to `dir`, and each subfolder's as
// a member folder; false at the first member that could not be written.
bool AddFolder(sys::ArchiveDir* dir, const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    std::string path = folder + "\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      sys::ArchiveDir* sub = dir->OpenDirectory(name.c_str(), nullptr, sys::replace);
      ok = sub && AddFolder(sub, path);
      com::oInstance_DecRef(sub);
    } else {
      // Images are compressed already: stored members read fastest.
      ok = dir->Add(name.c_str(), path.c_str(), sys::replace, 0, nullptr);
      if (!ok) fprintf(stderr, "pack_resources: cannot add %s\n", path.c_str());
    }
  } while (ok && FindNextFileA(search, &found));
  FindClose(search);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: pack_resources <program> <folder> [<member folder>]\n");
    return 2;
  }
  com::Application* app = com::__ovrin_COM_Initialize(false, 0, nullptr);
  com::oModule_LoadStatic(app, "ovrin", com::privateAccess, com::LoadModule_ovrin,
                          com::UnloadModule_ovrin);
  sys::Archive* archive = sys::ArchiveOpen(argv[1], sys::ArchiveOpenFlags{1, 0});
  bool ok = false;
  if (archive) {
    sys::ArchiveDir* dir = archive->OpenDirectory(argc == 4 ? argv[3] : "", nullptr, sys::replace);
    ok = dir && AddFolder(dir, argv[2]);
    com::oInstance_DecRef(dir);
    com::oInstance_DecRef(archive);
  }
  if (!ok) fprintf(stderr, "pack_resources: cannot write the archive of %s\n", argv[1]);
  com::oInstance_DecRef(app);
  return ok ? 0 : 1;
}
