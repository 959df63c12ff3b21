// The file dialog of the loaded runtime over a real folder made by the test:
// what it lists under each filter, the names it accepts for each kind of
// dialog, the questions it asks through message boxes, the folders it makes,
// and the paths too long for its buffers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/Key.h"
#include "gui/PlatformEntry.h"
#include "gui/WindowDocuments.h"
#include "gui/controls/DataBox.h"
#include "gfx/BitmapResource.h"
#include "gui/dialogs/DialogControls.h"
#include "gui/dialogs/FileDialog.h"
#include "gui/dialogs/MessageBox.h"
#include "sys/File.h"
#include "sys/System.h"
#include "tests/support/dialog_input.h"
#include "tests/support/skin_display_fixture.h"
#include "tests/support/temp_folder.h"

#undef MessageBox

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;
using namespace ovrin::gui::dialogs;

namespace {

// The name is 204 characters long. It begins with a small L, which places it between "c.png" and
// "Makefile" in the listings.
const std::string longName = std::string(200, 'l') + ".txt";
// Each accented letter takes two bytes in UTF-8, so the listing and the quoting are tried with
// bytes above 0x7F.
const std::string utf8Name = "r\xC3\xA9sum\xC3\xA9.txt";

// Gives null when no message box is open, which callers use to tell that there is nothing to
// answer.
MessageBox* OpenMessageBox() {
  return static_cast<MessageBox*>(test::OpenOnDesktop(class_MessageBox));
}

using test::ClickButton;
using test::PressKey;

// A row without name data gives an empty string, so comparing names needs no null checks.
std::string NameOfRow(FileDialog* dialog, DataRow* row) {
  auto* name = static_cast<const FileName*>(row->GetData(dialog->nameField));
  return name && name->name ? name->name : "";
}

// A call that opens a modal box does not return until the box closes, so a test cannot answer it
// afterwards. The fixture answers from the platform's input hook instead, taking keys and names
// from queues filled before the call.
class FileDialogTest : public test::SkinDisplayFixture {
 protected:
  test::TempFolder folder{"filedialog"};
  FileDialog* dialog = nullptr;
  std::vector<std::string> questions;  // the title and the text of every box asked
  std::vector<uint> answers;           // the keys that answer them, in turn
  std::vector<std::string> names;      // typed into each file dialog that opens; "" cancels it
  std::vector<std::string> dialogTitles;

  void SetUp() override {
    SkinDisplayFixture::SetUp();
    // Stops here if the folder could not be made, as every file below goes into it.
    ASSERT_TRUE(folder.made());
    for (const std::string& name :
         {std::string("a.txt"), std::string("b.TXT"), std::string("c.png"),
          std::string("notes.md"), std::string("Makefile"), longName, utf8Name})
      test::WriteFileText(folder / name, "x");
    test::WriteFileText(folder / "sized.cpp", std::string(1234, 'c'));
    ASSERT_TRUE(sys::MakeDir((folder / "sub").c_str()));
    ASSERT_TRUE(sys::MakeDir((folder / "Zeta").c_str()));
    test::platform.onProcessInput = [this] { AnswerOpenBox(); };
  }

  void TearDown() override {
    // The hook captures the fixture, so it is removed before anything the fixture holds is
    // released.
    test::platform.onProcessInput = nullptr;
    if (dialog) oInstance_DecRef(dialog);
    SkinDisplayFixture::TearDown();
  }

  // A message box is modal over any dialog; a file dialog is answered when
  // it is not the one the test drives itself.
  void AnswerOpenBox() {
    MessageBox* box = OpenMessageBox();
    if (!box) {
      FileDialog* open = OpenFileDialog();
      // The test's own dialog is passed over, or a message-free pass would type a name into it.
      if (open && open != dialog) AnswerFileDialog(open);
      return;
    }
    // The title and the first line are joined with a bar, and a missing part is left empty. This
    // gives entries such as "File Already Exists|Replace existing file?".
    std::string asked = std::string(box->text ? box->text : "") + "|";
    if (auto* line = static_cast<MsgLine*>(box->lines.first)) asked += line->text;
    questions.push_back(asked);
    // An unplanned question fails the test and is closed with Escape. Left open, its modal loop
    // would never return.
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question " << asked;
      PressKey(box, KeyValue(KeyCode::escape));
      return;
    }
    uint key = answers.front();
    // The answer leaves the queue before its key is pressed, so a question raised while the key is
    // handled finds the next answer in front.
    answers.erase(answers.begin());
    PressKey(box, key);
  }

  static FileDialog* OpenFileDialog() {
    return static_cast<FileDialog*>(test::OpenOnDesktop(class_FileDialog));
  }

  void AnswerFileDialog(FileDialog* open) {
    dialogTitles.push_back(open->text ? open->text : "");
    if (names.empty()) {
      ADD_FAILURE() << "unexpected file dialog";
      PressKey(open, KeyValue(KeyCode::escape));
      return;
    }
    std::string name = names.front();
    names.erase(names.begin());
    if (name.empty()) {
      PressKey(open, KeyValue(KeyCode::escape));
      return;
    }
    // The dialog is moved to the test's folder first, so the queued names can be given relative to
    // it.
    ASSERT_TRUE(open->SetCurrentDir(folder.path().c_str()));
    // Typing adds to what is in the box, so a name offered by the dialog has to go first.
    open->fileNameBox->SetContents(nullptr);
    for (char ch : name) TypeInto(open->fileNameBox, 0, com::unichar(static_cast<unsigned char>(ch)));
    PressKey(open, KeyValue(KeyCode::enter));
  }

