// Modules: loading from libraries and from the program, imports and their
// reference counts, the runtime module's two names, what unloading frees;
// enumeration values, defines, global functions and LocateModule.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/temp_folder.h"

using namespace ovrin;
using namespace ovrin::com;
using ovrin::test::RuntimeFixture;

namespace {

// Names of unloaded modules, in the order their unload entries ran. The entries are plain
// functions with no fixture pointer, so the record sits at file level. SetUp clears it, or one
// test's names would show up in the next.
std::vector<std::string> unloadOrder;

// A load entry's result decides the load: with true the module stays, with false the load gives
// null. Neither entry registers anything, so whatever a test finds in such a module was put there
// by the test itself or by the runtime.
bool __stdcall AcceptLoad(Module*) { return true; }
bool __stdcall RefuseLoad(Module*) { return false; }

// The name is copied into a std::string while the module can still be read, because tests compare
// the list after the modules are gone.
bool __stdcall RecordUnload(Module* module) {
  unloadOrder.push_back(module->name);
  return true;
}

// A test's own hold on a library beside the test program, to read the data it
// exports. Once released, the library stays mapped only if the runtime still
// holds it.
struct Library {
  // Null when the library can't be loaded, which the failed-load cases rely on for
  // "no_such_module". The destructor then has nothing to release, and Data must not be called.
  HMODULE handle;
  explicit Library(const char* fileName) : handle(LoadLibraryA(fileName)) {}
  ~Library() {
    if (handle) FreeLibrary(handle);
  }
  // GetProcAddress gives the address of the exported variable, so T is that variable's type and
  // the symbol must exist. The reference is good only while the library stays mapped, so keep it
  // no longer than this object.
  template <typename T>
  T& Data(const char* symbol) const {
    return *reinterpret_cast<T*>(GetProcAddress(handle, symbol));
  }
};

// GetModuleHandleA takes no reference, so asking does not itself keep the library mapped.
bool IsMapped(const std::string& fileName) { return GetModuleHandleA(fileName.c_str()) != nullptr; }

std::string ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  // Cut just after the last separator, so the result can be joined directly to a file name:
  // "C:\t\a.exe" gives "C:\t\".
  std::string folder = path;
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// A folder of its own under the system's temporary folder, removed with its files.
struct TempFolder : test::TempFolder {
  TempFolder() : test::TempFolder("ovrin-modules") {}

  // A copy of one of the test libraries under another name.
  std::string CopyLibrary(const char* library, const char* name) {
    // Windows treats a file under another path as a separate library, so the copy has its own
    // handle and its own exported data, whatever the state of the original. FALSE lets the copy
    // replace an existing file.
    std::string copy = *this / name;
    CopyFileA((ProgramFolder() + library).c_str(), copy.c_str(), FALSE);
    return copy;
  }
};

int Twice(int value) { return 2 * value; }

class Modules : public RuntimeFixture {
 protected:
  // Taken before the fixture builds the application, so that a test which deletes the application
  // can check that its blocks came back as well.
  uint blocksBeforeRuntime = 0;
  // Set by a test that has deleted the application itself. TearDown must then leave `app` and its
  // module list alone.
  bool applicationReleased = false;

  void SetUp() override {
    unloadOrder.clear();
    blocksBeforeRuntime = BlocksInUse();
    RuntimeFixture::SetUp();
    // The real constructor and destructors are attached once the base fixture has set up the
    // classes. The tests below depend on them: oInstance_Delete on a module or on the application
    // has to run the runtime's own cleanup, not merely free the instance.
    moduleClass->Constructor = ModuleConstructor;
    moduleClass->Destructor = ModuleDestructor;
    applicationClass->Destructor = ApplicationDestructor;
  }

  // Modules go the way the runtime unloads them, which frees what they registered.
  void TearDown() override {
    if (applicationReleased) {
      // With the application gone, the base teardown has nothing valid to work on, so the one
      // global that would outlive this test is reset by hand.
      runtimeModule = nullptr;
      return;
    }
    while (Module* last = static_cast<Module*>(app->allModules.last)) oInstance_Delete(last);
    // By now allModules is empty, the test's own module included. The loop reads `last` afresh
    // each round because deleting one module can unload the modules it imports, and a saved
    // neighbour could already be freed.
    RuntimeFixture::TearDown();
  }

