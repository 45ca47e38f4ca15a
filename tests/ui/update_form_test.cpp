// The update dialog and the check-and-offer sequence against the update service stand-in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "modal_answer.h"
#include "platform/special_folders.h"
#include "ui/update/confirm_update_form.h"
#include "ui/update/update_ui.h"
#include "update/update_background_check.h"
#include "update/update_files.h"
#include "update/update_standin.h"

namespace marlo::ui {
namespace {

using test::TUpdateStandin;

class UpdateForm : public test::TUpdateStandinSuite {
 protected:
  // The base SetUp has to run first because the lines below use Standin; a skipped suite returns
  // at once so that nothing is written for it.
  void SetUp() override {
    TUpdateStandinSuite::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(
        test::WriteWholeFile(Standin->Path("installer.bin"),
                             TUpdateStandin::FakeInstaller(QStringLiteral(" 1.2.3 "), 200000)));
    TUpdateStandin::SetHiveValue(update::kUpdateHostValue,
                                 QStringLiteral("localhost:%1").arg(Standin->Port()));
    // A pending updater left by an earlier test would break the PendingUpdater expectations below,
    // so each test starts with none.
    update::ClearPendingUpdater();
  }

  // Keeps the event queue running until the condition holds (bounded, as a hang guard only).
  static bool WaitUntil(const std::function<bool()>& condition) {
    // The 60-second limit only guards against a hang; a passing test leaves the loop as soon as
    // the condition holds.
    const QDeadlineTimer guard(60000);
    while (!condition() && !guard.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is checked once more, so a condition that became true on the last pass still
    // counts; false means the time ran out.
    return condition();
  }
  // Answers the update dialog once it shows its method page; any other window is closed.
  static std::function<void(QWidget*)> OnMethodPage(std::function<void(TConfirmUpdateForm*)> act) {
    // The action is moved into the returned closure, which is called with whatever window becomes
    // modal.
    return [act = std::move(act)](QWidget* modal) {
      auto* form = dynamic_cast<TConfirmUpdateForm*>(modal);
      // Message boxes and other modal windows are closed so that they do not block the sequence
      // under test.
      if (form == nullptr) {
        modal->close();
        return;
      }
      // The dialog reaches the method page only after its download has finished. The wait result
      // is ignored, so on a timeout the action runs on whatever page is showing.
      WaitUntil([&] { return form->PageControl->currentWidget() == form->TabMethod; });
      act(form);
    };
  }
};

TEST_F(UpdateForm, WalksFromTheDownloadThroughTheMethodToTheConfirmation) {
  Standin->WriteControl({{"fault", "none"}});
  const QString target = test::MakeTempFolder(QStringLiteral("form")) + "/MarloUpdate.tmp";
  // The last argument is false for a manual check; with false a failed download shows the error
  // page, with true the dialog closes instead (see the next two tests).
  TConfirmUpdateForm form(nullptr, Standin->InstallerUrl(), target, false);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("アップデートの確認"));
  // The dialog opens on the download page with both navigation buttons disabled until the download
  // ends.
  EXPECT_EQ(form.PageControl->currentWidget(), form.TabDownload);
  EXPECT_EQ(form.LabelDownloadTitle->text(), QStringLiteral("　最新版をダウンロードしています。"));
  EXPECT_FALSE(form.BtnBack->isEnabled());
  EXPECT_FALSE(form.BtnNext->isEnabled());
  EXPECT_EQ(form.BtnBack->text(), QStringLiteral("戻る(&B)"));
  EXPECT_EQ(form.BtnNext->text(), QStringLiteral("次へ(&N)"));
  EXPECT_EQ(form.BtnCancel->text(), QStringLiteral("中止"));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());  // fixed size

