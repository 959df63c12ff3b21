// The object runtime's interface as the executable exports it to module
// libraries: each entry carries the export name of its registered function
// (the qualified name with "::" written "__", after "__ovrinNameSpace__";
// methods further after "__ovrinMethod_") and calls that function with the
// object first, as a registered method body takes it.
#include "com/dataTypes.h"
#include "com/instance.h"
#include "com/memory.h"

using namespace ovrin;
using namespace ovrin::com;

// Each wrapper below repeats the parameter list of one runtime function, hands every argument on
// unchanged and in the same order, and gives back its result if it has one. The wrappers hold no
// state, so lifetimes, reference counts and call order are those of the functions behind them. C
// linkage keeps C++ name mangling off the exported names, which lets a library look them up by
// plain text. A changed name or parameter list here breaks libraries already built against it, and
// no compiler will say so.
#define OVRIN_EXPORT extern "C" __declspec(dllexport)

// ---- Memory guard and allocation ----

OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__MemoryGuard_PushLoc(const char* location) {
  // The text is not copied here; the pointer received is the pointer handed on.
  MemoryGuard_PushLoc(location);
}
// Takes no location, so a caller cannot say which one it means; pushes and pops are matched by the
// order of calls alone.
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__MemoryGuard_PopLoc() { MemoryGuard_PopLoc(); }
// The allocation runs inside the executable. A library that gives the block back through the
// exported oSystem_Delete keeps both ends in one allocator, whatever C runtime it was linked with.
OVRIN_EXPORT void* __ovrinNameSpace__ovrin__com__oSystem_New(uint size) {
  return oSystem_New(size);
}
// Shares its signature with oSystem_New, so a forward to the wrong one of the two would still
// compile.
OVRIN_EXPORT void* __ovrinNameSpace__ovrin__com__oSystem_New0(uint size) {
  return oSystem_New0(size);
}
// The result has to be returned: memory is a copy of the caller's pointer, so the wrapper cannot
// update the caller's own variable if the block has moved.
OVRIN_EXPORT void* __ovrinNameSpace__ovrin__com__oSystem_Renew(void* memory, uint size) {
  return oSystem_Renew(memory, size);
}
OVRIN_EXPORT void* __ovrinNameSpace__ovrin__com__oSystem_Renew0(void* memory, uint size) {
  return oSystem_Renew0(memory, size);
}
// The caller's pointer is passed by value and keeps its old address afterwards.
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oSystem_Delete(void* memory) {
  oSystem_Delete(memory);
}

// ---- Class registry ----

