/*
 * Encodes a 24-bit BGR bitmap to JPEG with libjpeg, collecting the output in a vector through a
 * custom destination manager that grows it by fixed chunks. EncodeCore runs the codec between
 * setjmp and the error manager's longjmp, so a codec error comes back as false. EncodeJpeg then
 * destroys the codec state and either raises EJpegError with the codec's message or writes the
 * used bytes to the target stream.
 */
#include "imaging/jpeg_encoder.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_error_manager.h"

namespace marlo::imaging {

namespace {

// Each growth adds this much; e.g. a 150,000-byte result grows the buffer three times, to 196,608
// bytes, and TermDestination records the 150,000 actually used.
constexpr size_t OutputChunk = 64 * 1024;

// Collects the codec's output in a vector owned by the caller.
struct TDestination {
  jpeg_destination_mgr Pub;
  std::vector<JOCTET>* Buffer;
  size_t Used;
};

// The codec pointer is set again from Used after the resize because the vector may have moved;
// bad_alloc becomes false so the caller can ERREXIT instead of letting a C++ exception pass
// through the codec.
bool Grow(TDestination* dest) {
  try {
    dest->Buffer->resize(dest->Buffer->size() + OutputChunk);
  } catch (const std::bad_alloc&) {
    return false;
  }
  dest->Pub.next_output_byte = dest->Buffer->data() + dest->Used;
  dest->Pub.free_in_buffer = dest->Buffer->size() - dest->Used;
  return true;
}

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<TDestination*>(cinfo->dest);
  dest->Used = 0;
  if (!Grow(dest)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<TDestination*>(cinfo->dest);
  // The codec calls this with the whole buffer full, whatever free_in_buffer says.
  dest->Used = dest->Buffer->size();
  if (!Grow(dest)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  // TRUE tells the codec the buffer was emptied and it may continue writing.
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<TDestination*>(cinfo->dest);
  // Used becomes the real output length; the vector's tail beyond it is spare room.
  dest->Used = dest->Buffer->size() - dest->Pub.free_in_buffer;
}

// Plain data only in this frame, so a longjmp out of the codec skips no destructor.
bool EncodeCore(jpeg_compress_struct& cinfo, TJpegErrorManager& err, TDestination& dest,
                const TBitmap24& bitmap, int quality) {
  // A codec error longjmps back here with a nonzero value, and the caller destroys the struct.
  if (setjmp(err.Jump) != 0) return false;
  jpeg_create_compress(&cinfo);
  cinfo.dest = &dest.Pub;
  cinfo.image_width = static_cast<JDIMENSION>(bitmap.Width());
  cinfo.image_height = static_cast<JDIMENSION>(bitmap.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is non-const, while the bitmap is only read as input.
    JSAMPROW row = const_cast<JSAMPROW>(bitmap.ScanLine(static_cast<int32_t>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

void EncodeJpeg(const TBitmap24& bitmap, int quality, core::TMemoryStream& target) {
  if (bitmap.Empty()) throw EJpegError(QStringLiteral("no picture to encode"));
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  TJpegErrorManager err;
  cinfo.err = InitJpegErrorManager(err);

  std::vector<JOCTET> buffer;
  TDestination dest;
  std::memset(&dest, 0, sizeof dest);
  dest.Pub.init_destination = InitDestination;
  dest.Pub.empty_output_buffer = EmptyOutputBuffer;
  dest.Pub.term_destination = TermDestination;
  dest.Buffer = &buffer;

  // Out-of-range qualities are pulled in, e.g. 0 gives 1 and 150 gives 100.
  const bool ok = EncodeCore(cinfo, err, dest, bitmap, std::clamp(quality, 1, 100));
  // Runs on success and failure alike, before any exception is raised.
  jpeg_destroy_compress(&cinfo);
  if (!ok) throw EJpegError(QString::fromLocal8Bit(err.Message));
  // Only the Used bytes are written, not the buffer's spare chunk space.
  target.WriteBuffer(buffer.data(), static_cast<int64_t>(dest.Used));
}

}  // namespace marlo::imaging
