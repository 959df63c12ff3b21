// Modules and what they register besides classes: loading a module from the
// program or from a library and unloading it with its registrations, the
// imports between modules, enumeration values, defines and global functions,
// and the registration tables of enumerations, defines and functions. A
// helper file of com/instance.cpp.
#include <windows.h>

#include <cstring>

#include "com/instancePrivate.h"
#include "sys/String.h"

namespace ovrin::com {

// ---- Name-space entries ----

namespace {

// Names order the tree, so a search by record gets no help from that order: it checks the node,
// then its left and right subtrees, until the data pointer matches.
BTNamedLink* FindLinkTo(BTNamedLink* node, const void* data) {
  if (!node) return nullptr;
  if (node->data == data) return node;
  if (BTNamedLink* link = FindLinkTo(node->left, data)) return link;
  return FindLinkTo(node->right, data);
}

// By the record rather than by name: a static define's key is its whole name.
void DeleteLinkTo(sys::BinaryTree* tree, const void* data) {
  BTNamedLink* link = FindLinkTo(reinterpret_cast<BTNamedLink*>(tree->root), data);
  if (link) tree->Delete(AsNode(link));
}

// The name space a define or function goes into, and the key it goes under.
NameSpace* EnterRegistrationName(Module* module, const char* name, AccessMode declMode,
                                 const char** key) {
  // A null result means nothing may be registered, and `key` may then be unset, so callers test
  // the name space before they read the key.
  if (!module || !name) return nullptr;
  NameSpace* top = ChooseNameSpace(module, declMode);
  // The key has to point into `name` itself, since the register functions turn key - name into an
  // offset within their own copy of the name.
  if (declMode != staticAccess) return EnterQualifiers(top, name, key);
  // A static name is not split up. The short name is looked at just to refuse a name that ends in
  // a separator.
  if (!ShortName(name)) return nullptr;
  *key = name;
  return top;
}

}  // namespace

// ---- Modules ----

namespace {

bool IsRuntimeModuleName(const char* name) {
  return !strcmp(name, "ovrin") || !strcmp(name, "ovrinCOM");
}

// Compares exact, case-sensitive names and skips modules without one. A module whose load entry is
// still running is not in the list yet, so it is not found here.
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
  // Without a load entry the class stays null, and the code counts on oInstance_New giving no
  // module for it, because `load` is called below without another check.
  Class* moduleClass = load ? oSystem_FindClass(from, "Module") : nullptr;
  Module* module = static_cast<Module*>(oInstance_New(moduleClass));
  if (!module) {
    // No module exists yet to own the library, so it is released by hand.
    ReleaseLibrary(library);
    return nullptr;
  }
  // From here the module owns the library, and the destructor releases it. Library, application
  // and unload entry are set before the load entry runs because the destructor reads them if the
  // module is refused. The unload entry is therefore called for a refused module too, and has to
  // cope with a half-finished load.
  module->library = library;
  module->application = from->application;
  module->name = sys::CopyString(name);
  module->Unload = unload;
  if (!load(module)) {
    oInstance_Delete(module);
    return nullptr;
  }
  from->application->allModules.Add(module);
  return module;
}

// Both runtime names share the same pair of entries; just the module's name differs. There is no
// library to release later.
Module* CreateBuiltInModule(Module* from, const char* name) {
  return CreateModule(from, name, nullptr, LoadModule_ovrin, UnloadModule_ovrin);
}

// The caller frees the result with oSystem_Delete. A name that already has an extension is copied
// unchanged.
char* LibraryFileName(const char* name) {
  char extension[sys::MAX_EXTENSION];
  bool hasExtension = *sys::GetExtension(name, extension);
  size_t length = strlen(name);
  // Five extra bytes hold ".dll" and the terminator: "shapes" has 6 characters and gets 11 bytes,
  // which "shapes.dll" fills exactly.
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
  // "@4" is the 32-bit stdcall decoration for four bytes of arguments, here the one module
  // pointer. The load entry is required; a missing unload entry is accepted, since the destructor
  // tests for it.
  auto load = reinterpret_cast<ModuleEntry>(GetProcAddress(library, "__ovrinDll_Load@4"));
  auto unload = reinterpret_cast<ModuleEntry>(GetProcAddress(library, "__ovrinDll_Unload@4"));
  if (!load) {
    FreeLibrary(library);
    return nullptr;
  }
  return CreateModule(from, name, library, load, unload);
}

// Each record stands for one reference to the module. Importing the same module twice gives two
// records and two references, and oModule_Unload takes back one of each.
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
  Module* companion = FindLoaded(from->application, companionName);
  // The companion comes from the built-in entries, not from a library. If it cannot be created,
  // the import that was asked for still goes ahead.
  if (!companion) companion = CreateBuiltInModule(from, companionName);
  if (companion) RecordImport(from, companion, importAccess);
}

