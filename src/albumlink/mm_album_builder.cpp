/*
 * Runs the older edition's album-builder program as a child process and waits for it to end. A
 * process-wide mutex guards the path override and the time-and-serial counter used to name list
 * files, so several workers may call at once. AddPhotos writes its name list to a temporary file
 * and passes that file's name. Run turns a missing program, a failed start or an abnormal exit
 * into -1.
 */
#include "albumlink/mm_album_builder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <mutex>

#include "core/ansi.h"
#include "core/log_file.h"

namespace marlo::albumlink {

namespace {

const char* const kBuilderName = "TesmAlbumBuilder.exe";

// Guards the three values below; the serial is reset whenever GLastTimeText changes.
std::mutex GLock;
QString GBuilderPath;
QString GLastTimeText;
int GSerial = 0;

}  // namespace

QString TMMAlbumBuilder::BuilderPath() {
  {
    std::lock_guard guard(GLock);
    if (!GBuilderPath.isEmpty()) return GBuilderPath;
  }
  const QString folder =
      QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  return folder + QLatin1Char('/') + QLatin1String(kBuilderName);
}

void TMMAlbumBuilder::SetBuilderPath(const QString& path) {
  std::lock_guard guard(GLock);
  GBuilderPath = path;
}

// The time text has millisecond resolution. Calls in the same millisecond get serials 1, 2, 3
// padded to three digits, e.g. "…14.123001" then "…14.123002". A serial above 999 grows past three
// digits, since 3 is only the minimum width.
QString TMMAlbumBuilder::NextListFileName() {
  const QString timeText =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss.zzz"));
  int serial = 0;
  {
    std::lock_guard guard(GLock);
    if (timeText != GLastTimeText) {
      GLastTimeText = timeText;
      GSerial = 0;
    }
    serial = ++GSerial;
  }
  return QDir::tempPath() + QStringLiteral("/MMATemp_") + timeText +
         QStringLiteral("%1").arg(serial, 3, 10, QLatin1Char('0'));
}

int TMMAlbumBuilder::Run(const QStringList& arguments) {
  const QString builder = BuilderPath();
  try {
    // EInnerError is thrown only to reach the shared catch, which logs it; the caller sees -1 in
    // either case.
    if (!QFileInfo(builder).isFile())
      throw EInnerError(QStringLiteral("%1 is not installed.").arg(QLatin1String(kBuilderName)));
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(builder, arguments);
    // A timeout of -1 waits without limit.
    if (!process.waitForStarted(-1))
      throw EInnerError(
          QStringLiteral("%1 could not be started. (%2)").arg(builder, process.errorString()));
    process.waitForFinished(-1);
    // A crash gives -1; otherwise the program's own exit code is returned unchanged.
    if (process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
  } catch (const EInnerError& e) {
    core::WriteLogTagged(QStringLiteral("TMMAlbumBuilder"),
                         QStringLiteral("%1 : %2").arg(e.ClassName(), e.Message()));
    return -1;
  }
}

int TMMAlbumBuilder::MakeAlbum(const QString& dataFolder, const QString& albumName) {
  return Run(
      {QStringLiteral("-makeAlbumRoot"), dataFolder, QStringLiteral("-makeAlbumName"), albumName});
}

int TMMAlbumBuilder::AddPhotos(const QString& albumFolder, const QStringList& fileNames) {
  // Created new (never through a file or link someone else put there), readable by this user
  // only, with a part nobody can guess; removed when the builder is done.
  QTemporaryFile file(NextListFileName() + QStringLiteral(".XXXXXX"));
  file.setAutoRemove(true);
  // The names become one comma-joined line, converted by StringToAnsi before writing.
  const QByteArray bytes = core::StringToAnsi(fileNames.join(QLatin1Char(',')));
  // A failed open, short write or failed flush is logged with the template, since no real name may
  // exist yet, and returns -1 without running the builder.
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
    core::WriteLogTagged(
        QStringLiteral("TMMAlbumBuilder"),
        QStringLiteral("list file %1 : %2").arg(file.fileTemplate(), file.errorString()));
    return -1;
  }
  // Closing keeps the file on disk; auto-removal happens only when the object is destroyed after
  // Run returns, so the builder can still open it.
  file.close();
  return Run({QStringLiteral("-addPhotoAlbumRoot"), albumFolder, QStringLiteral("-addPhotoCsv"),
              file.fileName()});
}

}  // namespace marlo::albumlink
