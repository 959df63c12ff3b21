// The real start-up: the bootstrap, the runtime module's load and unload, the
// command line, the memory mutex, imports and the designer hooks; and the
// program itself, run as a process.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>

#include "com/memory.h"
#include "com/registration.h"
#include "sys/FileMonitor.h"
#include "sys/Mutex.h"
#include "sys/String.h"
#include "sys/Thread.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using ovrin::test::BlocksInUse;

namespace {

// The program's start-up and shut-down, as its entry routine runs them.
struct Runtime {
  // Members are initialised in the order they are declared, so app exists by the time the module
  // is loaded into it.
  Application* app = __ovrin_COM_Initialize(true, 0, nullptr);
  Module* module =
      oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);

  // Releases the application unless ShutDown already did, so a test that fails halfway still takes
  // the runtime down.
  ~Runtime() {
    if (app) oInstance_DecRef(app);
  }
  // Dropping the reference unloads the runtime module as well. The pointer is cleared so that the
  // destructor does not release it a second time.
  void ShutDown() {
    oInstance_DecRef(app);
    app = nullptr;
  }
  Class* Find(const char* name) const { return oSystem_FindClass(app, name); }
};


TEST(StartUp, RootClassesHaveTheirSlots) {
  Runtime runtime;
  ASSERT_NE(runtime.module, nullptr);
  // Each class continues the numbering of its base: Instance has slots 0 to 9, Module adds 10 and
  // 11, and Application adds 12, which is Main. Another slot in a base class would shift all of
  // these.
  EXPECT_EQ(runtime.Find("ovrin::com::Instance")->vTblSize, 10);
  EXPECT_EQ(runtime.Find("ovrin::com::Module")->vTblSize, 12);
  Class* application = runtime.Find("ovrin::com::Application");
  EXPECT_EQ(application->vTblSize, 13);
  EXPECT_EQ(oClass_FindMethod(application, "Main", runtime.app)->vid, 12);
  EXPECT_EQ(runtime.app->_class, application);
  // The object itself has no table, although its class has 13 slots.
  EXPECT_EQ(runtime.app->_vTbl, nullptr);
  EXPECT_TRUE(runtime.app->isGUIApp);
}

TEST(StartUp, RootRecordsAreLaidOutAsTheHeaderAndTheModuleRecords) {
  Runtime runtime;
  Class* instance = runtime.Find("ovrin::com::Instance");
  EXPECT_EQ(instance->type, systemClass);
  EXPECT_EQ(instance->memberID, 0);
  int id = 0;
  oClass_FindDataMemberAndId(instance, "_vTbl", &id, runtime.app, nullptr, nullptr);
  // The header fields of Instance have negative ids, which leaves memberID at 0, so they take no
  // numbers from the members that derived classes add.
  EXPECT_EQ(id, -3);
  uint offset = 0;
  Class* application = runtime.Find("ovrin::com::Application");
  oClass_FindDataMemberAndOffset(application, "systemNameSpace", &offset, runtime.app, nullptr,
                                 nullptr);
  // The lookup gives an offset within the class's own part, so the class's offset is added before
  // comparing with the C++ layout. A field moved in the header but not in the registration fails
  // here.
  EXPECT_EQ(application->offset + offset, uint(FieldOffset<&Application::systemNameSpace>()));
  offset = 0;
  Class* moduleClass = runtime.Find("ovrin::com::Module");
  oClass_FindDataMemberAndOffset(moduleClass, "importType", &offset, runtime.app, nullptr, nullptr);
  EXPECT_EQ(moduleClass->offset + offset, uint(FieldOffset<&Module::importType>()));
  EXPECT_EQ(application->size, int(sizeof(Application)));
  // The application object is counted in both, though no construction built it.
  EXPECT_EQ(application->count, 1);
  // The application is counted by its base class too, which is why one loaded module gives 2.
  EXPECT_EQ(moduleClass->count, 2) << "the application and the runtime module";

  Class* boolean = runtime.Find("bool");
  EXPECT_EQ(boolean->type, enumClass);
  EXPECT_EQ(GetEnumSize(boolean), 2);
  ClassProperty* enumSize = oClass_FindClassProperty(boolean, "enumSize");
  ASSERT_NE(enumSize, nullptr);
  EXPECT_TRUE(enumSize->constant);
  EXPECT_STREQ(runtime.Find("enum")->dataTypeString, "int");
}

