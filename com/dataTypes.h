// Values of every type: the ten operations each type answers (display,
// comparison, copy, free, text both ways, editing, serialisation both ways,
// saving an edit), their generic bodies on the root type, the built-in scalar
// and string types, and the byte channels values are serialised through.
//
// The operations are virtual slots of the root type "class", called through
// the value's class's table with the class first and then the value: a
// normal or no-head instance as the object pointer, any other value by the
// address of its storage. The reference forms (parsing, reading, saving an
// edit) always take the address of the variable, so that a new object can be
// stored there.
#pragma once

#include "com/instance.h"
#include "com/registration.h"
#include "gfx/forward.h"
#include "gui/forward.h"

namespace ovrin::com {

// Every text form is written into a caller's buffer of this many bytes and
// never runs past it.
constexpr int dataStringSize = 1024;

// The ten slots, in slot order, as (name, declaration, signature). A type
// fills the ones it answers in its own way, its bodies naming the type of
// the value (the untyped pointers below) and agreeing on everything else:
//
//   DataTypeBodies bodies;
//   bodies.OnCompare = Int_OnCompare;  // int(Class*, const int*, const int*)
//   bodies.OnGetString = Integer_OnGetString;
//   ClassRegistration{type}.Fill(bodies);
#define OVRIN_DATA_TYPE_SLOTS(SLOT)                                                             \
  SLOT(OnDisplay,                                                                               \
       "void typed_object::OnDisplay(Surface surface, int x, int y, int width, "                \
       "void * fieldData, Alignment alignment, DataDisplayFlags displayFlags)",                 \
       void(Class*, void*, gfx::Surface*, int, int, int, void*, int, uint))                     \
  SLOT(OnCompare, "int typed_object::OnCompare(any_object object)",                             \
       int(Class*, const void*, const void*))                                                   \
  SLOT(OnCopy, "void typed_object::OnCopy(any_object newData)",                                 \
       void(Class*, void*, const void*))                                                        \
  SLOT(OnFree, "void typed_object::OnFree(void)", void(Class*, void*))                          \
  SLOT(OnGetString,                                                                             \
       "char * typed_object::OnGetString(char * tempString, void * fieldData, "                 \
       "bool * needClass)",                                                                     \
       char*(Class*, const void*, char*, void*, bool32*))                                       \
  SLOT(OnGetDataFromString, "bool typed_object&::OnGetDataFromString(char * string)",           \
       bool(Class*, void*, const char*))                                                        \
  SLOT(OnEdit,                                                                                  \
       "Window typed_object::OnEdit(DataBox dataBox, DataBox obsolete, int x, int y, int w, "   \
       "int h, void * userData)",                                                               \
       gui::Window*(Class*, void*, gui::controls::DataBox*, gui::controls::DataBox*, int, int,  \
                    int, int, void*))                                                           \
  SLOT(OnSerialize, "void typed_object::OnSerialize(IOChannel channel)",                        \
       void(Class*, const void*, IOChannel*))                                                   \
  SLOT(OnUnserialize, "void typed_object&::OnUnserialize(IOChannel channel)",                   \
       void(Class*, void*, IOChannel*))                                                         \
  SLOT(OnSaveEdit, "bool typed_object&::OnSaveEdit(Window window, void * object)",              \
       bool(Class*, void*, gui::Window*, void*))
OVRIN_VALUE_SLOT_BODIES(DataTypeBodies, OVRIN_DATA_TYPE_SLOTS)

// A type's operations, called through its class's table so that overrides
// apply:
//
//   int order = DataType{memberType}.OnCompare(a, b);
//   char* text = DataType{type}.OnGetString(value, tempString, nullptr, &needClass);
//
// OnCompare gives 1 when a is greater, -1 when smaller, 0 when equal.
// OnGetString returns tempString or a text owned by the value, or null.
struct DataType {
  Class* type;

  void OnDisplay(void* value, gfx::Surface* surface, int x, int y, int width, void* fieldData,
                 int alignment, uint displayFlags) const;
  int OnCompare(const void* a, const void* b) const;
  void OnCopy(void* destination, const void* source) const;
  void OnFree(void* value) const;
  char* OnGetString(const void* value, char* tempString, void* fieldData, bool32* needClass) const;
  bool OnGetDataFromString(void* address, const char* string) const;
  gui::Window* OnEdit(void* value, gui::controls::DataBox* dataBox,
                      gui::controls::DataBox* obsolete, int x, int y, int w, int h,
                      void* userData) const;
  void OnSerialize(const void* value, IOChannel* channel) const;
  void OnUnserialize(void* address, IOChannel* channel) const;
  bool OnSaveEdit(void* address, gui::Window* window, void* object) const;
};

// The byte channel every serialisable value is written to and read from.
// Files and sockets derive from it; WriteData (slot 10) and ReadData (slot 11)
// are registered without bodies, so a plain channel moves nothing and answers 1.
//
// A derived channel overrides them with bodies of these shapes:
using WriteDataBody = uint (*)(IOChannel* channel, const void* data, uint numBytes);
using ReadDataBody = uint (*)(IOChannel* channel, void* data, uint numBytes);

struct IOChannel : Instance {
  // Through the channel's own table: at most numBytes moved, the count moved returned.
  uint WriteData(const void* data, uint numBytes);
  uint ReadData(void* data, uint numBytes);

