// The C++ idioms of registration routines: declaring a class from its C++
// type, filling its slots from a typed body struct, and the tables of members,
// properties, enumeration values, defines, global functions and imports that a
// source file's RegisterModule_ routine hands to the runtime.
//
// A registration routine reads as the registered surface of its file, in the
// order the registration must happen:
//
//   void RegisterModule_Thread(Module* module) {
//     ClassRegistration thread = DeclareClass<Thread>(&class_Thread, "ovrin::sys::Thread", "",
//     module); thread.VirtualMethod("Main", "unsigned int Main(void)", nullptr);
//     thread.Method("Create", "void Create()", MethodThunk<&Thread::Create>::Call);
//     DeclareImports(module, threadImports);
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "com/instance.h"

namespace ovrin::com {

// ---- Bodies ----

// Registered bodies are stored untyped; this is the one place that erases the
// type. Pass a plain function, a MethodThunk<&Class::Member>::Call or nullptr.
template <typename Function>
void* FunctionAddress(Function function) {
  return reinterpret_cast<void*>(function);
}
inline void* FunctionAddress(std::nullptr_t) { return nullptr; }

// Registered method bodies are plain functions that take the object first.
// Member functions are turned into such functions once, here, so that a
// registration names the member and never casts a function pointer. Generic
// code may reach a registered method with a null object: the body then does
// nothing and returns a value-initialised result.
template <auto Member>
struct MethodThunk;

template <typename C, typename R, typename... A, R (C::*Member)(A...)>
struct MethodThunk<Member> {
  static R Call(C* self, A... args) {
    if (!self) return R();
    return (self->*Member)(args...);
  }
};

template <typename C, typename R, typename... A, R (C::*Member)(A...) const>
struct MethodThunk<Member> {
  static R Call(const C* self, A... args) {
    if (!self) return R();
    return (self->*Member)(args...);
  }
};

// ---- Declaring a class ----

// Registers the methods of one class; every call does nothing on a null class
// (a redefinition), so a registration routine never tests the result:
//
//   ClassRegistration thread =
//       DeclareClass<Thread>(&class_Thread, "ovrin::sys::Thread", "", module);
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
  // The slots of a body struct (OVRIN_SLOT_BODIES below): declared by the
  // class that introduces them, or overridden where a body is set.
  template <typename Bodies>
  void DeclareSlots(const Bodies& defaults) const {
    if (cls) defaults.DeclareIn(*this);
  }
  template <typename Bodies>
  void Fill(const Bodies& bodies) const {
    if (cls) bodies.FillIn(*this);
  }
};

namespace declaration_detail {

template <typename T, typename = void>
struct HasConstruct : std::false_type {};
template <typename T>
struct HasConstruct<T, std::void_t<decltype(&T::Construct)>> : std::true_type {};
template <typename T, typename = void>
struct HasDestruct : std::false_type {};
template <typename T>
struct HasDestruct<T, std::void_t<decltype(&T::Destruct)>> : std::true_type {};

using Constructor = bool (*)(void*);
using Destructor = void (*)(void*);

template <typename T>
constexpr Constructor ConstructorOf() {
  if constexpr (HasConstruct<T>::value)
    return &T::Construct;
  else
    return nullptr;
}
template <typename T>
constexpr Destructor DestructorOf() {
  if constexpr (HasDestruct<T>::value)
    return &T::Destruct;
  else
    return nullptr;
}

// A record's own `static bool Construct(void*)` and `static void Destruct(void*)`:
// one it only inherits from Base is Base's, which the runtime runs already.
template <typename Hook>
constexpr Hook Own(Hook mine, Hook inherited) {
  return mine == inherited ? nullptr : mine;
}
template <typename T, typename Base>
constexpr Constructor OwnConstructor() {
  if constexpr (std::is_void_v<Base>)
    return ConstructorOf<T>();
  else
    return Own(ConstructorOf<T>(), ConstructorOf<Base>());
}
template <typename T, typename Base>
constexpr Destructor OwnDestructor() {
  if constexpr (std::is_void_v<Base>)
    return DestructorOf<T>();
  else
    return Own(DestructorOf<T>(), DestructorOf<Base>());
}

// What a record adds to its base: the registered size of a derived record.
template <typename T, typename Base>
constexpr int OwnSize() {
  if constexpr (std::is_void_v<Base>) {
    return static_cast<int>(sizeof(T));
  } else {
    static_assert(std::is_base_of_v<Base, T>, "a record extends the record of its base");
    return static_cast<int>(sizeof(T) - sizeof(Base));
  }
}

template <typename ClassData>
constexpr int ClassDataSize() {
  if constexpr (std::is_void_v<ClassData>)
    return 0;
  else
    return static_cast<int>(sizeof(ClassData));
}

// Registers a class with public inheritance and stores it in *global when
// `module` belongs to this program (a null global stores nothing).
ClassRegistration Declare(Class** global, ClassType type, const char* name, const char* baseName,
                          int size, int sizeClass, Constructor constructor, Destructor destructor,
                          Module* module, AccessMode declMode);

}  // namespace declaration_detail