  form.show();
  // The page changes only while events are processed, so the test runs the event loop until the
  // method page appears.
  ASSERT_TRUE(WaitUntil([&] { return form.PageControl->currentWidget() == form.TabMethod; }));
  EXPECT_EQ(form.ProgressBar->value(), 100);
  EXPECT_EQ(form.LabelProgress->text(), QStringLiteral("100 (%)"));
  EXPECT_EQ(form.LabelMethodTitle->text(), QStringLiteral("　アップデート方法を選択して下さい。"));
  EXPECT_EQ(form.LabelMethodText->text(),
            QStringLiteral("最新版へのアップデートファイルが見つかりました。\r\n\r\nアップデートの"
                           "方法を下の2つの中から"
                           "選んで「次へ(N)」を押して下さい。"));
  EXPECT_EQ(form.RbUpdateNow->text(), QStringLiteral("今すぐにアップデートを実行する。"));
  EXPECT_EQ(form.RbSaveDesktop->text(),
            QStringLiteral("後で実行するので、デスクトップにアップデートファイルを保存する。"));
  // The Next button stays disabled until one of the two radio buttons is chosen.
  EXPECT_FALSE(form.BtnNext->isEnabled());  // until a choice is set
  form.RbUpdateNow->click();
  EXPECT_TRUE(form.BtnNext->isEnabled());
  form.BtnNext->click();
  EXPECT_EQ(form.PageControl->currentWidget(), form.TabConfirm);
  EXPECT_EQ(form.LabelConfirmTitle->text(), QStringLiteral("　アップデート方法を確認して下さい。"));
  EXPECT_EQ(form.LabelConfirmText->text(),
            QStringLiteral("今すぐソフトを終了してアップデートを実行します。\r\n\r\nアップデートが"
                           "終了したら、ソフトを再起動します。"));
  EXPECT_EQ(form.LabelConfirmHint->text(),
            QStringLiteral("よろしければ、「実行」ボタンを押して下さい。"));
  // On the confirmation page the Next button becomes the execute button, and Back is enabled.
  EXPECT_EQ(form.BtnNext->text(), QStringLiteral("実行(&N)"));
  EXPECT_TRUE(form.BtnBack->isEnabled());

  // Going back restores the Next caption, and the confirmation text then follows the newly chosen
  // method.
  form.BtnBack->click();
  EXPECT_EQ(form.PageControl->currentWidget(), form.TabMethod);
  EXPECT_EQ(form.BtnNext->text(), QStringLiteral("次へ(&N)"));
  form.RbSaveDesktop->click();
  form.BtnNext->click();
  EXPECT_EQ(form.LabelConfirmText->text(),
            QStringLiteral("アップデートファイルをデスクトップに保存します。"));
  // A click on Next on the confirmation page accepts the dialog with the chosen method.
  form.BtnNext->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Method(), TConfirmUpdateForm::TUpdateMethod::umSaveToDesktop);
  // Stops the download thread before the form goes out of scope.
  form.StopDownloadAndWait();
}

TEST_F(UpdateForm, AFailedDownloadShowsTheErrorPageInTheManualCheck) {
  // The "cut" fault makes the download fail, so the manual dialog shows its error page.
  Standin->WriteControl({{"fault", "cut"}});
  const QString target = test::MakeTempFolder(QStringLiteral("form")) + "/MarloUpdate.tmp";
  TConfirmUpdateForm form(nullptr, Standin->InstallerUrl(), target, false);
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return form.PageControl->currentWidget() == form.TabError; }));
  EXPECT_EQ(form.LabelErrorTitle->text(), QStringLiteral("　最新版のダウンロードに失敗しました。"));
  EXPECT_EQ(form.LabelErrorText->text(),
            QStringLiteral("EUpdateError raised : download failed : ") + Standin->InstallerUrl());
  EXPECT_FALSE(form.BtnBack->isEnabled());
  EXPECT_FALSE(form.BtnNext->isEnabled());
  // On the error page Cancel becomes Close and the dialog stays open.
  EXPECT_EQ(form.BtnCancel->text(), QStringLiteral("閉じる(&C)"));
  EXPECT_TRUE(form.isVisible());
  form.StopDownloadAndWait();
}

TEST_F(UpdateForm, AFailedDownloadClosesTheStartUpDialogAtOnce) {
  Standin->WriteControl({{"fault", "nolength"}});
  const QString target = test::MakeTempFolder(QStringLiteral("form")) + "/MarloUpdate.tmp";
  // With the start-up flag set, a failed download rejects the dialog and closes it without ever
  // showing the error page.
  TConfirmUpdateForm form(nullptr, Standin->InstallerUrl(), target, true);
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }));
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_NE(form.PageControl->currentWidget(), form.TabError);
  form.StopDownloadAndWait();
}

