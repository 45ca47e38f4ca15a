#include "imaging/jpeg_encoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>

#include "imaging/jpeg_codec.h"

namespace marlo::imaging {

namespace {

struct TTjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TTjHandle = std::unique_ptr<void, TTjDeleter>;

struct TTjBufferDeleter {
  void operator()(unsigned char* data) const { tjFree(data); }
};

}  // namespace

void EncodeJpeg(const TBitmap24& bitmap, int quality, core::TStream& stream) {
  if (bitmap.Empty()) throw EJpegError(QStringLiteral("Cannot encode an empty bitmap"));
  TTjHandle handle(tjInitCompress());
  if (!handle) throw EJpegError(QStringLiteral("JPEG encoder not available"));
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  // The bitmap's rows are read in place: BGR bytes with the bitmap's own row padding.
  const int result = tjCompress2(handle.get(), bitmap.Bits(), bitmap.Width(),
                                 static_cast<int>(bitmap.Stride()), bitmap.Height(), TJPF_BGR, &raw,
                                 &size, TJSAMP_420, std::clamp(quality, 1, 100), 0);
  std::unique_ptr<unsigned char, TTjBufferDeleter> data(raw);
  if (result != 0 || !data || size == 0)
    throw EJpegError(QString::fromLocal8Bit(tjGetErrorStr2(handle.get())));
  stream.WriteBuffer(data.get(), static_cast<int64_t>(size));
}

}  // namespace marlo::imaging
