// The window on the tables of a database server, named by QUORVANE_DATABASE when the window
// starts: an append and a replace through the real window go into the server's tables, with the
// same records, progress and no error box, and nothing is made in the working directory. The
// server is the test program's own (tests/support/PostgresServer.h), started for this class
// alone.
#ifdef QUORVANE_TEST_SERVER

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "AppTestSupport.h"
#include "db/DataSourceChoice.h"
#include "engine/SchemaParser.h"
#include "support/BackendPlace.h"
#include "support/FileBytes.h"
#include "support/PostgresServer.h"
#include "support/ServerSchema.h"

namespace quorvane::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class ServerImportWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    try {
      server_ = std::make_unique<PostgresServer>();
    } catch (const std::runtime_error& error) {
      QFAIL(error.what());
    }
  }
  void cleanupTestCase() { server_.reset(); }

  void init() {
    dir_ = std::make_unique<TempWorkingDirectory>();
    WriteFile("help.txt", "help");
    static int tests = 0;
    schema_ = std::make_unique<ServerSchema>(*server_, "window" + std::to_string(++tests));
    for (const char* table : {"customer.adt", "bcustomer.adt"}) QVERIFY(Create(table));
    // The window reads the variable when it is made.
    ::setenv(kDatabaseVariable, schema_->database().c_str(), 1);
    scripted_ = std::make_unique<ScriptedForm>();
    QVERIFY(ShowAndActivate(form()));
    QCOMPARE(RecordingDisplay::Take(), QStringList());
  }
  void cleanup() {
    scripted_.reset();
    ::setenv(kDatabaseVariable, "", 1);
    RecordingDisplay::Take();
    schema_.reset();
    dir_.reset();
  }

  void appendThenReplaceGoIntoTheServersTables() {
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit1"), "1");
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit4"), "2");
    WriteFile("old.txt", "Ann,Boston\r\nBob,Salem\r\n");
    WriteFile("new.txt", "Cy,Dover\r\n");

    Browse(std::filesystem::absolute("old.txt").string());
    Click(form(), "btnCImport");
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    Rows stored = Read("customer.adt");
    QCOMPARE(stored.size(), size_t{2});
    QCOMPARE(stored[0][0], std::string("Ann"));
    QCOMPARE(stored[0][3], std::string("Boston"));
    QCOMPARE(stored[1][0], std::string("Bob"));
    QVERIFY(form().SelectedSourceFile.empty());
    QVERIFY(!form().AdsConnection1.IsConnected());
    QCOMPARE(Bar()->maximum(), 102);

    // Append unchecked: a replace, one transaction on the server.
    QTest::mouseClick(Control<QCheckBox>(form(), "ckbxCAppend"), Qt::LeftButton);
    Browse(std::filesystem::absolute("new.txt").string());
    Click(form(), "btnCImport");
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    stored = Read("customer.adt");
    QCOMPARE(stored.size(), size_t{1});
    QCOMPARE(stored[0][0], std::string("Cy"));
    QCOMPARE(Read("customer.xdt").size(), size_t{2});
    bool unfinished = true;
    QVERIFY(schema_->source().IsUnfinished("customer.adt", &unfinished).ok());
    QVERIFY(!unfinished);
    QCOMPARE(Bar()->maximum(), 103);

    // Only the lists and the help text are in the working directory: no table file was made.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_->path())) {
      const std::string name = entry.path().filename().string();
      QVERIFY2(name == "help.txt" || name == "old.txt" || name == "new.txt", name.c_str());
      ++entries;
    }
    QCOMPARE(entries, size_t{3});
  }

 private:
  TForm1& form() { return *scripted_->form; }
  QProgressBar* Bar() { return Control<QProgressBar>(form(), "ProgressBar1"); }

  void Browse(std::string answer) {
    Control<QTabWidget>(form(), "PageControl1")->setCurrentWidget(Control(form(), "Customers"));
    scripted_->browse->answers.push_back(std::move(answer));
    Click(form(), "btnCBrowse");
  }

  bool Create(const std::string& table) {
    const engine::Status status = schema_->Create(QUORVANE_SOURCE_DIR, table, "customer");
    if (!status.ok()) QTest::qFail(status.text().c_str(), __FILE__, __LINE__);
    return status.ok();
  }

  // Every record of a table of the server, each field as its text ("" for an empty field).
  Rows Read(const std::string& table) {
    ValueRecords records;
    const engine::Status status = schema_->Read(table, &records);
    if (!status.ok()) QTest::qFail(status.text().c_str(), __FILE__, __LINE__);
    Rows rows;
    for (const auto& record : records) {
      std::vector<std::string>& row = rows.emplace_back();
      for (const engine::Value& value : record) row.push_back(TextOf(value));
    }
    return rows;
  }

  std::unique_ptr<PostgresServer> server_;
  std::unique_ptr<TempWorkingDirectory> dir_;
  std::unique_ptr<ScriptedForm> scripted_;
  std::unique_ptr<ServerSchema> schema_;
};

const bool registered = RegisterTestClass<ServerImportWindowTest>();

}  // namespace
}  // namespace quorvane::testing

#include "ServerImportWindowTest.moc"

#endif  // QUORVANE_TEST_SERVER