// A class with instances: T is its C++ record, derived from Base's (Instance
// for a class without a registered base). The registered size is what T adds
// to Base, and T's own static Construct(void*) and Destruct(void*), where it
// declares them, become the class's constructor and destructor. ClassData is
// the record of the class's own class data, if it has any. The class goes to
// *global when `module` belongs to this program (a null global stores nothing):
//
//   DeclareClass<Thread>(&class_Thread, "ovrin::sys::Thread", "", module);
//   DeclareClass<TempFile, File>(&class_TempFile, "ovrin::sys::TempFile", "ovrin::sys::File",
//                                module);
template <typename T, typename Base = Instance, typename ClassData = void>
ClassRegistration DeclareClass(Class** global, const char* name, const char* baseName,
                               Module* module, AccessMode declMode = publicAccess) {
  using namespace declaration_detail;
  static_assert(std::is_base_of_v<Instance, Base>, "a class with instances extends Instance");
  return Declare(global, normalClass, name, baseName, OwnSize<T, Base>(),
                 ClassDataSize<ClassData>(), OwnConstructor<T, Base>(), OwnDestructor<T, Base>(),
                 module, declMode);
}

// A class without instance data of its own: a table of slots (a driver, an
// interface, a file system) that derived classes fill and that is called on
// the class itself; ClassData as for DeclareClass.
template <typename ClassData = void>
ClassRegistration DeclareInterface(Class** global, const char* name, const char* baseName,
                                   Module* module, AccessMode declMode = publicAccess) {
  using namespace declaration_detail;
  return Declare(global, normalClass, name, baseName, 0, ClassDataSize<ClassData>(), nullptr,
                 nullptr, module, declMode);
}

// A record without the instance header: a struct, bit, no-head, unit or enum
// class of T's size (or what T adds to Base, for a record extending another),
// with T's own Construct and Destruct where it declares them. The base name is
// the registered base, or the storage type of a bit or unit class:
//
//   DeclareRecord<Light>(structClass, "ovrin::gfx::Light", module);
//   DeclareRecord<FileAttribs>(bitClass, "ovrin::sys::FileAttribs", module, "bool");
//   DeclareRecord<Mutex>(&class_Mutex, noHeadClass, "ovrin::sys::Mutex", module);
template <typename T, typename Base = void>
ClassRegistration DeclareRecord(Class** global, ClassType type, const char* name, Module* module,
                                const char* baseName = "", AccessMode declMode = publicAccess) {
  using namespace declaration_detail;
  static_assert(!std::is_base_of_v<Instance, T>, "a record has no instance header");
  return Declare(global, type, name, baseName, OwnSize<T, Base>(), 0, OwnConstructor<T, Base>(),
                 OwnDestructor<T, Base>(), module, declMode);
}
template <typename T, typename Base = void>
ClassRegistration DeclareRecord(ClassType type, const char* name, Module* module,
                                const char* baseName = "", AccessMode declMode = publicAccess) {
  return DeclareRecord<T, Base>(nullptr, type, name, module, baseName, declMode);
}

