#pragma once

#include <QMessageBox>
#include <QString>
#include <utility>

class QWidget;

namespace marlo::ui {

// The one question box of the program: the text with "はい(&Y)" and "いいえ(&N)" buttons (the
// standard Yes and No buttons with Japanese captions, whatever translations are loaded), modal
// for the whole program. Caption empty: the application title. The object name lets tests and
// callers tell the questions apart. Answers true for はい. UI thread only.
struct TQuestion {
  explicit TQuestion(QString text) : Text(std::move(text)) {}
  QString Text;
  QString Caption;
  QMessageBox::Icon Icon = QMessageBox::Question;
  bool DefaultYes = true;
  QString ObjectName = QStringLiteral("QuestionBox");
};
bool AskQuestion(QWidget* parent, const TQuestion& question);
// The common case: a question with the application title, はい as the default.
bool AskYesNo(QWidget* parent, const QString& text);

// The captions of the two buttons.
inline constexpr char16_t kYesCaption[] = u"はい(&Y)";
inline constexpr char16_t kNoCaption[] = u"いいえ(&N)";

}  // namespace marlo::ui
