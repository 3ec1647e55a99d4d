// The window's first activation: it empties SelectedSourceFile, shows the Customers page and
// loads "help.txt" into the memo (line breaks of every form, up to a zero byte), or shows why it
// could not; and it happens once only.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QPlainTextEdit>
#include <QTabWidget>
#include <filesystem>

#include "AppTestSupport.h"
#include "app/HelpText.h"

namespace quorvane::testing {
namespace {

// The name is the page widget's object name, not the caption on its tab.
QString PageShown(const QWidget& form) {
  return Control<QTabWidget>(form, "PageControl1")->currentWidget()->objectName();
}

// toPlainText() separates lines with "\n", so the expected texts hold no CR whatever the file
// used.
QString Memo(const QWidget& form) { return Control<QPlainTextEdit>(form, "Memo1")->toPlainText(); }

// Each test prepares its own "help.txt", or leaves it out, before it shows the form, because the
// text is read at the first activation. Tests that expect an error take its text themselves;
// cleanup just discards what is left.
class ActivationTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<TempWorkingDirectory>();
    RecordingDisplay::Take();
  }
  void cleanup() {
    RecordingDisplay::Take();
    dir_.reset();
  }

  void helpTextLineBreaks_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("memo");
    QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\nthree") << "one\ntwo\nthree";
    QTest::newRow("lone CR") << QByteArray("one\rtwo") << "one\ntwo";
    QTest::newRow("lone LF") << QByteArray("one\ntwo") << "one\ntwo";
    // CR LF is one line break, but LF CR is two: "d\n\re" becomes "d", an empty line and "e".
    QTest::newRow("mixed, empty lines")
        << QByteArray("a\r\n\r\nb\rc\n\nd\n\re") << "a\n\nb\nc\n\nd\n\ne";
    QTest::newRow("line break at the end") << QByteArray("a\r\n") << "a\n";
    // The length is given because QByteArray would otherwise end the literal at its first zero
    // byte.
    QTest::newRow("up to the first zero byte") << QByteArray("ab\0cd\0ef", 8) << "ab";
    QTest::newRow("zero byte first") << QByteArray("\0abc", 4) << "";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("tab and spaces kept") << QByteArray(" a\tb ") << " a\tb ";
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9") << QString::fromUtf8("caf\xc3\xa9");
    // A lone 0xE9 is not valid UTF-8; it is expected to be read as the 8-bit code of the same
    // letter as in the row above.
    QTest::newRow("8-bit byte") << QByteArray("caf\xe9") << QString::fromUtf8("caf\xc3\xa9");
  }

  void helpTextLineBreaks() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, memo);
    WriteFile("help.txt", bytes.toStdString());
    TForm1 form;
    // Set to a name beforehand, so that the empty string at the end proves that activation cleared
    // it.
    form.SelectedSourceFile = "/somewhere/list.txt";
    QVERIFY(ShowAndActivate(form));
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    QCOMPARE(Memo(form), memo);
    QCOMPARE(PageShown(form), QStringLiteral("Customers"));
    QVERIFY(form.SelectedSourceFile.empty());
  }

  void helpTextCannotBeOpened_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("a directory") << "directory";
    QTest::newRow("held exclusively by another program") << "locked";
    QTest::newRow("unreadable") << "unreadable";
  }

  // The kind "missing" has no branch: the new directory holds no "help.txt".
  void helpTextCannotBeOpened() {
    QFETCH(QString, kind);
    int lock = -1;
    if (kind == "directory") {
      std::filesystem::create_directory("help.txt");
    } else if (kind == "locked") {
      WriteFile("help.txt", "text");
      // flock belongs to the open file description, so this lock also conflicts with one taken
      // through another open in the same process. It lasts until the descriptor is closed, which
      // therefore waits until after the activation.
      lock = ::open("help.txt", O_RDWR);
      QVERIFY(lock >= 0);
      QCOMPARE(::flock(lock, LOCK_EX), 0);
    } else if (kind == "unreadable") {
      // Permission bits do not stop root from reading, so the expected error would not come.
      if (::geteuid() == 0) QSKIP("root reads any file");
      WriteFile("help.txt", "text");
      std::filesystem::permissions("help.txt", std::filesystem::perms::none);
    }
    TForm1 form;
    form.SelectedSourceFile = "/somewhere/list.txt";
    QVERIFY(ShowAndActivate(form));
    if (lock >= 0) ::close(lock);
    QCOMPARE(RecordingDisplay::Take(), QStringList{"Cannot open file help.txt."});
    // Steps before the failing load took effect; the memo stays empty.
    QCOMPARE(PageShown(form), QStringLiteral("Customers"));
    QVERIFY(form.SelectedSourceFile.empty());
    QCOMPARE(Memo(form), QString());
  }

  void helpTextAtTheMemoCapacity_data() {
    QTest::addColumn<int>("extra");
    QTest::addColumn<bool>("fits");
    QTest::newRow("exactly the capacity") << 0 << true;
    QTest::newRow("one byte more") << 1 << false;
  }

  void helpTextAtTheMemoCapacity() {
    QFETCH(int, extra);
    QFETCH(bool, fits);
    // Lines of 63 letters and a line break; whatever follows a zero byte does not count.
    std::string text;
    while (text.size() < kMemoCapacity) text += std::string(63, 'x') + "\n";
    // The loop may run past the capacity by part of a 64-byte line; this cuts the text to the
    // exact size, plus one byte in the second row.
    text.resize(kMemoCapacity + static_cast<size_t>(extra), 'x');
    // The 1001 bytes added here make the file larger than the capacity even in the row that fits,
    // so a test of the file size alone would fail it.
    WriteFile("help.txt", text + std::string(1, '\0') + std::string(1000, 'y'));
    TForm1 form;
    QVERIFY(ShowAndActivate(form));
    if (fits) {
      QCOMPARE(RecordingDisplay::Take(), QStringList());
      // Each line ends in a single LF, which stays one character in the memo, so characters and
      // bytes can be compared.
      QCOMPARE(Memo(form).size(), static_cast<qsizetype>(kMemoCapacity));
    } else {
      QCOMPARE(RecordingDisplay::Take(), QStringList{"Text exceeds memo capacity."});
      // A text that is too long is not loaded in part.
      QCOMPARE(Memo(form), QString());
    }
    QCOMPARE(PageShown(form), QStringLiteral("Customers"));
  }

  // Page, file name and help text are all changed between two activations, so each step of the
  // first activation would be noticed if it ran again.
  void onlyTheFirstActivation() {
    WriteFile("help.txt", "first text");
    TForm1 form;
    QVERIFY(ShowAndActivate(form));
    QCOMPARE(Memo(form), QStringLiteral("first text"));

    // The user picks a page and a file, another window is activated, then this one again.
    Control<QTabWidget>(form, "PageControl1")->setCurrentIndex(1);
    form.SelectedSourceFile = "/somewhere/list.txt";
    WriteFile("help.txt", "second text");
    QWidget other;
    other.resize(100, 100);
    QVERIFY(ShowAndActivate(other));
    // Without this the form might never have lost activation, and showing it again would prove
    // nothing.
    QVERIFY(!form.isActiveWindow());
    QVERIFY(ShowAndActivate(form));

    QCOMPARE(Memo(form), QStringLiteral("first text"));
    QCOMPARE(PageShown(form), QStringLiteral("Products"));
    QCOMPARE(form.SelectedSourceFile, std::string("/somewhere/list.txt"));
    QCOMPARE(RecordingDisplay::Take(), QStringList());
  }

  // The form is built but not shown. It starts on the Products page, which means that the
  // Customers page seen in the other tests is the work of the activation.
  void noActivationBeforeTheWindowIsShown() {
    WriteFile("help.txt", "text");
    TForm1 form;
    form.SelectedSourceFile = "/somewhere/list.txt";
    QCoreApplication::processEvents();
    QCOMPARE(PageShown(form), QStringLiteral("Products"));
    QCOMPARE(Memo(form), QString());
    QCOMPARE(form.SelectedSourceFile, std::string("/somewhere/list.txt"));
  }

  void focusGoesToTheTabRow() {
    WriteFile("help.txt", "text");
    TForm1 form;
    QVERIFY(ShowAndActivate(form));
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    // The tab bar is a direct child of the QTabWidget, whereas a control on a page has another
    // parent.
    QCOMPARE(focus->parentWidget()->objectName(), QStringLiteral("PageControl1"));
  }

 private:
  std::unique_ptr<TempWorkingDirectory> dir_;
};

const bool registered = RegisterTestClass<ActivationTest>();

}  // namespace
}  // namespace quorvane::testing

#include "ActivationTest.moc"
