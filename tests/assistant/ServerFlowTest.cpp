// The assistant on the tables of a database server, as QUORVANE_DATABASE names them: the window
// says where the tables are, the check reads the server's table, an append (listed in the
// server's history and undone) and a replace go into the server's tables with the same records
// and texts as on files, and nothing is made in the working directory. The server is the test
// program's own (tests/support/PostgresServer.h), started for this class alone.
#ifdef QUORVANE_TEST_SERVER

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "AssistantTestSupport.h"
#include "assistant/MappingStrip.h"
#include "db/DataSourceChoice.h"
#include "support/PostgresServer.h"
#include "support/RecordText.h"
#include "support/ServerSchema.h"
#include "support/WorkingDirectory.h"

namespace quorvane::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class ServerFlowTest : public QObject {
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
    static int tests = 0;
    schema_ = std::make_unique<ServerSchema>(*server_, "assistant" + std::to_string(++tests));
    for (const char* table : {"customer.adt", "bcustomer.adt"}) QVERIFY(Create(table));
  }
  void cleanup() {
    schema_.reset();
    dir_.reset();
  }

  void checkAppendAndReplaceOnTheServersTables() {
    WriteFile("old.csv", "Customer Name,City\r\nAnn,Boston\r\nBob,Salem\r\n");
    WriteFile("new.csv", "Customer Name,City\r\nCy,Dover\r\n");
    RecordedWindow window(schema_->database());
    QVERIFY2(window->dataFolderLabel()->text().startsWith("Database: "),
             qPrintable(window->dataFolderLabel()->text()));
    QVERIFY2(!window->dataFolderLabel()->text().contains("("),
             qPrintable(window->dataFolderLabel()->text()));
    window->OpenFile(Absolute("old.csv"));
    QCOMPARE(window->mapping().ColumnsText(), std::string("1,,,2"));
    QTest::mouseClick(window->checkButton(), Qt::LeftButton);
    QVERIFY(WaitForCheck(*window));
    QCOMPARE(window->summaryLabel()->text(), QString("2 lines: 2 will be stored, 0 warnings"));

    QTest::mouseClick(window->importButton(), Qt::LeftButton);
    QVERIFY(WaitForImport(*window));
    QCOMPARE(window.failures, QStringList());
    const std::string label = window->lastImport()->table;
    QVERIFY2(label != "customer.adt", label.c_str());
    QCOMPARE(window->resultText()->toPlainText(),
             QString::fromStdString("2 records imported into " + label + "\n" + label +
                                    " now holds 2 records.\n"));
    Rows stored = Read("customer.adt");
    QCOMPARE(stored.size(), size_t{2});
    QCOMPARE(stored[1][0], std::string("Bob"));
    QCOMPARE(stored[1][3], std::string("Salem"));
    // The server keeps the history too: the import is listed, and Undo takes it away.
    QCOMPARE(window->historyList()->count(), 1);
    QVERIFY2(window->historyList()->item(0)->text().contains("append  customers"),
             qPrintable(window->historyList()->item(0)->text()));
    QSignalSpy undone(&*window, &AssistantWindow::undoFinished);
    QTest::mouseClick(window->undoButton(), Qt::LeftButton);
    QVERIFY(undone.size() == 1 || undone.wait(30000));
    QCOMPARE(window.failures, QStringList());
    QCOMPARE(window->resultTitle()->text(), QString("The import was undone"));
    QCOMPARE(Read("customer.adt").size(), size_t{0});
    QTest::mouseClick(window->backButton(), Qt::LeftButton);
    window->OpenFile(Absolute("old.csv"));
    QTest::mouseClick(window->importButton(), Qt::LeftButton);
    QVERIFY(WaitForImport(*window));
    QCOMPARE(window.failures, QStringList());
    QCOMPARE(Read("customer.adt").size(), size_t{2});

    QTest::mouseClick(window->backButton(), Qt::LeftButton);
    window->OpenFile(Absolute("new.csv"));
    window->replaceChoice()->setChecked(true);
    QTest::mouseClick(window->importButton(), Qt::LeftButton);
    QVERIFY(WaitForImport(*window));
    QCOMPARE(window.failures, QStringList());
    stored = Read("customer.adt");
    QCOMPARE(stored.size(), size_t{1});
    QCOMPARE(stored[0][0], std::string("Cy"));
    QCOMPARE(Read("customer.xdt").size(), size_t{2});

    // Only the lists are in the working directory: no table file was made.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_->path())) {
      const std::string name = entry.path().filename().string();
      QVERIFY2(name == "old.csv" || name == "new.csv", name.c_str());
      ++entries;
    }
    QCOMPARE(entries, size_t{2});
  }

 private:
  static QString Absolute(const std::string& name) {
    return QString::fromStdString(std::filesystem::absolute(name).string());
  }

  bool Create(const std::string& table) {
    const engine::Status status = schema_->Create(QUORVANE_SOURCE_DIR, table, "customer");
    if (!status.ok()) QTest::qFail(status.text().c_str(), __FILE__, __LINE__);
    return status.ok();
  }

  Rows Read(const std::string& table) {
    ValueRecords records;
    const engine::Status status = schema_->Read(table, &records);
    if (!status.ok()) QTest::qFail(status.text().c_str(), __FILE__, __LINE__);
    return RecordTexts(records);
  }

  std::unique_ptr<PostgresServer> server_;
  std::unique_ptr<TempWorkingDirectory> dir_;
  std::unique_ptr<ServerSchema> schema_;
};

const bool registered = RegisterTestClass<ServerFlowTest>();

}  // namespace
}  // namespace quorvane::testing

#include "ServerFlowTest.moc"

#endif  // QUORVANE_TEST_SERVER