  // Makes and creates the dialog without running it modally, so a test can call Accept and look at
  // the state between steps. Types and filters are set before Create.
  FileDialog* Open(FileDialogType type, const std::vector<FileFilter>& filters = {},
                   const std::vector<FileType>& types = {}) {
    dialog = NewFileDialog();
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return nullptr;
    // The test's own reference keeps the dialog readable after it is destroyed. TearDown drops it,
    // or the test does before making another dialog.
    oInstance_IncRef(dialog);
    dialog->SetType(type);
    // The dialog is handed pointers into these vectors, so they are members and outlive the call.
    // The sizes are given in bytes, not in entries.
    filterStore = filters;
    typeStore = types;
    dialog->SetFilters(filterStore.data());
    dialog->SetSizeFilters(int(filterStore.size() * sizeof(FileFilter)));
    dialog->SetTypes(typeStore.data());
    dialog->SetSizeTypes(int(typeStore.size() * sizeof(FileType)));
    EXPECT_TRUE(dialog->SetCurrentDir(folder.path().c_str()));
    EXPECT_TRUE(dialog->Create());
    return dialog;
  }

  // Walks the rows in the order they are shown, so sorting is checked together with the filter.
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (DataRow* row = dialog->fileList->FirstRow(); row; row = row->GetNextRow())
      names.push_back(NameOfRow(dialog, row));
    return names;
  }

  // Gives null when no row has the name. The comparison is exact, including case.
  DataRow* RowNamed(const std::string& name) const {
    for (DataRow* row = dialog->fileList->FirstRow(); row; row = row->GetNextRow())
      if (NameOfRow(dialog, row) == name) return row;
    return nullptr;
  }

  // An edit box without contents may hand back null, which becomes an empty string here.
  std::string Typed() const {
    const char* text = dialog->fileNameBox->GetContents();
    return text ? text : "";
  }

  void Type(const std::string& text) {
    dialog->fileNameBox->SetContents(nullptr);
    // The bytes go through unsigned char, because one above 0x7F would otherwise become a negative
    // number before the conversion to a character.
    for (char ch : text) TypeInto(dialog->fileNameBox, 0, com::unichar(static_cast<unsigned char>(ch)));
  }

  // The full path of a name in the test folder, in the form the dialog reports paths, so the two
  // can be compared as strings.
  std::string In(const std::string& name) const { return Fixed(folder / name); }

  // The temporary folder's path need not be spelled as the system stores it. FileFixCase works in
  // place, which is why the path is first copied into a writable buffer.
  static std::string Fixed(const std::string& path) {
    char fixed[sys::MAX_LOCATION];
    snprintf(fixed, sizeof fixed, "%s", path.c_str());
    sys::FileFixCase(fixed);
    return fixed;
  }

 private:
  // These back the pointers given to the dialog in Open, so they may change only when a new dialog
  // takes its place.
  std::vector<FileFilter> filterStore;
  std::vector<FileType> typeStore;
};

TEST(FileNameType, ExtensionsNameTheirKindOfFile) {
  const struct {
    const char* extension;
    FileNameType type;
  } cases[] = {
      {"txt", FileNameType::textFile},  {".TXT", FileNameType::textFile},
      {"cc", FileNameType::cppFile},    {"hxx", FileNameType::hppFile},
      {"c", FileNameType::cFile},       {"H", FileNameType::hFile},
      {"png", FileNameType::pictureFile}, {"js", FileNameType::webFile},
      {"z", FileNameType::archiveFile}, {"deb", FileNameType::packageFile},
      {"nrg", FileNameType::opticalMediaImageFile}, {"ogg", FileNameType::soundFile},
      {"ovw", FileNameType::ovwFile},   {"tx", FileNameType::normalFile},
      {"", FileNameType::normalFile},   {nullptr, FileNameType::normalFile},
  };
  // The table covers a leading dot, capitals, and "tx", which must not match as the beginning of
  // "txt". Null and empty extensions count as normal files.
  for (const auto& c : cases)
    EXPECT_EQ(SelectByExtension(c.extension), c.type) << (c.extension ? c.extension : "null");
}

TEST_F(FileDialogTest, ListsFoldersFirstThenFilesWithTheirTypeAndSize) {
  Open(FileDialogType::open);
  std::vector<std::string> names = Listed();
  // Two folders and eight files are expected. Stopping here on fewer keeps the indexing and the
  // iterators below within the vector.
  ASSERT_GE(names.size(), 10u);
  // "sub" comes before "Zeta", so the order ignores case: by byte value the capital Z would be
  // first.
  EXPECT_EQ(names[0], "sub");
  EXPECT_EQ(names[1], "Zeta");
  std::vector<std::string> files(names.begin() + 2, names.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.TXT", "c.png", longName, "Makefile",
                                             "notes.md", utf8Name, "sized.cpp"}));
  DataRow* sized = RowNamed("sized.cpp");
  ASSERT_NE(sized, nullptr);
  EXPECT_EQ(static_cast<const FileName*>(sized->GetData(dialog->nameField))->type,
            FileNameType::cppFile);
  // The cell holds a pointer to the string and not the characters themselves, hence the extra
  // dereference.
  EXPECT_STREQ(*static_cast<char**>(sized->GetData(dialog->typeField)), "CPP");
  EXPECT_EQ(*static_cast<sys::FileSize*>(sized->GetData(dialog->sizeField)), 1234u);
  DataRow* sub = RowNamed("sub");
  EXPECT_EQ(static_cast<const FileName*>(sub->GetData(dialog->nameField))->type,
            FileNameType::folder);
  // A folder has no data at all in the type column, so readers of that column must expect null.
  EXPECT_EQ(sub->GetData(dialog->typeField), nullptr);
  // The look-in box ends on the open folder, one level below its parent.
  auto* shown = static_cast<const FileName*>(dialog->lookInBox->GetCurrentRow()->GetData(
      dialog->lookInField));
  EXPECT_EQ(shown->type, FileNameType::folderOpen);
  EXPECT_STREQ(shown->name, folder.path().substr(folder.path().find_last_of('\\') + 1).c_str());
  EXPECT_FALSE(dialog->upButton->disabled);
}

