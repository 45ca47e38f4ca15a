#pragma once

// The command line of a Windows program is one string that the started program splits into its
// arguments itself, by the rules of the C runtime (and CommandLineToArgvW). These functions
// build such a line from an argument list so that the program gets back exactly that list.
// Pure text work: usable and tested on every system.

#include <QString>
#include <QStringList>

namespace marlo::platform {

// One argument as it must appear on the line: unchanged when it needs no quotes; otherwise in
// double quotes, with a backslash before each quote it holds and with the backslashes doubled
// that come before a quote or before the closing quote.
QString QuoteWindowsArgument(const QString& argument);
// The arguments quoted and joined by single spaces.
QString WindowsCommandLine(const QStringList& arguments);

}  // namespace marlo::platform