TEST(StartUp, RunTimeLibraryIsRegisteredInTheSystemNameSpace) {
  Runtime runtime;
  GlobalFunction* sine = oSystem_FindFunction(runtime.app, "sin");
  ASSERT_NE(sine, nullptr);
  EXPECT_STREQ(sine->dataTypeString, "double sin(Angle number)");
  // acos(-1) is pi, so this is the sine of a right angle. The Angle in the declaration is passed
  // as a plain double.
  EXPECT_DOUBLE_EQ(reinterpret_cast<double (*)(double)>(sine->function)(std::acos(-1.0) / 2), 1.0);
  EXPECT_STREQ(oSystem_FindFunction(runtime.app, "atan2")->dataTypeString,
               "Angle atan2(double y, double x)");
  auto compare = reinterpret_cast<int (*)(const char*, const char*)>(
      oSystem_FindFunction(runtime.app, "strcasecmp")->function);
  EXPECT_EQ(compare("Abc", "aBC"), 0);
  // strcmpi is not a function of its own but a define that stands for the registered strcasecmp.
  EXPECT_STREQ(oSystem_FindDefine(runtime.app, "strcmpi")->value, "strcasecmp");
  EXPECT_STREQ(oSystem_FindDefine(runtime.app, "ovrin::com::null")->value, "((void *)0)");
  EXPECT_NE(oSystem_FindFunction(runtime.app, "strtoul"), nullptr);
  // The runtime's own interface is registered with its declarations.
  GlobalFunction* startUp = oSystem_FindFunction(runtime.app, "ovrin::com::__ovrin_COM_Initialize");
  ASSERT_NE(startUp, nullptr);
  // The registered address is the function this test program itself calls, so both ways reach the
  // same code.
  EXPECT_EQ(startUp->function, FunctionAddress(__ovrin_COM_Initialize));
  EXPECT_NE(oSystem_FindFunction(runtime.app, "ovrin::com::oInstance_StopWatching"), nullptr);
  // The allocator's layers stay private to the runtime module.
  EXPECT_EQ(oSystem_FindFunction(runtime.app, "ovrin::com::_mymalloc"), nullptr);
  // The same name gives nothing when asked through the application, so what a lookup finds depends
  // on the module it starts from.
  EXPECT_NE(oSystem_FindFunction(runtime.module, "ovrin::com::_mymalloc"), nullptr);
}

// ---- The command line ----

struct CommandLineCase {
  const wchar_t* commandLine;
  int argc;
  const char* first;
  const char* last;
};

TEST(StartUp, CommandLineIsCutIntoArguments) {
  Runtime runtime;
  // Quotes keep spaces inside one argument and are dropped, so the first line gives the path, -x
  // and value. Spaces around arguments do not create empty ones, and an empty line gives none.
  // Wide characters become UTF-8: each \xE9 turns into C3 A9.
  const CommandLineCase cases[] = {
      {L"\"C:\\Program Files\\ovrin demo\\ovrin.exe\" -x value", 3,
       "C:\\Program Files\\ovrin demo\\ovrin.exe", "value"},
      {L"ovrin.exe", 1, "ovrin.exe", "ovrin.exe"},
      {L"  ovrin.exe   \"two words\"  ", 2, "ovrin.exe", "two words"},
      {L"ovrin.exe \xE9t\xE9", 2, "ovrin.exe", "\xC3\xA9t\xC3\xA9"},
      {L"", 0, nullptr, nullptr},
  };
  for (const CommandLineCase& test : cases) {
    // Called again on the same application, so each call has to replace the arguments of the one
    // before.
    SetCommandLine(runtime.app, test.commandLine);
    ASSERT_EQ(runtime.app->argc, test.argc) << test.first;
    if (!test.argc) continue;
    EXPECT_STREQ(runtime.app->argv[0], test.first);
    EXPECT_STREQ(runtime.app->argv[test.argc - 1], test.last);
  }
}

