// "http://" files against real servers on 127.0.0.1: the exact request bytes
// a Python peer captures, whole files from nginx checked against the
// machine's own sha256sum, connections kept and reused as nginx's log shows
// them, chunked bodies, and hostile peers whose replies must end in a clear
// failure without a crash, a hang or unbounded memory.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "com/instance.h"
#include "net/HTTPFile.h"
#include "sys/File.h"
#include "sys/String.h"
#include "tests/support/heap_hooks.h"
#include "tests/support/local_peer.h"
#include "tests/support/nginx_server.h"
#include "tests/support/test_image_fixture.h"

using namespace ovrin;
using namespace ovrin::net;
using ovrin::sys::File;
using ovrin::sys::FileOpen;

namespace {

// Releases a file when the test is done with it.
struct OpenFile {
  File* file;
  explicit OpenFile(File* opened) : file(opened) {}
  ~OpenFile() {
    if (file) com::oInstance_DecRef(file);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  File* operator->() const { return file; }
  explicit operator bool() const { return file != nullptr; }
};

HTTPFile* NewHTTPFile() { return static_cast<HTTPFile*>(com::oInstance_New(class_HTTPFile)); }

// Everything the file still gives, read in pieces of an odd size so that
// reads end inside the file's window as well as on its edges.
std::string ReadRest(File* file) {
  std::string contents;
  char piece[10007];
  int got;
  while ((got = file->Read(piece, 1, sizeof piece)) > 0) contents.append(piece, got);
  return contents;
}

// The headers name SHA-256 only for systems newer than the one the runtime
// targets; the provider knows it all the same.
constexpr ALG_ID sha256Algorithm = ALG_CLASS_HASH | ALG_TYPE_ANY | 12;

std::string Sha256(const std::string& data) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  std::string hex;
  if (CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
      CryptCreateHash(provider, sha256Algorithm, 0, 0, &hash) &&
      CryptHashData(hash, reinterpret_cast<const BYTE*>(data.data()),
                    static_cast<DWORD>(data.size()), 0)) {
    BYTE digest[32];
    DWORD length = sizeof digest;
    if (CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0)) {
      char text[3];
      for (DWORD i = 0; i < length; i++) {
        snprintf(text, sizeof text, "%02x", digest[i]);
        hex += text;
      }
    }
  }
  if (hash) CryptDestroyHash(hash);
  if (provider) CryptReleaseContext(provider, 0);
  return hex;
}

const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// ---- Requests, byte for byte ----

