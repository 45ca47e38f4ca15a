// The shell's known folders: the two application-data folders are the ones the system also
// publishes in the environment; every folder comes with "/" and without a trailing delimiter.
#include <gtest/gtest.h>

#include <QDir>

#include "platform/special_folders.h"

namespace marlo::platform {
namespace {

TEST(SpecialFoldersWin, KnownFoldersInTheProgramsPathForm) {
  struct TCase {
    int Id;
    const char* Environment;  // the variable that names the same folder, or null
  };
  const TCase cases[] = {{CSIDL_APPDATA, "APPDATA"}, {CSIDL_LOCAL_APPDATA, "LOCALAPPDATA"},
                         {CSIDL_DESKTOP, nullptr},   {CSIDL_DESKTOPDIRECTORY, nullptr},
                         {CSIDL_PERSONAL, nullptr},  {CSIDL_MYPICTURES, nullptr}};
  for (const TCase& c : cases) {
    const QString path = GetSpecialFolderPath(c.Id);
    SCOPED_TRACE(c.Id);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QDir::isAbsolutePath(path)) << path.toStdString();
    EXPECT_FALSE(path.contains(QLatin1Char('\\'))) << path.toStdString();
    EXPECT_FALSE(path.endsWith(QLatin1Char('/'))) << path.toStdString();
    if (c.Environment != nullptr) {
      const QString expected =
          QDir::cleanPath(QDir::fromNativeSeparators(qEnvironmentVariable(c.Environment)));
      ASSERT_FALSE(expected.isEmpty()) << c.Environment << " is not set";
      EXPECT_EQ(path.toLower(), expected.toLower());  // the system's names ignore case
    }
  }
  EXPECT_NE(GetSpecialFolderPath(CSIDL_APPDATA), GetSpecialFolderPath(CSIDL_LOCAL_APPDATA));
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOP), GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY));
  EXPECT_TRUE(GetSpecialFolderPath(-5).isEmpty());
}

}  // namespace
}  // namespace marlo::platform
