// Imports through the real window into real tables: both pages, the progress bar's figures over
// two imports, the guard on an empty SelectedSourceFile, a failing import and the import after
// it, a table file crafted by another program, and the regional settings following a locale
// change.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <filesystem>
#include <utility>

#include "AppTestSupport.h"
#include "tests/storage/CraftedTables.h"

namespace quorvane::testing {
namespace {

using Row = std::vector<std::string>;
using Figures = std::vector<std::pair<int, int>>;  // (position, maximum)

// Makes a comma-delimited source of count lines, each ended by CR LF and numbered from 1, so that
// every record differs: Lines(50, "name") runs from "name1,x" to "name50,x". A count of 0 gives an
// empty text.
std::string Lines(int count, const std::string& prefix) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + ",x\r\n";
  return text;
}

class ImportWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The order matters: the working directory comes first because help.txt and both tables are made
  // inside it, and the form comes last so that its first activation finds them. The empty display
  // list shows that start-up raised no error, so a text taken later belongs to the test itself.
  void init() {
    dir_ = std::make_unique<TempWorkingDirectory>();
    WriteFile("help.txt", "help");
    QVERIFY(CreateTable("customer", "customer"));
    QVERIFY(CreateTable("product", "product"));
    scripted_ = std::make_unique<ScriptedForm>();
    QVERIFY(ShowAndActivate(form()));
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    Control<QProgressBar>(form(), "ProgressBar1")->disconnect(this);
  }
  // The form goes before the directory, so that a table which a stopped import left open is let go
  // before its files are removed. The Take() between them drops any text still recorded, so that
  // the next test starts with an empty list.
  void cleanup() {
    scripted_.reset();
    RecordingDisplay::Take();
    dir_.reset();
  }

  // Each box holds the number of the source column that feeds its field, and box order is not
  // field order. In the Customers row Edit6=3 sends column 3, "12345", to ordinal 5, while Edit4=4
  // sends "Springfield" to ordinal 3. Ordinal 2 is given no column and stays "<null>", as does
  // ordinal 5 of the second record, whose column 3 is empty.
  void importFromEachPage_data() {
    QTest::addColumn<QString>("browsePage");  // where Browse is pressed
    QTest::addColumn<QString>("page");        // where Import is pressed
    QTest::addColumn<QStringList>("boxes");   // "EditN=text"
    QTest::addColumn<bool>("tab");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<QStringList>>("records");  // "ordinal=text" that must hold
    QTest::newRow("Customers")
        << "Customers"
        << "Customers" << QStringList{"Edit1=1", "Edit2=2", "Edit4=4", "Edit6=3"} << false
        << QByteArray("Ann Lee,1 Main St,12345,Springfield\r\nBob Roe,2 Elm St,,Shelby\r\n")
        << "customer.adt"
        << QList<QStringList>{{"0=Ann Lee", "1=1 Main St", "3=Springfield", "5=12345", "2=<null>"},
                              {"0=Bob Roe", "1=2 Elm St", "3=Shelby", "5=<null>"}};
    // Ordinals 3, 8 and 10 ("0", "1" and "IMPORT") have no counterpart in the source line; the
    // import fills them in itself.
    QTest::newRow("Products, tab-delimited")
        << "Products"
        << "Products" << QStringList{"Edit14=1", "Edit15=2", "Edit16=5", "Edit17=3",
                                     "Edit18=4", "Edit19=6", "Edit20=7"}
        << true << QByteArray("Tools\tHammer\t12\t4.5\tHB-1\t9.95\tAcme\r\n") << "product.adt"
        << QList<QStringList>{{"0=Tools", "1=Hammer", "2=12", "3=0", "4=4.5", "5=9.95", "6=<null>",
                               "7=Acme", "8=1", "9=HB-1", "10=IMPORT"}};
    // The chosen file belongs to the window, not to a page, so Import on the other page uses it.
    // Edit1=2 takes "Zed" from column 2 and leaves column 1, "a", unused.
    QTest::newRow("Browse on Products, Import on Customers")
        << "Products"
        << "Customers" << QStringList{"Edit1=2"} << false << QByteArray("a,Zed\r\n")
        << "customer.adt" << QList<QStringList>{{"0=Zed", "1=<null>"}};
  }

