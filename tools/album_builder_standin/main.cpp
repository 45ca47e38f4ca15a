// Stand-in for the older album application's album-builder program (see README.md).

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <sys/stat.h>

namespace {

// Returns the argument right after the first occurrence of name, or an empty string when name is
// absent or is the last argument; e.g. {"-x", "a"} with "-x" gives "a", and {"-x"} gives "".
QString ArgumentAfter(const QStringList& arguments, const QString& name) {
  const qsizetype at = arguments.indexOf(name);
  return at < 0 || at + 1 >= arguments.size() ? QString() : arguments[at + 1];
}

// A test can force one command (its name, "make" or "add") or both ("all") to exit with 1 before
// any other check runs.
bool Fails(const char* command) {
  const QByteArray fail = qgetenv("TESM_BUILDER_FAIL");
  return fail == "all" || fail == command;
}

// Appends one tab-separated line per run to the file named by TESM_BUILDER_LOG; when the variable
// is unset, or the file cannot be opened, the run is not logged.
void Log(const QStringList& fields) {
  const QString path = qEnvironmentVariable("TESM_BUILDER_LOG");
  if (path.isEmpty()) return;
  QFile file(path);
  if (file.open(QIODevice::Append)) file.write((fields.join(u'\t') + u'\n').toUtf8());
}

// Each UTF-16 unit is written low byte first, followed by a two-byte zero terminator; "A" becomes
// 41 00 00 00.
QByteArray Utf16Le(const QString& text) {
  QByteArray bytes;
  for (const QChar c : text) {
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  return bytes + QByteArray(2, '\0');
}

// Exit codes: 1 forced failure; 2 when the data folder is missing, a folder or header cannot be
// written, or all 9999 numbers are taken; 0 on success. TESM_BUILDER_NO_ALBUM=1 reports success
// without creating an album.
int MakeAlbum(const QString& dataFolder, const QString& name) {
  if (Fails("make")) return 1;
  if (!QFileInfo(dataFolder).isDir()) return 2;
  if (qgetenv("TESM_BUILDER_NO_ALBUM") == "1") return 0;
  // Taken numbers are skipped, so an earlier album is never overwritten; with ALB0001 and ALB0002
  // present, the new album is ALB0003.
  for (int number = 1; number < 10000; ++number) {
    const QString folder =
        dataFolder + QStringLiteral("/ALB%1").arg(number, 4, 10, QLatin1Char('0'));
    if (QFileInfo::exists(folder)) continue;
    if (!QDir().mkpath(folder)) return 2;
    QFile header(folder + QStringLiteral("/MMalbum"));
    if (!header.open(QIODevice::WriteOnly)) return 2;
    header.write(QByteArray("MMabm") + QByteArray(7, '\0') + Utf16Le(name));
    return 0;
  }
  return 2;
}

// Exit codes: 1 forced failure; 3 when the folder has no MMalbum header; 4 when the list cannot be
// read, a listed name is not a file in the album folder, or MMphotos.txt cannot be opened. Every
// name is checked before any is written, so a failure leaves MMphotos.txt unchanged.
int AddPhotos(const QString& albumFolder, const QString& listFile) {
  if (Fails("add")) return 1;
  if (!QFileInfo(albumFolder + QStringLiteral("/MMalbum")).isFile()) return 3;
  QFile list(listFile);
  if (!list.open(QIODevice::ReadOnly)) return 4;
  // "a.jpg,,b.jpg" gives two names; an empty list gives none and succeeds without appending.
  const QStringList names = QString::fromUtf8(list.readAll()).split(u',', Qt::SkipEmptyParts);
  for (const QString& name : names)
    if (!QFileInfo(albumFolder + u'/' + name).isFile()) return 4;
  QFile photos(albumFolder + QStringLiteral("/MMphotos.txt"));
  if (!photos.open(QIODevice::Append)) return 4;
  for (const QString& name : names) photos.write((name + u'\n').toUtf8());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments().mid(1);
  // The list file's mode and content are logged after the arguments, so a test can see how the
  // caller wrote the file.
  QStringList logged = arguments;
  const QString csv = ArgumentAfter(arguments, QStringLiteral("-addPhotoCsv"));
  if (!csv.isEmpty()) {
    // Who may use the list: its permission bits in octal ("600": the owner only).
    struct stat status {};
    logged << (::stat(QFile::encodeName(csv).constData(), &status) == 0
                   ? QStringLiteral("mode=%1").arg(status.st_mode & 0777, 0, 8)
                   : QStringLiteral("mode=?"));
    QFile list(csv);
    if (list.open(QIODevice::ReadOnly)) logged << QString::fromUtf8(list.readAll());
  }
  Log(logged);
  const int delay = qEnvironmentVariableIntValue("TESM_BUILDER_DELAY_MS");
  if (delay > 0) QThread::msleep(static_cast<unsigned long>(delay));
  // A test holds the add command here (after the log line) until it makes the gate file; a
  // minute at most, so that a test that never opens it cannot hang.
  const QString gate = qEnvironmentVariable("TESM_BUILDER_GATE");
  // Only the add command waits, and only while the gate variable is set: at most 60000 ms, in 10
  // ms steps.
  const bool adding = !arguments.isEmpty() && arguments[0] == QLatin1String("-addPhotoAlbumRoot");
  for (int waited = 0; adding && !gate.isEmpty() && !QFileInfo::exists(gate) && waited < 60000;
       waited += 10)
    QThread::msleep(10);

  // Only these two exact four-argument forms run a command; any other order or count prints the
  // usage and exits with 5.
  if (arguments.size() == 4 && arguments[0] == QLatin1String("-makeAlbumRoot") &&
      arguments[2] == QLatin1String("-makeAlbumName"))
    return MakeAlbum(arguments[1], arguments[3]);
  if (arguments.size() == 4 && arguments[0] == QLatin1String("-addPhotoAlbumRoot") &&
      arguments[2] == QLatin1String("-addPhotoCsv"))
    return AddPhotos(arguments[1], arguments[3]);
  QTextStream(stderr) << "usage: -makeAlbumRoot <folder> -makeAlbumName <name> | "
                         "-addPhotoAlbumRoot <folder> -addPhotoCsv <file>\n";
  return 5;
}
