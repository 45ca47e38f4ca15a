#include "platform/process_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>

namespace marlo::platform {
namespace {

TEST(ProcessList, ContainsThisProcessWithItsExecutable) {
  const std::vector<TProcessEntry> list = ListProcesses();
  const auto self = std::find_if(list.begin(), list.end(),
                                 [](const TProcessEntry& e) { return e.ProcessId == ::getpid(); });
  ASSERT_NE(self, list.end());
  EXPECT_EQ(self->ParentProcessId, ::getppid());
  EXPECT_EQ(QFileInfo(self->ExePath).canonicalFilePath(),
            QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
  EXPECT_EQ(self->ExeName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

}  // namespace
}  // namespace marlo::platform
