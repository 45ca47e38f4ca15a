#pragma once

#include <QByteArray>
#include <QString>

namespace marlo::test {

// Root of the private temporary tree that the test main created for this process;
// HOME, the XDG folders and MARLO_REGISTRY_DIR all point below it.
QString TestRoot();

// A fresh empty folder below TestRoot(), unique per call.
QString MakeTempFolder(const QString& prefix = QStringLiteral("t"));

// Points the user's application data folder (CSIDL_APPDATA, CSIDL_LOCAL_APPDATA) at path: the
// XDG data home, and on Windows also APPDATA and LOCALAPPDATA. The XDG variable holds the value
// to restore afterwards.
void SetDataHome(const QByteArray& path);

// Whole-file helpers for fixtures.
bool WriteWholeFile(const QString& path, const QByteArray& data);
QByteArray ReadWholeFile(const QString& path);

// Runs a command line tool (no shell); returns its exit code, -1 when it could not start.
int RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr,
            int timeoutMs = 60000);

// True when the tool can be found on PATH.
bool HasTool(const QString& program);

}  // namespace marlo::test