// The filter "txt" also takes "b.TXT", and folders pass whatever the filter is. A dialog for
// choosing a folder lists no files, even with a filter set.
TEST_F(FileDialogTest, FiltersAndTheKindOfDialogDecideWhatIsListed) {
  const std::vector<FileFilter> filters = {{"Text", "txt"}, {"Pictures", "png, jpg"}};
  const struct {
    FileDialogType type;
    int filter;
    std::vector<std::string> files;
  } cases[] = {
      {FileDialogType::open, 0, {"sub", "Zeta", "a.txt", "b.TXT", longName, utf8Name}},
      {FileDialogType::open, 1, {"sub", "Zeta", "c.png"}},
      {FileDialogType::selectDir, 0, {"sub", "Zeta"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    // One pointer serves all the rows, so the previous dialog is released before it is replaced.
    // The last one is left to TearDown.
    if (dialog) oInstance_DecRef(dialog);
    dialog = NewFileDialog();
    oInstance_IncRef(dialog);
    dialog->SetType(c.type);
    dialog->SetFilters(filters.data());
    dialog->SetFilter(c.filter);
    dialog->SetSizeFilters(int(filters.size() * sizeof(FileFilter)));
    ASSERT_TRUE(dialog->SetCurrentDir(folder.path().c_str()));
    ASSERT_TRUE(dialog->Create());
    EXPECT_EQ(Listed(), c.files);
    // The tag of a filter row is the index of its filter, which links the box to the `filters`
    // array.
    EXPECT_EQ(dialog->filterBox->GetCurrentRow()->tag, c.filter);
  }
}

TEST_F(FileDialogTest, FoldersShowTheirIconOrRedNamesWithoutOne) {
  for (bool missingIcon : {false, true}) {
    SCOPED_TRACE(missingIcon);
    if (dialog) oInstance_DecRef(dialog);
    dialog = NewFileDialog();
    oInstance_IncRef(dialog);
    // Points the folder icon at a picture that does not exist. This has to happen before Create,
    // so that the dialog comes up without the icon.
    if (missingIcon) dialog->icons[int(FileNameType::folder)]->SetFileName("<:ovrin>none.png");
    ASSERT_TRUE(dialog->SetCurrentDir(folder.path().c_str()));
    ASSERT_TRUE(dialog->Create());
    // Pass renders the window held in `root`, so the dialog takes that place to have its own
    // pixels drawn.
    root = dialog;
    Pass();
    ListBox* list = dialog->fileList;
    ASSERT_EQ(list->firstRowShown, list->FirstRow()) << "the folders sorted first are in view";
    // Another icon has to be loaded in both rounds, which shows that only the folder icon is
    // missing and not the whole set.
    EXPECT_EQ(dialog->icons[int(FileNameType::textFile)]->bitmap != nullptr, true);
    // The two folder rows, under the header, in the dialog's own pixels.
    int left = list->absPosition.x - dialog->absPosition.x + list->clientStart.x;
    // The row area starts below the list's header, so the header height is added. Without it the
    // scan would cover the header and only part of the second folder.
    int top = list->absPosition.y - dialog->absPosition.y + list->clientStart.y +
              list->HeaderHeight();
    int red = 0;
    // Counts pure red pixels in the first 200 columns of two rows. One is enough to count as red
    // names, so the check does not depend on the shapes of the letters.
    for (int y = top; y < top + 2 * list->rowHeight; y++)
      for (int x = left; x < left + 200; x++) red += Pixel(x, y) == 0xFF0000;
    EXPECT_EQ(red > 0, missingIcon);
  }
}

TEST_F(FileDialogTest, TheLookInBoxGoesUpToAnyLevelOfThePath) {
  Open(FileDialogType::open);
  auto lookIn = [this](DataRow* row) {
    return static_cast<const FileName*>(row->GetData(dialog->lookInField));
  };
  // Sends the notification the box would give for a chosen row, without opening the drop-down
  // list.
  auto choose = [this](DataRow* row) {
    Notify(dropBox_NotifySelect, dialog, dialog->lookInBox, row, 0u);
  };
  // The open folder's parent, one level up in the box.
  DataRow* open = dialog->lookInBox->GetCurrentRow();
  ASSERT_NE(open, nullptr);
  DataRow* parent = open->GetPrevRow();
  ASSERT_NE(parent, nullptr);
  // Each level of the path is indented one step more than its parent, so the row above the open
  // folder is one step less.
  EXPECT_EQ(lookIn(parent)->indent, lookIn(open)->indent - 1);
  EXPECT_EQ(lookIn(parent)->type, FileNameType::folder);
  const std::string above = Fixed(folder.path().substr(0, folder.path().find_last_of('\\')));
  choose(parent);
  EXPECT_EQ(std::string(dialog->currentDirectory), above);
  EXPECT_EQ(lookIn(dialog->lookInBox->GetCurrentRow())->type, FileNameType::folderOpen);

  // The first row is the root above all drives. It is written "/" as a directory and has a type of
  // its own instead of the open folder's.
  choose(dialog->lookInBox->GetFirstRow());
  EXPECT_STREQ(dialog->currentDirectory, "/");
  EXPECT_EQ(lookIn(dialog->lookInBox->GetCurrentRow())->type, FileNameType::computer);
  // Moving about in the look-in box must never close the dialog.
  EXPECT_FALSE(dialog->destroyed);
}

TEST_F(FileDialogTest, ChoosingATypeGivesTheNameItsExtension) {
  Open(FileDialogType::save, {}, {{"Any", nullptr, FileForceExtension::never},
                                  {"Text", "txt", FileForceExtension::never}});
  EXPECT_FALSE(dialog->typeBox->IsHidden());
  // Row 1 stands for the type "Text", the second entry of the list above.
  DataRow* text = dialog->typeBox->FindRow(1);
  ASSERT_NE(text, nullptr);
  const std::string overlong(300, 'n');
  const struct {
    std::string typed;
    std::string shown;
  } cases[] = {
      {"notes", "notes.txt"},
      {"notes.md", "notes.txt"},
      {overlong, overlong},  // longer than a name: left as typed
  };
  for (const auto& c : cases) {
    Type(c.typed);
    // An existing extension is replaced: "notes.md" becomes "notes.txt" even though this type
    // never forces its extension. That setting matters when a name is accepted, not when a type is
    // chosen.
    Notify(dropBox_NotifySelect, dialog, dialog->typeBox, text, 0u);
    EXPECT_EQ(Typed(), c.shown);
    // The type is taken up even when the typed name is too long to change.
    EXPECT_EQ(dialog->fileType, 1);
  }
}

TEST_F(FileDialogTest, ATypedWildcardPicksAFilterOrMakesOne) {
  Open(FileDialogType::open, {{"All", nullptr}, {"Text", "txt"}});
  // Accept returns true while the dialog stays open and false once it has closed. A wildcard
  // changes only the list, so true is expected throughout this test.
  EXPECT_TRUE(dialog->Accept("*.txt", FileDialogSelectFrom::fromEditBox, false));
  EXPECT_EQ(dialog->filter, 1);
  // "*.txt" matches the existing "Text" filter, so no row is added.
  EXPECT_EQ(dialog->filterBox->GetRowCount(), 2);

  Type("*.MD");
  EXPECT_TRUE(dialog->Accept("*.MD", FileDialogSelectFrom::fromEditBox, false));
  EXPECT_FALSE(dialog->okButton->disabled) << "the typed text is still the name";
  // The row made for typed wildcards has the number 3, which is not its position in the box. It
  // does not collide with the given filters 0 and 1.
  EXPECT_EQ(dialog->filter, 3);
  EXPECT_STREQ(dialog->filterBox->GetCurrentRow()->GetString(), "*.MD");
  EXPECT_STREQ(dialog->customExtensions, "MD");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"sub", "Zeta", "notes.md"}));

  // The typed row is made once and reused.
  EXPECT_TRUE(dialog->Accept("*.png;*.cpp", FileDialogSelectFrom::fromEditBox, false));
  // The same row now carries the new extensions, so the box still has three rows. The typed
  // semicolon is shown as a comma.
  EXPECT_EQ(dialog->filterBox->GetRowCount(), 3);
  EXPECT_STREQ(dialog->filterBox->GetCurrentRow()->GetString(), "*.png, *.cpp");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"sub", "Zeta", "c.png", "sized.cpp"}));

  // A word longer than an extension is cut to one.
  EXPECT_TRUE(dialog->Accept(("*." + std::string(40, 'e')).c_str(),
                             FileDialogSelectFrom::fromEditBox, false));
  // Of the forty letters sixteen are kept.
  EXPECT_EQ(std::string(dialog->customExtensions), std::string(16, 'e'));

  // "*.*" goes back to the filter without extensions, not to the typed row.
  EXPECT_TRUE(dialog->Accept("*.*", FileDialogSelectFrom::fromEditBox, false));
  EXPECT_EQ(dialog->filter, 0);
  EXPECT_FALSE(dialog->destroyed);
}