TEST(StartUp, CommandLineKeepsAtMost512Arguments) {
  Runtime runtime;
  std::wstring commandLine = L"ovrin.exe";
  // With the program name this makes 600 arguments. Argument i is named "a" followed by i, so the
  // last one kept, at index 511, must be a511, and the rest are dropped.
  for (int i = 1; i < 600; i++) commandLine += L" a" + std::to_wstring(i);
  SetCommandLine(runtime.app, commandLine.c_str());
  EXPECT_EQ(runtime.app->argc, 512);
  EXPECT_STREQ(runtime.app->argv[511], "a511");
}

TEST(StartUp, TheProcessCommandLineGivesTheProgramNameFirst) {
  Runtime runtime;
  // Runtime starts with a count of 0 and no arguments, so these must come from the command line of
  // the process.
  ASSERT_GE(runtime.app->argc, 1);
  EXPECT_NE(strstr(runtime.app->argv[0], "test_startup"), nullptr) << runtime.app->argv[0];
}

// ---- Load and unload ----

TEST(StartUp, ShutDownLeavesNoRegistrationAndNoBlockBehind) {
  // One run first, so that whatever the process sets up once is in place.
  Runtime().ShutDown();
  // Taken after a complete run, so what is compared is the cost of a second run alone, which must
  // be zero.
  MemoryStats before = oSystem_GetMemoryStats();
  {
    Runtime runtime;
    EXPECT_EQ(runtimeModule, runtime.module);
    EXPECT_NE(memoryMutex, nullptr);
    EXPECT_NE(sys::class_Thread, nullptr);
    // Called explicitly so that the shutdown is over before the second measurement; the destructor
    // then finds app null and does nothing.
    runtime.ShutDown();
  }
  MemoryStats after = oSystem_GetMemoryStats();
  EXPECT_EQ(after.pooledBlocks, before.pooledBlocks);
  EXPECT_EQ(after.pooledBytes, before.pooledBytes);
  EXPECT_EQ(after.heapBlocks, before.heapBlocks);
  // The globals must be null again, otherwise the next start in this process would find pointers
  // into a module that is gone.
  EXPECT_EQ(runtimeModule, nullptr);
  EXPECT_EQ(memoryMutex, nullptr);
  EXPECT_EQ(sys::class_Thread, nullptr);
  EXPECT_EQ(sys::class_Mutex, nullptr);
}

TEST(StartUp, MemoryMutexGuardsTheAllocatorWhileTheModuleIsLoaded) {
  Runtime runtime;
  ASSERT_NE(memoryMutex, nullptr);
  // Held by another thread, the mutex holds this thread's allocation back.
  struct Holder {
    // Both events are manual-reset and start unset, so a signal stays visible even if it is given
    // before the other thread waits.
    HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    static DWORD WINAPI Hold(void* self) {
      auto* holder = static_cast<Holder*>(self);
      // The mutex is taken first and reported afterwards, so whoever sees the event can rely on it
      // being held.
      sys::Mutex::Wait(memoryMutex);
      SetEvent(holder->taken);
      WaitForSingleObject(holder->release, INFINITE);
      sys::Mutex::Release(memoryMutex);
      return 0;
    }
  } holder;
  HANDLE thread = CreateThread(nullptr, 0, Holder::Hold, &holder, 0, nullptr);
  // Without this wait the allocating thread could start before the mutex is held and finish at
  // once.
  WaitForSingleObject(holder.taken, INFINITE);
  struct Allocation {
    void* block = nullptr;
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    static DWORD WINAPI Run(void* self) {
      auto* allocation = static_cast<Allocation*>(self);
      // Must block until the holder lets go. The event set after it therefore tells whether the
      // allocation got through.
      allocation->block = oSystem_New(40);
      SetEvent(allocation->done);
      return 0;
    }
  } allocation;
  HANDLE allocator = CreateThread(nullptr, 0, Allocation::Run, &allocation, 0, nullptr);
  // A timeout is the expected result: 100 ms pass with the allocation still held back. After the
  // release, up to 5 seconds are allowed, so a slow machine does not fail the test.
  EXPECT_EQ(WaitForSingleObject(allocation.done, 100), DWORD(WAIT_TIMEOUT));
  SetEvent(holder.release);
  EXPECT_EQ(WaitForSingleObject(allocation.done, 5000), DWORD(WAIT_OBJECT_0));
  // Both threads work on structs that live on this stack and on their handles, so they must have
  // ended before the block is deleted and the handles are closed.
  WaitForSingleObject(thread, INFINITE);
  WaitForSingleObject(allocator, INFINITE);
  oSystem_Delete(allocation.block);
  for (HANDLE handle : {thread, allocator, holder.taken, holder.release, allocation.done})
    CloseHandle(handle);
}

