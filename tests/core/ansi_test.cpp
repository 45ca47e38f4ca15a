#include "core/ansi.h"

#include <gtest/gtest.h>

namespace marlo::core {
namespace {

struct TBytesCase {
  QByteArray Bytes;
  QString Text;  // what AnsiToString makes of them
};

QString Escaped(std::initializer_list<char16_t> units) {
  QString text;
  for (char16_t u : units) text.append(QChar(u));
  return text;
}

// Every byte string comes back exactly; bytes outside valid UTF-8 become U+DC80..U+DCFF, one per
// byte, while valid sequences decode as usual.
TEST(Ansi, BytesSurviveTheRoundTrip) {
  const TBytesCase cases[] = {
      {QByteArray(), QString()},
      {"IMG_0001.JPG", QStringLiteral("IMG_0001.JPG")},
      {"写真.jpg", QStringLiteral("写真.jpg")},
      {"\xF0\x9F\x93\xB7", QStringLiteral("📷")},
      {QByteArray("a\0b", 3), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")},
      {"bad\xff\xfe", QStringLiteral("bad") + Escaped({0xDCFF, 0xDCFE})},
      {"\xc3(", Escaped({0xDCC3, u'('})},                               // cut short
      {"\xc0\xaf", Escaped({0xDCC0, 0xDCAF})},                          // overlong slash
      {"\xed\xb2\x80", Escaped({0xDCED, 0xDCB2, 0xDC80})},              // an encoded surrogate
      {"\xf4\x90\x80\x80", Escaped({0xDCF4, 0xDC90, 0xDC80, 0xDC80})},  // beyond U+10FFFF
      {"\xe5\x86", Escaped({0xDCE5, 0xDC86})},                          // truncated at the end
      {"\x80x\xe5\x86\x99", Escaped({0xDC80, u'x', 0x5199})},
  };
  for (const TBytesCase& c : cases) {
    SCOPED_TRACE(c.Bytes.toHex().toStdString());
    const QString text = AnsiToString(c.Bytes);
    EXPECT_EQ(text, c.Text);
    EXPECT_EQ(StringToAnsi(text), c.Bytes);
  }
  // All 256 single bytes and all two-byte strings.
  for (int a = 0; a < 256; ++a)
    for (int b = -1; b < 256; ++b) {
      QByteArray bytes(1, char(a));
      if (b >= 0) bytes.append(char(b));
      ASSERT_EQ(StringToAnsi(AnsiToString(bytes)), bytes) << a << ' ' << b;
    }
}

// Lone surrogates that no byte string produces (typed or pasted text) are written as U+FFFD;
// proper pairs as their four bytes.
TEST(Ansi, TextWithStraySurrogates) {
  EXPECT_EQ(StringToAnsi(Escaped({u'a', 0xD800, u'b'})), QByteArray("a\xef\xbf\xbd"
                                                                    "b"));
  EXPECT_EQ(StringToAnsi(Escaped({0xDC10})), QByteArray("\xef\xbf\xbd"));
  EXPECT_EQ(StringToAnsi(Escaped({0xD83D, 0xDCF7, 0xDCFF})), QByteArray("\xF0\x9F\x93\xB7\xff"));
  EXPECT_EQ(StringToAnsi(QStringLiteral("写真")), QStringLiteral("写真").toUtf8());
}

}  // namespace
}  // namespace marlo::core
