#include "ui/common/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <vector>

#include "core/log_file.h"
#include "engine/folder_master.h"
#include "platform/exception.h"

namespace marlo::ui {

namespace {

bool GSuppressed = false;
int GOpenCount = 0;  // boxes whose modal loop is on the stack
std::vector<QPointer<QMessageBox>>& OpenBoxes() {
  static std::vector<QPointer<QMessageBox>> boxes;
  return boxes;
}

void LogUnanswered(QWidget* parent, const QString& caption, const QString& text) {
  const QString tag =
      parent && !parent->objectName().isEmpty() ? parent->objectName() : QStringLiteral("marlo");
  // One log line per error: the message's own line breaks become spaces.
  core::WriteLogTagged(tag, caption + QLatin1Char('\t') + text.simplified());
}

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& text) {
  ShowErrorBox(parent, QApplication::applicationDisplayName(), text);
}

void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text) {
  if (GSuppressed) {
    LogUnanswered(parent, caption, text);
    return;
  }
  QApplication::beep();
  // On the heap: whatever ends the modal loop (the parent freed, a quit request), the box is
  // freed exactly once, here or by its parent.
  QPointer<QMessageBox> box =
      new QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("ErrorBox"));
  box->setWindowModality(Qt::ApplicationModal);
  OpenBoxes().push_back(box);
  ++GOpenCount;
  box->exec();
  --GOpenCount;
  std::erase(OpenBoxes(), box);
  std::erase_if(OpenBoxes(), [](const QPointer<QMessageBox>& b) { return b.isNull(); });
  if (GSuppressed) LogUnanswered(parent, caption, text);  // ended by a quit request
  delete box.data();
}

void EndErrorBoxes() {
  GSuppressed = true;
  for (const QPointer<QMessageBox>& box : OpenBoxes())
    if (box) box->done(QMessageBox::Ok);
}

void SetErrorBoxesSuppressed(bool suppressed) {
  GSuppressed = suppressed;
}

int OpenErrorBoxCount() {
  return GOpenCount;
}

void ShowShutdownError(const QString& caption, const QString& message) {
  ShowErrorBox(nullptr, caption, message);
}

void InstallShutdownErrorBox() {
  engine::InstallShutdownErrorReporter(&ShowShutdownError);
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
