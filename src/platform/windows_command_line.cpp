/*
 * Builds one Windows command line from an argument list: QuoteWindowsArgument escapes each
 * argument by itself, and WindowsCommandLine quotes every argument and joins them with single
 * spaces.
 */
#include "platform/windows_command_line.h"

#include <algorithm>

namespace marlo::platform {

QString QuoteWindowsArgument(const QString& argument) {
  const auto needsQuotes = [](QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\v') || c == QLatin1Char('"');
  };
  // An empty argument falls through to quoting, so it becomes "" on the line instead of vanishing
  // between two spaces.
  if (!argument.isEmpty() && std::none_of(argument.begin(), argument.end(), needsQuotes))
    return argument;
  QString quoted(QLatin1Char('"'));
  qsizetype backslashes = 0;
  for (const QChar c : argument) {
    // Backslashes are only counted here, because how many get written depends on the next
    // character.
    if (c == QLatin1Char('\\')) {
      ++backslashes;
      continue;
    }
    if (c == QLatin1Char('"')) {
      // Each backslash before a quote is escaped, and so is the quote itself.
      quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
      quoted += c;
    } else {
      // Backslashes before any other character stay literal, so C:\dir keeps its single backslash.
      quoted += QString(backslashes, QLatin1Char('\\'));
      quoted += c;
    }
    backslashes = 0;
  }
  // Backslashes before the closing quote would escape it.
  quoted += QString(backslashes * 2, QLatin1Char('\\'));
  quoted += QLatin1Char('"');
  return quoted;
}

QString WindowsCommandLine(const QStringList& arguments) {
  QStringList quoted;
  quoted.reserve(arguments.size());
  for (const QString& argument : arguments) quoted.push_back(QuoteWindowsArgument(argument));
  return quoted.join(QLatin1Char(' '));
}

}  // namespace marlo::platform
