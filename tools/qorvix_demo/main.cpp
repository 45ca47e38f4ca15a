// qorvix_demo <work folder>
//
// Installs the album application stand-in into <work folder>/TESM (registering it in the
// machine hive: MARLO_REGISTRY_DIR, else the user's registry folder), seeds it with two sample
// constructions and then calls the six exports of the bridge library through its C header.
// Every call whose result is not the expected one is reported on standard error as
// "FAILED: ..."; the exit code is then 1 (0 when every call did what it should).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>

#include "platform/registry.h"
#include "qorvix.h"

namespace {

int gFailures = 0;

// Reports a call whose outcome is not what the demo expects.
void Check(bool ok, const QString& what) {
  if (ok) return;
  ++gFailures;
  std::fprintf(stderr, "FAILED: %s\n", qPrintable(what));
}

// Whether the stand-in's window instance is up (it writes its process-id file once it runs).
bool ResidentUp(const QString& install) {
  return QFile::exists(install + QStringLiteral("/TesmData/resident.pid"));
}

void Show(const char* title, const QString& path) {
  QFile file(path);
  std::printf("== %s\n", title);
  if (file.open(QIODevice::ReadOnly)) std::printf("%s\n", file.readAll().constData());
  QFile::remove(path);  // the caller owns and deletes the exchange files
}

bool PrintProgress(int32_t progress, void*) {
  std::printf("  progress %d%%\n", progress);
  return true;
}

QByteArray Request(const QStringList& photos) {
  QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RegistAlbumData>\n"
      "  <SourceKoujiInfo Name=\"第1工区\"/>\n"
      "  <AlbumInfo KoujiId=\"1\" BksId=\"\" BksName=\"\">\n"
      "    <Infos><_ Index=\"0\" Info=\"工事\"/><_ Index=\"1\" Info=\"施工状況写真\"/></Infos>\n"
      "  </AlbumInfo>\n  <Photos>\n";
  for (int i = 0; i < photos.size(); ++i)
    xml += QStringLiteral(
               "    <_ Index=\"%1\" Path=\"%2\" Size=\"%3\" Date=\"%4\" comment=\"photo %1\">"
               "<Infos><_ Index=\"0\" Info=\"工事\"/></Infos></_>\n")
               .arg(i)
               .arg(photos[i].toHtmlEscaped())
               .arg(QFile(photos[i]).size())
               .arg(4676208328924987392LL + i)
               .toUtf8();
  return xml + "  </Photos>\n</RegistAlbumData>\n";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: qorvix_demo <work folder>\n");
    return 2;
  }
  const QDir work(QString::fromLocal8Bit(argv[1]));
  const QString install = work.filePath(QStringLiteral("TESM"));
  QDir().mkpath(install);
  const QString exe = install + QStringLiteral("/TESM.exe");
  QFile::remove(exe);
  if (!QFile::copy(QStringLiteral(TESM_STANDIN_PATH), exe)) {
    std::fprintf(stderr, "cannot install the stand-in into %s\n", qPrintable(install));
    return 1;
  }
  {
    marlo::platform::TRegistry registry(marlo::platform::TRootKey::HKEY_LOCAL_MACHINE);
    registry.OpenKey(QStringLiteral("SOFTWARE\\Norvale\\TESM\\Nova"), true);
    registry.WriteString(QStringLiteral("InstallPath"), install);
  }
  Check(QProcess::execute(exe, {QStringLiteral("--standin-seed-samples")}) == 0,
        QStringLiteral("seeding the stand-in"));

  const QString kouji = work.filePath(QStringLiteral("kouji.xml"));
  const int32_t koujiResult = CreateKoujiInfoXml(kouji.toUtf8().constData());
  std::printf("CreateKoujiInfoXml -> %d\n", koujiResult);
  Check(koujiResult == 1 && QFile::exists(kouji), QStringLiteral("CreateKoujiInfoXml"));
  Show("KoujiInfo", kouji);
  const QString bks = work.filePath(QStringLiteral("bks.xml"));
  const int32_t bksResult = CreateBksInfoXml(1, bks.toUtf8().constData());
  std::printf("CreateBksInfoXml(1) -> %d\n", bksResult);
  Check(bksResult == 1 && QFile::exists(bks), QStringLiteral("CreateBksInfoXml(1)"));
  Show("BksInfo", bks);

  QStringList photos;
  for (int i = 0; i < 3; ++i) {
    const QString path = work.filePath(QStringLiteral("photo%1.jpg").arg(i));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(1000 + i, 'x'));
    photos << path;
  }
  const QString request = work.filePath(QStringLiteral("request.xml"));
  QFile requestFile(request);
  Check(requestFile.open(QIODevice::WriteOnly) && requestFile.write(Request(photos)) > 0,
        QStringLiteral("writing the request"));
  requestFile.close();
  // The first round registers the three photos, the second finds them all registered.
  const int32_t expectedResults[] = {QORVIX_REGIST_COMPLETED, QORVIX_REGIST_NOTHING_TO_REGIST};
  for (int round = 1; round <= 2; ++round) {
    TRegistAlbumCounts counts{};
    const int32_t result =
        RegistAlbum(request.toUtf8().constData(), &counts, PrintProgress, nullptr);
    std::printf("RegistAlbum round %d -> %d (all %d, already %d, registered %d, failed %d)\n",
                round, result, counts.AllPhotoCount, counts.AlreadyRegistedCount,
                counts.RegistPhotoCount, counts.FailedPhotoCount);
    Check(result == expectedResults[round - 1] &&
              (round == 1 ? counts.RegistPhotoCount : counts.AlreadyRegistedCount) == 3,
          QStringLiteral("RegistAlbum round %1").arg(round));
  }
  QFile::remove(request);
  const bool exists = AlbumExists(1, "新しい本棚", "", "工事\r\n施工状況写真\r\n");
  std::printf("AlbumExists(1, 新しい本棚, -, 工事/施工状況写真) -> %d\n", exists ? 1 : 0);
  Check(exists, QStringLiteral("AlbumExists"));
  // The boot exports return nothing: whether the application's window came up tells.
  BootTesmKouji(1);
  Check(ResidentUp(install), QStringLiteral("BootTesmKouji(1)"));
  BootTesmBookShelf("");
  Check(ResidentUp(install), QStringLiteral("BootTesmBookShelf(\"\")"));
  QProcess::execute(exe, {QStringLiteral("--quit")});
  if (gFailures > 0) {
    std::printf("%d call(s) failed\n", gFailures);
    return 1;
  }
  std::printf("done\n");
  return 0;
}
