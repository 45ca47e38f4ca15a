/*
 * Reads and writes the ".fd" folder-structure file laid out in the header. A read goes through
 * ReadHeader (magic, version, the two stored section lengths and the title) and then ReadSection
 * once per section at consecutive offsets after the header. ReadSection deciphers the section and
 * splits it into lines with TextToLines. A write enciphers each stream with EncipherSection,
 * builds the zeroed header around the stored lengths, time and title, and hands the whole buffer
 * to WriteFileChecked in one call. IsFolderDataFile and ReadFolderDataTitle only run the header
 * check; ListupFolderDataItems uses both to list the masters of a folder.
 */
#include "projects/folder_data_file.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

#include "core/ansi.h"
#include "core/errors.h"
#include "core/file_access.h"
#include "core/file_functions.h"
#include "platform/checked_file_write.h"
#include "projects/blow_fish.h"
#include "projects/crypt.h"
#include "projects/fd_cipher_settings.h"
#include "projects/folder_lines.h"

namespace marlo::projects {

namespace {

// Little-endian: the byte at p[0] is the low byte, so bytes BC BC give 0xBCBC.
uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Builds the value from the last byte down, so p[7] ends up as the high byte; the bits are then
// taken as signed.
int64_t Get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int64_t>(v);
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Only what the readers use; the creation time and reserved bytes are not kept.
struct THeader {
  int64_t Length1 = 0;
  int64_t Length2 = 0;
  QString Title;
};

// Reads and checks the header; false for a file that is too short or foreign.
bool ReadHeader(core::TStream& file, THeader& header) {
  // The header is read whole into a fixed buffer; the size check below keeps a short file from
  // being read past its end.
  uint8_t raw[kFolderDataHeaderSize];
  if (file.Size() < kFolderDataHeaderSize) return false;
  file.SetPosition(0);
  if (file.Read(raw, kFolderDataHeaderSize) != kFolderDataHeaderSize) return false;
  if (Get16(raw) != kFolderDataMagic || Get16(raw + 2) != kFolderDataVersion) return false;
  header.Length1 = Get64(raw + 8);
  header.Length2 = Get64(raw + 16);
  // The length byte is capped at 128, so the title never runs past byte 161 even when the stored
  // length byte is larger.
  const int titleLength = std::min<int>(raw[32], kFolderDataTitleMax);
  header.Title =
      core::AnsiToString(QByteArray(reinterpret_cast<const char*>(raw + 33), titleLength));
  return true;
}

// The title's narrow bytes, cut to 128 bytes without splitting a character.
QByteArray TitleBytes(const QString& title) {
  QByteArray bytes = core::StringToAnsi(title);
  if (bytes.size() <= kFolderDataTitleMax) return bytes;
  // bytes[cut] is the first byte that would be dropped; when it is a continuation byte, the
  // character it belongs to started earlier and is dropped whole. For example, a three-byte
  // character at 127..129 moves cut back to 127, giving 127 bytes.
  qsizetype cut = kFolderDataTitleMax;
  // Step back over UTF-8 continuation bytes to the start of the character that does not fit.
  while (cut > 0 && (static_cast<uint8_t>(bytes[cut]) & 0xC0) == 0x80) --cut;
  return bytes.left(cut);
}

TCryptCBC MakeCrypt(const QByteArray& key, const QByteArray& iv) {
  // The cipher object is created here for the CBC wrapper to use; reading and writing build it the
  // same way, so both sides use the same padding and mode.
  return TCryptCBC(key, new TBlowFish, reinterpret_cast<const uint8_t*>(iv.constData()),
                   static_cast<int>(iv.size()), TCryptPadding::cpCount, true);
}

// Enciphers the whole stream into memory; empty for a missing or empty stream.
QByteArray EncipherSection(core::TStream* source, const QByteArray& key, const QByteArray& iv) {
  // An absent section is stored with length 0, which the reader treats as absent.
  if (source == nullptr || source->Size() <= 0) return QByteArray();
  core::TMemoryStream out;
  TCryptCBC crypt = MakeCrypt(key, iv);
  crypt.EncryptStream(*source, out);
  return out.Data();
}

// Reads one stored section at offset and deciphers it into lines. A section that is cut short is
// skipped (false with empty lines, no error); one that does not decipher raises ECryptError.
void ReadSection(core::TStream& file, int64_t offset, int64_t length, const QByteArray& key,
                 const QByteArray& iv, QStringList& lines) {
  // Cleared first, so every early return below leaves the list empty rather than holding old
  // lines.
  lines.clear();
  if (length <= 0) return;
  const int64_t size = file.Size();
  // Written as length > size - offset so that a huge length cannot overflow offset + length.
  // Example: size 200, offset 168, length 40 gives 40 > 32, so the section is skipped.
  if (offset > size || length > size - offset || length > kFolderDataSectionMax) return;
  QByteArray stored(static_cast<qsizetype>(length), Qt::Uninitialized);
  file.SetPosition(offset);
  // A short read skips the section quietly, like one cut short on disk.
  if (file.Read(stored.data(), length) != length) return;
  core::TMemoryStream source(std::move(stored));
  core::TMemoryStream plain;
  TCryptCBC crypt = MakeCrypt(key, iv);
  crypt.DecryptStream(source, plain);
  lines = TextToLines(plain.Data());
}

}  // namespace

// Any stream error counts as not a folder-data file.
bool IsFolderDataFile(const QString& path) {
  try {
    if (!core::IsRegularFile(path)) return false;
    core::TFileStream file(path, core::fmOpenRead | core::fmShareDenyWrite);
    THeader header;
    return ReadHeader(file, header);
  } catch (const std::exception&) {
    return false;
  }
}

QString ReadFolderDataTitle(const QString& path) {
  try {
    if (!core::IsRegularFile(path)) return QString();
    core::TFileStream file(path, core::fmOpenRead | core::fmShareDenyWrite);
    THeader header;
    return ReadHeader(file, header) ? header.Title : QString();
  } catch (const std::exception&) {
    return QString();
  }
}

// Uses the program's own key and IV.
void ReadFolderDataFile(const QString& path, QStringList* lines1, QStringList* lines2,
                        QString* title) {
  ReadFolderDataFileWith(path, FolderDataKey(), FolderDataIV(), lines1, lines2, title);
}

void ReadFolderDataFileWith(const QString& path, const QByteArray& key, const QByteArray& iv,
                            QStringList* lines1, QStringList* lines2, QString* title) {
  // Missing output lists or a missing file leave the caller's lists and title untouched; the lists
  // are cleared only from here on.
  if (lines1 == nullptr || lines2 == nullptr) return;
  if (!core::IsRegularFile(path)) return;
  lines1->clear();
  lines2->clear();
  if (title != nullptr) title->clear();
  try {
    core::TFileStream file(path, core::fmOpenRead | core::fmShareDenyWrite);
    THeader header;
    if (!ReadHeader(file, header)) return;
    // The title is set before the lengths are checked, so a file with bad lengths still yields its
    // title.
    if (title != nullptr) *title = header.Title;
    if (header.Length1 < 0 || header.Length2 < 0) return;
    ReadSection(file, kFolderDataHeaderSize, header.Length1, key, iv, *lines1);
    // A hostile first length must not overflow the second section's offset.
    if (header.Length1 <= INT64_MAX - kFolderDataHeaderSize)
      ReadSection(file, kFolderDataHeaderSize + header.Length1, header.Length2, key, iv, *lines2);
  } catch (const std::exception&) {
    // A failure, such as a section that does not decipher, empties both lists but leaves the title
    // already read.
    lines1->clear();
    lines2->clear();
  }
}

void WriteFolderDataFile(core::TStream* section1, core::TStream* section2, const QString& path,
                         const QByteArray& key, const QString& title) {
  try {
    // Both sections are enciphered with the same IV, which the reader also uses for both.
    const QByteArray iv = FolderDataIV();
    const QByteArray stored1 = EncipherSection(section1, key, iv);
    const QByteArray stored2 = EncipherSection(section2, key, iv);

    // Zero-initialised, so the reserved bytes at 4 and from 161 on are written as zeros.
    uint8_t header[kFolderDataHeaderSize] = {};
    Put16(header, kFolderDataMagic);
    Put16(header + 2, kFolderDataVersion);
    Put64(header + 8, static_cast<uint64_t>(stored1.size()));
    Put64(header + 16, static_cast<uint64_t>(stored2.size()));
    // The time is stored as the raw bits of the double, written little-endian like the lengths.
    const double now = core::QDateTimeToDateTime(QDateTime::currentDateTime());
    uint64_t nowBits = 0;
    std::memcpy(&nowBits, &now, sizeof(now));
    Put64(header + 24, nowBits);
    const QByteArray titleBytes = TitleBytes(title);
    // TitleBytes never returns more than 128 bytes, so the length fits the byte.
    header[32] = static_cast<uint8_t>(titleBytes.size());
    std::memcpy(header + 33, titleBytes.constData(), static_cast<size_t>(titleBytes.size()));

    QByteArray bytes(reinterpret_cast<const char*>(header), kFolderDataHeaderSize);
    bytes += stored1;
    bytes += stored2;
    try {
      // The file is written in one call from a buffer holding the header and both sections.
      platform::WriteFileChecked(core::StringToAnsi(path), bytes);
    } catch (const platform::ECheckedWriteError& e) {
      throw EFolderDataSaveError(
          QStringLiteral("Cannot write the file. ( %1 : %2 )").arg(path, e.Message()));
    }
  } catch (const EFolderDataSaveError&) {
    // Passed through unchanged, ahead of the general handler below.
    throw;
  } catch (const ENorkaException& e) {
    throw EFolderDataSaveError(core::FormatRaisedColon(QStringLiteral("WriteFolderDataFile"), e));
  }
}

void WriteFolderDataLines(const QStringList& lines, const QString& path, const QString& title) {
  // Section 2 holds the lines as CR LF text; no section 1 is written.
  core::TMemoryStream section2(LinesToText(lines));
  WriteFolderDataFile(nullptr, &section2, path, FolderDataKey(), title);
}

void ListupFolderDataItems(const QString& folder, uint8_t isUserMaster,
                           std::vector<std::unique_ptr<TFolderDataItem>>& items) {
  std::vector<core::TFolderEntry> entries;
  // A folder that cannot be listed appends nothing.
  if (!core::ListFolder(folder, entries)) return;
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return core::CompareFileNames(a.Name, b.Name) < 0;
  });
  const QString base = core::WithTrailingDelimiter(folder);
  for (const core::TFolderEntry& entry : entries) {
    if (entry.Kind != core::TEntryKind::ekFile) continue;
    // The extension test ignores case; the header check then rejects files that only look like
    // masters.
    if (!entry.Name.endsWith(QStringLiteral(".fd"), Qt::CaseInsensitive)) continue;
    const QString path = base + entry.Name;
    if (!IsFolderDataFile(path)) continue;
    auto item = std::make_unique<TFolderDataItem>();
    item->IsUserMaster = isUserMaster;
    item->FileName = path;
    // The file is opened a second time here to read its title.
    item->Title = ReadFolderDataTitle(path);
    items.push_back(std::move(item));
  }
}

}  // namespace marlo::projects
