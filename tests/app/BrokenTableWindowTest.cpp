// The window meets table files broken or crafted by another program (storage/CraftedTables.h):
// an import shows the engine's refusal in the error display, the window stays, and the table
// stays closed, so that an import into a sound table works afterwards.
#include <QLineEdit>
#include <QTabWidget>
#include <filesystem>

#include "AppTestSupport.h"
#include "tests/storage/CraftedTables.h"

namespace quorvane::testing {
namespace {

// Puts one refused import and one accepted import through the same window. For each data row, init
// builds a fresh folder with both tables and opens the window, and the test then runs the row's
// SQL on a customer file before it imports. Both imports read the same two-line list, so only the
// table behind the page differs. Errors are collected by the recording display, which each check
// empties with Take.
class BrokenTableWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<WorkingDirectory>();
    WriteFile("help.txt", "help");
    QVERIFY(CreateTable("customer", "customer"));
    QVERIFY(CreateTable("product", "product"));
    scripted_ = std::make_unique<ScriptedForm>();
    QVERIFY(ShowAndActivate(form()));
    QCOMPARE(RecordingDisplay::Take(), QStringList());
  }
  // The window goes first, because its tables live in the folder; the Take between drops anything
  // shown on closing, so that the next init starts from an empty record.
  void cleanup() {
    scripted_.reset();
    RecordingDisplay::Take();
    dir_.reset();
  }

  void importIntoACraftedTableShowsTheRefusal_data() {
    QTest::addColumn<QString>("crafted");
    QTest::newRow("a dropped column") << "dropped_column";
    QTest::newRow("a trigger") << "trigger_naming_a_missing_table";
    QTest::newRow("an index without ordered") << "index_without_ordered";
  }

  void importIntoACraftedTableShowsTheRefusal() {
    QFETCH(QString, crafted);
    const CraftedTable* table = nullptr;
    for (const CraftedTable& each : CraftedCustomerTables()) {
      // The pointer is used after the loop, so the list must outlive the loop.
      if (crafted == QString::fromLatin1(each.name)) table = &each;
    }
    QVERIFY(table != nullptr);
    // The crafted entry's file member completes the name "customer."; an empty answer from RunSql
    // means that the SQL ran.
    QCOMPARE(QString::fromStdString(RunSql(std::string("customer.") + table->file, table->sql)),
             QString());
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit1"), "1");
    WriteFile("list.txt", "Ann\r\nBob\r\n");
    Browse(std::filesystem::absolute("list.txt").string());
    Click(form(), "btnCImport");

    const QStringList shown = RecordingDisplay::Take();
    QCOMPARE(shown.size(), 1);
    const std::string refusal = RefusalFor(*table, "./customer.adt", "./customer.adi");
    // Only the start is compared, since more text may follow the refusal.
    QVERIFY2(shown.front().startsWith(QString::fromStdString("AdsTable1: " + refusal)),
             qPrintable(shown.front()));
    QVERIFY(!form().AdsTable1.Active());
    QVERIFY(form().isVisible());

    // The product table is sound: its import goes through.
    Control<QTabWidget>(form(), "PageControl1")->setCurrentWidget(Control(form(), "Products"));
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit14"), "1");
    Browse(std::filesystem::absolute("list.txt").string());
    Click(form(), "btnPImport");
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    QCOMPARE(Records("product.adt").size(), size_t{2});
  }

 private:
  TForm1& form() { return *scripted_->form; }

  // Takes the button from the page now showing, so a test must switch pages first.
  void Browse(const std::string& answer) {
    const bool customers = Control<QTabWidget>(form(), "PageControl1")->currentWidget() ==
                           Control(form(), "Customers");
    scripted_->browse->answers.push_back(answer);
    Click(form(), customers ? "btnCBrowse" : "btnPBrowse");
  }

  std::unique_ptr<WorkingDirectory> dir_;
  std::unique_ptr<ScriptedForm> scripted_;
};

const bool registered = RegisterTestClass<BrokenTableWindowTest>();

}  // namespace
}  // namespace quorvane::testing

#include "BrokenTableWindowTest.moc"
