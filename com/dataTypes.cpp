// The ten operations of every type: their slots on the root type, the
// generic bodies that walk a type's registered members, the built-in scalar
// and string types, and the channels values travel through.
#include "com/dataTypes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "com/instancePrivate.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/String.h"
#include "sys/unicode.h"

namespace ovrin::com {

Class* class_IOChannel = nullptr;
Class* class_SerialBuffer = nullptr;

namespace {

// ---- Slots ----

// The root type's slots never move: "class" has no base to push them along.
// They are taken from the registration all the same, so that there is one
// source for them.
#define OVRIN_DEFINE_DATA_TYPE_SLOT(name, declaration, ...) \
  VirtualSlot<__VA_ARGS__> dataType_##name;
OVRIN_DATA_TYPE_SLOTS(OVRIN_DEFINE_DATA_TYPE_SLOT)
#undef OVRIN_DEFINE_DATA_TYPE_SLOT

VirtualSlot<uint(IOChannel*, const void*, uint)> ioChannel_WriteData;
VirtualSlot<uint(IOChannel*, void*, uint)> ioChannel_ReadData;

// Anonymous structs and unions nest no deeper than this in any registered type.
constexpr int maxSubMembers = 64;

// ---- Small helpers ----

bool IsRecord(const Class* type) {
  return type->type == normalClass || type->type == noHeadClass || type->type == structClass;
}

// Normal and no-head values travel as the object pointer, all others by address.
bool PassesObject(const Class* type) {
  return type->type == normalClass || type->type == noHeadClass;
}

// "char *" is written from the string itself, not from the address of its variable.
bool IsCharPointer(const Class* type) { return type->name && !strcmp(type->name, "char *"); }

int NullOrder(const void* a, const void* b) {
  if (!a && b) return 1;
  if (a && !b) return -1;
  return 0;
}

template <typename T>
int Order(T a, T b) {
  if (a > b) return 1;
  if (a < b) return -1;
  return 0;
}

bool AllZero(const void* data, int size) {
  const byte* bytes = static_cast<const byte*>(data);
  for (int i = 0; i < size; i++)
    if (bytes[i]) return false;
  return true;
}

// The class a unit, bit or enumeration class stands for, named by its data type text.
Class* UnderlyingType(Class* type) {
  if (!type->module || !type->dataTypeString) return nullptr;
  Class* underlying = oSystem_FindClass(type->module, type->dataTypeString);
  return underlying == type ? nullptr : underlying;
}

// How a property's getter returns and its setter takes its value.
enum class Passing { word, single, twoWords };

Passing PassingOf(Class* type) {
  while (type && type->type == unitClass) type = UnderlyingType(type);
  if (!type || !type->name) return Passing::word;
  if (!strcmp(type->name, "float")) return Passing::single;
  if (!strcmp(type->name, "double")) return Passing::twoWords;
  return Passing::word;
}

// ---- Members ----

bool IsAnonymousMember(const DataMember* entry) {
  return !entry->isProperty && !entry->name &&
         (entry->type == structMember || entry->type == unionMember);
}

Property* AsProperty(DataMember* entry) { return reinterpret_cast<Property*>(entry); }

// A bit member keeps its width where a data member keeps its offset.
int OffsetOf(const DataMember* member) {
  return member->_class && member->_class->type == bitClass ? 0 : member->offset;
}

Class* FindTypeFor(Class* owner, const char* typeText) {
  if (!owner || !owner->module || !typeText) return nullptr;
  return oSystem_FindClass(owner->module, typeText);
}

// Resolved once and kept in the member.
Class* MemberType(DataMember* member) {
  if (!member->dataTypeClass)
    member->dataTypeClass = FindTypeFor(member->_class, member->dataTypeString);
  return member->dataTypeClass;
}

Class* MemberTypeOrInt(DataMember* member) {
  if (Class* type = MemberType(member)) return type;
  return FindTypeFor(member->_class, "int");
}

Class* PropertyType(Property* property) {
  if (!property->dataTypeClass)
    property->dataTypeClass = FindTypeFor(property->_class, property->dataTypeString);
  return property->dataTypeClass;
}

byte* At(const void* base, int offset) {
  return const_cast<byte*>(static_cast<const byte*>(base)) + offset;
}

// What a member's type receives as the value stored at `address`.
const void* ValueAt(Class* type, const void* address) {
  return PassesObject(type) ? *static_cast<void* const*>(address) : address;
}

const void* WrittenValueAt(Class* type, const void* address) {
  return PassesObject(type) || IsCharPointer(type) ? *static_cast<void* const*>(address) : address;
}

// A property read as its getter returns it.
DataValue ReadProperty(Property* property, Class* type, const void* object) {
  DataValue value{};
  void* self = const_cast<void*>(object);
  switch (PassingOf(type)) {
    case Passing::single: value.f = GetProperty<float>(property, self); break;
    case Passing::twoWords: value.d = GetProperty<double>(property, self); break;
    case Passing::word: value.i = GetProperty<int>(property, self); break;
  }
  return value;
}

void WriteProperty(Property* property, Class* type, void* object, const DataValue& value) {
  switch (PassingOf(type)) {
    case Passing::single: SetProperty<float>(property, object, value.f); break;
    case Passing::twoWords: SetProperty<double>(property, object, value.d); break;
    case Passing::word: SetProperty<int>(property, object, value.i); break;
  }
}

bool IsReadableProperty(const Property* property) {
  return !property->conversion && property->Get && property->dataTypeString;
}

// The integer holding a bit class's fields.
int BitWordSize(const Class* type) {
  if (type->size <= 0) return 4;
  return type->size < 8 ? type->size : 8;
}

uint64 ReadBits(const void* address, const Class* type) {
  uint64 word = 0;
  memcpy(&word, address, BitWordSize(type));
  return word;
}

void WriteBits(void* address, const Class* type, uint64 word) {
  memcpy(address, &word, BitWordSize(type));
}

Class* RootMostRecordClass(Class* type) {
  while (type->base && type->base->type != systemClass) type = type->base;
  return type;
}

template <typename Visit>
void ForEachEntry(Class* cls, Visit visit) {
  for (auto* entry = static_cast<DataMember*>(cls->membersAndProperties.first); entry;
       entry = entry->next)
    visit(entry);
}

// The levels of a record's chain, from the root-most one that is not a
// system class down to the record's own class.
template <typename Visit>
void ForEachLevelFromRoot(Class* cls, Visit visit) {
  if (!cls || cls->type == systemClass) return;
  ForEachLevelFromRoot(cls->base, visit);
  visit(cls);
}

// ---- Text output bounded by the buffer ----

struct TextOut {
  char* text;
  int capacity;
  int length;

  TextOut(char* buffer, int size) : text(buffer), capacity(size), length(0) { text[0] = 0; }

