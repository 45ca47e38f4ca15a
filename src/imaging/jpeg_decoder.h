#pragma once

#include <QString>
#include <cstdint>

#include "core/stream.h"
#include "imaging/bitmap24.h"

namespace marlo::imaging {

// Scale codes of the decoders and loaders.
inline constexpr int scFull = 0;
inline constexpr int scHalf = 1;
inline constexpr int scQuarter = 2;
inline constexpr int scEighth = 3;  // and any other value

// 1, 2, 4 or 8 for a scale code.
int ScaleDenominator(int scale);

// Largest image (pixels, as the JPEG header claims it) that either decoder accepts. A header
// claiming more is refused before anything is allocated: decoding it would need gigabytes.
inline constexpr int64_t MaxJpegPixels = 200'000'000;

// The process-wide "fast decoding allowed" flag: true when the processor has the SIMD unit the
// fast decoder is built for. Computed once on first use; read-only afterwards (any thread).
bool MmxFlag();
// For tests and start-up only, before any decoding runs.
void OverrideMmxFlag(bool value);

// The fast decoder: decodes a whole JPEG file, or the JPEG in a memory stream from its position
// to its end, straight into the bitmap's rows at the given scale (side = ceil(full side / n)).
// Never raises: any failure, a damaged or truncated file, or a header claiming more than
// MaxJpegPixels gives false, and the caller falls back to the standard decoder. The bitmap may
// have been resized even when the result is false. Any thread; no shared state.
bool DecodeJpegFile(const QString& path, TBitmap24& bitmap, int scale);
bool DecodeJpegStream(core::TMemoryStream& stream, TBitmap24& bitmap, int scale);
bool DecodeJpegBuffer(const uint8_t* data, int64_t size, TBitmap24& bitmap, int scale);

// Full-size fast decode of a stream: true only when the MMX flag is set, the stream is a memory
// stream and the fast decoder succeeds on it.
bool FastDecodeJpeg(TBitmap24& bitmap, core::TStream& stream);

// Adobe CMYK / YCCK photos: libjpeg hands out inverted CMYK; this turns one row of it into BGR.
void CmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, int32_t width);

}  // namespace marlo::imaging
