#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/exception.h"

namespace marlo::platform {

// A checked save that did not happen: the message names the step and the system's reason. The
// file at the path is then as it was before.
MARLO_DECLARE_EXCEPTION(ECheckedWriteError, ENorkaException);

// Replaces the file at path with data as one step: the bytes go to a new hidden file in the same
// folder, every write is checked (a full disk is an error, never a short file), the file is
// flushed to the disk (fsync) and closed, and only then renamed over path; the folder is flushed
// last. Any failure removes the new file and raises ECheckedWriteError, so a crash or a full disk
// leaves the old file or the new one, never a cut or empty one.
//
// Unlike QSaveFile, which on Qt 6.4 can install an empty file after a buffered write failed, it
// checks everything itself. A symbolic link at path is never followed: the rename replaces the
// link, not the file it names. A replaced regular file keeps its permission bits; a new file gets
// mode 0666 less the umask. Any thread; one writer per path at a time.
void WriteFileChecked(const QString& path, const QByteArray& data);
// The same for a path given as its exact bytes (names that are not valid in the narrow
// encoding stay as they are).
void WriteFileChecked(const QByteArray& pathBytes, const QByteArray& data);

// Test seam: receives each step of WriteFileChecked in order ("create", "write", "fsync",
// "close", "rename", "sync folder") with the path it concerns. Empty in the program.
using TCheckedWriteStepHook = std::function<void(const char* step, const QByteArray& path)>;
void SetCheckedWriteStepHook(TCheckedWriteStepHook hook);

}  // namespace marlo::platform
