/*
 * Reads a PE executable's version resource in two stages. ReadVersionResource follows the DOS
 * header to the PE header, takes the resource directory from the optional header, and maps
 * addresses to file offsets through the section table. It then walks three directory levels (type,
 * name, language) to the raw resource bytes. ParseVersionResource walks the VS_VERSION_INFO block
 * tree: it takes the first listed translation and reads two strings from the string table that
 * matches it. Every check calls Fail, which throws; the public ReadPeVersionInfo catches that and
 * turns it into false and a reason. All file reads go through TPeFile, which bounds them by the
 * file's size.
 */
#include "platform/pe_version_info.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>
#include <cstdint>
#include <optional>
#include <vector>

namespace marlo::platform {

namespace {

// Internal failure of the reader; never leaves this file.
struct TPeFormatError {
  QString Reason;
};

// Marked noreturn so that functions such as RvaToOffset and ParseVersionResource may end with a
// Fail call and no return.
[[noreturn]] void Fail(const QString& reason) {
  throw TPeFormatError{reason};
}

// Upper bounds that keep a hostile header from making the reader allocate or loop without
// limit. A version resource is at most 64 KiB (its length field has 16 bits); the loader
// accepts at most 96 sections; an optional header is a few hundred bytes.
constexpr qint64 kMaxVersionResource = 0x10000;
constexpr int kMaxSections = 96;
constexpr int kMaxOptionalHeader = 0x1000;
constexpr int kMaxDirectoryEntries = 0x10000;
constexpr uint32_t kRtVersion = 16;

// Bounds check for a 2-byte read: with a 64-byte buffer, at 62 is allowed and at 63 fails.
uint16_t U16(const QByteArray& b, qint64 at) {
  if (at < 0 || at + 2 > b.size()) Fail(QStringLiteral("truncated header"));
  return qFromLittleEndian<uint16_t>(b.constData() + at);
}

uint32_t U32(const QByteArray& b, qint64 at) {
  if (at < 0 || at + 4 > b.size()) Fail(QStringLiteral("truncated header"));
  return qFromLittleEndian<uint32_t>(b.constData() + at);
}

// Reads that never go past the end of the file and never ask for more than the caller's bound.
class TPeFile {
 public:
  explicit TPeFile(QIODevice& device) : FDevice(device), FSize(device.size()) {}

  // The check compares length with FSize - offset rather than adding offset and length, so a huge
  // length cannot overflow the sum; reading 8 bytes at offset 10 of a 12-byte file fails here.
  QByteArray ReadAt(qint64 offset, qint64 length, const char* what) {
    if (offset < 0 || length < 0 || offset > FSize || length > FSize - offset)
      Fail(QStringLiteral("%1 lies outside the file").arg(QLatin1String(what)));
    if (!FDevice.seek(offset)) Fail(QStringLiteral("cannot seek to %1").arg(QLatin1String(what)));
    QByteArray data = FDevice.read(length);
    if (data.size() != length) Fail(QStringLiteral("cannot read %1").arg(QLatin1String(what)));
    return data;
  }