// `core` turns on the special treatment of the two runtime names. For example, a core request for
// "ovrin" with nothing loaded opens ovrin.dll, sets `fromLibrary`, imports a built-in "ovrinCOM"
// and then imports "ovrin" itself. If "ovrinCOM" is the runtime module found instead, no library
// is opened, and "ovrin" is imported beside it as the companion.
Module* LoadModule(Module* from, const char* name, AccessMode importAccess, bool core) {
  if (!from || !from->application || !name) return nullptr;
  Application* app = from->application;
  bool runtimeName = core && IsRuntimeModuleName(name);
  Module* module = runtimeName ? FindLoadedRuntime(app) : FindLoaded(app, name);
  bool fromLibrary = false;
  if (!module && runtimeName && !strcmp(name, "ovrinCOM")) {
    module = CreateBuiltInModule(from, name);
  } else if (!module) {
    module = LoadLibraryModule(from, name);
    // True just for a library loaded by this call; a module found in the list leaves it false.
    fromLibrary = module != nullptr;
  }
  if (!module) return nullptr;
  if (runtimeName && !strcmp(name, "ovrin") && (fromLibrary || !strcmp(module->name, "ovrinCOM")))
    ImportRuntimeCompanion(from, module, importAccess);
  // Recorded after its companion, so ReleaseImports, working from the back, lets this module go
  // first.
  RecordImport(from, module, importAccess);
  return module;
}

// Returns the first match; further records for the same module may follow it.
SubModule* FindImport(Module* from, Module* module) {
  for (auto* import = static_cast<SubModule*>(from->modules.first); import; import = import->next)
    if (import->module == module) return import;
  return nullptr;
}

// Loops because one importer can hold several records for the same module. No reference is given
// back: this runs while the module is being destroyed, so its count no longer matters.
void DropImportsNaming(Module* importer, Module* module) {
  while (SubModule* import = FindImport(importer, module)) importer->modules.Delete(import);
}

// The application imports too, though it is not in its own list of modules.
void DropImportsOf(Module* module) {
  Application* app = module->application;
  if (!app) return;
  DropImportsNaming(app, module);
  for (auto* other = static_cast<Module*>(app->allModules.first); other; other = other->next)
    DropImportsNaming(other, module);
}

// Last first, so that a module goes before the modules it was built on.
void ReleaseImports(Module* module) {
  // The last record is read afresh each round, because releasing a module can run other
  // destructors that change import lists.
  while (auto* import = static_cast<SubModule*>(module->modules.last)) {
    Module* imported = import->module;
    // The record goes before the reference. If that was the last reference, the imported module's
    // destructor searches the import lists for records naming it, and would otherwise delete this
    // one while it is in use here.
    module->modules.Delete(import);
    oInstance_DecRef(imported);
  }
}

