// Quoting an argument list into one Windows command line, by the rules the started program's C
// runtime splits it with.
#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

namespace marlo::platform {
namespace {

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsItAndEscapesBackslashesBeforeQuotes) {
  struct TCase {
    const char* Argument;
    const char* Quoted;
  };
  const TCase cases[] = {
      {"plain", "plain"},
      {"", "\"\""},  // an empty argument must stay one
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"line\nend", "\"line\nend\""},
      {"quote\"inside", "\"quote\\\"inside\""},      // the quote escaped
      {"back\\slash", "back\\slash"},                // a backslash alone is plain
      {"C:\\My Photos\\", "\"C:\\My Photos\\\\\""},  // doubled before the closing quote
      {"a\\\"b", "\"a\\\\\\\"b\""},                  // 1 backslash + quote: 3 and the quote
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},            // 2 backslashes + quote: 5 and the quote
      {"\\\\server\\share", "\\\\server\\share"},
      {"x\\\\ y", "\"x\\\\ y\""},  // backslashes not before a quote stay
  };
  for (const TCase& c : cases)
    EXPECT_EQ(QuoteWindowsArgument(QString::fromUtf8(c.Argument)).toStdString(), c.Quoted)
        << "argument: " << c.Argument;
  EXPECT_EQ(QuoteWindowsArgument(QStringLiteral("写真 フォルダ")),
            QStringLiteral("\"写真 フォルダ\""));
}

TEST(WindowsCommandLine, JoinsQuotedArgumentsWithSpaces) {
  EXPECT_EQ(WindowsCommandLine({QStringLiteral("C:\\Tools\\run.exe"), QStringLiteral("a b"),
                                QString(), QStringLiteral("c")}),
            QStringLiteral("C:\\Tools\\run.exe \"a b\" \"\" c"));
  EXPECT_EQ(WindowsCommandLine({}), QString());
}

}  // namespace
}  // namespace marlo::platform
