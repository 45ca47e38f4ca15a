#pragma once

// The layout of log files written by the program and by the bridge library: a START banner,
// one time-stamped line per entry, an END banner. Only the texts live here; each writer owns its
// file, encoding and lock.

#include <QDateTime>
#include <QString>

namespace marlo::loglayout {

// "yyyy/mm/dd hh:nn:ss.zzz"
inline QString FormatLogTime(const QDateTime& time) {
  return time.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"));
}

// "yyyymmdd-hhnnss.zzz.log": the name of a log opened at that time.
inline QString LogFileNameFor(const QDateTime& time) {
  return time.toString(QStringLiteral("yyyyMMdd-HHmmss.zzz")) + QStringLiteral(".log");
}

inline QString SlashRule() {
  return QString(60, QLatin1Char('/'));
}
inline QString HyphenRule() {
  return QString(41, QLatin1Char('-'));
}

inline QString StartBanner(const QDateTime& time, const QString& commandLine) {
  return SlashRule() + QStringLiteral("\r\n") + FormatLogTime(time) + QStringLiteral("\tSTART\t") +
         commandLine + QStringLiteral("\r\n") + HyphenRule() + QStringLiteral("\r\n");
}

inline QString EndBanner(const QDateTime& time) {
  return HyphenRule() + QStringLiteral("\r\n") + FormatLogTime(time) + QStringLiteral("\tEND\r\n") +
         SlashRule() + QStringLiteral("\r\n");
}

inline QString LogLine(const QDateTime& time, const QString& text) {
  return FormatLogTime(time) + QLatin1Char('\t') + text + QStringLiteral("\r\n");
}

inline QString TaggedText(const QString& tag, const QString& text) {
  return tag + QLatin1Char('\t') + text;
}

}  // namespace marlo::loglayout
