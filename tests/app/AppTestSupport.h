// What the window tests share: the registry of test classes run by the one test program, a
// fresh temporary working directory per test (support/WorkingDirectory.h), the error display and
// file chooser that the tests put in place of the modal ones, real tables of our engine made from
// the point-of-sale record layouts, and the form's controls looked up by their stored names.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ErrorDisplay.h"
#include "app/OpenDialog.h"
#include "app/Unit1.h"
#include "support/FileBytes.h"
#include "support/WorkingDirectory.h"

namespace quorvane::testing {

// Test classes register themselves here; main runs them in registration order.
std::vector<std::function<std::unique_ptr<QObject>()>>& TestClasses();

template <typename T>
bool RegisterTestClass() {
  TestClasses().push_back([] { return std::make_unique<T>(); });
  return true;
}

// The texts the error display was asked to show, in order, since the last Take().
class RecordingDisplay : public ErrorDisplay {
 public:
  static QStringList Take();

 protected:
  void Present(const QString& text) override;
};

// What a box of the real error display looked like on the screen while it was open.
struct BoxSeen {
  bool opened = false;
  QRect available;  // the screen's available area
  QRect frame;      // the box, caption included
  QRect okButton;   // in screen coordinates
  QString title;
  QString text;                    // the box's text()
  QString shown;                   // what its text view shows
  bool plain = false;              // the box's text format is plain text
  bool nothingToTheRight = false;  // the text has no part beyond the view's right edge
  bool scrolls = false;            // the text is larger than the view
  bool endReached = false;         // after scrolling to the end, the last character is in the view
};

// Runs open, which is to show one box of the real error display, and records the box, then
// closes it with its OK button.
BoxSeen WatchErrorBox(const std::function<void()>& open);

// The application's real error display in place of the recording one, while the object lives.
class RealErrorDisplay {
 public:
  RealErrorDisplay();
  ~RealErrorDisplay();
  RealErrorDisplay(const RealErrorDisplay&) = delete;
  RealErrorDisplay& operator=(const RealErrorDisplay&) = delete;
};

// Answers Browse from a script: each entry is a confirmed path, or nothing for a cancel. Records
// the file name the dialog opened with each time.
class ScriptedChooser : public FileChooser {
 public:
  struct Log {
    std::vector<std::optional<std::string>> answers;  // consumed from the front
    std::vector<std::string> offered;                 // the name filled in, per Browse
  };
  explicit ScriptedChooser(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  std::optional<std::string> Choose(QWidget* parent, const std::string& currentName) override;

 private:
  std::shared_ptr<Log> log_;
};

// Writes the whole file (WriteBytes); a failure fails the test.
void WriteFile(const std::string& name, const std::string& bytes);

// Makes NAME.adt/.adi in the working directory from data/<layout>.schema ("customer" or
// "product"). Returns false (after a test failure message) when that fails.
bool CreateTable(const std::string& name, const std::string& layout);

// Every record of a table, each field as text ("<null>" for an empty field).
std::vector<std::vector<std::string>> Records(const std::string& tableName);

// The form's control of that stored name; fails the test when there is none of that kind.
template <typename T = QWidget>
T* Control(const QWidget& form, const char* name) {
  T* control = form.findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr)
    QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(name)), __FILE__, __LINE__);
  return control;
}

// Shows the form and waits until it has been activated (and so its first activation ran).
bool ShowAndActivate(QWidget& form);

// Clicks a button with the mouse, as the user would.
void Click(const QWidget& form, const char* buttonName);

// A form whose open dialog answers from a script; the log is shared with the test.
struct ScriptedForm {
  ScriptedForm();
  std::unique_ptr<TForm1> form;
  std::shared_ptr<ScriptedChooser::Log> browse;
};

}  // namespace quorvane::testing
