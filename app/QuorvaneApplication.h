// The application object with the program's top-level error handler: every error raised while
// an event handler runs ends that handler and is shown by the error display; none escapes into
// Qt's event loop.
//
// Qt's widget code is built without exception support, so an exception must not unwind through
// it: the window runs each of its handlers through RunHandler, which catches right at the
// handler's edge. notify() catches whatever else comes out of event delivery, as a last line.
#pragma once

#include <QApplication>
#include <functional>
#include <memory>
#include <string_view>

#include "app/ErrorDisplay.h"

namespace quorvane {

class QuorvaneApplication : public QApplication {
 public:
  // Requires: no other application object exists. Sets the application title "Quorvane".
  QuorvaneApplication(int& argc, char** argv);
  ~QuorvaneApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;

  // Replaces the error display (tests record the texts instead of opening boxes).
  // Requires: display != nullptr.
  void SetErrorDisplay(std::unique_ptr<ErrorDisplay> display);

  // Shows a message through the running application's error display.
  // Requires: the application object is a QuorvaneApplication.
  static void ReportError(std::string_view message) noexcept;

  // Runs one event handler; an error it raises ends it and is shown by the error display.
  static void RunHandler(const std::function<void()>& handler) noexcept;

 private:
  std::unique_ptr<ErrorDisplay> display_;
};

}  // namespace quorvane
