/*
 * Watches socket handles on a worker thread and runs their handlers from the event loop's pump.
 * The thread selects on its own copies of the master sets, raises networkEvent and sleeps;
 * ProcessNetworkEvents then selects again without waiting, serves sockets, services and finished
 * connections, and wakes the thread. Both sides meet in the global `network`, which they share
 * under its mutex. RegisterModule_network has to run before Network_Initialize, because it
 * declares the class of the thread. The rest reads the settings, looks up host names and describes
 * the functions to the runtime.
 */
#include "net/network.h"

#include <winsock2.h>

#include <cstdio>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/GuiApplication.h"
#include "net/Service.h"
#include "net/Socket.h"
#include "sys/GlobalSettings.h"
#include "sys/Mutex.h"
#include "sys/Semaphore.h"
#include "sys/Thread.h"

namespace ovrin::net {

// Static storage starts out zeroed, so networkInitialized is false and both mutexes are null until
// Network_Initialize runs.
NetworkData network;
NetworkSettings networkSettings;

// A full set stays unchanged: with count at 1024 the handle is not stored and the caller gets
// false.
bool SocketSet::Add(SocketHandle handle) {
  if (!HasRoom()) return false;
  handles[count++] = handle;
  return true;
}

void SocketSet::Remove(SocketHandle handle) {
  for (uint i = 0; i < count; i++) {
    if (handles[i] != handle) continue;
    // Removing the second of three handles moves 3 - 1 - 1 = 1 entry down, so the others keep
    // their order.
    memmove(&handles[i], &handles[i + 1], (count - i - 1) * sizeof handles[0]);
    count--;
    return;
  }
}

bool SocketSet::Contains(SocketHandle handle) const {
  for (uint i = 0; i < count; i++)
    if (handles[i] == handle) return true;
  return false;
}

namespace {

com::Class* class_NetworkThread;

// A Winsock call wants its own set type; ours shares its layout.
fd_set* AsFdSet(SocketSet* set) { return reinterpret_cast<fd_set*>(set); }

// Copies the used handles, not the whole array; entries of the target past its count are stale and
// must not be read.
void CopySet(SocketSet* to, const SocketSet& from) {
  to->count = from.count;
  memcpy(to->handles, from.handles, from.count * sizeof from.handles[0]);
}

bool AllEmpty(const SocketSet& a, const SocketSet& b, const SocketSet& c) {
  return !a.count && !b.count && !c.count;
}

// Gives null while the class pointer is still null, so callers have to allow for that.
template <typename T>
T* NewRecord(com::Class* cls) {
  return cls ? static_cast<T*>(com::oInstance_New(cls)) : nullptr;
}

// Counterpart of NewRecord for the mutexes and semaphores, which are not reference-counted here:
// the class's destructor runs and the memory is freed at once.
void DeleteRecord(com::Class* cls, void* record) {
  if (!record) return;
  if (cls && cls->Destructor) cls->Destructor(record);
  com::oSystem_Delete(record);
}

// Raises ns without waking the network thread, for the recount in Network_DetermineMaxSocket.
// Handle 400 makes ns 401; invalidSocket converts to -1, so `above` is 0 and ns stays.
void Raise(SocketHandle handle) {
  int above = static_cast<int>(handle) + 1;
  if (above > network.ns) network.ns = above;
}

void ReadNetworkSettings() {
  // The defaults go in first, so an early return below, or a missing or rejected value, leaves the
  // loopback address and 16 MB in force.
  networkSettings.listenAddress = htonl(INADDR_LOOPBACK);
  networkSettings.maxPacketSize = defaultMaxPacketSize;
  if (!sys::class_GlobalAppSettings) return;
  auto* settings =
      static_cast<sys::GlobalAppSettings*>(com::oInstance_New(sys::class_GlobalAppSettings));
  if (!settings) return;
  com::oInstance_IncRef(settings);
  settings->SetSettingsName("ovrin");
  if (settings->Load()) {
    char* address = nullptr;
    if (settings->GetGlobalValue("Network", "listenAddress", sys::singleString, &address)) {
      uint parsed = inet_addr(address);
      if (parsed != INADDR_NONE) networkSettings.listenAddress = parsed;
    }
    com::oSystem_Delete(address);
    uint size = 0;
    // No packet could fit a limit below the size of the Packet header, so such a value is ignored.
    if (settings->GetGlobalValue("Network", "maxPacketSize", sys::integer, &size) &&
        size >= sizeof(Packet))
      networkSettings.maxPacketSize = size;
    settings->CloseAndMonitor();
  }
  com::oInstance_DecRef(settings);
}

void SignalGui() {
  if (gui::guiApp) gui::guiApp->SignalEvent();
}

// How long the network thread's select waits before it copies the sets
// afresh, which is how sockets added meanwhile start being watched.
constexpr long selectMicroseconds = 54945;

// Lock: takes network.mutex, never across select or a semaphore wait.
uint NetworkThread_Main(sys::Thread*) {
  for (;;) {
    sys::Mutex::Wait(network.mutex);
    // Tested on each round under the mutex. Network_Terminate sets the flag and then releases both
    // semaphores, so the thread gets here from either sleep.
    if (network.networkTerminated) {
      sys::Mutex::Release(network.mutex);
      return 0;
    }
    if (network.ns == 0) {
      sys::Mutex::Release(network.mutex);
      // Released by RaiseMaxSocket and Network_Terminate. The loop then tests the flag and ns
      // again, so a wake-up that finds nothing to watch just leads back to this wait.
      network.socketsSemaphore->Wait();
      continue;
    }
    // select overwrites its sets with the ready handles, so it has to work on copies; the master
    // sets would otherwise lose the idle handles.
    CopySet(&network.selectRS, network.readSet);
    CopySet(&network.selectWS, network.writeSet);
    CopySet(&network.selectES, network.exceptSet);
    sys::Mutex::Release(network.mutex);
    // Winsock refuses a select on nothing at once; waiting the same time
    // keeps the thread from spinning until a handle is watched again.
    if (AllEmpty(network.selectRS, network.selectWS, network.selectES)) {
      // Integer division makes this 54 milliseconds.
      Sleep(selectMicroseconds / 1000);
      continue;
    }
    timeval timeOut = {0, selectMicroseconds};
    int selected = select(network.ns, AsFdSet(&network.selectRS), AsFdSet(&network.selectWS),
                          AsFdSet(&network.selectES), &timeOut);
    // A time-out wakes nobody. A failed select (-1) does go on to signal the GUI thread, whose
    // pump makes its own select and judges the result there.
    if (selected == 0) continue;
    sys::Mutex::Wait(network.mutex);
    network.networkEvent = true;
    SignalGui();
    sys::Mutex::Release(network.mutex);
    // Selecting again before the pump has read the data would find the same handles ready and
    // signal the GUI thread over and over.
    network.selectSemaphore->Wait();
  }
}

// The lists of sockets and services start empty, linked through their records' links.
void ResetLists() {
  network.sockets.Clear();
  network.sockets.offset = socketListOffset;
  network.services.Clear();
  network.services.offset = serviceListOffset;
  network.connectSockets.Clear();
  // The same offset as for `sockets`: both lists use the one set of links inside the socket, so a
  // socket must leave one before it joins the other.
  network.connectSockets.offset = socketListOffset;
}

// Frees every socket of a list, giving up the network's references.
void FreeAll(sys::List* list) {
  // Takes the first entry afresh each time, so the loop never follows the link of a socket it has
  // already released.
  while (Socket* socket = static_cast<Socket*>(list->first)) {
    list->Remove(socket);
    socket->connectState = 0;
    FreeSocket(socket);
    ReleaseNetworkReference(socket);
  }
}

void EndConnectThreads() {
  for (auto* socket = static_cast<Socket*>(network.connectSockets.first); socket;
       socket = socket->next) {
    // Waits without holding network.mutex, which a connect thread may still need in order to
    // finish.
    if (socket->connectThread) socket->connectThread->Wait();
    ForgetConnectThread(socket);
  }
}

// The socket sets the pump works on: its own copies of the master sets.
struct PumpSets {
  SocketSet read;
  SocketSet write;
  SocketSet except;
};

// Lock: expects network.mutex held. What select reported, or nothing.
void SelectReady(PumpSets* sets, bool* reported) {
  CopySet(&sets->read, network.readSet);
  CopySet(&sets->write, network.writeSet);
  CopySet(&sets->except, network.exceptSet);
  *reported = false;
  // Winsock fails a select on three empty sets, so that case is answered here. The copies are
  // emptied as well, because ns can be 0 while they still hold handles.
  if (!network.ns || AllEmpty(sets->read, sets->write, sets->except)) {
    sets->read.Clear();
    sets->write.Clear();
    sets->except.Clear();
    return;
  }
  // A zero time-out makes select poll; the caller holds the mutexes, so waiting here would block
  // the other threads.
  timeval noWait = {0, 0};
  int selected = select(network.ns, AsFdSet(&sets->read), AsFdSet(&sets->write),
                        AsFdSet(&sets->except), &noWait);
  *reported = selected != 0;
  // On an error select leaves the sets as given: nothing is known to be
  // ready, and a blocking read of a socket that is not would stall the loop.
  if (selected < 0) {
    sets->read.Clear();
    sets->write.Clear();
    sets->except.Clear();
  }
}

// Walks a list of sockets while handlers free them: the current and the next
// socket are held until the walk has moved past them.
template <typename Visit>
bool VisitSockets(sys::List* list, Visit visit) {
  bool handled = false;
  auto* socket = static_cast<Socket*>(list->first);
  com::oInstance_IncRef(socket);
  while (socket) {
    // Read before the visit, which may take the socket off the list and change its links.
    Socket* next = socket->next;
    com::oInstance_IncRef(next);
    // The visit runs even when `handled` is already true, so one busy socket does not keep the
    // later ones from being served.
    handled |= visit(socket);
    com::oInstance_DecRef(socket);
    socket = next;
  }
  return handled;
}

bool ProcessServiceSockets(const PumpSets& sets) {
  bool handled = false;
  for (auto* service = static_cast<Service*>(network.services.first); service;) {
    com::oInstance_IncRef(service);
    if (sets.read.Contains(service->handle)) {
      // Cleared before each call, so a value left from an earlier connection cannot pass for an
      // answer to this one.
      service->accepted = false;
      service_OnAccept(service);
      if (!service->accepted) {
        // A connection left in the backlog would keep the listening handle readable and be
        // reported by every later select, so it is accepted just to be closed.
        SOCKET rejected = accept(service->handle, nullptr, nullptr);
        if (rejected != INVALID_SOCKET) closesocket(rejected);
      }
      handled = true;
    }
    handled |= VisitSockets(&service->clients, [&sets](Socket* client) {
      return ProcessSocket(client, &sets.read, &sets.write, &sets.except);
    });
    // Read after the handlers have run, while the reference still keeps the service's record
    // alive.
    Service* next = service->next;
    com::oInstance_DecRef(service);
    service = next;
  }
  return handled;
}

// Lock: expects network.mutex held. Hands the connections that connect
// threads finished over to their sockets.
bool FinishConnections() {
  bool handled = false;
  for (auto* socket = static_cast<Socket*>(network.connectSockets.first); socket;) {
    Socket* next = socket->next;
    // 1 means connected and -1 failed; a socket in any other state stays listed for a later pass.
    if (socket->connectState == 1 || socket->connectState == -1) {
      handled = true;
      network.connectSockets.Remove(socket);
      ForgetConnectThread(socket);
      if (socket->connectState == -1) {
        socket->connectState = 0;
        // Worked out before FreeSocket, which may change the handle. With handle 400 and ns 401
        // this socket set the maximum, so ns must be recounted; with a larger ns another handle
        // sets it.
        bool wasMax = static_cast<int>(socket->handle) + 1 == network.ns;
        FreeSocket(socket);
        ReleaseNetworkReference(socket);
        if (wasMax) Network_DetermineMaxSocket();
      } else {
        // Going from writeSet to readSet leaves the sum that HasRoomToWatch tests unchanged, so
        // the place in readSet was already reserved while the socket was connecting.
        network.writeSet.Remove(socket->handle);
        network.readSet.Add(socket->handle);
        network.exceptSet.Add(socket->handle);
        // Listed before it hears of its connection, so that an OnConnect
        // that disconnects finds it where a connected socket is.
        network.sockets.Add(socket);
        socket_OnConnect(socket);
      }
    }
    socket = next;
  }
  return handled;
}

// Runs with network.mutex held, so no link can go away during the walk. The links stay listed;
// each waiting thread removes its own.
void WakeWaitingThreads() {
  for (auto* link = static_cast<sys::Link*>(network.mtSemaphores.first); link; link = link->next)
    static_cast<sys::Semaphore*>(link->data)->Release();
}

}  // namespace

// Both counts are added because a connecting handle in writeSet needs a place in readSet later:
// 1000 read and 24 write handles make 1024, and one more is refused.
bool HasRoomToWatch() {
  return network.readSet.count + network.writeSet.count < static_cast<uint>(socketSetSize);
}

// Leaves ns as it is; Network_DetermineMaxSocket does the lowering.
void StopWatching(SocketHandle handle) {
  if (handle == invalidSocket) return;
  network.readSet.Remove(handle);
  network.writeSet.Remove(handle);
  network.exceptSet.Remove(handle);
}

void RaiseMaxSocket(SocketHandle handle) {
  // Handle 400 is covered once ns is 401. invalidSocket converts to -1 and returns here too.
  if (static_cast<int>(handle) < network.ns) return;
  network.ns = static_cast<int>(handle) + 1;
  if (network.socketsSemaphore) network.socketsSemaphore->Release();
}

bool Network_Initialize() {
  if (network.networkInitialized) return true;
  network.networkInitialized = true;
  network.networkTerminated = false;
  WSADATA winsock;
  WSAStartup(MAKEWORD(2, 0), &winsock);
  ResetLists();
  network.readSet.Clear();
  network.writeSet.Clear();
  network.exceptSet.Clear();
  network.socketsSemaphore = NewRecord<sys::Semaphore>(sys::class_Semaphore);
  network.selectSemaphore = NewRecord<sys::Semaphore>(sys::class_Semaphore);
  network.networkThread = NewRecord<sys::Thread>(class_NetworkThread);
  com::oInstance_IncRef(network.networkThread);
  network.errorLevel = 2;
  network.processMutex = NewRecord<sys::Mutex>(sys::class_Mutex);
  network.mutex = NewRecord<sys::Mutex>(sys::class_Mutex);
  // The thread that starts the network counts as the main thread: in WaitNetworkEvent it runs the
  // event loop, while other threads sleep on a semaphore.
  network.mainThreadID = sys::GetCurrentThreadID();
  network.mtSemaphores.Clear();
  ReadNetworkSettings();
  // Started last, because NetworkThread_Main uses the mutex, the semaphores and the sets right
  // away.
  if (network.networkThread) network.networkThread->Create();
  return true;
}

void Network_Terminate() {
  if (!network.networkInitialized) return;
  sys::Mutex::Wait(network.processMutex);
  sys::Mutex::Wait(network.mutex);
  network.networkTerminated = true;
  // Released before the waits below, since the network thread and the connect threads need it to
  // reach their ends.
  sys::Mutex::Release(network.mutex);
  EndConnectThreads();
  // The network thread may be asleep on either semaphore, so both are released before it is waited
  // for.
  if (network.socketsSemaphore) network.socketsSemaphore->Release();
  if (network.selectSemaphore) network.selectSemaphore->Release();
  if (network.networkThread) network.networkThread->Wait();
  com::oInstance_DecRef(network.networkThread);
  network.networkThread = nullptr;
  DeleteRecord(sys::class_Mutex, network.processMutex);
  network.processMutex = nullptr;
  // Destroyed only after the network thread and the connect threads, which lock it, have ended.
  DeleteRecord(sys::class_Mutex, network.mutex);
  network.mutex = nullptr;
  FreeAll(&network.sockets);
  FreeAll(&network.connectSockets);
  while (auto* service = static_cast<Service*>(network.services.first)) service->Stop();
  network.ns = 0;
  // Comes after the sockets are freed and the services stopped, because handles cannot be closed
  // properly once Winsock is shut down.
  WSACleanup();
  DeleteRecord(sys::class_Semaphore, network.socketsSemaphore);
  network.socketsSemaphore = nullptr;
  DeleteRecord(sys::class_Semaphore, network.selectSemaphore);
  network.selectSemaphore = nullptr;
  network.networkInitialized = false;
}

void Network_DetermineMaxSocket() {
  sys::Mutex::Wait(network.mutex);
  // The mutex hides this passing 0 from the network thread's test of ns. If no handle raises it
  // again, that thread goes to sleep on socketsSemaphore.
  network.ns = 0;
  for (auto* socket = static_cast<Socket*>(network.sockets.first); socket; socket = socket->next)
    if (!socket->processAlone && !socket->disconnecting) Raise(socket->handle);
  for (auto* socket = static_cast<Socket*>(network.connectSockets.first); socket;
       socket = socket->next)
    if (!socket->disconnecting) Raise(socket->handle);
  for (auto* service = static_cast<Service*>(network.services.first); service;
       service = service->next) {
    Raise(service->handle);
    for (auto* client = static_cast<Socket*>(service->clients.first); client; client = client->next)
      if (!client->disconnecting) Raise(client->handle);
  }
  sys::Mutex::Release(network.mutex);
}

namespace {

// The name look-ups work before the first socket starts the network.
struct WinsockUse {
  // Winsock counts its start-ups per process, so this pair can run beside the network's own
  // without shutting it down.
  WinsockUse() {
    WSADATA winsock;
    started = WSAStartup(MAKEWORD(2, 0), &winsock) == 0;
  }
  ~WinsockUse() {
    if (started) WSACleanup();
  }
  // A copy would call WSACleanup a second time for a single start-up.
  WinsockUse(const WinsockUse&) = delete;
  WinsockUse& operator=(const WinsockUse&) = delete;
  bool started;
};

}  // namespace

bool GetAddressFromName(const char* hostName, char* inetAddress) {
  if (!hostName || !inetAddress) return false;
  WinsockUse winsock;
  hostent* host = gethostbyname(hostName);
  if (!host || host->h_addrtype != AF_INET || !host->h_addr_list[0]) return false;
  in_addr address;
  // The host entry belongs to Winsock, so its first address is copied out while `winsock` still
  // keeps the library started.
  memcpy(&address, host->h_addr_list[0], sizeof address);
  snprintf(inetAddress, 16, "%s", inet_ntoa(address));
  return true;
}

bool GetNameFromAddress(const char* inetAddress, char* hostName) {
  if (!inetAddress || !hostName) return false;
  WinsockUse winsock;
  uint address = inet_addr(inetAddress);
  // inet_addr already yields network byte order, the form this look-up expects.
  hostent* host = gethostbyaddr(reinterpret_cast<const char*>(&address), sizeof address, AF_INET);
  if (!host || !host->h_name) return false;
  strcpy(hostName, host->h_name);
  return true;
}

// gethostname fails when the name does not fit in `size` bytes, and that comes back as false.
bool GetHostName(char* hostName, int size) {
  if (!hostName || size <= 0) return false;
  WinsockUse winsock;
  return gethostname(hostName, size) == 0;
}

}  // namespace ovrin::net

