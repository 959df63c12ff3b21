// Remote files against a Python file server on 127.0.0.1: the request bytes
// it receives, reads, seeks and sizes through the local buffer and the
// read-ahead, replies cut into pieces of a few bytes, and servers that
// leave the protocol or the connection.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "com/instance.h"
#include "net/NetworkClientFile.h"
#include "net/network.h"
#include "sys/File.h"
#include "tests/support/heap_hooks.h"
#include "tests/support/local_peer.h"
#include "tests/support/test_image_fixture.h"

using namespace ovrin;
using namespace ovrin::net;

namespace {

// Bytes that tell their own offset apart: no two 4-byte runs repeat soon.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  uint state = 12345;
  for (char& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

const std::string contents = Pattern(1500000);

class RemoteFiles : public ::testing::Test {
 protected:
  test::LocalPeer peer;
  FileServerConnection* server = nullptr;

  void SetUp() override { ASSERT_NE(test::LoadedRuntime::runtime, nullptr); }
  void TearDown() override {
    com::oInstance_DecRef(server);
    peer.Stop();
  }

  void Connect(const std::string& options = "") {
    ASSERT_TRUE(peer.StartFiles({{"abc", contents}, {"small", "0123456789abcdefghij"}}, options));
    server = ConnectToFileServer("127.0.0.1", peer.port());
    ASSERT_NE(server, nullptr);
  }

  // The requests the server received, one hex line each.
  std::vector<std::string> Requests() {
    std::vector<std::string> lines;
    std::string text = peer.Requests();
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
};

std::string ReadAll(sys::File* file, uint piece) {
  std::string read;
  std::vector<char> buffer(piece);
  int got;
  while ((got = file->Read(buffer.data(), 1, piece)) > 0) read.append(buffer.data(), got);
  return read;
}

TEST_F(RemoteFiles, SendsRequestsAsTheServerReceivesThem) {
  Connect();
  NetworkClientFile* file = server->Open("abc", sys::FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetSize(), contents.size());
  char start[4];
  EXPECT_EQ(file->Read(start, 4, 1), 1);
  EXPECT_EQ(std::string(start, 4), contents.substr(0, 4));
  com::oInstance_DecRef(file);
  std::vector<std::string> requests = Requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0], "00000000000000100000000361626300");  // open "abc", 13 + 3 bytes
  EXPECT_EQ(requests[1], "000000030000000c00000001");          // the size of handle 1
  // A read of 4 bytes asks for at least 524,240 from the start.
  EXPECT_EQ(requests[2],
            "00000002000000140000000100000000"
            "0007ffd0");
}

TEST_F(RemoteFiles, ReadsAndSeeksThroughTheBuffer) {
  Connect();
  NetworkClientFile* file = server->Open("abc", sys::FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  char items[40];
  EXPECT_EQ(file->Read(items, 4, 10), 10);
  EXPECT_EQ(std::string(items, 40), contents.substr(0, 40));

  // Forward within the buffer keeps the rest of it; backward empties it.
  uint held = file->bufferCount;
  EXPECT_TRUE(file->Seek(1000, sys::current));
  EXPECT_EQ(file->Tell(), 1040u);
  EXPECT_EQ(file->bufferCount, held - 1000);
  EXPECT_EQ(file->Read(items, 1, 10), 10);
  EXPECT_EQ(std::string(items, 10), contents.substr(1040, 10));
  EXPECT_TRUE(file->Seek(7, sys::start));
  EXPECT_EQ(file->bufferCount, 0u);
  EXPECT_EQ(file->Read(items, 1, 10), 10);
  EXPECT_EQ(std::string(items, 10), contents.substr(7, 10));

  // 9 bytes before the end, 10 items of 4 are 2 whole items.
  EXPECT_TRUE(file->Seek(-9, sys::end));
  EXPECT_EQ(file->Tell(), contents.size() - 9);
  EXPECT_EQ(file->Read(items, 4, 10), 2);
  EXPECT_EQ(std::string(items, 9), contents.substr(contents.size() - 9));
  EXPECT_TRUE(file->Seek(0, sys::end));
  EXPECT_EQ(file->Tell(), contents.size());
  EXPECT_EQ(file->Read(items, 1, 1), 0);
  com::oInstance_DecRef(file);

  EXPECT_EQ(server->Open("missing", sys::FileOpenMode::read), nullptr);
}

// Whole files in pieces small and large, with the server's replies sent
// whole (several in one segment) or a few bytes at a time; two files share
// the connection.
TEST(RemoteFileReplies, ArriveInAnyPieces) {
  const std::string medium = Pattern(3001);
  struct Case {
    const char* options;
    const std::string& big;
  } cases[] = {{"", contents}, {"--split", medium}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    test::LocalPeer peer;
    ASSERT_TRUE(peer.StartFiles({{"big", c.big}, {"small", "0123456789"}}, c.options));
    FileServerConnection* server = ConnectToFileServer("127.0.0.1", peer.port());
    ASSERT_NE(server, nullptr);
    NetworkClientFile* big = server->Open("big", sys::FileOpenMode::read);
    NetworkClientFile* small = server->Open("small", sys::FileOpenMode::read);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(ReadAll(small, 3), "0123456789");
    EXPECT_EQ(ReadAll(big, 4096), c.big);
    com::oInstance_DecRef(small);
    com::oInstance_DecRef(big);
    com::oInstance_DecRef(server);
  }
}

// A server that answers a read with more than was asked for, or closes the
// connection, fails what waits and what comes after, without a hang and
// without holding what it sends.
TEST_F(RemoteFiles, AServerThatLeavesTheProtocolFailsItsRequests) {
  Connect("--long-reply");
  NetworkClientFile* file = server->Open("abc", sys::FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  test::HeapPeak peak;
  peak.Start();
  char items[40];
  EXPECT_EQ(file->Read(items, 4, 10), 0);
  EXPECT_LT(peak.Stop(), 2u << 20);
  EXPECT_EQ(file->GetSize(), 0u);
  EXPECT_EQ(server->Open("small", sys::FileOpenMode::read), nullptr);
  com::oInstance_DecRef(file);
  peer.Stop();
  EXPECT_FALSE(peer.Expired());
}

TEST_F(RemoteFiles, AServerThatClosesFailsItsRequests) {
  Connect();
  NetworkClientFile* file = server->Open("small", sys::FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  peer.Stop();
  char items[20];
  EXPECT_EQ(file->Read(items, 1, 20), 0);
  EXPECT_EQ(file->GetSize(), 0u);
  EXPECT_EQ(server->Open("abc", sys::FileOpenMode::read), nullptr);
  com::oInstance_DecRef(file);
}

// The network's end (the GUI application's destructor) closes a connection
// that only the network still holds; its destruction waits for its thread,
// whose blocking pass the closing ends. Last: the network is gone after it.
TEST(RemoteShutdown, TheNetworksEndStopsTheClientThread) {
  test::LocalPeer peer;
  ASSERT_TRUE(peer.StartFiles({{"small", "0123456789"}}));
  FileServerConnection* server = ConnectToFileServer("127.0.0.1", peer.port());
  ASSERT_NE(server, nullptr);
  NetworkClientFile* file = server->Open("small", sys::FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  com::oInstance_DecRef(file);
  com::oInstance_DecRef(server);
  Network_Terminate();
  EXPECT_FALSE(network.networkInitialized);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
