// The runtime's own records registered as classes, so that generic code and
// modules see their fields (classes, methods, members, properties, modules,
// name spaces, the allocator's records), the designer hooks with the
// designer's base classes, and the runtime's functions registered by name. A
// helper file of com/instance.cpp.
#include <cstring>
#include <initializer_list>

#include "com/dataTypes.h"
#include "com/instancePrivate.h"
#include "com/memory.h"
#include "sys/Mutex.h"
#include "sys/String.h"
#include "sys/unicode.h"

namespace ovrin::com {

// ---- Designer hooks ----

namespace {

// RegisterDesignerBase hands this pointer's address to Declare, and ForgetRuntimeRecords clears it
// when the runtime module goes. DataOf reads its offset, so the property accessors below work only
// between those two points.
Class* class_DesignerBase;
// One designer for the whole program, null until SetActiveDesigner is first called. The pointer is
// kept as given, and no reference count is touched here.
DesignerBase* activeDesigner;

// The three globals tie a setter to its registered property: AddProperties receives their
// addresses in RegisterDesignerBase, the setters pass them to FirePropertyWatchers, and
// ForgetRuntimeRecords lists them again. A new property needs an entry in all three places.
PropertyGlobals property_DesignerBase_classDesigner;
PropertyGlobals property_DesignerBase_objectClass;
PropertyGlobals property_DesignerBase_isDragging;

// DesignerBase's own data, wherever the window's data ends.
struct DesignerBaseData {
  // Starts the block at offset 0. Its registered type is ovrin::com::ClassDesignerBase, narrower
  // than the Instance pointer used here, and the setter does not check that the value fits it.
  Instance* classDesigner;
  // Borrowed text at offset 4: the setter stores the pointer without copying the characters.
  char* objectClass;
  // A four-byte boolean at offset 8. The member table in RegisterDesignerBase gives it size 4 and
  // alignment 4 under the type name "bool", and the two must agree.
  bool32 isDragging;
};

// Three fields of 4 bytes give 12 only where pointers have 4 bytes; with 8-byte pointers the
// struct would be 8 + 8 + 4, padded to 24, and the build would stop here. The assertion protects
// the sizes written by hand in RegisterDesignerBase, which a field added here must also reach.
static_assert(sizeof(DesignerBaseData) == 12, "DesignerBase has 12 bytes of its own");

// Finds the block by adding the registered class's offset to the start of the instance. If the
// window's data ended at byte 200, classDesigner would be at 200, objectClass at 204 and
// isDragging at 208. The designer must not be null and must be of DesignerBase or a class derived
// from it, since nothing is checked here.
DesignerBaseData* DataOf(Instance* designer) {
  return reinterpret_cast<DesignerBaseData*>(reinterpret_cast<byte*>(designer) +
                                             class_DesignerBase->offset);
}

// Stores first and fires afterwards, so a watcher that reads the property back sees the new value.
// The watchers are fired even when the value is the same as before, so a watcher that sets the
// property again must have its own way to stop.
void SetClassDesigner(Instance* designer, Instance* value) {
  DataOf(designer)->classDesigner = value;
  FirePropertyWatchers(designer, property_DesignerBase_classDesigner);
}

Instance* GetClassDesigner(Instance* designer) { return DataOf(designer)->classDesigner; }

// Keeps the caller's pointer, so the text has to stay alive for as long as the designer may hand
// it out. As in SetClassDesigner, the store comes before the watchers.
void SetObjectClass(Instance* designer, char* value) {
  DataOf(designer)->objectClass = value;
  FirePropertyWatchers(designer, property_DesignerBase_objectClass);
}

// Returns the stored pointer itself, so a caller that changes or frees the text changes what the
// designer holds.
char* GetObjectClass(Instance* designer) { return DataOf(designer)->objectClass; }

// The value is stored as it comes, without reducing it to 0 or 1, so readers should test it for
// zero rather than compare it with 1.
void SetIsDragging(Instance* designer, bool32 value) {
  DataOf(designer)->isDragging = value;
  FirePropertyWatchers(designer, property_DesignerBase_isDragging);
}

bool32 GetIsDragging(Instance* designer) { return DataOf(designer)->isDragging; }

}  // namespace

// Walks from the class towards its bases and stops at the first one that names a designer, so a
// derived class inherits its base's designer unless it names its own. If C derives from B and B
// from A, and only A names one, a call for C uses A's name. A null class skips the loop and gives
// null.
Class* oClass_GetDesigner(Class* cls) {
  // The name is looked up in the module of the class that carries it, not in that of the class
  // asked about, because the two may come from different modules. The lookup's result is final: if
  // it finds nothing, the walk does not go on to a further base.
  for (Class* k = cls; k; k = k->base)
    if (k->designerClass) return oSystem_FindClass(k->module, k->designerClass);
  return nullptr;
}

// Starts from the class the instance has at run time, so a derived object held through a base
// pointer still gets the designer of its own class. A null instance gives null.
Class* oInstance_GetDesigner(Instance* instance) {
  return instance ? oClass_GetDesigner(instance->_class) : nullptr;
}

// Replaces the former designer without telling it, and accepts null to leave none active.
void SetActiveDesigner(DesignerBase* designer) { activeDesigner = designer; }

DesignerBase* GetActiveDesigner() { return activeDesigner; }

// ---- Registration of the runtime's own records ----

namespace {

// Registers one of the runtime's own records with its fields, in order.
template <typename T, size_t N>
Class* RegisterRecord(Module* module, ClassType type, const char* name,
                      const DataMemberDecl (&members)[N], AccessMode declMode = baseSystemAccess) {
  // The C++ type T is given to DeclareRecord, while name is the text other records use to refer to
  // it. A pointer to a record of this kind is written without a star: Class::base is a Class
  // pointer in C++ and "ovrin::com::Class" in its table. The struct kind differs, which is why
  // NameSpace fields are written "ovrin::com::NameSpace *".
  ClassRegistration record = DeclareRecord<T>(type, name, module, "", declMode);
  // A failed declaration adds no members and hands null to the caller, so a caller that goes on to
  // use the class has to test the result, as RegisterClassRecord does.
  if (!record.cls) return nullptr;
  // Marked before any member is added, the same order RegisterDataValueRecord follows for the
  // record it fills by hand.
  record.cls->fixed = true;
  // Members are added in table order. The type texts are plain strings, so a field whose C++ type
  // changes needs its text changed by hand as well.
  AddDataMembers(record.cls, members);
  return record.cls;
}

// Each name is paired with the C++ constant itself rather than a written number, so renumbering
// the enumeration carries over to the registered values. A new constant still has to be listed
// here to be visible by name.
void RegisterAccessModeEnumeration(Module* module) {
  DeclareEnum("ovrin::com::AccessMode",
              {{"defaultAccess", defaultAccess},
               {"publicAccess", publicAccess},
               {"privateAccess", privateAccess},
               {"staticAccess", staticAccess},
               {"baseSystemAccess", baseSystemAccess}},
              module, "", baseSystemAccess);
}

// These are the values that the type member of the Class record holds, and the kinds that the
// registrations below pass for themselves, such as noHeadClass for Class and structClass for
// NameSpace.
void RegisterClassTypeEnumeration(Module* module) {
  DeclareEnum("ovrin::com::ClassType",
              {{"normalClass", normalClass},
               {"structClass", structClass},
               {"bitClass", bitClass},
               {"unitClass", unitClass},
               {"enumClass", enumClass},
               {"noHeadClass", noHeadClass},
               {"unionClass", unionClass},
               {"systemClass", systemClass}},
              module, "", baseSystemAccess);
}

// A node of a binary tree sorted under its name, with the payload in data. Method and
// ClassProperty begin their tables with the same name, parent, left, right and depth in the same
// order, so a change to this head concerns all three.
void RegisterTreeLinkRecord(Module* module) {
  RegisterRecord<BTNamedLink>(module, noHeadClass, "ovrin::com::BTNamedLink", {OVRIN_MEMBER(BTNamedLink, name, "char *"),
                  OVRIN_MEMBER(BTNamedLink, parent, "ovrin::com::BTNamedLink"),
                  OVRIN_MEMBER(BTNamedLink, left, "ovrin::com::BTNamedLink"),
                  OVRIN_MEMBER(BTNamedLink, right, "ovrin::com::BTNamedLink"),
                  OVRIN_MEMBER(BTNamedLink, depth, "int"),
                  OVRIN_MEMBER(BTNamedLink, data, "void *")});
}

// Links one module into another module's list: prev and next chain the entries and module points
// at the linked one. importMode takes its values from AccessMode, not from the separate ImportType
// enumeration, and AccessMode is registered just before this record.
void RegisterSubModuleRecord(Module* module) {
  RegisterRecord<SubModule>(module, noHeadClass, "ovrin::com::SubModule", {OVRIN_MEMBER(SubModule, prev, "ovrin::com::SubModule"),
                  OVRIN_MEMBER(SubModule, next, "ovrin::com::SubModule"),
                  OVRIN_MEMBER(SubModule, module, "ovrin::com::Module"),
                  OVRIN_MEMBER(SubModule, importMode, "ovrin::com::AccessMode")});
}

// Classes are values too: they print as their name and travel as their full name.
void RegisterClassValueOperations(Class* cls) {
  // The bodies are gathered first and put on the class in one Fill call. The class must not be
  // null: ClassRegistration{cls} only wraps the pointer, and the caller has already tested it.
  DataTypeBodies bodies;
  bodies.OnGetString = Class_OnGetString;
  bodies.OnGetDataFromString = Class_OnGetDataFromString;
  bodies.OnFree = Class_OnFree;
  bodies.OnSerialize = Class_OnSerialize;
  bodies.OnUnserialize = Class_OnUnserialize;
  ClassRegistration{cls}.Fill(bodies);
  // The entry has no name: with Class_FromName as setter and Class_GetName as getter it converts
  // between a class and its text instead of adding a property that can be asked for by name. The
  // last null means that no PropertyGlobals are kept, so ForgetRuntimeRecords has nothing to list
  // for it.
  AddProperties(cls, {{nullptr, "char *", Class_FromName, Class_GetName, nullptr}});
}

// The record describes the very type that holds such descriptions, so the class returned here is
// itself a Class whose table covers its own fields. The function pointers are registered with
// their signatures as text, while data, symbol and dataType stay "void *".
void RegisterClassRecord(Module* module) {
  Class* cls =
      RegisterRecord<Class>(module, noHeadClass, "ovrin::com::Class",
                            {OVRIN_MEMBER(Class, prev, "ovrin::com::Class"),
                             OVRIN_MEMBER(Class, next, "ovrin::com::Class"),
                             OVRIN_MEMBER(Class, name, "char *"),
                             OVRIN_MEMBER(Class, offset, "int"),
                             OVRIN_MEMBER(Class, size, "int"),
                             OVRIN_MEMBER(Class, _vTbl, "int (**)()"),
                             OVRIN_MEMBER(Class, vTblSize, "int"),
                             OVRIN_MEMBER(Class, Constructor, "bool (*)(void *)"),
                             OVRIN_MEMBER(Class, Destructor, "void (*)(void *)"),
                             OVRIN_MEMBER(Class, offsetClass, "int"),
                             OVRIN_MEMBER(Class, sizeClass, "int"),
                             OVRIN_MEMBER(Class, base, "ovrin::com::Class"),
                             OVRIN_MEMBER(Class, methods, "ovrin::sys::BinaryTree"),
                             OVRIN_MEMBER(Class, members, "ovrin::sys::BinaryTree"),
                             OVRIN_MEMBER(Class, prop, "ovrin::sys::BinaryTree"),
                             OVRIN_MEMBER(Class, membersAndProperties, "ovrin::sys::List"),
                             OVRIN_MEMBER(Class, classProperties, "ovrin::sys::BinaryTree"),
                             OVRIN_MEMBER(Class, derivatives, "ovrin::sys::List"),
                             OVRIN_MEMBER(Class, memberID, "int"),
                             OVRIN_MEMBER(Class, startMemberID, "int"),
                             OVRIN_MEMBER(Class, type, "ovrin::com::ClassType"),
                             OVRIN_MEMBER(Class, module, "ovrin::com::Module"),
                             OVRIN_MEMBER(Class, nameSpace, "ovrin::com::NameSpace *"),
                             OVRIN_MEMBER(Class, dataTypeString, "char *"),
                             OVRIN_MEMBER(Class, dataType, "void *"),
                             OVRIN_MEMBER(Class, defaultAlignment, "int"),
                             OVRIN_MEMBER(Class, Initialize, "void (*)(ovrin::com::Module module)"),
                             OVRIN_MEMBER(Class, memberOffset, "int"),
                             OVRIN_MEMBER(Class, selfWatchers, "ovrin::sys::List"),
                             OVRIN_MEMBER(Class, designerClass, "char *"),
                             OVRIN_MEMBER(Class, noExpansion, "bool"),
                             OVRIN_MEMBER(Class, defaultProperty, "char *"),
                             OVRIN_MEMBER(Class, numVirtualMethods, "int"),
                             OVRIN_MEMBER(Class, count, "int"),
                             OVRIN_MEMBER(Class, isRemote, "bool"),
                             OVRIN_MEMBER(Class, internalDecl, "bool"),
                             OVRIN_MEMBER(Class, data, "void *"),
                             OVRIN_MEMBER(Class, computeSize, "bool"),
                             OVRIN_MEMBER(Class, structAlignment, "int"),
                             OVRIN_MEMBER(Class, destructionWatchOffset, "int"),
                             OVRIN_MEMBER(Class, fixed, "bool"),
                             OVRIN_MEMBER(Class, delayedCPValues, "ovrin::sys::List"),
                             OVRIN_MEMBER(Class, inheritanceAccess, "ovrin::com::AccessMode"),
                             OVRIN_MEMBER(Class, fullName, "char *"),
                             OVRIN_MEMBER(Class, symbol, "void *"),
                             OVRIN_MEMBER(Class, conversions, "ovrin::sys::List")});
  // Without a class there is nothing to mark or to give operations to, and the next line would
  // write through null.
  if (!cls) return;
  // Classes are values that print as their name, never by their fields.
  cls->noExpansion = true;
  // Comes after the members, on a class known to exist, and replaces how class values are handled
  // without touching the table above.
  RegisterClassValueOperations(cls);
}

// A method is a tree node, so its table starts with the tree links and only then gives the
// method's own data. Its type member names MethodType, which RegisterRuntimeRecords registers
// directly before this record.
void RegisterMethodRecord(Module* module) {
  RegisterRecord<Method>(
      module, noHeadClass, "ovrin::com::Method",
      {OVRIN_MEMBER(Method, name, "char *"), OVRIN_MEMBER(Method, parent, "ovrin::com::Method"),
       OVRIN_MEMBER(Method, left, "ovrin::com::Method"),
       OVRIN_MEMBER(Method, right, "ovrin::com::Method"), OVRIN_MEMBER(Method, depth, "int"),
       OVRIN_MEMBER(Method, function, "int (*)()"), OVRIN_MEMBER(Method, vid, "int"),
       OVRIN_MEMBER(Method, type, "ovrin::com::MethodType"),
       OVRIN_MEMBER(Method, _class, "ovrin::com::Class"), OVRIN_MEMBER(Method, symbol, "void *"),
       OVRIN_MEMBER(Method, dataTypeString, "char *"), OVRIN_MEMBER(Method, dataType, "void *"),
       OVRIN_MEMBER(Method, memberAccess, "ovrin::com::AccessMode")});
}

// NameSpace has both a btParent and a parent. btParent stands where the other tree nodes have
// their parent link, and parent is a separate field after depth; code that walks the tree must not
// mix them up. The last four members are trees of their own, holding what the name space contains.
void RegisterNameSpaceRecord(Module* module) {
  RegisterRecord<NameSpace>(module, structClass, "ovrin::com::NameSpace",
                            {OVRIN_MEMBER(NameSpace, name, "char *"),
                             OVRIN_MEMBER(NameSpace, btParent, "ovrin::com::NameSpace *"),
                             OVRIN_MEMBER(NameSpace, left, "ovrin::com::NameSpace *"),
                             OVRIN_MEMBER(NameSpace, right, "ovrin::com::NameSpace *"),
                             OVRIN_MEMBER(NameSpace, depth, "int"),
                             OVRIN_MEMBER(NameSpace, parent, "ovrin::com::NameSpace *"),
                             OVRIN_MEMBER(NameSpace, nameSpaces, "ovrin::sys::BinaryTree"),
                             OVRIN_MEMBER(NameSpace, classes, "ovrin::sys::BinaryTree"),
                             OVRIN_MEMBER(NameSpace, defines, "ovrin::sys::BinaryTree"),
                             OVRIN_MEMBER(NameSpace, functions, "ovrin::sys::BinaryTree")});
}

// Defines and functions are both chained through prev and next and both point back to their name
// space. Only the function record also has a module member.
void RegisterDefineAndFunctionRecords(Module* module) {
  // The value is text rather than a computed result: the define registered in
  // RegisterRuntimeRecords as ovrin::com::null has the value "((void *)0)".
  RegisterRecord<DefinedExpression>(module, noHeadClass, "ovrin::com::DefinedExpression", {OVRIN_MEMBER(DefinedExpression, prev, "ovrin::com::DefinedExpression"),
                  OVRIN_MEMBER(DefinedExpression, next, "ovrin::com::DefinedExpression"),
                  OVRIN_MEMBER(DefinedExpression, name, "char *"),
                  OVRIN_MEMBER(DefinedExpression, value, "char *"),
                  OVRIN_MEMBER(DefinedExpression, nameSpace, "ovrin::com::NameSpace *")});
  // The function pointer is registered as "void *" because signatures differ from function to
  // function; the signature itself is kept as text in dataTypeString.
  RegisterRecord<GlobalFunction>(
      module, noHeadClass, "ovrin::com::GlobalFunction",
      {OVRIN_MEMBER(GlobalFunction, prev, "ovrin::com::GlobalFunction"),
       OVRIN_MEMBER(GlobalFunction, next, "ovrin::com::GlobalFunction"),
       OVRIN_MEMBER(GlobalFunction, name, "char *"),
       OVRIN_MEMBER(GlobalFunction, function, "void *"),
       OVRIN_MEMBER(GlobalFunction, module, "ovrin::com::Module"),
       OVRIN_MEMBER(GlobalFunction, nameSpace, "ovrin::com::NameSpace *"),
       OVRIN_MEMBER(GlobalFunction, dataTypeString, "char *"),
       OVRIN_MEMBER(GlobalFunction, dataType, "void *"),
       OVRIN_MEMBER(GlobalFunction, symbol, "void *")});
  // A plain structure without tree or list links of its own. values is the list of an
  // enumeration's entries, and largest is a single int beside it.
  RegisterRecord<EnumClassData>(module, structClass, "ovrin::com::EnumClassData", {OVRIN_MEMBER(EnumClassData, values, "ovrin::sys::List"),
                  OVRIN_MEMBER(EnumClassData, largest, "int")});
}

// The three records form a chain: a block points at its part, a part at its pool, and the pool at
// its first, last and free blocks. A block pointer is therefore enough to reach the pool that owns
// it. The blocks are registered with the default access, the parts and the pool with private
// access.
void RegisterAllocatorRecords(Module* module) {
  RegisterRecord<MemBlock>(module, noHeadClass, "ovrin::com::MemBlock", {OVRIN_MEMBER(MemBlock, prev, "ovrin::com::MemBlock"),
                  OVRIN_MEMBER(MemBlock, next, "ovrin::com::MemBlock"),
                  OVRIN_MEMBER(MemBlock, part, "ovrin::com::MemPart"),
                  OVRIN_MEMBER(MemBlock, size, "uint")});
  // The size here is an int, unlike the uint of MemBlock::size, and the table has to follow each
  // C++ field rather than a common type.
  RegisterRecord<MemPart>(
      module, noHeadClass, "ovrin::com::MemPart", {OVRIN_MEMBER(MemPart, memory, "void *"),
       OVRIN_MEMBER(MemPart, blocksUsed, "int"), OVRIN_MEMBER(MemPart, size, "int"),
       OVRIN_MEMBER(MemPart, pool, "ovrin::com::BlockPool")},
      privateAccess);
  // The new class is wrapped in a ClassRegistration at once, because this is the one allocator
  // record that also gets methods after its fields.
  ClassRegistration pool{RegisterRecord<BlockPool>(
      module, noHeadClass, "ovrin::com::BlockPool",
      {OVRIN_MEMBER(BlockPool, first, "ovrin::com::MemBlock"),
       OVRIN_MEMBER(BlockPool, last, "ovrin::com::MemBlock"),
       OVRIN_MEMBER(BlockPool, free, "ovrin::com::MemBlock"),
       OVRIN_MEMBER(BlockPool, blockSize, "uint"), OVRIN_MEMBER(BlockPool, blockSpace, "uint"),
       OVRIN_MEMBER(BlockPool, numParts, "int"), OVRIN_MEMBER(BlockPool, numBlocks, "int"),
       OVRIN_MEMBER(BlockPool, totalSize, "uint"), OVRIN_MEMBER(BlockPool, usedSpace, "uint")},
      privateAccess)};
  // A C++ member function pointer cannot be used as an ordinary function pointer, so each method
  // is registered through a thunk made for it at compile time. The declaration text is what
  // callers of the registered method go by, so it must be kept in step with the C++ signature.
  pool.Method("Expand", "bool Expand(unsigned int numBlocks)",
              MethodThunk<&BlockPool::Expand>::Call);
  pool.Method("Add", "ovrin::com::MemBlock Add()", MethodThunk<&BlockPool::Add>::Call);
  // Takes a block that belongs to this pool, the counterpart of Add, which returns one.
  pool.Method("Remove", "void Remove(ovrin::com::MemBlock block)",
              MethodThunk<&BlockPool::Remove>::Call);
}

// The first ten members, from prev to dataType, are the same and in the same order as those of
// DataMember and BitMember, and isProperty is among them. Code can therefore walk a mixed list and
// read isProperty before choosing which record it has; moving one of the ten in a single table
// would break that agreement.
void RegisterPropertyRecord(Module* module) {
  // Set, Get and IsSet are registered as "void *" because their signatures depend on the
  // property's type: SetClassDesigner takes an Instance pointer where SetIsDragging takes a
  // bool32. A caller has to pick the right signature from the data type before calling.
  RegisterRecord<Property>(module, noHeadClass, "ovrin::com::Property",
                           {OVRIN_MEMBER(Property, prev, "ovrin::com::Property"),
                            OVRIN_MEMBER(Property, next, "ovrin::com::Property"),
                            OVRIN_MEMBER(Property, name, "char *"),
                            OVRIN_MEMBER(Property, isProperty, "bool"),
                            OVRIN_MEMBER(Property, memberAccess, "ovrin::com::AccessMode"),
                            OVRIN_MEMBER(Property, id, "int"),
                            OVRIN_MEMBER(Property, _class, "ovrin::com::Class"),
                            OVRIN_MEMBER(Property, dataTypeString, "char *"),
                            OVRIN_MEMBER(Property, dataTypeClass, "ovrin::com::Class"),
                            OVRIN_MEMBER(Property, dataType, "void *"),
                            OVRIN_MEMBER(Property, Set, "void *"),
                            OVRIN_MEMBER(Property, Get, "void *"),
                            OVRIN_MEMBER(Property, IsSet, "void *"),
                            OVRIN_MEMBER(Property, data, "void *"),
                            OVRIN_MEMBER(Property, symbol, "void *"),
                            OVRIN_MEMBER(Property, vid, "int"),
                            OVRIN_MEMBER(Property, conversion, "bool"),
                            OVRIN_MEMBER(Property, watcherOffset, "uint"),
                            OVRIN_MEMBER(Property, category, "char *"),
                            OVRIN_MEMBER(Property, compiled, "bool"),
                            OVRIN_MEMBER(Property, selfWatchable, "bool"),
                            OVRIN_MEMBER(Property, isWatchable, "bool")});
}

// The callback receives one pointer, where that of Watcher receives two. oProperty_SelfWatch,
// which takes a class and a property name, declares the same one-argument callback.
void RegisterSelfWatcherRecord(Module* module) {
  RegisterRecord<SelfWatcher>(module, noHeadClass, "ovrin::com::SelfWatcher", {OVRIN_MEMBER(SelfWatcher, prev, "ovrin::com::SelfWatcher"),
                  OVRIN_MEMBER(SelfWatcher, next, "ovrin::com::SelfWatcher"),
                  OVRIN_MEMBER(SelfWatcher, callback, "void (*)(void *)"),
                  OVRIN_MEMBER(SelfWatcher, property, "ovrin::com::Property")});
}

// Filled by hand instead of through RegisterRecord, because its fields sit in an unnamed union and
// the member tables describe only named fields of the record itself.
void RegisterDataValueRecord(Module* module) {
  ClassRegistration record =
      DeclareRecord<DataValue>(structClass, "ovrin::com::DataValue", module, "", baseSystemAccess);
  // A second module of the application gets the record back with its union:
  // an anonymous member would not be recognised as already there.
  if (!record.cls || record.cls->membersAndProperties.first) return;
  // Reached only on the first registration, when the class exists and has no members yet; a
  // repeated call has left above without touching the flag.
  record.cls->fixed = true;
  // Describes one way to read the union: its name, its type as text and its size in bytes.
  struct Alternative {
    const char* name;
    const char* type;
    int size;
  };
  // A member made with unionMember and without a name serves as the container: the alternatives go
  // into it, not directly into the class, and are reached under their own names.
  DataMember* value = oMember_New(unionMember, publicAccess);
  // The size is passed twice, as size and as alignment, so "s" has 2 and 2, and "d" has 8 and 8.
  // As the alternatives overlap, the largest of them set the union's size at 8 bytes. The pointer
  // counts 4 bytes, the same pointer size that DesignerBaseData depends on.
  for (Alternative alternative :
       {Alternative{"c", "char", 1}, Alternative{"uc", "byte", 1}, Alternative{"s", "short", 2},
        Alternative{"us", "uint16", 2}, Alternative{"i", "int", 4}, Alternative{"ui", "uint", 4},
        Alternative{"p", "void *", 4}, Alternative{"f", "float", 4},
        Alternative{"d", "double", 8}, Alternative{"i64", "int64", 8},
        Alternative{"ui64", "uint64", 8}})
    oMember_AddDataMember(value, alternative.name, alternative.type, alternative.size,
                          alternative.size, publicAccess);
  // The union joins the class last, when all eleven alternatives are already in it, so the class
  // takes it in at its full size.
  oClass_AddMember(record.cls, value);
}

// Registers ordinary members and bit members together, since both start with the ten members
// shared with Property and then name their kind in type.
void RegisterDataMemberRecords(Module* module) {
  // members and membersAlpha let a member hold further members, once as a list and once as a tree.
  // This is what a union such as that of DataValue uses: the class has one unnamed DataMember, and
  // the alternatives hang below it.
  RegisterRecord<DataMember>(
      module, noHeadClass, "ovrin::com::DataMember",
      {OVRIN_MEMBER(DataMember, prev, "ovrin::com::DataMember"),
       OVRIN_MEMBER(DataMember, next, "ovrin::com::DataMember"),
       OVRIN_MEMBER(DataMember, name, "char *"), OVRIN_MEMBER(DataMember, isProperty, "bool"),
       OVRIN_MEMBER(DataMember, memberAccess, "ovrin::com::AccessMode"),
       OVRIN_MEMBER(DataMember, id, "int"), OVRIN_MEMBER(DataMember, _class, "ovrin::com::Class"),
       OVRIN_MEMBER(DataMember, dataTypeString, "char *"),
       OVRIN_MEMBER(DataMember, dataTypeClass, "ovrin::com::Class"),
       OVRIN_MEMBER(DataMember, dataType, "void *"),
       OVRIN_MEMBER(DataMember, type, "ovrin::com::DataMemberType"),
       OVRIN_MEMBER(DataMember, offset, "int"), OVRIN_MEMBER(DataMember, memberID, "int"),
       OVRIN_MEMBER(DataMember, members, "ovrin::sys::List"),
       OVRIN_MEMBER(DataMember, membersAlpha, "ovrin::sys::BinaryTree"),
       OVRIN_MEMBER(DataMember, memberOffset, "int"),
       OVRIN_MEMBER(DataMember, structAlignment, "int")});
  // Instead of a byte offset and nested members, this record has a bit size, a bit position and a
  // mask. The mask is a uint64, so it can cover fields in a 64-bit value.
  RegisterRecord<BitMember>(module, noHeadClass, "ovrin::com::BitMember", {OVRIN_MEMBER(BitMember, prev, "ovrin::com::BitMember"),
                  OVRIN_MEMBER(BitMember, next, "ovrin::com::BitMember"),
                  OVRIN_MEMBER(BitMember, name, "char *"),
                  OVRIN_MEMBER(BitMember, isProperty, "bool"),
                  OVRIN_MEMBER(BitMember, memberAccess, "ovrin::com::AccessMode"),
                  OVRIN_MEMBER(BitMember, id, "int"),
                  OVRIN_MEMBER(BitMember, _class, "ovrin::com::Class"),
                  OVRIN_MEMBER(BitMember, dataTypeString, "char *"),
                  OVRIN_MEMBER(BitMember, dataTypeClass, "ovrin::com::Class"),
                  OVRIN_MEMBER(BitMember, dataType, "void *"),
                  OVRIN_MEMBER(BitMember, type, "ovrin::com::DataMemberType"),
                  OVRIN_MEMBER(BitMember, size, "int"),
                  OVRIN_MEMBER(BitMember, pos, "int"),
                  OVRIN_MEMBER(BitMember, mask, "uint64")});
}

// Another tree node with the same head as BTNamedLink. Set and Get carry every value as an int,
// whatever dataTypeString says, which agrees with oClass_GetProperty returning an int and
// oClass_SetProperty taking one.
void RegisterClassPropertyRecord(Module* module) {
  RegisterRecord<ClassProperty>(module, noHeadClass, "ovrin::com::ClassProperty", {OVRIN_MEMBER(ClassProperty, name, "char *"),
                  OVRIN_MEMBER(ClassProperty, parent, "ovrin::com::ClassProperty"),
                  OVRIN_MEMBER(ClassProperty, left, "ovrin::com::ClassProperty"),
                  OVRIN_MEMBER(ClassProperty, right, "ovrin::com::ClassProperty"),
                  OVRIN_MEMBER(ClassProperty, depth, "int"),
                  OVRIN_MEMBER(ClassProperty, Set, "void (*)(ovrin::com::Class, int)"),
                  OVRIN_MEMBER(ClassProperty, Get, "int (*)(ovrin::com::Class)"),
                  OVRIN_MEMBER(ClassProperty, dataTypeString, "char *"),
                  OVRIN_MEMBER(ClassProperty, dataType, "void *"),
                  OVRIN_MEMBER(ClassProperty, constant, "bool")});
}

// Pairs a callback with the object that asked to be told. The callback takes two pointers, as in
// the declarations of oInstance_Watch and oInstance_WatchDestruction, and object is also what
// oInstance_StopWatching takes to say whose watch ends.
void RegisterWatcherRecord(Module* module) {
  RegisterRecord<Watcher>(module, noHeadClass, "ovrin::com::Watcher", {OVRIN_MEMBER(Watcher, prev, "ovrin::com::Watcher"),
                  OVRIN_MEMBER(Watcher, next, "ovrin::com::Watcher"),
                  OVRIN_MEMBER(Watcher, callback, "void (*)(void *, void *)"),
                  OVRIN_MEMBER(Watcher, object, "void *")});
}

// An entry gives the lookup name, the full declaration as text and the function itself. The name
// appears again inside the declaration, so a renamed function has to be changed in both strings.
// Access is not part of an entry but is given for a whole table in RegisterFunctionsOfThisFile.
const FunctionDecl memoryFunctions[] = {
    {"ovrin::com::MemoryGuard_PushLoc",
     "dllexport void ovrin::com::MemoryGuard_PushLoc(char * loc)", MemoryGuard_PushLoc},
    {"ovrin::com::MemoryGuard_PopLoc", "dllexport void ovrin::com::MemoryGuard_PopLoc(void)",
     MemoryGuard_PopLoc},
    {"ovrin::com::log2i", "uint ovrin::com::log2i(uint number)", log2i},
    {"ovrin::com::pow2i", "uint ovrin::com::pow2i(uint number)", pow2i},
};

// Kept apart from the table above because these are registered with private access. In both the
// _my... and the plain group, the calloc form takes a count and a size, while the crealloc form
// takes a pointer and a size just like realloc.
const FunctionDecl allocatorLayers[] = {
    {"ovrin::com::_mymalloc", "void * ovrin::com::_mymalloc(unsigned int size)", _mymalloc},
    {"ovrin::com::_mycalloc", "void * ovrin::com::_mycalloc(int n, unsigned int size)", _mycalloc},
    {"ovrin::com::_myfree", "void ovrin::com::_myfree(void * pointer)", _myfree},
    {"ovrin::com::_myrealloc", "void * ovrin::com::_myrealloc(void * pointer, unsigned int size)",
     _myrealloc},
    {"ovrin::com::_mycrealloc", "void * ovrin::com::_mycrealloc(void * pointer, unsigned int size)",
     _mycrealloc},
    {"ovrin::com::_malloc", "void * ovrin::com::_malloc(unsigned int size)", _malloc},
    {"ovrin::com::_calloc", "void * ovrin::com::_calloc(int n, unsigned int size)", _calloc},
    {"ovrin::com::_realloc", "void * ovrin::com::_realloc(void * pointer, unsigned int size)",
     _realloc},
    {"ovrin::com::_crealloc", "void * ovrin::com::_crealloc(void * pointer, unsigned int size)",
     _crealloc},
    {"ovrin::com::_free", "void ovrin::com::_free(void * pointer)", _free},
};

// The interface of the object runtime, exported by the program for modules.
const FunctionDecl runtimeFunctions[] = {
    {"ovrin::com::memswap", "void ovrin::com::memswap(byte * a, byte * b, uint size)", memswap},
    {"ovrin::com::CheckMemory", "void ovrin::com::CheckMemory(void)", CheckMemory},
    {"ovrin::com::oSystem_New", "dllexport void * ovrin::com::oSystem_New(uint size)", oSystem_New},
    {"ovrin::com::oSystem_New0", "dllexport void * ovrin::com::oSystem_New0(uint size)",
     oSystem_New0},
    {"ovrin::com::oSystem_Renew",
     "dllexport void * ovrin::com::oSystem_Renew(void * memory, uint size)", oSystem_Renew},
    {"ovrin::com::oSystem_Renew0",
     "dllexport void * ovrin::com::oSystem_Renew0(void * memory, uint size)", oSystem_Renew0},
    {"ovrin::com::oSystem_Delete", "dllexport void ovrin::com::oSystem_Delete(void * memory)",
     oSystem_Delete},
    {"ovrin::com::oSystem_RegisterClass",
     "dllexport ovrin::com::Class ovrin::com::oSystem_RegisterClass(ovrin::com::ClassType type, "
     "char * name, char * baseName, int size, int sizeClass, bool( *)(void *), void( *)(void *), "
     "ovrin::com::Module module, ovrin::com::AccessMode declMode, ovrin::com::AccessMode "
     "inheritanceAccess)", oSystem_RegisterClass},
    {"ovrin::com::oSystem_FindClass",
     "dllexport ovrin::com::Class ovrin::com::oSystem_FindClass(ovrin::com::Module module, char * "
     "name)", oSystem_FindClass},
    {"ovrin::com::oClass_Unregister",
     "dllexport void ovrin::com::oClass_Unregister(ovrin::com::Class _class)", oClass_Unregister},
    {"ovrin::com::oClass_Resize",
     "dllexport void ovrin::com::oClass_Resize(ovrin::com::Class _class, int newSize)",
     oClass_Resize},
    {"ovrin::com::oClass_IsDerived",
     "dllexport bool ovrin::com::oClass_IsDerived(ovrin::com::Class _class, ovrin::com::Class "
     "from)", oClass_IsDerived},
    {"ovrin::com::oClass_AddMethod",
     "dllexport ovrin::com::Method ovrin::com::oClass_AddMethod(ovrin::com::Class _class, char * "
     "name, char * type, void * function, ovrin::com::AccessMode declMode)", oClass_AddMethod},
    {"ovrin::com::oClass_AddVirtualMethod",
     "dllexport ovrin::com::Method ovrin::com::oClass_AddVirtualMethod(ovrin::com::Class _class, "
     "char * name, char * type, void * function, ovrin::com::AccessMode declMode)",
     oClass_AddVirtualMethod},
    {"ovrin::com::oClass_FindMethod",
     "dllexport ovrin::com::Method ovrin::com::oClass_FindMethod(ovrin::com::Class _class, char * "
     "name, ovrin::com::Module module)", oClass_FindMethod},
    {"ovrin::com::oInstance_SetMethod",
     "dllexport void ovrin::com::oInstance_SetMethod(ovrin::com::Instance instance, char * name, "
     "void * function)", oInstance_SetMethod},
    {"ovrin::com::oInstance_New",
     "dllexport void * ovrin::com::oInstance_New(ovrin::com::Class _class)", oInstance_New},
    {"ovrin::com::oInstance_Evolve",
     "dllexport void ovrin::com::oInstance_Evolve(ovrin::com::Instance * instancePtr, "
     "ovrin::com::Class _class)", oInstance_Evolve},
    {"ovrin::com::oInstance_Delete",
     "dllexport void ovrin::com::oInstance_Delete(ovrin::com::Instance instance)",
     oInstance_Delete},
    {"ovrin::com::oInstance_IncRef",
     "dllexport void ovrin::com::oInstance_IncRef(ovrin::com::Instance instance)",
     oInstance_IncRef},
    {"ovrin::com::oInstance_DecRef",
     "dllexport void ovrin::com::oInstance_DecRef(ovrin::com::Instance instance)",
     oInstance_DecRef},
    {"ovrin::com::oInstance_IsDerived",
     "dllexport bool ovrin::com::oInstance_IsDerived(ovrin::com::Instance instance, "
     "ovrin::com::Class from)", oInstance_IsDerived},
    {"ovrin::com::oClass_AddDataMember",
     "dllexport ovrin::com::DataMember ovrin::com::oClass_AddDataMember(ovrin::com::Class _class, "
     "char * name, char * type, unsigned int size, unsigned int alignment, "
     "ovrin::com::AccessMode declMode)", oClass_AddDataMember},
    {"ovrin::com::oMember_AddDataMember",
     "dllexport ovrin::com::DataMember ovrin::com::oMember_AddDataMember(ovrin::com::DataMember "
     "member, char * name, char * type, unsigned int size, unsigned int alignment, "
     "ovrin::com::AccessMode declMode)", oMember_AddDataMember},
    {"ovrin::com::oMember_New",
     "dllexport ovrin::com::DataMember ovrin::com::oMember_New(ovrin::com::DataMemberType type, "
     "ovrin::com::AccessMode declMode)", oMember_New},
    {"ovrin::com::oMember_AddMember",
     "dllexport bool ovrin::com::oMember_AddMember(ovrin::com::DataMember addTo, "
     "ovrin::com::DataMember dataMember)", oMember_AddMember},
    {"ovrin::com::oClass_AddMember",
     "dllexport bool ovrin::com::oClass_AddMember(ovrin::com::Class _class, "
     "ovrin::com::DataMember dataMember)", oClass_AddMember},
    {"ovrin::com::oClass_AddBitMember",
     "dllexport ovrin::com::BitMember ovrin::com::oClass_AddBitMember(ovrin::com::Class _class, "
     "char * name, char * type, int bitSize, int bitPos, ovrin::com::AccessMode declMode)",
     oClass_AddBitMember},
    {"ovrin::com::oClass_FindDataMember",
     "dllexport ovrin::com::DataMember ovrin::com::oClass_FindDataMember(ovrin::com::Class "
     "_class, char * name, ovrin::com::Module module, ovrin::com::DataMember * subMemberStack, "
     "int * subMemberStackPos)", oClass_FindDataMember},
    {"ovrin::com::oClass_FindDataMemberAndOffset",
     "dllexport ovrin::com::DataMember ovrin::com::oClass_FindDataMemberAndOffset("
     "ovrin::com::Class _class, char * name, uint * offset, ovrin::com::Module module, "
     "ovrin::com::DataMember * subMemberStack, int * subMemberStackPos)",
     oClass_FindDataMemberAndOffset},
    {"ovrin::com::oClass_FindDataMemberAndId",
     "dllexport ovrin::com::DataMember ovrin::com::oClass_FindDataMemberAndId(ovrin::com::Class "
     "_class, char * name, int * id, ovrin::com::Module module, ovrin::com::DataMember * "
     "subMemberStack, int * subMemberStackPos)", oClass_FindDataMemberAndId},
    {"ovrin::com::oClass_FindNextMember",
     "dllexport void ovrin::com::oClass_FindNextMember(ovrin::com::Class _class, "
     "ovrin::com::Class * curClass, ovrin::com::DataMember * curMember, ovrin::com::DataMember * "
     "subMemberStack, int * subMemberStackPos)", oClass_FindNextMember},
    {"ovrin::com::oClass_AddProperty",
     "dllexport ovrin::com::Property ovrin::com::oClass_AddProperty(ovrin::com::Class _class, "
     "char * name, char * type, void * setStmt, void * getStmt, ovrin::com::AccessMode declMode)",
     oClass_AddProperty},
    {"ovrin::com::oClass_FindProperty",
     "dllexport ovrin::com::Property ovrin::com::oClass_FindProperty(ovrin::com::Class _class, "
     "char * name, ovrin::com::Module module)", oClass_FindProperty},
    {"ovrin::com::oClass_AddClassProperty",
     "dllexport ovrin::com::ClassProperty ovrin::com::oClass_AddClassProperty(ovrin::com::Class "
     "_class, char * name, char * dataType, void * setStmt, void * getStmt)",
     oClass_AddClassProperty},
    {"ovrin::com::oClass_FindClassProperty",
     "dllexport ovrin::com::ClassProperty ovrin::com::oClass_FindClassProperty(ovrin::com::Class "
     "_class, char * name)", oClass_FindClassProperty},
    {"ovrin::com::oClass_GetProperty",
     "dllexport int ovrin::com::oClass_GetProperty(ovrin::com::Class _class, char * name)",
     oClass_GetProperty},
    {"ovrin::com::oClass_SetProperty",
     "dllexport void ovrin::com::oClass_SetProperty(ovrin::com::Class _class, char * name, int "
     "value)", oClass_SetProperty},
    {"ovrin::com::oInstance_FireSelfWatchers",
     "dllexport void ovrin::com::oInstance_FireSelfWatchers(ovrin::com::Instance instance, "
     "ovrin::com::Property _property)", oInstance_FireSelfWatchers},
    {"ovrin::com::oInstance_FireWatchers",
     "dllexport void ovrin::com::oInstance_FireWatchers(ovrin::com::Instance instance, "
     "ovrin::com::Property _property)", oInstance_FireWatchers},
    {"ovrin::com::oProperty_Watchable",
     "dllexport void ovrin::com::oProperty_Watchable(ovrin::com::Property _property)",
     oProperty_Watchable},
    {"ovrin::com::oClass_DestructionWatchable",
     "dllexport void ovrin::com::oClass_DestructionWatchable(ovrin::com::Class _class)",
     oClass_DestructionWatchable},
    {"ovrin::com::oProperty_SelfWatch",
     "dllexport void ovrin::com::oProperty_SelfWatch(ovrin::com::Class _class, char * name, "
     "void( *)(void *))", oProperty_SelfWatch},
    {"ovrin::com::oInstance_Watch",
     "dllexport void ovrin::com::oInstance_Watch(void * instance, ovrin::com::Property _property, "
     "void * object, void( *)(void *, void *))", oInstance_Watch},
    {"ovrin::com::oInstance_WatchDestruction",
     "dllexport void ovrin::com::oInstance_WatchDestruction(ovrin::com::Instance instance, void * "
     "object, void( *)(void *, void *))", oInstance_WatchDestruction},
    {"ovrin::com::oInstance_StopWatching",
     "dllexport void ovrin::com::oInstance_StopWatching(ovrin::com::Instance instance, "
     "ovrin::com::Property _property, void * object)", oInstance_StopWatching},
};

// Loading, enumeration values, defines and functions. oModule_LoadStatic differs from the other
// two load calls by two callbacks that each take the module and return a bool. oEnum_AddFixedValue
// is given the number for a name, while oEnum_AddValue is given only the name and returns an int.
const FunctionDecl moduleFunctions[] = {
    {"ovrin::com::oModule_Load",
     "dllexport ovrin::com::Module ovrin::com::oModule_Load(ovrin::com::Module fromModule, char * "
     "name, ovrin::com::AccessMode importAccess)",
     oModule_Load},
    {"ovrin::com::oModule_LoadStrict",
     "dllexport ovrin::com::Module ovrin::com::oModule_LoadStrict(ovrin::com::Module fromModule, "
     "char * name, ovrin::com::AccessMode importAccess)",
     oModule_LoadStrict},
    {"ovrin::com::oModule_LoadStatic",
     "dllexport ovrin::com::Module ovrin::com::oModule_LoadStatic(ovrin::com::Module fromModule, "
     "char * name, ovrin::com::AccessMode importAccess, bool( *)(ovrin::com::Module module), "
     "bool( *)(ovrin::com::Module module))",
     oModule_LoadStatic},
    {"ovrin::com::oModule_Unload",
     "dllexport void ovrin::com::oModule_Unload(ovrin::com::Module fromModule, ovrin::com::Module "
     "module)",
     oModule_Unload},
    {"ovrin::com::oEnum_AddFixedValue",
     "dllexport void ovrin::com::oEnum_AddFixedValue(ovrin::com::Class _class, char * name, int "
     "value)",
     oEnum_AddFixedValue},
    {"ovrin::com::oEnum_AddValue",
     "dllexport int ovrin::com::oEnum_AddValue(ovrin::com::Class _class, char * name)",
     oEnum_AddValue},
    {"ovrin::com::oSystem_RegisterDefine",
     "dllexport ovrin::com::DefinedExpression ovrin::com::oSystem_RegisterDefine(char * name, "
     "char * value, ovrin::com::Module module, ovrin::com::AccessMode declMode)",
     oSystem_RegisterDefine},
    {"ovrin::com::oSystem_RegisterFunction",
     "dllexport ovrin::com::GlobalFunction ovrin::com::oSystem_RegisterFunction(char * name, "
     "char * type, void * func, ovrin::com::Module module, ovrin::com::AccessMode declMode)",
     oSystem_RegisterFunction},
    {"ovrin::com::oSystem_FindDefine",
     "dllexport ovrin::com::DefinedExpression ovrin::com::oSystem_FindDefine(ovrin::com::Module "
     "module, char * name)",
     oSystem_FindDefine},
    {"ovrin::com::oSystem_FindFunction",
     "dllexport ovrin::com::GlobalFunction ovrin::com::oSystem_FindFunction(ovrin::com::Module "
     "module, char * name)",
     oSystem_FindFunction},
};

// A table of one entry, because RegisterFunctions gives one access to all entries of a table and
// this function is private, unlike its neighbours.
const FunctionDecl defaultFunction[] = {
    {"ovrin::com::DefaultFunction", "bool ovrin::com::DefaultFunction(void)", DefaultFunction},
};

// The declaration of __ovrin_COM_Initialize takes the argument count and vector of the program
// beside the guiApp flag, so it fits being called from a program's entry point.
const FunctionDecl startUpFunctions[] = {
    {"ovrin::com::LocateModule", "bool ovrin::com::LocateModule(char * name, char * fileName)",
     LocateModule},
    {"ovrin::com::__ovrin_COM_Initialize",
     "dllexport ovrin::com::Application ovrin::com::__ovrin_COM_Initialize(bool guiApp, int argc, "
     "char * argv[])", __ovrin_COM_Initialize},
};

// oClass is declared as another ObjectInfo, not as a Class, and instances is a list, so an entry
// for a class and the entries for its objects refer to each other within this one type. instCode
// and classDefinition use type names without a name space, unlike the other links.
void RegisterObjectInfoRecord(Module* module) {
  RegisterRecord<ObjectInfo>(module, noHeadClass, "ovrin::com::ObjectInfo", {OVRIN_MEMBER(ObjectInfo, prev, "ovrin::com::ObjectInfo"),
                  OVRIN_MEMBER(ObjectInfo, next, "ovrin::com::ObjectInfo"),
                  OVRIN_MEMBER(ObjectInfo, instance, "ovrin::com::Instance"),
                  OVRIN_MEMBER(ObjectInfo, name, "char *"),
                  OVRIN_MEMBER(ObjectInfo, instCode, "Instanciation"),
                  OVRIN_MEMBER(ObjectInfo, deleted, "bool"),
                  OVRIN_MEMBER(ObjectInfo, oClass, "ovrin::com::ObjectInfo"),
                  OVRIN_MEMBER(ObjectInfo, instances, "ovrin::sys::List"),
                  OVRIN_MEMBER(ObjectInfo, classDefinition, "ClassDefinition"),
                  OVRIN_MEMBER(ObjectInfo, modified, "bool")});
}

// A name and a declaration without a function pointer, which sets it apart from FunctionDecl: the
// slots it describes have nothing to point at.
struct SlotDecl {
  const char* name;
  const char* declaration;
};

// None of the designer slots has a body: each returns true until a designer overrides it.
template <size_t N>
void AddBodilessSlots(ClassRegistration designer, const SlotDecl (&slots)[N]) {
  // Slots are added in table order. The designer is passed by value, but it only wraps the class
  // pointer, so the slots land on the caller's class. The null argument is the missing body.
  for (const SlotDecl& slot : slots)
    designer.VirtualMethod(slot.name, slot.declaration, nullptr, baseSystemAccess);
}

// Declares the class under the window class, which is given by name because its layout is not
// available here. Only the 12 bytes of DesignerBaseData are asked for, with no constructor or
// destructor. Passing the address of class_DesignerBase fills the pointer that DataOf needs, so
// this has to run before any accessor is used.
void RegisterDesignerBase(Module* module) {
  ClassRegistration designer =
      declaration_detail::Declare(&class_DesignerBase, normalClass, "ovrin::com::DesignerBase",
                                  "ovrin::gui::Window", sizeof(DesignerBaseData), 0, nullptr,
                                  nullptr, module, baseSystemAccess);
  // A type written with a star, such as the Instance of FindObject or the ObjectInfo of
  // CodeAddObject, is a pointer to a reference, since the plain name already stands for one. It
  // lets the method put another object in the caller's variable. The same types without a star are
  // passed to be used as they are.
  AddBodilessSlots(
      designer,
      {{"FindObject", "bool FindObject(ovrin::com::Instance * instance, char * string)"},
       {"RenameObject", "void RenameObject(ovrin::com::ObjectInfo object, char * name)"},
       {"SelectObjectFromDesigner", "void SelectObjectFromDesigner(ovrin::com::ObjectInfo object)"},
       {"CodeAddObject",
        "void CodeAddObject(ovrin::com::Instance instance, ovrin::com::ObjectInfo * object)"},
       {"SheetAddObject", "void SheetAddObject(ovrin::com::ObjectInfo object)"},
       {"AddToolBoxClass", "void AddToolBoxClass(ovrin::com::Class _class)"},
       {"AddDefaultMethod",
        "void AddDefaultMethod(ovrin::com::Instance instance, ovrin::com::Instance "
        "classInstance)"},
       {"DeleteObject", "void DeleteObject(ovrin::com::ObjectInfo object)"},
       {"ObjectContainsCode", "bool ObjectContainsCode(ovrin::com::ObjectInfo object)"},
       {"ModifyCode", "void ModifyCode(void)"},
       {"UpdateProperties", "void UpdateProperties(void)"}});
  // The window's data comes first and is not known here, so the members are
  // laid out by their alignment rather than at C++ field offsets.
  AddDataMembers(designer.cls, {
      {"classDesigner", "ovrin::com::ClassDesignerBase", 4, 4},
      {"objectClass", "char *", 4, 4},
      {"isDragging", "bool", 4, 4},
  });
  // The properties have the same names as the data members above, so setting one by property runs
  // the setter and its watchers, whereas writing the member directly does not. The accessors reach
  // the same bytes: sizes of 4 put the members at 0, 4 and 8 of the class's own data, matching
  // DesignerBaseData.
  AddProperties(designer.cls, {
      {"classDesigner", "ovrin::com::ClassDesignerBase", SetClassDesigner, GetClassDesigner,
       &property_DesignerBase_classDesigner},
      {"objectClass", "char *", SetObjectClass, GetObjectClass,
       &property_DesignerBase_objectClass},
      {"isDragging", "bool", SetIsDragging, GetIsDragging, &property_DesignerBase_isDragging},
  });
}

// Declared as an interface with no class pointer kept, hence the null: nothing here stores data in
// such an instance, so no accessor needs its offset.
void RegisterClassDesignerBase(Module* module) {
  ClassRegistration designer =
      DeclareInterface(nullptr, "ovrin::com::ClassDesignerBase", "ovrin::gui::Window", module,
                       baseSystemAccess);
  // Several declarations have "::" before the method's name, while the slot's own name is written
  // without it. A lookup uses the short name, and the prefix belongs to the signature text alone,
  // so both spellings have to stay as they are.
  AddBodilessSlots(
      designer,
      {{"Reset", "void Reset(void)"},
       {"AddObject", "void AddObject(void)"},
       {"SelectObject",
        "void SelectObject(ovrin::com::ObjectInfo object, ovrin::com::Instance control)"},
       {"ListToolBoxClasses", "void ListToolBoxClasses(ovrin::com::DesignerBase designer)"},
       {"PrepareTestObject",
        "void ::PrepareTestObject(ovrin::com::DesignerBase designer, ovrin::com::Instance test)"},
       {"CreateObject",
        "void ::CreateObject(ovrin::com::DesignerBase designer, ovrin::com::Instance instance, "
        "ovrin::com::ObjectInfo object, bool isClass, ovrin::com::Instance _class)"},
       {"PostCreateObject",
        "void ::PostCreateObject(ovrin::com::Instance instance, ovrin::com::ObjectInfo object, "
        "bool isClass, ovrin::com::Instance _class)"},
       {"DroppedObject",
        "void ::DroppedObject(ovrin::com::Instance instance, ovrin::com::ObjectInfo object, bool "
        "isClass, ovrin::com::Instance _class)"},
       {"DestroyObject", "void ::DestroyObject(ovrin::com::Instance object)"},
       {"FixProperty",
        "void ::FixProperty(ovrin::com::Property prop, ovrin::com::Instance object)"},
       {"CreateNew",
        "void ::CreateNew(EditBox editBox, Size clientSize, char * name, char * inherit)"}});
}

// The first two return a designer's class, written as subclass(ovrin::com::ClassDesignerBase),
// which the caller still has to instantiate. The last two deal with an existing DesignerBase
// instance, a different type.
const FunctionDecl designerFunctions[] = {
    {"ovrin::com::oClass_GetDesigner",
     "dllexport subclass(ovrin::com::ClassDesignerBase) "
     "ovrin::com::oClass_GetDesigner(ovrin::com::Class _class)", oClass_GetDesigner},
    {"ovrin::com::oInstance_GetDesigner",
     "dllexport subclass(ovrin::com::ClassDesignerBase) "
     "ovrin::com::oInstance_GetDesigner(ovrin::com::Instance instance)", oInstance_GetDesigner},
    {"ovrin::com::SetActiveDesigner",
     "void ovrin::com::SetActiveDesigner(ovrin::com::DesignerBase designer)", SetActiveDesigner},
    {"ovrin::com::GetActiveDesigner",
     "ovrin::com::DesignerBase ovrin::com::GetActiveDesigner(void)", GetActiveDesigner},
};

// The access mode is chosen here for each table as a whole, so moving an entry to another table
// can change who sees it. The designer functions are left out, because RegisterDesignerHooks
// registers them after the designer classes their declarations name.
void RegisterFunctionsOfThisFile(Module* module) {
  RegisterFunctions(module, memoryFunctions, baseSystemAccess);
  RegisterFunctions(module, allocatorLayers, privateAccess);
  RegisterFunctions(module, runtimeFunctions, baseSystemAccess);
  RegisterFunctions(module, moduleFunctions, baseSystemAccess);
  RegisterFunctions(module, defaultFunction, privateAccess);
  RegisterFunctions(module, startUpFunctions, baseSystemAccess);
}

// ObjectInfo comes first because the slots of both designer classes take it as an argument, and
// the functions come last because their declarations name both classes. The classDesigner member
// of DesignerBase names ClassDesignerBase one step before that class is registered.
void RegisterDesignerHooks(Module* module) {
  RegisterObjectInfoRecord(module);
  RegisterDesignerBase(module);
  RegisterClassDesignerBase(module);
  RegisterFunctions(module, designerFunctions, baseSystemAccess);
}

}  // namespace

// In the order the runtime's records are registered.
void RegisterRuntimeRecords(Module* module) {
  // The value is registered as expression text, parentheses included, so it stays one unit when it
  // is placed inside a larger expression.
  oSystem_RegisterDefine("ovrin::com::null", "((void *)0)", module, baseSystemAccess);
  // A unit type stored as an unsigned int: the C++ type gives its size and the text "uint" names
  // what it is based on.
  DeclareRecord<ovrin::uint>(unitClass, "ovrin::com::unichar", module, "uint", baseSystemAccess);
  // This table names ovrin::com::AccessMode and ovrin::com::Class, both of which are registered
  // further down. The records refer to each other in circles, Class to Property's owner and back,
  // so no order could put every type before its users.
  RegisterPropertyRecord(module);
  RegisterTreeLinkRecord(module);
  RegisterSelfWatcherRecord(module);
  RegisterAccessModeEnumeration(module);
  RegisterSubModuleRecord(module);
  // Registered before DataMember and BitMember, whose type members use it. unionMember is the kind
  // that RegisterDataValueRecord creates.
  DeclareEnum("ovrin::com::DataMemberType",
              {{"normalMember", normalMember},
               {"unionMember", unionMember},
               {"structMember", structMember}},
              module, "", baseSystemAccess);
  RegisterClassTypeEnumeration(module);
  RegisterClassRecord(module);
  DeclareEnum("ovrin::com::MethodType",
              {{"normalMethod", normalMethod},
               {"virtualMethod", virtualMethod}},
              module, "", baseSystemAccess);
  RegisterMethodRecord(module);
  // None of the member tables in these records refers to this enumeration; it is registered so
  // that its values can be found by name.
  DeclareEnum("ovrin::com::ImportType",
              {{"normalImport", normalImport},
               {"staticImport", staticImport},
               {"remoteImport", remoteImport},
               {"preDeclImport", preDeclImport},
               {"comCheckImport", comCheckImport}},
              module, "", baseSystemAccess);
  RegisterNameSpaceRecord(module);
  RegisterDataValueRecord(module);
  RegisterDataMemberRecords(module);
  RegisterClassPropertyRecord(module);
  RegisterDefineAndFunctionRecords(module);
  RegisterWatcherRecord(module);
  RegisterAllocatorRecords(module);
  // Functions follow the records, so the runtime types in their declarations, such as Class,
  // Method and DataMember, are already registered under those names.
  RegisterFunctionsOfThisFile(module);
  RegisterDesignerHooks(module);
}

// Undoes what the designer registration left in this file's globals. The property globals are
// handed to ForgetProperties for whichever module is passed, while the class pointer depends on
// the test below.
void ForgetRuntimeRecords(Module* module) {
  ForgetProperties(module, {&property_DesignerBase_classDesigner,
                            &property_DesignerBase_objectClass, &property_DesignerBase_isDragging});
  // The class pointer is shared, so when another module goes it must stay for the designers that
  // still use it. Only the runtime module's own departure clears it, and after that DataOf must
  // not be called until RegisterDesignerBase has run again.
  if (module != runtimeModule) return;
  class_DesignerBase = nullptr;
}

}  // namespace ovrin::com
