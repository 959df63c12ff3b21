// A folder under the Unix /tmp shared with the machine's own programs
// (ImageMagick, Python, nginx), which a test runs from inside Wine.
//
// Wine starts a Unix program from CreateProcess but gives back no handle to
// wait on, so each command runs in a shell that records its exit status in a
// file, and the caller polls for that file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace ovrin::test {

// A text as one word of a shell command.
inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A folder under the Unix /tmp, reached as Z:\tmp\... from the program and as
// /tmp/... from the tools.
class ToolFolder {
 public:
  explicit ToolFolder(const char* prefix = "ovrin-images") {
    name_ = std::string(prefix) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount()) + "-" + std::to_string(counter_++);
    CreateDirectoryA(Win("").c_str(), nullptr);
  }
  ~ToolFolder() { RemoveTree(WidePath(Win(""))); }
  ToolFolder(const ToolFolder&) = delete;
  ToolFolder& operator=(const ToolFolder&) = delete;

  std::string Win(const std::string& file) const {
    return "Z:\\tmp\\" + name_ + (file.empty() ? "" : "\\" + file);
  }
  std::string Unix(const std::string& file) const {
    return "/tmp/" + name_ + (file.empty() ? "" : "/" + file);
  }

  // Runs a shell command in the folder; its exit status, or -1 when it did
  // not finish within the time allowed.
  int Run(const std::string& command) {
    std::string status = ".status-" + std::to_string(runs_++);
    if (!Launch("{ " + command + " ; } >/dev/null 2>&1; echo $? > " + status + ".tmp && mv " +
                status + ".tmp " + status))
      return -1;
    for (int waited = 0; waited < 60000; waited += 10) {
      std::string text = ReadFileText(Win(status));
      if (!text.empty()) return std::stoi(text);
      Sleep(10);
    }
    return -1;
  }

  // Starts a shell command in the folder and returns at once; false when no
  // shell could be started. The command must end by itself.
  bool Start(const std::string& command) {
    return Launch("{ " + command + " ; } >/dev/null 2>&1 </dev/null &");
  }

  // Writes a file into the folder (or a folder under it); false when it
  // could not be written whole.
  bool Write(const std::string& file, const std::string& contents) const {
    FILE* stream = _wfopen(WidePath(Win(file)).c_str(), L"wb");
    if (!stream) return false;
    bool written = fwrite(contents.data(), 1, contents.size(), stream) == contents.size();
    return fclose(stream) == 0 && written;
  }

  // Waits for a file that the tools write into the folder (whole: made
  // under another name and renamed); false when it did not come in time.
  bool WaitForFile(const std::string& file, int milliseconds = 20000) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
      if (Exists(Win(file))) return true;
      Sleep(10);
    }
    return false;
  }

  // ImageMagick's own decoding of a file as 8-bit RGBA bytes, row by row
  // from the top; with depth 16, the high byte of each 16-bit sample.
  std::vector<uint8_t> Decode(const std::string& file, int depth = 8) {
    std::string raw = file + ".rgba";
    if (Run("convert '" + file + "' -depth " + std::to_string(depth) + " -endian MSB rgba:'" + raw +
            "'") != 0)
      return {};
    std::vector<uint8_t> bytes = ReadFileBytes(Win(raw));
    if (depth != 16) return bytes;
    std::vector<uint8_t> high;
    for (size_t i = 0; i < bytes.size(); i += 2) high.push_back(bytes[i]);
    return high;
  }

 private:
  bool Launch(const std::string& script) {
    std::string line = "Z:\\bin\\sh -c \"cd '" + Unix("") + "' && " + script + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
      return false;
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    return true;
  }

  std::string name_;
  int runs_ = 0;
  static inline int counter_ = 0;
};

}  // namespace ovrin::test