TEST(StartUp, SecondLoadRegistersAgainWithoutImportsOrInstances) {
  Runtime runtime;
  // Static, because the watcher is a lambda without captures and can reach only such a variable.
  // It is reset on the next line, as its value outlasts a run.
  static int fired;
  fired = 0;
  Class* designerBase = runtime.Find("ovrin::com::DesignerBase");
  oProperty_SelfWatch(designerBase, "isDragging", [](void*) { fired++; });
  // Counted after the watcher is added, so that its memory is not taken for something the
  // companion left behind.
  uint blocks = BlocksInUse();
  sys::Mutex* mutex = memoryMutex;
  Class* classRecord = runtime.Find("ovrin::com::Class");
  Class* thread = oSystem_FindClass(runtime.module, "ovrin::sys::Thread");
  int monitorSlot = sys::fileMonitor_OnFileNotify.vid;
  ASSERT_NE(monitorSlot, 0);
  // The library form of the runtime gets its companion this way (oModule_Load
  // answers "ovrinCOM" with the loaded runtime module).
  Module* companion = oModule_LoadStatic(runtime.app, "ovrinCOM", publicAccess, LoadModule_ovrin,
                                         UnloadModule_ovrin);
  ASSERT_NE(companion, nullptr);
  ASSERT_NE(companion, runtime.module);
  EXPECT_EQ(runtimeModule, runtime.module);
  EXPECT_EQ(memoryMutex, mutex) << "no second set of global instances";
  // Records such as Class exist once and are shared by both loads, while ordinary classes such as
  // Thread get a separate record for each module.
  EXPECT_EQ(oSystem_FindClass(companion, "ovrin::com::Class"), classRecord);
  Class* companionThread = oSystem_FindClass(companion, "ovrin::sys::Thread");
  ASSERT_NE(companionThread, nullptr);
  EXPECT_NE(companionThread, thread);
  EXPECT_EQ(companionThread->module, companion);
  // The system records registered again keep their members and the property
  // records their setters fire.
  EXPECT_EQ(oSystem_FindClass(companion, "ovrin::com::DataValue")->memberID, 1);
  auto* designer = static_cast<Instance*>(oInstance_New(designerBase));
  // The watcher was set before the second load, and the property is now looked up through the
  // companion. One call shows that both lead to the same property record.
  SetProperty<bool32>(oClass_FindProperty(designerBase, "isDragging", companion), designer, true);
  EXPECT_EQ(fired, 1);
  oInstance_Delete(designer);

  // Unloading the companion must leave alone everything that belongs to the first load: import
  // slots, mutex and class records.
  oModule_Unload(runtime.app, companion);
  EXPECT_EQ(sys::fileMonitor_OnFileNotify.vid, monitorSlot) << "the runtime's imports stay";
  EXPECT_EQ(memoryMutex, mutex);
  EXPECT_EQ(oSystem_FindClass(runtime.module, "ovrin::sys::Thread"), thread);
  EXPECT_EQ(BlocksInUse(), blocks) << "the companion leaves nothing behind";
}

// ---- Imports ----

Class* importedThread;
VirtualSlot<uint(sys::Thread*)> importedMain;
Property* importedCreated;
// Starts as a non-null value, so the null expected later proves that the resolver stored it.
Class* importedMissing = reinterpret_cast<Class*>(1);