  void Add(char ch) {
    if (length < capacity - 1) text[length++] = ch;
    text[length] = 0;
  }
  void Add(const char* chars) {
    while (*chars) Add(*chars++);
  }
  void AddEscaped(const char* chars) {
    for (; *chars; chars++) {
      if (*chars == '"' || *chars == '\\') Add('\\');
      Add(*chars);
    }
  }
};

}  // namespace

// ---- Typed slot calls ----

void DataType::OnDisplay(void* value, gfx::Surface* surface, int x, int y, int width,
                         void* fieldData, int alignment, uint displayFlags) const {
  dataType_OnDisplay.OfClass(type, type, value, surface, x, y, width, fieldData, alignment,
                             displayFlags);
}

int DataType::OnCompare(const void* a, const void* b) const {
  return dataType_OnCompare.OfClass(type, type, a, b);
}

void DataType::OnCopy(void* destination, const void* source) const {
  dataType_OnCopy.OfClass(type, type, destination, source);
}

void DataType::OnFree(void* value) const { dataType_OnFree.OfClass(type, type, value); }

char* DataType::OnGetString(const void* value, char* tempString, void* fieldData,
                            bool32* needClass) const {
  return dataType_OnGetString.OfClass(type, type, value, tempString, fieldData, needClass);
}

bool DataType::OnGetDataFromString(void* address, const char* string) const {
  return dataType_OnGetDataFromString.OfClass(type, type, address, string);
}

gui::Window* DataType::OnEdit(void* value, gui::controls::DataBox* dataBox,
                              gui::controls::DataBox* obsolete, int x, int y, int w, int h,
                              void* userData) const {
  return dataType_OnEdit.OfClass(type, type, value, dataBox, obsolete, x, y, w, h, userData);
}

void DataType::OnSerialize(const void* value, IOChannel* channel) const {
  dataType_OnSerialize.OfClass(type, type, value, channel);
}

void DataType::OnUnserialize(void* address, IOChannel* channel) const {
  dataType_OnUnserialize.OfClass(type, type, address, channel);
}

bool DataType::OnSaveEdit(void* address, gui::Window* window, void* object) const {
  return dataType_OnSaveEdit.OfClass(type, type, address, window, object);
}

namespace {

// ---- Generic comparison ----

int CompareNested(DataMember* aggregate, const byte* a, const byte* b) {
  for (auto* member = static_cast<DataMember*>(aggregate->members.first); member;
       member = member->next) {
    int order;
    if (IsAnonymousMember(member)) {
      order = CompareNested(member, a + member->offset, b + member->offset);
    } else {
      Class* type = MemberTypeOrInt(member);
      if (!type) continue;
      order = DataType{type}.OnCompare(ValueAt(type, a + member->offset),
                                       ValueAt(type, b + member->offset));
    }
    if (order) return order;
  }
  return 0;
}

// Through the getters, for properties of plain-value types only.
int CompareProperty(Property* property, const void* a, const void* b) {
  if (!IsReadableProperty(property)) return 0;
  Class* type = PropertyType(property);
  if (!type || IsRecord(type)) return 0;
  DataValue valueA = ReadProperty(property, type, a);
  DataValue valueB = ReadProperty(property, type, b);
  return DataType{type}.OnCompare(&valueA, &valueB);
}

int CompareEntry(Class* level, DataMember* entry, const void* a, const void* b) {
  if (entry->isProperty) return CompareProperty(AsProperty(entry), a, b);
  const byte* dataA = At(a, level->offset);
  const byte* dataB = At(b, level->offset);
  if (IsAnonymousMember(entry))
    return CompareNested(entry, dataA + entry->offset, dataB + entry->offset);
  Class* type = MemberType(entry);
  if (!type) return 0;
  return DataType{type}.OnCompare(ValueAt(type, dataA + entry->offset),
                                  ValueAt(type, dataB + entry->offset));
}

int CompareRecords(Class* type, const void* a, const void* b) {
  if (!a || !b) return NullOrder(a, b);
  if (type->noExpansion)
    return Order(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b));
  for (Class* level = type; level && level->type != systemClass; level = level->base) {
    for (auto* entry = static_cast<DataMember*>(level->membersAndProperties.first); entry;
         entry = entry->next) {
      if (int order = CompareEntry(level, entry, a, b)) return order;
    }
  }
  return 0;
}

// Types without an operation of their own hold one integer; one or two
// bytes wide (uint16) are compared as wide as they are.
uint ReadWord(const void* address, const Class* type) {
  uint word = 0;
  int width = type->size == 1 || type->size == 2 ? type->size : 4;
  memcpy(&word, address, width);
  return word;
}

int Generic_OnCompare(Class* type, const void* a, const void* b) {
  if (IsRecord(type)) return CompareRecords(type, a, b);
  if (type->type == unitClass) {
    Class* underlying = UnderlyingType(type);
    return underlying ? DataType{underlying}.OnCompare(a, b) : 0;
  }
  if (!a || !b) return NullOrder(a, b);
  return Order(ReadWord(a, type), ReadWord(b, type));
}

// ---- Generic copy and free ----

// Enumeration and bit values arrive as the value itself; a one- or two-byte
// one (the 16-bit colours) must not spill into what lies after it.
void CopyWord(Class* type, void* destination, const void* source) {
  int width = type->size > 0 && type->size < int(sizeof source) ? type->size : int(sizeof source);
  memcpy(destination, &source, width);
}

void Generic_OnCopy(Class* type, void* destination, const void* source) {
  if (!destination) return;
  ClassType kind = type->type;
  if (kind == enumClass || kind == bitClass) {
    CopyWord(type, destination, source);
  } else if (kind == normalClass || kind == noHeadClass || !type->size) {
    *static_cast<const void**>(destination) = source;
  } else if (source) {
    memcpy(destination, source, type->size);
  } else {
    memset(destination, 0, type->size);
  }
}

void Generic_OnFree(Class* type, void* value) {
  if (!value) return;
  if (type->type == normalClass) {
    oInstance_Delete(static_cast<Instance*>(value));
  } else if (type->type == noHeadClass) {
    for (Class* level = type; level && level->type == noHeadClass; level = level->base)
      if (level->Destructor) level->Destructor(value);
    oSystem_Delete(value);
  }
}

// ---- Records that point at their own type ----

// Records hold pointers to records of their own type (list links, tree
// parents, module chains). Following them would write a whole list, or a
// circle without end, and reading them would never stop, since every record
// read makes new ones. So a pointer member whose type is already being
// written, read or parsed further up is not written, reads as null and
// parses only from braces, and records nest no deeper than a serialised tree.
constexpr int maxRecordNesting = 64;

// What is being walked further up on this thread: record types, or the
// instances being printed.
template <typename Item>
struct WalkChain {
  Item items[maxRecordNesting];
  int depth = 0;

  bool Holds(Item item) const {
    for (int i = 0; i < depth; i++)
      if (items[i] == item) return true;
    return false;
  }
};

// Puts an item on a chain for as long as it lives; the caller has checked
// that the chain has room.
template <typename Item>
class OnChain {
 public:
  OnChain(WalkChain<Item>* chain, Item item) : chain_(chain) { chain->items[chain->depth++] = item; }
  ~OnChain() { chain_->depth--; }
  OnChain(const OnChain&) = delete;
  OnChain& operator=(const OnChain&) = delete;

