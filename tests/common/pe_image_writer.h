#pragma once

// A writer of minimal Windows (PE) executables that carry a version resource, so tests can give
// the version reader and the album application discovery real files without shipping binaries.
// Header-only so that every test executable can use it without linking anything more.

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <vector>

namespace marlo::test {

// One block of a version resource: key, value (text or bytes) and child blocks.
struct TVersionBlock {
  QString Key;
  bool IsText = false;
  QString Text;      // value when IsText
  QByteArray Bytes;  // value otherwise
  std::vector<TVersionBlock> Children;
};

namespace pe_detail {

inline void Put16(QByteArray& b, int at, uint16_t v) {
  qToLittleEndian<uint16_t>(v, b.data() + at);
}
inline void Put32(QByteArray& b, int at, uint32_t v) {
  qToLittleEndian<uint32_t>(v, b.data() + at);
}
inline void Pad4(QByteArray& b) {
  while (b.size() % 4) b.append('\0');
}
inline void AppendUtf16z(QByteArray& b, const QString& s) {
  for (QChar c : s) {
    b.append(char(c.unicode() & 0xFF));
    b.append(char(c.unicode() >> 8));
  }
  b.append(2, '\0');
}

}  // namespace pe_detail

// The bytes of one block and its children, laid out as the resource compiler does: lengths,
// UTF-16 key, padding to four bytes, value, padding, children.
inline QByteArray WriteVersionBlock(const TVersionBlock& block) {
  using namespace pe_detail;
  QByteArray b(6, '\0');
  AppendUtf16z(b, block.Key);
  Pad4(b);
  uint16_t valueLength = 0;
  if (block.IsText) {
    if (!block.Text.isNull()) {
      AppendUtf16z(b, block.Text);
      valueLength = uint16_t(block.Text.size() + 1);
    }
  } else {
    b.append(block.Bytes);
    valueLength = uint16_t(block.Bytes.size());
  }
  for (const TVersionBlock& child : block.Children) {
    Pad4(b);
    b.append(WriteVersionBlock(child));
  }
  Put16(b, 0, uint16_t(b.size()));
  Put16(b, 2, valueLength);
  Put16(b, 4, block.IsText ? 1 : 0);
  return b;
}

// A whole VS_VERSION_INFO tree: the fixed file information, one string table per entry of
// `tables` (key such as "041104b0" and its name/value pairs) and the translation list.
inline TVersionBlock MakeVersionInfo(
    const std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>& tables,
    const std::vector<std::pair<uint16_t, uint16_t>>& translations) {
  TVersionBlock root{QStringLiteral("VS_VERSION_INFO"), false, {}, QByteArray(52, '\0'), {}};
  pe_detail::Put32(root.Bytes, 0, 0xFEEF04BDu);
  TVersionBlock sfi{QStringLiteral("StringFileInfo"), true, QString(), {}, {}};
  for (const auto& [key, strings] : tables) {
    TVersionBlock table{key, true, QString(), {}, {}};
    for (const auto& [name, value] : strings) table.Children.push_back({name, true, value, {}, {}});
    sfi.Children.push_back(table);
  }
  QByteArray list;
  for (auto [lang, codePage] : translations) {
    list.append(4, '\0');
    pe_detail::Put16(list, int(list.size()) - 4, lang);
    pe_detail::Put16(list, int(list.size()) - 2, codePage);
  }
  TVersionBlock var{QStringLiteral("VarFileInfo"), true, QString(), {}, {}};
  var.Children.push_back({QStringLiteral("Translation"), false, {}, list, {}});
  root.Children = {sfi, var};
  return root;
}

// Offsets of the image that WritePeImage lays out, for tests that damage one field.
inline constexpr int kPeHeaderAt = 0x40;
inline constexpr int kPeResourceAt = 0x200;  // file offset of the resource directory
inline constexpr int kPeDataEntryAt = kPeResourceAt + 0x48;
inline constexpr int kPeVersionAt = kPeResourceAt + 0x58;  // file offset of the version resource
inline constexpr uint32_t kPeResourceRva = 0x1000;
inline int PeSectionTableAt(bool pe32Plus) {
  return kPeHeaderAt + 24 + (pe32Plus ? 240 : 224);
}

// A PE32 (or PE32+) image with one ".rsrc" section that holds exactly one resource: type 16
// (version), name 1, language 0x0411, the given bytes.
inline QByteArray WritePeImage(const QByteArray& versionResource, bool pe32Plus = false) {
  using namespace pe_detail;
  const int optionalSize = pe32Plus ? 240 : 224;
  QByteArray image(kPeVersionAt, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, kPeHeaderAt);
  image.replace(kPeHeaderAt, 4, QByteArray("PE\0\0", 4));
  Put16(image, kPeHeaderAt + 4, pe32Plus ? 0x8664 : 0x014C);
  Put16(image, kPeHeaderAt + 6, 1);
  Put16(image, kPeHeaderAt + 20, uint16_t(optionalSize));
  Put16(image, kPeHeaderAt + 22, 0x0102);
  const int opt = kPeHeaderAt + 24;
  Put16(image, opt, pe32Plus ? 0x20B : 0x10B);
  const int dirCountAt = opt + (pe32Plus ? 108 : 92);
  Put32(image, dirCountAt, 16);
  const uint32_t resourceSize = uint32_t(0x58 + versionResource.size());
  Put32(image, dirCountAt + 4 + 16, kPeResourceRva);
  Put32(image, dirCountAt + 4 + 20, resourceSize);

  const int sec = PeSectionTableAt(pe32Plus);
  image.replace(sec, 5, QByteArray(".rsrc"));
  Put32(image, sec + 8, resourceSize);
  Put32(image, sec + 12, kPeResourceRva);
  Put32(image, sec + 16, resourceSize);
  Put32(image, sec + 20, kPeResourceAt);

  // Three directory levels of one entry each, then the data entry.
  const int r = kPeResourceAt;
  Put16(image, r + 14, 1);
  Put32(image, r + 16, 16);
  Put32(image, r + 20, 0x80000000u | 0x18);
  Put16(image, r + 0x18 + 14, 1);
  Put32(image, r + 0x18 + 16, 1);
  Put32(image, r + 0x18 + 20, 0x80000000u | 0x30);
  Put16(image, r + 0x30 + 14, 1);
  Put32(image, r + 0x30 + 16, 0x0411);
  Put32(image, r + 0x30 + 20, 0x48);
  Put32(image, kPeDataEntryAt, kPeResourceRva + 0x58);
  Put32(image, kPeDataEntryAt + 4, uint32_t(versionResource.size()));
  image.append(versionResource);
  return image;
}

// The usual case: one translation and its string table with the two strings the program reads.
inline QByteArray WritePeWithVersion(const QString& productName, const QString& fileVersion,
                                     uint16_t lang = 0x0411, uint16_t codePage = 0x04B0) {
  const QString key = QStringLiteral("%1%2")
                          .arg(lang, 4, 16, QLatin1Char('0'))
                          .arg(codePage, 4, 16, QLatin1Char('0'));
  return WritePeImage(WriteVersionBlock(
      MakeVersionInfo({{key,
                        {{QStringLiteral("CompanyName"), QStringLiteral("Vantrel")},
                         {QStringLiteral("ProductName"), productName},
                         {QStringLiteral("FileVersion"), fileVersion}}}},
                      {{lang, codePage}})));
}

}  // namespace marlo::test
