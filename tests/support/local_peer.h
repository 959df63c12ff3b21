// The Python peers of tests/net/peers.py on 127.0.0.1, which a network
// test starts and stops itself, each with a folder of its own.
//
//   test::LocalPeer peer;
//   ASSERT_TRUE(peer.StartHTTP(reply));
//   ... peer.Url("/index.html") ...
//   std::string request = peer.Requests();
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_folder.h"

#ifndef OVRIN_PEERS_SCRIPT
#define OVRIN_PEERS_SCRIPT OVRIN_TEST_DATA "/../net/peers.py"
#endif

namespace ovrin::test {

// A peer of tests/net/peers.py, which listens on a port the system picks;
// it ends by itself, and Stop (or the
// destructor) ends it early.
class LocalPeer {
 public:
  LocalPeer() : folder_("ovrin-peer") {}
  ~LocalPeer() { Stop(); }
  LocalPeer(const LocalPeer&) = delete;
  LocalPeer& operator=(const LocalPeer&) = delete;

  // An HTTP peer sending `reply` to one connection; options as peers.py
  // takes them ("--hold", "--split").
  bool StartHTTP(const std::string& reply, const std::string& options = "") {
    if (!folder_.Write("reply", reply)) return false;
    return Launch("http " + Quoted(folder_.Unix("")) + " " + Quoted(folder_.Unix("reply")) + " " +
                  options);
  }

  // A remote-file server for the named files; options as peers.py takes them.
  bool StartFiles(const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& options = "") {
    CreateDirectoryA(folder_.Win("files").c_str(), nullptr);
    for (const auto& file : files)
      if (!folder_.Write("files\\" + file.first, file.second)) return false;
    return Launch("files " + Quoted(folder_.Unix("")) + " " + options);
  }

  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // What the peer received: request heads one after the other, or the
  // remote-file requests as lines of hex.
  std::string Requests() const { return ReadFileText(folder_.Win("requests")); }

  // Whether the peer ran out of time waiting for its client.
  bool Expired() const { return ReadFileText(folder_.Win("done")) == "expired"; }

  // Asks the peer to end and waits for it.
  void Stop() {
    if (!port_) return;
    folder_.Write("stop", "");
    folder_.WaitForFile("done", 5000);
    port_ = 0;
  }

 private:
  bool Launch(const std::string& arguments) {
    if (!folder_.Start("/usr/bin/python3 " + Quoted(OVRIN_PEERS_SCRIPT) + " " + arguments) ||
        !folder_.WaitForFile("port"))
      return false;
    port_ = std::stoi(ReadFileText(folder_.Win("port")));
    return port_ > 0;
  }

  ToolFolder folder_;
  int port_ = 0;
};

}  // namespace ovrin::test
