// The object runtime: class records and their registry, methods and virtual
// slots, instances and their reference counts, and the module and application
// records that own the registrations.
//
// Every record here is registered with the runtime itself and shared with
// modules loaded from libraries, so each one is a plain struct of 32-bit
// fields in its registered order.
#pragma once

#include "com/ovrin.h"
#include "sys/BinaryTree.h"
#include "sys/List.h"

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

struct Class;
struct Method;
struct Module;
struct Application;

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

// Module and Application extend the header the way their registered classes
// do; the compiler lays a derived struct out exactly so, though the standard
// only promises offsetof for single-level records.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(Module) == 296, "Module is the header plus its registered members");
static_assert(offsetof(Module, application) == 12 && offsetof(Module, modules) == 76 &&
                  offsetof(Module, prev) == moduleListOffset &&
                  offsetof(Module, importType) == 116 &&
                  offsetof(Module, privateNameSpace) == 120 &&
                  offsetof(Module, publicNameSpace) == 208,
              "Module members in registered order");
#pragma GCC diagnostic pop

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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(Application) == 424, "Application is Module plus its registered members");
static_assert(offsetof(Application, allModules) == 312 &&
                  offsetof(Application, systemNameSpace) == 336,
              "Application members in registered order");
#pragma GCC diagnostic pop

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
void oInstance_SetMethod(Instance* instance, const char* name, void* function);

// ---- Instances ----

void* oInstance_New(Class* cls);
void oInstance_Evolve(Instance** instancePtr, Class* cls);
void oInstance_Delete(Instance* instance);
void oInstance_IncRef(Instance* instance);
void oInstance_DecRef(Instance* instance);
bool oInstance_IsDerived(Instance* instance, Class* from);

// ---- Idioms for registration routines and slot calls ----

// The runtime's own module, set by the first load of the runtime.
extern Module* runtimeModule;

// True when `module` belongs to the application this program's code runs in,
// that is when the classes it registers are the ones the program's globals hold.
bool BelongsToProgram(Module* module);

// Registered bodies are stored untyped; this is the one place that erases the
// type. Pass a plain function, a MethodThunk<&Class::Member>::Call or nullptr.
template <typename Function>
void* FunctionAddress(Function function) {
  return reinterpret_cast<void*>(function);
}
inline void* FunctionAddress(std::nullptr_t) { return nullptr; }

// Registers the methods of one class; every call does nothing on a null class
// (a redefinition), so a registration routine never tests the result:
//
//   ClassRegistration thread = DeclareClass(&class_Thread, normalClass, "ovrin::sys::Thread",
//                                           "", sizeof(Thread) - sizeof(Instance), 0,
//                                           Thread::Construct, Thread::Destruct, module);
//   thread.VirtualMethod("Main", "uint()", nullptr);
//   thread.Method("Create", "void Create()", MethodThunk<&Thread::Create>::Call);
//   thread.Override("OnFree", MethodThunk<&Thread::Free>::Call);
struct ClassRegistration {
  Class* cls;

  template <typename Function>
  com::Method* VirtualMethod(const char* name, const char* declaration, Function body,
                             AccessMode declMode = publicAccess) const {
    return oClass_AddVirtualMethod(cls, name, declaration, FunctionAddress(body), declMode);
  }
  template <typename Function>
  com::Method* Method(const char* name, const char* declaration, Function body,
                      AccessMode declMode = publicAccess) const {
    return oClass_AddMethod(cls, name, declaration, FunctionAddress(body), declMode);
  }
  // Fills an inherited virtual slot. No declaration text, so that lookups
  // find the base's declaration.
  template <typename Function>
  com::Method* Override(const char* name, Function body) const {
    return oClass_AddMethod(cls, name, nullptr, FunctionAddress(body), publicAccess);
  }
};

// Registers a class with public inheritance and stores it in *global when
// `module` belongs to this program (a null global stores nothing).
ClassRegistration DeclareClass(Class** global, ClassType type, const char* name,
                               const char* baseName, int size, int sizeClass,
                               bool (*constructor)(void*), void (*destructor)(void*),
                               Module* module, AccessMode declMode = publicAccess);

// A virtual method found by name once, at load time, and called through the
// instance's table. The signature names the object type first:
//
//   VirtualSlot<uint(Thread*)> thread_Main;            // beside the class global
//   thread_Main.Resolve(class_Thread, "Main", module);  // in the file's import step
//   uint code = thread_Main(thread);                   // the instance's own entry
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

}  // namespace ovrin::com

void RegisterModule_instance(ovrin::com::Module* module);
void UnregisterModule_instance(ovrin::com::Module* module);
