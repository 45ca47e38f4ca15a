#pragma once

#include <QString>
#include <exception>

namespace qorvix {

// The library's own log: one UTF-16LE file per library load, written in the same line layout as
// the program's log. All functions may be called from any thread; one lock serialises them.
// Writing before OpenBridgeLog or after CloseBridgeLog does nothing.

// Prunes the folder to the 14 newest "*.log" files, then creates a new file named by the local
// time and writes the byte-order mark and the START block. Nothing when the folder is missing.
void OpenBridgeLog(const QString& folder, const QString& fileName = QString());
// Writes the END block and closes the file; nothing when no log is open.
void CloseBridgeLog();
// Closes the log and frees its state for good (library unload); later writes do nothing.
void FreeBridgeLog();
// Path of the open log file, empty when none is open.
QString BridgeLogFileName();

// Control characters of the text (line breaks, tabs, C0/C1 controls, line and paragraph
// separators) are written escaped ("\\n", "\\r", "\\t", "\\xHH", "\\uHHHH"), so no value can
// start or forge an entry of its own.
void WriteBridgeLog(const QString& text);
void WriteBridgeLogTagged(const QString& tag, const QString& text);
// "%s is Failed. ( %s Raised ( %s ) )" with the operation, the error's class and its message.
void WriteBridgeLogError(const QString& operation, const std::exception& error);

// The text with its control characters escaped as the log writes them.
QString EscapeLogText(const QString& text);

// Class name and message of any error, for log lines.
QString ErrorClassName(const std::exception& error);
QString ErrorMessage(const std::exception& error);

// Deletes the oldest files matching the pattern (by last-write time) while more than keep remain.
void PruneFolder(const QString& folder, const QString& pattern, int keep);

}  // namespace qorvix
