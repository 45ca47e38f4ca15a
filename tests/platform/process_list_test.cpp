#include "platform/process_list.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/system_info.h"

namespace marlo::platform {
namespace {

TEST(ProcessList, ContainsThisProcessWithItsExecutable) {
  const std::vector<TProcessEntry> list = ListProcesses();
  const auto self = std::find_if(list.begin(), list.end(), [](const TProcessEntry& e) {
    return e.ProcessId == CurrentProcessId();
  });
  ASSERT_NE(self, list.end());
#ifndef _WIN32
  EXPECT_EQ(self->ParentProcessId, ::getppid());
#else
  // Windows keeps no parent id to compare with (only the snapshot has it); the parent recorded
  // there must at least not be the process itself.
  EXPECT_NE(self->ParentProcessId, self->ProcessId);
#endif
  EXPECT_EQ(QFileInfo(self->ExePath).canonicalFilePath(),
            QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
  EXPECT_EQ(self->ExeName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

}  // namespace
}  // namespace marlo::platform
