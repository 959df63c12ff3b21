// A small object runtime for tests: the application object and the root
// classes built by hand, the way start-up builds them, plus one module of the
// application ("test") that tests register their classes into.
//
//   class MyTest : public ovrin::test::RuntimeFixture {};
//   TEST_F(MyTest, Something) {
//     Class* shape = Register(normalClass, "Shape", "", 8);
//     ...
//   }
//
// TearDown unregisters every class that has no live instance and frees the
// modules and the application object, so a test that deletes what it creates
// leaves the allocator as it found it.
#pragma once

#include <gtest/gtest.h>

#include "com/instance.h"
#include "com/memory.h"
#include "sys/String.h"

namespace ovrin::test {

using namespace ovrin::com;

// Blocks the allocator holds right now, for checks that nothing leaked.
inline uint BlocksInUse() {
  MemoryStats stats = oSystem_GetMemoryStats();
  return stats.pooledBlocks + stats.heapBlocks;
}

// The names of the root type's ten slots, in slot order.
inline const char* const dataTypeSlots[10] = {
    "OnDisplay",           "OnCompare", "OnCopy",      "OnFree",        "OnGetString",
    "OnGetDataFromString", "OnEdit",    "OnSerialize", "OnUnserialize", "OnSaveEdit"};

class RuntimeFixture : public ::testing::Test {
 protected:
  Application* app = nullptr;
  Module* module = nullptr;  // the program's own module while a test runs
  Class* classRoot = nullptr;
  Class* instanceRoot = nullptr;
  Class* enumRoot = nullptr;
  Class* structRoot = nullptr;
  Class* moduleClass = nullptr;
  Class* applicationClass = nullptr;

  void SetUp() override {
    app = static_cast<Application*>(oSystem_New0(sizeof(Application)));
    ConstructModule(app);
    InitNameSpace(&app->systemNameSpace);
    app->application = app;
    app->allModules.offset = moduleListOffset;
    RegisterRootClasses();
    app->_class = applicationClass;
    module = NewModule("test");
    runtimeModule = module;
  }

  void TearDown() override {
    runtimeModule = nullptr;
    while (Module* last = static_cast<Module*>(app->allModules.last)) {
      app->allModules.Remove(last);
      ReleaseRegistrations(last);
      oInstance_Delete(last);
    }
    // The application object was never counted by a construction of its own.
    moduleClass->count--;
    applicationClass->count--;
    ReleaseRegistrations(app);
    FreeNameSpace(&app->systemNameSpace);
    oSystem_Delete(app);
  }

  // Another module of the same application, unloaded by TearDown.
  Module* NewModule(const char* name) {
    Module* created = static_cast<Module*>(oInstance_New(moduleClass));
    created->application = app;
    created->name = sys::CopyString(name);
    app->allModules.Add(created);
    return created;
  }

  static uint BlocksInUse() { return ::ovrin::test::BlocksInUse(); }

  // Records that `from` imports `imported`, as loading a module does.
  static void Import(Module* from, Module* imported, AccessMode importMode) {
    SubModule* sub = static_cast<SubModule*>(oSystem_New0(sizeof(SubModule)));
    sub->module = imported;
    sub->importMode = importMode;
    from->modules.Add(sub);
  }

  // Registration with the defaults most tests want: public, in `module`.
  Class* Register(ClassType type, const char* name, const char* baseName = "", int size = 0,
                  int sizeClass = 0, bool (*constructor)(void*) = nullptr,
                  void (*destructor)(void*) = nullptr, AccessMode declMode = publicAccess,
                  Module* in = nullptr) {
    return oSystem_RegisterClass(type, name, baseName, size, sizeClass, constructor, destructor,
                                 in ? in : module, declMode, publicAccess);
  }

 private:
  static bool ConstructModule(void* instance) {
    Module* constructed = static_cast<Module*>(instance);
    InitNameSpace(&constructed->privateNameSpace);
    InitNameSpace(&constructed->publicNameSpace);
    return true;
  }

  Class* RegisterSystem(ClassType type, const char* name, const char* baseName, int size,
                        int sizeClass, bool (*constructor)(void*) = nullptr) {
    return oSystem_RegisterClass(type, name, baseName, size, sizeClass, constructor, nullptr, app,
                                 baseSystemAccess, publicAccess);
  }

  void RegisterRootClasses() {
    classRoot = RegisterSystem(normalClass, "class", nullptr, 0, 0);
    classRoot->type = systemClass;

    instanceRoot = RegisterSystem(normalClass, "ovrin::com::Instance", nullptr, 0, 0);
    instanceRoot->type = systemClass;
    instanceRoot->fixed = true;
    instanceRoot->offset = 0;
    instanceRoot->memberOffset = 0;
    instanceRoot->memberID = instanceRoot->startMemberID = -3;
    oClass_AddDataMember(instanceRoot, "_vTbl", "int (**)()", 4, 4, publicAccess);
    oClass_AddDataMember(instanceRoot, "_class", "ovrin::com::Class", 4, 4, publicAccess);
    oClass_AddDataMember(instanceRoot, "_refCount", "int", 4, 4, publicAccess);

    // The root type's slots get their bodies from the data-type files; here
    // they keep the default body.
    for (const char* slot : dataTypeSlots)
      oClass_AddVirtualMethod(classRoot, slot, nullptr, nullptr, publicAccess);

    enumRoot = RegisterSystem(normalClass, "enum", nullptr, 0, sizeof(EnumClassData));
    enumRoot->type = systemClass;
    ReplaceDataType(enumRoot, "int");
    structRoot = RegisterSystem(normalClass, "struct", nullptr, 0, 0);
    structRoot->type = systemClass;

    moduleClass = RegisterSystem(normalClass, "ovrin::com::Module", nullptr,
                                 sizeof(Module) - sizeof(Instance), 0, ConstructModule);
    oClass_AddVirtualMethod(moduleClass, "OnLoad", "bool()", nullptr, publicAccess);
    oClass_AddVirtualMethod(moduleClass, "OnUnload", "void()", nullptr, publicAccess);
    moduleClass->count = 1;
    moduleClass->fixed = true;

    applicationClass = RegisterSystem(normalClass, "ovrin::com::Application", "Module",
                                      sizeof(Application) - sizeof(Module), 0);
    oClass_AddVirtualMethod(applicationClass, "Main", "void()", nullptr, publicAccess);
    applicationClass->count = 1;
    applicationClass->fixed = true;
  }

  static void ReplaceDataType(Class* cls, const char* text) {
    oSystem_Delete(cls->dataTypeString);
    cls->dataTypeString = sys::CopyString(text);
  }

  // What unloading a module does to what it registered: a class with live
  // instances is only detached; the last of them unregisters it.
  static void ReleaseRegistrations(Module* owner) {
    while (Class* cls = static_cast<Class*>(owner->classes.last)) {
      if (cls->count == 0 || cls->type != normalClass) {
        oClass_Unregister(cls);
        continue;
      }
      if (cls->nameSpace)
        cls->nameSpace->classes.Delete(cls->nameSpace->classes.FindString(cls->name));
      owner->classes.Remove(cls);
      cls->module = nullptr;
      cls->nameSpace = nullptr;
    }
    owner->modules.Free(nullptr);
    oSystem_Delete(owner->name);
    owner->name = nullptr;
    FreeNameSpace(&owner->privateNameSpace);
    FreeNameSpace(&owner->publicNameSpace);
  }
};

}  // namespace ovrin::test
