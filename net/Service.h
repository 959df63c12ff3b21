// A listening TCP service. When a connection waits, the pump calls OnAccept
// on the GUI thread; a handler accepts it by setting a new Socket's `service`
// to this service, and the socket then lives in `clients` until it is freed.
// A connection that no handler accepts is closed at once.
//
// Services listen on networkSettings.listenAddress (the loopback unless the
// settings name another address).
#pragma once

#include "com/instance.h"
#include "com/registration.h"
#include "net/network.h"

namespace ovrin::net {

struct Service : com::Instance {
  int port;
  Service* prev;  // the link in network.services
  Service* next;
  SocketHandle handle;  // the listening handle, 0 when not started
  sys::List clients;    // of Socket, through the socket's list link
  bool32 accepted;      // an OnAccept handler accepted the pending connection

  // Lock: takes network.mutex.
  bool Start();
  // Lock: takes network.mutex, released around each client's OnDisconnect.
  bool Stop();

  void SetPort(int value);
  int GetPort() const { return port; }
  Socket* GetFirstClient() const;

  static bool Construct(void* service);
  static void Destruct(void* service);
};

constexpr uint serviceListOffset = 16;

OVRIN_ASSERT_LAYOUT(offsetof(Service, port) == 12 && offsetof(Service, prev) == serviceListOffset && offsetof(Service, handle) == 24 &&
                        offsetof(Service, clients) == 28 && offsetof(Service, accepted) == 48 &&
                        sizeof(Service) == 52,
                    "Service is the header plus its fields in declaration order");

#define OVRIN_SERVICE_SLOTS(SLOT) SLOT(OnAccept, "void OnAccept(void)", void(Service*))
OVRIN_SLOT_BODIES(ServiceBodies, OVRIN_SERVICE_SLOTS)

extern com::Class* class_Service;
extern com::VirtualSlot<void(Service*)> service_OnAccept;

}  // namespace ovrin::net
