// The program's own answers without a window: --help prints the usage text, whose synopsis is the
// manual page's, and --version the version line, both on standard output with exit status 0;
// anything else but one file is a usage error.
#include <QProcess>
#include <QRegularExpression>
#include <fstream>
#include <sstream>

#include "AssistantTestSupport.h"
#include "assistant/AssistantUsage.h"

namespace quorvane::testing {
namespace {

struct Run {
  int status = -1;
  QString out;
  QString err;
};

Run Assistant(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(QUORVANE_ASSISTANT_PROGRAM), arguments);
  process.waitForFinished(30000);
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

class UsageTest : public QObject {
  Q_OBJECT

 private slots:
  void helpAndVersionAnswerWithoutAWindow() {
    const Run help = Assistant({"--help"});
    QCOMPARE(help.status, 0);
    QCOMPARE(help.out, QString::fromUtf8(kAssistantUsage));
    const Run version = Assistant({"--version"});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QStringLiteral("quorvane-assistant " QUORVANE_VERSION "\n"));
    const Run wrong = Assistant({"-x", "-platform", "offscreen"});
    QCOMPARE(wrong.status, 2);
    QVERIFY2(wrong.err.endsWith(QString::fromUtf8(kAssistantUsage)), qPrintable(wrong.err));
  }

  // The synopsis lines of the usage text ("usage: " before the first) are those of the manual
  // page's SYNOPSIS, its bold and underline marks taken off.
  void theManualPageSynopsisIsTheUsageSynopsis() {
    QStringList usage;
    for (const QString& line : QString::fromUtf8(kAssistantUsage).split('\n')) {
      if (line.isEmpty()) break;
      usage.append(line.mid(7).trimmed());
    }
    std::ifstream page(QUORVANE_SOURCE_DIR "/dist/man/quorvane-assistant.1.scd");
    std::stringstream text;
    text << page.rdbuf();
    const QString source = QString::fromStdString(text.str());
    const qsizetype start = source.indexOf("# SYNOPSIS\n");
    QVERIFY(start >= 0);
    const qsizetype end = source.indexOf("\n# ", start + 1);
    QStringList synopsis;
    for (QString line : source.mid(start + 11, end - start - 11).split('\n')) {
      line.remove('*').remove(QRegularExpression("(?<![A-Za-z])_|_(?![A-Za-z])"));
      if (!line.trimmed().isEmpty()) synopsis.append(line.trimmed());
    }
    QCOMPARE(synopsis, usage);
  }
};

const bool registered = RegisterTestClass<UsageTest>();

}  // namespace
}  // namespace quorvane::testing

#include "UsageTest.moc"
