/*
 * Decodes JPEG files into pixelFormat888 bitmaps and encodes such bitmaps as JPEG, with libjpeg
 * doing the coding and sys::File the input and output. Loading runs from JPGLoad through Decode to
 * Decompress, saving from JPGSave through Encode to Compress. The library pulls and pushes bytes
 * through the callbacks put in place by InstallSource and InstallDestination. A library error
 * leaves through JPEGErrorExit, which jumps back to the setjmp in Decode or Encode, where the
 * codec object is destroyed on success and failure alike. A file cut short after some data is not
 * an error: it still loads.
 */
#include "gfx/bitmaps/jpg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "com/instance.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/bitmaps/imageFile.h"
#include "sys/File.h"
#include "sys/System.h"

namespace ovrin::gfx::bitmaps {

com::Class* class_JPGFormat;

namespace {

const char* const jpgExtensions[] = {"jpg", "jpeg", nullptr};

constexpr int jpegBufferSize = 4096;
constexpr int jpegQuality = 100;

// The library's structures carry three fields of ours after their public part.
struct JPEGSource {
  // The public part must stay the first member in this and the next two structures, because the
  // callbacks cast the library's pointer to it back to the whole structure.
  jpeg_source_mgr pub;
  sys::File* file;
  JOCTET* buffer;
  boolean startOfFile;
  boolean atEnd;  // the file gave out and an end marker stands in for the rest
};

struct JPEGDestination {
  jpeg_destination_mgr pub;
  sys::File* file;
  JOCTET* buffer;
};

struct JPEGError {
  jpeg_error_mgr pub;
  // Valid only while the Decode or Encode call that filled it is still running.
  jmp_buf jump;
};

// The library's warnings and errors go to the system's log instead of the
// console; an error then jumps back out, and the load or save fails.
void JPEGOutputMessage(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  sys::Logf("JPEG: %s\n", message);
}

// The library requires that error_exit never returns; the message is logged before the jump, while
// the error state is still there.
void JPEGErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  longjmp(reinterpret_cast<JPEGError*>(cinfo->err)->jump, 1);
}

// The standard handlers are filled in first and two of them replaced after, since jpeg_std_error
// sets every handler.
jpeg_error_mgr* InstallErrors(JPEGError* error) {
  jpeg_std_error(&error->pub);
  error->pub.error_exit = JPEGErrorExit;
  error->pub.output_message = JPEGOutputMessage;
  return &error->pub;
}

void JPEGInitSource(j_decompress_ptr cinfo) {
  // Set again for each image, so that the first fill can tell an empty file from one that ends
  // early.
  reinterpret_cast<JPEGSource*>(cinfo->src)->startOfFile = TRUE;
}

// A file that ends early is ended by an inserted end-of-image marker, so
// the library fills the rest of the image itself.
boolean JPEGFillInputBuffer(j_decompress_ptr cinfo) {
  JPEGSource* source = reinterpret_cast<JPEGSource*>(cinfo->src);
  int count = source->file->Read(source->buffer, 1, jpegBufferSize);
  if (count <= 0) {
    // With no byte read at all there is no image to complete, so this is an error and does not
    // return.
    if (source->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    count = 2;
    source->atEnd = TRUE;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = static_cast<size_t>(count);
  source->startOfFile = FALSE;
  // FALSE would ask the library to suspend decoding; this source always has bytes to give, if only
  // the end marker.
  return TRUE;
}

// A skip past the end of the file stops at the inserted end marker.
void JPEGSkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  JPEGSource* source = reinterpret_cast<JPEGSource*>(cinfo->src);
  while (static_cast<size_t>(count) > source->pub.bytes_in_buffer) {
    count -= static_cast<long>(source->pub.bytes_in_buffer);
    JPEGFillInputBuffer(cinfo);
    // Leaves the two marker bytes unread for the decoder; going on would consume them and refill
    // with the same marker over and over.
    if (source->atEnd) return;
  }
  source->pub.next_input_byte += count;
  source->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void JPEGTermSource(j_decompress_ptr) {}

void InstallSource(j_decompress_ptr cinfo, sys::File* file) {
  // Both blocks come from the library's permanent pool, so jpeg_destroy_decompress frees them,
  // also after an error jump.
  JPEGSource* source = static_cast<JPEGSource*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JPEGSource)));
  source->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, jpegBufferSize));
  source->file = file;
  source->atEnd = FALSE;
  source->pub.init_source = JPEGInitSource;
  source->pub.fill_input_buffer = JPEGFillInputBuffer;
  source->pub.skip_input_data = JPEGSkipInputData;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = JPEGTermSource;
  // An empty buffer makes the library call JPEGFillInputBuffer before it reads its first byte.
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  cinfo->src = &source->pub;
}

