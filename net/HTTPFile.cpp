#include "net/HTTPFile.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/BTNode.h"
#include "sys/BinaryTree.h"
#include "sys/List.h"
#include "sys/Mutex.h"
#include "sys/String.h"

namespace ovrin::net {

com::Class* class_HTTPConnection;
com::Class* class_HTTPFile;

namespace {

constexpr char urlPrefix[] = "http://";
constexpr uint urlPrefixLength = sizeof urlPrefix - 1;
constexpr int hostPartSize = 1024;
constexpr int requestSize = 1024;
constexpr int defaultPort = 80;
// The bytes read before the buffer is compacted: moving the unread rest to
// the front on every read would cost more than the room it wins.
constexpr uint compactAfter = 32768;
// A chunk-size line holds a few hex digits and perhaps an extension; one
// that runs on without its CR LF is not a chunk-size line.
constexpr uint maxChunkLine = 4096;

// One host name seen by the program, resolved or not. A name that did not
// resolve stays here so that it fails at once for the rest of the run.
struct ServerNode : sys::BTNode {
  char address[24];  // dotted IPv4 text
  bool32 resolved;

  static void Destruct(void* instance) {
    com::oSystem_Delete(reinterpret_cast<char*>(static_cast<ServerNode*>(instance)->key));
  }
};

struct ServerNameCache : com::Instance {
  sys::BinaryTree servers;  // of ServerNode, by host name, matched with case
  sys::Mutex* mutex;

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

com::Class* class_ServerNameCache;

// Every open connection, serving or idle; the mutex guards the list and the
// links between files and connections.
sys::List connections;
sys::Mutex* connectionsMutex;
ServerNameCache* serverNameCache;

sys::Mutex* NewMutex() { return static_cast<sys::Mutex*>(com::oInstance_New(sys::class_Mutex)); }

void DeleteMutex(sys::Mutex* mutex) {
  if (!mutex) return;
  sys::Mutex::Destruct(mutex);
  com::oSystem_Delete(mutex);
}

bool ServerNameCache::Construct(void* instance) {
  ServerNameCache* cache = static_cast<ServerNameCache*>(static_cast<com::Instance*>(instance));
  cache->mutex = NewMutex();
  cache->servers.CompareKey = sys::BinaryTree::CompareString;
  return true;
}

void FreeServerNode(ServerNode* node) {
  ServerNode::Destruct(node);
  com::oSystem_Delete(node);
}

void ServerNameCache::Destruct(void* instance) {
  ServerNameCache* cache = static_cast<ServerNameCache*>(static_cast<com::Instance*>(instance));
  while (sys::BTNode* node = cache->servers.root) {
    cache->servers.Remove(node);
    FreeServerNode(static_cast<ServerNode*>(node));
  }
  DeleteMutex(cache->mutex);
  cache->mutex = nullptr;
}

// The dotted address of the host into `address` (24 bytes); false when the
// name does not resolve, now or at any earlier attempt.
// Lock: takes the cache's mutex, across the resolution.
bool ResolveServer(const char* host, char* address) {
  ServerNameCache* cache = serverNameCache;
  if (!cache) return false;
  sys::Mutex::Wait(cache->mutex);
  ServerNode* node = static_cast<ServerNode*>(cache->servers.FindString(host));
  if (!node) {
    node = static_cast<ServerNode*>(com::oSystem_New0(sizeof(ServerNode)));
    node->key = static_cast<uint>(reinterpret_cast<uintptr_t>(sys::CopyString(host)));
    node->resolved = GetAddressFromName(host, node->address);
    cache->servers.Add(node);
  }
  bool resolved = node->resolved;
  if (resolved) strcpy(address, node->address);
  sys::Mutex::Release(cache->mutex);
  return resolved;
}

// ---- URLs and requests ----

struct URLParts {
  char hostPart[hostPartSize];  // as written, with its port
  char host[hostPartSize];      // without the port
  int port;
  const char* path;  // what follows the first '/' after the host; null without one
};

// The port behind the host's first ':'; 0 for one that is not a port.
int ParsePort(const char* text) {
  int port = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    port = port * 10 + (*text - '0');
    if (port > 65535) return 0;
  }
  return *text ? 0 : port;
}

bool SplitURL(const char* name, URLParts* url) {
  if (!name || strncmp(name, urlPrefix, urlPrefixLength) != 0) return false;
  const char* hostStart = name + urlPrefixLength;
  const char* slash = strchr(hostStart, '/');
  size_t length = slash ? static_cast<size_t>(slash - hostStart) : strlen(hostStart);
  if (length >= sizeof url->hostPart) return false;
  memcpy(url->hostPart, hostStart, length);
  url->hostPart[length] = '\0';
  strcpy(url->host, url->hostPart);
  url->port = defaultPort;
  if (char* colon = strchr(url->host, ':')) {
    *colon = '\0';
    url->port = ParsePort(colon + 1);
    if (!url->port) return false;
  }
  url->path = slash ? slash + 1 : nullptr;
  return true;
}

// Appends to a fixed buffer; once something did not fit, the text is void.
struct RequestText {
  char* text;
  int capacity;
  int length = 0;
  bool fits = true;