// ---- Slot lists and their body structs ----

// A class whose slots other files fill (a driver, an interface, a window)
// lists them once, in slot order, as (name, declaration, signature); the
// signature names what a body receives, the object (or the first argument of
// a class-level slot) first:
//
//   #define OVRIN_WINDOW_SLOTS(SLOT)  (continued over its lines)
//     SLOT(OnRedraw, "void OnRedraw(ovrin::gfx::Surface surface)", void(Window*, Surface*))
//     SLOT(OnActivate, "bool OnActivate(bool active)", bool(Window*, bool))
//   OVRIN_SLOT_BODIES(WindowBodies, OVRIN_WINDOW_SLOTS)
//
// gives WindowBodies, one typed body pointer per slot, all null. The class
// that introduces the slots declares them all, each with the body set as its
// default (an unset one runs the runtime's default body):
//
//   WindowBodies defaults;
//   defaults.OnRedraw = Window_OnRedraw;
//   window.DeclareSlots(defaults);
//
// and a derived class sets the bodies it has and overrides exactly those in
// one call, so that the others keep its base's:
//
//   WindowBodies bodies;
//   bodies.OnRedraw = Button_OnRedraw;  // a body of another signature does not compile
//   button.Fill(bodies);
//
// The same list gives the typed calls (VirtualSlot) and their imports.
template <typename Signature>
using SlotBody = Signature*;

#define OVRIN_SLOT_BODY_FIELD(name, declaration, ...) \
  ::ovrin::com::SlotBody<__VA_ARGS__> name = nullptr;
