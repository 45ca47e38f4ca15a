// Makes the data a new user of marlo sees on the first start, and the program's own
// folder-structure masters. See README.md beside this file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

#include "core/file_functions.h"
#include "exif_jpeg.h"
#include "outline.h"
#include "platform/registry.h"
#include "platform/special_folders.h"
#include "projects/folder_data_file.h"
#include "projects/folder_lines.h"
#include "site_photo.h"

namespace marlo::tools {
namespace {

const QString kMachineKey = QStringLiteral("SOFTWARE\\Dunmarsh\\marlo");
const QString kSamplePhotoValue = QStringLiteral("SamplePhoto");

void Say(const QString& text) {
  std::fprintf(stderr, "make_samples: %s\n", qPrintable(text));
}

// Writes one master per outline "*.txt" of source into target ("name.txt" -> "name.fd").
bool MakeMasters(const QString& source, const QString& target) {
  const QStringList outlines =
      QDir(source).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
  if (outlines.isEmpty()) {
    Say(QStringLiteral("no outlines in %1").arg(source));
    return false;
  }
  if (!QDir().mkpath(target)) {
    Say(QStringLiteral("cannot create %1").arg(target));
    return false;
  }
  for (const QString& name : outlines) {
    QStringList lines;
    QString error;
    if (!ReadOutline(source + u'/' + name, lines, error)) {
      Say(error);
      return false;
    }
    const QString fd = target + u'/' + QFileInfo(name).completeBaseName() + QStringLiteral(".fd");
    try {
      projects::WriteFolderDataLines(lines, fd, projects::FolderLinesRootName(lines));
    } catch (const ENorkaException& e) {
      Say(e.Message());
      return false;
    }
  }
  return true;
}

// The IPA Gothic family, loaded from its file when fontconfig does not list it.
QString JapaneseFontFamily() {
  for (const char* path : {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                           "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"}) {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
    if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
      return QFontDatabase::applicationFontFamilies(id).first();
  }
  Say(QStringLiteral("IPA Gothic not found; the chalkboards use the default font"));
  return QStringLiteral("IPAGothic");
}

// Reads the shot list (resources/samples/shots.txt).
bool ReadShots(const QString& fileName, QList<TShot>& shots) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    Say(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    return false;
  }
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    QStringList f = line.split(u'|');
    for (QString& field : f) field = field.trimmed();
    TShot shot;
    if (f.size() == 6) {
      shot = {f[0], QDateTime::fromString(f[1], QStringLiteral("yyyy-MM-dd HH:mm:ss")),
              f[2], f[3],
              f[4], f[5]};
    }
    if (f.size() != 6 || !shot.Shot.isValid() || !IsKnownScene(shot.Scene) ||
        shot.FileName.contains(u'/')) {
      Say(QStringLiteral("%1:%2: not a shot line").arg(fileName).arg(i + 1));
      return false;
    }
    shots.append(shot);
  }
  return true;
}

bool MakePhotos(const QString& samples, const QString& target) {
  QList<TShot> shots;
  if (!ReadShots(samples + QStringLiteral("/shots.txt"), shots)) return false;
  if (!QDir().mkpath(target)) {
    Say(QStringLiteral("cannot create %1").arg(target));
    return false;
  }
  const QString family = JapaneseFontFamily();
  for (const TShot& shot : shots) {
    const TCameraFacts facts{QStringLiteral("Dunmarsh Sample"), QStringLiteral("SiteCam S1"),
                             shot.Shot};
    QString error;
    if (!SaveJpegWithExif(RenderSitePhoto(shot, family), facts, target + u'/' + shot.FileName,
                          error)) {
      Say(error);
      return false;
    }
  }
  return true;
}

QString DefaultSampleFolder() {
  return core::GetSpecialFolder(platform::CSIDL_APPDATA) + QStringLiteral("/Dunmarsh/marlo/Sample");
}

// The sample folder (photos and the sample masters beside them) when it is missing, then the
// machine hive's "SamplePhoto" when it is not set. A folder made earlier is left as it is.
bool Install(const QString& resources, const QString& folder) {
  if (!QFileInfo(folder).isDir()) {
    // Built beside its final place and renamed into it, so a broken run leaves no half folder.
    const QString building = folder + QStringLiteral(".partial");
    QDir(building).removeRecursively();
    if (!MakePhotos(resources + QStringLiteral("/samples"), building) ||
        !MakeMasters(resources + QStringLiteral("/samples/masters"), building) ||
        !QDir().rename(building, folder)) {
      QDir(building).removeRecursively();
      Say(QStringLiteral("could not make %1").arg(folder));
      return false;
    }
    Say(QStringLiteral("sample photos made in %1").arg(folder));
  }
  try {
    platform::TRegistry reg(platform::TRootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(kMachineKey, true)) {
      Say(QStringLiteral("cannot open the machine hive"));
      return false;
    }
    if (reg.ReadString(kSamplePhotoValue).isEmpty()) reg.WriteString(kSamplePhotoValue, folder);
    reg.CloseKey();
  } catch (const ENorkaException& e) {
    Say(e.Message());
    return false;
  }
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_samples masters <outline folder> <output folder>\n"
               "       make_samples photos <samples folder> <output folder>\n"
               "       make_samples install <resources folder> [<sample folder>]\n");
  return 2;
}

}  // namespace
}  // namespace marlo::tools

int main(int argc, char** argv) {
  // Pictures are drawn off screen; no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  using namespace marlo::tools;
  if (args.size() == 3 && args[0] == QLatin1String("masters"))
    return MakeMasters(args[1], args[2]) ? 0 : 1;
  if (args.size() == 3 && args[0] == QLatin1String("photos"))
    return MakePhotos(args[1], args[2]) ? 0 : 1;
  if ((args.size() == 2 || args.size() == 3) && args[0] == QLatin1String("install"))
    return Install(args[1], args.size() == 3 ? args[2] : DefaultSampleFolder()) ? 0 : 1;
  return Usage();
}
