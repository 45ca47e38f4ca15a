/*
 * Default key handling and byte/word conversion for ciphers that need nothing special.
 */
#include "projects/cipher.h"

#include <cstring>

namespace marlo::projects {

void TCipher::SetKey(const uint8_t* key, int length) {}

void TCipher::StoreBlock(const uint32_t* words, uint8_t* bytes) const {
  // Copies the words in the machine's own byte order.
  std::memcpy(bytes, words, static_cast<size_t>(BlockSize()));
}

void TCipher::LoadBlock(const uint8_t* bytes, uint32_t* words) const {
  std::memcpy(words, bytes, static_cast<size_t>(BlockSize()));
}

}  // namespace marlo::projects
