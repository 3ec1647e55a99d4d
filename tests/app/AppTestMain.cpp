// The window tests' program: one QuorvaneApplication (offscreen) with a recording error display,
// running every registered test class. Started with "--probe NAME DIR" it is instead a small
// window program for the tests that need a real message loop to end (see ExitTest.cpp).
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdlib>

#include "AppTestSupport.h"
#include "app/QuorvaneApplication.h"
#include "engine/SchemaParser.h"
#include "support/EveryRecord.h"
#include "support/LayoutTable.h"
#include "support/RecordText.h"
#include "tablefiles/TableFile.h"

namespace quorvane::testing {

// The list is built on the first call, so code that runs before main in other source files can add
// to it in whatever order those are initialized.
std::vector<std::function<std::unique_ptr<QObject>()>>& TestClasses() {
  static std::vector<std::function<std::unique_ptr<QObject>()>> classes;
  return classes;
}

namespace {
// Belongs to no single display object, so text presented through the one main hands to the
// application can be taken through another.
QStringList& Shown() {
  static QStringList shown;
  return shown;
}
}  // namespace

QStringList RecordingDisplay::Take() {
  QStringList taken = Shown();
  Shown().clear();
  return taken;
}

void RecordingDisplay::Present(const QString& text) { Shown().append(text); }

std::optional<std::string> ScriptedChooser::Choose(QWidget*, const std::string& currentName) {
  // Logged before the check for answers, so the log also shows the call that had none left.
  log_->offered.push_back(currentName);
  if (log_->answers.empty()) {
    QTest::qFail("Browse pressed more often than the test scripted", __FILE__, __LINE__);
    return std::nullopt;
  }
  std::optional<std::string> answer = log_->answers.front();
  log_->answers.erase(log_->answers.begin());
  return answer;
}

// QTest::qFail marks the running test as failed but does not leave it, so the test goes on after a
// failed write.
void WriteFile(const std::string& name, const std::string& bytes) {
  try {
    WriteBytes(name, bytes);
  } catch (const std::runtime_error& error) {
    QTest::qFail(error.what(), __FILE__, __LINE__);
  }
}

bool CreateTable(const std::string& name, const std::string& layout) {
  const engine::Status created = CreateFileFromLayout(QUORVANE_SOURCE_DIR, name + ".adt", layout);
  if (!created.ok()) {
    QTest::qFail(created.text().c_str(), __FILE__, __LINE__);
    return false;
  }
  return true;
}

std::vector<std::vector<std::string>> Records(const std::string& tableName) {
  ValueRecords records;
  const engine::Status status = ReadEveryRecord(tableName, &records);
  if (!status.ok()) QTest::qFail(status.text().c_str(), __FILE__, __LINE__);
  return RecordTexts(records);
}

bool ShowAndActivate(QWidget& form) {
  form.show();
  form.activateWindow();
  return QTest::qWaitForWindowActive(&form);
}

void Click(const QWidget& form, const char* buttonName) {
  QPushButton* button = Control<QPushButton>(form, buttonName);
  if (button != nullptr) QTest::mouseClick(button, Qt::LeftButton);
}

ScriptedForm::ScriptedForm()
    : form(std::make_unique<TForm1>()), browse(std::make_shared<ScriptedChooser::Log>()) {
  // The chooser and the test share the log, so the test can add answers and read the offered names
  // after the dialog has taken the chooser.
  form->OpenDialog1.SetChooser(std::make_unique<ScriptedChooser>(browse));
}

int RunProbe(const std::string& name, const std::string& dir);  // ExitTest.cpp

}  // namespace quorvane::testing

int main(int argc, char** argv) {
  using namespace quorvane;
  using namespace quorvane::testing;
  if (argc == 4 && std::string(argv[1]) == "--probe") {
    // Qt sees only the program name and not the probe's arguments. The count is a variable
    // declared before the application because QApplication keeps a reference to it.
    int probeArgc = 1;
    QuorvaneApplication application(probeArgc, argv);
    application.SetErrorDisplay(std::make_unique<RecordingDisplay>());
    return RunProbe(argv[2], argv[3]);
  }
  QuorvaneApplication application(argc, argv);
  application.SetErrorDisplay(std::make_unique<RecordingDisplay>());
  int failed = 0;
  for (const auto& make : TestClasses()) {
    std::unique_ptr<QObject> test = make();
    failed += QTest::qExec(test.get(), argc, argv);
  }
  // The sum is folded to 0 or 1 because an exit status keeps only its low eight bits: 256 failures
  // passed on as they are would read as success.
  return failed == 0 ? 0 : 1;
}
