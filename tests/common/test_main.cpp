// Test entry shared by every test executable. Before anything else runs it moves HOME, the XDG
// folders and the registry store into a private temporary tree, so tests never touch the user's
// files, and it creates the application object that thread hand-over and widgets need.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

// Allocations that system libraries keep for the life of the process (font and display
// caches). Built into every test executable, so they hold however the test is started (CTest
// does not pass an environment to each discovered test).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libQt6Gui.so\n"
         "leak:libX11.so\n";
}

int main(int argc, char** argv) {
  QTemporaryDir root(QDir::tempPath() + QStringLiteral("/marlo-test-XXXXXX"));
  if (!root.isValid()) return 2;
  const QByteArray base = root.path().toLocal8Bit();
  const auto setDir = [&](const char* name, const char* sub) {
    const QByteArray path = base + "/" + sub;
    QDir().mkpath(QString::fromLocal8Bit(path));
    qputenv(name, path);
  };
  qputenv("MARLO_TEST_ROOT", base);
  setDir("HOME", "home");
  setDir("XDG_CONFIG_HOME", "home/.config");
  setDir("XDG_DATA_HOME", "home/.local/share");
  setDir("XDG_CACHE_HOME", "home/.cache");
  setDir("XDG_RUNTIME_DIR", "runtime");
  // The runtime folder must be private to the user, or Qt warns on every use.
  QFile::setPermissions(QString::fromLocal8Bit(base + "/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  setDir("MARLO_REGISTRY_DIR", "registry");
  setDir("TMPDIR", "tmp");
#ifdef _WIN32
  // Windows takes its temporary folder from these.
  setDir("TMP", "tmp");
  setDir("TEMP", "tmp");
  // The application data folders: the local one where the XDG data home is on Linux, the
  // roaming one apart from it, as on Windows (test::SetDataHome points both at one folder).
  setDir("APPDATA", "home/AppData/Roaming");
  setDir("LOCALAPPDATA", "home/.local/share");
#endif
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