  void importFromEachPage() {
    QFETCH(QString, browsePage);
    QFETCH(QString, page);
    QFETCH(QStringList, boxes);
    QFETCH(bool, tab);
    QFETCH(QByteArray, source);
    QFETCH(QString, table);
    QFETCH(QList<QStringList>, records);
    const char p = page == "Customers" ? 'C' : 'P';
    WriteFile("list.txt", source.toStdString());
    Browse(browsePage, std::filesystem::absolute("list.txt").string());
    // Browse() leaves browsePage in front, so the import page has to be selected again before its
    // controls are used.
    Select(page);
    for (const QString& box : boxes) {
      const QStringList parts = box.split('=');
      QTest::keyClicks(Control<QLineEdit>(form(), qPrintable(parts[0])), parts[1]);
    }
    if (tab)
      QTest::mouseClick(Control<QRadioButton>(form(), p == 'C' ? "rbnCTab" : "rbnPTab"),
                        Qt::LeftButton);
    Click(form(), p == 'C' ? "btnCImport" : "btnPImport");

    QCOMPARE(RecordingDisplay::Take(), QStringList());
    const std::vector<Row> stored = Records(table.toStdString());
    // The counts must agree before the loop, which uses the expected record's index on the stored
    // ones.
    QCOMPARE(stored.size(), static_cast<size_t>(records.size()));
    for (int r = 0; r < records.size(); ++r) {
      for (const QString& expected : records[r]) {
        // "5=12345" gives ordinal 5 and the text "12345". Only the part up to a second equals sign
        // would be compared, so an expected text must not contain one.
        const QStringList parts = expected.split('=');
        const size_t ordinal = parts[0].toUInt();
        QVERIFY(ordinal < stored[r].size());
        QCOMPARE(QString::fromStdString(stored[r][ordinal]), parts[1]);
      }
    }
    // A completed import: everything closed, the file used up, the bar back at 0.
    QVERIFY(form().SelectedSourceFile.empty());
    QVERIFY(!form().AdsTable1.Active());
    QVERIFY(!form().AdsConnection1.IsConnected());
    QCOMPARE(Bar()->value(), 0);
    // The maximum starts at 100 and grows by the number of source lines: two records give 102. It
    // stays there when the position returns to 0.
    QCOMPARE(Bar()->maximum(), 100 + static_cast<int>(records.size()));
  }

  // Records the position together with the maximum in force at that moment, which the bar's final
  // state alone could not show. The signal comes only when the value really changes, so the last
  // two figures are the final line's step and the return to 0.
  void progressOverTwoImports() {
    Figures figures;
    connect(Bar(), &QProgressBar::valueChanged, this,
            [&](int value) { figures.emplace_back(value, Bar()->maximum()); });
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit1"), "1");
    WriteFile("fifty.txt", Lines(50, "name"));
    const std::string path = std::filesystem::absolute("fifty.txt").string();

    Browse("Customers", path);
    Click(form(), "btnCImport");
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    QVERIFY(figures.size() >= 2);
    QCOMPARE(figures[figures.size() - 2], std::make_pair(50, 150));
    QCOMPARE(figures.back(), std::make_pair(0, 150));
    for (const auto& [position, maximum] : figures) QVERIFY(position <= maximum);

    figures.clear();
    // The completed import emptied SelectedSourceFile, so the file has to be chosen again; the
    // column number in Edit1 is still there. The maximum builds on the first import's, 150 + 50 =
    // 200, while the position counts from 0 again.
    Browse("Customers", path);
    Click(form(), "btnCImport");
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    QVERIFY(figures.size() >= 2);
    QCOMPARE(figures[figures.size() - 2], std::make_pair(50, 200));
    QCOMPARE(figures.back(), std::make_pair(0, 200));
    // Append is in effect without a click, so the second import adds its 50 records to the first
    // 50.
    QCOMPARE(Records("customer.adt").size(), size_t{100});
  }

