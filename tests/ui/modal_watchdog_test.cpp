// The test helpers that answer modal windows never let a test hang: a window left unanswered is
// closed after the limit and the test fails.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QMessageBox>

#include "ui/modal_answer.h"
#include "ui/modal_poller.h"

namespace marlo::ui {
namespace {

TEST(ModalWatchdogTest, AnUnansweredBoxIsClosedAndFailsTheTest) {
  // An answer that looks at the box but does not close it, as a mistaken test would.
  EXPECT_NONFATAL_FAILURE(
      {
        TModalAnswer missed([](QWidget*) {}, 300);
        QMessageBox box(QMessageBox::Question, QStringLiteral("確認"),
                        QStringLiteral("よろしいですか？"), QMessageBox::Yes | QMessageBox::No);
        box.exec();
        EXPECT_EQ(missed.Seen(), 1);
      },
      "left unanswered");
  // A poller whose action never takes the window.
  EXPECT_NONFATAL_FAILURE(
      {
        TModalPoller never([](QWidget*) { return false; }, 300);
        QMessageBox box(QMessageBox::Information, QStringLiteral("通知"), QStringLiteral("完了"));
        box.exec();
        EXPECT_EQ(never.Handled(), 0);
      },
      "QMessageBox \"通知\"");
}

TEST(ModalWatchdogTest, AnAnsweredBoxPassesWithoutTheWatchdog) {
  TModalAnswer yes(
      [](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->done(QMessageBox::Yes); }, 300);
  QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("よろしいですか？"),
                  QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.exec(), QMessageBox::Yes);
  EXPECT_EQ(yes.Seen(), 1);
}

}  // namespace
}  // namespace marlo::ui
