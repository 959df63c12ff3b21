// The file dialog. Sections: the kinds of files and their icons; FileName as
// a value; building the dialog; its configuration; listing a directory and
// the look-in box; the list selection as a name; accepting a name; the
// controls' handlers; registration.
#include "gui/dialogs/FileDialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "com/dataTypes.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/Surface.h"
#include "gui/Anchor.h"
#include "gui/Enumeration.h"
#include "gui/Key.h"
#include "gui/controls/DataBox.h"
#include "gui/dialogs/DialogControls.h"
#include "gui/dialogs/MessageBox.h"
#include "sys/File.h"
#include "sys/System.h"

// The platform's headers name their own message box function so.
#undef MessageBox

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;
using sys::MAX_DIRECTORY;
using sys::MAX_EXTENSION;
using sys::MAX_FILENAME;
using sys::MAX_LOCATION;

namespace ovrin::gui::dialogs {

// Implements a dialog that lists a directory and turns a typed, clicked or looked-in name into a
// path. Construct builds the controls, FileDialog_OnPostCreate fills them, and the handlers lead
// to Accept, which enters a directory, applies a typed pattern or closes the dialog with ok.
// `currentDirectory` drives each listing, and `selectFrom` records whether the list or the edit
// box supplies the name. Filter and type arrays are set before their byte sizes, because the size
// setters fill the boxes. The last part reuses the dialog in data box editors for files and
// images.
Class* class_FileDialog;

namespace {

// Set by RegisterRecords and used by NewField as the data type of the name and look-in columns, so
// the records must be registered before a dialog is constructed.
Class* class_FileName;
Class* class_charPointer;
Class* class_FileSize;
Property* property_Window_id;

const ImportDecl fileDialogImports[] = {
    ImportClass(&class_charPointer, "char *"),
    ImportClass(&class_FileSize, "ovrin::sys::FileSize"),
    ImportProperty(&property_Window_id, "ovrin::gui::Window", "id"),
};

PropertyGlobals property_FileDialog_type;
PropertyGlobals property_FileDialog_filePath;
PropertyGlobals property_FileDialog_currentDirectory;
PropertyGlobals property_FileDialog_filters;
PropertyGlobals property_FileDialog_types;
PropertyGlobals property_FileDialog_filter;
PropertyGlobals property_FileDialog_fileType;
PropertyGlobals property_FileDialog_mayNotExist;
PropertyGlobals property_FileDialog_sizeFilters;
PropertyGlobals property_FileDialog_sizeTypes;
PropertyGlobals property_FileDialog_numSelections;
PropertyGlobals property_FileDialog_multiFilePaths;

// The text shown for the network row, both in the look-in box and in the list of the drives root.
// RowName recognises the row by its type, not by this text.
constexpr const char* networkName = "Microsoft Windows Network";
// LookInTarget compares a row's name with this text to tell the computer row from the rows of a
// network path, so both uses must share the constant.
constexpr const char* computerName = "Entire Computer";
constexpr const char* networkRoot = "\\\\";
// Given to the OK button while it reads "Select". OkClicked compares the clicked button's id with
// it to tell choosing a directory from opening one.
constexpr int selectButtonId = 3;
// The file kinds come first in FileNameType, with opticalMediaImageFile (15) the last of them, so
// this is 16 and `type < fileTypeCount` tells files from folders and places. A new file kind must
// go before `folder`, with its icon at the same index in `iconFiles`.
constexpr int fileTypeCount = int(FileNameType::opticalMediaImageFile) + 1;

// ---- The kinds of files and their icons ----

const char* const iconFiles[fileNameTypeCount] = {
    "<:ovrin>tango/16x16/mimetypes/file-x-generic.png",
    "<:ovrin>tango/16x16/mimetypes/text-ovw-work.png",
    "<:ovrin>tango/16x16/mimetypes/text-ovp-assembly.png",
    "<:ovrin>tango/16x16/mimetypes/text-ovc-source.png",
    "<:ovrin>tango/16x16/mimetypes/text-ovh-header.png",
    "<:ovrin>tango/16x16/mimetypes/text-c-source.png",
    "<:ovrin>tango/16x16/mimetypes/text-h-header.png",
    "<:ovrin>tango/16x16/mimetypes/text-cpp-source.png",
    "<:ovrin>tango/16x16/mimetypes/text-hpp-header.png",
    "<:ovrin>tango/16x16/mimetypes/text-x-generic.png",
    "<:ovrin>tango/16x16/mimetypes/text-html.png",
    "<:ovrin>tango/16x16/mimetypes/image-x-generic.png",
    "<:ovrin>tango/16x16/status/audio-volume-high.png",
    "<:ovrin>tango/16x16/mimetypes/package-x-generic.png",
    "<:ovrin>tango/16x16/mimetypes/package-x-software.png",
    "<:ovrin>tango/16x16/mimetypes/package-x-optical-disc.png",
    "<:ovrin>tango/16x16/places/folder.png",
    "<:ovrin>tango/16x16/status/folder-open.png",
    "<:ovrin>tango/16x16/devices/computer.png",
    "<:ovrin>tango/16x16/devices/drive-harddisk.png",
    "<:ovrin>tango/16x16/places/folder-remote.png",
    "<:ovrin>tango/16x16/devices/media-optical.png",
    "<:ovrin>tango/16x16/devices/drive-removable-media.png",
    "<:ovrin>tango/16x16/devices/media-floppy.png",
    "<:ovrin>tango/16x16/places/network-workgroup.png",
    "<:ovrin>tango/16x16/places/network-server.png",
    "<:ovrin>tango/16x16/places/folder-remote.png",
};

// One row of the lookup from extension to kind. Words are compared whole, so "c" does not match
// within "cpp".
struct ExtensionKind {
  const char* extensions;  // space-separated, compared case-insensitively
  FileNameType type;
};

// In the order they are tried: the first match wins.
const ExtensionKind extensionKinds[] = {
    {"ovw", FileNameType::ovwFile},
    {"ovp", FileNameType::ovpFile},
    {"ovc", FileNameType::ovcFile},
    {"ovh", FileNameType::ovhFile},
    {"cpp cc cxx", FileNameType::cppFile},
    {"hpp hh hxx", FileNameType::hppFile},
    {"c", FileNameType::cFile},
    {"h", FileNameType::hFile},
    {"txt text nfo info", FileNameType::textFile},
    {"htm html css php js", FileNameType::webFile},
    {"bmp pcx jpg jpeg gif png ico", FileNameType::pictureFile},
    {"wav mp3 ogg snd", FileNameType::soundFile},
    {"oxr 7z rar zip gz bz2 tar arj lza lzh cpio z", FileNameType::archiveFile},
    {"cab deb rpm", FileNameType::packageFile},
    {"iso mds cue bin ccd bwt cdi nrg", FileNameType::opticalMediaImageFile},
};

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool IsWordChar(char ch) { return isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// Walks the space-separated list and compares each word with the first `length` bytes of `word`,
// which therefore need not end there. A null list is not accepted.
bool ListHasWord(const char* list, const char* word, size_t length) {
  for (const char* at = list; *at;) {
    while (*at == ' ') at++;
    const char* end = at;
    while (*end && *end != ' ') end++;
    // The lengths must agree first; otherwise "h" would match the start of "hpp".
    if (size_t(end - at) == length && !strncasecmp(at, word, length)) return true;
    at = end;
  }
  return false;
}

bool IsFileType(FileNameType type) { return int(type) < fileTypeCount; }

}  // namespace

// Takes the extension with or without its dot and in either case: ".TXT" and "txt" both give
// textFile. Null, empty, a lone dot and an unknown extension give normalFile.
FileNameType SelectByExtension(const char* extension) {
  if (!extension) return FileNameType::normalFile;
  if (*extension == '.') extension++;
  size_t length = strlen(extension);
  if (!length) return FileNameType::normalFile;
  for (const ExtensionKind& kind : extensionKinds)
    if (ListHasWord(kind.extensions, extension, length)) return kind.type;
  return FileNameType::normalFile;
}

namespace {

// ---- FileName as a value ----

FileDialog* DialogOf(void* fieldData) {
  // The pointer is the user data that BuildLookIn and BuildList give their name fields through
  // NewField. A field with any other user data must not use the FileName display.
  return static_cast<FileDialog*>(static_cast<Instance*>(fieldData));
}

// Null means that no picture can be drawn: no dialog, a kind outside the table, an icon that was
// not made, or one without a bitmap at present. FileName_OnDisplay then draws text only.
gfx::Bitmap* IconOf(void* fieldData, FileNameType type) {
  FileDialog* dialog = fieldData ? DialogOf(fieldData) : nullptr;
  int index = int(type);
  if (!dialog || index < 0 || index >= fileNameTypeCount || !dialog->icons[index]) return nullptr;
  return dialog->icons[index]->bitmap;
}

// Draws one cell: the icon moved right by the row's indent, then the name in the width that is
// left.
void FileName_OnDisplay(Class*, FileName* value, gfx::Surface* surface, int x, int y, int width,
                        void* fieldData, int alignment, uint flags) {
  if (!surface || !value) return;
  const char* name = value->name ? value->name : "";
  gfx::Bitmap* icon = IconOf(fieldData, value->type);
  if (!icon) {
    // Without its picture a folder still stands out from the files.
    bool isFolder = value->type == FileNameType::folder || value->type == FileNameType::folderOpen;
    if (isFolder) surface->SetForeground(gfx::ColorAlpha{0xFFFF0000});
    int left = x + 8 * value->indent;
    // The indent is taken off the width as well, so the text still ends at the cell's right edge.
    surface->WriteTextDots(gfx::Alignment(alignment), left, y + 2, width - (left - x), name,
                           int(strlen(name)));
    return;
  }
  // With the dropBox flag the indent is ignored. Otherwise each level moves the row 10 pixels.
  int step = (flags & DataDisplayFlags::dropBox) ? 0 : 10;
  int left = x + step * value->indent;
  surface->Blit(icon, left, y, 0, 0, icon->width, icon->height);
  // With a 16 pixel icon and indent 2 in an open list, the icon starts at x + 20 and the text at x
  // + 40, leaving width - 40 for the name.
  int textX = left + icon->width + 4;
  surface->WriteTextDots(gfx::Alignment(alignment), textX, y + 2, width - (textX - x), name,
                         int(strlen(name)));
}

// Orders folders before files. Two files compare by name whatever their kinds, so "a.txt" comes
// before "b.c" although the kinds differ.
int FileName_OnCompare(Class*, const FileName* a, const FileName* b) {
  bool byName = a->type == b->type || (IsFileType(a->type) && IsFileType(b->type)) ||
                int(a->type) > int(FileNameType::computer);
  if (byName) {
    int order = strcasecmp(a->name ? a->name : "", b->name ? b->name : "");
    // Brings the result of strcasecmp, which may be any integer, down to -1, 0 or 1.
    return order < 0 ? -1 : order > 0;
  }
  if (a->type == FileNameType::folder && IsFileType(b->type)) return -1;
  if (IsFileType(a->type) && b->type == FileNameType::folder) return 1;
  return 0;
}

// Gives the destination a string of its own, which FileName_OnFree later deletes. The
// destination's earlier name is not read, so it may be uninitialised.
void FileName_OnCopy(Class*, FileName* destination, const FileName* source) {
  if (!destination || !source) return;
  destination->type = source->type;
  destination->indent = source->indent;
  destination->name = source->name ? sys::CopyString(source->name) : nullptr;
}

void FileName_OnFree(Class*, FileName* value) {
  if (!value) return;
  oSystem_Delete(value->name);
  // Cleared so that freeing the same value again finds no name to delete.
  value->name = nullptr;
}

// Hands out the value's own string rather than filling the caller's buffer, so the result lasts
// only as long as the value keeps its name.
char* FileName_OnGetString(Class*, const FileName* value, char*, void*, bool32*) {
  return value ? value->name : nullptr;
}

// Sets only the name, as a copy; `type` and `indent` keep what they held.
bool FileName_OnGetDataFromString(Class*, FileName* value, const char* string) {
  if (!value) return false;
  value->name = string ? sys::CopyString(string) : nullptr;
  return true;
}

// ---- Building the dialog ----

// Sides 0 stay free.
void SetSides(Window* control, int left, int top, int right, int bottom) {
  // Starts from an empty anchor, so a call replaces the sides set before. MakeSideLabel and
  // MakeBottomButton rely on this after the general helpers have placed the control.
  Anchor anchor{};
  if (left) anchor.left = {anchorOffset, {left}};
  if (top) anchor.top = {anchorOffset, {top}};
  if (right) anchor.right = {anchorOffset, {right}};
  if (bottom) anchor.bottom = {anchorOffset, {bottom}};
  SetAnchor(control, &anchor);
}

void SetBottom(Window* control, int bottom) {
  if (!control) return;
  // Works on a copy of the present anchor, so the left, top and right sides survive when PlaceRows
  // moves a row up or down.
  Anchor anchor = control->anchor;
  anchor.bottom = {anchorOffset, {bottom}};
  SetAnchor(control, &anchor);
}

template <typename T>
T* Made(Window* dialog, Class* cls) {
  return static_cast<T*>(AdoptControl(dialog, cls));
}

// Makes a label without text of its own, tied to the control it labels. It is anchored 8 pixels
// from the left and by its bottom, so that PlaceRows can move it with its control.
Label* MakeSideLabel(FileDialog* dialog, Window* labeled, int bottom) {
  Label* label = MakeLabel(dialog, nullptr, 8, 0, labeled);
  if (!label) return nullptr;
  label->SetInactive(true);
  SetSides(label, 8, 0, 0, bottom);
  return label;
}

// The returned field carries a reference that belongs to the dialog and goes back through
// ReleaseField. For FileName columns `userData` must be the dialog, since the icons are looked up
// through it.
DataField* NewField(const char* header, Class* type, int width, void* userData) {
  auto* field = static_cast<DataField*>(oInstance_New(class_DataField));
  if (!field) return nullptr;
  oInstance_IncRef(field);
  if (header) field->SetHeader(header);
  field->SetDataType(type);
  field->SetWidth(width);
  if (userData) field->SetUserData(userData);
  return field;
}

void ReleaseField(DataField*& field) {
  if (field) oInstance_DecRef(field);
  field = nullptr;
}

DropBox* MakeDropBox(FileDialog* dialog, const char* caption, uint hotKey) {
  auto* box = Made<DropBox>(dialog, class_DropBox);
  if (!box) return nullptr;
  box->SetTextProperty(caption);
  box->SetHotKey(hotKey);
  return box;
}

// Null `owner` leaves the icon without a window, as for the Up button's picture; the file kinds'
// icons are tied to the dialog.
gfx::BitmapResource* NewIcon(Window* owner, const char* file) {
  auto* icon = static_cast<gfx::BitmapResource*>(oInstance_New(gfx::class_BitmapResource));
  if (!icon) return nullptr;
  icon->SetFileName(file);
  icon->SetAlphaBlend(true);
  if (owner) icon->SetWindow(owner);
  return icon;
}

// ---- The list selection as a name ----

const FileName* NameOf(FileDialog* dialog, DataRow* row) {
  // Null for no row, and possibly for a row without a name value; RowName checks for both.
  return row ? static_cast<const FileName*>(row->GetData(dialog->nameField)) : nullptr;
}

// "/" stands for the level above all drives, where the list shows drives and the network row
// instead of files.
bool AtDrivesRoot(const FileDialog* dialog) { return !strcmp(dialog->currentDirectory, "/"); }

// In the drives root a drive stands for its letter and colon, the network
// row for the network's root.
std::string RowName(FileDialog* dialog, DataRow* row) {
  const FileName* name = NameOf(dialog, row);
  if (!name || !name->name) return {};
  if (AtDrivesRoot(dialog)) {
    if (name->type == FileNameType::network) return networkRoot;
    // Cuts the row's text to its first two bytes, so a name such as "C: disk" gives "C:". strnlen
    // keeps a shorter name from being read past its end.
    return std::string(name->name, strnlen(name->name, 2));
  }
  return name->name;
}

// Only multiOpen looks at the selected flags of the rows; the other types take the list's current
// row, so they give at most one.
std::vector<DataRow*> ChosenRows(FileDialog* dialog) {
  std::vector<DataRow*> rows;
  ListBox* list = dialog->fileList;
  if (!list) return rows;
  if (dialog->type == FileDialogType::multiOpen) {
    for (DataRow* row = list->FirstRow(); row; row = row->GetNextRow())
      if (row->IsSelected()) rows.push_back(row);
  } else if (list->currentRow) {
    rows.push_back(list->currentRow);
  }
  return rows;
}

// One row gives its bare name. Several give quoted names, such as "a.txt" "b.txt" with the quotes
// included, which is the form Items takes apart again in AcceptMany.
std::string Selection(FileDialog* dialog) {
  std::vector<DataRow*> rows = ChosenRows(dialog);
  if (rows.size() == 1) return RowName(dialog, rows[0]);
  std::string text;
  for (DataRow* row : rows) {
    if (!text.empty()) text += ' ';
    text += '"' + RowName(dialog, row) + '"';
  }
  return text;
}

bool HasChoice(FileDialog* dialog) { return !ChosenRows(dialog).empty(); }

// OK and Open are switched together, although Open is visible only when a directory is being
// selected.
void EnableAccept(FileDialog* dialog, bool enabled) {
  SetEnabled(dialog->okButton, enabled);
  SetEnabled(dialog->openButton, enabled);
}

// Never null, so callers can compare or copy the result directly. The text belongs to the edit box
// and may change with its contents; keep a copy across calls that set them.
const char* TypedName(const FileDialog* dialog) {
  const char* text = dialog->fileNameBox ? dialog->fileNameBox->GetContents() : nullptr;
  return text ? text : "";
}

void SelectWholeText(EditBox* box) {
  EditLine* line = box->FirstLine();
  if (line) box->Select(line, 0, 0, line, 0, line->count);
}

void PutName(FileDialog* dialog, const char* text) {
  if (!dialog->fileNameBox) return;
  // The buttons follow the text read back from the box, so putting in an empty name disables them.
  dialog->fileNameBox->SetContents(text);
  EnableAccept(dialog, !IsEmpty(TypedName(dialog)));
}

// ---- Listing ----

FileNameType DirectoryKind(const sys::FileAttribs& attribs, const char* name) {
  FileNameType type = attribs.isDrive ? FileNameType::drive : FileNameType::folder;
  if (attribs.isServer) type = FileNameType::server;
  if (attribs.isShare) type = FileNameType::share;
  if (attribs.isCDROM) type = FileNameType::cdrom;
  if (attribs.isRemote) type = FileNameType::netDrive;
  if (attribs.isRemovable)
    type = (name[0] == 'A' || name[0] == 'B') ? FileNameType::floppy : FileNameType::removable;
  return type;
}

// The look-in box's simpler version of DirectoryKind: the rows come from listing the drives, so
// servers, shares and floppies are not told apart.
FileNameType DriveKind(const sys::FileAttribs& attribs) {
  FileNameType type = FileNameType::drive;
  if (attribs.isCDROM) type = FileNameType::cdrom;
  if (attribs.isRemote) type = FileNameType::netDrive;
  if (attribs.isRemovable) type = FileNameType::removable;
  return type;
}

void SetName(DataRow* row, DataField* field, const char* name, FileNameType type, int indent) {
  // The const_cast only fits the name into the record; nothing here writes through it, and
  // FileName_OnCopy duplicates the string from its const source.
  FileName value{const_cast<char*>(name), type, indent};
  row->SetData(field, &value);
}

// A directory gets only its name and kind, leaving Type and Size empty. A file also gets its
// extension in capitals and its size.
void AddFileRow(FileDialog* dialog, const char* name, const sys::FileStats& stats) {
  DataRow* row = dialog->fileList->AddRow();
  if (!row) return;
  if (stats.attribs.isDirectory) {
    SetName(row, dialog->nameField, name, DirectoryKind(stats.attribs, name), 0);
    return;
  }
  char extension[MAX_EXTENSION];
  sys::GetExtension(name, extension);
  SetName(row, dialog->nameField, name, SelectByExtension(extension), 0);
  // Changes the local buffer in place, for display only; the kind was already looked up from the
  // extension as spelled.
  for (char* ch = extension; *ch; ch++) *ch = char(toupper(static_cast<unsigned char>(*ch)));
  row->SetData(dialog->typeField, extension);
  row->SetData(dialog->sizeField, &stats.size);
}

// Null asks for a listing without an extension filter. A filter index within the program's array
// uses its extensions; one outside it, such as the tag MakeTypedFilter gives, uses the typed ones.
const char* ListingExtensions(const FileDialog* dialog) {
  int count = dialog->FilterCount();
  // With no filters given, index 0 is the "All files" row. Any other index falls through to the
  // typed extensions.
  if (!count && !dialog->filter) return nullptr;
  if (dialog->filter >= 0 && dialog->filter < count) return dialog->filters[dialog->filter].extensions;
  return dialog->customExtensions;
}

void SortList(FileDialog* dialog) {
  ListBox* list = dialog->fileList;
  // The pass by name comes first so that files of equal type or size can end up in name order;
  // this works as long as Sort leaves equal rows in their earlier order.
  if (dialog->sortOrder && dialog->sortField && dialog->sortField != dialog->nameField)
    list->Sort(dialog->nameField, 1);
  list->Sort(dialog->sortField, dialog->sortOrder);
}

// Splits a path at '/' and '\\' into its components, each cut to a name's size.
std::vector<std::string> Components(const char* path) {
  std::vector<std::string> parts;
  for (const char* at = path; *at;) {
    while (*at == '/' || *at == '\\') at++;
    const char* end = at;
    while (*end && *end != '/' && *end != '\\') end++;
    // Empty components vanish, so "C:/a//b/" gives "C:", "a" and "b", and a leading "\\\\" gives
    // nothing of its own.
    if (end > at) parts.emplace_back(at, std::min<size_t>(size_t(end - at), MAX_FILENAME - 1));
    at = end;
  }
  return parts;
}

// Returns the new row so that FillLookIn can make it current; null when it could not be added.
DataRow* AddLookIn(FileDialog* dialog, const char* name, FileNameType type, int indent) {
  DataRow* row = dialog->lookInBox->AddRow();
  if (row) SetName(row, dialog->lookInField, name, type, indent);
  return row;
}

// The rows of the path's components below a drive or a server, the last open.
DataRow* AddPathRows(FileDialog* dialog, const std::vector<std::string>& parts, size_t first,
                     int indent, bool network) {
  DataRow* last = nullptr;
  for (size_t i = first; i < parts.size(); i++, indent++) {
    FileNameType type = i + 1 == parts.size() ? FileNameType::folderOpen : FileNameType::folder;
    // On a network path the first two components are a server and a share whatever their position,
    // so they keep those icons even when they are the last, open component.
    if (network && i == 0) type = FileNameType::server;
    if (network && i == 1) type = FileNameType::share;
    last = AddLookIn(dialog, parts[i].c_str(), type, indent);
  }
  return last;
}

// Looks only for two leading backslashes; a path written with forward slashes does not count as a
// network path.
bool IsNetworkPath(const char* path) { return !strncmp(path, networkRoot, 2); }

// PathCat cuts a component longer than a name to a name's size: the dialog
// refuses such a path rather than take another one.
bool HasOverlongComponent(const char* path) {
  for (const char* at = path; *at;) {
    while (*at == '/' || *at == '\\') at++;
    const char* end = at;
    while (*end && *end != '/' && *end != '\\') end++;
    // A component of MAX_FILENAME bytes is already too long, since its terminator needs one more.
    if (end - at >= MAX_FILENAME) return true;
    at = end;
  }
  return false;
}

}  // namespace

// ---- Configuration ----

int FileDialog::FilterCount() const {
  // `sizeFilters` is in bytes, as from sizeof on the array, and is divided into whole entries. A
  // null array or a size of zero or less counts as no filters.
  return filters && sizeFilters > 0 ? sizeFilters / int(sizeof(FileFilter)) : 0;
}

// Counts the file types in the same way, from a size in bytes.
int FileDialog::TypeCount() const {
  return types && sizeTypes > 0 ? sizeTypes / int(sizeof(FileType)) : 0;
}

namespace {

// The "As Type" row needs types to offer and is not used when a directory is being selected. Both
// the placing and the showing of the row go by this test.
bool TypeRowShown(const FileDialog* dialog) {
  return dialog->type != FileDialogType::selectDir && dialog->TypeCount() > 0;
}

// Raises the rows above the "As Type" row by its 32 pixels when it is shown: the list's bottom
// goes from 80 to 112 and the filter box's from 16 to 48. Open is not moved, because it is shown
// only for selectDir, where the lift is 0.
void PlaceRows(FileDialog* dialog) {
  int lift = TypeRowShown(dialog) ? 32 : 0;
  SetBottom(dialog->fileList, 80 + lift);
  SetBottom(dialog->fileNameBox, 48 + lift);
  SetBottom(dialog->fileNameLabel, 51 + lift);
  SetBottom(dialog->filterBox, 16 + lift);
  SetBottom(dialog->filterLabel, 19 + lift);
  SetBottom(dialog->okButton, 47 + lift);
  SetBottom(dialog->cancelButton, 15 + lift);
}

void Show(Window* control, bool shown) {
  if (control) control->SetVisible(shown);
}

void SetId(Window* control, int id) {
  if (control) SetProperty<int>(property_Window_id, control, id);
}

}  // namespace

void FileDialog::SetType(FileDialogType value) {
  // Stored first, because TypeRowShown and PlaceRows below read `type`.
  type = value;
  bool selectDir = value == FileDialogType::selectDir;
  Show(filterBox, !selectDir);
  Show(filterLabel, !selectDir);
  Show(typeBox, TypeRowShown(this));
  Show(typeLabel, TypeRowShown(this));
  Show(openButton, selectDir);
  // The default button changes over: Open for directories, so that Enter goes into one, and OK
  // otherwise.
  if (openButton) openButton->SetIsDefault(selectDir);
  if (okButton) {
    okButton->SetTextProperty(selectDir ? "Select" : "OK");
    // The id goes back to 0 for the other types; left at selectButtonId, it would make OkClicked
    // pass `select` for a later selectDir only by accident of order.
    SetId(okButton, selectDir ? selectButtonId : 0);
    okButton->SetHotKey(selectDir ? KeyValue(PredefinedKey::altS) : 0);
    okButton->SetIsDefault(!selectDir);
  }
  PlaceRows(this);
  if (fileList) fileList->options.Set(ListBoxBits::multiSelect, value == FileDialogType::multiOpen);
  if (fileNameBox) fileNameBox->SetTextProperty(selectDir ? "Directory:" : "File Name:");
  FirePropertyWatchers(this, property_FileDialog_type);
}

bool FileDialog::SetFilePath(const char* value) {
  const char* path = value ? value : "";
  // The terminator needs a byte too, so a path of exactly the buffer's size is refused. The old
  // path then stays and no watcher fires.
  if (strlen(path) >= sizeof filePath) {
    sys::Logf("File dialog: a path of %u bytes is too long\n", uint(strlen(path)));
    return false;
  }
  strcpy(filePath, path);
  FirePropertyWatchers(this, property_FileDialog_filePath);
  return true;
}

// The value is joined to the working directory, not to the dialog's current one. Null or empty
// selects the working directory itself. On failure the current directory stays as it was.
bool FileDialog::SetCurrentDir(const char* value) {
  char path[MAX_LOCATION];
  if (!sys::GetWorkingDir(path, sizeof path)) path[0] = '\0';
  if (value && *value && (HasOverlongComponent(value) || !sys::PathCat(path, value))) {
    sys::Logf("File dialog: cannot go to the directory %.200s\n", value);
    return false;
  }
  sys::FileFixCase(path);
  // `path` is built in a buffer of its own size, so its length is checked against the field before
  // the copy.
  if (strlen(path) >= sizeof currentDirectory) {
    sys::Logf("File dialog: a directory of %u bytes is too long\n", uint(strlen(path)));
    return false;
  }
  strcpy(currentDirectory, path);
  FirePropertyWatchers(this, property_FileDialog_currentDirectory);
  return true;
}

// Keeps only the pointer: the array must outlive its use by the dialog. The filter box is not
// refilled until SetSizeFilters is called.
void FileDialog::SetFilters(const FileFilter* value) {
  filters = value;
  FirePropertyWatchers(this, property_FileDialog_filters);
}

void FileDialog::SetSizeFilters(int value) {
  sizeFilters = value;
  // Remembered before the box is cleared, since FilterChosen overwrites `filter` whenever the box
  // reports a selection.
  int chosen = filter;
  // Clearing the box takes the typed pattern's row with it, so the pointer is dropped and
  // MakeTypedFilter adds a new row next time.
  customFilterRow = nullptr;
  if (filterBox) {
    filterBox->Clear();
    int count = FilterCount();
    for (int i = 0; i < count; i++) {
      DataRow* row = filterBox->AddString(filters[i].name ? filters[i].name : "");
      // The tag is the index into `filters`; FilterChosen stores it back in `filter`, and FindRow
      // looks it up.
      if (row) row->SetTag(i);
    }
    if (!count) filterBox->AddString("All files");
  }
  // Out of range falls back to the first row. With no filters the limit is 1, so only index 0, the
  // "All files" row, is kept; with three, a typed pattern's tag of 4 becomes 0.
  filter = chosen < 0 || chosen >= std::max(FilterCount(), 1) ? 0 : chosen;
  if (filterBox) filterBox->SetCurrentRow(filterBox->FindRow(filter));
  FirePropertyWatchers(this, property_FileDialog_sizeFilters);
}

// Keeps the pointer only; SetSizeTypes must follow to fill the type box from it.
void FileDialog::SetTypes(const FileType* value) {
  types = value;
  FirePropertyWatchers(this, property_FileDialog_types);
}

void FileDialog::SetSizeTypes(int value) {
  sizeTypes = value;
  // The row count depends on the new size, so the rows are moved before the type box is shown or
  // hidden below.
  PlaceRows(this);
  int count = TypeCount();
  if (count && typeBox) {
    // Kept aside as in SetSizeFilters, because TypeChosen writes `fileType` when the box reports a
    // selection.
    int chosen = fileType;
    typeBox->Clear();
    for (int i = 0; i < count; i++) {
      DataRow* row = typeBox->AddString(types[i].name ? types[i].name : "");
      if (row) row->SetTag(i);
    }
    fileType = chosen < 0 || chosen >= count ? 0 : chosen;
    typeBox->SetCurrentRow(typeBox->FindRow(fileType));
  }
  Show(typeBox, TypeRowShown(this));
  Show(typeLabel, TypeRowShown(this));
  FirePropertyWatchers(this, property_FileDialog_sizeTypes);
}

// Stores the index only. The listing follows it at the next ListDirectory, and the box's current
// row at the next SetSizeFilters or typed pattern.
void FileDialog::SetFilter(int value) {
  filter = value;
  FirePropertyWatchers(this, property_FileDialog_filter);
}

void FileDialog::SetFileType(int value) {
  fileType = value;
  FirePropertyWatchers(this, property_FileDialog_fileType);
}

void FileDialog::SetMayNotExist(bool32 value) {
  mayNotExist = value;
  FirePropertyWatchers(this, property_FileDialog_mayNotExist);
}

// ---- Listing a directory and the look-in box ----

void FileDialog::ListDirectory() {
  if (!fileList) return;
  fileList->Clear();
  sys::FileListing listing{currentDirectory, ListingExtensions(this), nullptr};
  while (listing.Find()) {
    sys::FileStats stats = listing.GetStats();
    // When a directory is being selected, files are left out of the list altogether.
    if (type == FileDialogType::selectDir && !stats.attribs.isDirectory) continue;
    AddFileRow(this, listing.GetName(), stats);
  }
  SortList(this);
  // The old selection is gone, so the source of the name follows the focus: the list if it is the
  // active child, otherwise the edit box.
  selectFrom = activeChild == fileList ? FileDialogSelectFrom::fromListBox
                                       : FileDialogSelectFrom::fromEditBox;
  bool root = AtDrivesRoot(this);
  if (root) {
    // Added after sorting, so the network row stays at the end of the drives.
    if (DataRow* row = fileList->AddRow()) SetName(row, nameField, networkName, FileNameType::network, 0);
  }
  SetEnabled(upButton, !root);
  FillLookIn();
  fileList->SetTypingTimeout(0.5);
}

// Lists the computer, its drives and the network, with the current directory's components opened
// out below the drive or server they belong to, and makes the deepest of them current.
void FileDialog::FillLookIn() {
  if (!lookInBox) return;
  lookInBox->Clear();
  DataRow* current = AddLookIn(this, computerName, FileNameType::computer, 0);
  const std::vector<std::string> parts = Components(currentDirectory);
  sys::FileListing drives{"/", nullptr, nullptr};
  while (drives.Find()) {
    const char* name = drives.GetName();
    DataRow* drive = AddLookIn(this, name, DriveKind(drives.GetStats().attribs), 1);
    // Only the drive whose letter and colon begin the current directory is opened out; the
    // comparison ignores case.
    if (!drive || strlen(name) < 2 || strncasecmp(name, currentDirectory, 2)) continue;
    // Starts at component 1, since component 0 is the drive itself. For "C:/a/b" the rows "a" and
    // "b" get indents 2 and 3, which LookInTarget later uses as depths.
    DataRow* last = AddPathRows(this, parts, 1, 2, false);
    // At a drive's root there are no components below it, so the drive's own row becomes current.
    current = last ? last : drive;
  }
  DataRow* network = AddLookIn(this, networkName, FileNameType::network, 0);
  if (!strcmp(currentDirectory, networkRoot)) current = network;
  // The third character tells a path below the network root from the root itself, for which the
  // network row is already current.
  if (IsNetworkPath(currentDirectory) && currentDirectory[2]) {
    if (DataRow* last = AddPathRows(this, parts, 0, 1, true)) current = last;
  }
  lookInBox->SetCurrentRow(current);
}

void FileDialog::GoUp() {
  if (AtDrivesRoot(this)) return;
  char up[MAX_LOCATION];
  sys::StripLastDirectory(currentDirectory, up);
  // Nothing left above a drive means the drives root, which the dialog writes as "/".
  if (!up[0]) strcpy(up, "/");
  // `up` has MAX_LOCATION bytes, so it is cut to a directory's size before it is copied into the
  // field.
  up[MAX_DIRECTORY - 1] = '\0';
  strcpy(currentDirectory, up);
  ListDirectory();
}

// ---- Accepting a name ----

namespace {

// The words of a typed pattern, one per counted '*': the run of letters,
// digits and '_' after the star and its dot, cut to an extension's size.
std::vector<std::string> TypedWords(const std::string& pattern, size_t star) {
  std::vector<std::string> words;
  for (size_t at = star; at < pattern.size(); at++) {
    if (pattern[at] != '*') continue;
    // The second star of "*.*" belongs to the first.
    if (at >= 2 && pattern[at - 1] == '.' && pattern[at - 2] == '*') continue;
    size_t word = at + 1;
    if (word < pattern.size() && pattern[word] == '.') word++;
    size_t end = word;
    while (end < pattern.size() && IsWordChar(pattern[end])) end++;
    // "*.cpp;*.h" gives "cpp" and "h", and a bare "*" gives an empty word.
    words.push_back(pattern.substr(word, std::min<size_t>(end - word, MAX_EXTENSION - 1)));
  }
  return words;
}

// Splits a filter's extensions at anything but letters, digits and '_', so "jpg, png" and
// "jpg;png" give the same words. Null gives none.
std::vector<std::string> ExtensionWords(const char* extensions) {
  std::vector<std::string> words;
  for (const char* at = extensions; at && *at;) {
    while (*at && !IsWordChar(*at)) at++;
    const char* end = at;
    while (IsWordChar(*end)) end++;
    if (end > at) words.emplace_back(at, std::min<size_t>(size_t(end - at), MAX_EXTENSION - 1));
    at = end;
  }
  return words;
}

bool AmongWords(const std::vector<std::string>& words, const std::string& word) {
  for (const std::string& typed : words)
    if (!strcasecmp(typed.c_str(), word.c_str())) return true;
  return false;
}

bool NamesAllFiles(const std::string& pattern) {
  return pattern == "*" || pattern.find("*.*") != std::string::npos;
}

// Returns the index of the program's filter that means the same as the typed pattern, or -1. With
// no filters, 0 stands for the "All files" row.
int MatchingFilter(const FileDialog* dialog, const std::string& pattern,
                   const std::vector<std::string>& typed) {
  int count = dialog->FilterCount();
  if (!count) return NamesAllFiles(pattern) ? 0 : -1;
  for (int i = 0; i < count; i++) {
    const char* extensions = dialog->filters[i].extensions;
    // A filter without extensions lists all files, so only a pattern naming all files can match
    // it.
    if (!extensions) {
      if (NamesAllFiles(pattern)) return i;
      continue;
    }
    std::vector<std::string> words = ExtensionWords(extensions);
    // Equal counts, with each of the filter's words among those typed, make a match whatever the
    // order: "*.png *.jpg" matches "jpg, png", while "*.jpg" alone does not.
    if (words.size() != typed.size()) continue;
    bool all = true;
    for (const std::string& word : words) all = all && AmongWords(typed, word);
    if (all) return i;
  }
  return -1;
}

// Turns an unmatched pattern into one extra row of the filter box, reused by later patterns.
// Requires a filter box, which ApplyTypedFilter checks.
void MakeTypedFilter(FileDialog* dialog, const std::string& pattern,
                     const std::vector<std::string>& typed) {
  std::string name, extensions;
  if (NamesAllFiles(pattern)) {
    name = "All Files";
  } else {
    for (const std::string& word : typed) {
      if (!name.empty()) {
        name += ", ";
        extensions += ", ";
      }
      name += "*." + word;
      // A word left empty, as from "*.", is written as "." so that it still takes a place in the
      // extension list.
      extensions += word.empty() ? "." : word;
    }
  }
  oSystem_Delete(dialog->customExtensions);
  // Null here makes ListingExtensions ask for all files.
  dialog->customExtensions = extensions.empty() ? nullptr : sys::CopyString(extensions.c_str());
  // One past the program's indices with a gap: with 3 filters the tag is 4, outside 0 to 2, so
  // ListingExtensions turns to the typed extensions. With none it is 1, distinct from the "All
  // files" row's 0.
  int tag = dialog->FilterCount() + 1;
  if (!dialog->customFilterRow) {
    dialog->customFilterRow = dialog->filterBox->AddRow();
    if (dialog->customFilterRow) dialog->customFilterRow->SetTag(tag);
  }
  if (dialog->customFilterRow) dialog->customFilterRow->SetString(name.c_str());
  dialog->filter = tag;
}

// `pattern` must contain a star, which Accept has already found. Without a match and without a
// filter box, the filter stays as it is and the directory is only listed again.
void ApplyTypedFilter(FileDialog* dialog, const std::string& pattern) {
  size_t star = pattern.find('*');
  std::vector<std::string> typed = TypedWords(pattern, star);
  int match = MatchingFilter(dialog, pattern, typed);
  if (match >= 0)
    dialog->filter = match;
  else if (dialog->filterBox)
    MakeTypedFilter(dialog, pattern, typed);
  if (dialog->filterBox) dialog->filterBox->SetCurrentRow(dialog->filterBox->FindRow(dialog->filter));
  dialog->ListDirectory();
}

DialogResult Ask(FileDialog* dialog, const char* title, const char* question) {
  MessageBox* box = NewMessageBox();
  // Without a box to ask with, the answer is no, so nothing is overwritten or created unasked.
  if (!box) return no;
  // Held until the answer has been taken from Modal.
  oInstance_IncRef(box);
  box->SetMaster(dialog);
  box->SetType(MessageBoxType::yesNo);
  box->SetTextProperty(title);
  box->SetContents(question);
  DialogResult answer = box->Modal();
  oInstance_DecRef(box);
  return answer;
}

// The directory becomes the current one and is listed; false, with a
// message in the log, when it is too long to be held.
bool Enter(FileDialog* dialog, const char* path) {
  if (strlen(path) >= sizeof dialog->currentDirectory) {
    sys::Logf("File dialog: a directory of %u bytes is too long\n", uint(strlen(path)));
    return false;
  }
  strcpy(dialog->currentDirectory, path);
  dialog->ListDirectory();
  return true;
}

// The current directory joined with a name into `path`; false when the
// name joins nothing or the joined path would not fit.
bool Join(const FileDialog* dialog, const std::string& name, char* path) {
  strcpy(path, dialog->currentDirectory);
  // Tested before the join, because PathCat would shorten the component and so name something
  // else. `path` must have room for MAX_LOCATION bytes.
  if (HasOverlongComponent(name.c_str())) {
    sys::Logf("File dialog: a name of more than %d bytes is refused\n", MAX_FILENAME - 1);
    return false;
  }
  if (!sys::PathCat(path, name.c_str())) return false;
  sys::FileFixCase(path);
  return true;
}

bool Exists(const sys::FileAttribs& attribs) { return attribs.isFile || attribs.isDirectory; }

// Deletes the strings and then the array. Both members are reset together, so that the count never
// outlives the array, and a second call does nothing.
void FreeSelections(FileDialog* dialog) {
  for (int i = 0; i < dialog->numSelections; i++) oSystem_Delete(dialog->multiFilePaths[i]);
  oSystem_Delete(dialog->multiFilePaths);
  dialog->multiFilePaths = nullptr;
  dialog->numSelections = 0;
}

void AddSelection(FileDialog* dialog, const char* path) {
  // The array grows by one entry at a time. If memory runs out, the paths gathered so far stay and
  // this one is left out.
  auto* grown = static_cast<char**>(oSystem_New0(uint(dialog->numSelections + 1) * sizeof(char*)));
  if (!grown) return;
  if (dialog->numSelections)
    memcpy(grown, dialog->multiFilePaths, size_t(dialog->numSelections) * sizeof(char*));
  // Only the old array is deleted; its strings now belong to the new one.
  oSystem_Delete(dialog->multiFilePaths);
  dialog->multiFilePaths = grown;
  grown[dialog->numSelections++] = sys::CopyString(path);
}

// Without quotes the whole text is one item; with them each quoted text is
// one, and what follows the last closing quote is the last.
std::vector<std::string> Items(const std::string& text) {
  // An unquoted text is one name even with spaces in it, so "my file.txt" typed without quotes
  // stays whole.
  if (text.find('"') == std::string::npos) return {text};
  std::vector<std::string> items;
  size_t at = 0;
  for (;;) {
    size_t open = text.find('"', at);
    if (open == std::string::npos) break;
    size_t close = text.find('"', open + 1);
    if (close == std::string::npos) {
      // An opening quote without a closing one is skipped, and the text after it becomes the last
      // item.
      at = open + 1;
      break;
    }
    items.push_back(text.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  items.push_back(text.substr(std::min(at, text.size())));
  return items;
}

// Gathers the paths of all items. False keeps the dialog open, because nothing was found or
// because a directory was entered instead.
bool AcceptMany(FileDialog* dialog, const std::string& text) {
  FreeSelections(dialog);
  for (const std::string& item : Items(text)) {
    char path[MAX_LOCATION];
    if (!Join(dialog, item, path)) continue;
    sys::FileAttribs attribs = sys::FileExists(path);
    // One directory among the items overrides the rest: the paths gathered so far are dropped and
    // that directory is listed.
    if (attribs.isDirectory) {
      FreeSelections(dialog);
      Enter(dialog, path);
      return false;
    }
    // A missing file is passed over in silence unless `mayNotExist` lets it in; the others are
    // still accepted.
    if (attribs.isFile || dialog->mayNotExist) AddSelection(dialog, path);
  }
  return dialog->numSelections > 0;
}

// The chosen type's extension on a save path, replacing or only adding one;
// false when the path would grow past its buffer.
bool ForceExtension(FileDialog* dialog, char* path) {
  // Type 0 and an index outside the array leave the path as typed.
  if (dialog->fileType <= 0 || dialog->fileType >= dialog->TypeCount()) return true;
  const FileType& chosen = dialog->types[dialog->fileType];
  if (!chosen.typeExtension || !chosen.typeExtension[0]) return true;
  if (chosen.forceExtension == FileForceExtension::never) return true;
  char extension[MAX_EXTENSION];
  sys::GetExtension(path, extension);
  // With whenNoneGiven, "notes.old" stays as it is, while "notes" goes on to get the type's
  // extension.
  if (chosen.forceExtension == FileForceExtension::whenNoneGiven && extension[0]) return true;
  char stripped[MAX_LOCATION];
  strcpy(stripped, path);
  sys::StripExtension(stripped);
  // Counts the stem, a dot and the new extension, and leaves a byte for the terminator, before
  // ChangeExtension writes into a buffer of MAX_LOCATION bytes.
  if (strlen(stripped) + 1 + strlen(chosen.typeExtension) >= size_t(MAX_LOCATION)) {
    sys::Logf("File dialog: a path of %u bytes is too long\n", uint(strlen(stripped)));
    return false;
  }
  char changed[MAX_LOCATION];
  sys::ChangeExtension(path, chosen.typeExtension, changed);
  strcpy(path, changed);
  return true;
}

// A directory made for a "Select" counts only once it is there: making it
// can fail without saying so.
bool MadeDirectory(const char* path) {
  sys::MakeDir(path);
  return sys::FileExists(path).isDirectory;
}

// What AcceptOne found out: whether to close the dialog, and whether the path was there and was a
// directory. Accept uses the last two to decide what the edit box shows afterwards.
struct Outcome {
  bool accept = false;
  bool existed = false;
  bool directory = false;
};

Outcome AcceptOne(FileDialog* dialog, const std::string& name, bool select) {
  Outcome outcome;
  char path[MAX_LOCATION];
  if (!Join(dialog, name, path)) return outcome;
  // Stored before the decision, so `filePath` also changes when the name is then refused or turns
  // out to be a directory.
  strcpy(dialog->filePath, path);
  sys::FileAttribs attribs = sys::FileExists(path);
  outcome.existed = Exists(attribs);
  outcome.directory = attribs.isDirectory;
  bool selectButton = select && dialog->type == FileDialogType::selectDir;
  // A directory is entered rather than returned, except through the Select button of a selectDir
  // dialog.
  if (attribs.isDirectory && !selectButton) {
    Enter(dialog, path);
  } else if (dialog->type == FileDialogType::save) {
    // The extension is applied before the question about replacing, so the user is asked about the
    // file that would really be written.
    if (!ForceExtension(dialog, path)) return outcome;
    strcpy(dialog->filePath, path);
    // Looked up again because the path may have changed: "notes" may be missing while "notes.txt"
    // exists.
    attribs = sys::FileExists(path);
    outcome.existed = Exists(attribs);
    if (attribs.isFile)
      outcome.accept = Ask(dialog, "File Already Exists", "Replace existing file?") == yes;
    else
      outcome.accept = !attribs.isDirectory;
  } else if (outcome.existed || dialog->mayNotExist) {
    if (dialog->type == FileDialogType::open)
      outcome.accept = true;
    else if (dialog->type == FileDialogType::selectDir)
      outcome.accept = strcmp(path, networkRoot) && !attribs.isServer;
  } else if (selectButton) {
    if (Ask(dialog, "Directory doesn't exist", "Create directory?") == yes)
      outcome.accept = MadeDirectory(path);
  }
  return outcome;
}

}  // namespace

// The way in for a name from the list, the edit box or the look-in box. Returns false once the
// dialog is closing with ok and true while it stays open.
bool FileDialog::Accept(const char* name, FileDialogSelectFrom from, bool select) {
  std::string text = name ? name : "";
  size_t star = text.find('*');
  if (star != std::string::npos) {
    if (type != FileDialogType::selectDir) ApplyTypedFilter(this, text);
    text.resize(star);
  }
  if (type == FileDialogType::multiOpen) {
    if (!AcceptMany(this, text)) return true;
    Destroy(ok);
    return false;
  }
  Outcome outcome = AcceptOne(this, text, select);
  if (outcome.accept) {
    Destroy(ok);
    return false;
  }
  // The typed text has been used up: after entering a directory the box is emptied, and after a
  // file that was not accepted it keeps only the file's last component.
  if (outcome.existed && from == FileDialogSelectFrom::fromEditBox && fileNameBox) {
    char last[MAX_LOCATION] = "";
    if (!outcome.directory) sys::GetLastDirectory(text.c_str(), last);
    PutName(this, last);
  }
  // The look-in box already shows the row the user picked, so it is rebuilt to show the directory
  // the dialog is still in.
  if (!outcome.existed && from == FileDialogSelectFrom::fromDropBox) FillLookIn();
  return true;
}

// ---- The controls' handlers ----

namespace {

FileDialog* AsDialog(Window* window) { return static_cast<FileDialog*>(window); }

// Makes the list the source of the name only when it has a choice. Without one the edit box is the
// source, and OK and Open are disabled.
void ChoseFromList(FileDialog* dialog) {
  bool chosen = HasChoice(dialog);
  dialog->selectFrom = chosen ? FileDialogSelectFrom::fromListBox : FileDialogSelectFrom::fromEditBox;
  EnableAccept(dialog, chosen);
}

// A list emptied for a new listing tells of no row: what the user is typing
// stays the name OK takes.
bool ListSelected(Window* window, ListBox*, DataRow* row, uint) {
  FileDialog* dialog = AsDialog(window);
  // A null row is passed on only if the list was the source; then the lost choice has to disable
  // the buttons.
  if (row || dialog->selectFrom == FileDialogSelectFrom::fromListBox) ChoseFromList(dialog);
  return true;
}

bool ListActivated(Window* window, Window*, bool active, Window*) {
  if (active) ChoseFromList(AsDialog(window));
  return true;
}

// `select` is false, so a double click on a directory enters it even in a selectDir dialog.
bool ListDoubleClicked(Window* window, ListBox*, int, int, uint) {
  FileDialog* dialog = AsDialog(window);
  dialog->Accept(Selection(dialog).c_str(), FileDialogSelectFrom::fromListBox, false);
  return true;
}

bool ListKeyDown(Window* window, ListBox*, DataRow*, uint key, unichar) {
  if (KeyCodeOf(key) != uint(KeyCode::backSpace)) return true;
  AsDialog(window)->GoUp();
  // False keeps the key from the list's own handling; the other keys return true and go on to it.
  return false;
}

// Remembers the user's sorting, so that SortList can apply it to the next directory. No field
// means no order.
bool ListSorted(Window* window, ListBox*, DataField* field, uint) {
  FileDialog* dialog = AsDialog(window);
  dialog->sortField = field;
  dialog->sortOrder = field ? field->sortOrder : 0;
  return true;
}

// Typing takes the name away from the list, so OK accepts the text even while a row is still
// selected.
void NameTyped(Window* window, EditBox*) {
  FileDialog* dialog = AsDialog(window);
  dialog->selectFrom = FileDialogSelectFrom::fromEditBox;
  EnableAccept(dialog, !IsEmpty(TypedName(dialog)));
}

bool NameBoxActivated(Window* window, Window*, bool active, Window*) {
  FileDialog* dialog = AsDialog(window);
  if (!active) return true;
  // Moving from the list to the edit box brings the chosen name along, marked whole so that typing
  // replaces it.
  if (dialog->selectFrom == FileDialogSelectFrom::fromListBox && HasChoice(dialog)) {
    dialog->fileNameBox->SetContents(Selection(dialog).c_str());
    SelectWholeText(dialog->fileNameBox);
    dialog->selectFrom = FileDialogSelectFrom::fromEditBox;
  }
  if (IsEmpty(TypedName(dialog))) SetEnabled(dialog->okButton, false);
  return true;
}

// Serves both OK and Open. The name comes from whichever control was used last.
bool OkClicked(Window* window, Button* button, int, int, uint) {
  FileDialog* dialog = AsDialog(window);
  // Saved before Accept, because entering a directory lists it and sets `selectFrom` anew.
  bool fromList = dialog->selectFrom == FileDialogSelectFrom::fromListBox;
  std::string name = fromList ? Selection(dialog) : TypedName(dialog);
  bool select = button && button->id == selectButtonId;
  bool stays = dialog->Accept(name.c_str(), dialog->selectFrom, select);
  // After Open has entered a directory, the focus goes back to where the name came from, so
  // browsing can go on. A dialog already being destroyed must not be activated.
  if (stays && dialog->type == FileDialogType::selectDir && !dialog->destroyed)
    Activate(fromList ? static_cast<Window*>(dialog->fileList) : dialog->fileNameBox);
  return true;
}

bool CancelClicked(Window* window, Button*, int, int, uint) {
  window->Destroy(cancel);
  return true;
}

bool UpClicked(Window* window, Button*, int, int, uint) {
  AsDialog(window)->GoUp();
  return true;
}

// The row's tag is the filter's index, or the typed pattern's own tag; no row falls back to 0.
bool FilterChosen(Window* window, DropBox*, DataRow* row, uint) {
  FileDialog* dialog = AsDialog(window);
  dialog->filter = row ? row->tag : 0;
  dialog->ListDirectory();
  return true;
}

// Only a save dialog renames: choosing a type with extension "jpg" turns "photo.png" into
// "photo.jpg" in the edit box.
bool TypeChosen(Window* window, DropBox*, DataRow* row, uint) {
  FileDialog* dialog = AsDialog(window);
  dialog->fileType = row ? row->tag : 0;
  if (dialog->type != FileDialogType::save) return true;
  if (dialog->fileType < 0 || dialog->fileType >= dialog->TypeCount()) return true;
  const char* extension = dialog->types[dialog->fileType].typeExtension;
  if (!extension) return true;
  bool fromList = dialog->selectFrom == FileDialogSelectFrom::fromListBox;
  std::string name = fromList ? Selection(dialog) : TypedName(dialog);
  // Names of this length are left alone, which bounds what ChangeExtension writes into `changed`.
  if (name.size() >= size_t(MAX_FILENAME)) return true;
  char changed[MAX_LOCATION];
  sys::ChangeExtension(name.c_str(), extension, changed);
  PutName(dialog, changed);
  // The new name exists only in the edit box, so OK must take it from there and not from the list.
  dialog->selectFrom = FileDialogSelectFrom::fromEditBox;
  return true;
}

// The path a look-in row stands for: a drive, the network or the computer,
// followed by the current directory's components down to the row's level.
std::string LookInTarget(FileDialog* dialog, const FileName& row) {
  const char* current = dialog->currentDirectory;
  const char* name = row.name ? row.name : "";
  bool isDriveName = name[0] && name[1] == ':';
  std::string target;
  const char* rest = current;
  if (row.type == FileNameType::network ||
      (IsNetworkPath(current) && strcmp(name, computerName) && !isDriveName)) {
    target = networkRoot;
    rest = current + (IsNetworkPath(current) ? 2 : strlen(current));
  } else if (row.indent >= 1) {
    // A drive row gives its own letter, and a folder row, at indent 2 or more, the current
    // directory's, since only that drive is opened out.
    char letter = row.indent == 1 ? name[0] : current[0];
    target = std::string(1, letter) + ":";
    rest = current[0] && current[1] == ':' ? current + 2 : current + strlen(current);
  } else {
    return "/";
  }
  char path[MAX_LOCATION];
  strcpy(path, target.c_str());
  // The level counts what `path` already holds: 1 for a drive, 0 for the network root. In
  // "C:/a/b/c" the row "b" has indent 3, so "a" and "b" are added to "C:" and the loop stops
  // before "c". A drive row has indent 1 and adds nothing.
  int level = row.type == FileNameType::network || target == networkRoot ? 0 : 1;
  for (const std::string& part : Components(rest)) {
    if (level >= row.indent) break;
    if (!sys::PathCat(path, part.c_str())) break;
    level++;
  }
  return path;
}

bool PlaceChosen(Window* window, DropBox*, DataRow* row, uint) {
  FileDialog* dialog = AsDialog(window);
  const FileName* chosen = row ? static_cast<const FileName*>(row->GetData(dialog->lookInField)) : nullptr;
  if (!chosen) return true;
  // The target is a string of its own before Accept runs; entering a directory clears the look-in
  // box, after which `chosen` must not be used.
  dialog->Accept(LookInTarget(dialog, *chosen).c_str(), FileDialogSelectFrom::fromDropBox, false);
  return true;
}

// Runs when the dialog's window has been created: drops the paths of an earlier run, lists the
// directory and offers the preset file path for editing.
bool FileDialog_OnPostCreate(Window* window) {
  FileDialog* dialog = AsDialog(window);
  FreeSelections(dialog);
  dialog->ListDirectory();
  const char* shown = dialog->filePath;
  // A preset path in the listed directory is shown without it: "C:/work/a.txt" in "C:/work"
  // becomes "a.txt". The empty check is needed because strstr finds an empty string everywhere.
  const char* within = dialog->currentDirectory[0] ? strstr(shown, dialog->currentDirectory) : nullptr;
  if (within) {
    shown = within + strlen(dialog->currentDirectory);
    while (*shown == '/' || *shown == '\\') shown++;
  }
  if (dialog->fileNameBox) {
    dialog->fileNameBox->SetContents(shown);
    EnableAccept(dialog, !IsEmpty(TypedName(dialog)));
  }
  // Set after ListDirectory, which may have chosen the list as the source.
  dialog->selectFrom = FileDialogSelectFrom::fromEditBox;
  if (dialog->fileNameBox) Activate(dialog->fileNameBox);
  return true;
}

// ---- Construction ----

void BuildBottomRows(FileDialog* dialog) {
  dialog->filterBox = MakeDropBox(dialog, "Filter:", KeyValue(PredefinedKey::altR));
  dialog->filterLabel = MakeSideLabel(dialog, dialog->filterBox, 19);
  dialog->typeBox = MakeDropBox(dialog, "As Type:", KeyValue(PredefinedKey::altT));
  dialog->typeLabel = MakeSideLabel(dialog, dialog->typeBox, 19);
  if (dialog->filterBox) {
    SetSides(dialog->filterBox, 96, 0, 104, 16);
    DropBoxBodies bodies;
    bodies.NotifySelect = FilterChosen;
    FillInstance(dialog->filterBox, bodies);
  }
  if (dialog->typeBox) {
    dialog->typeBox->SetVisible(false);
    SetSides(dialog->typeBox, 96, 0, 104, 16);
    DropBoxBodies bodies;
    bodies.NotifySelect = TypeChosen;
    FillInstance(dialog->typeBox, bodies);
  }
  Show(dialog->typeLabel, false);
}

Button* MakeBottomButton(FileDialog* dialog, const char* caption, int right, int bottom,
                         uint hotKey) {
  // MakeButton sets the size and an empty anchor; SetSides then ties the button to the lower
  // right, so it keeps its corner when the dialog is resized.
  Button* button = MakeButton(dialog, caption, {0, 0, 0, 80, 0}, hotKey);
  if (!button) return nullptr;
  SetSides(button, 0, 0, right, bottom);
  return button;
}

void BuildButtons(FileDialog* dialog) {
  dialog->okButton = MakeBottomButton(dialog, "OK", 10, 47, 0);
  dialog->openButton = MakeBottomButton(dialog, "Open", 100, 15, KeyValue(PredefinedKey::altO));
  dialog->cancelButton =
      MakeBottomButton(dialog, "Cancel", 10, 15, KeyValue(KeyCode::escape));
  // One set of handlers goes to both buttons; OkClicked tells them apart by the button's id.
  ButtonBodies accept;
  accept.NotifyClicked = OkClicked;
  if (dialog->okButton) {
    dialog->okButton->SetIsDefault(true);
    FillInstance(dialog->okButton, accept);
  }
  if (dialog->openButton) {
    // Hidden until SetType asks for selectDir.
    dialog->openButton->SetVisible(false);
    FillInstance(dialog->openButton, accept);
  }
  if (dialog->cancelButton) {
    ButtonBodies close;
    close.NotifyClicked = CancelClicked;
    FillInstance(dialog->cancelButton, close);
  }
}

void BuildLookIn(FileDialog* dialog) {
  dialog->lookInBox = MakeDropBox(dialog, "Look in:", KeyValue(PredefinedKey::altL));
  if (!dialog->lookInBox) return;
  SetSides(dialog->lookInBox, 81, 8, 109, 0);
  dialog->lookInBox->SetMaxShown(12);
  // The dialog is passed as user data, so that FileName_OnDisplay can reach the icons.
  dialog->lookInField = NewField(nullptr, class_FileName, 0, dialog);
  if (dialog->lookInField) dialog->lookInBox->AddField(dialog->lookInField);
  DropBoxBodies bodies;
  bodies.NotifySelect = PlaceChosen;
  FillInstance(dialog->lookInBox, bodies);
  dialog->lookInLabel = MakeLabel(dialog, nullptr, 10, 11, dialog->lookInBox);
}

// Builds the list with its three columns and keeps a reference to each, because AddFileRow, NameOf
// and SortList address the cells by field.
void BuildList(FileDialog* dialog) {
  ListBox* list = dialog->fileList = Made<ListBox>(dialog, class_ListBox);
  if (!list) return;
  list->SetBorderStyle(WindowBits::deep);
  list->style.Set(WindowBits::hasHorzScroll | WindowBits::hasVertScroll, true);
  SetSides(list, 8, 40, 8, 80);
  list->SetHasHeader(true);
  list->options.Set(ListBoxBits::moveFields | ListBoxBits::resizable | ListBoxBits::sortable, true);
  dialog->nameField = NewField("Name", class_FileName, 304, dialog);
  dialog->typeField = NewField("Type", class_charPointer, 40, nullptr);
  dialog->sizeField = NewField("Size", class_FileSize, 96, nullptr);
  if (dialog->sizeField) dialog->sizeField->SetAlignment(gfx::Alignment::right);
  for (DataField* field : {dialog->nameField, dialog->typeField, dialog->sizeField})
    if (field) list->AddField(field);
  ListBoxBodies bodies;
  bodies.NotifySelect = ListSelected;
  bodies.NotifyDoubleClick = ListDoubleClicked;
  bodies.NotifyKeyDown = ListKeyDown;
  bodies.NotifySort = ListSorted;
  FillInstance(list, bodies);
  // Activation is a handler of Window rather than of ListBox, so it is filled in from a second set
  // of bodies.
  WindowBodies activation;
  activation.NotifyActivate = ListActivated;
  FillInstance(list, activation);
}

void BuildUpButton(FileDialog* dialog) {
  Button* up = dialog->upButton = MakeButton(dialog, nullptr, {0, 0, 0, 24, 24}, 0);
  if (!up) return;
  // Inactive, so that clicking Up does not take the focus from the list or the edit box;
  // ListDirectory looks at the active child to choose the name's source.
  up->SetInactive(true);
  SetSides(up, 0, 8, 79, 0);
  if (gfx::BitmapResource* picture = NewIcon(nullptr, "<:ovrin>tango/16x16/actions/go-up.png"))
    up->SetBitmap(picture);
  up->SetSymbol(30);
  ButtonBodies bodies;
  bodies.NotifyClicked = UpClicked;
  FillInstance(up, bodies);
}

// Separate sets of bodies again: NameTyped follows the text, and NameBoxActivated fetches the
// list's choice when the box gets the focus.
void BuildNameBox(FileDialog* dialog) {
  EditBox* box = dialog->fileNameBox =
      MakeTextField(dialog, "File Name:", {0, 0, 0, 0, 20}, KeyValue(PredefinedKey::altF));
  if (!box) return;
  SetSides(box, 96, 0, 104, 48);
  EditBoxBodies typing;
  typing.NotifyUpdate = NameTyped;
  FillInstance(box, typing);
  WindowBodies activation;
  activation.NotifyActivate = NameBoxActivated;
  FillInstance(box, activation);
  dialog->fileNameLabel = MakeSideLabel(dialog, box, 51);
}

}  // namespace

// Builds the controls before anything is listed; filling the list waits for
// FileDialog_OnPostCreate. A control that could not be made stays null, and much of the code tests
// for that.
bool FileDialog::Construct(void* instance) {
  auto* dialog = static_cast<FileDialog*>(static_cast<Instance*>(instance));
  SetUpDialog(dialog, "Select a file...", 500, 300);
  dialog->SetBorderStyle(WindowBits::contour | WindowBits::fixed | WindowBits::sizable);
  dialog->SetHasClose(true);
  dialog->autoCreate = false;
  BuildBottomRows(dialog);
  BuildButtons(dialog);
  BuildLookIn(dialog);
  BuildList(dialog);
  BuildUpButton(dialog);
  BuildNameBox(dialog);
  if (dialog->filterBox) {
    // Gives the filter box a row to show until SetSizeFilters replaces it.
    dialog->filterBox->SetCurrentRow(dialog->filterBox->AddString("All files"));
  }
  // Null starts the dialog in the program's working directory.
  dialog->SetCurrentDir(nullptr);
  // Indexed by FileNameType, so `iconFiles` has to follow the order of that enumeration.
  for (int i = 0; i < fileNameTypeCount; i++) dialog->icons[i] = NewIcon(dialog, iconFiles[i]);
  return true;
}

// Gives back the references taken by AdoptControl and NewField and frees the dialog's own strings.
// The filter and type arrays belong to the program and are left alone.
void FileDialog::Destruct(void* instance) {
  auto* dialog = static_cast<FileDialog*>(static_cast<Instance*>(instance));
  oSystem_Delete(dialog->customExtensions);
  dialog->customExtensions = nullptr;
  FreeSelections(dialog);
  Release(dialog->filterBox);
  Release(dialog->filterLabel);
  Release(dialog->typeBox);
  Release(dialog->typeLabel);
  Release(dialog->okButton);
  Release(dialog->openButton);
  Release(dialog->cancelButton);
  Release(dialog->lookInBox);
  ReleaseField(dialog->lookInField);
  Release(dialog->lookInLabel);
  Release(dialog->fileList);
  ReleaseField(dialog->nameField);
  ReleaseField(dialog->typeField);
  ReleaseField(dialog->sizeField);
  Release(dialog->upButton);
  Release(dialog->fileNameBox);
  Release(dialog->fileNameLabel);
}

// Null until RegisterModule_FileDialog has set the class, and again after the program's module is
// unregistered. The reference is left to the caller to take.
FileDialog* NewFileDialog() {
  if (!class_FileDialog) return nullptr;
  return static_cast<FileDialog*>(oInstance_New(class_FileDialog));
}


// ---- The value editors of files and images ----

FileDialog* fileSelectDialog;
// Used by ImageClicked; while it is null, Choose returns null and the button does nothing.
FileDialog* imageSelectDialog;

namespace {

// The first string is what the user reads and the second what the listing filters by; they have to
// be changed together.
const FileFilter imageFilters[] = {
    {"Image Files (*.jpg, *.jpeg, *.bmp, *.pcx, *.png, *.gif)", "jpg, jpeg, bmp, pcx, png, gif"}};
const FileType imageTypes[] = {{"Image", "jpg", FileForceExtension::never}};

constexpr int copyChunk = 4096;

// The generic editor placed between the row's buttons.
Window* GenericEditor(Class* type, void* value, DataBox* dataBox, DataBox* obsolete, int x, int y,
                      int w, int h, void* userData) {
  // Indents the editor by 24 pixels and takes 48 off its width: in a box 200 wide it is 152 wide
  // and starts at x + 24.
  Window* editor = Root_OnEdit(type, value, dataBox, obsolete, x + 24, y, w - 48, h, userData);
  if (!editor) return nullptr;
  Anchor anchor{};
  anchor.left = {anchorOffset, {x + 24}};
  anchor.top = {anchorOffset, {y}};
  SetAnchor(editor, &anchor);
  const sys::Size size{w - 48, h};
  editor->SetSize(&size);
  return editor;
}

using ClickBody = bool (*)(Window*, Button*, int, int, uint);

// The click handler's Window argument is the button's master, so `master` decides what the handler
// works on, while `parent` decides where the button is shown.
void AddEditorButton(Window* parent, Window* master, const char* text, int x, int y, int h,
                     ClickBody clicked) {
  Button* button = NewButton();
  if (!button) return;
  button->SetParent(parent);
  button->SetMaster(master);
  button->SetInactive(true);
  button->SetTextProperty(text);
  button->SetHotKey(KeyValue(KeyCode::f2));
  const sys::Point at{x, y};
  button->SetPosition(&at);
  const sys::Size size{24, h};
  button->SetSize(&size);
  ButtonBodies bodies;
  bodies.NotifyClicked = clicked;
  FillInstance(button, bodies);
  button->Create();
}

// The chosen path, or null when the dialog was not answered with ok.
const char* Choose(FileDialog* dialog, Window* master, FileDialogType type) {
  // The result points into the dialog's own `filePath`, so it must be used before the dialog is
  // shown or its path set again.
  if (!dialog) return nullptr;
  dialog->SetMaster(master ? master->rootWindow : nullptr);
  // The dialog is shared, so the path of the last use is cleared and the type is set on each call:
  // importing opens and exporting saves through the same instance.
  dialog->SetFilePath("");
  dialog->SetType(type);
  return dialog->Modal() == ok ? dialog->filePath : nullptr;
}

// Turns the chosen path into a File through the data type's own conversion from a string, and
// gives the result to the data box. Canceling or a failed conversion leaves the box's value alone.
bool ImportClicked(Window* window, Button*, int, int, uint) {
  auto* dataBox = static_cast<DataBox*>(window);
  const char* path = Choose(fileSelectDialog, dataBox, FileDialogType::open);
  if (!path || !sys::class_File) return true;
  sys::File* value = nullptr;
  if (!DataType{sys::class_File}.OnGetDataFromString(&value, path)) return true;
  dataBox_SetData(dataBox, value, false);
  dataBox->Refresh();
  return true;
}

void CopyAll(sys::File* from, sys::File* to) {
  char chunk[copyChunk];
  // Copies from the beginning wherever the source stood; its position is not restored afterwards.
  from->Seek(0, sys::FileSeekMode::start);
  while (!from->Eof()) {
    int count = from->Read(chunk, 1, sizeof chunk);
    // Ends on a failed or empty read, which would otherwise loop for ever if the end is never
    // reported, and on a short write, leaving a partial copy.
    if (count <= 0 || to->Write(chunk, 1, uint(count)) != count) return;
  }
}

bool ExportClicked(Window* window, Button*, int, int, uint) {
  auto* dataBox = static_cast<DataBox*>(window);
  const char* path = Choose(fileSelectDialog, dataBox, FileDialogType::save);
  if (!path) return true;
  // The box stores a pointer to its File, so `data` is read through twice; an empty box gives
  // null.
  sys::File* held = dataBox->data ? *static_cast<sys::File**>(dataBox->data) : nullptr;
  // The file is opened for writing even when the box holds nothing, so an export from an empty box
  // still leaves a file.
  sys::File* output = sys::FileOpen(path, sys::FileOpenMode::write);
  if (!output) return true;
  if (held) CopyAll(held, output);
  oInstance_DecRef(output);
  return true;
}

Window* File_OnEdit(Class* type, sys::File* value, DataBox* dataBox, DataBox* obsolete, int x,
                    int y, int w, int h, void* userData) {
  Window* editor = GenericEditor(type, value, dataBox, obsolete, x, y, w, h, userData);
  if (!dataBox) return editor;
  // The lower limit of x + 24 keeps the button in the box when it is narrow: at a width of 30, x +
  // 6 becomes x + 24.
  AddEditorButton(dataBox, dataBox, "Imp", std::max(x + w - 24, x + 24), y, h, ImportClicked);
  AddEditorButton(dataBox, dataBox, "Exp", std::max(x + w - 48, x + 24), y, h, ExportClicked);
  return editor;
}

// The button's master is the generic editor; the box it edits in is its parent.
bool ImageClicked(Window*, Button* button, int, int, uint) {
  const char* path = Choose(imageSelectDialog, button, FileDialogType::open);
  if (!path || !gfx::class_BitmapResource) return true;
  auto* image = static_cast<gfx::BitmapResource*>(oInstance_New(gfx::class_BitmapResource));
  if (!image) return true;
  image->SetFileName(path);
  // Goes through the button's parent, because its master is the editor and not the data box.
  dataBox_SetData(static_cast<DataBox*>(button->parent), image, false);
  return true;
}

Window* BitmapResource_OnEdit(Class* type, gfx::BitmapResource* value, DataBox* dataBox,
                              DataBox* obsolete, int x, int y, int w, int h, void* userData) {
  Window* editor = GenericEditor(type, value, dataBox, obsolete, x, y, w, h, userData);
  // The button needs the editor as its master, so without one no button is made. File_OnEdit can
  // still add its buttons then, since their master is the data box.
  if (dataBox && editor)
    AddEditorButton(dataBox, editor, "...", std::max(x + w - 24, x + 24), y, h, ImageClicked);
  return editor;
}

// The reference taken here keeps the dialog for repeated use; it belongs to whoever receives the
// dialog.
FileDialog* NewSharedDialog(const char* caption) {
  FileDialog* dialog = NewFileDialog();
  if (!dialog) return nullptr;
  oInstance_IncRef(dialog);
  dialog->SetTextProperty(caption);
  dialog->autoCreate = false;
  return dialog;
}

// Fills in only OnEdit for each class, so that data boxes offer the buttons above. A class that is
// not registered is passed over.
void InstallValueEditors() {
  if (sys::class_File) {
    DataTypeBodies file;
    file.OnEdit = File_OnEdit;
    ClassRegistration{sys::class_File}.Fill(file);
  }
  if (gfx::class_BitmapResource) {
    DataTypeBodies image;
    image.OnEdit = BitmapResource_OnEdit;
    ClassRegistration{gfx::class_BitmapResource}.Fill(image);
  }
}

}  // namespace

FileDialog* NewSelectFileDialog() { return NewSharedDialog("Select File"); }

// The arrays are set before their sizes, since the size setters read them to fill the boxes. The
// sizes are in bytes: one entry's sizeof counts as one filter.
FileDialog* NewSelectImageDialog() {
  FileDialog* dialog = NewSharedDialog("Select Image");
  if (!dialog) return nullptr;
  dialog->SetFilters(imageFilters);
  dialog->SetSizeFilters(int(sizeof imageFilters));
  dialog->SetTypes(imageTypes);
  dialog->SetSizeTypes(int(sizeof imageTypes));
  return dialog;
}

}  // namespace ovrin::gui::dialogs

using namespace ovrin::gui::dialogs;

namespace {

// Drops the success flag, because the property table takes setters without a result; a path that
// is refused shows only in the log and in the unchanged value.
void SetFilePathProperty(FileDialog* dialog, const char* value) { dialog->SetFilePath(value); }
void SetCurrentDirProperty(FileDialog* dialog, const char* value) {
  dialog->SetCurrentDir(value);
}

// The size properties take bytes and have to be set after their arrays. `numSelections` and
// `multiFilePaths` have no setter, because the dialog fills them itself when it accepts names.
const PropertyDecl fileDialogProperties[] = {
    {"type", "ovrin::gui::dialogs::FileDialogType", MethodThunk<&FileDialog::SetType>::Call,
     nullptr, &property_FileDialog_type},
    {"filePath", "char *", SetFilePathProperty, MethodThunk<&FileDialog::GetFilePath>::Call,
     &property_FileDialog_filePath},
    {"currentDirectory", "char *", SetCurrentDirProperty,
     MethodThunk<&FileDialog::GetCurrentDir>::Call, &property_FileDialog_currentDirectory},
    {"filters", "ovrin::gui::dialogs::FileFilter *", MethodThunk<&FileDialog::SetFilters>::Call,
     MethodThunk<&FileDialog::GetFilters>::Call, &property_FileDialog_filters},
    {"types", "ovrin::gui::dialogs::FileType *", MethodThunk<&FileDialog::SetTypes>::Call,
     MethodThunk<&FileDialog::GetTypes>::Call, &property_FileDialog_types},
    {"filter", "int", MethodThunk<&FileDialog::SetFilter>::Call,
     MethodThunk<&FileDialog::GetFilter>::Call, &property_FileDialog_filter},
    {"fileType", "int", MethodThunk<&FileDialog::SetFileType>::Call,
     MethodThunk<&FileDialog::GetFileType>::Call, &property_FileDialog_fileType},
    {"mayNotExist", "bool", MethodThunk<&FileDialog::SetMayNotExist>::Call,
     MethodThunk<&FileDialog::GetMayNotExist>::Call, &property_FileDialog_mayNotExist},
    {"sizeFilters", "int", MethodThunk<&FileDialog::SetSizeFilters>::Call,
     MethodThunk<&FileDialog::GetSizeFilters>::Call, &property_FileDialog_sizeFilters},
    {"sizeTypes", "int", MethodThunk<&FileDialog::SetSizeTypes>::Call,
     MethodThunk<&FileDialog::GetSizeTypes>::Call, &property_FileDialog_sizeTypes},
    {"numSelections", "int", nullptr, MethodThunk<&FileDialog::GetNumSelections>::Call,
     &property_FileDialog_numSelections},
    {"multiFilePaths", "char * *", nullptr, MethodThunk<&FileDialog::GetMultiFilePaths>::Call,
     &property_FileDialog_multiFilePaths},
};

// Publishes the enumerations by name and number. The numbers have to agree with the C++
// enumerations, and those of FileNameType also with the order of `iconFiles`: folder, 16, is the
// first kind that is not a file.
void RegisterEnums(Module* module) {
  DeclareEnum("ovrin::gui::dialogs::FileDialogType",
              {{"open", 0}, {"save", 1}, {"selectDir", 2}, {"multiOpen", 3}}, module);
  DeclareEnum("ovrin::gui::dialogs::FileForceExtension",
              {{"never", 0}, {"always", 1}, {"whenNoneGiven", 2}}, module);
  DeclareEnum("FileDialog_ovc}ovrin::gui::dialogs::FileDialogSelectFrom",
              {{"fromEditBox", 0}, {"fromListBox", 1}, {"fromDropBox", 2}}, module, "",
              privateAccess);
  ClassRegistration kinds = DeclareEnum(
      "ovrin::gui::dialogs::FileNameType",
      {{"normalFile", 0},  {"ovwFile", 1},     {"ovpFile", 2},      {"ovcFile", 3},
       {"ovhFile", 4},     {"cFile", 5},       {"hFile", 6},        {"cppFile", 7},
       {"hppFile", 8},     {"textFile", 9},    {"webFile", 10},     {"pictureFile", 11},
       {"soundFile", 12},  {"archiveFile", 13}, {"packageFile", 14}, {"opticalMediaImageFile", 15},
       {"folder", 16},     {"folderOpen", 17}, {"computer", 18},    {"drive", 19},
       {"netDrive", 20},   {"cdrom", 21},      {"removable", 22},   {"floppy", 23},
       {"network", 24},    {"server", 25},     {"share", 26}},
      module);
  if (kinds.cls)
    kinds.Method("SelectByExtension",
                 "ovrin::gui::dialogs::FileNameType ::SelectByExtension(char * extension)",
                 SelectByExtension);
}

// Describes the records member by member. FileName also gets the bodies that draw, compare, copy
// and free it, without which its owned string and its icon would not be handled.
void RegisterRecords(Module* module) {
  ClassRegistration filter =
      DeclareRecord<FileFilter>(structClass, "ovrin::gui::dialogs::FileFilter", module);
  AddDataMembers(filter.cls, {OVRIN_MEMBER(FileFilter, name, "char *"),
                              OVRIN_MEMBER(FileFilter, extensions, "char *")});
  ClassRegistration type =
      DeclareRecord<FileType>(structClass, "ovrin::gui::dialogs::FileType", module);
  AddDataMembers(type.cls,
                 {OVRIN_MEMBER(FileType, name, "char *"),
                  OVRIN_MEMBER(FileType, typeExtension, "char *"),
                  OVRIN_MEMBER(FileType, forceExtension, "ovrin::gui::dialogs::FileForceExtension")});
  ClassRegistration name = DeclareRecord<FileName>(&class_FileName, structClass,
                                                   "ovrin::gui::dialogs::FileName", module);
  if (!name.cls) return;
  AddDataMembers(name.cls, {OVRIN_MEMBER(FileName, name, "char *"),
                            OVRIN_MEMBER(FileName, type, "ovrin::gui::dialogs::FileNameType"),
                            OVRIN_MEMBER(FileName, indent, "int")});
  DataTypeBodies bodies;
  bodies.OnDisplay = FileName_OnDisplay;
  bodies.OnCompare = FileName_OnCompare;
  bodies.OnCopy = FileName_OnCopy;
  bodies.OnFree = FileName_OnFree;
  bodies.OnGetString = FileName_OnGetString;
  bodies.OnGetDataFromString = FileName_OnGetDataFromString;
  name.Fill(bodies);
}

}  // namespace

// The enumerations and records come first, because the dialog's properties refer to their types by
// name and its columns need class_FileName.
void RegisterModule_FileDialog(Module* module) {
  RegisterEnums(module);
  RegisterRecords(module);
  ClassRegistration dialog = DeclareClass<FileDialog, Window>(
      &class_FileDialog, "ovrin::gui::dialogs::FileDialog", "ovrin::gui::Window", module);
  if (!dialog.cls) return;
  WindowBodies bodies;
  bodies.OnPostCreate = FileDialog_OnPostCreate;
  dialog.Fill(bodies);
  AddProperties(dialog.cls, fileDialogProperties);
  DeclareImports(module, fileDialogImports);
  // The editors are filled into classes that other modules define, so this is done once, for the
  // program's own module.
  if (BelongsToProgram(module)) InstallValueEditors();
}

void UnregisterModule_FileDialog(Module* module) {
  ForgetImports(module, fileDialogImports);
  ForgetProperties(module, fileDialogProperties);
  if (BelongsToProgram(module)) {
    // Cleared only when the program's own module goes; after that NewFileDialog returns null
    // instead of using a class that is gone.
    class_FileDialog = nullptr;
    class_FileName = nullptr;
  }
}
