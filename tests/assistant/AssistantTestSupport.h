// What the assistant's tests share: the registry of test classes run by the one test program,
// real tables of our engine made from the point-of-sale record layouts in the working
// directory, files written whole, the records of a table as texts, and a window whose failure
// box, file dialog and name question are recorded or scripted instead of opened.
#pragma once

#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assistant/AssistantWindow.h"
#include "support/TempDir.h"

namespace quorvane::testing {

// The test classes, each run on the offscreen platform or, for the tests of the window on a real
// screen (onScreen), only where the program runs on an X server (the CTest test
// assistant_on_screen, through under-xvfb).
struct TestClass {
  std::function<std::unique_ptr<QObject>()> make;
  bool onScreen = false;
};
std::vector<TestClass>& TestClasses();

template <typename T>
bool RegisterTestClass(bool onScreen = false) {
  TestClasses().push_back({[] { return std::make_unique<T>(); }, onScreen});
  return true;
}

// Makes NAME.adt (and its index) in the working directory from data/LAYOUT.schema.
bool CreateTable(const std::string& name, const std::string& layout);
// The working tables and blank templates of both pages.
bool CreateAllTables();
void WriteFile(const std::string& name, const std::string& bytes);
// Every record of a table file, each field as its text.
std::vector<std::vector<std::string>> Records(const std::string& tableName);

// A window on the working directory's tables, its settings in an INI file of their own, every
// failure box recorded in failures, the name question answered by nextName.
class RecordedWindow {
 public:
  explicit RecordedWindow(const std::string& database = "");
  AssistantWindow& operator*() { return *window; }
  AssistantWindow* operator->() { return window.get(); }

  TempDir settingsDir;
  std::unique_ptr<QSettings> settings;
  QStringList failures;
  QString nextName;
  std::unique_ptr<AssistantWindow> window;
};

// Waits for the window's check (or import) to finish; false when it did not within a minute.
bool WaitForCheck(AssistantWindow& window);
bool WaitForImport(AssistantWindow& window);
// Waits until the grid knows every line of its file.
bool WaitForAllLines(AssistantWindow& window);

}  // namespace quorvane::testing
