// Files read from a remote file server over one TCP connection. The
// connection's own thread pumps the socket; a file's Read, Seek, Tell and
// GetSize are served from a buffer that read requests and read-ahead fill.
//
//   FileServerConnection* server = ConnectToFileServer("127.0.0.1", 3113);
//   if (NetworkClientFile* file = server->Open("scene.3ds", FileOpenMode::read)) {
//     file->Read(header, sizeof header, 1);
//     com::oInstance_DecRef(file);
//   }
//   com::oInstance_DecRef(server);
//
// Requests carry big-endian integers; the server answers them in order with
// replies that carry no header. A connection lives while the network holds
// it, that is until the server closes it, and while its caller and its
// files hold it.
//
// The client never times out: a server that stops answering leaves Open,
// GetSize, Read and an end-relative Seek waiting. A server that closes the
// connection, or answers out of the protocol (more bytes than were asked
// for, bytes nobody asked for), fails every request waiting and every one
// after it: Open gives null, GetSize 0, Read what it holds.
#pragma once

#include "net/Socket.h"
#include "sys/File.h"
#include "sys/Thread.h"

namespace ovrin::net {

struct FileServerConnection;
struct Request;

// Pumps one connection until its destruction stops it.
struct FileClientThread : sys::Thread {
  FileServerConnection* connection;
  bool32 stop;
};

struct NetworkClientFile : sys::File {
  FileServerConnection* connection;  // one reference held
  uint handle;                       // the server's, from the open reply
  byte* buffer;                      // owned
  uint bufferSize;                   // bytes allocated
  uint bufferCount;                  // bytes held, from `position` on
  uint position;                     // the file offset of the first buffered byte (Tell)

  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(NetworkClientFile, connection) == 20 &&
                        offsetof(NetworkClientFile, position) == 40 &&
                        sizeof(NetworkClientFile) == 44,
                    "NetworkClientFile is File plus six 32-bit fields in order");

struct FileServerConnection : Socket {
  FileClientThread* thread;  // one reference held
  sys::Mutex* mutex;         // the request queue and every buffer of the connection's files
  sys::List requests;        // of Request, oldest first
  // The server closed the connection or left the protocol: every request
  // fails from then on.
  bool32 broken;

  // A file of the server's, or null when the server has none of that name.
  // The mode is not sent: the files are read-only.
  NetworkClientFile* Open(const char* fileName, sys::FileOpenMode mode);

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

// Asks for [start, start + count - 1] of the file ahead of its reads,
// without waiting for the reply, unless a queued read already brings it.
void ReadAhead(NetworkClientFile* file, uint start, uint count);

// A connection to the server and its pumping thread, with one reference
// for the caller; null when the host does not resolve or refuses.
FileServerConnection* ConnectToFileServer(const char* hostName, int port);

// Registered by RegisterModule_NetworkClientFile; null until then.
extern com::Class* class_FileServerConnection;
extern com::Class* class_NetworkClientFile;

}  // namespace ovrin::net