TEST_F(UpdateForm, ClosingDuringTheDownloadStopsIt) {
  // The slow fault keeps the download running long enough to see some progress and cancel it
  // midway.
  Standin->WriteControl({{"fault", "slow"}});
  const QString target = test::MakeTempFolder(QStringLiteral("form")) + "/MarloUpdate.tmp";
  TConfirmUpdateForm form(nullptr, Standin->InstallerUrl(), target, false);
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return form.ProgressBar->value() > 0; }));
  // Cancelling during the download rejects the dialog. Once the download has stopped, the dialog
  // shows the error page with the aborted title.
  form.BtnCancel->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  form.StopDownloadAndWait();
  EXPECT_FALSE(form.DownloadRunning());
  EXPECT_EQ(form.PageControl->currentWidget(), form.TabError);
  EXPECT_EQ(form.LabelErrorTitle->text(),
            QStringLiteral("　最新版のダウンロードは中止されました。"));
}

TEST_F(UpdateForm, ManualCheckWithoutAnUpdateSaysSoAndTheStartUpCheckStaysSilent) {
  // An answer that claims an update but gives an empty URL is treated as no update.
  Standin->WriteControl({{"answer", QStringLiteral(R"({"code":200,"hasUpdate":true,"url":""})")}});
  QString boxText;
  // The handler stores the text of any message box it sees and closes every modal window.
  TModalAnswer answer([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) boxText = box->text();
    modal->close();
  });
  EXPECT_EQ(CheckAndOfferUpdate(nullptr, false), uorNothing);
  EXPECT_EQ(boxText, QStringLiteral("現在使用してるアプリケーションは、最新バージョンです。\r\nアッ"
                                    "プデートの必要はありません。"));

  // For the start-up check (true) the result is also nothing.
  TModalAnswer none([](QWidget* modal) { modal->close(); });
  EXPECT_EQ(CheckAndOfferUpdate(nullptr, true), uorNothing);
  // Nobody listening at all: the start-up check shows nothing either.
  TUpdateStandin::SetHiveValue(update::kUpdateHostValue, QStringLiteral("localhost:1"));
  QWidget window;
  window.show();
  bool closed = false;
  // The QPointer becomes null if the check object is deleted, so the test can observe its
  // lifetime.
  QPointer<update::TBackgroundUpdateCheck> check =
      StartStartUpUpdateCheck(&window, [&] { closed = true; });
  ASSERT_NE(check, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !check->Running(); }));
  // The background check ends without opening any modal window and without calling the close
  // callback.
  EXPECT_EQ(none.Seen(), 0);
  EXPECT_FALSE(closed);
}

// The start-up check against a service that sends its answer a byte every few seconds, for far
// longer than anyone would wait: the call is back while the service still trickles, the window
// takes its events meanwhile, and the check ends by its own time limit without a word.
TEST_F(UpdateForm, TheStartUpCheckNeverHoldsTheWindow) {
  Standin->WriteControl({{"checkFault", "trickle"}, {"trickleMs", 3000}, {"trickleBytes", 1000}});
  TModalAnswer none([](QWidget* modal) { modal->close(); });
  QWidget window;
  window.show();
  bool closed = false;
  QPointer<update::TBackgroundUpdateCheck> check =
      StartStartUpUpdateCheck(&window, [&] { closed = true; });
  ASSERT_NE(check, nullptr);
  // The check is still running right after the call returns, so starting it does not block the
  // caller.
  EXPECT_TRUE(check->Running());
  bool served = false;
  // A zero-delay timer on the window fires only if the event loop keeps serving the window while
  // the check runs.
  QTimer::singleShot(0, &window, [&] { served = true; });
  ASSERT_TRUE(WaitUntil([&] { return served; }));
  EXPECT_TRUE(check->Running());
  ASSERT_TRUE(WaitUntil([&] { return !check->Running(); }));
  EXPECT_EQ(none.Seen(), 0);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(update::PendingUpdater().isEmpty());
}

// A window that goes while the check still runs ends the check with it (nothing is offered
// over a window that is no more, and the program's end does not wait for the service).
TEST_F(UpdateForm, TheStartUpCheckEndsWithItsWindow) {
  Standin->WriteControl({{"checkFault", "trickle"}, {"trickleMs", 3000}, {"trickleBytes", 1000}});
  TModalAnswer none([](QWidget* modal) { modal->close(); });
  auto window = std::make_unique<QWidget>();
  window->show();
  // No close callback is given here; the test only checks what happens when the window goes away.
  QPointer<update::TBackgroundUpdateCheck> check = StartStartUpUpdateCheck(window.get(), {});
  ASSERT_NE(check, nullptr);
  ASSERT_TRUE(check->Running());
  // Destroying the window deletes the check at once, so the QPointer is already null on the next
  // line.
  window.reset();
  EXPECT_EQ(check, nullptr);
  // Any queued events are flushed before checking that no modal window was shown.
  QCoreApplication::processEvents();
  EXPECT_EQ(none.Seen(), 0);
}

