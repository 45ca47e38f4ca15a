#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "projects/blow_fish.h"

namespace marlo::projects::test {

inline QByteArray Hex(const char* text) {
  return QByteArray::fromHex(text);
}

inline void SetKey(TBlowFish& bf, const QByteArray& key) {
  bf.SetKey(reinterpret_cast<const uint8_t*>(key.constData()), static_cast<int>(key.size()));
}

// One ECB block through the cipher's own byte layout: load, encipher or decipher, store.
inline QByteArray CipherBlock(TBlowFish& bf, const QByteArray& block, bool encrypt) {
  uint32_t words[2];
  uint8_t out[8];
  bf.LoadBlock(reinterpret_cast<const uint8_t*>(block.constData()), words);
  if (encrypt)
    bf.EncryptBlock(words, words);
  else
    bf.DecryptBlock(words, words);
  bf.StoreBlock(words, out);
  return QByteArray(reinterpret_cast<const char*>(out), 8);
}

// CBC by hand from single ECB blocks over an already padded text: the tests' reference for the
// streaming classes and the file format.
inline QByteArray ReferenceCbc(const QByteArray& key, const QByteArray& iv, QByteArray padded) {
  TBlowFish bf;
  SetKey(bf, key);
  QByteArray chain = iv.left(8);
  for (qsizetype i = 0; i + 8 <= padded.size(); i += 8) {
    QByteArray block = padded.mid(i, 8);
    for (int b = 0; b < 8; ++b) block[b] = static_cast<char>(block[b] ^ chain[b]);
    chain = CipherBlock(bf, block, true);
    padded.replace(i, 8, chain);
  }
  return padded;
}

// The text with the count padding of the folder-structure files.
inline QByteArray CountPadded(const QByteArray& plain) {
  const int pad = 8 - static_cast<int>(plain.size() % 8);
  return plain + QByteArray(pad, static_cast<char>(pad));
}

}  // namespace marlo::projects::test
