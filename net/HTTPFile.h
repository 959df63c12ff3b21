// Web resources read as files. FileOpen hands every name that begins with
// "http://" to FileOpenURL, whose HTTPFile is a read-only, sequential File
// over the body of one HTTP/1.1 GET response:
//
//   File* page = FileOpen("http://example.org/index.html", read);
//   while (page->Read(piece, 1, sizeof piece) > 0) ...
//
// Connections stay open after a response and serve the next request to the
// same host and port; each host name is resolved once for the program's
// life. The reading thread pumps its connection itself (the sockets are
// processAlone), so a read blocks until data arrives and needs neither the
// network thread nor the event loop.
//
// A body that breaks off (the server closes early, a malformed chunk) ends
// the file where it broke: Read returns fewer items than asked, and a
// sized body's Tell stays below its GetSize.
#pragma once

#include "net/Socket.h"
#include "sys/File.h"

namespace ovrin::net {

struct HTTPFile;

struct HTTPConnection : Socket {
  HTTPConnection* prev;  // the `connections` list of every open connection
  HTTPConnection* next;
  char* server;  // owned copy of the host name it was opened for
  int port;
  HTTPFile* file;  // the file it serves; null while idle in the pool

  static bool Construct(void* instance);
};

// Where a connection keeps its link in the list of every open connection.
constexpr uint connectionListOffset = sizeof(Socket);

OVRIN_ASSERT_LAYOUT(offsetof(HTTPConnection, prev) == connectionListOffset &&
                        sizeof(HTTPConnection) == sizeof(Socket) + 20,
                    "HTTPConnection is Socket plus its five fields in order");

// The bytes of body a file holds between the socket and its reader.
constexpr uint httpWindow = 65536;
// How far a connection reads ahead of its file's buffer while a long body
// arrives. Every read from the system costs tens of microseconds before it
// copies a byte, so a few large reads beat many small ones; what the file's
// buffer cannot take yet waits in the socket.
constexpr uint connectionWindow = 512u << 10;
// A response header longer than this is refused: the socket would
// otherwise hold whatever a server sends before the blank line.
constexpr uint maxHTTPHeader = 65536;

struct HTTPFile : sys::File {
  HTTPConnection* connection;  // the connection serving this file, or null
  uint position;               // body bytes handed to the reader (Tell)
  bool32 headersDone;          // the blank line ending the header has arrived
  bool32 eof;
  int status;      // of the response line; 0 when none was recognised
  uint totalSize;  // the Content-Length (GetSize)
  bool32 chunked;
  bool32 closeConnection;   // the response asked for the connection to close
  int chunkLeft;            // bytes still to come in the current chunk
  char* relocation;         // the caller's buffer for a Location, or null
  byte buffer[httpWindow];  // body bytes not yet read
  uint bufferPos;
  uint bufferCount;  // bytes held in `buffer` from its start
  bool32 sizeKnown;  // a Content-Length arrived
  uint headerSize;   // header bytes taken so far
  // The response broke the protocol or its connection failed mid-way: the
  // connection is dropped and the body ends with what arrived before.
  bool32 broken;

  // Opens the URL on this file, also on one that had another open. The
  // referer, when given, is sent as the Referer header; relocation, when
  // given, must hold sys::MAX_LOCATION bytes and receives a Location
  // header's value (cut to fit) or, for a URL without a path, the URL
  // completed with its '/'.
  bool OpenURL(const char* name, const char* referer, char* relocation);

  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(HTTPFile, connection) == 20 && offsetof(HTTPFile, relocation) == 56 &&
                        offsetof(HTTPFile, buffer) == 60 &&
                        offsetof(HTTPFile, bufferPos) == 60 + httpWindow &&
                        offsetof(HTTPFile, sizeKnown) == 68 + httpWindow &&
                        sizeof(HTTPFile) == 80 + httpWindow,
                    "HTTPFile is File plus its fields in registered order");

// The response reader, as the connection's receivers run it: each takes
// what it can of `count` bytes and returns how many it used; the rest waits
// in the socket for more. ReadResponseHeader parses header lines until the
// blank line; ReadResponseBody fills the file's buffer and sets *complete
// once the whole body is in (a chunked body's last chunk, a sized body's
// last byte). A response that breaks the protocol sets the file's `broken`
// and is used up whole.
uint ReadResponseHeader(HTTPFile* file, const byte* data, uint count);
uint ReadResponseBody(HTTPFile* file, const byte* data, uint count, bool* complete);

// A new HTTPFile over the URL (release it with oInstance_DecRef), or null.
sys::File* FileOpenURL(const char* name);

// Registered by RegisterModule_HTTPFile; null until then.
extern com::Class* class_HTTPConnection;
extern com::Class* class_HTTPFile;

}  // namespace ovrin::net
