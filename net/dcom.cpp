/*
 * Lets a client program create an object inside a server program and call its methods over a
 * stream socket. The client's Connect sends a class name; the server checks it against the allowed
 * list, makes the real object plus a DCOMServerObject in front of it, and answers with an id.
 * CallMethod then sends that id, a method number and serialized arguments, and the server's reply
 * brings back the result bytes. The client blocks during both, pumping its own socket until its
 * answered field is set. The server must allow a class before a client asks for it, and the
 * objects it creates are held until their connection ends.
 */
#include "net/dcom.h"

#include <cstring>

#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "sys/String.h"

namespace ovrin::net {

com::Class* class_DCOMServerObject;
com::Class* class_DCOMService;
com::Class* class_DCOMClientObject;
// The server reaches the method code of its objects through this slot; dcomImports ties it to the
// CallMethod slot of DCOMServerObject.
com::VirtualSlot<void(DCOMServerObject*, uint, com::SerialBuffer*)> dcomServerObject_CallMethod;

namespace {

// Null before registration and again after the program's module is unregistered;
// DCOMService_OnAccept checks for that.
com::Class* class_DCOMServerSocket;

// The classes a service may create, as sys::NamedLink records with owned names.
sys::List allowedClasses;

constexpr char serverClassPrefix[] = "DCOM";
constexpr uint serverPrefixSize = sizeof serverClassPrefix - 1;

// Compares the whole name, case included, without the "DCOM" prefix. An empty list allows nothing.
bool IsAllowed(const char* className) {
  for (auto* link = static_cast<sys::NamedLink*>(allowedClasses.first); link; link = link->next)
    if (!strcmp(link->name, className)) return true;
  return false;
}

// The caller owns the one reference taken here and gives it up in its Destruct.
com::SerialBuffer* NewBuffer() {
  if (!com::class_SerialBuffer) return nullptr;
  auto* buffer = static_cast<com::SerialBuffer*>(com::oInstance_New(com::class_SerialBuffer));
  com::oInstance_IncRef(buffer);
  return buffer;
}

// A packet of `size` bytes, zero-filled, its size and type set.
template <typename P>
P* NewPacket(uint size, DCOMPacketType type) {
  auto* packet = static_cast<P*>(com::oSystem_New0(size));
  if (!packet) return nullptr;
  // The size counts the whole packet, head included, because the receiver cuts the stream by it.
  packet->size = size;
  packet->type = type;
  return packet;
}

// Sends the packet and frees it.
bool SendAndFree(Socket* socket, DCOMPacket* packet) {
  // A null packet counts as not sent, so callers can pass the result of NewPacket unchecked. The
  // packet is gone afterwards even when the send failed.
  bool sent = packet && socket->SendPacket(packet);
  com::oSystem_Delete(packet);
  return sent;
}

// A peer that breaks the protocol loses the connection: nothing it sends
// can be trusted to mean what it says any more.
void Refuse(Socket* socket) { socket->Disconnect(remoteLost); }

// ---- Server ----

com::Application* ApplicationOf(const Socket* socket) {
  // Class names from the peer are looked up in the application that the socket's own class belongs
  // to.
  com::Module* module = socket->_class->module;
  return module ? module->application : nullptr;
}

// The end of the class name inside the create request; null when the text
// runs past the packet or is too short to name anything.
const char* RequestedName(const CreateInstancePacket* packet) {
  const char* text = packet->text;
  // The caller has already checked that the packet holds a full CreateInstancePacket, so this
  // unsigned subtraction cannot wrap.
  uint room = packet->size - createInstanceTextOffset;
  // The search stays inside the packet, so the later string compares and class lookups are sure to
  // meet a terminator.
  const void* end = memchr(text, 0, room);
  // "DCOM" alone has length 4 and is refused; "DCOMChat" has length 8 and yields "Chat".
  if (!end || static_cast<const char*>(end) - text <= static_cast<int>(serverPrefixSize))
    return nullptr;
  if (memcmp(text, serverClassPrefix, serverPrefixSize) != 0) return nullptr;
  return text + serverPrefixSize;
}

// The id is the index in the array: the first object of a connection gets 0, the next 1. On
// success the array takes over the caller's reference; on failure the caller still holds it.
bool AddObject(DCOMServerSocket* socket, DCOMServerObject* object) {
  auto* grown = static_cast<DCOMServerObject**>(com::oSystem_Renew(
      socket->objects, (socket->objectCount + 1) * sizeof socket->objects[0]));
  if (!grown) return false;
  socket->objects = grown;
  object->id = socket->objectCount;
  socket->objects[socket->objectCount++] = object;
  return true;
}

// One request names two classes. For the text "DCOMChat", "Chat" is the real class and must be in
// the allowed list, while "DCOMChat" is the server class whose CallMethod slot takes the calls.
void CreateInstance(DCOMServerSocket* socket, const CreateInstancePacket* packet) {
  const char* realName = RequestedName(packet);
  com::Application* app = ApplicationOf(socket);
  // The list is consulted before any lookup, so a name that is not allowed never reaches
  // oSystem_FindClass.
  if (!realName || !app || !IsAllowed(realName)) return Refuse(socket);
  com::Class* serverClass = com::oSystem_FindClass(app, packet->text);
  com::Class* realClass = com::oSystem_FindClass(app, realName);
  // The server object is called through CallMethod, so it must be one.
  if (!serverClass || !realClass || realClass->type != com::normalClass ||
      !com::oClass_IsDerived(serverClass, class_DCOMServerObject))
    return Refuse(socket);
  auto* object = static_cast<DCOMServerObject*>(com::oInstance_New(serverClass));
  if (!object) return Refuse(socket);
  // This reference and the one on the real object belong to the connection: the failure branch
  // below drops both, and otherwise DCOMServerSocket_OnDisconnect does.
  com::oInstance_IncRef(object);
  auto* real = static_cast<com::Instance*>(com::oInstance_New(realClass));
  com::oInstance_IncRef(real);
  object->instance = real;
  if (!real || !AddObject(socket, object)) {
    com::oInstance_DecRef(real);
    com::oInstance_DecRef(object);
    return Refuse(socket);
  }
  auto* created = NewPacket<ObjectCreatedPacket>(sizeof(ObjectCreatedPacket), dcom_InstanceCreated);
  if (created) created->objectID = object->id;
  SendAndFree(socket, created);
}

void CallMethod(DCOMServerSocket* socket, const CallMethodPacket* packet) {
  // The size test comes first so that the subtraction after it cannot wrap. A packet of
  // callMethodOverhead + 8 bytes may claim at most 8 bytes of arguments. The id must be an index
  // that AddObject has handed out on this connection.
  if (packet->size < callMethodOverhead || packet->argsSize > packet->size - callMethodOverhead ||
      packet->objectID < 0 || packet->objectID >= socket->objectCount)
    return Refuse(socket);
  DCOMServerObject* object = socket->objects[packet->objectID];
  com::SerialBuffer* buffer = object->buffer;
  // One buffer serves both directions: the arguments go in here, and whatever size it reports
  // after the call is sent back as the results.
  buffer->WriteData(packet->args, packet->argsSize);
  dcomServerObject_CallMethod(object, static_cast<uint>(packet->methodID), buffer);
  uint results = buffer->GetSize();
  auto* returned =
      NewPacket<MethodReturnedPacket>(results + methodReturnedOverhead, dcom_MethodReturned);
  if (returned) {
    returned->argsSize = results;
    buffer->ReadData(returned->args, results);
  }
  SendAndFree(socket, returned);
  buffer->Free();
}

void DCOMServerSocket_OnReceivePacket(Socket* socket, Packet* packet) {
  auto* server = static_cast<DCOMServerSocket*>(socket);
  // The type field may be read only once the packet is known to reach that far; a framed packet
  // need only hold its four size bytes.
  if (packet->size < sizeof(DCOMPacket)) return Refuse(socket);
  switch (static_cast<DCOMPacket*>(packet)->type) {
    case dcom_CreateInstance:
      if (packet->size < sizeof(CreateInstancePacket)) return Refuse(socket);
      return CreateInstance(server, static_cast<CreateInstancePacket*>(packet));
    case dcom_CallMethod:
      // Covers the fixed fields before the cast; CallMethod then checks the argument length they
      // claim.
      if (packet->size < callMethodOverhead) return Refuse(socket);
      return CallMethod(server, static_cast<CallMethodPacket*>(packet));
    default:
      // Other types, the two reply types among them, are ignored and the connection stays open.
      return;
  }
}

// Also reached through Refuse, since Disconnect calls OnDisconnect. With the array gone and the
// count at 0, a second run does nothing to the objects and any later call id is out of range.
void DCOMServerSocket_OnDisconnect(Socket* socket, int) {
  auto* server = static_cast<DCOMServerSocket*>(socket);
  for (int i = 0; i < server->objectCount; i++) {
    DCOMServerObject* object = server->objects[i];
    // The real object has to be released here, because DCOMServerObject::Destruct drops only the
    // buffer.
    com::oInstance_DecRef(object->instance);
    object->instance = nullptr;
    com::oInstance_DecRef(object);
    server->objects[i] = nullptr;
  }
  com::oSystem_Delete(server->objects);
  server->objects = nullptr;
  server->objectCount = 0;
}

void DCOMService_OnAccept(Service* service) {
  if (!class_DCOMServerSocket) return;
  // Each accepted connection gets a socket with an object array of its own, so ids mean nothing
  // outside their connection.
  auto* socket = static_cast<Socket*>(com::oInstance_New(class_DCOMServerSocket));
  if (socket) socket->SetService(service);
}

// ---- Client ----

void DCOMClientObject_OnReceivePacket(Socket* socket, Packet* packet) {
  auto* client = static_cast<DCOMClientObject*>(socket);
  if (packet->size < sizeof(DCOMPacket)) return Refuse(socket);
  switch (static_cast<DCOMPacket*>(packet)->type) {
    case dcom_InstanceCreated: {
      if (packet->size < sizeof(ObjectCreatedPacket)) return Refuse(socket);
      // The id is kept for the packets that CallMethod sends later.
      client->objectID = static_cast<uint>(static_cast<ObjectCreatedPacket*>(packet)->objectID);
      client->answered = 1;
      return;
    }
    case dcom_MethodReturned: {
      auto* returned = static_cast<MethodReturnedPacket*>(packet);
      // The fixed part must be present before argsSize is read, and argsSize may not reach beyond
      // the packet's end.
      if (packet->size < methodReturnedOverhead ||
          returned->argsSize > packet->size - methodReturnedOverhead)
        return Refuse(socket);
      // The results land in the same buffer that held the arguments, where the caller of
      // CallMethod reads them.
      client->__ovrinBuffer->WriteData(returned->args, returned->argsSize);
      client->answered = 1;
      return;
    }
    default:
      return;
  }
}

void DCOMClientObject_OnDisconnect(Socket* socket, int) {
  // The field has three states: 0 while waiting, 1 once a reply came, 2 once the connection is
  // gone. Setting 2 ends the loop in AwaitAnswer and makes it return false.
  static_cast<DCOMClientObject*>(socket)->answered = 2;
}

// Pumps the client's own socket until the server answered or the
// connection went; true when it answered.
bool AwaitAnswer(DCOMClientObject* client) {
  // The packet and disconnect handlers run inside Process on this same thread, and that is how the
  // field changes during the loop.
  while (!client->answered) {
    // A false Process alone does not end the wait. The handle must be gone or disconnectCode above
    // 0; a live socket has -1 there.
    if (!client->Process() && (client->handle == invalidSocket || client->disconnectCode > 0))
      break;
  }
  return client->answered == 1;
}

}  // namespace

// Takes the real class name, such as "Chat", not "DCOMChat". Null and names already listed are
// ignored; if memory is short, the class stays forbidden.
void AllowDistributedClass(const char* className) {
  if (!className || IsAllowed(className)) return;
  auto* link = static_cast<sys::NamedLink*>(com::oSystem_New0(sizeof(sys::NamedLink)));
  if (!link) return;
  link->name = sys::CopyString(className);
  allowedClasses.Add(link);
}

// Empties only the list. Objects that were already created stay callable until their connection
// ends.
void ForbidDistributedClasses() {
  while (auto* link = static_cast<sys::NamedLink*>(allowedClasses.first)) {
    allowedClasses.Remove(link);
    com::oSystem_Delete(link->name);
    com::oSystem_Delete(link);
  }
}

// The untyped pointer stands for an Instance, so it is cast to that first and only then to the
// derived type. Returning false reports that there is no buffer to work with.
bool DCOMServerObject::Construct(void* instance) {
  auto* object = static_cast<DCOMServerObject*>(static_cast<com::Instance*>(instance));
  object->buffer = NewBuffer();
  return object->buffer != nullptr;
}

void DCOMServerObject::Destruct(void* instance) {
  auto* object = static_cast<DCOMServerObject*>(static_cast<com::Instance*>(instance));
  com::oInstance_DecRef(object->buffer);
  object->buffer = nullptr;
}

bool DCOMService::Construct(void* instance) {
  static_cast<DCOMService*>(static_cast<com::Instance*>(instance))->SetPort(dcomDefaultPort);
  return true;
}

bool DCOMClientObject::Construct(void* instance) {
  auto* client = static_cast<DCOMClientObject*>(static_cast<com::Instance*>(instance));
  client->__ovrinBuffer = NewBuffer();
  // Keeps the GUI thread from pumping this socket, so replies are handled only where AwaitAnswer
  // calls Process.
  client->SetProcessAlone(true);
  return client->__ovrinBuffer != nullptr;
}

void DCOMClientObject::Destruct(void* instance) {
  auto* client = static_cast<DCOMClientObject*>(static_cast<com::Instance*>(instance));
  com::oInstance_DecRef(client->__ovrinBuffer);
  client->__ovrinBuffer = nullptr;
}

// Returns true only after the server has answered the create request, not as soon as the socket is
// connected.
bool DCOMClientObject::Connect(const char* server, int port) {
  // The server reads the class name after its first eleven characters.
  const char* className = _class->fullName;
  // Checked before connecting: without at least one character after the prefix there is no class
  // to ask for.
  if (!className || strlen(className) <= clientClassPrefix) return false;
  // The class keeps the default OnConnect, so the connection is made in the caller and the request
  // can follow at once.
  if (!Socket::Connect(server, port)) return false;
  uint nameLength = static_cast<uint>(strlen(className));
  auto* request =
      NewPacket<CreateInstancePacket>(nameLength + createInstanceOverhead, dcom_CreateInstance);
  if (request) {
    memcpy(request->text, serverClassPrefix, serverPrefixSize);
    // Replaces the client prefix with "DCOM", so a client class for "Chat" asks for "DCOMChat".
    // strcpy also writes the terminator that RequestedName searches for.
    strcpy(request->text + serverPrefixSize, className + clientClassPrefix);
  }
  // Cleared before each request; a 1 left from an earlier reply would end the wait at once.
  answered = 0;
  if (!SendAndFree(this, request)) return false;
  return AwaitAnswer(this);
}

// The caller writes the arguments to __ovrinBuffer beforehand and reads the results from it after
// a true return.
bool DCOMClientObject::CallMethod(uint methodID) {
  if (!GetConnected()) return false;
  uint argsSize = __ovrinBuffer->GetSize();
  // With 12 bytes of arguments the packet is callMethodOverhead + 12 bytes long and argsSize is
  // 12, exactly the most that the server's check admits.
  auto* call = NewPacket<CallMethodPacket>(argsSize + callMethodOverhead, dcom_CallMethod);
  if (!call) return false;
  call->objectID = static_cast<int>(objectID);
  call->methodID = static_cast<int>(methodID);
  call->argsSize = argsSize;
  __ovrinBuffer->ReadData(call->args, argsSize);
  answered = 0;
  if (!SendAndFree(this, call)) return false;
  return AwaitAnswer(this);
}

}  // namespace ovrin::net

