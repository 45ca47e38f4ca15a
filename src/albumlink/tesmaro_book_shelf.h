#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "albumlink/kouji_item.h"

namespace marlo::albumlink {

// One album folder of the older album application: its header "MMalbum" and its
// classification file "kphotoInf.ini". A plain record; one thread at a time.
class TTesmaroAlbum {
 public:
  bool Unicode = false;     // the header is the UTF-16 variant
  QString AlbumName;        // "新しいアルバム" when the header holds no name
  double LastModified = 0;  // last-write time of "MMalbum"; 0 without one
  QStringList KaisouLines;  // the classification levels (five, or as many as were written)
  QString FolderPath;       // the album folder, as loaded

  // Reads the album folder's files; missing or unreadable files leave their fields empty.
  void LoadAlbumData(const QString& albumFolder);
  // The classification lines equal lines (none = no lines), compared as joined text.
  bool IsSameKaisou(const QStringList* lines) const;
  // The album of deleted photos.
  bool IsTrash() const;

  // Album names compare equal when their full-width forms do (so "ｱﾙﾊﾞﾑ1" equals "アルバム１").
  static bool SameAlbumName(const QString& a, const QString& b);
  // ASCII, the space and half-width katakana (with their voiced marks) in full-width form.
  static QString ToFullWidth(const QString& text);
};

// One bookshelf (construction) folder of the older album application: its profile
// "BKSPROF.DAT", its construction description "KOUJI.XML" and its album folders. A plain
// record; one thread at a time.
class TTesmaroBookShelf {
 public:
  explicit TTesmaroBookShelf(const QString& folder);

  QString BookShelfName;
  QString DataFolderPath;  // the bookshelf folder, or "DataDir" of its profile
  int32_t DataFolderNum = 0;
  int32_t KijunNo = 0;
  int32_t Nendo = 0;
  QString KoujiNumber;
  QString Hachusha;
  double StartDT = 0;
  double FinishDT = 0;
  std::vector<std::unique_ptr<TTesmaroAlbum>> Items;

  // Reads the profile and the construction description; every file is optional.
  void LoadData();
  // Fills Items with the album folders of the data folder, in folder order.
  void LoadAlbums();
  // The first album folder whose name matches (when one is given) and whose classification
  // equals lines; empty when none does.
  QString FindAlbumPath(const std::optional<QString>& albumName, const QStringList& lines) const;
  // The newest such album folder (a later match replaces an earlier one only when strictly
  // newer); empty when none.
  QString FindLastAlbumPath(const std::optional<QString>& albumName,
                            const QStringList& lines) const;
  QString KijunName() const;

  // The number in a bookshelf folder's name from its fifth character on; 0 when none.
  static int32_t FolderNumber(const QString& folder);
  // The date of an eight-character "yyyymmdd" value as days since 1899-12-30; 0 otherwise.
  static double KoujiDate(const QString& value);
  // The text between the first "<tag>" and the first "</tag>" after it; empty otherwise.
  static QString TagValue(const QString& text, const QString& tag);

 private:
  // Album folders of the data folder in the order the application's file system lists them
  // (by name, ignoring case).
  QStringList AlbumFolders() const;
  QString FFolder;
};

using TBookShelfMatch = std::function<bool(const TTesmaroBookShelf&)>;

// The bookshelves of an older edition's data folder that match accepts (all without a match);
// a folder that fails to load is skipped with a debugger note.
std::vector<std::unique_ptr<TTesmaroBookShelf>> ListupClassicBookShelves(
    const QString& dataFolder, const TBookShelfMatch& match = {});

// The first album folder of a bookshelf folder that is the album of deleted photos; empty.
QString FindTrashAlbumPath(const QString& bookShelfFolder);

// The older edition's construction list for the registration wizard: the named bookshelves by
// folder number, as project records of the older kind (album application id 0).
std::vector<std::unique_ptr<TKoujiItem>> ClassicKoujiItems(const QString& dataFolder);

}  // namespace marlo::albumlink
