// The object runtime: class records and their registry, methods and virtual
// slots, instances and their reference counts, data members, properties and
// the watchers that observe them, the modules and the application that own
// the registrations, enumeration values, defines and global functions, the
// runtime's start-up and the hooks of a visual designer.
//
// Every load of a module is an import of the loading module and one reference
// on the loaded one, so a module goes away when the last module importing it
// lets go.
//
// A class describes its fields by name so that generic code (comparison, text
// forms, serialisation, the form designer) can walk any type; properties are
// named accessors whose setters tell watchers about every change.
//
// Every record here is registered with the runtime itself and shared with
// modules loaded from libraries, so each one is a plain struct of 32-bit
// fields in its registered order.
#pragma once

#include <cstddef>

#include "com/forward.h"
#include "com/ovrin.h"
#include "sys/BinaryTree.h"
#include "sys/List.h"

// A registered record extends the instance header the way its registered class
// does; the compiler lays a derived struct out exactly so, though the standard
// only promises offsetof for single-level records and warns on the others.
// Each record states its layout in one assertion that may name any field:
//
//   OVRIN_ASSERT_LAYOUT(sizeof(TempFile) == 44 && offsetof(TempFile, buffer) == 20,
//                       "TempFile is File plus six 32-bit members in registered order");
#define OVRIN_ASSERT_LAYOUT(condition, message)               \
  _Pragma("GCC diagnostic push")                              \
  _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")    \
  static_assert(condition, message);                          \
  _Pragma("GCC diagnostic pop")

