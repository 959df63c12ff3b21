// Data members, bit members, properties and class properties of registered
// classes, and the watchers that observe properties and destruction.
//
// A class describes its fields by name so that generic code (comparison, text
// forms, serialisation, the form designer) can walk any type; properties are
// named accessors whose setters tell watchers about every change.
#pragma once

#include <cstddef>

#include "com/instance.h"

namespace ovrin::com {

enum DataMemberType : int32_t { normalMember = 0, unionMember = 1, structMember = 2 };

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
  void* IsSet;  // reserved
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

// ---- Idioms for registration routines and property setters ----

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

// One line of a class's property table:
//
//   AddProperties(window.cls, {
//       {"caption", "char *", MethodThunk<&Window::SetCaption>::Call,
//        MethodThunk<&Window::GetCaption>::Call, &property_Window_caption},
//       {"visible", "bool", MethodThunk<&Window::SetVisible>::Call, nullptr,
//        &property_Window_visible, privateAccess},
//   });
//
// and in UnregisterModule_Window: ForgetProperties({&property_Window_caption,
// &property_Window_visible}). A conversion has a null name.
struct PropertyDecl {
  const char* name;
  const char* type;
  void* setter;
  void* getter;
  PropertyGlobals* globals;  // may be null when the file's code never reaches the record
  AccessMode declMode;

  template <typename Setter, typename Getter>
  PropertyDecl(const char* name, const char* type, Setter setter, Getter getter,
               PropertyGlobals* globals, AccessMode declMode = publicAccess)
      : name(name),
        type(type),
        setter(FunctionAddress(setter)),
        getter(FunctionAddress(getter)),
        globals(globals),
        declMode(declMode) {}
};

// Registers the properties in order; each record goes to its `program` global
// when the class's module belongs to this program, else to its `other` global.
// Does nothing on a null class (a redefinition).
void AddProperties(Class* cls, const PropertyDecl* properties, int count);
template <size_t N>
void AddProperties(Class* cls, const PropertyDecl (&properties)[N]) {
  AddProperties(cls, properties, static_cast<int>(N));
}

// Clears the `other` records of a file's properties (its unregistration routine).
void ForgetProperties(PropertyGlobals* const* globals, int count);
template <size_t N>
void ForgetProperties(PropertyGlobals* const (&globals)[N]) {
  ForgetProperties(globals, static_cast<int>(N));
}

// One line of a class's data-member table, in declaration order:
//
//   AddDataMembers(point.cls, {
//       MemberOf<&Point::x>("x", "int"),
//       MemberOf<&Point::y>("y", "int"),
//       {"flags", "uint", 4, 4, privateAccess},
//   });
//
// MemberOf takes the size, the alignment and the place of the C++ field, so
// the runtime finds the member where the compiler put it even when the class's
// data does not start on the field's alignment (after the 12-byte header).
// A line without a place is laid out by its alignment alone.
struct DataMemberDecl {
  const char* name;
  const char* type;
  int size;
  int alignment;
  AccessMode declMode = publicAccess;
  int fieldOffset = -1;  // byte offset inside the C++ record, -1 when none is known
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
  using Type = typename FieldTraits<decltype(Field)>::Type;
  return {name,     type, static_cast<int>(sizeof(Type)), static_cast<int>(alignof(Type)),
          declMode, FieldOffset<Field>()};
}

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

// ---- Hooks of the class registry and of instance deletion ----

// Frees everything this section owns in a class record (while unregistering it).
void FreeClassMembersAndProperties(Class* cls);

// Re-layout step: the named properties of `changed`'s bases replace the
// placeholder properties of `derived`, and `derived`'s member ids follow its base's.
void RelayoutProperties(Class* derived, Class* changed);

// Re-layout step: the class properties of `changed`'s bases take `derived`'s
// values that were set before they existed.
void OfferClassProperties(Class* derived, Class* changed);

// Calls and frees the destruction watchers that `level` keeps inside `instance`.
void FireDestructionWatchers(Instance* instance, Class* level);

}  // namespace ovrin::com

void RegisterModule_instance_members(ovrin::com::Module* module);
void UnregisterModule_instance_members(ovrin::com::Module* module);