  // Looks a module up by name in the application's list and gives null when it isn't there. Tests
  // use this after an unload, when the old pointer may no longer be dereferenced.
  Module* ModuleNamed(const char* name) const {
    for (auto* loaded = static_cast<Module*>(app->allModules.first); loaded; loaded = loaded->next)
      if (loaded->name && !strcmp(loaded->name, name)) return loaded;
    return nullptr;
  }

  // One entry for each import record, in list order and with repeats kept: a module imported twice
  // appears twice. The application can be passed too, since it holds imports like a module.
  static std::vector<Module*> Imports(const Module* from) {
    std::vector<Module*> imports;
    for (auto* import = static_cast<SubModule*>(from->modules.first); import; import = import->next)
      imports.push_back(import->module);
    return imports;
  }

  // The runtime's built-in load entry ran on `loaded`: the runtime's files
  // registered their classes into its own name spaces.
  static bool RegisteredTheRuntime(Module* loaded) {
    // Finding the class is not enough, because a lookup can also reach classes of imported
    // modules. Comparing the owner shows that `loaded` registered it itself.
    Class* thread = oSystem_FindClass(loaded, "ovrin::sys::Thread");
    return thread && thread->module == loaded;
  }

  // Shorthand for a module that loads without objection and leaves its name in unloadOrder when it
  // goes. The import is recorded in `from`.
  static Module* LoadStatic(Module* from, const char* name) {
    return oModule_LoadStatic(from, name, publicAccess, AcceptLoad, RecordUnload);
  }

  static std::vector<std::pair<std::string, int>> Values(Class* enumeration) {
    std::vector<std::pair<std::string, int>> values;
    // The cast holds only for classes registered as enumClass; other kinds of class keep something
    // else in `data`, or nothing.
    auto* data = static_cast<EnumClassData*>(enumeration->data);
    // The number is stored in the link's data pointer itself, not behind it. Going through
    // intptr_t brings negative values back intact, so -3 is read as -3.
    for (auto* value = static_cast<sys::NamedLink*>(data->values.first); value; value = value->next)
      values.emplace_back(value->name, int(intptr_t(value->data)));
    return values;
  }
};

// ---- Libraries ----

TEST_F(Modules, LibraryLoadsUnderTheNameAsGivenAndUnloadsThroughItsEntry) {
  {
    // Held before the runtime loads the library and released after it unloads it. Without this
    // hold the counters would be unmapped at oModule_Unload, and the checks after it would read
    // freed memory. The inner block ends the hold before the final IsMapped check.
    Library counting("counting_module.dll");
    ASSERT_NE(counting.handle, nullptr);

    // No extension: the runtime asks for "counting_module.dll".
    Module* loaded = oModule_Load(module, "counting_module", publicAccess);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->name, "counting_module");
    EXPECT_EQ(loaded->library, counting.handle);
    EXPECT_EQ(loaded->application, app);
    EXPECT_EQ(ModuleNamed("counting_module"), loaded);
    EXPECT_EQ(Imports(module), std::vector<Module*>{loaded});
    EXPECT_EQ(loaded->_refCount, 1);

    // The entry ran once, on a module that already knew its name and library.
    EXPECT_EQ(counting.Data<int>("loadCalls"), 1);
    EXPECT_EQ(counting.Data<Module*>("loadedModule"), loaded);
    // The symbol is a character array, so its first character is taken by reference and the
    // address of that is the string.
    EXPECT_STREQ(&counting.Data<char>("nameAtLoad"), "counting_module");
    EXPECT_EQ(counting.Data<void*>("libraryAtLoad"), counting.handle);

    oModule_Unload(module, loaded);
    EXPECT_EQ(counting.Data<int>("unloadCalls"), 1);
    // The module no longer exists here; its address is compared and nothing is read through it.
    EXPECT_EQ(counting.Data<Module*>("unloadedModule"), loaded);
    EXPECT_EQ(ModuleNamed("counting_module"), nullptr);
    EXPECT_EQ(module->modules.count, 0);
  }
  // With the test's hold gone, a library still mapped would mean that the runtime had kept its own
  // reference.
  EXPECT_FALSE(IsMapped("counting_module.dll"));
}

