#include "imaging/jpeg_decoder.h"

#include <turbojpeg.h>

#include <atomic>
#include <memory>
#include <vector>

namespace marlo::imaging {

namespace {

// A whole file is read into memory for the fast path; anything this large is left to the
// streaming standard decoder.
constexpr int64_t MaxFastFileBytes = 512LL * 1024 * 1024;

struct TTjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TTjHandle = std::unique_ptr<void, TTjDeleter>;

bool DetectSimd() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
#elif defined(__aarch64__) || defined(__ARM_NEON)
  return true;
#else
  return false;
#endif
}

std::atomic<int>& MmxState() {
  static std::atomic<int> state{DetectSimd() ? 1 : 0};
  return state;
}

}  // namespace

int ScaleDenominator(int scale) {
  switch (scale) {
    case scFull:
      return 1;
    case scHalf:
      return 2;
    case scQuarter:
      return 4;
    default:
      return 8;
  }
}

bool MmxFlag() {
  return MmxState().load(std::memory_order_relaxed) != 0;
}

void OverrideMmxFlag(bool value) {
  MmxState().store(value ? 1 : 0, std::memory_order_relaxed);
}

void CmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, int32_t width) {
  for (int32_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const unsigned k = cmyk[3];
    bgr[0] = static_cast<uint8_t>((cmyk[2] * k + 127) / 255);
    bgr[1] = static_cast<uint8_t>((cmyk[1] * k + 127) / 255);
    bgr[2] = static_cast<uint8_t>((cmyk[0] * k + 127) / 255);
  }
}

bool DecodeJpegBuffer(const uint8_t* data, int64_t size, TBitmap24& bitmap, int scale) {
  if (data == nullptr || size <= 2 || size > static_cast<int64_t>(~0UL >> 1)) return false;
  try {
    TTjHandle handle(tjInitDecompress());
    if (!handle) return false;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle.get(), data, static_cast<unsigned long>(size), &width, &height,
                            &subsampling, &colourspace) != 0) {
      return false;
    }
    if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > MaxJpegPixels) {
      return false;
    }
    const int n = ScaleDenominator(scale);
    const tjscalingfactor factor{1, n};
    const int outWidth = TJSCALED(width, factor);
    const int outHeight = TJSCALED(height, factor);
    bitmap.SetSize(outWidth, outHeight);
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) {
      // The library has no CMYK to BGR conversion; such photos are rare, so a scratch copy is
      // acceptable here.
      std::vector<uint8_t> cmyk(static_cast<size_t>(outWidth) * outHeight * 4);
      if (tjDecompress2(handle.get(), data, static_cast<unsigned long>(size), cmyk.data(), outWidth,
                        outWidth * 4, outHeight, TJPF_CMYK, 0) != 0) {
        return false;
      }
      for (int y = 0; y < outHeight; ++y) {
        CmykRowToBgr(cmyk.data() + static_cast<size_t>(y) * outWidth * 4, bitmap.ScanLine(y),
                     outWidth);
      }
      return true;
    }
    // Straight into the bitmap's rows: no intermediate buffer, no conversion afterwards. A
    // warning (corrupt or truncated data) also counts as failure, so the caller's fallback
    // decides what to do with the file.
    return tjDecompress2(handle.get(), data, static_cast<unsigned long>(size), bitmap.Bits(),
                         outWidth, static_cast<int>(bitmap.Stride()), outHeight, TJPF_BGR, 0) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool DecodeJpegStream(core::TMemoryStream& stream, TBitmap24& bitmap, int scale) {
  const QByteArray& data = stream.Data();
  const int64_t position = stream.Position();
  if (position < 0 || position >= data.size()) return false;
  return DecodeJpegBuffer(reinterpret_cast<const uint8_t*>(data.constData()) + position,
                          data.size() - position, bitmap, scale);
}

bool DecodeJpegFile(const QString& path, TBitmap24& bitmap, int scale) {
  try {
    // Opened by the exact bytes of the name; a FIFO or device raises instead of blocking.
    core::TFileStream file(path, core::fmOpenRead | core::fmShareDenyNone);
    const int64_t size = file.Size();
    if (size <= 2 || size > MaxFastFileBytes) return false;
    const auto data = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
    if (file.Read(data.get(), size) != size) return false;
    return DecodeJpegBuffer(data.get(), size, bitmap, scale);
  } catch (const std::exception&) {
    return false;
  }
}

bool FastDecodeJpeg(TBitmap24& bitmap, core::TStream& stream) {
  if (!MmxFlag()) return false;
  auto* memory = dynamic_cast<core::TMemoryStream*>(&stream);
  if (memory == nullptr) return false;
  return DecodeJpegStream(*memory, bitmap, scFull);
}

}  // namespace marlo::imaging
