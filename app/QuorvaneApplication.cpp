#include "app/QuorvaneApplication.h"

#include <cassert>
#include <exception>

#include "platform/Exceptions.h"

namespace quorvane {

namespace {

// For a failure that is not one of the program's exceptions and carries no message of its own.
constexpr const char* kUnknownError = "An unexpected error occurred";

}  // namespace

QuorvaneApplication::QuorvaneApplication(int& argc, char** argv)
    : QApplication(argc, argv), display_(std::make_unique<MessageBoxErrorDisplay>()) {
  // The title is the caption of the window and of every error box.
  setApplicationName(QStringLiteral("quorvane"));
  setApplicationDisplayName(QStringLiteral("Quorvane"));
}

QuorvaneApplication::~QuorvaneApplication() = default;

bool QuorvaneApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ReportError(MessageOf(error));
  } catch (...) {
    ReportError(kUnknownError);
  }
  return false;
}

void QuorvaneApplication::SetErrorDisplay(std::unique_ptr<ErrorDisplay> display) {
  // Requires: display != nullptr.
  assert(display != nullptr);
  display_ = std::move(display);
}

void QuorvaneApplication::ReportError(std::string_view message) noexcept {
  // Requires: the application object is a QuorvaneApplication.
  auto* application = dynamic_cast<QuorvaneApplication*>(QCoreApplication::instance());
  assert(application != nullptr);
  // A failure to show the error (out of memory) cannot be reported anywhere: being noexcept,
  // this ends the program rather than let it go on as if nothing had happened.
  application->display_->Show(message);
}

void QuorvaneApplication::RunHandler(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    ReportError(MessageOf(error));
  } catch (...) {
    ReportError(kUnknownError);
  }
}

}  // namespace quorvane
