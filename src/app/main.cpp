// Process entry of marlo: single instance, process log, application object, removal of the last
// update download, splash window, main window, the update check behind it, message loop,
// shutdown.

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"

#include "core/file_functions.h"
#include "core/log_file.h"
#include "engine/catalog_update_master.h"
#include "platform/single_instance.h"
#include "platform/special_folders.h"
#include "platform/system_info.h"
#include "platform/termination_signal.h"
#include "ui/common/data_module_images.h"
#include "ui/common/desktop_services_ui.h"
#include "ui/common/error_box.h"
#include "ui/common/qt_translations.h"
#include "ui/main/main_form_links.h"
#include "ui/main/marlo_main_form.h"
#include "ui/main/splash_form.h"
#include "ui/sorting/registration_ui.h"
#include "ui/update/update_ui.h"
#include "update/update_files.h"

namespace {

// Edition of this build; the single-instance name belongs to it.
constexpr unsigned char kEdition = 1;

QString MutexName() {
  static_assert(kEdition == 1, "only edition 1 is built");
  return QStringLiteral("{E7D59F4D-0D9F-46DF-8F49-176B05D19DBD}");
}

QString AppDataFolder() {
  return marlo::platform::GetSpecialFolderPath(marlo::platform::CSIDL_APPDATA);
}

// Closes the process log however the run ends.
struct TLogGuard {
  ~TLogGuard() { marlo::core::CloseLogFile(); }
};

}  // namespace

int main(int argc, char** argv) {
  // --version and --help answer without a display and without touching the user's data.
  {
    const std::vector<std::string> arguments(argv, argv + argc);
    const auto request = marlo::app::ParseCommandLine(arguments);
    if (request != marlo::app::TCommandLineRequest::Run) {
      const bool japanese = marlo::app::UserLanguageIsJapanese();
      const std::string text = request == marlo::app::TCommandLineRequest::ShowVersion
                                   ? marlo::app::VersionText(japanese)
                                   : marlo::app::HelpText(japanese);
      std::fputs(text.c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("marlo"));
  app.setApplicationDisplayName(QStringLiteral("ヴァントレルマルロ"));
  app.setApplicationVersion(QStringLiteral(MARLO_VERSION_TEXT));
  app.setQuitOnLastWindowClosed(false);

  marlo::platform::TSingleInstance instance(MutexName());
  switch (instance.Acquire()) {
    case marlo::platform::TSingleInstance::TState::siCreateFailed:
      return 0;
    case marlo::platform::TSingleInstance::TState::siAlreadyRunning:
      instance.ActivateRunningInstance();
      return 0;
    case marlo::platform::TSingleInstance::TState::siFirst:
      break;
  }

  marlo::ui::InstallUiDesktopServices();
  marlo::ui::InstallShutdownErrorBox();
  marlo::ui::InstallRegistrationUi();
  // The photo update bus lives for the whole process, around the engine.
  marlo::engine::CreateCatalogUpdateMaster();
  const QString logFolder = AppDataFolder() + QStringLiteral("/Norvale/Marlo/Log");
  if (marlo::core::ForceFolder(logFolder)) marlo::core::OpenLogFile(logFolder);
  // Qt's own dialogs (the folder chooser among them) speak Japanese like the rest.
  marlo::ui::InstallQtTranslations();
  int result = 0;
  {
    TLogGuard logGuard;

    // The last update download is removed silently; a failure is of no consequence.
    marlo::update::DeleteUpdateFolder();

    QPointer<marlo::ui::TSplashForm> splash;
    if (!marlo::platform::IsDebuggerPresent()) {
      splash = new marlo::ui::TSplashForm(3000);
      splash->show();
    }
    // The shared images come before the main window, whose views draw with them.
    const marlo::ui::TDataModuleImages images;
    marlo::ui::StartAlbumLink();
    QPointer<marlo::ui::TMarloMainForm> mainForm = new marlo::ui::TMarloMainForm();
    marlo::ui::ConnectAlbumLinkAndUpdate(*mainForm);
    mainForm->setAttribute(Qt::WA_DeleteOnClose);
    instance.SetOnActivate([mainForm] {
      if (mainForm) mainForm->ActivateFromOtherInstance();
    });
    QObject::connect(mainForm.data(), &QObject::destroyed, &app, &QApplication::quit);
    // A quit request closes the window the orderly way, whatever box is showing; a repeated
    // one (the orderly way is stuck) ends the process after noting it in the log.
    marlo::platform::InstallTerminationHandler(
        [mainForm] {
          if (mainForm) mainForm->RequestQuit();
        },
        [](int signal) {
          marlo::core::WriteLogTagged(
              QStringLiteral("marlo"),
              QStringLiteral("終了の要求が繰り返されたため、直ちに終了します。(シグナル %1)")
                  .arg(signal));
          marlo::core::CloseLogFile();
        });
    mainForm->showMaximized();
    // The splash stays in front of the main window for its whole display time.
    if (splash) splash->raise();
    // The update check runs behind the shown window and never holds it; when the user chooses
    // to install now, the window closes and the updater starts once the program has ended.
    marlo::ui::StartStartUpUpdateCheck(mainForm, [mainForm] {
      if (mainForm) mainForm->close();
    });
    result = app.exec();
    marlo::ui::StopAlbumLink();
    marlo::ui::RunPendingUpdater();
  }
  marlo::engine::FreeCatalogUpdateMaster();
  instance.Release();
  return result;
}
