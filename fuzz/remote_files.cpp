// The remote-file reply reader: a file server's replies, in pieces of the
// sizes the input chooses, through a connection's receiver into a remote
// file's read-ahead handlers. No connection is made: the socket's
// ReceiveData hands out the input and then reports the server's close, and
// what the file sends is swallowed. The owner's pump runs on this thread,
// so every input is read the same way each time.
#include <cstring>

#include "com/instance.h"
#include "com/registration.h"
#include "fuzz/fuzz.h"
#include "net/NetworkClientFile.h"
#include "net/network.h"

namespace ovrin::fuzz {

namespace {

using namespace ovrin::com;
using namespace ovrin::net;

struct Feed {
  const Bytes* input = nullptr;
  size_t position = 0;
  uint piece = 1;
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

constexpr SocketHandle feedHandle = 0x7ffffff0;
// A file never holds more read-ahead than this, whatever a server claims.
constexpr uint mostBuffered = 1048576;

uint Word(const Bytes& input, size_t at) {
  return uint(input[at]) << 24 | uint(input[at + 1]) << 16 | uint(input[at + 2]) << 8 |
         uint(input[at + 3]);
}

void AppendWord(Bytes* bytes, uint word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes->push_back(byte(word >> shift));
}

// A seed: the piece size, the first range asked for (start, count), then
// the server's replies.
Bytes Seed(byte piece, uint start, uint count, std::initializer_list<Bytes> replies) {
  Bytes seed{piece};
  AppendWord(&seed, start);
  AppendWord(&seed, count);
  for (const Bytes& reply : replies) seed.insert(seed.end(), reply.begin(), reply.end());
  return seed;
}

Bytes ReadReply(const std::string& data) {
  Bytes reply;
  AppendWord(&reply, static_cast<uint>(data.size()));
  reply.insert(reply.end(), data.begin(), data.end());
  return reply;
}

FileServerConnection* FedConnection() {
  auto* connection =
      static_cast<FileServerConnection*>(oInstance_New(class_FileServerConnection));
  if (!connection) return nullptr;
  oInstance_IncRef(connection);
  SocketBodies bodies;
  bodies.ReceiveData = FeedReceive;
  bodies.SendData = SwallowSend;
  FillInstance(connection, bodies);
  // Listed as a connected socket with the network's reference, which the
  // server's close gives up.
  network.sockets.Add(connection);
  TakeNetworkReference(connection);
  connection->connectState = 1;
  connection->handle = feedHandle;
  connection->disconnectCode = -1;
  return connection;
}

}  // namespace

std::vector<Bytes> RemoteReplySeeds() {
  return {
      Seed(1, 0, 10, {ReadReply("0123456789"), ReadReply("abc"), ReadReply("")}),
      Seed(3, 100, 4, {ReadReply("wxyz"), ReadReply(std::string(70000, 'r'))}),
      Seed(200, 0, 8, {ReadReply("too long for what was asked")}),
      Seed(7, 0, 4, {ReadReply("abcd"), ReadReply("efgh"), Bytes{1, 2, 3}}),
  };
}

RunResult RemoteReplies(const Bytes& input) {
  if (input.size() < 1 + 2 * 4 || !class_FileServerConnection || !class_NetworkClientFile)
    return {};
  FileServerConnection* connection = FedConnection();
  if (!connection) return {};
  auto* file = static_cast<NetworkClientFile*>(oInstance_New(class_NetworkClientFile));
  RunResult result;
  if (file) {
    oInstance_IncRef(file);
    file->connection = connection;
    oInstance_IncRef(connection);
    file->handle = 1;
    ReadAhead(file, Word(input, 1), Word(input, 5));
    feed.input = &input;
    feed.position = 1 + 2 * 4;
    feed.piece = 1u + input[0] * 53u;
    while (connection->handle != invalidSocket && connection->Process()) {
    }
    result.broken = file->bufferCount > mostBuffered;
    oInstance_DecRef(file);
  }
  oInstance_DecRef(connection);
  return result;
}

}  // namespace ovrin::fuzz
