// The object runtime: the class registry, methods and virtual slots, the
// life of instances, data members, properties and their watchers, modules,
// enumeration values, defines and global functions, the start-up of the
// runtime, the designer hooks, the registration of the runtime's own
// records, and the load and unload of the runtime module.
#include "com/instance.h"
#include "com/registration.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "com/dataTypes.h"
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

constexpr int instanceHeaderSize = sizeof(Instance);

// ---- Small record helpers ----

// The runtime's name-keyed records begin with the five node fields, so they
// go into string trees as they are.
template <typename Record>
sys::BTNode* AsNode(Record* record) {
  static_assert(offsetof(Record, depth) == offsetof(sys::BTNode, depth),
                "a tree record starts with the node fields");
  return reinterpret_cast<sys::BTNode*>(record);
}

void InitStringTree(sys::BinaryTree* tree) { tree->CompareKey = sys::BinaryTree::CompareString; }

void ReplaceText(char** field, const char* text) {
  oSystem_Delete(*field);
  *field = sys::CopyString(text);
}

// Visits every node of a tree of runtime records, children first, so the
// visit may free the node.
template <typename Record, typename Visit>
void ForEachNode(sys::BTNode* node, Visit visit) {
  if (!node) return;
  ForEachNode<Record>(node->left, visit);
  ForEachNode<Record>(node->right, visit);
  visit(reinterpret_cast<Record*>(node));
}

template <typename Record, typename Visit>
void ForEachLinked(sys::BinaryTree* tree, Visit visit) {
  ForEachNode<BTNamedLink>(tree->root,
                           [&](BTNamedLink* link) { visit(static_cast<Record*>(link->data)); });
}

template <typename Record>
Record* NewRecord() {
  return static_cast<Record*>(oSystem_New0(sizeof(Record)));
}

template <typename Record>
Record* First(const sys::List& list) {
  return static_cast<Record*>(list.first);
}

// ---- Names ----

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

// The last component of a qualified name, or null when it ends in a separator.
const char* ShortName(const char* name) {
  const char* shortName = name;
  int length;
  for (const char* sep = NextSeparator(name, &length); sep; sep = NextSeparator(shortName, &length))
    shortName = sep + length;
  return *shortName || shortName == name ? shortName : nullptr;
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

// ---- Hooks defined with the members and watchers below ----

// Frees everything the members section owns in a class record (while unregistering it).
void FreeClassMembersAndProperties(Class* cls);

// Re-layout step: the named properties of `changed`'s bases replace the
// placeholder properties of `derived`, and `derived`'s member ids follow its base's.
void RelayoutProperties(Class* derived, Class* changed);

// Re-layout step: the class properties of `changed`'s bases take `derived`'s
// values that were set before they existed.
void OfferClassProperties(Class* derived, Class* changed);

// Calls and frees the destruction watchers that `level` keeps inside `instance`.
void FireDestructionWatchers(Instance* instance, Class* level);

// ---- Class layout ----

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

// ---- Methods ----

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
    InsertVirtualSlot(derived, name, slot, derived->_vTbl[slot]);
  });
}

// ---- Re-layout ----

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

// ---- Registration ----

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