#define OVRIN_SLOT_BODY_DECLARE(name, declaration, ...) \
  table.VirtualMethod(#name, declaration, name);
#define OVRIN_SLOT_BODY_FILL(name, declaration, ...) \
  if (name) table.Override(#name, name);
// A class's table, or one instance's (FillInstance below), takes the bodies.
#define OVRIN_SLOT_BODIES_OF(Bodies, SLOTS, FIELD)                                         \
  struct Bodies {                                                                          \
    SLOTS(FIELD)                                                                           \
    void DeclareIn(const ::ovrin::com::ClassRegistration& table) const {                   \
      SLOTS(OVRIN_SLOT_BODY_DECLARE)                                                       \
    }                                                                                      \
    template <typename Table>                                                              \
    void FillIn(const Table& table) const {                                                \
      SLOTS(OVRIN_SLOT_BODY_FILL)                                                          \
    }                                                                                      \
  };
#define OVRIN_SLOT_BODIES(Bodies, SLOTS) OVRIN_SLOT_BODIES_OF(Bodies, SLOTS, OVRIN_SLOT_BODY_FIELD)

// ---- Slots that pass their values untyped ----

// Some slots hand their bodies a value of whatever type the class stands for
// (the root type's ten operations take the value's address as void *), or a
// pointer the caller chose (a file monitor's userData). Their lists give
// bodies that name what such a pointer points at, and must agree with the
// slot in everything else:
//
//   OVRIN_VALUE_SLOT_BODIES(DataTypeBodies, OVRIN_DATA_TYPE_SLOTS)
//   DataTypeBodies bodies;
//   bodies.OnCompare = Int_OnCompare;  // int(Class*, const int*, const int*)
//   bodies.OnCompare = Int_OnGetString;  // does not compile
//
// A slot's void * takes a body's T * or const T *; a slot's const void * takes
// either as well, since an instance travels as the object pointer itself.
namespace body_detail {

template <typename Slot, typename Body>
struct ParameterFits : std::is_same<Slot, Body> {};
template <typename T>
struct ParameterFits<void*, T*> : std::negation<std::is_function<T>> {};
template <typename T>
struct ParameterFits<const void*, T*> : std::negation<std::is_function<T>> {};

// The results alike, and each parameter fitting, with as many on both sides.
template <typename Signature, typename Body>
struct Fits : std::false_type {};
template <typename R>
struct Fits<R(), R (*)()> : std::true_type {};
template <typename R, typename S, typename... Ss, typename B, typename... Bs>
struct Fits<R(S, Ss...), R (*)(B, Bs...)>
    : std::bool_constant<ParameterFits<S, B>::value && Fits<R(Ss...), R (*)(Bs...)>::value> {};

}  // namespace body_detail

template <typename Signature>
class ValueSlotBody {
 public:
  ValueSlotBody() = default;
  ValueSlotBody(std::nullptr_t) {}
  template <typename Body,
            typename = std::enable_if_t<body_detail::Fits<Signature, Body>::value>>
  ValueSlotBody(Body body) : function(FunctionAddress(body)) {}

  explicit operator bool() const { return function != nullptr; }
  void* Address() const { return function; }

 private:
  void* function = nullptr;
};

template <typename Signature>
void* FunctionAddress(const ValueSlotBody<Signature>& body) {
  return body.Address();
}

#define OVRIN_VALUE_SLOT_BODY_FIELD(name, declaration, ...) \
  ::ovrin::com::ValueSlotBody<__VA_ARGS__> name;
#define OVRIN_VALUE_SLOT_BODIES(Bodies, SLOTS) \
  OVRIN_SLOT_BODIES_OF(Bodies, SLOTS, OVRIN_VALUE_SLOT_BODY_FIELD)

// ---- One instance's own bodies ----

// A master binds handlers of its own to the slots of one slave (a control's
// notifications, a file monitor's delivery), typed by the slave's slot list
// as a class's are:
//
//   FileMonitorBodies bodies;
//   bodies.OnFileNotify = WindowFileNotify;  // a body of another signature does not compile
//   FillInstance(monitor, bodies);
//
// The first fill gives the instance a table of its own; its class's table,
// and any table it shares, stay as registered.
struct InstanceRegistration {
  Instance* instance;

  template <typename Function>
  void Override(const char* name, Function body) const {
    oInstance_SetMethod(instance, name, FunctionAddress(body));
  }
};

// Lock: takes the memory mutex.
template <typename Bodies>
void FillInstance(Instance* instance, const Bodies& bodies) {
  if (instance) bodies.FillIn(InstanceRegistration{instance});
}

// ---- Imports ----

// The one way a file reaches what a later file, or a file of a higher
// subsystem, registers: a class, a virtual slot, a property or a function (a
// global function, or the body of a method) kept in a global that is found by
// name once every file of the runtime module has registered, never by a lookup
// on every call. A file lists its imports in one table that lives as long as
// the program:
//
//   const ImportDecl imports[] = {
//       ImportClass(&class_Window, "ovrin::gui::Window"),
//       ImportSlot(&window_OnRedraw, "ovrin::gui::Window", "OnRedraw"),
//       ImportProperty(&property_Window_text, "ovrin::gui::Window", "text"),
//       ImportFunction(&openURL, "ovrin::net::FileOpenURL"),      // File* (*openURL)(const char*)
//       ImportMethod(&bitmap_Free, "ovrin::gfx::Bitmap", "Free"),  // void (*bitmap_Free)(Bitmap*)
//   };
//
// and hands it over in its registration routine with DeclareImports(module,
// imports), and to ForgetImports(module, imports) in its unregistration
// routine. What is not found leaves a null global, a null body or slot 0.
enum class ImportKind : int32_t { classImport, slotImport, propertyImport, functionImport };

struct ImportDecl {
  const char* className;   // null for a global function
  const char* memberName;  // the method, property or function; null for a class
  ImportKind kind;
  void* global;  // the Class* global, the slot number, the Property* global or the body pointer
};

constexpr ImportDecl ImportClass(Class** global, const char* className) {
  return {className, nullptr, ImportKind::classImport, global};
}
template <typename Signature>
constexpr ImportDecl ImportSlot(VirtualSlot<Signature>* slot, const char* className,
                                const char* methodName) {
  return {className, methodName, ImportKind::slotImport, &slot->vid};
}
constexpr ImportDecl ImportProperty(Property** global, const char* className,
                                    const char* propertyName) {
  return {className, propertyName, ImportKind::propertyImport, global};
}
template <typename Signature>
constexpr ImportDecl ImportFunction(Signature** global, const char* functionName) {
  static_assert(std::is_function_v<Signature>, "a function import keeps a function pointer");
  return {nullptr, functionName, ImportKind::functionImport, global};
}
template <typename Signature>
constexpr ImportDecl ImportMethod(Signature** global, const char* className,
                                  const char* methodName) {
  static_assert(std::is_function_v<Signature>, "a method import keeps a function pointer");
  return {className, methodName, ImportKind::functionImport, global};
}

// The imports of every module of this program's application count (the
// runtime module, the program's own, a library it loads), except those of a
// companion registering the runtime's files once more. During the runtime
// module's load they wait for its resolution step; at any other time they are
// resolved at once, against the declaring module.
void DeclareImports(Module* module, const ImportDecl* imports, int count);
template <size_t N>
void DeclareImports(Module* module, const ImportDecl (&imports)[N]) {
  DeclareImports(module, imports, static_cast<int>(N));
}
// Clears the globals of the imports when `module`'s imports count.
void ForgetImports(Module* module, const ImportDecl* imports, int count);
template <size_t N>
void ForgetImports(Module* module, const ImportDecl (&imports)[N]) {
  ForgetImports(module, imports, static_cast<int>(N));
}

// The runtime module's load: imports declared after CollectImports wait until
// ResolveCollectedImports resolves them all, in the ASCII order of their class names.
void CollectImports();
void ResolveCollectedImports(Module* module);

// ---- Properties and data members ----

namespace property_detail {

// The value a setter takes (its last argument) and a getter returns, with
// references, const and the const of a pointed-to type dropped; void where
// the accessor is absent or of another shape, which the check lets pass.
template <typename T>
struct Plain {
  using Type = std::remove_cv_t<std::remove_reference_t<T>>;
};
template <typename T>
struct Plain<T*> {
  using Type = std::remove_cv_t<T>*;
};
template <typename T>
using PlainType = typename Plain<std::remove_cv_t<std::remove_reference_t<T>>>::Type;

template <typename Setter>
struct SetterValue {
  using Type = void;
};
template <typename R, typename Self, typename T>
struct SetterValue<R (*)(Self, T)> {
  using Type = PlainType<T>;
};
template <typename Getter>
struct GetterValue {
  using Type = void;
};
template <typename R, typename Self>
struct GetterValue<R (*)(Self)> {
  using Type = PlainType<R>;
};

template <typename Setter, typename Getter>
constexpr bool Agree() {
  using Set = typename SetterValue<Setter>::Type;
  using Get = typename GetterValue<Getter>::Type;
  return std::is_void_v<Set> || std::is_void_v<Get> || std::is_same_v<Set, Get>;
}

}  // namespace property_detail

// One line of a class's property table; the setter and the getter must agree
// on the property's type (a compile error otherwise):
//
//   AddProperties(window.cls, {
//       {"caption", "char *", MethodThunk<&Window::SetCaption>::Call,
//        MethodThunk<&Window::GetCaption>::Call, &property_Window_caption},
//       {"visible", "bool", MethodThunk<&Window::SetVisible>::Call, nullptr,
//        &property_Window_visible, privateAccess},
//   });
//
// and in UnregisterModule_Window: ForgetProperties(module, {&property_Window_caption,
// &property_Window_visible}). A conversion has a null name.
//
// A property shown in a designer's sheet names its group there, and may have
// a test that tells the designer whether to store its value (true to store):
//
//       {"font", "ovrin::gfx::FontResource", SetFont, GetFont, &property_Window_font,
//        "Appearance", FontIsSet},
struct PropertyDecl {
  const char* name;
  const char* type;
  void* setter;
  void* getter;
  PropertyGlobals* globals;  // may be null when the file's code never reaches the record
  AccessMode declMode;
  const char* category = nullptr;  // kept, not copied
  void* isSet = nullptr;           // bool(object)

  template <typename Setter, typename Getter>
  PropertyDecl(const char* name, const char* type, Setter setter, Getter getter,
               PropertyGlobals* globals, AccessMode declMode = publicAccess)
      : name(name),
        type(type),
        setter(FunctionAddress(setter)),
        getter(FunctionAddress(getter)),
        globals(globals),
        declMode(declMode) {
    static_assert(property_detail::Agree<Setter, Getter>(),
                  "a property's setter takes the type its getter returns");
  }

  template <typename Setter, typename Getter, typename IsSet = std::nullptr_t>
  PropertyDecl(const char* name, const char* type, Setter setter, Getter getter,
               PropertyGlobals* globals, const char* category, IsSet isSet = nullptr)
      : PropertyDecl(name, type, setter, getter, globals) {
    static_assert(std::is_null_pointer_v<IsSet> ||
                      std::is_same_v<typename property_detail::GetterValue<IsSet>::Type, bool>,
                  "a property's is-set test answers a bool");
    this->category = category;
    this->isSet = FunctionAddress(isSet);
  }
};

// Registers the properties in order; each record goes to its `program` global
// when the class's module belongs to this program, else to its `other` global.
// Does nothing on a null class (a redefinition).
void AddProperties(Class* cls, const PropertyDecl* properties, int count);
template <size_t N>
void AddProperties(Class* cls, const PropertyDecl (&properties)[N]) {
  AddProperties(cls, properties, static_cast<int>(N));
}

// A file's unregistration routine lets go of its properties' records: the
// `other` ones always, the `program` ones when `module` belongs to this program.
void ForgetProperties(Module* module, PropertyGlobals* const* globals, int count);
template <size_t N>
void ForgetProperties(Module* module, PropertyGlobals* const (&globals)[N]) {
  ForgetProperties(module, globals, static_cast<int>(N));
}
// The same for a file that keeps its property table: the records of the
// lines that have globals.
void ForgetProperties(Module* module, const PropertyDecl* properties, int count);
template <size_t N>
void ForgetProperties(Module* module, const PropertyDecl (&properties)[N]) {
  ForgetProperties(module, properties, static_cast<int>(N));
}

// One line of a class's data-member table, in declaration order:
//
//   AddDataMembers(point.cls, {
//       OVRIN_MEMBER(Point, x, "int"),
//       OVRIN_MEMBER(Point, y, "int"),
//       OVRIN_MEMBER(Point, flags, "uint", privateAccess),
//       {"spare", "uint", 4, 4},
//   });
//
// OVRIN_MEMBER names the field once: the registered name is the field's. It
// is MemberOf<&Point::x>("x", "int"), which a member registered under another
// name than its field's uses directly. MemberOf takes the size, the alignment
// and the place of the C++ field, so the runtime finds the member where the
// compiler put it even when the class's data does not start on the field's
// alignment (after the 12-byte header), and even when the class registers
// before its base: its data then begins where the record's own part does, the
// registered size before the record's end. A line without a place is laid out
// by its alignment alone.
struct DataMemberDecl {
  const char* name;
  const char* type;
  int size;
  int alignment;
  AccessMode declMode = publicAccess;
  int fieldOffset = -1;  // byte offset inside the C++ record, -1 when none is known
  int recordSize = 0;    // sizeof the C++ record holding the field, 0 when none is known
};

template <typename Field>
struct FieldTraits;
template <typename Record_, typename T>
struct FieldTraits<T Record_::*> {
  using Record = Record_;
  using Type = T;
};

// The byte offset of a field inside its record, from the member pointer.
template <auto Field>
int FieldOffset() {
  using Record = typename FieldTraits<decltype(Field)>::Record;
  alignas(Record) static unsigned char storage[sizeof(Record)];
  const Record* record = reinterpret_cast<const Record*>(storage);
  return static_cast<int>(reinterpret_cast<const unsigned char*>(&(record->*Field)) - storage);
}

template <auto Field>
DataMemberDecl MemberOf(const char* name, const char* type, AccessMode declMode = publicAccess) {
  using Traits = FieldTraits<decltype(Field)>;
  using Type = typename Traits::Type;
  return {name,     type, static_cast<int>(sizeof(Type)), static_cast<int>(alignof(Type)),
          declMode, FieldOffset<Field>(), static_cast<int>(sizeof(typename Traits::Record))};
}

#define OVRIN_MEMBER(Record, field, ...) ::ovrin::com::MemberOf<&Record::field>(#field, __VA_ARGS__)

// Does nothing on a null class (a redefinition).
void AddDataMembers(Class* cls, const DataMemberDecl* members, int count);
template <size_t N>
void AddDataMembers(Class* cls, const DataMemberDecl (&members)[N]) {
  AddDataMembers(cls, members, static_cast<int>(N));
}

// One line of a bit class's table: {"bold", "bool", 1} takes the next free bit,
// {"level", "int", 2, 12} the bits 12 and 13.
struct BitMemberDecl {
  const char* name;
  const char* type;
  int bitSize;
  int bitPos = -1;
  AccessMode declMode = publicAccess;
};

void AddBitMembers(Class* cls, const BitMemberDecl* members, int count);
template <size_t N>
void AddBitMembers(Class* cls, const BitMemberDecl (&members)[N]) {
  AddBitMembers(cls, members, static_cast<int>(N));
}

// ---- Class data and class properties ----

// A record of class data names the class that declares it (with
// DeclareClass<T, Base, Data> or DeclareInterface<Data>) through that class's
// global, so that reading it back needs no offset arithmetic at the call:
//
//   struct SkinData {
//     static constexpr com::Class* const* declaredBy = &class_Skin;
//     const char* name;
//     bool32 textMode;
//   };
//   if (SkinData* data = ClassData<SkinData>(skinClass)) ...
//
// A class's data begins with a copy of its base's, so the declaring class's
// part lies at the declaring class's own offsetClass in every class below
// it, whatever the classes in between add. Null for a null class, a class
// not derived from the declaring one, and while the declaring class is not
// registered (a class hanging under a placeholder of it has no such part).
template <typename Data>
Data* ClassData(Class* cls) {
  Class* declaring = *Data::declaredBy;
  if (!cls || !declaring || !cls->data || !oClass_IsDerived(cls, declaring)) return nullptr;
  int end = declaring->offsetClass + static_cast<int>(sizeof(Data));
  if (declaring->sizeClass < end || cls->sizeClass < end) return nullptr;
  return reinterpret_cast<Data*>(static_cast<char*>(cls->data) + declaring->offsetClass);
}

// A class property's value is one int (oClass_SetProperty, oClass_GetProperty
// and the accessors they call). On this 32-bit target that int holds a
// pointer whole, so a name, a list or a display system travels as its
// address; a narrower word or a one-word record (a Color) travels as its
// bytes. These two are the only place that converts:
//
//   oClass_SetProperty(skin, "name", ToClassValue("Windows"));
//   auto* system = FromClassValue<DisplaySystem*>(oClass_GetProperty(driver, "displaySystem"));
static_assert(sizeof(void*) == sizeof(int), "a class property's int holds a pointer");

template <typename T>
int ToClassValue(T value) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(int),
                "a class property holds one word");
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<int>(reinterpret_cast<intptr_t>(value));
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return static_cast<int>(value);
  } else {
    int word = 0;
    memcpy(&word, &value, sizeof value);
    return word;
  }
}

