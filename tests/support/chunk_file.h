// Small 3DS files built byte by byte: chunks opened and closed around their
// data, little-endian numbers, and the pieces most fixtures need (colours,
// percentages, a cube mesh). Lengths are patched when a chunk closes, so a
// fixture can also write a lying length on purpose with RawChunk.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace ovrin::test {

class ChunkFile {
 public:
  ChunkFile& Begin(uint16_t id) {
    Word(id);
    open_.push_back(bytes_.size() - 2);
    return DWord(0);
  }
  ChunkFile& End() {
    const size_t start = open_.back();
    open_.pop_back();
    const uint32_t length = static_cast<uint32_t>(bytes_.size() - start);
    memcpy(&bytes_[start + 2], &length, 4);
    return *this;
  }
  // A chunk header whose length is whatever the fixture says.
  ChunkFile& RawChunk(uint16_t id, uint32_t length) { return Word(id).DWord(length); }

  ChunkFile& Byte(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  ChunkFile& Word(uint16_t value) { return Put(&value, 2); }
  ChunkFile& DWord(uint32_t value) { return Put(&value, 4); }
  ChunkFile& Float(float value) { return Put(&value, 4); }
  ChunkFile& Vector(float x, float y, float z) { return Float(x).Float(y).Float(z); }
  ChunkFile& String(const std::string& text) { return Put(text.c_str(), text.size() + 1); }

  ChunkFile& Color(uint16_t id, float r, float g, float b) {
    return Begin(id).Begin(0x0010).Vector(r, g, b).End().End();
  }
  ChunkFile& Percent(uint16_t id, uint16_t percent) {
    return Begin(id).Begin(0x0030).Word(percent).End().End();
  }
  ChunkFile& Material(const std::string& name) {
    return Begin(0xAFFF).Begin(0xA000).String(name).End();
  }

  // The eight corners of a cube of side 2 (inside an open 0x4100 chunk),
  // and its twelve triangles.
  ChunkFile& CubeVertices() {
    Begin(0x4110).Word(8);
    for (int k = 0; k < 8; k++) Vector(k & 1 ? 1.f : -1.f, k & 2 ? 1.f : -1.f, k & 4 ? 1.f : -1.f);
    return End();
  }
  static std::vector<uint16_t> CubeFaces() {
    return {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
            2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  }
  // Opens the face chunk (0x4120) with the faces; the caller adds
  // sub-chunks and closes it.
  ChunkFile& Faces(const std::vector<uint16_t>& corners) {
    Begin(0x4120).Word(static_cast<uint16_t>(corners.size() / 3));
    for (size_t i = 0; i < corners.size(); i += 3)
      Word(corners[i]).Word(corners[i + 1]).Word(corners[i + 2]).Word(7);
    return *this;
  }
  ChunkFile& Smoothing(const std::vector<uint32_t>& groups) {
    Begin(0x4150);
    for (uint32_t group : groups) DWord(group);
    return End();
  }
  ChunkFile& FaceMaterial(const std::string& name, std::initializer_list<uint16_t> faces) {
    Begin(0x4130).String(name).Word(static_cast<uint16_t>(faces.size()));
    for (uint16_t face : faces) Word(face);
    return End();
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  ChunkFile& Put(const void* data, size_t size) {
    const auto* at = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), at, at + size);
    return *this;
  }

  std::vector<uint8_t> bytes_;
  std::vector<size_t> open_;
};

}  // namespace ovrin::test