// Each entry ties a variable to a name. One names a class that does not exist, and the last finds
// Thread by its short name without the namespace.
const ImportDecl imports[] = {
    ImportProperty(&importedCreated, "ovrin::sys::Thread", "created"),
    ImportSlot(&importedMain, "ovrin::sys::Thread", "Main"),
    ImportClass(&importedMissing, "ovrin::NoSuchClass"),
    ImportClass(&importedThread, "Thread"),
};

TEST(StartUp, ImportsResolveOnceEveryFileRegistered) {
  Runtime runtime;
  uint blocks = BlocksInUse();
  // From here on declarations are set aside and not looked up, so files can declare imports of
  // classes that are registered after them.
  CollectImports();
  DeclareImports(runtime.module, imports);
  DeclareImports(runtime.app, imports);
  EXPECT_EQ(importedThread, nullptr) << "nothing resolves while the load collects";
  ResolveCollectedImports(runtime.module);
  EXPECT_EQ(importedThread, sys::class_Thread);
  // The first slot after the ten of the root class. After ForgetImports the number is 0, which
  // stands for an import that is not resolved.
  EXPECT_EQ(importedMain.vid, 10);
  ASSERT_NE(importedCreated, nullptr);
  EXPECT_STREQ(importedCreated->name, "created");
  // A name that cannot be found gives null and does not stop the other imports from resolving.
  EXPECT_EQ(importedMissing, nullptr);
  // The list that held the collected declarations must be released once they are resolved.
  EXPECT_EQ(BlocksInUse(), blocks);

  ForgetImports(runtime.module, imports);
  EXPECT_EQ(importedThread, nullptr);
  EXPECT_EQ(importedMain.vid, 0);
  EXPECT_EQ(importedCreated, nullptr);
  // Outside the runtime module's load, a declaration resolves at once.
  DeclareImports(runtime.module, imports);
  EXPECT_EQ(importedThread, sys::class_Thread);
  ForgetImports(runtime.module, imports);
}

TEST(StartUp, ImportsServeEveryModuleOfTheProgramAndNoOther) {
  Runtime runtime;
  DeclareImports(runtime.app, imports);  // the program's own module, after the load
  EXPECT_EQ(importedThread, sys::class_Thread);
  EXPECT_EQ(importedMain.vid, 10);
  ASSERT_NE(importedCreated, nullptr);
  ForgetImports(runtime.app, imports);
  EXPECT_EQ(importedThread, nullptr);

  // It belongs to no application, so its declarations are ignored, and its ForgetImports must not
  // clear variables that this program has resolved.
  Module stranger{};  // a module of another application
  DeclareImports(&stranger, imports);
  EXPECT_EQ(importedThread, nullptr);
  DeclareImports(runtime.app, imports);
  ForgetImports(&stranger, imports);
  EXPECT_EQ(importedThread, sys::class_Thread);
  ForgetImports(runtime.app, imports);
}

// ---- Designer hooks ----

TEST(StartUp, DesignerIsFoundThroughTheChainsDesignerClass) {
  Runtime runtime;
  Class* designer = oSystem_RegisterClass(normalClass, "ShapeDesigner",
                                          "ovrin::com::ClassDesignerBase", 0, 0, nullptr, nullptr,
                                          runtime.app, publicAccess, publicAccess);
  Class* shape = oSystem_RegisterClass(normalClass, "Shape", "", 4, 0, nullptr, nullptr,
                                       runtime.app, publicAccess, publicAccess);
  Class* circle = oSystem_RegisterClass(normalClass, "Circle", "Shape", 4, 0, nullptr, nullptr,
                                        runtime.app, publicAccess, publicAccess);
  // Neither Circle nor its base names a designer yet, so the search through the base classes ends
  // with null.
  EXPECT_EQ(oClass_GetDesigner(circle), nullptr);
  // Set on Shape alone. Circle finds it by going up to its base, and the name is then looked up as
  // a class.
  shape->designerClass = sys::CopyString("ShapeDesigner");
  EXPECT_EQ(oClass_GetDesigner(circle), designer);
  auto* instance = static_cast<Instance*>(oInstance_New(circle));
  EXPECT_EQ(oInstance_GetDesigner(instance), designer);
  EXPECT_EQ(oInstance_GetDesigner(nullptr), nullptr);
  oInstance_Delete(instance);
  oSystem_Delete(shape->designerClass);
  // The name was allocated by this test and is deleted by it, so the record must not keep the old
  // pointer.
  shape->designerClass = nullptr;

  EXPECT_EQ(GetActiveDesigner(), nullptr);
  // Only the address is stored and compared, so any pointer can stand in for a designer. It is
  // cleared again below, because it points at a local variable.
  auto* active = reinterpret_cast<DesignerBase*>(&runtime);
  SetActiveDesigner(active);
  EXPECT_EQ(GetActiveDesigner(), active);
  SetActiveDesigner(nullptr);
}

