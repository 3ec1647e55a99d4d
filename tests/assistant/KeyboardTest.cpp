// The assistant driven by the keyboard alone, as its window stands on a desktop: a real X server
// and window manager (under-xvfb), the keys sent to whatever has the focus, every step reached by
// a mnemonic (Alt and the underlined letter), Tab or the arrow keys, and a screenshot of the
// whole screen after each step (PNG files in QUORVANE_ASSISTANT_SHOTS, else in shots/ of the
// test's build folder) to look at. The steps: the file typed and opened, its titles found and
// mapped; the delimiter changed and back; a column's field chosen; the check, its refused line
// red; the list of findings walked; the import, its failure in one box, closed by Enter; the
// result page with the table's history; the import undone; back to the file.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <filesystem>

#include "AssistantTestSupport.h"
#include "assistant/MappingStrip.h"
#include "assistant/SourceGrid.h"
#include "support/WorkingDirectory.h"

namespace quorvane::testing {
namespace {

class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    shots_ = qEnvironmentVariable("QUORVANE_ASSISTANT_SHOTS",
                                  QStringLiteral(QUORVANE_BINARY_DIR "/tests/assistant/shots"));
    QVERIFY(QDir().mkpath(shots_));
  }

  void everyStepByKeyboard() {
    TempWorkingDirectory dir;
    QVERIFY(CreateAllTables());
    WriteFile("acme customers.txt",
              "Customer Name\tAddress #1\tCity\tState\tZip\tNotes\r\n"
              "Ann Smith\t12 Main St\tBoston\tMA\t02110\tvisits on Fridays\r\n"
              "Bob Jones\t3 Elm Rd\tSalem\tMA\t01970\t\x1b[31mred\x1b[0m\r\n"
              "Cy Young\t9 Oak Ave\tDover\r\n"
              "Di Prince\t1 Pine Ct\tLowell\tMA\t01850\t\r\n");
    const QString path = QString::fromStdString(std::filesystem::absolute("acme customers.txt"));

    TempDir settingsDir;
    QSettings settings(QString::fromStdString(settingsDir / "assistant.conf"),
                       QSettings::IniFormat);
    AssistantWindow window(settings, "");
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    Shot("01-start");
    QCOMPARE(QApplication::focusWidget()->metaObject()->className(), "QLineEdit");

    // The path typed into the file box, Enter opens it: tab-delimited, titles on line 1, mapped.
    QTest::keyClicks(QApplication::focusWidget(), path);
    Key(Qt::Key_Return);
    QTRY_VERIFY(window.grid().complete());
    QCOMPARE(window.delimiterChoice()->currentText(), QString("Tab"));
    QVERIFY(window.titlesChoice()->isChecked());
    QCOMPARE(window.mapping().ColumnsText(), std::string("1,2,,3,4,5"));
    Shot("02-file-opened");

    // Alt+D: the delimiter; Up to the comma redraws the grid in one column, Down back to tabs.
    Key(Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), window.delimiterChoice());
    Key(Qt::Key_Up);
    QCOMPARE(window.grid().reading().delimiter, ',');
    QTRY_COMPARE(window.grid().columnCount(), 1);
    Shot("03-comma-chosen");
    Key(Qt::Key_Down);
    QTRY_COMPARE(window.grid().columnCount(), 6);
    QCOMPARE(window.mapping().ColumnsText(), std::string("1,2,,3,4,5"));