TEST(HTTPRequest, IsSentAsThePeerReceivesIt) {
  struct Case {
    const char* path;
    const char* referer;
    const char* expected;  // with PORT for the peer's port
    const char* relocation;
  } cases[] = {
      // Space, controls and bytes from 0x80 escaped in lower-case hex; '%' and
      // the rest of printable ASCII as written; the Host without the port.
      {"/a b/\xc3\xa9?q=1&r=%41~", nullptr,
       "GET /a%20b/%c3%a9?q=1&r=%41~ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
       "Accept-Charset: ISO-8859-1\r\n\r\n",
       ""},
      // No path: "/" asked for, and the URL completed in the relocation buffer.
      {"", "http://127.0.0.1/from",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Charset: ISO-8859-1\r\n"
       "Referer: http://127.0.0.1/from\r\n\r\n",
       "http://127.0.0.1:PORT/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    test::LocalPeer peer;
    ASSERT_TRUE(peer.StartHTTP(ok));
    std::string port = std::to_string(peer.port());
    HTTPFile* file = NewHTTPFile();
    char relocation[sys::MAX_LOCATION] = "";
    ASSERT_TRUE(file->OpenURL(peer.Url(c.path).c_str(), c.referer, relocation));
    EXPECT_EQ(ReadRest(file), "ok");
    com::oInstance_Delete(file);
    std::string expected = c.expected, expectedRelocation = c.relocation;
    for (std::string* text : {&expected, &expectedRelocation})
      if (size_t at = text->find("PORT"); at != std::string::npos) text->replace(at, 4, port);
    EXPECT_EQ(peer.Requests(), expected);
    EXPECT_STREQ(relocation, expectedRelocation.c_str());
  }
}

// Names that cannot make a request fail at once, before anything is sent.
TEST(HTTPRequest, RefusesWhatItCannotAskFor) {
  int closedPort = test::FreeLocalPort();
  ASSERT_NE(closedPort, 0);
  std::string closed = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
  struct Case {
    std::string name;
    const char* referer;
  } cases[] = {
      {"ftp://127.0.0.1/", nullptr},
      {"HTTP://127.0.0.1/", nullptr},
      {"http://127.0.0.1:99999/", nullptr},
      {"http://127.0.0.1:8o/", nullptr},
      {"http://" + std::string(1024, 'h') + "/", nullptr},
      {"http://127.0.0.1/" + std::string(1000, ' '), nullptr},  // 3000 bytes escaped
      {closed, "http://127.0.0.1/\r\nX-Injected: yes"},
      {closed, nullptr},  // nobody listens there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    HTTPFile* file = NewHTTPFile();
    EXPECT_FALSE(file->OpenURL(c.name.c_str(), c.referer, nullptr));
    EXPECT_EQ(file->connection, nullptr);
    com::oInstance_Delete(file);
  }
  EXPECT_EQ(FileOpen(closed.c_str(), sys::FileOpenMode::read), nullptr);
}

// Header names and the values chunked and close in any case, chunk
// extensions, and a reply without a status line that gives its length;
// each sent whole and in segments of 3 bytes, which cut its lines.
TEST(HTTPReplies, AreReadWhateverTheirCaseAndPieces) {
  struct Case {
    std::string reply;
    std::string body;
    uint size;
  } cases[] = {
      {"http/1.1 200 OK\r\ntransfer-encoding: CHUNKED\r\nCONNECTION: Close\r\n\r\n"
       "5;name=value\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
       "hello world", 0},
      {"CONTENT-LENGTH: 3\r\n\r\nabc", "abc", 3},
  };
  for (const Case& c : cases) {
    for (const char* options : {"", "--split"}) {
      SCOPED_TRACE(c.reply + options);
      test::LocalPeer peer;
      ASSERT_TRUE(peer.StartHTTP(c.reply, options));
      OpenFile file(FileOpen(peer.Url("/").c_str(), sys::FileOpenMode::read));
      ASSERT_TRUE(file);
      EXPECT_EQ(file->GetSize(), c.size);
      EXPECT_EQ(ReadRest(file.file), c.body);
      EXPECT_TRUE(file->Eof());
    }
  }
}

// A body of neither kind runs to the closing of the connection. The server
// sends it faster than it is read and closes at once, so that the close
// arrives while much of the body still waits in the client: all of it is
// read before the file ends.
TEST(HTTPReplies, ABodyThatRunsToTheCloseIsReadWhole) {
  std::string body;
  for (uint i = 0; body.size() < (3u << 19); i++) body += std::to_string(i * 2654435761u) + ",";
  test::LocalPeer peer;
  ASSERT_TRUE(peer.StartHTTP("HTTP/1.1 200 OK\r\n\r\n" + body));
  OpenFile file(FileOpen(peer.Url("/").c_str(), sys::FileOpenMode::read));
  ASSERT_TRUE(file);
  Sleep(300);
  std::string contents = ReadRest(file.file);
  EXPECT_EQ(contents.size(), body.size());
  EXPECT_TRUE(contents == body);
  EXPECT_TRUE(file->Eof());
}

// ---- Against nginx ----

class AgainstNginx : public ::testing::Test {
 protected:
  static inline test::NginxServer* nginx = nullptr;

  static void SetUpTestSuite() {
    nginx = new test::NginxServer;
    if (!nginx->Start()) return;
    test::ToolFolder& folder = nginx->folder();
    folder.Run(
        "head -c 3000001 /dev/urandom > www/whole.bin && sha256sum "
        "www/whole.bin > whole.sha");
    folder.Run("head -c 300000 /dev/urandom | base64 > www/chunked/text.html");
    folder.Write("www\\ten.bin", "0123456789");
    folder.Write("www\\small.bin", "small");
    folder.Write("www\\brief\\page.bin", "brief");
  }
  static void TearDownTestSuite() {
    delete nginx;
    nginx = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(test::LoadedRuntime::runtime, nullptr);
    ASSERT_NE(nginx->port(), 0) << "nginx did not start";
    logged = nginx->Log().size();
  }

  // The requests nginx logged since the test began.
  std::vector<test::NginxServer::Request> Logged(size_t expected) {
    std::vector<test::NginxServer::Request> all = nginx->Log(logged + expected);
    return {all.begin() + static_cast<std::ptrdiff_t>(logged), all.end()};
  }

  size_t logged = 0;
};

TEST_F(AgainstNginx, ReadsAFileWhole) {
  std::string expected = test::ReadFileText(nginx->folder().Win("whole.sha")).substr(0, 64);
  ASSERT_EQ(expected.size(), 64u);
  OpenFile file(FileOpen(nginx->Url("/whole.bin").c_str(), sys::FileOpenMode::read));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetSize(), 3000001u);
  std::string contents = ReadRest(file.file);
  EXPECT_EQ(contents.size(), 3000001u);
  EXPECT_EQ(Sha256(contents), expected);
  EXPECT_TRUE(file->Eof());
  EXPECT_EQ(file->Tell(), 3000001u);
  EXPECT_FALSE(file->Seek(0, sys::start));
  EXPECT_EQ(file->Write("x", 1, 1), 0);
  EXPECT_FALSE(file->Putc('x'));
}

