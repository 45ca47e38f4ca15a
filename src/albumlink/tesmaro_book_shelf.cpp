/*
 * Reads the older edition's bookshelves and albums from disk and turns them into album lookups and
 * TKoujiItem records. A bookshelf is a subfolder of the data folder: TTesmaroBookShelf reads its
 * BKSPROF.DAT for a name and an optional data directory, then that directory's KOUJI.XML, and
 * treats the data directory's subfolders as albums. TTesmaroAlbum reads an album's binary header
 * for its name and modification time and kphotoInf.ini for its levels, which the Find functions
 * match on. Folders are always visited in CompareFileNames order.
 */
#include "albumlink/tesmaro_book_shelf.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "albumlink/kijun_names.h"
#include "albumlink/tesmaro_text_file.h"
#include "core/ansi.h"
#include "core/file_functions.h"
#include "platform/exception.h"

namespace marlo::albumlink {

namespace {

const char* const kNewAlbumName = "新しいアルバム";
const char* const kTrashAlbumName = "削除した画像";
// The header as read here: a 5-byte signature at the start, then the album name from byte 12, at
// most 1025 bytes of it.
constexpr qint64 kHeaderNameOffset = 12;
constexpr qint64 kHeaderNameBytes = 1025;

// Full-width forms of U+FF61..U+FF9F.
const char16_t kHalfKana[] =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホ"
    u"マミムメモ"
    u"ヤユヨラリルレロワン゛゜";

// Kana whose voiced form is the next code point; ッ lies within カ..ト but has no voiced form, and ウ
// is voiced to ヴ separately.
bool CanBeVoiced(char16_t c) {
  return (c >= u'カ' && c <= u'ト' && c != u'ッ') || (c >= u'ハ' && c <= u'ホ') || c == u'ウ';
}

QString JoinLines(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

// Includes hidden folders, sorts the names with CompareFileNames and returns full paths.
QStringList SubFolders(const QString& folder) {
  QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return core::CompareFileNames(a, b) < 0; });
  for (QString& name : names) name = folder + QLatin1Char('/') + name;
  return names;
}

}  // namespace

QString TTesmaroAlbum::ToFullWidth(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // Space becomes U+3000 and ASCII 0x21..0x7E moves to U+FF01..U+FF5E, e.g. 'A' (0x41) becomes
    // U+FF21.
    if (c == u' ') {
      out += QChar(u'\u3000');
    } else if (c >= 0x21 && c <= 0x7E) {
      out += QChar(static_cast<char16_t>(c - 0x21 + 0xFF01));
    } else if (c >= 0xFF61 && c <= 0xFF9F) {
      char16_t full = kHalfKana[c - 0xFF61];
      const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
      // A following voicing mark is merged and skipped: ｶﾞ becomes ガ (カ + 1), ｳﾞ becomes ヴ, ﾊﾟ
      // becomes パ (ハ + 2); a mark the kana cannot take is converted alone on the next pass.
      if (next == 0xFF9E && CanBeVoiced(full)) {
        full = full == u'ウ' ? u'ヴ' : static_cast<char16_t>(full + 1);
        ++i;
      } else if (next == 0xFF9F && full >= u'ハ' && full <= u'ホ') {
        full = static_cast<char16_t>(full + 2);
        ++i;
      }
      out += QChar(full);
    } else {
      out += QChar(c);
    }
  }
  return out;
}

bool TTesmaroAlbum::SameAlbumName(const QString& a, const QString& b) {
  // Both names are widened first, so "ABC" matches "ＡＢＣ" and ｶﾞ matches ガ.
  return QString::localeAwareCompare(ToFullWidth(a), ToFullWidth(b)) == 0;
}

