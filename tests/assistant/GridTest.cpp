// The grid of a file (SourceGrid): lines as the chosen reading reads them (the window's rules:
// CR and CR LF end a line, a lone LF does not, a Ctrl-Z ends the file; the spreadsheet's: quotes,
// any line end), cut at the chosen delimiter, values as the encoding reads them with the escapes
// of --preview, the header's titles over the columns, rows numbered by the physical line they
// begin on; and a large file read lazily: every line reachable, its values right, the first
// lines shown at once.
#include <QElapsedTimer>
#include <QSignalSpy>

#include "AssistantTestSupport.h"
#include "assistant/SourceGrid.h"
#include "import/SourceReading.h"
#include "support/WorkingDirectory.h"

namespace quorvane::testing {
namespace {

// Puts bytes into a file, opens it with a chosen SourceReading and reads the rows back through
// Qt's model calls, as a view would. Open returns with only the first lines read, so a test waits
// for completion before it counts rows or looks far down. Row numbers in the vertical header are
// physical lines of the file, and RowOfSourceLine is checked as the way back from such a number to
// its row.
QString Cell(const SourceGrid& grid, int row, int column) {
  return grid.data(grid.index(row, column), Qt::DisplayRole).toString();
}

// QTest::qWait keeps Qt's events running between the polls, which a plain sleep would not. After
// 60 seconds it returns false and does not fail by itself, so the caller's QVERIFY reports the
// timeout in the test concerned.
bool WaitComplete(SourceGrid& grid) {
  QElapsedTimer timer;
  timer.start();
  while (!grid.complete() && timer.elapsed() < 60000) QTest::qWait(10);
  return grid.complete();
}

class GridTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { dir_ = std::make_unique<TempWorkingDirectory>(); }
  void cleanup() { dir_.reset(); }