namespace ovrin::com {

enum ClassType : int32_t {
  normalClass = 0,  // reference-counted instances with a header
  structClass = 1,  // plain records, embedded by value
  bitClass = 2,     // bit fields packed in one integer
  unitClass = 3,    // a number with a unit
  enumClass = 4,    // named integer values
  noHeadClass = 5,  // heap records without the instance header
  unionClass = 6,
  systemClass = 1000  // the built-in types and the root classes
};

enum AccessMode : int32_t {
  defaultAccess = 0,
  publicAccess = 1,
  privateAccess = 2,
  staticAccess = 3,
  baseSystemAccess = 4
};

enum ImportType : int32_t {
  normalImport = 0,
  staticImport = 1,
  remoteImport = 2,
  preDeclImport = 3,
  comCheckImport = 4
};

enum MethodType : int32_t { normalMethod = 0, virtualMethod = 1 };

enum DataMemberType : int32_t { normalMember = 0, unionMember = 1, structMember = 2 };

// A qualifier of class, define and function names ("ovrin", "com"...). The
// first five fields make it a node of its parent's `nameSpaces` tree.
struct NameSpace {
  char* name;  // owned; the node's key
  NameSpace* btParent;
  NameSpace* left;
  NameSpace* right;
  int depth;
  NameSpace* parent;
  sys::BinaryTree nameSpaces;
  sys::BinaryTree classes;    // of BTNamedLink
  sys::BinaryTree defines;    // of BTNamedLink
  sys::BinaryTree functions;  // of BTNamedLink
};

static_assert(sizeof(NameSpace) == 88, "NameSpace is six fields and four trees");
static_assert(offsetof(NameSpace, parent) == 20 && offsetof(NameSpace, nameSpaces) == 24 &&
                  offsetof(NameSpace, classes) == 40 && offsetof(NameSpace, defines) == 56 &&
                  offsetof(NameSpace, functions) == 72,
              "NameSpace fields in registered order");

// A tree node naming a registered object. The name is the object's own.
struct BTNamedLink {
  const char* name;  // not owned; the node's key
  BTNamedLink* parent;
  BTNamedLink* left;
  BTNamedLink* right;
  int depth;
  void* data;  // the Class, DataMember, Property, DefinedExpression or GlobalFunction
};

static_assert(sizeof(BTNamedLink) == 24 && offsetof(BTNamedLink, data) == 20,
              "BTNamedLink fields in registered order");

// The run-time record of a registered type.
struct Class {
  Class* prev;  // the owning module's `classes` list
  Class* next;
  char* name;    // owned; the last component of `fullName`
  int offset;    // where this class's own data starts inside an instance
  int size;      // whole instance (or struct record) size
  void** _vTbl;  // owned
  int vTblSize;
  bool (*Constructor)(void* instance);
  void (*Destructor)(void* instance);
  int offsetClass;  // where this class's own part of `data` starts
  int sizeClass;    // base's class data plus this class's own
  Class* base;
  sys::BinaryTree methods;  // of Method, by name
  sys::BinaryTree members;  // of BTNamedLink to data and bit members
  sys::BinaryTree prop;     // of BTNamedLink to properties
  sys::List membersAndProperties;
  sys::BinaryTree classProperties;
  sys::List derivatives;  // of sys::Link, data = each directly derived Class
  int memberID;           // the next member id given out
  int startMemberID;
  ClassType type;
  Module* module;  // null once the module went away while instances lived
  NameSpace* nameSpace;
  char* dataTypeString;  // owned
  void* dataType;        // never set by the runtime
  int defaultAlignment;
  void (*Initialize)(Module* module);  // run and cleared before the first construction
  int memberOffset;
  sys::List selfWatchers;
  char* designerClass;
  bool32 noExpansion;
  char* defaultProperty;
  int numVirtualMethods;
  int count;  // live instances of this class and of its derivatives
  bool32 isRemote;
  bool32 internalDecl;  // a placeholder for a base named before its registration
  void* data;           // owned; `sizeClass` bytes
  bool32 computeSize;
  int structAlignment;
  int destructionWatchOffset;
  bool32 fixed;
  sys::List delayedCPValues;
  AccessMode inheritanceAccess;
  char* fullName;  // owned
  void* symbol;
  sys::List conversions;
};

static_assert(sizeof(Class) == 312, "Class is the registered 32-bit layout");
static_assert(offsetof(Class, methods) == 48 && offsetof(Class, membersAndProperties) == 96 &&
                  offsetof(Class, derivatives) == 132 && offsetof(Class, memberID) == 152 &&
                  offsetof(Class, selfWatchers) == 192 && offsetof(Class, count) == 228 &&
                  offsetof(Class, data) == 240 && offsetof(Class, delayedCPValues) == 260 &&
                  offsetof(Class, inheritanceAccess) == 280 && offsetof(Class, conversions) == 292,
              "Class fields in registered order");

// The header of every normal-class object; each class's data follows at
// that class's `offset`.
struct Instance {
  void** _vTbl;  // the class's table, or the instance's own copy
  Class* _class;
  int _refCount;
};

static_assert(sizeof(Instance) == 12, "the instance header is three pointer-size fields");

// The entry points of a module: one pointer argument, standard calling convention.
using ModuleEntry = bool(__stdcall*)(Module* module);

// A unit of registration: the runtime, the program, or a library.
struct Module : Instance {
  Application* application;
  sys::List classes;    // of Class
  sys::List defines;    // of DefinedExpression
  sys::List functions;  // of GlobalFunction
  sys::List modules;    // of SubModule, in import order
  Module* prev;         // the application's `allModules` list
  Module* next;
  char* name;  // owned
  void* library;
  ModuleEntry Unload;
  ImportType importType;
  NameSpace privateNameSpace;
  NameSpace publicNameSpace;
};

// Where a module's prev/next lie: the link offset of the application's `allModules`.
constexpr uint moduleListOffset = 96;

static_assert(sizeof(Module) == 296, "Module is the header plus its registered members");
OVRIN_ASSERT_LAYOUT(offsetof(Module, application) == 12 && offsetof(Module, modules) == 76 &&
                        offsetof(Module, prev) == moduleListOffset &&
                        offsetof(Module, importType) == 116 &&
                        offsetof(Module, privateNameSpace) == 120 &&
                        offsetof(Module, publicNameSpace) == 208,
                    "Module members in registered order");

// The first module, and the one object that holds every other.
struct Application : Module {
  int argc;
  char** argv;  // 512 pointers into parsedCommand
  int exitCode;
  bool32 isGUIApp;
  sys::List allModules;  // of Module, through their prev/next
  char* parsedCommand;   // owned
  NameSpace systemNameSpace;
};

static_assert(sizeof(Application) == 424, "Application is Module plus its registered members");
OVRIN_ASSERT_LAYOUT(offsetof(Application, allModules) == 312 &&
                        offsetof(Application, systemNameSpace) == 336,
                    "Application members in registered order");

// One import of a module.
struct SubModule {
  SubModule* prev;
  SubModule* next;
  Module* module;
  AccessMode importMode;
};

static_assert(sizeof(SubModule) == 16, "SubModule is four 32-bit fields");

// The class data of every enumeration.
struct EnumClassData {
  sys::List values;  // of sys::NamedLink {name owned, data = the value}
  int largest;
};

static_assert(sizeof(EnumClassData) == 24, "EnumClassData is a list and an int");

struct DefinedExpression {
  DefinedExpression* prev;
  DefinedExpression* next;
  char* name;   // owned, qualified
  char* value;  // owned
  NameSpace* nameSpace;
};

static_assert(sizeof(DefinedExpression) == 20, "DefinedExpression is five 32-bit fields");

struct GlobalFunction {
  GlobalFunction* prev;
  GlobalFunction* next;
  char* name;  // owned, qualified
  void* function;
  Module* module;
  NameSpace* nameSpace;
  char* dataTypeString;  // owned
  void* dataType;
  void* symbol;
};

static_assert(sizeof(GlobalFunction) == 36, "GlobalFunction is nine 32-bit fields");

// A registered method. The first five fields make it a node of its class's
// `methods` tree.
struct Method {
  char* name;  // owned; the node's key
  Method* parent;
  Method* left;
  Method* right;
  int depth;
  void* function;  // never null once registered
  int vid;         // slot number of a virtual method
  MethodType type;
  Class* _class;
  void* symbol;
  char* dataTypeString;  // owned; null for an override
  void* dataType;
  AccessMode memberAccess;
};

static_assert(sizeof(Method) == 52 && offsetof(Method, function) == 20 &&
                  offsetof(Method, memberAccess) == 48,
              "Method fields in registered order");

// One field of a class, or an anonymous struct or union holding fields of its
// own. Its first fields line up with Property's, so that one list holds both.
struct DataMember {
  DataMember* prev;  // the owner's membersAndProperties, or the enclosing member's `members`
  DataMember* next;
  char* name;  // owned; null for an anonymous struct or union
  bool32 isProperty;
  AccessMode memberAccess;
  int id;
  Class* _class;
  char* dataTypeString;  // owned
  Class* dataTypeClass;  // kept for tools; the runtime never sets it
  void* dataType;        // kept for tools; the runtime never sets it
  DataMemberType type;
  // From the owning class's own data (normal and no-head classes), from the
  // record's start (struct classes), or from the enclosing member.
  int offset;
  int memberID;                // struct and union members: the next id inside
  sys::List members;           // struct and union members: their members in order
  sys::BinaryTree membersAlpha;  // the same, by name (BTNamedLink)
  // A plain member's size; a struct member's running size; a union member's largest member.
  int memberOffset;
  int structAlignment;  // the largest alignment inside a struct or union member
};

static_assert(sizeof(DataMember) == 96, "DataMember is the registered 32-bit layout");
static_assert(offsetof(DataMember, isProperty) == 12 && offsetof(DataMember, type) == 40 &&
                  offsetof(DataMember, offset) == 44 && offsetof(DataMember, members) == 52 &&
                  offsetof(DataMember, membersAlpha) == 72 &&
                  offsetof(DataMember, memberOffset) == 88 &&
                  offsetof(DataMember, structAlignment) == 92,
              "DataMember fields in registered order");

// A bit field of a bit class: `size` bits from bit `pos` of the class's integer.
struct BitMember {
  BitMember* prev;
  BitMember* next;
  char* name;  // owned
  bool32 isProperty;
  AccessMode memberAccess;
  int id;
  Class* _class;
  char* dataTypeString;  // owned
  Class* dataTypeClass;
  void* dataType;
  DataMemberType type;
  int size;     // width in bits
  int pos;      // position of the lowest bit
  uint64 mask;  // `size` one-bits shifted left by `pos`
};

static_assert(offsetof(BitMember, type) == 40 && offsetof(BitMember, size) == 44 &&
                  offsetof(BitMember, pos) == 48 && offsetof(BitMember, mask) == 56 &&
                  sizeof(BitMember) == 64,
              "BitMember shares DataMember's first eleven fields; the 64-bit mask is 8-aligned");

// A named accessor pair, or (without a name) a conversion to or from the type
// named by `name`. Set takes the object and the value; Get takes the object
// and returns the value.
struct Property {
  Property* prev;
  Property* next;
  char* name;  // owned; a conversion's type text
  bool32 isProperty;
  AccessMode memberAccess;
  int id;
  Class* _class;
  char* dataTypeString;  // owned
  Class* dataTypeClass;
  void* dataType;
  void* Set;
  void* Get;
  void* IsSet;  // bool(object): whether a designer stores the value; null: always
  void* data;
  void* symbol;  // reserved
  int vid;       // reserved
  bool32 conversion;
  uint watcherOffset;  // where each instance keeps this property's watcher list
  char* category;      // grouping for property sheets
  bool32 compiled;
  bool32 selfWatchable;
  bool32 isWatchable;
};

static_assert(sizeof(Property) == 88, "Property is twenty-two 32-bit fields");
static_assert(offsetof(Property, isProperty) == offsetof(DataMember, isProperty) &&
                  offsetof(Property, memberAccess) == offsetof(DataMember, memberAccess) &&
                  offsetof(Property, id) == offsetof(DataMember, id) &&
                  offsetof(Property, Set) == 40 && offsetof(Property, data) == 52 &&
                  offsetof(Property, conversion) == 64 && offsetof(Property, watcherOffset) == 68 &&
                  offsetof(Property, isWatchable) == 84,
              "Property fields in registered order");

using ClassPropertySetter = void (*)(Class* cls, int value);
using ClassPropertyGetter = int (*)(Class* cls);

// A property of the class itself. The first five fields make it a node of
// the class's `classProperties` tree.
struct ClassProperty {
  char* name;  // owned; the node's key
  ClassProperty* parent;
  ClassProperty* left;
  ClassProperty* right;
  int depth;
  ClassPropertySetter Set;
  ClassPropertyGetter Get;
  char* dataTypeString;  // owned
  void* dataType;        // reserved
  bool32 constant;
};

static_assert(sizeof(ClassProperty) == 40 && offsetof(ClassProperty, Set) == 20 &&
                  offsetof(ClassProperty, constant) == 36,
              "ClassProperty fields in registered order");

// Any 8-byte-or-smaller value, as generic code passes values around.
struct DataValue {
  union {
    char c;
    byte uc;
    short s;
    uint16 us;
    int i;
    uint ui;
    void* p;
    float f;
    double d;
    int64 i64;
    uint64 ui64;
  };
};

static_assert(sizeof(DataValue) == 8, "DataValue is one 8-byte union");

using SelfWatcherCallback = void (*)(void* instance);
using WatcherCallback = void (*)(void* object, void* instance);

// A class's own interest in one of its properties, on every instance.
struct SelfWatcher {
  SelfWatcher* prev;  // the class's selfWatchers
  SelfWatcher* next;
  SelfWatcherCallback callback;
  Property* property;
};

// Another object's interest in one property, or in the destruction, of one instance.
struct Watcher {
  Watcher* prev;  // the instance's list
  Watcher* next;
  WatcherCallback callback;
  void* object;  // the watching object
};

static_assert(sizeof(SelfWatcher) == 16 && sizeof(Watcher) == 16,
              "watcher records are four 32-bit fields");

// ---- Class registry ----

Class* oSystem_RegisterClass(ClassType type, const char* name, const char* baseName, int size,
                             int sizeClass, bool (*constructor)(void*), void (*destructor)(void*),
                             Module* module, AccessMode declMode, AccessMode inheritanceAccess);
Class* oSystem_FindClass(Module* module, const char* name);
void oClass_Resize(Class* cls, int newSize);
void oClass_Unregister(Class* cls);
bool oClass_IsDerived(Class* cls, Class* from);

// Selects one of a name space's four trees, so that the lookups below find
// classes, defines and functions alike: FindInModule(m, "x", &NameSpace::defines, true).
using NameSpaceTree = sys::BinaryTree NameSpace::*;

// The name space a registration with `declMode` goes into.
NameSpace* ChooseNameSpace(Module* module, AccessMode declMode);
// Walks the qualifiers of `name` from `nameSpace`, creating missing ones, and
// leaves the last component in *shortName. Null for a name ending in a separator.
NameSpace* EnterQualifiers(NameSpace* nameSpace, const char* name, const char** shortName);
// Makes a zeroed name space's four trees compare strings.
void InitNameSpace(NameSpace* nameSpace);
// Frees a name space's name and, recursively, its child name spaces.
void FreeNameSpace(NameSpace* nameSpace);

BTNamedLink* FindQualifiedName(NameSpace* nameSpace, const char* name, NameSpaceTree tree);
BTNamedLink* FindInNameSpaceTree(NameSpace* nameSpace, const char* name, NameSpaceTree tree);
BTNamedLink* FindInModule(Module* module, const char* name, NameSpaceTree tree, bool searchPrivate);

// Lays the classes derived from `parent` out again after `changed` (parent
// itself or one of its bases) changed size, class data, slots or members.
void RelayoutDerivatives(Class* parent, Class* changed);

// ---- Methods and virtual slots ----

// The body of every slot registered without one: does nothing, returns true.
bool DefaultFunction();

Method* oClass_AddMethod(Class* cls, const char* name, const char* type, void* function,
                         AccessMode declMode);
Method* oClass_AddVirtualMethod(Class* cls, const char* name, const char* type, void* function,
                                AccessMode declMode);
Method* oClass_FindMethod(Class* cls, const char* name, Module* module);
// Writes the body into a table the instance owns, made on the first call;
// a table it shares (its class's, or one a skin set aside) stays as it is.
// Lock: takes the memory mutex.
void oInstance_SetMethod(Instance* instance, const char* name, void* function);
// Frees the table the instance owns, if it has one, leaving it without a
// table; a shared one stays. Deleting and evolving an instance call this.
// Lock: takes the memory mutex.
void FreeOwnTable(Instance* instance);

// ---- Instances ----

void* oInstance_New(Class* cls);
void oInstance_Evolve(Instance** instancePtr, Class* cls);
void oInstance_Delete(Instance* instance);
void oInstance_IncRef(Instance* instance);
void oInstance_DecRef(Instance* instance);
bool oInstance_IsDerived(Instance* instance, Class* from);

// ---- Data members and bit members ----

DataMember* oClass_AddDataMember(Class* cls, const char* name, const char* type, int size,
                                 int alignment, AccessMode declMode);
// An empty anonymous struct or union member, to be filled and added to a class:
//   DataMember* value = oMember_New(unionMember, publicAccess);
//   oMember_AddDataMember(value, "i", "int", 4, 4, publicAccess);
//   oMember_AddDataMember(value, "d", "double", 8, 8, publicAccess);
//   oClass_AddMember(cls, value);
DataMember* oMember_New(DataMemberType type, AccessMode declMode);
DataMember* oMember_AddDataMember(DataMember* member, const char* name, const char* type,
                                  int size, int alignment, AccessMode declMode);
bool oMember_AddMember(DataMember* member, DataMember* nested);
bool oClass_AddMember(Class* cls, DataMember* member);
// A bitPos of -1 places the field at the next free bit.
BitMember* oClass_AddBitMember(Class* cls, const char* name, const char* type, int bitSize,
                               int bitPos, AccessMode declMode);

// Lookups walk from `cls` up its bases; `module` is the asking module, which
// sees private members only of its own classes. The anonymous struct and
// union members passed through on the way are pushed on subMemberStack
// (when given) at *subMemberStackPos. The offset is added to *offset and is
// relative to the class data of the class the member was found in.
DataMember* oClass_FindDataMember(Class* cls, const char* name, Module* module,
                                  DataMember** subMemberStack, int* subMemberStackPos);
DataMember* oClass_FindDataMemberAndOffset(Class* cls, const char* name, uint* offset,
                                           Module* module, DataMember** subMemberStack,
                                           int* subMemberStackPos);
DataMember* oClass_FindDataMemberAndId(Class* cls, const char* name, int* id, Module* module,
                                       DataMember** subMemberStack, int* subMemberStackPos);

// Steps through the members and properties of a class hierarchy in declaration
// order, root-most class first. Start with *curClass and *curMember null; the
// iteration is over when *curMember comes back null. With a stack, anonymous
// structs and unions are entered (a union yields its first member only).
// The entries may be properties: test isProperty before reading further than `id`.
void oClass_FindNextMember(Class* cls, Class** curClass, DataMember** curMember,
                           DataMember** subMemberStack, int* subMemberStackPos);

// ---- Properties and class properties ----

// Without a name the property is a conversion to and from `type`.
Property* oClass_AddProperty(Class* cls, const char* name, const char* type, void* setter,
                             void* getter, AccessMode declMode);
Property* oClass_FindProperty(Class* cls, const char* name, Module* module);

ClassProperty* oClass_AddClassProperty(Class* cls, const char* name, const char* type,
                                       ClassPropertySetter setter, ClassPropertyGetter getter);
ClassProperty* oClass_FindClassProperty(Class* cls, const char* name);
int oClass_GetProperty(Class* cls, const char* name);
// A value set before its class property exists is kept and reaches the setter
// when the class property is registered (on the class or on a base).
void oClass_SetProperty(Class* cls, const char* name, int value);

// ---- Watchers ----

// Both reserve a list record in every instance, so they belong in the
// registration routine, before any instance exists.
void oProperty_Watchable(Property* property);
void oClass_DestructionWatchable(Class* cls);

// Calls `callback` with the instance whenever the named property is set on an
// instance of the class. The property may be registered later, here or on a base.
void oProperty_SelfWatch(Class* cls, const char* name, SelfWatcherCallback callback);
void oInstance_Watch(void* instance, Property* property, void* object, WatcherCallback callback);
void oInstance_WatchDestruction(Instance* instance, void* object, WatcherCallback callback);
// Without a property: every watching of the instance by `object` ends.
void oInstance_StopWatching(Instance* instance, Property* property, void* object);
void oInstance_FireSelfWatchers(Instance* instance, Property* property);
void oInstance_FireWatchers(Instance* instance, Property* property);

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
// The named values of an enumeration class in registration order; null for
// any other class.
const EnumClassData* EnumValuesOf(Class* cls);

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

// ---- Start-up ----

// The most arguments a command line is cut into.
constexpr int maxArguments = 512;

// Builds what every registration needs before any class can be instantiated:
// the application object by hand, its arguments from the process's command
// line, the root classes, the built-in types and the run-time library
// functions. argc and argv are not used (the program passes 0 and null).
Application* __ovrin_COM_Initialize(bool guiApp, int argc, char* argv[]);

// Gives the application its arguments: parsedCommand becomes the UTF-8 form
// of the command line, cut in place at spaces into at most maxArguments
// tokens that argv points at, the program name first. A token that begins
// with a double quote runs, spaces included, to the next double quote.
void SetCommandLine(Application* app, const wchar_t* commandLine);

// The runtime's own load and unload entries, given to oModule_LoadStatic by the
// program's entry routine: they register and unregister every source file of
// the runtime, in the order of com/runtimeFiles.h.
bool __stdcall LoadModule_ovrin(Module* module);
bool __stdcall UnloadModule_ovrin(Module* module);

// ---- Designer hooks ----

// The designing environment: a window whose slots a designer overrides. Its
// layout follows the window's, which this runtime only knows by name.

// One designed object.
struct ObjectInfo {
  ObjectInfo* prev;
  ObjectInfo* next;
  Instance* instance;
  char* name;
  void* instCode;  // the designer's parsed instantiation
  bool32 deleted;
  ObjectInfo* oClass;     // the object describing the class being designed
  sys::List instances;    // of ObjectInfo
  void* classDefinition;  // the designer's parsed class definition
  bool32 modified;
};

static_assert(sizeof(ObjectInfo) == 56 && offsetof(ObjectInfo, instances) == 28 &&
                  offsetof(ObjectInfo, modified) == 52,
              "ObjectInfo fields in registered order");

// The class that designs `cls`: the first class of its chain with a
// designerClass text names it, from that class's module; null when none does.
Class* oClass_GetDesigner(Class* cls);
// The designer class of the instance's class; null for a null instance.
Class* oInstance_GetDesigner(Instance* instance);
// The process-wide active designer; no reference is counted.
void SetActiveDesigner(DesignerBase* designer);
DesignerBase* GetActiveDesigner();

// ---- Slot calls and property values ----

// The runtime's own module, set by the first load of the runtime.
extern Module* runtimeModule;

// True when `module` belongs to the application this program's code runs in,
// that is when the classes it registers are the ones the program's globals hold.
bool BelongsToProgram(Module* module);

// The other direction, for a body found by name (a method record's function,
// a global function's entry point): the caller states the signature once,
//   if (auto* free = BodyOf<void(Bitmap*)>(method->function)) free(bitmap);
// and a null body gives null.
template <typename Signature>
Signature* BodyOf(void* function) {
  return reinterpret_cast<Signature*>(function);
}

// A virtual method found by name once, at load time, and called through the
// instance's table. The signature names the object type first:
//
//   VirtualSlot<uint(Thread*)> thread_Main;  // beside the class global
//   ImportSlot(&thread_Main, "ovrin::sys::Thread", "Main")  // in the file's imports
//   uint code = thread_Main(thread);         // the instance's own entry
//
// Class-level tables (drivers, data types) are called with OfClass(cls, args...),
// which passes the arguments unchanged.
template <typename Signature>
struct VirtualSlot;

template <typename R, typename Self, typename... A>
struct VirtualSlot<R(Self, A...)> {
  using Function = R (*)(Self, A...);

