// The window program itself, as it is started: it ignores SIGXFSZ from its first line on, so
// that a write past the file-size limit fails with its error and reaches the error display
// instead of ending the program without a word; --help and --version answer on standard output
// without a window system and exit 0.
#include <QDir>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <fstream>
#include <string>

#include "AppTestSupport.h"

namespace quorvane::testing {
namespace {

// The signals process pid ignores, from its SigIgn line in /proc; nullopt when unreadable.
std::optional<unsigned long long> IgnoredSignals(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return std::nullopt;
}

class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void ignoresTheFileSizeSignal() {
    TempWorkingDirectory dir;
    WriteFile("help.txt", "help");
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // Started with the signal at its default, whatever this test program does with it.
    program.setChildProcessModifier([] { ::signal(SIGXFSZ, SIG_DFL); });
    program.start(QStringLiteral(QUORVANE_BINARY_DIR "/app/quorvane"), {});
    QVERIFY(program.waitForStarted());
    const unsigned long long bit = 1ULL << (SIGXFSZ - 1);
    bool ignored = false;
    // Set in main's first line; the bound only keeps a program that never sets it from holding
    // the test up.
    for (int tries = 0; tries < 1000 && !ignored; ++tries) {
      const std::optional<unsigned long long> mask = IgnoredSignals(program.processId());
      ignored = mask.has_value() && (*mask & bit) != 0;
      if (!ignored) QThread::msleep(10);
    }
    program.kill();
    program.waitForFinished();
    QVERIFY(ignored);
  }

  void answersHelpAndVersionWithoutAWindow() {
    TempWorkingDirectory dir;
    const struct {
      const char* option;
      const char* begins;
    } cases[] = {{"--help", "usage: quorvane [--help|--version]\n"},
                 {"-h", "usage: quorvane [--help|--version]\n"},
                 {"--version", "quorvane " QUORVANE_VERSION "\n"}};
    for (const auto& c : cases) {
      QProcess program;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      // No platform plugin at all: a window system would make the program fail to start.
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
      program.setProcessEnvironment(environment);
      program.start(QStringLiteral(QUORVANE_BINARY_DIR "/app/quorvane"), {QString(c.option)});
      QVERIFY(program.waitForFinished(60000));
      QCOMPARE(program.exitStatus(), QProcess::NormalExit);
      QCOMPARE(program.exitCode(), 0);
      const QByteArray out = program.readAllStandardOutput();
      QVERIFY2(out.startsWith(c.begins), out.constData());
      QCOMPARE(program.readAllStandardError(), QByteArray());
    }
    QVERIFY2(QDir(QDir::currentPath()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries),
             "--help and --version write no file");
  }
};

const bool registered = RegisterTestClass<ProgramTest>();

}  // namespace
}  // namespace quorvane::testing

#include "ProgramTest.moc"
