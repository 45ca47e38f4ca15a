#pragma once

#include <QString>
#include <QStringList>

namespace marlo::platform {

// String values of the version resource of a Windows (PE) executable, as the album link reads
// them from the older album application's program: the first translation listed under
// "\VarFileInfo\Translation" picks the sub-block "\StringFileInfo\llllcccc\" (language and code
// page as four lower-case hex digits each), and each key is looked up in it.
//
// Every offset and length is checked against the file and the resource, so a file that is no
// PE executable, has no version resource or is damaged anywhere only yields false; the reader
// never reads outside the file and never allocates more than the resource's own (capped) size.
// Stateless; any thread.
bool ReadVersionStrings(const QString& exePath, const QStringList& keys, QStringList& values);

// One value; empty when it cannot be read.
QString ReadVersionString(const QString& exePath, const QString& key);

}  // namespace marlo::platform
