// Browse, Clear and Help on the real window, and the real open-file dialog behind Browse.
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>

#include "AppTestSupport.h"

namespace quorvane::testing {
namespace {

using Answers = std::vector<std::optional<std::string>>;

// Each test starts in its own temporary directory with a "help.txt" to load, builds a new form,
// activates it and then works it through mouse and keys. Browse is answered by a ScriptedChooser,
// except in fileDialogChooser, which drives the real dialog and needs no form.
class ActionsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // The directory comes first, since "help.txt" is a relative name and must land in it.
    dir_ = std::make_unique<TempWorkingDirectory>();
    WriteFile("help.txt", "help");
    // Drops texts left by earlier tests, so that cleanup sees just those of this one.
    RecordingDisplay::Take();
  }
  void cleanup() {
    QCOMPARE(RecordingDisplay::Take(), QStringList());  // none of these actions can fail
    dir_.reset();
  }

  // The three lists of a row have one entry per press of Browse. A cancel keeps the last confirmed
  // name: after "/d/a.txt" and "-", the second press is offered "/d/a.txt" and selects it again.
  void browse_data() {
    QTest::addColumn<QStringList>("script");    // a path confirms it, "-" cancels
    QTest::addColumn<QStringList>("offered");   // the name filled in at each Browse
    QTest::addColumn<QStringList>("selected");  // SelectedSourceFile after each Browse
    QTest::newRow("cancel at first use") << QStringList{"-"} << QStringList{""} << QStringList{""};
    QTest::newRow("confirm") << QStringList{"/d/a.txt"} << QStringList{""}
                             << QStringList{"/d/a.txt"};
    QTest::newRow("confirm, then cancel selects it again")
        << QStringList{"/d/a.txt", "-"} << QStringList{"", "/d/a.txt"}
        << QStringList{"/d/a.txt", "/d/a.txt"};
    QTest::newRow("confirm two, then cancel selects the last")
        << QStringList{"/d/a.txt", "/e/b.txt", "-", "-"}
        << QStringList{"", "/d/a.txt", "/e/b.txt", "/e/b.txt"}
        << QStringList{"/d/a.txt", "/e/b.txt", "/e/b.txt", "/e/b.txt"};
    QTest::newRow("cancel, confirm, cancel")
        << QStringList{"-", "/d/a.txt", "-"} << QStringList{"", "", "/d/a.txt"}
        << QStringList{"", "/d/a.txt", "/d/a.txt"};
  }