TEST_F(Modules, NameWithAnExtensionIsLoadedUnchanged) {
  TempFolder folder;
  // The name already ends in an extension, ".mod", so no ".dll" is added. The folder is declared
  // first and thus destroyed last, when the copy has been unmapped and can be deleted.
  std::string renamed = folder.CopyLibrary("counting_module.dll", "counting.mod");
  Module* loaded = oModule_Load(module, renamed.c_str(), publicAccess);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->library, GetModuleHandleA(renamed.c_str()));
  oModule_Unload(module, loaded);
  EXPECT_FALSE(IsMapped(renamed));
}

TEST_F(Modules, FailedLoadsLeaveNothingBehind) {
  struct Case {
    const char* name;
    const char* counter;  // exported by the library, null when there is no library
    // Expected calls of that entry for a single load attempt.
    int calls;
  };
  const Case cases[] = {
      {"no_such_module", nullptr, 0},
      {"entryless_module", "unloadCalls", 0},  // no load entry: never a module
      {"refusing_module", "loadCalls", 1},     // its load entry said no
  };
  for (const Case& c : cases) {
    std::string fileName = std::string(c.name) + ".dll";
    {
      // Keeps one mapping across both attempts below, so the exported counter adds up instead of
      // starting again with each load. It also comes before the block count, which should show
      // only what the runtime does.
      Library held(fileName.c_str());
      uint blocks = BlocksInUse();
      EXPECT_EQ(oModule_Load(module, c.name, publicAccess), nullptr) << c.name;
      EXPECT_EQ(oModule_LoadStrict(module, c.name, publicAccess), nullptr) << c.name;
      // The one module left is the test's own.
      EXPECT_EQ(app->allModules.count, 1) << c.name;
      EXPECT_EQ(module->modules.count, 0) << c.name;
      EXPECT_EQ(BlocksInUse(), blocks) << c.name;
      if (c.counter) {
        // Each row is loaded twice, once by each function. The refusing library therefore counts 2
        // * 1 = 2 load calls, while the one without a load entry must show 0 unload calls.
        EXPECT_EQ(held.Data<int>(c.counter), 2 * c.calls) << c.name;
      }
    }
    EXPECT_FALSE(IsMapped(fileName)) << c.name;
  }
}

TEST_F(Modules, LoadingTwiceSharesOneModuleUntilTheLastUnload) {
  {
    Library counting("counting_module.dll");
    Module* first = oModule_Load(module, "counting_module", publicAccess);
    // The second load reuses the module but still adds an import record with its own access mode.
    // _refCount follows the records, not the modules, hence 2 below.
    Module* second = oModule_Load(module, "counting_module", privateAccess);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(counting.Data<int>("loadCalls"), 1);
    EXPECT_EQ(Imports(module), (std::vector<Module*>{first, first}));
    EXPECT_EQ(static_cast<SubModule*>(module->modules.first)->importMode, publicAccess);
    EXPECT_EQ(static_cast<SubModule*>(module->modules.last)->importMode, privateAccess);
    EXPECT_EQ(first->_refCount, 2);

    // Takes away one of the two records. The unload entry has to wait until the count reaches
    // zero, which the second call brings about.
    oModule_Unload(module, first);
    EXPECT_EQ(first->_refCount, 1);
    EXPECT_EQ(counting.Data<int>("unloadCalls"), 0);
    EXPECT_EQ(ModuleNamed("counting_module"), first);

    oModule_Unload(module, first);
    EXPECT_EQ(counting.Data<int>("unloadCalls"), 1);
    EXPECT_EQ(ModuleNamed("counting_module"), nullptr);
    EXPECT_EQ(module->modules.count, 0);
  }
  EXPECT_FALSE(IsMapped("counting_module.dll"));
}

// ---- Modules of the program ----

