// Stand-in for the update service (see README.md beside this file): HTTPS on 127.0.0.1, one
// request per connection, behaviour from a control file read for every connection.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#ifdef _WIN32
#include <QMetaObject>
#include <thread>
#else
#include <unistd.h>

#include <QSocketNotifier>
#endif

#include "standin_server.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString cert, key, control;
  quint16 port = 0;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QStringLiteral("--cert"))
      cert = args[i + 1];
    else if (args[i] == QStringLiteral("--key"))
      key = args[i + 1];
    else if (args[i] == QStringLiteral("--control"))
      control = args[i + 1];
    else if (args[i] == QStringLiteral("--port"))
      port = static_cast<quint16>(args[i + 1].toUInt());
  }
  if (cert.isEmpty() || key.isEmpty() || control.isEmpty()) {
    std::fprintf(stderr,
                 "usage: update_standin --cert FILE --key FILE --control FILE [--port N]\n");
    return 2;
  }
  updatestandin::TStandinServer server(cert, key, control);
  if (!server.listen(QHostAddress::LocalHost, port)) {
    std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
    return 1;
  }
  std::printf("PORT %u\n", static_cast<unsigned>(server.serverPort()));
  std::fflush(stdout);
  // The stand-in ends with its parent: when standard input closes.
#ifdef _WIN32
  // Windows cannot watch a pipe with a socket notifier: a thread waits for its end instead.
  std::thread([&app] {
    while (std::fgetc(stdin) != EOF) {
    }
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  }).detach();
#else
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
    }
  });
#endif
  return app.exec();
}
