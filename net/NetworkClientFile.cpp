#include "net/NetworkClientFile.h"

#include <winsock2.h>

#include <climits>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/GuiApplication.h"
#include "sys/List.h"
#include "sys/Mutex.h"
#include "sys/Semaphore.h"

namespace ovrin::net {

com::Class* class_FileServerConnection;
com::Class* class_NetworkClientFile;

namespace {

com::Class* class_FileClientThread;

// ---- The wire ----

enum NetworkClientPacketType : int32_t { open = 0, close = 1, read = 2, getSize = 3 };

// Every integer on the wire: four bytes, most significant first.
using Word = byte[4];

void Put(Word word, uint value) {
  word[0] = static_cast<byte>(value >> 24);
  word[1] = static_cast<byte>(value >> 16);
  word[2] = static_cast<byte>(value >> 8);
  word[3] = static_cast<byte>(value);
}

uint Get(const byte* word) {
  return uint{word[0]} << 24 | uint{word[1]} << 16 | uint{word[2]} << 8 | uint{word[3]};
}

// The head of every request; `size` counts the whole request.
struct NetworkClientPacket {
  Word type;
  Word size;
};

struct OpenPacket : NetworkClientPacket {
  Word nameLength;  // the name and its zero byte follow
};

struct ClosePacket : NetworkClientPacket {
  Word handle;
};

struct ReadPacket : NetworkClientPacket {
  Word handle;
  Word readStart;
  Word readSize;
};

struct SizePacket : NetworkClientPacket {
  Word handle;
};

static_assert(sizeof(OpenPacket) == 12 && sizeof(ReadPacket) == 20 && sizeof(SizePacket) == 12,
              "requests are their words and nothing between them");

template <typename Packet>
Packet PacketOf(NetworkClientPacketType type) {
  Packet packet{};
  Put(packet.type, type);
  Put(packet.size, sizeof(Packet));
  return packet;
}

// ---- Requests ----

// Handles the next `size` bytes of the reply stream.
// Lock: expects the connection's mutex held.
using ReplyHandler = void (*)(FileServerConnection* connection, Request* request,
                              const byte* reply);

// An inclusive byte range, while the range of a read request is worked out.
struct NetDataBlock {
  NetDataBlock* prev;
  NetDataBlock* next;
  uint start;
  uint end;
};

}  // namespace

// A request sent and not yet answered whole.
struct Request {
  Request* prev;
  Request* next;
  uint size;  // bytes the next part of the reply holds
  ReplyHandler callback;
  NetworkClientFile* file;    // null once the file went
  sys::Semaphore* semaphore;  // for a request somebody waits for
  uint readStart;
  uint readSize;  // a getSize reply leaves the size here
};

namespace {

constexpr uint replyWord = 4;
// Synchronous reads ask for at least this much; read-ahead keeps about as
// much coming, in pieces of readAheadPiece, and never buffers more than
// readAheadLimit.
constexpr uint leastRead = 524240;
constexpr uint readAheadPiece = 65530;
constexpr uint readAheadLimit = 1048576;

sys::Semaphore* NewSemaphore() {
  return static_cast<sys::Semaphore*>(com::oInstance_New(sys::class_Semaphore));
}

void DeleteSemaphore(sys::Semaphore* semaphore) {
  if (!semaphore) return;
  sys::Semaphore::Destruct(semaphore);
  com::oSystem_Delete(semaphore);
}

void SignalGui() {
  if (gui::guiApp) gui::guiApp->SignalEvent();
}

void FreeRequest(Request* request) {
  DeleteSemaphore(request->semaphore);
  com::oSystem_Delete(request);
}

struct ConnectionLock {
  explicit ConnectionLock(FileServerConnection* connection) : mutex(connection->mutex) {
    sys::Mutex::Wait(mutex);
  }
  ~ConnectionLock() { sys::Mutex::Release(mutex); }
  ConnectionLock(const ConnectionLock&) = delete;
  ConnectionLock& operator=(const ConnectionLock&) = delete;
  sys::Mutex* mutex;
};

// Every request still queued fails: a waiter is woken to find nothing came,
// one nobody waits for goes.
// Lock: expects the connection's mutex held.
void FailRequests(FileServerConnection* connection) {
  connection->broken = true;
  while (Request* request = static_cast<Request*>(connection->requests.first)) {
    connection->requests.Remove(request);
    if (request->semaphore)
      request->semaphore->Release();
    else
      FreeRequest(request);
  }
}

// Queues a request and sends its packet; null when the connection is
// broken or the packet could not go, in which case nothing waits.
// Lock: expects the connection's mutex held.
Request* MakeRequest(FileServerConnection* connection, uint size, ReplyHandler callback,
                     NetworkClientFile* file, bool wait, const void* packet, int packetSize) {
  if (connection->broken) return nullptr;
  Request* request = static_cast<Request*>(com::oSystem_New0(sizeof(Request)));
  if (!request) return nullptr;
  request->size = size;
  request->callback = callback;
  request->file = file;
  if (wait) request->semaphore = NewSemaphore();
  connection->requests.Add(request);
  SignalGui();
  if (!connection->Send(packet, packetSize)) {
    connection->requests.Remove(request);
    FreeRequest(request);
    FailRequests(connection);
    return nullptr;
  }
  return request;
}

// Waits for the reply to a request made with a semaphore, and frees it.
// Lock: takes the connection's mutex; expects it not held.
void AwaitReply(FileServerConnection* connection, Request* request) {
  request->semaphore->Wait();
  ConnectionLock lock(connection);
  FreeRequest(request);
}

// ---- Reply handlers ----

void OnOpenReply(FileServerConnection*, Request* request, const byte* reply) {
  if (request->file) request->file->handle = Get(reply);
  request->semaphore->Release();
}

void OnSizeReply(FileServerConnection*, Request* request, const byte* reply) {
  request->readSize = Get(reply);
  request->semaphore->Release();
}

void OnReadData(FileServerConnection* connection, Request* request, const byte* reply);

// A server that sends more than was asked for has left the protocol: what
// it claims could otherwise make the socket hold any amount.
void OnReadLength(FileServerConnection* connection, Request* request, const byte* reply) {
  uint length = Get(reply);
  if (length > request->readSize) {
    if (request->semaphore)
      request->semaphore->Release();
    else
      FreeRequest(request);
    FailRequests(connection);
    return;
  }
  connection->requests.Insert(nullptr, request);
  request->size = length;
  request->callback = OnReadData;
}

bool IsReadRequest(const Request* request) {
  return request->callback == OnReadLength || request->callback == OnReadData;
}

uint BufferEnd(const NetworkClientFile* file) { return file->position + file->bufferCount; }

bool Reserve(NetworkClientFile* file, uint size) {
  if (size <= file->bufferSize) return true;
  byte* grown = static_cast<byte*>(com::oSystem_Renew(file->buffer, size));
  if (!grown) return false;
  file->buffer = grown;
  file->bufferSize = size;
  return true;
}

// The part of a read reply beyond what the file holds joins its buffer.
void Append(NetworkClientFile* file, const Request* request, const byte* data) {
  uint64 replyEnd = uint64{request->readStart} + request->size;
  uint end = BufferEnd(file);
  if (request->readStart > end || replyEnd <= end) return;
  uint count = static_cast<uint>(replyEnd - end);
  if (!request->semaphore) {
    uint room = file->bufferCount < readAheadLimit ? readAheadLimit - file->bufferCount : 0;
    if (count > room) count = room;
  }
  if (!count || !Reserve(file, file->bufferCount + count)) return;
  memcpy(file->buffer + file->bufferCount, data + (end - request->readStart), count);
  file->bufferCount += count;
}

void RequestRange(NetworkClientFile* file, uint start, uint count, bool wait);

void OnReadData(FileServerConnection* connection, Request* request, const byte* reply) {
  if (NetworkClientFile* file = request->file) {
    Append(file, request, reply);
    if (request->size && file->bufferCount < leastRead)
      RequestRange(file, BufferEnd(file), readAheadPiece, false);
  }
  if (request->semaphore)
    request->semaphore->Release();
  else
    FreeRequest(request);
}

// ---- Asking for ranges ----

// The queued read of this file that already brings the range, or brings
// its end, which the range then stretches to; null for none. *covered is
// set when the range needs no request of its own.
Request* FindQueuedRead(NetworkClientFile* file, NetDataBlock* range, bool* covered) {
  Request* remembered = nullptr;
  uint after = range->end + 1;
  auto* request = static_cast<Request*>(file->connection->requests.first);
  for (; request && !*covered; request = request->next) {
    if (request->file != file || !IsReadRequest(request) || request->readSize == 0) continue;
    uint first = request->readStart, last = request->readStart + request->readSize - 1;
    if (after < first || after > last) continue;
    if (range->end <= first || range->start > last + 1) continue;
    remembered = request;
    if (first <= range->start) {
      if (last >= range->end)
        *covered = true;
      else
        range->start = first;
    } else if (last >= range->end) {
      range->end = last;
    }
  }
  return remembered;
}

// Asks for [start, start + count - 1] unless a queued read brings it, and
// with `wait` returns once the reply is in.
// Lock: takes the connection's mutex, released for the wait.
void RequestRange(NetworkClientFile* file, uint start, uint count, bool wait) {
  FileServerConnection* connection = file->connection;
  sys::Mutex::Wait(connection->mutex);
  NetDataBlock range{nullptr, nullptr, start, start + count - 1};
  bool covered = false;
  Request* queued = count ? FindQueuedRead(file, &range, &covered) : nullptr;
  Request* awaited = nullptr;
  if (covered && wait && !queued->semaphore) {
    queued->semaphore = NewSemaphore();
    awaited = queued;
  } else if (!covered || wait) {
    ReadPacket packet = PacketOf<ReadPacket>(read);
    Put(packet.handle, file->handle);
    Put(packet.readStart, range.start);
    Put(packet.readSize, range.end - range.start + 1);
    awaited = MakeRequest(connection, replyWord, OnReadLength, file, wait, &packet, sizeof packet);
    if (awaited) {
      awaited->readStart = range.start;
      awaited->readSize = range.end - range.start + 1;
    }
  }
  sys::Mutex::Release(connection->mutex);
  if (wait && awaited) AwaitReply(connection, awaited);
}

// ---- The file ----

NetworkClientFile* AsRemote(sys::File* file) { return static_cast<NetworkClientFile*>(file); }

void DropFront(NetworkClientFile* file, uint count) {
  memmove(file->buffer, file->buffer + count, file->bufferCount - count);
  file->bufferCount -= count;
  file->position += count;
}

int NetworkClientFile_Read(sys::File* handle, void* data, uint size, uint count) {
  NetworkClientFile* file = AsRemote(handle);
  if (size == 0 || !file->connection) return 0;
  uint64 asked = uint64{size} * count;
  uint want = asked > UINT_MAX ? UINT_MAX : static_cast<uint>(asked);
  FileServerConnection* connection = file->connection;
  sys::Mutex::Wait(connection->mutex);
  if (file->bufferCount < want) {
    uint start = BufferEnd(file);
    uint more = (want > leastRead ? want : leastRead) - file->bufferCount;
    sys::Mutex::Release(connection->mutex);
    RequestRange(file, start, more, true);
    sys::Mutex::Wait(connection->mutex);
  }
  uint copied = file->bufferCount < want ? file->bufferCount : want;
  memcpy(data, file->buffer, copied);
  DropFront(file, copied);
  sys::Mutex::Release(connection->mutex);
  return static_cast<int>(copied / size);
}

// Lock: takes the connection's mutex, released for the wait.
uint AskSize(NetworkClientFile* file) {
  FileServerConnection* connection = file->connection;
  sys::Mutex::Wait(connection->mutex);
  SizePacket packet = PacketOf<SizePacket>(getSize);
  Put(packet.handle, file->handle);
  Request* request =
      MakeRequest(connection, replyWord, OnSizeReply, file, true, &packet, sizeof packet);
  sys::Mutex::Release(connection->mutex);
  if (!request) return 0;
  request->semaphore->Wait();
  ConnectionLock lock(connection);
  uint size = request->readSize;
  FreeRequest(request);
  return size;
}

uint NetworkClientFile_GetSize(sys::File* file) {
  return AsRemote(file)->connection ? AskSize(AsRemote(file)) : 0;
}

uint NetworkClientFile_Tell(sys::File* file) { return AsRemote(file)->position; }

// Bytes still buffered past the target stay; any other move empties the
// buffer. Only a seek from the end asks the server anything.
bool NetworkClientFile_Seek(sys::File* handle, int offset, sys::FileSeekMode mode) {
  NetworkClientFile* file = AsRemote(handle);
  if (!file->connection) return true;
  int64 target = offset;
  if (mode == sys::current) target += file->position;
  if (mode == sys::end) target += NetworkClientFile_GetSize(file);
  if (target < 0) target = 0;
  ConnectionLock lock(file->connection);
  uint64 from = file->position;
  if (uint64(target) == from) return true;
  if (uint64(target) > from && uint64(target) < from + file->bufferCount) {
    DropFront(file, static_cast<uint>(target - from));
  } else {
    file->bufferCount = 0;
    file->position = static_cast<uint>(target > UINT_MAX ? UINT_MAX : target);
  }
  return true;
}

// The file reads only with Read.
int NetworkClientFile_Write(sys::File*, const void*, uint, uint) { return 0; }
bool NetworkClientFile_Getc(sys::File*, char*) { return false; }
bool NetworkClientFile_Putc(sys::File*, char) { return false; }
bool NetworkClientFile_Puts(sys::File*, const char*) { return false; }
// A reader learns of the end from a Read that brings fewer items than asked.
bool NetworkClientFile_Eof(sys::File*) { return false; }

// ---- The connection ----

FileServerConnection* AsServer(Socket* socket) {
  return static_cast<FileServerConnection*>(socket);
}

// Hands each reply, once it is whole, to the oldest request. Replies that
// nobody asked for leave the protocol and break the connection.
// Lock: takes the connection's mutex, held while a reply is handled so that
// a file cannot go while its reply is stored.
uint FileServerConnection_OnReceive(Socket* socket, const byte* buffer, uint count) {
  FileServerConnection* connection = AsServer(socket);
  ConnectionLock lock(connection);
  uint used = 0;
  while (!connection->broken) {
    Request* request = static_cast<Request*>(connection->requests.first);
    if (!request) {
      if (used < count) FailRequests(connection);
      break;
    }
    if (count - used < request->size) break;
    connection->requests.Remove(request);
    uint size = request->size;
    request->callback(connection, request, buffer + used);
    used += size;
  }
  return connection->broken ? count : used;
}

// Pumps the connection until its destruction sets `stop`, which may happen
// inside a pass when the server's closing drops the last reference; the
// connection is not touched after that.
uint FileClientThread_Main(sys::Thread* base) {
  FileClientThread* thread = static_cast<FileClientThread*>(base);
  bool shutDown = false;
  while (!thread->stop) {
    FileServerConnection* connection = thread->connection;
    bool pumped = connection->Process();
    if (thread->stop) break;
    if (!pumped) {
      ConnectionLock lock(connection);
      FailRequests(connection);
      break;
    }
    // The server hears that the connection is over; its closing then frees
    // the socket through the next pass.
    if (connection->broken && !shutDown) {
      shutdown(connection->handle, SD_BOTH);
      shutDown = true;
    }
  }
  return 0;
}

}  // namespace

bool FileServerConnection::Construct(void* instance) {
  auto* connection = static_cast<FileServerConnection*>(static_cast<com::Instance*>(instance));
  connection->thread = static_cast<FileClientThread*>(com::oInstance_New(class_FileClientThread));
  if (!connection->thread) return false;
  com::oInstance_IncRef(connection->thread);
  connection->thread->connection = connection;
  connection->mutex = static_cast<sys::Mutex*>(com::oInstance_New(sys::class_Mutex));
  connection->processAlone = true;
  return true;
}

// The thread is stopped and waited for, unless this is that thread, whose
// pass dropped the last reference: it ends by itself once the pass returns.
void FileServerConnection::Destruct(void* instance) {
  auto* connection = static_cast<FileServerConnection*>(static_cast<com::Instance*>(instance));
  if (FileClientThread* thread = connection->thread) {
    thread->stop = true;
    SignalGui();
    if (static_cast<uint>(sys::GetCurrentThreadID()) != thread->id) thread->Wait();
    com::oInstance_DecRef(thread);
    connection->thread = nullptr;
  }
  // Nobody waits any more: every file holds the connection.
  while (Request* request = static_cast<Request*>(connection->requests.first)) {
    connection->requests.Remove(request);
    FreeRequest(request);
  }
  if (sys::Mutex* mutex = connection->mutex) {
    sys::Mutex::Destruct(mutex);
    com::oSystem_Delete(mutex);
    connection->mutex = nullptr;
  }
}

// The file's requests still queued stay for their replies, which keep the
// stream in step, but bring nothing to the file any more.
void NetworkClientFile::Destruct(void* instance) {
  auto* file = static_cast<NetworkClientFile*>(static_cast<com::Instance*>(instance));
  if (FileServerConnection* connection = file->connection) {
    {
      ConnectionLock lock(connection);
      for (auto* request = static_cast<Request*>(connection->requests.first); request;
           request = request->next)
        if (request->file == file) request->file = nullptr;
    }
    file->connection = nullptr;
    com::oInstance_DecRef(connection);
  }
  com::oSystem_Delete(file->buffer);
  file->buffer = nullptr;
}

NetworkClientFile* FileServerConnection::Open(const char* fileName, sys::FileOpenMode) {
  if (!fileName) return nullptr;
  auto* file = static_cast<NetworkClientFile*>(com::oInstance_New(class_NetworkClientFile));
  if (!file) return nullptr;
  file->connection = this;
  com::oInstance_IncRef(this);
  uint length = static_cast<uint>(strlen(fileName));
  uint size = sizeof(OpenPacket) + length + 1;
  byte* packet = static_cast<byte*>(com::oSystem_New(size));
  Request* request = nullptr;
  if (packet) {
    OpenPacket head = PacketOf<OpenPacket>(open);
    Put(head.size, size);
    Put(head.nameLength, length);
    memcpy(packet, &head, sizeof head);
    memcpy(packet + sizeof head, fileName, length + 1);
    ConnectionLock lock(this);
    request = MakeRequest(this, replyWord, OnOpenReply, file, true, packet, static_cast<int>(size));
  }
  com::oSystem_Delete(packet);
  if (request) AwaitReply(this, request);
  if (file->handle) return file;
  com::oInstance_Delete(file);
  return nullptr;
}

void ReadAhead(NetworkClientFile* file, uint start, uint count) {
  if (file && file->connection && count) RequestRange(file, start, count, false);
}

FileServerConnection* ConnectToFileServer(const char* hostName, int port) {
  auto* connection =
      static_cast<FileServerConnection*>(com::oInstance_New(class_FileServerConnection));
  if (!connection) return nullptr;
  com::oInstance_IncRef(connection);
  if (!connection->Connect(hostName, port)) {
    com::oInstance_DecRef(connection);
    return nullptr;
  }
  connection->thread->Create();
  return connection;
}

}  // namespace ovrin::net

