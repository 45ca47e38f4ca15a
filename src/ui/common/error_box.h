#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace marlo::ui {

// The standard error message box: error sound, then a modal box with the text and an OK button.
void ShowErrorBox(QWidget* parent, const QString& text);

// Runs a handler that calls into the engine; any exception is shown in the standard error box
// instead of unwinding through the event loop. Returns false when the handler raised.
bool GuardedCall(QWidget* parent, const std::function<void()>& handler);

}  // namespace marlo::ui
