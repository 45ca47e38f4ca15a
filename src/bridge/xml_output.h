#pragma once

#include <QString>

#include "bridge/bridge_error.h"

namespace qorvix {

// A caller-chosen output path the library will not write to.
MARLO_DECLARE_EXCEPTION(EXmlOutputError, ENorkaException);

// Raises EXmlOutputError when something exists at the path that is not a regular file (a device,
// a FIFO, a folder, a socket, or a symbolic link of any kind, dangling or not): writing there would
// replace it by a regular file or write through it. A missing path or a regular file is fine.
void CheckOutputPath(const QString& path);

// The text with every character that XML 1.0 cannot carry (controls other than tab, line feed and
// carriage return, unpaired surrogates, U+FFFE and U+FFFF) replaced by U+FFFD, so that one odd name
// cannot make the whole document unwritable. Sets *replaced when anything was replaced.
QString XmlSafeText(const QString& text, bool* replaced = nullptr);

}  // namespace qorvix