// One connection serves a run of requests: bodies read to their end or
// left half read, a missing file, a redirection handed back.
TEST_F(AgainstNginx, OneConnectionServesRequestAfterRequest) {
  {
    OpenFile file(FileOpen(nginx->Url("/small.bin").c_str(), sys::FileOpenMode::read));
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadRest(file.file), "small");
  }
  EXPECT_EQ(FileOpen(nginx->Url("/missing.bin").c_str(), sys::FileOpenMode::read), nullptr);
  {
    HTTPFile* file = NewHTTPFile();
    char relocation[sys::MAX_LOCATION] = "";
    EXPECT_FALSE(file->OpenURL(nginx->Url("/chunked").c_str(), nullptr, relocation));
    EXPECT_EQ(std::string(relocation), nginx->Url("/chunked/"));
    com::oInstance_Delete(file);
  }
  {
    OpenFile file(FileOpen(nginx->Url("/whole.bin").c_str(), sys::FileOpenMode::read));
    ASSERT_TRUE(file);
    char start[1000];
    EXPECT_EQ(file->Read(start, 1, sizeof start), 1000);
  }
  {
    OpenFile file(FileOpen(nginx->Url("/ten.bin").c_str(), sys::FileOpenMode::read));
    ASSERT_TRUE(file);
    std::string read;
    char ch;
    while (file->Getc(&ch)) read += ch;
    EXPECT_EQ(read, "0123456789");
    EXPECT_TRUE(file->Eof());
  }
  std::vector<test::NginxServer::Request> requests = Logged(5);
  ASSERT_EQ(requests.size(), 5u);
  const int statuses[] = {200, 404, 301, 200, 200};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(requests[i].connection, requests[0].connection) << requests[i].uri;
    EXPECT_EQ(requests[i].number, requests[0].number + i) << requests[i].uri;
    EXPECT_EQ(requests[i].status, statuses[i]) << requests[i].uri;
  }
}

TEST_F(AgainstNginx, ReadsChunkedBodies) {
  std::string expected = test::ReadFileText(nginx->folder().Win("www\\chunked\\text.html"));
  ASSERT_GT(expected.size(), 400000u);
  for (int pass = 0; pass < 2; pass++) {
    OpenFile file(FileOpen(nginx->Url("/chunked/text.html").c_str(), sys::FileOpenMode::read));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetSize(), 0u);
    EXPECT_FALSE(file->Eof());
    if (pass == 0) {
      EXPECT_EQ(ReadRest(file.file), expected);
      EXPECT_TRUE(file->Eof());
    } else {
      char start[100];
      EXPECT_EQ(file->Read(start, 1, sizeof start), 100);
    }
  }
  // The second, left after 100 bytes, was skipped to its last chunk, so the
  // connection serves the next request too.
  OpenFile after(FileOpen(nginx->Url("/small.bin").c_str(), sys::FileOpenMode::read));
  ASSERT_TRUE(after);
  EXPECT_EQ(ReadRest(after.file), "small");
  std::vector<test::NginxServer::Request> requests = Logged(3);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].connection, requests[0].connection);
}