TEST(StartUp, UnimplementedDesignerSlotsReturnTrue) {
  Runtime runtime;
  Class* designerBase = runtime.Find("ovrin::com::DesignerBase");
  ASSERT_NE(designerBase, nullptr);
  EXPECT_STREQ(designerBase->base->fullName, "ovrin::gui::Window");
  auto* designer = static_cast<Instance*>(oInstance_New(designerBase));
  ASSERT_NE(designer, nullptr);
  VirtualSlot<bool(Instance*, Instance**, const char*)> findObject;
  // Looks the method up by name and keeps its slot number, so the call below goes through the
  // table of the object passed as its first argument.
  findObject.Resolve(designerBase, "FindObject", runtime.module);
  EXPECT_GT(findObject.vid, 9);
  // DesignerBase has no body of its own for this slot, and the default answer is true even with a
  // null result pointer.
  EXPECT_TRUE(findObject(designer, nullptr, "x"));

  Property* isDragging = oClass_FindProperty(designerBase, "isDragging", runtime.module);
  ASSERT_NE(isDragging, nullptr);
  SetProperty<bool32>(isDragging, designer, true);
  EXPECT_TRUE(GetProperty<bool32>(isDragging, designer));
  oInstance_Delete(designer);
}

// ---- The program ----

// The program shows its window, titled "Cube", and ends with exit code 0 when
// that window is given Escape (the key as the keyboard sends it: scan code 1).
TEST(StartUp, ProgramShowsItsWindowAndEscapeEndsItWithExitCodeZero) {
  std::string program = std::string(OVRIN_BUILD_DIR) + "/bin/ovrin.exe";
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process))
      << program;
  HWND window = nullptr;
  // Up to 300 tries with 100 ms between them give the program about 30 seconds to show its window.
  for (int i = 0; i < 300 && !window; i++) {
    window = FindWindowW(L"OVRIN Application", L"Cube");
    if (!window) Sleep(100);
  }
  ASSERT_NE(window, nullptr) << "the program showed no window";
  // Keys reach the window once it is up on its display and active, which
  // takes a few frames of software rendering; Escape is given again until then.
  const LPARAM escapeDown = (1 << 16) | 1;
  // The low word is the repeat count 1, and bits 16 to 23 hold the scan code, so key down is
  // 0x00010001. Key up also sets bit 30, the key was down before, and bit 31, it is being
  // released: 0xC0010001.
  const LPARAM escapeUp = escapeDown | (1u << 30) | (1u << 31);
  DWORD waited = WAIT_TIMEOUT;
  for (int i = 0; i < 60 && waited == WAIT_TIMEOUT; i++) {
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, escapeDown);
    PostMessageW(window, WM_KEYUP, VK_ESCAPE, escapeUp);
    // Waits at most a second between tries, 60 times in all, and returns as soon as the process
    // ends.
    waited = WaitForSingleObject(process.hProcess, 1000);
  }
  // A program left running would hold the test runner's output open.
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  ASSERT_EQ(waited, DWORD(WAIT_OBJECT_0));
  // Starts at 1 so that a failed query cannot pass for a successful exit.
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace
