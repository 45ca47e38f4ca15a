#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace marlo::ui {

// The standard error message box: error sound, then a box with the text and an OK button, modal
// for the whole program, captioned with the application title. UI thread only.
//
// A quit request must never wait for a box: once EndErrorBoxes() ran, every open box is ended as
// if answered and no further box is shown while boxes are suppressed. The text of a box that was
// ended or not shown goes to the process log instead.
void ShowErrorBox(QWidget* parent, const QString& text);
// The same with a caption of its own.
void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text);

// Ends every open error box and suppresses further ones (the program is asked to quit).
void EndErrorBoxes();
// Lets boxes show again (for a program that goes on after all, and for tests).
void SetErrorBoxesSuppressed(bool suppressed);
// Boxes that are showing, that is whose modal loop is still on the stack.
int OpenErrorBoxCount();

// Errors met while freeing the engine's folder masters: a box with the given caption. Installed
// as the engine's shutdown error reporter by InstallShutdownErrorBox().
void ShowShutdownError(const QString& caption, const QString& message);
void InstallShutdownErrorBox();

// Runs a handler that calls into the engine; any exception is shown in the standard error box
// instead of unwinding through the event loop. Returns false when the handler raised.
bool GuardedCall(QWidget* parent, const std::function<void()>& handler);

}  // namespace marlo::ui