  int vid;

  // A method not found leaves the slot at 0.
  void Resolve(Class* cls, const char* name, Module* module) {
    com::Method* method = oClass_FindMethod(cls, name, module);
    vid = method ? method->vid : 0;
  }
  Function Entry(void** table) const { return reinterpret_cast<Function>(table[vid]); }
  R operator()(Self self, A... args) const {
    return Entry(static_cast<Instance*>(self)->_vTbl)(self, args...);
  }
  R OfClass(const Class* cls, Self first, A... args) const {
    return Entry(cls->_vTbl)(first, args...);
  }
};

// A class-level operation without arguments: slot.OfClass(cls).
template <typename R>
struct VirtualSlot<R()> {
  using Function = R (*)();

  int vid;

  Function Entry(void** table) const { return reinterpret_cast<Function>(table[vid]); }
  R OfClass(const Class* cls) const { return Entry(cls->_vTbl)(); }
};

// ---- Calls by a slot number that arrives at run time ----

// Event routing is handed the slot of the handler to call (the mouse router's
// `method`, the key dispatch's), a number that may lie beyond the instance's
// table or name a slot without a body; such a number is refused here, never
// called. The signature names the object type first:
//
//   using KeySlot = NumberedSlot<bool(Window*, uint, unichar)>;
//   bool goOn = KeySlot{method}.CallOr(true, window, key, ch);
//
// Slot 0 is refused too: it is what a lookup that found nothing leaves.
template <typename Signature>
struct NumberedSlot;

template <typename R, typename Self, typename... A>
struct NumberedSlot<R(Self, A...)> {
  using Function = R (*)(Self, A...);

