// 3x3 neighbourhood effects. Every output value is computed from the unchanged values around it:
// three widened copies of the source rows (previous, current, next) travel down the bitmap, so
// the bitmap itself can be written row by row without copying it.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/effect_passes.h"
#include "imaging/image_effects.h"
#include "imaging/pixel_math.h"

namespace marlo::imaging {

namespace {

// One channel's neighbourhood. Rows are widened copies, so pointers one pixel (3 bytes) to the
// left or right of any real pixel are valid.
struct TCell {
  int TL, T, TR, L, C, R, BL, B, BR;
  int Neighbours() const { return TL + T + TR + L + R + BL + B + BR; }
};

inline TCell CellAt(const uint8_t* above, const uint8_t* row, const uint8_t* below, size_t i) {
  return {above[i - 3], above[i],     above[i + 3], row[i - 3],  row[i],
          row[i + 3],   below[i - 3], below[i],     below[i + 3]};
}

// Copies source row y of the bitmap into a widened buffer: one extra pixel on each side that
// repeats the row's first and last pixel.
void LoadWidened(const TBitmap24& bitmap, int32_t y, uint8_t* buffer) {
  const size_t rowBytes = static_cast<size_t>(bitmap.Width()) * 3;
  std::memcpy(buffer + 3, bitmap.ScanLine(y), rowBytes);
  std::memcpy(buffer, buffer + 3, 3);
  std::memcpy(buffer + 3 + rowBytes, buffer + rowBytes, 3);
}

// Runs rowOp(above, row, below, out) for every row from top to bottom. above, row and below point
// at pixel 0 of widened copies of the unchanged rows; above row 0 and below the last row the row
// itself stands in. out is the bitmap's own row.
template <class TRowOp>
void ForEachNeighbourhoodRow(TBitmap24& bitmap, TProgressMeter& meter, TRowOp rowOp) {
  const int32_t height = bitmap.Height();
  if (bitmap.Empty()) {
    for (int32_t y = 0; y < height; ++y) meter.Advance();
    return;
  }
  const size_t widened = static_cast<size_t>(bitmap.Width() + 2) * 3;
  std::vector<uint8_t> buffers(widened * 3);
  uint8_t* above = buffers.data();
  uint8_t* row = above + widened;
  uint8_t* below = row + widened;
  LoadWidened(bitmap, 0, row);
  std::memcpy(above, row, widened);
  for (int32_t y = 0; y < height; ++y) {
    if (y + 1 < height) {
      LoadWidened(bitmap, y + 1, below);
    } else {
      std::memcpy(below, row, widened);
    }
    rowOp(above + 3, row + 3, below + 3, bitmap.ScanLine(y));
    std::swap(above, row);  // the old current row becomes the row above
    std::swap(row, below);  // the loaded next row becomes the current one
    meter.Advance();
  }
}

// Runs a per-channel formula over every byte of the bitmap.
template <class TByteOp>
void ChannelPass(TBitmap24& bitmap, TProgressMeter& meter, TByteOp op) {
  const size_t rowBytes = static_cast<size_t>(bitmap.Width()) * 3;
  ForEachNeighbourhoodRow(
      bitmap, meter,
      [&](const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out) {
        for (size_t i = 0; i < rowBytes; ++i) {
          out[i] = op(CellAt(above, row, below, i));
        }
      });
}

// The sharpen kernels: clamp((k C - N) / d) with the division truncating toward zero. A negative
// numerator ends at 0 either way, so an arithmetic shift gives the same bytes and lets the loop
// vectorise.
template <int Centre, int Shift>
void SharpenPass(TBitmap24& bitmap, TProgressMeter& meter) {
  const size_t rowBytes = static_cast<size_t>(bitmap.Width()) * 3;
  ForEachNeighbourhoodRow(
      bitmap, meter,
      [&](const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out) {
        for (size_t i = 0; i < rowBytes; ++i) {
          const int n = above[i - 3] + above[i] + above[i + 3] + row[i - 3] + row[i + 3] +
                        below[i - 3] + below[i] + below[i + 3];
          const int v = (Centre * row[i] - n) >> Shift;
          out[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
      });
}

int Median9(const TCell& c) {
  int v[9] = {c.TL, c.T, c.TR, c.L, c.C, c.R, c.BL, c.B, c.BR};
  std::nth_element(v, v + 4, v + 9);
  return v[4];
}

int SobelValue(const TCell& c) {
  const int gy = (c.TL + 2 * c.T + c.TR) - (c.BL + 2 * c.B + c.BR);
  const int gx = (c.TL + 2 * c.L + c.BL) - (c.TR + 2 * c.R + c.BR);
  return ClampRound(std::sqrt(static_cast<double>(gx * gx + gy * gy)));
}

int Laplacian8Value(const TCell& c) {
  return ClampByte(c.Neighbours() - 8 * c.C);
}

// Effects that combine the three channels of a pixel: edge = the per-channel edge value, whose
// luminance s feeds pixelOp(pixel, s) for the output pixel.
template <class TEdge, class TPixelOp>
void EdgeLumaPass(TBitmap24& bitmap, TProgressMeter& meter, TEdge edge, TPixelOp pixelOp) {
  const int32_t width = bitmap.Width();
  ForEachNeighbourhoodRow(
      bitmap, meter,
      [&](const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out) {
        for (int32_t x = 0; x < width; ++x) {
          const size_t i = static_cast<size_t>(x) * 3;
          const int s =
              Luma(edge(CellAt(above, row, below, i)), edge(CellAt(above, row, below, i + 1)),
                   edge(CellAt(above, row, below, i + 2)));
          pixelOp(row + i, s, out + i);
        }
      });
}

// Posterized channel (steps of 32) lowered by an edge strength.
inline uint8_t Posterize(int channel, int edge) {
  return ClampByte((channel >> 5) * 32 - edge + 32);
}

}  // namespace

void NeighbourhoodPass(TBitmap24& bitmap, int code, TProgressMeter& meter) {
  auto inverted = [](const uint8_t*, int s, uint8_t* out) {
    out[0] = out[1] = out[2] = static_cast<uint8_t>(255 - s);
  };
  switch (code) {
    case efSharpenWeak:
      return SharpenPass<24, 4>(bitmap, meter);
    case efSharpenMedium:
      return SharpenPass<16, 3>(bitmap, meter);
    case efSharpenStrong:
      return SharpenPass<12, 2>(bitmap, meter);
    case efSoften:
    case efLowPass:
      return ChannelPass(bitmap, meter, [](const TCell& c) {
        return static_cast<uint8_t>(
            (4 * c.C + 2 * (c.T + c.L + c.R + c.B) + c.TL + c.TR + c.BL + c.BR) >> 4);
      });
    case efMean:
      return ChannelPass(bitmap, meter, [](const TCell& c) {
        return static_cast<uint8_t>(((c.C + c.Neighbours()) * 3640) >> 15);
      });
    case efMaximum:
      return ChannelPass(bitmap, meter, [](const TCell& c) {
        return static_cast<uint8_t>(std::max({c.TL, c.T, c.TR, c.L, c.C, c.R, c.BL, c.B, c.BR}));
      });
    case efMinimum:
      return ChannelPass(bitmap, meter, [](const TCell& c) {
        return static_cast<uint8_t>(std::min({c.TL, c.T, c.TR, c.L, c.C, c.R, c.BL, c.B, c.BR}));
      });
    case efMedian:
      return ChannelPass(bitmap, meter,
                         [](const TCell& c) { return static_cast<uint8_t>(Median9(c)); });
    case efEmbossDiagonal:
      return ChannelPass(bitmap, meter,
                         [](const TCell& c) { return ClampByte(c.BR - c.TL + 128); });
    case efEmbossSix:
      return ChannelPass(bitmap, meter, [](const TCell& c) {
        return ClampByte(c.R + c.B + c.BR - c.TL - c.T - c.L + 128);
      });
    case efLaplacian4:
      return ChannelPass(bitmap, meter,
                         [](const TCell& c) { return ClampByte(c.T + c.L + c.R + c.B - 4 * c.C); });
    case efLaplacian8:
      return ChannelPass(bitmap, meter,
                         [](const TCell& c) { return static_cast<uint8_t>(Laplacian8Value(c)); });
    case efSobel:
      return ChannelPass(bitmap, meter,
                         [](const TCell& c) { return static_cast<uint8_t>(SobelValue(c)); });
    case efSketch:
      return EdgeLumaPass(bitmap, meter, SobelValue, inverted);
    case efIllustration1:
      return EdgeLumaPass(bitmap, meter, SobelValue, [](const uint8_t* c, int s, uint8_t* out) {
        const int a = s >> 1;
        for (int k = 0; k < 3; ++k) out[k] = Posterize(c[k], a);
      });
    case efPencil:
      return EdgeLumaPass(bitmap, meter, Laplacian8Value, inverted);
    case efIllustration2:
      return EdgeLumaPass(bitmap, meter, Laplacian8Value,
                          [](const uint8_t* c, int s, uint8_t* out) {
                            for (int k = 0; k < 3; ++k) out[k] = Posterize(c[k], s);
                          });
    default:
      return;
  }
}

}  // namespace marlo::imaging
