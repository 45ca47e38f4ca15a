/*
 * Runs whole streams through a block cipher in chaining mode, chunk by chunk. EncryptStream and
 * DecryptStream read the source from its start in chunks of kChunkSize through FillChunk, reading
 * one chunk ahead so that the last chunk is known. Each block of a chunk then goes through
 * EncryptChainBlock or DecryptChainBlock. TCryptCBC implements these with the cipher's LoadBlock,
 * EncryptBlock or DecryptBlock, and StoreBlock over the FWordsIn and FWordsOut buffers. The chain
 * value FChain is the state shared between blocks; each stream call starts it again from FIV
 * through ResetForEncrypt or ResetForDecrypt.
 */
#include "projects/crypt.h"

#include <algorithm>
#include <cstring>

namespace marlo::projects {

namespace {

// Reads until count bytes are in or the source has no more; returns how many came.
int FillChunk(core::TStream& source, uint8_t* buffer, int count) {
  // Read may bring fewer bytes than asked, so the loop keeps reading until the chunk is full; a
  // result of zero or less is taken as the end of the source.
  int got = 0;
  while (got < count) {
    const int64_t n = source.Read(buffer + got, count - got);
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  return got;
}

}  // namespace

TCrypt::TCrypt(const QByteArray& key, TCipher* cipher, const uint8_t* iv, int ivLength,
               TCryptPadding padding, bool ownsCipher)
    : FPadding(padding), FCipher(cipher), FBlockSize(0), FOwnsCipher(ownsCipher) {
  // The cipher is taken into ownership before the null check, so an owned cipher is freed when any
  // of the constructor's errors is raised.
  if (ownsCipher) FOwnedCipher.reset(cipher);
  if (cipher == nullptr) throw ECryptError(QStringLiteral("Cipher is nil"));
  FBlockSize = cipher->BlockSize();
  // Every full chunk must be whole blocks. A block size of 8 gives 1024 blocks per chunk; a block
  // size of 24 does not divide 8192 and is refused.
  if (FBlockSize <= 0 || kChunkSize % FBlockSize != 0)
    throw ECryptError(QStringLiteral("Unsupported block size ( %1 )").arg(FBlockSize));
  cipher->SetKey(reinterpret_cast<const uint8_t*>(key.constData()), static_cast<int>(key.size()));
  const size_t bs = static_cast<size_t>(FBlockSize);
  FIV.assign(bs, 0);
  FChain.assign(bs, 0);
  FScratch.assign(bs, 0);
  FWordsIn.assign(static_cast<size_t>(cipher->BlockWordCount()), 0);
  FWordsOut.assign(FWordsIn.size(), 0);
  // A short IV leaves the rest of the block at zero; a longer one is cut to the block size.
  if (iv != nullptr && ivLength > 0)
    std::memcpy(FIV.data(), iv, std::min(bs, static_cast<size_t>(ivLength)));
}

TCrypt::~TCrypt() = default;

int TCrypt::Pad(uint8_t* buffer, int length) {
  // With count padding and block size 8, a length of 13 gives rest 5 and p 3: three bytes of value
  // 3 are appended, giving 16. A length of 16 gets a whole block of 8s, giving 24.
  const int rest = length % FBlockSize;
  if (FPadding == TCryptPadding::cpCount) {
    const int p = FBlockSize - rest;
    std::memset(buffer + length, p, static_cast<size_t>(p));
    return length + p;
  }
  if (rest != 0)
    throw ECryptError(QStringLiteral("Data length %1 is not a multiple of the block size %2")
                          .arg(length)
                          .arg(FBlockSize));
  return length;
}

void TCrypt::EncryptStream(core::TStream& source, core::TStream& destination) {
  ResetForEncrypt();
  source.SetPosition(0);
  // Two chunks in turn: a chunk is known to be the last one only when reading the next one
  // brings nothing.
  std::vector<uint8_t> current(kChunkSize + FBlockSize), next(kChunkSize + FBlockSize);
  int currentLength = FillChunk(source, current.data(), kChunkSize);
  for (;;) {
    // A chunk shorter than kChunkSize must be the last, so no read is tried. An 8192-byte source
    // fills the first chunk; the next read brings 0, so that chunk is last and count padding makes
    // it 8200 bytes.
    const int nextLength =
        currentLength == kChunkSize ? FillChunk(source, next.data(), kChunkSize) : 0;
    const bool last = nextLength == 0;
    const int length = last ? Pad(current.data(), currentLength) : currentLength;
    for (int i = 0; i < length; i += FBlockSize)
      EncryptChainBlock(current.data() + i, current.data() + i);
    destination.WriteBuffer(current.data(), length);
    if (last) return;
    std::swap(current, next);
    currentLength = nextLength;
  }
}

void TCrypt::DecryptStream(core::TStream& source, core::TStream& destination) {
  ResetForDecrypt();
  source.SetPosition(0);
  // Deciphering never adds bytes, so these buffers are exactly one chunk.
  std::vector<uint8_t> current(kChunkSize), next(kChunkSize);
  int currentLength = FillChunk(source, current.data(), kChunkSize);
  if (currentLength == 0) return;
  for (;;) {
    if (currentLength % FBlockSize != 0)
      throw ECryptError(QStringLiteral("Cipher text is not whole blocks"));
    for (int i = 0; i < currentLength; i += FBlockSize)
      DecryptChainBlock(current.data() + i, current.data() + i);
    const int nextLength =
        currentLength == kChunkSize ? FillChunk(source, next.data(), kChunkSize) : 0;
    int length = currentLength;
    // Only the final chunk loses padding; its last deciphered byte gives the count. A last byte of
    // 3 drops 3 bytes, and a count of 0 or above the block size raises before that chunk is
    // written.
    if (nextLength == 0 && FPadding == TCryptPadding::cpCount) {
      const int p = current[static_cast<size_t>(currentLength - 1)];
      if (p < 1 || p > FBlockSize)
        throw ECryptError(QStringLiteral("Invalid padding count ( %1 )").arg(p));
      length -= p;
    }
    destination.WriteBuffer(current.data(), length);
    if (nextLength == 0) return;
    std::swap(current, next);
    currentLength = nextLength;
  }
}

void TCryptCBC::EncryptChainBlock(const uint8_t* in, uint8_t* out) {
  for (int i = 0; i < FBlockSize; ++i) FChain[i] ^= in[i];
  FCipher->LoadBlock(FChain.data(), FWordsIn.data());
  FCipher->EncryptBlock(FWordsIn.data(), FWordsOut.data());
  FCipher->StoreBlock(FWordsOut.data(), FChain.data());
  // The new chain value is itself the cipher block that is written out.
  std::memcpy(out, FChain.data(), FChain.size());
}

void TCryptCBC::DecryptChainBlock(const uint8_t* in, uint8_t* out) {
  FCipher->LoadBlock(in, FWordsIn.data());
  FCipher->DecryptBlock(FWordsIn.data(), FWordsOut.data());
  FCipher->StoreBlock(FWordsOut.data(), FScratch.data());
  // The cipher block becomes the next chain value; take it before out (maybe in) is written.
  for (int i = 0; i < FBlockSize; ++i) {
    const uint8_t cipherByte = in[i];
    out[i] = FScratch[i] ^ FChain[i];
    FChain[i] = cipherByte;
  }
}

// Every stream starts from the same IV, so enciphering one plain text twice gives the same output.
void TCryptCBC::ResetForEncrypt() {
  FChain = FIV;
}

void TCryptCBC::ResetForDecrypt() {
  FChain = FIV;
}

}  // namespace marlo::projects