TEST_F(FileDialogTest, SavingForcesTheChosenTypesExtension) {
  const struct {
    FileForceExtension force;
    const char* typed;
    const char* saved;
  } cases[] = {
      {FileForceExtension::whenNoneGiven, "notes", "notes.txt"},
      {FileForceExtension::whenNoneGiven, "draft.md", "draft.md"},
      {FileForceExtension::always, "draft.md", "draft.txt"},
      {FileForceExtension::never, "notes", "notes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    if (dialog) oInstance_DecRef(dialog);
    Open(FileDialogType::save, {}, {{"Anything", nullptr, FileForceExtension::never},
                                    {"Text", "txt", c.force}});
    // The type is set directly instead of through the type box. The choice itself would already
    // have changed the name, and here only Accept may do so.
    dialog->SetFileType(1);
    // False means the name was accepted and the dialog has closed. It can still be read because
    // the test holds a reference.
    EXPECT_FALSE(dialog->Accept(c.typed, FileDialogSelectFrom::fromEditBox, false));
    EXPECT_TRUE(dialog->destroyed);
    EXPECT_EQ(dialog->returnCode, ok);
    EXPECT_EQ(std::string(dialog->filePath), In(c.saved));
  }
  // None of the saved names exists in the folder and the dialog itself writes nothing, so there
  // was no file to ask about.
  EXPECT_TRUE(questions.empty());
}

TEST_F(FileDialogTest, SavingOverAFileAsksFirst) {
  Open(FileDialogType::save);
  answers = {KeyValue(KeyCode::n)};
  // The detour through "sub" is resolved before the question, and what remains in the name box is
  // the plain "a.txt". Answering no keeps the dialog open.
  EXPECT_TRUE(dialog->Accept("sub\\..\\a.txt", FileDialogSelectFrom::fromEditBox, false));
  EXPECT_EQ(questions, (std::vector<std::string>{"File Already Exists|Replace existing file?"}));
  EXPECT_EQ(Typed(), "a.txt");
  EXPECT_FALSE(dialog->destroyed);

  answers = {KeyValue(KeyCode::y)};
  // The same name with a yes closes the dialog and gives the full path. The file itself is not
  // touched here.
  EXPECT_FALSE(dialog->Accept("a.txt", FileDialogSelectFrom::fromEditBox, false));
  EXPECT_EQ(dialog->returnCode, ok);
  EXPECT_EQ(std::string(dialog->filePath), In("a.txt"));
}

TEST_F(FileDialogTest, OpeningGoesIntoFoldersAndTakesOnlyWhatExists) {
  Open(FileDialogType::open);
  // A missing file is turned down without a question and the dialog stays open, at least until
  // SetMayNotExist below.
  EXPECT_TRUE(dialog->Accept("missing.txt", FileDialogSelectFrom::fromEditBox, false));
  // A folder is entered and not returned as the choice, so Accept gives true here too.
  EXPECT_TRUE(dialog->Accept("sub", FileDialogSelectFrom::fromListBox, false));
  EXPECT_EQ(std::string(dialog->currentDirectory), In("sub"));
  EXPECT_TRUE(Listed().empty());
  dialog->GoUp();
  EXPECT_EQ(std::string(dialog->currentDirectory), Fixed(folder.path()));
  // Backspace in the list does the same as GoUp, so the dialog is now in the parent of the test
  // folder.
  PressKey(dialog->fileList, KeyValue(KeyCode::backSpace));
  EXPECT_EQ(std::string(dialog->currentDirectory),
            Fixed(folder.path().substr(0, folder.path().find_last_of('\\'))));

  dialog->SetMayNotExist(true);
  // The backspace above left the dialog one level higher, so it is brought back before the name is
  // resolved again.
  ASSERT_TRUE(dialog->SetCurrentDir(folder.path().c_str()));
  EXPECT_FALSE(dialog->Accept("missing.txt", FileDialogSelectFrom::fromEditBox, false));
  EXPECT_EQ(std::string(dialog->filePath), In("missing.txt"));
}

TEST_F(FileDialogTest, TheDrivesRootEndsWithTheNetworkAndHasNoWayUp) {
  Open(FileDialogType::open);
  // The directory above all drives is written "/". Setting it does not refresh the list, so
  // ListDirectory is called next.
  ASSERT_TRUE(dialog->SetCurrentDir("/"));
  dialog->ListDirectory();
  std::vector<std::string> names = Listed();
  // At least one drive and the network entry have to be there. Which drives exist depends on the
  // machine, so only their form is checked below.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names.back(), "Microsoft Windows Network");
  EXPECT_TRUE(dialog->upButton->disabled);
  // At the root there is nowhere to go, so backspace leaves the directory alone, in step with the
  // disabled button.
  PressKey(dialog->fileList, KeyValue(KeyCode::backSpace));
  EXPECT_STREQ(dialog->currentDirectory, "/");
  // A drive row stands for its letter and colon.
  dialog->fileList->SetCurrentRow(dialog->fileList->FirstRow());
  // The focus goes to the list and then to the name box, which makes the dialog write the selected
  // row into the box.
  Activate(dialog->fileList);
  Activate(dialog->fileNameBox);
  EXPECT_EQ(Typed().size(), 2u);
  EXPECT_EQ(Typed()[1], ':');
}

TEST_F(FileDialogTest, TwoSelectedFilesAreQuotedAndBothAccepted) {
  Open(FileDialogType::multiOpen);
  ASSERT_TRUE(dialog->fileList->Has(ListBoxBits::multiSelect));
  RowNamed("a.txt")->SetSelected(true);
  RowNamed(utf8Name)->SetSelected(true);
  Activate(dialog->fileList);
  EXPECT_FALSE(dialog->okButton->disabled);
  Activate(dialog->fileNameBox);
  // Each name has its own quotes, as a space may also be part of a name. The order is that of the
  // list.
  EXPECT_EQ(Typed(), "\"a.txt\" \"" + utf8Name + "\"");
  // Clicking OK sends the quoted text back through the dialog, so this checks that it can read
  // what it wrote.
  ClickButton(dialog->okButton);
  ASSERT_TRUE(dialog->destroyed);
  EXPECT_EQ(dialog->returnCode, ok);
  ASSERT_EQ(dialog->numSelections, 2);
  // The results are full paths although the box shows bare names.
  EXPECT_EQ(std::string(dialog->multiFilePaths[0]), In("a.txt"));
  EXPECT_EQ(std::string(dialog->multiFilePaths[1]), In(utf8Name));
}

TEST_F(FileDialogTest, MultipleItemsThatDoNotExistAreDropped) {
  Open(FileDialogType::multiOpen);
  // With no existing item the dialog stays open and has no array of paths. The null pointer goes
  // together with a count of zero.
  EXPECT_TRUE(dialog->Accept("\"nothing\" \"neither\"", FileDialogSelectFrom::fromEditBox, false));
  EXPECT_EQ(dialog->numSelections, 0);
  EXPECT_EQ(dialog->multiFilePaths, nullptr);
  // One existing item is enough to close the dialog. The missing one leaves no gap, so the single
  // path is at index 0.
  EXPECT_FALSE(dialog->Accept("\"nothing\" \"c.png\"", FileDialogSelectFrom::fromEditBox, false));
  ASSERT_EQ(dialog->numSelections, 1);
  EXPECT_EQ(std::string(dialog->multiFilePaths[0]), In("c.png"));
}

TEST_F(FileDialogTest, SelectingAMissingFolderOffersToMakeIt) {
  Open(FileDialogType::selectDir);
  EXPECT_STREQ(dialog->okButton->text, "Select");
  // The button that confirms a folder has an id of its own and the text "Select". Entering a
  // folder is left to the separate Open button, which is why that one is visible.
  EXPECT_EQ(dialog->okButton->id, 3);
  EXPECT_FALSE(dialog->openButton->IsHidden());

  answers = {KeyValue(KeyCode::n)};
  // The third argument is true in this test and false where files are chosen. Only with it does a
  // missing folder lead to the offer to make it.
  EXPECT_TRUE(dialog->Accept("made", FileDialogSelectFrom::fromEditBox, true));
  EXPECT_FALSE(test::Exists(folder / "made"));

  // A file stands where the folder would go: the folder cannot be made.
  answers = {KeyValue(KeyCode::y)};
  // "a.txt" is a file, so no folder can be made inside it. In spite of the yes, the dialog stays
  // open.
  EXPECT_TRUE(dialog->Accept("a.txt\\inner", FileDialogSelectFrom::fromEditBox, true));
  EXPECT_FALSE(dialog->destroyed);
  EXPECT_EQ(questions.back(), "Directory doesn't exist|Create directory?");

  answers = {KeyValue(KeyCode::y)};
  EXPECT_FALSE(dialog->Accept("made", FileDialogSelectFrom::fromEditBox, true));
  EXPECT_EQ(dialog->returnCode, ok);
  EXPECT_TRUE(sys::FileExists(In("made").c_str()).isDirectory);
  EXPECT_EQ(std::string(dialog->filePath), In("made"));
  // One question for each of the three calls, so the failed attempt did not ask twice.
  EXPECT_EQ(questions.size(), 3u);
}

TEST_F(FileDialogTest, PathsTooLongForTheBuffersAreRefusedWhole) {
  Open(FileDialogType::open);
  const std::string before = dialog->currentDirectory;
  const std::string part(200, 'd');
  // Three parts of 200 characters and two separators make 602 characters, and a fourth part makes
  // 803.
  const std::string deep = part + "\\" + part + "\\" + part;  // fits a path, not a directory
  const std::string deeper = deep + "\\" + part;              // fits neither
  for (const std::string& directory : {std::string(300, 'd'), deep, deeper})
    EXPECT_FALSE(dialog->SetCurrentDir(directory.c_str())) << directory.size();
  // A refused directory must leave the old one as it was, not a shortened copy of the new one.
  EXPECT_EQ(std::string(dialog->currentDirectory), before);
  EXPECT_FALSE(dialog->SetFilePath(std::string(900, 'p').c_str()));
  // This short path is a marker: the refused names below must leave it untouched.
  EXPECT_TRUE(dialog->SetFilePath("kept"));

  // Files need not exist now, so the refusals below can only come from the length.
  dialog->SetMayNotExist(true);
  for (const std::string& name : {std::string(300, 'n'), deeper, std::string(5000, 'n')}) {
    EXPECT_TRUE(dialog->Accept(name.c_str(), FileDialogSelectFrom::fromEditBox, false));
    EXPECT_STREQ(dialog->filePath, "kept");
  }
  EXPECT_FALSE(dialog->destroyed);
}

TEST_F(FileDialogTest, OkTakesTheTypedNameAndCancelLeavesEmptyHanded) {
  const struct {
    const char* typed;  // null: the name the dialog starts with stays
    uint key;
    DialogResult result;
    const char* chosen;
  } cases[] = {
      {"notes.md", KeyValue(KeyCode::enter), ok, "notes.md"},
      {nullptr, KeyValue(KeyCode::enter), ok, "c.png"},
      {"notes.md", KeyValue(KeyCode::escape), cancel, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "kept");
    if (dialog) oInstance_DecRef(dialog);
    // `made` is the loop's own pointer for the hook to capture. `dialog` is set as well, so that
    // Type and Typed work and TearDown can release it.
    FileDialog* made = dialog = NewFileDialog();
    oInstance_IncRef(made);
    ASSERT_TRUE(made->SetCurrentDir(folder.path().c_str()));
    ASSERT_TRUE(made->SetFilePath((folder / "c.png").c_str()));
    int steps = 0;
    // This replaces the fixture's hook, because here the dialog under test runs modally and has to
    // be driven from inside. It captures locals by reference and is replaced in the next round.
    test::platform.onProcessInput = [&] {
      // Input passes may come before the dialog is created or after it is destroyed. Neither
      // counts as a step.
      if (!made->created || made->destroyed) return;
      // One key should close the dialog. A second step means it did not, so the dialog is
      // destroyed to let Modal return and the test fail instead of hanging.
      if (++steps > 1) {
        ADD_FAILURE() << "the dialog did not close";
        made->Destroy(cancel);
        return;
      }
      // The dialog offers only the last part of the path set above, and OK is enabled at once, as
      // a name is already there.
      EXPECT_EQ(Typed(), "c.png");
      EXPECT_FALSE(made->okButton->disabled);
      if (c.typed) Type(c.typed);
      PressKey(made, c.key);
    };
    // The call blocks until the hook's key closes the dialog, and then gives the result.
    EXPECT_EQ(made->Modal(), c.result);
    if (c.chosen) {
      EXPECT_EQ(std::string(made->filePath), In(c.chosen));
    }
  }
}

// ---- Saving documents through the dialog ----

// A document writes "saved" to the path it is given.
bool WriteDocument(Window*, char* path) {
  sys::File* file = sys::FileOpen(path, sys::FileOpenMode::write);
  // When the path cannot be opened the document reports failure. The tests bring this about with a
  // folder in the file's place or with a missing folder.
  if (!file) return false;
  bool written = file->Puts("saved");
  // The file is released before the result is returned, so callers find it written and closed.
  oInstance_DecRef(file);
  return written;
}

std::vector<std::string> saved;  // the paths the frame heard of

void FrameHeard(Window*, Window*, char* path) { saved.push_back(path); }

// Adds a frame window with one document in it to the dialog tests. Saving runs through the menu
// functions, and the base fixture answers the dialogs and questions they open.
class SavingTest : public FileDialogTest {
 protected:
  Window* frame = nullptr;
  Window* document = nullptr;

  void SetUp() override {
    FileDialogTest::SetUp();
    saved.clear();
    frame = root = Place(class_Window, nullptr, 0, 0, 400, 300, 0x808080);
    frame->SetTextProperty("Editor");
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    document = Place(class_Window, frame, 10, 10, 200, 150, 0xFFFFFF, 3);
    // The document style and the master are set before Create, and so are the two bodies that
    // write the file and record the saved path.
    document->style.Set(WindowBits::isDocument, true);
    document->SetMaster(frame);
    WindowBodies bodies;
    bodies.OnSaveFile = WriteDocument;
    bodies.NotifySaved = FrameHeard;
    FillInstance(document, bodies);
    ASSERT_TRUE(document->Create());
  }

  void TearDown() override {
    // Closing a modified document asks whether to save it. Clearing the flag lets the teardown
    // close the window without an unexpected question.
    if (document->created) document->SetModifiedDocument(false);
    FileDialogTest::TearDown();
  }

  // A folder stands where the document would be written. (A read-only file
  // would not do: the tests run as a user whom no read-only bit stops.)
  std::string Unwritable() const { return In("sub"); }
};

TEST_F(SavingTest, SaveAsWritesTheChosenFileAndNamesTheDocument) {
  names = {"letter.txt"};
  // The document has no name yet, so the dialog supplies it. The full path then goes to the
  // writer, to the document and to the frame.
  EXPECT_TRUE(MenuFileSaveAs(document, nullptr, 0));
  EXPECT_EQ(dialogTitles, (std::vector<std::string>{"Save As"}));
  EXPECT_EQ(test::ReadFileText(In("letter.txt")), "saved");
  ASSERT_NE(document->fileName, nullptr);
  EXPECT_EQ(std::string(document->fileName), In("letter.txt"));
  EXPECT_EQ(saved, (std::vector<std::string>{In("letter.txt")}));

  // Saved again, the document keeps its name and asks nothing.
  test::WriteFileText(In("letter.txt"), "changed");
  // The file was overwritten just before, so finding "saved" again proves that this call wrote it.
  // No question about replacing a file is asked for the document's own name.
  EXPECT_TRUE(MenuFileSave(document, nullptr, 0));
  EXPECT_EQ(test::ReadFileText(In("letter.txt")), "saved");
  EXPECT_EQ(dialogTitles.size(), 1u);
  EXPECT_TRUE(questions.empty());
}

TEST_F(SavingTest, ASaveThatWasNotWrittenNeverReportsSuccess) {
  const struct {
    uint answer;
    std::vector<std::string> names;  // for the Save As that a yes opens
    bool result;
  } cases[] = {
      {KeyValue(KeyCode::n), {}, false},
      {KeyValue(KeyCode::escape), {}, false},
      {KeyValue(KeyCode::y), {""}, false},
      {KeyValue(KeyCode::y), {"elsewhere.txt"}, true},
  };
  // A yes opens Save As, and its outcome decides the result: the empty name cancels it and gives
  // false, while "elsewhere.txt" is written and gives true.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // A successful round gives the document a new name, so the unwritable one is set at the start
    // of each round.
    document->SetFileName(Unwritable().c_str());
    questions.clear();
    answers = {c.answer};
    names = c.names;
    EXPECT_EQ(MenuFileSave(document, nullptr, 0), c.result);
    EXPECT_EQ(questions, (std::vector<std::string>{"Error writing file|Save as a different file?"}));
    // The queue must be used up, which shows that Save As opened exactly when a yes called for it.
    EXPECT_TRUE(names.empty());
  }
  // The failed attempts must not have replaced the folder that stood in the way.
  EXPECT_TRUE(sys::FileExists(Unwritable().c_str()).isDirectory);
  EXPECT_EQ(test::ReadFileText(In("elsewhere.txt")), "saved");
}

