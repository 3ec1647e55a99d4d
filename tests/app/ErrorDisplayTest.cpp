// The top-level error handler and the error display: a handler's error ends it and is shown with
// the period rule; an error escaping event delivery is caught too; the real display is a modal
// critical box captioned "Quorvane" with one OK button.
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/DisplayText.h"
#include "app/QuorvaneApplication.h"
#include "import/run/ErrorText.h"
#include "platform/Exceptions.h"

namespace quorvane::testing {
namespace {

// Raises an error with the given message when it receives an event of its own type.
class Raiser : public QObject {
 public:
  static constexpr QEvent::Type kRaise = QEvent::User;
  std::string message;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == kRaise) throw Exception(message);
    return QObject::event(event);
  }
};

// Shows message through the real error display and records, then closes, the box.
BoxSeen ShowInRealDisplay(const std::string& message) {
  MessageBoxErrorDisplay display;
  return WatchErrorBox([&] { display.Show(message); });
}

std::string ManyLines(int count) {
  std::string text = "Many lines:";
  for (int i = 1; i <= count; ++i) text += "\nline " + std::to_string(i);
  return text + "\nthe end";
}

class ErrorDisplayTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { RecordingDisplay::Take(); }

  void periodRule_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << QByteArray("File not found") << "File not found.";
    QTest::newRow("digit") << QByteArray("I/O error 5") << "I/O error 5.";
    QTest::newRow("question mark") << QByteArray("Really?") << "Really?.";
    QTest::newRow("colon") << QByteArray("Reason:") << "Reason:.";
    QTest::newRow("period") << QByteArray("Done.") << "Done.";
    QTest::newRow("closing parenthesis")
        << QByteArray("List index out of bounds (3)") << "List index out of bounds (3)";
    QTest::newRow("exclamation mark") << QByteArray("Stop!") << "Stop!";
    QTest::newRow("comma") << QByteArray("a,") << "a,";
    QTest::newRow("hyphen") << QByteArray("a-") << "a-";
    QTest::newRow("quote") << QByteArray("'x'") << "'x'";
    QTest::newRow("space") << QByteArray("a ") << "a ";
    QTest::newRow("slash, just above the period") << QByteArray("a/") << "a/.";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("8-bit last byte") << QByteArray("caf\xe9") << QString::fromUtf8("caf\xc3\xa9.");
  }

  // An error raised in a click handler, as every handler of the window runs.
  void periodRule() {
    QFETCH(QByteArray, message);
    QFETCH(QString, shown);
    QPushButton button("raise");
    bool after = false;
    QObject::connect(&button, &QPushButton::clicked, [&] {
      QuorvaneApplication::RunHandler([&] {
        throw Exception(message.toStdString());
        after = true;  // never reached: the error ends the handler
      });
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(RecordingDisplay::Take(), QStringList{shown});
    QVERIFY(!after);
  }

  // An error that leaves an event handler is caught by the application object itself.
  void errorsLeavingEventDeliveryAreShown() {
    Raiser raiser;
    raiser.message = "Escaped?";
    QEvent event(Raiser::kRaise);
    QCOMPARE(QCoreApplication::sendEvent(&raiser, &event), false);
    QCOMPARE(RecordingDisplay::Take(), QStringList{"Escaped?."});
  }

  void realDisplayIsACriticalBoxWithOneOkButton() {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    Qt::WindowModality modality = Qt::NonModal;
    std::function<void()> look = [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) {
        QTimer::singleShot(10, look);
        return;
      }
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      modality = box->windowModality();
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    };
    QTimer::singleShot(0, look);
    MessageBoxErrorDisplay display;
    display.Show("Cannot open file help.txt");
    QCOMPARE(title, QStringLiteral("Quorvane"));
    QCOMPARE(text, QStringLiteral("Cannot open file help.txt."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
    QCOMPARE(modality, Qt::ApplicationModal);
  }

  // However large the message, the box stays within the screen with its caption and OK button,
  // shows all of the text as plain text, wrapped (nothing beyond the right edge), and its end can
  // be scrolled to.
  void largeMessagesStayOnTheScreen_data() {
    QTest::addColumn<QByteArray>("message");
    // Whether the text scrolls in its box: "never", "always", or "maybe" where that depends on the
    // screen's size (some 40 lines of wrapped digits).
    QTest::addColumn<QString>("scrolls");
    QTest::newRow("short") << QByteArray("File not found") << "never";
    QTest::newRow("150 line feeds") << QByteArray::fromStdString(ManyLines(150)) << "always";
    QTest::newRow("a 3,000-digit value")
        << QByteArray::fromStdString("'" + std::string(3000, '7') +
                                     "x' is not a valid integer value for field 'QUANTITY'")
        << "maybe";
    QTest::newRow("long words on many lines")
        << QByteArray::fromStdString(ManyLines(40) + std::string(400, 'w') + " " +
                                     std::string(3000, 'z') + "!")
        << "always";
  }

  void largeMessagesStayOnTheScreen() {
    QFETCH(QByteArray, message);
    QFETCH(QString, scrolls);
    const BoxSeen seen = ShowInRealDisplay(message.toStdString());
    const QString shown = DisplayText(ErrorText(message.toStdString()));
    QCOMPARE(seen.title, QStringLiteral("Quorvane"));
    QCOMPARE(seen.text, shown);
    QCOMPARE(seen.shown, shown);
    QVERIFY(seen.plain);
    QVERIFY2(seen.available.contains(seen.frame),
             qPrintable(QStringLiteral("box %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(seen.frame.x())
                            .arg(seen.frame.y())
                            .arg(seen.frame.width())
                            .arg(seen.frame.height())
                            .arg(seen.available.width())
                            .arg(seen.available.height())));
    QVERIFY(seen.available.contains(seen.okButton));
    QVERIFY(seen.nothingToTheRight);
    if (scrolls != "maybe") QCOMPARE(seen.scrolls, scrolls == "always");
    QVERIFY(seen.endReached);
  }

  // A message too long to lay out in good time (a million characters would take minutes) shows
  // its start and its end, where the field is named, and says how much lies between them.
  void aHugeMessageShowsItsStartAndItsEnd() {
    const std::string value = std::string(1000000, '7') + "x";
    const std::string message = "'" + value + "' is not a valid integer value for field 'QUANTITY'";
    const BoxSeen seen = ShowInRealDisplay(message);
    const QString whole = QString::fromStdString(message);
    const qsizetype leftOut = whole.size() - 16000 - 4000;
    QCOMPARE(seen.shown, whole.left(16000) + "\n[... " + QLocale::c().toString(leftOut) +
                             " characters left out ...]\n" + whole.right(4000));
    QCOMPARE(seen.text, seen.shown);
    QVERIFY(seen.available.contains(seen.frame));
    QVERIFY(seen.available.contains(seen.okButton));
    QVERIFY(seen.endReached);
  }

  // Markup in a message is text: tags are shown as they are, none is obeyed.
  void markupIsShownAsText() {
    const std::string message =
        "'<b>12</b><br><img src=\"none.png\"><a href=\"x\">link</a>&amp;' is not a valid integer "
        "value for field 'QUANTITY'";
    const BoxSeen seen = ShowInRealDisplay(message);
    QCOMPARE(seen.shown, QString::fromStdString(message));  // ends in a quote: no period
    QVERIFY(seen.plain);
  }

  void displayText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("Zip 12345") << "Zip 12345";
    QTest::newRow("UTF-8") << QByteArray("M\xc3\xbcller") << QString::fromUtf8("M\xc3\xbcller");
    QTest::newRow("8-bit bytes as Latin-1")
        << QByteArray("M\xfcller \xa9") << QString::fromUtf8("M\xc3\xbcller \xc2\xa9");
    QTest::newRow("cut UTF-8 sequence") << QByteArray("a\xc3") << QString::fromUtf8("a\xc3\x83");
  }

  void displayText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DisplayText(std::string_view(bytes.constData(), bytes.size())), text);
  }
};

const bool registered = RegisterTestClass<ErrorDisplayTest>();

}  // namespace
}  // namespace quorvane::testing

#include "ErrorDisplayTest.moc"