    // Tab past the titles, the saved mappings and their buttons to the first column's choice,
    // then on to the sixth, Notes: Down twice makes it feed Address #2/Email.
    Key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.titlesChoice());
    QWidget* first = window.strip()->ChoiceAt(0);
    for (int tabs = 0; tabs < 6 && QApplication::focusWidget() != first; ++tabs) Key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), first);
    for (int column = 0; column < 5; ++column) Key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.strip()->ChoiceAt(5));
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    QCOMPARE(window.mapping().ColumnsText(), std::string("1,2,6,3,4,5"));
    Shot("04-notes-mapped");

    // Alt+C: the check, beside the window. Line 4 has too few columns. The findings in file
    // order: line 4's refusal, then the column counts.
    Key(Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 30000);
    QCOMPARE(window.summaryLabel()->text(),
             QString("4 lines: 1 refused, 1 warning; the import would stop at line 4, the first "
                     "refused, and store the lines before it"));
    Shot("05-checked");

    // Alt+L: the list of what to look at; Down walks it and the grid follows.
    Key(Qt::Key_L, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), window.findingsList());
    QCOMPARE(window.findingsList()->count(), 2);
    QCOMPARE(window.findingsList()->currentRow(), 0);  // the list's focus makes its first current
    QVERIFY2(window.findingsList()->currentItem()->text().startsWith(
                 "line 4, column 6 (ADDRESS2): List index out of bounds (5)"),
             qPrintable(window.findingsList()->currentItem()->text()));
    QCOMPARE(window.gridView()->currentIndex(), window.grid().index(2, 5));
    Key(Qt::Key_Down);
    QVERIFY(
        window.findingsList()->currentItem()->text().startsWith("warning: line 4 has 3 columns"));
    Shot("06-refused-line-shown");

    // Alt+I: the import stops at line 4; its failure is one box, which Enter closes.
    QString boxText;
    QTimer::singleShot(0, this, [&] { WatchBox(&boxText); });
    Key(Qt::Key_I, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(
        !window.Busy() && !boxText.isEmpty() && QApplication::activeModalWidget() == nullptr,
        30000);
    QVERIFY2(boxText.contains("2 records from this import are stored and stay in customer.adt."),
             qPrintable(boxText));
    QCOMPARE(window.pages()->currentIndex(), 1);
    QTRY_VERIFY(window.isActiveWindow());
    QCOMPARE(window.historyList()->count(), 1);
    Shot("08-result-page");
    QCOMPARE(Records("customer.adt").size(), size_t{2});

    // Alt+U: the import is undone, and the history says so.
    Key(Qt::Key_U, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 30000);
    QTRY_COMPARE(window.resultTitle()->text(), QString("The import was undone"));
    QVERIFY(window.historyList()->item(0)->text().contains("undone"));
    QCOMPARE(Records("customer.adt").size(), size_t{0});
    Shot("09-undone");

    // Alt+B: back to the file, where the next file is typed.
    Key(Qt::Key_B, Qt::AltModifier);
    QCOMPARE(window.pages()->currentIndex(), 0);
    Shot("10-back-to-the-file");
  }

 private:
  // A key to the widget that has the focus, as the keyboard sends it.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) target = QApplication::activeWindow();
    QVERIFY(target != nullptr);
    QTest::keyClick(target, key, modifiers);
    // A button's mnemonic presses it and lets it go a tenth of a second later, as a click shows.
    QTest::qWait(modifiers & Qt::AltModifier ? 250 : 50);
  }

  // The whole screen, window manager's frames and all.
  void Shot(const QString& name) {
    QTest::qWait(200);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    QVERIFY(!screen.isNull());
    QVERIFY(screen.save(shots_ + "/" + name + ".png"));
  }

  // Waits for the failure box, takes its text and a screenshot, and closes it with Enter.
  void WatchBox(QString* text) {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr) {
      QTimer::singleShot(50, this, [this, text] { WatchBox(text); });
      return;
    }
    QTest::qWait(300);
    Shot("07-failure-box");
    auto* message = qobject_cast<QMessageBox*>(box);
    *text = message != nullptr ? message->text() : QStringLiteral("(not a message box)");
    QTest::keyClick(box, Qt::Key_Return);
  }

  QString shots_;
};

const bool registered = RegisterTestClass<KeyboardTest>(true);

}  // namespace
}  // namespace quorvane::testing

#include "KeyboardTest.moc"