TEST_F(SavingTest, SaveAsAsksForAnotherNameAfterOneThatCouldNotBeWritten) {
  // A name in a folder that is not there is taken, but cannot be written.
  answers = {KeyValue(KeyCode::y), KeyValue(KeyCode::n)};
  names = {"missing\\a.txt", "missing\\b.txt"};
  // The first name fails, yes leads to the second, that fails too, and no gives up. The document
  // stays unnamed and the frame hears nothing.
  EXPECT_FALSE(MenuFileSaveAs(document, nullptr, 0));
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(document->fileName, nullptr);
  EXPECT_TRUE(saved.empty());

  answers = {KeyValue(KeyCode::y)};
  names = {"missing\\a.txt", "found.txt"};
  EXPECT_TRUE(MenuFileSaveAs(document, nullptr, 0));
  // Only the name that was really written is reported, not the one tried before it.
  EXPECT_EQ(saved, (std::vector<std::string>{In("found.txt")}));
}

TEST_F(SavingTest, ADocumentThatCouldNotBeSavedStaysOpen) {
  document->SetFileName(Unwritable().c_str());
  document->SetModifiedDocument(true);
  answers = {KeyValue(KeyCode::y), KeyValue(KeyCode::n)};
  // The first answer agrees to save and the second declines another name after the write fails.
  // Destroy then refuses, as closing would lose the changes.
  EXPECT_FALSE(document->Destroy(0));
  EXPECT_TRUE(document->created);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[1], "Error writing file|Save as a different file?");

  answers = {KeyValue(KeyCode::y)};
  names = {"rescued.txt"};
  // Without a name the save goes straight to the dialog, so one yes and one file name are enough
  // to close the document.
  document->SetFileName(nullptr);
  EXPECT_TRUE(document->Destroy(0));
  EXPECT_EQ(test::ReadFileText(In("rescued.txt")), "saved");
}