 private:
  WalkChain<Item>* chain_;
};

thread_local WalkChain<const Class*> recordChain;

bool TravelsAsNothing(Class* memberType) {
  return PassesObject(memberType) && recordChain.Holds(memberType);
}

// Instances also point at each other in circles (a ring list, a child and
// its parent): printing follows the pointers, so a value already being
// printed further up prints as nothing, and printing nests no deeper than
// records travel.
thread_local WalkChain<const void*> printChain;

// A null value is a struct's, which is never told apart.
bool PrintsAsNothing(const void* value) {
  return printChain.depth >= maxRecordNesting || (value && printChain.Holds(value));
}

// ---- Generic text form ----

// Buffers of one member's text: its own and the one its type writes into.
struct MemberTextBuffers {
  char text[dataStringSize];
  char typeText[dataStringSize];
};

// Text of a value that a type may wrap when it does not name itself.
void AddWrapped(TextOut* out, const char* text, bool wrap, const char* open) {
  if (wrap) out->Add(open);
  out->Add(text);
  if (wrap) out->Add(" }");
}

bool BitMemberText(BitMember* member, Class* level, const void* value, MemberTextBuffers* buffers) {
  uint64 bits = (ReadBits(value, level) & member->mask) >> member->pos;
  if (!bits) return false;
  Class* type = MemberTypeOrInt(reinterpret_cast<DataMember*>(member));
  if (!type) return false;
  DataValue field{};
  field.ui64 = bits;
  bool32 needClass = true;
  char* text = DataType{type}.OnGetString(&field, buffers->typeText, nullptr, &needClass);
  if (!text) return false;
  bool wrap = needClass && type->type != systemClass && type->type != enumClass &&
              type->type != unitClass;
  TextOut out(buffers->text, dataStringSize);
  AddWrapped(&out, text, wrap, " { ");
  return true;
}

bool DataMemberText(DataMember* member, Class* level, const void* value,
                    MemberTextBuffers* buffers) {
  Class* type = MemberTypeOrInt(member);
  if (!type || type->noExpansion) return false;
  const byte* address = At(value, level->offset + member->offset);
  bool nested = type->type == normalClass || type->type == structClass;
  if (type->type == normalClass ? !*reinterpret_cast<void* const*>(address)
                                : AllZero(address, member->memberOffset))
    return false;
  if (PassesObject(type) && PrintsAsNothing(*reinterpret_cast<void* const*>(address))) return false;
  bool32 needClass = true;
  char* text = DataType{type}.OnGetString(ValueAt(type, address), buffers->typeText, nullptr,
                                          &needClass);
  if (!text) return false;
  TextOut out(buffers->text, dataStringSize);
  AddWrapped(&out, text, nested && needClass, "{ ");
  return true;
}

bool PropertyText(Property* property, const void* value, MemberTextBuffers* buffers) {
  if (!IsReadableProperty(property)) return false;
  Class* type = PropertyType(property);
  if (!type) return false;
  ClassType kind = type->type;
  if (kind != unitClass && kind != enumClass && kind != noHeadClass && kind != systemClass)
    return false;
  DataValue result = ReadProperty(property, type, value);
  if (!result.ui64) return false;
  bool32 needClass = true;
  char* text = DataType{type}.OnGetString(kind == noHeadClass ? result.p : &result,
                                          buffers->typeText, nullptr, &needClass);
  if (!text) return false;
  TextOut out(buffers->text, dataStringSize);
  out.Add(text);
  if (PassingOf(type) == Passing::single && strchr(text, '.')) out.Add('f');
  return true;
}

bool EntryText(DataMember* entry, Class* level, const void* value, MemberTextBuffers* buffers) {
  if (entry->isProperty) return PropertyText(AsProperty(entry), value, buffers);
  if (IsAnonymousMember(entry)) return false;
  if (level->type == bitClass)
    return BitMemberText(reinterpret_cast<BitMember*>(entry), level, value, buffers);
  return DataMemberText(entry, level, value, buffers);
}

void AddMemberText(TextOut* out, DataMember* entry, const char* text, bool named) {
  const char* typeText = entry->dataTypeString ? entry->dataTypeString : "";
  if (out->length) out->Add(", ");
  if (named || !strcmp(typeText, "bool")) {
    out->Add(entry->name);
    out->Add(" = ");
  }
  if (!strcmp(typeText, "char *")) {
    out->Add('"');
    out->AddEscaped(text);
    out->Add('"');
  } else {
    out->Add(text);
  }
}

char* Generic_OnGetString(Class* type, const void* value, char* tempString, void* fieldData,
                          bool32* needClass) {
  if (type->type == enumClass)
    return Enum_OnGetString(type, static_cast<const int*>(value), tempString, fieldData,
                            needClass);
  if (type->type == unitClass) {
    if (Class* underlying = UnderlyingType(type))
      return DataType{underlying}.OnGetString(value, tempString, fieldData, needClass);
  }
  TextOut out(tempString, dataStringSize);
  if (!value || type->type == unitClass) return tempString;
  // Structs lie inside what holds them, at its address when first: only
  // instances are told apart by address, structs only count to the depth.
  bool instance = PassesObject(type);
  if (PrintsAsNothing(instance ? value : nullptr)) return tempString;
  auto* buffers = static_cast<MemberTextBuffers*>(oSystem_New(sizeof(MemberTextBuffers)));
  if (!buffers) return tempString;
  OnChain<const void*> printing(&printChain, instance ? value : nullptr);
  // A member left out makes the next one carry its name, so that the text
  // still parses back member by member.
  bool skipped = false;
  ForEachLevelFromRoot(type, [&](Class* level) {
    ForEachEntry(level, [&](DataMember* entry) {
      if (!EntryText(entry, level, value, buffers)) {
        skipped = true;
        return;
      }
      AddMemberText(&out, entry, buffers->text, skipped);
      skipped = false;
    });
  });
  oSystem_Delete(buffers);
  return tempString;
}

// ---- Generic parser ----

// One field of a text form: an optional member name and the value text.
struct Field {
  char name[dataStringSize];
  char value[dataStringSize];
  bool named;
  bool tooLong;
  bool braced;  // the value came between braces
};

struct FieldText {
  char* text;
  int length;
  bool* tooLong;

  void Add(char ch) {
    if (length < dataStringSize - 1)
      text[length++] = ch;
    else
      *tooLong = true;
  }
  void Finish() {
    text[length] = 0;
    sys::TrimRSpaces(text, text);
  }
};

// Cuts the next field off *cursor at a comma outside braces; false when
// the text is used up. Quotes and escapes are resolved at the top level and
// kept inside braces, for the nested member's own parser.
bool NextField(const char** cursor, Field* field) {
  const char* c = *cursor;
  if (!*c) return false;
  field->named = false;
  field->tooLong = false;
  field->braced = false;
  FieldText value{field->value, 0, &field->tooLong};
  int level = 0;
  bool quoted = false;
  for (; *c; c++) {
    char ch = *c;
    if (quoted) {
      if (ch == '\\' && c[1]) {
        if (level) value.Add(ch);
        ch = *++c;
      } else if (ch == '"') {
        quoted = false;
        if (!level) continue;
      }
      value.Add(ch);
      continue;
    }
    if (ch == '"') {
      quoted = true;
      if (level) value.Add(ch);
      continue;
    }
    if (ch == ' ' && !value.length) continue;
    if (level == 0) {
      if (ch == ',') {
        c++;
        break;
      }
      if (ch == '{') {
        value.length = 0;
        level = 1;
        field->braced = true;
        continue;
      }
      if (ch == '=' && !field->named) {
        value.Finish();
        memcpy(field->name, field->value, strlen(field->value) + 1);
        field->named = true;
        value.length = 0;
        continue;
      }
    } else if (ch == '{') {
      level++;
    } else if (ch == '}' && --level == 0) {
      continue;
    }
    value.Add(ch);
  }
  value.Finish();
  *cursor = c;
  return true;
}

// The positional cursor through a type's members.
struct MemberCursor {
  Class* curClass = nullptr;
  DataMember* curMember = nullptr;
  DataMember* stack[maxSubMembers];
  int depth = 0;
  bool exhausted = false;

  DataMember* Next(Class* type) {
    if (exhausted) return nullptr;
    oClass_FindNextMember(type, &curClass, &curMember, stack, &depth);
    exhausted = !curMember;
    return curMember;
  }
  void MoveTo(DataMember* member, DataMember* const* path, int pathDepth) {
    curClass = member->_class;
    curMember = member;
    depth = pathDepth;
    memcpy(stack, path, pathDepth * sizeof(DataMember*));
    exhausted = false;
  }
  // Where the current member lies inside the object.
  byte* Storage(void* object) const {
    int offset = curMember->_class->offset + OffsetOf(curMember);
    for (int i = 0; i < depth; i++) offset += stack[i]->offset;
    return At(object, offset);
  }
};

// The member a field names, or the next one in order; its storage goes to *storage.
DataMember* ChooseMember(Class* type, void* object, const Field& field, MemberCursor* cursor,
                         byte** storage) {
  if (!field.named) {
    DataMember* member = cursor->Next(type);
    if (member && !member->isProperty) *storage = cursor->Storage(object);
    return member;
  }
  DataMember* path[maxSubMembers];
  int depth = 0;
  uint offset = 0;
  DataMember* member =
      oClass_FindDataMemberAndOffset(type, field.name, &offset, type->module, path, &depth);
  if (member) {
    *storage = At(object, member->_class->offset + int(offset));
  } else {
    member = reinterpret_cast<DataMember*>(oClass_FindProperty(type, field.name, type->module));
    depth = 0;
  }
  if (member && member->memberAccess == publicAccess) cursor->MoveTo(member, path, depth);
  return member;
}

int StoredSize(DataMember* member, Class* type) {
  if (member->memberOffset > 0 && member->memberOffset <= int(sizeof(DataValue)))
    return member->memberOffset;
  return PassingOf(type) == Passing::twoWords ? 8 : 4;
}

bool OwnsItsValue(Class* type) { return PassesObject(type) || IsCharPointer(type); }

// The data members of owning types (texts, instances, structs holding them)
// that this parse has stored into: a member given a second time gives back
// what the first made. A member whose storage another member (of a union)
// wrote since holds nothing of its own any more.
struct StoredMembers {
  struct Entry {
    DataMember* member;
    byte* storage;
    int size;
  };
  static constexpr int capacity = 64;
  Entry entries[capacity];
  int count = 0;

