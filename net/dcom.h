// Distributed objects: a method of an object in another process, called as a
// method number and a buffer of serialised arguments.
//
// The client holds a DCOMClientObject of a class whose name, after its first
// eleven characters, names the real object's class T; the server's
// DCOMService answers a create request with a server object of the class
// "DCOM" followed by T (derived from DCOMServerObject) in front of a new T.
// A server creates only the classes the program allowed with
// AllowDistributedClass; any other request closes the connection.
//
// Every integer on the wire is 4 bytes in host byte order; each packet is a
// framed Packet followed by its type:
//
//   create   size = L + 5, type 3, "DCOM", the class name's tail with its zero, 3 zeros
//   created  size = 12, type 9, object identifier
//   call     size = A + 23, type 5, object, method, A, A argument bytes, 3 zeros
//   returned size = R + 15, type 11, R, R result bytes, 3 zeros
//
// The client pumps its own socket (processAlone) on the thread that calls
// Connect and CallMethod; the server runs on the GUI thread through the pump.
#pragma once

#include "com/dataTypes.h"
#include "com/instance.h"
#include "com/registration.h"
#include "net/Service.h"
#include "net/Socket.h"

namespace ovrin::net {

enum DCOMPacketType : int32_t {
  dcom_CreateInstance = 3,
  dcom_CallMethod = 5,
  dcom_InstanceCreated = 9,
  dcom_MethodReturned = 11
};

struct DCOMPacket : Packet {
  DCOMPacketType type;
};

// The text starts with "DCOM" and goes on with the class name's tail.
struct CreateInstancePacket : DCOMPacket {
  char text[4];
};

struct ObjectCreatedPacket : DCOMPacket {
  int objectID;
};

struct CallMethodPacket : DCOMPacket {
  int objectID;
  int methodID;
  uint argsSize;
  byte args[4];  // argsSize bytes, then 3 zero bytes
};

struct MethodReturnedPacket : DCOMPacket {
  uint argsSize;
  byte args[4];  // argsSize bytes, then 3 zero bytes
};

// Where the create request's text starts.
constexpr uint createInstanceTextOffset = 8;

OVRIN_ASSERT_LAYOUT(sizeof(DCOMPacket) == 8 && sizeof(CreateInstancePacket) == 12 &&
                        offsetof(CreateInstancePacket, text) == createInstanceTextOffset &&
                        sizeof(ObjectCreatedPacket) == 12 &&
                        offsetof(CallMethodPacket, args) == 20 &&
                        offsetof(MethodReturnedPacket, args) == 12,
                    "the packets' fields lie where the wire has them");

// What a packet adds to its payload: the fixed fields and the 3 zero bytes.
constexpr uint createInstanceOverhead = 5;
constexpr uint callMethodOverhead = 23;
constexpr uint methodReturnedOverhead = 15;
// The client class names that precede the tail the server reads.
constexpr uint clientClassPrefix = 11;

// The server's stand-in for a real object: a derived class unpacks the
// arguments in `buffer`, calls `instance`, and packs the results there.
struct DCOMServerObject : com::Instance {
  com::Instance* instance;  // the real object, held
  int id;
  com::SerialBuffer* buffer;  // held

  static bool Construct(void* object);
  static void Destruct(void* object);
};

OVRIN_ASSERT_LAYOUT(offsetof(DCOMServerObject, instance) == 12 && sizeof(DCOMServerObject) == 24,
                    "DCOMServerObject is the header plus its fields in declaration order");

#define OVRIN_DCOM_SERVER_OBJECT_SLOTS(SLOT)                                                  \
  SLOT(CallMethod,                                                                            \
       "void CallMethod(unsigned int __ovrinMethodID, ovrin::com::SerialBuffer __ovrinBuffer)", \
       void(DCOMServerObject*, uint, com::SerialBuffer*))
OVRIN_SLOT_BODIES(DCOMServerObjectBodies, OVRIN_DCOM_SERVER_OBJECT_SLOTS)

// One accepted connection and the objects created on it.
struct DCOMServerSocket : Socket {
  int objectCount;
  DCOMServerObject** objects;  // owned; objectCount references
};

struct DCOMService : Service {
  static bool Construct(void* service);
};

constexpr int dcomDefaultPort = 3114;

struct DCOMClientObject : Socket {
  uint objectID;
  bool32 answered;  // 0 waiting, 1 answered, 2 disconnected
  com::SerialBuffer* __ovrinBuffer;  // held: the arguments before a call, the results after

  // Connects, asks the server for the object and waits for its answer.
  bool Connect(const char* server, int port);
  // Sends the unread bytes of __ovrinBuffer as the arguments and waits for
  // the results, which become its unread bytes.
  bool CallMethod(uint methodID);

  static bool Construct(void* object);
  static void Destruct(void* object);
};

OVRIN_ASSERT_LAYOUT(offsetof(DCOMClientObject, objectID) == sizeof(Socket) &&
                        sizeof(DCOMClientObject) == sizeof(Socket) + 12,
                    "DCOMClientObject is Socket plus its fields in declaration order");

// Lets a DCOMService create objects of the named class (and their server
// objects, "DCOM" followed by the name). Nothing is allowed until the
// program says so; the names are copied.
void AllowDistributedClass(const char* className);
// Forgets every allowed name.
void ForbidDistributedClasses();

extern com::Class* class_DCOMServerObject;
extern com::Class* class_DCOMService;
extern com::Class* class_DCOMClientObject;
extern com::VirtualSlot<void(DCOMServerObject*, uint, com::SerialBuffer*)>
    dcomServerObject_CallMethod;

}  // namespace ovrin::net
