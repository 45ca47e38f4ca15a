#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>

#include "platform/exception.h"

namespace photo_tool {

using marlo::ENorkaException;

// A failure the tool reports with its message and exit status 1.
MARLO_DECLARE_EXCEPTION(EToolError, ENorkaException);
// Wrong arguments: reported with the usage text and exit status 2.
MARLO_DECLARE_EXCEPTION(EUsageError, ENorkaException);

// Writes a line of text as UTF-8.
void PrintLine(std::FILE* stream, const QString& text);

// The commands; each raises EToolError or EUsageError on failure.
void CommandInfo(const QString& file);
void CommandSetDate(const QString& file, const QString& date);
void CommandSaveCopy(const QString& source, const QString& destination, const QStringList& options);
void CommandMarker(const QString& file);

}  // namespace photo_tool