TEST_F(Modules, StaticModulesLoadThroughTheirEntries) {
  Module* loaded = oModule_LoadStatic(module, "builtIn", privateAccess, AcceptLoad, RecordUnload);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->library, nullptr);
  EXPECT_EQ(loaded->Unload, &RecordUnload);
  EXPECT_EQ(ModuleNamed("builtIn"), loaded);

  // A loaded module is reused whatever entries come with the name.
  EXPECT_EQ(oModule_LoadStatic(app, "builtIn", publicAccess, RefuseLoad, nullptr), loaded);
  EXPECT_EQ(loaded->_refCount, 2);
  EXPECT_EQ(Imports(app), std::vector<Module*>{loaded});

  // For a name not loaded yet, the entry decides: a refusal and a missing load entry both give
  // null and leave no module in the list.
  EXPECT_EQ(oModule_LoadStatic(module, "refused", publicAccess, RefuseLoad, nullptr), nullptr);
  EXPECT_EQ(oModule_LoadStatic(module, "entryless", publicAccess, nullptr, RecordUnload), nullptr);
  EXPECT_EQ(ModuleNamed("refused"), nullptr);
  EXPECT_EQ(ModuleNamed("entryless"), nullptr);
  // Without an importer there is nowhere to record the import, so the result is null even though
  // "builtIn" is loaded.
  EXPECT_EQ(oModule_LoadStatic(nullptr, "builtIn", publicAccess, AcceptLoad, nullptr), nullptr);

  // Unloading what one does not import changes nothing.
  Module* bystander = LoadStatic(app, "bystander");
  // The count stays at 2, one import from the test's module and one from the application. The
  // empty list also shows that "entryless", which never became a module, did not have its unload
  // entry called.
  oModule_Unload(bystander, loaded);
  EXPECT_EQ(loaded->_refCount, 2);
  EXPECT_TRUE(unloadOrder.empty());
}

TEST_F(Modules, ImportsUnloadLastFirst) {
  Module* importer = LoadStatic(module, "importer");
  for (const char* name : {"first", "second", "third"}) LoadStatic(importer, name);
  oModule_Unload(module, importer);
  // The importer's own entry runs first, while its imports are still loaded, and then they are
  // released from the end of the list. Each had this one importer, so each is unloaded at once.
  EXPECT_EQ(unloadOrder, (std::vector<std::string>{"importer", "third", "second", "first"}));
  EXPECT_EQ(app->allModules.count, 1);
}

TEST_F(Modules, ModuleDeletedUnderItsImportersIsForgottenByAll) {
  Module* shared = LoadStatic(module, "shared");
  LoadStatic(app, "shared");
  // Deleting directly bypasses the reference count, which stands at 2. The module must remove
  // itself from both import lists, or the later teardown would follow dangling records.
  oInstance_Delete(shared);
  // The application holds imports too, though it is not in its own module list.
  EXPECT_EQ(module->modules.count, 0);
  EXPECT_EQ(app->modules.count, 0);
}

TEST_F(Modules, UnloadingFreesWhatTheModuleRegistered) {
  uint blocks = BlocksInUse();
  Module* plugin = LoadStatic(module, "plugin");
  Class* plain = Register(normalClass, "plugin::Plain", "", 4, 0, nullptr, nullptr, publicAccess, plugin);
  Class* alive = Register(normalClass, "plugin::Alive", "", 4, 0, nullptr, nullptr, publicAccess, plugin);
  Class* colors = Register(enumClass, "plugin::Colors", "", 0, 0, nullptr, nullptr, privateAccess, plugin);
  oEnum_AddValue(colors, "red");
  // The three access modes put the defines in different places: the module's public name space,
  // its private one, and the application's system name space. The last lies outside the module, so
  // freeing the module's own trees would not remove it.
  oSystem_RegisterDefine("plugin::limit", "10", plugin, publicAccess);
  oSystem_RegisterDefine("plugin::hidden", "1", plugin, staticAccess);
  oSystem_RegisterDefine("pluginWide", "2", plugin, baseSystemAccess);
  oSystem_RegisterFunction("plugin::Twice", "int plugin::Twice(int value)", FunctionAddress(Twice),
                           plugin, publicAccess);
  ASSERT_EQ(oSystem_FindClass(module, "plugin::Plain"), plain);
  ASSERT_NE(oSystem_FindDefine(module, "pluginWide"), nullptr);
  Instance* survivor = static_cast<Instance*>(oInstance_New(alive));

  oModule_Unload(module, plugin);
  EXPECT_EQ(oSystem_FindDefine(module, "pluginWide"), nullptr);
  // A class with a live instance outlives its module, detached from it.
  EXPECT_EQ(survivor->_class, alive);
  EXPECT_EQ(alive->module, nullptr);
  EXPECT_EQ(alive->nameSpace, nullptr);
  // Deleting the last instance has to free the detached class too; otherwise the block count below
  // could not return to its starting value.
  oInstance_Delete(survivor);
  EXPECT_EQ(BlocksInUse(), blocks);
}