 private:
  QIODevice& FDevice;
  qint64 FSize;
};

struct TSection {
  uint32_t VirtualAddress = 0;
  uint32_t RawSize = 0;
  uint32_t RawOffset = 0;
};

// File offset of [rva, rva + length) when a single section holds all of it in the file.
qint64 RvaToOffset(const std::vector<TSection>& sections, uint32_t rva, uint32_t length,
                   const char* what) {
  for (const TSection& s : sections) {
    if (rva < s.VirtualAddress) continue;
    const uint64_t into = uint64_t(rva) - s.VirtualAddress;
    // The arithmetic is done in 64 bits so that into + length cannot wrap. Only the section's raw
    // (file) size counts. For example, rva 0x2010 in a section at 0x2000 with RawSize 0x200 and
    // length 16 gives into 0x10; 0x20 ≤ 0x200, so the offset is RawOffset + 0x10.
    if (into < s.RawSize && into + length <= s.RawSize) return qint64(s.RawOffset) + qint64(into);
  }
  Fail(QStringLiteral("%1 lies in no section of the file").arg(QLatin1String(what)));
}

struct TDirEntry {
  uint32_t Name = 0;
  uint32_t Offset = 0;
  // The high bit of the name marks a string name rather than a numeric id, and the high bit of the
  // offset marks a subdirectory rather than a data entry.
  bool IsNamed() const { return Name & 0x80000000u; }
  bool IsDirectory() const { return Offset & 0x80000000u; }
  qint64 Target() const { return Offset & 0x7FFFFFFFu; }
};

// The entries of one resource directory at a file offset.
std::vector<TDirEntry> ReadDirectory(TPeFile& file, qint64 at) {
  const QByteArray head = file.ReadAt(at, 16, "resource directory");
  // The header holds the counts of named and of id entries at bytes 12 and 14; the 8-byte entries
  // follow the 16-byte header.
  const int count = int(U16(head, 12)) + int(U16(head, 14));
  if (count == 0 || count > kMaxDirectoryEntries) Fail(QStringLiteral("empty resource directory"));
  const QByteArray raw = file.ReadAt(at + 16, qint64(count) * 8, "resource directory entries");
  std::vector<TDirEntry> entries(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) entries[size_t(i)] = {U32(raw, i * 8), U32(raw, i * 8 + 4)};
  return entries;
}

// The raw bytes of the first version resource of the image.
QByteArray ReadVersionResource(TPeFile& file) {
  const QByteArray dos = file.ReadAt(0, 64, "DOS header");
  // ReadAt has already guaranteed 64 bytes, so indexing the first two is in range.
  if (dos[0] != 'M' || dos[1] != 'Z') Fail(QStringLiteral("not a Windows executable"));
  // The offset of the PE header is stored at 0x3C of the DOS header.
  const qint64 peAt = U32(dos, 0x3C);
  const QByteArray coff = file.ReadAt(peAt, 24, "PE header");
  if (!coff.startsWith(QByteArray("PE\0\0", 4))) Fail(QStringLiteral("no PE signature"));
  // After the 4-byte signature, the number of sections is at byte 6 and the optional header's size
  // at byte 20.
  const int sectionCount = U16(coff, 6);
  const int optionalSize = U16(coff, 20);
  if (sectionCount == 0 || sectionCount > kMaxSections)
    Fail(QStringLiteral("implausible number of sections"));
  if (optionalSize > kMaxOptionalHeader) Fail(QStringLiteral("implausible optional header"));
  const QByteArray optional = file.ReadAt(peAt + 24, optionalSize, "optional header");
  const uint16_t magic = U16(optional, 0);
  int dirCountAt = 0;
  // Magic 0x10B is PE32 and 0x20B is PE32+; the count of data directories sits at 92 or 108. The
  // 8-byte directory entries follow that count, and the resource directory is entry 2, hence the
  // check for at least 3 entries and the read at dirCountAt + 4 + 16. An optional header too short
  // for these offsets fails in U32.
  if (magic == 0x10B)
    dirCountAt = 92;
  else if (magic == 0x20B)
    dirCountAt = 108;
  else
    Fail(QStringLiteral("unknown optional header kind"));
  if (U32(optional, dirCountAt) < 3) Fail(QStringLiteral("no resource directory"));
  const uint32_t resourceRva = U32(optional, dirCountAt + 4 + 2 * 8);
  if (resourceRva == 0) Fail(QStringLiteral("no resource directory"));

  // The section table follows the optional header in 40-byte rows, with the virtual address at 12,
  // the raw size at 16 and the raw offset at 20.
  const QByteArray table =
      file.ReadAt(peAt + 24 + optionalSize, qint64(sectionCount) * 40, "section table");
  std::vector<TSection> sections(static_cast<size_t>(sectionCount));
  for (int i = 0; i < sectionCount; ++i)
    sections[size_t(i)] = {U32(table, i * 40 + 12), U32(table, i * 40 + 16),
                           U32(table, i * 40 + 20)};
  const qint64 root = RvaToOffset(sections, resourceRva, 16, "resource directory");

  // Type 16 (version), then the first name and the first language below it.
  std::optional<TDirEntry> type;
  // There is no break, so when several id entries are 16, the last one is used.
  for (const TDirEntry& e : ReadDirectory(file, root))
    if (!e.IsNamed() && e.Name == kRtVersion) type = e;
  if (!type || !type->IsDirectory()) Fail(QStringLiteral("no version resource"));
  // Directory targets are offsets from the resource root, not addresses. front() is safe because
  // ReadDirectory fails on an empty directory.
  const TDirEntry name = ReadDirectory(file, root + type->Target()).front();
  if (!name.IsDirectory()) Fail(QStringLiteral("damaged resource directory"));
  const TDirEntry language = ReadDirectory(file, root + name.Target()).front();
  if (language.IsDirectory()) Fail(QStringLiteral("damaged resource directory"));
  // The data entry holds an image address (at 0) and a size (at 4); the address is relative to the
  // image, not to the root, so it is mapped through the sections again.
  const QByteArray data = file.ReadAt(root + language.Target(), 16, "resource data entry");
  const uint32_t dataRva = U32(data, 0);
  // A larger claimed size is cut to 64 KiB, so at most that much is read.
  const uint32_t dataSize = uint32_t(qMin<qint64>(U32(data, 4), kMaxVersionResource));
  // Six bytes is the smallest block: the three 16-bit header fields.
  if (dataSize < 6) Fail(QStringLiteral("version resource too small"));
  return file.ReadAt(RvaToOffset(sections, dataRva, dataSize, "version resource"), dataSize,
                     "version resource");
}

// One block of the version resource tree: length, value length, type, key, value, children.
struct TBlock {
  qint64 End = 0;
  QString Key;
  qint64 ValueAt = 0;
  qint64 ValueEnd = 0;
  qint64 ChildrenAt = 0;
};

qint64 Align4(qint64 v) {
  return (v + 3) & ~qint64(3);
}

// A block is three 16-bit fields (length, value length, type), a NUL-terminated UTF-16 key,
// padding to 4 bytes, the value, and more padding before its children. limit is the parent's end,
// so no child can reach past its parent.
TBlock ParseBlock(const QByteArray& res, qint64 at, qint64 limit) {
  if (at + 6 > limit) Fail(QStringLiteral("truncated version block"));
  const uint16_t length = U16(res, at);
  const uint16_t valueLength = U16(res, at + 2);
  const uint16_t type = U16(res, at + 4);
  if (length < 6 || at + length > limit) Fail(QStringLiteral("damaged version block length"));
  TBlock block;
  block.End = at + length;
  qint64 p = at + 6;
  for (;; p += 2) {
    if (p + 2 > block.End) Fail(QStringLiteral("unterminated version block key"));
    const char16_t c = U16(res, p);
    if (c == 0) break;
    block.Key.append(QChar(c));
  }
  // p stops on the key's terminator. For the root key VS_VERSION_INFO (15 characters) at offset 0,
  // p is 6 + 30 = 36, and Align4(38) gives 40.
  block.ValueAt = qMin(Align4(p + 2), block.End);
  // Text values count characters, binary values bytes; a text length that overshoots the block
  // (some resource compilers miscount) is cut at the block end, a binary one is an error.
  const qint64 valueBytes = type == 1 ? qint64(valueLength) * 2 : qint64(valueLength);
  if (block.ValueAt + valueBytes > block.End) {
    if (type != 1) Fail(QStringLiteral("version block value overruns its block"));
    block.ValueEnd = block.End;
  } else {
    block.ValueEnd = block.ValueAt + valueBytes;
  }
  // Clamping to End keeps ChildrenAt ≤ End, so the loop in Children stops.
  block.ChildrenAt = qMin(Align4(block.ValueEnd), block.End);
  return block;
}

std::vector<TBlock> Children(const QByteArray& res, const TBlock& parent) {
  std::vector<TBlock> children;
  // Fewer than 6 bytes left is padding. ParseBlock rejects lengths under 6, so p grows each round
  // and the loop ends.
  for (qint64 p = parent.ChildrenAt; p + 6 <= parent.End;) {
    children.push_back(ParseBlock(res, p, parent.End));
    p = Align4(children.back().End);
  }
  return children;
}

// The read runs to the block end and stops at the first NUL, so a value length cut off by
// ParseBlock does not change the text.
QString TextValue(const QByteArray& res, const TBlock& block) {
  QString text;
  for (qint64 p = block.ValueAt; p + 2 <= block.End; p += 2) {
    const char16_t c = U16(res, p);
    if (c == 0) break;
    text.append(QChar(c));
  }
  return text;
}

TPeVersionInfo ParseVersionResource(const QByteArray& res) {
  const TBlock root = ParseBlock(res, 0, res.size());
  if (root.Key != QLatin1String("VS_VERSION_INFO")) Fail(QStringLiteral("not a version resource"));
  const std::vector<TBlock> top = Children(res, root);

  // Translation holds pairs of 16-bit language and code page, and only the first pair is used.
  // Language 0x0409 with code page 0x04B0 gives the key "040904b0", and it is compared without
  // regard to case, so a table named "040904B0" matches too.
  std::optional<QString> tableKey;
  for (const TBlock& var : top) {
    if (var.Key != QLatin1String("VarFileInfo")) continue;
    for (const TBlock& t : Children(res, var)) {
      if (t.Key != QLatin1String("Translation") || t.ValueEnd - t.ValueAt < 4) continue;
      const uint16_t lang = U16(res, t.ValueAt);
      const uint16_t codePage = U16(res, t.ValueAt + 2);
      tableKey = QStringLiteral("%1%2")
                     .arg(lang, 4, 16, QLatin1Char('0'))
                     .arg(codePage, 4, 16, QLatin1Char('0'));
      break;
    }
    if (tableKey) break;
  }
  if (!tableKey) Fail(QStringLiteral("no translation listed"));

  for (const TBlock& sfi : top) {
    if (sfi.Key != QLatin1String("StringFileInfo")) continue;
    for (const TBlock& table : Children(res, sfi)) {
      if (table.Key.compare(*tableKey, Qt::CaseInsensitive) != 0) continue;
      TPeVersionInfo info;
      for (const TBlock& s : Children(res, table)) {
        if (s.Key.compare(QLatin1String("ProductName"), Qt::CaseInsensitive) == 0)
          info.ProductName = TextValue(res, s);
        else if (s.Key.compare(QLatin1String("FileVersion"), Qt::CaseInsensitive) == 0)
          info.FileVersion = TextValue(res, s);
      }
      // The first matching table is returned even when it lacks one of the keys; that field stays
      // empty.
      return info;
    }
  }
  Fail(QStringLiteral("no string table for translation %1").arg(*tableKey));
}

}  // namespace

bool ReadPeVersionInfo(QIODevice& device, TPeVersionInfo* info, QString* error) {
  try {
    // Random access is needed because every ReadAt seeks.
    if (!device.isOpen() || device.isSequential())
      Fail(QStringLiteral("not a readable random-access file"));
    TPeFile file(device);
    const TPeVersionInfo read = ParseVersionResource(ReadVersionResource(file));
    if (info) *info = read;
    if (error) error->clear();
    return true;
  } catch (const TPeFormatError& e) {
    // On failure the output is reset, so a caller never sees fields from a partial read.
    if (info) *info = {};
    if (error) *error = e.Reason;
    return false;
  }
}

bool ReadPeVersionInfo(const QString& fileName, TPeVersionInfo* info, QString* error) {
  // The QFile closes when it goes out of scope, on both the success and the failure path.
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (info) *info = {};
    if (error) *error = QStringLiteral("cannot open %1: %2").arg(fileName, file.errorString());
    return false;
  }
  return ReadPeVersionInfo(file, info, error);
}

}  // namespace marlo::platform