// ---- The pump of the event loop ----

namespace ovrin::gui {

using net::network;

// Keeps the pump from running on another thread until the matching ResumeNetworkEvents, which has
// to come from the same thread. Before the network starts there is no mutex to take.
void GuiApplication::PauseNetworkEvents() {
  if (network.networkInitialized) sys::Mutex::Wait(network.processMutex);
}

void GuiApplication::ResumeNetworkEvents() {
  if (network.networkInitialized) sys::Mutex::Release(network.processMutex);
}

// Lock: takes network.processMutex, then network.mutex, and holds both for
// the whole pass: every handler runs with them held.
bool GuiApplication::ProcessNetworkEvents() {
  if (!network.networkInitialized) return false;
  PauseNetworkEvents();
  sys::Mutex::Wait(network.mutex);
  bool handled = false;
  // On the stack, not allocated on every pass: a handler's nested loop gets its own.
  net::PumpSets sets;
  bool reported = false;
  net::SelectReady(&sets, &reported);
  if (reported || network.leftOverBytes) {
    // Cleared before the walk, so that bytes left over during this pass can set it again for the
    // next one.
    network.leftOverBytes = false;
    handled |= net::VisitSockets(&network.sockets, [&sets](net::Socket* socket) {
      return !socket->processAlone &&
             net::ProcessSocket(socket, &sets.read, &sets.write, &sets.except);
    });
    handled |= net::ProcessServiceSockets(sets);
  }
  if (network.connectEvent) {
    // The walks are over by now, so a socket connected here is not tested against sets that were
    // taken before it was in readSet.
    handled |= net::FinishConnections();
    network.connectEvent = false;
  }
  if (network.networkEvent) {
    network.networkEvent = false;
    // Follows the handlers, so the network thread selects again only after they had their chance
    // to read. Testing the flag first gives one release for each signal.
    network.selectSemaphore->Release();
  }
  if (handled) net::WakeWaitingThreads();
  sys::Mutex::Release(network.mutex);
  ResumeNetworkEvents();
  return handled;
}

// Expects a caller on another thread to hold processMutex through PauseNetworkEvents: it is given
// up for the wait and taken again afterwards, so state read before the call may have changed.
void GuiApplication::WaitNetworkEvent() {
  if (!network.networkInitialized) return;
  if (sys::GetCurrentThreadID() == network.mainThreadID) {
    WaitEvent();
    return;
  }
  auto* semaphore = net::NewRecord<sys::Semaphore>(sys::class_Semaphore);
  auto* link = static_cast<sys::Link*>(com::oSystem_New0(sizeof(sys::Link)));
  link->data = semaphore;
  sys::Mutex::Wait(network.mutex);
  // Listed before processMutex is given up, so an event handled between that and the wait still
  // releases this semaphore.
  network.mtSemaphores.Add(link);
  sys::Mutex::Release(network.mutex);
  ResumeNetworkEvents();
  if (semaphore) semaphore->Wait();
  PauseNetworkEvents();
  sys::Mutex::Wait(network.mutex);
  // Unlinked under the mutex before both records are freed; otherwise WakeWaitingThreads could
  // release a deleted semaphore.
  network.mtSemaphores.Remove(link);
  sys::Mutex::Release(network.mutex);
  com::oSystem_Delete(link);
  net::DeleteRecord(sys::class_Semaphore, semaphore);
}

}  // namespace ovrin::gui