TEST_F(Modules, ReleasingTheApplicationUnloadsItsImportsLastFirstAndFreesEverything) {
  LoadStatic(app, "first");
  LoadStatic(app, "second");
  oSystem_RegisterDefine("ovrin::com::null", "((void *)0)", app, baseSystemAccess);
  // The command string and the argument array belong to the application from here on, so its
  // destructor must release them for the final block count to match.
  app->parsedCommand = sys::CopyString("program argument");
  app->argv = static_cast<char**>(oSystem_New0(512 * sizeof(char*)));
  oInstance_Delete(module);  // nothing imports the test's own module
  // The application's destruction is to unload only its own two imports, so the test's module goes
  // first and its pointer is cleared.
  module = nullptr;

  oInstance_Delete(app);
  applicationReleased = true;
  EXPECT_EQ(unloadOrder, (std::vector<std::string>{"second", "first"}));
  // Compared with the count from before SetUp, not one taken in this test, because the application
  // itself must be gone as well.
  EXPECT_EQ(BlocksInUse(), blocksBeforeRuntime);
}

// ---- The runtime's own module ----

TEST_F(Modules, RuntimeModuleIsBuiltInAndComesAsAPair) {
  // Without the core rules "ovrinCOM" is a library like any other, and there is none.
  EXPECT_EQ(oModule_LoadStrict(module, "ovrinCOM", publicAccess), nullptr);
  EXPECT_EQ(app->allModules.count, 1);

  Module* com = oModule_Load(module, "ovrinCOM", publicAccess);
  ASSERT_NE(com, nullptr);
  EXPECT_STREQ(com->name, "ovrinCOM");
  EXPECT_EQ(com->library, nullptr);
  EXPECT_EQ(com->Unload, &UnloadModule_ovrin);
  EXPECT_TRUE(RegisteredTheRuntime(com));
  // Kept to show later that loading again does not run the registration a second time.
  int comClasses = com->classes.count;

  // "ovrin" takes the loaded "ovrinCOM" and completes the pair with a built-in "ovrin".
  EXPECT_EQ(oModule_Load(module, "ovrin", privateAccess), com);
  Module* companion = ModuleNamed("ovrin");
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(companion->library, nullptr);
  EXPECT_EQ(companion->Unload, &UnloadModule_ovrin);
  EXPECT_TRUE(RegisteredTheRuntime(companion));
  // The first load added `com`. Loading "ovrin" then added the new companion, followed by `com`
  // again, which is why `com` counts 2 references and the companion 1.
  EXPECT_EQ(Imports(module), (std::vector<Module*>{com, companion, com}));
  EXPECT_EQ(com->_refCount, 2);
  EXPECT_EQ(companion->_refCount, 1);

  // With the pair complete, both names only add imports.
  int companionClasses = companion->classes.count;
  EXPECT_EQ(oModule_Load(module, "ovrinCOM", publicAccess), com);
  EXPECT_EQ(oModule_Load(module, "ovrin", publicAccess), com);
  EXPECT_EQ(com->classes.count, comClasses);
  EXPECT_EQ(companion->classes.count, companionClasses);
  EXPECT_EQ(app->allModules.count, 3);

  oModule_Unload(module, companion);
  // The companion had a single import, so the first call unloads it and this one finds nothing to
  // remove. What remains are four imports of `com`: the first load, the one through "ovrin", and
  // the two repeats.
  oModule_Unload(module, companion);
  EXPECT_EQ(ModuleNamed("ovrin"), nullptr);
  EXPECT_EQ(Imports(module), (std::vector<Module*>{com, com, com, com}));
  EXPECT_TRUE(RegisteredTheRuntime(com));
}

