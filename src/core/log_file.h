#pragma once

#include <QString>

namespace marlo::core {

// The process log: one file per run, START and END banners, one time-stamped line per entry.
// All functions may be called from any thread; one lock serialises them.

// Keeps at most 14 older "*.log" files in the folder, then opens (appending) or creates the log
// file and writes the START banner. Nothing happens when the folder does not exist. An empty name
// means a name made from the present time. Returns whether a log is open afterwards.
bool OpenLogFile(const QString& folder, const QString& name = QString());
// Writes the END banner and closes the log; nothing when none is open.
void CloseLogFile();
// Appends one line; nothing when the text is empty or no log is open. Never raises.
void WriteLog(const QString& text);
// WriteLog of tag + tab + text; writers pass their class name as the tag.
void WriteLogTagged(const QString& tag, const QString& text);
// Full path of the open log file, empty when none is open.
QString LogFileName();

// Deletes the oldest "*.log" files of the folder until at most `keep` remain (ordered by their
// last-write time). A deletion that fails is skipped.
void PruneLogFolder(const QString& folder, int keep);

}  // namespace marlo::core
