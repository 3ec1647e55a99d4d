// quorvane-assistant: the import assistant, a window of its own beside quorvane's, on the same
// import, check and messages as the tools. It works on the tables of the working directory
// or of the database QUORVANE_DATABASE names, and keeps its saved mappings in the user's
// configuration.
#include <QApplication>
#include <QSettings>
#include <cstdio>
#include <cstring>

#include "assistant/AssistantUsage.h"
#include "assistant/AssistantWindow.h"
#include "db/DataSourceChoice.h"
#include "platform/FileSizeSignal.h"
#include "tools/ToolVersion.h"

int main(int argc, char** argv) {
  quorvane::IgnoreFileSizeSignal();
  // Answered before any window system is needed, so that they work on a plain terminal too.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(quorvane::kAssistantUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(quorvane::VersionLine("quorvane-assistant").c_str(), stdout);
    return 0;
  }
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Quorvane"));
  QApplication::setApplicationName(QStringLiteral("Quorvane Import Assistant"));
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 2 || (arguments.size() == 2 && arguments[1].startsWith('-'))) {
    std::fputs(quorvane::kAssistantUsage, stderr);
    return 2;
  }
  QSettings settings;
  quorvane::AssistantWindow window(settings, quorvane::DatabaseFromEnvironment());
  window.show();
  if (arguments.size() == 2) window.OpenFile(arguments[1]);
  return application.exec();
}