TEST_F(Modules, StaticRuntimeModuleServesBothNames) {
  Module* runtime = oModule_LoadStatic(app, "ovrin", privateAccess, AcceptLoad, RecordUnload);
  EXPECT_EQ(oModule_Load(module, "ovrinCOM", publicAccess), runtime);
  EXPECT_EQ(oModule_Load(module, "ovrin", publicAccess), runtime);
  EXPECT_EQ(app->allModules.count, 2);
  EXPECT_EQ(Imports(module), (std::vector<Module*>{runtime, runtime}));
  // One import from the application and two from the test's module. The strict load still fails,
  // because it looks for "ovrinCOM" by that exact name and does not accept "ovrin" in its place.
  EXPECT_EQ(runtime->_refCount, 3);
  EXPECT_EQ(oModule_LoadStrict(module, "ovrinCOM", publicAccess), nullptr);
}

TEST_F(Modules, RuntimeModuleFromALibraryGetsTheBuiltInCompanion) {
  // No library "ovrin" anywhere: the load fails and makes no companion.
  EXPECT_EQ(oModule_Load(module, "ovrin", publicAccess), nullptr);
  EXPECT_EQ(app->allModules.count, 1);

  TempFolder folder;
  folder.CopyLibrary("counting_module.dll", "ovrin.dll");
  char previous[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, previous);
  // The library is asked for by bare name, so it is found through the current directory. The old
  // directory is restored right after the load, since a folder in use as the current one can't be
  // removed.
  SetCurrentDirectoryA(folder.path().c_str());
  Module* runtime = oModule_Load(module, "ovrin", publicAccess);
  SetCurrentDirectoryA(previous);

  ASSERT_NE(runtime, nullptr);
  EXPECT_NE(runtime->library, nullptr);
  Module* companion = ModuleNamed("ovrinCOM");
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(companion->library, nullptr);
  EXPECT_TRUE(RegisteredTheRuntime(companion));
  // The copied library's entry only counts its calls and registers no runtime classes, so those
  // can be found only in the built-in companion.
  EXPECT_FALSE(RegisteredTheRuntime(runtime));
  EXPECT_EQ(Imports(module), (std::vector<Module*>{companion, runtime}));

  // Freed before the folder goes, so that the copy can be deleted.
  oModule_Unload(module, runtime);
  oModule_Unload(module, companion);
}

// ---- Enumeration values ----

TEST_F(Modules, EnumValuesFollowTheLargest) {
  Class* level = Register(enumClass, "Level");
  EXPECT_EQ(oEnum_AddValue(level, "none"), 0);  // a new enumeration counts from 0
  oEnum_AddFixedValue(level, "high", 5);
  // A new value is the largest so far plus one: 5 + 1 = 6. The rejected 9 for "none" and the -3
  // for "below" don't move that mark, so "top" becomes 7.
  EXPECT_EQ(oEnum_AddValue(level, "higher"), 6);
  oEnum_AddFixedValue(level, "none", 9);              // a name keeps its value
  EXPECT_EQ(oEnum_AddValue(level, "high"), -1);
  oEnum_AddFixedValue(level, "below", -3);            // smaller values leave the largest
  EXPECT_EQ(oEnum_AddValue(level, "top"), 7);
  EXPECT_EQ(Values(level), (std::vector<std::pair<std::string, int>>{
                               {"none", 0}, {"high", 5}, {"higher", 6}, {"below", -3}, {"top", 7}}));

  // Every enumeration answers the class property of "enum".
  ClassProperty* enumSize = oClass_AddClassProperty(enumRoot, "enumSize", "int", nullptr, GetEnumSize);
  enumSize->constant = true;
  // The size is the largest value plus one, 7 + 1 = 8, not the number of values, which is 5. The
  // property was added to the root and is found from "Level" through inheritance.
  EXPECT_EQ(oClass_GetProperty(level, "enumSize"), 8);

  // An enumeration derived from another goes on after the base's values.
  Class* moreLevels = Register(enumClass, "MoreLevels", "Level");
  EXPECT_EQ(oEnum_AddValue(moreLevels, "max"), 8);
}

