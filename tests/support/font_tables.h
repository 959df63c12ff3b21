// The tables of a TrueType file, found through its table directory, and
// big-endian fields inside them: what a damaged copy of a real face changes.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace ovrin::test {

struct FontTable {
  char tag[5];
  uint32_t offset;
  uint32_t length;
};

inline uint32_t FontWord(const std::vector<uint8_t>& file, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; i++) value = value << 8 | file[at + i];
  return value;
}

// The tables that lie whole inside the file, in directory order.
inline std::vector<FontTable> FontTables(const std::vector<uint8_t>& file) {
  std::vector<FontTable> tables;
  if (file.size() < 12) return tables;
  const size_t count = FontWord(file, 4, 2);
  for (size_t i = 0; i < count && 12 + 16 * (i + 1) <= file.size(); i++) {
    const size_t record = 12 + 16 * i;
    FontTable table{};
    memcpy(table.tag, &file[record], 4);
    table.offset = FontWord(file, record + 8, 4);
    table.length = FontWord(file, record + 12, 4);
    if (table.offset <= file.size() && table.length <= file.size() - table.offset)
      tables.push_back(table);
  }
  return tables;
}

// Writes a field of `bytes` bytes at `at` within the table `tag`; false when
// the file has no such table or the field lies past it.
inline bool SetFontField(std::vector<uint8_t>* file, const char* tag, uint32_t at, int bytes,
                         uint32_t value) {
  for (const FontTable& table : FontTables(*file)) {
    if (memcmp(table.tag, tag, 4) != 0) continue;
    if (at + uint32_t(bytes) > table.length) return false;
    for (int i = 0; i < bytes; i++)
      (*file)[table.offset + at + i] = uint8_t(value >> (8 * (bytes - 1 - i)));
    return true;
  }
  return false;
}

// head.unitsPerEm: the design units of one em, which scale every outline.
constexpr uint32_t headUnitsPerEm = 18;

}  // namespace ovrin::test
