// The HTTP response reader: a server's reply, in pieces of the sizes the
// input chooses, through the header and body readers of an "http://" file
// and out through its Read, the way a connection's receivers and a reader
// drive them. The socket's part is played by a buffer that holds what the
// readers left, never more than the file's window, as the connection's
// receiving keeps it.
#include <cstring>

#include "com/instance.h"
#include "fuzz/fuzz.h"
#include "net/HTTPFile.h"

namespace ovrin::fuzz {

namespace {

using namespace ovrin::net;

// The promises a file keeps whatever it is sent; a chunked body goes by
// its chunks, whatever length the header gave besides.
bool Keeps(const HTTPFile* file, const char* relocation) {
  uint held = file->bufferCount - file->bufferPos;
  return file->bufferCount <= httpWindow && file->bufferPos <= file->bufferCount &&
         file->chunkLeft >= 0 && file->headerSize <= maxHTTPHeader &&
         memchr(relocation, '\0', sys::MAX_LOCATION) &&
         (!file->sizeKnown || file->chunked || uint64{file->position} + held <= file->totalSize);
}

// What the socket holds between two passes of the readers.
struct Stream {
  const Bytes& input;
  size_t next;
  uint piece;
  Bytes held;

  // One receive: the next piece, as far as the window has room, and at
  // least one byte, as a receive that reports data always brings one.
  void Receive() {
    size_t room = held.size() < httpWindow ? httpWindow - held.size() : 1;
    size_t count = input.size() - next;
    if (count > piece) count = piece;
    if (count > room) count = room;
    held.insert(held.end(), input.begin() + next, input.begin() + next + count);
    next += count;
  }
  bool Ended() const { return next == input.size(); }
  void Used(uint count) { held.erase(held.begin(), held.begin() + count); }
};

}  // namespace

std::vector<Bytes> HTTPResponseSeeds() {
  // The first byte chooses the pieces the reply arrives in.
  return {
      TextBytes("\x01HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: keep-alive\r\n\r\n"
                "0123456789"),
      TextBytes("\x05HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n"
                "4;name=value\r\nabcd\r\n10\r\n0123456789abcdef\r\n0\r\n\r\n"),
      TextBytes("\x30HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nuntil the connection closes"),
      TextBytes("\x02HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/elsewhere\r\n"
                "Content-Length: 3\r\n\r\nabc"),
      TextBytes("\x07\r\nHTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n"
                "7fffffff\r\nxyz"),
      TextBytes("\xffHTTP/1.1 200 OK\r\nContent-Length: 4294967295\r\n\r\n" +
                std::string(70000, 'z')),
  };
}

RunResult HTTPResponse(const Bytes& input) {
  if (input.empty() || !class_HTTPFile) return {};
  auto* file = static_cast<HTTPFile*>(com::oInstance_New(class_HTTPFile));
  if (!file) return {};
  char relocation[sys::MAX_LOCATION] = "";
  file->relocation = relocation;
  Stream stream{input, 1, 1u + input[0] * 97u, {}};
  RunResult result;
  while (!file->headersDone && !file->broken && !stream.Ended()) {
    stream.Receive();
    uint offered = static_cast<uint>(stream.held.size());
    uint used = ReadResponseHeader(file, stream.held.data(), offered);
    if (used > offered || !Keeps(file, relocation)) result.broken = true;
    stream.Used(used < offered ? used : offered);
  }
  bool complete = false;
  char out[4096];
  while (file->headersDone && !file->broken && !complete && !result.broken) {
    if (!stream.Ended()) stream.Receive();
    uint offered = static_cast<uint>(stream.held.size());
    uint used = offered ? ReadResponseBody(file, stream.held.data(), offered, &complete) : 0;
    if (used > offered || !Keeps(file, relocation)) result.broken = true;
    stream.Used(used < offered ? used : offered);
    // The reader takes what is held, never so much that Read would pump.
    uint held = file->bufferCount - file->bufferPos;
    uint take = held < sizeof out ? held : sizeof out;
    int read = take ? file->Read(out, 1, take) : 0;
    if (read > static_cast<int>(take)) result.broken = true;
    if (stream.Ended() && used == 0 && read <= 0) break;
  }
  file->relocation = nullptr;
  com::oInstance_Delete(file);
  return result;
}

}  // namespace ovrin::fuzz
