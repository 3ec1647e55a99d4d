// The window tests' program: one QuorvaneApplication (offscreen) with a recording error display,
// running every registered test class. Started with "--probe NAME DIR" it is instead a small
// window program for the tests that need a real message loop to end (see ExitTest.cpp).
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AppTestSupport.h"
#include "app/QuorvaneApplication.h"
#include "storage/SchemaParser.h"
#include "storage/TableFile.h"

namespace quorvane::testing {

std::vector<std::function<std::unique_ptr<QObject>()>>& TestClasses() {
  static std::vector<std::function<std::unique_ptr<QObject>()>> classes;
  return classes;
}

namespace {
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
  log_->offered.push_back(currentName);
  if (log_->answers.empty()) {
    QTest::qFail("Browse pressed more often than the test scripted", __FILE__, __LINE__);
    return std::nullopt;
  }
  std::optional<std::string> answer = log_->answers.front();
  log_->answers.erase(log_->answers.begin());
  return answer;
}

WorkingDirectory::WorkingDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-app-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

WorkingDirectory::~WorkingDirectory() {
  std::filesystem::current_path(previous_);
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  if (error) qWarning("cannot remove %s: %s", path_.c_str(), error.message().c_str());
}

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) QTest::qFail(("cannot write " + name).c_str(), __FILE__, __LINE__);
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool CreateTable(const std::string& name, const std::string& layout) {
  const std::string schemaPath = std::string(QUORVANE_SOURCE_DIR) + "/data/" + layout + ".schema";
  storage::TableSchema schema;
  const storage::Status parsed = storage::ParseSchema(ReadFile(schemaPath), &schema);
  if (!parsed.ok()) {
    QTest::qFail((schemaPath + ": " + parsed.text()).c_str(), __FILE__, __LINE__);
    return false;
  }
  const storage::Status created = storage::TableFile::Create(name + ".adt", schema);
  if (!created.ok()) {
    QTest::qFail(created.text().c_str(), __FILE__, __LINE__);
    return false;
  }
  return true;
}

namespace {
std::string Show(const storage::Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return "<null>";
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", *d);
    return text;
  }
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return "bytes:" + std::get<storage::Bytes>(v).data;
}
}  // namespace

std::vector<std::vector<std::string>> Records(const std::string& tableName) {
  std::vector<std::vector<std::string>> rows;
  std::unique_ptr<storage::TableFile> file;
  const storage::Status opened = storage::TableFile::Open(tableName, &file);
  if (!opened.ok()) {
    QTest::qFail(opened.text().c_str(), __FILE__, __LINE__);
    return rows;
  }
  const storage::Status read = file->ForEachRecord([&](const std::vector<storage::Value>& r) {
    std::vector<std::string> row;
    for (const storage::Value& v : r) row.push_back(Show(v));
    rows.push_back(row);
    return true;
  });
  if (!read.ok()) QTest::qFail(read.text().c_str(), __FILE__, __LINE__);
  const storage::Status closed = file->Close();
  if (!closed.ok()) QTest::qFail(closed.text().c_str(), __FILE__, __LINE__);
  return rows;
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
  form->OpenDialog1.SetChooser(std::make_unique<ScriptedChooser>(browse));
}

int RunProbe(const std::string& name, const std::string& dir);  // ExitTest.cpp

}  // namespace quorvane::testing

int main(int argc, char** argv) {
  using namespace quorvane;
  using namespace quorvane::testing;
  if (argc == 4 && std::string(argv[1]) == "--probe") {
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
  return failed == 0 ? 0 : 1;
}
