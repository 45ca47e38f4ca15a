/*
 * Blowfish on two 32-bit words. SetKey rebuilds FP and FS from the initial tables, mixes the key
 * into FP and then overwrites FP and all four S-boxes by repeated encipherment. EncryptBlock and
 * DecryptBlock wrap Encipher and Decipher, and LoadBlock and StoreBlock convert between big-endian
 * bytes and words.
 */
#include "projects/blow_fish.h"

#include <cstring>
#include <utility>

namespace marlo::projects {

TBlowFish::TBlowFish() {
  // Even with no key, the constructor runs the full schedule derivation over the initial tables.
  SetKey(nullptr, 0);
}

uint32_t TBlowFish::Round(uint32_t x) const {
  // Looks up each byte of x, most significant first, in its own S-box and combines the results by
  // add, xor and add modulo 2^32.
  return ((FS[0][x >> 24] + FS[1][(x >> 16) & 0xFF]) ^ FS[2][(x >> 8) & 0xFF]) + FS[3][x & 0xFF];
}

void TBlowFish::Encipher(uint32_t& left, uint32_t& right) const {
  uint32_t l = left, r = right;
  for (int i = 0; i < kRounds; ++i) {
    l ^= FP[i];
    r ^= Round(l);
    std::swap(l, r);
  }
  // Undoes the swap from the last round before the final two P words are applied.
  std::swap(l, r);
  r ^= FP[kRounds];
  l ^= FP[kRounds + 1];
  left = l;
  right = r;
}

void TBlowFish::Decipher(uint32_t& left, uint32_t& right) const {
  uint32_t l = left, r = right;
  // Uses the P words in reverse order, FP[17] down to FP[2], and then FP[1] and FP[0].
  for (int i = kRounds + 1; i > 1; --i) {
    l ^= FP[i];
    r ^= Round(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= FP[1];
  l ^= FP[0];
  left = l;
  right = r;
}

void TBlowFish::SetKey(const uint8_t* key, int length) {
  std::memcpy(FP, kInitP, sizeof(FP));
  std::memcpy(FS, kInitS, sizeof(FS));
  if (key != nullptr && length > 0) {
    int k = 0;
    for (uint32_t& p : FP) {
      uint32_t word = 0;
      for (int b = 0; b < 4; ++b) {
        // Key bytes wrap around, so a 5-byte key gives bytes 0,1,2,3 for the first word and
        // 4,0,1,2 for the second.
        word = (word << 8) | key[k];
        k = (k + 1) % length;
      }
      p ^= word;
    }
  }
  // Each pair of schedule words is the encryption of the previous pair, starting from zeros.
  uint32_t l = 0, r = 0;
  // l and r carry over from FP into the S-boxes, and each encipherment uses the partly rewritten
  // schedule, so the order matters: 9 plus 512 encipherments in all.
  for (int i = 0; i < kRounds + 2; i += 2) {
    Encipher(l, r);
    FP[i] = l;
    FP[i + 1] = r;
  }
  for (auto& box : FS)
    for (int i = 0; i < 256; i += 2) {
      Encipher(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
}

void TBlowFish::EncryptBlock(const uint32_t* in, uint32_t* out) {
  uint32_t l = in[0], r = in[1];
  Encipher(l, r);
  out[0] = l;
  out[1] = r;
}

void TBlowFish::DecryptBlock(const uint32_t* in, uint32_t* out) {
  uint32_t l = in[0], r = in[1];
  Decipher(l, r);
  out[0] = l;
  out[1] = r;
}

void TBlowFish::StoreBlock(const uint32_t* words, uint8_t* bytes) const {
  for (int w = 0; w < 2; ++w)
    for (int b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<uint8_t>(words[w] >> (24 - 8 * b));
}

void TBlowFish::LoadBlock(const uint8_t* bytes, uint32_t* words) const {
  for (int w = 0; w < 2; ++w) {
    const uint8_t* p = bytes + w * 4;
    words[w] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
}

}  // namespace marlo::projects