using namespace ovrin::com;
using namespace ovrin::net;

namespace {

const FunctionDecl dcomFunctions[] = {
    {"ovrin::net::AllowDistributedClass",
     "void ovrin::net::AllowDistributedClass(char * className)", AllowDistributedClass},
    {"ovrin::net::ForbidDistributedClasses", "void ovrin::net::ForbidDistributedClasses(void)",
     ForbidDistributedClasses},
};

// Used at registration and again by ForgetImports, so both work on the same slots.
const ImportDecl dcomImports[] = {
    ImportSlot(&dcomServerObject_CallMethod, "ovrin::net::DCOMServerObject", "CallMethod"),
};

}  // namespace

// Bases are declared before what derives from them: DCOMPacket comes ahead of the four packets
// that name it as their base.
void RegisterModule_dcom(Module* module) {
  DeclareEnum("dcom_ovc}ovrin::net::DCOMPacketType",
              {{"dcom_CreateInstance", dcom_CreateInstance},
               {"dcom_CallMethod", dcom_CallMethod},
               {"dcom_InstanceCreated", dcom_InstanceCreated},
               {"dcom_MethodReturned", dcom_MethodReturned}},
              module, "", privateAccess);
  ClassRegistration packet = DeclareRecord<DCOMPacket, Packet>(
      noHeadClass, "dcom_ovc}ovrin::net::DCOMPacket", module, "ovrin::net::Packet",
      privateAccess);
  AddDataMembers(packet.cls, {OVRIN_MEMBER(DCOMPacket, type, "dcom_ovc}ovrin::net::DCOMPacketType")});
  ClassRegistration create = DeclareRecord<CreateInstancePacket, DCOMPacket>(
      noHeadClass, "dcom_ovc}ovrin::net::CreateInstancePacket", module,
      "dcom_ovc}ovrin::net::DCOMPacket", privateAccess);
  // The registered four characters are only the start of the text, which runs on to its
  // terminator; args in the call and return packets likewise runs on for argsSize bytes.
  AddDataMembers(create.cls, {OVRIN_MEMBER(CreateInstancePacket, text, "char[4]")});
  ClassRegistration created = DeclareRecord<ObjectCreatedPacket, DCOMPacket>(
      noHeadClass, "dcom_ovc}ovrin::net::ObjectCreatedPacket", module,
      "dcom_ovc}ovrin::net::DCOMPacket", privateAccess);
  AddDataMembers(created.cls, {OVRIN_MEMBER(ObjectCreatedPacket, objectID, "int")});
  ClassRegistration call = DeclareRecord<CallMethodPacket, DCOMPacket>(
      noHeadClass, "dcom_ovc}ovrin::net::CallMethodPacket", module,
      "dcom_ovc}ovrin::net::DCOMPacket", privateAccess);
  AddDataMembers(call.cls, {
      OVRIN_MEMBER(CallMethodPacket, objectID, "int"),
      OVRIN_MEMBER(CallMethodPacket, methodID, "int"),
      OVRIN_MEMBER(CallMethodPacket, argsSize, "uint"),
      OVRIN_MEMBER(CallMethodPacket, args, "byte[4]"),
  });
  ClassRegistration returned = DeclareRecord<MethodReturnedPacket, DCOMPacket>(
      noHeadClass, "dcom_ovc}ovrin::net::MethodReturnedPacket", module,
      "dcom_ovc}ovrin::net::DCOMPacket", privateAccess);
  AddDataMembers(returned.cls, {
      OVRIN_MEMBER(MethodReturnedPacket, argsSize, "uint"),
      OVRIN_MEMBER(MethodReturnedPacket, args, "byte[4]"),
  });

  ClassRegistration serverObject = DeclareClass<DCOMServerObject>(
      &class_DCOMServerObject, "ovrin::net::DCOMServerObject", "", module);
  serverObject.DeclareSlots(DCOMServerObjectBodies{});
  AddDataMembers(serverObject.cls, {OVRIN_MEMBER(DCOMServerObject, instance, "ovrin::com::Instance")});

  // Only two slots are replaced. The default OnReceive stays and cuts the stream into the packets
  // that OnReceivePacket gets.
  SocketBodies serverBodies;
  serverBodies.OnReceivePacket = DCOMServerSocket_OnReceivePacket;
  serverBodies.OnDisconnect = DCOMServerSocket_OnDisconnect;
  DeclareClass<DCOMServerSocket, Socket>(&class_DCOMServerSocket,
                                         "dcom_ovc}ovrin::net::DCOMServerSocket",
                                         "ovrin::net::Socket", module, privateAccess)
      .Fill(serverBodies);

  ServiceBodies serviceBodies;
  serviceBodies.OnAccept = DCOMService_OnAccept;
  DeclareClass<DCOMService, Service>(&class_DCOMService, "ovrin::net::DCOMService",
                                     "ovrin::net::Service", module)
      .Fill(serviceBodies);

  ClassRegistration client = DeclareClass<DCOMClientObject, Socket>(
      &class_DCOMClientObject, "ovrin::net::DCOMClientObject", "ovrin::net::Socket", module);
  SocketBodies clientBodies;
  clientBodies.OnReceivePacket = DCOMClientObject_OnReceivePacket;
  clientBodies.OnDisconnect = DCOMClientObject_OnDisconnect;
  client.Fill(clientBodies);
  // This Connect also creates the remote object, unlike the one of Socket that it hides.
  client.Method("Connect", "bool Connect(char * server, int port)",
                MethodThunk<&DCOMClientObject::Connect>::Call);
  client.Method("CallMethod", "bool CallMethod(unsigned int methodID)",
                MethodThunk<&DCOMClientObject::CallMethod>::Call);
  AddDataMembers(client.cls, {
      OVRIN_MEMBER(DCOMClientObject, objectID, "uint"),
      OVRIN_MEMBER(DCOMClientObject, answered, "bool"),
      OVRIN_MEMBER(DCOMClientObject, __ovrinBuffer, "ovrin::com::SerialBuffer"),
  });
  RegisterFunctions(module, dcomFunctions);
  DeclareImports(module, dcomImports);
}

void UnregisterModule_dcom(Module* module) {
  ForgetImports(module, dcomImports);
  // The allowed list is emptied on every unregistration, whereas the class pointers are cleared
  // only when the module belongs to the program.
  ForbidDistributedClasses();
  if (BelongsToProgram(module)) {
    class_DCOMServerObject = nullptr;
    class_DCOMServerSocket = nullptr;
    class_DCOMService = nullptr;
    class_DCOMClientObject = nullptr;
  }
}
