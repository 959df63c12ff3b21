#include "net/Socket.h"

#include <winsock2.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "gui/GuiApplication.h"
#include "net/Service.h"
#include "sys/Mutex.h"
#include "sys/String.h"
#include "sys/Thread.h"

namespace ovrin::net {

com::Class* class_Socket;
com::VirtualSlot<void(Socket*)> socket_OnConnect;
com::VirtualSlot<uint(Socket*, const byte*, uint)> socket_OnReceive;
com::VirtualSlot<void(Socket*, int)> socket_OnDisconnect;
com::VirtualSlot<void(Socket*, Packet*)> socket_OnReceivePacket;
com::VirtualSlot<int(Socket*, byte*, int, uint)> socket_ReceiveData;
com::VirtualSlot<int(Socket*, const byte*, int, uint)> socket_SendData;
com::VirtualSlot<bool(Socket*, int)> socket_OnEstablishConnection;

namespace {

com::PropertyGlobals property_Socket_service;
com::PropertyGlobals property_Socket_processAlone;

// The thread that resolves a socket's host name and connects it.
struct SocketConnectThread : sys::Thread {
  Socket* socket;
};

com::Class* class_SocketConnectThread;

// A Winsock call wants its own structure types; our records share their layout.
sockaddr* AsSockAddr(SocketAddress* address) { return reinterpret_cast<sockaddr*>(address); }

struct NetworkLock {
  NetworkLock() { sys::Mutex::Wait(network.mutex); }
  ~NetworkLock() { sys::Mutex::Release(network.mutex); }
  NetworkLock(const NetworkLock&) = delete;
  NetworkLock& operator=(const NetworkLock&) = delete;
};

// Lock: expects network.mutex held, and gives it up around the call.
void NotifyDisconnect(Socket* socket, int code) {
  socket->disconnectNotified = true;
  sys::Mutex::Release(network.mutex);
  socket_OnDisconnect(socket, code);
  sys::Mutex::Wait(network.mutex);
}

bool IsMaxSocket(SocketHandle handle) {
  return handle != invalidSocket && static_cast<int>(handle) + 1 == network.ns;
}

void SignalGui() {
  if (gui::guiApp) gui::guiApp->SignalEvent();
}

// Lock: takes network.mutex.
void FinishConnecting(Socket* socket, bool connected) {
  NetworkLock lock;
  socket->connectState = connected ? 1 : -1;
  network.connectEvent = true;
  SignalGui();
}

// Lock: takes network.mutex, never across the blocking calls.
uint SocketConnectThread_Main(SocketConnectThread* thread) {
  Socket* socket = thread->socket;
  hostent* host = gethostbyname(socket->hostName);
  auto fail = [socket](int code) {
    if (code) {
      NetworkLock lock;
      socket->disconnectCode = code;
    }
    FinishConnecting(socket, false);
    return 0u;
  };
  if (!host || host->h_addrtype != AF_INET || !host->h_addr_list[0]) return fail(resolveFailed);
  {
    NetworkLock lock;
    if (socket->disconnecting) return fail(0);
    memcpy(&socket->peerAddress.address, host->h_addr_list[0], sizeof socket->peerAddress.address);
  }
  if (socket->type != udp &&
      connect(socket->handle, AsSockAddr(&socket->peerAddress), sizeof socket->peerAddress) != 0)
    return fail(connectFailed);
  {
    NetworkLock lock;
    in_addr address;
    address.s_addr = socket->peerAddress.address;
    snprintf(socket->inetAddress, inetAddressSize, "%s", inet_ntoa(address));
  }
  if (!socket_OnEstablishConnection(socket, static_cast<int>(socket->handle)))
    return fail(connectFailed);
  NetworkLock lock;
  FinishConnecting(socket, !socket->disconnecting);
  return 0;
}

SocketConnectThread* NewConnectThread(Socket* socket) {
  if (!class_SocketConnectThread) return nullptr;
  auto* thread = static_cast<SocketConnectThread*>(com::oInstance_New(class_SocketConnectThread));
  if (!thread) return nullptr;
  com::oInstance_IncRef(thread);
  thread->socket = socket;
  return thread;
}

// Lock: expects network.mutex held. The list a socket without a service is in.
sys::List* ListOf(const Socket* socket) {
  if (socket->connectState == 1) return &network.sockets;
  if (socket->connectState == -1 || socket->connectState == -2) return &network.connectSockets;
  return nullptr;
}

// Lock: expects network.mutex held. Whether the socket is in one of the
// network's lists: connecting, connected, or a service's client. Such a
// socket connects no second time, which would link it twice.
bool IsListed(const Socket* socket) { return socket->service || ListOf(socket); }

// Lock: expects network.mutex held. The handle a disconnected socket kept
// goes before the socket takes a new one.
void CloseUnlisted(Socket* socket) {
  if (socket->handle == invalidSocket) return;
  StopWatching(socket->handle);
  closesocket(socket->handle);
  socket->handle = invalidSocket;
}

// Whether the socket keeps the OnConnect of Socket itself, neither its class
// nor the instance overriding it: such a socket connects in the caller.
bool ConnectsInCaller(const Socket* socket) {
  return socket_OnConnect.Entry(socket->_vTbl) == socket_OnConnect.Entry(class_Socket->_vTbl);
}

// Lock: expects network.mutex held.
void WatchForReading(SocketHandle handle) {
  network.readSet.Add(handle);
  network.exceptSet.Add(handle);
}

// Lock: expects network.mutex held. After a connection made in the caller.
bool FinishConnectInCaller(Socket* socket) {
  bool connected = socket->connectState == 1 && !socket->disconnecting;
  if (connected) {
    network.writeSet.Remove(socket->handle);
    WatchForReading(socket->handle);
    network.sockets.Add(socket);
    TakeNetworkReference(socket);
    return true;
  }
  socket->connectState = 0;
  network.writeSet.Remove(socket->handle);
  bool wasMax = IsMaxSocket(socket->handle);
  closesocket(socket->handle);
  socket->handle = invalidSocket;
  if (wasMax) Network_DetermineMaxSocket();
  return false;
}

// Connect and DatagramConnect once their handle is made.
// Lock: takes network.mutex, released while connecting in the caller.
bool ConnectHandle(Socket* socket, SocketHandle made, const char* address, int port) {
  NetworkLock lock;
  SocketConnectThread* thread =
      HasRoomToWatch() && !IsListed(socket) ? NewConnectThread(socket) : nullptr;
  if (!thread) {
    closesocket(made);
    return false;
  }
  CloseUnlisted(socket);
  com::oSystem_Delete(socket->hostName);
  socket->hostName = sys::CopyString(address);
  socket->disconnecting = false;
  socket->peerAddress = SocketAddress{};
  socket->peerAddress.family = AF_INET;
  socket->peerAddress.port = htons(static_cast<uint16>(port));
  socket->service = nullptr;
  socket->disconnectNotified = false;
  socket->disconnectCode = -1;
  socket->handle = made;
  socket->connectState = -2;
  network.writeSet.Add(made);
  if (!socket->processAlone) RaiseMaxSocket(made);
  socket->connectThread = thread;
  if (!ConnectsInCaller(socket)) {
    network.connectSockets.Add(socket);
    TakeNetworkReference(socket);
    thread->Create();
    return true;
  }
  sys::Mutex::Release(network.mutex);
  SocketConnectThread_Main(thread);
  sys::Mutex::Wait(network.mutex);
  bool connected = FinishConnectInCaller(socket);
  ForgetConnectThread(socket);
  return connected;
}

SocketHandle NewHandle(int kind) {
  SOCKET made = ::socket(AF_INET, kind, 0);
  return made == INVALID_SOCKET ? invalidSocket : static_cast<SocketHandle>(made);
}

bool ResizeReceiveBuffer(Socket* socket, uint size) {
  auto* buffer = static_cast<byte*>(com::oSystem_Renew(socket->receiveBuffer, size));
  if (!buffer) return false;
  socket->receiveBuffer = buffer;
  socket->receiveBufferSize = size;
  return true;
}

// Grows the buffer when its free room falls to receiveStep - 1 bytes or less.
bool MakeReceiveRoom(Socket* socket) {
  if (socket->receiveBufferSize - socket->receivedBytes >= receiveStep) return true;
  uint grown = socket->receiveBufferSize + receiveStep;
  if (grown < socket->receiveBufferSize) return false;
  return ResizeReceiveBuffer(socket, grown);
}

// A datagram host learns each sender, so that it can answer.
bool LearnsSender(const Socket* socket) { return socket->type == udp && !socket->hostName; }

int ReceiveInto(Socket* socket, byte* room, int count) {
  if (!LearnsSender(socket)) return socket_ReceiveData(socket, room, count, 0);
  int fromSize = sizeof socket->peerAddress;
  return recvfrom(socket->handle, reinterpret_cast<char*>(room), count, 0,
                  AsSockAddr(&socket->peerAddress), &fromSize);
}

// Reads what waits on the handle; false when nothing arrived.
bool ReadArrived(Socket* socket) {
  uint room = socket->receiveBufferSize - socket->receivedBytes;
  int count = room > static_cast<uint>(INT_MAX) ? INT_MAX : static_cast<int>(room);
  int read = ReceiveInto(socket, socket->receiveBuffer + socket->receivedBytes, count);
  if (read < 0) {
    socket->disconnectCode = remoteLost;
  } else if (read == 0) {
    socket->disconnectCode = remoteClosed;
  } else {
    socket->receivedBytes += static_cast<uint>(read);
    return true;
  }
  return false;
}

void DropReceived(Socket* socket) {
  socket->receivedBytes = 0;
  socket->leftOver = false;
}

// Offers the buffered bytes to OnReceive until it wants more than is there.
void DeliverReceived(Socket* socket) {
  uint used = 0;
  byte* const buffer = socket->receiveBuffer;
  while (used < socket->receivedBytes) {
    uint offered = socket->receivedBytes - used;
    uint taken = socket_OnReceive(socket, buffer + used, offered);
    // A handler that freed its own socket took the buffer with it.
    if (socket->receiveBuffer != buffer) return;
    // One that disconnected wants nothing more that the peer sent.
    if (socket->disconnecting) return DropReceived(socket);
    if (taken == 0) {
      socket->leftOver = true;
      if (!socket->processAlone) network.leftOverBytes = true;
      break;
    }
    used += taken < offered ? taken : offered;
  }
  if (used == socket->receivedBytes) {
    socket->receivedBytes = 0;
  } else if (used) {
    memmove(buffer, buffer + used, socket->receivedBytes - used);
    socket->receivedBytes -= used;
  }
}

// A peer that sends what no packet can be has lost the stream: the
// connection ends, and nothing it sent after that point is read.
void RefuseStream(Socket* socket) {
  if (socket->type == udp) return;
  NetworkLock lock;
  if (socket->disconnectCode == -1) socket->disconnectCode = remoteLost;
}

bool Contains(const SocketSet* set, SocketHandle handle) { return set && set->Contains(handle); }

// One pass over a socket once it is known whether its handle is readable
// and whether it reported an error.
bool ProcessReadiness(Socket* socket, bool readable, bool failed) {
  // A socket a handler freed during this pass waits for nothing more.
  if (socket->handle == invalidSocket) return false;
  bool handled = false;
  if (readable || socket->leftOver) {
    handled = true;
    if (!MakeReceiveRoom(socket)) {
      FreeSocketWithCode(socket, remoteLost);
      return true;
    }
    bool arrived = readable && socket->disconnectCode == -1 && ReadArrived(socket);
    if (arrived || socket->leftOver) {
      uint offered = socket->receivedBytes;
      socket->leftOver = false;
      DeliverReceived(socket);
      if (socket->handle == invalidSocket) return true;
      // After the peer's close nothing more arrives. What is left is offered
      // again while OnReceive keeps taking some of it (a reader taking what
      // its own buffer has room for); once a pass takes none, nothing can
      // complete it: it goes, so that the close is reported rather than the
      // rest offered forever.
      if (socket->leftOver && socket->disconnectCode >= 0 && socket->receivedBytes == offered)
        DropReceived(socket);
    }
  } else if (failed) {
    if (socket->type != udp) {
      FreeSocketWithCode(socket, remoteLost);
      return true;
    }
    handled = true;
  }
  if (socket->receivedBytes == 0 && socket->disconnectCode >= 0) {
    handled = true;
    if (socket->type != udp) FreeSocketWithCode(socket, socket->disconnectCode);
  }
  return handled;
}

// Offers what the socket holds before the system is asked for more, which
// costs a select. True when that settled the pass: OnReceive took some,
// the socket closed or was freed; the pass's result is in *handled. False
// when OnReceive took nothing and waits for more bytes.
bool DeliverBuffered(Socket* socket, bool* handled) {
  uint before = socket->receivedBytes;
  *handled = ProcessReadiness(socket, false, false);
  return socket->handle == invalidSocket || !socket->leftOver || socket->receivedBytes < before ||
         socket->disconnectCode > 0;
}

}  // namespace

void TakeNetworkReference(Socket* socket) { com::oInstance_IncRef(socket); }

void ReleaseNetworkReference(Socket* socket) { com::oInstance_DecRef(socket); }

void ReserveReceiveBuffer(Socket* socket, uint size) {
  if (socket->receiveBufferSize < size) ResizeReceiveBuffer(socket, size);
}

void ForgetConnectThread(Socket* socket) {
  com::oInstance_DecRef(socket->connectThread);
  socket->connectThread = nullptr;
}

// ---- Connecting ----

bool Socket::Connect(const char* address, int port) {
  if (!address) return false;
  SocketHandle made = NewHandle(SOCK_STREAM);
  if (made == invalidSocket) return false;
  return ConnectHandle(this, made, address, port);
}

bool Socket::DatagramConnect(const char* sendAddress, int port) {
  if (!sendAddress) return false;
  SocketHandle made = NewHandle(SOCK_DGRAM);
  if (made == invalidSocket) return false;
  type = udp;
  return ConnectHandle(this, made, sendAddress, port);
}

bool Socket::DatagramHost(int port) {
  SocketHandle made = NewHandle(SOCK_DGRAM);
  if (made == invalidSocket) return false;
  BOOL reuse = TRUE;
  setsockopt(made, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  SocketAddress local{};
  local.family = AF_INET;
  local.port = htons(static_cast<uint16>(port));
  local.address = networkSettings.listenAddress;
  NetworkLock lock;
  if (!HasRoomToWatch() || IsListed(this) || bind(made, AsSockAddr(&local), sizeof local) != 0) {
    closesocket(made);
    return false;
  }
  CloseUnlisted(this);
  type = udp;
  handle = made;
  network.sockets.Add(this);
  TakeNetworkReference(this);
  disconnectCode = -1;
  connectState = 1;
  network.writeSet.Remove(made);
  WatchForReading(made);
  RaiseMaxSocket(made);
  return true;
}

// ---- Disconnecting and freeing ----

void Socket::Disconnect(DisconnectCode code) {
  bool leftList = false;
  {
    NetworkLock lock;
    disconnecting = true;
    disconnectCode = code;
    if (!disconnectNotified) {
      // A socket still connecting on its thread stays in connectSockets:
      // the pump frees it once the thread has ended.
      if (!service && connectState != -2) {
        if (sys::List* list = ListOf(this)) {
          list->Remove(this);
          leftList = true;
        }
        connectState = 0;
      }
      NotifyDisconnect(this, code);
    }
    if (IsMaxSocket(handle)) Network_DetermineMaxSocket();
    StopWatching(handle);
    // The network lets go of its reference, but never of the last one: the
    // caller may still be using the socket.
    if (leftList && _refCount > 1) _refCount--;
  }
  if (handle != invalidSocket) shutdown(handle, SD_BOTH);
}

void FreeSocket(Socket* socket) {
  NetworkLock lock;
  if (!socket->service) {
    if (sys::List* list = ListOf(socket)) list->Remove(socket);
    socket->connectState = 0;
  }
  if (!socket->disconnectNotified) NotifyDisconnect(socket, socket->disconnectCode);
  if (Service* service = socket->service) {
    service->clients.Remove(socket);
    socket->service = nullptr;
  }
  SocketHandle closed = socket->handle;
  if (closed != invalidSocket) {
    closesocket(closed);
    socket->handle = invalidSocket;
    StopWatching(closed);
  }
  com::oSystem_Delete(socket->hostName);
  socket->hostName = nullptr;
  com::oSystem_Delete(socket->receiveBuffer);
  socket->receiveBuffer = nullptr;
  socket->receiveBufferSize = 0;
  socket->receivedBytes = 0;
  socket->disconnectCode = 0;
}

void FreeSocketWithCode(Socket* socket, int code) {
  bool wasMax, held;
  {
    NetworkLock lock;
    socket->disconnectCode = code;
    wasMax = IsMaxSocket(socket->handle);
    // A socket that Disconnect took out of its list gave the network's
    // reference up then; only one still listed holds it.
    held = IsListed(socket);
  }
  // FreeSocket takes the mutex itself and gives it up around OnDisconnect;
  // holding it here as well would keep it across the handler.
  FreeSocket(socket);
  if (held) ReleaseNetworkReference(socket);
  if (wasMax) Network_DetermineMaxSocket();
}

bool Socket::Construct(void* instance) {
  Socket* socket = static_cast<Socket*>(static_cast<com::Instance*>(instance));
  socket->handle = invalidSocket;
  return Network_Initialize();
}

void Socket::Destruct(void* instance) {
  Socket* socket = static_cast<Socket*>(static_cast<com::Instance*>(instance));
  // References that OnDisconnect takes and drops must not delete it again.
  socket->_refCount = INT_MAX;
  FreeSocket(socket);
  socket->_refCount = 0;
}

// ---- Sending ----

bool Socket::Send(const void* buffer, int size) {
  if (handle == invalidSocket || !buffer || size <= 0) return false;
  const byte* bytes = static_cast<const byte*>(buffer);
  if (type == udp) {
    int sent = sendto(handle, reinterpret_cast<const char*>(bytes), size, 0,
                      AsSockAddr(&peerAddress), sizeof peerAddress);
    return sent == size;
  }
  // A blocking send normally takes everything, but not always: what it left
  // is sent again, so that a caller is never told of bytes that never went.
  while (size > 0) {
    int sent = socket_SendData(this, bytes, size, 0);
    if (sent <= 0 || sent > size) return false;
    bytes += sent;
    size -= sent;
  }
  return true;
}

bool Socket::SendPacket(const Packet* packet) {
  if (!packet || packet->size < sizeof(Packet) || packet->size > static_cast<uint>(INT_MAX))
    return false;
  return Send(packet, static_cast<int>(packet->size));
}

bool Socket::SendString(const char* string) {
  if (!string) return false;
  return Send(string, static_cast<int>(strlen(string)));
}

bool Socket_Sendf(Socket* socket, const char* format, ...) {
  if (!socket || !format) return false;
  char text[sendfBufferSize];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0 || length >= sendfBufferSize) return false;
  return socket->SendString(text);
}

// ---- Receiving ----

uint Socket_OnReceive(Socket* socket, const byte* buffer, uint count) {
  if (count < sizeof(Packet)) return 0;
  uint size;
  memcpy(&size, buffer, sizeof size);
  if (size < sizeof(Packet) || size > networkSettings.maxPacketSize) {
    RefuseStream(socket);
    return count;
  }
  if (count < size) return 0;
  // The handler may write into the packet; what it takes is what arrived.
  socket_OnReceivePacket(socket, reinterpret_cast<Packet*>(const_cast<byte*>(buffer)));
  return size;
}

int Socket_ReceiveData(Socket* socket, byte* buffer, int count, uint flags) {
  return recv(socket->handle, reinterpret_cast<char*>(buffer), count, static_cast<int>(flags));
}

int Socket_SendData(Socket* socket, const byte* buffer, int count, uint flags) {
  return send(socket->handle, reinterpret_cast<const char*>(buffer), count,
              static_cast<int>(flags));
}

bool ProcessSocket(Socket* socket, const SocketSet* readSet, const SocketSet*,
                   const SocketSet* exceptSet) {
  return ProcessReadiness(socket, Contains(readSet, socket->handle),
                          Contains(exceptSet, socket->handle));
}

bool Socket::Process() {
  if (handle == invalidSocket) return false;
  bool handled = false;
  if (leftOver && !disconnecting && DeliverBuffered(this, &handled)) return handled;
  if (disconnectCode > 0) return false;
  // With nothing held, a blocking read waits for data, the close or a
  // failure just as a select without time-out would, and spares a call
  // that costs about as much as the read itself.
  if (!leftOver) return ProcessReadiness(this, true, false);
  fd_set readSet, exceptSet;
  FD_ZERO(&readSet);
  FD_ZERO(&exceptSet);
  FD_SET(handle, &readSet);
  FD_SET(handle, &exceptSet);
  timeval noWait = {0, 0};
  int selected = select(static_cast<int>(handle) + 1, &readSet, nullptr, &exceptSet, &noWait);
  // On an error select leaves the sets as given; the read that follows
  // then reports what went wrong.
  bool readable = selected < 0 || FD_ISSET(handle, &readSet);
  return ProcessReadiness(this, readable, selected > 0 && FD_ISSET(handle, &exceptSet));
}

// ---- Properties ----

static void AcceptInto(Socket* socket, Service* service) {
  service->accepted = true;
  SocketAddress from{};
  int fromSize = sizeof from;
  SOCKET accepted = accept(service->handle, AsSockAddr(&from), &fromSize);
  if (accepted == INVALID_SOCKET) return;
  NetworkLock lock;
  if (!HasRoomToWatch()) {
    closesocket(accepted);
    return;
  }
  service->clients.Add(socket);
  TakeNetworkReference(socket);
  int bufferSize = static_cast<int>(receiveStep);
  setsockopt(accepted, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bufferSize),
             sizeof bufferSize);
  setsockopt(accepted, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bufferSize),
             sizeof bufferSize);
  socket->disconnecting = false;
  com::oSystem_Delete(socket->hostName);
  socket->hostName = nullptr;
  socket->peerAddress = from;
  in_addr address;
  address.s_addr = from.address;
  snprintf(socket->inetAddress, inetAddressSize, "%s", inet_ntoa(address));
  socket->handle = static_cast<SocketHandle>(accepted);
  socket->disconnectCode = -1;
  socket->connectThread = nullptr;
  socket->service = service;
  WatchForReading(socket->handle);
  RaiseMaxSocket(socket->handle);
}