void JPEGInitDestination(j_compress_ptr cinfo) {
  JPEGDestination* destination = reinterpret_cast<JPEGDestination*>(cinfo->dest);
  destination->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, jpegBufferSize));
  destination->pub.next_output_byte = destination->buffer;
  destination->pub.free_in_buffer = jpegBufferSize;
}

boolean JPEGEmptyOutputBuffer(j_compress_ptr cinfo) {
  JPEGDestination* destination = reinterpret_cast<JPEGDestination*>(cinfo->dest);
  // The library expects the whole buffer to be written here, whatever free_in_buffer says at the
  // time of the call.
  if (destination->file->Write(destination->buffer, 1, jpegBufferSize) != jpegBufferSize)
    ERREXIT(cinfo, JERR_FILE_WRITE);
  destination->pub.next_output_byte = destination->buffer;
  destination->pub.free_in_buffer = jpegBufferSize;
  return TRUE;
}

// Writes what the last, partly filled buffer holds: with 4000 of 4096 bytes free, 96 go out. The
// library calls this from jpeg_finish_compress, not when a failed save is destroyed.
void JPEGTermDestination(j_compress_ptr cinfo) {
  JPEGDestination* destination = reinterpret_cast<JPEGDestination*>(cinfo->dest);
  int count = jpegBufferSize - static_cast<int>(destination->pub.free_in_buffer);
  if (count > 0 &&
      destination->file->Write(destination->buffer, 1, static_cast<uint>(count)) != count)
    ERREXIT(cinfo, JERR_FILE_WRITE);
}

void InstallDestination(j_compress_ptr cinfo, sys::File* file) {
  JPEGDestination* destination = static_cast<JPEGDestination*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JPEGDestination)));
  destination->file = file;
  destination->pub.init_destination = JPEGInitDestination;
  destination->pub.empty_output_buffer = JPEGEmptyOutputBuffer;
  destination->pub.term_destination = JPEGTermDestination;
  cinfo->dest = &destination->pub;
}

// Adobe's CMYK files store every ink inverted, others as they are.
uint CMYKToColor(const JSAMPLE* ink, bool inverted) {
  // From here on 255 means no ink, that is full light. Each colour is then scaled by black and
  // rounded: c = 128 with k = 128 gives (16384 + 127) / 255 = 64.
  uint c = inverted ? ink[0] : 255u - ink[0];
  uint m = inverted ? ink[1] : 255u - ink[1];
  uint y = inverted ? ink[2] : 255u - ink[2];
  uint k = inverted ? ink[3] : 255u - ink[3];
  return 0xFF000000 | (c * k + 127) / 255 << 16 | (m * k + 127) / 255 << 8 | (y * k + 127) / 255;
}

// Inks are read into the row's own memory and turned into colours in place,
// each pixel's four bytes read before its colour overwrites them.
void InksToColors(const j_decompress_ptr cinfo, uint* pixels) {
  const JSAMPLE* inks = reinterpret_cast<const JSAMPLE*>(pixels);
  for (JDIMENSION x = 0; x < cinfo->output_width; x++, inks += 4)
    pixels[x] = CMYKToColor(inks, cinfo->saw_Adobe_marker);
}

