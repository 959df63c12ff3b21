// The file dialog: choosing a file to open, a name to save under, a
// directory, or several files at once, over the file system's listings.
//
//   FileDialog* dialog = NewFileDialog();
//   dialog->SetType(FileDialogType::save);
//   dialog->SetFilters(filters, sizeof filters);
//   dialog->SetCurrentDir("C:\\work");
//   if (dialog->Modal() == ok) use(dialog->filePath);
//
// The dialog works in fixed buffers (a directory of MAX_DIRECTORY bytes, a
// path of MAX_LOCATION bytes): a path that would not fit is refused and
// logged, never cut into another one.
#pragma once

#include <cstddef>

#include "gfx/BitmapResource.h"
#include "gui/Window.h"
#include "gui/controls/Button.h"
#include "gui/controls/DropBox.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/Label.h"
#include "gui/controls/ListBox.h"
#include "sys/String.h"

namespace ovrin::gui::dialogs {

enum class FileDialogType : int32_t { open = 0, save = 1, selectDir = 2, multiOpen = 3 };

enum class FileForceExtension : int32_t { never = 0, always = 1, whenNoneGiven = 2 };

// One choice of the filter box; null extensions let every file through.
struct FileFilter {
  const char* name;
  const char* extensions;  // words of letters, digits and '_', as FileListing takes them
};

// One choice of the "As Type:" box of a save dialog.
struct FileType {
  const char* name;
  const char* typeExtension;
  FileForceExtension forceExtension;
};

enum class FileNameType : int32_t {
  normalFile,
  ovwFile,
  ovpFile,
  ovcFile,
  ovhFile,
  cFile,
  hFile,
  cppFile,
  hppFile,
  textFile,
  webFile,
  pictureFile,
  soundFile,
  archiveFile,
  packageFile,
  opticalMediaImageFile,
  folder,
  folderOpen,
  computer,
  drive,
  netDrive,
  cdrom,
  removable,
  floppy,
  network,
  server,
  share,
};
constexpr int fileNameTypeCount = 27;

// The kind of file an extension (with or without its dot) names.
FileNameType SelectByExtension(const char* extension);

// A row of the list or of the look-in box.
struct FileName {
  char* name;  // owned
  FileNameType type;
  int indent;  // nesting level in the look-in box
};

static_assert(sizeof(FileName) == 12, "FileName is three 32-bit fields");

// Where OK takes the name from.
enum class FileDialogSelectFrom : int32_t { fromEditBox = 0, fromListBox = 1, fromDropBox = 2 };

struct FileDialog : Window {
  FileDialogType type;
  char* customExtensions;  // owned: the typed filter's, null for all files
  controls::DataRow* customFilterRow;
  FileDialogSelectFrom selectFrom;
  gfx::BitmapResource* icons[fileNameTypeCount];  // among the dialog's resources
  char currentDirectory[sys::MAX_DIRECTORY];
  char filePath[sys::MAX_LOCATION];
  const FileFilter* filters;  // the caller's
  int sizeFilters;            // in bytes
  const FileType* types;      // the caller's
  int sizeTypes;              // in bytes
  int filter;                 // one past the caller's filters for the typed one
  int fileType;
  int numSelections;
  char** multiFilePaths;  // owned, each owned
  bool32 mayNotExist;
  controls::DataField* sortField;
  int sortOrder;
  controls::DropBox* filterBox;  // the controls are held
  controls::Label* filterLabel;
  controls::DropBox* typeBox;
  controls::Label* typeLabel;
  controls::Button* okButton;
  controls::Button* openButton;
  controls::Button* cancelButton;
  controls::DropBox* lookInBox;
  controls::DataField* lookInField;
  controls::Label* lookInLabel;
  controls::ListBox* fileList;
  controls::DataField* nameField;
  controls::DataField* typeField;
  controls::DataField* sizeField;
  controls::Button* upButton;
  controls::EditBox* fileNameBox;
  controls::Label* fileNameLabel;

  int FilterCount() const;
  int TypeCount() const;

  // Property accessors.
  void SetType(FileDialogType value);
  // False, leaving the path as it was, when the value does not fit.
  bool SetFilePath(const char* value);
  const char* GetFilePath() const { return filePath; }
  // Relative to the working directory; false, leaving the directory as it
  // was, when the joined path does not fit.
  bool SetCurrentDir(const char* value);
  const char* GetCurrentDir() const { return currentDirectory; }
  void SetFilters(const FileFilter* value);
  const FileFilter* GetFilters() const { return filters; }
  void SetSizeFilters(int value);
  int GetSizeFilters() const { return sizeFilters; }
  void SetTypes(const FileType* value);
  const FileType* GetTypes() const { return types; }
  void SetSizeTypes(int value);
  int GetSizeTypes() const { return sizeTypes; }
  void SetFilter(int value);
  int GetFilter() const { return filter; }
  void SetFileType(int value);
  int GetFileType() const { return fileType; }
  void SetMayNotExist(bool32 value);
  bool32 GetMayNotExist() const { return mayNotExist; }
  int GetNumSelections() const { return numSelections; }
  char** GetMultiFilePaths() const { return multiFilePaths; }

  // Lists the current directory into the list and rebuilds the look-in box.
  void ListDirectory();
  void FillLookIn();
  // Takes a name as OK, a double click or the look-in box do; true while
  // the dialog stays open, false once it closed with ok.
  bool Accept(const char* name, FileDialogSelectFrom from, bool select);
  // One level up, unless at the drives root.
  void GoUp();

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(FileDialog, type) == sizeof(Window) &&
                        offsetof(FileDialog, icons) == sizeof(Window) + 16 &&
                        offsetof(FileDialog, currentDirectory) == sizeof(Window) + 124 &&
                        offsetof(FileDialog, filePath) == sizeof(Window) + 658 &&
                        offsetof(FileDialog, filters) == sizeof(Window) + 1456 &&
                        offsetof(FileDialog, fileNameLabel) == sizeof(Window) + 1564,
                    "FileDialog's fields follow the window's in registered order");

extern com::Class* class_FileDialog;

// A new dialog (unreferenced), or null before the class is registered.
FileDialog* NewFileDialog();

// The shared dialogs of the file and image value editors ("Select File" and
// "Select Image", not auto-created), made with the runtime module's global
// instances by the File and BitmapResource files; each New... gives one
// referenced dialog, or null before the class is registered.
extern FileDialog* fileSelectDialog;
extern FileDialog* imageSelectDialog;
FileDialog* NewSelectFileDialog();
FileDialog* NewSelectImageDialog();

}  // namespace ovrin::gui::dialogs