  bool Holds(const DataMember* member) const {
    for (int i = 0; i < count; i++)
      if (entries[i].member == member) return true;
    return false;
  }
  void Written(DataMember* member, byte* storage, int size, bool owning) {
    int kept = 0;
    for (int i = 0; i < count; i++) {
      const Entry& entry = entries[i];
      bool overlaps = entry.storage < storage + size && storage < entry.storage + entry.size;
      if (entry.member == member || !overlaps) entries[kept++] = entry;
    }
    count = kept;
    if (owning && !Holds(member) && count < capacity) entries[count++] = {member, storage, size};
  }
};

void ReleaseOwnedMembers(DataMember* aggregate, byte* base);

// Gives back what a member of an owning type holds and empties it; a
// struct member gives back its own members' values.
void ReleaseOwned(DataMember* member, byte* storage) {
  Class* type = MemberType(member);
  if (!type) return;
  if (OwnsItsValue(type)) {
    DataType{type}.OnFree(const_cast<void*>(ValueAt(type, storage)));
    *reinterpret_cast<void**>(storage) = nullptr;
  } else if (type->type == structClass) {
    ForEachEntry(type, [&](DataMember* entry) {
      if (entry->isProperty) return;
      if (IsAnonymousMember(entry))
        ReleaseOwnedMembers(entry, storage + entry->offset);
      else
        ReleaseOwned(entry, storage + entry->offset);
    });
  }
}

// The members of an anonymous struct; those of a union are left alone, since
// which of them holds a pointer is not known.
void ReleaseOwnedMembers(DataMember* aggregate, byte* base) {
  if (aggregate->type != structMember) return;
  for (auto* member = static_cast<DataMember*>(aggregate->members.first); member;
       member = member->next) {
    if (IsAnonymousMember(member))
      ReleaseOwnedMembers(member, base + member->offset);
    else
      ReleaseOwned(member, base + member->offset);
  }
}

void StoreOwned(DataMember* member, byte* storage, const DataValue& value, StoredMembers* stored) {
  if (stored->Holds(member)) ReleaseOwned(member, storage);
  memcpy(storage, &value, sizeof(void*));
  stored->Written(member, storage, sizeof(void*), true);
}

bool StoreField(Class* type, void* object, const Field& field, MemberCursor* cursor,
                StoredMembers* stored) {
  byte* storage = nullptr;
  DataMember* member = ChooseMember(type, object, field, cursor, &storage);
  if (!member) return false;
  Class* memberType =
      member->isProperty ? PropertyType(AsProperty(member)) : MemberTypeOrInt(member);
  if (!memberType && member->isProperty) memberType = FindTypeFor(member->_class, "int");
  if (!memberType) return false;
  // An instance of a type being parsed further up nests only between
  // braces, which the text loses on the way in (an empty value is null):
  // unbraced, a record whose first member is of its own type would parse
  // the same text without end.
  if (TravelsAsNothing(memberType) && !field.braced && field.value[0]) return false;
  bool inBits = !member->isProperty && member->_class->type == bitClass;
  bool record = memberType->type == structClass || memberType->type == unionClass;
  if (record && !member->isProperty && !inBits) {
    if (stored->Holds(member)) ReleaseOwned(member, storage);
    stored->Written(member, storage, memberType->size, true);
    return DataType{memberType}.OnGetDataFromString(storage, field.value);
  }
  // A larger record would not fit the value handed to a setter.
  if (record && memberType->size > int(sizeof(DataValue))) return false;
  DataValue value{};
  bool parsed = DataType{memberType}.OnGetDataFromString(&value, field.value);
  // A nested instance that failed halfway still holds what it parsed: the
  // member keeps it, as the outer record keeps its own fields.
  bool keptHalfway = !parsed && value.p && PassesObject(memberType);
  if (!parsed && !keptHalfway) return false;
  if (member->isProperty) {
    if (keptHalfway)
      DataType{memberType}.OnFree(value.p);
    else
      WriteProperty(AsProperty(member), memberType, object, value);
  } else if (OwnsItsValue(memberType) && !inBits) {
    StoreOwned(member, storage, value, stored);
  } else if (inBits) {
    auto* bits = reinterpret_cast<BitMember*>(member);
    uint64 word = ReadBits(object, member->_class);
    word = (word & ~bits->mask) | ((value.ui64 << bits->pos) & bits->mask);
    WriteBits(object, member->_class, word);
  } else {
    memcpy(storage, &value, StoredSize(member, memberType));
    stored->Written(member, storage, StoredSize(member, memberType), false);
  }
  return parsed;
}

bool ParseFields(Class* type, void* object, const char* string) {
  auto* field = static_cast<Field*>(oSystem_New(sizeof(Field)));
  if (!field) return false;
  StoredMembers stored;
  MemberCursor cursor;
  bool accepted = true;
  const char* cursorText = string;
  while (NextField(&cursorText, field)) {
    if (field->tooLong || !StoreField(type, object, *field, &cursor, &stored)) accepted = false;
  }
  oSystem_Delete(field);
  return accepted;
}

bool ParseInteger(const char* string, int* value) {
  if (!string) return false;
  char* end;
  long parsed = strtol(string, &end, 0);
  if (end == string) return false;
  *value = int(parsed);
  return true;
}

bool ParseEnum(Class* type, int* value, const char* string) {
  for (Class* level = type; level && level->type == enumClass; level = level->base) {
    auto* data = static_cast<EnumClassData*>(level->data);
    if (!data || level->sizeClass < int(sizeof(EnumClassData))) continue;
    for (auto* link = static_cast<sys::NamedLink*>(data->values.first); link; link = link->next) {
      if (string && link->name && !strcasecmp(link->name, string)) {
        *value = int(reinterpret_cast<intptr_t>(link->data));
        return true;
      }
    }
  }
  return ParseInteger(string, value);
}

bool Generic_OnGetDataFromString(Class* type, void* address, const char* string) {
  if (!address) return false;
  if (type->type == enumClass) return ParseEnum(type, static_cast<int*>(address), string);
  if (type->type == unitClass) {
    Class* underlying = UnderlyingType(type);
    return underlying && DataType{underlying}.OnGetDataFromString(address, string);
  }
  if (!string) string = "";
  void* object = address;
  if (type->type == normalClass && !*string) {
    *static_cast<void**>(address) = nullptr;
    return true;
  }
  if (PassesObject(type)) {
    object = oInstance_New(type);
    if (!object) return false;
    if (type->type == normalClass) oInstance_IncRef(static_cast<Instance*>(object));
    *static_cast<void**>(address) = object;
  } else if (type->type == structClass) {
    memset(address, 0, type->size);
  }
  if (recordChain.depth >= maxRecordNesting) return false;
  OnChain<const Class*> parsing(&recordChain, type);
  return ParseFields(type, object, string);
}

// ---- Generic serialisation ----

void WriteMember(Class* type, const byte* address, IOChannel* channel) {
  DataType{type}.OnSerialize(WrittenValueAt(type, address), channel);
}

// A "char *" member owns its text, so it reads as a new string rather than
// into storage of a length nobody gave.
void ReadMember(Class* type, byte* address, IOChannel* channel) {
  if (IsCharPointer(type))
    String_OnUnserialize(type, reinterpret_cast<char**>(address), channel);
  else
    DataType{type}.OnUnserialize(address, channel);
}

// Writing and reading walk a record alike, so that what is read back is what
// was written: `travel(type, address)` runs on every member value in order.
// Anonymous aggregates are entered; a nested member without a type of its
// own travels as an int.
template <typename Byte, typename Travel>
void WalkMembers(DataMember* aggregate, Byte* base, const Travel& travel) {
  for (auto* member = static_cast<DataMember*>(aggregate->members.first); member;
       member = member->next) {
    if (IsAnonymousMember(member)) {
      WalkMembers(member, base + member->offset, travel);
    } else if (Class* type = MemberTypeOrInt(member)) {
      travel(type, base + member->offset);
    }
  }
}

// Records travel as the members of their root-most class, in order; properties stay behind.
template <typename Byte, typename Travel>
void WalkRecord(Class* type, Byte* record, const Travel& travel) {
  Class* level = RootMostRecordClass(type);
  Byte* data = At(record, level->offset);
  ForEachEntry(level, [&](DataMember* entry) {
    if (entry->isProperty) return;
    if (IsAnonymousMember(entry)) {
      WalkMembers(entry, data + entry->offset, travel);
    } else if (Class* memberType = MemberType(entry)) {
      travel(memberType, data + entry->offset);
    }
  });
}

void SerializeRecord(Class* type, const void* value, IOChannel* channel) {
  if (recordChain.depth >= maxRecordNesting) return;
  OnChain<const Class*> walking(&recordChain, type);
  WalkRecord(type, static_cast<const byte*>(value), [channel](Class* memberType, const byte* at) {
    if (!TravelsAsNothing(memberType)) WriteMember(memberType, at, channel);
  });
}

// The record arrives zeroed or new, so what is not read stays empty.
void UnserializeRecord(Class* type, void* object, IOChannel* channel) {
  if (recordChain.depth >= maxRecordNesting) return;
  OnChain<const Class*> walking(&recordChain, type);
  WalkRecord(type, static_cast<byte*>(object), [channel](Class* memberType, byte* at) {
    if (TravelsAsNothing(memberType))
      *reinterpret_cast<void**>(at) = nullptr;
    else
      ReadMember(memberType, at, channel);
  });
}

bool StandsForAnother(const Class* type) {
  return type->type == bitClass || type->type == unitClass || type->type == enumClass;
}

void Generic_OnSerialize(Class* type, const void* value, IOChannel* channel) {
  if (StandsForAnother(type)) {
    if (Class* underlying = UnderlyingType(type)) DataType{underlying}.OnSerialize(value, channel);
  } else if (IsRecord(type) && value) {
    SerializeRecord(type, value, channel);
  }
}

void Generic_OnUnserialize(Class* type, void* address, IOChannel* channel) {
  if (!address) return;
  if (StandsForAnother(type)) {
    if (Class* underlying = UnderlyingType(type))
      DataType{underlying}.OnUnserialize(address, channel);
    return;
  }
  if (!IsRecord(type)) return;
  void* object = address;
  if (PassesObject(type)) {
    object = oInstance_New(type);
    *static_cast<void**>(address) = object;
    if (!object) return;
    if (type->type == normalClass) oInstance_IncRef(static_cast<Instance*>(object));
  } else {
    memset(address, 0, type->size);
  }
  UnserializeRecord(type, object, channel);
}

// ---- Channel bytes ----

bool ReadBytes(IOChannel* channel, void* data, uint numBytes) {
  return channel && channel->ReadData(data, numBytes) == numBytes;
}

void WriteBytes(IOChannel* channel, const void* data, uint numBytes) {
  if (channel) channel->WriteData(data, numBytes);
}

// Big-endian: the most significant byte travels first.
template <int Size>
void WriteBigEndian(IOChannel* channel, uint64 value) {
  byte bytes[Size];
  for (int i = 0; i < Size; i++) bytes[i] = byte(value >> (8 * (Size - 1 - i)));
  WriteBytes(channel, bytes, Size);
}

// A short read gives 0.
template <int Size>
uint64 ReadBigEndian(IOChannel* channel) {
  byte bytes[Size] = {};
  if (!ReadBytes(channel, bytes, Size)) return 0;
  uint64 value = 0;
  for (int i = 0; i < Size; i++) value = (value << 8) | bytes[i];
  return value;
}

// ---- Built-in scalars ----

template <typename T>
int CompareScalars(const T* a, const T* b) {
  if (!a || !b) return NullOrder(a, b);
  return Order(*a, *b);
}

int Int_OnCompare(Class*, const int* a, const int* b) { return CompareScalars(a, b); }
int UInt_OnCompare(Class*, const uint* a, const uint* b) { return CompareScalars(a, b); }
int Byte_OnCompare(Class*, const byte* a, const byte* b) { return CompareScalars(a, b); }
int Float_OnCompare(Class*, const float* a, const float* b) { return CompareScalars(a, b); }
int Double_OnCompare(Class*, const double* a, const double* b) { return CompareScalars(a, b); }

template <typename T>
char* PrintScalar(const char* format, const T* value, char* tempString) {
  if (value)
    snprintf(tempString, dataStringSize, format, *value);
  else
    tempString[0] = 0;
  return tempString;
}

char* UInt_OnGetString(Class*, const uint* data, char* tempString, void*, bool32*) {
  return PrintScalar("%u", data, tempString);
}

char* Byte_OnGetString(Class*, const byte* data, char* tempString, void*, bool32*) {
  return PrintScalar("%u", data, tempString);
}

// Cut after the last non-zero digit of the fraction; no fraction left takes the point too.
void TrimFraction(char* text) {
  char* point = strchr(text, '.');
  if (!point) return;
  char* end = text + strlen(text);
  while (end > point + 1 && end[-1] == '0') end--;
  if (end == point + 1) end = point;
  *end = 0;
}

char* Float_OnGetString(Class*, const float* data, char* tempString, void*, bool32*) {
  const double value = data ? *data : 0;
  PrintScalar("%f", data ? &value : nullptr, tempString);
  TrimFraction(tempString);
  return tempString;
}

char* Double_OnGetString(Class*, const double* data, char* tempString, void*, bool32*) {
  PrintScalar("%.20f", data, tempString);
  TrimFraction(tempString);
  return tempString;
}

bool Int_OnGetDataFromString(Class*, int* data, const char* string) {
  return data && ParseInteger(string, data);
}

// The text must start with a number; the parsed prefix is taken.
bool ParseUnsigned(const char* string, unsigned long* value) {
  if (!string) return false;
  char* end;
  *value = strtoul(string, &end, 0);
  return end != string;
}

bool ParseReal(const char* string, double* value) {
  if (!string) return false;
  char* end;
  *value = strtod(string, &end);
  return end != string;
}

// The number parsed as `Parsed`, narrowed to the stored type.
template <typename T, typename Parsed, bool (*Parse)(const char*, Parsed*)>
bool ParseInto(T* data, const char* string) {
  Parsed value;
  if (!data || !Parse(string, &value)) return false;
  *data = T(value);
  return true;
}

bool UInt_OnGetDataFromString(Class*, uint* data, const char* string) {
  return ParseInto<uint, unsigned long, ParseUnsigned>(data, string);
}

bool Byte_OnGetDataFromString(Class*, byte* data, const char* string) {
  return ParseInto<byte, unsigned long, ParseUnsigned>(data, string);
}

bool Float_OnGetDataFromString(Class*, float* data, const char* string) {
  return ParseInto<float, double, ParseReal>(data, string);
}

bool Double_OnGetDataFromString(Class*, double* data, const char* string) {
  return ParseInto<double, double, ParseReal>(data, string);
}

// A real travels as the big-endian bits of its IEEE form; `Bits` is the
// unsigned integer of the same width.
template <typename Real, typename Bits>
void WriteReal(const Real* data, IOChannel* channel) {
  static_assert(sizeof(Real) == sizeof(Bits), "a real travels as its bits");
  Bits bits = 0;
  if (data) memcpy(&bits, data, sizeof bits);
  WriteBigEndian<sizeof(Bits)>(channel, bits);
}

template <typename Real, typename Bits>
void ReadReal(Real* data, IOChannel* channel) {
  if (!data) return;
  Bits bits = Bits(ReadBigEndian<sizeof(Bits)>(channel));
  memcpy(data, &bits, sizeof bits);
}

void Float_OnSerialize(Class*, const float* data, IOChannel* channel) {
  WriteReal<float, uint>(data, channel);
}

void Float_OnUnserialize(Class*, float* data, IOChannel* channel) {
  ReadReal<float, uint>(data, channel);
}

void Double_OnSerialize(Class*, const double* data, IOChannel* channel) {
  WriteReal<double, uint64>(data, channel);
}

void Double_OnUnserialize(Class*, double* data, IOChannel* channel) {
  ReadReal<double, uint64>(data, channel);
}

// ---- "char *" and String ----

char* CharPointer_OnGetString(Class*, char* const* data, char*, void*, bool32*) {
  return data ? *data : nullptr;
}

char* String_OnGetString(Class*, const char* string, char*, void*, bool32*) {
  return const_cast<char*>(string);
}

// A null text leaves the variable alone, an empty one clears it.
bool CharPointer_OnGetDataFromString(Class*, char** data, const char* string) {
  if (!string) return true;
  if (!data) return false;
  *data = *string ? sys::CopyString(string) : nullptr;
  return true;
}

void CharPointer_OnCopy(Class*, char** destination, const char* source) {
  if (!destination || !source) return;
  *destination = *source ? sys::CopyString(source) : nullptr;
}

void CharPointer_OnFree(Class*, char** data) {
  if (!data) return;
  oSystem_Delete(*data);
  *data = nullptr;
}

void String_OnFree(Class*, char* string) { oSystem_Delete(string); }

// Reads into the caller's storage, which holds dataStringSize bytes: a longer
// text is cut (its rest still read, so the channel stays in step) and a text
// the channel ends inside is refused (left empty).
void CharPointer_OnUnserialize(Class*, char* storage, IOChannel* channel) {
  if (!storage) return;
  int length = 0;
  bool terminated = false;
  for (;;) {
    char ch = 0;
    if (!ReadBytes(channel, &ch, 1)) break;
    if (!ch) {
      terminated = true;
      break;
    }
    if (length < dataStringSize - 1) storage[length++] = ch;
  }
  storage[terminated ? length : 0] = 0;
}

const char* String_ToCharPointer(const char* string) { return string; }

// Bytes that are not UTF-8 are taken as ISO-8859-1, of which each byte
// becomes at most two: twice the length and the terminator hold any of them.
char* ISO8859_1Text(char* text, uint length) {
  if (length > uint(INT32_MAX - 1) / 2) return nullptr;
  uint capacity = 2 * length + 1;
  char* converted = static_cast<char*>(oSystem_New(capacity));
  if (!converted) return nullptr;
  ISO8859_1toUTF8(text, converted, int(capacity));
  return converted;
}

// The text up to the channel's next zero byte, or null when the channel ends first.
char* ReadText(IOChannel* channel) {
  uint capacity = 64;
  uint length = 0;
  char* text = static_cast<char*>(oSystem_New(capacity));
  if (!text) return nullptr;
  for (;;) {
    char ch = 0;
    if (!ReadBytes(channel, &ch, 1)) {
      oSystem_Delete(text);
      return nullptr;
    }
    if (length == capacity) {
      if (capacity > UINT32_MAX - capacity / 2) break;
      capacity += capacity / 2;
      char* grown = static_cast<char*>(oSystem_Renew(text, capacity));
      if (!grown) break;
      text = grown;
    }
    text[length++] = ch;
    if (!ch) return text;
  }
  oSystem_Delete(text);
  return nullptr;
}

char* ReadUTF8Text(IOChannel* channel) {
  char* text = ReadText(channel);
  if (!text || UTF8Validate(text)) return text;
  char* converted = ISO8859_1Text(text, uint(strlen(text)));
  oSystem_Delete(text);
  if (!converted) return nullptr;
  char* exact = static_cast<char*>(oSystem_Renew(converted, uint(strlen(converted) + 1)));
  return exact ? exact : converted;
}

// ---- Class as a value ----

Class* FindClassForProgram(const char* name) {
  if (!runtimeModule || !name) return nullptr;
  if (Class* found = oSystem_FindClass(runtimeModule, name)) return found;
  return oSystem_FindClass(runtimeModule->application, name);
}

// ---- SerialBuffer ----

uint SerialBuffer_WriteData(SerialBuffer* buffer, const void* data, uint numBytes) {
  if (!buffer || (!data && numBytes)) return 0;
  uint64 needed = uint64(buffer->count) + numBytes;
  if (needed > buffer->size) {
    uint64 grown = needed + needed / 2;
    if (grown > UINT32_MAX) return 0;
    byte* storage = static_cast<byte*>(oSystem_Renew(buffer->buffer, uint(grown)));
    if (!storage) return 0;
    buffer->buffer = storage;
    buffer->size = uint(grown);
  }
  if (numBytes) memcpy(buffer->buffer + buffer->count, data, numBytes);
  buffer->count += numBytes;
  return numBytes;
}

// A read position set past the written bytes reads nothing.
uint UnreadBytes(const SerialBuffer* buffer) {
  return buffer->pos < buffer->count ? buffer->count - buffer->pos : 0;
}

uint SerialBuffer_ReadData(SerialBuffer* buffer, void* data, uint numBytes) {
  if (!buffer || !data) return 0;
  uint length = numBytes < UnreadBytes(buffer) ? numBytes : UnreadBytes(buffer);
  if (length) memcpy(data, buffer->buffer + buffer->pos, length);
  buffer->pos += length;
  return length;
}

void SerialBuffer_Free(SerialBuffer* buffer) {
  if (!buffer) return;
  oSystem_Delete(buffer->buffer);
  buffer->buffer = nullptr;
  buffer->count = buffer->size = buffer->pos = 0;
}


// ---- Registration ----

// The generic bodies every type starts from; display and editing come with
// the controls.
DataTypeBodies GenericBodies() {
  DataTypeBodies bodies;
  bodies.OnCompare = Generic_OnCompare;
  bodies.OnCopy = Generic_OnCopy;
  bodies.OnFree = Generic_OnFree;
  bodies.OnGetString = Generic_OnGetString;
  bodies.OnGetDataFromString = Generic_OnGetDataFromString;
  bodies.OnSerialize = Generic_OnSerialize;
  bodies.OnUnserialize = Generic_OnUnserialize;
  return bodies;
}

// A slot of the root, and the slot number its typed calls use.
template <typename Signature>
void DeclareRootSlot(const ClassRegistration& root, VirtualSlot<Signature>* slot,
                     const char* name, const char* declaration) {
  if (com::Method* method = root.VirtualMethod(name, declaration, nullptr)) slot->vid = method->vid;
}

// A built-in type: registered as a normal class of the system name space,
// then made a system class standing for `dataType`.
ClassRegistration RegisterBuiltIn(Module* module, const char* name, const char* baseName,
                                  const char* dataType, int size) {
  ClassRegistration type = DeclareInterface(nullptr, name, baseName, module, baseSystemAccess);
  if (!type.cls) return type;
  type.cls->type = systemClass;
  ReplaceText(&type.cls->dataTypeString, dataType);
  type.cls->size = size;
  return type;
}

void AddScalarOperations(const ClassRegistration& type,
                         decltype(DataTypeBodies::OnCompare) compare,
                         decltype(DataTypeBodies::OnGetString) getString,
                         decltype(DataTypeBodies::OnGetDataFromString) getData,
                         decltype(DataTypeBodies::OnSerialize) write,
                         decltype(DataTypeBodies::OnUnserialize) read) {
  DataTypeBodies bodies;
  bodies.OnCompare = compare;
  bodies.OnGetString = getString;
  bodies.OnGetDataFromString = getData;
  bodies.OnSerialize = write;
  bodies.OnUnserialize = read;
  type.Fill(bodies);
}

void RegisterIntegers(Module* module) {
  AddScalarOperations(RegisterBuiltIn(module, "int", "", "int", 0), Int_OnCompare,
                      Integer_OnGetString, Int_OnGetDataFromString, Int_OnSerialize,
                      Int_OnUnserialize);
  RegisterBuiltIn(module, "int64", "", "int64", 0);
  for (const char* name : {"uint", "unsigned int"})
    AddScalarOperations(RegisterBuiltIn(module, name, "", "unsigned int", 0), UInt_OnCompare,
                        UInt_OnGetString, UInt_OnGetDataFromString, Int_OnSerialize,
                        Int_OnUnserialize);
  // Two bytes wide, so that the root's copy and comparison stay inside the value.
  DataTypeBodies word;
  word.OnSerialize = Word_OnSerialize;
  word.OnUnserialize = Word_OnUnserialize;
  RegisterBuiltIn(module, "uint16", "", "unsigned short", 2).Fill(word);
  RegisterBuiltIn(module, "uint32", "uint", "unsigned int", 0);
  RegisterBuiltIn(module, "uint64", "", "uint64", 0);
  // One byte wide, so that the root's copy writes exactly one byte.
  AddScalarOperations(RegisterBuiltIn(module, "byte", "", "unsigned char", 1), Byte_OnCompare,
                      Byte_OnGetString, Byte_OnGetDataFromString, Byte_OnSerialize,
                      Byte_OnUnserialize);
}

void RegisterReals(Module* module) {
  AddScalarOperations(RegisterBuiltIn(module, "float", "", "float", 0), Float_OnCompare,
                      Float_OnGetString, Float_OnGetDataFromString, Float_OnSerialize,
                      Float_OnUnserialize);
  AddScalarOperations(RegisterBuiltIn(module, "double", "", "double", 8), Double_OnCompare,
                      Double_OnGetString, Double_OnGetDataFromString, Double_OnSerialize,
                      Double_OnUnserialize);
}

void RegisterStrings(Module* module) {
  DataTypeBodies charPointer;
  charPointer.OnCompare = StringArray_OnCompare;
  charPointer.OnCopy = CharPointer_OnCopy;
  charPointer.OnFree = CharPointer_OnFree;
  charPointer.OnGetString = CharPointer_OnGetString;
  charPointer.OnGetDataFromString = CharPointer_OnGetDataFromString;
  charPointer.OnSerialize = String_OnSerialize;
  charPointer.OnUnserialize = CharPointer_OnUnserialize;
  RegisterBuiltIn(module, "char *", "", "char *", 0).Fill(charPointer);

  // A normal class whose "instance" is the text itself.
  ClassRegistration string = DeclareInterface(nullptr, "String", "", module, baseSystemAccess);
  if (!string.cls) return;
  ReplaceText(&string.cls->dataTypeString, "char *");
  DataTypeBodies text;
  text.OnCompare = String_OnCompare;
  text.OnCopy = CharPointer_OnCopy;
  text.OnFree = String_OnFree;
  text.OnGetString = String_OnGetString;
  text.OnGetDataFromString = CharPointer_OnGetDataFromString;
  text.OnSerialize = String_OnSerialize;
  text.OnUnserialize = String_OnUnserialize;
  string.Fill(text);
  AddProperties(string.cls, {{nullptr, "char *", nullptr, String_ToCharPointer, nullptr}});
}

}  // namespace