  // Hand a value to its type's OnSerialize / OnUnserialize with this channel.
  // Serialize and Put take the value as the type's operations do; Unserialize
  // and Get the address of the variable that receives it.
  void Serialize(Class* type, const void* value);
  void Put(Class* type, const void* value);
  void Unserialize(Class* type, void* address);
  void Get(Class* type, void* address);
};

// The in-memory channel: a growable buffer with a read position. Writing
// appends and never moves `pos`; reading advances `pos` and never changes
// `count`; rewinding is setting `pos`.
struct SerialBuffer : IOChannel {
  byte* buffer;  // owned, from the runtime allocator
  uint count;    // bytes written
  uint size;     // bytes allocated
  uint pos;      // read position

  // Frees the storage and zeroes the four members.
  void Free();
  static void Destruct(void* instance);
  // Properties: the first unread byte, and the number of unread bytes.
  byte* GetBuffer() const;
  uint GetSize() const;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(IOChannel) == sizeof(Instance), "IOChannel has no data of its own");
static_assert(sizeof(SerialBuffer) == 28 && offsetof(SerialBuffer, buffer) == 12 &&
                  offsetof(SerialBuffer, count) == 16 && offsetof(SerialBuffer, size) == 20 &&
                  offsetof(SerialBuffer, pos) == 24,
              "SerialBuffer is the header plus four 32-bit members in registered order");
#pragma GCC diagnostic pop

// Registered by RegisterModule_dataTypes; null until then.
extern Class* class_IOChannel;
extern Class* class_SerialBuffer;

// ---- Start-up ----

// Declares the ten slots on "class", then installs the generic bodies so that
// every class still holding the default body takes them.
void InitializeDataTypes1(Module* module);
// Registers the built-in types, "int" to "String", and gives enumerations the
// 4-byte integer writer and reader.
void InitializeDataTypes(Module* module);

// ---- Bodies other files call directly or register ----

// The name of the enumeration value equal to *data, its first letter capital
// unless *needClass is true; null (tempString emptied) when no value matches.
char* Enum_OnGetString(Class* type, const int* data, char* tempString, void* fieldData,
                       bool32* needClass);
// "%d" of *data.
char* Integer_OnGetString(Class* type, const int* data, char* tempString, void* fieldData,
                          bool32* needClass);

// Fixed big-endian forms; a short read stores 0.
void Byte_OnSerialize(Class* type, const byte* data, IOChannel* channel);
void Byte_OnUnserialize(Class* type, byte* data, IOChannel* channel);
void Int_OnSerialize(Class* type, const int* data, IOChannel* channel);
void Int_OnUnserialize(Class* type, int* data, IOChannel* channel);
void Word_OnSerialize(Class* type, const uint16* data, IOChannel* channel);
void Word_OnUnserialize(Class* type, uint16* data, IOChannel* channel);

// Case-insensitive; a null string orders after any other.
int String_OnCompare(Class* type, const char* a, const char* b);
// The same on the strings two char * variables hold.
int StringArray_OnCompare(Class* type, char* const* a, char* const* b);

// A string's UTF-8 bytes and its terminating zero; null is one zero byte.
void String_OnSerialize(Class* type, const char* string, IOChannel* channel);
// Stores a new UTF-8 text read from the channel (ISO-8859-1 bytes are
// converted), or null when the channel ends before the terminating zero.
void String_OnUnserialize(Class* type, char** data, IOChannel* channel);

// ---- The record type Class as a value (registered with Class itself) ----

// The class's short name.
char* Class_OnGetString(Class* type, Class* value, char* tempString, void* fieldData,
                        bool32* needClass);
// The class of that name in the program's module, else in its application.
bool Class_OnGetDataFromString(Class* type, Class** address, const char* string);
void Class_OnFree(Class* type, Class* value);
// A class travels as its full name.
void Class_OnSerialize(Class* type, Class* value, IOChannel* channel);
void Class_OnUnserialize(Class* type, Class** address, IOChannel* channel);
// The conversion to and from "char *".
const char* Class_GetName(Class* value);
Class* Class_FromName(const char* name);

}  // namespace ovrin::com
