#pragma once

#include <QString>

class QIODevice;

namespace marlo::platform {

// The two strings of a Windows executable's version resource that the album application link
// needs, taken from the string table of the first translation that "\VarFileInfo\Translation"
// lists. A key that the table does not hold reads as empty text.
struct TPeVersionInfo {
  QString ProductName;
  QString FileVersion;
};

// Reads the version resource of a Windows (PE) executable. Every read is checked against the
// file: a damaged, truncated or hostile file (or one without a version resource) gives false and
// a short reason in *error, never more than a few small reads, whatever its header claims. The
// device must be open for reading and random access; its position is changed.
// Any thread; the device belongs to the caller.
bool ReadPeVersionInfo(QIODevice& device, TPeVersionInfo* info, QString* error = nullptr);

// The same for a file on disk; a file that cannot be opened is a failure too. Any thread.
bool ReadPeVersionInfo(const QString& fileName, TPeVersionInfo* info, QString* error = nullptr);

}  // namespace marlo::platform
