// Settings files in temporary folders named by HOME, USERPROFILE, HOMEDRIVE
// and HOMEPATH, which each test sets for the process. The file monitor is a
// stand-in registered under the monitor's name that records what it is told.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/File.h"
#include "sys/GlobalSettings.h"
#include "sys/List.h"
#include "sys/unicode.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::sys;

// Takes the place of the real monitor so that a test can see what the settings object told it. The
// runtime reaches the methods through the thunks registered in RegisterStandInMonitor, while the
// tests read the fields directly through Monitor(). StartMonitoring does nothing, so no folder is
// watched while a test runs.
struct StandInMonitor : Instance {
  void* userData;
  uint fileChange;
  char* path;
  int stops;

  void SetUserData(void* value) { userData = value; }
  void SetFileChange(uint value) { fileChange = value; }
  void SetFileName(const char* value) {
    oSystem_Delete(path);
    path = CopyString(value);
  }
  const char* GetFileName() const { return path; }
  void StopMonitoring() { stops++; }
  void StartMonitoring() {}

  // The void pointer is taken as an Instance first and then narrowed, the reverse of the way up
  // from StandInMonitor, so the field is found at its right place.
  static void Destruct(void* instance) {
    oSystem_Delete(static_cast<StandInMonitor*>(static_cast<Instance*>(instance))->path);
  }
};

// The position in this array is also the index into saved and wasSet, and the save and restore
// loops count to 4, so a new name here needs both arrays and both loops enlarged.
const char* const variables[] = {"HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH"};

// A null value removes the variable from the process, while an empty string is a value of its own.
void SetVariable(const char* name, const char* value) {
  SetEnvironmentVariableA(name, value);
}

using test::Exists;
using test::ReadFileText;
using test::WriteFileText;

// Shared by the whole process, so a test that counts reloads must set it to 0 first.
int reloads;
// Has the shape of the OnAskReloadSettings method, with the settings object as its argument,
// because its address is installed as an override of that method.
void CountReload(GlobalAppSettings*) { reloads++; }

class SettingsTest : public test::RuntimeFixture {
 protected:
  std::string folder;  // a fresh temporary folder, without a trailing separator
  // An entry has a meaning only where wasSet is true at the same index.
  std::string saved[4];
  bool wasSet[4] = {};
  GlobalAppSettings* settings = nullptr;
  Class* monitorClass = nullptr;

  void SetUp() override {
    RuntimeFixture::SetUp();
    InitializeDataTypes1(app);
    RegisterModule_dataTypes(module);
    RegisterModule_File(module);
    RegisterStandInMonitor();
    RegisterModule_GlobalSettings(module);
    SaveEnvironment();
    folder = NewFolder("a");
    settings = NewSettings("app");
  }

  // Runs SetUp backwards. The settings object goes first, while its own class and the monitor
  // class are still registered, and the base fixture goes last.
  void TearDown() override {
    oInstance_DecRef(settings);
    RestoreEnvironment();
    UnregisterModule_GlobalSettings(module);
    UnregisterModule_File(module);
    UnregisterModule_dataTypes(module);
    RuntimeFixture::TearDown();
  }

  // The caller holds one reference and gives it back with oInstance_DecRef. The name is kept as a
  // pointer and not copied, so it must outlive the object; the tests pass literals or null.
  GlobalAppSettings* NewSettings(const char* name) {
    auto* created = static_cast<GlobalAppSettings*>(oInstance_New(class_GlobalAppSettings));
    oInstance_IncRef(created);
    created->SetSettingsName(name);
    return created;
  }

  // The cast holds because the class registered under the monitor's name is StandInMonitor.
  StandInMonitor* Monitor() const { return static_cast<StandInMonitor*>(settings->monitor); }

  // Only the folder given is named; the other sources are unset.
  void OnlyVariable(const char* name, const std::string& value) {
    // Clears all four before setting one, so a test that needs a second source must set it after
    // this call, not before.
    for (const char* variable : variables) SetVariable(variable, nullptr);
    SetVariable(name, value.c_str());
  }

