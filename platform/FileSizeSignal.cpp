#include "platform/FileSizeSignal.h"

#include <signal.h>

namespace quorvane {

void IgnoreFileSizeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  // Cannot fail for a valid signal number and SIG_IGN.
  ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace quorvane
