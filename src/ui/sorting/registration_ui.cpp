#include "ui/sorting/registration_ui.h"

#include <QApplication>
#include <QMessageBox>

#include "projects/photo_registration.h"

namespace marlo::ui {

void InstallRegistrationUi() {
  projects::TRegistrationUi ui;
  ui.Confirm = [](const QString& text) {
    QApplication::beep();
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), shown,
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("RegistrationQuestion"));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
  };
  ui.Busy = [](bool busy) {
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  projects::SetRegistrationUi(ui);
}

}  // namespace marlo::ui