  std::string NewFolder(const char* leaf) {
    std::string made = root / leaf;
    CreateDirectoryA(made.c_str(), nullptr);
    return made;
  }

  // Opens the file by its path while the settings object may still have it open, so a value shows
  // up here only once it has reached the file. It needs a filePath, which means a Save or Load
  // that succeeded.
  std::string Contents() { return ReadFileText(settings->filePath); }

  // An integer travels inside the pointer itself, not behind it. Going through intptr_t widens
  // with the sign, so -7 is still -7 when it is cut back to an int.
  bool PutInteger(const char* section, const char* name, int value) {
    return settings->PutGlobalValue(section, name, integer,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(value)));
  }

 private:
  test::TempFolder root{"ovrin-settings"};

  void RegisterStandInMonitor() {
    ClassRegistration monitor =
        DeclareClass<StandInMonitor>(&monitorClass, "ovrin::sys::FileMonitor", "", module);
    // The body is null because the monitor has none of its own. The signature is declared on
    // any_object, so the object passed in the call need not be a monitor: it is whatever userData
    // holds.
    monitor.VirtualMethod("OnFileNotify",
                          "bool any_object::OnFileNotify(ovrin::sys::FileChange action, "
                          "char * param)",
                          nullptr);
    monitor.Method("StopMonitoring", "void StopMonitoring()",
                   MethodThunk<&StandInMonitor::StopMonitoring>::Call);
    monitor.Method("StartMonitoring", "void StartMonitoring()",
                   MethodThunk<&StandInMonitor::StartMonitoring>::Call);
    // The setter comes before the getter. Only fileName has a getter here; the other two
    // properties can be set but not read through the runtime.
    AddProperties(monitor.cls, {
        {"userData", "void *", MethodThunk<&StandInMonitor::SetUserData>::Call, nullptr,
         nullptr},
        {"fileChange", "ovrin::sys::FileChange", MethodThunk<&StandInMonitor::SetFileChange>::Call,
         nullptr, nullptr},
        {"fileName", "char *", MethodThunk<&StandInMonitor::SetFileName>::Call,
         MethodThunk<&StandInMonitor::GetFileName>::Call, nullptr},
    });
  }

  void SaveEnvironment() {
    for (int i = 0; i < 4; i++) {
      char value[4096];
      DWORD length = GetEnvironmentVariableA(variables[i], value, sizeof value);
      // The call returns the length without the terminator when the value fits, and the size it
      // needs when it does not, so only a length below the buffer size means that value was
      // filled. A length of 0 covers unset and empty alike.
      wasSet[i] = length > 0 && length < sizeof value;
      if (wasSet[i]) saved[i] = value;
    }
  }

  void RestoreEnvironment() {
    for (int i = 0; i < 4; i++) SetVariable(variables[i], wasSet[i] ? saved[i].c_str() : nullptr);
  }
};

TEST_F(SettingsTest, SaveCreatesTheEmptyRcFileAndPutWritesTheSectionAndLine) {
  OnlyVariable("HOME", folder);
  // Under HOME the name app becomes .apprc, with a leading dot and the ending rc. Save creates the
  // file when there is none.
  ASSERT_TRUE(settings->Save());
  std::string expectedPath = folder + "\\.apprc";
  EXPECT_STREQ(settings->filePath, expectedPath.c_str());
  EXPECT_TRUE(Exists(expectedPath));
  EXPECT_EQ(Contents(), "");
  EXPECT_TRUE(PutInteger("S", "n", 5));
  // A new section is put in with a line break in front of its header, even at the very start of an
  // empty file, which is why the text begins with an empty line.
  EXPECT_EQ(Contents(), "\r\n[S]\r\nn=5\r\n");
  settings->CloseAndMonitor();
  EXPECT_EQ(settings->file, nullptr);
  EXPECT_EQ(ReadFileText(expectedPath), "\r\n[S]\r\nn=5\r\n");
}

