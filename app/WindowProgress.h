// The import's view of the window's progress bar, for the length of one import. The figures
// live here while the import runs, so each counted or imported line costs an integer update;
// about every 50 ms (the clock is looked at once per 1024 steps) the bar is brought up to date
// and repainted at once, so it visibly advances although the window handles no events while an
// import runs. Setting the position shows the figures reached before it, then the new position.
// When the import ends, completed or failed, the destructor leaves the bar showing the final
// figures.
#pragma once

#include <QProgressBar>
#include <chrono>
#include <cstdint>

#include "import/run/ImportContext.h"

namespace quorvane {

class WindowProgress : public ProgressBar {
 public:
  // Starts from the bar's current maximum and position.
  explicit WindowProgress(QProgressBar& bar);
  ~WindowProgress() override;
  WindowProgress(const WindowProgress&) = delete;
  WindowProgress& operator=(const WindowProgress&) = delete;

  int Max() const override { return max_; }
  void SetMax(int max) override {
    max_ = max;
    Tick();
  }
  void StepIt() override {
    ++position_;
    Tick();
  }
  void SetPosition(int position) override;

 private:
  static constexpr uint32_t kStepsPerClockLook = 1024;
  static constexpr std::chrono::milliseconds kPaintInterval{50};

  void Tick() {
    if ((++ticks_ & (kStepsPerClockLook - 1)) == 0) PaintIfDue();
  }
  void PaintIfDue();
  void Show();

  QProgressBar& bar_;
  int max_;
  int position_;
  uint32_t ticks_ = 0;
  std::chrono::steady_clock::time_point lastPaint_;
};

}  // namespace quorvane