void TTesmaroAlbum::LoadAlbumData(const QString& albumFolder) {
  // Every field is reset, so a reused object keeps nothing of a previous album.
  FolderPath = core::StripTrailingDelimiters(albumFolder);
  Unicode = false;
  AlbumName.clear();
  LastModified = 0;
  KaisouLines.clear();

  const QString header = FolderPath + QStringLiteral("/MMalbum");
  if (QFileInfo(header).isFile()) {
    try {
      // A missing header or unreadable date leaves LastModified 0, which also skips reading the
      // name, so such an album's name stays empty.
      LastModified = core::GetFileUpdateDateTime(header);
    } catch (const ENorkaException&) {
      LastModified = 0;
    }
  }
  if (LastModified > 0) {
    QFile file(header);
    if (file.open(QIODevice::ReadOnly)) {
      // A case-insensitive match of the first five bytes makes the name UTF-16; anything else is
      // read in the narrow encoding.
      Unicode = file.read(5).compare("MMabm", Qt::CaseInsensitive) == 0;
      if (file.size() > kHeaderNameOffset && file.seek(kHeaderNameOffset)) {
        const QByteArray bytes = file.read(kHeaderNameBytes);
        if (Unicode) {
          // Little-endian 16-bit units up to the first zero unit; an odd last byte is ignored.
          for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            const auto unit = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                                    (static_cast<uint8_t>(bytes[i + 1]) << 8));
            if (unit == 0) break;
            AlbumName += QChar(unit);
          }
        } else {
          const qsizetype zero = bytes.indexOf('\0');
          AlbumName = core::AnsiToString(zero < 0 ? bytes : bytes.left(zero));
        }
      }
    }
    if (AlbumName.isEmpty()) AlbumName = QString::fromUtf8(kNewAlbumName);
  }

  QStringList lines;
  // Levels are read only when the file has an exact "[ALBUMXML]" line.
  if (ReadTextLines(FolderPath + QStringLiteral("/kphotoInf.ini"), &lines) &&
      lines.contains(QStringLiteral("[ALBUMXML]"))) {
    // "0" to "4" always; deeper levels when every level above them is there, as a
    // registration writes them (it must find its album again by all of its levels).
    const auto hasKey = [&lines](const QString& key) {
      for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Compares the text before the first "=" with the key ignoring case, without trimming.
        if (equals >= 0 && QStringView(line).left(equals).compare(key, Qt::CaseInsensitive) == 0)
          return true;
      }
      return false;
    };
    constexpr int kMaxLevels = 256;
    bool unbroken = true;
    for (int level = 0; level < kMaxLevels; ++level) {
      const QString key = QString::number(level);
      const bool present = hasKey(key);
      // With keys 0, 1, 3, 5 and 6 present, levels 0 to 4 are looked up, unbroken turns false at
      // level 2, and the loop stops at level 5.
      if (level >= 5 && !(unbroken && present)) break;
      unbroken = unbroken && present;
      const QString value = FindLineValue(lines, key);
      if (!value.isEmpty()) KaisouLines.append(value);
    }
  }
}

bool TTesmaroAlbum::IsSameKaisou(const QStringList* lines) const {
  // A null pointer counts as an empty list; each line ends in CRLF, so two empty lists both give
  // an empty string.
  const QString given = lines ? JoinLines(*lines) : QString();
  return QString::localeAwareCompare(JoinLines(KaisouLines), given) == 0;
}

bool TTesmaroAlbum::IsTrash() const {
  return AlbumName == QString::fromUtf8(kTrashAlbumName);
}

TTesmaroBookShelf::TTesmaroBookShelf(const QString& folder)
    : DataFolderPath(core::StripTrailingDelimiters(folder)),
      DataFolderNum(FolderNumber(folder)),
      FFolder(core::StripTrailingDelimiters(folder)) {}

int32_t TTesmaroBookShelf::FolderNumber(const QString& folder) {
  const QString name = QFileInfo(core::StripTrailingDelimiters(folder)).fileName();
  bool ok = false;
  // The number after the first four characters of the folder name: "abcd0012" gives 12; a shorter
  // or non-numeric name gives 0.
  const int32_t number = name.mid(4).toInt(&ok);
  return ok ? number : 0;
}