  void Add(const char* part, size_t count) {
    if (!fits || count >= static_cast<size_t>(capacity - length)) {
      fits = false;
      return;
    }
    memcpy(text + length, part, count);
    length += static_cast<int>(count);
    text[length] = '\0';
  }
  void Add(const char* part) { Add(part, strlen(part)); }
};

// Printable ASCII passes as written, '%' included; spaces, controls and
// every byte from 0x80 are sent as '%' and two lower-case hex digits.
void AddEscapedPath(RequestText* request, const char* path) {
  for (const byte* b = reinterpret_cast<const byte*>(path); *b; b++) {
    if (*b >= 0x21 && *b <= 0x7F) {
      request->Add(reinterpret_cast<const char*>(b), 1);
    } else {
      char escaped[4];
      snprintf(escaped, sizeof escaped, "%%%02x", *b);
      request->Add(escaped, 3);
    }
  }
}

// A header value must stay one line: a CR or LF in it would let the caller's
// text add headers of its own, or a second request.
bool IsOneLine(const char* value) { return !strpbrk(value, "\r\n"); }

// The whole request into `text` (requestSize bytes); its length, or 0 when
// it does not fit or the referer is not one line.
int BuildRequest(char* text, const URLParts& url, const char* referer) {
  if (referer && !IsOneLine(referer)) return 0;
  RequestText request{text, requestSize};
  request.Add("GET /");
  if (url.path) AddEscapedPath(&request, url.path);
  request.Add(" HTTP/1.1\r\nHost: ");
  request.Add(url.host);
  request.Add("\r\nAccept-Charset: ISO-8859-1\r\n");
  if (referer) {
    request.Add("Referer: ");
    request.Add(referer);
    request.Add("\r\n");
  }
  request.Add("\r\n");
  return request.fits ? request.length : 0;
}

// ---- The response reader ----

// Matches a header prefix without regard to case; the value behind it, or null.
const char* AfterPrefix(const char* line, uint length, const char* prefix) {
  size_t prefixLength = strlen(prefix);
  if (length < prefixLength || strncasecmp(line, prefix, prefixLength) != 0) return nullptr;
  return line + prefixLength;
}

bool BeginsWith(const char* value, const char* end, const char* word) {
  size_t wordLength = strlen(word);
  return static_cast<size_t>(end - value) >= wordLength &&
         strncasecmp(value, word, wordLength) == 0;
}

// Leading decimal digits; false when there are none or they exceed `limit`.
bool ParseDecimal(const char* text, const char* end, uint64 limit, uint64* value) {
  uint64 parsed = 0;
  const char* digit = text;
  for (; digit < end && *digit >= '0' && *digit <= '9'; digit++) {
    parsed = parsed * 10 + static_cast<uint64>(*digit - '0');
    if (parsed > limit) return false;
  }
  *value = parsed;
  return digit > text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Leading hex digits (a chunk extension behind them is ignored); false
// without digits or beyond what a chunk count holds.
bool ParseChunkSize(const char* text, const char* end, int* size) {
  uint64 parsed = 0;
  const char* digit = text;
  for (int value; digit < end && (value = HexDigit(*digit)) >= 0; digit++) {
    parsed = parsed * 16 + static_cast<uint64>(value);
    if (parsed > INT_MAX) return false;
  }
  *size = static_cast<int>(parsed);
  return digit > text;
}

void CopyLocation(HTTPFile* file, const char* value, const char* end) {
  size_t length = static_cast<size_t>(end - value);
  if (length > sys::MAX_LOCATION - 1) length = sys::MAX_LOCATION - 1;
  memcpy(file->relocation, value, length);
  file->relocation[length] = '\0';
}

// One header line without its CR LF; the first prefix that matches wins.
void ParseHeaderLine(HTTPFile* file, const char* line, uint length) {
  const char* end = line + length;
  const char* value;
  uint64 number;
  if ((value = AfterPrefix(line, length, "HTTP/1.1 ")) ||
      (value = AfterPrefix(line, length, "HTTP/1.0 "))) {
    file->status = ParseDecimal(value, end, 999, &number) ? static_cast<int>(number) : 0;
  } else if ((value = AfterPrefix(line, length, "Transfer-Encoding: "))) {
    if (BeginsWith(value, end, "chunked")) file->chunked = true;
  } else if ((value = AfterPrefix(line, length, "Content-Length: "))) {
    // Sizes and positions of files are 32-bit: a longer body cannot be one.
    if (!ParseDecimal(value, end, UINT_MAX, &number)) {
      file->broken = true;
      return;
    }
    file->totalSize = static_cast<uint>(number);
    file->sizeKnown = true;
  } else if ((value = AfterPrefix(line, length, "Connection: "))) {
    if (BeginsWith(value, end, "close")) file->closeConnection = true;
  } else if ((value = AfterPrefix(line, length, "Location: "))) {
    if (file->relocation) CopyLocation(file, value, end);
  }
}

// The length of the line at `data` up to its LF, or -1 when no LF has come
// yet. A line must end in CR LF: one ended by a bare LF is refused.
int FindLine(HTTPFile* file, const byte* data, uint count) {
  const byte* lf = static_cast<const byte*>(memchr(data, '\n', count));
  if (!lf) return -1;
  int length = static_cast<int>(lf - data);
  if (length == 0 || data[length - 1] != '\r') file->broken = true;
  return length;
}

}  // namespace

uint ReadResponseHeader(HTTPFile* file, const byte* data, uint count) {
  uint used = 0;
  while (!file->headersDone && !file->broken) {
    const byte* line = data + used;
    uint left = count - used;
    int length = FindLine(file, line, left);
    uint taken = length < 0 ? left : static_cast<uint>(length) + 1;
    if (file->headerSize + taken > maxHTTPHeader) file->broken = true;
    if (length < 0 || file->broken) break;
    // One empty line before anything else is the end of the last response
    // on this connection arriving late, not the end of this header.
    if (length > 1)
      ParseHeaderLine(file, reinterpret_cast<const char*>(line), length - 1);
    else if (file->headerSize > 0)
      file->headersDone = true;
    file->headerSize += taken;
    used += taken;
  }
  return file->broken ? count : used;
}

namespace {

// The bytes of a sized body that have not arrived yet.
uint BodyToCome(const HTTPFile* file) {
  return file->totalSize - file->position - (file->bufferCount - file->bufferPos);
}

// Takes a chunk-size line, or the CR LF that ends a chunk's data; false
// when the line has not come whole yet.
bool TakeChunkLine(HTTPFile* file, const byte* data, uint count, uint* used, bool* complete) {
  int length = FindLine(file, data, count);
  if (length < 0) {
    if (count > maxChunkLine) file->broken = true;
    return false;
  }
  if (file->broken) return false;
  *used += static_cast<uint>(length) + 1;
  if (length == 1) return true;
  const char* line = reinterpret_cast<const char*>(data);
  if (!ParseChunkSize(line, line + length - 1, &file->chunkLeft)) {
    file->broken = true;
    return false;
  }
  if (file->chunkLeft == 0) *complete = true;
  return true;
}

// The caller's memory that a Read pumps for. The body receiver fills it
// before the file's buffer, which is empty then, so that what arrives goes
// to the reader in one copy instead of two.
struct ReaderRoom {
  HTTPFile* file;
  byte* memory;
  uint room;
  uint filled;
};

// The Read pumping on this thread, or null; only the reading thread pumps
// a file's connection.
thread_local ReaderRoom* readerRoom;

// The body bytes of `data` into the reader's memory, then the file's buffer.
uint ReadBody(HTTPFile* file, const byte* data, uint count, bool* complete, ReaderRoom* reader) {
  uint used = 0;
  while (used < count && !*complete && !file->broken) {
    if (file->chunked && file->chunkLeft == 0) {
      if (!TakeChunkLine(file, data + used, count - used, &used, complete)) break;
      continue;
    }
    bool direct = reader && reader->filled < reader->room;
    byte* destination = direct ? reader->memory + reader->filled : file->buffer + file->bufferCount;
    uint take = direct ? reader->room - reader->filled : httpWindow - file->bufferCount;
    if (count - used < take) take = count - used;
    if (file->chunked && static_cast<uint>(file->chunkLeft) < take) take = file->chunkLeft;
    // A sized body ends at its length; what follows belongs to no file.
    if (!file->chunked && file->sizeKnown && BodyToCome(file) < take) take = BodyToCome(file);
    if (take == 0) break;
    memcpy(destination, data + used, take);
    if (direct) {
      reader->filled += take;
      file->position += take;
    } else {
      file->bufferCount += take;
    }
    if (file->chunked) file->chunkLeft -= static_cast<int>(take);
    used += take;
    if (!file->chunked && file->sizeKnown && BodyToCome(file) == 0) *complete = true;
  }
  return file->broken ? count : used;
}

}  // namespace

uint ReadResponseBody(HTTPFile* file, const byte* data, uint count, bool* complete) {
  return ReadBody(file, data, count, complete, nullptr);
}

namespace {

HTTPConnection* AsConnection(Socket* socket) { return static_cast<HTTPConnection*>(socket); }
HTTPFile* AsHTTPFile(sys::File* file) { return static_cast<HTTPFile*>(file); }

// The file lets go of the connection, which stays in the pool only when
// `keep`: one that is not to serve again leaves the pool at once, so that
// nobody takes it before CloseIfRetired closes it.
// Lock: takes connectionsMutex.
void Detach(HTTPFile* file, HTTPConnection* connection, bool keep) {
  sys::Mutex::Wait(connectionsMutex);
  if (file->connection == connection) file->connection = nullptr;
  if (connection->file == file) connection->file = nullptr;
  if (!keep && connection->server) {
    connections.Remove(connection);
    com::oSystem_Delete(connection->server);
    connection->server = nullptr;
  }
  sys::Mutex::Release(connectionsMutex);
}

// The connection's OnReceive while a response header is read.
uint ReceiveHeader(Socket* socket, const byte* data, uint count) {
  HTTPFile* file = AsConnection(socket)->file;
  return file ? ReadResponseHeader(file, data, count) : count;
}

// The connection's OnReceive from the body on, kept while it idles in the
// pool, where it discards whatever comes.
uint ReceiveBody(Socket* socket, const byte* data, uint count) {
  HTTPConnection* connection = AsConnection(socket);
  HTTPFile* file = connection->file;
  if (!file) return count;
  bool complete = false;
  ReaderRoom* reader = readerRoom && readerRoom->file == file ? readerRoom : nullptr;
  uint used = ReadBody(file, data, count, &complete, reader);
  if (complete || file->broken) Detach(file, connection, !file->closeConnection && !file->broken);
  return used;
}

void UseReceiver(HTTPConnection* connection, com::SlotBody<uint(Socket*, const byte*, uint)> body) {
  SocketBodies bodies;
  bodies.OnReceive = body;
  com::FillInstance(connection, bodies);
}

// A connection never holds more than connectionWindow bytes the file has
// not taken: what the server sends beyond that stays in the system's
// buffers, where TCP holds the server back, instead of piling up in the
// socket.
int ReceiveWithinWindow(Socket* socket, byte* buffer, int count, uint flags) {
  uint window =
      socket->receivedBytes < connectionWindow ? connectionWindow - socket->receivedBytes : 1;
  if (static_cast<uint>(count) > window) count = static_cast<int>(window);
  return Socket_ReceiveData(socket, buffer, count, flags);
}

// Lock: takes connectionsMutex.
void HTTPConnection_OnDisconnect(Socket* socket, int code) {
  HTTPConnection* connection = AsConnection(socket);
  sys::Mutex::Wait(connectionsMutex);
  if (connection->file) {
    connection->file->connection = nullptr;
    connection->file = nullptr;
  }
  if (connection->server) {
    connections.Remove(connection);
    com::oSystem_Delete(connection->server);
    connection->server = nullptr;
  }
  sys::Mutex::Release(connectionsMutex);
}

// A connection that left the pool while its server still keeps it open is
// closed. The network's reference goes with the disconnection; the one
// taken here is the last unless someone pumping it still holds theirs.
// Lock: takes the network's mutex, so never under connectionsMutex.
void CloseIfRetired(HTTPConnection* connection) {
  if (connection->server || connection->handle == invalidSocket || connection->disconnecting)
    return;
  com::oInstance_IncRef(connection);
  connection->Disconnect(static_cast<DisconnectCode>(0));
  com::oInstance_DecRef(connection);
}

// One pass of the connection serving the file: blocks until data arrives or
// the connection fails, and runs the receiver on what came. A connection
// that cannot be pumped any more breaks the response; one whose response
// broke, or is done and asked to close, is closed. True while the
// connection still serves the file.
// Lock: takes connectionsMutex briefly, never across the pass.
bool Pump(HTTPFile* file) {
  HTTPConnection* connection = file->connection;
  if (!connection) return false;
  com::oInstance_IncRef(connection);
  bool pumped = connection->Process();
  if (!pumped && file->connection == connection) file->broken = true;
  if (file->broken) Detach(file, connection, false);
  CloseIfRetired(connection);
  com::oInstance_DecRef(connection);
  return file->connection == connection;
}

// The rest of a body the reader did not want, so that its connection can
// serve the next request.
void SkipBody(HTTPFile* file) {
  if (file->chunked) {
    do file->bufferPos = file->bufferCount = 0;
    while (Pump(file));
  } else if (file->sizeKnown) {
    file->position += file->bufferCount - file->bufferPos;
    file->bufferPos = file->bufferCount = 0;
    while (file->position < file->totalSize && Pump(file)) {
      file->position += file->bufferCount;
      file->bufferCount = 0;
    }
    file->position = 0;
  }
}

// The file lets go of its connection: a body still arriving is skipped and
// the connection goes back to the pool, or is closed when the response
// asked for that or broke, or when its body runs to the closing of the
// connection and so cannot be skipped. The skipping holds no lock: the
// connection serves this file alone until it is let go.
void ReleaseConnection(HTTPFile* file) {
  HTTPConnection* connection = file->connection;
  if (!connection) return;
  com::oInstance_IncRef(connection);
  SkipBody(file);
  bool reusable = !file->closeConnection && !file->broken && (file->chunked || file->sizeKnown);
  Detach(file, connection, reusable);
  CloseIfRetired(connection);
  com::oInstance_DecRef(connection);
}

// An idle connection to the host and port, taken for the file with a
// reference held; null when the pool has none.
// Lock: takes connectionsMutex.
HTTPConnection* TakeIdleConnection(const URLParts& url, HTTPFile* file) {
  sys::Mutex::Wait(connectionsMutex);
  HTTPConnection* found = static_cast<HTTPConnection*>(connections.first);
  while (found && (found->file || found->port != url.port || strcasecmp(found->server, url.host)))
    found = found->next;
  if (found) {
    found->file = file;
    com::oInstance_IncRef(found);
  }
  sys::Mutex::Release(connectionsMutex);
  return found;
}

// A new connection to the host and port, in the pool and taken for the
// file with a reference held; null when the name does not resolve or the
// server cannot be reached.
// Lock: takes the name cache's mutex, then connectionsMutex.
HTTPConnection* OpenConnection(const URLParts& url, HTTPFile* file) {
  HTTPConnection* connection =
      static_cast<HTTPConnection*>(com::oInstance_New(class_HTTPConnection));
  if (!connection) return nullptr;
  com::oInstance_IncRef(connection);
  connection->file = file;
  char address[24];
  if (!ResolveServer(url.host, address) || !connection->Connect(address, url.port)) {
    connection->file = nullptr;
    com::oInstance_DecRef(connection);
    return nullptr;
  }
  sys::Mutex::Wait(connectionsMutex);
  connection->server = sys::CopyString(url.host);
  connection->port = url.port;
  connections.Add(connection);
  sys::Mutex::Release(connectionsMutex);
  return connection;
}

// Everything a response left in the file, for the next one or none.
void ClearResponse(HTTPFile* file) {
  file->status = 0;
  file->relocation = nullptr;
  file->totalSize = 0;
  file->sizeKnown = false;
  file->headersDone = false;
  file->eof = false;
  file->position = 0;
  file->bufferPos = 0;
  file->bufferCount = 0;
  file->chunked = false;
  file->chunkLeft = 0;
  file->closeConnection = false;
  file->headerSize = 0;
  file->broken = false;
}

// Lock: takes connectionsMutex.
void Attach(HTTPFile* file, HTTPConnection* connection, char* relocation) {
  UseReceiver(connection, ReceiveHeader);
  sys::Mutex::Wait(connectionsMutex);
  ClearResponse(file);
  file->relocation = relocation;
  connection->file = file;
  file->connection = connection;
  sys::Mutex::Release(connectionsMutex);
}

// Sends the request on the connection and waits for the whole header;
// false when the connection went away first or the header was refused.
bool Request(HTTPFile* file, HTTPConnection* connection, const char* request, int length) {
  if (!connection->Send(request, length)) {
    file->broken = true;
    Detach(file, connection, false);
    CloseIfRetired(connection);
    return false;
  }
  while (!file->headersDone && Pump(file)) {
  }
  return file->headersDone && file->connection == connection;
}

// A server may close an idle connection at any time; when a pooled one
// fails before a byte of the response came, the request goes again once,
// on a new connection.
bool Exchange(HTTPFile* file, const URLParts& url, const char* request, int length,
              char* relocation) {
  HTTPConnection* connection = TakeIdleConnection(url, file);
  bool reused = connection != nullptr;
  if (!connection) connection = OpenConnection(url, file);
  if (!connection) return false;
  Attach(file, connection, relocation);
  bool answered = Request(file, connection, request, length);
  com::oInstance_DecRef(connection);
  if (answered || !reused || file->headerSize > 0) return answered;
  connection = OpenConnection(url, file);
  if (!connection) return false;
  Attach(file, connection, relocation);
  answered = Request(file, connection, request, length);
  com::oInstance_DecRef(connection);
  return answered;
}

bool Accepted(const HTTPFile* file) {
  return file->status == 200 || (file->status == 0 && file->sizeKnown);
}

// A refused response: its body is skipped so that the connection serves
// again, and the file is left as a new one, without a connection.
// Lock: takes connectionsMutex.
void Refuse(HTTPFile* file) {
  if (file->connection) UseReceiver(file->connection, ReceiveBody);
  ReleaseConnection(file);
  sys::Mutex::Wait(connectionsMutex);
  ClearResponse(file);
  sys::Mutex::Release(connectionsMutex);
}

}  // namespace

bool HTTPFile::OpenURL(const char* name, const char* referer, char* relocationBuffer) {
  URLParts url;
  char request[requestSize];
  if (!SplitURL(name, &url)) return false;
  int length = BuildRequest(request, url, referer);
  if (!length) return false;
  if (relocationBuffer && !url.path)
    snprintf(relocationBuffer, sys::MAX_LOCATION, "%s%s/", urlPrefix, url.hostPart);
  ReleaseConnection(this);
  if (!Exchange(this, url, request, length, relocationBuffer)) {
    Refuse(this);
    return false;
  }
  if (!Accepted(this)) {
    Refuse(this);
    return false;
  }
  UseReceiver(connection, ReceiveBody);
  return true;
}

void HTTPFile::Destruct(void* instance) {
  ReleaseConnection(static_cast<HTTPFile*>(static_cast<com::Instance*>(instance)));
}

sys::File* FileOpenURL(const char* name) {
  HTTPFile* file = static_cast<HTTPFile*>(com::oInstance_New(class_HTTPFile));
  if (!file || file->OpenURL(name, nullptr, nullptr)) return file;
  com::oInstance_Delete(file);
  return nullptr;
}

namespace {

void CompactBuffer(HTTPFile* file) {
  uint unread = file->bufferCount - file->bufferPos;
  memmove(file->buffer, file->buffer + file->bufferPos, unread);
  file->bufferCount = unread;
  file->bufferPos = 0;
}

// A pass that brought a whole window of body at once shows a body arriving
// faster than it is read: its connection reads further ahead from then on.
// One that trickles in, as a hostile server's may, never gets the deeper
// buffer.
void ReadAheadWhenStreaming(HTTPFile* file, const ReaderRoom& reader) {
  if (reader.filled + file->bufferCount >= httpWindow && file->connection)
    ReserveReceiveBuffer(file->connection, connectionWindow + receiveStep);
}

// A pass of the file's connection for a Read waiting with the room; what
// went straight into it is counted in its `filled`.
bool PumpInto(HTTPFile* file, ReaderRoom* reader) {
  readerRoom = reader;
  bool pumped = Pump(file);
  readerRoom = nullptr;
  ReadAheadWhenStreaming(file, *reader);
  return pumped;
}

int HTTPFile_Read(sys::File* handle, void* data, uint size, uint count) {
  HTTPFile* file = AsHTTPFile(handle);
  if (size == 0) return 0;
  uint64 wanted = uint64{size} * count;
  uint64 delivered = 0;
  byte* out = static_cast<byte*>(data);
  for (;;) {
    if (file->sizeKnown && file->position >= file->totalSize) file->eof = true;
    if (file->eof || delivered >= wanted) return static_cast<int>(delivered / size);
    uint64 take = file->bufferCount - file->bufferPos;
    if (wanted - delivered < take) take = wanted - delivered;
    if (file->sizeKnown && file->totalSize - file->position < take)
      take = file->totalSize - file->position;
    if (take) {
      memcpy(out + delivered, file->buffer + file->bufferPos, take);
      file->position += static_cast<uint>(take);
      file->bufferPos += static_cast<uint>(take);
      delivered += take;
      if (file->bufferPos > compactAfter || file->bufferPos == file->bufferCount)
        CompactBuffer(file);
      continue;
    }
    uint64 room = wanted - delivered;
    ReaderRoom reader{file, out + delivered, static_cast<uint>(room < UINT_MAX ? room : UINT_MAX),
                      0};
    bool pumped = PumpInto(file, &reader);
    delivered += reader.filled;
    // The end comes once what the last pass brought has been read.
    if (!pumped && !reader.filled && file->bufferCount == file->bufferPos) file->eof = true;
  }
}

bool HTTPFile_Getc(sys::File* file, char* ch) {
  char byte;
  if (file->Read(&byte, 1, 1) != 1) return false;
  if (ch) *ch = byte;
  return true;
}

uint HTTPFile_Tell(sys::File* file) { return AsHTTPFile(file)->position; }
bool HTTPFile_Eof(sys::File* file) { return AsHTTPFile(file)->eof; }
uint HTTPFile_GetSize(sys::File* file) { return AsHTTPFile(file)->totalSize; }

// The file is read-only and sequential.
bool HTTPFile_Seek(sys::File*, int, sys::FileSeekMode) { return false; }
int HTTPFile_Write(sys::File*, const void*, uint, uint) { return 0; }
bool HTTPFile_Putc(sys::File*, char) { return false; }
bool HTTPFile_Puts(sys::File*, const char*) { return false; }

}  // namespace

bool HTTPConnection::Construct(void* instance) {
  HTTPConnection* connection = static_cast<HTTPConnection*>(static_cast<com::Instance*>(instance));
  connection->processAlone = true;
  if (!connections.offset) connections.offset = connectionListOffset;
  return true;
}

}  // namespace ovrin::net

using namespace ovrin::com;
using namespace ovrin::net;

namespace {

void RegisterConnection(Module* module) {
  ClassRegistration connection = DeclareClass<HTTPConnection, Socket>(
      &class_HTTPConnection, "ovrin::net::HTTPConnection", "ovrin::net::Socket", module);
  SocketBodies bodies;
  bodies.OnDisconnect = HTTPConnection_OnDisconnect;
  bodies.ReceiveData = ReceiveWithinWindow;
  connection.Fill(bodies);
  AddDataMembers(connection.cls, {
      OVRIN_MEMBER(HTTPConnection, prev, "ovrin::net::HTTPConnection", privateAccess),
      OVRIN_MEMBER(HTTPConnection, next, "ovrin::net::HTTPConnection", privateAccess),
      OVRIN_MEMBER(HTTPConnection, server, "char *", privateAccess),
      OVRIN_MEMBER(HTTPConnection, port, "int", privateAccess),
      OVRIN_MEMBER(HTTPConnection, file, "ovrin::net::HTTPFile", privateAccess),
  });
}

void RegisterFile(Module* module) {
  ClassRegistration file = DeclareClass<HTTPFile, ovrin::sys::File>(
      &class_HTTPFile, "ovrin::net::HTTPFile", "ovrin::sys::File", module);
  ovrin::sys::FileBodies bodies;
  bodies.Seek = HTTPFile_Seek;
  bodies.Tell = HTTPFile_Tell;
  bodies.Read = HTTPFile_Read;
  bodies.Write = HTTPFile_Write;
  bodies.Getc = HTTPFile_Getc;
  bodies.Putc = HTTPFile_Putc;
  bodies.Puts = HTTPFile_Puts;
  bodies.Eof = HTTPFile_Eof;
  bodies.GetSize = HTTPFile_GetSize;
  file.Fill(bodies);
  file.Method("OpenURL", "bool OpenURL(char * name, char * referer, char * relocation)",
              MethodThunk<&HTTPFile::OpenURL>::Call);
  AddDataMembers(file.cls, {
      OVRIN_MEMBER(HTTPFile, connection, "ovrin::net::HTTPConnection", privateAccess),
      OVRIN_MEMBER(HTTPFile, position, "uint", privateAccess),
      OVRIN_MEMBER(HTTPFile, headersDone, "bool", privateAccess),
      OVRIN_MEMBER(HTTPFile, eof, "bool", privateAccess),
      OVRIN_MEMBER(HTTPFile, status, "int", privateAccess),
      OVRIN_MEMBER(HTTPFile, totalSize, "uint", privateAccess),
      OVRIN_MEMBER(HTTPFile, chunked, "bool", privateAccess),
      OVRIN_MEMBER(HTTPFile, closeConnection, "bool", privateAccess),
      OVRIN_MEMBER(HTTPFile, chunkLeft, "int", privateAccess),
      OVRIN_MEMBER(HTTPFile, relocation, "char *", privateAccess),
      OVRIN_MEMBER(HTTPFile, buffer, "byte[65536]", privateAccess),
      OVRIN_MEMBER(HTTPFile, bufferPos, "uint", privateAccess),
      OVRIN_MEMBER(HTTPFile, bufferCount, "uint", privateAccess),
      OVRIN_MEMBER(HTTPFile, sizeKnown, "bool", privateAccess),
      OVRIN_MEMBER(HTTPFile, headerSize, "uint", privateAccess),
      OVRIN_MEMBER(HTTPFile, broken, "bool", privateAccess),
  });
}

void RegisterNameCache(Module* module) {
  ClassRegistration node = DeclareRecord<ServerNode, ovrin::sys::BTNode>(
      noHeadClass, "HTTPFile_ovc}ovrin::net::ServerNode", module, "ovrin::sys::BTNode",
      privateAccess);
  AddDataMembers(node.cls, {
      OVRIN_MEMBER(ServerNode, address, "char[24]"),
      OVRIN_MEMBER(ServerNode, resolved, "bool"),
  });
  ClassRegistration cache = DeclareClass<ServerNameCache>(
      &class_ServerNameCache, "HTTPFile_ovc}ovrin::net::ServerNameCache", "", module,
      privateAccess);
  AddDataMembers(cache.cls, {
      OVRIN_MEMBER(ServerNameCache, servers, "ovrin::sys::BinaryTree"),
      OVRIN_MEMBER(ServerNameCache, mutex, "ovrin::sys::Mutex"),
  });
}

const FunctionDecl httpFunctions[] = {
    {"ovrin::net::FileOpenURL", "ovrin::sys::File ovrin::net::FileOpenURL(char * name)",
     FileOpenURL},
};

}  // namespace

void RegisterModule_HTTPFile(Module* module) {
  RegisterConnection(module);
  RegisterFile(module);
  RegisterNameCache(module);
  RegisterFunctions(module, httpFunctions);
}

void UnregisterModule_HTTPFile(Module* module) {
  if (!BelongsToProgram(module)) return;
  class_HTTPConnection = nullptr;
  class_HTTPFile = nullptr;
  class_ServerNameCache = nullptr;
}

void CreateModuleInstances_HTTPFile() {
  connectionsMutex = NewMutex();
  serverNameCache = static_cast<ServerNameCache*>(oInstance_New(class_ServerNameCache));
  oInstance_IncRef(serverNameCache);
}

void DestroyModuleInstances_HTTPFile() {
  DeleteMutex(connectionsMutex);
  connectionsMutex = nullptr;
  oInstance_DecRef(serverNameCache);
  serverNameCache = nullptr;
}