template <typename T>
T FromClassValue(int value) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(int),
                "a class property holds one word");
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<intptr_t>(value));
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return static_cast<T>(value);
  } else {
    T converted{};
    memcpy(&converted, &value, sizeof converted);
    return converted;
  }
}

// The accessors of a class property kept in a field of a class-data record;
// on a class without that record they store nothing and read 0:
//
//   AddClassDataProperty<&SkinData::name>(skin.cls, "name", "char *");
template <auto Field>
void SetClassDataField(Class* cls, int value) {
  using Traits = FieldTraits<decltype(Field)>;
  if (auto* data = ClassData<typename Traits::Record>(cls))
    data->*Field = FromClassValue<typename Traits::Type>(value);
}

template <auto Field>
int GetClassDataField(Class* cls) {
  using Traits = FieldTraits<decltype(Field)>;
  const auto* data = ClassData<typename Traits::Record>(cls);
  return data ? ToClassValue(data->*Field) : 0;
}

template <auto Field>
ClassProperty* AddClassDataProperty(Class* cls, const char* name, const char* type) {
  return oClass_AddClassProperty(cls, name, type, SetClassDataField<Field>,
                                 GetClassDataField<Field>);
}

// ---- Idioms for enumerations, defines and global functions ----

// One value of an enumeration's table, in registration order:
//
//   DeclareEnum("ovrin::sys::FileSeekMode",
//               {{"start", start}, {"current", current}, {"end", end}}, module);
//
// registers a 32-bit enumeration (with the base and declaration mode given, if
// any) and gives it the values; on a redefinition no value is added.
struct EnumValueDecl {
  const char* name;
  int value;
};

