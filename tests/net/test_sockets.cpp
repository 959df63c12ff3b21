// Sockets and services through the event loop's network pass, against
// Python peers on the loopback and against services of the same loop: the
// packet framing and what it refuses, connecting in the caller and on a
// thread, sending everything, accepting and refusing connections, many
// sockets at once, and the settings that choose the listening address and
// the packet limit.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "com/memory.h"
#include "sys/Mutex.h"
#include "sys/Semaphore.h"
#include "tests/support/net_fixture.h"
#include "tests/support/python_peer.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::net;
using ovrin::test::Framed;
using ovrin::test::OneConnectionServer;
using ovrin::test::PythonPeer;
using ovrin::test::RecordingService;

namespace {

class SocketTest : public test::NetFixture {
 protected:
  // The port a peer script listens on, from its first line.
  static int PortOf(PythonPeer& peer) {
    std::string line = peer.ReadLine();
    return line.empty() ? 0 : std::stoi(line);
  }

  // A recording socket class that connects in the caller, with `bodies`.
  Class* RecordingClassWith(const char* name, const SocketBodies& bodies) {
    Class* cls =
        DeclareClass<test::RecordingSocket, Socket>(nullptr, name, "SyncSocket", module).cls;
    ClassRegistration{cls}.Fill(bodies);
    return cls;
  }

  // A socket of `cls` connected to the peer, pumped by its owner when
  // `alone`; null when the peer did not start or the connection failed.
  Socket* ConnectToPeer(PythonPeer& peer, Class* cls, bool alone) {
    int port = PortOf(peer);
    if (!port) return nullptr;
    Socket* socket = NewSocket(cls);
    socket->SetProcessAlone(alone);
    return socket->Connect("127.0.0.1", port) ? socket : nullptr;
  }

  // The owner's loop: passes until the socket heard of its disconnection.
  static void ProcessUntilDisconnected(Socket* socket) {
    for (int pass = 0; pass < 1000 && Log(socket).disconnects.empty(); pass++) socket->Process();
  }

  // The address a listening or bound handle took.
  static std::string BoundAddress(SocketHandle handle) {
    sockaddr_in address = {};
    int size = sizeof address;
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size);
    return inet_ntoa(address.sin_addr);
  }
};

