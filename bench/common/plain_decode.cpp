/*
 * Decodes a JPEG with libjpeg at 1/denominator into a BGR buffer with 4-byte-aligned rows, one
 * scanline per call, and then discards the pixels. The default standard error manager ends the
 * process on a decode error, so there is no error return.
 */
#include "plain_decode.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <memory>

namespace marlo::bench {

void PlainLibjpegDecode(const QByteArray& jpeg, unsigned denominator) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  cinfo.scale_num = 1;
  cinfo.scale_denom = denominator;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  // Rows are rounded up to a multiple of 4 bytes. For example, 101 pixels gives 303 bytes, which
  // becomes a 304-byte pitch.
  const size_t pitch = (cinfo.output_width * 3 + 3) & ~3u;
  std::unique_ptr<unsigned char[]> out(new unsigned char[pitch * cinfo.output_height]);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.get() + pitch * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

}  // namespace marlo::bench