// An update found at start-up is offered once the box that was open meanwhile has been
// answered, never over it; choosing to install now closes the window and leaves the updater
// pending for the program's end.
TEST_F(UpdateForm, AStartUpOfferWaitsForTheOpenBoxAndUpdateNowClosesTheWindow) {
  Standin->WriteControl(
      {{"answer", TUpdateStandin::OfferAnswer(QStringLiteral("TRUE"))}, {"fault", "none"}});
  QWidget window;
  window.show();
  bool closed = false;
  QPointer<update::TBackgroundUpdateCheck> check =
      StartStartUpUpdateCheck(&window, [&] { closed = true; });
  ASSERT_NE(check, nullptr);

  // A modal box owned by the window stands for a box the user still has open when the offer
  // becomes due.
  QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("open"),
                  QMessageBox::Ok, &window);
  bool offeredOverTheBox = false;
  std::optional<TModalAnswer> answer;
  // The zero-delay timer runs inside the box's own event loop once box.exec() has started.
  QTimer::singleShot(0, &box, [&] {
    // Made while the box is up, so that it answers only the next window.
    answer.emplace(OnMethodPage([](TConfirmUpdateForm* form) {
      form->RbUpdateNow->click();
      form->BtnNext->click();
      form->BtnNext->click();
    }));
    // The check has ended and its offer is due; the box stays up a little longer.
    WaitUntil([&] { return !check || !check->Running(); });
    // For 1500 ms the box stays up while events run; any other modal window in front of it during
    // that time counts as an offer made over the box.
    const QDeadlineTimer hold(1500);
    while (!hold.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (QApplication::activeModalWidget() != &box) offeredOverTheBox = true;
    }
    // Accepting the box ends exec(), after which the pending offer may be shown.
    box.accept();
  });
  box.exec();
  EXPECT_FALSE(offeredOverTheBox);
  // Choosing to update now has to call the close callback for the window.
  ASSERT_TRUE(WaitUntil([&] { return closed; }));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->Seen(), 1);
  // The pending updater is the shell script in the update folder.
  EXPECT_EQ(update::PendingUpdater(), update::UpdateFolder() + "/MarloUpdate.sh");
  update::ClearPendingUpdater();  // never started by the test
  update::DeleteUpdateFolder();
}

// Offline, the manual check says that it could not reach the update service, never that the
// program is up to date; an error status of the service is a failed check as well.
TEST_F(UpdateForm, ManualCheckThatCannotReachTheServiceSaysSo) {
  // Each case prepares one way for the check to fail and is run through the same expectations.
  const struct {
    const char* Why;
    std::function<void()> Arrange;
  } cases[] = {
      {"service error",
       [this] {
         Standin->WriteControl({{"checkStatus", 500}});
       }},
      {"nobody listening",
       [] {
         TUpdateStandin::SetHiveValue(update::kUpdateHostValue, QStringLiteral("localhost:1"));
       }},
  };
  for (const auto& c : cases) {
    c.Arrange();
    QString boxText, boxName;
    TModalAnswer answer([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) boxText = box->text();
      boxName = modal->objectName();
      modal->close();
    });
    EXPECT_FALSE(RunManualUpdateCheck(nullptr)) << c.Why;
    EXPECT_EQ(answer.Seen(), 1) << c.Why;
    // The object name identifies the "not reached" box, as opposed to the "up to date" box.
    EXPECT_EQ(boxName, QStringLiteral("UpdateNotReachedBox")) << c.Why;
    EXPECT_EQ(boxText, QString::fromUtf16(kUpdateNotReachedText)) << c.Why;
    EXPECT_FALSE(boxText.contains(QStringLiteral("最新バージョン"))) << c.Why;
  }
}

