// The networking files registered into a GUI test runtime, with the network
// started and shut down once per test, the settings of the network read
// from a fresh, empty home folder, and socket and service classes that
// record what they are told:
//
//   class MyTest : public ovrin::test::NetFixture {};
//   TEST_F(MyTest, Something) {
//     Socket* socket = NewSocket(syncSocket);
//     ASSERT_TRUE(socket->Connect("127.0.0.1", port));
//     ASSERT_TRUE(PumpUntil([&] { return Log(socket).packets.size() == 2; }));
//   }
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/Service.h"
#include "net/Socket.h"
#include "net/network.h"
#include "sys/GlobalSettings.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/temp_folder.h"

namespace ovrin::test {

using namespace ovrin::net;

// What one recording socket was told.
struct SocketLog {
  std::vector<std::string> packets;  // each payload, without its size field
  std::vector<int> disconnects;      // the codes, in order
  int connects = 0;
};

struct RecordingSocket : Socket {
  SocketLog* log;  // owned by the fixture
};

// A service that accepts every connection into a recording socket that
// sends every packet back, unless `refuse` is set.
struct RecordingService : Service {
  bool32 refuse;
};

namespace net_detail {

inline Class* echoSocket;
// The logs of the sockets that services accepted, which the network owns.
inline std::vector<std::unique_ptr<SocketLog>> acceptedLogs;

inline std::string Payload(const Packet* packet) {
  return std::string(reinterpret_cast<const char*>(packet) + sizeof(Packet),
                     packet->size - sizeof(Packet));
}

inline void RecordPacket(Socket* socket, Packet* packet) {
  static_cast<RecordingSocket*>(socket)->log->packets.push_back(Payload(packet));
}

inline void EchoPacket(Socket* socket, Packet* packet) {
  RecordPacket(socket, packet);
  socket->SendPacket(packet);
}

inline void RecordDisconnect(Socket* socket, int code) {
  static_cast<RecordingSocket*>(socket)->log->disconnects.push_back(code);
}

inline void RecordConnect(Socket* socket) { static_cast<RecordingSocket*>(socket)->log->connects++; }

}  // namespace net_detail

// The packet of a payload: its size field, then the bytes.
inline std::string Framed(const std::string& payload) {
  uint size = static_cast<uint>(payload.size() + sizeof(Packet));
  return std::string(reinterpret_cast<const char*>(&size), sizeof size) + payload;
}

class NetFixture : public GuiFixture {
 protected:
  Class* syncSocket = nullptr;   // connects in the caller
  Class* asyncSocket = nullptr;  // overrides OnConnect, so connects on a thread
  Class* recordingService = nullptr;
  std::vector<std::unique_ptr<SocketLog>> logs;
  std::vector<Instance*> owned;
  TempFolder home{"ovrin-net"};

  void SetUp() override {
    for (const char* variable : {"HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH"})
      SetEnvironmentVariableA(variable, nullptr);
    SetEnvironmentVariableA("HOME", home.path().c_str());
    GuiFixture::SetUp();
    RegisterModule_File(module);
    RegisterModule_GlobalSettings(module);
    RegisterModule_network(module);
    RegisterModule_Socket(module);
    RegisterModule_Service(module);
    RegisterRecordingClasses();
    StartGui();
  }

  void TearDown() override {
    for (Instance* instance : owned) oInstance_DecRef(instance);
    owned.clear();
    Network_Terminate();
    net_detail::acceptedLogs.clear();
    UnregisterModule_Service(module);
    UnregisterModule_Socket(module);
    UnregisterModule_network(module);
    UnregisterModule_GlobalSettings(module);
    UnregisterModule_File(module);
    GuiFixture::TearDown();
  }

  // A recording socket of `cls`, held by the fixture.
  RecordingSocket* NewSocket(Class* cls) {
    auto* socket = static_cast<RecordingSocket*>(oInstance_New(cls));
    oInstance_IncRef(socket);
    owned.push_back(socket);
    logs.push_back(std::make_unique<SocketLog>());
    socket->log = logs.back().get();
    return socket;
  }

  // A started recording service on a free port of the loopback.
  RecordingService* NewService(bool refuse = false) {
    auto* service = static_cast<RecordingService*>(oInstance_New(recordingService));
    oInstance_IncRef(service);
    owned.push_back(service);
    service->refuse = refuse;
    service->SetPort(FreePort());
    EXPECT_TRUE(service->Start());
    return service;
  }

  static SocketLog& Log(Socket* socket) { return *static_cast<RecordingSocket*>(socket)->log; }

  // Runs the event loop's network pass until `done` holds; false when it
  // still does not after `seconds`.
  bool PumpUntil(const std::function<bool()>& done, int seconds = 20) {
    DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    while (!done()) {
      if (static_cast<int>(deadline - GetTickCount()) <= 0) return false;
      if (!gui->ProcessNetworkEvents()) Sleep(1);
    }
    return true;
  }

  // A port that nothing listens on right now.
  static int FreePort() {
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

 private:
  static void AcceptRecording(Service* service) {
    auto* recording = static_cast<RecordingService*>(service);
    if (recording->refuse) return;
    auto* socket = static_cast<RecordingSocket*>(oInstance_New(net_detail::echoSocket));
    net_detail::acceptedLogs.push_back(std::make_unique<SocketLog>());
    socket->log = net_detail::acceptedLogs.back().get();
    socket->SetService(service);
  }

  void RegisterRecordingClasses() {
    using namespace net_detail;
    SocketBodies sync;
    sync.OnReceivePacket = RecordPacket;
    sync.OnDisconnect = RecordDisconnect;
    syncSocket = DeclareClass<RecordingSocket, Socket>(nullptr, "SyncSocket", "ovrin::net::Socket",
                                                       module).cls;
    ClassRegistration{syncSocket}.Fill(sync);
    SocketBodies async = sync;
    async.OnConnect = RecordConnect;
    asyncSocket = DeclareClass<RecordingSocket, Socket>(nullptr, "AsyncSocket",
                                                        "ovrin::net::Socket", module).cls;
    ClassRegistration{asyncSocket}.Fill(async);
    SocketBodies echo = sync;
    echo.OnReceivePacket = EchoPacket;
    echoSocket = DeclareClass<RecordingSocket, Socket>(nullptr, "EchoSocket",
                                                       "ovrin::net::Socket", module).cls;
    ClassRegistration{echoSocket}.Fill(echo);
    ServiceBodies accept;
    accept.OnAccept = AcceptRecording;
    recordingService = DeclareClass<RecordingService, Service>(
                           nullptr, "RecordingService", "ovrin::net::Service", module).cls;
    ClassRegistration{recordingService}.Fill(accept);
  }
};

}  // namespace ovrin::test
