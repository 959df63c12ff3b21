// TCP and UDP sockets. A stream socket hands what it receives to OnReceive,
// which returns how many bytes it used; the default OnReceive cuts the stream
// into packets, each starting with its whole length in four bytes (host byte
// order), and hands every whole packet to OnReceivePacket.
//
// A socket whose class keeps the default OnConnect connects in the caller;
// one that overrides it connects on a thread of its own and is told through
// OnConnect, or through OnDisconnect with resolveFailed or connectFailed, in
// the event loop. Every handler runs on the GUI thread inside the pump,
// except OnEstablishConnection (on the connecting thread) and the handlers
// of a processAlone socket (on the thread that calls Process).
//
//   SocketBodies bodies;
//   bodies.OnReceivePacket = Chat_OnReceivePacket;  // void(Socket*, Packet*)
//   DeclareClass<Chat, Socket>(&class_Chat, "Chat", "ovrin::net::Socket", module).Fill(bodies);
#pragma once

#include "com/instance.h"
#include "com/registration.h"
#include "net/network.h"

namespace ovrin::net {

enum SocketType : int32_t { tcp = 0, udp = 1 };

enum DisconnectCode : int32_t {
  remoteLost = 1,
  remoteClosed = 2,
  resolveFailed = 3,
  connectFailed = 4
};

// The head of every framed packet: its whole length, these four bytes
// included; the payload follows.
struct Packet {
  uint size;
};

static_assert(sizeof(Packet) == 4, "Packet is its size alone");

// An IPv4 socket address: family, port (network order), address (network
// order) and eight zero bytes.
struct SocketAddress {
  uint16 family;
  uint16 port;
  uint address;
  byte zero[8];
};

static_assert(sizeof(SocketAddress) == 16, "SocketAddress is a sockaddr_in");

constexpr int inetAddressSize = 20;

struct Socket : com::Instance {
  Service* service;  // the service that accepted this socket, or null
  bool32 leftOver;   // the last OnReceive loop left bytes in the buffer
  char inetAddress[inetAddressSize];
  Socket* prev;  // the one list link: sockets, connectSockets or a service's clients
  Socket* next;
  SocketHandle handle;
  char* hostName;  // owned
  sys::Thread* connectThread;
  int disconnectCode;  // -1 while live, the DisconnectCode once gone, 0 once freed
  bool32 disconnecting;
  int connectState;  // -2 connecting, -1 failed, 0 none (and a service's clients), 1 connected
  bool32 disconnectNotified;
  byte* receiveBuffer;  // owned; grows in steps of receiveStep
  uint receivedBytes;
  uint receiveBufferSize;
  SocketType type;
  bool32 processAlone;  // pumped by its owner through Process, never by the GUI thread
  SocketAddress peerAddress;

  // Registered methods.
  // Lock: takes network.mutex.
  bool Connect(const char* address, int port);
  // Lock: takes network.mutex.
  bool DatagramConnect(const char* sendAddress, int port);
  // Lock: takes network.mutex.
  bool DatagramHost(int port);
  // Lock: takes network.mutex, released around OnDisconnect.
  void Disconnect(DisconnectCode code);
  // Sends all of it, or reports the failure.
  bool Send(const void* buffer, int size);
  bool SendPacket(const Packet* packet);
  bool SendString(const char* string);
  // Lock: expects no network lock held by another thread on this socket.
  // Bytes the socket still holds go to OnReceive before the system is asked
  // for more, also after the peer's close, which is reported once they are
  // used.
  bool Process();

  // Property accessors.
  // Lock: takes network.mutex.
  void SetService(Service* value);
  Service* GetService() const { return service; }
  const char* GetInetAddress() const { return inetAddress; }
  Socket* GetNext() const { return next; }
  bool GetConnected() const { return connectState == -2 || connectState == 1; }
  void SetProcessAlone(bool value);
  bool GetProcessAlone() const { return processAlone; }