TEST_F(SettingsTest, PutRewritesAValueInPlaceAndAppendsNewNames) {
  OnlyVariable("HOME", folder);
  ASSERT_TRUE(settings->Save());
  ASSERT_TRUE(PutInteger("S", "n", 5));
  // 12 is one character longer than 5, so the line grows where it stands.
  EXPECT_TRUE(PutInteger("S", "n", 12));
  EXPECT_EQ(Contents(), "\r\n[S]\r\nn=12\r\n");
  EXPECT_TRUE(PutInteger("S", "m", 3));
  EXPECT_EQ(Contents(), "\r\n[S]\r\nn=12\r\nm=3\r\n");
  // Shorter than before, in front of other lines: the file is cut to fit,
  // and the copy of the lines after it is gone again.
  uint blocks = BlocksInUse();
  EXPECT_TRUE(PutInteger("S", "n", -7));
  // An equal block count shows that whatever the rewrite allocated was released again.
  EXPECT_EQ(BlocksInUse(), blocks);
  EXPECT_EQ(Contents(), "\r\n[S]\r\nn=-7\r\nm=3\r\n");
  // 0 is one character shorter than -7, so the m line moves up by one byte. Without cutting the
  // file, the old last byte would stay behind as an extra line feed.
  EXPECT_TRUE(PutInteger("S", "n", 0));
  EXPECT_EQ(Contents(), "\r\n[S]\r\nn=0\r\nm=3\r\n");
  EXPECT_TRUE(settings->PutGlobalValue("T", "s", singleString, const_cast<char*>("x y")));
  // A null string is written as an empty value: the line is there, with nothing after the equals
  // sign.
  EXPECT_TRUE(settings->PutGlobalValue("T", "e", singleString, nullptr));
  EXPECT_EQ(Contents(), "\r\n[S]\r\nn=0\r\nm=3\r\n\r\n[T]\r\ns=x y\r\ne=\r\n");
}

TEST_F(SettingsTest, GetReadsTypedValuesAfterTheSectionHeader) {
  OnlyVariable("HOME", folder);
  // The first line stands before any header and the last one in a later section, so the search can
  // be tested on both sides of [S].
  WriteFileText(folder + "\\.apprc",
            "only=1\r\n[S]\r\nn=12\r\ns=hello world\r\nl=\"a\",\"b\"\r\nh=0x1F\r\no=010\r\n"
            "bad=text\r\n[T]\r\nlate=9\r\n");
  ASSERT_TRUE(settings->Load());
  uint number = 0;
  EXPECT_TRUE(settings->GetGlobalValue("S", "n", integer, &number));
  EXPECT_EQ(number, 12u);
  EXPECT_TRUE(settings->GetGlobalValue("S", "h", integer, &number));
  // The prefix chooses the base: 0x1F is 16 + 15 = 31, and 010 is read as octal, giving 8.
  EXPECT_EQ(number, 31u);
  EXPECT_TRUE(settings->GetGlobalValue("S", "o", integer, &number));
  EXPECT_EQ(number, 8u);
  // The result says that the line was found, not that it held a number: text that does not convert
  // still returns true and stores 0.
  EXPECT_TRUE(settings->GetGlobalValue("S", "bad", integer, &number));
  EXPECT_EQ(number, 0u);
  // The key search runs on into later sections.
  EXPECT_TRUE(settings->GetGlobalValue("S", "late", integer, &number));
  EXPECT_EQ(number, 9u);
  char* text = nullptr;
  EXPECT_TRUE(settings->GetGlobalValue("S", "s", singleString, &text));
  EXPECT_STREQ(text, "hello world");
  // A string value comes back as a new block that belongs to the caller.
  oSystem_Delete(text);

  // The search begins after the section header, so a name that occurs only above [T] is not found
  // in T.
  EXPECT_FALSE(settings->GetGlobalValue("T", "only", integer, &number));
  EXPECT_FALSE(settings->GetGlobalValue("S", "missing", integer, &number));
  EXPECT_FALSE(settings->GetGlobalValue("Missing", "n", integer, &number));
  EXPECT_FALSE(settings->GetGlobalValue("S", "n", integer, nullptr));
  // A section name is compared whole: "[S]" is not section "Sx" nor "".
  EXPECT_FALSE(settings->GetGlobalValue("Sx", "n", integer, &number));
  // Reading only: nothing can be written.
  EXPECT_FALSE(PutInteger("S", "n", 1));
}

