// The grid of a file (SourceGrid): lines as the import reads them (CR and CR LF end a line, a
// lone LF does not, a Ctrl-Z ends the file), cut at the chosen delimiter, values with the escapes
// of --preview, titles from line 1, and a large file read lazily: every line reachable, its
// values right, the first lines shown at once.
#include <QElapsedTimer>
#include <QSignalSpy>

#include "AssistantTestSupport.h"
#include "assistant/SourceGrid.h"
#include "support/WorkingDirectory.h"

namespace quorvane::testing {
namespace {

QString Cell(const SourceGrid& grid, int row, int column) {
  return grid.data(grid.index(row, column), Qt::DisplayRole).toString();
}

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

  void linesAsTheImportReadsThem_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<QStringList>("rows");  // each row's cells joined with "|"
    QTest::newRow("CR LF") << QByteArray("a,b\r\nc,d\r\n") << ',' << QStringList{"a|b", "c|d"};
    QTest::newRow("lone LF is text: one line")
        << QByteArray("Name,City\nAnn,Boston\nBob,Salem\n") << ','
        << QStringList{"Name|City\\nAnn|Boston\\nBob|Salem\\n"};
    QTest::newRow("CR alone, no end at the last")
        << QByteArray("a\rb,c") << ',' << QStringList{"a|", "b|c"};
    QTest::newRow("Ctrl-Z ends the file")
        << QByteArray("a,b\r\nc\x1a,z\r\n", 11) << ',' << QStringList{"a|b", "c|"};
    QTest::newRow("tab cut") << QByteArray("a,b\tc\r\n") << '\t' << QStringList{"a,b|c"};
    QTest::newRow("escapes of --preview")
        << QByteArray("caf\xe9\x1b[2J,\xe2\x80\x8ex\r\n") << ',' << QStringList{"caf\\xe9\\x1b[2J|\\xe2\\x80\\x8ex"};
  }
  void linesAsTheImportReadsThem() {
    QFETCH(QByteArray, bytes);
    QFETCH(char, delimiter);
    QFETCH(QStringList, rows);
    WriteFile("list.txt", bytes.toStdString());
    SourceGrid grid;
    grid.Open("list.txt", delimiter);
    QVERIFY(WaitComplete(grid));
    QCOMPARE(grid.rowCount(), rows.size());
    for (int row = 0; row < rows.size(); ++row) {
      QStringList cells;
      for (int column = 0; column < grid.columnCount(); ++column) cells.append(Cell(grid, row, column));
      QCOMPARE(cells.join('|'), rows[row]);
    }
  }

  void delimiterAndTitlesRedrawTheGrid() {
    WriteFile("list.txt", "Name\tCity,State\r\nAnn\tBoston,MA\r\n");
    SourceGrid grid;
    grid.Open("list.txt", ',');
    QCOMPARE(grid.columnCount(), 2);
    QCOMPARE(Cell(grid, 1, 1), QString("MA"));
    QSignalSpy reset(&grid, &QAbstractItemModel::modelReset);
    grid.SetDelimiter('\t');
    QCOMPARE(reset.size(), 1);
    QVERIFY(WaitComplete(grid));
    QCOMPARE(grid.columnCount(), 2);
    QCOMPARE(Cell(grid, 1, 1), QString("Boston,MA"));
    QCOMPARE(grid.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("2"));
    grid.SetTitles(true);
    QCOMPARE(grid.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("2\nCity,State"));
    QCOMPARE(grid.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QString("1"));
  }

  void aFileThatCannotBeReadRaisesTheImportsMessage() {
    SourceGrid grid;
    try {
      grid.Open("missing.txt", ',');
      QFAIL("a missing file opened");
    } catch (const std::exception& error) {
      QCOMPARE(QString(error.what()), QString("File not found"));
    }
    QCOMPARE(grid.rowCount(), 0);
  }

  // 300,000 lines of varying length: the first lines are there at once, every line comes in,
  // and cells far down and back up again hold their own line's values.
  void aLargeFileIsReadLazily() {
    std::string bytes;
    constexpr int kLines = 300000;
    for (int line = 1; line <= kLines; ++line) {
      bytes += "line" + std::to_string(line) + "," + std::string(static_cast<size_t>(line % 17), 'x') +
               (line % 1000 == 0 ? ",extra" : "") + "\r\n";
    }
    WriteFile("large.txt", bytes);
    SourceGrid grid;
    grid.Open("large.txt", ',');
    QCOMPARE(grid.rowCount(), static_cast<int>(SourceGrid::kFirstLines));
    QCOMPARE(Cell(grid, 0, 0), QString("line1"));
    QVERIFY(WaitComplete(grid));
    QCOMPARE(grid.rowCount(), kLines);
    QCOMPARE(grid.columnCount(), 3);
    for (const int row : {kLines - 1, 150000, 999, 257, 0, 255, 256, 123456, kLines - 1000}) {
      QCOMPARE(Cell(grid, row, 0), QString("line%1").arg(row + 1));
      QCOMPARE(Cell(grid, row, 1), QString((row + 1) % 17, 'x'));
      QCOMPARE(Cell(grid, row, 2), QString((row + 1) % 1000 == 0 ? "extra" : ""));
    }
  }

 private:
  std::unique_ptr<TempWorkingDirectory> dir_;
};

const bool registered = RegisterTestClass<GridTest>();

}  // namespace
}  // namespace quorvane::testing

#include "GridTest.moc"
