// The progress bar of quorvane-import: "\r<done> of <total> records" on standard error, redrawn
// in place, only when standard error is a terminal. The window's bar starts at a maximum of 100
// and the import adds its line count to it, so the total shown is the maximum less those 100.
//
// A step redraws at every 1,024th record at most, and then only when the last drawing is at
// least 100 ms old (so a fast import costs no terminal writes); setting the position always
// redraws. Finish ends a drawn line with a line feed, once, so that what follows on standard
// error starts on a line of its own; the destructor finishes too.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>

#include "import/run/ImportContext.h"

namespace quorvane {

class TerminalProgress : public ProgressBar {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // On standard error, drawn when it is a terminal.
  TerminalProgress();
  // On out, drawn when shown, with the time from clock.
  // Requires: out stays open while this lives.
  TerminalProgress(std::FILE* out, bool shown, Clock clock);
  ~TerminalProgress() override;
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  int Max() const override { return max_; }
  void SetMax(int max) override { max_ = max; }
  void StepIt() override;
  void SetPosition(int position) override;
  void Finish();

 private:
  void Draw(bool force);

  static constexpr int kStartMax = 100;
  std::FILE* const out_;
  const bool shown_;
  const Clock clock_;
  bool drawn_ = false;
  int max_ = kStartMax;
  int position_ = 0;
  long long done_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace quorvane