using namespace ovrin::com;
using namespace ovrin::net;

namespace {

void RegisterPackets(Module* module) {
  ClassRegistration header = DeclareRecord<NetworkClientPacket>(
      structClass, "NetworkClientFile_ovc}ovrin::net::NetworkClientPacket", module, "",
      privateAccess);
  AddDataMembers(header.cls, {
      OVRIN_MEMBER(NetworkClientPacket, type, "byte[4]"),
      OVRIN_MEMBER(NetworkClientPacket, size, "byte[4]"),
  });
  const char* base = "NetworkClientFile_ovc}ovrin::net::NetworkClientPacket";
  ClassRegistration openPacket = DeclareRecord<OpenPacket, NetworkClientPacket>(
      structClass, "NetworkClientFile_ovc}ovrin::net::OpenPacket", module, base, privateAccess);
  AddDataMembers(openPacket.cls, {
      OVRIN_MEMBER(OpenPacket, nameLength, "byte[4]"),
  });
  ClassRegistration closePacket = DeclareRecord<ClosePacket, NetworkClientPacket>(
      structClass, "NetworkClientFile_ovc}ovrin::net::ClosePacket", module, base, privateAccess);
  AddDataMembers(closePacket.cls, {
      OVRIN_MEMBER(ClosePacket, handle, "byte[4]"),
  });
  ClassRegistration readPacket = DeclareRecord<ReadPacket, NetworkClientPacket>(
      structClass, "NetworkClientFile_ovc}ovrin::net::ReadPacket", module, base, privateAccess);
  AddDataMembers(readPacket.cls, {
      OVRIN_MEMBER(ReadPacket, handle, "byte[4]"),
      OVRIN_MEMBER(ReadPacket, readStart, "byte[4]"),
      OVRIN_MEMBER(ReadPacket, readSize, "byte[4]"),
  });
  ClassRegistration sizePacket = DeclareRecord<SizePacket, NetworkClientPacket>(
      structClass, "NetworkClientFile_ovc}ovrin::net::SizePacket", module, base, privateAccess);
  AddDataMembers(sizePacket.cls, {
      OVRIN_MEMBER(SizePacket, handle, "byte[4]"),
  });
  DeclareEnum("NetworkClientFile_ovc}ovrin::net::NetworkClientPacketType",
              {{"open", open}, {"close", close}, {"read", read}, {"getSize", getSize}}, module, "",
              privateAccess);
}

void RegisterRecords(Module* module) {
  ClassRegistration block = DeclareRecord<NetDataBlock>(
      noHeadClass, "NetworkClientFile_ovc}ovrin::net::NetDataBlock", module, "", privateAccess);
  AddDataMembers(block.cls, {
      OVRIN_MEMBER(NetDataBlock, prev, "NetworkClientFile_ovc}ovrin::net::NetDataBlock"),
      OVRIN_MEMBER(NetDataBlock, next, "NetworkClientFile_ovc}ovrin::net::NetDataBlock"),
      OVRIN_MEMBER(NetDataBlock, start, "uint"),
      OVRIN_MEMBER(NetDataBlock, end, "uint"),
  });
  ClassRegistration request = DeclareRecord<Request>(
      noHeadClass, "NetworkClientFile_ovc}ovrin::net::Request", module, "", privateAccess);
  AddDataMembers(request.cls, {
      OVRIN_MEMBER(Request, prev, "NetworkClientFile_ovc}ovrin::net::Request"),
      OVRIN_MEMBER(Request, next, "NetworkClientFile_ovc}ovrin::net::Request"),
      OVRIN_MEMBER(Request, size, "uint"),
      OVRIN_MEMBER(Request, callback, "void *"),
      OVRIN_MEMBER(Request, file, "ovrin::net::NetworkClientFile"),
      OVRIN_MEMBER(Request, semaphore, "ovrin::sys::Semaphore"),
      OVRIN_MEMBER(Request, readStart, "uint"),
      OVRIN_MEMBER(Request, readSize, "uint"),
  });
}

void RegisterClasses(Module* module) {
  ClassRegistration thread = DeclareClass<FileClientThread, ovrin::sys::Thread>(
      &class_FileClientThread, "ovrin::net::FileClientThread", "ovrin::sys::Thread", module,
      privateAccess);
  thread.Override("Main", FileClientThread_Main);
  AddDataMembers(thread.cls, {
      OVRIN_MEMBER(FileClientThread, connection, "ovrin::net::FileServerConnection"),
      OVRIN_MEMBER(FileClientThread, stop, "bool"),
  });

  ClassRegistration file = DeclareClass<NetworkClientFile, ovrin::sys::File>(
      &class_NetworkClientFile, "ovrin::net::NetworkClientFile", "ovrin::sys::File", module);
  ovrin::sys::FileBodies bodies;
  bodies.Seek = NetworkClientFile_Seek;
  bodies.Tell = NetworkClientFile_Tell;
  bodies.Read = NetworkClientFile_Read;
  bodies.Write = NetworkClientFile_Write;
  bodies.Getc = NetworkClientFile_Getc;
  bodies.Putc = NetworkClientFile_Putc;
  bodies.Puts = NetworkClientFile_Puts;
  bodies.Eof = NetworkClientFile_Eof;
  bodies.GetSize = NetworkClientFile_GetSize;
  file.Fill(bodies);
  AddDataMembers(file.cls, {
      OVRIN_MEMBER(NetworkClientFile, connection,
                                            "ovrin::net::FileServerConnection", privateAccess),
      OVRIN_MEMBER(NetworkClientFile, handle, "uint", privateAccess),
      OVRIN_MEMBER(NetworkClientFile, buffer, "byte *", privateAccess),
      OVRIN_MEMBER(NetworkClientFile, bufferSize, "uint", privateAccess),
      OVRIN_MEMBER(NetworkClientFile, bufferCount, "uint", privateAccess),
      OVRIN_MEMBER(NetworkClientFile, position, "uint", privateAccess),
  });

  ClassRegistration connection = DeclareClass<FileServerConnection, Socket>(
      &class_FileServerConnection, "ovrin::net::FileServerConnection", "ovrin::net::Socket",
      module);
  SocketBodies socketBodies;
  socketBodies.OnReceive = FileServerConnection_OnReceive;
  connection.Fill(socketBodies);
  connection.Method("Open",
                    "ovrin::net::NetworkClientFile Open(char * fileName, "
                    "ovrin::sys::FileOpenMode mode)",
                    MethodThunk<&FileServerConnection::Open>::Call);
  AddDataMembers(connection.cls, {
      OVRIN_MEMBER(FileServerConnection, thread, "ovrin::net::FileClientThread", privateAccess),
      OVRIN_MEMBER(FileServerConnection, mutex, "ovrin::sys::Mutex", privateAccess),
      OVRIN_MEMBER(FileServerConnection, requests, "ovrin::sys::List", privateAccess),
      OVRIN_MEMBER(FileServerConnection, broken, "bool", privateAccess),
  });
}

const FunctionDecl clientFunctions[] = {
    {"ovrin::net::ConnectToFileServer",
     "ovrin::net::FileServerConnection ovrin::net::ConnectToFileServer(char * hostName, int port)",
     ConnectToFileServer},
};

}  // namespace

void RegisterModule_NetworkClientFile(Module* module) {
  RegisterPackets(module);
  RegisterRecords(module);
  RegisterClasses(module);
  RegisterFunctions(module, clientFunctions);
}

void UnregisterModule_NetworkClientFile(Module* module) {
  if (!BelongsToProgram(module)) return;
  class_FileClientThread = nullptr;
  class_NetworkClientFile = nullptr;
  class_FileServerConnection = nullptr;
}
