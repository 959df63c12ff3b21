// Distributed objects: the bytes a client puts on the wire, as a Python
// server captures them; a client and a service of this runtime creating and
// calling objects across a real connection; and hostile peers on both
// sides, each of which ends in a closed connection and a false result.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/dcom.h"
#include "tests/support/net_fixture.h"
#include "tests/support/python_peer.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::net;
using ovrin::test::OneConnectionServer;
using ovrin::test::PythonPeer;

namespace {

// The real object, the server's stand-in for it and the client: the client
// class's name is an eleven-character prefix and the real class's name.
struct Calculator : Instance {
  int unused;
  static inline int alive = 0;
  static bool Construct(void*) { return ++alive, true; }
  static void Destruct(void*) { --alive; }
};

struct DCOMCalculator : DCOMServerObject {};
struct CalculatorClient : DCOMClientObject {};

constexpr uint addMethod = 0;

// Method 0 adds the two ints it is given; every other method takes and
// gives nothing.
void Calculator_CallMethod(DCOMServerObject* object, uint method, SerialBuffer* buffer) {
  if (method != addMethod) return;
  int a = 0, b = 0;
  buffer->ReadData(&a, sizeof a);
  buffer->ReadData(&b, sizeof b);
  int sum = a + b;
  buffer->WriteData(&sum, sizeof sum);
}

class DCOMTest : public test::NetFixture {
 protected:
  Class* clientClass = nullptr;
  Class* shortNamedClient = nullptr;

  void SetUp() override {
    NetFixture::SetUp();
    // A service finds the classes it creates by name in the application,
    // as it finds those of every module the program loaded.
    Import(app, module, publicAccess);
    RegisterModule_dcom(module);
    DeclareClass<Calculator>(nullptr, "Calculator", "", module);
    DCOMServerObjectBodies bodies;
    bodies.CallMethod = Calculator_CallMethod;
    DeclareClass<DCOMCalculator, DCOMServerObject>(nullptr, "DCOMCalculator",
                                                   "ovrin::net::DCOMServerObject", module)
        .Fill(bodies);
    clientClass = DeclareClass<CalculatorClient, DCOMClientObject>(
                      nullptr, "TestClient_Calculator", "ovrin::net::DCOMClientObject", module)
                      .cls;
    shortNamedClient = DeclareClass<CalculatorClient, DCOMClientObject>(
                           nullptr, "Calculator1", "ovrin::net::DCOMClientObject", module)
                           .cls;
    AllowDistributedClass("Calculator");
  }

  void TearDown() override {
    NetFixture::TearDown();
    ForbidDistributedClasses();
    UnregisterModule_dcom(module);
  }

  DCOMClientObject* NewClient(Class* cls = nullptr) {
    auto* client = static_cast<DCOMClientObject*>(oInstance_New(cls ? cls : clientClass));
    oInstance_IncRef(client);
    owned.push_back(client);
    return client;
  }

  DCOMService* NewDCOMService() {
    auto* service = static_cast<DCOMService*>(oInstance_New(class_DCOMService));
    oInstance_IncRef(service);
    owned.push_back(service);
    EXPECT_EQ(service->port, dcomDefaultPort);
    service->SetPort(FreePort());
    EXPECT_TRUE(service->Start());
    return service;
  }

  // Runs `work` on a thread of its own, the clients' side, while this thread
  // runs the event loop's network pass, the service's side.
  bool RunClientBeside(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread client([&] {
      work();
      done = true;
    });
    bool finished = PumpUntil([&] { return done.load(); }, 30);
    client.join();
    return finished;
  }

  static int Add(DCOMClientObject* client, int a, int b, bool* called) {
    client->__ovrinBuffer->WriteData(&a, sizeof a);
    client->__ovrinBuffer->WriteData(&b, sizeof b);
    *called = client->CallMethod(addMethod);
    int sum = 0;
    if (*called) client->__ovrinBuffer->ReadData(&sum, sizeof sum);
    return sum;
  }

  static std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) text += std::string{digits[c >> 4], digits[c & 15]};
    return text;
  }
};

