/*
 * Checks where TQorvixLibrary looks for the bridge library and what it reports when none loads.
 * CandidatePaths lists paths from a program folder in order of preference. Load tries a given
 * list, collects one reason per failed path into ErrorText and writes those reasons to the open
 * log. Require turns that failure into an ELoadError that carries the same reasons.
 */
#include "albumlink/qorvix_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "albumlink/album_test_support.h"
#include "common/test_support.h"
#include "core/log_file.h"

namespace marlo::albumlink {
namespace {

// Returns the canonical path of the first candidate that exists, the one a loader trying them in
// order would reach. Canonical paths make the comparison ignore symlinks and relative parts. An
// empty string means no candidate exists.
QString FirstExisting(const QStringList& paths) {
  for (const QString& path : paths)
    if (QFileInfo::exists(path)) return QFileInfo(path).canonicalFilePath();
  return QString();
}

TEST(AlbumLinkQorvixLibraryTest, TheProgramFindsTheLibraryOfItsBuildAndOfItsInstallation) {
  // The build tree: the program in its folder, the library in the bridge's.
  const QString built = QFileInfo(QStringLiteral(QORVIX_LIBRARY_PATH)).canonicalFilePath();
  ASSERT_FALSE(built.isEmpty());
  EXPECT_EQ(FirstExisting(TQorvixLibrary::CandidatePaths(
                QFileInfo(QStringLiteral(MARLO_PROGRAM_PATH)).absolutePath())),
            built);

  // An installation: <prefix>/lib/marlo/marlo and <prefix>/lib/libQorvix.so.
  const QString prefix = test::MakeTempFolder(QStringLiteral("prefix"));
  ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/lib/marlo")));
  ASSERT_TRUE(QFile::copy(built, prefix + QStringLiteral("/lib/libQorvix.so")));
  // Here the program folder is <prefix>/lib/marlo, so the library is found one level up, in
  // <prefix>/lib.
  EXPECT_EQ(FirstExisting(TQorvixLibrary::CandidatePaths(prefix + QStringLiteral("/lib/marlo"))),
            QFileInfo(prefix + QStringLiteral("/lib/libQorvix.so")).canonicalFilePath());

  // Beside the program comes first.
  ASSERT_TRUE(QFile::copy(built, prefix + QStringLiteral("/lib/marlo/libQorvix.so")));
  EXPECT_EQ(FirstExisting(TQorvixLibrary::CandidatePaths(prefix + QStringLiteral("/lib/marlo"))),
            QFileInfo(prefix + QStringLiteral("/lib/marlo/libQorvix.so")).canonicalFilePath());
}

TEST(AlbumLinkQorvixLibraryTest, ALibraryThatCannotBeLoadedSaysWhy) {
  const QString folder = test::MakeTempFolder(QStringLiteral("badlib"));
  const QString broken = folder + QStringLiteral("/libQorvix.so");
  // The text is repeated a hundred times so the file is not tiny. The check below accepts either a
  // complaint about the ELF format or one about the file being too short.
  ASSERT_TRUE(test::WriteFile(broken, QByteArray("this is no shared library\n").repeated(100)));
  const QString missing = folder + QStringLiteral("/none/libQorvix.so");
  // The log is opened before Load so the reasons reach marlo.log, and it is closed before the file
  // is read back.
  ASSERT_TRUE(core::OpenLogFile(folder, QStringLiteral("marlo.log")));
  TQorvixLibrary library({broken, missing});
  EXPECT_FALSE(library.Load());
  core::CloseLogFile();

  // The loader's reason for each path: it names the file and says what is wrong with it.
  const QStringList reasons = library.ErrorText().split(u'\n');
  // ErrorText holds one line per path, in the order the paths were given to the constructor.
  ASSERT_EQ(reasons.size(), 2) << library.ErrorText().toStdString();
  EXPECT_TRUE(reasons[0].contains(broken)) << reasons[0].toStdString();
  EXPECT_TRUE(reasons[0].contains(QStringLiteral("ELF"), Qt::CaseInsensitive) ||
              reasons[0].contains(QStringLiteral("too short")))
      << reasons[0].toStdString();
  EXPECT_TRUE(reasons[1].contains(QStringLiteral("No such file"))) << reasons[1].toStdString();
  const QString log = QString::fromUtf8(test::ReadWholeFile(folder + QStringLiteral("/marlo.log")));
  EXPECT_TRUE(log.contains(reasons[0])) << log.toStdString();
  EXPECT_TRUE(log.contains(reasons[1])) << log.toStdString();

  // What the user sees carries the same reasons.
  try {
    // Require after a failed Load must throw, so reaching the next line fails the test.
    library.Require();
    FAIL() << "no error";
  } catch (const TQorvixLibrary::ELoadError& e) {
    // The message shown to the user begins with a fixed heading line ending in CR LF, followed by
    // the loader's reasons.
    EXPECT_TRUE(e.Message().startsWith(
        QStringLiteral("テスマロNovaとの連携ライブラリ Qorvix を読み込めませんでした。\r\n")));
    EXPECT_TRUE(e.Message().contains(reasons[0]));
  }
}

}  // namespace
}  // namespace marlo::albumlink