  void browse() {
    QFETCH(QStringList, script);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, selected);
    ScriptedForm scripted;
    TForm1& form = *scripted.form;
    QVERIFY(ShowAndActivate(form));
    auto* pages = Control<QTabWidget>(form, "PageControl1");
    QStringList offeredSeen;
    QStringList selectedSeen;
    for (int i = 0; i < script.size(); ++i) {
      // One answer is queued before each click. A click that asked the chooser twice would find
      // the queue empty and fail the test.
      scripted.browse->answers.push_back(script[i] == "-" ? std::nullopt
                                                          : std::optional(script[i].toStdString()));
      // Alternate the pages: there is one SelectedSourceFile for both.
      pages->setCurrentIndex(i % 2);
      Click(form, i % 2 == 0 ? "btnCBrowse" : "btnPBrowse");
      selectedSeen.append(QString::fromStdString(form.SelectedSourceFile));
    }
    // The log is compared as a whole after the loop, so a press that never reached the chooser
    // shows up as a list that is too short.
    for (const std::string& name : scripted.browse->offered) {
      offeredSeen.append(QString::fromStdString(name));
    }
    QCOMPARE(offeredSeen, offered);
    QCOMPARE(selectedSeen, selected);
  }

  void clearEmptiesTheBoxesOfBothPages_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("button");
    QTest::newRow("Customers") << "Customers"
                               << "btnCClear";
    QTest::newRow("Products") << "Products"
                              << "btnPClear";
  }

  // Fills the boxes of both pages, presses the Clear button of one page and expects all 20 boxes
  // to be empty. The two rows show that either button does the same.
  void clearEmptiesTheBoxesOfBothPages() {
    QFETCH(QString, page);
    QFETCH(QString, button);
    ScriptedForm scripted;
    TForm1& form = *scripted.form;
    QVERIFY(ShowAndActivate(form));
    auto* pages = Control<QTabWidget>(form, "PageControl1");
    for (int i = 1; i <= 20; ++i) {
      QLineEdit* box = Control<QLineEdit>(form, qPrintable(QStringLiteral("Edit%1").arg(i)));
      // Edit1 to Edit13 are typed with the first page in front, Edit14 to Edit20 with the second,
      // so that each box is on the visible page when it gets its keys.
      pages->setCurrentIndex(i <= 13 ? 0 : 1);
      QTest::keyClicks(box, QString::number(i));
      // Proves that the keys arrived; otherwise a box that was never filled would pass as cleared.
      QCOMPARE(box->text(), QString::number(i));
    }
    // The other choices, which Clear leaves alone.
    pages->setCurrentIndex(0);
    QTest::mouseClick(Control<QRadioButton>(form, "rbnCTab"), Qt::LeftButton);
    // The click switches the check box off, away from its state at the start, so a Clear that
    // restored the starting choices would be noticed below.
    QTest::mouseClick(Control<QCheckBox>(form, "ckbxCAppend"), Qt::LeftButton);
    form.SelectedSourceFile = "/d/a.txt";
    Control<QProgressBar>(form, "ProgressBar1")->setMaximum(150);
    Control<QProgressBar>(form, "ProgressBar1")->setValue(7);

    // The page is found by its object name and brought to the front, because its button is clicked
    // with the mouse.
    pages->setCurrentWidget(Control(form, qPrintable(page)));
    Click(form, qPrintable(button));

    for (int i = 1; i <= 20; ++i) {
      QCOMPARE(Control<QLineEdit>(form, qPrintable(QStringLiteral("Edit%1").arg(i)))->text(),
               QString());
    }
    QVERIFY(Control<QRadioButton>(form, "rbnCTab")->isChecked());
    QVERIFY(!Control<QCheckBox>(form, "ckbxCAppend")->isChecked());
    // These two were not touched by the test, so they must still have their starting state.
    QVERIFY(Control<QRadioButton>(form, "rbnPComma")->isChecked());
    QVERIFY(Control<QCheckBox>(form, "ckbxPAppend")->isChecked());
    QCOMPARE(form.SelectedSourceFile, std::string("/d/a.txt"));
    QCOMPARE(Control<QProgressBar>(form, "ProgressBar1")->value(), 7);
    QCOMPARE(Control<QProgressBar>(form, "ProgressBar1")->maximum(), 150);
    QCOMPARE(pages->currentWidget()->objectName(), page);
  }

  void helpShowsTheProductsPage() {
    ScriptedForm scripted;
    TForm1& form = *scripted.form;
    QVERIFY(ShowAndActivate(form));
    auto* pages = Control<QTabWidget>(form, "PageControl1");
    // Makes sure that the page change seen after the click comes from Help.
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("Customers"));
    WriteFile("help.txt", "changed");  // Help does not reload the text
    Click(form, "btnChelp");
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("Products"));
    QCOMPARE(Control<QPlainTextEdit>(form, "Memo1")->toPlainText(), QStringLiteral("help"));
  }

  // Each possible press would leave its own trace: Clear would empty the box, Help would change
  // the page, Browse would add to the offered names and Cancel would close the window.
  void enterAndEscapePressNoButton() {
    ScriptedForm scripted;
    TForm1& form = *scripted.form;
    QVERIFY(ShowAndActivate(form));
    QLineEdit* box = Control<QLineEdit>(form, "Edit1");
    box->setFocus();
    QTest::keyClicks(box, "3");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Enter);
    QTest::keyClick(box, Qt::Key_Escape);
    // No Clear, Help, Browse (which would consume a scripted answer) or Cancel happened.
    QCOMPARE(box->text(), QStringLiteral("3"));
    QCOMPARE(Control<QTabWidget>(form, "PageControl1")->currentWidget()->objectName(),
             QStringLiteral("Customers"));
    QVERIFY(scripted.browse->offered.empty());
    QVERIFY(form.isVisible());
  }

  // The real dialog: the name filled in, the full path of the confirmed file (which need not
  // exist), nothing on cancel, and the working directory unchanged either way.
  void fileDialogChooser_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed in another directory") << true;
    QTest::newRow("cancelled") << false;
  }

  // Choose blocks until the dialog closes, so the answer is scheduled first and runs inside the
  // dialog's own event loop.
  void fileDialogChooser() {
    QFETCH(bool, confirm);
    std::filesystem::create_directory("lists");
    std::filesystem::create_directory("other");
    WriteFile("lists/old.txt", "x");
    const std::filesystem::path before = std::filesystem::current_path();
    const std::string current = (before / "lists" / "old.txt").string();
    const QString other = QString::fromStdString((before / "other").string());

    QStringList filledIn;
    bool answered = false;
    // Declared as std::function because the lambda names itself to try again. It captures locals
    // by reference, which stay alive while Choose is running.
    std::function<void()> answer = [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // The dialog may not be up yet when the timer fires, so the lambda looks again every 10 ms.
      if (dialog == nullptr) {
        QTimer::singleShot(10, answer);
        return;
      }
      // Read before the directory and the selection change, since it must show the name that the
      // chooser filled in.
      filledIn = dialog->selectedFiles();
      dialog->setDirectory(other);
      dialog->selectFile(QStringLiteral("new.txt"));
      answered = true;
      if (confirm) {
        // QFileDialog::accept() is protected, so it is called as a slot by its name.
        QMetaObject::invokeMethod(dialog, "accept");  // as the Open button does
      } else {
        dialog->reject();
      }
    };
    QTimer::singleShot(0, answer);
    FileDialogChooser chooser;
    const std::optional<std::string> chosen = chooser.Choose(nullptr, current);

    // Checked first: without it, a Choose that returned without showing a dialog could pass as a
    // cancel.
    QVERIFY(answered);
    QCOMPARE(filledIn, QStringList{QString::fromStdString(current)});
    QCOMPARE(std::filesystem::current_path(), before);
    if (confirm) {
      QVERIFY(chosen.has_value());
      // The file "new.txt" was never created, so this also covers the choice of a name that does
      // not exist.
      QCOMPARE(QString::fromStdString(*chosen), other + "/new.txt");
    } else {
      QVERIFY(!chosen.has_value());
    }
  }

 private:
  std::unique_ptr<TempWorkingDirectory> dir_;
};

// The initializer runs before main and puts the class on the list that main walks.
const bool registered = RegisterTestClass<ActionsTest>();

}  // namespace
}  // namespace quorvane::testing

#include "ActionsTest.moc"