  static bool Construct(void* socket);
  static void Destruct(void* socket);
};

// Where a socket keeps its list link, for the lists that hold sockets.
constexpr uint socketListOffset = 40;

OVRIN_ASSERT_LAYOUT(offsetof(Socket, service) == 12 && offsetof(Socket, inetAddress) == 20 &&
                        offsetof(Socket, prev) == socketListOffset && offsetof(Socket, handle) == 48 &&
                        offsetof(Socket, receiveBuffer) == 76 &&
                        offsetof(Socket, peerAddress) == 96 && sizeof(Socket) == 112,
                    "Socket is the header plus its fields in declaration order");

// Formats with the printf rules and sends the text like SendString; text
// longer than sendfBufferSize - 1 bytes is refused, never cut.
bool Socket_Sendf(Socket* socket, const char* format, ...);
constexpr int sendfBufferSize = 1040;

// The receive buffer grows by this much whenever its free room falls to
// receiveStep - 1 bytes or less.
constexpr uint receiveStep = 65536;

// The slots of a socket, in slot order after those of Instance.
#define OVRIN_SOCKET_SLOTS(SLOT)                                                            \
  SLOT(OnConnect, "void OnConnect(void)", void(Socket*))                                    \
  SLOT(OnReceive, "uint OnReceive(const byte * buffer, uint count)",                        \
       uint(Socket*, const byte*, uint))                                                    \
  SLOT(OnDisconnect, "void OnDisconnect(int code)", void(Socket*, int))                     \
  SLOT(OnReceivePacket, "void OnReceivePacket(ovrin::net::Packet packet)",                  \
       void(Socket*, Packet*))                                                              \
  SLOT(ReceiveData, "int ReceiveData(byte * buffer, int count, uint flags)",               \
       int(Socket*, byte*, int, uint))                                                      \
  SLOT(SendData, "int SendData(byte * buffer, int count, uint flags)",                     \
       int(Socket*, const byte*, int, uint))                                                \
  SLOT(OnEstablishConnection, "bool OnEstablishConnection(int s)", bool(Socket*, int))
OVRIN_SLOT_BODIES(SocketBodies, OVRIN_SOCKET_SLOTS)

extern com::Class* class_Socket;
extern com::VirtualSlot<void(Socket*)> socket_OnConnect;
extern com::VirtualSlot<uint(Socket*, const byte*, uint)> socket_OnReceive;
extern com::VirtualSlot<void(Socket*, int)> socket_OnDisconnect;
extern com::VirtualSlot<void(Socket*, Packet*)> socket_OnReceivePacket;
extern com::VirtualSlot<int(Socket*, byte*, int, uint)> socket_ReceiveData;
extern com::VirtualSlot<int(Socket*, const byte*, int, uint)> socket_SendData;
extern com::VirtualSlot<bool(Socket*, int)> socket_OnEstablishConnection;

// The default bodies, for classes that extend rather than replace them.
uint Socket_OnReceive(Socket* socket, const byte* buffer, uint count);
int Socket_ReceiveData(Socket* socket, byte* buffer, int count, uint flags);
int Socket_SendData(Socket* socket, const byte* buffer, int count, uint flags);

// The network's own operations on sockets, used by the pump and by services.
// Lock: expects network.processMutex or the socket's owner; takes network.mutex.
bool ProcessSocket(Socket* socket, const SocketSet* readSet, const SocketSet* writeSet,
                   const SocketSet* exceptSet);
// Lock: takes network.mutex, released around OnDisconnect.
void FreeSocket(Socket* socket);
// Frees the socket with `code` and gives up the network's reference.
// Lock: takes network.mutex.
void FreeSocketWithCode(Socket* socket, int code);
// The network's reference on a socket in one of its lists.
void TakeNetworkReference(Socket* socket);
void ReleaseNetworkReference(Socket* socket);
// Grows the receive buffer to `size` bytes, keeping what it holds, so that
// one read can take that much; when memory is short it stays as it was.
// Lock: expects the socket's owner, like Process.
void ReserveReceiveBuffer(Socket* socket, uint size);
// Lock: expects network.mutex held. Ends the connect thread's record once it finished.
void ForgetConnectThread(Socket* socket);

}  // namespace ovrin::net