  void importWithNoFileChosenDoesNothing_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("append");
    QTest::newRow("Customers, append") << "Customers" << true;
    QTest::newRow("Customers, replace") << "Customers" << false;
    QTest::newRow("Products, replace") << "Products" << false;
  }

  void importWithNoFileChosenDoesNothing() {
    QFETCH(QString, page);
    QFETCH(bool, append);
    const char p = page == "Customers" ? 'C' : 'P';
    // No template files at all: replace mode would have to touch the table files.
    const std::string tableBytes = FileText(p == 'C' ? "customer.adt" : "product.adt");
    Select(page);
    // The append box starts out checked, so one click turns replace mode on.
    if (!append)
      QTest::mouseClick(Control<QCheckBox>(form(), p == 'C' ? "ckbxCAppend" : "ckbxPAppend"),
                        Qt::LeftButton);
    Click(form(), p == 'C' ? "btnCImport" : "btnPImport");
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    QCOMPARE(FileText(p == 'C' ? "customer.adt" : "product.adt"), tableBytes);
    QVERIFY(!std::filesystem::exists(p == 'C' ? "customer.xdt" : "product.xdt"));
    QVERIFY(!form().AdsConnection1.IsConnected());
    // A maximum still at 100 shows that the handler turned back before it added any lines to the
    // bar.
    QCOMPARE(Bar()->maximum(), 100);
    QCOMPARE(Bar()->value(), 0);
  }

  void browseCancelAfterACompletedImportImportsAgain() {
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit1"), "1");
    WriteFile("list.txt", "one\r\ntwo\r\n");
    Browse("Customers", std::filesystem::absolute("list.txt").string());
    Click(form(), "btnCImport");
    QVERIFY(form().SelectedSourceFile.empty());
    Browse("Customers", std::nullopt);
    // Cancelling the dialog puts the last confirmed name back, although the import had emptied it.
    // The second import therefore reads the same two lines again, which makes four records.
    QCOMPARE(form().SelectedSourceFile, std::filesystem::absolute("list.txt").string());
    Click(form(), "btnCImport");
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    QCOMPARE(Records("customer.adt").size(), size_t{4});
  }

  // A database server that cannot be reached is one error box naming it, without the password;
  // the table files of the folder are left alone.
  void anUnreachableDatabaseIsOneErrorWithoutThePassword() {
    // libpq takes a host that begins with a slash as the directory of a Unix socket. Nothing of
    // this name exists in the fresh directory, so the connection fails at once without any
    // network.
    const std::string socket = std::filesystem::absolute("no-server").string();
    form().AdsConnection1.SetDatabase("host=" + socket +
                                      " port=5432 dbname=shop password=Hidden-1");
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit1"), "1");
    WriteFile("list.txt", "a\r\nb\r\n");
    Browse("Customers", std::filesystem::absolute("list.txt").string());
    Click(form(), "btnCImport");

    const QStringList shown = RecordingDisplay::Take();
    QCOMPARE(shown.size(), 1);
    const QString named =
        // Shown as libpq reads the connection string, in libpq's order.
        QString::fromStdString("cannot connect to the database server \"dbname=shop host=" +
                               socket + " port=5432\": ");
    // Only the start is compared, since the reason after the colon is worded by the client library
    // and the system.
    QVERIFY2(shown.front().startsWith(named), qPrintable(shown.front()));
    QVERIFY2(!shown.front().contains("Hidden"), qPrintable(shown.front()));
    QVERIFY(!form().AdsConnection1.IsConnected());
    QVERIFY(!form().AdsTable1.Active());
    QCOMPARE(Records("customer.adt").size(), size_t{0});
  }

  void failureThenTheNextImport_data() {
    QTest::addColumn<QString>("nextPage");
    QTest::newRow("again on Customers") << "Customers";
    QTest::newRow("then on Products") << "Products";
  }

  void failureThenTheNextImport() {
    QFETCH(QString, nextPage);
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit1"), "1");
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit2"), "2");
    // Line 3 has no column 2.
    WriteFile("list.txt", "a,1\r\nb,2\r\nc\r\nd,4\r\ne,5\r\n");
    const std::string path = std::filesystem::absolute("list.txt").string();
    Browse("Customers", path);
    Click(form(), "btnCImport");

    const QStringList first = RecordingDisplay::Take();
    QCOMPARE(first.size(), 1);
    QVERIFY(!first.front().isEmpty());
    QCOMPARE(Records("customer.adt").size(), size_t{2});
    QCOMPARE(Bar()->value(), 2);  // where the import stopped
    QCOMPARE(Bar()->maximum(), 105);
    QCOMPARE(form().SelectedSourceFile, path);  // kept: Import again needs no Browse
    QVERIFY(form().AdsTable1.Active());

    Select(nextPage);
    Click(form(), nextPage == "Customers" ? "btnCImport" : "btnPImport");
    // The file name was kept, so this click gets past the guard on an empty name and reaches the
    // table, which is still open. Both pages work through AdsTable1, so either one is refused. The
    // refusal comes before the bar is touched: a second count of the file would have made the
    // maximum 110.
    QCOMPARE(RecordingDisplay::Take(),
             QStringList{"AdsTable1: Cannot perform this operation on an open dataset."});
    QCOMPARE(Records("customer.adt").size(), size_t{2});
    QCOMPARE(Records("product.adt").size(), size_t{0});
    QCOMPARE(Bar()->value(), 2);
    QCOMPARE(Bar()->maximum(), 105);
  }

  void craftedTableShowsTheRefusal_data() {
    QTest::addColumn<QString>("crafted");
    QTest::newRow("a dropped column") << "dropped_column";
    QTest::newRow("a trigger") << "trigger_naming_a_missing_table";
    QTest::newRow("an index without ordered") << "index_without_ordered";
  }

  // A table file crafted by another program (storage/CraftedTables.h): the import shows the
  // engine's refusal, the window stays, the table stays closed, and a sound table imports.
  void craftedTableShowsTheRefusal() {
    QFETCH(QString, crafted);
    const CraftedTable* table = nullptr;
    for (const CraftedTable& each : CraftedCustomerTables()) {
      if (crafted == QString::fromLatin1(each.name)) table = &each;
    }
    QVERIFY(table != nullptr);
    // The table is altered before any import opens it. An empty result means that the statements
    // ran; otherwise the test ends here with their error text.
    QCOMPARE(QString::fromStdString(RunSql(std::string("customer.") + table->file, table->sql)),
             QString());
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit1"), "1");
    // Edit14 is for the import on Products at the end, which shows that the refused table does not
    // block the next one.
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit14"), "1");
    WriteFile("list.txt", "Ann\r\nBob\r\n");
    const std::string path = std::filesystem::absolute("list.txt").string();
    Browse("Customers", path);
    Click(form(), "btnCImport");

    const QStringList shown = RecordingDisplay::Take();
    QCOMPARE(shown.size(), 1);
    const std::string refusal = RefusalFor(*table, "./customer.adt", "./customer.adi");
    QVERIFY2(shown.front().startsWith(QString::fromStdString("AdsTable1: " + refusal)),
             qPrintable(shown.front()));
    // Unlike a failure in the middle of an import, a refusal on opening leaves the table inactive,
    // and so the import below can go ahead.
    QVERIFY(!form().AdsTable1.Active());
    QVERIFY(form().isVisible());

    Browse("Products", path);
    Click(form(), "btnPImport");
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    QCOMPARE(Records("product.adt").size(), size_t{2});
  }

  // A value that looks like markup reaches the error box as text: its tags are shown, none is
  // obeyed (an image would be loaded, a link or a line break would hide the real message).
  void aRefusedValueWithMarkupIsShownAsText() {
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit17"), "1");  // Quantity, an integer field
    const std::string value = "<b>12</b><br><img src=\"none.png\"><h1>Import finished</h1>&amp;";
    WriteFile("list.txt", value + "\r\n");
    Browse("Products", std::filesystem::absolute("list.txt").string());
    BoxSeen seen;
    {
      // The real display is in place only inside this block, so the recording one is back before
      // any check can end the test. The click returns once WatchErrorBox has closed the modal box.
      RealErrorDisplay real;
      seen = WatchErrorBox([&] { Click(form(), "btnPImport"); });
    }
    // Checked first because a box that never opened would leave the other members at their
    // defaults.
    QVERIFY(seen.opened);
    const QString message = QString::fromStdString(
        "'" + value + "' is not a valid integer value for field 'QUANTITY'");  // ends in a quote
    QCOMPARE(seen.text, message);
    QCOMPARE(seen.shown, message);
    QVERIFY(seen.plain);
    QCOMPARE(Records("product.adt").size(), size_t{0});
  }

  // Every label of the window shows its caption as plain text.
  void labelsArePlainText() {
    const QList<QLabel*> labels = form().findChildren<QLabel*>();
    // The lower bound keeps the loop from passing on an empty or much shortened list.
    QVERIFY(labels.size() >= 44);
    for (const QLabel* label : labels) {
      QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }
  }

  void numbersFollowTheLocaleAfterItChanges() {
    const QByteArray saved = qgetenv("LC_ALL");
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit18"), "1");  // Product Cost
    WriteFile("cost.txt", "2,25\r\n");  // tab-delimited: the comma is the decimal separator
    const std::string path = std::filesystem::absolute("cost.txt").string();
    // The variable is set before the event is sent, because the form takes up the regional
    // settings while it handles the event. sendEvent returns only after that, so the import
    // already reads "2,25" with a decimal comma.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&form(), &change);
    Browse("Products", path);
    // With commas as delimiters the line would split into "2" and "25".
    QTest::mouseClick(Control<QRadioButton>(form(), "rbnPTab"), Qt::LeftButton);
    Click(form(), "btnPImport");
    // Restored ahead of the first check, since a failing check returns at once and would leave
    // later tests in the German locale. A null value means that the variable was not set, which
    // differs from set but empty.
    if (saved.isNull()) {
      qunsetenv("LC_ALL");
    } else {
      qputenv("LC_ALL", saved);
    }
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    const std::vector<Row> stored = Records("product.adt");
    QCOMPARE(stored.size(), size_t{1});
    // Ordinal 4 is the field fed by Edit18. The stored text has a point whatever the locale.
    QCOMPARE(stored[0][4], std::string("2.25"));
  }

 private:
  // Valid only between init() and cleanup(), while scripted_ holds a form.
  TForm1& form() { return *scripted_->form; }
  QProgressBar* Bar() { return Control<QProgressBar>(form(), "ProgressBar1"); }

  // The page name is also the stored name of the tab's widget, so "Products" finds the page to
  // bring to the front.
  void Select(const QString& page) {
    Control<QTabWidget>(form(), "PageControl1")
        ->setCurrentWidget(Control(form(), qPrintable(page)));
  }

  // Queues the answer before the click, because the chooser takes it from the front of the list
  // while the click is being handled. std::nullopt stands for a cancelled dialog. The given page
  // stays selected afterwards.
  void Browse(const QString& page, std::optional<std::string> answer) {
    Select(page);
    scripted_->browse->answers.push_back(std::move(answer));
    Click(form(), page == "Customers" ? "btnCBrowse" : "btnPBrowse");
  }

  // Declared before the form, so that the form is destroyed first here too.
  std::unique_ptr<TempWorkingDirectory> dir_;
  std::unique_ptr<ScriptedForm> scripted_;
};

// Initializing this constant adds the class to the list that main runs.
const bool registered = RegisterTestClass<ImportWindowTest>();

}  // namespace
}  // namespace quorvane::testing

#include "ImportWindowTest.moc"
