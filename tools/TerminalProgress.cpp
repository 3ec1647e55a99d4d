/*
 * Counts records and keeps one line of progress up to date on a stream. StepIt and SetPosition
 * decide whether to call Draw, which marks the line as drawn; Finish ends the line only if that
 * mark is set.
 */
#include "tools/TerminalProgress.h"

#include <unistd.h>

#include <utility>

namespace quorvane {

TerminalProgress::TerminalProgress()
    : TerminalProgress(stderr, isatty(STDERR_FILENO) == 1, std::chrono::steady_clock::now) {}

TerminalProgress::TerminalProgress(std::FILE* out, bool shown, Clock clock)
    : out_(out), shown_(shown), clock_(std::move(clock)) {}

TerminalProgress::~TerminalProgress() { Finish(); }

void TerminalProgress::StepIt() {
  ++position_;
  ++done_;
  // True at 1024, 2048 and so on, so the clock is not read for every record.
  if (shown_ && (done_ & 1023) == 0) Draw(false);
}

void TerminalProgress::SetPosition(int position) {
  // done_ stays as it is: the line shows the steps taken, not the position.
  position_ = position;
  if (shown_) Draw(true);
}

void TerminalProgress::Finish() {
  if (drawn_) std::fputc('\n', out_);
  drawn_ = false;
}

void TerminalProgress::Draw(bool force) {
  const auto now = clock_();
  if (!force && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  // The total is what this import added to the maximum, which starts at 100 as the window's.
  std::fprintf(out_, "\r%lld of %d records", done_, max_ - kStartMax);
  drawn_ = true;
}

}  // namespace quorvane
