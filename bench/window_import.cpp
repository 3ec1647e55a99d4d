// bench_window_import: one import through the real window, timed, for comparing the window's
// import (box texts, progress bar and its repaints) with the terminal importer's on the same file.
//
//   bench_window_import customers|products [--columns LIST] [--tab] FILE
//
// Runs in the current directory, which must hold the page's table and help.txt, as the window
// does. Shows the window (on whatever platform Qt is given, QT_QPA_PLATFORM=offscreen for a
// benchmark), waits for its first activation, types the column list into the page's "Field #"
// boxes, sets the delimiter, puts FILE in SelectedSourceFile as Browse would, and clicks the
// page's Import button. Prints "window import: N lines in S s" on stdout. An error the import
// raises goes to an error display that prints it on stderr instead of opening a box; the exit
// status is then 1.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ErrorDisplay.h"
#include "app/QuorvaneApplication.h"
#include "app/Unit1.h"

namespace {

bool errorShown = false;

// Prints what the window would show in its error box, so nothing modal waits for a click.
class PrintingDisplay : public quorvane::ErrorDisplay {
 protected:
  void Present(const QString& text) override {
    errorShown = true;
    std::fprintf(stderr, "error display: %s\n", text.toLocal8Bit().constData());
  }
};

template <typename T>
T* Control(const QWidget& form, const char* name) {
  T* control = form.findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) {
    std::fprintf(stderr, "bench_window_import: the window has no control %s\n", name);
    std::exit(1);
  }
  return control;
}

int Usage() {
  std::fputs("usage: bench_window_import customers|products [--columns LIST] [--tab] FILE\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  quorvane::QuorvaneApplication application(argc, argv);
  application.SetErrorDisplay(std::make_unique<PrintingDisplay>());

  std::vector<std::string> positional;
  QStringList columns;
  bool tab = false;
  const QStringList arguments = application.arguments();
  for (int i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--columns" && i + 1 < arguments.size()) {
      columns = arguments[++i].split(',');
    } else if (arguments[i] == "--tab") {
      tab = true;
    } else if (arguments[i].startsWith("-")) {
      return Usage();
    } else {
      positional.push_back(arguments[i].toStdString());
    }
  }
  if (positional.size() != 2) return Usage();
  const bool customers = positional[0] == "customers";
  if (!customers && positional[0] != "products") return Usage();
  const std::string file = std::filesystem::absolute(positional[1]).string();

  quorvane::TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowActive(&form)) {
    std::fputs("bench_window_import: the window was never activated\n", stderr);
    return 1;
  }
  if (errorShown) return 1;  // the first activation failed (help.txt missing, for instance)

  Control<QTabWidget>(form, "PageControl1")
      ->setCurrentWidget(Control<QWidget>(form, customers ? "Customers" : "Products"));
  const int firstBox = customers ? 1 : 14;
  const int boxCount = customers ? 13 : 7;
  if (columns.size() > boxCount) return Usage();
  for (int i = 0; i < columns.size(); ++i) {
    Control<QLineEdit>(form, qPrintable(QStringLiteral("Edit%1").arg(firstBox + i)))
        ->setText(columns[i]);
  }
  const char* delimiterChoice =
      customers ? (tab ? "rbnCTab" : "rbnCComma") : (tab ? "rbnPTab" : "rbnPComma");
  Control<QRadioButton>(form, delimiterChoice)->setChecked(true);
  form.SelectedSourceFile = file;

  auto* import = Control<QAbstractButton>(form, customers ? "btnCImport" : "btnPImport");
  QElapsedTimer timer;
  timer.start();
  import->click();
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  if (errorShown) return 1;
  if (!form.SelectedSourceFile.empty()) {
    std::fputs("bench_window_import: the import did not complete\n", stderr);
    return 1;
  }
  std::printf("window import: %s in %.3f s\n", file.c_str(), seconds);
  return 0;
}
