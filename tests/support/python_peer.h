// A network peer written in Python, run by the machine's own interpreter
// beside the test. Wine hands a program of the machine neither pipes nor a
// process handle, so the peer talks to the test over a control connection of
// its own on the loopback: it fetches its script there and says its lines
// there. Every script ends by itself (its alarm fires after `lifetime`
// seconds at the latest).
//
//   PythonPeer peer(R"(
//   import socket
//   server = socket.socket(); server.bind(("127.0.0.1", 0)); server.listen(1)
//   say(server.getsockname()[1])
//   ...)");
//   int port = std::stoi(peer.ReadLine());
//
// The script's prelude gives it `say(value)`, which sends one line.
#pragma once

#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <string>

namespace ovrin::test {

class PythonPeer {
 public:
  explicit PythonPeer(const std::string& script, int lifetime = 30) {
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 0), &winsock);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      closesocket(listener);
      return;
    }
    if (Launch(ntohs(address.sin_port)) && Readable(listener, 20))
      control_ = accept(listener, nullptr, nullptr);
    closesocket(listener);
    if (control_ == INVALID_SOCKET) return;
    std::string program = "import signal, sys\nsignal.alarm(" + std::to_string(lifetime) +
                          ")\ndef say(value):\n    control.sendall((str(value) + '\\n').encode())\n" +
                          script;
    std::string message = std::to_string(program.size()) + "\n" + program;
    send(control_, message.data(), static_cast<int>(message.size()), 0);
  }

  ~PythonPeer() {
    if (control_ != INVALID_SOCKET) closesocket(control_);
    WSACleanup();
  }

  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  bool started() const { return control_ != INVALID_SOCKET; }

  // Takes what the script said so far; true when a whole line is waiting.
  bool Poll() {
    while (control_ != INVALID_SOCKET && Readable(control_, 0)) {
      char chunk[4096];
      int read = recv(control_, chunk, sizeof chunk, 0);
      if (read <= 0) break;
      pending_.append(chunk, static_cast<size_t>(read));
    }
    return pending_.find('\n') != std::string::npos;
  }

  // The next line the script said, without its line end; empty when the
  // script said no whole line within `seconds`.
  std::string ReadLine(int seconds = 20) {
    DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    while (!Poll()) {
      if (static_cast<int>(deadline - GetTickCount()) <= 0) return std::string();
      Sleep(5);
    }
    size_t end = pending_.find('\n');
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
  }

 private:
  static bool Readable(SOCKET handle, int seconds) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(handle, &set);
    timeval wait = {seconds, 0};
    return select(0, &set, nullptr, nullptr, &wait) == 1;
  }

  // Starts the interpreter with the few lines that fetch the script.
  static bool Launch(int controlPort) {
    std::string command =
        Interpreter() +
        " -c \"import socket;control=socket.create_connection(('127.0.0.1'," +
        std::to_string(controlPort) +
        "));stream=control.makefile('rb');exec(stream.read(int(stream.readline())).decode())\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
      return false;
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    return true;
  }

  // The interpreter itself: Wine starts a program of the machine only by its
  // own file, not through the "python3" link to it.
  static std::string Interpreter() {
    const std::string folder = "Z:\\usr\\bin\\";
    std::string found = folder + "python3";
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "python3.*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
      std::string name = entry.cFileName;
      if (name.size() > 8 && name.find_first_not_of("0123456789", 8) == std::string::npos)
        found = folder + name;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
  }

  SOCKET control_ = INVALID_SOCKET;
  std::string pending_;
};

// A server that accepts one connection on the loopback, says its port,
// runs `body` with the connection as `conn` (which gives up on a peer silent
// for 20 s) and closes it. `packet(payload)` frames a payload as the
// sockets' packets are framed.
inline std::string OneConnectionServer(const std::string& body) {
  return R"(
import socket, struct, time
def packet(payload):
    return struct.pack("<I", len(payload) + 4) + payload
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
say(server.getsockname()[1])
conn, _ = server.accept()
conn.settimeout(20)
)" + body + R"(
conn.close()
)";
}

}  // namespace ovrin::test
