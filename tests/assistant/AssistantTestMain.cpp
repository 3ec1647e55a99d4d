// The assistant's tests: one program (offscreen) running every registered test class.
#include <QApplication>
#include <QSignalSpy>

#include "AssistantTestSupport.h"
#include "assistant/SourceGrid.h"
#include "support/EveryRecord.h"
#include "support/FileBytes.h"
#include "support/LayoutTable.h"
#include "support/RecordText.h"

namespace quorvane::testing {

// Runs the registered test classes one after another and holds the helpers they share for tables,
// files and windows. The registry is a static inside TestClasses(), built on its first call, so
// classes that register themselves during static initialisation in another file find it ready. A
// failing helper reports through QTest::qFail(), which marks the running test as failed but does
// not leave it, so control still returns to the caller.
std::vector<TestClass>& TestClasses() {
  static std::vector<TestClass> classes;
  return classes;
}

bool CreateTable(const std::string& name, const std::string& layout) {
  const engine::Status created = CreateFileFromLayout(QUORVANE_SOURCE_DIR, name + ".adt", layout);
  if (!created.ok()) {
    QTest::qFail(created.text().c_str(), __FILE__, __LINE__);
    return false;
  }
  return true;
}

bool CreateAllTables() {
  return CreateTable("customer", "customer") && CreateTable("bcustomer", "customer") &&
         CreateTable("product", "product") && CreateTable("bproduct", "product");
}

void WriteFile(const std::string& name, const std::string& bytes) {
  try {
    WriteBytes(name, bytes);
  } catch (const std::runtime_error& error) {
    QTest::qFail(error.what(), __FILE__, __LINE__);
  }
}

std::vector<std::vector<std::string>> Records(const std::string& tableName) {
  ValueRecords records;
  const engine::Status status = ReadEveryRecord(tableName, &records);
  if (!status.ok()) QTest::qFail(status.text().c_str(), __FILE__, __LINE__);
  return RecordTexts(records);
}

// The window is the last member declared, so it is destroyed first, while the settings and the
// strings its callbacks use still exist. The callbacks hold this, so the object must stay where it
// was made.
RecordedWindow::RecordedWindow(const std::string& database)
    : settings(std::make_unique<QSettings>(QString::fromStdString(settingsDir / "assistant.conf"),
                                           QSettings::IniFormat)),
      window(std::make_unique<AssistantWindow>(*settings, database)) {
  window->SetFailureDisplay([this](QWidget*, const QString& text) { failures.append(text); });
  // A test that presses Browse has to set its own chooser first.
  window->SetFileChooser([](QWidget*) {
    QTest::qFail("the test pressed Browse without a file to give", __FILE__, __LINE__);
    return QString();
  });
  window->SetNameAsker([this](QWidget*, const QString&) { return nextName; });
  // Shown, so that its controls have their places and take clicks and keys as on a screen.
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) {
    QTest::qFail("the window did not show", __FILE__, __LINE__);
  }
}

namespace {

bool WaitFor(AssistantWindow& window, void (AssistantWindow::*finished)()) {
  // Work that has already finished sends no further signal, so a spy made now would wait the whole
  // minute.
  if (!window.Busy()) return true;
  QSignalSpy spy(&window, finished);
  return spy.wait(60000) || !window.Busy();
}

}  // namespace

bool WaitForCheck(AssistantWindow& window) {
  return WaitFor(window, &AssistantWindow::checkFinished);
}
bool WaitForImport(AssistantWindow& window) {
  return WaitFor(window, &AssistantWindow::importFinished);
}

bool WaitForAllLines(AssistantWindow& window) {
  QElapsedTimer timer;
  timer.start();
  while (!window.grid().complete() && timer.elapsed() < 60000) QTest::qWait(20);
  return window.grid().complete();
}

}  // namespace quorvane::testing

int main(int argc, char** argv) {
  using namespace quorvane::testing;
  QApplication application(argc, argv);
  const bool onScreen = QGuiApplication::platformName() == QStringLiteral("xcb");
  int failed = 0;
  for (const TestClass& each : TestClasses()) {
    // One run covers one kind only: on xcb the onScreen classes, elsewhere the rest.
    if (each.onScreen != onScreen) continue;
    std::unique_ptr<QObject> test = each.make();
    failed += QTest::qExec(test.get(), argc, argv);
  }
  // An exit status keeps only its low 8 bits on Linux, so a plain count of 256 failures would read
  // as success.
  return failed == 0 ? 0 : 1;
}