// ---- The value editors of files and images ----

class ValueEditorTest : public SavingTest {
 protected:
  DataBox* box = nullptr;

  // `data` is the address of the test's variable and not the value itself, so the editor can put a
  // new object there. Type and data have to be set before Create, which makes the editor for them.
  DataBox* Edit(Class* type, void* data) {
    box = static_cast<DataBox*>(Place(class_DataBox, frame, 10, 200, 300, 20, 0xFFFFFF));
    box->type = type;
    box->data = data;
    EXPECT_TRUE(box->Create());
    return box;
  }

  // Looks only at the direct children of the box. Children without text are skipped before the
  // comparison, and null means there is no such button.
  Button* ButtonNamed(const char* text) const {
    for (Window* child = box->FirstChild(); child; child = child->next)
      if (oClass_IsDerived(child->_class, class_Button) && child->text && !strcmp(child->text, text))
        return static_cast<Button*>(child);
    return nullptr;
  }
};

TEST_F(ValueEditorTest, TheRuntimeKeepsTwoSharedSelectionDialogs) {
  ASSERT_NE(fileSelectDialog, nullptr);
  EXPECT_STREQ(fileSelectDialog->text, "Select File");
  // The shared dialogs must not come up by themselves when an application starts, only when an
  // editor runs them.
  EXPECT_FALSE(fileSelectDialog->autoCreate);
  ASSERT_NE(imageSelectDialog, nullptr);
  EXPECT_STREQ(imageSelectDialog->text, "Select Image");
  ASSERT_EQ(imageSelectDialog->FilterCount(), 1);
  EXPECT_STREQ(imageSelectDialog->filters[0].extensions, "jpg, jpeg, bmp, pcx, png, gif");
  ASSERT_EQ(imageSelectDialog->TypeCount(), 1);
  EXPECT_STREQ(imageSelectDialog->types[0].typeExtension, "jpg");
}

