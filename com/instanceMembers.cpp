// Data members, bit members and properties of classes, the class properties
// of classes themselves, and the watchers that observe properties and the
// destruction of instances: the entries of a class's membersAndProperties,
// their lookups and walks, and the registration tables of members and
// properties. A helper file of com/instance.cpp.
#include <cstring>

#include "com/instancePrivate.h"
#include "sys/String.h"

namespace ovrin::com {

// ---- Entries of membersAndProperties ----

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

// ---- Member iteration ----

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

// ---- Class properties ----

namespace {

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

}  // namespace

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

namespace {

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
    if (property) {
      property->category = const_cast<char*>(decl.category);
      property->IsSet = decl.isSet;
    }
    // A system class that another module of the application registers again
    // comes back with its properties: the globals keep the records they hold.
    if (!decl.globals || !property) continue;
    if (ofProgram)
      decl.globals->program = property;
    else
      decl.globals->other = property;
  }
}

void ForgetProperties(Module* module, PropertyGlobals* const* globals, int count) {
  bool ofProgram = BelongsToProgram(module);
  for (int i = 0; i < count; i++) {
    globals[i]->other = nullptr;
    if (ofProgram) globals[i]->program = nullptr;
  }
}

void ForgetProperties(Module* module, const PropertyDecl* properties, int count) {
  for (int i = 0; i < count; i++)
    if (properties[i].globals) ForgetProperties(module, &properties[i].globals, 1);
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

// ---- Hooks of the class registry and of instance deletion ----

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

}  // namespace ovrin::com
