// The object runtime's core: names and name spaces, the class registry with
// the layout of classes and their re-layout when a base changes, methods and
// virtual slots, the life of instances, the declaration and import idioms, and
// the runtime module's registration routines and load. Members, properties and
// watchers; modules, enumeration values, defines and functions; start-up; and
// the runtime's own record tables are in the helper files beside this one
// (instanceMembers.cpp, instanceModules.cpp, instanceStartup.cpp,
// instanceRecords.cpp), which share com/instancePrivate.h.
#include "com/instance.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "com/dataTypes.h"
#include "com/instancePrivate.h"
#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "sys/Mutex.h"
#include "sys/String.h"
#include "sys/unicode.h"

// windows.h would otherwise rename the trees' string comparison.
#undef CompareString

namespace ovrin::com {

Module* runtimeModule = nullptr;

namespace {

// ---- Names and name spaces ----

// The next "." or "::" in `name`, or null; *length gets the separator's size.
const char* NextSeparator(const char* name, int* length) {
  for (const char* c = name; *c; c++) {
    if (*c == '.') {
      *length = 1;
      return c;
    }
    if (c[0] == ':' && c[1] == ':') {
      *length = 2;
      return c;
    }
  }
  return nullptr;
}

// strcmp ordering of the first `length` bytes of `component` against `key`.
int CompareComponent(const char* component, int length, const char* key) {
  int order = strncmp(component, key, length);
  if (order) return order;
  return key[length] ? -1 : 0;
}

NameSpace* FindChildNameSpace(NameSpace* parent, const char* component, int length) {
  NameSpace* node = reinterpret_cast<NameSpace*>(parent->nameSpaces.root);
  while (node) {
    int order = CompareComponent(component, length, node->name);
    if (!order) return node;
    node = order < 0 ? node->left : node->right;
  }
  return nullptr;
}

NameSpace* AddChildNameSpace(NameSpace* parent, const char* component, int length) {
  NameSpace* child = static_cast<NameSpace*>(oSystem_New0(sizeof(NameSpace)));
  InitNameSpace(child);
  child->name = static_cast<char*>(oSystem_New(length + 1));
  memcpy(child->name, component, length);
  child->name[length] = 0;
  child->parent = parent;
  parent->nameSpaces.Add(AsNode(child));
  return child;
}

bool IsEmpty(const NameSpace* nameSpace) {
  return !nameSpace->nameSpaces.root && !nameSpace->classes.root && !nameSpace->defines.root &&
         !nameSpace->functions.root;
}

// Frees name spaces left empty by a removed link, up to the first that still
// holds something; a module's own name spaces (no parent) always stay.
void PruneEmptyNameSpaces(NameSpace* nameSpace) {
  while (nameSpace && nameSpace->parent && IsEmpty(nameSpace)) {
    NameSpace* parent = nameSpace->parent;
    parent->nameSpaces.Remove(AsNode(nameSpace));
    FreeNameSpace(nameSpace);
    oSystem_Delete(nameSpace);
    nameSpace = parent;
  }
}

BTNamedLink* FindInChildNameSpaces(NameSpace* node, const char* name, NameSpaceTree tree) {
  if (!node) return nullptr;
  if (BTNamedLink* link = FindInChildNameSpaces(node->left, name, tree)) return link;
  if (BTNamedLink* link = FindInNameSpaceTree(node, name, tree)) return link;
  return FindInChildNameSpaces(node->right, name, tree);
}

// Imported modules are searched through their public name spaces, and past
// the first level only through imports made public.
BTNamedLink* FindInImports(Module* module, const char* name, NameSpaceTree tree, bool firstLevel) {
  for (SubModule* sub = static_cast<SubModule*>(module->modules.first); sub; sub = sub->next) {
    if (!firstLevel && sub->importMode != publicAccess) continue;
    if (!sub->module) continue;
    if (BTNamedLink* link = FindQualifiedName(&sub->module->publicNameSpace, name, tree))
      return link;
    if (BTNamedLink* link = FindInImports(sub->module, name, tree, false)) return link;
  }
  return nullptr;
}

bool IsIntegerTypeName(const char* name) {
  static const char* const names[] = {
      "unsigned int", "uint",          "unsigned int64", "uint64", "int64",  "unsigned short",
      "short",        "unsigned char", "byte",           "char",   "uint32", "uint16"};
  for (const char* integer : names)
    if (!strcmp(name, integer)) return true;
  return false;
}

}  // namespace

void InitStringTree(sys::BinaryTree* tree) { tree->CompareKey = sys::BinaryTree::CompareString; }

// The last component of a qualified name, or null when it ends in a separator.
const char* ShortName(const char* name) {
  const char* shortName = name;
  int length;
  for (const char* sep = NextSeparator(name, &length); sep; sep = NextSeparator(shortName, &length))
    shortName = sep + length;
  return *shortName || shortName == name ? shortName : nullptr;
}

BTNamedLink* FindLink(sys::BinaryTree* tree, const char* name) {
  return reinterpret_cast<BTNamedLink*>(tree->FindString(name));
}

void* FindLinked(sys::BinaryTree* tree, const char* name) {
  BTNamedLink* link = FindLink(tree, name);
  return link ? link->data : nullptr;
}

void AddLink(sys::BinaryTree* tree, const char* name, void* data) {
  BTNamedLink* link = static_cast<BTNamedLink*>(oSystem_New0(sizeof(BTNamedLink)));
  link->name = name;
  link->data = data;
  if (!tree->Add(AsNode(link))) oSystem_Delete(link);
}

void DeleteLinkTo(sys::BinaryTree* tree, const char* name, void* data) {
  BTNamedLink* link = FindLink(tree, name);
  if (link && link->data == data) tree->Delete(AsNode(link));
}

NameSpace* ChooseNameSpace(Module* module, AccessMode declMode) {
  if (declMode == publicAccess) return &module->publicNameSpace;
  if (declMode == baseSystemAccess)
    return module->application ? &module->application->systemNameSpace : nullptr;
  return &module->privateNameSpace;
}

NameSpace* EnterQualifiers(NameSpace* nameSpace, const char* name, const char** shortName) {
  if (!nameSpace || !name || !ShortName(name)) return nullptr;
  const char* component = name;
  int length;
  for (const char* sep = NextSeparator(component, &length); sep;
       sep = NextSeparator(component, &length)) {
    int componentLength = int(sep - component);
    NameSpace* child = FindChildNameSpace(nameSpace, component, componentLength);
    nameSpace = child ? child : AddChildNameSpace(nameSpace, component, componentLength);
    component = sep + length;
  }
  *shortName = component;
  return nameSpace;
}

void InitNameSpace(NameSpace* nameSpace) {
  InitStringTree(&nameSpace->nameSpaces);
  InitStringTree(&nameSpace->classes);
  InitStringTree(&nameSpace->defines);
  InitStringTree(&nameSpace->functions);
}

void FreeNameSpace(NameSpace* nameSpace) {
  oSystem_Delete(nameSpace->name);
  nameSpace->name = nullptr;
  ForEachNode<NameSpace>(nameSpace->nameSpaces.root, [](NameSpace* child) {
    FreeNameSpace(child);
    oSystem_Delete(child);
  });
  nameSpace->nameSpaces.root = nullptr;
  nameSpace->nameSpaces.count = 0;
}

BTNamedLink* FindQualifiedName(NameSpace* nameSpace, const char* name, NameSpaceTree tree) {
  if (!nameSpace || !name || !ShortName(name)) return nullptr;
  const char* component = name;
  int length;
  for (const char* sep = NextSeparator(component, &length); sep;
       sep = NextSeparator(component, &length)) {
    nameSpace = FindChildNameSpace(nameSpace, component, int(sep - component));
    if (!nameSpace) return nullptr;
    component = sep + length;
  }
  return FindInNameSpaceTree(nameSpace, component, tree);
}

BTNamedLink* FindInNameSpaceTree(NameSpace* nameSpace, const char* name, NameSpaceTree tree) {
  if (BTNamedLink* link = FindLink(&(nameSpace->*tree), name)) return link;
  return FindInChildNameSpaces(reinterpret_cast<NameSpace*>(nameSpace->nameSpaces.root), name,
                               tree);
}

BTNamedLink* FindInModule(Module* module, const char* name, NameSpaceTree tree,
                          bool searchPrivate) {
  if (searchPrivate)
    if (BTNamedLink* link = FindQualifiedName(&module->privateNameSpace, name, tree)) return link;
  if (BTNamedLink* link = FindQualifiedName(&module->publicNameSpace, name, tree)) return link;
  return FindInImports(module, name, tree, true);
}

// ---- Class layout ----

namespace {

bool HasInstanceData(ClassType type) { return type == normalClass || type == noHeadClass; }

bool IsRecordKind(ClassType type) {
  return type == normalClass || type == structClass || type == noHeadClass;
}

bool IsValueKind(ClassType type) {
  return type == bitClass || type == unitClass || type == enumClass;
}

// The kind a class takes from a completed base.
ClassType KindUnder(ClassType type, const Class* base) {
  if (IsRecordKind(base->type))
    type = (type == normalClass && base->type == structClass) ? noHeadClass : base->type;
  if (IsRecordKind(type) && IsValueKind(base->type)) type = base->type;
  return type;
}

// Where the own data of a class of `type` starts, given its layout provider.
int DataStart(ClassType type, const Class* provider) {
  if (provider && provider->size && provider->type != systemClass) return provider->size;
  return type == normalClass ? instanceHeaderSize : 0;
}

// Sets offset, memberOffset and size from the provider, for `ownSize` bytes of own data.
void LayOut(Class* cls, const Class* provider, int ownSize) {
  if (HasInstanceData(cls->type)) {
    cls->offset = DataStart(cls->type, provider);
  } else {
    cls->offset = 0;
  }
  if (cls->type == structClass) {
    cls->memberOffset =
        provider && provider->size && provider->type != systemClass ? provider->size : 0;
    cls->size = cls->memberOffset + ownSize;
  } else {
    cls->size = ownSize + cls->offset;
  }
}

bool ZeroesInheritedClassData(const Class* provider) {
  return !provider || provider->type == systemClass || provider->type == enumClass;
}

// Lays out `data` as the provider's class data followed by the class's own
// `ownSize` bytes, which move along when they keep their contents.
void LayOutClassData(Class* cls, const Class* provider, int ownSize, bool keepOwn) {
  int inherited = provider ? provider->sizeClass : 0;
  int total = inherited + ownSize;
  int oldOffset = cls->offsetClass;
  if (!total) {
    oSystem_Delete(cls->data);
    cls->data = nullptr;
  } else {
    byte* data = static_cast<byte*>(cls->data);
    if (keepOwn && data && inherited < oldOffset)
      memmove(data + inherited, data + oldOffset, ownSize);
    data = static_cast<byte*>(oSystem_Renew(data, total));
    if (keepOwn && inherited > oldOffset) memmove(data + inherited, data + oldOffset, ownSize);
    if (!keepOwn) memset(data + inherited, 0, ownSize);
    if (ZeroesInheritedClassData(provider) || !provider->data)
      memset(data, 0, inherited);
    else
      memcpy(data, provider->data, inherited);
    cls->data = data;
  }
  cls->offsetClass = inherited;
  cls->sizeClass = total;
}

Class* RootOf(Class* cls) {
  while (cls->base) cls = cls->base;
  return cls;
}

Class* EnumProvider(Module* module) { return oSystem_FindClass(module, "enum"); }

void CopyVirtualTable(Class* cls, const Class* from) {
  oSystem_Delete(cls->_vTbl);
  cls->vTblSize = from->vTblSize;
  cls->_vTbl = static_cast<void**>(oSystem_New(from->vTblSize * sizeof(void*)));
  if (cls->_vTbl) memcpy(cls->_vTbl, from->_vTbl, from->vTblSize * sizeof(void*));
}

void LinkDerivative(Class* base, Class* derived) {
  sys::Link* link = static_cast<sys::Link*>(oSystem_New0(sizeof(sys::Link)));
  link->data = derived;
  base->derivatives.Add(link);
}

void UnlinkDerivative(Class* base, Class* derived) {
  base->derivatives.Delete(base->derivatives.FindLink(derived));
}

template <typename Visit>
void ForEachDerivative(Class* cls, Visit visit) {
  for (sys::Link* link = static_cast<sys::Link*>(cls->derivatives.first); link; link = link->next)
    visit(static_cast<Class*>(link->data));
}

}  // namespace

// ---- Tables of instances' own ----

namespace {

// One table an instance owns. An instance may also hold a table it shares and
// that is no longer its class's live one (a skin set the registered table
// aside while windows made earlier still use it), so only this record tells
// an instance's own table from a shared one.
struct OwnTable : sys::BTNode {  // keyed by the instance's address
  Instance* instance;
};

sys::BinaryTree ownTables;

uint InstanceKey(const Instance* instance) {
  return static_cast<uint>(reinterpret_cast<uintptr_t>(instance));
}

// The memory mutex, held while ownTables is searched or changed: instances
// are freed on every thread.
class OwnTablesLock {
 public:
  OwnTablesLock() { sys::Mutex::Wait(memoryMutex); }
  ~OwnTablesLock() { sys::Mutex::Release(memoryMutex); }
  OwnTablesLock(const OwnTablesLock&) = delete;
  OwnTablesLock& operator=(const OwnTablesLock&) = delete;
};

// Lock: takes the memory mutex.
bool OwnsTable(const Instance* instance) {
  if (!instance->_vTbl) return false;
  OwnTablesLock lock;
  return ownTables.Find(InstanceKey(instance)) != nullptr;
}

// The instance's own table, made on the first call as a copy of the entries
// it runs now (its class's, or a table it shares), so that taking one
// changes nothing the instance does.
// Lock: takes the memory mutex.
void** OwnTableOf(Instance* instance) {
  if (OwnsTable(instance)) return instance->_vTbl;
  Class* cls = instance->_class;
  size_t bytes = cls->vTblSize * sizeof(void*);
  auto** table = static_cast<void**>(oSystem_New(bytes));
  auto* record = static_cast<OwnTable*>(oSystem_New0(sizeof(OwnTable)));
  if (!table || !record) {
    oSystem_Delete(table);
    oSystem_Delete(record);
    return nullptr;
  }
  // An instance without any table yet (the application before it evolves)
  // starts from its class's, rather than a copy from null.
  memcpy(table, instance->_vTbl ? instance->_vTbl : cls->_vTbl, bytes);
  record->key = InstanceKey(instance);
  record->instance = instance;
  OwnTablesLock lock;
  ownTables.Add(record);
  instance->_vTbl = table;
  return table;
}

// After `count` slots opened at `at` in the class's table and took their
// entries there, the own tables of the class's instances open them alike and
// take the class's entries, so that every slot number the class has names
// the same slot in them.
// Lock: takes the memory mutex.
void OpenOwnSlots(Class* cls, int at, int count) {
  OwnTablesLock lock;
  int oldSize = cls->vTblSize - count;
  sys::BTNode* next;
  for (sys::BTNode* node = ownTables.First(); node; node = next) {
    next = node->Next();
    Instance* instance = static_cast<OwnTable*>(node)->instance;
    if (instance->_class != cls) continue;
    auto** table =
        static_cast<void**>(oSystem_Renew(instance->_vTbl, cls->vTblSize * sizeof(void*)));
    if (!table) {
      // Without memory the instance goes back to its class's table, losing
      // its own bodies rather than running a table shorter than its class's.
      oSystem_Delete(instance->_vTbl);
      instance->_vTbl = cls->_vTbl;
      ownTables.Delete(node);
      continue;
    }
    memmove(table + at + count, table + at, (oldSize - at) * sizeof(void*));
    memcpy(table + at, cls->_vTbl + at, count * sizeof(void*));
    instance->_vTbl = table;
  }
}

}  // namespace

void FreeOwnTable(Instance* instance) {
  if (!instance || !instance->_vTbl) return;
  // Most instances run their class's live table, which is never one's own.
  if (instance->_class && instance->_vTbl == instance->_class->_vTbl) return;
  OwnTablesLock lock;
  sys::BTNode* record = ownTables.Find(InstanceKey(instance));
  if (!record) return;
  ownTables.Delete(record);
  oSystem_Delete(instance->_vTbl);
  instance->_vTbl = nullptr;
}

// ---- Methods and virtual slots ----

namespace {

Method* FindOwnMethod(Class* cls, const char* name) {
  return reinterpret_cast<Method*>(cls->methods.FindString(name));
}

Method* FindMethodUpward(Class* cls, const char* name, Class** owner) {
  for (Class* k = cls; k; k = k->base) {
    if (Method* method = FindOwnMethod(k, name)) {
      *owner = k;
      return method;
    }
  }
  return nullptr;
}

void* BodyOrDefault(void* function) {
  return function ? function : FunctionAddress(&DefaultFunction);
}

Method* NewMethod(Class* cls, const char* name, const char* type, void* function, MethodType kind,
                  AccessMode declMode) {
  Method* method = static_cast<Method*>(oSystem_New0(sizeof(Method)));
  method->name = sys::CopyString(name);
  method->function = BodyOrDefault(function);
  method->type = kind;
  method->_class = cls;
  method->dataTypeString = sys::CopyString(type);
  method->memberAccess = declMode;
  cls->methods.Add(AsNode(method));
  return method;
}

void FreeMethod(Method* method) {
  oSystem_Delete(method->name);
  oSystem_Delete(method->dataTypeString);
  oSystem_Delete(method);
}

void DeleteMethod(Class* cls, Method* method) {
  cls->methods.Remove(AsNode(method));
  FreeMethod(method);
}

template <typename Visit>
void ForEachOwnMethod(Class* cls, Visit visit) {
  ForEachNode<Method>(cls->methods.root, visit);
}

int CountOwnVirtualMethods(Class* cls) {
  int count = 0;
  ForEachOwnMethod(cls, [&](Method* method) { count += method->type == virtualMethod; });
  return count;
}

void ShiftOwnVirtualSlots(Class* cls, int from, int by) {
  ForEachOwnMethod(cls, [&](Method* method) {
    if (method->type == virtualMethod && method->vid >= from) method->vid += by;
  });
}

// Opens `count` slots at `at` in the class's table, moving the later entries
// up; the class's own virtual methods at or after `at` follow them.
void OpenSlots(Class* cls, int at, int count) {
  int oldSize = cls->vTblSize;
  cls->vTblSize += count;
  cls->_vTbl = static_cast<void**>(oSystem_Renew(cls->_vTbl, cls->vTblSize * sizeof(void*)));
  if (at < oldSize)
    memmove(cls->_vTbl + at + count, cls->_vTbl + at, (oldSize - at) * sizeof(void*));
  ShiftOwnVirtualSlots(cls, at, count);
}

// A normal method registered before a base declared its name virtual becomes
// the class's entry for that slot.
bool AdoptOwnBody(Class* cls, const char* name, int slot) {
  Method* own = FindOwnMethod(cls, name);
  if (!own || own->type != normalMethod) return false;
  if (own->function) cls->_vTbl[slot] = own->function;
  DeleteMethod(cls, own);
  return true;
}

void InsertVirtualSlot(Class* cls, const char* name, int slot, void* function) {
  ForEachDerivative(cls, [&](Class* derived) {
    OpenSlots(derived, slot, 1);
    derived->_vTbl[slot] = function;
    AdoptOwnBody(derived, name, slot);
    OpenOwnSlots(derived, slot, 1);
    InsertVirtualSlot(derived, name, slot, derived->_vTbl[slot]);
  });
}

}  // namespace

bool DefaultFunction() { return true; }

Method* oClass_AddVirtualMethod(Class* cls, const char* name, const char* type, void* function,
                                AccessMode declMode) {
  if (!cls || !name) return nullptr;
  Class* owner;
  if (Method* method = FindMethodUpward(cls, name, &owner)) {
    if (method->type == virtualMethod && method->vid < cls->vTblSize)
      cls->_vTbl[method->vid] = BodyOrDefault(function);
    return method;
  }
  OpenSlots(cls, cls->vTblSize, 1);
  Method* method = NewMethod(cls, name, type, function, virtualMethod, declMode);
  method->vid = cls->vTblSize - 1;
  cls->_vTbl[method->vid] = method->function;
  OpenOwnSlots(cls, method->vid, 1);
  if (cls->derivatives.first) InsertVirtualSlot(cls, name, method->vid, method->function);
  return method;
}

Method* oClass_AddMethod(Class* cls, const char* name, const char* type, void* function,
                         AccessMode declMode) {
  if (!cls || !name) return nullptr;
  Class* owner;
  Method* method = FindMethodUpward(cls, name, &owner);
  if (method && method->type == virtualMethod) {
    int vid = method->vid;
    if (vid >= cls->vTblSize) {
      printf("error");
      return method;
    }
    void* old = cls->_vTbl[vid];
    cls->_vTbl[vid] = BodyOrDefault(function);
    ForEachDerivative(cls, [&](Class* derived) {
      if (vid < derived->vTblSize && derived->_vTbl[vid] == old)
        oClass_AddMethod(derived, name, type, function, declMode);
    });
    return method;
  }
  if (method && owner == cls) return nullptr;
  return NewMethod(cls, name, type, function, normalMethod, declMode);
}

Method* oClass_FindMethod(Class* cls, const char* name, Module* module) {
  if (!name) return nullptr;
  for (Class* k = cls; k; k = k->base) {
    Method* method = FindOwnMethod(k, name);
    bool isPublic = method && method->memberAccess != privateAccess;
    if (method && (isPublic || k->module == module)) {
      if (method->dataTypeString) return method;
      if (k->module != module) module = k->module;
    } else if (method && !method->dataTypeString) {
      return nullptr;
    }
    if (k->inheritanceAccess == privateAccess && k->module != module) return nullptr;
  }
  return nullptr;
}

void oInstance_SetMethod(Instance* instance, const char* name, void* function) {
  if (!instance || !name || !instance->_class) return;
  Class* cls = instance->_class;
  for (Class* k = cls; k; k = k->base) {
    Method* method = FindOwnMethod(k, name);
    if (!method || method->type != virtualMethod || method->vid >= cls->vTblSize) continue;
    if (void** table = OwnTableOf(instance)) table[method->vid] = BodyOrDefault(function);
  }
}

// ---- Class registry ----

namespace {

// Re-layout: after a base changed, what a derived class takes from it.

// Slot step of the re-layout of `derived` after `changed` (typically a
// completed placeholder) brought the slots of its base. Only slots the class
// really lacks are opened, where the root's slots end; entries the class
// overrode itself are kept, so a re-layout that changes no slots (a class
// growing a watcher list) leaves the table as it was.
void RelayoutSlots(Class* derived, Class* parent, Class* changed) {
  Class* changedBase = changed->base;
  if (!changedBase) return;
  Class* root = RootOf(parent);
  int rootSlots = root->vTblSize;
  int missing = parent->vTblSize + CountOwnVirtualMethods(derived) - derived->vTblSize;
  int opened = 0;
  if (changedBase->base && rootSlots < changedBase->vTblSize && missing > 0) {
    opened = missing;
    OpenSlots(derived, rootSlots, opened);
  }
  for (Class* k = changedBase; k; k = k->base) {
    ForEachOwnMethod(k, [&](Method* method) {
      int vid = method->vid;
      if (method->type != virtualMethod || vid >= derived->vTblSize) return;
      if (AdoptOwnBody(derived, method->name, vid)) return;
      bool justOpened = vid >= rootSlots && vid < rootSlots + opened;
      bool neverOverridden = vid < rootSlots && derived->_vTbl[vid] == root->_vTbl[vid];
      if ((justOpened || neverOverridden) && vid < parent->vTblSize)
        derived->_vTbl[vid] = parent->_vTbl[vid];
    });
  }
  if (opened) OpenOwnSlots(derived, rootSlots, opened);
}

void RelayoutDerivative(Class* derived, Class* parent, Class* changed) {
  Module* module = derived->module ? derived->module : parent->module;
  if (!parent->internalDecl && IsRecordKind(parent->type))
    derived->type = KindUnder(derived->type, parent);
  Class* provider =
      derived->type == enumClass && parent->type != enumClass ? EnumProvider(module) : parent;
  ReplaceText(&derived->dataTypeString, parent->dataTypeString);

  int ownClassData = derived->sizeClass - derived->offsetClass;
  if ((provider ? provider->sizeClass : 0) + ownClassData != derived->sizeClass)
    LayOutClassData(derived, provider, ownClassData, true);
  LayOut(derived, provider, derived->size - derived->offset);

  RelayoutSlots(derived, parent, changed);
  if (IsRecordKind(derived->type)) RelayoutProperties(derived, changed);
  OfferClassProperties(derived, changed);
}

// Registration.

struct BaseChoice {
  Class* provider = nullptr;      // lays out the class data; the base unless an enum sets one aside
  Class* declaredBase = nullptr;  // an enum's base that is not an enum
  const char* dataType = nullptr;  // the data type text
  bool resolved = false;           // a base (or the default) was found
};

Class* DefaultBase(ClassType type, const char* name, Module* module) {
  if (type != normalClass || !strcmp(name, "ovrin::com::Instance") || !strcmp(name, "enum") ||
      !strcmp(name, "struct"))
    return oSystem_FindClass(module, "class");
  return oSystem_FindClass(module, "ovrin::com::Instance");
}

const char* DefaultDataType(ClassType type, const char* baseName, const char* shortName) {
  bool named = baseName && *baseName;
  switch (type) {
    case normalClass:
      return "struct __ovrinNameSpace__ovrin__com__Instance";
    case structClass:
      return shortName;
    case bitClass:
      return named ? baseName : "unsigned int";
    case unitClass:
    case enumClass:
      return named ? baseName : "int";
    case noHeadClass:
      return "void *";
    default:
      return nullptr;
  }
}

Class* RegisterPlaceholder(const char* name, Module* module, AccessMode declMode) {
  Class* placeholder = oSystem_RegisterClass(normalClass, name, nullptr, 0, 0, nullptr, nullptr,
                                             module, declMode, publicAccess);
  if (placeholder) placeholder->internalDecl = true;
  return placeholder;
}

// Resolves the base of a new class; may change its kind.
BaseChoice ChooseBase(ClassType* type, const char* name, const char* baseName, Module* module,
                      AccessMode declMode) {
  BaseChoice choice;
  bool named = baseName && *baseName;
  // A class named as its own base would close its chain into a ring.
  Class* found = named && strcmp(baseName, name) ? oSystem_FindClass(module, baseName) : nullptr;
  if (found && found->type != systemClass) {
    if (!found->internalDecl) *type = KindUnder(*type, found);
    choice.resolved = true;
    choice.dataType = found->dataTypeString;
    if (*type == enumClass && found->type != enumClass) {
      choice.provider = EnumProvider(module);
      choice.declaredBase = found;
    } else {
      choice.provider = found;
    }
    return choice;
  }
  const char* shortName = ShortName(name);
  choice.dataType = DefaultDataType(*type, baseName, shortName);
  if (*type == enumClass) {
    choice.provider = EnumProvider(module);
    choice.resolved = true;
    if (named && !found && !IsIntegerTypeName(baseName)) {
      choice.declaredBase = RegisterPlaceholder(baseName, module, declMode);
      choice.dataType = nullptr;
    }
  } else if (*type == structClass && !named) {
    choice.provider = oSystem_FindClass(module, "struct");
    choice.resolved = true;
  } else if (found || !named ||
             ((*type == bitClass || *type == unitClass) && IsIntegerTypeName(baseName))) {
    choice.provider = DefaultBase(*type, name, module);
    choice.resolved = true;
  }
  return choice;
}

// Finds the record a registration completes: a placeholder found under the
// full name, or one left in the application's own name spaces. A real class
// already registered under the name comes back in *existing instead.
Class* TakeOverPlaceholder(const char* name, Module* module, Class** existing) {
  Class* found = oSystem_FindClass(module, name);
  if (found && !found->internalDecl) {
    *existing = found;
    return nullptr;
  }
  if (found) {
    NameSpace* nameSpace = found->nameSpace;
    DeleteLinkTo(&nameSpace->classes, found->name, found);
    PruneEmptyNameSpaces(nameSpace);
    return found;
  }
  Application* app = module->application;
  if (!app) return nullptr;
  const char* shortName = ShortName(name);
  NameSpace* appSpaces[] = {&app->privateNameSpace, &app->publicNameSpace};
  for (const char* key : {name, shortName}) {
    for (NameSpace* space : appSpaces) {
      BTNamedLink* link = FindQualifiedName(space, key, &NameSpace::classes);
      if (!link) continue;
      Class* placeholder = static_cast<Class*>(link->data);
      if (!placeholder->internalDecl) return nullptr;
      DeleteLinkTo(&placeholder->nameSpace->classes, placeholder->name, placeholder);
      oSystem_Delete(placeholder->fullName);
      placeholder->fullName = nullptr;
      return placeholder;
    }
  }
  return nullptr;
}

Class* NewClassRecord() {
  Class* cls = static_cast<Class*>(oSystem_New0(sizeof(Class)));
  InitStringTree(&cls->methods);
  InitStringTree(&cls->members);
  InitStringTree(&cls->prop);
  InitStringTree(&cls->classProperties);
  return cls;
}

void AttachToModule(Class* cls, Class* base, NameSpace* nameSpace, Module* module) {
  if (cls->module) cls->module->classes.Remove(cls);
  if (cls->base) UnlinkDerivative(cls->base, cls);
  module->classes.Add(cls);
  cls->base = base;
  cls->nameSpace = nameSpace;
  cls->module = module;
}

void FreeEnumValue(void* item) { oSystem_Delete(static_cast<sys::NamedLink*>(item)->name); }

void ReleaseCount(Class* cls) {
  cls->count--;
  if (cls->type == normalClass && cls->count == 0 && !cls->module) oClass_Unregister(cls);
}

// Gives back the counts of `from` and every class above it.
void ReleaseCounts(Class* from) {
  for (Class* k = from; k;) {
    Class* base = k->base;
    ReleaseCount(k);
    k = base;
  }
}

bool ConstructInstanceChain(Instance* instance, Class* cls) {
  if (cls->base && !ConstructInstanceChain(instance, cls->base)) return false;
  if (auto initialize = cls->Initialize) {
    cls->Initialize = nullptr;
    initialize(cls->module);
  }
  if (!cls->Constructor || cls->Constructor(instance)) {
    cls->count++;
    return true;
  }
  for (Class* k = cls; k; k = k->base)
    if (k->Destructor) k->Destructor(instance);
  // The levels above were counted as built; nothing of them lives now.
  if (cls->base) ReleaseCounts(cls->base);
  return false;
}

// After the application object moved, every record pointing back at it
// follows. Only the first level of its name spaces moved with it. Its global
// functions name their module too, so they follow as well.
void RepointApplication(Application* app) {
  app->application = app;
  for (Module* module = static_cast<Module*>(app->allModules.first); module; module = module->next)
    module->application = app;
  for (NameSpace* space : {&app->privateNameSpace, &app->publicNameSpace, &app->systemNameSpace}) {
    ForEachLinked<Class>(&space->classes, [&](Class* cls) { cls->nameSpace = space; });
    ForEachLinked<DefinedExpression>(&space->defines,
                                     [&](DefinedExpression* define) { define->nameSpace = space; });
    ForEachLinked<GlobalFunction>(&space->functions,
                                  [&](GlobalFunction* function) { function->nameSpace = space; });
    ForEachNode<NameSpace>(space->nameSpaces.root,
                           [&](NameSpace* child) { child->parent = space; });
  }
  for (Class* cls = static_cast<Class*>(app->classes.first); cls; cls = cls->next)
    cls->module = app;
  for (auto* function = static_cast<GlobalFunction*>(app->functions.first); function;
       function = function->next)
    function->module = app;
}

}  // namespace

Class* oSystem_FindClass(Module* module, const char* name) {
  return FindRegistered<Class>(module, name, &NameSpace::classes);
}

Class* oSystem_RegisterClass(ClassType type, const char* name, const char* baseName, int size,
                             int sizeClass, bool (*constructor)(void*), void (*destructor)(void*),
                             Module* module, AccessMode declMode, AccessMode inheritanceAccess) {
  if (!module || !name || !ShortName(name) || !ChooseNameSpace(module, declMode)) return nullptr;
  bool namedBase = baseName && *baseName;

  BaseChoice choice = ChooseBase(&type, name, baseName, module, declMode);

  Class* existing = nullptr;
  Class* cls = TakeOverPlaceholder(name, module, &existing);
  if (existing) {
    if (declMode == baseSystemAccess) return existing;
    printf("error: Redefinition of class %s\n", name);
    return nullptr;
  }
  // Walked only now: taking over a placeholder may have freed the name spaces
  // that held it, which can be the very ones this name goes into.
  const char* shortName;
  NameSpace* nameSpace = EnterQualifiers(ChooseNameSpace(module, declMode), name, &shortName);
  if (!cls) cls = NewClassRecord();
  ReplaceText(&cls->name, shortName);
  ReplaceText(&cls->fullName, name);
  AddLink(&nameSpace->classes, cls->name, cls);

  // The record is a real class from here on, even while its own base still
  // waits under a placeholder: a second registration of the name is a redefinition.
  cls->internalDecl = false;
  Class* provider = choice.provider;
  if (namedBase && !choice.resolved && strcmp(baseName, name))
    provider = RegisterPlaceholder(baseName, module, declMode);

  LayOutClassData(cls, provider, sizeClass, false);
  ReplaceText(&cls->dataTypeString, choice.dataType);
  cls->defaultAlignment = provider ? provider->defaultAlignment : 0;

  AttachToModule(cls, provider, nameSpace, module);
  cls->memberID = cls->startMemberID = provider && IsRecordKind(type) ? provider->memberID : 0;

  if (cls->type != systemClass) cls->type = type;
  LayOut(cls, provider, size);
  cls->Constructor = constructor;
  cls->Destructor = destructor;
  cls->computeSize = size == 0;
  cls->inheritanceAccess = inheritanceAccess;

  if (cls->type == enumClass) {
    if (choice.declaredBase) cls->base = choice.declaredBase;
    if (EnumClassData* data = EnumDataOf(cls)) {
      EnumClassData* baseData =
          cls->base && cls->base->type == enumClass ? EnumDataOf(cls->base) : nullptr;
      data->largest = baseData ? baseData->largest : -1;
    }
  }
  if (cls->base && cls->base->_vTbl) CopyVirtualTable(cls, cls->base);
  if (cls->base) LinkDerivative(cls->base, cls);

  RelayoutDerivatives(cls, cls);
  return cls;
}

void RelayoutDerivatives(Class* parent, Class* changed) {
  ForEachDerivative(parent, [&](Class* derived) {
    RelayoutDerivative(derived, parent, changed);
    RelayoutDerivatives(derived, changed);
  });
}

namespace {

void ResizeDerivatives(Class* cls) {
  ForEachDerivative(cls, [&](Class* derived) {
    derived->size += cls->size - derived->offset;
    derived->offset = cls->size;
    ResizeDerivatives(derived);
  });
}

}  // namespace

void oClass_Resize(Class* cls, int newSize) {
  cls->size = newSize;
  ResizeDerivatives(cls);
}

void oClass_Unregister(Class* cls) {
  if (!cls) return;
  oSystem_Delete(cls->_vTbl);
  FreeClassMembersAndProperties(cls);
  ForEachOwnMethod(cls, FreeMethod);
  if (cls->type == enumClass)
    if (EnumClassData* data = EnumDataOf(cls)) data->values.Free(FreeEnumValue);
  if (cls->base) UnlinkDerivative(cls->base, cls);
  ForEachDerivative(cls, [](Class* derived) { derived->base = nullptr; });
  cls->derivatives.Free(nullptr);
  if (cls->nameSpace) DeleteLinkTo(&cls->nameSpace->classes, cls->name, cls);
  // A record freed while still listed would leave its module a dangling entry.
  if (cls->module) cls->module->classes.Remove(cls);
  oSystem_Delete(cls->name);
  oSystem_Delete(cls->fullName);
  oSystem_Delete(cls->dataTypeString);
  oSystem_Delete(cls->data);
  oSystem_Delete(cls);
}

bool oClass_IsDerived(Class* cls, Class* from) {
  if (!cls || !from) return !cls && !from;
  for (Class* k = cls; k; k = k->base) {
    if (k == from) return true;
    if (k->type == systemClass && k->name && from->name && !strcmp(k->name, from->name))
      return true;
  }
  return false;
}

// ---- Instances ----

void* oInstance_New(Class* cls) {
  if (!cls) return nullptr;
  Instance* instance = static_cast<Instance*>(oSystem_New0(cls->size));
  if (!instance) return nullptr;
  bool hasHeader = cls->type == normalClass;
  if (hasHeader) {
    instance->_class = cls;
    instance->_vTbl = cls->_vTbl;
  }
  if (!ConstructInstanceChain(instance, cls)) {
    if (hasHeader) FreeOwnTable(instance);
    oSystem_Delete(instance);
    return nullptr;
  }
  return instance;
}

void oInstance_Delete(Instance* instance) {
  if (!instance) return;
  Class* cls = instance->_class;
  for (Class* k = cls; k && k->type != systemClass; k = k->base) {
    if (k->destructionWatchOffset) FireDestructionWatchers(instance, k);
    if (k->Destructor) k->Destructor(instance);
  }
  ReleaseCounts(cls);
  FreeOwnTable(instance);
  oSystem_Delete(instance);
}

void oInstance_IncRef(Instance* instance) {
  if (instance) instance->_refCount++;
}

void oInstance_DecRef(Instance* instance) {
  if (!instance) return;
  if (--instance->_refCount <= 0) oInstance_Delete(instance);
}

bool oInstance_IsDerived(Instance* instance, Class* from) {
  if (!instance) return false;
  for (Class* k = instance->_class; k; k = k->base)
    if (k == from) return true;
  return false;
}

void oInstance_Evolve(Instance** instancePtr, Class* cls) {
  if (!cls || !instancePtr || !*instancePtr) return;
  Class* oldClass = (*instancePtr)->_class;
  // A smaller class would cut the object's own data off.
  if (cls->size < oldClass->size) return;
  FreeOwnTable(*instancePtr);
  Instance* instance = static_cast<Instance*>(oSystem_Renew(*instancePtr, cls->size));
  *instancePtr = instance;
  memset(reinterpret_cast<byte*>(instance) + oldClass->size, 0, cls->size - oldClass->size);
  if (oldClass->name && !strcmp(oldClass->name, "Application"))
    RepointApplication(static_cast<Application*>(instance));
  for (Class* k = oldClass; k && k->type == normalClass && k->count; k = k->base) k->count--;
  instance->_class = cls;
  instance->_vTbl = cls->_vTbl;
  if (!ConstructInstanceChain(instance, cls)) {
    // A constructor may have given the object a table of its own.
    FreeOwnTable(instance);
    oSystem_Delete(instance);
    *instancePtr = nullptr;
  }
}

// ---- Idioms ----

bool BelongsToProgram(Module* module) {
  return module && runtimeModule && module->application == runtimeModule->application;
}

ClassRegistration declaration_detail::Declare(Class** global, ClassType type, const char* name,
                                              const char* baseName, int size, int sizeClass,
                                              Constructor constructor, Destructor destructor,
                                              Module* module, AccessMode declMode) {
  Class* cls = oSystem_RegisterClass(type, name, baseName, size, sizeClass, constructor, destructor,
                                     module, declMode, publicAccess);
  if (global && cls && BelongsToProgram(module)) *global = cls;
  return {cls};
}

// ---- Imports ----

namespace {

// One table handed over while the runtime module's load collects imports,
// and the module that declared it.
struct ImportSpan {
  ImportSpan* prev;
  ImportSpan* next;
  const ImportDecl* imports;
  int count;
  Module* module;
};

// An import and the module it is resolved for.
struct PendingImport {
  const ImportDecl* import;
  Module* module;
};

sys::List collectedImports;

// What a declaration of imports meets: resolution at once, the runtime
// module's load collecting them for its resolution step, or a companion
// registering the runtime's files once more, whose imports (and their
// globals) stay the runtime module's.
enum class ImportHandling { resolveAtOnce, collect, ignore };
ImportHandling importHandling = ImportHandling::resolveAtOnce;

void* FunctionBody(const ImportDecl& import, Class* cls, Module* module) {
  if (!import.className) {
    GlobalFunction* function = oSystem_FindFunction(module, import.memberName);
    return function ? function->function : nullptr;
  }
  Method* method = oClass_FindMethod(cls, import.memberName, module);
  return method ? method->function : nullptr;
}

// A body global is a function pointer, which is not an object pointer.
void StoreBody(const ImportDecl& import, void* body) { memcpy(import.global, &body, sizeof body); }

void ResolveImport(const ImportDecl& import, Module* module) {
  Class* cls = import.className ? oSystem_FindClass(module, import.className) : nullptr;
  switch (import.kind) {
    case ImportKind::classImport:
      *static_cast<Class**>(import.global) = cls;
      break;
    case ImportKind::slotImport: {
      Method* method = oClass_FindMethod(cls, import.memberName, module);
      *static_cast<int*>(import.global) = method ? method->vid : 0;
      break;
    }
    case ImportKind::propertyImport:
      *static_cast<Property**>(import.global) = oClass_FindProperty(cls, import.memberName, module);
      break;
    case ImportKind::functionImport:
      StoreBody(import, FunctionBody(import, cls, module));
      break;
  }
}

bool ComesBefore(const PendingImport& a, const PendingImport& b) {
  const char* first = a.import->className;
  const char* second = b.import->className;
  return strcmp(first ? first : "", second ? second : "") < 0;
}

}  // namespace

void DeclareImports(Module* module, const ImportDecl* imports, int count) {
  if (importHandling == ImportHandling::ignore || !BelongsToProgram(module) || !imports ||
      count <= 0)
    return;
  if (importHandling == ImportHandling::resolveAtOnce) {
    for (int i = 0; i < count; i++) ResolveImport(imports[i], module);
    return;
  }
  ImportSpan* span = NewRecord<ImportSpan>();
  span->imports = imports;
  span->count = count;
  span->module = module;
  collectedImports.Add(span);
}

void ForgetImports(Module* module, const ImportDecl* imports, int count) {
  if (importHandling == ImportHandling::ignore || !BelongsToProgram(module)) return;
  for (int i = 0; i < count; i++) {
    const ImportDecl& import = imports[i];
    switch (import.kind) {
      case ImportKind::classImport:
        *static_cast<Class**>(import.global) = nullptr;
        break;
      case ImportKind::slotImport:
        *static_cast<int*>(import.global) = 0;
        break;
      case ImportKind::propertyImport:
        *static_cast<Property**>(import.global) = nullptr;
        break;
      case ImportKind::functionImport:
        StoreBody(import, nullptr);
        break;
    }
  }
}

void CollectImports() { importHandling = ImportHandling::collect; }

void ResolveCollectedImports(Module* module) {
  importHandling = ImportHandling::resolveAtOnce;
  int total = 0;
  for (auto* span = First<ImportSpan>(collectedImports); span; span = span->next)
    total += span->count;
  auto* order = static_cast<PendingImport*>(oSystem_New(total * sizeof(PendingImport)));
  int filled = 0;
  for (auto* span = First<ImportSpan>(collectedImports); span; span = span->next)
    for (int i = 0; i < span->count; i++)
      order[filled++] = {&span->imports[i], span->module == runtimeModule ? module : span->module};
  std::sort(order, order + filled, ComesBefore);
  for (int i = 0; i < filled; i++) ResolveImport(*order[i].import, order[i].module);
  oSystem_Delete(order);
  collectedImports.Free(nullptr);
}

// ---- The memory mutex ----

namespace {

void CreateMemoryMutex() {
  memoryMutex = static_cast<sys::Mutex*>(oInstance_New(sys::class_Mutex));
}

// Freeing the mutex through the allocator takes no lock, and every
// allocation after it runs unlocked again.
void DestroyMemoryMutex() {
  sys::Mutex* mutex = memoryMutex;
  if (!mutex) return;
  sys::Mutex::Destruct(mutex);
  oSystem_Delete(mutex);
  memoryMutex = nullptr;
}

}  // namespace

}  // namespace ovrin::com

