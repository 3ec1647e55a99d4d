// The error display, where every failure of the program ends: the error's message with the
// period rule applied (ErrorText), shown in a modal box with the critical icon, the application
// title as caption and one OK button. Show is the one entry; what presents the text is a virtual
// step, so tests can record the texts instead of opening a box.
#pragma once

#include <QString>
#include <string_view>

namespace quorvane {

class ErrorDisplay {
 public:
  virtual ~ErrorDisplay() = default;
  // Shows the message with the period rule applied; returns once the user has dismissed it.
  void Show(std::string_view message);

 protected:
  virtual void Present(const QString& text) = 0;
};

// The real display: a modal critical message box with caption "Quorvane" (the application's
// display name) and one OK button, over the window that was active (an ErrorBox: the text plain,
// wrapped, and scrolled where it would not fit on the screen).
class MessageBoxErrorDisplay : public ErrorDisplay {
 protected:
  void Present(const QString& text) override;
};

}  // namespace quorvane
