#include "ui/common/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "platform/exception.h"

namespace marlo::ui {

void ShowErrorBox(QWidget* parent, const QString& text) {
  QApplication::beep();
  QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                  QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.exec();
}

bool GuardedCall(QWidget* parent, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const ENorkaException& e) {
    ShowErrorBox(parent, e.Message());
  } catch (const std::exception& e) {
    ShowErrorBox(parent, QString::fromUtf8(e.what()));
  }
  return false;
}

}  // namespace marlo::ui