TEST_F(ValueEditorTest, AFileIsImportedFromAndExportedToTheChosenPaths) {
  // The length is given because of the zero byte inside: 2 + 4 + 1 + 4 = 11 bytes. Without it the
  // string would end after "zero".
  test::WriteFileText(In("source.bin"), std::string("\x01\x02zero\0byte", 11));
  sys::File* value = nullptr;
  Edit(sys::class_File, &value);
  ASSERT_NE(box->editor, nullptr);
  Button* import = ButtonNamed("Imp");
  Button* exportButton = ButtonNamed("Exp");
  ASSERT_NE(import, nullptr);
  ASSERT_NE(exportButton, nullptr);
  // The box is 300 wide and the buttons take 24 each from its right edge, which puts them at 276
  // and 252.
  EXPECT_EQ(import->position.x, 300 - 24);
  EXPECT_EQ(exportButton->position.x, 300 - 48);
  EXPECT_EQ(import->GetHotKey(), KeyValue(KeyCode::f2));

  names = {"source.bin"};
  ClickButton(import);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetSize(), 11u);

  names = {"copy.bin"};
  ClickButton(exportButton);
  // The comparison covers the bytes after the zero, so the file is copied as binary and not as
  // text.
  EXPECT_EQ(test::ReadFileText(In("copy.bin")), std::string("\x01\x02zero\0byte", 11));
  EXPECT_EQ(dialogTitles, (std::vector<std::string>{"Select File", "Select File"}));

  // A cancelled choice leaves the value as it was.
  sys::File* before = value;
  names = {""};
  ClickButton(import);
  EXPECT_EQ(value, before);
  // The box still points at `value`, so it is destroyed before the file is released.
  box->Destroy(0);
  oInstance_DecRef(value);
}