  // Qt Test runs the function of the same name without "_data" once for each row here. The column
  // names and types must match its QFETCH lines; the encoding travels as an int and is cast back
  // there.
  void linesAsTheImportReadsThem_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("spreadsheet");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<int>("encoding");      // TextEncoding
    QTest::addColumn<QStringList>("rows");  // each row's line number, then its cells, with "|"
    const int asIs = static_cast<int>(TextEncoding::kAsIs);
    QTest::newRow("CR LF") << QByteArray("a,b\r\nc,d\r\n") << false << ',' << asIs
                           << QStringList{"1|a|b", "2|c|d"};
    QTest::newRow("lone LF is text: one line")
        << QByteArray("Name,City\nAnn,Boston\nBob,Salem\n") << false << ',' << asIs
        << QStringList{"1|Name|City\\nAnn|Boston\\nBob|Salem\\n"};
    QTest::newRow("the spreadsheet's LF")
        << QByteArray("Name,City\nAnn,Boston\nBob,Salem\n") << true << ',' << asIs
        << QStringList{"1|Name|City", "2|Ann|Boston", "3|Bob|Salem"};
    QTest::newRow("quoted line break: one line over two")
        << QByteArray("\"Ann\nSmith\",\"1,2\"\r\nBob,\"say \"\"hi\"\"\"\r\n") << true << ',' << asIs
        << QStringList{"1|Ann\\nSmith|1,2", "3|Bob|say \"hi\""};
    // The first row has a single value, but the grid is two columns wide, so its second cell reads
    // as empty. The last line counts although nothing ends it.
    QTest::newRow("CR alone, no end at the last")
        << QByteArray("a\rb,c") << false << ',' << asIs << QStringList{"1|a|", "2|b|c"};
    QTest::newRow("Ctrl-Z ends the file") << QByteArray("a,b\r\nc\x1a,z\r\n", 11) << false << ','
                                          << asIs << QStringList{"1|a|b", "2|c|"};
    QTest::newRow("semicolons") << QByteArray("a,b;c\r\n") << false << ';' << asIs
                                << QStringList{"1|a,b|c"};
    // Read as they are, the control byte 1b and the bytes above ASCII appear as \x and two hex
    // digits; the plain "[2J" after the escape byte stays as text.
    QTest::newRow("escapes of --preview")
        << QByteArray("caf\xe9\x1b[2J,\xe2\x80\x8ex\r\n") << false << ',' << asIs
        << QStringList{"1|caf\\xe9\\x1b[2J|\\xe2\\x80\\x8ex"};
    // 0x80 is the euro sign in Windows-1252. 0x81 has no printable character there and is shown
    // escaped, as the two UTF-8 bytes of U+0081.
    QTest::newRow("Windows-1252 read as such")
        << QByteArray("caf\xe9,\x80 5,\x81\r\n") << false << ','
        << static_cast<int>(TextEncoding::kWindows1252)
        << QStringList{"1|caf\u00e9|\u20ac 5|\\xc2\\x81"};
    // The two bytes c3 a9 make one letter, while ff can never occur in UTF-8 and is escaped on its
    // own.
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9,\xff\r\n") << false << ','
                           << static_cast<int>(TextEncoding::kUtf8)
                           << QStringList{"1|caf\u00e9|\\xff"};
  }
  void linesAsTheImportReadsThem() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, spreadsheet);
    QFETCH(char, delimiter);
    QFETCH(int, encoding);
    QFETCH(QStringList, rows);
    WriteFile("list.txt", bytes.toStdString());
    SourceReading reading;
    reading.rules = spreadsheet ? LineRules::kCsv : LineRules::kPlain;
    reading.delimiter = delimiter;
    reading.encoding = static_cast<TextEncoding>(encoding);
    SourceGrid grid;
    grid.Open("list.txt", reading);
    QVERIFY(WaitComplete(grid));
    QCOMPARE(grid.rowCount(), rows.size());
    for (int row = 0; row < rows.size(); ++row) {
      QStringList cells{grid.headerData(row, Qt::Vertical, Qt::DisplayRole).toString()};
      // Runs over the width of the whole grid and not of this row, which is why shorter rows end
      // in empty cells.
      for (int column = 0; column < grid.columnCount(); ++column)
        cells.append(Cell(grid, row, column));
      QCOMPARE(cells.join('|'), rows[row]);
      QCOMPARE(grid.RowOfSourceLine(cells[0].toLongLong()), row);
    }
  }

  void aHeaderRowHeadsTheColumns() {
    WriteFile("list.txt", "\xef\xbb\xbfName\tCity,State\r\nAnn\tBoston,MA\r\n");
    SourceReading reading;
    reading.delimiter = '\t';
    SourceGrid grid;
    grid.Open("list.txt", reading);
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(Cell(grid, 0, 0), QString("\\xef\\xbb\\xbfName"));
    QCOMPARE(grid.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("2"));
    // Created after Open, so it counts only the resets that SetReading causes.
    QSignalSpy reset(&grid, &QAbstractItemModel::modelReset);
    reading.header = true;
    grid.SetReading(reading);
    QVERIFY(reset.size() >= 1);
    QVERIFY(WaitComplete(grid));
    QCOMPARE(grid.rowCount(), 1);
    QCOMPARE(grid.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QString("2"));
    QCOMPARE(grid.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("1\nName"));
    QCOMPARE(grid.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("2\nCity,State"));
    QCOMPARE(Cell(grid, 0, 1), QString("Boston,MA"));
    QCOMPARE(grid.RowOfSourceLine(1), -1);
    QCOMPARE(grid.RowOfSourceLine(2), 0);
  }

  void aFileThatCannotBeReadRaisesTheImportsMessage() {
    SourceGrid grid;
    try {
      grid.Open("missing.txt", SourceReading());
      // Reached only if Open did not throw; without it the test would pass over a missing
      // exception in silence.
      QFAIL("a missing file opened");
    } catch (const std::exception& error) {
      QCOMPARE(QString(error.what()), QString("File not found"));
    }
    // The grid is still usable after the failed Open and simply has no rows.
    QCOMPARE(grid.rowCount(), 0);
  }

  // 300,000 lines of varying length, by either line rules: the first lines are there at once,
  // every line comes in, and cells far down and back up again hold their own line's values.
  void aLargeFileIsReadLazily_data() {
    QTest::addColumn<bool>("spreadsheet");
    QTest::newRow("the window's lines") << false;
    QTest::newRow("spreadsheet, a quoted line break every 100 lines") << true;
  }
  void aLargeFileIsReadLazily() {
    QFETCH(bool, spreadsheet);
    std::string bytes;
    constexpr int kLines = 300000;
    int64_t sourceLine = 1;
    // Indexed by record number from 1, hence the extra slot; it holds the physical line each
    // record begins on.
    std::vector<int64_t> startsOn(kLines + 1);
    for (int line = 1; line <= kLines; ++line) {
      startsOn[static_cast<size_t>(line)] = sourceLine;
      const bool broken = spreadsheet && line % 100 == 0;
      // The second value's length runs from 0 to 16 with the line number, so a line read from a
      // wrong offset would show a wrong value. Only every thousandth line has a third value, yet
      // it widens the whole grid to three columns.
      bytes += "line" + std::to_string(line) + "," +
               (broken ? "\"x\r\ny\"" : std::string(static_cast<size_t>(line % 17), 'x')) +
               (line % 1000 == 0 ? ",extra" : "") + "\r\n";
      sourceLine += broken ? 2 : 1;
    }
    WriteFile("large.txt", bytes);
    SourceReading reading;
    reading.rules = spreadsheet ? LineRules::kCsv : LineRules::kPlain;
    SourceGrid grid;
    grid.Open("large.txt", reading);
    // Compared before anything lets Qt's events run, while only the first batch is in.
    QCOMPARE(grid.rowCount(), static_cast<int>(SourceGrid::kFirstLines));
    QCOMPARE(Cell(grid, 0, 0), QString("line1"));
    QVERIFY(WaitComplete(grid));
    QCOMPARE(grid.rowCount(), kLines);
    QCOMPARE(grid.columnCount(), 3);
    // The rows jump far down and back, so reading on in order is not enough. Row 299 is record
    // 300, which has a break in the spreadsheet case, and row 999 is record 1000 with its "extra".
    for (const int row : {kLines - 1, 150000, 999, 257, 0, 255, 256, 123456, kLines - 1000, 299}) {
      const int line = row + 1;
      QCOMPARE(Cell(grid, row, 0), QString("line%1").arg(line));
      const bool broken = spreadsheet && line % 100 == 0;
      QCOMPARE(Cell(grid, row, 1), broken ? QString("x\\r\\ny") : QString(line % 17, 'x'));
      QCOMPARE(Cell(grid, row, 2), QString(line % 1000 == 0 ? "extra" : ""));
      QCOMPARE(grid.headerData(row, Qt::Vertical, Qt::DisplayRole).toString(),
               QString::number(startsOn[static_cast<size_t>(line)]));
      QCOMPARE(grid.RowOfSourceLine(startsOn[static_cast<size_t>(line)]), row);
    }
  }

 private:
  std::unique_ptr<TempWorkingDirectory> dir_;
};

const bool registered = RegisterTestClass<GridTest>();

}  // namespace
}  // namespace quorvane::testing

#include "GridTest.moc"
