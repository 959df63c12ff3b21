/*
 * Opens a listening TCP handle for a service and shares it with the network's pump through the
 * service list and the select sets, all changed under network.mutex. Start makes the handle first
 * and publishes it only when there is room to watch it; Stop frees the accepted clients, then
 * withdraws and closes the handle. Destruction runs Stop too, and the registration functions at
 * the end expose the class to the runtime.
 */
#include "net/Service.h"

#include <winsock2.h>

#include "com/runtimeFiles.h"
#include "net/Socket.h"
#include "sys/Mutex.h"

namespace ovrin::net {

com::Class* class_Service;
com::VirtualSlot<void(Service*)> service_OnAccept;

namespace {

com::PropertyGlobals property_Service_port;

SocketHandle NewListeningHandle(int port) {
  SOCKET made = socket(AF_INET, SOCK_STREAM, 0);
  if (made == INVALID_SOCKET) return invalidSocket;
  BOOL reuse = TRUE;
  setsockopt(made, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<u_short>(port));
  local.sin_addr.s_addr = networkSettings.listenAddress;
  // Listening is tried only once bind has succeeded; a failure of either closes the handle here,
  // so the caller has nothing to clean up.
  if (bind(made, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(made, 5) != 0) {
    closesocket(made);
    return invalidSocket;
  }
  return static_cast<SocketHandle>(made);
}

}  // namespace

bool Service::Start() {
  // A second start would link the service into the list twice.
  if (handle) return false;
  SocketHandle made = NewListeningHandle(port);
  if (made == invalidSocket) return false;
  sys::Mutex::Wait(network.mutex);
  // The room check and the additions share one hold of the mutex, so no other holder can use up
  // the room in between.
  bool watched = HasRoomToWatch();
  if (watched) {
    network.services.Add(this);
    handle = made;
    clients.Clear();
    clients.offset = socketListOffset;
    network.readSet.Add(made);
    network.exceptSet.Add(made);
    RaiseMaxSocket(made);
  }
  sys::Mutex::Release(network.mutex);
  if (!watched) closesocket(made);
  return watched;
}

bool Service::Stop() {
  // FreeSocket unlinks the client from the list, so reading the first entry again moves the loop
  // on. The reference taken at accept is dropped last, as it may be what keeps the socket alive.
  while (Socket* client = static_cast<Socket*>(clients.first)) {
    FreeSocket(client);
    ReleaseNetworkReference(client);
  }
  // A zero handle marks a stopped service, which makes a repeated Stop, or destruction after Stop,
  // skip this part.
  if (handle) {
    sys::Mutex::Wait(network.mutex);
    network.services.Remove(this);
    network.readSet.Remove(handle);
    network.exceptSet.Remove(handle);
    sys::Mutex::Release(network.mutex);
    closesocket(handle);
    handle = 0;
  }
  Network_DetermineMaxSocket();
  return true;
}

void Service::SetPort(int value) {
  // Only Start reads the port, so a service already listening keeps its old one until it is
  // stopped and started again.
  port = value;
  com::FirePropertyWatchers(this, property_Service_port);
}

Socket* Service::GetFirstClient() const { return static_cast<Socket*>(clients.first); }

bool Service::Construct(void* instance) {
  Service* service = static_cast<Service*>(static_cast<com::Instance*>(instance));
  service->clients.offset = socketListOffset;
  return Network_Initialize();
}

void Service::Destruct(void* instance) {
  static_cast<Service*>(static_cast<com::Instance*>(instance))->Stop();
}

}  // namespace ovrin::net

using namespace ovrin::com;
using namespace ovrin::net;

namespace {

const ImportDecl serviceImports[] = {
    ImportSlot(&service_OnAccept, "ovrin::net::Service", "OnAccept"),
};

}  // namespace

void RegisterModule_Service(Module* module) {
  ClassRegistration service =
      DeclareClass<Service>(&class_Service, "ovrin::net::Service", "", module);
  service.DeclareSlots(ServiceBodies{});
  service.Method("Start", "bool Start()", MethodThunk<&Service::Start>::Call);
  service.Method("Stop", "bool Stop()", MethodThunk<&Service::Stop>::Call);
  AddProperties(service.cls, {
      {"port", "int", MethodThunk<&Service::SetPort>::Call, MethodThunk<&Service::GetPort>::Call,
       &property_Service_port},
      {"firstClient", "ovrin::net::Socket", nullptr, MethodThunk<&Service::GetFirstClient>::Call,
       nullptr},
  });
  DeclareImports(module, serviceImports);
}

void UnregisterModule_Service(Module* module) {
  ForgetImports(module, serviceImports);
  ForgetProperties(module, {&property_Service_port});
  if (BelongsToProgram(module)) class_Service = nullptr;
}