void Socket::SetService(Service* value) {
  if (value) AcceptInto(this, value);
  com::FirePropertyWatchers(this, property_Socket_service);
}

void Socket::SetProcessAlone(bool value) {
  processAlone = value;
  com::FirePropertyWatchers(this, property_Socket_processAlone);
}

}  // namespace ovrin::net

using namespace ovrin::com;
using namespace ovrin::net;

namespace {

const ImportDecl socketImports[] = {
    ImportSlot(&socket_OnConnect, "ovrin::net::Socket", "OnConnect"),
    ImportSlot(&socket_OnReceive, "ovrin::net::Socket", "OnReceive"),
    ImportSlot(&socket_OnDisconnect, "ovrin::net::Socket", "OnDisconnect"),
    ImportSlot(&socket_OnReceivePacket, "ovrin::net::Socket", "OnReceivePacket"),
    ImportSlot(&socket_ReceiveData, "ovrin::net::Socket", "ReceiveData"),
    ImportSlot(&socket_SendData, "ovrin::net::Socket", "SendData"),
    ImportSlot(&socket_OnEstablishConnection, "ovrin::net::Socket", "OnEstablishConnection"),
};

}  // namespace

void RegisterModule_Socket(Module* module) {
  DeclareEnum("ovrin::net::SocketType", {{"tcp", tcp}, {"udp", udp}}, module);
  DeclareEnum("ovrin::net::DisconnectCode",
              {{"remoteLost", remoteLost},
               {"remoteClosed", remoteClosed},
               {"resolveFailed", resolveFailed},
               {"connectFailed", connectFailed}},
              module);
  ClassRegistration packet = DeclareRecord<Packet>(noHeadClass, "ovrin::net::Packet", module);
  AddDataMembers(packet.cls, {OVRIN_MEMBER(Packet, size, "uint")});

  ClassRegistration socket =
      DeclareClass<Socket>(&class_Socket, "ovrin::net::Socket", "", module);
  SocketBodies defaults;
  defaults.OnReceive = Socket_OnReceive;
  defaults.ReceiveData = Socket_ReceiveData;
  defaults.SendData = Socket_SendData;
  socket.DeclareSlots(defaults);
  socket.Method("Connect", "bool Connect(char * address, int port)", MethodThunk<&Socket::Connect>::Call);
  socket.Method("DatagramConnect", "bool DatagramConnect(char * sendAddress, int port)",
                MethodThunk<&Socket::DatagramConnect>::Call);
  socket.Method("DatagramHost", "bool DatagramHost(int port)",
                MethodThunk<&Socket::DatagramHost>::Call);
  socket.Method("Disconnect", "void Disconnect(ovrin::net::DisconnectCode code)",
                MethodThunk<&Socket::Disconnect>::Call);
  socket.Method("Send", "bool Send(void * buffer, int size)", MethodThunk<&Socket::Send>::Call);
  socket.Method("SendPacket", "bool SendPacket(ovrin::net::Packet packet)",
                MethodThunk<&Socket::SendPacket>::Call);
  socket.Method("SendString", "bool SendString(char * string)",
                MethodThunk<&Socket::SendString>::Call);
  socket.Method("Sendf", "bool Sendf(char * format, ...)", Socket_Sendf);
  socket.Method("Process", "bool Process()", MethodThunk<&Socket::Process>::Call);
  AddProperties(socket.cls, {
      {"service", "ovrin::net::Service", MethodThunk<&Socket::SetService>::Call,
       MethodThunk<&Socket::GetService>::Call, &property_Socket_service},
      {"inetAddress", "char *", nullptr, MethodThunk<&Socket::GetInetAddress>::Call, nullptr},
      {"next", "ovrin::net::Socket", nullptr, MethodThunk<&Socket::GetNext>::Call, nullptr},
      {"connected", "bool", nullptr, MethodThunk<&Socket::GetConnected>::Call, nullptr},
      {"processAlone", "bool", MethodThunk<&Socket::SetProcessAlone>::Call,
       MethodThunk<&Socket::GetProcessAlone>::Call, &property_Socket_processAlone},
  });

  ClassRegistration thread = DeclareClass<SocketConnectThread, ovrin::sys::Thread>(
      &class_SocketConnectThread, "Socket_ovc}ovrin::net::SocketConnectThread",
      "ovrin::sys::Thread", module, privateAccess);
  thread.Override("Main", SocketConnectThread_Main);
  DeclareImports(module, socketImports);
}

void UnregisterModule_Socket(Module* module) {
  ForgetImports(module, socketImports);
  ForgetProperties(module, {&property_Socket_service, &property_Socket_processAlone});
  if (BelongsToProgram(module)) {
    class_Socket = nullptr;
    class_SocketConnectThread = nullptr;
  }
}
