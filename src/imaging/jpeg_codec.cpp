#include "imaging/jpeg_codec.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "imaging/jpeg_decoder.h"
#include "imaging/jpeg_error_manager.h"

namespace marlo::imaging {

namespace {

constexpr size_t InputBufferSize = 64 * 1024;
// A progressive JPEG may carry any number of scans; hostile files use that to keep the decoder
// busy for minutes. Real photos have fewer than twenty.
constexpr int MaxScans = 500;

struct TSource {
  jpeg_source_mgr Pub;
  core::TStream* Stream;
  std::vector<JOCTET>* Buffer;
  bool StartOfFile;
  bool ReadFailed;
};

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<TSource*>(cinfo->src)->StartOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<TSource*>(cinfo->src);
  int64_t got = 0;
  try {
    got = src->Stream->Read(src->Buffer->data(), static_cast<int64_t>(src->Buffer->size()));
  } catch (const std::exception&) {
    // Nothing may unwind through the codec; the error is raised after it returns.
    src->ReadFailed = true;
    got = 0;
  }
  if (got <= 0) {
    if (src->StartOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // An inserted end marker lets the codec finish the picture with what it has.
    (*src->Buffer)[0] = 0xFF;
    (*src->Buffer)[1] = JPEG_EOI;
    got = 2;
  }
  src->Pub.next_input_byte = src->Buffer->data();
  src->Pub.bytes_in_buffer = static_cast<size_t>(got);
  src->StartOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<TSource*>(cinfo->src);
  if (count <= 0) return;
  while (count > static_cast<long>(src->Pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->Pub.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->Pub.next_input_byte += count;
  src->Pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

struct TProgressState {
  jpeg_progress_mgr Pub;
};

void ProgressMonitor(j_common_ptr cinfo) {
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > MaxScans) {
    auto* err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
    std::snprintf(err->Message, sizeof err->Message, "JPEG data has more than %d scans", MaxScans);
    std::longjmp(err->Jump, 1);
  }
}

// Everything with a destructor lives in the caller; this frame only holds plain data, so a
// longjmp out of the codec leaves nothing behind. Returns false with err.Message set on failure.
bool DecodeCore(jpeg_decompress_struct& cinfo, TJpegErrorManager& err, TSource& src,
                TProgressState& monitor, TBitmap24& bitmap, int scale,
                const TProgressEvent& progress, std::vector<uint8_t>& cmykRow, bool& tooLarge) {
  if (setjmp(err.Jump) != 0) return false;
  jpeg_create_decompress(&cinfo);
  cinfo.src = &src.Pub;
  cinfo.progress = &monitor.Pub;
  jpeg_read_header(&cinfo, TRUE);
  if (static_cast<int64_t>(cinfo.image_width) * cinfo.image_height > MaxJpegPixels) {
    tooLarge = true;
    std::snprintf(err.Message, sizeof err.Message, "JPEG image %u x %u is too large to decode",
                  cinfo.image_width, cinfo.image_height);
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(ScaleDenominator(scale));
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = TRUE;
  jpeg_calc_output_dimensions(&cinfo);
  bitmap.SetSize(static_cast<int32_t>(cinfo.output_width),
                 static_cast<int32_t>(cinfo.output_height));
  if (cmyk) cmykRow.resize(static_cast<size_t>(cinfo.output_width) * 4);
  jpeg_start_decompress(&cinfo);
  const int32_t height = static_cast<int32_t>(cinfo.output_height);
  int lastPercent = 0;
  if (progress) progress(TProgressStage::psStarting, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int32_t row = static_cast<int32_t>(cinfo.output_scanline);
    if (cmyk) {
      JSAMPROW line = cmykRow.data();
      jpeg_read_scanlines(&cinfo, &line, 1);
      CmykRowToBgr(cmykRow.data(), bitmap.ScanLine(row), bitmap.Width());
    } else {
      JSAMPROW lines[4];
      const int32_t count = std::min<int32_t>(4, height - row);
      for (int32_t i = 0; i < count; ++i) lines[i] = bitmap.ScanLine(row + i);
      jpeg_read_scanlines(&cinfo, lines, static_cast<JDIMENSION>(count));
    }
    if (progress) {
      const int percent = static_cast<int>(100LL * cinfo.output_scanline / height);
      if (percent != lastPercent) {
        lastPercent = percent;
        progress(TProgressStage::psRunning, percent);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  if (progress) progress(TProgressStage::psEnding, 100);
  return true;
}

}  // namespace

void StdDecodeJpeg(core::TStream& stream, TBitmap24& bitmap, int scale,
                   const TProgressEvent& progress, int64_t* warnings) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  TJpegErrorManager err;
  cinfo.err = InitJpegErrorManager(err);

  std::vector<JOCTET> buffer(InputBufferSize);
  TSource src;
  std::memset(&src, 0, sizeof src);
  src.Pub.init_source = InitSource;
  src.Pub.fill_input_buffer = FillInputBuffer;
  src.Pub.skip_input_data = SkipInputData;
  src.Pub.resync_to_restart = jpeg_resync_to_restart;
  src.Pub.term_source = TermSource;
  src.Stream = &stream;
  src.Buffer = &buffer;

  TProgressState monitor;
  std::memset(&monitor, 0, sizeof monitor);
  monitor.Pub.progress_monitor = ProgressMonitor;

  std::vector<uint8_t> cmykRow;
  bool tooLarge = false;
  bool ok = false;
  try {
    ok = DecodeCore(cinfo, err, src, monitor, bitmap, scale, progress, cmykRow, tooLarge);
  } catch (...) {
    // The bitmap or the progress callback raised; the codec's state is still sound to destroy.
    jpeg_destroy_decompress(&cinfo);
    throw;
  }
  // The codec's own count: every tolerated warning (cut data, corrupt entropy data) is in it.
  const int64_t warned = err.Pub.num_warnings;
  jpeg_destroy_decompress(&cinfo);
  if (!ok) {
    if (src.ReadFailed) throw EJpegError(QStringLiteral("JPEG read error"));
    throw EJpegError(QString::fromLocal8Bit(err.Message));
  }
  if (warnings != nullptr) *warnings = warned;
}

bool JpegDecodesCompletely(core::TStream& stream) {
  try {
    TBitmap24 bitmap;
    int64_t warnings = 0;
    StdDecodeJpeg(stream, bitmap, 3, {}, &warnings);
    return warnings == 0 && !bitmap.Empty();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace marlo::imaging
