// The packet reader: bytes a peer sends, in pieces of the sizes the input
// chooses, through a socket's receive path into the packet framing, the
// distributed-object server's handlers and the client's. No connection is
// made: the socket's ReceiveData hands out the input and then reports the
// peer's close.
#include <winsock2.h>

#include <cstring>

#include "com/instance.h"
#include "com/registration.h"
#include "fuzz/fuzz.h"
#include "net/dcom.h"
#include "net/network.h"

namespace ovrin::fuzz {

namespace {

using namespace ovrin::com;
using namespace ovrin::net;

// What the current socket still has to receive.
struct Feed {
  const Bytes* input = nullptr;
  size_t position = 0;
  uint piece = 1;  // the most one ReceiveData hands out
};

Feed feed;

int FeedReceive(Socket*, byte* buffer, int count, uint) {
  size_t left = feed.input->size() - feed.position;
  size_t given = left < feed.piece ? left : feed.piece;
  if (given > static_cast<size_t>(count)) given = static_cast<size_t>(count);
  memcpy(buffer, feed.input->data() + feed.position, given);
  feed.position += given;
  return static_cast<int>(given);
}

int SwallowSend(Socket*, const byte*, int count, uint) { return count; }

// A handle no socket of the machine has: closing it fails harmlessly.
constexpr SocketHandle feedHandle = 0x7ffffff0;

// The real object and its server object that a create request may name.
struct FuzzEcho : Instance {
  int unused;
};

// Gives the arguments back as the results.
void Echo_CallMethod(DCOMServerObject*, uint, SerialBuffer*) {}

void RegisterEcho() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  DeclareClass<FuzzEcho>(nullptr, "FuzzEcho", "", runtimeModule);
  DCOMServerObjectBodies bodies;
  bodies.CallMethod = Echo_CallMethod;
  DeclareClass<DCOMServerObject, DCOMServerObject>(nullptr, "DCOMFuzzEcho",
                                                   "ovrin::net::DCOMServerObject", runtimeModule)
      .Fill(bodies);
  DeclareClass<DCOMClientObject, DCOMClientObject>(nullptr, "FuzzClient_FuzzEcho",
                                                   "ovrin::net::DCOMClientObject", runtimeModule);
  AllowDistributedClass("FuzzEcho");
}

// Feeds the whole input to a new socket of `cls`, as a live connection that
// the network watches, until the socket is freed.
void FeedThrough(Class* cls) {
  if (!cls) return;
  auto* socket = static_cast<Socket*>(oInstance_New(cls));
  if (!socket) return;
  oInstance_IncRef(socket);
  SocketBodies bodies;
  bodies.ReceiveData = FeedReceive;
  bodies.SendData = SwallowSend;
  FillInstance(socket, bodies);
  // Listed as a connected socket, with the network's reference, which
  // freeing the socket gives up. Its handle is in no set the network
  // thread watches.
  network.sockets.Add(socket);
  TakeNetworkReference(socket);
  socket->connectState = 1;
  socket->handle = feedHandle;
  socket->disconnectCode = -1;
  feed.position = 0;
  static SocketSet readable;
  readable.count = 1;
  readable.handles[0] = feedHandle;
  while (socket->handle != invalidSocket) ProcessSocket(socket, &readable, nullptr, nullptr);
  oInstance_DecRef(socket);
}

// The word's four bytes, in the host's order as on the wire.
void AppendWord(Bytes* bytes, uint word) {
  size_t at = bytes->size();
  bytes->resize(at + sizeof word);
  memcpy(bytes->data() + at, &word, sizeof word);
}

Bytes Framed(const Bytes& payload) {
  uint size = static_cast<uint>(payload.size() + sizeof(Packet));
  Bytes packet(size);
  memcpy(packet.data(), &size, sizeof size);
  if (!payload.empty()) memcpy(packet.data() + sizeof size, payload.data(), payload.size());
  return packet;
}

Bytes Words(std::initializer_list<int> words) {
  Bytes bytes;
  for (int word : words) AppendWord(&bytes, static_cast<uint>(word));
  return bytes;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

}  // namespace

std::vector<Bytes> PacketSeeds() {
  Bytes create = Framed(Joined({Words({dcom_CreateInstance}), TextBytes("DCOMFuzzEcho"), {0, 0, 0, 0}}));
  Bytes call = Framed(Joined({Words({dcom_CallMethod, 0, 1, 4, 42}), {0, 0, 0}}));
  Bytes created = Framed(Words({dcom_InstanceCreated, 3}));
  Bytes returned = Framed(Joined({Words({dcom_MethodReturned, 4, 7}), {0, 0, 0}}));
  // The first byte chooses the pieces the stream arrives in.
  return {
      Joined({{1}, create, call, call}),
      Joined({{200}, create, call, Framed(TextBytes("plain")), created, returned}),
      Joined({{3}, created, returned, returned}),
      Joined({{17}, Framed(Bytes(70000, 'x')), create}),
      Joined({{5}, Words({0, 1, 2, 3})}),
  };
}

RunResult Packets(const Bytes& input) {
  RegisterEcho();
  if (input.empty()) return {};
  feed.input = &input;
  feed.piece = 1u + input[0] * 41u;
  FeedThrough(class_Socket);
  FeedThrough(oSystem_FindClass(runtimeModule, "dcom_ovc}ovrin::net::DCOMServerSocket"));
  FeedThrough(oSystem_FindClass(runtimeModule, "FuzzClient_FuzzEcho"));
  return {};
}

}  // namespace ovrin::fuzz