EnumClassData* EnumDataOf(Class* cls) {
  return cls->data && cls->sizeClass >= int(sizeof(EnumClassData))
             ? static_cast<EnumClassData*>(cls->data)
             : nullptr;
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

void FreePrivateTable(Instance* instance, void** classTable) {
  if (instance->_vTbl != classTable) oSystem_Delete(instance->_vTbl);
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

// ---- Name spaces and lookup ----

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

// ---- Class registry ----

namespace {

// Classes, defines and functions are all found the same way: the system name
// space, then what `module` sees.
template <typename Record>
Record* FindRegistered(Module* module, const char* name, NameSpaceTree tree) {
  if (!module || !name) return nullptr;
  BTNamedLink* link = nullptr;
  if (module->application)
    link = FindQualifiedName(&module->application->systemNameSpace, name, tree);
  if (!link) link = FindInModule(module, name, tree, true);
  return link ? static_cast<Record*>(link->data) : nullptr;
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

// ---- Methods and virtual slots ----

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
    // An instance without any table yet (the application before it evolves)
    // gets its own as well, rather than a write through null.
    if (instance->_vTbl == cls->_vTbl || !instance->_vTbl) {
      void** table = static_cast<void**>(oSystem_New(cls->vTblSize * sizeof(void*)));
      memcpy(table, cls->_vTbl, cls->vTblSize * sizeof(void*));
      instance->_vTbl = table;
    }
    instance->_vTbl[method->vid] = BodyOrDefault(function);
  }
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
    if (hasHeader) FreePrivateTable(instance, cls->_vTbl);
    oSystem_Delete(instance);
    return nullptr;
  }
  return instance;
}

void oInstance_Delete(Instance* instance) {
  if (!instance) return;
  Class* cls = instance->_class;
  void** classTable = cls->_vTbl;
  for (Class* k = cls; k && k->type != systemClass; k = k->base) {
    if (k->destructionWatchOffset) FireDestructionWatchers(instance, k);
    if (k->Destructor) k->Destructor(instance);
  }
  ReleaseCounts(cls);
  FreePrivateTable(instance, classTable);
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
  FreePrivateTable(*instancePtr, oldClass->_vTbl);
  Instance* instance = static_cast<Instance*>(oSystem_Renew(*instancePtr, cls->size));
  *instancePtr = instance;
  memset(reinterpret_cast<byte*>(instance) + oldClass->size, 0, cls->size - oldClass->size);
  if (oldClass->name && !strcmp(oldClass->name, "Application"))
    RepointApplication(static_cast<Application*>(instance));
  for (Class* k = oldClass; k && k->type == normalClass && k->count; k = k->base) k->count--;
  instance->_class = cls;
  instance->_vTbl = cls->_vTbl;
  if (!ConstructInstanceChain(instance, cls)) {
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

// One table handed over while the runtime module's load collects imports.
struct ImportSpan {
  ImportSpan* prev;
  ImportSpan* next;
  const ImportDecl* imports;
  int count;
};

sys::List collectedImports;
bool collectingImports = false;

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

bool ComesBefore(const ImportDecl* a, const ImportDecl* b) {
  return strcmp(a->className ? a->className : "", b->className ? b->className : "") < 0;
}

}  // namespace

void DeclareImports(Module* module, const ImportDecl* imports, int count) {
  if (!module || module != runtimeModule || !imports || count <= 0) return;
  if (!collectingImports) {
    for (int i = 0; i < count; i++) ResolveImport(imports[i], module);
    return;
  }
  ImportSpan* span = NewRecord<ImportSpan>();
  span->imports = imports;
  span->count = count;
  collectedImports.Add(span);
}

void ForgetImports(Module* module, const ImportDecl* imports, int count) {
  if (module != runtimeModule) return;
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

void CollectImports() { collectingImports = true; }

void ResolveCollectedImports(Module* module) {
  collectingImports = false;
  int total = 0;
  for (auto* span = First<ImportSpan>(collectedImports); span; span = span->next)
    total += span->count;
  auto** order = static_cast<const ImportDecl**>(oSystem_New(total * sizeof(ImportDecl*)));
  int filled = 0;
  for (auto* span = First<ImportSpan>(collectedImports); span; span = span->next)
    for (int i = 0; i < span->count; i++) order[filled++] = &span->imports[i];
  std::sort(order, order + filled, ComesBefore);
  for (int i = 0; i < filled; i++) ResolveImport(*order[i], module);
  oSystem_Delete(order);
  collectedImports.Free(nullptr);
}

// ---- Class properties set before they exist ----

namespace {

// A class-property value set before its class property existed. The list
// record is the runtime's own; only the class-property code reads it.
struct DelayedCPValue {
  DelayedCPValue* prev;
  DelayedCPValue* next;
  char* name;  // owned: the caller's text may not outlive the wait
  int value;
};

static_assert(sizeof(DelayedCPValue) == 16, "a delayed value is four 32-bit fields");


// ---- Entries of membersAndProperties ----

// Data members, bit members and properties share their first fields, so a
// list entry is read as a DataMember until isProperty says otherwise.
Property* AsProperty(DataMember* entry) { return reinterpret_cast<Property*>(entry); }

bool IsAnonymousAggregate(const DataMember* entry) {
  return !entry->isProperty && !entry->name &&
         (entry->type == structMember || entry->type == unionMember);
}

// A bit member keeps its width where a data member keeps its offset; its
// byte offset inside the class's integer is 0.
int ByteOffset(const DataMember* member) {
  return member->_class && member->_class->type == bitClass ? 0 : member->offset;
}

void ShiftMemberIds(Class* cls, int shift) {
  for (auto* entry = First<DataMember>(cls->membersAndProperties); entry; entry = entry->next)
    entry->id += shift;
  cls->memberID += shift;
  cls->startMemberID += shift;
}

int AlignUp(int value, int alignment) {
  int remainder = value % alignment;
  return remainder ? value + alignment - remainder : value;
}

// Takes the larger alignment and moves the running offset to the next multiple of it.
void ApplyAlignment(int alignment, int* structAlignment, int* memberOffset) {
  if (alignment <= 0) return;
  if (alignment > *structAlignment) *structAlignment = alignment;
  *memberOffset = AlignUp(*memberOffset, alignment);
}

void FreeMemberEntry(void* item);

// Frees what a data member owns, not the record itself.
void FreeDataMember(DataMember* member) {
  oSystem_Delete(member->name);
  oSystem_Delete(member->dataTypeString);
  if (member->type == normalMember) return;
  member->members.Free(FreeMemberEntry);
  member->membersAlpha.Free();
}

void FreePropertyStrings(void* item) {
  auto* property = static_cast<Property*>(item);
  oSystem_Delete(property->name);
  oSystem_Delete(property->dataTypeString);
}

void FreeMemberEntry(void* item) {
  auto* entry = static_cast<DataMember*>(item);
  if (entry->isProperty)
    FreePropertyStrings(item);
  else
    FreeDataMember(entry);
}

void FreeDelayedName(void* item) { oSystem_Delete(static_cast<DelayedCPValue*>(item)->name); }

void FreeClassProperties(sys::BinaryTree& tree) {
  while (sys::BTNode* node = tree.root) {
    tree.Remove(node);
    auto* classProperty = reinterpret_cast<ClassProperty*>(node);
    oSystem_Delete(classProperty->name);
    oSystem_Delete(classProperty->dataTypeString);
    oSystem_Delete(classProperty);
  }
}

// ---- Lookups ----

// Searches one level's entries by name, then the anonymous structs and unions
// among them. sameModule lets private members be found.
DataMember* FindMemberInList(sys::List& list, sys::BinaryTree& tree, const char* name,
                             uint* offset, int* id, bool sameModule, DataMember** stack,
                             int* stackPos) {
  if (auto* member = static_cast<DataMember*>(FindLinked(&tree, name))) {
    if (member->type != normalMember) return nullptr;
    if (!sameModule && member->memberAccess != publicAccess && member->dataTypeString)
      return nullptr;
    if (offset) *offset += ByteOffset(member);
    if (id) *id = member->id;
    return member;
  }
  for (auto* entry = First<DataMember>(list); entry; entry = entry->next) {
    if (!IsAnonymousAggregate(entry)) continue;
    if (!sameModule && entry->memberAccess != publicAccess) continue;
    if (stack && stackPos) stack[(*stackPos)++] = entry;
    DataMember* found = FindMemberInList(entry->members, entry->membersAlpha, name, offset, id,
                                         sameModule, stack, stackPos);
    if (found) {
      if (offset) *offset += entry->offset;
      if (id) *id += entry->id;
      return found;
    }
    if (stack && stackPos) --*stackPos;
  }
  return nullptr;
}

DataMember* FindDataMemberInHierarchy(Class* cls, const char* name, uint* offset, int* id,
                                      Module* module, DataMember** stack, int* stackPos) {
  if (!cls || !name) return nullptr;
  uint startOffset = offset ? *offset : 0;
  for (Class* level = cls; level; level = level->base) {
    DataMember* member =
        FindMemberInList(level->membersAndProperties, level->members, name, offset, id,
                         level->module == module, stack, stackPos);
    if (member) {
      if (member->dataTypeString) {
        member->_class = level;
        return member;
      }
      // A redeclaration without type only opens the way to the base's member,
      // whose offset is the one to give out.
      if (offset) *offset = startOffset;
      if (level->module != module) {
        if (member->memberAccess != publicAccess) return nullptr;
        module = level->module;
      }
    }
    if (level->inheritanceAccess == privateAccess && level->module != module) return nullptr;
  }
  return nullptr;
}

// ---- Properties ----

// Made by oProperty_SelfWatch for a property not registered yet.
bool IsPlaceholder(const Property* property) {
  return !property->Set && !property->Get && property->memberAccess == baseSystemAccess;
}

bool TakesMemberId(const char* name, void* setter, void* getter, const char* type) {
  return name && (setter || getter || type);
}

Property* FindOwnProperty(Class* cls, const char* name) {
  return static_cast<Property*>(FindLinked(&cls->prop, name));
}

// The real property takes over the placeholder's self-watchers in `owner`,
// and the placeholder goes away.
void ReplacePlaceholder(Class* owner, Property* placeholder, Property* property) {
  for (auto* watcher = First<SelfWatcher>(owner->selfWatchers); watcher; watcher = watcher->next)
    if (watcher->property == placeholder) watcher->property = property;
  property->selfWatchable = true;
  DeleteLinkTo(&owner->prop, placeholder->name, placeholder);
  owner->membersAndProperties.Remove(placeholder);
  FreePropertyStrings(placeholder);
  oSystem_Delete(placeholder);
}

void ReplacePlaceholderNamedLike(Class* owner, Property* property) {
  Property* placeholder = FindOwnProperty(owner, property->name);
  if (placeholder && placeholder != property && IsPlaceholder(placeholder))
    ReplacePlaceholder(owner, placeholder, property);
}

// A new property of `cls` reaches the classes derived from it: it replaces
// their placeholders, and their ids move up behind the id it took.
void PropagateProperty(Class* cls, Property* property, bool tookId) {
  for (auto* link = First<sys::Link>(cls->derivatives); link; link = link->next) {
    auto* derived = static_cast<Class*>(link->data);
    ReplacePlaceholderNamedLike(derived, property);
    if (tookId) ShiftMemberIds(derived, 1);
    PropagateProperty(derived, property, tookId);
  }
}

Property* NewProperty(Class* cls, const char* name, const char* type, void* setter, void* getter,
                      AccessMode declMode) {
  auto* property = NewRecord<Property>();
  property->isProperty = true;
  property->name = sys::CopyString(name ? name : type);
  if (TakesMemberId(name, setter, getter, type)) property->id = cls->memberID++;
  property->Set = setter;
  property->Get = getter;
  property->dataTypeString = sys::CopyString(type);
  property->_class = cls;
  property->compiled = true;
  property->conversion = !name;
  property->memberAccess = declMode;
  return property;
}

Property* AddPlaceholder(Class* cls, const char* name) {
  return oClass_AddProperty(cls, name, nullptr, nullptr, nullptr, baseSystemAccess);
}

// ---- Class properties ----

void ApplyDelayedValues(Class* cls, ClassProperty* classProperty) {
  auto* value = First<DelayedCPValue>(cls->delayedCPValues);
  while (value) {
    DelayedCPValue* next = value->next;
    if (!strcmp(value->name, classProperty->name)) {
      cls->delayedCPValues.Remove(value);
      if (classProperty->Set) classProperty->Set(cls, value->value);
      oSystem_Delete(value->name);
      oSystem_Delete(value);
    }
    value = next;
  }
}

void ApplyDelayedClassProperty(Class* cls, ClassProperty* classProperty) {
  ApplyDelayedValues(cls, classProperty);
  for (auto* link = First<sys::Link>(cls->derivatives); link; link = link->next)
    ApplyDelayedClassProperty(static_cast<Class*>(link->data), classProperty);
}

ClassProperty* FindClassPropertyFrom(Class* cls, const char* name) {
  for (Class* level = cls; level; level = level->base)
    if (sys::BTNode* node = level->classProperties.FindString(name))
      return reinterpret_cast<ClassProperty*>(node);
  return nullptr;
}

// A getter registered as the value 1 stands for "declared, not readable".
bool IsReadable(ClassPropertyGetter getter) {
  return getter && getter != reinterpret_cast<ClassPropertyGetter>(1);
}

// ---- Member iteration ----

// The classes oClass_FindNextMember visits run from this one down to `cls`:
// system classes and what lies above a private inheritance are left out.
Class* RootMostVisited(Class* cls) {
  Class* level = cls;
  while (level->base && level->base->type != systemClass &&
         level->inheritanceAccess != privateAccess)
    level = level->base;
  return level;
}

// The visited class right below `level` (the root-most one when `level` is
// null or outside the chain).
Class* NextLevelDown(Class* cls, Class* level) {
  Class* below = cls;
  while (below->base != level && below->base && below->base->type != systemClass &&
         below->inheritanceAccess != privateAccess)
    below = below->base;
  return below;
}

// True when a visited class above `level` declares `name`: the iteration has
// already yielded what that name means.
bool DeclaredAbove(Class* cls, Class* level, const char* name) {
  Class* top = RootMostVisited(cls);
  for (Class* above = level; above != top && above->base;) {
    above = above->base;
    if (FindLinked(&above->members, name) || FindLinked(&above->prop, name)) return true;
  }
  return false;
}

struct MemberWalk {
  Class* cls;
  Class* level;
  DataMember** stack;  // null when the caller does not enter structs and unions
  int* depth;

  int Depth() const { return stack ? *depth : 0; }
  DataMember* Innermost() const { return stack[*depth - 1]; }
  DataMember* Pop() { return stack[--*depth]; }
  void Push(DataMember* member) { stack[(*depth)++] = member; }

  // A top-level entry stands for what its name means on the whole class, so a
  // member that a derived class redeclares comes in the base's position, once.
  DataMember* Resolve(DataMember* entry) const {
    if (!entry->name) return entry;
    if (DeclaredAbove(cls, level, entry->name)) return nullptr;
    DataMember* member = oClass_FindDataMember(cls, entry->name, cls->module, nullptr, nullptr);
    if (!member)
      member = reinterpret_cast<DataMember*>(oClass_FindProperty(cls, entry->name, cls->module));
    if (!member || member->memberAccess == privateAccess) return nullptr;
    return member;
  }

  // The entry of `level`'s own list that a yielded member was resolved from.
  DataMember* OwnEntry(DataMember* member) const {
    if (!member->name) return member;
    if (auto* entry = static_cast<DataMember*>(FindLinked(&level->members, member->name)))
      return entry;
    if (auto* entry = static_cast<DataMember*>(FindLinked(&level->prop, member->name)))
      return entry;
    return member;
  }

  // The entry after `member`. A union yields its first member only, so
  // leaving a member of a union leaves the union too.
  DataMember* After(DataMember* member) {
    while (Depth() > 0 && Innermost()->type == unionMember) member = Pop();
    if (Depth() == 0) member = OwnEntry(member);
    return member->next;
  }

  // From `entry` on, the first entry to yield in the current list, entering
  // anonymous structs and unions; null at the end of the list.
  DataMember* Settle(DataMember* entry) {
    while (entry) {
      if (Depth() > 0) {
        if (entry->memberAccess == privateAccess) {
          entry = entry->next;
          continue;
        }
      } else {
        DataMember* resolved = Resolve(entry);
        if (!resolved) {
          entry = entry->next;
          continue;
        }
        entry = resolved;
      }
      if (!stack || !IsAnonymousAggregate(entry)) return entry;
      Push(entry);
      entry = First<DataMember>(entry->members);
    }
    return nullptr;
  }
};

// ---- Watchers ----

sys::List* ListAt(void* instance, uint offset) {
  return reinterpret_cast<sys::List*>(static_cast<byte*>(instance) + offset);
}

// The instance's watcher list of a watchable property. A class whose size was
// still to be computed never got one.
sys::List* WatcherList(void* instance, const Property* property) {
  if (!property->isWatchable || !property->watcherOffset) return nullptr;
  return ListAt(instance, property->watcherOffset);
}

// The destruction list of the first class of the chain that keeps one.
sys::List* DestructionList(Instance* instance) {
  for (Class* level = instance->_class; level; level = level->base)
    if (level->destructionWatchOffset) return ListAt(instance, level->destructionWatchOffset);
  return nullptr;
}

void AddWatcher(sys::List* list, void* object, WatcherCallback callback) {
  auto* watcher = NewRecord<Watcher>();
  watcher->callback = callback;
  watcher->object = object;
  list->Add(watcher);
}

void DeleteFirstWatcherOf(sys::List* list, void* object) {
  for (auto* watcher = First<Watcher>(*list); watcher; watcher = watcher->next) {
    if (watcher->object == object) {
      list->Delete(watcher);
      return;
    }
  }
}

// Reserves one watcher list in every instance of `cls`; returns its offset.
int ReserveWatcherList(Class* cls) {
  int offset = cls->size;
  cls->size += sizeof(sys::List);
  RelayoutDerivatives(cls, cls);
  return offset;
}

}  // namespace

// ---- Data members and bit members ----

DataMember* oClass_AddDataMember(Class* cls, const char* name, const char* type, int size,
                                 int alignment, AccessMode declMode) {
  if (!cls || !name || FindLinked(&cls->members, name)) return nullptr;
  ApplyAlignment(alignment, &cls->structAlignment, &cls->memberOffset);
  auto* member = NewRecord<DataMember>();
  member->name = sys::CopyString(name);
  member->dataTypeString = sys::CopyString(type);
  member->_class = cls;
  member->id = cls->memberID++;
  member->offset = cls->memberOffset;
  member->memberOffset = size;
  member->memberAccess = declMode;
  cls->membersAndProperties.Add(member);
  cls->memberOffset += size;
  AddLink(&cls->members, member->name, member);
  return member;
}

DataMember* oMember_New(DataMemberType type, AccessMode declMode) {
  auto* member = NewRecord<DataMember>();
  member->type = type;
  member->memberAccess = declMode;
  member->membersAlpha.CompareKey = sys::BinaryTree::CompareString;
  return member;
}

DataMember* oMember_AddDataMember(DataMember* member, const char* name, const char* type,
                                  int size, int alignment, AccessMode declMode) {
  if (!member || !name || FindLinked(&member->membersAlpha, name)) return nullptr;
  ApplyAlignment(alignment, &member->structAlignment, &member->memberOffset);
  bool inUnion = member->type == unionMember;
  auto* nested = NewRecord<DataMember>();
  nested->name = sys::CopyString(name);
  nested->dataTypeString = sys::CopyString(type);
  nested->_class = member->_class;
  nested->id = member->memberID++;
  nested->offset = inUnion ? 0 : member->memberOffset;
  nested->memberOffset = size;
  nested->memberAccess = declMode;
  if (inUnion)
    member->memberOffset = size > member->memberOffset ? size : member->memberOffset;
  else
    member->memberOffset += size;
  member->members.Add(nested);
  AddLink(&member->membersAlpha, nested->name, nested);
  return nested;
}

bool oMember_AddMember(DataMember* member, DataMember* nested) {
  if (!member || !nested) return false;
  if (nested->name && FindLinked(&member->membersAlpha, nested->name)) return false;
  bool inUnion = member->type == unionMember;
  member->members.Add(nested);
  if (nested->name) AddLink(&member->membersAlpha, nested->name, nested);
  nested->_class = member->_class;
  nested->id = member->memberID;
  member->memberID += nested->type == unionMember ? 1 : nested->memberID;
  if (nested->structAlignment > member->structAlignment)
    member->structAlignment = nested->structAlignment;
  nested->offset = inUnion ? 0 : member->memberOffset;
  if (inUnion) {
    if (nested->memberOffset > member->memberOffset) member->memberOffset = nested->memberOffset;
  } else {
    member->memberOffset += nested->memberOffset;
  }
  return true;
}

namespace {

void SetMemberClass(DataMember* member, Class* cls) {
  member->_class = cls;
  for (auto* nested = First<DataMember>(member->members); nested; nested = nested->next)
    SetMemberClass(nested, cls);
}

}  // namespace

bool oClass_AddMember(Class* cls, DataMember* member) {
  if (!cls || !member) return false;
  if (member->name && FindLinked(&cls->members, member->name)) return false;
  cls->membersAndProperties.Add(member);
  if (member->name) AddLink(&cls->members, member->name, member);
  SetMemberClass(member, cls);
  member->id = cls->memberID;
  if (member->structAlignment > cls->structAlignment)
    cls->structAlignment = member->structAlignment;
  cls->memberID += member->type == unionMember ? 1 : member->memberID;
  member->offset = cls->memberOffset;
  cls->memberOffset += member->memberOffset;
  return true;
}

BitMember* oClass_AddBitMember(Class* cls, const char* name, const char* type, int bitSize,
                               int bitPos, AccessMode declMode) {
  if (!cls || !name || FindLinked(&cls->members, name)) return nullptr;
  if (bitSize) {
    // The field must lie inside the class's 64 bits, or the mask would be undefined.
    if (bitPos == -1) bitPos = cls->memberOffset;
    if (bitSize < 0 || bitPos < 0 || bitSize > 64 || bitPos > 64 - bitSize) return nullptr;
  }
  auto* member = NewRecord<BitMember>();
  member->name = sys::CopyString(name);
  member->_class = cls;
  member->dataTypeString = sys::CopyString(type);
  member->id = cls->memberID++;
  member->memberAccess = declMode;
  cls->membersAndProperties.Add(member);
  if (bitSize) {
    member->pos = bitPos;
    member->size = bitSize;
    cls->memberOffset = bitPos + bitSize;
    uint64 ones = bitSize == 64 ? ~uint64{0} : (uint64{1} << bitSize) - 1;
    member->mask = ones << bitPos;
  }
  AddLink(&cls->members, member->name, member);
  return member;
}

DataMember* oClass_FindDataMember(Class* cls, const char* name, Module* module,
                                  DataMember** subMemberStack, int* subMemberStackPos) {
  return FindDataMemberInHierarchy(cls, name, nullptr, nullptr, module, subMemberStack,
                                   subMemberStackPos);
}

DataMember* oClass_FindDataMemberAndOffset(Class* cls, const char* name, uint* offset,
                                           Module* module, DataMember** subMemberStack,
                                           int* subMemberStackPos) {
  return FindDataMemberInHierarchy(cls, name, offset, nullptr, module, subMemberStack,
                                   subMemberStackPos);
}

DataMember* oClass_FindDataMemberAndId(Class* cls, const char* name, int* id, Module* module,
                                       DataMember** subMemberStack, int* subMemberStackPos) {
  return FindDataMemberInHierarchy(cls, name, nullptr, id, module, subMemberStack,
                                   subMemberStackPos);
}

void oClass_FindNextMember(Class* cls, Class** curClass, DataMember** curMember,
                           DataMember** subMemberStack, int* subMemberStackPos) {
  if (!cls || !curClass || !curMember) return;
  bool nesting = subMemberStack && subMemberStackPos;
  MemberWalk walk{cls, *curClass, nesting ? subMemberStack : nullptr, subMemberStackPos};
  DataMember* entry = *curMember ? walk.Settle(walk.After(*curMember)) : nullptr;
  while (!entry) {
    if (walk.Depth() > 0) {
      entry = walk.Settle(walk.After(walk.Pop()));
      continue;
    }
    if (walk.level == cls) break;
    walk.level = NextLevelDown(cls, walk.level);
    entry = walk.Settle(First<DataMember>(walk.level->membersAndProperties));
  }
  *curClass = walk.level;
  *curMember = entry;
}

// ---- Properties ----

Property* oClass_AddProperty(Class* cls, const char* name, const char* type, void* setter,
                             void* getter, AccessMode declMode) {
  const char* key = name ? name : type;
  if (!cls || !key) return nullptr;
  Property* existing = FindOwnProperty(cls, key);
  // A placeholder left by a self-watch gives way to the real property.
  if (existing && !(name && IsPlaceholder(existing))) return nullptr;
  Property* property = NewProperty(cls, name, type, setter, getter, declMode);
  if (existing) ReplacePlaceholder(cls, existing, property);
  if (name)
    cls->membersAndProperties.Add(property);
  else
    cls->conversions.Add(property);
  AddLink(&cls->prop, property->name, property);
  // Placeholders stay where their self-watchers are; only real properties reach derived classes.
  if (name && !IsPlaceholder(property))
    PropagateProperty(cls, property, TakesMemberId(name, setter, getter, type));
  return property;
}

Property* oClass_FindProperty(Class* cls, const char* name, Module* module) {
  if (!cls || !name) return nullptr;
  for (Class* level = cls; level; level = level->base) {
    Property* property = FindOwnProperty(level, name);
    bool visible = property && (property->memberAccess == publicAccess ||
                                level->module == module || !property->dataTypeString);
    if (visible) {
      if (property->dataTypeString) return property;
      if (level->module != module) {
        if (property->memberAccess != publicAccess) return nullptr;
        module = level->module;
      }
    }
    if (level->inheritanceAccess == privateAccess && level->module != module) return nullptr;
  }
  return nullptr;
}

ClassProperty* oClass_AddClassProperty(Class* cls, const char* name, const char* type,
                                       ClassPropertySetter setter, ClassPropertyGetter getter) {
  if (!cls || !name || cls->classProperties.FindString(name)) return nullptr;
  auto* classProperty = NewRecord<ClassProperty>();
  classProperty->name = sys::CopyString(name);
  classProperty->Set = setter;
  classProperty->Get = getter;
  classProperty->dataTypeString = sys::CopyString(type);
  cls->classProperties.Add(AsNode(classProperty));
  ApplyDelayedClassProperty(cls, classProperty);
  return classProperty;
}

ClassProperty* oClass_FindClassProperty(Class* cls, const char* name) {
  if (!cls || !name) return nullptr;
  ClassProperty* classProperty = FindClassPropertyFrom(cls, name);
  // Every enumeration answers the class properties of "enum" ("enumSize").
  if (!classProperty && cls->type == enumClass && cls->module)
    classProperty = FindClassPropertyFrom(oSystem_FindClass(cls->module, "enum"), name);
  return classProperty;
}

int oClass_GetProperty(Class* cls, const char* name) {
  ClassProperty* classProperty = oClass_FindClassProperty(cls, name);
  if (!classProperty || !IsReadable(classProperty->Get)) return 0;
  return classProperty->Get(cls);
}

void oClass_SetProperty(Class* cls, const char* name, int value) {
  if (!cls || !name) return;
  if (ClassProperty* classProperty = oClass_FindClassProperty(cls, name)) {
    if (classProperty->Set) classProperty->Set(cls, value);
    return;
  }
  auto* delayed = NewRecord<DelayedCPValue>();
  delayed->name = sys::CopyString(name);
  delayed->value = value;
  cls->delayedCPValues.Add(delayed);
}

// ---- Watchers ----

void oProperty_Watchable(Property* property) {
  if (!property || property->isWatchable) return;
  Class* cls = property->_class;
  if (cls && !cls->computeSize) property->watcherOffset = ReserveWatcherList(cls);
  property->isWatchable = true;
}

void oClass_DestructionWatchable(Class* cls) {
  if (!cls || cls->destructionWatchOffset) return;
  cls->destructionWatchOffset = ReserveWatcherList(cls);
}

void oProperty_SelfWatch(Class* cls, const char* name, SelfWatcherCallback callback) {
  if (!cls || !name || !callback) return;
  Property* property = oClass_FindProperty(cls, name, cls->module);
  // A second placeholder of the same name takes over the first one's self-watchers.
  if (!property) property = AddPlaceholder(cls, name);
  auto* watcher = NewRecord<SelfWatcher>();
  watcher->callback = callback;
  watcher->property = property;
  cls->selfWatchers.Add(watcher);
  property->selfWatchable = true;
}

void oInstance_Watch(void* instance, Property* property, void* object, WatcherCallback callback) {
  if (!instance || !property || !callback) return;
  if (sys::List* list = WatcherList(instance, property)) AddWatcher(list, object, callback);
}

void oInstance_WatchDestruction(Instance* instance, void* object, WatcherCallback callback) {
  if (!instance || !callback) return;
  if (sys::List* list = DestructionList(instance)) AddWatcher(list, object, callback);
}

void oInstance_StopWatching(Instance* instance, Property* property, void* object) {
  if (!instance) return;
  if (property) {
    if (sys::List* list = WatcherList(instance, property)) DeleteFirstWatcherOf(list, object);
    return;
  }
  for (Class* level = instance->_class; level && level->type != systemClass;
       level = level->base) {
    if (level->destructionWatchOffset)
      DeleteFirstWatcherOf(ListAt(instance, level->destructionWatchOffset), object);
    for (auto* entry = First<DataMember>(level->membersAndProperties); entry;
         entry = entry->next) {
      if (!entry->isProperty) continue;
      if (sys::List* list = WatcherList(instance, AsProperty(entry)))
        DeleteFirstWatcherOf(list, object);
    }
  }
}

void oInstance_FireSelfWatchers(Instance* instance, Property* property) {
  if (!instance || !property || !property->selfWatchable) return;
  for (Class* level = instance->_class; level; level = level->base) {
    auto* watcher = First<SelfWatcher>(level->selfWatchers);
    while (watcher) {
      SelfWatcher* next = watcher->next;  // the callback may remove its own watcher
      if (watcher->property == property) watcher->callback(instance);
      watcher = next;
    }
  }
}

void oInstance_FireWatchers(Instance* instance, Property* property) {
  if (!instance || !property) return;
  sys::List* list = WatcherList(instance, property);
  if (!list) return;
  auto* watcher = First<Watcher>(*list);
  while (watcher) {
    Watcher* next = watcher->next;  // the callback may stop its own watching
    watcher->callback(watcher->object, instance);
    watcher = next;
  }
}

// ---- Idioms for properties and data members ----

void FirePropertyWatchers(void* instance, const PropertyGlobals& property) {
  auto* object = static_cast<Instance*>(instance);
  oInstance_FireWatchers(object, property.program);
  oInstance_FireWatchers(object, property.other);
  oInstance_FireSelfWatchers(object, property.program);
  oInstance_FireSelfWatchers(object, property.other);
}

void AddProperties(Class* cls, const PropertyDecl* properties, int count) {
  if (!cls) return;
  bool ofProgram = BelongsToProgram(cls->module);
  for (int i = 0; i < count; i++) {
    const PropertyDecl& decl = properties[i];
    Property* property = oClass_AddProperty(cls, decl.name, decl.type, decl.setter, decl.getter,
                                            decl.declMode);
    // A system class that another module of the application registers again
    // comes back with its properties: the globals keep the records they hold.
    if (!decl.globals || !property) continue;
    if (ofProgram)
      decl.globals->program = property;
    else
      decl.globals->other = property;
  }
}

void ForgetProperties(PropertyGlobals* const* globals, int count) {
  for (int i = 0; i < count; i++) globals[i]->other = nullptr;
}

namespace {

bool AwaitsABase(const Class* cls) {
  for (const Class* base = cls->base; base; base = base->base)
    if (base->internalDecl) return true;
  return false;
}

// Where the class's own data begins in the C++ record. While a base of the
// chain is a placeholder the class's offset is only a guess, and the relayout
// that the base's arrival brings keeps the members' offsets from the class
// data; the record itself knows: its own part is the registered size at its end.
int OwnDataStart(const Class* cls, const DataMemberDecl& decl) {
  if (cls->type == structClass) return 0;
  int ownSize = cls->size - cls->offset;
  if (!AwaitsABase(cls) || ownSize <= 0 || decl.recordSize < ownSize) return cls->offset;
  return decl.recordSize - ownSize;
}

// Moves the running offset to where the C++ field lies: record offsets count
// from the record's start, the others from the class's own data.
void PlaceAtField(Class* cls, const DataMemberDecl& decl) {
  cls->memberOffset = decl.fieldOffset - OwnDataStart(cls, decl);
  if (decl.alignment > cls->structAlignment) cls->structAlignment = decl.alignment;
}

}  // namespace

void AddDataMembers(Class* cls, const DataMemberDecl* members, int count) {
  if (!cls) return;
  for (int i = 0; i < count; i++) {
    const DataMemberDecl& decl = members[i];
    if (decl.fieldOffset < 0) {
      oClass_AddDataMember(cls, decl.name, decl.type, decl.size, decl.alignment, decl.declMode);
      continue;
    }
    if (!decl.name || FindLinked(&cls->members, decl.name)) continue;
    PlaceAtField(cls, decl);
    oClass_AddDataMember(cls, decl.name, decl.type, decl.size, 0, decl.declMode);
  }
}

void AddBitMembers(Class* cls, const BitMemberDecl* members, int count) {
  if (!cls) return;
  for (int i = 0; i < count; i++) {
    const BitMemberDecl& decl = members[i];
    oClass_AddBitMember(cls, decl.name, decl.type, decl.bitSize, decl.bitPos, decl.declMode);
  }
}

ClassRegistration DeclareEnum(const char* name, const EnumValueDecl* values, int count,
                              Module* module, const char* baseName, AccessMode declMode) {
  ClassRegistration enumeration =
      DeclareRecord<int32_t>(enumClass, name, module, baseName, declMode);
  if (!enumeration.cls) return enumeration;
  for (int i = 0; i < count; i++)
    oEnum_AddFixedValue(enumeration.cls, values[i].name, values[i].value);
  return enumeration;
}

void RegisterDefines(Module* module, const DefineDecl* defines, int count, AccessMode declMode) {
  for (int i = 0; i < count; i++)
    oSystem_RegisterDefine(defines[i].name, defines[i].value, module, declMode);
}

void RegisterFunctions(Module* module, const FunctionDecl* functions, int count,
                       AccessMode declMode) {
  for (int i = 0; i < count; i++) {
    const FunctionDecl& decl = functions[i];
    oSystem_RegisterFunction(decl.name, decl.declaration, decl.function, module, declMode);
  }
}

// ---- Hooks of the class registry and of instance deletion ----

namespace {

void FreeClassMembersAndProperties(Class* cls) {
  cls->membersAndProperties.Free(FreeMemberEntry);
  cls->conversions.Free(FreePropertyStrings);
  cls->prop.Free();
  cls->members.Free();
  FreeClassProperties(cls->classProperties);
  cls->delayedCPValues.Free(FreeDelayedName);
  cls->selfWatchers.Free(nullptr);
}

void RelayoutProperties(Class* derived, Class* changed) {
  ClassType type = derived->type;
  if (type != normalClass && type != noHeadClass && type != structClass) return;
  for (Class* level = changed->base; level; level = level->base) {
    for (auto* entry = First<DataMember>(level->membersAndProperties); entry;
         entry = entry->next) {
      if (entry->isProperty && !IsPlaceholder(AsProperty(entry)))
        ReplacePlaceholderNamedLike(derived, AsProperty(entry));
    }
  }
  // The ids continue the base's, whatever the base gained since they were given.
  if (derived->base) {
    int shift = derived->base->memberID - derived->startMemberID;
    if (shift) ShiftMemberIds(derived, shift);
  }
}

void OfferClassProperties(Class* derived, Class* changed) {
  for (Class* level = changed->base; level; level = level->base) {
    for (sys::BTNode* node = level->classProperties.First(); node; node = node->Next())
      ApplyDelayedValues(derived, reinterpret_cast<ClassProperty*>(node));
  }
}

void FireDestructionWatchers(Instance* instance, Class* level) {
  if (!instance || !level || !level->destructionWatchOffset) return;
  sys::List* list = ListAt(instance, level->destructionWatchOffset);
  while (auto* watcher = First<Watcher>(*list)) {
    list->Remove(watcher);
    watcher->callback(watcher->object, instance);
    oSystem_Delete(watcher);
  }
}

}  // namespace

// ---- Modules, enumeration values, defines and global functions ----

namespace {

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
  if (!module || !name) return nullptr;
  NameSpace* top = ChooseNameSpace(module, declMode);
  if (declMode != staticAccess) return EnterQualifiers(top, name, key);
  if (!ShortName(name)) return nullptr;
  *key = name;
  return top;
}

// ---- Loading ----

bool IsRuntimeModuleName(const char* name) {
  return !strcmp(name, "ovrin") || !strcmp(name, "ovrinCOM");
}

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
  Class* moduleClass = load ? oSystem_FindClass(from, "Module") : nullptr;
  Module* module = static_cast<Module*>(oInstance_New(moduleClass));
  if (!module) {
    ReleaseLibrary(library);
    return nullptr;
  }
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

Module* CreateBuiltInModule(Module* from, const char* name) {
  return CreateModule(from, name, nullptr, LoadModule_ovrin, UnloadModule_ovrin);
}

char* LibraryFileName(const char* name) {
  char extension[sys::MAX_EXTENSION];
  bool hasExtension = *sys::GetExtension(name, extension);
  size_t length = strlen(name);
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
  auto load = reinterpret_cast<ModuleEntry>(GetProcAddress(library, "__ovrinDll_Load@4"));
  auto unload = reinterpret_cast<ModuleEntry>(GetProcAddress(library, "__ovrinDll_Unload@4"));
  if (!load) {
    FreeLibrary(library);
    return nullptr;
  }
  return CreateModule(from, name, library, load, unload);
}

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
  if (!companion) companion = CreateBuiltInModule(from, companionName);
  if (companion) RecordImport(from, companion, importAccess);
}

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
    fromLibrary = module != nullptr;
  }
  if (!module) return nullptr;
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
  Application* app = module->application;
  if (!app) return;
  DropImportsNaming(app, module);
  for (auto* other = static_cast<Module*>(app->allModules.first); other; other = other->next)
    DropImportsNaming(other, module);
}

