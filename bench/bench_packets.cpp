// Framed packets per second between two sockets of one event loop: a client
// socket sends 64-byte packets to the socket a service accepted for it, in
// batches that the loop's network pass delivers before the next batch goes.
// Set beside the same exchange written directly on Winsock: two connected
// handles, the same batches, a select and a recv into a buffer cut at the
// same size fields, all on one thread.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support.h"
#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "net/Service.h"
#include "net/Socket.h"
#include "net/network.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::net;

namespace {

constexpr uint packetSize = 64;
constexpr uint batchPackets = 256;
constexpr uint batches = 4000;
constexpr uint totalPackets = batchPackets * batches;

// One batch of packets, each its size field, its sequence number and filler.
std::vector<byte> Batch(uint first) {
  std::vector<byte> batch(batchPackets * packetSize, 'x');
  for (uint i = 0; i < batchPackets; i++) {
    byte* packet = &batch[i * packetSize];
    uint sequence = first + i;
    memcpy(packet, &packetSize, 4);
    memcpy(packet + 4, &sequence, 4);
  }
  return batch;
}

// What the receiving side saw: how many packets, and whether in order.
struct Received {
  uint count = 0;
  bool inOrder = true;

  void Take(const byte* packet) {
    uint sequence;
    memcpy(&sequence, packet + 4, 4);
    inOrder &= sequence == count;
    count++;
  }
};

// ---- Through the runtime's sockets and the event loop's pass ----

Received throughSockets;

void CountPacket(Socket*, Packet* packet) {
  throughSockets.Take(reinterpret_cast<const byte*>(packet));
}

Class* countingSocket;

void AcceptCounting(Service* service) {
  auto* socket = static_cast<Socket*>(oInstance_New(countingSocket));
  socket->SetService(service);
}

int FreePort() {
  SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int size = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  closesocket(probe);
  return ntohs(address.sin_port);
}

// Runs the pass until `count` packets arrived; false when a pass of ten
// seconds without progress says they never will.
bool PumpUntil(gui::GuiApplication* app, uint count) {
  DWORD lastProgress = GetTickCount();
  uint seen = throughSockets.count;
  while (throughSockets.count < count) {
    app->ProcessNetworkEvents();
    if (throughSockets.count != seen) {
      seen = throughSockets.count;
      lastProgress = GetTickCount();
    } else if (GetTickCount() - lastProgress > 10000) {
      return false;
    }
  }
  return true;
}

double RunSockets(Module* module) {
  SocketBodies counting;
  counting.OnReceivePacket = CountPacket;
  countingSocket =
      DeclareClass<Socket, Socket>(nullptr, "CountingSocket", "ovrin::net::Socket", module).cls;
  ClassRegistration{countingSocket}.Fill(counting);
  ServiceBodies accepting;
  accepting.OnAccept = AcceptCounting;
  Class* serviceClass =
      DeclareClass<Service, Service>(nullptr, "CountingService", "ovrin::net::Service", module).cls;
  ClassRegistration{serviceClass}.Fill(accepting);

  auto* app = static_cast<gui::GuiApplication*>(oInstance_New(gui::class_GuiApplication));
  oInstance_IncRef(app);
  auto* service = static_cast<Service*>(oInstance_New(serviceClass));
  oInstance_IncRef(service);
  service->SetPort(FreePort());
  bench::Require(service->Start(), "the service did not start");
  auto* sender = static_cast<Socket*>(oInstance_New(class_Socket));
  oInstance_IncRef(sender);
  bench::Require(sender->Connect("127.0.0.1", service->port), "the socket did not connect");
  while (!service->GetFirstClient()) app->ProcessNetworkEvents();

  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  for (uint b = 0; b < batches; b++) {
    std::vector<byte> batch = Batch(b * batchPackets);
    if (!sender->Send(batch.data(), static_cast<int>(batch.size())))
      bench::Fail("batch %u was not sent", b);
    if (!PumpUntil(app, (b + 1) * batchPackets)) bench::Fail("batch %u never arrived whole", b);
  }
  QueryPerformanceCounter(&end);
  bench::Require(throughSockets.count == totalPackets && throughSockets.inOrder,
                 "the sockets delivered %u packets, %s", throughSockets.count,
                 throughSockets.inOrder ? "in order" : "out of order");

  oInstance_DecRef(sender);
  oInstance_DecRef(service);
  oInstance_DecRef(app);
  return bench::Seconds(start, end);
}

// ---- Directly on Winsock ----

// A receiver that frames as the sockets do: bytes gathered in a buffer,
// whole packets taken from its front, the rest moved down.
struct DirectReceiver {
  SOCKET handle = INVALID_SOCKET;
  std::vector<byte> buffer = std::vector<byte>(65536);
  uint held = 0;
  Received received;

  bool Pump() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle, &readable);
    timeval noWait = {0, 0};
    if (select(0, &readable, nullptr, nullptr, &noWait) <= 0) return true;
    int read = recv(handle, reinterpret_cast<char*>(buffer.data() + held),
                    static_cast<int>(buffer.size() - held), 0);
    if (read <= 0) return false;
    held += static_cast<uint>(read);
    uint used = 0;
    while (held - used >= 4) {
      uint size;
      memcpy(&size, &buffer[used], 4);
      if (held - used < size) break;
      received.Take(&buffer[used]);
      used += size;
    }
    memmove(buffer.data(), buffer.data() + used, held - used);
    held -= used;
    return true;
  }
};

double RunDirect() {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  SOCKET sender = socket(AF_INET, SOCK_STREAM, 0);
  bench::Require(connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0,
                 "the direct socket did not connect");
  DirectReceiver receiver;
  receiver.handle = accept(listener, nullptr, nullptr);
  closesocket(listener);

  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  for (uint b = 0; b < batches; b++) {
    std::vector<byte> batch = Batch(b * batchPackets);
    if (send(sender, reinterpret_cast<const char*>(batch.data()), static_cast<int>(batch.size()),
             0) != static_cast<int>(batch.size()))
      bench::Fail("direct batch %u was not sent whole", b);
    while (receiver.received.count < (b + 1) * batchPackets)
      if (!receiver.Pump()) bench::Fail("the direct connection broke in batch %u", b);
  }
  QueryPerformanceCounter(&end);
  bench::Require(receiver.received.count == totalPackets && receiver.received.inOrder,
                 "the direct exchange delivered %u packets", receiver.received.count);
  closesocket(sender);
  closesocket(receiver.handle);
  return bench::Seconds(start, end);
}

}  // namespace

int main() {
  Application* app = bench::StartRuntime();
  WSADATA winsock;
  WSAStartup(MAKEWORD(2, 0), &winsock);
  double sockets = RunSockets(app);
  double direct = RunDirect();
  bench::RequireTime(sockets, "the exchange through the sockets");
  bench::RequireTime(direct, "the direct exchange");
  Network_Terminate();
  WSACleanup();
  oInstance_DecRef(app);

  printf("%u packets of %u bytes, in batches of %u, one thread\n", totalPackets, packetSize,
         batchPackets);
  printf("%-32s %8.3f s  %10.0f packets/s\n", "sockets through the event loop", sockets,
         totalPackets / sockets);
  printf("%-32s %8.3f s  %10.0f packets/s\n", "directly on Winsock", direct,
         totalPackets / direct);
  printf("%-32s %.2fx\n", "ratio", sockets / direct);
  return 0;
}
