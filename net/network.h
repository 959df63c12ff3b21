// The network state: the lists of live sockets and services, the sets of
// handles that the network thread watches with one select, and the locks and
// semaphores of the hand-over by which socket events reach the GUI thread.
//
// The network thread only waits: when select reports activity it wakes the
// GUI thread (GuiApplication::SignalEvent) and sleeps on selectSemaphore until
// the GUI thread's pump (GuiApplication::ProcessNetworkEvents, defined in
// network.cpp) has handled the event. Every handler of a socket or service
// therefore runs on the GUI thread, inside the event loop, except for sockets
// that set processAlone: their owner pumps them with Socket::Process.
//
// Lock order: processMutex before mutex. The pump holds both for its whole
// pass; the network thread and the connect threads take only mutex, and
// never across a blocking call. Both are re-entrant for their owner.
#pragma once

#include "com/instance.h"
#include "sys/List.h"
#include "sys/forward.h"

namespace ovrin::net {

struct Packet;
struct Service;
struct Socket;

// The Winsock handle of a socket; invalidSocket once closed.
using SocketHandle = uint;
constexpr SocketHandle invalidSocket = ~0u;

// How many handles one set holds. A socket that would not fit is refused
// (its Connect, DatagramHost or Start fails, an accepted connection is
// closed), never silently left unwatched.
constexpr int socketSetSize = 1024;

// A Winsock fd_set of socketSetSize handles: a count, then the handles.
struct SocketSet {
  uint count;
  SocketHandle handles[socketSetSize];

  void Clear() { count = 0; }
  bool HasRoom() const { return count < static_cast<uint>(socketSetSize); }
  // Appends without looking for duplicates; false when the set is full.
  bool Add(SocketHandle handle);
  // Removes the first equal entry, moving the later ones down.
  void Remove(SocketHandle handle);
  bool Contains(SocketHandle handle) const;
};

static_assert(sizeof(SocketSet) == 4 + 4 * socketSetSize, "SocketSet is an fd_set's layout");

struct NetworkData {
  sys::List sockets;         // of Socket: connected TCP sockets and datagram sockets
  sys::List services;        // of Service, started ones
  sys::List connectSockets;  // of Socket: connecting on a connect thread
  SocketSet readSet;         // the master sets
  SocketSet writeSet;        // connect completion
  SocketSet exceptSet;
  SocketSet selectRS;  // the network thread's working copies
  SocketSet selectWS;
  SocketSet selectES;
  int ns;  // one more than the highest watched handle; 0: nothing is watched
  sys::Thread* networkThread;
  sys::Semaphore* socketsSemaphore;  // wakes a network thread that sleeps for lack of sockets
  sys::Semaphore* selectSemaphore;   // the pump's answer to the network thread
  bool32 networkEvent;
  bool32 connectEvent;
  bool32 networkInitialized;
  bool32 networkTerminated;
  uint errorLevel;
  uint lastErrorCode;
  bool32 leftOverBytes;  // a socket the pump serves holds bytes its OnReceive left
  sys::Mutex* processMutex;
  sys::Mutex* mutex;  // the lists, the sets, ns, the event flags, the connection fields
  int mainThreadID;
  sys::List mtSemaphores;  // of sys::Link holding the Semaphore of a thread in WaitNetworkEvent
};

extern NetworkData network;

// What the network reads from the settings file "ovrin" (section "Network")
// when it starts: "listenAddress", the dotted address services and datagram
// hosts bind to (the loopback unless set), and "maxPacketSize", the largest
// packet the framing accepts.
struct NetworkSettings {
  uint listenAddress;  // network byte order
  uint maxPacketSize;
};

constexpr uint defaultMaxPacketSize = 16u << 20;

extern NetworkSettings networkSettings;

// Lock: takes network.mutex.
bool Network_Initialize();
// Lock: takes network.processMutex (and keeps it: the pump never runs again).
void Network_Terminate();
// Lock: takes network.mutex.
void Network_DetermineMaxSocket();

// Lock: expects network.mutex held. Makes ns cover the handle, waking a
// network thread that sleeps for lack of sockets.
void RaiseMaxSocket(SocketHandle handle);
// Lock: expects network.mutex held. True when one more handle can be watched.
bool HasRoomToWatch();
// Lock: expects network.mutex held. The handle leaves the three master sets.
void StopWatching(SocketHandle handle);

// The caller's buffers: a dotted address needs 16 bytes with its terminator.
bool GetAddressFromName(const char* hostName, char* inetAddress);
bool GetNameFromAddress(const char* inetAddress, char* hostName);
bool GetHostName(char* hostName, int size);

}  // namespace ovrin::net
