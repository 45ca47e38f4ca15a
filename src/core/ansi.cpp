/*
 * Converts between the narrow UTF-8 byte form and QString so that any byte string survives the
 * round trip. AnsiToString decodes valid sequences with DecodeSequence and maps each invalid byte
 * 0x80..0xFF to U+DC80..U+DCFF. StringToAnsi turns those escape units back into the same bytes and
 * encodes everything else with AppendUtf8. HasLoneSurrogate lets well-formed text take the plain
 * toUtf8 path.
 */
#include "core/ansi.h"

#include <cstdint>

namespace marlo::core {

namespace {

// Only bytes 0x80..0xFF are added to this base, so escapes lie in U+DC80..U+DCFF; ASCII bytes
// never need escaping.
constexpr char16_t kEscapeBase = 0xDC00;  // + byte 0x80..0xFF

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when there is none; the code
// point goes to cp. Overlong forms, surrogates and values beyond U+10FFFF are not valid.
int DecodeSequence(const uint8_t* p, qsizetype n, char32_t& cp) {
  const uint8_t b = p[0];
  int length = 0;
  char32_t least = 0;
  // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above would
  // exceed U+10FFFF, so both are rejected at once.
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    cp = b & 0x1F;
    least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    cp = b & 0x0F;
    least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    cp = b & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the data is invalid. Only its lead byte gets escaped, and
  // decoding restarts at the next byte.
  if (n < length) return 0;
  for (int k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  // Example: bytes E0 80 80 decode to 0, which is below 0x800 and so an overlong form; ED A0 80
  // decode to 0xD800, a surrogate. Both are rejected.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// True when the text has a surrogate that is not half of a pair.
bool HasLoneSurrogate(const QString& text) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text.at(i).unicode();
    if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text.at(i + 1).unicode())) {
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      return true;
    }
  }
  return false;
}

void AppendUtf8(QByteArray& out, char32_t cp) {
  if (cp < 0x80) {
    out.append(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.append(static_cast<char>(0xC0 | (cp >> 6)));
    out.append(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.append(static_cast<char>(0xE0 | (cp >> 12)));
    out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.append(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.append(static_cast<char>(0xF0 | (cp >> 18)));
    out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.append(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

QString AnsiToString(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n && p[i] < 0x80) ++i;
  // fromLatin1 maps each byte below 0x80 to the same code point, which matches UTF-8 for ASCII.
  if (i == n) return QString::fromLatin1(bytes);  // the common case: plain ASCII
  QString out;
  out.reserve(n);
  out.append(QLatin1StringView(bytes.constData(), i));
  while (i < n) {
    if (p[i] < 0x80) {
      out.append(QChar(char16_t(p[i])));
      ++i;
      continue;
    }
    char32_t cp = 0;
    const int length = DecodeSequence(p + i, n - i, cp);
    if (length == 0) {
      // Example: a lone byte 0xE9 becomes U+DCE9.
      out.append(QChar(char16_t(kEscapeBase + p[i])));
      ++i;
      continue;
    }
    // Code points above U+FFFF become a surrogate pair; U+1F600 gives 0xD83D followed by 0xDE00.
    if (cp >= 0x10000) {
      out.append(QChar(char16_t(0xD800 + ((cp - 0x10000) >> 10))));
      out.append(QChar(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF))));
    } else {
      out.append(QChar(char16_t(cp)));
    }
    i += length;
  }
  return out;
}

QByteArray StringToAnsi(const QString& text) {
  // Without lone surrogates there are no escape units, so toUtf8 gives the same bytes the loop
  // would.
  if (!HasLoneSurrogate(text)) return text.toUtf8();
  QByteArray out;
  out.reserve(text.size() * 3);
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text.at(i).unicode();
    if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text.at(i + 1).unicode())) {
      const char16_t low = text.at(++i).unicode();
      AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (low - 0xDC00));
    } else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
      out.append(static_cast<char>(c - kEscapeBase));
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      // Any other lone surrogate, including U+DC00..U+DC7F, cannot be encoded in UTF-8 and becomes
      // U+FFFD.
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

}  // namespace marlo::core