// A normal class with live instances outlives its module; the last of its
// instances unregisters it.
void ReleaseClasses(Module* module) {
  while (auto* cls = static_cast<Class*>(module->classes.first)) {
    if (cls->nameSpace) DeleteLinkTo(&cls->nameSpace->classes, cls->name, cls);
    // The name space may be part of the module being destroyed, so a class that lives on must not
    // keep pointing to it or to the module.
    cls->nameSpace = nullptr;
    cls->module = nullptr;
    module->classes.Remove(cls);
    // A normal class with a count of 3 stays, detached; with a count of 0 it is unregistered now.
    // Classes of other types are unregistered whatever their count.
    if (!cls->count || cls->type != normalClass) oClass_Unregister(cls);
  }
}

void ReleaseDefines(Module* module) {
  while (auto* define = static_cast<DefinedExpression*>(module->defines.first)) {
    // The link's key points into define->name, so the link has to leave the tree before the name
    // is freed.
    if (define->nameSpace) DeleteLinkTo(&define->nameSpace->defines, define);
    oSystem_Delete(define->name);
    oSystem_Delete(define->value);
    module->defines.Delete(define);
  }
}

void ReleaseFunctions(Module* module) {
  while (auto* function = static_cast<GlobalFunction*>(module->functions.first)) {
    // As with defines, the key lies inside function->name, so the link goes first. The function
    // pointer itself is not owned and is left alone.
    if (function->nameSpace) DeleteLinkTo(&function->nameSpace->functions, function);
    oSystem_Delete(function->name);
    oSystem_Delete(function->dataTypeString);
    module->functions.Delete(function);
  }
}

// A module refused by its load entry was never listed.
bool IsListed(const sys::List& modules, const Module* module) {
  // The sole module in a list has neither neighbour, so the list's first entry is compared as
  // well.
  return module->prev || module->next || modules.first == module;
}

HMODULE FindExecutableModule(const char* name) {
  // GetModuleHandleA finds modules already in the process without loading them or adding a
  // reference, so the handle is not to be freed.
  if (HMODULE handle = GetModuleHandleA(name)) return handle;
  char withExtension[sys::MAX_LOCATION];
  size_t length = strlen(name);
  // sizeof(".exe") is 5 and counts the terminator: "tool" needs 9 bytes. A name too long for the
  // buffer counts as not found.
  if (length + sizeof(".exe") > sizeof(withExtension)) return nullptr;
  memcpy(withExtension, name, length);
  memcpy(withExtension + length, ".exe", sizeof(".exe"));
  return GetModuleHandleA(withExtension);
}

}  // namespace

// Either runtime name can be answered by the other's module here, so the returned module's name
// may differ from `name`.
Module* oModule_Load(Module* fromModule, const char* name, AccessMode importAccess) {
  return LoadModule(fromModule, name, importAccess, true);
}

// Matches the exact name and adds no companion. Even "ovrinCOM" is looked for in a library when it
// is not loaded.
Module* oModule_LoadStrict(Module* fromModule, const char* name, AccessMode importAccess) {
  return LoadModule(fromModule, name, importAccess, false);
}

Module* oModule_LoadStatic(Module* fromModule, const char* name, AccessMode importAccess,
                           ModuleEntry load, ModuleEntry unload) {
  if (!fromModule || !fromModule->application || !name) return nullptr;
  // If a module of this name is already loaded, it is imported as it is, and the `load` and
  // `unload` passed in are not used.
  Module* module = FindLoaded(fromModule->application, name);
  if (!module) module = CreateModule(fromModule, name, nullptr, load, unload);
  if (!module) return nullptr;
  RecordImport(fromModule, module, importAccess);
  return module;
}

// Takes back one import, which destroys the module if that held its last reference. A module that
// `fromModule` does not import is left untouched.
void oModule_Unload(Module* fromModule, Module* module) {
  if (!fromModule || !module) return;
  SubModule* import = FindImport(fromModule, module);
  if (!import) return;
  // Deleted before the reference is dropped, since the module's destructor goes through the
  // importers' lists itself.
  fromModule->modules.Delete(import);
  oInstance_DecRef(module);
}

bool ModuleConstructor(void* instance) {
  Module* module = static_cast<Module*>(instance);
  InitNameSpace(&module->privateNameSpace);
  InitNameSpace(&module->publicNameSpace);
  return true;
}

