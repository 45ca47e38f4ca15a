#include <gtest/gtest.h>

#include <QByteArray>
#include <cstring>
#include <vector>

#include "core/stream.h"
#include "projects/blow_fish.h"
#include "projects/crypt.h"
#include "projects/projects_test_support.h"

namespace marlo::projects {
namespace {

using test::Hex;
using test::ReferenceCbc;
using test::SetKey;

QByteArray EncipherBlock(TBlowFish& bf, const QByteArray& plain) {
  return test::CipherBlock(bf, plain, true);
}
QByteArray DecipherBlock(TBlowFish& bf, const QByteArray& cipher) {
  return test::CipherBlock(bf, cipher, false);
}

// Eric Young's published Blowfish ECB vectors: key, plain text, cipher text.
struct TEcbVector {
  const char* Key;
  const char* Plain;
  const char* Cipher;
};
const TEcbVector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

TEST(BlowFishTest, PublishedEcbVectorsBothWays) {
  TBlowFish bf;
  EXPECT_EQ(bf.AlgorithmName(), QStringLiteral("BlowFish"));
  EXPECT_EQ(bf.BlockSize(), 8);
  for (const TEcbVector& v : kEcbVectors) {
    SCOPED_TRACE(v.Key);
    SetKey(bf, Hex(v.Key));
    EXPECT_EQ(EncipherBlock(bf, Hex(v.Plain)).toHex().toUpper(), QByteArray(v.Cipher));
    EXPECT_EQ(DecipherBlock(bf, Hex(v.Cipher)).toHex().toUpper(), QByteArray(v.Plain));
  }
}

// The published variable-key-length set: the first n bytes of one key, plain text FEDCBA9876543210.
// Covers keys whose length does not divide the 72 bytes of the P-array and the 24-byte key.
TEST(BlowFishTest, PublishedKeysOfEveryLengthAreTakenCyclically) {
  const QByteArray fullKey = Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const struct {
    int Length;
    const char* Cipher;
  } cases[] = {{1, "F9AD597C49DB005E"},  {2, "E91D21C1D961A6D6"},  {3, "E9C2B70A1BC65CF3"},
               {7, "8BB77032F960629D"},  {8, "E87A244E2CC85E82"},  {9, "15750E7A4F4EC577"},
               {16, "93142887EE3BE15C"}, {17, "03429E838CE2D14B"}, {24, "05044B62FA52D080"}};
  TBlowFish bf;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Length);
    SetKey(bf, fullKey.left(c.Length));
    EXPECT_EQ(EncipherBlock(bf, Hex("FEDCBA9876543210")).toHex().toUpper(), QByteArray(c.Cipher));
  }
}

TEST(BlowFishTest, BlocksAreTwoBigEndianWordsAndANewKeyStartsFromPi) {
  TBlowFish bf;
  const uint8_t bytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  uint32_t words[2];
  bf.LoadBlock(bytes, words);
  EXPECT_EQ(words[0], 0x01234567u);
  EXPECT_EQ(words[1], 0x89ABCDEFu);
  uint8_t back[8];
  bf.StoreBlock(words, back);
  EXPECT_EQ(std::memcmp(back, bytes, 8), 0);

  // Keying twice must not stack the schedules.
  SetKey(bf, Hex("0123456789ABCDEF"));
  SetKey(bf, Hex("FEDCBA9876543210"));
  EXPECT_EQ(EncipherBlock(bf, Hex("0123456789ABCDEF")).toHex().toUpper(),
            QByteArray("0ACEAB0FC6A0A28D"));
}

// ---- CBC ----

const QByteArray kKey = "bd117cf8b4d996d364a209db21edc934";
const QByteArray kIV = Hex("3db7a6a673a40f87");

std::unique_ptr<TCryptCBC> MakeCbc(const QByteArray& key, const QByteArray& iv,
                                   TCryptPadding padding) {
  return std::make_unique<TCryptCBC>(key, new TBlowFish,
                                     reinterpret_cast<const uint8_t*>(iv.constData()),
                                     static_cast<int>(iv.size()), padding, true);
}

QByteArray Encrypt(TCrypt& crypt, const QByteArray& plain) {
  core::TMemoryStream source(plain), out;
  source.SetPosition(source.Size());  // the stream is read from its start whatever its position
  crypt.EncryptStream(source, out);
  return out.Data();
}

QByteArray Decrypt(TCrypt& crypt, const QByteArray& stored) {
  core::TMemoryStream source(stored), out;
  crypt.DecryptStream(source, out);
  return out.Data();
}

