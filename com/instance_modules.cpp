/*
 * Tracks which modules an application has loaded and which module imports which, and holds the
 * defines, functions and enumeration values registered on them. A load first searches the
 * application's list by name; on a miss, CreateModule builds a module from a library, from entries
 * linked into the program or from the built-in ones, and RecordImport then adds an import record
 * together with a reference. Letting go reverses this: the record is removed, the reference
 * dropped, and ModuleDestructor takes apart what the module holds. Names in the lookup trees point
 * into strings owned by the records, so a tree link has to be deleted before its record's name is
 * freed.
 */
#include "com/instance_modules.h"

#include <windows.h>

#include <cstring>

#include "com/memory.h"
#include "sys/String.h"

namespace ovrin::com {

// Weak until the start-up code that defines them is linked in, so that a
// program made of a few of the runtime's files still links; asking for the
// built-in module then fails like a missing library.
bool __stdcall LoadModule_ovrin(Module* module) __attribute__((weak));
bool __stdcall UnloadModule_ovrin(Module* module) __attribute__((weak));

namespace {

template <typename Record>
Record* NewRecord() {
  // The storage comes zero-filled and no constructor runs, so fields a caller leaves unset, such
  // as list links, read as null.
  return static_cast<Record*>(oSystem_New0(sizeof(Record)));
}

// ---- Name trees ----

BTNamedLink* FindLink(sys::BinaryTree* tree, const char* name) {
  // BTNamedLink is laid over sys::BTNode, so the casts here and below hold only while the two
  // structures keep matching layouts.
  return reinterpret_cast<BTNamedLink*>(tree->FindString(name));
}

// The link borrows `name`, so the string has to live as long as the link does. A link the tree
// refuses is freed at once; registration looks the key up beforehand, so a duplicate does not
// normally get this far.
void AddLink(sys::BinaryTree* tree, const char* name, void* data) {
  BTNamedLink* link = NewRecord<BTNamedLink>();
  link->name = name;
  link->data = data;
  if (!tree->Add(reinterpret_cast<sys::BTNode*>(link))) oSystem_Delete(link);
}

// The tree is ordered by name, which is no help when searching for a record, so this visits the
// node, then its left and right subtrees, until a data pointer matches. The cost grows with the
// whole tree, not with its height.
BTNamedLink* FindLinkTo(BTNamedLink* node, const void* data) {
  if (!node) return nullptr;
  if (node->data == data) return node;
  if (BTNamedLink* link = FindLinkTo(node->left, data)) return link;
  return FindLinkTo(node->right, data);
}

void DeleteLinkTo(sys::BinaryTree* tree, const char* name, const void* data) {
  BTNamedLink* link = FindLink(tree, name);
  // The name may by now belong to a different record. Comparing the data pointer keeps that other
  // record's link in place.
  if (link && link->data == data) tree->Delete(reinterpret_cast<sys::BTNode*>(link));
}

// By the record rather than by name: a static define's key is its whole name.
void DeleteLinkTo(sys::BinaryTree* tree, const void* data) {
  BTNamedLink* link = FindLinkTo(reinterpret_cast<BTNamedLink*>(tree->root), data);
  if (link) tree->Delete(reinterpret_cast<sys::BTNode*>(link));
}

// Scans like the qualifier walk: "::" counts as one separator.
bool EndsInSeparator(const char* name) {
  // "a::" and "a." end in a separator; "a::b", a name ending in a single colon after a letter, and
  // an empty name do not. The extra step past the second colon keeps it from being examined again
  // and clearing the flag.
  bool afterSeparator = false;
  for (const char* c = name; *c; c++) {
    if (c[0] == ':' && c[1] == ':') {
      afterSeparator = true;
      c++;
    } else {
      afterSeparator = *c == '.';
    }
  }
  return afterSeparator;
}

// The name space a define or function goes into, and the key it goes under.
NameSpace* EnterRegistrationName(Module* module, const char* name, AccessMode declMode,
                                 const char** key) {
  // `key` is written only on success, so callers must test the result before reading it. It has to
  // point into `name` itself, because the callers turn it into an offset with `key - name`.
  if (!module || !name) return nullptr;
  NameSpace* top = ChooseNameSpace(module, declMode);
  if (declMode != staticAccess) return EnterQualifiers(top, name, key);
  if (EndsInSeparator(name)) return nullptr;
  *key = name;
  return top;
}

template <typename Record>
Record* FindRegistered(Module* module, const char* name, NameSpaceTree tree) {
  // `tree` is a member pointer that picks the defines or the functions of a name space, so one
  // search serves both. The stored data is an untyped pointer, so `Record` must be the type kept
  // in that tree.
  if (!module || !name) return nullptr;
  BTNamedLink* link = nullptr;
  if (module->application)
    link = FindQualifiedName(&module->application->systemNameSpace, name, tree);
  if (!link) link = FindInModule(module, name, tree, true);
  return link ? static_cast<Record*>(link->data) : nullptr;
}

// ---- Loading ----

bool IsRuntimeModuleName(const char* name) {
  return !strcmp(name, "ovrin") || !strcmp(name, "ovrinCOM");
}

// The comparison is exact and case-sensitive, and it uses the name the module was loaded under, so
// "core" and "core.dll" count as two different modules.
Module* FindLoaded(Application* app, const char* name) {
  for (auto* module = static_cast<Module*>(app->allModules.first); module; module = module->next)
    if (module->name && !strcmp(module->name, name)) return module;
  return nullptr;
}

// Either name serves for the runtime's own module.
Module* FindLoadedRuntime(Application* app) {
  for (auto* module = static_cast<Module*>(app->allModules.first); module; module = module->next)
    if (module->name && IsRuntimeModuleName(module->name)) return module;
  return nullptr;
}

void ReleaseLibrary(void* library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}

// A new module of `from`'s application, listed once its load entry accepted
// it. A module refused by its entry is deleted again, library and all.
Module* CreateModule(Module* from, const char* name, void* library, ModuleEntry load,
                     ModuleEntry unload) {
  // `load` is called further down, so it must not be null there. A weak LoadModule_ovrin that
  // nothing defines evaluates to null, and then no class is looked up.
  Class* moduleClass = load ? oSystem_FindClass(from, "Module") : nullptr;
  Module* module = static_cast<Module*>(oInstance_New(moduleClass));
  if (!module) {
    // No module owns the library yet, so it is released by hand. Once `module->library` is set,
    // ModuleDestructor does this.
    ReleaseLibrary(library);
    return nullptr;
  }
  module->library = library;
  // These fields are filled in before the load entry runs because registering and looking up names
  // read the module's application. With `Unload` already set, deleting a refused module also runs
  // its unload entry.
  module->application = from->application;
  module->name = sys::CopyString(name);
  module->Unload = unload;
  if (!load(module)) {
    oInstance_Delete(module);
    return nullptr;
  }
  // Listing comes last, so FindLoaded does not return a module whose load entry failed or is still
  // running.
  from->application->allModules.Add(module);
  return module;
}

Module* CreateBuiltInModule(Module* from, const char* name) {
  return CreateModule(from, name, nullptr, LoadModule_ovrin, UnloadModule_ovrin);
}

char* LibraryFileName(const char* name) {
  char extension[sys::MAX_EXTENSION];
  bool hasExtension = *sys::GetExtension(name, extension);
  size_t length = strlen(name);
  // Five extra bytes hold ".dll" and the terminator: "core" needs 4 + 5 = 9 bytes for "core.dll".
  // With an extension present, four of them stay unused. The caller frees the result.
  char* fileName = static_cast<char*>(oSystem_New(uint(length) + 5));
  memcpy(fileName, name, length + 1);
  if (!hasExtension) strcat(fileName, ".dll");
  return fileName;
}

Module* LoadLibraryModule(Module* from, const char* name) {
  char* fileName = LibraryFileName(name);
  HMODULE library = LoadLibraryA(fileName);
  oSystem_Delete(fileName);
  if (!library) return nullptr;
  // The "@4" suffix is the 32-bit __stdcall decoration for four bytes of arguments, here the
  // single Module pointer. The unload entry may be missing, and ModuleDestructor checks for that.
  auto load = reinterpret_cast<ModuleEntry>(GetProcAddress(library, "__ovrinDll_Load@4"));
  auto unload = reinterpret_cast<ModuleEntry>(GetProcAddress(library, "__ovrinDll_Unload@4"));
  if (!load) {
    FreeLibrary(library);
    return nullptr;
  }
  // From here the library handle belongs to CreateModule, which also releases it when creation
  // fails.
  return CreateModule(from, name, library, load, unload);
}

// Repeated imports are not merged. Loading the same module twice gives two records and two
// references, and each oModule_Unload takes back one of each, so record and reference must be
// added and removed as a pair.
void RecordImport(Module* from, Module* module, AccessMode importAccess) {
  SubModule* import = NewRecord<SubModule>();
  import->module = module;
  import->importMode = importAccess;
  from->modules.Add(import);
  oInstance_IncRef(module);
}

// The runtime's module comes as a pair: the one asked for from a library, or
// the built-in "ovrinCOM", gets the other half imported beside it.
void ImportRuntimeCompanion(Module* from, Module* module, AccessMode importAccess) {
  const char* companionName = !strcmp(module->name, "ovrinCOM") ? "ovrin" : "ovrinCOM";
  // A companion that is already loaded just gains another import. If it can be neither found nor
  // built in, the import is skipped and the main load still succeeds.
  Module* companion = FindLoaded(from->application, companionName);
  if (!companion) companion = CreateBuiltInModule(from, companionName);
  if (companion) RecordImport(from, companion, importAccess);
}

Module* LoadModule(Module* from, const char* name, AccessMode importAccess, bool core) {
  if (!from || !from->application || !name) return nullptr;
  Application* app = from->application;
  // With `core` false the two runtime names get no special treatment, so the search is by exact
  // name and no companion is imported.
  bool runtimeName = core && IsRuntimeModuleName(name);
  Module* module = runtimeName ? FindLoadedRuntime(app) : FindLoaded(app, name);
  bool fromLibrary = false;
  // Asking for "ovrinCOM" with neither half loaded builds it in alone and looks for no library.
  // Asking for "ovrin" in the same state goes to the library and then brings in "ovrinCOM" through
  // ImportRuntimeCompanion.
  if (!module && runtimeName && !strcmp(name, "ovrinCOM")) {
    module = CreateBuiltInModule(from, name);
  } else if (!module) {
    module = LoadLibraryModule(from, name);
    fromLibrary = module != nullptr;
  }
  if (!module) return nullptr;
  // The companion is recorded before the module itself. ReleaseImports works from the end of the
  // list, so the module is let go first and its companion after it.
  if (runtimeName && !strcmp(name, "ovrin") && (fromLibrary || !strcmp(module->name, "ovrinCOM")))
    ImportRuntimeCompanion(from, module, importAccess);
  RecordImport(from, module, importAccess);
  return module;
}

SubModule* FindImport(Module* from, Module* module) {
  for (auto* import = static_cast<SubModule*>(from->modules.first); import; import = import->next)
    if (import->module == module) return import;
  return nullptr;
}

// ---- Unloading ----

void DropImportsNaming(Module* importer, Module* module) {
  while (SubModule* import = FindImport(importer, module)) importer->modules.Delete(import);
}

// The application imports too, though it is not in its own list of modules.
void DropImportsOf(Module* module) {
  // The records are deleted without dropping references, because the module they name is already
  // being destroyed. A module deleted before it was given an application has no importers to
  // search.
  Application* app = module->application;
  if (!app) return;
  DropImportsNaming(app, module);
  for (auto* other = static_cast<Module*>(app->allModules.first); other; other = other->next)
    DropImportsNaming(other, module);
}

// Last first, so that a module goes before the modules it was built on.
void ReleaseImports(Module* module) {
  // Dropping the reference may destroy the imported module, whose own DropImportsOf edits import
  // lists, possibly this one. The record is therefore deleted first, and the loop reads `last`
  // afresh on each turn instead of keeping a pointer to a neighbour.
  while (auto* import = static_cast<SubModule*>(module->modules.last)) {
    Module* imported = import->module;
    module->modules.Delete(import);
    oInstance_DecRef(imported);
  }
}

// A normal class with live instances outlives its module; the last of its
// instances unregisters it.
void ReleaseClasses(Module* module) {
  // The class is unlinked from the name tree and the list while both still exist, and its back
  // pointers are cleared so that a surviving class does not refer to a dead module. A normal class
  // with 3 instances stays on in that state; one with none, or an enumeration whatever its count,
  // is unregistered right away.
  while (auto* cls = static_cast<Class*>(module->classes.first)) {
    if (cls->nameSpace) DeleteLinkTo(&cls->nameSpace->classes, cls->name, cls);
    cls->nameSpace = nullptr;
    cls->module = nullptr;
    module->classes.Remove(cls);
    if (!cls->count || cls->type != normalClass) oClass_Unregister(cls);
  }
}

void ReleaseDefines(Module* module) {
  while (auto* define = static_cast<DefinedExpression*>(module->defines.first)) {
    // The link's key lies inside `define->name`, so the link has to leave the tree before that
    // string is freed.
    if (define->nameSpace) DeleteLinkTo(&define->nameSpace->defines, define);
    oSystem_Delete(define->name);
    oSystem_Delete(define->value);
    module->defines.Delete(define);
  }
}

void ReleaseFunctions(Module* module) {
  while (auto* function = static_cast<GlobalFunction*>(module->functions.first)) {
    // The same order as for defines: the key is part of `function->name`. The code address in the
    // record is not owned and is left alone.
    if (function->nameSpace) DeleteLinkTo(&function->nameSpace->functions, function);
    oSystem_Delete(function->name);
    oSystem_Delete(function->dataTypeString);
    module->functions.Delete(function);
  }
}

// A module refused by its load entry was never listed.
bool IsListed(const sys::List& modules, const Module* module) {
  // The sole entry of a list has neither neighbour, so only the comparison with `first` recognises
  // it. The test needs no walk through the list.
  return module->prev || module->next || modules.first == module;
}

// ---- Enumeration values ----

// The value table of an enumeration class, or null for any other class.
EnumClassData* EnumerationOf(Class* cls) {
  // The class type alone does not prove that a value table exists, so the data block must also be
  // present and large enough before it is cast.
  if (!cls || cls->type != enumClass || !cls->data || cls->sizeClass < int(sizeof(EnumClassData)))
    return nullptr;
  return static_cast<EnumClassData*>(cls->data);
}

bool HasValue(const EnumClassData* values, const char* name) {
  for (auto* value = static_cast<sys::NamedLink*>(values->values.first); value; value = value->next)
    if (value->name && !strcmp(value->name, name)) return true;
  return false;
}

// The number is stored in the link's data pointer itself, so there is no separate allocation to
// free. `largest` only rises: with 4 as the largest, adding 2 leaves it at 4, while adding 9 makes
// the next automatic value 10.
void AppendValue(EnumClassData* values, const char* name, int value) {
  sys::NamedLink* entry = NewRecord<sys::NamedLink>();
  entry->name = sys::CopyString(name);
  entry->data = reinterpret_cast<void*>(intptr_t(value));
  values->values.Add(entry);
  if (value > values->largest) values->largest = value;
}

// ---- Module lookup ----

HMODULE FindExecutableModule(const char* name) {
  // The name is tried as given first, so ".exe" matters only when that finds nothing. The handle
  // carries no reference and must not be passed to FreeLibrary.
  if (HMODULE handle = GetModuleHandleA(name)) return handle;
  char withExtension[sys::MAX_LOCATION];
  size_t length = strlen(name);
  // sizeof(".exe") is 5 because it counts the terminator, so the longest name that fits has
  // MAX_LOCATION - 5 characters. The second copy below brings the terminator along.
  if (length + sizeof(".exe") > sizeof(withExtension)) return nullptr;
  memcpy(withExtension, name, length);
  memcpy(withExtension + length, ".exe", sizeof(".exe"));
  return GetModuleHandleA(withExtension);
}

}  // namespace

// ---- Modules ----

Module* oModule_Load(Module* fromModule, const char* name, AccessMode importAccess) {
  return LoadModule(fromModule, name, importAccess, true);
}

Module* oModule_LoadStrict(Module* fromModule, const char* name, AccessMode importAccess) {
  return LoadModule(fromModule, name, importAccess, false);
}

Module* oModule_LoadStatic(Module* fromModule, const char* name, AccessMode importAccess,
                           ModuleEntry load, ModuleEntry unload) {
  if (!fromModule || !fromModule->application || !name) return nullptr;
  // A loaded module of this name is reused whatever its origin, and the entries passed in are then
  // ignored.
  Module* module = FindLoaded(fromModule->application, name);
  if (!module) module = CreateModule(fromModule, name, nullptr, load, unload);
  if (!module) return nullptr;
  RecordImport(fromModule, module, importAccess);
  return module;
}

void oModule_Unload(Module* fromModule, Module* module) {
  if (!fromModule || !module) return;
  // A module that does not import `module` cannot drop a reference to it. The record goes before
  // the reference, since `module` may no longer exist after oInstance_DecRef.
  SubModule* import = FindImport(fromModule, module);
  if (!import) return;
  fromModule->modules.Delete(import);
  oInstance_DecRef(module);
}

bool ModuleConstructor(void* instance) {
  Module* module = static_cast<Module*>(instance);
  InitNameSpace(&module->privateNameSpace);
  InitNameSpace(&module->publicNameSpace);
  return true;
}

void ModuleDestructor(void* instance) {
  Module* module = static_cast<Module*>(instance);
  Application* app = module->application;
  // The order of these steps matters. Importers forget the module first, so none is left pointing
  // at it; the unload entry then runs while the module's name, classes and library are still in
  // place.
  DropImportsOf(module);
  if (module->Unload) module->Unload(module);
  ReleaseImports(module);
  ReleaseClasses(module);
  ReleaseDefines(module);
  ReleaseFunctions(module);
  oSystem_Delete(module->name);
  module->name = nullptr;
  // The name spaces follow the classes, defines and functions, because releasing those deletes
  // links from these trees.
  FreeNameSpace(&module->privateNameSpace);
  FreeNameSpace(&module->publicNameSpace);
  // The application is a module too but is not in its own list, so it frees the system name space
  // instead of removing itself.
  if (module == app)
    FreeNameSpace(&app->systemNameSpace);
  else if (app && IsListed(app->allModules, module))
    app->allModules.Remove(module);
  // Freeing the library can unmap its code, so it comes after the unload entry and the release of
  // the classes.
  ReleaseLibrary(module->library);
  module->library = nullptr;
}

void ApplicationDestructor(void* instance) {
  Application* app = static_cast<Application*>(instance);
  // `parsedCommand` stands for both buffers: when it is null, `argv` is left untouched. Clearing
  // both makes a second call do nothing.
  if (!app->parsedCommand) return;
  oSystem_Delete(app->parsedCommand);
  oSystem_Delete(app->argv);
  app->parsedCommand = nullptr;
  app->argv = nullptr;
}

bool LocateModule(const char* name, char* fileName) {
  if (!fileName) return false;
  HMODULE handle = name && *name ? FindExecutableModule(name) : GetModuleHandleA(nullptr);
  if (!handle) return false;
  DWORD length = GetModuleFileNameA(handle, fileName, sys::MAX_LOCATION);
  if (!length) return false;
  // Older systems leave a name that fills the buffer unterminated.
  if (length >= DWORD(sys::MAX_LOCATION)) fileName[sys::MAX_LOCATION - 1] = 0;
  return true;
}

// ---- Enumeration values ----

void oEnum_AddFixedValue(Class* cls, const char* name, int value) {
  EnumClassData* values = EnumerationOf(cls);
  // The first value given to a name stays. Two names may share one value, since only names are
  // compared.
  if (values && name && !HasValue(values, name)) AppendValue(values, name, value);
}

int oEnum_AddValue(Class* cls, const char* name) {
  EnumClassData* values = EnumerationOf(cls);
  if (!values || !name || HasValue(values, name)) return -1;
  int value = values->largest + 1;
  AppendValue(values, name, value);
  return value;
}

int GetEnumSize(Class* cls) {
  // The result follows the largest value, not the number of names: values 0 and 9 alone give 10.
  EnumClassData* values = EnumerationOf(cls);
  return values ? values->largest + 1 : 0;
}

// ---- Defines and global functions ----

DefinedExpression* oSystem_RegisterDefine(const char* name, const char* value, Module* module,
                                          AccessMode declMode) {
  const char* key;
  NameSpace* nameSpace = EnterRegistrationName(module, name, declMode, &key);
  // The null test has to come first, as `key` is unset when no name space was found.
  if (!nameSpace || FindLink(&nameSpace->defines, key)) return nullptr;
  DefinedExpression* define = NewRecord<DefinedExpression>();
  define->name = sys::CopyString(name);
  define->value = sys::CopyString(value);
  define->nameSpace = nameSpace;
  // The tree key is the tail of the record's own copy, not of the caller's string. If "a::b" is
  // entered under the key "b", the offset is 3 and the link points at `define->name + 3`.
  AddLink(&nameSpace->defines, define->name + (key - name), define);
  module->defines.Add(define);
  return define;
}

GlobalFunction* oSystem_RegisterFunction(const char* name, const char* type, void* function,
                                         Module* module, AccessMode declMode) {
  const char* key;
  NameSpace* nameSpace = EnterRegistrationName(module, name, declMode, &key);
  if (!nameSpace || FindLink(&nameSpace->functions, key)) return nullptr;
  GlobalFunction* registered = NewRecord<GlobalFunction>();
  registered->name = sys::CopyString(name);
  registered->function = function;
  registered->module = module;
  // ReleaseFunctions follows this pointer to the tree that holds the link when the module goes
  // away.
  registered->nameSpace = nameSpace;
  registered->dataTypeString = sys::CopyString(type);
  AddLink(&nameSpace->functions, registered->name + (key - name), registered);
  module->functions.Add(registered);
  return registered;
}

DefinedExpression* oSystem_FindDefine(Module* module, const char* name) {
  return FindRegistered<DefinedExpression>(module, name, &NameSpace::defines);
}

GlobalFunction* oSystem_FindFunction(Module* module, const char* name) {
  return FindRegistered<GlobalFunction>(module, name, &NameSpace::functions);
}

}  // namespace ovrin::com