OVRIN_EXPORT Class* __ovrinNameSpace__ovrin__com__oSystem_RegisterClass(
    ClassType type, const char* name, const char* baseName, int size, int sizeClass,
    bool (*constructor)(void*), void (*destructor)(void*), Module* module, AccessMode declMode,
    AccessMode inheritanceAccess) {
  // The constructor and destructor pointers lead into the calling library's code, so they hold
  // good only while that library stays loaded. Their shapes are those of Construct and Destruct in
  // demo/Spheres.h. The neighbouring pairs name and baseName, size and sizeClass have matching
  // types, so a swap would go unnoticed.
  return oSystem_RegisterClass(type, name, baseName, size, sizeClass, constructor, destructor,
                               module, declMode, inheritanceAccess);
}
OVRIN_EXPORT Class* __ovrinNameSpace__ovrin__com__oSystem_FindClass(Module* module,
                                                                    const char* name) {
  // The module comes first here, while the member, method and property lookups below take it after
  // the name.
  return oSystem_FindClass(module, name);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oClass_Unregister(Class* cls) {
  oClass_Unregister(cls);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oClass_Resize(Class* cls, int newSize) {
  oClass_Resize(cls, newSize);
}
// Both arguments are Class pointers; swapping them would compile and ask the reverse question.
OVRIN_EXPORT bool __ovrinNameSpace__ovrin__com__oClass_IsDerived(Class* cls, Class* from) {
  return oClass_IsDerived(cls, from);
}

// ---- Methods ----

OVRIN_EXPORT Method* __ovrinNameSpace__ovrin__com__oClass_AddMethod(Class* cls, const char* name,
                                                                    const char* type,
                                                                    void* function,
                                                                    AccessMode declMode) {
  // The function travels as a bare address, so the compiler cannot check it against the text in
  // type. The two must be kept in step where the method is registered.
  return oClass_AddMethod(cls, name, type, function, declMode);
}
// Has the same parameters and result as oClass_AddMethod; only the name called in the body
// separates a virtual method from a plain one.
OVRIN_EXPORT Method* __ovrinNameSpace__ovrin__com__oClass_AddVirtualMethod(
    Class* cls, const char* name, const char* type, void* function, AccessMode declMode) {
  return oClass_AddVirtualMethod(cls, name, type, function, declMode);
}
OVRIN_EXPORT Method* __ovrinNameSpace__ovrin__com__oClass_FindMethod(Class* cls, const char* name,
                                                                     Module* module) {
  return oClass_FindMethod(cls, name, module);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oInstance_SetMethod(Instance* instance,
                                                                    const char* name,
                                                                    void* function) {
  // Acts on one instance, where the entries above take a class. It returns nothing, so the caller
  // gets no direct word on whether the name was found.
  oInstance_SetMethod(instance, name, function);
}

// ---- Instances ----

OVRIN_EXPORT void* __ovrinNameSpace__ovrin__com__oInstance_New(Class* cls) {
  // The result is untyped and the caller casts it to the class it asked for, as Input in
  // fuzz/archive.cpp does with its TempFile before taking a reference.
  return oInstance_New(cls);
}
// Takes the address of the caller's pointer because the object may move, and the new address has
// to get back to the caller. WinMain passes the address of its application variable for this
// reason. Copies of the old pointer kept elsewhere are unknown to this call.
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oInstance_Evolve(Instance** instancePtr,
                                                                 Class* cls) {
  oInstance_Evolve(instancePtr, cls);
}
// Delete, IncRef and DecRef have one signature between them, so the compiler cannot tell a
// mistaken forward among the three.
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oInstance_Delete(Instance* instance) {
  oInstance_Delete(instance);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oInstance_IncRef(Instance* instance) {
  oInstance_IncRef(instance);
}
// Balances a reference taken earlier. In fuzz/archive.cpp, Input takes one on a new file and Add
// gives it back once the file has been added.
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oInstance_DecRef(Instance* instance) {
  oInstance_DecRef(instance);
}
OVRIN_EXPORT bool __ovrinNameSpace__ovrin__com__oInstance_IsDerived(Instance* instance,
                                                                    Class* from) {
  return oInstance_IsDerived(instance, from);
}

// ---- Members and properties ----

OVRIN_EXPORT DataMember* __ovrinNameSpace__ovrin__com__oClass_AddDataMember(
    Class* cls, const char* name, const char* type, int size, int alignment, AccessMode declMode) {
  // No offset is passed, only size and alignment, so the order of registration matters. Test3D
  // shows the arithmetic past its base: a pointer and two doubles end at 24, three four-byte
  // fields end at 36, and the next double, aligned to 8, lands at 40, as demo/Spheres.h asserts.
  return oClass_AddDataMember(cls, name, type, size, alignment, declMode);
}
OVRIN_EXPORT DataMember* __ovrinNameSpace__ovrin__com__oMember_AddDataMember(
    DataMember* member, const char* name, const char* type, int size, int alignment,
    AccessMode declMode) {
  // The parent is itself a member here, which is how members come to nest.
  return oMember_AddDataMember(member, name, type, size, alignment, declMode);
}
// Names no owner. The new member is attached afterwards by passing it to oMember_AddMember or
// oClass_AddMember.
OVRIN_EXPORT DataMember* __ovrinNameSpace__ovrin__com__oMember_New(DataMemberType type,
                                                                   AccessMode declMode) {
  return oMember_New(type, declMode);
}
OVRIN_EXPORT bool __ovrinNameSpace__ovrin__com__oMember_AddMember(DataMember* member,
                                                                  DataMember* nested) {
  // The outer member goes first; both have the same type, so a swap would nest them the wrong way
  // round without a compile error.
  return oMember_AddMember(member, nested);
}
OVRIN_EXPORT bool __ovrinNameSpace__ovrin__com__oClass_AddMember(Class* cls, DataMember* member) {
  return oClass_AddMember(cls, member);
}
OVRIN_EXPORT BitMember* __ovrinNameSpace__ovrin__com__oClass_AddBitMember(
    Class* cls, const char* name, const char* type, int bitSize, int bitPos, AccessMode declMode) {
  // Size comes before position, both as plain int: three bits at position 5 are passed as 3, 5.
  return oClass_AddBitMember(cls, name, type, bitSize, bitPos, declMode);
}
OVRIN_EXPORT DataMember* __ovrinNameSpace__ovrin__com__oClass_FindDataMember(
    Class* cls, const char* name, Module* module, DataMember** subMemberStack,
    int* subMemberStackPos) {
  // The stack array and its counter belong to the caller. No length goes with the array, so it
  // must be deep enough for the nesting before the call is made.
  return oClass_FindDataMember(cls, name, module, subMemberStack, subMemberStackPos);
}
OVRIN_EXPORT DataMember* __ovrinNameSpace__ovrin__com__oClass_FindDataMemberAndOffset(
    Class* cls, const char* name, uint* offset, Module* module, DataMember** subMemberStack,
    int* subMemberStackPos) {
  // The member is the return value, so the offset comes back through a pointer.
  return oClass_FindDataMemberAndOffset(cls, name, offset, module, subMemberStack,
                                        subMemberStackPos);
}
OVRIN_EXPORT DataMember* __ovrinNameSpace__ovrin__com__oClass_FindDataMemberAndId(
    Class* cls, const char* name, int* id, Module* module, DataMember** subMemberStack,
    int* subMemberStackPos) {
  return oClass_FindDataMemberAndId(cls, name, id, module, subMemberStack, subMemberStackPos);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oClass_FindNextMember(
    Class* cls, Class** curClass, DataMember** curMember, DataMember** subMemberStack,
    int* subMemberStackPos) {
  // The place in the walk lives wholly in the caller's variables: current class, current member,
  // stack and counter. The same ones must be passed untouched from call to call. Nothing is
  // remembered here, so walks with separate variables do not meet in this wrapper.
  oClass_FindNextMember(cls, curClass, curMember, subMemberStack, subMemberStackPos);
}
OVRIN_EXPORT Property* __ovrinNameSpace__ovrin__com__oClass_AddProperty(Class* cls,
                                                                        const char* name,
                                                                        const char* type,
                                                                        void* setter, void* getter,
                                                                        AccessMode declMode) {
  // The setter comes before the getter. Both are bare addresses, so exchanging them would compile
  // and surface only when the property is used.
  return oClass_AddProperty(cls, name, type, setter, getter, declMode);
}
OVRIN_EXPORT Property* __ovrinNameSpace__ovrin__com__oClass_FindProperty(Class* cls,
                                                                         const char* name,
                                                                         Module* module) {
  return oClass_FindProperty(cls, name, module);
}
OVRIN_EXPORT ClassProperty* __ovrinNameSpace__ovrin__com__oClass_AddClassProperty(
    Class* cls, const char* name, const char* type, ClassPropertySetter setter,
    ClassPropertyGetter getter) {
  // Setter first again, but with typed function pointers, so the compiler does check these two.
  return oClass_AddClassProperty(cls, name, type, setter, getter);
}
OVRIN_EXPORT ClassProperty* __ovrinNameSpace__ovrin__com__oClass_FindClassProperty(
    Class* cls, const char* name) {
  return oClass_FindClassProperty(cls, name);
}
// The int returned is the value itself, which leaves no separate sign for a name that was not
// found.
OVRIN_EXPORT int __ovrinNameSpace__ovrin__com__oClass_GetProperty(Class* cls, const char* name) {
  return oClass_GetProperty(cls, name);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oClass_SetProperty(Class* cls, const char* name,
                                                                   int value) {
  oClass_SetProperty(cls, name, value);
}

// ---- Modules, enumeration values, defines and functions ----

OVRIN_EXPORT Module* __ovrinNameSpace__ovrin__com__oModule_Load(Module* fromModule,
                                                                const char* name,
                                                                AccessMode importAccess) {
  // fromModule is the importer, not the module being loaded; WinMain passes the application in
  // that place in its own call to oModule_LoadStatic.
  return oModule_Load(fromModule, name, importAccess);
}
OVRIN_EXPORT Module* __ovrinNameSpace__ovrin__com__oModule_LoadStrict(Module* fromModule,
                                                                      const char* name,
                                                                      AccessMode importAccess) {
  return oModule_LoadStrict(fromModule, name, importAccess);
}
OVRIN_EXPORT Module* __ovrinNameSpace__ovrin__com__oModule_LoadStatic(
    Module* fromModule, const char* name, AccessMode importAccess, ModuleEntry load,
    ModuleEntry unload) {
  // The two entry routines share a type, so their order counts: load first, then unload, as
  // WinMain passes LoadModule_ovrin and UnloadModule_ovrin.
  return oModule_LoadStatic(fromModule, name, importAccess, load, unload);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oModule_Unload(Module* fromModule,
                                                               Module* module) {
  // The importer comes first and the module to let go second, both of the same pointer type.
  oModule_Unload(fromModule, module);
}
// The caller chooses the number here, so nothing is returned; oEnum_AddValue takes only a name and
// returns an int.
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oEnum_AddFixedValue(Class* cls, const char* name,
                                                                    int value) {
  oEnum_AddFixedValue(cls, name, value);
}
OVRIN_EXPORT int __ovrinNameSpace__ovrin__com__oEnum_AddValue(Class* cls, const char* name) {
  return oEnum_AddValue(cls, name);
}
OVRIN_EXPORT DefinedExpression* __ovrinNameSpace__ovrin__com__oSystem_RegisterDefine(
    const char* name, const char* value, Module* module, AccessMode declMode) {
  // Both name and value are text, and the name comes first.
  return oSystem_RegisterDefine(name, value, module, declMode);
}
OVRIN_EXPORT GlobalFunction* __ovrinNameSpace__ovrin__com__oSystem_RegisterFunction(
    const char* name, const char* type, void* function, Module* module, AccessMode declMode) {
  return oSystem_RegisterFunction(name, type, function, module, declMode);
}
OVRIN_EXPORT DefinedExpression* __ovrinNameSpace__ovrin__com__oSystem_FindDefine(
    Module* module, const char* name) {
  // Registration takes the name first and the module later; the lookups turn that round.
  return oSystem_FindDefine(module, name);
}
OVRIN_EXPORT GlobalFunction* __ovrinNameSpace__ovrin__com__oSystem_FindFunction(
    Module* module, const char* name) {
  return oSystem_FindFunction(module, name);
}

// ---- Watchers ----

OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oInstance_FireSelfWatchers(Instance* instance,
                                                                           Property* property) {
  // Forwards to the self watchers, which have a callback type of their own. The next entry has the
  // same signature, so mixing up the two would compile.
  oInstance_FireSelfWatchers(instance, property);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oInstance_FireWatchers(Instance* instance,
                                                                       Property* property) {
  oInstance_FireWatchers(instance, property);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oProperty_Watchable(Property* property) {
  oProperty_Watchable(property);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oClass_DestructionWatchable(Class* cls) {
  oClass_DestructionWatchable(cls);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oProperty_SelfWatch(Class* cls, const char* name,
                                                                    SelfWatcherCallback callback) {
  // Names a class and a property by text rather than an instance. The callback is library code and
  // must stay loaded for as long as it can be called.
  oProperty_SelfWatch(cls, name, callback);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oInstance_Watch(void* instance, Property* property,
                                                                void* object,
                                                                WatcherCallback callback) {
  // The instance and the object are both untyped with the property between them, so a swap goes
  // unnoticed. The same three, in this order, are what oInstance_StopWatching takes.
  oInstance_Watch(instance, property, object, callback);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oInstance_WatchDestruction(
    Instance* instance, void* object, WatcherCallback callback) {
  oInstance_WatchDestruction(instance, object, callback);
}
OVRIN_EXPORT void __ovrinNameSpace__ovrin__com__oInstance_StopWatching(Instance* instance,
                                                                       Property* property,
                                                                       void* object) {
  // No callback is passed, so a caller cannot single out one of several callbacks set for the same
  // three.
  oInstance_StopWatching(instance, property, object);
}

// ---- Designer hooks and start-up ----

OVRIN_EXPORT Class* __ovrinNameSpace__ovrin__com__oClass_GetDesigner(Class* cls) {
  return oClass_GetDesigner(cls);
}
OVRIN_EXPORT Class* __ovrinNameSpace__ovrin__com__oInstance_GetDesigner(Instance* instance) {
  return oInstance_GetDesigner(instance);
}
// The four underscores after com are the written form of "::" followed by the two that begin the
// function's own name. WinMain makes the same call with true, 0 and a null argv, and ends by
// releasing the application it got.
OVRIN_EXPORT Application* __ovrinNameSpace__ovrin__com____ovrin_COM_Initialize(bool guiApp,
                                                                                int argc,
                                                                                char* argv[]) {
  return __ovrin_COM_Initialize(guiApp, argc, argv);
}

// ---- Channels ----

OVRIN_EXPORT void __ovrinMethod___ovrinNameSpace__ovrin__com__IOChannel_Serialize(
    IOChannel* channel, Class* type, const void* value) {
  // The object arrives as an ordinary first argument and is dereferenced for the method call, so
  // the channel must not be null. The value is untyped; type has to describe what it points at.
  channel->Serialize(type, value);
}
OVRIN_EXPORT void __ovrinMethod___ovrinNameSpace__ovrin__com__IOChannel_Unserialize(
    IOChannel* channel, Class* type, void* address) {
  // The address is not const, unlike the value in Serialize, because the result is written there;
  // the caller provides storage fit for the type.
  channel->Unserialize(type, address);
}
OVRIN_EXPORT void __ovrinMethod___ovrinNameSpace__ovrin__com__IOChannel_Put(IOChannel* channel,
                                                                            Class* type,
                                                                            const void* value) {
  channel->Put(type, value);
}
OVRIN_EXPORT void __ovrinMethod___ovrinNameSpace__ovrin__com__IOChannel_Get(IOChannel* channel,
                                                                            Class* type,
                                                                            void* address) {
  channel->Get(type, address);
}
OVRIN_EXPORT void __ovrinMethod___ovrinNameSpace__ovrin__com__SerialBuffer_Free(
    SerialBuffer* buffer) {
  // A null buffer is passed over here, whereas the four channel entries above need a real object.
  if (buffer) buffer->Free();
}
