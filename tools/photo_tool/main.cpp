// photo_tool: the program's photo file operations from the command line (see README.md).
#include <QCoreApplication>
#include <QStringList>

#include "core/ansi.h"
#include "photo_commands.h"

namespace {

// Printed to stderr after every usage error, below the message that names what was wrong.
const char Usage[] =
    "usage:\n"
    "  photo_tool info FILE\n"
    "  photo_tool set-date FILE \"yyyy:mm:dd hh:nn:ss\"\n"
    "  photo_tool save-copy SRC DST [--turn N] [--flip-h] [--flip-v] [--quality Q]\n"
    "                               [--correction HEX] [--allow-damaged]\n"
    "  photo_tool marker FILE";

// Dispatches on the first argument and checks each command's argument count before calling it;
// every problem with the command line is thrown as EUsageError, and reaching the end means
// success, so it returns 0.
int Run(const QStringList& args) {
  using namespace photo_tool;
  if (args.isEmpty()) throw EUsageError(QStringLiteral("no command given"));
  const QString command = args.first();
  const QStringList rest = args.mid(1);
  // Throws when fewer than count arguments follow the command; the commands with a fixed count
  // also refuse extra ones themselves.
  auto need = [&](qsizetype count) {
    if (rest.size() < count)
      throw EUsageError(QStringLiteral("%1: missing arguments").arg(command));
  };
  if (command == QLatin1String("info")) {
    need(1);
    if (rest.size() > 1) throw EUsageError(QStringLiteral("info: too many arguments"));
    CommandInfo(rest[0]);
  } else if (command == QLatin1String("set-date")) {
    need(2);
    if (rest.size() > 2) throw EUsageError(QStringLiteral("set-date: too many arguments"));
    CommandSetDate(rest[0], rest[1]);
  } else if (command == QLatin1String("save-copy")) {
    need(2);
    // save-copy takes no maximum: everything after the two file names is handed on as options and
    // checked there.
    CommandSaveCopy(rest[0], rest[1], rest.mid(2));
  } else if (command == QLatin1String("marker")) {
    need(1);
    if (rest.size() > 1) throw EUsageError(QStringLiteral("marker: too many arguments"));
    CommandMarker(rest[0]);
  } else {
    throw EUsageError(QStringLiteral("unknown command \"%1\"").arg(command));
  }
  return 0;
}

}  // namespace

// Exit status is 0 on success, 2 for a usage error (message plus usage text) and 1 for any other
// error caught here, reported with its message.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // File names are taken as the exact bytes given, like every other name the program handles.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << marlo::core::AnsiToString(QByteArray(argv[i]));
  try {
    return Run(args);
  } catch (const photo_tool::EUsageError& e) {
    photo_tool::PrintLine(stderr, QStringLiteral("photo_tool: %1").arg(e.Message()));
    photo_tool::PrintLine(stderr, QString::fromLatin1(Usage));
    return 2;
  } catch (const marlo::ENorkaException& e) {
    photo_tool::PrintLine(stderr, QStringLiteral("photo_tool: error: %1").arg(e.Message()));
    return 1;
  } catch (const std::exception& e) {
    photo_tool::PrintLine(stderr, QStringLiteral("photo_tool: error: %1").arg(e.what()));
    return 1;
  }
}
