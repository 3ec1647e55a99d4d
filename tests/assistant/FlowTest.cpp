// The assistant's window through its flows, on real tables in a fresh working directory: a
// spreadsheet export chosen, read with its reading, titles and encoding and mapped by its titles;
// a European file; refused lines marked in the grid and listed, the list jumping to them, then
// kept aside while the import goes on; an import that appends, one that replaces, one cancelled
// midway, one that fails; mappings saved and picked again. Every failure is one recorded box.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QUrl>
#include <filesystem>

#include "AssistantTestSupport.h"
#include "assistant/MappingStrip.h"
#include "assistant/SourceGrid.h"
#include "support/FileBytes.h"
#include "support/WorkingDirectory.h"

namespace quorvane::testing {
namespace {

// Drives an assistant window through its own widgets and compares what it reports with what the
// tables hold afterwards. A typical test writes its source files, opens one by absolute path,
// gives columns their fields through the strip's choices, then clicks check or import and waits
// for that run to end before reading any result. RecordedWindow gathers failures as text, so an
// empty list there shows that no step failed on the way. The strip's first entry is "-", so entry
// n stands for the page's n-th field.
QString Absolute(const std::string& name) {
  return QString::fromStdString(std::filesystem::absolute(name).string());
}

class FlowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function, so the exact record counts the tests expect start from empty
  // tables. The directory comes first because CreateAllTables is given no path.
  void init() {
    dir_ = std::make_unique<TempWorkingDirectory>();
    QVERIFY(CreateAllTables());
  }
  // Drops the old directory before the next init builds another. The assignment in init alone
  // would construct the new one first and only then destroy the old one.
  void cleanup() { dir_.reset(); }

  // A spreadsheet's CSV export: a byte-order mark, LF line ends, quoted values holding commas,
  // quotes and a line break, titles on line 1.
  void aSpreadsheetExportIsReadAndMappedByItsTitles() {
    WriteFile("export.csv",
              "\xef\xbb\xbf\"Customer Name\",\"Address #1\",City,Zip,Notes\n"
              "\"Ann Smith\",\"12 Main St\",Boston,02110,\"nice, quiet\"\n"
              "\"Bob \"\"B\"\" Jones\",\"3 Elm Rd\nBack door\",Salem,01970,\n"
              "Cy Young,9 Oak Ave,Dover,03820,\n");
    RecordedWindow window;
    window->OpenFile(Absolute("export.csv"));
    QCOMPARE(window.failures, QStringList());
    // The test sets none of the reading's choices itself; these checks show what OpenFile settled
    // on from the bytes.
    QCOMPARE(window->rulesChoice()->currentIndex(), 1);      // the spreadsheet's reading
    QCOMPARE(window->delimiterChoice()->currentIndex(), 0);  // comma
    QVERIFY(window->titlesChoice()->isChecked());
    QCOMPARE(window->encodingChoice()->currentText(), QString("UTF-8"));
    // Lines keep coming in after OpenFile returns, so row counts are final only after this wait.
    QVERIFY(WaitForAllLines(*window));
    const SourceGrid& grid = window->grid();
    // The title line is a heading and no row, which leaves three rows from four records in the
    // file.
    QCOMPARE(grid.rowCount(), 3);
    QCOMPARE(grid.columnCount(), 5);
    QCOMPARE(grid.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("1\nCustomer Name"));
    QCOMPARE(grid.headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), QString("5"));
    // The grid shows the line break as a backslash and an "n"; the stored record, compared further
    // down, holds the real break.
    QCOMPARE(grid.data(grid.index(1, 1), Qt::DisplayRole).toString(),
             QString("3 Elm Rd\\nBack door"));
    // One place for each field in the page's order, holding the source column that feeds it,
    // counted from 1; the text ends at the last field fed. Here the third and fifth fields get
    // nothing, City in column 3 feeds the fourth and Zip in column 4 the sixth. Column 5, Notes,
    // appears nowhere.
    QCOMPARE(window->mapping().ColumnsText(), std::string("1,2,,3,,4"));
    // The choices above the columns show the mapping, the one without a field "-".
    QCOMPARE(window->strip()->columns(), 5);
    QCOMPARE(window->strip()->ChoiceAt(2)->currentText(), QString("City (CITY)"));
    QCOMPARE(window->strip()->ChoiceAt(4)->currentText(), QString("-"));
    QVERIFY(window->dataFolderLabel()->text().contains(QDir::currentPath()));

