// bench_assistant: the import assistant's window (offscreen) on one large file, timed: how long
// from the choice of the file until the grid shows its first lines, until every line is known,
// and how long its check of every line takes, for comparing with `quorvane-import --check` on the
// same file; and the longest the window's event loop waited meanwhile (the window must not
// freeze while a large file is indexed and checked).
//
//   bench_assistant customers|products --columns LIST FILE
//
// Runs in the current directory, which must hold the page's table. The mapping is picked as a
// saved one (LIST, the file's reading as the window guesses it), as a user would pick it.
// Prints on stdout:
//   assistant open: S s to the grid shown, T s to every line known (N lines)
//   assistant check: S s (N lines)
//   assistant longest pause of the window: M ms
// Exit status 1 when the file cannot be shown or the check fails.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "assistant/AssistantWindow.h"
#include "assistant/SavedMappings.h"
#include "assistant/SourceGrid.h"

namespace {

int Usage() {
  std::fputs("usage: bench_assistant customers|products --columns LIST FILE\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.size() != 5 || arguments[2] != "--columns") return Usage();
  const bool customers = arguments[1] == "customers";
  if (!customers && arguments[1] != "products") return Usage();
  const QString file =
      QString::fromStdString(std::filesystem::absolute(arguments[4].toStdString()));

  const std::filesystem::path settingsFile =
      std::filesystem::temp_directory_path() /
      ("bench-assistant-" + std::to_string(::getpid()) + ".conf");
  QSettings settings(QString::fromStdString(settingsFile.string()), QSettings::IniFormat);
  const QString page = customers ? "customer" : "product";
  quorvane::SavedMappings(settings).Save(page, {"bench", arguments[3], quorvane::SourceReading()});

  QStringList failures;
  quorvane::AssistantWindow window(settings, "");
  window.SetFailureDisplay([&](QWidget*, const QString& text) {
    failures.append(text);
    std::fprintf(stderr, "failure box: %s\n", text.toLocal8Bit().constData());
  });
  window.pageChoice()->setCurrentIndex(customers ? 0 : 1);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fputs("bench_assistant: the window was never shown\n", stderr);
    return 1;
  }

  // The event loop's longest wait: a timer that should fire every 5 ms.
  QElapsedTimer tick;
  qint64 longest = 0;
  QTimer beat;
  beat.setInterval(5);
  QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart()); });

  QElapsedTimer timer;
  timer.start();
  window.OpenFile(file);
  window.gridView()->viewport()->repaint();  // the grid drawn with its first lines
  const double shown = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  if (!failures.isEmpty() || window.grid().rowCount() == 0) return 1;
  tick.start();
  beat.start();
  while (!window.grid().complete()) QTest::qWait(1);
  const double known = static_cast<double>(timer.nsecsElapsed()) / 1e9;

  window.savedChoice()->setCurrentIndex(1);
  emit window.savedChoice()->activated(1);
  QSignalSpy finished(&window, &quorvane::AssistantWindow::checkFinished);
  timer.restart();
  window.checkButton()->click();
  if (!finished.wait(600000)) {
    std::fputs("bench_assistant: the check did not finish\n", stderr);
    return 1;
  }
  const double checked = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  beat.stop();
  std::filesystem::remove(settingsFile);
  if (!failures.isEmpty()) return 1;
  std::printf("assistant open: %.4f s to the grid shown, %.4f s to every line known (%lld lines)\n",
              shown, known, static_cast<long long>(window.grid().lineCount()));
  std::printf("assistant check: %.4f s (%s)\n", checked,
              window.summaryLabel()->text().toLocal8Bit().constData());
  std::printf("assistant longest pause of the window: %lld ms\n", static_cast<long long>(longest));
  return 0;
}
