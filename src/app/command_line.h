#pragma once

#include <string>
#include <vector>

namespace marlo::app {

// What the command line asks of the process before any window exists.
enum class TCommandLineRequest { Run, ShowVersion, ShowHelp };

// "--version"/"-v" and "--help"/"-h" (the first of them wins); everything else, Qt's own
// options included, is left to the program.
TCommandLineRequest ParseCommandLine(const std::vector<std::string>& arguments);

// Whether the user's messages are Japanese: the first set of LC_ALL, LC_MESSAGES and LANG names
// a Japanese locale. Read from the environment, as no application object exists yet.
bool UserLanguageIsJapanese();

// The text printed for the version and the help, in Japanese or English.
std::string VersionText(bool japanese);
std::string HelpText(bool japanese);

}  // namespace marlo::app
