/*
 * Converts a photo's correction settings between the packed 28-byte record and its field form, and
 * applies them to a bitmap. The enum gives each field's byte offset. The record decodes and
 * encodes through LoadI32 and StoreI32, always little-endian, and ApplyCorrectionRecord runs the
 * tone adjustment before the three effects.
 */
#include "imaging/image_correction.h"

#include "imaging/byte_reader.h"
#include "imaging/image_effects.h"
#include "imaging/tone_adjust.h"

namespace marlo::imaging {

namespace {

// Six 32-bit fields fill bytes 1..24 with no padding, so the effect bytes sit at 25..27 and the
// record is exactly 28 bytes.
enum : int {
  ofsApplied = 0,
  ofsExposure = 1,
  ofsContrast = 5,
  ofsGamma = 9,
  ofsRedGain = 13,
  ofsGreenGain = 17,
  ofsBlueGain = 21,
  ofsEffect1 = 25,
  ofsEffect2 = 26,
  ofsEffect3 = 27
};

// Reinterprets the little-endian word as signed: bytes FF FF FF FF give -1, and 0A 00 00 00 give
// 10.
int32_t LoadI32(const TImageCorrectionBytes& bytes, int offset) {
  return static_cast<int32_t>(LoadU32(bytes.data() + offset, false));
}

void StoreI32(TImageCorrectionBytes& bytes, int offset, int32_t value) {
  StoreU32(bytes.data() + offset, static_cast<uint32_t>(value), false);
}

}  // namespace

TImageCorrectionRec TImageCorrectionRec::FromBytes(const TImageCorrectionBytes& bytes) {
  TImageCorrectionRec record;
  // The stored flag is copied as is, not recomputed from the fields.
  record.Applied = bytes[ofsApplied];
  record.Exposure = LoadI32(bytes, ofsExposure);
  record.Contrast = LoadI32(bytes, ofsContrast);
  record.Gamma = LoadI32(bytes, ofsGamma);
  record.RedGain = LoadI32(bytes, ofsRedGain);
  record.GreenGain = LoadI32(bytes, ofsGreenGain);
  record.BlueGain = LoadI32(bytes, ofsBlueGain);
  record.Effect1 = bytes[ofsEffect1];
  record.Effect2 = bytes[ofsEffect2];
  record.Effect3 = bytes[ofsEffect3];
  return record;
}

TImageCorrectionBytes TImageCorrectionRec::ToBytes() const {
  // Zero-initialised, so no byte of the record is left undefined.
  TImageCorrectionBytes bytes{};
  bytes[ofsApplied] = Applied;
  StoreI32(bytes, ofsExposure, Exposure);
  StoreI32(bytes, ofsContrast, Contrast);
  StoreI32(bytes, ofsGamma, Gamma);
  StoreI32(bytes, ofsRedGain, RedGain);
  StoreI32(bytes, ofsGreenGain, GreenGain);
  StoreI32(bytes, ofsBlueGain, BlueGain);
  bytes[ofsEffect1] = Effect1;
  bytes[ofsEffect2] = Effect2;
  bytes[ofsEffect3] = Effect3;
  return bytes;
}

bool TImageCorrectionRec::DiffersFromNeutral() const {
  // Gamma's neutral value is 100; every other field's is 0.
  return Exposure != 0 || Contrast != 0 || Gamma != 100 || RedGain != 0 || GreenGain != 0 ||
         BlueGain != 0 || Effect1 != 0 || Effect2 != 0 || Effect3 != 0;
}

void ApplyCorrectionRecord(TBitmap24& bitmap, const TImageCorrectionRec& record,
                           const TProgressEvent& progress) {
  // Only the flag is checked. With it set, ApplyLevels runs even when all six numbers are neutral,
  // and the effects follow in record order.
  if (record.Applied == 0) return;
  ApplyLevels(bitmap, record.Exposure, record.Contrast, record.Gamma, record.RedGain,
              record.GreenGain, record.BlueGain, progress);
  ApplyEffect(bitmap, record.Effect1, progress);
  ApplyEffect(bitmap, record.Effect2, progress);
  ApplyEffect(bitmap, record.Effect3, progress);
}

void ApplyCorrectionRecord(TBitmap24& bitmap, const TImageCorrectionBytes& record,
                           const TProgressEvent& progress) {
  ApplyCorrectionRecord(bitmap, TImageCorrectionRec::FromBytes(record), progress);
}

}  // namespace marlo::imaging