namespace {

using namespace ovrin::com;

struct RegisteredFunction {
  const char* name;
  const char* declaration;
  void* function;
};

// Nothing checks the declaration texts against the C++ signatures, so a changed parameter has to
// be changed in both places. Registration copies the strings it is given.
const RegisteredFunction moduleFunctions[] = {
    {"ovrin::com::oModule_Load",
     "dllexport ovrin::com::Module ovrin::com::oModule_Load(ovrin::com::Module fromModule, char * "
     "name, ovrin::com::AccessMode importAccess)",
     FunctionAddress(oModule_Load)},
    {"ovrin::com::oModule_LoadStrict",
     "dllexport ovrin::com::Module ovrin::com::oModule_LoadStrict(ovrin::com::Module fromModule, "
     "char * name, ovrin::com::AccessMode importAccess)",
     FunctionAddress(oModule_LoadStrict)},
    {"ovrin::com::oModule_LoadStatic",
     "dllexport ovrin::com::Module ovrin::com::oModule_LoadStatic(ovrin::com::Module fromModule, "
     "char * name, ovrin::com::AccessMode importAccess, bool( *)(ovrin::com::Module module), "
     "bool( *)(ovrin::com::Module module))",
     FunctionAddress(oModule_LoadStatic)},
    {"ovrin::com::oModule_Unload",
     "dllexport void ovrin::com::oModule_Unload(ovrin::com::Module fromModule, ovrin::com::Module "
     "module)",
     FunctionAddress(oModule_Unload)},
    {"ovrin::com::oEnum_AddFixedValue",
     "dllexport void ovrin::com::oEnum_AddFixedValue(ovrin::com::Class _class, char * name, int "
     "value)",
     FunctionAddress(oEnum_AddFixedValue)},
    {"ovrin::com::oEnum_AddValue",
     "dllexport int ovrin::com::oEnum_AddValue(ovrin::com::Class _class, char * name)",
     FunctionAddress(oEnum_AddValue)},
    {"ovrin::com::oSystem_RegisterDefine",
     "dllexport ovrin::com::DefinedExpression ovrin::com::oSystem_RegisterDefine(char * name, char * "
     "value, ovrin::com::Module module, ovrin::com::AccessMode declMode)",
     FunctionAddress(oSystem_RegisterDefine)},
    {"ovrin::com::oSystem_RegisterFunction",
     "dllexport ovrin::com::GlobalFunction ovrin::com::oSystem_RegisterFunction(char * name, char * "
     "type, void * func, ovrin::com::Module module, ovrin::com::AccessMode declMode)",
     FunctionAddress(oSystem_RegisterFunction)},
    {"ovrin::com::oSystem_FindDefine",
     "dllexport ovrin::com::DefinedExpression ovrin::com::oSystem_FindDefine(ovrin::com::Module "
     "module, char * name)",
     FunctionAddress(oSystem_FindDefine)},
    {"ovrin::com::oSystem_FindFunction",
     "dllexport ovrin::com::GlobalFunction ovrin::com::oSystem_FindFunction(ovrin::com::Module "
     "module, char * name)",
     FunctionAddress(oSystem_FindFunction)},
    {"ovrin::com::LocateModule", "bool ovrin::com::LocateModule(char * name, char * fileName)",
     FunctionAddress(LocateModule)},
};

}  // namespace

void RegisterModule_instance_modules(ovrin::com::Module* module) {
  // A name that is already registered yields null, which is ignored here, so the earlier entry
  // stays in force.
  for (const RegisteredFunction& entry : moduleFunctions)
    oSystem_RegisterFunction(entry.name, entry.declaration, entry.function, module,
                             baseSystemAccess);
}

// Nothing is undone here because ReleaseFunctions removes the registered functions when their
// module is destroyed.
void UnregisterModule_instance_modules(ovrin::com::Module*) {}
