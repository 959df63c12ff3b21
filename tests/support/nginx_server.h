// nginx on 127.0.0.1, with a configuration and prefix of its own in a
// folder of the caller's, started and stopped by a test or a benchmark.
//
//   test::NginxServer nginx;
//   ASSERT_TRUE(nginx.Start());
//   nginx.folder().Write("www\\page.bin", bytes);
//   ... nginx.Url("/page.bin") ... nginx.Log() ...
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_folder.h"

namespace ovrin::test {

// A port of 127.0.0.1 that nothing listens on right now, or 0.
inline int FreeLocalPort() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return 0;
  int port = 0;
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (probe != INVALID_SOCKET && bind(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (probe != INVALID_SOCKET) closesocket(probe);
  WSACleanup();
  return port;
}

// nginx serving the folder's www/ on a free port of 127.0.0.1. Its access
// log has one line per request: the connection's number, the request's
// number on that connection, the status and the URI. Files under
// /chunked/ go through server-side includes, which send them chunked; a
// connection whose last request was under /brief/ is closed after a second.
class NginxServer {
 public:
  struct Request {
    long connection;
    int number;  // 1 for a connection's first request
    int status;
    std::string uri;
  };

  NginxServer() : folder_("ovrin-nginx") {}
  ~NginxServer() { Stop(); }
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool Start() {
    port_ = FreeLocalPort();
    CreateDirectoryA(folder_.Win("www").c_str(), nullptr);
    CreateDirectoryA(folder_.Win("www\\chunked").c_str(), nullptr);
    CreateDirectoryA(folder_.Win("www\\brief").c_str(), nullptr);
    CreateDirectoryA(folder_.Win("temp").c_str(), nullptr);
    if (!port_ || !folder_.Write("nginx.conf", Configuration()) || folder_.Run(Command("")) != 0 ||
        !folder_.WaitForFile("nginx.pid")) {
      port_ = 0;
      return false;
    }
    return true;
  }

  void Stop() {
    if (!port_) return;
    folder_.Run(Command(" -s stop"));
    for (int waited = 0; waited < 5000 && Exists(folder_.Win("nginx.pid")); waited += 10) Sleep(10);
    port_ = 0;
  }

  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Where a file under www/ is written from the program.
  std::string Www(const std::string& file) const { return folder_.Win("www\\" + file); }
  ToolFolder& folder() { return folder_; }

  // The requests logged so far; nginx logs a request once it has answered
  // it, so this waits a little for at least `expected` of them.
  std::vector<Request> Log(size_t expected = 0) const {
    std::vector<Request> requests;
    for (int waited = 0; waited < 5000; waited += 10) {
      requests = ParseLog(ReadFileText(folder_.Win("access.log")));
      if (requests.size() >= expected) break;
      Sleep(10);
    }
    return requests;
  }

 private:
  std::string Command(const std::string& signal) const {
    return "/usr/sbin/nginx -p " + Quoted(folder_.Unix("")) + " -c " +
           Quoted(folder_.Unix("nginx.conf")) + signal;
  }

  // Everything nginx writes stays in the folder: @ stands for the folder,
  // # for the port.
  std::string Configuration() const {
    std::string text = R"(daemon on;
worker_processes 1;
pid @/nginx.pid;
error_log @/error.log;
events { worker_connections 64; }
http {
  default_type application/octet-stream;
  log_format requests '$connection $connection_requests $status $request_uri';
  access_log @/access.log requests;
  client_body_temp_path @/temp/body;
  proxy_temp_path @/temp/proxy;
  fastcgi_temp_path @/temp/fastcgi;
  uwsgi_temp_path @/temp/uwsgi;
  scgi_temp_path @/temp/scgi;
  sendfile on;
  server {
    listen 127.0.0.1:#;
    root @/www;
    location /chunked/ { ssi on; ssi_types *; }
    location /brief/ { keepalive_timeout 1s; }
  }
}
)";
    std::string configured;
    for (char c : text) {
      if (c == '@')
        configured += folder_.Unix("");
      else if (c == '#')
        configured += std::to_string(port_);
      else
        configured += c;
    }
    return configured;
  }

  static std::vector<Request> ParseLog(const std::string& text) {
    std::vector<Request> requests;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) break;
      Request request{};
      char uri[1024] = "";
      if (sscanf(text.substr(start, end - start).c_str(), "%ld %d %d %1023s", &request.connection,
                 &request.number, &request.status, uri) == 4) {
        request.uri = uri;
        requests.push_back(request);
      }
      start = end + 1;
    }
    return requests;
  }

  ToolFolder folder_;
  int port_ = 0;
};

}  // namespace ovrin::test
