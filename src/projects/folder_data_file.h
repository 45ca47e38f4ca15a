#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/stream.h"

namespace marlo::projects {

// The folder-structure file (".fd"): a 168-byte little-endian header and up to two sections of
// CR LF text lines, each enciphered as a whole with Blowfish in CBC mode with count padding.
//
//   0   u16  magic 0xBCBC          24  double creation time (days since 1899-12-30, local)
//   2   u16  version 0xA001        32  title: length byte 0..128, then up to 128 bytes
//   4   4    reserved (zero)      161  7 bytes reserved (zero)
//   8   i64  stored length of section 1 (0 = absent)
//  16   i64  stored length of section 2 (0 = absent)
//  168  section 1, then section 2
//
// Section 2 holds the folder lines (projects/folder_lines.h); files written here have no
// section 1, and readers keep it without using it. Stateless functions; any thread.
inline constexpr uint16_t kFolderDataMagic = 0xBCBC;
inline constexpr uint16_t kFolderDataVersion = 0xA001;
inline constexpr int kFolderDataHeaderSize = 168;
inline constexpr int kFolderDataTitleMax = 128;
// A stored section larger than this is damage: the masters hold a few hundred short lines.
inline constexpr int64_t kFolderDataSectionMax = 64 * 1024 * 1024;

// One master of the set-up wizard's master list (a plain record).
struct TFolderDataItem {
  uint8_t IsUserMaster = 0;  // 1: in the user's master folder (deletable); 0: the program's own
  QString FileName;          // full path of the ".fd" file
  QString Title;             // title from the file's header
};

// True when the file is at least 168 bytes long and its magic and version match.
bool IsFolderDataFile(const QString& path);
// The header's title; empty when the file does not exist or fails the header check.
QString ReadFolderDataTitle(const QString& path);

// Clears both lists and fills them from sections 1 and 2, and sets the title. Nothing happens
// when the file does not exist or a list is missing. A file that fails the header check, or any
// read failure (a cut section is skipped, a section that does not decipher empties both lists),
// leaves the lists empty. Never raises; reads at most the file's own size.
void ReadFolderDataFile(const QString& path, QStringList* lines1, QStringList* lines2,
                        QString* title);
// The same with given key bytes and IV instead of the program's own.
void ReadFolderDataFileWith(const QString& path, const QByteArray& key, const QByteArray& iv,
                            QStringList* lines1, QStringList* lines2, QString* title);

// Creates or replaces the file atomically: enciphers each stream (from its start; a missing or
// empty stream gives no section) with the key text and the program's IV, then writes header
// (creation time now, title cut to 128 bytes at a character boundary) and sections.
// Raises EFolderDataSaveError naming the file when it cannot be written.
void WriteFolderDataFile(core::TStream* section1, core::TStream* section2, const QString& path,
                         const QByteArray& key, const QString& title);
// Convenience for the usual case: no section 1, the lines as section 2, the program's key.
void WriteFolderDataLines(const QStringList& lines, const QString& path, const QString& title);

// Appends an item for each "*.fd" file of folder that passes the header check, in name order.
void ListupFolderDataItems(const QString& folder, uint8_t isUserMaster,
                           std::vector<std::unique_ptr<TFolderDataItem>>& items);

}  // namespace marlo::projects