// ---- IOChannel ----

uint IOChannel::WriteData(const void* data, uint numBytes) {
  return ioChannel_WriteData(this, data, numBytes);
}

uint IOChannel::ReadData(void* data, uint numBytes) {
  return ioChannel_ReadData(this, data, numBytes);
}

void IOChannel::Serialize(Class* type, const void* value) {
  if (type) DataType{type}.OnSerialize(value, this);
}

void IOChannel::Put(Class* type, const void* value) { Serialize(type, value); }

void IOChannel::Unserialize(Class* type, void* address) {
  if (type) DataType{type}.OnUnserialize(address, this);
}

void IOChannel::Get(Class* type, void* address) { Unserialize(type, address); }

void SerialBuffer::Free() { SerialBuffer_Free(this); }

void SerialBuffer::Destruct(void* instance) {
  SerialBuffer_Free(static_cast<SerialBuffer*>(instance));
}

byte* SerialBuffer::GetBuffer() const { return buffer + pos; }

uint SerialBuffer::GetSize() const { return UnreadBytes(this); }

// ---- Start-up ----

void InitializeDataTypes1(Module* module) {
  ClassRegistration root{oSystem_FindClass(module, "class")};
  if (!root.cls) return;
  // Declared first, then given their bodies the way any later override is
  // installed, so that every class already derived from the root (or still
  // holding a default body) takes them.
#define OVRIN_DECLARE_DATA_TYPE_SLOT(name, declaration, ...) \
  DeclareRootSlot(root, &dataType_##name, #name, declaration);
  OVRIN_DATA_TYPE_SLOTS(OVRIN_DECLARE_DATA_TYPE_SLOT)
#undef OVRIN_DECLARE_DATA_TYPE_SLOT
  root.Fill(GenericBodies());
}

void InitializeDataTypes(Module* module) {
  DataTypeBodies enumBodies;
  enumBodies.OnSerialize = Int_OnSerialize;
  enumBodies.OnUnserialize = Int_OnUnserialize;
  ClassRegistration{oSystem_FindClass(module, "enum")}.Fill(enumBodies);
  RegisterIntegers(module);
  RegisterReals(module);
  RegisterStrings(module);
}

// ---- Registered bodies ----

char* Enum_OnGetString(Class* type, const int* data, char* tempString, void* fieldData,
                       bool32* needClass) {
  tempString[0] = 0;
  if (!data) return nullptr;
  for (Class* level = type; level && level->type == enumClass; level = level->base) {
    auto* values = static_cast<EnumClassData*>(level->data);
    if (!values || level->sizeClass < int(sizeof(EnumClassData))) continue;
    for (auto* link = static_cast<sys::NamedLink*>(values->values.first); link; link = link->next) {
      if (int(reinterpret_cast<intptr_t>(link->data)) != *data || !link->name) continue;
      TextOut out(tempString, dataStringSize);
      out.Add(link->name);
      if (!needClass || !*needClass) tempString[0] = char(toupper(byte(tempString[0])));
      return tempString;
    }
  }
  return nullptr;
}

char* Integer_OnGetString(Class*, const int* data, char* tempString, void*, bool32*) {
  return PrintScalar("%d", data, tempString);
}

void Byte_OnSerialize(Class*, const byte* data, IOChannel* channel) {
  WriteBigEndian<1>(channel, data ? *data : 0);
}

void Byte_OnUnserialize(Class*, byte* data, IOChannel* channel) {
  if (data) *data = byte(ReadBigEndian<1>(channel));
}

void Int_OnSerialize(Class*, const int* data, IOChannel* channel) {
  WriteBigEndian<4>(channel, data ? uint(*data) : 0);
}

void Int_OnUnserialize(Class*, int* data, IOChannel* channel) {
  if (data) *data = int(uint(ReadBigEndian<4>(channel)));
}

void Word_OnSerialize(Class*, const uint16* data, IOChannel* channel) {
  WriteBigEndian<2>(channel, data ? *data : 0);
}

void Word_OnUnserialize(Class*, uint16* data, IOChannel* channel) {
  if (data) *data = uint16(ReadBigEndian<2>(channel));
}

int String_OnCompare(Class*, const char* a, const char* b) {
  if (a && b) {
    int order = strcasecmp(a, b);
    return order > 0 ? 1 : order < 0 ? -1 : 0;
  }
  return NullOrder(a, b);
}

int StringArray_OnCompare(Class* type, char* const* a, char* const* b) {
  return String_OnCompare(type, a ? *a : nullptr, b ? *b : nullptr);
}

void String_OnSerialize(Class*, const char* string, IOChannel* channel) {
  if (string)
    WriteBytes(channel, string, uint(strlen(string) + 1));
  else
    WriteBytes(channel, "", 1);
}

void String_OnUnserialize(Class*, char** data, IOChannel* channel) {
  if (data) *data = ReadUTF8Text(channel);
}

char* Class_OnGetString(Class*, Class* value, char* tempString, void*, bool32*) {
  if (value) return value->name;
  tempString[0] = 0;
  return tempString;
}

bool Class_OnGetDataFromString(Class*, Class** address, const char* string) {
  Class* found = FindClassForProgram(string);
  if (!found || !address) return false;
  *address = found;
  return true;
}

void Class_OnFree(Class*, Class*) {}

void Class_OnSerialize(Class* type, Class* value, IOChannel* channel) {
  String_OnSerialize(type, value ? value->fullName : nullptr, channel);
}

void Class_OnUnserialize(Class* type, Class** address, IOChannel* channel) {
  if (!address) return;
  char* name = ReadUTF8Text(channel);
  *address = FindClassForProgram(name);
  oSystem_Delete(name);
}

const char* Class_GetName(Class* value) { return value ? value->name : nullptr; }

Class* Class_FromName(const char* name) { return FindClassForProgram(name); }

}  // namespace ovrin::com