TEST_F(SocketTest, PacketsArriveWholeInOrderAndBeforeTheClose) {
  PythonPeer peer(OneConnectionServer(R"(
first = packet(b"piece by piece")
for i in range(len(first)):
    conn.sendall(first[i:i + 1])
    time.sleep(0.002)
conn.sendall(packet(b"one") + packet(b"two"))
conn.sendall(packet(bytes(range(256)) * 400))
conn.sendall(packet(b"last"))
)"));
  ASSERT_TRUE(peer.started());
  int port = PortOf(peer);
  ASSERT_NE(port, 0);
  Socket* socket = NewSocket(syncSocket);
  ASSERT_TRUE(socket->Connect("127.0.0.1", port));
  EXPECT_STREQ(socket->GetInetAddress(), "127.0.0.1");
  ASSERT_TRUE(PumpUntil([&] { return !Log(socket).disconnects.empty(); }));
  std::string big;
  for (int i = 0; i < 400; i++)
    for (int b = 0; b < 256; b++) big += static_cast<char>(b);
  EXPECT_EQ(Log(socket).packets,
            (std::vector<std::string>{"piece by piece", "one", "two", big, "last"}));
  EXPECT_EQ(Log(socket).disconnects, std::vector<int>{remoteClosed});
  EXPECT_FALSE(socket->GetConnected());
}

TEST_F(SocketTest, APacketCutShortByTheCloseGoesAndTheCloseIsReported) {
  PythonPeer peer(OneConnectionServer(R"(
conn.sendall(packet(b"whole") + packet(b"cut short")[:7])
)"));
  int port = PortOf(peer);
  ASSERT_NE(port, 0);
  Socket* socket = NewSocket(syncSocket);
  ASSERT_TRUE(socket->Connect("127.0.0.1", port));
  ASSERT_TRUE(PumpUntil([&] { return !Log(socket).disconnects.empty(); }));
  EXPECT_EQ(Log(socket).packets, std::vector<std::string>{"whole"});
  EXPECT_EQ(Log(socket).disconnects, std::vector<int>{remoteClosed});
}

// A reader that takes only what its own small buffer has room for, as a
// file over a socket does: OnReceive returns 0 while the buffer is full, and
// the rest waits in the socket until the buffer is emptied.
struct SmallReader {
  static constexpr size_t room = 10;
  std::string held;      // taken, not yet emptied
  std::string received;  // emptied, in order
  void Empty() {
    received += held;
    held.clear();
  }
};

SmallReader smallReader;

uint TakeWhatFits(Socket*, const byte* buffer, uint count) {
  size_t fits = SmallReader::room - smallReader.held.size();
  uint taken = count < fits ? count : static_cast<uint>(fits);
  smallReader.held.append(reinterpret_cast<const char*>(buffer), taken);
  return taken;
}

// The peer sends and closes at once, so that its close is already waiting
// when the reader's buffer fills: what arrived before the close still
// reaches the reader, whoever pumps the socket, and only then is the close
// reported.
TEST_F(SocketTest, BytesThatArrivedBeforeTheCloseAreAllDelivered) {
  SocketBodies bodies;
  bodies.OnReceive = TakeWhatFits;
  Class* small = RecordingClassWith("SmallReaderSocket", bodies);
  std::string sent;
  for (int i = 0; i < 100; i++) sent += static_cast<char>('a' + i % 26);
  for (bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "pumped by its owner" : "pumped by the event loop");
    PythonPeer peer(OneConnectionServer("conn.sendall(b\"" + sent + "\")\n"));
    smallReader = SmallReader{};
    Socket* socket = ConnectToPeer(peer, small, alone);
    ASSERT_NE(socket, nullptr);
    Sleep(200);
    auto closed = [&] {
      smallReader.Empty();
      return !Log(socket).disconnects.empty();
    };
    if (alone) {
      for (int pass = 0; pass < 1000 && !closed(); pass++) socket->Process();
    } else {
      ASSERT_TRUE(PumpUntil(closed));
    }
    EXPECT_EQ(smallReader.received, sent);
    EXPECT_EQ(Log(socket).disconnects, std::vector<int>{remoteClosed});
  }
}

// A socket its owner pumps: a packet the close cut short never completes,
// so the owner's loop ends with the close instead of spinning on it.
TEST_F(SocketTest, AnOwnerPumpingACutShortPacketHearsOfTheClose) {
  PythonPeer peer(OneConnectionServer(R"(
conn.sendall(packet(b"whole") + packet(b"cut short")[:7])
)"));
  Socket* socket = ConnectToPeer(peer, syncSocket, true);
  ASSERT_NE(socket, nullptr);
  ProcessUntilDisconnected(socket);
  EXPECT_EQ(Log(socket).packets, std::vector<std::string>{"whole"});
  EXPECT_EQ(Log(socket).disconnects, std::vector<int>{remoteClosed});
  EXPECT_FALSE(socket->Process()) << "a freed socket has nothing more";
}

uint receivedCount;

uint CountReceived(Socket*, const byte*, uint count) {
  receivedCount += count;
  return count;
}

// An owner pumps its socket in a tight loop, once per piece that arrives:
// once the receive buffer exists, a pass allocates nothing. It is pumped on
// a thread while this one holds the allocator's lock, which a pass that
// allocated would wait for.
TEST_F(SocketTest, PumpingASocketOnceItsBufferExistsAllocatesNothing) {
  SocketBodies bodies;
  bodies.OnReceive = CountReceived;
  Class* counting = RecordingClassWith("CountingSocket", bodies);
  PythonPeer peer(OneConnectionServer(R"(
for _ in range(20):
    conn.sendall(b"x" * 1000)
    time.sleep(0.005)
conn.recv(1)
)"));
  receivedCount = 0;
  Socket* socket = ConnectToPeer(peer, counting, true);
  ASSERT_NE(socket, nullptr);
  ASSERT_TRUE(socket->Process());
  std::atomic<bool> done{false};
  sys::Mutex::Wait(memoryMutex);
  std::thread owner([&] {
    for (int pass = 0; pass < 1000 && receivedCount < 20000; pass++) socket->Process();
    done = true;
  });
  for (int waited = 0; waited < 5000 && !done; waited += 5) Sleep(5);
  bool passedWithoutTheAllocator = done;
  sys::Mutex::Release(memoryMutex);
  owner.join();
  EXPECT_TRUE(passedWithoutTheAllocator);
  EXPECT_EQ(receivedCount, 20000u);
}

// Whether a thread other than the handler's can take the network's mutex
// while OnDisconnect runs. The other thread may stay blocked until the
// handler returns; it is joined afterwards.
struct MutexProbe {
  std::thread other;
  std::atomic<bool> entered{false};
  bool enteredDuringHandler = false;
};

MutexProbe* mutexProbe;

void ProbeMutexOnDisconnect(Socket* socket, int code) {
  test::net_detail::RecordDisconnect(socket, code);
  mutexProbe->other = std::thread([] {
    sys::Mutex::Wait(network.mutex);
    mutexProbe->entered = true;
    sys::Mutex::Release(network.mutex);
  });
  for (int waited = 0; waited < 2000 && !mutexProbe->entered; waited += 5) Sleep(5);
  mutexProbe->enteredDuringHandler = mutexProbe->entered;
}

// OnDisconnect runs with the network's mutex given up (no event loop pass
// encloses a socket its owner pumps), so that a handler that takes a lock of
// its own cannot deadlock against a thread that holds that lock and waits
// for the network.
TEST_F(SocketTest, OnDisconnectRunsWithTheNetworksMutexReleased) {
  SocketBodies bodies;
  bodies.OnDisconnect = ProbeMutexOnDisconnect;
  Class* probing = RecordingClassWith("ProbingSocket", bodies);
  for (bool peerCloses : {true, false}) {
    SCOPED_TRACE(peerCloses ? "the peer closes" : "the owner disconnects");
    PythonPeer peer(OneConnectionServer(peerCloses ? "" : "conn.recv(1)\n"));
    MutexProbe probe;
    mutexProbe = &probe;
    Socket* socket = ConnectToPeer(peer, probing, true);
    ASSERT_NE(socket, nullptr);
    if (peerCloses) {
      ProcessUntilDisconnected(socket);
    } else {
      socket->Disconnect(remoteClosed);
    }
    ASSERT_EQ(Log(socket).disconnects.size(), 1u);
    probe.other.join();
    EXPECT_TRUE(probe.enteredDuringHandler);
  }
}

// A peer whose size field no packet can have: the connection ends at once,
// however much more the peer sends, and nothing reaches OnReceivePacket.
TEST_F(SocketTest, ImpossiblePacketSizesEndTheConnection) {
  const struct {
    const char* name;
    const char* head;  // Python bytes of the size field
  } cases[] = {
      {"size 0", R"(b"\0\0\0\0")"},
      {"size 1", R"(b"\1\0\0\0")"},
      {"size 2", R"(b"\2\0\0\0")"},
      {"size 3", R"(b"\3\0\0\0")"},
      {"size 0xFFFFFFFF", R"(b"\xff\xff\xff\xff")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PythonPeer peer(OneConnectionServer(std::string("head = ") + c.head + R"(
try:
    conn.sendall(packet(b"fine") + head)
    for _ in range(400):
        conn.sendall(b"x" * 65536)
except OSError:
    pass
)"));
    int port = PortOf(peer);
    ASSERT_NE(port, 0);
    Socket* socket = NewSocket(syncSocket);
    ASSERT_TRUE(socket->Connect("127.0.0.1", port));
    uint largestBuffer = 0;
    ASSERT_TRUE(PumpUntil([&] {
      if (socket->receiveBufferSize > largestBuffer) largestBuffer = socket->receiveBufferSize;
      return !Log(socket).disconnects.empty();
    }));
    EXPECT_EQ(Log(socket).packets, std::vector<std::string>{"fine"});
    EXPECT_EQ(Log(socket).disconnects, std::vector<int>{remoteLost});
    EXPECT_LE(largestBuffer, 2 * receiveStep);
  }
}

TEST_F(SocketTest, ConnectingInTheCallerOrOnAThread) {
  RecordingService* service = NewService();
  int closedPort = FreePort();
  const struct {
    const char* name;
    bool async;
    const char* host;
    int port;
    bool connectResult;
    int connects;
    std::vector<int> disconnects;
  } cases[] = {
      {"in the caller, live", false, "127.0.0.1", service->port, true, 0, {}},
      {"in the caller, refused", false, "127.0.0.1", closedPort, false, 0, {}},
      {"on a thread, live", true, "localhost", service->port, true, 1, {}},
      {"on a thread, refused", true, "127.0.0.1", closedPort, true, 0, {connectFailed}},
      {"on a thread, no such host", true, "no-such-host.invalid", 80, true, 0, {resolveFailed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Socket* socket = NewSocket(c.async ? asyncSocket : syncSocket);
    EXPECT_EQ(socket->Connect(c.host, c.port), c.connectResult);
    if (c.async) {
      EXPECT_TRUE(socket->GetConnected()) << "a connection being made counts";
    }
    ASSERT_TRUE(PumpUntil(
        [&] { return !c.async || Log(socket).connects || !Log(socket).disconnects.empty(); }));
    EXPECT_EQ(Log(socket).connects, c.connects);
    EXPECT_EQ(Log(socket).disconnects, c.disconnects);
    EXPECT_EQ(socket->GetConnected(), c.connectResult && c.disconnects.empty());
  }
}

TEST_F(SocketTest, TwoConnectionsInFlightEachHearOfTheirOwn) {
  RecordingService* service = NewService();
  Socket* live = NewSocket(asyncSocket);
  Socket* refused = NewSocket(asyncSocket);
  ASSERT_TRUE(live->Connect("127.0.0.1", service->port));
  ASSERT_TRUE(refused->Connect("127.0.0.1", FreePort()));
  ASSERT_TRUE(PumpUntil([&] { return Log(live).connects && !Log(refused).disconnects.empty(); }));
  EXPECT_EQ(Log(live).disconnects, std::vector<int>{});
  EXPECT_EQ(Log(refused).connects, 0);
  EXPECT_EQ(Log(refused).disconnects, std::vector<int>{connectFailed});
}

TEST_F(SocketTest, DisconnectTellsOnceAndTheSocketMayConnectAgain) {
  RecordingService* service = NewService();
  Socket* socket = NewSocket(syncSocket);
  ASSERT_TRUE(socket->Connect("127.0.0.1", service->port));
  EXPECT_FALSE(socket->Connect("127.0.0.1", service->port)) << "one connection at a time";
  ASSERT_TRUE(PumpUntil([&] { return service->GetFirstClient() != nullptr; }));
  Socket* client = service->GetFirstClient();
  EXPECT_STREQ(client->GetInetAddress(), "127.0.0.1");
  socket->Disconnect(remoteClosed);
  socket->Disconnect(remoteLost);
  EXPECT_EQ(Log(socket).disconnects, std::vector<int>{remoteClosed});
  ASSERT_TRUE(PumpUntil([&] { return service->GetFirstClient() == nullptr; }));
  ASSERT_TRUE(socket->Connect("127.0.0.1", service->port));
  std::string packet = Framed("again");
  ASSERT_TRUE(socket->Send(packet.data(), static_cast<int>(packet.size())));
  ASSERT_TRUE(PumpUntil([&] { return !Log(socket).packets.empty(); }));
  EXPECT_EQ(Log(socket).packets, std::vector<std::string>{"again"});
  EXPECT_EQ(service->clients.count, 1);
}

// A handler that disconnects its own socket, as a protocol does with a peer
// that broke it: the network gives up its reference once, the owner's stays.
void DisconnectOnPacket(Socket* socket, Packet* packet) {
  test::net_detail::RecordPacket(socket, packet);
  socket->Disconnect(remoteLost);
}

TEST_F(SocketTest, AHandlerThatDisconnectsLeavesTheOwnersReference) {
  SocketBodies bodies;
  bodies.OnReceivePacket = DisconnectOnPacket;
  Class* quitting = DeclareClass<test::RecordingSocket, Socket>(nullptr, "QuittingSocket",
                                                                "SyncSocket", module).cls;
  ClassRegistration{quitting}.Fill(bodies);
  RecordingService* service = NewService();
  Socket* socket = NewSocket(quitting);
  ASSERT_TRUE(socket->Connect("127.0.0.1", service->port));
  std::string packets = Framed("first") + Framed("never read");
  ASSERT_TRUE(socket->Send(packets.data(), static_cast<int>(packets.size())));
  ASSERT_TRUE(PumpUntil([&] { return !Log(socket).disconnects.empty(); }));
  ASSERT_TRUE(PumpUntil([&] { return socket->handle == invalidSocket; }));
  EXPECT_EQ(Log(socket).packets, std::vector<std::string>{"first"});
  EXPECT_EQ(Log(socket).disconnects, std::vector<int>{remoteLost});
  EXPECT_EQ(socket->_refCount, 1);
}

TEST_F(SocketTest, AServiceThatAcceptsNothingClosesEachConnectionAndListensOn) {
  RecordingService* service = NewService(true);
  PythonPeer peer("import socket\nport = " + std::to_string(service->port) + R"(
for _ in range(2):
    conn = socket.create_connection(("127.0.0.1", port))
    conn.settimeout(20)
    say("closed" if conn.recv(1) == b"" else "open")
    conn.close()
)");
  std::vector<std::string> lines;
  ASSERT_TRUE(PumpUntil([&] {
    while (peer.Poll()) lines.push_back(peer.ReadLine(0));
    return lines.size() == 2;
  }));
  EXPECT_EQ(lines, (std::vector<std::string>{"closed", "closed"}));
  EXPECT_EQ(service->GetFirstClient(), nullptr);
}

TEST_F(SocketTest, ServicesListenOnTheLoopbackUnlessTheSettingsSayOtherwise) {
  RecordingService* service = NewService();
  EXPECT_EQ(BoundAddress(service->handle), "127.0.0.1");
  Socket* host = NewSocket(syncSocket);
  ASSERT_TRUE(host->DatagramHost(FreePort()));
  EXPECT_EQ(BoundAddress(host->handle), "127.0.0.1");
}

TEST_F(SocketTest, SettingsChooseTheListeningAddressAndThePacketLimit) {
  test::WriteFileText(home / ".ovrinrc",
                      "[Network]\r\nlistenAddress=0.0.0.0\r\nmaxPacketSize=12\r\n");
  RecordingService* service = NewService();
  EXPECT_EQ(BoundAddress(service->handle), "0.0.0.0");
  Socket* socket = NewSocket(syncSocket);
  ASSERT_TRUE(socket->Connect("127.0.0.1", service->port));
  std::string fits = Framed("8 bytes!");
  std::string tooLong = Framed("9 bytes!!");
  ASSERT_TRUE(socket->Send(fits.data(), static_cast<int>(fits.size())));
  ASSERT_TRUE(socket->Send(tooLong.data(), static_cast<int>(tooLong.size())));
  ASSERT_TRUE(PumpUntil([&] { return !Log(socket).disconnects.empty(); }));
  EXPECT_EQ(Log(socket).packets, std::vector<std::string>{"8 bytes!"}) << "the echo";
}

// A send that the transport takes in pieces goes on until all of it went;
// one that fails is reported.
int sendLimit;
int SendPiece(Socket* socket, const byte* buffer, int count, uint flags) {
  if (sendLimit <= 0) return sendLimit;
  return Socket_SendData(socket, buffer, count < sendLimit ? count : sendLimit, flags);
}

TEST_F(SocketTest, SendSendsEverythingOrReportsTheFailure) {
  SocketBodies bodies;
  bodies.SendData = SendPiece;
  Class* piecewise =
      DeclareClass<test::RecordingSocket, Socket>(nullptr, "PiecewiseSocket", "SyncSocket", module)
          .cls;
  ClassRegistration{piecewise}.Fill(bodies);
  RecordingService* service = NewService();
  const struct {
    int limit;
    bool sent;
  } cases[] = {{7, true}, {1, true}, {0, false}, {-1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    Socket* socket = NewSocket(piecewise);
    ASSERT_TRUE(socket->Connect("127.0.0.1", service->port));
    std::string packet = Framed(std::string(1000, 'p'));
    sendLimit = c.limit;
    EXPECT_EQ(socket->Send(packet.data(), static_cast<int>(packet.size())), c.sent);
    sendLimit = 1 << 30;
    if (!c.sent) continue;
    ASSERT_TRUE(PumpUntil([&] { return !Log(socket).packets.empty(); }));
    EXPECT_EQ(Log(socket).packets, std::vector<std::string>{std::string(1000, 'p')});
  }
}

TEST_F(SocketTest, SendfRefusesTextLongerThanItsBuffer) {
  PythonPeer peer(OneConnectionServer(R"(
conn.settimeout(20)
text = b""
while not text.endswith(b"\n"):
    text += conn.recv(4096)
say(text.decode().strip())
)"));
  int port = PortOf(peer);
  ASSERT_NE(port, 0);
  Socket* socket = NewSocket(syncSocket);
  ASSERT_TRUE(socket->Connect("127.0.0.1", port));
  std::string longest(sendfBufferSize - 1, 'a');
  EXPECT_TRUE(Socket_Sendf(socket, "%s", longest.substr(1).c_str()));
  EXPECT_FALSE(Socket_Sendf(socket, "%s!", longest.c_str()));
  EXPECT_TRUE(Socket_Sendf(socket, "%s %d\n", "packet", 42));
  EXPECT_EQ(peer.ReadLine(), longest.substr(1) + "packet 42");
}

// More sockets than one Winsock set of the default size holds: 60 clients
// and their 60 accepted partners, each client sending 1,000 packets that its
// partner sends back.
TEST_F(SocketTest, SixtySocketsExchangeAThousandPacketsEachThroughOneLoop) {
  constexpr int socketCount = 60;
  constexpr int packetCount = 1000;
  RecordingService* service = NewService();
  std::vector<Socket*> sockets;
  for (int i = 0; i < socketCount; i++) {
    Socket* socket = NewSocket(syncSocket);
    ASSERT_TRUE(socket->Connect("127.0.0.1", service->port)) << i;
    sockets.push_back(socket);
    ASSERT_TRUE(PumpUntil([&] { return service->clients.count == i + 1; })) << i;
  }
  for (int n = 0; n < packetCount; n++) {
    for (int i = 0; i < socketCount; i++) {
      std::string packet = Framed(std::to_string(i) + ":" + std::to_string(n));
      ASSERT_TRUE(sockets[i]->Send(packet.data(), static_cast<int>(packet.size())));
    }
    if (n % 100 == 99) gui->ProcessNetworkEvents();
  }
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (Socket* socket : sockets)
          if (Log(socket).packets.size() < packetCount) return false;
        return true;
      },
      60));
  for (int i = 0; i < socketCount; i++) {
    const std::vector<std::string>& packets = Log(sockets[i]).packets;
    ASSERT_EQ(packets.size(), static_cast<size_t>(packetCount)) << i;
    for (int n = 0; n < packetCount; n++)
      ASSERT_EQ(packets[n], std::to_string(i) + ":" + std::to_string(n)) << i;
  }
}

// The event loop sleeps on the application's wake-up semaphore; the network
// thread wakes it when a socket has something, and another thread waiting
// for the network wakes when the loop's pass handled it.
TEST_F(SocketTest, TheNetworkWakesTheEventLoopAndThreadsWaitingForIt) {
  RecordingService* service = NewService();
  Socket* socket = NewSocket(syncSocket);
  ASSERT_TRUE(socket->Connect("127.0.0.1", service->port));
  ASSERT_TRUE(PumpUntil([&] { return service->GetFirstClient() != nullptr; }));
  sys::Semaphore* wakeUp = gui->GetSemaphore();
  ASSERT_NE(wakeUp, nullptr);
  while (WaitForSingleObject(wakeUp->handle, 0) == WAIT_OBJECT_0) {
  }
  std::atomic<bool> woken{false};
  std::thread waiter([&] {
    gui->PauseNetworkEvents();
    gui->WaitNetworkEvent();
    gui->ResumeNetworkEvents();
    woken = true;
  });
  // Until the waiter joins, neither check may leave it running.
  EXPECT_TRUE(PumpUntil([] { return network.mtSemaphores.count == 1; }, 10));
  std::string packet = Framed("wake up");
  EXPECT_TRUE(socket->Send(packet.data(), static_cast<int>(packet.size())));
  EXPECT_EQ(WaitForSingleObject(wakeUp->handle, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  bool handled = PumpUntil([&] { return woken.load(); }, 10);
  // A waiter the pass forgot is let go, so that the failure is reported
  // rather than hung.
  if (!handled && network.mtSemaphores.first)
    static_cast<sys::Semaphore*>(static_cast<sys::Link*>(network.mtSemaphores.first)->data)
        ->Release();
  waiter.join();
  EXPECT_TRUE(handled);
  EXPECT_EQ(Log(socket).packets, std::vector<std::string>{"wake up"}) << "the echo";
}

TEST_F(SocketTest, NamesAndAddressesResolveBothWays) {
  char address[16] = {};
  ASSERT_TRUE(GetAddressFromName("localhost", address));
  EXPECT_STREQ(address, "127.0.0.1");
  EXPECT_FALSE(GetAddressFromName("no-such-host.invalid", address));
  char name[256] = {};
  EXPECT_TRUE(GetNameFromAddress("127.0.0.1", name));
  EXPECT_STRNE(name, "");
  char own[256] = {};
  EXPECT_TRUE(GetHostName(own, sizeof own));
  EXPECT_STRNE(own, "");
}

TEST_F(SocketTest, DatagramsReachTheHostWhichAnswersTheSender) {
  Socket* host = NewSocket(syncSocket);
  int port = FreePort();
  ASSERT_TRUE(host->DatagramHost(port));
  Socket* sender = NewSocket(syncSocket);
  ASSERT_TRUE(sender->DatagramConnect("127.0.0.1", port));
  std::string packet = Framed("hello");
  ASSERT_TRUE(sender->Send(packet.data(), static_cast<int>(packet.size())));
  ASSERT_TRUE(PumpUntil([&] { return !Log(host).packets.empty(); }));
  EXPECT_EQ(Log(host).packets, std::vector<std::string>{"hello"});
  std::string answer = Framed("welcome");
  ASSERT_TRUE(host->Send(answer.data(), static_cast<int>(answer.size())));
  ASSERT_TRUE(PumpUntil([&] { return !Log(sender).packets.empty(); }));
  EXPECT_EQ(Log(sender).packets, std::vector<std::string>{"welcome"});
}

}  // namespace