double TTesmaroBookShelf::KoujiDate(const QString& value) {
  // Expects eight digits as year, month and day; a wrong length, non-digits or an impossible date
  // give 0, which callers read as no date.
  if (value.size() != 8) return 0;
  bool okYear = false, okMonth = false, okDay = false;
  const int year = value.left(4).toInt(&okYear);
  const int month = value.mid(4, 2).toInt(&okMonth);
  const int day = value.mid(6, 2).toInt(&okDay);
  const QDate date(year, month, day);
  if (!okYear || !okMonth || !okDay || !date.isValid() || year < 1) return 0;
  return static_cast<double>(QDate(1899, 12, 30).daysTo(date));
}

QString TTesmaroBookShelf::TagValue(const QString& text, const QString& tag) {
  const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
  const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
  const qsizetype start = text.indexOf(open);
  const qsizetype end = text.indexOf(close);
  // Uses the first opening and the first closing tag: "<a>x</a>" with tag a has start 0, content
  // from 3 and end 4, so "x".
  if (start < 0 || end < 0 || start + open.size() > end) return QString();
  return text.mid(start + open.size(), end - start - open.size());
}

void TTesmaroBookShelf::LoadData() {
  QStringList lines;
  if (ReadTextLines(FFolder + QStringLiteral("/BKSPROF.DAT"), &lines)) {
    BookShelfName = FindLineValue(lines, QStringLiteral("bksname"));
    const QString dataDir = FindLineValue(lines, QStringLiteral("DataDir"));
    // DataDir moves where KOUJI.XML and the album folders are read; the bookshelf folder itself
    // stays FFolder.
    if (!dataDir.isEmpty()) DataFolderPath = core::StripTrailingDelimiters(dataDir);
  }
  lines.clear();
  if (!ReadTextLines(DataFolderPath + QStringLiteral("/KOUJI.XML"), &lines)) return;
  const QString text = lines.join(QStringLiteral("\r\n"));
  const auto value = [&](const char* tag) { return TagValue(text, QString::fromUtf8(tag)); };
  const auto number = [&](const char* tag) {
    bool ok = false;
    const int32_t n = value(tag).trimmed().toInt(&ok);
    return ok ? n : 0;
  };
  KijunNo = number("電子納品基準案");
  Nendo = number("発注年度");
  KoujiNumber = value("工事番号");
  if (KoujiNumber.isEmpty()) KoujiNumber = value("設計書コード");
  StartDT = KoujiDate(value("工期開始日"));
  FinishDT = KoujiDate(value("工期終了日"));
  // The alternative period tags count only when neither of the first two dates was valid.
  if (StartDT == 0 && FinishDT == 0) {
    StartDT = KoujiDate(value("履行期間-着手"));
    FinishDT = KoujiDate(value("履行期間-完了"));
  }
  Hachusha = value("発注者名称");
  if (Hachusha.isEmpty()) Hachusha = value("発注者機関事務所名");
  // The last fallback joins the three classification parts with spaces and trims the ends.
  if (Hachusha.isEmpty())
    Hachusha = (value("発注者-大分類") + QLatin1Char(' ') + value("発注者-中分類") +
                QLatin1Char(' ') + value("発注者-小分類"))
                   .trimmed();
}

QStringList TTesmaroBookShelf::AlbumFolders() const {
  if (!QFileInfo(DataFolderPath).isDir()) return {};
  return SubFolders(DataFolderPath);
}

void TTesmaroBookShelf::LoadAlbums() {
  Items.clear();
  // Replaces Items with one newly loaded album for each subfolder of DataFolderPath.
  for (const QString& folder : AlbumFolders()) {
    auto album = std::make_unique<TTesmaroAlbum>();
    album->LoadAlbumData(folder);
    Items.push_back(std::move(album));
  }
}

