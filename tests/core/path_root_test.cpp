// Where an absolute disk path's root ends, on this system and on Windows, and what the folder
// calls built on it make of a drive's root.
#include <gtest/gtest.h>

#include <QDir>

#include "common/test_support.h"
#include "core/file_functions.h"

namespace marlo::core {
namespace {

TEST(PathRoot, RootLengthOfEachKindOfPath) {
  struct TCase {
    const char* Path;
    qsizetype Linux;
    qsizetype Windows;
  };
  const TCase cases[] = {
      {"/", 1, 0},
      {"/home/user/photos", 1, 0},
      {"relative/photos", 0, 0},
      {"", 0, 0},
      {"C:/", 0, 3},
      {"c:\\photos", 0, 3},
      {"C:photos", 0, 0},  // the current folder of drive C
      {"//server/share/photos", 1, 15},
      {"//server/share", 1, 14},
      {"\\\\server\\share\\x", 0, 15},
      {"//server", 1, 0},  // no share named
      {"///x", 1, 0},
  };
  for (const TCase& c : cases) {
#ifdef _WIN32
    const qsizetype expected = c.Windows;
#else
    const qsizetype expected = c.Linux;
#endif
    EXPECT_EQ(PathRootLength(QByteArrayView(c.Path)), expected) << c.Path;
    EXPECT_EQ(PathRootLength(QString::fromUtf8(c.Path)), expected) << c.Path;
    EXPECT_EQ(IsAbsoluteDiskPath(QString::fromUtf8(c.Path)), expected > 0) << c.Path;
  }
}

// Trailing delimiters go, but a volume's root keeps its own: "C:" would be the current folder of
// drive C, and "" no folder at all.
TEST(PathRoot, TrailingDelimitersGoButARootKeepsItsOwn) {
  struct TCase {
    const char* Path;
    const char* Linux;
    const char* Windows;
  };
  const TCase cases[] = {
      {"/", "/", ""},
      {"///", "/", ""},
      {"/photos//", "/photos", "/photos"},
      {"C:/", "C:", "C:/"},
      {"C://", "C:", "C:/"},
      {"C:/photos/", "C:/photos", "C:/photos"},
      {"relative/", "relative", "relative"},
      {"", "", ""},
  };
  for (const TCase& c : cases) {
#ifdef _WIN32
    const char* expected = c.Windows;
#else
    const char* expected = c.Linux;
#endif
    EXPECT_EQ(StripTrailingDelimitersKeepingRoot(QString::fromUtf8(c.Path)),
              QString::fromUtf8(expected))
        << c.Path;
  }
}

TEST(PathRoot, FoldersAreMadeBelowTheTemporaryFolderAndNotBelowARelativePath) {
  // The temporary folder is "/tmp/..." here and "C:/.../Temp/..." on Windows: both are made.
  const QString base = test::MakeTempFolder(QStringLiteral("root"));
  EXPECT_FALSE(ExtractFileDrive(base).isEmpty()) << base.toStdString();
  EXPECT_TRUE(ForceFolder(base + QStringLiteral("/a/b/c")));
  EXPECT_TRUE(QDir(base + QStringLiteral("/a/b/c")).exists());
  EXPECT_FALSE(ForceFolder(QStringLiteral("relative/a")));
  EXPECT_TRUE(ExtractFileDrive(QStringLiteral("relative/a")).isEmpty());
}

}  // namespace
}  // namespace marlo::core
