// What the exports write and log when names, arguments and output paths are not what a well
// behaved caller and album application would give.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "bridge/bridge_test_support.h"
#include "common/fifo_watchdog.h"
#include "common/test_support.h"

using namespace qorvix::test;

namespace {

class QorvixOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Standin = InstallStandin();
    Folder = marlo::test::MakeTempFolder(QStringLiteral("output"));
    ASSERT_TRUE(Library.Loaded());
  }
  void TearDown() override {
    Library.Unload();
    KillResident(Standin);
  }
  QString Path(const QString& name) const { return Folder + QLatin1Char('/') + name; }
  // Reads the named attribute of each child element of the document's root, in document order; an
  // element without it gives an empty string. A file that cannot be opened or parsed gives the
  // single value "<unreadable>", so a comparison fails and shows why instead of matching an empty
  // list.
  static QStringList Attributes(const QString& path, const QString& name) {
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file)) return {"<unreadable>"};
    QStringList values;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
      values << e.attribute(name);
    return values;
  }

  TStandin Standin;
  QString Folder;
  TQorvixLibrary Library;
};

TEST_F(QorvixOutputTest, NamesWithControlCharactersAreWrittenReplacedAndLogged) {
  // Construction 1 and bookrack b1 carry U+0001, which XML cannot hold; construction 2 carries a
  // character outside the Basic Multilingual Plane, which XML can hold and which must come back
  // unchanged.
  Standin.WriteStore({Construction(1, QStringLiteral("North\u0001Site"),
                                   {Bookrack("b1", QStringLiteral("Rack\u0001One"), QString(),
                                             {Album("a1", "Plain", {})}),
                                    Bookrack("b2", "Rack Two")}),
                      Construction(2, QStringLiteral("South\U0001F3D7"))});
  const QString kouji = Path("k.xml"), bks = Path("b.xml");
  ASSERT_EQ(Library.CreateKoujiInfoXml(kouji.toUtf8().constData()), 1);
  EXPECT_EQ(Attributes(kouji, "KoujiName"),
            (QStringList{QStringLiteral("North\uFFFDSite"), QStringLiteral("South\U0001F3D7")}));
  ASSERT_EQ(Library.CreateBksInfoXml(1, bks.toUtf8().constData()), 1);
  EXPECT_EQ(Attributes(bks, "Name"), (QStringList{QStringLiteral("Rack\uFFFDOne"), "Rack Two"}));

  // The caller knows the bookrack by the name the list gave it.
  EXPECT_TRUE(Library.AlbumExists(1, "Rack\xEF\xBF\xBDOne", "Plain", ""));
  // Only the replaced name that the list actually gave, "Rack" U+FFFD "One", names a bookrack; the
  // same replacement on a name that was never listed finds nothing.
  EXPECT_FALSE(Library.AlbumExists(1, "Rack\xEF\xBF\xBDTwo", "Plain", ""));

  // The log keeps the original name, with the control character written as \x01, so the
  // replacement can be traced back.
  const QString log = NewestQorvixLog();
  EXPECT_TRUE(log.contains(QStringLiteral(
      "\tCreateKoujiInfoXml\tKoujiName \"North\\x01Site\" holds characters XML cannot carry")));
  EXPECT_TRUE(log.contains(QStringLiteral(
      "\tCreateBksInfoXml\tName \"Rack\\x01One\" holds characters XML cannot carry")));
}

