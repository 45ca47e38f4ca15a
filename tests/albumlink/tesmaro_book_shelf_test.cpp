/*
 * Checks the readers and writers for older-edition album data: text files in the encodings they
 * use, album headers and classification lines, name comparison in full-width form, book shelf
 * folders with their profile and construction XML, finding albums on a shelf, and the files
 * written back beside a photo. Most tests build files byte by byte in a temporary folder, load
 * them through the code under test and compare fields. The last test feeds random bytes to check
 * that loading always finishes.
 */
#include "albumlink/tesmaro_book_shelf.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "albumlink/album_test_support.h"
#include "albumlink/classic_album_files.h"
#include "albumlink/tesmaro_text_file.h"
#include "common/raw_tree.h"
#include "common/test_support.h"

namespace marlo::albumlink {
namespace {

using test::MakeClassicAlbum;
using test::Utf16Le;
using test::WriteFile;

TEST(AlbumLinkTextFileTest, ReadsEveryEncodingAndLineEnd) {
  const QString folder = test::MakeTempFolder();
  // Built by hand, high byte first after the FE FF mark, because Utf16Le writes little-endian.
  QByteArray bigEndian("\xFE\xFF", 2);
  for (const QChar c : QStringLiteral("a=1\r\n本=2")) {
    bigEndian.append(char(c.unicode() >> 8));
    bigEndian.append(char(c.unicode() & 0xFF));
  }
  // Each case gives raw contents, whether reading succeeds, and the lines it yields. CR, LF and
  // CRLF each end one line, a blank line stays as an empty entry, and the last line needs no
  // ending. A trailing odd byte after UTF-16 text is dropped. Two bytes, a lone byte-order mark
  // and an empty file are refused.
  const struct {
    const char* What;
    QByteArray Bytes;
    bool Ok;
    QStringList Lines;
  } cases[] = {
      {"narrow", QByteArray("a=1\r\n本=2\r\n"), true, {"a=1", "本=2"}},
      {"utf-16le", Utf16Le(QStringLiteral("a=1\r\n本=2")), true, {"a=1", "本=2"}},
      {"utf-16be", bigEndian, true, {"a=1", "本=2"}},
      {"cr and lf", QByteArray("a\rb\nc\r\n\r\nd"), true, {"a", "b", "c", "", "d"}},
      {"odd utf-16 byte", Utf16Le(QStringLiteral("ab")) + 'x', true, {"ab"}},
      {"two bytes", QByteArray("ab"), false, {}},
      {"mark only", QByteArray("\xFF\xFE", 2), false, {}},
      {"empty", QByteArray(), false, {}},
  };
  for (const auto& c : cases) {
    const QString path = folder + QStringLiteral("/f.txt");
    ASSERT_TRUE(WriteFile(path, c.Bytes));
    QStringList lines;
    EXPECT_EQ(ReadTextLines(path, &lines), c.Ok) << c.What;
    // Lines are compared only on success; what a refused read leaves in lines is not checked.
    if (c.Ok) EXPECT_EQ(lines, c.Lines) << c.What;
  }
  QString error;
  // The existence check comes first, so a missing file reports its path even though no lines list
  // is passed.
  EXPECT_FALSE(ReadTextLines(folder + QStringLiteral("/none"), nullptr, &error));
  EXPECT_EQ(error, folder + QStringLiteral("/none is not exists."));
  // An existing file with no lines list fails with its own message.
  EXPECT_FALSE(ReadTextLines(folder + QStringLiteral("/f.txt"), nullptr, &error));
  EXPECT_EQ(error, QStringLiteral("ALines is nil."));
  // A huge file is refused without being read.
  QFile huge(folder + QStringLiteral("/huge"));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  // resize makes the file ten bytes over the limit without writing data, so only the size check
  // can refuse it.
  ASSERT_TRUE(huge.resize(kMaxTextFileSize + 10));
  huge.close();
  QStringList lines;
  EXPECT_FALSE(ReadTextLines(huge.fileName(), &lines));
  // The key match ignores case, the first matching line wins, and the value is everything after
  // the first '=', so "NAME=a=b" gives "a=b".
  EXPECT_EQ(FindLineValue({"x", "NAME=a=b", "name=c"}, QStringLiteral("name")),
            QStringLiteral("a=b"));
}

TEST(AlbumLinkAlbumTest, ReadsHeaderAndClassification) {
  const QString shelf = test::MakeTempFolder();
  // The header starts with five mark bytes: MMabm in either case means UTF-16 and MMALB means
  // narrow. Seven more bytes follow, and the zero-terminated name starts at byte 12.
  // Classification lines are read from [ALBUMXML], in any case and either encoding, by number from
  // 0, so 5=x past the empty 2= is never taken. Numbered lines without that section give none. An
  // empty name becomes the default album name, and an unterminated one stops at 1025 narrow or 512
  // UTF-16 characters.
  const struct {
    const char* What;
    QByteArray Header;
    QByteArray Ini;
    bool Unicode;
    QString Name;
    QStringList Levels;
  } cases[] = {
      {"unicode, lower-case mark",
       "mmabm" + QByteArray(7, '\0') + Utf16Le("写真A", false),
       "[ALBUMXML]\r\n0=基礎工\r\n2=\r\n1=配筋\r\n5=x\r\n",
       true,
       "写真A",
       {"基礎工", "配筋"}},
      {"narrow",
       "MMALB" + QByteArray(7, '\0') + QByteArray("名前\0rest", 10),
       Utf16Le("[ALBUMXML]\r\n0=基礎工\r\n"),
       false,
       "名前",
       {"基礎工"}},
      {"empty name", "MMabm" + QByteArray(9, '\0'), "0=a\r\n1=b\r\n", true, "新しいアルバム", {}},
      {"header only 12 bytes",
       "MMabm" + QByteArray(7, 'x'),
       "[albumxml]\r\n0=a\r\n",
       true,
       "新しいアルバム",
       {}},
      {"no terminator",
       "MMALB" + QByteArray(7, '\0') + QByteArray(5000, 'n'),
       {},
       false,
       QString(1025, 'n'),
       {}},
      {"unicode without terminator",
       "MMabm" + QByteArray(7, '\0') + QByteArray(5001, 'A'),
       {},
       true,
       QString(512, QChar(0x4141)),
       {}},
  };
  for (const auto& c : cases) {
    const QString folder = shelf + QStringLiteral("/a");
    QDir(folder).removeRecursively();
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/MMalbum"), c.Header));
    if (!c.Ini.isEmpty()) ASSERT_TRUE(WriteFile(folder + QStringLiteral("/kphotoInf.ini"), c.Ini));
    TTesmaroAlbum album;
    album.LoadAlbumData(folder);
    EXPECT_EQ(album.Unicode, c.Unicode) << c.What;
    EXPECT_EQ(album.AlbumName, c.Name) << c.What;
    EXPECT_EQ(album.KaisouLines, c.Levels) << c.What;
    // Every folder here has an MMalbum and gets a positive LastModified; the missing folder below
    // leaves it at 0.
    EXPECT_GT(album.LastModified, 0) << c.What;
    EXPECT_TRUE(album.IsSameKaisou(&c.Levels)) << c.What;
  }
  TTesmaroAlbum none;
  none.LoadAlbumData(shelf + QStringLiteral("/missing"));
  EXPECT_EQ(none.LastModified, 0);
  EXPECT_TRUE(none.AlbumName.isEmpty());
  // With no levels loaded, a null list counts as the same, but a one-entry list does not.
  EXPECT_TRUE(none.IsSameKaisou(nullptr));
  const QStringList one{QStringLiteral("a")};
  EXPECT_FALSE(none.IsSameKaisou(&one));
}

TEST(AlbumLinkAlbumTest, NamesCompareInTheirFullWidthForm) {
  const struct {
    const char* A;
    const char* B;
    bool Same;
  } cases[] = {{"ｱﾙﾊﾞﾑ 1", "アルバム　１", true},
               {"ﾎﾟﾝﾌﾟ", "ポンプ", true},
               {"ｳﾞｨ", "ヴィ", true},
               {"ABC", "ＡＢＣ", true},
               {"ｯﾞ", "ッ゛", true},
               {"ABC", "abc", false},
               {"ﾊﾞ", "ハ", false},
               {"基礎", "基礎工", false}};
  // Half-width katakana, with any following voiced or semi-voiced mark, and ASCII letters, digits
  // and spaces are made full-width before comparing. Case is kept, so ABC and abc differ. A mark
  // with no combined form, as after ッ, stays a separate ゛, and ﾊﾞ does not lose its mark to equal
  // ハ.
  for (const auto& c : cases)
    EXPECT_EQ(TTesmaroAlbum::SameAlbumName(QString::fromUtf8(c.A), QString::fromUtf8(c.B)), c.Same)
        << c.A << " / " << c.B;
}

TEST(AlbumLinkBookShelfTest, FolderNumbersAndDates) {
  const struct {
    const char* Folder;
    int Number;
  } folders[] = {{"/d/BKS_0012", 12}, {"/d/BKS_0012/", 12}, {"/d/BKS", 0},
                 {"/d/abcd", 0},      {"/d/BKS_x1", 0},     {"/d/12345", 5}};
  // The number is read from the folder name after its first four characters, ignoring a trailing
  // '/'. BKS_0012 reads 0012 as 12 and 12345 reads 5; a remainder that is empty or not all digits
  // gives 0.
  for (const auto& c : folders)
    EXPECT_EQ(TTesmaroBookShelf::FolderNumber(QString::fromUtf8(c.Folder)), c.Number) << c.Folder;
  const struct {
    const char* Text;
    double Date;
  } dates[] = {{"20240131", 45322}, {"18991230", 0}, {"20240230", 0}, {"2024013", 0},
               {"202401311", 0},    {"2024ab31", 0}, {"00000101", 0}, {"", 0}};
  // Only exactly eight digits forming a valid calendar date convert. 20240230, seven or nine
  // digits, letters and year 0000 give 0, and 18991230 also yields 0, the same value as a refusal.
  for (const auto& c : dates)
    EXPECT_EQ(TTesmaroBookShelf::KoujiDate(QString::fromUtf8(c.Text)), c.Date) << c.Text;
  const struct {
    const char* Text;
    const char* Value;
  } tags[] = {{"<a>1</a>", "1"}, {"x<a></a>", ""},          {"</a><a>1</a>", ""},
              {"<a>1", ""},      {"<a>1</a><a>2</a>", "1"}, {"<ab>1</ab><a>2</a>", "2"}};
  // The value between the first "<a>" and the first "</a>" is taken. A closing tag before the
  // opening one, or no closing tag, gives an empty value, and "<ab>" does not count as "<a>".
  for (const auto& c : tags)
    EXPECT_EQ(TTesmaroBookShelf::TagValue(QString::fromUtf8(c.Text), QStringLiteral("a")),
              QString::fromUtf8(c.Value))
        << c.Text;
}

TEST(AlbumLinkBookShelfTest, LoadsProfileAndConstruction) {
  const QString data = test::MakeTempFolder();
  const QString moved = test::MakeTempFolder();
  // BKSNAME and DataDir are read despite the section header in this UTF-16 profile. DataDir sends
  // the KOUJI.XML lookup to the moved folder.
  ASSERT_TRUE(
      WriteFile(data + QStringLiteral("/BKS_0003/BKSPROF.DAT"),
                Utf16Le(QStringLiteral("[x]\r\nBKSNAME=橋梁工事\r\nDataDir=%1/\r\n").arg(moved))));
  ASSERT_TRUE(WriteFile(moved + QStringLiteral("/KOUJI.XML"),
                        "<?xml?>\n<工事>\n<電子納品基準案>26</電子納品基準案>\n"
                        "<発注年度>2024</発注年度><工事番号></工事番号>\n"
                        "<設計書コード>K-1</設計書コード><工期開始日></工期開始日>\n"
                        "<履行期間-着手>20240401</履行期間-着手><履行期間-完了>20250331"
                        "</履行期間-完了>\n<発注者-大分類>国</発注者-大分類>"
                        "<発注者-小分類>事務所</発注者-小分類></工事>\n"));
  // A narrow profile with a lower-case key and no DataDir, so its KOUJI.XML is read from the shelf
  // folder itself.
  ASSERT_TRUE(WriteFile(data + QStringLiteral("/BKS_0001/BKSPROF.DAT"), "bksname=一番\r\n"));
  ASSERT_TRUE(
      WriteFile(data + QStringLiteral("/BKS_0001/KOUJI.XML"),
                "<発注者名称>県</発注者名称><工期開始日>20230101</工期開始日>"
                "<履行期間-着手>20240401</履行期間-着手><電子納品基準案>x</電子納品基準案>"));
  ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/BKS_0002")));  // no name: not listed

  TTesmaroBookShelf shelf(data + QStringLiteral("/BKS_0003/"));
  shelf.LoadData();
  EXPECT_EQ(shelf.BookShelfName, QStringLiteral("橋梁工事"));
  // The trailing '/' of DataDir is dropped.
  EXPECT_EQ(shelf.DataFolderPath, moved);
  EXPECT_EQ(shelf.DataFolderNum, 3);
  // KijunNo 26 selects the name below from a fixed table.
  EXPECT_EQ(shelf.KijunNo, 26);
  EXPECT_EQ(shelf.KijunName(), QStringLiteral("国交省 工事 一般土木 H22.9"));
  EXPECT_EQ(shelf.Nendo, 2024);
  EXPECT_EQ(shelf.KoujiNumber, QStringLiteral("K-1"));
  // 45383 is 61 days after the 45322 that 20240131 gave above, so it is 20240401 from 履行期間-着手,
  // because 工期開始日 is empty here.
  EXPECT_EQ(shelf.StartDT, 45383);
  EXPECT_EQ(shelf.FinishDT, 45747);
  // The large and small client classifications are joined by two spaces.
  EXPECT_EQ(shelf.Hachusha, QStringLiteral("国  事務所"));

  // BKS_0001 comes before BKS_0003, and BKS_0002, which has no profile, is left out.
  const auto items = ClassicKoujiItems(data);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->KoujiName, QStringLiteral("一番"));
  EXPECT_EQ(items[0]->Order, QStringLiteral("県"));
  EXPECT_EQ(items[0]->StartDate, 44927);  // the construction period wins when given
  EXPECT_EQ(items[0]->EndDate, 0);
  // "x" is no number, so KijunNo stays 0.
  EXPECT_EQ(items[0]->KijunNo, 0);
  EXPECT_EQ(items[1]->KoujiName, QStringLiteral("橋梁工事"));
  EXPECT_EQ(items[1]->DataDir, moved);
  EXPECT_EQ(items[1]->Source, 0);
  EXPECT_EQ(items[1]->KoujiId, 0);
  // The filter sees BKS_0002 as well, so listing shelves keeps the nameless folder that
  // ClassicKoujiItems left out.
  EXPECT_EQ(ListupClassicBookShelves(
                data, [](const TTesmaroBookShelf& s) { return s.DataFolderNum == 2; })
                .size(),
            1u);
}

TEST(AlbumLinkBookShelfTest, FindsAlbumsByNameClassificationAndAge) {
  const QString shelfFolder = test::MakeTempFolder();
  const QString older =
      MakeClassicAlbum(shelfFolder, QStringLiteral("A001"), QStringLiteral("工区"));
  const QString newer =
      MakeClassicAlbum(shelfFolder, QStringLiteral("A002"), QStringLiteral("工区"));
  const QString typed =
      MakeClassicAlbum(shelfFolder, QStringLiteral("A003"), QStringLiteral("別名"),
                       {QStringLiteral("基礎工"), QStringLiteral("配筋")});
  const QString trash =
      MakeClassicAlbum(shelfFolder, QStringLiteral("A004"), QStringLiteral("削除した画像"));
  // Only the MMalbum file's time is set, making A001 100 seconds older than A002.
  ASSERT_TRUE(test::SetRawTimes((older + QStringLiteral("/MMalbum")).toUtf8(), 1700000000, 0));
  ASSERT_TRUE(test::SetRawTimes((newer + QStringLiteral("/MMalbum")).toUtf8(), 1700000100, 0));
  TTesmaroBookShelf shelf(shelfFolder);
  shelf.LoadData();
  // FindAlbumPath takes the first album of that name, whatever its age.
  EXPECT_EQ(shelf.FindAlbumPath(QStringLiteral("工区"), {}), older);
  // Half-width ｺｳｸ does not match 工区, because full-width conversion does not make kana equal
  // kanji.
  EXPECT_EQ(shelf.FindLastAlbumPath(QStringLiteral("ｺｳｸ"), {}), QString());
  EXPECT_EQ(shelf.FindLastAlbumPath(QStringLiteral("工区"), {}), newer);
  ASSERT_TRUE(test::SetRawTimes((older + QStringLiteral("/MMalbum")).toUtf8(), 1700000100, 0));
  EXPECT_EQ(shelf.FindLastAlbumPath(QStringLiteral("工区"), {}), older);  // equal age: first stays
  // A match by classification needs the whole list; a leading part alone finds nothing.
  EXPECT_EQ(shelf.FindAlbumPath(std::nullopt, {QStringLiteral("基礎工"), QStringLiteral("配筋")}),
            typed);
  EXPECT_EQ(shelf.FindAlbumPath(std::nullopt, {QStringLiteral("基礎工")}), QString());
  EXPECT_EQ(FindTrashAlbumPath(shelfFolder), trash);
  shelf.LoadAlbums();
  ASSERT_EQ(shelf.Items.size(), 4u);
  // A004, the album named 削除した画像, is the fourth item and counts as trash.
  EXPECT_TRUE(shelf.Items[3]->IsTrash());
}

TEST(AlbumLinkBookShelfTest, WrittenFilesReadBack) {
  const QString album =
      MakeClassicAlbum(test::MakeTempFolder(), QStringLiteral("A"), QStringLiteral("x"));
  ASSERT_TRUE(WriteFile(album + QStringLiteral("/kphotoInf.ini"),
                        "[OTHER]\r\nkeep=1\r\n[ALBUMXML]\r\n0=old\r\n3=old\r\n"));
  // The [ALBUMXML] entries are rewritten, and [OTHER] is left in place.
  WriteAlbumKaisou(album, {QStringLiteral("基礎工"), QStringLiteral("配筋")});
  TTesmaroAlbum read;
  read.LoadAlbumData(album);
  EXPECT_EQ(read.KaisouLines, (QStringList{QStringLiteral("基礎工"), QStringLiteral("配筋")}));
  // Section and key match regardless of case.
  EXPECT_EQ(ReadIniValue(album + QStringLiteral("/kphotoInf.ini"), QStringLiteral("other"),
                         QStringLiteral("KEEP")),
            QStringLiteral("1"));

  const QString photo = album + QStringLiteral("/P1.a.JPG");
  // An empty value list writes nothing and returns an empty path.
  EXPECT_TRUE(WritePhotoInfoFile(photo, {}).isEmpty());
  // Only the last extension is replaced, so P1.a.JPG gives P1.a.xml. The sixth value appears in no
  // tag of the expected file.
  EXPECT_EQ(WritePhotoInfoFile(photo, {"1", "2", "3", "4", "5", "6"}),
            album + QStringLiteral("/P1.a.xml"));
  EXPECT_EQ(test::ReadWholeFile(album + QStringLiteral("/P1.a.xml")),
            Utf16Le(QStringLiteral("<?xml version=\"1.0\" encoding=\"UNICODE\"?>\r\n<写真情報>\r\n"
                                   "<写真-大分類>1</写真-大分類>\r\n<写真区分>2</写真区分>\r\n"
                                   "<工種>3</工種>\r\n<種別>4</種別>\r\n<細別>5</細別>\r\n"
                                   "</写真情報>\r\n")));
  // An empty comment writes no file and returns an empty path.
  EXPECT_TRUE(WriteCommentFile(photo, QString()).isEmpty());
  WriteCommentFile(photo, QStringLiteral("法面\r\n完了"));
  // The comment is written as given, CRLF kept, in UTF-16 beside the photo with the .txt
  // extension.
  EXPECT_EQ(test::ReadWholeFile(album + QStringLiteral("/P1.a.txt")),
            Utf16Le(QStringLiteral("法面\r\n完了")));
}

TEST(AlbumLinkBookShelfTest, HostileFilesNeverCrash) {
  const QString data = test::MakeTempFolder();
  // Seed 7 makes every run write the same junk, so a failure replays.
  QRandomGenerator random(7);
  const char* names[] = {"BKSPROF.DAT", "KOUJI.XML", "A/MMalbum", "A/kphotoInf.ini"};
  for (int round = 0; round < 60; ++round) {
    for (const char* name : names) {
      QByteArray junk(int(random.bounded(3000)), '\0');
      for (char& c : junk) c = char(random.bounded(256));
      // Every third round starts with the UTF-16 big-endian mark, and the next with the album
      // mark, so parsing gets past its first checks.
      if (round % 3 == 0) junk.prepend("\xFE\xFF");
      if (round % 3 == 1) junk.prepend("MMabm");
      ASSERT_TRUE(WriteFile(data + QStringLiteral("/BKS_1/") + QString::fromUtf8(name), junk));
    }
    const auto shelves = ListupClassicBookShelves(data);
    // BKS_1 is found whatever its files contain, and at most album A is loaded from it.
    ASSERT_EQ(shelves.size(), 1u);
    shelves[0]->LoadAlbums();
    EXPECT_LE(shelves[0]->Items.size(), 1u);
    // The result is ignored; only that reading finishes matters.
    ClassicKoujiItems(data);
  }
}

}  // namespace
}  // namespace marlo::albumlink