// Grey and colour images come out of the library as blue, green, red and
// opaque alpha bytes, the layout of pixelFormat888, straight into the rows.
bool Decompress(j_decompress_ptr cinfo, Bitmap* bitmap) {
  bool inks = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  // Must fall between jpeg_read_header, which sets a default here, and jpeg_start_decompress,
  // which uses it. The library turns YCCK into CMYK but not into RGB, so inks are converted here
  // afterwards.
  cinfo->out_color_space = inks ? JCS_CMYK : JCS_EXT_BGRA;
  if (!AllocateImage(bitmap, cinfo->image_width, cinfo->image_height, 0, pixelFormat888, false))
    return false;
  jpeg_start_decompress(cinfo);
  // The rows are written straight into the bitmap, so the output must have exactly the size and
  // the four bytes a pixel that were allocated.
  if (cinfo->output_width != static_cast<JDIMENSION>(bitmap->width) ||
      cinfo->output_height != static_cast<JDIMENSION>(bitmap->height))
    return false;
  if (cinfo->output_components != 4) return false;
  // The stride counts pixels, not bytes.
  size_t rowBytes = static_cast<size_t>(bitmap->stride) * 4;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = bitmap->picture + cinfo->output_scanline * rowBytes;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
    if (inks) InksToColors(cinfo, reinterpret_cast<uint*>(row));
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// Between setjmp and the library's longjmp only plain data lives here.
bool Decode(sys::File* file, Bitmap* bitmap) {
  jpeg_decompress_struct cinfo;
  JPEGError error;
  // Handlers go in before the codec object is created, as creating it can already report an error.
  cinfo.err = InstallErrors(&error);
  // Volatile keeps the value defined after a longjmp; a jump out of the decoder finds it still
  // false.
  volatile bool loaded = false;
  if (setjmp(error.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    InstallSource(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    loaded = Decompress(&cinfo, bitmap);
  }
  jpeg_destroy_decompress(&cinfo);
  return loaded;
}

bool Compress(j_compress_ptr cinfo, Bitmap* bitmap, JSAMPLE* row) {
  cinfo->image_width = static_cast<JDIMENSION>(bitmap->width);
  cinfo->image_height = static_cast<JDIMENSION>(bitmap->height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it is set before them, and the quality after them,
  // since they would reset it.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, jpegQuality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    const uint* pixels =
        reinterpret_cast<const uint*>(bitmap->picture) + cinfo->next_scanline * bitmap->stride;
    for (int x = 0; x < bitmap->width; x++) {
      // Red, green and blue are taken from bits 16, 8 and 0; alpha is dropped, as JPEG has none.
      row[x * 3] = JSAMPLE(pixels[x] >> 16);
      row[x * 3 + 1] = JSAMPLE(pixels[x] >> 8);
      row[x * 3 + 2] = JSAMPLE(pixels[x]);
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(cinfo, rows, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

bool Encode(sys::File* file, Bitmap* bitmap) {
  jpeg_compress_struct cinfo;
  JPEGError error;
  cinfo.err = InstallErrors(&error);
  volatile bool saved = false;
  if (setjmp(error.jump) == 0) {
    jpeg_create_compress(&cinfo);
    InstallDestination(&cinfo, file);
    // One row of RGB bytes, owned by the library's pool so that an error jump does not leak it.
    JSAMPLE* row = static_cast<JSAMPLE*>((*cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT,
        static_cast<size_t>(bitmap->width) * 3));
    saved = Compress(&cinfo, bitmap, row);
  }
  jpeg_destroy_compress(&cinfo);
  return saved;
}

}  // namespace

bool JPGLoad(Bitmap* bitmap, sys::File* file) {
  if (Decode(file, bitmap)) return true;
  // Decoding may fail after the pixels were allocated, so a failed load gives them back.
  bitmap->Free();
  return false;
}

bool JPGSave(Bitmap* bitmap, const char* fileName, void*) {
  // Checked before the file is opened for writing, so a bitmap that cannot be saved leaves the
  // disk untouched.
  if (!bitmap || bitmap->pixelFormat != pixelFormat888 || !bitmap->picture) return false;
  sys::File* file = sys::FileOpen(fileName, sys::FileOpenMode::write);
  if (!file) return false;
  bool saved = Encode(file, bitmap);
  oInstance_DecRef(file);
  return saved;
}

ColorAlpha* JPGLoadPalette(const char*, const char*) { return nullptr; }

}  // namespace ovrin::gfx::bitmaps

using namespace ovrin::com;
using namespace ovrin::gfx::bitmaps;

void RegisterModule_jpg(Module* module) {
  DeclareBitmapFormat(&class_JPGFormat, "ovrin::gfx::bitmaps::JPGFormat", jpgExtensions,
                      {JPGLoad, JPGSave, JPGLoadPalette}, module, privateAccess);
}

void UnregisterModule_jpg(Module* module) {
  if (BelongsToProgram(module)) class_JPGFormat = nullptr;
}
