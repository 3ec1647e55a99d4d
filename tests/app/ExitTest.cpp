// Ending the program: Cancel on either page and closing the window end the message loop without
// a question, and ending releases what an interrupted import left open (the pending record is
// dropped, the table let go). These run the window as a program of its own ("--probe"), since
// ending the loop is what they are about.
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <filesystem>

#include "AppTestSupport.h"
#include "platform/FileServices.h"

namespace quorvane::testing {

// The probe program: the window in dir, then what the probe's name says, then the loop.
int RunProbe(const std::string& name, const std::string& dir) {
  std::filesystem::current_path(dir);
  ScriptedForm scripted;
  TForm1& form = *scripted.form;
  form.show();
  QTimer::singleShot(0, [&] {
    if (name == "cancel-customers") {
      Click(form, "btnCCancel");
    } else if (name == "cancel-products") {
      Click(form, "btnPCancel");
    } else if (name == "close") {
      form.close();
    } else if (name == "interrupted-import") {
      // Line 2 lacks column 2: the import stops with the table open and line 2's record pending.
      QTest::keyClicks(Control<QLineEdit>(form, "Edit1"), "1");
      QTest::keyClicks(Control<QLineEdit>(form, "Edit2"), "2");
      scripted.browse->answers.push_back(std::filesystem::absolute("list.txt").string());
      Click(form, "btnCBrowse");
      Click(form, "btnCImport");
      if (!form.AdsTable1.Active() || RecordingDisplay::Take().size() != 1) {
        QCoreApplication::exit(3);
        return;
      }
      Click(form, "btnCCancel");
    } else {
      QCoreApplication::exit(4);
    }
  });
  return QApplication::exec();
}

namespace {

class ExitTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { dir_ = std::make_unique<TempWorkingDirectory>(); }
  void cleanup() { dir_.reset(); }

  void endsWithoutQuestion_data() {
    QTest::addColumn<QString>("probe");
    QTest::newRow("Cancel on Customers") << "cancel-customers";
    QTest::newRow("Cancel on Products") << "cancel-products";
    QTest::newRow("closing the window") << "close";
  }

  void endsWithoutQuestion() {
    QFETCH(QString, probe);
    WriteFile("help.txt", "help");
    QCOMPARE(RunProbeProcess(probe), 0);
  }

  void endingReleasesAnInterruptedImport() {
    WriteFile("help.txt", "help");
    QVERIFY(CreateTable("customer", "customer"));
    WriteFile("list.txt", "a,1\r\nb\r\nc,3\r\n");
    QCOMPARE(RunProbeProcess("interrupted-import"), 0);
    const auto records = Records("customer.adt");
    QCOMPARE(records.size(), size_t{1});  // line 1 posted; line 2's pending record dropped
    QCOMPARE(records[0][0], std::string("a"));
    bool held = true;
    QVERIFY(IsHeldOpen("customer.adt", &held).ok());
    QVERIFY(!held);
  }

 private:
  // The probe's exit code, or -1 when it did not end by itself.
  int RunProbeProcess(const QString& probe) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {"--probe", probe, QString::fromStdString(dir_->path())});
    if (!process.waitForStarted()) return -1;
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  std::unique_ptr<TempWorkingDirectory> dir_;
};

const bool registered = RegisterTestClass<ExitTest>();

}  // namespace
}  // namespace quorvane::testing

#include "ExitTest.moc"
