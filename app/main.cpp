// quorvane: the window. Its only options are --help and --version (Qt's standard options aside);
// it keeps no settings and works on the table files of the working directory.
#include <cstdio>
#include <cstring>

#include "app/QuorvaneApplication.h"
#include "app/Unit1.h"
#include "platform/FileSizeSignal.h"
#include "tools/ToolUsage.h"
#include "tools/ToolVersion.h"

int main(int argc, char** argv) {
  quorvane::IgnoreFileSizeSignal();
  // Answered before any window system is needed, so that they work on a plain terminal too.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(quorvane::kWindowUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(quorvane::VersionLine("quorvane").c_str(), stdout);
    return 0;
  }
  quorvane::QuorvaneApplication application(argc, argv);
  // The first window made is the main window; it is shown at its stored position, and its first
  // activation loads the help text. When the loop ends the window goes, and with it the table
  // (dropping a pending record) and the connection.
  quorvane::TForm1 Form1;
  Form1.show();
  return application.exec();
}
