// PNG files chunk by chunk, with each chunk's checksum as a reader checks it:
// length (big-endian), type, data, CRC-32 of type and data. The length
// written may differ from the data's, as a damaged file's does.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ovrin::test {

constexpr uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline void AppendBigEndian(std::vector<uint8_t>* bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes->push_back(uint8_t(value >> shift));
}

inline uint32_t BigEndianAt(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
         bytes[at + 3];
}

inline void PutBigEndian(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) (*bytes)[at + i] = uint8_t(value >> (24 - 8 * i));
}

inline uint32_t ChunkCRC(const uint8_t* typeAndData, size_t size) {
  return uint32_t(crc32(crc32(0, nullptr, 0), typeAndData, uInt(size)));
}

inline void AppendPNGChunk(std::vector<uint8_t>* file, const char* type,
                           const std::vector<uint8_t>& data, uint32_t statedLength) {
  AppendBigEndian(file, statedLength);
  size_t typeAt = file->size();
  file->insert(file->end(), type, type + 4);
  file->insert(file->end(), data.begin(), data.end());
  AppendBigEndian(file, ChunkCRC(file->data() + typeAt, file->size() - typeAt));
}

inline void AppendPNGChunk(std::vector<uint8_t>* file, const char* type,
                           const std::vector<uint8_t>& data) {
  AppendPNGChunk(file, type, data, uint32_t(data.size()));
}

// The signature and an IHDR of an 8-bit RGB image.
inline std::vector<uint8_t> PNGHead(uint32_t width, uint32_t height) {
  std::vector<uint8_t> file(pngSignature, pngSignature + 8);
  std::vector<uint8_t> header;
  AppendBigEndian(&header, width);
  AppendBigEndian(&header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  AppendPNGChunk(&file, "IHDR", header);
  return file;
}

// Where each whole chunk of a file starts (at its length field); the walk
// ends at the first chunk that does not fit in the file.
inline std::vector<size_t> PNGChunkStarts(const std::vector<uint8_t>& file) {
  std::vector<size_t> starts;
  if (file.size() < 8 || memcmp(file.data(), pngSignature, 8) != 0) return starts;
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t length = BigEndianAt(file, at);
    if (length > file.size() - at - 12) break;
    starts.push_back(at);
    at += 12 + size_t(length);
  }
  return starts;
}

// Writes the checksum the chunk at `start` holds now, for the length it states.
inline void RecomputePNGChecksum(std::vector<uint8_t>* file, size_t start) {
  size_t length = BigEndianAt(*file, start);
  PutBigEndian(file, start + 8 + length, ChunkCRC(file->data() + start + 4, 4 + length));
}

}  // namespace ovrin::test