using namespace ovrin::com;

namespace {

// Every channel's own bytes go through these two slots.
const ImportDecl dataTypesImports[] = {
    ImportSlot(&ioChannel_ReadData, "ovrin::com::IOChannel", "ReadData"),
    ImportSlot(&ioChannel_WriteData, "ovrin::com::IOChannel", "WriteData"),
};

const FunctionDecl dataTypesFunctions[] = {
    {"ovrin::com::InitializeDataTypes1",
     "void ovrin::com::InitializeDataTypes1(ovrin::com::Module module)", InitializeDataTypes1},
    {"ovrin::com::InitializeDataTypes",
     "void ovrin::com::InitializeDataTypes(ovrin::com::Module module)", InitializeDataTypes},
    {"ovrin::com::Enum_OnGetString",
     "char * ovrin::com::Enum_OnGetString(ovrin::com::Class _class, int * data, "
     "char * tempString, void * fieldData, bool * needClass)", Enum_OnGetString},
    {"ovrin::com::Integer_OnGetString",
     "char * ovrin::com::Integer_OnGetString(ovrin::com::Class _class, int * data, "
     "char * tempString, void * fieldData, bool * needClass)", Integer_OnGetString},
    {"ovrin::com::Byte_OnSerialize",
     "void ovrin::com::Byte_OnSerialize(ovrin::com::Class _class, byte * data, "
     "ovrin::com::IOChannel channel)", Byte_OnSerialize},
    {"ovrin::com::Byte_OnUnserialize",
     "void ovrin::com::Byte_OnUnserialize(ovrin::com::Class _class, byte * data, "
     "ovrin::com::IOChannel channel)", Byte_OnUnserialize},
    {"ovrin::com::Int_OnSerialize",
     "void ovrin::com::Int_OnSerialize(ovrin::com::Class _class, int * data, "
     "ovrin::com::IOChannel channel)", Int_OnSerialize},
    {"ovrin::com::Int_OnUnserialize",
     "void ovrin::com::Int_OnUnserialize(ovrin::com::Class _class, int * data, "
     "ovrin::com::IOChannel channel)", Int_OnUnserialize},
    {"ovrin::com::Word_OnSerialize",
     "void ovrin::com::Word_OnSerialize(ovrin::com::Class _class, uint16 * data, "
     "ovrin::com::IOChannel channel)", Word_OnSerialize},
    {"ovrin::com::Word_OnUnserialize",
     "void ovrin::com::Word_OnUnserialize(ovrin::com::Class _class, uint16 * data, "
     "ovrin::com::IOChannel channel)", Word_OnUnserialize},
    {"ovrin::com::String_OnCompare",
     "int ovrin::com::String_OnCompare(ovrin::com::Class _class, char * string1, "
     "char * string2)", String_OnCompare},
    {"ovrin::com::StringArray_OnCompare",
     "int ovrin::com::StringArray_OnCompare(ovrin::com::Class _class, char ** string1, "
     "char ** string2)", StringArray_OnCompare},
};

}  // namespace