// Readers on two threads each pump their own connection; between their
// files the connections go back to the pool and serve either thread.
TEST_F(AgainstNginx, TwoThreadsReadAtOnce) {
  std::string expected = test::ReadFileText(nginx->folder().Win("whole.sha")).substr(0, 64);
  std::string url = nginx->Url("/whole.bin");
  std::string sums[2][3];
  auto reader = [&](int thread) {
    for (std::string& sum : sums[thread]) {
      File* file = FileOpen(url.c_str(), sys::FileOpenMode::read);
      if (!file) continue;
      sum = Sha256(ReadRest(file));
      com::oInstance_DecRef(file);
    }
  };
  std::thread other(reader, 1);
  reader(0);
  other.join();
  for (auto& thread : sums)
    for (const std::string& sum : thread) EXPECT_EQ(sum, expected);
  std::vector<test::NginxServer::Request> requests = Logged(6);
  EXPECT_EQ(requests.size(), 6u);
}

// A server closes an idle connection when it likes; the next request to it
// goes out again on a new connection instead of failing.
TEST_F(AgainstNginx, AConnectionTheServerClosedIsReplaced) {
  {
    OpenFile file(FileOpen(nginx->Url("/brief/page.bin").c_str(), sys::FileOpenMode::read));
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadRest(file.file), "brief");
  }
  Sleep(2500);  // nginx closes the connection after one second of rest
  OpenFile file(FileOpen(nginx->Url("/small.bin").c_str(), sys::FileOpenMode::read));
  ASSERT_TRUE(file);
  EXPECT_EQ(ReadRest(file.file), "small");
  std::vector<test::NginxServer::Request> requests = Logged(2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].connection, requests[0].connection);
  EXPECT_EQ(requests[1].number, 1);
}

// ---- Hostile peers ----

// Each reply ends in a clear failure: the open is refused, or the body ends
// where the reply broke. The client gives up on a peer that holds its
// connection open before the peer runs out of time, and what the client
// holds meanwhile stays far below what the peer sends.
TEST(HostilePeers, EndInAClearFailure) {
  std::string megabyteLine = "X-Filler: " + std::string(1 << 20, 'a') + "\r\n";
  std::string megabyteOfLines;
  while (megabyteOfLines.size() < (1u << 20))
    megabyteOfLines += "X-Filler: " + std::string(90, 'a') + "\r\n";
  const std::string status = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = status + "Transfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* what;
    std::string reply;
    bool hold;
    bool opens;
    std::string body;  // what a file that opens reads before its end
  } cases[] = {
      {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", true, false, ""},
      {"a header line of 1 MiB", status + megabyteLine + "\r\n", true, false, ""},
      {"1 MiB of header lines", status + megabyteOfLines + "\r\n", true, false, ""},
      {"a length that is no number", status + "Content-Length: many\r\n\r\n", true, false, ""},
      {"a close within the header", status + "Content-Length: 5\r\n", false, false, ""},
      {"a close mid-body", status + "Content-Length: 1000\r\n\r\n" + std::string(100, 'b'), false,
       true, std::string(100, 'b')},
      {"a chunk size of 80000000", chunked + "5\r\nhello\r\n80000000\r\n" + std::string(4000, 'c'),
       true, true, "hello"},
      {"a chunk size without digits", chunked + "5\r\nhello\r\nzz\r\n" + std::string(4000, 'c'),
       true, true, "hello"},
      {"a chunk-size line without its end", chunked + "5\r\nhello\r\n" + std::string(8000, '1'),
       true, true, "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LocalPeer peer;
    ASSERT_TRUE(peer.StartHTTP(c.reply, c.hold ? "--hold" : ""));
    test::HeapPeak peak;
    peak.Start();
    File* file = FileOpen(peer.Url("/").c_str(), sys::FileOpenMode::read);
    std::string body = file ? ReadRest(file) : "";
    if (file) {
      EXPECT_TRUE(file->Eof());
      com::oInstance_DecRef(file);
    }
    size_t held = peak.Stop();
    EXPECT_EQ(file != nullptr, c.opens);
    EXPECT_EQ(body, c.body);
    EXPECT_LT(held, 512u * 1024);
    peer.Stop();
    EXPECT_FALSE(peer.Expired());
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
