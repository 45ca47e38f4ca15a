/*
 * Exercises the process-wide log. OpenLogFile picks or names a file in a folder and prunes old
 * logs. WriteLog and WriteLogTagged add timestamped lines, and CloseLogFile writes the closing
 * banner. Writes outside an open log do nothing, and closing twice is allowed.
 */
#include "core/log_file.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "common/test_support.h"

namespace marlo::core {
namespace {

// Sets the file's modification time back by the given minutes. The file must already exist.
void AgeFile(const QString& path, int minutesAgo) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo),
                QFileDevice::FileModificationTime);
}

TEST(LogFileTest, BannersLinesAndNothingOutsideAnOpenLog) {
  const QString dir = test::MakeTempFolder(QStringLiteral("log"));
  WriteLog(QStringLiteral("before"));  // no log open: nothing, no exception
  ASSERT_TRUE(OpenLogFile(dir));
  const QString name = LogFileName();
  // Without a given name, the log is named from the time: date, time, then milliseconds.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("/\\d{8}-\\d{6}\\.\\d{3}\\.log$")).match(name).hasMatch())
      << name.toStdString();
  WriteLog(QStringLiteral("first"));
  // An empty message adds no line; the pattern below has none.
  WriteLog(QString());
  WriteLogTagged(QStringLiteral("TAlbumRegister"), QStringLiteral("登録しました"));
  CloseLogFile();
  CloseLogFile();
  WriteLog(QStringLiteral("after"));

  const QString text = QString::fromUtf8(test::ReadWholeFile(name));
  const QString ts = QStringLiteral("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}");
  // Lines end in CRLF. START and END sit inside 60 slashes, with 41 dashes separating the banners
  // from the body.
  const QRegularExpression whole(QStringLiteral("^/{60}\r\n%1\tSTART\t[^\r\n]*\r\n-{41}\r\n"
                                                "%1\tfirst\r\n%1\tTAlbumRegister\t登録しました\r\n"
                                                "-{41}\r\n%1\tEND\r\n/{60}\r\n$")
                                     .arg(ts));
  EXPECT_TRUE(whole.match(text).hasMatch()) << text.toStdString();
}

TEST(LogFileTest, ReopeningANamedLogAppendsABanner) {
  const QString dir = test::MakeTempFolder(QStringLiteral("log"));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(OpenLogFile(dir, QStringLiteral("fixed.log")));
    WriteLog(QStringLiteral("run %1").arg(i));
    CloseLogFile();
  }
  const QString text =
      QString::fromUtf8(test::ReadWholeFile(QDir(dir).filePath(QStringLiteral("fixed.log"))));
  // Opening the same name again appends a fresh START/END pair rather than truncating the file.
  EXPECT_EQ(text.count(QStringLiteral("\tSTART\t")), 2);
  EXPECT_EQ(text.count(QStringLiteral("\tEND\r\n")), 2);
  EXPECT_LT(text.indexOf(QStringLiteral("run 0")), text.indexOf(QStringLiteral("run 1")));
}

TEST(LogFileTest, PruningKeepsTheFourteenNewestOldLogs) {
  const QString dir = test::MakeTempFolder(QStringLiteral("log"));
  for (int i = 0; i < 20; ++i) {
    const QString path =
        QDir(dir).filePath(QStringLiteral("old%1.log").arg(i, 2, 10, QLatin1Char('0')));
    test::WriteWholeFile(path, "x");
    // 100 - i minutes ago makes old00 the oldest and old19 the newest.
    AgeFile(path, 100 - i);  // old00 is the oldest
  }
  test::WriteWholeFile(QDir(dir).filePath(QStringLiteral("notes.txt")), "kept");
  ASSERT_TRUE(OpenLogFile(dir));
  CloseLogFile();
  QStringList logs = QDir(dir).entryList({QStringLiteral("*.log")}, QDir::Files);
  // 15 remain: the 14 newest old logs, old06 to old19, plus the new one. notes.txt is left alone
  // because only .log files are pruned.
  EXPECT_EQ(logs.size(), 15);
  for (int i = 0; i < 6; ++i)
    EXPECT_FALSE(logs.contains(QStringLiteral("old%1.log").arg(i, 2, 10, QLatin1Char('0'))));
  EXPECT_TRUE(logs.contains(QStringLiteral("old06.log")));
  EXPECT_TRUE(QFile::exists(QDir(dir).filePath(QStringLiteral("notes.txt"))));
}

TEST(LogFileTest, MissingFolderMeansNoLog) {
  EXPECT_FALSE(OpenLogFile(test::TestRoot() + QStringLiteral("/no/such/folder")));
  // A failed open leaves no log name.
  EXPECT_TRUE(LogFileName().isEmpty());
  WriteLog(QStringLiteral("nothing"));
}

}  // namespace
}  // namespace marlo::core
