// A folder of the test's own under the system's temporary folder, removed
// with everything in it, and whole-file reads and writes for checking what
// the code under test left on disk. Paths are UTF-8, as the runtime's are.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ovrin::test {

inline std::wstring WidePath(const std::string& path) {
  int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

// Read-only files and folders go too: tests leave them behind on purpose.
inline void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else
        DeleteFileW(child.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

class TempFolder {
 public:
  // Process ids come round again between runs, and a folder a run could not
  // remove must not meet a later run: the start time keeps names apart, the
  // counter keeps apart the folders of one process.
  explicit TempFolder(const char* prefix) {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    path_ = std::string(base) + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount()) + "-" + std::to_string(counter_++);
    made_ = CreateDirectoryW(WidePath(path_).c_str(), nullptr) != 0;
  }
  ~TempFolder() { RemoveTree(WidePath(path_)); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Without a trailing separator.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
  bool made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
  static inline int counter_ = 0;
};

// Empty when the file cannot be read.
inline std::string ReadFileText(const std::string& path) {
  std::string contents;
  if (FILE* stream = _wfopen(WidePath(path).c_str(), L"rb")) {
    char chunk[4096];
    size_t count;
    while ((count = fread(chunk, 1, sizeof chunk, stream)) > 0) contents.append(chunk, count);
    fclose(stream);
  }
  return contents;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::string contents = ReadFileText(path);
  return std::vector<uint8_t>(contents.begin(), contents.end());
}

inline void WriteFileData(const std::string& path, const void* data, size_t size) {
  FILE* stream = _wfopen(WidePath(path).c_str(), L"wb");
  ASSERT_NE(stream, nullptr) << path;
  if (size) fwrite(data, 1, size, stream);
  fclose(stream);
}

inline void WriteFileText(const std::string& path, const std::string& contents) {
  WriteFileData(path, contents.data(), contents.size());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& contents) {
  WriteFileData(path, contents.data(), contents.size());
}

inline bool Exists(const std::string& path) {
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace ovrin::test
