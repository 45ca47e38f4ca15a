#pragma once

#include <QByteArray>
#include <QString>

namespace marlo::test {

// Root of the private temporary tree that the test main created for this process;
// HOME, the XDG folders and MARLO_REGISTRY_DIR all point below it.
QString TestRoot();

// A fresh empty folder below TestRoot(), unique per call.
QString MakeTempFolder(const QString& prefix = QStringLiteral("t"));

// Whole-file helpers for fixtures.
bool WriteWholeFile(const QString& path, const QByteArray& data);
QByteArray ReadWholeFile(const QString& path);

// Runs a command line tool (no shell); returns its exit code, -1 when it could not start.
int RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr,
            int timeoutMs = 60000);

// True when the tool can be found on PATH.
bool HasTool(const QString& program);

}  // namespace marlo::test