// Each kind of path that is not a regular file must make both exports return 0 and leave the path
// as it was; the last step checks that an ordinary file is still replaced.
TEST_F(QorvixOutputTest, OutputPathsThatAreNotRegularFilesAreLeftAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "made of symbolic links, FIFOs and devices, which are POSIX file kinds";
#else
  Standin.WriteStore({Construction(1, "c", {Bookrack("b1", "Rack")})});
  const QString target = Path("target.txt");
  marlo::test::WriteWholeFile(target, "keep me");
  const QString link = Path("link.xml"), dangling = Path("dangling.xml"), fifo = Path("fifo.xml"),
                device = Path("device.xml"), folder = Path("folder.xml");
  ASSERT_TRUE(QFile::link(target, link));
  ASSERT_TRUE(QFile::link(Path("nowhere.xml"), dangling));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // A copy of the null device; only a privileged user can make one.
  const bool haveDevice =
      ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  ASSERT_TRUE(QDir().mkpath(folder));
  // lstat looks at the path itself, so a link counts as a link and not as its target; a dangling
  // link still exists here, and -1 means the path does not exist.
  const auto kind = [](const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0
               ? static_cast<int>(status.st_mode & S_IFMT)
               : -1;
  };
  QStringList paths{link, dangling, fifo, folder};
  // The device is only checked when mknod succeeded, which needs privilege.
  if (haveDevice) paths << device;
  // An export that blocks opening or reading the FIFO is released by the watchdog after its grace
  // time, and Fired() then turns that hang into a failure instead of a stuck test.
  marlo::test::TFifoWatchdog watchdog({QFile::encodeName(fifo)});
  for (const QString& path : paths) {
    const int before = kind(path);
    EXPECT_EQ(Library.CreateKoujiInfoXml(path.toUtf8().constData()), 0) << path.toStdString();
    EXPECT_EQ(Library.CreateBksInfoXml(1, path.toUtf8().constData()), 0) << path.toStdString();
    // An unchanged kind shows, for example, that the link was not replaced by a regular file.
    EXPECT_EQ(kind(path), before) << path.toStdString();
  }
  EXPECT_FALSE(watchdog.Fired());
  EXPECT_EQ(marlo::test::ReadWholeFile(target), "keep me");
  // Writing through the dangling link would have created nowhere.xml.
  EXPECT_FALSE(QFileInfo::exists(Path("nowhere.xml")));
  EXPECT_TRUE(NewestQorvixLog().contains("is not a regular file."));

  // A regular file is replaced as before.
  EXPECT_EQ(Library.CreateBksInfoXml(1, target.toUtf8().constData()), 1);
  EXPECT_EQ(Attributes(target, "Name"), QStringList{"Rack"});
#endif
}

// The member names of a JSON text in the order they are written.
QStringList KeysInOrder(const QByteArray& json) {
  // The pattern only takes quoted names made of ASCII letters followed by a colon, so
  // {"file":"x","connectHash":"y"} gives file, connectHash.
  QStringList keys;
  static const QRegularExpression key(QStringLiteral("\"([A-Za-z]+)\":"));
  for (const auto& match : key.globalMatch(QString::fromUtf8(json))) keys << match.captured(1);
  return keys;
}

// The newest input file the library wrote for a command (names start with the time).
QByteArray NewestJsonInput(const QString& namePart) {
  // The names are sorted, and because they start with the time the last one is the newest; with no
  // match the result is empty, KeysInOrder gives an empty list and the comparison fails.
  QStringList names =
      QDir(QorvixJsonFolder())
          .entryList({QStringLiteral("*_%1.json").arg(namePart)}, QDir::Files, QDir::Name);
  return names.isEmpty() ? QByteArray()
                         : marlo::test::ReadWholeFile(QorvixJsonFolder() + '/' + names.last());
}