QString TTesmaroBookShelf::FindAlbumPath(const std::optional<QString>& albumName,
                                         const QStringList& lines) const {
  for (const QString& folder : AlbumFolders()) {
    TTesmaroAlbum album;
    album.LoadAlbumData(folder);
    // An absent albumName matches any album; a given one must be equal after widening.
    if (albumName && !TTesmaroAlbum::SameAlbumName(album.AlbumName, *albumName)) continue;
    if (album.IsSameKaisou(&lines)) return folder;
  }
  return QString();
}

QString TTesmaroBookShelf::FindLastAlbumPath(const std::optional<QString>& albumName,
                                             const QStringList& lines) const {
  QString found;
  double newest = 0;
  for (const QString& folder : AlbumFolders()) {
    TTesmaroAlbum album;
    album.LoadAlbumData(folder);
    if (albumName && !TTesmaroAlbum::SameAlbumName(album.AlbumName, *albumName)) continue;
    if (!album.IsSameKaisou(&lines)) continue;
    // Keeps the newest LastModified; a tie keeps the earlier folder, and the first match is taken
    // even with LastModified 0.
    if (found.isEmpty() || album.LastModified > newest) {
      found = folder;
      newest = album.LastModified;
    }
  }
  return found;
}

QString TTesmaroBookShelf::KijunName() const {
  return NumberToKijunName(KijunNo);
}

std::vector<std::unique_ptr<TTesmaroBookShelf>> ListupClassicBookShelves(
    const QString& dataFolder, const TBookShelfMatch& match) {
  std::vector<std::unique_ptr<TTesmaroBookShelf>> result;
  if (dataFolder.isEmpty() || !QFileInfo(dataFolder).isDir()) return result;
  for (const QString& folder : SubFolders(core::StripTrailingDelimiters(dataFolder))) {
    auto shelf = std::make_unique<TTesmaroBookShelf>(folder);
    try {
      shelf->LoadData();
    } catch (const std::exception& e) {
      qDebug().noquote() << QStringLiteral("load BookShelf data failed. (%1 : %2)")
                                .arg(QString::fromUtf8(e.what()), folder);
      continue;
    }
    if (!match || match(*shelf)) result.push_back(std::move(shelf));
  }
  return result;
}

QString FindTrashAlbumPath(const QString& bookShelfFolder) {
  if (!QFileInfo(bookShelfFolder).isDir()) return QString();
  for (const QString& folder : SubFolders(core::StripTrailingDelimiters(bookShelfFolder))) {
    TTesmaroAlbum album;
    album.LoadAlbumData(folder);
    // Compares exactly with the trash album name, without widening.
    if (album.IsTrash()) return folder;
  }
  return QString();
}

std::vector<std::unique_ptr<TKoujiItem>> ClassicKoujiItems(const QString& dataFolder) {
  auto shelves = ListupClassicBookShelves(dataFolder);
  // stable_sort keeps CompareFileNames order among shelves with equal numbers, including every
  // shelf numbered 0.
  std::stable_sort(shelves.begin(), shelves.end(), [](const auto& a, const auto& b) {
    return a->DataFolderNum < b->DataFolderNum;
  });
  std::vector<std::unique_ptr<TKoujiItem>> items;
  for (const auto& shelf : shelves) {
    // A shelf without a name in its profile produces no item.
    if (shelf->BookShelfName.isEmpty()) continue;
    auto item = std::make_unique<TKoujiItem>();
    item->Source = 0;
    item->KoujiId = 0;
    item->KoujiName = shelf->BookShelfName;
    item->Nendo = shelf->Nendo;
    item->Number = shelf->KoujiNumber;
    item->Order = shelf->Hachusha;
    item->StartDate = shelf->StartDT;
    item->EndDate = shelf->FinishDT;
    item->KijunNo = shelf->KijunNo;
    item->KijunName = shelf->KijunName();
    item->DataDir = shelf->DataFolderPath;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace marlo::albumlink
