#pragma once

#include <QString>
#include <QStringList>

namespace marlo::tools {

// Reads an outline (resources/masters/README.md) and gives its folder lines, root first, depth
// first, in the program's folder-line format. False with a message naming file and line when the
// outline breaks the format.
bool ReadOutline(const QString& fileName, QStringList& folderLines, QString& error);

}  // namespace marlo::tools