TEST_F(ValueEditorTest, AnImageIsChosenAmongTheImageFiles) {
  gfx::BitmapResource* value = nullptr;
  Edit(gfx::class_BitmapResource, &value);
  Button* choose = ButtonNamed("...");
  ASSERT_NE(choose, nullptr);
  EXPECT_EQ(choose->master, box->editor);
  std::vector<std::string> offered;
  // The rows have to be read before the dialog is answered, because the answer closes it. They are
  // recorded once, and then the fixture's usual answering takes over.
  test::platform.onProcessInput = [&] {
    if (FileDialog* open = OpenFileDialog(); open && offered.empty()) {
      ASSERT_TRUE(open->SetCurrentDir(folder.path().c_str()));
      open->ListDirectory();
      for (DataRow* row = open->fileList->FirstRow(); row; row = row->GetNextRow())
        offered.push_back(NameOfRow(open, row));
    }
    AnswerOpenBox();
  };
  names = {"c.png"};
  ClickButton(choose);
  // Folders are always offered, but of the files only the picture passes the image filter.
  EXPECT_EQ(offered, (std::vector<std::string>{"sub", "Zeta", "c.png"}));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(value->GetFileName()), In("c.png"));
  // As with the file editor, the box goes before the object it points at.
  box->Destroy(0);
  oInstance_DecRef(value);
}

}  // namespace

// This program has its own main so that the loaded runtime is set up before the first test and
// torn down after the last. Googletest takes ownership of the environment object.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
