/*
 * Builds a minimal 32-bit PE image whose only section holds a version resource with company, file
 * version and product name strings. Little-endian helpers write fields into byte arrays, and Block
 * assembles the nested, length-prefixed version blocks. MakeVersionedExe nests those blocks and
 * places them under a three-level resource directory. It then writes the DOS, PE and section
 * headers that point to that directory.
 */
#include "albumlink/pe_fixture.h"

#include <QList>

namespace marlo::test {

namespace {

// Values are stored little-endian: 0x1234 at b[at] becomes 34 12. The array must already be long
// enough.
void Put16(QByteArray& b, int at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
void Put32(QByteArray& b, int at, uint32_t v) {
  Put16(b, at, uint16_t(v & 0xFFFF));
  Put16(b, at + 2, uint16_t(v >> 16));
}
// Pads to the next multiple of 4: size 10 grows to 12, and a multiple of 4 is left alone.
void Pad4(QByteArray& b) {
  while (b.size() % 4) b.append('\0');
}
// Null-terminated UTF-16LE: "Ab" becomes 41 00 62 00 00 00.
QByteArray Utf16z(const QString& text) {
  QByteArray out;
  for (QChar c : text) {
    out.append(char(c.unicode() & 0xFF));
    out.append(char(c.unicode() >> 8));
  }
  out.append(2, '\0');
  return out;
}

// One block of a version resource: length, value length, type, key, value, children.
QByteArray Block(const QString& key, const QByteArray& value, uint16_t valueLength, uint16_t type,
                 const QList<QByteArray>& children = {}) {
  // The six header bytes are reserved and filled last, once the total size including the padded
  // key, the value and every padded child is known.
  QByteArray b(6, '\0');
  b += Utf16z(key);
  Pad4(b);
  b += value;
  for (const QByteArray& child : children) {
    Pad4(b);
    b += child;
  }
  Put16(b, 0, uint16_t(b.size()));
  Put16(b, 2, valueLength);
  Put16(b, 4, type);
  return b;
}

QByteArray StringEntry(const QString& key, const QString& value) {
  // The value length counts UTF-16 characters including the terminator, and type 1 marks text:
  // "1.2" gives 4.
  return Block(key, Utf16z(value), uint16_t(value.size() + 1), 1);
}

}  // namespace

QByteArray MakeVersionedExe(const QString& productName, const QString& fileVersion,
                            uint16_t language, uint16_t codePage) {
  QByteArray fixed(52, '\0');
  // The fixed block starts with the signature value the version resource format requires; its
  // other 48 bytes stay zero.
  Put32(fixed, 0, 0xFEEF04BDu);
  // The string table key is the language, then the code page, as four lower-case hex digits each:
  // language 0x409 with code page 1200 gives 040904b0.
  const QString table = QStringLiteral("%1%2")
                            .arg(language, 4, 16, QLatin1Char('0'))
                            .arg(codePage, 4, 16, QLatin1Char('0'));
  const QByteArray strings =
      Block(QStringLiteral("StringFileInfo"), {}, 0, 1,
            {Block(table, {}, 0, 1,
                   {StringEntry(QStringLiteral("CompanyName"), QStringLiteral("Pev")),
                    StringEntry(QStringLiteral("FileVersion"), fileVersion),
                    StringEntry(QStringLiteral("ProductName"), productName)})});
  // The translation value pairs the same language and code page as the string table key.
  QByteArray translation(4, '\0');
  Put16(translation, 0, language);
  Put16(translation, 2, codePage);
  const QByteArray vars = Block(QStringLiteral("VarFileInfo"), {}, 0, 1,
                                {Block(QStringLiteral("Translation"), translation, 4, 0)});
  const QByteArray info = Block(QStringLiteral("VS_VERSION_INFO"), fixed, 52, 0, {strings, vars});

  // Resource tree at file offset 0x200 = RVA 0x1000: type 16 / name 1 / language / data.
  QByteArray rsrc(0x58, '\0');
  // Root directory: one id entry, its count at 0x0E, for type 16, whose offset at 0x14 is flagged
  // 0x80000000 as leading to a subdirectory at 0x18.
  Put16(rsrc, 0x0E, 1);
  Put32(rsrc, 0x10, 16);
  Put32(rsrc, 0x14, 0x80000000u | 0x18);
  // The name directory at 0x18 has one entry, id 1, leading to the language directory at 0x30.
  Put16(rsrc, 0x18 + 0x0E, 1);
  Put32(rsrc, 0x18 + 0x10, 1);
  Put32(rsrc, 0x18 + 0x14, 0x80000000u | 0x30);
  // The language entry carries no flag, so its offset points at the data entry at 0x48.
  Put16(rsrc, 0x30 + 0x0E, 1);
  Put32(rsrc, 0x30 + 0x10, language);
  Put32(rsrc, 0x30 + 0x14, 0x48);
  // The data entry gives the block's RVA: the section starts at 0x1000 and the 0x58-byte tree
  // comes first, so the block sits at 0x1058.
  Put32(rsrc, 0x48, 0x1000 + 0x58);
  Put32(rsrc, 0x4C, uint32_t(info.size()));
  rsrc += info;
  Pad4(rsrc);

  QByteArray image(0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  // Offset 0x3C tells where the PE signature sits, here 0x40.
  Put32(image, 0x3C, 0x40);
  image.replace(0x40, 4, QByteArray("PE\0\0", 4));
  Put16(image, 0x44, 0x14C);  // machine
  Put16(image, 0x46, 1);      // sections
  Put16(image, 0x54, 224);    // optional header size
  Put16(image, 0x56, 0x102);
  const int optional = 0x58;
  // The optional header starts at 0x58, after the 4-byte signature and the 20-byte file header;
  // 0x10B marks the 32-bit form.
  Put16(image, optional, 0x10B);
  // 16 data directories follow at offset 96; the third, at +16 within them, is the resource
  // directory at RVA 0x1000.
  Put32(image, optional + 92, 16);
  Put32(image, optional + 96 + 16, 0x1000);
  Put32(image, optional + 96 + 20, uint32_t(rsrc.size()));
  // The one section header follows the 224-byte optional header, at 0x138.
  const int section = optional + 224;
  image.replace(section, 5, QByteArray(".rsrc"));
  // The section maps file offset 0x200, the end of the header block, to RVA 0x1000, with the
  // tree's size as both its virtual and raw size.
  Put32(image, section + 8, uint32_t(rsrc.size()));
  Put32(image, section + 12, 0x1000);
  Put32(image, section + 16, uint32_t(rsrc.size()));
  Put32(image, section + 20, 0x200);
  // The file is the 0x200 bytes of headers followed by the padded resource data.
  return image + rsrc;
}

}  // namespace marlo::test