// The order matters. Importers forget the module first, and its unload entry runs while its
// imports, registrations and name spaces still exist. The registrations then leave the name-space
// trees before those are freed. The library goes last, because the unload entry and other code
// used on the way may lie in it.
void ModuleDestructor(void* instance) {
  Module* module = static_cast<Module*>(instance);
  Application* app = module->application;
  DropImportsOf(module);
  if (module->Unload) module->Unload(module);
  ReleaseImports(module);
  ReleaseClasses(module);
  ReleaseDefines(module);
  ReleaseFunctions(module);
  oSystem_Delete(module->name);
  module->name = nullptr;
  FreeNameSpace(&module->privateNameSpace);
  FreeNameSpace(&module->publicNameSpace);
  // The application is its own `application` and is not in its own list, so it frees the system
  // name space instead of removing itself.
  if (module == app)
    FreeNameSpace(&app->systemNameSpace);
  else if (app && IsListed(app->allModules, module))
    app->allModules.Remove(module);
  ReleaseLibrary(module->library);
  module->library = nullptr;
}

void ApplicationDestructor(void* instance) {
  Application* app = static_cast<Application*>(instance);
  // argv is freed together with parsedCommand; without a parsed command it is left as it is.
  if (!app->parsedCommand) return;
  oSystem_Delete(app->parsedCommand);
  oSystem_Delete(app->argv);
  app->parsedCommand = nullptr;
  app->argv = nullptr;
}

bool LocateModule(const char* name, char* fileName) {
  if (!fileName) return false;
  // A null or empty name asks for the executable of the running process.
  HMODULE handle = name && *name ? FindExecutableModule(name) : GetModuleHandleA(nullptr);
  if (!handle) return false;
  // The buffer must hold sys::MAX_LOCATION characters. A longer path is cut to fit and still
  // reported as found.
  DWORD length = GetModuleFileNameA(handle, fileName, sys::MAX_LOCATION);
  if (!length) return false;
  // Older systems leave a name that fills the buffer unterminated.
  if (length >= DWORD(sys::MAX_LOCATION)) fileName[sys::MAX_LOCATION - 1] = 0;
  return true;
}

// ---- Enumeration values ----

namespace {

// The value table of an enumeration class, or null for any other class.
EnumClassData* EnumerationOf(Class* cls) {
  // An enumeration class whose data is absent or too small for the table also gives null, so
  // callers test the result.
  return cls && cls->type == enumClass ? EnumDataOf(cls) : nullptr;
}

bool HasValue(const EnumClassData* values, const char* name) {
  for (auto* value = static_cast<sys::NamedLink*>(values->values.first); value; value = value->next)
    if (value->name && !strcmp(value->name, name)) return true;
  return false;
}

void AppendValue(EnumClassData* values, const char* name, int value) {
  sys::NamedLink* entry = NewRecord<sys::NamedLink>();
  entry->name = sys::CopyString(name);
  // The number is stored in the pointer field itself, so there is nothing to free. Going through
  // intptr_t keeps the sign of negative values where pointers are wider than int.
  entry->data = reinterpret_cast<void*>(intptr_t(value));
  values->values.Add(entry);
  // `largest` only rises: if it is 5, adding 2 leaves it at 5, and the next automatic value is 6.
  if (value > values->largest) values->largest = value;
}

}  // namespace

// A name already present keeps its first value, and the new one is dropped without notice.
void oEnum_AddFixedValue(Class* cls, const char* name, int value) {
  EnumClassData* values = EnumerationOf(cls);
  if (values && name && !HasValue(values, name)) AppendValue(values, name, value);
}

// Numbers from the largest value so far, so gaps are not filled. A class that is no enumeration, a
// null name or a name already present gives -1.
int oEnum_AddValue(Class* cls, const char* name) {
  EnumClassData* values = EnumerationOf(cls);
  if (!values || !name || HasValue(values, name)) return -1;
  int value = values->largest + 1;
  AppendValue(values, name, value);
  return value;
}