void RegisterModule_dataTypes(Module* module) {
  ClassRegistration channel =
      DeclareInterface(&class_IOChannel, "ovrin::com::IOChannel", "", module, baseSystemAccess);
  channel.VirtualMethod("WriteData", "unsigned int WriteData(byte * data, unsigned int numBytes)",
                        nullptr);
  channel.VirtualMethod("ReadData", "unsigned int ReadData(byte * data, unsigned int numBytes)",
                        nullptr);
  channel.Method("Serialize", "dllexport void Serialize(typed_object data)",
                 MethodThunk<&IOChannel::Serialize>::Call);
  channel.Method("Put", "dllexport void Put(typed_object data)",
                 MethodThunk<&IOChannel::Put>::Call);
  channel.Method("Unserialize", "dllexport void Unserialize(typed_object * data)",
                 MethodThunk<&IOChannel::Unserialize>::Call);
  channel.Method("Get", "dllexport void Get(typed_object * data)",
                 MethodThunk<&IOChannel::Get>::Call);

  ClassRegistration buffer =
      DeclareClass<SerialBuffer, IOChannel>(&class_SerialBuffer, "ovrin::com::SerialBuffer",
                                            "ovrin::com::IOChannel", module, baseSystemAccess);
  buffer.Override("WriteData", SerialBuffer_WriteData);
  buffer.Override("ReadData", SerialBuffer_ReadData);
  buffer.Method("Free", "dllexport void Free()", SerialBuffer_Free);
  AddDataMembers(buffer.cls, {
      OVRIN_MEMBER(SerialBuffer, buffer, "byte *"),
      OVRIN_MEMBER(SerialBuffer, count, "uint"),
      OVRIN_MEMBER(SerialBuffer, size, "uint"),
      OVRIN_MEMBER(SerialBuffer, pos, "uint"),
  });
  AddProperties(buffer.cls, {
      {"buffer", "byte *", nullptr, MethodThunk<&SerialBuffer::GetBuffer>::Call, nullptr},
      {"size", "unsigned int", nullptr, MethodThunk<&SerialBuffer::GetSize>::Call, nullptr},
  });
  RegisterFunctions(module, dataTypesFunctions, baseSystemAccess);
  DeclareImports(module, dataTypesImports);
}

void UnregisterModule_dataTypes(Module* module) {
  ForgetImports(module, dataTypesImports);
  if (!BelongsToProgram(module)) return;
  class_IOChannel = nullptr;
  class_SerialBuffer = nullptr;
}
