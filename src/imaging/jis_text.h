#pragma once

#include <QByteArray>
#include <QString>

namespace marlo::imaging {

// ISO-2022-JP bytes as written into Exif comments with the "JIS" character code, converted to
// text: ESC "$" x enters double-byte (JIS X 0208) mode, ESC "(" x returns to single-byte mode;
// trailing blanks are removed. Characters the Japanese code page cannot show become U+FFFD.
QString JisToSjis(const QByteArray& jis);

// The inverse: half-width katakana are first widened (a following voiced or semi-voiced sound
// mark merges into the kana), runs of double-byte characters are opened by ESC "$B", and
// returning to single-byte text (or the end of the text while in double-byte mode) emits
// ESC "(J". Characters without a JIS X 0208 code become the geta mark.
QByteArray SjisToJis(const QString& text);

// Text of the comment kinds; true when the text needs a double-byte code page character.
bool HasDoubleByteChar(const QString& text);

}  // namespace marlo::imaging
