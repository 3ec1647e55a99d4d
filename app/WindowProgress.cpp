#include "app/WindowProgress.h"

namespace quorvane {

WindowProgress::WindowProgress(QProgressBar& bar)
    : bar_(bar),
      max_(bar.maximum()),
      position_(bar.value()),
      lastPaint_(std::chrono::steady_clock::now()) {}

WindowProgress::~WindowProgress() { Show(); }

void WindowProgress::SetPosition(int position) {
  Show();
  position_ = position;
  Show();
}

void WindowProgress::PaintIfDue() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPaint_ < kPaintInterval) return;
  lastPaint_ = now;
  Show();
}

void WindowProgress::Show() {
  // The maximum first: the bar ignores a position above its maximum. The minimum stays 0.
  if (bar_.maximum() != max_) bar_.setMaximum(max_);
  if (bar_.value() != position_) bar_.setValue(position_);
  bar_.repaint();
}

}  // namespace quorvane