// Last first, so that a module goes before the modules it was built on.
void ReleaseImports(Module* module) {
  while (auto* import = static_cast<SubModule*>(module->modules.last)) {
    Module* imported = import->module;
    module->modules.Delete(import);
    oInstance_DecRef(imported);
  }
}

// A normal class with live instances outlives its module; the last of its
// instances unregisters it.
void ReleaseClasses(Module* module) {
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
    if (define->nameSpace) DeleteLinkTo(&define->nameSpace->defines, define);
    oSystem_Delete(define->name);
    oSystem_Delete(define->value);
    module->defines.Delete(define);
  }
}

void ReleaseFunctions(Module* module) {
  while (auto* function = static_cast<GlobalFunction*>(module->functions.first)) {
    if (function->nameSpace) DeleteLinkTo(&function->nameSpace->functions, function);
    oSystem_Delete(function->name);
    oSystem_Delete(function->dataTypeString);
    module->functions.Delete(function);
  }
}

// A module refused by its load entry was never listed.
bool IsListed(const sys::List& modules, const Module* module) {
  return module->prev || module->next || modules.first == module;
}

// ---- Enumeration values ----

// The value table of an enumeration class, or null for any other class.
EnumClassData* EnumerationOf(Class* cls) {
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
  entry->data = reinterpret_cast<void*>(intptr_t(value));
  values->values.Add(entry);
  if (value > values->largest) values->largest = value;
}

