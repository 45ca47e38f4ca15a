/*
 * Converts Exif comment text between ISO-2022-JP bytes and Unicode. Decoding rebuilds code-page
 * bytes from the escape-delimited runs by arithmetic on JIS X 0208 pairs and hands them to an ICU
 * converter. Encoding widens half-width kana, asks the converter for each character's code-page
 * bytes and maps double-byte results back to JIS pairs. Without a converter, decoding falls back
 * to Latin-1 and encoding writes the geta mark for each non-ASCII character.
 */
#include "imaging/jis_text.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>

namespace marlo::imaging {

namespace {

// The Japanese code page of the photos' origin; its JIS X 0208 part is what Exif "JIS"
// comments carry.
constexpr const char* JapaneseCodePage = "windows-31j";
constexpr uint8_t GetaMark[2] = {0x22, 0x2E};

struct TConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

TConverter OpenConverter() {
  UErrorCode status = U_ZERO_ERROR;
  TConverter conv(ucnv_open(JapaneseCodePage, &status));
  // A null converter tells callers to take their fallback paths.
  if (U_FAILURE(status)) return nullptr;
  return conv;
}

QString DecodeCodePage(const QByteArray& bytes) {
  if (bytes.isEmpty()) return QString();
  TConverter conv = OpenConverter();
  if (!conv) return QString::fromLatin1(bytes);
  std::u16string out(static_cast<size_t>(bytes.size()) * 2 + 2, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                                  bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return QString::fromLatin1(bytes);
  return QString::fromUtf16(out.data(), n);
}

// Code page bytes of one character; empty when it has none.
QByteArray EncodeChar(UConverter* conv, const QString& ch) {
  char out[8];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(conv);
  // STOP makes an unmappable character fail instead of being substituted, so the caller gets an
  // empty result; the reset drops any state left by the previous character.
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  const int32_t n =
      ucnv_fromUChars(conv, out, sizeof out, reinterpret_cast<const UChar*>(ch.utf16()),
                      static_cast<int32_t>(ch.size()), &status);
  if (U_FAILURE(status) || n <= 0) return QByteArray();
  return QByteArray(out, n);
}

bool JisPairToSjis(uint8_t j1, uint8_t j2, uint8_t& s1, uint8_t& s2) {
  if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return false;
  // Example: JIS 0x30 0x21 gives the lead ((0x31) >> 1) + 0x70 = 0x88 and, with j1 even, the trail
  // 0x21 + 0x7E = 0x9F.
  s1 = static_cast<uint8_t>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
  if (j1 & 1)
    s2 = static_cast<uint8_t>(j2 + (j2 < 0x60 ? 0x1F : 0x20));
  else
    s2 = static_cast<uint8_t>(j2 + 0x7E);
  return true;
}

bool SjisPairToJis(uint8_t s1, uint8_t s2, uint8_t& j1, uint8_t& j2) {
  if (!((s1 >= 0x81 && s1 <= 0x9F) || (s1 >= 0xE0 && s1 <= 0xEF))) return false;
  if (s2 < 0x40 || s2 > 0xFC || s2 == 0x7F) return false;
  // Inverse of JisPairToSjis: 0x88 0x9F gives a = 0x30 and, since the trail is not below 0x9F, b =
  // 0x21.
  int a = (s1 - (s1 <= 0x9F ? 0x70 : 0xB0)) << 1;
  int b;
  if (s2 < 0x9F) {
    a -= 1;
    b = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
  } else {
    b = s2 - 0x7E;
  }
  // Pairs inside the accepted lead and trail ranges can still land outside the JIS rows and are
  // refused.
  if (a < 0x21 || a > 0x7E || b < 0x21 || b > 0x7E) return false;
  j1 = static_cast<uint8_t>(a);
  j2 = static_cast<uint8_t>(b);
  return true;
}

bool IsHalfWidthKana(char16_t c) {
  return c >= 0xFF61 && c <= 0xFF9F;
}

// Half-width katakana to full width; the compatibility normalisation also merges a following
// sound mark into its kana. A sound mark that cannot merge stays a spacing mark.
QString WidenKana(const QString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return text;
  QString out;
  qsizetype i = 0;
  while (i < text.size()) {
    if (!IsHalfWidthKana(text[i].unicode())) {
      out += text[i++];
      continue;
    }
    qsizetype j = i;
    while (j < text.size() && IsHalfWidthKana(text[j].unicode())) ++j;
    const QString run = text.mid(i, j - i);
    icu::UnicodeString src(reinterpret_cast<const UChar*>(run.utf16()),
                           static_cast<int32_t>(run.size()));
    status = U_ZERO_ERROR;
    icu::UnicodeString wide = nfkc->normalize(src, status);
    if (U_FAILURE(status)) return text;
    for (int32_t k = 0; k < wide.length(); ++k) {
      char16_t c = wide.charAt(k);
      // Marks that could not merge come out as combining characters and are turned into their
      // spacing forms.
      if (c == 0x3099) c = 0x309B;
      if (c == 0x309A) c = 0x309C;
      out += QChar(c);
    }
    i = j;
  }
  return out;
}

}  // namespace

bool HasDoubleByteChar(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x80) return true;
  return false;
}

QString JisToSjis(const QByteArray& jis) {
  QByteArray sjis;
  bool doubleByte = false;
  qsizetype i = 0;
  while (i < jis.size()) {
    const auto b = static_cast<uint8_t>(jis[i]);
    if (b == 0x1B) {
      if (i + 1 < jis.size() && jis[i + 1] == '$') doubleByte = true;
      if (i + 1 < jis.size() && jis[i + 1] == '(') doubleByte = false;
      // Every escape is taken as three bytes; a second byte other than '$' or '(' leaves the mode
      // unchanged.
      i += 3;
      continue;
    }
    if (b == 0) break;
    if (doubleByte) {
      // A single byte left over in double-byte mode is dropped.
      if (i + 1 >= jis.size()) break;
      uint8_t s1, s2;
      if (JisPairToSjis(b, static_cast<uint8_t>(jis[i + 1]), s1, s2)) {
        sjis += static_cast<char>(s1);
        sjis += static_cast<char>(s2);
      } else {
        // A pair outside the JIS rows is replaced by one '?'.
        sjis += '?';
      }
      i += 2;
    } else {
      sjis += static_cast<char>(b);
      ++i;
    }
  }
  while (sjis.endsWith(' ')) sjis.chop(1);
  return DecodeCodePage(sjis);
}

QByteArray SjisToJis(const QString& text) {
  const QString wide = WidenKana(text);
  TConverter conv = OpenConverter();
  QByteArray out;
  bool doubleByte = false;
  qsizetype i = 0;
  while (i < wide.size()) {
    // A surrogate pair is converted as one character.
    QString ch = wide.mid(i, wide[i].isHighSurrogate() && i + 1 < wide.size() ? 2 : 1);
    i += ch.size();
    if (ch.size() == 1 && ch[0].unicode() < 0x80) {
      if (doubleByte) {
        out += "\x1B(J";
        doubleByte = false;
      }
      out += static_cast<char>(ch[0].unicode());
      continue;
    }
    // With no converter, or for a character the code page lacks, cp stays empty and the code falls
    // through to the geta mark.
    const QByteArray cp = conv ? EncodeChar(conv.get(), ch) : QByteArray();
    if (cp.size() == 1) {
      // A character the code page writes as one byte stays single-byte text.
      if (doubleByte) {
        out += "\x1B(J";
        doubleByte = false;
      }
      out += cp;
      continue;
    }
    if (!doubleByte) {
      out += "\x1B$B";
      doubleByte = true;
    }
    uint8_t j1 = GetaMark[0], j2 = GetaMark[1];
    if (cp.size() == 2 &&
        !SjisPairToJis(static_cast<uint8_t>(cp[0]), static_cast<uint8_t>(cp[1]), j1, j2)) {
      j1 = GetaMark[0];
      j2 = GetaMark[1];
    }
    out += static_cast<char>(j1);
    out += static_cast<char>(j2);
  }
  if (doubleByte) out += "\x1B(J";
  return out;
}

}  // namespace marlo::imaging