int byteReads;
// Still delivers the byte it counts, so a look-up that went through it would find its values and
// fail only on the count.
bool CountingGetc(File* file, char* ch) {
  byteReads++;
  return file->Read(ch, 1, 1) == 1;
}

// Look-ups read the file in blocks, not a byte per call, and see the lines
// the file's own line reader sees: carriage returns dropped anywhere, a line
// longer than the line buffer going on as the next line, a last line
// without its line feed.
TEST_F(SettingsTest, LookUpsReadInBlocksAndSeeTheLinesOfTheFile) {
  OnlyVariable("HOME", folder);
  // Fills the line buffer exactly with 2047 characters, so that cut=4 on the same physical line is
  // read as a line of its own.
  std::string longLine(2047, 'x');
  WriteFileText(folder + "\\.apprc", "[S]\r\nc\r=3\r\n" + longLine + "cut=4\r\n" +
                                         "[T]\nlf=5\nlast=6");
  ASSERT_TRUE(settings->Load());
  FileBodies counting;
  counting.Getc = CountingGetc;
  // Done after Load because the file object exists only while the settings are open.
  FillInstance(settings->file, counting);
  byteReads = 0;
  // The last entry asks S for a name that stands under [T], which works because the search does
  // not stop at the next header.
  const struct {
    const char* section;
    const char* name;
    uint value;
  } found[] = {{"S", "c", 3}, {"S", "cut", 4}, {"T", "lf", 5}, {"T", "last", 6}, {"S", "last", 6}};
  for (const auto& test : found) {
    uint number = 0;
    EXPECT_TRUE(settings->GetGlobalValue(test.section, test.name, integer, &number)) << test.name;
    EXPECT_EQ(number, test.value) << test.name;
  }
  uint number = 0;
  // c stands above [T], so this search runs to the end of the file and misses; the count below
  // covers that path too.
  EXPECT_FALSE(settings->GetGlobalValue("T", "c", integer, &number));
  EXPECT_EQ(byteReads, 0);
}

TEST_F(SettingsTest, AStringListIsWrittenQuotedAndReadBackAsLinks) {
  OnlyVariable("HOME", folder);
  ASSERT_TRUE(settings->Save());
  List items{};
  for (const char* item : {"a", "b"}) {
    // The block is zeroed, so the link starts with no neighbours and only data needs filling in.
    Link* link = static_cast<Link*>(oSystem_New0(sizeof(Link)));
    link->data = CopyString(item);
    items.Add(link);
  }
  EXPECT_TRUE(settings->PutGlobalValue("S", "n", stringList, &items));
  EXPECT_EQ(Contents(), "\r\n[S]\r\nn=\"a\",\"b\"\r\n");
  // Writing leaves the list and its links with the caller, who frees them.
  items.Free(Link::Free);

  List read{};
  ASSERT_TRUE(settings->GetGlobalValue("S", "n", stringList, &read));
  // An assertion that ends the test, since first and last are followed right after it.
  ASSERT_EQ(read.count, 2);
  EXPECT_STREQ(static_cast<char*>(static_cast<Link*>(read.first)->data), "a");
  EXPECT_STREQ(static_cast<char*>(static_cast<Link*>(read.last)->data), "b");
  read.Free(Link::Free);
}

