// The window on the tables of a database server, named by QUORVANE_DATABASE when the window
// starts: an append and a replace through the real window go into the server's tables, with the
// same records, progress and no error box, and nothing is made in the working directory. The
// server is the test program's own (tests/support/PostgresServer.h), started for this class
// alone.
#ifdef QUORVANE_TEST_SERVER

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "AppTestSupport.h"
#include "db/DataSourceChoice.h"
#include "support/FileBytes.h"
#include "support/QtServerPlace.h"

namespace quorvane::testing {
namespace {

using Rows = QtServerPlace::Rows;

class ServerImportWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(place_.StartServer()); }
  void cleanupTestCase() { place_.StopServer(); }

  void init() {
    QVERIFY(place_.Enter("window"));
    WriteFile("help.txt", "help");
    // The window reads the variable when it is made.
    ::setenv(kDatabaseVariable, place_.schema().database().c_str(), 1);
    scripted_ = std::make_unique<ScriptedForm>();
    QVERIFY(ShowAndActivate(form()));
    QCOMPARE(RecordingDisplay::Take(), QStringList());
  }
  void cleanup() {
    scripted_.reset();
    ::setenv(kDatabaseVariable, "", 1);
    RecordingDisplay::Take();
    place_.Leave();
  }

  void appendThenReplaceGoIntoTheServersTables() {
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit1"), "1");
    QTest::keyClicks(Control<QLineEdit>(form(), "Edit4"), "2");
    WriteFile("old.txt", "Ann,Boston\r\nBob,Salem\r\n");
    WriteFile("new.txt", "Cy,Dover\r\n");

    Browse(std::filesystem::absolute("old.txt").string());
    Click(form(), "btnCImport");
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    Rows stored = Read("customer.adt");
    QCOMPARE(stored.size(), size_t{2});
    QCOMPARE(stored[0][0], std::string("Ann"));
    QCOMPARE(stored[0][3], std::string("Boston"));
    QCOMPARE(stored[1][0], std::string("Bob"));
    QVERIFY(form().SelectedSourceFile.empty());
    QVERIFY(!form().AdsConnection1.IsConnected());
    QCOMPARE(Bar()->maximum(), 102);

    // Append unchecked: a replace, one transaction on the server.
    QTest::mouseClick(Control<QCheckBox>(form(), "ckbxCAppend"), Qt::LeftButton);
    Browse(std::filesystem::absolute("new.txt").string());
    Click(form(), "btnCImport");
    QCOMPARE(RecordingDisplay::Take(), QStringList());
    stored = Read("customer.adt");
    QCOMPARE(stored.size(), size_t{1});
    QCOMPARE(stored[0][0], std::string("Cy"));
    QCOMPARE(Read("customer.xdt").size(), size_t{2});
    bool unfinished = true;
    QVERIFY(place_.schema().source().IsUnfinished("customer.adt", &unfinished).ok());
    QVERIFY(!unfinished);
    QCOMPARE(Bar()->maximum(), 103);

    // Only the lists and the help text are in the working directory: no table file was made.
    QCOMPARE(place_.Names(), (QStringList{"help.txt", "new.txt", "old.txt"}));
  }

 private:
  TForm1& form() { return *scripted_->form; }
  QProgressBar* Bar() { return Control<QProgressBar>(form(), "ProgressBar1"); }

  void Browse(std::string answer) {
    Control<QTabWidget>(form(), "PageControl1")->setCurrentWidget(Control(form(), "Customers"));
    scripted_->browse->answers.push_back(std::move(answer));
    Click(form(), "btnCBrowse");
  }

  Rows Read(const std::string& table) { return place_.Read(table); }

  QtServerPlace place_;
  std::unique_ptr<ScriptedForm> scripted_;
};

const bool registered = RegisterTestClass<ServerImportWindowTest>();

}  // namespace
}  // namespace quorvane::testing

#include "ServerImportWindowTest.moc"

#endif  // QUORVANE_TEST_SERVER
