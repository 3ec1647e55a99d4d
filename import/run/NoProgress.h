// A progress bar that shows nothing, for the runs no one watches (a check, a benchmark): it keeps
// its maximum, as the import reads it back, and ignores the rest.
#pragma once

#include "import/run/ImportContext.h"

namespace quorvane {

class NoProgress : public ProgressBar {
 public:
  int Max() const override { return max_; }
  void SetMax(int max) override { max_ = max; }
  void StepIt() override {}
  void SetPosition(int) override {}

 private:
  int max_ = 0;
};

}  // namespace quorvane
