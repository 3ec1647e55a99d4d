// quorvane: the window. Takes no command line of its own (Qt's standard options aside), keeps
// no settings and works on the table files of the working directory.
#include "app/QuorvaneApplication.h"
#include "app/Unit1.h"
#include "platform/FileSizeSignal.h"

int main(int argc, char** argv) {
  quorvane::IgnoreFileSizeSignal();
  quorvane::QuorvaneApplication application(argc, argv);
  // The first window made is the main window; it is shown at its stored position, and its first
  // activation loads the help text. When the loop ends the window goes, and with it the table
  // (dropping a pending record) and the connection.
  quorvane::TForm1 Form1;
  Form1.show();
  return application.exec();
}