TEST_F(SettingsTest, UnusablePlacesFallThroughToTheNextSource) {
  std::string profile = NewFolder("profile");
  struct Case {
    const char* home;
  } cases[] = {{"/root"}, {"/nonexistent/home"}, {"C:\\no\\such\\folder"}, {""}};
  for (const Case& c : cases) {
    // A new object for each case, because a path once found is reused and would hide the search.
    GlobalAppSettings* fresh = NewSettings("app");
    OnlyVariable("USERPROFILE", profile);
    // Must come after OnlyVariable, which clears HOME.
    SetVariable("HOME", c.home);
    ASSERT_TRUE(fresh->Save()) << c.home;
    // Under USERPROFILE the file is app.ini, not .apprc, so the name also tells which source was
    // used.
    EXPECT_STREQ(fresh->filePath, (profile + "\\app.ini").c_str()) << c.home;
    fresh->CloseAndMonitor();
    oInstance_DecRef(fresh);
  }
  // Twice the size of a path buffer, so USERPROFILE has to be passed over in favour of the last
  // source.
  std::string tooLong(2 * MAX_LOCATION, 'x');
  OnlyVariable("USERPROFILE", tooLong);
  // Cuts a path such as C:\x into C: and \x, which joined again name the same folder.
  SetVariable("HOMEDRIVE", folder.substr(0, 2).c_str());
  SetVariable("HOMEPATH", folder.substr(2).c_str());
  ASSERT_TRUE(settings->Save());
  EXPECT_STREQ(settings->filePath, (folder + "\\app.ini").c_str());
}

TEST_F(SettingsTest, TheFoundPathIsReusedAndForgottenOnceItCannotOpen) {
  OnlyVariable("HOME", folder);
  ASSERT_TRUE(settings->Save());
  settings->CloseAndMonitor();
  // Copied into a string, since the settings object drops its own path further down.
  std::string first = settings->filePath;
  std::string other = NewFolder("other");
  OnlyVariable("HOME", other);
  // HOME now names another folder, yet the stored path is opened without a new search.
  ASSERT_TRUE(settings->Load());
  EXPECT_EQ(settings->filePath, first);
  EXPECT_FALSE(settings->Load());  // already open
  EXPECT_FALSE(settings->Save());
  settings->CloseAndMonitor();

  // A stored path whose file could be made again is kept by Save; one whose
  // folder is gone is forgotten, and the search finds the next place.
  DeleteFileA(first.c_str());
  ASSERT_TRUE(settings->Save());
  EXPECT_EQ(settings->filePath, first);
  settings->CloseAndMonitor();
  DeleteFileA(first.c_str());
  // Windows removes a folder only when it is empty, so the file had to be deleted first.
  RemoveDirectoryA(folder.c_str());
  // Load creates nothing: the stored file is gone and the other folder holds none yet. The Save
  // below then creates one there.
  EXPECT_FALSE(settings->Load());
  EXPECT_EQ(settings->filePath, nullptr);
  ASSERT_TRUE(settings->Save());
  EXPECT_STREQ(settings->filePath, (other + "\\.apprc").c_str());
}

TEST_F(SettingsTest, NothingOpenOrNoNameFailsCleanly) {
  uint number;
  EXPECT_FALSE(settings->GetGlobalValue("S", "n", integer, &number));
  EXPECT_FALSE(PutInteger("S", "n", 1));
  // Closing with nothing open is allowed.
  settings->CloseAndMonitor();
  GlobalAppSettings* unnamed = NewSettings(nullptr);
  OnlyVariable("HOME", folder);
  // HOME is usable here, so the missing name alone makes both calls fail.
  EXPECT_FALSE(unnamed->Load());
  EXPECT_FALSE(unnamed->Save());
  EXPECT_EQ(unnamed->filePath, nullptr);
  oInstance_DecRef(unnamed);
  GlobalAppSettings* absent = NewSettings("no-such-settings-anywhere");
  EXPECT_FALSE(absent->Load());
  EXPECT_EQ(absent->filePath, nullptr);
  oInstance_DecRef(absent);
}