    // Choosing a field for a column through its choice: Notes feeds Address #2/Email.
    QComboBox* notes = window->strip()->ChoiceAt(4);
    notes->setCurrentIndex(3);
    // Qt sends activated only when a user picks an entry, not on setCurrentIndex, so the test
    // sends it as the pick would.
    emit notes->activated(3);
    // Column 5 now stands in the third place and the other places are unchanged.
    QCOMPARE(window->mapping().ColumnsText(), std::string("1,2,5,3,,4"));

    QTest::mouseClick(window->checkButton(), Qt::LeftButton);
    QVERIFY(WaitForCheck(*window));
    QCOMPARE(window.failures, QStringList());
    QCOMPARE(window->summaryLabel()->text(), QString("3 lines: 3 will be stored, 0 warnings"));
    QCOMPARE(window->findingsList()->count(), 0);

    QTest::mouseClick(window->importButton(), Qt::LeftButton);
    QVERIFY(WaitForImport(*window));
    QCOMPARE(window.failures, QStringList());
    // Page 1 is the result page; page 0 holds the file and its choices.
    QCOMPARE(window->pages()->currentIndex(), 1);
    QCOMPARE(window->resultTitle()->text(), QString("The import is complete"));
    QCOMPARE(window->resultText()->toPlainText(),
             QString("3 records imported into customer.adt\ncustomer.adt now holds 3 records.\n"));
    const auto records = Records("customer.adt");
    QCOMPARE(records.size(), size_t{3});
    QCOMPARE(records[0][0], std::string("Ann Smith"));
    // The comma inside the quotes stayed in the value and did not cut it in two.
    QCOMPARE(records[0][2], std::string("nice, quiet"));
    QCOMPARE(records[1][0], std::string("Bob \"B\" Jones"));
    QCOMPARE(records[1][1], std::string("3 Elm Rd\nBack door"));
    QCOMPARE(records[2][3], std::string("Dover"));
    // The zip keeps its leading zero, as it is stored as text.
    QCOMPARE(records[2][5], std::string("03820"));
  }