ClassRegistration DeclareEnum(const char* name, const EnumValueDecl* values, int count,
                              Module* module, const char* baseName, AccessMode declMode);
template <size_t N>
ClassRegistration DeclareEnum(const char* name, const EnumValueDecl (&values)[N], Module* module,
                              const char* baseName = "", AccessMode declMode = publicAccess) {
  return DeclareEnum(name, values, static_cast<int>(N), module, baseName, declMode);
}

// A file's defines and global functions, each a table kept beside the code it
// names and registered in one call:
//
//   const DefineDecl stringDefines[] = {
//       {"ovrin::sys::MAX_LOCATION", "797"},
//   };
//   const FunctionDecl stringFunctions[] = {
//       {"ovrin::sys::CopyString", "char * ovrin::sys::CopyString(char * string)", CopyString},
//   };
//   RegisterDefines(module, stringDefines);
//   RegisterFunctions(module, stringFunctions);
//
// A name registered already is skipped, as oSystem_RegisterDefine and
// oSystem_RegisterFunction refuse it.
struct DefineDecl {
  const char* name;
  const char* value;
};

struct FunctionDecl {
  const char* name;
  const char* declaration;
  void* function;

  // An overloaded name is given its signature at the table:
  // {"sin", "double sin(Angle number)", FunctionAddress<double (*)(double)>(sin)}.
  template <typename Function>
  FunctionDecl(const char* name, const char* declaration, Function function)
      : name(name), declaration(declaration), function(FunctionAddress(function)) {}
};

void RegisterDefines(Module* module, const DefineDecl* defines, int count, AccessMode declMode);
template <size_t N>
void RegisterDefines(Module* module, const DefineDecl (&defines)[N],
                     AccessMode declMode = publicAccess) {
  RegisterDefines(module, defines, static_cast<int>(N), declMode);
}

void RegisterFunctions(Module* module, const FunctionDecl* functions, int count,
                       AccessMode declMode);
template <size_t N>
void RegisterFunctions(Module* module, const FunctionDecl (&functions)[N],
                       AccessMode declMode = publicAccess) {
  RegisterFunctions(module, functions, static_cast<int>(N), declMode);
}
}  // namespace ovrin::com
