/*
 * Builds a Yes/No QMessageBox from a TQuestion, relabels its two buttons with the fixed captions,
 * runs it modally and turns the answer into a bool. AskYesNo wraps a bare text in a TQuestion that
 * keeps every default.
 */
#include "ui/common/question_box.h"

#include <QAbstractButton>
#include <QApplication>

namespace marlo::ui {

bool AskQuestion(QWidget* parent, const TQuestion& question) {
  const QString caption =
      question.Caption.isEmpty() ? QApplication::applicationDisplayName() : question.Caption;
  QMessageBox box(question.Icon, caption, question.Text, QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setObjectName(question.ObjectName);
  box.setWindowModality(Qt::ApplicationModal);
  box.button(QMessageBox::Yes)->setText(QString::fromUtf16(kYesCaption));
  box.button(QMessageBox::No)->setText(QString::fromUtf16(kNoCaption));
  box.setDefaultButton(question.DefaultYes ? QMessageBox::Yes : QMessageBox::No);
  // Escape counts as No, so dismissing the box answers false.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool AskYesNo(QWidget* parent, const QString& text) {
  return AskQuestion(parent, TQuestion{text});
}

}  // namespace marlo::ui