TEST_F(SettingsTest, OverLongLinesAreRefusedAndLeaveTheFileAsItWas) {
  OnlyVariable("HOME", folder);
  ASSERT_TRUE(settings->Save());
  ASSERT_TRUE(PutInteger("S", "n", 5));
  // A line may hold 2047 characters with its line end. The name, the equals sign and the line
  // break take 4, which leaves 2043 for the value; one more is refused below.
  std::string longest(2047 - strlen("v=\r\n"), 'v');
  EXPECT_TRUE(settings->PutGlobalValue("S", "v", singleString, longest.data()));
  std::string before = Contents();
  std::string tooLong = longest + "v";
  EXPECT_FALSE(settings->PutGlobalValue("S", "v", singleString, tooLong.data()));
  std::string longName(3000, 'k');
  EXPECT_FALSE(PutInteger("S", longName.c_str(), 1));
  EXPECT_FALSE(PutInteger(longName.c_str(), "n", 1));
  // Refusal has to come before the first write, or the file would already differ here.
  EXPECT_EQ(Contents(), before);
  char* text = nullptr;
  ASSERT_TRUE(settings->GetGlobalValue("S", "v", singleString, &text));
  EXPECT_EQ(std::string(text), longest);
  oSystem_Delete(text);
}

TEST_F(SettingsTest, TheMonitorReportsModificationsToTheSettingsObject) {
  ASSERT_NE(Monitor(), nullptr);
  // The settings object hands itself over as user data, which is how a notification finds its way
  // back to it.
  EXPECT_EQ(Monitor()->userData, settings);
  EXPECT_EQ(Monitor()->fileChange, 1u << 2);

  reloads = 0;
  oInstance_SetMethod(settings, "OnAskReloadSettings", FunctionAddress(CountReload));
  Method* notify = oClass_FindMethod(monitorClass, "OnFileNotify", module);
  ASSERT_NE(notify, nullptr);
  using NotifyBody = bool (*)(void* object, uint action, char* param);
  // The body is taken from the monitor's own method table at the index the class gives the method,
  // and then called with the user data as its object, as a monitor would do.
  auto body = reinterpret_cast<NotifyBody>(Monitor()->_vTbl[notify->vid]);
  EXPECT_TRUE(body(Monitor()->userData, 1u << 2, nullptr));
  EXPECT_EQ(reloads, 1);

  OnlyVariable("HOME", folder);
  int stopsBefore = Monitor()->stops;
  ASSERT_TRUE(settings->Save());
  // Counted from a starting value, because stops made while the object was set up do not matter
  // here.
  EXPECT_EQ(Monitor()->stops, stopsBefore + 1);
  settings->CloseAndMonitor();
  // Closing hands the path to the monitor, which happens only when a reload method was installed,
  // as above.
  EXPECT_STREQ(Monitor()->path, settings->filePath);
}

TEST_F(SettingsTest, WithoutAReloadOverrideNothingIsMonitored) {
  OnlyVariable("HOME", folder);
  ASSERT_TRUE(settings->Save());
  settings->CloseAndMonitor();
  EXPECT_EQ(settings->file, nullptr);
  // The file is closed as usual, but the monitor gets no file name.
  EXPECT_EQ(Monitor()->path, nullptr);
}

TEST_F(SettingsTest, RegistersTheTypeTheClassAndItsProperty) {
  Class* type = oSystem_FindClass(module, "ovrin::sys::GlobalSettingType");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->type, enumClass);
  for (const char* method : {"Load", "Save", "CloseAndMonitor", "GetGlobalValue",
                             "PutGlobalValue", "OnAskReloadSettings"})
    EXPECT_NE(oClass_FindMethod(class_GlobalAppSettings, method, module), nullptr) << method;
  Property* name = oClass_FindProperty(class_GlobalAppSettings, "settingsName", module);
  ASSERT_NE(name, nullptr);
  const char* kept = "kept";
  SetProperty<const char*>(name, settings, kept);
  // Compares addresses and not text, so a copy with the same letters would fail.
  EXPECT_EQ(settings->settingsName, kept);  // the caller's pointer, not a copy
  EXPECT_EQ(GetProperty<const char*>(name, settings), kept);
}

}  // namespace
