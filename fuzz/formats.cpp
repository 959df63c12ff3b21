// Mutations that know a format: a byte changed at random mostly breaks a
// checksum or a marker, and the reader refuses the input at its first
// check; these change one length or field the reader believes (a PNG
// chunk's length or data, with its checksum recomputed; a JPEG segment's
// length or a field of it; a GIF block's size, sub-block length or code
// size; a field of a TrueType table or of its directory) and keep the rest
// as the reader expects it.
#include <cstring>
#include <vector>

#include "fuzz/fuzz.h"
#include "tests/support/font_tables.h"
#include "tests/support/png_chunks.h"

namespace ovrin::fuzz {

namespace {

// Writes `bytes` bytes of value at `at`, when they fit.
void PutField(Bytes* input, size_t at, int bytes, uint value, bool bigEndian) {
  if (at + size_t(bytes) > input->size()) return;
  for (int i = 0; i < bytes; i++) {
    int shift = 8 * (bigEndian ? bytes - 1 - i : i);
    (*input)[at + i] = byte(value >> shift);
  }
}

uint GetField(const Bytes& input, size_t at, int bytes, bool bigEndian) {
  uint value = 0;
  for (int i = 0; i < bytes && at + i < input.size(); i++) {
    int shift = 8 * (bigEndian ? bytes - 1 - i : i);
    value |= uint(input[at + i]) << shift;
  }
  return value;
}

// What a field of `bytes` bytes is set to: the ends of its range, small
// counts, sizes near the input's, and its own value scaled or a little off.
uint FieldValue(uint old, int bytes, uint inputSize, Random* random) {
  const uint top = bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
  const uint values[] = {0,        1,           2,           top,       top / 2,
                         top / 2 + 1, old + 1,  old - 1,     old * 4,   old / 4,
                         inputSize, inputSize + 1, random->Below(64), random->Next()};
  return random->Pick(values) & top;
}

void SetField(Bytes* input, size_t at, int bytes, bool bigEndian, Random* random) {
  uint old = GetField(*input, at, bytes, bigEndian);
  PutField(input, at, bytes, FieldValue(old, bytes, uint(input->size()), random), bigEndian);
}

// Another copy of the piece [at, at + length) put in at a whole-piece
// boundary: a second header, a repeated table.
void CopyPiece(Bytes* input, size_t at, size_t length, size_t to) {
  Bytes piece(input->begin() + at, input->begin() + at + length);
  input->insert(input->begin() + to, piece.begin(), piece.end());
}

// ---- PNG ----

size_t ChunkLength(const Bytes& input, size_t start) { return test::BigEndianAt(input, start); }

// The checksum is recomputed when the stated data still lies in the file.
void RecomputeIfInside(Bytes* input, size_t start) {
  if (ChunkLength(*input, start) <= input->size() - start - 12)
    test::RecomputePNGChecksum(input, start);
}

void LieAboutPNGLength(Bytes* input, size_t start, Random* random) {
  const uint values[] = {0, 1, 160u << 20, 1u << 30, 0x7FFFFFFF, 0xFFFFFFFF,
                         uint(input->size()), uint(ChunkLength(*input, start)) + 1,
                         uint(ChunkLength(*input, start)) - 1};
  test::PutBigEndian(input, start, random->Pick(values));
  RecomputeIfInside(input, start);
}

void SetPNGField(Bytes* input, size_t start, Random* random) {
  size_t length = ChunkLength(*input, start);
  if (!length) return;
  int bytes = 1 << random->Below(3);
  size_t at = start + 8 + random->Below(uint(length));
  if (at + size_t(bytes) > start + 8 + length) bytes = 1;
  SetField(input, at, bytes, true, random);
  test::RecomputePNGChecksum(input, start);
}

// A text chunk after the header that claims far more than the file holds,
// the file ending inside it.
void AddLyingTextChunk(Bytes* input, size_t afterHeader, Random* random) {
  Bytes chunk;
  Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  text.resize(8 + random->Below(256), 'x');
  const uint claims[] = {160u << 20, 1u << 30, 0x7FFFFFFF, uint(input->size()) * 2};
  test::AppendPNGChunk(&chunk, random->OneIn(2) ? "tEXt" : "zTXt", text, random->Pick(claims));
  input->insert(input->begin() + afterHeader, chunk.begin(), chunk.end());
  input->resize(afterHeader + chunk.size());
}

}  // namespace

void ReshapePNG(Bytes* input, Random* random) {
  std::vector<size_t> starts = test::PNGChunkStarts(*input);
  if (starts.empty()) return;
  size_t start = starts[random->Below(uint(starts.size()))];
  switch (random->Below(4)) {
    case 0: LieAboutPNGLength(input, start, random); break;
    case 1: SetPNGField(input, start, random); break;
    case 2: AddLyingTextChunk(input, starts[0] + 12 + ChunkLength(*input, starts[0]), random); break;
    default: CopyPiece(input, start, 12 + ChunkLength(*input, start), start); break;
  }
}

// ---- JPEG ----

namespace {

struct Segment {
  size_t at;      // of its marker's 0xFF
  size_t length;  // the stated length (which counts itself), 0 for markers without one
};

bool MarkerHasLength(byte marker) {
  return marker != 0xD8 && marker != 0xD9 && marker != 0x01 && (marker < 0xD0 || marker > 0xD7);
}

// The segments from the start of the image up to and including the first
// start of scan; the entropy-coded data after it is left to the byte
// mutations.
std::vector<Segment> JPEGSegments(const Bytes& input) {
  std::vector<Segment> segments;
  for (size_t at = 2; at + 4 <= input.size() && input[at] == 0xFF;) {
    byte marker = input[at + 1];
    size_t length = MarkerHasLength(marker) ? GetField(input, at + 2, 2, true) : 0;
    if (at + 2 + length > input.size()) break;
    segments.push_back({at, length});
    if (marker == 0xDA) break;
    at += 2 + length;
  }
  return segments;
}

}  // namespace

void ReshapeJPEG(Bytes* input, Random* random) {
  std::vector<Segment> segments = JPEGSegments(*input);
  if (segments.empty()) return;
  const Segment& segment = segments[random->Below(uint(segments.size()))];
  switch (random->Below(4)) {
    case 0:
      if (segment.length) SetField(input, segment.at + 2, 2, true, random);
      break;
    case 1:
      // Fields start past the length: precision, sizes, counts, table numbers.
      if (segment.length > 2) {
        size_t at = segment.at + 4 + random->Below(uint(segment.length - 2));
        SetField(input, at, random->OneIn(2) ? 1 : 2, true, random);
      }
      break;
    case 2: CopyPiece(input, segment.at, 2 + segment.length, segment.at); break;
    default:
      input->erase(input->begin() + segment.at, input->begin() + segment.at + 2 + segment.length);
      break;
  }
}

// ---- GIF ----

namespace {

enum class GIFField { word, flags, blockLength, codeSize };

struct GIFPlace {
  size_t at;
  GIFField kind;
};

size_t ColorTableBytes(byte flags) { return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0; }

// Sub-blocks from `at` to their terminator; false when the input ends first.
bool WalkSubBlocks(const Bytes& input, size_t* at, std::vector<GIFPlace>* places) {
  while (*at < input.size()) {
    byte length = input[*at];
    places->push_back({*at, GIFField::blockLength});
    *at += 1 + length;
    if (!length) return true;
  }
  return false;
}

// The screen's and each image's sizes and flags, each sub-block's length
// and each image's code size, in the order a reader meets them.
std::vector<GIFPlace> GIFPlaces(const Bytes& input) {
  std::vector<GIFPlace> places;
  if (input.size() < 13 || memcmp(input.data(), "GIF", 3) != 0) return places;
  places.insert(places.end(), {{6, GIFField::word}, {8, GIFField::word}, {10, GIFField::flags}});
  size_t at = 13 + ColorTableBytes(input[10]);
  while (at < input.size()) {
    byte kind = input[at];
    if (kind == 0x21 && at + 2 <= input.size()) {
      at += 2;
      if (!WalkSubBlocks(input, &at, &places)) break;
    } else if (kind == 0x2C && at + 11 <= input.size()) {
      for (size_t field = 1; field < 9; field += 2) places.push_back({at + field, GIFField::word});
      places.push_back({at + 9, GIFField::flags});
      at += 10 + ColorTableBytes(input[at + 9]);
      places.push_back({at, GIFField::codeSize});
      at++;
      if (!WalkSubBlocks(input, &at, &places)) break;
    } else {
      break;
    }
  }
  return places;
}

}  // namespace

void ReshapeGIF(Bytes* input, Random* random) {
  std::vector<GIFPlace> places = GIFPlaces(*input);
  if (places.empty()) return;
  const GIFPlace& place = places[random->Below(uint(places.size()))];
  if (place.at >= input->size()) return;
  byte& at = (*input)[place.at];
  switch (place.kind) {
    case GIFField::word: SetField(input, place.at, 2, false, random); break;
    case GIFField::flags: at = byte(at ^ (1u << random->Below(8))); break;
    case GIFField::blockLength: {
      const byte lengths[] = {0, 1, 255, byte(at + 1), byte(at - 1)};
      at = random->Pick(lengths);
      break;
    }
    case GIFField::codeSize: {
      const byte sizes[] = {0, 1, 2, 8, 11, 12, 13, 255};
      at = random->Pick(sizes);
      break;
    }
  }
}

// ---- TrueType ----

namespace {

// The em's design units: a quarter or a 128th of a face's own makes every
// glyph that many times its em.
void SetUnitsPerEm(Bytes* input, Random* random) {
  const uint units[] = {16, 512, 1, 0, 0x4000, 0xFFFF};
  test::SetFontField(input, "head", test::headUnitsPerEm, 2, random->Pick(units));
}

void SetTableField(Bytes* input, const test::FontTable& table, Random* random) {
  if (table.length < 2) return;
  // Most of a table's counts and sizes are in its first few dozen bytes.
  uint span = table.length < 128 || random->OneIn(4) ? table.length : 128;
  int bytes = random->OneIn(3) ? 4 : 2;
  size_t at = table.offset + (random->Below(span) & ~1u);
  if (at + size_t(bytes) > table.offset + table.length) bytes = 2;
  if (at + size_t(bytes) > table.offset + table.length) return;
  SetField(input, at, bytes, true, random);
}

void SetDirectoryField(Bytes* input, size_t index, Random* random) {
  // A record: tag, checksum, offset, length.
  size_t at = 12 + 16 * index + (random->OneIn(2) ? 8 : 12);
  SetField(input, at, 4, true, random);
}

}  // namespace

void ReshapeFont(Bytes* input, Random* random) {
  std::vector<test::FontTable> tables = test::FontTables(*input);
  if (tables.empty()) return;
  size_t index = random->Below(uint(tables.size()));
  switch (random->Below(4)) {
    case 0: SetUnitsPerEm(input, random); break;
    case 1: SetDirectoryField(input, index, random); break;
    default: SetTableField(input, tables[index], random); break;
  }
}

}  // namespace ovrin::fuzz
