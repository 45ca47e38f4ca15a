#include "ui/sorting/registration_ui.h"

#include <QApplication>
#include <QMessageBox>

#include "projects/photo_registration.h"
#include "ui/common/question_box.h"

namespace marlo::ui {

// Hands photo registration two callbacks. Confirm turns CRLF into LF and asks a warning question
// over the active window. Busy pushes the wait cursor or pops it, so the calls must come in pairs.
void InstallRegistrationUi() {
  projects::TRegistrationUi ui;
  ui.Confirm = [](const QString& text) {
    QApplication::beep();
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    TQuestion question{shown};
    question.Icon = QMessageBox::Warning;
    question.ObjectName = QStringLiteral("RegistrationQuestion");
    return AskQuestion(QApplication::activeWindow(), question);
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
