// Document saving. A helper of the Window file.
#include "gui/WindowDocuments.h"

#include <cstdio>
#include <string>

#include "com/instance.h"
#include "com/registration.h"
#include "gui/dialogs/FileDialog.h"
#include "gui/dialogs/MessageBox.h"
#include "sys/FileMonitor.h"

// The platform's headers name their own message box function so.
#undef MessageBox

namespace ovrin::gui {

namespace {

using dialogs::FileDialog;
using dialogs::MessageBox;

// Whether to try another name after a document could not be written.
DialogResult AskAfterWriteError(Window* master) {
  MessageBox* box = dialogs::NewMessageBox();
  // Without a box the answer is `cancel`, which both callers treat like any answer other than
  // `yes`: the save is given up.
  if (!box) return cancel;
  com::oInstance_IncRef(box);
  box->SetMaster(master);
  box->SetType(dialogs::MessageBoxType::yesNoCancel);
  box->SetTextProperty("Error writing file");
  box->SetContents("Save as a different file?");
  DialogResult answer = box->Modal();
  com::oInstance_DecRef(box);
  return answer;
}

void StopWatching(Window* window) {
  if (window->fileMonitor) window->fileMonitor->StopMonitoring();
}

void WatchAgain(Window* window) {
  // A document that still has no name, as after a cancelled first Save As, has nothing to watch.
  if (window->fileMonitor && window->fileName) window->fileMonitor->StartMonitoring();
}

// The window's own save dialog, else a new one; referenced for the caller.
FileDialog* SaveDialogOf(Window* window) {
  auto* dialog = static_cast<FileDialog*>(window->saveDialog);
  // A new dialog is not stored in the window; it lives on the reference taken here, which
  // MenuFileSaveAs drops.
  if (!dialog) dialog = dialogs::NewFileDialog();
  if (dialog) com::oInstance_IncRef(dialog);
  return dialog;
}

void StartingName(FileDialog* dialog, const Window* window) {
  if (window->fileName) {
    dialog->SetFilePath(window->fileName);
    return;
  }
  char untitled[32];
  // Document 3 is offered as "Untitled 3". The longest int has 11 characters, so the text always
  // fits the 32 bytes.
  snprintf(untitled, sizeof untitled, "Untitled %d", window->documentID);
  dialog->SetFilePath(untitled);
}

// Asks for names until one is written or the user gives up.
bool SaveUnderChosenName(Window* window, FileDialog* dialog) {
  for (;;) {
    // The dialog belongs to the document's master if that has a parent, else to the document
    // itself. It is worked out again in each round, since the handlers may have changed it.
    Window* master = window->master && window->master->parent ? window->master : window;
    dialog->SetMaster(master);
    if (dialog->Modal() != ok) return false;
    // The path is copied, so the save handler gets its own writable buffer and not the dialog's
    // string.
    std::string path = dialog->filePath;
    if (window_OnSaveFile(window, path.data())) {
      // The document takes the new name only after the write succeeded; a failed or cancelled
      // attempt leaves the old one.
      window->SetFileName(path.c_str());
      if (window->master) com::Notify(window_NotifySaved, window->master, window, path.data());
      return true;
    }
    // Only a written file counts as saved, whatever else the user answers.
    if (AskAfterWriteError(master) != yes) return false;
  }
}

}  // namespace

bool MenuFileSave(Window* window, controls::MenuItem* selection, uint mods) {
  // A named document is written with its monitor stopped. An unnamed one, or one that could not be
  // written and whose user answered yes, goes on to Save As.
  if (window->fileName) {
    StopWatching(window);
    if (window_OnSaveFile(window, window->fileName)) {
      WatchAgain(window);
      return true;
    }
    if (AskAfterWriteError(window->master) != yes) return false;
  }
  return MenuFileSaveAs(window, selection, mods);
}

bool MenuFileSaveAs(Window* window, controls::MenuItem*, uint) {
  FileDialog* dialog = SaveDialogOf(window);
  if (!dialog) return false;
  StartingName(dialog, window);
  StopWatching(window);
  dialog->SetType(dialogs::FileDialogType::save);
  dialog->SetTextProperty("Save As");
  bool saved = SaveUnderChosenName(window, dialog);
  // Watching resumes whether or not the document was saved; `fileName` is by then the new name or
  // still the old one.
  WatchAgain(window);
  com::oInstance_DecRef(dialog);
  return saved;
}

bool MenuFileSaveAll(Window* window, controls::MenuItem* selection, uint mods) {
  // Children that are neither documents nor have a file name are passed over. An unnamed document
  // brings up its own Save As dialog.
  for (Window* child = window->FirstChild(); child; child = child->next)
    if (child->style.Has(WindowBits::isDocument) || child->fileName)
      MenuFileSave(child, selection, mods);
  return true;
}

void RegisterDocumentMethods(com::Class* window) {
  com::ClassRegistration table{window};
  table.Method("MenuFileSave",
               "bool MenuFileSave(ovrin::gui::controls::MenuItem selection, "
               "ovrin::gui::Modifiers mods)",
               MenuFileSave);
  table.Method("MenuFileSaveAs",
               "bool MenuFileSaveAs(ovrin::gui::controls::MenuItem selection, "
               "ovrin::gui::Modifiers mods)",
               MenuFileSaveAs);
  table.Method("MenuFileSaveAll",
               "bool MenuFileSaveAll(ovrin::gui::controls::MenuItem selection, "
               "ovrin::gui::Modifiers mods)",
               MenuFileSaveAll);
}

}  // namespace ovrin::gui
