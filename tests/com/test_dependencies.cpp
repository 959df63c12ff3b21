// Each third-party library is called once for real, so that a broken
// dependency build shows up here rather than deep inside an image reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <jpeglib.h>
#include <gif_lib.h>

namespace {

// Returns an empty vector both when the file cannot be opened and when it holds nothing, so a
// caller has to check for emptiness before using the bytes, as both tests below do.
std::vector<unsigned char> ReadWholeFile(const char* path) {
  std::vector<unsigned char> bytes;
  FILE* f = std::fopen(path, "rb");
  if (!f) return bytes;
  unsigned char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

}  // namespace

TEST(Dependencies, ZlibRoundTrip) {
  std::string text;
  for (int i = 0; i < 200; i++) text += "round trip through zlib ";
  // compressBound gives the worst-case packed size, so compress2 cannot run out of room.
  // packedSize goes in as the buffer's capacity and comes back as the length written. The text is
  // 200 times 24 characters, 4800 bytes, and repetitive enough to shrink.
  uLongf packedSize = compressBound(text.size());
  std::vector<Bytef> packed(packedSize);
  ASSERT_EQ(compress2(packed.data(), &packedSize, (const Bytef*)text.data(), text.size(), 9), Z_OK);
  EXPECT_LT(packedSize, text.size());
  std::vector<Bytef> unpacked(text.size());
  uLongf unpackedSize = unpacked.size();
  ASSERT_EQ(uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize), Z_OK);
  EXPECT_EQ(std::string((char*)unpacked.data(), unpackedSize), text);
}

namespace {
struct MemoryStream {
  std::vector<unsigned char> bytes;
};

// FreeType's read callback. A call with count 0 is a seek, for which 0 means success; otherwise
// the result is the number of bytes delivered. Requests are cut at the end: with 100 bytes, offset
// 90 and count 20, it copies and returns 10.
unsigned long ReadFontBytes(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
  auto* source = static_cast<MemoryStream*>(stream->descriptor.pointer);
  if (offset > source->bytes.size()) return 0;
  // Both operands are unsigned, so the check above has to come first or this difference would
  // wrap.
  unsigned long available = source->bytes.size() - offset;
  if (count > available) count = available;
  if (count) std::memcpy(buffer, source->bytes.data() + offset, count);
  return count;
}
// The bytes belong to the test's own MemoryStream, so closing the stream releases nothing.
void CloseFontStream(FT_Stream) {}
}  // namespace

TEST(Dependencies, FreeTypeOpensRealFontThroughCallerStream) {
  MemoryStream source{ReadWholeFile(OVRIN_DEJAVU_FONT)};
  ASSERT_FALSE(source.bytes.empty()) << "test font missing";
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  // FreeType keeps using the stream record and, through its descriptor, the bytes for as long as
  // the face is open, so both must outlive FT_Done_Face.
  FT_StreamRec stream{};
  stream.size = source.bytes.size();
  stream.descriptor.pointer = &source;
  stream.read = ReadFontBytes;
  stream.close = CloseFontStream;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = &stream;
  FT_Face face;
  ASSERT_EQ(FT_Open_Face(library, &args, 0, &face), 0);
  EXPECT_STREQ(face->family_name, "DejaVu Sans");
  EXPECT_NE(FT_Get_Char_Index(face, 'A'), 0u);
  FT_Done_Face(face);
  EXPECT_EQ(FT_Done_FreeType(library), 0);
}

TEST(Dependencies, LibpngReportsItsVersion) {
  EXPECT_EQ(png_access_version_number(), (png_uint_32)PNG_LIBPNG_VER);
  EXPECT_GE(png_access_version_number(), 10600u);
}

TEST(Dependencies, LibjpegSpeaksVersion62) {
  static_assert(JPEG_LIB_VERSION == 62, "the image reader is written for the 6b interface");
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  // The error manager is set before this call because a version or structure size mismatch is
  // reported through it.
  jpeg_CreateDecompress(&info, 62, sizeof info);
  EXPECT_EQ(info.global_state, 200);  // DSTATE_START
  jpeg_destroy_decompress(&info);
}

namespace {
struct GifSource {
  std::vector<unsigned char> bytes;
  size_t position = 0;
};

// position grows by at most what is left, so it cannot pass the end and the subtraction cannot
// wrap.
int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  size_t available = source->bytes.size() - source->position;
  size_t n = (size_t)count < available ? (size_t)count : available;
  std::memcpy(buffer, source->bytes.data() + source->position, n);
  source->position += n;
  return (int)n;
}
}  // namespace

TEST(Dependencies, GiflibReadsImageMagickGifThroughCallback) {
  // tests/data holds no GIF: scripts/test.sh makes it with ImageMagick first.
  GifSource source{ReadWholeFile(OVRIN_BUILD_DIR "/tests/generated/small.gif")};
  ASSERT_FALSE(source.bytes.empty()) << "generated GIF missing";
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadGifBytes, &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, 7);
  EXPECT_EQ(gif->SHeight, 5);
  EXPECT_EQ(gif->ImageCount, 1);
  EXPECT_EQ(DGifCloseFile(gif, &error), GIF_OK);
}
