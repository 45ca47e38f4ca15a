#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "albumlink/bks_item.h"
#include "albumlink/kouji_item.h"
#include "qorvix.h"

namespace marlo::albumlink {

// What a registration through the bridge came to, from RegistAlbum's result code.
enum class TNovaRegistStatus : uint8_t {
  nrsUnknown = 0,    // a code the bridge does not give
  nrsCompleted = 1,  // photos were sent to the album application
  nrsNothing = 2,    // every photo was already registered, or there were none
  nrsAborted = 3,
  nrsDiskFull = 4,
  nrsFailed = 5,
};

// The program's side of the bridge library: exchange file names, reading the bridge's XML
// answers back into records, and the calls themselves. Stateless apart from the file-name
// counter (under its own lock); every operation may be called from any thread. The listing
// calls and AlbumExists run on the UI thread inside the registration wizard, RegistAlbum on the
// registration worker.
class TTesmaroNovaUtils {
 public:
  // Program start: fixes the file-name pattern from the present time and makes the folder.
  // Called again it does nothing; the other operations call it when nobody did.
  static void Initialize();
  // "Norvale/Marlo/xml" below the user's application data.
  static QString XmlFolder();
  // A name unique in this run: "yymmddhhnnss_<n>.xml" in the xml folder, n = 1, 2, ...
  static QString NextXmlFileName();

  // The album application's constructions as project records of the current edition; false when
  // the bridge wrote nothing (not installed, no constructions, no library).
  static bool ReadKoujiItems(std::vector<std::unique_ptr<TKoujiItem>>& items);
  // The construction's bookracks; false when the bridge wrote nothing.
  static bool ReadBksItems(int32_t koujiId, std::vector<std::unique_ptr<TBksItem>>& items);
  // Whether the bookrack holds the album (classification levels, one per line).
  static bool AlbumExists(int32_t koujiId, const QString& bksName, const QString& albumName,
                          const QStringList& infos);
  // Registers the request file's photos; blocks until the bridge's worker ends. The callback
  // runs on the bridge's worker thread. Returns the result code, QORVIX_REGIST_FAILED when the
  // library cannot be loaded.
  static int32_t RegistAlbum(const QString& xmlPath, TRegistAlbumCounts& counts,
                             TRegistAlbumCallback callback, void* callbackData);
  static void BootTesmKouji(int32_t koujiId);
  static void BootTesmBookShelf(const QString& bksId);

  static TNovaRegistStatus StatusOfResult(int32_t code);
  // The levels with a line break (CR LF) after each.
  static QString JoinKaisou(const QStringList& infos);
  // Readers of the bridge's "KoujiInfo" and "BksInfo" documents; false for a file that cannot be
  // read or is no such document. Records keep their order.
  static bool LoadKoujiInfoXml(const QString& path,
                               std::vector<std::unique_ptr<TKoujiItem>>& items);
  static bool LoadBksInfoXml(const QString& path, std::vector<std::unique_ptr<TBksItem>>& items);
};

}  // namespace marlo::albumlink
