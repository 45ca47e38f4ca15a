#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "decode_fixtures.h"
#include "exif_fixtures.h"

namespace marlo::test {

struct TToolRun {
  int Code = -1;  // -1: did not start or did not end normally
  QByteArray Out;
  QByteArray Err;
};

// Runs a program (no shell) with separate output channels and optional extra environment.
inline TToolRun RunProgram(const QString& program, const QStringList& args,
                           const QStringList& env = {}, int timeoutMs = 120000) {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  for (const QString& kv : env) e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
  p.setProcessEnvironment(e);
  p.start(program, args);
  TToolRun run;
  if (!p.waitForStarted(10000)) return run;
  p.waitForFinished(timeoutMs);
  run.Out = p.readAllStandardOutput();
  run.Err = p.readAllStandardError();
  if (p.exitStatus() == QProcess::NormalExit) run.Code = p.exitCode();
  return run;
}

inline QString PhotoToolPath() {
  return QStringLiteral(PHOTO_TOOL_PATH);
}

inline TToolRun PhotoTool(const QStringList& args, const QStringList& env = {}) {
  return RunProgram(PhotoToolPath(), args, env);
}

// Oracle tests never pass silently: without the tool they fail.
#define MARLO_REQUIRE_TOOL(name) \
  ASSERT_TRUE(::marlo::test::HasTool(QStringLiteral(name))) << name " is required by this test"

// exiftool with the arguments; fails the test unless it ran and succeeded.
inline QByteArray RunExifToolChecked(const QStringList& args) {
  const TToolRun run = RunProgram(QStringLiteral("exiftool"), args);
  EXPECT_EQ(run.Code, 0) << "exiftool " << args.join(u' ').toStdString() << "\n"
                         << run.Out.constData() << run.Err.constData();
  return run.Out;
}

// Every tag exiftool reads ("[Group] Name" -> value, numeric), file-system facts left out.
inline QMap<QString, QString> ExifToolTags(const QString& path) {
  const QByteArray out =
      RunExifToolChecked({QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"),
                          QStringLiteral("-n"), QStringLiteral("-u"), path});
  QMap<QString, QString> tags;
  for (const QByteArray& raw : out.split('\n')) {
    const QString line = QString::fromUtf8(raw);
    const qsizetype colon = line.indexOf(QLatin1String(": "));
    if (colon < 0) continue;
    const QString key = line.left(colon).simplified();
    if (key.startsWith(QLatin1String("[System]")) || key.startsWith(QLatin1String("[ExifTool]")))
      continue;
    QString unique = key;
    for (int n = 2; tags.contains(unique); ++n) unique = key + QStringLiteral(" #%1").arg(n);
    tags.insert(unique, line.mid(colon + 2).trimmed());
  }
  EXPECT_FALSE(tags.isEmpty()) << "exiftool read nothing from " << path.toStdString();
  return tags;
}

// Warnings and errors of exiftool's validation, one text per issue.
inline QStringList ExifToolIssues(const QString& path) {
  const QByteArray out = RunExifToolChecked({QStringLiteral("-validate"),
                                             QStringLiteral("-warning"), QStringLiteral("-error"),
                                             QStringLiteral("-a"), QStringLiteral("-s"), path});
  EXPECT_TRUE(out.contains("Validate")) << "exiftool did not validate " << path.toStdString();
  QStringList issues;
  for (const QByteArray& raw : out.split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line.startsWith(QLatin1String("Warning")) || line.startsWith(QLatin1String("Error")))
      issues << line.simplified();
  }
  return issues;
}

// A photo with Exif written by exiftool: the tags given, a 160 x 120 thumbnail when asked for.
inline QString ExifToolPhoto(const QString& folder, const QString& name, const QByteArray& jpeg,
                             const QStringList& tags, bool withThumbnail) {
  const QString path = folder + u'/' + name;
  EXPECT_TRUE(WriteWholeFile(path, jpeg));
  QStringList args{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                   QStringLiteral("-n")};
  args << tags;
  if (withThumbnail) {
    const QString thumb = folder + QStringLiteral("/thumb-source.jpg");
    EXPECT_TRUE(WriteWholeFile(
        thumb, EncodeTestJpeg(160, 120, false, false, {{0, 200, 0}, {200, 200, 0}}, 80)));
    args << QStringLiteral("-ThumbnailImage<=") + thumb;
  }
  args << path;
  RunExifToolChecked(args);
  return path;
}

// Positions where two byte strings of the same length differ.
inline QList<qsizetype> DifferingBytes(const QByteArray& a, const QByteArray& b) {
  QList<qsizetype> at;
  for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) at << i;
  return at;
}

}  // namespace marlo::test