  int vid;

  // Null when the instance's table has no body in slot `vid`. The bound is
  // the class's table size: an instance's own table is made as a copy of it
  // and opens every slot the class opens later.
  Function Entry(const Instance* instance) const {
    if (!instance || !instance->_vTbl || vid <= 0 || vid >= instance->_class->vTblSize)
      return nullptr;
    return reinterpret_cast<Function>(instance->_vTbl[vid]);
  }
  // `absent` is the answer when there is no body to call.
  R CallOr(R absent, Self self, A... args) const {
    Function body = Entry(self);
    return body ? body(self, args...) : absent;
  }
};

// ---- Notifications to a master ----

// Keeps a parameter out of template argument deduction, so that the slot
// alone fixes the types and the arguments convert to them.
template <typename T>
struct NonDeducedOf {
  using Type = T;
};
template <typename T>
using NonDeduced = typename NonDeducedOf<T>::Type;

// A slave (a control, a menu bar) tells its master through a slot of its own
// table, which the master may have bound to a handler of its own for this
// slave alone; the master comes first, the slave second:
//
//   Notify(window_NotifyDestroyed, master, window, window->returnCode);
template <typename R, typename Master, typename Slave, typename... A>
R Notify(const VirtualSlot<R(Master, Slave, A...)>& slot, NonDeduced<Master> master,
         NonDeduced<Slave> slave, NonDeduced<A>... args) {
  const Instance* own = slave;
  return slot.Entry(own->_vTbl)(master, slave, args...);
}

// The two records of one property, kept beside the file's class globals: the
// one registered by a module of this program's application, and the one a
// module of another application registered (cleared by the file's unregistration).
struct PropertyGlobals {
  Property* program;
  Property* other;
};

// Every setter calls this once the new value is stored, for its own property
// and for every other property it changed, so that watchers see the new value:
//
//   PropertyGlobals property_Window_caption;  // beside the class global
//
//   void Window::SetCaption(const char* value) {
//     ...store value...
//     FirePropertyWatchers(this, property_Window_caption);
//   }
//
// Code sets a property through its setter (window->SetCaption("x")) and never
// stores the field directly, so that the watchers always run. Other objects'
// watchers fire first, then the class's self-watchers.
void FirePropertyWatchers(void* instance, const PropertyGlobals& property);

// Calls the setter or getter of a property found by name at run time, typed
// at this one place. Properties of type "float" are read with T = float
// (the value comes back in a floating-point register); a property without a
// setter ignores the call and one without a getter reads as T{}.
template <typename T>
void SetProperty(const Property* property, void* object, T value) {
  if (property && property->Set) reinterpret_cast<void (*)(void*, T)>(property->Set)(object, value);
}

template <typename T>
T GetProperty(const Property* property, void* object) {
  if (!property || !property->Get) return T{};
  return reinterpret_cast<T (*)(void*)>(property->Get)(object);
}

// Whether a designer stores the property's value of `object`: the answer of
// the property's is-set test, and true for a property registered without one.
inline bool IsPropertySet(const Property* property, void* object) {
  if (!property || !property->IsSet) return true;
  return reinterpret_cast<bool (*)(void*)>(property->IsSet)(object);
}

}  // namespace ovrin::com