TEST_F(DCOMTest, TheCreateRequestAndAnEmptyCallAreTheBytesThePeerReceives) {
  PythonPeer peer(OneConnectionServer(R"(
def receive():
    data = b""
    while len(data) < 4 or len(data) < struct.unpack("<I", data[:4])[0]:
        data += conn.recv(4096)
    return data
say(receive().hex())
conn.sendall(struct.pack("<III", 12, 9, 7))
say(receive().hex())
conn.sendall(struct.pack("<III", 15, 11, 0) + b"\0\0\0")
conn.recv(1)
)"));
  std::string line = peer.ReadLine();
  ASSERT_FALSE(line.empty());
  DCOMClientObject* client = NewClient();
  ASSERT_TRUE(client->Connect("127.0.0.1", std::stoi(line)));
  EXPECT_EQ(client->objectID, 7u);
  // 21 characters in the client's class name: 26 bytes.
  std::string name("DCOMCalculator\0\0\0\0", 18);
  EXPECT_EQ(peer.ReadLine(), "1a000000" "03000000" + Hex(name));
  EXPECT_TRUE(client->CallMethod(4));
  EXPECT_EQ(peer.ReadLine(), "17000000" "05000000" "07000000" "04000000" "00000000" "000000");
  EXPECT_EQ(client->__ovrinBuffer->GetSize(), 0u) << "an empty reply";
}

TEST_F(DCOMTest, ObjectsAreCreatedAndCalledAcrossAConnection) {
  DCOMService* service = NewDCOMService();
  int port = service->port;
  DCOMClientObject* first = NewClient();
  DCOMClientObject* second = NewClient();
  DCOMClientObject* shortName = NewClient(shortNamedClient);
  bool connected[2] = {}, called = false, shortConnected = true;
  int sum = 0;
  ASSERT_TRUE(RunClientBeside([&] {
    connected[0] = first->Connect("127.0.0.1", port);
    connected[1] = second->Connect("127.0.0.1", port);
    sum = Add(first, 2, 40, &called);
    shortConnected = shortName->Connect("127.0.0.1", port);
  }));
  EXPECT_TRUE(connected[0] && connected[1]);
  EXPECT_EQ(first->objectID, 0u);
  EXPECT_EQ(second->objectID, 0u) << "identifiers count per connection";
  EXPECT_TRUE(called);
  EXPECT_EQ(sum, 42);
  EXPECT_FALSE(shortConnected) << "a client class name of eleven characters names nothing";
  EXPECT_EQ(Calculator::alive, 2);
  for (DCOMClientObject* client : {first, second}) client->Disconnect(remoteClosed);
  ASSERT_TRUE(PumpUntil([&] { return service->GetFirstClient() == nullptr; }));
  EXPECT_EQ(Calculator::alive, 0) << "objects live as long as their connection";
}

TEST_F(DCOMTest, ObjectsOfOneConnectionAreNumberedInOrder) {
  DCOMService* service = NewDCOMService();
  PythonPeer peer("import socket, struct\nport = " + std::to_string(service->port) + R"(
conn = socket.create_connection(("127.0.0.1", port))
conn.settimeout(20)
name = b"DCOMCalculator\0\0\0\0"
for _ in range(2):
    conn.sendall(struct.pack("<ii", 8 + len(name), 3) + name)
    say(conn.recv(12).hex())
)");
  std::vector<std::string> lines;
  ASSERT_TRUE(PumpUntil([&] {
    while (peer.Poll()) lines.push_back(peer.ReadLine(0));
    return lines.size() == 2;
  }));
  EXPECT_EQ(lines, (std::vector<std::string>{"0c0000000900000000000000",
                                             "0c0000000900000001000000"}));
}

TEST_F(DCOMTest, AClassThatIsNotAllowedClosesTheConnection) {
  ForbidDistributedClasses();
  DCOMService* service = NewDCOMService();
  DCOMClientObject* client = NewClient();
  bool connected = true;
  ASSERT_TRUE(RunClientBeside([&] { connected = client->Connect("127.0.0.1", service->port); }));
  EXPECT_FALSE(connected);
  EXPECT_EQ(Calculator::alive, 0);
}

// Hostile clients, each after one proper create request: every one of them
// loses its connection, and the service goes on serving.
TEST_F(DCOMTest, HostileClientsLoseTheirConnection) {
  DCOMService* service = NewDCOMService();
  const struct {
    const char* name;
    const char* packet;  // a Python expression of the bytes sent after the create
  } cases[] = {
      {"packet size 0", R"(b"\0\0\0\0")"},
      {"packet size 1", R"(b"\1\0\0\0")"},
      {"packet size 3", R"(b"\3\0\0\0")"},
      {"packet size 0xFFFFFFFF", R"(b"\xff\xff\xff\xff")"},
      {"negative object id", R"(struct.pack("<iiiii", 23, 5, -1, 0, 0) + b"\0\0\0")"},
      {"object id past the table", R"(struct.pack("<iiiii", 23, 5, 1, 0, 0) + b"\0\0\0")"},
      {"arguments past the packet", R"(struct.pack("<iiiiI", 27, 5, 0, 0, 0x7fffffff) + b"x" * 7)"},
      {"a call shorter than its fields", R"(struct.pack("<iii", 12, 5, 0))"},
      {"a name without its end", R"(struct.pack("<ii", 16, 3) + b"DCOMCalc")"},
      {"a name of another kind of class", R"(struct.pack("<ii", 19, 3) + b"DCOMCalculat\0\0\0")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PythonPeer peer("import socket, struct\nport = " + std::to_string(service->port) + R"(
conn = socket.create_connection(("127.0.0.1", port))
conn.settimeout(20)
name = b"DCOMCalculator\0\0\0\0"
conn.sendall(struct.pack("<ii", 8 + len(name), 3) + name)
say(conn.recv(12).hex())
try:
    conn.sendall()" + c.packet + R"()
    for _ in range(100):
        conn.sendall(b"x" * 65536)
except OSError:
    pass
try:
    rest = conn.recv(4096)
    say("closed" if rest == b"" else rest.hex())
except OSError:
    say("closed")
)");
    std::vector<std::string> lines;
    ASSERT_TRUE(PumpUntil([&] {
      while (peer.Poll()) lines.push_back(peer.ReadLine(0));
      return lines.size() == 2;
    }));
    EXPECT_EQ(lines[0], "0c0000000900000000000000");
    EXPECT_EQ(lines[1], "closed");
    ASSERT_TRUE(PumpUntil([&] { return service->GetFirstClient() == nullptr; }));
    EXPECT_EQ(Calculator::alive, 0);
  }
}

// Hostile servers: a reply that claims more results than it holds, and a
// server that goes away during a call.
TEST_F(DCOMTest, HostileServersFailTheCall) {
  const struct {
    const char* name;
    const char* reply;  // a Python expression of the bytes answering the call
    bool close = false;  // the server closes at once, else it waits for the client to
  } cases[] = {
      {"results past the packet", R"(struct.pack("<III", 15, 11, 1000) + b"\0\0\0")"},
      {"a reply shorter than its fields", R"(struct.pack("<II", 8, 11))"},
      {"no reply but the close", R"(b"")", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PythonPeer peer(OneConnectionServer(std::string("close_at_once = ") +
                                        (c.close ? "True" : "False") + R"(
conn.recv(26)
conn.sendall(struct.pack("<III", 12, 9, 0))
conn.recv(31)
conn.sendall()" + c.reply + R"()
if not close_at_once:
    try:
        conn.recv(1)
    except OSError:
        pass
)"));
    std::string line = peer.ReadLine();
    ASSERT_FALSE(line.empty());
    DCOMClientObject* client = NewClient();
    ASSERT_TRUE(client->Connect("127.0.0.1", std::stoi(line)));
    bool called = true;
    Add(client, 1, 2, &called);
    EXPECT_FALSE(called);
    EXPECT_EQ(client->answered, 2);
    EXPECT_EQ(client->_refCount, 1) << "the network let go of its reference once";
    EXPECT_FALSE(client->CallMethod(addMethod)) << "nothing is sent once the connection went";
  }
}

}  // namespace