  // A list from a European spreadsheet: semicolons, an umlaut in UTF-8, decimal commas, German
  // titles the page does not know. Under a German locale the prices read as the import reads
  // them there; under the United States settings they are refused, and the check says so.
  void aEuropeanFileIsReadWithItsRegionalSettings() {
    WriteFile("preise.csv",
              "Kategorie;Beschreibung;Preis\r\nObst;\xc3\x84pfel;1,20\r\nObst;Birnen;2,50\r\n");
    RecordedWindow window;
    // The page is chosen before the file is opened, so the titles are compared with the product
    // fields.
    window->pageChoice()->setCurrentIndex(1);
    window->OpenFile(Absolute("preise.csv"));
    QCOMPARE(window->delimiterChoice()->currentText(), QString("Semicolon (;)"));
    QCOMPARE(window->encodingChoice()->currentText(), QString("UTF-8"));
    QVERIFY(!window->titlesChoice()->isChecked());
    window->titlesChoice()->setChecked(true);  // the user says that line 1 holds titles
    const SourceGrid& grid = window->grid();
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.data(grid.index(0, 1), Qt::DisplayRole).toString(), QString("\u00c4pfel"));
    QCOMPARE(grid.data(grid.index(0, 2), Qt::DisplayRole).toString(), QString("1,20"));
    // Pairs of source column and field, both counted from 0; the + 1 steps over the "-" entry.
    // Column 2 goes to field 5, which puts the 3 in the sixth place of the text below.
    for (const auto& [column, entry] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 5}}) {
      window->strip()->ChoiceAt(column)->setCurrentIndex(entry + 1);
      emit window->strip()->ChoiceAt(column)->activated(entry + 1);
    }
    QCOMPARE(window->mapping().ColumnsText(), std::string("1,2,,,,3"));
    QVERIFY(window->constantsLabel()->text().contains("SOURCE = \"IMPORT\""));

    ::setenv("LC_ALL", "C", 1);
    // The window is already open when LC_ALL changes, so this also shows that a check goes by the
    // locale in force when it runs. In the C locale the decimal sign is a point.
    QTest::mouseClick(window->checkButton(), Qt::LeftButton);
    QVERIFY(WaitForCheck(*window));
    // Guards the two item() calls below, which give null for a row that does not exist. Further
    // findings may follow; only the first two are compared.
    QVERIFY(window->findingsList()->count() >= 2);
    QCOMPARE(window->findingsList()->item(0)->text(),
             QString("line 2, column 3 (PRICE): '1,20' is not a valid floating point value for "
                     "field 'PRICE'"));
    QCOMPARE(window->findingsList()->item(1)->text(),
             QString("line 3, column 3 (PRICE): '2,50' is not a valid floating point value for "
                     "field 'PRICE'"));

    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    // The same file and mapping are checked again; only the locale differs, so the refusals can
    // come from nothing else.
    QTest::mouseClick(window->checkButton(), Qt::LeftButton);
    QVERIFY(WaitForCheck(*window));
    QCOMPARE(window->summaryLabel()->text(), QString("2 lines: 2 will be stored, 0 warnings"));
    QTest::mouseClick(window->importButton(), Qt::LeftButton);
    // The German locale has to stay set until the import is over. It is removed only then, because
    // the environment belongs to the whole process and would reach later tests.
    QVERIFY(WaitForImport(*window));
    ::unsetenv("LC_ALL");
    QCOMPARE(window.failures, QStringList());
    const auto records = Records("product.adt");
    QCOMPARE(records.size(), size_t{2});
    QCOMPARE(records[0][1], std::string("\xc4pfel"));  // in the tables' set, Windows-1252
    // The stored number has a decimal point and no trailing zero, whatever form the file's locale
    // gave it: "1,20" becomes "1.2".
    QCOMPARE(records[0][5], std::string("1.2"));
    QCOMPARE(records[1][5], std::string("2.5"));
  }

  void refusedLinesAreMarkedAndListed() {
    // Products: QUANTITY is an integer; lines 3 and 5 hold none there.
    WriteFile(
        "stock.txt",
        "Fruit,Apples,12\r\nFruit,Pears,7\r\nFruit,Plums,many\r\nVeg,Leeks,3\r\nVeg,Kale,1x\r\n");
    RecordedWindow window;
    window->pageChoice()->setCurrentIndex(1);
    window->OpenFile(Absolute("stock.txt"));
    for (int column = 0; column < 3; ++column) {
      // Category, Description, then Quantity (the fourth box).
      const int entry = column == 2 ? 3 : column;
      window->strip()->ChoiceAt(column)->setCurrentIndex(entry + 1);
      emit window->strip()->ChoiceAt(column)->activated(entry + 1);
    }
    // The third source column stands in the fourth place, and the empty third place is the field
    // left without a column.
    QCOMPARE(window->mapping().ColumnsText(), std::string("1,2,,3"));
    QTest::mouseClick(window->checkButton(), Qt::LeftButton);
    QVERIFY(WaitForCheck(*window));
    QCOMPARE(window->summaryLabel()->text(),
             QString("5 lines: 2 refused, 0 warnings; the import would stop at line 3, the first "
                     "refused, and store the lines before it"));
    QCOMPARE(window->findingsList()->count(), 2);
    QCOMPARE(window->findingsList()->item(0)->text(),
             QString("line 3, column 3 (QUANTITY): 'many' is not a valid integer value for field "
                     "'QUANTITY'"));
    const SourceGrid& grid = window->grid();
    QCOMPARE(grid.data(grid.index(2, 2), Qt::BackgroundRole).value<QBrush>().color(),
             QColor(255, 170, 170));
    QCOMPARE(grid.data(grid.index(2, 2), Qt::ToolTipRole).toString(),
             window->findingsList()->item(0)->text());
    // The cell beside it and the cell above it have no background, so the mark belongs to the one
    // refused cell and not to its whole row or column.
    QVERIFY(!grid.data(grid.index(2, 1), Qt::BackgroundRole).isValid());
    QVERIFY(!grid.data(grid.index(1, 2), Qt::BackgroundRole).isValid());
    QCOMPARE(grid.headerData(4, Qt::Vertical, Qt::DisplayRole).toString(), QString("\u2716 5"));
    // The list jumps to the line: the cell refused becomes the grid's current one.
    window->findingsList()->setCurrentRow(1);
    QCOMPARE(window->gridView()->currentIndex(), grid.index(4, 2));

    // The import stops at line 3, as the check said; the box says what stayed.
    QTest::mouseClick(window->importButton(), Qt::LeftButton);
    QVERIFY(WaitForImport(*window));
    QCOMPARE(window.failures.size(), 1);
    // The refusal ends the import without taking back what went before: Apples and Pears stay in
    // the table.
    QCOMPARE(window.failures[0],
             QString("line 3 of %1, column 3\n"
                     "2 records from this import are stored and stay in product.adt.\n"
                     "'many' is not a valid integer value for field 'QUANTITY'\n"
                     "product.adt now holds 2 records.")
                 .arg(Absolute("stock.txt")));
    QCOMPARE(window->resultTitle()->text(), QString("The import failed"));
    QCOMPARE(Records("product.adt").size(), size_t{2});

    // Refused lines kept beside the file: the import goes on past them.
    QTest::mouseClick(window->backButton(), Qt::LeftButton);
    // File and mapping are still in place after Back, so this choice is the only thing that
    // differs from the failed run.
    window->keepRefusedChoice()->setChecked(true);
    QTest::mouseClick(window->checkButton(), Qt::LeftButton);
    QVERIFY(WaitForCheck(*window));
    QCOMPARE(window->summaryLabel()->text(),
             QString("5 lines: 3 will be stored, 2 refused, 0 warnings"));
    QTest::mouseClick(window->importButton(), Qt::LeftButton);
    QVERIFY(WaitForImport(*window));
    QCOMPARE(window.failures.size(), 1);  // the one before
    const QString kept = Absolute("stock.txt.rejected");
    QCOMPARE(window->resultText()->toPlainText(),
             QString("3 records imported into product.adt\n"
                     "2 lines rejected, kept in %1 (why: %1.why)\n"
                     "product.adt now holds 5 records.\n")
                 .arg(kept));
    // The refused lines are kept as they stood in the file, line ends included; the reasons go to
    // the separate .why file.
    QCOMPARE(ReadBytes("stock.txt.rejected"), std::string("Fruit,Plums,many\r\nVeg,Kale,1x\r\n"));
    QCOMPARE(Records("product.adt").size(), size_t{5});
  }

  void replaceKeepsTheTableAsItsBackup() {
    WriteFile("old.txt", "Ann\r\nBob\r\n");
    WriteFile("new.txt", "Cy\r\n");
    RecordedWindow window;
    window->OpenFile(Absolute("old.txt"));
    window->strip()->ChoiceAt(0)->setCurrentIndex(1);
    emit window->strip()->ChoiceAt(0)->activated(1);
    QTest::mouseClick(window->importButton(), Qt::LeftButton);
    QVERIFY(WaitForImport(*window));
    // Back returns to page 0, from where the next file can be opened in the same window.
    QTest::mouseClick(window->backButton(), Qt::LeftButton);
    QCOMPARE(window->pages()->currentIndex(), 0);
    window->OpenFile(Absolute("new.txt"));
    QCOMPARE(window->mapping().ColumnsText(), std::string("1"));  // kept for the next file
    window->replaceChoice()->setChecked(true);
    QTest::mouseClick(window->importButton(), Qt::LeftButton);
    QVERIFY(WaitForImport(*window));
    QCOMPARE(window.failures, QStringList());
    QCOMPARE(window->resultText()->toPlainText(),
             QString("1 records imported into customer.adt\ncustomer.adt now holds 1 record.\n"));
    // Appending would have given 3 records. The new file's single record is now the table, and the
    // two that were there are found in customer.xdt.
    QCOMPARE(Records("customer.adt").size(), size_t{1});
    QCOMPARE(Records("customer.xdt").size(), size_t{2});
  }

  // Cancel stops after the record in hand: what is stored stays, in a table that passes its
  // check, and the result says how many and where.
  void cancelMidwayKeepsWhatIsStored() {
    std::string bytes;
    constexpr int kLines = 200000;
    // The file must be long enough for the import to be still running when the cancel click
    // arrives; a short one could finish first and leave nothing to stop.
    for (int line = 1; line <= kLines; ++line)
      bytes += "Customer " + std::to_string(line) + ",Street\r\n";
    WriteFile("many.txt", bytes);
    RecordedWindow window;
    window->OpenFile(Absolute("many.txt"));
    window->strip()->ChoiceAt(0)->setCurrentIndex(1);
    emit window->strip()->ChoiceAt(0)->activated(1);
    QTest::mouseClick(window->importButton(), Qt::LeftButton);
    QVERIFY(window->Busy());
    QVERIFY(window->cancelButton()->isEnabled());
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    // Cancel only asks the run to end, and the record in hand is still finished, so the table may
    // be read only after this wait.
    QVERIFY(WaitForImport(*window));
    QCOMPARE(window.failures, QStringList());  // a cancel is no failure
    QVERIFY(window->lastImport().has_value());
    const ImportOutcome& outcome = *window->lastImport();
    QVERIFY(outcome.cancelled);
    // At least one record is stored because the one in hand is completed; fewer than kLines shows
    // that the cancel took effect before the end.
    QVERIFY(outcome.stored >= 1 && outcome.stored < kLines);
    const auto records = Records("customer.adt");
    QCOMPARE(static_cast<int64_t>(records.size()), outcome.stored);
    // Line n holds "Customer n", so after n stored records the last must carry that same number. A
    // lost or repeated line would shift it.
    QCOMPARE(records.back()[0], "Customer " + std::to_string(outcome.stored));
    QCOMPARE(window->resultTitle()->text(), QString("The import was stopped"));
    const QString text = window->resultText()->toPlainText();
    QVERIFY2(text.contains(QString("line %1 of ").arg(outcome.stored)), qPrintable(text));
    // How many records got in is not known beforehand, so both the singular and the plural wording
    // are accepted.
    QVERIFY2(text.contains("from this import are stored and stay in customer.adt.\n") ||
                 text.contains("from this import is stored and stays in customer.adt.\n"),
             qPrintable(text));
    // The total is written through Grouped, while the line number above is compared as plain
    // digits.
    QVERIFY2(
        text.endsWith(QString("Stopped at your request after the record in hand.\n"
                              "customer.adt now holds %1.\n")
                          .arg(outcome.stored == 1
                                   ? QString("1 record")
                                   : QString::fromStdString(Grouped(outcome.stored)) + " records")),
        qPrintable(text));
  }

  void savedMappingsArePickedAgain() {
    WriteFile("acme.txt", "Ann,Boston,MA\r\n");
    RecordedWindow window;
    window->OpenFile(Absolute("acme.txt"));
    window->strip()->ChoiceAt(0)->setCurrentIndex(1);
    emit window->strip()->ChoiceAt(0)->activated(1);
    // Entry 5 is the State field, fed here by the third column. Boston in the second column is
    // left out on purpose of the mapping, which makes the text "1,,,,3" further down.
    window->strip()->ChoiceAt(2)->setCurrentIndex(5);
    emit window->strip()->ChoiceAt(2)->activated(5);
    // Has to be set before the click, as it is the name the mapping gets when Save is pressed.
    window.nextName = "Acme";
    QTest::mouseClick(window->saveButton(), Qt::LeftButton);
    QCOMPARE(window->savedChoice()->currentText(), QString("Acme"));

    // A new window, the same configuration: the mapping is there for the next file.
    AssistantWindow again(*window.settings, "");
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QStringList failures;
    // This window is built directly and not by RecordedWindow, so it needs its own list for
    // failures.
    again.SetFailureDisplay([&](QWidget*, const QString& text) { failures.append(text); });
    again.OpenFile(Absolute("acme.txt"));
    // A saved mapping is not applied by opening a file; until it is picked no column has a field.
    QCOMPARE(again.mapping().ColumnsText(), std::string());
    // One entry is there without any saved mapping and "Acme" is the second, so index 1 picks it.
    // On the products page below only that first entry is left.
    QCOMPARE(again.savedChoice()->count(), 2);
    again.savedChoice()->setCurrentIndex(1);
    emit again.savedChoice()->activated(1);
    QCOMPARE(again.mapping().ColumnsText(), std::string("1,,,,3"));
    QCOMPARE(again.strip()->ChoiceAt(2)->currentText(), QString("State (STATE)"));
    QCOMPARE(failures, QStringList());
    // Products have mappings of their own.
    again.pageChoice()->setCurrentIndex(1);
    QCOMPARE(again.savedChoice()->count(), 1);
  }

  // After an import its result page lists the table's history; Undo takes the import away once.
  void undoTakesTheImportAwayAndTheHistorySaysSo() {
    WriteFile("first.txt", "Ann\r\nBob\r\n");
    WriteFile("second.txt", "Cy\r\nDi\r\nEd\r\n");
    RecordedWindow window;
    for (const char* file : {"first.txt", "second.txt"}) {
      window->OpenFile(Absolute(file));
      window->strip()->ChoiceAt(0)->setCurrentIndex(1);
      emit window->strip()->ChoiceAt(0)->activated(1);
      QTest::mouseClick(window->importButton(), Qt::LeftButton);
      QVERIFY(WaitForImport(*window));
      QTest::mouseClick(window->backButton(), Qt::LeftButton);
    }
    QCOMPARE(window.failures, QStringList());
    QCOMPARE(Records("customer.adt").size(), size_t{5});
    // Each import is one entry and the newest comes first, so item 0 is second.txt.
    QCOMPARE(window->historyList()->count(), 2);
    QVERIFY2(window->historyList()->item(0)->text().contains("second.txt"),
             qPrintable(window->historyList()->item(0)->text()));
    QVERIFY(window->historyList()->item(0)->text().contains("from the import assistant"));
    QVERIFY(window->undoButton()->isEnabled());
    // The spy must exist before the click, or a signal sent while the click is handled would be
    // missed.
    QSignalSpy undone(&*window, &AssistantWindow::undoFinished);
    QTest::mouseClick(window->undoButton(), Qt::LeftButton);
    // wait() looks for a further signal and would run into its 30 seconds if the only one had
    // already come, so the count is tried first.
    QVERIFY(undone.size() == 1 || undone.wait(30000));
    QCOMPARE(window.failures, QStringList());
    QCOMPARE(window->resultTitle()->text(), QString("The import was undone"));
    QVERIFY2(window->resultText()->toPlainText().endsWith("customer.adt now holds 2 records.\n"),
             qPrintable(window->resultText()->toPlainText()));
    QVERIFY(!window->undoButton()->isEnabled());  // once: the import before stays
    const auto records = Records("customer.adt");
    QCOMPARE(records.size(), size_t{2});
    // The first import's two records are left, in their order: undo took away Cy, Di and Ed, the
    // last three stored.
    QCOMPARE(records[1][0], std::string("Bob"));
    // The undone import stays in the history and is marked there, not removed from it.
    QVERIFY2(window->historyList()->item(0)->text().contains("undone"),
             qPrintable(window->historyList()->item(0)->text()));
  }

  // Update by key: the check is the update's plan with the changed values, the import updates
  // the records the key finds and adds the others.
  void updateByKeyPlansThenUpdates() {
    WriteFile("stock.txt", "Fruit,Apples,10,A1\r\nFruit,Pears,5,P1\r\n");
    // Against the first file, A1 has a new quantity, P1 is the same and L1 is not yet known: one
    // updated, one unchanged, one new.
    WriteFile("counted.txt", "Fruit,Apples,12,A1\r\nFruit,Pears,5,P1\r\nVeg,Leeks,3,L1\r\n");
    RecordedWindow window;
    window->pageChoice()->setCurrentIndex(1);
    for (const char* file : {"stock.txt", "counted.txt"}) {
      window->OpenFile(Absolute(file));
      // Category, Description, Quantity (the fourth box), Barcode (the third).
      for (const auto& [column, entry] :
           {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 2}}) {
        window->strip()->ChoiceAt(column)->setCurrentIndex(entry + 1);
        emit window->strip()->ChoiceAt(column)->activated(entry + 1);
      }
      // The first file has to be a plain import, since the update needs stored records whose
      // barcodes it can find.
      if (std::string(file) == "counted.txt") {
        window->updateChoice()->setChecked(true);
        // The key is looked up by the data behind the entry, not by its visible text or position.
        // findData gives -1 when there is no such entry, which the next line catches.
        window->keyChoice()->setCurrentIndex(window->keyChoice()->findData("BARCODE"));
        QVERIFY(window->keyChoice()->currentIndex() >= 0);
        QTest::mouseClick(window->checkButton(), Qt::LeftButton);
        QVERIFY(WaitForCheck(*window));
        QCOMPARE(window->summaryLabel()->text(),
                 QString("3 lines: 1 new, 1 updated, 1 unchanged, 0 would be refused"));
        // Only the line that changes a record is listed; the new and the unchanged one appear in
        // the counts alone.
        QCOMPARE(window->findingsList()->count(), 1);
        QCOMPARE(window->findingsList()->item(0)->text(),
                 QString("line 1: update record 1 (QUANTITY 10 -> 12)"));
        QCOMPARE(window->grid().data(window->grid().index(0, 2), Qt::ToolTipRole).toString(),
                 window->findingsList()->item(0)->text());
      }
      QTest::mouseClick(window->importButton(), Qt::LeftButton);
      QVERIFY(WaitForImport(*window));
      QTest::mouseClick(window->backButton(), Qt::LeftButton);
    }
    QCOMPARE(window.failures, QStringList());
    // The result page was left by Back, but its text still holds the report of the last import,
    // the update.
    QVERIFY2(window->resultText()->toPlainText().startsWith(
                 "1 new records, 1 updated, 1 unchanged in product.adt\n"),
             qPrintable(window->resultText()->toPlainText()));
    const auto records = Records("product.adt");
    QCOMPARE(records.size(), size_t{3});
    // QUANTITY is the record's third value though it is the page's fourth box: records are indexed
    // in the table's order, not the page's.
    QCOMPARE(records[0][2], std::string("12"));
    QCOMPARE(records[2][1], std::string("Leeks"));
  }

  // A file dropped on the window is opened as Browse would open it; a check stopped midway
  // says where it stopped and that nothing was written.
  void aDroppedFileOpensAndItsCheckStopsOnCancel() {
    std::string bytes;
    for (int line = 1; line <= 300000; ++line) bytes += "Customer " + std::to_string(line) + "\r\n";
    WriteFile("dropped.txt", bytes);
    RecordedWindow window;
    // The events keep only a pointer to this data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Absolute("dropped.txt"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&*window, &enter);
    // Accepting the enter event is how a window tells Qt that it will take the drop; in a real
    // drag no drop would follow otherwise.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&*window, &drop);
    QCOMPARE(window.failures, QStringList());
    QCOMPARE(window->grid().path(), Absolute("dropped.txt").toStdString());
    // Waits until the file is read in, so that what is stopped below is the check and not the
    // loading.
    QVERIFY(WaitForAllLines(*window));
    window->strip()->ChoiceAt(0)->setCurrentIndex(1);
    emit window->strip()->ChoiceAt(0)->activated(1);

    QTest::mouseClick(window->checkButton(), Qt::LeftButton);
    QVERIFY(window->Busy());
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    QVERIFY(WaitForCheck(*window));
    QCOMPARE(window.failures, QStringList());
    // The line at which the check stops depends on timing, so the sentence is matched as a pattern
    // with any number in it.
    const QRegularExpression stopped(
        "^The check was stopped at line [0-9,]+; nothing was written\\.$");
    QVERIFY2(stopped.match(window->summaryLabel()->text()).hasMatch(),
             qPrintable(window->summaryLabel()->text()));
    QCOMPARE(window->findingsList()->count(), 0);
    QCOMPARE(Records("customer.adt").size(), size_t{0});
  }

  void aMissingFileIsOneBox() {
    RecordedWindow window;
    window->OpenFile(Absolute("gone.txt"));
    // One failure whose text has two lines, not two failures.
    QCOMPARE(window.failures,
             QStringList({"File not found.\nsource file: " + Absolute("gone.txt")}));
    // With no file open there is nothing to check or import, so both buttons stay disabled.
    QVERIFY(!window->importButton()->isEnabled());
    QVERIFY(!window->checkButton()->isEnabled());
  }

 private:
  std::unique_ptr<TempWorkingDirectory> dir_;
};

// The constant exists for its initializer, which registers the class during static initialization.
const bool registered = RegisterTestClass<FlowTest>();

}  // namespace
}  // namespace quorvane::testing

#include "FlowTest.moc"