TEST_F(UpdateForm, SaveToDesktopPutsTheInstallerThereUnderItsVersion) {
  Standin->WriteControl({{"answer", TUpdateStandin::OfferAnswer()}, {"fault", "none"}});
  TModalAnswer answer(OnMethodPage([](TConfirmUpdateForm* form) {
    form->RbSaveDesktop->click();
    form->BtnNext->click();
    form->BtnNext->click();
  }));
  // After the dialog saves the installer to the desktop, the check reports a save to the desktop.
  EXPECT_EQ(CheckAndOfferUpdate(nullptr, false), uorSavedToDesktop);
  const QString desktop = platform::GetSpecialFolderPath(platform::CSIDL_DESKTOPDIRECTORY);
  EXPECT_TRUE(QFileInfo::exists(desktop + "/ヴァントレルマルロ1.2.3.exe"));
  // The downloaded copy is gone from the download path, and no updater is left pending.
  EXPECT_FALSE(QFileInfo::exists(update::UpdateDownloadPath()));
  EXPECT_TRUE(update::PendingUpdater().isEmpty());
}

TEST_F(UpdateForm, UpdateNowLeavesTheUpdaterPendingForTheEndOfTheProgram) {
  Standin->WriteControl(
      {{"answer", TUpdateStandin::OfferAnswer(QStringLiteral("TRUE"))}, {"fault", "none"}});
  TModalAnswer answer(OnMethodPage([](TConfirmUpdateForm* form) {
    form->RbUpdateNow->click();
    form->BtnNext->click();
    form->BtnNext->click();
  }));
  // Choosing to update now makes the manual check return true.
  EXPECT_TRUE(RunManualUpdateCheck(nullptr));
  EXPECT_EQ(update::PendingUpdater(), update::UpdateFolder() + "/MarloUpdate.sh");
  // The installer is placed in the update folder as an executable, and the pending script contains
  // the "NOUPDATED" marker.
  EXPECT_TRUE(QFileInfo(update::UpdateFolder() + "/MarloUpdate.exe").isExecutable());
  EXPECT_TRUE(test::ReadWholeFile(update::PendingUpdater()).contains("NOUPDATED"));
  update::ClearPendingUpdater();  // never started by the test
  update::DeleteUpdateFolder();
}

TEST_F(UpdateForm, DecliningLeavesNothingBehind) {
  Standin->WriteControl({{"answer", TUpdateStandin::OfferAnswer()}, {"fault", "none"}});
  // Cancelling on the method page declines the offer.
  TModalAnswer answer(OnMethodPage([](TConfirmUpdateForm* form) { form->BtnCancel->click(); }));
  EXPECT_EQ(CheckAndOfferUpdate(nullptr, true), uorNothing);
  EXPECT_TRUE(update::PendingUpdater().isEmpty());
}

// Grabs the dialog's pages to PNG files when UPDATE_FORM_SHOT names a folder; otherwise does
// nothing. For looking at the dialog by eye.
TEST_F(UpdateForm, ShotOfThePages) {
  const QString out = qEnvironmentVariable("UPDATE_FORM_SHOT");
  // Without the variable the test is skipped, so normal runs write no images.
  if (out.isEmpty()) GTEST_SKIP() << "UPDATE_FORM_SHOT not set";
  QDir().mkpath(out);
  // The slow fault lets the first grab catch the download page partway through.
  Standin->WriteControl({{"fault", "slow"}});
  const QString target = test::MakeTempFolder(QStringLiteral("form")) + "/MarloUpdate.tmp";
  {
    TConfirmUpdateForm form(nullptr, Standin->InstallerUrl(), target, false);
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.ProgressBar->value() >= 30; }));
    form.grab().save(out + "/update_1_download.png");
    // Cancelling hides the dialog, so it is shown again to grab the error page it has switched to.
    form.BtnCancel->click();
    form.StopDownloadAndWait();
    form.show();
    form.grab().save(out + "/update_4_error.png");
  }
  Standin->WriteControl({{"fault", "none"}});
  TConfirmUpdateForm form(nullptr, Standin->InstallerUrl(), target, false);
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return form.PageControl->currentWidget() == form.TabMethod; }));
  // A method is chosen before the grab so that the image shows an enabled Next button.
  form.RbUpdateNow->click();
  form.grab().save(out + "/update_2_method.png");
  form.BtnNext->click();
  form.grab().save(out + "/update_3_confirm.png");
  form.StopDownloadAndWait();
}

}  // namespace
}  // namespace marlo::ui