TEST_F(QorvixOutputTest, InputFilesKeepTheirMembersInTheDocumentedOrder) {
  Standin.WriteStore({Construction(1, "c")});
  const QString photo = Path("a.jpg");
  marlo::test::WriteWholeFile(photo, QByteArray(100, 'x'));
  const QString request = Path("request.xml");
  marlo::test::WriteWholeFile(
      request, RegistRequestXml(1, QString(), QString(), {"L", "P"}, {{photo, 100, 1, "c"}}));
  TRegistAlbumCounts counts{};
  ASSERT_EQ(Library.RegistAlbum(request.toUtf8().constData(), &counts, nullptr, nullptr), 0);
  ASSERT_EQ(counts.RegistPhotoCount, 1);

  // These classification levels follow organizeInfo in the bookrack-items input.
  const QStringList levels{"largeClassification", "photoClassification", "constructionType",
                           "middleClassification", "smallClassification"};
  EXPECT_EQ(KeysInOrder(NewestJsonInput("get-register-state")),
            (QStringList{"file", "connectHash"}));
  EXPECT_EQ(KeysInOrder(NewestJsonInput("register-bookrack-items")),
            QStringList({"connectId", "bookrackItemType", "bookrackItemName",  // the bookrack
                         "connectId", "bookrackItemType", "bookrackItemName", "parentConnectId",
                         "albumInformation", "textDisplayType", "organizeInfo"}) +
                levels);
  EXPECT_EQ(KeysInOrder(NewestJsonInput("photos")),
            (QStringList{"file", "title", "isRepresentative", "isFrequenceOfSubmission", "sentence",
                         "comment", "connectHash", "largeClassification", "photoClassification"}));
  EXPECT_EQ(KeysInOrder(NewestJsonInput("register-album-photos-set")),
            (QStringList{"target", "jsonfile"}));
}

TEST_F(QorvixOutputTest, ManyFailedPhotosDoNotRepeatTheWholeFailureListInTheLog) {
  Standin.WriteStore({Construction(1, "c", {Bookrack("b1", "Rack")})});
  QList<TRequestPhoto> photos;
  QJsonArray failFiles;
  for (int i = 0; i < 300; ++i) {
    const QString photo = Path(QStringLiteral("photo-with-a-long-name-%1.jpg").arg(i));
    marlo::test::WriteWholeFile(photo, QByteArray(100, 'x'));
    photos << TRequestPhoto(photo, 100, i + 1);
    failFiles.append(photo);
  }
  Standin.WriteControl(QJsonObject{{"failFiles", failFiles}});
  const QString request = Path("request.xml");
  marlo::test::WriteWholeFile(request, RegistRequestXml(1, "b1", "Rack", {"L"}, photos));
  TRegistAlbumCounts counts{};
  ASSERT_EQ(Library.RegistAlbum(request.toUtf8().constData(), &counts, nullptr, nullptr), 0);
  EXPECT_EQ(counts.FailedPhotoCount, 300);
  const QString log = NewestQorvixLog();
  // One line per failure, each with a bounded part of the list (the whole list is ~50 000
  // characters, which 300 times over would be 15 million).
  EXPECT_EQ(log.count("\tTDllAlbumRegister\tfailure : 1 : file could not be read : "), 300);
  // Three million characters allow about 10 000 characters per failure line on average (3 000 000
  // / 300).
  EXPECT_LT(log.size(), 3 * 1000 * 1000);
}

TEST_F(QorvixOutputTest, ArgumentsCannotForgeLogLines) {
  Standin.WriteStore({Construction(1, "c")});
  // The argument holds CR LF, a text shaped like a log timestamp, a tab, U+0001 and U+2028, each
  // of which could start or break a log line if written raw.
  Library.BootTesmBookShelf("b1\r\n2026/01/01 00:00:00.000\tforged\u0001\u2028end");
  // Unloading completes the log; the END line checked below shows it was written to the end.
  Library.Unload();
  const QString log = NewestQorvixLog();
  ASSERT_TRUE(log.contains("\tEND\r\n"));
  EXPECT_TRUE(log.contains("\"b1\\r\\n2026/01/01 00:00:00.000\\tforged\\x01\\u2028end\""));
  // Lines are split at CR LF, which is how the log ends its lines; no line may start with the
  // forged timestamp, and none may hold a raw U+2028.
  for (const QString& line : log.split("\r\n")) {
    EXPECT_FALSE(line.startsWith("2026/01/01 00:00:00.000")) << line.toStdString();
    EXPECT_FALSE(line.contains(QChar(0x2028))) << line.toStdString();
  }
}

}  // namespace
