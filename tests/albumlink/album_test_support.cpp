/*
 * Helpers for album link tests: writing files together with their folders, producing UTF-16LE
 * text, and building album folders of the older edition. The fixture gives each test its own data
 * home and registry folder through environment variables and puts the saved values back
 * afterwards. InstallClassic and InstallNova put small program files in temp folders and register
 * them under the machine keys for each edition.
 */
#include "albumlink/album_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/pe_image_writer.h"
#include "common/test_support.h"
#include "platform/registry.h"

namespace marlo::test {

bool WriteFile(const QString& path, const QByteArray& data) {
  // The parent folder is created first, so callers can write into folders that do not exist yet.
  QDir().mkpath(QFileInfo(path).absolutePath());
  return WriteWholeFile(path, data);
}

QByteArray Utf16Le(const QString& text, bool mark) {
  QByteArray bytes = mark ? QByteArray("\xFF\xFE", 2) : QByteArray();
  // Each UTF-16 unit is written low byte first: "A" becomes 41 00, and with mark the output starts
  // with FF FE.
  for (const QChar c : text) {
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  return bytes;
}

QString MakeClassicAlbum(const QString& bookShelf, const QString& folderName, const QString& name,
                         const QStringList& levels, bool unicode) {
  const QString folder = bookShelf + u'/' + folderName;
  // The five-byte tag tells the two header kinds apart and is followed by seven zero bytes before
  // the name.
  QByteArray header = unicode ? QByteArray("MMabm") : QByteArray("MMALB");
  header.append(7, '\0');
  // The name ends with a terminator of its own width: two zero bytes after UTF-16LE, one after
  // UTF-8.
  header += unicode ? Utf16Le(name, false) + QByteArray(2, '\0') : name.toUtf8() + '\0';
  WriteFile(folder + QStringLiteral("/MMalbum"), header);
  if (!levels.isEmpty()) {
    QString ini = QStringLiteral("[ALBUMXML]\r\n");
    for (int i = 0; i < levels.size(); ++i)
      ini += QStringLiteral("%1=%2\r\n").arg(i).arg(levels[i]);
    WriteFile(folder + QStringLiteral("/kphotoInf.ini"), ini.toUtf8());
  }
  return folder;
}

void TAlbumLinkRegistryFixture::SetUp() {
  FHome = MakeTempFolder(QStringLiteral("albumlink"));
  // The previous values are kept so TearDown can put them back.
  FOldData = qgetenv("XDG_DATA_HOME");
  FOldRegistry = qgetenv("MARLO_REGISTRY_DIR");
  test::SetDataHome((FHome + QStringLiteral("/data")).toLocal8Bit());
  qputenv("MARLO_REGISTRY_DIR", (FHome + QStringLiteral("/registry")).toLocal8Bit());
  QDir().mkpath(FHome + QStringLiteral("/data"));
}

void TAlbumLinkRegistryFixture::TearDown() {
  test::SetDataHome(FOldData);
  qputenv("MARLO_REGISTRY_DIR", FOldRegistry);
}

QString TAlbumLinkRegistryFixture::InstallClassic(const QString& keyName,
                                                  const QString& displayName,
                                                  const QString& fileVersion, bool exe) {
  const QString folder = MakeTempFolder(QStringLiteral("classic"));
  // With exe false only the registry entry exists, naming a folder that holds no program.
  if (exe)
    WriteWholeFile(folder + QStringLiteral("/KHollin.EXE"),
                   WritePeWithVersion(QStringLiteral("Product ") + displayName, fileVersion));
  platform::TRegistry registry(platform::TRootKey::HKEY_LOCAL_MACHINE);
  registry.OpenKey(
      QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + keyName, true);
  registry.WriteString(QStringLiteral("DisplayName"), displayName);
  // The uninstall string names a quoted program inside the created folder, followed by the /SILENT
  // switch.
  registry.WriteString(QStringLiteral("UninstallString"),
                       QStringLiteral("\"%1/unins000.exe\" /SILENT").arg(folder));
  registry.CloseKey();
  return folder;
}

QString TAlbumLinkRegistryFixture::InstallNova(const QByteArray& program) {
  const QString folder = MakeTempFolder(QStringLiteral("nova"));
  WriteWholeFile(folder + QStringLiteral("/TESM.exe"), program);
  // Owner execute permission is added so the program, by default a shell script, can be run.
  QFile::setPermissions(
      folder + QStringLiteral("/TESM.exe"),
      QFile::permissions(folder + QStringLiteral("/TESM.exe")) | QFileDevice::ExeOwner);
  platform::TRegistry registry(platform::TRootKey::HKEY_LOCAL_MACHINE);
  registry.OpenKey(QStringLiteral("SOFTWARE\\Norvale\\TESM\\Nova"), true);
  registry.WriteString(QStringLiteral("InstallPath"), folder);
  registry.CloseKey();
  return folder;
}

}  // namespace marlo::test