// The published chaining-mode vector (16-byte key, 29 bytes of data zero-filled to 32).
TEST(CryptCbcTest, PublishedChainingVectorWithoutPadding) {
  const QByteArray data = Hex("37363534333231204E6F77206973207468652074696D6520666F722000000000");
  auto crypt = MakeCbc(Hex("0123456789ABCDEFF0E1D2C3B4A59687"), Hex("FEDCBA9876543210"),
                       TCryptPadding::cpNone);
  const QByteArray stored = Encrypt(*crypt, data);
  EXPECT_EQ(stored.toHex().toUpper(),
            QByteArray("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC"));
  EXPECT_EQ(Decrypt(*crypt, stored), data);
  // Without padding a plain text that is not whole blocks cannot be enciphered.
  EXPECT_THROW(Encrypt(*crypt, data.left(29)), ECryptError);
}

// Count padding around the block and chunk boundaries: the stored length is the next multiple of
// 8 above the plain length (a whole pad block for a multiple of 8), the bytes are CBC over the
// padded text, and deciphering gives the plain text back.
TEST(CryptCbcTest, CountPaddingRoundTripsAtBlockAndChunkEdges) {
  const int lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 8183, 8184, 8191, 8192, 8193, 16384, 20000};
  auto crypt = MakeCbc(kKey, kIV, TCryptPadding::cpCount);
  for (int length : lengths) {
    SCOPED_TRACE(length);
    QByteArray plain(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i) plain[i] = static_cast<char>((i * 131 + length) & 0xFF);
    const QByteArray stored = Encrypt(*crypt, plain);
    const int pad = 8 - length % 8;
    ASSERT_EQ(stored.size(), length + pad);
    EXPECT_EQ(stored, ReferenceCbc(kKey, kIV, plain + QByteArray(pad, static_cast<char>(pad))));
    EXPECT_EQ(Decrypt(*crypt, stored), plain);
  }
}

TEST(CryptCbcTest, DecipheringRefusesWhatNoWriterMakes) {
  auto crypt = MakeCbc(kKey, kIV, TCryptPadding::cpCount);
  const QByteArray good = Encrypt(*crypt, QByteArray("folder lines"));
  // Not whole blocks.
  EXPECT_THROW(Decrypt(*crypt, good.left(good.size() - 3)), ECryptError);
  // A last block whose pad count is 0 or beyond the block.
  for (int count : {0, 9, 255}) {
    SCOPED_TRACE(count);
    const QByteArray block = QByteArray(7, 'x') + QByteArray(1, static_cast<char>(count));
    EXPECT_THROW(Decrypt(*crypt, ReferenceCbc(kKey, kIV, block)), ECryptError);
  }
  // Pad bytes other than the count are not checked: only the count decides.
  const QByteArray odd = QByteArray("abcde") + QByteArray("\x01\x02\x03", 3);
  EXPECT_EQ(Decrypt(*crypt, ReferenceCbc(kKey, kIV, odd)), QByteArray("abcde"));
  EXPECT_EQ(Decrypt(*crypt, QByteArray()), QByteArray());
}

TEST(CryptCbcTest, IvIsCutOrZeroFilledToOneBlockAndEachStreamRestartsFromIt) {
  const QByteArray plain = "sixteen bytes!!!";
  auto longIv = MakeCbc(kKey, kIV + QByteArray("ignored"), TCryptPadding::cpCount);
  auto exactIv = MakeCbc(kKey, kIV, TCryptPadding::cpCount);
  EXPECT_EQ(Encrypt(*longIv, plain), Encrypt(*exactIv, plain));

  auto shortIv = MakeCbc(kKey, kIV.left(3), TCryptPadding::cpCount);
  const QByteArray zeroFilled = kIV.left(3) + QByteArray(5, '\0');
  EXPECT_EQ(Encrypt(*shortIv, plain),
            ReferenceCbc(kKey, zeroFilled, plain + QByteArray(8, '\x08')));

  // A second stream through the same object starts from the IV again.
  const QByteArray first = Encrypt(*exactIv, plain);
  EXPECT_EQ(Encrypt(*exactIv, plain), first);
  EXPECT_EQ(Decrypt(*exactIv, first), plain);
  EXPECT_EQ(Decrypt(*exactIv, first), plain);
}

TEST(CryptCbcTest, CipherOwnership) {
  EXPECT_THROW(TCryptCBC(kKey, nullptr, nullptr, 0, TCryptPadding::cpCount, true), ECryptError);
  // A cipher the mode does not own outlives it (freeing it would fault under the sanitizer) and
  // keeps the key the mode gave it.
  TBlowFish cipher;
  { TCryptCBC crypt(kKey, &cipher, nullptr, 0, TCryptPadding::cpCount, false); }
  TBlowFish keyed;
  SetKey(keyed, kKey);
  EXPECT_EQ(EncipherBlock(cipher, QByteArray(8, 'a')), EncipherBlock(keyed, QByteArray(8, 'a')));
}

}  // namespace
}  // namespace marlo::projects
