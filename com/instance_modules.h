// Modules and what they own besides classes: loading and unloading modules
// (built in, linked statically, or from libraries), enumeration values,
// defines (named texts) and global functions.
//
// Every load is an import of the loading module and one reference on the
// loaded one, so a module goes away when the last module importing it lets go.
#pragma once

#include "com/instance.h"

namespace ovrin::com {

// ---- Modules ----

// Loads a module by name, reusing a loaded one. A name that no loaded module
// has is loaded from the library of that name (".dll" added when the name has
// no extension), which must export "__ovrinDll_Load@4" and may export
// "__ovrinDll_Unload@4". The runtime's own module answers to both "ovrin" and
// "ovrinCOM"; asking for either imports the other as well where the pair is not
// complete. Null when nothing could be loaded; nothing is left behind then.
Module* oModule_Load(Module* fromModule, const char* name, AccessMode importAccess);
// The same without the runtime module's two names: every name is a library.
Module* oModule_LoadStrict(Module* fromModule, const char* name, AccessMode importAccess);
// A module linked into the program, loaded through the given entries (the
// unload entry may be null).
Module* oModule_LoadStatic(Module* fromModule, const char* name, AccessMode importAccess,
                           ModuleEntry load, ModuleEntry unload);
// Drops one import of `module` by `fromModule`; the last one unloads it.
void oModule_Unload(Module* fromModule, Module* module);

// The runtime's own load and unload entries: they register and unregister
// every source file of the runtime. Defined with the start-up of the runtime.
bool __stdcall LoadModule_ovrin(Module* module);
bool __stdcall UnloadModule_ovrin(Module* module);

// The constructor and destructor registered with "ovrin::com::Module", and the
// destructor registered with "ovrin::com::Application". The methods
// Module::Load and Module::Unload are oModule_Load and oModule_Unload, which
// already take the module first.
bool ModuleConstructor(void* instance);
void ModuleDestructor(void* instance);
void ApplicationDestructor(void* instance);

// Writes the file name of the loaded module called `name` (or `name` followed
// by ".exe"; the executable itself for an empty or null name) into the
// caller's MAX_LOCATION-byte buffer. False when no such module is loaded.
bool LocateModule(const char* name, char* fileName);

// ---- Enumeration values ----

// Ignored for a class that is not an enumeration and for a name it already has.
void oEnum_AddFixedValue(Class* cls, const char* name, int value);
// Gives the name the value after the largest so far and returns it; -1 for a
// class that is not an enumeration or a name it already has.
int oEnum_AddValue(Class* cls, const char* name);
// The getter of the class property "enumSize" of "enum": the largest value plus one.
int GetEnumSize(Class* cls);

// ---- Defines and global functions ----

// Both live in the name space chosen by the declaration mode, like classes.
// A qualified name creates its name spaces, except with staticAccess, where
// the whole name is one key in the module's private name space. Null for a
// name ending in a separator or already registered there.
DefinedExpression* oSystem_RegisterDefine(const char* name, const char* value, Module* module,
                                          AccessMode declMode);
GlobalFunction* oSystem_RegisterFunction(const char* name, const char* type, void* function,
                                         Module* module, AccessMode declMode);
// Searched as classes are: the system name space, then what `module` sees.
DefinedExpression* oSystem_FindDefine(Module* module, const char* name);
GlobalFunction* oSystem_FindFunction(Module* module, const char* name);

}  // namespace ovrin::com

// Registers the functions of this section with their declaration texts.
void RegisterModule_instance_modules(ovrin::com::Module* module);
void UnregisterModule_instance_modules(ovrin::com::Module* module);