// ---- Module lookup ----

HMODULE FindExecutableModule(const char* name) {
  if (HMODULE handle = GetModuleHandleA(name)) return handle;
  char withExtension[sys::MAX_LOCATION];
  size_t length = strlen(name);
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
  Module* module = FindLoaded(fromModule->application, name);
  if (!module) module = CreateModule(fromModule, name, nullptr, load, unload);
  if (!module) return nullptr;
  RecordImport(fromModule, module, importAccess);
  return module;
}

void oModule_Unload(Module* fromModule, Module* module) {
  if (!fromModule || !module) return;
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
  if (module == app)
    FreeNameSpace(&app->systemNameSpace);
  else if (app && IsListed(app->allModules, module))
    app->allModules.Remove(module);
  ReleaseLibrary(module->library);
  module->library = nullptr;
}

void ApplicationDestructor(void* instance) {
  Application* app = static_cast<Application*>(instance);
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
  EnumClassData* values = EnumerationOf(cls);
  return values ? values->largest + 1 : 0;
}

// ---- Defines and global functions ----

DefinedExpression* oSystem_RegisterDefine(const char* name, const char* value, Module* module,
                                          AccessMode declMode) {
  const char* key;
  NameSpace* nameSpace = EnterRegistrationName(module, name, declMode, &key);
  if (!nameSpace || FindLink(&nameSpace->defines, key)) return nullptr;
  DefinedExpression* define = NewRecord<DefinedExpression>();
  define->name = sys::CopyString(name);
  define->value = sys::CopyString(value);
  define->nameSpace = nameSpace;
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


// ---- Start-up ----

namespace {

// Every registration of the start-up goes into the system name space.
Class* RegisterSystemClass(Application* app, ClassType type, const char* name,
                           const char* baseName, int size, int sizeClass,
                           bool (*constructor)(void*) = nullptr,
                           void (*destructor)(void*) = nullptr) {
  return oSystem_RegisterClass(type, name, baseName, size, sizeClass, constructor, destructor, app,
                               baseSystemAccess, publicAccess);
}

void RegisterInstanceRoot(Application* app) {
  Class* root = RegisterSystemClass(app, normalClass, "ovrin::com::Instance", nullptr, 0, 0);
  root->type = systemClass;
  root->fixed = true;
  // The header belongs to no class's own data: its members take the ids
  // -3 to -1, so the first member of a class derived from it takes 0.
  root->offset = 0;
  root->memberOffset = 0;
  root->memberID = root->startMemberID = -3;
  AddDataMembers(root, {
      OVRIN_MEMBER(Instance, _vTbl, "int (**)()"),
      OVRIN_MEMBER(Instance, _class, "ovrin::com::Class"),
      OVRIN_MEMBER(Instance, _refCount, "int"),
  });
}

void RegisterEnumRoot(Application* app) {
  Class* root = RegisterSystemClass(app, normalClass, "enum", nullptr, 0, sizeof(EnumClassData));
  ClassProperty* enumSize = oClass_AddClassProperty(root, "enumSize", "int", nullptr, GetEnumSize);
  enumSize->constant = true;
  root->type = systemClass;
  ReplaceText(&root->dataTypeString, "int");
  RegisterSystemClass(app, normalClass, "struct", nullptr, 0, 0)->type = systemClass;
}

void RegisterBool(Application* app) {
  Class* boolean = RegisterSystemClass(app, enumClass, "bool", "int", sizeof(int32_t), 0);
  oEnum_AddFixedValue(boolean, "true", 1);
  oEnum_AddFixedValue(boolean, "false", 0);
}

void RegisterModuleClass(Application* app) {
  ClassRegistration module{RegisterSystemClass(app, normalClass, "ovrin::com::Module", nullptr,
                                               sizeof(Module) - sizeof(Instance), 0,
                                               ModuleConstructor, ModuleDestructor)};
  module.VirtualMethod("OnLoad", "bool()", nullptr, baseSystemAccess);
  module.VirtualMethod("OnUnload", "void()", nullptr, baseSystemAccess);
  module.Method("Load", "Module(char * name, AccessMode importAccess)", oModule_Load,
                baseSystemAccess);
  module.Method("Unload", "void(Module module)", oModule_Unload, baseSystemAccess);
  AddDataMembers(module.cls, {
      OVRIN_MEMBER(Module, application, "ovrin::com::Application"),
      OVRIN_MEMBER(Module, classes, "ovrin::sys::List"),
      OVRIN_MEMBER(Module, defines, "ovrin::sys::List"),
      OVRIN_MEMBER(Module, functions, "ovrin::sys::List"),
      OVRIN_MEMBER(Module, modules, "ovrin::sys::List"),
      OVRIN_MEMBER(Module, prev, "ovrin::com::Module"),
      OVRIN_MEMBER(Module, next, "ovrin::com::Module"),
      OVRIN_MEMBER(Module, name, "char *"),
      OVRIN_MEMBER(Module, library, "void *"),
      OVRIN_MEMBER(Module, Unload, "bool (*)(ovrin::com::Module module)"),
      OVRIN_MEMBER(Module, importType, "ovrin::com::ImportType"),
      OVRIN_MEMBER(Module, privateNameSpace, "ovrin::com::NameSpace"),
      OVRIN_MEMBER(Module, publicNameSpace, "ovrin::com::NameSpace"),
  });
  // The application object counts: it is a module not built by oInstance_New.
  module.cls->count = 1;
  module.cls->fixed = true;
}

void RegisterApplicationClass(Application* app) {
  ClassRegistration application{RegisterSystemClass(
      app, normalClass, "ovrin::com::Application", "Module", sizeof(Application) - sizeof(Module),
      0, nullptr, ApplicationDestructor)};
  application.VirtualMethod("Main", "void()", nullptr, baseSystemAccess);
  AddDataMembers(application.cls, {
      OVRIN_MEMBER(Application, argc, "int"),
      OVRIN_MEMBER(Application, argv, "char **"),
      OVRIN_MEMBER(Application, exitCode, "int"),
      OVRIN_MEMBER(Application, isGUIApp, "bool"),
      OVRIN_MEMBER(Application, allModules, "ovrin::sys::List"),
      OVRIN_MEMBER(Application, parsedCommand, "char *"),
      OVRIN_MEMBER(Application, systemNameSpace, "ovrin::com::NameSpace"),
  });
  application.cls->count = 1;
  application.cls->fixed = true;
}

// The C library as the system name space offers it. Several of these names
// are overloaded in C++, so each address is taken at the C signature.
using Math1 = double (*)(double);
using Math2 = double (*)(double, double);
using CharTest = int (*)(int);

const FunctionDecl libraryFunctions[] = {
    {"sin", "double sin(Angle number)", FunctionAddress<Math1>(sin)},
    {"sinh", "double sinh(Angle number)", FunctionAddress<Math1>(sinh)},
    {"cosh", "double cosh(Angle number)", FunctionAddress<Math1>(cosh)},
    {"tanh", "double tanh(Angle number)", FunctionAddress<Math1>(tanh)},
    {"sqrt", "double sqrt(double number)", FunctionAddress<Math1>(sqrt)},
    {"cos", "double cos(Angle number)", FunctionAddress<Math1>(cos)},
    {"tan", "double tan(Angle number)", FunctionAddress<Math1>(tan)},
    {"atan2", "Angle atan2(double y, double x)", FunctionAddress<Math2>(atan2)},
    {"asin", "Angle asin(double number)", FunctionAddress<Math1>(asin)},
    {"acos", "Angle acos(double number)", FunctionAddress<Math1>(acos)},
    {"atan", "Angle atan(double number)", FunctionAddress<Math1>(atan)},
    {"pow", "double pow(double number, double number2)", FunctionAddress<Math2>(pow)},
    {"fmod", "double fmod(double x, double y)", FunctionAddress<Math2>(fmod)},
    {"fabs", "double fabs(double number)", FunctionAddress<Math1>(fabs)},
    {"log", "double log(double number)", FunctionAddress<Math1>(log)},
    {"log10", "double log10(double number)", FunctionAddress<Math1>(log10)},
    {"ceil", "double ceil(double number)", FunctionAddress<Math1>(ceil)},
    {"floor", "double floor(double number)", FunctionAddress<Math1>(floor)},
    {"exp", "double exp(double number)", FunctionAddress<Math1>(exp)},
    {"qsort", "void qsort(void *, uint, uint, int (*)(void *, void *))", qsort},
    {"strtod", "double strtod(char*, char**)", strtod},
    {"strtol", "int strtol(char*, char**, int base)", strtol},
    {"system", "int system(const char*)", system},
    {"atoi", "int atoi(const char*)", atoi},
    {"atof", "double atof(const char*)", atof},
    {"tolower", "int tolower(int)", FunctionAddress<CharTest>(tolower)},
    {"toupper", "int toupper(int)", FunctionAddress<CharTest>(toupper)},
    {"isdigit", "bool isdigit(int)", FunctionAddress<CharTest>(isdigit)},
    {"memset", "void memset(void * area, byte value, uint count)", memset},
    {"getenv", "char * getenv(const char * name)", getenv},
    {"rename", "int rename(const char *oldpath, const char *newpath)", rename},
    {"strlen", "int strlen(const char *)", strlen},
    {"strcat", "char * strcat(char *, const char *)", strcat},
    {"strncat", "char * strncat(char *, const char *, int n)", strncat},
    {"strchr", "char * strchr(char *, int)", FunctionAddress<char* (*)(const char*, int)>(strchr)},
    {"strstr", "char * strstr(char *, const char *)",
     FunctionAddress<char* (*)(const char*, const char*)>(strstr)},
};

const FunctionDecl caseInsensitiveFunctions[] = {
    {"strcasecmp", "int strcasecmp(const char*, const char*)", strcasecmp},
    {"strncasecmp", "int strncasecmp(const char*, const char*, int n)", strncasecmp},
    {"strcmp", "int strcmp(const char*, const char*)", strcmp},
    {"strncmp", "int strncmp(const char*, const char*, int n)", strncmp},
    {"strlwr", "char * strlwr(char *)", strlwr},
    {"strupr", "char * strupr(char *)", strupr},
    {"strcpy", "char * strcpy(char *, const char *)", strcpy},
    {"strncpy", "char * strncpy(char *, const char *, int n)", strncpy},
    {"memcpy", "void * memcpy(void *, const void *, uint size)", memcpy},
    {"memmove", "void * memmove(void *, const void *, uint size)", memmove},
    {"sprintf", "int sprintf(char *, char *, ...)", sprintf},
    {"printf", "int printf(char *, ...)", printf},
    {"vsprintf", "int vsprintf(char *, const char *, __builtin_va_list)", vsprintf},
    {"puts", "int puts(char *)", puts},
    {"fputs", "int fputs(char *, void * stream)", fputs},
    {"isalnum", "int isalnum(int c)", FunctionAddress<CharTest>(isalnum)},
    {"isspace", "int isspace(int c)", FunctionAddress<CharTest>(isspace)},
    {"isalpha", "int isalpha(int c)", FunctionAddress<CharTest>(isalpha)},
    {"islower", "int islower(int c)", FunctionAddress<CharTest>(islower)},
    {"isupper", "int isupper(int c)", FunctionAddress<CharTest>(isupper)},
    {"isprint", "int isprint(int c)", FunctionAddress<CharTest>(isprint)},
    {"strtoul", "unsigned int strtoul(const char * nptr, char ** endptr, int base)", strtoul},
};

void RegisterLibraryFunctions(Application* app) {
  RegisterFunctions(app, libraryFunctions, baseSystemAccess);
  oSystem_RegisterDefine("fstrcmp", "strcmpi", app, baseSystemAccess);
  oSystem_RegisterDefine("strcmpi", "strcasecmp", app, baseSystemAccess);
  oSystem_RegisterDefine("strnicmp", "strncasecmp", app, baseSystemAccess);
  RegisterFunctions(app, caseInsensitiveFunctions, baseSystemAccess);
}

}  // namespace

void SetCommandLine(Application* app, const wchar_t* commandLine) {
  static_assert(sizeof(wchar_t) == sizeof(uint16), "the system's wide text is UTF-16");
  oSystem_Delete(app->parsedCommand);
  oSystem_Delete(app->argv);
  app->parsedCommand = UTF16toUTF8(reinterpret_cast<const uint16*>(commandLine));
  app->argv = static_cast<char**>(oSystem_New0(maxArguments * sizeof(char*)));
  app->argc = app->parsedCommand ? sys::Tokenize(app->parsedCommand, maxArguments, app->argv, false)
                                 : 0;
}

Application* __ovrin_COM_Initialize(bool guiApp, int, char*[]) {
  auto* app = static_cast<Application*>(oSystem_New0(sizeof(Application)));
  ModuleConstructor(app);
  InitNameSpace(&app->systemNameSpace);
  SetCommandLine(app, GetCommandLineW());
  app->application = app;
  app->allModules.offset = moduleListOffset;
  app->isGUIApp = guiApp;

  RegisterSystemClass(app, normalClass, "class", nullptr, 0, 0)->type = systemClass;
  RegisterInstanceRoot(app);
  InitializeDataTypes1(app);
  RegisterEnumRoot(app);
  InitializeDataTypes(app);
  RegisterBool(app);
  RegisterModuleClass(app);
  RegisterApplicationClass(app);
  RegisterLibraryFunctions(app);

  // Its table comes when the program evolves it into its own application class.
  app->_class = oSystem_FindClass(app, "Application");
  return app;
}

// ---- Designer hooks ----

namespace {

Class* class_DesignerBase;
DesignerBase* activeDesigner;

PropertyGlobals property_DesignerBase_classDesigner;
PropertyGlobals property_DesignerBase_objectClass;
PropertyGlobals property_DesignerBase_isDragging;

// DesignerBase's own data, wherever the window's data ends.
struct DesignerBaseData {
  Instance* classDesigner;
  char* objectClass;
  bool32 isDragging;
};

static_assert(sizeof(DesignerBaseData) == 12, "DesignerBase has 12 bytes of its own");

DesignerBaseData* DataOf(Instance* designer) {
  return reinterpret_cast<DesignerBaseData*>(reinterpret_cast<byte*>(designer) +
                                             class_DesignerBase->offset);
}

void SetClassDesigner(Instance* designer, Instance* value) {
  DataOf(designer)->classDesigner = value;
  FirePropertyWatchers(designer, property_DesignerBase_classDesigner);
}

Instance* GetClassDesigner(Instance* designer) { return DataOf(designer)->classDesigner; }

void SetObjectClass(Instance* designer, char* value) {
  DataOf(designer)->objectClass = value;
  FirePropertyWatchers(designer, property_DesignerBase_objectClass);
}

char* GetObjectClass(Instance* designer) { return DataOf(designer)->objectClass; }

void SetIsDragging(Instance* designer, bool32 value) {
  DataOf(designer)->isDragging = value;
  FirePropertyWatchers(designer, property_DesignerBase_isDragging);
}

bool32 GetIsDragging(Instance* designer) { return DataOf(designer)->isDragging; }

}  // namespace

Class* oClass_GetDesigner(Class* cls) {
  for (Class* k = cls; k; k = k->base)
    if (k->designerClass) return oSystem_FindClass(k->module, k->designerClass);
  return nullptr;
}

Class* oInstance_GetDesigner(Instance* instance) {
  return instance ? oClass_GetDesigner(instance->_class) : nullptr;
}

void SetActiveDesigner(DesignerBase* designer) { activeDesigner = designer; }

DesignerBase* GetActiveDesigner() { return activeDesigner; }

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

// ---- Registration of the runtime's own records ----

namespace {

// Registers one of the runtime's own records with its fields, in order.
template <typename T, size_t N>
Class* RegisterRecord(Module* module, ClassType type, const char* name,
                      const DataMemberDecl (&members)[N], AccessMode declMode = baseSystemAccess) {
  ClassRegistration record = DeclareRecord<T>(type, name, module, "", declMode);
  if (!record.cls) return nullptr;
  record.cls->fixed = true;
  AddDataMembers(record.cls, members);
  return record.cls;
}

void RegisterAccessModeEnumeration(Module* module) {
  DeclareEnum("ovrin::com::AccessMode",
              {{"defaultAccess", defaultAccess},
               {"publicAccess", publicAccess},
               {"privateAccess", privateAccess},
               {"staticAccess", staticAccess},
               {"baseSystemAccess", baseSystemAccess}},
              module, "", baseSystemAccess);
}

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

void RegisterTreeLinkRecord(Module* module) {
  RegisterRecord<BTNamedLink>(module, noHeadClass, "ovrin::com::BTNamedLink", {OVRIN_MEMBER(BTNamedLink, name, "char *"),
                  OVRIN_MEMBER(BTNamedLink, parent, "ovrin::com::BTNamedLink"),
                  OVRIN_MEMBER(BTNamedLink, left, "ovrin::com::BTNamedLink"),
                  OVRIN_MEMBER(BTNamedLink, right, "ovrin::com::BTNamedLink"),
                  OVRIN_MEMBER(BTNamedLink, depth, "int"),
                  OVRIN_MEMBER(BTNamedLink, data, "void *")});
}

void RegisterSubModuleRecord(Module* module) {
  RegisterRecord<SubModule>(module, noHeadClass, "ovrin::com::SubModule", {OVRIN_MEMBER(SubModule, prev, "ovrin::com::SubModule"),
                  OVRIN_MEMBER(SubModule, next, "ovrin::com::SubModule"),
                  OVRIN_MEMBER(SubModule, module, "ovrin::com::Module"),
                  OVRIN_MEMBER(SubModule, importMode, "ovrin::com::AccessMode")});
}

// Classes are values too: they print as their name and travel as their full name.
void RegisterClassValueOperations(Class* cls) {
  ClassRegistration record{cls};
  record.Override("OnGetString", Class_OnGetString);
  record.Override("OnGetDataFromString", Class_OnGetDataFromString);
  record.Override("OnFree", Class_OnFree);
  record.Override("OnSerialize", Class_OnSerialize);
  record.Override("OnUnserialize", Class_OnUnserialize);
  AddProperties(cls, {{nullptr, "char *", Class_FromName, Class_GetName, nullptr}});
}

void RegisterClassRecord(Module* module) {
  Class* cls = RegisterRecord<Class>(
      module, noHeadClass, "ovrin::com::Class", {OVRIN_MEMBER(Class, prev, "ovrin::com::Class"),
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
  if (!cls) return;
  // Classes are values that print as their name, never by their fields.
  cls->noExpansion = true;
  RegisterClassValueOperations(cls);
}

void RegisterMethodRecord(Module* module) {
  RegisterRecord<Method>(
      module, noHeadClass, "ovrin::com::Method", {OVRIN_MEMBER(Method, name, "char *"),
       OVRIN_MEMBER(Method, parent, "ovrin::com::Method"),
       OVRIN_MEMBER(Method, left, "ovrin::com::Method"),
       OVRIN_MEMBER(Method, right, "ovrin::com::Method"),
       OVRIN_MEMBER(Method, depth, "int"),
       OVRIN_MEMBER(Method, function, "int (*)()"), OVRIN_MEMBER(Method, vid, "int"),
       OVRIN_MEMBER(Method, type, "ovrin::com::MethodType"),
       OVRIN_MEMBER(Method, _class, "ovrin::com::Class"),
       OVRIN_MEMBER(Method, symbol, "void *"),
       OVRIN_MEMBER(Method, dataTypeString, "char *"),
       OVRIN_MEMBER(Method, dataType, "void *"),
       OVRIN_MEMBER(Method, memberAccess, "ovrin::com::AccessMode")});
}

void RegisterNameSpaceRecord(Module* module) {
  RegisterRecord<NameSpace>(module, structClass, "ovrin::com::NameSpace", {OVRIN_MEMBER(NameSpace, name, "char *"),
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

void RegisterDefineAndFunctionRecords(Module* module) {
  RegisterRecord<DefinedExpression>(module, noHeadClass, "ovrin::com::DefinedExpression", {OVRIN_MEMBER(DefinedExpression, prev, "ovrin::com::DefinedExpression"),
                  OVRIN_MEMBER(DefinedExpression, next, "ovrin::com::DefinedExpression"),
                  OVRIN_MEMBER(DefinedExpression, name, "char *"),
                  OVRIN_MEMBER(DefinedExpression, value, "char *"),
                  OVRIN_MEMBER(DefinedExpression, nameSpace, "ovrin::com::NameSpace *")});
  RegisterRecord<GlobalFunction>(module, noHeadClass, "ovrin::com::GlobalFunction", {OVRIN_MEMBER(GlobalFunction, prev, "ovrin::com::GlobalFunction"),
                  OVRIN_MEMBER(GlobalFunction, next, "ovrin::com::GlobalFunction"),
                  OVRIN_MEMBER(GlobalFunction, name, "char *"),
                  OVRIN_MEMBER(GlobalFunction, function, "void *"),
                  OVRIN_MEMBER(GlobalFunction, module, "ovrin::com::Module"),
                  OVRIN_MEMBER(GlobalFunction, nameSpace, "ovrin::com::NameSpace *"),
                  OVRIN_MEMBER(GlobalFunction, dataTypeString, "char *"),
                  OVRIN_MEMBER(GlobalFunction, dataType, "void *"),
                  OVRIN_MEMBER(GlobalFunction, symbol, "void *")});
  RegisterRecord<EnumClassData>(module, structClass, "ovrin::com::EnumClassData", {OVRIN_MEMBER(EnumClassData, values, "ovrin::sys::List"),
                  OVRIN_MEMBER(EnumClassData, largest, "int")});
}

void RegisterAllocatorRecords(Module* module) {
  RegisterRecord<MemBlock>(module, noHeadClass, "ovrin::com::MemBlock", {OVRIN_MEMBER(MemBlock, prev, "ovrin::com::MemBlock"),
                  OVRIN_MEMBER(MemBlock, next, "ovrin::com::MemBlock"),
                  OVRIN_MEMBER(MemBlock, part, "ovrin::com::MemPart"),
                  OVRIN_MEMBER(MemBlock, size, "uint")});
  RegisterRecord<MemPart>(
      module, noHeadClass, "ovrin::com::MemPart", {OVRIN_MEMBER(MemPart, memory, "void *"),
       OVRIN_MEMBER(MemPart, blocksUsed, "int"), OVRIN_MEMBER(MemPart, size, "int"),
       OVRIN_MEMBER(MemPart, pool, "ovrin::com::BlockPool")},
      privateAccess);
  ClassRegistration pool{RegisterRecord<BlockPool>(
      module, noHeadClass, "ovrin::com::BlockPool", {OVRIN_MEMBER(BlockPool, first, "ovrin::com::MemBlock"),
       OVRIN_MEMBER(BlockPool, last, "ovrin::com::MemBlock"),
       OVRIN_MEMBER(BlockPool, free, "ovrin::com::MemBlock"),
       OVRIN_MEMBER(BlockPool, blockSize, "uint"),
       OVRIN_MEMBER(BlockPool, blockSpace, "uint"),
       OVRIN_MEMBER(BlockPool, numParts, "int"),
       OVRIN_MEMBER(BlockPool, numBlocks, "int"),
       OVRIN_MEMBER(BlockPool, totalSize, "uint"),
       OVRIN_MEMBER(BlockPool, usedSpace, "uint")},
      privateAccess)};
  pool.Method("Expand", "bool Expand(unsigned int numBlocks)",
              MethodThunk<&BlockPool::Expand>::Call);
  pool.Method("Add", "ovrin::com::MemBlock Add()", MethodThunk<&BlockPool::Add>::Call);
  pool.Method("Remove", "void Remove(ovrin::com::MemBlock block)",
              MethodThunk<&BlockPool::Remove>::Call);
}


void RegisterPropertyRecord(Module* module) {
  RegisterRecord<Property>(module, noHeadClass, "ovrin::com::Property", {OVRIN_MEMBER(Property, prev, "ovrin::com::Property"),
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

void RegisterSelfWatcherRecord(Module* module) {
  RegisterRecord<SelfWatcher>(module, noHeadClass, "ovrin::com::SelfWatcher", {OVRIN_MEMBER(SelfWatcher, prev, "ovrin::com::SelfWatcher"),
                  OVRIN_MEMBER(SelfWatcher, next, "ovrin::com::SelfWatcher"),
                  OVRIN_MEMBER(SelfWatcher, callback, "void (*)(void *)"),
                  OVRIN_MEMBER(SelfWatcher, property, "ovrin::com::Property")});
}

void RegisterDataValueRecord(Module* module) {
  ClassRegistration record =
      DeclareRecord<DataValue>(structClass, "ovrin::com::DataValue", module, "", baseSystemAccess);
  // A second module of the application gets the record back with its union:
  // an anonymous member would not be recognised as already there.
  if (!record.cls || record.cls->membersAndProperties.first) return;
  record.cls->fixed = true;
  struct Alternative {
    const char* name;
    const char* type;
    int size;
  };
  DataMember* value = oMember_New(unionMember, publicAccess);
  for (Alternative alternative :
       {Alternative{"c", "char", 1}, Alternative{"uc", "byte", 1}, Alternative{"s", "short", 2},
        Alternative{"us", "uint16", 2}, Alternative{"i", "int", 4}, Alternative{"ui", "uint", 4},
        Alternative{"p", "void *", 4}, Alternative{"f", "float", 4},
        Alternative{"d", "double", 8}, Alternative{"i64", "int64", 8},
        Alternative{"ui64", "uint64", 8}})
    oMember_AddDataMember(value, alternative.name, alternative.type, alternative.size,
                          alternative.size, publicAccess);
  oClass_AddMember(record.cls, value);
}

void RegisterDataMemberRecords(Module* module) {
  RegisterRecord<DataMember>(module, noHeadClass, "ovrin::com::DataMember", {OVRIN_MEMBER(DataMember, prev, "ovrin::com::DataMember"),
                  OVRIN_MEMBER(DataMember, next, "ovrin::com::DataMember"),
                  OVRIN_MEMBER(DataMember, name, "char *"),
                  OVRIN_MEMBER(DataMember, isProperty, "bool"),
                  OVRIN_MEMBER(DataMember, memberAccess, "ovrin::com::AccessMode"),
                  OVRIN_MEMBER(DataMember, id, "int"),
                  OVRIN_MEMBER(DataMember, _class, "ovrin::com::Class"),
                  OVRIN_MEMBER(DataMember, dataTypeString, "char *"),
                  OVRIN_MEMBER(DataMember, dataTypeClass, "ovrin::com::Class"),
                  OVRIN_MEMBER(DataMember, dataType, "void *"),
                  OVRIN_MEMBER(DataMember, type, "ovrin::com::DataMemberType"),
                  OVRIN_MEMBER(DataMember, offset, "int"),
                  OVRIN_MEMBER(DataMember, memberID, "int"),
                  OVRIN_MEMBER(DataMember, members, "ovrin::sys::List"),
                  OVRIN_MEMBER(DataMember, membersAlpha, "ovrin::sys::BinaryTree"),
                  OVRIN_MEMBER(DataMember, memberOffset, "int"),
                  OVRIN_MEMBER(DataMember, structAlignment, "int")});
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

void RegisterWatcherRecord(Module* module) {
  RegisterRecord<Watcher>(module, noHeadClass, "ovrin::com::Watcher", {OVRIN_MEMBER(Watcher, prev, "ovrin::com::Watcher"),
                  OVRIN_MEMBER(Watcher, next, "ovrin::com::Watcher"),
                  OVRIN_MEMBER(Watcher, callback, "void (*)(void *, void *)"),
                  OVRIN_MEMBER(Watcher, object, "void *")});
}

const FunctionDecl memoryFunctions[] = {
    {"ovrin::com::MemoryGuard_PushLoc",
     "dllexport void ovrin::com::MemoryGuard_PushLoc(char * loc)", MemoryGuard_PushLoc},
    {"ovrin::com::MemoryGuard_PopLoc", "dllexport void ovrin::com::MemoryGuard_PopLoc(void)",
     MemoryGuard_PopLoc},
    {"ovrin::com::log2i", "uint ovrin::com::log2i(uint number)", log2i},
    {"ovrin::com::pow2i", "uint ovrin::com::pow2i(uint number)", pow2i},
};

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

const FunctionDecl moduleFunctions[] = {
    {"ovrin::com::oModule_Load",
     "dllexport ovrin::com::Module ovrin::com::oModule_Load(ovrin::com::Module fromModule, char * "
     "name, ovrin::com::AccessMode importAccess)", oModule_Load},
    {"ovrin::com::oModule_LoadStrict",
     "dllexport ovrin::com::Module ovrin::com::oModule_LoadStrict(ovrin::com::Module fromModule, "
     "char * name, ovrin::com::AccessMode importAccess)", oModule_LoadStrict},
    {"ovrin::com::oModule_LoadStatic",
     "dllexport ovrin::com::Module ovrin::com::oModule_LoadStatic(ovrin::com::Module fromModule, "
     "char * name, ovrin::com::AccessMode importAccess, bool( *)(ovrin::com::Module module), "
     "bool( *)(ovrin::com::Module module))", oModule_LoadStatic},
    {"ovrin::com::oModule_Unload",
     "dllexport void ovrin::com::oModule_Unload(ovrin::com::Module fromModule, ovrin::com::Module "
     "module)", oModule_Unload},
    {"ovrin::com::oEnum_AddFixedValue",
     "dllexport void ovrin::com::oEnum_AddFixedValue(ovrin::com::Class _class, char * name, int "
     "value)", oEnum_AddFixedValue},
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
     "module, char * name)", oSystem_FindDefine},
    {"ovrin::com::oSystem_FindFunction",
     "dllexport ovrin::com::GlobalFunction ovrin::com::oSystem_FindFunction(ovrin::com::Module "
     "module, char * name)", oSystem_FindFunction},
};

const FunctionDecl defaultFunction[] = {
    {"ovrin::com::DefaultFunction", "bool ovrin::com::DefaultFunction(void)", DefaultFunction},
};

const FunctionDecl startUpFunctions[] = {
    {"ovrin::com::LocateModule", "bool ovrin::com::LocateModule(char * name, char * fileName)",
     LocateModule},
    {"ovrin::com::__ovrin_COM_Initialize",
     "dllexport ovrin::com::Application ovrin::com::__ovrin_COM_Initialize(bool guiApp, int argc, "
     "char * argv[])", __ovrin_COM_Initialize},
};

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

struct SlotDecl {
  const char* name;
  const char* declaration;
};

// None of the designer slots has a body: each returns true until a designer overrides it.
template <size_t N>
void AddBodilessSlots(ClassRegistration designer, const SlotDecl (&slots)[N]) {
  for (const SlotDecl& slot : slots)
    designer.VirtualMethod(slot.name, slot.declaration, nullptr, baseSystemAccess);
}

void RegisterDesignerBase(Module* module) {
  ClassRegistration designer =
      declaration_detail::Declare(&class_DesignerBase, normalClass, "ovrin::com::DesignerBase",
                                  "ovrin::gui::Window", sizeof(DesignerBaseData), 0, nullptr,
                                  nullptr, module, baseSystemAccess);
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
  AddProperties(designer.cls, {
      {"classDesigner", "ovrin::com::ClassDesignerBase", SetClassDesigner, GetClassDesigner,
       &property_DesignerBase_classDesigner},
      {"objectClass", "char *", SetObjectClass, GetObjectClass,
       &property_DesignerBase_objectClass},
      {"isDragging", "bool", SetIsDragging, GetIsDragging, &property_DesignerBase_isDragging},
  });
}

void RegisterClassDesignerBase(Module* module) {
  ClassRegistration designer =
      DeclareInterface(nullptr, "ovrin::com::ClassDesignerBase", "ovrin::gui::Window", module,
                       baseSystemAccess);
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

void RegisterFunctionsOfThisFile(Module* module) {
  RegisterFunctions(module, memoryFunctions, baseSystemAccess);
  RegisterFunctions(module, allocatorLayers, privateAccess);
  RegisterFunctions(module, runtimeFunctions, baseSystemAccess);
  RegisterFunctions(module, moduleFunctions, baseSystemAccess);
  RegisterFunctions(module, defaultFunction, privateAccess);
  RegisterFunctions(module, startUpFunctions, baseSystemAccess);
}

void RegisterDesignerHooks(Module* module) {
  RegisterObjectInfoRecord(module);
  RegisterDesignerBase(module);
  RegisterClassDesignerBase(module);
  RegisterFunctions(module, designerFunctions, baseSystemAccess);
}

}  // namespace

}  // namespace ovrin::com

// In the order the runtime's records are registered.
void RegisterModule_instance(ovrin::com::Module* module) {
  using namespace ovrin::com;
  oSystem_RegisterDefine("ovrin::com::null", "((void *)0)", module, baseSystemAccess);
  DeclareRecord<ovrin::uint>(unitClass, "ovrin::com::unichar", module, "uint", baseSystemAccess);
  RegisterPropertyRecord(module);
  RegisterTreeLinkRecord(module);
  RegisterSelfWatcherRecord(module);
  RegisterAccessModeEnumeration(module);
  RegisterSubModuleRecord(module);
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
  RegisterFunctionsOfThisFile(module);
  RegisterDesignerHooks(module);
}

void UnregisterModule_instance(ovrin::com::Module* module) {
  using namespace ovrin::com;
  PropertyGlobals* const designerProperties[] = {&property_DesignerBase_classDesigner,
                                                 &property_DesignerBase_objectClass,
                                                 &property_DesignerBase_isDragging};
  ForgetProperties(designerProperties);
  if (module != runtimeModule) return;
  class_DesignerBase = nullptr;
  for (PropertyGlobals* property : designerProperties) property->program = nullptr;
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
  if (ownModule) CollectImports();
#define OVRIN_REGISTER(name) RegisterModule_##name(module);
  OVRIN_RUNTIME_FILES(OVRIN_REGISTER)
#undef OVRIN_REGISTER
  if (!ownModule) return true;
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
#define OVRIN_UNREGISTER(name) UnregisterModule_##name(module);
  OVRIN_RUNTIME_FILES(OVRIN_UNREGISTER)
#undef OVRIN_UNREGISTER
  if (ownModule) runtimeModule = nullptr;
  return true;
}

}  // namespace ovrin::com
