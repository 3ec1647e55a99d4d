#include "app/ErrorDisplay.h"

#include <QApplication>

#include "app/DisplayText.h"
#include "app/ErrorBox.h"
#include "import/run/ErrorText.h"

namespace quorvane {

void ErrorDisplay::Show(std::string_view message) { Present(DisplayText(ErrorText(message))); }

void MessageBoxErrorDisplay::Present(const QString& text) {
  // Owned by the active window, so it shows on that window's screen; application modal, so every
  // other window of the program takes no input until it is closed, and the active window gets
  // the focus back afterwards (activation then runs no first-activation step again).
  ErrorBox box(QGuiApplication::applicationDisplayName(), text, QApplication::activeWindow());
  box.exec();
}

}  // namespace quorvane