using namespace ovrin::com;
using namespace ovrin::net;

namespace {

const FunctionDecl privateNetworkFunctions[] = {
    {"ovrin::net::Network_Initialize", "bool ovrin::net::Network_Initialize(void)",
     Network_Initialize},
    {"ovrin::net::Network_Terminate", "void ovrin::net::Network_Terminate(void)",
     Network_Terminate},
    {"ovrin::net::Network_DetermineMaxSocket", "void ovrin::net::Network_DetermineMaxSocket(void)",
     Network_DetermineMaxSocket},
};

const FunctionDecl networkFunctions[] = {
    {"ovrin::net::GetAddressFromName",
     "bool ovrin::net::GetAddressFromName(char * hostName, char * inetAddress)",
     GetAddressFromName},
    {"ovrin::net::GetNameFromAddress",
     "bool ovrin::net::GetNameFromAddress(char * inetAddress, char * hostName)",
     GetNameFromAddress},
    {"ovrin::net::GetHostName", "bool ovrin::net::GetHostName(char * hostName, int size)",
     GetHostName},
};

}  // namespace

void RegisterModule_network(Module* module) {
  ClassRegistration data = DeclareRecord<NetworkData>(structClass, "ovrin::net::NetworkData", module);
  AddDataMembers(data.cls, {
      OVRIN_MEMBER(NetworkData, sockets, "ovrin::sys::List"),
      OVRIN_MEMBER(NetworkData, services, "ovrin::sys::List"),
      OVRIN_MEMBER(NetworkData, connectSockets, "ovrin::sys::List"),
      OVRIN_MEMBER(NetworkData, readSet, "fd_set"),
      OVRIN_MEMBER(NetworkData, writeSet, "fd_set"),
      OVRIN_MEMBER(NetworkData, exceptSet, "fd_set"),
      OVRIN_MEMBER(NetworkData, selectRS, "fd_set"),
      OVRIN_MEMBER(NetworkData, selectWS, "fd_set"),
      OVRIN_MEMBER(NetworkData, selectES, "fd_set"),
      OVRIN_MEMBER(NetworkData, ns, "int"),
      OVRIN_MEMBER(NetworkData, networkThread, "ovrin::sys::Thread"),
      OVRIN_MEMBER(NetworkData, socketsSemaphore, "ovrin::sys::Semaphore"),
      OVRIN_MEMBER(NetworkData, selectSemaphore, "ovrin::sys::Semaphore"),
      OVRIN_MEMBER(NetworkData, networkEvent, "bool"),
      OVRIN_MEMBER(NetworkData, connectEvent, "bool"),
      OVRIN_MEMBER(NetworkData, networkInitialized, "bool"),
      OVRIN_MEMBER(NetworkData, networkTerminated, "bool"),
      OVRIN_MEMBER(NetworkData, errorLevel, "uint"),
      OVRIN_MEMBER(NetworkData, lastErrorCode, "uint"),
      OVRIN_MEMBER(NetworkData, leftOverBytes, "bool"),
      OVRIN_MEMBER(NetworkData, processMutex, "ovrin::sys::Mutex"),
      OVRIN_MEMBER(NetworkData, mutex, "ovrin::sys::Mutex"),
      OVRIN_MEMBER(NetworkData, mainThreadID, "int"),
      OVRIN_MEMBER(NetworkData, mtSemaphores, "ovrin::sys::List"),
  });
  // NewRecord gives a null network thread until this call has set class_NetworkThread.
  ClassRegistration thread = DeclareClass<ovrin::sys::Thread, ovrin::sys::Thread>(
      &class_NetworkThread, "network_ovc}ovrin::net::NetworkThread", "ovrin::sys::Thread", module,
      privateAccess);
  // The override makes the thread that Network_Initialize creates run the select loop.
  thread.Override("Main", NetworkThread_Main);
  RegisterFunctions(module, privateNetworkFunctions, privateAccess);
  RegisterFunctions(module, networkFunctions);
}

void UnregisterModule_network(Module* module) {
  if (BelongsToProgram(module)) class_NetworkThread = nullptr;
}
