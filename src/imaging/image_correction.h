#pragma once

#include <array>
#include <cstdint>

#include "imaging/bitmap24.h"
#include "imaging/image_progress.h"

namespace marlo::imaging {

inline constexpr int ImageCorrectionSize = 28;
using TImageCorrectionBytes = std::array<uint8_t, ImageCorrectionSize>;

// The correction settings of one photo, as the photo record stores them: 28 bytes, packed,
// little-endian (applied flag at 0, six 32-bit numbers at 1..24, three effect codes at 25..27).
// The photo's file is never changed by it; it is applied to every bitmap made from the photo.
// A plain value; any thread.
struct TImageCorrectionRec {
  uint8_t Applied = 0;   // 1 when any field below differs from neutral
  int32_t Exposure = 0;  // brightness offset, percent of 255
  int32_t Contrast = 0;  // percent
  int32_t Gamma = 100;   // gamma x 100
  int32_t RedGain = 0;   // percent
  int32_t GreenGain = 0;
  int32_t BlueGain = 0;
  uint8_t Effect1 = 0;  // sharpness choice
  uint8_t Effect2 = 0;  // colour choice
  uint8_t Effect3 = 0;  // other filter, or EffectAutoContrast for automatic correction

  // The reset record: everything neutral, flag 0.
  static TImageCorrectionRec Neutral() { return {}; }
  static TImageCorrectionRec FromBytes(const TImageCorrectionBytes& bytes);
  TImageCorrectionBytes ToBytes() const;

  // True when any field after the flag differs from its neutral value.
  bool DiffersFromNeutral() const;
  // Sets the applied flag from the fields.
  void UpdateApplied() { Applied = DiffersFromNeutral() ? 1 : 0; }

  bool operator==(const TImageCorrectionRec&) const = default;
};

// Applies a photo's correction record to a bitmap made from it: nothing when the applied flag is
// 0; otherwise the tone adjustment with the six numbers, then the three effects in the order of
// the record. The caller owns the bitmap; any thread.
void ApplyCorrectionRecord(TBitmap24& bitmap, const TImageCorrectionRec& record,
                           const TProgressEvent& progress = {});
void ApplyCorrectionRecord(TBitmap24& bitmap, const TImageCorrectionBytes& record,
                           const TProgressEvent& progress = {});

}  // namespace marlo::imaging
