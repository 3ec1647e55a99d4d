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

#include "AssistantTestSupport.h"
#include "assistant/MappingStrip.h"
#include "db/DataSourceChoice.h"
#include "support/QtServerPlace.h"

namespace quorvane::testing {
namespace {

using Rows = QtServerPlace::Rows;

class ServerFlowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(place_.StartServer()); }
  void cleanupTestCase() { place_.StopServer(); }

  void init() { QVERIFY(place_.Enter("assistant")); }
  void cleanup() { place_.Leave(); }

  void checkAppendAndReplaceOnTheServersTables() {
    WriteFile("old.csv", "Customer Name,City\r\nAnn,Boston\r\nBob,Salem\r\n");
    WriteFile("new.csv", "Customer Name,City\r\nCy,Dover\r\n");
    RecordedWindow window(place_.schema().database());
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
    QCOMPARE(place_.Names(), (QStringList{"new.csv", "old.csv"}));
  }

 private:
  static QString Absolute(const std::string& name) {
    return QString::fromStdString(std::filesystem::absolute(name).string());
  }

  Rows Read(const std::string& table) { return place_.Read(table); }

  QtServerPlace place_;
};

const bool registered = RegisterTestClass<ServerFlowTest>();

}  // namespace
}  // namespace quorvane::testing

#include "ServerFlowTest.moc"

#endif  // QUORVANE_TEST_SERVER
