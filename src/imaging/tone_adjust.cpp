/*
 * Builds one gamma curve and, from it, a 256-entry lookup table for each of blue, green and red,
 * then rewrites every pixel in place through those tables. Bytes are taken in B, G, R order, and
 * the progress meter advances once per row. Identity parameters return before any table or meter
 * is made.
 */
#include "imaging/tone_adjust.h"

#include <array>
#include <cmath>

#include "imaging/pixel_math.h"

namespace marlo::imaging {

namespace {

using TToneTable = std::array<uint8_t, 256>;

// Gamma curve; kept in doubles because a stored gamma below 0 gives values far above 255, which
// the channel tables clamp.
std::array<double, 256> GammaCurve(int32_t gamma) {
  std::array<double, 256> curve{};
  for (int i = 0; i < 256; ++i) {
    if (gamma == 100) {
      curve[i] = i;
    } else if (gamma == 0 || i == 0) {
      curve[i] = 0;
    } else {
      // For example gamma 200 gives exponent 0.5, so entry 64 becomes 255 x sqrt(64/255) = 127.75,
      // truncated to 127. Gamma 0 is handled first, which avoids dividing by zero.
      curve[i] = std::trunc(255.0 * std::pow(i / 255.0, 100.0 / gamma));
    }
  }
  return curve;
}

TToneTable ChannelTable(const std::array<double, 256>& curve, double contrast, double offset,
                        int32_t gain) {
  const double gainFactor = 1.0 + gain / 100.0;
  TToneTable table{};
  for (int i = 0; i < 256; ++i) {
    // Contrast scales around 127, then gain multiplies, then the offset is added. For example
    // curve 200, contrast 1.2, gain 0 and offset 25 give 1.2 x 73 + 127 + 25 = 239.6 before
    // ClampRound.
    table[i] = ClampRound(gainFactor * (contrast * (curve[i] - 127.0) + 127.0) + offset);
  }
  return table;
}

}  // namespace

void ApplyLevels(TBitmap24& bitmap, int32_t exposure, int32_t contrast, int32_t gamma, int32_t red,
                 int32_t green, int32_t blue, const TProgressEvent& progress) {
  if (gamma == 100 && exposure == 0 && contrast == 0 && red == 0 && green == 0 && blue == 0) {
    return;
  }
  const std::array<double, 256> curve = GammaCurve(gamma);
  // Integer division truncates toward zero as the offset rule wants (10 % gives 25, -10 % -25).
  const double offset = static_cast<double>(static_cast<int64_t>(exposure) * 255 / 100);
  const double contrastFactor = 1.0 + contrast / 100.0;
  const TToneTable tableB = ChannelTable(curve, contrastFactor, offset, blue);
  const TToneTable tableG = ChannelTable(curve, contrastFactor, offset, green);
  const TToneTable tableR = ChannelTable(curve, contrastFactor, offset, red);
  TProgressMeter meter(progress, bitmap.Height());
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int32_t x = 0; x < bitmap.Width(); ++x, p += 3) {
      p[0] = tableB[p[0]];
      p[1] = tableG[p[1]];
      p[2] = tableR[p[2]];
    }
    meter.Advance();
  }
  meter.Finish();
}

}  // namespace marlo::imaging