const EnumClassData* EnumValuesOf(Class* cls) { return EnumerationOf(cls); }

// One past the largest value, not the number of names: values 0, 1 and 7 give 8.
int GetEnumSize(Class* cls) {
  EnumClassData* values = EnumerationOf(cls);
  return values ? values->largest + 1 : 0;
}

// ---- Defines and global functions ----

DefinedExpression* oSystem_RegisterDefine(const char* name, const char* value, Module* module,
                                          AccessMode declMode) {
  const char* key;
  NameSpace* nameSpace = EnterRegistrationName(module, name, declMode, &key);
  // The null test comes first because `key` is set only along with a name space. A name already
  // taken there keeps its define, and the caller gets null.
  if (!nameSpace || FindLink(&nameSpace->defines, key)) return nullptr;
  DefinedExpression* define = NewRecord<DefinedExpression>();
  define->name = sys::CopyString(name);
  define->value = sys::CopyString(value);
  define->nameSpace = nameSpace;
  // AddLink does not copy the key, so it must lie in the define's own text. If the last component
  // starts at offset 4 of `name`, the key is define->name + 4.
  AddLink(&nameSpace->defines, define->name + (key - name), define);
  module->defines.Add(define);
  return define;
}

GlobalFunction* oSystem_RegisterFunction(const char* name, const char* type, void* function,
                                         Module* module, AccessMode declMode) {
  const char* key;
  NameSpace* nameSpace = EnterRegistrationName(module, name, declMode, &key);
  // Functions have their own tree, so a define of the same name does not stand in the way; another
  // function does.
  if (!nameSpace || FindLink(&nameSpace->functions, key)) return nullptr;
  GlobalFunction* registered = NewRecord<GlobalFunction>();
  registered->name = sys::CopyString(name);
  registered->function = function;
  registered->module = module;
  // Kept so that ReleaseFunctions knows which tree holds the link.
  registered->nameSpace = nameSpace;
  registered->dataTypeString = sys::CopyString(type);
  AddLink(&nameSpace->functions, registered->name + (key - name), registered);
  module->functions.Add(registered);
  return registered;
}

// The member pointer picks the tree to search. The system name space is tried first, so a define
// there hides one of the same name in the module.
DefinedExpression* oSystem_FindDefine(Module* module, const char* name) {
  return FindRegistered<DefinedExpression>(module, name, &NameSpace::defines);
}

GlobalFunction* oSystem_FindFunction(Module* module, const char* name) {
  return FindRegistered<GlobalFunction>(module, name, &NameSpace::functions);
}

// ---- Idioms for enumerations, defines and global functions ----

ClassRegistration DeclareEnum(const char* name, const EnumValueDecl* values, int count,
                              Module* module, const char* baseName, AccessMode declMode) {
  // The values are 32-bit integers in storage, whatever range the table uses.
  ClassRegistration enumeration =
      DeclareRecord<int32_t>(enumClass, name, module, baseName, declMode);
  // A refused declaration is handed back with its null class, and no values are added.
  if (!enumeration.cls) return enumeration;
  for (int i = 0; i < count; i++)
    oEnum_AddFixedValue(enumeration.cls, values[i].name, values[i].value);
  return enumeration;
}

// Results are not checked: an entry that is refused, such as a duplicate, is skipped, and the rest
// are still registered.
void RegisterDefines(Module* module, const DefineDecl* defines, int count, AccessMode declMode) {
  for (int i = 0; i < count; i++)
    oSystem_RegisterDefine(defines[i].name, defines[i].value, module, declMode);
}

void RegisterFunctions(Module* module, const FunctionDecl* functions, int count,
                       AccessMode declMode) {
  for (int i = 0; i < count; i++) {
    const FunctionDecl& decl = functions[i];
    // decl.declaration is copied as the function's type text. As with defines, a refused entry
    // does not stop the loop.
    oSystem_RegisterFunction(decl.name, decl.declaration, decl.function, module, declMode);
  }
}

}  // namespace ovrin::com