TEST_F(Modules, OnlyEnumerationsTakeValues) {
  Class* shape = Register(normalClass, "Shape", "", 4);
  Class* level = Register(enumClass, "Level");
  oEnum_AddFixedValue(shape, "circle", 1);
  oEnum_AddFixedValue(nullptr, "circle", 1);
  oEnum_AddFixedValue(level, nullptr, 1);
  EXPECT_EQ(oEnum_AddValue(shape, "circle"), -1);
  // The root of all enumerations is not one itself and takes no values either.
  EXPECT_EQ(oEnum_AddValue(enumRoot, "circle"), -1);
  EXPECT_EQ(oEnum_AddValue(nullptr, "circle"), -1);
  EXPECT_EQ(oEnum_AddValue(level, nullptr), -1);
  // oEnum_AddFixedValue returns nothing, so an empty list is the only sign that the call with a
  // null name was refused.
  EXPECT_TRUE(Values(level).empty());
  EXPECT_EQ(GetEnumSize(shape), 0);
}

// ---- Defines and global functions ----

TEST_F(Modules, DefinesLiveInTheNameSpaceOfTheirDeclarationMode) {
  DefinedExpression* limit = oSystem_RegisterDefine("ovrin::test::limit", "10", module, publicAccess);
  ASSERT_NE(limit, nullptr);
  EXPECT_STREQ(limit->name, "ovrin::test::limit");
  EXPECT_STREQ(limit->value, "10");
  EXPECT_STREQ(limit->nameSpace->name, "test");
  // The name is split at "::" into nested name spaces, "test" inside "ovrin" inside the module's
  // public one, and only "limit" is the key.
  EXPECT_EQ(limit->nameSpace->parent->parent, &module->publicNameSpace);
  auto* link = reinterpret_cast<BTNamedLink*>(limit->nameSpace->defines.FindString("limit"));
  ASSERT_NE(link, nullptr);
  // The key points 13 characters into the record's own string instead of being a copy, so the
  // record must not be freed while the link is in the tree.
  EXPECT_EQ(link->name, limit->name + strlen("ovrin::test::"));  // the record's own name

  EXPECT_EQ(oSystem_FindDefine(module, "ovrin::test::limit"), limit);
  EXPECT_EQ(oSystem_FindDefine(module, "limit"), limit);
  // A dot separates like "::", so this is the same define again and is refused. The next two names
  // end in a separator and leave no key; that is refused even with staticAccess, where names are
  // not split.
  EXPECT_EQ(oSystem_RegisterDefine("ovrin.test.limit", "11", module, publicAccess), nullptr);
  EXPECT_EQ(oSystem_RegisterDefine("ovrin::test::", "1", module, publicAccess), nullptr);
  EXPECT_EQ(oSystem_RegisterDefine("ovrin.", "1", module, staticAccess), nullptr);
  EXPECT_EQ(module->defines.count, 1);

  // staticAccess: the whole name is one key of the private name space.
  DefinedExpression* local = oSystem_RegisterDefine("ovrin::test::local", "1", module, staticAccess);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->nameSpace, &module->privateNameSpace);
  link = reinterpret_cast<BTNamedLink*>(module->privateNameSpace.defines.FindString("ovrin::test::local"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->data, local);
  EXPECT_EQ(module->privateNameSpace.nameSpaces.count, 0);

  DefinedExpression* secret = oSystem_RegisterDefine("secret", "s", module, privateAccess);
  DefinedExpression* null = oSystem_RegisterDefine("null", "((void *)0)", module, baseSystemAccess);
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->nameSpace, &app->systemNameSpace);

  // Another module sees the system name space and what the first one made public.
  Module* other = NewModule("other");
  // Null entries are enough because "test" is already loaded and is reused by name. The call just
  // adds the import through which `other` sees the public define.
  oModule_LoadStatic(other, "test", publicAccess, nullptr, nullptr);
  EXPECT_EQ(oSystem_FindDefine(other, "null"), null);
  EXPECT_EQ(oSystem_FindDefine(other, "limit"), limit);
  EXPECT_EQ(oSystem_FindDefine(other, "secret"), nullptr);
  EXPECT_EQ(oSystem_FindDefine(module, "secret"), secret);

  EXPECT_EQ(oSystem_FindDefine(nullptr, "limit"), nullptr);
  EXPECT_EQ(oSystem_FindDefine(module, nullptr), nullptr);
  EXPECT_EQ(oSystem_RegisterDefine(nullptr, "1", module, publicAccess), nullptr);
  EXPECT_EQ(oSystem_RegisterDefine("orphan", "1", nullptr, publicAccess), nullptr);
}