void RegisterModule_instance(ovrin::com::Module* module) {
  ovrin::com::RegisterRuntimeRecords(module);
}

void UnregisterModule_instance(ovrin::com::Module* module) {
  ovrin::com::ForgetRuntimeRecords(module);
}

void CreateModuleInstances_instance() { ovrin::com::CreateMemoryMutex(); }

void DestroyModuleInstances_instance() { ovrin::com::DestroyMemoryMutex(); }

namespace ovrin::com {

// ---- The runtime module's load and unload ----

// Another module of the same application (the library form's companion
// "ovrinCOM") registers every file again into its own name spaces and gets the
// system records back, but resolves no imports and creates no global instances.
bool __stdcall LoadModule_ovrin(Module* module) {
  if (!runtimeModule) runtimeModule = module;
  bool ownModule = module == runtimeModule;
  ImportHandling before = importHandling;
  if (ownModule)
    CollectImports();
  else
    importHandling = ImportHandling::ignore;
#define OVRIN_REGISTER(name) RegisterModule_##name(module);
  OVRIN_RUNTIME_FILES(OVRIN_REGISTER)
#undef OVRIN_REGISTER
  if (!ownModule) {
    importHandling = before;
    return true;
  }
  ResolveCollectedImports(module);
#define OVRIN_CREATE(name) CreateModuleInstances_##name();
  OVRIN_RUNTIME_INSTANCES(OVRIN_CREATE)
#undef OVRIN_CREATE
  return true;
}

bool __stdcall UnloadModule_ovrin(Module* module) {
  bool ownModule = module == runtimeModule;
  if (ownModule) {
#define OVRIN_DESTROY(name) DestroyModuleInstances_##name();
    OVRIN_RUNTIME_INSTANCES(OVRIN_DESTROY)
#undef OVRIN_DESTROY
  }
  ImportHandling before = importHandling;
  if (!ownModule) importHandling = ImportHandling::ignore;
#define OVRIN_UNREGISTER(name) UnregisterModule_##name(module);
  OVRIN_RUNTIME_FILES(OVRIN_UNREGISTER)
#undef OVRIN_UNREGISTER
  importHandling = before;
  if (ownModule) runtimeModule = nullptr;
  return true;
}

}  // namespace ovrin::com