TEST_F(Modules, FunctionsKeepTheirEntryAndDeclaration) {
  GlobalFunction* twice = oSystem_RegisterFunction(
      "ovrin::test::Twice", "int ovrin::test::Twice(int value)", FunctionAddress(Twice), module, publicAccess);
  ASSERT_NE(twice, nullptr);
  EXPECT_STREQ(twice->name, "ovrin::test::Twice");
  EXPECT_STREQ(twice->dataTypeString, "int ovrin::test::Twice(int value)");
  EXPECT_EQ(twice->module, module);
  EXPECT_STREQ(twice->nameSpace->name, "test");

  GlobalFunction* found = oSystem_FindFunction(module, "Twice");
  ASSERT_EQ(found, twice);
  // The record keeps an untyped address, so the caller must cast it back to the exact signature
  // before calling.
  EXPECT_EQ(reinterpret_cast<int (*)(int)>(found->function)(21), 42);
  // The name alone makes it a duplicate; a different declaration or a null function doesn't
  // matter.
  EXPECT_EQ(oSystem_RegisterFunction("ovrin::test::Twice", "", nullptr, module, publicAccess), nullptr);

  // Defines and functions are apart: the same name is free in the other tree.
  DefinedExpression* define = oSystem_RegisterDefine("ovrin::test::Twice", "2", module, publicAccess);
  ASSERT_NE(define, nullptr);
  EXPECT_EQ(oSystem_FindDefine(module, "Twice"), define);
  EXPECT_EQ(oSystem_FindFunction(module, "Twice"), twice);

  GlobalFunction* local = oSystem_RegisterFunction("file::Helper", "void file::Helper()",
                                                   FunctionAddress(Twice), module, staticAccess);
  ASSERT_NE(local, nullptr);
  EXPECT_NE(module->privateNameSpace.functions.FindString("file::Helper"), nullptr);
  EXPECT_EQ(oSystem_FindFunction(nullptr, "Twice"), nullptr);
}

TEST_F(Modules, SectionRegistersItsFunctionsWithTheirDeclarations) {
  RegisterModule_instance(module);
  GlobalFunction* load = oSystem_FindFunction(module, "ovrin::com::oModule_Load");
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->function, FunctionAddress(oModule_Load));
  // The section puts its functions in the application's system name space, although `module` was
  // passed in, so they aren't confined to that module's own name spaces.
  EXPECT_EQ(load->nameSpace->parent->parent, &app->systemNameSpace);
  EXPECT_STREQ(load->dataTypeString,
               "dllexport ovrin::com::Module ovrin::com::oModule_Load(ovrin::com::Module fromModule, "
               "char * name, ovrin::com::AccessMode importAccess)");
  GlobalFunction* locate = oSystem_FindFunction(module, "LocateModule");
  ASSERT_NE(locate, nullptr);
  EXPECT_STREQ(locate->dataTypeString, "bool ovrin::com::LocateModule(char * name, char * fileName)");
}

// ---- LocateModule ----

TEST_F(Modules, LocateModuleFindsLoadedModulesAndTheProgram) {
  char path[sys::MAX_LOCATION];
  std::string program = ProgramFolder() + "test_modules.exe";
  // The cast gives all three items the same type; a bare nullptr would keep the list's element
  // type from being deduced. An empty name, a null one and the program's own name all mean the
  // program.
  for (const char* name : {"", static_cast<const char*>(nullptr), "test_modules"}) {
    ASSERT_TRUE(LocateModule(name, path)) << (name ? name : "null");
    EXPECT_STRCASEEQ(path, program.c_str()) << (name ? name : "null");
  }
  ASSERT_TRUE(LocateModule("kernel32.dll", path));
  // CharLowerA changes `path` in place and returns it, which makes the search independent of how
  // the system spells the file name.
  EXPECT_NE(std::string(CharLowerA(path)).find("kernel32.dll"), std::string::npos);

  EXPECT_FALSE(LocateModule("no_such_module", path));
  // A name twice as long as the output buffer has to be refused, not cut off or written past the
  // end.
  EXPECT_FALSE(LocateModule(std::string(2 * sys::MAX_LOCATION, 'x').c_str(), path));
  EXPECT_FALSE(LocateModule("", nullptr));
}

}  // namespace
